/*
 * Strips comments by running each line through the formula tokenizer and joining the text of the
 * tokens that are not comments.
 */
#include "model/expressions/formula_comments.h"

#include "model/expressions/formula_tokenizer.h"

std::string RemoveFormulaComments(const std::vector<std::string>& lines)
{
    std::string result;
    // One tokenizer serves all the lines: its range carries over, so a comment opened on one line
    // still hides text on the next.
    TTokenizerFormuly tokenizer;
    tokenizer.ClearRange();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += ' ';
        for (tokenizer.StartLine(lines[i]); !tokenizer.AtLineEnd(); tokenizer.NextToken())
            if (tokenizer.GetCurrentTokenKind() != tkKomentarz)
                result.append(tokenizer.TokenText());
    }
    return result;
}

std::string RemoveFormulaComments(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Empty text still yields one empty line, while "a" with a final line break yields just "a".
    if (start < text.size() || lines.empty())
        lines.emplace_back(text.substr(start));
    return RemoveFormulaComments(lines);
}
