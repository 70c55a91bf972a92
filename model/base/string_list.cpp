/*
 * Joins the lines into one text and splits such a text back into lines, so text that passes
 * through SetText and GetText comes out with CR LF after every line, whichever line ends it had.
 */
#include "model/base/string_list.h"

GEVRA_PUBLISH(TStringList, TPersistent, "TStringList", p) {}

std::string TStringList::GetText() const
{
    std::string text;
    size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines_)
        text.append(line).append("\r\n");
    return text;
}

void TStringList::SetText(const std::string& text)
{
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines_.push_back(text.substr(start));
            break;
        }
        lines_.push_back(text.substr(start, end - start));
        // CR LF counts as one line end: "a\r\nb" gives two lines, while "a\n\nb" keeps its empty
        // middle line.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}
