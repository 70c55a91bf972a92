#pragma once
// Polygons for tests, given as lists of rings.
#include <memory>
#include <vector>

#include "vector/shape_polygon.h"

namespace ringshapes {

using Ring = std::vector<TGIS_Point>;

// A polygon of the rings, each closed as AddPoint closes it.
inline std::unique_ptr<TGIS_ShapePolygon> Polygon(const std::vector<Ring>& rings)
{
    auto p = std::make_unique<TGIS_ShapePolygon>();
    for (const Ring& r : rings) {
        p->AddPart();
        for (const TGIS_Point& q : r)
            p->AddPoint(q);
    }
    return p;
}

} // namespace ringshapes
