#pragma once
// The search for a point inside a polygon whose centroid lies outside it:
// the polygon is cut in halves around the centroid, piece by piece, until a
// piece's centroid lies inside that piece.
#include "kernel/gis_types.h"

class TGIS_ShapePolygon;

// Rounds of the search: each one halves the piece along its longer side,
// so a few dozen rounds reach any representable width.
constexpr int GisInteriorPointRounds = 64;

// The rectangle of the next piece: the side of the piece's extent around
// the centroid p that the ratios of the distances to its sides pick. The
// ratios of the round before take part.
class TGIS_InteriorCut {
public:
    TGIS_Extent Next(const TGIS_Extent& piece, const TGIS_Point& p);

private:
    double rx_ = 0, ry_ = 0;
};

// A point inside the polygon: its centroid where that lies inside it,
// otherwise the search with each piece held as the rings it keeps whole,
// read in place, and the rings cut, with no shape built for any (a piece
// made as a shape copied every ring it kept and walked it again for its
// box). The same point, bit for bit, as the polygon's centroid and the
// search by clipped shapes. False where those must run: a transform stands
// between the stored points and the polygon's, a coordinate is not a
// number or past ±1e300, or a piece lies wholly inside its cut.
bool GisInteriorPointByRings(const TGIS_ShapePolygon& polygon, TGIS_Point& result);
