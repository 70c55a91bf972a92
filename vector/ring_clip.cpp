#include "vector/ring_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TGIS_Point storedAt(const std::uint8_t* points, std::int32_t i)
{
    TGIS_Point p;
    std::memcpy(&p, points + static_cast<std::size_t>(i) * sizeof p, sizeof p);
    return p;
}

// What the walk below puts in for the length of an edge of no width or
// height.
constexpr double kFlat = 1e-30;
bool bounded(double v) { return TGIS_RingBox::bounded(v); }

// Whether a ring from `lo` to `hi` on one axis lies so far beyond `edge`
// (gap = its distance from the edge, outward) that the walk finds each of
// its edges wholly past the edge: their entry parameter is above 1 even
// after rounding. The quotient of two differences that each round by at
// most 2^-53 of their size exceeds 1 when the gap is above 2^-40 of the
// ring's width, and an edge of no width, which the walk gives the length
// 1e-30, when the gap is above 1e-29.
bool farBeyond(double gap, double lo, double hi) { return gap >= 10 * kFlat && gap >= (hi - lo) * 0x1p-40; }

} // namespace

TGIS_RingBox GisRingBox(const std::uint8_t* points, std::int32_t count)
{
    if (count <= 0)
        return {};
    TGIS_RingBoxFinder b(storedAt(points, 0));
    for (std::int32_t i = 1; i < count; ++i)
        b.Add(storedAt(points, i));
    return b.Box();
}

// Why the answers hold, edge by edge, for the walk of GisClipRingLiangBarsky:
// - Inside: for an edge between two points of the extent every entry
//   parameter is at most 0 and every exit parameter at least 1 (the
//   differences round monotonically), so the walk gives the edge's end
//   point, bit for bit. An edge of no width gets the length ±1e-30; its
//   exit parameter is the distance to the left (bottom) side divided by
//   1e-30, at least 1 only when that distance is above it: hence the gap
//   kept there.
// - Outside: with every point beyond one side (far enough, see farBeyond)
//   and, on the other axis, within the extent's range or far beyond it
//   too, each edge either leaves nothing at once (its exit parameters
//   below 0) or enters past its end (an entry parameter above 1): no
//   point at all. A ring beside a corner but across the range of the other
//   axis gets the corner as a turning point.
TGIS_RingCut GisRingCut(const TGIS_RingBox& box, const TGIS_Extent& e)
{
    if (!box.Plain || !(bounded(e.XMin) && bounded(e.YMin) && bounded(e.XMax) && bounded(e.YMax)) ||
        !(e.XMin <= e.XMax && e.YMin <= e.YMax))
        return TGIS_RingCut::Crosses;
    const bool withinX = box.XMin >= e.XMin && box.XMax <= e.XMax;
    const bool withinY = box.YMin >= e.YMin && box.YMax <= e.YMax;
    if (withinX && withinY && box.XMin - e.XMin >= 10 * kFlat && box.YMin - e.YMin >= 10 * kFlat)
        return TGIS_RingCut::Inside;
    const bool beyondX =
        farBeyond(box.XMin - e.XMax, box.XMin, box.XMax) || farBeyond(e.XMin - box.XMax, box.XMin, box.XMax);
    const bool beyondY =
        farBeyond(box.YMin - e.YMax, box.YMin, box.YMax) || farBeyond(e.YMin - box.YMax, box.YMin, box.YMax);
    if ((beyondX && (withinY || beyondY)) || (beyondY && withinX))
        return TGIS_RingCut::Outside;
    return TGIS_RingCut::Crosses;
}

void GisClipRingLiangBarsky(const std::uint8_t* points, std::int32_t count, std::int32_t closings, const TGIS_Extent& e,
                            std::vector<TGIS_Point>& out)
{
    auto clipSegment = [&](double x1, double y1, double x2, double y2) {
        double dx = x2 - x1;
        double dy = y2 - y1;
        if (dx == 0)
            dx = x1 > e.XMin ? -kFlat : kFlat;
        if (dy == 0)
            dy = y1 > e.YMin ? -kFlat : kFlat;
        double xin, xout, yin, yout;
        if (dx > 0) {
            xin = e.XMin;
            xout = e.XMax;
        } else {
            xin = e.XMax;
            xout = e.XMin;
        }
        if (dy > 0) {
            yin = e.YMin;
            yout = e.YMax;
        } else {
            yin = e.YMax;
            yout = e.YMin;
        }
        const double txin = (xin - x1) / dx;
        const double tyin = (yin - y1) / dy;
        const double tin1 = std::min(txin, tyin);
        const double tin2 = std::max(txin, tyin);
        if (tin1 > 1)
            return;
        if (tin1 > 0)
            out.push_back(TGIS_Point{xin, yin});
        if (tin2 > 1)
            return;
        const double txout = (xout - x1) / dx;
        const double tyout = (yout - y1) / dy;
        const double tout1 = std::min(txout, tyout);
        if (!(tin2 > 0 || tout1 > 0))
            return;
        if (tin2 <= tout1) {
            if (tin2 > 0) {
                if (txin > tyin)
                    out.push_back(TGIS_Point{xin, y1 + txin * dy});
                else
                    out.push_back(TGIS_Point{x1 + tyin * dx, yin});
            }
            if (tout1 < 1) {
                if (txout < tyout)
                    out.push_back(TGIS_Point{xout, y1 + txout * dy});
                else
                    out.push_back(TGIS_Point{x1 + tyout * dx, yout});
            } else
                out.push_back(TGIS_Point{x2, y2});
        } else {
            if (txin > tyin)
                out.push_back(TGIS_Point{xin, yout});
            else
                out.push_back(TGIS_Point{xout, yin});
        }
    };
    if (count <= 0)
        return;
    const TGIS_Point first = storedAt(points, 0);
    TGIS_Point prev = first;
    clipSegment(prev.X, prev.Y, prev.X, prev.Y);
    for (std::int32_t i = 1; i < count; ++i) {
        const TGIS_Point p = storedAt(points, i);
        clipSegment(prev.X, prev.Y, p.X, p.Y);
        prev = p;
    }
    for (std::int32_t i = 0; i < closings; ++i) {
        clipSegment(prev.X, prev.Y, first.X, first.Y);
        prev = first;
    }
}
