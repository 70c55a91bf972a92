// The spatial relations of the topology engine. The two shapes are noded
// against each other as for an overlay, and the cells of the nine-
// intersection matrix are read off the noded graph: its vertices (dimension
// 0), its edges (1) and the faces beside its chains (2), each located in the
// interior, boundary or exterior of both shapes. Points against a polygon
// need no graph: each point is located by the polygon's contour.
#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"
#include "vector/topology_contour.h"
#include "vector/topology_overlay.h"

namespace {

int Dimension(const TGIS_Shape* s)
{
    switch (s->ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint:
        return 0;
    case gisShapeTypeArc:
        return 1;
    default:
        return 2;
    }
}

std::string Transpose(std::string pattern)
{
    pattern.resize(9, '*');
    static const int order[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    std::string t(9, '*');
    for (int i = 0; i < 9; ++i)
        t[static_cast<std::size_t>(i)] = pattern[static_cast<std::size_t>(order[i])];
    while (!t.empty() && t.back() == '*')
        t.pop_back();
    return t;
}

// Each character of the pattern against the matrix cell (-1 empty, else
// its dimension).
bool Matches(const int cells[9], const std::string& pattern)
{
    for (std::size_t i = 0; i < pattern.size() && i < 9; ++i) {
        const int c = cells[i];
        switch (pattern[i]) {
        case 'T':
        case 't':
            if (c < 0)
                return false;
            break;
        case 'F':
        case 'f':
            if (c >= 0)
                return false;
            break;
        case '0':
        case '1':
        case '2':
            if (c != pattern[i] - '0')
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool Untested(std::string& pattern, const int positions[3])
{
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(positions[k]);
        if (i >= pattern.size())
            continue;
        const char c = pattern[i];
        if (c != '*' && c != 'F' && c != 'f')
            return false;
        pattern[i] = '*';
    }
    return true;
}

class TopologyRelation : public TGIS_SpatialRelation {
public:
    void Prepare(const TGIS_Shape* shape) override { engine_.SetReferenceShape(shape); }
    bool Relate(const TGIS_Shape* a, const TGIS_Shape* b, const std::string& pattern) override
    {
        return engine_.Relate(a, b, pattern);
    }

private:
    TGIS_Topology engine_;
};

} // namespace

std::unique_ptr<TGIS_SpatialRelation> GisCreateTopologyRelation()
{
    return std::make_unique<TopologyRelation>();
}

struct TGIS_Topology::Operand {
    int Dimension = 0;
    std::vector<TGIS_Point> Points;
    std::unique_ptr<T_Contour> Owned;
    const T_Contour* Contour = nullptr;
    // A degenerate shape replaced by a substitute the pattern allowed: the
    // matrix then holds for this pattern only.
    bool Substituted = false;
};

void TGIS_Topology::SetReferenceShape(const TGIS_Shape* shape)
{
    referenceContour_.reset();
    reference_ = shape;
}

bool TGIS_Topology::CheckDegenerateFirst(std::string& pattern)
{
    static const int row[3] = {0, 1, 2};
    return Untested(pattern, row);
}

bool TGIS_Topology::CheckDegenerateSecond(std::string& pattern)
{
    static const int column[3] = {0, 3, 6};
    return Untested(pattern, column);
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::MakeSubstitutePolygon(const TGIS_Shape* shape) const
{
    // Only the points the shape has are read.
    if (shape->IsEmpty || shape->GetNumParts() < 1 || shape->GetPartSize(0) < 1)
        return nullptr;
    const double t = 1.5 * tolerance_;
    const TGIS_Point p0 = shape->GetPoint(0, 0);
    auto r = std::make_unique<TGIS_ShapePolygon>();
    r->AddPart();
    if (shape->GetPartSize(0) >= 2 && GisPointDistance(p0, shape->GetPoint(0, 1)) > t) {
        const TGIS_Point p1 = shape->GetPoint(0, 1);
        r->AddPoint(p0);
        r->AddPoint(p1);
        r->AddPoint(GisPoint(p1.X + t, p1.Y));
        r->AddPoint(GisPoint(p0.X + t, p0.Y));
    } else {
        r->AddPoint(GisPoint(p0.X - t / 2, p0.Y - t / 2));
        r->AddPoint(GisPoint(p0.X - t, p0.Y));
        r->AddPoint(p0);
        r->AddPoint(GisPoint(p0.X + t / 2, p0.Y - t / 2));
    }
    return r;
}

std::unique_ptr<TGIS_Shape> TGIS_Topology::MakeSubstituteArc(const TGIS_Shape* shape) const
{
    if (shape->IsEmpty || shape->GetNumParts() < 1 || shape->GetPartSize(0) < 1)
        return nullptr;
    const double t = 1.5 * tolerance_;
    const TGIS_Point p0 = shape->GetPoint(0, 0);
    auto r = std::make_unique<TGIS_ShapeArc>();
    r->AddPart();
    r->AddPoint(p0);
    r->AddPoint(GisPoint(p0.X + t, p0.Y + t));
    return r;
}

bool TGIS_Topology::PrepareOperand(const TGIS_Shape* shape, bool first, std::string& pattern, Operand& out)
{
    out.Dimension = Dimension(shape);
    if (out.Dimension == 0) {
        if (!shape->IsEmpty && shape->GetNumParts() > 0)
            for (std::int32_t i = 0; i < shape->GetPartSize(0); ++i)
                out.Points.push_back(shape->GetPoint(0, i));
        return true;
    }
    const bool reference = shape == reference_;
    if (reference && referenceContour_) {
        out.Contour = referenceContour_.get();
        return true;
    }
    auto build = [&](const TGIS_Shape& s, bool raster) {
        return out.Dimension == 2 ? T_Contour::CreateFromPolygon(s, snap_, raster) : T_Contour::CreateFromArc(s, snap_);
    };
    std::unique_ptr<T_Contour> c = build(*shape, reference);
    if (c->VertexCount() == 0) {
        if (!(first ? CheckDegenerateFirst(pattern) : CheckDegenerateSecond(pattern)))
            return false;
        std::unique_ptr<TGIS_Shape> substitute =
            out.Dimension == 2 ? MakeSubstitutePolygon(shape) : MakeSubstituteArc(shape);
        if (!substitute)
            return false;
        c = build(*substitute, false);
        if (c->VertexCount() == 0)
            return false;
        out.Substituted = true;
    }
    if (reference) {
        referenceContour_ = std::move(c);
        out.Contour = referenceContour_.get();
    } else {
        out.Owned = std::move(c);
        out.Contour = out.Owned.get();
    }
    return true;
}

bool TGIS_Topology::Relate(const TGIS_Shape* a, const TGIS_Shape* b, const std::string& patternIn)
{
    if (!a || !b || a->ShapeType < gisShapeTypePoint || b->ShapeType < gisShapeTypePoint ||
        a->ShapeType > gisShapeTypePolygon || b->ShapeType > gisShapeTypePolygon)
        return false;
    if (patternIn.size() > 9)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, patternIn, 0);
    if (patternIn.empty())
        return true;
    std::string pattern = patternIn;
    if (a->ShapeType > b->ShapeType) {
        std::swap(a, b);
        if (pattern != lastPattern_) {
            lastPattern_ = pattern;
            lastTranspose_ = Transpose(pattern);
        }
        pattern = lastTranspose_;
        if (pattern.empty())
            return true;
    }
    if (memo_ && memo_->Valid && memo_->A == a && memo_->B == b)
        return Matches(memo_->Cells, pattern);
    // The reference's coordinates were checked when its contour was built.
    const bool cached = (a == reference_ || b == reference_) && referenceContour_;
    if (!(cached && a == reference_))
        GisTopologyCheckCoordinates(a);
    if (!(cached && b == reference_))
        GisTopologyCheckCoordinates(b);
    const bool pointsOnly = Dimension(a) == 0 && Dimension(b) == 0;
    if (!cached && !pointsOnly)
        PrepareTolerance(a, b);
    Operand oa, ob;
    // A degenerate polygon or arc stands in the second place of these
    // relations (its interior is the column).
    if (!PrepareOperand(a, true, pattern, oa) || !PrepareOperand(b, false, pattern, ob))
        return false;
    int cells[9];
    if (oa.Dimension == 0 && ob.Dimension == 2) {
        PointsPolygonMatrix(oa.Points, *ob.Contour, cells);
    } else {
        StandInForReference(oa, ob);
        StandInForReference(ob, oa);
        TGIS_Extent extent = GisEmptyExtent();
        for (const Operand* o : {&oa, &ob}) {
            if (o->Contour)
                extent = GisExtentUnion(extent, o->Contour->Extent);
            for (const TGIS_Point& p : o->Points)
                extent = GisExtentUnion(extent, GisExtent(p.X, p.Y, p.X, p.Y));
        }
        if (GisIsEmptyExtent(extent))
            extent = GisExtent(0, 0, 0, 0);
        T_OverlayGraph graph(fine_, GisExtent(extent.XMin - snap_, extent.YMin - snap_, extent.XMax + snap_,
                                              extent.YMax + snap_));
        int operand = 0;
        for (const Operand* o : {&oa, &ob}) {
            if (o->Contour)
                graph.AddContour(*o->Contour, operand);
            else
                graph.AddPoints(o->Points, operand);
            ++operand;
        }
        graph.Node(nullptr, "relation");
        const int dims[2] = {oa.Dimension, ob.Dimension};
        graph.Matrix(dims, cells);
        // A points shape without points is empty: it meets nothing.
        if (oa.Dimension == 0 && oa.Points.empty())
            for (int i = 0; i < 6; ++i)
                cells[i] = -1;
    }
    if (memo_ && !oa.Substituted && !ob.Substituted) {
        memo_->A = a;
        memo_->B = b;
        std::copy(cells, cells + 9, memo_->Cells);
        memo_->Valid = true;
    }
    return Matches(cells, pattern);
}

void TGIS_Topology::StandInForReference(Operand& reference, const Operand& other) const
{
    const T_Contour* contour = referenceContour_.get();
    if (!contour || reference.Contour != contour || reference.Dimension != 2 || !contour->HasRaster() ||
        !other.Contour || other.Contour->VertexCount() == 0)
        return;
    const TGIS_Extent e = other.Contour->Extent;
    const double grow = snap_ + contour->BoundaryTolerance;
    const int answer =
        contour->RasterAnswer(GisExtent(e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow));
    if (answer < 0)
        return;
    // Far enough from the other shape that no snapping joins them.
    const double w = std::max({e.XMax - e.XMin, e.YMax - e.YMin, 100 * snap_, 1e-9});
    const TGIS_Extent square = answer == 0 ? GisExtent(e.XMin - w, e.YMin - w, e.XMax + w, e.YMax + w)
                                           : GisExtent(e.XMax + w, e.YMin, e.XMax + 2 * w, e.YMin + w);
    TGIS_ShapePolygon stand;
    stand.AddPart();
    stand.AddPoint(GisPoint(square.XMin, square.YMin));
    stand.AddPoint(GisPoint(square.XMin, square.YMax));
    stand.AddPoint(GisPoint(square.XMax, square.YMax));
    stand.AddPoint(GisPoint(square.XMax, square.YMin));
    reference.Owned = T_Contour::CreateFromPolygon(stand, snap_, false);
    reference.Contour = reference.Owned.get();
}

void TGIS_Topology::PointsPolygonMatrix(const std::vector<TGIS_Point>& points, const T_Contour& polygon,
                                        int cells[9]) const
{
    const int empty[9] = {-1, -1, -1, -1, -1, -1, 2, 1, 2};
    std::copy(empty, empty + 9, cells);
    for (const TGIS_Point& p : points) {
        const bool on = polygon.IsPointOnBoundary(p, -1, fine_);
        const bool inside = !on && polygon.IsPointInside(p);
        cells[on ? 1 : inside ? 0 : 2] = 0;
    }
}

bool TGIS_Topology::RelateAny(const TGIS_Shape* a, const TGIS_Shape* b, std::initializer_list<const char*> patterns)
{
    MatrixMemo memo;
    struct MemoGuard {
        MatrixMemo*& slot;
        MatrixMemo* previous;
        ~MemoGuard() { slot = previous; }
    } guard{memo_, memo_};
    memo_ = &memo;
    for (const char* p : patterns)
        if (Relate(a, b, p))
            return true;
    return false;
}

bool TGIS_Topology::Intersects(const TGIS_Shape* a, const TGIS_Shape* b)
{
    return RelateAny(a, b, {"T", "*T", "***T", "****T"});
}

bool TGIS_Topology::Touches(const TGIS_Shape* a, const TGIS_Shape* b)
{
    return RelateAny(a, b, {"F***T", "FT", "F**T"});
}

bool TGIS_Topology::Crosses(const TGIS_Shape* a, const TGIS_Shape* b)
{
    if (!a || !b || a->ShapeType == gisShapeTypePoint || b->ShapeType == gisShapeTypePoint)
        return false;
    if (a->ShapeType == b->ShapeType)
        return a->ShapeType == gisShapeTypeArc && Relate(a, b, "0");
    if (a->ShapeType < b->ShapeType)
        return Relate(a, b, "T*T");
    return Relate(b, a, "T*T");
}

bool TGIS_Topology::Overlaps(const TGIS_Shape* a, const TGIS_Shape* b)
{
    if (!a || !b)
        return false;
    if (a->ShapeType == b->ShapeType)
        return Relate(a, b, a->ShapeType == gisShapeTypeArc ? "1*T***T" : "T*T***T");
    if (a->ShapeType > gisShapeTypeMultiPoint || b->ShapeType > gisShapeTypeMultiPoint)
        return false;
    return Relate(a, b, "T*T***T");
}
