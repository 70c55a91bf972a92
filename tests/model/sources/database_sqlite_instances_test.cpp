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

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The second instance run from here: the test binary again, this test
// alone, told by its environment. It ends when its input does.
class Instancja {
public:
    Instancja()
    {
        const std::string filtr = std::string("--gtest_filter=") + kTenTest;
        const testsupport::PipedChild druga = testsupport::StartPipedChild([&] {
            // The test runs whole there: this process's shard is not its own.
            unsetenv("GTEST_TOTAL_SHARDS");
            unsetenv("GTEST_SHARD_INDEX");
            setenv(kDrugaInstancja, "1", 1);
            execl("/proc/self/exe", "druga_instancja", filtr.c_str(), static_cast<char*>(nullptr));
        });
        pid_ = druga.pid;
        wejscie_ = druga.input;
        wyjscie_ = druga.output;
    }
    ~Instancja()
    {
        // Its input ends, and its output is read to the end, so that it
        // ends of itself.
        close(wejscie_);
        char kawalek[4096];
        for (pollfd p{wyjscie_, POLLIN, 0}; poll(&p, 1, 30000) > 0 && read(wyjscie_, kawalek, sizeof(kawalek)) > 0;)
            ;
        close(wyjscie_);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Instancja(const Instancja&) = delete;
    Instancja& operator=(const Instancja&) = delete;

    void Polecenie(const std::string& polecenie)
    {
        const std::string linia = polecenie + "\n";
        EXPECT_EQ(write(wejscie_, linia.data(), linia.size()), static_cast<ssize_t>(linia.size()));
    }
    // The next answer, what follows "INSTANCJA|"; empty when none came
    // within half a minute.
    std::string Odpowiedz()
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            for (std::size_t koniec; (koniec = bufor_.find('\n')) != std::string::npos;) {
                const std::string linia = bufor_.substr(0, koniec);
                bufor_.erase(0, koniec + 1);
                if (linia.rfind("INSTANCJA|", 0) == 0)
                    return linia.substr(10);
            }
            pollfd p{wyjscie_, POLLIN, 0};
            if (testsupport::SecondsSince(start) > 30 || poll(&p, 1, 1000) < 0)
                return {};
            char kawalek[4096];
            if (p.revents) {
                const ssize_t n = read(wyjscie_, kawalek, sizeof(kawalek));
                if (n <= 0)
                    return {};
                bufor_.append(kawalek, static_cast<std::size_t>(n));
            }
        }
    }

private:
    pid_t pid_ = 0;
    int wejscie_ = -1;
    int wyjscie_ = -1;
    std::string bufor_;
};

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
    Instancja b;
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
            b.Polecenie("otworz 8 " + plik);
            ASSERT_EQ(b.Odpowiedz(), "otwarta|");
            b.Polecenie("zmien druga");
            ASSERT_EQ(b.Odpowiedz(), "czeka");
            // The first saves at once while the other waits, and the other
            // writes as soon as the file is free, well within its wait.
            EXPECT_TRUE(a.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "pierwsza\nb\nc\n");
            EXPECT_EQ(b.Odpowiedz(), "zmiana|1|");
            b.Polecenie("zapisz");
            EXPECT_EQ(b.Odpowiedz(), "zapis|1|");
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "pierwsza\ndruga\nc\n");
        }
        {
            SCOPED_TRACE("the other's wait runs out while the first holds the file");
            FakeUiServices ui;
            ui.Ustawienia[kUstawienieCzasBlokady] = "30";
            dbfixture::WarstwaSqlite a(plik, kZapytanie, ui);
            ASSERT_TRUE(a.zrodlo.ZapiszWartosc("nazwa", 1, Variant("trzecia"))) << TekstyKomunikatow(ui);
            b.Polecenie("otworz 1 " + plik);
            ASSERT_EQ(b.Odpowiedz(), "otwarta|");
            b.Polecenie("zmien czwarta");
            ASSERT_EQ(b.Odpowiedz(), "czeka");
            const std::string odmowa = b.Odpowiedz();
            EXPECT_EQ(odmowa.rfind("zmiana|0|", 0), 0u) << odmowa;
            EXPECT_NE(odmowa.find(zablokowany), std::string::npos) << odmowa;
            for (const std::string& tekst : nigdy)
                EXPECT_EQ(odmowa.find(tekst), std::string::npos) << odmowa;
            b.Polecenie("stan");
            EXPECT_EQ(b.Odpowiedz(), "stan|0");
            EXPECT_TRUE(a.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            // The file free, the other's next edit saves.
            b.Polecenie("zmien czwarta");
            EXPECT_EQ(b.Odpowiedz(), "zmiana|1|");
            b.Polecenie("zapisz");
            EXPECT_EQ(b.Odpowiedz(), "zapis|1|");
            EXPECT_EQ(Sqlite3(plik, "SELECT nazwa FROM gminy ORDER BY id"), "trzecia\nczwarta\nc\n");
        }
        EXPECT_EQ(Sqlite3(plik, "PRAGMA journal_mode"), tryb == "WAL" ? "wal\n" : "delete\n");
    }
}

} // namespace
