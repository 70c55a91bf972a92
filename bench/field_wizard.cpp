// The field wizard's write-back path and the formula editor's highlighting.
//
// Write-back: pages 16 to 19 and the finish that adds a column, driven as
// the user drives them, on a table of 10^6 rows against one of 10 rows,
// over SQLite's ODBC driver and over a throwaway PostgreSQL server. No
// page may read the table's rows, so the target is a time ratio of at most
// 1.5 and peak memories within 10 % of each other. Each size runs in a process of its own (this program run
// again), so that each peak is its own; the rounds alternate the sizes.
//
// Highlighting: a 5,000-line formula naming 2,000 fields in the editor's
// memo; typing "{" at its first line opens a comment to the end, so every
// line is highlighted again. Printed beside the time Qt takes to lay the
// same document out without a highlighter; the target is that highlighting
// adds at most the layout's own time.
#include "harness/postgres_server.h"
#include "model/expressions/formula_highlighter.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "wizards/field_wizard.h"
#include "wizards/field_write_back_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Sqlite(const std::string& plik, const std::string& sql)
{
    const std::string polecenie = "sqlite3 '" + plik + "' \"" + sql + "\"";
    if (std::system(polecenie.c_str()) != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sql.c_str());
        std::exit(1);
    }
}

// One run of the write-back path on the table t of the ODBC connection;
// prints its seconds.
int Zapis(const std::string& polaczenie, int rundy)
{
    TRaportCollectionItem raport;
    raport.Nazwa = "Raport";
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetNazwa("Duza");
    w->SetTypWarstwy(twWarstwaBazodanowa);
    auto z = std::make_unique<TODBCBazaDanych>();
    z->ODBC = polaczenie;
    // The layer reads a few rows; the pages look at the table it names.
    z->Zapytanie = "SELECT id, nazwa, v FROM t WHERE id <= 10";
    TODBCBazaDanych* zrodlo = z.get();
    w->UstawZrodloDanych(std::move(z));
    if (!zrodlo->OdczytajPola())
        return 1;
    double najlepszy = 1e300;
    for (int r = 0; r < rundy; ++r) {
        TF_WIzardOpracowaniaPola k;
        k.Warstwa = w;
        k.show();
        k.Dalej();
        const std::string nazwa = "Wynik" + std::to_string(r + 1);
        k.cxTE_NazwaPola()->setText(QString::fromStdString(nazwa));
        k.cxCB_TypPola()->setCurrentIndex(2);
        k.Dalej();
        k.Dalej();
        const double start = Now();
        k.Dalej(); // 16 -> 18
        k.Dalej(); // 18 -> 19
        k.Dalej(); // 19 -> 20
        k.Zakoncz();
        const double czas = Now() - start;
        if (k.isVisible() || k.AktywnaStrona() != k.JvWWP_Zakonczenie()) {
            std::fprintf(stderr, "the wizard did not finish\n");
            return 1;
        }
        najlepszy = std::min(najlepszy, czas);
    }
    std::printf("%.6f\n", najlepszy);
    return 0;
}

struct Wynik {
    double sekundy = 1e300;
    long pamiecKB = 0;
};

Wynik Uruchom(const char* program, const std::string& polaczenie, int rundy)
{
    int rura[2];
    if (pipe(rura) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(rura[1], 1);
        close(rura[0]);
        execl(program, program, "zapis", polaczenie.c_str(), std::to_string(rundy).c_str(), nullptr);
        _exit(127);
    }
    close(rura[1]);
    char bufor[64] = {};
    const ssize_t n = read(rura[0], bufor, sizeof(bufor) - 1);
    close(rura[0]);
    int status = 0;
    rusage uzycie{};
    wait4(pid, &status, 0, &uzycie);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the run on %s failed\n", polaczenie.c_str());
        std::exit(1);
    }
    return {std::atof(bufor), uzycie.ru_maxrss};
}

void Wypisz(const char* baza, const Wynik& d, const Wynik& m)
{
    std::printf("write-back, %s: 10^6 rows %.2f ms, 10 rows %.2f ms, ratio %.2f (target <= 1.5)\n", baza,
                d.sekundy * 1e3, m.sekundy * 1e3, d.sekundy / m.sekundy);
    std::printf("write-back, %s: peak memory 10^6 rows %ld KB, 10 rows %ld KB, difference %.1f %% (target <= 10 %%)\n",
                baza, d.pamiecKB, m.pamiecKB, 100.0 * std::abs(double(d.pamiecKB - m.pamiecKB)) / double(m.pamiecKB));
}

void TabelaSqlite(const std::string& plik, int wiersze)
{
    std::filesystem::remove(plik);
    Sqlite(plik, "CREATE TABLE t (id INTEGER PRIMARY KEY, nazwa TEXT, v REAL);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(wiersze) + ") INSERT INTO t SELECT i, 'obiekt ' || i, i * 0.5 FROM n;");
}

void ZapisDuzejIMalej(const char* program)
{
    const auto folder = std::filesystem::temp_directory_path() / ("field_wizard_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string duza = (folder / "duza.db").string();
    const std::string mala = (folder / "mala.db").string();
    constexpr int kRundy = 5;
    Wynik d, m;
    for (int przebieg = 0; przebieg < 3; ++przebieg) {
        // Fresh tables: every round adds a column.
        TabelaSqlite(duza, 1'000'000);
        TabelaSqlite(mala, 10);
        const Wynik wd = Uruchom(program, "Driver=SQLite3;Database=" + duza, kRundy);
        const Wynik wm = Uruchom(program, "Driver=SQLite3;Database=" + mala, kRundy);
        d.sekundy = std::min(d.sekundy, wd.sekundy);
        m.sekundy = std::min(m.sekundy, wm.sekundy);
        d.pamiecKB = std::max(d.pamiecKB, wd.pamiecKB);
        m.pamiecKB = std::max(m.pamiecKB, wm.pamiecKB);
    }
    Wypisz("SQLite", d, m);
    std::filesystem::remove_all(folder);
}

void ZapisPostgres(const char* program)
{
    std::unique_ptr<harness::PostgresServer> serwer;
    std::string duza, mala;
    try {
        serwer = std::make_unique<harness::PostgresServer>();
        duza = serwer->CreateDatabase();
        mala = serwer->CreateDatabase();
    } catch (const std::exception& e) {
        std::printf("write-back, PostgreSQL: the server did not start, not measured (%s)\n", e.what());
        return;
    }
    const auto tabela = [&](const std::string& baza, int wiersze) {
        try {
            serwer->Psql("DROP TABLE IF EXISTS t; CREATE TABLE t (id integer PRIMARY KEY, nazwa text, v "
                         "double precision); INSERT INTO t SELECT i, 'obiekt ' || i, i * 0.5 FROM "
                         "generate_series(1, " +
                             std::to_string(wiersze) + ") i;",
                         baza);
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    };
    constexpr int kRundy = 5;
    Wynik d, m;
    for (int przebieg = 0; przebieg < 3; ++przebieg) {
        if (!tabela(duza, 1'000'000) || !tabela(mala, 10))
            std::exit(1);
        const Wynik wd = Uruchom(program, serwer->OdbcConnectionString(duza) + "Uid=postgres;", kRundy);
        const Wynik wm = Uruchom(program, serwer->OdbcConnectionString(mala) + "Uid=postgres;", kRundy);
        d.sekundy = std::min(d.sekundy, wd.sekundy);
        m.sekundy = std::min(m.sekundy, wm.sekundy);
        d.pamiecKB = std::max(d.pamiecKB, wd.pamiecKB);
        m.pamiecKB = std::max(m.pamiecKB, wm.pamiecKB);
    }
    Wypisz("PostgreSQL", d, m);
}

void Podswietlanie()
{
    std::vector<std::string> pola;
    for (int i = 0; i < 2000; ++i)
        pola.push_back("Pole_" + std::to_string(i));
    QString tekst;
    for (int i = 0; i < 5000; ++i) {
        const auto& a = pola[static_cast<size_t>(i % 2000)];
        const auto& b = pola[static_cast<size_t>((i * 7 + 3) % 2000)];
        tekst +=
            QString::fromStdString(a + " * 2 + sqrt(" + b + ") - \"tekst\" /* uwaga */ + " + std::to_string(i) + "\n");
    }
    double uklad = 1e300, zPodswietlaniem = 1e300, bezPodswietlania = 1e300;
    for (int r = 0; r < 5; ++r) {
        {
            // Qt's own layout of the document, no highlighter.
            QPlainTextEdit memo;
            memo.resize(800, 600);
            memo.show();
            const double start = Now();
            memo.setPlainText(tekst);
            memo.document()->documentLayout()->documentSize();
            QApplication::processEvents();
            uklad = std::min(uklad, Now() - start);
            // Typing "{" with nothing to highlight again.
            const double s2 = Now();
            QTextCursor c(memo.document());
            c.insertText("{");
            QApplication::processEvents();
            bezPodswietlania = std::min(bezPodswietlania, Now() - s2);
        }
        {
            QPlainTextEdit memo;
            memo.resize(800, 600);
            auto* h = new TSynHighlighterGEVRADynamic(memo.document());
            h->UstawPola(pola);
            memo.setPlainText(tekst);
            memo.show();
            QApplication::processEvents();
            const double start = Now();
            QTextCursor c(memo.document());
            c.insertText("{");
            QApplication::processEvents();
            zPodswietlaniem = std::min(zPodswietlaniem, Now() - start);
        }
    }
    std::printf("formula editor: layout of 5,000 lines without a highlighter %.1f ms\n", uklad * 1e3);
    std::printf("formula editor: typing \"{\" at line 1: %.1f ms highlighted, %.1f ms without a highlighter; "
                "highlighting adds %.1f ms (target <= the layout's %.1f ms)\n",
                zPodswietlaniem * 1e3, bezPodswietlania * 1e3, (zPodswietlaniem - bezPodswietlania) * 1e3, uklad * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "zapis")
        return Zapis(argv[2], std::atoi(argv[3]));
    double obciazenie[3] = {};
    if (getloadavg(obciazenie, 3) > 0)
        std::printf("load average %.2f %.2f %.2f on %ld cores\n", obciazenie[0], obciazenie[1], obciazenie[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    ZapisDuzejIMalej(argv[0]);
    ZapisPostgres(argv[0]);
    Podswietlanie();
    return 0;
}
