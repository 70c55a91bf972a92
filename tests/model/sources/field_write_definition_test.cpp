/*
 * Checks the SQL text that a field's write definition composes: a select over the target column
 * and its key columns, the same select for one row, and the command that drops the column. A small
 * fixture builds a layer, a source and one field, and hands the tests that field's definition to
 * fill in. The first test compares whole strings, and the second checks the quoting of names and
 * then runs the statements through the sqlite3 command.
 */
#include "model/sources/field_write_definition.h"

#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// The three pointers get their values in the constructor body and nothing here deletes them. They
// are reached through the layer, so use them only while the fixture lives.
struct Definition {
    explicit Definition(t_TypZrodlaDanych type, bool access = false)
    {
        source = layer.UtworzZrodlo(type);
        source->Access = access;
        field = source->GetPola()->DodajPole();
        // This name appears in no expected statement: the column comes from NazwaKolumnyTabeli,
        // which each test sets itself.
        field->SetNazwa("WYNIK");
        def = field->GetDefinicjaZapisu();
    }
    // Appends one joining condition per name, in list order, which is also the order of the key
    // columns in the select. A second call would add to the first one's keys, not replace them.
    void Keys(std::initializer_list<const char*> keys)
    {
        for (const char* k : keys)
            def->GetWarunkiLaczace()->DodajWarunek()->PoleKluczTabela = k;
    }
    TTestowaWarstwa layer;
    TTestoweZrodloDanych* source;
    TPoleZrodlaDanychCollectionItem* field;
    TPoleDefinicjaZapisu* def;
};

} // namespace

TEST(FieldWriteDefinitionTest, StatementsInThePlainAndAccessForms)
{
    // The rows without keys pin that no comma follows the lone column. In the Access rows the
    // columns are bracketed even when plain, while dbo.Wyniki stays bare in both forms.
    const struct {
        bool access;
        std::vector<const char*> keys;
        std::string select, first, drop;
    } cases[] = {
        {false,
         {"ID", "ROK"},
         "SELECT KOLUMNA, ID, ROK FROM dbo.Wyniki ",
         "SELECT top 1 KOLUMNA, ID, ROK FROM dbo.Wyniki ",
         "ALTER TABLE dbo.Wyniki DROP KOLUMNA"},
        {true,
         {"ID", "ROK"},
         "SELECT [KOLUMNA], [ID], [ROK] FROM dbo.Wyniki ",
         "SELECT top 1 [KOLUMNA], [ID], [ROK] FROM dbo.Wyniki ",
         "ALTER TABLE dbo.Wyniki DROP [KOLUMNA]"},
        {false,
         {},
         "SELECT KOLUMNA FROM dbo.Wyniki ",
         "SELECT top 1 KOLUMNA FROM dbo.Wyniki ",
         "ALTER TABLE dbo.Wyniki DROP KOLUMNA"},
        {true,
         {},
         "SELECT [KOLUMNA] FROM dbo.Wyniki ",
         "SELECT top 1 [KOLUMNA] FROM dbo.Wyniki ",
         "ALTER TABLE dbo.Wyniki DROP [KOLUMNA]"},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each row, since conditions add up and keys of an earlier row would
        // show in the next select.
        Definition d(tzBazaDanych, c.access);
        d.def->NazwaTabeli = "dbo.Wyniki";
        d.def->NazwaKolumnyTabeli = "KOLUMNA";
        for (const char* k : c.keys)
            d.def->GetWarunkiLaczace()->DodajWarunek()->PoleKluczTabela = k;
        EXPECT_EQ(d.def->UtworzZapytanie(), c.select);
        EXPECT_EQ(d.def->UtworzZapytaniePierwszy(), c.first);
        EXPECT_EQ(d.def->UtworzPolecenieUsuniecia(), c.drop);
    }
    // Map and file sources have no table to drop a column from.
    for (t_TypZrodlaDanych type : {tzMapa, tzPlik}) {
        Definition d(type);
        d.def->NazwaTabeli = "T";
        d.def->NazwaKolumnyTabeli = "K";
        EXPECT_EQ(d.def->UtworzPolecenieUsuniecia(), "");
        // The select, unlike the drop, is still composed for these source types.
        EXPECT_EQ(d.def->UtworzZapytanie(), "SELECT K FROM T ");
    }
    TNowaKolumna column;
    EXPECT_EQ(column.Wielkosc, 20);
    EXPECT_EQ(column.Precyzja, 2);
    EXPECT_TRUE(column.DopuszczaNull);
}

TEST(FieldWriteDefinitionTest, UnsafeNamesAreQuotedAndSqliteAcceptsEveryStatement)
{
    // A name already wrapped whole in brackets or quotes passes unchanged; a lone opening bracket
    // counts as part of the name. Inside the quotes only the closing character is doubled: cu"dzy
    // becomes "cu""dzy" but [cu"dzy], and zła]nazwa becomes "zła]nazwa" but [zła]]nazwa].
    const struct {
        std::string name;
        std::string plain, access;
    } names[] = {
        {"Kolumna_1", "Kolumna_1", "[Kolumna_1]"},
        {"[Ma spacje]", "[Ma spacje]", "[Ma spacje]"},
        {"\"Cytowana\"", "\"Cytowana\"", "\"Cytowana\""},
        {"a b", "\"a b\"", "[a b]"},
        {"x; DROP TABLE t; --", "\"x; DROP TABLE t; --\"", "[x; DROP TABLE t; --]"},
        {"zła]nazwa", "\"zła]nazwa\"", "[zła]]nazwa]"},
        {"cu\"dzy", "\"cu\"\"dzy\"", "[cu\"dzy]"},
        {"[niedomknięta", "\"[niedomknięta\"", "[[niedomknięta]"},
        {"a..b", "\"a..b\"", "[a..b]"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(NazwaSQL(n.name, TDialektSQL::Standardowy, true), n.plain) << n.name;
        EXPECT_EQ(NazwaSQL(n.name, TDialektSQL::Access, true), n.access) << n.name;
    }

    // Each statement runs on a table with those columns; SQLite reads both
    // quoting forms, and a name cannot end a statement early.
    testsupport::TempDir dir;
    // Each run starts its own sqlite3 process, so the tables must live in a file to last from one
    // step to the next.
    const std::string db = dir.file("t.db");
    std::string err;
    // Table t is the bait: the hostile column name would drop it if its quoting failed.
    ASSERT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(db) + " " +
                                   testsupport::ShellQuote("create table \"Tabela x\"(\"x; DROP TABLE t; --\" int, "
                                                           "\"zła]nazwa\" int, \"cu\"\"dzy\" int, Kolumna_1 int); "
                                                           "create table t(a int);"),
                               nullptr, &err),
              0)
        << err;
    for (bool access : {false, true}) {
        Definition d(tzBazaDanych, access);
        d.def->NazwaTabeli = "Tabela x";
        d.def->NazwaKolumnyTabeli = "x; DROP TABLE t; --";
        // SQLite's brackets cannot hold ']' at all; the doubling of the
        // Access form is checked by the table above.
        if (access)
            d.Keys({"cu\"dzy", "Kolumna_1"});
        else
            d.Keys({"zła]nazwa", "cu\"dzy", "Kolumna_1"});
        for (const std::string& sql : {d.def->UtworzZapytanie(), d.def->UtworzZapytaniePierwszy()}) {
            // SQLite knows no "top 1": that form is checked by its text.
            std::string statement = sql;
            // The prefix is 13 characters long, so substr(13) starts at the column list. The
            // composed text ends in a blank, which keeps LIMIT apart from the table name.
            if (statement.starts_with("SELECT top 1 "))
                statement = "SELECT " + statement.substr(13) + "LIMIT 1";
            EXPECT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(db) + " " +
                                           testsupport::ShellQuote(statement + ";"),
                                       nullptr, &err),
                      0)
                << statement << ": " << err;
        }
        const std::string drop = d.def->UtworzPolecenieUsuniecia();
        // Counting the rows of t after the drop makes the run fail if t is gone, so exit code 0
        // shows that the whole name was taken as one column.
        EXPECT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(db) + " " +
                                       testsupport::ShellQuote(drop + "; select count(*) from t;"),
                                   nullptr, &err),
                  0)
            << drop << ": " << err;
        // Puts the dropped column back, as the Access pass selects and drops it again. It returns
        // as the last column, which does no harm because the statements name their columns.
        ASSERT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(db) + " " +
                                       testsupport::ShellQuote("alter table \"Tabela x\" add column "
                                                               "\"x; DROP TABLE t; --\" int;"),
                                   nullptr, &err),
                  0)
            << err;
    }
}
