/*
 * Checks the conversion between floating-point numbers and text, the tick counter and the text of
 * the last system error.
 */
#include "kernel/gis_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"

namespace {

TEST(GisNumbers, FloatToStrTable)
{
    // Plain notation ends below 0.00001 and at 1e15, while a 15-digit number is still written out.
    // Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.00001, "0.00001"}, {1e-6, "1E-6"},       {1e15, "1E15"}, {1e16, "1E16"},
        {-0.0, "0"},          {123.456, "123.456"}, {-2.5, "-2.5"}, {123456789012345.0, "123456789012345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GisFloatToStr(c.value), c.text);
}

TEST(GisNumbers, StrToFloatReadsBothSeparators)
{
    EXPECT_EQ(GisStrToFloat("1,5"), 1.5);
    EXPECT_EQ(GisStrToFloat("1.5"), 1.5);
    EXPECT_EQ(GisStrToFloat("-1,25E2"), -125);
    EXPECT_EQ(GisStrToFloat(" 7 "), 7);
    // After a comma text the next call starts with ',' and still reads '.'.
    EXPECT_EQ(GisStrToFloat("2,5"), 2.5);
    EXPECT_EQ(GisStrToFloat("3.25"), 3.25);
    // One separator at most: "1.234,5" is refused, not read with a thousands mark.
    for (const char* bad : {"abc", "", "1.2.3", "1,2,3", "1.234,5", "1e"})
        EXPECT_THROW(GisStrToFloat(bad), EConvertError) << bad;
    double v = 0;
    EXPECT_FALSE(GisTryStrToFloat("x", v));
}

TEST(GisNumbers, TickCountAndLastError)
{
    std::uint32_t a = GisTickCount(), b = GisTickCount();
    // Unsigned subtraction stays right when the counter wraps between the calls.
    EXPECT_LE(static_cast<std::uint32_t>(b - a), 1000u);
    errno = ENOENT;
    EXPECT_EQ(GisLastErrorText(), "No such file or directory (errno 2)");
}

} // namespace
