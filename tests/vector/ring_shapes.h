#pragma once
// Shapes for tests: polygons given as lists of rings, lines, points, and
// random shapes on a coarse grid.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace ringshapes {

using Ring = std::vector<TGIS_Point>;

// A polygon of the rings, each closed as AddPoint closes it.
inline std::unique_ptr<TGIS_ShapePolygon> Polygon(const std::vector<Ring>& rings)
{
    auto p = std::make_unique<TGIS_ShapePolygon>();
    for (const Ring& r : rings) {
        p->AddPart();
        for (const TGIS_Point& q : r)
            p->AddPoint(q);
    }
    return p;
}

inline std::unique_ptr<TGIS_ShapeArc> Arc(const std::vector<Ring>& parts)
{
    auto a = std::make_unique<TGIS_ShapeArc>();
    for (const Ring& r : parts) {
        a->AddPart();
        for (const TGIS_Point& q : r)
            a->AddPoint(q);
    }
    return a;
}

// A point for one point, a multipoint for more.
inline std::unique_ptr<TGIS_Shape> Points(const Ring& points)
{
    std::unique_ptr<TGIS_Shape> s;
    if (points.size() == 1)
        s = std::make_unique<TGIS_ShapePoint>();
    else
        s = std::make_unique<TGIS_ShapeMultiPoint>();
    s->AddPart();
    for (const TGIS_Point& q : points)
        s->AddPoint(q);
    return s;
}

// The nine cells as 'F' or the dimension, asked one cell at a time.
inline std::string Matrix(TGIS_Topology& t, const TGIS_Shape* a, const TGIS_Shape* b)
{
    std::string m;
    for (int i = 0; i < 9; ++i) {
        std::string p(static_cast<std::size_t>(i) + 1, '*');
        char cell = '?';
        for (char c : {'F', '0', '1', '2'}) {
            p[static_cast<std::size_t>(i)] = c;
            if (t.Relate(a, b, p)) {
                cell = c;
                break;
            }
        }
        m += cell;
    }
    return m;
}

constexpr double kPi = 3.14159265358979323846;

// A jittered star with its vertices on whole units, so that shared
// vertices, collinear overlaps and touching rings are common; clockwise,
// or counter-clockwise for a hole.
inline Ring GridStar(std::mt19937& rng, double cx, double cy, double r, int n, bool hole = false)
{
    Ring ring;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < n; ++i) {
        const double a = (hole ? 2 : -2) * kPi * i / n;
        const double rr = r * (0.5 + 0.5 * unit(rng));
        ring.push_back(GisPoint(std::round(cx + rr * std::cos(a)), std::round(cy + rr * std::sin(a))));
    }
    return ring;
}

// A wavy clockwise ring of many vertices, as real borders are: long runs
// going the same way, with turns between them.
inline Ring Wavy(std::mt19937& rng, double cx, double cy, double r, int n)
{
    Ring ring;
    const double phase = std::uniform_real_distribution<double>(0, 2 * kPi)(rng);
    for (int i = 0; i < n; ++i) {
        const double a = -2 * kPi * i / n;
        const double rr = r * (1 + 0.15 * std::sin(5 * a + phase));
        ring.push_back(GisPoint(cx + rr * std::cos(a), cy + rr * std::sin(a)));
    }
    return ring;
}

// A grid star within 0..grid, sometimes with a hole, sometimes with a
// second star anywhere (apart, touching or overlapping the first).
inline std::unique_ptr<TGIS_ShapePolygon> RandomPolygon(std::mt19937& rng, int grid)
{
    std::uniform_int_distribution<int> at(0, grid), size(2, grid / 2);
    std::vector<Ring> rings;
    const double cx = at(rng), cy = at(rng), r = size(rng);
    rings.push_back(GridStar(rng, cx, cy, r, 3 + static_cast<int>(rng() % 8)));
    if (rng() % 3 == 0)
        rings.push_back(GridStar(rng, cx, cy, r / 3, 3 + static_cast<int>(rng() % 4), true));
    if (rng() % 4 == 0)
        rings.push_back(GridStar(rng, at(rng), at(rng), size(rng), 4));
    return Polygon(rings);
}

// Shapes of every kind within 0..grid: 0 a point, 1 three points, 2 a line
// of up to four vertices, 3 two such lines, otherwise a random polygon.
inline std::unique_ptr<TGIS_Shape> RandomShape(std::mt19937& rng, int kind, int grid)
{
    std::uniform_int_distribution<int> at(0, grid);
    auto point = [&]() { return GisPoint(at(rng), at(rng)); };
    switch (kind) {
    case 0: return Points({point()});
    case 1: return Points({point(), point(), point()});
    case 2:
    case 3: {
        std::vector<Ring> parts;
        for (int p = 0; p < (kind == 3 ? 2 : 1); ++p) {
            Ring line = {point()};
            for (int i = 0; i < 3; ++i) {
                const TGIS_Point q = point();
                if (q.X != line.back().X || q.Y != line.back().Y)
                    line.push_back(q);
            }
            if (line.size() < 2)
                line.push_back(GisPoint(line[0].X + 1, line[0].Y));
            parts.push_back(line);
        }
        return Arc(parts);
    }
    default: return RandomPolygon(rng, grid);
    }
}

// A polygon that breaks every rule: one or two rings of random vertices
// within 0..100 that cross themselves and each other, sometimes beside a
// small ring far away (which widens the extent, as a stray island does).
inline std::unique_ptr<TGIS_ShapePolygon> SelfCrossingPolygon(std::mt19937& rng)
{
    std::uniform_real_distribution<double> at(0, 100);
    std::vector<Ring> rings;
    const int count = 1 + static_cast<int>(rng() % 2);
    for (int k = 0; k < count; ++k) {
        Ring ring;
        const int n = 4 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            ring.push_back(GisPoint(at(rng), at(rng)));
        rings.push_back(ring);
    }
    if (rng() % 3 == 0) {
        const double x = -100 - at(rng), y = at(rng) - 50;
        rings.push_back({GisPoint(x, y), GisPoint(x, y + 1), GisPoint(x + 1, y)});
    }
    return Polygon(rings);
}

} // namespace ringshapes
