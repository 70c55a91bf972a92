// Polygon overlays of two generated layers (a jittered tessellation with
// wavy edges, and a copy of it rotated by 7 degrees and shifted): for every
// pair whose extents meet, the intersection, union and difference; GEOS
// (shapely) does the same pairs, timed inside Python around its loop only.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/topology_clock.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

// Builds two polygon layers, picks the pairs to test by grid arithmetic and an extent check, times
// three overlays of each pair, then passes the same shapes and pairs to shapely as text files and
// prints both results on one line. Run carries one size through all of this and returns its own
// processor time, from which main works out the growth figures. The pair file holds positions in
// the two layers, so the shapes must be written in the order they are stored. The summed areas of
// both sides are printed for comparison only; no exit status depends on them.
constexpr double kPi = 3.14159265358979323846;

double Seconds(double since) { return bench::CpuNow() - since; }

// A high-water mark for the whole process, in kilobytes on Linux. It never falls, so the
// difference of two readings shows only growth beyond the earlier peak, and a small Run after a
// bigger one can show none. The Python child is not included.
long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The points of the edge between two grid nodes, wavy and the same for both
// cells that share it (it is always built from the lower node to the higher).
std::vector<TGIS_Point> EdgePoints(const TGIS_Point& a, const TGIS_Point& b, int steps, std::uint64_t seed)
{
    std::vector<TGIS_Point> pts;
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len = std::hypot(dx, dy);
    const double nx = -dy / len, ny = dx / len;
    const double phase = static_cast<double>(seed % 1000) / 1000 * 2 * kPi;
    // The end node b is left out because the next edge of the ring begins with it: with 16 steps
    // the last t is 15/16.
    for (int i = 0; i < steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // The factor sin(pi t) takes the wave to zero at both nodes, so neighbouring edges still
        // meet there. In between, the edge leaves the straight line by at most 6% of its length.
        const double wave = i == 0 ? 0 : 0.06 * len * std::sin(3 * kPi * t + phase) * std::sin(kPi * t);
        pts.push_back(GisPoint(a.X + dx * t + nx * wave, a.Y + dy * t + ny * wave));
    }
    return pts;
}

struct Layer {
    std::vector<std::unique_ptr<TGIS_ShapePolygon>> shapes;
};

// side x side cells of 100 units, each with `vertices` points.
Layer Tessellation(int side, int vertices, double angle, double shift)
{
    // The fixed seed gives both layers of a Run the same nodes, so they differ only by what place
    // does.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> jitter(-20, 20);
    std::vector<TGIS_Point> nodes(static_cast<std::size_t>((side + 1) * (side + 1)));
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            const bool border = i == 0 || j == 0 || i == side || j == side;
            nodes[static_cast<std::size_t>(j * (side + 1) + i)] =
                GisPoint(i * 100 + (border ? 0 : jitter(rng)), j * 100 + (border ? 0 : jitter(rng)));
        }
    const double c = std::cos(angle), s = std::sin(angle), mid = side * 50.0;
    // Turns a finished point about the centre of the grid, then shifts it; a shift of 30 moves it
    // 30 in X and 21 in Y.
    auto place = [&](const TGIS_Point& p) {
        const double x = p.X - mid, y = p.Y - mid;
        return GisPoint(mid + x * c - y * s + shift, mid + x * s + y * c + shift * 0.7);
    };
    // Each of the four edges gives this many points, so 64 vertices mean 16 an edge. Keep vertices
    // a multiple of four, or the ring has fewer points than asked for.
    const int steps = vertices / 4;
    Layer layer;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Up the left side, across the top and down the right: clockwise with Y pointing up.
            const int corner[4] = {j * (side + 1) + i, (j + 1) * (side + 1) + i, (j + 1) * (side + 1) + i + 1,
                                   j * (side + 1) + i + 1};
            auto poly = std::make_unique<TGIS_ShapePolygon>();
            poly->AddPart();
            for (int k = 0; k < 4; ++k) {
                const int from = corner[k], to = corner[(k + 1) % 4];
                const int lo = std::min(from, to), hi = std::max(from, to);
                std::vector<TGIS_Point> e =
                    EdgePoints(nodes[static_cast<std::size_t>(lo)], nodes[static_cast<std::size_t>(hi)], steps,
                               static_cast<std::uint64_t>(lo) * 7919 + hi);
                // An edge walked from the higher node to the lower must also start at its own
                // first node and omit its last. With two steps, lo, m becomes lo, m, hi, then hi,
                // m, lo, and finally hi, m.
                if (from > to) {
                    e.push_back(nodes[static_cast<std::size_t>(hi)]);
                    std::reverse(e.begin(), e.end());
                    e.pop_back();
                }
                for (const TGIS_Point& p : e)
                    poly->AddPoint(place(p));
            }
            layer.shapes.push_back(std::move(poly));
        }
    return layer;
}

std::string Wkt(const TGIS_ShapePolygon& p) { return p.ExportToWKT(); }

double Run(int side, int vertices)
{
    Layer a = Tessellation(side, vertices, 0, 0);
    Layer b = Tessellation(side, vertices, 7 * kPi / 180, 30);
    std::vector<std::pair<int, int>> pairs;
    std::vector<TGIS_Extent> ea, eb;
    for (auto& s : a.shapes)
        ea.push_back(s->GetExtent());
    for (auto& s : b.shapes)
        eb.push_back(s->GetExtent());
    for (std::size_t j = 0; j < b.shapes.size(); ++j) {
        const TGIS_Extent& e = eb[j];
        // Only nearby cells of the first layer are tried. A node moves by up to 20 and a wave adds
        // less than 9, so a margin of 30 covers both: an extent from 250 to 390 gives columns 2 to
        // 4. Beyond the grid the clamped range is empty.
        const int i0 = std::max(0, static_cast<int>(std::floor((e.XMin - 30) / 100)));
        const int i1 = std::min(side - 1, static_cast<int>(std::floor((e.XMax + 30) / 100)));
        const int k0 = std::max(0, static_cast<int>(std::floor((e.YMin - 30) / 100)));
        const int k1 = std::min(side - 1, static_cast<int>(std::floor((e.YMax + 30) / 100)));
        for (int k = k0; k <= k1; ++k)
            for (int i = i0; i <= i1; ++i) {
                const int ia = k * side + i;
                if (GisExtentsIntersect(ea[static_cast<std::size_t>(ia)], e))
                    pairs.emplace_back(ia, static_cast<int>(j));
            }
    }
    const long before = PeakKb();
    const double t0 = bench::CpuNow();
    double area = 0;
    for (const auto& [i, j] : pairs) {
        // A new object for each pair, so its construction is part of the measured time.
        TGIS_Topology t;
        for (std::uint8_t op : {1, 0, 2}) {
            std::unique_ptr<TGIS_Shape> r = t.Combine(a.shapes[static_cast<std::size_t>(i)].get(),
                                                      b.shapes[static_cast<std::size_t>(j)].get(), op, false);
            if (r)
                area += r->GetArea();
        }
    }
    // Time and peak are both read before the text export, which therefore counts in neither.
    const double ours = Seconds(t0);
    const long peak = PeakKb();

    const auto dir = std::filesystem::temp_directory_path() / "gevra-bench-topology";
    std::filesystem::create_directories(dir);
    {
        // The enclosing block closes the three files, and so flushes them, before Python opens
        // them.
        std::ofstream f(dir / "a.txt");
        for (auto& s : a.shapes)
            f << Wkt(*s) << "\n";
        std::ofstream g(dir / "b.txt");
        for (auto& s : b.shapes)
            g << Wkt(*s) << "\n";
        std::ofstream h(dir / "pairs.txt");
        for (const auto& [i, j] : pairs)
            h << i << " " << j << "\n";
    }
    std::ofstream(dir / "run.py") << R"PY(
import sys, time, resource
from shapely import wkt
d = sys.argv[1]
a = [wkt.loads(l) for l in open(d + '/a.txt')]
b = [wkt.loads(l) for l in open(d + '/b.txt')]
pairs = [tuple(map(int, l.split())) for l in open(d + '/pairs.txt')]
t0 = time.process_time()
area = 0
for i, j in pairs:
    p, q = a[i], b[j]
    area += p.intersection(q).area + p.union(q).area + p.difference(q).area
t = time.process_time() - t0
print(t, area, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
)PY";
    std::string out;
    {
        const std::string cmd = "/usr/bin/python3 " + (dir / "run.py").string() + " " + dir.string();
        FILE* pipe = popen(cmd.c_str(), "r");
        char buf[256];
        while (pipe && std::fgets(buf, sizeof buf, pipe))
            out += buf;
        if (pipe)
            pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    double geos = 0, geosArea = 0;
    long geosPeak = 0;
    // If Python printed nothing, the figures stay zero and the ratio is printed as 0.00.
    std::istringstream(out) >> geos >> geosArea >> geosPeak;
    std::printf("%6zu polygons of %4d vertices, %6zu pairs x 3 ops: ours %.3f s, GEOS %.3f s, ratio %.2f "
                "(target <= 1.5); area %.6g vs %.6g; peak memory ours %ld kB (+%ld in the loop), GEOS %ld kB\n",
                a.shapes.size(), vertices, pairs.size(), ours, geos, geos > 0 ? ours / geos : 0.0, area, geosArea, peak,
                peak - before, geosPeak);
    std::fflush(stdout);
    return ours;
}

} // namespace

int main(int argc, char** argv)
{
    // "quick": the smallest size only; "SIDExVERTICES" (e.g. 32x1024): that
    // size only.
    const bool quick = argc > 1 && std::string(argv[1]) == "quick";
    int side = 0, vertices = 0;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &side, &vertices) == 2) {
        Run(side, vertices);
        return 0;
    }
    std::printf("polygon count growth (64 vertices):\n");
    const double t1 = Run(32, 64); // 1,024 polygons
    if (quick)
        return 0;
    const double t4 = Run(64, 64);   // 4,096
    const double t16 = Run(128, 64); // 16,384
    // Work proportional to the number of polygons would give 4 here. The first run, 32 x 32 cells
    // of 64 vertices, also serves as the base of the vertex growth below.
    std::printf("growth per 4x polygons: %.2f, %.2f (target <= 5)\n", t4 / t1, t16 / t4);
    std::printf("vertex growth (1,024 polygons):\n");
    const double v256 = Run(32, 256);
    const double v1024 = Run(32, 1024);
    std::printf("growth per 4x vertices: %.2f, %.2f (target <= 5)\n", v256 / t1, v1024 / v256);
    return 0;
}
