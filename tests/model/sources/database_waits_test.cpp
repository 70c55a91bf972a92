// Every wait on a database ends at the user's Esc within seconds: a write
// that an SQLite file's trigger keeps busy, a save and a write waiting for
// an SQLite file that a sqlite3 shell holds, and a re-read, a write and the
// commit on a PostgreSQL server whose process stopped answering (SIGSTOP).
// A write the program stops is undone; a connection that does not answer
// is dropped and its server session ended, the program then reads afresh. What
// a save may add to an SQLite file is bounded. sqlite3 and psql are the
// referees. The user's Esc comes at a poll of the wait (every tenth of a
// second), counted, not timed.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"
#include "support/piped_child.h"
#include "support/test_support.h"

namespace {

using dbfixture::Sqlite3;
using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using Clock = std::chrono::steady_clock;

using testsupport::SecondsSince;

bool Zawiera(const FakeUiServices& ui, const std::string& tekst)
{
    return TekstyKomunikatow(ui).find(tekst) != std::string::npos;
}

// Boxes with whether the layer held unsaved edits when each showed (what
// enables "Cofnij wszystkie zmiany" on the ribbon).
struct UiZeStanemZmian : FakeUiServices {
    void PokazKomunikat(const TKomunikat& komunikat) override
    {
        ZeStanem.emplace_back(komunikat.Tekst, Zmiany && Zmiany());
        FakeUiServices::PokazKomunikat(komunikat);
    }
    std::function<bool()> Zmiany;
    std::vector<std::pair<std::string, bool>> ZeStanem;
};

// Esc at the n-th poll of a wait.
std::function<bool()> EscPoPolach(int n)
{
    auto pola = std::make_shared<int>(0);
    return [pola, n] { return ++*pola == n; };
}

struct PlikSqlite {
    explicit PlikSqlite(const std::string& wyzwalacz) : plik(dir.file("gminy.db"))
    {
        Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, v integer);"
                      "INSERT INTO gminy VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);"
                      "CREATE TABLE worki (b blob);" +
                          wyzwalacz);
    }
    testsupport::TempDir dir;
    std::string plik;
};

// The layer over the file's table.
struct WarstwaSqlite : dbfixture::WarstwaSqlite {
    WarstwaSqlite(const PlikSqlite& baza, FakeUiServices& ui)
        : dbfixture::WarstwaSqlite(baza.plik, "SELECT id, nazwa, v FROM gminy ORDER BY id", ui)
    {
    }
};

// A trigger that computes for a minute: Esc two seconds into the write
// (the progress window showing) ends it within seconds; nothing reaches the file, no lock stays, and a
// later edit saves. An edit pending before it went with SQLite's
// transaction (SQLite undoes the whole transaction of an interrupted
// write), and the user is told so rather than shown a save.
TEST(DatabaseSourceWaits, EscStopsAWriteThatAnSqliteTriggerKeepsBusy)
{
    PlikSqlite baza("CREATE TRIGGER liczy AFTER UPDATE OF v ON gminy BEGIN SELECT count(*) FROM (WITH RECURSIVE "
                    "n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000000) SELECT x FROM n); END;");
    for (const bool wczesniejsza : {false, true}) {
        SCOPED_TRACE(wczesniejsza ? "an edit pending before" : "the first edit");
        FakeUiServices ui;
        WarstwaSqlite w(baza, ui);
        if (wczesniejsza) {
            ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("wcześniejsza"))) << TekstyKomunikatow(ui);
        }
        ui.Przerwanie = EscPoPolach(20);
        ui.Postep.clear();
        const auto start = Clock::now();
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("v", 1, Variant(99)));
        EXPECT_LT(SecondsSince(start), 10.0);
        ui.Przerwanie = nullptr;
        // The progress window showed while the write waited, and went.
        EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(0,0)", "Zakoncz"}));
        EXPECT_TRUE(Zawiera(ui, "Wykonywanie zapytania zostało przerwane.")) << TekstyKomunikatow(ui);
        EXPECT_EQ(Zawiera(ui, "zostały one utracone i nie zostały zapisane"), wczesniejsza) << TekstyKomunikatow(ui);
        EXPECT_EQ(w.zrodlo.IstniejaNiezapisaneZmiany(), wczesniejsza);
        // The file is as it was, and no lock of the program's holds it.
        EXPECT_EQ(Sqlite3(baza.plik, "BEGIN IMMEDIATE; SELECT nazwa, v FROM gminy ORDER BY id; ROLLBACK;"),
                  "a|1\nb|2\nc|3\n");
        if (wczesniejsza) {
            EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
            EXPECT_TRUE(w.zrodlo.CofnijNiezapisaneZmiany());
        }
        ui.Komunikaty.clear();
        ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 3, Variant("później"))) << TekstyKomunikatow(ui);
        ASSERT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(Sqlite3(baza.plik, "SELECT nazwa, v FROM gminy ORDER BY id"), "a|1\nb|2\npóźniej|3\n");
        Sqlite3(baza.plik, "UPDATE gminy SET nazwa = 'c' WHERE id = 3");
    }
}

// A trigger that adds 400 values of a megabyte: the save may add 8 MB to
// the file (the setting), the write that would pass that is refused and
// undone, the user is told, and the file stays within the bound; a save
// that stays within it is kept, and the bound ends with the save.
TEST(DatabaseSourceWaits, AnSqliteSaveGrowsTheFileByABoundedAmount)
{
    PlikSqlite baza("CREATE TRIGGER puchnie AFTER UPDATE OF v ON gminy BEGIN INSERT INTO worki WITH RECURSIVE "
                    "n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < NEW.v) SELECT zeroblob(1000000) "
                    "FROM n; END;");
    const auto przed = std::filesystem::file_size(baza.plik);
    FakeUiServices ui;
    ui.Ustawienia[kUstawieniePrzyrostPliku] = "8";
    WarstwaSqlite w(baza, ui);
    const auto start = Clock::now();
    EXPECT_FALSE(w.zrodlo.ZapiszWartosc("v", 1, Variant(400)));
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_TRUE(Zawiera(ui, "Zapis powiększyłby plik bazy danych o więcej niż 8 MB")) << TekstyKomunikatow(ui);
    EXPECT_LE(std::filesystem::file_size(baza.plik), przed + (9u << 20));
    EXPECT_EQ(Sqlite3(baza.plik, "SELECT count(*) FROM worki; SELECT v FROM gminy ORDER BY id"), "0\n1\n2\n3\n");
    // Within the bound: saved whole.
    ui.Komunikaty.clear();
    ASSERT_TRUE(w.zrodlo.ZapiszWartosc("v", 2, Variant(5))) << TekstyKomunikatow(ui);
    ASSERT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    EXPECT_EQ(Sqlite3(baza.plik, "SELECT count(*), sum(length(b)) FROM worki; SELECT v FROM gminy ORDER BY id"),
              "5|5000000\n1\n5\n3\n");
    // The next save is bounded from the file as it now is.
    ASSERT_TRUE(w.zrodlo.ZapiszWartosc("v", 3, Variant(6))) << TekstyKomunikatow(ui);
    ASSERT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    EXPECT_EQ(Sqlite3(baza.plik, "SELECT count(*) FROM worki"), "11\n");
}

// A sqlite3 shell that holds the file with what `sql` began (a read
// transaction, a write lock) until it goes: its input then ends, and the
// shell with it.
class PowlokaSqlite3 {
public:
    PowlokaSqlite3(const std::string& plik, const std::string& sql)
    {
        const testsupport::PipedChild powloka = testsupport::StartPipedChild(
            [&] { execlp("sqlite3", "sqlite3", plik.c_str(), static_cast<char*>(nullptr)); });
        pid_ = powloka.pid;
        wejscie_ = powloka.input;
        wyjscie_ = powloka.output;
        // Holding once it has answered what follows the statements.
        const std::string polecenia = sql + "\nSELECT 'trzyma';\n";
        EXPECT_EQ(write(wejscie_, polecenia.data(), polecenia.size()), static_cast<ssize_t>(polecenia.size()));
        std::string odpowiedz;
        char c = 0;
        while (odpowiedz.find("trzyma\n") == std::string::npos && read(wyjscie_, &c, 1) == 1)
            odpowiedz += c;
        EXPECT_NE(odpowiedz.find("trzyma"), std::string::npos) << odpowiedz;
    }
    ~PowlokaSqlite3() { Zwolnij(); }
    PowlokaSqlite3(const PowlokaSqlite3&) = delete;
    PowlokaSqlite3& operator=(const PowlokaSqlite3&) = delete;

    void Zwolnij()
    {
        if (pid_ <= 0)
            return;
        close(wejscie_);
        close(wyjscie_);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int wejscie_ = -1;
    int wyjscie_ = -1;
};

// Another program holds the SQLite file and the user stops the wait with
// Esc. The save (a sqlite3 shell amid a read, so the commit cannot take the
// file): the wait ends within seconds, the transaction is rolled back and
// the user told the edit was not saved, which is what the file holds; a new
// reader reads the file at once, nothing is pending, and no journal is
// left once the layer closes. The write (a shell holding the write lock):
// the wait ends, the edit is not made, and the connection stays: once the
// shell lets go, the next edit saves without the layer being read again.
TEST(DatabaseSourceWaits, EscEndsTheWaitForAnSqliteFileAnotherProgramHolds)
{
    const std::string nieZapisane = "Zmiany warstwy zostały wycofane z bazy danych i nie zostały zapisane";
    const std::vector<std::string> nieprawdziwe = {"nie można było zapytać", "poza programem",
                                                   "nie odpowiedziała w ciągu kilku sekund"};
    for (const bool zapis : {true, false}) {
        SCOPED_TRACE(zapis ? "the save" : "a write");
        PlikSqlite baza("");
        {
            FakeUiServices ui;
            WarstwaSqlite w(baza, ui);
            std::unique_ptr<PowlokaSqlite3> powloka;
            if (zapis) {
                ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))) << TekstyKomunikatow(ui);
                powloka = std::make_unique<PowlokaSqlite3>(baza.plik, "BEGIN; SELECT count(*) FROM gminy;");
            } else {
                powloka = std::make_unique<PowlokaSqlite3>(baza.plik, "BEGIN IMMEDIATE; UPDATE gminy SET v = v;");
            }
            ui.Przerwanie = EscPoPolach(10);
            const auto start = Clock::now();
            EXPECT_FALSE(zapis ? w.zrodlo.ZapiszTrwaleZmiany(false) : w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("x")));
            EXPECT_LT(SecondsSince(start), 5.0);
            ui.Przerwanie = nullptr;
            if (zapis) {
                EXPECT_TRUE(Zawiera(ui, nieZapisane)) << TekstyKomunikatow(ui);
            } else {
                EXPECT_TRUE(Zawiera(ui, "zostało przerwane klawiszem Esc")) << TekstyKomunikatow(ui);
                EXPECT_TRUE(Zawiera(ui, "Ta zmiana nie została zapisana.")) << TekstyKomunikatow(ui);
                // No edit was pending before it.
                EXPECT_FALSE(Zawiera(ui, "Wcześniejsze niezapisane zmiany")) << TekstyKomunikatow(ui);
            }
            for (const std::string& tekst : nieprawdziwe)
                EXPECT_FALSE(Zawiera(ui, tekst)) << TekstyKomunikatow(ui);
            EXPECT_FALSE(w.zrodlo.IstniejaNiezapisaneZmiany());
            // Another reader reads the file at once, as the message says.
            EXPECT_EQ(Sqlite3(baza.plik, "SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
            powloka.reset();
            ui.Komunikaty.clear();
            ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 3, Variant("później"))) << TekstyKomunikatow(ui);
            ASSERT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        }
        EXPECT_EQ(Sqlite3(baza.plik, "SELECT nazwa FROM gminy ORDER BY id"), "a\nb\npóźniej\n");
        EXPECT_FALSE(std::filesystem::exists(baza.plik + "-journal"));
    }
}

struct Postgres {
    Postgres() : db(pg.CreateDatabase())
    {
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');",
                db);
    }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    // The server process of the program's one session.
    int Proces() const
    {
        const std::string pid = Sql("SELECT pid FROM pg_stat_activity WHERE datname = '" + db +
                                    "' AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
        return std::atoi(pid.c_str());
    }
    // Whether the session of that process is gone, waited for a while.
    bool SesjaZakonczona(int pid) const
    {
        for (const auto start = Clock::now(); SecondsSince(start) < 15;) {
            if (Sql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid)) == "0\n")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
};

// Stops a server process and lets it run on when it goes.
struct Zatrzymany {
    explicit Zatrzymany(int pid) : pid(pid) { EXPECT_EQ(kill(pid, SIGSTOP), 0); }
    ~Zatrzymany() { kill(pid, SIGCONT); }
    int pid;
};

// The server process of the layer's session stops answering amid a wait:
// Esc frees the wait within seconds, the program drops the connection and
// asks the server on another to end that session, and the user is told
// that the wait was stopped by them (never that the transaction ended
// outside the program). A re-read, a write, a save (the process stopped
// before it: no COMMIT sent) and the commit (sent, and kept busy by a
// deferred trigger while the process is stopped at the wait's first poll;
// whether the server carried it out is not known while its process is
// stopped). Within seconds of the process running on, no
// session of the program is idle in transaction and psql updates the row
// the edits held; a later edit hears how to read the layer again, and a
// later save that the edits were not saved. The layer then reads on a new
// session, and psql finds the table as it was.
TEST(DatabaseSourceWaits, EscFreesAWaitOfAServerThatStoppedAnswering)
{
    enum class Czeka { Odczyt, Zapis, Zatwierdzenie };
    struct Przypadek {
        const char* co;
        Czeka czeka;
        // The edit pending before the wait: record, value (none: null).
        int rekord;
        const char* wartosc;
        // The process is stopped at this poll of the wait (0: before it);
        // Esc comes at the later one.
        int zatrzymanyPrzy;
        int escPrzy;
        // Said at Esc.
        std::vector<std::string> powiedziane;
        // Said by a later save while the process is stopped, which fails;
        // empty: nothing is pending.
        std::string poZapisie;
    };
    const std::string przerwane = "przerwane przez użytkownika";
    const std::string nieZapisane = "Niezapisane zmiany warstwy nie zostały zapisane: użytkownik przerwał oczekiwanie";
    // A stopped process does not act on the request to end: the session
    // is not seen ended, and the box says the rows may stay locked.
    const std::string nieWiadomo = "nie wiadomo, czy zostały zapisane";
    const std::string mogaZostac = "może trzymać zablokowane wiersze zmieniane przez warstwę";
    // Said by a later use: what holds then, not the stop again.
    const std::string przepadly = "Niezapisane zmiany warstwy nie zostały zapisane i nie mogą już zostać zapisane";
    const std::string nadalNieWiadomo = "nadal nie wiadomo, czy zostały zapisane";
    // The way back each box names is the one the ribbon enables then:
    // "Cofnij wszystkie zmiany" while edits are held, else reading the
    // layer anew.
    const std::string cofnij = "\"Cofnij wszystkie zmiany\"";
    const std::string drogaCofniecia =
        "Aby ponownie połączyć się z bazą danych i odczytać warstwę tak, jak zapisała ją "
        "baza, wybierz \"Cofnij wszystkie zmiany\"";
    const std::string drogaWizualizacji = "Aby ponownie połączyć się z bazą danych i odczytać warstwę, uruchom "
                                          "ponownie jej wizualizację (\"Wizualizacja\").";
    // Never: the loss told as someone else's doing, the moment's reason
    // again later, the driver's own words.
    const std::vector<std::string> nigdy = {"poza programem", "w ciągu kilku sekund od przerwania", "[08S01]",
                                            "connection"};
    const Przypadek przypadki[] = {
        {"a re-read", Czeka::Odczyt, 0, nullptr, 0, 5, {przerwane, drogaWizualizacji}, ""},
        {"a first write", Czeka::Zapis, 0, nullptr, 0, 5, {przerwane, drogaWizualizacji}, ""},
        {"a write", Czeka::Zapis, 2, "wcześniejsza", 0, 5, {nieZapisane, mogaZostac, drogaCofniecia}, przepadly},
        {"a save", Czeka::Zatwierdzenie, 1, "moja", 0, 5, {nieZapisane, mogaZostac, drogaCofniecia}, przepadly},
        {"the commit",
         Czeka::Zatwierdzenie,
         1,
         "moja",
         1,
         3,
         {przerwane, nieWiadomo, mogaZostac, drogaCofniecia},
         nadalNieWiadomo},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.co);
        Postgres baza;
        baza.Sql("CREATE FUNCTION czeka() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM pg_sleep(2); RETURN "
                 "NULL; END$$;"
                 "CREATE CONSTRAINT TRIGGER przy_zatwierdzeniu AFTER UPDATE ON gminy DEFERRABLE INITIALLY DEFERRED "
                 "FOR EACH ROW EXECUTE FUNCTION czeka();");
        UiZeStanemZmian ui;
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        ui.Zmiany = [&zrodlo] { return zrodlo.IstniejaNiezapisaneZmiany(); };
        zrodlo.ODBC = baza.pg.OdbcConnectionString(baza.db) + "Uid=postgres;";
        zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
        if (p.wartosc) {
            ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", p.rekord, Variant(p.wartosc))) << TekstyKomunikatow(ui);
        }
        const int pid = baza.Proces();
        std::unique_ptr<Zatrzymany> proces;
        if (p.zatrzymanyPrzy == 0)
            proces = std::make_unique<Zatrzymany>(pid);
        int pola = 0;
        ui.Przerwanie = [&] {
            if (++pola == p.zatrzymanyPrzy)
                proces = std::make_unique<Zatrzymany>(pid);
            return pola == p.escPrzy;
        };
        const auto start = Clock::now();
        switch (p.czeka) {
        case Czeka::Odczyt: EXPECT_FALSE(zrodlo.OdczytajPola()); break;
        case Czeka::Zapis: EXPECT_FALSE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja"))); break;
        case Czeka::Zatwierdzenie: EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false)); break;
        }
        EXPECT_LT(SecondsSince(start), 10.0);
        ui.Przerwanie = nullptr;
        auto sprawdz = [&](const std::vector<std::string>& powiedziane, bool pozniej = false) {
            for (const std::string& tekst : powiedziane)
                EXPECT_TRUE(Zawiera(ui, tekst)) << TekstyKomunikatow(ui);
            for (const std::string& tekst : nigdy)
                EXPECT_FALSE(Zawiera(ui, tekst)) << TekstyKomunikatow(ui);
            // Nothing was stopped by a later use.
            if (pozniej) {
                for (const std::string& tekst : {std::string("użytkownik przerwał"), przerwane})
                    EXPECT_FALSE(Zawiera(ui, tekst)) << TekstyKomunikatow(ui);
            }
            for (const auto& [tekst, zmiany] : ui.ZeStanem) {
                if (tekst.find(cofnij) != std::string::npos) {
                    EXPECT_TRUE(zmiany) << tekst;
                }
                if (tekst.find(drogaWizualizacji) != std::string::npos) {
                    EXPECT_FALSE(zmiany) << tekst;
                }
            }
            ui.ZeStanem.clear();
            ui.Komunikaty.clear();
        };
        // A commit whose outcome is not known is no failed save.
        if (p.poZapisie == nadalNieWiadomo) {
            EXPECT_FALSE(Zawiera(ui, "zakończyła się niepowodzeniem")) << TekstyKomunikatow(ui);
        }
        sprawdz(p.powiedziane);
        EXPECT_EQ(zrodlo.IstniejaNiezapisaneZmiany(), !p.poZapisie.empty());
        if (!p.poZapisie.empty()) {
            EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false));
            sprawdz({p.poZapisie, drogaCofniecia}, true);
            // Nor is the doubt or the loss read over in silence.
            EXPECT_FALSE(zrodlo.OdczytajPola());
            sprawdz({drogaCofniecia}, true);
        }
        // The process runs on and ends at once: nothing of the program's
        // holds the row.
        proces.reset();
        const auto wznowiony = Clock::now();
        EXPECT_TRUE(baza.SesjaZakonczona(pid));
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state LIKE "
                           "'idle in transaction%'"),
                  "0\n");
        // Every row, the deferred trigger's wait left out.
        EXPECT_NO_THROW(
            baza.Sql("SET lock_timeout = '2s'; SET session_replication_role = replica; UPDATE gminy SET nazwa = nazwa"));
        EXPECT_LT(SecondsSince(wznowiony), 10.0);
        // A later edit and save hear the way back; the commit's outcome is
        // known now: not saved. (A layer whose read failed has no record
        // to edit: reading it again is the way back.)
        if (!p.poZapisie.empty()) {
            EXPECT_FALSE(zrodlo.ZapiszWartosc("nazwa", 3, Variant("później")));
            sprawdz({drogaCofniecia}, true);
            EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false));
            sprawdz({przepadly, drogaCofniecia}, true);
            EXPECT_TRUE(zrodlo.CofnijNiezapisaneZmiany());
        }
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
    }
}

} // namespace
