// Two instances of the program on one SQLite file, each in a process of
// its own, as two users meet on a shared file: the one that waits for the
// other's lock holds nothing the other needs, so the instance that took
// the file first saves at once; the waiting one writes when the file is
// free, or says in the program's words that the record is locked when its
// own wait (\BazyDanych\CzasOczekiwaniaNaBlokade) runs out first. In the
// rollback journal and in WAL; the sqlite3 shell is the referee.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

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

} // namespace
