// A ranking of two normalised fields over 100,000 records: the report's
// default formula (each field standardised, scaled to 100 +- 20 and
// weighted) computed by TRankingCollectionItem::Wyznacz and written into the
// result field of a CSV layer, against SQLite computing and writing the same
// scores with window functions (avg() OVER (), the sample deviation and an
// UPDATE) on an in-memory table of the same values. Loading either side is
// not timed; the rounds alternate and the best of each is kept. Prints both
// times, their ratio (target: ours at least as fast), the largest score
// difference and the peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/csv_layer.h"
#include "model/base/ui_services.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/sources/file_data_source.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

// Record i carries id i on both sides, so ids run from 0 to 99,999 and serve directly as indexes
// into the score vectors.
constexpr int kRecords = 100'000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Linux reports ru_maxrss in kilobytes, hence the division by 1024. It is a high-water mark of the
// whole process, so by the end it covers the test data, the report and the SQLite rounds together.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Data {
    std::vector<double> a, b;
};

// The fixed seed gives the same values on each run. Both fields draw in turn from one generator,
// so adding a draw or swapping the two changes all the data after it.
Data MakeData()
{
    Data d;
    std::mt19937 gen(104);
    std::uniform_real_distribution<double> a(-50, 900), b(0, 40);
    for (int i = 0; i < kRecords; ++i) {
        d.a.push_back(a(gen));
        d.b.push_back(b(gen));
    }
    return d;
}

#ifdef GEVRA_BENCH_HAVE_SQLITE
void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(1);
    }
}

// Registered by hand because SQLite's own math functions are a build option and may be absent.
void Sqrt(sqlite3_context* c, int, sqlite3_value** v)
{
    sqlite3_result_double(c, std::sqrt(sqlite3_value_double(v[0])));
}

// Each call builds a fresh in-memory database, so the UPDATE meets an empty score column every
// round. The clock covers that one statement; filling the table and reading the scores back stay
// outside it.
double RunSqlite(const Data& d, std::vector<double>& scores)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_create_function(db, "sqrt", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Sqrt, nullptr, nullptr);
    Exec(db, "create table t(id integer primary key, a real, b real, score real)");
    Exec(db, "begin");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t(id, a, b) values (?,?,?)", -1, &ins, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_double(ins, 2, d.a[size_t(i)]);
        sqlite3_bind_double(ins, 3, d.b[size_t(i)]);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec(db, "commit");
    const auto start = Clock::now();
    // The means need their own step (m), since a window sum cannot contain another window
    // function; d then derives the sample deviations with n-1. A record one deviation above the
    // mean in a and exactly at the mean in b gets (120 + 100) / 2 = 110. The constants 1, 20 and
    // 100 must match the default formula on the other side, or the score comparison loses its
    // meaning.
    Exec(db, R"(
update t set score = s.score from (
  with m as (select id, a, b, avg(a) over () ma, avg(b) over () mb, count(*) over () n from t),
  d as (select *, sqrt(sum((a-ma)*(a-ma)) over () / (n-1)) sa, sqrt(sum((b-mb)*(b-mb)) over () / (n-1)) sb from m)
  select id, (1 * (((a-ma)/sa) * 20 + 100) + 1 * (((b-mb)/sb) * 20 + 100)) / 2 score from d) s
where t.id = s.id)");
    const double seconds = Seconds(start);
    scores.assign(size_t(kRecords), 0);
    sqlite3_stmt* sel = nullptr;
    // No ORDER BY is needed, because each score is stored at the index given by its id.
    sqlite3_prepare_v2(db, "select id, score from t", -1, &sel, nullptr);
    while (sqlite3_step(sel) == SQLITE_ROW)
        scores[size_t(sqlite3_column_int(sel, 0))] = sqlite3_column_double(sel, 1);
    sqlite3_finalize(sel);
    sqlite3_close(db);
    return seconds;
}
#endif

struct Ours {
    std::filesystem::path dir;
    TRaportCollectionItem report;
    TWarstwaCollectionItem* layer = nullptr;
    TRankingCollectionItem* ranking = nullptr;

    explicit Ours(const Data& d)
    {
        dir = std::filesystem::temp_directory_path() / ("bench_rankings_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "gminy.csv").string();
        {
            std::ofstream csv(path);
            // Seventeen significant digits let a double survive the trip through text unchanged,
            // so both sides rank the same values.
            csv.precision(17);
            csv << "Id;A;B;Wynik\n";
            for (int i = 0; i < kRecords; ++i)
                csv << i << ';' << d.a[size_t(i)] << ';' << d.b[size_t(i)] << ";0\n";
        }
        layer = bench::AddTextLayer(report, "Gminy", path, {"A", "B", "Wynik"});
        for (const char* f : {"A", "B", "Wynik"}) {
            TPoleZrodlaDanychCollectionItem* p = layer->GetZrodloDanych()->GetPola()->ZnajdzPole(f);
            // Each statistic is one bit, shifted by its enum value. The unbiased deviation is the
            // counterpart of the n-1 divisor in the SQL.
            p->GetWartosciStatystyczne()->SetWartosciDoWyznaczenia((1u << twSrednia) |
                                                                   (1u << twOdchylaniaStandardoweNieObciazone));
        }
        layer->UtworzObiekty();
        layer->WyznaczStatystyki();
        ranking = report.GetRankingi()->DodajRanking();
        ranking->NazwaWarstwy = "Gminy";
        ranking->PoleWynikowe = "Wynik";
        for (const char* f : {"A", "B"}) {
            TRankingPolaFormulyDomyslnejCollectionItem* e = ranking->GetPolaFormulyDomyslnej()->DodajPole();
            e->Pole = f;
        }
        // The default formula is generated from the field list, so both fields have to be added
        // before this call.
        ranking->GetFormula()->SetText(ranking->GetPolaFormulyDomyslnej()->UtworzFormuleDomyslna());
    }
    ~Ours() { std::filesystem::remove_all(dir); }

    // Scores are appended in the order the data source walks its records, with -1 ending the walk.
    // main pairs them with SQLite's by position, so that order has to be the id order.
    double Run(std::vector<double>& scores)
    {
        const auto start = Clock::now();
        ranking->Wyznacz();
        const double seconds = Seconds(start);
        scores.clear();
        TZrodloDanych* z = layer->GetZrodloDanych();
        for (int32_t r = z->PobierzPierwszy(); r != -1; r = z->PobierzNastepny()) {
            Variant v;
            z->PobierzWartosc("Wynik", r, v);
            scores.push_back(v.AsDouble());
        }
        return seconds;
    }
};

} // namespace

int main()
{
    const Data data = MakeData();
    Ours ours(data);
    // The starting value is far above any real time, so the first round replaces it.
    double bestOurs = 1e9, bestSqlite = 1e9;
    std::vector<double> ourScores, sqliteScores;
    for (int round = 0; round < kRounds; ++round) {
        bestOurs = std::min(bestOurs, ours.Run(ourScores));
#ifdef GEVRA_BENCH_HAVE_SQLITE
        bestSqlite = std::min(bestSqlite, RunSqlite(data, sqliteScores));
#endif
    }
    std::printf("ranking of 2 normalised fields over %d records\n", kRecords);
    std::printf("ours (Wyznacz, values written into the result field): %.3f s\n", bestOurs);
#ifdef GEVRA_BENCH_HAVE_SQLITE
    // The difference is relative for scores above 1 in size and absolute below, which avoids
    // dividing by something near zero: 110 against 109 gives about 0.009, 0.5 against 0.4 gives
    // 0.1.
    double worst = 0;
    for (size_t i = 0; i < ourScores.size() && i < sqliteScores.size(); ++i)
        worst = std::max(worst, std::fabs(ourScores[i] - sqliteScores[i]) / std::max(1.0, std::fabs(sqliteScores[i])));
    std::printf("sqlite3 (window functions, UPDATE): %.3f s\n", bestSqlite);
    std::printf("ratio ours/sqlite: %.2f (target <= 1)\n", bestOurs / bestSqlite);
    std::printf("largest relative score difference: %.3g over %zu scores (first: ours %.12g, sqlite %.12g)\n", worst,
                ourScores.size(), ourScores.empty() ? 0.0 : ourScores[0], sqliteScores.empty() ? 0.0 : sqliteScores[0]);
#endif
    std::printf("peak memory: %.1f MB\n", PeakMegabytes());
    return 0;
}
