#pragma once
// The kernel's geometry engine: union, intersection, difference and
// symmetric difference of two shapes, the union of a list of shapes, and the
// repair of polygons and arcs. Polygons are read with the even-odd rule;
// results have clockwise outer rings and counter-clockwise holes.
//
// One engine serves one operation at a time on one thread. It keeps its
// tolerance between operations: the tolerance only grows with the data it
// sees (PrepareTolerance), or is set.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "vector/shape.h"
#include "viewer/busy_event.h"

class T_Contour;
class T_OverlayGraph;

class TGIS_Topology : public TObject {
public:
    TGIS_Topology();
    ~TGIS_Topology() override;
    TGIS_Topology(const TGIS_Topology&) = delete;
    TGIS_Topology& operator=(const TGIS_Topology&) = delete;

    // Progress of long operations (the crossing search every 1000 segments,
    // the list union after every union); a handler may set abort, and the
    // operation then returns nil. A multi-step operation ends with (-1, -1).
    TGIS_BusyEvent OnBusy;

    double Tolerance() const { return tolerance_; }
    // X when positive, else 0; the snap distances follow.
    void SetTolerance(double x);
    double SnapDistance() const { return snap_; }
    double FineSnapDistance() const { return fine_; }
    // Raises the tolerance to what the two shapes' extents need (either may
    // be nil) and returns that need.
    double PrepareTolerance(const TGIS_Shape* a, const TGIS_Shape* b);

    // Operation 0 union, 1 intersection, 2 difference (a minus b), 3
    // symmetric difference. A new shape owned by the caller, or nil when the
    // result is empty. With `fix` polygon operands are repaired in place
    // first. Non-finite coordinates raise EGIS_Exception (0040); a union or
    // symmetric difference of shapes of different dimensions that is no
    // single shape raises 0010.
    std::unique_ptr<TGIS_Shape> Combine(TGIS_Shape* a, TGIS_Shape* b, std::uint8_t operation, bool fix);
    std::unique_ptr<TGIS_Shape> Intersection(TGIS_Shape* a, TGIS_Shape* b, bool fix = false)
    {
        return Combine(a, b, 1, fix);
    }
    // The union of all listed shapes (not changed, not freed), nil for an
    // empty list or an aborted run. A list whose first shape is a polygon
    // must hold polygons only (0010).
    std::unique_ptr<TGIS_Shape> UnionShapeList(const std::vector<TGIS_Shape*>& list, bool ignored = false);

    // The type pairs of Combine.
    std::unique_ptr<TGIS_Shape> CombinePolygons(const TGIS_Shape* a, const TGIS_Shape* b, std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombineArcPolygon(const TGIS_Shape* arc, const TGIS_Shape* polygon,
                                                  std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombineArcs(const TGIS_Shape* a, const TGIS_Shape* b, std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombinePointsPolygon(const TGIS_Shape* points, const TGIS_Shape* polygon,
                                                     std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombinePointsArc(const TGIS_Shape* points, const TGIS_Shape* arc,
                                                 std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombineMultiPoints(const TGIS_Shape* a, const TGIS_Shape* b, std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> CombinePointMultiPoint(const TGIS_Shape* point, const TGIS_Shape* multiPoint,
                                                       std::uint8_t operation);
    std::unique_ptr<TGIS_Shape> SubtractPoint(const TGIS_Shape* multiPoint, const TGIS_Shape* point);
    std::unique_ptr<TGIS_Shape> CombinePoints(const TGIS_Shape* p, const TGIS_Shape* q, std::uint8_t operation);

    // Re-derives a polygon's or an arc's geometry: self-crossing rings are
    // split, near-duplicate points and degenerate parts dropped, rings
    // oriented by their nesting (outer clockwise, holes counter-clockwise).
    // With `makeNew` the answer is a new shape that the caller owns and the
    // input is untouched; otherwise the input is rewritten and returned (a
    // mapped shape raises 0060). Other types: nil, nothing changed.
    // `changed` tells whether the geometry differs from what it was.
    TGIS_Shape* FixShapeEx(TGIS_Shape* shape, bool makeNew, bool& changed);
    TGIS_Shape* FixShape(TGIS_Shape* shape, bool makeNew)
    {
        bool changed = false;
        return FixShapeEx(shape, makeNew, changed);
    }

private:
    // Calls OnBusy; true when it asked to stop.
    bool Busy(int position, int end);
    void EndBusy();
    // The overlay of two contours as a contour, nil when empty or aborted.
    std::unique_ptr<T_Contour> OverlayContours(const T_Contour& a, const T_Contour* b, std::uint8_t operation,
                                               const std::string& name);
    // The crossing search's progress hook for the current operation.
    bool NodeWithProgress(T_OverlayGraph& graph, const std::string& name);
    std::unique_ptr<TGIS_Shape> PolygonFromContour(const T_Contour& contour, const TGIS_Shape& like) const;
    std::unique_ptr<TGIS_Shape> MixedUnion(const TGIS_Shape* low, const TGIS_Shape* high, std::uint8_t operation,
                                           bool lowFirst);
    std::unique_ptr<TGIS_Shape> UnionPolygonList(const std::vector<TGIS_Shape*>& list);

    double tolerance_ = 0;
    double snap_ = 0;
    double fine_ = 0;
    // Progress: position and end passed to OnBusy; step is the share of the
    // position range that the next crossing search may use.
    int progressPosition_ = 0;
    int progressEnd_ = 0;
    int progressStep_ = 0;
    bool progressEnabled_ = false;
    bool abort_ = false;
};

// Raises EGIS_Exception (0040) when a coordinate of the shape is not finite
// or too large for the engine's arithmetic.
void GisTopologyCheckCoordinates(const TGIS_Shape* shape);
