/*
 * Checks text conversion between code pages, the charset numbers given for code pages and names,
 * and how database columns become field kinds and variant values. One test makes direct calls, the
 * other two walk tables with one column per row. No state is shared, so order does not matter.
 */
#include "kernel/gis_codepage.h"

#include <gtest/gtest.h>

#include <sqlext.h>

namespace {

TEST(GisCodePage, ConversionsOfTextAndVariants)
{
    // In 1250 the letter ą is 0xB9, in 28592 it is 0xB1, while ć is 0xE6 in both; only the first
    // byte tells the two pages apart.
    EXPECT_EQ(GisConvertCodePage("\xB9\xE6", 1250, 65001), "ąć");
    EXPECT_EQ(GisConvertCodePage("ąć", 65001, 28592), "\xB1\xE6");
    EXPECT_EQ(GisConvertCodePage("\x81\xFF", 1250, 1250), "\x81\xFF");
    // The d is written \x64 because a plain d after \xF3 would be read as one more hex digit of
    // that escape.
    EXPECT_EQ(GisWideToCodePage(u"Łódź", 1250), "\xA3\xF3\x64\x9F");
    EXPECT_TRUE(GisVariantToCodePage(Variant("ł"), 65001, 1250).Identical(Variant("\xB3")));
    EXPECT_TRUE(GisVariantToCodePage(Variant(5), 65001, 1250).Identical(Variant(5)));
    EXPECT_TRUE(GisVariantToCodePage(Variant("\xB3"), 1250, 1250).Identical(Variant("\xB3")));
    EXPECT_EQ(GisSystemCodePage(), 1250);
    EXPECT_EQ(GisCharsetFromCodePage(1250), 238);
    EXPECT_EQ(GisCharsetFromCodePage(1251), 204);
    EXPECT_EQ(GisCharsetFromCodePage(65001), 1);
    EXPECT_EQ(GisCharsetFromName("easteurope", 1), 238);
    EXPECT_EQ(GisCharsetFromName("204", 1), 204);
    EXPECT_EQ(GisCharsetFromName("nil", 7), 7);
}

TEST(GisCodePage, ColumnKindsTable)
{
    // Only character columns keep a size. The long types end as kind 0, and sql_variant gets 50
    // whatever its reported 8000.
    const struct {
        int sqlType;
        int size;
        int kind;
        int kindSize;
    } cases[] = {
        {SQL_CHAR, 10, 1, 10},
        {SQL_VARCHAR, 50, 1, 50},
        {SQL_WCHAR, 8, 1, 8},
        {SQL_WVARCHAR, 255, 1, 255},
        {SQL_LONGVARCHAR, 1 << 30, 0, 0},
        {SQL_WLONGVARCHAR, 100, 0, 0},
        {SQL_SMALLINT, 5, 2, 0},
        {SQL_TINYINT, 3, 2, 0},
        {SQL_INTEGER, 10, 3, 0},
        {SQL_BIGINT, 19, 3, 0},
        {SQL_BIT, 1, 5, 0},
        {SQL_REAL, 7, 6, 0},
        {SQL_FLOAT, 15, 6, 0},
        {SQL_DOUBLE, 15, 6, 0},
        {SQL_DECIMAL, 18, 6, 0},
        {SQL_NUMERIC, 10, 6, 0},
        {SQL_TYPE_DATE, 10, 11, 0},
        {SQL_TYPE_TIME, 8, 11, 0},
        {SQL_TYPE_TIMESTAMP, 23, 11, 0},
        {SQL_BINARY, 16, 0, 0},
        {SQL_GUID, 36, 0, 0},
        {-150 /* sql_variant */, 8000, 1, 50},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows an output left unset, which 0 would hide.
        int kind = -1, size = -1;
        GisDbFieldType({c.sqlType, c.size, 0}, kind, size);
        EXPECT_EQ(kind, c.kind) << c.sqlType;
        EXPECT_EQ(size, c.kindSize) << c.sqlType;
    }
}

TEST(GisCodePage, ColumnValuesTable)
{
    // Narrow columns are converted and lose trailing blanks; wide ones count as UTF-8 whatever the
    // source page and keep them. NUMERIC without decimals gives an integer for 42, but a double
    // for 5000000000, which exceeds 32 bits.
    const struct {
        TGIS_DbColumn column;
        Variant value;
        int from, to;
        Variant expected;
    } cases[] = {
        {{SQL_VARCHAR, 10, 0}, Variant::Null(), 1250, 65001, Variant::Null()},
        {{SQL_CHAR, 10, 0}, Variant("\xB3\xF3\x64\x9F   "), 1250, 65001, Variant("łódź")},
        {{SQL_VARCHAR, 10, 0}, Variant("ab  "), 65001, 65001, Variant("ab")},
        {{SQL_WVARCHAR, 10, 0}, Variant("łó  "), 1250, 65001, Variant("łó  ")},
        {{SQL_WCHAR, 10, 0}, Variant("ł "), 65001, 1250, Variant("\xB3 ")},
        {{SQL_DECIMAL, 10, 2}, Variant("12.50"), 0, 0, Variant(12.5)},
        {{SQL_NUMERIC, 10, 0}, Variant("42"), 0, 0, Variant(42)},
        {{SQL_NUMERIC, 19, 0}, Variant(5000000000LL), 0, 0, Variant(5e9)},
        {{SQL_INTEGER, 10, 0}, Variant(7), 0, 0, Variant(7)},
        {{SQL_TYPE_DATE, 10, 0}, Variant::FromDate(3), 0, 0, Variant::FromDate(3)},
    };
    for (const auto& c : cases) {
        Variant got = GisDbFieldToVariant(c.column, c.value, c.from, c.to);
        EXPECT_TRUE(got.Identical(c.expected)) << c.column.SqlType << ": " << VarToStr(got);
    }
}

} // namespace
