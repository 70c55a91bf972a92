#include "model/expressions/math_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

double Eval(TMathParser& parser, const char* text)
{
    parser.Parse(text);
    return parser.Evaluate();
}

// A parser whose own evaluation gives other answers for "*" and "ln": the
// kept formula must still reach it and not the base class's.
class SummingParser : public TMathParser {
public:
    void EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                          const TParameters& Parameters, bool& Done) override
    {
        if (FunctionIndex == FindFunction("*") || FunctionIndex == FindFunction("ln")) {
            Value = LValue + RValue;
            Done = true;
            return;
        }
        TMathParser::EvaluateFunction(FunctionIndex, Value, LValue, RValue, Parameters, Done);
    }
};

} // namespace

TEST(MathParserKeptFormula, DerivedEvaluationIsStillCalled)
{
    SummingParser parser;
    parser.Parse("ln 5 + 2*3 + 8/2");
    EXPECT_EQ(5.0 + 5.0 + 4.0, parser.Evaluate());
    // Again after the table changed under the kept formula.
    std::int32_t extra = -1;
    parser.AddFunction(extra, "extra", false, false, true, 0);
    EXPECT_EQ(14.0, parser.Evaluate());
}

TEST(MathParserKeptFormula, FollowsTheHandlerSetAfterParsing)
{
    TMathParser parser;
    parser.Parse("2*3 + 9/3 + 2 sqrt 16");
    EXPECT_EQ(13.0, parser.Evaluate());

    const std::int32_t multiply = parser.FindFunction("*");
    const std::int32_t divide = parser.FindFunction("/");
    const std::int32_t root = parser.FindFunction("sqrt");
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double left, double right,
                            const TParameters&, bool& done) {
        if (index == multiply || index == divide || index == root) {
            value = left - right;
            done = true;
        }
    };
    EXPECT_EQ(-1.0 + 6.0 - 14.0, parser.Evaluate());

    parser.OnFunction = nullptr;
    EXPECT_EQ(13.0, parser.Evaluate());
}

TEST(MathParserKeptFormula, AgreesWithTheScriptWalker)
{
    // Operators answered without a call and those that are called, with the
    // values that floating point gives for the edge cases; chains of calls
    // ending in a constant, a sub-expression or a parameter list; terms that
    // end on a constant, a sub-expression or a lone text; and a host entry
    // that answers with its left value, which shows the register carried
    // from one term into the next.
    const char* formulas[] = {
        "7*6",
        "1/0",
        "-1/0",
        "0/0",
        "(1/0)*0",
        "3 div 0",
        "-7 mod 3",
        "2 sqrt (0-4)",
        "ln 0",
        "ln (0-1)",
        "2^0.5*(3+1)/(2-2)",
        "int 2.5*2",
        "2 sqrt 2 sqrt 16 * ln 5",
        "max[1;2]*min[3;4]/2",
        "'abc'",
        "2 - 'abc'",
        "pi 'abc' - 1",
        "3 + left",
        "3 - left - left",
        "(2 - 5) - left*2",
        "2 sqrt max[1;2 sqrt 81] - 1",
        "-(2+3)*2 - 4",
        "1 - 2 sqrt (8*2) - ln ln 100",
        "(1+2)*(3+4) - ((5))",
        "max[2 sqrt 16; -3]*2 - sum[1;(2-3);left]",
        "not 0 - 5 shl 2 + 1 xor 3",
    };
    TMathParser parser;
    parser.DecimalSeparator = '.';
    std::int32_t left = -1;
    parser.AddFunction(left, "left", false, false, true, 0);
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& value, double lvalue, double, const TParameters&,
                            bool& done) {
        if (index == left) {
            value = lvalue;
            done = true;
        }
    };
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        TScript bytes;
        parser.Compile(text, bytes);
        const double walked = parser.Execute(bytes);
        parser.Parse(text);
        const double kept = parser.Evaluate();
        if (std::isnan(walked))
            EXPECT_TRUE(std::isnan(kept));
        else
            EXPECT_EQ(walked, kept);
        EXPECT_TRUE(std::isnan(kept) || kept == parser.Evaluate()) << "a second evaluation differs";
    }
    EXPECT_EQ(3.0 + 3.0, Eval(parser, "3 + left"));
    EXPECT_EQ(0.0, Eval(parser, "2 - 'abc'"));
}

TEST(MathParserKeptFormula, ReadsTheZeroDivideGuardWhenEvaluating)
{
    TMathParser parser;
    parser.Parse("1 + 7 div 0");
    EXPECT_TRUE(std::isnan(parser.Evaluate()));
    parser.ExceptionTypes = {};
    EXPECT_THROW(parser.Evaluate(), EDivByZero);
    // An evaluation broken off by an error leaves nothing behind.
    parser.ExceptionTypes = TExceptionTypes{etZeroDivide};
    EXPECT_TRUE(std::isnan(parser.Evaluate()));
    parser.Parse("(1 + 2)*3 - 7 mod 4");
    EXPECT_EQ(6.0, parser.Evaluate());
}

TEST(FunctionEvent, HoldsCopiesAndEmptiesLikeAFunctionObject)
{
    int calls = 0;
    // A handler with its own state: a copy of the event has a copy of it.
    TFunctionEvent event = [&calls, seen = 0](std::int32_t index, std::int32_t type, double& value, double left,
                                              double right, const TParameters& parameters, bool& done) mutable {
        ++calls;
        ++seen;
        value = index * 1000 + type * 100 + left * 10 + right + static_cast<double>(parameters.size()) + seen;
        done = true;
    };
    ASSERT_TRUE(event);
    const TParameters two(2);
    double value = 0.0;
    bool done = false;
    event(3, 4, value, 5.0, 6.0, two, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(3000 + 400 + 50 + 6 + 2 + 1, value);

    TFunctionEvent copy = event;
    copy(0, 0, value, 0.0, 0.0, two, done);
    EXPECT_EQ(2 + 2, value); // the copy's state went on from the original's
    event(0, 0, value, 0.0, 0.0, {}, done);
    EXPECT_EQ(0 + 2, value); // and the original's did not follow the copy's
    EXPECT_EQ(3, calls);

    TFunctionEvent moved = std::move(copy);
    EXPECT_FALSE(copy); // NOLINT(bugprone-use-after-move): a moved-from event is empty
    moved(0, 0, value, 0.0, 0.0, {}, done);
    EXPECT_EQ(3, value);

    event = nullptr;
    EXPECT_FALSE(event);
    EXPECT_THROW(event(0, 0, value, 0.0, 0.0, {}, done), std::bad_function_call);
    void (*none)(std::int32_t, std::int32_t, double&, double, double, const TParameters&, bool&) = nullptr;
    event = none;
    EXPECT_FALSE(event);
    event = std::function<void(std::int32_t, std::int32_t, double&, double, double, const TParameters&, bool&)>();
    EXPECT_FALSE(event);
    event = moved;
    EXPECT_TRUE(event);
}
