#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

TEST(NumberFormat, GeneralFormatTable)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.00001, "0.00001"},
        {1e-6, "1E-6"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {1e16, "1E16"},
        {-0.0, "0"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.3"},
        {-1.5e20, "-1.5E20"},
        {1.0 / 3, "0.333333333333333"},
        {2.5e-7, "2.5E-7"},
        {100, "100"},
        {9.9999999999999999e14, "1E15"}, // rounds up to 16 integer digits
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatGeneral(c.value), c.text) << c.text;
    EXPECT_EQ(FormatFloatGeneral(1.5, 15, ','), "1,5");
    EXPECT_EQ(FormatFloatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFloatFixed(2.345, 1, ','), "2,3");
}

TEST(NumberFormat, ParseTable)
{
    const struct {
        const char* text;
        char decimal;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", '.', true, 1.5},   {"1,5", ',', true, 1.5},   {"1,5", '.', false, 0},  {" -2e3 ", '.', true, -2000},
        {"+.5", '.', true, 0.5},   {"5.", '.', true, 5},      {".", '.', false, 0},    {"", '.', false, 0},
        {"1e", '.', false, 0},     {"inf", '.', false, 0},    {"0x10", '.', false, 0}, {"1 000", '.', false, 0},
        {"1e400", '.', false, 0},  {"1e-400", '.', true, 0},  {"0.000e999999999", '.', true, 0},
        {"1,234.5", '.', false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(TryParseFloat(c.text, c.decimal, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -99) << c.text; // left alone on failure
    }
}

TEST(NumberFormat, IgnoresTheProcessLocale)
{
    // A locale with ',' as decimal separator must not change anything.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    std::string keep = saved ? saved : "C";
    if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a comma separator installed";
    double v = 0;
    EXPECT_TRUE(TryParseFloat("2.75", '.', v));
    EXPECT_EQ(v, 2.75);
    EXPECT_EQ(FormatFloatGeneral(2.75), "2.75");
    std::setlocale(LC_NUMERIC, keep.c_str());
}

} // namespace
