/*
 * Builds the pieces of SQL text that differ from one database to another, and decides how decimals
 * and non-finite numbers are treated. ForDbmsName picks the kind from the name a driver reports,
 * and the other methods depend on that kind, the object's sole state. Nothing here talks to a
 * database: the results are plain strings, numbers and flags for the caller to use in its own
 * statements.
 */
#include "kernel/odbc/odbc_dialect.h"

#include "platform/text.h"

#include <sql.h>

#include <cmath>

namespace {

// Splits at dots outside quotes and brackets.
template <class F>
void ForEachPart(std::string_view name, F&& part)
{
    // The character that ends the quoted stretch being read, or 0 outside one. A doubled quote
    // closes and reopens at once, so "a"".b" stays one part.
    char closing = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (closing) {
            if (c == closing)
                closing = 0;
        } else if (c == '"') {
            closing = '"';
        } else if (c == '[') {
            closing = ']';
        } else if (c == '.') {
            part(name.substr(start, i - start));
            start = i + 1;
        }
    }
    // What follows the last dot is a part too, so an empty name gives one empty part and a
    // trailing dot an empty last one.
    part(name.substr(start));
}

bool Quoted(std::string_view part)
{
    return part.size() >= 2 &&
           ((part.front() == '"' && part.back() == '"') || (part.front() == '[' && part.back() == ']'));
}

} // namespace

OdbcDialect OdbcDialect::ForDbmsName(std::string_view dbmsName)
{
    // Upper case first, so that the searches match whatever case the driver uses; "Microsoft SQL
    // Server" is found by its "SQL SERVER".
    const std::string name = Utf8Upper(dbmsName);
    if (name.find("SQLITE") != std::string::npos)
        return OdbcDialect(OdbcDbms::SQLite);
    if (name.find("POSTGRES") != std::string::npos)
        return OdbcDialect(OdbcDbms::PostgreSQL);
    if (name.find("SQL SERVER") != std::string::npos)
        return OdbcDialect(OdbcDbms::SQLServer);
    if (name.find("ACCESS") != std::string::npos || name.find("MDB") != std::string::npos)
        return OdbcDialect(OdbcDbms::Access);
    return OdbcDialect(OdbcDbms::Generic);
}

std::string OdbcDialect::QuoteName(std::string_view name) const
{
    std::string out;
    bool first = true;
    ForEachPart(name, [&](std::string_view part) {
        if (!first)
            out += '.';
        first = false;
        // For SQL Server, dbo.[a.b] becomes [dbo].[a.b]: the dot in brackets did not split, and
        // the bracketed part is not wrapped again.
        out += Quoted(part) ? std::string(part) : QuoteIdentifier(part);
    });
    return out;
}

std::string OdbcDialect::QuoteIdentifier(std::string_view part) const
{
    const bool brackets = kind_ == OdbcDbms::SQLServer || kind_ == OdbcDbms::Access;
    const char close = brackets ? ']' : '"';
    std::string out(1, brackets ? '[' : '"');
    for (char c : part) {
        out += c;
        // The opening bracket needs no doubling: for SQL Server a]b becomes [a]]b], and a[b
        // becomes [a[b].
        if (c == close)
            out += c;
    }
    out += close;
    return out;
}

std::string OdbcDialect::SelectTop(std::string_view rest, int n) const
{
    // A negative n counts as 0, so no minus sign reaches the SQL.
    const std::string count = std::to_string(n < 0 ? 0 : n);
    if (kind_ == OdbcDbms::SQLServer || kind_ == OdbcDbms::Access)
        return "SELECT TOP " + count + " " + std::string(rest);
    return "SELECT " + std::string(rest) + " LIMIT " + count;
}

std::string OdbcDialect::CurrentDate() const
{
    switch (kind_) {
    case OdbcDbms::SQLite: return "date('now')";
    // GETDATE() carries the time of day; the cast drops it.
    case OdbcDbms::SQLServer: return "CAST(GETDATE() AS date)";
    case OdbcDbms::Access: return "Date()";
    default: return "CURRENT_DATE";
    }
}

std::string OdbcDialect::CurrentTimestamp() const
{
    switch (kind_) {
    case OdbcDbms::SQLServer: return "GETDATE()";
    case OdbcDbms::Access: return "Now()";
    default: return "CURRENT_TIMESTAMP";
    }
}

std::string OdbcDialect::BooleanLiteral(bool value) const
{
    switch (kind_) {
    case OdbcDbms::PostgreSQL:
    case OdbcDbms::Generic: return value ? "TRUE" : "FALSE";
    case OdbcDbms::Access: return value ? "-1" : "0";
    default: return value ? "1" : "0";
    }
}

std::string OdbcDialect::RowIdColumn() const
{
    // PostgreSQL's ctid moves with every update, so it cannot find a row
    // that the same transaction changed before.
    return kind_ == OdbcDbms::SQLite ? "rowid" : std::string();
}

double OdbcDialect::RoundDecimal(double value, int scale) const
{
    if (!RoundsDecimals() || !std::isfinite(value) || scale < 0 || scale > 15)
        return value;
    const double factor = std::pow(10.0, scale);
    const double scaled = value * factor;
    // A large value can overflow when scaled: 1e300 at scale 15 becomes infinite, and dividing
    // back would lose it.
    if (!std::isfinite(scaled))
        return value;
    // nearbyint follows the current rounding mode, by default ties to even: 0.125 at scale 2 gives
    // 12.5, then 12, then 0.12.
    return std::nearbyint(scaled) / factor;
}

// Meant for a value that is not finite. For PostgreSQL the answer rests on the column type alone,
// so a finite value in an integer column also gives false.
bool OdbcDialect::HoldsNonFinite(short sqlType, double value) const
{
    const bool floating = sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE;
    const bool numeric = sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL;
    switch (kind_) {
    case OdbcDbms::PostgreSQL: return floating || numeric;
    case OdbcDbms::SQLite: return (floating || numeric) && !std::isnan(value);
    default: return std::isfinite(value);
    }
}
