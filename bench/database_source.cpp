// A database data source against the tools and the C API of its databases.
//
// "read": 1,000,000 rows of five columns read by the source (connect, run
// the query, hold its rows) beside the same rows written out by the sqlite3
// shell and by psql's \copy, in alternating rounds: wall time and memory of
// each, the source in a child process of its own so that its peak is its
// own. The targets: at most twice the tool's time, and a growth of memory
// while reading of at most four times the raw bytes of the result (4 bytes
// an integer, 8 a double, the bytes of a text).
//
// "fetch" and "update": over SQLite's ODBC driver against SQLite's own C API
// in the same run, in process CPU time: fetching the rows (the C API reads
// the same rows into the same values), and 100,000 single-row updates in one
// transaction (the source's ZapiszWartosc against a prepared UPDATE). Target:
// a ratio within 2.
//
// No argument runs all three; the load of the machine is printed with them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness/postgres_server.h"
#include "model/sources/database_source.h"
#include "platform/variant.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kRows = 1'000'000;
constexpr int kUpdates = 100'000;
constexpr int kRounds = 3;
const char* const kSelect = "SELECT id, name, pop, area, code FROM t";

// The process's CPU time: the machine is shared, and wall time would count
// the waits for a core with the work.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(double start) { return CpuSeconds() - start; }

double WallSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double StatusMB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

struct Measure {
    double seconds = 0;
    double peakMB = 0;  // the process's highest resident memory
    double grownMB = 0; // of which the read added (the source only)
    long rows = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A tool run with its output thrown away; its peak from the system.
Measure RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = WallSeconds(start);
    m.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
    return m;
}

// The source's read in a child process, which reports its time, its rows
// and its memory before and at the peak.
Measure RunSource(const std::string& odbc)
{
    int channel[2];
    if (pipe(channel) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        Measure m;
        const double before = StatusMB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        TODBCBazaDanych source;
        source.ODBC = odbc;
        source.Zapytanie = kSelect;
        const bool read = source.OdczytajPola();
        m.seconds = WallSeconds(start);
        m.rows = read ? source.LiczbaRekordow : -1;
        m.peakMB = StatusMB("VmHWM");
        m.grownMB = m.peakMB - before;
        if (write(channel[1], &m, sizeof(m)) != sizeof(m))
            _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Measure m;
    if (read(channel[0], &m, sizeof(m)) != sizeof(m))
        m.rows = -1;
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return m;
}

void CompareReads(const char* tool, const std::vector<std::string>& args, const std::string& odbc, double rawMB)
{
    std::vector<double> toolSeconds, toolPeak, sourceSeconds, sourcePeak, sourceGrown;
    long rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Measure t = RunTool(args);
        toolSeconds.push_back(t.seconds);
        toolPeak.push_back(t.peakMB);
        const Measure s = RunSource(odbc);
        sourceSeconds.push_back(s.seconds);
        sourcePeak.push_back(s.peakMB);
        sourceGrown.push_back(s.grownMB);
        rows = s.rows;
    }
    const double ratio = Median(sourceSeconds) / Median(toolSeconds);
    const double memory = Median(sourceGrown) / rawMB;
    std::printf("read %d x 5 beside %s (median of %d alternating rounds, wall time):\n"
                "  %s %.3f s, peak %.1f MB\n"
                "  data source %.3f s (%ld rows), peak %.1f MB, grown by %.1f MB while reading\n"
                "  time %.2f x the tool (target <= 2), memory %.2f x the %.1f MB of raw values (target <= 4)\n",
                kRows, tool, kRounds, tool, Median(toolSeconds), Median(toolPeak), Median(sourceSeconds), rows,
                Median(sourcePeak), Median(sourceGrown), ratio, memory, rawMB);
}

#ifdef GEVRA_BENCH_HAVE_SQLITE
void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

void MakeDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, pop INTEGER, area REAL, code TEXT);"
             "BEGIN;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
        const std::string name = "town" + std::to_string(i % 9973);
        const std::string code = "C" + std::to_string(i % 101);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, i % 50000);
        sqlite3_bind_double(insert, 4, i * 0.25);
        sqlite3_bind_text(insert, 5, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT;");
    sqlite3_close(db);
}

// The raw bytes of the result: 4 for each integer, 8 for each double, the
// bytes of each text.
double RawMB(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* sum = nullptr;
    sqlite3_prepare_v2(db, "SELECT sum(length(name) + length(code)) + 16 * count(*) FROM t", -1, &sum, nullptr);
    sqlite3_step(sum);
    const double bytes = sqlite3_column_double(sum, 0);
    sqlite3_finalize(sum);
    sqlite3_close(db);
    return bytes / 1024.0 / 1024.0;
}

double FetchWithCApi(const std::string& path, size_t& rows)
{
    const auto start = CpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
    std::vector<std::vector<Variant>> result;
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<Variant> row(5);
        row[0] = Variant(sqlite3_column_int(select, 0));
        row[1] = Variant(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        row[2] = Variant(sqlite3_column_int(select, 2));
        row[3] = Variant(sqlite3_column_double(select, 3));
        row[4] = Variant(reinterpret_cast<const char*>(sqlite3_column_text(select, 4)));
        result.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    rows = result.size();
    return Seconds(start);
}

double UpdateWithCApi(const std::string& path)
{
    const auto start = CpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "BEGIN;");
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE t SET pop = ? WHERE id = ?", -1, &update, nullptr);
    for (int i = 1; i <= kUpdates; ++i) {
        sqlite3_bind_int(update, 1, i + 7);
        sqlite3_bind_int(update, 2, i);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    Exec(db, "COMMIT;");
    sqlite3_close(db);
    return Seconds(start);
}

// Fetch and updates against the C API, the best of the rounds of each.
void CompareWithCApi(const std::string& path, const std::string& only)
{
    double cFetch = 1e9, odbcFetch = 1e9, cUpdate = 1e9, odbcUpdate = 1e9;
    size_t cRows = 0;
    int32_t odbcRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        TODBCBazaDanych source;
        source.ODBC = "Driver=SQLite3;Database=" + path;
        source.Zapytanie = kSelect;
        if (only == "update") // only the rows updated, so that a profile shows the updates
            source.Zapytanie += " WHERE id <= " + std::to_string(kUpdates);
        if (only != "update") {
            cFetch = std::min(cFetch, FetchWithCApi(path, cRows));
            auto start = CpuSeconds();
            if (!source.OdczytajPola())
                std::exit(1);
            odbcFetch = std::min(odbcFetch, Seconds(start));
            odbcRows = source.LiczbaRekordow;
        } else if (!source.OdczytajPola()) {
            std::exit(1);
        }
        if (only == "fetch")
            continue;
        const auto start = CpuSeconds();
        for (int i = 1; i <= kUpdates; ++i)
            if (!source.ZapiszWartosc("pop", i, Variant(i + 3 + round)))
                std::exit(1);
        if (!source.ZapiszTrwaleZmiany(false))
            std::exit(1);
        odbcUpdate = std::min(odbcUpdate, Seconds(start));
        source.ZamknijPolaczenie();
        cUpdate = std::min(cUpdate, UpdateWithCApi(path));
    }
    if (only != "update")
        std::printf("fetch %d rows x 5 columns (CPU time): data source %.3f s, C API %.3f s (%zu rows), ratio %.2f "
                    "(target <= 2)\n",
                    odbcRows, odbcFetch, cFetch, cRows, odbcFetch / cFetch);
    if (only != "fetch")
        std::printf("%d single-row updates in one transaction (CPU time): data source %.3f s, C API %.3f s, ratio "
                    "%.2f (target <= 2)\n",
                    kUpdates, odbcUpdate, cUpdate, odbcUpdate / cUpdate);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifndef GEVRA_BENCH_HAVE_SQLITE
    std::printf("SQLite's development files are missing: nothing to compare with\n");
    return 0;
#else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "read", "fetch" or "update" runs only that part.
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string path = (std::filesystem::temp_directory_path() / "gevra_bench_database.db").string();
    std::filesystem::remove(path);
    MakeDatabase(path);
    std::printf("load before: %s\n", Load().c_str());

    if (only.empty() || only == "read") {
        // Before this process uses ODBC itself: the children start clean.
        const double rawMB = RawMB(path);
        CompareReads("sqlite3 shell", {"/usr/bin/sqlite3", path, kSelect}, "Driver=SQLite3;Database=" + path, rawMB);
        harness::PostgresServer pg;
        const std::string db = pg.CreateDatabase();
        pg.Psql("CREATE TABLE t AS SELECT g AS id, 'town' || (g % 9973) AS name, g % 50000 AS pop, "
                "g * 0.25::float8 AS area, 'C' || (g % 101) AS code FROM generate_series(1, " +
                    std::to_string(kRows) + ") g",
                db);
        pg.Psql("VACUUM ANALYZE t", db);
        CompareReads("psql \\copy",
                     {pg.PsqlPath(), "-X", "-q", "-h", pg.SocketDir(), "-U", "postgres", "-d", db, "-c",
                      std::string("\\copy (") + kSelect + ") TO '/dev/null'"},
                     pg.OdbcConnectionString(db) + "Uid=postgres;", rawMB);
    }
    if (only != "read")
        CompareWithCApi(path, only);
    std::printf("load after: %s\n", Load().c_str());
    std::filesystem::remove(path);
    return 0;
#endif
}
