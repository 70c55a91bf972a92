/*
 * Checks routines that find, add and name table columns, try out queries and pick the table name
 * out of a query text. The parameterised tests run them over ODBC against a real SQLite or
 * PostgreSQL database and compare the answers with independent ones: the database's own client and
 * pyodbc. SetUp creates the tables for every test, so a test may change them freely. A fake of the
 * UI services records message boxes and cursor changes, which lets the tests tell a silent refusal
 * from a shown one. The remaining tests need no database: they compare generated statements,
 * parsed table names and field name checks with fixed expectations.
 */
#include "model/sources/database_routines.h"

#include <gtest/gtest.h>

#include "kernel/odbc/odbc_connection.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/map_data_source.h"
#include "support/fake_ui_services.h"
#include "support/test_databases.h"
#include "support/test_support.h"

#include <functional>
#include <sstream>

namespace {

using testsupport::ShellQuote;
using testsupport::TempDir;

// The column names of a table as python3-pyodbc lists them through the same
// driver manager, in their order.
std::vector<std::string> KolumnyPyodbc(const std::string& polaczenie, const std::string& tabela,
                                       const std::string& schemat = {})
{
    // The connection string, table and schema arrive as arguments, so the script text itself never
    // changes. An empty schema is false in Python and leaves the filter out. The rows are sorted
    // by ordinal_position, so the result follows the table's column order whatever order the
    // driver lists them in.
    const std::string skrypt = "import pyodbc, sys\n"
                               "c = pyodbc.connect(sys.argv[1])\n"
                               "kw = {'table': sys.argv[2]}\n"
                               "if sys.argv[3]: kw['schema'] = sys.argv[3]\n"
                               "rows = sorted(c.cursor().columns(**kw).fetchall(), key=lambda r: r.ordinal_position)\n"
                               "print('\\n'.join(r.column_name for r in rows))\n";
    std::string out, err;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and do not
    // compile in a function that returns one. After a failed run the function still returns
    // whatever lines were printed.
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " -c " + ShellQuote(skrypt) + " " + ShellQuote(polaczenie) +
                                   " " + ShellQuote(tabela) + " " + ShellQuote(schemat),
                               &out, &err),
              0)
        << err;
    return testsupport::Lines(out);
}

using Baza = testsupport::TestDatabase;

// The parameter is the database's name. SetUp gives it to OpenTestDatabase, and the tests branch
// on baza_.Nazwa where the two databases rightly differ.
class DatabaseRoutines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        baza_ = testsupport::OpenTestDatabase(GetParam(), dir_.path().string());
        // Table klienci has a name with a space and capitals, which needs quoting, and a NULL
        // beside a value; pusta has no rows, so its columns must be found without reading data. A
        // fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(baza_.Klient("CREATE TABLE klienci (id integer PRIMARY KEY, nazwa varchar(40), "
                                 "\"Ma Spacje\" integer);"
                                 "INSERT INTO klienci VALUES (1, 'Łódź', 3), (2, 'Kutno', NULL);"
                                 "CREATE TABLE pusta (kod varchar(5), opis varchar(10));"));
        polaczenie_.Open(baza_.Polaczenie);
    }

    // Members are destroyed in reverse order: the connection first, then the database, and the
    // directory last. Keep the directory declared first, since the database is opened with its
    // path.
    TempDir dir_;
    Baza baza_;
    OdbcConnection polaczenie_;
};

// Every TEST_P of this fixture runs once per name, so an expectation in it must hold for both
// databases or branch.
INSTANTIATE_TEST_SUITE_P(Bazy, DatabaseRoutines, ::testing::Values("SQLite", "PostgreSQL"));

TEST_P(DatabaseRoutines, ColumnsAgreeWithTheDatabasesOwnListings)
{
    // The routines are not handed this object; its records fill while it is in scope, so it has to
    // be created before the first call.
    FakeUiServices ui;
    for (const std::string tabela : {"klienci", "pusta"}) {
        const std::vector<std::string> kolumny = baza_.Kolumny(tabela);
        // Fatal, because front() below is undefined on an empty list.
        ASSERT_FALSE(kolumny.empty()) << tabela;
        EXPECT_EQ(KolumnyPyodbc(baza_.Polaczenie, tabela), kolumny) << tabela;
        EXPECT_EQ(PierwszaKolumnaTabeli(tabela, &polaczenie_), kolumny.front()) << tabela;
        for (const std::string& kolumna : kolumny) {
            // Quoted, a name is the database's exact name on both.
            EXPECT_TRUE(KolumnaIstnieje("\"" + kolumna + "\"", tabela, &polaczenie_)) << kolumna;
            // One letter more must not match, which rules out a lookup that compares only the
            // beginning of a name.
            EXPECT_FALSE(KolumnaIstnieje("\"" + kolumna + "x\"", tabela, &polaczenie_)) << kolumna;
        }
    }
    // A plain name is the database's name as it resolves it: PostgreSQL
    // folds it to lower case, SQLite keeps the letters and the comparison
    // stays exact.
    EXPECT_TRUE(KolumnaIstnieje("nazwa", "klienci", &polaczenie_));
    // The expected value is itself a condition: NAZWA folds to nazwa and is found on PostgreSQL,
    // but stays NAZWA and is missed on SQLite.
    EXPECT_EQ(KolumnaIstnieje("NAZWA", "klienci", &polaczenie_), baza_.Nazwa == "PostgreSQL");
    // A name with a space is not a plain one, so it is taken letter for letter even without
    // quotes. Were it folded, PostgreSQL would look for "ma spacje" and miss the column; the next
    // line checks that this lower-case form is indeed absent.
    EXPECT_TRUE(KolumnaIstnieje("Ma Spacje", "klienci", &polaczenie_));
    EXPECT_FALSE(KolumnaIstnieje("ma spacje", "klienci", &polaczenie_));
    if (baza_.Nazwa == "PostgreSQL") {
        EXPECT_EQ(PierwszaKolumnaTabeli("public.klienci", &polaczenie_), "id");
    }

    // Nothing to look at, or nothing there: false or empty, and no box.
    EXPECT_FALSE(KolumnaIstnieje("", "klienci", &polaczenie_));
    EXPECT_FALSE(KolumnaIstnieje("id", "", &polaczenie_));
    EXPECT_FALSE(KolumnaIstnieje("id", "brak", &polaczenie_));
    EXPECT_FALSE(KolumnaIstnieje("id", "klienci", nullptr));
    EXPECT_EQ(PierwszaKolumnaTabeli("", &polaczenie_), "");
    EXPECT_EQ(PierwszaKolumnaTabeli("brak", &polaczenie_), "");
    // A name cannot run a statement of its own.
    EXPECT_FALSE(KolumnaIstnieje("id", "klienci; DROP TABLE pusta", &polaczenie_));
    EXPECT_EQ(PierwszaKolumnaTabeli("klienci; DROP TABLE pusta; --", &polaczenie_), "");
    // The list read by the database's own client proves that pusta outlived both calls above.
    EXPECT_EQ(baza_.Kolumny("pusta"), (std::vector<std::string>{"kod", "opis"}));
    EXPECT_TRUE(ui.Komunikaty.empty());
    // Each routine showed the hourglass while it ran and put the cursor back.
    ASSERT_FALSE(ui.Kursory.empty());
    // The first recorded cursor is the hourglass and the one in force at the end is the default,
    // so an early return that left the hourglass on would show here.
    EXPECT_EQ(ui.Kursory.front(), crHourGlass);
    EXPECT_EQ(ui.Kursor(), crDefault);
}

TEST_P(DatabaseRoutines, AddedColumnsAreThereAsTheDatabaseSeesThem)
{
    // Each column is added to one table by the routine and to a twin table
    // by the database's own client with the same statement: the routine
    // answers what the client answers, and the column it added is found
    // again by the name typed.
    ASSERT_TRUE(baza_.Klient("CREATE TABLE blizniak (id integer); INSERT INTO blizniak VALUES (1)"));
    // The kod chooses the size suffix and the default value, while typ is the type's text as
    // typed. With the size 12 and precision 3 set below, OPIS becomes VarChar(12) and CENA becomes
    // Numeric(12,3).
    const struct {
        const char* nazwa;
        const char* typ;
        TGIS_FieldType kod;
    } typy[] = {
        {"OPIS", "VarChar", gisFieldTypeString}, {"ILOSC", "Integer", gisFieldTypeNumber},
        {"CENA", "Numeric", gisFieldTypeFloat},  {"FLAGA", "SmallInt", gisFieldTypeBoolean},
        {"DZIEN", "Date", gisFieldTypeDate},
    };
    // The nullable round comes first, which fixes the column order expected below: all the _N
    // names, then the plain ones.
    for (const bool null : {true, false}) {
        for (const auto& t : typy) {
            // A new fake for each column, so the count of boxes below concerns this one addition.
            FakeUiServices ui;
            TNowaKolumna kolumna;
            // The suffix keeps the two rounds from adding the same name twice to one table.
            kolumna.Nazwa = std::string(t.nazwa) + (null ? "_N" : "");
            kolumna.Typ = t.typ;
            kolumna.Wielkosc = 12;
            kolumna.Precyzja = 3;
            kolumna.DopuszczaNull = null;
            // Both tables hold rows already, so a NOT NULL column needs its default in either of
            // them and the two answers are comparable.
            const std::string sql = PolecenieDodaniaKolumny(kolumna, "blizniak", t.kod, false, polaczenie_.Dialect());
            const bool klient = baza_.Klient(sql);
            const bool dodana = DodajKolumne(kolumna, "klienci", &polaczenie_, t.kod, false);
            EXPECT_EQ(dodana, klient) << sql;
            // Searching by the name as typed works on PostgreSQL too, because the lookup folds
            // OPIS_N just as the ALTER statement did.
            EXPECT_EQ(KolumnaIstnieje(kolumna.Nazwa, "klienci", &polaczenie_), dodana) << sql;
            if (dodana) {
                EXPECT_TRUE(ui.Komunikaty.empty()) << sql;
            } else {
                // The database's refusal, once, in the routine's box, quoted.
                ASSERT_EQ(ui.Komunikaty.size(), 1u) << sql;
                EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");
                // rfind with position 0 matches only at the start of the text, so this is a prefix
                // test. What follows the opening bracket is the driver's own wording and is left
                // unchecked.
                EXPECT_EQ(ui.Komunikaty[0].Tekst.rfind(
                              "Próba dodania kolumny \"" + kolumna.Nazwa +
                                  "\" do tabeli \"klienci\" zakończyła się "
                                  "niepowodzeniem. Wystąpił następujący błąd\rOdpowiedź bazy danych lub "
                                  "jej sterownika: \"[",
                              0),
                          0u)
                    << ui.Komunikaty[0].Tekst;
            }
        }
    }
    // Both databases take every form that allows NULL; SQLite refuses a
    // non-constant default for a new column, so only there the NOT NULL
    // date fails.
    const std::vector<std::string> kolumny = baza_.Kolumny("klienci");
    const bool sqlite = baza_.Nazwa == "SQLite";
    // The three original columns, the five nullable ones, then the NOT NULL ones without DZIEN,
    // which is appended for PostgreSQL only.
    std::vector<std::string> oczekiwane = {"id",      "nazwa",   "Ma Spacje", "OPIS_N", "ILOSC_N", "CENA_N",
                                           "FLAGA_N", "DZIEN_N", "OPIS",      "ILOSC",  "CENA",    "FLAGA"};
    if (!sqlite) {
        oczekiwane.push_back("DZIEN");
        // Unquoted names were folded when the columns were created; "Ma Spacje" was created quoted
        // and keeps its capitals. The cast to unsigned char matters because tolower is undefined
        // for negative values.
        for (std::string& k : oczekiwane)
            if (k != "Ma Spacje")
                for (char& c : k)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(kolumny, oczekiwane);
    EXPECT_EQ(KolumnyPyodbc(baza_.Polaczenie, "klienci"), oczekiwane);
    // The defaults filled the rows that were there.
    if (sqlite) {
        // quote() puts text in quotation marks and prints NULL as a bare word, so the one-space
        // default can be told from a missing value.
        EXPECT_EQ(baza_.Wynik("SELECT quote(OPIS), ILOSC, CENA, FLAGA, quote(OPIS_N) FROM klienci ORDER BY id"),
                  "' '|0|0|0|NULL\n' '|0|0|0|NULL\n");
    } else {
        // Each line begins with the single space that is the default of opis. The price reads
        // 0.000 because the column has three decimals, and the date is compared inside the
        // database, so no fixed day is needed here.
        EXPECT_EQ(baza_.Wynik("SELECT opis, ilosc, cena, flaga, dzien = current_date, opis_n IS NULL FROM klienci "
                              "ORDER BY id"),
                  " |0|0.000|0|t|t\n |0|0.000|0|t|t\n");
    }
}

TEST_P(DatabaseRoutines, NamesAndTypesCannotRunStatementsOfTheirOwn)
{
    FakeUiServices ui;
    TNowaKolumna kolumna;
    // The quotation mark inside the name is what could end a quoted name early; it has to be
    // escaped for the rest to remain part of the name.
    kolumna.Nazwa = "x\"; DROP TABLE pusta; --";
    kolumna.Typ = "VarChar";
    // A hostile column name is one quoted name: the column is added under it.
    EXPECT_TRUE(DodajKolumne(kolumna, "klienci", &polaczenie_, gisFieldTypeString, false));
    // The lookup takes the same raw text as DodajKolumne and must quote it the same way, or the
    // new column would not be found.
    EXPECT_TRUE(KolumnaIstnieje(kolumna.Nazwa, "klienci", &polaczenie_));
    // A hostile table name names no table.
    kolumna.Nazwa = "y";
    EXPECT_FALSE(DodajKolumne(kolumna, "pusta; DROP TABLE klienci", &polaczenie_, gisFieldTypeString, false));
    // A type text that is not a type is refused before the database sees it.
    kolumna.Typ = "VarChar(5) DEFAULT 'a'; DROP TABLE pusta; --";
    EXPECT_FALSE(DodajKolumne(kolumna, "pusta", &polaczenie_, gisFieldTypeNumber, false));
    // The successful addition showed no box; the unknown table and the refused type showed one
    // each, in that order, so index 1 is the type's message.
    ASSERT_EQ(ui.Komunikaty.size(), 2u);
    EXPECT_NE(ui.Komunikaty[1].Tekst.find("Nieprawidłowy typ kolumny: VarChar(5) DEFAULT"), std::string::npos);
    EXPECT_EQ(baza_.Kolumny("pusta"), (std::vector<std::string>{"kod", "opis"}));
    EXPECT_FALSE(baza_.Kolumny("klienci").empty());
    // Without a connection the answer is just false. The call stands after the count of boxes, so
    // the test says nothing about a message in this case.
    EXPECT_FALSE(DodajKolumne(kolumna, "pusta", nullptr, gisFieldTypeNumber, false));
}

TEST_P(DatabaseRoutines, QueriesOpenAsTheDatabasesOwnClientSays)
{
    FakeUiServices ui;
    // The client decides each expected answer, as the databases may disagree: comparing id with
    // 'x' is an error on PostgreSQL, which cannot turn it into an integer, but a valid query
    // without rows on SQLite. A query that returns no rows still counts as one that opens.
    for (const std::string sql : {
             "SELECT * FROM klienci",
             "SELECT nazwa, \"Ma Spacje\" FROM klienci WHERE id > 1",
             "SELECT brak FROM klienci",
             "SELECT * FROM brak",
             "SELEC 1",
             "SELECT 1",
             "SELECT * FROM klienci WHERE id = 'x'",
             "SELECT count(*) FROM klienci GROUP BY nazwa HAVING count(*) > 1",
             "SELECT * FROM klienci WHERE nazwa = 'Łódź'",
         }) {
        EXPECT_EQ(SprawdzZapytanie(sql, &polaczenie_), baza_.Klient(sql)) << baza_.Nazwa << ": " << sql;
    }
    EXPECT_FALSE(SprawdzZapytanie("", &polaczenie_));
    EXPECT_FALSE(SprawdzZapytanie("SELECT 1", nullptr));
    // Unlike DodajKolumne, this check reports a bad query only by its result and leaves any
    // message to the caller.
    EXPECT_TRUE(ui.Komunikaty.empty());
}

TEST(DatabaseRoutineTexts, AddColumnStatements)
{
    const OdbcDialect postgres(OdbcDbms::PostgreSQL);
    const OdbcDialect sqlServer(OdbcDbms::SQLServer);
    const OdbcDialect access(OdbcDbms::Access);
    // A null domyslna marks the date type, whose default depends on the dialect and is worked out
    // in the loop. The sufiks shows which types take the size: text uses 50, Numeric uses both 50
    // and 2, and the others ignore them.
    const struct {
        TGIS_FieldType typ;
        const char* tekst;
        const char* sufiks;
        const char* domyslna;
    } typy[] = {
        {gisFieldTypeString, "VarChar", "(50)", " DEFAULT ' '"},
        {gisFieldTypeNumber, "Integer", "", " DEFAULT 0"},
        {gisFieldTypeFloat, "Numeric", "(50,2)", " DEFAULT 0"},
        {gisFieldTypeBoolean, "Bit", "", " DEFAULT 0"},
        {gisFieldTypeDate, "DateTime", "", nullptr},
    };
    for (const auto& t : typy) {
        for (const bool formaAccess : {false, true}) {
            for (const bool null : {true, false}) {
                TNowaKolumna k;
                k.Nazwa = "OPIS";
                k.Typ = t.tekst;
                k.Wielkosc = 50;
                k.Precyzja = 2;
                k.DopuszczaNull = null;
                for (const OdbcDialect* d : {&postgres, &sqlServer, &access}) {
                    std::string domyslna = t.domyslna ? t.domyslna : "";
                    // The Access form wins over the dialect: with it even PostgreSQL gets NOW().
                    // Without it the dialect decides, so SQL Server gets GETDATE() and PostgreSQL
                    // CURRENT_TIMESTAMP.
                    if (!t.domyslna)
                        domyslna = formaAccess                        ? " DEFAULT NOW()"
                                   : d->Kind() == OdbcDbms::SQLServer ? " DEFAULT GETDATE()"
                                   : d->Kind() == OdbcDbms::Access    ? " DEFAULT Now()"
                                                                      : " DEFAULT CURRENT_TIMESTAMP";
                    // For Numeric in the Access form with NULL not allowed this gives "ALTER TABLE
                    // KLIENCI ADD [OPIS] Numeric(50,2) NOT NULL DEFAULT 0". A default is written
                    // only together with NOT NULL, and the brackets go round the column, not the
                    // table.
                    const std::string oczekiwany = std::string("ALTER TABLE KLIENCI ADD ") +
                                                   (formaAccess ? "[OPIS] " : "OPIS ") + t.tekst + t.sufiks +
                                                   (null ? "" : " NOT NULL" + domyslna);
                    EXPECT_EQ(PolecenieDodaniaKolumny(k, "KLIENCI", t.typ, formaAccess, *d), oczekiwany)
                        << t.tekst << formaAccess << null << int(d->Kind());
                }
            }
        }
    }
    // The example of the program's documentation.
    TNowaKolumna opis;
    opis.Nazwa = "OPIS";
    opis.Typ = "VarChar";
    opis.Wielkosc = 50;
    opis.DopuszczaNull = false;
    EXPECT_EQ(PolecenieDodaniaKolumny(opis, "KLIENCI", gisFieldTypeString, false, sqlServer),
              "ALTER TABLE KLIENCI ADD OPIS VarChar(50) NOT NULL DEFAULT ' '");

    // Names: plain ones and dotted chains stand, quoted ones stay whole,
    // anything else is quoted in the dialect's way.
    const struct {
        // A closing mark inside a name is doubled: a"b becomes "a""b" for PostgreSQL but stays
        // [a"b] for SQL Server, where x]y becomes [x]]y]. A dotted chain stands only as a table,
        // so the column c.d is quoted whole. The last table name begins and ends with a quotation
        // mark but has single ones inside, so it is not taken as already quoted.
        const char* tabela;
        const char* kolumna;
        const char* postgres;
        const char* sqlServer;
    } nazwy[] = {
        {"dbo.Klienci", "Opis", "ALTER TABLE dbo.Klienci ADD Opis", "ALTER TABLE dbo.Klienci ADD Opis"},
        {"[dbo].[Moi klienci]", "[Mój opis]", "ALTER TABLE [dbo].[Moi klienci] ADD [Mój opis]",
         "ALTER TABLE [dbo].[Moi klienci] ADD [Mój opis]"},
        {"Działy", "Ocena_2", "ALTER TABLE Działy ADD Ocena_2", "ALTER TABLE Działy ADD Ocena_2"},
        {"Moi klienci", "a\"b", "ALTER TABLE \"Moi klienci\" ADD \"a\"\"b\"", "ALTER TABLE [Moi klienci] ADD [a\"b]"},
        {"t; DROP TABLE t", "x]y", "ALTER TABLE \"t; DROP TABLE t\" ADD \"x]y\"",
         "ALTER TABLE [t; DROP TABLE t] ADD [x]]y]"},
        {"\"a\"; DROP TABLE t; --\"", "c.d", "ALTER TABLE \"\"\"a\"\"; DROP TABLE t; --\"\"\" ADD \"c.d\"",
         "ALTER TABLE [\"a\"; DROP TABLE t; --\"] ADD [c.d]"},
    };
    for (const auto& n : nazwy) {
        TNowaKolumna k;
        // DopuszczaNull keeps its initial value, and the expected text accordingly ends at the
        // type, with no NOT NULL.
        k.Nazwa = n.kolumna;
        k.Typ = "Integer";
        EXPECT_EQ(PolecenieDodaniaKolumny(k, n.tabela, gisFieldTypeNumber, false, postgres),
                  std::string(n.postgres) + " Integer");
        EXPECT_EQ(PolecenieDodaniaKolumny(k, n.tabela, gisFieldTypeNumber, false, sqlServer),
                  std::string(n.sqlServer) + " Integer");
    }

    // Types: a name of one or more words, at most one list of numbers.
    for (const char* dobry : {"VarChar", "double precision", "Numeric(10, 2)", "character varying ( 8 )", "_t1"}) {
        TNowaKolumna k;
        k.Nazwa = "c";
        k.Typ = dobry;
        EXPECT_FALSE(PolecenieDodaniaKolumny(k, "t", gisFieldTypeNumber, false, postgres).empty()) << dobry;
    }
    // An empty statement is the sign of refusal. Words after the list of numbers are refused, so a
    // constraint cannot be slipped into the type, and so are a leading digit and a line break
    // between words, though a space there is fine.
    for (const char* zly : {"", " ", "VarChar(", "VarChar(5)(6)", "VarChar(x)", "1Int", "Int;", "Int -- x",
                            "VarChar(5) NOT NULL", "Int'", "Int\nDROP"}) {
        TNowaKolumna k;
        k.Nazwa = "c";
        k.Typ = zly;
        EXPECT_EQ(PolecenieDodaniaKolumny(k, "t", gisFieldTypeNumber, false, postgres), "") << zly;
    }
}

TEST(DatabaseRoutineTexts, TheTableAQueryReads)
{
    // The first table named after FROM is the answer; a comma, a join or an alias ends the name. A
    // bracket opening a subquery is not a name, so the search goes on to the inner FROM and finds
    // wewn. An unclosed quotation or a missing name gives an empty text.
    const struct {
        const char* sql;
        const char* tabela;
    } przypadki[] = {
        {"select * from dbo.Klienci k where k.id > 1", "dbo.Klienci"},
        {"SELECT * FROM KLIENCI", "KLIENCI"},
        // FROM as a word only, outside texts and comments.
        {"select DATA_FROM from T", "T"},
        {"select 'from x' as s from t", "t"},
        {"-- from x\nselect * from y", "y"},
        {"select /* from x */ * from y", "y"},
        {"select * fromage", ""},
        // Any white space after FROM.
        {"select * from\r\nKLIENCI", "KLIENCI"},
        {"SELECT * FROM\tKLIENCI,DANE", "KLIENCI"},
        // Quoted and bracketed names whole, as they stand.
        {"SELECT a FROM [Moi klienci] WHERE a = 1", "[Moi klienci]"},
        {"select * from \"Dział Ąę\" x", "\"Dział Ąę\""},
        {"select * from [dbo].[Klienci]", "[dbo].[Klienci]"},
        {"select * from t1, t2", "t1"},
        {"select * from t join u on t.id = u.id", "t"},
        {"select * from (select * from wewn) q", "wewn"},
        {"select 1", ""},
        {"", ""},
        {"select * from 'niedomkniety", ""},
        {"select * from", ""},
    };
    for (const auto& p : przypadki)
        EXPECT_EQ(NazwaTabeliZZapytania(p.sql), p.tabela) << p.sql;
}

TEST(DatabaseRoutineTexts, AFieldNameIsFreeWhenNoFieldHasItExactly)
{
    TMapaZrodloDanych zrodlo;
    EXPECT_TRUE(NazwaPolaUnikalna("ABC", &zrodlo));
    zrodlo.GetPola()->DodajPole()->SetNazwa("ABC");
    // Spaces and tabs at the ends are trimmed before comparing, so this is the taken name ABC.
    // Inner spaces count, and so does the case of letters, as the next checks show.
    EXPECT_FALSE(NazwaPolaUnikalna(" ABC ", &zrodlo));
    EXPECT_FALSE(NazwaPolaUnikalna("ABC\t", &zrodlo));
    EXPECT_TRUE(NazwaPolaUnikalna("abc", &zrodlo));
    EXPECT_TRUE(NazwaPolaUnikalna("AB C", &zrodlo));
    // Renaming the only field frees the old name, so the answer has to come from the fields as
    // they are now.
    zrodlo.GetPola()->PobierzPole(0)->SetNazwa("abc");
    EXPECT_TRUE(NazwaPolaUnikalna(" ABC ", &zrodlo));
    // With no source there is no field to clash with, so the name is free.
    EXPECT_TRUE(NazwaPolaUnikalna("ABC", nullptr));
}

} // namespace
