// A wait on a PostgreSQL server that the user gives up (Esc) ends only the
// program's own transaction, returns within seconds whatever the server
// or the link does, and is told truly. Through pgbouncer in transaction
// pooling, where the server process that served the layer's open serves
// another client by then, that client's transaction commits and the
// program's own ends. Behind a link that accepts and never answers (a
// proxy that stops relaying), and with the whole server stopped, Esc
// returns within 10 s and the box says what is known. Where the server
// refuses the program's rescue (the role's connection limit), the box says
// the rows may stay locked, and the program's closed link frees them as
// soon as the server process runs. Behind a link whose replies alone stop,
// the server ends the transaction as the link closes, and the box says so.
// The transaction counts as ended only where the rescue reached the
// link's own server and saw the process go: not where a new login reaches
// a second server behind the same address, nor where the process does not
// act on the request to end; a later save asks the server again.
// psql, on its own connection straight to the server, and the server's
// log are the referees. The user's Esc comes at a poll of the wait (every
// tenth of a second), counted, not timed.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "database_source_fixture.h"
#include "harness/pgbouncer.h"
#include "harness/postgres_server.h"
#include "harness/stalling_proxy.h"
#include "support/piped_child.h"
#include "support/test_support.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using testsupport::SecondsSince;
using Clock = std::chrono::steady_clock;

const std::string kNieZapisane = "Niezapisane zmiany warstwy nie zostały zapisane: użytkownik przerwał oczekiwanie";
const std::string kPrzepadly = "Niezapisane zmiany warstwy nie zostały zapisane i nie mogą już zostać zapisane";
const std::string kZakonczona = "zostaje zakończona bez zapisu";
const std::string kMogaZostac = "może trzymać zablokowane wiersze zmieniane przez warstwę";
const std::string kNieWiadomo = "nie wiadomo, czy zostały zapisane";
// A commit whose outcome is not known is never told as a failed save.
const std::string kNiepowodzenie = "zakończyła się niepowodzeniem";

bool Zawiera(const FakeUiServices& ui, const std::string& tekst)
{
    return TekstyKomunikatow(ui).find(tekst) != std::string::npos;
}

struct Baza {
    Baza() : db(pg.CreateDatabase())
    {
        Sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
            "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');"
            // The commit takes two seconds: it can be stopped amid it.
            "CREATE FUNCTION czeka() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM pg_sleep(2); RETURN "
            "NULL; END$$;"
            "CREATE CONSTRAINT TRIGGER przy_zatwierdzeniu AFTER UPDATE ON gminy DEFERRABLE INITIALLY DEFERRED "
            "FOR EACH ROW EXECUTE FUNCTION czeka();");
    }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    // The server processes of the database's clients but psql's own.
    std::vector<int> Procesy(const std::string& warunek = "true") const
    {
        std::vector<int> out;
        const std::string lista =
            Sql("SELECT pid FROM pg_stat_activity WHERE datname = '" + db +
                "' AND pid <> pg_backend_pid() AND backend_type = 'client backend' AND " + warunek + " ORDER BY pid");
        for (const std::string& linia : dbfixture::Linie(lista))
            if (!linia.empty())
                out.push_back(std::atoi(linia.c_str()));
        return out;
    }
    // Seconds until another user's update of the row goes through, the
    // program's lock gone; -1 when it is still locked 10 s on.
    double WierszWolnyPo(int id) const
    {
        const auto start = Clock::now();
        while (SecondsSince(start) < 10) {
            try {
                Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = " + std::to_string(id));
                return SecondsSince(start);
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return -1;
    }
    // Whether the server's log, since the database was made, says within
    // `sekundy` that the server ended process `pid` amid a transaction:
    // its client's link ended, or a terminate reached it.
    bool KoniecProcesuWLogu(int pid, double sekundy = 3) const
    {
        const std::string znacznik = "[" + std::to_string(pid) + "] ";
        for (const auto start = Clock::now();;) {
            const std::string log = pg.Log();
            for (const std::string& linia : dbfixture::Linie(log.substr(std::min(logOd, log.size()))))
                if (linia.find(znacznik) != std::string::npos &&
                    (linia.find("unexpected EOF on client connection with an open transaction") != std::string::npos ||
                     linia.find("terminating connection due to administrator command") != std::string::npos))
                    return true;
            if (SecondsSince(start) >= sekundy)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // No session of the program is left amid a transaction.
    bool ZadnaTransakcjaPo10s() const
    {
        for (const auto start = Clock::now(); SecondsSince(start) < 10;) {
            if (Procesy("state LIKE 'idle in transaction%'").empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
    std::size_t logOd = pg.Log().size();
};

// Stops server processes and lets them run on when it goes.
struct Zatrzymane {
    explicit Zatrzymane(std::vector<pid_t> p) : pids(std::move(p))
    {
        for (const pid_t pid : pids)
            EXPECT_EQ(kill(pid, SIGSTOP), 0);
    }
    ~Zatrzymane()
    {
        for (const pid_t pid : pids)
            kill(pid, SIGCONT);
    }
    std::vector<pid_t> pids;
};

// The layer over the table, read through `polaczenie`, its objects built.
struct Warstwa {
    Warstwa(const std::string& polaczenie, FakeUiServices& ui) : warstwa("Gminy"), zrodlo(&warstwa)
    {
        zrodlo.ODBC = polaczenie;
        zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
        EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
    }
    TTestowaWarstwa warstwa;
    TODBCBazaDanych zrodlo;
};

// Esc at the n-th poll of a wait; `przy`, when given, runs at the m-th.
std::function<bool()> EscPoPolach(int n, int m = 0, std::function<void()> przy = {})
{
    auto pola = std::make_shared<int>(0);
    return [pola, n, m, przy] {
        ++*pola;
        if (*pola == m && przy)
            przy();
        return *pola == n;
    };
}

// A write of record 2 that stalls and that the user gives up with Esc: it
// comes back unmade within seconds and says the edit was not saved.
void EscZatrzymujeZapis(Warstwa& w, FakeUiServices& ui)
{
    ui.Przerwanie = EscPoPolach(3);
    const auto start = Clock::now();
    EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("druga")));
    EXPECT_LT(SecondsSince(start), 10.0);
    ui.Przerwanie = nullptr;
    EXPECT_TRUE(Zawiera(ui, kNieZapisane)) << TekstyKomunikatow(ui);
}

// pgbouncer in transaction pooling: the layer opens on server process P1,
// another client's transaction then runs on P1, the program's edit on P2,
// which stops; a write, Esc. The other client's transaction commits; the
// program's ends, and its row lock goes, as soon as P2 runs again. While
// P2 is stopped it does not act on the request to end, and the box says
// the rows may stay locked; a later save asks again and says it ended.
TEST(DatabaseSourceGiveUp, ThroughATransactionPoolerEscEndsOnlyTheProgramsOwnTransaction)
{
    Baza baza;
    harness::Pgbouncer pooler(baza.pg, {"postgres"});
    const std::string polaczenie = pooler.OdbcConnectionString(baza.db) + "Uid=postgres;";
    FakeUiServices ui;
    Warstwa w(polaczenie, ui);
    const std::vector<int> otwarcie = baza.Procesy();
    ASSERT_EQ(otwarcie.size(), 1u) << pooler.Log();
    const int p1 = otwarcie[0];

    // Another client of the pooler, amid a transaction on P1.
    OdbcConnection inny;
    inny.Open(polaczenie);
    inny.BeginTransaction();
    inny.Execute("UPDATE gminy SET nazwa = 'inny' WHERE id = 3");
    ASSERT_EQ(inny.Query("SELECT pg_backend_pid()").Rows.at(0).at(0).AsString(), std::to_string(p1));

    ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
    const std::vector<int> edycja = baza.Procesy("state LIKE 'idle in transaction%' AND pid <> " + std::to_string(p1));
    ASSERT_EQ(edycja.size(), 1u);
    const int p2 = edycja[0];
    {
        Zatrzymane zatrzymany({p2});
        EscZatrzymujeZapis(w, ui);
        EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
        EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Procesy("pid = " + std::to_string(p2)), std::vector<int>{p2});
        // P1 was not ended under the other client: its work commits.
        EXPECT_NO_THROW(inny.Commit());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 3"), "inny\n");
    }
    // As the box said: the server ends P2 as soon as it runs.
    EXPECT_TRUE(baza.KoniecProcesuWLogu(p2));
    EXPECT_FALSE(baza.KoniecProcesuWLogu(p1, 0));
    EXPECT_GE(baza.WierszWolnyPo(1), 0.0);
    EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\ninny\n");
    // Later: not saved, said as it stands then (nothing was stopped by
    // that save), and the layer reads again.
    ui.Komunikaty.clear();
    EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(Zawiera(ui, kPrzepadly)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, "została zakończona bez zapisu")) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, "użytkownik przerwał")) << TekstyKomunikatow(ui);
    EXPECT_TRUE(w.zrodlo.CofnijNiezapisaneZmiany());
    EXPECT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
}

// What stops answering: a proxy between that stops relaying (and holds
// new links without an answer), or the whole server (the postmaster and
// the program's process stopped). What waits: a write (the process or the
// link stopped before it) or the commit (stopped amid it, the deferred
// trigger running).
struct Zawieszenie {
    const char* nazwa;
    bool proxy;
    bool zatwierdzenie;
};

class DatabaseSourceGiveUpStalled : public ::testing::TestWithParam<Zawieszenie> {};

TEST_P(DatabaseSourceGiveUpStalled, EscReturnsWithinSecondsAndTheBoxSaysWhatIsKnown)
{
    const Zawieszenie& p = GetParam();
    Baza baza;
    auto proxy = std::make_unique<harness::StallingProxy>(baza.pg.SocketDir() + "/.s.PGSQL.5432");
    const std::string polaczenie =
        "Driver=PostgreSQL Unicode;Servername=" + (p.proxy ? proxy->SocketDir() : baza.pg.SocketDir()) +
        ";Port=5432;Database=" + baza.db + ";Uid=postgres;";
    FakeUiServices ui;
    Warstwa w(polaczenie, ui);
    ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
    const std::vector<int> procesy = baza.Procesy();
    ASSERT_EQ(procesy.size(), 1u);
    std::unique_ptr<Zatrzymane> zatrzymane;
    auto zatrzymaj = [&] {
        if (p.proxy)
            proxy->Stall();
        else
            zatrzymane = std::make_unique<Zatrzymane>(std::vector<pid_t>{baza.pg.Pid(), procesy[0]});
    };
    const auto start = Clock::now();
    if (p.zatwierdzenie) {
        ui.Przerwanie = EscPoPolach(3, 1, zatrzymaj);
        EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    } else {
        zatrzymaj();
        ui.Przerwanie = EscPoPolach(3);
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("druga")));
    }
    EXPECT_LT(SecondsSince(start), 10.0);
    ui.Przerwanie = nullptr;
    // The program could neither have the session ended nor ask about it,
    // and the server has not ended it.
    EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(baza.KoniecProcesuWLogu(procesy[0], 0));
    if (p.zatwierdzenie) {
        EXPECT_TRUE(Zawiera(ui, kNieWiadomo)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(Zawiera(ui, "\"Zapisz zmiany\", aby program zapytał serwer o wynik")) << TekstyKomunikatow(ui);
        EXPECT_FALSE(Zawiera(ui, kNiepowodzenie)) << TekstyKomunikatow(ui);
    } else {
        EXPECT_TRUE(Zawiera(ui, "Niezapisane zmiany warstwy nie zostały zapisane")) << TekstyKomunikatow(ui);
    }
    EXPECT_TRUE(w.zrodlo.IstniejaNiezapisaneZmiany());
    // The server runs on (the proxy goes, closing its links): the
    // program's link is gone, so its transaction ends and its lock goes.
    zatrzymane.reset();
    proxy.reset();
    EXPECT_GE(baza.WierszWolnyPo(1), 0.0);
    EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
    // A write given up is never done; the commit had reached the server
    // whole before the stop, which carried it out.
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), p.zatwierdzenie ? "moja\nb\nc\n" : "a\nb\nc\n");
    // The next save asks the server, and says what it learnt: saved; and
    // behind the proxy, gone for good, still not known, never a failure.
    ui.Komunikaty.clear();
    const bool zapisane = w.zrodlo.ZapiszTrwaleZmiany(false);
    if (p.zatwierdzenie && !p.proxy) {
        EXPECT_TRUE(zapisane) << TekstyKomunikatow(ui);
        EXPECT_FALSE(w.zrodlo.IstniejaNiezapisaneZmiany());
    } else if (p.zatwierdzenie) {
        EXPECT_FALSE(zapisane);
        EXPECT_TRUE(Zawiera(ui, kNieWiadomo)) << TekstyKomunikatow(ui);
        EXPECT_FALSE(Zawiera(ui, kNiepowodzenie)) << TekstyKomunikatow(ui);
    } else {
        EXPECT_FALSE(zapisane);
        EXPECT_TRUE(Zawiera(ui, "Niezapisane zmiany warstwy nie zostały zapisane")) << TekstyKomunikatow(ui);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseSourceGiveUpStalled,
                         ::testing::Values(Zawieszenie{"ProxyWrite", true, false},
                                           Zawieszenie{"ProxyCommit", true, true},
                                           Zawieszenie{"ServerWrite", false, false},
                                           Zawieszenie{"ServerCommit", false, true}),
                         [](const ::testing::TestParamInfo<Zawieszenie>& info) { return info.param.nazwa; });

// The link of the test below, in a process of its own as a network is (in
// this one the program could not tell its own socket from the relay's):
// the test binary run again, told the server's socket by its environment.
// It answers "LACZE|<its socket folder>" when it stands, and "LACZE|ok"
// to "odpowiedzi <ms>" (its replies stopped, new links that late) and to
// "nowe <ms>" (new links that late from then on).
constexpr const char* kLacze = "GEVRA_LACZE_DO";
constexpr const char* kTestLacza =
    "DatabaseSourceGiveUp.WhenOnlyTheRepliesStopTheBoxSaysTheServerEndedTheTransaction";

void Lacze(const std::string& serwer)
{
    harness::StallingProxy proxy(serwer);
    std::cout << "LACZE|" << proxy.SocketDir() << std::endl;
    for (std::string polecenie; std::getline(std::cin, polecenie);) {
        if (polecenie.rfind("odpowiedzi ", 0) == 0)
            proxy.StallReplies(std::chrono::milliseconds(std::atoi(polecenie.c_str() + 11)));
        else if (polecenie.rfind("nowe ", 0) == 0)
            proxy.DelayNewLinks(std::chrono::milliseconds(std::atoi(polecenie.c_str() + 5)));
        std::cout << "LACZE|ok" << std::endl;
    }
}

// The layer through the link of the test's own process (kTestLacza) to
// the server, one edit held in its transaction on the one server process
// it uses, and then the link told `polecenie`.
struct EdycjaZaLaczem {
    explicit EdycjaZaLaczem(Baza& baza)
        : lacze(kTestLacza, {{kLacze, baza.pg.SocketDir() + "/.s.PGSQL.5432"}}, "LACZE|")
    {
    }
    void Otworz(Baza& baza, const std::string& polecenie)
    {
        const std::string katalog = lacze.Answer();
        ASSERT_FALSE(katalog.empty());
        w.emplace("Driver=PostgreSQL Unicode;Servername=" + katalog + ";Port=5432;Database=" + baza.db +
                      ";Uid=postgres;",
                  ui);
        ASSERT_TRUE(w->zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
        procesy = baza.Procesy();
        ASSERT_EQ(procesy.size(), 1u);
        lacze.Send(polecenie);
        ASSERT_EQ(lacze.Answer(), "ok");
    }
    testsupport::TestBinaryChild lacze;
    FakeUiServices ui;
    std::optional<Warstwa> w;
    std::vector<int> procesy;
};

// The replies of the program's link stop, while what it sends, and its
// end, still reach the server, and new links are answered a second late:
// at Esc the program closes the link, and the server ends the transaction
// and its process at once; the rescue finds the process gone. The box,
// and every later one, says the transaction ended without saving, as the
// server's log has it, and another user's update of the row passes at
// once.
TEST(DatabaseSourceGiveUp, WhenOnlyTheRepliesStopTheBoxSaysTheServerEndedTheTransaction)
{
    if (const char* serwer = std::getenv(kLacze)) {
        Lacze(serwer);
        return;
    }
    Baza baza;
    EdycjaZaLaczem e(baza);
    ASSERT_NO_FATAL_FAILURE(e.Otworz(baza, "odpowiedzi 1000"));
    FakeUiServices& ui = e.ui;
    Warstwa& w = *e.w;
    const std::vector<int>& procesy = e.procesy;
    EscZatrzymujeZapis(w, ui);
    EXPECT_TRUE(baza.KoniecProcesuWLogu(procesy[0], 0));
    EXPECT_TRUE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, "nie mógł polecić")) << TekstyKomunikatow(ui);
    // Not waited for: the row's lock went with the transaction.
    EXPECT_NO_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
    // Later, a write and a save: lost, the transaction ended.
    for (const bool zapis : {false, true}) {
        ui.Komunikaty.clear();
        EXPECT_FALSE(zapis ? w.zrodlo.ZapiszTrwaleZmiany(false) : w.zrodlo.ZapiszWartosc("nazwa", 3, Variant("x")));
        EXPECT_TRUE(Zawiera(ui, kPrzepadly)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(Zawiera(ui, "została zakończona bez zapisu")) << TekstyKomunikatow(ui);
        EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    }
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
    EXPECT_TRUE(w.zrodlo.CofnijNiezapisaneZmiany());
    EXPECT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
}

// A second server, behind the same address as the first for a new login
// (a balancer, a second host of the connection text, a moved service):
// the same database names and login, none of the first one's sessions.
PostgresServer& DrugiSerwer()
{
    static PostgresServer serwer;
    return serwer;
}

// The link of the layer's session stops both ways but stays open, so the
// first server keeps the session amid its transaction, and every new
// login reaches another server, or the same one. Esc on a write: the
// rescue that reached the link's own server ends the process there and
// the box says the transaction ended; one that reached a second server,
// where the process is not found, says the rows may stay locked, as they
// are on the first (psql, pg_stat_activity, pg_locks and the first
// server's log). Once the link goes, the first server ends the session.
TEST(DatabaseSourceGiveUp, ARescueThatReachesAnotherServerSaysTheRowsMayStayLocked)
{
    for (const bool drugi : {false, true}) {
        SCOPED_TRACE(drugi ? "another server" : "the same server");
        Baza baza;
        if (drugi)
            DrugiSerwer().Psql("CREATE DATABASE " + baza.db + " OWNER postgres");
        auto proxy = std::make_unique<harness::StallingProxy>(baza.pg.SocketDir() + "/.s.PGSQL.5432");
        FakeUiServices ui;
        Warstwa w("Driver=PostgreSQL Unicode;Servername=" + proxy->SocketDir() + ";Port=5432;Database=" + baza.db +
                      ";Uid=postgres;",
                  ui);
        ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
        const std::vector<int> procesy = baza.Procesy();
        ASSERT_EQ(procesy.size(), 1u);
        const std::string pid = std::to_string(procesy[0]);
        proxy->FreezeAndSendNewLinksTo((drugi ? DrugiSerwer() : baza.pg).SocketDir() + "/.s.PGSQL.5432");
        EscZatrzymujeZapis(w, ui);
        if (drugi) {
            EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
            EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
            // The first server keeps the transaction and its lock.
            EXPECT_EQ(baza.Procesy("state LIKE 'idle in transaction%'"), procesy);
            EXPECT_EQ(baza.Sql("SELECT count(*) FROM pg_locks WHERE pid = " + pid +
                               " AND relation = 'gminy'::regclass AND mode = 'RowExclusiveLock' AND granted"),
                      "1\n");
            EXPECT_ANY_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
            EXPECT_FALSE(baza.KoniecProcesuWLogu(procesy[0], 0));
        } else {
            EXPECT_TRUE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
            EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
            EXPECT_TRUE(baza.KoniecProcesuWLogu(procesy[0], 0));
            EXPECT_TRUE(baza.Procesy("pid = " + pid).empty());
            EXPECT_NO_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
        }
        proxy.reset();
        EXPECT_GE(baza.WierszWolnyPo(1), 0.0);
        EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
    }
}

// The write runs a trigger that waits in dblink_connect on an address that
// accepts and never answers, a call in which the server process does not
// look at a request to end: pg_terminate_backend answers true, and the
// process stays active with its locks. The box says the rows may stay
// locked, as they are; once the address goes, the process ends, and a
// later save asks again and says the transaction ended.
TEST(DatabaseSourceGiveUp, AProcessThatDoesNotActOnTheTerminateIsToldAsHoldingTheRows)
{
    Baza baza;
    auto nikt = std::make_unique<harness::StallingProxy>(baza.pg.SocketDir() + "/.s.PGSQL.5432");
    nikt->Stall();
    baza.Sql("CREATE EXTENSION IF NOT EXISTS dblink;"
             "CREATE FUNCTION laczy() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM dblink_connect('host=" +
             nikt->SocketDir() +
             " port=5432 dbname=nikt user=nikt password=nikt connect_timeout=60'); RETURN NEW; END$$;"
             "CREATE TRIGGER laczy BEFORE UPDATE ON gminy FOR EACH ROW WHEN (NEW.nazwa = 'druga') EXECUTE "
             "FUNCTION laczy();");
    FakeUiServices ui;
    Warstwa w(baza.pg.OdbcConnectionString(baza.db) + "Uid=postgres;", ui);
    ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
    const std::vector<int> procesy = baza.Procesy();
    ASSERT_EQ(procesy.size(), 1u);
    const std::string pid = std::to_string(procesy[0]);
    EscZatrzymujeZapis(w, ui);
    EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
    // The rescue asked it to end; it runs on in the call, with its lock.
    EXPECT_EQ(baza.Procesy("state = 'active'"), procesy);
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM pg_locks WHERE pid = " + pid +
                       " AND relation = 'gminy'::regclass AND mode = 'RowExclusiveLock' AND granted"),
              "1\n");
    EXPECT_ANY_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
    nikt.reset();
    EXPECT_GE(baza.WierszWolnyPo(1), 0.0);
    EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
    EXPECT_TRUE(baza.Procesy("pid = " + pid).empty());
    ui.Komunikaty.clear();
    EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(Zawiera(ui, kPrzepadly)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, "została zakończona bez zapisu")) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
}

// The link's replies stop and new links wait ten minutes: at Esc on a
// save the server ends the session as the link closes, but the rescue
// cannot log in, and the box says the rows may stay locked. A later save while new links
// still wait asks again within its bound and still cannot say more; once
// they are answered, the next save asks again and says what the server
// holds now: the transaction ended, nothing of it left.
TEST(DatabaseSourceGiveUp, ALaterSaveAfterAnUnreachableRescueSaysWhatTheServerHoldsNow)
{
    Baza baza;
    EdycjaZaLaczem e(baza);
    ASSERT_NO_FATAL_FAILURE(e.Otworz(baza, "odpowiedzi 600000"));
    testsupport::TestBinaryChild& lacze = e.lacze;
    FakeUiServices& ui = e.ui;
    Warstwa& w = *e.w;
    const std::vector<int>& procesy = e.procesy;
    ui.Przerwanie = EscPoPolach(3);
    const auto esc = Clock::now();
    EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_LT(SecondsSince(esc), 10.0);
    ui.Przerwanie = nullptr;
    EXPECT_TRUE(Zawiera(ui, kNieZapisane)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
    // The server ended the session at once.
    EXPECT_TRUE(baza.KoniecProcesuWLogu(procesy[0]));
    EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
    EXPECT_NO_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
    ui.Komunikaty.clear();
    const auto start = Clock::now();
    EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_LT(SecondsSince(start), 8.0);
    EXPECT_TRUE(Zawiera(ui, kPrzepadly)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    lacze.Send("nowe 0");
    ASSERT_EQ(lacze.Answer(), "ok");
    ui.Komunikaty.clear();
    EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(Zawiera(ui, kPrzepadly)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(Zawiera(ui, "została zakończona bez zapisu")) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
    EXPECT_FALSE(Zawiera(ui, "użytkownik przerwał")) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
    EXPECT_TRUE(w.zrodlo.CofnijNiezapisaneZmiany());
    EXPECT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
}

// What the rescue cannot learn: the role may hold one connection only, the
// program's, so the rescue's login is refused; or the role's sessions
// report no activity (track_activities off), so whether the stopped
// process still runs the transaction cannot be read. The box says the
// edits were not saved and the rows may stay locked, as they are; the
// program's closed link frees them as soon as its process runs.
TEST(DatabaseSourceGiveUp, WhenTheRescueCannotLearnTheStateTheBoxSaysTheRowsMayStayLocked)
{
    const std::pair<std::string, std::string> role[] = {
        {"lay", "CREATE ROLE lay LOGIN PASSWORD 'haslo' CONNECTION LIMIT 1;"},
        {"lay_bez_sledzenia",
         "CREATE ROLE lay_bez_sledzenia LOGIN PASSWORD 'haslo'; ALTER ROLE lay_bez_sledzenia SET track_activities = "
         "off;"}};
    for (const auto& [login, utworz] : role) {
        SCOPED_TRACE(login);
        Baza baza;
        baza.Sql(utworz + "GRANT SELECT, UPDATE ON gminy TO " + login + ";");
        FakeUiServices ui;
        Warstwa w(baza.pg.OdbcConnectionString(baza.db) + "Uid=" + login + ";Pwd=haslo;", ui);
        ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
        const std::vector<int> procesy = baza.Procesy();
        ASSERT_EQ(procesy.size(), 1u);
        {
            Zatrzymane zatrzymany({procesy[0]});
            EscZatrzymujeZapis(w, ui);
            EXPECT_TRUE(Zawiera(ui, kMogaZostac)) << TekstyKomunikatow(ui);
            EXPECT_FALSE(Zawiera(ui, kZakonczona)) << TekstyKomunikatow(ui);
            EXPECT_FALSE(baza.KoniecProcesuWLogu(procesy[0], 0));
            // The program's lock stands until the process runs.
            EXPECT_ANY_THROW(baza.Sql("SET lock_timeout = '200ms'; UPDATE gminy SET nazwa = nazwa WHERE id = 1"));
        }
        EXPECT_GE(baza.WierszWolnyPo(1), 0.0);
        EXPECT_TRUE(baza.ZadnaTransakcjaPo10s());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
        EXPECT_TRUE(baza.Sql("SELECT 1").find('1') != std::string::npos);
    }
}

} // namespace
