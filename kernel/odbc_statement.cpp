/*
 * Runs SQL over one ODBC statement handle and hands the results back as Variants. Execute, after
 * Prepare, and ExecuteDirect both close the old cursor, bind the parameters, run the statement and
 * describe its columns; Fetch then steps through the rows and FetchAll gathers the rest of them.
 * Bound values live in params_, since the driver reads them through pointers when the statement
 * runs. cTypes_ runs parallel to columns_ and settles how ReadValue asks for each value. Dates
 * pass both ways through OdbcDateToDays and OdbcDaysToDate, as days from 1899-12-30.
 */
#include "kernel/odbc_statement.h"

#include "platform/codec.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>

namespace {

// 1899-12-30, the Variant's day 0, counted from 1970-01-01.
constexpr long long kDay0 = -25569;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2;
    // The quotient must round down for negative years too: year -1 gives (-1 - 399) / 400 = -1,
    // which keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here and February 11; the unsigned sum wraps to the right value for the -3.
    // April 1 gives (153 * 1 + 2) / 5 = 31, the days of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. For 1970-01-01 era is 4 and doe 135080, so 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes DaysFromCivil step by step: -25569 becomes 693899, which is day 109511 of era 4, then
// year 299 of that era, day 304 from March 1, and so 1899-12-30.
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

// How a column's values are fetched.
SQLSMALLINT CTypeFor(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return SQL_C_DOUBLE;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_TYPE_TIME:
    case SQL_TIME: return SQL_C_TYPE_TIME;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return SQL_C_WCHAR;
    }
}

// Takes the shortest of the text up to its zero, the length the driver reports and the capacity,
// because a driver reports the full length of a name it had to cut. A negative length is ignored.
// The buffer must hold a terminating zero, which the callers ensure by clearing it first.
std::string WideText(const SQLWCHAR* text, SQLSMALLINT bytesOrChars, size_t capacity)
{
    const auto* p = reinterpret_cast<const char16_t*>(text);
    size_t length = std::char_traits<char16_t>::length(p);
    if (bytesOrChars >= 0)
        length = std::min(length, static_cast<size_t>(bytesOrChars));
    return Utf16ToUtf8(std::u16string_view(p, std::min(length, capacity)));
}

} // namespace

double OdbcDateToDays(int year, int month, int day, int hour, int minute, double second)
{
    // Day 0 gives 0 and 1970-01-01 gives 25569. With the time put in below, 1899-12-29 06:00 is
    // day -1 and becomes -1.25.
    const double date =
        static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay0);
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day 0 the time still counts forwards from midnight: the day
    // is the whole part and the time its fraction, away from zero.
    return date < 0 ? date - time : date + time;
}

void OdbcDaysToDate(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& nanosecond)
{
    // The whole part is the day and the distance from it the time, on both sides of day 0: -1.25
    // is day -1 at 06:00.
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

// A linear search; of several columns with the same name the first one is found, and -1 stands for
// none.
int OdbcResult::ColumnIndex(std::string_view name) const
{
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Utf8SameText(Columns[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// One bound value with its storage. SQLBindParameter keeps the addresses of the data and of the
// indicator until the statement runs, so an object must stay where it is from binding to
// execution. Only the field that cType selects is sent.
struct OdbcStatement::Parameter {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    SQLLEN indicator = 0;
    std::u16string text;
    std::string bytes;
    SQLINTEGER i32 = 0;
    SQLBIGINT i64 = 0;
    double d = 0;
    unsigned char bit = 0;
    SQL_TIMESTAMP_STRUCT ts{};

    // Must be asked after the value is stored, since filling text or bytes can move their buffer.
    // The null pointer of the default case goes with SQL_NULL_DATA, where no data is read.
    void* Data()
    {
        switch (cType) {
        case SQL_C_SLONG: return &i32;
        case SQL_C_SBIGINT: return &i64;
        case SQL_C_DOUBLE: return &d;
        case SQL_C_BIT: return &bit;
        case SQL_C_TYPE_TIMESTAMP: return &ts;
        case SQL_C_BINARY: return bytes.data();
        case SQL_C_WCHAR: return text.data();
        default: return nullptr;
        }
    }
};

OdbcStatement::OdbcStatement(OdbcConnection& connection) : connection_(connection)
{
    if (!connection.Handle())
        throw EOdbcError("The connection is not open.", "08003", 0);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt), SQL_HANDLE_DBC, connection.Handle(),
              "SQLAllocHandle");
    stmt_ = stmt;
}

// The handle goes first and the members after it, so the bound buffers still exist while the
// driver drops its bindings.
OdbcStatement::~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

void OdbcStatement::Check(short rc, const char* what) const { connection_.Check(rc, SQL_HANDLE_STMT, stmt_, what); }

void OdbcStatement::Prepare(std::string_view sql)
{
    // ODBC refuses to prepare on a statement whose cursor is open.
    CloseCursor();
    const std::u16string wide = Utf8ToUtf16(sql);
    Check(SQLPrepareW(stmt_, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.c_str())),
                      static_cast<SQLINTEGER>(wide.size())),
          "SQLPrepare");
}

void OdbcStatement::Bind(std::span<const Variant> params)
{
    // The old bindings point into params_, so they are dropped before it is cleared.
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    params_.clear();
    // Sized once before the loop: growth while binding would move the objects whose addresses the
    // driver already holds.
    params_.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const Variant& v = params[i];
        Parameter& p = params_[i];
        switch (v.Type()) {
        case VariantType::Empty:
        case VariantType::Null:
            p.cType = SQL_C_CHAR;
            p.sqlType = SQL_VARCHAR;
            p.indicator = SQL_NULL_DATA;
            break;
        case VariantType::Boolean:
            p.cType = SQL_C_BIT;
            p.sqlType = SQL_BIT;
            p.bit = v.AsBoolean() ? 1 : 0;
            break;
        case VariantType::Integer:
            p.cType = SQL_C_SLONG;
            p.sqlType = SQL_INTEGER;
            p.i32 = v.AsInteger();
            p.size = 10;
            break;
        case VariantType::Int64:
            p.cType = SQL_C_SBIGINT;
            p.sqlType = SQL_BIGINT;
            p.i64 = v.AsInt64();
            p.size = 19;
            break;
        case VariantType::Double:
        case VariantType::Currency:
            p.cType = SQL_C_DOUBLE;
            p.sqlType = SQL_DOUBLE;
            p.d = v.AsDouble();
            p.size = 15;
            break;
        case VariantType::Date: {
            int y, mo, d, h, mi, s, ns;
            OdbcDaysToDate(v.AsDate(), y, mo, d, h, mi, s, ns);
            p.cType = SQL_C_TYPE_TIMESTAMP;
            p.sqlType = SQL_TYPE_TIMESTAMP;
            p.ts = {static_cast<SQLSMALLINT>(y),
                    static_cast<SQLUSMALLINT>(mo),
                    static_cast<SQLUSMALLINT>(d),
                    static_cast<SQLUSMALLINT>(h),
                    static_cast<SQLUSMALLINT>(mi),
                    static_cast<SQLUSMALLINT>(s),
                    static_cast<SQLUINTEGER>(ns / 1000000 * 1000000)};
            // The 23 characters of yyyy-mm-dd hh:mm:ss.fff, with three digits of fraction; ts
            // above is cut to whole milliseconds to match, 123456789 ns to 123000000.
            p.size = 23;
            p.digits = 3;
            break;
        }
        case VariantType::String:
            p.cType = SQL_C_WCHAR;
            p.sqlType = SQL_WVARCHAR;
            p.text = Utf8ToUtf16(v.StringRef());
            // The indicator counts bytes and the size characters: abc gives 6 and 3. An empty text
            // has indicator 0 and size 1, and so differs from NULL.
            p.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
            p.size = std::max<SQLULEN>(p.text.size(), 1);
            break;
        case VariantType::ByteArray: {
            const auto bytes = v.Bytes();
            p.cType = SQL_C_BINARY;
            p.sqlType = SQL_VARBINARY;
            p.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            p.indicator = static_cast<SQLLEN>(p.bytes.size());
            p.size = std::max<SQLULEN>(p.bytes.size(), 1);
            break;
        }
        }
        // Parameters are numbered from 1. The indicator is passed by address and read at
        // execution; that of NULL is negative, so its buffer length is given as 0.
        Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                               p.digits, p.Data(), p.indicator > 0 ? p.indicator : 0, &p.indicator),
              "SQLBindParameter");
    }
}

void OdbcStatement::Execute(std::span<const Variant> params)
{
    CloseCursor();
    Bind(params);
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
    // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
    const SQLRETURN rc = SQLExecDirectW(stmt_, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.c_str())),
                                        static_cast<SQLINTEGER>(wide.size()));
    if (rc != SQL_NO_DATA)
        Check(rc, "SQLExecDirect");
    ReadColumns();
}

// Reads the columns on demand, so they can be asked for after Prepare alone. The reference shows
// the vector itself, which CloseCursor and ReadColumns empty.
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
    cTypes_.clear();
    SQLSMALLINT count = 0;
    // A statement without a result set has no columns, and Fetch then ends at once.
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)) || count <= 0)
        return;
    columns_.resize(static_cast<size_t>(count));
    cTypes_.resize(static_cast<size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        OdbcColumn& column = columns_[i - 1];
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        // SQLDescribeColW takes and reports lengths in characters, SQLColAttributeW in bytes;
        // hence sizeof and the halving of textBytes below.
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
        // Cleared so that a driver that succeeds without writing does not leave the table's name
        // to be taken for the column's.
        std::memset(text, 0, sizeof(text));
        textBytes = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(stmt_, i, SQL_DESC_BASE_COLUMN_NAME, text, sizeof(text), &textBytes, nullptr)))
            column.BaseColumn = WideText(text, static_cast<SQLSMALLINT>(textBytes / 2), std::size(text) - 1);
        cTypes_[i - 1] = CTypeFor(type);
    }
}

// Reads one value of the current row; column counts from 0, ODBC from 1. NULL shows only in the
// indicator, so that is tested before the value is used.
Variant OdbcStatement::ReadValue(int column)
{
    const auto col = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN indicator = 0;
    switch (cTypes_[static_cast<size_t>(column)]) {
    case SQL_C_BIT: {
        unsigned char v = 0;
        Check(SQLGetData(stmt_, col, SQL_C_BIT, &v, 0, &indicator), "SQLGetData");
        return indicator == SQL_NULL_DATA ? Variant::Null() : Variant(v != 0);
    }
    case SQL_C_SLONG: {
        SQLINTEGER v = 0;
        Check(SQLGetData(stmt_, col, SQL_C_SLONG, &v, 0, &indicator), "SQLGetData");
        return indicator == SQL_NULL_DATA ? Variant::Null() : Variant(static_cast<int>(v));
    }
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        Check(SQLGetData(stmt_, col, SQL_C_SBIGINT, &v, 0, &indicator), "SQLGetData");
        return indicator == SQL_NULL_DATA ? Variant::Null() : Variant(static_cast<long long>(v));
    }
    case SQL_C_DOUBLE: {
        double v = 0;
        Check(SQLGetData(stmt_, col, SQL_C_DOUBLE, &v, 0, &indicator), "SQLGetData");
        return indicator == SQL_NULL_DATA ? Variant::Null() : Variant(v);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT v{};
        Check(SQLGetData(stmt_, col, SQL_C_TYPE_TIMESTAMP, &v, sizeof(v), &indicator), "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return Variant::Null();
        return Variant::FromDate(OdbcDateToDays(v.year, v.month, v.day, v.hour, v.minute, v.second + v.fraction / 1e9));
    }
    case SQL_C_TYPE_TIME: {
        SQL_TIME_STRUCT v{};
        Check(SQLGetData(stmt_, col, SQL_C_TYPE_TIME, &v, sizeof(v), &indicator), "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return Variant::Null();
        return Variant::FromDate((v.hour * 3600.0 + v.minute * 60.0 + v.second) / 86400.0);
    }
    case SQL_C_BINARY: {
        std::string bytes;
        if (!ReadPieces(column, SQL_C_BINARY, 0, bytes))
            return Variant::Null();
        return Variant::FromBytes(bytes);
    }
    default: {
        // One buffer for every text of the statement: a fetch of 10^6 rows
        // would otherwise allocate and free it for each value.
        textBuffer_.clear();
        if (!ReadPieces(column, SQL_C_WCHAR, sizeof(char16_t), textBuffer_))
            return Variant::Null();
        return Variant(Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(textBuffer_.data()),
                                                       textBuffer_.size() / sizeof(char16_t))));
    }
    }
}

// Appends the whole value to out, whatever its length, and returns false for NULL, leaving out as
// it was. terminator is the number of bytes the driver needs in each piece for a closing zero: 2
// for text, 0 for binary.
bool OdbcStatement::ReadPieces(int column, short cType, size_t terminator, std::string& out)
{
    // Long values come in pieces; each piece but the last fills the buffer
    // less the terminating zero of a text.
    pieceBuffer_.resize(8192);
    const auto capacity = static_cast<SQLLEN>(pieceBuffer_.size());
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), cType, pieceBuffer_.data(), capacity, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return false;
        const size_t whole = static_cast<size_t>(capacity) - terminator;
        // The indicator tells what was left before this call, not what was written. A text of
        // 20000 bytes reports 20000, 11810 and 3620 and yields 8190, 8190 and 3620 bytes.
        const size_t got = indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(whole)
                               ? whole
                               : static_cast<size_t>(indicator);
        out.append(pieceBuffer_.data(), got);
        // Plain success means the rest fitted; a cut piece comes with SQL_SUCCESS_WITH_INFO and
        // leads to another call.
        if (rc == SQL_SUCCESS)
            return true;
    }
}

bool OdbcStatement::Fetch(std::vector<Variant>& row)
{
    if (!columnsRead_)
        ReadColumns();
    if (columns_.empty())
        return false;
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    Check(rc, "SQLFetch");
    row.resize(columns_.size());
    // Columns are read in ascending order, as many drivers allow SQLGetData in no other.
    for (size_t i = 0; i < columns_.size(); ++i)
        row[i] = ReadValue(static_cast<int>(i));
    return true;
}

OdbcResult OdbcStatement::FetchAll()
{
    OdbcResult result;
    result.Columns = Columns();
    std::vector<Variant> row;
    // row has been moved from after each round; Fetch resizes it and fills every value anew.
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
    // SQL_CLOSE does nothing when no cursor is open, and leaves the prepared statement and the
    // bindings in place.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    columnsRead_ = false;
    columns_.clear();
}
