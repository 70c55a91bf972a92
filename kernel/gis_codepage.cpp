/*
 * Turns kernel text and fetched database values from one code page to another, and sorts ODBC
 * column types into the kernel's field kinds. The byte conversions are done by the platform codec,
 * and the functions here decide when one is needed and what happens to values that are not text. A
 * fetched column passes through two independent switches over its SQL type: GisDbFieldType names
 * the kind and size, GisDbFieldToVariant makes the value. Nothing is kept between calls.
 */
#include "kernel/gis_codepage.h"

#include <sqlext.h>

#include <cmath>
#include <limits>

#include "platform/codec.h"
#include "platform/text.h"

// SQL Server's sql_variant column (SQL_SS_VARIANT of its ODBC driver).
constexpr int kSqlServerVariant = -150;

std::string GisConvertCodePage(std::string_view text, int from, int to) { return ConvertCodePage(text, from, to); }

// Goes through UTF-8 because EncodeCodePage takes its source text in that form.
std::string GisWideToCodePage(std::u16string_view text, int to) { return EncodeCodePage(Utf16ToUtf8(text), to); }

Variant GisVariantToCodePage(const Variant& v, int from, int to)
{
    if (v.IsString() && from != to)
        return Variant(ConvertCodePage(v.StringRef(), from, to));
    return v;
}

int GisSystemCodePage() { return kCodePageSystem; }

int GisCharsetFromCodePage(int codePage)
{
    switch (codePage) {
    case 1252: return 0;   // ANSI
    case 932: return 128;  // SHIFTJIS
    case 949: return 129;  // HANGEUL
    case 1361: return 130; // JOHAB
    case 936: return 134;  // GB2312
    case 950: return 136;  // CHINESEBIG5
    case 1253: return 161; // GREEK
    case 1254: return 162; // TURKISH
    case 1258: return 163; // VIETNAMESE
    case 1255: return 177; // HEBREW
    case 1256: return 178; // ARABIC
    case 1257: return 186; // BALTIC
    case 1251: return 204; // RUSSIAN
    case 874: return 222;  // THAI
    case 1250: return 238; // EASTEUROPE
    default: return 1;     // DEFAULT
    }
}

// Compares the trimmed text with the keyword and with the number's plain decimal form, so " 238 "
// is found but "0238" is not. A number outside the table, such as "5", gives defaultValue.
int GisCharsetFromName(std::string_view text, int defaultValue)
{
    static const struct {
        const char* keyword;
        int number;
    } kCharsets[] = {
        {"ANSI", 0},      {"DEFAULT", 1},      {"SYMBOL", 2},       {"MAC", 77},          {"SHIFTJIS", 128},
        {"HANGEUL", 129}, {"JOHAB", 130},      {"GB2312", 134},     {"CHINESEBIG5", 136}, {"GREEK", 161},
        {"TURKISH", 162}, {"VIETNAMESE", 163}, {"HEBREW", 177},     {"ARABIC", 178},      {"BALTIC", 186},
        {"RUSSIAN", 204}, {"THAI", 222},       {"EASTEUROPE", 238}, {"OEM", 255},
    };
    std::string_view t = TrimView(text);
    for (const auto& c : kCharsets)
        if (AsciiSameText(t, c.keyword) || t == std::to_string(c.number))
            return c.number;
    return defaultValue;
}

void GisDbFieldType(const TGIS_DbColumn& column, int& kind, int& size)
{
    // Set before the switch so that the branches without a size can return at once.
    size = 0;
    switch (column.SqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        kind = gisDbFieldString;
        // Clamped at both ends before narrowing to int: a size of 3000000000 becomes 2147483647
        // and a negative one becomes 0.
        size = column.Size > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                             : static_cast<int>(std::max<std::int64_t>(column.Size, 0));
        return;
    case kSqlServerVariant:
        // A column of mixed types is read as text.
        kind = gisDbFieldString;
        size = 50;
        return;
    case SQL_SMALLINT:
    case SQL_TINYINT: kind = gisDbFieldSmallInt; return;
    case SQL_INTEGER:
    case SQL_BIGINT: kind = gisDbFieldInteger; return;
    case SQL_BIT: kind = gisDbFieldBoolean; return;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: kind = gisDbFieldFloat; return;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    // ODBC 2 and ODBC 3 number their date and time types differently, so both sets are listed.
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP: kind = gisDbFieldDateTime; return;
    default: kind = gisDbFieldUnknown; return;
    }
}

Variant GisDbFieldToVariant(const TGIS_DbColumn& column, const Variant& value, int from, int to)
{
    // Null leaves first, so the branches below deal with actual values.
    if (value.IsNull())
        return value;
    switch (column.SqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: {
        if (!value.IsString())
            return value;
        // Right-trimming applies even when the pages are equal and no conversion takes place.
        std::string text = from != to ? ConvertCodePage(value.StringRef(), from, to) : value.StringRef();
        return Variant(TrimRight(text));
    }
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        // Wide text arrives as UTF-8, so that target needs no encoding.
        if (!value.IsString() || to == kCodePageUtf8)
            return value;
        return Variant(EncodeCodePage(value.StringRef(), to));
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        double d;
        // A value that has no numeric reading is handed back as fetched instead of failing the
        // read.
        try {
            d = value.AsDouble();
        } catch (const std::exception&) {
            return value;
        }
        if (column.Scale != 0)
            return Variant(d);
        // Rounded before the range test, so 2147483647.4 still becomes the integer 2147483647,
        // while 3000000000 falls through and stays a Double.
        double r = std::nearbyint(d);
        if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<int>(r));
        return Variant(d);
    }
    default: return value;
    }
}
