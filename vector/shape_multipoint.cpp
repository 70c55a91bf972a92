/*
 * Keeps a set of loose points as one shape, all of them in part 0, and tests, clips and exports
 * that set. The data is a header of 36 bytes with the point count at offset 32, and the stored
 * points, which are in layer units. Points are appended one by one, and each append raises the
 * count. Clipping builds its result through the same append calls, while the tests and exports
 * read the points back by index.
 */
#include "vector/shape_multipoint.h"

#include <cmath>
#include <cstring>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/geometry_writer.h"
#include "vector/layer_vector.h"

TGIS_ShapeMultiPoint::TGIS_ShapeMultiPoint(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size,
                                           bool mapped, std::int32_t uid, TGIS_LayerVector* layer)
    : TGIS_Shape(gisShapeTypeMultiPoint, source, buffer, size, mapped, uid, layer)
{
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeMultiPoint::CreateCopy() const
{
    // The buffer is null with size 0, so the content can come only from the source shape.
    auto copy = std::make_unique<TGIS_ShapeMultiPoint>(this, nullptr, 0, false, 0, nullptr);
    copy->Unmap();
    return copy;
}

// Starts no new run of points. It only gives a shape without a header a zeroed one, so points
// already stored stay.
void TGIS_ShapeMultiPoint::AddPart()
{
    Unmap();
    MarkModified();
    if (IsEmpty && !header_) {
        EnsureCapacity();
        std::memset(header_, 0, 36);
    }
}

void TGIS_ShapeMultiPoint::AddPoint(const TGIS_Point& point)
{
    Unmap();
    // Must be read before EnsureCapacity, which provides the header; a new header is cleared so
    // that the count starts at 0.
    const bool fresh = !header_;
    EnsureCapacity();
    if (fresh)
        std::memset(header_, 0, 36);
    MarkModified();
    // The box is kept in layer units, as the stored points are.
    const TGIS_Point stored = ToLayer(point);
    if (LockLevel == 0)
        ExtendExtent(stored);
    const std::int32_t n = GetNumPoints();
    // The point goes in at index n before the count becomes n + 1: with 2 points stored, the third
    // lands at index 2 and the count turns 3.
    StorePoint(n, stored);
    SetHeaderInt(32, n + 1);
    IsEmpty = false;
}

// Scans every point. The strict comparison keeps the first of equals: distances 5, 3, 3 give the
// second point. Without points the result is 1.7e308 and nearest is the point asked about.
double TGIS_ShapeMultiPoint::DistanceToPart(const TGIS_Point& point, std::int32_t part, double,
                                            TGIS_Point& nearest) const
{
    GisAssert(part >= 0 && part <= GetNumParts());
    nearest = point;
    double best = 1.7e308;
    for (std::int32_t i = 0; i < GetNumPoints(); ++i) {
        const TGIS_Point p = GetPoint(0, i);
        const double d = GisPointDistanceEx(point, p);
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    return best;
}

// Mode 0 needs all points within the tolerance, 1 the centroid, 2 any one point. An empty shape
// gives False before the mode is looked at, so an unknown mode throws only for a shape with
// points.
bool TGIS_ShapeMultiPoint::LocatePoint(const TGIS_Point& point, int mode, double tolerance) const
{
    if (IsEmpty)
        return false;
    switch (mode) {
    case 0: return AllVerticesWithin(point, tolerance);
    case 1: return GisPointDistance(point, GetCentroid()) <= tolerance;
    case 2: return AnyVertexWithin(point, tolerance);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

bool TGIS_ShapeMultiPoint::IsInsideShape(const TGIS_Shape* shape, int mode) const { return RelateInside(shape, mode); }

bool TGIS_ShapeMultiPoint::HasCommonPoint(const TGIS_Shape* shape) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    switch (shape->ShapeType) {
    case gisShapeTypePoint: return shape->HasCommonPoint(this);
    case gisShapeTypeMultiPoint:
        for (std::int32_t i = 0; i < GetNumPoints(); ++i)
            for (std::int32_t j = 0; j < shape->GetNumPoints(); ++j)
                if (GisIsSamePoint(GetPoint(0, i), shape->GetPoint(0, j)))
                    return true;
        return false;
    // The distance must be exactly 0; no tolerance applies.
    case gisShapeTypeArc:
        for (std::int32_t i = 0; i < GetNumPoints(); ++i)
            if (shape->Distance(GetPoint(0, i), 0) == 0)
                return true;
        return false;
    case gisShapeTypePolygon:
        for (std::int32_t i = 0; i < GetNumPoints(); ++i)
            if (GisPointInPolygon(GetPoint(0, i), shape, -1))
                return true;
        return false;
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeMultiPoint::ClipToExtentEx(const TGIS_Extent& extent, bool detached) const
{
    const bool whole = IsInsideExtent(extent, 0);
    if (!whole && !IsInsideExtent(extent, 2))
        return nullptr;
    auto result = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, Uid, Layer);
    result->Lock(detached ? 4 : 3);
    result->AddPart();
    for (std::int32_t i = 0; i < GetNumPoints(); ++i) {
        const TGIS_Point p = GetPoint(0, i);
        if (whole || GisPointInExtent(p, extent))
            result->AddPoint(p);
    }
    // Points are tested singly, so none may be left; the caller then gets nil, not an empty shape.
    if (result->IsEmpty)
        return nullptr;
    result->Unlock();
    return result;
}

std::string TGIS_ShapeMultiPoint::ExportToWKT() const
{
    if (IsEmpty)
        return "MULTIPOINT EMPTY";
    TGIS_ExportLock lock(*this);
    return "MULTIPOINT(" + GisWktPartText(*this, 0) + ")";
}

std::vector<std::uint8_t> TGIS_ShapeMultiPoint::ExportToWKB() const
{
    std::vector<std::uint8_t> out;
    GisWkbPutByte(out, 1);
    GisWkbPutUInt32(out, 4);
    if (IsEmpty) {
        GisWkbPutUInt32(out, 0);
        return out;
    }
    TGIS_ExportLock lock(*this);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(GetNumPoints()));
    for (std::int32_t i = 0; i < GetNumPoints(); ++i) {
        // Each point is a full WKB geometry with its own byte order and type, 21 bytes after a
        // lead of 9: two points make 51.
        GisWkbPutByte(out, 1);
        GisWkbPutUInt32(out, 1);
        GisWkbPutPoint(out, GetPoint(0, i));
    }
    return out;
}

// An empty shape gives no bytes at all, unlike the WKB form, which still writes a count of 0.
std::vector<std::uint8_t> TGIS_ShapeMultiPoint::ExportToBlob() const
{
    std::vector<std::uint8_t> out;
    if (IsEmpty)
        return out;
    TGIS_ExportLock lock(*this);
    const std::int32_t n = GetNumPoints();
    constexpr std::uint32_t pointRecord = kGisBlobIdSize + kGisBlobPointSize;
    out.reserve(20 + (4 + pointRecord) * static_cast<std::size_t>(n));
    GisBlobPutIdentifier(out, 0xFFC6);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // The length before each record counts the identifier and the point, not its own 4 bytes.
        GisWkbPutUInt32(out, pointRecord);
        GisBlobPutIdentifier(out, 0xFFC0);
        GisBlobPutPoint(out, GetPoint(0, i));
    }
    return out;
}
