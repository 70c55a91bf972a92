// Overlays, repair and relations on operands that break the rules: rings
// that cross themselves and each other, near-duplicate vertices, empty and
// zero-length shapes, features tiny beside the extent. The fast engine is
// held to the plain one, and both to an even-odd oracle built on shapely
// (tests/support/even_odd.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "tests/vector/ring_shapes.h"
#include "vector/geometry_reader.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

using ringshapes::Arc;
using ringshapes::Matrix;
using ringshapes::Points;
using ringshapes::Polygon;
using ringshapes::Ring;
using ringshapes::SelfCrossingPolygon;

double Area(const TGIS_Shape* s) { return s ? s->GetArea() : 0; }

// The rings of a polygon as the oracle reads them: "x y,x y;x y,...".
std::string RingsText(const TGIS_Shape& s)
{
    std::string text;
    char number[32];
    for (std::int32_t part = 0; part < s.GetNumParts(); ++part) {
        if (part)
            text += ';';
        for (std::int32_t i = 0; i < s.GetPartSize(part); ++i) {
            const TGIS_Point p = s.GetPoint(part, i);
            std::snprintf(number, sizeof number, "%s%.17g ", i ? "," : "", p.X);
            text += number;
            std::snprintf(number, sizeof number, "%.17g", p.Y);
            text += number;
        }
    }
    return text;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Runs `script` (Python, with the even-odd oracle importable) on the case
// lines; what it printed.
std::string RunOracle(const std::string& script, const std::string& cases)
{
    return testsupport::RunPythonOnCases("from even_odd import *\n" + script, cases);
}

// Lines "op|rings A|rings B|our area": each overlay's area against the
// oracle's, to a millionth of the operands' scale.
const char* kOverlayOracle = R"PY(
bad = 0
for line in open(sys.argv[1]):
    op, a, b, ours = line.rstrip('\n').split('|')
    want = overlay(even_odd(read_rings(a)), even_odd(read_rings(b)), int(op)).area
    if abs(want - float(ours)) > 1e-6 * max(1.0, want):
        bad += 1
        if bad < 10:
            print('op', op, 'oracle', want, 'ours', ours, a[:80], '|', b[:80])
print('BAD', bad)
)PY";

} // namespace

TEST(TopologyInvalidOperands, FastIntersectionKeepsTheTriangleOnAnEdge)
{
    // B's first ring crosses itself; its small ring far away widens B's
    // extent, so that the fast engine clips B to A's window. A crossing one
    // unit in the last place below A's edge y = 61 once sent the ray that
    // classifies that edge along the wrong side, and the triangle (81.69
    // 62.14, 82.6 61, 81.775 61) went missing.
    auto a = GisShapeFromWKT("POLYGON((90 61, 80 110, 60 87, 82 70, 60 61, 90 61))");
    auto b = GisShapeFromWKT("POLYGON((57 80, 99 104, 85 76, 89 53, 53 98, 79 98, 82 58, 97 87, 57 80), "
                             "(-18 20, -18 21, -17 20, -18 20))");
    TGIS_Topology fast, plain;
    plain.SetPlain(true);
    const auto f = fast.Combine(a.get(), b.get(), 1, false);
    const auto p = plain.Combine(a.get(), b.get(), 1, false);
    EXPECT_NEAR(Area(f.get()), 318.846992, 1e-6);
    EXPECT_NEAR(Area(f.get()), Area(p.get()), 1e-9);
    const std::string out =
        RunOracle(kOverlayOracle, "1|" + RingsText(*a) + "|" + RingsText(*b) + "|" + Number(Area(f.get())) + "\n");
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

TEST(TopologyInvalidOperands, AnEdgeTiltedByOneUnitKeepsItsSides)
{
    // A's bottom edge from P to Q rises by one unit in the last place; a
    // diamond B has its left and right corners at P and Q, so that P-Q is a
    // chain of its own between two crossings. The middle of P-Q rounds onto
    // the line y = 61, off the edge: a ray along X from there starts on
    // the edge's upper side, not the lower side an upward edge has to the
    // east. The intersection is the diamond's upper half.
    const TGIS_Point p = GisPoint(81.775, std::nextafter(61.0, 0.0));
    const TGIS_Point q = GisPoint(82.6, 61);
    const TGIS_Point top = GisPoint(81.69, 62.14), bottom = GisPoint(82, 55);
    auto a = Polygon({{GisPoint(60, 61), GisPoint(60, 70), GisPoint(90, 70), GisPoint(90, 61), q, p}});
    auto b = Polygon({{p, top, q, bottom}});
    const double upper = std::fabs((top.X - p.X) * (q.Y - p.Y) - (top.Y - p.Y) * (q.X - p.X)) / 2;
    for (bool plainEngine : {false, true}) {
        TGIS_Topology t;
        t.SetPlain(plainEngine);
        EXPECT_NEAR(Area(t.Combine(a.get(), b.get(), 1, false).get()), upper, 1e-9) << plainEngine;
        EXPECT_NEAR(Area(t.Combine(b.get(), a.get(), 2, false).get()), b->GetArea() - upper, 1e-9) << plainEngine;
    }
}

TEST(TopologyInvalidOperands, FastAndPlainEnginesAgreeOnSelfCrossingPairs)
{
    // Random rings crossing themselves and each other, some beside a ring
    // far away, and now and then an empty operand on either side, with and
    // without the repair of the operands: every operation by the fast
    // engine (clipped operands, runs) and by the plain one (whole operands,
    // all pairs) gives the same area, and a sample of them the oracle's.
    std::mt19937 rng(49);
    std::ostringstream sample;
    int compared = 0, withEmpty = 0;
    for (int k = 0; k < 2000; ++k) {
        std::unique_ptr<TGIS_Shape> a = SelfCrossingPolygon(rng);
        std::unique_ptr<TGIS_Shape> b = SelfCrossingPolygon(rng);
        if (k % 20 == 1)
            a = std::make_unique<TGIS_ShapePolygon>();
        if (k % 20 == 10)
            b = std::make_unique<TGIS_ShapePolygon>();
        withEmpty += a->IsEmpty || b->IsEmpty;
        const auto op = static_cast<std::uint8_t>(k % 4);
        const bool fix = k % 3 == 0;
        const std::string rings = RingsText(*a) + '|' + RingsText(*b);
        TGIS_Topology fast, plain;
        plain.SetPlain(true);
        const auto f = fast.Combine(a.get(), b.get(), op, fix);
        const auto p = plain.Combine(a.get(), b.get(), op, fix);
        const double want = Area(p.get());
        EXPECT_NEAR(Area(f.get()), want, 1e-9 * std::max(1.0, want)) << "pair " << k << " op " << int(op);
        if (k % 10 < 2)
            sample << int(op) << '|' << rings << '|' << Number(Area(f.get())) << '\n';
        ++compared;
    }
    EXPECT_EQ(withEmpty, 200);
    EXPECT_EQ(compared, 2000);
    const std::string out = RunOracle(kOverlayOracle, sample.str());
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

TEST(TopologyInvalidOperands, RepairKeepsTheEvenOddArea)
{
    // Vertices 10^-12 apart beside a hole that crosses the outer ring: the
    // repair, the union with itself and the multi-polygon import once all
    // added a triangle (56.17 19, 60.2 19, 65 15) that neither ring has.
    const char* outer = "(84 19, 49 19, 59 20, 65 15, 78 41, 77 -1, 65.000000000002 15.000000000001, "
                        "65.000000000004 15.000000000001, 84 19)";
    const char* hole = "(38 4, 37 -6, 60.000000000001 24.000000000001, 38 4)";
    const double evenOdd = 352.041459;
    auto a = GisShapeFromWKT(std::string("POLYGON(") + outer + ", " + hole + ")");
    for (bool plainEngine : {false, true}) {
        SCOPED_TRACE(plainEngine ? "plain" : "fast");
        TGIS_Topology t;
        t.SetPlain(plainEngine);
        auto fixed = a->CreateCopy();
        t.FixShape(fixed.get(), false);
        EXPECT_NEAR(fixed->GetArea(), evenOdd, 1e-6);
        EXPECT_NEAR(Area(t.Combine(a.get(), a.get(), 0, false).get()), evenOdd, 1e-6);
        auto copy = a->CreateCopy();
        EXPECT_NEAR(Area(t.Combine(copy.get(), a.get(), 1, true).get()), evenOdd, 1e-6);
    }
    EXPECT_NEAR(GisShapeFromWKT(std::string("MULTIPOLYGON((") + outer + "), (" + hole + "))")->GetArea(), evenOdd,
                1e-6);

    // Random invalid polygons, some with a vertex repeated 10^-12 away: the
    // repair changes the even-odd area by no more than the tolerance times
    // the perimeter.
    std::mt19937 rng(7);
    std::ostringstream cases;
    for (int k = 0; k < 300; ++k) {
        auto p = SelfCrossingPolygon(rng);
        if (k % 2 == 0) {
            std::vector<Ring> rings;
            for (std::int32_t part = 0; part < p->GetNumParts(); ++part) {
                Ring r;
                for (std::int32_t i = 0; i + 1 < p->GetPartSize(part); ++i) {
                    const TGIS_Point q = p->GetPoint(part, i);
                    r.push_back(q);
                    if (i % 3 == 1)
                        r.push_back(GisPoint(q.X + 2e-12 * (i % 2 ? 1 : -1), q.Y + 1e-12));
                }
                rings.push_back(r);
            }
            p = Polygon(rings);
        }
        TGIS_Topology t;
        auto fixed = p->CreateCopy();
        t.FixShape(fixed.get(), false);
        cases << RingsText(*p) << '|' << Number(fixed->GetArea()) << '|' << Number(t.Tolerance() * p->GetLength())
              << '\n';
    }
    const std::string out = RunOracle(R"PY(
bad = 0
for line in open(sys.argv[1]):
    rings, ours, allowed = line.rstrip('\n').split('|')
    want = even_odd(read_rings(rings)).area
    if abs(want - float(ours)) > float(allowed):
        bad += 1
        print('oracle', want, 'ours', ours, rings[:100])
print('BAD', bad)
)PY",
                                      cases.str());
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

TEST(TopologyInvalidOperands, FeaturesTinyBesideTheExtentAreRefused)
{
    // One operand spans 10^14 (a far ring, or a ring around everything),
    // which sets a tolerance of about 2.8; the features meet near the
    // origin. An overlay either answers, and then A n B and A - B add up to
    // A within 5 %, or refuses with the operation's name; it refuses when a
    // ring is under eight tolerances across.
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> at(0, 20), logSize(1.2, 6);
    auto star = [&](double r) {
        Ring ring;
        std::uniform_real_distribution<double> radius(0.4 * r, r);
        const double cx = at(rng), cy = at(rng);
        const int n = 4 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) {
            const double angle = -2 * ringshapes::kPi * i / n;
            const double rr = radius(rng);
            ring.push_back(GisPoint(cx + rr * std::cos(angle), cy + rr * std::sin(angle)));
        }
        return ring;
    };
    int refused = 0, answered = 0;
    for (int k = 0; k < 1500; ++k) {
        const Ring ra = star(std::exp(logSize(rng))), rb = star(std::exp(logSize(rng)));
        const Ring far = k % 2 ? Ring{GisPoint(1e14, 1e14), GisPoint(1e14 + 1000, 1e14), GisPoint(1e14, 1e14 + 1000)}
                               : Ring{GisPoint(-5e13, -5e13), GisPoint(-5e13, 5e13), GisPoint(5e13, 5e13)};
        auto a = Polygon({ra});
        auto b = Polygon({rb, far});
        TGIS_Topology t;
        t.PrepareTolerance(a.get(), b.get());
        auto across = [](const Ring& r) {
            TGIS_Extent e = GisEmptyExtent();
            for (const TGIS_Point& p : r)
                e = GisExtentUnion(e, GisExtent(p.X, p.Y, p.X, p.Y));
            return std::max(e.XMax - e.XMin, e.YMax - e.YMin);
        };
        // Eight tolerances across, give or take the points that the
        // snapping drops.
        const double across8 = std::min(across(ra), across(rb)) / (8 * t.Tolerance());
        try {
            const auto i = t.Combine(a.get(), b.get(), 1, false);
            const auto d = t.Combine(a.get(), b.get(), 2, false);
            EXPECT_GT(across8, 0.95) << k;
            EXPECT_NEAR(Area(i.get()) + Area(d.get()), a->GetArea(), 0.05 * a->GetArea()) << k;
            ++answered;
        } catch (const EGIS_Exception& e) {
            const std::string what = e.what();
            if (what.find("crossings do not settle") != std::string::npos)
                continue; // the other refusal, for snapping that never settles
            EXPECT_NE(what.find("0145 Unsupported feature topology intersection: a ring smaller than the tolerance"),
                      std::string::npos)
                << what;
            EXPECT_LT(across8, 1.05) << k;
            ++refused;
        }
    }
    EXPECT_GT(refused, 300);
    EXPECT_GT(answered, 300);

    // Ordinary data never comes near: a ring of 10^-3 in a world of 10^5.
    auto world = Polygon({{GisPoint(0, 0), GisPoint(0, 1e5), GisPoint(1e5, 1e5), GisPoint(1e5, 0)}});
    auto speck = Polygon({{GisPoint(5, 5), GisPoint(5, 5 + 1e-3), GisPoint(5 + 1e-3, 5 + 1e-3)}});
    TGIS_Topology t;
    EXPECT_NEAR(Area(t.Combine(world.get(), speck.get(), 1, false).get()), 5e-7, 1e-15);
}

TEST(TopologyInvalidOperands, EmptyOperandsAnswerAsNil)
{
    // An empty shape of any kind on either side gives what nil gives there:
    // the other operand (union, symmetric difference, and difference from
    // it) or nothing; a sound polygon comes out as it went in.
    std::vector<std::unique_ptr<TGIS_Shape>> empties;
    empties.push_back(std::make_unique<TGIS_ShapePoint>());
    empties.push_back(std::make_unique<TGIS_ShapeMultiPoint>());
    empties.push_back(std::make_unique<TGIS_ShapeArc>());
    empties.push_back(std::make_unique<TGIS_ShapePolygon>());
    std::vector<std::unique_ptr<TGIS_Shape>> shapes;
    shapes.push_back(Points({GisPoint(1, 2)}));
    shapes.push_back(Points({GisPoint(1, 2), GisPoint(3, 4)}));
    shapes.push_back(Arc({{GisPoint(0, 0), GisPoint(5, 5)}}));
    shapes.push_back(Polygon({{GisPoint(0, 0), GisPoint(0, 5), GisPoint(5, 5), GisPoint(5, 0)}}));
    auto text = [](const std::unique_ptr<TGIS_Shape>& s) { return s ? s->ExportToWKT() : std::string("nil"); };
    for (const auto& e : empties)
        for (const auto& s : shapes)
            for (std::uint8_t op = 0; op < 4; ++op) {
                SCOPED_TRACE(e->ExportToWKT() + " with " + s->ExportToWKT() + " op " + std::to_string(op));
                TGIS_Topology t;
                EXPECT_EQ(text(t.Combine(s.get(), e.get(), op, false)), text(t.Combine(s.get(), nullptr, op, false)));
                EXPECT_EQ(text(t.Combine(e.get(), s.get(), op, false)), text(t.Combine(nullptr, s.get(), op, false)));
            }
    // The point engines, called directly, answer the same.
    TGIS_Topology t;
    const auto& point = shapes[0];
    EXPECT_EQ(text(t.CombinePoints(point.get(), empties[0].get(), 0)), "POINT(1 2)");
    EXPECT_EQ(text(t.CombinePoints(point.get(), empties[0].get(), 2)), "POINT(1 2)");
    EXPECT_EQ(text(t.CombinePoints(point.get(), empties[0].get(), 1)), "nil");
    EXPECT_EQ(text(t.CombinePoints(empties[0].get(), point.get(), 3)), "POINT(1 2)");
    EXPECT_EQ(text(t.CombinePoints(empties[0].get(), point.get(), 2)), "nil");
}

TEST(TopologyInvalidOperands, OverlaysWithAnEmptyOperandReadTheOtherByTheEvenOddRule)
{
    // A bow tie (area 0 as its ring is written, 50 by the even-odd rule)
    // and rings crossing each other: with an empty polygon on either side,
    // the union, symmetric difference and difference give the other
    // operand as every overlay reads it, the oracle's region, with and
    // without the repair of the operands; the repair in place happens as
    // for any overlay.
    const std::vector<std::vector<TGIS_Point>> shapes[] = {
        {{GisPoint(0, 0), GisPoint(10, 10), GisPoint(10, 0), GisPoint(0, 10)}},
        {{GisPoint(0, 0), GisPoint(20, 0), GisPoint(20, 20), GisPoint(0, 20)},
         {GisPoint(10, 10), GisPoint(30, 10), GisPoint(30, 30), GisPoint(10, 30)}},
        {{GisPoint(57, 80), GisPoint(99, 104), GisPoint(85, 76), GisPoint(89, 53), GisPoint(53, 98), GisPoint(79, 98),
          GisPoint(82, 58), GisPoint(97, 87)}},
    };
    std::ostringstream cases;
    for (const auto& rings : shapes)
        for (bool fix : {false, true})
            for (bool emptyFirst : {false, true})
                for (std::uint8_t op : {0, 2, 3}) {
                    if (emptyFirst && op == 2)
                        continue;
                    auto shape = Polygon(rings);
                    const std::string text = RingsText(*shape);
                    TGIS_ShapePolygon empty;
                    TGIS_Topology t;
                    const auto r =
                        emptyFirst ? t.Combine(&empty, shape.get(), op, fix) : t.Combine(shape.get(), &empty, op, fix);
                    ASSERT_TRUE(r);
                    EXPECT_EQ(r->ShapeType, gisShapeTypePolygon);
                    EXPECT_NE(RingsText(*shape) == text, fix) << "repaired in place only when asked";
                    cases << int(op) << '|' << (emptyFirst ? "|" + text : text + "|") << '|' << Number(Area(r.get()))
                          << '\n';
                    if (&rings == &shapes[0]) {
                        EXPECT_DOUBLE_EQ(Area(r.get()), 50);
                    }
                }
    const std::string out = RunOracle(kOverlayOracle, cases.str());
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

TEST(TopologyInvalidOperands, EmptyLinesAndPolygonsAreDisjointFromEverything)
{
    // An empty shape of any kind meets nothing: its matrix against every
    // shape, empty ones too and in either order, is shapely's, from both
    // engines, and the predicates agree with each other.
    const char* empties[] = {"LINESTRING EMPTY", "POLYGON EMPTY", "MULTIPOINT EMPTY"};
    const char* others[] = {
        "POINT(1 2)",
        "MULTIPOINT(1 2, 3 4)",
        "LINESTRING(0 0, 5 5)",
        "LINESTRING(0 0, 1 0, 1 1, 0 0)",
        "MULTILINESTRING((0 0, 1 1), (1 1, 2 0))",
        "POLYGON((0 0, 0 5, 5 5, 5 0, 0 0))",
        "POLYGON((0 0, 0 9, 9 9, 9 0, 0 0), (3 3, 6 3, 6 6, 3 6, 3 3))",
        "LINESTRING EMPTY",
        "POLYGON EMPTY",
        "MULTIPOINT EMPTY",
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* e : empties)
        for (const char* o : others) {
            pairs.emplace_back(e, o);
            pairs.emplace_back(o, e);
        }
    std::string cases;
    for (const auto& [a, b] : pairs)
        cases += a + "|" + b + "\n";
    const std::string out = RunOracle(R"PY(
from shapely import wkt
for line in open(sys.argv[1]):
    a, b = line.rstrip('\n').split('|')
    print(wkt.loads(a).relate(wkt.loads(b)))
)PY",
                                      cases);
    std::istringstream lines(out);
    for (const auto& [ta, tb] : pairs) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        SCOPED_TRACE(ta + " with " + tb);
        const auto a = GisShapeFromWKT(ta);
        const auto b = GisShapeFromWKT(tb);
        for (bool plainEngine : {false, true}) {
            TGIS_Topology t;
            t.SetPlain(plainEngine);
            EXPECT_EQ(Matrix(t, a.get(), b.get()), want) << plainEngine;
            EXPECT_TRUE(t.IsDisjoint(a.get(), b.get()));
            EXPECT_FALSE(t.Intersects(a.get(), b.get()));
            EXPECT_TRUE(t.Relate(a.get(), b.get(), want));
        }
    }
    TGIS_Topology t;
    const auto ring = GisShapeFromWKT("LINESTRING(0 0, 1 0, 1 1, 0 0)");
    const auto empty = GisShapeFromWKT("POLYGON EMPTY");
    EXPECT_TRUE(t.Relate(ring.get(), empty.get(), "FF1FFFFF2"));
    EXPECT_TRUE(t.Relate(empty.get(), GisShapeFromWKT("LINESTRING EMPTY").get(), "FFFFFFFF2"));
}

TEST(TopologyInvalidOperands, ZeroLengthLineRelatesAsAPoint)
{
    // A line whose points all coincide stands where its point stands: its
    // matrix against anything is that of the point, with the point first or
    // second.
    auto zero = Arc({{GisPoint(2, 2), GisPoint(2, 2)}});
    auto zeroTwice = Arc({{GisPoint(2, 2), GisPoint(2, 2), GisPoint(2, 2)}, {GisPoint(7, 7), GisPoint(7, 7)}});
    auto point = Points({GisPoint(2, 2)});
    auto pointTwice = Points({GisPoint(2, 2), GisPoint(7, 7)});
    std::vector<std::unique_ptr<TGIS_Shape>> others;
    others.push_back(Points({GisPoint(2, 2)}));
    others.push_back(Points({GisPoint(3, 3)}));
    others.push_back(Points({GisPoint(2, 2), GisPoint(9, 9)}));
    others.push_back(Arc({{GisPoint(0, 0), GisPoint(4, 4)}}));
    others.push_back(Arc({{GisPoint(2, 2), GisPoint(4, 0)}}));
    others.push_back(Arc({{GisPoint(0, 5), GisPoint(5, 5)}}));
    others.push_back(Polygon({{GisPoint(0, 0), GisPoint(0, 5), GisPoint(5, 5), GisPoint(5, 0)}}));
    others.push_back(Polygon({{GisPoint(2, 2), GisPoint(2, 5), GisPoint(5, 5), GisPoint(5, 2)}}));
    others.push_back(Polygon({{GisPoint(3, 3), GisPoint(3, 5), GisPoint(5, 5), GisPoint(5, 3)}}));
    for (const auto& o : others) {
        SCOPED_TRACE(o->ExportToWKT());
        TGIS_Topology t;
        EXPECT_EQ(Matrix(t, zero.get(), o.get()), Matrix(t, point.get(), o.get()));
        EXPECT_EQ(Matrix(t, o.get(), zero.get()), Matrix(t, o.get(), point.get()));
        EXPECT_EQ(Matrix(t, zeroTwice.get(), o.get()), Matrix(t, pointTwice.get(), o.get()));
        EXPECT_EQ(t.Intersects(zero.get(), o.get()), t.Intersects(point.get(), o.get()));
    }
    TGIS_Topology t;
    EXPECT_TRUE(t.Intersects(point.get(), zero.get()));
    EXPECT_TRUE(t.IsEqual(zero.get(), point.get()));
    EXPECT_FALSE(t.IsDisjoint(zero.get(), others[6].get()));
}
