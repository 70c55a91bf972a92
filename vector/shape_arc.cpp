/*
 * Treats a polyline of several parts as one path measured part after part, and hit-tests, clips
 * and exports it. GetPointAtDistance walks that path and GetCentroid asks it for the halfway
 * point, which LocatePoint uses in turn. GetSubLine makes a similar walk but collects the vertices
 * it passes. It and ClipToExtentEx build their results through AddPart and AddPoint between Lock
 * and Unlock, so what AddPoint does with repeated points applies to them too. The exports drop
 * empty parts first, then choose the single or the multi form by how many remain.
 */
#include "vector/shape_arc.h"

#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/geometry_writer.h"
#include "vector/layer_vector.h"
#include "vector/ring_clip.h"
#include "vector/shape_point.h"

TGIS_ShapeArc::TGIS_ShapeArc(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size, bool mapped,
                             std::int32_t uid, TGIS_LayerVector* layer)
    : TGIS_Shape(gisShapeTypeArc, source, buffer, size, mapped, uid, layer)
{
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeArc::CreateCopy() const
{
    // The copy takes its geometry from this shape as source, with uid 0 and no layer; Unmap is
    // then called on the copy before it is handed out.
    auto copy = std::make_unique<TGIS_ShapeArc>(this, nullptr, 0, false, 0, nullptr);
    copy->Unmap();
    return copy;
}

void TGIS_ShapeArc::AddPoint(const TGIS_Point& point)
{
    TGIS_Point stored;
    std::int32_t last;
    // True means the base class has dealt with the point already; otherwise it has filled in the
    // last part's index and the point to store.
    if (StartAppendToLastPart(point, stored, last))
        return;
    // A last part of exactly two equal points counts as a line with one real vertex. Lowering the
    // point count drops the second one, so appending B to A, A gives A, B rather than A, A, B.
    if (GetPartSize(last) == 2 && GisIsSamePoint(GetStoredPoint(last, 0), GetStoredPoint(last, 1)))
        SetHeaderInt(36, GetNumPoints() - 1);
    SetPoint(last, -1, stored);
}

double TGIS_ShapeArc::DistanceToPart(const TGIS_Point& point, std::int32_t part, double, TGIS_Point& nearest) const
{
    GisAssert(part >= 0 && part <= GetNumParts());
    nearest = point;
    double best = 1.7e308;
    // An index equal to the part count passes the assertion and ends here, with the huge start
    // value as distance and the query point itself as nearest. A part without points gives the
    // same result.
    if (part >= GetNumParts())
        return best;
    const std::int32_t n = GetPartSize(part);
    // A single vertex forms no segment, so the loop below would never measure it.
    if (n == 1) {
        nearest = GetPoint(part, 0);
        return GisPointDistance(point, nearest);
    }
    for (std::int32_t i = 1; i < n; ++i) {
        const TGIS_Point a = GetPoint(part, i - 1);
        const TGIS_Point b = GetPoint(part, i);
        const double d = GisPointToSegmentDistance(a, b, point);
        // The strict comparison keeps the earliest segment when several are equally near.
        if (d < best) {
            best = d;
            nearest = GisNearestPointOnSegment(a, b, point);
        }
    }
    return best;
}

double TGIS_ShapeArc::GetPartLength(std::int32_t part) const { return VertexPathLength(part); }

TGIS_Point TGIS_ShapeArc::GetCentroid() const
{
    TGIS_Point p;
    GetPointAtDistance(-1, p, GetLength() / 2, 0);
    return p;
}

// Distances run over all parts in order, whatever part is passed, and the gaps between parts add
// no length. With parts (0,0)-(10,0) and (20,0)-(30,0), distance 15 uses up 10 on the first and
// lands on (25,0).
bool TGIS_ShapeArc::GetPointAtDistance(std::int32_t part, TGIS_Point& point, double distance, double offset) const
{
    GisAssert(part <= GetNumParts());
    if (IsEmpty)
        return false;
    double walked = 0;
    // Declared outside the loops because the last segment visited is needed afterwards, both to
    // extend the line past its end and to give the direction for the sideways shift.
    TGIS_Point a{}, b{};
    bool haveSegment = false;
    bool reached = false;
    for (std::int32_t p = 0; p < GetNumParts() && !reached; ++p) {
        const std::int32_t n = GetPartSize(p);
        for (std::int32_t i = 1; i < n; ++i) {
            a = GetPoint(p, i - 1);
            b = GetPoint(p, i);
            haveSegment = true;
            const double m = GisPointDistance(a, b);
            // A distance that falls exactly on a vertex stops at the end of the earlier segment,
            // so the offset follows that segment's direction. A zero-length segment yields its
            // start, which avoids dividing by 0.
            if (walked + m >= distance) {
                point = m == 0 ? a
                               : GisPoint(a.X + (b.X - a.X) / m * (distance - walked),
                                          a.Y + (b.Y - a.Y) / m * (distance - walked));
                reached = true;
                break;
            }
            walked += m;
        }
    }
    // No part has two points, so there is no direction to follow: the first vertex is returned and
    // the offset is ignored.
    if (!haveSegment) {
        point = GetPoint(0, 0);
        return true;
    }
    // A distance beyond the end continues straight along the last segment: 12 on a line
    // (0,0)-(10,0) gives (12,0).
    if (!reached) {
        const double m = GisPointDistance(a, b);
        point =
            m == 0 ? a
                   : GisPoint(b.X + (b.X - a.X) / m * (distance - walked), b.Y + (b.Y - a.Y) / m * (distance - walked));
    }
    if (offset != 0) {
        double sx, sy;
        // A horizontal segment is handled apart because the slope below divides by the difference
        // in Y.
        if (a.Y == b.Y) {
            sx = 0;
            sy = offset;
        } else {
            // Theta is the segment's steepness between 0 and a right angle; the signs of travel
            // are put back when the shift is added. For a segment going by (3,4) and offset 5, sx
            // is 4 and sy is 3, so the point moves by (4,-3), to the right.
            const double theta = 3.14159265358979323846 / 2 - std::atan(std::fabs(a.X - b.X) / std::fabs(a.Y - b.Y));
            sx = std::sin(theta) * offset;
            sy = std::cos(theta) * offset;
        }
        point.X += b.Y >= a.Y ? sx : -sx;
        point.Y += b.X >= a.X ? -sy : sy;
    }
    return true;
}

// Start and end are lengths over all parts, as in GetPointAtDistance. On (0,0), (10,0), (10,10)
// the stretch from 5 to 12 is (5,0), (10,0), (10,2). An end past the line stops at the last
// vertex; a start past it collects nothing and gives null.
std::unique_ptr<TGIS_ShapeArc> TGIS_ShapeArc::GetSubLine(std::int32_t part, double start, double end) const
{
    GisAssert(part <= GetNumParts());
    if (start > end)
        return nullptr;
    auto result = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, -1, nullptr);
    result->Lock(1);
    double walked = 0;
    bool inside = false;
    bool done = false;
    for (std::int32_t p = 0; p < GetNumParts() && !done; ++p) {
        const std::int32_t n = GetPartSize(p);
        // The stretch began in an earlier part, so this one continues it as a new part from its
        // first vertex, keeping the gap between them.
        if (inside && n > 0) {
            result->AddPart();
            result->AddPoint(GetPoint(p, 0));
        }
        for (std::int32_t i = 1; i < n; ++i) {
            const TGIS_Point a = GetPoint(p, i - 1);
            const TGIS_Point b = GetPoint(p, i);
            const double m = GisPointDistance(a, b);
            // Captures walked by reference, so it must be called before this segment's length is
            // added below.
            auto at = [&](double d) {
                return m == 0 ? a
                              : GisPoint(a.X + (b.X - a.X) / m * (d - walked), a.Y + (b.Y - a.Y) / m * (d - walked));
            };
            if (!inside && walked + m >= start) {
                inside = true;
                result->AddPart();
                result->AddPoint(at(start));
            }
            if (inside) {
                // Tested right after the start, since both ends of the stretch may lie on the same
                // segment.
                if (walked + m >= end) {
                    result->AddPoint(at(end));
                    done = true;
                    break;
                }
                result->AddPoint(b);
            }
            walked += m;
        }
    }
    result->Unlock();
    if (result->IsEmpty)
        return nullptr;
    return result;
}

bool TGIS_ShapeArc::LocatePoint(const TGIS_Point& p, int mode, double t) const
{
    if (IsEmpty)
        return false;
    const TGIS_Extent e = GetProjectedExtent();
    // A quick rejection by the extent grown by the tolerance. It comes before the mode is looked
    // at, so an unsupported mode throws only for points near enough to pass.
    if (p.X + t < e.XMin || p.X - t > e.XMax || p.Y + t < e.YMin || p.Y - t > e.YMax)
        return false;
    switch (mode) {
    case 0: return AllVerticesWithin(p, t);
    case 1: return GisPointDistance(p, GetCentroid()) <= t;
    case 2:
        if (AnyVertexWithin(p, t))
            return true;
        return AnyEdgeWithin(p, t);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

bool TGIS_ShapeArc::IsInsideShape(const TGIS_Shape* shape, int mode) const { return RelateInside(shape, mode); }

bool TGIS_ShapeArc::HasCommonPoint(const TGIS_Shape* shape) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    switch (shape->ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint:
        for (std::int32_t k = 0; k < shape->GetPartSize(0); ++k) {
            const TGIS_Point p = shape->GetPoint(0, k);
            for (std::int32_t part = 0; part < GetNumParts(); ++part)
                for (std::int32_t i = 1; i < GetPartSize(part); ++i) {
                    const TGIS_Point a = GetPoint(part, i - 1);
                    const TGIS_Point b = GetPoint(part, i);
                    const double l2 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
                    // An edge of no length would make both divisions below divide by 0.
                    if (l2 == 0)
                        continue;
                    // r is the position of the point's projection along the edge, 0 at a and 1 at
                    // b; s is its sideways distance in edge lengths. For the edge (0,0)-(10,0),
                    // the point (5,0) gives r 0.5 and s 0 and counts, while (5,1) gives s -0.1 and
                    // does not: no tolerance is applied.
                    const double r = ((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / l2;
                    const double s = ((a.Y - p.Y) * (b.X - a.X) - (a.X - p.X) * (b.Y - a.Y)) / l2;
                    if (r >= 0 && r <= 1 && s == 0)
                        return true;
                }
        }
        return false;
    case gisShapeTypeArc:
        for (std::int32_t part = 0; part < GetNumParts(); ++part)
            for (std::int32_t i = 1; i < GetPartSize(part); ++i)
                for (std::int32_t j = 1; j < shape->GetPartSize(0); ++j)
                    if (GisSegmentsIntersect(GetPoint(part, i - 1), GetPoint(part, i), shape->GetPoint(0, j - 1),
                                             shape->GetPoint(0, j)))
                        return true;
        return false;
    case gisShapeTypePolygon: return IsInsideShape(shape, 2);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

std::vector<TGIS_Point> GisClipPartLiangBarsky(const TGIS_Shape& shape, std::int32_t part, const TGIS_Extent& e)
{
    std::vector<TGIS_Point> out;
    const std::int32_t n = shape.GetPartSize(part);
    if (n <= 0)
        return out;
    std::int32_t stored = 0;
    // Points that can be read directly from the shape's storage are clipped without a copy;
    // otherwise they are gathered through GetPoint first.
    if (const std::uint8_t* direct = shape.DirectPartPoints(part, stored)) {
        GisClipRingLiangBarsky(direct, n, 0, e, out);
        return out;
    }
    std::vector<TGIS_Point> points(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        points[static_cast<std::size_t>(i)] = shape.GetPoint(part, i);
    // The clipper reads raw bytes, so this relies on TGIS_Point having the same layout as the
    // directly stored points.
    GisClipRingLiangBarsky(reinterpret_cast<const std::uint8_t*>(points.data()), n, 0, e, out);
    return out;
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeArc::ClipToExtentEx(const TGIS_Extent& extent, bool detached) const
{
    auto result = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, Uid, Layer);
    result->Lock(detached ? 4 : 3);
    // A line wholly inside needs no clipping and is copied vertex by vertex, which also keeps
    // edges that lie on the border.
    if (IsInsideExtent(extent, 0)) {
        for (std::int32_t part = 0; part < GetNumParts(); ++part) {
            result->AddPart();
            for (std::int32_t i = 0; i < GetPartSize(part); ++i)
                result->AddPoint(GetPoint(part, i));
        }
        result->Unlock();
        return result;
    }
    // Recognises edges that run along the extent, such as those the clipper adds around its
    // corners. The midpoint is tested because an edge that merely ends on the border has its
    // middle elsewhere. At 1e-30 this is practically an exact comparison.
    auto alongBorder = [&extent](const TGIS_Point& a, const TGIS_Point& b) {
        const double mx = (a.X + b.X) / 2;
        const double my = (a.Y + b.Y) / 2;
        return std::fabs(mx - extent.XMin) <= 1e-30 || std::fabs(mx - extent.XMax) <= 1e-30 ||
               std::fabs(my - extent.YMin) <= 1e-30 || std::fabs(my - extent.YMax) <= 1e-30;
    };
    for (std::int32_t part = 0; part < GetNumParts(); ++part) {
        if (GetPartSize(part) == 0)
            continue;
        const std::vector<TGIS_Point> pts = GisClipPartLiangBarsky(*this, part, extent);
        bool open = false;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            // A border edge closes the current part. In an extent from 0 to 10, a line leaving at
            // (10,5) and returning at (5,10) may come back joined through (10,10); both joining
            // edges are dropped and the line continues as a new part.
            if (alongBorder(pts[i - 1], pts[i])) {
                open = false;
                continue;
            }
            if (!open) {
                result->AddPart();
                result->AddPoint(pts[i - 1]);
                open = true;
            }
            result->AddPoint(pts[i]);
        }
    }
    if (result->IsEmpty)
        return nullptr;
    result->Unlock();
    return result;
}

std::string TGIS_ShapeArc::ExportToWKT() const
{
    TGIS_ExportLock lock(*this);
    const std::vector<std::int32_t> parts = GisNonEmptyParts(*this);
    if (parts.empty())
        return "LINESTRING EMPTY";
    if (parts.size() == 1)
        return "LINESTRING(" + GisWktPartText(*this, parts.front()) + ")";
    std::string text = "MULTILINESTRING(";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            text += ", ";
        text += "(" + GisWktPartText(*this, parts[k]) + ")";
    }
    return text + ")";
}

std::vector<std::uint8_t> TGIS_ShapeArc::ExportToWKB() const
{
    TGIS_ExportLock lock(*this);
    const std::vector<std::int32_t> parts = GisNonEmptyParts(*this);
    std::vector<std::uint8_t> out;
    // A line's header takes 9 bytes (byte order, type, count) and a point 16. Two parts of two
    // points need 9 + 18 + 64 = 91 bytes.
    out.reserve(9 + 9 * parts.size() + 16 * static_cast<std::size_t>(IsEmpty ? 0 : GetNumPoints()));
    auto line = [&](std::int32_t part) {
        GisWkbPutByte(out, 1);
        GisWkbPutUInt32(out, 2);
        GisWkbPutUInt32(out, part < 0 ? 0 : static_cast<std::uint32_t>(GetPartSize(part)));
        if (part >= 0)
            ForEachPartPoint(part, [&](double x, double y) { GisWkbPutPoint(out, GisPoint(x, y)); });
    };
    // With no part left, -1 makes the lambda write a line string with a count of 0, so the result
    // is still a complete geometry.
    if (parts.size() <= 1) {
        line(parts.empty() ? -1 : parts.front());
        return out;
    }
    GisWkbPutByte(out, 1);
    GisWkbPutUInt32(out, 5);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(parts.size()));
    for (std::int32_t part : parts)
        line(part);
    return out;
}

std::vector<std::uint8_t> TGIS_ShapeArc::ExportToBlob() const
{
    std::vector<std::uint8_t> out;
    // An empty shape gives no bytes at all, unlike the WKB export.
    if (IsEmpty)
        return out;
    TGIS_ExportLock lock(*this);
    const std::vector<std::int32_t> parts = GisNonEmptyParts(*this);
    constexpr std::uint16_t line = 0xFFC2;
    // A single part is written as a bare record, without the count and record size that the
    // multi-part form puts in front.
    if (parts.size() == 1) {
        GisBlobPutPartRecord(out, *this, parts.front(), line);
        return out;
    }
    GisBlobPutIdentifier(out, 0xFFCB);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(parts.size()));
    for (std::int32_t part : parts) {
        // The size goes ahead of its record, so GisBlobPartRecordSize has to agree with what
        // GisBlobPutPartRecord writes.
        GisWkbPutUInt32(out, GisBlobPartRecordSize(GetPartSize(part)));
        GisBlobPutPartRecord(out, *this, part, line);
    }
    return out;
}
