/*
 * Implements polygons as closed rings: appending keeps the last ring closed after each point, and
 * the measures and edge walks rely on that closing point. Area and centroid sum signed terms over
 * the rings, so a hole that runs opposite to its outer ring is subtracted. The interior point
 * comes from a ring search, with the centroid and then repeated clipping as the fallback. Exports
 * first sort the rings into groups, outer ring first, and write one polygon per group. Two
 * TGIS_Shape methods that need a temporary point or polygon are defined here as well.
 */
#include "vector/shape_polygon.h"

#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/geometry_writer.h"
#include "vector/interior_point.h"
#include "vector/layer_vector.h"
#include "vector/ring_clip.h"
#include "vector/ring_sums.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/topology.h"

TGIS_ShapePolygon::TGIS_ShapePolygon(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size,
                                     bool mapped, std::int32_t uid, TGIS_LayerVector* layer)
    : TGIS_Shape(gisShapeTypePolygon, source, buffer, size, mapped, uid, layer)
{
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePolygon::CreateCopy() const
{
    auto copy = std::make_unique<TGIS_ShapePolygon>(this, nullptr, 0, false, 0, nullptr);
    copy->Unmap();
    return copy;
}

void TGIS_ShapePolygon::AddPoint(const TGIS_Point& point)
{
    // Read before the marks are cleared on the next line, since ClosedByCaller depends on them.
    const bool closedByCaller = ClosedByCaller();
    closedAtPoints_ = closedAtParts_ = -1;
    TGIS_Point stored;
    std::int32_t last;
    if (StartAppendToLastPart(point, stored, last))
        return;
    const TGIS_Point first = GetStoredPoint(last, 0);
    // A ring closed by the caller's own point may still go on through it
    // (a figure of two loops joined at the start): that point is one of
    // its vertices and stays.
    if (!closedByCaller)
        SetHeaderInt(36, GetNumPoints() - 1);
    // Position -1 appends. Ring A B A given C drops the closing A, adds C, then A again: A B C A.
    // Given A next, the caller's A takes the closing place; D after that gives A B C A D A.
    SetPoint(last, -1, stored);
    if (!GisIsSamePoint(first, stored)) {
        SetPoint(last, -1, first);
        return;
    }
    // The counts mark the ring as closed by the caller; a change in either of them voids the mark.
    closedAtPoints_ = GetNumPoints();
    closedAtParts_ = GetNumParts();
}

void TGIS_ShapePolygon::Reset()
{
    // Without this, a refilled shape that reached the same counts could be taken for one closed by
    // its caller.
    closedAtPoints_ = closedAtParts_ = -1;
    TGIS_Shape::Reset();
}

bool TGIS_ShapePolygon::ClosedByCaller() const
{
    if (IsEmpty || closedAtPoints_ != GetNumPoints() || closedAtParts_ != GetNumParts())
        return false;
    const std::int32_t last = GetNumParts() - 1;
    const std::int32_t size = GetPartSize(last);
    // Equal counts are not enough, as a vertex may have been moved without changing them.
    return size > 1 && GisIsSamePoint(GetStoredPoint(last, 0), GetStoredPoint(last, size - 1));
}

// Overwrites the old closing point with the new one and appends the first point again, even when
// the two are equal: A B C A given A becomes A B C A A, where AddPoint would leave A B C A.
void TGIS_ShapePolygon::AddRingPoint(const TGIS_Point& point)
{
    closedAtPoints_ = closedAtParts_ = -1;
    TGIS_Point stored;
    std::int32_t last;
    if (StartAppendToLastPart(point, stored, last))
        return;
    const std::int32_t size = GetPartSize(last);
    const TGIS_Point first = GetStoredPoint(last, 0);
    SetHeaderInt(36, GetNumPoints() - 1);
    SetPoint(last, size - 1, stored);
    SetPoint(last, size, first);
}

double TGIS_ShapePolygon::DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                                         TGIS_Point& nearest) const
{
    GisAssert(part >= 0 && part <= GetNumParts());
    nearest = point;
    // Stays the result when there is no part or point to measure, so that such a part loses
    // against any real distance.
    double best = 1.7e308;
    if (part >= GetNumParts())
        return best;
    bool inside = false;
    // A point inside starts at the tolerance with itself as nearest, and only a closer edge
    // replaces that. A negative tolerance skips this test and gives the plain distance to the
    // boundary.
    if (tolerance >= 0 && GisPointInPolygon(point, this, part)) {
        best = std::fabs(tolerance);
        inside = true;
    }
    const std::int32_t n = GetPartSize(part);
    if (n == 1) {
        nearest = GetPoint(part, 0);
        best = GisPointDistance(point, nearest);
    } else {
        for (std::int32_t i = 1; i < n; ++i) {
            const TGIS_Point a = GetPoint(part, i - 1);
            const TGIS_Point b = GetPoint(part, i);
            const double d = GisPointToSegmentDistance(a, b, point);
            if (d < best) {
                best = d;
                nearest = GisNearestPointOnSegment(a, b, point);
            }
        }
    }
    // Being inside wins over an equal distance from outside. With tolerance 10 and the closest
    // edge 4 away the result is 3.8; with no edge within 10 it is 9.5.
    if (inside)
        best *= 0.95;
    return best;
}

double TGIS_ShapePolygon::GetPartLength(std::int32_t part) const { return VertexPathLength(part); }

// Shoelace sum over consecutive vertices, which needs the closing point to be stored. A
// counter-clockwise ring is positive: (0,0), (4,0), (4,3), (0,0) about the origin gives 0 + 6 + 0
// = 6.
double TGIS_ShapePolygon::SignedPartArea(std::int32_t part, const TGIS_Point& origin) const
{
    // Taken about a point near the shape, which keeps the products small for
    // coordinates far from the origin.
    double sum = 0;
    const std::int32_t n = GetPartSize(part);
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const TGIS_Point a = GetPoint(part, i);
        const TGIS_Point b = GetPoint(part, i + 1);
        sum += ((a.X - origin.X) * (b.Y - origin.Y) - (a.Y - origin.Y) * (b.X - origin.X)) / 2;
    }
    return sum;
}

// The sign is dropped only after all rings are summed: an outer ring of 100 and an opposite hole
// of -20 give 80.
double TGIS_ShapePolygon::GetArea() const
{
    if (IsEmpty)
        return 0;
    const TGIS_Extent e = GetProjectedExtent();
    double sum = 0;
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        sum += SignedPartArea(part, GisPoint(e.XMin, e.YMin));
    return std::fabs(sum);
}

double TGIS_ShapePolygon::GetPartArea(std::int32_t part) const
{
    if (IsEmpty || part < 0 || part >= GetNumParts())
        return 0;
    const TGIS_Extent e = GetProjectedExtent();
    return std::fabs(SignedPartArea(part, GisPoint(e.XMin, e.YMin)));
}

TGIS_Point TGIS_ShapePolygon::GetCentroid() const
{
    if (IsEmpty)
        return GisPoint(0, 0);
    const TGIS_Extent e = GetProjectedExtent();
    double area = 0;
    TGIS_Point c{0, 0};
    for (std::int32_t part = 0; part < GetNumParts(); ++part) {
        const std::int32_t n = GetPartSize(part);
        if (n == 0)
            continue;
        std::int32_t count = 0;
        const std::uint8_t* direct = DirectPartPoints(part, count);
        if (direct)
            GisAddCentroidTerms(
                n, e, [direct](std::int32_t i) { return StoredPointAt(direct, i); }, area, c);
        else
            GisAddCentroidTerms(
                n, e, [&](std::int32_t i) { return GetPoint(part, i); }, area, c);
    }
    // The sums are taken relative to the corner of the box, so that corner is added back. A total
    // of zero, as for a flat ring, cannot be divided by and takes the centre of a box instead.
    if (area != 0)
        return GisPoint(c.X / area + e.XMin, c.Y / area + e.YMin);
    return GisExtentCenter(GetExtent());
}

TGIS_Point TGIS_ShapePolygon::GetInteriorPoint() const
{
    TGIS_InteriorPointSearch search;
    return GetInteriorPoint(search);
}

TGIS_Point TGIS_ShapePolygon::GetInteriorPoint(TGIS_InteriorPointSearch& search) const
{
    TGIS_Point found;
    if (search.Find(*this, found))
        return found;
    return GetInteriorPointPlain();
}

TGIS_Point TGIS_ShapePolygon::GetInteriorPointPlain() const
{
    // The centroid of a C-shaped polygon or of one with a hole can lie outside, hence the test
    // before it is returned.
    const TGIS_Point p = GetCentroid();
    if (GisPointInPolygon(p, this, -1))
        return p;
    return InteriorPointByPieces(p);
}

TGIS_Point TGIS_ShapePolygon::InteriorPointByPieces(TGIS_Point p) const
{
    std::unique_ptr<TGIS_Shape> owned;
    const TGIS_Shape* piece = this;
    TGIS_InteriorCut cuts;
    // The search halves the piece each round; a degenerate polygon could
    // otherwise keep it from ever finding an inside point.
    for (int round = 0; round < GisInteriorPointRounds; ++round) {
        // The new piece is built before owned is replaced, because the old piece is still being
        // read.
        std::unique_ptr<TGIS_Shape> next = piece->ClipToExtentEx(cuts.Next(piece->GetProjectedExtent(), p), true);
        // No piece left means the last centroid is the answer, though it was not found to be
        // inside; the same holds when the rounds run out.
        if (!next)
            return p;
        owned = std::move(next);
        piece = owned.get();
        p = piece->GetCentroid();
        if (GisPointInPolygon(p, piece, -1))
            return p;
    }
    return p;
}

bool TGIS_ShapePolygon::LocatePoint(const TGIS_Point& p, int mode, double t) const
{
    if (IsEmpty)
        return false;
    const TGIS_Extent e = GetProjectedExtent();
    // Quick rejection by the box grown by the tolerance: with XMax 10 and t 2, a point at X 13
    // gives 11 > 10 and is refused. It runs before the mode is looked at.
    if (p.X + t < e.XMin || p.X - t > e.XMax || p.Y + t < e.YMin || p.Y - t > e.YMax)
        return false;
    switch (mode) {
    case 0: return AllVerticesWithin(p, t);
    case 1: return GisPointDistance(p, GetCentroid()) <= t;
    case 2:
        if (AnyVertexWithin(p, t))
            return true;
        if (GisPointInPolygon(p, this, -1))
            return true;
        return AnyEdgeWithin(p, t);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

bool TGIS_ShapePolygon::IsInsideShape(const TGIS_Shape* shape, int mode) const { return RelateInside(shape, mode); }

bool TGIS_ShapePolygon::HasCommonPoint(const TGIS_Shape* shape) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    switch (shape->ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint:
        // All rings with the even-odd rule, as the point's own test reads a
        // polygon: a point in a hole has nothing in common with it.
        for (std::int32_t i = 0; i < shape->GetPartSize(0); ++i)
            if (GisPointInPolygon(shape->GetPoint(0, i), this, -1))
                return true;
        return false;
    case gisShapeTypeArc:
    case gisShapeTypePolygon: return shape->IsInsideShape(this, 2);
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePolygon::ClipToExtentEx(const TGIS_Extent& extent, bool detached) const
{
    auto result = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, Uid, Layer);
    result->Lock(detached ? 4 : 3);
    // Nothing to cut: rings are copied through AddPoint without their closing point, which
    // AddPoint supplies. A ring of five points takes four calls, and a loop through the start, A B
    // A C A, comes out the same.
    if (IsInsideExtent(extent, 0)) {
        for (std::int32_t part = 0; part < GetNumParts(); ++part) {
            result->AddPart();
            const std::int32_t n = GetPartSize(part);
            if (n < 2)
                continue;
            for (std::int32_t i = 0; i < n - 1; ++i)
                result->AddPoint(GetPoint(part, i));
        }
        result->Unlock();
        return result;
    }
    for (std::int32_t part = 0; part < GetNumParts(); ++part) {
        if (GetPartSize(part) == 0)
            continue;
        // A ring's box tells most of a zoomed map's rings apart without
        // their walk: those inside are copied as they stand, those beyond
        // a side give nothing. The walk would give the same bits.
        std::int32_t count = 0;
        if (const std::uint8_t* direct = DirectPartPoints(part, count)) {
            const TGIS_RingCut cut = GisRingCut(GisRingBox(direct, count), extent);
            if (cut == TGIS_RingCut::Outside)
                continue;
            if (cut == TGIS_RingCut::Inside) {
                result->AppendClosedRing(direct, count);
                continue;
            }
        }
        const std::vector<TGIS_Point> pts = GisClipPartLiangBarsky(*this, part, extent);
        if (!pts.empty())
            result->AppendClosedRing(pts);
    }
    // Null, not an empty polygon, tells the caller that nothing lies in the extent.
    if (result->IsEmpty)
        return nullptr;
    result->Unlock();
    return result;
}

namespace {

// Readers take a ring of four points at least (three and the closing one);
// a shorter ring, a point or a segment, is written with its closing point
// repeated up to four, so that it reads back as the same place.
constexpr std::int32_t kLeastRingPoints = 4;

std::int32_t RingPadding(const TGIS_Shape& shape, std::int32_t ring)
{
    // Two points need 2 more, three need 1, and four or more need none.
    return std::max(0, kLeastRingPoints - shape.GetPartSize(ring));
}

void AppendRings(std::string& text, const TGIS_Shape& shape, const std::vector<std::int32_t>& rings)
{
    text += '(';
    for (std::size_t k = 0; k < rings.size(); ++k) {
        if (k > 0)
            text += ", ";
        text += "(" + GisWktPartText(shape, rings[k]);
        if (const std::int32_t padding = RingPadding(shape, rings[k]); padding > 0) {
            const TGIS_Point closing = shape.GetPoint(rings[k], shape.GetPartSize(rings[k]) - 1);
            for (std::int32_t i = 0; i < padding; ++i)
                text += ", " + GisWktNumber(closing.X) + " " + GisWktNumber(closing.Y);
        }
        text += ")";
    }
    text += ')';
}

// Writes a whole polygon: byte order 1 for little-endian, type 3, the ring count and the rings. An
// empty list gives a polygon of no rings.
void PutWkbRings(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, const std::vector<std::int32_t>& rings)
{
    GisWkbPutByte(out, 1);
    GisWkbPutUInt32(out, 3);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(rings.size()));
    for (std::int32_t ring : rings) {
        const std::int32_t padding = RingPadding(shape, ring);
        // The count includes the padding written below; without it a reader would take the extra
        // points for the next ring.
        GisWkbPutUInt32(out, static_cast<std::uint32_t>(shape.GetPartSize(ring) + padding));
        TGIS_Point closing{};
        shape.ForEachPartPoint(ring, [&](double x, double y) {
            closing = GisPoint(x, y);
            GisWkbPutPoint(out, closing);
        });
        for (std::int32_t i = 0; i < padding; ++i)
            GisWkbPutPoint(out, closing);
    }
}

} // namespace

// Several outer rings are several polygons to every other reader: one
// POLYGON would make the islands holes of the first.
std::string TGIS_ShapePolygon::ExportToWKT() const
{
    if (IsEmpty)
        return "POLYGON EMPTY";
    TGIS_ExportLock lock(*this);
    const std::vector<std::vector<std::int32_t>> groups = GisPolygonRingGroups(*this);
    if (groups.empty())
        return "POLYGON EMPTY";
    std::string text;
    if (groups.size() == 1) {
        text = "POLYGON";
        AppendRings(text, *this, groups.front());
        return text;
    }
    text = "MULTIPOLYGON(";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0)
            text += ", ";
        AppendRings(text, *this, groups[g]);
    }
    return text + ")";
}

std::vector<std::uint8_t> TGIS_ShapePolygon::ExportToWKB() const
{
    std::vector<std::uint8_t> out;
    if (IsEmpty) {
        PutWkbRings(out, *this, {});
        return out;
    }
    TGIS_ExportLock lock(*this);
    const std::vector<std::vector<std::int32_t>> groups = GisPolygonRingGroups(*this);
    // An estimate only, to save regrowing: a square of five points in one group reserves 9 + 9 + 4
    // + 80 = 102 bytes and uses 93.
    out.reserve(9 + 9 * groups.size() + 4 * static_cast<std::size_t>(GetNumParts()) +
                16 * static_cast<std::size_t>(GetNumPoints()));
    if (groups.size() <= 1) {
        PutWkbRings(out, *this, groups.empty() ? std::vector<std::int32_t>{} : groups.front());
        return out;
    }
    // A multipolygon, type 6, holds complete polygons, so each member repeats its own byte order
    // and type.
    GisWkbPutByte(out, 1);
    GisWkbPutUInt32(out, 6);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(groups.size()));
    for (const std::vector<std::int32_t>& group : groups)
        PutWkbRings(out, *this, group);
    return out;
}

// Mode 0 relates the whole shape, mode 1 a temporary point at its centroid with the same pattern,
// and mode 2 uses a different pattern. Other modes and empty or null input give false, not an
// exception.
bool TGIS_Shape::RelateInside(const TGIS_Shape* shape, int mode) const
{
    if (!shape || IsEmpty || shape->IsEmpty)
        return false;
    switch (mode) {
    case 0: return GisCreateSpatialRelation()->Relate(this, shape, "**F");
    case 1: {
        TGIS_ShapePoint centre(nullptr, nullptr, 0, false, 0, shape->Layer);
        centre.AddPart();
        centre.AddPoint(GetCentroid());
        return GisCreateSpatialRelation()->Relate(&centre, shape, "**F");
    }
    case 2: return GisCreateSpatialRelation()->Relate(this, shape, "T");
    default: return false;
    }
}

// Turns the extent into a polygon of its four corners, which AddPoint closes, so the relation code
// needs no special case for boxes.
bool TGIS_Shape::ExtentRelate(const TGIS_Extent& e) const
{
    TGIS_ShapePolygon box(nullptr, nullptr, 0, false, -1, nullptr);
    box.AddPart();
    box.AddPoint(GisPoint(e.XMin, e.YMin));
    box.AddPoint(GisPoint(e.XMin, e.YMax));
    box.AddPoint(GisPoint(e.XMax, e.YMax));
    box.AddPoint(GisPoint(e.XMax, e.YMin));
    return GisCreateSpatialRelation()->Relate(&box, this, "T");
}

void TGIS_ShapePolygon::AddRingPoint3D(const TGIS_Point3D& point)
{
    if (Is3D)
        throw EAssertionFailed(GIS_RS_NOT_IMPLEMENTED);
    AddRingPoint(GisPoint2DFrom3D(point));
}

namespace {

constexpr std::uint16_t kBlobRing = 0xFFC3;
constexpr std::uint16_t kBlobPolygonWithHoles = 0xFFC5;
constexpr std::uint16_t kBlobCollection = 0xFFC6;

// The size goes before the record and is computed, not measured, so it must agree with what is
// written after it.
void PutRingElement(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, std::int32_t ring)
{
    GisWkbPutUInt32(out, GisBlobPartRecordSize(shape.GetPartSize(ring)));
    GisBlobPutPartRecord(out, shape, ring, kBlobRing);
}

// A polygon-with-holes record: the outer ring record, then its holes as a
// collection, each block preceded by its size.
void PutPolygonWithHoles(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, std::int32_t outer,
                         const std::vector<std::int32_t>& holes)
{
    GisBlobPutIdentifier(out, kBlobPolygonWithHoles);
    GisWkbPutUInt32(out, GisBlobPartRecordSize(shape.GetPartSize(outer)));
    GisBlobPutPartRecord(out, shape, outer, kBlobRing);
    // The block covers its identifier, the 4-byte hole count and, for each hole, a 4-byte size and
    // the record. Its own size field is not counted.
    std::uint32_t block = kGisBlobIdSize + 4;
    for (std::int32_t h : holes)
        block += 4 + GisBlobPartRecordSize(shape.GetPartSize(h));
    GisWkbPutUInt32(out, block);
    GisBlobPutIdentifier(out, kBlobCollection);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(holes.size()));
    for (std::int32_t h : holes)
        PutRingElement(out, shape, h);
}

std::uint32_t PolygonWithHolesSize(const TGIS_Shape& shape, std::int32_t outer, const std::vector<std::int32_t>& holes)
{
    // Must follow PutPolygonWithHoles field by field: identifier, outer size, outer record, block
    // size, inner identifier, hole count, then the holes. A change there needs the same change
    // here.
    std::uint32_t size = kGisBlobIdSize + 4 + GisBlobPartRecordSize(shape.GetPartSize(outer)) + 4 + kGisBlobIdSize + 4;
    for (std::int32_t h : holes)
        size += 4 + GisBlobPartRecordSize(shape.GetPartSize(h));
    return size;
}

} // namespace

std::vector<std::uint8_t> TGIS_ShapePolygon::ExportToBlob() const
{
    std::vector<std::uint8_t> out;
    if (IsEmpty)
        return out;
    // The blob wants sound rings; a repaired copy gives them without
    // touching this shape, which may be a record read from a file.
    const std::unique_ptr<TGIS_Shape> repaired = CreateCopy();
    TGIS_Topology topology;
    topology.FixShape(repaired.get(), false);
    if (repaired->IsEmpty)
        return out;
    const TGIS_Shape& shape = *repaired;
    TGIS_ExportLock lock(shape);
    // Each outer ring with the holes inside it, as for the text: a hole of a
    // later island must not be written as a ring of its own.
    const std::vector<std::vector<std::int32_t>> groups = GisPolygonRingGroups(shape);
    if (groups.empty())
        return out;
    // The first index of a group is the outer ring and the rest are its holes; a lone ring is
    // written without the holes wrapper.
    auto put = [&](const std::vector<std::int32_t>& group) {
        if (group.size() == 1)
            GisBlobPutPartRecord(out, shape, group.front(), kBlobRing);
        else
            PutPolygonWithHoles(out, shape, group.front(), {group.begin() + 1, group.end()});
    };
    if (groups.size() == 1) {
        put(groups.front());
        return out;
    }
    // Several groups go into a collection, each preceded by its size, which depends on the form
    // that put will choose.
    GisBlobPutIdentifier(out, kBlobCollection);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(groups.size()));
    for (const std::vector<std::int32_t>& group : groups) {
        GisWkbPutUInt32(out, group.size() == 1
                                 ? GisBlobPartRecordSize(shape.GetPartSize(group.front()))
                                 : PolygonWithHolesSize(shape, group.front(), {group.begin() + 1, group.end()}));
        put(group);
    }
    return out;
}
