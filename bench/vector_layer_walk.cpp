// Walks a layer of 1,000,000 two-point lines kept as shapefile records, the
// way a file layer serves them: one reusable shape re-initialised on each
// record's bytes. Times a walk by extent, a walk by an attribute query and a
// full walk that reads every point, against a plain loop over the same
// record bytes, and counts the heap allocations made during the walks.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "bench/allocation_counter.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr std::size_t kRecordSize = 40 + 4 + 2 * 16;

class RecordLayer : public TGIS_LayerVector {
public:
    RecordLayer()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> coord(0, 10000);
        bytes_.resize(kRecords * kRecordSize);
        values_.resize(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            std::uint8_t* r = bytes_.data() + static_cast<std::size_t>(i) * kRecordSize;
            const double x = coord(rng), y = coord(rng);
            const double pts[4] = {x, y, x + 5, y + 5};
            const double box[4] = {x, y, x + 5, y + 5};
            const std::int32_t counts[3] = {1, 2, 0};
            std::memcpy(r, box, 32);
            std::memcpy(r + 32, counts, 12);
            std::memcpy(r + 44, pts, 32);
            values_[static_cast<std::size_t>(i)] = i % 100;
        }
        AddFieldInternal("V", gisFieldTypeNumber, 5, 0, true, 0);
        Extent = GisExtent(0, 0, 10005, 10005);
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    void MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted, const std::string& pattern,
                   const TGIS_Shape* shape) override
    {
        PrepareCursor(extent, query, skipDeleted, pattern, shape);
        record_ = -1;
        MoveNext();
    }

    void MoveNext() override
    {
        while (++record_ < kRecords) {
            const std::uint8_t* r = bytes_.data() + static_cast<std::size_t>(record_) * kRecordSize;
            reusable_.Initialize(nullptr, r, kRecordSize, true, record_ + 1, this);
            if (MatchesFilter(&reusable_))
                return;
        }
    }

    bool Eof() override { return record_ >= kRecords; }
    TGIS_Shape* GetCurrentShape() override { return Eof() ? nullptr : &reusable_; }
    Variant GetStoredValue(TGIS_Shape* shape, int) override
    {
        return Variant(values_[static_cast<std::size_t>(shape->Uid - 1)]);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<int> values_;
    TGIS_ShapeArc reusable_;
    int record_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    RecordLayer layer;
    using clock = std::chrono::steady_clock;

    // The plain read: every point of every record straight from the bytes.
    auto t0 = clock::now();
    double plainSum = 0;
    const std::uint8_t* data = layer.Bytes().data();
    for (int i = 0; i < kRecords; ++i) {
        const std::uint8_t* r = data + static_cast<std::size_t>(i) * kRecordSize;
        std::int32_t n;
        std::memcpy(&n, r + 36, 4);
        for (std::int32_t k = 0; k < n; ++k) {
            double xy[2];
            std::memcpy(xy, r + 44 + 16 * k, 16);
            plainSum += xy[0] + xy[1];
        }
    }
    const double plain = Seconds(t0);

    bench::g_counting = true;
    t0 = clock::now();
    double walkSum = 0;
    long walked = 0;
    for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent()); s; s = layer.FindNext()) {
        ++walked;
        for (std::int32_t part = 0; part < s->GetNumParts(); ++part)
            for (std::int32_t k = 0; k < s->GetPartSize(part); ++k) {
                const TGIS_Point p = s->GetPoint(part, k);
                walkSum += p.X + p.Y;
            }
    }
    const double full = Seconds(t0);
    const long fullAllocations = bench::g_allocations.exchange(0);

    t0 = clock::now();
    long inExtent = 0;
    for (TGIS_Shape* s = layer.FindFirst(GisExtent(2000, 2000, 4000, 4000)); s; s = layer.FindNext())
        ++inExtent;
    const double byExtent = Seconds(t0);
    const long extentAllocations = bench::g_allocations.exchange(0);

    t0 = clock::now();
    long matched = 0;
    for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent(), "V < 10"); s; s = layer.FindNext())
        ++matched;
    const double byQuery = Seconds(t0);
    const long queryAllocations = bench::g_allocations.exchange(0);
    bench::g_counting = false;

    std::printf("records                       %d\n", kRecords);
    std::printf("plain record read             %.3f s\n", plain);
    std::printf("full walk, every point        %.3f s  (%.2fx plain)  %ld shapes, %ld allocations\n", full,
                full / plain, walked, fullAllocations);
    std::printf("walk by extent (4%% of area)   %.3f s  %ld shapes, %ld allocations\n", byExtent, inExtent,
                extentAllocations);
    std::printf("walk by query V < 10          %.3f s  %ld shapes, %ld allocations\n", byQuery, matched,
                queryAllocations);
    std::printf("checksums                     %.0f %.0f\n", plainSum, walkSum);
    return plainSum == walkSum ? 0 : 1;
}
