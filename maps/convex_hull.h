#pragma once
// Convex hull by gift wrapping that, after each step, drops every remaining
// point already inside the hull built so far. The Voronoi cells use it to put
// their circumcentres in order around each site, the drive-time zones to
// simplify an outline.
#include <memory>
#include <vector>

#include "kernel/gis_types.h"

class TConvexHull {
public:
    TConvexHull() = default;

    // A list that only refers to the caller's points: discarded points are
    // taken out of the list and left alone.
    bool Wyznacz(std::vector<TGIS_Point*>& points);

    // A list that owns its points: discarded points are freed. On true the
    // list holds the hull points in walk order; on false it is left as it was
    // when the hull failed (without its duplicates and, when all points lie
    // on one vertical or horizontal line, without its leftmost point).
    bool Wyznacz(std::vector<std::unique_ptr<TGIS_Point>>& points);

private:
    template <class Ptr>
    bool Compute(std::vector<Ptr>& points);
};
