// The road network's searches against networkx on the same costs, the
// cases of the route-time rule, the heap against the plain linear scan, and
// the network's return to its roads at each reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "maps/network_road_layer.h"
#include "road_network_fixtures.h"
#include "layer/fake_viewer_link.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// The cost expected on a node that no route reaches. It is compared exactly, so it has to equal
// the value the search leaves there.
constexpr double kUnreached = 1.7e308;

// The tolerance is relative above 1 and absolute below it: a cost of 250 may differ by 2.5e-10,
// while a wanted 0 still allows 1e-12. A NaN fails, since the comparison is then false.
void ExpectRelative(double got, double want, const std::string& what)
{
    EXPECT_LE(std::fabs(got - want), 1e-12 * std::max(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

} // namespace

// Compares the cost of 30 targets with networkx, then walks each route back to the start and adds
// up its links, so that the stored costs and the stored routes have to agree with each other as
// well.
TEST(NetworkSearch, DijkstraCostsMatchNetworkx)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 15, 15, 9);
    const auto layer = OpenShp(shp);
    for (const std::string mode : {"length", "time-oneway"}) {
        TGIS_ShortestPath net;
        net.OnLinkCost = CostHook(mode);
        net.LoadNetwork(layer.get());
        std::mt19937 gen(4);
        T_nodeObject* start = net.Node(net.NodeCount() / 2);
        const auto want = NetworkxCosts(dir, shp, mode, Key(start));
        net.SetStartNode(start);
        std::vector<T_nodeObject*> targets;
        for (int i = 0; i < 30; ++i) {
            // The draws may repeat a node or hit the start. The checks below pair targets[i] with
            // net.Targets()[i], so they count on one entry for each AddTarget call, in the order
            // of the calls.
            targets.push_back(net.Node(gen() % net.NodeCount()));
            net.AddTarget(targets.back());
        }
        net.RunDijkstra();
        net.BuildRoutes();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto it = want.find(Key(targets[i]));
            // A node that networkx cannot reach is absent from its result, and the search must
            // have left it at the unreached cost. It has no route to check.
            if (it == want.end()) {
                EXPECT_EQ(targets[i]->Cost, kUnreached) << mode << " " << Key(targets[i]);
                continue;
            }
            ExpectRelative(targets[i]->Cost, it->second, mode + " " + Key(targets[i]));
            // The route walked back runs through links whose costs add up.
            const auto& route = net.Targets()[i]->Route;
            double sum = 0;
            T_nodeObject* at = targets[i];
            // The route is listed from the target back to the start: each step holds a link and
            // the node at that link's end nearer the start.
            for (const T_DrogaShpWezel& step : route) {
                // A step whose node is the link's StartNode was travelled from StartNode to
                // EndNode, so it costs ForwardCost; otherwise the link was travelled the other
                // way.
                sum += step.Node == step.Link->StartNode ? step.Link->ForwardCost : step.Link->ReverseCost;
                EXPECT_EQ(TGIS_ShortestPath::OtherNode(step.Link, at), step.Node);
                at = step.Node;
            }
            EXPECT_EQ(at, start);
            ExpectRelative(sum, it->second, "route of " + Key(targets[i]));
            // A draw that hit the start has nothing to travel, so no positive time is asked of it.
            if (targets[i] != start) {
                EXPECT_GT(net.Targets()[i]->Time, 0);
            }
        }
        // The targets' marks are cleared again.
        for (std::size_t i = 0; i < net.NodeCount(); ++i)
            ASSERT_EQ(net.Node(i)->Flag, 0);
    }
}

// Works out from the networkx costs which roads a limited reach must cover whole, which it must
// cut and where, then compares that with the nodes, links and hidden roads of the net. The start
// is a node of the network, so the nodes added by the reach are its cuts.
TEST(NetworkSearch, ReachMatchesNetworkx)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 14, 13, 17);
    const auto layer = OpenShp(shp);
    // Roads have uids up to this one, and pieces cut from them get higher ones, which is how the
    // checks below tell the two apart.
    const std::int32_t lastUid = layer->GetLastUid();
    struct Case {
        std::string mode;
        double limit;
    };
    for (const Case& c :
         {Case{"length", 350}, Case{"length-oneway", 1234.5}, Case{"time-oneway", 40}, Case{"time", 30.25}}) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.limit));
        TGIS_ShortestPath net;
        const auto hook = CostHook(c.mode);
        net.OnLinkCost = hook;
        net.LoadNetwork(layer.get());
        // Nodes from this index on were added by the reach, so the count has to be taken before it
        // runs.
        const std::size_t roadNodes = net.NodeCount();
        T_nodeObject* start = net.Node(roadNodes / 3);
        const std::string startKey = Key(start);
        const auto all = NetworkxCosts(dir, shp, c.mode, startKey, c.limit);
        // Strictly below the limit: a node exactly at the limit is a boundary and carries the
        // reach no further.
        std::map<std::string, double> below;
        for (const auto& [k, v] : all)
            if (v < c.limit)
                below[k] = v;

        net.SetStartNode(start);
        std::vector<std::unique_ptr<TGIS_Point>> points;
        TLinkOdlegloscList links;
        ASSERT_TRUE(net.CollectReachable(false, points, c.limit, &links));

        // Settled below the limit: the nodes networkx reaches below it, at
        // the same costs.
        std::map<std::string, double> settled;
        for (std::size_t i = 0; i < roadNodes; ++i) {
            const T_nodeObject* n = net.Node(i);
            if (n->State == 2 && n->Cost < c.limit)
                settled[Key(n)] = n->Cost;
        }
        // Equal sizes, together with the loop that finds each expected key among the settled ones,
        // make the two sets the same.
        ASSERT_EQ(settled.size(), below.size());
        for (const auto& [k, v] : below) {
            ASSERT_TRUE(settled.count(k)) << k;
            ExpectRelative(settled[k], v, k);
        }
        // Cut nodes sit at the limit.
        for (std::size_t i = roadNodes; i < net.NodeCount(); ++i)
            EXPECT_EQ(net.Node(i)->Cost, c.limit);

        // Reached: every road with an end below the limit from which it can
        // be travelled, up to the limit from each such end: whole when the
        // two reaches meet, else as the pieces cut from it.
        auto* roads = static_cast<TGIS_NetworkRoadLayer*>(net.RoadLayer());
        // The sets whole and cut are worked out from the networkx costs; got and hidden are read
        // from the net.
        std::set<std::int32_t> whole, cut, got, hidden;
        std::string cuts;
        for (std::int32_t uid = 1; uid <= lastUid; ++uid) {
            TGIS_Shape* s = layer->GetShape(uid);
            const TGIS_Point a = s->GetPoint(0, 0), b = s->GetPoint(0, s->GetPartSize(0) - 1);
            // Both directions start from the length, and the hook may replace either through its
            // reference. A negative cost closes that direction, which share turns into 0.
            double f = s->Length(), r = f;
            hook(&net, s, f, r);
            // The part of the road that can be travelled from one end before the limit. With a
            // limit of 350, an end at cost 300 and a road of cost 100 it is 0.5; a value of 1 or
            // more means the far end is reached.
            auto share = [&](const TGIS_Point& end, double cost) {
                const auto it = below.find(TNodeKeyIndex::Text(end));
                return it == below.end() || cost < 0 ? 0.0 : (c.limit - it->second) / cost;
            };
            const double fromA = share(a, f), fromB = share(b, r);
            // Shares of 0.6 from one end and 0.5 from the other overlap, so the road is covered
            // whole although neither end reaches across it.
            if (fromA >= 1 || fromB >= 1 || fromA + fromB >= 1)
                whole.insert(uid);
            else if (fromA > 0 || fromB > 0)
                cut.insert(uid);
            // A road entered from both ends without the two reaches meeting gives two lines here,
            // one for each cut, with the distance measured from the end it was entered by.
            for (const auto& [from, along] : {std::pair{a, fromA}, std::pair{b, fromB}})
                if (cut.count(uid) && along > 0) {
                    // Seventeen significant digits carry a double through text unchanged, so the
                    // oracle starts from the same coordinates.
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g\n", uid, from.X, from.Y,
                                  along * s->Length());
                    cuts += buf;
                }
            if (roads->IsHidden(uid))
                hidden.insert(uid);
        }
        int pieces = 0;
        for (int i = 0; i < links.GetCount(); ++i) {
            const TLinkOdleglosc* l = links.Pobierz(i);
            EXPECT_EQ(links.Get(i), l->Uid);
            if (l->Uid > lastUid)
                ++pieces;
            else
                got.insert(l->Uid);
            const T_linkObject* link = net.FindLinkByUid(l->Uid);
            ASSERT_TRUE(link);
            // The distance of a road is the mean of its end costs: ends at 0 and 400 give 200. The
            // comparison is exact, so the sum is written with the halves taken first.
            EXPECT_EQ(l->Distance, link->StartNode->Cost / 2 + link->EndNode->Cost / 2);
        }
        EXPECT_EQ(got, whole);
        EXPECT_EQ(hidden, cut);
        // Without a few cut roads the comparisons of cuts and pieces would pass with nothing to
        // compare.
        EXPECT_GT(cut.size(), 3u);

        // Each cut lies at the limit along its road from the end below it,
        // and is a node at the limit's cost.
        testsupport::WriteFile(dir.file("cuts.txt"), cuts);
        const auto want = Lines(Oracle("cut " + ShellQuote(shp) + " " + ShellQuote(dir.file("cuts.txt"))));
        // Each cut leaves one reached piece on the near side; the remainder beyond the limit must
        // not be listed.
        EXPECT_EQ(pieces, static_cast<int>(want.size()));
        EXPECT_EQ(net.NodeCount() - roadNodes, want.size());
        for (const std::string& point : want) {
            std::istringstream in(point);
            double x = 0, y = 0;
            in >> x >> y;
            // The oracle's point went through text and its own arithmetic, so the node is looked
            // up within 1e-9 rather than by equal coordinates.
            const T_nodeObject* at = nullptr;
            for (std::size_t i = roadNodes; i < net.NodeCount(); ++i)
                if (std::hypot(net.Node(i)->X - x, net.Node(i)->Y - y) < 1e-9)
                    at = net.Node(i);
            ASSERT_TRUE(at) << point;
            EXPECT_EQ(at->Cost, c.limit);
        }
        // The points: the start, then each boundary node once.
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(TNodeKeyIndex::Text(*points.front()), startKey);
        for (std::size_t i = 0; i < net.NodeCount(); ++i)
            EXPECT_EQ(net.Node(i)->Flag, 0);
    }
}

namespace {

std::vector<std::string> Keys(const std::vector<std::unique_ptr<TGIS_Point>>& points)
{
    std::vector<std::string> out;
    for (const auto& p : points)
        out.push_back(TNodeKeyIndex::Text(*p));
    return out;
}

// A small network built in memory. Roads, and the cost hook where one is used, are set before
// Load. The net is declared after the roads it was loaded from, so it is destroyed before them.
struct Chain {
    MemoryRoads roads;
    TGIS_ShortestPath net;
    std::vector<std::unique_ptr<TGIS_Point>> points;
    std::unique_ptr<TLinkOdlegloscList> links;
    void Load() { net.LoadNetwork(&roads.layer); }
    T_nodeObject* At(double x, double y) { return net.FindNode(GisPoint(x, y)); }
    // The reach from the node at (x, y): the keys of the points; the roads
    // reached in `links`.
    std::vector<std::string> Reach(double x, double y, bool timeMode, double limit)
    {
        // The search is not reset here, so a test that reaches twice on the same net resets it in
        // between. The output lists are fresh at each call.
        net.SetStartNode(At(x, y));
        points.clear();
        links = std::make_unique<TLinkOdlegloscList>();
        net.CollectReachable(timeMode, points, limit, links.get());
        return Keys(points);
    }
};

} // namespace

TEST(NetworkSearch, CasesOfTheReachAndTheRouteTime)
{
    {
        SCOPED_TRACE("limit 0: the start is a boundary at once");
        Chain c;
        c.roads.Add({{GisPoint(0, 0), GisPoint(100, 0)}});
        c.Load();
        // The start's key appears twice: once as the first point, which is the start in each
        // result, and once as a boundary, since its cost of 0 already meets the limit.
        EXPECT_EQ(c.Reach(0, 0, false, 0), (std::vector<std::string>{"0.00;0.00", "0.00;0.00"}));
        EXPECT_EQ(c.links->GetCount(), 0);
    }
    {
        SCOPED_TRACE("a dead end: no road leads on from A");
        Chain c;
        c.roads.Add({{GisPoint(0, 0), GisPoint(100, 0)}});
        c.roads.Add({{GisPoint(200, 0), GisPoint(100, 0)}}, "", "1"); // only towards A
        c.net.OnLinkCost = CostHook("length-oneway");
        c.Load();
        // The node at 100 costs far less than 1000 but is listed as a boundary, because the second
        // road may not be entered from it.
        EXPECT_EQ(c.Reach(0, 0, false, 1000), (std::vector<std::string>{"0.00;0.00", "100.00;0.00"}));
        ASSERT_EQ(c.links->GetCount(), 1);
        EXPECT_EQ(c.links->Pobierz(0)->Uid, 1);
        EXPECT_EQ(c.links->Pobierz(0)->Distance, 50);
    }
    {
        SCOPED_TRACE("a road of 1000 cut at 400");
        Chain c;
        // The middle vertex at 300 lies before the cut, so the near piece must keep it: its points
        // are 0, 300 and 400.
        c.roads.Add({{GisPoint(0, 0), GisPoint(300, 0), GisPoint(1000, 0)}});
        c.Load();
        EXPECT_EQ(c.Reach(0, 0, false, 400), (std::vector<std::string>{"0.00;0.00", "400.00;0.00"}));
        ASSERT_EQ(c.links->GetCount(), 1);
        const T_linkObject* near = c.net.FindLinkByUid(c.links->Pobierz(0)->Uid);
        ASSERT_TRUE(near);
        // The road itself has uid 1, so a higher uid shows that the reached link is a piece.
        EXPECT_GT(near->Uid, 1);
        EXPECT_DOUBLE_EQ(near->Length, 400);
        EXPECT_EQ(Key(near->EndNode), "400.00;0.00");
        EXPECT_EQ(near->EndNode->Cost, 400);
        EXPECT_EQ(c.links->Pobierz(0)->Distance, 200);
        // The far piece is in the graph, not reached; the road is gone from it.
        EXPECT_FALSE(c.net.FindLinkByUid(1));
        EXPECT_EQ(c.net.LinkCount(), 2u);
        const TGIS_Shape* piece = c.net.RoadLayer()->GetShape(near->Uid);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->GetNumPoints(), 3);
        // The road is also hidden in the net's own layer, so it is not found there beside its two
        // pieces.
        EXPECT_FALSE(c.net.RoadLayer()->GetShape(1));
    }
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "equal costs, plain list" : "equal costs, heap");
        // Both ends cost 10, so the tie rule alone decides: the end of the road added first must
        // settle first. Running both orders rules out a choice by position, and running both lists
        // shows that they share the rule.
        for (const bool aFirst : {true, false}) {
            Chain c;
            c.net.SetPlainOpenList(plain);
            const std::vector<TGIS_Point> toA{GisPoint(0, 0), GisPoint(10, 0)}, toB{GisPoint(0, 0), GisPoint(0, 10)};
            c.roads.Add({aFirst ? toA : toB});
            c.roads.Add({aFirst ? toB : toA});
            c.Load();
            c.net.SetStartNode(c.At(0, 0));
            c.net.RunReach(false, 1e9);
            const auto& order = c.net.SettleOrder();
            ASSERT_EQ(order.size(), 3u);
            EXPECT_EQ(Key(order[1]), aFirst ? "10.00;0.00" : "0.00;10.00");
        }
    }
    {
        SCOPED_TRACE("route times");
        struct RouteCase {
            const char* what;
            std::string type;
            bool junction;
            double seconds;
        };
        // Over 150 m, 32.4 s is a third of 50 km/h and 43.2 s a quarter, so the junction makes the
        // whole route slower. The last two cases run at undivided speeds: 10.8 s and 6 s.
        for (const RouteCase& rc : {RouteCase{"three in-town steps of 50 m", "13", false, 32.4},
                                    RouteCase{"the same with a junction after the first", "13", true, 43.2},
                                    RouteCase{"a type of no row, at 50 km/h", "99", false, 150 / 13.888888888888889},
                                    RouteCase{"a road outside town", "22", false, 150 / 25.0}}) {
            SCOPED_TRACE(rc.what);
            Chain c;
            // Start at 150, target at 0: the walk back runs 0 -> 50 -> 100 -> 150.
            for (int i = 0; i < 3; ++i)
                c.roads.Add({{GisPoint(i * 50.0, 0), GisPoint(i * 50.0 + 50, 0)}}, rc.type);
            // The side road gives the node at 50 a third link, which makes it a junction without
            // changing the shortest route.
            if (rc.junction)
                c.roads.Add({{GisPoint(50, 0), GisPoint(50, -70)}}, rc.type);
            c.Load();
            c.net.SetStartNode(c.At(150, 0));
            c.net.AddTarget(c.At(0, 0));
            c.net.RunDijkstra();
            c.net.BuildRoutes();
            // The table's speeds are rounded to eight decimals.
            EXPECT_NEAR(c.net.Targets()[0]->Time, rc.seconds, 1e-6);
            // Asking for the time to a node must agree with the time of the target there, and must
            // not leave a second target behind.
            EXPECT_NEAR(c.net.TimeToNode(c.At(0, 0)), rc.seconds, 1e-6);
            EXPECT_EQ(c.net.Targets().size(), 1u);
            EXPECT_EQ(c.net.Targets()[0]->Route.size(), 3u);
        }
    }
}

TEST(NetworkSearch, TimeModeJudgesTheLimitByRouteTime)
{
    // A street of type 15 (12.5 m/s in town) in steps of 100 m; the route
    // time of k steps is k·100 / (12.5 / 4 or /3 or /2 ...) by the rule.
    Chain c;
    for (int i = 0; i < 10; ++i)
        c.roads.Add({{GisPoint(i * 100.0, 0), GisPoint(i * 100.0 + 100, 0)}}, "15");
    c.Load();
    // 200 m: 48 s; 300 m: 72 s; the first at or past 60 s is the node at 300 m.
    EXPECT_EQ(c.Reach(0, 0, true, 60), (std::vector<std::string>{"0.00;0.00", "300.00;0.00"}));
    // The third road counts as reached although its far end, at 72 s, is past the limit of 60 s.
    EXPECT_EQ(c.links->GetCount(), 3);
    EXPECT_EQ(c.net.NodeCount(), 11u); // no cut in time mode
}

// Runs the same searches on two nets that differ in their open list. The many equal costs make the
// order of ties matter, so a heap that broke ties differently would settle nodes in another order
// or reach them over other links.
TEST(NetworkSearch, HeapSettlesLikeTheLinearScan)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        MemoryRoads roads;
        // Integer lengths on a lattice: many equal costs.
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j) {
                // Spans of 1 to 3 give whole-number lengths, so different routes often add up to
                // exactly the same cost.
                const int span = 1 + static_cast<int>(gen() % 3);
                if (gen() % 10 < 7 && i + span < 25)
                    roads.Add({{GisPoint(i, j), GisPoint(i + span, j)}}, "13", gen() % 9 == 0 ? "1" : "");
                if (gen() % 10 < 7 && j + span < 25)
                    roads.Add({{GisPoint(i, j + span), GisPoint(i, j)}}, "15", gen() % 9 == 0 ? "2" : "");
            }
        TGIS_ShortestPath heap, plain;
        plain.SetPlainOpenList(true);
        // Both nets load the same roads with the same hook, so node ids and link uids can be
        // compared directly.
        for (TGIS_ShortestPath* net : {&heap, &plain}) {
            net->OnLinkCost = CostHook("length-oneway");
            net->LoadNetwork(&roads.layer);
        }
        // An assertion that fails in here returns from the lambda alone, so the later searches
        // still run and report under their own names.
        auto compare = [&](const char* what) {
            SCOPED_TRACE(what);
            ASSERT_EQ(heap.SettleOrder().size(), plain.SettleOrder().size());
            for (std::size_t i = 0; i < heap.SettleOrder().size(); ++i)
                ASSERT_EQ(heap.SettleOrder()[i]->Id, plain.SettleOrder()[i]->Id) << i;
            ASSERT_EQ(heap.NodeCount(), plain.NodeCount());
            for (std::size_t i = 0; i < heap.NodeCount(); ++i) {
                const T_nodeObject* a = heap.Node(i);
                const T_nodeObject* b = plain.Node(i);
                ASSERT_EQ(a->Cost, b->Cost);
                ASSERT_EQ(a->State, b->State);
                // Uid 0 stands for a node without a previous link; the road uids start at 1.
                ASSERT_EQ(a->PreviousLink ? a->PreviousLink->Uid : 0, b->PreviousLink ? b->PreviousLink->Uid : 0);
            }
        };
        for (TGIS_ShortestPath* net : {&heap, &plain}) {
            net->SetStartNode(net->Node(7));
            // With no finite limit nothing is cut, so this compares the settling of the plain road
            // graph.
            net->RunReach(false, std::numeric_limits<double>::infinity());
        }
        compare("reach, no limit");
        for (TGIS_ShortestPath* net : {&heap, &plain}) {
            // The reset takes the last search's cuts out again before a start is picked by index.
            net->ResetSearch(true, true);
            net->SetStartNode(net->Node(100));
            net->RunReach(false, 9);
        }
        compare("reach to 9, cut at the limit");
        for (TGIS_ShortestPath* net : {&heap, &plain}) {
            net->ResetSearch(true, true);
            net->SetStartNode(net->Node(3));
            net->RunReach(true, 30);
        }
        compare("reach by route time");
        for (TGIS_ShortestPath* net : {&heap, &plain}) {
            net->ResetSearch(true, true);
            net->SetStartNode(net->Node(50));
            for (std::size_t t = 0; t < net->NodeCount(); t += 37)
                net->AddTarget(net->Node(t));
            net->RunDijkstra();
        }
        compare("towards targets");
    }
}

// Runs zones that cut roads and checks that a reset brings back the node, link and uid counts, the
// node keys and the degrees, and that the same zone gives the same result whatever was searched
// before it.
TEST(NetworkSearch, ResetReturnsTheNetworkToItsRoads)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 12, 12, 5);
    const auto layer = OpenShp(shp);
    TGIS_ShortestPath net;
    net.OnLinkCost = CostHook("time-oneway");
    net.LoadNetwork(layer.get());
    const std::size_t nodes = net.NodeCount(), links = net.LinkCount();
    const std::int32_t lastUid = net.RoadLayer()->GetLastUid();
    std::set<std::string> keys;
    for (std::size_t i = 0; i < nodes; ++i)
        keys.insert(Key(net.Node(i)));
    auto same = [&] {
        EXPECT_EQ(net.NodeCount(), nodes);
        EXPECT_EQ(net.LinkCount(), links);
        // The counter that numbers nodes has to go back too, not just the nodes themselves.
        EXPECT_EQ(net.NodeCounter(), static_cast<std::int32_t>(nodes));
        EXPECT_EQ(net.RoadLayer()->GetLastUid(), lastUid);
        std::set<std::string> now;
        for (std::size_t i = 0; i < net.NodeCount(); ++i) {
            now.insert(Key(net.Node(i)));
            // The stored degree is kept apart from the link list, so both have to follow when cut
            // roads come back.
            EXPECT_EQ(net.Node(i)->Degree, static_cast<int>(net.NodeLinks(net.Node(i)).size()));
        }
        EXPECT_EQ(now, keys);
        for (std::int32_t uid = 1; uid <= lastUid; ++uid)
            if (layer->GetShape(uid)->Length() > 0) {
                EXPECT_TRUE(net.FindLinkByUid(uid)) << uid;
            }
    };
    using Reached = std::vector<std::pair<std::int32_t, double>>;
    auto zone = [&](const TGIS_Point& centre, double limit) {
        net.ResetSearch(true, true);
        T_nodeObject* start = net.SolveFromPoint(centre, net.AverageLinkLength());
        EXPECT_TRUE(start);
        std::vector<std::unique_ptr<TGIS_Point>> points;
        TLinkOdlegloscList found;
        net.CollectReachable(false, points, limit, &found);
        Reached out;
        for (int i = 0; i < found.GetCount(); ++i)
            out.emplace_back(found.Pobierz(i)->Uid, found.Pobierz(i)->Distance);
        // Shows that the zone did add nodes, so the reset that follows has something to undo.
        EXPECT_GT(net.NodeCount(), nodes);
        return out;
    };
    const Reached a1 = zone(GisPoint(333.3, 412.7), 45);
    const Reached b1 = zone(GisPoint(820.1, 150.2), 60);
    net.ResetSearch(true, true);
    same();
    // The zones are repeated in the opposite order. Their results hold uids as well as distances,
    // so pieces must be numbered alike each time, which fails if a reset leaves the uid counter
    // where it was.
    const Reached b2 = zone(GisPoint(820.1, 150.2), 60);
    const Reached a2 = zone(GisPoint(333.3, 412.7), 45);
    net.ResetSearch(true, false);
    same();
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    // The cuts live in the net; the layer the roads came from must not count as edited.
    EXPECT_FALSE(layer->IsModified());
}

// A cost that is NaN or infinite closes a road, and a limit that is NaN or negative acts like a
// limit of 0. Neither may spread through the sums or cut a road.
TEST(NetworkSearch, BadCostsAndLimitsReachNothingFurther)
{
    {
        SCOPED_TRACE("costs that are no number");
        Chain c;
        c.roads.Add({{GisPoint(0, 0), GisPoint(10, 0)}}, "nan");
        c.roads.Add({{GisPoint(0, 0), GisPoint(0, 10)}}, "inf");
        c.roads.Add({{GisPoint(0, 0), GisPoint(-10, 0)}}, "ok");
        // For the third road the hook changes neither cost, so it keeps the ones it was given and
        // is the one road that can be travelled.
        c.net.OnLinkCost = [](TGIS_ShortestPath*, TGIS_Shape* s, double& f, double& r) {
            const std::string t = s->GetField("ST_TYPE_1").AsString();
            if (t == "nan")
                f = r = std::nan("");
            else if (t == "inf")
                f = r = std::numeric_limits<double>::infinity();
        };
        c.Load();
        for (const bool plain : {false, true}) {
            c.net.SetPlainOpenList(plain);
            c.Reach(0, 0, false, 1e9);
            ASSERT_EQ(c.links->GetCount(), 1);
            EXPECT_EQ(c.links->Pobierz(0)->Uid, 3);
            EXPECT_EQ(c.At(10, 0)->Cost, kUnreached);
            EXPECT_EQ(c.At(0, 10)->Cost, kUnreached);
            // Naming the node as a target must not reach it either: the roads to it stay closed in
            // a search towards targets.
            c.net.AddTarget(c.At(10, 0));
            c.net.RunDijkstra();
            EXPECT_EQ(c.At(10, 0)->Cost, kUnreached);
            // Nothing was cut, so the roads can stay as they are; the next round repeats the
            // search on the same net with the other open list.
            c.net.ResetSearch(false, true);
        }
    }
    for (const double limit : {std::nan(""), -5.0, -std::numeric_limits<double>::infinity()})
        for (const bool timeMode : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + (timeMode ? " time" : " distance"));
            Chain c;
            c.roads.Add({{GisPoint(0, 0), GisPoint(10, 0)}});
            c.roads.Add({{GisPoint(10, 0), GisPoint(20, 0)}});
            c.Load();
            // The start is its own boundary, no road is reached, and the three nodes of the two
            // roads remain without a cut.
            EXPECT_EQ(c.Reach(0, 0, timeMode, limit), (std::vector<std::string>{"0.00;0.00", "0.00;0.00"}));
            EXPECT_EQ(c.links->GetCount(), 0);
            EXPECT_EQ(c.net.NodeCount(), 3u);
        }
}

namespace {

class InterruptingViewer : public FakeViewerLink {
public:
    int shakes = 0;
    int interruptAt = -1;
    // Answers true at one shake, the one whose count equals interruptAt, and false before and
    // after it. While interruptAt is negative the count stands still, because the left operand
    // ends the expression.
    bool HourglassShake() override { return interruptAt >= 0 && ++shakes == interruptAt; }
};

} // namespace

// Breaks off a reach partway, then checks that the next reset leaves nothing of it: the node count
// returns, and a full reach equals that of a net that was never interrupted.
TEST(NetworkSearch, AnInterruptedSearchIsClearedByTheNextReset)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 8, 8, 2);
    const auto layer = OpenShp(shp);
    auto reach = [&](TGIS_ShortestPath& net) {
        net.ResetSearch(true, true);
        EXPECT_TRUE(net.SolveFromPoint(GisPoint(410, 390), 100));
        std::vector<std::unique_ptr<TGIS_Point>> points;
        TLinkOdlegloscList links;
        net.CollectReachable(false, points, 320, &links);
        std::vector<std::pair<std::int32_t, double>> out;
        for (int i = 0; i < links.GetCount(); ++i)
            out.emplace_back(links.Pobierz(i)->Uid, links.Pobierz(i)->Distance);
        return std::make_pair(Keys(points), out);
    };
    TGIS_ShortestPath fresh;
    fresh.LoadNetwork(layer.get());
    const auto want = reach(fresh);

    InterruptingViewer viewer;
    TGIS_ShortestPath net(&viewer);
    net.LoadNetwork(layer.get());
    const std::size_t nodes = net.NodeCount();
    // Armed after the load, so the shakes made while loading are not counted.
    viewer.interruptAt = 10;
    const auto cut = reach(net);
    // Fewer roads than the full reach shows that the search really stopped early; otherwise the
    // checks after it would prove little.
    EXPECT_LT(cut.second.size(), want.second.size());
    viewer.interruptAt = -1;
    net.ResetSearch(true, true);
    EXPECT_EQ(net.NodeCount(), nodes);
    EXPECT_EQ(reach(net), want);
    for (const char* text : {"Build routing", "Update routing", "Finding route"})
        EXPECT_NE(std::find(viewer.busyTexts.begin(), viewer.busyTexts.end(), text), viewer.busyTexts.end()) << text;
    // Each busy text must be matched by one release, the interrupted search included, or the
    // viewer would stay busy.
    EXPECT_EQ(viewer.releases, static_cast<int>(viewer.busyTexts.size()));
}

namespace {

// Everything a search leaves behind that callers read: the settle order,
// every node's and link's state, the targets' routes, the boundary points
// and the reached roads.
std::string SearchState(TGIS_ShortestPath& net, const std::vector<std::unique_ptr<TGIS_Point>>& points,
                        const TLinkOdlegloscList& links)
{
    std::ostringstream out;
    // With 17 digits two different doubles never print alike, so comparing the texts compares the
    // costs exactly.
    out.precision(17);
    out << "nodes " << net.NodeCount() << " links " << net.LinkCount() << "\nsettled";
    for (const T_nodeObject* n : net.SettleOrder())
        out << ' ' << n->Id;
    out << '\n';
    for (std::size_t i = 0; i < net.NodeCount(); ++i) {
        const T_nodeObject* n = net.Node(i);
        out << "n " << n->Id << ' ' << n->Cost << ' ' << int(n->State) << ' ' << int(n->Flag) << ' '
            << (n->PreviousLink ? n->PreviousLink->Uid : 0) << ' ' << n->Degree;
        // The order of opening is written just for nodes the search has touched; on an untouched
        // node it would be a difference that says nothing about the search.
        if (n->State)
            out << ' ' << n->OpenOrder;
        out << '\n';
    }
    // Goes through the whole arena, removed links included, so the marks on roads taken out by a
    // cut are compared too.
    for (std::size_t i = 0; i < net.LinkArenaSize(); ++i) {
        const T_linkObject* l = net.LinkAt(i);
        out << "l " << l->Uid << ' ' << int(l->Visited) << int(l->Reached) << int(l->Removed) << '\n';
    }
    for (const auto& t : net.Targets()) {
        out << "t " << (t->Node ? t->Node->Id : 0) << ' ' << int(t->Reached) << ' ' << t->Time;
        for (const T_DrogaShpWezel& step : t->Route)
            out << ' ' << step.Link->Uid << '/' << step.Node->Id;
        out << '\n';
    }
    for (const auto& p : points)
        out << "p " << TNodeKeyIndex::Text(*p) << '\n';
    for (int i = 0; i < links.GetCount(); ++i)
        out << "r " << links.Pobierz(i)->Uid << ' ' << links.Pobierz(i)->Distance << '\n';
    return out.str();
}

} // namespace

// Puts three nets through the same chain of searches and compares everything they leave behind,
// line by line. The nets are kept from step to step, so a difference in how one of them resets or
// cuts shows up in the steps that follow.
TEST(NetworkSearch, CompactAdjacencySearchesLikeTheObjectWalk)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 16, 15, 23, true);
    const auto layer = OpenShp(shp);
    // The compact walk (the default), the object walk with the heap, and
    // the object walk with the linear scan.
    TGIS_ShortestPath compact, objects, scan;
    objects.SetPlainAdjacency(true);
    scan.SetPlainOpenList(true);
    TGIS_ShortestPath* nets[] = {&compact, &objects, &scan};
    for (TGIS_ShortestPath* net : nets) {
        net->OnLinkCost = CostHook("time-oneway");
        net->LoadNetwork(layer.get());
    }
    using Step =
        std::function<void(TGIS_ShortestPath&, std::vector<std::unique_ptr<TGIS_Point>>&, TLinkOdlegloscList&)>;
    auto zone = [](const TGIS_Point& p, bool reset, bool timeMode, double limit) -> Step {
        // Captured by value, because the step runs long after the call to zone has returned and
        // its arguments are gone.
        return [=](TGIS_ShortestPath& net, auto& points, auto& links) {
            // Without a reset the pieces of the last search stay, and the
            // next cuts split them again.
            net.ResetSearch(reset, true);
            if (net.SolveFromPoint(p, net.AverageLinkLength()))
                net.CollectReachable(timeMode, points, limit, &links);
        };
    };
    // The order of the steps matters: the zone without a reset works on whatever the step before
    // it left, and the last step's reset has to bring back the two roads removed before it.
    const struct {
        const char* what;
        Step step;
    } steps[] = {
        {"a zone by distance", zone(GisPoint(733.3, 612.7), true, false, 30)},
        {"a zone by route time", zone(GisPoint(410.2, 980.4), true, true, 45)},
        // Its boundary runs through the grid's junctions and mixed types.
        {"a wide zone by route time", zone(GisPoint(760.4, 690.2), true, true, 100)},
        {"a second zone over the first's pieces", zone(GisPoint(700.1, 650.9), false, false, 25)},
        {"a zone over the loop and the two-part road", zone(GisPoint(20, 20), true, false, 80)},
        {"a zone with no limit", zone(GisPoint(1200.5, 300.5), true, false, std::numeric_limits<double>::infinity())},
        {"a zone without reach", zone(GisPoint(1000, 1000), true, false, 0)},
        {"targets after a road is taken out",
         [](TGIS_ShortestPath& net, auto&, auto&) {
             net.ResetSearch(true, true);
             net.RemoveLinkByUid(40);
             net.RemoveLinkByUid(41);
             // The targets are added before the start point is solved; unlike the next step, this
             // one makes no separate calls to RunDijkstra and BuildRoutes.
             for (std::size_t i = 0; i < net.NodeCount(); i += 11)
                 net.AddTarget(net.Node(i));
             net.SolveFromPoint(GisPoint(820.7, 720.2), 50);
         }},
        {"targets from a node, the roads back",
         [](TGIS_ShortestPath& net, auto&, auto&) {
             net.ResetSearch(true, true);
             net.SetStartNode(net.Node(17));
             for (std::size_t i = 3; i < net.NodeCount(); i += 29)
                 net.AddTarget(net.Node(i));
             net.RunDijkstra();
             net.BuildRoutes();
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        std::string want;
        for (TGIS_ShortestPath* net : nets) {
            std::vector<std::unique_ptr<TGIS_Point>> points;
            TLinkOdlegloscList links;
            s.step(*net, points, links);
            const std::string got = SearchState(*net, points, links);
            // The compact net comes first in the array, so its state is the reference for the
            // other two. The check on settled nodes keeps an empty search from passing as
            // agreement.
            if (net == &compact) {
                want = got;
                EXPECT_GT(net->SettleOrder().size(), 0u);
            } else {
                // The first line that differs tells more than the whole.
                const auto a = Lines(got), b = Lines(want);
                std::size_t i = 0;
                // Stops at the first differing line or where the shorter text ends. When both
                // texts are equal, both sides come out as "(end)" and the check passes.
                while (i < a.size() && i < b.size() && a[i] == b[i])
                    ++i;
                EXPECT_EQ(i < a.size() ? a[i] : "(end)", i < b.size() ? b[i] : "(end)")
                    << (net == &objects ? "object walk" : "linear scan") << ", line " << i;
            }
        }
    }
}

// Pieces must show the attributes of their road, also when they were cut from another piece, and
// must follow later edits of that road, which a copy made at the time of the cut would miss.
TEST(NetworkSearch, PiecesReadTheValuesOfTheRoadTheyWereCutFrom)
{
    TempDir dir;
    const std::string shp = WriteGrid(dir, "roads", 10, 10, 8);
    const auto layer = OpenShp(shp);
    TGIS_ShortestPath net;
    net.OnLinkCost = CostHook("time-oneway");
    net.LoadNetwork(layer.get());
    const std::int32_t lastUid = layer->GetLastUid();
    auto* roads = static_cast<TGIS_NetworkRoadLayer*>(net.RoadLayer());
    // Two zones without a reset: the second cuts the first's pieces again.
    for (const auto& [centre, limit] :
         {std::pair{GisPoint(433.3, 412.7), 30.0}, std::pair{GisPoint(450.1, 420.2), 45.0}}) {
        net.ResetSearch(false, true);
        ASSERT_TRUE(net.SolveFromPoint(centre, net.AverageLinkLength()));
        std::vector<std::unique_ptr<TGIS_Point>> points;
        net.CollectReachable(false, points, limit, nullptr);
    }
    // Every piece lies on the road its name names, and reads that road's
    // type and direction as pyshp wrote them.
    std::map<std::string, std::int32_t> byName;
    for (std::int32_t uid = 1; uid <= lastUid; ++uid)
        if (const TGIS_Shape* s = layer->GetShape(uid))
            byName[s->GetField("NAME").AsString()] = uid;
    int pieces = 0, ofPieces = 0;
    for (std::int32_t uid = lastUid + 1; uid <= roads->GetLastUid(); ++uid) {
        const TGIS_Shape* piece = roads->GetShape(uid);
        if (!piece)
            continue;
        ++pieces;
        const auto road = byName.find(piece->GetField("NAME").AsString());
        ASSERT_NE(road, byName.end()) << uid;
        const TGIS_Shape* source = layer->GetShape(road->second);
        const std::string type = source->GetField("ST_TYPE_1").AsString(), way = source->GetField("DIR").AsString();
        // The cut points are computed, so they may lie off the road by rounding; 1e-6 allows for
        // that.
        for (std::int32_t i = 0; i < piece->GetPartSize(0); ++i)
            EXPECT_LT(source->Distance(piece->GetPoint(0, i), 0), 1e-6) << uid;
        EXPECT_EQ(piece->GetField("ST_TYPE_1").AsString(), type) << uid;
        EXPECT_EQ(piece->GetField("DIR").AsString(), way) << uid;
        // A piece cut again is gone from the graph, and its pieces read
        // through it the road's values.
        ofPieces += net.FindLinkByUid(uid) ? 0 : 1;
    }
    EXPECT_GT(pieces, 20);
    // Shows that the second zone did cut pieces of the first, so the check of values read through
    // another piece was really made.
    EXPECT_GT(ofPieces, 0);
    // A road edited in memory since: its pieces read the edit.
    const std::int32_t cut = [&] {
        for (std::int32_t uid = 1; uid <= lastUid; ++uid)
            if (roads->IsHidden(uid))
                return uid;
        return 0;
    }();
    ASSERT_GT(cut, 0);
    const std::string name = layer->GetShape(cut)->GetField("NAME").AsString();
    // The edit is made on the source layer after the cuts, so a piece can show it just by reading
    // through to the road.
    layer->GetShape(cut)->MakeEditable()->SetField("NAME", std::string("renamed"));
    int renamed = 0;
    for (std::int32_t uid = lastUid + 1; uid <= roads->GetLastUid(); ++uid)
        if (const TGIS_Shape* piece = roads->GetShape(uid))
            renamed += piece->GetField("NAME").AsString() == "renamed";
    EXPECT_GT(renamed, 0);
    // Reverting must bring the old name back and clear the modified mark; the cuts themselves must
    // not have set it.
    layer->RevertAll();
    EXPECT_EQ(layer->GetShape(cut)->GetField("NAME").AsString(), name);
    EXPECT_FALSE(layer->IsModified());
}
