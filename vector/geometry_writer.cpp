/*
 * Encodes shapes as pieces of well-known binary, GDO blobs and well-known text, and sorts a
 * polygon's rings into outer rings with their holes. The binary functions append to the caller's
 * byte vector and build on one another, down to the integer and point writers. The text functions
 * return bare numbers and coordinate lists, without keyword or parentheses. Ring grouping decides
 * by containment and area, not by a ring's direction or its place among the parts. TGIS_ExportLock
 * keeps a shape locked as long as the object lives.
 */
#include "vector/geometry_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "vector/shape.h"

void GisWkbPutByte(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void GisWkbPutUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Shifting puts the lowest byte first on any host: 0x01020304 goes out as 04 03 02 01.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

void GisWkbPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point)
{
    std::uint8_t bytes[16];
    std::memcpy(bytes, &point.X, 8);
    std::memcpy(bytes + 8, &point.Y, 8);
    out.insert(out.end(), bytes, bytes + 16);
}

// The code fills the low 16 bits of the first word, where the blob reader looks for it, so it must
// not be wider: 0xFFC0 gives 0x0FD2FFC0. The other three words are the same for every geometry.
void GisBlobPutIdentifier(std::vector<std::uint8_t>& out, std::uint16_t code)
{
    GisWkbPutUInt32(out, 0x0FD20000u | code);
    GisWkbPutUInt32(out, 0x11CF8CBCu);
    GisWkbPutUInt32(out, 0x0008DEABu);
    GisWkbPutUInt32(out, 0x69B70136u);
}

// 24 bytes a point: X, Y and a zero Z, which the blob reader skips.
void GisBlobPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point)
{
    GisWkbPutPoint(out, point);
    out.insert(out.end(), 8, 0);
}

// Writes 16 + 4 + 24n bytes, so 92 for three points. No byte count goes in front; an element of a
// collection needs one before this record.
void GisBlobPutPartRecord(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, std::int32_t part,
                          std::uint16_t code)
{
    const std::int32_t n = shape.GetPartSize(part);
    GisBlobPutIdentifier(out, code);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        GisBlobPutPoint(out, shape.GetPoint(part, i));
}

namespace {

void AppendNumber(std::string& text, double value)
{
    // The shortest decimal form of a double that reads back to the same value takes at most 24
    // characters, so the buffer is large enough. The decimal mark is a point in any locale.
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, r.ptr);
}

} // namespace

std::string GisWktNumber(double value)
{
    std::string text;
    AppendNumber(text, value);
    return text;
}

// Gives "1 2, 3 4" for two points, and an empty string for a part without points.
std::string GisWktPartText(const TGIS_Shape& shape, std::int32_t part)
{
    std::string text;
    bool first = true;
    shape.ForEachPartPoint(part, [&](double x, double y) {
        if (!first)
            text += ", ";
        first = false;
        AppendNumber(text, x);
        text += ' ';
        AppendNumber(text, y);
    });
    return text;
}

std::vector<std::int32_t> GisNonEmptyParts(const TGIS_Shape& shape)
{
    std::vector<std::int32_t> parts;
    if (shape.IsEmpty)
        return parts;
    for (std::int32_t part = 0; part < shape.GetNumParts(); ++part)
        if (shape.GetPartSize(part) > 0)
            parts.push_back(part);
    return parts;
}

namespace {

struct RingFacts {
    std::vector<TGIS_Point> Points;
    TGIS_Extent Extent = GisEmptyExtent();
    double Area = 0;
};

// The ring must have at least one point, since front() is taken unasked; GisNonEmptyParts sees to
// that.
RingFacts RingOf(const TGIS_Shape& shape, std::int32_t part)
{
    RingFacts r;
    shape.ForEachPartPoint(part, [&](double x, double y) { r.Points.push_back(GisPoint(x, y)); });
    // Measuring from the first vertex keeps the products small where coordinates are large, so
    // less precision is lost. A 4 by 3 rectangle sums to 24, hence area 12.
    const TGIS_Point& o = r.Points.front();
    double twice = 0;
    for (std::size_t i = 0; i < r.Points.size(); ++i) {
        const TGIS_Point& p = r.Points[i];
        const TGIS_Point& q = r.Points[i + 1 == r.Points.size() ? 0 : i + 1];
        twice += (p.X - o.X) * (q.Y - o.Y) - (q.X - o.X) * (p.Y - o.Y);
        r.Extent = GisExtentUnion(r.Extent, GisExtent(p.X, p.Y, p.X, p.Y));
    }
    r.Area = std::fabs(twice) / 2;
    return r;
}

// 1 inside ring `r`, 0 outside, -1 on its outline (or too near it to tell).
int Locate(const TGIS_Point& p, const RingFacts& r)
{
    // The tolerance grows with the ring: 1e-9 for one 1000 units wide.
    const double near = 1e-12 * std::max(r.Extent.XMax - r.Extent.XMin, r.Extent.YMax - r.Extent.YMin);
    bool inside = false;
    const std::size_t n = r.Points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const TGIS_Point& a = r.Points[i];
        const TGIS_Point& b = r.Points[j];
        if (GisPointToSegmentDistance(a, b, p) <= near)
            return -1;
        // Counts crossings to the right of the point. The half-open test on Y counts a vertex
        // shared by two edges once and passes over horizontal edges, so the division never meets a
        // zero height.
        if ((a.Y <= p.Y) != (b.Y <= p.Y) && a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y) > p.X)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

// Rings of a sound polygon do not cross, so any vertex of `inner` off the
// outline of `outer` tells (and failing those, a middle of an edge).
bool Contains(const RingFacts& outer, const RingFacts& inner)
{
    // The strictly larger area keeps two identical rings from containing each other.
    if (!(outer.Area > inner.Area) || !GisIsExtentInside(inner.Extent, outer.Extent))
        return false;
    for (const TGIS_Point& p : inner.Points)
        if (const int at = Locate(p, outer); at >= 0)
            return at == 1;
    const std::size_t n = inner.Points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TGIS_Point& a = inner.Points[i];
        const TGIS_Point& b = inner.Points[i + 1 == n ? 0 : i + 1];
        if (const int at = Locate(GisPoint(a.X + (b.X - a.X) / 2, a.Y + (b.Y - a.Y) / 2), outer); at >= 0)
            return at == 1;
    }
    return false;
}

} // namespace

// Each group starts with an outer ring, followed by its holes, all as part indices. A square, a
// hole in it and an island in the hole have depths 0, 1 and 2 and give {0, 1} and {2}.
std::vector<std::vector<std::int32_t>> GisPolygonRingGroups(const TGIS_Shape& polygon)
{
    const std::vector<std::int32_t> parts = GisNonEmptyParts(polygon);
    std::vector<std::vector<std::int32_t>> groups;
    if (parts.size() <= 1) {
        if (!parts.empty())
            groups.push_back(parts);
        return groups;
    }
    std::vector<RingFacts> rings;
    rings.reserve(parts.size());
    for (std::int32_t part : parts)
        rings.push_back(RingOf(polygon, part));
    const std::size_t n = rings.size();
    std::vector<int> depth(n, 0);
    std::vector<std::ptrdiff_t> owner(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && Contains(rings[j], rings[i])) {
                ++depth[i];
                // The smallest ring around this one is its direct owner.
                if (owner[i] < 0 || rings[j].Area < rings[static_cast<std::size_t>(owner[i])].Area)
                    owner[i] = static_cast<std::ptrdiff_t>(j);
            }
    // Shallower rings first, so that a ring's owner is settled before it.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    std::vector<bool> outer(n, true);
    // Depth 0 has no owner; the parity test comes first and keeps the index -1 from being used.
    for (std::size_t i : order)
        outer[i] = !(depth[i] % 2 == 1 && outer[static_cast<std::size_t>(owner[i])]);
    // Groups are made for all outer rings before holes are added, because a hole may be stored
    // ahead of its outer ring.
    std::vector<std::ptrdiff_t> groupOf(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (outer[i]) {
            groupOf[i] = static_cast<std::ptrdiff_t>(groups.size());
            groups.push_back({parts[i]});
        }
    for (std::size_t i = 0; i < n; ++i)
        if (!outer[i])
            groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(owner[i])])].push_back(parts[i]);
    return groups;
}

// The shape's lock is bookkeeping, not geometry: exports of a const shape may
// change it for their duration.
TGIS_ExportLock::TGIS_ExportLock(const TGIS_Shape& shape) : shape_(const_cast<TGIS_Shape&>(shape)) { shape_.Lock(2); }

TGIS_ExportLock::~TGIS_ExportLock()
{
    // An exception leaving a destructor would end the program, so a failing unlock is swallowed.
    try {
        shape_.Unlock();
    } catch (...) {
    }
}
