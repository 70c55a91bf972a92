// Any text is a query: random bytes and random token soups must compile and
// evaluate without a crash, a sanitizer report or a hang.
#include "kernel/sql_query.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Variant ValueFor(int pos)
{
    // The remainder of a negative number is negative in C++, so 6 is added and the remainder taken
    // again: -1 gives -1, then 5, and lands on the empty text instead of a negative case.
    switch (((pos % 6) + 6) % 6) {
    case 0: return Variant(pos);
    case 1: return Variant(pos * 0.5);
    case 2: return Variant("Text" + std::to_string(pos));
    case 3: return Variant::Null();
    case 4: return Variant(pos % 2 == 0);
    default: return Variant("");
    }
}

void EvaluateAll(const std::string& text)
{
    TGIS_SqlQuery q;
    q.Prepare(text);
    // Positions are handed out per call and ignore the name, so a name looked up twice gets two
    // positions and usually two value types. The count runs on through both evaluations that use
    // it.
    int next = 0;
    auto positions = [&](const std::string&) { return next++; };
    auto values = [](TGIS_Shape*, int pos) { return ValueFor(pos); };
    (void)q.EvaluateBoolean(nullptr, true, values, positions);
    (void)q.EvaluateFloat(nullptr, 0.0, values, positions);
    (void)q.EvaluateBoolean(7, false, [](std::int32_t uid, const std::string&) { return ValueFor(uid); });
}

} // namespace

TEST(SqlQueryFuzz, RandomBytes)
{
    // A fixed seed makes a failing input come back on the next run.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 79, so the empty query is included.
        std::string text(static_cast<std::size_t>(rng() % 80), '\0');
        for (char& c : text)
            c = static_cast<char>(rng() & 0xFF);
        EvaluateAll(text);
    }
}

TEST(SqlQueryFuzz, RandomTokens)
{
    const std::vector<std::string> tokens = {
        "a",  "b",   "[f g]",   "\"h\"", "1",    "2.5",  ".",    "1E",    "0", "'x'", "'%a_'", "''", "'",  "AND",
        "OR", "NOT", "BETWEEN", "IN",    "LIKE", "NULL", "TRUE", "FALSE", "(", ")",   ",",     "=",  "<>", "<",
        "<=", ">",   ">=",      "+",     "-",    "*",    "/",    ">>",    ";", "\t",  "\n",    "ł",
    };
    std::mt19937 rng(4321);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int n = static_cast<int>(rng() % 24);
        for (int k = 0; k < n; ++k)
            text += tokens[rng() % tokens.size()] + " ";
        // The space after each token keeps neighbours apart: "1" and "2.5" never fuse into "12.5".
        EvaluateAll(text);
    }
}
