/*
 * Strips brace and slash-star comments from a formula and joins what is left into one line. The
 * text is cut into views of its lines, and each line is scanned once from left to right. An
 * unclosed comment is the one state that passes from a line to the next; a quote left open ends
 * with its line.
 */
#include "model/formula_comments.h"

#include <vector>

namespace {

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // A CR LF pair is one break, so the LF is skipped; otherwise it would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

enum Range { rNormal, rBrace, rSlashStar };

} // namespace

std::string RemoveFormulaComments(std::string_view text)
{
    std::string result;
    Range range = rNormal;
    for (std::string_view line : Lines(text)) {
        // A character of code 0 ends the line for the editor's tokenizer.
        if (const auto nul = line.find('\0'); nul != std::string_view::npos)
            line = line.substr(0, nul);
        std::size_t pos = 0;
        const auto skipTo = [&](std::string_view close) {
            const auto at = line.find(close, pos);
            if (at == std::string_view::npos) {
                pos = line.size();
                return false;
            }
            pos = at + close.size();
            return true;
        };
        // While a comment is open and this line does not close it, pos stands at the line's end
        // and the loop below copies nothing.
        if (range == rBrace && skipTo("}"))
            range = rNormal;
        else if (range == rSlashStar && skipTo("*/"))
            range = rNormal;
        while (pos < line.size()) {
            const char c = line[pos];
            if (c == '"') {
                // A string runs to the next double quote on the same line.
                const auto close = line.find('"', pos + 1);
                const auto end = close == std::string_view::npos ? line.size() : close + 1;
                result.append(line.substr(pos, end - pos));
                pos = end;
            } else if (c == '/' && pos + 1 < line.size() && line[pos + 1] == '*') {
                // Stepping over both opening characters keeps their star from closing the comment:
                // slash, star, slash opens one and leaves it open.
                pos += 2;
                if (!skipTo("*/"))
                    range = rSlashStar;
            } else if (c == '{') {
                ++pos;
                if (!skipTo("}"))
                    range = rBrace;
            } else {
                result += c;
                ++pos;
            }
        }
    }
    return result;
}
