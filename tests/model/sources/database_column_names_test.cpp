// Columns of a database table that the field-name rule reads as one name
// (quoted "nazwa" and "NAZWA" on PostgreSQL, letters beyond ASCII, the
// Kelvin sign, a trailing blank, final sigma, capital sharp s, titlecase
// digraphs): a layer over both is refused with the table and the columns
// named, as a text file's header is; a layer over one of them writes that
// one alone; a write definition naming one of them is refused when the
// layer is read again. SQLite's shell and psql are the referees.
#include "model/sources/database_source.h"
#include "model/sources/field_write_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_source_fixture.h"
#include "support/test_databases.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using testsupport::TempDir;
using testsupport::TestDatabase;

struct Para {
    std::string a, b;
};

const std::vector<Para> kPary = {
    {"nazwa", "NAZWA"}, {"łódź", "ŁÓDŹ"}, {"k", "\u212A"}, {"nazwa", "nazwa "},
    {"ας", "ασ"},       {"ß", "ẞ"},       {"ǅ", "ǆ"},
};

std::string Cytuj(const std::string& nazwa) { return "\"" + nazwa + "\""; }

TEST(DatabaseColumnNames, ColumnsOneFieldWouldStandForAreRefusedAndNeverWrittenForEachOther)
{
    for (const std::string rodzaj : {"SQLite", "PostgreSQL"}) {
        TempDir dir;
        const TestDatabase baza = testsupport::OpenTestDatabase(rodzaj, dir.path().string());
        ASSERT_TRUE(baza.Klient("CREATE TABLE klucze (id integer PRIMARY KEY); INSERT INTO klucze VALUES (1), (2);"));
        int przyjete = 0;
        for (size_t i = 0; i < kPary.size(); ++i) {
            const Para& para = kPary[i];
            SCOPED_TRACE(rodzaj + ": " + para.a + " / " + para.b);
            const std::string tabela = "t" + std::to_string(i);
            if (!baza.Klient("CREATE TABLE " + tabela + " (id integer PRIMARY KEY, " + Cytuj(para.a) + " text, " +
                             Cytuj(para.b) + " text); INSERT INTO " + tabela +
                             " VALUES (1, 'a1', 'b1'), (2, 'a2', 'b2');")) {
                // SQLite folds ASCII letters of names itself.
                EXPECT_EQ(rodzaj + para.a, "SQLitenazwa");
                EXPECT_EQ(para.b, "NAZWA");
                continue;
            }
            ++przyjete;
            FakeUiServices ui;

            // Both columns: refused, the table and both columns named.
            {
                TTestowaWarstwa warstwa("Obie");
                TODBCBazaDanych zrodlo(&warstwa);
                zrodlo.ODBC = baza.Polaczenie;
                zrodlo.Zapytanie = "SELECT * FROM " + tabela + " ORDER BY id";
                EXPECT_FALSE(zrodlo.OdczytajPola());
                ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
                const std::string box = ui.Komunikaty[0].Tekst;
                EXPECT_NE(box.find(tabela), std::string::npos) << box;
                EXPECT_NE(box.find("Kolumny \"" + para.a + "\" i \"" + para.b + "\""), std::string::npos) << box;
                EXPECT_NE(box.find("nie rozróżniają"), std::string::npos) << box;
                EXPECT_EQ(zrodlo.LiczbaRekordow, 0);
            }

            // One column of the pair: that one is written, the other kept.
            for (const bool drugi : {false, true}) {
                ui.Komunikaty.clear();
                const std::string kolumna = drugi ? para.b : para.a;
                TTestowaWarstwa warstwa("Jedna");
                TODBCBazaDanych zrodlo(&warstwa);
                zrodlo.ODBC = baza.Polaczenie;
                zrodlo.Zapytanie = "SELECT id, " + Cytuj(kolumna) + " FROM " + tabela + " ORDER BY id";
                ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
                ZbudujObiekty(zrodlo, warstwa);
                const std::string wartosc = drugi ? "v1" : "v0";
                EXPECT_TRUE(zrodlo.ZapiszWartosc(kolumna, 1, Variant(wartosc))) << TekstyKomunikatow(ui);
                EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
                zrodlo.ZamknijPolaczenie();
            }
            EXPECT_EQ(baza.Wynik("SELECT id, " + Cytuj(para.a) + ", " + Cytuj(para.b) + " FROM " + tabela +
                                 " ORDER BY id"),
                      "1|v0|v1\n2|a2|b2\n");

            // A field written back into the second of them (which
            // PostgreSQL would read as the first, unquoted), read again:
            // refused.
            {
                const std::string& kolumna = para.b;
                ui.Komunikaty.clear();
                TTestowaWarstwa warstwa("Klucze");
                TODBCBazaDanych zrodlo(&warstwa);
                zrodlo.ODBC = baza.Polaczenie;
                zrodlo.Zapytanie = "SELECT id FROM klucze ORDER BY id";
                ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
                TPoleZrodlaDanychCollectionItem* pole = zrodlo.GetPola()->DodajPole();
                pole->SetNazwa("W");
                pole->SetTyp(ftWideString);
                pole->SetTypGIS(gisFieldTypeString);
                pole->SetZapisDefiniowany(true);
                TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
                definicja->NazwaTabeli = tabela;
                definicja->NazwaKolumnyTabeli = kolumna;
                auto* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
                warunek->PoleKluczTabela = "id";
                warunek->PoleKluczZrodloDanych = "id";
                EXPECT_FALSE(zrodlo.OdczytajPola());
                ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
                const std::string box = ui.Komunikaty[0].Tekst;
                EXPECT_NE(box.find("tabeli \"" + tabela + "\""), std::string::npos) << box;
                EXPECT_NE(box.find("\"" + para.a + "\""), std::string::npos) << box;
                EXPECT_NE(box.find("\"" + para.b + "\""), std::string::npos) << box;
                EXPECT_NE(box.find("Pole \"W\""), std::string::npos) << box;
                EXPECT_NE(zrodlo.GetPola()->ZnajdzPole("W"), nullptr);
            }
            EXPECT_EQ(baza.Wynik("SELECT id, " + Cytuj(para.a) + ", " + Cytuj(para.b) + " FROM " + tabela +
                                 " ORDER BY id"),
                      "1|v0|v1\n2|a2|b2\n");
        }
        EXPECT_EQ(przyjete, rodzaj == "SQLite" ? 6 : 7);
    }
}

// A query of two tables whose columns are one name by the rule is refused
// naming the query, not a table of it.
TEST(DatabaseColumnNames, AQueryJoiningColumnsOneFieldWouldStandForIsRefusedNamingIt)
{
    TempDir dir;
    const TestDatabase baza = testsupport::OpenTestDatabase("SQLite", dir.path().string());
    ASSERT_TRUE(baza.Klient("CREATE TABLE a (id integer PRIMARY KEY, \"łódź\" text); INSERT INTO a VALUES (1, 'x');"
                            "CREATE TABLE b (id integer PRIMARY KEY, \"ŁÓDŹ\" text); INSERT INTO b VALUES (1, 'y');"));
    FakeUiServices ui;
    TTestowaWarstwa warstwa("Złączenie");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Polaczenie;
    zrodlo.Zapytanie = "SELECT a.id, a.\"łódź\", b.\"ŁÓDŹ\" FROM a JOIN b ON a.id = b.id";
    EXPECT_FALSE(zrodlo.OdczytajPola());
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    const std::string box = ui.Komunikaty[0].Tekst;
    EXPECT_NE(box.find(zrodlo.Zapytanie), std::string::npos) << box;
    EXPECT_NE(box.find("Kolumny \"łódź\" i \"ŁÓDŹ\" zwracane przez zapytanie warstwy"), std::string::npos) << box;
    // An alias tells them apart.
    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "SELECT a.id, a.\"łódź\", b.\"ŁÓDŹ\" AS druga FROM a JOIN b ON a.id = b.id";
    EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
}

} // namespace
