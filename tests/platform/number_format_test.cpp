/*
 * Checks that numbers are written and read alike whatever the process locale says, since the
 * decimal separator comes from the caller. Tables fix the exact texts and what the parser accepts,
 * and random values are written and read back. The locale test changes state of the whole process,
 * so it restores the locale and the environment at its end.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "platform/variant.h"
#include "support/test_support.h"

namespace {

TEST(NumberFormat, GeneralFormatTable)
{
    // The limits of plain notation are 0.00001 below and 15 integer digits above: 1e-6 and 1e15
    // already get an exponent. Rounding to 15 digits also turns 0.1 + 0.2, stored as
    // 0.30000000000000004, into 0.3.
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
    // The value rounds to zero, and the minus sign goes with it.
    EXPECT_EQ(FormatFloatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFloatFixed(2.345, 1, ','), "2,3");
}

TEST(NumberFormat, ParseTable)
{
    // Blanks around a number are accepted, blanks or grouping marks inside it are not. Too large a
    // number such as 1e400 is refused, while 1e-400 is taken as 0. A zero mantissa stays 0 however
    // large its exponent.
    const struct {
        const char* text;
        char decimal;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", '.', true, 1.5},      {"1,5", ',', true, 1.5},  {"1,5", '.', false, 0},
        {" -2e3 ", '.', true, -2000}, {"+.5", '.', true, 0.5},  {"5.", '.', true, 5},
        {".", '.', false, 0},         {"", '.', false, 0},      {"1e", '.', false, 0},
        {"inf", '.', false, 0},       {"0x10", '.', false, 0},  {"1 000", '.', false, 0},
        {"1e400", '.', false, 0},     {"1e-400", '.', true, 0}, {"0.000e999999999", '.', true, 0},
        {"1,234.5", '.', false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -99, so it shows whether a failed parse wrote to v.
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
    // Build a locale whose decimal separator is ',' in a temporary folder and
    // make it the process's numeric locale; nothing may change.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("comma.src"),
                           "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    std::string err;
    // localedef may report failure for mere warnings, yet with -c it still writes the locale. So
    // the test looks for the file instead of the exit code.
    testsupport::Run("localedef -c -i " + testsupport::ShellQuote(dir.file("comma.src")) + " -f ANSI_X3.4-1968 " +
                         testsupport::ShellQuote(dir.file("xx_XX")),
                     nullptr, &err);
    ASSERT_TRUE(std::filesystem::exists(dir.file("xx_XX/LC_NUMERIC"))) << err;
    // Copied because the string that setlocale returns may be overwritten by the next call.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // glibc searches this folder for locales, so it must be set before the switch below.
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "xx_XX"), nullptr);
    // Proves that the comma is in force; otherwise the checks below would pass without testing
    // anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    double v = 0;
    EXPECT_TRUE(TryParseFloat("2.75", '.', v));
    EXPECT_EQ(v, 2.75);
    EXPECT_FALSE(TryParseFloat("2,75", '.', v));
    EXPECT_EQ(FormatFloatGeneral(2.75), "2.75");
    EXPECT_EQ(FormatFloatGeneral(1.5e-7), "1.5E-7");
    EXPECT_EQ(FormatFloatFixed(2.5, 2), "2.50");
    EXPECT_EQ(Variant(0.5).AsString(), "0.5");
    EXPECT_EQ(Variant("0.25").AsDouble(), 0.25);
    EXPECT_STREQ(std::localeconv()->decimal_point, ","); // and the locale is left as it was
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
}

} // namespace

namespace {

TEST(NumberFormat, GeneralFormatReadsBackToFifteenDigits)
{
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // Reaches from subnormal numbers up to about 1e301, still short of overflow.
    std::uniform_int_distribution<int> exponent(-320, 300);
    for (int i = 0; i < 4000; ++i) {
        double x = mantissa(rng) * std::pow(10.0, exponent(rng));
        for (char sep : {'.', ','}) {
            std::string text = FormatFloatGeneral(x, 15, sep);
            double back = 0;
            ASSERT_TRUE(TryParseFloat(text, sep, back)) << text;
            // Rounding to 15 digits is off by at most 5e-15 of the value, within the 1e-14
            // allowed. The added 1e-320 is for subnormal numbers, which carry fewer digits.
            EXPECT_LE(std::fabs(back - x), std::fabs(x) * 1e-14 + 1e-320) << text;
            EXPECT_EQ(text.find(sep == '.' ? ',' : '.'), std::string::npos) << text;
        }
    }
}

} // namespace
