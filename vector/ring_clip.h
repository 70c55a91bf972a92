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

    // Coordinates up to this size keep every difference of two finite.
    static bool bounded(double v) { return v >= -1e300 && v <= 1e300; }
};

// Finds a TGIS_RingBox from the first point, given the others (the first
// again too, if it comes: it changes nothing). A number that is not one
// fails both tests and stays out of the box, as it does out of a shape's.
// Both axes at once and without a branch: "smaller, else larger" gives the
// same box taken apart, as no point is both, and the walks of rings of
// half a million points spent most of their time on mispredicted branches.
class TGIS_RingBoxFinder {
public:
    explicit TGIS_RingBoxFinder(const TGIS_Point& first) : low_{first.X, first.Y}, high_(low_) {}
    void Add(const TGIS_Point& p)
    {
        const Pair v = {p.X, p.Y};
        low_ = v < low_ ? v : low_;
        high_ = v > high_ ? v : high_;
        notNumbers_ |= v != v;
    }
    TGIS_RingBox Box() const
    {
        TGIS_RingBox b{low_[0], low_[1], high_[0], high_[1]};
        // A box within the bounds holds every coordinate that is a number.
        b.Plain = (notNumbers_[0] | notNumbers_[1]) == 0 && TGIS_RingBox::bounded(b.XMin) &&
                  TGIS_RingBox::bounded(b.YMin) && TGIS_RingBox::bounded(b.XMax) && TGIS_RingBox::bounded(b.YMax);
        return b;
    }

private:
    using Pair = double __attribute__((vector_size(16)));
    using Flags = long long __attribute__((vector_size(16)));
    Pair low_, high_;
    Flags notNumbers_ = {0, 0};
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
