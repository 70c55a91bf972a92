/*
 * Turns the lines of a vector layer into a graph of nodes and links, and snaps points onto it by
 * cutting roads in two. Loading walks the layer once: each usable line becomes a link between the
 * nodes at its ends, and nodes are shared through a coordinate key. The sizes at that moment are
 * kept as the base, and pieces cut later are appended behind it, so going back to the loaded roads
 * means truncating the arrays and putting removed roads back. A grid built on demand narrows down
 * the links near a point, and a flat copy of the base graph is prepared for the search. A network
 * must be loaded before points can be snapped, and node pointers into pieces die with the next
 * return to the base.
 */
#include "maps/road_network.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "maps/network_road_layer.h"
#include "model/base/ui_services.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/topology.h"
#include "layer/layer_abstract.h"

namespace {

// Coordinates beyond the geometry engine's bound cannot be snapped to or
// split, so roads holding them take no part in the graph.
constexpr double kMaxCoordinate = 1e150;
// Fills the empty slots of uidDense_ and is the "not found" answer of LinkIndexOfUid.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Uids up to this many beyond the number of links are kept in a flat table.
constexpr std::int64_t kDenseSlack = 1 << 20;

// Rounds to a float that is not above v. The nearest float to 0.1 is about 0.1000000015, which is
// above it, so the next lower one, about 0.0999999940, is returned.
float Down(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

// The mirror of Down. A link's box made with both holds its exact extent, so a box test may let a
// near miss through but does not lose a link that really touches.
float Up(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

double Distance(const TGIS_Point& a, const TGIS_Point& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// A line of the points, dropping exact repeats of the previous point.
std::unique_ptr<TGIS_Shape> Line(const std::vector<TGIS_Point>& points)
{
    auto line = std::make_unique<TGIS_ShapeArc>();
    line->AddPart();
    bool first = true;
    TGIS_Point last{};
    for (const TGIS_Point& p : points) {
        // Compares neighbours only and exactly, so a closed line keeps its last point although it
        // equals the first. The repeats it drops arise when a road is cut right on one of its
        // vertices.
        if (!first && p.X == last.X && p.Y == last.Y)
            continue;
        line->AddPoint(p);
        last = p;
        first = false;
    }
    return line;
}

} // namespace

// ---------------------------------------------------------------- road types

GEVRA_PUBLISH(TParametryDrogTmp, TPersistent, "TParametryDrogTmp", p)
{
    using C = TParametryDrogTmp;
    p.String("TypDrogiAutostrady", &C::TypDrogiAutostrady);
    p.Float("SredniaPredkoscAutostrady", &C::SredniaPredkoscAutostrady);
    p.String("TypDrogiEkspresowe", &C::TypDrogiEkspresowe);
    p.Float("SredniaPredkoscEkspresowe", &C::SredniaPredkoscEkspresowe);
    p.String("TypDrogiKrajoweWMiescie", &C::TypDrogiKrajoweWMiescie);
    p.Float("SredniaPredkoscKrajoweWMiescie", &C::SredniaPredkoscKrajoweWMiescie);
    p.String("TypDrogiWojewodzkieWMiescie", &C::TypDrogiWojewodzkieWMiescie);
    p.Float("SredniaPredkoscWojewodzkieWMiescie", &C::SredniaPredkoscWojewodzkieWMiescie);
    p.String("TypDrogiGlownePrzelotoweWMiescie", &C::TypDrogiGlownePrzelotoweWMiescie);
    p.Float("SredniaPredkoscGlownePrzelotoweWMiescie", &C::SredniaPredkoscGlownePrzelotoweWMiescie);
    p.String("TypDrogiUliceIDrogiPozostaleWMiescie", &C::TypDrogiUliceIDrogiPozostaleWMiescie);
    p.Float("SredniaPredkoscUliceIDrogiPozostaleWMiescie", &C::SredniaPredkoscUliceIDrogiPozostaleWMiescie);
    p.String("TypDrogiKrajowe", &C::TypDrogiKrajowe);
    p.Float("SredniaPredkoscKrajowe", &C::SredniaPredkoscKrajowe);
    p.String("TypDrogiWojewodzkie", &C::TypDrogiWojewodzkie);
    p.Float("SredniaPredkoscWojewodzkie", &C::SredniaPredkoscWojewodzkie);
    p.String("TypDrogiWzaniejszeDrogiNienumerowaneUliceZbiorcze",
             &C::TypDrogiWzaniejszeDrogiNienumerowaneUliceZbiorcze);
    p.Float("SredniaPredkoscWzaniejszeDrogiNienumerowaneUliceZbiorcze",
            &C::SredniaPredkoscWzaniejszeDrogiNienumerowaneUliceZbiorcze);
    p.String("TypDrogiUliceiDrogiPozostale", &C::TypDrogiUliceiDrogiPozostale);
    p.Float("SredniaPredkoscUliceiDrogiPozostale", &C::SredniaPredkoscUliceiDrogiPozostale);
    // Names the field in which ReadRoadType looks for a road's type, so a change here takes effect
    // for links read afterwards.
    p.String("PoleTypuDrogi", &C::PoleTypuDrogi);
    p.String("PoleSredniejPredkosciDrogi", &C::PoleSredniejPredkosciDrogi);
}

namespace {

// Pointers to members let the separately named settings be read by row number.
struct TRoadTypeRow {
    std::string TParametryDrogTmp::*Code;
    double TParametryDrogTmp::*Speed;
    bool InTown;
};

// The order here is the row number taken by KodWiersza, PredkoscWiersza and WMiescieWiersza. Rows
// 2 to 5 are the in-town ones: row 2 gives TypDrogiKrajoweWMiescie with its speed and true. A row
// missing from the list would hold null member pointers, so LiczbaWierszy and the list must change
// together.
constexpr TRoadTypeRow kRows[TParametryDrogTmp::LiczbaWierszy] = {
    {&TParametryDrogTmp::TypDrogiAutostrady, &TParametryDrogTmp::SredniaPredkoscAutostrady, false},
    {&TParametryDrogTmp::TypDrogiEkspresowe, &TParametryDrogTmp::SredniaPredkoscEkspresowe, false},
    {&TParametryDrogTmp::TypDrogiKrajoweWMiescie, &TParametryDrogTmp::SredniaPredkoscKrajoweWMiescie, true},
    {&TParametryDrogTmp::TypDrogiWojewodzkieWMiescie, &TParametryDrogTmp::SredniaPredkoscWojewodzkieWMiescie, true},
    {&TParametryDrogTmp::TypDrogiGlownePrzelotoweWMiescie, &TParametryDrogTmp::SredniaPredkoscGlownePrzelotoweWMiescie,
     true},
    {&TParametryDrogTmp::TypDrogiUliceIDrogiPozostaleWMiescie,
     &TParametryDrogTmp::SredniaPredkoscUliceIDrogiPozostaleWMiescie, true},
    {&TParametryDrogTmp::TypDrogiKrajowe, &TParametryDrogTmp::SredniaPredkoscKrajowe, false},
    {&TParametryDrogTmp::TypDrogiWojewodzkie, &TParametryDrogTmp::SredniaPredkoscWojewodzkie, false},
    {&TParametryDrogTmp::TypDrogiWzaniejszeDrogiNienumerowaneUliceZbiorcze,
     &TParametryDrogTmp::SredniaPredkoscWzaniejszeDrogiNienumerowaneUliceZbiorcze, false},
    {&TParametryDrogTmp::TypDrogiUliceiDrogiPozostale, &TParametryDrogTmp::SredniaPredkoscUliceiDrogiPozostale, false},
};

} // namespace

// The row number is not checked here or in the two below: it must lie from 0 to LiczbaWierszy - 1.
const std::string& TParametryDrogTmp::KodWiersza(int i) const { return this->*kRows[i].Code; }
double TParametryDrogTmp::PredkoscWiersza(int i) const { return this->*kRows[i].Speed; }
bool TParametryDrogTmp::WMiescieWiersza(int i) { return kRows[i].InTown; }

// ---------------------------------------------------------------- reached links

TLinkOdleglosc* TLinkOdlegloscList::Dodaj(std::int32_t uid, double distance)
{
    // Items live in blocks of fixed size, so the pointer given to AddObject and to the caller
    // stays good while the list grows. A single vector would move its items when it reallocates.
    constexpr std::size_t kBlock = 4096;
    if (used_ == blocks_.size() * kBlock)
        blocks_.push_back(std::make_unique<TLinkOdleglosc[]>(kBlock));
    // The running number gives block and slot: item 4096 is slot 0 of block 1.
    TLinkOdleglosc* item = &blocks_[used_ / kBlock][used_ % kBlock];
    ++used_;
    *item = TLinkOdleglosc{uid, distance};
    AddObject(uid, item);
    return item;
}

// ---------------------------------------------------------------- the graph

TGIS_ShortestPath::TGIS_ShortestPath(TGIS_ViewerLink* viewer)
    : viewer_(viewer), roadTypes_(std::make_unique<TParametryDrogTmp>())
{
    // Also gives the type table its entry 0 and marks the base as not yet set, which the other
    // methods count on even before a network is loaded.
    ClearNetwork();
}

TGIS_ShortestPath::~TGIS_ShortestPath() = default;

// Null until a layer has been loaded.
TGIS_LayerVector* TGIS_ShortestPath::RoadLayer() const { return roads_.get(); }

void TGIS_ShortestPath::ClearNetwork()
{
    // Done while the graph is being emptied and before LoadNetwork destroys the layer. The layer
    // object itself stays in place here.
    if (roads_)
        roads_->RevertPieces();
    nodeCounter_ = 0;
    nodes_.Clear();
    links_.Clear();
    nodeKeys_.Clear();
    linkCount_ = 0;
    uidDense_.clear();
    uidSparse_.clear();
    typeTexts_.clear();
    typeIds_.clear();
    // The empty text takes id 0 straight after the tables are cleared, so a TypeId of 0 means a
    // road without a type. ReadRoadType relies on it.
    InternType(std::string());
    for (TFieldCache& f : typeField_)
        f = TFieldCache{};
    // The largest value stands for "no base yet". While loading, each link index is below it, so
    // AttachEnd records no piece ends, and RevertToRoads returns at once.
    baseLinks_ = baseNodes_ = std::numeric_limits<std::size_t>::max();
    baseNodeCounter_ = 0;
    removedBase_.clear();
    extendedNodes_.clear();
    linkBoxes_.clear();
    gridBuilt_ = false;
    cellStart_.clear();
    cellLinks_.clear();
    cellPieces_.clear();
    wideLinks_.clear();
    queryStamp_.clear();
    start_ = nullptr;
    // The targets themselves are kept. Only their pointers into the emptied node array are
    // dropped.
    for (auto& t : targets_)
        t->Node = nullptr;
    touchedNodes_.clear();
    touchedLinks_.clear();
    flaggedNodes_.clear();
    settleOrder_.clear();
    adjacencyBuilt_ = false;
    adjStart_.clear();
    ways_.clear();
    adjLinkUid_.clear();
    adjLinkEnds_.clear();
    adjLinkType_.clear();
    adjLinkLength_.clear();
    adjJunction_.clear();
    routeSteps_.clear();
    nodeChanged_.clear();
    changedNodes_.clear();
    search_.clear();
    linkMarks_.clear();
    compactHeap_.clear();
    compactRun_ = false;
}

void TGIS_ShortestPath::LoadNetwork(TGIS_LayerVector* layer)
{
    // The order matters: ClearNetwork still works on the old roads layer, which the next line
    // destroys.
    ClearNetwork();
    roads_.reset();
    source_ = layer;
    ground_ = TGIS_NetworkGround::OfLayer(layer);
    // Hundredths of a degree are a kilometre on the ground: in degrees ends
    // are one node when they agree to about a centimetre, as in metres.
    keyScale_ = ground_.IsGeographic() ? 1e5 * ground_.System().UnitDegrees : 1;
    if (!layer)
        return;
    // Created before the walk because AddLink stores this layer's pointer in each link, although
    // the shapes read below come from the source layer.
    roads_ = std::make_unique<TGIS_NetworkRoadLayer>(layer);
    TGIS_BusyPhase busy(this, viewer_, "Build routing");
    // The last uid serves only as the end of the progress scale, so it is not asked for when
    // nothing is reported.
    const int end = busy.Reporting() ? layer->GetLastUid() : 1;
    rejected_ = 0;
    {
        // Shapes whose coordinates no extent holds, and shapes without
        // geometry, are met too: they are counted, not passed by.
        TGIS_LayerVector::WholeLayerWalk whole(*layer, true);
        layer->MoveFirst(GisMaxExtent(), std::string(), true);
        while (!layer->Eof()) {
            TGIS_Shape* shape = layer->GetCurrentShape();
            if (shape) {
                // Stopping here keeps the links added so far, and they become the base below: a
                // stopped load leaves a partial but consistent graph.
                if (busy.Reporting() && busy.Shake(shape->Uid, end))
                    break;
                AddLink(shape);
            }
            layer->MoveNext();
        }
    }
    if (rejected_ > 0)
        ZapiszWLogu("Siec drog warstwy \"" + layer->Name() + "\": " + std::to_string(rejected_) +
                    " obiektow bez odcinka (punkty, obiekty puste, puste czesci lub zle wspolrzedne)");
    // From here on a link index of baseLinks_ or more means a piece. With 1000 roads loaded, links
    // 0 to 999 are roads and 1000 is the first piece. Nodes are divided the same way by
    // baseNodes_.
    baseLinks_ = links_.Size();
    baseNodes_ = nodes_.Size();
    baseNodeCounter_ = nodeCounter_;
    // One flag for each base node, none for nodes made by pieces: MarkChanged tells the two apart
    // by this size.
    nodeChanged_.assign(baseNodes_, 0);
    ResetSearch(true, true);
}

void TGIS_ShortestPath::ReweighLinks()
{
    if (!roads_)
        return;
    // Back to the roads as loaded: the pieces go, and the roads they
    // replaced come back to be weighed with the rest.
    ResetSearch(true, false);
    for (std::size_t i = 0; i < baseLinks_; ++i) {
        T_linkObject& link = links_[i];
        if (link.Removed)
            continue;
        // Both costs start from the length measured at loading. The handler may change either one,
        // and without a handler or a shape they stay equal to the length.
        double forward = link.Length, reverse = link.Length;
        if (OnLinkCost)
            if (TGIS_Shape* shape = roads_->GetShape(link.Uid))
                OnLinkCost(this, shape, forward, reverse);
        link.ForwardCost = forward;
        link.ReverseCost = reverse;
    }
    // The compact copy holds the old costs: made again at the next search.
    adjacencyBuilt_ = false;
}

// Decides whether a shape may become a link: it needs parts that each hold a point, coordinates
// within the bound, and a positive finite length. One empty part refuses the whole shape.
bool TGIS_ShortestPath::UsableLine(const TGIS_Shape* shape) const
{
    if (shape->IsEmpty)
        return false;
    const std::int32_t parts = shape->GetNumParts();
    if (parts < 1)
        return false;
    bool sane = true;
    for (std::int32_t p = 0; p < parts && sane; ++p) {
        if (shape->GetPartSize(p) < 1)
            return false;
        shape->ForEachPartPoint(p, [&](double x, double y) {
            // Comparisons with NaN are false, so written this way the test refuses NaN along with
            // values that are too large.
            sane = sane && std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate;
        });
    }
    if (!sane)
        return false;
    const double length = shape->Length();
    // Negated so that a NaN length is refused too. A line whose points all coincide has length 0
    // and fails here.
    if (!(length > 0 && std::isfinite(length)))
        return false;
    // In degrees a latitude beyond a pole has no length on the ground.
    return !ground_.IsGeographic() || std::isfinite(ground_.Length(*shape));
}

// Gives equal texts the same id, which is their position in typeTexts_. The strings sit behind
// pointers, so the RoadType pointer kept in each link stays good when the vector grows.
std::uint32_t TGIS_ShortestPath::InternType(const std::string& text)
{
    const auto it = typeIds_.find(text);
    if (it != typeIds_.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(typeTexts_.size());
    typeTexts_.push_back(std::make_unique<std::string>(text));
    typeIds_.emplace(text, id);
    return id;
}

// Leaves type at 0 when the shape has no layer, the layer has no such field, or the value is null
// or empty. An exception from reading the field passes through and is caught by AddLink.
bool TGIS_ShortestPath::ReadRoadType(TGIS_Shape* shape, std::uint32_t& type)
{
    type = 0;
    TGIS_LayerVector* layer = shape->Layer;
    if (!layer)
        return true;
    const std::string& name = roadTypes_->PoleTypuDrogi;
    TFieldCache* cache = nullptr;
    // The field's index is remembered for a pair of layer and field name, which spares a search by
    // name for each shape.
    for (TFieldCache& f : typeField_)
        if (f.Layer == layer && f.Name == name)
            cache = &f;
    if (!cache) {
        // The first miss fills slot 0 and later ones reuse slot 1, so two layers read in turn both
        // stay cached while the field name is unchanged. A negative index is cached too, so a
        // missing field is not searched for again.
        cache = typeField_[0].Layer ? &typeField_[1] : &typeField_[0];
        *cache = TFieldCache{layer, name, layer->FindField(name)};
    }
    if (cache->Index < 0)
        return true;
    const Variant value = shape->GetFieldExAt(cache->Index);
    if (value.IsNull() || value.IsEmpty())
        return true;
    const std::string text = value.AsString();
    if (!text.empty())
        type = InternType(text);
    return true;
}

// Files a link under its uid, in the flat table when the uid is small enough and in the map
// otherwise. Neither branch overwrites an entry, so of several links with the same uid the first
// one filed is the one found.
void TGIS_ShortestPath::RegisterUid(std::int32_t uid, std::uint32_t linkIndex)
{
    // With 1000 links, uids 0 to 1049575 go into the flat table. Negative uids and greater ones go
    // into the map, so one huge uid does not blow up the table.
    if (uid >= 0 && uid < static_cast<std::int64_t>(links_.Size()) + kDenseSlack) {
        // Grows by at least half, so rising uids do not cause a resize each time: at size 300, uid
        // 300 makes it 450 and not 301.
        if (static_cast<std::size_t>(uid) >= uidDense_.size())
            uidDense_.resize(std::max<std::size_t>(static_cast<std::size_t>(uid) + 1, uidDense_.size() * 3 / 2), kNone);
        if (uidDense_[static_cast<std::size_t>(uid)] == kNone)
            uidDense_[static_cast<std::size_t>(uid)] = linkIndex;
        return;
    }
    uidSparse_.emplace(uid, linkIndex);
}

// Takes the entry out only if it names this very link. Removing a link whose uid was filed for
// another one therefore leaves that other link findable.
void TGIS_ShortestPath::UnregisterUid(std::int32_t uid, std::uint32_t linkIndex)
{
    if (uid >= 0 && static_cast<std::size_t>(uid) < uidDense_.size() &&
        uidDense_[static_cast<std::size_t>(uid)] == linkIndex) {
        uidDense_[static_cast<std::size_t>(uid)] = kNone;
        return;
    }
    const auto it = uidSparse_.find(uid);
    if (it != uidSparse_.end() && it->second == linkIndex)
        uidSparse_.erase(it);
}

std::uint32_t TGIS_ShortestPath::LinkIndexOfUid(std::int32_t uid) const
{
    // The limit of the flat table rises with the number of links, so a uid filed in the map early
    // may now fall within the table's range. An empty slot is therefore no final answer, and the
    // map is asked as well.
    if (uid >= 0 && static_cast<std::size_t>(uid) < uidDense_.size() &&
        uidDense_[static_cast<std::size_t>(uid)] != kNone)
        return uidDense_[static_cast<std::size_t>(uid)];
    const auto it = uidSparse_.find(uid);
    return it == uidSparse_.end() ? kNone : it->second;
}

// Gives the node for a point, made on first sight of its key, and counts one more road end on it.
// A node keeps the coordinates of the first point that had its key, and later ends with the same
// key join there even if they differ slightly.
T_nodeObject* TGIS_ShortestPath::NodeAt(const TGIS_Point& point)
{
    std::uint32_t i = nodeKeys_.Find(KeyOf(point));
    if (i == TNodeKeyIndex::None) {
        i = static_cast<std::uint32_t>(nodes_.Size());
        T_nodeObject& node = nodes_.Append();
        // Ids start at 1 and rise with the array, so Id - 1 is the node's index. Much of the code
        // depends on this, and RevertToRoads keeps it true by putting the counter back when it
        // truncates the nodes.
        node.Id = ++nodeCounter_;
        node.X = point.X;
        node.Y = point.Y;
        nodeKeys_.Insert(KeyOf(point), i);
    }
    T_nodeObject& node = nodes_[i];
    ++node.Degree;
    return &node;
}

// Not a plain lookup: each call also raises the node's degree by one, even if no link follows.
T_nodeObject* TGIS_ShortestPath::GetOrCreateNode(const TGIS_Point& point) { return NodeAt(point); }

// Looks the point up by the same key as NodeAt but creates nothing and counts nothing. Null means
// no node is there.
T_nodeObject* TGIS_ShortestPath::FindNode(const TGIS_Point& point)
{
    const std::uint32_t i = nodeKeys_.Find(KeyOf(point));
    return i == TNodeKeyIndex::None ? nullptr : &nodes_[i];
}

// Appends a road end to the node's list. An end is a number, twice the link's index plus 0 for its
// start or 1 for its end, so link 5 has ends 10 and 11. The list runs through NextEnd of the links
// themselves: if end 14 follows end 10, then links_[5].NextEnd[0] is 14.
void TGIS_ShortestPath::AttachEnd(T_nodeObject* node, std::uint32_t end)
{
    links_[end >> 1].NextEnd[end & 1] = kNoEnd;
    if (node->LastEnd == kNoEnd)
        node->FirstEnd = end;
    else
        links_[node->LastEnd >> 1].NextEnd[node->LastEnd & 1] = end;
    // Appending at the tail keeps the ends of pieces behind those of the loaded roads.
    // RevertToRoads needs that order to take them off with a single cut.
    node->LastEnd = end;
    // Only a piece hanging on a base node is noted. A node made for a piece disappears whole at
    // the reset and needs no repair.
    if ((end >> 1) >= baseLinks_ && static_cast<std::size_t>(node->Id - 1) < baseNodes_) {
        extendedNodes_.push_back(static_cast<std::uint32_t>(node->Id - 1));
        MarkChanged(node);
    }
}

// Notes a base node whose links no longer match the compact copy. The flag keeps the list free of
// repeats, and the list lets a reset clear just these flags and not the whole array.
void TGIS_ShortestPath::MarkChanged(const T_nodeObject* node)
{
    const auto i = static_cast<std::size_t>(node->Id - 1);
    if (i < nodeChanged_.size() && !nodeChanged_[i]) {
        nodeChanged_[i] = 1;
        changedNodes_.push_back(static_cast<std::uint32_t>(i));
    }
}

// Lays the base graph out in flat arrays, in two passes over the nodes' lists: the first counts
// ends to find where each node's ways begin, the second fills them in the same order. Nodes with
// 2, 0 and 3 ends give adjStart_ 0, 2, 2, 5, so node i owns the ways from adjStart_[i] up to
// adjStart_[i + 1].
void TGIS_ShortestPath::BuildAdjacency()
{
    // Every road as loaded, the removed ones too: a reset puts them back,
    // and their nodes are walked through the objects until then.
    const std::size_t nodes = baseNodes_;
    adjStart_.assign(nodes + 1, 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        adjStart_[i] = static_cast<std::uint32_t>(entries);
        for (std::uint32_t e = nodes_[i].FirstEnd; e != kNoEnd; e = links_[e >> 1].NextEnd[e & 1])
            if ((e >> 1) < baseLinks_)
                ++entries;
    }
    adjStart_[nodes] = static_cast<std::uint32_t>(entries);
    ways_.resize(entries);
    std::size_t k = 0;
    for (std::size_t i = 0; i < nodes; ++i)
        for (std::uint32_t e = nodes_[i].FirstEnd; e != kNoEnd; e = links_[e >> 1].NextEnd[e & 1]) {
            if ((e >> 1) >= baseLinks_)
                continue;
            const T_linkObject& link = links_[e >> 1];
            TWay& way = ways_[k];
            way.Link = e >> 1;
            if (link.StartNode == link.EndNode) {
                // A loop: the way out is the first usable of its two costs.
                way.Target = static_cast<std::uint32_t>(i);
                // A negative cost marks a direction that cannot be used. A loop stands twice in
                // its node's list, so it yields two equal ways.
                way.Cost = link.ForwardCost < 0 ? link.ReverseCost : link.ForwardCost;
            } else {
                // An even end is the link's start: leaving there leads to the end node at the
                // forward cost, and an odd end is the reverse.
                const bool fromStart = (e & 1) == 0;
                way.Target = static_cast<std::uint32_t>((fromStart ? link.EndNode : link.StartNode)->Id - 1);
                way.Cost = fromStart ? link.ForwardCost : link.ReverseCost;
            }
            ++k;
        }
    adjLinkUid_.resize(baseLinks_);
    adjLinkEnds_.resize(baseLinks_ * 2);
    adjLinkType_.resize(baseLinks_);
    adjLinkLength_.resize(baseLinks_);
    for (std::size_t i = 0; i < baseLinks_; ++i) {
        const T_linkObject& link = links_[i];
        adjLinkUid_[i] = link.Uid;
        // Slots 2i and 2i + 1 follow the numbering of road ends, so an end's number is also its
        // index here.
        adjLinkEnds_[2 * i] = static_cast<std::uint32_t>(link.StartNode->Id - 1);
        adjLinkEnds_[2 * i + 1] = static_cast<std::uint32_t>(link.EndNode->Id - 1);
        adjLinkType_[i] = link.TypeId;
        adjLinkLength_[i] = link.Length;
    }
    // The junction marks as loaded: every road end in a node's list, the
    // removed ones too, is one of its ways. A node whose links changed since
    // is read through its object.
    adjJunction_.resize(nodes);
    // Three or more road ends make a junction, while two only join one road to the next. A loop
    // counts twice, so a loop with one more road on its node is a junction.
    for (std::size_t i = 0; i < nodes; ++i)
        adjJunction_[i] = adjStart_[i + 1] - adjStart_[i] >= 3 ? 1 : 0;
    adjacencyBuilt_ = true;
}

// Appends the shape as a link and ties it to its nodes, uid table, box and, once built, the grid.
// Null has two meanings: the shape was refused, or the link was added but its road type could not
// be read. A caller that needs the link in the second case must look it up by uid, as AddPiece
// does.
T_linkObject* TGIS_ShortestPath::AddLink(TGIS_Shape* shape)
{
    if (!shape || !UsableLine(shape)) {
        ++rejected_;
        return nullptr;
    }
    const auto index = static_cast<std::uint32_t>(links_.Size());
    T_linkObject& link = links_.Append();
    link.Index = index;
    link.Layer = roads_.get();
    link.Uid = shape->Uid;
    RegisterUid(link.Uid, index);

    // A road of several parts becomes one link, from the first point of its first part to the last
    // point of its last part. Gaps between the parts make no nodes.
    const std::int32_t lastPart = shape->GetNumParts() - 1;
    const TGIS_Point first = shape->GetPoint(0, 0);
    const TGIS_Point last = shape->GetPoint(lastPart, shape->GetPartSize(lastPart) - 1);
    // Links keep plain pointers to their nodes, so nodes_ must not move its items when it grows.
    link.StartNode = NodeAt(first);
    AttachEnd(link.StartNode, index * 2);
    link.EndNode = NodeAt(last);
    AttachEnd(link.EndNode, index * 2 + 1);

    // The length on the ground is the default cost in both directions and is also kept by itself,
    // so ReweighLinks can start from it again.
    const double length = ground_.Length(*shape);
    double forward = length, reverse = length;
    if (OnLinkCost)
        OnLinkCost(this, shape, forward, reverse);
    link.ForwardCost = forward;
    link.ReverseCost = reverse;
    link.Length = length;
    link.Visited = 0;
    ++linkCount_;

    const TGIS_Extent box = shape->GetExtent();
    // linkBoxes_ runs parallel to links_: exactly one box is added for each link, at the same
    // index.
    linkBoxes_.push_back(TBox{Down(box.XMin), Down(box.YMin), Up(box.XMax), Up(box.YMax)});
    // A grid that is already built has its cells packed and takes late links through GridInsert.
    // Without a grid nothing is due, as BuildGrid will read the box.
    if (gridBuilt_)
        GridInsert(index);

    // The type is read last, so a failure leaves a complete link of type 0 in the graph.
    std::uint32_t type = 0;
    bool read = true;
    try {
        read = ReadRoadType(shape, type);
    } catch (const std::exception&) {
        read = false;
        type = 0;
    }
    link.TypeId = type;
    link.RoadType = typeTexts_[type].get();
    return read ? &link : nullptr;
}

T_linkObject* TGIS_ShortestPath::FindLinkByUid(std::int32_t uid) const
{
    const std::uint32_t i = LinkIndexOfUid(uid);
    return i == kNone ? nullptr : const_cast<T_linkObject*>(&links_[i]);
}

// Goes by uid alone, so a shape of the source layer and one of the roads layer with the same uid
// find the same link.
T_linkObject* TGIS_ShortestPath::FindLink(const TGIS_Shape* shape) const
{
    return shape ? FindLinkByUid(shape->Uid) : nullptr;
}

void TGIS_ShortestPath::RemoveLink(const TGIS_Shape* shape)
{
    if (shape)
        RemoveLinkByUid(shape->Uid);
}

void TGIS_ShortestPath::RemoveLinkByUid(std::int32_t uid)
{
    // An unknown or already removed uid changes nothing, since a removed link has left the uid
    // tables.
    const std::uint32_t i = LinkIndexOfUid(uid);
    if (i == kNone)
        return;
    T_linkObject& link = links_[i];
    // The link stays in its nodes' lists, passed over, so that a reset can
    // put it back in its place.
    link.Removed = true;
    // A loop has the same node at both ends and so takes two off its degree, matching the two that
    // NodeAt added.
    --link.StartNode->Degree;
    --link.EndNode->Degree;
    MarkChanged(link.StartNode);
    MarkChanged(link.EndNode);
    UnregisterUid(uid, i);
    --linkCount_;
    // Only roads of the base have to come back. A removed piece is cut off with the other pieces.
    if (i < baseLinks_)
        removedBase_.push_back(i);
}

std::vector<T_linkObject*> TGIS_ShortestPath::NodeLinks(const T_nodeObject* node) const
{
    std::vector<T_linkObject*> out;
    // The const is cast away because ForEachLink is not const. The function passed to it only
    // collects the pointers.
    const_cast<TGIS_ShortestPath*>(this)->ForEachLink(node, [&](T_linkObject* l) { out.push_back(l); });
    return out;
}

std::size_t TGIS_ShortestPath::MemoryBytes() const
{
    // Vectors are counted by capacity, since they hold their reserved room whether or not it is
    // filled.
    std::size_t bytes = nodes_.MemoryBytes() + links_.MemoryBytes() + nodeKeys_.MemoryBytes();
    bytes += uidDense_.capacity() * sizeof(std::uint32_t) + uidSparse_.size() * 32;
    bytes += linkBoxes_.capacity() * sizeof(TBox);
    bytes += (cellStart_.capacity() + cellLinks_.capacity() + wideLinks_.capacity() + queryStamp_.capacity()) *
             sizeof(std::uint32_t);
    bytes += (touchedNodes_.capacity() + touchedLinks_.capacity() + flaggedNodes_.capacity()) * sizeof(std::uint32_t);
    bytes += settleOrder_.capacity() * sizeof(void*);
    bytes += (adjStart_.capacity() + adjLinkUid_.capacity() + adjLinkEnds_.capacity() + changedNodes_.capacity() +
              adjLinkType_.capacity()) *
                 sizeof(std::uint32_t) +
             ways_.capacity() * sizeof(TWay) + search_.capacity() * sizeof(TNodeState) + nodeChanged_.capacity() +
             linkMarks_.capacity() + compactHeap_.capacity() * sizeof(TCompactEntry) +
             adjLinkLength_.capacity() * sizeof(double) + adjJunction_.capacity() +
             routeSteps_.capacity() * sizeof(TRouteStep);
    for (const auto& [cell, list] : cellPieces_)
        bytes += 48 + list.capacity() * sizeof(std::uint32_t);
    return bytes;
}

// ---------------------------------------------------------------- pieces

std::unique_ptr<TGIS_Shape> TGIS_ShortestPath::RoadCopy(std::int32_t uid)
{
    // Gives the caller a copy of its own to cut, which outlives the deletion of the road. Null
    // when nothing is loaded or the road is missing or deleted.
    if (!roads_)
        return nullptr;
    const TGIS_Shape* shape = roads_->GetShape(uid);
    if (!shape || shape->IsDeleted)
        return nullptr;
    std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
    copy->Unmap();
    // Detached: what the geometry engine does to a copy of a shape of the
    // user's layer (and to the copies it makes of it) would mark that layer
    // changed.
    copy->Layer = nullptr;
    copy->FieldValues.reset();
    return copy;
}

// Stores a part of a road in the roads layer, which gives it a uid, and then links it like a
// loaded road. Null when the layer takes no shape or the line is refused, for instance because it
// has no length.
T_linkObject* TGIS_ShortestPath::AddPiece(const TGIS_Shape& piece, std::int32_t originalUid)
{
    const TGIS_Shape* added = roads_->AddPiece(piece, originalUid);
    if (!added)
        return nullptr;
    const std::int32_t uid = added->Uid;
    AddLink(roads_->GetShape(uid));
    // Looked up by uid because AddLink also returns null for a link it did add when the type could
    // not be read.
    return FindLinkByUid(uid);
}

// Replaces a road by two pieces meeting at the cut. It works on part 0 and expects a segment
// number from 0 to n - 2, where segment i runs from point i to point i + 1. On false nothing has
// been changed.
bool TGIS_ShortestPath::CutRoad(const TGIS_Shape& road, std::int32_t uid, std::int32_t segment, const TGIS_Point& cut,
                                T_linkObject*& pieceA, T_linkObject*& pieceB)
{
    pieceA = pieceB = nullptr;
    const std::int32_t n = road.GetPartSize(0);
    if (n < 2 || segment < 0 || segment > n - 2)
        return false;
    const std::string key = KeyText(cut);
    // A cut with the key of an end would fall on the node already there and leave one piece with
    // next to no length.
    if (key == KeyText(road.GetPoint(0, 0)) || key == KeyText(road.GetPoint(0, n - 1)))
        return false;
    // With points P0 to P3, segment 1 and cut C, a becomes P0 P1 C and b becomes C P2 P3.
    std::vector<TGIS_Point> a, b;
    for (std::int32_t i = 0; i <= segment; ++i)
        a.push_back(road.GetPoint(0, i));
    a.push_back(cut);
    b.push_back(cut);
    for (std::int32_t i = segment + 1; i < n; ++i)
        b.push_back(road.GetPoint(0, i));
    const std::unique_ptr<TGIS_Shape> lineA = Line(a), lineB = Line(b);
    pieceA = AddPiece(*lineA, uid);
    pieceB = AddPiece(*lineB, uid);
    RemoveLinkByUid(uid);
    roads_->DeleteShape(uid);
    // True says the road was replaced, not that both pieces exist: either may be null if AddPiece
    // refused it.
    return true;
}

// Undoes each cut and removal since loading, leaving the links and nodes of the base. References
// to pieces are taken out first, then the counts are put right, and only then are the arrays
// truncated, because the earlier steps still read the pieces.
void TGIS_ShortestPath::RevertToRoads()
{
    if (!roads_ || baseLinks_ == std::numeric_limits<std::size_t>::max())
        return;
    // The removed list is checked as well as the sizes, because removing a road changes neither
    // array's length.
    if (links_.Size() == baseLinks_ && nodes_.Size() == baseNodes_ && removedBase_.empty())
        return;
    // The search results may name pieces: they go first.
    ResetSearchState();
    settleOrder_.clear();
    std::erase_if(flaggedNodes_, [&](std::uint32_t n) { return n >= baseNodes_; });
    // The start and the targets stay if they stand on base nodes. On a node made for a piece they
    // would point into the part cut off below.
    if (start_ && static_cast<std::size_t>(start_->Id - 1) >= baseNodes_)
        start_ = nullptr;
    for (auto& t : targets_)
        if (t->Node && static_cast<std::size_t>(t->Node->Id - 1) >= baseNodes_)
            t->Node = nullptr;

    // Cut the pieces' ends off the roads' nodes: they follow every road end.
    std::sort(extendedNodes_.begin(), extendedNodes_.end());
    // A node is noted once for each piece end it received. One visit is enough to repair it.
    extendedNodes_.erase(std::unique(extendedNodes_.begin(), extendedNodes_.end()), extendedNodes_.end());
    for (const std::uint32_t n : extendedNodes_) {
        T_nodeObject& node = nodes_[n];
        std::uint32_t previous = kNoEnd;
        // Walks to the first end that belongs to a piece and ends the list before it. With 1000
        // base links, the list 4, 9, 2000, 2003 is cut after 9, since end 2000 belongs to link
        // 1000, and LastEnd becomes 9.
        for (std::uint32_t e = node.FirstEnd; e != kNoEnd; e = links_[e >> 1].NextEnd[e & 1]) {
            if ((e >> 1) >= baseLinks_) {
                if (previous == kNoEnd)
                    node.FirstEnd = kNoEnd;
                else
                    links_[previous >> 1].NextEnd[previous & 1] = kNoEnd;
                node.LastEnd = previous;
                break;
            }
            previous = e;
        }
    }
    for (std::size_t i = baseLinks_; i < links_.Size(); ++i) {
        T_linkObject& link = links_[i];
        // A piece removed earlier has already given back its uid, its count and its degrees in
        // RemoveLinkByUid. Doing it twice would make the numbers wrong.
        if (!link.Removed) {
            UnregisterUid(link.Uid, static_cast<std::uint32_t>(i));
            --linkCount_;
            if (static_cast<std::size_t>(link.StartNode->Id - 1) < baseNodes_)
                --link.StartNode->Degree;
            if (static_cast<std::size_t>(link.EndNode->Id - 1) < baseNodes_)
                --link.EndNode->Degree;
        }
    }
    for (const std::uint32_t i : removedBase_) {
        T_linkObject& link = links_[i];
        // A road already back in place is passed over, so its ends are not counted twice.
        if (!link.Removed)
            continue;
        link.Removed = false;
        ++link.StartNode->Degree;
        ++link.EndNode->Degree;
        RegisterUid(link.Uid, i);
        ++linkCount_;
    }
    removedBase_.clear();
    extendedNodes_.clear();
    for (const std::uint32_t n : changedNodes_)
        nodeChanged_[n] = 0;
    changedNodes_.clear();
    // The pieces' compact state goes with them (it holds the reset values).
    if (search_.size() > baseNodes_)
        search_.resize(baseNodes_);
    if (linkMarks_.size() > baseLinks_)
        linkMarks_.resize(baseLinks_);
    // The keys are worked out from the nodes' coordinates, so they must go before the nodes do. A
    // key left behind would lead to an index past the end, or later to a different node.
    for (std::size_t i = baseNodes_; i < nodes_.Size(); ++i)
        nodeKeys_.Erase(KeyOf(GisPoint(nodes_[i].X, nodes_[i].Y)));
    nodes_.Truncate(baseNodes_);
    nodeCounter_ = baseNodeCounter_;
    links_.Truncate(baseLinks_);
    linkBoxes_.resize(baseLinks_);
    cellPieces_.clear();
    std::erase_if(wideLinks_, [&](std::uint32_t i) { return i >= baseLinks_; });
    // A grid built while pieces existed has their indices packed into its cells and must be made
    // anew. One built before names no piece there and is kept.
    if (gridLinks_ > baseLinks_)
        gridBuilt_ = false;
    roads_->RevertPieces();
}

// ---------------------------------------------------------------- the links' grid

void TGIS_ShortestPath::BuildGrid()
{
    // Sorts the live links into square cells, packed in one array with a start offset for each
    // cell. It is made in two passes, counting and then filling, like the compact graph.
    const std::size_t n = links_.Size();
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    double sides = 0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (links_[i].Removed)
            continue;
        const TBox& b = linkBoxes_[i];
        xmin = std::min<double>(xmin, b.XMin);
        ymin = std::min<double>(ymin, b.YMin);
        xmax = std::max<double>(xmax, b.XMax);
        ymax = std::max<double>(ymax, b.YMax);
        // Sums the longer side of each box, from which the typical size of a road is taken below.
        sides += std::max<double>(static_cast<double>(b.XMax) - b.XMin, static_cast<double>(b.YMax) - b.YMin);
        ++counted;
    }
    gridBuilt_ = true;
    gridLinks_ = n;
    cellStart_.clear();
    cellLinks_.clear();
    cellPieces_.clear();
    wideLinks_.clear();
    if (counted == 0 || !std::isfinite(xmax - xmin) || !std::isfinite(ymax - ymin)) {
        // Nothing to place, or a spread no cell size serves: every link is
        // looked at by every query.
        gridCols_ = gridRows_ = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!links_[i].Removed)
                wideLinks_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    gridExtent_ = GisExtent(xmin, ymin, xmax, ymax);
    const double width = xmax - xmin, height = ymax - ymin;
    // About one cell per link, and no smaller than the typical road, so that
    // a road covers few cells.
    double cell = std::sqrt(width * height / static_cast<double>(counted));
    // The floor is half the mean longer side. For 100 links over 1000 by 1000 the first guess is
    // 100, and if the longer sides average 300 the cell becomes 150.
    cell = std::max(cell, sides / static_cast<double>(counted) / 2);
    if (!(cell > 0))
        cell = std::max({width, height, 1.0}) / static_cast<double>(counted);
    // Keeps the table in proportion to the links when they lie in a thin strip. For 100 links the
    // limit is 416 cells: a strip 1000 wide and 0 high with cell 1 would take 1001, so the cell
    // grows through 1.5 and 2.25 to 3.375, which takes 297.
    const double maxCells = 4.0 * static_cast<double>(counted) + 16;
    while (std::floor(width / cell + 1) * std::floor(height / cell + 1) > maxCells)
        cell *= 1.5;
    cellSize_ = cell;
    // The extra column holds a box edge lying exactly on the far side of the extent.
    gridCols_ = static_cast<std::int64_t>(width / cell) + 1;
    gridRows_ = static_cast<std::int64_t>(height / cell) + 1;

    const std::size_t cells = static_cast<std::size_t>(gridCols_ * gridRows_);
    cellStart_.assign(cells + 1, 0);
    // Gives the columns and rows a box covers and says whether they are at most 16 cells. A larger
    // link goes to wideLinks_ instead of being copied into many cells. Both passes must use this
    // same test, or the filling would not fit the counts.
    auto range = [&](const TBox& b, std::int64_t& c0, std::int64_t& c1, std::int64_t& r0, std::int64_t& r1) {
        c0 = static_cast<std::int64_t>((b.XMin - xmin) / cell);
        c1 = static_cast<std::int64_t>((b.XMax - xmin) / cell);
        r0 = static_cast<std::int64_t>((b.YMin - ymin) / cell);
        r1 = static_cast<std::int64_t>((b.YMax - ymin) / cell);
        c0 = std::clamp<std::int64_t>(c0, 0, gridCols_ - 1);
        c1 = std::clamp<std::int64_t>(c1, 0, gridCols_ - 1);
        r0 = std::clamp<std::int64_t>(r0, 0, gridRows_ - 1);
        r1 = std::clamp<std::int64_t>(r1, 0, gridRows_ - 1);
        return (c1 - c0 + 1) * (r1 - r0 + 1) <= 16;
    };
    std::int64_t c0, c1, r0, r1;
    for (std::size_t i = 0; i < n; ++i) {
        if (links_[i].Removed)
            continue;
        if (!range(linkBoxes_[i], c0, c1, r0, r1))
            continue;
        // Counts go one slot to the right, so that the running sum leaves each cell's start in its
        // own slot: counts of 2, 0 and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                ++cellStart_[static_cast<std::size_t>(r * gridCols_ + c) + 1];
    }
    for (std::size_t c = 0; c < cells; ++c)
        cellStart_[c + 1] += cellStart_[c];
    cellLinks_.resize(cellStart_[cells]);
    // The next free place in each cell, moved on as links are written. cellStart_ itself must keep
    // the starts.
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (links_[i].Removed)
            continue;
        if (!range(linkBoxes_[i], c0, c1, r0, r1)) {
            wideLinks_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                cellLinks_[fill[static_cast<std::size_t>(r * gridCols_ + c)]++] = static_cast<std::uint32_t>(i);
    }
}

// Places a link added after the grid was built. The packed cells have no room for it, so it goes
// into lists of its own, kept under the same cell number, row times columns plus column.
void TGIS_ShortestPath::GridInsert(std::uint32_t linkIndex)
{
    const TBox& b = linkBoxes_[linkIndex];
    if (gridCols_ == 0) {
        wideLinks_.push_back(linkIndex);
        return;
    }
    const double xmin = gridExtent_.XMin, ymin = gridExtent_.YMin;
    auto col = [&](double x) {
        // Clamped while still a double, because a value far outside could not be held by the
        // integer type. A box reaching past the grid lands in its border cells.
        const double c = std::floor((x - xmin) / cellSize_);
        return static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(gridCols_ - 1)));
    };
    auto row = [&](double y) {
        const double r = std::floor((y - ymin) / cellSize_);
        return static_cast<std::int64_t>(std::clamp(r, 0.0, static_cast<double>(gridRows_ - 1)));
    };
    const std::int64_t c0 = col(b.XMin), c1 = col(b.XMax), r0 = row(b.YMin), r1 = row(b.YMax);
    // The same limit of 16 cells as in BuildGrid.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 16) {
        wideLinks_.push_back(linkIndex);
        return;
    }
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c)
            cellPieces_[r * gridCols_ + c].push_back(linkIndex);
}

// Collects the live links whose boxes meet the extent, touching included, each once and in order
// of uid. These are candidates only: a box may meet the extent where the road itself does not.
void TGIS_ShortestPath::QueryLinks(const TGIS_Extent& extent, std::vector<std::uint32_t>& out)
{
    out.clear();
    if (!gridBuilt_)
        BuildGrid();
    if (queryStamp_.size() < links_.Size())
        queryStamp_.resize(links_.Size(), 0);
    // A link can lie in several cells, and the stamp of the current query marks those already
    // looked at without clearing an array each time. When the counter wraps to 0 the old stamps
    // could match again, so they are wiped and counting restarts at 1.
    if (++stamp_ == 0) {
        std::fill(queryStamp_.begin(), queryStamp_.end(), 0);
        stamp_ = 1;
    }
    auto consider = [&](std::uint32_t i) {
        if (i >= links_.Size() || queryStamp_[i] == stamp_)
            return;
        queryStamp_[i] = stamp_;
        const TBox& b = linkBoxes_[i];
        if (links_[i].Removed || b.XMin > extent.XMax || b.XMax < extent.XMin || b.YMin > extent.YMax ||
            b.YMax < extent.YMin)
            return;
        out.push_back(i);
    };
    if (gridCols_ > 0) {
        const double xmin = gridExtent_.XMin, ymin = gridExtent_.YMin;
        auto clampCell = [](double v, std::int64_t count) {
            return static_cast<std::int64_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(count - 1)));
        };
        // An extent that misses the grid skips the cells, which clamping would otherwise turn into
        // a search of the border. The wide links are still looked at below.
        if (!(extent.XMax < gridExtent_.XMin || extent.XMin > gridExtent_.XMax || extent.YMax < gridExtent_.YMin ||
              extent.YMin > gridExtent_.YMax)) {
            const std::int64_t c0 = clampCell((extent.XMin - xmin) / cellSize_, gridCols_);
            const std::int64_t c1 = clampCell((extent.XMax - xmin) / cellSize_, gridCols_);
            const std::int64_t r0 = clampCell((extent.YMin - ymin) / cellSize_, gridRows_);
            const std::int64_t r1 = clampCell((extent.YMax - ymin) / cellSize_, gridRows_);
            for (std::int64_t r = r0; r <= r1; ++r)
                for (std::int64_t c = c0; c <= c1; ++c) {
                    const std::size_t cell = static_cast<std::size_t>(r * gridCols_ + c);
                    for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k)
                        consider(cellLinks_[k]);
                }
            // Links placed by GridInsert are kept apart from the packed cells, so the same cells
            // are gone through a second time.
            if (!cellPieces_.empty())
                for (std::int64_t r = r0; r <= r1; ++r)
                    for (std::int64_t c = c0; c <= c1; ++c) {
                        const auto it = cellPieces_.find(r * gridCols_ + c);
                        if (it != cellPieces_.end())
                            for (const std::uint32_t i : it->second)
                                consider(i);
                    }
        }
    }
    for (const std::uint32_t i : wideLinks_)
        consider(i);
    // The layer's own order: its shapes by uid, the pieces after them.
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return links_[a].Uid < links_[b].Uid; });
}

// ---------------------------------------------------------------- snapping

T_nodeObject* TGIS_ShortestPath::FindNearestNode(const TGIS_Point& point, double radius)
{
    // Works in three steps: a circle is doubled until it meets an accepted road, the nearest
    // accepted road of that last query is picked, and that road is cut at the point. A successful
    // call can therefore change the graph and the roads layer. A point that is not finite gets
    // null.
    if (!roads_ || !std::isfinite(point.X) || !std::isfinite(point.Y))
        return nullptr;
    // A radius that is no positive number would never grow.
    double r = radius > 0 && std::isfinite(radius) ? radius : 500;
    const TGIS_Extent layerExtent = roads_->Extent;
    const double width = layerExtent.XMax - layerExtent.XMin;
    const double height = layerExtent.YMax - layerExtent.YMin;
    if (!std::isfinite(width) || !std::isfinite(height))
        return nullptr;
    if (!gridBuilt_)
        BuildGrid();
    // Once the circle holds every link, growing it finds nothing new.
    double reachAll = 0;
    // Takes the farthest corner of the grid from the point. Without cells there is no such bound,
    // and the size of the layer alone ends the growth.
    if (gridCols_ > 0)
        for (const double x : {gridExtent_.XMin, gridExtent_.XMax})
            for (const double y : {gridExtent_.YMin, gridExtent_.YMax})
                reachAll = std::max(reachAll, Distance(point, GisPoint(x, y)));
    else
        reachAll = std::numeric_limits<double>::infinity();

    TGIS_ShapePoint centre;
    centre.AddPart();
    centre.AddPoint(point);
    TGIS_Topology topology;
    std::vector<std::uint32_t> query;
    std::size_t candidate = 0;
    bool found = false;
    // Half-angle of the circle's sides: within r·cos of it a road surely
    // meets the polygon that stands for the circle.
    const double inner = std::cos(std::numbers::pi / 36) * (1 - 1e-9);
    // Roads are accepted unless the handler says otherwise. It is asked again when the nearest
    // road is picked, so it can be called more than once for the same road.
    auto accepted = [&](TGIS_Shape* shape) {
        bool accept = true;
        if (OnLinkAccept)
            OnLinkAccept(this, shape, accept);
        return accept;
    };
    // The double range allows about 2100 doublings; never more are tried.
    for (int round = 0; round < 2200 && std::isfinite(r); ++round) {
        QueryLinks(GisExtent(point.X - r, point.Y - r, point.X + r, point.Y + r), query);
        if (!query.empty()) {
            std::unique_ptr<TGIS_Shape> buffer;
            for (std::size_t k = 0; k < query.size() && !found; ++k) {
                TGIS_Shape* shape = roads_->GetShape(links_[query[k]].Uid);
                if (!shape)
                    continue;
                const double d = shape->Distance(point, 0);
                // Written so that a NaN distance is refused as well.
                if (!(d <= r))
                    continue;
                // At a radius of 500 a road within about 498.1 is taken by its distance alone.
                // Only the thin ring from there to 500 needs the costlier polygon test.
                bool meets = d <= r * inner;
                if (!meets) {
                    // The circle is built when the first road in the ring turns up, and is then
                    // shared by the others of this round.
                    if (!buffer) {
                        buffer = topology.BufferShape(&centre, 9, std::fabs(r), false);
                        if (buffer)
                            topology.SetReferenceShape(buffer.get());
                    }
                    shape = roads_->GetShape(links_[query[k]].Uid);
                    meets = buffer && shape && topology.Intersects(buffer.get(), shape);
                }
                if (meets && accepted(roads_->GetShape(links_[query[k]].Uid))) {
                    candidate = k;
                    found = true;
                }
            }
            // The topology object outlives the circle, so its reference is dropped before the
            // circle is destroyed at the end of this block.
            topology.SetReferenceShape(nullptr);
        }
        if (found)
            break;
        if (r > reachAll * 2)
            break;
        // Growth stops once the radius has passed both sides of the layer. With sides of 3000 and
        // 1000 and a start of 500, the radii tried are 500, 1000, 2000 and 4000. A point much
        // farther from the roads than that gets null.
        if (r <= width || r <= height)
            r *= 2;
        else
            break;
    }
    if (!found)
        return nullptr;

    std::int32_t nearestUid = links_[query[candidate]].Uid;
    double best = std::numeric_limits<double>::infinity();
    // Links before the candidate failed the circle test or were turned down, so the comparison
    // starts at it. The strict test below leaves a tie with the lower uid, as the query is in that
    // order.
    for (std::size_t k = candidate; k < query.size(); ++k) {
        TGIS_Shape* shape = roads_->GetShape(links_[query[k]].Uid);
        if (!shape || !accepted(shape))
            continue;
        shape = roads_->GetShape(links_[query[k]].Uid);
        const double d = shape->Distance(point, 0);
        if (d < best) {
            best = d;
            nearestUid = shape->Uid;
        }
    }
    return SplitAtNearestPoint(nearestUid, point);
}

// Cuts the road at the place nearest to the point and returns a node there. It first tries to
// split with a line from that place to the point, then cuts at the place itself, and if neither
// works leaves the road whole and returns one of its ends.
T_nodeObject* TGIS_ShortestPath::SplitAtNearestPoint(std::int32_t uid, const TGIS_Point& point)
{
    // The copy is needed because the road is deleted from the layer once its pieces are in.
    const std::unique_ptr<TGIS_Shape> road = RoadCopy(uid);
    T_linkObject* link = FindLinkByUid(uid);
    if (!road || !link)
        return nullptr;
    TGIS_Point foot{};
    double best = std::numeric_limits<double>::infinity();
    std::int32_t footPart = -1;
    for (std::int32_t p = 0; p < road->GetNumParts(); ++p) {
        TGIS_Point nearest{};
        const double d = road->DistanceToPart(point, p, 0, nearest);
        // Parts are compared strictly, so at equal distance the first one keeps the foot point.
        if (d < best) {
            best = d;
            foot = nearest;
            footPart = p;
        }
    }
    // Measures to the point asked for, not to the foot, and on a tie gives the end node. After a
    // cut the new node is an end of the piece, so it is usually the one returned.
    auto nearerEnd = [&](const T_linkObject* l) {
        const double ds = Distance(point, GisPoint(l->StartNode->X, l->StartNode->Y));
        const double de = Distance(point, GisPoint(l->EndNode->X, l->EndNode->Y));
        return ds < de ? l->StartNode : l->EndNode;
    };

    std::vector<std::unique_ptr<TGIS_Shape>> pieces;
    // When the point lies exactly on the road the cutting line would have no length, and this way
    // of splitting is passed over.
    if (footPart >= 0 && (foot.X != point.X || foot.Y != point.Y)) {
        const std::unique_ptr<TGIS_Shape> cutter = Line({foot, point});
        try {
            TGIS_Topology topology;
            pieces = topology.SplitByArc(road.get(), cutter.get(), false);
        } catch (const std::exception&) {
            // A failure in the geometry engine is treated like a line that did not split, and the
            // cut at the foot point is tried next.
            pieces.clear();
        }
    }
    // A single piece means the line did not divide the road.
    if (pieces.size() > 1) {
        T_nodeObject* answer = nullptr;
        // Each piece is added, and the last one that became a link decides the answer.
        for (const auto& piece : pieces)
            if (T_linkObject* added = AddPiece(*piece, uid))
                answer = nearerEnd(added);
        RemoveLinkByUid(uid);
        roads_->DeleteShape(uid);
        // The removed link can still be read: RemoveLinkByUid only marks it, and it keeps its
        // nodes until the next reset.
        return answer ? answer : nearerEnd(link);
    }
    // A line from the foot point to a point on the road has no length to
    // cut with: the road is cut at the foot point itself.
    if (footPart == 0) {
        const std::int32_t n = road->GetPartSize(0);
        // Finds the segment holding the foot point. If the foot is vertex P2, segments 1 and 2 are
        // equally near and the first wins: the second piece then starts P2 P2, and Line drops the
        // repeat.
        std::int32_t segment = -1;
        double onSegment = std::numeric_limits<double>::infinity();
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            const double d = GisPointToSegmentDistance(road->GetPoint(0, i), road->GetPoint(0, i + 1), foot);
            if (d < onSegment) {
                onSegment = d;
                segment = i;
            }
        }
        T_linkObject* a = nullptr;
        T_linkObject* b = nullptr;
        if (segment >= 0 && CutRoad(*road, uid, segment, foot, a, b) && b)
            return nearerEnd(b);
        // Reached with a piece only when the road was cut but the second piece was refused. The
        // original link is no longer in use then, so the first piece answers.
        if (a || b)
            return nearerEnd(b ? b : a);
    }
    // The road is still whole, for instance because the foot point is one of its ends or lies in a
    // later part.
    return nearerEnd(link);
}

// Estimates the mean length of a road from a sample, or from the whole layer when its last uid is
// below 10. Lengths come from the shapes' own Length and not through ground_, so they can differ
// from those kept in the links. Returns 0 when nothing is loaded.
double TGIS_ShortestPath::AverageLinkLength()
{
    if (!roads_)
        return 0;
    double sum = 0;
    int measured = 0;
    const std::int32_t last = roads_->GetLastUid();
    if (last >= 10) {
        // Spreads 11 samples over the range of uids: with a last uid of 105 the step is 10 and
        // uids 1, 11 and so on up to 101 are read. Uids without a live shape are left out of the
        // mean.
        const std::int32_t step = last / 10;
        std::int32_t uid = 1;
        for (int sample = 0; sample < 11; ++sample) {
            try {
                const TGIS_Shape* shape = roads_->GetShape(uid);
                if (shape && !shape->IsDeleted) {
                    sum += shape->Length();
                    ++measured;
                }
                uid += step;
            } catch (const std::exception&) {
                // The next sample tries the same uid again.
            }
        }
    } else {
        try {
            for (TGIS_Shape* s = roads_->FindFirst(GisMaxExtent()); s; s = roads_->FindNext()) {
                sum += s->Length();
                ++measured;
            }
        } catch (const std::exception&) {
            // What was measured before the failure stands.
        }
    }
    // With nothing measured the answer is 500, the same as the radius FindNearestNode falls back
    // on.
    return measured ? sum / measured : 500;
}
