#include "model/math_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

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
    // values that floating point gives for the edge cases.
    const char* formulas[] = {
        "7*6", "1/0", "-1/0", "0/0", "(1/0)*0", "3 div 0", "-7 mod 3", "2 sqrt (0-4)", "ln 0", "ln (0-1)",
        "2^0.5*(3+1)/(2-2)", "int 2.5*2", "2 sqrt 2 sqrt 16 * ln 5", "max[1;2]*min[3;4]/2",
    };
    TMathParser parser;
    parser.DecimalSeparator = '.';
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
    }
}
