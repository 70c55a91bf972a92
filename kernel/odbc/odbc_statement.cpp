#include "kernel/odbc/odbc_statement.h"

#include "platform/codec.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace {

// 1899-12-30, the Variant's day 0, counted from 1970-01-01.
constexpr long long kDay0 = -25569;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

std::string WideText(const SQLWCHAR* text, SQLSMALLINT bytesOrChars, size_t capacity)
{
    const auto* p = reinterpret_cast<const char16_t*>(text);
    size_t length = std::char_traits<char16_t>::length(p);
    if (bytesOrChars >= 0)
        length = std::min(length, static_cast<size_t>(bytesOrChars));
    return Utf16ToUtf8(std::u16string_view(p, std::min(length, capacity)));
}

SQLHSTMT AllocateStatement(OdbcConnection& connection)
{
    if (!connection.Handle())
        throw EOdbcError("The connection is not open.", "08003", 0);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt), SQL_HANDLE_DBC, connection.Handle(),
              "SQLAllocHandle");
    return stmt;
}

} // namespace

double OdbcDateToDays(int year, int month, int day, int hour, int minute, double second)
{
    const double date =
        static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay0);
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day 0 the time still counts forwards from midnight: the day
    // is the whole part and the time its fraction, away from zero.
    return date < 0 ? date - time : date + time;
}

void OdbcDaysToDate(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& nanosecond)
{
    const double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    long long ns = std::llround(fraction * 86400e9);
    long long dayNumber = static_cast<long long>(whole);
    if (ns >= 86400LL * 1000000000LL) {
        ns -= 86400LL * 1000000000LL;
        dayNumber += days < 0 ? -1 : 1;
    }
    CivilFromDays(dayNumber + kDay0, year, month, day);
    const long long secs = ns / 1000000000LL;
    nanosecond = static_cast<int>(ns % 1000000000LL);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>(secs / 60 % 60);
    second = static_cast<int>(secs % 60);
}

int OdbcResult::ColumnIndex(std::string_view name) const
{
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Utf8SameText(Columns[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

struct OdbcStatement::Parameter {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    SQLLEN indicator = 0;
    union {
        unsigned char bit;
        SQLINTEGER i32;
        SQLBIGINT i64;
        double d;
        SQL_TIMESTAMP_STRUCT ts;
    } value{};
    std::u16string text;
    std::string bytes;

    bool bound = false;

    // Takes the value; true when the binding must be made anew.
    bool Set(const Variant& v);
    void Kind(SQLSMALLINT c, SQLSMALLINT sql, SQLULEN columnSize)
    {
        cType = c;
        sqlType = sql;
        size = columnSize;
    }
    void* Data()
    {
        switch (cType) {
        case SQL_C_BINARY: return bytes.data();
        case SQL_C_WCHAR: return text.data();
        default: return &value;
        }
    }
};

OdbcStatement::OdbcStatement(OdbcConnection& connection)
    : connection_(connection), stmt_(AllocateStatement(connection)), reader_(connection, stmt_)
{
}

OdbcStatement::~OdbcStatement()
{
    // The driver must let go of the bound buffers before they go.
    reader_.Stop();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcStatement::Check(short rc, const char* what) const { connection_.Check(rc, SQL_HANDLE_STMT, stmt_, what); }

void OdbcStatement::Prepare(std::string_view sql)
{
    CloseCursor();
    const std::u16string wide = Utf8ToUtf16(sql);
    Check(SQLPrepareW(stmt_, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.c_str())),
                      static_cast<SQLINTEGER>(wide.size())),
          "SQLPrepare");
}

bool OdbcStatement::Parameter::Set(const Variant& v)
{
    const auto binding = std::tuple(cType, sqlType, size, digits, Data(), indicator == SQL_NULL_DATA);
    cType = SQL_C_CHAR;
    sqlType = SQL_VARCHAR;
    size = 1;
    digits = 0;
    indicator = 0;
    switch (v.Type()) {
    case VariantType::Empty:
    case VariantType::Null: indicator = SQL_NULL_DATA; break;
    case VariantType::Boolean:
        Kind(SQL_C_BIT, SQL_BIT, 1);
        value.bit = v.AsBoolean() ? 1 : 0;
        break;
    case VariantType::Integer:
        Kind(SQL_C_SLONG, SQL_INTEGER, 10);
        value.i32 = v.AsInteger();
        break;
    case VariantType::Int64:
        Kind(SQL_C_SBIGINT, SQL_BIGINT, 19);
        value.i64 = v.AsInt64();
        break;
    case VariantType::Double:
    case VariantType::Currency:
        Kind(SQL_C_DOUBLE, SQL_DOUBLE, 15);
        value.d = v.AsDouble();
        break;
    case VariantType::Date: {
        int y, mo, d, h, mi, s, ns;
        OdbcDaysToDate(v.AsDate(), y, mo, d, h, mi, s, ns);
        Kind(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23);
        digits = 3;
        value.ts = {static_cast<SQLSMALLINT>(y),
                    static_cast<SQLUSMALLINT>(mo),
                    static_cast<SQLUSMALLINT>(d),
                    static_cast<SQLUSMALLINT>(h),
                    static_cast<SQLUSMALLINT>(mi),
                    static_cast<SQLUSMALLINT>(s),
                    static_cast<SQLUINTEGER>(ns / 1000000 * 1000000)};
        break;
    }
    case VariantType::String: {
        // Into the buffer the driver has, while it is large enough.
        const std::u16string converted = Utf8ToUtf16(v.StringRef());
        text.assign(converted.data(), converted.size());
        Kind(SQL_C_WCHAR, SQL_WVARCHAR, std::max<SQLULEN>(text.size(), 1));
        indicator = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        break;
    }
    case VariantType::ByteArray: {
        const auto raw = v.Bytes();
        bytes.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
        Kind(SQL_C_BINARY, SQL_VARBINARY, std::max<SQLULEN>(bytes.size(), 1));
        indicator = static_cast<SQLLEN>(bytes.size());
        break;
    }
    }
    return binding != std::tuple(cType, sqlType, size, digits, Data(), indicator == SQL_NULL_DATA);
}

void OdbcStatement::Bind(std::span<const Variant> params)
{
    // A statement run again with values of the same kinds keeps its
    // bindings: the values change in place. Rebinding both values of each
    // of 10^5 updates cost three more calls through the driver manager.
    if (params_.size() != params.size()) {
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        params_.clear();
        params_.resize(params.size());
    }
    for (size_t i = 0; i < params.size(); ++i) {
        Parameter& p = params_[i];
        if (!p.Set(params[i]) && p.bound)
            continue;
        p.bound = false;
        Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                               p.digits, p.Data(), p.indicator > 0 ? p.indicator : 0, &p.indicator),
              "SQLBindParameter");
        p.bound = true;
    }
}

void OdbcStatement::Execute(std::span<const Variant> params)
{
    CloseCursor();
    Bind(params);
    noCursor_ = false;
    const SQLRETURN rc = SQLExecute(stmt_);
    if (rc != SQL_NO_DATA)
        Check(rc, "SQLExecute");
    ReadColumns();
}

void OdbcStatement::ExecuteDirect(std::string_view sql, std::span<const Variant> params)
{
    CloseCursor();
    Bind(params);
    const std::u16string wide = Utf8ToUtf16(sql);
    noCursor_ = false;
    // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
    const SQLRETURN rc = SQLExecDirectW(stmt_, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.c_str())),
                                        static_cast<SQLINTEGER>(wide.size()));
    if (rc != SQL_NO_DATA)
        Check(rc, "SQLExecDirect");
    ReadColumns();
}

const std::vector<OdbcColumn>& OdbcStatement::Columns()
{
    if (!columnsRead_)
        ReadColumns();
    return columns_;
}

void OdbcStatement::ReadColumns()
{
    columnsRead_ = true;
    columns_.clear();
    reader_.Stop();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)))
        return;
    noCursor_ = count == 0;
    if (count <= 0)
        return;
    columns_.resize(static_cast<size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        OdbcColumn& column = columns_[i - 1];
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        Check(SQLDescribeColW(stmt_, i, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type, &size,
                              &digits, &nullable),
              "SQLDescribeCol");
        column.Name = WideText(name, nameLength, std::size(name) - 1);
        column.SqlType = type;
        column.Size = static_cast<std::int64_t>(size);
        column.Scale = digits;
        column.Nullable = nullable != SQL_NO_NULLS;
        // What a driver cannot tell stays at its default.
        SQLLEN number = 0;
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, i, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &number)))
            column.Updatable = number != SQL_ATTR_READONLY;
        number = 0;
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &number)))
            column.AutoIncrement = number == SQL_TRUE;
        SQLWCHAR text[512] = {};
        SQLSMALLINT textBytes = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(stmt_, i, SQL_DESC_BASE_TABLE_NAME, text, sizeof(text), &textBytes, nullptr)))
            column.BaseTable = WideText(text, static_cast<SQLSMALLINT>(textBytes / 2), std::size(text) - 1);
        std::memset(text, 0, sizeof(text));
        textBytes = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(stmt_, i, SQL_DESC_BASE_COLUMN_NAME, text, sizeof(text), &textBytes, nullptr)))
            column.BaseColumn = WideText(text, static_cast<SQLSMALLINT>(textBytes / 2), std::size(text) - 1);
    }
    reader_.Start(columns_, fetchMode_);
}

bool OdbcStatement::Fetch(std::vector<Variant>& row)
{
    if (!columnsRead_)
        ReadColumns();
    return !columns_.empty() && reader_.Next(row);
}

OdbcResult OdbcStatement::FetchAll()
{
    OdbcResult result;
    result.Columns = Columns();
    std::vector<Variant> row;
    while (Fetch(row))
        result.Rows.push_back(std::move(row));
    return result;
}

std::int64_t OdbcStatement::RowCount() const
{
    SQLLEN count = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &count)))
        return -1;
    return count;
}

void OdbcStatement::CloseCursor() noexcept
{
    reader_.Stop();
    if (!noCursor_)
        SQLFreeStmt(stmt_, SQL_CLOSE);
    noCursor_ = true;
    columnsRead_ = false;
    columns_.clear();
}
