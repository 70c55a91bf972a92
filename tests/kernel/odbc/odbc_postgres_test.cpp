#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"

#include <gtest/gtest.h>

#include "odbc_fetch_cases.h"

#include "harness/postgres_server.h"
#include "support/stalled_server.h"
#include "support/test_support.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using harness::PostgresServer;

// The tests' ordinary login, owner of the test databases.
std::string Login(const PostgresServer& pg, const std::string& db)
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
        c_.Open(Login(pg_, db_));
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

// A login notes what identifies its server: the system identifier and the
// moment the server started, as psql reads them; every login to the same
// server notes the same. Where the administrator withholds
// pg_control_system from the login, the start alone, and nothing of the
// connection fails.
TEST_F(OdbcPostgres, ALoginNotesWhatIdentifiesItsServer)
{
    const std::string start = "to_char(pg_postmaster_start_time() AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')";
    const std::string full = pg_.Psql("SELECT system_identifier || '/' || " + start + " FROM pg_control_system()");
    ASSERT_GT(full.size(), 22u);
    EXPECT_EQ(c_.ServerIdentity() + "\n", full);
    OdbcConnection again;
    again.Open(Login(pg_, db_));
    EXPECT_EQ(again.ServerIdentity(), c_.ServerIdentity());
    // Rights on a function are the database's own: this test's alone.
    pg_.Psql("REVOKE EXECUTE ON FUNCTION pg_control_system() FROM PUBLIC", db_);
    OdbcConnection withheld;
    withheld.Open(Login(pg_, db_));
    EXPECT_EQ(withheld.ServerIdentity() + "\n", "/" + pg_.Psql("SELECT " + start));
    EXPECT_EQ(withheld.Query("SELECT count(*) FROM t").Rows[0][0].AsInteger(), 2);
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

// Every column kind the server has, read value by value and in blocks of
// bound rows: both give the same values, and those are the server's own
// (psql's text of each number read back, its texts and uuids as they
// stand). Non-finite and extreme numbers, numerics of many digits, texts
// past a bound buffer, far dates and fractions of a second included.
TEST_F(OdbcPostgres, ReadingInBlocksGivesWhatReadingValueByValueGives)
{
    pg_.Psql("SET extra_float_digits = 3;"
             "CREATE TABLE k AS SELECT g AS id,"
             " CASE WHEN g % 7 = 0 THEN NULL ELSE (g * 109 % 65536 - 32768)::int2 END AS i2,"
             " CASE WHEN g % 8 = 0 THEN NULL ELSE (g * 2654435 % 2147483647 - 1073741824)::int4 END AS i4,"
             " CASE WHEN g % 9 = 0 THEN NULL WHEN g % 9 = 1 THEN 9223372036854775807 - g"
             "  ELSE -9223372036854775807 + g * 1000003 END AS i8,"
             " CASE WHEN g % 10 = 0 THEN NULL WHEN g % 10 = 1 THEN 'NaN'::numeric"
             "  ELSE ('1234567890123456789' || g || '.98765432109876543210' || g)::numeric * (g % 3 - 1) END AS num,"
             " CASE g % 11 WHEN 0 THEN NULL WHEN 1 THEN 'NaN'::float4 WHEN 2 THEN 'Infinity'::float4"
             "  WHEN 3 THEN '-Infinity'::float4 WHEN 4 THEN 3.4028235e38::float4 ELSE (g / 3.0)::float4 END AS f4,"
             " CASE g % 13 WHEN 0 THEN NULL WHEN 1 THEN 'NaN'::float8 WHEN 2 THEN 'Infinity'::float8"
             "  WHEN 3 THEN '-Infinity'::float8 WHEN 4 THEN 1.7976931348623157e308 WHEN 5 THEN 5e-324"
             "  WHEN 6 THEN '-0'::float8 ELSE g / 7.0::float8 END AS f8,"
             " CASE WHEN g % 17 = 0 THEN NULL WHEN g % 17 = 1 THEN '' WHEN g = 300 THEN repeat('ż€𝄞a', 6000)"
             "  ELSE repeat('ż€𝄞a', g % 120) || g END AS txt,"
             " CASE WHEN g % 5 = 0 THEN NULL ELSE left('Łódź' || g, 10) END::varchar(10) AS vc,"
             " CASE WHEN g % 6 = 0 THEN NULL ELSE 'ab' END::char(5) AS ch,"
             " CASE WHEN g % 3 = 0 THEN NULL ELSE g % 2 = 0 END AS b,"
             " CASE g % 19 WHEN 0 THEN NULL WHEN 1 THEN '0001-01-01'::date WHEN 2 THEN '9999-12-31'::date"
             "  WHEN 3 THEN '1899-12-30'::date ELSE '2024-02-29'::date + g END AS d,"
             " CASE WHEN g % 23 = 0 THEN NULL"
             "  ELSE '2024-12-31 23:59:59'::timestamp + (g * 0.001234) * interval '1 second' END AS ts,"
             " CASE WHEN g % 29 = 0 THEN NULL ELSE time '00:00:00.5' + g * interval '1.25 minute' END AS tm,"
             " CASE WHEN g % 31 = 0 THEN NULL ELSE md5(g::text)::uuid END AS u,"
             " CASE WHEN g % 37 = 0 THEN NULL WHEN g = 301 THEN decode(repeat('00ff', 9000), 'hex')"
             "  ELSE decode(md5(g::text) || '00', 'hex') END AS by"
             " FROM generate_series(1, 700) g",
             db_);
    OdbcFetchMode used = OdbcFetchMode::Values;
    const std::string select = "SELECT id, i2, i4, i8, num, f4, f8, txt, vc, ch, b, d, ts, tm, u, by FROM k ORDER BY id";
    const auto plain = odbcfetch::ReadAll(c_, select, OdbcFetchMode::Values, used);
    const auto fast = odbcfetch::ReadAll(c_, select, OdbcFetchMode::Block, used);
    EXPECT_EQ(used, OdbcFetchMode::Block);
    ASSERT_EQ(plain.size(), 700u);
    odbcfetch::ExpectSameRows(fast, plain);

    // The server's text of each number, text and uuid, a line a row.
    const auto server = odbcfetch::Lines(
        pg_.Psql("SET extra_float_digits = 3; SELECT i8, num, f4, f8, txt, u FROM k ORDER BY id", db_));
    ASSERT_EQ(server.size(), fast.size());
    int nans = 0, infinities = 0;
    for (std::size_t r = 0; r < fast.size(); ++r) {
        const auto& row = fast[r];
        const auto& cells = server[r];
        ASSERT_EQ(cells.size(), 6u);
        const int id = row[0].AsInteger();
        EXPECT_EQ(row[3].IsNull() ? "" : std::to_string(row[3].AsInt64()), cells[0]) << "i8 of row " << id;
        for (std::size_t k = 1; k <= 3; ++k) {
            const Variant& v = row[k + 3];
            if (v.IsNull()) {
                EXPECT_EQ(cells[k], "") << "column " << k + 3 << " of row " << id;
                continue;
            }
            const double expected = std::strtod(cells[k].c_str(), nullptr);
            const double got = v.AsDouble();
            nans += std::isnan(got);
            infinities += std::isinf(got);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << "column " << k + 3 << " of row " << id;
            else
                EXPECT_TRUE(got == expected && std::signbit(got) == std::signbit(expected))
                    << "column " << k + 3 << " of row " << id << ": " << odbcfetch::Describe(v) << " for "
                    << cells[k];
        }
        EXPECT_EQ(row[7].IsNull() ? "" : row[7].AsString(), cells[4]) << "txt of row " << id;
        EXPECT_EQ(row[14].IsNull() ? "" : row[14].AsString(), cells[5]) << "uuid of row " << id;
    }
    EXPECT_GT(nans, 100);
    EXPECT_GT(infinities, 100);
    EXPECT_EQ(fast[299][7].AsString().size(), std::string("ż€𝄞a").size() * 6000);
    EXPECT_EQ(fast[300][15].Bytes().size(), 18000u);
    EXPECT_EQ(fast[0][9].AsString(), "ab   ");
}

TEST_F(OdbcPostgres, TextsPastEveryBufferLeaveTheRowsBesideThemTheirOwn)
{
    odbcfetch::ExpectLongTextsBesideTheirRows(c_, "SELECT g AS id, repeat('ż𝄞', 200000 + g) || g AS txt, 'Łódź ' || g "
                                                  "AS name FROM generate_series(1, 12) g");
}

// A long text is held whole by a layer's rows wherever it stands (the
// first row, amid a block, after the blocks grew) at every size around the
// edges of the rows' pages and of a bound buffer, as psql reads it; so is
// a polygon's WKT in a plain table's first row.
TEST_F(OdbcPostgres, LongTextsAreReadWholeInEveryRowAndBlock)
{
    odbcfetch::ExpectLongTextsReadAsTheShellReadsThem(
        c_,
        [](const odbcfetch::EdgeText& text, const odbcfetch::EdgePlace& place) {
            return "SELECT g AS id, CASE WHEN g = " + std::to_string(place.row) + " THEN repeat('" + text.letter +
                   "', " + std::to_string(text.count) + ") ELSE 'wiersz ' || g END AS v FROM generate_series(1, " +
                   std::to_string(place.rows) + ") g ORDER BY g";
        },
        [this](const std::string& sql) { return pg_.Psql(sql, db_); });

    pg_.Psql("CREATE TABLE wkt (id integer PRIMARY KEY, geom text);"
             "INSERT INTO wkt SELECT 1, 'POLYGON((' || string_agg((21 + g / 10000.0)::numeric(9, 7) || ' ' ||"
             " (52 + g / 20000.0)::numeric(9, 7), ', ' ORDER BY g) || '))' FROM generate_series(1, " +
                 std::to_string(odbcfetch::kWktPoints) +
                 ") g;"
                 "INSERT INTO wkt VALUES (2, 'POINT(21 52)'), (3, NULL);",
             db_);
    const auto rows = odbcfetch::ExpectReadAsTheShellReads(
        c_, "SELECT * FROM wkt ORDER BY id", [this](const std::string& sql) { return pg_.Psql(sql, db_); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1].AsString().size(), odbcfetch::kWktLength);
    EXPECT_TRUE(rows[2][1].IsNull());
}

TEST(OdbcPostgresDrop, AServerThatGoesAwayMidReadGivesAnErrorNotACrash)
{
    PostgresServer pg; // its own server: this test stops it
    pg.Psql("CREATE TABLE big AS SELECT g AS id, repeat('x', 100) AS pad FROM generate_series(1, 5000) g");
    OdbcConnection c;
    // Rows come in small batches, so the read still needs the server.
    c.Open(Login(pg, "postgres") + "UseDeclareFetch=1;Fetch=10;");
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

using testsupport::SecondsSince;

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

namespace {

// The whole read of a result is bounded in bytes, and the driver fetches
// through its cursor only as many rows as a block asks for, sized by the
// rows read so far: of eight values of 5 MB with a bound of 8 MB, the server
// makes the second and no more (a sequence counts them), and the value
// past the bound is refused before it is copied, saying after how many
// rows. A report's text cannot make the driver read the result whole.
TEST_F(OdbcPostgres, AWholeReadIsBoundedInBytesAndFetchedOnlyAsFarAsTheBound)
{
    pg_.Psql("CREATE SEQUENCE made", db_);
    OdbcConnection c;
    c.Open(Login(pg_, db_) + "UseDeclareFetch=0;Fetch=4096;");
    OdbcLimits limits;
    limits.ValueBytes = 6 << 20;
    limits.ReadBytes = 8 << 20;
    c.SetLimits(limits);
    for (const OdbcFetchMode mode : {OdbcFetchMode::Block, OdbcFetchMode::Values}) {
        SCOPED_TRACE(static_cast<int>(mode));
        pg_.Psql("SELECT setval('made', 1, false)", db_);
        const auto start = Clock::now();
        OdbcStatement s(c);
        s.SetFetchMode(mode);
        try {
            s.ExecuteDirect("SELECT nextval('made') AS n, repeat('x', 5000000) AS pad FROM generate_series(1, 8)");
            s.FetchAll();
            FAIL() << "read whole";
        } catch (const EOdbcReadTooLarge& e) {
            EXPECT_EQ(e.Limit(), 8 << 20);
            EXPECT_EQ(e.Rows(), 1u);
        }
        EXPECT_LT(SecondsSince(start), 15.0);
        EXPECT_EQ(pg_.Psql("SELECT last_value FROM made", db_), "2\n");
    }
    // Small rows come in growing blocks and read whole.
    OdbcStatement s(c);
    s.ExecuteDirect("SELECT g, 'gmina ' || g AS name FROM generate_series(1, 20000) g");
    EXPECT_EQ(s.FetchMode(), OdbcFetchMode::Block);
    const OdbcResult all = s.FetchAll();
    ASSERT_EQ(all.RecordCount(), 20000);
    EXPECT_EQ(all.Rows[19999][1].AsString(), "gmina 20000");
}

} // namespace
