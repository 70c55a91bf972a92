// A database data source over SQLite's ODBC driver against SQLite's own C
// API in the same run: fetching 1,000,000 rows of five columns (the source
// reads its query whole; the C API reads the same rows into the same
// values), and 100,000 single-row updates in one transaction (the source's
// ZapiszWartosc against a prepared UPDATE). The rounds alternate the two
// and the best of each is kept. Prints both CPU times and their ratio; the
// target is a ratio within 2.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "model/sources/database_source.h"
#include "platform/variant.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kRows = 1'000'000;
constexpr int kUpdates = 100'000;

// The process's CPU time: the machine is shared, and wall time would count
// the waits for a core with the work.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(double start) { return CpuSeconds() - start; }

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

double FetchWithCApi(const std::string& path, size_t& rows)
{
    const auto start = CpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, name, pop, area, code FROM t", -1, &select, nullptr);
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
#endif

} // namespace

int main(int argc, char** argv)
{
#ifndef GEVRA_BENCH_HAVE_SQLITE
    std::printf("SQLite's development files are missing: nothing to compare with\n");
    return 0;
#else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "fetch" or "update" runs only that part (for profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string path = (std::filesystem::temp_directory_path() / "gevra_bench_database.db").string();
    std::filesystem::remove(path);
    MakeDatabase(path);

    // Rounds alternate ours and the C API; the best of each is kept.
    constexpr int kRounds = 3;
    double cFetch = 1e9, odbcFetch = 1e9, cUpdate = 1e9, odbcUpdate = 1e9;
    size_t cRows = 0;
    int32_t odbcRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        TODBCBazaDanych source;
        source.ODBC = "Driver=SQLite3;Database=" + path;
        source.Zapytanie = "SELECT id, name, pop, area, code FROM t";
        if (only == "update") // only the rows updated, so that a profile shows the updates
            source.Zapytanie += " WHERE id <= " + std::to_string(kUpdates);
        if (only != "update") {
            cFetch = std::min(cFetch, FetchWithCApi(path, cRows));
            auto start = CpuSeconds();
            if (!source.OdczytajPola())
                return 1;
            odbcFetch = std::min(odbcFetch, Seconds(start));
            odbcRows = source.LiczbaRekordow;
        } else if (!source.OdczytajPola()) {
            return 1;
        }
        if (only == "fetch")
            continue;
        const auto start = CpuSeconds();
        for (int i = 1; i <= kUpdates; ++i)
            if (!source.ZapiszWartosc("pop", i, Variant(i + 3 + round)))
                return 1;
        if (!source.ZapiszTrwaleZmiany(false))
            return 1;
        odbcUpdate = std::min(odbcUpdate, Seconds(start));
        source.ZamknijPolaczenie();
        cUpdate = std::min(cUpdate, UpdateWithCApi(path));
    }
    if (only != "update")
        std::printf("fetch %d rows x 5 columns: data source %.3f s, C API %.3f s (%zu rows), ratio %.2f "
                    "(target <= 2)\n",
                    odbcRows, odbcFetch, cFetch, cRows, odbcFetch / cFetch);
    if (only != "fetch")
        std::printf("%d single-row updates in one transaction: data source %.3f s, C API %.3f s, ratio %.2f "
                    "(target <= 2)\n",
                    kUpdates, odbcUpdate, cUpdate, odbcUpdate / cUpdate);
    std::filesystem::remove(path);
    return 0;
#endif
}
