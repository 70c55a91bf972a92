// The outline of one drive-time zone against networkx and shapely on a
// jittered road grid: every node reached within the limit lies inside, and
// every node farther than the limit, a road and the widest buffer lies
// outside;
// and the cached network follows edits of its road layer.
#include "maps/drive_time_zone_outline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/report/report.h"
#include "platform/errors.h"
#include "model/report/spatial_fields.h"
#include "model/sources/map_data_source.h"
#include "road_network_fixtures.h"
#include "support/fake_ui_services.h"
#include "vector/shape.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Longer than any road of the jittered grid.
constexpr double kLongestRoad = 200;

// Reads the rings of an outline, one per line of the file named first, into
// the shapely geometry `geom`; scripts go on from there.
const std::string kRings = R"(import sys
from shapely.geometry import LineString, Point, Polygon
)"
                           R"(geom = None
for line in open(sys.argv[1]):
    xy = list(map(float, line.split()))
    ring = Polygon(list(zip(xy[0::2], xy[1::2])))
    geom = ring if geom is None else geom.symmetric_difference(ring)
)";

// Continues kRings, which leaves the outline in geom, and prints 1 or 0 for each named point of
// the second file. The buffer of 1e-6 counts points on the edge as inside. Both strings are built
// at start-up from top to bottom, so kRings has to stay above.
const std::string kInside = kRings + R"(for line in open(sys.argv[2]):
    name, x, y = line.split()
    print(name, 1 if geom.buffer(1e-6).contains(Point(float(x), float(y))) else 0)
)";

} // namespace

TEST(DriveTimeZoneOutline, ExactOutlineHoldsTheReachedNodesAndNotTheFarOnes)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 15, 15, 5);
    const auto layer = OpenShp(shp);
    TSiecDrogStref cache;
    // Leaves the costs untouched, so the roads keep their lengths as costs and match the "length"
    // weighing asked of networkx.
    auto lengths = [](TGIS_Shape*, double&, double&) {};
    auto all = [](TGIS_Shape*, bool& accept) { accept = true; };
    TGIS_ShortestPath& net = cache.Siec(layer.get(), lengths, all);
    // Starting exactly on a node lets networkx use the same node as its source, found by the key
    // below.
    T_nodeObject* start = net.Node(net.NodeCount() / 2);
    const TGIS_Point centre = GisPoint(start->X, start->Y);
    const std::string startKey = Key(start);

    TParametryObrysu p;
    p.Rozmiar = 400;
    // Taken before the outline is made, so that even a change later undone would show as a
    // different count.
    const std::uint64_t counter = layer->ChangeCounter();
    const std::unique_ptr<TGIS_Shape> outline = WyznaczObrysStrefy(net, centre, p);
    ASSERT_NE(outline, nullptr);
    // The user's roads are only read.
    EXPECT_EQ(layer->ChangeCounter(), counter);
    EXPECT_FALSE(layer->IsModified());
    WriteRings(dir.file("outline.txt"), *outline);
    const auto every = NetworkxCosts(dir, shp, "length", startKey);
    // No buffer is wider than this: max(80, 400 x 0.1) is 80. Nodes costing more than 400 and up
    // to 400 + 80 + 200 = 680 are therefore left unjudged, while one at 690 must lie outside.
    const double widest = std::max(80.0, p.Rozmiar * 0.1);
    std::map<std::string, bool> wantInside;
    {
        std::ofstream points(dir.file("points.txt"));
        points.precision(17);
        for (const auto& [key, cost] : every) {
            // A node past the limit may still lie within the buffer of a
            // road reached beside it, a road's length away by the roads.
            if (cost > p.Rozmiar && cost <= p.Rozmiar + widest + kLongestRoad)
                continue;
            // A key is the node's coordinates as "x;y", so the position to probe is read from the
            // key itself.
            const std::size_t semi = key.find(';');
            points << key << ' ' << key.substr(0, semi) << ' ' << key.substr(semi + 1) << '\n';
            wantInside[key] = cost <= p.Rozmiar;
        }
    }
    testsupport::WriteFile(dir.file("inside.py"), kInside);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("inside.py") + " " + dir.file("outline.txt") +
                                   " " + dir.file("points.txt"),
                               &out, &err),
              0)
        << err;
    int inside = 0;
    for (const std::string& line : Lines(out)) {
        std::istringstream words(line);
        std::string key;
        int in = 0;
        words >> key >> in;
        EXPECT_EQ(in == 1, wantInside.at(key)) << key << " at cost " << every.at(key);
        inside += in;
    }
    // Keeps the test from passing on a zone that holds next to nothing.
    EXPECT_GT(inside, 5);
    EXPECT_EQ(cache.LiczbaBudowan(), 1);
}

TEST(DriveTimeZoneOutline, TheCachedNetworkFollowsItsRoadLayer)
{
    TempDir dir;
    const auto layer = OpenShp(WriteGrid(dir, "roads", 6, 6, 3));
    const auto other = OpenShp(WriteGrid(dir, "other", 6, 6, 4));
    TSiecDrogStref cache;
    auto lengths = [](TGIS_Shape*, double&, double&) {};
    auto all = [](TGIS_Shape*, bool& accept) { accept = true; };
    cache.Siec(layer.get(), lengths, all);
    // The same layer, unchanged, is served from the cache and the count stays at 1.
    cache.Siec(layer.get(), lengths, all);
    EXPECT_EQ(cache.LiczbaBudowan(), 1);
    // The cache keeps the network of one layer at a time: going to the other layer and back costs
    // two more builds, 2 and then 3.
    cache.Siec(other.get(), lengths, all);
    EXPECT_EQ(cache.LiczbaBudowan(), 2);
    cache.Siec(layer.get(), lengths, all);
    EXPECT_EQ(cache.LiczbaBudowan(), 3);
    // An edited road makes the graph stale.
    layer->GetShape(1)->MakeEditable()->SetField("DIR", Variant("1"));
    // The layer object is the one the cache already holds, so only its edit can bring about the
    // fourth build.
    cache.Siec(layer.get(), lengths, all);
    EXPECT_EQ(cache.LiczbaBudowan(), 4);
}

namespace {

// Writes three centres and 300 points with whole values from 1 to 100. The fixed seed repeats the
// same points, and the order of the centres matters because the sums are later compared record by
// record.
const char* kPoints = R"(import random, shapefile, sys
d = sys.argv[1]
random.seed(5)
w = shapefile.Writer(d + '/centra', shapeType=shapefile.POINT)
w.field('NR', 'N', 5, 0)
for k, (x, y) in enumerate([(305, 410), (720, 690), (1010, 220)]):
    w.point(x, y)
    w.record(k + 1)
w.close()
w = shapefile.Writer(d + '/punkty', shapeType=shapefile.POINT)
w.field('VAL', 'N', 10, 0)
for k in range(300):
    w.point(random.uniform(-50, 1450), random.uniform(-50, 1450))
    w.record(random.randint(1, 100))
w.close()
)";

// Reads one zone per line, its rings parted by "|". The writer ends each ring with that sign, so
// the last piece is empty and skipped. Symmetric difference turns a ring inside another into a
// hole, and a point on the edge counts as within.
const char* kZoneSums = R"(import sys
import shapefile
from shapely.geometry import Point, Polygon, shape
d = sys.argv[1]
points = shapefile.Reader(d + '/punkty')
pts = [(shape(s.__geo_interface__), r[0]) for s, r in zip(points.shapes(), points.records())]
for line in open(d + '/strefy.txt'):
    geom = None
    for ring in line.split('|'):
        xy = list(map(float, ring.split()))
        if not xy:
            continue
        p = Polygon(list(zip(xy[0::2], xy[1::2])))
        geom = p if geom is None else geom.symmetric_difference(p)
    print(sum(v for p, v in pts if geom.intersects(p)))
)";

} // namespace

TEST(DriveTimeZoneOutline, AZoneRelationOfASpatialFieldEqualsShapelyOnItsOutline)
{
    FakeUiServices ui;
    TempDir dir;
    WriteGrid(dir, "drogi", 15, 15, 8);
    testsupport::WriteFile(dir.file("points.py"), kPoints);
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("points.py") + " " + ShellQuote(dir.path().string())),
        0);
    TObrysyStrefSieci obrysy;
    UstawObrysyStref(&obrysy);
    // Takes the outlines out of their global place on every way out, including an early return
    // from a failed ASSERT. It is declared after obrysy and so destroyed before it, which leaves
    // no pointer to a dead object.
    struct TOdinstaluj {
        ~TOdinstaluj() { UstawObrysyStref(nullptr); }
    } odinstaluj;

    TRaportCollectionItem report;
    for (const char* name : {"drogi", "centra", "punkty"}) {
        TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetTypWarstwy(twWarstwaPlikowa);
        layer->SetNazwa(name);
        // The layer's name is also its file's name, so the names used by the field and the zone
        // below lead to the files written above.
        layer->SetSciezkaDoPliku(dir.file(std::string(name) + ".shp"));
        layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        layer->Zaladuj();
        ASSERT_FALSE(layer->BladLadowania) << name;
    }
    TWarstwaCollectionItem* centres = report.GetWarstwy()->ZnajdzWarstwe("centra");
    TZrodloDanych* source = centres->GetZrodloDanych();
    // The cast holds because the item is created from the class info of the very type it is cast
    // to.
    auto* f = static_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
        source->GetPola()->AddItem(TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo()));
    f->SetNazwa("SUMA");
    f->SetTypGIS(gisFieldTypeFloat);
    f->KolejnoscWyznaczania = 2;
    f->RodzajRelacji = rwZawieraWKole;
    // With the circle switched off, the relation gathers points by the drive-time zone set up
    // below.
    f->UzywajKola = false;
    f->Agregacja = agSuma;
    f->WarstwaPrzeszukiwana = "punkty";
    f->PoleWartosci = "VAL";
    TStrefaDojazduItems* zone = f->GetStrefaDojazdu();
    zone->NazwaWarstwy = "centra";
    zone->NazwaWarstwyDrog = "drogi";
    zone->ZapiszStrefe = false;
    // Drawing puts the outlines on the report's own layer, and that is where the test reads them
    // back for shapely.
    zone->RysujStrefe = true;
    zone->Rozmiar = 400;
    // Has to come before the field is computed, so that the source's layer knows the new field.
    source->SynchronizujPolaWarstwy();
    centres->WyznaczPole("SUMA");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    ASSERT_EQ(f->LiczbaPowiazan(), 3u);
    // Three centres share a single network; a build for each centre would give 3.
    EXPECT_EQ(obrysy.Siec().LiczbaBudowan(), 1);

    // The outlines stay drawn in the centres' order.
    {
        std::ofstream zones(dir.file("strefy.txt"));
        zones.precision(17);
        TGIS_LayerVector* own = report.GetWarstwaWlasna();
        for (TGIS_Shape* s = own->FindFirst(GisMaxExtent()); s; s = own->FindNext()) {
            // One zone becomes one line: pairs of coordinates, a "|" after each ring, then the
            // line's end. kZoneSums relies on this form.
            for (int part = 0; part < s->GetNumParts(); ++part) {
                for (int i = 0; i < s->GetPartSize(part); ++i)
                    zones << s->GetPoint(part, i).X << ' ' << s->GetPoint(part, i).Y << ' ';
                zones << '|';
            }
            zones << '\n';
        }
    }
    testsupport::WriteFile(dir.file("sums.py"), kZoneSums);
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("sums.py") + " " + ShellQuote(dir.path().string()),
                         &out, &err),
        0)
        << err;
    const std::vector<std::string> want = Lines(out);
    ASSERT_EQ(want.size(), 3u);
    int record = 0;
    // The records run in step with the lines the script printed, and -1 marks the end of the
    // records.
    for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny(), ++record) {
        Variant v;
        source->PobierzWartosc("SUMA", r, v);
        // The values are whole numbers, so their sums are exact in a double whatever the order of
        // adding, and a strict comparison is fair.
        EXPECT_DOUBLE_EQ(v.AsDouble(), std::stod(want[size_t(record)])) << "centre " << record + 1;
        // Two empty zones would agree on 0, so each sum must also be positive.
        EXPECT_GT(v.AsDouble(), 0);
    }
    // The user's layers are only read.
    for (const char* name : {"drogi", "punkty"})
        EXPECT_FALSE(report.GetWarstwy()->ZnajdzWarstwe(name)->PobierzWarstweGIS()->IsModified()) << name;
}

namespace {

// Each row of the second file is a width followed by the road's coordinates, hence the slices from
// 1 and from 2. The resolution of 2 draws a quarter circle with two segments; a finer one would
// give rounder caps and a larger area to compare with.
const std::string kUnionArea = kRings + R"(from shapely.ops import unary_union
bufs = []
for line in open(sys.argv[2]):
    v = list(map(float, line.split()))
    bufs.append(LineString(list(zip(v[1::2], v[2::2]))).buffer(v[0], resolution=2))
print(geom.area, unary_union(bufs).area)
)";

// Prints two lines: 1 if the outline lies within the hull of the reached points, then the number
// of settled nodes left outside the outline. The reads with ndmin=2 keep a file of one row a
// table.
const std::string kHull = kRings + R"(import numpy as np
from scipy.spatial import ConvexHull
reached = np.loadtxt(sys.argv[2], ndmin=2)
settled = np.loadtxt(sys.argv[3], ndmin=2)
hull = Polygon(reached[ConvexHull(reached).vertices])
print(1 if geom.within(hull.buffer(1e-9)) else 0)
print(sum(0 if geom.buffer(1e-9).contains(Point(p)) else 1 for p in settled))
)";

} // namespace

TEST(DriveTimeZoneOutline, ExactOutlineAreaEqualsShapelysUnionOfTheSameBuffers)
{
    TempDir dir;
    const auto layer = OpenShp(WriteGrid(dir, "roads", 12, 12, 9));
    TSiecDrogStref cache;
    auto lengths = [](TGIS_Shape*, double&, double&) {};
    auto all = [](TGIS_Shape*, bool& accept) { accept = true; };
    TGIS_ShortestPath& net = cache.Siec(layer.get(), lengths, all);
    T_nodeObject* start = net.Node(net.NodeCount() / 2);
    TParametryObrysu p;
    p.Rozmiar = 500;
    // The search is run step by step here, not through WyznaczObrysStrefy, because the test needs
    // the list of reached links to give shapely the same roads and distances.
    net.ResetSearch(true, true);
    ASSERT_NE(net.SolveFromPoint(GisPoint(start->X, start->Y), net.AverageLinkLength()), nullptr);
    std::vector<std::unique_ptr<TGIS_Point>> points;
    TLinkOdlegloscList links;
    net.CollectReachable(false, points, p.Rozmiar, &links);
    // Makes sure that the union has enough overlapping buffers to be worth comparing.
    ASSERT_GT(links.GetCount(), 10);
    const std::unique_ptr<TGIS_Shape> outline = ObrysDokladny(net.RoadLayer(), links, p);
    ASSERT_NE(outline, nullptr);
    WriteRings(dir.file("outline.txt"), *outline);
    {
        // Each reached road with the Part's width: max(80, (limit - d) x 0.1).
        std::ofstream roads(dir.file("roads.txt"));
        roads.precision(17);
        for (int i = 0; i < links.GetCount(); ++i) {
            TGIS_Shape* road = net.RoadLayer()->GetShape(links.Pobierz(i)->Uid);
            ASSERT_NE(road, nullptr);
            // For a limit of 500 the second term is at most 50, so every road reached here gets
            // the minimum width of 80. The wider cases are covered by the test of buffer widths.
            roads << std::max(80.0, (p.Rozmiar - links.Pobierz(i)->Distance) * 0.1);
            for (int k = 0; k < road->GetPartSize(0); ++k)
                roads << ' ' << road->GetPoint(0, k).X << ' ' << road->GetPoint(0, k).Y;
            // One road to a line, the form kUnionArea splits on.
            roads << '\n';
        }
    }
    testsupport::WriteFile(dir.file("area.py"), kUnionArea);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("area.py") + " " + dir.file("outline.txt") + " " +
                                   dir.file("roads.txt"),
                               &out, &err),
              0)
        << err;
    std::istringstream words(out);
    double ours = 0, theirs = 0;
    words >> ours >> theirs;
    ASSERT_GT(theirs, 0);
    // Compared as a ratio, so the tolerance is 1 % whatever the size of the zone.
    EXPECT_NEAR(ours / theirs, 1.0, 0.01) << ours << " against " << theirs;
}

TEST(DriveTimeZoneOutline, SimplifiedOutlineLiesInTheHullAndHoldsTheSettledNodes)
{
    TempDir dir;
    const auto layer = OpenShp(WriteGrid(dir, "roads", 15, 15, 11));
    TSiecDrogStref cache;
    auto lengths = [](TGIS_Shape*, double&, double&) {};
    auto all = [](TGIS_Shape*, bool& accept) { accept = true; };
    TGIS_ShortestPath& net = cache.Siec(layer.get(), lengths, all);
    T_nodeObject* start = net.Node(net.NodeCount() / 2);
    const TGIS_Point centre = GisPoint(start->X, start->Y);
    TParametryObrysu p;
    p.Rozmiar = 450;
    p.Dokladny = false;
    const std::unique_ptr<TGIS_Shape> outline = WyznaczObrysStrefy(net, centre, p);
    ASSERT_NE(outline, nullptr);
    WriteRings(dir.file("outline.txt"), *outline);
    // The same search again for what it reached and settled.
    net.ResetSearch(true, true);
    ASSERT_NE(net.SolveFromPoint(centre, net.AverageLinkLength()), nullptr);
    std::vector<std::unique_ptr<TGIS_Point>> points;
    TLinkOdlegloscList links;
    net.CollectReachable(false, points, p.Rozmiar, &links);
    // The script's convex hull needs three points at the least; fewer are the subject of the next
    // test.
    ASSERT_GE(points.size(), 3u);
    {
        // Both files are closed at the end of this block, before the script opens them.
        std::ofstream reached(dir.file("reached.txt"));
        reached.precision(17);
        for (const auto& pt : points)
            reached << pt->X << ' ' << pt->Y << '\n';
        std::ofstream settled(dir.file("settled.txt"));
        settled.precision(17);
        int n = 0;
        // State 2 marks a settled node. The cost is checked too, so that a node settled beyond the
        // limit is not demanded inside the zone.
        for (std::size_t i = 0; i < net.NodeCount(); ++i)
            if (T_nodeObject* node = net.Node(i); node->State == 2 && node->Cost <= p.Rozmiar) {
                settled << node->X << ' ' << node->Y << '\n';
                ++n;
            }
        ASSERT_GT(n, 5);
    }
    testsupport::WriteFile(dir.file("hull.py"), kHull);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("hull.py") + " " + dir.file("outline.txt") + " " +
                                   dir.file("reached.txt") + " " + dir.file("settled.txt"),
                               &out, &err),
              0)
        << err;
    // The outline is within the hull, and no settled node lies outside it.
    EXPECT_EQ(out, "1\n0\n");
}

TEST(DriveTimeZoneOutline, ASimplifiedOutlineOfFewerThanThreePointsIsTheGridsOutline)
{
    // A limit shorter than the first road: only the start and the point
    // where the limit falls on that road are reached, too few for a hull.
    // The outline is then the grid's outline of the reached road, cut to
    // its widened extent; a road that was not reached, within that extent,
    // stays outside.
    MemoryRoads roads;
    // About 1166 long, so a limit of 100 ends well short of its far node.
    roads.Add({{GisPoint(0, 0), GisPoint(1000, 600)}});
    // It starts 50 beyond the first road's end, so the search from (0, 0) cannot get to it, yet
    // both its ends fall inside the widened extent.
    roads.Add({{GisPoint(1050, 0), GisPoint(1100, 300)}});
    TSiecDrogStref cache;
    auto lengths = [](TGIS_Shape*, double&, double&) {};
    auto all = [](TGIS_Shape*, bool& accept) { accept = true; };
    TGIS_ShortestPath& net = cache.Siec(&roads.layer, lengths, all);
    TParametryObrysu p;
    p.Rozmiar = 100;
    p.Dokladny = false;
    const TGIS_Point centre = GisPoint(0, 0);
    // Computed before the search is repeated below; that second run only shows how few points were
    // reached.
    const std::unique_ptr<TGIS_Shape> outline = WyznaczObrysStrefy(net, centre, p);
    net.ResetSearch(true, true);
    ASSERT_NE(net.SolveFromPoint(centre, net.AverageLinkLength()), nullptr);
    std::vector<std::unique_ptr<TGIS_Point>> points;
    TLinkOdlegloscList links;
    net.CollectReachable(false, points, p.Rozmiar, &links);
    ASSERT_LT(points.size(), 3u);
    ASSERT_NE(outline, nullptr);
    ASSERT_GT(outline->GetArea(), 0);
    TempDir dir;
    WriteRings(dir.file("outline.txt"), *outline);
    // The start must be inside and both ends of the unreached road outside, which a plain fill of
    // the extent would fail.
    testsupport::WriteFile(dir.file("points.txt"), "start 0 0\nother1 1050 0\nother2 1100 300\n");
    // The upper sides of the box add a tenth of the span already widened below: 1000 + 0.1 x 1100
    // = 1110 and 600 + 0.1 x 660 = 666. Both ends of the second road, (1050, 0) and (1100, 300),
    // lie within it.
    testsupport::WriteFile(dir.file("inside.py"), kInside + R"(from shapely.geometry import box
# The reached road's extent widened by a tenth, as the grid's.
print("within", 1 if geom.within(box(-100, -60, 1110, 666).buffer(1e-6)) else 0)
)");
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("inside.py") + " " + dir.file("outline.txt") +
                                   " " + dir.file("points.txt"),
                               &out, &err),
              0)
        << err;
    // The script answers in the order of the points file, with the check of the box last.
    EXPECT_EQ(out, "start 1\nother1 0\nother2 0\nwithin 1\n");
}

TEST(DriveTimeZoneOutline, BufferWidthsFollowTheLimitTheLinkDistanceAndTheKind)
{
    // One straight road; the outline's area against shapely's buffer of the
    // width the rule gives: max(80, (limit - d) x f), f 0.1 for distance
    // and 1.1111111111111111 for time zones.
    MemoryRoads roads;
    const int32_t uid = roads.Add({{GisPoint(0, 0), GisPoint(1000, 0)}})->Uid;
    struct Case {
        bool distance;
        double limit, d, width;
    };
    // Worked by the rule: (1000 - 0) x 0.1 = 100; (1000 - 900) x 0.1 = 10, raised to 80; (600 -
    // 300) x 1.1111111111111111 = 333.3; and in the last row a hugely negative product, raised to
    // 80.
    const Case cases[] = {
        {true, 1000, 0, 100},                  // near the start: the widest
        {true, 1000, 900, 80},                 // near the limit: the minimum
        {false, 600, 300, 333.33333333333331}, // 300 s of 600 s
        {true, 1000, 8.5e307, 80},             // the far node never reached
    };
    std::string widths;
    std::vector<double> areas;
    for (const Case& c : cases) {
        // The list is filled by hand, so the distance is exactly the case's value and no search
        // has a say in the width.
        TLinkOdlegloscList links;
        links.Dodaj(uid, c.d);
        TParametryObrysu p;
        p.Rozmiar = c.limit;
        p.WgOdleglosci = c.distance;
        const std::unique_ptr<TGIS_Shape> outline = ObrysDokladny(&roads.layer, links, p);
        ASSERT_NE(outline, nullptr);
        areas.push_back(outline->GetArea());
        // to_string writes six decimals, 333.333333 for the third case, an error far below the
        // tolerance of 1e-4.
        widths += std::to_string(c.width) + " ";
    }
    std::string out, err;
    // The script runs from the command line with the widths as arguments and prints one area for
    // each, in the order of the cases.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " +
                                   ShellQuote("import sys\nfrom shapely.geometry import LineString\n"
                                              "for w in sys.argv[1:]:\n"
                                              "    print(LineString([(0, 0), (1000, 0)]).buffer(float(w), "
                                              "resolution=2).area)") +
                                   " " + widths,
                               &out, &err),
              0)
        << err;
    const std::vector<std::string> want = Lines(out);
    ASSERT_EQ(want.size(), areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_NEAR(areas[i] / std::stod(want[i]), 1.0, 1e-4) << "case " << i << ": width " << cases[i].width;
}

TEST(DriveTimeZoneOutline, AGridOfMoreThanTenMillionCellsIsAClearErrorForThatObject)
{
    MemoryRoads roads;
    TLinkOdlegloscList none;
    // An area of 4e12, which would need cells of more than 632 on a side to stay within ten
    // million of them.
    TGIS_Extent extent{0, 0, 2e6, 2e6};
    // Caught by hand and not with EXPECT_THROW, because the text is checked as well: the user has
    // to read why this zone failed.
    try {
        StrefaZSiatki(&roads.layer, none, extent, true);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test on its own.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Strefa jest zbyt rozległa"), std::string::npos) << e.what();
    }
}

namespace {

// A zone of the tests' roads: one-way by DIR, the oracle's speeds by type.
TStrefaDojazduItems* ZonaTestowa(TRaportCollectionItem& report)
{
    // The zone is made inside the report's collection, so the report has to outlive the returned
    // pointer.
    TStrefaDojazduItems* zone = report.GetStrefyDojazdu()->DodajStrefe();
    TParametryDrogCollection* speeds = zone->GetParametryDrog();
    speeds->UzywajPoleTypuDrogi = true;
    speeds->PoleTypuDrogi = "ST_TYPE_1";
    for (const auto& [type, kmh] : std::vector<std::pair<std::string, double>>{
             {"13", 50}, {"15", 30}, {"22", 90}, {"25", 60}, {"10", 110}, {"12", 70}}) {
        TParametryDrogCollectionItem* item = speeds->DodajTypDrogi();
        item->TypDrogi = type;
        item->Predkosc = kmh;
    }
    return zone;
}

// Copies the zone's settings by hand, so that the slow walk draws with what the program reads from
// the zone. A setting added to the zone must be copied here too, or the two outlines would be
// compared under different rules.
TParametryObrysu ParametryStrefy(const TStrefaDojazduItems& zone)
{
    TParametryObrysu p;
    p.Rozmiar = zone.Rozmiar;
    p.WgOdleglosci = zone.StrefaWyznaczanaWgOdleglosci;
    p.UwzgledniajSkrzyzowania = zone.UwzgledniajSkrzyzowania;
    p.Dokladny = zone.StrefaDokladna;
    return p;
}

// Demands the same parts and the same points in the same order, equal to the last bit, since both
// searches should lead to identical arithmetic. The counts are asserted first because the loops
// index both shapes; a failed ASSERT leaves this helper but not the test that called it.
void ExpectSameShape(const TGIS_Shape& a, const TGIS_Shape& b)
{
    ASSERT_EQ(a.GetNumParts(), b.GetNumParts());
    for (int part = 0; part < a.GetNumParts(); ++part) {
        ASSERT_EQ(a.GetPartSize(part), b.GetPartSize(part)) << part;
        for (int i = 0; i < a.GetPartSize(part); ++i) {
            EXPECT_EQ(a.GetPoint(part, i).X, b.GetPoint(part, i).X) << part << " " << i;
            EXPECT_EQ(a.GetPoint(part, i).Y, b.GetPoint(part, i).Y) << part << " " << i;
        }
    }
}

} // namespace

// The program's zones weigh the roads once per setting and take the compact
// search; what they draw is what the walk through the link objects, asking
// the zone at every weighing, draws.
TEST(DriveTimeZoneOutline, ZonesTakeTheCompactSearchAndDrawWhatTheSlowWalkDraws)
{
    TempDir dir;
    const auto layer = OpenShp(WriteGrid(dir, "roads", 14, 14, 11));
    TRaportCollectionItem report;
    TStrefaDojazduItems* zone = ZonaTestowa(report);
    std::vector<TGIS_Point> centres;
    {
        // A network of its own, used just to pick the centres, so it does not count among the
        // program's builds.
        TGIS_ShortestPath probe;
        probe.LoadNetwork(layer.get());
        // The offsets of 7 and -5 move the centres off the nodes, so the search also has to find
        // its way from a free point to a road. The fixed index 20 needs a grid of more than 20
        // nodes.
        for (const std::size_t i : {probe.NodeCount() / 2, probe.NodeCount() / 3, std::size_t(20)})
            centres.push_back(GisPoint(probe.Node(i)->X + 7, probe.Node(i)->Y - 5));
    }
    const struct {
        const char* name;
        // Changes the one shared zone, and what a step does not set stays as the step before left
        // it. The order of the settings therefore matters, and a new one may need to undo its
        // predecessors.
        std::function<void(TStrefaDojazduItems&)> set;
    } settings[] = {
        {"distance, one-way by DIR",
         [](TStrefaDojazduItems& z) {
             z.StrefaWyznaczanaWgOdleglosci = true;
             z.Rozmiar = 600;
         }},
        {"distance, all two-way", [](TStrefaDojazduItems& z) { z.GetKierunkowosc()->PoleKierunkowosci = ""; }},
        {"time by type",
         [](TStrefaDojazduItems& z) {
             // Brings back the one-way rule that the setting before took away; it stays in force
             // to the end of the list.
             z.GetKierunkowosc()->PoleKierunkowosci = "DIR";
             z.StrefaWyznaczanaWgOdleglosci = false;
             z.Rozmiar = 60;
         }},
        {"time, type 25 slower", [](TStrefaDojazduItems& z) { z.GetParametryDrog()->ZnajdzTypDrogi("25")->Predkosc = 15; }},
        {"time with the junction rule",
         [](TStrefaDojazduItems& z) {
             z.UwzgledniajSkrzyzowania = true;
             z.Rozmiar = 90;
         }},
        {"distance, simplified",
         [](TStrefaDojazduItems& z) {
             // Undoes the junction rule, so the last setting is the first one again but for the
             // simplified outline.
             z.UwzgledniajSkrzyzowania = false;
             z.StrefaWyznaczanaWgOdleglosci = true;
             z.StrefaDokladna = false;
             z.Rozmiar = 600;
         }},
    };
    TObrysyStrefSieci program;
    for (const auto& s : settings) {
        SCOPED_TRACE(s.name);
        s.set(*zone);
        for (const TGIS_Point& centre : centres) {
            const std::unique_ptr<TGIS_Shape> fast = program.Obrys(*zone, layer.get(), centre);
            ASSERT_NE(program.Siec().Biezaca(), nullptr);
            // Checked right after the outline was drawn, as the flag tells of the network's latest
            // search.
            EXPECT_TRUE(program.Siec().Biezaca()->LastSearchCompact());
            // A new cache for each centre, so nothing from the program's network or an earlier
            // centre can slip into the comparison.
            TSiecDrogStref slowCache;
            // Without a name for the costs the zone's own hooks are asked during the walk, which
            // is the slow path the compact search must reproduce.
            TGIS_ShortestPath& slow = slowCache.Siec(
                layer.get(), [&](TGIS_Shape* r, double& f, double& b) { zone->KosztOdcinka(r, f, b); },
                [&](TGIS_Shape* r, bool& a) { zone->AkceptujOdcinek(r, a); });
            const std::unique_ptr<TGIS_Shape> plain = WyznaczObrysStrefy(slow, centre, ParametryStrefy(*zone));
            // Proves that the two outlines really came from different searches; otherwise the
            // comparison would say nothing.
            EXPECT_FALSE(slow.LastSearchCompact());
            ASSERT_NE(fast, nullptr);
            ASSERT_NE(plain, nullptr);
            ExpectSameShape(*fast, *plain);
        }
    }
    // One graph; the roads weighed again only when the costs changed (the
    // junction rule weighs lengths, as the first setting did, and so does
    // the last).
    EXPECT_EQ(program.Siec().LiczbaBudowan(), 1);
    // Six settings but four weighings: lengths one-way, lengths two-way, time, and time with type
    // 25 slower. The fifth and sixth settings use the first one's again, so earlier costs have to
    // be kept and not just the latest.
    EXPECT_EQ(program.Siec().LiczbaWazen(), 4);
    EXPECT_FALSE(layer->IsModified());
}

namespace {

// The area of our outline (rings in the first file), of the union of the
// oracle's buffers (width and line per row of the second) and of their
// symmetric difference.
const std::string kAgainstBuffers = kRings + R"(from shapely.ops import unary_union
bufs = []
for line in open(sys.argv[2]):
    v = list(map(float, line.split()))
    bufs.append(LineString(list(zip(v[1::2], v[2::2]))).buffer(v[0], resolution=2))
theirs = unary_union(bufs)
print(geom.area, theirs.area, geom.symmetric_difference(theirs).area)
)";

} // namespace

// A time zone with and without the junction rule against the oracle's
// reach over networkx's graph of the same roads: the roads reached, how far
// and so how wide their buffers are.
TEST(DriveTimeZoneOutline, TimeZonesFollowTheJunctionChoiceAsTheOracleDoes)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 12, 12, 21);
    const auto layer = OpenShp(shp);
    TGIS_Point centre{};
    {
        TGIS_ShortestPath probe;
        probe.LoadNetwork(layer.get());
        // The centre is taken exactly from a node because the oracle is given it as a node key.
        const T_nodeObject* n = probe.Node(probe.NodeCount() / 2 + 3);
        centre = GisPoint(n->X, n->Y);
    }
    TRaportCollectionItem report;
    TStrefaDojazduItems* zone = ZonaTestowa(report);
    zone->StrefaWyznaczanaWgOdleglosci = false;
    zone->Rozmiar = 30;
    // One program serves both passes, so a change of the junction rule alone must lead to new
    // costs on the same network.
    TObrysyStrefSieci program;
    std::map<bool, double> areas;
    for (const bool junctions : {false, true}) {
        SCOPED_TRACE(junctions ? "junction rule" : "speeds by type");
        zone->UwzgledniajSkrzyzowania = junctions;
        const std::unique_ptr<TGIS_Shape> outline = program.Obrys(*zone, layer.get(), centre);
        ASSERT_NE(outline, nullptr);
        WriteRings(dir.file("outline.txt"), *outline);
        char limit[40];
        // Seventeen digits hand the oracle exactly the limit our zone uses.
        std::snprintf(limit, sizeof limit, "%.17g", zone->Rozmiar);
        // The oracle writes buffers.txt itself, one width and line per row, and replaces it in the
        // second pass.
        Oracle("zone " + ShellQuote(shp) + " " + ShellQuote(TNodeKeyIndex::Text(centre)) + " " +
               (junctions ? "junctions" : "time") + " " + limit + " " + ShellQuote(dir.file("buffers.txt")));
        testsupport::WriteFile(dir.file("against.py"), kAgainstBuffers);
        std::string out, err;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("against.py") + " " +
                                       dir.file("outline.txt") + " " + dir.file("buffers.txt"),
                                   &out, &err),
                  0)
            << err;
        std::istringstream words(out);
        double ours = 0, theirs = 0, apart = 0;
        words >> ours >> theirs >> apart;
        ASSERT_GT(theirs, 0);
        EXPECT_NEAR(ours / theirs, 1.0, 0.01) << ours << " against " << theirs;
        // Equal areas could still lie in different places, so the part covered by only one of the
        // two shapes is limited to 2 % as well.
        EXPECT_LT(apart / theirs, 0.02) << apart << " of " << theirs;
        // The oracle's area is stored, not ours, so the last check judges the fixture and not the
        // code under test.
        areas[junctions] = theirs;
    }
    // The fixture tells the two rules apart.
    EXPECT_GT(std::fabs(areas[true] / areas[false] - 1), 0.1) << areas[true] << " " << areas[false];
}
