// Two instances of the program on one SQLite file, each in a process of
// its own, as two users meet on a shared file: the one that waits for the
// other's lock holds nothing the other needs, so the instance that took
// the file first saves at once; the waiting one writes when the file is
// free, or says in the program's words that the record is locked when its
// own wait (\BazyDanych\CzasOczekiwaniaNaBlokade) runs out first. Two
// layers of one instance on one file: the layer whose unsaved edits hold
// the file is named at once, with what frees it, never as another user.
// In the rollback journal and in WAL; the sqlite3 shell is the referee.
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/database_source.h"
#include "model/sources/field_write_definition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// The boxes, with the lock wait set, and the two reports the layers go
// into.
struct DwaRaporty {
    explicit DwaRaporty(const std::string& czasBlokady)
    {
        ui.Ustawienia[kUstawienieCzasBlokady] = czasBlokady;
        sprzedaz.Nazwa = "Sprzedaż";
        kopia.Nazwa = "Kopia";
    }
    FakeUiServices ui;
    TRaportCollectionItem sprzedaz, kopia;
};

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
                DwaRaporty r("10");
                auto& [ui, sprzedaz, kopia] = r;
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

// The program knows an SQLite file by the file it opened, not by the name
// it is asked under now. Moved while open, it is still the file its own
// layer holds: a second layer's edit is refused at once naming that layer,
// and the holding layer's save, which would reach the moved file only, is
// refused saying so. Replaced by another file of the same name, held by
// another instance: a new layer over the name waits for that instance and
// says so, never blaming the layer that holds the old file, whose save is
// refused, the file now under the name untouched.
// The one box shown since the last look holds `jest` and not `nie` (when
// given); the boxes are cleared for the next look.
void JedenKomunikat(FakeUiServices& ui, const std::string& jest, const std::string& nie = {})
{
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find(jest), std::string::npos) << ui.Komunikaty[0].Tekst;
    if (!nie.empty()) {
        EXPECT_EQ(ui.Komunikaty[0].Tekst.find(nie), std::string::npos) << ui.Komunikaty[0].Tekst;
    }
    ui.Komunikaty.clear();
}

TEST(DatabaseSourceSqliteInstances, AFileIsKnownByTheFileOpenedNotByItsNameNow)
{
    const std::string gminy = "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                              "CREATE TABLE powiaty (id integer PRIMARY KEY, nazwa text);"
                              "INSERT INTO powiaty VALUES (1, 'p'), (2, 'q'), (3, 'r');";
    const std::string wlasna = "niezapisane zmiany warstwy \"Gminy\" raportu \"Sprzedaż\", otwartej w tym programie";
    {
        SCOPED_TRACE("moved");
        testsupport::TempDir dir;
        const std::string plik = dir.file("gminy.db"), nowa = dir.file("przeniesiona.db");
        Sqlite3(plik, gminy + "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');");
        DwaRaporty r("10");
        auto& [ui, sprzedaz, kopia] = r;
        TZrodloDanych* a = DodajWarstwe(sprzedaz, "Gminy", plik, kZapytanie);
        TZrodloDanych* b = DodajWarstwe(sprzedaz, "Druga", plik, "SELECT id, nazwa FROM powiaty ORDER BY id");
        ASSERT_TRUE(a->ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
        ASSERT_EQ(std::rename(plik.c_str(), nowa.c_str()), 0);
        ui.Komunikaty.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(b->ZapiszWartosc("nazwa", 2, Variant("druga")));
        // Well before the 10 s lock wait runs out.
        EXPECT_LT(testsupport::SecondsSince(start), 5.0);
        JedenKomunikat(ui, wlasna, "innego użytkownika");
        EXPECT_FALSE(a->ZapiszTrwaleZmiany(false));
        JedenKomunikat(ui, "Pliku bazy danych \"" + plik + "\" nie ma już pod tą nazwą");
        EXPECT_TRUE(a->IstniejaNiezapisaneZmiany());
        EXPECT_TRUE(a->CofnijNiezapisaneZmiany()) << TekstyKomunikatow(ui);
        EXPECT_EQ(Sqlite3(nowa, "SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
        EXPECT_EQ(Sqlite3(nowa, "SELECT nazwa FROM powiaty ORDER BY id"), "p\nq\nr\n");
    }
    {
        SCOPED_TRACE("replaced");
        testsupport::TestBinaryChild inna(kTenTest, {{kDrugaInstancja, "1"}}, "INSTANCJA|");
        testsupport::TempDir dir;
        const std::string plik = dir.file("gminy.db"), zastepujaca = dir.file("nowa.db");
        Sqlite3(plik, gminy + "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');");
        Sqlite3(zastepujaca, gminy + "INSERT INTO gminy VALUES (1, 'x'), (2, 'y'), (3, 'z');");
        DwaRaporty r("1");
        auto& [ui, sprzedaz, kopia] = r;
        TZrodloDanych* a = DodajWarstwe(sprzedaz, "Gminy", plik, kZapytanie);
        ASSERT_TRUE(a->ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
        ASSERT_EQ(std::rename(zastepujaca.c_str(), plik.c_str()), 0);
        // Another instance holds the file now under the name.
        inna.Send("otworz 10 " + plik);
        ASSERT_EQ(inna.Answer(), "otwarta|");
        inna.Send("zmien druga");
        ASSERT_EQ(inna.Answer(), "zmiana|1|");

        TZrodloDanych* b = DodajWarstwe(kopia, "Druga", plik, kZapytanie);
        ui.Komunikaty.clear();
        EXPECT_FALSE(b->ZapiszWartosc("nazwa", 3, Variant("trzecia")));
        JedenKomunikat(ui, "przez innego użytkownika", "otwartej w tym programie");
        EXPECT_FALSE(a->ZapiszTrwaleZmiany(false));
        JedenKomunikat(ui, "Plik bazy danych \"" + plik + "\" został zastąpiony innym plikiem");
        EXPECT_TRUE(a->IstniejaNiezapisaneZmiany());
        inna.Send("zapisz");
        EXPECT_EQ(inna.Answer(), "zapis|1|");
        EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "x\ndruga\nz\n");
        // What was not saved stays unsaved until given up.
        EXPECT_FALSE(a->ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(a->CofnijNiezapisaneZmiany()) << TekstyKomunikatow(ui);
        EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "x\ndruga\nz\n");
    }
}

// A computed field written back into a column of the file (the field
// wizard's "zapisywana do źródła danych") while another layer of the file
// holds unsaved edits: one box for the whole command, whatever the number
// of records, naming that layer, and nothing written; once the other layer
// saves, the command writes every record without a word. The other layer
// in the same report or in another one.
TEST(DatabaseSourceSqliteInstances, ARefusedWriteEndsAComputedFieldsCommandWithOneBox)
{
    for (const bool innyRaport : {false, true}) {
        SCOPED_TRACE(innyRaport ? "another report" : "the same report");
        testsupport::TempDir dir;
        const std::string plik = dir.file("gminy.db");
        std::string wiersze;
        for (int i = 1; i <= 100; ++i)
            wiersze += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'g" + std::to_string(i) + "')";
        Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, wynik real);"
                      "INSERT INTO gminy (id, nazwa) VALUES " +
                          wiersze + ";");
        DwaRaporty r("10");
        auto& [ui, sprzedaz, kopia] = r;
        TZrodloDanych* a = DodajWarstwe(sprzedaz, "Gminy", plik, kZapytanie);
        TZrodloDanych* b = DodajWarstwe(innyRaport ? kopia : sprzedaz, "Wyniki", plik, kZapytanie);
        auto* warstwaB = dynamic_cast<TWarstwaCollectionItem*>(b->PobierzWarstwe());
        ASSERT_NE(warstwaB, nullptr);
        auto* pole = static_cast<TPoleKalkulowalneCollectionItem*>(
            b->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
        pole->SetNazwa("Podwojone");
        pole->SetTypGIS(gisFieldTypeFloat);
        pole->SetTyp(ftFloat);
        pole->GetFormula()->SetText("id * 2");
        pole->KolejnoscWyznaczania = b->GetPola()->Count();
        pole->SetZapisywalne(true);
        pole->SetZapisDefiniowany(true);
        TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
        definicja->NazwaTabeli = "gminy";
        definicja->NazwaKolumnyTabeli = "wynik";
        auto* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
        warunek->PoleKluczTabela = "id";
        warunek->PoleKluczZrodloDanych = "id";
        static_cast<TBazaDanych*>(b)->PrzygotujZapytaniePola("Podwojone");
        b->SynchronizujPolaWarstwy();
        ASSERT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);

        ASSERT_TRUE(a->ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
        warstwaB->WyznaczPole("Podwojone");
        JedenKomunikat(ui, "niezapisane zmiany warstwy \"Gminy\"");
        EXPECT_FALSE(b->IstniejaNiezapisaneZmiany());
        EXPECT_EQ(Sqlite3(plik, "SELECT count(wynik) FROM gminy"), "0\n");

        ASSERT_TRUE(a->ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        warstwaB->WyznaczPole("Podwojone");
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
        ASSERT_TRUE(b->ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(Sqlite3(plik, "SELECT count(wynik), sum(wynik), min(wynik) FROM gminy"), "100|10100.0|2.0\n");
        EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy WHERE id IN (1, 2) ORDER BY id"), "pierwsza\ng2\n");
    }
}

// A command that meets the refusal after it wrote records takes them back,
// and only them: the layer's earlier unsaved edit stays to be saved.
TEST(DatabaseSourceSqliteInstances, ACommandRefusedHalfwayTakesBackWhatItWroteOnly)
{
    testsupport::TempDir dir;
    const std::string plik = dir.file("gminy.db");
    Sqlite3(plik, "CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, kod varchar(1));"
                  "INSERT INTO gminy (id, nazwa) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e');");
    for (const bool wczesniejsza : {false, true}) {
        SCOPED_TRACE(wczesniejsza ? "amid an earlier edit" : "alone");
        FakeUiServices ui;
        TRaportCollectionItem raport;
        raport.Nazwa = "Sprzedaż";
        TZrodloDanych* z = DodajWarstwe(raport, "Gminy", plik, "SELECT id, nazwa, kod FROM gminy ORDER BY id");
        if (wczesniejsza) {
            ASSERT_TRUE(z->ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
        }
        // Record 3 gives a text longer than the column declares.
        {
            TPolecenieZapisu polecenie(*z);
            for (int32_t r = 1; r <= 5; ++r)
                if (!polecenie.Zapisz("kod", r, Variant(r == 3 ? std::string("xx") : std::to_string(r))))
                    break;
            EXPECT_TRUE(polecenie.Odmowa());
        }
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_EQ(z->IstniejaNiezapisaneZmiany(), wczesniejsza);
        ASSERT_TRUE(z->ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(Sqlite3(plik, "SELECT count(kod) FROM gminy"), "0\n");
        EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy WHERE id = 1"), wczesniejsza ? "pierwsza\n" : "a\n");
    }
}

} // namespace
