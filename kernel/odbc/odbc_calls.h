#pragma once
// The ODBC calls that pass text, made the way the driver takes it: the
// UTF-16 ("W") calls for a Unicode driver, the narrow calls with UTF-8 for
// any other (the driver manager would narrow UTF-16 text for it to one byte
// per character). For the ODBC units only; text is UTF-8 on both sides.
#include <string>
#include <string_view>

namespace odbc_calls {

short DriverConnect(bool unicode, void* dbc, std::string_view text);
short Prepare(bool unicode, void* stmt, std::string_view sql);
short ExecDirect(bool unicode, void* stmt, std::string_view sql);
short NativeSql(bool unicode, void* dbc, std::string_view sql, std::string& out);

struct ColumnDescription {
    std::string Name;
    short SqlType = 0;
    unsigned long long Size = 0;
    short Digits = 0;
    short Nullable = 0;
};
short DescribeCol(bool unicode, void* stmt, unsigned short column, ColumnDescription& out);
// A text attribute of a result column (SQL_DESC_BASE_TABLE_NAME ...); false
// when the driver does not give it.
bool ColumnText(bool unicode, void* stmt, unsigned short column, unsigned short field, std::string& out);
// A text answer of SQLGetInfo; empty when the driver does not give it.
std::string InfoText(bool unicode, void* dbc, unsigned short info);

// One diagnostic record; false when there is none of that number.
struct DiagRecord {
    std::string State;
    int Native = 0;
    std::string Text;
};
bool Diagnostic(bool unicode, short handleType, void* handle, short record, DiagRecord& out);

// The catalog calls; an empty schema means any schema.
short PrimaryKeys(bool unicode, void* stmt, const std::string& schema, const std::string& table);
short SpecialColumns(bool unicode, void* stmt, const std::string& schema, const std::string& table);
short Columns(bool unicode, void* stmt, const std::string& schema, const std::string& table);
short Catalogs(bool unicode, void* stmt);
// The tables and views of that schema and name (SQLTables, all types); the
// arguments are patterns, so the caller compares the names answered.
short Tables(bool unicode, void* stmt, const std::string& schema, const std::string& table);

} // namespace odbc_calls
