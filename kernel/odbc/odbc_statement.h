#pragma once
// Statements on an ODBC connection: SQL with '?' parameters bound from
// Variants, the columns a query answers with their metadata, and the rows
// fetched as Variants, one at a time or whole into an OdbcResult.
//
// Values map so: integers -> Integer (Int64 when beyond 32 bits), BIGINT ->
// Int64, floating and decimal numbers -> Double, BIT -> Boolean, dates and
// times -> Date (a time with its fraction of a second), binary -> ByteArray,
// everything else -> String (UTF-8); SQL NULL -> Null. A Null or unassigned
// parameter is bound as SQL NULL.
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_row_reader.h"
#include "platform/variant.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OdbcColumn {
    std::string Name;
    short SqlType = 0;     // SQL_INTEGER, SQL_WVARCHAR ...
    std::int64_t Size = 0; // characters, digits or bytes
    int Scale = 0;         // decimal digits
    bool Nullable = true;
    bool Updatable = false; // the driver reports the column writable
    bool AutoIncrement = false;
    std::string BaseTable; // empty when the driver does not say
    std::string BaseColumn;
    // Where the base table lies, asked only when the driver names one.
    std::string BaseSchema;
    std::string BaseCatalog;
};

// A query's whole answer, in memory: rows by number, columns by name. For
// small answers (catalogs, counts, keys); a data source's rows go to a row
// set's compact store.
class OdbcResult {
public:
    std::vector<OdbcColumn> Columns;
    std::vector<std::vector<Variant>> Rows;

    int RecordCount() const { return static_cast<int>(Rows.size()); }
    // The column of that name, compared without regard to case; -1 when
    // there is none.
    int ColumnIndex(std::string_view name) const;
};

class OdbcStatement {
public:
    explicit OdbcStatement(OdbcConnection& connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // Prepares once to execute many times with different parameters.
    void Prepare(std::string_view sql);
    // Prepares the text and asks for its result's columns, which makes a
    // server that parses at prepare (PostgreSQL's) read the whole text now
    // as one statement: a text it reads as more is refused with its error.
    void Describe(std::string_view sql);
    // `sqlTypes`: see OdbcConnection::Execute.
    void Execute(std::span<const Variant> params = {}, std::span<const short> sqlTypes = {});
    // Prepare and Execute in one call, without keeping the plan.
    void ExecuteDirect(std::string_view sql, std::span<const Variant> params = {},
                       std::span<const short> sqlTypes = {});
    // Runs and fetches so that the connection's abort check can stop them
    // (the run on a helper thread, cancelled through the driver).
    void SetCancellable(bool cancellable) { cancellable_ = cancellable; }

    // The columns of the current result (none for a statement that answers
    // no rows).
    const std::vector<OdbcColumn>& Columns();
    // The next row into `row`; false at the end.
    bool Fetch(std::vector<Variant>& row);
    // The rest of the rows.
    OdbcResult FetchAll();
    // How the rows of the next results are read: at most `most` (tests
    // compare the ways); the driver may allow less.
    void SetFetchMode(OdbcFetchMode most) { fetchMode_ = most; }
    // How the current result is read.
    OdbcFetchMode FetchMode() const { return reader_->Mode(); }
    // Rows affected by the last INSERT, UPDATE or DELETE; -1 when unknown.
    std::int64_t RowCount() const;
    // Ends the current result; the prepared plan stays.
    void CloseCursor() noexcept;

    // The raw handle, for the catalog functions: a call on it may open a
    // cursor that CloseCursor then closes.
    void* Handle()
    {
        noCursor_ = false;
        return stmt_;
    }

private:
    void Bind(std::span<const Variant> params, std::span<const short> sqlTypes);
    void ReadColumns();
    void Check(short rc, const char* what) const;
    // Runs the call, on a helper thread when the statement is cancellable
    // and the connection can be asked to abort.
    short Run(short (*call)(OdbcStatement&, std::string_view), std::string_view sql);
    // For a cancellable statement, asks the connection's abort check
    // between rows (at most every tenth of a second) and raises the
    // cancel when it answers true: a read whose fetches do not wait on the
    // database (SQLite's) stops there.
    void PollAbort();
    // A statement the user stopped ends its cursor and the transaction
    // PostgreSQL's driver began for it, before the cancel goes on.
    void EndIfCancelled(const EOdbcFault& e) noexcept;

    OdbcConnection& connection_;
    void* stmt_ = nullptr;
    std::vector<OdbcColumn> columns_;
    bool columnsRead_ = false; // catalog calls leave them to the first fetch
    // No cursor is open (none yet, closed, or the last run answered no
    // rows), so none needs closing: an UPDATE run again and again goes
    // without a call to close it.
    bool noCursor_ = true;
    bool cancellable_ = false;
    std::chrono::steady_clock::time_point lastPoll_{};
    OdbcFetchMode fetchMode_ = OdbcFetchMode::Block;
    // On the heap: after a call given up, the driver may still write into
    // its buffers until that call returns, so they go after it.
    std::unique_ptr<OdbcRowReader> reader_;
    // Bound parameter data must live until the statement runs.
    struct Parameter;
    std::vector<Parameter> params_;
};

// Days since 1899-12-30 (the Variant's Date) <-> calendar fields. The time
// is rounded to the nearest millisecond, so that a time read as days comes
// back as it was written.
double OdbcDateToDays(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
void OdbcDaysToDate(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& nanosecond);
// A time of day as a driver writes it ("12:34:56", "12:34:56.789"; a zone
// after it is ignored) as days; false when the text is no time.
bool OdbcTimeTextToDays(std::string_view text, double& days);
