#pragma once
// Sums over the points of one ring that a polygon's centroid and its
// point-in-polygon test run, with the point reader as a template: over
// stored points the loops make no call.
#include <cstdint>

#include "kernel/gis_types.h"

struct TGIS_NoPointVisit {
    void operator()(const TGIS_Point&) const {}
};

// One ring's terms of the centroid sums, in the order of its points, taken
// about the corner (XMin, YMin) of `e`; `visit` sees each point on the way
// and is given back. Kept out of line, so that its sums stay in registers
// instead of going through memory at each point as they do in a loop among
// calls.
template <class PointAt, class Visit = TGIS_NoPointVisit>
__attribute__((noinline)) Visit GisAddCentroidTerms(std::int32_t n, const TGIS_Extent& e, PointAt&& at, double& areaSum,
                                                    TGIS_Point& cSum, Visit visit = {})
{
    double area = areaSum;
    TGIS_Point c = cSum;
    TGIS_Point prev = at(n - 1);
    prev.X -= e.XMin;
    prev.Y -= e.YMin;
    for (std::int32_t i = 0; i < n; ++i) {
        TGIS_Point p = at(i);
        visit(p);
        p.X -= e.XMin;
        p.Y -= e.YMin;
        const double g = prev.X * p.Y - prev.Y * p.X;
        area += g / 2;
        // Written plainly: the optimiser does the two divisions side by
        // side in one instruction, as a hand-made vector form once did.
        c.X += (prev.X + p.X) * g / 6;
        c.Y += (prev.Y + p.Y) * g / 6;
        prev = p;
    }
    areaSum = area;
    cSum = c;
    return visit;
}

// `inside` flipped for each edge of one ring that a ray from p to the right
// crosses: an edge counts when p.Y lies in its half-open Y range and its X
// at p.Y is greater than p.X. Out of line, it keeps its state in registers.
template <class PointAt>
__attribute__((noinline)) bool GisCrossingsFlip(const TGIS_Point& p, std::int32_t n, PointAt&& at, bool inside)
{
    TGIS_Point b = at(n - 1);
    for (std::int32_t i = 0; i < n; ++i) {
        const TGIS_Point a = at(i);
        if ((a.Y <= p.Y && p.Y < b.Y) || (b.Y <= p.Y && p.Y < a.Y)) {
            if (a.X + (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) > p.X)
                inside = !inside;
        }
        b = a;
    }
    return inside;
}
