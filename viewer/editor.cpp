/*
 * Edits the vertices of one part of a shape with the mouse or by call, with undo and redo.
 * StartEdit asks for the editable shape and loads the chosen part into a working list. MouseDown
 * decides the operation, MouseMove may turn it into a move, and MouseUp snaps the point and calls
 * Apply, which changes the list and records the step; Undo and Redo go through Replay instead.
 * Both paths end in WriteBack, which rebuilds the shape from the list and reads the part back, so
 * that list and shape agree. EndEdit repairs the shape and clears the state.
 */
#include "viewer/editor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gdi.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "layer/walk_step.h"
#include "platform/errors.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/topology.h"
#include "viewer/viewer.h"

namespace {

// The hit distance of a press on a vertex: fixed, whatever MinMove says.
constexpr int HitPixels = -5;
// Far beyond any map distance: the start of every nearest-edge search.
constexpr double FarAway = 1e305;

double DistanceToSegment(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p)
{
    return GisPointDistance(GisNearestPointOnSegment(a, b, p), p);
}

TGIS_Point Minus(const TGIS_Point& a, const TGIS_Point& b) { return GisPoint(a.X - b.X, a.Y - b.Y); }

TGIS_Point Plus(const TGIS_Point& a, const TGIS_Point& b) { return GisPoint(a.X + b.X, a.Y + b.Y); }

// Whether vertex `at` put on `point` would lie on a vertex beside it (for a
// ring, the first and the last are neighbours too).
bool OntoNeighbour(const std::vector<TGIS_Point>& points, std::size_t at, bool ring, const TGIS_Point& point)
{
    // The list must not be empty. The indexes wrap round for an open line too, but hasBefore and
    // hasAfter keep the far end out of the test.
    const std::size_t n = points.size();
    const bool hasBefore = at > 0 || ring;
    const bool hasAfter = at + 1 < n || ring;
    const TGIS_Point& before = points[at > 0 ? at - 1 : n - 1];
    const TGIS_Point& after = points[at + 1 < n ? at + 1 : 0];
    return (hasBefore && GisIsSamePoint(before, point)) || (hasAfter && GisIsSamePoint(after, point));
}

} // namespace

TGIS_Editor::TGIS_Editor(TGIS_Viewer* viewer) : viewer_(viewer) {}

TGIS_Editor::~TGIS_Editor() = default;

void TGIS_Editor::Assign(const TGIS_Editor& source)
{
    MinMove = source.MinMove;
    SnapMargin = source.SnapMargin;
    ShowTracking = source.ShowTracking;
    ShowFast = source.ShowFast;
    ShowPointsNumbers = source.ShowPointsNumbers;
}

// ---- What others read ----------------------------------------------------------

std::int32_t TGIS_Editor::GetUid() const { return editing_ && shape_ ? shape_->Uid : -1; }

TGIS_LayerVector* TGIS_Editor::GetLayer() const { return editing_ && shape_ ? editLayer_ : nullptr; }

TGIS_EditView TGIS_Editor::View() const
{
    TGIS_EditView view;
    if (!editing_ || !shape_)
        return view;
    view.Shape = shape_;
    view.Part = editedPart_;
    view.CurrentPoint = state_.PointNo;
    view.ShowPointsNumbers = ShowPointsNumbers;
    view.Tracking = ShowTracking;
    return view;
}

void TGIS_Editor::DrawMarks()
{
    if (TGIS_LayerVector* layer = GetLayer())
        layer->DrawEditing(View());
}

// ---- Repainting ------------------------------------------------------------------

bool TGIS_Editor::FullRepaint() const { return !(ShowFast && GetLayer()); }

void TGIS_Editor::InvalidateWindow()
{
    if (!viewer_)
        return;
    if (viewer_->IsEmpty()) {
        viewer_->InvalidateAll();
        return;
    }
    viewer_->InvalidateExtent(
        viewer_->ScreenToMapRect(GisIntRect(0, 0, viewer_->ClientWidth(), viewer_->ClientHeight())), true);
}

void TGIS_Editor::InvalidateArea(const TGIS_Extent& extent, bool full)
{
    if (viewer_ && !viewer_->IsEmpty() && !GisIsEmptyExtent(extent))
        viewer_->InvalidateExtent(extent, full);
}

void TGIS_Editor::Change()
{
    if (OnChange)
        OnChange(this);
}

// ---- Starting and ending ------------------------------------------------------------

void TGIS_Editor::ResetState()
{
    state_.Points.clear();
    state_.PointNo = 0;
    state_.HitVertex = false;
    state_.MouseIsDown = false;
    undoList_.clear();
    redoList_.clear();
}

void TGIS_Editor::LoadPoints()
{
    state_.Points.clear();
    if (editedPart_ < 0 || editedPart_ >= shape_->GetNumParts())
        return;
    shape_->Lock(1);
    // Starts from a point no vertex is expected to have, so the first vertex is kept; after that,
    // a vertex repeating the one before is dropped.
    TGIS_Point previous = GisPoint(1.7e308, 1.7e308);
    const std::int32_t n = shape_->GetPartSize(editedPart_);
    for (std::int32_t i = 0; i < n; ++i) {
        const TGIS_Point p = shape_->GetPoint(editedPart_, i);
        if (!GisIsSamePoint(p, previous))
            state_.Points.push_back(p);
        previous = p;
    }
    // A ring is stored with its first vertex repeated at the end, and the list leaves it out: A B
    // C A is worked on as A B C. WriteBack adds no closing vertex and relies on the shape to
    // supply it before this reading.
    if (shape_->ShapeType == gisShapeTypePolygon && state_.Points.size() > 2)
        state_.Points.pop_back();
    shape_->Unlock();
}

void TGIS_Editor::StartEdit(TGIS_Shape* shape, std::int32_t part)
{
    if (!shape)
        return;
    if (part < 0 || part >= shape->GetNumParts())
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "part " + std::to_string(part), part);
    undoList_.clear();
    redoList_.clear();
    // Ends a running edit first. A failed repair of that shape is rethrown from here, and the new
    // edit then does not start.
    EndEdit();
    // Each start makes the shape's own layer the snap layer, so a different one has to be set
    // after StartEdit.
    snapLayer_ = shape->Layer;
    editedPart_ = part;
    shape_ = shape->MakeEditable();
    editLayer_ = shape_->Layer;
    LoadPoints();
    editing_ = true;
    if (TGIS_LayerVector* layer = GetLayer()) {
        savedTransparency_ = layer->Transparency();
        if (!ShowFast)
            layer->SetTransparency(60);
    }
    if (ShowTracking && snapLayer_)
        InvalidateWindow();
    else
        InvalidateArea(shape_->GetExtentWithSymbols(), FullRepaint());
    hasLastRelease_ = false;
    Change();
}

void TGIS_Editor::StartEdit(TGIS_LayerVector* layer, std::int32_t uid, std::int32_t part)
{
    if (!layer)
        return;
    TGIS_Shape* shape = layer->GetShape(uid);
    if (!shape || shape->IsDeleted)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "uid " + std::to_string(uid), uid);
    StartEdit(shape, part);
}

// Puts the transparency back, repairs the shape, clears the state, tells OnChange and only then
// rethrows a failure of the first two steps. A second call does nothing.
void TGIS_Editor::EndEdit()
{
    if (!editing_)
        return;
    TGIS_LayerVector* layer = GetLayer();
    std::exception_ptr failure;
    try {
        if (!ShowFast && layer)
            layer->SetTransparency(savedTransparency_);
        // A deleted shape is never saved: there is nothing to repair.
        if (shape_ && !shape_->IsDeleted)
            RepairShape(*shape_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Editing ends whatever the repair did, so that no half-ended edit keeps
    // the shape and its undo lists.
    try {
        ResetState();
        if (ShowTracking && snapLayer_)
            InvalidateWindow();
        else if (shape_)
            InvalidateArea(shape_->GetExtentWithSymbols(), true);
    } catch (const std::exception&) {
        // The repaint is a courtesy; the edit is over either way.
    }
    editing_ = false;
    // Clears shape_ on the way out, also when OnChange throws. During that call shape_ is still
    // set, but editing_ is already false, so GetUid gives -1 and GetLayer none.
    struct ClearShape {
        TGIS_Shape*& shape;
        ~ClearShape() { shape = nullptr; }
    } clear{shape_};
    editLayer_ = nullptr;
    Change();
    if (failure)
        std::rethrow_exception(failure);
}

void TGIS_Editor::ForgetLayer(const TGIS_LayerAbstract* layer, bool stillWhole)
{
    if (!layer)
        return;
    if (snapLayer_ == layer)
        snapLayer_ = nullptr;
    // The shape is never read here: a layer being freed has freed it.
    if (!editing_ || editLayer_ != layer)
        return;
    // A whole layer gets the ordinary ending, with transparency and repair; otherwise the state is
    // dropped with neither.
    if (stillWhole) {
        EndEdit();
        return;
    }
    // The layer is going away with its shapes: nothing of it may be touched.
    ResetState();
    editing_ = false;
    shape_ = nullptr;
    editLayer_ = nullptr;
    Change();
}

void TGIS_Editor::SetSnapLayer(TGIS_LayerVector* layer)
{
    snapLayer_ = layer;
    if (editing_ && ShowTracking)
        InvalidateWindow();
}

void TGIS_Editor::DeleteShape()
{
    if (!editing_)
        return;
    shape_->Invalidate(FullRepaint());
    shape_->Delete();
    EndEdit();
}

// ---- Operations -------------------------------------------------------------------------

void TGIS_Editor::MovePoint(std::int32_t n, const TGIS_Point& point)
{
    // Vertices count from 1 here and from 0 in the list, so n = 1 moves points[0]. The point is
    // taken unsnapped, unlike one from MouseUp.
    if (!editing_ || n < 1 || n > state_.Count() || LayerWalked())
        return;
    state_.Operation = gisEditorMove;
    state_.PointNo = n - 1;
    state_.NewPoint = point;
    Apply();
}

void TGIS_Editor::ClampPointNo()
{
    state_.PointNo = state_.Count() == 0 ? -1 : std::clamp(state_.PointNo, 0, state_.Count() - 1);
}

void TGIS_Editor::Record(TGIS_EditorOperation operation, std::int32_t index, const TGIS_Point& point)
{
    // Redo steps hold indexes into the list as it was, so a new operation makes them void.
    redoList_.clear();
    undoList_.push_back(TGIS_EditorUndoRecord{true, operation, index, point});
}

// A point added on the vertex it would sit next to (snapping puts it
// there) is no new vertex: reading the part back drops it, and the undo of
// its step would then take away the vertex beside it.
bool TGIS_Editor::AddsNothing() const
{
    const auto& points = state_.Points;
    const std::int32_t count = state_.Count();
    if (count == 0)
        return false;
    // Works out the index at which Apply would insert, and must follow its rules: of 4 vertices
    // with PointNo 1 the new one would stand at 2, between points[1] and points[2]; with PointNo
    // -1 it would stand at 0. In a ring, index 4 has the first vertex after it.
    std::int32_t at = count;
    if (count + 1 > 2)
        at = state_.PointNo < 0 ? 0 : std::min(state_.PointNo, count - 1) + 1;
    const bool ring = shape_ && shape_->ShapeType == gisShapeTypePolygon;
    const TGIS_Point* before = at > 0 ? &points[static_cast<std::size_t>(at) - 1] : ring ? &points.back() : nullptr;
    const TGIS_Point* after = at < count ? &points[static_cast<std::size_t>(at)] : ring ? &points.front() : nullptr;
    return (before && GisIsSamePoint(*before, state_.NewPoint)) || (after && GisIsSamePoint(*after, state_.NewPoint));
}

// Carries out state_.Operation on the working list with PointNo and NewPoint, recording a step for
// Undo where the list changes. WriteBack runs in every case, also for a mere selection, so that
// the repaint and OnChange follow the new current vertex.
void TGIS_Editor::Apply()
{
    auto& points = state_.Points;
    const std::int32_t count = state_.Count();
    switch (state_.Operation) {
    case gisEditorMove:
        if (state_.PointNo >= 0 && state_.PointNo < count) {
            const auto at = static_cast<std::size_t>(state_.PointNo);
            if (count > 1 && OntoNeighbour(points, at, shape_ && shape_->ShapeType == gisShapeTypePolygon,
                                           state_.NewPoint)) {
                // Reading the part back folds the vertex into the one it
                // now covers: the move is that vertex's delete, and is
                // recorded as one, so that its undo puts back the vertex
                // that went and no other.
                Record(gisEditorDelete, state_.PointNo, points[at]);
                points.erase(points.begin() + state_.PointNo);
                state_.PointNo = std::min(state_.PointNo, state_.Count() - 1);
                break;
            }
            TGIS_Point& p = points[at];
            // Keeps old minus new: a vertex moved from (10,5) to (12,5) records (-2,0), so undo
            // adds it to get 10 and redo subtracts it to get 12.
            Record(gisEditorMove, state_.PointNo, Minus(p, state_.NewPoint));
            p = state_.NewPoint;
        }
        break;
    case gisEditorDelete:
        // The last vertex cannot be deleted this way. Afterwards the vertex that followed is
        // current, or the new last one: deleting index 3 of 4 leaves 2.
        if (count > 1 && state_.PointNo >= 0 && state_.PointNo < count) {
            Record(gisEditorDelete, state_.PointNo, points[static_cast<std::size_t>(state_.PointNo)]);
            points.erase(points.begin() + state_.PointNo);
            state_.PointNo = std::min(state_.PointNo, state_.Count() - 1);
        }
        break;
    case gisEditorAdd:
        if (AddsNothing())
            break;
        // The first two vertices are appended whatever PointNo says; from the third on, the new
        // vertex goes behind the current one and becomes current, so repeated adds run on along
        // the line.
        if (count + 1 <= 2) {
            points.push_back(state_.NewPoint);
            state_.PointNo = state_.Count() - 1;
        } else if (state_.PointNo < 0) {
            points.insert(points.begin(), state_.NewPoint);
            state_.PointNo = 0;
        } else {
            state_.PointNo = std::min(state_.PointNo, count - 1) + 1;
            points.insert(points.begin() + state_.PointNo, state_.NewPoint);
        }
        Record(gisEditorAdd, state_.PointNo, state_.NewPoint);
        break;
    case gisEditorSelect: break;
    }
    WriteBack();
}

bool TGIS_Editor::LayerWalked() const { return editLayer_ && TGIS_WalkStep::Running(*editLayer_); }

void TGIS_Editor::Undo() { Replay(undoList_, redoList_, true); }

void TGIS_Editor::Redo() { Replay(redoList_, undoList_, false); }

void TGIS_Editor::Replay(std::vector<TGIS_EditorUndoRecord>& from, std::vector<TGIS_EditorUndoRecord>& to, bool undo)
{
    if (!editing_ || from.empty() || LayerWalked())
        return;
    TGIS_EditorUndoRecord record = from.back();
    from.pop_back();
    auto& points = state_.Points;
    const std::int32_t count = state_.Count();
    const std::int32_t i = record.Index;
    if (record.Operation == gisEditorMove) {
        // The record holds old - new: undo adds it, redo takes it away.
        if (i >= 0 && i < count) {
            TGIS_Point& p = points[static_cast<std::size_t>(i)];
            p = undo ? Plus(p, record.Point) : Minus(p, record.Point);
        }
    } else if ((record.Operation == gisEditorAdd) == undo) {
        // Undoing an add or redoing a delete takes the vertex out ...
        if (i >= 0 && i < count)
            points.erase(points.begin() + i);
    } else {
        // ... undoing a delete or redoing an add puts it back.
        points.insert(points.begin() + std::clamp(i, 0, count), record.Point);
    }
    record.InUndo = !undo;
    // Pushed directly, because Record would clear the redo list.
    to.push_back(record);
    // The touched vertex becomes current: undoing an add at index 4 of 5 leaves four, and the
    // clamp gives 3.
    state_.PointNo = i;
    ClampPointNo();
    WriteBack();
}

// ---- Writing the part back -------------------------------------------------------------

int TGIS_Editor::NumbersWidth()
{
    const int ppi = viewer_ ? viewer_->PixelsPerInch : 96;
    if (numbersWidth_ >= 0 && numbersWidthPpi_ == ppi)
        return numbersWidth_;
    // Measured with the font the editing marks write numbers in, at the
    // larger of its two sizes.
    auto gdi = TGIS_GDI::CreateWithBitmap(1, 1, ppi);
    TFont font;
    font.Name = "Arial";
    font.Size = 7;
    gdi->Font.AssignFont(font);
    numbersWidth_ = gdi->TextWidth("999999");
    numbersWidthPpi_ = ppi;
    return numbersWidth_;
}

void TGIS_Editor::WriteBack()
{
    // An empty working list has nothing to write: the part keeps its last
    // vertices until an operation gives it some again.
    if (!shape_ || state_.Points.empty()) {
        Change();
        return;
    }
    // Reset below empties the shape, so the other parts have to come from this copy.
    const std::unique_ptr<TGIS_Shape> copy = shape_->CreateCopy();
    TGIS_Extent area = shape_->GetExtentWithSymbols();
    const double zoom = viewer_ ? viewer_->Zoom() : 0;
    if (zoom > 0 && !GisIsEmptyExtent(area)) {
        // Pixels over zoom are map units: 40 pixels at zoom 2 widen the old area by 20. It grows
        // right and down, where vertex numbers may reach past the shape.
        const double w = NumbersWidth() / zoom;
        area.XMax += w;
        area.YMin -= w;
    }

    copy->Lock(1);
    shape_->Lock(1);
    shape_->Reset();
    std::int32_t written = 0;
    const std::int32_t parts = copy->GetNumParts();
    bool dropped = false;
    for (std::int32_t part = 0; part < parts; ++part) {
        // Parts keep their order, so the edited part stays at its index unless it is dropped, and
        // then part 0 is edited next.
        if (part == editedPart_) {
            if (DropEditedPart) {
                dropped = true;
                continue;
            }
            shape_->AddPart();
            for (const TGIS_Point& p : state_.Points)
                shape_->AddPoint(p);
        } else {
            shape_->AddPart();
            const std::int32_t n = copy->GetPartSize(part);
            for (std::int32_t i = 0; i < n; ++i)
                shape_->AddPoint(copy->GetPoint(part, i));
        }
        ++written;
    }
    if (dropped) {
        DropEditedPart = false;
        editedPart_ = 0;
    }
    if (NewPartPending) {
        // The new part comes after those written, so their count is its index: 3 parts with one
        // dropped give 2. Both requests are cleared once served.
        shape_->AddPart();
        shape_->AddPoint(NewPartPoint);
        editedPart_ = written;
        NewPartPending = false;
    }
    shape_->Unlock();
    // Reading back folds repeated vertices, which may shorten the list, hence the clamp after it.
    LoadPoints();
    ClampPointNo();

    if (shape_->GetNumParts() > 0 && !shape_->IsEmpty) {
        InvalidateArea(GisExtentUnion(area, shape_->GetExtentWithSymbols()), FullRepaint());
        Change();
        return;
    }
    // No part is left: the shape goes.
    shape_->Lock(1);
    shape_->AddPart();
    shape_->AddPoint(GisExtentCenter(area));
    shape_->Delete();
    InvalidateArea(area, true);
    shape_->Unlock();
    // EndEdit clears shape_, so the shape is unlocked before it and not used after.
    EndEdit();
    Change();
}

// ---- Mouse -------------------------------------------------------------------------------

void TGIS_Editor::MouseDown(const TPoint& pixel, bool insert)
{
    // Only chooses the operation and the current vertex; the shape is changed in MouseUp.
    if (!editing_ || LayerWalked())
        return;
    switch (InsertMode) {
    case 0: break;
    case 1: insert = !insert; break;
    case 2: insert = true; break;
    case 3: insert = false; break;
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
    state_.DownX = pixel.X;
    state_.DownY = pixel.Y;
    state_.MouseIsDown = true;
    const TGIS_Point m = viewer_->ScreenToMap(pixel);
    const double zoom = viewer_->Zoom();
    const auto& points = state_.Points;
    const std::int32_t count = state_.Count();

    // Hit distance over zoom gives map units, as in the distances compared. The nearest vertex
    // wins, and of equal ones the first.
    double best = viewer_->TwipsToPixels(HitPixels) / zoom;
    std::int32_t hit = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const double d = GisPointDistance(points[static_cast<std::size_t>(i)], m);
        if (d < best) {
            best = d;
            hit = i;
        }
    }
    if (hit >= 0) {
        state_.HitVertex = true;
        // A press on the current vertex means delete, on another one select; dragging turns either
        // into a move in MouseMove.
        if (hit == state_.PointNo) {
            state_.Operation = gisEditorDelete;
        } else {
            state_.Operation = gisEditorSelect;
            state_.PointNo = hit;
        }
        return;
    }

    state_.HitVertex = false;
    state_.Operation = gisEditorAdd;
    if (!insert) {
        // With the first of two or more vertices current, -1 makes Apply insert before it, so a
        // line can grow from its start as well as its end.
        if (state_.PointNo == 0)
            state_.PointNo = -1;
        return;
    }
    best = FarAway;
    std::int32_t edge = 0;
    // Edge i joins vertices i and i + 1, so making i current inserts the new vertex between them.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const double d =
            DistanceToSegment(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i) + 1], m);
        if (d < best) {
            best = d;
            edge = i;
        }
    }
    state_.PointNo = edge;
    if (count == 0)
        return;
    if (shape_->ShapeType == gisShapeTypePolygon) {
        if (DistanceToSegment(points.front(), points.back(), m) < best)
            state_.PointNo = count - 1;
        return;
    }
    // Beyond an end, the nearest point of the edge is the end itself and the distances are equal,
    // hence <=. On a line from (0,0) to (10,0), a press at (13,0) is 3 from both, so the line
    // grows behind its last vertex; one at (-2,0) leaves -1 and grows it at the start.
    const double last = GisPointDistance(points.back(), m);
    if (last <= best) {
        state_.PointNo = count - 1;
        best = last;
    }
    if (GisPointDistance(points.front(), m) <= best)
        state_.PointNo = -1;
}

void TGIS_Editor::MouseMove(const TPoint& pixel)
{
    (void)pixel;
    if (editing_ && state_.MouseIsDown && state_.HitVertex)
        state_.Operation = gisEditorMove;
}

void TGIS_Editor::MouseUp(const TPoint& pixel)
{
    if (!editing_ || !state_.MouseIsDown)
        return;
    if (LayerWalked()) {
        state_.MouseIsDown = false;
        return;
    }
    state_.MouseIsDown = false;
    if (state_.Operation == gisEditorMove) {
        const double moved = std::hypot(double(pixel.X) - state_.DownX, double(pixel.Y) - state_.DownY);
        // A shorter drag neither moves nor deletes; the vertex picked by the press stays current.
        if (moved < viewer_->TwipsToPixels(MinMove))
            return;
    }
    if (state_.Operation == gisEditorAdd && shape_->ShapeType == gisShapeTypePoint)
        return;
    const TGIS_Point m = viewer_->ScreenToMap(pixel);
    state_.NewPoint = Snap(m);
    Apply();
    // Apply ends the edit when the shape has lost its last part.
    if (!editing_)
        return;
    if (viewer_->GetAutoCenter() && hasLastRelease_) {
        // Shifts by the way between the two unsnapped releases, with Y reversed: (10,10) then
        // (14,7) gives 4 and 3.
        viewer_->MoveOriginBy(m.X - lastReleasePoint_.X, lastReleasePoint_.Y - m.Y);
        viewer_->Update();
    }
    lastReleasePoint_ = m;
    hasLastRelease_ = true;
}

// Mode 0 takes the located shape's nearest vertex, mode 1 the nearest point on its edges, or a
// vertex if it is made of points; other modes leave the point alone, as do a missing snap layer
// and nothing found within the margin.
TGIS_Point TGIS_Editor::Snap(const TGIS_Point& point)
{
    if (!snapLayer_ || !(viewer_->Zoom() > 0))
        return point;
    const double margin = viewer_->TwipsToPixels(SnapMargin) / viewer_->Zoom();
    TGIS_Point nearest;
    std::int32_t part = -1;
    double distance = 0;
    TGIS_Shape* shape = snapLayer_->LocateEx(point, -1, false, margin, nearest, part, distance);
    if (!shape)
        return point;
    const bool pointLike = shape->ShapeType == gisShapeTypePoint || shape->ShapeType == gisShapeTypeMultiPoint;
    if (SnapMode == 0 || (SnapMode == 1 && pointLike)) {
        TGIS_Point vertex;
        shape->FindNearestVertex(point, distance, margin, vertex);
        return vertex;
    }
    if (SnapMode != 1)
        return point;
    double best = margin;
    TGIS_Point result = point;
    for (std::int32_t p = 0; p < shape->GetNumParts(); ++p) {
        const std::int32_t n = shape->GetPartSize(p);
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            const TGIS_Point onEdge = GisNearestPointOnSegment(shape->GetPoint(p, i), shape->GetPoint(p, i + 1), point);
            const double d = GisPointDistance(onEdge, point);
            if (d < best) {
                best = d;
                result = onEdge;
            }
        }
    }
    return result;
}

void TGIS_Editor::RepairShape(TGIS_Shape& shape)
{
    TGIS_Topology topology;
    topology.FixShape(&shape, false);
}
