/*
 * Pins down how Variant computes, compares, converts and fails. The arithmetic and comparison
 * tests walk tables of cases, while conversions and errors are checked one assertion at a time.
 * Results of arithmetic must match in type as well as value, so a change in widening rules shows
 * up even when the number stays right. Null, empty, currency, date and byte values run through the
 * tests beside plain numbers and text, because each has rules of its own.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/errors.h"

namespace {

Variant Cur(double v) { return Variant::FromCurrency(v); }
Variant Date(double d) { return Variant::FromDate(d); }

struct BinaryCase {
    const char* what;
    // Held as a callable so the operation runs inside the test's loop, not while the table is
    // being built.
    std::function<Variant()> compute;
    Variant expected; // compared with Identical: type and value
};

TEST(Variant, ArithmeticAndConcatenationTable)
{
    // Several rows sit on a boundary. 2147483647 + 1 no longer fits an int, so the result must be
    // int64. The remainder of -7 by 2 keeps the dividend's sign: -7 = -3 * 2 - 1. For the integer
    // division, 2.5 becomes 2 before dividing; rounding half up would give 3. 0.0001 * 0.5 is
    // 0.00005, half of currency's smallest step, and goes to the even neighbour, 0.
    const BinaryCase cases[] = {
        {"int + int", [] { return Variant(2) + Variant(3); }, Variant(5)},
        {"int overflow widens to int64", [] { return Variant(2147483647) + Variant(1); }, Variant(2147483648LL)},
        {"int64 overflow widens to double", [] { return Variant(std::numeric_limits<long long>::max()) + Variant(1); },
         Variant(9223372036854775808.0)},
        {"int * double", [] { return Variant(3) * Variant(0.5); }, Variant(1.5)},
        {"int / int is double", [] { return Variant(7) / Variant(2); }, Variant(3.5)},
        {"int div", [] { return Variant::IntDiv(Variant(7), Variant(2)); }, Variant(3)},
        {"mod of negative", [] { return Variant::Mod(Variant(-7), Variant(2)); }, Variant(-1)},
        {"div rounds operands half to even", [] { return Variant::IntDiv(Variant(2.5), Variant(1)); }, Variant(2)},
        {"string + string concatenates", [] { return Variant("ab") + Variant("cd"); }, Variant("abcd")},
        {"empty + string concatenates", [] { return Variant() + Variant("x"); }, Variant("x")},
        {"numeric string + int adds", [] { return Variant("1") + Variant(2); }, Variant(3)},
        {"decimal string + int adds", [] { return Variant("1.5") + Variant(2); }, Variant(3.5)},
        {"empty + int", [] { return Variant() + Variant(4); }, Variant(4)},
        {"True is -1", [] { return Variant(true) + Variant(0); }, Variant(-1)},
        {"Null propagates through +", [] { return Variant::Null() + Variant(1); }, Variant::Null()},
        {"Null propagates through concat", [] { return Variant::Concat(Variant("a"), Variant::Null()); },
         Variant::Null()},
        {"concat of numbers", [] { return Variant::Concat(Variant(1), Variant(2.5)); }, Variant("12.5")},
        {"concat of empty", [] { return Variant::Concat(Variant(), Variant("z")); }, Variant("z")},
        {"currency + int", [] { return Cur(1.25) + Variant(1); }, Cur(2.25)},
        {"currency * currency rounds to 4 places", [] { return Cur(0.0001) * Cur(0.5); }, Cur(0)},
        {"currency + double is double", [] { return Cur(1.5) + Variant(0.25); }, Variant(1.75)},
        {"date + int is date", [] { return Date(10) + Variant(2); }, Date(12)},
        {"date - date is days", [] { return Date(10.5) - Date(10); }, Variant(0.5)},
        {"unary minus of int min widens", [] { return -Variant(std::numeric_limits<int>::min()); },
         Variant(2147483648LL)},
        {"and of booleans", [] { return Variant::And(Variant(true), Variant(false)); }, Variant(false)},
        {"or of integers is bitwise", [] { return Variant::Or(Variant(4), Variant(1)); }, Variant(5)},
        {"xor of booleans", [] { return Variant::Xor(Variant(true), Variant(true)); }, Variant(false)},
        {"not of boolean", [] { return Variant::Not(Variant(false)); }, Variant(true)},
        {"not of integer", [] { return Variant::Not(Variant(0)); }, Variant(-1)},
        {"and with Null", [] { return Variant::And(Variant::Null(), Variant(true)); }, Variant::Null()},
    };
    for (const BinaryCase& c : cases) {
        Variant got = c.compute();
        // Stricter than Compare, which calls 2 and 2.0 equal. The message uses VarToStr because
        // AsString throws on Null, and some rows expect Null.
        EXPECT_TRUE(got.Identical(c.expected))
            << c.what << ": got " << Variant::TypeName(got.Type()) << " " << VarToStr(got) << ", expected "
            << Variant::TypeName(c.expected.Type()) << " " << VarToStr(c.expected);
    }
}

TEST(Variant, ComparisonTable)
{
    using R = VariantRelation;
    // NotEqual means the pair has no order at all: Null against a value, NaN against a number,
    // bytes against text even with the same characters. An empty Variant takes the other side's
    // neutral value, so it equals both 0 and "". "ż" is U+017C, above "z" at U+007A, which puts
    // "żółw" after "zebra".
    const struct {
        Variant a, b;
        R expected;
    } cases[] = {
        {Variant(1), Variant(2), R::Less},
        {Variant(2), Variant(2.0), R::Equal},
        {Variant(3000000000LL), Variant(2), R::Greater},
        {Variant("abc"), Variant("abd"), R::Less},
        {Variant("B"), Variant("a"), R::Less},   // by code point: case matters
        {Variant("10"), Variant(9), R::Greater}, // numeric text compares as a number
        {Variant("10"), Variant("9"), R::Less},  // two texts compare as texts
        {Variant("x"), Variant(1), R::Greater},  // non-numeric text: as texts, "x" > "1"
        {Variant::Null(), Variant::Null(), R::Equal},
        {Variant::Null(), Variant(0), R::NotEqual},
        {Variant(), Variant(0), R::Equal},
        {Variant(), Variant(""), R::Equal},
        {Variant(), Variant("a"), R::Less},
        {Variant(true), Variant(-1), R::Equal},
        {Variant(false), Variant(true), R::Greater}, // True is -1
        {Cur(1.5), Variant(1.5), R::Equal},
        {Date(2), Variant(2), R::Equal},
        {Variant(std::nan("")), Variant(1.0), R::NotEqual},
        {Variant("żółw"), Variant("zebra"), R::Greater},
        {Variant::FromBytes("\x01\x02"), Variant::FromBytes("\x01\x03"), R::Less},
        {Variant::FromBytes("ab"), Variant::FromBytes("ab"), R::Equal},
        {Variant::FromBytes("ab"), Variant("ab"), R::NotEqual},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variant::Compare(c.a, c.b), c.expected) << VarToStr(c.a) << " vs " << VarToStr(c.b);
    }
    // Ordering operators with Null are all false.
    EXPECT_FALSE(Variant::Null() < Variant(1));
    // With Null both < and >= are false, so neither may be rewritten as the negation of the other.
    EXPECT_FALSE(Variant::Null() >= Variant(1));
    EXPECT_TRUE(Variant::Null() != Variant(1));
}

TEST(Variant, ConversionTable)
{
    // Together with the next line this fixes rounding half to even: 2.5 gives 2 and 3.5 gives 4.
    // Truncation would fail the second, rounding half up the first.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    EXPECT_EQ(Cur(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    EXPECT_EQ(Variant("1e3").AsInteger(), 1000);
    EXPECT_TRUE(Variant("TRUE").AsBoolean());
    EXPECT_FALSE(Variant("false").AsBoolean());
    EXPECT_TRUE(Variant("2").AsBoolean());
    EXPECT_EQ(Variant(true).AsString(), "True");
    // The sum is 0.30000000000000004 as a double, so the text must carry fewer digits than an
    // exact round trip needs.
    EXPECT_EQ(Variant(0.1 + 0.2).AsString(), "0.3");
    EXPECT_EQ(Cur(-12.5).AsString(), "-12.5");
    // The scaled integer counts ten-thousandths. This minimum has no positive counterpart in 64
    // bits, so formatting cannot simply negate it and print a minus sign.
    EXPECT_EQ(Variant::FromCurrencyScaled(std::numeric_limits<long long>::min()).AsString(), "-922337203685477.5808");
    // Day 0 is 1899-12-30, and a date without a fraction prints no time.
    EXPECT_EQ(Date(2).AsString(), "1900-01-01");
    EXPECT_EQ(Date(45000.75).AsString(), "2023-03-15 18:00:00");
    EXPECT_DOUBLE_EQ(Variant("2023-03-15 18:00:00").AsDate(), 45000.75);
    // Before day 0 the whole part counts days back, but the fraction still runs forward from
    // midnight: -1 is 1899-12-29 and .25 is 06:00. Treating the number as one linear offset would
    // give 18:00 on the 28th.
    EXPECT_EQ(Date(-1.25).AsString(), "1899-12-29 06:00:00");
    EXPECT_DOUBLE_EQ(Variant("1899-12-29 06:00:00").AsDate(), -1.25);
    EXPECT_DOUBLE_EQ(Variant("1899-12-30").AsDate(), 0);
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(Variant().AsInteger(), 0);
    // Unsigned values take the first of int, int64 and double that can hold their range.
    // 4000000000 exceeds int, and the largest 64-bit unsigned value exceeds int64, so it becomes a
    // double, rounded as the expected literal is.
    EXPECT_TRUE(Variant(7u).Identical(Variant(7)));
    EXPECT_TRUE(Variant(4000000000u).Identical(Variant(4000000000LL)));
    EXPECT_TRUE(Variant(18446744073709551615ull).Identical(Variant(18446744073709551615.0)));
}

TEST(Variant, ErrorsAreRaisedNotSwallowed)
{
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
    EXPECT_THROW(Variant::Null().AsString(), EVariantError);
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
    // Comparison falls back to text for such a pair, but addition must not: "1" + 2 adds, "abc" +
    // 1 throws.
    EXPECT_THROW(Variant("abc") + Variant(1), EVariantError);
    EXPECT_THROW(Variant(1e300).AsInteger(), EVariantError);
    EXPECT_THROW(Variant(3000000000LL).AsInteger(), EVariantError);
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant::IntDiv(Variant(1), Variant(0)), EZeroDivide);
    EXPECT_THROW(Variant::Mod(Variant(1), Variant(0.2)), EZeroDivide); // 0.2 rounds to 0
    // The quotient would be 9223372036854775808, one past the int64 maximum. Unlike +, integer
    // division reports this instead of widening to double.
    EXPECT_THROW(Variant::IntDiv(Variant(std::numeric_limits<long long>::min()), Variant(-1)), EVariantError);
    // Each factor fits currency, whose limit is about 9.22e14; the product, 8.1e29, does not.
    EXPECT_THROW(Cur(9e14) * Cur(9e14), EVariantError);
    EXPECT_THROW(Variant(std::nan("")).AsInt64(), EVariantError);
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end.
    const Variant bytes = Variant::FromBytes(std::string_view("\x00\xFF", 2));
    EXPECT_EQ(bytes.Bytes().size(), 2u);
    // Holds only if bytes are read as unsigned; a signed 0xFF would be -1.
    EXPECT_EQ(bytes.Bytes()[1], 0xFF);
    EXPECT_THROW(bytes.AsString(), EVariantError);
    EXPECT_THROW(bytes + Variant(1), EVariantError);
    EXPECT_THROW(bytes.ConvertTo(VariantType::String), EVariantError);
    EXPECT_THROW(Variant("x").ConvertTo(VariantType::ByteArray), EVariantError);
}

} // namespace
