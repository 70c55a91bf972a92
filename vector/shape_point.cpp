/*
 * Implements a shape that keeps one location in slot 0, so adding a point replaces the old one.
 * Edits made while unlocked are passed on to the layer's extent and spatial index at once; edits
 * made under a lock leave that to Unlock, which acts according to the lock level. Clipping relies
 * on this and builds its result under a lock, while the relation tests and exports work from the
 * stored point.
 */
#include "vector/shape_point.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/geometry_writer.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "platform/scope_guard.h"

TGIS_ShapePoint::TGIS_ShapePoint(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size, bool mapped,
                                 std::int32_t uid, TGIS_LayerVector* layer)
    : TGIS_Shape(gisShapeTypePoint, source, buffer, size, mapped, uid, layer)
{
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePoint::CreateCopy() const
{
    auto copy = std::make_unique<TGIS_ShapePoint>(this, nullptr, 0, false, 0, nullptr);
    copy->Unmap();
    return copy;
}

void TGIS_ShapePoint::AddPart()
{
    Unmap();
    MarkModified();
    // Only an empty shape gets the placeholder at (0, 0); a shape that already has its location
    // keeps it.
    if (IsEmpty) {
        EnsureCapacity();
        StorePoint(0, GisPoint(0, 0));
        IsEmpty = false;
    }
}

void TGIS_ShapePoint::AddPoint(const TGIS_Point& point)
{
    Unmap();
    if (!points_)
        EnsureCapacity();
    MarkModified();
    const TGIS_Point stored = ToLayer(point);
    StorePoint(0, stored);
    IsEmpty = false;
    // Under a lock the layer is left alone here and Unlock does the work. The extent passed is a
    // box of zero size at the stored point, in layer coordinates.
    if (LockLevel == 0 && Layer) {
        GrowLayerExtent(GisExtent(stored.X, stored.Y, stored.X, stored.Y));
        UpdateRTree();
    }
}

void TGIS_ShapePoint::ExtendExtent(const TGIS_Point&) { throw EAssertionFailed("Method should not be called"); }

void TGIS_ShapePoint::Unlock()
{
    if (LockLevel == 0)
        return;
    // Level 4 is not released: the change flag is cleared, the level stays, and later AddPoint
    // calls still do not reach the layer.
    if (LockLevel == 4) {
        ChangedWhileLocked = false;
        return;
    }
    const std::uint8_t level = LockLevel;
    // A scope guard, so the lock and the flag are cleared on each later exit, including one by an
    // exception from the layer.
    const ScopeExit unlocked([this] {
        LockLevel = 0;
        ChangedWhileLocked = false;
    });
    if (ChangedWhileLocked && !IsMapped && !IsEmpty && Layer) {
        LockLevel = 2;
        const TGIS_Extent e = GetExtent();
        // Level 3 skips the layer's extent; below it the lock is dropped first, then the extent
        // grows.
        if (level < 3) {
            LockLevel = 0;
            GrowLayerExtent(e);
        }
        UpdateRTree();
    }
}

double TGIS_ShapePoint::DistanceToPart(const TGIS_Point& point, std::int32_t part, double, TGIS_Point& nearest) const
{
    GisAssert(part >= 0 && part <= GetNumParts());
    nearest = GetPoint(0, 0);
    return GisPointDistanceEx(point, nearest);
}

bool TGIS_ShapePoint::LocatePoint(const TGIS_Point& point, int, double tolerance) const
{
    // The limit is inclusive, so a tolerance of 0 still finds an exact hit.
    return !IsEmpty && GisPointDistance(point, GetPoint(0, 0)) <= tolerance;
}

bool TGIS_ShapePoint::IsInsideShape(const TGIS_Shape* shape, int) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    return GisPointInPolygon(GetFirstPoint(), shape, -1);
}

bool TGIS_ShapePoint::HasCommonPoint(const TGIS_Shape* shape) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    const TGIS_Point p = GetFirstPoint();
    switch (shape->ShapeType) {
    case gisShapeTypePoint: return GisIsSamePoint(p, shape->GetFirstPoint());
    case gisShapeTypeMultiPoint:
        for (std::int32_t i = 0; i < shape->GetPartSize(0); ++i)
            if (GisIsSamePoint(p, shape->GetPoint(0, i)))
                return true;
        return false;
    case gisShapeTypeArc: return shape->Distance(p, 0) == 0;
    case gisShapeTypePolygon: return GisPointInPolygon(p, shape, -1);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePoint::ClipToExtentEx(const TGIS_Extent& extent, bool detached) const
{
    if (!IsInsideExtent(extent, 0))
        return nullptr;
    auto result = std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, Uid, Layer);
    // Locked before any point goes in, otherwise AddPoint would grow the layer's extent for this
    // clipped piece.
    result->Lock(detached ? 4 : 3);
    result->AddPart();
    result->AddPoint(GetPoint(0, 0));
    result->Unlock();
    return result;
}

std::string TGIS_ShapePoint::ExportToWKT() const
{
    if (IsEmpty)
        return "POINT EMPTY";
    TGIS_ExportLock lock(*this);
    const TGIS_Point p = GetPoint(0, 0);
    return "POINT(" + GisWktNumber(p.X) + " " + GisWktNumber(p.Y) + ")";
}

std::vector<std::uint8_t> TGIS_ShapePoint::ExportToWKB() const
{
    std::vector<std::uint8_t> out;
    // Byte order 1 is little-endian and type 1 a point; with the two doubles the output is 21
    // bytes.
    GisWkbPutByte(out, 1);
    GisWkbPutUInt32(out, 1);
    if (IsEmpty) {
        // The empty point of the binary form: both coordinates NaN.
        GisWkbPutPoint(out,
                       GisPoint(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()));
        return out;
    }
    TGIS_ExportLock lock(*this);
    GisWkbPutPoint(out, GetPoint(0, 0));
    return out;
}

std::vector<std::uint8_t> TGIS_ShapePoint::ExportToBlob() const
{
    std::vector<std::uint8_t> out;
    if (IsEmpty)
        return out;
    TGIS_ExportLock lock(*this);
    GisBlobPutIdentifier(out, 0xFFC0);
    GisBlobPutPoint(out, GetPoint(0, 0));
    return out;
}
