#pragma once
// Splits symbol names and connection strings into tokens.
#include <string>
#include <string_view>
#include <vector>

class TGIS_Tokenizer {
public:
    // Tokens of the last Split.
    std::vector<std::string> Tokens;

    // Runs of separators count once; a leading separator gives one empty
    // token, a trailing one adds nothing. When quoteAware, separators inside
    // double quotes belong to the token. Each token is unquoted.
    void Split(std::string_view text, std::string_view separators, bool quoteAware);

    // Trims the token and drops one pair of enclosing single quotes, then one
    // pair of enclosing double quotes.
    static std::string Unquote(std::string_view token);
};
