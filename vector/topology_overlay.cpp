#include "vector/topology_overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/topology_contour.h"
#include "vector/topology_memory.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The angle turned from the way back to the way out at a vertex, in (0, 2 pi]:
// the smallest is the next edge of a face.
double TurnFrom(double back, const TGIS_Point& pv, const TGIS_Point& pt)
{
    double a = std::atan2(pt.Y - pv.Y, pt.X - pv.X) - back;
    while (a <= 0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

std::uint64_t EdgeKey(std::int32_t u, std::int32_t v)
{
    const auto a = static_cast<std::uint32_t>(std::min(u, v));
    const auto b = static_cast<std::uint32_t>(std::max(u, v));
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

std::uint64_t MixCell(std::int64_t ix, std::int64_t iy)
{
    std::uint64_t h = static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(iy) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return h == 0 ? 1 : h;
}

bool Op(T_OverlayOp op, bool a, bool b)
{
    switch (op) {
    case T_OverlayOp::Union: return a || b;
    case T_OverlayOp::Intersection: return a && b;
    case T_OverlayOp::Difference: return a && !b;
    case T_OverlayOp::SymmetricDifference: return a != b;
    case T_OverlayOp::First: return a;
    }
    return false;
}

// Splits a closed walk at every vertex it passes twice, so that each ring
// handed on is simple.
void SplitWalk(const T_Vector<std::int32_t>& walk, T_Vector<std::int32_t>& position,
               T_Vector<T_Vector<std::int32_t>>& rings)
{
    T_Vector<std::int32_t> stack;
    stack.reserve(walk.size());
    for (std::int32_t v : walk) {
        const std::int32_t at = position[static_cast<std::size_t>(v)];
        if (at >= 0) {
            rings.emplace_back(stack.begin() + at, stack.end());
            for (std::size_t k = static_cast<std::size_t>(at) + 1; k < stack.size(); ++k)
                position[static_cast<std::size_t>(stack[k])] = -1;
            stack.resize(static_cast<std::size_t>(at) + 1);
            continue;
        }
        position[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(stack.size());
        stack.push_back(v);
    }
    for (std::int32_t v : stack)
        position[static_cast<std::size_t>(v)] = -1;
    if (stack.size() >= 3)
        rings.push_back(std::move(stack));
}

} // namespace

double T_OverlayGraph::FineSnapWithin(double fineSnap, const TGIS_Extent& extent)
{
    double fine = fineSnap > 0 ? fineSnap : 0;
    // A snap distance below the spacing of doubles at these coordinates
    // cannot hold a computed crossing; a few units of that spacing can.
    const double magnitude =
        std::max({std::fabs(extent.XMin), std::fabs(extent.XMax), std::fabs(extent.YMin), std::fabs(extent.YMax)});
    if (std::isfinite(magnitude))
        fine = std::max(fine, magnitude * 4 * std::numeric_limits<double>::epsilon());
    return fine;
}

T_OverlayGraph::T_OverlayGraph(double fineSnap, const TGIS_Extent& extent) : fine_(FineSnapWithin(fineSnap, extent))
{
    const double span = std::max(extent.XMax - extent.XMin, extent.YMax - extent.YMin);
    // Cells no smaller than the snap distance, and few enough for 64-bit
    // cell numbers however small the tolerance.
    cell_ = std::max(fine_, std::isfinite(span) ? span * 0x1p-40 : 0.0);
    if (!(cell_ > 0))
        cell_ = 1;
    origin_ = GisPoint(extent.XMin, extent.YMin);
    if (!std::isfinite(origin_.X) || !std::isfinite(origin_.Y))
        origin_ = GisPoint(0, 0);
}

void T_OverlayGraph::Reserve(std::size_t vertices)
{
    points_.reserve(points_.size() + vertices);
    cellNext_.reserve(cellNext_.size() + vertices);
    std::size_t size = 64;
    while (size < 2 * (hashUsed_ + vertices + 1))
        size *= 2;
    if (size > hashKeys_.size())
        Rehash(size);
}

void T_OverlayGraph::Rehash(std::size_t size)
{
    T_Vector<std::uint64_t> keys(size, 0);
    T_Vector<std::int32_t> heads(size, -1);
    for (std::size_t i = 0; i < hashKeys_.size(); ++i)
        if (hashKeys_[i]) {
            std::size_t j = hashKeys_[i] & (size - 1);
            while (keys[j])
                j = (j + 1) & (size - 1);
            keys[j] = hashKeys_[i];
            heads[j] = hashHeads_[i];
        }
    hashKeys_.swap(keys);
    hashHeads_.swap(heads);
}

std::int32_t* T_OverlayGraph::HashSlot(std::uint64_t key, bool insert)
{
    if (hashKeys_.empty() && !insert)
        return nullptr;
    if (hashKeys_.empty() || (insert && 2 * (hashUsed_ + 1) > hashKeys_.size()))
        Rehash(std::max<std::size_t>(64, hashKeys_.size() * 2));
    std::size_t j = key & (hashKeys_.size() - 1);
    while (hashKeys_[j] && hashKeys_[j] != key)
        j = (j + 1) & (hashKeys_.size() - 1);
    if (!hashKeys_[j]) {
        if (!insert)
            return nullptr;
        hashKeys_[j] = key;
        hashHeads_[j] = -1;
        ++hashUsed_;
    }
    return &hashHeads_[j];
}

std::int32_t T_OverlayGraph::AddVertex(const TGIS_Point& point)
{
    auto cellX = [&](double x) { return static_cast<std::int64_t>(std::floor((x - origin_.X) / cell_)); };
    auto cellY = [&](double y) { return static_cast<std::int64_t>(std::floor((y - origin_.Y) / cell_)); };
    const std::int64_t ix = cellX(point.X), iy = cellY(point.Y);
    // The cells that a point within the snap distance can lie in: as the
    // cell numbers grow with the coordinates, those of the coordinates
    // moved by the snap distance bound them. Mostly the point's own cell
    // alone (cells are at least that wide), and one look-up in place of
    // nine.
    const std::int64_t x0 = fine_ > 0 ? cellX(point.X - fine_) : ix, x1 = fine_ > 0 ? cellX(point.X + fine_) : ix;
    const std::int64_t y0 = fine_ > 0 ? cellY(point.Y - fine_) : iy, y1 = fine_ > 0 ? cellY(point.Y + fine_) : iy;
    const double fine2 = fine_ * fine_;
    std::int32_t best = -1;
    double bestDistance = 0;
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            const std::int32_t* head = HashSlot(MixCell(cx, cy), false);
            for (std::int32_t v = head ? *head : -1; v >= 0; v = cellNext_[static_cast<std::size_t>(v)]) {
                const TGIS_Point& q = points_[static_cast<std::size_t>(v)];
                const double dx = point.X - q.X, dy = point.Y - q.Y;
                const double d = dx * dx + dy * dy;
                const bool same = d < fine2 || (q.X == point.X && q.Y == point.Y);
                if (same && (best < 0 || d < bestDistance)) {
                    best = v;
                    bestDistance = d;
                }
            }
        }
    if (best >= 0)
        return best;
    const auto id = static_cast<std::int32_t>(points_.size());
    points_.push_back(point);
    std::int32_t* head = HashSlot(MixCell(ix, iy), true);
    cellNext_.push_back(*head);
    *head = id;
    return id;
}

void T_OverlayGraph::AddContour(const T_Contour& contour, int operand)
{
    edgesValid_ = false;
    std::size_t vertices = 0;
    for (const T_ContourPart& part : contour.Parts)
        vertices += part.Points.size();
    // Room for the crossings too, which are seldom more.
    Reserve(vertices + vertices / 4);
    for (const T_ContourPart& part : contour.Parts) {
        Path path;
        path.Operand = operand;
        path.Closed = contour.Closed;
        path.PartIndex = part.PartIndex;
        path.Vertices.reserve(part.Points.size());
        for (const TGIS_Point& p : part.Points) {
            const std::int32_t v = AddVertex(p);
            if (path.Vertices.empty() || path.Vertices.back() != v)
                path.Vertices.push_back(v);
        }
        if (path.Closed && path.Vertices.size() > 1 && path.Vertices.front() == path.Vertices.back())
            path.Vertices.pop_back();
        if (path.Vertices.size() >= 2)
            paths_.push_back(std::move(path));
    }
}

bool T_OverlayGraph::TestPair(const Seg& s, std::int32_t si, const Seg& t, std::int32_t ti, Splits& splits)
{
    const TGIS_Point& v = At(s.A);
    const TGIS_Point& n = At(s.B);
    const TGIS_Point& w = At(t.A);
    const TGIS_Point& m = At(t.B);
    bool touched = false;
    // An end of one segment within the snap distance of the other's
    // interior lies on it.
    auto onto = [&](std::int32_t vertex, const TGIS_Point& p, const Seg& seg, const TGIS_Point& a, const TGIS_Point& b,
                    std::int32_t segIndex) {
        if (vertex == seg.A || vertex == seg.B)
            return;
        if (p.X < seg.XMin || p.X > seg.XMax || p.Y < seg.YMin || p.Y > seg.YMax)
            return;
        const double d = GisPointToSegmentDistance(a, b, p);
        if (d < fine_ || d == 0) {
            splits.emplace_back(segIndex, vertex);
            touched = true;
        }
    };
    onto(t.A, w, s, v, n, si);
    onto(t.B, m, s, v, n, si);
    onto(s.A, v, t, w, m, ti);
    onto(s.B, n, t, w, m, ti);
    if (touched || s.A == t.A || s.A == t.B || s.B == t.A || s.B == t.B)
        return touched;
    TGIS_Point x;
    if (!GisTopologySegmentCrossing(v, n, w, m, x))
        return false;
    const std::int32_t id = AddVertex(x);
    if (id != s.A && id != s.B)
        splits.emplace_back(si, id);
    if (id != t.A && id != t.B)
        splits.emplace_back(ti, id);
    return true;
}

bool T_OverlayGraph::PairsBySweep(const T_Vector<Seg>& segs, const Progress& progress, Splits& splits)
{
    T_Vector<std::int32_t> order(segs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return segs[static_cast<std::size_t>(a)].XMin < segs[static_cast<std::size_t>(b)].XMin;
    });
    const auto total = static_cast<std::int64_t>(order.size());
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        if (progress && oi % 1000 == 0 && !progress(static_cast<std::int64_t>(oi), total))
            return false;
        const Seg& s = segs[static_cast<std::size_t>(order[oi])];
        for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
            const Seg& t = segs[static_cast<std::size_t>(order[oj])];
            if (t.XMin > s.XMax)
                break;
            if ((!s.Dirty && !t.Dirty) || t.YMin > s.YMax || t.YMax < s.YMin)
                continue;
            TestPair(s, order[oi], t, order[oj], splits);
        }
    }
    return true;
}

bool T_OverlayGraph::PairsByChains(const T_Vector<Seg>& segs, const Progress& progress, Splits& splits)
{
    // Runs of segments that go the same way in X and in Y. Within such a run
    // nothing needs testing: a vertex two or more steps on lies beyond the
    // next one in both coordinates, so at least the distance between two
    // vertices (the fine snap distance) from the earlier segment. Between
    // runs, halving the longer one while the boxes of the halves meet finds
    // the close pairs without testing all of them.
    struct Run {
        std::int32_t First, Last;
        double XMin, XMax, YMin, YMax;
        bool Dirty;
    };
    T_Vector<Run> runs;
    auto direction = [&](const Seg& s, int& dx, int& dy) {
        const TGIS_Point& a = At(s.A);
        const TGIS_Point& b = At(s.B);
        dx = b.X > a.X ? 1 : b.X < a.X ? -1 : 0;
        dy = b.Y > a.Y ? 1 : b.Y < a.Y ? -1 : 0;
    };
    int runDx = 0, runDy = 0;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const Seg& s = segs[i];
        int dx, dy;
        direction(s, dx, dy);
        const bool continues = !runs.empty() && segs[static_cast<std::size_t>(runs.back().Last)].Path == s.Path &&
                               (dx == 0 || runDx == 0 || dx == runDx) && (dy == 0 || runDy == 0 || dy == runDy);
        if (!continues) {
            runs.push_back(Run{static_cast<std::int32_t>(i), static_cast<std::int32_t>(i), s.XMin, s.XMax, s.YMin,
                               s.YMax, s.Dirty});
            runDx = dx;
            runDy = dy;
            continue;
        }
        Run& r = runs.back();
        r.Last = static_cast<std::int32_t>(i);
        r.XMin = std::min(r.XMin, s.XMin);
        r.XMax = std::max(r.XMax, s.XMax);
        r.YMin = std::min(r.YMin, s.YMin);
        r.YMax = std::max(r.YMax, s.YMax);
        r.Dirty = r.Dirty || s.Dirty;
        if (runDx == 0)
            runDx = dx;
        if (runDy == 0)
            runDy = dy;
    }
    // Dirty segments before each index, so that clean stretches are passed
    // over whole.
    T_Vector<std::int32_t> dirtyBefore(segs.size() + 1, 0);
    for (std::size_t i = 0; i < segs.size(); ++i)
        dirtyBefore[i + 1] = dirtyBefore[i] + (segs[i].Dirty ? 1 : 0);
    // The box of a stretch of a run spans its first and last vertex.
    auto box = [&](std::int32_t first, std::int32_t last, double out[4]) {
        const TGIS_Point& a = At(segs[static_cast<std::size_t>(first)].A);
        const TGIS_Point& b = At(segs[static_cast<std::size_t>(last)].B);
        out[0] = std::min(a.X, b.X) - fine_;
        out[1] = std::max(a.X, b.X) + fine_;
        out[2] = std::min(a.Y, b.Y) - fine_;
        out[3] = std::max(a.Y, b.Y) + fine_;
    };
    auto overlap = [&](auto& self, std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1) -> void {
        if (dirtyBefore[static_cast<std::size_t>(i1) + 1] == dirtyBefore[static_cast<std::size_t>(i0)] &&
            dirtyBefore[static_cast<std::size_t>(j1) + 1] == dirtyBefore[static_cast<std::size_t>(j0)])
            return;
        double p[4], q[4];
        box(i0, i1, p);
        box(j0, j1, q);
        if (p[0] > q[1] || q[0] > p[1] || p[2] > q[3] || q[2] > p[3])
            return;
        if (i0 == i1 && j0 == j1) {
            const Seg& s = segs[static_cast<std::size_t>(i0)];
            const Seg& t = segs[static_cast<std::size_t>(j0)];
            TestPair(s, i0, t, j0, splits);
            return;
        }
        if (i1 - i0 >= j1 - j0) {
            const std::int32_t mid = i0 + (i1 - i0) / 2;
            self(self, i0, mid, j0, j1);
            self(self, mid + 1, i1, j0, j1);
        } else {
            const std::int32_t mid = j0 + (j1 - j0) / 2;
            self(self, i0, i1, j0, mid);
            self(self, i0, i1, mid + 1, j1);
        }
    };
    T_Vector<std::int32_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return runs[static_cast<std::size_t>(a)].XMin < runs[static_cast<std::size_t>(b)].XMin;
    });
    const auto total = static_cast<std::int64_t>(segs.size());
    std::int64_t done = 0, reported = -1;
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        const Run& r = runs[static_cast<std::size_t>(order[oi])];
        if (progress && done / 1000 != reported) {
            reported = done / 1000;
            if (!progress(done, total))
                return false;
        }
        done += r.Last - r.First + 1;
        for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
            const Run& u = runs[static_cast<std::size_t>(order[oj])];
            if (u.XMin > r.XMax)
                break;
            if ((!r.Dirty && !u.Dirty) || u.YMin > r.YMax || u.YMax < r.YMin)
                continue;
            overlap(overlap, r.First, r.Last, u.First, u.Last);
        }
    }
    return true;
}

bool T_OverlayGraph::Node(const Progress& progress, const std::string& operation, int budgetPerVertex)
{
    edgesValid_ = false;
    T_Vector<Seg> segs;
    Splits splits;
    // Segments of the previous round that were split: their pieces are the
    // only ones that can meet something new.
    T_Vector<T_Vector<bool>> dirty(paths_.size());
    for (std::size_t p = 0; p < paths_.size(); ++p)
        dirty[p].assign(paths_[p].Vertices.size(), true);
    // The first round inserts every crossing; later rounds only what the
    // moved pieces newly meet. Those insertions get a budget in proportion
    // to the vertices, so that input on which they never settle ends with an
    // error instead of running on.
    std::int64_t budget = -1;

    for (int round = 0;; ++round) {
        segs.clear();
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            const Path& path = paths_[p];
            const std::size_t n = path.Vertices.size();
            const std::size_t count = path.Closed ? n : n - 1;
            for (std::size_t i = 0; i < count; ++i) {
                const std::int32_t a = path.Vertices[i], b = path.Vertices[i + 1 == n ? 0 : i + 1];
                const TGIS_Point& pa = At(a);
                const TGIS_Point& pb = At(b);
                segs.push_back(Seg{static_cast<std::int32_t>(p), static_cast<std::int32_t>(i), a, b,
                                   std::min(pa.X, pb.X) - fine_, std::max(pa.X, pb.X) + fine_,
                                   std::min(pa.Y, pb.Y) - fine_, std::max(pa.Y, pb.Y) + fine_, dirty[p][i]});
            }
        }
        splits.clear();
        // Later rounds are short; they report as the end of the search.
        Progress reporter = progress;
        if (progress && round > 0)
            reporter = [&progress](std::int64_t, std::int64_t total) { return progress(total, total); };
        if (!(plainNoding_ ? PairsBySweep(segs, reporter, splits) : PairsByChains(segs, reporter, splits)))
            return false;
        if (splits.empty())
            break;
        std::sort(splits.begin(), splits.end());
        splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
        if (round == 0) {
            budget = static_cast<std::int64_t>(budgetPerVertex) * static_cast<std::int64_t>(points_.size());
        } else {
            budget -= static_cast<std::int64_t>(splits.size());
            if (budget < 0)
                throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDFEATURE,
                                     "topology " + operation + ": crossings do not settle", round);
        }
        // Rebuild the paths with the new vertices in order along each
        // segment.
        T_Vector<T_Vector<std::int32_t>> rebuilt(paths_.size());
        T_Vector<T_Vector<bool>> rebuiltDirty(paths_.size());
        std::size_t k = 0;
        T_Vector<std::pair<double, std::int32_t>> along;
        for (std::size_t si = 0; si < segs.size(); ++si) {
            const Seg& s = segs[si];
            auto& out = rebuilt[static_cast<std::size_t>(s.Path)];
            auto& outDirty = rebuiltDirty[static_cast<std::size_t>(s.Path)];
            if (out.empty() || out.back() != s.A) {
                out.push_back(s.A);
                outDirty.push_back(false);
            }
            along.clear();
            const TGIS_Point& a = At(s.A);
            const TGIS_Point& b = At(s.B);
            const double dx = b.X - a.X, dy = b.Y - a.Y;
            while (k < splits.size() && splits[k].first == static_cast<std::int32_t>(si)) {
                const TGIS_Point& p = At(splits[k].second);
                along.emplace_back((p.X - a.X) * dx + (p.Y - a.Y) * dy, splits[k].second);
                ++k;
            }
            if (along.empty())
                continue;
            outDirty.back() = true;
            std::sort(along.begin(), along.end());
            for (const auto& [t, vertex] : along) {
                if (vertex == out.back() || vertex == s.B)
                    continue;
                out.push_back(vertex);
                outDirty.push_back(true);
            }
        }
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            Path& path = paths_[p];
            T_Vector<std::int32_t>& v = rebuilt[p];
            T_Vector<bool>& d = rebuiltDirty[p];
            // An open path keeps its last vertex, and a point (a path from a
            // vertex to itself) both of its ends, so that later rounds test
            // it too.
            if (!path.Closed && (v.size() < 2 || v.back() != path.Vertices.back())) {
                v.push_back(path.Vertices.back());
                d.push_back(false);
            }
            if (path.Closed && v.size() > 1 && v.back() == v.front()) {
                v.pop_back();
                d.pop_back();
            }
            path.Vertices.swap(v);
            dirty[p].swap(d);
        }
    }
    return true;
}

void T_OverlayGraph::CollectEdges()
{
    if (edgesValid_)
        return;
    edges_.clear();
    for (const Path& path : paths_) {
        const std::size_t n = path.Vertices.size();
        const std::size_t count = path.Closed ? n : n - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t a = path.Vertices[i], b = path.Vertices[i + 1 == n ? 0 : i + 1];
            if (a == b)
                continue;
            Edge e{std::min(a, b), std::max(a, b), {0, 0}};
            e.Count[path.Operand] = 1;
            edges_.push_back(e);
        }
    }
    // In order of (U, V): counted out by U, then each vertex's few edges
    // sorted by V. A comparison sort of all edges took 7 % of an overlay of
    // 1,024-vertex polygons.
    {
        T_Vector<std::int32_t> start(points_.size() + 1, 0);
        for (const Edge& e : edges_)
            ++start[static_cast<std::size_t>(e.U) + 1];
        for (std::size_t v = 1; v < start.size(); ++v)
            start[v] += start[v - 1];
        T_Vector<Edge> sorted(edges_.size());
        for (const Edge& e : edges_)
            sorted[static_cast<std::size_t>(start[static_cast<std::size_t>(e.U)]++)] = e;
        for (std::size_t v = 0, first = 0; v < points_.size(); ++v) {
            const auto last = static_cast<std::size_t>(start[v]);
            if (last - first > 1)
                std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                          sorted.begin() + static_cast<std::ptrdiff_t>(last),
                          [](const Edge& a, const Edge& b) { return a.V < b.V; });
            first = last;
        }
        edges_.swap(sorted);
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (out > 0 && edges_[out - 1].U == edges_[i].U && edges_[out - 1].V == edges_[i].V) {
            edges_[out - 1].Count[0] = static_cast<std::uint16_t>(edges_[out - 1].Count[0] + edges_[i].Count[0]);
            edges_[out - 1].Count[1] = static_cast<std::uint16_t>(edges_[out - 1].Count[1] + edges_[i].Count[1]);
            continue;
        }
        edges_[out++] = edges_[i];
    }
    edges_.resize(out);
    byX_ = Index{};
    byY_ = Index{};
    edgesValid_ = true;
}

const T_OverlayGraph::Edge* T_OverlayGraph::FindEdge(std::int32_t u, std::int32_t v) const
{
    const std::uint64_t key = EdgeKey(u, v);
    auto it = std::lower_bound(edges_.begin(), edges_.end(), key,
                               [](const Edge& e, std::uint64_t k) { return EdgeKey(e.U, e.V) < k; });
    if (it == edges_.end() || EdgeKey(it->U, it->V) != key)
        return nullptr;
    return &*it;
}

void T_OverlayGraph::EdgeCounts(std::int32_t u, std::int32_t v, int& first, int& second)
{
    CollectEdges();
    const Edge* e = FindEdge(u, v);
    first = e ? e->Count[0] : 0;
    second = e ? e->Count[1] : 0;
}

void T_OverlayGraph::BuildIndex(Index& index, bool alongX)
{
    // Buckets of the coordinate across the ray (Y for rays along X): each
    // edge sits in every bucket its span touches.
    auto lo = [&](const Edge& e) { return alongX ? std::min(At(e.U).Y, At(e.V).Y) : std::min(At(e.U).X, At(e.V).X); };
    auto hi = [&](const Edge& e) { return alongX ? std::max(At(e.U).Y, At(e.V).Y) : std::max(At(e.U).X, At(e.V).X); };
    double min = 0, max = 0;
    bool first = true;
    for (const Edge& e : edges_) {
        if (first) {
            min = lo(e);
            max = hi(e);
            first = false;
        }
        min = std::min(min, lo(e));
        max = std::max(max, hi(e));
    }
    auto buckets = static_cast<std::int32_t>(std::clamp<std::size_t>(edges_.size() / 2, 1, 1 << 16));
    for (;;) {
        index.Origin = min;
        index.Step = (max - min) / buckets;
        if (!(index.Step > 0) || !std::isfinite(index.Step)) {
            buckets = 1;
            index.Step = 0;
        }
        std::size_t entries = 0;
        auto bucketOf = [&](double y) {
            if (index.Step == 0)
                return std::int32_t{0};
            return static_cast<std::int32_t>(std::clamp((y - index.Origin) / index.Step, 0.0, buckets - 1.0));
        };
        for (const Edge& e : edges_)
            entries += static_cast<std::size_t>(bucketOf(hi(e)) - bucketOf(lo(e)) + 1);
        if (buckets > 1 && entries > 16 * edges_.size() + 64) {
            buckets /= 2;
            continue;
        }
        index.Buckets = buckets;
        index.Start.assign(static_cast<std::size_t>(buckets) + 1, 0);
        for (const Edge& e : edges_)
            for (std::int32_t b = bucketOf(lo(e)); b <= bucketOf(hi(e)); ++b)
                ++index.Start[static_cast<std::size_t>(b) + 1];
        for (std::size_t b = 1; b < index.Start.size(); ++b)
            index.Start[b] += index.Start[b - 1];
        index.Items.assign(entries, 0);
        T_Vector<std::int32_t> fill(index.Start.begin(), index.Start.end() - 1);
        for (std::size_t i = 0; i < edges_.size(); ++i)
            for (std::int32_t b = bucketOf(lo(edges_[i])); b <= bucketOf(hi(edges_[i])); ++b)
                index.Items[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] =
                    static_cast<std::int32_t>(i);
        break;
    }
    index.Built = true;
}

void T_OverlayGraph::RayParity(const TGIS_Point& m, bool alongY, std::int32_t skip, bool parity[2])
{
    parity[0] = parity[1] = false;
    Index& index = alongY ? byX_ : byY_;
    const double across = alongY ? m.X : m.Y;
    const double ahead = alongY ? m.Y : m.X;
    auto cross = [&](std::int32_t i) {
        if (i == skip)
            return;
        const Edge& e = edges_[static_cast<std::size_t>(i)];
        if (!((e.Count[0] | e.Count[1]) & 1))
            return;
        const TGIS_Point& p = At(e.U);
        const TGIS_Point& q = At(e.V);
        const double pa = alongY ? p.X : p.Y, qa = alongY ? q.X : q.Y;
        if ((pa > across) == (qa > across))
            return;
        const double pb = alongY ? p.Y : p.X, qb = alongY ? q.Y : q.X;
        const double at = pb + (across - pa) * (qb - pb) / (qa - pa);
        if (at > ahead) {
            parity[0] ^= (e.Count[0] & 1) != 0;
            parity[1] ^= (e.Count[1] & 1) != 0;
        }
    };
    // An overlay casts a ray per chain, mostly a handful: the first few
    // read all edges, which costs less than building the index (8 % of an
    // overlay of 1,024-vertex polygons).
    if (!index.Built && index.Unindexed < 4) {
        ++index.Unindexed;
        for (std::size_t i = 0; i < edges_.size(); ++i)
            cross(static_cast<std::int32_t>(i));
        return;
    }
    if (!index.Built)
        BuildIndex(index, !alongY);
    std::int32_t b = 0;
    if (index.Step > 0) {
        const double f = (across - index.Origin) / index.Step;
        if (f < 0 || f >= index.Buckets + 1.0)
            return;
        b = static_cast<std::int32_t>(std::min(f, index.Buckets - 1.0));
    }
    for (std::int32_t k = index.Start[static_cast<std::size_t>(b)]; k < index.Start[static_cast<std::size_t>(b) + 1];
         ++k)
        cross(index.Items[static_cast<std::size_t>(k)]);
}

bool T_OverlayGraph::InsideOperand(const TGIS_Point& point, int operand)
{
    CollectEdges();
    bool parity[2];
    RayParity(point, false, -1, parity);
    return parity[operand];
}

void T_OverlayGraph::ForEachChain(const ChainVisitor& visit)
{
    CollectEdges();
    const std::size_t nv = points_.size();
    // Edges of even multiplicity in both operands change no region.
    T_Vector<std::int32_t> live;
    live.reserve(edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i)
        if ((edges_[i].Count[0] | edges_[i].Count[1]) & 1)
            live.push_back(static_cast<std::int32_t>(i));
    // Incident live edges per vertex.
    T_Vector<std::int32_t> start(nv + 1, 0), incident(2 * live.size());
    for (std::int32_t i : live) {
        ++start[static_cast<std::size_t>(edges_[static_cast<std::size_t>(i)].U) + 1];
        ++start[static_cast<std::size_t>(edges_[static_cast<std::size_t>(i)].V) + 1];
    }
    for (std::size_t v = 1; v <= nv; ++v)
        start[v] += start[v - 1];
    {
        T_Vector<std::int32_t> fill(start.begin(), start.end() - 1);
        for (std::int32_t i : live) {
            const Edge& e = edges_[static_cast<std::size_t>(i)];
            incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.U)]++)] = i;
            incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.V)]++)] = i;
        }
    }
    auto degree = [&](std::int32_t v) {
        return start[static_cast<std::size_t>(v) + 1] - start[static_cast<std::size_t>(v)];
    };
    T_Vector<bool> visited(edges_.size(), false);
    T_Vector<std::pair<std::int32_t, std::int32_t>> chain; // directed edges (from, edge)

    auto classifyChain = [&]() {
        // Along a chain no other edge meets it, so the regions on its two
        // sides are the same all along; one ray from the middle of one edge
        // decides. A ray along X gives the parity east of the edge's line
        // when it crosses the edge itself, which holds when the rounded
        // middle lies strictly between the edge's ends in Y, whichever side
        // of the line the rounding put it. On an edge that rises by a unit in
        // the last place the middle rounds onto an end's Y, and a ray along X
        // from there passes beside the edge (a whole triangle of an
        // intersection went missing so): such an edge casts its ray along Y,
        // by the same rule in X. Most edges, and their longest first, cast
        // along X, so that most rays share one index.
        std::size_t best = 0;
        int bestRank = -1;
        double bestLength = -1;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            const Edge& e = edges_[static_cast<std::size_t>(chain[k].second)];
            const TGIS_Point& p = At(e.U);
            const TGIS_Point& q = At(e.V);
            const double mx = p.X + (q.X - p.X) / 2, my = p.Y + (q.Y - p.Y) / 2;
            const int rank = std::min(p.Y, q.Y) < my && my < std::max(p.Y, q.Y)   ? 2
                             : std::min(p.X, q.X) < mx && mx < std::max(p.X, q.X) ? 1
                                                                                  : 0;
            const double length = (q.X - p.X) * (q.X - p.X) + (q.Y - p.Y) * (q.Y - p.Y);
            if (rank > bestRank || (rank == bestRank && length > bestLength)) {
                best = k;
                bestRank = rank;
                bestLength = length;
            }
        }
        const std::int32_t ei = chain[best].second;
        const Edge& e = edges_[static_cast<std::size_t>(ei)];
        const std::int32_t from = chain[best].first;
        const std::int32_t to = from == e.U ? e.V : e.U;
        const TGIS_Point& p = At(from);
        const TGIS_Point& q = At(to);
        const TGIS_Point m = GisPoint(p.X + (q.X - p.X) / 2, p.Y + (q.Y - p.Y) / 2);
        bool plus[2];
        bool plusIsRight;
        if (bestRank == 1) {
            RayParity(m, true, ei, plus);
            plusIsRight = q.X < p.X;
        } else {
            RayParity(m, false, ei, plus);
            plusIsRight = q.Y > p.Y;
        }
        const bool minus[2] = {plus[0] != ((e.Count[0] & 1) != 0), plus[1] != ((e.Count[1] & 1) != 0)};
        visit(chain, plusIsRight ? plus : minus, plusIsRight ? minus : plus);
    };
    auto walk = [&](std::int32_t from, std::int32_t edge) {
        chain.clear();
        std::int32_t v = from;
        std::int32_t i = edge;
        for (;;) {
            visited[static_cast<std::size_t>(i)] = true;
            chain.emplace_back(v, i);
            const Edge& e = edges_[static_cast<std::size_t>(i)];
            v = v == e.U ? e.V : e.U;
            if (degree(v) != 2)
                break;
            const std::int32_t a = incident[static_cast<std::size_t>(start[static_cast<std::size_t>(v)])];
            const std::int32_t b = incident[static_cast<std::size_t>(start[static_cast<std::size_t>(v)]) + 1];
            const std::int32_t next = a == i ? b : a;
            if (visited[static_cast<std::size_t>(next)])
                break;
            i = next;
        }
        classifyChain();
    };
    for (std::size_t v = 0; v < nv; ++v) {
        if (degree(static_cast<std::int32_t>(v)) == 2)
            continue;
        for (std::int32_t k = start[v]; k < start[v + 1]; ++k)
            if (!visited[static_cast<std::size_t>(incident[static_cast<std::size_t>(k)])])
                walk(static_cast<std::int32_t>(v), incident[static_cast<std::size_t>(k)]);
    }
    for (std::int32_t i : live)
        if (!visited[static_cast<std::size_t>(i)])
            walk(edges_[static_cast<std::size_t>(i)].U, i);
}

std::vector<std::vector<TGIS_Point>> T_OverlayGraph::Region(T_OverlayOp op, double minArea)
{
    const std::size_t nv = points_.size();
    // Boundary edges of the result, directed with the result on their right.
    T_Vector<std::pair<std::int32_t, std::int32_t>> boundary;
    ForEachChain([&](const Chain& chain, const bool right[2], const bool left[2]) {
        const bool inRight = Op(op, right[0], right[1]);
        const bool inLeft = Op(op, left[0], left[1]);
        if (inRight == inLeft)
            return;
        for (const auto& [f, i] : chain) {
            const Edge& c = edges_[static_cast<std::size_t>(i)];
            const std::int32_t t = f == c.U ? c.V : c.U;
            if (inRight)
                boundary.emplace_back(f, t);
            else
                boundary.emplace_back(t, f);
        }
    });

    // Trace rings: from each unused boundary edge, turning at each vertex to
    // the first boundary edge counter-clockwise from the way back, which
    // follows one face of the result.
    T_Vector<std::int32_t> outStart(nv + 1, 0), outEdges(boundary.size());
    for (const auto& b : boundary)
        ++outStart[static_cast<std::size_t>(b.first) + 1];
    for (std::size_t v = 1; v <= nv; ++v)
        outStart[v] += outStart[v - 1];
    {
        T_Vector<std::int32_t> fill(outStart.begin(), outStart.end() - 1);
        for (std::size_t i = 0; i < boundary.size(); ++i)
            outEdges[static_cast<std::size_t>(fill[static_cast<std::size_t>(boundary[i].first)]++)] =
                static_cast<std::int32_t>(i);
    }
    T_Vector<bool> used(boundary.size(), false);
    T_Vector<std::int32_t> position(nv, -1);
    T_Vector<T_Vector<std::int32_t>> rings;
    T_Vector<std::int32_t> ringWalk;
    for (std::size_t b0 = 0; b0 < boundary.size(); ++b0) {
        if (used[b0])
            continue;
        ringWalk.clear();
        std::size_t b = b0;
        const std::int32_t first = boundary[b0].first;
        for (;;) {
            used[b] = true;
            ringWalk.push_back(boundary[b].first);
            const std::int32_t from = boundary[b].first;
            const std::int32_t v = boundary[b].second;
            if (v == first)
                break;
            std::int32_t chosen = -1;
            const std::int32_t k0 = outStart[static_cast<std::size_t>(v)];
            const std::int32_t k1 = outStart[static_cast<std::size_t>(v) + 1];
            if (k1 - k0 == 1) {
                // Most vertices have one way on: no angles to weigh (their
                // arc tangents took a tenth of an overlay).
                const std::int32_t c = outEdges[static_cast<std::size_t>(k0)];
                if (!used[static_cast<std::size_t>(c)])
                    chosen = c;
            } else {
                double chosenAngle = 0;
                const TGIS_Point& pv = At(v);
                const TGIS_Point& pf = At(from);
                const double back = std::atan2(pf.Y - pv.Y, pf.X - pv.X);
                for (std::int32_t k = k0; k < k1; ++k) {
                    const std::int32_t c = outEdges[static_cast<std::size_t>(k)];
                    if (used[static_cast<std::size_t>(c)])
                        continue;
                    const TGIS_Point& pt = At(boundary[static_cast<std::size_t>(c)].second);
                    const double a = TurnFrom(back, pv, pt);
                    if (chosen < 0 || a < chosenAngle) {
                        chosen = c;
                        chosenAngle = a;
                    }
                }
            }
            if (chosen < 0)
                break; // cannot happen on a balanced boundary; the ring closes here
            b = static_cast<std::size_t>(chosen);
        }
        SplitWalk(ringWalk, position, rings);
    }

    std::vector<std::vector<TGIS_Point>> result;
    result.reserve(rings.size());
    T_Vector<double> areas;
    for (const auto& ring : rings) {
        if (ring.size() < 3)
            continue;
        std::vector<TGIS_Point> pts;
        pts.reserve(ring.size());
        for (std::int32_t v : ring)
            pts.push_back(At(v));
        const double area = GisTopologyRingArea(pts);
        if (!(std::fabs(area) > minArea))
            continue;
        result.push_back(std::move(pts));
        areas.push_back(std::fabs(area));
    }
    T_Vector<std::size_t> byArea(result.size());
    std::iota(byArea.begin(), byArea.end(), 0);
    std::stable_sort(byArea.begin(), byArea.end(), [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    std::vector<std::vector<TGIS_Point>> sorted;
    sorted.reserve(result.size());
    for (std::size_t i : byArea)
        sorted.push_back(std::move(result[i]));
    return sorted;
}

void T_OverlayGraph::AddPoints(const std::vector<TGIS_Point>& points, int operand)
{
    edgesValid_ = false;
    for (const TGIS_Point& p : points) {
        Path path;
        path.Operand = operand;
        const std::int32_t v = AddVertex(p);
        // A segment of no length, so that noding puts the point on the
        // segments it lies on.
        path.Vertices = {v, v};
        paths_.push_back(std::move(path));
    }
}

void T_OverlayGraph::Matrix(const int dimension[2], int cells[9])
{
    CollectEdges();
    for (int i = 0; i < 9; ++i)
        cells[i] = -1;
    cells[8] = 2; // both exteriors reach infinity
    auto mark = [&](int a, int b, int dim) {
        int& c = cells[a * 3 + b];
        c = std::max(c, dim);
    };
    constexpr int kInterior = 0, kBoundary = 1, kExterior = 2;
    const std::size_t nv = points_.size();
    // Per vertex and operand: line ends (the mod-2 rule), points, and edges
    // of odd and of any multiplicity that meet it.
    T_Vector<std::uint8_t> ends[2], point[2], onOdd[2], onAny[2];
    for (int x = 0; x < 2; ++x) {
        ends[x].assign(nv, 0);
        point[x].assign(nv, 0);
        onOdd[x].assign(nv, 0);
        onAny[x].assign(nv, 0);
    }
    for (const Path& path : paths_) {
        const int x = path.Operand;
        if (dimension[x] == 0) {
            point[x][static_cast<std::size_t>(path.Vertices.front())] = 1;
        } else if (dimension[x] == 1 && !path.Closed && path.Vertices.size() >= 2) {
            ends[x][static_cast<std::size_t>(path.Vertices.front())] ^= 1;
            ends[x][static_cast<std::size_t>(path.Vertices.back())] ^= 1;
        }
    }
    for (const Edge& e : edges_)
        for (int x = 0; x < 2; ++x) {
            if (e.Count[x] & 1)
                onOdd[x][static_cast<std::size_t>(e.U)] = onOdd[x][static_cast<std::size_t>(e.V)] = 1;
            if (e.Count[x])
                onAny[x][static_cast<std::size_t>(e.U)] = onAny[x][static_cast<std::size_t>(e.V)] = 1;
        }
    // One ray per chain gives both operands' parities beside it (faces,
    // dimension 2). An operand whose boundary does not run along an edge has
    // the same parity on both sides of it, and at a vertex that none of its
    // boundary edges meets, the parity beside any edge there: most edges and
    // vertices need no ray of their own. Bits: 1 known, 2 and 4 the parities.
    T_Vector<std::uint8_t> edgeSide(edges_.size(), 0), vertexSide(nv, 0);
    if (dimension[0] == 2 || dimension[1] == 2) {
        ForEachChain([&](const Chain& chain, const bool right[2], const bool left[2]) {
            for (const bool* side : {right, left}) {
                const int a = dimension[0] == 2 && side[0] ? kInterior : kExterior;
                const int b = dimension[1] == 2 && side[1] ? kInterior : kExterior;
                mark(a, b, 2);
            }
            const auto bits = static_cast<std::uint8_t>(1 | (right[0] ? 2 : 0) | (right[1] ? 4 : 0));
            for (const auto& [from, i] : chain) {
                edgeSide[static_cast<std::size_t>(i)] = bits;
                const Edge& e = edges_[static_cast<std::size_t>(i)];
                for (std::int32_t v : {e.U, e.V})
                    vertexSide[static_cast<std::size_t>(v)] = bits;
            }
        });
    }
    // Edges (dimension 1).
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        const Edge& e = edges_[i];
        int loc[2];
        bool parity[2] = {false, false};
        bool rayDone = false;
        if (edgeSide[i]) {
            parity[0] = (edgeSide[i] & 2) != 0;
            parity[1] = (edgeSide[i] & 4) != 0;
            rayDone = true;
        }
        for (int x = 0; x < 2; ++x) {
            if (dimension[x] == 2) {
                if (e.Count[x] & 1) {
                    loc[x] = kBoundary;
                    continue;
                }
                if (!rayDone) {
                    const TGIS_Point& p = At(e.U);
                    const TGIS_Point& q = At(e.V);
                    RayParity(GisPoint(p.X + (q.X - p.X) / 2, p.Y + (q.Y - p.Y) / 2), false,
                              static_cast<std::int32_t>(i), parity);
                    rayDone = true;
                }
                loc[x] = parity[x] ? kInterior : kExterior;
            } else if (dimension[x] == 1) {
                loc[x] = e.Count[x] ? kInterior : kExterior;
            } else {
                loc[x] = kExterior;
            }
        }
        mark(loc[0], loc[1], 1);
    }
    // Vertices (dimension 0).
    for (std::size_t v = 0; v < nv; ++v) {
        int loc[2];
        bool parity[2] = {false, false};
        bool rayDone = false;
        if (vertexSide[v]) {
            parity[0] = (vertexSide[v] & 2) != 0;
            parity[1] = (vertexSide[v] & 4) != 0;
            rayDone = true;
        }
        for (int x = 0; x < 2; ++x) {
            if (dimension[x] == 2) {
                if (onOdd[x][v]) {
                    loc[x] = kBoundary;
                    continue;
                }
                if (!rayDone) {
                    RayParity(points_[v], false, -1, parity);
                    rayDone = true;
                }
                loc[x] = parity[x] ? kInterior : kExterior;
            } else if (dimension[x] == 1) {
                loc[x] = ends[x][v] ? kBoundary : (onAny[x][v] ? kInterior : kExterior);
            } else {
                loc[x] = point[x][v] ? kInterior : kExterior;
            }
        }
        mark(loc[0], loc[1], 0);
    }
}

std::vector<std::vector<TGIS_Point>> T_OverlayGraph::Faces(double minArea)
{
    // Half-edges with the face on their right: the region's boundary once,
    // directed, and every cutting edge inside the region both ways.
    T_Vector<std::pair<std::int32_t, std::int32_t>> half;
    ForEachChain([&](const Chain& chain, const bool right[2], const bool left[2]) {
        for (const auto& [f, i] : chain) {
            const Edge& c = edges_[static_cast<std::size_t>(i)];
            const std::int32_t t = f == c.U ? c.V : c.U;
            if (right[0] != left[0]) {
                if (right[0])
                    half.emplace_back(f, t);
                else
                    half.emplace_back(t, f);
            } else if (right[0] && c.Count[1] > 0) {
                half.emplace_back(f, t);
                half.emplace_back(t, f);
            }
        }
    });
    const std::size_t nv = points_.size();
    T_Vector<std::int32_t> outStart(nv + 1, 0), outEdges(half.size());
    for (const auto& h : half)
        ++outStart[static_cast<std::size_t>(h.first) + 1];
    for (std::size_t v = 1; v <= nv; ++v)
        outStart[v] += outStart[v - 1];
    {
        T_Vector<std::int32_t> fill(outStart.begin(), outStart.end() - 1);
        for (std::size_t i = 0; i < half.size(); ++i)
            outEdges[static_cast<std::size_t>(fill[static_cast<std::size_t>(half[i].first)]++)] =
                static_cast<std::int32_t>(i);
    }
    // The face of a half-edge continues at its end along the first
    // half-edge counter-clockwise from the way back.
    auto next = [&](std::size_t h) {
        const std::int32_t from = half[h].first, v = half[h].second;
        const TGIS_Point& pv = At(v);
        const TGIS_Point& pf = At(from);
        const double back = std::atan2(pf.Y - pv.Y, pf.X - pv.X);
        std::int32_t chosen = -1;
        double chosenAngle = 0;
        for (std::int32_t k = outStart[static_cast<std::size_t>(v)]; k < outStart[static_cast<std::size_t>(v) + 1];
             ++k) {
            const std::int32_t c = outEdges[static_cast<std::size_t>(k)];
            const TGIS_Point& pt = At(half[static_cast<std::size_t>(c)].second);
            const double a = TurnFrom(back, pv, pt);
            if (chosen < 0 || a < chosenAngle) {
                chosen = c;
                chosenAngle = a;
            }
        }
        return chosen;
    };
    T_Vector<bool> used(half.size(), false);
    T_Vector<std::int32_t> position(nv, -1);
    T_Vector<T_Vector<std::int32_t>> rings;
    T_Vector<std::int32_t> walk;
    for (std::size_t h0 = 0; h0 < half.size(); ++h0) {
        if (used[h0])
            continue;
        walk.clear();
        for (std::size_t h = h0; !used[h];) {
            used[h] = true;
            walk.push_back(half[h].first);
            const std::int32_t n = next(h);
            if (n < 0)
                break;
            h = static_cast<std::size_t>(n);
        }
        SplitWalk(walk, position, rings);
    }
    std::vector<std::vector<TGIS_Point>> result;
    for (const auto& ring : rings) {
        std::vector<TGIS_Point> pts;
        for (std::int32_t v : ring)
            pts.push_back(At(v));
        if (pts.size() >= 3 && std::fabs(GisTopologyRingArea(pts)) > minArea)
            result.push_back(std::move(pts));
    }
    return result;
}
