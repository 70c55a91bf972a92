// Relations against a prepared reference shape. Small shapes are read
// against only the reference's segments near them; these tests hold that
// reading equal to the plain engine (the whole reference noded against the
// small shape) where shapes touch, share edges, sit in holes, cross, or come
// within the snap distance, and hold it to GEOS's prepared predicates on a
// real borough.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "tests/vector/ring_shapes.h"
#include "vector/layer_shp.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"
#include "vector/topology_contour.h"

namespace {

using ringshapes::Arc;
using ringshapes::Matrix;
using ringshapes::Points;
using ringshapes::Polygon;
using ringshapes::Ring;
constexpr double kPi = 3.14159265358979323846;

Ring Box(double x0, double y0, double x1, double y1)
{
    return {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)};
}

Ring Reversed(Ring r)
{
    std::reverse(r.begin(), r.end());
    return r;
}

// A jittered star of n vertices, clockwise (or counter-clockwise for a hole),
// its vertices rounded to `grid` so that shared vertices and collinear edges
// with a reference on the same grid are common.
Ring Star(std::mt19937& rng, TGIS_Point c, double r, int n, double grid, bool hole = false)
{
    std::uniform_real_distribution<double> k(0.5, 1.0);
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = (hole ? 2 : -2) * kPi * i / n;
        const double rr = r * k(rng);
        ring.push_back(GisPoint(std::round((c.X + rr * std::cos(a)) / grid) * grid,
                                std::round((c.Y + rr * std::sin(a)) / grid) * grid));
    }
    return ring;
}

// The predicates a prepared reference serves, both ways round.
std::string Predicates(TGIS_Topology& t, const TGIS_Shape* ref, const TGIS_Shape* s)
{
    std::string out;
    for (bool yes : {t.Contains(ref, s), t.Intersects(ref, s), t.Touches(ref, s), t.IsWithin(ref, s),
                     t.IsWithin(s, ref), t.Intersects(s, ref), t.Contains(s, ref), t.IsDisjoint(ref, s)})
        out += yes ? '1' : '0';
    return out;
}

std::string Num(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Typed(const TGIS_Shape* s)
{
    std::string out = std::to_string(s->ShapeType) + ":";
    for (std::int32_t p = 0; p < s->GetNumParts(); ++p) {
        if (p)
            out += ";";
        for (std::int32_t i = 0; i < s->GetPartSize(p); ++i) {
            const TGIS_Point q = s->GetPoint(p, i);
            out += (i ? "," : "") + Num(q.X) + " " + Num(q.Y);
        }
    }
    return out;
}

} // namespace

TEST(TopologyRelatePrepared, SmallShapesReadAgainstTheReferenceEqualThePlainEngine)
{
    // A reference on the unit grid with a hole, an island in the hole and a
    // ring apart; small shapes on the same grid around its boundary vertices
    // (sharing vertices and edges, touching, crossing, inside and outside),
    // in its hole, around its island, and within a few snap distances of it.
    // Both engines have one tolerance, so that "near" means the same to
    // both.
    std::mt19937 rng(26);
    const Ring outer = Star(rng, GisPoint(50, 50), 40, 60, 1);
    const Ring hole = Star(rng, GisPoint(50, 50), 16, 12, 1, true);
    const Ring island = Box(48, 48, 52, 52);
    auto reference = Polygon({outer, hole, island, Box(120, 0, 140, 20)});
    TGIS_Topology prepared, plain;
    prepared.SetTolerance(0.01);
    plain.SetTolerance(0.01);
    plain.SetPlain(true);
    prepared.SetReferenceShape(reference.get());
    const double fine = prepared.FineSnapDistance();

    std::vector<std::unique_ptr<TGIS_Shape>> small;
    std::uniform_int_distribution<int> offset(-3, 3);
    auto near = [&](const Ring& ring) {
        const TGIS_Point v = ring[rng() % ring.size()];
        return GisPoint(v.X + offset(rng), v.Y + offset(rng));
    };
    for (int k = 0; k < 64; ++k) {
        const Ring& ring = k % 3 == 2 ? hole : outer;
        const TGIS_Point c = near(ring);
        const double r = 1 + static_cast<int>(rng() % 4);
        switch (k % 4) {
        case 0: small.push_back(Polygon({Star(rng, c, r, 3 + static_cast<int>(rng() % 5), 1)})); break;
        case 1: small.push_back(Polygon({Star(rng, c, r + 2, 6, 1), Star(rng, c, 1, 4, 1, true)})); break;
        case 2: {
            // Sharing an edge of the reference, on one side or the other.
            const std::size_t i = rng() % ring.size();
            const TGIS_Point p = ring[i], q = ring[(i + 1) % ring.size()];
            const double side = k % 8 < 4 ? 1 : -1;
            const TGIS_Point apex =
                GisPoint((p.X + q.X) / 2 - side * (q.Y - p.Y), (p.Y + q.Y) / 2 + side * (q.X - p.X));
            small.push_back(Polygon({{p, q, apex}}));
            break;
        }
        default:
            small.push_back(k % 8 == 3 ? Arc({{near(ring), near(ring), near(ring)}})
                                       : Points({near(ring), near(ring)}));
            break;
        }
    }
    // The hole itself, as a polygon; a ring around the island inside the
    // hole; a polygon whose hole holds the island; everything at once; the
    // whole reference in a small polygon's hole.
    small.push_back(Polygon({Reversed(hole)}));
    small.push_back(Polygon({Box(46, 46, 54, 54)}));
    small.push_back(Polygon({Box(46, 46, 54, 54), Box(47, 47, 53, 53)}));
    small.push_back(Polygon({Box(-10, -10, 160, 110)}));
    small.push_back(Polygon({Box(-20, -20, 170, 120), Box(-10, -10, 160, 110)}));
    small.push_back(Arc({{GisPoint(49, 50), GisPoint(51, 50)}}));
    // Within a few fine snap distances of a reference edge and of a
    // reference vertex, on both sides: the fast reading must step aside
    // wherever the noding would snap.
    for (double m : {0.25, 0.5, 0.9, 1.1, 2.0, 10.0})
        for (double side : {1.0, -1.0}) {
            const std::size_t i = 7;
            const TGIS_Point p = outer[i], q = outer[i + 1];
            const double len = std::hypot(q.X - p.X, q.Y - p.Y);
            const TGIS_Point n = GisPoint(-(q.Y - p.Y) / len, (q.X - p.X) / len);
            const TGIS_Point mid = GisPoint((p.X + q.X) / 2, (p.Y + q.Y) / 2);
            const TGIS_Point at = GisPoint(mid.X + side * m * fine * n.X, mid.Y + side * m * fine * n.Y);
            const TGIS_Point far = GisPoint(mid.X + side * 3 * n.X, mid.Y + side * 3 * n.Y);
            const TGIS_Point t = GisPoint((q.X - p.X) / len, (q.Y - p.Y) / len);
            small.push_back(Polygon({{at, GisPoint(far.X + t.X, far.Y + t.Y), GisPoint(far.X - t.X, far.Y - t.Y)}}));
            // An edge passing the reference's vertex q.
            const TGIS_Point by = GisPoint(q.X + side * m * fine, q.Y + side * m * fine);
            small.push_back(Polygon({{GisPoint(by.X - 2, by.Y + 2), GisPoint(by.X + 2, by.Y - 2),
                                      GisPoint(by.X + 3 * side, by.Y + 3 * side)}}));
            // Alongside an edge, at that distance.
            small.push_back(Arc({{GisPoint(p.X + side * m * fine * n.X, p.Y + side * m * fine * n.Y),
                                  GisPoint(q.X + side * m * fine * n.X, q.Y + side * m * fine * n.Y)}}));
            small.push_back(Points({at}));
        }

    int inside = 0, outside = 0, crossing = 0;
    for (const auto& s : small) {
        const std::string m = Matrix(prepared, reference.get(), s.get());
        EXPECT_EQ(m, Matrix(plain, reference.get(), s.get())) << Typed(s.get());
        const std::string p = Predicates(prepared, reference.get(), s.get());
        EXPECT_EQ(p, Predicates(plain, reference.get(), s.get())) << Typed(s.get());
        inside += p[0] == '1';
        outside += p[7] == '1';
        crossing += m[0] != 'F' && m[6] != 'F';
    }
    EXPECT_EQ(prepared.Tolerance(), plain.Tolerance());
    // The cases cover each answer.
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 10);
    EXPECT_GT(crossing, 10);

    // A line as the reference: the outer ring as two chains meeting at
    // their ends, and the hole's ring closed on itself, against every
    // second small shape.
    Ring first(outer.begin(), outer.begin() + 31), second(outer.begin() + 30, outer.end());
    second.push_back(outer.front());
    Ring loop = hole;
    loop.push_back(hole.front());
    auto line = Arc({first, second, loop});
    TGIS_Topology preparedLine;
    preparedLine.SetTolerance(0.01);
    preparedLine.SetReferenceShape(line.get());
    for (std::size_t i = 0; i < small.size(); i += 2) {
        const TGIS_Shape* s = small[i].get();
        EXPECT_EQ(Matrix(preparedLine, line.get(), s), Matrix(plain, line.get(), s)) << Typed(s);
        EXPECT_EQ(Predicates(preparedLine, line.get(), s), Predicates(plain, line.get(), s)) << Typed(s);
    }
}

TEST(TopologyRelatePrepared, PointsBeforeAndAfterTheReferencesPictureEqualThePlainEngine)
{
    // A prepared reference tests its first points exactly and draws its
    // picture only after many; the answers must not change at that point,
    // and the picture must be of the shape the reference was when it was
    // prepared, even when the caller reuses that shape (as a layer reads
    // each record into one shape) for something else meanwhile.
    std::mt19937 rng(57);
    const Ring outer = Star(rng, GisPoint(50, 50), 40, 60, 1);
    const Ring hole = Star(rng, GisPoint(50, 50), 16, 12, 1, true);
    auto reference = Polygon({outer, hole});
    const auto kept = Polygon({outer, hole});
    TGIS_Topology prepared, plain;
    prepared.SetTolerance(0.01);
    plain.SetTolerance(0.01);
    plain.SetPlain(true);
    prepared.SetReferenceShape(reference.get());
    std::uniform_real_distribution<double> at(0, 100);
    std::uniform_int_distribution<int> offset(-1, 1);
    int inside = 0;
    for (int k = 0; k < 400; ++k) {
        // Every fourth point on or beside a vertex of either ring.
        const Ring& ring = k % 8 == 3 ? hole : outer;
        const TGIS_Point v = ring[rng() % ring.size()];
        const TGIS_Point p =
            k % 4 == 3 ? GisPoint(v.X + 0.5 * offset(rng), v.Y + 0.5 * offset(rng)) : GisPoint(at(rng), at(rng));
        const auto point = Points({p});
        if (k == 10) {
            // The caller's shape now holds another polygon.
            const auto other = Polygon({Box(0, 0, 1, 1)});
            reference->CopyGeometryFrom(other.get());
        }
        const std::string m = Matrix(prepared, reference.get(), point.get());
        EXPECT_EQ(m, Matrix(plain, kept.get(), point.get())) << k << " " << Typed(point.get());
        inside += m[0] != 'F';
    }
    EXPECT_GT(inside, 50);
}

TEST(TopologyRelatePrepared, TheRasterIsSureOnlyClearOfTheBoundary)
{
    // The reference's picture answers most point tests. A star with sharp
    // spikes both ways (a vertex's own pixel is where a square pen join
    // leaves a gap) and a hole with a jagged border, asked at their
    // vertices, along their edges, a fraction of a pixel off them, and at
    // random: the same answers as without the picture.
    std::mt19937 rng(512);
    std::uniform_real_distribution<double> unit(-1, 1);
    Ring ring;
    for (int i = 0; i < 90; ++i) {
        const double a = -2 * kPi * i / 90;
        const double r = i % 3 == 0 ? 1000 : i % 3 == 1 ? 200 : 990;
        ring.push_back(GisPoint(std::round(r * std::cos(a)), std::round(r * std::sin(a))));
    }
    // A border of many short, jittered edges, several to a pixel: sharp
    // turns between edges of no length once drawn.
    Ring border;
    for (int i = 0; i < 6000; ++i) {
        const double a = 2 * kPi * i / 6000;
        const double r = 400 + 30 * std::sin(9 * a) + 4 * unit(rng);
        border.push_back(GisPoint(r * std::cos(a), r * std::sin(a)));
    }
    auto star = Polygon({ring, border});
    auto pictured = T_Contour::CreateFromPolygon(*star, 1e-9, true);
    auto exact = T_Contour::CreateFromPolygon(*star, 1e-9, false);
    pictured->IndexSegments();
    exact->IndexSegments();
    ASSERT_TRUE(pictured->HasRaster());
    const double pixel = 2000.0 / 508;
    // Every edge of the star, every twentieth of the border.
    std::vector<TGIS_Point> probes;
    for (const T_ContourPart& part : exact->Parts)
        for (std::size_t i = 0; i<part.Points.size(); i += part.Points.size()> 1000 ? 5 : 1) {
            const TGIS_Point p = part.Points[i], q = part.Points[(i + 1) % part.Points.size()];
            probes.push_back(p);
            for (double t : {0.1, 0.5}) {
                const TGIS_Point m = GisPoint(p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y));
                probes.push_back(m);
                for (double off : {0.02, 0.3, 0.7})
                    probes.push_back(GisPoint(m.X + off * pixel * unit(rng), m.Y + off * pixel * unit(rng)));
            }
        }
    for (int k = 0; k < 3000; ++k)
        probes.push_back(GisPoint(1100 * unit(rng), 1100 * unit(rng)));
    int sure = 0;
    for (const TGIS_Point& p : probes) {
        EXPECT_EQ(pictured->IsPointInside(p), exact->IsPointInside(p)) << p.X << " " << p.Y;
        for (double d : {1e-9, 0.05 * pixel, 0.5 * pixel})
            EXPECT_EQ(pictured->IsPointOnBoundary(p, -1, d), exact->IsPointOnBoundary(p, -1, d))
                << p.X << " " << p.Y << " " << d;
        sure += pictured->RasterAnswer(GisExtent(p.X, p.Y, p.X, p.Y)) >= 0;
    }
    EXPECT_GT(sure, 1000) << "the picture must answer most random points";
}

TEST(TopologyRelatePrepared, ADegenerateReferenceStandsInForOnePatternOnly)
{
    // A polygon of one repeated point is replaced by a tiny substitute where
    // the pattern asks nothing of its interior. The reference keeps its own
    // (empty) contour, never that substitute: a later pattern that does ask
    // must see the degenerate shape again.
    auto square = Polygon({Box(0, 0, 4, 4)});
    auto flat = Polygon({{GisPoint(1, 1), GisPoint(1, 1), GisPoint(1, 1)}});
    TGIS_Topology prepared, fresh;
    prepared.SetReferenceShape(flat.get());
    EXPECT_TRUE(prepared.Relate(square.get(), flat.get(), "*T"));
    EXPECT_EQ(prepared.Relate(square.get(), flat.get(), "T"), fresh.Relate(square.get(), flat.get(), "T"));
    EXPECT_FALSE(prepared.Relate(square.get(), flat.get(), "T"));
    EXPECT_TRUE(prepared.Relate(square.get(), flat.get(), "*T"));
}

TEST(TopologyRelatePrepared, ABoroughAgreesWithGeosPreparedPredicates)
{
    // A New York borough part of about 5,000 vertices (state-plane feet)
    // against small shapes around its boundary: crossing it, sharing its
    // edges, touching its vertices, and wholly inside or outside.
    testsupport::TempDir dir;
    std::string path, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " -c \"import geopandas; print(geopandas.datasets.get_path('nybb'))\"",
                         &path, &err),
        0)
        << err;
    path.erase(path.find_last_not_of("\n") + 1);
    if (path.rfind("zip://", 0) == 0)
        path = "/vsizip/" + path.substr(6);
    const std::string shp = dir.file("nybb.shp");
    ASSERT_EQ(testsupport::Run("ogr2ogr -explodecollections " + testsupport::ShellQuote(shp) + " " +
                               testsupport::ShellQuote(path) + " >/dev/null 2>&1"),
              0);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    std::unique_ptr<TGIS_Shape> ref;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        if (s->GetNumPoints() >= 4000 && s->GetNumPoints() <= 8000 && (!ref || s->GetNumPoints() > ref->GetNumPoints()))
            ref = s->CreateCopy();
    }
    ASSERT_TRUE(ref);
    std::vector<TGIS_Point> boundary;
    for (std::int32_t p = 0; p < ref->GetNumParts(); ++p)
        for (std::int32_t i = 0; i + 1 < ref->GetPartSize(p); ++i)
            boundary.push_back(ref->GetPoint(p, i));
    const TGIS_Extent e = ref->GetExtent();

    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(-1, 1), ux(e.XMin, e.XMax), uy(e.YMin, e.YMax);
    {
        // A real border, with many vertices to a pixel, pictured: the
        // picture's answers equal the exact ones at every vertex, near it,
        // and at random.
        auto pictured = T_Contour::CreateFromPolygon(*ref, 1e-6, true);
        auto exact = T_Contour::CreateFromPolygon(*ref, 1e-6, false);
        pictured->IndexSegments();
        exact->IndexSegments();
        const double pixel = std::max(e.XMax - e.XMin, e.YMax - e.YMin) / 508;
        int wrong = 0;
        auto probe = [&](const TGIS_Point& p) { wrong += pictured->IsPointInside(p) != exact->IsPointInside(p); };
        for (const TGIS_Point& v : boundary) {
            wrong += !pictured->IsPointOnBoundary(v, -1, 1e-6);
            for (int k = 0; k < 2; ++k)
                probe(GisPoint(v.X + 2 * pixel * unit(rng), v.Y + 2 * pixel * unit(rng)));
        }
        for (int k = 0; k < 10000; ++k)
            probe(GisPoint(ux(rng), uy(rng)));
        EXPECT_EQ(wrong, 0);
    }
    std::vector<std::unique_ptr<TGIS_Shape>> small;
    for (int k = 0; k < 120; ++k) {
        const std::size_t i = rng() % (boundary.size() - 1);
        const TGIS_Point v = boundary[i], w = boundary[i + 1];
        const TGIS_Point c = GisPoint(v.X + 30 * unit(rng), v.Y + 30 * unit(rng));
        const double r = 5 + 50 * (unit(rng) + 1);
        switch (k % 6) {
        case 0: small.push_back(Polygon({Star(rng, c, r, 3 + static_cast<int>(rng() % 6), 1e-3)})); break;
        case 1: {
            // Sharing the edge v-w, on one side or the other.
            const double side = k % 12 < 6 ? 0.5 : -0.5;
            const TGIS_Point apex =
                GisPoint((v.X + w.X) / 2 - side * (w.Y - v.Y), (v.Y + w.Y) / 2 + side * (w.X - v.X));
            small.push_back(Polygon({{v, w, apex}}));
            break;
        }
        case 2: {
            // A vertex on the reference's vertex v.
            const double a = kPi * unit(rng);
            small.push_back(Polygon({{v, GisPoint(v.X + r * std::cos(a), v.Y + r * std::sin(a)),
                                      GisPoint(v.X + r * std::cos(a + 0.5), v.Y + r * std::sin(a + 0.5))}}));
            break;
        }
        case 3:
            small.push_back(k % 12 < 6 ? Arc({{GisPoint(c.X - r, c.Y), c, GisPoint(c.X + r, c.Y + r * unit(rng))}})
                                       : Arc({{v, GisPoint(v.X + r * unit(rng), v.Y + r * unit(rng))}}));
            break;
        case 4:
            small.push_back(Polygon({Star(rng, GisPoint(ux(rng), uy(rng)), (e.XMax - e.XMin) / 400, 8, 1e-3)}));
            break;
        default: small.push_back(Polygon({Star(rng, c, 2 * r, 6, 1e-3), Star(rng, c, r / 2, 4, 1e-3, true)})); break;
        }
    }
    small.push_back(Polygon({Box(e.XMin - 10, e.YMin - 10, e.XMax + 10, e.YMax + 10)}));
    small.push_back(Polygon({Box(e.XMin - 20, e.YMin - 20, e.XMax + 20, e.YMax + 20),
                             Box(e.XMin - 10, e.YMin - 10, e.XMax + 10, e.YMax + 10)}));

    TGIS_Topology prepared;
    prepared.SetReferenceShape(ref.get());
    std::ostringstream cases;
    cases << Typed(ref.get()) << "\n";
    for (const auto& s : small)
        cases << Typed(s.get()) << "|" << Matrix(prepared, ref.get(), s.get()) << "|"
              << Predicates(prepared, ref.get(), s.get()) << "\n";
    testsupport::WriteFile(dir.file("cases.txt"), cases.str());
    testsupport::WriteFile(dir.file("check.py"), R"PY(
import sys
from shapely.geometry import Point, MultiPoint, LineString, MultiLineString, Polygon
from shapely.ops import unary_union, polygonize
from shapely.prepared import prep

def parts(t):
    return [[tuple(map(float, p.split())) for p in part.split(',')] for part in t.split(';')]

def crossings(p, rings):
    n = 0
    for r in rings:
        for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
            if (ay <= p.y) != (by <= p.y) and ax + (p.y - ay) * (bx - ax) / (by - ay) > p.x:
                n += 1
    return n

def build(t):
    kind, body = t.split(':', 1)
    ps = parts(body)
    if kind == '2': return Point(ps[0][0])
    if kind == '3': return MultiPoint(ps[0])
    if kind == '4': return MultiLineString(ps) if len(ps) > 1 else LineString(ps[0])
    # the even-odd region of the rings
    lines = unary_union([LineString(r) for r in ps])
    return unary_union([f for f in polygonize(lines) if crossings(f.representative_point(), ps) % 2 == 1])

lines = open(sys.argv[1]).read().splitlines()
ref = build(lines[0])
p = prep(ref)
bad = 0
for line in lines[1:]:
    shape, matrix, ours = line.split('|')
    s = build(shape)
    m = ref.relate(s)
    cells = ''.join('1' if (a != 'F') == (b != 'F') else '0' for a, b in zip(matrix, m))
    want = ''.join('1' if x else '0' for x in (p.contains(s), p.intersects(s), ref.touches(s), ref.within(s),
                                               s.within(ref), s.intersects(ref), s.contains(ref), ref.disjoint(s)))
    if cells != '111111111' or want != ours:
        bad += 1
        if bad < 10: print(shape[:80], matrix, m, ours, want)
print('BAD', bad, 'of', len(lines) - 1)
)PY");
    std::string out;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err),
        0)
        << err;
    EXPECT_NE(out.find("BAD 0 "), std::string::npos) << out;
}
