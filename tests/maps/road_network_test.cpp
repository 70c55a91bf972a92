// The road network's graph against networkx's MultiGraph of the same key
// rule, its snapping against shapely, the link-length sample, and the
// network's own road layer: the user's roads are only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "maps/network_road_layer.h"
#include "model/base/log.h"
#include "model/base/ui_services.h"
#include "road_network_fixtures.h"
#include "layer/fake_viewer_link.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Prints the double's exact binary value rounded to two decimals, so 2.675, which is stored a
// little below that, gives "2.67". This is the reference text for the hundredths.
std::string Fixed2(double v)
{
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // it still fits. No terminator is written, so the string ends at the returned pointer.
    char buf[400];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr);
}

// Turns a whole count of hundredths back into text with integer arithmetic only, so no second
// rounding can hide an error in the count: -5 becomes "-0.05".
std::string FromHundredths(std::int64_t k)
{
    // The smallest int64 marks a negative value that rounds to zero, whose text keeps its sign and
    // so differs from "0.00". It must be handled first, as -k would overflow for it.
    if (k == std::numeric_limits<std::int64_t>::min())
        return "-0.00";
    const std::string digits = std::to_string(k < 0 ? -k : k);
    // At least three digits are needed to leave one before the point: 5 is padded to "005" and cut
    // into "0" and "05".
    const std::string padded = std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    return (k < 0 ? "-" : "") + padded.substr(0, padded.size() - 2) + "." + padded.substr(padded.size() - 2);
}

// The log entries written while it lives.
struct CapturedLog {
    // Makes this log the one the UI services write to, so it has to be constructed before the call
    // whose entries a test wants to read.
    CapturedLog()
    {
        log.CreateLogFile(dir.path().string());
        SetUiLog(&log);
    }
    // Sets no log rather than the previous one, so two of these must not overlap: the end of the
    // inner one would cut off the outer one too.
    ~CapturedLog() { SetUiLog(nullptr); }
    std::string Text() const { return testsupport::ReadFile(log.GetFileName()); }
    // Declared before the log so that it is destroyed after it; the log's file lies in this
    // directory.
    TempDir dir;
    TLog log;
};

// Reads the three files of a shapefile, keyed by extension, for a before and after comparison. The
// last four characters of the path are cut off unchecked, so it must end in ".shp".
std::map<std::string, std::string> FileBytes(const std::string& shp)
{
    std::map<std::string, std::string> bytes;
    const std::string stem = shp.substr(0, shp.size() - 4);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        bytes[ext] = testsupport::ReadFile(stem + ext);
    return bytes;
}

} // namespace

// Each value is turned into hundredths by the index and back into text by FromHundredths, and must
// match what Fixed2 prints directly. That equality lets the index compare integers in place of
// strings.
TEST(NodeKeys, HundredthsAreWhatTheTextShows)
{
    // Picked by hand: both zeros, negatives that round to "-0.00", ties a double holds exactly
    // such as 0.125, and decimals it can't hold such as 1.005.
    std::vector<double> values = {0.0,    -0.0,    0.004,   -0.004, 0.005,         -0.005, 0.015, 0.125,
                                  -0.125, 100.004, 100.006, 1e12,   -1e12 - 0.005, 9.995,  2.675, 1.005};
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -3 to 10, which keeps the values within the range that Hundredths
        // accepts.
        const double magnitude = std::pow(10.0, static_cast<int>(gen() % 14) - 3);
        values.push_back(unit(gen) * magnitude);
        // Next to the ties of the hundredths, where a rounded product misleads.
        const double tie = (std::floor(unit(gen) * 1e6) + 0.5) / 100;
        // Takes the tie itself and the three neighbouring doubles on each side. A tie such as 12.5
        // / 100 = 0.125 should round differently from the double just above it.
        for (int ulps = -3; ulps <= 3; ++ulps) {
            double v = tie;
            for (int k = 0; k < std::abs(ulps); ++k)
                v = std::nextafter(v, ulps < 0 ? -1e300 : 1e300);
            values.push_back(v);
        }
    }
    for (const double v : values) {
        std::int64_t k = 0;
        ASSERT_TRUE(TNodeKeyIndex::Hundredths(v, k)) << v;
        ASSERT_EQ(FromHundredths(k), Fixed2(v)) << std::hexfloat << v;
    }
    // Past some size, and for infinity and NaN, Hundredths refuses and the caller has to key by
    // text. 1e12 is accepted above, 1e13 is not.
    std::int64_t k = 0;
    for (const double v : {1e13, -2e20, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(TNodeKeyIndex::Hundredths(v, k)) << v;
    EXPECT_EQ(TNodeKeyIndex::Text(GisPoint(100.004, 5)), "100.00;5.00");
}

// Runs the index and a plain map from key text to number side by side through inserts, lookups and
// erasures; they must agree at every step.
TEST(NodeKeys, IndexAgreesWithAMapOfTheTexts)
{
    std::mt19937_64 gen(5);
    // Two decimals within -3 to 3 allow some 360,000 different keys, few enough for 30,000 points
    // to repeat some of them.
    std::uniform_real_distribution<double> coord(-3, 3);
    TNodeKeyIndex index;
    std::map<std::string, std::uint32_t> plain;
    std::vector<TGIS_Point> points;
    for (std::uint32_t i = 0; i < 30000; ++i) {
        TGIS_Point p = GisPoint(coord(gen), coord(gen));
        if (i % 7 == 0)
            p = GisPoint(coord(gen) * 1e18, 4); // keyed by text
        points.push_back(p);
        // Insert is called only for a key not yet held, so the first point with a key sets its
        // number and later ones must find that same number.
        if (index.Find(p) == TNodeKeyIndex::None) {
            ASSERT_EQ(plain.count(TNodeKeyIndex::Text(p)), 0u);
            index.Insert(p, i);
            plain[TNodeKeyIndex::Text(p)] = i;
        } else
            ASSERT_EQ(index.Find(p), plain.at(TNodeKeyIndex::Text(p)));
    }
    // Forget a third of the keys, then every point still finds what the map
    // of texts holds.
    for (std::size_t i = 0; i < points.size(); i += 3) {
        // Two of these points can share a key, so some calls erase a key that is already gone.
        // That must change nothing, as with the map.
        index.Erase(points[i]);
        plain.erase(TNodeKeyIndex::Text(points[i]));
    }
    for (const TGIS_Point& p : points) {
        const auto it = plain.find(TNodeKeyIndex::Text(p));
        ASSERT_EQ(index.Find(p), it == plain.end() ? TNodeKeyIndex::None : it->second);
    }
    // Catches an erasure that hides a key without lowering the count, or a repeated one that
    // lowers it twice.
    EXPECT_EQ(index.Size(), plain.size());
}

// Compares the graph with the oracle's three lines: node count, link count and the list of
// degrees. The grid is written with the extras, which include the roads that yield no link.
TEST(RoadNetwork, GraphMatchesNetworkxMultiGraph)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 12, 9, 7, true);
    const auto expected = Lines(Oracle("graph " + ShellQuote(shp)));
    ASSERT_EQ(expected.size(), 3u);

    const auto layer = OpenShp(shp);
    CapturedLog log;
    TGIS_ShortestPath net;
    net.LoadNetwork(layer.get());
    std::vector<int> degrees;
    for (std::size_t i = 0; i < net.NodeCount(); ++i)
        degrees.push_back(net.Node(i)->Degree);
    // The two graphs need not number their nodes alike, so the degrees are compared as a sorted
    // list.
    std::sort(degrees.begin(), degrees.end());
    std::string got = "degrees";
    for (int d : degrees)
        got += " " + std::to_string(d);
    EXPECT_EQ("nodes " + std::to_string(net.NodeCount()), expected[0]);
    EXPECT_EQ("links " + std::to_string(net.LinkCount()), expected[1]);
    EXPECT_EQ(got, expected[2]);
    // The zero-length road, the road of one vertex and the null record.
    EXPECT_NE(log.Text().find(": 3 obiektow bez odcinka"), std::string::npos) << log.Text();
    // Every node answers its own key, numbered in the order made.
    for (std::size_t i = 0; i < net.NodeCount(); ++i) {
        T_nodeObject* n = net.Node(i);
        EXPECT_EQ(net.FindNode(GisPoint(n->X, n->Y)), n);
        EXPECT_EQ(n->Id, static_cast<int>(i) + 1);
    }
    // Holds here because nothing has been removed or split since loading.
    EXPECT_EQ(net.NodeCounter(), static_cast<int>(net.NodeCount()));
    EXPECT_FALSE(layer->IsModified());
}

// Builds five small roads to pin down when two ends share a node, which ends a link takes, and
// what removing a link does to its nodes.
TEST(RoadNetwork, KeyRuleAndLinkEnds)
{
    MemoryRoads roads;
    // The roads get uids 1 to 5 in the order they are added, and the lookups by uid below rely on
    // it.
    roads.Add({{GisPoint(0, 5), GisPoint(100.004, 5.0)}}, "13");
    roads.Add({{GisPoint(100.001, 5.0), GisPoint(200, 5)}}, "22");            // merges at 100.00
    roads.Add({{GisPoint(100.006, 5.0), GisPoint(100, 90)}}, "");             // 100.01: a node of its own
    roads.Add({{GisPoint(300, 0), GisPoint(350, 50), GisPoint(300, 0.001)}}); // from a node to itself
    roads.Add({{GisPoint(0, 5), GisPoint(-50, 5)}, {GisPoint(-60, 0), GisPoint(-80, -20)}}, "25");
    TGIS_ShortestPath net;
    net.LoadNetwork(&roads.layer);
    ASSERT_EQ(net.LinkCount(), 5u);
    T_nodeObject* merged = net.FindNode(GisPoint(100.004, 5));
    ASSERT_TRUE(merged);
    // One for the end of road 1 and one for the start of road 2, since 100.004 and 100.001 both
    // read "100.00".
    EXPECT_EQ(merged->Degree, 2);
    EXPECT_EQ(merged->X, 100.004); // the end that made it
    EXPECT_NE(net.FindNode(GisPoint(100.006, 5)), merged);
    T_linkObject* loop = net.FindLinkByUid(4);
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->StartNode, loop->EndNode);
    // A road from a node to itself counts twice in the degree and is listed twice among the node's
    // links.
    EXPECT_EQ(loop->StartNode->Degree, 2);
    EXPECT_EQ(net.NodeLinks(loop->StartNode), (std::vector<T_linkObject*>{loop, loop}));
    // Two parts: from the first part's start to the last part's end.
    T_linkObject* parts = net.FindLinkByUid(5);
    EXPECT_EQ(Key(parts->StartNode), "0.00;5.00");
    EXPECT_EQ(Key(parts->EndNode), "-80.00;-20.00");
    // The gap between the parts, from (-50, 5) to (-60, 0), is not counted: 50 for the first part
    // and about 28.28 for the second.
    EXPECT_DOUBLE_EQ(parts->Length, 50 + std::hypot(20, 20));
    EXPECT_EQ(*parts->RoadType, "25");
    EXPECT_EQ(*net.FindLinkByUid(3)->RoadType, "");
    // With no cost hook set, the cost of a link is its length.
    EXPECT_EQ(parts->ForwardCost, parts->Length);
    // Links refer to the network's own layer, not to the layer passed to LoadNetwork.
    EXPECT_EQ(parts->Layer, net.RoadLayer());
    // A link taken out is passed over at its nodes, whose degree drops.
    net.RemoveLinkByUid(2);
    EXPECT_EQ(merged->Degree, 1);
    EXPECT_EQ(net.NodeLinks(merged), (std::vector<T_linkObject*>{net.FindLinkByUid(1)}));
    EXPECT_FALSE(net.FindLinkByUid(2));
}

// Adds seven shapes that can't be links and one good road, then tries the extremes: a layer of no
// width, an empty layer and no layer at all.
TEST(RoadNetwork, ShapesThatAreNoLineMakeNoLink)
{
    MemoryRoads roads;
    const double nan = std::nan("");
    TGIS_Shape* point = roads.layer.CreateShape(gisShapeTypePoint);
    point->AddPart();
    point->AddPoint(GisPoint(1, 1));
    roads.layer.CreateShape(gisShapeTypeArc); // empty
    roads.Add({{GisPoint(0, 0), GisPoint(nan, 3)}});
    // Finite coordinates of this size are refused too, on either side of zero.
    roads.Add({{GisPoint(0, 0), GisPoint(8.5e307, 3)}});
    roads.Add({{GisPoint(0, 0), GisPoint(-8.5e307, -8.5e307)}});
    // A link ends where its last part ends, so an empty last part rules the shape out although its
    // first part is sound.
    roads.Add({{GisPoint(0, 0), GisPoint(5, 5)}, {}});
    roads.Add({{GisPoint(2, 2), GisPoint(2, 2)}});
    roads.Add({{GisPoint(0, 0), GisPoint(0, 10)}});
    CapturedLog log;
    TGIS_ShortestPath net;
    net.LoadNetwork(&roads.layer);
    EXPECT_EQ(net.LinkCount(), 1u);
    // Only the ends of the good road. A refused shape must not leave a node behind, such as one at
    // (5, 5).
    EXPECT_EQ(net.NodeCount(), 2u);
    EXPECT_NE(log.Text().find(": 7 obiektow bez odcinka"), std::string::npos) << log.Text();

    // One straight road: a layer extent of no width. Snapping still finds it.
    MemoryRoads straight;
    straight.Add({{GisPoint(0, 0), GisPoint(0, 10)}});
    TGIS_ShortestPath line;
    line.LoadNetwork(&straight.layer);
    T_nodeObject* node = line.FindNearestNode(GisPoint(3, 4), 0);
    ASSERT_TRUE(node);
    EXPECT_EQ(Key(node), "0.00;4.00");

    MemoryRoads empty;
    TGIS_ShortestPath none;
    none.LoadNetwork(&empty.layer);
    EXPECT_EQ(none.LinkCount(), 0u);
    EXPECT_FALSE(none.FindNearestNode(GisPoint(0, 0), 10));
    // A layer without roads answers 500, while no layer answers 0 below.
    EXPECT_EQ(none.AverageLinkLength(), 500);
    none.LoadNetwork(nullptr);
    EXPECT_FALSE(none.RoadLayer());
    EXPECT_EQ(none.AverageLinkLength(), 0);
    EXPECT_FALSE(none.SolveFromPoint(GisPoint(0, 0), 10));
}

// Snaps random points and points lying on roads, and checks each result against shapely's nearest
// road and foot point. A snap either splits a road or returns the node at its end.
TEST(RoadNetwork, SnappingMatchesShapely)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 10, 10, 3);
    const auto before = FileBytes(shp);
    const auto layer = OpenShp(shp);
    TGIS_ShortestPath net;
    // Refused roads are never snapped to.
    net.OnLinkAccept = [](TGIS_ShortestPath*, TGIS_Shape* shape, bool& accept) { accept = shape->Uid % 5 != 0; };
    net.LoadNetwork(layer.get());
    // Also the dividing line in the network's own layer: uids up to this one are the user's roads,
    // higher ones are pieces made by a split.
    const std::int32_t lastUid = layer->GetLastUid();

    std::mt19937_64 gen(21);
    std::uniform_real_distribution<double> coord(-60, 960);
    std::vector<TGIS_Point> points;
    for (int i = 0; i < 240; ++i)
        points.push_back(GisPoint(coord(gen), coord(gen)));
    // Points on roads: inside vertices, and along segments.
    for (std::int32_t uid = 1; uid <= lastUid && points.size() < 330; uid += 4) {
        // A point on a refused road would snap to some other road, so it would not test a point
        // lying on its own road.
        if (uid % 5 == 0)
            continue;
        const TGIS_Shape* s = layer->GetShape(uid);
        const TGIS_Point a = s->GetPoint(0, 0), m = s->GetPoint(0, 1);
        points.push_back(m);
        points.push_back(GisPoint(a.X + (m.X - a.X) * 0.375, a.Y + (m.Y - a.Y) * 0.375));
    }
    std::string input;
    for (const TGIS_Point& p : points) {
        char buf[80];
        // Seventeen significant digits bring back the same double, so shapely measures from
        // exactly the points used here.
        std::snprintf(buf, sizeof buf, "%.17g %.17g\n", p.X, p.Y);
        input += buf;
    }
    // The oracle sees the accepted roads only.
    testsupport::WriteFile(dir.file("points.txt"), input);
    // Refused roads are written as null records instead of being dropped, so the others keep their
    // record numbers. The script counts from 0, so n+1 is the uid that the accept hook tests.
    const std::string filter = dir.file("accepted.py");
    testsupport::WriteFile(filter, "import shapefile,sys\n"
                                   "r=shapefile.Reader(sys.argv[1]);w=shapefile.Writer(sys.argv[2],shapeType=3)\n"
                                   "w.fields=r.fields[1:]\n"
                                   "for n,sr in enumerate(r.iterShapeRecords()):\n"
                                   "  if (n+1)%5: w.line([sr.shape.points]); w.record(*sr.record)\n"
                                   "  else: w.null(); w.record(*sr.record)\n"
                                   "w.close()\n");
    std::string err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(filter) + " " + ShellQuote(shp) + " " +
                                   ShellQuote(dir.file("accepted.shp")),
                               nullptr, &err),
              0)
        << err;
    const auto answers =
        Lines(Oracle("snap " + ShellQuote(dir.file("accepted.shp")) + " " + ShellQuote(dir.file("points.txt"))));
    ASSERT_EQ(answers.size(), points.size());

    // Resetting the search must bring the graph back to these counts after every split.
    const std::size_t nodes = net.NodeCount(), links = net.LinkCount();
    int split = 0, onRoad = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::istringstream in(answers[i]);
        std::string uids;
        double fx = 0, fy = 0, dist = 0;
        in >> uids >> fx >> fy >> dist;
        // Several roads can be equally near, for instance at a crossing, so the oracle lists them
        // all and a split of any one is right. "3,7 40 0 5" would give uids 3 and 7.
        std::set<std::int32_t> nearest;
        for (std::size_t at = 0; at < uids.size();) {
            const std::size_t comma = uids.find(',', at);
            // After the last comma the length is huge, and substr cuts it at the end of the
            // string.
            nearest.insert(std::stoi(uids.substr(at, comma - at)));
            at = comma == std::string::npos ? uids.size() : comma + 1;
        }
        // Undoes the split of the previous point, so that each point meets the network as it was
        // loaded.
        net.ResetSearch(true, true);
        ASSERT_EQ(net.NodeCount(), nodes);
        ASSERT_EQ(net.LinkCount(), links);
        T_nodeObject* node = net.FindNearestNode(points[i], net.AverageLinkLength());
        ASSERT_TRUE(node) << i;
        auto* roadsLayer = static_cast<TGIS_NetworkRoadLayer*>(net.RoadLayer());
        std::int32_t hiddenUid = 0;
        // A split hides the original road in the network's layer, which tells which road was cut.
        // Zero means no split, as uids start at 1.
        for (std::int32_t uid = 1; uid <= lastUid; ++uid)
            if (roadsLayer->IsHidden(uid))
                hiddenUid = uid;
        if (hiddenUid) {
            ++split;
            // The road split is the nearest accepted one, cut at the foot
            // point into pieces that keep its length and its values.
            EXPECT_TRUE(nearest.count(hiddenUid)) << i << " split " << hiddenUid << " nearest " << uids;
            EXPECT_NEAR(node->X, fx, 1e-9) << i;
            EXPECT_NEAR(node->Y, fy, 1e-9) << i;
            // Read from the user's layer, which still shows the road as it was before the cut.
            const TGIS_Shape* road = layer->GetShape(hiddenUid);
            const double length = road->Length();
            const std::string type = road->GetField("ST_TYPE_1").AsString();
            const std::string name = road->GetField("NAME").AsString();
            double pieces = 0;
            for (std::int32_t uid = lastUid + 1; uid <= roadsLayer->GetLastUid(); ++uid) {
                const TGIS_Shape* piece = roadsLayer->GetShape(uid);
                ASSERT_TRUE(piece);
                pieces += piece->Length();
                EXPECT_EQ(piece->GetField("ST_TYPE_1").AsString(), type);
                EXPECT_EQ(piece->GetField("NAME").AsString(), name);
                ASSERT_TRUE(net.FindLinkByUid(uid));
            }
            EXPECT_NEAR(pieces, length, 1e-9 * length) << i;
            EXPECT_FALSE(net.FindLinkByUid(hiddenUid));
            // The new node joins just the two pieces of the road.
            EXPECT_EQ(node->Degree, 2);
            onRoad += dist < 1e-9;
        } else {
            // The foot point is a road end: the node there.
            EXPECT_EQ(Key(node), TNodeKeyIndex::Text(GisPoint(fx, fy))) << i;
        }
    }
    // Keeps the test from passing with little checked: most points must have cut a road, and
    // enough of those must have lain on one.
    EXPECT_GT(split, 200);
    EXPECT_GT(onRoad, 40);

    // The user's layer was only read: not modified, and a save changes no byte.
    EXPECT_FALSE(layer->IsModified());
    layer->SaveData();
    EXPECT_EQ(FileBytes(shp), before);
    net.ResetSearch(true, true);
    EXPECT_EQ(net.RoadLayer()->GetLastUid(), lastUid);
}

// A radius is only a starting hint: useless ones must still lead to the nearest road, and a search
// that can't succeed must come to an end.
TEST(RoadNetwork, SnappingWithBadRadiiAndFarPointsEnds)
{
    MemoryRoads roads;
    roads.Add({{GisPoint(0, 0), GisPoint(100, 0), GisPoint(100, 100)}});
    roads.Add({{GisPoint(100, 100), GisPoint(200, 100)}});
    TGIS_ShortestPath net;
    net.LoadNetwork(&roads.layer);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (const double r : {0.0, -5.0, nan, inf, -inf, 1e-300, 1e300}) {
        // The previous snap split the road at (50, 0), and without this the next radius would meet
        // that node already there.
        net.ResetSearch(true, true);
        T_nodeObject* node = net.FindNearestNode(GisPoint(50, 3), r);
        ASSERT_TRUE(node) << r;
        EXPECT_EQ(Key(node), "50.00;0.00") << r;
    }
    // Beyond the roads: the radius doubles while it is within the layer's
    // size, so a point a little way off is found and one far away is not.
    net.ResetSearch(true, true);
    // The nearest road point is about 225 away, far beyond the radius of 1. It is the end of the
    // second road, so an existing node is returned.
    T_nodeObject* near = net.FindNearestNode(GisPoint(320, 290), 1);
    ASSERT_TRUE(near);
    EXPECT_EQ(Key(near), "200.00;100.00");
    net.ResetSearch(true, true);
    EXPECT_FALSE(net.FindNearestNode(GisPoint(1e9, 1e9), 1));
    EXPECT_FALSE(net.FindNearestNode(GisPoint(-1e300, 1e300), 1e-300));
    net.ResetSearch(true, true);
    EXPECT_FALSE(net.FindNearestNode(GisPoint(nan, 0), 10));
    // Every road refused: none, and never a hang.
    net.OnLinkAccept = [](TGIS_ShortestPath*, TGIS_Shape*, bool& accept) { accept = false; };
    EXPECT_FALSE(net.FindNearestNode(GisPoint(1e6, -1e6), 1e-3));
}

namespace {

// A layer whose shape of one uid fails to read a given number of times.
class FlakyLayer : public TGIS_LayerVector {
public:
    // No road has uid 0, so by default nothing fails.
    std::int32_t failingUid = 0;
    int failures = 0;
    std::vector<std::int32_t> asked;
    TGIS_Shape* GetShape(std::int32_t uid) override
    {
        // Noted before the throw, so a failed request and its retry both show in the list.
        asked.push_back(uid);
        if (uid == failingUid && failures > 0) {
            --failures;
            throw std::runtime_error("unreadable record");
        }
        return TGIS_LayerVector::GetShape(uid);
    }
};

} // namespace

// Checks which uids are sampled and how failures count. Each road's length equals its uid, so the
// average shows which roads went into it.
TEST(RoadNetwork, AverageLinkLengthSamplesElevenUids)
{
    FlakyLayer layer;
    layer.Open();
    layer.SupportedShapeTypes = 0xFF;
    // Road `uid` is `uid` long.
    for (int uid = 1; uid <= 25; ++uid) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypeArc);
        s->AddPart();
        s->AddPoint(GisPoint(0, uid * 10.0));
        s->AddPoint(GisPoint(uid, uid * 10.0));
    }
    TGIS_ShortestPath net;
    net.LoadNetwork(&layer);
    // Drops the requests made while loading, leaving only those of the sampling.
    layer.asked.clear();
    EXPECT_DOUBLE_EQ(net.AverageLinkLength(), 11); // 1, 3, ..., 21
    EXPECT_EQ(layer.asked, (std::vector<std::int32_t>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}));

    // A failing sample is tried again at the same uid, and counts as one of
    // the eleven.
    layer.failingUid = 5;
    layer.failures = 1;
    layer.asked.clear();
    // The failed request uses up one of the eleven but does not enter the average: ten roads add
    // up to 100, so it is 10, and uid 21 is no longer reached.
    EXPECT_DOUBLE_EQ(net.AverageLinkLength(), 10); // 1, 3, 5, ..., 19
    EXPECT_EQ(layer.asked, (std::vector<std::int32_t>{1, 3, 5, 5, 7, 9, 11, 13, 15, 17, 19}));

    // Below ten uids: every road.
    MemoryRoads few;
    few.Add({{GisPoint(0, 0), GisPoint(3, 0)}});
    few.Add({{GisPoint(0, 0), GisPoint(0, 6)}});
    TGIS_ShortestPath small;
    small.LoadNetwork(&few.layer);
    EXPECT_DOUBLE_EQ(small.AverageLinkLength(), 4.5);
}

namespace {

// Answers true from call number interruptAt onward. While that is negative it answers false and
// does not count the calls.
class InterruptingViewer : public FakeViewerLink {
public:
    int shakes = 0;
    int interruptAt = -1;
    bool HourglassShake() override { return interruptAt >= 0 && ++shakes >= interruptAt; }
};

} // namespace

// Stops the loading after four of ten roads and checks that the graph holds those four and that
// the busy display was properly closed.
TEST(RoadNetwork, InterruptLeavesTheGraphBuiltSoFar)
{
    MemoryRoads roads;
    for (int i = 0; i < 10; ++i)
        roads.Add({{GisPoint(i * 10.0, 0), GisPoint(i * 10.0 + 10, 0)}});
    InterruptingViewer viewer;
    viewer.abortAfter = 4;
    TGIS_ShortestPath net(&viewer);
    net.LoadNetwork(&roads.layer);
    EXPECT_EQ(net.LinkCount(), 4u);
    EXPECT_EQ(viewer.busyTexts.front(), "Build routing");
    EXPECT_EQ(viewer.busyEnd, 10);
    // The fifth position is reported before the stop takes effect, so there is one more position
    // than there are links.
    EXPECT_EQ(viewer.busyPositions, (std::vector<int>{1, 2, 3, 4, 5}));
    // Every busy text shown must be released, also when the work is cut short.
    EXPECT_EQ(viewer.releases, static_cast<int>(viewer.busyTexts.size()));
    // The update step still runs once on the part that was built.
    EXPECT_EQ(std::count(viewer.busyTexts.begin(), viewer.busyTexts.end(), "Update routing"), 1);
}

namespace {

// A shapefile layer whose record 3 cannot be read.
class UnreadableRecord : public TGIS_LayerSHP {
public:
    // Only field values of record 3 fail; the shape itself can still be read, so the road keeps
    // its geometry.
    Variant GetRecordFieldValue(std::int32_t record, const std::string& name) override
    {
        if (record == 3)
            throw std::runtime_error("bad record");
        return TGIS_LayerSHP::GetRecordFieldValue(record, name);
    }
};

} // namespace

TEST(RoadNetwork, RoadTypesAndTheirTable)
{
    // The table every network starts with: code, speed and in-town mark by row.
    const TParametryDrogTmp table;
    // The speeds are compared for equality, so these literals must match the table's to the last
    // digit. Code "10" fills two rows, so a code alone does not identify a row.
    const struct {
        const char* code;
        double speed;
        bool town;
    } rows[] = {{"10", 31.38888889, false}, {"10", 31.38888889, false}, {"12", 18.05555556, true},
                {"13", 13.88888889, true},  {"14", 15.27777778, true},  {"15", 12.5, true},
                {"22", 25.0, false},        {"23", 23.05555556, false}, {"24", 15.27777778, false},
                {"25", 18.05555556, false}};
    // LiczbaWierszy must not exceed the ten rows listed above, as it bounds the index into them.
    for (int i = 0; i < TParametryDrogTmp::LiczbaWierszy; ++i) {
        EXPECT_EQ(table.KodWiersza(i), rows[i].code) << i;
        EXPECT_EQ(table.PredkoscWiersza(i), rows[i].speed) << i;
        EXPECT_EQ(TParametryDrogTmp::WMiescieWiersza(i), rows[i].town) << i;
    }
    EXPECT_EQ(table.PoleTypuDrogi, "ST_TYPE_1");
    EXPECT_EQ(table.PoleSredniejPredkosciDrogi, "");
    const TClassInfo* info = FindClass("TParametryDrogTmp");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Properties.size(), 22u);
    // The property is looked up by its registered name, so its odd spelling has to stay.
    EXPECT_TRUE(info->FindProperty("SredniaPredkoscWzaniejszeDrogiNienumerowaneUliceZbiorcze"));

    // Types as the layer holds them; a record that cannot be read leaves
    // its road in the graph with no type.
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 3, 3, 4);
    UnreadableRecord layer;
    layer.Path = shp;
    layer.Open();
    TGIS_ShortestPath net;
    net.LoadNetwork(&layer);
    // A second, ordinary layer on the same file supplies the expected types, since the first one
    // throws for record 3.
    const auto plain = OpenShp(shp);
    for (std::int32_t uid = 1; uid <= plain->GetLastUid(); ++uid) {
        const T_linkObject* link = net.FindLinkByUid(uid);
        ASSERT_TRUE(link) << uid;
        // RoadType points to an empty string for the unreadable road, and the failure must not
        // touch the types of the others.
        EXPECT_EQ(*link->RoadType, uid == 3 ? "" : plain->GetShape(uid)->GetField("ST_TYPE_1").AsString()) << uid;
    }
}
