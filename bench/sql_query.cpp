// Evaluates a compiled query over 1,000,000 records supplied through the
// field callbacks, and lets SQLite scan the same rows from an in-memory
// table with the equivalent WHERE clause. Prints both times, their ratio
// and the number of heap allocations made while our query ran.
//
// The query groups the BETWEEN in parentheses: without them BETWEEN (the
// lowest operator) would take the whole left side as its tested value.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "kernel/sql_query.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kRecords = 1'000'000;
constexpr const char* kQuery = "POP > 1000 AND NAME LIKE 'A%' OR (AREA BETWEEN 10 AND 20)";
constexpr const char* kWhere = "POP > 1000 AND (NAME LIKE 'A%' OR AREA BETWEEN 10 AND 20)";

struct Table {
    std::vector<int> pop;
    std::vector<std::string> name;
    std::vector<double> area;
};

Table MakeTable()
{
    Table t;
    std::mt19937 rng(7);
    t.pop.reserve(kRecords);
    t.name.reserve(kRecords);
    t.area.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        t.pop.push_back(static_cast<int>(rng() % 5000));
        std::string n(1, static_cast<char>((rng() % 2 ? 'A' : 'a') + rng() % 26));
        n += "town" + std::to_string(rng() % 1000); // short: no heap text
        t.name.push_back(std::move(n));
        t.area.push_back(static_cast<double>(rng() % 4000) / 100.0);
    }
    return t;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    const Table t = MakeTable();

    TGIS_SqlQuery query;
    query.Prepare(kQuery);
    std::size_t record = 0;
    const TGIS_SqlQuery::PositionCallback positions = [](const std::string& field) {
        return field == "POP" ? 0 : field == "NAME" ? 1 : 2;
    };
    const TGIS_SqlQuery::ValueCallback values = [&](TGIS_Shape*, int pos) {
        switch (pos) {
        case 0: return Variant(t.pop[record]);
        case 1: return Variant(t.name[record]);
        default: return Variant(t.area[record]);
        }
    };

#ifdef GEVRA_BENCH_HAVE_SQLITE
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(POP INTEGER, NAME TEXT, AREA REAL)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        sqlite3_bind_int(insert, 1, t.pop[static_cast<std::size_t>(i)]);
        sqlite3_bind_text(insert, 2, t.name[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, t.area[static_cast<std::size_t>(i)]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + kWhere;
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &scan, nullptr);
    double theirs = 1e9;
    long matchedSqlite = 0;
#endif

    // Rounds alternate between the two, so that a change of the machine's
    // load strikes both alike; the best round of each counts.
    double ours = 1e9;
    long matchedOurs = 0;
    long allocations = 0;
    for (int round = 0; round < 7; ++round) {
        long matched = 0;
        bench::g_allocations = 0;
        bench::g_counting = true;
        auto start = std::chrono::steady_clock::now();
        for (record = 0; record < static_cast<std::size_t>(kRecords); ++record)
            matched += query.EvaluateBoolean(nullptr, false, values, positions);
        const double s = Seconds(start);
        bench::g_counting = false;
        ours = std::min(ours, s);
        matchedOurs = matched;
        if (round > 0) // the first round may grow the evaluation stacks
            allocations = std::max(allocations, bench::g_allocations.load());
#ifdef GEVRA_BENCH_HAVE_SQLITE
        start = std::chrono::steady_clock::now();
        sqlite3_step(scan);
        matchedSqlite = sqlite3_column_int64(scan, 0);
        sqlite3_reset(scan);
        theirs = std::min(theirs, Seconds(start));
#endif
    }
    std::printf("query:     %s\n", kQuery);
    std::printf("records:   %d, matched %ld\n", kRecords, matchedOurs);
    std::printf("GEVRA:     %.3f s (%.1f ns per record), heap allocations while evaluating: %ld\n", ours,
                ours * 1e9 / kRecords, allocations);
#ifdef GEVRA_BENCH_HAVE_SQLITE
    sqlite3_finalize(scan);
    sqlite3_close(db);
    std::printf("SQLite:    %.3f s (%.1f ns per record), matched %ld, WHERE %s\n", theirs, theirs * 1e9 / kRecords,
                matchedSqlite, kWhere);
    std::printf("ratio:     GEVRA / SQLite = %.2f\n", ours / theirs);
    if (matchedSqlite != matchedOurs) {
        std::printf("MISMATCH: the two scans matched different rows\n");
        return 1;
    }
#else
    std::printf("SQLite:    not available in this build\n");
#endif
    return 0;
}
