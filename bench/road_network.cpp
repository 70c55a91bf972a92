// The road network on a jittered grid of 708 x 708 nodes (10^6 roads of
// about 100 m, time costs by road type) beside networkx on the same edges:
// (a) building the graph, (b) zone queries reaching about 10^5 roads,
// (c) the same queries without a limit, (d) the reach by route time with the
// junction rule; and (e) Voronoi regions of 10^5 labelled sites beside
// shapely. Data is written once by pyshp into the temporary folder.
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "maps/road_network.h"
#include "maps/voronoi_regions.h"
#include "vector/layer_shp.h"
#include "vector/shape_polygon.h"

namespace {

namespace fs = std::filesystem;

// The folder is left in place at the end, so later runs reuse the grid and the edge list instead
// of writing them again.
const fs::path kData = fs::temp_directory_path() / "gevra-bench-roads";
// Nodes along one side: 708 x 708 = 501,264 nodes, and joining neighbours gives 2 x 708 x 707 =
// 1,001,112 roads. The node count also serves in Zone to tell grid nodes from snapped ones.
constexpr int kSide = 708;
constexpr int kQueries = 20;

// Processor time of this thread: the machine is shared, and waiting for a
// processor is no part of the work (the reference script times its own
// processor time too).
double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The start must come from Now() on the same thread, since the clock counts one thread's processor
// time.
double Seconds(double since) { return Now() - since; }

std::string Source(const std::string& relative) { return std::string(GEVRA_SOURCE_DIR) + "/" + relative; }

const char* Python() { return "/usr/bin/python3"; }

// On Linux, writing 5 here sets the process's peak resident size (VmHWM) back to its present size,
// so that the next reading covers only what follows. The temporary stream is closed, and so
// flushed, at the end of the statement.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds at the type's speed, the speeds of the reference script.
TGIS_ShortestPath::TLinkCostEvent TimeCosts()
{
    // Both costs arrive as the road's length and are divided by a speed in metres per second. A
    // 100 m road of type 13 runs at 50 km/h, or 13.89 m/s, and costs 7.2 s in either direction.
    return [](TGIS_ShortestPath*, TGIS_Shape* shape, double& forward, double& reverse) {
        static const std::map<std::string, double> speeds = {{"13", 50.0}, {"15", 30.0},  {"22", 90.0},
                                                             {"25", 60.0}, {"10", 110.0}, {"12", 70.0}};
        // The field's index is looked up only when the layer changes, not for a million roads one
        // by one. Being thread_local, the pair needs no lock if the handler runs on several
        // threads.
        static thread_local TGIS_LayerVector* layer = nullptr;
        static thread_local int field = -1;
        if (shape->Layer != layer) {
            layer = shape->Layer;
            field = layer->FindField("ST_TYPE_1");
        }
        const auto it = speeds.find(shape->GetFieldAt(field).AsString());
        // A type missing from the table gets 40 km/h, so 100 m costs 9 s.
        const double v = (it == speeds.end() ? 40.0 : it->second) * 0.27777777777777777778;
        forward /= v;
        reverse /= v;
    };
}

struct Query {
    double seconds = 0;
    std::size_t links = 0;
    std::string startKey;
};

// Runs one query: reset, snap the point to the network, collect the roads within the limit. If
// nothing is near enough to snap to, the result has no roads and an empty key, but still the time
// spent.
Query Zone(TGIS_ShortestPath& net, const TGIS_Point& p, bool timeMode, double limit)
{
    Query q;
    const double t0 = Now();
    // The reset lies inside the timed part, so a query also pays for clearing the search before
    // it.
    net.ResetSearch(true, true);
    T_nodeObject* start = net.SolveFromPoint(p, net.AverageLinkLength());
    std::vector<std::unique_ptr<TGIS_Point>> points;
    TLinkOdlegloscList links;
    if (start)
        net.CollectReachable(timeMode, points, limit, &links);
    // The clock stops here because finding the key below serves only the reference script and is
    // no part of the query.
    q.seconds = Seconds(t0);
    q.links = static_cast<std::size_t>(links.GetCount());
    if (start) {
        // The graph node the reference starts from: the snapped node's
        // nearest end of the roads there.
        T_nodeObject* best = start;
        // An id above 501,264 is taken for a node that the snap put on a road. The reference's
        // graph has no such node, so an end of that road stands in for it.
        if (start->Id > static_cast<std::int32_t>(kSide * kSide))
            net.ForEachLink(start, [&](T_linkObject* l) {
                T_nodeObject* o = TGIS_ShortestPath::OtherNode(l, start);
                // The first neighbour is accepted whatever its distance, because best still holds
                // the snapped node itself, which would usually be nearer than either end.
                // Distances are taken from the query point, not from the snapped node.
                if (best == start || std::hypot(o->X - p.X, o->Y - p.Y) < std::hypot(best->X - p.X, best->Y - p.Y))
                    best = o;
            });
        q.startKey = TNodeKeyIndex::Text(GisPoint(best->X, best->Y));
    }
    return q;
}

// The budget that reaches about `want` roads from the grid's centre.
double Calibrate(TGIS_ShortestPath& net, bool timeMode, double low, double high, std::size_t want)
{
    const TGIS_Point centre = GisPoint(kSide * 50.0, kSide * 50.0);
    // Bisection, which relies on the reach growing with the limit. Thirty halvings shrink the
    // range 10 to 5000 to about 0.000005. If the wanted count lies outside the range, the result
    // settles at the nearer end.
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        const std::size_t got = Zone(net, centre, timeMode, mid).links;
        (got < want ? low : high) = mid;
    }
    return (low + high) / 2;
}

// Parts (a) to (d) share one open layer and must stay in order: (c) reuses the start keys that (b)
// writes, and (d) is compared with the median of (b).
void RoadBenchmarks()
{
    fs::create_directories(kData);
    const std::string shp = (kData / "grid.shp").string(), edges = (kData / "edges.txt").string();
    // Only the files' existence is checked, so a new kSide takes effect once they are deleted. If
    // either is missing, both are written, which keeps them a matching pair.
    if (!fs::exists(shp) || !fs::exists(edges)) {
        std::printf("writing the grid with pyshp (once) ...\n");
        bench::RunCommand(std::string(Python()) + " " + Source("tests/maps/road_network_oracle.py") + " edges " + shp +
                          " " + edges + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " 708");
    }
    const std::string reference = std::string(Python()) + " " + Source("bench/road_network_reference.py");

    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    {
        // Warm the file pages, as a second build would find them.
        TGIS_ShortestPath warm;
        warm.LoadNetwork(&layer);
    }

    // (a) Building the graph, alternating with networkx.
    std::vector<double> ours, theirs, ourPeak, theirPeak;
    std::size_t links = 0;
    for (int round = 0; round < 3; ++round) {
        ResetPeak();
        // The peak is reset first and the resident size read next, so their later difference is
        // the memory that loading adds on top of the layer and the earlier rounds.
        const double before = bench::StatusMB("VmRSS");
        TGIS_ShortestPath net;
        net.OnLinkCost = TimeCosts();
        const double t0 = Now();
        net.LoadNetwork(&layer);
        ours.push_back(Seconds(t0));
        ourPeak.push_back(bench::StatusMB("VmHWM") - before);
        links = net.LinkCount();
        // The reference runs in its own process and prints its own figures: column 1 of the
        // "build" row is seconds, column 2 megabytes. With no such row, at(0) throws and ends the
        // benchmark.
        const std::string out = bench::RunCommand(reference + " build " + edges);
        theirs.push_back(bench::TaggedColumn(out, "build", 1).at(0));
        theirPeak.push_back(bench::TaggedColumn(out, "build", 2).at(0));
    }
    const double a = bench::Median(ours), na = bench::Median(theirs);
    std::printf("(a) LoadNetwork, %zu links: %.3f s, peak +%.0f MB; networkx DiGraph: %.3f s, peak +%.0f MB; "
                "%.1fx faster (target >= 5x: %s), memory %s networkx's\n",
                links, a, bench::Median(ourPeak), na, bench::Median(theirPeak), na / a, na / a >= 5 ? "met" : "MISSED",
                bench::Median(ourPeak) < bench::Median(theirPeak) ? "below" : "NOT below");

    TGIS_ShortestPath net;
    net.OnLinkCost = TimeCosts();
    net.LoadNetwork(&layer);
    // The fixed seed gives the same query points on each run. They fall between 14,160 and 56,640
    // on both axes, away from the grid's edge, where fewer roads are within reach.
    std::mt19937_64 gen(20);
    std::uniform_real_distribution<double> coord(kSide * 100 * 0.2, kSide * 100 * 0.8);
    std::vector<TGIS_Point> points;
    for (int i = 0; i < kQueries; ++i)
        points.push_back(GisPoint(coord(gen), coord(gen)));

    // (b) Zones of about 10^5 roads.
    const double budget = Calibrate(net, false, 10, 5000, 100000);
    std::vector<double> b;
    std::vector<std::size_t> reached;
    std::string starts;
    std::vector<double> growth;
    const struct mallinfo2 m0 = mallinfo2();
    std::size_t firstInUse = 0;
    for (int i = 0; i < kQueries; ++i) {
        const Query q = Zone(net, points[static_cast<std::size_t>(i)], false, budget);
        b.push_back(q.seconds);
        reached.push_back(q.links);
        starts += q.startKey + "\n";
        // This second reset is outside the timing. It ends the search's use of memory before the
        // heap is read, so growth would show state that piles up from query to query.
        net.ResetSearch(true, true);
        const std::size_t inUse = mallinfo2().uordblks;
        if (i == 0)
            firstInUse = inUse;
        // The first query is the baseline, so its entry is 0 and buffers kept for reuse do not
        // count. The loop's own vectors and the key text are part of the figure too.
        growth.push_back(static_cast<double>(inUse) - static_cast<double>(firstInUse));
    }
    (void)m0;
    // The keys go out one a line in query order. The stream closes at the end of the statement, so
    // the file is complete before the script opens it.
    std::ofstream(kData / "starts.txt") << starts;
    char cutoff[64];
    // Seventeen significant digits bring a double back exactly, so both sides search with the same
    // limit.
    std::snprintf(cutoff, sizeof cutoff, "%.17g", budget);
    const std::string nb =
        bench::RunCommand(reference + " queries " + edges + " " + (kData / "starts.txt").string() + " " + cutoff);
    const double mb = bench::Median(b), mnb = bench::Median(bench::TaggedColumn(nb, "query", 1));
    std::printf("(b) %d zones of %.0f s (median %zu roads reached): median %.1f ms per query "
                "(target < 100 ms: %s); networkx median %.1f ms (%.0f nodes); %.1fx faster (target >= 20x: %s)\n",
                kQueries, budget,
                static_cast<std::size_t>(bench::Median(std::vector<double>(reached.begin(), reached.end()))), mb * 1e3,
                mb < 0.1 ? "met" : "MISSED", mnb * 1e3, bench::Median(bench::TaggedColumn(nb, "query", 2)), mnb / mb,
                mnb / mb >= 20 ? "met" : "MISSED");
    std::printf("    heap in use after each reset, against the first: max %+.0f bytes; graph %zu nodes, %zu links\n",
                *std::max_element(growth.begin(), growth.end()), net.NodeCount(), net.LinkCount());

    // (c) No limit: every road.
    std::vector<double> c;
    for (int i = 0; i < kQueries; ++i)
        c.push_back(
            Zone(net, points[static_cast<std::size_t>(i)], false, std::numeric_limits<double>::infinity()).seconds);
    // The start keys from (b) fit here as well, since the points are the same; only the cutoff
    // differs.
    const std::string nc =
        bench::RunCommand(reference + " queries " + edges + " " + (kData / "starts.txt").string() + " inf");
    const double mc = bench::Median(c), mnc = bench::Median(bench::TaggedColumn(nc, "query", 1));
    std::printf("(c) %d zones without a limit: median %.1f ms; networkx median %.1f ms; %.1fx faster "
                "(target >= 20x: %s)\n",
                kQueries, mc * 1e3, mnc * 1e3, mnc / mc, mnc / mc >= 20 ? "met" : "MISSED");

    // (d) Route time with the junction rule: lengths as costs.
    TGIS_ShortestPath lengths;
    lengths.LoadNetwork(&layer);
    // The limit is calibrated anew because this network measures reach by route time. Aiming at
    // the same 100,000 roads makes the comparison with (b) one of method, not of zone size.
    const double seconds = Calibrate(lengths, true, 10, 5000, 100000);
    std::vector<double> d;
    std::vector<std::size_t> dReached;
    for (int i = 0; i < kQueries; ++i) {
        const Query q = Zone(lengths, points[static_cast<std::size_t>(i)], true, seconds);
        d.push_back(q.seconds);
        dReached.push_back(q.links);
    }
    const double md = bench::Median(d);
    std::printf("(d) %d zones by route time of %.0f s (median %zu roads): median %.1f ms, %.1fx (b) "
                "(target within 5x: %s)\n",
                kQueries, seconds,
                static_cast<std::size_t>(bench::Median(std::vector<double>(dReached.begin(), dReached.end()))),
                md * 1e3, md / mb, md / mb <= 5 ? "met" : "MISSED");
}

// Times the labelled regions against shapely on the same sites and clip, handed over as text
// files. The sites are made once, so the three rounds repeat the same work.
void VoronoiBenchmark()
{
    const int n = 100000, labels = 1000;
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> coord(0, 100000);
    TGIS_LayerVector sites;
    sites.Open();
    sites.SupportedShapeTypes = 1u << gisShapeTypePoint;
    sites.AddField("ETYK", gisFieldTypeString, 12, 0);
    std::string text;
    for (int i = 0; i < n; ++i) {
        const double x = coord(gen), y = coord(gen);
        // Labels in patches of neighbouring sites, as zones of a region.
        const int label = static_cast<int>(x / 100000 * 32) * 32 + static_cast<int>(y / 100000 * 32) + 1;
        // The 32 x 32 patches number 1 to 1024, and the remainder folds them into 1000 names. The
        // site (50000, 25000) gets 16 x 32 + 8 + 1 = 521, so E521; patches 1 and 1001 share E1.
        const std::string name = "E" + std::to_string(label % labels);
        TGIS_Shape* s = sites.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(x, y));
        s->SetField("ETYK", Variant(name));
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.17g %.17g %s\n", x, y, name.c_str());
        text += buf;
    }
    TGIS_ShapePolygon clip;
    clip.AddPart();
    // The clip is a 256-sided ring of radius 48,000 around the middle, so it stays 2,000 inside
    // the square of sites at its nearest and cuts the outer regions.
    for (int i = 0; i < 256; ++i)
        clip.AddPoint(
            GisPoint(50000 + 48000 * std::cos(2 * M_PI * i / 256), 50000 + 48000 * std::sin(2 * M_PI * i / 256)));
    fs::create_directories(kData);
    std::ofstream(kData / "sites.txt") << text;
    std::ofstream(kData / "clip.wkt") << clip.ExportToWKT();

    std::vector<double> ours, theirs;
    for (int round = 0; round < 3; ++round) {
        // A fresh target for each round keeps the regions of earlier rounds out of the result; its
        // setup is not timed.
        TGIS_LayerVector target;
        target.Open();
        target.SupportedShapeTypes = 1u << gisShapeTypePolygon;
        target.AddField("NAZWA", gisFieldTypeString, 12, 0);
        TGEVRAVoronoi voronoi(500000);
        const double t0 = Now();
        voronoi.WyznaczPoligony(&sites, nullptr, "ETYK", &clip, &target, "NAZWA", true, nullptr);
        ours.push_back(Seconds(t0));
        const std::string out =
            bench::RunCommand(std::string(Python()) + " " + Source("bench/road_network_reference.py") + " voronoi " +
                              (kData / "sites.txt").string() + " " + (kData / "clip.wkt").string());
        theirs.push_back(bench::TaggedColumn(out, "voronoi", 1).at(0));
    }
    const double e = bench::Median(ours), ne = bench::Median(theirs);
    // Here the ratio is ours over the reference's, the reverse of (a) to (c): below 1 means faster
    // than shapely.
    std::printf("(e) Voronoi regions of %d sites in %d labels, circular clip: %.2f s; shapely %.2f s; ratio %.2f "
                "(target within 1.5x: %s)\n",
                n, labels, e, ne, e / ne, e <= 1.5 * ne ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    // The argument "roads" or "voronoi" picks one part and no argument runs both. Any other word
    // runs neither and prints just the two load lines.
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("load: %s", bench::RunCommand("cat /proc/loadavg").c_str());
    if (only.empty() || only == "roads")
        RoadBenchmarks();
    if (only.empty() || only == "voronoi")
        VoronoiBenchmark();
    std::printf("load: %s", bench::RunCommand("cat /proc/loadavg").c_str());
    return 0;
}
