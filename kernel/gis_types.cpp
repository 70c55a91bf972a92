/*
 * Plain arithmetic on points and extents, with a few helpers for colours and field defaults. An
 * extent is empty when a maximum lies below its minimum, and the union relies on that test to
 * ignore empty operands. The segment functions share FootPosition, which divides by the squared
 * length, so they deal with coincident ends before calling it. Intermediate distance sums use long
 * double and are narrowed to double late, to keep rounding small.
 */
#include "kernel/gis_types.h"

#include <algorithm>
#include <cmath>

#include "kernel/gis_messages.h"
#include "platform/errors.h"

TGIS_Point GisPoint(double x, double y) { return {x, y}; }
TGIS_Point3D GisPoint3DFrom2D(const TGIS_Point& p) { return {p.X, p.Y, 0, 0}; }
TGIS_Point GisPoint2DFrom3D(const TGIS_Point3D& p) { return {p.X, p.Y}; }
TGIS_Extent GisExtent(double xmin, double ymin, double xmax, double ymax) { return {xmin, ymin, xmax, ymax}; }
// The minimum lies above the maximum on both axes, which GisIsEmptyExtent reports as empty. An
// extent of zeros would instead be a single point at the origin.
TGIS_Extent GisEmptyExtent() { return {1, 1, -1, -1}; }
TGIS_Extent GisMaxExtent() { return {-GIS_MAX_DOUBLE, -GIS_MAX_DOUBLE, GIS_MAX_DOUBLE, GIS_MAX_DOUBLE}; }
TPoint GisIntPoint(std::int32_t x, std::int32_t y) { return {x, y}; }
TRect GisIntRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return {left, top, right, bottom};
}

bool GisIsSamePoint(const TGIS_Point& a, const TGIS_Point& b) { return a.X == b.X && a.Y == b.Y; }

bool GisIsSameExtent(const TGIS_Extent& a, const TGIS_Extent& b)
{
    return a.XMin == b.XMin && a.YMin == b.YMin && a.XMax == b.XMax && a.YMax == b.YMax;
}

// Written as a negated test so that a NaN limit also counts as empty. An extent of zero width or
// height is not empty.
bool GisIsEmptyExtent(const TGIS_Extent& e) { return !(e.XMax >= e.XMin && e.YMax >= e.YMin); }

bool GisIsExtentInside(const TGIS_Extent& a, const TGIS_Extent& b)
{
    // Shared edges count as inside, so an extent is inside itself.
    return a.XMin >= b.XMin && a.XMax <= b.XMax && a.YMin >= b.YMin && a.YMax <= b.YMax;
}

bool GisIsHugeExtent(const TGIS_Extent& e)
{
    const double tenth = GIS_MAX_DOUBLE / 10;
    return e.XMin < -tenth && e.YMin < -tenth && e.XMax > tenth && e.YMax > tenth;
}

TGIS_Extent GisExtentUnion(const TGIS_Extent& a, const TGIS_Extent& b)
{
    // Without this an empty operand would stretch the result: {1,1,-1,-1} joined with {5,5,6,6}
    // would start at 1 instead of 5.
    if (GisIsEmptyExtent(a))
        return b;
    if (GisIsEmptyExtent(b))
        return a;
    return {std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax), std::max(a.YMax, b.YMax)};
}

TGIS_Extent GisExtentIntersection(const TGIS_Extent& a, const TGIS_Extent& b)
{
    // Disjoint extents give a zero-size extent at the origin, which GisIsEmptyExtent does not call
    // empty; a caller that must tell the cases apart asks GisExtentsIntersect.
    if (!GisExtentsIntersect(a, b))
        return {0, 0, 0, 0};
    return {std::max(a.XMin, b.XMin), std::max(a.YMin, b.YMin), std::min(a.XMax, b.XMax), std::min(a.YMax, b.YMax)};
}

double GisExtentArea(const TGIS_Extent& e) { return (e.XMax - e.XMin) * (e.YMax - e.YMin); }

TGIS_Point GisExtentCenter(const TGIS_Extent& e)
{
    return {e.XMin + (e.XMax - e.XMin) / 2, e.YMin + (e.YMax - e.YMin) / 2};
}

TGIS_Point GisPointAdd(const TGIS_Point& a, const TGIS_Point& b) { return {a.X + b.X, a.Y + b.Y}; }
TGIS_Point GisPointSubtract(const TGIS_Point& a, const TGIS_Point& b) { return {a.X - b.X, a.Y - b.Y}; }

// Distances are computed in extended precision and rounded to double once.
static long double Distance(const TGIS_Point& a, const TGIS_Point& b)
{
    // The cast comes before the subtraction, so the difference itself is formed in long double and
    // not rounded to double first.
    long double dx = static_cast<long double>(a.X) - b.X, dy = static_cast<long double>(a.Y) - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

double GisPointDistance(const TGIS_Point& a, const TGIS_Point& b) { return static_cast<double>(Distance(a, b)); }
double GisPointDistanceEx(const TGIS_Point& a, const TGIS_Point& b) { return static_cast<double>(Distance(a, b)); }

double GisPoint3DDistance(const TGIS_Point3D&, const TGIS_Point3D&) { throw EAssertionFailed(GIS_RS_NOT_IMPLEMENTED); }

// Position of the foot of the perpendicular from p along a-b (0 at a, 1 at
// b), rounded to double as the original did.
static double FootPosition(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p, long double l2)
{
    // The dot product of p-a and b-a over the squared length, which must not be zero. For a (0,0),
    // b (4,0) and p (1,3) it is 4 / 16 = 0.25, a quarter of the way along.
    long double r =
        (static_cast<long double>(a.Y - p.Y) * (a.Y - b.Y) - static_cast<long double>(a.X - p.X) * (b.X - a.X)) / l2;
    return static_cast<double>(r);
}

static long double SquaredLength(const TGIS_Point& a, const TGIS_Point& b)
{
    long double dx = static_cast<long double>(b.X) - a.X, dy = static_cast<long double>(b.Y) - a.Y;
    return dx * dx + dy * dy;
}

double GisPointToSegmentDistance(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p)
{
    if (GisIsSamePoint(a, b))
        return GisPointDistance(a, p);
    long double l2 = SquaredLength(a, b);
    double r = FootPosition(a, b, p, l2);
    if (r >= 0 && r <= 1) {
        // The cross product over the squared length; its sign tells the side of the line, which
        // fabs drops below. With a (0,0), b (4,0) and p (1,3) it is -12 / 16 = -0.75, and 0.75
        // times the length 4 gives the distance 3.
        double s = static_cast<double>(
            (static_cast<long double>(a.Y - p.Y) * (b.X - a.X) - static_cast<long double>(a.X - p.X) * (b.Y - a.Y)) /
            l2);
        return static_cast<double>(std::fabs(s * std::sqrt(l2)));
    }
    // The foot lies beyond an end, so that end is the nearest point of the segment.
    return r < 0 ? GisPointDistance(a, p) : GisPointDistance(b, p);
}

double GisSegmentToSegmentDistance(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d)
{
    double best = 1e308;
    best = std::min(best, GisPointToSegmentDistance(a, b, c));
    best = std::min(best, GisPointToSegmentDistance(a, b, d));
    best = std::min(best, GisPointToSegmentDistance(c, d, a));
    best = std::min(best, GisPointToSegmentDistance(c, d, b));
    return best;
}

TGIS_Point GisNearestPointOnSegment(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p)
{
    if (GisIsSamePoint(a, b))
        return a;
    double r = FootPosition(a, b, p, SquaredLength(a, b));
    // Moves from a towards b by the fraction r: 0.25 between (0,0) and (4,0) gives (1,0).
    if (r >= 0 && r <= 1)
        return {a.X + (b.X - a.X) * r, a.Y + (b.Y - a.Y) * r};
    return GisPointDistance(a, p) >= GisPointDistance(b, p) ? b : a;
}

// Black becomes a nearly black grey, so the result is never 0.
TColor GisNonZeroColor(TColor color) { return color == 0 ? 0x010101 : color; }

TColor GisRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Red sits in the lowest byte and blue in the third, so red 255, green 128, blue 0 gives
    // 0x0080FF.
    return (static_cast<TColor>(b) << 16) | (static_cast<TColor>(g) << 8) | r;
}

void GisDefaultFieldValue(TGIS_FieldType type, Variant& v)
{
    switch (type) {
    case gisFieldTypeString: v = Variant(std::string()); break;
    case gisFieldTypeNumber:
    // Whole-number fields share this case, so their default is a floating-point zero too.
    case gisFieldTypeFloat: v = Variant(0.0); break;
    case gisFieldTypeBoolean: v = Variant(false); break;
    case gisFieldTypeDate:
        v = Variant::FromDate(2); // 1900-01-01, two days after 1899-12-30
        break;
    // An unlisted type leaves v as the caller passed it.
    default: break;
    }
}
