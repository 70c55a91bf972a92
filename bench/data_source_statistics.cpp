// The statistics a report computes over a field of its layer, read through
// the map-attribute data source's record walk: 1,000,000 point records with
// a Float field V (100,000 distinct values), held on the shapes of an
// in-memory kernel layer, as every report layer holds its values once they
// are read (and, for comparison, in the table of a shapefile layer, which
// the walk reads and parses as it goes). Ours: the field's minimum and
// maximum (WyznaczMinMax), sum, mean, minimum and maximum (Wyznacz) and the
// value index of ZnajdzRekordy with one lookup. In the same run SQLite
// aggregates the same values from an in-memory table: min, max, sum, avg and
// count(DISTINCT). Loading either side is not timed; the rounds alternate
// and the best of each is kept. Prints both times and their ratio (target:
// ours at least as fast), the heap allocations per record during the walks
// (target: none beyond the index's own entries) and the memory the index
// holds.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "model/sources/layer_base.h"
#include "model/sources/map_data_source.h"
#include "bench/shapefile_records.h"
#include "vector/dbf_file.h"
#include "vector/layer_shp.h"
#include "vector/shape_point.h"
#include "vector/shp_file.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr std::int32_t kRecords = 1'000'000;
constexpr std::int32_t kDistinct = 100'000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Record i (from 0) holds (i * 7919 mod 100000) / 100: every value from 0 to
// 999.99 ten times, spread over the file.
double Value(std::int32_t i) { return double((std::int64_t(i) * 7919) % kDistinct) / 100.0; }

void WriteLayer(const std::string& base)
{
    bench::WriteGridPoints(base, kRecords);
    TGIS_LayerVector fields;
    fields.AddField("V", gisFieldTypeFloat, 10, 2);
    TGIS_ShapePoint row(nullptr, nullptr, 0, false, 0, &fields);
    TGIS_FileDBF dbf(base + ".dbf", true, {}, {}, &fields);
    dbf.WriteHeader();
    dbf.WriteFields();
    for (std::int32_t i = 0; i < kRecords; ++i) {
        row.SetField("V", Variant(Value(i)));
        dbf.AppendRecord(&row);
    }
    dbf.WriteHeader();
}

// The report layer as the data source sees it: a name and a kernel layer.
class Warstwa : public TWarstwaAbstrakcyjna {
public:
    explicit Warstwa(std::unique_ptr<TGIS_LayerVector> layer) : layer_(std::move(layer)) {}
    const std::string& GetNazwa() const override { return nazwa_; }
    TGIS_LayerVector* PobierzWarstweGIS() const override { return layer_.get(); }

private:
    std::string nazwa_ = "Punkty";
    std::unique_ptr<TGIS_LayerVector> layer_;
};

std::unique_ptr<TGIS_LayerVector> ShapefileLayer(const std::string& base)
{
    WriteLayer(base);
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->Path = base + ".shp";
    layer->Open();
    return layer;
}

// The values on the shapes, as a report layer holds what its source read.
std::unique_ptr<TGIS_LayerVector> MemoryLayer()
{
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName("Punkty");
    layer->Open();
    layer->AddField("V", gisFieldTypeFloat, 10, 2);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(double(i % 1000), double(i / 1000)));
        shape->SetField("V", Variant(Value(i)));
    }
    return layer;
}

struct Ours {
    double minMax = 1e9, stats = 1e9, index = 1e9;
    double Total() const { return minMax + stats + index; }
    long walkAllocations = 0;  // during the min/max and statistics walks
    long indexAllocations = 0; // during the index's build and one lookup
    size_t indexBytes = 0;
    int keys = 0;
    int found = 0;
    double minimum = 0, maximum = 0, sum = 0, mean = 0;
};

void RunOurs(TMapaZrodloDanych& source, TPoleZrodlaDanychCollectionItem& field, Ours& best)
{
    TWartosciStatystyczne& stats = *field.GetWartosciStatystyczne();
    stats.SetWartosciDoWyznaczenia((1u << twSuma) | (1u << twSrednia) | (1u << twMinimum) | (1u << twMaksimum));

    field.ZapomnijMinMax();
    bench::g_allocations = 0;
    bench::g_counting = true;
    auto start = Clock::now();
    field.WyznaczMinMax();
    const double minMax = Seconds(start);
    start = Clock::now();
    stats.Wyznacz();
    const double statistics = Seconds(start);
    bench::g_counting = false;
    const long walkAllocations = bench::g_allocations;

    source.UniewaznijIndeks();
    TIntList found;
    found.Add(0); // the list's own storage is not the index's
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = inUse();
    bench::g_allocations = 0;
    bench::g_counting = true;
    start = Clock::now();
    source.ZnajdzRekordy("V", Variant(Value(12345)), found);
    const double index = Seconds(start);
    bench::g_counting = false;
    const size_t after = inUse();

    best.minMax = std::min(best.minMax, minMax);
    best.stats = std::min(best.stats, statistics);
    best.index = std::min(best.index, index);
    best.walkAllocations = walkAllocations;
    best.indexAllocations = bench::g_allocations;
    best.indexBytes = after > before ? after - before : 0;
    best.keys = source.LiczbaKluczyIndeksu();
    best.found = found.GetCount();
    best.minimum = field.PobierzMinimum();
    best.maximum = field.PobierzMaksimum();
    best.sum = stats.Suma;
    best.mean = stats.Srednia;
}

struct Reference {
    double seconds = 1e9;
    double minimum = 0, maximum = 0, sum = 0, mean = 0;
    long distinct = 0;
};

#ifdef GEVRA_BENCH_HAVE_SQLITE
class SQLite {
public:
    SQLite()
    {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE TABLE t (v REAL); BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?)", -1, &insert, nullptr);
        for (std::int32_t i = 0; i < kRecords; ++i) {
            sqlite3_bind_double(insert, 1, Value(i));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "SELECT min(v), max(v), sum(v), avg(v), count(DISTINCT v) FROM t", -1, &aggregate_,
                           nullptr);
    }
    ~SQLite()
    {
        sqlite3_finalize(aggregate_);
        sqlite3_close(db_);
    }
    void Run(Reference& best)
    {
        const auto start = Clock::now();
        sqlite3_reset(aggregate_);
        if (sqlite3_step(aggregate_) != SQLITE_ROW)
            std::exit(1);
        best.minimum = sqlite3_column_double(aggregate_, 0);
        best.maximum = sqlite3_column_double(aggregate_, 1);
        best.sum = sqlite3_column_double(aggregate_, 2);
        best.mean = sqlite3_column_double(aggregate_, 3);
        best.distinct = sqlite3_column_int64(aggregate_, 4);
        best.seconds = std::min(best.seconds, Seconds(start));
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* aggregate_ = nullptr;
};

// Our figures for one layer against SQLite's; true when the results agree.
bool Compare(const char* what, std::unique_ptr<TGIS_LayerVector> layer, SQLite& sqlite)
{
    Warstwa warstwa(std::move(layer));
    TMapaZrodloDanych source(&warstwa);
    TPoleZrodlaDanychCollectionItem* field = source.GetPola()->DodajPole();
    field->SetNazwa("V");
    field->SetTypGIS(gisFieldTypeFloat);
    field->SetTyp(ftFloat);

    Ours ours;
    Reference reference;
    for (int round = 0; round < kRounds; ++round) {
        RunOurs(source, *field, ours);
        sqlite.Run(reference);
    }
    std::printf("== %d records, values %s, through the map source's walk\n", kRecords, what);
    std::printf("ours: min/max %.3f s, sum/mean/min/max %.3f s, value index %.3f s; total %.3f s\n", ours.minMax,
                ours.stats, ours.index, ours.Total());
    std::printf("SQLite min/max/sum/avg/count(DISTINCT): %.3f s\n", reference.seconds);
    std::printf("ours / SQLite = %.2f (target <= 1)\n", ours.Total() / reference.seconds);
    std::printf("allocations per record: min/max and statistics walks %.3f; index build %.3f "
                "(%d keys, %.2f per key)\n",
                double(ours.walkAllocations) / kRecords, double(ours.indexAllocations) / kRecords, ours.keys,
                ours.keys ? double(ours.indexAllocations) / ours.keys : 0.0);
    std::printf("index memory %.1f MB (%.0f bytes per key, %.1f per record)\n", double(ours.indexBytes) / 1e6,
                ours.keys ? double(ours.indexBytes) / ours.keys : 0.0, double(ours.indexBytes) / kRecords);
    std::printf("ours:   min %.2f max %.2f sum %.2f mean %.6f keys %d (lookup found %d)\n", ours.minimum, ours.maximum,
                ours.sum, ours.mean, ours.keys, ours.found);
    std::printf("SQLite: min %.2f max %.2f sum %.2f mean %.6f distinct %ld\n", reference.minimum, reference.maximum,
                reference.sum, reference.mean, reference.distinct);
    const bool same = ours.minimum == reference.minimum && ours.maximum == reference.maximum &&
                      std::abs(ours.sum - reference.sum) < 1e-9 * reference.sum && ours.keys == reference.distinct &&
                      ours.found == kRecords / kDistinct;
    if (!same)
        std::printf("RESULTS DIFFER\n");
    return same;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifndef GEVRA_BENCH_HAVE_SQLITE
    std::printf("SQLite's development files are missing: nothing to compare with\n");
    return 0;
#else
    const std::filesystem::path folder =
        std::filesystem::path(argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string()) /
        "gevra-bench-statistics";
    std::filesystem::create_directories(folder);
    SQLite sqlite;
    bool same = Compare("held on the shapes of an in-memory kernel layer", MemoryLayer(), sqlite);
    same = Compare("in a shapefile's table", ShapefileLayer((folder / "punkty").string()), sqlite) && same;
    std::filesystem::remove_all(folder);
    return same ? 0 : 1;
#endif
}
