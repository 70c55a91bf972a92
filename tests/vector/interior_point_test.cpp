#include "vector/interior_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/vector/ring_shapes.h"
#include "vector/shape_polygon.h"

namespace {

using ringshapes::Ring;

// The rings as a shapefile record may hold them: left open, under a box
// stretched by `slack` on every side.
struct OpenRecord {
    std::vector<std::uint8_t> Bytes;
    explicit OpenRecord(const std::vector<Ring>& rings, double slack)
    {
        std::int32_t count = 0;
        TGIS_Extent box = GisExtent(1e308, 1e308, -1e308, -1e308);
        for (const Ring& r : rings) {
            count += std::int32_t(r.size());
            for (const TGIS_Point& q : r)
                box = GisExtent(std::min(box.XMin, q.X - slack), std::min(box.YMin, q.Y - slack),
                                std::max(box.XMax, q.X + slack), std::max(box.YMax, q.Y + slack));
        }
        const auto parts = std::int32_t(rings.size());
        Bytes.resize(40 + 4 * rings.size() + 16 * std::size_t(count));
        std::memcpy(Bytes.data(), &box, 32);
        std::memcpy(Bytes.data() + 32, &parts, 4);
        std::memcpy(Bytes.data() + 36, &count, 4);
        std::int32_t start = 0;
        std::uint8_t* at = Bytes.data() + 40 + 4 * rings.size();
        for (std::size_t i = 0; i < rings.size(); ++i) {
            std::memcpy(Bytes.data() + 40 + 4 * i, &start, 4);
            start += std::int32_t(rings[i].size());
            std::memcpy(at, rings[i].data(), 16 * rings[i].size());
            at += 16 * rings[i].size();
        }
    }
};

Ring circle(double cx, double cy, double r, int n, bool clockwise)
{
    Ring ring;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n * (clockwise ? -1 : 1);
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

Ring square(double x, double y, double side, bool clockwise)
{
    if (clockwise)
        return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}};
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Islands on a circle, every few with a lake: the centroid lies in the sea
// and the search runs many rounds.
std::vector<Ring> archipelago(double cx, double cy, double radius, int islands, int points, int lakeEvery)
{
    std::vector<Ring> rings;
    const double r = 0.8 * M_PI * radius / islands;
    for (int k = 0; k < islands; ++k) {
        const double a = 2 * M_PI * k / islands;
        const double ix = cx + radius * std::cos(a), iy = cy + radius * std::sin(a);
        rings.push_back(circle(ix, iy, r, points, true));
        if (lakeEvery > 0 && k % lakeEvery == 0)
            rings.push_back(circle(ix, iy, r / 2, points / 2 + 3, false));
    }
    return rings;
}

struct Case {
    std::string Name;
    std::vector<Ring> Rings;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back({"archipelago", archipelago(500, 500, 300, 40, 50, 4)});
    all.push_back({"archipelago off the origin", archipelago(-7.25e6, 3.5e6, 1e3, 25, 31, 3)});
    all.push_back({"archipelago near zero", archipelago(1e-3, -2e-3, 1e-3, 12, 17, 0)});
    all.push_back({"touching islands", archipelago(0, 0, 10, 60, 9, 2)});
    // Squares on a grid around an empty middle: centroids and cuts fall on
    // the squares' sides and corners.
    {
        std::vector<Ring> grid;
        for (int i = -3; i <= 3; ++i)
            for (int j = -3; j <= 3; ++j)
                if (std::abs(i) == 3 || std::abs(j) == 3 || (i == 1 && j == -1))
                    grid.push_back(square(i * 4, j * 4, i == j ? 4 : 2, (i + j) % 2 == 0));
        all.push_back({"grid of squares", grid});
    }
    all.push_back({"donut", {square(0, 0, 10, true), square(2, 2, 6, false)}});
    all.push_back({"U", {{{0, 0}, {0, 10}, {2, 10}, {2, 2}, {8, 2}, {8, 10}, {10, 10}, {10, 0}}}});
    {
        // A spiral arm: the centroid lies between its turns.
        Ring spiral;
        for (int k = 0; k <= 200; ++k) {
            const double a = k * 0.08, r = 1 + a;
            spiral.push_back({r * std::cos(a), r * std::sin(a)});
        }
        for (int k = 200; k >= 0; --k) {
            const double a = k * 0.08, r = 1.4 + a;
            spiral.push_back({r * std::cos(a), r * std::sin(a)});
        }
        all.push_back({"spiral", {spiral}});
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(0, 100);
    for (int i = 0; i < 40; ++i) {
        // Crossing rings of a few random points, and rings in the holes of
        // others: every kind of piece.
        std::vector<Ring> rings;
        const int count = 1 + i % 7;
        for (int k = 0; k < count; ++k) {
            Ring r;
            const int n = 3 + int(random() % 9);
            for (int m = 0; m < n; ++m)
                r.push_back({coordinate(random), coordinate(random)});
            rings.push_back(r);
        }
        if (i % 3 == 0)
            rings.push_back(circle(coordinate(random), coordinate(random), 5, 12, false));
        all.push_back({"random " + std::to_string(i), rings});
    }
    return all;
}

} // namespace

// The search by rings finds the point the search by clipped shapes finds,
// bit for bit, and finds it by itself on all but the degenerate cases: for
// polygons as built in memory, for records whose rings are left open, and
// for records whose box is wider than their points; a search kept for
// every case, as a drawing pass keeps one, finds the same.
TEST(InteriorPoint, ByRingsIsTheSearchByPieces)
{
    int byRings = 0, total = 0;
    TGIS_InteriorPointSearch kept;
    for (const Case& c : cases()) {
        const OpenRecord open(c.Rings, 0), loose(c.Rings, 3.5);
        const std::pair<const char*, std::unique_ptr<TGIS_ShapePolygon>> shapes[] = {
            {"closed", ringshapes::Polygon(c.Rings)},
            {"open", std::make_unique<TGIS_ShapePolygon>(nullptr, open.Bytes.data(), open.Bytes.size(), true)},
            {"loose box", std::make_unique<TGIS_ShapePolygon>(nullptr, loose.Bytes.data(), loose.Bytes.size(), true)}};
        for (const auto& [how, polygon] : shapes) {
            SCOPED_TRACE(c.Name + ", " + how);
            const TGIS_Point fast = polygon->GetInteriorPoint(), plain = polygon->GetInteriorPointPlain();
            EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0)
                << fast.X << " " << fast.Y << " against " << plain.X << " " << plain.Y;
            const TGIS_Point again = polygon->GetInteriorPoint(kept);
            EXPECT_EQ(std::memcmp(&again, &plain, sizeof again), 0);
            if (GisPointInPolygon(polygon->GetCentroid(), polygon.get(), -1))
                continue;
            ++total;
            TGIS_Point found;
            if (GisInteriorPointByRings(*polygon, found)) {
                ++byRings;
                EXPECT_EQ(std::memcmp(&found, &plain, sizeof found), 0);
            }
        }
    }
    EXPECT_GE(total, 60);
    EXPECT_GE(byRings, total - 6);
}

// The point of an archipelago lies on an island, not in the lake of one.
TEST(InteriorPoint, ArchipelagoPointIsOnLand)
{
    const std::unique_ptr<TGIS_ShapePolygon> polygon = ringshapes::Polygon(archipelago(500, 500, 300, 40, 50, 1));
    const TGIS_Point p = polygon->GetInteriorPoint();
    EXPECT_TRUE(GisPointInPolygon(p, polygon.get(), -1));
    EXPECT_GT(std::hypot(p.X - 500, p.Y - 500), 250);
}
