// WKB and WKT writing and reading of 100,000 polygons of 64 points (every
// fifth with a hole) and 100,000 lines of 32 points, next to shapely doing
// the same to the same geometries in the same run (timed inside Python
// around each loop only). Also prints the peak memory of this process.
#include <sys/resource.h>

#include <chrono>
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

#include "vector/geometry_reader.h"
#include "vector/shape_arc.h"
#include "vector/shape_polygon.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. RUSAGE_SELF leaves out child
// processes, so the Python run does not count.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Builds the polygons first, then the lines, from a fixed seed, so each run measures the same
// geometries.
std::vector<std::unique_ptr<TGIS_Shape>> MakeShapes()
{
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> coord(-1e6, 1e6), radius(10, 1000), jitter(0.7, 1.0);
    std::vector<std::unique_ptr<TGIS_Shape>> shapes;
    shapes.reserve(200000);
    constexpr double tau = 6.283185307179586;
    for (int k = 0; k < 100000; ++k) {
        auto p = std::make_unique<TGIS_ShapePolygon>();
        const double cx = coord(gen), cy = coord(gen), r = radius(gen);
        const int rings = k % 5 == 0 ? 2 : 1;
        for (int ring = 0; ring < rings; ++ring) {
            p->AddPart();
            const int n = ring == 0 ? 63 : 15; // the ring closes itself: 64 and 16 points
            // The hole stays well inside. With r = 300 the jitter puts outer points 210 to 300
            // from the centre and hole points 70 to 100.
            const double rr = ring == 0 ? r : r / 3;
            for (int i = 0; i < n; ++i) {
                // The opposite signs wind the outer ring clockwise and the hole counter-clockwise,
                // with y pointing up. As i stays below n, the first point is not added again at
                // the end.
                const double a = (ring == 0 ? -tau : tau) * i / n;
                p->AddPoint(GisPoint(cx + rr * jitter(gen) * std::cos(a), cy + rr * jitter(gen) * std::sin(a)));
            }
        }
        shapes.push_back(std::move(p));
    }
    for (int k = 0; k < 100000; ++k) {
        auto l = std::make_unique<TGIS_ShapeArc>();
        l->AddPart();
        double x = coord(gen), y = coord(gen);
        // Each step moves at most 1000 units per axis, because coord spans a million either way.
        for (int i = 0; i < 32; ++i) {
            l->AddPoint(GisPoint(x, y));
            x += coord(gen) / 1000;
            y += coord(gen) / 1000;
        }
        shapes.push_back(std::move(l));
    }
    return shapes;
}

// Takes the WKB as one hex line per shape and decodes it before the first clock starts. Reading
// has to come first here, as it makes the geometries that are then written. The print puts the
// times back in the order of ours: WKB write, WKB read, WKT write, WKT read.
const char* kShapely = R"PY(
import sys, time
from shapely import wkb, wkt
blobs = [bytes.fromhex(line.strip()) for line in open(sys.argv[1])]
t = time.perf_counter(); geoms = [wkb.loads(b) for b in blobs]; read_wkb = time.perf_counter() - t
t = time.perf_counter(); out = [wkb.dumps(g) for g in geoms]; write_wkb = time.perf_counter() - t
t = time.perf_counter(); texts = [wkt.dumps(g) for g in geoms]; write_wkt = time.perf_counter() - t
t = time.perf_counter(); back = [wkt.loads(s) for s in texts]; read_wkt = time.perf_counter() - t
print(write_wkb, read_wkb, write_wkt, read_wkt)
)PY";

} // namespace

int main()
{
    const std::vector<std::unique_ptr<TGIS_Shape>> shapes = MakeShapes();
    // The reference count for both read-back checks below.
    std::size_t points = 0;
    for (const auto& s : shapes)
        points += static_cast<std::size_t>(s->GetNumPoints());

    // Indexed like names further down; the shapely times must follow the same order.
    double ours[4];
    // Both vectors get their full length up front, so the timed loops never grow them.
    std::vector<std::vector<std::uint8_t>> blobs(shapes.size());
    std::vector<std::string> texts(shapes.size());
    auto t = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < shapes.size(); ++i)
        blobs[i] = shapes[i]->ExportToWKB();
    ours[0] = Seconds(t);
    t = std::chrono::steady_clock::now();
    // Summing the points uses each shape that was read and gives the check below its number.
    std::size_t readPoints = 0;
    for (const auto& b : blobs)
        readPoints += static_cast<std::size_t>(GisShapeFromWKB(b)->GetNumPoints());
    ours[1] = Seconds(t);
    t = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < shapes.size(); ++i)
        texts[i] = shapes[i]->ExportToWKT();
    ours[2] = Seconds(t);
    t = std::chrono::steady_clock::now();
    std::size_t textPoints = 0;
    for (const auto& s : texts)
        textPoints += static_cast<std::size_t>(GisShapeFromWKT(s)->GetNumPoints());
    ours[3] = Seconds(t);
    // Compares only the totals, not coordinates. A mismatch is printed and the run goes on.
    if (readPoints != points || textPoints != points)
        std::printf("MISMATCH: %zu points written, %zu read from WKB, %zu from WKT\n", points, readPoints, textPoints);
    // Taken before the hex file is written, so the export for Python cannot raise the figure.
    const double peak = PeakMegabytes();

    const auto dir = std::filesystem::temp_directory_path() / "gevra-bench-geometry-io";
    std::filesystem::create_directories(dir);
    {
        // The enclosing block closes this stream, and so flushes it, before Python opens the file.
        std::ofstream f(dir / "geoms.hex");
        static const char* digits = "0123456789abcdef";
        std::string line;
        for (const auto& b : blobs) {
            line.clear();
            for (std::uint8_t c : b) {
                // High half first, as bytes.fromhex expects: 0x4f becomes "4" then "f".
                line += digits[c >> 4];
                line += digits[c & 15];
            }
            f << line << '\n';
        }
        std::ofstream(dir / "time.py") << kShapely;
    }
    // Stays zero when Python or shapely fails; the table then marks the rows FAILED.
    double shapely[4] = {0, 0, 0, 0};
    const std::string cmd = "/usr/bin/python3 " + (dir / "time.py").string() + " " + (dir / "geoms.hex").string() +
                            " > " + (dir / "out.txt").string();
    const bool ok = std::system(cmd.c_str()) == 0;
    if (ok) {
        std::ifstream in(dir / "out.txt");
        for (double& v : shapely)
            in >> v;
    }
    // Only after the times have been read, as out.txt lies in this folder too.
    std::filesystem::remove_all(dir);

    std::printf("geometry io: %zu shapes (100,000 polygons of 64 points, every fifth with a hole of 16; "
                "100,000 lines of 32), %zu points\n",
                shapes.size(), points);
    const char* names[] = {"WKB write", "WKB read", "WKT write", "WKT read"};
    // Above 1 means this code is faster: shapely 2 s against ours 0.5 s gives 4.00. A time of zero
    // prints 0.00 instead of dividing by it.
    for (int i = 0; i < 4; ++i)
        std::printf("  %-9s ours %.3f s, shapely %.3f s%s, shapely/ours %.2f (target >= 1)\n", names[i], ours[i],
                    shapely[i], ok ? "" : " (FAILED)", ours[i] > 0 ? shapely[i] / ours[i] : 0.0);
    std::printf("peak memory: %.1f MB\n", peak);
    return 0;
}
