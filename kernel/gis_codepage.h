#pragma once
// Code-page conversions of kernel text and of database values, and the
// classification of database columns into the kernel's field kinds.
// In memory text is UTF-8 (code page 65001); the conversions here work on
// bytes, so a caller names both sides.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant.h"

// The text unchanged when the pages are equal (even when it is not valid in
// that page); otherwise decoded from `from` and encoded into `to`.
std::string GisConvertCodePage(std::string_view text, int from, int to);
// UTF-16 text encoded into the code page.
std::string GisWideToCodePage(std::u16string_view text, int to);
// For writing: a string Variant's bytes converted from `from` to `to` when
// they differ; every other Variant is copied.
Variant GisVariantToCodePage(const Variant& v, int from, int to);

// The system code page of the program: CP1250, the Polish Windows page in
// which its own files are written.
int GisSystemCodePage();
// The font character set of a Windows code page (238 for 1250), or 1 (the
// default character set) for a page without one.
int GisCharsetFromCodePage(int codePage);
// The character set named by a keyword ("EASTEUROPE", any case) or its
// number ("238"); `defaultValue` for any other text.
int GisCharsetFromName(std::string_view text, int defaultValue);

// Field kinds of database columns.
enum TGIS_DbFieldKind : int {
    gisDbFieldUnknown = 0,
    gisDbFieldString = 1,
    gisDbFieldSmallInt = 2,
    gisDbFieldInteger = 3,
    gisDbFieldBoolean = 5,
    gisDbFieldFloat = 6,
    gisDbFieldDateTime = 11,
};

// A database column as ODBC describes it (SQLDescribeCol): the SQL data type
// (SQL_VARCHAR, SQL_WCHAR, SQL_DECIMAL ...), the column size and the
// decimal digits (scale).
struct TGIS_DbColumn {
    int SqlType = 0;
    std::int64_t Size = 0;
    int Scale = 0;
};

// The kind of a column and, for strings, its size (0 for every other kind).
// Long texts, binary columns and GUIDs are unknown (0); SQL Server's
// sql_variant columns are strings of size 50.
void GisDbFieldType(const TGIS_DbColumn& column, int& kind, int& size);

// The value of a column as fetched (Null, a number, a date, or text: bytes in
// code page `from` for narrow character columns, UTF-8 for wide ones) made
// into the value the kernel keeps:
//   - Null stays Null;
//   - narrow text is converted from `from` to `to` and right-trimmed;
//   - wide text is encoded into `to`, trailing blanks kept;
//   - DECIMAL and NUMERIC give a Double when the scale is not 0, otherwise a
//     32-bit Integer, or a Double when the value does not fit one;
//   - anything else is copied.
Variant GisDbFieldToVariant(const TGIS_DbColumn& column, const Variant& value, int from, int to);
