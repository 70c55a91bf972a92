// Cutting polygons, arcs and multipoints by a line, and copying geometry.
// A polygon and the cutting line are noded against each other; the pieces
// are the faces into which the line's runs inside the polygon cut it.
#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"
#include "vector/topology_contour.h"
#include "vector/topology_overlay.h"

namespace {

// Works on its own copy of the extent, so the caller's stays as it was. Every side moves outwards
// by d: 0..10 widened by 0.5 becomes -0.5..10.5.
TGIS_Extent Widened(TGIS_Extent e, double d)
{
    e.XMin -= d;
    e.YMin -= d;
    e.XMax += d;
    e.YMax += d;
    return e;
}

} // namespace

// Adds the parts of source to target one by one, with no Reset here, so a caller who wants a
// replacement clears target first. Parts keep their order; reverse only turns the vertices within
// each part, so four points are read as 3, 2, 1, 0. A null argument, a point target or an empty
// source returns quietly.
void TGIS_Topology::CopyGeometry(TGIS_Shape* target, const TGIS_Shape* source, bool reverse)
{
    if (!target || !source || target->ShapeType == gisShapeTypePoint || source->IsEmpty)
        return;
    target->Lock(2);
    for (std::int32_t p = 0; p < source->GetNumParts(); ++p) {
        target->AddPart();
        const std::int32_t n = source->GetPartSize(p);
        for (std::int32_t i = 0; i < n; ++i)
            target->AddPoint(source->GetStoredPoint(p, reverse ? n - 1 - i : i));
    }
    target->Unlock();
}

// Nodes the shape and the cutting line in one graph and reads the pieces from it: paths for an
// arc, faces for a polygon or a multipoint's box. A null or unsuitable shape raises an exception,
// while empty input or noding that returns false gives an empty list. A polygon or multipoint that
// is not divided comes back as a single copy. The call also writes to its arguments: it clears the
// arc's IsTopologyClean, and fix works on the polygon itself.
std::vector<std::unique_ptr<TGIS_Shape>> TGIS_Topology::SplitByArc(TGIS_Shape* shape, TGIS_Shape* arc, bool fix)
{
    std::vector<std::unique_ptr<TGIS_Shape>> pieces;
    if (!shape || !arc || arc->ShapeType != gisShapeTypeArc ||
        (shape->ShapeType != gisShapeTypePolygon && shape->ShapeType != gisShapeTypeArc &&
         shape->ShapeType != gisShapeTypeMultiPoint))
        throw EGIS_Exception(GIS_RS_ERR_WRONGSHAPE, "", 0);
    if (arc->IsEmpty || arc->GetNumParts() < 1 || arc->GetPartSize(0) < 2 || shape->IsEmpty)
        return pieces;
    GisTopologyCheckCoordinates(shape);
    GisTopologyCheckCoordinates(arc);
    PrepareTolerance(shape, arc);
    arc->IsTopologyClean = false;
    // The crossing search reports progress and may be aborted.
    struct Progress {
        TGIS_Topology* self;
        bool was;
        // Runs on every return and on exceptions. EndBusy is called only if this call switched
        // progress on; when it was already on, the outer operation keeps its progress open.
        ~Progress()
        {
            if (self->progressEnabled_ && !was)
                self->EndBusy();
            self->progressEnabled_ = was;
        }
    } progress{this, progressEnabled_};
    if (!progressEnabled_ && OnBusy) {
        progressEnabled_ = true;
        progressPosition_ = 0;
        progressEnd_ = 100;
        progressStep_ = 100;
    }

    // The cutting line: several parts are united first, so that connected
    // parts form one chain.
    std::unique_ptr<TGIS_Shape> united;
    const TGIS_Shape* line = arc;
    if (arc->GetNumParts() > 1) {
        std::vector<std::unique_ptr<TGIS_Shape>> parts;
        std::vector<TGIS_Shape*> list;
        for (std::int32_t p = 0; p < arc->GetNumParts(); ++p) {
            auto one = std::make_unique<TGIS_ShapeArc>();
            one->AddPart();
            for (std::int32_t i = 0; i < arc->GetPartSize(p); ++i)
                one->AddPoint(arc->GetPoint(p, i));
            // The list only borrows the arcs that parts owns, so parts has to live until the union
            // is done.
            list.push_back(one.get());
            parts.push_back(std::move(one));
        }
        // A separate object, so the union does not touch the tolerances just prepared here or this
        // object's progress state.
        TGIS_Topology temporary;
        united = temporary.UnionShapeList(list);
        if (!united)
            return pieces;
        // united is declared outside this block because line points into it from here on.
        line = united.get();
    }
    auto cutter = T_Contour::CreateFromArc(*line, snap_);
    if (cutter->VertexCount() == 0)
        return pieces;

    if (shape->ShapeType == gisShapeTypeArc) {
        auto chains = T_Contour::CreateFromArc(*shape, snap_);
        if (chains->VertexCount() == 0)
            return pieces;
        T_OverlayGraph graph(fine_, Widened(GisExtentUnion(chains->Extent, cutter->Extent), snap_));
        // Operand 0 is the shape and operand 1 the cutting line; the loops below tell the paths
        // apart by these numbers.
        graph.AddContour(*chains, 0);
        graph.AddContour(*cutter, 1);
        if (!NodeWithProgress(graph, "split"))
            return pieces;
        // Vertices the cutting line passes through.
        std::vector<char> cut(graph.VertexTotal(), 0);
        for (const T_OverlayGraph::Path& path : graph.Paths())
            if (path.Operand == 1)
                for (std::int32_t v : path.Vertices)
                    cut[static_cast<std::size_t>(v)] = 1;
        for (const T_OverlayGraph::Path& path : graph.Paths()) {
            if (path.Operand != 0)
                continue;
            std::vector<TGIS_Point> piece;
            auto close = [&]() {
                if (piece.size() > 1) {
                    // Copying shape first gives the piece the same type; its points are then
                    // replaced by those gathered.
                    std::unique_ptr<TGIS_Shape> s = shape->CreateCopy();
                    s->Lock(1);
                    s->Reset();
                    s->AddPart();
                    for (const TGIS_Point& p : piece)
                        s->AddPoint(p);
                    s->Unlock();
                    pieces.push_back(std::move(s));
                }
                piece.clear();
            };
            for (std::int32_t v : path.Vertices) {
                piece.push_back(graph.At(v));
                // The cut vertex ends one piece and starts the next. For A B C D cut at C the
                // pieces are A B C and C D. A cut at the first vertex splits nothing, and one at
                // the last leaves a single point, which close() drops.
                if (cut[static_cast<std::size_t>(v)] && piece.size() > 1) {
                    close();
                    piece.push_back(graph.At(v));
                }
            }
            close();
        }
        return pieces;
    }

    // The area cut: the polygon, or a multipoint's extent widened by the
    // snap distance (so that points on one line still have an area).
    std::unique_ptr<TGIS_ShapePolygon> box;
    TGIS_Shape* area = shape;
    if (shape->ShapeType == gisShapeTypePolygon) {
        if (shape->GetPartSize(0) < 3)
            return pieces;
        if (fix)
            FixShape(shape, false);
    } else {
        // Points along y = 5 from x = 0 to 10 with a snap of 0.1 give a box of -0.1..10.1 by
        // 4.9..5.1, which has faces to cut.
        const TGIS_Extent e = Widened(shape->GetProjectedExtent(), snap_);
        box = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, shape->Layer);
        box->AddPart();
        box->AddPoint(GisPoint(e.XMin, e.YMin));
        box->AddPoint(GisPoint(e.XMin, e.YMax));
        box->AddPoint(GisPoint(e.XMax, e.YMax));
        box->AddPoint(GisPoint(e.XMax, e.YMin));
        area = box.get();
    }
    auto polygon = T_Contour::CreateFromPolygon(*area, snap_, false);
    if (polygon->VertexCount() == 0)
        return pieces;
    T_OverlayGraph graph(fine_, Widened(GisExtentUnion(polygon->Extent, cutter->Extent), snap_));
    graph.AddContour(*polygon, 0);
    graph.AddContour(*cutter, 1);
    if (!NodeWithProgress(graph, "split"))
        return pieces;
    auto rings = graph.Faces(tolerance_);
    std::vector<std::unique_ptr<T_Contour>> shells;
    std::vector<std::vector<TGIS_Point>> holes;
    for (auto& ring : rings) {
        // The sign of the area separates the rings: negative ones outline pieces, the others are
        // kept as holes.
        if (GisTopologyRingArea(ring) < 0) {
            auto c = std::make_unique<T_Contour>();
            c->Closed = true;
            T_ContourPart part;
            part.Points = std::move(ring);
            part.ComputeExtent();
            part.ComputeArea();
            c->Parts.push_back(std::move(part));
            c->RecomputeExtent();
            shells.push_back(std::move(c));
        } else {
            holes.push_back(std::move(ring));
        }
    }
    // Only outlines count here. Holes need no handling in this case, since the copy brings its
    // own.
    if (shells.size() <= 1) {
        // The line cuts nothing off: the shape itself is the one piece.
        pieces.push_back(shape->CreateCopy());
        return pieces;
    }
    // Each hole goes to the smallest piece that holds it.
    for (auto& hole : holes) {
        T_Contour* best = nullptr;
        for (auto& c : shells) {
            bool all = true;
            for (const TGIS_Point& p : hole)
                if (!c->IsPointInside(p) && !c->IsPointOnBoundary(p, -1, fine_)) {
                    all = false;
                    break;
                }
            // Parts[0] is the outline, as holes are appended behind it, so sizes compare without
            // them. If outlines of area -100 and -20 both hold the hole, the one of 20 gets it.
            if (all && (!best || std::fabs(c->Parts[0].Area) < std::fabs(best->Parts[0].Area)))
                best = c.get();
        }
        if (best) {
            T_ContourPart part;
            part.Points = std::move(hole);
            part.ComputeExtent();
            part.ComputeArea();
            best->Parts.push_back(std::move(part));
        }
    }
    if (shape->ShapeType == gisShapeTypePolygon) {
        for (auto& c : shells) {
            // Each piece starts as a copy of the source polygon, and the contour with its holes is
            // then written into it.
            std::unique_ptr<TGIS_Shape> s = shape->CreateCopy();
            c->WriteToShape(*s);
            pieces.push_back(std::move(s));
        }
        return pieces;
    }
    // A multipoint: each point to the first piece it is not outside of.
    std::vector<std::vector<TGIS_Point>> sorted(shells.size());
    for (std::int32_t p = 0; p < shape->GetNumParts(); ++p)
        for (std::int32_t i = 0; i < shape->GetPartSize(p); ++i) {
            const TGIS_Point q = shape->GetPoint(p, i);
            // The break puts a point into one piece at most. A point on the edge between pieces 0
            // and 1 satisfies both tests and goes to 0, so the order of shells decides.
            for (std::size_t k = 0; k < shells.size(); ++k)
                if (shells[k]->IsPointOnBoundary(q, -1, fine_) || shells[k]->IsPointInside(q)) {
                    sorted[k].push_back(q);
                    break;
                }
        }
    for (const auto& points : sorted) {
        // Faces without points yield no shape, so there can be fewer pieces than faces.
        if (points.empty())
            continue;
        // Built anew rather than copied from shape: only the layer is handed on, unlike the
        // polygon and arc pieces.
        auto m = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, 0, shape->Layer);
        m->AddPart();
        for (const TGIS_Point& q : points)
            m->AddPoint(q);
        pieces.push_back(std::move(m));
    }
    return pieces;
}
