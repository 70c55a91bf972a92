// What a database source writes, against a real PostgreSQL server and
// SQLite files, judged by psql and the sqlite3 shell: a delete keeps
// another user's newer change as a change does, a text holding a NUL is
// kept whole or refused, SQLite gets only values of its columns' declared
// types, and every refusal speaks one language a sentence, a sentence a
// line.
#include "model/sources/database_source.h"
#include "model/sources/database_refusals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"
#include "support/test_databases.h"

namespace {

using dbfixture::Linie;
using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using testsupport::TempDir;

struct Baza {
    std::string nazwa;
    std::string odbc;
    std::function<std::string(const std::string&)> sql; // rows as "a|b\n"
};

Baza Sqlite(const TempDir& dir)
{
    const std::string path = dir.file("dane.db");
    return {"SQLite", "Driver=SQLite3;" + OdbcAttribute("Database", path),
            [path](const std::string& sql) { return dbfixture::Sqlite3(path, sql); }};
}

Baza Postgres()
{
    PostgresServer& pg = PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    return {"PostgreSQL", pg.OdbcConnectionString(db) + "Uid=postgres;",
            [&pg, db](const std::string& sql) { return pg.Psql(sql, db); }};
}

std::unique_ptr<TODBCBazaDanych> Otworz(const Baza& baza, TTestowaWarstwa& warstwa, const std::string& sql,
                                        const FakeUiServices& ui)
{
    auto zrodlo = std::make_unique<TODBCBazaDanych>(&warstwa);
    zrodlo->ODBC = baza.odbc;
    zrodlo->Zapytanie = sql;
    EXPECT_TRUE(zrodlo->OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(*zrodlo, warstwa);
    return zrodlo;
}

// Words of English sentences of the kernel that a box in Polish must not
// hold.
bool PoAngielsku(const std::string& linia)
{
    for (const char* slowo : {"The ", "the ", " was ", " cannot ", " column", " table ", " another user"})
        if (linia.find(slowo) != std::string::npos)
            return true;
    return false;
}

class ZapisyBazy : public ::testing::Test {
protected:
    void Wszystkie(const std::function<void(const Baza&)>& test)
    {
        TempDir dir;
        for (const Baza& baza : {Sqlite(dir), Postgres()}) {
            SCOPED_TRACE(baza.nazwa);
            ui_.Komunikaty.clear();
            test(baza);
            EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        }
    }

    FakeUiServices ui_;
};

// Another user changes a row after it was read: deleting it is refused with
// the question a stale change gets, whether the changed value is compared
// in the statement (a number, a text) or read again (a date), and the other
// user's row stays. Read again, the row can be deleted.
TEST_F(ZapisyBazy, ADeleteKeepsAnotherUsersNewerChange)
{
    Wszystkie([&](const Baza& baza) {
        baza.sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa varchar(40), ludnosc integer, zalozona date);"
                 "INSERT INTO gminy VALUES (1, 'Łódź', 670000, '1423-07-29'), (2, 'Kutno', 43000, '1386-01-01'),"
                 " (3, 'Zgierz', 55000, '1231-01-01'), (4, 'Ozorków', NULL, NULL);");
        TTestowaWarstwa warstwa("Gminy");
        auto a = Otworz(baza, warstwa, "SELECT id, nazwa, ludnosc, zalozona FROM gminy ORDER BY id", ui_);
        baza.sql("UPDATE gminy SET ludnosc = 43001 WHERE id = 2; UPDATE gminy SET zalozona = '1400-01-01' WHERE "
                 "id = 3; UPDATE gminy SET nazwa = 'Ozorków 2' WHERE id = 4;");
        for (const int32_t rekord : {2, 3, 4}) {
            SCOPED_TRACE(rekord);
            ui_.Komunikaty.clear();
            ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
            EXPECT_FALSE(a->WykonajOperacjeRekordu(rekord, 2));
            EXPECT_EQ(a->LiczbaRekordow, 4);
            ASSERT_EQ(ui_.Komunikaty.size(), 1u);
            for (const std::string& linia : Linie(ui_.Komunikaty[0].Tekst))
                EXPECT_FALSE(PoAngielsku(linia)) << ui_.Komunikaty[0].Tekst;
        }
        EXPECT_FALSE(a->IstniejaNiezapisaneZmiany());
        EXPECT_EQ(baza.sql("SELECT id, nazwa, ludnosc, zalozona FROM gminy ORDER BY id"),
                  "1|Łódź|670000|1423-07-29\n2|Kutno|43001|1386-01-01\n3|Zgierz|55000|1400-01-01\n4|Ozorków 2||\n");
        // The row read again is the user's to delete; an unchanged one was
        // all along.
        ui_.OczekujPytania("Czy odczytać ten rekord ponownie", true);
        EXPECT_FALSE(a->WykonajOperacjeRekordu(2, 2));
        EXPECT_TRUE(a->WykonajOperacjeRekordu(2, 2)) << TekstyKomunikatow(ui_);
        EXPECT_TRUE(a->WykonajOperacjeRekordu(1, 2)) << TekstyKomunikatow(ui_);
        EXPECT_TRUE(a->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.sql("SELECT id FROM gminy ORDER BY id"), "3\n4\n");
    });
}

// A stale change and a refused NaN: the box's first sentence in Polish, the
// program's own reason in Polish on a line of its own.
TEST_F(ZapisyBazy, RefusalsSpeakPolishASentenceALine)
{
    Wszystkie([&](const Baza& baza) {
        baza.sql("CREATE TABLE n (id integer PRIMARY KEY, nazwa varchar(20), i integer, k varchar(3));"
                 "INSERT INTO n VALUES (1, 'a', 1, 'x'), (2, 'b', 2, 'y');");
        TTestowaWarstwa warstwa("N");
        auto a = Otworz(baza, warstwa, "SELECT id, nazwa, i, k FROM n ORDER BY id", ui_);
        baza.sql("UPDATE n SET nazwa = 'inna' WHERE id = 1");
        ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
        EXPECT_FALSE(a->ZapiszWartosc("nazwa", 1, Variant("moja")));
        EXPECT_FALSE(a->ZapiszWartosc("i", 2, Variant(std::numeric_limits<double>::quiet_NaN())));
        EXPECT_FALSE(a->ZapiszWartosc("k", 2, Variant("ąbcd")));
        ASSERT_EQ(ui_.Komunikaty.size(), 3u);
        const std::vector<std::vector<std::string>> oczekiwane = {
            {"Rekord został zmieniony lub usunięty przez innego użytkownika od chwili, gdy został odczytany; zmiana "
             "nie została zapisana, aby nie zastąpić nowszych danych.",
             "W tabeli n nie ma już tego wiersza w postaci, w jakiej został odczytany.",
             "Czy odczytać ten rekord ponownie z bazy danych?"},
            {"Próba wprowadzenia zmian w źródle danych zakończyła się niepowodzeniem. Wystąpił następujący błąd:",
             "Kolumna \"i\" nie może przechować wartości NaN (nie-liczba)."},
            {"Próba wprowadzenia zmian w źródle danych zakończyła się niepowodzeniem. Wystąpił następujący błąd:",
             "Wartość dla kolumny \"k\" ma 4 znaków, a kolumna mieści najwyżej 3."},
        };
        for (size_t i = 0; i < oczekiwane.size(); ++i)
            EXPECT_EQ(Linie(ui_.Komunikaty[i].Tekst), oczekiwane[i]);
        EXPECT_EQ(baza.sql("SELECT id, nazwa, i, k FROM n ORDER BY id"), "1|inna|1|x\n2|b|2|y\n");
    });
}

// Rows that the program cannot tell apart and a query that names no table:
// the box's header, then the reason in Polish on a line of its own, and
// nothing written.
TEST_F(ZapisyBazy, RowsNoKeyFindsAndQueriesWithoutATableAreRefusedInPolish)
{
    const std::string naglowek =
        "Próba wprowadzenia zmian w źródle danych zakończyła się niepowodzeniem. Wystąpił następujący błąd:";
    Wszystkie([&](const Baza& baza) {
        baza.sql("CREATE TABLE f (r real); INSERT INTO f VALUES (1.5), (2.5);"
                 "CREATE TABLE bez (nazwa varchar(10), n integer); INSERT INTO bez VALUES ('a', 1), ('a', 1);");
        TTestowaWarstwa wf("F"), wb("Bez"), ws("Stale");
        auto f = Otworz(baza, wf, "SELECT r FROM f ORDER BY r", ui_);
        auto bez = Otworz(baza, wb, "SELECT nazwa, n FROM bez", ui_);
        auto stale = Otworz(baza, ws, "SELECT 1 AS id, 'a' AS nazwa", ui_);
        EXPECT_FALSE(f->ZapiszWartosc("r", 1, Variant(3.5)));
        EXPECT_FALSE(bez->WykonajOperacjeRekordu(1, 2));
        EXPECT_FALSE(stale->ZmienRekord(1));
        EXPECT_FALSE(stale->WykonajOperacjeRekordu(1, 2));
        ASSERT_EQ(ui_.Komunikaty.size(), 4u) << TekstyKomunikatow(ui_);
        const std::vector<std::string> powody = {
            "Wiersza nie można odróżnić od pozostałych wierszy tabeli f: tabela nie ma klucza, a żadna kolumna "
            "zapytania nie pozwala go wskazać.",
            "Wiersza nie można odróżnić od pozostałych wierszy tabeli bez: tabela nie ma klucza, a inne wiersze mają "
            "te same wartości.",
            "Zapytanie nie wskazuje tabeli, do której można zapisać jego wiersze.",
            "Zapytanie nie wskazuje tabeli, z której można usunąć jego wiersze.",
        };
        for (size_t i = 0; i < powody.size(); ++i)
            EXPECT_EQ(Linie(ui_.Komunikaty[i].Tekst), (std::vector<std::string>{naglowek, powody[i]}));
        EXPECT_EQ(baza.sql("SELECT r FROM f ORDER BY r"), "1.5\n2.5\n");
        EXPECT_EQ(baza.sql("SELECT nazwa, n FROM bez"), "a|1\na|1\n");
        EXPECT_FALSE(f->IstniejaNiezapisaneZmiany());
    });
}

// A layer over a table of another schema writes its edits to that table,
// never to a table of the same name earlier in the search path (the name
// written without its schema reached public.dzialki, and without that
// table no edit could be made); psql reads both tables.
TEST(DatabaseWritesPostgres, EditsReachTheTableOfTheQuerysSchema)
{
    FakeUiServices ui;
    const Baza baza = Postgres();
    baza.sql("CREATE SCHEMA s6; CREATE TABLE s6.dzialki (id integer PRIMARY KEY, nazwa text, pow integer);"
             "CREATE SCHEMA \"S.6\"; CREATE TABLE \"S.6\".\"Działki\" (LIKE s6.dzialki INCLUDING ALL);");
    const struct {
        const char* tabela; // as psql names it
        const char* zapytanie;
        bool publiczna; // a public.dzialki of the same shape
    } przypadki[] = {
        {"s6.dzialki", "SELECT * FROM s6.dzialki ORDER BY id", true},
        {"s6.dzialki", "SELECT * FROM s6.dzialki ORDER BY id", false},
        // Each part quoted whole: a dot and capitals inside a name.
        {"\"S.6\".\"Działki\"", "SELECT id, nazwa, pow FROM \"S.6\".\"Działki\" ORDER BY id", true},
    };
    auto wstaw = [&](const std::string& tabela) {
        return "DELETE FROM " + tabela + "; INSERT INTO " + tabela + " VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30);";
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.zapytanie) + (p.publiczna ? " with public.dzialki" : ""));
        ui.Komunikaty.clear();
        baza.sql(wstaw(p.tabela) + (p.publiczna ? "CREATE TABLE IF NOT EXISTS public.dzialki (LIKE s6.dzialki "
                                                  "INCLUDING ALL);" + wstaw("public.dzialki")
                                                : std::string("DROP TABLE IF EXISTS public.dzialki;")));
        TTestowaWarstwa warstwa("Dzialki");
        auto zrodlo = Otworz(baza, warstwa, p.zapytanie, ui);
        EXPECT_TRUE(zrodlo->ZapiszWartosc("nazwa", 1, Variant("zmieniona"))) << TekstyKomunikatow(ui);
        zrodlo->GetPola()->ZnajdzPole("pow")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(3), Variant(33));
        EXPECT_TRUE(zrodlo->ZmienRekord(3)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->WykonajOperacjeRekordu(2, 2)) << TekstyKomunikatow(ui);
        TGIS_Shape* shape = warstwa.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(9, 9));
        const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
        zrodlo->GetPola()->ZnajdzPole("id")->ZapiszWartoscWObiekcie(shape->Uid, Variant(4));
        zrodlo->GetPola()->ZnajdzPole("nazwa")->ZapiszWartoscWObiekcie(shape->Uid, Variant("d"));
        EXPECT_TRUE(zrodlo->WstawRekord(rekord)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.sql(std::string("SELECT id, nazwa, pow FROM ") + p.tabela + " ORDER BY id"),
                  "1|zmieniona|10\n3|c|33\n4|d|\n");
        if (p.publiczna) {
            EXPECT_EQ(baza.sql("SELECT id, nazwa, pow FROM public.dzialki ORDER BY id"), "1|a|10\n2|b|20\n3|c|30\n");
        }
    }
}

// Where the table that a layer's rows belong to cannot be told for
// certain (columns of two tables, a view, a table the driver names and
// the query does not), no edit is written: a value, a changed record and
// a delete are refused with the reason, and the tables stay as they were.
TEST_F(ZapisyBazy, WhereTheTableCannotBeToldNothingIsWritten)
{
    Wszystkie([&](const Baza& baza) {
        const bool postgres = baza.nazwa == "PostgreSQL";
        baza.sql("CREATE TABLE dzialki (id integer PRIMARY KEY, nazwa varchar(20), pow integer);"
                 "CREATE TABLE obreby (id integer PRIMARY KEY, nazwa varchar(20));"
                 "INSERT INTO dzialki VALUES (1, 'a', 10), (2, 'b', 20); INSERT INTO obreby VALUES (1, 'x'), (2, 'y');"
                 "CREATE VIEW widok AS SELECT id, nazwa, pow FROM dzialki;");
        const std::string dzialki = baza.sql("SELECT * FROM dzialki ORDER BY id");
        const std::string obreby = baza.sql("SELECT * FROM obreby ORDER BY id");
        const std::string naglowek = "Nie można ustalić, do której tabeli zapisać zmiany: ";
        const struct {
            const char* zapytanie;
            std::string powod;
        } przypadki[] = {
            {"SELECT d.id, d.nazwa, o.nazwa AS obreb FROM dzialki d JOIN obreby o ON o.id = d.id ORDER BY d.id",
             naglowek + "kolumny zapytania pochodzą z kilku tabel (" +
                 (postgres ? "public.dzialki, public.obreby" : "dzialki, obreby") + ")."},
            // PostgreSQL's driver names the view; SQLite's the table behind it.
            {"SELECT id, nazwa, pow FROM widok ORDER BY id",
             postgres ? naglowek + "widok jest widokiem, a nie tabelą."
                      : naglowek + "sterownik bazy danych podaje, że kolumny zapytania pochodzą z tabeli dzialki, "
                                   "której zapytanie nie wymienia (na przykład z widoku lub podzapytania)."},
        };
        for (const auto& p : przypadki) {
            SCOPED_TRACE(p.zapytanie);
            ui_.Komunikaty.clear();
            TTestowaWarstwa warstwa("W");
            auto zrodlo = Otworz(baza, warstwa, p.zapytanie, ui_);
            EXPECT_FALSE(zrodlo->ZapiszWartosc("nazwa", 1, Variant("zmieniona")));
            zrodlo->GetPola()->ZnajdzPole("nazwa")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant("z"));
            EXPECT_FALSE(zrodlo->ZmienRekord(2));
            EXPECT_FALSE(zrodlo->WykonajOperacjeRekordu(1, 2));
            EXPECT_FALSE(zrodlo->IstniejaNiezapisaneZmiany());
            ASSERT_EQ(ui_.Komunikaty.size(), 3u) << TekstyKomunikatow(ui_);
            for (const auto& k : ui_.Komunikaty)
                EXPECT_EQ(Linie(k.Tekst).back(), p.powod) << k.Tekst;
            EXPECT_EQ(baza.sql("SELECT * FROM dzialki ORDER BY id"), dzialki);
            EXPECT_EQ(baza.sql("SELECT * FROM obreby ORDER BY id"), obreby);
        }
    });
}

// Every refusal of the program's own database layer is worded in Polish,
// one sentence on one line, whatever it names; a refusal of the database
// itself keeps its own words, quoted.
TEST(DatabaseRefusals, EveryFaultOfTheDatabaseLayerIsWordedInPolish)
{
    using Kind = EOdbcFault::Kind;
    for (int k = static_cast<int>(Kind::NoDriverManager); k <= static_cast<int>(Kind::LockHeldHere); ++k) {
        SCOPED_TRACE(k);
        const EOdbcFault usterka("The English text.", "", static_cast<Kind>(k), "gminy", "nazwa");
        const std::string opis = OpisBleduBazy(usterka);
        EXPECT_NE(opis, usterka.what());
        EXPECT_EQ(Linie(opis).size(), 1u) << opis;
        EXPECT_FALSE(PoAngielsku(opis)) << opis;
        EXPECT_EQ(opis.back(), '.') << opis;
    }
    EXPECT_EQ(OpisBleduBazy(EOdbcError("[23505] ERROR: duplicate key", "23505", 7)),
              "Odpowiedź bazy danych lub jej sterownika: \"[23505] ERROR: duplicate key\"");
}

// PostgreSQL's texts end at a NUL: a text holding one is refused with its
// column named, written alone or with the whole record, and the row keeps
// what it had.
TEST(DatabaseWritesPostgres, ATextHoldingANulIsRefusedNamingItsColumn)
{
    FakeUiServices ui;
    const Baza baza = Postgres();
    baza.sql("CREATE TABLE t (id integer PRIMARY KEY, s text, v varchar(10));"
             "INSERT INTO t VALUES (1, 'ab', 'ab'), (2, 'cd', 'cd');");
    TTestowaWarstwa warstwa("T");
    auto zrodlo = Otworz(baza, warstwa, "SELECT id, s, v FROM t ORDER BY id", ui);
    const std::string zNul("x\0y", 3);
    EXPECT_FALSE(zrodlo->ZapiszWartosc("s", 1, Variant(zNul)));
    EXPECT_FALSE(zrodlo->ZapiszWartosc("v", 1, Variant(zNul)));
    zrodlo->GetPola()->ZnajdzPole("s")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant(zNul));
    EXPECT_FALSE(zrodlo->ZmienRekord(2));
    ASSERT_EQ(ui.Komunikaty.size(), 3u);
    for (const auto& [i, kolumna] : std::vector<std::pair<size_t, std::string>>{{0, "s"}, {1, "v"}, {2, "s"}})
        EXPECT_EQ(Linie(ui.Komunikaty[i].Tekst).back(),
                  "Tekst dla kolumny \"" + kolumna +
                      "\" zawiera znak NUL (o kodzie 0), którego baza danych nie przechowuje w tekście.");
    EXPECT_FALSE(zrodlo->IstniejaNiezapisaneZmiany());
    EXPECT_EQ(baza.sql("SELECT id, s, v FROM t ORDER BY id"), "1|ab|ab\n2|cd|cd\n");
}

// SQLite keeps a text with a NUL whole; the source reads it whole, also
// when it reads a row again, so the row's later writes and its delete are
// not taken for another user's change, and what the source writes with a
// NUL it reads back whole.
TEST(DatabaseWritesSqlite, ATextHoldingANulIsReadWhole)
{
    FakeUiServices ui;
    TempDir dir;
    const Baza baza = Sqlite(dir);
    baza.sql("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, n INTEGER);"
             "INSERT INTO t VALUES (1, 'a' || char(0) || 'b', 1), (2, 'c' || char(0) || 'd', 2), (3, 'e', 3);");
    TTestowaWarstwa warstwa("T");
    auto zrodlo = Otworz(baza, warstwa, "SELECT id, s, n FROM t ORDER BY id", ui);
    Variant s;
    zrodlo->PobierzWartosc("s", 1, s);
    EXPECT_EQ(s.AsString(), std::string("a\0b", 3));
    EXPECT_TRUE(zrodlo->ZapiszWartosc("n", 1, Variant(10))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("s", 3, Variant(std::string("x\0y", 3)))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->WykonajOperacjeRekordu(2, 2)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.sql("SELECT id, hex(s), n FROM t ORDER BY id"), "1|610062|10\n3|780079|3\n");

    TTestowaWarstwa warstwa2("T2");
    auto ponownie = Otworz(baza, warstwa2, "SELECT id, s, n FROM t ORDER BY id", ui);
    ponownie->PobierzWartosc("s", 2, s);
    EXPECT_EQ(s.AsString(), std::string("x\0y", 3));
    EXPECT_TRUE(ponownie->ZapiszWartosc("n", 2, Variant(30))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(ponownie->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(baza.sql("SELECT id, hex(s), n FROM t ORDER BY id"), "1|610062|10\n3|780079|30\n");

    // Read again after another user's change, the text stays whole (cut,
    // it showed 1 byte of 3 and its delete was taken for yet another
    // user's change).
    baza.sql("UPDATE t SET n = 11 WHERE id = 1;");
    ui.OczekujPytania("Czy odczytać ten rekord ponownie", true);
    EXPECT_FALSE(ponownie->ZapiszWartosc("n", 1, Variant(5)));
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    Variant n;
    ponownie->PobierzWartosc("s", 1, s);
    ponownie->PobierzWartosc("n", 1, n);
    EXPECT_EQ(s.AsString(), std::string("a\0b", 3));
    EXPECT_EQ(n.AsInteger(), 11);
    ui.Komunikaty.clear();
    EXPECT_TRUE(ponownie->WykonajOperacjeRekordu(1, 2)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(ponownie->ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.sql("SELECT id, hex(s), n FROM t ORDER BY id"), "3|780079|30\n");
}

// Without a key, SQLite's texts holding a NUL are read whole through the
// query itself: shown whole, written whole, and a row's write is not taken
// for another user's change. Where the query does not give its rows again
// as it gave them (here in another order each time), no row of the layer
// is changed or deleted, with the reason, so that no cut text is written
// back; the sqlite3 shell reads what the file holds.
TEST(DatabaseWritesSqlite, ATextHoldingANulIsReadWholeWithoutAKey)
{
    FakeUiServices ui;
    TempDir dir;
    const Baza baza = Sqlite(dir);
    baza.sql("CREATE TABLE t (s TEXT, n INTEGER, d DATE, r REAL, v VARCHAR(10));"
             "INSERT INTO t VALUES ('a' || char(0) || 'b', 1, '2020-01-02', 1.5, 'p' || char(0)),"
             " ('c', 2, NULL, 2.5, NULL), ('a', 3, '2021-03-04', NULL, 'q');");
    TTestowaWarstwa warstwa("T");
    auto zrodlo = Otworz(baza, warstwa, "SELECT s, n, d, r, v FROM t ORDER BY n;", ui);
    Variant s, v;
    zrodlo->PobierzWartosc("s", 1, s);
    zrodlo->PobierzWartosc("v", 1, v);
    EXPECT_EQ(s.AsString(), std::string("a\0b", 3));
    EXPECT_EQ(v.AsString(), std::string("p\0", 2));
    zrodlo->PobierzWartosc("s", 3, s);
    EXPECT_EQ(s.AsString(), "a");
    EXPECT_TRUE(zrodlo->ZapiszWartosc("n", 1, Variant(10))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("s", 1, Variant(std::string("a\0bc", 4)))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("s", 3, Variant(std::string("x\0y", 3)))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.sql("SELECT hex(s), n, hex(v) FROM t ORDER BY rowid"), "61006263|10|7000\n63|2|\n780079|3|71\n");

    baza.sql("DELETE FROM t; WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 40) "
             "INSERT INTO t (s, n) SELECT 'w' || i || char(0) || 'x', i FROM g;");
    const std::string wiersze = baza.sql("SELECT hex(s), n FROM t ORDER BY n");
    TTestowaWarstwa warstwa2("T2");
    auto losowo = Otworz(baza, warstwa2, "SELECT s, n FROM t ORDER BY random()", ui);
    EXPECT_FALSE(losowo->ZapiszWartosc("n", 1, Variant(100)));
    EXPECT_FALSE(losowo->WykonajOperacjeRekordu(2, 2));
    ASSERT_EQ(ui.Komunikaty.size(), 2u) << TekstyKomunikatow(ui);
    for (const auto& k : ui.Komunikaty)
        EXPECT_EQ(Linie(k.Tekst).back(), "Tabela t zawiera teksty ze znakiem NUL (o kodzie 0), których ta warstwa nie "
                                         "odczytuje w całości, więc jej wiersze nie mogą być zmieniane ani usuwane, "
                                         "aby nie zapisać tekstu obciętego.")
            << k.Tekst;
    EXPECT_FALSE(losowo->IstniejaNiezapisaneZmiany());
    EXPECT_EQ(losowo->LiczbaRekordow, 40);
    EXPECT_EQ(baza.sql("SELECT hex(s), n FROM t ORDER BY n"), wiersze);
}

// SQLite keeps any value in any column; the source writes only what the
// column's declared type admits, as the other databases do, and refuses
// the rest naming the column. A Boolean word is written as the Boolean.
TEST(DatabaseWritesSqlite, ValuesOutsideTheDeclaredTypeAreRefused)
{
    FakeUiServices ui;
    TempDir dir;
    const Baza baza = Sqlite(dir);
    baza.sql("CREATE TABLE t (id INTEGER PRIMARY KEY, m SMALLINT, b BOOLEAN, u UUID, d DECIMAL(10,2), i INTEGER, "
             "r REAL, p POINT);"
             "INSERT INTO t (id) VALUES (1);");
    TTestowaWarstwa warstwa("T");
    auto zrodlo = Otworz(baza, warstwa, "SELECT * FROM t", ui);
    struct Przypadek {
        const char* kolumna;
        Variant wartosc;
        const char* zapisana; // typeof and value as the shell shows them; nullptr: refused
    };
    const std::vector<Przypadek> przypadki = {
        {"m", Variant(40000), nullptr},
        {"m", Variant(-32769), nullptr},
        {"m", Variant(1.5), nullptr},
        {"m", Variant("12x"), nullptr},
        {"m", Variant(-32768), "integer|-32768"},
        {"m", Variant(" 32767 "), "integer|32767"},
        {"b", Variant("yes"), nullptr},
        {"b", Variant(2), nullptr},
        {"b", Variant(true), "integer|1"},
        {"b", Variant("False"), "integer|0"},
        {"u", Variant("not-a-uuid"), nullptr},
        {"u", Variant(12), nullptr},
        {"u", Variant("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), "text|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {"d", Variant("abc"), nullptr},
        {"d", Variant("1,5"), nullptr},
        {"d", Variant("-1.5e2"), "integer|-150"},
        {"d", Variant(2.25), "real|2.25"},
        {"i", Variant("7.5"), nullptr},
        {"i", Variant(static_cast<long long>(1) << 40), "integer|1099511627776"},
        {"r", Variant("Infinity"), "real|Inf"},
        {"r", Variant("x"), nullptr},
        {"p", Variant("(1,2)"), "text|(1,2)"},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(std::string(p.kolumna) + " " + p.wartosc.AsString());
        ui.Komunikaty.clear();
        const std::string przed = baza.sql(std::string("SELECT typeof(") + p.kolumna + "), " + p.kolumna + " FROM t");
        EXPECT_EQ(zrodlo->ZapiszWartosc(p.kolumna, 1, p.wartosc), p.zapisana != nullptr) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
        const std::string po = baza.sql(std::string("SELECT typeof(") + p.kolumna + "), " + p.kolumna + " FROM t");
        if (p.zapisana) {
            EXPECT_EQ(po, std::string(p.zapisana) + "\n");
            continue;
        }
        EXPECT_EQ(po, przed);
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        EXPECT_EQ(Linie(ui.Komunikaty[0].Tekst).back().rfind(std::string("Kolumna \"") + p.kolumna + "\" typu ", 0), 0u)
            << ui.Komunikaty[0].Tekst;
    }
}

} // namespace
