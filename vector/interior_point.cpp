#include "vector/interior_point.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vector/layer_vector.h"
#include "vector/ring_clip.h"
#include "vector/ring_sums.h"
#include "vector/shape_polygon.h"

TGIS_Extent TGIS_InteriorCut::Next(const TGIS_Extent& e, const TGIS_Point& p)
{
    const double c = std::fabs(p.X - e.XMin), d = std::fabs(e.XMax - p.X);
    const double ee = std::fabs(p.Y - e.YMin), f = std::fabs(e.YMax - p.Y);
    const double nrx = c == 0 ? 0 : d == 0 ? 1.7e308 : std::max(c, d) / std::min(c, d);
    const double nry = ee == 0 ? 0 : f == 0 ? 1.7e308 : std::max(ee, f) / std::min(ee, f);
    const bool rxChanged = nrx != rx_;
    const bool ryChanged = nry != ry_;
    rx_ = nrx;
    ry_ = nry;
    TGIS_Extent cut = e;
    if (rx_ > ry_ && (rxChanged || !ryChanged)) {
        if (c <= d)
            cut.XMax = p.X;
        else
            cut.XMin = p.X;
    } else {
        if (ee <= f)
            cut.YMax = p.Y;
        else
            cut.YMin = p.Y;
    }
    return cut;
}

namespace {

TGIS_Point storedAt(const std::uint8_t* points, std::int32_t i)
{
    TGIS_Point p;
    std::memcpy(&p, points + static_cast<std::size_t>(i) * sizeof p, sizeof p);
    return p;
}

// Whether a shape of extent b lies inside the cut, as its own test finds
// it: the clip copies such a shape whole, each ring less its closing point.
bool wholeInside(const TGIS_Extent& b, const TGIS_Extent& cut)
{
    if (b.XMin > cut.XMax || b.YMin > cut.YMax || b.XMax < cut.XMin || b.YMax < cut.YMin)
        return false;
    return b.XMin >= cut.XMin && b.XMax <= cut.XMax && b.YMin >= cut.YMin && b.YMax <= cut.YMax;
}

} // namespace

// The piece's box as its shape finds it, point by point in order: the
// boxes of its rings, each found so, taken in the same way.
TGIS_Extent TGIS_InteriorPointSearch::PieceExtent(const std::vector<PieceRing>& rings)
{
    const TGIS_RingBox& first = rings.front().Box;
    TGIS_Extent e{first.XMin, first.YMin, first.XMax, first.YMax};
    for (const PieceRing& r : rings) {
        if (r.Box.XMin < e.XMin)
            e.XMin = r.Box.XMin;
        if (r.Box.XMax > e.XMax)
            e.XMax = r.Box.XMax;
        if (r.Box.YMin < e.YMin)
            e.YMin = r.Box.YMin;
        if (r.Box.YMax > e.YMax)
            e.YMax = r.Box.YMax;
    }
    return e;
}

// The piece's centroid as its shape finds it.
TGIS_Point TGIS_InteriorPointSearch::PieceCentroid(const std::vector<PieceRing>& rings, const TGIS_Extent& e)
{
    double area = 0;
    TGIS_Point c{0, 0};
    for (const PieceRing& r : rings) {
        const std::uint8_t* points = r.Points;
        if (r.Closings == 0) {
            GisAddCentroidTerms(
                r.Count, e, [points](std::int32_t i) { return storedAt(points, i); }, area, c);
            continue;
        }
        const std::int32_t count = r.Count;
        GisAddCentroidTerms(
            count + r.Closings, e, [points, count](std::int32_t i) { return storedAt(points, i < count ? i : 0); },
            area, c);
    }
    if (area != 0)
        return GisPoint(c.X / area + e.XMin, c.Y / area + e.YMin);
    return GisExtentCenter(e);
}

// Whether p lies in the piece, as the test over its shape finds it. Copies
// of a ring's first point after its last add only edges of no height, and
// no edge counts that the ring's Y range does not hold p.Y in its half-open
// range: such rings are passed over, where their box holds every point.
bool TGIS_InteriorPointSearch::InsidePiece(const TGIS_Point& p, const std::vector<PieceRing>& rings,
                                           const TGIS_Extent& e)
{
    if (e.XMax == e.XMin && e.YMax == e.YMin)
        return true;
    bool inside = false;
    for (const PieceRing& r : rings) {
        if (r.Box.Plain && !(r.Box.YMin <= p.Y && p.Y < r.Box.YMax))
            continue;
        const std::uint8_t* points = r.Points;
        inside = GisCrossingsFlip(
            p, r.Count, [points](std::int32_t i) { return storedAt(points, i); }, inside);
    }
    return inside;
}

bool GisInteriorPointByRings(const TGIS_ShapePolygon& polygon, TGIS_Point& result)
{
    TGIS_InteriorPointSearch search;
    return search.Find(polygon, result);
}

bool TGIS_InteriorPointSearch::Find(const TGIS_ShapePolygon& polygon, TGIS_Point& result)
{
    if (polygon.IsEmpty || (polygon.Layer && polygon.Layer->NeedsTransform()))
        return false;
    // The centroid as the polygon finds it, and the boxes of its rings
    // found on the way: the points are read once for both.
    struct BoxVisit {
        TGIS_RingBoxFinder Finder;
        void operator()(const TGIS_Point& p) { Finder.Add(p); }
    };
    const TGIS_Extent whole = polygon.GetProjectedExtent();
    double area = 0;
    TGIS_Point c{0, 0};
    rings_.clear();
    cutCount_ = 0;
    bool plain = true;
    for (std::int32_t part = 0; part < polygon.GetNumParts(); ++part) {
        std::int32_t count = 0;
        const std::uint8_t* points = polygon.DirectPartPoints(part, count);
        if (!points)
            return false;
        if (count == 0)
            continue;
        const BoxVisit boxed = GisAddCentroidTerms(
            count, whole, [points](std::int32_t i) { return storedAt(points, i); }, area, c,
            BoxVisit{TGIS_RingBoxFinder(storedAt(points, 0))});
        const TGIS_RingBox box = boxed.Finder.Box();
        rings_.push_back({points, count, 0, box});
        plain = plain && box.Plain;
    }
    TGIS_Point p = area != 0 ? GisPoint(c.X / area + whole.XMin, c.Y / area + whole.YMin) : GisExtentCenter(whole);
    if (InsidePiece(p, rings_, whole)) {
        result = p;
        return true;
    }
    if (!plain)
        return false;
    TGIS_Extent extent = whole;
    TGIS_InteriorCut cuts;
    for (int round = 0; round < GisInteriorPointRounds; ++round) {
        const TGIS_Extent cut = cuts.Next(extent, p);
        if (wholeInside(extent, cut))
            return false;
        next_.clear();
        for (const PieceRing& r : rings_) {
            switch (GisRingCut(r.Box, cut)) {
            case TGIS_RingCut::Inside: next_.push_back({r.Points, r.Count, r.Closings + 1, r.Box}); break;
            case TGIS_RingCut::Outside: break;
            case TGIS_RingCut::Crosses: {
                walked_.clear();
                GisClipRingLiangBarsky(r.Points, r.Count, r.Closings, cut, walked_);
                if (walked_.empty())
                    break;
                walked_.push_back(walked_.front());
                if (cutCount_ == cut_.size())
                    cut_.emplace_back();
                // The cut ring takes a slot's place; the slot's memory
                // serves the next walk.
                std::vector<TGIS_Point>& kept = cut_[cutCount_++];
                kept.swap(walked_);
                const auto* points = reinterpret_cast<const std::uint8_t*>(kept.data());
                const auto count = static_cast<std::int32_t>(kept.size());
                const TGIS_RingBox box = GisRingBox(points, count);
                if (!box.Plain)
                    return false;
                next_.push_back({points, count, 0, box});
                break;
            }
            }
        }
        if (next_.empty()) {
            result = p;
            return true;
        }
        rings_.swap(next_);
        extent = PieceExtent(rings_);
        p = PieceCentroid(rings_, extent);
        if (InsidePiece(p, rings_, extent)) {
            result = p;
            return true;
        }
    }
    result = p;
    return true;
}
