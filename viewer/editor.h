#pragma once
// The shape editor: edits the vertices of one part of one shape on the map.
// It keeps a working list of the part's vertices, adds, moves and deletes
// them from mouse actions or calls, snaps new positions to the shapes of a
// snapping layer, records every change for undo and redo, writes the part
// back into the shape after each change and asks the viewer to repaint what
// changed. One editor belongs to each viewer; the viewer window feeds it the
// mouse in its edit mode.
//
// The editor refers to its shape and its snapping layer without owning them:
// the viewer tells it when a layer leaves (ForgetLayer), so that it never
// keeps a pointer into a layer that is gone.
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/gis_types.h"
#include "platform/object.h"
#include "vector/shape_drawing.h"

class TGIS_LayerAbstract;
class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_Viewer;

// What a press of the mouse asks of the vertex list.
enum TGIS_EditorOperation : std::uint8_t {
    gisEditorAdd = 0,
    gisEditorMove = 1,
    gisEditorDelete = 2,
    gisEditorSelect = 3,
};

// The editor's working record.
struct TGIS_EditorPointState {
    // The part's vertices in map coordinates, without repeated neighbours
    // and, for polygons, without the closing vertex.
    std::vector<TGIS_Point> Points;
    // The current vertex; -1 means before the first one.
    std::int32_t PointNo = 0;
    TGIS_EditorOperation Operation = gisEditorAdd;
    // The mouse went down on a vertex.
    bool HitVertex = false;
    // Where the pending operation puts its vertex.
    TGIS_Point NewPoint{};
    std::int32_t DownX = 0;
    std::int32_t DownY = 0;
    bool MouseIsDown = false;

    std::int32_t Count() const { return static_cast<std::int32_t>(Points.size()); }
};

// One change, kept for undo and redo. For a move the point is the
// displacement old - new; for an add or a delete the vertex itself.
struct TGIS_EditorUndoRecord {
    bool InUndo = true; // false while in the redo list
    TGIS_EditorOperation Operation = gisEditorAdd;
    std::int32_t Index = 0;
    TGIS_Point Point{};
};

class TGIS_Editor : public TObject {
public:
    using TGIS_NotifyEvent = std::function<void(TObject* sender)>;

    explicit TGIS_Editor(TGIS_Viewer* viewer);
    ~TGIS_Editor() override;
    TGIS_Editor(const TGIS_Editor&) = delete;
    TGIS_Editor& operator=(const TGIS_Editor&) = delete;
    // Copies the published properties; the editing state stays.
    void Assign(const TGIS_Editor& source);

    // ---- Published properties ---------------------------------------------
    // Smallest drag that moves a vertex (twips; negative = pixels).
    int MinMove = -5;
    // Snapping distance (twips; negative = pixels).
    int SnapMargin = -15;
    // Starting and ending editing and changing the snapping layer repaint
    // the whole window; the edited layer's other shapes show their vertices.
    bool ShowTracking = true;
    // When off, the edited layer is dimmed while editing and every repaint
    // after a change is a full one.
    bool ShowFast = true;
    // The editing marks write vertex numbers.
    bool ShowPointsNumbers = true;

    // ---- State that application code sets -----------------------------------
    // 0 snaps to the nearest vertex, 1 to the nearest point of an edge.
    std::uint8_t SnapMode = 0;
    std::uint8_t SnapKind() const { return SnapMode; }
    void SetSnapKind(std::uint8_t kind) { SnapMode = kind; }
    // How MouseDown takes its insert flag: 0 as given, 1 inverted, 2 always
    // set, 3 never set; anything else is a broken contract.
    std::uint8_t InsertMode = 0;
    // At the next write-back a new part starts with NewPartPoint.
    bool NewPartPending = false;
    TGIS_Point NewPartPoint{};
    // At the next write-back the edited part is left out.
    bool DropEditedPart = false;
    // Fired with the editor as sender after every change, start and end.
    TGIS_NotifyEvent OnChange;

    // ---- What others read ------------------------------------------------------
    TGIS_Viewer* Viewer() const { return viewer_; }
    // The editable in-memory version of the edited shape, nil when idle.
    TGIS_Shape* Shape() const { return shape_; }
    bool Editing() const { return editing_; }
    std::int32_t EditedPart() const { return editedPart_; }
    TGIS_LayerVector* SnapLayer() const { return snapLayer_; }
    const TGIS_EditorPointState& PointState() const { return state_; }
    const std::vector<TGIS_EditorUndoRecord>& UndoList() const { return undoList_; }
    const std::vector<TGIS_EditorUndoRecord>& RedoList() const { return redoList_; }
    // The uid of the edited shape, -1 when idle.
    std::int32_t GetUid() const;
    // The layer of the edited shape, nil when idle.
    TGIS_LayerVector* GetLayer() const;
    std::int32_t GetPointNo() const { return state_.PointNo; }
    // What the editing marks of a paint show.
    TGIS_EditView View() const;

    // ---- Operations ----------------------------------------------------------------
    // While editing with ShowTracking the whole window repaints.
    void SetSnapLayer(TGIS_LayerVector* layer);
    bool CanUndo() const { return !undoList_.empty(); }
    bool CanRedo() const { return !redoList_.empty(); }
    // Starts editing the part of the shape; nil does nothing. A part the
    // shape does not have raises EGIS_Exception and starts nothing.
    void StartEdit(TGIS_Shape* shape, std::int32_t part);
    // The callers' form: the shape of the uid in the layer; a uid the layer
    // does not have raises EGIS_Exception and starts nothing.
    void StartEdit(TGIS_LayerVector* layer, std::int32_t uid, std::int32_t part);
    // Repairs the shape and ends editing. Editing always ends; an error of
    // the repair reaches the caller afterwards.
    void EndEdit();
    void DeleteShape();
    // Moves vertex n (from 1) of the edited part; n outside the part is
    // ignored.
    void MovePoint(std::int32_t n, const TGIS_Point& point);
    void Undo();
    void Redo();
    // The mouse protocol, in pixels.
    void MouseDown(const TPoint& pixel, bool insert);
    void MouseMove(const TPoint& pixel);
    void MouseUp(const TPoint& pixel);

    // The viewer's news that a layer leaves it. A layer still whole (being
    // deleted or closed) ends editing properly; one already being freed is
    // only let go of.
    void ForgetLayer(const TGIS_LayerAbstract* layer, bool stillWhole);
    // The editing marks of the running paint.
    void DrawMarks();

private:
    bool FullRepaint() const;
    void InvalidateWindow();
    void InvalidateArea(const TGIS_Extent& extent, bool full);
    void ResetState();
    void LoadPoints();
    TGIS_Point Snap(const TGIS_Point& point);
    void Record(TGIS_EditorOperation operation, std::int32_t index, const TGIS_Point& point);
    bool AddsNothing() const;
    void Apply();
    // Takes the last record of `from`, undoes or redoes it, and files it in
    // `to`.
    void Replay(std::vector<TGIS_EditorUndoRecord>& from, std::vector<TGIS_EditorUndoRecord>& to, bool undo);
    void WriteBack();
    // Width of the vertex numbers the marks write, in pixels.
    int NumbersWidth();
    void ClampPointNo();
    void Change();
    // Whether a walk of the edited layer (a save, an export) lets events
    // run now: the user's changes to the shape wait until it is over, or
    // the walk would write half of them.
    bool LayerWalked() const;
    // Re-derives the shape's geometry through the topology engine.
    void RepairShape(TGIS_Shape& shape);

    TGIS_Viewer* viewer_;
    TGIS_Shape* shape_ = nullptr;
    // The layer of the shape, kept apart so that a layer's leaving is told
    // without reading a shape it may already have freed.
    TGIS_LayerVector* editLayer_ = nullptr;
    bool editing_ = false;
    std::int32_t editedPart_ = 0;
    TGIS_LayerVector* snapLayer_ = nullptr;
    int savedTransparency_ = 100;
    TGIS_Point lastReleasePoint_{};
    bool hasLastRelease_ = false;
    TGIS_EditorPointState state_;
    std::vector<TGIS_EditorUndoRecord> undoList_;
    std::vector<TGIS_EditorUndoRecord> redoList_;
    int numbersWidth_ = -1;
    int numbersWidthPpi_ = 0;
};
