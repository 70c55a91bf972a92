#pragma once
// One ring of a polygon cut to a rectangle: the Liang-Barsky step with the
// rectangle's corners as turning points, and the rings whose cut is known
// from their box alone.
#include <cstdint>
#include <vector>

#include "kernel/gis_types.h"

// The box of a ring's points found as a shape finds its own: the first
// point, then each one smaller or larger than the box so far, in order.
// Plain is false when a coordinate is not a number or beyond ±1e300: such
// a ring is cut point by point.
struct TGIS_RingBox {
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    bool Plain = false;

    // The box of the first point; Add the others (the first again too, if
    // it comes: it changes nothing).
    static TGIS_RingBox Of(const TGIS_Point& first)
    {
        return {first.X, first.Y, first.X, first.Y, bounded(first.X) && bounded(first.Y)};
    }
    void Add(const TGIS_Point& p)
    {
        // A number that is not one fails both tests and stays out of the
        // box, as it does out of a shape's: Plain tells it.
        Plain = Plain && bounded(p.X) && bounded(p.Y);
        if (p.X < XMin)
            XMin = p.X;
        else if (p.X > XMax)
            XMax = p.X;
        if (p.Y < YMin)
            YMin = p.Y;
        else if (p.Y > YMax)
            YMax = p.Y;
    }
    // Coordinates up to this size keep every difference of two finite.
    static bool bounded(double v) { return v >= -1e300 && v <= 1e300; }
};
TGIS_RingBox GisRingBox(const std::uint8_t* points, std::int32_t count);

// What the Liang-Barsky cut of a ring with this box to `extent` gives, when
// that is certain without its walk: the ring's own points (Inside), no point
// (Outside), or only the walk can tell (Crosses): a ring beyond one side
// of the rectangle but across the range of the other axis gets a corner of
// it as a turning point, and one close to a side is left to the walk.
enum class TGIS_RingCut { Inside, Outside, Crosses };
TGIS_RingCut GisRingCut(const TGIS_RingBox& box, const TGIS_Extent& extent);

// Appends to `out` the Liang-Barsky cut of a ring: `count` stored points
// (pairs of doubles, unaligned), followed by `closings` copies of its first
// point; the first point is fed first as an edge of no length.
void GisClipRingLiangBarsky(const std::uint8_t* points, std::int32_t count, std::int32_t closings,
                            const TGIS_Extent& extent, std::vector<TGIS_Point>& out);
