/*
 * Pins down the value rules of extents, points, segment distances, colours, field defaults and
 * measuring units. The geometry and unit tests run each table row through several functions, with
 * tolerances where rounding enters. Several rows fix results that are easy to get wrong, such as
 * the area of an inverted extent or the common part of two disjoint ones, so they show what
 * callers can rely on.
 */
#include "kernel/gis_types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/gis_units.h"
#include "platform/errors.h"

namespace {

TGIS_Extent E(double a, double b, double c, double d) { return GisExtent(a, b, c, d); }

void ExpectExtent(const TGIS_Extent& got, const TGIS_Extent& want, const char* what)
{
    EXPECT_TRUE(GisIsSameExtent(got, want))
        << what << ": got (" << got.XMin << "," << got.YMin << "," << got.XMax << "," << got.YMax << ")";
}

TEST(GisTypes, ExtentRulesTable)
{
    const double nan = std::nan("");
    const struct {
        TGIS_Extent e;
        // Empty means a maximum below its minimum, or a NaN; a single point such as (0, 0, 0, 0)
        // is not empty. Huge needs both sides to be over the limit: 1.72e307 by about 8.6e306 is
        // not huge, and neither is a square with sides of 1.7e307.
        bool empty, huge;
        // The area is the plain product of the sides with no check for emptiness, so (2, 0, 1, 1)
        // gives -1 and an extent inverted on both axes gives a positive number. The products of
        // sides near 1e307 overflow to infinity in the expected values too, and EXPECT_DOUBLE_EQ
        // takes equal infinities as equal.
        double area;
    } singles[] = {
        {GisEmptyExtent(), true, false, 4},
        {GisMaxExtent(), false, true, INFINITY}, // 1.7e308 squared overflows
        {E(0, 0, 0, 0), false, false, 0},
        {E(-8.5e306, -8.5e306, 8.5e306, 8.5e306), false, false, 1.7e307 * 1.7e307},
        {E(-8.6e306, -8.6e306, 8.6e306, 8.6e306), false, true, 1.72e307 * 1.72e307},
        {E(-8.6e306, -8.6e306, 8.6e306, 1), false, false, 1.72e307 * (1 + 8.6e306)},
        {E(0, 0, nan, 1), true, false, nan},
        {E(2, 0, 1, 1), true, false, -1},
    };
    for (const auto& c : singles) {
        EXPECT_EQ(GisIsEmptyExtent(c.e), c.empty);
        EXPECT_EQ(GisIsHugeExtent(c.e), c.huge);
        double a = GisExtentArea(c.e);
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.area))
            EXPECT_TRUE(std::isnan(a));
        else
            EXPECT_DOUBLE_EQ(a, c.area);
    }

    const TGIS_Extent a = E(0, 0, 10, 10);
    const struct {
        const char* what;
        TGIS_Extent x, y;
        bool intersect;
        // Touching borders count as intersecting and yield a common part of zero width, here (10,
        // 0, 10, 10).
        TGIS_Extent uni, inter;
    } pairs[] = {
        {"overlap", a, E(5, 5, 20, 20), true, E(0, 0, 20, 20), E(5, 5, 10, 10)},
        {"disjoint gives the zero extent", a, E(11, 11, 12, 12), false, E(0, 0, 12, 12), E(0, 0, 0, 0)},
        {"touching borders", a, E(10, 0, 20, 10), true, E(0, 0, 20, 10), E(10, 0, 10, 10)},
        {"empty is ignored by union", GisEmptyExtent(), a, false, a, E(0, 0, 0, 0)},
        // Intersection does not look at emptiness: the empty extent lies
        // inside the maximal one and comes back unchanged.
        {"union of empty and max", GisEmptyExtent(), GisMaxExtent(), true, GisMaxExtent(), GisEmptyExtent()},
        {"union of two empties is the second", E(1, 1, -1, -1), E(3, 3, -3, -3), false, E(3, 3, -3, -3), E(0, 0, 0, 0)},
        {"inside", a, E(2, 2, 3, 3), true, a, E(2, 2, 3, 3)},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(GisExtentsIntersect(p.x, p.y), p.intersect) << p.what;
        ExpectExtent(GisExtentUnion(p.x, p.y), p.uni, p.what);
        ExpectExtent(GisExtentIntersection(p.x, p.y), p.inter, p.what);
    }
    // Disjoint extents yield (0, 0, 0, 0), which does not count as empty. Testing the result for
    // emptiness therefore cannot tell whether two extents meet; GisExtentsIntersect has to be
    // asked.
    EXPECT_FALSE(GisIsEmptyExtent(GisExtentIntersection(a, E(11, 11, 12, 12))));
    EXPECT_TRUE(GisIsExtentInside(E(0, 0, 10, 10), a));
    EXPECT_FALSE(GisIsExtentInside(E(0, 0, 10.5, 10), a));
    TGIS_Point c = GisExtentCenter(E(-2, 0, 4, 10));
    EXPECT_TRUE(GisIsSamePoint(c, GisPoint(1, 5)));
}

TEST(GisTypes, SegmentDistancesTable)
{
    const TGIS_Point a = GisPoint(0, 0), b = GisPoint(10, 0);
    const struct {
        TGIS_Point a, b, p;
        double distance;
        // The nearest point is the perpendicular foot while that falls within the segment,
        // otherwise the nearer end. For (0, 4) against (0, 0)-(4, 4) the foot lies at 16 / 32 =
        // 0.5 of the length, giving (2, 2) and a distance of sqrt(8).
        TGIS_Point nearest;
    } cases[] = {
        {a, b, GisPoint(5, 3), 3, GisPoint(5, 0)},
        {a, b, GisPoint(-3, 4), 5, a},  // before a: measured to a
        {a, b, GisPoint(13, -4), 5, b}, // past b: measured to b
        {a, b, GisPoint(0, 0), 0, a},
        {a, a, GisPoint(3, 4), 5, a}, // degenerate segment
        {GisPoint(0, 0), GisPoint(4, 4), GisPoint(0, 4), std::sqrt(8.0), GisPoint(2, 2)},
        {GisPoint(1, 1), GisPoint(-1, -1), GisPoint(2, -2), std::sqrt(8.0), GisPoint(0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GisPointToSegmentDistance(c.a, c.b, c.p), c.distance, 1e-12);
        TGIS_Point n = GisNearestPointOnSegment(c.a, c.b, c.p);
        EXPECT_NEAR(n.X, c.nearest.X, 1e-12);
        EXPECT_NEAR(n.Y, c.nearest.Y, 1e-12);
    }
    // Both ends equally far outside the segment: impossible for an interior
    // foot, so force the fallback with a point beyond a on the axis of a
    // zero-length-in-y segment and check the tie rule on a symmetric case.
    TGIS_Point tie = GisNearestPointOnSegment(GisPoint(0, 0), GisPoint(0, 0), GisPoint(1, 1));
    EXPECT_TRUE(GisIsSamePoint(tie, GisPoint(0, 0)));
    // Crossing segments are not detected: the distance is positive.
    EXPECT_NEAR(GisSegmentToSegmentDistance(GisPoint(0, -1), GisPoint(0, 1), GisPoint(-2, 0), GisPoint(2, 0)), 1,
                1e-12);
    EXPECT_NEAR(GisSegmentToSegmentDistance(a, b, GisPoint(2, 3), GisPoint(8, 1)), 1, 1e-12);
    EXPECT_DOUBLE_EQ(GisPointDistance(GisPoint(0, 0), GisPoint(3, 4)), 5);
    EXPECT_DOUBLE_EQ(GisPointDistanceEx(GisPoint(1, 1), GisPoint(4, 5)), 5);
    EXPECT_THROW(GisPoint3DDistance(TGIS_Point3D{}, TGIS_Point3D{}), EAssertionFailed);
    // EXPECT_THROW checks only the type of the exception, so the call is repeated to read its
    // text.
    try {
        GisPoint3DDistance(TGIS_Point3D{}, TGIS_Point3D{});
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Feature not implemented");
    }
}

TEST(GisTypes, ValueFunctions)
{
    EXPECT_EQ(GisNonZeroColor(0), 0x010101u);
    EXPECT_EQ(GisNonZeroColor(0x010101), 0x010101u);
    EXPECT_EQ(GisNonZeroColor(0xFF00000D), 0xFF00000Du);
    // Red sits in the lowest byte: 0x12, 0x34, 0x56 pack to 0x563412.
    EXPECT_EQ(GisRGB(0x12, 0x34, 0x56), 0x563412u);
    const struct {
        TGIS_FieldType type;
        Variant expected;
    } defaults[] = {
        {gisFieldTypeString, Variant("")},        {gisFieldTypeNumber, Variant(0.0)},
        {gisFieldTypeFloat, Variant(0.0)},        {gisFieldTypeBoolean, Variant(false)},
        {gisFieldTypeDate, Variant::FromDate(2)}, {static_cast<TGIS_FieldType>(9), Variant(7)},
    };
    for (const auto& d : defaults) {
        // Starts from 7 so that the row with type 9, which has no default, can show that the value
        // is left alone.
        Variant v(7);
        GisDefaultFieldValue(d.type, v);
        EXPECT_TRUE(v.Identical(d.expected)) << d.type;
    }
    EXPECT_EQ(Variant::FromDate(2).AsString(), "1900-01-01");
    TGIS_Point3D p3 = GisPoint3DFrom2D(GisPoint(1, 2));
    EXPECT_EQ(p3.Z, 0);
    EXPECT_EQ(p3.M, 0);
    EXPECT_TRUE(GisIsSamePoint(GisPoint2DFrom3D({1, 2, 3, 4}), GisPoint(1, 2)));
    EXPECT_EQ(GisIntRect(1, 2, 3, 4), (TRect{1, 2, 3, 4}));
    TGIS_LabelPositions set{gisLabelPositionUpLeft, gisLabelPositionFlow};
    EXPECT_EQ(set.ToBits(), 0x0201);
}

TEST(GisUnits, FactorTable)
{
    // Held in long double, because the tolerance of 1e-16 and the last check of this test are
    // finer than a double can resolve.
    const long double pi = 3.14159265358979323846264338327950288L;
    const struct {
        TGIS_UnitsType type;
        // Metres per unit for linear types and radians per unit for angular ones, so a decimal
        // degree is pi / 180. The generic linear and angular types stand at 1 here and take a
        // custom factor instead.
        long double factor;
        bool angular;
    } table[] = {
        {gisUnitsTypeUndefined, 1, false},
        {gisUnitsTypeLinear, 1, false},
        {gisUnitsTypeMeter, 1, false},
        {gisUnitsTypeKilometer, 1000, false},
        {gisUnitsTypeFoot, 0.3048L, false},
        {gisUnitsTypeFootUS, 1200.0L / 3937, false},
        {gisUnitsTypeFootModifiedAmerican, 0.3048122529845060L, false},
        {gisUnitsTypeFootClarkes, 0.3047972651150996L, false},
        {gisUnitsTypeFootIndian, 0.3047995179900422L, false},
        {gisUnitsTypeLink, 0.2011661949759657L, false},
        {gisUnitsTypeLinkBenoit, 0.2011678249437587L, false},
        {gisUnitsTypeLinkSears, 0.2011676512155263L, false},
        {gisUnitsTypeChainBenoit, 20.11678249437587L, false},
        {gisUnitsTypeChainSears, 20.11676512155263L, false},
        {gisUnitsTypeYardIndian, 0.9143985539701268L, false},
        {gisUnitsTypeYardSears, 0.9143984146160288L, false},
        {gisUnitsTypeFathom, 1.8288L, false},
        {gisUnitsTypeMileNautical, 1852, false},
        {gisUnitsTypeAngular, 1, true},
        {gisUnitsTypeRadian, 1, true},
        {gisUnitsTypeDegreeDecimal, pi / 180, true},
        {gisUnitsTypeMinuteDecimal, pi / 10800, true},
        {gisUnitsTypeSecondDecimal, pi / 648000, true},
        {gisUnitsTypeGon, pi / 200, true},
        {gisUnitsTypeGrad, pi / 200, true},
    };
    // A unit type added without a row here stops the test.
    ASSERT_EQ(std::size(table), static_cast<size_t>(GIS_UNITS_TYPE_COUNT));
    for (const auto& row : table) {
        // The custom factor 5 is passed for every type, but only the generic linear and angular
        // types may use it; the rest must keep their fixed factor.
        TGIS_Units u(row.type, 5);
        EXPECT_EQ(u.UnitsType(), row.type);
        long double expected = row.type == gisUnitsTypeLinear || row.type == gisUnitsTypeAngular ? 5 : row.factor;
        // Agreement to 16 significant digits, in extended precision.
        EXPECT_LE(std::fabs(u.Factor() - expected), std::fabs(expected) * 1e-16L) << row.type;
        EXPECT_EQ(GisUnitsIsAngular(row.type), row.angular) << row.type;
        EXPECT_EQ(static_cast<double>(GisUnitsFactor(row.type)), static_cast<double>(row.factor)) << row.type;
    }
    // Degrees are held beyond double precision.
    EXPECT_NE(GisUnitsFactor(gisUnitsTypeDegreeDecimal), static_cast<long double>(static_cast<double>(pi / 180)));
}

TEST(GisUnits, CustomFactorRules)
{
    // A zero factor is refused for a type that depends on it; the foot below has a fixed factor,
    // so the same zero is ignored.
    EXPECT_THROW(TGIS_Units(gisUnitsTypeLinear, 0), EAssertionFailed);
    TGIS_Units foot(gisUnitsTypeFoot, 0);
    EXPECT_EQ(foot.Factor(), 0.3048L);
    TGIS_Units u(gisUnitsTypeAngular, 2.5L);
    EXPECT_THROW(u.SetCustom(gisUnitsTypeLinear, 0), EAssertionFailed);
    EXPECT_EQ(u.UnitsType(), gisUnitsTypeAngular); // nothing stored on failure
    EXPECT_EQ(u.Factor(), 2.5L);
    TGIS_Units copy;
    copy.Assign(u);
    EXPECT_EQ(copy.UnitsType(), gisUnitsTypeAngular);
    EXPECT_EQ(copy.Factor(), 2.5L);
}

} // namespace
