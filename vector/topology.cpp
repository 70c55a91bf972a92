/*
 * Computes the union, intersection, difference and symmetric difference of shapes (operations 0 to
 * 3) and repairs arcs and polygons that cross themselves. Combine settles nil and empty operands
 * and then chooses a method by the shape types. Points are matched by distance within tolerance_;
 * arcs and polygons become contours, are noded together in a T_OverlayGraph and are read back from
 * its paths or its region. The overlays of arcs and polygons call PrepareTolerance before they
 * build contours, because contours and graph take snap_ and fine_ from it. The tolerance and the
 * progress fields stay in the object from one call to the next.
 */
#include "vector/topology.h"

#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology_contour.h"
#include "vector/topology_overlay.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;
// Beyond this magnitude the products of the crossing and area formulas
// overflow.
constexpr double kMaxCoordinate = 1e150;
// How many tolerances across the smallest ring of an overlay must be: on
// random features beside an extent of 10^14, from eight tolerances on an
// intersection and a difference add up to the operand within 3.5 %, below
// four within 14 % at best.
constexpr double kRingTolerances = 8;

bool IsPoints(const TGIS_Shape* s)
{
    return s->ShapeType == gisShapeTypePoint || s->ShapeType == gisShapeTypeMultiPoint;
}

std::unique_ptr<TGIS_Shape> Copy(const TGIS_Shape* s) { return s ? s->CreateCopy() : nullptr; }

// A new arc without layer holding every part and point of `source`.
std::unique_ptr<TGIS_Shape> PlainArcCopy(const TGIS_Shape* source)
{
    auto arc = std::make_unique<TGIS_ShapeArc>();
    arc->Lock(1);
    for (std::int32_t p = 0; p < source->GetNumParts(); ++p) {
        arc->AddPart();
        for (std::int32_t i = 0; i < source->GetPartSize(p); ++i)
            arc->AddPoint(source->GetPoint(p, i));
    }
    arc->Unlock();
    if (arc->IsEmpty)
        return nullptr;
    return arc;
}

// A result written under lock: unlocked, or nil when nothing was written.
std::unique_ptr<TGIS_Shape> Finished(std::unique_ptr<TGIS_Shape> result)
{
    // An empty result is destroyed while still locked, and the caller gets nil instead of a shape
    // without points.
    if (result->IsEmpty)
        return nullptr;
    result->Unlock();
    return result;
}

std::unique_ptr<TGIS_Shape> NewPointsShape(const TGIS_Shape* like)
{
    // The result has the kind of the operand: a multipoint of which one point is left inside a
    // polygon stays a multipoint here, while MultiPointOrPoint would make a point of it.
    if (like->ShapeType == gisShapeTypeMultiPoint)
        return std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, 0, like->Layer);
    return std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, 0, like->Layer);
}

// All points of a point or multipoint shape, by part.
std::vector<std::vector<TGIS_Point>> PointsOf(const TGIS_Shape* s)
{
    std::vector<std::vector<TGIS_Point>> parts;
    if (s->IsEmpty)
        return parts;
    for (std::int32_t p = 0; p < s->GetNumParts(); ++p) {
        parts.emplace_back();
        for (std::int32_t i = 0; i < s->GetPartSize(p); ++i)
            parts.back().push_back(s->GetPoint(p, i));
    }
    return parts;
}

// A multipoint of the given points (one part), or a point shape when there
// is exactly one; nil when there is none.
std::unique_ptr<TGIS_Shape> MultiPointOrPoint(const std::vector<TGIS_Point>& points, TGIS_LayerVector* layer)
{
    if (points.empty())
        return nullptr;
    std::unique_ptr<TGIS_Shape> r;
    if (points.size() == 1)
        r = std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, 0, layer);
    else
        r = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, 0, layer);
    r->Lock(1);
    r->AddPart();
    for (const TGIS_Point& p : points)
        r->AddPoint(p);
    r->Unlock();
    return r;
}

std::unique_ptr<T_Contour> ContourFromRings(std::vector<std::vector<TGIS_Point>>&& rings, double snap)
{
    auto c = std::make_unique<T_Contour>();
    c->Closed = true;
    c->SnapDistance = snap;
    // The same 0.9 that SetTolerance uses for fine_: a snap of 1 gives distances of 0.9 and 0.05
    // here.
    c->FineSnapDistance = 0.9 * snap;
    c->BoundaryTolerance = 0.05 * snap;
    for (auto& ring : rings) {
        T_ContourPart part;
        part.Points = std::move(ring);
        part.ComputeExtent();
        part.ComputeArea();
        c->Parts.push_back(std::move(part));
    }
    c->RecomputeExtent();
    return c;
}

TGIS_Extent Widened(TGIS_Extent e, double d)
{
    e.XMin -= d;
    e.YMin -= d;
    e.XMax += d;
    e.YMax += d;
    return e;
}

// A tree of the rings' nesting would be cheaper; repairs see few rings.
bool InsideRing(const std::vector<TGIS_Point>& ring, const TGIS_Point& p)
{
    // Counts the edges that a ray to the right of p crosses; an odd number means inside. In a
    // square from 0 to 10 the point (5, 5) meets only the edge at X = 10. An empty ring skips the
    // loop and gives false.
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const TGIS_Point& a = ring[i];
        const TGIS_Point& b = ring[j];
        // `<=` on both ends makes each edge half open, so a ray through a vertex does not count it
        // twice. It also leaves out horizontal edges, which keeps the division by b.Y - a.Y away
        // from zero.
        if ((a.Y <= p.Y) != (b.Y <= p.Y) && a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y) > p.X)
            inside = !inside;
    }
    return inside;
}

// The contour's region within the window, as chains; nil when the contour
// lies within it or most of it would stay anyway.
std::unique_ptr<T_Contour> ClippedTo(const T_Contour& contour, const TGIS_Extent& w)
{
    const TGIS_Extent& e = contour.Extent;
    // Nil tells the caller to go on with the contour itself.
    if (w.XMin <= e.XMin && w.YMin <= e.YMin && w.XMax >= e.XMax && w.YMax >= e.YMax)
        return nullptr;
    std::vector<std::pair<std::int32_t, std::int32_t>> segments;
    for (std::size_t k = 0; k < contour.Parts.size(); ++k) {
        const T_ContourPart& part = contour.Parts[k];
        if (!GisExtentsIntersect(part.Extent, w))
            continue;
        const std::vector<TGIS_Point>& v = part.Points;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const TGIS_Point& p = v[i];
            // The last vertex joins the first, since the rings are stored without a repeated
            // closing point.
            const TGIS_Point& q = v[i + 1 == v.size() ? 0 : i + 1];
            // Compares the segment's box with the window, so a segment that merely passes near a
            // corner is listed too. It costs some work but loses nothing.
            if (std::max(p.X, q.X) >= w.XMin && std::min(p.X, q.X) <= w.XMax && std::max(p.Y, q.Y) >= w.YMin &&
                std::min(p.Y, q.Y) <= w.YMax)
                segments.emplace_back(static_cast<std::int32_t>(k), static_cast<std::int32_t>(i));
        }
    }
    // Of 100 vertices, 75 listed segments are still clipped and 76 are not: clipping would then
    // cost more than it spares the noding.
    if (4 * static_cast<std::int64_t>(segments.size()) > 3 * contour.VertexCount())
        return nullptr;
    return GisTopologyClipToWindow(contour, w, segments);
}

} // namespace

namespace {

// The first part with a coordinate beyond the engine's arithmetic, or -1.
std::int32_t PartOutOfRange(const TGIS_Shape* shape)
{
    if (!shape || shape->IsEmpty)
        return -1;
    for (std::int32_t p = 0; p < shape->GetNumParts(); ++p) {
        bool out = false;
        shape->ForEachPartPoint(p, [&](double x, double y) {
            // Written as a negated `<=` so that NaN counts as out of range too; a plain `>` would
            // let it through.
            out = out || !(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate);
        });
        if (out)
            return p;
    }
    return -1;
}

} // namespace

// Raises with the number of the first bad part. Called before contours are built, so that the
// crossing formulas do not get coordinates whose products overflow.
void GisTopologyCheckCoordinates(const TGIS_Shape* shape)
{
    if (const std::int32_t p = PartOutOfRange(shape); p >= 0)
        throw EGIS_Exception(GIS_RS_ERR_GEOMETRY, "", p);
}

bool GisTopologyCoordinatesInRange(const TGIS_Shape* shape) { return PartOutOfRange(shape) < 0; }

TGIS_Topology::TGIS_Topology() = default;
TGIS_Topology::~TGIS_Topology() = default;

void TGIS_Topology::SetTolerance(double x)
{
    // A negative or NaN value becomes 0. A tolerance of 2 gives snap_ = 0.7071 and fine_ = 0.6364.
    // The three belong together, so tolerance_ must not be changed without setting the other two
    // again.
    tolerance_ = x > 0 ? x : 0;
    snap_ = tolerance_ / 2 * kSqrtHalf;
    fine_ = 0.9 * snap_;
}

double TGIS_Topology::PrepareTolerance(const TGIS_Shape* a, const TGIS_Shape* b)
{
    // 3.4e38 is a neutral start for the minimum taken below, so that a missing operand does not
    // decide it.
    double dx[2] = {0, 0}, dy[2] = {0, 0}, m[2] = {3.4e38, 3.4e38};
    const TGIS_Shape* shapes[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        // An empty shape's extent is no place: it must not scale the data.
        if (!shapes[k] || shapes[k]->IsEmpty)
            continue;
        const TGIS_Extent e = shapes[k]->GetProjectedExtent();
        dx[k] = e.XMax - e.XMin;
        dy[k] = e.YMax - e.YMin;
        m[k] = std::min(e.XMin, e.YMin);
    }
    const double d = std::max({dx[0], dx[1], dy[0], dy[1]});
    const double h = std::max(dy[0], dy[1]);
    double mm = std::min(m[0], m[1]);
    // The reverse of the formula in SetTolerance: with this t, snap_ becomes 1e-14 of the longest
    // side of either operand.
    double t = d / 1e14 / kSqrtHalf * 2;
    // Coordinates far from zero have fewer digits left for small distances, so t grows tenfold for
    // each power of ten above 1000. With d = 1000 and a lowest coordinate of 500000, t starts at
    // 2.83e-11 and reaches 2.83e-8 after three steps, when the coordinate is down to 500.
    while (mm > 1000 && t < 1e-8) {
        mm /= 10;
        t *= 10;
    }
    // A tolerance that is too small is raised to t. Otherwise one above 0.49 of the greater height
    // is lowered to that. The new value stays in the object and is where the next call starts.
    if (tolerance_ < t)
        tolerance_ = t;
    else if (0.49 * h < tolerance_)
        tolerance_ = 0.49 * h;
    // Called again with the field itself to bring snap_ and fine_ in line with it.
    SetTolerance(tolerance_);
    return t;
}

bool TGIS_Topology::Busy(int position, int end)
{
    if (!OnBusy)
        return false;
    bool stop = false;
    OnBusy(this, position, end, stop);
    if (stop)
        abort_ = true;
    return stop;
}

void TGIS_Topology::EndBusy()
{
    if (!OnBusy)
        return;
    bool stop = false;
    // The position -1 of -1 tells the handler that the work has ended; its wish to stop has no
    // more effect here.
    OnBusy(this, -1, -1, stop);
}

bool TGIS_Topology::NodeWithProgress(T_OverlayGraph& graph, const std::string& name)
{
    T_OverlayGraph::Progress progress;
    // Kept between calls of the lambda, so that a report without a total repeats the last offset
    // instead of falling back.
    int offset = 0;
    if (progressEnabled_ && OnBusy)
        progress = [&](std::int64_t done, std::int64_t total) {
            if (progressStep_ != 0 && total > 0)
                offset = static_cast<int>(static_cast<std::int64_t>(progressStep_) * done / total);
            return !Busy(progressPosition_ + offset, progressEnd_);
        };
    const bool done = graph.Node(progress, name);
    // The step is used up even when the noding was stopped, so it has to be set again before each
    // noding that should spread over several positions.
    if (progressStep_ != 0) {
        progressPosition_ += progressStep_;
        progressStep_ = 0;
    }
    return done;
}

std::unique_ptr<T_Contour> TGIS_Topology::OverlayContours(const T_Contour& a, const T_Contour* b,
                                                          std::uint8_t operation, const std::string& name)
{
    // A nil result means either that the region is empty or that the noding was stopped; abort_
    // tells which.
    TGIS_Extent extent = a.Extent;
    if (b)
        extent = GisExtentUnion(extent, b->Extent);
    // Only what lies within both extents can be in an intersection, and
    // only the second operand's part within the first's extent can take
    // from it: the rest need not be noded. The window keeps well away from
    // the other operand, so that its border never enters a result (the
    // region clipped is the same as what it would be).
    std::unique_ptr<T_Contour> clippedA, clippedB;
    const T_Contour* first = &a;
    const T_Contour* second = b;
    // The union and the symmetric difference need both operands whole, so only operations 1 and 2
    // are clipped.
    if (b && !plain_ && (operation == 1 || operation == 2)) {
        const double span = std::max(extent.XMax - extent.XMin, extent.YMax - extent.YMin);
        // With a span of 1000 the margin is 1 plus a thousand fine snaps.
        const double margin = 1e-3 * span + 1000 * T_OverlayGraph::FineSnapWithin(fine_, extent);
        TGIS_Extent window = a.Extent;
        if (operation == 1)
            window = GisExtent(std::max(a.Extent.XMin, b->Extent.XMin), std::max(a.Extent.YMin, b->Extent.YMin),
                               std::min(a.Extent.XMax, b->Extent.XMax), std::min(a.Extent.YMax, b->Extent.YMax));
        // Extents that do not meet give a window turned inside out. Nothing is clipped then, and
        // the graph finds the answer from the whole contours.
        if (window.XMin <= window.XMax && window.YMin <= window.YMax && std::isfinite(margin)) {
            window = Widened(window, margin);
            // In a difference the first operand must stay whole, because its part away from the
            // second belongs to the result.
            if (operation == 1 && (clippedA = ClippedTo(a, window)))
                first = clippedA.get();
            if ((clippedB = ClippedTo(*b, window)))
                second = clippedB.get();
            // Taken again from what is really noded, so that the graph is made for the smaller
            // extent.
            extent = GisExtentUnion(first->Extent, second->Extent);
        }
    }
    T_OverlayGraph graph(fine_, Widened(extent, snap_));
    graph.SetPlainNoding(plain_);
    graph.AddContour(*first, 0);
    if (second)
        graph.AddContour(*second, 1);
    if (!NodeWithProgress(graph, name))
        return nullptr;
    // The cast needs the first four values of T_OverlayOp to be numbered like the operation codes.
    // A lone operand is read as First, which is its own region.
    auto rings = graph.Region(b ? static_cast<T_OverlayOp>(operation) : T_OverlayOp::First, tolerance_);
    if (rings.empty())
        return nullptr;
    return ContourFromRings(std::move(rings), snap_);
}

void TGIS_Topology::RefuseRingsBelowTolerance(const T_Contour& contour, const std::string& operation) const
{
    // The tolerance grows with the operands' extent. A ring only a few
    // tolerances across loses its shape to the snapping, and with it an
    // area that no caller would take for rounding: better no answer than
    // that one. Rings of no more area than the tolerance leave every result
    // anyway; with a tolerance below 1/128 no other ring is that small.
    const double least = kRingTolerances * tolerance_;
    for (const T_ContourPart& part : contour.Parts) {
        const TGIS_Extent& e = part.Extent;
        // With a tolerance of 0.5 the limit is 4: a ring 3 by 3 is refused, while one 0.5 by 0.5,
        // of area 0.25, passes and later vanishes from the result.
        if (std::max(e.XMax - e.XMin, e.YMax - e.YMin) < least && std::fabs(part.Area) > tolerance_)
            throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDFEATURE,
                                 "topology " + operation + ": a ring smaller than the tolerance", part.PartIndex);
    }
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::PolygonFromContour(const T_Contour& contour, const TGIS_Shape& like) const
{
    auto r = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, like.Layer);
    contour.WriteToShape(*r);
    // FixShapeEx reads this flag: rings of a polygon that has it are not turned back to their
    // source orientation.
    r->IsTopologyClean = true;
    return r;
}

// --------------------------------------------------------------------------- dispatch

std::unique_ptr<TGIS_Shape> TGIS_Topology::RewrittenAlone(const TGIS_Shape* polygon)
{
    // Rewritten through its contour, so that the answer is as clean as any
    // overlay's: self-crossing rings read by the even-odd rule.
    std::unique_ptr<TGIS_Shape> copy = polygon->CreateCopy();
    FixShape(copy.get(), false);
    if (copy->IsEmpty)
        return nullptr;
    return copy;
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::OverlaidAlone(TGIS_Shape* shape, bool fix)
{
    if (shape->ShapeType != gisShapeTypePolygon)
        return Copy(shape);
    GisTopologyCheckCoordinates(shape);
    // Changes the caller's shape, whereas RewrittenAlone works on a copy.
    if (fix)
        FixShape(shape, false);
    return RewrittenAlone(shape);
}

// Settles missing operands first, then checks the coordinates and then chooses by the types. The
// operands are not const because `fix` repairs polygons in place before they are combined.
std::unique_ptr<TGIS_Shape> TGIS_Topology::Combine(TGIS_Shape* a, TGIS_Shape* b, std::uint8_t operation, bool fix)
{
    // An empty shape holds no more than nil does, and answers the same;
    // but the other operand then comes out as any overlay gives it (a nil
    // operand gives a plain copy).
    const bool emptyA = a && a->IsEmpty, emptyB = b && b->IsEmpty;
    if (emptyA)
        a = nullptr;
    if (emptyB)
        b = nullptr;
    if (!a && !b)
        return nullptr;
    if (!a) {
        // Without A, only the union and the symmetric difference have something to give, namely B;
        // the intersection and A minus B are empty.
        if (operation != 0 && operation != 3)
            return nullptr;
        return emptyA ? OverlaidAlone(b, fix) : Copy(b);
    }
    if (!b) {
        // Without B, each operation but the intersection leaves A.
        if (operation == 1)
            return nullptr;
        return emptyB ? OverlaidAlone(a, fix) : Copy(a);
    }
    if (operation > 3)
        return nullptr;
    GisTopologyCheckCoordinates(a);
    GisTopologyCheckCoordinates(b);
    const std::uint8_t ta = a->ShapeType, tb = b->ShapeType;
    auto fixed = [&](TGIS_Shape* s) {
        if (fix && s->ShapeType == gisShapeTypePolygon)
            FixShape(s, false);
    };
    if (IsPoints(a) && IsPoints(b)) {
        if (ta == gisShapeTypePoint && tb == gisShapeTypePoint)
            return CombinePoints(a, b, operation);
        if (ta == gisShapeTypePoint)
            return CombinePointMultiPoint(a, b, operation);
        // CombinePointMultiPoint takes the point first. Swapping the operands is harmless for the
        // symmetric operations, but a multipoint minus a point needs a method of its own.
        if (tb == gisShapeTypePoint)
            return operation == 2 ? SubtractPoint(a, b) : CombinePointMultiPoint(b, a, operation);
        return CombineMultiPoints(a, b, operation);
    }
    if (ta == gisShapeTypePolygon && tb == gisShapeTypePolygon) {
        fixed(a);
        fixed(b);
        return CombinePolygons(a, b, operation);
    }
    if (ta == gisShapeTypeArc && tb == gisShapeTypeArc)
        return CombineArcs(a, b, operation);
    // Points are lower than arcs and polygons, and arcs lower than polygons. Pairs of the same
    // dimension have already returned above, so for known types a false here means that b is the
    // lower one.
    const bool aLower = IsPoints(a) || (ta == gisShapeTypeArc && tb == gisShapeTypePolygon);
    const bool known = (ta >= gisShapeTypePoint && ta <= gisShapeTypePolygon) &&
                       (tb >= gisShapeTypePoint && tb <= gisShapeTypePolygon);
    if (!known)
        return nullptr;
    fixed(a);
    fixed(b);
    // The last argument keeps the original order, which MixedUnion needs to tell low minus high
    // from high minus low.
    return aLower ? MixedUnion(a, b, operation, true) : MixedUnion(b, a, operation, false);
}

// Shapes of different dimensions. The intersection is the lower one's part
// inside the higher one; the higher minus the lower is the higher one; the
// union and the symmetric difference are the higher one when the lower lies
// within it, and otherwise no single shape of the kernel.
std::unique_ptr<TGIS_Shape> TGIS_Topology::MixedUnion(const TGIS_Shape* low, const TGIS_Shape* high,
                                                      std::uint8_t operation, bool lowFirst)
{
    auto withLow = [&](std::uint8_t op) -> std::unique_ptr<TGIS_Shape> {
        if (high->ShapeType == gisShapeTypePolygon)
            return IsPoints(low) ? CombinePointsPolygon(low, high, op) : CombineArcPolygon(low, high, op);
        return CombinePointsArc(low, high, op);
    };
    switch (operation) {
    case 1: return withLow(1);
    case 2: return lowFirst ? withLow(2) : Copy(high);
    default:
        // The difference serves only as a test: anything left of the lower shape lies outside the
        // higher one. A point outside a polygon makes the union raise; a point inside gives a copy
        // of the polygon.
        if (withLow(2))
            throw EGIS_Exception(GIS_RS_ERR_WRONGSHAPE, "", 0);
        return Copy(high);
    }
}

// --------------------------------------------------------------------------- polygons and arcs

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePolygons(const TGIS_Shape* a, const TGIS_Shape* b,
                                                           std::uint8_t operation)
{
    GisTopologyCheckCoordinates(a);
    GisTopologyCheckCoordinates(b);
    // Must precede the contours: they are built with snap_, which this call may change.
    PrepareTolerance(a, b);
    auto ca = T_Contour::CreateFromPolygon(*a, snap_, false);
    auto cb = T_Contour::CreateFromPolygon(*b, snap_, false);
    // A degenerate operand counts as nil.
    const bool emptyA = ca->VertexCount() == 0, emptyB = cb->VertexCount() == 0;
    if (emptyA && emptyB)
        return nullptr;
    // The other polygon goes through RewrittenAlone rather than a plain copy, so that the answer
    // is rewritten like any overlay's.
    if (emptyA)
        return operation == 0 || operation == 3 ? RewrittenAlone(b) : nullptr;
    if (emptyB)
        return operation == 1 ? nullptr : RewrittenAlone(a);
    static const char* const names[4] = {"union", "intersection", "difference", "symmetric difference"};
    const std::string name = operation < 4 ? names[operation] : "overlay";
    RefuseRingsBelowTolerance(*ca, name);
    RefuseRingsBelowTolerance(*cb, name);
    // True only when no enclosing list union reports progress already. The single noding then
    // covers 0 to 100 by itself, and progress is switched off again afterwards.
    const bool own = !progressEnabled_ && OnBusy;
    if (own) {
        progressEnabled_ = true;
        progressPosition_ = 0;
        progressEnd_ = 100;
        progressStep_ = 100;
    }
    std::unique_ptr<T_Contour> r = OverlayContours(*ca, cb.get(), operation, name);
    if (own) {
        progressEnabled_ = false;
        EndBusy();
    }
    if (!r)
        return nullptr;
    return PolygonFromContour(*r, *a);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineArcPolygon(const TGIS_Shape* arc, const TGIS_Shape* polygon,
                                                             std::uint8_t operation)
{
    GisTopologyCheckCoordinates(arc);
    GisTopologyCheckCoordinates(polygon);
    PrepareTolerance(arc, polygon);
    auto ca = T_Contour::CreateFromArc(*arc, snap_);
    if (ca->VertexCount() == 0)
        return nullptr;
    auto cb = T_Contour::CreateFromPolygon(*polygon, snap_, false);
    // A polygon without vertices takes nothing away, so the difference is the whole arc and the
    // intersection is empty.
    if (cb->VertexCount() == 0)
        return operation == 2 ? PlainArcCopy(arc) : nullptr;
    if (operation != 1 && operation != 2)
        return nullptr;
    T_OverlayGraph graph(fine_, Widened(GisExtentUnion(ca->Extent, cb->Extent), snap_));
    graph.AddContour(*ca, 0);
    graph.AddContour(*cb, 1);
    if (!NodeWithProgress(graph, "arc overlay"))
        return nullptr;
    auto result = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, 0, arc->Layer);
    result->Lock(1);
    for (const T_OverlayGraph::Path& path : graph.Paths()) {
        // The polygon's paths are needed only as edges to cut and test against; the result follows
        // the arc's own chains in their order.
        if (path.Operand != 0)
            continue;
        // Tells whether the last edge was kept. Edges kept, kept, dropped, kept give two parts, of
        // three points and of two.
        bool open = false;
        for (std::size_t i = 0; i + 1 < path.Vertices.size(); ++i) {
            const std::int32_t u = path.Vertices[i], v = path.Vertices[i + 1];
            int onA = 0, onB = 0;
            graph.EdgeCounts(u, v, onA, onB);
            // An edge that runs along the polygon's boundary counts as inside without a further
            // test, so it belongs to the intersection and not to the difference.
            bool inside = onB > 0;
            if (!inside) {
                const TGIS_Point& p = graph.At(u);
                const TGIS_Point& q = graph.At(v);
                // One point decides for the whole edge, because after the noding no edge passes
                // through the boundary between its ends. The midpoint is used since the ends may
                // lie on it.
                inside = graph.InsideOperand(GisPoint(p.X + (q.X - p.X) / 2, p.Y + (q.Y - p.Y) / 2), 1);
            }
            const bool keep = operation == 1 ? inside : !inside;
            if (!keep) {
                open = false;
                continue;
            }
            if (!open) {
                // The part starts with the edge's first vertex; the later edges of the run add
                // only their end.
                result->AddPart();
                result->AddPoint(graph.At(u));
                open = true;
            }
            result->AddPoint(graph.At(v));
        }
    }
    return Finished(std::move(result));
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineArcs(const TGIS_Shape* a, const TGIS_Shape* b, std::uint8_t operation)
{
    GisTopologyCheckCoordinates(a);
    GisTopologyCheckCoordinates(b);
    PrepareTolerance(a, b);
    auto ca = T_Contour::CreateFromArc(*a, snap_);
    auto cb = T_Contour::CreateFromArc(*b, snap_);
    const bool emptyA = ca->VertexCount() == 0, emptyB = cb->VertexCount() == 0;
    if (emptyA && emptyB)
        return nullptr;
    // An arc that collapsed to no vertices answers like nil does in Combine, except that the other
    // one comes back as a plain copy without a layer.
    if (emptyA)
        return operation == 0 || operation == 3 ? PlainArcCopy(b) : nullptr;
    if (emptyB)
        return operation == 1 ? nullptr : PlainArcCopy(a);
    T_OverlayGraph graph(fine_, Widened(GisExtentUnion(ca->Extent, cb->Extent), snap_));
    graph.AddContour(*ca, 0);
    graph.AddContour(*cb, 1);
    if (!NodeWithProgress(graph, "arc overlay"))
        return nullptr;
    // Runs of kept edges along each chain, in the chains' order: A's, then
    // B's for the union and the symmetric difference.
    struct Run {
        std::vector<std::int32_t> Vertices;
    };
    std::vector<Run> runs;
    std::vector<std::uint8_t> sharedTaken;
    for (int operand = 0; operand < 2; ++operand) {
        for (const T_OverlayGraph::Path& path : graph.Paths()) {
            if (path.Operand != operand)
                continue;
            bool open = false;
            for (std::size_t i = 0; i + 1 < path.Vertices.size(); ++i) {
                const std::int32_t u = path.Vertices[i], v = path.Vertices[i + 1];
                int onA = 0, onB = 0;
                graph.EdgeCounts(u, v, onA, onB);
                const bool shared = onA > 0 && onB > 0;
                bool keep = false;
                // Edges that both arcs share are taken from A alone. B gives its unshared ones, so
                // an edge common to both appears once in a union.
                if (operand == 0)
                    keep =
                        operation == 0 || (operation == 1 && shared) || ((operation == 2 || operation == 3) && !shared);
                else
                    keep = (operation == 0 || operation == 3) && !shared;
                if (!keep) {
                    open = false;
                    continue;
                }
                // A dropped edge ends the run, and the next kept one starts a new run from its own
                // first vertex.
                if (!open) {
                    runs.push_back(Run{{u}});
                    open = true;
                }
                runs.back().Vertices.push_back(v);
            }
        }
    }
    if (runs.empty())
        return nullptr;
    // A run that ends where exactly one other run starts, and no third run
    // meets, continues in it.
    std::vector<int> ends(graph.VertexTotal(), 0);
    for (const Run& r : runs) {
        ++ends[static_cast<std::size_t>(r.Vertices.front())];
        ++ends[static_cast<std::size_t>(r.Vertices.back())];
        for (std::size_t i = 1; i + 1 < r.Vertices.size(); ++i)
            ends[static_cast<std::size_t>(r.Vertices[i])] += 2;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].Vertices.empty())
            continue;
        for (bool merged = true; merged;) {
            merged = false;
            const std::int32_t end = runs[i].Vertices.back();
            // Exactly 2 at the end of an open run means that one other run ends or starts there
            // and nothing else passes. An end in the middle of another run counts 3 and is left
            // alone. A closed run meets itself and must not be continued.
            if (ends[static_cast<std::size_t>(end)] != 2 || end == runs[i].Vertices.front())
                break;
            for (std::size_t j = 0; j < runs.size(); ++j)
                if (j != i && !runs[j].Vertices.empty() && runs[j].Vertices.front() == end) {
                    // The shared vertex is left out, so {1, 2, 3} and {3, 4} become {1, 2, 3, 4}.
                    // The loop then looks again from the new end.
                    runs[i].Vertices.insert(runs[i].Vertices.end(), runs[j].Vertices.begin() + 1,
                                            runs[j].Vertices.end());
                    // An emptied run marks one that was joined; it is passed over here and when
                    // the parts are written.
                    runs[j].Vertices.clear();
                    merged = true;
                    break;
                }
        }
    }
    auto result = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, 0, a->Layer);
    result->Lock(1);
    for (const Run& r : runs) {
        if (r.Vertices.size() < 2)
            continue;
        result->AddPart();
        for (std::int32_t v : r.Vertices)
            result->AddPoint(graph.At(v));
    }
    return Finished(std::move(result));
}

// --------------------------------------------------------------------------- points

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointsPolygon(const TGIS_Shape* points, const TGIS_Shape* polygon,
                                                                std::uint8_t operation)
{
    // Only the intersection and the difference have a meaning here; MixedUnion builds the other
    // operations from the difference.
    if (operation != 1 && operation != 2)
        return nullptr;
    GisTopologyCheckCoordinates(points);
    GisTopologyCheckCoordinates(polygon);
    // Arcs come here too, through CombinePointsArc. An arc has no inside, so only closeness to its
    // line counts. The tolerance is used as it stands, since PrepareTolerance is not called.
    const bool closed = polygon->ShapeType == gisShapeTypePolygon;
    auto contour =
        closed ? T_Contour::CreateFromPolygon(*polygon, snap_, false) : T_Contour::CreateFromArc(*polygon, snap_);
    auto result = NewPointsShape(points);
    result->Lock(1);
    for (const auto& part : PointsOf(points)) {
        bool started = false;
        for (const TGIS_Point& p : part) {
            TGIS_Point working = p;
            const bool inside = closed && contour->IsPointInside(p);
            bool keep;
            if (operation == 1)
                keep = inside || contour->SnapToBoundary(working, p, tolerance_);
            else
                keep = !inside && !contour->SnapToBoundary(working, p, tolerance_);
            if (!keep)
                continue;
            // A part is opened for its first kept point, so that a source part that loses all its
            // points leaves no empty part behind.
            if (!started) {
                result->AddPart();
                started = true;
            }
            result->AddPoint(working);
        }
    }
    return Finished(std::move(result));
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointsArc(const TGIS_Shape* points, const TGIS_Shape* arc,
                                                            std::uint8_t operation)
{
    return CombinePointsPolygon(points, arc, operation);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombineMultiPoints(const TGIS_Shape* a, const TGIS_Shape* b,
                                                              std::uint8_t operation)
{
    const auto pa = PointsOf(a), pb = PointsOf(b);
    // The nearest point of `other` within the tolerance (the first exact one
    // ends the search); false when none.
    auto match = [&](const TGIS_Point& p, const std::vector<std::vector<TGIS_Point>>& other, TGIS_Point& found) {
        double best = -1;
        for (const auto& part : other)
            for (const TGIS_Point& q : part) {
                const double d = GisPointDistance(p, q);
                // A distance equal to the tolerance still matches, so with tolerance 0 equal
                // points do. Between equally near points the first one wins.
                if (d <= tolerance_ && (best < 0 || d < best)) {
                    best = d;
                    found = q;
                    if (d == 0)
                        return true;
                }
            }
        return best >= 0;
    };
    auto result = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, 0, a->Layer);
    result->Lock(1);
    // Walks one operand against the other. `choose` decides whether a point is taken and writes
    // the coordinates to add, and the part structure of `from` carries over.
    auto pass = [&](const std::vector<std::vector<TGIS_Point>>& from, const std::vector<std::vector<TGIS_Point>>& to,
                    auto&& choose) {
        for (const auto& part : from) {
            bool started = false;
            for (const TGIS_Point& p : part) {
                TGIS_Point q;
                const bool matched = match(p, to, q);
                TGIS_Point add;
                if (!choose(p, matched, q, add))
                    continue;
                if (!started) {
                    result->AddPart();
                    started = true;
                }
                result->AddPoint(add);
            }
        }
    };
    auto unmatched = [](const TGIS_Point& p, bool matched, const TGIS_Point&, TGIS_Point& add) {
        add = p;
        return !matched;
    };
    switch (operation) {
    case 0:
        pass(pa, pb, [](const TGIS_Point& p, bool, const TGIS_Point&, TGIS_Point& add) {
            add = p;
            return true;
        });
        // The union takes all of A and then only those points of B that match nothing in A.
        // Duplicates within one operand are not removed.
        pass(pb, pa, unmatched);
        break;
    case 1:
        pass(pa, pb, [](const TGIS_Point&, bool matched, const TGIS_Point& q, TGIS_Point& add) {
            // The intersection takes B's coordinates: with a tolerance of 0.5, (0, 0) in A and
            // (0.3, 0) in B give (0.3, 0). Two points of A near the same point of B add it twice.
            add = q;
            return matched;
        });
        break;
    case 2: pass(pa, pb, unmatched); break;
    case 3:
        pass(pa, pb, unmatched);
        pass(pb, pa, unmatched);
        break;
    default: break;
    }
    return Finished(std::move(result));
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePointMultiPoint(const TGIS_Shape* point, const TGIS_Shape* multiPoint,
                                                                  std::uint8_t operation)
{
    if (point->IsEmpty)
        return operation == 0 || operation == 3 ? Copy(multiPoint) : nullptr;
    const TGIS_Point p = point->GetPoint(0, 0);
    std::vector<TGIS_Point> all, unmatched;
    const TGIS_Point* first = nullptr;
    for (const auto& part : PointsOf(multiPoint))
        for (const TGIS_Point& q : part) {
            all.push_back(q);
            if (GisPointDistance(p, q) <= tolerance_)
                continue;
            unmatched.push_back(q);
        }
    const bool anyMatch = unmatched.size() != all.size();
    // A separate pass after `all` is complete: `first` points into that vector, and adding more
    // points could move its contents.
    for (const TGIS_Point& q : all)
        if (GisPointDistance(p, q) <= tolerance_) {
            first = &q;
            break;
        }
    std::vector<TGIS_Point> out;
    switch (operation) {
    case 0:
        out = all;
        // A matched point is represented by the multipoint's own vertices, so p is added only when
        // nothing lies near it.
        if (!anyMatch)
            out.push_back(p);
        break;
    case 1:
        // The first match in the multipoint's order, not the nearest one.
        if (first)
            out.push_back(*first);
        break;
    case 2:
        if (!anyMatch)
            out.push_back(p);
        break;
    case 3:
        // The point cancels all the vertices near it. With tolerance 0.5, (0, 0) against (0, 0),
        // (0.1, 0) and (5, 0) leaves (5, 0), which comes out as a point shape.
        out = unmatched;
        if (!anyMatch)
            out.push_back(p);
        break;
    default: break;
    }
    return MultiPointOrPoint(out, point->Layer);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::SubtractPoint(const TGIS_Shape* multiPoint, const TGIS_Shape* point)
{
    if (point->IsEmpty)
        return Copy(multiPoint);
    const TGIS_Point p = point->GetPoint(0, 0);
    std::vector<TGIS_Point> out;
    for (const auto& part : PointsOf(multiPoint))
        for (const TGIS_Point& q : part)
            if (GisPointDistance(p, q) > tolerance_)
                out.push_back(q);
    return MultiPointOrPoint(out, multiPoint->Layer);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::CombinePoints(const TGIS_Shape* p, const TGIS_Shape* q,
                                                         std::uint8_t operation)
{
    if (p->IsEmpty || q->IsEmpty) {
        // The other operand alone, as Combine answers for nil.
        const TGIS_Shape* alone = p->IsEmpty ? q : p;
        // p alone survives all operations but the intersection; q alone survives only the union
        // and the symmetric difference.
        const bool keep = p->IsEmpty ? operation == 0 || operation == 3 : operation != 1;
        return keep && !alone->IsEmpty ? Copy(alone) : nullptr;
    }
    const TGIS_Point a = p->GetPoint(0, 0), b = q->GetPoint(0, 0);
    const bool same = GisPointDistance(a, b) <= tolerance_;
    switch (operation) {
    // Two points taken as the same are represented by the first one's coordinates.
    case 0: return same ? MultiPointOrPoint({a}, p->Layer) : MultiPointOrPoint({a, b}, p->Layer);
    case 1: return same ? MultiPointOrPoint({a}, p->Layer) : nullptr;
    case 2: return same ? nullptr : MultiPointOrPoint({a}, p->Layer);
    case 3: return same ? nullptr : MultiPointOrPoint({a, b}, p->Layer);
    default: return nullptr;
    }
}

// --------------------------------------------------------------------------- list union

std::unique_ptr<TGIS_Shape> TGIS_Topology::UnionShapeList(const std::vector<TGIS_Shape*>& list, bool)
{
    std::vector<TGIS_Shape*> shapes;
    for (TGIS_Shape* s : list)
        if (s)
            shapes.push_back(s);
    if (shapes.empty())
        return nullptr;
    // The first shape decides: if it is a polygon, the others must be polygons too, because
    // UnionPolygonList builds closed contours from all of them.
    if (shapes.front()->ShapeType == gisShapeTypePolygon) {
        for (TGIS_Shape* s : shapes)
            if (s->ShapeType != gisShapeTypePolygon)
                throw EGIS_Exception(GIS_RS_ERR_WRONGSHAPE, "", 0);
        return UnionPolygonList(shapes);
    }
    // Other types, pairwise through Combine.
    std::vector<std::unique_ptr<TGIS_Shape>> level;
    // Copies, so that the levels own what they hold and the caller's shapes stay as they are.
    for (TGIS_Shape* s : shapes)
        level.push_back(s->CreateCopy());
    int position = progressPosition_;
    while (level.size() > 1) {
        std::vector<std::unique_ptr<TGIS_Shape>> next;
        // Neighbours are united pair by pair and an odd last one moves up unchanged: 5 shapes
        // become 3, then 2, then 1.
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            next.push_back(Combine(level[i].get(), level[i + 1].get(), 0, false));
            if (OnBusy) {
                if (Busy(position, progressEnd_)) {
                    EndBusy();
                    return nullptr;
                }
                ++position;
            }
        }
        if (level.size() % 2)
            next.push_back(std::move(level.back()));
        // Nil results are taken out between the levels, so the next one starts with real shapes;
        // the list may end up empty.
        next.erase(std::remove(next.begin(), next.end(), nullptr), next.end());
        level.swap(next);
    }
    EndBusy();
    if (level.empty())
        return nullptr;
    return std::move(level.front());
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::UnionPolygonList(const std::vector<TGIS_Shape*>& shapes)
{
    const int count = static_cast<int>(shapes.size());
    const int base = progressPosition_;
    // A step set beforehand means that this union is one stage of a longer job and may use only
    // that many positions. Without one it counts from 0 to the number of shapes.
    const bool standAlone = progressStep_ == 0;
    int range;
    if (standAlone) {
        progressEnd_ = count;
        range = count;
        progressPosition_ = 0;
    } else {
        range = progressStep_;
        progressStep_ = 0;
    }
    const bool wasEnabled = progressEnabled_;
    if (OnBusy) {
        progressEnabled_ = true;
        Busy(progressPosition_, progressEnd_);
        abort_ = false;
    }
    // Puts the progress flag back on each way out, including an exception from the coordinate
    // check or the overlay.
    struct Restore {
        TGIS_Topology* self;
        bool enabled;
        ~Restore() { self->progressEnabled_ = enabled; }
    } restore{this, wasEnabled};

    for (TGIS_Shape* s : shapes)
        GisTopologyCheckCoordinates(s);
    // The tolerance of the widest shape.
    TGIS_Shape* widest = shapes.front();
    double widestSize = -1;
    for (TGIS_Shape* s : shapes) {
        const TGIS_Extent e = s->GetExtent();
        const double size = std::max(e.XMax - e.XMin, e.YMax - e.YMin);
        if (size > widestSize) {
            widest = s;
            widestSize = size;
        }
    }
    // One tolerance for the whole list, taken from the shape with the longest side, so that all
    // contours are made with the same snap_ and can be united in any order.
    PrepareTolerance(widest, nullptr);

    // Slows the counter down to match the positions; at least 1, because the logarithm of a single
    // shape is 0 and it serves as a divisor. For 100 shapes it is 6.
    const int log2Count = std::max(1, static_cast<int>(std::floor(std::log2(count))));
    int counter = 0;
    auto aborted = [&]() {
        if (!progressEnabled_)
            return false;
        // Must be asked right after each unite: a stopped noding gives nil, which would otherwise
        // pass for an empty contour and drop its shapes from the union.
        if (abort_) {
            progressEnabled_ = false;
            EndBusy();
            return true;
        }
        ++counter;
        progressPosition_ = counter / log2Count + base;
        return false;
    };
    auto unite = [&](std::unique_ptr<T_Contour> a, std::unique_ptr<T_Contour> b) -> std::unique_ptr<T_Contour> {
        // Nil stands for no region, so the other contour passes through without being noded.
        if (!a)
            return b;
        if (!b)
            return a;
        return OverlayContours(*a, b.get(), 0, "union");
    };
    auto contourOf = [&](const TGIS_Shape* s) -> std::unique_ptr<T_Contour> {
        auto c = T_Contour::CreateFromPolygon(*s, snap_, false);
        if (c->VertexCount() == 0)
            return nullptr;
        return c;
    };

    std::vector<std::unique_ptr<T_Contour>> level;
    // From 8 shapes on, every second pair is united at once with the pair before it. The 8 shapes
    // leave two contours after this loop instead of four, so fewer are held at a time.
    const bool pairsOfPairs = count >= 8;
    for (int i = 0; i < count / 2; ++i) {
        auto r = unite(contourOf(shapes[static_cast<std::size_t>(2 * i)]),
                       contourOf(shapes[static_cast<std::size_t>(2 * i + 1)]));
        if (aborted())
            return nullptr;
        if (pairsOfPairs && i % 2 == 1) {
            level.back() = unite(std::move(level.back()), std::move(r));
            if (aborted())
                return nullptr;
        } else {
            // A nil is pushed as well. The next odd i unites with level.back(), which has to be
            // the entry of the pair just before it, so nil entries are removed only after the
            // loop.
            level.push_back(std::move(r));
        }
    }
    if (count % 2)
        level.push_back(contourOf(shapes.back()));
    level.erase(std::remove(level.begin(), level.end(), nullptr), level.end());
    while (level.size() > 1) {
        const int passStart = progressPosition_;
        const int log2Pass = std::max(1, static_cast<int>(std::floor(std::log2(level.size()))));
        const std::size_t pairs = level.size() / 2;
        std::vector<std::unique_ptr<T_Contour>> next;
        for (std::size_t i = 0; i < pairs; ++i) {
            // With two pairs left, the second noding gets the rest of the range as its step: base
            // 0, range 16 and position 12 give 4. The display then moves within this long noding,
            // and NodeWithProgress clears the step again.
            if (progressEnabled_ && pairs == 2 && i == 1)
                progressStep_ = std::max(0, base + range - progressPosition_);
            next.push_back(unite(std::move(level[2 * i]), std::move(level[2 * i + 1])));
            if (progressEnabled_) {
                if (abort_) {
                    progressEnabled_ = false;
                    EndBusy();
                    return nullptr;
                }
                ++counter;
                // The divisor changes from pass to pass; the maximum keeps the position from
                // falling below where this pass began.
                progressPosition_ = std::max(passStart, counter / log2Pass + base + static_cast<int>(i / 2));
            }
        }
        // The odd contour moves up and is united in a later pass.
        if (level.size() % 2)
            next.push_back(std::move(level.back()));
        next.erase(std::remove(next.begin(), next.end(), nullptr), next.end());
        level.swap(next);
    }
    if (progressEnabled_) {
        if (standAlone) {
            EndBusy();
            progressEnabled_ = false;
        } else {
            // Ends exactly at the end of the share this union was given, whatever the counting
            // reached, so that the next stage starts at the right place.
            progressPosition_ = base + range;
        }
    }
    if (level.size() != 1)
        return nullptr;
    // The result starts as a copy of the first shape and has the united rings written into it; the
    // shapes of the list are not changed.
    std::unique_ptr<TGIS_Shape> r = shapes.front()->CreateCopy();
    level.front()->WriteToShape(*r);
    r->IsTopologyClean = true;
    return r;
}

// --------------------------------------------------------------------------- repair

TGIS_Shape* TGIS_Topology::FixShapeEx(TGIS_Shape* shape, bool makeNew, bool& changed)
{
    // Gives the repaired shape itself, or with makeNew a new one. Nil means nothing to repair by
    // type: only arcs and polygons are handled. `changed` tells whether the geometry differs from
    // what was passed in.
    changed = false;
    if (!shape || (shape->ShapeType != gisShapeTypePolygon && shape->ShapeType != gisShapeTypeArc))
        return nullptr;
    // A mapped shape cannot be written in place, but it can still be repaired into a new one.
    if (!makeNew && shape->IsMapped)
        throw EGIS_Exception(GIS_RS_ERR_NOEDITABLE, "", 0);
    GisTopologyCheckCoordinates(shape);
    PrepareTolerance(shape, nullptr);
    const bool polygon = shape->ShapeType == gisShapeTypePolygon;
    auto source =
        polygon ? T_Contour::CreateFromPolygon(*shape, snap_, false) : T_Contour::CreateFromArc(*shape, snap_);
    // Raw rings, in their source order and orientation.
    if (polygon && !shape->IsTopologyClean)
        for (T_ContourPart& part : source->Parts)
            if (part.Reversed)
                part.Reverse();
    std::unique_ptr<T_Contour> fixed = std::make_unique<T_Contour>();
    fixed->Closed = polygon;
    fixed->SnapDistance = snap_;
    bool rebuilt = false;
    if (polygon) {
        T_OverlayGraph graph(fine_, Widened(source->Extent, snap_));
        graph.AddContour(*source, 0);
        graph.Node(nullptr, "repair");
        // Rings that neither cross nor touch anything keep their vertices
        // and order; only their orientation follows their nesting.
        std::vector<char> seen(graph.VertexTotal(), 0);
        // A ring is untouched when its path has as many vertices as before and no vertex occurs
        // twice in any ring. A ring of 4 points with two crossing sides gets the crossing twice,
        // which makes 6, and goes to the rebuilding branch.
        bool simple = graph.Paths().size() == source->Parts.size();
        for (std::size_t k = 0; simple && k < graph.Paths().size(); ++k) {
            const auto& path = graph.Paths()[k];
            simple = path.Vertices.size() == source->Parts[k].Points.size();
            for (std::int32_t v : path.Vertices) {
                if (seen[static_cast<std::size_t>(v)])
                    simple = false;
                seen[static_cast<std::size_t>(v)] = 1;
            }
        }
        if (simple) {
            for (std::size_t k = 0; k < source->Parts.size(); ++k) {
                T_ContourPart part = source->Parts[k];
                // Counts the rings around this one. Even depths, 0 for an outer ring and 2 for an
                // island in a hole, must run clockwise, which is a negative area here; odd depths
                // are holes and run the other way. One point is enough to test, since these rings
                // do not meet.
                int depth = 0;
                for (std::size_t j = 0; j < source->Parts.size(); ++j)
                    if (j != k && GisIsExtentInside(part.Extent, source->Parts[j].Extent) &&
                        InsideRing(source->Parts[j].Points, part.Points.front()))
                        ++depth;
                const bool wantClockwise = depth % 2 == 0;
                if ((part.Area < 0) != wantClockwise)
                    part.Reverse();
                fixed->Parts.push_back(std::move(part));
            }
        } else {
            // Rings that cross or touch are replaced by the outline of their region. Vertices and
            // part order may then differ from the source.
            auto rings = graph.Region(T_OverlayOp::First, tolerance_);
            fixed = ContourFromRings(std::move(rings), snap_);
            rebuilt = true;
        }
    } else {
        // Each chain loses the loops it makes through itself: a loop becomes
        // a part of its own, from the crossing back to it.
        std::vector<T_ContourPart> loops;
        for (const T_ContourPart& part : source->Parts) {
            T_Contour one;
            one.Closed = false;
            one.Parts.push_back(part);
            one.RecomputeExtent();
            T_OverlayGraph graph(fine_, Widened(part.Extent, snap_));
            graph.AddContour(one, 0);
            graph.Node(nullptr, "repair");
            if (graph.Paths().empty())
                continue;
            const auto& vertices = graph.Paths().front().Vertices;
            // A different count means that the noding added or removed vertices, which already
            // changes the shape even without a loop.
            if (vertices.size() != part.Points.size())
                rebuilt = true;
            // For each graph vertex, its place in the chain built so far, or -1 when it is not in
            // it.
            std::vector<std::int32_t> position(graph.VertexTotal(), -1);
            std::vector<std::int32_t> chain;
            for (std::int32_t v : vertices) {
                const std::int32_t at = position[static_cast<std::size_t>(v)];
                // The chain has come back to a vertex. For a b c d b e, the second b cuts out the
                // loop b c d b, the chain shrinks to a b and goes on to a b e.
                if (at >= 0) {
                    T_ContourPart loop;
                    for (std::size_t k = static_cast<std::size_t>(at); k < chain.size(); ++k) {
                        loop.Points.push_back(graph.At(chain[k]));
                        // The loop's own vertices leave the chain and must be free to occur again.
                        // The crossing keeps its place, as it stays in the chain.
                        if (k > static_cast<std::size_t>(at))
                            position[static_cast<std::size_t>(chain[k])] = -1;
                    }
                    loop.Points.push_back(graph.At(v));
                    loop.ComputeExtent();
                    loops.push_back(std::move(loop));
                    // Keeps everything up to and including the crossing, from which the next
                    // vertex continues.
                    chain.resize(static_cast<std::size_t>(at) + 1);
                    rebuilt = true;
                    continue;
                }
                position[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(chain.size());
                chain.push_back(v);
            }
            // A chain that closes on itself ends here with one vertex; its loop already holds all
            // the points.
            if (chain.size() < 2)
                continue;
            T_ContourPart out;
            for (std::int32_t v : chain)
                out.Points.push_back(graph.At(v));
            out.ComputeExtent();
            fixed->Parts.push_back(std::move(out));
        }
        // The loops come after all the chains, so the parts of the result can be in another order
        // than in the source.
        for (T_ContourPart& loop : loops)
            fixed->Parts.push_back(std::move(loop));
    }
    fixed->RecomputeExtent();

    changed = rebuilt;
    if (!changed) {
        std::int64_t points = 0;
        for (const T_ContourPart& part : fixed->Parts) {
            // A polygon's shape stores the closing point that the contour leaves out: a triangle
            // counts 3 + 1 = 4.
            points += static_cast<std::int64_t>(part.Points.size()) + (polygon ? 1 : 0);
            changed = changed || part.Reversed;
        }
        // Catches what the flags above miss, such as repeated points or whole parts that were
        // dropped while the contour was made.
        changed = changed || points != shape->GetNumPoints() ||
                  static_cast<std::int64_t>(fixed->Parts.size()) != shape->GetNumParts();
    }
    shape->IsTopologyClean = true;
    if (makeNew) {
        std::unique_ptr<TGIS_Shape> r;
        if (polygon)
            r = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, shape->Layer);
        else
            r = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, 0, shape->Layer);
        fixed->WriteToShape(*r);
        // Ownership passes to the caller, who has to delete the new shape; the return below gives
        // back the caller's own object instead.
        return r.release();
    }
    fixed->WriteToShape(*shape);
    return shape;
}
