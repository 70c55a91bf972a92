// Random formula texts and damaged scripts: the compiler and the evaluator
// either answer or raise one of their errors, never crash or hang.
#include "model/expressions/math_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// Valid tokens mixed with ones that break a formula: single quotes, unpaired brackets, a brace, a
// non-ASCII letter, and numbers at the edge of the 64-bit integer and double ranges.
const char* const kPieces[] = {
    "1",    "2.5",         "0",      "7",          "1e3",  "'ab'",    "'",     "''",
    "+",    "-",           "*",      "/",          "^",    "!",       "div",   "mod",
    "shl",  "shr",         "not",    "and",        "or",   "xor",     "(",     ")",
    "[",    "]",           ",",      ";",          " ",    "sin",     "sqrt",  "log",
    "pi",   "max",         "poly",   "sum",        "mean", "x",       "int",   "integer",
    "word", "ensurerange", "random", "randomfrom", "tan",  "arccosh", "1e308", "9223372036854775807",
    "{",    "ą",
};

// Joins 1 to 16 pieces without adding blanks, so neighbours can fuse into new words: "sin" and "x"
// become "sinx". Most results are not valid formulas.
std::string RandomFormula(std::mt19937& random)
{
    // Both bounds of the distribution are included, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(1, 16);
    std::string text;
    for (int i = length(random); i > 0; --i)
        text += kPieces[pick(random)];
    return text;
}

// Mostly well-formed formulas, so that the evaluator gets its share.
std::string GrammarFormula(std::mt19937& random, int depth)
{
    // Gives a number from 0 to n - 1, ready for use as an index.
    const auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char* const operands[] = {"1", "2.5", "0", "7", "1e3", "pi", "1e300", "9223372036854775807"};
    static const char* const binary[] = {"*", "/", "^", "div", "mod", "shl", "shr", "and", "or", "xor", "sqrt", "log"};
    static const char* const prefix[] = {"sin", "not", "int", "round", "ln", "exp", "tan", "arcsin", "frac", "-", "+"};
    static const char* const lists[] = {"max",    "min",         "sum",      "poly",  "mean",      "variance",
                                        "sumint", "ensurerange", "intpower", "hypot", "randomfrom"};
    std::string operand;
    // At depth 0 only a plain operand is chosen. Recursive calls pass depth - 1, so the recursion
    // ends.
    switch (depth > 0 ? roll(4) : 0) {
    case 0: operand = operands[roll(std::size(operands))]; break;
    case 1: operand = "(" + GrammarFormula(random, depth - 1) + ")"; break;
    case 2: {
        operand = std::string(lists[roll(std::size(lists))]) + "[";
        // Counts down to zero inclusive, which gives one to four parameters, with a comma after
        // all but the last. The count ignores what the function accepts, so wrong counts reach the
        // evaluator too.
        for (int n = roll(4); n >= 0; --n)
            operand += GrammarFormula(random, depth - 1) + (n ? ", " : "");
        operand += "]";
        break;
    }
    default: operand = std::string(prefix[roll(std::size(prefix))]) + " " + operands[roll(std::size(operands))]; break;
    }
    if (roll(3) == 0)
        operand += "!";
    if (depth > 0 && roll(2) == 0)
        operand += std::string(" ") + binary[roll(std::size(binary))] + " " + GrammarFormula(random, depth - 1);
    return operand;
}

// Not-a-number is unequal even to itself, so it needs its own test; without it two identical
// results would count as different.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Raises only the errors the parser documents.
template <typename F>
bool Guarded(F&& f, std::string* message = nullptr)
{
    // Returns false for the three expected error classes; any other exception escapes and fails
    // the test. The prefix in the message tells the classes apart, so comparing two messages also
    // compares the kind of error.
    try {
        f();
        return true;
    } catch (const EParseError& e) {
        if (message)
            *message = std::string("parse: ") + e.what();
    } catch (const EMathParameterError& e) {
        if (message)
            *message = std::string("parameters: ") + e.what();
    } catch (const EDivByZero& e) {
        if (message)
            *message = std::string("division: ") + e.what();
    }
    return false;
}

TEST(ExpressionFuzz, RandomTextsCompileOrFailCleanly)
{
    // A fixed seed repeats the same formulas on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261213);
    TMathParser parser;
    parser.DecimalSeparator = '.';
    int compiled = 0;
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds use the grammar and even ones the loose pieces, so half the texts have a good
        // chance to compile.
        const std::string text = i % 2 ? GrammarFormula(random, 3) : RandomFormula(random);
        SCOPED_TRACE(text);
        TScript script;
        if (!Guarded([&] { parser.Compile(text, script); }))
            continue;
        ++compiled;
        double value = 0;
        std::string error;
        const bool answered = Guarded([&] { value = parser.Execute(script); }, &error);
        // The kept formula is evaluated from its decoded form: the same
        // value, or the same error, as walking the bytes.
        parser.Parse(text);
        double kept = 0;
        std::string keptError;
        // The decoded formula must succeed or fail together with the byte walk, and on failure
        // give the same text. On success both messages stay empty.
        EXPECT_EQ(answered, Guarded([&] { kept = parser.Evaluate(); }, &keptError));
        EXPECT_EQ(error, keptError);
        if (!answered)
            continue;
        // Two runs of a formula with a random function may draw different numbers, so its values
        // are not compared.
        if (text.find("random") == std::string::npos) {
            EXPECT_TRUE(Same(value, kept)) << value << " and " << kept;
        }
        // Folding constants keeps the value of formulas without chance.
        if (text.find("random") != std::string::npos)
            continue;
        TScript optimized;
        double folded = 0;
        // Formulas that raised an error were skipped above, so neither optimizing nor running the
        // result may raise one here.
        ASSERT_TRUE(Guarded([&] {
            parser.OptimizeTo(script, optimized);
            folded = parser.Execute(optimized);
        }));
        EXPECT_TRUE(Same(value, folded)) << value << " became " << folded;
    }
    EXPECT_GT(compiled, 500); // the generator does reach the evaluator
}

TEST(ExpressionFuzz, DamagedScriptsRaiseScriptErrors)
{
    std::mt19937 random(7);
    TMathParser parser;
    parser.DecimalSeparator = '.';
    const char* formulas[] = {"2*(3+4)-sin 1", "max[1, (2*3), -pi] + poly[2, 1, 'a', 3]", "((1+2)*(3+(4/5)))!",
                              "not 5 shl 2 + mean[sum[1,2], 3]"};
    for (const char* formula : formulas) {
        TScript original;
        parser.Compile(formula, original);
        // Positions come from the undamaged size, so they fit the fresh copy made in each round.
        std::uniform_int_distribution<std::size_t> at(0, original.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 300; ++i) {
            TScript damaged = original;
            // Overwrites one to three bytes, depending on i. The same position may be hit twice.
            for (int n = 1 + i % 3; n > 0; --n)
                damaged[at(random)] = static_cast<std::uint8_t>(byte(random));
            // Every seventh copy is also cut, possibly down to nothing. This comes after the
            // overwriting, whose positions need the full length.
            if (i % 7 == 0)
                damaged.resize(at(random));
            // The result is ignored on purpose: damage may still leave a script that runs. What
            // must not happen is a crash, a hang or an unexpected exception.
            Guarded([&] { parser.Execute(damaged); });
            // The optimizer reads the same damaged bytes by itself, so it needs its own guard.
            Guarded([&] {
                TScript optimized;
                parser.OptimizeTo(damaged, optimized);
            });
        }
    }
}

} // namespace
