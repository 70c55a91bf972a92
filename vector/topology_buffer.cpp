// The buffer: a circle at every point and a rounded stroke along every
// segment, united in chunks of at most 1000 segments (so that each union
// stays small), the chunks united in groups of 5, and for a polygon the
// zone united with it or taken from it.
#include <algorithm>
#include <cmath>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bounds the caller's segments argument, which counts the chords in a quarter circle; at 1000 a
// full circle has 4000 points.
constexpr int kMaxSegments = 1000;
constexpr int kChunk = 1000;

// 4v points of radius d, counter-clockwise from (0, -d).
std::vector<TGIS_Point> CircleTable(int v, double d)
{
    // Only the first quarter is computed with sines; the rest is mirrored from it, which keeps the
    // circle symmetric. With v = 9 there are 36 points: 0 to 9 run from the bottom to the right,
    // 10 to 18 mirror them up to the top, and 19 to 35 mirror the right half to the left.
    std::vector<TGIS_Point> t(static_cast<std::size_t>(4 * v));
    for (int k = 0; k <= v; ++k) {
        const double a = kPi / 2 * k / v;
        t[static_cast<std::size_t>(k)] = GisPoint(d * std::sin(a), -d * std::cos(a));
    }
    for (int k = 1; k <= v; ++k) {
        const TGIS_Point& m = t[static_cast<std::size_t>(v - k)];
        t[static_cast<std::size_t>(v + k)] = GisPoint(m.X, -m.Y);
    }
    // Stops at 2v - 1, since k = 2v would be index 4v, the start point again.
    for (int k = 1; k < 2 * v; ++k) {
        const TGIS_Point& m = t[static_cast<std::size_t>(2 * v - k)];
        t[static_cast<std::size_t>(2 * v + k)] = GisPoint(-m.X, m.Y);
    }
    return t;
}

// Takes the points counter-clockwise and adds them backwards, so the ring is stored clockwise.
// T_Contour::CreateFromPolygon reorients only shapes whose IsTopologyClean is false, so a piece
// flagged here must already have that direction.
std::unique_ptr<TGIS_ShapePolygon> Piece(const std::vector<TGIS_Point>& counterClockwise, TGIS_LayerVector* layer)
{
    auto p = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, layer);
    p->Lock(1);
    p->AddPart();
    for (auto it = counterClockwise.rbegin(); it != counterClockwise.rend(); ++it)
        p->AddPoint(*it);
    p->Unlock();
    p->IsTopologyClean = true;
    return p;
}

std::unique_ptr<TGIS_ShapePolygon> Circle(const std::vector<TGIS_Point>& table, const TGIS_Point& c,
                                          TGIS_LayerVector* layer)
{
    std::vector<TGIS_Point> pts;
    pts.reserve(table.size());
    for (const TGIS_Point& t : table)
        pts.push_back(GisPoint(t.X + c.X, t.Y + c.Y));
    return Piece(pts, layer);
}

// A rectangle along s-e with a half circle around e.
std::unique_ptr<TGIS_ShapePolygon> Stroke(const std::vector<TGIS_Point>& table, int v, double d, const TGIS_Point& s,
                                          const TGIS_Point& e, TGIS_LayerVector* layer)
{
    // A zero-length segment has no direction to build on, so it gives no piece and the caller
    // skips it.
    if (s.X == e.X && s.Y == e.Y)
        return nullptr;
    // The direction of s-e, counter-clockwise from the x axis, brought into [0, 2 pi). The second
    // correction is needed because adding 2 pi to a tiny negative angle can round to 2 pi itself.
    double theta = kPi / 2 - std::atan2(e.X - s.X, e.Y - s.Y);
    if (theta < 0)
        theta += 2 * kPi;
    if (theta >= 2 * kPi)
        theta -= 2 * kPi;
    // The direction in table steps of pi / (2v). The table starts at -90 degrees, so this is also
    // the table position of the point to the right of the direction, where the half circle begins.
    const double at = theta * 2 * v / kPi;
    const int n = 4 * v;
    const double sn = std::sin(theta), cs = std::cos(theta);
    std::vector<TGIS_Point> pts;
    pts.push_back(GisPoint(e.X + d * sn, e.Y - d * cs));
    // Counts the table points strictly between the two ends of the half circle, which are added
    // exactly on either side of the loop. With v = 9 a direction of 0 gives at = 0 and points 1 to
    // 17, as 0 and 18 are the ends themselves; 45 degrees gives at = 4.5 and the 18 points 5 to
    // 22.
    const int count = at == std::trunc(at) ? 2 * v - 1 : 2 * v;
    for (int k = 0; k < count; ++k) {
        const TGIS_Point& t = table[static_cast<std::size_t>((static_cast<int>(std::trunc(at)) + 1 + k) % n)];
        pts.push_back(GisPoint(t.X + e.X, t.Y + e.Y));
    }
    // Left of e, left of s, right of s: the rectangle's remaining corners. The end at s stays
    // flat, because the previous stroke's half circle or the circle at a line's first point covers
    // it.
    pts.push_back(GisPoint(e.X - d * sn, e.Y + d * cs));
    pts.push_back(GisPoint(s.X - d * sn, s.Y + d * cs));
    pts.push_back(GisPoint(s.X + d * sn, s.Y - d * cs));
    return Piece(pts, layer);
}

} // namespace

// Returns null for a null or empty shape, for a negative distance on anything but a polygon, after
// an abort and when nothing is left; a distance of 0 gives a plain copy.
std::unique_ptr<TGIS_Shape> TGIS_Topology::BufferShape(TGIS_Shape* shape, int segments, double distance, bool fix)
{
    if (!std::isfinite(distance))
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "distance", 0);
    if (segments > kMaxSegments)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "segments", segments);
    if (!shape || shape->IsEmpty)
        return nullptr;
    if (distance == 0)
        return shape->CreateCopy();
    const bool polygon = shape->ShapeType == gisShapeTypePolygon;
    if (!polygon && distance < 0)
        return nullptr;
    GisTopologyCheckCoordinates(shape);
    const double d = std::fabs(distance);
    const int total = shape->GetNumPoints();
    progressPosition_ = 0;
    // One share of the points for the chunks, one for the groups of five and the rest for
    // combining the zone with the polygon.
    progressEnd_ = 3 * total;
    abort_ = false;
    if (fix && polygon)
        FixShape(shape, false);
    const int v = segments < 1 ? 9 : segments;
    const std::vector<TGIS_Point> table = CircleTable(v, d);
    TGIS_LayerVector* layer = shape->Layer;

    std::vector<std::unique_ptr<TGIS_Shape>> collected;
    // Every return from here on goes through finish, so that EndBusy also runs on an abort or an
    // empty result.
    auto finish = [&](std::unique_ptr<TGIS_Shape> r) {
        EndBusy();
        return r;
    };
    for (std::int32_t part = 0; part < shape->GetNumParts(); ++part) {
        const std::int32_t size = shape->GetPartSize(part);
        if (size == 0 || (polygon && size < 2))
            continue;
        std::vector<TGIS_Point> pts;
        pts.reserve(static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i)
            pts.push_back(shape->GetPoint(part, i));
        std::vector<std::unique_ptr<TGIS_Shape>> pieces;
        // A part of one point has no segment to stroke, so it becomes a circle just as the points
        // of a multipoint do.
        if (shape->ShapeType == gisShapeTypeMultiPoint || size == 1) {
            for (const TGIS_Point& p : pts)
                pieces.push_back(Circle(table, p, layer));
            progressStep_ = size;
            std::vector<TGIS_Shape*> list;
            for (auto& p : pieces)
                list.push_back(p.get());
            // A lone circle is moved out without a union. The list only borrows its pointers, so
            // pieces has to live until the union returns.
            std::unique_ptr<TGIS_Shape> u = list.size() == 1 ? std::move(pieces.front()) : UnionShapeList(list);
            if (abort_)
                return finish(nullptr);
            if (u)
                collected.push_back(std::move(u));
            continue;
        }
        // Chunks of at most 1000 segments, as even as they can be.
        const int last = size - 2;
        // Both divisions round up. For 2501 points last is 2499, chunks is 3499 / 1000 = 3 and
        // chunk is 2502 / 3 = 834, so the chunks hold 834, 834 and 832 segments instead of 1000,
        // 1000 and 500.
        const int chunks = (last + kChunk) / kChunk;
        const int chunk = chunks > 1 ? (last + chunks) / chunks : last + 1;
        for (int first = 0; first <= last; first += chunk) {
            const int end = std::min(last + 1, first + chunk);
            // Strokes are rounded only at their far end, so the start of a line needs a circle of
            // its own.
            if (!polygon && first == 0)
                pieces.push_back(Circle(table, pts.front(), layer));
            for (int i = first; i < end; ++i)
                if (auto s = Stroke(table, v, d, pts[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>(i) + 1],
                                    layer))
                    pieces.push_back(std::move(s));
            progressStep_ = end - first;
            std::vector<TGIS_Shape*> list;
            for (auto& p : pieces)
                list.push_back(p.get());
            std::unique_ptr<TGIS_Shape> u = UnionShapeList(list);
            pieces.clear();
            if (abort_)
                return finish(nullptr);
            if (u)
                collected.push_back(std::move(u));
        }
    }
    // Chunk results united in groups of five, taken from the end.
    if (collected.size() > 5) {
        // One pass only: 12 results become groups of 5, 5 and 2, while 30 still leave 6 for the
        // steps below.
        const std::size_t groups = (collected.size() + 4) / 5;
        std::vector<std::unique_ptr<TGIS_Shape>> next;
        while (!collected.empty()) {
            const std::size_t take = std::min<std::size_t>(5, collected.size());
            std::vector<TGIS_Shape*> list;
            for (std::size_t k = collected.size() - take; k < collected.size(); ++k)
                list.push_back(collected[k].get());
            progressStep_ = total / static_cast<int>(groups);
            std::unique_ptr<TGIS_Shape> u = UnionShapeList(list);
            // Frees the shapes just united, which the list pointed to until now.
            collected.resize(collected.size() - take);
            if (abort_)
                return finish(nullptr);
            if (u)
                next.push_back(std::move(u));
        }
        collected.swap(next);
    }
    if (collected.empty())
        return finish(polygon && distance > 0 ? shape->CreateCopy() : nullptr);
    if (polygon) {
        std::unique_ptr<TGIS_Shape> result;
        const TGIS_Shape* current = shape;
        for (std::size_t k = 0; k < collected.size(); ++k) {
            // The last step takes all that remains up to progressEnd_, including what the integer
            // divisions dropped.
            progressStep_ = k + 1 == collected.size() ? std::max(0, progressEnd_ - progressPosition_)
                                                      : total / static_cast<int>(collected.size());
            const bool own = progressEnabled_;
            progressEnabled_ = static_cast<bool>(OnBusy);
            // Mode 0 adds the zone for a positive distance and mode 2 takes it away for a negative
            // one. Each result is the input of the next step; the old one is released only when r
            // is moved into result, after the call has finished reading it through current.
            std::unique_ptr<TGIS_Shape> r = CombinePolygons(current, collected[k].get(), distance > 0 ? 0 : 2);
            progressEnabled_ = own;
            if (abort_)
                return finish(nullptr);
            result = std::move(r);
            if (!result)
                return finish(nullptr);
            current = result.get();
        }
        return finish(std::move(result));
    }
    std::unique_ptr<TGIS_Shape> zone;
    if (collected.size() == 1) {
        zone = std::move(collected.front());
    } else {
        std::vector<TGIS_Shape*> list;
        for (auto& c : collected)
            list.push_back(c.get());
        zone = UnionShapeList(list);
        if (abort_ || !zone)
            return finish(nullptr);
    }
    // The zone's geometry is copied into a new polygon on the source's layer, so the caller gets a
    // polygon whatever kind of shape was buffered.
    auto result = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, layer);
    CopyGeometry(result.get(), zone.get(), false);
    return finish(std::move(result));
}
