#include "vector/topology_contour.h"

#include <algorithm>
#include <cmath>

#include <QImage>

#include "vector/shape.h"
#include "vector/shape_polygon.h"

namespace {

constexpr int kRasterSize = 512;
constexpr int kRasterMargin = 2;

double Dist(const TGIS_Point& a, const TGIS_Point& b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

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
        if (i++ >= count)
            return;
        const TGIS_Point p = GisPoint(x, y);
        if (!points.empty() && Dist(points.back(), p) < fineSnap)
            return;
        if (points.empty() || !(p.X == points.back().X && p.Y == points.back().Y))
            points.push_back(p);
    });
    return points;
}

} // namespace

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

bool GisTopologySegmentCrossing(const TGIS_Point& a1, const TGIS_Point& a2, const TGIS_Point& b1,
                                const TGIS_Point& b2, TGIS_Point& crossing)
{
    const double den = (a2.X - a1.X) * (b2.Y - b1.Y) - (a2.Y - a1.Y) * (b2.X - b1.X);
    if (den == 0)
        return false;
    const double s = ((a1.Y - b1.Y) * (b2.X - b1.X) - (a1.X - b1.X) * (b2.Y - b1.Y)) / den;
    const double t = ((a1.Y - b1.Y) * (a2.X - a1.X) - (a1.X - b1.X) * (a2.Y - a1.Y)) / den;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1))
        return false;
    crossing = GisPoint(a1.X + s * (a2.X - a1.X), a1.Y + s * (a2.Y - a1.Y));
    return true;
}

void T_ContourPart::ComputeArea()
{
    Area = GisTopologyRingArea(Points);
}

void T_ContourPart::ComputeExtent()
{
    Extent = ExtentOf(Points);
}

void T_ContourPart::Reverse()
{
    std::reverse(Points.begin(), Points.end());
    Area = -Area;
    Reversed = !Reversed;
}

T_Contour::T_Contour() = default;
T_Contour::~T_Contour() = default;
T_Contour::T_Contour(T_Contour&&) noexcept = default;
T_Contour& T_Contour::operator=(T_Contour&&) noexcept = default;

std::unique_ptr<T_Contour> T_Contour::CreateFromPolygon(const TGIS_Shape& shape, double snap, bool useRaster)
{
    auto c = std::make_unique<T_Contour>();
    c->Closed = true;
    c->SnapDistance = snap;
    c->FineSnapDistance = 0.9 * snap;
    c->BoundaryTolerance = 0.05 * snap;
    if (useRaster) {
        c->raster_ = std::make_unique<QImage>(kRasterSize, kRasterSize, QImage::Format_Grayscale8);
        c->raster_->fill(255);
        shape.DrawOnBitmap(*c->raster_, kRasterMargin, c->rasterScale_);
        const TGIS_Extent e = shape.GetProjectedExtent();
        c->rasterOrigin_ = GisPoint(e.XMin, e.YMin);
        if (c->rasterScale_.X == 0 || c->rasterScale_.Y == 0) {
            c->rasterScale_ = GisPoint(0, 0);
            c->raster_.reset();
        }
    }
    if (shape.IsEmpty)
        return c;
    const std::int32_t parts = shape.GetNumParts();
    c->Parts.reserve(static_cast<std::size_t>(std::max(parts, 0)));
    for (std::int32_t p = 0; p < parts; ++p) {
        const std::int32_t size = shape.GetPartSize(p);
        if (size <= 3)
            continue;
        // The stored closing point is not read as a vertex.
        T_ContourPart part;
        part.Points = ReadPart(shape, p, size - 1, c->FineSnapDistance);
        while (part.Points.size() >= 3 && Dist(part.Points.front(), part.Points.back()) < snap)
            part.Points.pop_back();
        if (part.Points.size() < 3)
            continue;
        part.ComputeExtent();
        part.ComputeArea();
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
        if (largest->Area > 0)
            for (T_ContourPart& part : c->Parts)
                part.Reverse();
    }
    return c;
}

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

void T_Contour::RecomputeExtent()
{
    Extent = GisEmptyExtent();
    for (const T_ContourPart& p : Parts)
        Extent = GisExtentUnion(Extent, p.Extent);
}

int T_Contour::RasterAnswer(const TGIS_Point& point) const
{
    if (!raster_)
        return -1;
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

int T_Contour::RasterAnswer(const TGIS_Extent& extent) const
{
    if (!raster_)
        return -1;
    // One pixel more on each side than the cells the corners fall in.
    const double x0 = std::nearbyint((extent.XMin - rasterOrigin_.X) * rasterScale_.X) + kRasterMargin - 1;
    const double x1 = std::nearbyint((extent.XMax - rasterOrigin_.X) * rasterScale_.X) + kRasterMargin + 1;
    const double y0 = std::nearbyint((extent.YMin - rasterOrigin_.Y) * rasterScale_.Y) + kRasterMargin - 1;
    const double y1 = std::nearbyint((extent.YMax - rasterOrigin_.Y) * rasterScale_.Y) + kRasterMargin + 1;
    if (!(x0 <= x1 && y0 <= y1))
        return -1;
    // The picture holds the whole shape: what lies off it is outside.
    const double last = kRasterSize - 1;
    if (x1 < 0 || y1 < 0 || x0 > last || y0 > last)
        return 1;
    const bool offPicture = x0 < 0 || y0 < 0 || x1 > last || y1 > last;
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

bool T_Contour::IsPointInside(const TGIS_Point& point, int part) const
{
    if (point.X < Extent.XMin || point.X > Extent.XMax || point.Y < Extent.YMin || point.Y > Extent.YMax)
        return false;
    const int r = RasterAnswer(point);
    if (r >= 0)
        return r == 0;
    bool inside = false;
    const std::size_t first = part < 0 ? 0 : static_cast<std::size_t>(part);
    const std::size_t last = part < 0 ? Parts.size() : std::min(Parts.size(), first + 1);
    for (std::size_t k = first; k < last; ++k) {
        const T_ContourPart& p = Parts[k];
        if (point.Y < p.Extent.YMin || point.Y > p.Extent.YMax || point.X > p.Extent.XMax)
            continue;
        const std::vector<TGIS_Point>& v = p.Points;
        const std::size_t n = v.size();
        const std::size_t edges = Closed ? n : n - 1;
        for (std::size_t i = 0; i < edges; ++i) {
            const TGIS_Point& a = v[i];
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

bool T_Contour::IsPointOnBoundary(const TGIS_Point& point, int part, double tolerance) const
{
    const double d = tolerance < 0 ? BoundaryTolerance : tolerance;
    if (!InWidened(Extent, point, d))
        return false;
    if (RasterAnswer(point) >= 0)
        return false;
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
            const TGIS_Extent box = GisExtent(std::min(s.X, e.X), std::min(s.Y, e.Y), std::max(s.X, e.X),
                                              std::max(s.Y, e.Y));
            if (!InWidened(box, source, distance))
                continue;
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

void T_Contour::WriteToShape(TGIS_Shape& shape) const
{
    if (VertexCount() == 0)
        return;
    shape.Lock(1);
    shape.Reset();
    const bool ring = shape.ShapeType == gisShapeTypePolygon;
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
