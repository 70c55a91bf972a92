#include "kernel/odbc/odbc_statement.h"

#include "kernel/odbc/odbc_calls.h"
#include "platform/codec.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// 1899-12-30, the Variant's day 0, counted from 1970-01-01.
constexpr long long kDay0 = -25569;
constexpr long long kMsPerDay = 86400LL * 1000;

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

SQLHSTMT AllocateStatement(OdbcConnection& connection)
{
    connection.CheckNotAbandoned();
    if (!connection.Handle())
        throw EOdbcFault("The connection is not open.", "08003", EOdbcFault::Kind::NotConnected);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt), SQL_HANDLE_DBC, connection.Handle(),
              "SQLAllocHandle", connection.Unicode());
    if (const int seconds = connection.Limits().QuerySeconds; seconds > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
    return stmt;
}

bool IsDateColumn(short sqlType) { return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE; }
bool IsTimeColumn(short sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }
bool IsBinaryColumn(short sqlType)
{
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

// "12:34:56" or "12:34:56.789": the fraction only when there is one.
std::string TimeText(int hour, int minute, int second, int nanosecond)
{
    char text[32];
    if (nanosecond)
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", hour, minute, second, nanosecond / 1000000);
    else
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d", hour, minute, second);
    return text;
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
    // The fraction of a day read back from a double is a little off (10:00
    // is 0.41666...6 days): rounded to the millisecond, what was written is
    // what comes back; cut short, 10:00:00 came back as 09:59:59.999.
    long long ms = std::llround(std::fabs(days - whole) * static_cast<double>(kMsPerDay));
    const long long dayNumber = static_cast<long long>(whole);
    // The last half millisecond of a day stays in its day: rounded up, a
    // time read to the microsecond (23:59:59.9996) moved to the next day.
    if (ms >= kMsPerDay)
        ms = kMsPerDay - 1;
    CivilFromDays(dayNumber + kDay0, year, month, day);
    const long long secs = ms / 1000;
    nanosecond = static_cast<int>(ms % 1000) * 1000000;
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>(secs / 60 % 60);
    second = static_cast<int>(secs % 60);
}

bool OdbcTimeTextToDays(std::string_view text, double& days)
{
    text = TrimView(text);
    int hour = 0, minute = 0;
    double second = 0;
    size_t i = 0;
    auto number = [&](int digits, int& out) {
        int n = 0, got = 0;
        while (i < text.size() && got < digits && text[i] >= '0' && text[i] <= '9') {
            n = n * 10 + (text[i] - '0');
            ++i;
            ++got;
        }
        out = n;
        return got > 0;
    };
    int s = 0;
    if (!number(2, hour) || i >= text.size() || text[i] != ':')
        return false;
    ++i;
    if (!number(2, minute))
        return false;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (!number(2, s))
            return false;
    }
    second = s;
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            second += (text[i] - '0') * scale;
    }
    // A zone (time with time zone) follows; anything else is no time.
    if (i < text.size() && text[i] != '+' && text[i] != '-' && text[i] != ' ')
        return false;
    if (hour > 24 || minute > 59 || second >= 61)
        return false;
    days = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return true;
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
        SQL_DATE_STRUCT date;
    } value{};
    std::u16string text;
    std::string bytes;

    bool bound = false;

    // Takes the value, for a column of `column` SQL type (0: not known);
    // true when the binding must be made anew. `textDates`: dates go as
    // text, as SQLite keeps them.
    bool Set(const Variant& v, short column, bool unicode, bool textDates);
    void Kind(SQLSMALLINT c, SQLSMALLINT sql, SQLULEN columnSize)
    {
        cType = c;
        sqlType = sql;
        size = columnSize;
    }
    void Text(std::string_view utf8, bool unicode, SQLSMALLINT sql)
    {
        if (unicode) {
            const std::u16string converted = Utf8ToUtf16(utf8);
            text.assign(converted.data(), converted.size());
            Kind(SQL_C_WCHAR, sql == SQL_VARCHAR ? SQL_WVARCHAR : sql, std::max<SQLULEN>(text.size(), 1));
            indicator = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        } else {
            bytes.assign(utf8.data(), utf8.size());
            Kind(SQL_C_CHAR, sql, std::max<SQLULEN>(bytes.size(), 1));
            indicator = static_cast<SQLLEN>(bytes.size());
        }
    }
    void* Data()
    {
        switch (cType) {
        case SQL_C_BINARY:
        case SQL_C_CHAR: return bytes.data();
        case SQL_C_WCHAR: return text.data();
        default: return &value;
        }
    }
};

OdbcStatement::OdbcStatement(OdbcConnection& connection)
    : connection_(connection), stmt_(AllocateStatement(connection)),
      reader_(std::make_unique<OdbcRowReader>(connection, stmt_))
{
}

OdbcStatement::~OdbcStatement()
{
    if (connection_.Abandoned()) {
        // The call given up may still use the statement, its bound
        // values and its buffers: all go after it returns.
        auto kept = std::make_shared<std::pair<std::unique_ptr<OdbcRowReader>, std::vector<Parameter>>>(
            std::move(reader_), std::move(params_));
        connection_.AfterAbandonedCall([kept, stmt = stmt_] {
            kept->first.reset();
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        });
        return;
    }
    // The driver must let go of the bound buffers before they go.
    reader_->Stop();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcStatement::Check(short rc, const char* what) const { connection_.Check(rc, SQL_HANDLE_STMT, stmt_, what); }

void OdbcStatement::Prepare(std::string_view sql)
{
    CloseCursor();
    Check(connection_.Wait(stmt_, [u = connection_.Unicode(), stmt = stmt_, text = std::string(sql)] {
        return odbc_calls::Prepare(u, stmt, text);
    }),
          "SQLPrepare");
}

void OdbcStatement::Describe(std::string_view sql)
{
    connection_.Guarded([&] {
        Prepare(sql);
        // The server reads the text here.
        const SQLRETURN rc = connection_.Wait(stmt_, [stmt = stmt_] {
            SQLSMALLINT count = 0;
            return SQLNumResultCols(stmt, &count);
        });
        try {
            Check(rc, "SQLNumResultCols");
        } catch (const EOdbcError&) {
            // The plan the server refused goes now, with what the driver
            // keeps of it.
            SQLFreeStmt(stmt_, SQL_CLOSE);
            SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
            throw;
        }
    });
}

bool OdbcStatement::Parameter::Set(const Variant& v, short column, bool unicode, bool textDates)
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
        if (textDates && !IsTimeColumn(column)) {
            // As SQLite's own date functions write them, a fraction only
            // when there is one: a value written back reads as it was.
            char date[16];
            std::snprintf(date, sizeof(date), "%04d-%02d-%02d", y, mo, d);
            Text(IsDateColumn(column) ? std::string(date) : std::string(date) + " " + TimeText(h, mi, s, ns), unicode,
                 IsDateColumn(column) ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP);
        } else if (IsDateColumn(column)) {
            Kind(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10);
            value.date = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo), static_cast<SQLUSMALLINT>(d)};
        } else if (IsTimeColumn(column)) {
            // The time structure has no fraction of a second: as text, the
            // column's type named so that the database reads it as a time.
            Text(TimeText(h, mi, s, ns), unicode, SQL_TYPE_TIME);
        } else {
            Kind(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23);
            digits = 3;
            value.ts = {static_cast<SQLSMALLINT>(y),  static_cast<SQLUSMALLINT>(mo), static_cast<SQLUSMALLINT>(d),
                        static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s),
                        static_cast<SQLUINTEGER>(ns)};
        }
        break;
    }
    case VariantType::String:
        if (IsBinaryColumn(column)) {
            // Text typed into a binary column is stored as its bytes.
            bytes = v.StringRef();
            Kind(SQL_C_BINARY, SQL_VARBINARY, std::max<SQLULEN>(bytes.size(), 1));
            indicator = static_cast<SQLLEN>(bytes.size());
        } else {
            Text(v.StringRef(), unicode, SQL_VARCHAR);
        }
        break;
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

void OdbcStatement::Bind(std::span<const Variant> params, std::span<const short> sqlTypes)
{
    // A statement run again with values of the same kinds keeps its
    // bindings: the values change in place. Rebinding both values of each
    // of 10^5 updates cost three more calls through the driver manager.
    if (params_.size() != params.size()) {
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        params_.clear();
        params_.resize(params.size());
    }
    const bool textDates = connection_.Dialect().Kind() == OdbcDbms::SQLite;
    for (size_t i = 0; i < params.size(); ++i) {
        Parameter& p = params_[i];
        if (!p.Set(params[i], i < sqlTypes.size() ? sqlTypes[i] : 0, connection_.Unicode(), textDates) && p.bound)
            continue;
        p.bound = false;
        Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                               p.digits, p.Data(), p.indicator > 0 ? p.indicator : 0, &p.indicator),
              "SQLBindParameter");
        p.bound = true;
    }
}

short OdbcStatement::Run(short (*call)(OdbcStatement&, std::string_view), std::string_view sql)
{
    // Every statement that may wait on the database ends at the user's
    // word, the writes and the layer's query alike.
    try {
        // The text is the call's own: a call given up outlives the caller's.
        return connection_.Wait(stmt_, [this, call, text = std::string(sql)] { return call(*this, text); });
    } catch (const EOdbcFault& e) {
        EndIfCancelled(e);
        throw;
    }
}

void OdbcStatement::Execute(std::span<const Variant> params, std::span<const short> sqlTypes)
{
    CloseCursor();
    Bind(params, sqlTypes);
    noCursor_ = false;
    // The driver's column lookups of ReadColumns run inside the savepoint
    // too.
    connection_.Guarded([&] {
        const SQLRETURN rc = Run([](OdbcStatement& s, std::string_view) -> short { return SQLExecute(s.stmt_); }, {});
        if (rc != SQL_NO_DATA)
            Check(rc, "SQLExecute");
        ReadColumns();
    });
}

void OdbcStatement::ExecuteDirect(std::string_view sql, std::span<const Variant> params,
                                  std::span<const short> sqlTypes)
{
    CloseCursor();
    Bind(params, sqlTypes);
    noCursor_ = false;
    connection_.Guarded([&] {
        // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
        const SQLRETURN rc = Run(
            [](OdbcStatement& s, std::string_view text) -> short {
                return odbc_calls::ExecDirect(s.connection_.Unicode(), s.stmt_, text);
            },
            sql);
        if (rc != SQL_NO_DATA)
            Check(rc, "SQLExecDirect");
        ReadColumns();
    });
}

void OdbcStatement::PollAbort()
{
    if (cancellable_ && connection_.AbortRequested(lastPoll_))
        throw OdbcQueryCancelled();
}

void OdbcStatement::EndIfCancelled(const EOdbcFault& e) noexcept
{
    if (e.Fault() != EOdbcFault::Kind::QueryCancelled)
        return;
    CloseCursor();
    connection_.EndFailedStatement();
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
    reader_->Stop();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)))
        return;
    noCursor_ = count == 0;
    if (count <= 0)
        return;
    const bool unicode = connection_.Unicode();
    columns_.resize(static_cast<size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        OdbcColumn& column = columns_[i - 1];
        odbc_calls::ColumnDescription description;
        Check(odbc_calls::DescribeCol(unicode, stmt_, i, description), "SQLDescribeCol");
        column.Name = std::move(description.Name);
        column.SqlType = description.SqlType;
        column.Size = static_cast<std::int64_t>(description.Size);
        column.Scale = description.Digits;
        column.Nullable = description.Nullable != SQL_NO_NULLS;
        // What a driver cannot tell stays at its default.
        SQLLEN number = 0;
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, i, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &number)))
            column.Updatable = number != SQL_ATTR_READONLY;
        number = 0;
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &number)))
            column.AutoIncrement = number == SQL_TRUE;
        odbc_calls::ColumnText(unicode, stmt_, i, SQL_DESC_BASE_TABLE_NAME, column.BaseTable);
        odbc_calls::ColumnText(unicode, stmt_, i, SQL_DESC_BASE_COLUMN_NAME, column.BaseColumn);
        if (!column.BaseTable.empty()) {
            odbc_calls::ColumnText(unicode, stmt_, i, SQL_DESC_SCHEMA_NAME, column.BaseSchema);
            odbc_calls::ColumnText(unicode, stmt_, i, SQL_DESC_CATALOG_NAME, column.BaseCatalog);
        }
    }
    reader_->Start(columns_, fetchMode_);
}

bool OdbcStatement::Fetch(std::vector<Variant>& row)
{
    if (!columnsRead_)
        ReadColumns();
    try {
        PollAbort();
        return !columns_.empty() && reader_->Next(row);
    } catch (const EOdbcFault& e) {
        EndIfCancelled(e);
        throw;
    }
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
    if (connection_.Abandoned()) {
        // No call may reach the statement while the one given up runs.
        noCursor_ = true;
        columnsRead_ = false;
        columns_.clear();
        return;
    }
    reader_->Stop();
    if (!noCursor_)
        SQLFreeStmt(stmt_, SQL_CLOSE);
    noCursor_ = true;
    columnsRead_ = false;
    columns_.clear();
}
