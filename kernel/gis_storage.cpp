/*
 * Decides whether a layer path is really a set of database connection parameters, and of which
 * kind. The text is unescaped and split into name=value lines; if they hold no Storage value, the
 * text may still name a descriptor file, whose section then supplies the lines. GisStorageParam
 * reads one value from the lines that GisStorageType examined. This code and the path code call
 * each other, but GisIsStorageDescriptor looks at the text alone, so the calls do not go round in
 * a circle.
 */
#include "kernel/gis_storage.h"

#include "kernel/gis_paths.h"
#include "platform/ini_reader.h"
#include "platform/path_compat.h"
#include "platform/text.h"

namespace {

// Configuration files store the line breaks of a descriptor as "\n" and a
// backslash as "\\"; this undoes that escaping.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of an escape are consumed together, so an escaped backslash followed by
        // 'n' stays a backslash and an 'n'. A backslash before another character, or at the end,
        // is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
            if (text[i + 1] == '\\') {
                out.push_back('\\');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

TGIS_StorageLines ReadLines(std::string_view text)
{
    TGIS_StorageLines lines;
    std::string t = Unescape(text);
    size_t i = 0;
    while (i < t.size()) {
        size_t j = t.find_first_of("\r\n", i);
        if (j == std::string::npos)
            j = t.size();
        std::string line = t.substr(i, j - i);
        // CR LF is one break.
        i = j + ((j + 1 < t.size() && t[j] == '\r' && t[j + 1] == '\n') ? 2 : 1);
        // Only the first '=' splits the line, so a value may contain more of them:
        // "ADO=Provider=X" gives the name "ADO" and the value "Provider=X".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            lines.emplace_back(line, std::string());
        else
            lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return lines;
}

int KindOf(const TGIS_StorageLines& lines)
{
    // ADO is tested first and wins when a descriptor also has a DriverName.
    if (!TrimView(GisStorageValue(lines, "ADO")).empty())
        return gisStorageAdo;
    if (!TrimView(GisStorageValue(lines, "DriverName")).empty())
        return gisStorageDbx;
    return gisStorageNone;
}

} // namespace

std::string GisStorageValue(const TGIS_StorageLines& lines, std::string_view name)
{
    for (const auto& [key, value] : lines)
        if (Utf8SameText(key, name))
            return value;
    return std::string();
}

bool GisIsStorageDescriptor(std::string_view text)
{
    // Cheap test first: no '=' means no name=value line at all.
    if (text.find('=') == std::string_view::npos)
        return false;
    return !TrimView(GisStorageValue(ReadLines(text), "Storage")).empty();
}

int GisStorageType(std::string_view text, TGIS_StorageLines* lines, bool noFiles)
{
    TGIS_StorageLines examined = ReadLines(text);
    int result = gisStorageNone;
    if (!TrimView(GisStorageValue(examined, "Storage")).empty()) {
        result = KindOf(examined);
    } else if (!noFiles) {
        std::string ext = PathExtension(text);
        if (AsciiSameText(ext, ".orvls") || AsciiSameText(ext, ".orvps")) {
            std::string path = GisPathAbsolute("", text);
            if (GisFileExists(path)) {
                // The file's lines replace those read from the text, so the caller's `lines`
                // describe the file.
                examined.clear();
                for (auto& [k, v] : ReadIniSection(path, "Orvemark Layer"))
                    examined.emplace_back(std::move(k), std::move(v));
                result = KindOf(examined);
            } else {
                result = gisStorageAdo;
            }
        }
    }
    if (lines)
        *lines = std::move(examined);
    return result;
}

int GisStorageParam(std::string_view text, std::string_view name, std::string& value)
{
    TGIS_StorageLines lines;
    int result = GisStorageType(text, &lines, false);
    value = Trim(GisStorageValue(lines, name));
    return result;
}
