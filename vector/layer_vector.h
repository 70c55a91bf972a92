#pragma once
// The layer of vector shapes. By itself an in-memory layer; the shapefile
// layer derives from it and reads shapes on demand, keeping only edited and
// added shapes in the in-memory list.
#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/gis_codepage.h"
#include "kernel/gis_types.h"
#include "platform/variant.h"
#include "vector/shape.h"
#include "layer/layer_abstract.h"

class TGIS_ParamsSectionVector;
class TGIS_SqlQuery;
class TGIS_Viewer;
class TGIS_ParamsVector;
struct TGIS_DrawState;
struct TGIS_EditView;
class TGIS_RTree;

class TGIS_FieldInfo {
public:
    bool Deleted = false;
    bool Saved = false;
    TGIS_FieldType FieldType = gisFieldTypeString;
    std::string Name;
    int Width = 0;
    int Decimal = 0;
    std::string NewName;
    int NewWidth = 0;
    int NewDecimal = 0;
    int BinaryWidth = 0;
    std::string ExportName;
    bool Hidden = false;
    bool ReadOnly = false;
    bool Computed = false;
    bool NotStored = false;
};

// The spatial relations of the topology engine, as the cursor's relation
// filter and the shapes' extent and distance tests use them. A registered
// factory takes the engine's place (tests use it to watch the calls).
class TGIS_SpatialRelation {
public:
    virtual ~TGIS_SpatialRelation() = default;
    virtual void Prepare(const TGIS_Shape* shape) = 0;
    // DE-9IM pattern test of `a` against `b`.
    virtual bool Relate(const TGIS_Shape* a, const TGIS_Shape* b, const std::string& pattern) = 0;
};
using TGIS_SpatialRelationFactory = std::unique_ptr<TGIS_SpatialRelation> (*)();
void GisRegisterSpatialRelation(TGIS_SpatialRelationFactory factory);
// A new relation engine: the registered factory's, else the topology
// engine's.
std::unique_ptr<TGIS_SpatialRelation> GisCreateSpatialRelation();

// A table joined to the layer's shapes by key (the owner's data set). Rows
// are read with a forward cursor.
class TGIS_JoinTable {
public:
    virtual ~TGIS_JoinTable() = default;
    virtual bool Eof() const = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveNext() = 0;
    // Field number of a name (case-insensitive), or -1.
    virtual int FieldIndex(const std::string& name) const = 0;
    virtual Variant FieldValue(int index) const = 0;
    // The columns in order, as views that list them show them; a table
    // that does not describe its columns shows none.
    virtual int FieldCount() const { return 0; }
    virtual std::string FieldName(int) const { return {}; }
    virtual TGIS_DbColumn FieldColumn(int) const { return {}; }
};

// Field index codes of the virtual fields.
constexpr int GIS_FIELD_UID = 100000;
constexpr int GIS_FIELD_SELECTED = 100001;
constexpr int GIS_FIELD_HIDDEN = 100002;
constexpr int GIS_FIELD_AREA = 100003;
constexpr int GIS_FIELD_LENGTH = 100004;
constexpr int GIS_FIELD_JOINED = 10000;

class TGIS_LayerVector : public TGIS_LayerAbstract {
public:
    TGIS_LayerVector();
    ~TGIS_LayerVector() override;

    std::uint32_t SupportedShapeTypes = 0; // bit n: shape type n
    std::uint8_t DefaultShapeType = gisShapeTypeNone;
    int JoinCodePage = 0;
    std::string Scope;
    TGIS_Extent ScopeExtent = GisEmptyExtent();
    bool IgnoreShapeParams = false;
    TGIS_JoinTable* JoinTable = nullptr; // not owned
    // Set by the drawing passes for their duration: shapes then take the
    // layer's sections when PaintIgnoreShapeParams holds.
    bool IsPainting = false;
    bool PaintIgnoreShapeParams = false;

    // The current section as a vector section, at layer level.
    TGIS_ParamsSectionVector* GetParams();
    void ReadConfig(TGIS_Ini& config) override;
    void WriteConfig(TGIS_Ini& config) override;

    const std::string& JoinPrimary() const { return joinPrimary_; }
    const std::string& JoinForeign() const { return joinForeign_; }
    void SetJoinPrimary(const std::string& value);
    void SetJoinForeign(const std::string& value);

    void Setup() override;
    void AfterSetup() override;
    void RevertAll() override;
    void SaveData() override;
    bool IsModified() const override;
    // A number no other layer of this run has had, and a counter of the
    // changes of the layer's shapes, fields and values (reading the layer
    // anew counts): a cache built from the layer is current while both are
    // what they were when it was built. A freed layer's address may be
    // taken by another layer; its identity never is.
    std::uint64_t Identity() const { return identity_; }
    std::uint64_t ChangeCounter() const { return changeCounter_; }
    void NoteChange() { ++changeCounter_; }
    void RecalcExtent() override;

    virtual std::uint8_t GetDefaultShapeType() const;
    virtual std::string GetRTreePath() const { return {}; }
    virtual bool IsRTreeUsed() const { return rtreeUsed_; }
    virtual void SetUseRTree(bool on);
    virtual void PrepareCursor(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                               const std::string& pattern, const TGIS_Shape* shape);
    virtual void MemoryNext();
    virtual bool MemoryEof() const;
    virtual TGIS_Shape* MemoryCurrent();
    virtual bool FindMemoryShape(std::int32_t uid, std::int32_t& index) const;
    virtual Variant GetRecordFieldValue(std::int32_t record, const std::string& name);
    // Stored field `index` of record `uid` as the layer's files hold it,
    // as a shape read from them gives it: unassigned when the field is not
    // stored or cannot be read.
    Variant GetRecordFieldAt(std::int32_t uid, int index);
    // How many records a plain walk (MoveFirst over GisMaxExtent, no query,
    // deleted shapes skipped, outside a drawing pass) gives when it is known
    // without reading a shape that it gives records 1..n of the files in
    // order, each as stored; their values can then be read by record number
    // (GetRecordFieldAt). -1 when that is not known.
    virtual std::int32_t PlainWalkRecordCount() { return -1; }
    virtual int GetFieldIndex(const std::string& name);
    virtual int FindOriginalField(const std::string& name) { return FindFieldByOriginalName(name); }
    virtual Variant GetFieldValue(TGIS_Shape* shape, int code);
    virtual Variant GetStoredValue(TGIS_Shape*, int) { return Variant(); }
    virtual bool MatchesFilter(TGIS_Shape* shape);
    virtual void Build(const std::string& path, const TGIS_Extent& extent, std::uint8_t shapeType);
    virtual void ImportStructure(TGIS_LayerVector* layer);
    virtual void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, bool clip, const std::string& query,
                             std::uint8_t shapeType);
    virtual void ExportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, bool clip, const std::string& query,
                             std::uint8_t shapeType);
    virtual void MoveFirst(const TGIS_Extent& extent, const std::string& query = {}, bool skipDeleted = true,
                           const std::string& pattern = {}, const TGIS_Shape* shape = nullptr);
    virtual void MoveNext();
    virtual bool Eof();
    virtual TGIS_Shape* FindFirst(const TGIS_Extent& extent, const std::string& query = {}, bool skipDeleted = true,
                                  const std::string& pattern = {}, const TGIS_Shape* shape = nullptr);
    TGIS_Shape* FindNext();
    // A shape FindFirst would walk, with the box the spatial index holds for
    // it. The box stands for the shape (it is the box of the record in the
    // file, and the shape is not empty) unless BoxOnly is false: then only
    // the shape itself, from IndexedShape, tells.
    struct TIndexedCandidate {
        std::int32_t Uid = 0;
        TGIS_Extent Box;
        bool BoxOnly = false;
    };
    // The candidates of FindFirst(extent) in the order FindFirst walks them,
    // taken from the spatial index without reading a shape. False (nothing
    // listed) when FindFirst(extent) would not walk the index, or when a
    // filter of the walk (a scope, a drawing pass, a projection) needs the
    // shapes themselves. A layer whose walk differs answers false.
    virtual bool IndexedCandidates(const TGIS_Extent& extent, std::vector<TIndexedCandidate>& out);
    // The candidate's shape when FindFirst would yield it, else none.
    TGIS_Shape* IndexedShape(std::int32_t uid);
    virtual TGIS_Shape* GetCurrentShape();
    virtual TGIS_Shape* GetShape(std::int32_t uid);
    virtual std::int32_t GetLastUid();
    virtual std::int32_t GetNewUid() { return GetLastUid() + 1; }
    virtual Variant GetFieldByUid(std::int32_t uid, const std::string& name);
    virtual Variant GetFieldByUidRaw(std::int32_t uid, const std::string& name);
    virtual void DeleteShape(std::int32_t uid);
    virtual void RevertShape(std::int32_t uid);
    virtual void RevertShapes();
    virtual void DeselectShape(std::int32_t uid);
    virtual void DeselectAll();
    virtual int FindField(const std::string& name) const;
    virtual int FindFieldByOriginalName(const std::string& name) const;
    virtual void AddField(const std::string& name, TGIS_FieldType type, int width, int decimals);
    virtual void AddFieldInternal(const std::string& name, TGIS_FieldType type, int width, int decimals, bool saved,
                                  int binaryWidth);
    virtual void ChangeField(const std::string& name, const std::string& newName, int newWidth, int newDecimals);
    virtual void DeleteField(const std::string& name);
    virtual TGIS_FieldInfo* FieldInfo(int index) const;
    virtual void PrepareExportNames(int maxLength, bool rebuildAll);

    // The names the report model and the map manager use: the set of shape
    // types as one byte (4 point, 8 multipoint, 16 arc, 32 polygon, the same
    // bits as SupportedShapeTypes), ChangeField and RecalcExtent.
    std::uint8_t ShapeTypeSet() const { return static_cast<std::uint8_t>(SupportedShapeTypes & 0xFFu); }
    void SetShapeTypeSet(std::uint8_t set) { SupportedShapeTypes = set; }
    void RenameField(const std::string& name, const std::string& newName, int width, int decimals)
    {
        ChangeField(name, newName, width, decimals);
    }
    void RecalculateExtent() { RecalcExtent(); }
    // Marks every in-memory shape deleted; later walks do not find them.
    void DeleteInMemoryShapes();

    int FieldsCount() const { return static_cast<int>(fields_.size()); }
    TGIS_Shape* AddShape(const TGIS_Shape* shape, bool copyFields = false);
    TGIS_Shape* CreateShape(std::uint8_t type);
    bool IsShapeVisible(const TGIS_Shape* shape) const;
    // Whether a plain walk (see PlainWalkRecordCount) finds `shape` when it
    // reads it: one with points whose extent meets the largest extent.
    bool FoundByPlainWalk(const TGIS_Shape* shape) const;
    const TGIS_Extent& CursorExtent() const { return cursorExtent_; }

    // While one lives, walks of the layer outside a drawing pass see every
    // shape whatever its extent, and the shapes without geometry: a save of
    // the whole layer must write the records whose coordinates no extent
    // holds (NaN, infinities, beyond the largest extent) and those that have
    // none (a record without coordinates keeps its row), not leave them out.
    class WholeLayerWalk {
    public:
        WholeLayerWalk(TGIS_LayerVector& layer, bool on) : layer_(layer), previous_(layer.wholeLayerWalk_)
        {
            layer_.wholeLayerWalk_ = on;
        }
        ~WholeLayerWalk() { layer_.wholeLayerWalk_ = previous_; }
        WholeLayerWalk(const WholeLayerWalk&) = delete;
        WholeLayerWalk& operator=(const WholeLayerWalk&) = delete;

    private:
        TGIS_LayerVector& layer_;
        bool previous_;
    };
    bool IsWholeLayerWalk() const { return wholeLayerWalk_; }
    const std::string& CursorQuery() const { return cursorQuery_; }

    // The in-memory list, in ascending uid order.
    std::int32_t MemoryCount() const { return static_cast<std::int32_t>(items_.size()); }
    TGIS_Shape* MemoryShape(std::int32_t index) const { return items_[static_cast<std::size_t>(index)].get(); }
    // Puts an editable copy into the list at `index`, keeping the walk on the
    // same entries; `replacing` is the file shape the copy stands for, and a
    // cursor that stands on it stands on the copy from then on.
    TGIS_Shape* InsertMemoryShape(std::unique_ptr<TGIS_Shape> shape, std::int32_t index, const TGIS_Shape* replacing);
    TGIS_Shape* AppendMemoryShape(std::unique_ptr<TGIS_Shape> shape);

    // The R-tree as the shapes keep it up to date.
    TGIS_RTree* RTree() const { return rtree_.get(); }
    bool RTreeIsReadOnly() const;
    void RTreeInsert(const TGIS_Extent& extent, std::int32_t uid);
    bool RTreeDelete(const TGIS_Extent& extent, std::int32_t uid);

    // The join cursor that the shapes' LocateJoinedRow reads and updates.
    struct JoinCursor {
        std::int32_t LastUid = -1;
        bool Active = true;
        bool Changed = true;
        int PrimaryIndex = -2; // -2: not looked up yet
        int ForeignIndex = -2;
        Variant LastPrimary;
        Variant LastForeign;
    };
    JoinCursor& Join() const { return join_; }

    // --- drawing (vector/layer_vector_drawing.cpp)
    // Called with (viewer, shape) in place of the shape's own drawing of
    // itself, of its label or of its chart.
    using TGIS_ShapePaintEvent = std::function<void(TGIS_Viewer* viewer, TGIS_Shape* shape)>;
    // Called with (viewer, layer) in place of the layer's own pass.
    using TGIS_LayerPaintEvent = std::function<void(TGIS_Viewer* viewer, TGIS_LayerAbstract* layer)>;
    TGIS_ShapePaintEvent OnPaintShape;
    TGIS_ShapePaintEvent OnPaintShapeLabel;
    TGIS_ShapePaintEvent OnPaintShapeChart;
    TGIS_LayerPaintEvent OnPaint;
    TGIS_LayerPaintEvent OnPaintLabels;
    TGIS_LayerPaintEvent OnPaintCharts;
    // Called with (viewer, shape, label size, label top-left, position) for
    // each position a label tries, in pixels; the application may move the
    // label, and the point it leaves is the one tried. While set, labels do
    // not follow their lines: the application places them all.
    using TGIS_LabelPositionEvent = std::function<void(TGIS_Viewer* viewer, TGIS_Shape* shape, QSize& size,
                                                       QPoint& point, TGIS_LabelPosition position)>;
    TGIS_LabelPositionEvent OnLabelPosition;
    // A shape drawn by the shape pass has a label or a chart: the label or
    // chart pass has work.
    bool LabelsPending = true;
    bool ChartsPending = true;

    void Paint() override;
    void PaintLabels() override;
    void PaintCharts() override;
    // True when at least one shape (label, chart) was drawn. An error inside
    // raises 0084 with the pass number (1, 2, 3) and the original cause.
    virtual bool Draw();
    virtual bool DrawLabels();
    virtual bool DrawCharts();
    // The editing view of the shape under edit, when it is one of ours.
    void DrawEditing(const TGIS_EditView& editor);
    void DrawShape(TGIS_Shape* shape);
    // Puts the renderer's value for the shape (or for `value` without one)
    // into every style property that asks for it; False when the shape is
    // not to be drawn. RestoreRenderedParams takes the styles back.
    bool RenderShape(TGIS_Shape* shape, double value);
    void RestoreRenderedParams();
    // The shape nearest to the point within `distance`, or nil.
    TGIS_Shape* Locate(const TGIS_Point& point, double distance, bool visibleOnly);
    TGIS_Shape* LocateEx(const TGIS_Point& point, std::int32_t excludedUid, bool visibleOnly, double distance,
                         TGIS_Point& nearest, std::int32_t& part, double& outDistance);

protected:
    void AfterOpen() override { SetUseRTree(IsRTreeUsed()); }
    // The cursor's shape `replaced`, read from a file, has been made the
    // in-memory `copy`.
    virtual void CurrentMadeEditable(const TGIS_Shape* replaced, TGIS_Shape* copy);

    std::vector<std::unique_ptr<TGIS_Shape>> items_;
    // Every change of the list's entries calls it. A shape is new from
    // before it joins the list until the list is emptied, so the first new
    // one moves only with the list.
    void MemoryListChanged() { firstNew_ = -1; }
    std::int32_t FirstNewMemoryShape() const;
    std::vector<std::unique_ptr<TGIS_FieldInfo>> fields_;
    std::unique_ptr<TGIS_SqlQuery> query_;
    std::unique_ptr<TGIS_RTree> rtree_;
    bool rtreeUsed_ = false;
    std::unique_ptr<TGIS_SpatialRelation> relation_;

    // cursor state
    TGIS_Extent cursorExtent_ = GisEmptyExtent();
    bool wholeLayerWalk_ = false;
    std::string cursorQuery_;
    const TGIS_Shape* relationShape_ = nullptr;
    std::string relationPattern_;
    bool skipDeleted_ = true;
    std::int32_t memoryIndex_ = 0;
    TGIS_Shape* currentShape_ = nullptr;
    TGIS_Extent rtreeExtent_ = GisEmptyExtent();
    bool rtreeSearch_ = false;
    bool rtreeFirst_ = true;
    bool findFirstCall_ = true;

    void DropNameIndexes();
    // The label and chart passes of a paint walk again the shapes that its
    // shape pass walked just before. A layer that reads its shapes from
    // files may keep the records the shape pass reads (Keep, as it begins),
    // give later walks those bytes instead of reading them again (Use, as it
    // ends) and let them go after the paint's last pass (Forget).
    enum class PassRecordsStep { Keep, Use, Forget };
    virtual void PassRecords(PassRecordsStep) {}
    // Whether a shape the cursor finds has its own extent, grown by
    // `margin` (map units across and up), meet the cursor's extent, so that
    // a file record whose extent does not can be passed by unread. A drawing
    // pass may see shapes by their symbols and labels, whose reach the
    // layer's sections bound; a transformed layer sees them by their
    // projected points.
    bool FindsByOwnExtent(TGIS_Point& margin);
    bool MeetsCursorExtent(const TGIS_Extent& extent) const;

private:
    // Drawing state of the running pass and the renderer's saved styles.
    bool AnyPreparedVisible() const;
    // The application's paint event when it has one, else the layer's own pass.
    void PaintWith(const TGIS_LayerPaintEvent& event, bool (TGIS_LayerVector::*draw)());
    // The state of the drawing pass that runs, or nil.
    const TGIS_DrawState* RunningPass() const;
    // 0 draw, 1 skip the shape, 2 stop the pass.
    int ChooseSection(TGIS_Shape* shape);
    bool WalkPass(int number, bool shakeEachShape, const std::function<bool(TGIS_Shape*)>& body);
    bool OuterTargetForcesPasses() const;
    // Whether a label or chart pass is to walk the shapes after the shape
    // pass, rather than the shape pass drawing them into the viewer's
    // bitmaps itself.
    bool LaterPassesWalk();
    // Runs `draw` for the shape with the section as the renderer makes it
    // for that shape, as every pass sees it: a rendered chart has its values
    // only then. False, without drawing, for a shape the renderer turns away.
    bool WithRenderedParams(TGIS_Shape* shape, const std::function<bool()>& draw);
    void EnsureRenderDefaults();
    std::shared_ptr<TGIS_DrawState> passState_;
    std::array<std::shared_ptr<TGIS_ParamsVector>, 5> defaults_;
    int saved_ = 0;
    std::int32_t renderCounter_ = 0;
    std::uint64_t identity_;
    std::uint64_t changeCounter_ = 0;
    mutable std::int32_t firstNew_ = -1; // -1: not known

    struct NameIndex {
        bool Built = false;
        std::vector<std::pair<std::string, int>> Names; // upper-cased, sorted
        int Last = -1;
    };
    int LookUp(NameIndex& index, bool original, const std::string& name) const;
    TGIS_Shape* NextFound();

    mutable NameIndex newNames_;
    mutable NameIndex oldNames_;
    mutable JoinCursor join_;
    std::string joinPrimary_;
    std::string joinForeign_;
    int joinFieldIndex_ = -1;
};
