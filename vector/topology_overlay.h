#pragma once
// The overlay graph of the topology engine: the rings and chains of one or
// two contours noded against each other (every crossing and every touch
// within the fine snap distance becomes a shared vertex), their edges
// classified against the operands' even-odd regions, and result rings
// traced along the edges an operation keeps.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "vector/topology_memory.h"

class T_Contour;

// The region of an overlay as a function of the two operands' regions.
enum class T_OverlayOp : std::uint8_t {
    Union = 0,
    Intersection = 1,
    Difference = 2,
    SymmetricDifference = 3,
    // The first operand alone: its even-odd region rebuilt (repair).
    First = 4,
};

class T_OverlayGraph {
public:
    // Called every 1000 segments of the crossing search with the segments
    // done and their total; false asks to stop.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    struct Path {
        int Operand = 0;
        bool Closed = false;
        std::int32_t PartIndex = 0;
        T_Vector<std::int32_t> Vertices;
    };

    // `fineSnap`: vertices closer than this are one vertex, and a vertex this
    // close to a segment lies on it. `extent` covers everything added.
    T_OverlayGraph(double fineSnap, const TGIS_Extent& extent);
    // The snap distance the graph works with: `fineSnap`, or more where the
    // coordinates are too large for it.
    static double FineSnapWithin(double fineSnap, const TGIS_Extent& extent);

    void AddContour(const T_Contour& contour, int operand);
    // Inserts every crossing and touching point into the paths that meet
    // there. False when `progress` asked to stop. Raises EGIS_Exception
    // (0145) naming `operation` when the insertions do not settle: when the
    // rounds after the first insert more than `budgetPerVertex` times the
    // vertices (crossings included).
    bool Node(const Progress& progress, const std::string& operation, int budgetPerVertex = 8);
    // Every segment tested against every other whose box meets it, in one
    // sweep: the plain form of the pair search, kept to check the fast one.
    void SetPlainNoding(bool plain) { plainNoding_ = plain; }

    // The rings of the combined region, outer rings clockwise and holes
    // counter-clockwise, none touching itself; rings whose doubled area is
    // not above `minArea` are left out.
    std::vector<std::vector<TGIS_Point>> Region(T_OverlayOp op, double minArea);

    const T_Vector<Path>& Paths() const { return paths_; }
    const TGIS_Point& At(std::int32_t vertex) const { return points_[static_cast<std::size_t>(vertex)]; }
    std::size_t VertexTotal() const { return points_.size(); }
    // How many segments of each operand run between two vertices (either
    // way); valid after Node.
    void EdgeCounts(std::int32_t u, std::int32_t v, int& first, int& second);
    // The even-odd inside test of one operand's rings at a point that lies on
    // none of its edges.
    bool InsideOperand(const TGIS_Point& point, int operand);

    // The DE-9IM matrix of operand 0 against operand 1, with the operands'
    // dimensions (0 points, 1 lines, 2 polygons): cell i (row-major, interior,
    // boundary, exterior) holds -1 for empty or the dimension 0 to 2.
    void Matrix(const int dimension[2], int cells[9]);
    // The faces into which the chains of operand 1 that run inside operand
    // 0's region cut that region: each face's outline clockwise, the outlines
    // of its holes counter-clockwise, none touching itself. Ends of chains
    // inside a face leave no trace.
    std::vector<std::vector<TGIS_Point>> Faces(double minArea);
    // Points of a points shape, each a vertex of its own that noding puts on
    // the segments it lies on.
    void AddPoints(const std::vector<TGIS_Point>& points, int operand);

private:
    using Chain = T_Vector<std::pair<std::int32_t, std::int32_t>>;
    // For each chain of edges that no other edge meets in between (directed
    // edges as from-vertex and edge), the operands' parities on its right and
    // left.
    using ChainVisitor = std::function<void(const Chain& chain, const bool right[2], const bool left[2])>;
    void ForEachChain(const ChainVisitor& visit);

    struct Seg {
        std::int32_t Path, Index, A, B;
        // The box widened by the fine snap distance.
        double XMin, XMax, YMin, YMax;
        bool Dirty;
    };
    using Splits = T_Vector<std::pair<std::int32_t, std::int32_t>>; // segment, vertex
    // Records where the two segments touch or cross; true when they do.
    bool TestPair(const Seg& s, std::int32_t si, const Seg& t, std::int32_t ti, Splits& splits);
    // Every pair of segments that may touch, at least one of them dirty,
    // through TestPair. False when `progress` asked to stop.
    bool PairsBySweep(const T_Vector<Seg>& segs, const Progress& progress, Splits& splits);
    bool PairsByChains(const T_Vector<Seg>& segs, const Progress& progress, Splits& splits);

    struct Edge {
        std::int32_t U, V;
        std::uint16_t Count[2];
    };
    struct Index {
        bool Built = false;
        // Rays cast by reading all edges, before the index was worth it.
        int Unindexed = 0;
        double Origin = 0, Step = 0;
        std::int32_t Buckets = 0;
        T_Vector<std::int32_t> Start, Items;
    };

    std::int32_t AddVertex(const TGIS_Point& point);
    // Room for that many more vertices without growing the hash of cells.
    void Reserve(std::size_t vertices);
    void Rehash(std::size_t size);
    // The head of a cell's list of vertices; nil for a cell without one
    // unless `insert`.
    std::int32_t* HashSlot(std::uint64_t key, bool insert);
    void CollectEdges();
    const Edge* FindEdge(std::int32_t u, std::int32_t v) const;
    void BuildIndex(Index& index, bool alongX);
    // Parities of both operands on the far side of a ray from `m` (towards
    // +X, or +Y when `alongY`), the edge `skip` left out.
    void RayParity(const TGIS_Point& m, bool alongY, std::int32_t skip, bool parity[2]);

    double fine_;
    double cell_;
    bool plainNoding_ = false;
    TGIS_Point origin_;
    T_Vector<TGIS_Point> points_;
    T_Vector<std::int32_t> cellNext_;
    // Open-addressing hash of cell key -> first vertex of that cell.
    T_Vector<std::uint64_t> hashKeys_;
    T_Vector<std::int32_t> hashHeads_;
    std::size_t hashUsed_ = 0;
    T_Vector<Path> paths_;
    T_Vector<Edge> edges_;
    bool edgesValid_ = false;
    Index byY_, byX_;
};
