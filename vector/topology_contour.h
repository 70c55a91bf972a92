#pragma once
// The topology engine's private working form of a shape: its rings (a
// polygon) or chains (an arc) as arrays of points, with the tests that need
// no second shape. Only vector/topology*.cpp use it.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/gis_types.h"

class QImage;
class TGIS_Shape;

// One ring or chain. A ring does not repeat its first point at the end.
struct T_ContourPart {
    std::vector<TGIS_Point> Points;
    TGIS_Extent Extent = GisEmptyExtent();
    // Twice the signed area, positive counter-clockwise (rings only).
    double Area = 0;
    // The part's position in the source shape.
    std::int32_t PartIndex = 0;
    bool Reversed = false;

    void ComputeArea();
    void ComputeExtent();
    void Reverse();
};

class T_Contour {
public:
    T_Contour();
    ~T_Contour();
    T_Contour(T_Contour&&) noexcept;
    T_Contour& operator=(T_Contour&&) noexcept;

    // The rings of a polygon: points closer than `fineSnap` to the last kept
    // one are skipped, closing points that come back within `snap` of the
    // first are trimmed, rings left with fewer than 3 points are dropped.
    // Rings are oriented (the largest clockwise, the others following it)
    // unless the shape is marked topology-clean. With `useRaster` a 512 x 512
    // picture of the shape answers most inside tests.
    static std::unique_ptr<T_Contour> CreateFromPolygon(const TGIS_Shape& shape, double snap, bool useRaster);
    // The chains of an arc, with the same point skipping; chains of fewer
    // than 2 points are dropped.
    static std::unique_ptr<T_Contour> CreateFromArc(const TGIS_Shape& shape, double snap);

    bool Closed = false;
    // Set when a repair found the geometry different from its source.
    bool Changed = false;
    double SnapDistance = 0;
    double FineSnapDistance = 0;
    double BoundaryTolerance = 0;
    TGIS_Extent Extent = GisEmptyExtent();
    std::vector<T_ContourPart> Parts;

    std::int64_t VertexCount() const;
    void RecomputeExtent();
    // Even-odd inside test over all parts (part -1) or one part; the raster
    // answers for the whole contour where it is sure.
    bool IsPointInside(const TGIS_Point& point, int part = -1) const;
    // Within `tolerance` (the boundary tolerance when negative) of a ring or
    // chain.
    bool IsPointOnBoundary(const TGIS_Point& point, int part = -1, double tolerance = -1) const;
    // Moves `point` onto the nearest boundary position within `distance` of
    // `source`; true when some segment lies that close.
    bool SnapToBoundary(TGIS_Point& point, const TGIS_Point& source, double distance) const;
    // Replaces the shape's geometry by the contour's parts (nothing when the
    // contour is empty).
    void WriteToShape(TGIS_Shape& shape) const;
    bool HasRaster() const { return rasterScale_.X != 0; }
    // Draws the picture of `shape`, the polygon the contour was made from,
    // as CreateFromPolygon does with `useRaster`.
    void DrawRaster(const TGIS_Shape& shape);
    // What the raster says of a whole extent: 0 wholly inside, 1 wholly
    // outside, -1 not sure (boundary pixels, or no raster).
    int RasterAnswer(const TGIS_Extent& extent) const;
    // The segments whose boxes meet `extent`, as (part, index of the first
    // point), in the parts' order. A grid of the segments is built on the
    // first call and kept until the contour dies: only a contour that is
    // reused (the relations' reference) should ask.
    void SegmentsMeeting(const TGIS_Extent& extent, std::vector<std::pair<std::int32_t, std::int32_t>>& out) const;
    // Builds that grid now; the point tests of the whole contour then read
    // only the segments near the point (or along its ray).
    void IndexSegments() const;

private:
    struct SegmentGrid;
    const SegmentGrid& Grid() const;
    // Calls visit(id) for each segment filed in a block of the grid's cells,
    // once each; visit returns false to stop.
    template <class Visit>
    void VisitSegments(const TGIS_Extent& extent, bool toTheRight, Visit&& visit) const;
    // The parts' segment `id` (numbered across the parts) as its ends.
    void SegmentEnds(std::int32_t id, const TGIS_Point*& a, const TGIS_Point*& b) const;
    mutable std::unique_ptr<SegmentGrid> grid_;
    // 0 inside, 1 outside, -1 unknown.
    int RasterAnswer(const TGIS_Point& point) const;
    std::unique_ptr<QImage> raster_;
    TGIS_Point rasterOrigin_{0, 0};
    TGIS_Point rasterScale_{0, 0};
};

// The crossing of segments a1-a2 and b1-b2 (parallel segments never cross).
bool GisTopologySegmentCrossing(const TGIS_Point& a1, const TGIS_Point& a2, const TGIS_Point& b1, const TGIS_Point& b2,
                                TGIS_Point& crossing);

// Twice the signed area of a closed point sequence (no repeated closing point).
double GisTopologyRingArea(const std::vector<TGIS_Point>& points);

// The part of a polygon contour's region inside window `w`, as chains: the
// contour's segments cut where they leave the window (their ends put
// exactly on its border), and the border itself wherever the region covers
// it. `segments` are the contour's segments (part, index of the first point)
// whose boxes meet the window, in the parts' order.
std::unique_ptr<T_Contour> GisTopologyClipToWindow(const T_Contour& contour, const TGIS_Extent& w,
                                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& segments);
