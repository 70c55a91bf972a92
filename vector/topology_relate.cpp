// The spatial relations of the topology engine. The two shapes are noded
// against each other as for an overlay, and the cells of the nine-
// intersection matrix are read off the noded graph: its vertices (dimension
// 0), its edges (1) and the faces beside its chains (2), each located in the
// interior, boundary or exterior of both shapes. Points against a polygon
// need no graph: each point is located by the polygon's contour.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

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

// Matrix cells that the outlines alone leave open.
constexpr int kUnknownCell = -2;
constexpr int kNonEmptyCell = -3; // of a dimension not known

int Dimension(const TGIS_Shape* s)
{
    switch (s->ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint: return 0;
    case gisShapeTypeArc: return 1;
    default: return 2;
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
// its dimension; or not known, or not empty of a dimension not known): 1
// matches, 0 does not, -1 the cells known do not tell.
int Decide(const int cells[9], const std::string& pattern)
{
    int answer = 1;
    for (std::size_t i = 0; i < pattern.size() && i < 9; ++i) {
        const int c = cells[i];
        const bool unknown = c == kUnknownCell;
        const bool nonEmpty = c >= 0 || c == kNonEmptyCell;
        switch (pattern[i]) {
        case 'T':
        case 't':
            if (unknown)
                answer = -1;
            else if (!nonEmpty)
                return 0;
            break;
        case 'F':
        case 'f':
            if (unknown)
                answer = -1;
            else if (nonEmpty)
                return 0;
            break;
        case '0':
        case '1':
        case '2':
            if (c < -1)
                answer = -1;
            else if (c != pattern[i] - '0')
                return 0;
            break;
        default: break;
        }
    }
    return answer;
}

bool HasNoPoint(const TGIS_Shape* s)
{
    if (s->IsEmpty)
        return true;
    for (std::int32_t part = 0; part < s->GetNumParts(); ++part)
        if (s->GetPartSize(part) > 0)
            return false;
    return true;
}

bool Matches(const int cells[9], const std::string& pattern) { return Decide(cells, pattern) == 1; }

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

std::unique_ptr<TGIS_SpatialRelation> GisCreateTopologyRelation() { return std::make_unique<TopologyRelation>(); }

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
    referenceRaster_ = false;
    referencePointTests_ = 0;
    referenceTests_ = -1;
    referenceCopy_.reset();
}

void TGIS_Topology::PictureReference(const Operand& other)
{
    if (referenceRaster_ || !referenceContour_ || !referenceCopy_ ||
        (referenceTests_ >= 0 && referenceTests_ < kTestsWorthAPicture))
        return;
    // The picture (a 512 x 512 drawing) answers inside tests without the
    // exact walk; it pays only over many of them. A search that tests a
    // polygon's few points (ten per square of a 100 x 100 grid) spent most
    // of its time drawing: the points are tested exactly until there are
    // many, a line or polygon asks for the picture at once.
    if (other.Dimension == 0 && ++referencePointTests_ < kPointTestsBeforePicture)
        return;
    referenceRaster_ = true;
    referenceContour_->DrawRaster(*referenceCopy_);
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
    // A shape without a single point is the empty set, whatever its kind:
    // it meets nothing and the other shape lies wholly in its exterior. It
    // is read as a points shape without points, which the matrix knows.
    if (HasNoPoint(shape)) {
        out.Dimension = 0;
        return true;
    }
    if (out.Dimension == 0) {
        if (!shape->IsEmpty && shape->GetNumParts() > 0)
            for (std::int32_t i = 0; i < shape->GetPartSize(0); ++i)
                out.Points.push_back(shape->GetPoint(0, i));
        return true;
    }
    auto build = [&](const TGIS_Shape& s, bool raster) {
        return out.Dimension == 2 ? T_Contour::CreateFromPolygon(s, snap_, raster) : T_Contour::CreateFromArc(s, snap_);
    };
    const bool reference = shape == reference_;
    if (reference && !referenceContour_) {
        // The picture may be drawn later, when the reference's own shape
        // may have been read over by its layer: it is drawn from a copy.
        if (out.Dimension == 2) {
            referenceCopy_ = shape->CreateCopy();
            referenceCopy_->Unmap();
        }
        std::unique_ptr<T_Contour> c = build(*shape, false);
        c->IndexSegments();
        referenceFacts_ = OutlineFactsOf(*c);
        referenceContour_ = std::move(c);
    }
    if (reference) {
        out.Contour = referenceContour_.get();
    } else {
        out.Owned = build(*shape, false);
        out.Contour = out.Owned.get();
    }
    if (out.Contour->VertexCount() > 0)
        return true;
    // A line of no length is where its points are: the relations take it
    // for a point (or several), as for any other shape.
    if (out.Dimension == 1 && !shape->IsEmpty) {
        for (std::int32_t part = 0; part < shape->GetNumParts(); ++part)
            if (shape->GetPartSize(part) > 0)
                out.Points.push_back(shape->GetPoint(part, 0));
        if (!out.Points.empty()) {
            out.Dimension = 0;
            out.Owned.reset();
            out.Contour = nullptr;
            return true;
        }
    }
    // A degenerate shape: its substitute holds for this pattern only, so it
    // is never what the reference keeps.
    if (!(first ? CheckDegenerateFirst(pattern) : CheckDegenerateSecond(pattern)))
        return false;
    std::unique_ptr<TGIS_Shape> substitute =
        out.Dimension == 2 ? MakeSubstitutePolygon(shape) : MakeSubstituteArc(shape);
    if (!substitute)
        return false;
    out.Owned = build(*substitute, false);
    out.Contour = out.Owned.get();
    out.Substituted = true;
    return out.Contour->VertexCount() > 0;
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
    bool outlinesRead = false;
    if (memo_ && memo_->Valid && memo_->A == a && memo_->B == b) {
        const int known = Decide(memo_->Cells, pattern);
        if (known >= 0)
            return known == 1;
        outlinesRead = true;
    }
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
    if (referenceContour_ && (oa.Contour == referenceContour_.get() || ob.Contour == referenceContour_.get()))
        PictureReference(oa.Contour == referenceContour_.get() ? ob : oa);
    int cells[9];
    if (oa.Dimension == 0 && ob.Dimension == 2) {
        PointsPolygonMatrix(oa.Points, *ob.Contour, cells);
    } else if (const OutlineAnswer outlines =
                   plain_ || outlinesRead ? OutlineAnswer::None : OutlineMatrix(oa, ob, cells);
               outlines == OutlineAnswer::Apart ||
               (outlines == OutlineAnswer::Crossing && Decide(cells, pattern) >= 0)) {
        if (outlines == OutlineAnswer::Crossing) {
            if (memo_ && !oa.Substituted && !ob.Substituted) {
                memo_->A = a;
                memo_->B = b;
                std::copy(cells, cells + 9, memo_->Cells);
                memo_->Valid = true;
                memo_->Partial = true;
            }
            return Decide(cells, pattern) == 1;
        }
    } else {
        StandInForReference(oa, ob);
        StandInForReference(ob, oa);
        const bool windowedA = WindowReference(oa, ob);
        const bool windowedB = !windowedA && WindowReference(ob, oa);
        TGIS_Extent extent = GisEmptyExtent();
        for (const Operand* o : {&oa, &ob}) {
            if (o->Contour)
                extent = GisExtentUnion(extent, o->Contour->Extent);
            for (const TGIS_Point& p : o->Points)
                extent = GisExtentUnion(extent, GisExtent(p.X, p.Y, p.X, p.Y));
        }
        if (GisIsEmptyExtent(extent))
            extent = GisExtent(0, 0, 0, 0);
        T_OverlayGraph graph(
            fine_, GisExtent(extent.XMin - snap_, extent.YMin - snap_, extent.XMax + snap_, extent.YMax + snap_));
        int operand = 0;
        for (const Operand* o : {&oa, &ob}) {
            if (o->Contour)
                graph.AddContour(*o->Contour, operand);
            else
                graph.AddPoints(o->Points, operand);
            ++operand;
        }
        graph.SetPlainNoding(plain_);
        graph.Node(nullptr, "relation");
        const int dims[2] = {oa.Dimension, ob.Dimension};
        graph.Matrix(dims, cells);
        // The reference reaches beyond the window, where the other shape is
        // not: there its boundary, and its interior beside it, lie in the
        // other's exterior.
        if (windowedA) {
            cells[2] = 2;
            cells[5] = std::max(cells[5], 1);
        } else if (windowedB) {
            cells[6] = 2;
            cells[7] = std::max(cells[7], 1);
        }
        // A points shape without points is empty: it meets nothing.
        if (oa.Dimension == 0 && oa.Points.empty())
            for (int i = 0; i < 6; ++i)
                cells[i] = -1;
        if (ob.Dimension == 0 && ob.Points.empty())
            for (int i : {0, 1, 3, 4, 6, 7})
                cells[i] = -1;
    }
    if (memo_ && !oa.Substituted && !ob.Substituted) {
        memo_->A = a;
        memo_->B = b;
        std::copy(cells, cells + 9, memo_->Cells);
        memo_->Valid = true;
        memo_->Partial = false;
    }
    return Matches(cells, pattern);
}

TGIS_Topology::OutlineAnswer TGIS_Topology::CrossingCells(int da, int db, int cells[9])
{
    // Where the outlines pass through each other, every side of each meets
    // every side of the other nearby: those cells are not empty, and their
    // dimensions there are the largest they can have.
    constexpr int u = kUnknownCell, n = kNonEmptyCell;
    static const int polygons[9] = {2, 1, 2, 1, n, 1, 2, 1, 2};
    static const int linePolygon[9] = {1, n, 1, u, u, u, 2, 1, 2};
    static const int lines[9] = {n, u, 1, u, u, u, 1, u, 2};
    const int* c = da == 2 ? polygons : da == 1 && db == 2 ? linePolygon : lines;
    std::copy(c, c + 9, cells);
    return OutlineAnswer::Crossing;
}

TGIS_Topology::OutlineFacts TGIS_Topology::OutlineFactsOf(const T_Contour& contour)
{
    OutlineFacts f;
    if (contour.Closed) {
        f.SmallestRing = std::numeric_limits<double>::infinity();
        std::vector<TGIS_Extent> extents;
        for (const T_ContourPart& part : contour.Parts) {
            f.SmallestRing = std::min(f.SmallestRing, std::fabs(part.Area));
            extents.push_back(part.Extent);
        }
        std::sort(extents.begin(), extents.end(), [](const TGIS_Extent& p, const TGIS_Extent& q) {
            return std::tie(p.XMin, p.YMin, p.XMax, p.YMax) < std::tie(q.XMin, q.YMin, q.XMax, q.YMax);
        });
        for (std::size_t i = 1; i < extents.size(); ++i)
            f.RepeatedRing = f.RepeatedRing || GisIsSameExtent(extents[i - 1], extents[i]);
        return f;
    }
    // The closest pair of ends, swept by X: a pair further apart in X than
    // the best distance so far cannot be closer.
    std::vector<TGIS_Point> ends;
    for (const T_ContourPart& part : contour.Parts) {
        ends.push_back(part.Points.front());
        ends.push_back(part.Points.back());
    }
    std::sort(ends.begin(), ends.end(), [](const TGIS_Point& p, const TGIS_Point& q) { return p.X < q.X; });
    f.ClosestEnds = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ends.size(); ++i)
        for (std::size_t j = i + 1; j < ends.size() && ends[j].X - ends[i].X < f.ClosestEnds; ++j)
            f.ClosestEnds = std::min(f.ClosestEnds, GisPointDistance(ends[i], ends[j]));
    return f;
}

TGIS_Topology::OutlineAnswer TGIS_Topology::OutlineMatrix(const Operand& a, const Operand& b, int cells[9]) const
{
    // Points with points and empty points go through the graph.
    if (b.Dimension == 0 || (a.Dimension == 0 && a.Points.empty()) || !b.Contour || (a.Dimension > 0 && !a.Contour))
        return OutlineAnswer::None;
    const T_Contour* reference = referenceContour_.get();
    const Operand* operands[2] = {&a, &b};
    OutlineFacts facts[2];
    // A ring of no area is no outline at all in the even-odd reading, and
    // nor are two copies of one ring.
    for (int i = 0; i < 2; ++i) {
        const Operand& o = *operands[i];
        if (o.Contour)
            facts[i] = o.Contour == reference ? referenceFacts_ : OutlineFactsOf(*o.Contour);
        if (o.Dimension == 2 && (!(facts[i].SmallestRing > tolerance_) || facts[i].RepeatedRing))
            return OutlineAnswer::None;
    }
    TGIS_Extent ea = a.Contour ? a.Contour->Extent : GisEmptyExtent();
    for (const TGIS_Point& p : a.Points)
        ea = GisExtentUnion(ea, GisExtent(p.X, p.Y, p.X, p.Y));
    const TGIS_Extent eb = b.Contour->Extent;
    const TGIS_Extent all = GisExtentUnion(ea, eb);
    // The distance within which the noding would join the two.
    const double fine = T_OverlayGraph::FineSnapWithin(
        fine_, GisExtent(all.XMin - snap_, all.YMin - snap_, all.XMax + snap_, all.YMax + snap_));

    // The outlines' segments (a point as a segment of no length) near the
    // other shape.
    struct Segment {
        TGIS_Point P, Q;
        double XMin, XMax, YMin, YMax;
    };
    const TGIS_Extent window = GisExtent(std::max(ea.XMin, eb.XMin) - fine, std::max(ea.YMin, eb.YMin) - fine,
                                         std::min(ea.XMax, eb.XMax) + fine, std::min(ea.YMax, eb.YMax) + fine);
    std::vector<std::pair<std::int32_t, std::int32_t>> near;
    auto collect = [&](const Operand& o, std::vector<Segment>& out) {
        auto add = [&](const TGIS_Point& p, const TGIS_Point& q) {
            const Segment s{p, q, std::min(p.X, q.X), std::max(p.X, q.X), std::min(p.Y, q.Y), std::max(p.Y, q.Y)};
            if (s.XMin <= window.XMax && s.XMax >= window.XMin && s.YMin <= window.YMax && s.YMax >= window.YMin)
                out.push_back(s);
        };
        for (const TGIS_Point& p : o.Points)
            add(p, p);
        if (!o.Contour)
            return;
        if (o.Contour == reference) {
            reference->SegmentsMeeting(window, near);
            for (const auto& [part, index] : near) {
                const std::vector<TGIS_Point>& v = reference->Parts[static_cast<std::size_t>(part)].Points;
                add(v[static_cast<std::size_t>(index)], v[static_cast<std::size_t>(index + 1) % v.size()]);
            }
            return;
        }
        for (const T_ContourPart& part : o.Contour->Parts) {
            const std::vector<TGIS_Point>& v = part.Points;
            for (std::size_t i = 0; i + 1 < v.size(); ++i)
                add(v[i], v[i + 1]);
            if (o.Contour->Closed && v.size() > 2)
                add(v.back(), v.front());
        }
    };
    std::vector<Segment> sa, sb;
    if (window.XMin <= window.XMax && window.YMin <= window.YMax) {
        collect(a, sa);
        collect(b, sb);
    }
    auto byX = [](const Segment& s, const Segment& t) { return s.XMin < t.XMin; };
    std::sort(sa.begin(), sa.end(), byX);
    std::sort(sb.begin(), sb.end(), byX);
    // As the noding would see them: an end within the snap distance of the
    // other segment (1), or a crossing (2 when it lies away from all four
    // ends, so that the two outlines pass through each other there).
    auto meet = [&](const Segment& s, const Segment& t) {
        if (t.XMin > s.XMax + fine || s.XMin > t.XMax + fine || t.YMin > s.YMax + fine || s.YMin > t.YMax + fine)
            return 0;
        auto onto = [&](const TGIS_Point& p, const Segment& u) {
            const double d = GisPointToSegmentDistance(u.P, u.Q, p);
            return d < fine || d == 0;
        };
        if (onto(t.P, s) || onto(t.Q, s) || onto(s.P, t) || onto(s.Q, t))
            return 1;
        TGIS_Point x;
        return GisTopologySegmentCrossing(s.P, s.Q, t.P, t.Q, x) ? 2 : 0;
    };
    // One sweep over both lists by their left ends: each segment meets the
    // other list's segments that start before its right end.
    // A crossing tells only where nothing else comes near it: another
    // segment there (a shape crossing itself, or lying on the other) may
    // cover one side. A few such crossings are looked at, then the graph
    // decides.
    auto alone = [&](const Segment& s, const Segment& t) {
        TGIS_Point x;
        GisTopologySegmentCrossing(s.P, s.Q, t.P, t.Q, x);
        for (const std::vector<Segment>* list : {&sa, &sb})
            for (const Segment& u : *list)
                if (&u != &s && &u != &t && GisPointToSegmentDistance(u.P, u.Q, x) <= 2 * fine)
                    return false;
        return true;
    };
    bool touch = false;
    int crowded = 0;
    for (std::size_t ia = 0, ib = 0; ia < sa.size() && ib < sb.size();) {
        const bool fromA = sa[ia].XMin <= sb[ib].XMin;
        const Segment& s = fromA ? sa[ia++] : sb[ib++];
        const std::vector<Segment>& other = fromA ? sb : sa;
        for (std::size_t k = fromA ? ib : ia; k < other.size() && other[k].XMin <= s.XMax + fine; ++k) {
            const int m = meet(s, other[k]);
            if (m == 2 && crowded < 4) {
                if (alone(s, other[k]))
                    return CrossingCells(a.Dimension, b.Dimension, cells);
                ++crowded;
            }
            touch = touch || m != 0;
        }
    }
    if (touch)
        return OutlineAnswer::None;

    // A line's boundary is its chains' ends; where two ends meet, or a chain
    // closes, the mod-2 rule needs the graph.
    for (int i = 0; i < 2; ++i)
        if (operands[i]->Dimension == 1 && facts[i].ClosestEnds < fine)
            return OutlineAnswer::None;

    // Apart: each ring or chain lies wholly inside or wholly outside the
    // other shape, which one of its points tells.
    bool aIn = false, aOut = false, bIn = false, bOut = false;
    auto locate = [](const Operand& o, const Operand& region, bool& in, bool& out) {
        for (const T_ContourPart& part : o.Contour->Parts) {
            (region.Contour->IsPointInside(part.Points.front()) ? in : out) = true;
            if (in && out)
                return;
        }
    };
    if (b.Dimension == 2 && a.Dimension > 0)
        locate(a, b, aIn, aOut);
    else
        aOut = true;
    if (a.Dimension == 2)
        locate(b, a, bIn, bOut);
    else
        bOut = true;
    auto set = [&](int i, bool nonEmpty, int dimension) { cells[i] = nonEmpty ? dimension : -1; };
    const int da = a.Dimension, db = b.Dimension;
    // Interior against interior, boundary and exterior, then boundary, then
    // exterior rows; a line's boundary lies where its chains do.
    set(0, aIn || bIn, std::min(da, db));
    set(1, bIn, db - 1);
    set(2, aOut || bIn, da);
    set(3, aIn && da > 0, da - 1);
    set(4, false, 0);
    set(5, aOut && da > 0, da - 1);
    set(6, bOut || aIn, db);
    set(7, bOut, db - 1);
    set(8, true, 2);
    return OutlineAnswer::Apart;
}

void TGIS_Topology::StandInForReference(Operand& reference, const Operand& other) const
{
    const T_Contour* contour = referenceContour_.get();
    if (!contour || reference.Contour != contour || reference.Dimension != 2 || !contour->HasRaster() ||
        !other.Contour || other.Contour->VertexCount() == 0)
        return;
    const TGIS_Extent e = other.Contour->Extent;
    const double grow = snap_ + contour->BoundaryTolerance;
    const int answer = contour->RasterAnswer(GisExtent(e.XMin - grow, e.YMin - grow, e.XMax + grow, e.YMax + grow));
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

bool TGIS_Topology::WindowReference(Operand& reference, const Operand& other) const
{
    // Inside the window the clipped region (the reference's segments cut at
    // the window, and the window's border wherever the reference covers it)
    // is the reference itself; outside it lies nothing of the other shape,
    // which keeps many snap distances from the window's border.
    const T_Contour* contour = referenceContour_.get();
    if (!contour || reference.Contour != contour || reference.Dimension != 2 || !other.Contour ||
        other.Contour->VertexCount() == 0)
        return false;
    const TGIS_Extent e = other.Contour->Extent;
    const double margin = std::max({e.XMax - e.XMin, e.YMax - e.YMin, 100 * snap_});
    const TGIS_Extent w = GisExtent(e.XMin - margin, e.YMin - margin, e.XMax + margin, e.YMax + margin);
    const TGIS_Extent& r = contour->Extent;
    if (!(margin > 0) || (w.XMin <= r.XMin && w.YMin <= r.YMin && w.XMax >= r.XMax && w.YMax >= r.YMax))
        return false;
    std::vector<std::pair<std::int32_t, std::int32_t>> segments;
    contour->SegmentsMeeting(w, segments);
    // Not worth it when most of the reference is near.
    if (2 * static_cast<std::int64_t>(segments.size()) > contour->VertexCount())
        return false;

    reference.Owned = GisTopologyClipToWindow(*contour, w, segments);
    reference.Contour = reference.Owned.get();
    return true;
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
