#include "kernel/field_names.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_row_reader.h"
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/odbc_statement.h"
#include "kernel/odbc/shared_connections.h"
#include "kernel/odbc/sql_lexer.h"
#include "kernel/odbc/sql_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "odbc_fetch_cases.h"

#include "platform/text.h"
#include "support/test_support.h"

namespace {

using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

std::string SqliteConnection(const std::string& path) { return "Driver=SQLite3;" + OdbcAttribute("Database", path); }

// What the sqlite3 shell prints for a query (an independent reader).
std::string Sqlite3(const std::string& path, const std::string& sql)
{
    std::string out;
    EXPECT_EQ(Run("sqlite3 " + ShellQuote(path) + " " + ShellQuote(sql), &out), 0) << sql;
    return out;
}

TEST(OdbcText, ConnectionValuesAreQuotedSoNoValueAddsAnAttribute)
{
    struct Case {
        std::string value, quoted;
    } cases[] = {
        {"plain", "plain"},   {"", ""},
        {"a;b", "{a;b}"},     {"x;Database=/etc/passwd", "{x;Database=/etc/passwd}"},
        {"a}b", "a}b"},       {"a}b;", "{a}}b;}"},
        {"{a}", "{{a}}}"},    {"p=q", "p=q"},
        {" lead", "{ lead}"}, {"zażółć", "zażółć"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OdbcQuoteValue(c.value), c.quoted) << c.value;
    EXPECT_EQ(OdbcAttribute("PWD", "a;b"), "PWD={a;b};");
}

TEST(OdbcText, DatesCountDaysFromTheEndOf1899)
{
    struct Case {
        int y, m, d, h, mi, s;
        double days;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},     {1900, 1, 1, 0, 0, 0, 2},          {2000, 1, 1, 12, 0, 0, 36526.5},
        {1899, 12, 29, 6, 0, 0, -1.25}, {2024, 2, 29, 18, 0, 0, 45351.75}, {1600, 3, 1, 0, 0, 0, -109511},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(OdbcDateToDays(c.y, c.m, c.d, c.h, c.mi, c.s), c.days) << c.y << "-" << c.m;
        int y, m, d, h, mi, s, ns;
        OdbcDaysToDate(c.days, y, m, d, h, mi, s, ns);
        EXPECT_EQ(std::tie(y, m, d, h, mi, s), std::tie(c.y, c.m, c.d, c.h, c.mi, c.s)) << c.days;
    }
}

TEST(OdbcDialect, QuotingLimitingAndLiteralsPerDatabase)
{
    const OdbcDialect sqlite = OdbcDialect::ForDbmsName("SQLite");
    const OdbcDialect pg = OdbcDialect::ForDbmsName("PostgreSQL");
    const OdbcDialect mssql = OdbcDialect::ForDbmsName("Microsoft SQL Server");
    const OdbcDialect access = OdbcDialect::ForDbmsName("ACCESS");
    EXPECT_EQ(sqlite.Kind(), OdbcDbms::SQLite);
    EXPECT_EQ(pg.Kind(), OdbcDbms::PostgreSQL);
    EXPECT_EQ(mssql.Kind(), OdbcDbms::SQLServer);
    EXPECT_EQ(access.Kind(), OdbcDbms::Access);
    EXPECT_EQ(OdbcDialect::ForDbmsName("Oracle").Kind(), OdbcDbms::Generic);

    EXPECT_EQ(pg.QuoteName("dbo.tab\"le"), "\"dbo\".\"tab\"\"le\"");
    EXPECT_EQ(mssql.QuoteName("dbo.ta]b"), "[dbo].[ta]]b]");
    EXPECT_EQ(access.QuoteName("[a.b].c"), "[a.b].[c]");
    EXPECT_EQ(sqlite.SelectTop("a FROM t", 1), "SELECT a FROM t LIMIT 1");
    EXPECT_EQ(mssql.SelectTop("a FROM t", 5), "SELECT TOP 5 a FROM t");
    EXPECT_EQ(access.BooleanLiteral(true), "-1");
    EXPECT_EQ(pg.BooleanLiteral(false), "FALSE");
    EXPECT_EQ(sqlite.CurrentDate(), "date('now')");
    EXPECT_EQ(sqlite.RowIdColumn(), "rowid");
    EXPECT_EQ(pg.RowIdColumn(), "");

    EXPECT_DOUBLE_EQ(access.RoundDecimal(3.14159, 2), 3.14);
    EXPECT_DOUBLE_EQ(access.RoundDecimal(2.5, 0), 2.0); // ties to even
    EXPECT_DOUBLE_EQ(sqlite.RoundDecimal(3.14159, 2), 3.14159);
    EXPECT_FALSE(access.Writable());
}

class OdbcSqlite : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("test.db");
        Sqlite3(path_, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, value REAL, day DATE, "
                       "big BIGINT, flag BIT, data BLOB);"
                       "INSERT INTO t (id, name, value) VALUES (1, 'one', 1.5), (2, 'two', NULL);");
        db_.Open(SqliteConnection(path_));
    }

    TempDir dir_;
    std::string path_;
    OdbcConnection db_;
};

TEST_F(OdbcSqlite, ValuesRoundTripThroughBoundParameters)
{
    ASSERT_TRUE(db_.Connected());
    EXPECT_EQ(db_.Dialect().Kind(), OdbcDbms::SQLite);
    const std::string longText(10000, 'x');
    const std::string nasty = "O'Brien \"; DROP TABLE t; -- zażółć";
    const std::string bytes("\x00\x01\xFF", 3);
    EXPECT_EQ(db_.Execute("INSERT INTO t (id, name, value, day, big, flag, data) VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {Variant(3), Variant(nasty), Variant(-2.25), Variant::FromDate(45351.0),
                           Variant(5000000000LL), Variant(true), Variant::FromBytes(bytes)}),
              1);
    EXPECT_EQ(db_.Execute("INSERT INTO t (id, name, value) VALUES (?, ?, ?)",
                          {Variant(4), Variant(longText), Variant::Null()}),
              1);

    const OdbcResult r =
        db_.Query("SELECT id, name, value, day, big, flag, data FROM t WHERE id >= ? ORDER BY id", {Variant(3)});
    ASSERT_EQ(r.RecordCount(), 2);
    ASSERT_EQ(r.Columns.size(), 7u);
    EXPECT_EQ(r.Rows[0][0].AsInteger(), 3);
    EXPECT_EQ(r.Rows[0][1].AsString(), nasty);
    EXPECT_DOUBLE_EQ(r.Rows[0][2].AsDouble(), -2.25);
    EXPECT_EQ(r.Rows[0][3].Type(), VariantType::Date);
    EXPECT_DOUBLE_EQ(r.Rows[0][3].AsDate(), 45351.0);
    EXPECT_EQ(r.Rows[0][4].AsInt64(), 5000000000LL);
    EXPECT_TRUE(r.Rows[0][5].AsBoolean());
    ASSERT_TRUE(r.Rows[0][6].IsByteArray());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Rows[0][6].Bytes().data()), r.Rows[0][6].Bytes().size()),
              bytes);
    EXPECT_EQ(r.Rows[1][1].AsString(), longText);
    EXPECT_TRUE(r.Rows[1][2].IsNull());
    EXPECT_TRUE(r.Rows[1][3].IsNull());

    // The shell sees the same rows.
    EXPECT_EQ(Sqlite3(path_, "SELECT name, value, big, hex(data) FROM t WHERE id = 3"),
              nasty + "|-2.25|5000000000|0001FF\n");
    EXPECT_EQ(Sqlite3(path_, "SELECT length(name), value IS NULL FROM t WHERE id = 4"), "10000|1\n");
}

// Columns looked up by name: the look-up of ASCII names answers what the
// walk over every column with the full comparison answers, for names of
// any case, unknown names and letters beyond ASCII, also when a column's
// own name is not ASCII.
TEST_F(OdbcSqlite, ColumnsFoundByNameAsAWalkOverThemFindsThem)
{
    Sqlite3(path_, "CREATE TABLE ascii (id INTEGER PRIMARY KEY, Nazwa TEXT, kod_POCZTY TEXT, x REAL);"
                   "CREATE TABLE mixed (id INTEGER PRIMARY KEY, \"Źródło\" TEXT, nazwa TEXT, \"k\" TEXT);");
    const char* names[] = {"id", "ID",     "nazwa",  "NAZWA",  "Kod_poczty", "x",      "X ",
                           "",   "źródło", "ŹRÓDŁO", "zrodlo", "K",          "\u212A", "brak"};
    for (const char* sql : {"SELECT id, nazwa AS \"NAZWA\", * FROM ascii", "SELECT * FROM mixed"}) {
        SCOPED_TRACE(sql);
        OdbcRowSet rows(&db_);
        rows.SetSql(sql);
        rows.Open();
        ASSERT_GE(rows.Columns().size(), 4u);
        for (const char* name : names) {
            // The column spelt so, else the first the field-name rule reads
            // as the name (the layer's own look-up).
            int plain = -1;
            for (std::size_t i = 0; i < rows.Columns().size() && plain < 0; ++i)
                if (rows.Columns()[i].Name == name)
                    plain = static_cast<int>(i);
            for (std::size_t i = 0; i < rows.Columns().size() && plain < 0; ++i)
                if (GisSameFieldName(rows.Columns()[i].Name, name))
                    plain = static_cast<int>(i);
            EXPECT_EQ(rows.FieldIndex(name), plain) << name;
        }
    }
}

TEST_F(OdbcSqlite, ColumnsAndCatalog)
{
    OdbcStatement s(db_);
    s.ExecuteDirect("SELECT id, name AS label, value FROM t");
    const auto& columns = s.Columns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].Name, "id");
    EXPECT_EQ(columns[1].Name, "label");
    OdbcResult described;
    described.Columns = columns;
    EXPECT_EQ(described.ColumnIndex("LABEL"), 1);
    EXPECT_EQ(described.ColumnIndex("nothing"), -1);
    s.CloseCursor();

    EXPECT_EQ(db_.PrimaryKey("t"), std::vector<std::string>{"id"});
    EXPECT_EQ(db_.TableColumns("t"), (std::vector<std::string>{"id", "name", "value", "day", "big", "flag", "data"}));
    EXPECT_TRUE(db_.TableColumns("missing").empty());
    EXPECT_TRUE(db_.PrimaryKey("missing").empty());
}

TEST_F(OdbcSqlite, PreparedStatementRunsManyTimes)
{
    OdbcStatement s(db_);
    s.Prepare("UPDATE t SET value = ? WHERE id = ?");
    for (int id : {1, 2}) {
        const Variant params[] = {Variant(id * 10.0), Variant(id)};
        s.Execute(params);
        EXPECT_EQ(s.RowCount(), 1);
    }
    const Variant none[] = {Variant(0.0), Variant(99)};
    s.Execute(none);
    EXPECT_EQ(s.RowCount(), 0);
    EXPECT_EQ(Sqlite3(path_, "SELECT value FROM t ORDER BY id"), "10.0\n20.0\n");
}

// A statement run again takes each run's values, whatever their kinds and
// lengths: the bindings that stay and the ones made anew.
TEST_F(OdbcSqlite, EachRunOfAPreparedStatementTakesItsOwnValues)
{
    OdbcStatement s(db_);
    s.Prepare("UPDATE t SET name = ?, value = ? WHERE id = ?");
    const std::string longer(3000, 'y');
    struct Case {
        Variant name, value, id;
        std::string shell; // what sqlite3 then reads for the row
    } cases[] = {
        {Variant("a"), Variant(1.5), Variant(1), "a|1.5"},
        {Variant("bb"), Variant(2.5), Variant(1), "bb|2.5"},
        {Variant(longer), Variant::Null(), Variant(1), longer + "|"},
        {Variant("ż"), Variant(7), Variant(1), "ż|7.0"},
        {Variant("c"), Variant(-1.0), Variant(2LL), "c|-1.0"},
        {Variant(std::string()), Variant("8.25"), Variant(2), "|8.25"},
    };
    for (const auto& c : cases) {
        const Variant params[] = {c.name, c.value, c.id};
        s.Execute(params);
        EXPECT_EQ(s.RowCount(), 1);
        EXPECT_EQ(Sqlite3(path_, "SELECT name, value FROM t WHERE id = " + c.id.AsString()), c.shell + "\n")
            << c.shell.substr(0, 20);
    }
    // A query after runs that answered no rows, and a run after a query
    // left open.
    s.ExecuteDirect("SELECT id FROM t WHERE name = ? OR id = ?", std::vector<Variant>{Variant("c"), Variant(1)});
    std::vector<Variant> row;
    ASSERT_TRUE(s.Fetch(row));
    EXPECT_EQ(row[0].AsInteger(), 1);
    s.ExecuteDirect("UPDATE t SET name = ? WHERE id = ?", std::vector<Variant>{Variant("d"), Variant(2)});
    EXPECT_EQ(Sqlite3(path_, "SELECT name, value FROM t ORDER BY id"), "ż|7.0\nd|8.25\n");
}

// Execute keeps statements with parameters prepared by their text: runs of
// one text, of many texts in turn (more than are kept), across a failed run
// and across the ends of transactions give what one-off statements give.
TEST_F(OdbcSqlite, KeptStatementsGiveWhatOneOffStatementsGive)
{
    db_.BeginTransaction();
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 12; ++k) // twelve texts, each its own statement
            EXPECT_EQ(db_.Execute("INSERT INTO t (id, name, value) VALUES (?, ?, " + std::to_string(k) + ")",
                                  {Variant(100 + round * 12 + k), Variant("r" + std::to_string(round))}),
                      1);
    // A failed run leaves the kept statement usable.
    const std::string insert = "INSERT INTO t (id, name) VALUES (?, ?)";
    EXPECT_THROW(db_.Execute(insert, {Variant(1), Variant("dup")}), EOdbcError);
    EXPECT_EQ(db_.Execute(insert, {Variant(200), Variant("after")}), 1);
    db_.Commit();
    EXPECT_EQ(db_.Execute("UPDATE t SET value = ? WHERE id >= ?", {Variant(-1.0), Variant(130)}), 7);
    db_.BeginTransaction();
    EXPECT_EQ(db_.Execute("UPDATE t SET value = ? WHERE id >= ?", {Variant(-2.0), Variant(135)}), 2);
    db_.Rollback();
    EXPECT_EQ(db_.Execute("UPDATE t SET value = ? WHERE id >= ?", {Variant(-3.0), Variant(199)}), 1);

    EXPECT_EQ(Sqlite3(path_, "SELECT count(*), sum(value), min(name), max(name) FROM t WHERE id BETWEEN 100 AND 135"),
              "36|141.0|r0|r2\n"); // 3 x (0 + ... + 11), less 6 + ... + 11, plus six -1
    EXPECT_EQ(Sqlite3(path_, "SELECT name, value FROM t WHERE id = 200"), "after|-3.0\n");
}

TEST_F(OdbcSqlite, TransactionIsSeenByOthersOnlyAfterCommit)
{
    OdbcConnection other;
    other.Open(SqliteConnection(path_));
    auto count = [&](OdbcConnection& c) { return c.Query("SELECT count(*) FROM t").Rows[0][0].AsInteger(); };

    db_.BeginTransaction();
    EXPECT_TRUE(db_.InTransaction());
    db_.Execute("INSERT INTO t (id, name) VALUES (10, 'ten')");
    EXPECT_EQ(count(db_), 3);
    EXPECT_EQ(count(other), 2);
    db_.Commit();
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(count(other), 3);

    db_.BeginTransaction();
    db_.Execute("DELETE FROM t");
    db_.Rollback();
    EXPECT_EQ(count(other), 3);
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM t"), "3\n");

    // Closing with an open transaction rolls it back.
    db_.BeginTransaction();
    db_.Execute("DELETE FROM t");
    db_.Close();
    EXPECT_FALSE(db_.Connected());
    EXPECT_EQ(count(other), 3);
}

TEST_F(OdbcSqlite, ErrorsCarryTheDriversTextAndLeaveTheConnectionUsable)
{
    try {
        db_.Query("SELEC nonsense FROM t");
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
        EXPECT_FALSE(e.SqlState().empty());
    }
    // A constraint broken inside a transaction: the row is not half written.
    db_.BeginTransaction();
    EXPECT_THROW(db_.Execute("INSERT INTO t (id, name) VALUES (?, ?)", {Variant(5), Variant::Null()}), EOdbcError);
    db_.Rollback();
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM t WHERE id = 5"), "0\n");
    EXPECT_EQ(db_.Query("SELECT count(*) FROM t").Rows[0][0].AsInteger(), 2);

    OdbcConnection bad;
    EXPECT_THROW(bad.Open("Driver=NoSuchDriver;Database=x"), EOdbcError);
    EXPECT_FALSE(bad.Connected());
    EXPECT_THROW(OdbcStatement{bad}, EOdbcError);
}

TEST(OdbcSqliteFile, PathsOpenTheFileTheyNameOrNone)
{
    TempDir dir;
    const std::string path = dir.file("a=b }c.db");
    Sqlite3(path, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (42);");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    EXPECT_EQ(db.Query("SELECT x FROM t").Rows.at(0).at(0).AsInteger(), 42);

    // SQLite's driver reads no braces: a ';' in a path cannot reach it
    // whole, and must not open or make anything else.
    OdbcConnection other;
    EXPECT_THROW(other.Open(SqliteConnection(dir.file("x;Database=") + dir.file("y.db"))), EOdbcError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.db")));
}

// SQLite does not hold a text to its declared size: the 20 characters of
// "name" are a bound buffer's first size, and most texts are longer.
TEST(OdbcSqliteFetch, EveryWayOfReadingGivesTheRowsAsWritten)
{
    TempDir dir;
    const std::string path = dir.file("fetch.db");
    Sqlite3(path, "CREATE TABLE f (id INTEGER PRIMARY KEY, name VARCHAR(20), value REAL, big BIGINT, day DATE, "
                  "data BLOB);");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    odbcfetch::Fill(db);

    // The shell counts what was written.
    size_t nonNull[6] = {}, letters = 0;
    for (int i = 1; i <= odbcfetch::kRows; ++i) {
        const auto row = odbcfetch::Row(i);
        for (size_t c = 0; c < row.size(); ++c)
            nonNull[c] += !row[c].IsNull();
        if (!row[1].IsNull())
            for (unsigned char ch : row[1].AsString())
                letters += (ch & 0xC0) != 0x80;
    }
    std::string counts;
    for (size_t n : nonNull)
        counts += std::to_string(n) + "|";
    EXPECT_EQ(Sqlite3(path, "SELECT count(id), count(name), count(value), count(big), count(day), count(data), "
                            "sum(length(name)) FROM f"),
              counts + std::to_string(letters) + "\n");

    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(db, OdbcFetchMode::Values), OdbcFetchMode::Values);
    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(db, OdbcFetchMode::Bound), OdbcFetchMode::Bound);
    // The driver reads no value of a block again (no SQL_GD_BLOCK): it is
    // read a bound row at a time.
    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(db, OdbcFetchMode::Block), OdbcFetchMode::Bound);
}

// Long values are read whole however they come (a first piece that tells
// the length, the rest at once), and a value longer than the connection's
// limit is refused by its column before it is copied, leaving the
// connection usable.
TEST(OdbcSqliteFetch, LongValuesAreReadWholeOrRefusedPastTheLimit)
{
    TempDir dir;
    const std::string path = dir.file("long.db");
    Sqlite3(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, txt TEXT, bin BLOB);"
                  "INSERT INTO t VALUES (1, replace(hex(zeroblob(2000000)), '00', 'ab') || 'z', "
                  "CAST(replace(hex(zeroblob(1000000)), '00', 'cd') AS BLOB));");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    for (const OdbcFetchMode mode : {OdbcFetchMode::Values, OdbcFetchMode::Bound}) {
        SCOPED_TRACE(static_cast<int>(mode));
        OdbcStatement s(db);
        s.SetFetchMode(mode);
        s.ExecuteDirect("SELECT id, txt, bin FROM t");
        const OdbcResult r = s.FetchAll();
        ASSERT_EQ(r.RecordCount(), 1);
        const std::string txt = r.Rows[0][1].AsString();
        EXPECT_EQ(txt.size(), 4000001u);
        EXPECT_EQ(txt.find_first_not_of("ab"), 4000000u);
        EXPECT_EQ(txt.substr(txt.size() - 5), "ababz");
        const auto bytes = r.Rows[0][2].Bytes();
        const std::string bin(bytes.begin(), bytes.end());
        EXPECT_EQ(bin.size(), 2000000u);
        EXPECT_EQ(bin.find_first_not_of("cd"), std::string::npos);
    }

    // SQLite itself refuses to make the longer value on the driver's
    // connection (it cannot say for which column), or to read a row that
    // holds one.
    OdbcLimits limits = db.Limits();
    limits.ValueBytes = 1 << 20;
    db.SetLimits(limits);
    for (const char* sql : {"SELECT id, txt FROM t", "SELECT bin AS dane FROM t", "SELECT zeroblob(4000000) AS x"}) {
        SCOPED_TRACE(sql);
        try {
            db.Query(sql);
            ADD_FAILURE() << "read whole";
        } catch (const EOdbcValueTooLarge& e) {
            EXPECT_EQ(e.Column(), "");
            EXPECT_EQ(e.Bytes(), -1);
            EXPECT_EQ(e.Limit(), 1 << 20);
        }
    }
    limits.ValueBytes = 8 << 20;
    db.SetLimits(limits);
    EXPECT_EQ(db.Query("SELECT length(txt) FROM t").Rows.at(0).at(0).AsInteger(), 4000001);
}

// The whole read of a result is bounded in bytes where the values are
// made: SQLite refuses to make a value longer than the read has left, so
// that a long one is neither made nor spelt out in hexadecimal digits by
// the driver; many small values are counted as they come. The refusal
// says after how many rows, and the connection's own limit is as before.
TEST(OdbcSqliteFetch, AWholeReadIsBoundedInBytesWhereItsValuesAreMade)
{
    using Clock = std::chrono::steady_clock;
    TempDir dir;
    const std::string path = dir.file("gminy.db");
    Sqlite3(path, "CREATE TABLE gminy (id INTEGER PRIMARY KEY, b BLOB);"
                  "INSERT INTO gminy (id) VALUES (1), (2), (3), (4), (5), (6), (7), (8);");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    // What passes a check on a connection of other settings is refused on
    // the driver's own, at once and without the 10^9 bytes.
    db.Execute("PRAGMA query_only = 1");
    auto start = Clock::now();
    EXPECT_THROW(db.Query("SELECT id, zeroblob(CASE WHEN (SELECT query_only FROM pragma_query_only) THEN "
                          "1000000000 ELSE 1 END) AS b FROM gminy"),
                 EOdbcValueTooLarge);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
    db.Execute("PRAGMA query_only = 0");

    OdbcLimits limits = db.Limits();
    limits.ValueBytes = 4 << 20;
    limits.ReadBytes = 6 << 20;
    db.SetLimits(limits);
    db.Execute("UPDATE gminy SET b = zeroblob(2000000)");
    const std::pair<const char*, std::uint64_t> refused[] = {
        // Three blobs of 2 MB, then SQLite refuses to read the row of the
        // fourth.
        {"SELECT id, b FROM gminy", 3},
        // Texts of 3 MB: SQLite refuses to make the third.
        {"SELECT id, replace(hex(zeroblob(1500000)), '00', 'ab') AS t FROM gminy", 2},
        // The driver spells a blob of no declared type out as a text of
        // 4 MB: counted so, the second passes the bound.
        {"SELECT id, zeroblob(2000000) AS z FROM gminy", 1},
        // Small rows, counted: 20,400 of them reach the bound.
        {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 30000) "
         "SELECT x, printf('%0300d', x) AS t FROM n",
         0},
    };
    for (const auto& [sql, rows] : refused) {
        SCOPED_TRACE(sql);
        for (const OdbcFetchMode mode : {OdbcFetchMode::Values, OdbcFetchMode::Bound}) {
            OdbcStatement s(db);
            s.SetFetchMode(mode);
            try {
                s.ExecuteDirect(sql);
                s.FetchAll();
                ADD_FAILURE() << "read whole";
            } catch (const EOdbcReadTooLarge& e) {
                EXPECT_EQ(e.Limit(), 6 << 20);
                if (rows)
                    EXPECT_EQ(e.Rows(), rows);
                else
                    EXPECT_GT(e.Rows(), 20000u);
            }
        }
    }
    // Within the bound the read is whole, and SQLite makes a value up to
    // the connection's limit again.
    const OdbcResult two = db.Query("SELECT id, b FROM gminy WHERE id <= 2");
    ASSERT_EQ(two.RecordCount(), 2);
    EXPECT_EQ(two.Rows[1][1].Bytes().size(), 2000000u);
    EXPECT_EQ(db.Query("SELECT length(zeroblob(3000000)) AS n").Rows.at(0).at(0).AsInteger(), 3000000);
    db.Execute("UPDATE gminy SET b = zeroblob(3000000) WHERE id = 1");
    EXPECT_EQ(Sqlite3(path, "SELECT length(b) FROM gminy WHERE id = 1"), "3000000\n");
}

// Every declared kind SQLite's driver knows, read value by value and bound
// (the fastest way the driver allows): both give the same values, and those
// are SQLite's own: its texts, and its text of each double read back (the
// driver reads every value through that text, of 15 digits).
TEST(OdbcSqliteFetch, BoundReadingGivesWhatReadingValueByValueGives)
{
    TempDir dir;
    const std::string path = dir.file("kinds.db");
    Sqlite3(path,
            "CREATE TABLE k (id INTEGER PRIMARY KEY, i INTEGER, i8 BIGINT, sm SMALLINT, r REAL, d DOUBLE, "
            "num NUMERIC(30,20), dec DECIMAL(10,2), txt TEXT, vc VARCHAR(10), ch CHAR(5), b BOOLEAN, dt DATE, "
            "ts TIMESTAMP, tm TIME, u UUID, bl BLOB);"
            "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 700) "
            "INSERT INTO k SELECT n,"
            " CASE WHEN n % 7 = 0 THEN NULL ELSE n * 2654435 % 2147483647 - 1073741824 END,"
            " CASE WHEN n % 9 = 0 THEN NULL WHEN n % 9 = 1 THEN 9223372036854775807 - n ELSE -9223372036854775807 + n "
            "* 1000003 END,"
            " CASE WHEN n % 5 = 0 THEN NULL ELSE n % 300 - 150 END,"
            " CASE n % 11 WHEN 0 THEN NULL WHEN 1 THEN 9e999 WHEN 2 THEN -9e999 WHEN 3 THEN 1e308"
            "  WHEN 4 THEN 4.9e-324 WHEN 5 THEN -0.0 ELSE n / 3.0 END,"
            " CASE WHEN n % 13 = 0 THEN NULL ELSE n / 7.0 END,"
            " CASE WHEN n % 10 = 0 THEN NULL ELSE '1234567890123456789' || n || '.98765432109876543210' END,"
            " CASE WHEN n % 8 = 0 THEN NULL ELSE n * 1.25 - 300 END,"
            " CASE WHEN n % 17 = 0 THEN NULL WHEN n % 17 = 1 THEN '' WHEN n = 300 THEN replace(hex(zeroblob(6000)), "
            "'00', 'ż€𝄞a') ELSE replace(hex(zeroblob(n % 120)), '00', 'ż€𝄞a') || n END,"
            " CASE WHEN n % 6 = 0 THEN NULL ELSE 'Łódź' || n || ' and more than ten' END,"
            " CASE WHEN n % 4 = 0 THEN NULL ELSE 'ab' END,"
            " CASE WHEN n % 3 = 0 THEN NULL ELSE n % 2 END,"
            " CASE n % 19 WHEN 0 THEN NULL WHEN 1 THEN '0001-01-01' WHEN 2 THEN '9999-12-31' WHEN 3 THEN '1899-12-30'"
            "  ELSE date('2024-02-29', '+' || n || ' days') END,"
            " CASE WHEN n % 23 = 0 THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%f', '2024-12-31 23:59:59', '+' || (n * "
            "0.001234) || ' seconds') END,"
            " CASE WHEN n % 29 = 0 THEN NULL ELSE strftime('%H:%M:%f', '00:00:00.5', '+' || (n * 75) || ' seconds') "
            "END,"
            " CASE WHEN n % 31 = 0 THEN NULL ELSE lower(hex(randomblob(4))) || '-0000-4000-8000-' || "
            "printf('%012d', n) END,"
            " CASE WHEN n % 37 = 0 THEN NULL WHEN n = 301 THEN zeroblob(18000) ELSE randomblob(n % 40) || x'00ff' END"
            " FROM g;");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    // The driver reads no value of a block again: bound rows are its fastest.
    OdbcFetchMode used = OdbcFetchMode::Values;
    const auto plain = odbcfetch::ReadAll(db, "SELECT * FROM k ORDER BY id", OdbcFetchMode::Values, used);
    const auto fast = odbcfetch::ReadAll(db, "SELECT * FROM k ORDER BY id", OdbcFetchMode::Block, used);
    EXPECT_EQ(used, OdbcFetchMode::Bound);
    ASSERT_EQ(plain.size(), 700u);
    odbcfetch::ExpectSameRows(fast, plain);

    const auto shell = odbcfetch::Lines(Sqlite3(path, "SELECT CAST(r AS TEXT), txt, u FROM k ORDER BY id"));
    ASSERT_EQ(shell.size(), fast.size());
    int infinities = 0;
    for (std::size_t r = 0; r < fast.size(); ++r) {
        const auto& row = fast[r];
        const auto& cells = shell[r];
        ASSERT_EQ(cells.size(), 3u);
        const int id = row[0].AsInteger();
        if (row[4].IsNull()) {
            EXPECT_EQ(cells[0], "") << "r of row " << id;
        } else {
            const double expected = std::strtod(cells[0].c_str(), nullptr);
            const double got = row[4].AsDouble();
            infinities += std::isinf(got);
            EXPECT_TRUE(got == expected && std::signbit(got) == std::signbit(expected))
                << "r of row " << id << ": " << odbcfetch::Describe(row[4]) << " for " << cells[0];
        }
        EXPECT_EQ(row[8].IsNull() ? "" : row[8].AsString(), cells[1]) << "txt of row " << id;
        EXPECT_EQ(row[15].IsNull() ? "" : row[15].AsString(), cells[2]) << "u of row " << id;
    }
    EXPECT_GT(infinities, 100);
    EXPECT_EQ(fast[299][8].AsString().size(), std::string("ż€𝄞a").size() * 6000);
    EXPECT_EQ(fast[300][16].Bytes().size(), 18000u);
}

TEST_F(OdbcSqlite, TextsPastEveryBufferLeaveTheRowsBesideThemTheirOwn)
{
    odbcfetch::ExpectLongTextsBesideTheirRows(
        db_, "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 12) SELECT g AS id, "
             "replace(hex(zeroblob(200000 + g)), '00', 'ż𝄞') || g AS txt, 'Łódź ' || g AS name FROM s");
}

// A long text is held whole by a layer's rows wherever it stands (the
// first row, amid the rows read, after the blocks would have grown) at
// every size around the edges of the rows' pages and of a bound buffer, as
// the sqlite3 shell reads it; so is a polygon's WKT in a plain table's
// first row.
TEST_F(OdbcSqlite, LongTextsAreReadWholeInEveryRowAndBlock)
{
    odbcfetch::ExpectLongTextsReadAsTheShellReadsThem(
        db_,
        [](const odbcfetch::EdgeText& text, const odbcfetch::EdgePlace& place) {
            return "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " +
                   std::to_string(place.rows) + ") SELECT g AS id, CASE WHEN g = " + std::to_string(place.row) +
                   " THEN replace(hex(zeroblob(" + std::to_string(text.count) + ")), '00', '" + text.letter +
                   "') ELSE 'wiersz ' || g END AS v FROM s ORDER BY g";
        },
        [this](const std::string& sql) { return Sqlite3(path_, sql); });

    Sqlite3(path_, "CREATE TABLE wkt (id INTEGER PRIMARY KEY, geom TEXT);"
                   "INSERT INTO wkt SELECT 1, 'POLYGON((' || group_concat(p, ', ') || '))' FROM (WITH RECURSIVE "
                   "s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " +
                       std::to_string(odbcfetch::kWktPoints) +
                       ") SELECT printf('%.7f %.7f', 21 + g / 10000.0, 52 + g / 20000.0) AS p FROM s ORDER BY g);"
                       "INSERT INTO wkt VALUES (2, 'POINT(21 52)'), (3, NULL);");
    const auto rows = odbcfetch::ExpectReadAsTheShellReads(
        db_, "SELECT * FROM wkt ORDER BY id", [this](const std::string& sql) { return Sqlite3(path_, sql); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1].AsString().size(), odbcfetch::kWktLength);
    EXPECT_TRUE(rows[2][1].IsNull());
}

TEST(OdbcText, AttributesAreReadAsTheGrammarReadsThem)
{
    OdbcAttributeList attributes;
    ASSERT_TRUE(OdbcAttributes(" Driver={SQLite3};PWD={a;b}}c};x;Database=/d/ż.db", attributes));
    EXPECT_EQ(attributes, (OdbcAttributeList{{"Driver", "SQLite3"}, {"PWD", "a;b}c"}, {"Database", "/d/ż.db"}}));
    // A brace that is not closed would take the rest of the text.
    EXPECT_FALSE(OdbcAttributes("DSN=x;PWD={secret;UID=y", attributes));
    // Nothing after a NUL counts.
    EXPECT_EQ(OdbcAttributeValue(std::string("DSN=a\0;PWD=b", 12), "pwd"), std::nullopt);
    EXPECT_EQ(OdbcAttributeValue("dsn=a;Pwd=b", "PWD"), "b");

    EXPECT_EQ(OdbcWithoutAttribute("DSN=x; PWD={p;w};UID=u", "pwd", nullptr), "DSN=x;UID=u");
    std::string value;
    EXPECT_EQ(OdbcWithoutAttribute("Driver={A};Password=s", "password", &value), "Driver={A};");
    EXPECT_EQ(value, "s");
    EXPECT_EQ(OdbcWithoutAttribute("Driver=A", "PWD", nullptr), "Driver=A");

    // No password stays in a text however it is written.
    const std::tuple<std::string, std::string, std::string> hasla[] = {
        {"DSN=x; PWD={p;w};UID=u", "DSN=x;UID=u", "p;w"},
        {"Driver={A};Password=s", "Driver={A};", "s"},
        {"DSN=x;PWD={tajne", "DSN=x;", "tajne"},
        {"DSN=x;UID=u;Pwd={ta;jne", "DSN=x;UID=u;", "ta;jne"},
        {"Provider=MSDASQL.1 Password=tajne;User ID=jan", "Provider=MSDASQL.1 ;User ID=jan", "tajne"},
        {"Provider=MSDASQL.1;User ID=jan PWD=tajne;Data Source=gis", "Provider=MSDASQL.1;User ID=jan ;Data Source=gis",
         "tajne"},
        {"Data Source=a.mdb;Jet OLEDB:Database Password=\"tajne\";Mode=Share Deny None", "Data Source=a.mdb;Mode=Share Deny None",
         "tajne"},
        {"Data Source=a.mdb;Jet OLEDB:New Database Password=\"\";Mode=1", "Data Source=a.mdb;Jet OLEDB:New Database Password=\"\";Mode=1",
         ""},
        {"DSN=x;UID=PWDuser;Persist Security Info=True", "DSN=x;UID=PWDuser;Persist Security Info=True", ""},
    };
    for (const auto& [tekst, bez, haslo] : hasla) {
        std::string wyjete;
        EXPECT_EQ(OdbcWithoutPasswords(tekst, &wyjete), bez) << tekst;
        EXPECT_EQ(wyjete, haslo) << tekst;
    }
    // Every password reaches the replacer with its key, not only the first.
    std::string klucze;
    EXPECT_EQ(OdbcReplacePasswords("DSN=x;PWD={p;w};Jet OLEDB:Database Password=\"b\";UID=u PWD=c;Mode=1",
                                   [&](std::string_view klucz, const std::string& wartosc) -> std::optional<std::string> {
                                       klucze += std::string(klucz) + "=" + wartosc + "|";
                                       if (wartosc == "b")
                                           return std::nullopt;
                                       return std::string(klucz) + "=*;";
                                   }),
              "DSN=x;PWD=*;Jet OLEDB:Database Password=\"b\";UID=u PWD=*;;Mode=1");
    EXPECT_EQ(klucze, "PWD=p;w|Jet OLEDB:Database Password=b|PWD=c|");

    // The drivers the program tunes get their options unless the text sets
    // them already; how PostgreSQL's fetches rows, which bounds the memory
    // of a read, and how long SQLite's waits for a locked file, which the
    // program's own wait must be able to end, are the program's whatever
    // the text says.
    const std::tuple<std::string, OdbcDriverKind, std::string> tuned[] = {
        {"Driver=SQLite3;Database=a.db", OdbcDriverKind::SQLite,
         "Driver=SQLite3;Database=a.db;StepAPI=1;Timeout=1;"},
        {"DSN=m;stepapi=0;TIMEOUT=5", OdbcDriverKind::SQLite, "DSN=m;stepapi=0;Timeout=1;"},
        {"DSN=pg;", OdbcDriverKind::PostgreSQL, "DSN=pg;Protocol=7.4-0;UseDeclareFetch=1;Fetch=1;BoolsAsChar=0;"},
        {"DSN=pg;BoolsAsChar=1", OdbcDriverKind::PostgreSQL,
         "DSN=pg;BoolsAsChar=1;Protocol=7.4-0;UseDeclareFetch=1;Fetch=1;"},
        {"DSN=pg;usedeclarefetch=0;FETCH=100000;Protocol=7.4-0", OdbcDriverKind::PostgreSQL,
         "DSN=pg;Protocol=7.4-0;UseDeclareFetch=1;Fetch=1;BoolsAsChar=0;"},
        {"DSN=other", OdbcDriverKind::Other, "DSN=other"},
    };
    for (const auto& [text, kind, expected] : tuned)
        EXPECT_EQ(OdbcTunedConnectionString(text, kind, OdbcLimits{}), expected) << text;

    // The installed drivers are known by their files: SQLite's takes no
    // UTF-16 text, PostgreSQL's does.
    const OdbcDriverFacts sqlite = OdbcDriverOf("Driver=SQLite3;Database=x");
    EXPECT_EQ(sqlite.Kind, OdbcDriverKind::SQLite);
    EXPECT_EQ(sqlite.Unicode, std::optional<bool>(false));
    const OdbcDriverFacts pg = OdbcDriverOf("Driver={PostgreSQL Unicode};Servername=x");
    EXPECT_EQ(pg.Kind, OdbcDriverKind::PostgreSQL);
    EXPECT_EQ(pg.Unicode, std::optional<bool>(true));
    EXPECT_EQ(OdbcDriverOf("Driver=NoSuchDriver").Unicode, std::nullopt);
}

TEST(OdbcText, SharedConnectionsAreKeyedByTheExactValues)
{
    const std::string key = TGIS_SharedConnections::Key("Driver=SQLite3;Database=/d/A.db;PWD=Secret");
    EXPECT_EQ(TGIS_SharedConnections::Key("  driver=SQLite3;DATABASE=/d/A.db;pwd=Secret; "), key);
    for (const char* other :
         {"Driver=SQLite3;Database=/d/a.db;PWD=Secret", "Driver=SQLite3;Database=/d/A.db;PWD=secret",
          "Driver=sqlite3;Database=/d/A.db;PWD=Secret"})
        EXPECT_NE(TGIS_SharedConnections::Key(other), key) << other;

    // Two files whose names differ in letter case are two databases.
    TempDir dir;
    Sqlite3(dir.file("A.db"), "CREATE TABLE t (x); INSERT INTO t VALUES ('A');");
    Sqlite3(dir.file("a.db"), "CREATE TABLE t (x); INSERT INTO t VALUES ('a');");
    TGIS_SharedConnections shared;
    OdbcConnection* upper = shared.Open(SqliteConnection(dir.file("A.db")));
    OdbcConnection* lower = shared.Open(SqliteConnection(dir.file("a.db")));
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper->Query("SELECT x FROM t").Rows.at(0).at(0).AsString(), "A");
    EXPECT_EQ(lower->Query("SELECT x FROM t").Rows.at(0).at(0).AsString(), "a");
    shared.Release(upper);
    shared.Release(lower);
    EXPECT_EQ(shared.Count(), 0u);
}

// A whole second written back as days is the same whole second: rounded
// to the millisecond, not cut short by the double's last bits.
TEST(OdbcText, TimesOfDayComeBackToTheMillisecond)
{
    for (double day : {45000.0, -18000.0}) {
        for (int second = 0; second < 86400; ++second) {
            const int hour = second / 3600, minute = second / 60 % 60, sec = second % 60;
            int y, mo, d, h, mi, s, ns;
            OdbcDaysToDate(OdbcDateToDays(day > 0 ? 2023 : 1850, 3, 15, hour, minute, sec), y, mo, d, h, mi, s, ns);
            ASSERT_EQ(std::tie(y, mo, d, h, mi, s, ns), std::tie(y, mo, d, hour, minute, sec, ns)) << second;
            ASSERT_EQ(ns, 0) << second;
            ASSERT_EQ(d, 15);
        }
    }
    int y, mo, d, h, mi, s, ns;
    OdbcDaysToDate(OdbcDateToDays(2024, 5, 6, 12, 34, 56.789), y, mo, d, h, mi, s, ns);
    EXPECT_EQ(std::tie(h, mi, s, ns), std::make_tuple(12, 34, 56, 789000000));
    // The last half millisecond of a day stays in that day.
    for (const double second : {59.9995, 59.9996, 59.999999}) {
        OdbcDaysToDate(OdbcDateToDays(2024, 12, 31, 23, 59, second), y, mo, d, h, mi, s, ns);
        EXPECT_EQ(std::tie(y, mo, d, h, mi, s, ns), std::make_tuple(2024, 12, 31, 23, 59, 59, 999000000)) << second;
    }
    OdbcDaysToDate(OdbcDateToDays(2024, 12, 31, 23, 59, 59.9994), y, mo, d, h, mi, s, ns);
    EXPECT_EQ(std::tie(y, mo, d, h, mi, s, ns), std::make_tuple(2024, 12, 31, 23, 59, 59, 999000000));
    OdbcDaysToDate(OdbcDateToDays(2024, 12, 31, 12, 0, 59.9996), y, mo, d, h, mi, s, ns);
    EXPECT_EQ(std::tie(y, mo, d, h, mi, s, ns), std::make_tuple(2024, 12, 31, 12, 1, 0, 0));

    const std::pair<const char*, double> times[] = {
        {"12:34:56.789", (12 * 3600 + 34 * 60 + 56.789) / 86400},
        {"00:00:00", 0},
        {"23:59:59", 86399.0 / 86400},
        {"08:05", (8 * 3600 + 5 * 60) / 86400.0},
        {"12:00:00+02", 0.5},
        {" 06:00:00.5 ", (6 * 3600 + 0.5) / 86400},
    };
    for (const auto& [text, days] : times) {
        double got = -1;
        EXPECT_TRUE(OdbcTimeTextToDays(text, got)) << text;
        EXPECT_NEAR(got, days, 1e-12) << text;
    }
    double ignored = 0;
    for (const char* text : {"", "noon", "2020-01-01 10:00:00", "12", "12:xx"})
        EXPECT_FALSE(OdbcTimeTextToDays(text, ignored)) << text;
}

TEST(OdbcText, StatementsAreCountedAsEachDatabaseReadsThem)
{
    constexpr OdbcDbms L = OdbcDbms::SQLite, P = OdbcDbms::PostgreSQL, G = OdbcDbms::Generic;
    const std::tuple<std::string, OdbcDbms, int> cases[] = {
        {"SELECT * FROM gminy", L, 1},
        {"SELECT * FROM gminy;", L, 1},
        {"SELECT * FROM gminy; -- koniec\n ; ", L, 1},
        {"SELECT * FROM gminy; DELETE FROM ofiara", L, 2},
        {"SELECT 'a;b', \"c;d\" FROM t /* ; */", L, 1},
        {"SELECT 'it''s; fine' FROM t", L, 1},
        {"SELECT [a;b], `c;d` FROM t", L, 1},
        {"SELECT 1 /* a /* b */ ; DELETE FROM t", L, 2}, // SQLite's comments do not nest
        {"SELECT 1; /* tail", L, 1},
        {"", L, 0},
        // A line comment ends at a carriage return on PostgreSQL, at a line
        // feed only on SQLite.
        {"SELECT * FROM gminy -- komentarz\r; COMMIT; DELETE FROM ofiara", P, 3},
        {"SELECT * FROM gminy -- komentarz\r\n; DELETE FROM ofiara", P, 2},
        {"SELECT * FROM gminy -- komentarz\r; DELETE FROM ofiara", L, 1},
        {"SELECT * FROM gminy -- komentarz\r; DELETE FROM ofiara", G, 2},
        {"SELECT * FROM gminy -- komentarz", P, 1},
        // PostgreSQL nests block comments; an unknown database is read both
        // ways and the count that refuses more holds.
        {"SELECT 1 /* /* */ ; DELETE FROM t; */", P, 1},
        {"SELECT 1 /* /* */ */ ; DELETE FROM t", P, 2},
        {"SELECT 1 /* /* */ ; DELETE FROM t; */", G, 3},
        {"SELECT 1 /* /* */ */ ; DELETE FROM t", L, 2},
        // PostgreSQL's own quotes: an escaped quote does not end an E'' text,
        // a dollar quote hides its semicolons, a name may hold '$'; brackets
        // are subscripts there.
        {"SELECT E'\\'' ; DELETE FROM ofiara; SELECT ''", P, 3},
        {"SELECT E'\\'' ; DELETE FROM ofiara; SELECT ''", L, 1},
        {"SELECT $$;$$, $t$ ; $x$ ; $t$ FROM t", P, 1},
        {"SELECT $$'$$; DELETE FROM ofiara; SELECT '$$'", P, 3},
        {"SELECT a$b$; DELETE FROM t; SELECT $b$", P, 3},
        {"SELECT $1; DELETE FROM t", P, 2},
        {"SELECT a[1]; DELETE FROM t; SELECT ']'", P, 3},
        // A backslash escapes on some unknown databases and not on others.
        {"SELECT 'a\\'; DELETE FROM t; SELECT '' FROM t", G, 3},
    };
    for (const auto& [sql, dbms, count] : cases)
        EXPECT_EQ(SqlStatementCount(sql, SqlSyntax::Of(dbms)), count) << sql << " " << static_cast<int>(dbms);
}

// A value goes in where its marker stands as data of that place, never as
// SQL; where no form is safe, it is refused.
TEST(OdbcText, AValueTakesTheFormOfWhereItsMarkerStands)
{
    constexpr OdbcDbms L = OdbcDbms::SQLite, P = OdbcDbms::PostgreSQL, G = OdbcDbms::Generic,
                       S = OdbcDbms::SQLServer, A = OdbcDbms::Access;
    struct Case {
        const char* sql;
        std::string value;
        OdbcDbms dbms;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"SELECT * FROM g WHERE n = '[G]'", "Kutno' OR '1'='1", P, "SELECT * FROM g WHERE n = 'Kutno'' OR ''1''=''1'"},
        {"SELECT * FROM g WHERE n = '[G]'", "a\\' OR 1=1 --", P, "SELECT * FROM g WHERE n = 'a\\'' OR 1=1 --'"},
        {"SELECT * FROM g WHERE n = E'[G]'", "a\\' OR 1=1", P, "SELECT * FROM g WHERE n = E'a\\\\'' OR 1=1'"},
        {"SELECT * FROM g WHERE n = '%[G]%'", "x", L, "SELECT * FROM g WHERE n = '%x%'"},
        {"SELECT * FROM g WHERE n = [G]", "Kutno' OR '1'='1", P, "SELECT * FROM g WHERE n = 'Kutno'' OR ''1''=''1'"},
        {"SELECT * FROM g WHERE n = [G]", "1 OR 1=1", L, "SELECT * FROM g WHERE n = '1 OR 1=1'"},
        {"SELECT * FROM g WHERE r = ROK", "2020", L, "SELECT * FROM g WHERE r = 2020"},
        {"SELECT * FROM g WHERE r = 1 -ROK", "-1", P, "SELECT * FROM g WHERE r = 1 -(-1)"},
        {"SELECT * FROM TAB", "public.gminy", P, "SELECT * FROM public.gminy"},
        {"SELECT * FROM T_TAB", "gminy", P, "SELECT * FROM T_gminy"},
        {"SELECT * FROM T_TAB", "g; DELETE FROM t", P, nullptr},
        {"SELECT \"TAB\" FROM t", "a\"; DELETE", P, "SELECT \"a\"\"; DELETE\" FROM t"},
        // A ']' in a [name]: doubled where the server reads "]]" so, a
        // double-quoted name where [ ] and " " read alike, else refused.
        {"SELECT [TAB] FROM t", "a]; DELETE", S, "SELECT [a]]; DELETE] FROM t"},
        {"SELECT [TAB] FROM t", "a]; DELETE", L, "SELECT \"a]; DELETE\" FROM t"},
        {"SELECT [x\"TAB], [TAB] FROM [t]", "a]\"", L, "SELECT \"x\"\"a]\"\"\", \"a]\"\"\" FROM [t]"},
        {"SELECT [TAB", "a]", L, "SELECT \"a]"},
        {"SELECT [TAB] FROM t", "a]", A, nullptr},
        {"SELECT [TAB] FROM t", "a", L, "SELECT [a] FROM t"},
        {"SELECT $$ X $$", "a$$; DELETE", P, nullptr},
        {"SELECT 1 -- X\n", "\n; DELETE FROM t", P, "SELECT 1 -- X\n"},
        {"SELECT 1 /* X */", "*/; DELETE FROM t", P, "SELECT 1 /* X */"},
        {"SELECT 'X'", "a\\b", G, nullptr},
        {"SELECT 'X'", "a\\b", L, "SELECT 'a\\b'"},
        {"SELECT 'X'", std::string("a\0b", 3), L, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " <- " + c.value);
        const std::string marker = std::string(c.sql).find("[G]") != std::string::npos   ? "[G]"
                                   : std::string(c.sql).find("ROK") != std::string::npos ? "ROK"
                                   : std::string(c.sql).find("TAB") != std::string::npos ? "TAB"
                                                                                          : "X";
        if (c.expected) {
            EXPECT_EQ(SqlWithValue(c.sql, marker, c.value, SqlSyntax::Of(c.dbms)), c.expected);
        } else {
            EXPECT_THROW(SqlWithValue(c.sql, marker, c.value, SqlSyntax::Of(c.dbms)), ESqlValuePlacement);
        }
    }
}

// SQLite reads the name a ']' was placed into as the column of that name,
// and a statement counted with its rule is one statement.
TEST(OdbcSqliteFile, AValueWithABracketNamesItsColumn)
{
    TempDir dir;
    const std::string path = dir.file("nazwy.db");
    Sqlite3(path, "CREATE TABLE t (\"a]b\" TEXT, \"p a]\"\"q\" TEXT, a TEXT);"
                  "INSERT INTO t VALUES ('kolumna', 'druga', 'zla');");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    const SqlSyntax sqlite = SqlSyntax::Of(OdbcDbms::SQLite);
    for (const auto& [sql, value, expected] : {std::tuple<std::string, std::string, std::string>{
                                                   "SELECT [:POLE] FROM t", "a]b", "kolumna"},
                                               {"SELECT [p :POLE] FROM t", "a]\"q", "druga"}}) {
        const std::string placed = SqlWithValue(sql, ":POLE", value, sqlite);
        SCOPED_TRACE(placed);
        EXPECT_EQ(SqlStatementCount(placed, sqlite), 1);
        const OdbcResult r = db.Query(placed);
        ASSERT_EQ(r.RecordCount(), 1);
        EXPECT_EQ(r.Rows[0][0].AsString(), expected);
    }
}

// SQLite's driver takes no UTF-16: the letters of statements, names, paths
// and messages reach it and come back through the narrow calls intact.
TEST(OdbcSqliteFile, LettersBeyondLatin1ReachTheDriverIntact)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("Dział"));
    const std::string path = dir.file("Dział/gminy ż.db");
    Sqlite3(path, "CREATE TABLE \"Dział Ąę\" (nazwa TEXT, \"ludność\" INTEGER);"
                  "INSERT INTO \"Dział Ąę\" VALUES ('Łódź', 670000), ('Kutno', 43000);");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    EXPECT_FALSE(db.Unicode());
    const OdbcResult r = db.Query("SELECT \"ludność\", nazwa FROM \"Dział Ąę\" WHERE nazwa = 'Łódź'");
    ASSERT_EQ(r.RecordCount(), 1);
    EXPECT_EQ(r.Columns[0].Name, "ludność");
    EXPECT_EQ(r.Rows[0][1].AsString(), "Łódź");
    EXPECT_EQ(db.TableColumns("Dział Ąę"), (std::vector<std::string>{"nazwa", "ludność"}));
    db.Execute("UPDATE \"Dział Ąę\" SET nazwa = 'Żółć' WHERE \"ludność\" < 50000");
    EXPECT_EQ(Sqlite3(path, "SELECT nazwa FROM \"Dział Ąę\" ORDER BY 1"), "Łódź\nŻółć\n");
    try {
        db.Query("SELECT * FROM \"Źdźbło\"");
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("Źdźbło"), std::string::npos) << e.what();
    }
    // Nothing was made at a narrowed path.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u);

    // A data source of the user's whose name has such letters: its driver
    // is found, so the text goes to it the same way. (Connecting through it
    // is left out: the driver leaks what it reads of a data source.)
    const std::string ini = dir.file("odbc.ini");
    std::ofstream(ini) << "[Gminy Łódź]\nDriver=SQLite3\nDatabase=" << path << "\n";
    const char* before = std::getenv("ODBCINI");
    const std::string saved = before ? before : "";
    setenv("ODBCINI", ini.c_str(), 1);
    const OdbcDriverFacts facts = OdbcDriverOf("DSN=Gminy Łódź");
    EXPECT_EQ(facts.Kind, OdbcDriverKind::SQLite);
    EXPECT_EQ(facts.Unicode, std::optional<bool>(false));
    EXPECT_EQ(OdbcDriverOf("DSN=Gminy Lodz").Kind, OdbcDriverKind::Other);
    if (before)
        setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
}

// SQLite keeps any integer in an INTEGER column, a time with its fraction
// in a TIME column and bytes in a BLOB: each reads back as it stands.
TEST(OdbcSqliteFile, ValuesReadAsTheColumnHoldsThem)
{
    TempDir dir;
    const std::string path = dir.file("v.db");
    Sqlite3(path, "CREATE TABLE v (i INTEGER, t TIME, b BLOB, f BOOLEAN);"
                  "INSERT INTO v VALUES (9223372036854775807, '12:34:56.789', x'00ff0041', 1),"
                  "(-9223372036854775808, '23:59:59', x'', 0), (7, NULL, NULL, NULL);");
    OdbcConnection db;
    db.Open(SqliteConnection(path));
    const OdbcResult r = db.Query("SELECT i, t, b, f FROM v ORDER BY rowid");
    ASSERT_EQ(r.RecordCount(), 3);
    EXPECT_EQ(r.Rows[0][0].Type(), VariantType::Int64);
    EXPECT_EQ(r.Rows[0][0].AsInt64(), std::numeric_limits<long long>::max());
    EXPECT_EQ(r.Rows[1][0].AsInt64(), std::numeric_limits<long long>::min());
    EXPECT_EQ(r.Rows[2][0].Type(), VariantType::Integer);
    EXPECT_EQ(r.Rows[0][1].Type(), VariantType::Date);
    EXPECT_NEAR(r.Rows[0][1].AsDate() * 86400, 12 * 3600 + 34 * 60 + 56.789, 1e-6);
    EXPECT_NEAR(r.Rows[1][1].AsDate() * 86400, 86399, 1e-6);
    ASSERT_TRUE(r.Rows[0][2].IsByteArray());
    EXPECT_EQ(r.Rows[0][2].Bytes().size(), 4u);
    EXPECT_EQ(r.Rows[0][2].Bytes()[0], 0);
    EXPECT_TRUE(r.Rows[1][2].IsByteArray());
    EXPECT_TRUE(r.Rows[1][2].Bytes().empty());
    EXPECT_EQ(r.Rows[0][3].Type(), VariantType::Boolean);
}
} // namespace
