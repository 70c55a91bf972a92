// The searches of the road network: Dijkstra towards targets, the walk back
// along a found route with its travel time, and the reach search within a
// distance or a time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "maps/network_road_layer.h"
#include "maps/road_network.h"
#include "vector/shape.h"
#include "layer/layer_abstract.h"

namespace {

// The cost of a node that no search has opened. It lies near the largest double, so the first
// ordinary cost offered to the node wins the `<` test.
constexpr double kUnreached = 1.7e308;
// The speed of a road type that matches no row: 50 km/h.
constexpr double kDefaultSpeed = 13.888888888888889;

// Time along a run of L metres of in-town roads at speed v: short runs are
// charged at a fraction of the nominal speed.
double TownTime(double length, double speed)
{
    // The bands apply to a whole run, so callers add up its roads before they charge it. At 12 m/s
    // a run of 200 m takes 200 / 4 = 50 s, while two separate runs of 100 m take 100 / 3 each,
    // 66.7 s together.
    double reduced = speed;
    if (length <= 100)
        reduced = speed / 4;
    else if (length <= 300)
        reduced = speed / 3;
    else if (length <= 750)
        reduced = speed / 2;
    else if (length <= 1000)
        reduced = 0.75 * speed;
    return length / reduced;
}

// Runs f over the touched indexes, or over every index below `all` when
// more than a quarter were touched: one pass in memory order is then the
// cheaper way. f must do nothing to an index that was not touched.
template <class F>
void ForEachTouched(const std::vector<std::uint32_t>& touched, std::size_t all, F&& f)
{
    // Of 100 entries, 25 touched ones are taken from the list and 26 bring on the full pass. An
    // index listed twice is visited twice, so f must bear repetition.
    if (touched.size() * 4 > all)
        for (std::size_t i = 0; i < all; ++i)
            f(i);
    else
        for (const std::uint32_t i : touched)
            f(i);
}

bool Before(const double costA, std::uint32_t orderA, const double costB, std::uint32_t orderB)
{
    // Equal costs go to the node that opened first. This makes the heap settle nodes in the same
    // order as the scan of the plain list, and the chosen route does not depend on the heap's
    // inner layout.
    return costA < costB || (costA == costB && orderA < orderB);
}

// The open lists' heap order: the entry that comes up first on top.
struct Later {
    template <class E>
    bool operator()(const E& a, const E& b) const
    {
        // The standard heap functions keep the greatest element on top, so the arguments are
        // swapped to bring up the least cost.
        return Before(b.Cost, b.Order, a.Cost, a.Order);
    }
};

} // namespace

// ---------------------------------------------------------------- state

void TGIS_ShortestPath::MarkVisited(T_linkObject* link)
{
    // The index is listed when the first of the two marks is set, so marking a link visited and
    // then reached lists it once. ResetSearchState relies on this list to find what it must clear.
    if (!link->Visited && !link->Reached)
        touchedLinks_.push_back(link->Index);
    link->Visited = 1;
    if (compactRun_) {
        GrowLinkState(link->Index + 1);
        // Bit 1 stands for visited and bit 2 for reached; SyncObjects splits them again.
        linkMarks_[link->Index] |= 1;
    }
}

void TGIS_ShortestPath::MarkReached(T_linkObject* link)
{
    if (!link->Visited && !link->Reached)
        touchedLinks_.push_back(link->Index);
    link->Reached = 1;
    if (compactRun_) {
        GrowLinkState(link->Index + 1);
        linkMarks_[link->Index] |= 2;
    }
}

// Takes back the reached mark alone. The link stays in touchedLinks_, because its visited mark may
// still need resetting, so readers of that list must test the mark and not mere presence.
void TGIS_ShortestPath::UnmarkReached(T_linkObject* link)
{
    link->Reached = 0;
    if (link->Index < linkMarks_.size())
        linkMarks_[link->Index] &= static_cast<std::uint8_t>(~2u);
}

// The flag serves two searches: in RunDijkstra it marks a wanted target, in the reach search a
// boundary node. Node ids count from 1 and the arrays from 0, hence Id - 1. The compact copy is
// written too, so that a running compact search sees the flag at once.
void TGIS_ShortestPath::SetFlag(T_nodeObject* node)
{
    if (!node->Flag)
        flaggedNodes_.push_back(static_cast<std::uint32_t>(node->Id - 1));
    node->Flag = 1;
    if (compactRun_) {
        GrowNodeState(static_cast<std::size_t>(node->Id));
        search_[static_cast<std::size_t>(node->Id - 1)].Flag = 1;
    }
}

void TGIS_ShortestPath::ResetSearchState()
{
    // Only what the searches since the last reset changed differs from the
    // reset values; the rest of the graph already holds them.
    ForEachTouched(touchedNodes_, std::max(nodes_.Size(), search_.size()), [&](std::size_t i) {
        // The object and compact arrays may differ in length, so the pass runs to the longer one
        // and tests each by itself. The flag in the object is left alone, while the compact state
        // loses its copy; StartCompact brings that back from the objects.
        if (i < nodes_.Size()) {
            T_nodeObject& node = nodes_[i];
            node.PreviousLink = nullptr;
            node.Cost = kUnreached;
            node.State = 0;
        }
        if (i < search_.size())
            search_[i] = TNodeState{};
    });
    ForEachTouched(touchedLinks_, std::max(links_.Size(), linkMarks_.size()), [&](std::size_t i) {
        if (i < links_.Size()) {
            links_[i].Visited = 0;
            links_[i].Reached = 0;
        }
        if (i < linkMarks_.size())
            linkMarks_[i] = 0;
    });
    touchedNodes_.clear();
    touchedLinks_.clear();
    ClearOpenList();
}

void TGIS_ShortestPath::ClearOpenList()
{
    heap_.clear();
    compactHeap_.clear();
    plainOpen_.clear();
    openOrder_ = 0;
    openCount_ = 0;
}

// Gives a node a lower cost and the link it is reached by. The caller must have checked that the
// cost is lower and that the node is not settled: state 0 is untouched, 1 open, 2 settled.
void TGIS_ShortestPath::OpenNode(T_nodeObject* node, double cost, T_linkObject* previous)
{
    node->Cost = cost;
    node->PreviousLink = previous;
    if (node->State == 0) {
        node->State = 1;
        node->OpenOrder = ++openOrder_;
        TouchNode(node);
        ++openCount_;
        // The plain list holds an open node once and reads its cost from the node, so a later drop
        // in cost needs no new entry.
        if (plainOpenList_) {
            plainOpen_.push_back(node);
            return;
        }
    } else if (plainOpenList_)
        return;
    // A node whose cost dropped is pushed again under its first order; the
    // entry with its old cost comes up after it and is passed over.
    heap_.push_back(TOpenEntry{cost, node->OpenOrder, node});
    std::push_heap(heap_.begin(), heap_.end(), Later());
}

// Takes the open node of least cost and makes its cost final. Null means that nothing is left to
// settle. openCount_ counts open nodes, not heap entries, of which one node may have several.
T_nodeObject* TGIS_ShortestPath::SettleNext()
{
    if (openCount_ == 0)
        return nullptr;
    T_nodeObject* chosen = nullptr;
    if (plainOpenList_) {
        // The first node of least cost in the order the nodes joined.
        std::size_t at = 0;
        // The strict comparison keeps the earliest of equal nodes.
        for (std::size_t i = 1; i < plainOpen_.size(); ++i)
            if (plainOpen_[i]->Cost < plainOpen_[at]->Cost)
                at = i;
        chosen = plainOpen_[at];
        // Erasing keeps the rest in joining order, on which the rule for equal costs depends;
        // filling the gap with the last node would break it.
        plainOpen_.erase(plainOpen_.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        while (!heap_.empty()) {
            const TOpenEntry top = heap_.front();
            std::pop_heap(heap_.begin(), heap_.end(), Later());
            heap_.pop_back();
            // Passes over outdated entries. A node opened at 10 and reopened at 7 has two entries:
            // the one with 7 settles it, and the one with 10 then finds state 2 and is dropped.
            if (top.Node->State == 1 && top.Cost == top.Node->Cost) {
                chosen = top.Node;
                break;
            }
        }
        if (!chosen)
            return nullptr;
    }
    --openCount_;
    chosen->State = 2;
    settleOrder_.push_back(chosen);
    return chosen;
}

// Lets the event handler set both costs of a link, each starting from its length, also when the
// road's shape is not found and the handler is not asked. The result is written to the link, so
// this must run before a search reads its costs. Without a handler the costs stay as they are.
void TGIS_ShortestPath::WeighLink(T_linkObject* link)
{
    if (!OnSearchLinkCost)
        return;
    double forward = link->Length, reverse = link->Length;
    if (TGIS_Shape* shape = roads_ ? roads_->GetShape(link->Uid) : nullptr)
        OnSearchLinkCost(this, shape, forward, reverse);
    link->ForwardCost = forward;
    link->ReverseCost = reverse;
}

// ---------------------------------------------------------------- compact search

void TGIS_ShortestPath::GrowNodeState(std::size_t size)
{
    if (search_.size() < size)
        search_.resize(size);
}

void TGIS_ShortestPath::GrowLinkState(std::size_t size)
{
    if (linkMarks_.size() < size)
        linkMarks_.resize(size, 0);
}

// The counterpart of OpenNode on plain indexes. It does not grow search_, so the node's entry must
// exist before the call; StartCompact and ForEachWay see to that.
void TGIS_ShortestPath::OpenCompact(std::uint32_t node, double cost, std::uint32_t link)
{
    TNodeState& s = search_[node];
    s.Cost = cost;
    s.Previous = link;
    if (s.State == 0) {
        s.State = 1;
        s.Order = ++openOrder_;
        touchedNodes_.push_back(node);
        ++openCount_;
    }
    compactHeap_.push_back(TCompactEntry{cost, s.Order, node});
    std::push_heap(compactHeap_.begin(), compactHeap_.end(), Later());
}

// The counterpart of SettleNext, with kNoEnd for nothing left. With `sync` the node's object is
// brought up to date at once, which a route walk through the objects needs while the search is
// still running.
std::uint32_t TGIS_ShortestPath::SettleCompact(bool sync)
{
    if (openCount_ == 0)
        return kNoEnd;
    while (!compactHeap_.empty()) {
        const TCompactEntry top = compactHeap_.front();
        std::pop_heap(compactHeap_.begin(), compactHeap_.end(), Later());
        compactHeap_.pop_back();
        TNodeState& s = search_[top.Node];
        if (s.State == 1 && top.Cost == s.Cost) {
            --openCount_;
            s.State = 2;
            if (sync)
                SyncNode(top.Node);
            settleOrder_.push_back(&nodes_[top.Node]);
            return top.Node;
        }
    }
    return kNoEnd;
}

void TGIS_ShortestPath::SyncNode(std::uint32_t i)
{
    T_nodeObject& node = nodes_[i];
    const TNodeState& s = search_[i];
    node.Cost = s.Cost;
    node.State = s.State;
    // The compact state names links by index, with kNoEnd for none, as at the start node.
    node.PreviousLink = s.Previous == kNoEnd ? nullptr : &links_[s.Previous];
    node.OpenOrder = s.Order;
}

void TGIS_ShortestPath::SyncObjects()
{
    // A node or road is touched when its state leaves the reset values.
    ForEachTouched(touchedNodes_, nodes_.Size(), [&](std::size_t i) {
        // The full pass of ForEachTouched also meets nodes that were not opened; the state test
        // keeps their objects as they are.
        if (i < nodes_.Size() && i < search_.size() && search_[i].State != 0)
            SyncNode(static_cast<std::uint32_t>(i));
    });
    // The flags live in the objects; the compact copy only for the search.
    for (const std::uint32_t i : flaggedNodes_)
        if (i < search_.size())
            search_[i].Flag = 0;
    ForEachTouched(touchedLinks_, links_.Size(), [&](std::size_t i) {
        if (i < links_.Size() && i < linkMarks_.size() && linkMarks_[i] != 0) {
            links_[i].Visited = linkMarks_[i] & 1;
            links_[i].Reached = (linkMarks_[i] >> 1) & 1;
        }
    });
}

template <class F>
void TGIS_ShortestPath::ForEachWay(std::uint32_t n, F&& f)
{
    // A node of the original roads whose links have not changed is read from the flat arrays,
    // where its ways lie from adjStart_[n] up to adjStart_[n + 1]. A changed or added node goes
    // through its link objects, which know the pieces.
    if (n < baseNodes_ && !nodeChanged_[n]) {
        for (std::uint32_t k = adjStart_[n], end = adjStart_[n + 1]; k < end; ++k) {
            const TWay& way = ways_[k];
            f(way.Target, way.Link, way.Cost);
        }
        return;
    }
    T_nodeObject* node = &nodes_[n];
    ForEachLink(node, [&](T_linkObject* link) {
        T_nodeObject* other = OtherNode(link, node);
        double cost;
        // Both ends of a loop are the same node, so the direction cannot be told from the far end.
        // The forward cost is taken unless it is negative: with -1 forward and 120 in reverse the
        // loop costs 120.
        if (link->StartNode == link->EndNode)
            cost = link->ForwardCost < 0 ? link->ReverseCost : link->ForwardCost;
        else
            cost = other == link->EndNode ? link->ForwardCost : link->ReverseCost;
        const auto o = static_cast<std::uint32_t>(other->Id - 1);
        // Growing may move search_ in memory, so the callers' f and the loops around it must hold
        // no reference into it across this call.
        GrowNodeState(std::size_t(o) + 1);
        f(o, link->Index, cost);
    });
}

void TGIS_ShortestPath::StartCompact()
{
    // Has to follow ResetSearchState, which wipes the compact flags that are copied from the
    // objects below.
    compactRun_ = UseCompact();
    if (!compactRun_)
        return;
    if (!adjacencyBuilt_)
        BuildAdjacency();
    GrowNodeState(nodes_.Size());
    GrowLinkState(links_.Size());
    for (const std::uint32_t i : flaggedNodes_)
        if (i < nodes_.Size())
            search_[i].Flag = nodes_[i].Flag;
}

// ---------------------------------------------------------------- targets

TNajkrotszaDrogaRezultat* TGIS_ShortestPath::AddTarget(T_nodeObject* node)
{
    // The targets are held by pointer, so the address handed out stays valid while more are added.
    // It ends with the next clearing of the list, in ResetSearch or SetSingleTarget.
    targets_.push_back(std::make_unique<TNajkrotszaDrogaRezultat>());
    targets_.back()->Node = node;
    return targets_.back().get();
}

void TGIS_ShortestPath::ResetSearch(bool clearStart, bool clearTargets)
{
    TGIS_BusyPhase busy(this, viewer_, "Update routing");
    if (clearStart) {
        start_ = nullptr;
        RevertToRoads();
    }
    if (clearTargets)
        targets_.clear();
    for (auto& t : targets_)
        t->Reached = 0;
}

// Makes the node the one target, with an empty route and zero time. Targets added before are lost,
// and pointers to them with them, unless there was exactly one, which is then reused.
bool TGIS_ShortestPath::SetSingleTarget(T_nodeObject* node)
{
    if (!node)
        return false;
    // One target object and its route buffer serve every call: the reach
    // search asks once for every node it settles.
    if (targets_.size() != 1) {
        targets_.clear();
        targets_.push_back(std::make_unique<TNajkrotszaDrogaRezultat>());
    }
    TNajkrotszaDrogaRezultat& t = *targets_.front();
    t.Node = node;
    t.Reached = node == start_ ? 1 : 0;
    t.Time = 0;
    t.Route.clear();
    return true;
}

// Runs a whole route request: find the start near the point, search until the targets are found,
// then build the route and time of each target. Null means no road layer or no node within the
// radius; a start node in answer does not tell whether the targets were reached.
T_nodeObject* TGIS_ShortestPath::SolveFromPoint(const TGIS_Point& point, double radius)
{
    if (!roads_)
        return nullptr;
    start_ = FindNearestNode(point, radius);
    if (!start_)
        return nullptr;
    for (auto& t : targets_)
        if (t->Node == start_)
            t->Reached = 1;
    TGIS_BusyPhase busy(this, viewer_, "Finding route");
    RunDijkstra();
    BuildRoutes();
    return start_;
}

// Settles nodes in order of cost from start_ until the last distinct target is settled, no open
// node is left or the viewer asks to stop. It leaves the links back to the start in the node
// objects for BuildRoutes.
void TGIS_ShortestPath::RunDijkstra()
{
    if (!start_ || targets_.empty())
        return;
    std::vector<T_nodeObject*> wanted;
    for (const auto& t : targets_)
        if (t->Node)
            wanted.push_back(t->Node);
    // Sorting by id serves both the removal of duplicates and the binary search in lastTarget.
    // Targets on nodes 5, 9 and 5 leave two to find; counting three would keep the search running
    // after both were settled.
    std::sort(wanted.begin(), wanted.end(), [](const T_nodeObject* a, const T_nodeObject* b) { return a->Id < b->Id; });
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty())
        return;
    for (T_nodeObject* n : wanted)
        SetFlag(n);
    std::vector<char> found(wanted.size(), 0);
    std::size_t remaining = wanted.size();

    ResetSearchState();
    settleOrder_.clear();
    // True when the settled node was the last target to find.
    auto lastTarget = [&](T_nodeObject* n) {
        // A flag that does not belong to this search's targets is lowered here and does not count
        // as a find.
        if (!n->Flag)
            return false;
        n->Flag = 0;
        const auto it = std::lower_bound(wanted.begin(), wanted.end(), n,
                                         [](const T_nodeObject* a, const T_nodeObject* b) { return a->Id < b->Id; });
        if (it != wanted.end() && *it == n && !found[static_cast<std::size_t>(it - wanted.begin())]) {
            found[static_cast<std::size_t>(it - wanted.begin())] = 1;
            return --remaining == 0;
        }
        return false;
    };
    StartCompact();
    if (compactRun_) {
        OpenCompact(static_cast<std::uint32_t>(start_->Id - 1), 0, kNoEnd);
        while (openCount_ > 0 && !(viewer_ && viewer_->HourglassShake())) {
            const std::uint32_t n = SettleCompact(false);
            if (n == kNoEnd)
                break;
            // The compact flag is tested first, so that the node object is looked up for flagged
            // nodes only.
            if (search_[n].Flag) {
                search_[n].Flag = 0;
                if (lastTarget(&nodes_[n]))
                    break;
            }
            // Copied by value, because ForEachWay may grow search_ while the ways are walked.
            const double here = search_[n].Cost;
            ForEachWay(n, [&](std::uint32_t other, std::uint32_t link, double cost) {
                if (search_[other].State == 2)
                    return;
                if (!linkMarks_[link])
                    touchedLinks_.push_back(link);
                linkMarks_[link] |= 1;
                // A node at 300 with a way of 120 offers 420: a neighbour standing at 450 is
                // reopened with 420, one at 400 keeps its cost and its link.
                if (Usable(cost) && here + cost < search_[other].Cost)
                    OpenCompact(other, here + cost, link);
            });
        }
        // BuildRoutes reads only the objects, so the results must be copied before the search
        // returns, also when it was stopped early.
        SyncObjects();
    } else {
        OpenNode(start_, 0, nullptr);
        while (openCount_ > 0 && !(viewer_ && viewer_->HourglassShake())) {
            T_nodeObject* n = SettleNext();
            if (!n || lastTarget(n))
                break;
            ForEachLink(n, [&](T_linkObject* link) {
                T_nodeObject* other = OtherNode(link, n);
                if (other->State == 2)
                    return;
                MarkVisited(link);
                // Comes before the cost is chosen, since the handler may change both costs of the
                // link.
                WeighLink(link);
                const double cost = other == link->EndNode ? link->ForwardCost : link->ReverseCost;
                if (Usable(cost) && n->Cost + cost < other->Cost)
                    OpenNode(other, n->Cost + cost, link);
            });
        }
    }
    // Targets that were not reached still carry their flag; left raised, it would count as a
    // boundary in a later reach search.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!found[i])
            wanted[i]->Flag = 0;
    std::erase_if(flaggedNodes_, [&](std::uint32_t i) { return i >= nodes_.Size() || !nodes_[i].Flag; });
}

// Follows PreviousLink from each target back to the start, so a route is stored from the target's
// end: each step holds a link and the node at its end nearer the start. A target that was not
// reached has no previous link and gets an empty route and time 0, the same as a target at the
// start itself.
void TGIS_ShortestPath::BuildRoutes()
{
    // A reach by time comes through here for settled nodes one after another, so it matches the
    // road types once, in RunReach; other calls match them afresh.
    const std::vector<std::int8_t> fresh = inReach_ ? std::vector<std::int8_t>() : TypeRows();
    const std::vector<std::int8_t>& rows = inReach_ ? reachRows_ : fresh;
    for (const auto& target : targets_) {
        TNajkrotszaDrogaRezultat& t = *target;
        if (!t.Node)
            continue;
        t.Time = 0;
        t.Route.clear();
        T_nodeObject* current = t.Node;
        // A route has at most one step per node: more means a search state
        // that no longer fits the graph.
        std::size_t steps = 0;
        while (current != start_ && steps++ < nodes_.Size()) {
            if (viewer_ && viewer_->HourglassShake())
                break;
            T_linkObject* link = current->PreviousLink;
            if (!link)
                break;
            current = OtherNode(link, current);
            t.Route.push_back(T_DrogaShpWezel{link, current});
        }
        t.Time = RouteTimeRows(t.Route, rows);
    }
}

// Works on the state the last search left and replaces the target list by this one node. During a
// reach the node must already be settled, or its links back may still change.
double TGIS_ShortestPath::TimeToNode(T_nodeObject* node)
{
    TGIS_BusyPhase busy(this, viewer_, "Finding route");
    SetSingleTarget(node);
    BuildRoutes();
    return targets_.empty() ? 0 : targets_.front()->Time;
}

// ---------------------------------------------------------------- route time

std::vector<std::int8_t> TGIS_ShortestPath::TypeRows() const
{
    // Holds, for each type id, the row of the road type table with the same code, or -1 without
    // one. The first matching row counts. Matching the texts once spares a comparison for each
    // step of a route.
    std::vector<std::int8_t> rows(typeTexts_.size(), -1);
    for (std::size_t t = 0; t < typeTexts_.size(); ++t)
        for (int i = 0; i < TParametryDrogTmp::LiczbaWierszy; ++i)
            if (*typeTexts_[t] == roadTypes_->KodWiersza(i)) {
                rows[t] = static_cast<std::int8_t>(i);
                break;
            }
    return rows;
}

double TGIS_ShortestPath::RouteTime(const std::vector<T_DrogaShpWezel>& route) const
{
    return RouteTimeRows(route, TypeRows());
}

double TGIS_ShortestPath::RouteTimeRows(const std::vector<T_DrogaShpWezel>& route,
                                        const std::vector<std::int8_t>& rows) const
{
    auto step = route.begin();
    return RouteTimeWalk(rows, [&](TRouteStep& s) {
        if (step == route.end())
            return false;
        s.TypeId = step->Link->TypeId;
        s.Length = step->Link->Length;
        // The junction belongs to the node at the far end of the step, towards the start, since
        // that is where the run of this road ends.
        s.Junction = step->Node && step->Node->IsJunction();
        ++step;
        return true;
    });
}

template <class Next>
double TGIS_ShortestPath::RouteTimeWalk(const std::vector<std::int8_t>& rows, Next&& next) const
{
    TRouteStep step;
    // `next` fills in one step and answers false at the end of the route; an empty route takes no
    // time.
    if (!next(step))
        return 0;
    auto rowOf = [&](std::uint32_t type) -> int { return type < rows.size() ? rows[type] : -1; };
    // A type without a row, or an id beyond the rows, gets the default speed and counts as out of
    // town.
    auto speedOf = [&](int row) { return row >= 0 ? roadTypes_->PredkoscWiersza(row) : kDefaultSpeed; };
    auto inTown = [](int row) { return row >= 0 && TParametryDrogTmp::WMiescieWiersza(row); };

    double time = 0;
    double town = 0; // the in-town length not yet charged
    // Starting with the first step's own type keeps that step from being taken for a change of
    // type.
    std::uint32_t previousType = step.TypeId;
    int previousRow = rowOf(step.TypeId);
    do {
        const int row = rowOf(step.TypeId);
        const double v = speedOf(row);
        const double length = step.Length;
        const bool junction = step.Junction;
        // A change of type ends an in-town run even without a junction. The run is charged at the
        // speed of its own type, not the new one; if a junction has just charged it, `town` is 0
        // and adds nothing.
        if (step.TypeId != previousType) {
            if (inTown(previousRow)) {
                time += TownTime(town, speedOf(previousRow));
                town = 0;
            }
            if (inTown(row)) {
                town = length;
                if (junction) {
                    time += TownTime(town, v);
                    town = 0;
                }
            } else
                time += length / v;
        } else if (inTown(row)) {
            // In-town roads of one type are gathered up to a junction. At 12 m/s, steps of 80 m
            // and 60 m with a junction only after the second make one run of 140 m at 4 m/s, 35 s.
            // With a junction between them too, they take 80 / 3 + 60 / 3 = 46.7 s.
            town += length;
            if (junction) {
                time += TownTime(town, v);
                town = 0;
            }
        } else
            time += length / v;
        previousType = step.TypeId;
        previousRow = row;
    } while (next(step));
    // The walk may end between junctions; the run gathered so far is charged here.
    if (town > 0)
        time += TownTime(town, speedOf(previousRow));
    return time;
}

// `n` is a copy that the walk moves from parent to parent. The steps of all nodes on the way must
// have been recorded, which holds because a node settles after the node it was reached from.
double TGIS_ShortestPath::RouteTimeCompact(std::uint32_t n) const
{
    // The same walk as BuildRoutes', over the steps recorded at settling.
    const auto startIndex = static_cast<std::uint32_t>(start_->Id - 1);
    std::size_t steps = 0;
    return RouteTimeWalk(reachRows_, [&](TRouteStep& s) {
        // The same bound on steps as in BuildRoutes, so that both walks give the same time.
        if (n == startIndex || steps++ >= nodes_.Size())
            return false;
        const TRouteStep& here = routeSteps_[n];
        if (here.Parent == kNoEnd)
            return false;
        s = here;
        n = here.Parent;
        return true;
    });
}

// Keeps what RouteTimeCompact needs of the link the node was reached by. It must run once the node
// has settled, when search_[n].Previous is final.
void TGIS_ShortestPath::RecordRouteStep(std::uint32_t n)
{
    if (routeSteps_.size() < nodes_.Size())
        routeSteps_.resize(nodes_.Size());
    TRouteStep& step = routeSteps_[n];
    const std::uint32_t link = search_[n].Previous;
    if (link == kNoEnd) {
        step.Parent = kNoEnd;
        return;
    }
    std::uint32_t parent;
    // Roads of the original network are read from the flat copies, pieces from their objects. The
    // parent is the end of the link that is not n: for ends 4 and 9 and n = 9 it is 4.
    if (link < baseLinks_ && adjacencyBuilt_) {
        const std::uint32_t from = adjLinkEnds_[2 * link], to = adjLinkEnds_[2 * link + 1];
        parent = from == n ? to : from;
        step.TypeId = adjLinkType_[link];
        step.Length = adjLinkLength_[link];
    } else {
        const T_linkObject& l = links_[link];
        parent = static_cast<std::uint32_t>(OtherNode(&l, &nodes_[n])->Id - 1);
        step.TypeId = l.TypeId;
        step.Length = l.Length;
    }
    step.Parent = parent;
    // The flat junction mark holds while the links at the parent are unchanged; otherwise the node
    // itself is asked.
    step.Junction =
        parent < baseNodes_ && !nodeChanged_[parent] ? adjJunction_[parent] != 0 : nodes_[parent].IsJunction();
}

// ---------------------------------------------------------------- reach

void TGIS_ShortestPath::RunReach(bool timeMode, double limit)
{
    if (!start_)
        return;
    ResetSearchState();
    settleOrder_.clear();
    if (timeMode)
        reachRows_ = TypeRows();
    // Tells BuildRoutes to use reachRows_, so it is raised after the rows are filled. The
    // destructor of reachEnd lowers it on every way out of the method, an exception included.
    inReach_ = timeMode;
    struct TReachEnd {
        bool& flag;
        ~TReachEnd() { flag = false; }
    } reachEnd{inReach_};

    StartCompact();
    if (compactRun_)
        ReachCompact(timeMode, limit);
    else
        ReachObjects(timeMode, limit);
    // The cuts add pieces to the network and must wait until the search has settled its costs. A
    // limit in time ends at whole nodes and cuts no road.
    if (!timeMode)
        CutAtLimit(limit);
}

// Settles nodes outwards from the start and flags those where the reach ends. Nodes settle by cost
// in both modes; in time mode the travel time of the route found decides whether to go on from a
// node.
void TGIS_ShortestPath::ReachObjects(bool timeMode, double limit)
{
    OpenNode(start_, 0, nullptr);
    while (openCount_ > 0) {
        if (viewer_ && viewer_->HourglassShake())
            break;
        T_nodeObject* n = SettleNext();
        if (!n)
            break;
        // The boundary: a limit that is no number counts as passed at once.
        // A node past the limit is no boundary, unless the reach starts
        // there: the roads into it are cut where the limit falls on them
        // once the search has ended.
        if (timeMode) {
            // Written as "not less", since a comparison with NaN is false: such a limit flags the
            // start and the search ends there.
            if (!(TimeToNode(n) < limit))
                SetFlag(n);
        } else if (!(n->Cost < limit)) {
            if (n->Cost > limit && n != start_)
                continue;
            SetFlag(n);
        }
        // No road is followed on from a boundary. This also holds for a flag that was raised
        // before the search began.
        if (n->Flag)
            continue;
        bool wayOn = false;
        ForEachLink(n, [&](T_linkObject* link) {
            T_nodeObject* other = OtherNode(link, n);
            MarkVisited(link);
            WeighLink(link);
            double cost;
            if (link->StartNode == link->EndNode)
                cost = link->ForwardCost < 0 ? link->ReverseCost : link->ForwardCost;
            else
                cost = other == link->EndNode ? link->ForwardCost : link->ReverseCost;
            if (!Usable(cost))
                return;
            // A usable road counts as reached even when its other end is already settled, so that
            // roads closing a circuit appear in the result.
            MarkReached(link);
            if (other->State == 2)
                return;
            if (n->Cost + cost < other->Cost)
                OpenNode(other, n->Cost + cost, link);
            // An unsettled neighbour counts as a way on even if this road is not its cheapest
            // approach.
            wayOn = true;
        });
        // A node from which nothing new can be reached is a boundary too, such as the end of a
        // blind road.
        if (!wayOn)
            SetFlag(n);
    }
}

// Does the same as ReachObjects on the compact state; a change to the rules of one must be made in
// the other, or the result will depend on which of them runs.
void TGIS_ShortestPath::ReachCompact(bool timeMode, double limit)
{
    // Without a viewer to show each route's busy phase, the route times are
    // walked over the steps recorded as the nodes settle; the objects are
    // brought up to date once, at the end.
    const bool compactTimes = timeMode && !viewer_;
    std::uint32_t lastTimed = kNoEnd;
    OpenCompact(static_cast<std::uint32_t>(start_->Id - 1), 0, kNoEnd);
    while (openCount_ > 0) {
        if (viewer_ && viewer_->HourglassShake())
            break;
        // The route walk through the objects reads the settled nodes' objects.
        std::uint32_t n = SettleCompact(timeMode && !compactTimes);
        if (n == kNoEnd)
            break;
        if (compactTimes) {
            // Recorded before the time is asked, because the walk begins with this node's own
            // step.
            RecordRouteStep(n);
            lastTimed = n;
            if (!(RouteTimeCompact(n) < limit))
                SetFlag(&nodes_[n]);
        } else if (timeMode) {
            if (!(TimeToNode(&nodes_[n]) < limit))
                SetFlag(&nodes_[n]);
        } else if (!(search_[n].Cost < limit)) {
            if (search_[n].Cost > limit && &nodes_[n] != start_)
                continue;
            SetFlag(&nodes_[n]);
        }
        if (search_[n].Flag)
            continue;
        bool wayOn = false;
        // Copied by value for the same reason as in RunDijkstra: search_ may move during the walk
        // over the ways.
        const double here = search_[n].Cost;
        ForEachWay(n, [&](std::uint32_t other, std::uint32_t link, double cost) {
            if (!linkMarks_[link])
                touchedLinks_.push_back(link);
            linkMarks_[link] |= 1;
            if (!Usable(cost))
                return;
            linkMarks_[link] |= 2;
            if (search_[other].State == 2)
                return;
            if (here + cost < search_[other].Cost)
                OpenCompact(other, here + cost, link);
            wayOn = true;
        });
        if (!wayOn)
            SetFlag(&nodes_[n]);
    }
    // CutAtLimit reads costs, states and marks from the objects, so they are brought up to date
    // before the method returns.
    SyncObjects();
    // The target of the last route walked, as the walk through the objects
    // leaves it.
    if (lastTimed != kNoEnd)
        TimeToNode(&nodes_[lastTimed]);
}

// Cuts a road `along` metres from its start, or from its end with `fromEnd`. `near` becomes the
// piece on the side measured from and `far` the other; callers must expect that either may be
// null. False means that no cut was made, as when `along` is zero, negative, not finite or beyond
// the road's length.
bool TGIS_ShortestPath::CutAlong(T_linkObject* link, bool fromEnd, double along, T_linkObject*& near,
                                 T_linkObject*& far)
{
    near = far = nullptr;
    if (!link || link->Removed || !(along > 0) || !std::isfinite(along))
        return false;
    const std::unique_ptr<TGIS_Shape> road = RoadCopy(link->Uid);
    if (!road)
        return false;
    const std::int32_t n = road->GetPartSize(0);
    if (n < 2)
        return false;
    double walked = 0;
    std::int32_t segment = -1;
    TGIS_Point cut{};
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        // From the end of a road with four points the pairs are 3-2, 2-1 and 1-0.
        const std::int32_t i = fromEnd ? n - 1 - k : k;
        const std::int32_t j = fromEnd ? i - 1 : i + 1;
        const TGIS_Point a = road->GetPoint(0, i), b = road->GetPoint(0, j);
        const double length = ground_.Distance(a, b);
        if (walked + length >= along) {
            // With segments of 30 m and 50 m and a cut at 45 m, the second segment holds it, 15 m
            // from its first point. A cut that falls exactly on a vertex takes the vertex itself,
            // which avoids rounding, and a segment without length has no point between its ends.
            if (walked + length == along || length == 0)
                cut = b;
            else
                cut = ground_.Along(a, b, along - walked, length);
            // The segment is named by its lower point index in either direction, as CutRoad gets
            // the road in its own order.
            segment = fromEnd ? j : i;
            break;
        }
        walked += length;
    }
    T_linkObject* pieceA = nullptr;
    T_linkObject* pieceB = nullptr;
    if (segment < 0 || !CutRoad(*road, link->Uid, segment, cut, pieceA, pieceB))
        return false;
    // pieceA lies at the road's start and pieceB at its end, so they change roles when measuring
    // from the end.
    near = fromEnd ? pieceB : pieceA;
    far = fromEnd ? pieceA : pieceB;
    return true;
}

// Makes the node at a cut look like one that the search settled exactly at the limit, reached over
// `way`, and flags it as a boundary.
void TGIS_ShortestPath::SetLimitNode(T_nodeObject* node, T_linkObject* way, double limit)
{
    const auto i = static_cast<std::uint32_t>(node->Id - 1);
    // A road end that happens to lie at the cut keeps a lower cost of its own.
    if (node->State == 2 && node->Cost < limit)
        return;
    // An untouched node must be listed before its state changes, or the next reset would miss it
    // and leave it settled.
    if (node->State == 0)
        TouchNode(node);
    node->Cost = limit;
    node->State = 2;
    node->PreviousLink = way;
    SetFlag(node);
    if (compactRun_) {
        // The compact state mirrors the objects between searches, the flag
        // aside.
        GrowNodeState(nodes_.Size());
        // Without this copy the compact state would still show the node as unreached, and the
        // links' distances in CollectReachable are read from there.
        search_[i].Cost = limit;
        search_[i].State = 2;
        search_[i].Previous = way ? way->Index : kNoEnd;
        search_[i].Order = node->OpenOrder;
        search_[i].Flag = 0;
    }
}

// Shortens the roads that cross the limit after a reach by distance. With limit 100, a 60 m road
// costing 60 both ways, its start at 70 and its end at 85, the shares are 30 / 60 = 0.5 and 15 /
// 60 = 0.25. It is cut 30 m from the start and 15 m from the end, and the 15 m between are not
// reached.
void TGIS_ShortestPath::CutAtLimit(double limit)
{
    // How much of a road the search reaches from one end: the share of its
    // cost left below the limit at that end (1 and more: all of it).
    auto share = [limit](const T_nodeObject* from, double cost) {
        // A node settled past the limit has a cost but gives no share: the search did not go on
        // from it.
        if (from->State != 2 || !(from->Cost < limit) || !Usable(cost))
            return 0.0;
        return cost > 0 ? (limit - from->Cost) / cost : 1.0;
    };
    // Cuts `rest` `along` from its start or its end (`from` the node there):
    // the piece at that end is reached, `rest` becomes the other. A limit
    // within a node key of an end of `rest` makes no cut: it reaches all of
    // `rest` from that side, or nothing of it (`from` is then a boundary).
    enum class TCut { Made, All, Nothing };
    auto cutFrom = [&](T_linkObject*& rest, bool fromEnd, double along, T_nodeObject* from) {
        T_linkObject* near = nullptr;
        T_linkObject* far = nullptr;
        if (CutAlong(rest, fromEnd, along, near, far)) {
            if (near) {
                MarkReached(near);
                // The cut lies at the inner end of the piece: the end node of the piece at the
                // road's start, the start node of the piece at its end.
                SetLimitNode(fromEnd ? near->StartNode : near->EndNode, near, limit);
            }
            rest = far;
            return TCut::Made;
        }
        // No cut could be made there. In the far half the limit is taken to lie at the other end,
        // in the near half at `from` itself.
        if (along >= rest->Length / 2)
            return TCut::All;
        SetFlag(from);
        return TCut::Nothing;
    };
    // The cuts add pieces to the list: each road is looked at once.
    const std::vector<std::uint32_t> touched = touchedLinks_;
    for (const std::uint32_t index : touched) {
        T_linkObject* link = &links_[index];
        if (link->Removed || !link->Reached)
            continue;
        const double fromStart = share(link->StartNode, link->ForwardCost);
        const double fromEnd = share(link->EndNode, link->ReverseCost);
        // The road is reached whole, from one end or from both together: shares of 0.7 and 0.4
        // overlap and leave nothing to cut off.
        if (fromStart >= 1 || fromEnd >= 1 || fromStart + fromEnd >= 1)
            continue;
        // The shares refer to the whole road, so its length is kept for the second cut, when
        // `rest` may already be the shorter piece.
        const double length = link->Length;
        T_nodeObject* endNode = link->EndNode;
        // What is left between the cuts, reached only when the two meet.
        T_linkObject* rest = link;
        // Reaching all of the road from its start leaves its mark as it is. After a cut `rest` may
        // be null, if nothing lies beyond it.
        if (fromStart > 0 && cutFrom(rest, false, fromStart * length, link->StartNode) == TCut::All)
            continue;
        const bool meet = rest && fromEnd > 0 && cutFrom(rest, true, fromEnd * length, endNode) == TCut::All;
        if (!rest)
            continue;
        if (meet)
            MarkReached(rest);
        else
            UnmarkReached(rest);
    }
    // SetFlag also raised compact flags during the cuts. They are lowered again, since between
    // searches the flags live in the objects alone.
    if (compactRun_)
        for (const std::uint32_t i : flaggedNodes_)
            if (i < search_.size())
                search_[i].Flag = 0;
}

// Runs the reach and adds its boundary points, and on request its roads with their distances, to
// what the caller's lists already hold. The start comes first, and comes again if it is itself a
// boundary.
bool TGIS_ShortestPath::CollectReachable(bool timeMode, std::vector<std::unique_ptr<TGIS_Point>>& points, double limit,
                                         TLinkOdlegloscList* links)
{
    RunReach(timeMode, limit);
    if (start_)
        points.push_back(std::make_unique<TGIS_Point>(GisPoint(start_->X, start_->Y)));
    for (const std::uint32_t i : flaggedNodes_) {
        if (i >= nodes_.Size())
            continue;
        T_nodeObject& node = nodes_[i];
        if (!node.Flag)
            continue;
        points.push_back(std::make_unique<TGIS_Point>(GisPoint(node.X, node.Y)));
        // Lowered as it is read, so that the next search does not stop at this one's boundaries.
        node.Flag = 0;
    }
    flaggedNodes_.clear();
    if (links && compactRun_)
        for (const std::uint32_t i : touchedLinks_) {
            // Visited alone is not enough: a link may have been looked at in a direction that
            // cannot be used, or lost its reached mark in CutAtLimit.
            if (i >= links_.Size() || i >= linkMarks_.size() || !(linkMarks_[i] & 2))
                continue;
            if (i < baseLinks_ && adjacencyBuilt_) {
                // The roads' own links, from the compact copies; only one
                // whose nodes changed can have been taken out.
                const std::uint32_t from = adjLinkEnds_[2 * i], to = adjLinkEnds_[2 * i + 1];
                // The changed marks are tested first, so that the link object is read only where a
                // cut may have replaced it.
                if ((nodeChanged_[from] || nodeChanged_[to]) && links_[i].Removed)
                    continue;
                // The distance given is the mean of the costs at both ends: 200 and 260 give 230.
                // Halving before adding keeps the sum finite even for two costs of 1.7e308.
                links->Dodaj(adjLinkUid_[i], search_[from].Cost / 2 + search_[to].Cost / 2);
            } else if (!links_[i].Removed)
                links->Dodaj(links_[i].Uid, links_[i].StartNode->Cost / 2 + links_[i].EndNode->Cost / 2);
        }
    else if (links)
        for (const std::uint32_t i : touchedLinks_) {
            if (i >= links_.Size())
                continue;
            const T_linkObject& link = links_[i];
            if (link.Reached && !link.Removed)
                links->Dodaj(link.Uid, link.StartNode->Cost / 2 + link.EndNode->Cost / 2);
        }
    return true;
}
