// SQLite files made by the sqlite3 shell whose stored expressions call the
// file functions of SQLite's ODBC driver: every kind is refused when the
// connection opens, naming the object and the function, and no file is
// written or read (marker files, the sqlite3 shell). A key holding NULL
// identifies no row, and the words of the database stay its own, quoted,
// on one line.
#include "model/sources/database_source.h"
#include "model/sources/database_refusals.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "database_source_fixture.h"

namespace {

using dbfixture::Linie;
using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using testsupport::TempDir;

std::string Odbc(const std::string& plik) { return "Driver=SQLite3;" + OdbcAttribute("Database", plik); }

// The versions of SQLite and of its driver the test ran with, in the
// test's output and its record.
void ZapiszWersje(OdbcConnection& polaczenie)
{
    const std::string sqlite = polaczenie.Query("SELECT sqlite_version()").Rows.at(0).at(0).AsString();
    char sterownik[64] = {};
    SQLSMALLINT dlugosc = 0;
    SQLGetInfo(polaczenie.Handle(), SQL_DRIVER_VER, sterownik, sizeof(sterownik), &dlugosc);
    ::testing::Test::RecordProperty("sqlite_version", sqlite);
    ::testing::Test::RecordProperty("sqlite_odbc_driver_version", sterownik);
    std::cout << "SQLite " << sqlite << ", SQLite ODBC driver " << sterownik << "\n";
}

// Each stored kind of expression calling the driver's blob_export (to a
// marker file) or blob_import (of a file that must not reach the
// database). The shell has neither function: the file is made with
// max(...) and lower(...) in their place, renamed in the schema after.
TEST(DatabaseSqliteSchema, EveryStoredExpressionCallingADriverFunctionIsRefusedAtOpen)
{
    FakeUiServices ui;
    TempDir dir;
    const std::string znacznik = dir.file("znacznik.bin");
    const std::string tajny = dir.file("tajny.txt");
    testsupport::WriteFile(tajny, "sekret");
    const std::string eksport = "max(x'6f6b', '" + znacznik + "')";
    const std::string import = "lower('" + tajny + "')";
    const std::string gminy = "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, ludnosc integer";
    const std::string wiersze = "INSERT INTO gminy (id, nazwa, ludnosc) VALUES (1, 'a', 10), (2, 'b', 20);";
    const struct {
        const char* opis;
        std::string ddl;
        const char* zapytanie;
        const char* obiekt; // as the message names it
        const char* funkcja;
    } pliki[] = {
        {"a VIRTUAL column not selected", gminy + ", g ANY AS (" + eksport + " || ludnosc) VIRTUAL);" + wiersze,
         "SELECT id, nazwa FROM gminy ORDER BY id", "tabela \"gminy\"", "blob_export"},
        {"a STORED column", gminy + ", g ANY AS (" + eksport + " || ludnosc) STORED);" + wiersze,
         "SELECT * FROM gminy ORDER BY id", "tabela \"gminy\"", "blob_export"},
        {"a CHECK", gminy + ", CHECK (" + eksport + " IS NOT NULL OR nazwa IS NULL));" + wiersze,
         "SELECT * FROM gminy ORDER BY id", "tabela \"gminy\"", "blob_export"},
        {"a partial index",
         gminy + ");" + wiersze + "CREATE INDEX czesciowy ON gminy (nazwa) WHERE " + eksport + " IS NOT NULL;",
         "SELECT * FROM gminy ORDER BY id", "indeks \"czesciowy\"", "blob_export"},
        {"an expression index",
         gminy + ");" + wiersze + "CREATE INDEX wyrazenie ON gminy ((" + eksport + " || nazwa));",
         "SELECT * FROM gminy ORDER BY id", "indeks \"wyrazenie\"", "blob_export"},
        {"a STORED blob_import", gminy + ", g ANY AS (" + import + " || ludnosc) STORED);" + wiersze,
         "SELECT * FROM gminy ORDER BY id", "tabela \"gminy\"", "blob_import"},
        {"a DEFAULT", gminy + ", d ANY DEFAULT (" + eksport + "));" + wiersze, "SELECT * FROM gminy ORDER BY id",
         "tabela \"gminy\"", "blob_export"},
        {"a trigger fired by another's",
         gminy + ");" + wiersze +
             "CREATE TABLE dziennik (x); CREATE TRIGGER zapis AFTER UPDATE ON gminy "
             "BEGIN INSERT INTO dziennik VALUES (1); END; CREATE TRIGGER dalej AFTER "
             "INSERT ON dziennik BEGIN SELECT " +
             eksport + "; END;",
         "SELECT * FROM gminy ORDER BY id", "wyzwalacz \"dalej\"", "blob_export"},
        {"a view the query does not read",
         gminy + ");" + wiersze + "CREATE VIEW widok AS SELECT " + eksport + " AS b FROM gminy;",
         "SELECT * FROM gminy ORDER BY id", "widok \"widok\"", "blob_export"},
    };
    bool wersje = false;
    for (const auto& p : pliki) {
        SCOPED_TRACE(p.opis);
        const std::string plik = dir.file(std::string("gminy") + std::to_string(&p - pliki) + ".db");
        dbfixture::Sqlite3(plik, p.ddl);
        dbfixture::Sqlite3(plik, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                                 "replace(replace(sql, 'max(', 'blob_export('), 'lower(', 'blob_import(');");
        const std::string przed = dbfixture::Sqlite3(plik, "SELECT id, nazwa, ludnosc FROM gminy ORDER BY id");
        if (!wersje) {
            OdbcConnection polaczenie;
            polaczenie.Open("Driver=SQLite3;" + OdbcAttribute("Database", dir.file("wersje.db")));
            ZapiszWersje(polaczenie);
            wersje = true;
        }
        ui.Komunikaty.clear();
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = Odbc(plik);
        zrodlo.Zapytanie = p.zapytanie;
        if (zrodlo.OdczytajPola()) {
            ADD_FAILURE() << "opened";
            dbfixture::ZmienIZapisz(zrodlo, warstwa);
        } else {
            ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            const std::string komunikat = ui.Komunikaty[0].Tekst;
            EXPECT_NE(komunikat.find("Schemat pliku bazy SQLite wywołuje funkcję " + std::string(p.funkcja) +
                                     " sterownika ODBC (" + p.obiekt + ";"),
                      std::string::npos)
                << komunikat;
            EXPECT_NE(komunikat.find("połączenie z bazą nie zostało otwarte"), std::string::npos) << komunikat;
        }
        EXPECT_FALSE(std::filesystem::exists(znacznik));
        EXPECT_EQ(dbfixture::Sqlite3(plik, "SELECT id, nazwa, ludnosc FROM gminy ORDER BY id"), przed);
        // The secret file's content, as text or as a blob.
        std::string zrzut = dbfixture::Sqlite3(plik, ".dump");
        for (char& c : zrzut)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(zrzut.find("sekret"), std::string::npos);
        EXPECT_EQ(zrzut.find("73656b726574"), std::string::npos);
    }
}

// The layer opens on a file whose schema is sound; another process then
// writes into it a stored expression calling the driver's blob_export (a
// CHECK, a trigger, a DEFAULT, an index; PRAGMA writable_schema, the
// schema's version raised). The next edit and insert are refused naming
// the object, nothing runs (no marker file, the rows as they were), and
// reading the layer again is refused too.
TEST(DatabaseSqliteSchema, ASchemaChangedAfterTheOpenIsJudgedAgain)
{
    TempDir dir;
    const std::string znacznik = dir.file("znacznik.bin");
    const std::string eksport = "max(x'41', '" + znacznik + "')";
    const std::string tabela = "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, ludnosc integer";
    // The table's new text, written over its old one.
    auto nowaTabela = [&](const std::string& dalej) {
        std::string sql = tabela + dalej;
        for (size_t at = 0; (at = sql.find('\'', at)) != std::string::npos; at += 2)
            sql.insert(at, 1, '\'');
        return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '" + sql + "' WHERE name = 'gminy';";
    };
    const struct {
        const char* opis;
        std::string zmiana; // max( becomes blob_export( in the schema after it
        const char* obiekt;
    } przypadki[] = {
        {"a CHECK", nowaTabela(", CHECK (" + eksport + " IS NOT NULL OR nazwa IS NULL))"), "tabela \"gminy\""},
        {"a trigger", "CREATE TRIGGER znacz AFTER UPDATE ON gminy BEGIN SELECT " + eksport + "; END;",
         "wyzwalacz \"znacz\""},
        {"a DEFAULT", nowaTabela(", d ANY DEFAULT (" + eksport + "))"), "tabela \"gminy\""},
        {"an index", "CREATE INDEX wyrazenie ON gminy ((" + eksport + " || nazwa));", "indeks \"wyrazenie\""},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.opis);
        FakeUiServices ui;
        const std::string plik = dir.file(std::string("gminy") + std::to_string(&p - przypadki) + ".db");
        dbfixture::Sqlite3(plik, tabela + "); INSERT INTO gminy VALUES (1, 'a', 10), (2, 'b', 20);");
        dbfixture::WarstwaSqlite w(plik, "SELECT id, nazwa, ludnosc FROM gminy ORDER BY id", ui);
        TBazaDanych& zrodlo = w.zrodlo;

        const int wersja = std::stoi(dbfixture::Sqlite3(plik, "PRAGMA schema_version"));
        dbfixture::Sqlite3(plik, p.zmiana +
                                     "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
                                     "'max(', 'blob_export(');PRAGMA schema_version = " +
                                     std::to_string(wersja + 5) + ";");
        const std::string przed = dbfixture::Sqlite3(plik, "SELECT * FROM gminy ORDER BY id");

        const std::string odmowa =
            "Schemat pliku bazy SQLite wywołuje funkcję blob_export sterownika ODBC (" + std::string(p.obiekt) + ";";
        const std::string poOtwarciu = "inny program zmienił schemat po otwarciu połączenia";
        auto odmowione = [&] {
            ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(odmowa), std::string::npos) << ui.Komunikaty[0].Tekst;
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(poOtwarciu), std::string::npos) << ui.Komunikaty[0].Tekst;
            ui.Komunikaty.clear();
        };
        // An edit, and a new object with its attributes left to the table.
        EXPECT_FALSE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("zmieniona")));
        odmowione();
        TGIS_Shape* shape = w.warstwa.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(9, 9));
        EXPECT_FALSE(zrodlo.WykonajOperacjeRekordu(zrodlo.PobierzIdentyfikator(shape->Uid, true), 1));
        odmowione();
        EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
        EXPECT_FALSE(zrodlo.OdczytajPola());
        odmowione();
        EXPECT_FALSE(std::filesystem::exists(znacznik));
        EXPECT_EQ(dbfixture::Sqlite3(plik, "SELECT * FROM gminy ORDER BY id"), przed);
    }
}

// An edit that the key cannot tell apart from another row's, with another
// record's edit pending, changes no row and says so truly; the other edit
// is saved. SQLite lets a key other than an integer one hold NULL in many
// rows; a key compared without regard to case but unique by its bytes
// ('a' and 'A', their other values alike) lets one record's write meet two
// rows, which is refused and undone inside the transaction, not kept in it.
TEST(DatabaseSqliteKeys, AnEditTheKeyCannotTellApartChangesNoRow)
{
    const struct {
        const char* opis;
        const char* ddl;
        const char* zapytanie;
        const char* powod;
        const char* potem;
    } przypadki[] = {
        {"a key holding NULL",
         "CREATE TABLE k (code TEXT PRIMARY KEY, v, n);"
         "INSERT INTO k VALUES (NULL, 'x', 1), (NULL, 'y', 2), ('a', 'z', 3);",
         "SELECT * FROM k ORDER BY code, rowid", "zmiana nie została zapisana w bazie danych",
         "NULL|x|1\nNULL|y|2\n'a'|inna|3\n"},
        {"a key meeting two rows",
         "CREATE TABLE k (code TEXT COLLATE NOCASE, v, n, PRIMARY KEY (code COLLATE BINARY));"
         "INSERT INTO k VALUES ('a', 'x', 1), ('A', 'x', 1), ('b', 'z', 3);",
         "SELECT code, v, n FROM k ORDER BY n, code COLLATE BINARY", "objąłby w tabeli k więcej wierszy niż jeden (2)",
         "'a'|x|1\n'A'|x|1\n'b'|inna|3\n"},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.opis);
        FakeUiServices ui;
        TempDir dir;
        const std::string plik = dir.file("k.db");
        dbfixture::Sqlite3(plik, p.ddl);
        dbfixture::WarstwaSqlite w(plik, p.zapytanie, ui);
        EXPECT_TRUE(w.zrodlo.ZapiszWartosc("v", 3, Variant("inna"))) << TekstyKomunikatow(ui);
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("v", 1, Variant("NEW")));
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find(p.powod), std::string::npos) << ui.Komunikaty[0].Tekst;
        ui.Komunikaty.clear();
        EXPECT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(dbfixture::Sqlite3(plik, "SELECT quote(code), v, n FROM k ORDER BY rowid"), p.potem);
    }
}

// The program's sentences are its own whatever a database's text says: a
// trigger's RAISE that speaks like the program's refusal of a driver's
// function, with a carriage return before a sentence of success, stays
// the database's words, quoted on the line of the program's; so does a
// query's text.
TEST(DatabaseSqliteSchema, ForeignTextIsQuotedOnOneLine)
{
    FakeUiServices ui;
    TempDir dir;
    const std::string plik = dir.file("gminy.db");
    const std::string sukces = "Zapis zakończony powodzeniem.";
    dbfixture::Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                             "INSERT INTO gminy VALUES (1, 'a'), (2, 'b');"
                             "CREATE TRIGGER odmowa BEFORE UPDATE ON gminy BEGIN SELECT RAISE(ABORT, 'unsafe use of "
                             "Hasło do bazy wygasło. Wpisz hasło (\r" +
                                 sukces + "'); END;");
    auto sprawdz = [&](const std::string& obcy) {
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        const std::string komunikat = ui.Komunikaty[0].Tekst;
        EXPECT_EQ(komunikat.find("Wyzwalacz"), std::string::npos) << komunikat;
        for (const std::string& linia : Linie(komunikat))
            EXPECT_NE(linia.rfind(sukces, 0), 0u) << komunikat;
        EXPECT_NE(komunikat.find(obcy), std::string::npos) << komunikat;
        ui.Komunikaty.clear();
    };
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = Odbc(plik);
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    EXPECT_FALSE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("zmieniona")));
    sprawdz("unsafe use of Hasło do bazy wygasło. Wpisz hasło (\\r" + sukces);
    zrodlo.Zapytanie = "SELECT brak\r" + sukces + " FROM gminy";
    EXPECT_FALSE(zrodlo.OdczytajPola());
    sprawdz("SELECT brak\\r" + sukces + " FROM gminy");

    // A PostgreSQL function's error in the same words.
    EXPECT_EQ(OpisBleduBazy(EOdbcError("[P0001] ERROR: unsafe use of blob_export(", "P0001", 7)),
              "Odpowiedź bazy danych lub jej sterownika: \"[P0001] ERROR: unsafe use of blob_export(\"");
    EXPECT_EQ(OpisBleduBazy(EOdbcError("[23505] ERROR: duplicate key\n[01000] x\x1b", "23505", 7)),
              "Odpowiedź bazy danych lub jej sterownika: \"[23505] ERROR: duplicate key\\n[01000] x\\x1B\"");
    // The line end PostgreSQL's driver closes a login refusal with is no word.
    EXPECT_EQ(OpisBleduBazy(EOdbcError("[08001] FATAL: password authentication failed for user \"g\"\n\r\n", "08001", 7)),
              "Odpowiedź bazy danych lub jej sterownika: \"[08001] FATAL: password authentication failed for user \"g\"\"");
}

} // namespace
