/*
 * Loads the whole INI file, decodes it to one string and walks it line by line, collecting pairs
 * while the current section header matches. A file that cannot be opened gives an empty list. A
 * section that appears twice contributes the pairs of both parts.
 */
#include "platform/ini_reader.h"

#include <fstream>
#include <sstream>

#include "platform/codec.h"
#include "platform/text.h"

IniLines ReadIniSection(const std::string& path, std::string_view section)
{
    IniLines out;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return out;
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string bytes = buf.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    std::string text = DecodeTolerant(bytes, kCodePageSystem);
    bool inside = false;
    size_t i = 0;
    while (i < text.size()) {
        // Splitting at either character makes an empty line out of each CR LF, which the
        // blank-line test below drops.
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string::npos)
            j = text.size();
        std::string_view line = TrimView(std::string_view(text).substr(i, j - i));
        i = j + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header without its ']' takes the rest of the line as its name.
            std::string_view name = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
            inside = Utf8SameText(TrimView(name), section);
            continue;
        }
        if (!inside)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(std::string(line), std::string());
        else
            out.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return out;
}
