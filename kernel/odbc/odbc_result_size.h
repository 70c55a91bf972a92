#pragma once
// What a query's rows take, asked of PostgreSQL before they are read: the
// reader learns a value's length only once the driver holds it, so a
// result past the read's bounds would come over the link row by row before
// its refusal (four values of 250 MB: 111 s, 1.63 GB at the peak). The
// server measures the rows where they are made, without sending them, and
// the result is refused at once; one within the bounds is then fetched in
// blocks sized by its largest row.
//
// The measure is the server's count, not the read's bound: the rows may
// change between the two, and the reader still counts what it reads
// (OdbcLimits::ReadBytes, ValueBytes).
//
//   OdbcStatement described(connection);
//   described.Describe(sql);
//   if (const auto size = OdbcMeasureResult(connection, sql, described.Columns()))
//       rows.SetLargestRow(size->LargestRow);
#include "kernel/odbc/odbc_statement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OdbcResultSize {
    std::int64_t Rows = 0;
    // The values of all rows, counted as OdbcRowReader counts them: a text
    // by its bytes, a binary value by its bytes, any other by its C type.
    std::int64_t Bytes = 0;
    // At most, of one row.
    std::int64_t LargestRow = 0;
    // Of one value read as text or bytes, and its column (from 0; -1 when
    // the result has none).
    std::int64_t LargestValue = 0;
    int LargestValueColumn = -1;
};

// The text of the measuring query over `sql` (one reading statement the
// server has judged whole), its result's `columns` as described. The
// query's own text stands in it as a subquery, with a line break after it
// and without a trailing ';'. Empty for a result of no columns.
std::string OdbcResultSizeQuery(std::string_view sql, const std::vector<OdbcColumn>& columns, bool wide);

// PostgreSQL: the size of the query's result, measured by the server on
// the connection, where the query itself runs (its transaction, read-only
// for a report's query). Raises what the reader would raise past the
// connection's bounds, before any row is read: EOdbcValueTooLarge naming
// the column, then EOdbcReadTooLarge with no rows read; and like any
// statement when the user stops it or the link fails. nullopt where the
// server cannot measure it (the text does not stand as a subquery, a
// value has no length): inside a transaction the failure is undone to a
// savepoint of its own, and the query is read as it would have been.
// Other databases: nullopt, nothing asked.
std::optional<OdbcResultSize> OdbcMeasureResult(OdbcConnection& connection, std::string_view sql,
                                                const std::vector<OdbcColumn>& columns);
