#include "kernel/odbc/odbc_row_reader.h"

#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"
#include "platform/codec.h"
#include "platform/scope_guard.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <bit>

static_assert(sizeof(SQLULEN) == sizeof(std::uint64_t), "rows fetched are counted in a 64-bit SQLULEN");
static_assert(sizeof(SQLUSMALLINT) == sizeof(unsigned short), "row states are SQLUSMALLINTs");

namespace {

// Rows a block fetch asks for. Fetching 10^6 rows of five columns through
// SQLite's driver took 0.67 s of the driver's calls with one SQLGetData per
// value, 0.41 s bound a row at a time, 0.26 s bound 256 rows at a time (the
// driver's execute, 1.1-1.5 s, stays the same); more rows gain nothing.
constexpr std::size_t kBlockRows = 256;
// Rows a block asks for at most from a server. PostgreSQL's driver fetches
// a block through its cursor in one round trip (a FETCH), and each fetch
// is a hop to the connection's waiting thread: 10^6 small rows took 3907
// of each at 256 rows a block, 257 growing to 4096.
constexpr std::size_t kServerBlockRows = 4096;
// The bytes the rows of a block may take by the rows read so far. A block
// grows at most twice as large as the one before, so that a few small
// rows ahead of huge ones do not ask for many of those at once.
constexpr std::int64_t kBlockBytes = std::int64_t(4) << 20;
// SQLite's SQLITE_TOOBIG, which its driver reports as the native error.
constexpr int kSqliteTooBig = 18;
// A text column's buffer holds this many characters at first (fewer when
// the column is declared shorter); it grows to the longest text that did
// not fit, while the block's buffer for the column stays within
// kTextBlockBytes. Longer texts are read with SQLGetData.
constexpr std::size_t kFirstTextChars = 255;
constexpr std::size_t kTextBlockBytes = std::size_t(1) << 20;

// The bytes of one value of a fixed-size C type; 0 for texts and bytes.
std::size_t FixedSize(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_BIT: return sizeof(unsigned char);
    case SQL_C_SBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_DOUBLE: return sizeof(double);
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    default: return 0;
    }
}

// A value of a fixed-size C type as the driver left it in `data`, for a
// column of `sqlType`.
Variant FixedValue(SQLSMALLINT cType, SQLSMALLINT sqlType, const void* data)
{
    switch (cType) {
    case SQL_C_BIT: return Variant(*static_cast<const unsigned char*>(data) != 0);
    case SQL_C_SBIGINT: {
        const auto n = static_cast<long long>(*static_cast<const SQLBIGINT*>(data));
        // Integer columns may hold more than 32 bits (SQLite's do).
        if (sqlType != SQL_BIGINT && n >= INT32_MIN && n <= INT32_MAX)
            return Variant(static_cast<int>(n));
        return Variant(n);
    }
    case SQL_C_DOUBLE: return Variant(*static_cast<const double*>(data));
    case SQL_C_TYPE_TIMESTAMP: {
        const auto& v = *static_cast<const SQL_TIMESTAMP_STRUCT*>(data);
        return Variant::FromDate(OdbcDateToDays(v.year, v.month, v.day, v.hour, v.minute, v.second + v.fraction / 1e9));
    }
    default: return Variant::Null();
    }
}

// The zero a driver ends a text of the C type with.
std::size_t Terminator(SQLSMALLINT cType) { return cType == SQL_C_WCHAR ? sizeof(char16_t) : 1; }

bool IsTimeColumn(SQLSMALLINT sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

// A text value; a time of day is read as text (the time structure has no
// fraction of a second) and becomes a Date when it reads as one.
Variant TextValue(SQLSMALLINT cType, SQLSMALLINT sqlType, const void* data, std::size_t bytes)
{
    std::string text =
        cType == SQL_C_WCHAR
            ? Utf16ToUtf8(std::u16string_view(static_cast<const char16_t*>(data), bytes / sizeof(char16_t)))
            : std::string(static_cast<const char*>(data), bytes);
    double days = 0;
    if (IsTimeColumn(sqlType) && OdbcTimeTextToDays(text, days))
        return Variant::FromDate(days);
    // A uuid as the databases write it, in small letters: the driver's
    // capitals would compare unequal to every uuid typed or stored as text.
    if (sqlType == SQL_GUID)
        for (char& c : text)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
    return Variant(std::move(text));
}

} // namespace

EOdbcValueTooLarge::EOdbcValueTooLarge(std::string column, std::int64_t bytes, std::int64_t limit)
    : EOdbcError("The value of column " + column + " holds " + std::to_string(bytes) + " bytes, more than the " +
                     std::to_string(limit) + " read.",
                 "HY000", 0),
      column_(std::move(column)), bytes_(bytes), limit_(limit)
{
}

EOdbcReadTooLarge::EOdbcReadTooLarge(std::int64_t limit, std::uint64_t rows)
    : EOdbcError("The values of the result hold more than the " + std::to_string(limit) + " bytes read; " +
                     std::to_string(rows) + " rows were read whole before.",
                 "HY000", 0),
      limit_(limit), rows_(rows)
{
}

struct OdbcRowReader::Column {
    std::string name;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = 0;
    std::int64_t declaredSize = 0;
    std::size_t width = 0; // the bytes of one row's value in `data`; 0: not bound
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicators;
    std::size_t longest = 0; // the longest text, in bytes, that did not fit

    bool Bindable() const { return cType != SQL_C_BINARY; }
};

OdbcRowReader::OdbcRowReader(OdbcConnection& connection, void* stmt) : connection_(connection), stmt_(stmt) {}

OdbcRowReader::~OdbcRowReader() { Stop(); }

short OdbcRowReader::CTypeFor(short sqlType, bool wide)
{
    switch (sqlType) {
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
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
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return wide ? SQL_C_WCHAR : SQL_C_CHAR;
    }
}

void OdbcRowReader::Check(short rc, const char* what) const { connection_.Check(rc, SQL_HANDLE_STMT, stmt_, what); }

void OdbcRowReader::Start(const std::vector<OdbcColumn>& columns, OdbcFetchMode most)
{
    Stop();
    columns_.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns_[i].name = columns[i].Name;
        columns_[i].cType = CTypeFor(columns[i].SqlType, !connection_.Utf8Values());
        columns_[i].sqlType = columns[i].SqlType;
        columns_[i].declaredSize = columns[i].Size;
    }
    mode_ = ModeAllowed(most);
    // A block starts at one row and grows by what the rows take.
    if (mode_ != OdbcFetchMode::Values && !BindAll(1)) {
        Unbind();
        mode_ = OdbcFetchMode::Values;
    }
}

OdbcFetchMode OdbcRowReader::ModeAllowed(OdbcFetchMode most) const
{
    // A value that its bound buffer did not hold is read again with
    // SQLGetData: from a bound column (GD_BOUND), before the last bound
    // one (GD_ANY_COLUMN), and in a block from any of its rows (GD_BLOCK).
    const unsigned extensions = connection_.GetDataExtensions();
    const unsigned bound = SQL_GD_BOUND | SQL_GD_ANY_COLUMN;
    if (most == OdbcFetchMode::Values || (extensions & bound) != bound)
        return OdbcFetchMode::Values;
    if (most == OdbcFetchMode::Block && (extensions & SQL_GD_BLOCK))
        return OdbcFetchMode::Block;
    return OdbcFetchMode::Bound;
}

bool OdbcRowReader::BindAll(std::size_t rows)
{
    bound_ = true; // from here on Stop undoes what was set
    unbound_ = false;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
        return false;
    // A driver may answer with fewer rows than asked for (01S02).
    SQLULEN granted = 0;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) || granted < 1 ||
        granted > rows)
        return false;
    blockSize_ = static_cast<std::size_t>(granted);
    rowStatus_.assign(blockSize_, SQL_ROW_NOROW);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0)))
        return false;
    for (Column& column : columns_)
        if (column.Bindable() && !BindColumn(column, blockSize_))
            return false;
    return true;
}

bool OdbcRowReader::BindColumn(Column& column, std::size_t rows)
{
    std::size_t width = FixedSize(column.cType);
    if (!width) {
        // Room for the longest text seen, else the declared size, and the
        // driver's terminating zero.
        std::size_t chars = column.declaredSize > 0
                                ? std::min<std::size_t>(static_cast<std::size_t>(column.declaredSize), kFirstTextChars)
                                : kFirstTextChars;
        if (column.longest)
            chars = std::bit_ceil(column.longest / sizeof(char16_t) + 1);
        const std::size_t most = kTextBlockBytes / rows / sizeof(char16_t);
        width = (std::clamp<std::size_t>(chars, 1, most - 1) + 1) * sizeof(char16_t);
    }
    // The driver keeps the old buffers until it takes the new ones.
    std::vector<unsigned char> data(width * rows);
    std::vector<SQLLEN> indicators(rows);
    const auto number = static_cast<SQLUSMALLINT>(&column - columns_.data() + 1);
    if (!SQL_SUCCEEDED(
            SQLBindCol(stmt_, number, column.cType, data.data(), static_cast<SQLLEN>(width), indicators.data())))
        return false;
    column.width = width;
    column.data = std::move(data);
    column.indicators = std::move(indicators);
    return true;
}

bool OdbcRowReader::Rebind()
{
    unbound_ = false;
    for (Column& column : columns_)
        if (column.width &&
            !SQL_SUCCEEDED(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(&column - columns_.data() + 1), column.cType,
                                      column.data.data(), static_cast<SQLLEN>(column.width), column.indicators.data())))
            return false;
    return true;
}

void OdbcRowReader::Unbind() noexcept
{
    if (bound_) {
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        bound_ = false;
    }
    unbound_ = false;
    for (Column& column : columns_) {
        column.width = 0;
        column.data = {};
        column.indicators = {};
    }
    blockSize_ = 1;
}

void OdbcRowReader::Stop() noexcept
{
    Unbind();
    columns_.clear();
    mode_ = OdbcFetchMode::Values;
    fetched_ = 0;
    next_ = 0;
    readBytes_ = 0;
    rowsRead_ = 0;
    rowBytes_ = 0;
    largestRow_ = 0;
}

std::size_t OdbcRowReader::NextBlockRows() const
{
    if (mode_ != OdbcFetchMode::Block)
        return 1;
    const auto fit = static_cast<std::size_t>(kBlockBytes / std::max<std::int64_t>(largestRow_, 1));
    const std::size_t most = connection_.Dialect().Kind() == OdbcDbms::SQLite ? kBlockRows : kServerBlockRows;
    return std::clamp<std::size_t>(fit, 1, std::min(most, 2 * blockSize_));
}

void OdbcRowReader::Count(std::int64_t bytes)
{
    readBytes_ += bytes;
    rowBytes_ += bytes;
    const std::int64_t limit = connection_.Limits().ReadBytes;
    if (limit > 0 && readBytes_ > limit)
        throw EOdbcReadTooLarge(limit, rowsRead_);
}

bool OdbcRowReader::FetchBlock()
{
    if (bound_ && fetched_ > 0) {
        if (const std::size_t rows = NextBlockRows(); rows != blockSize_ && !BindAll(rows)) {
            // The driver keeps what it was last given where it refused
            // the new; read by values from here on.
            Unbind();
            mode_ = OdbcFetchMode::Values;
        }
        largestRow_ = 0;
    }
    if (bound_ && unbound_ && !Rebind()) {
        Unbind();
        mode_ = OdbcFetchMode::Values;
    }
    if (bound_)
        // A text column that held too little for the last block gets room
        // for its longest text before the next.
        for (Column& column : columns_)
            if (column.width && !FixedSize(column.cType) && column.longest + Terminator(column.cType) > column.width &&
                column.width * blockSize_ < kTextBlockBytes / 2)
                BindColumn(column, blockSize_); // failing, the old buffer serves
    fetched_ = 0;
    next_ = 0;
    // SQLite makes the row's values in the fetch: it refuses one longer
    // than what the read has left before it makes it.
    const OdbcLimits& limits = connection_.Limits();
    const std::int64_t left = limits.ReadBytes > 0 ? std::max<std::int64_t>(limits.ReadBytes - readBytes_, 1) : 0;
    const bool lowered =
        left > 0 && (limits.ValueBytes <= 0 || left < limits.ValueBytes) && connection_.LimitValueLength(left);
    // A block may come from the server (a cursor's FETCH): a wait like any.
    // SQLite makes its rows in this process, one a fetch: a hop to the
    // waiting thread for each made a read of 10^6 rows six times slower.
    // Its reads stop at Esc between rows (OdbcStatement::PollAbort), and
    // its values past the bound are refused by SQLite before they are made.
    const SQLRETURN rc = connection_.Dialect().Kind() == OdbcDbms::SQLite
                             ? SQLFetch(stmt_)
                             : connection_.Wait(stmt_, [stmt = stmt_] { return SQLFetch(stmt); });
    if (lowered)
        connection_.LimitValueLength(0);
    if (rc == SQL_NO_DATA)
        return false;
    try {
        Check(rc, "SQLFetch");
    } catch (const EOdbcError& e) {
        if (e.NativeError() != kSqliteTooBig || connection_.Dialect().Kind() != OdbcDbms::SQLite)
            throw;
        if (lowered)
            throw EOdbcReadTooLarge(limits.ReadBytes, rowsRead_);
        throw EOdbcValueTooLarge({}, -1, limits.ValueBytes);
    }
    if (!bound_ || blockSize_ == 1) {
        fetched_ = 1;
        return true;
    }
    // The diagnostics of a row that failed stand on the statement until the
    // next call.
    for (std::size_t r = 0; r < fetched_; ++r)
        if (rowStatus_[r] == SQL_ROW_ERROR)
            Check(SQL_ERROR, "SQLFetch");
    return fetched_ > 0;
}

bool OdbcRowReader::Next(std::vector<Variant>& row)
{
    if (next_ >= fetched_ && !FetchBlock())
        return false;
    // In a block, SQLGetData reads the row the cursor is positioned on.
    bool positioned = blockSize_ == 1;
    row.resize(columns_.size());
    rowBytes_ = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        if (column.width) {
            const SQLLEN indicator = column.indicators[next_];
            const bool fits = indicator == SQL_NULL_DATA || FixedSize(column.cType) ||
                              (indicator != SQL_NO_TOTAL &&
                               static_cast<std::size_t>(indicator) + Terminator(column.cType) <= column.width);
            if (fits) {
                if (indicator != SQL_NULL_DATA)
                    Count(FixedSize(column.cType) ? static_cast<std::int64_t>(FixedSize(column.cType)) : indicator);
                row[c] = BoundValue(c, next_);
                continue;
            }
            if (indicator != SQL_NO_TOTAL)
                columns_[c].longest = std::max(column.longest, static_cast<std::size_t>(indicator));
        }
        if (column.width && !unbound_) {
            // The driver keeps the text it made of the value for the bound
            // buffer until the next fetch, and makes another for SQLGetData:
            // unbound, it lets the first go. A value of 250 MB stood four
            // times in the driver's and libpq's memory, now three. The
            // buffers keep what the fetch wrote for the block's other rows.
            // Refused, the copy stays; the columns are bound again anyway.
            SQLFreeStmt(stmt_, SQL_UNBIND);
            unbound_ = true;
        }
        if (!positioned) {
            Check(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(next_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                  "SQLSetPos");
            positioned = true;
        }
        row[c] = ReadValue(c);
    }
    ++next_;
    ++rowsRead_;
    largestRow_ = std::max(largestRow_, rowBytes_);
    return true;
}

Variant OdbcRowReader::BoundValue(std::size_t column, std::size_t row)
{
    const Column& c = columns_[column];
    const SQLLEN indicator = c.indicators[row];
    if (indicator == SQL_NULL_DATA)
        return Variant::Null();
    const unsigned char* data = c.data.data() + row * c.width;
    return FixedSize(c.cType) ? FixedValue(c.cType, c.sqlType, data)
                              : TextValue(c.cType, c.sqlType, data, static_cast<std::size_t>(indicator));
}

Variant OdbcRowReader::ReadValue(std::size_t column)
{
    const SQLSMALLINT cType = columns_[column].cType;
    if (const std::size_t size = FixedSize(cType)) {
        alignas(8) unsigned char value[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
        SQLLEN indicator = 0;
        Check(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), cType, value, static_cast<SQLLEN>(size),
                         &indicator),
              "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return Variant::Null();
        Count(static_cast<std::int64_t>(size));
        return FixedValue(cType, columns_[column].sqlType, value);
    }
    // One buffer for every value of the statement: a fetch of 10^6 rows
    // would otherwise allocate and free it for each.
    textBuffer_.clear();
    // A long value's room goes with it.
    struct Shrink {
        std::string& buffer;
        ~Shrink()
        {
            if (buffer.capacity() > kTextBlockBytes)
                std::string().swap(buffer);
        }
    } shrink{textBuffer_};
    if (!ReadPieces(column, cType, cType == SQL_C_BINARY ? 0 : Terminator(cType), textBuffer_))
        return Variant::Null();
    if (cType == SQL_C_BINARY)
        return Variant::FromBytes(textBuffer_);
    return TextValue(cType, columns_[column].sqlType, textBuffer_.data(), textBuffer_.size());
}

bool OdbcRowReader::ReadPieces(std::size_t column, short cType, std::size_t terminator, std::string& out)
{
    // A driver may go over the whole value again for each piece (SQLite's
    // scans it from its start): read in pieces of 8 KiB, 10^9 bytes took
    // it over ten minutes. The first piece tells the length, and the rest
    // comes in one more piece straight into `out`; a driver that does not
    // tell gets pieces twice as long each time.
    const std::int64_t limit = connection_.Limits().ValueBytes;
    std::size_t piece = 8192;
    std::int64_t counted = 0;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + piece);
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), cType, out.data() + start,
                                        static_cast<SQLLEN>(piece), &indicator);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA)
            out.resize(start);
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return false;
        const std::size_t whole = piece - terminator;
        const bool known = indicator != SQL_NO_TOTAL;
        const std::int64_t length = static_cast<std::int64_t>(start) + (known ? indicator : SQLLEN(whole));
        if (limit > 0 && length > limit && (known || rc != SQL_SUCCESS)) {
            out.resize(start);
            throw EOdbcValueTooLarge(columns_[column].name, known ? length : -1, limit);
        }
        const std::size_t got = !known || indicator > static_cast<SQLLEN>(whole) ? whole
                                                                                 : static_cast<std::size_t>(indicator);
        // The whole value as soon as its length is known, else what came.
        if (const std::int64_t seen = known ? length : static_cast<std::int64_t>(start + got); seen > counted) {
            const std::int64_t more = seen - counted;
            counted = seen;
            const ScopeFail undo([&out, start] { out.resize(start); });
            Count(more);
        }
        out.resize(start + got);
        if (rc == SQL_SUCCESS)
            return true;
        // What is left, and its terminating zero, in the next piece.
        piece = known ? std::max<std::size_t>(static_cast<std::size_t>(indicator) - got + terminator, 256) : piece * 2;
    }
}
