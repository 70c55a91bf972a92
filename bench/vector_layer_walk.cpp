// Walks a shapefile layer of 1,000,000 polygons the way every user of a
// layer does, through its cursor: by extent, by an attribute query and as a
// full walk that reads every point. The full walk is set against the plain
// record read of the file-streams benchmark over the same file in the same
// run, and the heap allocations made during the walks are counted. Then the
// first walk of a freshly opened layer of large records against a later
// walk of the same layer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/shapefile_records.h"
#include "vector/dbf_file.h"
#include "vector/layer_shp.h"
#include "vector/shape_point.h"

namespace {

constexpr std::int32_t kRecords = 1'000'000;
constexpr std::int32_t kPoints = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// base.dbf with one number field V = (record - 1) mod 100.
void WriteTable(const std::string& base, std::int32_t records = kRecords)
{
    TGIS_LayerVector fields;
    fields.AddField("V", gisFieldTypeNumber, 5, 0);
    TGIS_ShapePoint row(nullptr, nullptr, 0, false, 0, &fields);
    TGIS_FileDBF dbf(base + ".dbf", true, {}, {}, &fields);
    dbf.WriteHeader();
    dbf.WriteFields();
    for (std::int32_t i = 0; i < records; ++i) {
        row.SetField("V", Variant(i % 100));
        dbf.AppendRecord(&row);
    }
    dbf.WriteHeader();
}

struct Walk {
    double seconds = 1e9;
    long shapes = 0;
    long allocations = 0;
    double checksum = 0;
};

// Best of three runs of one walk; `touchPoints` reads every point.
Walk Measure(TGIS_LayerSHP& layer, const TGIS_Extent& extent, const std::string& query, bool touchPoints)
{
    Walk best;
    for (int run = 0; run < 3; ++run) {
        bench::g_allocations = 0;
        bench::g_counting = true;
        const auto start = Clock::now();
        long shapes = 0;
        double sum = 0;
        for (TGIS_Shape* s = layer.FindFirst(extent, query); s; s = layer.FindNext()) {
            ++shapes;
            if (!touchPoints)
                continue;
            const std::int32_t parts = s->GetNumParts();
            for (std::int32_t part = 0; part < parts; ++part) {
                const std::int32_t size = s->GetPartSize(part);
                for (std::int32_t k = 0; k < size; ++k) {
                    const TGIS_Point p = s->GetPoint(part, k);
                    sum += p.X + p.Y;
                }
            }
        }
        const double seconds = Seconds(start);
        bench::g_counting = false;
        if (seconds < best.seconds) {
            best.seconds = seconds;
            best.shapes = shapes;
            best.checksum = sum;
            best.allocations = bench::g_allocations;
        }
    }
    return best;
}

// Each the least of five: the first walk of a freshly opened layer of
// records of growing size, and a second walk of the same layer.
void FirstWalk(const std::filesystem::path& folder)
{
    constexpr std::int32_t records = 48, points = 4096;
    const std::string base = (folder / "large").string();
    bench::WriteRingShapefile(base, records, points, points);
    WriteTable(base, records);
    double first = 1e9, later = 1e9;
    long shapes = 0;
    for (int run = 0; run < 5; ++run) {
        TGIS_LayerSHP layer;
        layer.Path = base + ".shp";
        layer.Open();
        for (double* best : {&first, &later}) {
            const auto start = Clock::now();
            shapes = 0;
            for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent()); s; s = layer.FindNext())
                ++shapes;
            *best = std::min(*best, Seconds(start));
        }
    }
    std::printf("first walk of a fresh layer of %ld records of %d to %d points %.4f s, a later walk %.4f s "
                "(ratio %.2f, target <= 1.3)\n",
                shapes, points, points * records, first, later, first / later);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path folder =
        std::filesystem::path(argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string()) /
        "gevra-bench-walk";
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "rings").string();
    auto start = Clock::now();
    bench::WriteRingShapefile(base, kRecords, kPoints);
    WriteTable(base);
    std::printf("wrote %d polygons of %d points (%.1f MB) with a table in %.2f s\n", kRecords, kPoints,
                std::filesystem::file_size(base + ".shp") / 1e6, Seconds(start));

    int status = 0;
    {
        TGIS_LayerSHP layer;
        layer.Path = base + ".shp";
        layer.Open();

        double plainSum = 0;
        double plain = 1e9;
        Walk full;
        // Alternated, so that both see the same state of the page cache.
        for (int run = 0; run < 2; ++run) {
            plain = std::min(plain, bench::ReadRecords(base + ".shp", plainSum));
            const Walk w = Measure(layer, GisMaxExtent(), {}, true);
            if (w.seconds < full.seconds)
                full = w;
        }
        const Walk byExtent = Measure(layer, GisExtent(400, 400, 600, 600), {}, false);
        const Walk byQuery = Measure(layer, GisMaxExtent(), "V < 10", false);

        std::printf("plain record read (file streams)  %.3f s\n", plain);
        std::printf("full walk, every point            %.3f s  %ld shapes, %ld allocations (%.3f per record)\n",
                    full.seconds, full.shapes, full.allocations, double(full.allocations) / kRecords);
        std::printf("full walk / plain record read = %.2fx (target <= 2x)\n", full.seconds / plain);
        std::printf("walk by extent (4%% of the area)   %.3f s  %ld shapes, %ld allocations\n", byExtent.seconds,
                    byExtent.shapes, byExtent.allocations);
        std::printf("walk by query V < 10              %.3f s  %ld shapes, %ld allocations (%.3f per record)\n",
                    byQuery.seconds, byQuery.shapes, byQuery.allocations, double(byQuery.allocations) / kRecords);
        std::printf("checksums                         %.6g %.6g\n", plainSum, full.checksum);
        status = full.shapes == kRecords && byQuery.shapes == kRecords / 10 && plainSum == full.checksum ? 0 : 1;
    }
    FirstWalk(folder);
    std::filesystem::remove_all(folder);
    return status;
}
