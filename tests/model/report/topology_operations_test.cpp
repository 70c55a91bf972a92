// Topology operations on layers against shapely: relations, nearest
// objects, overlays of listed objects and splits, on small layers of
// polygons (shared edges, overlaps, a hole with a polygon inside it), lines
// and points.
#include "kernel/gis_exception.h"
#include "model/report/topology_operations.h"
#include "model/report/layer_styles.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/topology.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <map>
#include <sstream>

using testsupport::Python;
using testsupport::ShellQuote;

namespace {

using Ring = std::vector<TGIS_Point>;

struct Layer {
    explicit Layer(std::uint8_t type)
    {
        layer.Open();
        layer.SupportedShapeTypes = 1u << type;
        layer.AddField("NAZWA", gisFieldTypeString, 10, 0);
    }
    TGIS_Shape* Add(std::uint8_t type, const std::vector<Ring>& parts, const std::string& name)
    {
        TGIS_Shape* s = layer.CreateShape(type);
        for (const Ring& r : parts) {
            s->AddPart();
            for (const TGIS_Point& p : r)
                s->AddPoint(p);
        }
        s->SetField("NAZWA", Variant(name));
        return s;
    }
    TGIS_LayerVector layer;
};

Ring Box(double x0, double y0, double x1, double y1)
{
    return {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0), GisPoint(x0, y0)};
}

// Polygons: A, B sharing an edge with A, C overlapping both, D with a hole,
// E inside the hole, F within D, G equal to A, H within A.
struct Fixture {
    Fixture()
    {
        polygons.Add(gisShapeTypePolygon, {Box(0, 0, 4, 4)}, "A");
        polygons.Add(gisShapeTypePolygon, {Box(4, 0, 8, 4)}, "B");
        polygons.Add(gisShapeTypePolygon, {Box(2, 2, 6, 6)}, "C");
        polygons.Add(gisShapeTypePolygon, {Box(10, 0, 20, 10), Box(13, 3, 17, 7)}, "D");
        polygons.Add(gisShapeTypePolygon, {Box(14, 4, 16, 6)}, "E");
        polygons.Add(gisShapeTypePolygon, {Box(11, 1, 12, 2)}, "F");
        polygons.Add(gisShapeTypePolygon, {Box(0, 0, 4, 4)}, "G");
        polygons.Add(gisShapeTypePolygon, {Box(1, 1, 3, 3)}, "H");
        lines.Add(gisShapeTypeArc, {{GisPoint(-1, 2), GisPoint(5, 2)}}, "across");
        lines.Add(gisShapeTypeArc, {{GisPoint(14, 5), GisPoint(16, 5)}}, "in hole");
        lines.Add(gisShapeTypeArc, {{GisPoint(-2, -2), GisPoint(0, 0)}}, "to corner");
        lines.Add(gisShapeTypeArc, {{GisPoint(4, 0), GisPoint(4, 4)}}, "edge");
        lines.Add(gisShapeTypeArc, {{GisPoint(9, 5), GisPoint(21, 5)}}, "through D");
        points.Add(gisShapeTypePoint, {{GisPoint(0.5, 0.5)}}, "in A");
        points.Add(gisShapeTypePoint, {{GisPoint(4, 2)}}, "on edge");
        points.Add(gisShapeTypePoint, {{GisPoint(15, 5)}}, "in E");
        points.Add(gisShapeTypePoint, {{GisPoint(30, 30)}}, "far");
    }
    std::map<std::string, TGIS_LayerVector*> Layers()
    {
        return {{"P", &polygons.layer}, {"L", &lines.layer}, {"Q", &points.layer}};
    }
    // "layer uid WKT" lines for the oracle.
    std::string Wkt()
    {
        std::string out;
        for (auto& [name, layer] : Layers())
            for (TGIS_Shape* s = layer->FindFirst(GisMaxExtent()); s; s = layer->FindNext())
                out += name + "\t" + std::to_string(s->Uid) + "\t" + s->ExportToWKT() + "\n";
        return out;
    }
    Layer polygons{gisShapeTypePolygon};
    Layer lines{gisShapeTypeArc};
    Layer points{gisShapeTypePoint};
};

bool Gone(TGIS_LayerVector& layer, int32_t uid)
{
    const TGIS_Shape* s = layer.GetShape(uid);
    return !s || s->IsDeleted;
}

// Runs write.py in `dir` and opens the areas.shp it writes.
bool WriteAreas(const testsupport::TempDir& dir, TGIS_LayerSHP& areas)
{
    if (testsupport::Run(Python() + " " + dir.file("write.py") + " " + dir.file("areas")) != 0)
        return false;
    areas.Path = dir.file("areas.shp");
    areas.Open();
    return true;
}

// What judge.py in `dir` prints for areas.shp and the shapes listed in the
// file `shapes` there.
std::string Judge(const testsupport::TempDir& dir, const std::string& shapes)
{
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run(Python() + " " + dir.file("judge.py") + " " + dir.file("areas.shp") + " " + dir.file(shapes),
                         &out, &err),
        0)
        << err;
    return out;
}

std::string Uids(TIntList list)
{
    list.Sort();
    std::string out;
    for (int i = 0; i < list.GetCount(); ++i)
        out += (i ? " " : "") + std::to_string(list.Get(i));
    return out;
}

TIntList Lista(std::initializer_list<int32_t> uids)
{
    TIntList l;
    for (int32_t u : uids)
        l.Add(u);
    return l;
}

std::string RunOracle(const std::string& script, const std::string& input)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("in.txt"), input);
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(dir.file("in.txt")), &out, &err), 0)
        << err;
    return out;
}

constexpr const char* kReadShapes = R"(
import sys
from shapely import wkt
shapes = {}
for line in open(sys.argv[1]):
    layer, uid, text = line.rstrip('\n').split('\t')
    shapes.setdefault(layer, []).append((int(uid), wkt.loads(text)))
)";

} // namespace

TEST(TopologiaTest, RelationCodesAgreeWithShapely)
{
    FakeUiServices ui;
    Fixture f;
    TTopologia topology;
    std::string ours;
    for (auto& [refName, refLayer] : f.Layers()) {
        // Uids first: the searches move the layers' cursors.
        std::vector<int32_t> uids;
        for (TGIS_Shape* s = refLayer->FindFirst(GisMaxExtent()); s; s = refLayer->FindNext())
            uids.push_back(s->Uid);
        for (int32_t uid : uids)
            for (auto& [name, layer] : f.Layers())
                for (int code = 0; code <= 8; ++code)
                    ours += refName + std::to_string(uid) + " " + std::to_string(code) + " " + name + ": " +
                            Uids(topology.ObiektyWRelacjiUid(code, uid, refLayer, layer)) + "\n";
    }
    const std::string oracle = RunOracle(std::string(kReadShapes) + R"(
preds = ['equals', 'disjoint', 'intersects', 'touches', 'overlaps', 'crosses', 'within', 'contains']
for rname in sorted(shapes):
    for ruid, ref in shapes[rname]:
        for name in sorted(shapes):
            for code in range(9):
                hits = [uid for uid, c in shapes[name] if code < 8 and getattr(ref, preds[code])(c)]
                print('%s%d %d %s: %s' % (rname, ruid, code, name, ' '.join(map(str, sorted(hits)))))
)",
                                         f.Wkt());
    EXPECT_EQ(ours, oracle);
    EXPECT_FALSE(f.polygons.layer.IsLocked);

    // Nil shape or layer: empty lists.
    EXPECT_EQ(topology.ObiektyWRelacji(2, nullptr, &f.polygons.layer).GetCount(), 0);
    EXPECT_EQ(topology.ObiektyPrzecinajaceUid(1, nullptr, &f.polygons.layer).GetCount(), 0);
    EXPECT_EQ(topology.ObiektyPrzecinajaceUid(99, &f.polygons.layer, &f.polygons.layer).GetCount(), 0);
    // A point inside a polygon: 6 finds the polygon, 7 of the polygon the point.
    EXPECT_EQ(Uids(topology.ObiektyZawierajace(3, &f.points.layer, &f.polygons.layer)), "5");
    EXPECT_EQ(Uids(topology.ObiektyZawarte(5, &f.polygons.layer, &f.points.layer)), "3");
}

TEST(TopologiaTest, SearchCirclesInHolesMeetOnlyWhatShapelyMeets)
{
    // A search circle lying in a hole meets the island there and not the
    // holed polygon; a circle touching a ring from inside the hole meets
    // it. Polygons from a shapefile written by pyshp (holes counter-
    // clockwise, rings closed), circles as the selection tools build them.
    FakeUiServices ui;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("write.py"), R"(import shapefile, sys
def square(x, y, side, hole=False):
    r = [[x, y], [x, y + side], [x + side, y + side], [x + side, y], [x, y]]
    return r[::-1] if hole else r
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field("NAZWA", "C", size=10)
w.poly([square(0, 0, 100), square(30, 30, 40, True)]); w.record("holed")
w.poly([square(45, 45, 10)]); w.record("island")
w.poly([square(200, 0, 100), square(400, 0, 100), square(430, 30, 40, True)]); w.record("multi")
w.poly([square(100, 0, 100)]); w.record("beside")
w.close()
)");
    TGIS_LayerSHP areas;
    ASSERT_TRUE(WriteAreas(dir, areas));
    ASSERT_EQ(areas.GetLastUid(), 4);

    const struct {
        double x, y, r;
    } circles[] = {
        {50, 50, 3},    // within the island
        {35, 35, 3},    // in the hole, beside the island
        {50, 50, 20},   // filling the hole, touching its ring
        {40, 50, 5},    // in the hole, touching the island
        {50, 50, 0.01}, // a point click on the island
        {33, 60, 0.5},  // a point click in the hole
        {450, 50, 10},  // in the hole of the second part
        {250, 50, 10},  // within the first part
        {430, 50, 5},   // across the second part's hole ring
        {200, 50, 2},   // on the edge two polygons share
        {150, 50, 60},  // over everything but the island
    };
    Layer search(gisShapeTypePolygon);
    TTopologia topology;
    TGIS_Topology plain;
    std::string ours, shapes;
    for (const auto& c : circles) {
        TGIS_Shape* circle = TKsztalty::UtworzKolo(GisPoint(c.x, c.y), &search.layer, c.r);
        ASSERT_NE(circle, nullptr);
        shapes += circle->ExportToWKT() + "\n";
        ours += Uids(topology.ObiektyPrzecinajaceUid(circle->Uid, &search.layer, &areas));
        // The kernel both ways round, without the prepared reference.
        for (int32_t uid = 1; uid <= 4; ++uid)
            ours += std::string(" ") + (plain.Intersects(circle, areas.GetShape(uid)) ? "1" : "0") +
                    (plain.Intersects(areas.GetShape(uid), circle) ? "1" : "0");
        ours += "\n";
    }
    testsupport::WriteFile(dir.file("circles.txt"), shapes);
    testsupport::WriteFile(dir.file("judge.py"), R"(import shapefile, sys
from shapely import wkt
from shapely.geometry import shape
areas = [shape(s.__geo_interface__) for s in shapefile.Reader(sys.argv[1]).shapes()]
for line in open(sys.argv[2]):
    c = wkt.loads(line)
    hits = [i + 1 for i, a in enumerate(areas) if c.intersects(a)]
    print(' '.join(map(str, hits)) + ''.join(' ' + ('11' if i + 1 in hits else '00') for i in range(len(areas))))
)");
    const std::string expected = Judge(dir, "circles.txt");
    EXPECT_EQ(ours, expected);
    // The cases are what they say in the oracle's eyes too: the island
    // alone, nothing in a hole, the ring touched.
    std::vector<std::string> hits;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        hits.push_back(line.substr(0, line.size() - 4 * 3));
    ASSERT_EQ(hits.size(), std::size(circles));
    EXPECT_EQ(hits[0], "2");
    EXPECT_EQ(hits[1], "");
    EXPECT_EQ(hits[2], "1 2");
    EXPECT_EQ(hits[3], "2");
    EXPECT_EQ(hits[5], "");
    EXPECT_EQ(hits[6], "");
    EXPECT_EQ(hits[9], "3 4");
}

TEST(TopologiaTest, IndexedBoxesAnswerAsReadingEveryCandidate)
{
    // The intersection search takes a record whose indexed box lies inside
    // the search shape without reading it; the answers, in order, are those
    // of reading and testing every candidate, and shapely's. Rings of 24
    // points on a jittered grid (one with a hole, one null record), search
    // rectangles, circles, polygons and a ring with a hole of its own, over
    // the file's records and over shapes edited in memory.
    FakeUiServices ui;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("write.py"), R"(import math, random, shapefile, sys
rnd = random.Random(7)
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field("NAZWA", "C", size=10)
for i in range(40):
    for j in range(40):
        cx, cy, r = i * 100 + rnd.uniform(-20, 20), j * 100 + rnd.uniform(-20, 20), rnd.uniform(15, 60)
        ring = [[cx + r * math.cos(-k * math.pi / 12), cy + r * math.sin(-k * math.pi / 12)] for k in range(24)]
        ring.append(ring[0])
        if (i, j) == (20, 20):
            hole = [[cx + 10 * math.cos(k * math.pi / 2), cy + 10 * math.sin(k * math.pi / 2)] for k in range(4)]
            w.poly([ring, hole + [hole[0]]])
        elif (i, j) == (5, 5):
            w.null()
        else:
            w.poly([ring])
        w.record("p%d_%d" % (i, j))
w.close()
)");
    TGIS_LayerSHP areas;
    ASSERT_TRUE(WriteAreas(dir, areas));
    areas.SetUseRTree(true);
    ASSERT_TRUE(areas.RTree());

    Layer search(gisShapeTypePolygon);
    std::vector<TGIS_Shape*> shapes;
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> at(200, 3700), size(20, 700);
    for (int i = 0; i < 12; ++i) {
        const double x = at(gen), y = at(gen), s = size(gen);
        shapes.push_back(TKsztalty::UtworzProstokat(GisPoint(x, y), GisPoint(x + s, y + s * 0.7), &search.layer));
        shapes.push_back(TKsztalty::UtworzKolo(GisPoint(y, x), &search.layer, s / 2));
        std::vector<TGIS_Point> star;
        for (int k = 0; k < 12; ++k) {
            const double r = k % 2 ? s / 2 : s / 5;
            star.push_back(GisPoint(x + r * std::cos(k * M_PI / 6), y + r * std::sin(k * M_PI / 6)));
        }
        shapes.push_back(TKsztalty::UtworzWielokat(star, &search.layer));
    }
    // A frame around the holed polygon and its neighbours: what lies in its
    // hole is not met.
    shapes.push_back(search.Add(gisShapeTypePolygon, {Box(1750, 1750, 2250, 2250), Box(1880, 1880, 2120, 2120)}, "f"));
    shapes.push_back(TKsztalty::UtworzKolo(GisPoint(500, 500), &search.layer, 0.01)); // a click in a null record
    // Clicks at the rim of areas, each testing one to three records in
    // full: just short of a ring's first vertex, over it, and on it.
    for (std::int32_t uid : {100, 401, 777, 1203, 1599})
        if (TGIS_Shape* area = areas.GetShape(uid); area && !area->IsEmpty) {
            const TGIS_Point v = area->GetPoint(0, 0);
            for (double r : {0.3, 0.7, 0.5})
                shapes.push_back(TKsztalty::UtworzKolo(GisPoint(v.X + 0.5, v.Y), &search.layer, r));
        }
    for (TGIS_Shape* s : shapes)
        ASSERT_NE(s, nullptr);

    auto answers = [&](bool plain) {
        TTopologia topology;
        topology.UstawProsteWyszukiwanie(plain);
        std::string out;
        for (TGIS_Shape* s : shapes) {
            const TIntList hits = topology.ObiektyPrzecinajaceUid(s->Uid, &search.layer, &areas);
            for (int i = 0; i < hits.GetCount(); ++i)
                out += (i ? " " : "") + std::to_string(hits.Get(i));
            out += "\n";
        }
        return out;
    };
    // Some records are judged by their boxes alone.
    std::vector<TGIS_LayerVector::TIndexedCandidate> candidates;
    ASSERT_TRUE(areas.IndexedCandidates(GisExtent(1000, 1000, 1600, 1600), candidates));
    EXPECT_GT(std::count_if(candidates.begin(), candidates.end(), [](const auto& c) { return c.BoxOnly; }), 20);

    const std::string fromFile = answers(false);
    EXPECT_EQ(fromFile, answers(true));
    std::string wkt;
    for (TGIS_Shape* s : shapes)
        wkt += s->ExportToWKT() + "\n";
    testsupport::WriteFile(dir.file("searches.txt"), wkt);
    testsupport::WriteFile(dir.file("judge.py"), R"(import shapefile, sys
from shapely import wkt
from shapely.geometry import shape
areas = [(i + 1, shape(s.__geo_interface__)) for i, s in enumerate(shapefile.Reader(sys.argv[1]).shapes())
         if s.shapeType != 0]
for line in open(sys.argv[2]):
    c = wkt.loads(line)
    print(' '.join(sorted((str(i) for i, a in areas if c.intersects(a)), key=int)))
)");
    const std::string expected = Judge(dir, "searches.txt");
    auto sorted = [](const std::string& text) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<int> uids;
            std::istringstream words(line);
            for (int u; words >> u;)
                uids.push_back(u);
            std::sort(uids.begin(), uids.end());
            for (std::size_t i = 0; i < uids.size(); ++i)
                out += (i ? " " : "") + std::to_string(uids[i]);
            out += "\n";
        }
        return out;
    };
    EXPECT_EQ(sorted(fromFile), expected);

    // Shapes edited in memory answer by their new geometry: one moved far
    // away, one deleted.
    const TIntList first = TTopologia().ObiektyPrzecinajaceUid(shapes[0]->Uid, &search.layer, &areas);
    ASSERT_GE(first.GetCount(), 2);
    TGIS_Shape* moved = areas.GetShape(first.Get(0))->MakeEditable();
    moved->Reset();
    moved->AddPart();
    for (const TGIS_Point& p : Box(9000, 9000, 9010, 9010))
        moved->AddPoint(p);
    areas.DeleteShape(first.Get(1));
    const std::string edited = answers(false);
    EXPECT_EQ(edited, answers(true));
    const TIntList after = TTopologia().ObiektyPrzecinajaceUid(shapes[0]->Uid, &search.layer, &areas);
    EXPECT_EQ(after.IndexOf(first.Get(0)), -1);
    EXPECT_EQ(after.IndexOf(first.Get(1)), -1);
    EXPECT_EQ(after.GetCount(), first.GetCount() - 2);
    EXPECT_NE(edited, fromFile);
}

TEST(TopologiaTest, NearestObjectsByCentroidDistance)
{
    FakeUiServices ui;
    Fixture f;
    TTopologia topology;
    std::string ours;
    for (int32_t uid = 1; uid <= 8; ++uid) {
        const TIntList n = topology.NajblizszeObiekty(uid, &f.polygons.layer, 4, &f.polygons.layer);
        ours += std::to_string(uid) + ":";
        for (int i = 0; i < n.GetCount(); ++i)
            ours += " " + std::to_string(n.Get(i));
        ours += "\n";
    }
    const std::string oracle = RunOracle(std::string(kReadShapes) + R"(
p = shapes['P']
for uid, ref in p:
    ranked = sorted(p, key=lambda c: c[1].centroid.distance(ref.centroid))
    print('%d: %s' % (uid, ' '.join(str(u) for u, _ in ranked[:4])))
)",
                                         f.Wkt());
    EXPECT_EQ(ours, oracle);

    // More asked than there are objects; nothing asked; unknown uid.
    EXPECT_EQ(topology.NajblizszeObiekty(1, &f.polygons.layer, 3, &f.points.layer).GetCount(), 3);
    Layer two(gisShapeTypePoint);
    two.Add(gisShapeTypePoint, {{GisPoint(5, 0)}}, "far");
    two.Add(gisShapeTypePoint, {{GisPoint(1, 0)}}, "near");
    const TIntList both = topology.NajblizszeObiekty(1, &f.points.layer, 3, &two.layer);
    ASSERT_EQ(both.GetCount(), 2);
    EXPECT_EQ(both.Get(0), 2);
    EXPECT_EQ(both.Get(1), 1);
    EXPECT_EQ(topology.NajblizszeObiekty(1, &f.points.layer, 0, &two.layer).GetCount(), 0);
    EXPECT_EQ(topology.NajblizszeObiekty(42, &f.points.layer, 3, &two.layer).GetCount(), 0);
}

TEST(TopologiaTest, OverlaysOfListedObjectsAgreeWithShapely)
{
    FakeUiServices ui;
    const std::string oracle = [] {
        Fixture f;
        return RunOracle(std::string(kReadShapes) + R"(
from shapely.ops import unary_union
p = dict(shapes['P'])
a, b, c, h = p[1], p[2], p[3], p[8]
only = lambda s: unary_union([x.difference(unary_union([y for y in s if y is not x])) for x in s])
print('%.6f %.6f %.6f %.6f %.6f' % (unary_union([a, b, c]).area, a.intersection(c).intersection(h).area,
      a.difference(c).difference(h).area, a.symmetric_difference(c).area, only([a, b, c]).area))
)",
                         f.Wkt());
    }();
    std::istringstream expected(oracle);
    double merged, common, clipped, xor2, xor3;
    expected >> merged >> common >> clipped >> xor2 >> xor3;
    ASSERT_FALSE(expected.fail()) << oracle;
    TTopologia topology;

    { // Merge: a new object without attributes replaces them.
        Fixture f;
        TGIS_Shape* u = topology.Polacz(Lista({1, 2, 3}), &f.polygons.layer);
        ASSERT_NE(u, nullptr);
        EXPECT_NEAR(u->GetArea(), merged, 1e-6);
        EXPECT_EQ(u->Uid, 9);
        EXPECT_TRUE(u->GetFieldEx("NAZWA").IsEmpty() || u->GetFieldEx("NAZWA").IsNull());
        for (int32_t uid : {1, 2, 3})
            EXPECT_TRUE(Gone(f.polygons.layer, uid)) << uid;
        // One object: returned as it is.
        TGIS_Shape* one = topology.Polacz(Lista({4}), &f.polygons.layer);
        EXPECT_EQ(one->Uid, 4);
        EXPECT_EQ(f.polygons.layer.GetLastUid(), 9);
    }
    { // Common part: the first keeps uid and attributes, the others go.
        Fixture f;
        TGIS_Shape* r = topology.CzescWspolna(Lista({1, 3, 77, 8}), &f.polygons.layer);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Uid, 1);
        EXPECT_EQ(r->GetField("NAZWA"), Variant("A"));
        EXPECT_NEAR(r->GetArea(), common, 1e-6);
        EXPECT_TRUE(Gone(f.polygons.layer, 3));
        EXPECT_TRUE(Gone(f.polygons.layer, 8));
    }
    { // Clip: the clipping objects stay.
        Fixture f;
        TGIS_Shape* r = topology.Przytnij(Lista({1, 3, 8}), &f.polygons.layer);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Uid, 1);
        EXPECT_NEAR(r->GetArea(), clipped, 1e-6);
        EXPECT_NEAR(f.polygons.layer.GetShape(3)->GetArea(), 16, 1e-9);
        EXPECT_NE(f.polygons.layer.GetShape(8), nullptr);
    }
    { // Symmetric difference of two and of three: what lies in exactly
        // one, as a new object with the first one's attributes.
        Fixture f;
        TGIS_Shape* r = topology.RoznicaSymetryczna(Lista({1, 3}), &f.polygons.layer);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->GetArea(), xor2, 1e-6);
        EXPECT_EQ(r->GetField("NAZWA"), Variant("A"));
        Fixture g;
        r = topology.RoznicaSymetryczna(Lista({1, 2, 3}), &g.polygons.layer);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->GetArea(), xor3, 1e-6);
        EXPECT_EQ(r->Uid, 9);
        EXPECT_TRUE(Gone(g.polygons.layer, 2));
        // Equal objects leave nothing: they stay, and nil says so.
        EXPECT_EQ(topology.RoznicaSymetryczna(Lista({1, 7}), &g.polygons.layer), nullptr);
    }
    { // Nothing to work on.
        Fixture f;
        EXPECT_EQ(topology.Polacz(TIntList(), &f.polygons.layer), nullptr);
        EXPECT_EQ(topology.Polacz(Lista({1, 2}), nullptr), nullptr);
        EXPECT_EQ(topology.Przytnij(Lista({50, 1}), &f.polygons.layer), nullptr);
        EXPECT_EQ(topology.WykonajOperacje(Lista({2, 1}), &f.polygons.layer, 7)->Uid, 2);
        // Cutting out: every listed object but the cutter loses its area.
        topology.WytnijZObiektow(8, Lista({1, 8, 3, 99}), &f.polygons.layer);
        EXPECT_NEAR(f.polygons.layer.GetShape(1)->GetArea(), 12, 1e-9);
        EXPECT_NEAR(f.polygons.layer.GetShape(3)->GetArea(), 15, 1e-9);
        EXPECT_NEAR(f.polygons.layer.GetShape(8)->GetArea(), 4, 1e-9);
    }
}

TEST(TopologiaTest, SplitPiecesAgreeWithShapely)
{
    FakeUiServices ui;
    Fixture f;
    TTopologia topology;
    const std::string oracle = RunOracle(std::string(kReadShapes) + R"(
from shapely.ops import split
d = dict(shapes['P'])[4]
line = dict(shapes['L'])[5]
for a in sorted(g.area for g in split(d, line).geoms):
    print('%f' % a)
)",
                                         f.Wkt());
    Layer technical(gisShapeTypeArc);
    const TIntList pieces = topology.Podziel(4, &f.polygons.layer, {GisPoint(9, 5), GisPoint(21, 5)}, &technical.layer);
    std::vector<double> areas;
    for (int i = 0; i < pieces.GetCount(); ++i) {
        TGIS_Shape* s = f.polygons.layer.GetShape(pieces.Get(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetField("NAZWA"), Variant("D"));
        areas.push_back(s->GetArea());
    }
    std::sort(areas.begin(), areas.end());
    std::string ours;
    for (double a : areas)
        ours += std::to_string(a) + "\n";
    EXPECT_EQ(ours, oracle);
    EXPECT_TRUE(Gone(f.polygons.layer, 4));
    EXPECT_EQ(technical.layer.GetLastUid(), 1);

    // A line that misses: one piece, a copy with a new uid and the values.
    const TIntList whole = topology.Podziel(1, &f.polygons.layer, {GisPoint(50, 50), GisPoint(60, 60)}, nullptr);
    ASSERT_EQ(whole.GetCount(), 1);
    EXPECT_GT(whole.Get(0), 8);
    EXPECT_EQ(f.polygons.layer.GetShape(whole.Get(0))->GetField("NAZWA"), Variant("A"));
    EXPECT_NEAR(f.polygons.layer.GetShape(whole.Get(0))->GetArea(), 16, 1e-9);
    EXPECT_TRUE(Gone(f.polygons.layer, 1));
    // Fewer than two points, no layer, unknown uid.
    EXPECT_EQ(topology.Podziel(2, &f.polygons.layer, {GisPoint(0, 0)}, nullptr).GetCount(), 0);
    EXPECT_EQ(topology.Podziel(2, nullptr, {GisPoint(0, 0), GisPoint(9, 9)}, nullptr).GetCount(), 0);
    EXPECT_EQ(topology.Podziel(99, &f.polygons.layer, {GisPoint(0, 0), GisPoint(9, 9)}, nullptr).GetCount(), 0);
}

TEST(TopologiaTest, LockAndCursorAreRestoredWhenTheEngineRaises)
{
    FakeUiServices ui;
    Fixture f;
    f.polygons.Add(gisShapeTypePolygon,
                   {{GisPoint(0, 0), GisPoint(std::numeric_limits<double>::quiet_NaN(), 1), GisPoint(1, 0)}}, "NaN");
    TTopologia topology;
    EXPECT_THAT(
        [&] {
            topology.Przytnij(Lista({1, 9}), &f.polygons.layer);
        },
        testing::ThrowsMessage<EGIS_Exception>(testing::StrEq("0040 Error in geometry data")));
    EXPECT_FALSE(f.polygons.layer.IsLocked);
    EXPECT_EQ(ui.AktualnyKursor(), crDefault);
    EXPECT_EQ(ui.Kursory, (std::vector<TKursor>{crHourGlass, crDefault}));
    // A layer locked by the caller stays locked.
    f.polygons.layer.Lock();
    EXPECT_THAT(
        [&] {
            topology.Polacz(Lista({1, 9}), &f.polygons.layer);
        },
        testing::ThrowsMessage<EGIS_Exception>(testing::StrEq("0040 Error in geometry data")));
    EXPECT_TRUE(f.polygons.layer.IsLocked);
    f.polygons.layer.Unlock();
}

TEST(ShapeBuildersTest, CirclesAreBufferedPointsAsShapelyBuffersThem)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.SupportedShapeTypes = 1u << gisShapeTypePoint;
    std::string ours;
    for (double r : {5.0, -5.0, 0.0, 2.5}) {
        TGIS_Shape* c = TKsztalty::UtworzKolo(GisPoint(10, 20), &layer, r);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ShapeType, gisShapeTypePolygon);
        char line[64];
        std::snprintf(line, sizeof line, "%.6f %d\n", c->GetArea(), c->GetNumPoints());
        ours += line;
    }
    EXPECT_FALSE(layer.IsLocked);
    EXPECT_NE(layer.SupportedShapeTypes & (1u << gisShapeTypePolygon), 0u);
    // Through a point: the distance is the radius.
    TGIS_Shape* through = TKsztalty::UtworzKoloPrzezPunkt(GisPoint(10, 20), GisPoint(13, 24), &layer);
    ASSERT_NE(through, nullptr);
    EXPECT_NEAR(through->GetArea(), layer.GetShape(1)->GetArea(), 1e-9);
    const std::string oracle = RunOracle(R"(
from shapely.geometry import Point
for r in (5, 5, 1, 2.5):
    c = Point(10, 20).buffer(r, resolution=9)
    print('%.6f %d' % (c.area, len(c.exterior.coords)))
)",
                                         "");
    EXPECT_EQ(ours, oracle);
}
