/*
 * Checks shapes built in memory or read from raw record bytes: how they store points, lock,
 * measure, relate and clip. Record and Square supply the input, and the expected values are small
 * enough to work out by hand. Two tests are stricter and compare bit for bit with a second
 * computation written out in the test, one for the polygon centroid and one for polygon clipping.
 * Many tests add points without closing the ring, so they rest on polygons doing that themselves.
 */
#include "vector/shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/gis_exception.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

// A shapefile record body (after the type word) for an arc or polygon.
std::vector<std::uint8_t> Record(const std::vector<std::vector<TGIS_Point>>& parts)
{
    // The layout is a 32-byte box, the part count at 32, the point count at 36, the part starts
    // from 40 and then 16 bytes per point. One part of four points takes 40 + 4 + 64 = 108 bytes,
    // with the points from byte 44.
    std::int32_t count = 0;
    for (const auto& p : parts)
        count += static_cast<std::int32_t>(p.size());
    std::vector<std::uint8_t> bytes(40 + 4 * parts.size() + 16 * static_cast<std::size_t>(count), 0);
    // The box starts inverted, so the first point replaces all four values.
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (const auto& part : parts)
        for (const auto& p : part) {
            box[0] = std::min(box[0], p.X);
            box[1] = std::min(box[1], p.Y);
            box[2] = std::max(box[2], p.X);
            box[3] = std::max(box[3], p.Y);
        }
    std::memcpy(bytes.data(), box, 32);
    const std::int32_t nparts = static_cast<std::int32_t>(parts.size());
    std::memcpy(bytes.data() + 32, &nparts, 4);
    std::memcpy(bytes.data() + 36, &count, 4);
    // A part start is an index into the whole point list, not a byte offset: parts of 2 and 2
    // points start at 0 and 2.
    std::int32_t start = 0;
    std::size_t at = 40 + 4 * parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::memcpy(bytes.data() + 40 + 4 * i, &start, 4);
        start += static_cast<std::int32_t>(parts[i].size());
        for (const auto& p : parts[i]) {
            // Copying 16 bytes relies on a point being laid out as X and then Y, both doubles.
            std::memcpy(bytes.data() + at, &p, 16);
            at += 16;
        }
    }
    return bytes;
}

void Square(TGIS_ShapePolygon& p, double x0, double y0, double size)
{
    // The corners go up, right and down, which is clockwise. Tests that add a hole run it the
    // other way so that its area is subtracted.
    p.AddPart();
    p.AddPoint(GisPoint(x0, y0));
    p.AddPoint(GisPoint(x0, y0 + size));
    p.AddPoint(GisPoint(x0 + size, y0 + size));
    p.AddPoint(GisPoint(x0 + size, y0));
}

} // namespace

TEST(ShapeStorage, NewShapeIsEmptyAndAddPartKeepsItEmptyUntilAPoint)
{
    TGIS_ShapeArc arc;
    EXPECT_TRUE(arc.IsEmpty);
    const TGIS_Extent e = arc.GetExtent();
    // An empty shape reports an inverted extent, with the minimum above the maximum, so it can't
    // be taken for a shape at the origin.
    EXPECT_EQ(e.XMin, 1);
    EXPECT_EQ(e.XMax, -1);
    EXPECT_EQ(arc.GetHeaderSize(), 0u);
    EXPECT_EQ(arc.GetPointsSize(), 0u);
    EXPECT_EQ(arc.GetNumParts(), 0);

    arc.AddPart();
    EXPECT_TRUE(arc.IsEmpty);
    EXPECT_EQ(arc.GetNumParts(), 1);
    arc.AddPart(); // a second part before any point is not made
    EXPECT_EQ(arc.GetNumParts(), 1);

    arc.AddPoint(GisPoint(3, 4));
    EXPECT_FALSE(arc.IsEmpty);
    const TGIS_Extent b = arc.GetExtent();
    EXPECT_EQ(b.XMin, 3);
    EXPECT_EQ(b.YMax, 4);
}

TEST(ShapeStorage, BuffersGrowInSteps)
{
    TGIS_ShapeArc arc;
    for (int part = 0; part < 4; ++part) {
        arc.AddPart();
        arc.SetPoint(part, -1, GisPoint(part, 0));
    }
    arc.AddPart();
    // Five parts take 40 + 4 * 5 = 60 bytes, which still fit the first step of 64.
    EXPECT_EQ(arc.GetHeaderSize(), 60u);
    EXPECT_EQ(arc.HeaderCapacity(), 64u);
    arc.SetPoint(4, -1, GisPoint(9, 9)); // the next write needs room for a sixth part index
    EXPECT_EQ(arc.HeaderCapacity(), 128u);

    TGIS_ShapeArc line;
    line.AddPart();
    for (int i = 0; i < 15; ++i)
        line.SetPoint(0, -1, GisPoint(i, i));
    EXPECT_EQ(line.GetNumPoints(), 15);
    EXPECT_EQ(line.PointsCapacity(), 256u);
    // Fifteen points take 240 bytes. The sixteenth would fill 256 exactly, yet the buffer grows to
    // 512, because room is kept for one point beyond the last.
    line.SetPoint(0, -1, GisPoint(99, 99));
    EXPECT_EQ(line.GetNumPoints(), 16);
    EXPECT_EQ(line.PointsCapacity(), 512u);
    EXPECT_EQ(line.GetPoint(0, 15).X, 99);
}

TEST(ShapeStorage, LongPartsGrowByHalvesNotBySteps)
{
    // Past the first steps a buffer grows by half at least: 20,000 points
    // written one by one reallocate a few dozen times, not 1,250, and
    // every point reads back.
    TGIS_ShapeArc line;
    line.AddPart();
    int growths = 0;
    std::size_t capacity = 0;
    for (int i = 0; i < 20000; ++i) {
        line.SetPoint(0, -1, GisPoint(i, -i));
        if (line.PointsCapacity() != capacity) {
            // After index i there are i + 1 points, and the capacity must hold one more, hence i +
            // 2.
            EXPECT_GE(line.PointsCapacity(), static_cast<std::size_t>(i + 2) * 16) << i;
            capacity = line.PointsCapacity();
            ++growths;
        }
    }
    // Growing by half from 256 to 320,000 bytes takes about 18 steps, so 30 leaves some slack
    // while growth by a fixed step would fail. The next check limits the memory wasted to less
    // than double the need.
    EXPECT_LT(growths, 30);
    EXPECT_LT(capacity, std::size_t{20000} * 16 * 2);
    for (int i = 0; i < 20000; i += 997)
        EXPECT_EQ(line.GetPoint(0, i).Y, -i);

    TGIS_ShapePolygon rings;
    growths = 0;
    capacity = 0;
    for (int part = 0; part < 3000; ++part) {
        rings.AddPart();
        rings.AddPoint(GisPoint(part, 0));
        rings.AddPoint(GisPoint(part, 1));
        rings.AddPoint(GisPoint(part + 1, 0));
        if (rings.HeaderCapacity() != capacity) {
            capacity = rings.HeaderCapacity();
            ++growths;
        }
    }
    EXPECT_EQ(rings.GetNumParts(), 3000);
    EXPECT_LT(growths, 30);
    // Three points are added to each ring and the closing point makes four, so the last part
    // starts at 2999 * 4 = 11996.
    EXPECT_EQ(rings.GetPartStart(2999), 2999 * 4);
}

TEST(ShapeStorage, SetPointReplacesOrAppendsAndRefusesWritesPastAPart)
{
    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(0, 0));
    arc.AddPoint(GisPoint(1, 0));
    arc.AddPoint(GisPoint(2, 0));
    arc.AddPart();
    arc.AddPoint(GisPoint(5, 5));
    arc.AddPoint(GisPoint(6, 6));
    ASSERT_EQ(arc.GetPartSize(0), 3);

    // Index 2 is the last point of part 0, so it is replaced in place. Index -1 appends, which
    // works for part 1 because no part follows it.
    arc.SetPoint(0, 2, GisPoint(9, 9));
    EXPECT_EQ(arc.GetPartSize(0), 3);
    EXPECT_EQ(arc.GetPoint(0, 2).X, 9);
    arc.SetPoint(1, -1, GisPoint(7, 7));
    EXPECT_EQ(arc.GetPartSize(1), 3);

    // A refused write must change nothing: the count stays, and so does the first point of part 1,
    // which an append to part 0 would have hit.
    const int before = arc.GetNumPoints();
    EXPECT_THROW(arc.SetPoint(0, -1, GisPoint(1, 1)), EGIS_Exception); // would overwrite part 1
    EXPECT_THROW(arc.SetPoint(1, 10, GisPoint(1, 1)), EGIS_Exception);
    EXPECT_THROW(arc.SetPoint(5, 0, GisPoint(1, 1)), EGIS_Exception);
    EXPECT_EQ(arc.GetNumPoints(), before);
    EXPECT_EQ(arc.GetPoint(1, 0).X, 5);
}

TEST(ShapeStorage, MappedRecordIsBorrowedAndCopiesOwnTheirPoints)
{
    std::vector<std::uint8_t> rec = Record({{{0, 0}, {0, 1}, {1, 1}, {0, 0}}});
    // The mapped shape points straight into rec, so rec must outlive it and must not be resized.
    // With one part the points begin at 40 + 4 = 44.
    TGIS_ShapePolygon mapped(nullptr, rec.data(), rec.size(), true, 7, nullptr);
    EXPECT_TRUE(mapped.IsMapped);
    EXPECT_EQ(mapped.Points(), rec.data() + 44);
    EXPECT_EQ(mapped.Uid, 7);

    std::unique_ptr<TGIS_Shape> copy = mapped.CreateCopy();
    EXPECT_FALSE(copy->IsMapped);
    EXPECT_NE(copy->Points(), mapped.Points());
    // Overwriting the first point in the record shows that the copy shares no memory with it: the
    // copy still reads 0 and keeps the area of 0.5.
    std::memset(rec.data() + 44, 0x7f, 16); // the reader reuses its buffer
    EXPECT_EQ(copy->GetPoint(0, 0).X, 0);
    EXPECT_DOUBLE_EQ(copy->GetArea(), 0.5);
}

TEST(ShapeStorage, RecordsWhoseCountsDoNotFitAreRefused)
{
    // Two parts of two points make 40 + 8 + 64 = 112 bytes. Offset 44 holds the start of the
    // second part, which is 2 here, so 9 lies beyond the four points and -3 comes before the first
    // part.
    std::vector<std::uint8_t> good = Record({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        std::size_t size;
    };
    const Case cases[] = {
        {"too many points", 36, 1000, good.size()},
        {"negative points", 36, -1, good.size()},
        {"too many parts", 32, 100000, good.size()},
        {"part start beyond the points", 44, 9, good.size()},
        {"part starts backwards", 44, -3, good.size()},
        {"truncated record", 0, 0, good.size() - 1},
        {"shorter than a header", 0, 0, 20},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        // Offset 0 leaves the bytes as they are; those cases only pass a shorter size.
        if (c.offset)
            std::memcpy(bad.data() + c.offset, &c.value, 4);
        EXPECT_THROW(TGIS_ShapeArc(nullptr, bad.data(), c.size, true, 1, nullptr), EGIS_Exception) << c.what;
    }
    // A multipoint has no part table: its count is at 32 and its points start at 36. The buffer
    // has room for one point while the count claims two.
    std::vector<std::uint8_t> multi(36 + 16, 0);
    const std::int32_t n = 2;
    std::memcpy(multi.data() + 32, &n, 4);
    EXPECT_THROW(TGIS_ShapeMultiPoint(nullptr, multi.data(), multi.size(), true, 1, nullptr), EGIS_Exception);
}

TEST(ShapeStorage, PolygonRingsCloseThemselves)
{
    TGIS_ShapePolygon p;
    p.AddPart();
    p.AddPoint(GisPoint(0, 0));
    p.AddPoint(GisPoint(0, 1));
    p.AddPoint(GisPoint(1, 1));
    // Three points were added; the fourth is the copy of the first that closes the ring.
    ASSERT_EQ(p.GetPartSize(0), 4);
    EXPECT_TRUE(GisIsSamePoint(p.GetPoint(0, 3), GisPoint(0, 0)));
    p.AddPoint(GisPoint(0, 0)); // adding the first point again closes without a duplicate
    EXPECT_EQ(p.GetPartSize(0), 4);
}

TEST(ShapeLocks, UnlockUpdatesTheLayerExtentOnlyBelowLevelThree)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_Shape* shape = layer.CreateShape(gisShapeTypeArc);
    shape->AddPart();
    shape->AddPoint(GisPoint(0, 0));
    shape->AddPoint(GisPoint(1, 1));
    EXPECT_EQ(layer.Extent.XMax, 1);

    // While the shape is locked the layer keeps its old extent of 1, and Unlock brings both
    // extents up to 10.
    shape->Lock(1);
    shape->AddPoint(GisPoint(10, 10));
    EXPECT_EQ(layer.Extent.XMax, 1);
    shape->Unlock();
    EXPECT_EQ(layer.Extent.XMax, 10);
    EXPECT_EQ(shape->GetExtent().XMax, 10);

    // Level 3 still refreshes the shape's own extent on Unlock, but the layer stays at 10.
    shape->Lock(3);
    shape->AddPoint(GisPoint(20, 20));
    shape->Unlock();
    EXPECT_EQ(layer.Extent.XMax, 10);
    EXPECT_EQ(shape->GetExtent().XMax, 20);

    // Level 4 survives Unlock: the shape remains locked, although its own extent is brought up to
    // date.
    shape->Lock(4);
    shape->AddPoint(GisPoint(30, 30));
    shape->Unlock();
    EXPECT_EQ(shape->LockLevel, 4);
    EXPECT_EQ(shape->GetExtent().XMax, 30);
}

TEST(ShapeEditing, AzimuthNearestVertexAndMove)
{
    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(0, 0));
    arc.AddPoint(GisPoint(0, 10));
    // Azimuths are in radians, clockwise from +Y: 0 moves up from (0, 10) to (0, 20), and a
    // quarter turn then moves right to (10, 20).
    ASSERT_TRUE(arc.AddPointAzimuth(false, 0, 10));
    EXPECT_NEAR(arc.GetLastPoint().X, 0, 1e-12);
    EXPECT_NEAR(arc.GetLastPoint().Y, 20, 1e-12);
    ASSERT_TRUE(arc.AddPointAzimuth(true, 3.14159265358979323846 / 2, 10));
    EXPECT_NEAR(arc.GetLastPoint().X, 10, 1e-12);
    EXPECT_NEAR(arc.GetLastPoint().Y, 20, 1e-12);

    double distance = 0;
    TGIS_Point nearest;
    // No vertex lies within the limit of 5, so the limit comes back as the distance and the query
    // point as the nearest one. Callers have to tell this from a hit.
    arc.FindNearestVertex(GisPoint(100, 100), distance, 5, nearest);
    EXPECT_EQ(distance, 5);
    EXPECT_EQ(nearest.X, 100);
    arc.FindNearestVertex(GisPoint(0, 11), distance, 5, nearest);
    EXPECT_EQ(distance, 1);
    EXPECT_EQ(nearest.Y, 10);

    TGIS_ShapePoint point;
    // The point shape is still empty here, and moving it gives it its position.
    point.MoveToPoint(GisPoint(4, 5), nullptr, 0);
    EXPECT_EQ(point.GetPoint(0, 0).X, 4);
    TGIS_ShapePolygon sq;
    Square(sq, 0, 0, 2);
    // The square's centroid moves from (1, 1) to (11, 11), and the area of 4 shows that the whole
    // ring was shifted.
    sq.MoveToPoint(GisPoint(11, 11), nullptr, 0);
    EXPECT_NEAR(sq.GetCentroid().X, 11, 1e-12);
    EXPECT_NEAR(sq.GetArea(), 4, 1e-12);
}

// Labels sit at the centroid: it must come out to the same bits as the plain
// sum of triangles, or a label on a pixel boundary moves.
TEST(ShapeMeasures, PolygonCentroidIsTheExactSumOfTriangles)
{
    // The second ring runs against the first, so its triangles are subtracted as a hole. Both
    // rings repeat their first point, which the polygon doesn't store twice.
    const std::vector<std::vector<TGIS_Point>> rings = {
        {{512345.125, 6012345.5},
         {512399.3, 6012301.7},
         {512470.01, 6012388.2},
         {512421.9, 6012460.05},
         {512350.6, 6012444.4},
         {512345.125, 6012345.5}},
        {{512380.3, 6012380.1}, {512390.7, 6012420.9}, {512410.2, 6012390.3}, {512380.3, 6012380.1}}};
    TGIS_ShapePolygon p;
    double xmin = 1e300, ymin = 1e300;
    for (const auto& ring : rings) {
        p.AddPart();
        for (const auto& pt : ring) {
            p.AddPoint(pt);
            xmin = std::min(xmin, pt.X);
            ymin = std::min(ymin, pt.Y);
        }
    }
    // Coordinates are taken relative to the lower left corner of the extent. Products of raw
    // values in the millions would lose the digits that matter.
    double area = 0, cx = 0, cy = 0;
    for (const auto& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            // At i = 0 the previous point is the last one, which equals the first, so that
            // triangle adds nothing.
            const TGIS_Point a = ring[(i + ring.size() - 1) % ring.size()], b = ring[i];
            const double ax = a.X - xmin, ay = a.Y - ymin, bx = b.X - xmin, by = b.Y - ymin;
            // g is twice the signed area of the triangle formed by the origin, a and b. Its
            // centroid is (a + b) / 3 and its area g / 2, which gives the division by 6 below.
            const double g = ax * by - ay * bx;
            area += g / 2;
            cx += (ax + bx) * g / 6;
            cy += (ay + by) * g / 6;
        }
    const TGIS_Point c = p.GetCentroid();
    // Exact equality is meant: regrouping these sums or products on either side can change the
    // last bits and fail the test.
    EXPECT_EQ(c.X, cx / area + xmin);
    EXPECT_EQ(c.Y, cy / area + ymin);
}

TEST(ShapeMeasures, PolygonAreaWithHolesCentroidAndInteriorPoint)
{
    TGIS_ShapePolygon p;
    Square(p, 0, 0, 10);
    // The hole runs the other way round.
    p.AddPart();
    p.AddPoint(GisPoint(2, 2));
    p.AddPoint(GisPoint(4, 2));
    p.AddPoint(GisPoint(4, 4));
    p.AddPoint(GisPoint(2, 4));
    // The hole is subtracted from the area, 100 - 4 = 96, but its border adds to the length, 40 +
    // 8 = 48.
    EXPECT_NEAR(p.GetArea(), 96, 1e-9);
    EXPECT_NEAR(p.GetLength(), 48, 1e-9);
    // Each ring alone, whatever way it runs; nothing beyond the last.
    EXPECT_NEAR(p.GetPartArea(0), 100, 1e-9);
    EXPECT_NEAR(p.GetPartArea(1), 4, 1e-9);
    EXPECT_EQ(p.GetPartArea(2), 0);
    EXPECT_FALSE(GisPointInPolygon(GisPoint(3, 3), &p, -1));
    EXPECT_TRUE(GisPointInPolygon(GisPoint(5, 5), &p, -1));

    TGIS_ShapePolygon line;
    line.AddPart();
    line.AddPoint(GisPoint(0, 0));
    line.AddPoint(GisPoint(4, 4));
    EXPECT_NEAR(line.GetCentroid().X, 2, 1e-12); // zero area: centre of the extent

    // A U whose centroid falls in the notch.
    TGIS_ShapePolygon u;
    u.AddPart();
    for (TGIS_Point q : {GisPoint(0, 0), GisPoint(0, 10), GisPoint(2, 10), GisPoint(2, 2), GisPoint(8, 2),
                         GisPoint(8, 10), GisPoint(10, 10), GisPoint(10, 0)})
        u.AddPoint(q);
    // The U has an area of 100 - 48 = 52, and its centroid lies at about (5, 4.08), within the
    // notch that spans 2 to 8 in X and starts at Y = 2. The interior point must therefore be found
    // in some other way.
    ASSERT_FALSE(GisPointInPolygon(u.GetCentroid(), &u, -1));
    EXPECT_TRUE(GisPointInPolygon(u.GetInteriorPoint(), &u, -1));
}

TEST(ShapeMeasures, DistanceToRingInsideIsScaled)
{
    TGIS_ShapePolygon p;
    Square(p, 0, 0, 40);
    TGIS_Point nearest;
    // The centre is 20 from every side, yet the result is 9.5, just under the limit of 10: a point
    // inside counts as near however far the border is.
    EXPECT_NEAR(p.DistanceToPart(GisPoint(20, 20), 0, 10, nearest), 9.5, 1e-12);
    EXPECT_EQ(nearest.X, 20);
    // Outside the ring the plain distance is returned, 50 - 40 = 10.
    EXPECT_NEAR(p.DistanceToPart(GisPoint(50, 20), 0, 10, nearest), 10, 1e-12);
    EXPECT_EQ(nearest.X, 40);
}

TEST(ShapeRelations, HasCommonPointReadsHolesLikeThePointDoes)
{
    TGIS_ShapePolygon p;
    Square(p, 0, 0, 10);
    p.AddPart();
    p.AddPoint(GisPoint(2, 2));
    p.AddPoint(GisPoint(4, 2));
    p.AddPoint(GisPoint(4, 4));
    p.AddPoint(GisPoint(2, 4));
    TGIS_ShapePoint inHole;
    inHole.AddPart();
    inHole.AddPoint(GisPoint(3, 3));
    TGIS_ShapePoint inside;
    inside.AddPart();
    inside.AddPoint(GisPoint(6, 6));
    // Each pair is asked both ways round, since the answer must not depend on which shape makes
    // the call.
    EXPECT_FALSE(p.HasCommonPoint(&inHole));
    EXPECT_FALSE(inHole.HasCommonPoint(&p));
    EXPECT_TRUE(p.HasCommonPoint(&inside));
    EXPECT_TRUE(inside.HasCommonPoint(&p));

    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(0, 0));
    arc.AddPoint(GisPoint(10, 0));
    TGIS_ShapePoint on;
    on.AddPart();
    on.AddPoint(GisPoint(5, 0));
    EXPECT_TRUE(arc.HasCommonPoint(&on));
    EXPECT_TRUE(on.HasCommonPoint(&arc));
}

TEST(ShapeLines, PointAtDistanceAndSubLine)
{
    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(0, 0));
    arc.AddPoint(GisPoint(10, 0));
    arc.AddPoint(GisPoint(10, 10));
    TGIS_Point p;
    // Distance 15 uses up the first segment of 10 and goes 5 along the second, to (10, 5).
    arc.GetPointAtDistance(-1, p, 15, 0);
    EXPECT_NEAR(p.X, 10, 1e-12);
    EXPECT_NEAR(p.Y, 5, 1e-12);
    arc.GetPointAtDistance(-1, p, 25, 0); // beyond the end: the last segment extended
    EXPECT_NEAR(p.Y, 15, 1e-12);
    arc.GetPointAtDistance(-1, p, 5, 2); // to the right of travel along +X
    EXPECT_NEAR(p.X, 5, 1e-12);
    EXPECT_NEAR(p.Y, -2, 1e-12);
    // The line is 20 long and its halfway point is the corner at (10, 0). The centre of the extent
    // would give 5 instead.
    EXPECT_NEAR(arc.GetCentroid().X, 10, 1e-12);

    // The piece runs from (5, 0) round the corner to (10, 5), 5 on each segment. A start beyond
    // the end gives null.
    std::unique_ptr<TGIS_ShapeArc> sub = arc.GetSubLine(-1, 5, 15);
    ASSERT_TRUE(sub);
    EXPECT_NEAR(sub->GetLength(), 10, 1e-12);
    EXPECT_NEAR(sub->GetFirstPoint().X, 5, 1e-12);
    EXPECT_NEAR(sub->GetLastPoint().Y, 5, 1e-12);
    EXPECT_FALSE(arc.GetSubLine(-1, 6, 5));
}

// A polygon's clip holds, bit for bit, the rings that AddRingPoint builds
// point by point from each part's clipped points: islands and lakes inside,
// across and outside the extent, and an extent inside one island.
TEST(ShapeClipping, PolygonClipEqualsItsRingsBuiltPointByPoint)
{
    TGIS_ShapePolygon p;
    // Islands run clockwise and lakes counterclockwise, so a lake takes area away from its island.
    auto circle = [&p](double cx, double cy, double r, int n, bool lake) {
        p.AddPart();
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n * (lake ? 1 : -1);
            p.AddPoint(GisPoint(cx + r * std::cos(a), cy + r * std::sin(a)));
        }
    };
    // Neighbouring centres are 2 * 30 * sin(15°) = 15.5 apart and the radii of two neighbours add
    // up to at most 15, so the islands never overlap. Every third island has radius 6 and gets a
    // lake of radius 2.
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * M_PI * i / 12;
        circle(50 + 30 * std::cos(a), 50 + 30 * std::sin(a), 6 + i % 3, 37 + 5 * i, false);
        if (i % 3 == 0)
            circle(50 + 30 * std::cos(a), 50 + 30 * std::sin(a), 2, 11, true);
    }
    // Not one that holds the whole polygon, which is copied as it stands.
    const TGIS_Extent extents[] = {GisExtent(0, 0, 50, 100),     GisExtent(50, 0, 100, 57.5),
                                   GisExtent(45, 45, 55, 55),    GisExtent(78, 48, 82, 52),
                                   GisExtent(20.25, 10, 61, 90), GisExtent(0, 0, 100, 80.5),
                                   GisExtent(200, 200, 300, 300)};
    // The extent from 45 to 55 lies in the empty middle, since no island comes nearer the centre
    // than 22. Like the one at 200, it must give no clip at all.
    for (const TGIS_Extent& e : extents) {
        SCOPED_TRACE(std::to_string(e.XMin) + " " + std::to_string(e.YMin) + " " + std::to_string(e.XMax) + " " +
                     std::to_string(e.YMax));
        TGIS_ShapePolygon expected(nullptr, nullptr, 0, false, 0, nullptr);
        // Level 4 puts off the extent while the rings are built; Unlock then computes it for the
        // comparison below.
        expected.Lock(4);
        for (int part = 0; part < p.GetNumParts(); ++part) {
            const std::vector<TGIS_Point> pts = GisClipPartLiangBarsky(p, part, e);
            // A part that lies wholly outside must not leave an empty part behind, or the part
            // numbers would no longer match.
            if (pts.empty())
                continue;
            expected.AddPart();
            for (const TGIS_Point& q : pts)
                expected.AddRingPoint(q);
        }
        expected.Unlock();
        const std::unique_ptr<TGIS_Shape> clipped = p.ClipToExtentEx(e, true);
        // Nothing left inside the extent means a null result, not an empty shape.
        if (expected.IsEmpty) {
            EXPECT_FALSE(clipped);
            continue;
        }
        ASSERT_TRUE(clipped);
        ASSERT_EQ(clipped->GetNumParts(), expected.GetNumParts());
        ASSERT_EQ(clipped->GetNumPoints(), expected.GetNumPoints());
        for (int part = 0; part < expected.GetNumParts(); ++part)
            for (int i = 0; i < expected.GetPartSize(part); ++i) {
                const TGIS_Point a = clipped->GetPoint(part, i), b = expected.GetPoint(part, i);
                // Comparing bytes is stricter than comparing values: it also tells -0 from 0.
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << part << " " << i;
            }
        EXPECT_TRUE(GisIsSameExtent(clipped->GetExtent(), expected.GetExtent()));
        const TGIS_Point c1 = clipped->GetCentroid(), c2 = expected.GetCentroid();
        EXPECT_EQ(std::memcmp(&c1, &c2, sizeof c1), 0);
    }
}

TEST(ShapeClipping, PolygonCornerAndArcBorder)
{
    TGIS_ShapePolygon p;
    Square(p, 5, 5, 10); // straddles the extent's corner (10, 10)
    std::unique_ptr<TGIS_Shape> c = p.ClipToExtent(GisExtent(0, 0, 10, 10));
    ASSERT_TRUE(c);
    // The square spans 5 to 15, so a 5 by 5 piece remains.
    EXPECT_NEAR(c->GetArea(), 25, 1e-9);
    bool hasCorner = false;
    // (10, 10) is no vertex of the square, so the clip has to insert it. Without that corner only
    // a triangle of area 12.5 would remain.
    for (int i = 0; i < c->GetPartSize(0); ++i)
        hasCorner |= GisIsSamePoint(c->GetPoint(0, i), GisPoint(10, 10));
    EXPECT_TRUE(hasCorner);
    EXPECT_TRUE(GisIsSamePoint(c->GetPoint(0, 0), c->GetPoint(0, c->GetPartSize(0) - 1)));
    EXPECT_FALSE(p.ClipToExtent(GisExtent(100, 100, 200, 200)));

    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(-5, 5));
    arc.AddPoint(GisPoint(15, 5));
    // The line enters at X = 0 and leaves at X = 10, so both ends are cut and 10 of its 20 units
    // remain.
    std::unique_ptr<TGIS_Shape> a = arc.ClipToExtent(GisExtent(0, 0, 10, 10));
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->GetLength(), 10, 1e-9);
}
