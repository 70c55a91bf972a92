/*
 * Keeps a vector layer's shapes and fields in memory and searches, edits and copies them. A search
 * runs through FindFirst and FindNext, which draw candidates from the spatial index for small
 * extents and from the in-memory list otherwise, then put each through MatchesFilter. The search
 * state is one cursor per layer, so starting a second search on the same layer replaces the first.
 * Lookups by Uid are binary searches, so items_ must stay in ascending Uid order. Adding shapes or
 * changing fields raises DataModified, and RevertAll takes such edits back.
 */
#include "vector/layer_vector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "kernel/gis_codepage.h"
#include "layer/walk_step.h"
#include "kernel/field_names.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_ini.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_paths.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "kernel/sql_query.h"
#include "platform/text.h"
#include "vector/rtree.h"
#include "vector/shape_drawing.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"
#include "platform/scope_guard.h"

namespace {

TGIS_SpatialRelationFactory g_relationFactory = nullptr;

bool Overlaps(const TGIS_Extent& a, const TGIS_Extent& b)
{
    // Edges count as inside: X ranges 0..10 and 10..20 overlap because 10 <= 10 holds on both
    // sides. A zero-size box, such as a point's, can therefore still meet an extent.
    return a.XMin <= b.XMax && a.XMax >= b.XMin && a.YMin <= b.YMax && a.YMax >= b.YMin;
}

} // namespace

// The factory is consulted each time a cursor is prepared with a shape, so a new one takes effect
// from the next such search. Passing null brings back the topology relation.
void GisRegisterSpatialRelation(TGIS_SpatialRelationFactory factory) { g_relationFactory = factory; }

std::unique_ptr<TGIS_SpatialRelation> GisCreateSpatialRelation()
{
    if (!g_relationFactory)
        return GisCreateTopologyRelation();
    return g_relationFactory();
}

namespace {
// The constructor increments before use, so the first layer gets identity 1. The counter is atomic
// so that layers built on different threads cannot draw the same number.
std::atomic<std::uint64_t> g_layerIdentities{0};
} // namespace

TGIS_LayerVector::TGIS_LayerVector() : identity_(++g_layerIdentities)
{
    // The first section has to be a vector one: GetParams casts the base class's result to that
    // type without checking it.
    ParamsList()->AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    JoinCodePage = GisSystemCodePage();
    query_ = std::make_unique<TGIS_SqlQuery>();
}

TGIS_ParamsSectionVector* TGIS_LayerVector::GetParams()
{
    return static_cast<TGIS_ParamsSectionVector*>(TGIS_LayerAbstract::GetParams());
}

void TGIS_LayerVector::ReadConfig(TGIS_Ini& config)
{
    TGIS_LayerAbstract::ReadConfig(config);
    // Each read passes the current value as the default, so a key absent from the configuration
    // leaves the setting as it was.
    IgnoreShapeParams = config.ReadBoolean("IgnoreShapeParams", IgnoreShapeParams);
    Scope = config.ReadString("Scope", Scope);
    ScopeExtent.XMin = config.ReadFloat("ScopeExtent.XMin", ScopeExtent.XMin);
    ScopeExtent.XMax = config.ReadFloat("ScopeExtent.XMax", ScopeExtent.XMax);
    ScopeExtent.YMin = config.ReadFloat("ScopeExtent.YMin", ScopeExtent.YMin);
    ScopeExtent.YMax = config.ReadFloat("ScopeExtent.YMax", ScopeExtent.YMax);
    // The join names go through their setters rather than straight into the fields, because the
    // setters also reset the join state that depends on them.
    SetJoinPrimary(config.ReadString("JoinPrimary", joinPrimary_));
    SetJoinForeign(config.ReadString("JoinForeign", joinForeign_));
}

void TGIS_LayerVector::WriteConfig(TGIS_Ini& config)
{
    TGIS_LayerAbstract::WriteConfig(config);
    config.WriteBoolean("IgnoreShapeParams", IgnoreShapeParams);
    config.WriteString("Scope", Scope);
    config.WriteFloat("ScopeExtent.XMin", ScopeExtent.XMin);
    config.WriteFloat("ScopeExtent.XMax", ScopeExtent.XMax);
    config.WriteFloat("ScopeExtent.YMin", ScopeExtent.YMin);
    config.WriteFloat("ScopeExtent.YMax", ScopeExtent.YMax);
    config.WriteString("JoinPrimary", joinPrimary_);
    config.WriteString("JoinForeign", joinForeign_);
}

TGIS_LayerVector::~TGIS_LayerVector()
{
    // An index holding unsaved edits is rebuilt next time.
    if (rtree_ && !IsModified()) {
        try {
            rtree_->SetClean(true);
        } catch (const std::exception&) {
        }
    }
}

// Resets the join state even if the name is the same as before, so nothing remembered for the old
// column is carried over. The index of the foreign column is left alone; SetJoinForeign resets
// that one.
void TGIS_LayerVector::SetJoinPrimary(const std::string& value)
{
    joinPrimary_ = value;
    join_.Changed = true;
    join_.Active = true;
    join_.PrimaryIndex = -2;
    join_.LastUid = -1;
}

void TGIS_LayerVector::SetJoinForeign(const std::string& value)
{
    joinForeign_ = value;
    join_.Changed = true;
    join_.Active = true;
    join_.ForeignIndex = -2;
    join_.LastUid = -1;
}

void TGIS_LayerVector::Setup()
{
    TGIS_LayerAbstract::Setup();
    NoteChange();
    // Shape types are kept as a bit mask, one bit per type number. GetDefaultShapeType and
    // CreateShape test the same bits.
    SupportedShapeTypes = (1u << gisShapeTypePoint) | (1u << gisShapeTypeMultiPoint) | (1u << gisShapeTypeArc) |
                          (1u << gisShapeTypePolygon);
    DriverInfo = "Generic Vector Layer";
}

// Counts the layer's own data edits as well as what the base class tracks. The destructor relies
// on this to decide whether the index may be marked clean.
bool TGIS_LayerVector::IsModified() const { return TGIS_LayerAbstract::IsModified() || DataModified; }

// An explicit DefaultShapeType wins. Otherwise the first supported type in the order point,
// multipoint, arc, polygon is taken, so a layer that supports arcs and polygons yields arc.
std::uint8_t TGIS_LayerVector::GetDefaultShapeType() const
{
    if (DefaultShapeType != gisShapeTypeNone)
        return DefaultShapeType;
    for (std::uint8_t t : {gisShapeTypePoint, gisShapeTypeMultiPoint, gisShapeTypeArc, gisShapeTypePolygon})
        if (SupportedShapeTypes & (1u << t))
            return t;
    return gisShapeTypeNone;
}

// An index file already on disk switches the index on whatever the viewer's setting is. The viewer
// decides only when there is no such file, and without a viewer nothing changes.
void TGIS_LayerVector::AfterSetup()
{
    const std::string path = GetRTreePath();
    if (!path.empty() && std::filesystem::exists(path))
        SetUseRTree(true);
    else if (Viewer)
        SetUseRTree(Viewer->UseRTree());
}

// Builds, refreshes or drops the spatial index. Before the layer is open it only records the wish
// in rtreeUsed_. Building walks the layer with the ordinary cursor, so any search in progress on
// this layer is lost. A failed build does not throw: the layer carries on without an index.
void TGIS_LayerVector::SetUseRTree(bool on)
{
    // Nothing is built when the layer is closed or the index is already in the requested state;
    // only the flag is brought into line.
    if (!IsOpened || (rtree_ != nullptr) == on) {
        rtreeUsed_ = on && rtree_ != nullptr;
        if (!IsOpened)
            rtreeUsed_ = on;
        return;
    }
    if (!on) {
        rtree_.reset();
        rtreeUsed_ = false;
        return;
    }
    // Built in another walk's step, the index would take that walk's
    // cursor: the layer goes on without it.
    if (TGIS_WalkStep::Running(*this)) {
        rtreeUsed_ = false;
        return;
    }
    const std::string scope = Scope;
    const bool modified = DataModified;
    TGIS_BusyPhase busy(this, Viewer, GisFormatMessage(GIS_RS_BUSY_RTREE, Name(), 0));
    // An index this attempt created and could not fill goes with it: an
    // empty file beside the data would only puzzle its owner.
    const std::string path = GetRTreePath();
    const bool existed = path.empty() || GisFileExists(path);
    auto dropIndex = [&] {
        rtree_.reset();
        rtreeUsed_ = false;
        if (!existed)
            std::remove(path.c_str());
    };
    // The early returns below skip the restoring lines at the end of the method, so this puts back
    // Scope and DataModified itself.
    auto giveUp = [&] {
        dropIndex();
        Scope = scope;
        DataModified = modified;
    };
    try {
        rtree_ = std::make_unique<TGIS_RTree>(path);
        rtreeUsed_ = true;
        // DataAge counts days, and 25569 maps to the start of the system clock's epoch: a DataAge
        // of 25570.5 gives 1.5 * 86400 = 129600 seconds after it. The result can then be compared
        // with the index's time stamp.
        const auto age =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>((DataAge - 25569.0) * 86400.0)));
        // Data newer than the index makes its entries stale. Clearing it sends the code into the
        // full rebuild below.
        if (age > rtree_->TimeStamp())
            rtree_->Clear();
        // With a scope in force the walk would index only the shapes matching it, and later
        // searches under another scope would miss the rest.
        Scope.clear();
        if (rtree_->IsEmpty()) {
            // Taken before the walk: a file layer finds it by a scan of its own.
            const std::int32_t last = busy.Reporting() ? GetLastUid() : 0;
            long count = 0;
            for (TGIS_Shape* s = FindFirst(GisMaxExtent(), {}, true); s; s = FindNext()) {
                // An empty shape has no usable extent, so it is entered as a point at the origin.
                // IndexedCandidates has to allow for that entry.
                const TGIS_Extent e = s->IsEmpty ? GisExtent(0, 0, 0, 0) : s->GetExtent();
                rtree_->Insert(e, s->Uid);
                // In-memory shapes keep their entry current from now on.
                if (s->IsInMemory) {
                    s->IsIndexed = true;
                    s->IndexedExtent = e;
                }
                // Progress is reported for shapes 0, 100, 200 and so on. A true result from Shake
                // abandons the build, and giveUp discards the partly filled index.
                if (count++ % 100 == 0 && TGIS_WalkStep::Shake(*this, busy, s->Uid, last)) {
                    giveUp();
                    return;
                }
            }
        } else {
            // The index already covers the stored records, so only shapes held in memory, which
            // may have been edited, need their entries brought up to date.
            const int end = MemoryCount() - 1;
            for (std::int32_t i = 0; i < MemoryCount(); ++i) {
                MemoryShape(i)->UpdateRTree();
                if (i % 100 == 0 && TGIS_WalkStep::Shake(*this, busy, i, end)) {
                    giveUp();
                    return;
                }
            }
        }
        // Reached only after a complete fill or refresh, so an index broken off halfway is not
        // marked clean here.
        rtree_->SetClean(true);
    } catch (const std::exception&) {
        dropIndex();
    }
    Scope = scope;
    DataModified = modified;
}

void TGIS_LayerVector::DeleteInMemoryShapes()
{
    for (auto& shape : items_)
        if (!shape->IsDeleted)
            shape->Delete();
}

bool TGIS_LayerVector::RTreeIsReadOnly() const { return rtree_ && rtree_->IsReadOnly(); }

void TGIS_LayerVector::RTreeInsert(const TGIS_Extent& extent, std::int32_t uid)
{
    if (rtree_)
        rtree_->Insert(extent, uid);
}

// Returns false both when there is no index and when the index reports that it deleted nothing.
bool TGIS_LayerVector::RTreeDelete(const TGIS_Extent& extent, std::int32_t uid)
{
    return rtree_ && rtree_->Delete(extent, uid);
}

// --- cursor

namespace {

// The extent a walk judges shapes by: the one asked for, a hair wider.
TGIS_Extent WalkedExtent(const TGIS_Extent& e)
{
    if (GisIsEmptyExtent(e))
        return e;
    // The margin is the longer side divided by 1e10: an extent 1000 by 500 grows by 1e-7 on each
    // side. A zero-size extent would get no margin that way, so it takes 1e-10 instead. This keeps
    // shapes lying on the border from being lost to rounding.
    double m = std::max(std::fabs(e.XMax - e.XMin), std::fabs(e.YMax - e.YMin)) / 1e10;
    if (m == 0)
        m = 1e-10;
    return GisExtent(e.XMin - m, e.YMin - m, e.XMax + m, e.YMax + m);
}

} // namespace

// Sets up everything MatchesFilter and IsShapeVisible read: the extent, the combined query, the
// relation and the deleted flag. It must run before either is used for a new search, and it
// positions on no shape itself.
void TGIS_LayerVector::PrepareCursor(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                                     const std::string& pattern, const TGIS_Shape* shape)
{
    TGIS_Extent e = extent;
    if (!GisIsEmptyExtent(ScopeExtent)) {
        // Disjoint extents have no intersection; the cursor then finds
        // nothing rather than searching around the origin.
        if (GisIsEmptyExtent(extent) || !Overlaps(extent, ScopeExtent))
            e = GisEmptyExtent();
        else
            e = GisExtentIntersection(extent, ScopeExtent);
    }
    cursorExtent_ = WalkedExtent(e);

    // Both conditions are bracketed before being joined. Without brackets a scope of A OR B with a
    // query of C would read as A OR (B AND C), letting through shapes that fail the query.
    if (Scope.empty())
        cursorQuery_ = query;
    else if (query.empty())
        cursorQuery_ = Scope;
    else
        cursorQuery_ = "(" + Scope + ") AND (" + query + ")";
    query_->Prepare(cursorQuery_);
    // Field positions may have changed since the last search, so names are resolved to field codes
    // afresh for this one.
    query_->ResetFieldCache();

    relationShape_ = shape;
    relationPattern_ = pattern;
    relation_.reset();
    if (shape) {
        relation_ = GisCreateSpatialRelation();
        relation_->Prepare(shape);
    }
    skipDeleted_ = skipDeleted;

    // Starts at the first shape marked new, past the in-memory copies of existing records.
    // MoveFirst sets the index back to 0 because it walks the whole list.
    memoryIndex_ = FirstNewMemoryShape();
    currentShape_ = nullptr;
}

std::int32_t TGIS_LayerVector::FirstNewMemoryShape() const
{
    // Every search prepares a cursor; a layer holding many edited shapes
    // would otherwise be scanned whole for each one (10^5 searches of a
    // layer of 10^4 edited shapes spent 1.3 s here).
    if (firstNew_ < 0) {
        firstNew_ = MemoryCount();
        for (std::int32_t i = 0; i < MemoryCount(); ++i)
            if (MemoryShape(i)->IsNew) {
                firstNew_ = i;
                break;
            }
    }
    return firstNew_;
}

void TGIS_LayerVector::MemoryNext()
{
    if (memoryIndex_ < MemoryCount())
        ++memoryIndex_;
}

bool TGIS_LayerVector::MemoryEof() const { return memoryIndex_ >= static_cast<std::int32_t>(items_.size()); }

// Also makes the shape current, or clears the current shape at the end of the list, so it is more
// than a plain read.
TGIS_Shape* TGIS_LayerVector::MemoryCurrent()
{
    currentShape_ = MemoryEof() ? nullptr : MemoryShape(memoryIndex_);
    return currentShape_;
}

// Gives the draw state only while both the layer and the state say they are painting. A state left
// over from an earlier pass thus has no influence on ordinary searches.
const TGIS_DrawState* TGIS_LayerVector::RunningPass() const
{
    return IsPainting && passState_ && passState_->IsPainting ? passState_.get() : nullptr;
}

// Tells whether shapes can be preselected by their own stored extent, and how far that extent must
// be widened for symbols. False means the extent is no guide, either because coordinates are
// transformed or because the symbol sizes cannot be established.
bool TGIS_LayerVector::FindsByOwnExtent(TGIS_Point& margin)
{
    margin = TGIS_Point{0, 0};
    if (NeedsTransform())
        return false;
    const TGIS_DrawState* pass = RunningPass();
    if (!pass || !GisInvalidatesWithSymbols(*pass))
        return true;
    // A shape takes one of the layer's sections; any record may be of any
    // kind, whatever the file's header says.
    TGIS_ParamsList* list = ParamsList();
    if (!list)
        return false;
    for (int i = 0; i < list->Count(); ++i) {
        auto* section = dynamic_cast<TGIS_ParamsSectionVector*>(list->GetItem(i));
        if (!section)
            return false;
        for (const std::uint8_t type :
             {gisShapeTypePoint, gisShapeTypeMultiPoint, gisShapeTypeArc, gisShapeTypePolygon}) {
            // The margin takes the largest value on each axis separately: symbol margins of (3, 5)
            // and (7, 2) combine to (7, 5). It may be wider than a given shape needs, but it is
            // not narrower than any of those examined.
            const TGIS_Point d = GisSymbolMargins(*section, type, *pass);
            margin.X = std::max(margin.X, d.X);
            margin.Y = std::max(margin.Y, d.Y);
        }
    }
    return true;
}

bool TGIS_LayerVector::MeetsCursorExtent(const TGIS_Extent& extent) const { return Overlaps(extent, cursorExtent_); }

// Judges a shape against the extent of the current cursor. Outside a drawing pass the projected
// extent decides, unless the whole layer is being walked, in which case extents are not compared.
// An empty cursor extent rejects everything, even in a whole-layer walk.
bool TGIS_LayerVector::IsShapeVisible(const TGIS_Shape* shape) const
{
    if (!shape)
        return false;
    if (GisIsEmptyExtent(cursorExtent_))
        return false;
    // A drawing pass sees shapes by the screen area they invalidate, symbols
    // and labels included, and leaves out those drawn smaller than their
    // smart size.
    const TGIS_DrawState* pass = RunningPass();
    // A shape without geometry has no extent to compare, so it is seen only when the whole layer
    // is walked and nothing is being drawn.
    if (shape->IsEmpty)
        return wholeLayerWalk_ && !pass;
    if (!pass)
        return wholeLayerWalk_ || Overlaps(shape->GetProjectedExtent(), cursorExtent_);
    if (!Overlaps(GisInvalidateExtent(*shape, *pass), cursorExtent_))
        return false;
    // Selected shapes and points are exempt from the size test, so a selection stays visible at
    // any zoom.
    if (!shape->IsSelected && shape->ShapeType != gisShapeTypePoint) {
        const std::int32_t smart = const_cast<TGIS_Shape*>(shape)->GetSmartSize();
        if (smart > 0) {
            const TGIS_Extent e = shape->GetProjectedExtent();
            // Width plus height is compared, not area, so a long thin shape is kept. A shape 30 by
            // 10 at a Zoom of 0.1 measures 4, and is left out when the smart size comes to 4 or
            // more.
            if (((e.XMax - e.XMin) + (e.YMax - e.YMin)) * pass->Zoom <= pass->Pixels(smart))
                return false;
        }
    }
    return true;
}

bool TGIS_LayerVector::FoundByPlainWalk(const TGIS_Shape* shape) const
{
    // Computed on the first call and kept, since it does not depend on the layer. It is widened
    // like a cursor's extent so that the answer agrees with a search over GisMaxExtent().
    static const TGIS_Extent walked = WalkedExtent(GisMaxExtent());
    return shape && !shape->IsEmpty && Overlaps(shape->GetProjectedExtent(), walked);
}

// Tests extent, then query, then spatial relation, and stops at the first failure, so the relation
// is worked out only for shapes that passed the other two. Deleted shapes are not examined here;
// callers check skipDeleted_ first.
bool TGIS_LayerVector::MatchesFilter(TGIS_Shape* shape)
{
    if (!shape || !IsShapeVisible(shape))
        return false;
    if (!cursorQuery_.empty()) {
        // The two callbacks let the query resolve a name to a code through GetFieldIndex and then
        // read that code through GetFieldValue. Both must therefore agree on the numbering.
        const bool ok = query_->EvaluateBoolean(
            shape, false, [this](TGIS_Shape* s, int code) { return GetFieldValue(s, code); },
            [this](const std::string& name) { return GetFieldIndex(name); });
        if (!ok)
            return false;
    }
    // The shape given to the search is the first operand and the candidate the second. For a
    // pattern that is not symmetric, swapping them would change the result.
    if (relationShape_ && !relation_->Relate(relationShape_, shape, relationPattern_))
        return false;
    return true;
}

void TGIS_LayerVector::MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                                 const std::string& pattern, const TGIS_Shape* shape)
{
    // While a walk's step is running the cursor belongs to that walk. Moving it here would make
    // the walk skip or repeat shapes when it resumes.
    if (TGIS_WalkStep::Running(*this))
        return;
    PrepareCursor(extent, query, skipDeleted, pattern, shape);
    memoryIndex_ = 0;
    while (!MemoryEof()) {
        TGIS_Shape* s = MemoryCurrent();
        if (!(skipDeleted_ && s->IsDeleted) && MatchesFilter(s))
            return;
        MemoryNext();
    }
    currentShape_ = nullptr;
}

void TGIS_LayerVector::MoveNext()
{
    if (TGIS_WalkStep::Running(*this) || MemoryEof())
        return;
    MemoryNext();
    while (!MemoryEof()) {
        TGIS_Shape* s = MemoryCurrent();
        if (!(skipDeleted_ && s->IsDeleted) && MatchesFilter(s))
            return;
        MemoryNext();
    }
    currentShape_ = nullptr;
}

// Reports the end during another walk's step, and GetCurrentShape gives null, so a caller's loop
// finishes at once instead of using a cursor that is not its own.
bool TGIS_LayerVector::Eof() { return TGIS_WalkStep::Running(*this) || MemoryEof(); }

TGIS_Shape* TGIS_LayerVector::GetCurrentShape() { return TGIS_WalkStep::Running(*this) ? nullptr : MemoryCurrent(); }

// Starts a search and chooses its source; FindNext continues from whichever was chosen through
// rtreeSearch_. The returned shape is owned by the layer, and null means nothing was found or
// another walk's step is running.
TGIS_Shape* TGIS_LayerVector::FindFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                                        const std::string& pattern, const TGIS_Shape* shape)
{
    if (TGIS_WalkStep::Running(*this))
        return nullptr;
    // Index entries hold the shapes' own extents, so the index is asked in unprojected
    // coordinates. MatchesFilter then checks the projected extent against the cursor.
    rtreeExtent_ = UnprojectExtent(extent);
    const double layerArea = GisExtentArea(Extent);
    // The index is used only for extents under a sixteenth of the layer's area. For a layer 100 by
    // 100 the limit is 625: a 20 by 20 search (400) uses the index, while 25 by 25 (625) walks the
    // list because the comparison is strict.
    rtreeSearch_ = !GisIsHugeExtent(extent) && !GisIsEmptyExtent(extent) && rtree_ && rtreeUsed_ &&
                   layerArea / 16 > GisExtentArea(extent);
    if (rtreeSearch_) {
        PrepareCursor(extent, query, skipDeleted, pattern, shape);
        rtreeFirst_ = true;
        return NextFound();
    }
    MoveFirst(extent, query, skipDeleted, pattern, shape);
    return Eof() ? nullptr : GetCurrentShape();
}

TGIS_Shape* TGIS_LayerVector::FindNext()
{
    if (TGIS_WalkStep::Running(*this))
        return nullptr;
    if (rtreeSearch_)
        return NextFound();
    MoveNext();
    return Eof() ? nullptr : GetCurrentShape();
}

// Lists what the index offers for an extent without loading the shapes, leaving the cursor ready
// for IndexedShape to judge them one at a time. False means these candidates cannot stand in for
// FindFirst and FindNext, and the caller has to search the ordinary way; out is then empty.
bool TGIS_LayerVector::IndexedCandidates(const TGIS_Extent& extent, std::vector<TIndexedCandidate>& out)
{
    out.clear();
    const double layerArea = GisExtentArea(Extent);
    // The same choice as FindFirst's, so that the order is its order.
    const bool indexed = !GisIsHugeExtent(extent) && !GisIsEmptyExtent(extent) && rtree_ && rtreeUsed_ &&
                         layerArea / 16 > GisExtentArea(extent);
    if (!indexed || !Scope.empty() || !GisIsEmptyExtent(ScopeExtent) || RunningPass() || NeedsTransform() ||
        TGIS_WalkStep::Running(*this))
        return false;
    PrepareCursor(extent, {}, true, {}, nullptr);
    // The cursor was prepared without starting a search, so a stray FindNext must not continue
    // with the index walk below.
    rtreeSearch_ = false;
    std::int32_t memoryIndex = 0;
    for (std::int32_t uid = rtree_->FindFirst(extent); uid != -1; uid = rtree_->FindNext()) {
        TIndexedCandidate c;
        c.Uid = uid;
        c.Box = rtree_->FoundExtent();
        // An in-memory shape may differ from its record; an empty shape is
        // indexed as a point at the origin.
        c.BoxOnly = !FindMemoryShape(uid, memoryIndex) && (c.Box.XMin < c.Box.XMax || c.Box.YMin < c.Box.YMax);
        out.push_back(c);
    }
    return true;
}

// Relies on the cursor IndexedCandidates prepared. A search started in between replaces its extent
// and query, and the shape would then be judged by those.
TGIS_Shape* TGIS_LayerVector::IndexedShape(std::int32_t uid)
{
    TGIS_Shape* s = TGIS_WalkStep::Running(*this) ? nullptr : GetShape(uid);
    if (!s || (skipDeleted_ && s->IsDeleted) || !MatchesFilter(s))
        return nullptr;
    return s;
}

// The index matches boxes only, so each Uid it gives is loaded and filtered, and the loop goes on
// until one passes. The first call after FindFirst opens the index search; later ones continue it.
TGIS_Shape* TGIS_LayerVector::NextFound()
{
    for (;;) {
        const std::int32_t uid = rtreeFirst_ ? rtree_->FindFirst(rtreeExtent_) : rtree_->FindNext();
        rtreeFirst_ = false;
        if (uid == -1) {
            // Loading a rejected candidate may have left it as the current shape, so the end of
            // the search clears it explicitly.
            currentShape_ = nullptr;
            return nullptr;
        }
        TGIS_Shape* s = GetShape(uid);
        if (!s || (skipDeleted_ && s->IsDeleted) || !MatchesFilter(s))
            continue;
        currentShape_ = s;
        return s;
    }
}

// --- the in-memory list

bool TGIS_LayerVector::FindMemoryShape(std::int32_t uid, std::int32_t& index) const
{
    auto it = std::lower_bound(items_.begin(), items_.end(), uid,
                               [](const std::unique_ptr<TGIS_Shape>& s, std::int32_t u) { return s->Uid < u; });
    index = static_cast<std::int32_t>(it - items_.begin());
    return it != items_.end() && (*it)->Uid == uid;
}

// Takes ownership and returns a pointer that stays valid as the list grows, since the list moves
// the owning pointers and not the shapes. The index should come from FindMemoryShape; any other
// place would break the Uid order it depends on.
TGIS_Shape* TGIS_LayerVector::InsertMemoryShape(std::unique_ptr<TGIS_Shape> shape, std::int32_t index,
                                                const TGIS_Shape* replacing)
{
    TGIS_Shape* raw = shape.get();
    std::int32_t at = std::clamp(index, 0, MemoryCount());
    items_.insert(items_.begin() + at, std::move(shape));
    MemoryListChanged();
    // The walk index stays where it was, past the copy: the copy stands for
    // a record that a walk of the files reads in its place, or has read, and
    // taking it up again would yield that record twice.
    if (memoryIndex_ >= at)
        ++memoryIndex_;
    if (replacing)
        CurrentMadeEditable(replacing, raw);
    return raw;
}

// Keeps a holder of the current shape on the editable copy, so later changes and reads reach the
// same object.
void TGIS_LayerVector::CurrentMadeEditable(const TGIS_Shape* replaced, TGIS_Shape* copy)
{
    if (currentShape_ == replaced)
        currentShape_ = copy;
}

// Adds at the end without comparing Uids, so the shape's Uid must be higher than those already
// listed. A walk under way will still reach it, as the end is read from the list each time.
TGIS_Shape* TGIS_LayerVector::AppendMemoryShape(std::unique_ptr<TGIS_Shape> shape)
{
    items_.push_back(std::move(shape));
    MemoryListChanged();
    return items_.back().get();
}

// Changes the current shape as a side effect: to the one found, or to null when the Uid is not in
// memory.
TGIS_Shape* TGIS_LayerVector::GetShape(std::int32_t uid)
{
    if (TGIS_WalkStep::Running(*this))
        return nullptr;
    std::int32_t index = 0;
    currentShape_ = FindMemoryShape(uid, index) ? MemoryShape(index) : nullptr;
    return currentShape_;
}

// The last entry has the highest Uid because of the list's order. An empty list gives 0.
std::int32_t TGIS_LayerVector::GetLastUid() { return items_.empty() ? 0 : items_.back()->Uid; }

Variant TGIS_LayerVector::GetRecordFieldValue(std::int32_t, const std::string&) { return Variant(); }

Variant TGIS_LayerVector::GetRecordFieldAt(std::int32_t uid, int index)
{
    // A field that is not saved has no value in a record, so the result is empty. Saved fields are
    // read by their original name, since a rename not yet saved is unknown to the stored data.
    const TGIS_FieldInfo* f = FieldInfo(index);
    if (!f->Saved)
        return Variant();
    try {
        return GetRecordFieldValue(uid, f->Name);
    } catch (const std::exception&) {
        return Variant();
    }
}

// Adds a copy under a new Uid, leaves the given shape untouched and returns the copy, which the
// layer owns. Fields missing here are created only when copyFields is set and the shape belongs to
// another layer.
TGIS_Shape* TGIS_LayerVector::AddShape(const TGIS_Shape* shape, bool copyFields)
{
    if (!shape)
        return nullptr;
    std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
    copy->Layer = this;
    copy->Uid = GetNewUid();
    copy->IsNew = true;
    copy->IsModified = true;
    copy->IsInMemory = true;
    // Values are kept by field index, which only means something in the
    // shape's own layer.
    if (shape->Layer != this)
        copy->FieldValues.reset();
    TGIS_Shape* added = AppendMemoryShape(std::move(copy));
    added->AddToRTree();
    DataModified = true;
    NoteChange();
    if (!shape->IsEmpty) {
        const TGIS_Extent e = shape->GetExtent();
        // The first shape sets the extent outright when the layer's is empty; later ones only
        // enlarge it.
        if (!GisIsSameExtent(e, Extent))
            SetExtent(GisIsEmptyExtent(Extent) ? e : GisExtentUnion(Extent, e));
    }
    if (copyFields && shape->Layer && shape->Layer != this) {
        // The fields have to exist here before CopyFields can place values in them, so the
        // structure is imported first.
        ImportStructure(shape->Layer);
        added->CopyFields(shape);
    }
    return added;
}

TGIS_Shape* TGIS_LayerVector::CreateShape(std::uint8_t type)
{
    if (type == gisShapeTypeNone)
        type = GetDefaultShapeType();
    // The range check comes before the shift, keeping the shift count small whatever number is
    // passed in. An unsupported type gives null and uses up no Uid.
    if (type > 7 || !(SupportedShapeTypes & (1u << type)))
        return nullptr;
    std::unique_ptr<TGIS_Shape> shape;
    const std::int32_t uid = GetNewUid();
    switch (type) {
    case gisShapeTypePoint: shape = std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, uid, this); break;
    case gisShapeTypeMultiPoint:
        shape = std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, uid, this);
        break;
    case gisShapeTypeArc: shape = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, uid, this); break;
    case gisShapeTypePolygon: shape = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, uid, this); break;
    default: return nullptr;
    }
    shape->IsNew = true;
    shape->IsModified = true;
    shape->IsInMemory = true;
    TGIS_Shape* added = AppendMemoryShape(std::move(shape));
    added->AddToRTree();
    DataModified = true;
    NoteChange();
    return added;
}

void TGIS_LayerVector::DeleteShape(std::int32_t uid)
{
    TGIS_Shape* shape = GetShape(uid);
    if (!shape)
        return;
    // The deletion is made on the editable shape that MakeEditable returns, so that it is recorded
    // as an edit.
    shape->MakeEditable()->Delete();
}

// Drops the in-memory version of a shape and, if GetShape still finds the Uid afterwards, lets
// what remains take over its index entry. A Uid that is not in memory is ignored.
void TGIS_LayerVector::RevertShape(std::int32_t uid)
{
    std::int32_t index = 0;
    if (!FindMemoryShape(uid, index))
        return;
    TGIS_Shape* shape = MemoryShape(index);
    // Marking it deleted before the update makes the index treat the shape as gone. This must
    // happen before the erase, which destroys the object along with its record of what was
    // indexed.
    shape->IsDeleted = true;
    shape->UpdateRTree();
    if (currentShape_ == shape)
        currentShape_ = nullptr;
    items_.erase(items_.begin() + index);
    MemoryListChanged();
    // Shapes after the erased one move down by one: with the walk at 5 and the erased shape at 2,
    // the same shape is now at 4. Without this the walk would skip one.
    if (memoryIndex_ > index)
        --memoryIndex_;
    if (TGIS_Shape* remaining = GetShape(uid))
        remaining->UpdateRTree();
}

void TGIS_LayerVector::RevertShapes()
{
    // Goes from the end so that an erase does not shift entries still to be visited. The bounds
    // test covers the list getting shorter than i in the meantime.
    for (std::int32_t i = MemoryCount() - 1; i >= 0; --i)
        if (i < MemoryCount())
            RevertShape(MemoryShape(i)->Uid);
    items_.clear();
    MemoryListChanged();
    currentShape_ = nullptr;
    memoryIndex_ = 0;
}

void TGIS_LayerVector::RevertAll()
{
    // Shapes go first because their values are held by field index, and erasing fields below
    // shifts those indexes.
    RevertShapes();
    // Saved fields get their original name and sizes back and lose the deleted mark; fields added
    // since are removed. Running backwards keeps the remaining positions valid after an erase.
    for (std::int32_t i = FieldsCount() - 1; i >= 0; --i) {
        TGIS_FieldInfo* f = fields_[static_cast<std::size_t>(i)].get();
        if (f->Saved) {
            f->Deleted = false;
            f->NewName = f->Name;
            f->NewWidth = f->Width;
            f->NewDecimal = f->Decimal;
        } else
            fields_.erase(fields_.begin() + i);
    }
    DropNameIndexes();
    DataModified = false;
    NoteChange();
}

void TGIS_LayerVector::DeselectShape(std::int32_t uid)
{
    if (TGIS_Shape* shape = GetShape(uid))
        shape->IsSelected = false;
}

void TGIS_LayerVector::DeselectAll()
{
    for (auto& shape : items_)
        if (shape->IsSelected)
            shape->IsSelected = false;
}

Variant TGIS_LayerVector::GetFieldByUid(std::int32_t uid, const std::string& name)
{
    // Reuses the current shape when it has the wanted Uid, which saves a lookup when several
    // fields of one shape are read. Otherwise GetShape makes the other shape current.
    TGIS_Shape* shape = currentShape_ && currentShape_->Uid == uid ? currentShape_ : GetShape(uid);
    return shape ? shape->GetField(name) : Variant();
}

Variant TGIS_LayerVector::GetFieldByUidRaw(std::int32_t uid, const std::string& name)
{
    TGIS_Shape* shape = currentShape_ && currentShape_->Uid == uid ? currentShape_ : GetShape(uid);
    return shape ? shape->GetFieldEx(name) : Variant();
}

// Rebuilds the extent from the in-memory shapes, leaving out deleted and empty ones. If none
// remain the present extent is kept. The guard unlocks even if reading an extent throws.
void TGIS_LayerVector::RecalcExtent()
{
    Lock();
    const ScopeExit unlock([this] { Unlock(); });
    TGIS_Extent e = GisEmptyExtent();
    bool any = false;
    for (auto& shape : items_) {
        if (shape->IsDeleted || shape->IsEmpty)
            continue;
        const TGIS_Extent se = shape->GetExtent();
        e = any ? GisExtentUnion(e, se) : se;
        any = true;
    }
    SetExtent(any ? e : Extent);
}

// --- fields

void TGIS_LayerVector::DropNameIndexes()
{
    newNames_ = NameIndex{};
    oldNames_ = NameIndex{};
}

// Finds a field by original or current name and gives its position, or -1. The sorted index is
// built on first need and must be dropped whenever a name or position changes, as DropNameIndexes
// does.
int TGIS_LayerVector::LookUp(NameIndex& index, bool original, const std::string& name) const
{
    if (fields_.empty())
        return -1;
    const int count = FieldsCount();
    const int last = index.Last;
    // Tries the field after the last hit before making a key, which pays off when fields are read
    // in order: with ten fields and Last at 3, position 4 is compared first. The comparison is
    // exact, so another spelling falls through to the key search.
    if (last >= 1 && last < count - 2) {
        const TGIS_FieldInfo* next = fields_[static_cast<std::size_t>(last + 1)].get();
        if ((original ? next->Name : next->NewName) == name) {
            index.Last = last + 1;
            return last + 1;
        }
    }
    if (!index.Built) {
        index.Names.clear();
        for (int i = 0; i < count; ++i) {
            const TGIS_FieldInfo* f = fields_[static_cast<std::size_t>(i)].get();
            index.Names.emplace_back(GisFieldNameKey(original ? f->Name : f->NewName), i);
        }
        // The stable sort keeps fields with equal keys in field order, so the search below lands
        // on the one with the lowest position.
        std::stable_sort(index.Names.begin(), index.Names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        index.Built = true;
    }
    const std::string key = GisFieldNameKey(name);
    auto it = std::lower_bound(index.Names.begin(), index.Names.end(), key,
                               [](const auto& a, const std::string& k) { return a.first < k; });
    const int result = it != index.Names.end() && it->first == key ? it->second : -1;
    // A miss stores -1, which turns off the next-field shortcut until a lookup succeeds again.
    index.Last = result;
    return result;
}

int TGIS_LayerVector::FindField(const std::string& name) const { return LookUp(newNames_, false, name); }

int TGIS_LayerVector::FindFieldByOriginalName(const std::string& name) const { return LookUp(oldNames_, true, name); }

int TGIS_LayerVector::GetFieldIndex(const std::string& name)
{
    static const char* const virtuals[] = {"GIS_UID", "GIS_SELECTED", "GIS_HIDDEN", "GIS_AREA", "GIS_LENGTH"};
    for (int i = 0; i < 5; ++i)
        if (GisSameFieldName(name, virtuals[i]))
            return GIS_FIELD_UID + i;
    // Original names are tried before current ones, so a query written against the stored names
    // keeps working after an unsaved rename.
    int i = FindOriginalField(name);
    if (i < 0)
        i = FindField(name);
    if (i >= 0)
        return i;
    if (JoinTable) {
        std::string bare = name;
        // A joined column may be written with a prefix: db.Owner is looked up as Owner. The
        // layer's own fields were tried first, so the prefix also reaches a joined column hidden
        // by a field of the same name.
        if (AsciiStartsWithNoCase(bare, "db."))
            bare = bare.substr(3);
        const int k = JoinTable->FieldIndex(bare);
        if (k >= 0)
            return GIS_FIELD_JOINED + k;
    }
    return -1;
}

// Reads a value by the code GetFieldIndex gave. Failures while reading a stored or joined value
// give an empty result rather than an exception, so one bad record does not end a search.
Variant TGIS_LayerVector::GetFieldValue(TGIS_Shape* shape, int code)
{
    if (code < 0 || !shape)
        return Variant();
    switch (code) {
    case GIS_FIELD_UID: return Variant(static_cast<int>(shape->Uid));
    case GIS_FIELD_SELECTED: return Variant(shape->IsSelected);
    case GIS_FIELD_HIDDEN: return Variant(shape->IsHidden);
    case GIS_FIELD_AREA: return Variant(shape->GetArea());
    case GIS_FIELD_LENGTH: return Variant(shape->GetLength());
    default: break;
    }
    if (code < GIS_FIELD_JOINED) {
        // Values set in memory win over the stored record. An empty one, or a list too short to
        // reach this field, falls through to the stored value.
        if (shape->FieldValues && code < static_cast<int>(shape->FieldValues->size()) &&
            !(*shape->FieldValues)[static_cast<std::size_t>(code)].IsEmpty())
            return (*shape->FieldValues)[static_cast<std::size_t>(code)];
        try {
            return GetStoredValue(shape, code);
        } catch (const std::exception&) {
            return Variant();
        }
    }
    // FieldValue takes no row, so the table has to be placed on the row belonging to this shape
    // first. A shape without a match gives an empty value.
    if (JoinTable && shape->LocateJoinedRow()) {
        try {
            return JoinTable->FieldValue(code - GIS_FIELD_JOINED);
        } catch (const std::exception&) {
            return Variant();
        }
    }
    return Variant();
}

void TGIS_LayerVector::AddFieldInternal(const std::string& name, TGIS_FieldType type, int width, int decimals,
                                        bool saved, int binaryWidth)
{
    // Checked before anything is changed, so a clash leaves the field list as it was.
    if (FindField(name) >= 0)
        throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, name, 0);
    auto f = std::make_unique<TGIS_FieldInfo>();
    f->FieldType = type;
    f->Name = f->NewName = name;
    f->Width = f->NewWidth = width;
    f->Decimal = f->NewDecimal = decimals;
    f->Saved = saved;
    f->BinaryWidth = binaryWidth;
    fields_.push_back(std::move(f));
    DropNameIndexes();
}

void TGIS_LayerVector::AddField(const std::string& name, TGIS_FieldType type, int width, int decimals)
{
    // Added as not saved, which is what lets RevertAll remove the field again.
    AddFieldInternal(name, type, width, decimals, false, 0);
    DataModified = true;
    NoteChange();
}

// Alters only the new name, width and decimals. The originals stay for reading stored records and
// for RevertAll. All checks come before the first change, so an exception leaves the field
// untouched.
void TGIS_LayerVector::ChangeField(const std::string& name, const std::string& newName, int newWidth, int newDecimals)
{
    const int i = FindField(name);
    if (i < 0)
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
    TGIS_FieldInfo* f = fields_[static_cast<std::size_t>(i)].get();
    if (f->ReadOnly || f->Computed)
        throw EGIS_Exception(GIS_RS_ERR_FIELDREADONLY, name, 0);
    // A new name that GisSameFieldName treats as equal skips the clash test, which would otherwise
    // find the field itself and refuse a mere change of spelling.
    if (!GisSameFieldName(name, newName) && FindField(newName) >= 0)
        throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, newName, 0);
    if (f->NewName != newName) {
        f->NewName = newName;
        DataModified = true;
        NoteChange();
    }
    if (f->NewWidth != newWidth) {
        f->NewWidth = newWidth;
        DataModified = true;
        NoteChange();
    }
    if (f->NewDecimal != newDecimals) {
        f->NewDecimal = newDecimals;
        DataModified = true;
        NoteChange();
    }
    DropNameIndexes();
}

void TGIS_LayerVector::DeleteField(const std::string& name)
{
    const int i = FindField(name);
    if (i < 0)
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
    TGIS_FieldInfo* f = fields_[static_cast<std::size_t>(i)].get();
    if (f->ReadOnly || f->Computed)
        throw EGIS_Exception(GIS_RS_ERR_FIELDREADONLY, name, 0);
    // The field is only marked and stays in the list. Removing it would shift the positions by
    // which shapes hold their values, and RevertAll could not bring it back.
    f->Deleted = true;
    DataModified = true;
    NoteChange();
}

TGIS_FieldInfo* TGIS_LayerVector::FieldInfo(int index) const
{
    if (index < 0 || index >= FieldsCount())
        return nullptr;
    return fields_[static_cast<std::size_t>(index)].get();
}

// Gives fields names that fit a length limit and use only ASCII letters, digits and underscores.
// Unless everything is rebuilt, a saved field that was not renamed keeps its name as it stands.
void TGIS_LayerVector::PrepareExportNames(int maxLength, bool rebuildAll)
{
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t fi = 0; fi < fields_.size(); ++fi) {
        TGIS_FieldInfo* f = fields_[fi].get();
        std::string candidate;
        if (!rebuildAll && f->Saved && f->Name == f->NewName)
            candidate = f->NewName;
        else {
            const int len = static_cast<int>(f->NewName.size());
            // The length leaves room for a two-character suffix: with a limit of 10, a five-letter
            // name gets 7, and a ten-letter one is held at 10.
            const int n = maxLength <= 4 ? std::min(len + 2, 4) : std::min(len + 2, maxLength);
            candidate = Trim(f->NewName.substr(0, static_cast<std::size_t>(std::max(n, 0))));
            if (candidate.empty())
                candidate = "FIELD";
            for (std::size_t k = 0; k < candidate.size(); ++k) {
                char& c = candidate[k];
                // Works on bytes, so a character stored as several non-ASCII bytes turns into
                // several underscores. A bad first character becomes F: 2ND NAME gives FND_NAME.
                if (k == 0 ? !isLetter(c) : !(isLetter(c) || isDigit(c)))
                    c = k == 0 ? 'F' : '_';
            }
            auto taken = [&](const std::string& name) {
                // Compares with the export names the other fields hold at this moment, including
                // fields the loop has not reached yet.
                for (std::size_t other = 0; other < fields_.size(); ++other)
                    if (other != fi && GisSameFieldName(fields_[other]->ExportName, name))
                        return true;
                return false;
            };
            const std::string base = candidate;
            for (int i = 1; taken(candidate) && i < 4096; ++i) {
                char suffix[16];
                // Suffixes are hexadecimal, two digits up to fe and three from 0ff on. With a
                // limit of 10, a second Owner becomes Owner01 and a second POPULATION becomes
                // POPULATI01, cut to make room.
                if (i < 255) {
                    std::snprintf(suffix, sizeof suffix, "%.2x", static_cast<unsigned>(i));
                    candidate = base.substr(0, static_cast<std::size_t>(std::max(n - 2, 0))) + suffix;
                } else {
                    std::snprintf(suffix, sizeof suffix, "%.3x", static_cast<unsigned>(i));
                    candidate = base.substr(0, static_cast<std::size_t>(std::max(n - 3, 0))) + suffix;
                }
            }
        }
        if (candidate != f->ExportName) {
            f->ExportName = candidate;
            DataModified = true;
            NoteChange();
        }
    }
}

// --- building and copying

void TGIS_LayerVector::Build(const std::string& path, const TGIS_Extent& extent, std::uint8_t)
{
    SetExtent(extent);
    Path = path;
}

// Takes over the other layer's fields under their current names and sizes, without deleted or
// computed ones. A field whose name is already here is left as it is, even if its type differs.
void TGIS_LayerVector::ImportStructure(TGIS_LayerVector* layer)
{
    if (!layer)
        return;
    for (int i = 0; i < layer->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = layer->FieldInfo(i);
        if (f->Deleted || f->Computed)
            continue;
        if (FindField(f->NewName) < 0)
            AddField(f->NewName, f->FieldType, f->NewWidth, f->NewDecimal);
    }
}

// Replaces this layer's edits with copies of the shapes found in another layer, then reopens this
// layer. Copies get new Uids. An empty query and gisShapeTypeNone each mean no restriction.
void TGIS_LayerVector::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, bool clip,
                                   const std::string& query, std::uint8_t shapeType)
{
    if (!layer)
        return;
    // Checked before RevertAll, so a refused import does not cost the layer its edits.
    if (TGIS_WalkStep::Running(*this) || TGIS_WalkStep::Running(*layer))
        throw EGIS_Exception("Layer \"%s\" is being walked by another operation and cannot be copied until it ends",
                             layer->Name(), 0);
    RevertAll();
    ImportStructure(layer);
    TGIS_BusyPhase busy(layer, layer->Viewer, GisFormatMessage(GIS_RS_BUSY_SAVE, Name(), 0));
    const std::string scope = layer->Scope;
    layer->Scope.clear();
    {
        // The source's scope is lifted for the walk and put back on leaving the block, also when
        // copying a shape throws.
        const ScopeExit scoped([layer, &scope] { layer->Scope = scope; });
        const std::int32_t last = busy.Reporting() ? layer->GetLastUid() : 0;
        long count = 0;
        for (TGIS_Shape* s = layer->FindFirst(extent, query, true); s; s = layer->FindNext()) {
            std::unique_ptr<TGIS_Shape> clipped;
            const TGIS_Shape* result = s;
            if (clip) {
                clipped = s->ClipToExtent(extent);
                if (clipped)
                    clipped->FieldValues =
                        s->FieldValues ? std::make_unique<std::vector<Variant>>(*s->FieldValues) : nullptr;
                result = clipped.get();
            }
            if (result && !result->IsDeleted && (shapeType == gisShapeTypeNone || result->ShapeType == shapeType)) {
                AddShape(result, true);
            }
            // A true result ends the walk early; shapes copied up to then stay.
            if (count++ % 100 == 0 && TGIS_WalkStep::Shake(*layer, busy, s->Uid, last))
                break;
        }
    }
    DataModified = false;
    NoteChange();
    // Open is made to run its opening steps again by marking the layer closed first.
    IsOpened = false;
    Open();
}

void TGIS_LayerVector::ExportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, bool clip,
                                   const std::string& query, std::uint8_t shapeType)
{
    if (layer)
        layer->ImportLayer(this, extent, clip, query, shapeType);
}

void TGIS_LayerVector::SaveData()
{
    if (Capabilities & 1u)
        return;
    // The detour through a temporary layer is needed because ImportLayer begins with RevertAll:
    // importing directly from itself would throw away the very edits to be saved. Deleted shapes
    // and fields are left behind on the first copy.
    TGIS_LayerVector temporary;
    temporary.ImportLayer(this, Extent, false, {}, gisShapeTypeNone);
    ImportLayer(&temporary, temporary.Extent, false, {}, gisShapeTypeNone);
}
