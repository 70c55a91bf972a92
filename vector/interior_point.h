#pragma once
// The search for a point inside a polygon whose centroid lies outside it:
// the polygon is cut in halves around the centroid, piece by piece, until a
// piece's centroid lies inside that piece.
#include <cstdint>
#include <vector>

#include "kernel/gis_types.h"
#include "vector/ring_clip.h"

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

// The same search, keeping its memory for the next: a pass that labels
// many polygons makes one. Fresh memory for the rings a search cuts, given
// back after each polygon, cost a third of the search on large polygons.
class TGIS_InteriorPointSearch {
public:
    bool Find(const TGIS_ShapePolygon& polygon, TGIS_Point& result);

private:
    // A ring of a piece: stored points, then as many copies of the first as
    // the clips that kept the ring whole appended (a clipped shape closes
    // each ring it is given again).
    struct PieceRing {
        const std::uint8_t* Points = nullptr;
        std::int32_t Count = 0;
        std::int32_t Closings = 0;
        TGIS_RingBox Box;
    };
    // The rings of the piece, and of the next one while it is made.
    std::vector<PieceRing> rings_, next_;
    // The rings cut so far, the first cutCount_ of them this search's: a
    // piece may keep one whole for many rounds, so none moves or is
    // overwritten before the search ends.
    std::vector<std::vector<TGIS_Point>> cut_;
    std::size_t cutCount_ = 0;
    std::vector<TGIS_Point> walked_;

    static TGIS_Extent PieceExtent(const std::vector<PieceRing>& rings);
    static TGIS_Point PieceCentroid(const std::vector<PieceRing>& rings, const TGIS_Extent& e);
    static bool InsidePiece(const TGIS_Point& p, const std::vector<PieceRing>& rings, const TGIS_Extent& e);
};
