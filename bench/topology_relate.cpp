// Spatial relations next to GEOS (shapely, timed inside Python around its
// loop only): pairs of generated shapes tested with the patterns of
// Intersects, IsWithin and Touches, and a prepared reference polygon (a New
// York borough) against many points and small polygons.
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
#include "vector/layer_shp.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

// Times spatial predicates in two settings and repeats each in shapely on the same shapes, passed
// over as text. Unprepared tests many generated pairs with one topology object; Prepared fixes one
// large polygon as the reference and tests it against points and small polygons. Both follow the
// same path: build the shapes, time the calls while counting true answers, write the shapes out,
// run a script through RunPython and parse the one line it prints. The two counts of true answers
// are printed side by side, so a difference in results shows up next to the times.
constexpr double kPi = 3.14159265358979323846;

double Seconds(double since) { return bench::CpuNow() - since; }

// Covers the process since its start and never goes down, so whatever ran earlier stays in the
// figure. Child processes such as Python are left out.
long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Returns everything the script writes to its standard output, or an empty string if the pipe
// cannot be opened. The argument goes into a shell command as it is, so it must be a single word
// to the shell.
std::string RunPython(const std::string& script, const std::string& arg)
{
    const auto file = std::filesystem::temp_directory_path() / "gevra-bench-relate.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the interpreter starts.
    std::ofstream(file) << script;
    std::string out;
    FILE* pipe = popen(("/usr/bin/python3 " + file.string() + " " + arg).c_str(), "r");
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe))
        out += buf;
    // Waits for the interpreter to end, so the script file can be removed afterwards.
    if (pipe)
        pclose(pipe);
    std::filesystem::remove(file);
    return out;
}

// A star polygon or a zigzag line of n vertices around (cx, cy).
std::unique_ptr<TGIS_Shape> Star(std::mt19937& rng, double cx, double cy, double r, int n)
{
    std::uniform_real_distribution<double> k(0.6, 1.0);
    auto p = std::make_unique<TGIS_ShapePolygon>();
    p->AddPart();
    for (int i = 0; i < n; ++i) {
        // The negative angle makes the ring run clockwise. X and Y are scaled by separate draws
        // from 0.6 to 1, so no vertex lies further than r from the centre.
        const double a = -2 * kPi * i / n;
        p->AddPoint(GisPoint(cx + r * k(rng) * std::cos(a), cy + r * k(rng) * std::sin(a)));
    }
    return p;
}

std::unique_ptr<TGIS_Shape> Zigzag(std::mt19937& rng, double cx, double cy, double r, int n)
{
    std::uniform_real_distribution<double> k(-1, 1);
    auto p = std::make_unique<TGIS_ShapeArc>();
    p->AddPart();
    // X goes in even steps from cx - r to cx + r, both included, which needs n of at least 2. Y
    // stays within 0.3 r of cy, that is 6 units for a radius of 20.
    for (int i = 0; i < n; ++i)
        p->AddPoint(GisPoint(cx - r + 2 * r * i / (n - 1), cy + r * 0.3 * k(rng)));
    return p;
}

std::unique_ptr<TGIS_Shape> Dot(double x, double y)
{
    auto p = std::make_unique<TGIS_ShapePoint>();
    p->AddPart();
    p->AddPoint(GisPoint(x, y));
    return p;
}

void Unprepared(int pairs)
{
    std::mt19937 rng(116);
    std::uniform_int_distribution<int> size(20, 200);
    std::vector<std::unique_ptr<TGIS_Shape>> a, b;
    for (int i = 0; i < pairs; ++i) {
        // Kind and share together repeat every 12 pairs: i = 5 gives kind 1 and share 1, a line
        // and a polygon 40 apart.
        const int kind = i % 4;        // polygon-polygon, line-polygon, point-polygon, line-line
        const int share = (i / 4) % 3; // crossing, touching (side by side), apart within the extents
        // A hundred pairs to a row, 100 units apart; pair 205 sits at (500, 200).
        const double x = (i % 100) * 100.0, y = (i / 100) * 100.0;
        const double off = share == 0 ? 10 : share == 1 ? 40 : 45;
        // The two shapes are made in separate statements, which fixes the order in which they draw
        // from the generator.
        std::unique_ptr<TGIS_Shape> first = kind == 0   ? Star(rng, x, y, 20, size(rng))
                                            : kind == 2 ? Dot(x + (share == 0 ? 0 : 50), y)
                                                        : Zigzag(rng, x, y, 20, size(rng));
        std::unique_ptr<TGIS_Shape> second =
            kind == 3 ? Zigzag(rng, x + off, y, 20, size(rng)) : Star(rng, x + off, y, 20, size(rng));
        a.push_back(std::move(first));
        b.push_back(std::move(second));
    }
    const long before = PeakKb();
    const double t0 = bench::CpuNow();
    int hits = 0;
    // One object serves all the pairs, so its construction stays outside the timed loop.
    TGIS_Topology t;
    for (int i = 0; i < pairs; ++i) {
        hits += t.Intersects(a[static_cast<std::size_t>(i)].get(), b[static_cast<std::size_t>(i)].get());
        hits += t.IsWithin(a[static_cast<std::size_t>(i)].get(), b[static_cast<std::size_t>(i)].get());
        hits += t.Touches(a[static_cast<std::size_t>(i)].get(), b[static_cast<std::size_t>(i)].get());
    }
    const double ours = Seconds(t0);
    const auto dir = std::filesystem::temp_directory_path() / "gevra-bench-relate";
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "pairs.txt");
        for (int i = 0; i < pairs; ++i) {
            // The export is called on the concrete class, hence the casts. Whatever is neither a
            // point nor an arc is taken for a polygon, which holds for the shapes built above; a
            // new kind of shape needs its own branch.
            auto wkt = [](const TGIS_Shape* s) {
                if (s->ShapeType == gisShapeTypePoint)
                    return static_cast<const TGIS_ShapePoint*>(s)->ExportToWKT();
                if (s->ShapeType == gisShapeTypeArc)
                    return static_cast<const TGIS_ShapeArc*>(s)->ExportToWKT();
                return static_cast<const TGIS_ShapePolygon*>(s)->ExportToWKT();
            };
            f << wkt(a[static_cast<std::size_t>(i)].get()) << "|" << wkt(b[static_cast<std::size_t>(i)].get()) << "\n";
        }
    }
    const std::string out = RunPython(R"PY(
import sys, time, resource
from shapely import wkt
pairs = [tuple(wkt.loads(x) for x in l.rstrip('\n').split('|')) for l in open(sys.argv[1] + '/pairs.txt')]
t0 = time.process_time()
hits = 0
for a, b in pairs:
    hits += a.intersects(b) + a.within(b) + a.touches(b)
t = time.process_time() - t0
print(t, hits, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
)PY",
                                      dir.string());
    std::filesystem::remove_all(dir);
    double geos = 0;
    int geosHits = 0;
    long geosPeak = 0;
    std::istringstream(out) >> geos >> geosHits >> geosPeak;
    // The peak is read here, after the text export, so the growth shown includes the export as
    // well as the predicates.
    std::printf("not prepared: %d pairs x 3 predicates: ours %.3f s, GEOS %.3f s, ratio %.2f (target <= 1); "
                "true answers %d vs %d; peak memory ours %ld kB (+%ld), GEOS %ld kB\n",
                pairs, ours, geos, geos > 0 ? ours / geos : 0.0, hits, geosHits, PeakKb(), PeakKb() - before, geosPeak);
}

void Prepared(int count)
{
    const auto dir = std::filesystem::temp_directory_path() / "gevra-bench-relate-nybb";
    std::filesystem::create_directories(dir);
    const std::string shp = (dir / "nybb.shp").string();
    // The shell takes the path of the sample data from geopandas, strips its zip prefix and lets
    // ogr2ogr read inside the archive. Collections are split, so each record becomes one polygon.
    // A non-zero status skips this part of the benchmark.
    const std::string cmd =
        "ogr2ogr -explodecollections " + shp +
        " /vsizip/$(/usr/bin/python3 -c \"import "
        "geopandas; print(geopandas.datasets.get_path('nybb'))\" | sed 's/^zip:\\/\\///') 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::printf("prepared: the New York boroughs are not available (python3-geopandas)\n");
        return;
    }
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    std::unique_ptr<TGIS_Shape> ref;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        // Keeps the largest part of 4,000 to 8,000 points. It is copied because the reference is
        // used long after the cursor has moved on.
        if (s->GetNumPoints() >= 4000 && s->GetNumPoints() <= 8000 && (!ref || s->GetNumPoints() > ref->GetNumPoints()))
            ref = s->CreateCopy();
    }
    if (!ref) {
        std::printf("prepared: no borough part of about 5,000 vertices\n");
        return;
    }
    const TGIS_Extent e = ref->GetExtent();
    std::mt19937 rng(5);
    // Points are spread over the extent, not the polygon, so the queries can fall on either side
    // of its border.
    std::uniform_real_distribution<double> ux(e.XMin, e.XMax), uy(e.YMin, e.YMax);
    std::vector<std::unique_ptr<TGIS_Shape>> points, polys;
    for (int i = 0; i < count; ++i)
        points.push_back(Dot(ux(rng), uy(rng)));
    // Small polygons have a radius of 1/400 of the reference's width, so they span at most 1/200
    // of it.
    const double r = (e.XMax - e.XMin) / 400;
    for (int i = 0; i < count; ++i)
        polys.push_back(Star(rng, ux(rng), uy(rng), r, 8));
    TGIS_Topology t;
    // Set before the clock starts, just as the script calls prep before its own, so neither side's
    // time includes this call. The calls below pass the same pointer, and ref must outlive t.
    t.SetReferenceShape(ref.get());
    const double t0 = bench::CpuNow();
    int hits = 0;
    for (auto& p : points)
        hits += t.Contains(ref.get(), p.get()) + t.Intersects(ref.get(), p.get());
    const double oursPoints = Seconds(t0);
    const double t1 = bench::CpuNow();
    for (auto& p : polys)
        hits += t.Contains(ref.get(), p.get()) + t.Intersects(ref.get(), p.get());
    const double oursPolys = Seconds(t1);
    {
        std::ofstream f(dir / "ref.txt");
        f << static_cast<const TGIS_ShapePolygon*>(ref.get())->ExportToWKT() << "\n";
        std::ofstream g(dir / "points.txt");
        // Seventeen significant digits carry a double through text unchanged, so shapely tests
        // exactly the same points.
        g.precision(17);
        for (auto& p : points)
            g << p->GetPoint(0, 0).X << " " << p->GetPoint(0, 0).Y << "\n";
        std::ofstream h(dir / "polys.txt");
        for (auto& p : polys)
            h << static_cast<const TGIS_ShapePolygon*>(p.get())->ExportToWKT() << "\n";
    }
    const std::string out = RunPython(R"PY(
import sys, time, resource
from shapely import wkt
from shapely.geometry import Point
from shapely.prepared import prep
d = sys.argv[1]
ref = wkt.loads(open(d + '/ref.txt').read())
pts = [Point(*map(float, l.split())) for l in open(d + '/points.txt')]
polys = [wkt.loads(l) for l in open(d + '/polys.txt')]
p = prep(ref)
t0 = time.process_time()
hits = sum(p.contains(q) + p.intersects(q) for q in pts)
t1 = time.process_time()
hits += sum(p.contains(q) + p.intersects(q) for q in polys)
t2 = time.process_time()
print(t1 - t0, t2 - t1, hits, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
)PY",
                                      dir.string());
    std::filesystem::remove_all(dir);
    double gp = 0, gq = 0;
    int gh = 0;
    long geosPeak = 0;
    // The order must match the script's print: time for points, time for polygons, true answers,
    // peak memory. With no output all four remain zero.
    std::istringstream(out) >> gp >> gq >> gh >> geosPeak;
    std::printf("prepared: a reference of %d vertices against %d points: ours %.3f s, GEOS %.3f s, ratio %.2f; "
                "against %d small polygons: ours %.3f s, GEOS %.3f s, ratio %.2f (target <= 1); true answers %d vs "
                "%d; peak memory ours %ld kB, GEOS %ld kB\n",
                ref->GetNumPoints(), count, oursPoints, gp, gp > 0 ? oursPoints / gp : 0.0, count, oursPolys, gq,
                gq > 0 ? oursPolys / gq : 0.0, hits, gh, PeakKb(), geosPeak);
}

} // namespace

int main()
{
    // Setting the variable to any value, even an empty one, skips the first part, so the peak
    // memory printed by Prepared then owes nothing to it.
    if (!std::getenv("GEVRA_BENCH_PREPARED_ONLY"))
        Unprepared(100000);
    Prepared(100000);
    return 0;
}
