#include "vector/ring_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const std::uint8_t* bytes(const std::vector<TGIS_Point>& points)
{
    return reinterpret_cast<const std::uint8_t*>(points.data());
}

bool sameBits(const std::vector<TGIS_Point>& a, const std::vector<TGIS_Point>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Rings around, on, just inside and just outside the sides of each extent,
// closed as a shapefile closes them: a circle, a box with sides on the
// extent's lines, a single point repeated, a sliver of vertical and
// horizontal edges, each at scales from 1e-31 to 1e12.
std::vector<std::vector<TGIS_Point>> ringsNear(const TGIS_Extent& e, std::mt19937_64& random)
{
    std::vector<std::vector<TGIS_Point>> rings;
    const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
    std::uniform_real_distribution<double> unit(-0.3, 1.3);
    auto close = [&](std::vector<TGIS_Point> r) {
        r.push_back(r.front());
        rings.push_back(std::move(r));
    };
    // Coordinates on a side, a step off it either way, and the points
    // between.
    const double xs[] = {e.XMin,
                         std::nextafter(e.XMin, -1e308),
                         std::nextafter(e.XMin, 1e308),
                         e.XMin + 1e-30,
                         e.XMin + 1e-29,
                         e.XMin - 1e-29,
                         e.XMin + w / 3,
                         e.XMax,
                         std::nextafter(e.XMax, 1e308),
                         std::nextafter(e.XMax, -1e308),
                         e.XMax + 1e-29,
                         e.XMax + w,
                         e.XMin - w};
    const double ys[] = {e.YMin,
                         std::nextafter(e.YMin, -1e308),
                         std::nextafter(e.YMin, 1e308),
                         e.YMin + 1e-30,
                         e.YMin + 1e-29,
                         e.YMin + h / 2,
                         e.YMax,
                         std::nextafter(e.YMax, 1e308),
                         e.YMax + h,
                         e.YMin - h};
    for (const double x : xs)
        for (const double y : ys) {
            close({{x, y}});
            close({{x, y}, {x, y}, {x, y}});
            for (const double r : {w * 1e-9, w / 20, w / 2}) {
                std::vector<TGIS_Point> circle;
                for (int k = 0; k < 13; ++k)
                    circle.push_back({x + r * std::cos(k * 0.5), y + r * std::sin(k * 0.5)});
                close(circle);
                // A box with one corner on the point, sides along the axes.
                close({{x, y}, {x + r, y}, {x + r, y + r}, {x, y + r}});
                close({{x, y}, {x - r, y}, {x - r, y - r}, {x, y - r}});
            }
        }
    for (int i = 0; i < 400; ++i) {
        std::vector<TGIS_Point> r;
        const int n = 1 + i % 9;
        const double cx = e.XMin + w * unit(random), cy = e.YMin + h * unit(random);
        const double size = std::ldexp(1.0, -int(random() % 40)) * (w + h);
        for (int k = 0; k < n; ++k)
            r.push_back({cx + size * unit(random), cy + size * unit(random)});
        close(r);
    }
    return rings;
}

} // namespace

// The box of a ring holds its points, and the first of equal ones: a -0
// after a 0 leaves the 0, as a shape's own box does.
TEST(RingClip, BoxKeepsTheFirstOfEqualCoordinates)
{
    const std::vector<TGIS_Point> ring = {{0.0, 5}, {-0.0, 7}, {3, -0.0}, {3, 0.0}, {1, 9}};
    const TGIS_RingBox b = GisRingBox(bytes(ring), int(ring.size()));
    EXPECT_TRUE(b.Plain);
    EXPECT_FALSE(std::signbit(b.XMin));
    EXPECT_TRUE(std::signbit(b.YMin));
    EXPECT_EQ(b.XMax, 3);
    EXPECT_EQ(b.YMax, 9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::vector<TGIS_Point>& odd :
         {std::vector<TGIS_Point>{{1, 1}, {nan, 2}}, std::vector<TGIS_Point>{{1, 1}, {2, 1e301}}}) {
        EXPECT_FALSE(GisRingBox(bytes(odd), int(odd.size())).Plain);
        EXPECT_EQ(GisRingCut(GisRingBox(bytes(odd), int(odd.size())), GisExtent(-1e9, -1e9, 1e9, 1e9)),
                  TGIS_RingCut::Crosses);
    }
}

// Where the box tells the cut, the walk gives just that, bit for bit: the
// ring's points (and the closing copies of its first) for one inside, no
// point for one beyond a side. Rings on, a step off and 1e-30 off every
// side, at every scale; the closing copies as a piece of the interior
// point search carries them.
TEST(RingClip, KnownCutsAreWhatTheWalkGives)
{
    std::mt19937_64 random(7);
    const TGIS_Extent extents[] = {GisExtent(0, 0, 100, 50),           GisExtent(-3.5, 2.25, 1e-3, 9),
                                   GisExtent(0, 0, 1e-31, 1e-31),      GisExtent(1e12, -1e12, 1e12 + 1, -1e12 + 0.5),
                                   GisExtent(-1e-20, 0, 1e-20, 3e-20), GisExtent(5, 5, 5, 5),
                                   GisExtent(0, 0, 1e200, 1e-200)};
    int inside = 0, outside = 0, crossing = 0;
    for (const TGIS_Extent& e : extents)
        for (const std::vector<TGIS_Point>& ring : ringsNear(e, random))
            for (const int closings : {0, 2}) {
                const std::int32_t n = std::int32_t(ring.size());
                std::vector<TGIS_Point> walked;
                GisClipRingLiangBarsky(bytes(ring), n, closings, e, walked);
                const TGIS_RingCut cut = GisRingCut(GisRingBox(bytes(ring), n), e);
                const auto where = [&] {
                    return ::testing::Message() << e.XMin << " " << e.YMin << " " << e.XMax << " " << e.YMax
                                                << ": ring of " << n << " from " << ring[0].X << " " << ring[0].Y;
                };
                if (cut == TGIS_RingCut::Inside) {
                    std::vector<TGIS_Point> expected = ring;
                    expected.insert(expected.end(), std::size_t(closings), ring.front());
                    EXPECT_TRUE(sameBits(walked, expected)) << where();
                    ++inside;
                } else if (cut == TGIS_RingCut::Outside) {
                    EXPECT_TRUE(walked.empty()) << where();
                    ++outside;
                } else
                    ++crossing;
            }
    // The cases above reach all three answers often.
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 500);
    EXPECT_GT(crossing, 500);
}

// A ring beyond a side by less than the walk's rounding can see, or within
// 1e-30 of the left side, is left to the walk.
TEST(RingClip, CloseCallsAreWalked)
{
    const TGIS_Extent e = GisExtent(0, 0, 10, 10);
    auto cutOf = [&](std::vector<TGIS_Point> ring) {
        ring.push_back(ring.front());
        return GisRingCut(GisRingBox(bytes(ring), int(ring.size())), e);
    };
    EXPECT_EQ(cutOf({{1, 1}, {2, 1}, {2, 2}}), TGIS_RingCut::Inside);
    EXPECT_EQ(cutOf({{1e-31, 1}, {2, 1}, {2, 2}}), TGIS_RingCut::Crosses);
    EXPECT_EQ(cutOf({{10, 10}, {9, 10}, {9, 9}}), TGIS_RingCut::Inside);
    EXPECT_EQ(cutOf({{11, 1}, {12, 1}, {12, 2}}), TGIS_RingCut::Outside);
    EXPECT_EQ(cutOf({{std::nextafter(10.0, 11.0), 1}, {1e6, 1}, {1e6, 2}}), TGIS_RingCut::Crosses);
    EXPECT_EQ(cutOf({{11, 11}, {12, 11}, {12, 12}}), TGIS_RingCut::Outside);
    // Beside the extent's top right corner, across its top side's height:
    // the walk turns at the corner.
    const std::vector<TGIS_Point> beside = {{11, 5}, {12, 5}, {12, 20}, {11, 20}, {11, 5}};
    EXPECT_EQ(cutOf(beside), TGIS_RingCut::Crosses);
    std::vector<TGIS_Point> walked;
    GisClipRingLiangBarsky(bytes(beside), int(beside.size()), 0, e, walked);
    EXPECT_FALSE(walked.empty());
}
