// A PostgreSQL layer's query runs once a read: the server's log and the
// time of a query that sleeps a second a row are the referees. A layer
// whose rows add up past the bound of a read is refused as they arrive,
// holding no more than the bound and one row beside what the driver holds
// on its own: the process's peak memory against the driver's read through
// a bare connection, the message and pg_stat_activity (nothing left
// running or open) are the referees; a layer within the bound then reads,
// and an edit pending amid the refusal is saved. Esc stops the read like
// any wait.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database_source_fixture.h"
#include "harness/bare_odbc.h"
#include "harness/postgres_server.h"
#include "kernel/odbc/odbc_connection.h"
#include "support/live_heap.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using Clock = std::chrono::steady_clock;

struct Postgres {
    Postgres() : db(pg.CreateDatabase())
    {
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');",
                db);
    }
    std::string Odbc() const { return pg.OdbcConnectionString(db) + "Uid=postgres;"; }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    // The sessions of the database other than psql's own that run a
    // statement or hold a transaction open.
    std::string Zajete() const
    {
        return Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                   "pg_backend_pid() AND state <> 'idle'");
    }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
};

bool Zawiera(const FakeUiServices& ui, const std::string& tekst)
{
    return TekstyKomunikatow(ui).find(tekst) != std::string::npos;
}

#ifndef GEVRA_LIVE_HEAP_BYTES
// A line of /proc/self/status ("VmHWM") in MB.
double StatusMB(const std::string& klucz)
{
    std::ifstream in("/proc/self/status");
    std::string linia;
    while (std::getline(in, linia))
        if (linia.rfind(klucz + ":", 0) == 0)
            return std::stod(linia.substr(klucz.size() + 1)) / 1024.0;
    return -1;
}
#endif

#ifdef GEVRA_LIVE_HEAP_BYTES
// The heap's bytes and their peak, by every block given and taken in the
// process (the driver's and libpq's too): the resident memory would also
// hold the sanitizer's quarantine of freed blocks and their shadow. The
// hooks stay for the process's life: they count only while a measure is
// taken (the heap's growth since its start, exact as blocks older than it
// are freed too), and cost the other tests a load of a flag.
std::atomic<long long> g_sterta{0}, g_szczyt{0};
std::atomic<int> g_mierzace{0};
void PoPrzydziale(const volatile void*, std::size_t bajty)
{
    if (g_mierzace.load(std::memory_order_relaxed) == 0)
        return;
    const long long teraz = g_sterta += static_cast<long long>(bajty);
    long long szczyt = g_szczyt.load();
    while (teraz > szczyt && !g_szczyt.compare_exchange_weak(szczyt, teraz)) {
    }
}
void PrzedZwolnieniem(const volatile void* p)
{
    if (g_mierzace.load(std::memory_order_relaxed) == 0)
        return;
    g_sterta -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
#endif

// The highest memory of the process from now on, over what it holds now,
// in MB: of the heap where the sanitizer tells it, else resident.
class Szczyt {
public:
    Szczyt()
    {
#ifdef GEVRA_LIVE_HEAP_BYTES
        static const bool zalozone = __sanitizer_install_malloc_and_free_hooks(PoPrzydziale, PrzedZwolnieniem) != 0;
        EXPECT_TRUE(zalozone);
        ++g_mierzace;
        g_szczyt = g_sterta.load();
        przed_ = static_cast<double>(g_sterta.load());
#else
        std::ofstream("/proc/self/clear_refs") << "5";
        przed_ = StatusMB("VmRSS");
#endif
    }
#ifdef GEVRA_LIVE_HEAP_BYTES
    ~Szczyt() { --g_mierzace; }
#endif
    Szczyt(const Szczyt&) = delete;
    Szczyt& operator=(const Szczyt&) = delete;
    double WzrostMB() const
    {
#ifdef GEVRA_LIVE_HEAP_BYTES
        return (static_cast<double>(g_szczyt.load()) - przed_) / (1 << 20);
#else
        return StatusMB("VmHWM") - przed_;
#endif
    }

private:
    double przed_ = 0;
};

// What the driver (and libpq under it) holds of a query's rows in flight
// on its own: the peak growth in MB of reading its first `wiersze` rows
// through a connection of its own, tuned as the program tunes it, each
// value in pieces of a megabyte that nothing keeps.
double WlasnaPamiecSterownikaMB(const std::string& odbc, const std::string& sql, int wiersze)
{
    harness::BareOdbc sterownik;
    if (!sterownik.Connect(OdbcTunedConnectionString(odbc, OdbcDriverKind::PostgreSQL, OdbcLimits{})))
        return -1;
    const SQLHSTMT stmt = sterownik.Statement();
    std::vector<char> kawalek(1 << 20);
    std::vector<SQLCHAR> zapytanie(sql.begin(), sql.end());
    zapytanie.push_back(0);
    const Szczyt szczyt;
    SQLSMALLINT kolumny = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, zapytanie.data(), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLNumResultCols(stmt, &kolumny)))
        for (int w = 0; w < wiersze && SQL_SUCCEEDED(SQLFetch(stmt)); ++w)
            for (SQLUSMALLINT k = 1; k <= static_cast<SQLUSMALLINT>(kolumny); ++k) {
                SQLLEN wskaznik = 0;
                while (SQLGetData(stmt, k, SQL_C_CHAR, kawalek.data(), static_cast<SQLLEN>(kawalek.size()),
                                  &wskaznik) == SQL_SUCCESS_WITH_INFO) {
                }
            }
    return szczyt.WzrostMB();
}

// Four values of 250 MB past the bound of 256 MB, made row by row (not
// once as the server plans the query): the second is refused before it is
// copied, one row read. The driver's own memory, read alone through a
// connection of its own, is the referee of what the program adds to it.
TEST(DatabaseSourcePostgresReadBound, AResultPastTheBoundIsRefusedAsItsRowsArrive)
{
    Postgres baza;
    FakeUiServices ui;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    // Amid an unsaved edit too, which the refusal leaves pending.
    ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("zmieniona"))) << TekstyKomunikatow(ui);

    constexpr double kGranica = 256, kWiersz = 250 * 1e6 / (1 << 20);
    zrodlo.Zapytanie = "SELECT g AS id, repeat('x', 250000000 + 0 * g) AS nazwa FROM generate_series(1, 4) g";
    const Szczyt szczyt;
    EXPECT_FALSE(zrodlo.OdczytajPola());
    const double wzrost = szczyt.WzrostMB();
    // The driver holds up to three copies of the row in flight: libpq's
    // buffer of the message (kept for the connection's life), its result
    // or the driver's copy of the row, and the text the driver makes of a
    // value for SQLGetData. Beyond them the program holds one row: the
    // row read, within the bound, while the driver fetches the next, or
    // the row being read; the refused one is never copied. (Two while the
    // driver kept the text it made for a bound column beside the one for
    // SQLGetData: 1.21 GB here, now 0.97 GB.)
    const double sterownik = WlasnaPamiecSterownikaMB(baza.Odbc(), zrodlo.Zapytanie, 2);
    EXPECT_GT(sterownik, 2 * kWiersz);
    EXPECT_LT(wzrost - sterownik, kWiersz + 16) << wzrost << " MB, the driver's own " << sterownik << " MB";
    EXPECT_LT(wzrost, kGranica + 4 * kWiersz);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 0);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, "Wynik zapytania jest za duży do odczytania: program odczytuje z bazy danych do 256 MB "
                            "wartości jednego zapytania, a wartości tego zapytania przekraczają tę granicę (wierszy "
                            "odczytanych przed jej przekroczeniem: 1)"))
        << TekstyKomunikatow(ui);
    // The edit's transaction stays open, and nothing else.
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                       "pg_backend_pid() AND state <> 'idle in transaction' AND state <> 'idle'"),
              "0\n");
    EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
    ASSERT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "zmieniona\nb\nc\n");

    // Within the bound the rows read whole, also from a text ended by ';'.
    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "SELECT g AS id, repeat('x', 1000) AS nazwa FROM generate_series(1, 4) g; -- cztery";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 4);
    EXPECT_EQ(baza.Zajete(), "0\n");
}

// The server's log holds the layer's query (three rows of a second each)
// once for each read: the read does not run it a second time. Judged by
// the log, not by the clock, which a loaded machine stretches.
TEST(DatabaseSourcePostgresReadBound, TheLayersQueryRunsOnceARead)
{
    Postgres baza;
    baza.Sql("ALTER DATABASE " + baza.db + " SET log_statement = 'all'");
    FakeUiServices ui;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    const std::string znacznik = "odczyt_" + baza.db;
    zrodlo.Zapytanie = "SELECT g AS id, 'x' || pg_sleep(1) AS " + znacznik + " FROM generate_series(1, 3) g";
    auto wystapienia = [&] {
        const std::string log = baza.pg.Log();
        int n = 0;
        for (auto at = log.find(znacznik); at != std::string::npos; at = log.find(znacznik, at + 1))
            ++n;
        return n;
    };
    for (int odczyt = 1; odczyt <= 2; ++odczyt) {
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_EQ(zrodlo.LiczbaRekordow, 3);
        EXPECT_EQ(wystapienia(), odczyt);
    }
}

// Esc stops a read that waits on the server within seconds, and nothing
// is left running there.
TEST(DatabaseSourcePostgresReadBound, EscStopsTheRead)
{
    Postgres baza;
    FakeUiServices ui;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    zrodlo.Zapytanie = "SELECT 1 AS id FROM pg_sleep(60)";
    auto pola = std::make_shared<int>(0);
    ui.Przerwanie = [pola] { return ++*pola == 5; };
    const auto start = Clock::now();
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    ui.Przerwanie = nullptr;
    EXPECT_TRUE(Zawiera(ui, "Wykonywanie zapytania zostało przerwane.")) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.Zajete(), "0\n");
}

} // namespace
