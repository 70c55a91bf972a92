// The topology engine's overlays and repair, judged by region against GEOS
// (shapely): our rings, assembled by their orientation into polygons, must be
// valid and cover the same region as GEOS's answer, with as many outer rings
// and holes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "tests/vector/ring_shapes.h"
#include "vector/layer_shp.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

using ringshapes::Arc;
using ringshapes::Points;
using ringshapes::Polygon;
using ringshapes::RandomPolygon;
using ringshapes::RandomShape;
using ringshapes::Ring;

// The corners run lower left, upper left, upper right, lower right, which is clockwise with y
// pointing up, the direction the checks below expect of an outer ring. The first corner isn't
// repeated at the end.
Ring Box(double x0, double y0, double x1, double y1)
{
    // Box(0, 0, 2, 2) gives (0 0), (0 2), (2 2), (2 0), whose signed area is -4. A Box used as a
    // hole therefore runs the wrong way round, and the repair test below relies on that.
    return {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)};
}

// The shortest text that reads back as the same double.
std::string Num(double v)
{
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // 32 are enough and the error code needs no check.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // std::to_chars writes no terminating zero, so the string has to be cut at the returned end
    // pointer.
    return std::string(buf, r.ptr);
}

// Parts as "x y,x y;x y,..." with each part's points as stored.
std::string Parts(const TGIS_Shape* s)
{
    // A nil result and an empty shape both become "-". The overlay oracle's parts() reads that as
    // no rings at all, and the tables below use the same mark for nil.
    if (!s || s->IsEmpty)
        return "-";
    std::string out;
    for (std::int32_t p = 0; p < s->GetNumParts(); ++p) {
        if (p)
            out += ";";
        for (std::int32_t i = 0; i < s->GetPartSize(p); ++i) {
            const TGIS_Point q = s->GetPoint(p, i);
            // No separator goes before the first point of a part, since Python's float() would
            // fail on the empty piece that split(',') would give. A closed 4 by 4 square comes out
            // as "0 0,0 4,4 4,4 0,0 0".
            out += (i ? "," : "") + Num(q.X) + " " + Num(q.Y);
        }
    }
    return out;
}

// Shoelace sum over one part: negative for a clockwise ring, positive for a counter-clockwise one.
// It is used below only for its sign, to tell outer rings from holes.
double SignedArea(const TGIS_Shape& s, std::int32_t part)
{
    double a = 0;
    const std::int32_t n = s.GetPartSize(part);
    // The loop adds no edge from the last point back to the first, so the part has to be stored
    // closed. For the closed square 0 0, 0 2, 2 2, 2 0, 0 0 the terms are 0, -4, -4 and 0, and
    // half of their sum is -4.
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const TGIS_Point p = s.GetPoint(part, i), q = s.GetPoint(part, i + 1);
        a += p.X * q.Y - q.X * p.Y;
    }
    return a / 2;
}

// The checks shared by the oracle tests. Each case line: kind|op|A|B|ours.
const char* kOracle = R"PY(
import sys
from functools import reduce
from shapely.geometry import Polygon, MultiPolygon, LineString, MultiLineString, Point, MultiPoint
from shapely.ops import unary_union, polygonize, polylabel
from shapely.validation import make_valid

def parts(t):
    if t == '-': return []
    return [[tuple(map(float, p.split())) for p in part.split(',')] for part in t.split(';')]

def signed(r):
    x0, y0 = r[0]
    return sum((r[i][0]-x0)*(r[i+1][1]-y0)-(r[i+1][0]-x0)*(r[i][1]-y0) for i in range(len(r)-1))/2

def crossings(p, rings):
    n = 0
    for r in rings:
        for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
            if (ay <= p.y) != (by <= p.y) and ax + (p.y - ay) * (bx - ax) / (by - ay) > p.x:
                n += 1
    return n

def inside_point(f):
    # where a vertex lies within rounding of another edge, the face has a
    # sliver there; a representative point in the sliver can count its
    # crossings wrong, the point farthest from the face's edges cannot (a
    # face that is a sliver all over, or lies within rounding of its
    # coordinates, weighs nothing, and is left as it is)
    p = f.representative_point()
    minx, miny, maxx, maxy = f.bounds
    size = max(maxx - minx, maxy - miny)
    if size <= 1e-12 * max(map(abs, f.bounds)) or f.area <= 1e-6 * size * size: return p
    if f.boundary.distance(p) > 1e-6 * size: return p
    q = polylabel(f, 1e-3 * size)
    return q if f.contains(q) and f.boundary.distance(q) > f.boundary.distance(p) else p

def evenodd(t):
    # the faces of all rings' noded lines that lie inside an odd number of
    # times, as the kernel reads polygons
    rings = [r for r in parts(t) if len(r) >= 4]
    if not rings: return Polygon()
    lines = unary_union([LineString(r + r[:1]) for r in rings])
    faces = [f for f in polygonize(lines) if crossings(inside_point(f), rings) % 2 == 1]
    return unary_union(faces) if faces else Polygon()

def assemble(t):
    # outer rings clockwise, holes counter-clockwise, each hole in the
    # smallest outer ring that holds it
    rings = parts(t)
    shells = [r for r in rings if signed(r) < 0]
    holes = [r for r in rings if signed(r) > 0]
    polys = [[s, []] for s in shells]
    for h in holes:
        hp = Polygon(h)
        best = None
        for p in polys:
            sp = Polygon(p[0])
            if sp.buffer(1e-9 * max(1, sp.length)).contains(hp) and (best is None or sp.area < Polygon(best[0]).area):
                best = p
        if best is None: return None, len(shells), len(holes)
        best[1].append(h)
    return MultiPolygon([Polygon(s, hs) for s, hs in polys]), len(shells), len(holes)

def counts(g, slack=0):
    # GEOS's own rounding leaves slivers of no area; they are not counted
    polys = [g] if g.geom_type == 'Polygon' else [x for x in getattr(g, 'geoms', []) if x.geom_type == 'Polygon']
    polys = [p for p in polys if not p.is_empty and p.area > slack]
    return len(polys), sum(1 for p in polys for i in p.interiors if Polygon(i).area > slack)

bad = 0
def report(*a):
    global bad
    bad += 1
    if bad < 15: print(*a)

ops = ['union', 'intersection', 'difference', 'symmetric_difference']
for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('|')
    kind = f[0]
    if kind in 'PQ':  # polygon overlay (Q: rings touching at a point may be grouped either way)
        op, a, b, ours = int(f[1]), evenodd(f[2]), evenodd(f[3]), f[4]
        want = getattr(a, ops[op])(b)
        tol = float(f[5]) if len(f) > 5 else 0
        if ours == '-':
            if want.area > 1e-9 * max(1, a.area + b.area): report('missing', line[:200], want.area)
            continue
        got, shells, holes = assemble(ours)
        if got is None or not got.is_valid: report('invalid', line[:300]); continue
        slack = 1e-9 * max(1, a.area + b.area) + tol * (a.length + b.length)
        if got.symmetric_difference(want).area > slack: report('region', op, line[:300], got.symmetric_difference(want).area)
        if kind == 'P' and (shells, holes) != counts(want, slack): report('rings', op, (shells, holes), counts(want), line[:300])
    elif kind == 'U':  # union of a list
        shapes = [evenodd(t) for t in f[1].split('#')]
        want = unary_union(shapes)
        got, shells, holes = assemble(f[2])
        if got is None or not got.is_valid: report('invalid union', line[:200]); continue
        if got.symmetric_difference(want).area > 1e-9 * max(1, want.area) + float(f[3]) * sum(s.length for s in shapes):
            report('union region', got.symmetric_difference(want).area, line[:200])
    elif kind == 'F':  # repair
        src, ours = f[1], f[2]
        want = evenodd(src)
        got, shells, holes = assemble(ours)
        if got is None or not got.is_valid: report('invalid fix', line[:300]); continue
        if got.symmetric_difference(want).area > 1e-9 * max(1, want.area): report('fix region', line[:300])
        if (shells, holes) != counts(want): report('fix rings', (shells, holes), counts(want), line[:300])
    elif kind == 'L':  # arc with polygon or arc
        op, a, b, ours = int(f[1]), MultiLineString(parts(f[2])), f[3], f[4]
        other = evenodd(b[2:]) if b.startswith('P:') else MultiLineString(parts(b[2:]))
        want = getattr(a, ops[op])(other)
        # a line through a polygon's vertex also gives GEOS that point
        if want.geom_type == 'GeometryCollection':
            want = unary_union([g for g in want.geoms if g.geom_type in ('LineString', 'MultiLineString')])
        got = unary_union(MultiLineString(parts(ours))) if ours != '-' else LineString()
        if abs(got.length - want.length) > 1e-7 * max(1, a.length) or (not got.is_empty and got.hausdorff_distance(want) > 1e-7 * max(1, a.length)):
            report('lines', op, line[:300], got.length, want.length)
print('BAD', bad)
)PY";

// Runs an oracle script over the case lines; it prints "BAD 0" when all hold.
void RunOracle(const std::string& cases, const char* script = kOracle)
{
    // The directory object has to live to the end of the function, because the script and its case
    // file are read from it while Python runs.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.txt"), cases);
    testsupport::WriteFile(dir.file("check.py"), script);
    std::string out, err;
    const int rc =
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err);
    // ASSERT_EQ returns from this helper only, which is why the helper is void. The calling test
    // goes on after a failed run, so a test has to make this call last or not depend on its
    // outcome.
    ASSERT_EQ(rc, 0) << err;
    // Python's print puts one space between "BAD" and the count, and a count begins with the digit
    // 0 only when it is zero, so this text can't match "BAD 10". The script's own reports come
    // along in the failure message.
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

} // namespace

// Checks how the tolerance is derived from the extent when none is set, how the two snap distances
// follow from it, and how a tolerance that is set by hand gets limited.
TEST(Topology, ToleranceFollowsTheDataAndStaysInTheEngine)
{
    // One ring, the tolerance expected for it alone, and a label for the failure message.
    struct Case {
        Ring a;
        double want;
        const char* what;
    };
    // With no offset the rule is the extent / 1e14 / cos 45 degrees x 2. For 100000 that is 1e-9,
    // then 1.414e-9, then 2.828e-9. The same square at 5e6 gets ten times as much, and the unit
    // square 2.83e-14.
    const Case cases[] = {
        {Box(0, 0, 100000, 100000), 100000 / 1e14 / 0.7071067811865476 * 2, "100 km: about 2.83e-9"},
        {Box(5e6, 5e6, 5e6 + 100000, 5e6 + 100000), 2.828427124746e-8, "decades above 1000 raise it tenfold"},
        {Box(0, 0, 1, 1), 1 / 1e14 / 0.7071067811865476 * 2, "small"},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so that the tolerance worked out for one ring can't carry
        // over to the next.
        TGIS_Topology t;
        auto p = Polygon({c.a});
        const double need = t.PrepareTolerance(p.get(), nullptr);
        // The margin is relative because the expected values span six decades: a fixed margin that
        // suits 2.8e-8 would accept anything at 2.8e-14.
        EXPECT_NEAR(need, c.want, c.want * 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(t.Tolerance(), need) << c.what;
        // Half the tolerance times cos 45 degrees undoes the factors used to build it. For the 100
        // km square, 2.828e-9 gives a snap distance of 1e-9, and the fine one on the next line is
        // 0.9e-9.
        EXPECT_DOUBLE_EQ(t.SnapDistance(), t.Tolerance() / 2 * 0.7071067811865476);
        EXPECT_DOUBLE_EQ(t.FineSnapDistance(), 0.9 * t.SnapDistance());
    }
    TGIS_Topology t;
    // A tolerance of 10 is more than the height of the box below, so preparing has to cut it down
    // to 0.49 x 4 = 1.96, less than half the thin side. Otherwise opposite edges could fall
    // together.
    t.SetTolerance(10);
    auto thin = Polygon({Box(0, 0, 1000, 4)});
    t.PrepareTolerance(thin.get(), nullptr);
    EXPECT_DOUBLE_EQ(t.Tolerance(), 0.49 * 4) << "capped by 0.49 x the height";
    // A negative tolerance is stored as 0 and not kept or refused, and the snap distance derived
    // from it is then 0 as well.
    t.SetTolerance(-1);
    EXPECT_EQ(t.Tolerance(), 0);
    EXPECT_EQ(t.SnapDistance(), 0);
}

// Hand-made overlays whose part counts and areas can be worked out on paper, so a failure here can
// be understood without running the GEOS comparison.
TEST(Topology, PolygonOverlaysOfTheEdgeCases)
{
    struct Case {
        std::vector<Ring> a, b;
        // The operation codes are those of Combine: 0 union, 1 intersection, 2 difference, 3
        // symmetric difference. The oracle's ops list has the same order, so the code can be
        // written into a case line as it is.
        int op;
        int parts;   // -1: nil
        double area; // of the result
        const char* what;
    };
    // The areas follow from the boxes. A unit hole in a 4 by 4 square leaves 16 - 1 = 15. Two 2 by
    // 2 squares sharing a unit square have the intersection 1 and the symmetric difference 4 + 4 -
    // 2 = 6, in two pieces that touch at points.
    const Case cases[] = {
        {{Box(0, 0, 2, 2)}, {Box(2, 0, 4, 2)}, 0, 1, 8, "a shared edge gives one ring"},
        {{Box(0, 0, 2, 2)}, {Box(0, 0, 2, 2)}, 1, 1, 4, "identical: intersection is A"},
        {{Box(0, 0, 2, 2)}, {Box(0, 0, 2, 2)}, 2, -1, 0, "identical: difference nil"},
        {{Box(0, 0, 2, 2)}, {Box(0, 0, 2, 2)}, 0, 1, 4, "identical: union is A"},
        {{Box(0, 0, 2, 2)}, {Box(2, 2, 4, 4)}, 0, 2, 8, "touching at a vertex keeps two rings"},
        {{Box(0, 0, 4, 4)}, {Box(1, 1, 2, 2)}, 2, 2, 15, "B inside A becomes a hole"},
        {{Box(0, 0, 4, 4)}, {Box(1, 1, 2, 2)}, 3, 2, 15, "symmetric difference: a hole too"},
        {{Box(0, 0, 2, 2)}, {Box(5, 5, 6, 6)}, 1, -1, 0, "disjoint: no intersection"},
        {{Box(0, 0, 2, 2)}, {Box(1, 1, 3, 3)}, 1, 1, 1, "overlap"},
        {{Box(0, 0, 2, 2)}, {Box(1, 1, 3, 3)}, 3, 2, 6, "overlap: two pieces"},
    };
    for (const Case& c : cases) {
        auto a = Polygon(c.a), b = Polygon(c.b);
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), static_cast<std::uint8_t>(c.op), false);
        // A negative part count stands for "no shape": the result has to be a null pointer, not an
        // empty shape, and the checks after this would dereference it.
        if (c.parts < 0) {
            EXPECT_FALSE(r) << c.what;
            continue;
        }
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->GetNumParts(), c.parts) << c.what;
        EXPECT_NEAR(r->GetArea(), c.area, 1e-9) << c.what;
        EXPECT_TRUE(r->IsTopologyClean) << c.what;
        // Part 0 is taken to be an outer ring, so the result has to list the shell before its
        // hole.
        EXPECT_LT(SignedArea(*r, 0), 0) << c.what << ": the outer ring is clockwise";
        // The hole check is switched on by the word "hole" in the label. Rewording a label can
        // turn it off without any test failing, so a new row with a hole needs that word.
        if (c.parts == 2 && std::string(c.what).find("hole") != std::string::npos) {
            EXPECT_GT(SignedArea(*r, 1), 0) << c.what << ": the hole is counter-clockwise";
        }
    }
}

TEST(Topology, CrossingsNearAVertexUseItAndSliversVanish)
{
    // B's edge crosses A's bottom edge a quarter of the fine snap distance
    // from A's vertex (5, 0): the result has that vertex, and none beside it.
    TGIS_Topology t;
    // With a tolerance of 1e-3 the snap distance is about 3.54e-4 and the fine one, f, about
    // 3.18e-4. These are large enough to place points at fractions of f without rounding getting
    // in the way.
    t.SetTolerance(1e-3);
    const double f = t.FineSnapDistance();
    // The point (5, 0) lies in the middle of the straight bottom edge. It adds nothing to the
    // area, so only its use as a snap target can bring it into the results.
    auto a = Polygon({{GisPoint(0, 0), GisPoint(0, 10), GisPoint(10, 10), GisPoint(10, 0), GisPoint(5, 0)}});
    // The first edge of b rises from y = -2 to y = 2 while x grows by 2, so it meets y = 0
    // halfway, at x = 5 + f / 4. That is about 8e-5 from the vertex.
    auto b = Polygon({{GisPoint(5 + f / 4 - 1, -2), GisPoint(5 + f / 4 + 1, 2), GisPoint(12, 2), GisPoint(12, -2)}});
    for (std::uint8_t op : {0, 1, 2}) {
        std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), op, false);
        ASSERT_TRUE(r) << int(op);
        int atVertex = 0, beside = 0;
        // Only part 0 is searched. The vertex may be the start of the ring and so be stored twice,
        // which is why the check below asks for at least one and not for exactly one.
        for (std::int32_t i = 0; i < r->GetPartSize(0); ++i) {
            const TGIS_Point p = r->GetPoint(0, i);
            // The comparison is exact on purpose: the crossing has to take over the vertex's own
            // coordinates. A point that is merely close falls into the branch below and counts as
            // a second vertex.
            if (p.X == 5 && p.Y == 0)
                ++atVertex;
            else if (std::fabs(p.X - 5) < 2 * f && std::fabs(p.Y) < 2 * f)
                ++beside;
        }
        EXPECT_GE(atVertex, 1) << int(op);
        EXPECT_EQ(beside, 0) << int(op);
    }
    // A wedge poking h into A: its doubled area 2 h^2 / (10 + h) is dropped when not
    // above the tolerance.
    for (const auto& [h, kept] : {std::pair{0.05, false}, std::pair{0.1, true}}) {
        // The wedge is 10 + h long and 2 wide at its base, so at A's edge x = 10 it is 2h / (10 +
        // h) wide. For h = 0.05 the doubled area is 0.005 / 10.05, about 5.0e-4 and under 1e-3;
        // for h = 0.1 it is about 2.0e-3 and stays.
        auto wedge = Polygon({{GisPoint(10 - h, 5), GisPoint(20, 6), GisPoint(20, 4)}});
        TGIS_Topology e;
        e.SetTolerance(1e-3);
        std::unique_ptr<TGIS_Shape> r = e.Combine(a.get(), wedge.get(), 1, false);
        if (!kept) {
            EXPECT_EQ(r, nullptr) << h;
            continue;
        }
        ASSERT_NE(r, nullptr) << h;
        // The area is half of the doubled area above: for h = 0.1 it is 0.01 / 10.1, about 9.9e-4.
        EXPECT_NEAR(r->GetArea(), h * h / (10 + h), 1e-9);
    }
}

// Places an edge just inside and just outside the snap range of another one and sees whether the
// union comes out as one ring or as two.
TEST(Topology, NearlyCoincidentEdgesSnapWithinTheFineSnapDistance)
{
    // This engine serves only to learn the fine snap distance that A's extent leads to. The
    // overlays below use engines of their own, which work out their tolerance afresh.
    TGIS_Topology probe;
    auto a = Polygon({Box(0, 0, 1000, 1000)});
    probe.PrepareTolerance(a.get(), nullptr);
    const double f = probe.FineSnapDistance();
    // The factor 0.5 puts the gap inside the fine snap distance and 2.0 puts it outside, so the
    // two rounds have to give different part counts.
    for (double k : {0.5, 2.0}) {
        // B's left edge runs k x the fine snap distance beside A's right edge.
        auto b = Polygon({Box(1000 + k * f, 0, 2000, 1000)});
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> u = t.Combine(a.get(), b.get(), 0, false);
        ASSERT_TRUE(u);
        if (k < 1)
            EXPECT_EQ(u->GetNumParts(), 1) << "within the snap distance the edges are one";
        else
            EXPECT_EQ(u->GetNumParts(), 2) << "beyond it they stay apart";
        // A crossing within the fine snap distance of a vertex reuses it.
        auto c = Polygon({{GisPoint(500, -10), GisPoint(500 + k * f / 4, 0.0 + k * f / 4), GisPoint(510, -10)}});
        // The apex of c rises k x f / 4 above A's bottom edge: f / 8 in the first round and f / 2
        // in the second. Both lie within the fine snap distance, and what is asked here is that
        // the overlay still gives a shape.
        std::unique_ptr<TGIS_Shape> i = t.Combine(a.get(), c.get(), 3, false);
        ASSERT_TRUE(i);
    }
}

// Random polygons through all four operations, 400 pairs and so 1600 cases, each compared with
// GEOS by region and by the number of rings.
TEST(Topology, GeneratedPolygonOverlaysAgreeWithGeos)
{
    // A fixed seed makes a failing case come back on the next run. Drawing one more number
    // anywhere in the loop changes every case after it.
    std::mt19937 rng(25);
    std::ostringstream cases;
    for (int k = 0; k < 400; ++k) {
        auto a = RandomPolygon(rng, 20), b = RandomPolygon(rng, 20);
        for (int op = 0; op < 4; ++op) {
            // Each operation gets an engine of its own, so the tolerance written into the case
            // line is the one that this overlay used.
            TGIS_Topology t;
            std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), static_cast<std::uint8_t>(op), false);
            // The kind P makes the oracle compare the counts of shells and holes as well as the
            // region. The last field is the tolerance; times the length of both outlines, it
            // widens the area that may differ, since snapping moves edges by up to about that
            // much.
            cases << "P|" << op << "|" << Parts(a.get()) << "|" << Parts(b.get()) << "|" << Parts(r.get()) << "|"
                  << Num(t.Tolerance()) << "\n";
        }
    }
    // All cases go to one Python process, since starting the interpreter and loading shapely for
    // each of them would take most of the time.
    RunOracle(cases.str());
}

TEST(Topology, SeededFuzzOfSmallPolygonPairs)
{
    // Random (often invalid) small rings at random scales: each overlay is a
    // valid region equal to GEOS's, or a clear error.
    std::mt19937 rng(2026);
    // The numbers drawn are multiplied by 8 and rounded, so each coordinate is one of nine grid
    // steps. Repeated points, collinear edges and edges that lie on each other then come up often.
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream cases;
    int errors = 0;
    for (int k = 0; k < 1500; ++k) {
        // The grid step runs from 1e-3 to 1e6 and the offset from 1 to 1e7, drawn separately. A
        // step of 0.001 at an offset of 1e7 is among the cases, where few digits are left for the
        // shape itself.
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-3, 6)(rng));
        const double offset = std::pow(10.0, std::uniform_int_distribution<int>(0, 7)(rng));
        auto ring = [&]() {
            Ring r;
            // Three to eight vertices. No check for crossings or repeated points is made, so a
            // ring may be a bow-tie or have no area.
            const int n = 3 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i) {
                // Drawn in sequence: within one argument list the compiler
                // picks the order, and the cases would differ between them.
                const double y = offset + std::round(unit(rng) * 8) * scale;
                const double x = offset + std::round(unit(rng) * 8) * scale;
                r.push_back(GisPoint(x, y));
            }
            return r;
        };
        auto a = Polygon({ring()}), b = Polygon({ring()});
        const int op = static_cast<int>(rng() % 4);
        TGIS_Topology t;
        try {
            // The result is complete before anything is written to the case text, so an overlay
            // that throws leaves no half-written line for the oracle. The kind Q leaves the ring
            // counts unchecked, because pieces that touch at a point may be grouped in more than
            // one way.
            std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), static_cast<std::uint8_t>(op), false);
            cases << "Q|" << op << "|" << Parts(a.get()) << "|" << Parts(b.get()) << "|" << Parts(r.get()) << "|"
                  << Num(t.Tolerance()) << "\n";
        } catch (const EGIS_Exception&) {
            // Only the kernel's own exception counts as a clear refusal. Any other exception
            // leaves the loop and fails the test.
            ++errors;
        }
    }
    // Fewer than 15 refusals in 1500 pairs, that is under one per cent. Without this bound an
    // engine that refused everything would pass, as the oracle would have no cases to judge.
    EXPECT_LT(errors, 15);
    RunOracle(cases.str());
}

TEST(Topology, OverlaysOfACrossedRingWithAVertexWithinRoundingOfItsEdge)
{
    // B's vertex (10000.04 10000.03) lies on its edge from (10000.01
    // 10000.05) to (10000.07 10000.01) but for rounding (1.3e-12 away): its
    // even-odd region keeps the triangle beside that vertex, and a sliver
    // of its face reaches along the edge. Each overlay is judged by GEOS.
    auto a = Polygon({{GisPoint(10000.02, 10000.05), GisPoint(10000, 10000.04), GisPoint(10000.06, 10000.03)}});
    auto b = Polygon({{GisPoint(10000.07, 10000.03), GisPoint(10000.01, 10000.05), GisPoint(10000.07, 10000.01),
                       GisPoint(10000.04, 10000.03), GisPoint(10000.02, 10000.08)}});
    std::ostringstream cases;
    for (int op = 0; op < 4; ++op) {
        // The engine works out its own tolerance here. Setting a larger one could snap the vertex
        // onto the edge and take away the situation that this case is about.
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), static_cast<std::uint8_t>(op), false);
        // None of the four results may be nil, so the two regions have to overlap and each has to
        // keep a piece of its own.
        ASSERT_TRUE(r) << op;
        cases << "Q|" << op << "|" << Parts(a.get()) << "|" << Parts(b.get()) << "|" << Parts(r.get()) << "|"
              << Num(t.Tolerance()) << "\n";
    }
    RunOracle(cases.str());
}

// Repair in place and into a new shape have to agree with each other, with the expected part
// count, and with the region that GEOS builds from the same rings by the even-odd rule.
TEST(Topology, RepairAgreesWithTheEvenOddRegion)
{
    struct Case {
        std::vector<Ring> rings;
        // Whether repair has to report a change. It is true even where only the direction of a
        // ring or a repeated point is put right and the region stays the same.
        bool changed;
        int parts;
        const char* what;
    };
    // The bow-tie's diagonals cross at (1, 1), which leaves two triangles. The nested boxes all
    // run clockwise, so the middle one has to be turned to become a hole. The overlapping boxes
    // lose their common square from (2, 2) to (4, 4), as it is covered twice, and two L-shaped
    // pieces remain.
    const Case cases[] = {
        {{{GisPoint(0, 0), GisPoint(2, 2), GisPoint(2, 0), GisPoint(0, 2)}}, true, 2, "bow-tie"},
        {{{GisPoint(0, 0), GisPoint(0, 2), GisPoint(4, 0), GisPoint(4, 2)}}, true, 2, "figure-eight"},
        {{Box(0, 0, 4, 4)}, false, 1, "clean clockwise ring"},
        {{{GisPoint(0, 0), GisPoint(4, 0), GisPoint(4, 4), GisPoint(0, 4)}}, true, 1, "counter-clockwise shell"},
        {{{GisPoint(0, 0), GisPoint(0, 4), GisPoint(0, 4), GisPoint(4, 4), GisPoint(4, 0)}},
         true,
         1,
         "duplicate point"},
        {{{GisPoint(0, 0), GisPoint(0, 4), GisPoint(1e-15, 4), GisPoint(4, 4), GisPoint(4, 0)}},
         true,
         1,
         "near-duplicate point"},
        {{Box(0, 0, 10, 10), Box(2, 2, 8, 8), Box(4, 4, 6, 6)}, true, 3, "island inside a hole"},
        {{Box(0, 0, 4, 4), Box(2, 2, 6, 6)}, true, 2, "overlapping rings"},
    };
    std::ostringstream lines;
    for (const Case& c : cases) {
        auto p = Polygon(c.rings);
        // Taken before the repair, because the call below changes p itself and the oracle needs
        // the rings as they were.
        const std::string source = Parts(p.get());
        TGIS_Topology t;
        bool changed = false;
        // With false as the second argument the shape is repaired in place and the same pointer
        // comes back. It must not be put into a unique_ptr, since p already owns the shape.
        EXPECT_EQ(t.FixShapeEx(p.get(), false, changed), p.get()) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(p->GetNumParts(), c.parts) << c.what;
        if (!c.changed) {
            EXPECT_EQ(Parts(p.get()), source) << c.what << ": rewritten unchanged";
        }
        lines << "F|" << source << "|" << Parts(p.get()) << "\n";
        // With a new shape the input stays as it was.
        auto q = Polygon(c.rings);
        // With true the result is a new shape that belongs to the caller, hence the unique_ptr
        // here.
        std::unique_ptr<TGIS_Shape> made(t.FixShape(q.get(), true));
        ASSERT_TRUE(made) << c.what;
        // The source must read the same afterwards, even for the rows where the repair changes
        // something.
        EXPECT_EQ(Parts(q.get()), source);
        EXPECT_EQ(Parts(made.get()), Parts(p.get())) << c.what;
    }
    RunOracle(lines.str());

    // Points and multipoints are not repaired.
    TGIS_Topology t;
    auto point = Points({GisPoint(1, 1)});
    // Nil is the answer for a type that has nothing to repair; no exception is thrown.
    EXPECT_EQ(t.FixShape(point.get(), false), nullptr);

    // An arc that crosses itself loses the loop to a part of its own.
    auto arc = Arc({{GisPoint(0, 0), GisPoint(4, 0), GisPoint(4, 2), GisPoint(2, 2), GisPoint(2, -2)}});
    bool changed = false;
    t.FixShapeEx(arc.get(), false, changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(arc->GetNumParts(), 2);
    // The last segment runs down x = 2 and meets the first one at (2, 0). The path is cut there:
    // the first part turns straight down to (2, -2), and the square loop from (2, 0) back to (2,
    // 0) becomes the second part.
    EXPECT_EQ(Parts(arc.get()), "0 0,2 0,2 -2;2 0,4 0,4 2,2 2,2 0");
}

TEST(Topology, RepairOfAMappedShapeInPlaceIsRefused)
{
    auto source = Polygon({{GisPoint(0, 0), GisPoint(2, 2), GisPoint(2, 0), GisPoint(0, 2)}});
    // The header and the points are laid one behind the other, as in a stored record. The vector
    // is declared before the shape that reads from it, so it is destroyed after it and the memory
    // stays valid for as long as the shape exists.
    std::vector<std::uint8_t> record(source->GetGeometrySize());
    std::memcpy(record.data(), source->Header(), source->GetHeaderSize());
    std::memcpy(record.data() + source->GetHeaderSize(), source->Points(), source->GetPointsSize());
    TGIS_ShapePolygon mapped(nullptr, record.data(), record.size(), true, 1, nullptr);
    // The rest of the test means something only if the shape really reads from the buffer and
    // holds no copy, so this is asserted first.
    ASSERT_TRUE(mapped.IsMapped);
    const std::string before = Parts(&mapped);
    TGIS_Topology t;
    try {
        t.FixShape(&mapped, false);
        // FAIL returns from the test and doesn't throw, so the handler below can't swallow it.
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("0060"), std::string::npos) << e.what();
    }
    // The refusal has to come before anything is written to the record.
    EXPECT_EQ(Parts(&mapped), before);
    // Asking for a new shape leaves the mapped memory alone, so it is allowed, and the bow-tie
    // again becomes two triangles.
    std::unique_ptr<TGIS_Shape> made(t.FixShape(&mapped, true));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetNumParts(), 2);
}

// Lines against polygons and lines against lines, compared with GEOS by total length and by
// Hausdorff distance, because a line result has no area to measure.
TEST(Topology, ArcOverlaysAgreeWithGeos)
{
    std::mt19937 rng(26);
    // Whole coordinates from 0 to 20 make lines meet at vertices, and run along each other, far
    // more often than real-valued ones would.
    std::uniform_int_distribution<int> at(0, 20);
    std::ostringstream cases;
    for (int k = 0; k < 150; ++k) {
        Ring line;
        const int n = 2 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            line.push_back(GisPoint(at(rng), at(rng)));
        auto a = Arc({line});
        auto poly = RandomPolygon(rng, 20);
        // Only intersection and difference are tried with a polygon, since these leave parts of
        // the line. A union would have to hold a line and a region in one shape.
        for (int op : {1, 2}) {
            TGIS_Topology t;
            std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), poly.get(), static_cast<std::uint8_t>(op), false);
            // The prefix tells the oracle how to read the second operand: "P:" as the even-odd
            // region of its rings, "A:" below as plain lines. No tolerance is written, as the L
            // cases allow a share of the line's length.
            cases << "L|" << op << "|" << Parts(a.get()) << "|P:" << Parts(poly.get()) << "|" << Parts(r.get()) << "\n";
        }
        Ring other;
        for (int i = 0; i < 3; ++i)
            other.push_back(GisPoint(at(rng), at(rng)));
        // Every third round replaces the second line by the chord between the ends of the first.
        // The two then share their end points, and when the first line has just two points they
        // are the same line.
        if (k % 3 == 0)
            other = {line.front(), line.back()};
        auto b = Arc({other});
        for (int op = 0; op < 4; ++op) {
            TGIS_Topology t;
            std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), static_cast<std::uint8_t>(op), false);
            cases << "L|" << op << "|" << Parts(a.get()) << "|A:" << Parts(b.get()) << "|" << Parts(r.get()) << "\n";
        }
    }
    RunOracle(cases.str());
}

// Overlays with points, and with operands of different dimensions, are looked up in a table of
// expected texts, which also fixes the type of the result and the order of its points.
TEST(Topology, PointTablesAndMixedDimensions)
{
    TGIS_Topology t;
    // The near points below are 0.2 and 0.1 away from what they should match. The snap distance
    // for 0.5 is only about 0.177, so the case of 0.2 shows that points are matched by the
    // tolerance itself.
    t.SetTolerance(0.5);
    auto square = Polygon({Box(0, 0, 4, 4)});
    auto line = Arc({{GisPoint(0, 0), GisPoint(4, 0)}});
    auto inside = Points({GisPoint(1, 1)});
    auto outside = Points({GisPoint(9, 9)});
    auto nearEdge = Points({GisPoint(4.2, 2)});
    // One point inside the square, one far outside and one 0.1 above its lower edge, so each
    // operation has to treat the three differently.
    auto multi = Points({GisPoint(1, 1), GisPoint(9, 9), GisPoint(2, 0.1)});
    auto p1 = Points({GisPoint(1, 1)});
    auto p2 = Points({GisPoint(1.2, 1)});
    auto p3 = Points({GisPoint(5, 5)});

    struct Case {
        // The pointers are borrowed from the unique_ptrs above, which have to stay alive until the
        // loop is done. Several rows share a shape, so no overlay may change its operands.
        TGIS_Shape* a;
        TGIS_Shape* b;
        int op;
        // The type codes are 2 for a point, 3 for a multipoint, 4 for an arc and 5 for a polygon.
        std::string want; // "-" nil, "error", or the parts, prefixed with the type code
        const char* what;
    };
    // A matched point takes the place of what it matched: (4.2, 2) comes back as (4, 2) on the
    // edge, and (2, 0.1) as (2, 0) on the line. Between points, the union of (1, 1) and (1.2, 1)
    // keeps the first. In the symmetric difference of a point and a multipoint the multipoint's
    // points come first, as in "1 1,9 9,2 0.1,5 5".
    const Case cases[] = {
        {inside.get(), square.get(), 1, "2:1 1", "a point inside"},
        {nearEdge.get(), square.get(), 1, "2:4 2", "moved onto the boundary"},
        {nearEdge.get(), square.get(), 2, "-", "within the tolerance of the boundary"},
        {outside.get(), square.get(), 2, "2:9 9", "a point outside"},
        {multi.get(), square.get(), 1, "3:1 1,2 0.1", "multipoint inside"},
        {multi.get(), line.get(), 1, "3:2 0", "on the line, moved onto it"},
        {square.get(), outside.get(), 2, "5:0 0,0 4,4 4,4 0,0 0", "polygon minus a point is the polygon"},
        {square.get(), outside.get(), 1, "-", "polygon and a point outside"},
        {square.get(), inside.get(), 0, "5:0 0,0 4,4 4,4 0,0 0", "a union absorbing the point"},
        {square.get(), inside.get(), 3, "5:0 0,0 4,4 4,4 0,0 0", "a symmetric difference too"},
        {square.get(), outside.get(), 0, "error", "no single shape"},
        {line.get(), outside.get(), 2, "4:0 0,4 0", "arc minus a point"},
        {square.get(), line.get(), 2, "5:0 0,0 4,4 4,4 0,0 0", "polygon minus an arc"},
        {square.get(), line.get(), 0, "5:0 0,0 4,4 4,4 0,0 0", "an arc on the boundary is within"},
        {p1.get(), p2.get(), 0, "2:1 1", "points within the tolerance"},
        {p1.get(), p3.get(), 0, "3:1 1,5 5", "points apart"},
        {p1.get(), p3.get(), 3, "3:1 1,5 5", "points apart, symmetric"},
        {p1.get(), p2.get(), 2, "-", "a point minus itself"},
        {multi.get(), p1.get(), 2, "3:9 9,2 0.1", "multipoint minus a point"},
        {p3.get(), multi.get(), 3, "3:1 1,9 9,2 0.1,5 5", "point and multipoint"},
        {p2.get(), multi.get(), 3, "3:9 9,2 0.1", "one matches"},
        {p2.get(), multi.get(), 1, "2:1 1", "the matching point of the multipoint"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            // The union of the square and the point at (9, 9) would need an area and a point in
            // one shape. That has to raise the error with 0010 in its text, and not drop the
            // point.
            std::unique_ptr<TGIS_Shape> r = t.Combine(c.a, c.b, static_cast<std::uint8_t>(c.op), false);
            got = r ? std::to_string(r->ShapeType) + ":" + Parts(r.get()) : "-";
        } catch (const EGIS_Exception& e) {
            got = "error";
            EXPECT_NE(std::string(e.what()).find("0010"), std::string::npos);
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
    // Exactly one point left of a symmetric difference is a point shape.
    auto two = Points({GisPoint(1, 1), GisPoint(3, 3)});
    // The point (1, 1) is in both operands and cancels out, so only (3, 3) is left.
    std::unique_ptr<TGIS_Shape> r = t.Combine(p1.get(), two.get(), 3, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ShapeType, gisShapeTypePoint);
    // Nil operands.
    EXPECT_EQ(Parts(t.Combine(nullptr, square.get(), 0, false).get()), Parts(square.get()));
    // Nil acts as the empty set: nil minus a shape is nil, a shape cut with nil is nil, and a
    // shape minus nil is the shape. In the lines that call get() on a result, the temporary lives
    // until the end of the statement, so the pointer is still valid inside Parts.
    EXPECT_FALSE(t.Combine(nullptr, square.get(), 2, false));
    EXPECT_FALSE(t.Combine(square.get(), nullptr, 1, false));
    EXPECT_EQ(Parts(t.Combine(square.get(), nullptr, 2, false).get()), Parts(square.get()));
}

// A polygon without area has to act in an overlay just as a missing operand does, on either side
// and in each of the four operations.
TEST(Topology, DegenerateOperandsCountAsNil)
{
    auto square = Polygon({Box(0, 0, 4, 4)});
    // Zero-area, a closed segment, and a spike.
    auto flat = Polygon({{GisPoint(0, 0), GisPoint(1, 1), GisPoint(2, 2)}});
    // Two points can at most go out and back along the same line, so this ring encloses nothing,
    // just like the three collinear points above.
    auto segment = Polygon({{GisPoint(0, 0), GisPoint(1, 1)}});
    for (TGIS_Shape* degenerate : {static_cast<TGIS_Shape*>(flat.get()), static_cast<TGIS_Shape*>(segment.get())}) {
        TGIS_Topology t;
        // The text is compared and not just the area: the other operand has to come back with the
        // same points in the same order.
        EXPECT_EQ(Parts(t.Combine(square.get(), degenerate, 0, false).get()), Parts(square.get()));
        EXPECT_EQ(Parts(t.Combine(degenerate, square.get(), 0, false).get()), Parts(square.get()))
            << "the union keeps the other operand";
        EXPECT_FALSE(t.Combine(square.get(), degenerate, 1, false)) << "the intersection is nil";
        EXPECT_EQ(Parts(t.Combine(square.get(), degenerate, 2, false).get()), Parts(square.get()));
        // The order matters for a difference: the square minus nothing stays whole, while nothing
        // minus the square is nil.
        EXPECT_FALSE(t.Combine(degenerate, square.get(), 2, false));
        EXPECT_EQ(Parts(t.Combine(degenerate, square.get(), 3, false).get()), Parts(square.get()));
    }
}

// Coordinates that can't be calculated with must raise an error before an operand is touched,
// while merely large ones still have to work.
TEST(Topology, BadCoordinatesAreRefusedAndOperandsKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto square = Polygon({Box(0, 0, 4, 4)});
    // The last value is finite, since the largest double is about 1.8e308, and has to be refused
    // all the same. A check for NaN and infinity alone would let it through.
    for (double bad : {nan, inf, -inf, 8.5e307}) {
        auto p = Polygon({{GisPoint(0, 0), GisPoint(bad, 4), GisPoint(4, 4)}});
        // The state is kept as text because NaN isn't equal to itself. Comparing coordinates would
        // report a change for an untouched shape, while the text "nan" compares equal.
        const std::string before = Parts(p.get());
        TGIS_Topology t;
        EXPECT_THROW(t.Combine(square.get(), p.get(), 0, false), EGIS_Exception);
        EXPECT_THROW(t.FixShape(p.get(), false), EGIS_Exception);
        EXPECT_EQ(Parts(p.get()), before);
    }
    // Huge offsets still give the right region.
    for (double offset : {1e12, 1e15}) {
        // At 1e15 neighbouring doubles are 0.125 apart, so the corners at +2, +4 and +6 are still
        // exact and the common square is exactly 2 by 2.
        auto a = Polygon({Box(offset, offset, offset + 4, offset + 4)});
        auto b = Polygon({Box(offset + 2, offset + 2, offset + 6, offset + 6)});
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> r = t.Combine(a.get(), b.get(), 1, false);
        ASSERT_TRUE(r) << offset;
        // The area of 4 has to come out of coordinates whose squares reach 1e30, so the margin is
        // wider than in the other tests.
        EXPECT_NEAR(r->GetArea(), 4, 1e-3) << offset;
    }
}

TEST(Topology, UnionOfAListIsBalancedAndCanBeAborted)
{
    // Seven and eight squares in a row, overlapping: the eighth starts
    // pairs of pairs; both give one ring.
    std::vector<std::unique_ptr<TGIS_ShapePolygon>> squares;
    // Square i reaches from 3i to 3i + 4, so each one overlaps the next by 1. They run in one row,
    // and the width of the union is easy to tell from the count.
    for (int i = 0; i < 8; ++i)
        squares.push_back(Polygon({Box(i * 3, 0, i * 3 + 4, 4)}));
    // Both lists only borrow the shapes; the vector of unique_ptrs keeps them. The union must
    // leave them intact, as the same squares are used again in the steps below.
    std::vector<TGIS_Shape*> seven, eight;
    for (int i = 0; i < 8; ++i) {
        if (i < 7)
            seven.push_back(squares[static_cast<std::size_t>(i)].get());
        eight.push_back(squares[static_cast<std::size_t>(i)].get());
    }
    TGIS_Topology t;
    std::unique_ptr<TGIS_Shape> u7 = t.UnionShapeList(seven);
    std::unique_ptr<TGIS_Shape> u8 = t.UnionShapeList(eight);
    ASSERT_TRUE(u7 && u8);
    EXPECT_EQ(u7->GetNumParts(), 1);
    // Seven squares end at 6 x 3 + 4 = 22 and eight at 7 x 3 + 4 = 25. With the height of 4 the
    // areas are 88 and 100. A pair left over by the balanced scheme would show up as a smaller
    // area.
    EXPECT_NEAR(u7->GetArea(), 22 * 4, 1e-9);
    EXPECT_NEAR(u8->GetArea(), 25 * 4, 1e-9);
    EXPECT_TRUE(u8->IsTopologyClean);

    // Progress ends with -1, -1; an abort midway gives nil.
    std::vector<std::pair<int, int>> calls;
    t.OnBusy = [&](TObject*, int pos, int end, bool& abort) {
        calls.emplace_back(pos, end);
        // The flag is raised on the third call alone and set back to false by later ones, the
        // closing call included. The engine has to act on it when it is raised, not look at the
        // last value.
        abort = calls.size() == 3;
    };
    EXPECT_FALSE(t.UnionShapeList(eight));
    ASSERT_FALSE(calls.empty());
    // The closing call with -1, -1 has to come after an abort too, so that a progress display can
    // be taken down.
    EXPECT_EQ(calls.back(), std::make_pair(-1, -1));
    // The handlers hold this vector by reference, so it has to be emptied, or the first entry
    // checked below would come from the aborted run.
    calls.clear();
    t.OnBusy = [&](TObject*, int pos, int end, bool&) { calls.emplace_back(pos, end); };
    EXPECT_TRUE(t.UnionShapeList(eight));
    EXPECT_EQ(calls.back(), std::make_pair(-1, -1));
    // The end value given from the first call on is the number of shapes in the list.
    EXPECT_EQ(calls.front().second, 8);

    // An overlay aborted in its crossing search is nil.
    t.OnBusy = [](TObject*, int, int, bool& abort) { abort = true; };
    // The handler stays set on t and aborts everything t does from here on, which is why the next
    // check uses another engine.
    EXPECT_FALSE(t.Combine(squares[0].get(), squares[1].get(), 0, false));

    // Polygons mixed with other types are refused.
    auto line = Arc({{GisPoint(0, 0), GisPoint(1, 1)}});
    std::vector<TGIS_Shape*> mixed = {squares[0].get(), line.get()};
    // This engine has no handler, so the exception below can't be mistaken for the nil of an
    // abort.
    TGIS_Topology plain;
    EXPECT_THROW(plain.UnionShapeList(mixed), EGIS_Exception);
}

// The same overlays called on a shape. With true the result is a new shape; with false the shape
// is overwritten and the call returns nil.
TEST(Topology, ShapeOverlaysInPlaceAndNew)
{
    auto a = Polygon({Box(0, 0, 2, 2)});
    auto b = Polygon({Box(1, 1, 3, 3)});
    std::unique_ptr<TGIS_Shape> u = a->Union(b.get(), true);
    ASSERT_TRUE(u);
    // The two squares of area 4 share a unit square, so the union has 4 + 4 - 1 = 7.
    EXPECT_NEAR(u->GetArea(), 7, 1e-9);
    EXPECT_NEAR(a->GetArea(), 4, 1e-9) << "the operand stays";
    // Nil is the normal answer here and no sign of failure, since the result went into a. From
    // this line on a is the unit square from (1, 1) to (2, 2), and the next step builds on that.
    EXPECT_FALSE(a->Intersection(b.get(), false));
    EXPECT_NEAR(a->GetArea(), 1, 1e-9) << "in place";
    auto far = Polygon({Box(10, 10, 11, 11)});
    // There is no overlap, so the result is nil. The shape has to become empty and must not keep
    // its old points.
    a->Intersection(far.get(), false);
    EXPECT_TRUE(a->IsEmpty) << "an empty result empties the shape";

    auto c = Polygon({Box(0, 0, 2, 2)});
    auto point = Points({GisPoint(9, 9)});
    const std::string before = Parts(c.get());
    EXPECT_THROW(c->Union(point.get(), false), EGIS_Exception);
    // The shape may be overwritten only after the overlay has succeeded; a refused one must not
    // leave it half changed.
    EXPECT_EQ(Parts(c.get()), before) << "a refused union leaves the shape";
    EXPECT_FALSE(c->SymmetricDifference(b.get(), false));
    EXPECT_NEAR(c->GetArea(), 6, 1e-9);
    auto d = Polygon({Box(0, 0, 2, 2)});
    // The difference takes the shared unit square away from 4, which leaves 3.
    EXPECT_NEAR(d->Difference(b.get(), true)->GetArea(), 3, 1e-9);
}

// --------------------------------------------------------------------------- relations

namespace {

// A shape as "type:parts" for the relation oracle.
std::string Typed(const TGIS_Shape* s) { return std::to_string(s->ShapeType) + ":" + Parts(s); }

// Reads two kinds of case. C holds, for each of the nine cells, our answers to 'T' and to 'F'
// there, and GEOS's matrix has to agree with both. K holds one pattern and one answer, where "-"
// means always false. Shapes are kept by their text, so a large one is built once. The layer test
// below reuses all that stands above the first "bad = 0", so that part has to work on its own.
const char* kRelateOracle = R"PY(
import sys
from shapely.geometry import Point, MultiPoint, LineString, MultiLineString, Polygon
from shapely.ops import unary_union, polygonize

def parts(t):
    return [[tuple(map(float, p.split())) for p in part.split(',')] for part in t.split(';')]

def crossings(p, rings):
    n = 0
    for r in rings:
        for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
            if (ay <= p.y) != (by <= p.y) and ax + (p.y - ay) * (bx - ax) / (by - ay) > p.x:
                n += 1
    return n

known = {}
def shape(t):
    if t not in known: known[t] = build(t)
    return known[t]

def build(t):
    kind, body = t.split(':', 1)
    ps = parts(body)
    if kind == '2': return Point(ps[0][0])
    if kind == '3': return MultiPoint(ps[0])
    if kind == '4': return MultiLineString(ps) if len(ps) > 1 else LineString(ps[0])
    lines = unary_union([LineString(r) for r in ps])
    faces = [f for f in polygonize(lines) if crossings(f.representative_point(), ps) % 2 == 1]
    return unary_union(faces)

bad = 0
def report(*a):
    global bad
    bad += 1
    if bad < 15: print(*a)

for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('|')
    a, b = shape(f[1]), shape(f[2])
    if f[0] == 'C':  # cells: for each of the 9 cells, our answer to 'T' there and to 'F' there
        m = a.relate(b)
        for i in range(9):
            want = m[i] != 'F'
            if (f[3][i] == '1') != want or (f[4][i] == '1') == want:
                report('cell', i + 1, m, f[3], f[4], line[:200])
    elif f[0] == 'K':  # a named predicate by its pattern
        want = a.relate_pattern(b, f[3]) if f[3] != '-' else False
        if (f[4] == '1') != want: report('predicate', f[3], f[4], a.relate(b), line[:200])
print('BAD', bad)
)PY";

} // namespace

TEST(TopologyRelate, CellsAndPredicatesAgreeWithGeos)
{
    std::mt19937 rng(116);
    std::ostringstream cases;
    // The name picks the defining pattern in the loop below, and the member pointer lets one loop
    // call all eight predicates.
    struct Named {
        const char* name;
        bool (TGIS_Topology::*call)(const TGIS_Shape*, const TGIS_Shape*);
    };
    const Named named[] = {{"equal", &TGIS_Topology::IsEqual},         {"disjoint", &TGIS_Topology::IsDisjoint},
                           {"intersects", &TGIS_Topology::Intersects}, {"touches", &TGIS_Topology::Touches},
                           {"crosses", &TGIS_Topology::Crosses},       {"within", &TGIS_Topology::IsWithin},
                           {"contains", &TGIS_Topology::Contains},     {"overlaps", &TGIS_Topology::Overlaps}};
    for (int k = 0; k < 300; ++k) {
        // The two kinds are the last two digits of k in base 5, so every 25 rounds go through all
        // pairs of kinds, 12 times in the 300 rounds.
        const int ka = k % 5, kb = (k / 5) % 5;
        auto a = RandomShape(rng, ka, 12);
        // Every seventh round makes both shapes of one kind, and every eleventh makes b a copy of
        // a. Random shapes would hardly ever be equal, and the copies give the equality pattern
        // some true answers.
        auto b = k % 7 == 0 ? RandomShape(rng, ka, 12) : RandomShape(rng, kb, 12);
        if (k % 11 == 0)
            b = a->CreateCopy();
        TGIS_Topology t;
        std::string yesT, yesF;
        for (int i = 0; i < 9; ++i) {
            // The pattern is just long enough to reach the cell asked for: cell 0 gives "T" and
            // cell 4 "****T". Cells beyond its end go untested, so short patterns are checked at
            // the same time.
            std::string p(static_cast<std::size_t>(i) + 1, '*');
            p[static_cast<std::size_t>(i)] = 'T';
            yesT += t.Relate(a.get(), b.get(), p) ? '1' : '0';
            p[static_cast<std::size_t>(i)] = 'F';
            // Asking for 'F' as well as 'T' shows that the two answers are opposite. An engine
            // that said yes to everything would pass the first question wherever the shapes meet.
            yesF += t.Relate(a.get(), b.get(), p) ? '1' : '0';
        }
        cases << "C|" << Typed(a.get()) << "|" << Typed(b.get()) << "|" << yesT << "|" << yesF << "\n";
        // The predicates by the patterns that define them here.
        const int ta = a->ShapeType, tb = b->ShapeType;
        for (const Named& n : named) {
            // The predicates crosses and overlaps depend on the types. Two arcs cross when their
            // interiors meet in points only ('0') and overlap when they share a length ('1'). The
            // mark "-" stands for pairs of types where the predicate has to be false, such as
            // crosses with a single point.
            std::string pattern;
            const std::string name = n.name;
            if (name == "equal")
                pattern = "T*F**FF**";
            else if (name == "disjoint")
                pattern = "FF*FF****";
            else if (name == "intersects")
                pattern = "";
            else if (name == "touches")
                pattern = "";
            else if (name == "crosses")
                pattern = (ta == 2 || tb == 2) ? "-"
                          : ta == tb           ? (ta == 4 ? "0********" : "-")
                          : ta < tb            ? "T*T******"
                                               : "T*****T**";
            else if (name == "within")
                pattern = "T*F**F***";
            else if (name == "contains")
                pattern = "T*****FF*";
            else
                pattern = ta == tb ? (ta == 4 ? "1*T***T**" : "T*T***T**") : (ta > 3 || tb > 3) ? "-" : "T*T***T**";
            const bool ours = (t.*n.call)(a.get(), b.get());
            // Intersects has no single pattern of its own, so it is judged as the opposite of
            // disjoint, with our answer turned round in the case line.
            if (name == "intersects") {
                cases << "K|" << Typed(a.get()) << "|" << Typed(b.get()) << "|FF*FF****|" << (ours ? '0' : '1') << "\n";
                continue;
            }
            // Touches holds if any of three patterns does: no common interior, and a boundary met
            // by the other's boundary or interior. A case line takes only one pattern, so the
            // answer is compared with the engine's own Relate, whose cells the C line has already
            // put before GEOS.
            if (name == "touches") {
                const bool any = t.Relate(a.get(), b.get(), "F***T") || t.Relate(a.get(), b.get(), "FT") ||
                                 t.Relate(a.get(), b.get(), "F**T");
                EXPECT_EQ(ours, any);
                continue;
            }
            cases << "K|" << Typed(a.get()) << "|" << Typed(b.get()) << "|" << pattern << "|" << (ours ? '1' : '0')
                  << "\n";
        }
        // Symmetric predicates agree when swapped.
        EXPECT_EQ(t.Intersects(a.get(), b.get()), t.Intersects(b.get(), a.get()));
        EXPECT_EQ(t.IsDisjoint(a.get(), b.get()), t.IsDisjoint(b.get(), a.get()));
        EXPECT_EQ(t.Touches(a.get(), b.get()), t.Touches(b.get(), a.get()));
        // Swapping the operands turns contains into within, so these two have to agree even though
        // each is called with its own pattern.
        EXPECT_EQ(t.Contains(a.get(), b.get()), t.IsWithin(b.get(), a.get()));
    }
    RunOracle(cases.str(), kRelateOracle);
}

TEST(TopologyRelate, APreparedReferenceAgreesWithGeosNearItsBoundary)
{
    // A reference of many vertices, with holes, against small shapes on and
    // near its boundary, inside and outside: the reference is clipped to a
    // window around each small shape, and every cell must still be GEOS's
    // and the plain engine's, with the reference on either side.
    constexpr double kPi = 3.14159265358979323846;
    Ring outer, hole, far;
    for (int i = 0; i < 400; ++i) {
        const double a = -2 * kPi * i / 400;
        // The two waves move the radius between about 890 and 1110, which gives bays and tongues.
        // The minus sign in the angle makes this ring clockwise, and the plus sign below makes the
        // hole counter-clockwise.
        const double r = 1000 + 80 * std::sin(7 * a) + 30 * std::sin(31 * a);
        outer.push_back(GisPoint(r * std::cos(a), r * std::sin(a)));
    }
    for (int i = 0; i < 120; ++i) {
        const double a = 2 * kPi * i / 120;
        // An ellipse from 100 to 500 in x and from -50 to 250 in y. It stays well inside the outer
        // ring, so the reference is a valid polygon with one hole.
        hole.push_back(GisPoint(300 + 200 * std::cos(a), 100 + 150 * std::sin(a)));
    }
    // This box is far from all the small shapes. Its corners aren't added to the boundary list, so
    // it tests that parts outside the window don't disturb the answers.
    far = Box(3000, 0, 3400, 500);
    auto reference = Polygon({outer, hole, far});
    std::vector<TGIS_Point> boundary = outer;
    boundary.insert(boundary.end(), hole.begin(), hole.end());
    std::mt19937 rng(2116);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::ostringstream cases;
    TGIS_Topology prepared;
    // Set once for all the rounds, so whatever the engine keeps of the reference is used again and
    // has to be unharmed by each small shape before it.
    prepared.SetReferenceShape(reference.get());
    for (int k = 0; k < 100; ++k) {
        // Near a boundary vertex, at most a few segments away.
        const TGIS_Point at = boundary[rng() % boundary.size()];
        // The small shape has a radius of 2 to 22, and its centre lies within 8 of the vertex in x
        // and in y. The reference's edges are some 16 long or more, so it meets only a few of
        // them.
        const double cx = at.X + 8 * unit(rng), cy = at.Y + 8 * unit(rng), r = 2 + 10 * (unit(rng) + 1);
        std::unique_ptr<TGIS_Shape> small;
        switch (k % 4) {
        case 0:
        case 1: {
            Ring ring;
            const int n = 3 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i) {
                const double a = -2 * kPi * i / n;
                // Each coordinate is scaled by its own factor between 0.2 and 1, so the rings are
                // uneven and may be concave.
                ring.push_back(GisPoint(cx + r * std::cos(a) * (0.6 + 0.4 * unit(rng)),
                                        cy + r * std::sin(a) * (0.6 + 0.4 * unit(rng))));
            }
            small = Polygon({ring});
            break;
        }
        case 2:
            small = Arc({{GisPoint(cx - r, cy + r * unit(rng)), GisPoint(cx, cy + r * unit(rng)),
                          GisPoint(cx + r, cy + r * unit(rng))}});
            break;
        default:
            // A reference vertex itself: the boundary exactly.
            small = Arc({{at, GisPoint(at.X + r, at.Y + r * unit(rng))}});
            break;
        }
        // The reference may be either operand, and the engine has to recognise it on both sides.
        // With it second, the cells have to come out transposed.
        for (bool referenceFirst : {true, false}) {
            const TGIS_Shape* a = referenceFirst ? reference.get() : small.get();
            const TGIS_Shape* b = referenceFirst ? small.get() : reference.get();
            // No reference is set on this engine, so it reads both shapes anew for each question.
            TGIS_Topology plain;
            std::string yesT, yesF, plainT, plainF;
            for (int i = 0; i < 9; ++i) {
                std::string p(static_cast<std::size_t>(i) + 1, '*');
                p[static_cast<std::size_t>(i)] = 'T';
                yesT += prepared.Relate(a, b, p) ? '1' : '0';
                plainT += plain.Relate(a, b, p) ? '1' : '0';
                p[static_cast<std::size_t>(i)] = 'F';
                yesF += prepared.Relate(a, b, p) ? '1' : '0';
                plainF += plain.Relate(a, b, p) ? '1' : '0';
            }
            // All 18 answers are compared as one text, so a failure shows which cell and which
            // letter differ. This also finds a difference between the engines where the oracle
            // isn't needed to decide.
            EXPECT_EQ(yesT + yesF, plainT + plainF) << Typed(small.get());
            cases << "C|" << Typed(a) << "|" << Typed(b) << "|" << yesT << "|" << yesF << "\n";
        }
    }
    RunOracle(cases.str(), kRelateOracle);
}

TEST(TopologyRelate, TheCasesOfTheRelationEngine)
{
    auto square = Polygon({Box(0, 0, 4, 4)});
    auto same = Polygon({Box(0, 0, 4, 4)});
    auto beside = Polygon({Box(4, 0, 8, 4)});
    auto onEdge = Points({GisPoint(4, 2)});
    auto inside = Points({GisPoint(1, 1)});
    // The middle vertex at (2, 0) is there for two checks below: an end of the line is its
    // boundary, and a vertex along the way is its interior.
    auto line = Arc({{GisPoint(0, 0), GisPoint(2, 0), GisPoint(4, 0)}});
    auto crossing = Arc({{GisPoint(2, -1), GisPoint(2, 1)}});
    auto alongside = Arc({{GisPoint(1, 0), GisPoint(3, 0)}});
    auto end = Points({GisPoint(0, 0)});
    auto middle = Points({GisPoint(2, 0)});
    TGIS_Topology t;

    // An empty pattern asks for nothing and so holds. There are nine cells, and the ten letters in
    // the next check are refused rather than cut off.
    EXPECT_TRUE(t.Relate(square.get(), inside.get(), ""));
    EXPECT_THROW(t.Relate(square.get(), inside.get(), "TTTTTTTTTT"), EGIS_Exception);
    EXPECT_TRUE(t.Relate(square.get(), inside.get(), "T")) << "swapped and transposed";
    // Swapping the shapes transposes the matrix: the cells 7 and 8, exterior against interior and
    // boundary, move to 3 and 6. So "T*****FF*" becomes "T*F**F***".
    EXPECT_TRUE(t.Relate(square.get(), line.get(), "T*****FF*") == t.Relate(line.get(), square.get(), "T*F**F***"));
    EXPECT_TRUE(t.IsEqual(square.get(), same.get()));
    EXPECT_FALSE(t.Overlaps(square.get(), same.get()));
    EXPECT_FALSE(t.Touches(square.get(), same.get()));
    // The two squares share the edge x = 4 and no interior. They touch and intersect, and so are
    // not disjoint.
    EXPECT_TRUE(t.Touches(square.get(), beside.get()));
    EXPECT_TRUE(t.Intersects(square.get(), beside.get()));
    EXPECT_FALSE(t.IsDisjoint(square.get(), beside.get()));
    // The point (4, 2) lies on the edge, so it meets the square's boundary, the second cell, but
    // not its interior.
    EXPECT_FALSE(t.Relate(onEdge.get(), square.get(), "T"));
    EXPECT_TRUE(t.Relate(onEdge.get(), square.get(), "*T"));
    // Within the fine snap distance of the boundary counts as on it.
    t.PrepareTolerance(square.get(), nullptr);
    auto near = Points({GisPoint(4 + t.FineSnapDistance() / 2, 2)});
    EXPECT_TRUE(t.Relate(near.get(), square.get(), "*T"));
    EXPECT_TRUE(t.Relate(end.get(), line.get(), "*T")) << "an open end is the boundary";
    EXPECT_TRUE(t.Relate(middle.get(), line.get(), "T")) << "a middle vertex is the interior";
    EXPECT_FALSE(t.Crosses(inside.get(), square.get()));
    // They meet at (2, 0) only, which is a point, and so they cross. The line alongside shares the
    // stretch from 1 to 3, which has a length, and so it doesn't.
    EXPECT_TRUE(t.Crosses(line.get(), crossing.get()));
    EXPECT_FALSE(t.Crosses(line.get(), alongside.get()));

    // A degenerate polygon stands in for its substitute only where the
    // pattern asks nothing of its interior.
    auto flat = Polygon({{GisPoint(1, 1), GisPoint(1, 1), GisPoint(1, 1)}});
    auto atFlat = Points({GisPoint(1, 1)});
    // The first cell asks for the polygon's interior, and one repeated point has none. No
    // substitute may step in here, or the answer would turn true.
    EXPECT_FALSE(t.Relate(atFlat.get(), flat.get(), "T")) << "its interior is asked for";
    EXPECT_FALSE(t.IsDisjoint(atFlat.get(), flat.get())) << "the second shape's column";
    // A cell that needs the missing interior is passed over, so asking for 'F' there holds.
    EXPECT_TRUE(t.Relate(square.get(), flat.get(), "F")) << "interior cells become untested";
    auto none = std::make_unique<TGIS_ShapePolygon>();
    // A polygon without any point is different from the flat one: it is the empty set, so it has
    // no cells in common with anything and counts as disjoint.
    EXPECT_TRUE(t.Relate(inside.get(), none.get(), "FF*FF")) << "no point at all: the empty set, apart";
    EXPECT_FALSE(t.Relate(inside.get(), none.get(), "T"));
    EXPECT_TRUE(t.MakeSubstitutePolygon(flat.get()));
    // A substitute is made around an existing point, and the empty polygon has none to offer.
    EXPECT_FALSE(t.MakeSubstitutePolygon(none.get()));

    // A reference shape is built once and replaced when it changes.
    t.SetReferenceShape(square.get());
    EXPECT_TRUE(t.Contains(square.get(), inside.get()));
    EXPECT_TRUE(t.Relate(inside.get(), square.get(), "T"));
    EXPECT_TRUE(t.Touches(square.get(), beside.get()));
    // Setting another reference has to discard what was kept for the square. Otherwise the next
    // check would find the point (1, 1) inside a square that begins at x = 4.
    t.SetReferenceShape(beside.get());
    EXPECT_FALSE(t.Contains(beside.get(), inside.get()));
    // The square is an ordinary operand again and still has to be answered correctly.
    EXPECT_TRUE(t.Contains(square.get(), inside.get()));

    // Through the shapes.
    EXPECT_TRUE(square->Intersects(beside.get()));
    EXPECT_TRUE(square->Relate(inside.get(), "T*****FF*"));
    // A missing shape gives false and not an exception.
    EXPECT_FALSE(square->Relate(nullptr, "T"));
}

// Runs the relation filter of a layer over real countries and compares the records it lets through
// with those GEOS picks, in the same order.
TEST(TopologyRelate, LayerRelationFilterAgreesWithGeosOnNaturalEarth)
{
    testsupport::TempDir dir;
    std::string path, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() +
                             " -c \"import geopandas; print(geopandas.datasets.get_path('naturalearth_lowres'))\"",
                         &path, &err),
        0)
        << err;
    // Python ends its output with a line break, which would become part of the file name. If
    // nothing but line breaks came back, npos + 1 is 0 and the path is emptied.
    path.erase(path.find_last_not_of("\n") + 1);
    const std::string shp = dir.file("countries.shp");
    // Countries of several parts are split, so each record holds one polygon. The records are then
    // numbered anew from 1 in file order, which is what the check's i + 1 counts on.
    ASSERT_EQ(testsupport::Run("ogr2ogr -explodecollections " + testsupport::ShellQuote(shp) + " " +
                               testsupport::ShellQuote(path) + " 2>&1"),
              0);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    auto box = Polygon({Box(-10, 35, 30, 60)});
    auto line = Arc({{GisPoint(-80, -40), GisPoint(20, 10), GisPoint(120, 40)}});
    auto point = Points({GisPoint(2.35, 48.85)});
    const TGIS_Shape* queries[] = {box.get(), line.get(), point.get()};
    // Most of these are shorter than nine letters. The script fills them up with '*' before it
    // asks GEOS, so the layer has to treat the missing cells as untested.
    const char* patterns[] = {"T*F**FF*", "FF*FF", "T",      "*T",       "***T",    "****T",   "FT", "F**T",
                              "F***T",    "T*T",   "T*F**F", "T*****FF", "T*T***T", "1*T***T", "0"};
    std::ostringstream cases;
    for (const TGIS_Shape* q : queries)
        for (const char* pattern : patterns) {
            // One line for each query and pattern, 45 in all, with the Uids in the order in which
            // the layer gave them. The query is the first operand of the relation, and the record
            // is the second.
            cases << Typed(q) << "|" << pattern << "|";
            for (layer.MoveFirst(GisMaxExtent(), {}, true, pattern, q); !layer.Eof(); layer.MoveNext())
                cases << layer.GetCurrentShape()->Uid << " ";
            cases << "\n";
        }
    testsupport::WriteFile(dir.file("cases.txt"), cases.str());
    // The head of the relation oracle is cut off before its first "bad = 0", which keeps the
    // functions that read a shape from text. Shapely's own shape() is imported as geo, as it would
    // otherwise replace the oracle's function of that name.
    testsupport::WriteFile(dir.file("check.py"),
                           std::string(kRelateOracle).substr(0, std::string(kRelateOracle).find("bad = 0")) + R"PY(
import shapefile
from shapely.geometry import shape as geo
shapes = [geo(s.__geo_interface__) for s in shapefile.Reader(sys.argv[2]).shapes()]
bad = 0
for line in open(sys.argv[1]):
    q, pattern, uids = line.rstrip('\n').split('|')
    q = shape(q)
    want = [i + 1 for i, s in enumerate(shapes) if q.relate_pattern(s, pattern.ljust(9, '*'))]
    got = [int(u) for u in uids.split()]
    if got != want:
        bad += 1
        print(pattern, q.wkt[:60], 'ours', got[:10], 'GEOS', want[:10])
print('BAD', bad)
)PY");
    std::string out;
    // The script gets the shapefile as a second argument and reads the countries itself, so the
    // layer's reading of the file is checked along with the filter.
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt") + " " + shp,
                         &out, &err),
        0)
        << err;
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

// --------------------------------------------------------------------------- split and buffer

namespace {

// S compares the sorted areas or lengths of the pieces, so their order doesn't matter. B compares
// with a GEOS buffer of 256 points a circle. A circle drawn with 4v points falls short of the true
// one by up to d(1 - cos(pi / 4v)): for d = 1.5 that is about 0.0057 with v = 9 and 0.114 with v =
// 2. This, plus the same for GEOS, bounds the distance; twice it times the outline's length bounds
// the area.
const char* kSplitBufferOracle = R"PY(
import sys, math
from shapely.geometry import Point, MultiPoint, LineString, MultiLineString, Polygon
from shapely.ops import unary_union, polygonize, split

def parts(t):
    return [[tuple(map(float, p.split())) for p in part.split(',')] for part in t.split(';')]

def crossings(p, rings):
    n = 0
    for r in rings:
        for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
            if (ay <= p.y) != (by <= p.y) and ax + (p.y - ay) * (bx - ax) / (by - ay) > p.x:
                n += 1
    return n

known = {}
def shape(t):
    if t not in known: known[t] = build(t)
    return known[t]

def build(t):
    kind, body = t.split(':', 1)
    ps = parts(body)
    if kind == '2': return Point(ps[0][0])
    if kind == '3': return MultiPoint(ps[0])
    if kind == '4': return MultiLineString(ps) if len(ps) > 1 else LineString(ps[0])
    lines = unary_union([LineString(r) for r in ps])
    faces = [f for f in polygonize(lines) if crossings(f.representative_point(), ps) % 2 == 1]
    return unary_union(faces)

bad = 0
def report(*a):
    global bad
    bad += 1
    if bad < 15: print(*a)

for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('|')
    if f[0] == 'S':  # split: shape, cutter, our pieces' areas (or lengths)
        a, cut = shape(f[1]), shape(f[2])
        got = sorted(float(x) for x in f[3].split())
        pieces = list(split(a, cut).geoms) if cut.geom_type == 'LineString' else list(split(a, cut).geoms)
        want = sorted(p.area if a.geom_type in ('Polygon', 'MultiPolygon') else p.length for p in pieces)
        total = sum(want)
        if len(got) != len(want) or any(abs(g - w) > 1e-9 * max(1, total) for g, w in zip(got, want)):
            report('split', got, want, line[:200])
    elif f[0] == 'B':  # buffer: shape, distance, v, ours
        a, d, v = shape(f[1]), float(f[2]), int(f[3])
        truth = a.buffer(d, resolution=64)
        dev = abs(d) * (1 - math.cos(math.pi / (4 * v))) + abs(d) * (1 - math.cos(math.pi / 256))
        if f[4] == '-':
            if truth.area > 1e-9: report('buffer missing', line[:200], truth.area)
            continue
        got = shape('5:' + f[4])
        P = truth.length
        if not got.is_valid: report('buffer invalid', line[:200]); continue
        if got.symmetric_difference(truth).area > 2 * dev * P + 1e-9 * max(1, truth.area):
            report('buffer area', d, v, got.area, truth.area, got.symmetric_difference(truth).area, 2 * dev * P)
        if got.hausdorff_distance(truth) > dev + 1e-7 * max(1, math.sqrt(truth.area)):
            report('buffer hausdorff', d, v, got.hausdorff_distance(truth), dev)
print('BAD', bad)
)PY";

} // namespace

TEST(TopologySplit, PiecesAgreeWithShapelySplit)
{
    auto square = Polygon({Box(0, 0, 10, 10)});
    auto holed = Polygon({Box(0, 0, 10, 10), Box(4, 4, 6, 6)});
    auto thin = Polygon({Box(0, 0, 1000, 1e-8)});
    auto across = Arc({{GisPoint(5, -1), GisPoint(5, 11)}});
    auto stops = Arc({{GisPoint(5, -1), GisPoint(5, 5)}});
    auto misses = Arc({{GisPoint(20, -1), GisPoint(20, 11)}});
    // The two parts meet at (5, 3) inside the square. Neither cuts the square alone, but together
    // they take off the corner from x = 0 to 5 and y = 3 to 10, with an area of 35.
    auto bent = Arc({{GisPoint(-1, 3), GisPoint(5, 3)}, {GisPoint(5, 3), GisPoint(5, 11)}});
    auto throughHole = Arc({{GisPoint(-1, 5), GisPoint(11, 5)}});
    auto thinCut = Arc({{GisPoint(500, -1), GisPoint(500, 1)}});
    auto line = Arc({{GisPoint(0, 0), GisPoint(10, 0)}});
    // The parts run in opposite directions, so the result can't depend on the direction of the
    // cutter. The line is cut at 3 and at 7, into lengths of 3, 4 and 3.
    auto twice = Arc({{GisPoint(3, -1), GisPoint(3, 1)}, {GisPoint(7, 1), GisPoint(7, -1)}});
    struct Case {
        TGIS_Shape* shape;
        TGIS_Shape* cutter;
        // A shape that isn't cut through still counts as one piece, as for a line that stops
        // inside or misses; the list isn't empty then.
        std::size_t pieces;
        const char* what;
    };
    const Case cases[] = {
        {square.get(), across.get(), 2, "a line across"},
        {square.get(), stops.get(), 1, "a line stopping inside"},
        {square.get(), misses.get(), 1, "a line missing"},
        {square.get(), bent.get(), 2, "a cutter of two connected parts"},
        {holed.get(), throughHole.get(), 2, "a line crossing a hole"},
        {holed.get(), across.get(), 2, "a line through the hole the other way"},
        {thin.get(), thinCut.get(), 2, "a polygon a few thousand tolerances wide"},
        {line.get(), twice.get(), 3, "an arc crossed twice"},
    };
    std::ostringstream lines;
    for (const Case& c : cases) {
        TGIS_Topology t;
        auto pieces = t.SplitByArc(c.shape, c.cutter, false);
        EXPECT_EQ(pieces.size(), c.pieces) << c.what;
        std::string sizes;
        for (const auto& p : pieces) {
            EXPECT_EQ(p->ShapeType, c.shape->ShapeType) << c.what;
            // Polygons are measured by area and arcs by length, the same choice as in the oracle.
            // The holed square cut at y = 5 gives 48 and 48, since each half loses half of the
            // hole's 16 / 4.
            sizes += Num(c.shape->ShapeType == gisShapeTypePolygon ? p->GetArea() : p->GetLength()) + " ";
        }
        // shapely splits by a single line; a cutter of connected parts is
        // that line
        const std::string cutter = c.cutter == bent.get() ? "4:-1 3,5 3,5 11" : Typed(c.cutter);
        // Shapely can't split by two separate lines at once, so this case rests on the piece count
        // above alone.
        if (c.cutter != twice.get())
            lines << "S|" << Typed(c.shape) << "|" << cutter << "|" << sizes << "\n";
    }
    RunOracle(lines.str(), kSplitBufferOracle);

    // Pieces are copies of the cut shape.
    square->Uid = 7;
    TGIS_Topology t;
    auto pieces = t.SplitByArc(square.get(), across.get(), false);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->Uid, 7);
    // A multipoint goes by sides; a point on the line to the first piece.
    auto points = Points({GisPoint(1, 1), GisPoint(5, 5), GisPoint(9, 1), GisPoint(2, 9)});
    auto sides = t.SplitByArc(points.get(), across.get(), false);
    ASSERT_EQ(sides.size(), 2u);
    // The point (5, 5) lies on the cutting line itself. The sum of 4 shows that it is neither lost
    // nor given to both sides.
    EXPECT_EQ(sides[0]->GetNumPoints() + sides[1]->GetNumPoints(), 4);
    // Points on one line still have an area to be cut.
    auto row = Points({GisPoint(1, 1), GisPoint(9, 1)});
    // The two points have the same y, so their extent has no height. They still have to be told
    // apart by the line between them.
    EXPECT_EQ(t.SplitByArc(row.get(), across.get(), false).size(), 2u);
    // Wrong types.
    EXPECT_THROW(t.SplitByArc(square.get(), square.get(), false), EGIS_Exception);
    EXPECT_THROW(t.SplitByArc(points.get(), nullptr, false), EGIS_Exception);
    // An abort gives nothing.
    t.OnBusy = [](TObject*, int, int, bool& abort) { abort = true; };
    // An abort gives an empty list, which can't be mistaken for an uncut shape, since that one
    // gives one piece.
    EXPECT_TRUE(t.SplitByArc(square.get(), across.get(), false).empty());
}

TEST(TopologyBuffer, BuffersAgreeWithGeosWithinTheRoundingOfTheCircles)
{
    auto point = Points({GisPoint(3, 4)});
    auto multi = Points({GisPoint(0, 0), GisPoint(3, 0), GisPoint(10, 10)});
    auto line = Arc({{GisPoint(0, 0), GisPoint(10, 0), GisPoint(10, 10), GisPoint(4, 3)}});
    auto parts = Arc({{GisPoint(0, 0), GisPoint(10, 0)}, {GisPoint(0, 5), GisPoint(10, 7)}});
    // The hole measures 4 by 4. Growing by 1.5 leaves a hole 1 wide, and shrinking by 1 widens it
    // to 6 while the shell goes down to 18 by 10, so the two rings have to move in opposite
    // directions.
    auto polygon = Polygon({Box(0, 0, 20, 12), Box(5, 4, 9, 8)});
    std::ostringstream lines;
    for (TGIS_Shape* s : {static_cast<TGIS_Shape*>(point.get()), static_cast<TGIS_Shape*>(multi.get()),
                          static_cast<TGIS_Shape*>(line.get()), static_cast<TGIS_Shape*>(parts.get()),
                          static_cast<TGIS_Shape*>(polygon.get())})
        for (int v : {9, 2})
            for (double d : {1.5, -1.0}) {
                TGIS_Topology t;
                std::unique_ptr<TGIS_Shape> r = t.BufferShape(s, v, d, false);
                // A point or a line has no inside to shrink, so a negative distance leaves
                // nothing. Only the polygon goes to the oracle with -1.0.
                if (s->ShapeType != gisShapeTypePolygon && d < 0) {
                    EXPECT_FALSE(r);
                    continue;
                }
                lines << "B|" << Typed(s) << "|" << d << "|" << v << "|" << Parts(r.get()) << "\n";
            }
    RunOracle(lines.str(), kSplitBufferOracle);

    // A point's buffer is the regular 4v-gon.
    for (auto [v, n] : {std::pair{9, 36}, std::pair{0, 36}, std::pair{2, 8}}) {
        TGIS_Topology t;
        std::unique_ptr<TGIS_Shape> r = t.BufferShape(point.get(), v, 2, false);
        ASSERT_TRUE(r);
        // The ring is stored closed, so there is one point more than there are corners.
        EXPECT_EQ(r->GetNumPoints(), n + 1) << v;
        // A regular n-gon of radius 2 has the area n / 2 x 4 x sin(2 pi / n): for n = 8 about
        // 11.31, where the circle has 12.57. The test would notice corners that don't lie on the
        // circle.
        EXPECT_NEAR(r->GetArea(), n / 2.0 * 4 * std::sin(2 * 3.14159265358979323846 / n), 1e-9) << v;
    }
    TGIS_Topology t;
    auto thin = Polygon({Box(0, 0, 100, 1)});
    // Both long sides move in by 0.6, together 1.2, and the box is only 1 high, so they pass each
    // other and nothing is left.
    EXPECT_FALSE(t.BufferShape(thin.get(), 9, -0.6, false)) << "thinner than twice the distance";
    EXPECT_EQ(Parts(t.BufferShape(line.get(), 9, 0, false).get()), Parts(line.get())) << "distance 0: a copy";
    // NaN compares false with everything and could slip past a check for zero or for a negative
    // distance, so it has to be refused by itself. The next line sets a limit on the number of
    // steps.
    EXPECT_THROW(t.BufferShape(line.get(), 9, std::numeric_limits<double>::quiet_NaN(), false), EGIS_Exception);
    EXPECT_THROW(t.BufferShape(line.get(), 5000, 1, false), EGIS_Exception);
    auto empty = std::make_unique<TGIS_ShapeArc>();
    EXPECT_FALSE(t.BufferShape(empty.get(), 9, 1, false));
}

TEST(TopologyBuffer, LongLinesGoInChunksAndAnAbortGivesNil)
{
    // 2501 points in a zigzag 0.5 high, enough for the line to be buffered in several pieces that
    // are united afterwards.
    Ring path;
    for (int i = 0; i <= 2500; ++i)
        path.push_back(GisPoint(i, (i % 2) * 0.5));
    auto line = Arc({path});
    TGIS_Topology t;
    std::vector<int> positions;
    t.OnBusy = [&](TObject*, int pos, int end, bool&) {
        // The handler is called from other stages as well, with other end values. Only those with
        // 3 x 2501 = 7503 as their end belong to the chunks of the line.
        if (end == 3 * 2501)
            positions.push_back(pos);
    };
    std::unique_ptr<TGIS_Shape> r = t.BufferShape(line.get(), 2, 1, false);
    ASSERT_TRUE(r);
    // The line goes in three chunks of at most 834 points, as 2501 / 3 is rounded up. They begin
    // at 0, 834 and 1668, and each start has to have been reported.
    for (int start : {0, 834, 1668})
        EXPECT_NE(std::find(positions.begin(), positions.end(), start), positions.end()) << start;
    // The zigzag of 0.5 widens the band of 2 a little.
    EXPECT_GT(r->GetArea(), 2500 * 2.0);
    // The band reaches from y = -1 to y = 1.5, so over the length of 2500 it covers at most 2.5 x
    // 2500 = 6250. The 10 leaves room for the round ends, which stick out by 1 on each side.
    EXPECT_LT(r->GetArea(), 2500 * 2.5 + 10);

    int calls = 0;
    // The abort comes on the fourth call, in the middle of the work, and the part already buffered
    // must not be returned.
    t.OnBusy = [&](TObject*, int, int, bool& abort) { abort = ++calls == 4; };
    EXPECT_FALSE(t.BufferShape(line.get(), 2, 1, false));
}

namespace {

// Makes a second operand whose border crosses the first at small angles along its whole length,
// which gives many more crossings than two neighbouring polygons have.
std::unique_ptr<TGIS_ShapePolygon> TurnedAndShifted(const TGIS_Shape& a)
{
    // Turned by about 3 degrees and shifted by 2 per cent of the extent.
    const TGIS_Extent e = a.GetExtent();
    const double c = std::cos(0.05), s = std::sin(0.05);
    // Turning about the middle of the extent keeps the copy over the original. With coordinates
    // near 1e6, turning about the origin would carry it far away and leave nothing to overlay.
    const double cx = (e.XMin + e.XMax) / 2, cy = (e.YMin + e.YMax) / 2;
    const double dx = 0.02 * (e.XMax - e.XMin), dy = 0.02 * (e.YMax - e.YMin);
    auto moved = std::make_unique<TGIS_ShapePolygon>();
    for (std::int32_t p = 0; p < a.GetNumParts(); ++p) {
        // Each part stays a part of its own, so holes remain holes. The closing point is moved by
        // the same formula as the first and so stays equal to it.
        moved->AddPart();
        for (std::int32_t k = 0; k < a.GetPartSize(p); ++k) {
            const TGIS_Point q = a.GetPoint(p, k);
            moved->AddPoint(
                GisPoint(cx + (q.X - cx) * c - (q.Y - cy) * s + dx, cy + (q.X - cx) * s + (q.Y - cy) * c + dy));
        }
    }
    return moved;
}

// The tests below fill this in by position, so the order of the fields matters. Inserting one in
// the middle would shift the values of both calls.
struct RealData {
    const char* dataset; // for geopandas.datasets.get_path
    const char* convert; // ogr2ogr options beside -explodecollections
    std::size_t every;   // every how many polygons is tested
    std::int32_t most;   // the most vertices of a pair, to keep the suite fast
    const char* group;   // the field whose groups are united
    std::vector<const char*> unions;
};

// Each sampled polygon of a real layer against its first two neighbours
// (real shared borders) and against a turned and shifted copy of itself, and
// the union of whole groups, all judged by GEOS.
void RealBordersAgreeWithGeos(const RealData& data)
{
    testsupport::TempDir dir;
    std::string path, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c \"import geopandas; print(geopandas.datasets.get_path('" +
                                   data.dataset + "'))\"",
                               &path, &err),
              0)
        << err;
    path.erase(path.find_last_not_of("\n") + 1);
    // geopandas names zipped data as a zip:// URL; GDAL reads it through /vsizip/.
    if (path.rfind("zip://", 0) == 0)
        path = "/vsizip/" + path.substr(6);
    const std::string shp = dir.file("layer.shp");
    // The dataset's options go into the command unquoted, because they are several words with
    // their own quotes; the two paths are quoted.
    ASSERT_EQ(testsupport::Run(std::string("ogr2ogr -explodecollections ") + data.convert + " " +
                               testsupport::ShellQuote(shp) + " " + testsupport::ShellQuote(path) + " >/dev/null 2>&1"),
              0);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    std::vector<std::unique_ptr<TGIS_Shape>> all;
    std::vector<std::string> group;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        // The layer reads each record into the same shape, so the current shape has to be copied
        // before moving on.
        all.push_back(layer.GetCurrentShape()->CreateCopy());
        // The group names run parallel to the shapes: entry i of both belongs to the same polygon,
        // and the unions below depend on it.
        group.push_back(layer.GetCurrentShape()->GetField(data.group).AsString());
    }
    // Guards against a conversion that ran but left few records, where the loops below would pass
    // with hardly a case.
    ASSERT_GT(all.size(), 100u);
    std::ostringstream cases;
    auto overlay = [&](TGIS_Shape* a, TGIS_Shape* b) {
        // The operands are written out once, as text, and used for all four operations, since
        // printing thousands of vertices is slow. The engine must not change them in between.
        const std::string operands = Parts(a) + "|" + Parts(b);
        for (int op = 0; op < 4; ++op) {
            TGIS_Topology t;
            auto r = t.Combine(a, b, static_cast<std::uint8_t>(op), false);
            cases << "Q|" << op << "|" << operands << "|" << Parts(r.get()) << "|" << Num(t.Tolerance()) << "\n";
        }
    };
    for (std::size_t i = 0; i < all.size(); i += data.every) {
        TGIS_Shape* a = all[i].get();
        int neighbours = 0;
        for (std::size_t j = 0; j < all.size() && neighbours < 2; ++j) {
            // Neighbours are found by extent only, so a pair may turn out not to touch; the oracle
            // judges that case as well. Pairs with too many vertices are passed over and don't use
            // up one of the two places.
            if (j == i || !GisExtentsIntersect(a->GetExtent(), all[j]->GetExtent()) ||
                a->GetNumPoints() + all[j]->GetNumPoints() > data.most)
                continue;
            ++neighbours;
            overlay(a, all[j].get());
        }
        // The moved copy has as many points as the original, so the pair has twice that number.
        if (2 * a->GetNumPoints() <= data.most)
            overlay(a, TurnedAndShifted(*a).get());
    }
    for (const char* name : data.unions) {
        std::vector<TGIS_Shape*> list;
        std::string inputs;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (group[i] == name) {
                list.push_back(all[i].get());
                // The shapes are joined with '#', which the oracle splits on. It doesn't occur in
                // the text of a shape, and the fields of the line are already split by '|'.
                inputs += (inputs.empty() ? "" : "#") + Parts(all[i].get());
            }
        // A misspelt group name would otherwise go unnoticed, as there would be nothing to unite.
        ASSERT_FALSE(list.empty()) << name;
        TGIS_Topology t;
        // The limit on vertices doesn't apply here: a whole group is united at once, whatever its
        // size.
        auto u = t.UnionShapeList(list);
        ASSERT_TRUE(u) << name;
        cases << "U|" << inputs << "|" << Parts(u.get()) << "|" << Num(t.Tolerance()) << "\n";
    }
    RunOracle(cases.str());
}

} // namespace

// Every sixth polygon is tested, and the limit of a million vertices is far above what this coarse
// data holds. Leaving out Antarctica keeps the South Pole away, where Mercator's y grows without
// bound.
TEST(Topology, RealBordersOfNaturalEarthAgreeWithGeos)
{
    // Countries in web Mercator metres.
    RealBordersAgreeWithGeos({"naturalearth_lowres",
                              "-t_srs EPSG:3857 -where \"continent <> 'Antarctica'\"",
                              6,
                              1000000,
                              "continent",
                              {"South America", "Africa"}});
}

// Every third polygon is tested, with at most 7000 vertices a pair, so the largest rings are left
// out of the pairwise overlays.
TEST(Topology, RealBordersOfTheNewYorkBoroughsAgreeWithGeos)
{
    // The boroughs and their islands in state-plane feet (coordinates near
    // 1e6), up to 16,000 vertices a ring; Brooklyn and Queens share a long
    // border.
    RealBordersAgreeWithGeos({"nybb", "", 3, 7000, "BoroName", {"Manhattan"}});
}
