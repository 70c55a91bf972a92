#pragma once
// What differs between the databases reached over ODBC when the program
// writes SQL itself: how names are quoted, how the first rows are taken,
// today's date, Boolean literals, how a row is identified when a table has
// no key, and how a decimal value is stored.
#include <cstdint>
#include <string>
#include <string_view>

enum class OdbcDbms : std::uint8_t { Generic, SQLite, PostgreSQL, SQLServer, Access };

class OdbcDialect {
public:
    explicit OdbcDialect(OdbcDbms kind = OdbcDbms::Generic) : kind_(kind) {}
    // The dialect of a database by the name its driver reports
    // (SQL_DBMS_NAME: "SQLite", "PostgreSQL", "Microsoft SQL Server",
    // "ACCESS"...); Generic for any other.
    static OdbcDialect ForDbmsName(std::string_view dbmsName);

    OdbcDbms Kind() const { return kind_; }

    // A name quoted so that it stands as one identifier: [name] for SQL
    // Server and Access, "name" for the others, the closing character
    // doubled inside. A dotted name is quoted part by part; a part that is
    // already quoted stays as it is.
    std::string QuoteName(std::string_view name) const;
    // One part of a name quoted whole, dots and quotes in it included.
    std::string QuoteIdentifier(std::string_view part) const;
    // "SELECT <rest>" limited to its first n rows: TOP n for SQL Server and
    // Access, LIMIT n at the end for the others. `rest` is what follows
    // SELECT.
    std::string SelectTop(std::string_view rest, int n) const;
    // An expression for today's date.
    std::string CurrentDate() const;
    // An expression for the present moment, date and time of day.
    std::string CurrentTimestamp() const;
    // Literals for True and False (Access stores True as -1).
    std::string BooleanLiteral(bool value) const;
    // A column that identifies a row of any table that has no key (SQLite's
    // rowid); empty when the database has none that stays stable.
    std::string RowIdColumn() const;
    // Whether decimal values are rounded to the column's scale before they
    // are written (Access keeps exact decimals only so).
    bool RoundsDecimals() const { return kind_ == OdbcDbms::Access; }
    // The value rounded to `scale` decimal places, ties to even, when the
    // dialect rounds decimals; else unchanged.
    double RoundDecimal(double value, int scale) const;
    // The database can be written through its driver (the Access driver
    // reads only).
    bool Writable() const { return kind_ != OdbcDbms::Access; }
    // Whether a column of that SQL type (SQL_DOUBLE, SQL_NUMERIC...) keeps
    // `value` when it is not finite: PostgreSQL's floating and numeric
    // columns keep NaN and the infinities, SQLite's the infinities only (a
    // NaN becomes NULL there), the others none.
    bool HoldsNonFinite(short sqlType, double value) const;

private:
    OdbcDbms kind_;
};
