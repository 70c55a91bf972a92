#pragma once
// The road network of the drive-time zones: a line layer of roads turned
// into a graph of nodes (road ends, merged when their coordinates print
// alike to two decimals; in a layer in degrees, to about a centimetre on
// the ground) and links (one per road with a length), with the
// searches over it (network_search.cpp): the snapping of a point onto the
// nearest road, a Dijkstra search towards targets with the travel time of
// the routes found, and the reach search that tells how far the roads lead
// within a distance or a time.
//
// How its owner uses it (the drive-time zones keep one network, for the
// road layer used last):
//
//   TGIS_ShortestPath net;               // or (viewer) for busy texts
//   net.OnLinkCost = ...;                // costs of a link, once per link
//   net.LoadNetwork(roads);              // the user's layer, only read
//   for each zone centre:
//       net.ResetSearch(true, true);     // back to the graph of the roads
//       T_nodeObject* start = net.SolveFromPoint(centre, net.AverageLinkLength());
//       if (start)
//           net.CollectReachable(timeMode, points, limit, &links);
//       // links hold uids of RoadLayer(): read their shapes there, not in
//       // the user's layer (pieces of split roads exist only there)
//
// The network never changes the user's road layer. Snapping and the reach
// search split roads; the pieces live in the network's own layer
// (RoadLayer(), an overlay of the user's layer) and in the graph until the
// next ResetSearch(true, ...), which returns graph and layer to the roads as
// loaded: every search from a reset network sees the same graph.
//
// Nodes and links live as long as the graph holds them: ResetSearch(true,
// ...) frees the pieces' links and the nodes only they made, ClearNetwork
// and LoadNetwork free everything.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/gis_types.h"
#include "maps/network_ground.h"
#include "maps/network_node_key.h"
#include "model/base/int_lists.h"
#include "model/base/published_properties.h"
#include "platform/object.h"

class TGIS_LayerVector;
class TGIS_NetworkRoadLayer;
class TGIS_Shape;
class TGIS_ViewerLink;
class TGIS_ShortestPath;
struct T_linkObject;

// The road-type table of the route-time rule: ten rows of a type code, an
// average speed in metres per second and a fixed in-town mark.
class TParametryDrogTmp : public TPersistent {
    GEVRA_PERSISTENT(TParametryDrogTmp)
public:
    std::string TypDrogiAutostrady = "10";
    double SredniaPredkoscAutostrady = 31.38888889;
    std::string TypDrogiEkspresowe = "10";
    double SredniaPredkoscEkspresowe = 31.38888889;
    std::string TypDrogiKrajoweWMiescie = "12";
    double SredniaPredkoscKrajoweWMiescie = 18.05555556;
    std::string TypDrogiWojewodzkieWMiescie = "13";
    double SredniaPredkoscWojewodzkieWMiescie = 13.88888889;
    std::string TypDrogiGlownePrzelotoweWMiescie = "14";
    double SredniaPredkoscGlownePrzelotoweWMiescie = 15.27777778;
    std::string TypDrogiUliceIDrogiPozostaleWMiescie = "15";
    double SredniaPredkoscUliceIDrogiPozostaleWMiescie = 12.5;
    std::string TypDrogiKrajowe = "22";
    double SredniaPredkoscKrajowe = 25.0;
    std::string TypDrogiWojewodzkie = "23";
    double SredniaPredkoscWojewodzkie = 23.05555556;
    std::string TypDrogiWzaniejszeDrogiNienumerowaneUliceZbiorcze = "24";
    double SredniaPredkoscWzaniejszeDrogiNienumerowaneUliceZbiorcze = 15.27777778;
    std::string TypDrogiUliceiDrogiPozostale = "25";
    double SredniaPredkoscUliceiDrogiPozostale = 18.05555556;
    // The attribute field holding a road's type.
    std::string PoleTypuDrogi = "ST_TYPE_1";
    // Not used by the network.
    std::string PoleSredniejPredkosciDrogi;

    static constexpr int LiczbaWierszy = 10;
    // Row `i` (0..9) in table order.
    const std::string& KodWiersza(int i) const;
    double PredkoscWiersza(int i) const;
    static bool WMiescieWiersza(int i);
};

// One road junction or road end.
struct T_nodeObject {
    // Link ends attached here (a road from a node to itself counts twice).
    std::int32_t Degree = 0;
    // The node counter's value when the node was made: 1, 2, ...
    std::int32_t Id = 0;
    // The road end that made the node.
    double X = 0;
    double Y = 0;
    // The links attached here, in the order attached; read them with
    // TGIS_ShortestPath::NodeLinks or ForEachLink. The list is kept in the
    // links themselves (each link holds the next one at each of its ends).
    std::uint32_t FirstEnd = 0xFFFFFFFFu;
    std::uint32_t LastEnd = 0xFFFFFFFFu;
    // Search results: the link the node was reached by, the cost from the
    // start node (1.7e308 unreached), the state (0 unvisited, 1 open, 2
    // settled) and the flag (a target still to reach, or a boundary node).
    T_linkObject* PreviousLink = nullptr;
    double Cost = 1.7e308;
    std::uint8_t State = 0;
    std::uint8_t Flag = 0;
    // When the node first joined the open list of the running search.
    std::uint32_t OpenOrder = 0;

    bool IsJunction() const { return Degree >= 3; }
};

// One road with a length.
struct T_linkObject {
    TGIS_LayerVector* Layer = nullptr; // the network's road layer
    std::int32_t Uid = 0;
    // The nodes of the first vertex of part 0 and of the last vertex of the
    // last part.
    T_nodeObject* StartNode = nullptr;
    T_nodeObject* EndNode = nullptr;
    // Costs of travelling start to end and end to start; a negative cost,
    // and one that is not a finite number, forbids that way. The searches
    // read the roads' costs from a compact copy taken at the first search
    // after the load (see SetPlainAdjacency).
    double ForwardCost = 0;
    double ReverseCost = 0;
    double Length = 0;
    // The road type text (empty when the field was null, empty or
    // unreadable); shared by the links of one type.
    const std::string* RoadType = nullptr;
    // The same type as a number of the network's type list.
    std::uint32_t TypeId = 0;
    std::uint8_t Visited = 0;
    std::uint8_t Reached = 0;
    // Taken out of the graph (RemoveLink); kept only so that a reset can
    // put it back where it was.
    bool Removed = false;
    // The next link end in the list of the node at each end of this link.
    std::uint32_t NextEnd[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Index in the network's link arena.
    std::uint32_t Index = 0;
};

// One step of a walked route: the link travelled and the node at its end
// nearer the start.
struct T_DrogaShpWezel {
    T_linkObject* Link = nullptr;
    T_nodeObject* Node = nullptr;
};

// One target of a search.
struct TNajkrotszaDrogaRezultat {
    T_nodeObject* Node = nullptr;
    std::uint8_t Reached = 0;
    // Travel time of the route from the start, in seconds.
    double Time = 0;
    // The route walked back from the target to the start.
    std::vector<T_DrogaShpWezel> Route;
};

// One reached road: its uid and the mean search cost of its two nodes.
struct TLinkOdleglosc {
    std::int32_t Uid = 0;
    double Distance = 0;
};

// The reached roads of a reach search, keyed by uid; the list owns the
// TLinkOdleglosc objects it holds.
class TLinkOdlegloscList : public UIntList::TIntList {
public:
    TLinkOdleglosc* Dodaj(std::int32_t uid, double distance);
    TLinkOdleglosc* Pobierz(int index) const { return static_cast<TLinkOdleglosc*>(GetObject(index)); }

private:
    std::vector<std::unique_ptr<TLinkOdleglosc[]>> blocks_;
    std::size_t used_ = 0;
};

// A chunked array: elements keep their address while others are added or
// taken off the end.
template <class T>
class TStableArray {
public:
    static constexpr std::size_t ChunkBits = 12;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;

    std::size_t Size() const { return size_; }
    T& operator[](std::size_t i) { return chunks_[i >> ChunkBits][i & (ChunkSize - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> ChunkBits][i & (ChunkSize - 1)]; }
    T& Append()
    {
        if ((size_ >> ChunkBits) == chunks_.size())
            chunks_.push_back(std::make_unique<T[]>(ChunkSize));
        T& e = (*this)[size_++];
        e = T{};
        return e;
    }
    // Keeps the first `n` elements; their chunks stay for reuse.
    void Truncate(std::size_t n)
    {
        if (n < size_)
            size_ = n;
    }
    void Clear()
    {
        chunks_.clear();
        size_ = 0;
    }
    std::size_t MemoryBytes() const { return chunks_.size() * ChunkSize * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

class TGIS_ShortestPath : public TObject {
public:
    // (sender, shape, var forward cost, var reverse cost)
    using TLinkCostEvent =
        std::function<void(TGIS_ShortestPath* sender, TGIS_Shape* shape, double& forward, double& reverse)>;
    // (sender, shape, var accept)
    using TLinkAcceptEvent = std::function<void(TGIS_ShortestPath* sender, TGIS_Shape* shape, bool& accept)>;

    // With a viewer the network shows its busy texts and progress there and
    // its work can be interrupted; without one it reports nothing.
    explicit TGIS_ShortestPath(TGIS_ViewerLink* viewer = nullptr);
    ~TGIS_ShortestPath() override;
    TGIS_ShortestPath(const TGIS_ShortestPath&) = delete;
    TGIS_ShortestPath& operator=(const TGIS_ShortestPath&) = delete;

    // Called once per link while the graph is built (and for every piece a
    // split adds), with the road's length as both costs on entry. Lengths
    // are metres on the ground: the layer's own units, or the ellipsoid's
    // metres for a layer in degrees (Ground()).
    TLinkCostEvent OnLinkCost;
    // Called each time a search weighs a link, with both costs reset to the
    // road's length. It reads the road's shape each time: leave it unset
    // when the costs do not change between searches.
    TLinkCostEvent OnSearchLinkCost;
    // Whether a road may be snapped to (accepted when unset).
    TLinkAcceptEvent OnLinkAccept;

    // ---- the graph (road_network.cpp)

    // Builds the graph of every shape of `layer` (the user's road layer,
    // which the network only reads and which must outlive it). Shapes that
    // are no usable line (no length, an empty part, coordinates that are
    // not finite or too large) add no link; their number goes to the
    // program log. Without a layer the network is left cleared.
    void LoadNetwork(TGIS_LayerVector* layer);
    void ClearNetwork();
    // Weighs every road again through OnLinkCost (lengths when unset), for
    // an owner whose costs changed (another speed table, other directions):
    // the graph stays as loaded and the searches keep the compact walk. The
    // search is reset first.
    void ReweighLinks();
    // The link of the shape, or none; a shape whose road type could not be
    // read keeps its link with an empty type but answers none.
    T_linkObject* AddLink(TGIS_Shape* shape);
    T_nodeObject* GetOrCreateNode(const TGIS_Point& point);
    T_linkObject* FindLink(const TGIS_Shape* shape) const;
    T_linkObject* FindLinkByUid(std::int32_t uid) const;
    void RemoveLink(const TGIS_Shape* shape);
    void RemoveLinkByUid(std::int32_t uid);

    // Snaps P onto the nearest road accepted by OnLinkAccept within reach
    // of r (doubled while nothing is found, up to the layer's size), splits
    // that road at the foot point and answers the node there; none when no
    // road is found. An r that is not a positive number counts as 500.
    T_nodeObject* FindNearestNode(const TGIS_Point& point, double radius);
    T_nodeObject* SplitAtNearestPoint(std::int32_t uid, const TGIS_Point& point);
    // The mean length of up to 11 roads sampled by uid: the radius the zones
    // snap with; 500 when none was measured, 0 without a layer.
    double AverageLinkLength();

    // The user's layer the graph was built from (none before LoadNetwork).
    TGIS_LayerVector* SourceLayer() const { return source_; }
    // The layer the network works on: the user's roads and the pieces of
    // split roads, by uid. Every uid the network answers is one of its
    // shapes. None before LoadNetwork.
    TGIS_LayerVector* RoadLayer() const;

    // How the roads are measured: chosen by LoadNetwork from the layer's
    // coordinate system.
    const TGIS_NetworkGround& Ground() const { return ground_; }

    std::int32_t NodeCounter() const { return nodeCounter_; }
    TParametryDrogTmp& RoadTypes() { return *roadTypes_; }
    TGIS_ViewerLink* Viewer() const { return viewer_; }

    // The graph's nodes and links in the order made (removed links
    // included: see T_linkObject::Removed).
    std::size_t NodeCount() const { return nodes_.Size(); }
    T_nodeObject* Node(std::size_t i) { return &nodes_[i]; }
    std::size_t LinkArenaSize() const { return links_.Size(); }
    T_linkObject* LinkAt(std::size_t i) { return &links_[i]; }
    // Links in the graph (not removed).
    std::size_t LinkCount() const { return linkCount_; }
    // The node of the point's key, or none.
    T_nodeObject* FindNode(const TGIS_Point& point);
    // The links listed at the node, in order.
    std::vector<T_linkObject*> NodeLinks(const T_nodeObject* node) const;
    template <class F>
    void ForEachLink(const T_nodeObject* node, F&& f)
    {
        for (std::uint32_t e = node->FirstEnd; e != kNoEnd;) {
            T_linkObject& link = links_[e >> 1];
            const std::uint32_t next = link.NextEnd[e & 1];
            if (!link.Removed)
                f(&link);
            e = next;
        }
    }
    // The other end of the link seen from `node`.
    static T_nodeObject* OtherNode(const T_linkObject* link, const T_nodeObject* node)
    {
        return link->StartNode == node ? link->EndNode : link->StartNode;
    }
    // Heap bytes held by the graph and its indexes.
    std::size_t MemoryBytes() const;

    // ---- the searches (network_search.cpp)

    // Forgets the start node (and, for a network whose searches split roads,
    // drops every piece and puts the split roads back) and/or frees the
    // targets; the remaining targets are marked not reached.
    void ResetSearch(bool clearStart, bool clearTargets);
    // Snaps the point (FindNearestNode) as the start node, then searches
    // towards the targets and walks their routes; the start node or none.
    T_nodeObject* SolveFromPoint(const TGIS_Point& point, double radius);
    void RunDijkstra();
    void BuildRoutes();
    bool SetSingleTarget(T_nodeObject* node);
    // Seconds along the route found to the node (0 without a target).
    double TimeToNode(T_nodeObject* node);
    double RouteTime(const std::vector<T_DrogaShpWezel>& route) const;
    // The reach search. By cost (not `timeMode`) it ends at the limit along
    // every road: a reached road that leads past the limit from an end below
    // it is cut where the limit falls, (limit - that end's cost) from it,
    // and only the pieces within the limit stay reached; the cuts are the
    // boundary nodes, at the limit's cost. By route time it stops at the
    // nodes whose time reaches the limit and reaches their roads whole.
    void RunReach(bool timeMode, double limit);
    // Runs the reach search and appends to `points` the start node's point,
    // then every boundary node's (clearing its mark), and to `links` (when
    // given) every reached road with the mean cost of its ends. Always true.
    bool CollectReachable(bool timeMode, std::vector<std::unique_ptr<TGIS_Point>>& points, double limit,
                          TLinkOdlegloscList* links);

    T_nodeObject* StartNode() const { return start_; }
    void SetStartNode(T_nodeObject* node) { start_ = node; }
    std::vector<std::unique_ptr<TNajkrotszaDrogaRezultat>>& Targets() { return targets_; }
    // Adds a target for the node (none allowed) and answers it.
    TNajkrotszaDrogaRezultat* AddTarget(T_nodeObject* node);

    // The open list as the plain linear scan instead of the heap: the same
    // choices, kept to check the heap against.
    void SetPlainOpenList(bool plain) { plainOpenList_ = plain; }
    // The searches walk the link objects instead of the compact copy of the
    // roads' adjacency: the same choices, kept to check the copy against.
    // The object walk is also taken while OnSearchLinkCost is set, and with
    // the plain open list.
    void SetPlainAdjacency(bool plain) { plainAdjacency_ = plain; }
    // The last search walked the compact copy (not the link objects).
    bool LastSearchCompact() const { return compactRun_; }
    // Nodes in the order the last search settled them.
    const std::vector<T_nodeObject*>& SettleOrder() const { return settleOrder_; }

private:
    static constexpr std::uint32_t kNoEnd = 0xFFFFFFFFu;

    // The point as the node keys see it: in degrees scaled so that the
    // keys' two decimals are about a centimetre.
    TGIS_Point KeyOf(const TGIS_Point& p) const
    {
        return keyScale_ == 1 ? p : GisPoint(p.X * keyScale_, p.Y * keyScale_);
    }
    std::string KeyText(const TGIS_Point& p) const { return TNodeKeyIndex::Text(KeyOf(p)); }

    // -- graph
    T_nodeObject* NodeAt(const TGIS_Point& point);
    void AttachEnd(T_nodeObject* node, std::uint32_t end);
    void DetachEnd(T_nodeObject* node, std::uint32_t linkIndex);
    bool UsableLine(const TGIS_Shape* shape) const;
    std::uint32_t InternType(const std::string& text);
    // The road type of the shape; false when its field could not be read.
    bool ReadRoadType(TGIS_Shape* shape, std::uint32_t& type);
    void RegisterUid(std::int32_t uid, std::uint32_t linkIndex);
    void UnregisterUid(std::int32_t uid, std::uint32_t linkIndex);
    std::uint32_t LinkIndexOfUid(std::int32_t uid) const;
    // A copy of the road's geometry by uid, of no layer; none.
    std::unique_ptr<TGIS_Shape> RoadCopy(std::int32_t uid);
    // Adds a piece with the attribute values of road `originalUid` to the
    // road layer and the graph.
    T_linkObject* AddPiece(const TGIS_Shape& piece, std::int32_t originalUid);
    // Replaces road `uid` (geometry `road`) by its pieces A (vertex 0 of part
    // 0 .. C) and B (C .. the end of part 0), C on segment `segment` of part
    // 0. False when C falls on an end of the part.
    bool CutRoad(const TGIS_Shape& road, std::int32_t uid, std::int32_t segment, const TGIS_Point& cut,
                 T_linkObject*& pieceA, T_linkObject*& pieceB);
    // Drops the pieces and restores the links they replaced.
    void RevertToRoads();

    // -- spatial index of the links, built when first asked
    void BuildGrid();
    void GridInsert(std::uint32_t linkIndex);
    void QueryLinks(const TGIS_Extent& extent, std::vector<std::uint32_t>& out);

    // -- the compact adjacency of the roads as loaded: each node's links in
    // the order of its list, with the node at the other end and the cost of
    // leaving along the link. A node whose list changed since the load (a
    // piece attached, a road removed) is walked through the objects.
    void BuildAdjacency();
    void MarkChanged(const T_nodeObject* node);
    bool UseCompact() const
    {
        return !plainAdjacency_ && !plainOpenList_ && !OnSearchLinkCost && baseNodes_ != std::size_t(-1);
    }
    // The compact search state of node `i` exists.
    void GrowNodeState(std::size_t size);
    void GrowLinkState(std::size_t size);
    void OpenCompact(std::uint32_t node, double cost, std::uint32_t link);
    // With `sync` the settled node's object is brought up to date at once.
    std::uint32_t SettleCompact(bool sync);
    // Runs over the links of node `n`: f(other node index, link index, cost
    // of leaving `n` along it), in the order of the node's list. A loop's
    // cost is the first usable of its two (the reach search's rule; the
    // search towards targets never takes a loop).
    template <class F>
    void ForEachWay(std::uint32_t n, F&& f);
    // Chooses the compact or the object walk for the search that starts.
    void StartCompact();
    void ReachCompact(bool timeMode, double limit);
    void ReachObjects(bool timeMode, double limit);
    // Cuts every reached road at the limit from each end below it (the
    // cost search's last step).
    void CutAtLimit(double limit);
    // Cuts the link's road `along` (ground length) from its start, or from
    // its end, on part 0: the piece at that end and the other. False, and
    // the road kept, when the cut falls within a node key of an end.
    bool CutAlong(T_linkObject* link, bool fromEnd, double along, T_linkObject*& near, T_linkObject*& far);
    // The node of a cut: settled at the limit's cost, reached by `way`, a
    // boundary node.
    void SetLimitNode(T_nodeObject* node, T_linkObject* way, double limit);
    // Copies node `i`'s compact state into its object.
    void SyncNode(std::uint32_t i);
    // Copies the compact state of every touched node and link into the
    // objects, at the end of a compact search.
    void SyncObjects();

    // -- searches
    struct TOpenEntry {
        double Cost;
        std::uint32_t Order;
        T_nodeObject* Node;
    };
    // The open list: a heap ordered by (cost, when the node joined), whose
    // stale entries (a node whose cost dropped since, or settled) are passed
    // over when they come up; or the plain list scanned for its minimum.
    void ClearOpenList();
    // Gives the node that cost and way in; an unvisited node joins the list.
    void OpenNode(T_nodeObject* node, double cost, T_linkObject* previous);
    // The open node of least cost, the earliest joined among equals, taken
    // off the list and settled; none when the list is empty.
    T_nodeObject* SettleNext();
    void ResetSearchState();
    // Recorded when their search state first leaves the reset values, so
    // that the next reset visits only them.
    void TouchNode(T_nodeObject* node) { touchedNodes_.push_back(static_cast<std::uint32_t>(node->Id - 1)); }
    void MarkVisited(T_linkObject* link);
    void MarkReached(T_linkObject* link);
    void UnmarkReached(T_linkObject* link);
    void SetFlag(T_nodeObject* node);
    // Costs of the link for this weighing (OnSearchLinkCost).
    void WeighLink(T_linkObject* link);
    static bool Usable(double cost) { return cost >= 0 && cost <= 1.7976931348623157e308; }
    // The road-type table's row of every type the links have (-1: none).
    std::vector<std::int8_t> TypeRows() const;
    double RouteTimeRows(const std::vector<T_DrogaShpWezel>& route, const std::vector<std::int8_t>& rows) const;
    // One step of a route walked towards the start: the link's type and
    // length, and whether the node it leads to is a junction.
    struct TRouteStep {
        std::uint32_t Parent = 0xFFFFFFFFu; // the node the step leads to
        std::uint32_t TypeId = 0;
        double Length = 0;
        bool Junction = false;
    };
    // The route-time rule over the steps `next` gives, from the target on:
    // one arithmetic for the walk through the objects and the compact one,
    // so that both give the same times to the last bit.
    template <class Next>
    double RouteTimeWalk(const std::vector<std::int8_t>& rows, Next&& next) const;
    // Records settled node `n`'s step towards the start, for the compact
    // route walk.
    void RecordRouteStep(std::uint32_t n);
    // The route time of settled node `n` over the recorded steps.
    double RouteTimeCompact(std::uint32_t n) const;

    TGIS_ViewerLink* viewer_;
    TGIS_LayerVector* source_ = nullptr;
    TGIS_NetworkGround ground_;
    double keyScale_ = 1;
    std::unique_ptr<TGIS_NetworkRoadLayer> roads_;
    std::unique_ptr<TParametryDrogTmp> roadTypes_;

    TStableArray<T_nodeObject> nodes_;
    TStableArray<T_linkObject> links_;
    TNodeKeyIndex nodeKeys_;
    std::int32_t nodeCounter_ = 0;
    std::size_t linkCount_ = 0;
    // uid -> link index: dense for uids up to denseLimit_, else the map.
    std::vector<std::uint32_t> uidDense_;
    std::unordered_map<std::int32_t, std::uint32_t> uidSparse_;
    // The road types met, each once; [0] is the empty type.
    std::vector<std::unique_ptr<std::string>> typeTexts_;
    std::unordered_map<std::string, std::uint32_t> typeIds_;
    std::uint64_t rejected_ = 0;
    // The road-type field's index in the layers its shapes come from.
    struct TFieldCache {
        const TGIS_LayerVector* Layer = nullptr;
        std::string Name;
        int Index = -1;
    };
    TFieldCache typeField_[2];

    // The graph as loaded: links and nodes below these counts are the
    // roads'; links removed since are listed for the reset.
    std::size_t baseLinks_ = 0;
    std::size_t baseNodes_ = 0;
    std::int32_t baseNodeCounter_ = 0;
    std::vector<std::uint32_t> removedBase_;
    std::vector<std::uint32_t> extendedNodes_; // road nodes pieces attached to

    // Links' boxes and the grid over them.
    struct TBox {
        float XMin, YMin, XMax, YMax;
    };
    std::vector<TBox> linkBoxes_; // rounded outwards
    bool gridBuilt_ = false;
    std::size_t gridLinks_ = 0; // links when the grid was built
    TGIS_Extent gridExtent_ = GisEmptyExtent();
    double cellSize_ = 1;
    std::int64_t gridCols_ = 0, gridRows_ = 0;
    std::vector<std::uint32_t> cellStart_; // CSR of the roads' links
    std::vector<std::uint32_t> cellLinks_;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cellPieces_;
    std::vector<std::uint32_t> wideLinks_; // links too wide for the cells
    std::vector<std::uint32_t> queryStamp_;
    std::uint32_t stamp_ = 0;

    // Search state.
    T_nodeObject* start_ = nullptr;
    std::vector<std::unique_ptr<TNajkrotszaDrogaRezultat>> targets_;
    std::vector<std::uint32_t> touchedNodes_;
    std::vector<std::uint32_t> touchedLinks_;
    std::vector<std::uint32_t> flaggedNodes_;
    std::vector<T_nodeObject*> settleOrder_;
    bool plainOpenList_ = false;
    std::vector<TOpenEntry> heap_;
    std::vector<T_nodeObject*> plainOpen_;
    std::uint32_t openOrder_ = 0;
    std::size_t openCount_ = 0;
    // Set while a reach search runs: the route times use reachRows_.
    bool inReach_ = false;
    std::vector<std::int8_t> reachRows_; // TypeRows() for the running reach search

    // The compact adjacency (BuildAdjacency) and the nodes walked through
    // the objects instead.
    bool plainAdjacency_ = false;
    bool adjacencyBuilt_ = false;
    struct TWay {
        std::uint32_t Target; // the node at the other end
        std::uint32_t Link;
        double Cost; // of leaving along the link
    };
    std::vector<std::uint32_t> adjStart_;
    std::vector<TWay> ways_;
    // The roads' uids and end nodes by link index, for the collection.
    std::vector<std::int32_t> adjLinkUid_;
    std::vector<std::uint32_t> adjLinkEnds_;
    // The roads' types and lengths by link index, and the roads' nodes'
    // junction marks as loaded, for the compact route walk.
    std::vector<std::uint32_t> adjLinkType_;
    std::vector<double> adjLinkLength_;
    std::vector<std::uint8_t> adjJunction_;
    std::vector<TRouteStep> routeSteps_;
    std::vector<std::uint8_t> nodeChanged_;
    std::vector<std::uint32_t> changedNodes_;
    // The search state of the compact search by node index and by link
    // index (1 visited, 2 reached): equal to the objects' between searches
    // (the flag is set only while a compact search runs).
    struct TNodeState {
        double Cost = 1.7e308;
        std::uint32_t Previous = 0xFFFFFFFFu; // link reached by
        std::uint32_t Order = 0;
        std::uint8_t State = 0;
        std::uint8_t Flag = 0;
    };
    std::vector<TNodeState> search_;
    std::vector<std::uint8_t> linkMarks_;
    struct TCompactEntry {
        double Cost;
        std::uint32_t Order;
        std::uint32_t Node;
    };
    std::vector<TCompactEntry> compactHeap_;
    bool compactRun_ = false; // the running or last search is the compact one
};
