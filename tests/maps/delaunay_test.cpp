/*
 * Checks the Delaunay triangulation and the Voronoi cells against outside judges, Qhull for
 * triangles and scipy for cells, and covers keys, labels, growth and messages with small hand-made
 * cases. Random points carry their index in their label, so results listed under the code's own
 * one-based numbers can be mapped back to the input. The triangulation starts from a finite
 * enclosing triangle, so the tests rebuild its corners and demand agreement only where no corner
 * disturbs the result. The scipy script repeats that corner rule in Python, so the two must change
 * together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "maps/delaunay.h"
#include "qhull_oracle.h"
#include "support/test_support.h"

namespace {

using Tri = std::array<int, 3>;

// Sorting gives a triangle one form whatever its corner order, so sets can be compared: (7, 2, 5)
// and (5, 7, 2) both become (2, 5, 7).
Tri Sorted(int a, int b, int c)
{
    Tri t{a, b, c};
    std::sort(t.begin(), t.end());
    return t;
}

std::vector<TGIS_Point> RandomPoints(unsigned seed, size_t n)
{
    // The C++ standard fixes the engine's sequence for a seed but not how the distribution maps
    // it, so coordinates may differ between standard libraries and no test should count on exact
    // points.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::vector<TGIS_Point> pts(n);
    for (auto& p : pts)
        p = {coord(gen), coord(gen)};
    return pts;
}

std::string Label(size_t i) { return "p" + std::to_string(i); }

// Qhull's Delaunay triangles and hull vertices of the points, by index.
struct QhullResult {
    std::set<Tri> triangles;
    std::set<int> hull;
};

QhullResult RunQhull(const std::vector<TGIS_Point>& pts)
{
    QhullResult r;
    // The last argument matches what is read from a row: three corner indices here, one vertex
    // index below.
    for (const auto& t : RunQhullProgram("qdelaunay i", pts, 3))
        r.triangles.insert(Sorted(t[0], t[1], t[2]));
    for (const auto& v : RunQhullProgram("qconvex Fx", pts, 1))
        r.hull.insert(v[0]);
    return r;
}

// Undoes Label: "p12" gives 12. A label of one letter leaves nothing to parse and makes stoi
// throw.
int IndexOf(const TDelaunayVertex& v) { return std::stoi(v.Label.substr(1)); }

// Rebuilds the enclosing triangle's corners from the points' bounding box; the list must not be
// empty. A box from 0 to 1000 both ways has dmax 1000 and middle (500, 500), which gives (-1500,
// -500), (500, 2500) and (2500, -500).
std::array<TGIS_Point, 3> SuperTriangle(const std::vector<TGIS_Point>& pts)
{
    double xmin = pts[0].X, xmax = xmin, ymin = pts[0].Y, ymax = ymin;
    for (const auto& p : pts) {
        xmin = std::min(xmin, p.X);
        xmax = std::max(xmax, p.X);
        ymin = std::min(ymin, p.Y);
        ymax = std::max(ymax, p.Y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    // The middle is cut to a whole number towards zero, 499.7 to 499; the scipy script uses
    // math.trunc to reach the same corners.
    const double xmid = std::trunc((xmax + xmin) / 2), ymid = std::trunc((ymax + ymin) / 2);
    return {TGIS_Point{xmid - 2 * dmax, ymid - dmax}, TGIS_Point{xmid, ymid + 2 * dmax},
            TGIS_Point{xmid + 2 * dmax, ymid - dmax}};
}

// Computes the circumcentre and compares its distance to p with its distance to a; a point on the
// circle counts as inside. For (0, 0), (2, 0), (0, 2) d is 8, the centre (1, 1) and the radius the
// root of 2. A flat triangle makes d zero, so its centre is not finite.
bool InCircumcircle(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& p)
{
    const double d = 2 * (a.X * (b.Y - c.Y) + b.X * (c.Y - a.Y) + c.X * (a.Y - b.Y));
    const double a2 = a.X * a.X + a.Y * a.Y, b2 = b.X * b.X + b.Y * b.Y, c2 = c.X * c.X + c.Y * c.Y;
    const double ux = (a2 * (b.Y - c.Y) + b2 * (c.Y - a.Y) + c2 * (a.Y - b.Y)) / d;
    const double uy = (a2 * (c.X - b.X) + b2 * (a.X - c.X) + c2 * (b.X - a.X)) / d;
    return std::hypot(p.X - ux, p.Y - uy) <= std::hypot(a.X - ux, a.Y - uy);
}

TEST(Delaunay, TrianglesMatchQhull)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto pts = RandomPoints(seed, 300);
        TDelaunay d(static_cast<int>(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i)
            d.DodajPunkt(Label(i), pts[i].X, pts[i].Y);
        d.Trianguluj();
        ASSERT_EQ(d.LiczbaPunktow(), 300);

        const QhullResult q = RunQhull(pts);
        std::set<Tri> ours;
        // Triangles and points are numbered from 1. Going through the labels keeps the comparison
        // independent of the order in which points are stored.
        for (int t = 1; t <= d.LiczbaTrojkatow(); ++t) {
            const auto& tri = d.Trojkat(t);
            const Tri s = Sorted(IndexOf(d.Punkt(tri.P1)), IndexOf(d.Punkt(tri.P2)), IndexOf(d.Punkt(tri.P3)));
            // The corners are sorted, so a repeat is caught even when listed in another corner
            // order.
            EXPECT_TRUE(ours.insert(s).second) << "triangle listed twice";
        }
        // Every triangle found is a Delaunay triangle of the points, and
        // every Delaunay triangle whose circumcircle keeps clear of the
        // super-triangle's corners is found.
        const auto corners = SuperTriangle(pts);
        size_t expected = 0;
        for (const auto& t : q.triangles) {
            // One corner inside the circle is enough to excuse a missing triangle, because that
            // corner took part in the triangulation as a point.
            bool clear = true;
            for (const auto& c : corners)
                clear = clear && !InCircumcircle(pts[t[0]], pts[t[1]], pts[t[2]], c);
            if (clear) {
                ++expected;
                EXPECT_TRUE(ours.count(t)) << t[0] << " " << t[1] << " " << t[2];
            }
        }
        for (const auto& t : ours)
            EXPECT_TRUE(q.triangles.count(t)) << t[0] << " " << t[1] << " " << t[2];
        // Keeps the comparison from passing on nothing: 300 points give 2n - 2 - h triangles,
        // close to 600, and more than 300 of them must be clear of the corners.
        EXPECT_GT(expected, pts.size());
    }
}

TEST(Delaunay, KeysToTwoDecimalsRefuseDuplicatesEvenAfterClear)
{
    TDelaunay d(10);
    d.DodajPunkt("a", 1.001, 2.0);
    d.DodajPunkt("b", 1.004, 2.0); // same key: 1.00 and 2.00
    d.DodajPunkt("c", 1.006, 2.0); // 1.01: a new point
    EXPECT_EQ(d.LiczbaPunktow(), 2);
    // Clearing drops the points but not the keys seen, so 1.00 with 2.00 is still refused below
    // while 5 with 5 is new.
    d.Wyczysc();
    EXPECT_EQ(d.LiczbaPunktow(), 0);
    d.DodajPunkt("again", 1.001, 2.0);
    EXPECT_EQ(d.LiczbaPunktow(), 0);
    d.DodajPunkt("new", 5, 5);
    EXPECT_EQ(d.LiczbaPunktow(), 1);
}

TEST(Delaunay, LabelsAreCutToTwentyCharacters)
{
    TDelaunay d(2);
    // The 18 accented letters take two bytes apiece in UTF-8, so this tells characters from bytes:
    // 18 letters and "ab" make 20, where a cut at 20 bytes would keep ten letters.
    d.DodajPunkt("ąćęłńóśźżĄĆĘŁŃÓŚŹŻabcdef", 0, 0);
    d.Trianguluj();
    EXPECT_EQ(d.Punkt(1).Label, "ąćęłńóśźżĄĆĘŁŃÓŚŹŻab");
}

TEST(Delaunay, FewerThanThreePointsGiveNoTriangles)
{
    TDelaunay d(4);
    d.DodajPunkt("a", 0, 0);
    d.DodajPunkt("b", 1, 1);
    d.Trianguluj();
    EXPECT_EQ(d.LiczbaTrojkatow(), 0);
}

TEST(Delaunay, CoincidentTrianglesAreReportedOncePerRun)
{
    // Far-away super-triangle corners let a flat triangle of the first
    // three points survive until the later points test their circle.
    TVoronoi d(10);
    std::vector<std::string> messages;
    d.OnKomunikat = [&](const std::string& m) { messages.push_back(m); };
    // The area, 2e7 on a side, is what moves the super-triangle's corners far away.
    d.UstawObszar({-1e7, -1e7, 1e7, 1e7});
    d.DodajPunkt("a", 0, 0);
    // Only 5e-7 below the line from a to c, so the first three points are all but collinear.
    d.DodajPunkt("b", 0.5, -5e-7);
    d.DodajPunkt("c", 1, 0);
    d.DodajPunkt("d", 5, -3);
    d.DodajPunkt("e", 6, -4);
    d.Trianguluj();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "INCIRCUM - F - Points are coincident !!");
    d.Trianguluj();
    // A second run adds one more message, so the limit of one applies to a run and not to the
    // object's lifetime.
    EXPECT_EQ(messages.size(), 2u);
}

TEST(Delaunay, MorePointsThanCapacityGrowTheArrays)
{
    const auto pts = RandomPoints(9, 200);
    // Capacity 5 for 200 points, so the arrays have to grow while points are added.
    TDelaunay d(5);
    for (size_t i = 0; i < pts.size(); ++i)
        d.DodajPunkt(Label(i), pts[i].X, pts[i].Y);
    d.Trianguluj();
    EXPECT_EQ(d.LiczbaPunktow(), 200);
    // Euler: a triangulation of n points with h on the hull has 2n - 2 - h
    // triangles; the super-triangle can only lose some near the hull.
    EXPECT_GT(d.LiczbaTrojkatow(), 300);
}

// Lets corners computed by two different formulas meet as equal set members. Two values a hair
// apart on either side of a rounding step still come out different.
double Round6(double v) { return std::round(v * 1e6) / 1e6; }

// Cells of the points not on the hull, compared with scipy's Voronoi
// regions of the same points.
TEST(Voronoi, CellsOfInnerPointsMatchScipy)
{
    const auto pts = RandomPoints(5, 150);
    testsupport::TempDir dir;
    std::ostringstream in;
    // Seventeen significant digits bring a double back unchanged, so scipy works on the same
    // points.
    in.precision(17);
    for (const auto& p : pts)
        in << p.X << " " << p.Y << "\n";
    testsupport::WriteFile(dir.file("pts.txt"), in.str());
    // Sites on the hull, and sites next to a triangle whose circumcircle
    // reaches a corner of the super-triangle, have cells that differ from
    // the exact ones by design; the rest must agree.
    const std::string script =
        "import sys, math, numpy as np\n"
        "from scipy.spatial import Voronoi, ConvexHull, Delaunay\n"
        "pts = np.loadtxt(sys.argv[1])\n"
        "hull = set(ConvexHull(pts).vertices.tolist())\n"
        "(xmin, ymin), (xmax, ymax) = pts.min(axis=0), pts.max(axis=0)\n"
        "dmax = max(xmax - xmin, ymax - ymin)\n"
        "xm, ym = math.trunc((xmax + xmin) / 2), math.trunc((ymax + ymin) / 2)\n"
        "corners = [(xm - 2 * dmax, ym - dmax), (xm, ym + 2 * dmax), (xm + 2 * dmax, ym - dmax)]\n"
        "def clear(t):\n"
        "    a, b, c = pts[t]\n"
        "    d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]))\n"
        "    a2, b2, c2 = a @ a, b @ b, c @ c\n"
        "    ux = (a2 * (b[1] - c[1]) + b2 * (c[1] - a[1]) + c2 * (a[1] - b[1])) / d\n"
        "    uy = (a2 * (c[0] - b[0]) + b2 * (a[0] - c[0]) + c2 * (b[0] - a[0])) / d\n"
        "    r = math.hypot(a[0] - ux, a[1] - uy)\n"
        "    return all(math.hypot(x - ux, y - uy) > r * (1 + 1e-9) for x, y in corners)\n"
        "bad = set()\n"
        "for t in Delaunay(pts).simplices:\n"
        "    if not clear(t): bad.update(t.tolist())\n"
        "vor = Voronoi(pts)\n"
        "for i in range(len(pts)):\n"
        "    if i in hull or i in bad: continue\n"
        "    reg = vor.regions[vor.point_region[i]]\n"
        "    if -1 in reg or not reg: continue\n"
        "    print(i, len(reg), ' '.join('%.17g %.17g' % tuple(vor.vertices[v]) for v in reg))\n";
    testsupport::WriteFile(dir.file("vor.py"), script);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("vor.py")) + " " +
                                   testsupport::ShellQuote(dir.file("pts.txt")),
                               &out, &err),
              0)
        << err;

    TVoronoi v(static_cast<int>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i)
        v.DodajPunkt(Label(i), pts[i].X, pts[i].Y);
    v.WyznaczKomorki();
    // From input index to the code's one-based number, since the script names a site by its row in
    // the file.
    std::map<int, int> byLabel;
    for (int i = 1; i <= v.LiczbaPunktow(); ++i)
        byLabel[IndexOf(v.Punkt(i))] = i;

    std::istringstream ss(out);
    int site, count, compared = 0;
    while (ss >> site >> count) {
        // Sets ignore where a cell's list of corners starts and which way round it runs.
        std::set<std::pair<double, double>> expected;
        for (int k = 0; k < count; ++k) {
            double x, y;
            ss >> x >> y;
            expected.insert({Round6(x), Round6(y)});
        }
        std::set<std::pair<double, double>> got;
        for (const auto& p : v.PobierzKomorke(byLabel.at(site)))
            got.insert({Round6(p->X), Round6(p->Y)});
        EXPECT_EQ(got, expected) << "cell of point " << site;
        ++compared;
    }
    // The script leaves sites out, so this makes sure that more than 100 of the 150 were really
    // compared.
    EXPECT_GT(compared, 100);
}

TEST(Voronoi, SinglePointCellComesFromTheSuperTriangle)
{
    TVoronoi v(1);
    v.UstawObszar({0, 0, 100, 100});
    v.DodajPunkt("only", 30, 40);
    v.WyznaczKomorki();
    ASSERT_EQ(v.LiczbaPunktow(), 1);
    // A point inside the super-triangle splits it into three, and here those triangles are counted
    // although they use its corners.
    EXPECT_EQ(v.LiczbaTrojkatow(), 3);
    const auto& cell = v.PobierzKomorke(1);
    ASSERT_EQ(cell.size(), 3u);
    // The point lies inside the triangle its three circumcentres span.
    int positive = 0;
    // Each term is the side of one edge on which (30, 40) lies. The same side for the three edges
    // means inside, whichever way the corners run, hence 0 or 3 below.
    for (size_t i = 0; i < 3; ++i) {
        const auto& a = *cell[i];
        const auto& b = *cell[(i + 1) % 3];
        positive += (b.X - a.X) * (40 - a.Y) - (b.Y - a.Y) * (30 - a.X) > 0;
    }
    EXPECT_TRUE(positive == 0 || positive == 3);
    EXPECT_THROW(v.PobierzKomorke(2), std::out_of_range);
}

} // namespace
