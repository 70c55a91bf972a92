/*
 * Checks how TGIS_Tokenizer splits a text at separator characters and how Unquote strips the
 * quotes round a token.
 */
#include "kernel/tokenizer.h"

#include <gtest/gtest.h>

using Tokens = std::vector<std::string>;

TEST(Tokenizer, Split)
{
    struct Case {
        std::string text;
        std::string separators;
        bool quoteAware;
        Tokens expected;
    };
    // An empty token is kept at the start but dropped in the middle and at the end. Quotes protect
    // separators only when quoteAware is set, and they stay when they enclose just part of a
    // token, as in the Data Source case.
    const Case cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {",a", ",", false, {"", "a"}},
        {"a,", ",", false, {"a"}},
        {"\"x,y\",z", ",", true, {"x,y", "z"}},
        {"\"x,y\",z", ",", false, {"\"x", "y\"", "z"}},
        {"  a ; 'b c' ;; d  ", ";", false, {"a", "b c", "d"}},
        {"Provider=Jet;Data Source=\"c:\\a;b.mdb\";", ";", true, {"Provider=Jet", "Data Source=\"c:\\a;b.mdb\""}},
        {"a b\tc", " \t", false, {"a", "b", "c"}},
        {"", ",", false, {}},
        {"   ", ",", false, {}},
        {"ąę,łó", ",", false, {"ąę", "łó"}},
    };
    // Shared by all cases, so each Split must replace the tokens of the one before.
    TGIS_Tokenizer t;
    for (const Case& c : cases) {
        t.Split(c.text, c.separators, c.quoteAware);
        EXPECT_EQ(t.Tokens, c.expected) << c.text;
    }
}

TEST(Tokenizer, Unquote)
{
    // Only matching outer quotes go, even in two layers of different kinds; a lone quote leaves an
    // empty text.
    const std::pair<std::string, std::string> cases[] = {
        {"'abc'", "abc"}, {"\"abc\"", "abc"}, {"x'y", "x'y"},     {"'x'y'", "x'y"},   {"'", ""},          {"''", ""},
        {"\"", ""},       {"ab", "ab"},       {"  'ab'  ", "ab"}, {"'\"ab\"'", "ab"}, {"\"ab'", "\"ab'"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TGIS_Tokenizer::Unquote(in), out) << in;
}
