/*
 * Turns a set of distinct points into a Delaunay triangulation and, in the Voronoi variant, into a
 * cell for each point. Points go in first, filtered by their rounded coordinates. Triangulating
 * then sorts them by X, shifts them towards the origin, inserts them one by one into a large
 * enclosing triangle and shifts them back. The cells are built from circumcentres between those
 * two shifts, which is why shifting back is a step of its own. Triangles and cells use indices in
 * the sorted order, so these hold only until points are added, cleared or triangulated again.
 */
#include "maps/delaunay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "maps/convex_hull.h"

namespace {

// The difference in Y below which InCircle takes the edges P1-P2 and P2-P3 as horizontal and does
// not divide by it.
constexpr double EPSILON = 1e-6;

// "%f.5;%f.5": two decimals, each followed by the characters ".5".
std::string PointKey(double x, double y)
{
    // A double in fixed notation needs at most 309 digits, a sign, a point and two decimals, so
    // 340 characters hold each number.
    char buf[2 * 340 + 8];
    auto r = std::to_chars(buf, buf + 340, x, std::chars_format::fixed, 2);
    *r.ptr++ = '.';
    *r.ptr++ = '5';
    *r.ptr++ = ';';
    r = std::to_chars(r.ptr, buf + sizeof buf - 2, y, std::chars_format::fixed, 2);
    *r.ptr++ = '.';
    *r.ptr++ = '5';
    // (1.234, 5) gives "1.23.5;5.00.5", and so does (1.229, 5.001): DodajPunkt takes only the
    // first of the two.
    return std::string(buf, r.ptr);
}

// The first 20 characters of a UTF-8 text.
std::string CutLabel(const std::string& label)
{
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls before
    // the lead byte of the 21st character, so none is split.
    size_t chars = 0;
    for (size_t i = 0; i < label.size(); ++i) {
        if ((static_cast<unsigned char>(label[i]) & 0xC0) != 0x80 && chars++ == 20)
            return label.substr(0, i);
    }
    return label;
}

} // namespace

const char* const TDelaunay::CoincidentMessage = "INCIRCUM - F - Points are coincident !!";

TDelaunay::TDelaunay(int capacity) : TDelaunay(capacity, false) {}

TDelaunay::TDelaunay(int capacity, bool keepSuperTriangle)
    : keepSuper_(keepSuperTriangle), capacity_(std::max(capacity, 0))
{
    vertices_.reserve(static_cast<size_t>(capacity_) + 4);
    // A filler that makes vertex indices start at 1; Wyczysc leaves it in place.
    vertices_.emplace_back();
    keys_.reserve(static_cast<size_t>(capacity_));
}

TDelaunay::~TDelaunay() = default;

bool TDelaunay::DodajPunkt(const std::string& label, double x, double y)
{
    // The key is tried before anything changes, so a refused duplicate leaves points, corners and
    // numbering as they were.
    if (!keys_.insert(PointKey(x, y)).second)
        return false;
    // The arrays grow past the capacity instead of overrunning it.
    vertices_.resize(vertices_.size() - superCount_);
    superCount_ = 0;
    vertices_.push_back({x, y, CutLabel(label), ++added_});
    return true;
}

void TDelaunay::Wyczysc()
{
    vertices_.resize(1);
    superCount_ = 0;
    triangles_.clear();
    added_ = 0;
}

void TDelaunay::ZapomnijPunkty()
{
    Wyczysc();
    keys_.clear();
}

void TDelaunay::UstawObszar(const TGIS_Extent& extent)
{
    // The box outlasts a Wyczysc. With a kept super-triangle it also lets a run without points go
    // ahead.
    presetBox_ = true;
    box_ = extent;
}

// Works the circle out when first asked and keeps it in the triangle. A point exactly on the
// circle counts as inside. Corners (0,0), (4,0), (0,3) have a horizontal first edge: xc is 2, the
// second edge's bisector gives yc 1.5, and R is 2.5.
bool TDelaunay::InCircle(TDelaunayTriangle& t, double xp, double yp)
{
    if (!t.CircleKnown) {
        const TDelaunayVertex& a = vertices_[static_cast<size_t>(t.P1)];
        const TDelaunayVertex& b = vertices_[static_cast<size_t>(t.P2)];
        const TDelaunayVertex& c = vertices_[static_cast<size_t>(t.P3)];
        const double x1 = a.X, y1 = a.Y, x2 = b.X, y2 = b.Y, x3 = c.X, y3 = c.Y;
        if (std::fabs(y1 - y2) < EPSILON && std::fabs(y2 - y3) < EPSILON) {
            if (!coincidentReported_) {
                coincidentReported_ = true;
                if (OnKomunikat)
                    OnKomunikat(CoincidentMessage);
            }
            // CircleKnown stays false, so the sweep cannot set this triangle aside and tests it
            // again for every later point.
            return false;
        }
        double xc, yc;
        // The bisector of a horizontal edge is vertical and has no slope: xc is the edge's middle,
        // and yc comes from the other edge's bisector.
        if (std::fabs(y2 - y1) < EPSILON) {
            const double m2 = -(x3 - x2) / (y3 - y2);
            xc = (x2 + x1) / 2;
            yc = m2 * (xc - (x2 + x3) / 2) + (y2 + y3) / 2;
        } else if (std::fabs(y3 - y2) < EPSILON) {
            const double m1 = -(x2 - x1) / (y2 - y1);
            xc = (x3 + x2) / 2;
            yc = m1 * (xc - (x1 + x2) / 2) + (y1 + y2) / 2;
        } else {
            const double m1 = -(x2 - x1) / (y2 - y1);
            const double m2 = -(x3 - x2) / (y3 - y2);
            const double mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
            const double mx2 = (x2 + x3) / 2, my2 = (y2 + y3) / 2;
            if (m1 != m2) {
                xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
                yc = m1 * (xc - mx1) + my1;
            } else {
                // Parallel bisectors do not meet, as the corners lie on one line; the centroid
                // serves as centre, with the radius reaching to P2.
                xc = (x1 + x2 + x3) / 3;
                yc = (y1 + y2 + y3) / 3;
            }
        }
        t.XC = xc;
        t.YC = yc;
        t.R = std::hypot(x2 - xc, y2 - yc);
        t.CircleKnown = true;
    }
    const double dx = xp - t.XC, dy = yp - t.YC;
    return dx * dx + dy * dy <= t.R * t.R;
}

void TDelaunay::Trianguluj()
{
    TriangulujPrzesuniete();
    CofnijPrzesuniecie();
}

void TDelaunay::CofnijPrzesuniecie()
{
    if (przesuniecie_.X == 0 && przesuniecie_.Y == 0)
        return;
    for (std::size_t i = 1; i < vertices_.size(); ++i) {
        vertices_[i].X += przesuniecie_.X;
        vertices_[i].Y += przesuniecie_.Y;
    }
    for (TDelaunayTriangle& t : triangles_) {
        t.XC += przesuniecie_.X;
        t.YC += przesuniecie_.Y;
    }
    // With the shift back at zero, a second call does nothing.
    przesuniecie_ = {};
}

void TDelaunay::TriangulujPrzesuniete()
{
    // The old shift is forgotten here, so CofnijPrzesuniecie must have run since the last
    // triangulation, or the points stay displaced.
    przesuniecie_ = {};
    triangles_.clear();
    coincidentReported_ = false;
    vertices_.resize(vertices_.size() - superCount_);
    superCount_ = 0;
    const int n = static_cast<int>(vertices_.size()) - 1;
    if (!keepSuper_ && n < 3)
        return;
    if (n < 1 && !(keepSuper_ && presetBox_))
        return;

    // The sweep depends on this order, and results are indexed by it; Numer still tells the order
    // of adding. Points with equal X may come out either way round.
    std::sort(vertices_.begin() + 1, vertices_.end(),
              [](const TDelaunayVertex& a, const TDelaunayVertex& b) { return a.X < b.X; });

    double xmin, ymin, xmax, ymax;
    if (presetBox_ && keepSuper_) {
        xmin = box_.XMin;
        ymin = box_.YMin;
        xmax = box_.XMax;
        ymax = box_.YMax;
    } else {
        xmin = xmax = vertices_[1].X;
        ymin = ymax = vertices_[1].Y;
        for (int i = 2; i <= n; ++i) {
            xmin = std::min(xmin, vertices_[static_cast<size_t>(i)].X);
            xmax = std::max(xmax, vertices_[static_cast<size_t>(i)].X);
            ymin = std::min(ymin, vertices_[static_cast<size_t>(i)].Y);
            ymax = std::max(ymax, vertices_[static_cast<size_t>(i)].Y);
        }
    }
    // Far from the origin the circumcircles lose every digit that tells
    // neighbours apart (squares of 1e10 leave nothing of a metre): the
    // points are triangulated around the middle of their box.
    przesuniecie_ = GisPoint(std::trunc((xmax + xmin) / 2), std::trunc((ymax + ymin) / 2));
    for (int i = 1; i <= n; ++i) {
        vertices_[static_cast<size_t>(i)].X -= przesuniecie_.X;
        vertices_[static_cast<size_t>(i)].Y -= przesuniecie_.Y;
    }
    xmin -= przesuniecie_.X;
    xmax -= przesuniecie_.X;
    ymin -= przesuniecie_.Y;
    ymax -= przesuniecie_.Y;
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = std::trunc((xmax + xmin) / 2);
    const double ymid = std::trunc((ymax + ymin) / 2);
    // A box of 100..110 by 50..54 is shifted by (105, 52); dmax is 10 and the corners are (-20,
    // -10), (0, 20) and (20, -10), running clockwise.
    vertices_.push_back({xmid - 2 * dmax, ymid - dmax, {}});
    vertices_.push_back({xmid, ymid + 2 * dmax, {}});
    vertices_.push_back({xmid + 2 * dmax, ymid - dmax, {}});
    superCount_ = 3;

    // Triangles that the sweep has passed can never again contain a point;
    // keeping them apart keeps each insertion proportional to the front.
    std::vector<TDelaunayTriangle> active;
    std::vector<TDelaunayTriangle> done;
    active.reserve(static_cast<size_t>(2 * capacity_ + 8));
    active.push_back({n + 1, n + 2, n + 3});

    std::vector<std::pair<int, int>> edges;
    std::vector<char> dropped;
    for (int i = 1; i <= n; ++i) {
        const double xp = vertices_[static_cast<size_t>(i)].X;
        const double yp = vertices_[static_cast<size_t>(i)].Y;
        edges.clear();
        for (size_t j = 0; j < active.size();) {
            TDelaunayTriangle& t = active[j];
            const bool inside = InCircle(t, xp, yp);
            if (t.CircleKnown && t.XC + t.R < xp) {
                t.Complete = true;
                done.push_back(t);
            } else if (inside) {
                edges.emplace_back(t.P1, t.P2);
                edges.emplace_back(t.P2, t.P3);
                edges.emplace_back(t.P3, t.P1);
            } else {
                ++j;
                continue;
            }
            // The last triangle fills the gap, so j stays put and tests it next.
            active[j] = active.back();
            active.pop_back();
        }
        // An edge shared by two removed triangles appears once each way;
        // both copies go, leaving the outline of the hole.
        dropped.assign(edges.size(), 0);
        // Removing (1,2,3) and (3,2,4) cancels 2-3 against 3-2; the edges 1-2, 3-1, 2-4 and 4-3
        // remain and give four new triangles. They keep their direction, so shared edges go on
        // running opposite ways.
        for (size_t a = 0; a + 1 < edges.size(); ++a)
            for (size_t b = a + 1; b < edges.size(); ++b)
                if (!dropped[a] && !dropped[b] && edges[a].first == edges[b].second &&
                    edges[a].second == edges[b].first) {
                    dropped[a] = dropped[b] = 1;
                    break;
                }
        for (size_t e = 0; e < edges.size(); ++e)
            if (!dropped[e])
                active.push_back({edges[e].first, edges[e].second, i});
    }

    triangles_ = std::move(done);
    triangles_.insert(triangles_.end(), active.begin(), active.end());
    if (!keepSuper_) {
        // Triangles on a super-triangle corner must go along with the corners, or their indices
        // would point past the end.
        std::erase_if(triangles_, [n](const TDelaunayTriangle& t) { return t.P1 > n || t.P2 > n || t.P3 > n; });
        vertices_.resize(static_cast<size_t>(n) + 1);
        superCount_ = 0;
    }
}

TVoronoi::TVoronoi(int capacity) : TDelaunay(capacity, true) {}

void TVoronoi::WyznaczKomorki()
{
    // The corners are computed where the triangles were, then moved back.
    TriangulujPrzesuniete();
    const TGIS_Point przesuniecie = Przesuniecie();
    const int n = LiczbaPunktow();
    cells_.clear();
    cells_.resize(static_cast<size_t>(std::max(n, 0)) + 1);
    // Walking the triangles once in index order gives every cell its corners
    // in the same order as asking each point for its triangles in turn.
    for (int t = 1; t <= LiczbaTrojkatow(); ++t) {
        const TDelaunayTriangle& tri = Trojkat(t);
        const TDelaunayVertex& a = Punkt(tri.P1);
        const TDelaunayVertex& b = Punkt(tri.P2);
        const TDelaunayVertex& c = Punkt(tri.P3);
        // Zero when the corners lie on one line. For (0,0), (4,0), (0,3) it is 24, and the centre
        // comes to (48 / 24, 36 / 24) = (2, 1.5).
        const double d = 2 * (a.X * (b.Y - c.Y) + b.X * (c.Y - a.Y) + c.X * (a.Y - b.Y));
        // A flat triangle has no circumcentre; it adds no corner.
        if (d == 0)
            continue;
        const double a2 = a.X * a.X + a.Y * a.Y, b2 = b.X * b.X + b.Y * b.Y, c2 = c.X * c.X + c.Y * c.Y;
        const double ux = (a2 * (b.Y - c.Y) + b2 * (c.Y - a.Y) + c2 * (a.Y - b.Y)) / d;
        const double uy = (a2 * (c.X - b.X) + b2 * (a.X - c.X) + c2 * (b.X - a.X)) / d;
        if (!std::isfinite(ux) || !std::isfinite(uy))
            continue;
        // Each cell owns its own copy, because the hull may free it and the shift is added cell by
        // cell. Indices above n are super-triangle corners and have no cell.
        for (int v : {tri.P1, tri.P2, tri.P3})
            if (v <= n)
                cells_[static_cast<size_t>(v)].push_back(std::make_unique<TGIS_Point>(TGIS_Point{ux, uy}));
    }
    TConvexHull hull;
    for (int i = 1; i <= n; ++i) {
        // Orders the corners; a cell with two or fewer comes back unchanged.
        hull.Wyznacz(cells_[static_cast<size_t>(i)]);
        for (const auto& p : cells_[static_cast<size_t>(i)]) {
            p->X += przesuniecie.X;
            p->Y += przesuniecie.Y;
        }
    }
    CofnijPrzesuniecie();
}

const std::vector<std::unique_ptr<TGIS_Point>>& TVoronoi::PobierzKomorke(int index) const
{
    // Before the first WyznaczKomorki there are no cells and every index is refused.
    if (index < 1 || static_cast<size_t>(index) >= cells_.size())
        throw std::out_of_range("Voronoi cell index out of range");
    return cells_[static_cast<size_t>(index)];
}
