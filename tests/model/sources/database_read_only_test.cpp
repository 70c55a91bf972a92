// What a report's database source may do with the reader's login: its
// connection text reaches the driver only with what names the database
// (no driver option that runs SQL or loads a library), and its query is one
// reading statement that leaves the user's unsaved edits as they were. A
// real PostgreSQL server (its log records every statement) and SQLite
// files, read by psql and the sqlite3 shell, are the referees; a library
// that marks a file when loaded shows that nothing was loaded.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"
#include "model/base/global_params.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using testsupport::TempDir;

// The marker file of the loaded library; set for the test's time.
class Znacznik {
public:
    Znacznik() : path_(dir_.file("zaladowano.txt")) { setenv("GEVRA_TEST_MARKER", path_.c_str(), 1); }
    ~Znacznik() { unsetenv("GEVRA_TEST_MARKER"); }
    std::string Tresc() const
    {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TempDir dir_;
    std::string path_;
};

struct Postgres {
    Postgres() : db(pg.CreateDatabase())
    {
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, 'a'), (2, 'b');"
                "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);"
                "ALTER DATABASE " +
                    db + " SET log_statement = 'all';",
                db);
    }
    std::string Odbc() const { return pg.OdbcConnectionString(db) + "Uid=postgres;"; }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
};

// The library that marks the file, built beside the test binaries.
std::string BibliotekaZnacznika()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libgevra_marker_library.so").string();
}

// The driver's own library, as odbcinst.ini names it for a driver.
std::string BibliotekaSterownika(const std::string& plik)
{
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/", "/usr/lib/odbc/"})
        if (std::filesystem::exists(std::string(folder) + plik))
            return std::string(folder) + plik;
    return plik;
}

// A source of the text that does not connect: the one message shown.
std::string Odmowa(const std::string& tekst, FakeUiServices& ui)
{
    ui.Komunikaty.clear();
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = tekst;
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy";
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_FALSE(zrodlo.Polaczenie && zrodlo.Polaczenie->Connected());
    EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    return ui.Komunikaty.empty() ? std::string() : ui.Komunikaty[0].Tekst;
}

// A driver option in a report's text never reaches the driver: the source
// does not connect, says which option it refused, and the server ran no
// statement of it; a password in braces stays one value.
TEST(DatabaseSourceConnectionText, DriverOptionsOfAReportAreRefusedByName)
{
    FakeUiServices ui;
    Postgres baza;
    const size_t logStart = baza.pg.Log().size();
    const struct {
        std::string tekst;
        const char* nazwa; // named in the message
    } odmowy[] = {
        {baza.Odbc() + "ConnSettings={DELETE FROM ofiara};", "ConnSettings"},
        {baza.Odbc() + "ConnSettings=DELETE%20FROM%20ofiara;", "ConnSettings"},
        {baza.Odbc() + " connsettings = DELETE FROM ofiara", "connsettings"},
        {baza.Odbc() + "pqopt={options=-cdefault_transaction_read_only=off};", "pqopt"},
        {baza.Odbc() + "SAVEFILE=/tmp/gevra-savefile.dsn;", "SAVEFILE"},
        {"Driver=" + BibliotekaSterownika("psqlodbcw.so") + ";Servername=" + baza.pg.SocketDir() +
             ";Port=5432;Database=" + baza.db + ";Uid=postgres;",
         "psqlodbcw.so"},
        {"Driver=Nieznany;Database=x;", "Nieznany"},
        {baza.Odbc() + "PWD={niezamknięte;", "klamrowych"},
    };
    for (const auto& o : odmowy) {
        SCOPED_TRACE(o.tekst);
        const std::string komunikat = Odmowa(o.tekst, ui);
        EXPECT_NE(komunikat.find(o.nazwa), std::string::npos) << komunikat;
        EXPECT_EQ(komunikat.find("DELETE"), std::string::npos) << komunikat;
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/gevra-savefile.dsn"));

    // What names the database passes: a password in braces holding what
    // looks like an option is one value to the driver.
    ui.Komunikaty.clear();
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = "Driver={PostgreSQL Unicode};Servername=" + baza.pg.SocketDir() + ";Port=5432;Database=" + baza.db +
                  ";UID=postgres;PWD={x;ConnSettings=DELETE FROM ofiara};UseDeclareFetch=0;";
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 2);
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
    const std::string log = baza.pg.Log().substr(logStart);
    EXPECT_NE(log.find("statement: "), std::string::npos);
    EXPECT_EQ(log.find("DELETE"), std::string::npos) << log;
}

// SQLite's driver loads an extension named in the text, and reads a value
// only up to a ';' whatever braces stand around it: neither path, nor a
// driver named by its library, loads anything, and a query cannot load one.
TEST(DatabaseSourceConnectionText, NoLibraryIsLoadedFromASqliteText)
{
    FakeUiServices ui;
    Znacznik znacznik;
    TempDir dir;
    const std::string plik = dir.file("gminy.db");
    dbfixture::Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, "
                             "'a');");
    const std::string biblioteka = BibliotekaZnacznika();
    ASSERT_TRUE(std::filesystem::exists(biblioteka)) << biblioteka;
    const std::string baza = "Driver=SQLite3;" + OdbcAttribute("Database", plik);
    const struct {
        std::string tekst;
        const char* nazwa;
    } odmowy[] = {
        {baza + "LoadExt=" + biblioteka + ";", "LoadExt"},
        {"Driver=" + biblioteka + ";" + OdbcAttribute("Database", plik), biblioteka.c_str()},
        {"Driver=" + BibliotekaSterownika("libsqlite3odbc.so") + ";" + OdbcAttribute("Database", plik),
         "libsqlite3odbc"},
        // unixODBC loads the last driver named; SQLite's driver cuts the
        // braced password at its ';' and reads LoadExt out of it.
        {"Driver=PostgreSQL Unicode;Driver=SQLite3;" + OdbcAttribute("Database", plik) + "Password={a;LoadExt=" +
             biblioteka + ";}",
         "Driver"},
        {"DSN=x;Driver=SQLite3;" + OdbcAttribute("Database", plik) + "LoadExt=" + biblioteka, "DSN"},
        {baza + " database =" + plik + ";" + "LoadExt=" + biblioteka, "database"},
    };
    for (const auto& o : odmowy) {
        SCOPED_TRACE(o.tekst);
        const std::string komunikat = Odmowa(o.tekst, ui);
        EXPECT_NE(komunikat.find(o.nazwa), std::string::npos) << komunikat;
        EXPECT_EQ(znacznik.Tresc(), "");
    }
    // A database file that is not there is not made: SQLite's driver would
    // make an empty one wherever the text points.
    for (const std::string& brak : {dir.file("brak.db"), dir.file("nowy/brak.db")}) {
        SCOPED_TRACE(brak);
        const std::string komunikat = Odmowa("Driver=SQLite3;" + OdbcAttribute("Database", brak), ui);
        EXPECT_NE(komunikat.find(brak), std::string::npos) << komunikat;
        EXPECT_FALSE(std::filesystem::exists(brak));
    }
    // A password the driver would read apart is left out: the text opens
    // and loads nothing.
    {
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza + "PWD={x;LoadExt=" + biblioteka + "};";
        zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy";
        EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_EQ(znacznik.Tresc(), "");
    }
    // The plain text opens; a query cannot load the library either.
    ui.Komunikaty.clear();
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza;
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    for (const std::string wywolanie :
         {"load_extension", "\"LOAD_EXTENSION\"", "[load_extension]", "`Load_Extension`"}) {
        SCOPED_TRACE(wywolanie);
        ui.Komunikaty.clear();
        zrodlo.Zapytanie = "SELECT " + wywolanie + "('" + biblioteka + "')";
        EXPECT_FALSE(zrodlo.OdczytajPola());
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find("load_extension"), std::string::npos) << ui.Komunikaty[0].Tekst;
        EXPECT_EQ(znacznik.Tresc(), "");
    }
}

// A query that is no reading statement is refused before it runs, on both
// databases, with and without the user's unsaved edit, which stays to be
// saved: COMMIT does not save it early, ROLLBACK does not discard it, and
// nothing the query names changes.
TEST(DatabaseSourceReadOnly, AQueryThatIsNoReadingStatementChangesNothing)
{
    FakeUiServices ui;
    Postgres postgres;
    TempDir dir;
    const std::string plik = dir.file("gminy.db");
    dbfixture::Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, "
                             "'a'), (2, 'b'); CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);");
    const std::string inny = dir.file("inny.db");
    struct Baza {
        const char* nazwa;
        std::string odbc;
        std::function<std::string(const std::string&)> sql;
        std::vector<std::string> zapytania;
    } bazy[] = {
        {"PostgreSQL",
         postgres.Odbc(),
         [&](const std::string& sql) { return postgres.Sql(sql); },
         {"COMMIT", "END", "ROLLBACK", "commit; select 1", "DELETE FROM ofiara", "DELETE FROM ofiara RETURNING x",
          "WITH d AS (DELETE FROM ofiara RETURNING x) SELECT * FROM d", "SELECT * FROM gminy -- x\n; COMMIT",
          "/* c */ ABORT", "CALL x()", "SELECT 1 INTO ofiara2"}},
        {"SQLite",
         "Driver=SQLite3;" + OdbcAttribute("Database", plik),
         [&](const std::string& sql) { return dbfixture::Sqlite3(plik, sql); },
         {"COMMIT", "END", "ROLLBACK", "DELETE FROM ofiara", "DELETE FROM ofiara RETURNING x",
          "UPDATE ofiara SET x = 0 RETURNING x", "INSERT INTO ofiara VALUES (3) RETURNING x",
          "ATTACH '" + inny + "' AS inny", "WITH d AS (SELECT 1) DELETE FROM ofiara", "PRAGMA user_version = 5",
          "REPLACE INTO ofiara VALUES (9)"}},
    };
    for (Baza& baza : bazy) {
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.odbc;
        for (const bool edycja : {true, false}) {
            // Without an edit, one query shows that the refusal does not
            // depend on it.
            for (const std::string& sql : edycja ? baza.zapytania : std::vector<std::string>{"COMMIT"}) {
                SCOPED_TRACE(std::string(baza.nazwa) + ": " + sql + (edycja ? " (with an unsaved edit)" : ""));
                zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
                ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
                ZbudujObiekty(zrodlo, warstwa);
                if (edycja) {
                    EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("edytowana")));
                }
                ui.Komunikaty.clear();
                zrodlo.Zapytanie = sql;
                EXPECT_FALSE(zrodlo.OdczytajPola());
                EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
                EXPECT_EQ(zrodlo.IstniejaNiezapisaneZmiany(), edycja);
                // Another user sees the edit only once it is saved.
                EXPECT_EQ(baza.sql("SELECT nazwa FROM gminy WHERE id = 1"), "a\n");
                EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
                EXPECT_EQ(baza.sql("SELECT nazwa FROM gminy WHERE id = 1"), edycja ? "edytowana\n" : "a\n");
                EXPECT_EQ(baza.sql("SELECT count(*), sum(x) FROM ofiara"), "2|3\n");
                baza.sql("UPDATE gminy SET nazwa = 'a' WHERE id = 1");
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(inny));
    EXPECT_EQ(postgres.Sql("SELECT count(*) FROM pg_tables WHERE tablename = 'ofiara2'"), "0\n");
    EXPECT_EQ(dbfixture::Sqlite3(plik, "PRAGMA user_version"), "0\n");
}

// With standard_conforming_strings off (a database's or a role's setting) a
// backslash escapes in every plain text: a global parameter's value is data
// there too, standing in code or in quotes, and the statement reader reads
// the server's rules (a '$' inside a name starts no E'' text).
TEST(DatabaseSourceReadOnly, ValuesAndNamesAreReadByTheServersOwnSettings)
{
    FakeUiServices ui;
    Postgres baza;
    baza.Sql("CREATE DOMAIN x$e AS text; ALTER DATABASE " + baza.db + " SET standard_conforming_strings = off;");
    struct Parametr {
        Parametr() { ParametryGlobalne().DodajParametr("[P]", ""); }
        ~Parametr() { ParametryGlobalne().UsunParametr("[P]"); }
    } parametr;
    {
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        for (const char* zapytanie : {"SELECT id, nazwa FROM gminy WHERE nazwa = [P] ORDER BY id",
                                      "SELECT id, nazwa FROM gminy WHERE nazwa = '[P]' ORDER BY id",
                                      "SELECT id, nazwa FROM gminy WHERE nazwa = E'[P]' ORDER BY id"}) {
            for (const char* wartosc : {"\\' OR 1=1 --", "\\", "a' OR 'a'='a", "b"}) {
                // In code a plain word stands as a name.
                if (std::string(wartosc) == "b" && std::string(zapytanie).find("= [P]") != std::string::npos)
                    continue;
                SCOPED_TRACE(std::string(zapytanie) + " <- " + wartosc);
                ParametryGlobalne().UstawWartoscParametru("[P]", wartosc);
                ui.Komunikaty.clear();
                zrodlo.Zapytanie = zapytanie;
                ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
                EXPECT_EQ(zrodlo.LiczbaRekordow, std::string(wartosc) == "b" ? 1 : 0);
            }
        }
    } // the connection with the setting off closes: none is shared below

    // A second statement where an earlier reader saw a text: the type x$e
    // makes "x$e'\'" a cast of a plain text; PostgreSQL joins a text to
    // the one before it across a line break, keeping its E; a B'' text
    // ends at its next quote whatever stands before it.
    const size_t logStart = baza.pg.Log().size();
    const struct {
        const char* sql;
        bool standard;
    } ukryte[] = {
        {"SELECT * FROM gminy WHERE nazwa <> x$e'\\'; COMMIT; DELETE FROM ofiara; --'", true},
        {"SELECT * FROM gminy WHERE nazwa <> E'x'\n'a\\''; COMMIT; DELETE FROM ofiara; --'", true},
        {"SELECT * FROM gminy WHERE nazwa <> E'x' -- c\r\n  'a\\''; COMMIT; DELETE FROM ofiara; --'", true},
        {"SELECT * FROM gminy WHERE nazwa::bit(1) <> B'\\'; COMMIT; DELETE FROM ofiara; --'", false},
    };
    for (const auto& u : ukryte) {
        baza.Sql("ALTER DATABASE " + baza.db + " SET standard_conforming_strings = " + (u.standard ? "on" : "off"));
        // A new connection takes the setting.
        TTestowaWarstwa warstwaUkryta("Gminy");
        TODBCBazaDanych ukryta(&warstwaUkryta);
        ukryta.ODBC = baza.Odbc();
        for (const bool edycja : {false, true}) {
            SCOPED_TRACE(std::string(u.sql) + (edycja ? " (with an unsaved edit)" : ""));
            ui.Komunikaty.clear();
            TODBCBazaDanych& zrodlo = ukryta;
            TTestowaWarstwa& warstwa = warstwaUkryta;
            zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
            ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
            ZbudujObiekty(zrodlo, warstwa);
            if (edycja) {
                EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("edytowana")));
            }
            ui.Komunikaty.clear();
            zrodlo.Zapytanie = u.sql;
            EXPECT_FALSE(zrodlo.OdczytajPola());
            EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            EXPECT_EQ(zrodlo.IstniejaNiezapisaneZmiany(), edycja);
            EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), "a\n");
            EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false));
            EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), edycja ? "edytowana\n" : "a\n");
            baza.Sql("UPDATE gminy SET nazwa = 'a' WHERE id = 1");
        }
    }
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
    EXPECT_EQ(baza.pg.Log().substr(logStart).find("DELETE FROM ofiara"), std::string::npos);
}

// A SQLite database with what the queries below read: two tables to join,
// a view, a full-text table, and a table that no query may change.
struct BazaSqlite {
    BazaSqlite() : plik(dir.file("gminy.db"))
    {
        dbfixture::Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                                 "INSERT INTO gminy VALUES (1, 'Łask'), (2, 'Kutno'), (3, 'Zgierz');"
                                 "CREATE TABLE ludnosc (gmina_id integer, rok integer, liczba integer);"
                                 "INSERT INTO ludnosc VALUES (1, 2020, 90), (1, 2021, 95), (2, 2020, 140), (3, 2021, 210);"
                                 "CREATE VIEW duze AS SELECT upper(nazwa) AS nazwa FROM gminy WHERE id > 1;"
                                 "CREATE VIRTUAL TABLE opisy USING fts3(tekst);"
                                 "INSERT INTO opisy VALUES ('kot na płocie'), ('pies w budzie'), ('kotka i kot');"
                                 "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);");
    }
    std::string Odbc() const { return "Driver=SQLite3;" + OdbcAttribute("Database", plik); }
    // The sqlite3 shell's rows of a query, the column names first.
    std::vector<std::string> Wiersze(const std::string& sql) const
    {
        std::string out, err;
        // On its input: a text that starts with "-" is no option there.
        EXPECT_EQ(testsupport::Run("printf '%s' " + testsupport::ShellQuote(sql) + " | sqlite3 -header " +
                                       testsupport::ShellQuote(plik),
                                   &out, &err),
                  0)
            << sql << err;
        std::vector<std::string> wiersze;
        for (size_t start = 0; start < out.size();) {
            const size_t end = out.find('\n', start);
            wiersze.push_back(out.substr(start, end - start));
            start = end == std::string::npos ? out.size() : end + 1;
        }
        return wiersze;
    }
    TempDir dir;
    std::string plik;
};

// The queries of an ordinary layer read what SQLite's shell reads from the
// same text: joins, CTEs, window functions, scalar and aggregate functions,
// views, full-text search, comments and quoted names, and VALUES.
TEST(DatabaseSourceSqliteQuery, ReadingQueriesOpenWithTheShellsRowsAndColumns)
{
    FakeUiServices ui;
    BazaSqlite baza;
    const char* zapytania[] = {
        "SELECT g.id, g.nazwa, l.liczba FROM gminy g JOIN ludnosc l ON l.gmina_id = g.id WHERE l.rok = 2020",
        "SELECT g.nazwa, l.rok FROM gminy g LEFT JOIN ludnosc l ON l.gmina_id = g.id ORDER BY g.id, l.rok",
        "WITH duze(id) AS (SELECT gmina_id FROM ludnosc WHERE liczba > 100) "
        "SELECT * FROM gminy WHERE id IN (SELECT id FROM duze)",
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) SELECT x FROM n",
        "SELECT id, row_number() OVER (ORDER BY nazwa DESC) AS nr, sum(id) OVER () AS razem, "
        "lag(nazwa) OVER (ORDER BY id) AS poprzednia, rank() OVER (ORDER BY id % 2) AS miejsce FROM gminy",
        "SELECT upper(nazwa) AS u, length(nazwa) AS d, round(id / 3.0, 2) AS r, substr(nazwa, 1, 1) AS s, "
        "coalesce(NULL, id) AS c, printf('%05d', id) AS p, date('2020-01-01', '+1 day') AS dz, "
        "json_extract('[1,2]', '$[1]') AS j, sqrt(id) AS q, nazwa LIKE 'K%' AS k, iif(id > 1, 'a', 'b') AS w FROM gminy",
        "SELECT nazwa, count(*) AS n, group_concat(rok) AS lata, max(liczba) AS m FROM gminy "
        "JOIN ludnosc ON gmina_id = id GROUP BY nazwa HAVING count(*) > 0",
        "-- opis\nSELECT /* kolumny */ id, nazwa -- koniec\nFROM gminy /* tabela */ ; -- po średniku\n/* i jeszcze */",
        "SELECT id, nazwa FROM gminy WHERE nazwa <> '-- nie komentarz ; DELETE FROM ofiara' AND nazwa <> '/*'",
        "SELECT [id], `nazwa`, \"id\" AS d FROM [gminy]",
        "SELECT * FROM duze",
        "SELECT rowid AS r, tekst, snippet(opisy) AS s FROM opisy WHERE opisy MATCH 'kot*'",
        "SELECT id FROM gminy UNION SELECT gmina_id FROM ludnosc ORDER BY 1",
        "SELECT CASE WHEN id > 1 THEN 'duża' ELSE 'mała' END AS k, CAST(id AS TEXT) AS t FROM gminy LIMIT 2 OFFSET 1",
        "SELECT key, value FROM json_each('[5,6,7]')",
        "VALUES (1, 'a'), (2, 'b');",
    };
    for (const char* sql : zapytania) {
        SCOPED_TRACE(sql);
        ui.Komunikaty.clear();
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        zrodlo.Zapytanie = sql;
        if (!zrodlo.OdczytajPola()) {
            ADD_FAILURE() << TekstyKomunikatow(ui);
            continue;
        }
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
        const std::vector<std::string> wiersze = baza.Wiersze(sql);
        ASSERT_FALSE(wiersze.empty());
        EXPECT_EQ(zrodlo.LiczbaRekordow, static_cast<int>(wiersze.size()) - 1);
        std::string kolumny;
        for (int i = 0; i < zrodlo.GetPola()->Count(); ++i)
            kolumny += (i ? "|" : "") + zrodlo.GetPola()->PobierzPole(i)->GetNazwa();
        EXPECT_EQ(kolumny, wiersze[0]);
        // The values too, where the shell writes them as the layer reads
        // them: the text columns of VALUES.
        if (std::string(sql).rfind("VALUES", 0) == 0) {
            ASSERT_TRUE(zrodlo.ZapytanieGlowne().MoveTo(2));
            EXPECT_EQ(zrodlo.ZapytanieGlowne().Value(0).AsString() + "|" + zrodlo.ZapytanieGlowne().Value(1).AsString(),
                      wiersze[2]);
        }
    }
    EXPECT_EQ(baza.Wiersze("SELECT count(*) AS n FROM ofiara"), (std::vector<std::string>{"n", "2"}));
}

// SQLite's own parser judges a layer's query: a text that calls a function
// that is not for reading is refused before the driver sees it, however it
// hides the call from a reader of its own (SQLite's $a(...), :a(...) and
// @a(...) names take in a quote; SQLite's driver rewrites what follows a
// '{' where SQLite sees a comment). fts3_tokenizer would hand out an
// address of the program or take one, which the next full-text query
// calls; no library is loaded and no table changes.
TEST(DatabaseSourceSqliteQuery, QueriesThatDoMoreThanReadAreRefusedBySqlitesParser)
{
    FakeUiServices ui;
    Znacznik znacznik;
    BazaSqlite baza;
    const std::string biblioteka = BibliotekaZnacznika();
    ASSERT_TRUE(std::filesystem::exists(biblioteka)) << biblioteka;
    const struct {
        std::string sql;
        const char* powod; // in the message
    } odmowy[] = {
        {"SELECT fts3_tokenizer('simple') AS t", "funkcję fts3_tokenizer"},
        {"SELECT $a('), load_extension('" + biblioteka + "')", "funkcję load_extension"},
        {"SELECT :a('), load_extension('" + biblioteka + "')", "funkcję load_extension"},
        {"SELECT @a('), load_extension('" + biblioteka + "')", "funkcję load_extension"},
        {"SELECT $a('), load_extension('" + biblioteka + "') --'", "funkcję load_extension"},
        {"SELECT 1 AS [{x] /* }], load_extension('" + biblioteka + "') -- */", "znaku {"},
        {"SELECT load_extension('" + biblioteka + "') FROM duze", "funkcję load_extension"},
        {"SELECT optimize(opisy) FROM opisy", "funkcję optimize"},
        {"SELECT changes() AS c", "funkcję changes"},
        {"SELECT blob_export(x'41', '" + baza.dir.file("wynik.bin") + "') AS b", "blob_export"},
        {"PRAGMA table_info(gminy)", "PRAGMA table_info"},
        {"EXPLAIN SELECT 1", "EXPLAIN"},
        {"SELECT 1 -- x\n; DELETE FROM ofiara", "kolejne polecenie"},
        {"SELECT 1; SELECT 2", "kolejne polecenie"},
        {"SELECT 1; garbage", "kolejne polecenie"},
        // SQLite's driver knows quotes but not comments or [names].
        {"SELECT id FROM gminy -- why; ask?", "średnik"},
        {"SELECT id FROM gminy /* why? */", "znak ?"},
        {"SELECT id AS [a?] FROM gminy", "znak ?"},
        {"SELECT id FROM gminy WHERE id = ?", "znak ?"},
        {std::string("SELECT 1") + '\0' + "; DELETE FROM ofiara", "NUL"},
        {"-- tylko komentarz\n/* i drugi */", "nie zawiera żadnego polecenia"},
        {"WITH d AS (SELECT 1) DELETE FROM ofiara", "zmienia dane tabeli ofiara"},
        {"CREATE TABLE nowa (a)", "budowę bazy"},
        {"SELECT * FROM nieistniejaca", "no such table: nieistniejaca"},
        {"SELECT fts3_tokenizer('simple', x'4141414141414141') AS t", "funkcję fts3_tokenizer"},
        // Refused as what it is, not only for giving no columns.
        {"ATTACH '" + baza.dir.file("inny.db") + "' AS inny", "dołącza lub odłącza bazę"},
        {"DETACH DATABASE inny", "dołącza lub odłącza bazę"},
    };
    for (const auto& o : odmowy) {
        SCOPED_TRACE(o.sql);
        ui.Komunikaty.clear();
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        zrodlo.Zapytanie = o.sql;
        EXPECT_FALSE(zrodlo.OdczytajPola());
        EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_NE(TekstyKomunikatow(ui).find(o.powod), std::string::npos) << TekstyKomunikatow(ui);
        EXPECT_EQ(znacznik.Tresc(), "");
        // The full-text table reads as before on the same connection.
        zrodlo.Zapytanie = "SELECT rowid AS r FROM opisy WHERE opisy MATCH 'kot'";
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_EQ(zrodlo.LiczbaRekordow, 2);
    }
    EXPECT_EQ(baza.Wiersze("SELECT count(*) AS n, sum(x) AS s FROM ofiara"), (std::vector<std::string>{"n|s", "2|3"}));
    EXPECT_EQ(baza.Wiersze("SELECT count(*) AS n FROM sqlite_master WHERE name = 'nowa'"),
              (std::vector<std::string>{"n", "0"}));
    EXPECT_FALSE(std::filesystem::exists(baza.dir.file("wynik.bin")));
    EXPECT_FALSE(std::filesystem::exists(baza.dir.file("inny.db")));
}

// SQLite makes a value whole before it gives it, and its driver then
// spells a binary one out in hexadecimal digits (10^9 bytes took minutes
// and 3 GB): a value past the limit is refused at once, naming its column,
// and the length of a long value reads at once; Esc stops a query that
// would run on.
TEST(DatabaseSourceSqliteQuery, AVeryLargeValueIsRefusedAtOnceAndEscStopsALongRead)
{
    using Clock = std::chrono::steady_clock;
    auto sekundy = [](Clock::time_point od) { return std::chrono::duration<double>(Clock::now() - od).count(); };
    FakeUiServices ui;
    BazaSqlite baza;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    const std::pair<const char*, const char*> zaDuze[] = {
        {"SELECT zeroblob(1000000000) AS x", "w kolumnie \"x\""},
        // Past the rows that read well, under a name of the outer query.
        {"SELECT * FROM (SELECT id, nazwa AS n FROM gminy) JOIN (SELECT id, zeroblob(999999000 + id) AS x FROM "
         "gminy) USING (id) ORDER BY id",
         "w kolumnie \"x\""},
        // SQLite makes a constant for every column alike.
        {"SELECT 1 AS id, zeroblob(1000000000) AS x", "jednej z kolumn"},
        // Large only under the settings of the driver's connection during
        // the read: SQLite refuses it there, naming no column.
        {"SELECT id, zeroblob(CASE WHEN (SELECT query_only FROM pragma_query_only) THEN 1000000000 ELSE 1 END) AS b "
         "FROM gminy",
         "jednej z kolumn"},
    };
    for (const auto& [sql, kolumna] : zaDuze) {
        SCOPED_TRACE(sql);
        ui.Komunikaty.clear();
        zrodlo.Zapytanie = sql;
        const auto start = Clock::now();
        EXPECT_FALSE(zrodlo.OdczytajPola());
        EXPECT_LT(sekundy(start), 20.0);
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find("Wartość " + std::string(kolumna) + " jest za duża"), std::string::npos)
            << ui.Komunikaty[0].Tekst;
    }
    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "SELECT length(zeroblob(200000000)) AS n";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ASSERT_TRUE(zrodlo.ZapytanieGlowne().MoveTo(1));
    EXPECT_EQ(zrodlo.ZapytanieGlowne().Value(0).AsInteger(), 200000000);

    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n";
    const auto start = Clock::now();
    ui.Przerwanie = [&] { return sekundy(start) > 0.5; };
    EXPECT_FALSE(zrodlo.OdczytajPola());
    ui.Przerwanie = nullptr;
    EXPECT_LT(sekundy(start), 15.0);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Wykonywanie zapytania zostało przerwane."), std::string::npos)
        << ui.Komunikaty[0].Tekst;
}

// Values that each pass the bound of a value add up past the bound of the
// whole read: the read ends within seconds at the value that would pass it,
// before SQLite makes it, with a message that names the bound; the layer
// then reads a query within it.
TEST(DatabaseSourceSqliteQuery, AReadPastTheBoundOfTheWholeReadIsRefusedWithinSeconds)
{
    using Clock = std::chrono::steady_clock;
    FakeUiServices ui;
    BazaSqlite baza;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    zrodlo.Zapytanie = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) "
                       "SELECT i AS id, zeroblob(120000000) AS b FROM n";
    const auto start = Clock::now();
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 60.0);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 0);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    // Counted by SQLite before the driver spells the blobs out: the third
    // passes the bound.
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Wynik zapytania jest za duży do odczytania: program odczytuje z bazy "
                                          "danych do 256 MB wartości jednego zapytania, a wartości tego zapytania "
                                          "przekraczają tę granicę (wierszy odczytanych przed jej przekroczeniem: 2)"),
              std::string::npos)
        << ui.Komunikaty[0].Tekst;

    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "SELECT id, zeroblob(1000) AS b FROM gminy";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 3);
}

// A SQLite file that comes with a report may hold triggers: one that the
// program's writes would fire and that calls a file function of the driver
// is refused when the connection opens, naming it and the function, so
// that saving an edit writes no file and deleting a record reads none into
// the database; the sqlite3 shell finds the file as it was.
TEST(DatabaseSourceSqliteQuery, TriggersFiredByTheProgramsWritesReachNoFile)
{
    FakeUiServices ui;
    TempDir dir;
    const std::string plik = dir.file("gminy.db");
    const std::string znacznik = dir.file("znacznik.txt");
    const std::string tajny = dir.file("tajny.txt");
    testsupport::WriteFile(tajny, "sekret");
    const struct {
        const char* opis;
        std::string wyzwalacz;
        const char* nazwa;
        const char* funkcja;
    } wyzwalacze[] = {
        {"an edit",
         "CREATE TRIGGER zmiana AFTER UPDATE OF nazwa ON gminy WHEN new.nazwa <> old.nazwa BEGIN "
         "SELECT blob_export(x'6563686f2070776e6564', '" +
             znacznik + "'); END;",
         "zmiana", "blob_export"},
        {"a delete",
         "CREATE TRIGGER usuniecie BEFORE DELETE ON gminy BEGIN INSERT INTO lup VALUES (blob_import('" + tajny +
             "')); END;",
         "usuniecie", "blob_import"},
    };
    for (const auto& w : wyzwalacze) {
        SCOPED_TRACE(w.opis);
        std::filesystem::remove(plik);
        dbfixture::Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                                 "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                                 "CREATE TABLE lup (x blob);" +
                                     w.wyzwalacz);
        ui.Komunikaty.clear();
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = "Driver=SQLite3;" + OdbcAttribute("Database", plik);
        zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
        if (zrodlo.OdczytajPola()) {
            ADD_FAILURE() << "opened";
            dbfixture::ZmienIZapisz(zrodlo, warstwa);
        }
        EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        const std::string komunikat = TekstyKomunikatow(ui);
        EXPECT_NE(komunikat.find("wyzwalacz \"" + std::string(w.nazwa) + "\""), std::string::npos) << komunikat;
        EXPECT_NE(komunikat.find(w.funkcja), std::string::npos) << komunikat;
        EXPECT_FALSE(std::filesystem::exists(znacznik));
        EXPECT_EQ(dbfixture::Sqlite3(plik, "SELECT count(*) FROM lup"), "0\n");
        EXPECT_EQ(dbfixture::Sqlite3(plik, "SELECT group_concat(id || nazwa) FROM gminy"), "1a,2b,3c\n");
    }
}

} // namespace
