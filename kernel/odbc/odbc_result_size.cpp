#include "kernel/odbc/odbc_result_size.h"

#include "kernel/odbc/odbc_row_reader.h"
#include "kernel/odbc/sql_lexer.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>

namespace {

// The text without the ';' that may end it (with blanks and comments
// around it), which cannot stand inside a subquery. Where this reading
// and the server's differ, the measuring query fails and the result is
// read unmeasured.
std::string_view WithoutFinalSemicolon(std::string_view sql)
{
    SqlScanner scan(sql, SqlSyntax::Of(OdbcDbms::PostgreSQL));
    auto comment = [](SqlRegion r) { return r == SqlRegion::LineComment || r == SqlRegion::BlockComment; };
    std::size_t cut = std::string_view::npos;
    while (!scan.AtEnd()) {
        const std::size_t at = scan.Position();
        const SqlRegion before = scan.Region();
        scan.Step();
        const SqlRegion after = scan.Region();
        if (comment(before) || comment(after))
            continue;
        const bool code = before == SqlRegion::Code && after == SqlRegion::Code;
        if (code && sql[at] == ';') {
            if (cut == std::string_view::npos)
                cut = at;
        } else if (!code || !std::isspace(static_cast<unsigned char>(sql[at]))) {
            cut = std::string_view::npos;
        }
    }
    return cut == std::string_view::npos ? sql : sql.substr(0, cut);
}

std::int64_t Number(const Variant& value)
{
    if (value.IsNull())
        return 0;
    return value.Type() == VariantType::Double ? static_cast<std::int64_t>(value.AsDouble()) : value.AsInt64();
}

// The measure failed for a reason of the text or its values, which the
// query's own read meets again and reports (a syntax the subquery does not
// take, a value the server cannot make): not one of the user's stop, a
// limit or a link.
bool ReadUnmeasured(const EOdbcError& e, const OdbcConnection& connection)
{
    if (connection.Abandoned() || connection.TransactionLost() || e.Cancelled() || e.LinkFailed() || e.TimedOut())
        return false;
    if (dynamic_cast<const EOdbcFault*>(&e))
        return false;
    // The server's own stops: a cancel, a statement timeout, a shutdown.
    const std::string& state = e.SqlState();
    return state.rfind("57", 0) != 0 && state.rfind("08", 0) != 0;
}

} // namespace

std::string OdbcResultSizeQuery(std::string_view sql, const std::vector<OdbcColumn>& columns, bool wide)
{
    if (columns.empty())
        return {};
    // The columns under names of the measure's own, whatever the query
    // calls them (two alike, none at all).
    std::string names;
    std::string lengths; // the inner select list
    std::string total;   // a row's bytes of text and binary values
    std::string measures;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string c = "c" + std::to_string(i + 1);
        names += (i ? ", " : "") + c;
        const short cType = OdbcRowReader::CTypeFor(columns[i].SqlType, wide);
        if (OdbcRowReader::FixedBytes(cType) > 0) {
            // Counted by their C type where not NULL.
            lengths += (lengths.empty() ? "" : ", ") + c;
            measures += ", pg_catalog.count(" + c + ")::bigint";
            continue;
        }
        // The length of a stored value, not the value: the server reads it
        // from the value's header, without making it whole. A character(n)
        // keeps its padding, which a cast to text would drop.
        const bool padded = columns[i].SqlType == SQL_CHAR || columns[i].SqlType == SQL_WCHAR;
        const std::string text = c + (padded ? "::pg_catalog.bpchar" : "::pg_catalog.text");
        const std::string length = cType == SQL_C_BINARY
                                       ? "pg_catalog.octet_length(" + c + "::pg_catalog.bytea)::bigint"
                                   : wide ? "(2 * pg_catalog.char_length(" + text + "))::bigint"
                                          : "pg_catalog.octet_length(" + text + ")::bigint";
        const std::string l = "l" + std::to_string(i + 1);
        lengths += (lengths.empty() ? "" : ", ") + length + " AS " + l;
        total += (total.empty() ? "" : " + ") + ("coalesce(" + l + ", 0)");
        measures += ", coalesce(pg_catalog.max(" + l + "), 0)::bigint";
    }
    if (total.empty())
        total = "0";
    // OFFSET 0 keeps the query a subquery of its own: merged into the
    // measure, each of its columns was made once for every length taken
    // of it (three times; eight values of 10 MB made by repeat() took
    // 2.4 s in place of 0.3 s).
    return "SELECT pg_catalog.count(*)::bigint, coalesce(pg_catalog.sum(" + total +
           "), 0)::bigint, coalesce(pg_catalog.max(" + total + "), 0)::bigint" + measures + " FROM (SELECT " + lengths +
           " FROM (SELECT * FROM (\n" + std::string(WithoutFinalSemicolon(sql)) + "\n) AS gevra_q(" + names +
           ") OFFSET 0) AS gevra_c) AS gevra_l";
}

std::optional<OdbcResultSize> OdbcMeasureResult(OdbcConnection& connection, std::string_view sql,
                                                const std::vector<OdbcColumn>& columns)
{
    if (connection.Dialect().Kind() != OdbcDbms::PostgreSQL)
        return std::nullopt;
    const bool wide = !connection.Utf8Values();
    const std::string query = OdbcResultSizeQuery(sql, columns, wide);
    if (query.empty())
        return std::nullopt;
    // A failed statement ends a transaction: the measure's failure ends at
    // a savepoint of its own, the statements inside run without the
    // connection's.
    const bool inTransaction = connection.InTransaction();
    std::optional<OdbcConnection::OwnSavepoint> own;
    if (inTransaction) {
        own.emplace(connection);
        connection.Execute("SAVEPOINT gevra_rozmiar");
    }
    std::vector<Variant> row;
    try {
        OdbcStatement statement(connection);
        statement.SetCancellable(true);
        statement.ExecuteDirect(query);
        if (!statement.Fetch(row))
            row.clear();
    } catch (const EOdbcError& e) {
        if (!ReadUnmeasured(e, connection))
            throw;
        if (inTransaction) {
            connection.Execute("ROLLBACK TO SAVEPOINT gevra_rozmiar");
            connection.Execute("RELEASE SAVEPOINT gevra_rozmiar");
        } else {
            connection.EndFailedStatement();
        }
        return std::nullopt;
    }
    if (inTransaction)
        connection.Execute("RELEASE SAVEPOINT gevra_rozmiar");
    if (row.size() != 3 + columns.size())
        return std::nullopt;

    OdbcResultSize size;
    size.Rows = Number(row[0]);
    size.Bytes = Number(row[1]);
    size.LargestRow = Number(row[2]);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::int64_t measure = Number(row[3 + i]);
        const std::int64_t fixed = OdbcRowReader::FixedBytes(OdbcRowReader::CTypeFor(columns[i].SqlType, wide));
        if (fixed > 0) {
            size.Bytes += measure * fixed;
            size.LargestRow += fixed;
        } else if (measure > size.LargestValue) {
            size.LargestValue = measure;
            size.LargestValueColumn = static_cast<int>(i);
        }
    }
    const OdbcLimits& limits = connection.Limits();
    if (limits.ValueBytes > 0 && size.LargestValue > limits.ValueBytes)
        throw EOdbcValueTooLarge(columns[static_cast<std::size_t>(size.LargestValueColumn)].Name, size.LargestValue,
                                 limits.ValueBytes);
    if (limits.ReadBytes > 0 && size.Bytes > limits.ReadBytes)
        throw EOdbcReadTooLarge(limits.ReadBytes, 0);
    return size;
}
