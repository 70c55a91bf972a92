// Drive-time zones end to end on a generated road grid of 224 x 224 nodes
// (about 10^5 straight roads of about 100 m): a report with the roads, one
// centre and a saved-zones layer, each zone computed by the zone command
// (snapping, reach, outline, the outline saved and drawn), beside networkx
// reach + shapely buffers + unary_union of the same zone:
//   (a) the first zone of about 4,000 roads, network build included;
//   (b) the same zone again, exact and simplified, against the Python pipeline;
//   (c) a zone of about 20,000 roads against the Python pipeline;
//   (d) 100 zones in a row: the last against the first;
//   (e) the searches of the zone command (the wizard's call) against
//       networkx's Dijkstra with the same cut-off from the same nodes, and
//       against the walk that asks the zone at every weighing.
// Times are processor time; peak memory from /proc.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/drive_time_zone_outline.h"
#include "maps/road_network.h"
#include "bench/bench_process.h"
#include "bench/topology_clock.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::temp_directory_path() / "gevra-bench-zones";
constexpr int kSide = 224;

std::string Source(const std::string& relative) { return std::string(GEVRA_SOURCE_DIR) + "/" + relative; }

struct TReference {
    double seconds = 0;
    int roads = 0;
    double search = 0;
};

// The Python pipeline's seconds per repeat, the roads it buffered and the
// seconds of its reach alone.
std::vector<TReference> Reference(const std::string& edges, const std::string& start, double limit,
                                              int repeats)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", limit);
    const std::string out = bench::RunCommand("/usr/bin/python3 " + Source("bench/drive_time_zones_reference.py") +
                                              " " + edges + " '" + start + "' " + buf + " " + std::to_string(repeats));
    std::vector<TReference> rows;
    std::istringstream in(out);
    for (std::string tag; in >> tag;) {
        TReference r;
        double area = 0;
        in >> r.seconds >> r.roads >> area >> r.search;
        rows.push_back(r);
    }
    return rows;
}

// Roads reached within `limit` metres from `centre`.
int Reached(TGIS_ShortestPath& net, const TGIS_Point& centre, double limit)
{
    net.ResetSearch(true, true);
    if (!net.SolveFromPoint(centre, net.AverageLinkLength()))
        return 0;
    std::vector<std::unique_ptr<TGIS_Point>> points;
    TLinkOdlegloscList links;
    net.CollectReachable(false, points, limit, &links);
    return links.GetCount();
}

double Calibrate(TGIS_ShortestPath& net, const TGIS_Point& centre, int want)
{
    double low = 10, high = 20000;
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        (Reached(net, centre, mid) < want ? low : high) = mid;
    }
    return (low + high) / 2;
}

void AddLayer(TRaportCollectionItem& report, const char* name, const fs::path& path)
{
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa(name);
    layer->SetSciezkaDoPliku(path.string());
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    layer->Zaladuj();
}

double Zone(TStrefaDojazduItems& zone)
{
    const double t0 = bench::CpuNow();
    zone.WyznaczStrefe(false);
    return bench::CpuNow() - t0;
}

void ZoneBenchmarks()
{
    fs::create_directories(kData);
    const std::string shp = (kData / "drogi.shp").string(), edges = (kData / "edges.txt").string();
    if (!fs::exists(shp) || !fs::exists(edges)) {
        std::printf("writing the grid with pyshp (once) ...\n");
        bench::RunCommand("/usr/bin/python3 " + Source("tests/maps/road_network_oracle.py") + " edges " + shp + " " +
                          edges + " " + std::to_string(kSide) + " " + std::to_string(kSide) + " 224");
    }

    // The grid node nearest the middle is the centre, so that both sides
    // start from the same node; and the limits that reach the road counts.
    TGIS_Point centre{};
    double limit4k = 0, limit20k = 0;
    {
        TGIS_LayerSHP roads;
        roads.Path = shp;
        roads.Open();
        TGIS_ShortestPath net;
        net.LoadNetwork(&roads);
        double best = 1e300;
        for (std::size_t i = 0; i < net.NodeCount(); ++i) {
            const T_nodeObject* n = net.Node(i);
            const double d = std::hypot(n->X - kSide * 50.0, n->Y - kSide * 50.0);
            if (d < best) {
                best = d;
                centre = GisPoint(n->X, n->Y);
            }
        }
        limit4k = Calibrate(net, centre, 4000);
        limit20k = Calibrate(net, centre, 20000);
    }
    const std::string startKey = TNodeKeyIndex::Text(centre);
    char script[512];
    std::snprintf(script, sizeof script,
                  "import shapefile\n"
                  "w = shapefile.Writer('%s', shapeType=shapefile.POINT)\n"
                  "w.field('NR', 'N', 5, 0)\nw.point(%.17g, %.17g)\nw.record(1)\nw.close()\n"
                  "w = shapefile.Writer('%s', shapeType=shapefile.POLYGON)\n"
                  "w.field('NR', 'N', 5, 0)\nw.close()\n",
                  (kData / "centra").c_str(), centre.X, centre.Y, (kData / "strefy").c_str());
    std::ofstream(kData / "layers.py") << script;
    bench::RunCommand("/usr/bin/python3 " + (kData / "layers.py").string());

    const double rss0 = bench::StatusMB("VmRSS");
    TRaportCollectionItem report;
    AddLayer(report, "drogi", kData / "drogi.shp");
    AddLayer(report, "centra", kData / "centra.shp");
    AddLayer(report, "strefy", kData / "strefy.shp");
    TObrysyStrefSieci network;
    UstawObrysyStref(&network);
    TStrefaDojazduItems* zone = report.GetStrefyDojazdu()->DodajStrefe();
    zone->Nazwa = "bench";
    zone->NazwaWarstwy = "centra";
    zone->NazwaWarstwyDrog = "drogi";
    zone->NazwaWarstwyZZapisanymiStrefami = "strefy";
    zone->ZapiszStrefe = true;
    zone->RysujStrefe = true;
    zone->Rozmiar = limit4k;

    // (a) The first zone builds the network.
    const double first = Zone(*zone);
    std::printf("(a) first zone of %.0f m, network of %d x %d nodes built with it: %.3f s (target < 0.5 s: %s)\n",
                limit4k, kSide, kSide, first, first < 0.5 ? "met" : "MISSED");

    // (b) The same zone again, exact and simplified, alternating with the
    // Python pipeline.
    std::vector<double> exact, simple, python;
    int pythonRoads = 0;
    for (int round = 0; round < 3; ++round) {
        zone->StrefaDokladna = true;
        exact.push_back(Zone(*zone));
        zone->StrefaDokladna = false;
        simple.push_back(Zone(*zone));
        const auto ref = Reference(edges, startKey, limit4k, 1);
        if (!ref.empty()) {
            python.push_back(ref[0].seconds);
            pythonRoads = ref[0].roads;
        }
    }
    zone->StrefaDokladna = true;
    const double e = bench::Median(exact), s = bench::Median(simple), p = bench::Median(python);
    std::printf("(b) zone of %.0f m, %d roads (networkx): exact %.3f s, simplified %.3f s; networkx + shapely "
                "%.3f s; exact %.2fx of it (target within 1.5x: %s)\n",
                limit4k, pythonRoads, e, s, p, e / p, e <= 1.5 * p ? "met" : "MISSED");

    // (c) About 20,000 roads.
    zone->Rozmiar = limit20k;
    std::vector<double> big, bigPython;
    for (int round = 0; round < 3; ++round) {
        big.push_back(Zone(*zone));
        const auto ref = Reference(edges, startKey, limit20k, 1);
        if (!ref.empty()) {
            bigPython.push_back(ref[0].seconds);
            pythonRoads = ref[0].roads;
        }
    }
    const double c = bench::Median(big), cp = bench::Median(bigPython);
    std::printf("(c) zone of %.0f m, %d roads (networkx): exact %.3f s; networkx + shapely %.3f s; %.2fx of it "
                "(target within 1.5x: %s)\n",
                limit20k, pythonRoads, c, cp, c / cp, c <= 1.5 * cp ? "met" : "MISSED");

    // (d) 100 zones in a row.
    zone->Rozmiar = limit4k;
    std::vector<double> row;
    for (int i = 0; i < 100; ++i)
        row.push_back(Zone(*zone));
    const double head = bench::Median({row.begin(), row.begin() + 5}), tail = bench::Median({row.end() - 5, row.end()});
    std::printf("(d) 100 zones in a row: first %.3f s, last %.3f s, %.2fx (target within 1.2x: %s); median of the "
                "first and last five %.3f s, %.3f s\n",
                row.front(), row.back(), row.back() / row.front(), row.back() <= 1.2 * row.front() ? "met" : "MISSED",
                head, tail);
    // (e) The zone command's own searches: the roads weighed once for the
    // zone's costs, the compact walk; beside the walk through the link
    // objects that asks the zone at every weighing (how the zones searched
    // before), alternating, and networkx's reach of the same zone.
    zone->Rozmiar = limit20k;
    std::vector<double> fast, slow, nx;
    int compact = 0, searches = 0, nxRoads = 0;
    TSiecDrogStref slowCache;
    TGIS_LayerVector* roads = report.GetWarstwy()->ZnajdzWarstwe("drogi")->PobierzWarstweGIS();
    TParametryObrysu walkZone;
    walkZone.Rozmiar = zone->Rozmiar;
    for (int round = 0; round < 5; ++round) {
        network.ZerujSzukania();
        zone->WyznaczStrefe(false);
        fast.push_back(network.Szukania().Sekundy / std::max(1, network.Szukania().Liczba));
        compact += network.Szukania().Kompaktowe;
        searches += network.Szukania().Liczba;
        TGIS_ShortestPath& walk = slowCache.Siec(
            roads, [&](TGIS_Shape* r, double& f, double& b) { zone->KosztOdcinka(r, f, b); },
            [&](TGIS_Shape* r, bool& a) { zone->AkceptujOdcinek(r, a); });
        double seconds = 0;
        WyznaczObrysStrefy(walk, centre, walkZone, &seconds);
        slow.push_back(seconds);
        const auto ref = Reference(edges, startKey, limit20k, 1);
        if (!ref.empty()) {
            nx.push_back(ref[0].search);
            nxRoads = ref[0].roads;
        }
    }
    const double ef = bench::Median(fast), es = bench::Median(slow), en = bench::Median(nx);
    std::printf("(e) the zone command's search, zone of %.0f m, %d roads (networkx): %d of %d searches compact; "
                "median %.2f ms; networkx %.2f ms, %.1fx faster (target >= 20x: %s); the walk asking the zone at "
                "every weighing %.2f ms (%.1fx networkx)\n",
                limit20k, nxRoads, compact, searches, ef * 1e3, en * 1e3, en / ef, en / ef >= 20 ? "met" : "MISSED",
                es * 1e3, en / es);
    std::printf("peak memory: %.0f MB resident at most (%.0f MB before the report)\n", bench::StatusMB("VmHWM"), rss0);
    UstawObrysyStref(nullptr);
}

} // namespace

int main()
{
    ZoneBenchmarks();
    return 0;
}
