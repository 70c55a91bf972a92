#include "kernel/tokenizer.h"

#include "platform/text.h"

std::string TGIS_Tokenizer::Unquote(std::string_view token)
{
    std::string_view s = TrimView(token);
    // A one-character token is its own first and last character: it strips to
    // nothing rather than reading past its end.
    auto stripPair = [](std::string_view v) { return v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string_view{}; };
    if (!s.empty() && s.front() == s.back()) {
        if (s.front() == '\'')
            s = stripPair(s);
        if (!s.empty() && s.front() == '"')
            s = stripPair(s);
    }
    return std::string(s);
}

void TGIS_Tokenizer::Split(std::string_view text, std::string_view separators, bool quoteAware)
{
    Tokens.clear();
    text = TrimView(text);
    // Separators and quotes are ASCII, so walking bytes never splits a UTF-8
    // character.
    std::size_t start = 0;
    std::size_t length = 0;
    bool inQuotes = false;
    bool previousEnded = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoteAware && c == '"')
            inQuotes = !inQuotes;
        const bool separator = separators.find(c) != std::string_view::npos;
        if (previousEnded && separator)
            continue;
        if (separator && !(quoteAware && inQuotes)) {
            Tokens.push_back(Unquote(text.substr(start, length)));
            start = i + 1;
            length = 0;
            previousEnded = true;
        } else {
            if (length == 0)
                start = i;
            ++length;
            previousEnded = false;
        }
    }
    if (length > 0)
        Tokens.push_back(Unquote(text.substr(start, length)));
}
