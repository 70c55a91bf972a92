/*
 * Reads polygon rings or lines into point lists without near duplicates and answers questions
 * about them: whether a point is inside or on the boundary, which segments meet a box, and what is
 * left of a contour within a window. Point tests go from cheap to exact: first the extent, then an
 * optional raster picture of the shape, then the segments themselves, found through a grid if one
 * exists and by a full walk otherwise. The grid is built on first demand and kept, so the parts
 * must be final by then. The window clip takes the segment list of SegmentsMeeting and relies on
 * its order.
 */
#include "vector/topology_contour.h"

#include <algorithm>
#include <cmath>

#include <QImage>

#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_polygon.h"

namespace {

constexpr int kRasterSize = 512;
// Blank pixels kept around the drawn shape; RasterAnswer has to add the same margin when it turns
// coordinates into pixels.
constexpr int kRasterMargin = 2;

double Dist(const TGIS_Point& a, const TGIS_Point& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

TGIS_Extent ExtentOf(const std::vector<TGIS_Point>& points)
{
    TGIS_Extent e = GisEmptyExtent();
    if (points.empty())
        return e;
    e = GisExtent(points[0].X, points[0].Y, points[0].X, points[0].Y);
    for (const TGIS_Point& p : points) {
        e.XMin = std::min(e.XMin, p.X);
        e.XMax = std::max(e.XMax, p.X);
        e.YMin = std::min(e.YMin, p.Y);
        e.YMax = std::max(e.YMax, p.Y);
    }
    return e;
}

// Whatever lies within d of something in the box passes this test, so a false answer rules out the
// whole box without measuring a distance.
bool InWidened(const TGIS_Extent& e, const TGIS_Point& p, double d)
{
    return p.X >= e.XMin - d && p.X <= e.XMax + d && p.Y >= e.YMin - d && p.Y <= e.YMax + d;
}

// The points of one source part with near duplicates of the last kept point
// skipped; `count` points are read from the part.
std::vector<TGIS_Point> ReadPart(const TGIS_Shape& shape, std::int32_t part, std::int32_t count, double fineSnap)
{
    std::vector<TGIS_Point> points;
    points.reserve(static_cast<std::size_t>(count));
    std::int32_t i = 0;
    shape.ForEachPartPoint(part, [&](double x, double y) {
        // The walk cannot be stopped from here, so points past count are just ignored; that is how
        // a polygon's closing point is left out.
        if (i++ >= count)
            return;
        const TGIS_Point p = GisPoint(x, y);
        if (!points.empty()) {
            const double dx = p.X - points.back().X, dy = p.Y - points.back().Y;
            // The distance is taken from the last kept point, not the last read one, so many tiny
            // steps still add up. With fineSnap 0.9 and x = 0, 0.5, 1.0 the middle point goes and
            // 1.0 stays.
            if (dx * dx + dy * dy < fineSnap * fineSnap)
                return;
        }
        // Catches exact repeats when fineSnap is 0, where the strict comparison above drops
        // nothing.
        if (points.empty() || !(p.X == points.back().X && p.Y == points.back().Y))
            points.push_back(p);
    });
    return points;
}

} // namespace

// Adds up the cross products of a triangle fan and does not halve the sum, so the result is twice
// the signed area, positive for counter-clockwise rings. The unit square from (0, 0)
// counter-clockwise gives 1 + 1 = 2. Fewer than three points give 0.
double GisTopologyRingArea(const std::vector<TGIS_Point>& points)
{
    const std::size_t n = points.size();
    if (n < 3)
        return 0;
    // Relative to the first point, so that large coordinates keep their
    // precision.
    const TGIS_Point o = points[0];
    double sum = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double ax = points[i].X - o.X, ay = points[i].Y - o.Y;
        const double bx = points[i + 1].X - o.X, by = points[i + 1].Y - o.Y;
        sum += ax * by - ay * bx;
    }
    return sum;
}

// Solves for the positions s along a and t along b, both of which must lie in [0, 1], so touching
// ends count. For (0, 0)-(4, 4) and (0, 2)-(4, 2) den is -16, s and t are both 0.5 and the
// crossing is (2, 2). On false, crossing is left as it was.
bool GisTopologySegmentCrossing(const TGIS_Point& a1, const TGIS_Point& a2, const TGIS_Point& b1, const TGIS_Point& b2,
                                TGIS_Point& crossing)
{
    const double den = (a2.X - a1.X) * (b2.Y - b1.Y) - (a2.Y - a1.Y) * (b2.X - b1.X);
    // Parallel segments end here, including those that lie on one line and overlap.
    if (den == 0)
        return false;
    const double s = ((a1.Y - b1.Y) * (b2.X - b1.X) - (a1.X - b1.X) * (b2.Y - b1.Y)) / den;
    const double t = ((a1.Y - b1.Y) * (a2.X - a1.X) - (a1.X - b1.X) * (a2.Y - a1.Y)) / den;
    // Written as a negation so that a NaN position is rejected too.
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1))
        return false;
    // Computed along a, so a horizontal or vertical a is met exactly, its difference being 0; only
    // b needs the correction below.
    crossing = GisPoint(a1.X + s * (a2.X - a1.X), a1.Y + s * (a2.Y - a1.Y));
    // A crossing of a horizontal or vertical segment lies on it exactly,
    // whichever of the two segments it was computed along.
    if (b1.Y == b2.Y && crossing.Y != b1.Y)
        crossing.Y = b1.Y;
    if (b1.X == b2.X && crossing.X != b1.X)
        crossing.X = b1.X;
    return true;
}

void T_ContourPart::ComputeArea() { Area = GisTopologyRingArea(Points); }

void T_ContourPart::ComputeExtent() { Extent = ExtentOf(Points); }

// The area changes only its sign and the extent not at all, so neither is computed again. Reversed
// flips each time, so two calls restore the part.
void T_ContourPart::Reverse()
{
    std::reverse(Points.begin(), Points.end());
    Area = -Area;
    Reversed = !Reversed;
}

// Segments filed by the grid cells their boxes cover.
struct T_Contour::SegmentGrid {
    TGIS_Point Origin{0, 0};
    double CellX = 0, CellY = 0;
    std::int32_t Columns = 1, Rows = 1;
    // The first flat segment number of each part.
    std::vector<std::int32_t> PartStart;
    // Cell c holds Items[Start[c] .. Start[c + 1]).
    std::vector<std::int32_t> Start, Items;
    // Per segment: the query that last reported it.
    mutable std::vector<std::uint32_t> Seen;
    // Goes up with each query, so old marks in Seen lapse without being cleared. It is mutable
    // because const lookups write it, which means that two lookups on one contour must not run at
    // the same time.
    mutable std::uint32_t Query = 0;

    // Clamps before the cast, so that positions off the grid land in its border cells and large
    // values cannot overflow the integer. With 4 columns of 2.5, x = 10 gives 4 and is clamped to
    // column 3. A cell size of 0 stands for a single column.
    std::int32_t Column(double x) const
    {
        const double f = CellX > 0 ? (x - Origin.X) / CellX : 0;
        return static_cast<std::int32_t>(std::clamp(f, 0.0, Columns - 1.0));
    }
    std::int32_t Row(double y) const
    {
        const double f = CellY > 0 ? (y - Origin.Y) / CellY : 0;
        return static_cast<std::int32_t>(std::clamp(f, 0.0, Rows - 1.0));
    }
};

// Defined here because destroying or moving the grid pointer needs the complete SegmentGrid, which
// only this file has.
T_Contour::T_Contour() = default;
T_Contour::~T_Contour() = default;
T_Contour::T_Contour(T_Contour&&) noexcept = default;
T_Contour& T_Contour::operator=(T_Contour&&) noexcept = default;

// Returns a contour without parts, not null, when the shape is empty or no ring survives. Rings
// are cleaned first, then measured, and finally turned together if the shape is not marked clean.
std::unique_ptr<T_Contour> T_Contour::CreateFromPolygon(const TGIS_Shape& shape, double snap, bool useRaster)
{
    auto c = std::make_unique<T_Contour>();
    c->Closed = true;
    c->SnapDistance = snap;
    // Slightly below the snap distance for dropping points along a part; the gap between a ring's
    // two ends is held to the full distance further down.
    c->FineSnapDistance = 0.9 * snap;
    c->BoundaryTolerance = 0.05 * snap;
    if (useRaster)
        c->DrawRaster(shape);
    if (shape.IsEmpty)
        return c;
    const std::int32_t parts = shape.GetNumParts();
    c->Parts.reserve(static_cast<std::size_t>(std::max(parts, 0)));
    for (std::int32_t p = 0; p < parts; ++p) {
        // A triangle is stored as four points, the closing one included, so three or fewer cannot
        // enclose anything.
        const std::int32_t size = shape.GetPartSize(p);
        if (size <= 3)
            continue;
        // The stored closing point is not read as a vertex.
        T_ContourPart part;
        part.Points = ReadPart(shape, p, size - 1, c->FineSnapDistance);
        // The ring closes from the last point to the first, so ends nearer than snap would leave a
        // tiny closing edge. Points are taken off the end, and a ring that falls below three is
        // dropped.
        while (part.Points.size() >= 3 && Dist(part.Points.front(), part.Points.back()) < snap)
            part.Points.pop_back();
        if (part.Points.size() < 3)
            continue;
        part.ComputeExtent();
        part.ComputeArea();
        // Numbers the kept parts, so it differs from the source part number once a ring has been
        // skipped.
        part.PartIndex = static_cast<std::int32_t>(c->Parts.size());
        c->Parts.push_back(std::move(part));
    }
    c->RecomputeExtent();
    if (!shape.IsTopologyClean && !c->Parts.empty()) {
        // The largest ring becomes an outer ring; the input's relative
        // orientation of the others is trusted.
        auto largest = std::max_element(c->Parts.begin(), c->Parts.end(), [](const auto& a, const auto& b) {
            return std::fabs(a.Area) < std::fabs(b.Area);
        });
        // Outer rings are clockwise here, with a negative area. If the largest is positive, all
        // parts are turned together: an outer ring of +200 with a hole of -50 becomes -200 and
        // +50.
        if (largest->Area > 0)
            for (T_ContourPart& part : c->Parts)
                part.Reverse();
    }
    return c;
}

// Draws the shape on a white picture, which RasterAnswer reads as 0 for inside, 255 for outside
// and anything between as undecided near an edge. The scale and the lower left corner of the
// projected extent are kept to turn points into pixels.
void T_Contour::DrawRaster(const TGIS_Shape& shape)
{
    raster_ = std::make_unique<QImage>(kRasterSize, kRasterSize, QImage::Format_Grayscale8);
    raster_->fill(255);
    shape.DrawOnBitmap(*raster_, kRasterMargin, rasterScale_);
    const TGIS_Extent e = shape.GetProjectedExtent();
    rasterOrigin_ = GisPoint(e.XMin, e.YMin);
    // Without a scale in both directions points cannot be mapped to pixels, so the picture is
    // dropped and each raster query answers -1.
    if (rasterScale_.X == 0 || rasterScale_.Y == 0) {
        rasterScale_ = GisPoint(0, 0);
        raster_.reset();
    }
}

// Like the polygon reader, but the last point is kept, no closing edge is implied and no area or
// direction is worked out. A part needs two distinct points to remain.
std::unique_ptr<T_Contour> T_Contour::CreateFromArc(const TGIS_Shape& shape, double snap)
{
    auto c = std::make_unique<T_Contour>();
    c->Closed = false;
    c->SnapDistance = snap;
    c->FineSnapDistance = 0.9 * snap;
    c->BoundaryTolerance = 0.05 * snap;
    if (shape.IsEmpty)
        return c;
    for (std::int32_t p = 0; p < shape.GetNumParts(); ++p) {
        const std::int32_t size = shape.GetPartSize(p);
        if (size <= 1)
            continue;
        T_ContourPart part;
        part.Points = ReadPart(shape, p, size, c->FineSnapDistance);
        if (part.Points.size() < 2)
            continue;
        part.ComputeExtent();
        part.PartIndex = static_cast<std::int32_t>(c->Parts.size());
        c->Parts.push_back(std::move(part));
    }
    c->RecomputeExtent();
    return c;
}

std::int64_t T_Contour::VertexCount() const
{
    std::int64_t n = 0;
    for (const T_ContourPart& p : Parts)
        n += static_cast<std::int64_t>(p.Points.size());
    return n;
}

// Relies on each part's own extent being up to date. It has to follow any change to the parts,
// because the point tests reject by this box before they look at a segment.
void T_Contour::RecomputeExtent()
{
    Extent = GisEmptyExtent();
    for (const T_ContourPart& p : Parts)
        Extent = GisExtentUnion(Extent, p.Extent);
}

// Answers 0 for inside, 1 for outside and -1 if the picture cannot tell, in which case the caller
// must do the exact test.
int T_Contour::RasterAnswer(const TGIS_Point& point) const
{
    if (!raster_)
        return -1;
    // With an origin of 100 and a scale of 2, X = 110.3 gives 20.6, rounded to 21, and the margin
    // makes it column 23.
    const double fx = std::nearbyint((point.X - rasterOrigin_.X) * rasterScale_.X) + kRasterMargin;
    const double fy = std::nearbyint((point.Y - rasterOrigin_.Y) * rasterScale_.Y) + kRasterMargin;
    // A cell off the picture (rounding at the extent, or a coordinate that is
    // not finite) is left to the exact test.
    if (!(fx >= 0 && fx < kRasterSize && fy >= 0 && fy < kRasterSize))
        return -1;
    const std::uint8_t v = raster_->constScanLine(static_cast<int>(fy))[static_cast<int>(fx)];
    if (v == 0)
        return 0;
    if (v == 255)
        return 1;
    return -1;
}

// Gives the same three answers for a whole box: 0 or 1 only if every pixel it touches agrees,
// otherwise -1.
int T_Contour::RasterAnswer(const TGIS_Extent& extent) const
{
    if (!raster_)
        return -1;
    // One pixel more on each side than the cells the corners fall in.
    const double x0 = std::nearbyint((extent.XMin - rasterOrigin_.X) * rasterScale_.X) + kRasterMargin - 1;
    const double x1 = std::nearbyint((extent.XMax - rasterOrigin_.X) * rasterScale_.X) + kRasterMargin + 1;
    const double y0 = std::nearbyint((extent.YMin - rasterOrigin_.Y) * rasterScale_.Y) + kRasterMargin - 1;
    const double y1 = std::nearbyint((extent.YMax - rasterOrigin_.Y) * rasterScale_.Y) + kRasterMargin + 1;
    // Also true for NaN corners, so these and inverted boxes are left to the exact test.
    if (!(x0 <= x1 && y0 <= y1))
        return -1;
    // The picture holds the whole shape: what lies off it is outside.
    const double last = kRasterSize - 1;
    if (x1 < 0 || y1 < 0 || x0 > last || y0 > last)
        return 1;
    const bool offPicture = x0 < 0 || y0 < 0 || x1 > last || y1 > last;
    // Here -2 means that no pixel has been read yet. A box that reaches off the picture is partly
    // outside already, so it starts at 1 and the first inside pixel makes it undecided.
    int answer = offPicture ? 1 : -2;
    for (int y = static_cast<int>(std::max(y0, 0.0)); y <= static_cast<int>(std::min(y1, last)); ++y) {
        const std::uint8_t* line = raster_->constScanLine(y);
        for (int x = static_cast<int>(std::max(x0, 0.0)); x <= static_cast<int>(std::min(x1, last)); ++x) {
            const int a = line[x] == 0 ? 0 : line[x] == 255 ? 1 : -1;
            if (a < 0 || (answer != -2 && a != answer))
                return -1;
            answer = a;
        }
    }
    return answer;
}

// Casts a ray to the right and flips the answer at each edge it crosses, so a hole's ring turns
// inside back to outside. A negative part tests all parts together. The grid is used only if it
// has been built already; this method does not build it.
bool T_Contour::IsPointInside(const TGIS_Point& point, int part) const
{
    if (point.X < Extent.XMin || point.X > Extent.XMax || point.Y < Extent.YMin || point.Y > Extent.YMax)
        return false;
    const int r = RasterAnswer(point);
    if (r >= 0)
        return r == 0;
    bool inside = false;
    if (part < 0 && grid_) {
        // Only the segments filed along the ray to the right; each crossing
        // is computed as in the full walk below.
        VisitSegments(GisExtent(point.X, point.Y, point.X, point.Y), true, [&](std::int32_t id) {
            const TGIS_Point *a, *b;
            SegmentEnds(id, a, b);
            // A vertex at the ray's own height counts as below it, so a ray through a vertex is
            // not counted twice. For a point at (1, 1), the edge (3, 0)-(3, 1) does not count and
            // (3, 1)-(3, 2) does, giving one flip. Horizontal edges never pass, which also keeps
            // the division below from being by zero.
            if ((a->Y <= point.Y) != (b->Y <= point.Y)) {
                const double x = a->X + (point.Y - a->Y) * (b->X - a->X) / (b->Y - a->Y);
                if (x > point.X)
                    inside = !inside;
            }
            return true;
        });
        return inside;
    }
    const std::size_t first = part < 0 ? 0 : static_cast<std::size_t>(part);
    const std::size_t last = part < 0 ? Parts.size() : std::min(Parts.size(), first + 1);
    for (std::size_t k = first; k < last; ++k) {
        const T_ContourPart& p = Parts[k];
        // There is no test against XMin: a part wholly to the right of the point can still be
        // crossed by the ray.
        if (point.Y < p.Extent.YMin || point.Y > p.Extent.YMax || point.X > p.Extent.XMax)
            continue;
        const std::vector<TGIS_Point>& v = p.Points;
        const std::size_t n = v.size();
        const std::size_t edges = Closed ? n : n - 1;
        for (std::size_t i = 0; i < edges; ++i) {
            const TGIS_Point& a = v[i];
            // Closed rings get the edge from the last point back to the first; open parts stop one
            // edge earlier and never wrap.
            const TGIS_Point& b = v[i + 1 == n ? 0 : i + 1];
            if ((a.Y <= point.Y) != (b.Y <= point.Y)) {
                const double x = a.X + (point.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
                if (x > point.X)
                    inside = !inside;
            }
        }
    }
    return inside;
}

// A negative tolerance selects BoundaryTolerance, and a negative part tests all parts. A distance
// equal to the tolerance still counts as on the boundary.
bool T_Contour::IsPointOnBoundary(const TGIS_Point& point, int part, double tolerance) const
{
    const double d = tolerance < 0 ? BoundaryTolerance : tolerance;
    if (!InWidened(Extent, point, d))
        return false;
    // A pixel that is not silver lies more than 0.086 pixels clear of every
    // edge (its centre 1.5 from the drawn edges, the point 0.71 from the
    // centre, the drawn edges 0.71 from the true ones).
    if (d * std::max(rasterScale_.X, rasterScale_.Y) < 0.08 && RasterAnswer(point) >= 0)
        return false;
    if (part < 0 && grid_) {
        bool on = false;
        VisitSegments(GisExtent(point.X - d, point.Y - d, point.X + d, point.Y + d), false, [&](std::int32_t id) {
            const TGIS_Point *a, *b;
            SegmentEnds(id, a, b);
            on = GisPointToSegmentDistance(*a, *b, point) <= d;
            // Returning false ends the visit at the first hit, so a later segment cannot overwrite
            // on.
            return !on;
        });
        return on;
    }
    const std::size_t first = part < 0 ? 0 : static_cast<std::size_t>(part);
    const std::size_t last = part < 0 ? Parts.size() : std::min(Parts.size(), first + 1);
    for (std::size_t k = first; k < last; ++k) {
        const T_ContourPart& p = Parts[k];
        if (!InWidened(p.Extent, point, d))
            continue;
        const std::size_t n = p.Points.size();
        const std::size_t edges = Closed ? n : n - 1;
        for (std::size_t i = 0; i < edges; ++i)
            if (GisPointToSegmentDistance(p.Points[i], p.Points[i + 1 == n ? 0 : i + 1], point) <= d)
                return true;
    }
    return false;
}

// Moves point to the place on the boundary nearest to source among the segments within distance.
// If point already differs from source it is taken as an earlier candidate and gives way only to a
// nearer one, so several contours can be tried in turn. With candidates at 0.3, 0.2 and 0.4 the
// second one stays. The result says that some segment was in reach, not that point moved.
bool T_Contour::SnapToBoundary(TGIS_Point& point, const TGIS_Point& source, double distance) const
{
    bool found = false;
    for (const T_ContourPart& p : Parts) {
        if (!InWidened(p.Extent, source, distance))
            continue;
        const std::size_t n = p.Points.size();
        const std::size_t edges = Closed ? n : n - 1;
        for (std::size_t i = 0; i < edges; ++i) {
            const TGIS_Point& s = p.Points[i];
            const TGIS_Point& e = p.Points[i + 1 == n ? 0 : i + 1];
            const TGIS_Extent box =
                GisExtent(std::min(s.X, e.X), std::min(s.Y, e.Y), std::max(s.X, e.X), std::max(s.Y, e.Y));
            if (!InWidened(box, source, distance))
                continue;
            // A source that sits exactly on a vertex is settled at once; no other segment can be
            // closer.
            if ((source.X == s.X && source.Y == s.Y) || (source.X == e.X && source.Y == e.Y)) {
                point = source;
                return true;
            }
            const double m = GisPointToSegmentDistance(s, e, source);
            if (m > distance)
                continue;
            found = true;
            const bool untouched = point.X == source.X && point.Y == source.Y;
            if (untouched || m < Dist(point, source))
                point = GisNearestPointOnSegment(s, e, source);
        }
    }
    return found;
}

// Builds the grid ahead of time, after which the point tests over all parts use it instead of
// walking every edge.
void T_Contour::IndexSegments() const { Grid(); }

// Builds the grid in two passes, first counting the entries of each cell and then filling them
// into one shared array. The result is kept and not checked against later changes, so the parts,
// their points, Closed and Extent must be final before the first call.
const T_Contour::SegmentGrid& T_Contour::Grid() const
{
    if (grid_)
        return *grid_;
    auto segmentCount = [&](const T_ContourPart& p) {
        const auto n = static_cast<std::int32_t>(p.Points.size());
        return Closed ? n : n - 1;
    };
    auto g = std::make_unique<SegmentGrid>();
    std::int32_t total = 0;
    for (const T_ContourPart& p : Parts) {
        // Segments are numbered through all parts in order, and a part's first number is the count
        // of segments before it.
        g->PartStart.push_back(total);
        total += segmentCount(p);
    }
    // About two segments a cell.
    const auto side = static_cast<std::int32_t>(std::clamp(std::sqrt(total / 2.0), 1.0, 1024.0));
    g->Origin = GisPoint(Extent.XMin, Extent.YMin);
    // 200 segments give sqrt(100) = 10 cells a side, 100 in all. The side stops at 1024, so cells
    // of very large contours hold more than two.
    g->Columns = g->Rows = side;
    g->CellX = (Extent.XMax - Extent.XMin) / side;
    g->CellY = (Extent.YMax - Extent.YMin) / side;
    // A contour without width, or with a width that is not finite, gets one column. The cell size
    // of 0 then makes Column return 0 instead of dividing by it.
    if (!(g->CellX > 0) || !std::isfinite(g->CellX))
        g->CellX = 0, g->Columns = 1;
    if (!(g->CellY > 0) || !std::isfinite(g->CellY))
        g->CellY = 0, g->Rows = 1;
    // One entry more than there are cells, so that the last cell also has an end in Start[c + 1].
    g->Start.assign(static_cast<std::size_t>(g->Columns) * g->Rows + 1, 0);
    // Files a segment under all cells of its box, even those the line itself misses, so a lookup
    // may report too much and its visitor must test exactly.
    auto forCells = [&](const TGIS_Point& a, const TGIS_Point& b, auto&& visit) {
        const std::int32_t c0 = g->Column(std::min(a.X, b.X)), c1 = g->Column(std::max(a.X, b.X));
        const std::int32_t r0 = g->Row(std::min(a.Y, b.Y)), r1 = g->Row(std::max(a.Y, b.Y));
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t c = c0; c <= c1; ++c)
                visit(static_cast<std::size_t>(r) * g->Columns + c);
    };
    auto forSegments = [&](auto&& visit) {
        for (std::size_t k = 0; k < Parts.size(); ++k) {
            const std::vector<TGIS_Point>& v = Parts[k].Points;
            const std::int32_t count = segmentCount(Parts[k]);
            for (std::int32_t i = 0; i < count; ++i)
                visit(g->PartStart[k] + i, v[static_cast<std::size_t>(i)],
                      v[static_cast<std::size_t>(i + 1) % v.size()]);
        }
    };
    // Counts go one place up, so that the running sum turns them into starts. Counts of 2, 0 and 3
    // become 0, 2, 2, 5, and the third cell holds Items[2] to Items[4].
    forSegments([&](std::int32_t, const TGIS_Point& a, const TGIS_Point& b) {
        forCells(a, b, [&](std::size_t c) { ++g->Start[c + 1]; });
    });
    for (std::size_t c = 1; c < g->Start.size(); ++c)
        g->Start[c] += g->Start[c - 1];
    g->Items.resize(static_cast<std::size_t>(g->Start.back()));
    // A copy of the starts serves as write positions, because Start itself must stay as it is for
    // lookups.
    std::vector<std::int32_t> fill(g->Start.begin(), g->Start.end() - 1);
    forSegments([&](std::int32_t id, const TGIS_Point& a, const TGIS_Point& b) {
        forCells(a, b, [&](std::size_t c) { g->Items[static_cast<std::size_t>(fill[c]++)] = id; });
    });
    g->Seen.assign(static_cast<std::size_t>(total), 0);
    // Stored only when complete, so an exception on the way leaves no half-built grid behind.
    grid_ = std::move(g);
    return *grid_;
}

// Needs the grid to exist already. The part is the last one whose first number is not above id:
// with starts 0, 4, 9 and id 6 that is part 1, segment 2. The pointers lead into Parts and hold
// only while its points stay unchanged.
void T_Contour::SegmentEnds(std::int32_t id, const TGIS_Point*& a, const TGIS_Point*& b) const
{
    const SegmentGrid& g = *grid_;
    const auto part = static_cast<std::size_t>(std::upper_bound(g.PartStart.begin(), g.PartStart.end(), id) -
                                               g.PartStart.begin() - 1);
    const auto i = static_cast<std::size_t>(id - g.PartStart[part]);
    const std::vector<TGIS_Point>& v = Parts[part].Points;
    a = &v[i];
    b = &v[(i + 1) % v.size()];
}

// Calls visit once for each segment filed in the cells of the extent, until it returns false.
// Reporting each only once matters to the ray test, where a long edge met in two cells would flip
// the answer twice. A visitor must not start another lookup on the same contour, as that would
// change the marks in use here.
template <class Visit>
void T_Contour::VisitSegments(const TGIS_Extent& extent, bool toTheRight, Visit&& visit) const
{
    const SegmentGrid& g = Grid();
    // When the counter wraps round to 0, old marks could match new query numbers, so they are
    // cleared and counting restarts at 1.
    if (++g.Query == 0) {
        std::fill(g.Seen.begin(), g.Seen.end(), 0);
        g.Query = 1;
    }
    // A ray runs to the last column whatever the extent's XMax is.
    const std::int32_t c0 = g.Column(extent.XMin), c1 = toTheRight ? g.Columns - 1 : g.Column(extent.XMax);
    const std::int32_t r0 = g.Row(extent.YMin), r1 = g.Row(extent.YMax);
    for (std::int32_t r = r0; r <= r1; ++r)
        for (std::int32_t c = c0; c <= c1; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * g.Columns + c;
            for (std::int32_t k = g.Start[cell]; k < g.Start[cell + 1]; ++k) {
                const std::int32_t id = g.Items[static_cast<std::size_t>(k)];
                if (g.Seen[static_cast<std::size_t>(id)] == g.Query)
                    continue;
                g.Seen[static_cast<std::size_t>(id)] = g.Query;
                if (!visit(id))
                    return;
            }
        }
}

// Fills out with (part, segment) pairs in rising order. The test compares boxes only, and touching
// counts, so a listed segment may still pass the extent by and the caller has to cut it exactly.
void T_Contour::SegmentsMeeting(const TGIS_Extent& extent,
                                std::vector<std::pair<std::int32_t, std::int32_t>>& out) const
{
    out.clear();
    const SegmentGrid& g = Grid();
    // Needed because positions off the grid are clamped to its border cells, which would be
    // searched for nothing. Out is already empty at this point.
    if (!(extent.XMax >= Extent.XMin && extent.XMin <= Extent.XMax && extent.YMax >= Extent.YMin &&
          extent.YMin <= Extent.YMax))
        return;
    std::vector<std::int32_t> ids;
    VisitSegments(extent, false, [&](std::int32_t id) {
        ids.push_back(id);
        return true;
    });
    // The grid reports by cell; sorting by number restores the order along each part, which
    // GisTopologyClipToWindow needs to join neighbouring segments.
    std::sort(ids.begin(), ids.end());
    for (std::int32_t id : ids) {
        const auto part = static_cast<std::size_t>(std::upper_bound(g.PartStart.begin(), g.PartStart.end(), id) -
                                                   g.PartStart.begin() - 1);
        const TGIS_Point *a, *b;
        SegmentEnds(id, a, b);
        if (std::max(a->X, b->X) < extent.XMin || std::min(a->X, b->X) > extent.XMax ||
            std::max(a->Y, b->Y) < extent.YMin || std::min(a->Y, b->Y) > extent.YMax)
            continue;
        out.emplace_back(static_cast<std::int32_t>(part), id - g.PartStart[part]);
    }
}

void T_Contour::WriteToShape(TGIS_Shape& shape) const
{
    // With nothing to write, the shape keeps its old geometry; it is not emptied.
    if (VertexCount() == 0)
        return;
    const bool ring = shape.ShapeType == gisShapeTypePolygon;
    // Where viewer and layer coordinates are the same, rings go in whole:
    // point by point, writing took a quarter of an overlay of 1,024-vertex
    // polygons. The shape ends the same either way.
    if (ring && (!shape.Layer || !shape.Layer->NeedsTransform())) {
        shape.Lock(2);
        shape.Reset();
        for (const T_ContourPart& p : Parts)
            if (!p.Points.empty())
                shape.AppendClosedRing(p.Points);
        shape.Unlock();
        return;
    }
    shape.Lock(1);
    shape.Reset();
    for (const T_ContourPart& p : Parts) {
        shape.AddPart();
        for (const TGIS_Point& v : p.Points) {
            if (ring)
                static_cast<TGIS_ShapePolygon&>(shape).AddRingPoint(v);
            else
                shape.AddPoint(v);
        }
    }
    shape.Unlock();
}

// Cuts the listed segments at the window and joins consecutive ones into open runs, then adds the
// stretches of the window's border that the contour covers. The list must hold every segment that
// meets the window, in the order SegmentsMeeting gives, or runs break up and border stretches are
// judged wrongly. A window wholly inside the contour yields its whole border as one run.
std::unique_ptr<T_Contour> GisTopologyClipToWindow(const T_Contour& contour, const TGIS_Extent& w,
                                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& segments)
{
    // Inside the window the clipped region (the contour's segments cut at
    // the window, and the window's border wherever the contour covers it)
    // is the contour's own.
    auto clipped = std::make_unique<T_Contour>();
    clipped->Closed = false;
    clipped->SnapDistance = contour.SnapDistance;
    clipped->FineSnapDistance = contour.FineSnapDistance;
    clipped->BoundaryTolerance = contour.BoundaryTolerance;
    // Positions along the window's border, counter-clockwise from its
    // lower left corner, where the clipped boundary meets it.
    const double width = w.XMax - w.XMin, height = w.YMax - w.YMin;
    const double perimeter = 2 * (width + height);
    // The corners are cuts from the start, so no stretch bends round one. A window 10 wide and 5
    // high has them at 0, 10, 15 and 25, with a perimeter of 30.
    std::vector<double> cuts = {0, width, width + height, 2 * width + height};
    // Compares exactly, so only points carrying the border's own coordinate are recorded; a point
    // within the window adds nothing.
    auto onBorder = [&](const TGIS_Point& p) {
        if (p.Y == w.YMin)
            cuts.push_back(p.X - w.XMin);
        else if (p.X == w.XMax)
            cuts.push_back(width + (p.Y - w.YMin));
        else if (p.Y == w.YMax)
            cuts.push_back(width + height + (w.XMax - p.X));
        else if (p.X == w.XMin)
            cuts.push_back(2 * width + height + (w.YMax - p.Y));
    };
    // The inverse of onBorder. In a 10 by 5 window from (0, 0), t = 12 gives (10, 2) and t = 18
    // gives (7, 5).
    auto borderPoint = [&](double t) {
        if (t < width)
            return GisPoint(w.XMin + t, w.YMin);
        if (t < width + height)
            return GisPoint(w.XMax, w.YMin + (t - width));
        if (t < 2 * width + height)
            return GisPoint(w.XMax - (t - width - height), w.YMax);
        return GisPoint(w.XMin, w.YMax - (t - 2 * width - height));
    };
    T_ContourPart run;
    // Stores the run if it has at least two points, and starts a fresh one either way, since a
    // moved-from run must not be reused as it is.
    auto flush = [&]() {
        if (run.Points.size() >= 2) {
            run.ComputeExtent();
            clipped->Parts.push_back(std::move(run));
        }
        run = T_ContourPart();
    };
    std::int32_t lastPart = -1, lastIndex = -1;
    for (const auto& [part, index] : segments) {
        const std::vector<TGIS_Point>& v = contour.Parts[static_cast<std::size_t>(part)].Points;
        const TGIS_Point& a = v[static_cast<std::size_t>(index)];
        const TGIS_Point& b = v[static_cast<std::size_t>(index + 1) % v.size()];
        // Liang-Barsky: the part of a-b inside the window, ends put exactly
        // on the border where they are cut.
        double t0 = 0, t1 = 1;
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        // Order is left, right, bottom, top. For a window from 0 to 10 both ways and (-5, 5)-(5,
        // 5), the left side gives t = -5 / -10 = 0.5 and the right side 1.5, so t0 is 0.5, t1
        // stays 1 and the piece starts at (0, 5).
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.X - w.XMin, w.XMax - a.X, a.Y - w.YMin, w.YMax - a.Y};
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            // A segment parallel to a side is never cut by it; it only has to lie on the inner
            // side.
            if (p[k] == 0) {
                inside = q[k] >= 0;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        // Nothing of any length lies within, a touch at a single point included. Resetting
        // lastPart keeps the next segment from being joined across the gap.
        if (!inside || !(t0 < t1)) {
            flush();
            lastPart = -1;
            continue;
        }
        // Rounding may put the cut just off the border, where onBorder would miss it. The
        // coordinate is therefore clamped and then set outright; comparing with == works because
        // t0 and t1 came from these same divisions.
        auto at = [&](double t) {
            TGIS_Point pt = GisPoint(a.X + t * dx, a.Y + t * dy);
            pt.X = std::clamp(pt.X, w.XMin, w.XMax);
            pt.Y = std::clamp(pt.Y, w.YMin, w.YMax);
            // The coordinate that the cut lies on is the border's own.
            for (int k = 0; k < 4; ++k)
                if (p[k] != 0 && q[k] / p[k] == t) {
                    if (k == 0)
                        pt.X = w.XMin;
                    else if (k == 1)
                        pt.X = w.XMax;
                    else if (k == 2)
                        pt.Y = w.YMin;
                    else
                        pt.Y = w.YMax;
                }
            return pt;
        };
        const TGIS_Point from = t0 > 0 ? at(t0) : a;
        const TGIS_Point to = t1 < 1 ? at(t1) : b;
        // A segment continues the run only if its start is uncut and it directly follows the
        // previous one in the same part. The last segment of a ring is not joined to its first, so
        // such a ring may come out as two runs that share a vertex.
        if (!(t0 == 0 && part == lastPart && index == lastIndex + 1 && !run.Points.empty())) {
            flush();
            run.Points.push_back(from);
            onBorder(from);
        }
        run.Points.push_back(to);
        onBorder(to);
        lastPart = part;
        lastIndex = index;
        // The contour leaves the window here, so the run ends even if the next segment comes back
        // in.
        if (t1 < 1) {
            flush();
            lastPart = -1;
        }
    }
    flush();
    // The border between neighbouring cuts is the reference's boundary
    // within the window where the reference covers it.
    std::sort(cuts.begin(), cuts.end());
    // Corners and shared vertices are recorded more than once; equal positions would make
    // stretches of no length.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const double t = cuts[k];
        const double next = k + 1 < cuts.size() ? cuts[k + 1] : perimeter;
        if (!(next > t))
            continue;
        // The contour's boundary meets the border only at cuts, so cover cannot change within a
        // stretch and its midpoint decides for all of it.
        if (!contour.IsPointInside(borderPoint((t + next) / 2))) {
            flush();
            continue;
        }
        // Only the first covered stretch adds its start; the ones after it begin where the last
        // one ended and add just their end.
        if (run.Points.empty())
            run.Points.push_back(borderPoint(t));
        // The end of the perimeter is the lower left corner again, set directly so that it equals
        // the start exactly despite rounding.
        run.Points.push_back(next < perimeter ? borderPoint(next) : GisPoint(w.XMin, w.YMin));
    }
    flush();
    clipped->RecomputeExtent();
    return clipped;
}
