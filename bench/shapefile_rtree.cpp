// Reading a large shapefile record by record against plain buffered reads of
// the same bytes, and R-tree window queries against a linear scan.
#include "bench/shapefile_records.h"
#include "vector/rtree.h"
#include "vector/shp_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Each record takes 8 bytes of record header and 1072 of content (4 type, 44 box, counts and part
// start, 64 * 16 points), so 200,000 of them make about 216 MB.
constexpr int32_t Polygons = 200000;
constexpr int32_t PointsPerPolygon = 64;

// The baseline for the record reader: it fetches the file in 4096-byte blocks and adds one byte of
// each to the checksum, so it measures fetching and not decoding.
double ReadPlain(const std::string& path, uint64_t& checksum)
{
    const auto start = Clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> block(4096);
    uint64_t sum = 0;
    size_t got;
    // The last block may be short, so got - 1, and not the block's size, finds the last byte read;
    // a count of 0 ends the loop.
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0)
        sum += static_cast<unsigned char>(block[got - 1]);
    std::fclose(f);
    checksum = sum;
    return Seconds(start);
}

// The names big.shp and big.shx in the folder belong to this benchmark, which writes them first
// and deletes them at the end.
void BenchShapefile(const std::string& folder)
{
    const std::string base = folder + "/big";
    auto start = Clock::now();
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    const auto bytes = std::filesystem::file_size(base + ".shp");
    std::printf("shapefile: wrote %d polygons of %d points, %.1f MB, in %.2f s\n", Polygons, PointsPerPolygon,
                bytes / 1e6, Seconds(start));
    double bestRecords = 1e9, bestPlain = 1e9, sum = 0;
    uint64_t plainSum = 0;
    for (int run = 0; run < 3; ++run) {
        // The two readers take turns on the same file and each keeps its fastest run, so a passing
        // disturbance does not decide the ratio.
        bestPlain = std::min(bestPlain, ReadPlain(base + ".shp", plainSum));
        bestRecords = std::min(bestRecords, bench::ReadRecords(base + ".shp", sum));
    }
    std::printf("shapefile: plain buffered read %.3f s (%.0f MB/s)\n", bestPlain, bytes / 1e6 / bestPlain);
    std::printf("shapefile: record reader       %.3f s (%.0f MB/s), every point touched (sum %.6g)\n", bestRecords,
                bytes / 1e6 / bestRecords, sum);
    std::printf("shapefile: record reader / plain read = %.2fx (target <= 2x)\n", bestRecords / bestPlain);
    std::filesystem::remove(base + ".shp");
    std::filesystem::remove(base + ".shx");
}

void BenchRTree()
{
    constexpr int32_t Entries = 1000000;
    constexpr int32_t Queries = 100000;
    constexpr double World = 1000;
    // The fixed seed gives the same entries and windows on every run; moving or adding a draw
    // changes all that follow.
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> pos(0, World), size(0, 1);
    std::vector<TGIS_Extent> extents(Entries);
    for (auto& e : extents) {
        e.XMin = pos(gen);
        e.YMin = pos(gen);
        e.XMax = e.XMin + size(gen);
        e.YMax = e.YMin + size(gen);
    }
    // A window that meets about 0.01% of the entries: 100 of 1,000,000.
    const double side = std::sqrt(World * World * 1e-4) - 0.5;
    // The side is sqrt(1000 * 1000 * 1e-4) - 0.5 = 9.5. Entries average 0.5 in width and height,
    // so a window meets those starting within about 9.5 + 0.5 = 10 units on each axis: 10 * 10 of
    // 1,000,000 square units, or about 100 entries. Windows near the upper edges meet fewer.
    std::vector<TGIS_Extent> windows(Queries);
    for (auto& w : windows) {
        w.XMin = pos(gen);
        w.YMin = pos(gen);
        w.XMax = w.XMin + side;
        w.YMax = w.YMin + side;
    }

    TGIS_RTree tree;
    auto start = Clock::now();
    for (int32_t i = 0; i < Entries; ++i)
        tree.Insert(extents[i], i);
    std::printf("rtree: built %d entries in memory in %.2f s\n", Entries, Seconds(start));
    std::printf("rtree: index memory %.1f bytes per entry (target < 64)\n", double(tree.StorageSize()) / Entries);

    start = Clock::now();
    int64_t found = 0;
    // FindNext takes no window: the tree itself keeps the query's place, so one query must finish
    // before the next starts. The ids run from 0, which leaves -1 free to mark the end.
    for (const auto& w : windows)
        for (int32_t v = tree.FindFirst(w); v != -1; v = tree.FindNext())
            ++found;
    const double treeTime = Seconds(start) / Queries;
    std::printf("rtree: %d window queries, %.1f entries each (%.4f%%), %.2f us per query\n", Queries,
                double(found) / Queries, 100.0 * found / Queries / Entries, treeTime * 1e6);

    // The scan is far slower; a sample of the same windows gives its rate.
    constexpr int32_t ScanQueries = 500;
    start = Clock::now();
    int64_t scanned = 0, treeSample = 0;
    for (int32_t q = 0; q < ScanQueries; ++q) {
        const auto& w = windows[q];
        // The comparisons are closed, so boxes that only touch count as meeting.
        for (const auto& e : extents)
            if (e.XMin <= w.XMax && e.XMax >= w.XMin && e.YMin <= w.YMax && e.YMax >= w.YMin)
                ++scanned;
    }
    const double scanTime = Seconds(start) / ScanQueries;
    // Runs after scanTime is taken, so the index's count for the sample adds nothing to the scan's
    // time.
    for (int32_t q = 0; q < ScanQueries; ++q)
        for (int32_t v = tree.FindFirst(windows[q]); v != -1; v = tree.FindNext())
            ++treeSample;
    // Compares the totals over the 500 windows, not the ids found.
    std::printf("rtree: linear scan %.2f us per query (%s results as the index on the sample)\n", scanTime * 1e6,
                scanned == treeSample ? "same" : "DIFFERENT");
    std::printf("rtree: queries %.0fx faster than the scan (target >= 100x)\n", scanTime / treeTime);

    const std::string path = (std::filesystem::temp_directory_path() / "gevra-bench.rtree").string();
    std::filesystem::remove(path);
    {
        // The inner block destroys this tree before its file is removed below.
        TGIS_RTree file(path);
        start = Clock::now();
        for (int32_t i = 0; i < Entries; ++i)
            file.Insert(extents[i], i);
        // Inside the timed span, so its cost counts towards the build.
        file.SetClean(true);
        std::printf("rtree: built %d entries in a file in %.2f s, %.1f bytes per entry\n", Entries, Seconds(start),
                    double(file.StorageSize()) / Entries);
        start = Clock::now();
        found = 0;
        for (const auto& w : windows)
            for (int32_t v = file.FindFirst(w); v != -1; v = file.FindNext())
                ++found;
        std::printf("rtree: file index %.2f us per query\n", Seconds(start) / Queries * 1e6);
    }
    std::filesystem::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each result as soon as it is printed, even through a pipe; it has to be
    // set before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    // Skipping the shapefile part takes both arguments, a folder and then "rtree"; the R-tree part
    // uses the temporary directory whatever the folder.
    if (argc < 3 || std::string(argv[2]) != "rtree")
        BenchShapefile(folder);
    BenchRTree();
    return 0;
}
