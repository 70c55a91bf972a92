// The data-source wizard's two costly steps.
//
// (1) Entering the CSV field page on the 200 MB CSV file of the text-source
// benchmarks: the source indexes the file and counts the fields of every
// line to find its columns; beside it, in alternating rounds, python3's
// csv.reader reads the same file and counts every row's fields. Processor
// time of this thread against the child's (user and system); target: at
// most half of Python's. Peak memory, against the file's size.
//
// (2) The database routines KolumnaIstnieje and PierwszaKolumnaTabeli on
// tables of 10 and of 10^6 rows, on SQLite and on a throwaway PostgreSQL
// server: the large table within 1.5x of the small one (no routine reads
// the rows); on SQLite within 3x of SQLite's C API stepping the same
// statement once (prepare, one step, the column names, finalize).
#include "bench/text_file_generator.h"
#include "harness/postgres_server.h"
#include "kernel/odbc/odbc_connection.h"
#include "model/sources/database_routines.h"
#include "model/report/report.h"
#include "wizards/data_source_file_pages.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Odd on purpose of the median: with five samples, index 5 / 2 = 2 of the sorted times is the true
// middle one.
constexpr int kRounds = 5;

// Counts only the calling thread's processor time: waits for the disk add nothing, and neither
// would work done on another thread.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Covers only children that have ended and been waited for, summed over the life of the process,
// so a caller must take the difference of two readings around one child.
double ChildrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so a baseline has to be
// read before the work it is compared with.
long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Least(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
// Takes its own copy, so sorting leaves the caller's samples in the order of the rounds.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---------------------------------------------------------------- (1)

// A fresh report, layer and wizard for each round, so that every round
// indexes the file as a first visit does; the time is that of the click
// that enters the field page.
double EnterCsvFieldPage(const std::string& path, int& columns)
{
    // Declared before the wizard, which points into it through Warstwa, so that it is destroyed
    // after the wizard.
    TRaportCollectionItem raport;
    raport.Nazwa = "Raport";
    TF_WizardZrodlaDanych k;
    k.Warstwa = raport.GetWarstwy()->DodajWarstwe();
    k.LiczbaWarstw = 1;
    k.show();
    // The steps up to the file page stay outside the timing. Each page's controls are filled
    // before the Dalej that leaves it, and item 2 has to be the choice that leads to the CSV
    // pages.
    k.Dalej();
    k.cxTextEdit_Nazwa()->setText("Dane");
    k.cxRB_TypZrodlaDanych()->UstawItemIndex(2);
    k.Dalej();
    k.Dalej();
    TStronyPlikow& pliki = k.StronyPlikow();
    pliki.cxButtonEdit_SciezkaPlikDanychCSV()->UstawTekst(path);
    pliki.cxComboBox_KwalifikatorTekstu()->setCurrentIndex(0);
    pliki.cxCheckBox_Naglowek()->setChecked(true);
    const double start = ThreadSeconds();
    k.Dalej();
    const double seconds = ThreadSeconds() - start;
    // If the wizard stopped on another page, the time just taken would not be that of indexing the
    // file, so the run ends instead of reporting it.
    if (k.AktywnaStrona() != pliki.JvWizard_OpracowanieDanychPlikuCSV()) {
        std::fprintf(stderr, "the field page was not reached\n");
        std::exit(1);
    }
    columns = pliki.Tabela()->rowCount();
    return seconds;
}

double PythonCountsFields(const std::string& path)
{
    // Two layers of quoting: the shell receives \" inside its double quotes and hands Python a
    // plain double quote as quotechar, while \n is already a real line break in the program text.
    // Summing len(r) makes Python split every row, and newline='' leaves the line ends to the csv
    // module.
    const std::string command = "/usr/bin/python3 -c \"import csv, sys\nn = 0\nfor r in csv.reader(open(sys.argv[1], "
                                "encoding='cp1250', newline=''), delimiter=';', quotechar='\\\"'):\n    n += len(r)\n"
                                "print(n)\" " +
                                path + " > /dev/null";
    // std::system waits for the shell, which waits for Python, so both are counted once it
    // returns; the interpreter's start-up is part of the figure.
    const double start = ChildrenSeconds();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "python3 failed\n");
        std::exit(1);
    }
    return ChildrenSeconds() - start;
}

void CsvFieldPage(const std::filesystem::path& dir)
{
    const std::string path = (dir / "dane.csv").string();
    GenerateTextFile(path);
    const double size = double(std::filesystem::file_size(path));
    std::vector<double> ours, python;
    int columns = 0;
    // Read after the file is generated, so what the generator used is already in the baseline and
    // only growth beyond it is reported. Python's memory belongs to a child and does not enter
    // RUSAGE_SELF.
    const long baseline = PeakKiB();
    for (int round = 0; round < kRounds; ++round) {
        python.push_back(PythonCountsFields(path));
        ours.push_back(EnterCsvFieldPage(path, columns));
    }
    const long peak = PeakKiB();
    std::printf("(1) CSV field page on %.0f MB (%d columns), %d alternating rounds, processor time\n", size / 1048576.0,
                columns, kRounds);
    std::printf("    entering the page:  least %.3f s, median %.3f s\n", Least(ours), Median(ours));
    std::printf("    python3 csv.reader: least %.3f s, median %.3f s\n", Least(python), Median(python));
    std::printf("    ratio of the least: %.2f  target <= 0.5\n", Least(ours) / Least(python));
    std::printf("    peak memory: %.1f MB above a baseline of %.1f MB (the file: %.0f MB)\n",
                double(peak - baseline) / 1024.0, double(baseline) / 1024.0, size / 1048576.0);
    std::filesystem::remove(path);
}

// ---------------------------------------------------------------- (2)

// Microseconds per call, least of alternating batches for each work.
std::vector<double> PerCall(const std::vector<std::function<void()>>& works, int calls, int batches)
{
    // Holds the lowest batch average for each work, in the order of works; callers pick results by
    // that index.
    std::vector<double> least(works.size(), 1e30);
    for (int b = 0; b < batches; ++b)
        for (size_t w = 0; w < works.size(); ++w) {
            // One pair of clock readings spans the whole batch, so their cost is divided among the
            // calls. With 2000 calls and 7 batches each work runs 14,000 times.
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
                works[w]();
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
            least[w] = std::min(least[w], us);
        }
    return least;
}

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(1);
    }
}

// Expects us in a fixed order: KolumnaIstnieje on t10 and t1m, then PierwszaKolumnaTabeli on t10
// and t1m. Further entries are ignored.
void Report(const char* database, const std::vector<double>& us)
{
    std::printf("    %-10s KolumnaIstnieje       10 rows %8.1f us, 10^6 rows %8.1f us  ratio %.2f  target <= 1.5\n",
                database, us[0], us[1], us[1] / us[0]);
    std::printf("    %-10s PierwszaKolumnaTabeli 10 rows %8.1f us, 10^6 rows %8.1f us  ratio %.2f  target <= 1.5\n",
                database, us[2], us[3], us[3] / us[2]);
}

void DatabaseRoutines(const std::filesystem::path& dir)
{
    std::printf("(2) database routines, least of alternating batches, wall time per call\n");
    const std::string path = (dir / "baza.db").string();
    // A file left by an interrupted run would make CREATE TABLE fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Row 250, for example, is 'Gmina 250', 62.5, 'K50', 1995 (250 % 35 = 5). The brackets around
    // i % 100 are needed because || binds tighter than % in SQLite. t10 is filled from t1m, so t1m
    // comes first.
    Exec(db, "CREATE TABLE t10 (id INTEGER, nazwa TEXT, wartosc REAL, kod TEXT, rok INTEGER);"
             "CREATE TABLE t1m (id INTEGER, nazwa TEXT, wartosc REAL, kod TEXT, rok INTEGER);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
             "INSERT INTO t1m SELECT i, 'Gmina ' || i, i * 0.25, 'K' || (i % 100), 1990 + i % 35 FROM n;"
             "INSERT INTO t10 SELECT * FROM t1m LIMIT 10;");
    // A second connection to the same file, hence a database on disk. Without an explicit BEGIN
    // each statement above was committed on its own, so the tables are visible here.
    OdbcConnection sqlite;
    sqlite.Open("Driver=SQLite3;Database=" + path);
    std::string sink;
    // Prepares and finalizes on every call, so nothing is carried over between calls; a single
    // step with LIMIT 1 keeps it from walking the million rows.
    const auto c_api = [db, &sink] {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM t1m LIMIT 1", -1, &statement, nullptr);
        sqlite3_step(statement);
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            sink = sqlite3_column_name(statement, i);
        sqlite3_finalize(statement);
    };
    // Gathers the answers of all KolumnaIstnieje calls on both databases: a single false keeps it
    // false until the check at the end.
    bool found = true;
    // The first four follow the order Report reads; the C API comes fifth, as us[4].
    const std::vector<double> us = PerCall({
                                               [&] { found &= KolumnaIstnieje("kod", "t10", &sqlite); },
                                               [&] { found &= KolumnaIstnieje("kod", "t1m", &sqlite); },
                                               [&] { sink = PierwszaKolumnaTabeli("t10", &sqlite); },
                                               [&] { sink = PierwszaKolumnaTabeli("t1m", &sqlite); },
                                               c_api,
                                           },
                                           2000, 7);
    Report("SQLite", us);
    std::printf("    %-10s C API, one step       %8.1f us; KolumnaIstnieje on 10^6 rows %.2f x  target <= 3\n",
                "SQLite", us[4], us[1] / us[4]);
    sqlite.Close();
    sqlite3_close(db);

    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string name = pg.CreateDatabase();
    // ANALYZE gives the planner statistics for the newly filled tables. Which ten rows LIMIT picks
    // is not fixed, and only their number matters here.
    pg.Psql("CREATE TABLE t1m AS SELECT i AS id, 'Gmina ' || i AS nazwa, i * 0.25 AS wartosc, 'K' || (i % 100) AS kod, "
            "1990 + i % 35 AS rok FROM generate_series(1, 1000000) i;"
            "CREATE TABLE t10 AS SELECT * FROM t1m LIMIT 10; ANALYZE;",
            name);
    OdbcConnection postgres;
    postgres.Open(pg.OdbcConnectionString(name) + "Uid=postgres;");
    const std::vector<double> pus = PerCall({
                                                [&] { found &= KolumnaIstnieje("kod", "t10", &postgres); },
                                                [&] { found &= KolumnaIstnieje("kod", "t1m", &postgres); },
                                                [&] { sink = PierwszaKolumnaTabeli("t10", &postgres); },
                                                [&] { sink = PierwszaKolumnaTabeli("t1m", &postgres); },
                                            },
                                            500, 7);
    Report("PostgreSQL", pus);
    // sink holds the answer of the last call, PierwszaKolumnaTabeli on PostgreSQL's t1m, whose
    // first column is id.
    if (!found || sink != "id") {
        std::fprintf(stderr, "the routines answered wrongly\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin when constructed; the
    // wizard can then be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_data_source_wizard";
    std::filesystem::create_directories(dir);
    std::printf("load average at start: ");
    // The child writes to the same output directly, so the label must leave our buffer first or it
    // could appear after the numbers.
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    CsvFieldPage(dir);
    DatabaseRoutines(dir);
    std::filesystem::remove_all(dir);
    // Targets are printed beside the figures and do not affect the exit code; only a failed step
    // or a wrong answer ends the run with 1.
    return 0;
}
