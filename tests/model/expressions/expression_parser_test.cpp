/*
 * Tests the formula parser from text to value, together with the function that strips comments
 * beforehand. Compile turns a text into a script of bytes that Execute runs, while Parse keeps the
 * formula inside the parser for Evaluate; both ways must agree. A host adds its own names with
 * AddFunction and answers them in OnFunction, which is asked before the built-in functions. Bad
 * formulas and broken scripts raise EParseError, wrong parameter counts raise EMathParameterError
 * during evaluation. The later tests fix the byte layout of scripts, the order of evaluation and
 * what the optimizer may fold.
 */
#include "model/expressions/formula_comments.h"
#include "model/expressions/math_parser.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Parse replaces the formula kept by the parser, so one parser can evaluate many texts while its
// host functions and settings stay.
double Eval(TMathParser& parser, const std::string& text)
{
    parser.Parse(text);
    return parser.Evaluate();
}

// Uses a fresh parser, so nothing left by an earlier formula can influence the value.
double Eval(const std::string& text)
{
    TMathParser parser;
    parser.DecimalSeparator = '.';
    return Eval(parser, text);
}

std::string CompileError(TMathParser& parser, const std::string& text)
{
    try {
        parser.Parse(text);
    } catch (const EParseError& e) {
        return e.what();
    }
    // A marker that is no error message, so a formula that unexpectedly compiles shows up in the
    // comparison.
    return "(compiled)";
}

std::string CompileError(const std::string& text)
{
    TMathParser parser;
    parser.DecimalSeparator = '.';
    return CompileError(parser, text);
}

// Whole numbers and infinities must match exactly; other values may differ by a relative 1e-14.
// The approximate flag extends that tolerance to whole numbers reached through rounded steps, such
// as the 3 of "10 log 1000". An expected zero has no tolerance either way.
void ExpectValue(double expected, double actual, const std::string& text, bool approximate = false)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << text << " gave " << actual;
    else if (std::isinf(expected) || (!approximate && expected == std::trunc(expected)))
        EXPECT_EQ(expected, actual) << text;
    else
        EXPECT_NEAR(expected, actual, std::fabs(expected) * 1e-14) << text;
}

// One row of the table. The flag may be left out and then asks for an exact match where the
// expected value is whole.
struct Case {
    const char* text;
    double expected;
    bool approximate = false; // composed of rounded steps
};

// Every operator, the precedence rules and the built-in functions, with the
// default bracket pairs: "(" ")" group, "[" "]" hold parameters.
const Case kCases[] = {
    // Terms, signs and strict left-to-right evaluation inside a term.
    {"2*3^2", 36},
    {"-2*3", -6},
    {"1+2*3", 7},
    {"2*3+4*5", 26},
    {"10-4-3", 3},
    {"--5", 5},
    {"-+5", -5},
    {"+5", 5},
    {"2*(0-3)", -6},
    {"(1+2)*(3+4)", 21},
    {"((2))", 2},
    {"2*(3*(1+1))", 12},
    {"  2 * 3  ", 6},
    {"1e5", 100000},
    {"1.5e2*2", 300},
    {".5+5.", 5.5},
    {"6/4", 1.5},
    {"1/0", kInf},
    {"-1/0", -kInf},
    {"0/0", kNaN},
    // Prefix functions take the operand right behind them.
    {"sin sin 2", std::sin(std::sin(2.0))},
    {"2 * sin 3", 2 * std::sin(3.0)},
    {"sin 2 * 3", std::sin(2.0) * 3},
    {"-sin 2", -std::sin(2.0)},
    // A text literal contributes nothing, and the value carries over terms.
    {"pi 'abc'", kPi},
    {"2+'abc'", 4},
    {"integer 5", 5},
    {"double 2.5 + int64 1", 3.5},
    // Integer operators on operands rounded half to even.
    {"not 0", -1},
    {"not 5", -6},
    {"not 2.5", -3},
    {"12 and 10", 8},
    {"12 or 10", 14},
    {"12 xor 10", 6},
    {"1 shl 4", 16},
    {"5 shl 64", 0},
    {"5 shl 127", 0},
    {"1 shl 63", -9223372036854775808.0},
    {"256 shr 4", 16},
    {"(0-2) shr 1", 9223372036854775807.0},
    {"(0-2) shr 0", -2},
    {"5 shl 128", kNaN},
    {"5 shl (0-1)", kNaN},
    {"(0/0) and 1", kNaN},
    {"1e300 or 1", kNaN},
    {"not (1/0)", kNaN},
    // Mathematical operators.
    {"7 div 2", 3},
    {"(0-7) div 2", -3},
    {"(0-7) mod 2", -1},
    {"7 mod (0-2)", 1},
    {"7 div 0", kNaN},
    {"7 mod 0", kNaN},
    {"7 div 0.4", kNaN},
    {"2.5 div 1", 2},
    {"3.5 div 1", 4},
    {"(1/0) div 2", kNaN},
    {"(0-9223372036854775807-1) div (0-1)", 9223372036854775808.0},
    {"(0-9223372036854775807-1) mod (0-1)", 0},
    {"2^10", 1024},
    {"2^0.5", std::sqrt(2.0)},
    {"(0-8)^(1/3)", kNaN},
    {"5!", 120},
    {"0!", 1},
    {"-3!", -6},
    {"(0-3)!", 1},
    {"20!", 2432902008176640000.0},
    {"21!", -4249290049419214848.0},
    {"66!", 0},
    {"1e30!", kNaN},
    {"3 sqrt 8", 2},
    {"2 sqrt 16", 4},
    {"0 sqrt 8", kNaN},
    {"2 sqrt (0-4)", kNaN},
    {"2 log 8", 3},
    {"10 log 1000", 3, true},
    // Prefix functions.
    {"int 2.7", 2},
    {"int (0-2.7)", -2},
    {"trunc 2.7", 2},
    {"round 3.5", 4},
    {"round 2.5", 2},
    {"round (0-2.5)", -2},
    {"round 1e20", 1e20},
    {"abs (0-3)", 3},
    {"frac 2.75", 0.75},
    {"frac (0-2.75)", -0.75},
    {"ln 1", 0},
    {"ln 0", -kInf},
    {"ln (0-1)", kNaN},
    {"lg 100", 2},
    {"exp 0", 1},
    {"pi", kPi},
    {"random 1", 0},
    {"random 0", 0},
    {"ceil 1.2", 2},
    {"floor (0-1.2)", -2},
    {"lnxp1 0", 0},
    {"log10 1000", 3},
    {"log2 8", 3},
    {"degtorad 180", kPi, true},
    {"radtodeg pi", 180, true},
    {"cycletodeg 1", 360, true},
    {"gradtodeg 200", 180, true},
    {"degtograd 90", 100, true},
    {"cycletograd 0.5", 200, true},
    // Guards give not-a-number instead of computing.
    {"tan (pi/2)", kNaN},
    {"tan 1", std::tan(1.0)},
    {"sec (pi/2)", kNaN},
    {"cotan 0", kNaN},
    {"csc 0", kNaN},
    {"csch 0", kNaN},
    {"arcsin 2", kNaN},
    {"arccos (0-1.5)", kNaN},
    {"arctanh 1", kInf},
    {"arctanh 1.5", kNaN},
    {"arccosh 0.5", kNaN},
    {"arccosh 1", 0},
    // Functions with parameter lists.
    {"mean[4]", 4},
    {"mean[1, 2, 3, 4]", 2.5},
    {"poly[2, 5]", 5},
    {"poly[2, 1, 2, 3]", 17},
    {"ensurerange[7.5, 1, 5]", 5},
    {"ensurerange[0.4, 1, 5]", 1},
    {"ensurerange[3.3, 1, 5]", 3.3},
    {"ensurerange[3, 1.4, 2.5]", 2},
    {"max[-2+3, 0]", 0},
    {"min[-2+3, 0]", -5},
    {"max[pi, 2]", kPi},
    {"max[(1+2), 2]", 3},
    {"max[2*3, 5]", 6},
    {"max[0/0, 1]", 1},
    {"min[1; 2]", 1},
    {"sum[1, 2, 3]", 6},
    {"sum[1; -2; 3]", 2},
    {"sumint[1.5, 2.5]", 4},
    {"sumint[2147483647, 1]", kNaN},
    {"sumint[3e9]", kNaN},
    {"sumofsquares[1, 2]", 5},
    {"norm[3, 4]", 5},
    {"minvalue[3, 1, 2]", 1},
    {"maxvalue[3, 1, 2]", 3},
    {"minintvalue[3.5, 2.5]", 2},
    {"maxintvalue[3.5, 2.5, 0]", 4},
    {"maxintvalue[1e10]", kNaN},
    {"variance[1, 2, 3, 4]", 5.0 / 3.0},
    {"stddev[1, 2, 3, 4]", std::sqrt(5.0 / 3.0)},
    {"popnvariance[1, 2, 3, 4]", 1.25},
    {"popnstddev[1, 2, 3, 4]", std::sqrt(1.25)},
    {"totalvariance[1, 2, 3, 4]", 5},
    {"variance[1]", kNaN},
    {"stddev[1]", kNaN},
    {"intpower[2.4, 3]", 8},
    {"intpower[2, -1]", 0.5},
    {"power[2, 0.5]", std::sqrt(2.0)},
    {"arctan2[1, 1]", kPi / 4},
    {"arctan2[1, -1]", 3 * kPi / 4},
    {"hypot[3, 4]", 5},
    {"randomrange[5, 5]", 5},
    {"randomrange[6, 5]", 5},
    {"randomfrom[7]", 7},
    {"randg[3, 0]", 3},
    {"2*max[1, 2]+1", 5},
    {"-max[1, 2]", -2},
};

// Several rows pin down unusual rules. "2+'abc'" is 4 because the text adds nothing and the second
// term keeps the value 2 carried over. In a parameter list the leading minus covers the whole sum,
// so min[-2+3, 0] is -(2+3) = -5. "-3!" is -6 because the factorial comes before the sign, while
// "(0-3)!" gives 1.
TEST(MathParser, FormulaTable)
{
    // One parser serves the whole table, so rows also show that a formula leaves nothing behind
    // for the next.
    TMathParser parser;
    parser.DecimalSeparator = '.';
    // Integer operators round operands half to even first: "7 div 0.4" divides by 0 and gives
    // not-a-number, "2.5 div 1" gives 2. The right shift brings in zeros, so -2 shr 1 is
    // 9223372036854775807. Factorials wrap at 64 bits: 21! turns negative, and 66! is 0 because it
    // contains the factor 2 sixty-four times.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Caught for each row, so that one formula that raises does not hide the results of those
        // after it.
        try {
            ExpectValue(c.expected, Eval(parser, c.text), c.text, c.approximate);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.text << " raised " << e.what();
        }
    }
}

// Messages quote the text trimmed and in lower case. "cost" leaves "t" because cos is recognized
// at its beginning, and "1e-5" leaves "1e" because the minus separates terms. Repeated signs are
// accepted at the start of a formula, as in "--5", but not after an operand, as in "5--3". A
// bracket inside a text literal still counts when brackets are paired.
TEST(MathParser, CompileErrors)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Wyrażenie nie zawiera danych"},
        {"  \t ", "Wyrażenie nie zawiera danych"},
        {"A{b", "\"a{b\" zawiera nieprawidłowy znak"},
        {" 1 } ", "\"1 }\" zawiera nieprawidłowy znak"},
        {"(1+2", "Oczekiwany jest znak nawiasu"},
        {"1+2)", "Oczekiwany jest znak nawiasu"},
        {")1(", "Oczekiwany jest znak nawiasu"},
        {"'a)'", "Oczekiwany jest znak nawiasu"},
        {"max[1,2", "Oczekiwany jest znak nawiasu"},
        {"5--3", "Wymagana jest funkcja lub wyrażenie"},
        {"2*-3", "Funkcja \"*\" wymaga wyrażenia przed lub po sobie"},
        {"1e-5", "Nieznany identyfikator: \"1e\""},
        {"2 3", "Nieznany identyfikator: \"2 3\""},
        {"xyz", "Nieznany identyfikator: \"xyz\""},
        {"cost", "Nieznany identyfikator: \"t\""},
        {"* 2", "Wymagana jest funkcja lub wyrażenie"},
        {"2 * * 3", "Wymagana jest funkcja lub wyrażenie"},
        {"2 (3)", "Wymagana jest funkcja lub wyrażenie"},
        {"[1]", "Wymagana jest funkcja lub wyrażenie"},
        {"integer", "Wymagana jest funkcja lub wyrażenie"},
        {"max[1,,2]", "Wymagana jest funkcja lub wyrażenie"},
        {"pi pi", "Funkcja \"pi\" nie wymaga wyrażenia przed lub po sobie"},
        {"pi 2", "Funkcja \"pi\" nie wymaga wyrażenia przed lub po sobie"},
        {"2 sin 3", "Funkcja \"sin\" nie wymaga wyrażenia przed lub po sobie"},
        {"2 max[1,2]", "Funkcja \"max\" nie wymaga wyrażenia przed lub po sobie"},
        {"5! 3", "Funkcja \"!\" nie wymaga wyrażenia przed lub po sobie"},
        {"max 2", "Funkcja \"max\" wymaga parametrów"},
        {"max", "Funkcja \"max\" wymaga parametrów"},
        {"MAX sin 1", "Funkcja \"max\" wymaga parametrów"},
        {"sin", "Funkcja \"sin\" wymaga wyrażenia przed lub po sobie"},
        {"2 ^", "Funkcja \"^\" wymaga wyrażenia przed lub po sobie"},
        {"sin[1]", "Funkcja \"sin\" nie wymaga parametrów"},
        {"max[sin]", "Funkcja \"sin\" wymaga wyrażenia przed lub po sobie"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, CompileError(c.text)) << c.text;
}

TEST(MathParser, DeeplyNestedBracketsAreRefusedNotOverflowed)
{
    // Recursing through this many brackets could exhaust the stack, so the compiler has to give up
    // with an ordinary error.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_NE("(compiled)", CompileError(deep));
    // The limit must leave room for realistic formulas: 50 brackets still compile.
    const std::string fine = std::string(50, '(') + "1" + std::string(50, ')');
    EXPECT_EQ(1.0, Eval(fine));
}

// Every nesting the compiler builds counts against one limit: chains of
// prefix functions, unary operators, brackets and lists, alone or mixed.
TEST(MathParser, DeepChainsOfFunctionsAreRefusedNotOverflowed)
{
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    // The message for brackets serves as the reference, so the other kinds of nesting must fail
    // for the same reason and not through some other error.
    const std::string tooDeep = CompileError(std::string(5000, '(') + "1" + std::string(5000, ')'));
    // The mixed chains are short on purpose. Eighty repeats of two functions and a list make about
    // 240 levels and must be refused, although no single kind of nesting comes near the length of
    // the first two chains.
    for (const std::string& text :
         {repeat("sin ", 200000) + "1", repeat("not ", 200000) + "1",
          repeat("sin (", 150) + "1" + std::string(150, ')'), repeat("sin sin max[", 80) + "1" + repeat(";2]", 80)}) {
        // The longest text has 800,001 characters, so only its beginning goes into the trace.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(CompileError(text), tooDeep);
    }
    EXPECT_NEAR(Eval(repeat("sin ", 50) + "1"), 0.233914, 1e-5);
    // Applying not twice restores the number, so an even count of 100 gives 5 again. It also
    // proves that 100 levels are still allowed.
    EXPECT_EQ(Eval(repeat("not ", 100) + "5"), 5);
}

TEST(MathParser, ParameterCountErrorsAreNotParseErrors)
{
    TMathParser parser;
    // Parsing succeeds with one parameter; the count is checked when the function is evaluated.
    parser.Parse("max[1]");
    try {
        parser.Evaluate();
        ADD_FAILURE() << "no error";
    } catch (const EParseError&) {
        ADD_FAILURE() << "a parse error";
    } catch (const EMathParameterError& e) {
        EXPECT_STREQ("Zbyt mało parametrów", e.what());
    }
    parser.Parse("max[1, 2, 3]");
    EXPECT_THROW(
        {
            try {
                parser.Evaluate();
            } catch (const EMathParameterError& e) {
                EXPECT_STREQ("Zbyt dużo parametrów", e.what());
                // Rethrown so that the surrounding check sees the exception type after the message
                // has been compared.
                throw;
            }
        },
        EMathParameterError);
    // poly takes the point first and the coefficients after it, so a single parameter leaves
    // nothing to compute.
    parser.Parse("poly[1]");
    EXPECT_THROW(parser.Evaluate(), EMathParameterError);
    parser.Parse("ensurerange[1, 2, 3, 4]");
    EXPECT_THROW(parser.Evaluate(), EMathParameterError);
}

TEST(MathParser, IntegerDivisionByZeroWithoutTheGuardRaises)
{
    TMathParser parser;
    // An empty set switches the guards off. With the default set the table expects not-a-number
    // for "7 div 0", "0 sqrt 8" and "csch 0"; here the first raises and the other two give
    // infinity.
    parser.ExceptionTypes = {};
    parser.Parse("7 div 0");
    EXPECT_THROW(parser.Evaluate(), EDivByZero);
    // The divisor is rounded to an integer before the division, so 0.3 counts as zero.
    parser.Parse("7 mod 0.3");
    EXPECT_THROW(parser.Evaluate(), EDivByZero);
    // The floating-point functions go on giving infinities and not-a-number.
    ExpectValue(kInf, Eval(parser, "0 sqrt 8"), "0 sqrt 8");
    ExpectValue(kNaN, Eval(parser, "arcsin 2"), "arcsin 2");
    ExpectValue(kInf, Eval(parser, "csch 0"), "csch 0");
    ExpectValue(kInf, Eval(parser, "1/0"), "1/0");
}

TEST(MathParser, DecimalSeparatorIsTheParsersNotTheLocales)
{
    TMathParser parser;
    parser.DecimalSeparator = ',';
    // In an expression the comma is the decimal separator; inside a parameter
    // list it separates parameters.
    EXPECT_EQ(1.5, Eval(parser, "1,5"));
    EXPECT_EQ(2.0, Eval(parser, "max[1,2]"));
    // The point is no longer part of a number when the comma is the separator, so the text is
    // taken for an unknown name.
    EXPECT_EQ("Nieznany identyfikator: \"1.5\"", CompileError(parser, "1.5"));
    parser.DecimalSeparator = '.';
    EXPECT_EQ(1.5, Eval(parser, "1.5"));
    EXPECT_EQ("Nieznany identyfikator: \"1,5\"", CompileError(parser, "1,5"));
    // A number too large for a double is refused as an unknown name and does not become infinity.
    EXPECT_EQ("Nieznany identyfikator: \"1e999\"", CompileError(parser, "1e999"));
    EXPECT_EQ(1e300, Eval(parser, "1E300"));
}

TEST(MathParser, LeavesTheFloatingPointEnvironmentAlone)
{
    // fegetexcept is a glibc extension that returns the floating-point exceptions enabled as
    // traps.
    const int trapsBefore = fegetexcept();
    const int roundingBefore = std::fegetround();
    {
        // The block ends the parser's life before the state is read again, so its constructor, the
        // evaluation and its destructor are all covered.
        TMathParser parser;
        // The sum mixes a division by zero, an invalid operation and an overflow. The 0/0 term
        // makes the total not-a-number.
        EXPECT_TRUE(std::isnan(Eval(parser, "1/0 + 0/0 + ln 0 + 1e308*10")));
    }
    EXPECT_EQ(trapsBefore, fegetexcept());
    EXPECT_EQ(roundingBefore, std::fegetround());
}

TEST(MathParser, StringLiteralsAreLowerCaseAndProtectSeparators)
{
    TMathParser parser;
    std::int32_t f = -1;
    // The parser keeps the address of f and stores the function's position there, updating it when
    // entries move. The variable must therefore stay in place while the entry is in use. The final
    // 1 lets the function take a parameter list; names without one pass 0.
    parser.AddFunction(f, "f", false, false, true, 1);
    TParameters seen;
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double, double,
                            const TParameters& parameters, bool& done) {
        // Returning without setting done tells the parser that the host has no answer, and the
        // built-in functions get their turn.
        if (index != f)
            return;
        // Copied so that the parameters can still be examined after the evaluation has ended.
        seen = parameters;
        value = static_cast<double>(parameters.size());
        done = true;
    };
    // Quotes protect the comma and the signs inside the second text, so there are four parameters
    // and not five. A doubled quote stands for one quote.
    EXPECT_EQ(4.0, Eval(parser, "f['ABC', 'x-y+z, it''s', -3, pi]"));
    ASSERT_EQ(4u, seen.size());
    EXPECT_TRUE(seen[0].IsText);
    EXPECT_EQ("abc", seen[0].Text);
    EXPECT_EQ("x-y+z, it's", seen[1].Text);
    EXPECT_FALSE(seen[2].IsText);
    EXPECT_EQ(-3.0, seen[2].Number);
    EXPECT_EQ(kPi, seen[3].Number);
    // A value written without a type word gets the type byte, whatever its size or fraction.
    EXPECT_EQ(parser.FindType("byte"), seen[3].TypeIndex);

    // Texts are cut to 255 characters.
    Eval(parser, "f['" + std::string(300, 'q') + "']");
    // at() raises an exception if the handler was not reached and the list is empty, where a plain
    // index would read outside it.
    EXPECT_EQ(std::string(255, 'q'), seen.at(0).Text);
    // Polish letters are lower-cased too.
    Eval(parser, "f['ŻÓŁW']");
    EXPECT_EQ("żółw", seen.at(0).Text);
}

TEST(MathParser, HostNamesAndTheFunctionEvent)
{
    TMathParser parser;
    std::int32_t cost = -1;
    std::int32_t x = -1;
    std::int32_t lv = -1;
    std::int32_t unanswered = -1;
    parser.AddFunction(cost, "Cost", false, false, true, 0);
    parser.AddFunction(x, "x", false, false, true, 0);
    parser.AddFunction(lv, "lv", false, false, false, 0);
    parser.AddFunction(unanswered, "nobody", false, false, true, 0);
    // Starts at 0, a possible position, so that the -1 expected below proves the variable was
    // written.
    std::int32_t again = 0;
    // Names are compared without regard to case, so this repeats "Cost" and is refused. The first
    // entry stays valid.
    parser.AddFunction(again, "COST", false, false, true, 0);
    EXPECT_EQ(-1, again);

    std::int32_t lastType = -1;
    // Receives the position, the type word in force, the values to the left and right, and the
    // parameters. It stores the answer in value and must set done for it to count.
    parser.OnFunction = [&](std::int32_t index, std::int32_t type, double& value, double left, double,
                            const TParameters&, bool& done) {
        lastType = type;
        if (index == cost) {
            value = 10;
            done = true;
        } else if (index == x) {
            value = 7;
            done = true;
        } else if (index == lv) {
            value = left;
            done = true;
        }
    };
    EXPECT_EQ(20.0, Eval(parser, "COST*2"));
    // A word that begins with a type name loses it.
    EXPECT_EQ(7.0, Eval(parser, "wordx"));
    // The type word changes no value by itself; it is passed on to the handler, which may use it.
    EXPECT_EQ(parser.FindType("word"), lastType);
    EXPECT_EQ(10.0, Eval(parser, "integer cost"));
    EXPECT_EQ(parser.FindType("integer"), lastType);
    // A call that begins a term receives the previous term's value.
    EXPECT_EQ(10.0, Eval(parser, "5 + lv"));
    // Sorting moved the names; the variables followed them.
    EXPECT_EQ("cost", parser.Functions()[static_cast<std::size_t>(cost)].Name);
    EXPECT_EQ("x", parser.Functions()[static_cast<std::size_t>(x)].Name);

    // The name is registered, so the formula parses. The error appears in the evaluation, when
    // neither the host nor a built-in function answers.
    parser.Parse("nobody");
    try {
        parser.Evaluate();
        ADD_FAILURE() << "no error";
    } catch (const EParseError& e) {
        EXPECT_EQ("Nieznana funkcja: " + std::to_string(unanswered), e.what());
    }

    // The host answers first, also for the built-in operators.
    std::int32_t multiply = parser.FindFunction("*");
    // Replaces multiplication by addition, so 2*3 gives 5. A built-in implementation that ran
    // first would give 6.
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double left, double right,
                            const TParameters&, bool& done) {
        if (index == multiply) {
            value = left + right;
            done = true;
        }
    };
    EXPECT_EQ(5.0, Eval(parser, "2*3"));
}

TEST(MathParser, KeptFormulaFollowsChangesOfTheFunctionTable)
{
    TMathParser parser;
    std::int32_t first = -1;
    std::int32_t field = -1;
    parser.AddFunction(first, "first", false, false, true, 0);
    // Has the same length as "first" and is added later, so it stands behind that name after
    // sorting and moves when "first" is deleted.
    parser.AddFunction(field, "field", false, false, true, 0);
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double, double, const TParameters&,
                            bool& done) {
        if (index == field) {
            value = 21;
            done = true;
        }
    };
    parser.Parse("field*2");
    EXPECT_EQ(42.0, parser.Evaluate());
    // Positions move behind a deleted entry; the compiled formula keeps the
    // position it was compiled with, as a stored script does.
    TScript bytes;
    parser.Compile("field*2", bytes);
    // Moves field one position down, while both compiled forms still hold the old number.
    ASSERT_TRUE(parser.DeleteFunction(first));
    std::string walked;
    std::string kept;
    // Whatever the old position now leads to, an error or none, running the bytes and evaluating
    // the kept formula must end alike. A text stays empty if nothing was raised.
    try {
        parser.Execute(bytes);
    } catch (const std::exception& e) {
        walked = e.what();
    }
    try {
        parser.Evaluate();
    } catch (const std::exception& e) {
        kept = e.what();
    }
    EXPECT_EQ(walked, kept);
    // Parsing again looks the name up in the changed table, so the formula works as before.
    parser.Parse("field*2");
    EXPECT_EQ(42.0, parser.Evaluate());
}

TEST(MathParser, FunctionTableMaintenance)
{
    TMathParser parser;
    std::int32_t a = -1, b = -1, c = -1;
    // The names are longer than the built-in ones, so after sorting these three take the first
    // positions.
    parser.AddFunction(a, "aaaaaaaaaaaaaaaaaaaa", false, false, true, 0);
    parser.AddFunction(b, "bbbbbbbbbbbbbbbbbbbb", false, false, true, 0);
    // Names are lower-cased and cut to 255 characters, which still makes this the longest one.
    parser.AddFunction(c, std::string(300, 'C'), false, false, true, 0);
    EXPECT_EQ(std::string(255, 'c'), parser.Functions()[static_cast<std::size_t>(c)].Name);
    // Longer names have to be tried first, or a short name could match the beginning of a longer
    // one.
    parser.SortFunctions();
    // Longest first; among equal lengths the earlier stays first.
    EXPECT_EQ(0, c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    for (std::size_t i = 1; i < parser.Functions().size(); ++i)
        EXPECT_GE(parser.Functions()[i - 1].Name.size(), parser.Functions()[i].Name.size());
    // Each entry points to a variable that holds its position. This link must hold for the whole
    // table after sorting, built-in entries included.
    for (std::size_t i = 0; i < parser.Functions().size(); ++i)
        EXPECT_EQ(static_cast<std::int32_t>(i), *parser.Functions()[i].Index);

    EXPECT_FALSE(parser.DeleteFunction(-1));
    // Positions run from 0 to the size minus one, so the size itself is already outside.
    EXPECT_FALSE(parser.DeleteFunction(static_cast<std::int32_t>(parser.Functions().size())));
    // Deleting sets the variable of the removed entry to -1 and shifts those behind it: b moves
    // from 2 to 1.
    EXPECT_TRUE(parser.DeleteFunction(a));
    EXPECT_EQ(-1, a);
    EXPECT_EQ(1, b);
    EXPECT_EQ(-1, parser.FindFunction("aaaaaaaaaaaaaaaaaaaa"));

    // Deleting a built-in leaves the others working.
    EXPECT_TRUE(parser.DeleteFunction(parser.FindFunction("sum")));
    EXPECT_EQ("Nieznany identyfikator: \"sum\"", CompileError(parser, "sum[1,2]"));
    // The table has lost an entry, so the built-in functions behind it have moved. They must still
    // be matched with their own computations.
    EXPECT_DOUBLE_EQ(std::atan(1.0), Eval(parser, "arctan 1"));
    EXPECT_EQ(3.0, Eval(parser, "max[1, 3]"));
}

TEST(ExpressionScript, LayoutOfCompiledScripts)
{
    using namespace expression_script;
    TMathParser parser;
    TScript script;
    parser.Compile("2", script);
    // A 16-byte header and one 24-byte term. The header begins with 8 bytes for the result,
    // followed by the total length and the number of sub-expressions.
    ASSERT_EQ(40u, script.size());
    EXPECT_EQ(40, ReadInt(script.data() + 8));
    EXPECT_EQ(0, ReadInt(script.data() + 12));
    // Without sub-expressions the first term begins at byte 16, and its first field is its own
    // length: 40 - 16 = 24.
    EXPECT_EQ(24, ReadInt(script.data() + 16));
    // The sign field of the term: 0 for a positive term, -1 for a negative one.
    EXPECT_EQ(0, ReadInt(script.data() + 20));
    // The operand follows the sign: the type at 24, the opcode at 28 and the 8-byte number at 32.
    EXPECT_EQ(parser.FindType("byte"), ReadInt(script.data() + 24));
    EXPECT_EQ(opConstant, ReadInt(script.data() + 28));
    EXPECT_EQ(2.0, ReadDouble(script.data() + 32));
    EXPECT_TRUE(parser.IsConstantScript(script));

    // A sub-expression is copied into its term and listed in the offsets.
    parser.Compile("-(1)*3", script);
    // One sub-expression adds a 4-byte offset at byte 16 and pushes the term to byte 20.
    ASSERT_EQ(1, ReadInt(script.data() + 12));
    const std::int32_t offset = ReadInt(script.data() + 16);
    // The term starts at 20; its length, sign and type take 12 bytes and the opcode another 4, so
    // the embedded script begins at 36.
    EXPECT_EQ(20 + 12 + 4, offset);
    EXPECT_EQ(-1, ReadInt(script.data() + 20 + 4));
    EXPECT_EQ(opSubExpression, ReadInt(script.data() + offset - 4));
    // The bracket holds a complete script with its own header, 40 bytes long like the single
    // number above.
    EXPECT_EQ(40, ReadInt(script.data() + offset + 8));
    EXPECT_EQ(static_cast<std::int32_t>(script.size()), ReadInt(script.data() + 8));
    EXPECT_FALSE(parser.IsConstantScript(script));
    EXPECT_EQ(-3.0, parser.Execute(script));
    EXPECT_EQ(1.0, ReadDouble(script.data() + offset)); // its result slot
    // Run a second time to show that the result left in the slot does not disturb the next
    // evaluation.
    EXPECT_EQ(-3.0, parser.Execute(script));

    // A parameter list is not in the offset list.
    parser.Compile("max[1, 2]", script);
    EXPECT_EQ(0, ReadInt(script.data() + 12));
    EXPECT_EQ(opCall, ReadInt(script.data() + 28));
    // The call opcode is followed by the function's position in the table, so the script depends
    // on the table it was compiled with.
    EXPECT_EQ(parser.FindFunction("max"), ReadInt(script.data() + 32));
    EXPECT_EQ(opParameterList, ReadInt(script.data() + 36));
}

TEST(ExpressionScript, MalformedScriptsRaiseAndTheScriptStaysUsable)
{
    using namespace expression_script;
    TMathParser parser;
    TScript script;
    parser.Compile("2*3", script);
    TScript bad = script;
    // Byte 28 is the opcode of the first operand in a script without sub-expressions.
    WriteInt(bad.data() + 28, 9); // unknown opcode
    try {
        parser.Execute(bad);
        ADD_FAILURE() << "no error";
    } catch (const EParseError& e) {
        EXPECT_STREQ("Błędny skrypt", e.what());
    }
    bad = script;
    WriteInt(bad.data() + 8, 1000); // longer than the bytes
    EXPECT_THROW(parser.Execute(bad), EParseError);
    bad = script;
    // Cutting 12 bytes removes the last number with its opcode. Both the total and the term length
    // are then corrected, so that the missing operand causes the error and not a wrong length.
    bad.resize(bad.size() - 12); // the operand of "*" is missing
    WriteInt(bad.data() + 8, static_cast<std::int32_t>(bad.size()));
    WriteInt(bad.data() + 16, ReadInt(bad.data() + 16) - 12);
    EXPECT_THROW(parser.Execute(bad), EParseError);
    TScript empty;
    EXPECT_THROW(parser.Execute(empty), EParseError);
    // The damage was done to copies; the original still gives 2*3 = 6 after the failed runs.
    EXPECT_EQ(6.0, parser.Execute(script));
}

TEST(ExpressionScript, SubExpressionsRunOnceBeforeTheTerms)
{
    TMathParser parser;
    std::int32_t tick = -1;
    parser.AddFunction(tick, "tick", false, false, false, 0);
    int calls = 0;
    std::vector<int> order;
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double, double, const TParameters&,
                            bool& done) {
        if (index == tick) {
            // The value is the number of the call, which makes the order of evaluation visible in
            // the result.
            value = ++calls;
            done = true;
        }
    };
    // The bracket's tick runs first (1), then the term's own (2).
    EXPECT_EQ(2.0 * 10 + 1, Eval(parser, "tick*10 + (tick)"));
    // The count starts again, since the next expected value is built on the calls 1 and 2.
    calls = 0;
    // The bracket runs first although it stands last: it gives 1 * 10, the term before it then
    // gets 2, and the sum is 12.
    EXPECT_EQ(2.0 + 1 * 10, Eval(parser, "tick + (tick*10)"));
}

TEST(ExpressionOptimizer, FoldsPureCallsAndKeepsTheValue)
{
    TMathParser parser;
    std::int32_t field = -1;
    std::int32_t impure = -1;
    // The fifth argument is false for both host functions, which tells the optimizer that their
    // calls must not be folded.
    parser.AddFunction(field, "field", false, false, false, 0);
    parser.AddFunction(impure, "counter", false, false, false, 0);
    double fieldValue = 3;
    int counter = 0;
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double, double, const TParameters&,
                            bool& done) {
        if (index == field) {
            value = fieldValue;
            done = true;
        } else if (index == impure) {
            value = ++counter;
            done = true;
        }
    };

    const char* formulas[] = {"2*3 + field", "sin (pi/2) * field - 4", "1+2+3", "max[1, 2*3] + field",
                              "-(2*field) + max[field, 2*3]"};
    TScript script;
    TScript optimized;
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        parser.Compile(text, script);
        parser.OptimizeTo(script, optimized);
        // The field changes after the optimizing. If its call had been folded, the optimized
        // script would keep the old value and differ in the later rounds.
        for (double v : {3.0, -1.5, 100.0}) {
            fieldValue = v;
            EXPECT_EQ(parser.Execute(script), parser.Execute(optimized));
        }
    }

    parser.Compile("1+2+3", script);
    // Works on the script itself, which then holds a single number in place of the sum.
    parser.OptimizeInPlace(script);
    EXPECT_TRUE(parser.IsConstantScript(script));
    EXPECT_EQ(6.0, parser.Execute(script));

    parser.Compile("2-5*2", script);
    parser.OptimizeInPlace(script);
    ASSERT_TRUE(parser.IsConstantScript(script));
    // The result -8 is stored as a negative term, with the sign kept in its own field at byte 20
    // as for any other term.
    EXPECT_EQ(-1, expression_script::ReadInt(script.data() + 20));
    // A folded result takes the double type, unlike a number typed in a formula, which gets the
    // type byte.
    EXPECT_EQ(parser.DoubleTypeIndex(), expression_script::ReadInt(script.data() + 24));
    EXPECT_EQ(-8.0, parser.Execute(script));

    // Not pure: not folded, so it still runs on every evaluation.
    parser.Compile("counter*2", script);
    parser.OptimizeInPlace(script);
    EXPECT_FALSE(parser.IsConstantScript(script));
    // The first run gives 1 * 2, which also shows that the optimizer did not call the handler; had
    // it done so, the counter would already be ahead.
    EXPECT_EQ(2.0, parser.Execute(script));
    EXPECT_EQ(4.0, parser.Execute(script));
}

TEST(FormulaComments, RemovedOverSeveralLines)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"POP { note } * 2", "POP  * 2"},
        // Lines are joined with one blank, so names on consecutive lines
        // stay apart.
        {"POP\n* 2", "POP * 2"},
        {"POP\nAREA", "POP AREA"},
        {"POP\r\n* 2\r\n", "POP * 2"},
        {"POP /* one\r\ntwo */ * 2", "POP   * 2"},
        {"POP { one\nstill\ncomment } + 1", "POP    + 1"},
        {"1 + 2 { never closed\n* 3", "1 + 2  "},
        {"1 /* never closed\n* 3", "1  "},
        {"\"a{b}\" + 1", "\"a{b}\" + 1"},
        {"\"a{b\n{c} d", "\"a{b  d"},
        {"'x{y}'", "'x'"},
        {"1 / 2", "1 / 2"},
        {"1 /*/ 2 */ + 3", "1  + 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, RemoveFormulaComments(c.text)) << c.text;

    // A commented formula over several lines compiles and computes.
    TMathParser parser;
    // The parser itself refuses braces as invalid characters, so comments have to be removed
    // before the text reaches it.
    parser.DecimalSeparator = '.';
    EXPECT_EQ(7.0, Eval(parser, RemoveFormulaComments("{ the base }\n1 +\n/* and\n   the rest */ 2*3")));
}

} // namespace
