#pragma once
// Statements on an ODBC connection: SQL with '?' parameters bound from
// Variants, the columns a query answers with their metadata, and the rows
// fetched as Variants, one at a time or whole into an OdbcResult.
//
// Values map so: integers of up to 32 bits -> Integer, BIGINT -> Int64,
// floating and decimal numbers -> Double, BIT -> Boolean, dates and times
// -> Date, binary -> ByteArray, everything else -> String (UTF-8); SQL NULL
// -> Null. A Null or unassigned parameter is bound as SQL NULL.
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_row_reader.h"
#include "platform/variant.h"

#include <cstdint>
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
};

// A query's whole answer, in memory: rows by number, columns by name.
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
    void Execute(std::span<const Variant> params = {});
    // Prepare and Execute in one call, without keeping the plan.
    void ExecuteDirect(std::string_view sql, std::span<const Variant> params = {});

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
    OdbcFetchMode FetchMode() const { return reader_.Mode(); }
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
    void Bind(std::span<const Variant> params);
    void ReadColumns();
    void Check(short rc, const char* what) const;

    OdbcConnection& connection_;
    void* stmt_ = nullptr;
    std::vector<OdbcColumn> columns_;
    bool columnsRead_ = false; // catalog calls leave them to the first fetch
    // No cursor is open (none yet, closed, or the last run answered no
    // rows), so none needs closing: an UPDATE run again and again goes
    // without a call to close it.
    bool noCursor_ = true;
    OdbcFetchMode fetchMode_ = OdbcFetchMode::Block;
    OdbcRowReader reader_;
    // Bound parameter data must live until the statement runs.
    struct Parameter;
    std::vector<Parameter> params_;
};

// Days since 1899-12-30 (the Variant's Date) <-> calendar fields.
double OdbcDateToDays(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
void OdbcDaysToDate(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& nanosecond);
