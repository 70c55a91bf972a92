#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"

#include <gtest/gtest.h>

#include "odbc_fetch_cases.h"

#include "harness/postgres_server.h"
#include "support/stalled_server.h"

#include <chrono>

namespace {

using harness::PostgresServer;

std::string Superuser(const PostgresServer& pg, const std::string& db)
{
    return pg.OdbcConnectionString(db) + "Uid=postgres;";
}

class OdbcPostgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = pg_.CreateDatabase();
        pg_.Psql("CREATE TABLE t (id integer PRIMARY KEY, name varchar(20) NOT NULL, value double precision, "
                 "amount numeric(10,2), day date, flag boolean);"
                 "INSERT INTO t VALUES (1, 'one', 1.5, 2.25, '2024-02-29', true), (2, 'two', NULL, NULL, NULL, NULL);",
                 db_);
        c_.Open(Superuser(pg_, db_));
    }

    PostgresServer& pg_ = PostgresServer::Shared();
    std::string db_;
    OdbcConnection c_;
};

// The server reads a described text as one whole: a second statement that
// the driver's own reading misses (after a comment the server ends at a
// carriage return) is refused, and nothing of it runs.
TEST_F(OdbcPostgres, ADescribedTextIsOneStatementOrRefused)
{
    OdbcStatement one(c_);
    one.Describe("SELECT id FROM t -- c\n");
    EXPECT_EQ(one.Columns().size(), 1u);
    OdbcStatement two(c_);
    try {
        two.Describe("SELECT id FROM t -- c\r; DELETE FROM t");
        ADD_FAILURE() << "a text of two statements was described";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("multiple commands"), std::string::npos) << e.what();
    }
    EXPECT_EQ(pg_.Psql("SELECT count(*) FROM t", db_), "2\n");
}

TEST_F(OdbcPostgres, ValuesAndMetadataOfARealServer)
{
    EXPECT_EQ(c_.Dialect().Kind(), OdbcDbms::PostgreSQL);
    OdbcStatement s(c_);
    s.ExecuteDirect("SELECT id, name, value, amount, day, flag FROM t ORDER BY id");
    const auto columns = s.Columns();
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_FALSE(columns[1].Nullable);
    EXPECT_EQ(columns[1].Size, 20);
    EXPECT_EQ(columns[3].Scale, 2);
    EXPECT_EQ(columns[1].BaseTable, "t");
    const OdbcResult r = s.FetchAll();
    ASSERT_EQ(r.RecordCount(), 2);
    EXPECT_EQ(r.Rows[0][1].AsString(), "one");
    EXPECT_DOUBLE_EQ(r.Rows[0][3].AsDouble(), 2.25);
    EXPECT_DOUBLE_EQ(r.Rows[0][4].AsDate(), 45351.0);
    EXPECT_TRUE(r.Rows[0][5].AsBoolean());
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(r.Rows[1][i].IsNull()) << i;
    EXPECT_EQ(c_.PrimaryKey("public.t"), std::vector<std::string>{"id"});

    c_.Execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", {Variant(3), Variant("zażółć 'x'"), Variant(-0.5),
                                                           Variant(7.125), Variant::FromDate(2.0), Variant(false)});
    EXPECT_EQ(pg_.Psql("SELECT name, value, amount, day, flag FROM t WHERE id = 3", db_),
              "zażółć 'x'|-0.5|7.13|1900-01-01|f\n");
    // An over-long text is refused whole, with the server's words.
    try {
        c_.Execute("UPDATE t SET name = ? WHERE id = 3", {Variant(std::string(30, 'x'))});
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
    }
    EXPECT_EQ(pg_.Psql("SELECT name FROM t WHERE id = 3", db_), "zażółć 'x'\n");
}

// One text run with values of different kinds, as a row set writes what
// each record holds: every run gives what a one-off statement gives.
TEST_F(OdbcPostgres, KeptStatementsTakeValuesOfAnyKind)
{
    const std::string update = "UPDATE t SET value = ?, amount = ? WHERE id = ?";
    const Variant values[][3] = {
        {Variant(4), Variant(5), Variant(1)},
        {Variant(1.25), Variant(2.5), Variant(1)},
        {Variant::Null(), Variant("3.75"), Variant(2)},
        {Variant("6.5"), Variant::Null(), Variant(2LL)},
    };
    for (const auto& v : values)
        EXPECT_EQ(c_.Execute(update, std::span<const Variant>(v, 3)), 1);
    EXPECT_EQ(pg_.Psql("SELECT id, value, amount FROM t ORDER BY id", db_), "1|1.25|2.50\n2|6.5|\n");
}

TEST_F(OdbcPostgres, OthersSeeATransactionOnlyAfterCommit)
{
    auto count = [&] { return pg_.Psql("SELECT count(*) FROM t", db_); };
    c_.BeginTransaction();
    c_.Execute("INSERT INTO t (id, name) VALUES (10, 'ten')");
    c_.Execute("UPDATE t SET name = 'uno' WHERE id = 1");
    EXPECT_EQ(count(), "2\n");
    EXPECT_EQ(pg_.Psql("SELECT name FROM t WHERE id = 1", db_), "one\n");
    c_.Commit();
    EXPECT_EQ(count(), "3\n");
    EXPECT_EQ(pg_.Psql("SELECT name FROM t WHERE id = 1", db_), "uno\n");

    c_.BeginTransaction();
    c_.Execute("DELETE FROM t");
    EXPECT_THROW(c_.Execute("INSERT INTO t (id, name) VALUES (1, 'again'), (1, 'twice')"), EOdbcError);
    c_.Rollback();
    EXPECT_EQ(count(), "3\n");
    // The connection goes on after the failed transaction.
    EXPECT_EQ(c_.Query("SELECT count(*) FROM t").Rows[0][0].AsInteger(), 3);
}

TEST_F(OdbcPostgres, PasswordsWithSeparatorsAndLettersLogIn)
{
    const std::string password = "a;b}c={d}ł;Pwd=x";
    pg_.Psql("CREATE ROLE gevra_user LOGIN PASSWORD '" + password + "'; GRANT SELECT ON t TO gevra_user;", db_);
    const std::string base = pg_.OdbcConnectionString(db_) + OdbcAttribute("Uid", "gevra_user");
    OdbcConnection c;
    c.Open(base + OdbcAttribute("Pwd", password));
    EXPECT_EQ(c.Query("SELECT current_user").Rows.at(0).at(0).AsString(), "gevra_user");
    try {
        c.Open(base + OdbcAttribute("Pwd", "a;b}c={d}ł"));
        FAIL() << "a wrong password logged in";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
        EXPECT_TRUE(e.LoginRefused());
        EXPECT_FALSE(e.LinkFailed());
    }
    EXPECT_FALSE(c.Connected());
}

TEST_F(OdbcPostgres, EveryWayOfReadingGivesTheRowsAsWritten)
{
    pg_.Psql("CREATE TABLE f (id integer PRIMARY KEY, name text, value double precision, big bigint, day timestamp, "
             "data bytea)",
             db_);
    odbcfetch::Fill(c_);
    EXPECT_EQ(pg_.Psql("SELECT count(name), sum(length(name)), count(data) FROM f WHERE id % 50 = 10", db_),
              "12|3658|9\n");
    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(c_, OdbcFetchMode::Values), OdbcFetchMode::Values);
    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(c_, OdbcFetchMode::Bound), OdbcFetchMode::Bound);
    EXPECT_EQ(odbcfetch::ExpectRowsAsWritten(c_, OdbcFetchMode::Block), OdbcFetchMode::Block);
}

TEST(OdbcPostgresDrop, AServerThatGoesAwayMidReadGivesAnErrorNotACrash)
{
    PostgresServer pg; // its own server: this test stops it
    pg.Psql("CREATE TABLE big AS SELECT g AS id, repeat('x', 100) AS pad FROM generate_series(1, 5000) g");
    OdbcConnection c;
    // Rows come in small batches, so the read still needs the server.
    c.Open(Superuser(pg, "postgres") + "UseDeclareFetch=1;Fetch=10;");
    c.BeginTransaction();
    OdbcStatement s(c);
    s.ExecuteDirect("SELECT id, pad FROM big ORDER BY id");
    std::vector<Variant> row;
    ASSERT_TRUE(s.Fetch(row));
    EXPECT_EQ(row[0].AsInteger(), 1);
    pg.Stop();
    try {
        while (s.Fetch(row)) {
        }
        FAIL() << "the read went on without its server";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("server closed the connection"), std::string::npos) << e.what();
    }
    EXPECT_THROW(c.Rollback(), EOdbcError);
    EXPECT_FALSE(c.InTransaction());
    EXPECT_FALSE(c.Connected());
}

TEST_F(OdbcPostgres, BooleansAndTimesReadAsTheyAre)
{
    const OdbcResult r = c_.Query("SELECT true AS t, false AS f, time '12:34:56.789' AS tm, time '23:59:59' AS end_");
    ASSERT_EQ(r.RecordCount(), 1);
    EXPECT_EQ(r.Rows[0][0].Type(), VariantType::Boolean);
    EXPECT_TRUE(r.Rows[0][0].AsBoolean());
    EXPECT_FALSE(r.Rows[0][1].AsBoolean());
    EXPECT_NEAR(r.Rows[0][2].AsDate() * 86400, 12 * 3600 + 34 * 60 + 56.789, 1e-6);
    EXPECT_NEAR(r.Rows[0][3].AsDate() * 86400, 86399, 1e-6);
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A server that takes the connection and never answers: the login gives
// up at its limit, or when asked to, and the program goes on.
TEST(OdbcStalledServer, ALoginEndsAtItsLimitOrWhenAbandoned)
{
    testsupport::StalledServer stalled;
    const std::string text = "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=" + std::to_string(stalled.Port()) +
                             ";Database=x;Uid=u;Pwd=p;";
    OdbcConnection c;
    OdbcLimits limits;
    limits.LoginSeconds = 1;
    c.SetLimits(limits);
    // The driver waits at least 2 s, however short the limit: the bound
    // is far below the minutes a login waited without one, and leaves room
    // for a busy machine.
    auto start = Clock::now();
    try {
        c.Open(text);
        FAIL() << "connected to a server that does not answer";
    } catch (const EOdbcError& e) {
        EXPECT_TRUE(e.TimedOut()) << e.what();
        EXPECT_FALSE(e.LinkFailed());
    }
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_EQ(stalled.Connections(), 1);
    EXPECT_FALSE(c.Connected());

    limits.LoginSeconds = 60;
    c.SetLimits(limits);
    start = Clock::now();
    int asked = 0;
    c.SetAbortCheck([&] { return ++asked >= 3; });
    try {
        c.Open(text);
        FAIL() << "connected to a server that does not answer";
    } catch (const EOdbcError& e) {
        EXPECT_TRUE(e.Cancelled()) << e.what();
    }
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_FALSE(c.Connected());
}

TEST_F(OdbcPostgres, AStatementEndsAtItsLimitOrWhenCancelled)
{
    OdbcLimits limits;
    limits.QuerySeconds = 1;
    c_.SetLimits(limits);
    auto start = Clock::now();
    try {
        c_.Query("SELECT pg_sleep(20)");
        FAIL() << "the statement ran past its limit";
    } catch (const EOdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
    }
    EXPECT_LT(SecondsSince(start), 15.0);

    limits.QuerySeconds = 0;
    c_.SetLimits(limits);
    c_.SetAbortCheck([start = Clock::now()] { return SecondsSince(start) > 0.3; });
    start = Clock::now();
    OdbcStatement s(c_);
    s.SetCancellable(true);
    try {
        s.ExecuteDirect("SELECT pg_sleep(20)");
        FAIL() << "the statement was not cancelled";
    } catch (const EOdbcError& e) {
        EXPECT_TRUE(e.Cancelled()) << e.what();
    }
    EXPECT_LT(SecondsSince(start), 15.0);
    // The connection goes on.
    c_.SetAbortCheck(nullptr);
    EXPECT_EQ(c_.Query("SELECT count(*) FROM t").Rows.at(0).at(0).AsInteger(), 2);
}
} // namespace
