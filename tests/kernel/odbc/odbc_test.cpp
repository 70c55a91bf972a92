#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"

#include <gtest/gtest.h>

#include "odbc_fetch_cases.h"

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

} // namespace
