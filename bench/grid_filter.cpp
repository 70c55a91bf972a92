// The data window's filter over a point shapefile of 10^6 records with the
// grid's fields, against SQLite's WHERE on the same rows in an in-memory
// table (target: within 2x). The filter is a tree as the builder makes it,
// turned into the query text the window applies (a BETWEEN, LIKE, a
// comparison with a tiny number scaled by "* 1E<n>", a "<> ''" that also
// leaves out Null); the dataset's rows are then read again with it, as the
// window does (SetFiltered). SQLite steps through the rowids its WHERE
// keeps. Both sides are timed in this thread's processor time, in
// alternating rounds with the plain path (every shape read and handed to
// the query) beside the fast one; the load is printed with each round.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/shapefile_records.h"
#include "platform/codec.h"
#include "shell/grid_filter.h"
#include "vector/dbf_file.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"
#include "vector/shape_point.h"
#include "vector/shp_file.h"

namespace {

constexpr std::int32_t kRecords = 1'000'000;
using bench::GridAmount;
using bench::GridKey;
double Tiny(std::int32_t i) { return double(i % 50) * 1e-9; }
// Every 10th row has no text: the layer keeps it as Null.
std::string Note(std::int32_t i) { return i % 10 == 0 ? std::string() : "uwaga " + std::to_string(i % 333); }

void WriteLayer(const std::string& base)
{
    bench::WriteGridPoints(base, kRecords);
    TGIS_LayerVector fields;
    // The table's text in UTF-8, as its ".cpg" says.
    fields.CodePage = kCodePageUtf8;
    fields.AddField("N", gisFieldTypeNumber, 10, 0);
    fields.AddField("F", gisFieldTypeFloat, 12, 2);
    fields.AddField("C", gisFieldTypeString, 24, 0);
    fields.AddField("T", gisFieldTypeFloat, 16, 12);
    fields.AddField("U", gisFieldTypeString, 16, 0);
    TGIS_ShapePoint row(nullptr, nullptr, 0, false, 0, &fields);
    TGIS_FileDBF dbf(base + ".dbf", true, {}, {}, &fields);
    dbf.WriteHeader();
    dbf.WriteFields();
    for (std::int32_t i = 0; i < kRecords; ++i) {
        row.SetField("N", Variant(i));
        row.SetField("F", Variant(GridAmount(i)));
        row.SetField("C", Variant(GridKey(i)));
        row.SetField("T", Variant(Tiny(i)));
        row.SetField("U", Variant(Note(i)));
        dbf.AppendRecord(&row);
    }
    dbf.WriteHeader();
    std::ofstream(base + ".cpg") << "UTF-8";
}

TFilterNode Tree()
{
    using O = TFilterOperator;
    return FilterGroup(false, {FilterCondition("N", O::Between, {Variant(100000), Variant(900000)}),
                               FilterGroup(true, {FilterCondition("C", O::Like, {Variant("Kr%")}),
                                                  FilterCondition("F", O::Gt, {Variant(900.5)}),
                                                  FilterCondition("T", O::Lt, {Variant(3e-9)})}),
                               FilterCondition("U", O::Ne, {Variant("")})});
}

const char* const kWhere = "N BETWEEN 100000 AND 900000 AND (C LIKE 'Kr%' OR F > 900.5 OR T * 1E9 < 3) "
                           "AND NOT (U = '' OR U IS NULL)";

struct Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* scan = nullptr;
    Sqlite()
    {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE t (N INTEGER, F REAL, C TEXT, T REAL, U TEXT); BEGIN", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (std::int32_t i = 0; i < kRecords; ++i) {
            const std::string c = GridKey(i), u = Note(i);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_double(insert, 2, GridAmount(i));
            sqlite3_bind_text(insert, 3, c.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, Tiny(i));
            if (u.empty())
                sqlite3_bind_null(insert, 5);
            else
                sqlite3_bind_text(insert, 5, u.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, (std::string("SELECT rowid FROM t WHERE ") + kWhere).c_str(), -1, &scan, nullptr);
    }
    ~Sqlite()
    {
        sqlite3_finalize(scan);
        sqlite3_close(db);
    }
    // The rowids kept, as the grid keeps its rows' uids.
    std::vector<std::int64_t> Run()
    {
        std::vector<std::int64_t> rows;
        while (sqlite3_step(scan) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(scan, 0));
        sqlite3_reset(scan);
        return rows;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_grid_filter";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "punkty").string();
    WriteLayer(base);
    Sqlite sqlite;

    TGIS_LayerSHP layer;
    layer.Path = base + ".shp";
    layer.Open();
    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    const std::string text = FilterQueryText(Tree());
    ds.SetRecNo(2);
    std::printf("rows: %d, the second: %s\nfilter: %s\nWHERE:  %s\n", ds.RecordCount(),
                ds.GetFieldValue("C").AsString().c_str(), text.c_str(), kWhere);
    ds.SetFilter(text);

    // "profile" as the second argument: the fast path alone, for perf.
    if (argc > 2 && std::string(argv[2]) == "profile") {
        for (int r = 0; r < rounds; ++r) {
            ds.SetFiltered(true);
            ds.SetFiltered(false);
        }
        return 0;
    }
    double best[3] = {1e9, 1e9, 1e9};
    int kept[3] = {0, 0, 0};
    const char* const names[3] = {"grid filter (fast)", "grid filter (plain)", "sqlite WHERE"};
    for (int r = 0; r < rounds; ++r) {
        // The order turns each round, so a change of load strikes all alike.
        for (int k = 0; k < 3; ++k) {
            const int which = (k + r) % 3;
            double t = 0;
            if (which == 2) {
                const double start = bench::ThreadSeconds();
                kept[2] = static_cast<int>(sqlite.Run().size());
                t = bench::ThreadSeconds() - start;
            } else {
                ds.UseRecordFilter = which == 0;
                const double start = bench::ThreadSeconds();
                ds.SetFiltered(true);
                t = bench::ThreadSeconds() - start;
                kept[which] = ds.RecordCount();
                ds.SetFiltered(false);
            }
            best[which] = std::min(best[which], t);
            std::printf("round %d  %-20s %.3f s  (%d rows)  load %s\n", r + 1, names[which], t, kept[which],
                        bench::LoadAverage().c_str());
        }
    }
    for (int k = 0; k < 3; ++k)
        std::printf("best  %-20s %.3f s  (%d rows)\n", names[k], best[k], kept[k]);
    std::printf("grid filter / sqlite WHERE: fast %.2f, plain %.2f (target <= 2), processor time\n",
                best[0] / best[2], best[1] / best[2]);
    std::filesystem::remove_all(dir);
    if (kept[0] != kept[2] || kept[1] != kept[2]) {
        std::printf("MISMATCH: the filters kept different rows\n");
        return 1;
    }
    return 0;
}
