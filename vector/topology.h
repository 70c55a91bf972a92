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
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "vector/shape.h"
#include "layer/busy_event.h"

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
    // single shape raises 0010; polygons with a ring under eight tolerances
    // across (a feature tiny beside the extent, which sets the tolerance)
    // raise 0145 naming the operation.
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

    // Cuts a polygon, an arc or a multipoint by an arc into new shapes
    // (copies of the cut shape with their own geometry); nil when nothing
    // results. Other types raise 0010. With `fix` a polygon is repaired in
    // place first.
    std::vector<std::unique_ptr<TGIS_Shape>> SplitByArc(TGIS_Shape* shape, TGIS_Shape* arc, bool fix);
    // The polygon of all points within |distance| of the shape (inward for
    // a negative distance on a polygon), with round ends and joins of
    // `segments` points per quarter circle (9 when below 1); nil when
    // nothing results or when aborted through OnBusy. A distance that is not
    // finite, or more than 1000 points per quarter circle, raises 0110.
    std::unique_ptr<TGIS_Shape> BufferShape(TGIS_Shape* shape, int segments, double distance, bool fix);
    // Every part and point of `source` appended to `target` (in reverse
    // within each part when `reverse`); nothing for a point target or an
    // empty source.
    static void CopyGeometry(TGIS_Shape* target, const TGIS_Shape* source, bool reverse);

    // --- spatial relations (DE-9IM). Pattern characters, row-major over
    // the first shape's interior, boundary and exterior against the
    // second's: 'T' non-empty, 'F' empty, '0' '1' '2' that dimension, any
    // other character not tested; missing cells are not tested. Shapes of
    // unknown type relate to nothing. A pattern longer than 9 characters
    // raises EGIS_Exception (0110).
    bool Relate(const TGIS_Shape* a, const TGIS_Shape* b, const std::string& pattern);
    // Later relations with this shape on either side build its contour
    // once (a polygon with a raster index) and reuse it; nil forgets it.
    void SetReferenceShape(const TGIS_Shape* shape);
    // How many relations the reference set last will take part in, when
    // the caller knows. A reference of few relations is never pictured:
    // drawing the picture costs more than the exact tests it would spare
    // (a click on the map tests one to three objects). The answers are the
    // same either way.
    void SetReferenceTests(int count) { referenceTests_ = count; }
    bool IsEqual(const TGIS_Shape* a, const TGIS_Shape* b) { return Relate(a, b, "T*F**FF*"); }
    bool IsDisjoint(const TGIS_Shape* a, const TGIS_Shape* b) { return Relate(a, b, "FF*FF"); }
    bool Intersects(const TGIS_Shape* a, const TGIS_Shape* b);
    bool Touches(const TGIS_Shape* a, const TGIS_Shape* b);
    bool Crosses(const TGIS_Shape* a, const TGIS_Shape* b);
    bool IsWithin(const TGIS_Shape* a, const TGIS_Shape* b) { return Relate(a, b, "T*F**F"); }
    bool Contains(const TGIS_Shape* a, const TGIS_Shape* b) { return Relate(a, b, "T*****FF"); }
    bool Overlaps(const TGIS_Shape* a, const TGIS_Shape* b);

    // With `plain` the engine takes no shortcut: overlays node both operands
    // whole (not clipped to each other's extent), every segment meets every
    // other in one sweep, and every relation is read off the noded graph.
    // The plain form, kept to check the fast one against.
    void SetPlain(bool plain) { plain_ = plain; }

    // A degenerate operand may stand in for a tiny substitute only when the
    // pattern asks nothing non-empty of its interior (the first shape's row
    // or the second's column); the pattern's cells there become untested.
    static bool CheckDegenerateFirst(std::string& pattern);
    static bool CheckDegenerateSecond(std::string& pattern);
    // Substitutes of 1.5 x the tolerance built from a degenerate polygon or
    // arc; nil when it has no point at all.
    std::unique_ptr<TGIS_Shape> MakeSubstitutePolygon(const TGIS_Shape* shape) const;
    std::unique_ptr<TGIS_Shape> MakeSubstituteArc(const TGIS_Shape* shape) const;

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
    // What an overlay gives of a polygon whose other operand is empty: a
    // copy rewritten through its contour; nil when nothing is left.
    std::unique_ptr<TGIS_Shape> RewrittenAlone(const TGIS_Shape* polygon);
    // The same for an operand of Combine beside an empty one: a polygon
    // first repaired in place when `fix` asks for it, any other shape
    // copied as it is.
    std::unique_ptr<TGIS_Shape> OverlaidAlone(TGIS_Shape* shape, bool fix);
    // Raises EGIS_Exception (0145) naming the operation when a ring of the
    // contour is under eight tolerances across.
    void RefuseRingsBelowTolerance(const T_Contour& contour, const std::string& operation) const;
    std::unique_ptr<TGIS_Shape> MixedUnion(const TGIS_Shape* low, const TGIS_Shape* high, std::uint8_t operation,
                                           bool lowFirst);
    std::unique_ptr<TGIS_Shape> UnionPolygonList(const std::vector<TGIS_Shape*>& list);

    // The working form of one operand of a relation: its contour (owned
    // here or the cached reference contour) or its points.
    struct Operand;
    bool PrepareOperand(const TGIS_Shape* shape, bool first, std::string& pattern, Operand& out);
    // The reference's picture, once it is worth drawing for relations with
    // `other`.
    void PictureReference(const Operand& other);
    // A shape that the reference's raster shows wholly inside or wholly
    // outside it meets a small square around it, or away from it, in the
    // same matrix cells as the reference itself.
    void StandInForReference(Operand& reference, const Operand& other) const;
    // Only the reference's boundary near a small other shape enters the
    // graph: the reference clipped to a window around the other shape. True
    // when it was clipped (the cells of the reference against the other's
    // exterior are then set by FinishWindowed).
    bool WindowReference(Operand& reference, const Operand& other) const;
    // What the outlines (rings, chains, points) of two shapes tell without
    // noding: when they keep apart by the snap distance, the whole matrix,
    // from one inside test per ring or chain; when two of their segments
    // cross away from all ends, the cells that meet there (others not known:
    // -2, and -3 for not empty of a dimension not known). None when they
    // touch only, or this does not apply. Of a prepared reference only the
    // segments near the other shape are read (through its grid), so that a
    // small shape against it costs what the small shape has.
    enum class OutlineAnswer { None, Apart, Crossing };
    // What the outline reading needs of one contour alone: the smallest
    // doubled area of a ring, whether two rings have one extent (copies of
    // one ring), and the least distance between two ends of chains.
    struct OutlineFacts {
        double SmallestRing = 0;
        bool RepeatedRing = false;
        double ClosestEnds = 0;
    };
    static OutlineFacts OutlineFactsOf(const T_Contour& contour);
    OutlineAnswer OutlineMatrix(const Operand& a, const Operand& b, int cells[9]) const;
    static OutlineAnswer CrossingCells(int dimensionA, int dimensionB, int cells[9]);
    void PointsPolygonMatrix(const std::vector<TGIS_Point>& points, const T_Contour& polygon, int cells[9]) const;
    // True when any of the patterns matches; the pair's matrix is computed
    // once for all of them.
    bool RelateAny(const TGIS_Shape* a, const TGIS_Shape* b, std::initializer_list<const char*> patterns);
    struct MatrixMemo {
        const TGIS_Shape* A = nullptr;
        const TGIS_Shape* B = nullptr;
        int Cells[9] = {};
        bool Valid = false;
        // Some cells unknown: the graph may still be needed.
        bool Partial = false;
    };
    bool plain_ = false;
    // Set only while RelateAny asks about one pair.
    MatrixMemo* memo_ = nullptr;

    const TGIS_Shape* reference_ = nullptr;
    std::unique_ptr<T_Contour> referenceContour_;
    static constexpr int kPointTestsBeforePicture = 64;
    static constexpr int kTestsWorthAPicture = 64;
    int referenceTests_ = -1;
    bool referenceRaster_ = false;
    std::unique_ptr<TGIS_Shape> referenceCopy_;
    int referencePointTests_ = 0;
    OutlineFacts referenceFacts_;
    std::string lastPattern_, lastTranspose_;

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

class TGIS_SpatialRelation;
// The relation filter of vector layers and shapes, on a topology engine.
std::unique_ptr<TGIS_SpatialRelation> GisCreateTopologyRelation();

// Raises EGIS_Exception (0040) when a coordinate of the shape is not finite
// or too large for the engine's arithmetic.
void GisTopologyCheckCoordinates(const TGIS_Shape* shape);
// False where GisTopologyCheckCoordinates would raise.
bool GisTopologyCoordinatesInRange(const TGIS_Shape* shape);
