// Two instances of the program on one SQLite file, each in a process of
// its own, as two users meet on a shared file: the one that waits for the
// other's lock holds nothing the other needs, so the instance that took
// the file first saves at once; the waiting one writes when the file is
// free, or says in the program's words that the record is locked when its
// own wait (\BazyDanych\CzasOczekiwaniaNaBlokade) runs out first. Two
// layers of one instance on one file: the layer whose unsaved edits hold
// the file is named at once, with what frees it, never as another user.
// In the rollback journal and in WAL; the sqlite3 shell is the referee.
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database_source_fixture.h"
#include "support/piped_child.h"
#include "support/test_support.h"

namespace {

using dbfixture::Sqlite3;
using dbfixture::TekstyKomunikatow;

// The second instance runs this test again in a process of its own, told
// so by its environment.
constexpr const char* kDrugaInstancja = "GEVRA_DRUGA_INSTANCJA";
constexpr const char* kTenTest = "DatabaseSourceSqliteInstances.AWaitForAnotherInstanceLeavesItsSaveFree";
constexpr const char* kZapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";

std::string JednaLinia(std::string tekst)
{
    for (char& c : tekst)
        if (c == '\n' || c == '\r' || c == '|')
            c = ' ';
    return tekst;
}

// The second instance: the commands of its standard input, a line each,
// each answered by a line "INSTANCJA|...": "otworz <seconds> <file>" (the
// layer over the file, its lock wait set), "zmien <text>" (record 2's
// name), "zapisz", "stan". "czeka" says that a write is waiting for the
// file (the wait asks whether Esc was pressed).
void DrugaInstancja()
{
    auto odpowiedz = [](const std::string& tekst) { std::cout << "INSTANCJA|" << tekst << std::endl; };
    FakeUiServices ui;
    std::unique_ptr<dbfixture::WarstwaSqlite> warstwa;
    for (std::string polecenie; std::getline(std::cin, polecenie);) {
        ui.Komunikaty.clear();
        if (polecenie.rfind("otworz ", 0) == 0) {
            const std::size_t odstep = polecenie.find(' ', 7);
            warstwa.reset();
            ui.Ustawienia[kUstawienieCzasBlokady] = polecenie.substr(7, odstep - 7);
            warstwa = std::make_unique<dbfixture::WarstwaSqlite>(polecenie.substr(odstep + 1), kZapytanie, ui);
            odpowiedz("otwarta|" + JednaLinia(TekstyKomunikatow(ui)));
            continue;
        }
        if (!warstwa)
            continue;
        TODBCBazaDanych& zrodlo = warstwa->zrodlo;
        if (polecenie.rfind("zmien ", 0) == 0) {
            bool powiedziane = false;
            ui.Przerwanie = [&] {
                if (!powiedziane)
                    odpowiedz("czeka");
                powiedziane = true;
                return false;
            };
            const bool zmieniona = zrodlo.ZapiszWartosc("nazwa", 2, Variant(polecenie.substr(6)));
            ui.Przerwanie = nullptr;
            odpowiedz("zmiana|" + std::to_string(zmieniona) + "|" + JednaLinia(TekstyKomunikatow(ui)));
        } else if (polecenie == "zapisz") {
            const bool zapisane = zrodlo.ZapiszTrwaleZmiany(false);
            odpowiedz("zapis|" + std::to_string(zapisane) + "|" + JednaLinia(TekstyKomunikatow(ui)));
        } else if (polecenie == "stan") {
            odpowiedz("stan|" + std::to_string(zrodlo.IstniejaNiezapisaneZmiany()));
        }
    }
}

TEST(DatabaseSourceSqliteInstances, AWaitForAnotherInstanceLeavesItsSaveFree)
{
    if (std::getenv(kDrugaInstancja)) {
        DrugaInstancja();
        return;
    }
    const std::string zablokowany = "Rekord jest właśnie zmieniany przez innego użytkownika i pozostaje zablokowany";
    // The driver's words, and pending edits where there are none.
    const std::vector<std::string> nigdy = {"SQLite", "database is locked", "Odpowiedź bazy danych",
                                            "Wcześniejsze niezapisane zmiany"};
    // The second instance: the test binary again, this test alone.
    testsupport::TestBinaryChild b(kTenTest, {{kDrugaInstancja, "1"}}, "INSTANCJA|");
    for (const std::string tryb : {"DELETE", "WAL"}) {
        SCOPED_TRACE(tryb);
        testsupport::TempDir dir;
        const std::string plik = dir.file("gminy.db");
        Sqlite3(plik, "PRAGMA journal_mode = " + tryb +
                          "; CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                          "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');");
        {
            SCOPED_TRACE("the other waits longer than the first holds the file");
            FakeUiServices ui;
            ui.Ustawienia[kUstawienieCzasBlokady] = "2";
            dbfixture::WarstwaSqlite a(plik, kZapytanie, ui);
            ASSERT_TRUE(a.zrodlo.ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
            b.Send("otworz 8 " + plik);
            ASSERT_EQ(b.Answer(), "otwarta|");
            b.Send("zmien druga");
            ASSERT_EQ(b.Answer(), "czeka");
            // The first saves at once while the other waits, and the other
            // writes as soon as the file is free, well within its wait.
            EXPECT_TRUE(a.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "pierwsza\nb\nc\n");
            EXPECT_EQ(b.Answer(), "zmiana|1|");
            b.Send("zapisz");
            EXPECT_EQ(b.Answer(), "zapis|1|");
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "pierwsza\ndruga\nc\n");
        }
        {
            SCOPED_TRACE("the other's wait runs out while the first holds the file");
            FakeUiServices ui;
            ui.Ustawienia[kUstawienieCzasBlokady] = "30";
            dbfixture::WarstwaSqlite a(plik, kZapytanie, ui);
            ASSERT_TRUE(a.zrodlo.ZapiszWartosc("nazwa", 1, Variant("trzecia"))) << TekstyKomunikatow(ui);
            b.Send("otworz 1 " + plik);
            ASSERT_EQ(b.Answer(), "otwarta|");
            b.Send("zmien czwarta");
            ASSERT_EQ(b.Answer(), "czeka");
            const std::string odmowa = b.Answer();
            EXPECT_EQ(odmowa.rfind("zmiana|0|", 0), 0u) << odmowa;
            EXPECT_NE(odmowa.find(zablokowany), std::string::npos) << odmowa;
            for (const std::string& tekst : nigdy)
                EXPECT_EQ(odmowa.find(tekst), std::string::npos) << odmowa;
            b.Send("stan");
            EXPECT_EQ(b.Answer(), "stan|0");
            EXPECT_TRUE(a.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            // The file free, the other's next edit saves.
            b.Send("zmien czwarta");
            EXPECT_EQ(b.Answer(), "zmiana|1|");
            b.Send("zapisz");
            EXPECT_EQ(b.Answer(), "zapis|1|");
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "trzecia\nczwarta\nc\n");
        }
        EXPECT_EQ(Sqlite3(plik, "PRAGMA journal_mode"), tryb == "WAL" ? "wal\n" : "delete\n");
    }
}

// A layer of a report over a table of the file, read and its objects
// built as the report builds them.
TZrodloDanych* DodajWarstwe(TRaportCollectionItem& raport, const std::string& nazwa, const std::string& plik,
                            const std::string& zapytanie)
{
    TWarstwaCollectionItem* warstwa = raport.GetWarstwy()->DodajWarstwe();
    warstwa->SetNazwa(nazwa);
    warstwa->SetTypWarstwy(twWarstwaBazodanowa);
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    zrodlo->ODBC = "Driver=SQLite3;" + OdbcAttribute("Database", plik);
    zrodlo->Zapytanie = zapytanie;
    TZrodloDanych* wynik = zrodlo.get();
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    warstwa->Zaladuj();
    EXPECT_FALSE(warstwa->BladLadowania);
    warstwa->UtworzObiekty();
    return wynik;
}

// Layer A holds unsaved edits of the file; an edit and a delete in layer B
// are refused within a second (not after the 10 s lock wait), the box
// naming A and its report and what frees the file; once A's edits are
// saved or given up, B's edit saves. B over another table of A's report,
// or over A's very table in another report.
TEST(DatabaseSourceSqliteInstances, ALayerOfThisProgramHoldingTheFileIsNamedAtOnce)
{
    const std::vector<std::string> nigdy = {"innego użytkownika", "SQLite", "database is locked",
                                            "Odpowiedź bazy danych"};
    for (const std::string tryb : {"DELETE", "WAL"})
        for (const bool innaTabela : {true, false})
            for (const bool zapis : {true, false}) {
                SCOPED_TRACE(tryb + (innaTabela ? " another table" : " the same table") +
                             (zapis ? ", A saved" : ", A reverted"));
                testsupport::TempDir dir;
                const std::string plik = dir.file("gminy.db");
                Sqlite3(plik, "PRAGMA journal_mode = " + tryb +
                                  "; CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                                  "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                                  "CREATE TABLE powiaty (id integer PRIMARY KEY, nazwa text);"
                                  "INSERT INTO powiaty VALUES (1, 'p'), (2, 'q'), (3, 'r');");
                FakeUiServices ui;
                ui.Ustawienia[kUstawienieCzasBlokady] = "10";
                TRaportCollectionItem sprzedaz, kopia;
                sprzedaz.Nazwa = "Sprzedaż";
                kopia.Nazwa = "Kopia";
                TZrodloDanych* a = DodajWarstwe(sprzedaz, "Gminy", plik, kZapytanie);
                const std::string tabelaB = innaTabela ? "powiaty" : "gminy";
                TZrodloDanych* b = DodajWarstwe(innaTabela ? sprzedaz : kopia, "Druga", plik,
                                                "SELECT id, nazwa FROM " + tabelaB + " ORDER BY id");
                ASSERT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
                ASSERT_TRUE(a->ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);

                const std::string przedB = Sqlite3(plik, "SELECT nazwa FROM " + tabelaB + " ORDER BY id");
                for (const bool usun : {false, true}) {
                    SCOPED_TRACE(usun ? "delete" : "change");
                    ui.Komunikaty.clear();
                    const auto start = std::chrono::steady_clock::now();
                    EXPECT_FALSE(usun ? b->UsunRekord(3) : b->ZapiszWartosc("nazwa", 2, Variant("druga")));
                    // Refused at once, not after the lock's ten seconds.
                    EXPECT_LT(testsupport::SecondsSince(start), 5.0);
                    const std::string box = TekstyKomunikatow(ui);
                    ASSERT_EQ(ui.Komunikaty.size(), 1u) << box;
                    EXPECT_NE(box.find("niezapisane zmiany warstwy \"Gminy\" raportu \"Sprzedaż\", otwartej w tym "
                                       "programie"),
                              std::string::npos)
                        << box;
                    EXPECT_NE(box.find("\"Zapisz zmiany\""), std::string::npos) << box;
                    EXPECT_NE(box.find("\"Cofnij wszystkie zmiany\""), std::string::npos) << box;
                    for (const std::string& tekst : nigdy)
                        EXPECT_EQ(box.find(tekst), std::string::npos) << box;
                    EXPECT_FALSE(b->IstniejaNiezapisaneZmiany());
                    EXPECT_TRUE(a->IstniejaNiezapisaneZmiany());
                }
                EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM " + tabelaB + " ORDER BY id"), przedB);

                ui.Komunikaty.clear();
                EXPECT_TRUE(zapis ? a->ZapiszTrwaleZmiany(false) : a->CofnijNiezapisaneZmiany())
                    << TekstyKomunikatow(ui);
                const std::string poA = zapis ? "pierwsza\nb\nc\n" : "a\nb\nc\n";
                EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), poA);
                EXPECT_TRUE(b->ZapiszWartosc("nazwa", 2, Variant("druga"))) << TekstyKomunikatow(ui);
                EXPECT_TRUE(b->ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
                EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
                EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM " + tabelaB + " ORDER BY id"),
                          innaTabela ? "p\ndruga\nr\n" : (zapis ? "pierwsza\ndruga\nc\n" : "a\ndruga\nc\n"));
            }
}

} // namespace
