// Measures, point-in-polygon, clipping and interpolation checked against
// shapely over generated polygons with holes and islands and generated lines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "kernel/gis_numbers.h"
#include "support/test_support.h"
#include "vector/shape_arc.h"
#include "vector/shape_polygon.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A star-shaped ring around (cx, cy); `clockwise` chooses the orientation.
void AddRing(TGIS_ShapePolygon& p, std::mt19937& rng, double cx, double cy, double r, bool clockwise)
{
    // Radii between half r and r keep nested rings apart. With as few as 5 vertices an edge comes
    // no nearer the centre than 0.5 * cos(36°) = 0.404 r, so a hole drawn at 0.3 r stays strictly
    // inside its outer ring.
    std::uniform_real_distribution<double> radius(0.5 * r, r);
    const int n = 5 + static_cast<int>(rng() % 12);
    p.AddPart();
    for (int i = 0; i < n; ++i) {
        // Negative angles run clockwise with Y upwards. The first point is not repeated at the
        // end, because the polygon closes its rings itself.
        const double a = (clockwise ? -1 : 1) * 2 * kPi * i / n;
        const double rr = radius(rng);
        p.AddPoint(GisPoint(cx + rr * std::cos(a), cy + rr * std::sin(a)));
    }
}

std::string Num(double v)
{
    // 17 significant digits bring a double back unchanged when the script parses it, so the text
    // file adds no error of its own.
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

} // namespace

TEST(ShapeOracle, PolygonsAndLinesAgreeWithShapely)
{
    // The fixed seed makes a failure repeatable. All cases share this generator, so one more draw
    // anywhere shifts every case after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream cases;
    for (int k = 0; k < 60; ++k) {
        TGIS_ShapePolygon p;
        const double cx = unit(rng) * 1000, cy = unit(rng) * 1000, r = 10 + unit(rng) * 100;
        AddRing(p, rng, cx, cy, r, true);
        // The conditions nest: a k divisible by 4 is also even, so an island always has a hole
        // around it. At k = 20 all four rings are made.
        if (k % 2 == 0)
            AddRing(p, rng, cx, cy, r * 0.3, false); // hole
        if (k % 4 == 0)
            AddRing(p, rng, cx, cy, r * 0.1, true); // island inside the hole
        if (k % 5 == 0)
            AddRing(p, rng, cx + 3 * r, cy, r * 0.5, true); // a second outer ring

        std::string wkt = p.ExportToWKT();
        const TGIS_Point c = p.GetCentroid();
        // Each record is a kind letter, the WKT and then numbers, split by '|'. The script reads
        // the numbers by position, so both sides must change together.
        cases << "P|" << wkt << "|" << Num(p.GetArea()) << "|" << Num(p.GetLength()) << "|" << Num(c.X) << "|"
              << Num(c.Y) << "\n";
        for (int j = 0; j < 10; ++j) {
            // Offsets reach 1.1 r each way, so some of the points fall outside the ring.
            const TGIS_Point q = GisPoint(cx + (unit(rng) - 0.5) * 2.2 * r, cy + (unit(rng) - 0.5) * 2.2 * r);
            cases << "I|" << wkt << "|" << Num(q.X) << "|" << Num(q.Y) << "|" << (GisPointInPolygon(q, &p, -1) ? 1 : 0)
                  << "\n";
        }
        // Each side lies up to r from the centre in its own direction, so the extent always holds
        // (cx, cy) and is never inverted.
        const TGIS_Extent e = GisExtent(cx - r * unit(rng), cy - r * unit(rng), cx + r * unit(rng), cy + r * unit(rng));
        std::unique_ptr<TGIS_Shape> clipped = p.ClipToExtent(e);
        // A null clip is written as area 0, which is what shapely gives for an empty intersection.
        cases << "C|" << wkt << "|" << Num(e.XMin) << "|" << Num(e.YMin) << "|" << Num(e.XMax) << "|" << Num(e.YMax)
              << "|" << Num(clipped ? clipped->GetArea() : 0) << "\n";
        const TGIS_Point interior = p.GetInteriorPoint();
        cases << "N|" << wkt << "|" << Num(interior.X) << "|" << Num(interior.Y) << "\n";
    }
    for (int k = 0; k < 40; ++k) {
        TGIS_ShapeArc line;
        line.AddPart();
        const int n = 2 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i)
            line.AddPoint(GisPoint(unit(rng) * 100, unit(rng) * 100));
        const std::string wkt = line.ExportToWKT();
        // The distance is a share of the length, so the point stays on the line, where shapely's
        // interpolate is comparable.
        const double d = unit(rng) * line.GetLength();
        TGIS_Point at;
        line.GetPointAtDistance(-1, at, d, 0);
        const TGIS_Point q = GisPoint(unit(rng) * 100, unit(rng) * 100);
        cases << "L|" << wkt << "|" << Num(line.GetLength()) << "|" << Num(d) << "|" << Num(at.X) << "|" << Num(at.Y)
              << "|" << Num(q.X) << "|" << Num(q.Y) << "|" << Num(line.Distance(q, 0)) << "\n";
    }

    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.txt"), cases.str());
    // Values may differ by 1e-6 of the larger one, or by 1e-6 outright below 1: an area of 20000
    // may be off by 0.02. Query points within 1e-9 of a boundary are not judged.
    testsupport::WriteFile(dir.file("check.py"), R"PY(
import sys
from shapely import wkt
from shapely.geometry import Point, box
bad = 0
def close(a, b, tol=1e-6):
    return abs(a - b) <= tol * max(1.0, abs(a), abs(b))
def report(*a):
    global bad
    bad += 1
    if bad < 20:
        print(*a)
def fix(g):
    # even-odd reading of all rings, as the kernel reads them
    from shapely.geometry import Polygon
    from functools import reduce
    parts = list(g.geoms) if g.geom_type == 'MultiPolygon' else [g]
    rings = [Polygon(r) for p in parts for r in ([p.exterior] + list(p.interiors))]
    return reduce(lambda a, b: a.symmetric_difference(b), rings)
for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('|')
    kind, g = f[0], wkt.loads(f[1])
    v = [float(x) for x in f[2:]]
    if kind == 'P':
        s = fix(g)
        if not close(s.area, v[0]): report('area', f[1][:60], s.area, v[0])
        if not close(g.boundary.length, v[1]): report('length', v[1])
        if not (close(s.centroid.x, v[2]) and close(s.centroid.y, v[3])): report('centroid', s.centroid, v[2], v[3])
    elif kind == 'I':
        s = fix(g)
        p = Point(v[0], v[1])
        if s.boundary.distance(p) > 1e-9 and s.contains(p) != bool(v[2]): report('inside', v)
    elif kind == 'C':
        s = fix(g).intersection(box(v[0], v[1], v[2], v[3]))
        if not close(s.area, v[4], 1e-6): report('clip', s.area, v[4])
    elif kind == 'N':
        s = fix(g)
        if not s.buffer(1e-9).contains(Point(v[0], v[1])): report('interior', v)
    elif kind == 'L':
        if not close(g.length, v[0]): report('line length', g.length, v[0])
        q = g.interpolate(v[1])
        if not (close(q.x, v[2]) and close(q.y, v[3])): report('interpolate', q, v[2], v[3])
        if not close(g.distance(Point(v[4], v[5])), v[6]): report('distance', v)
print('BAD', bad)
)PY");
    std::string out, err;
    const int rc =
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err);
    // The exit code covers only the script itself, such as a failed import of shapely. Mismatches
    // still exit with 0 and are counted in the last line printed.
    ASSERT_EQ(rc, 0) << err;
    // The space before the zero matters: "BAD 10" does not contain "BAD 0".
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}
