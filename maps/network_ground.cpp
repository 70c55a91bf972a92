/*
 * Works out from a layer's WKT text whether its coordinates are angles, and then measures and
 * moves shapes on the ellipsoid it names. The parsed system goes into TGIS_NetworkGround, which
 * holds a geodesic solver; without one, its methods use plane arithmetic in the layer's own units.
 * TGIS_GroundFrame takes the solver from a ground and a centre point, and carries shapes into a
 * flat frame around that centre and back. Throughout, X is the longitude and Y the latitude, both
 * multiplied by UnitDegrees on the way into GeographicLib, which takes the latitude first, and
 * divided by it on the way out.
 */
#include "maps/network_ground.h"

#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <cmath>
#include <sstream>
#include <vector>

// ---------------------------------------------------------------- .prj

namespace {

// Changes letters one for one, so a position found in the upper-case text is also valid in the
// original; GisGeographicSystemOfWkt depends on this. The cast is needed because toupper is
// undefined for negative char values.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The keyword of the outermost WKT node.
std::string OuterKeyword(const std::string& wkt)
{
    std::size_t i = 0;
    while (i < wkt.size() && std::isspace(static_cast<unsigned char>(wkt[i])))
        ++i;
    std::size_t j = i;
    while (j < wkt.size() && (std::isalnum(static_cast<unsigned char>(wkt[j])) || wkt[j] == '_'))
        ++j;
    return Upper(wkt.substr(i, j - i));
}

// The numbers of the node whose '[' follows `at` in `wkt`: its quoted name
// is passed, then up to `count` numbers are read.
bool NodeNumbers(const std::string& wkt, std::size_t at, int count, double* out)
{
    // For SPHEROID["X",6378137,298.25] with `at` just past the keyword, the name is skipped and
    // the two numbers are read. Whatever follows them in the node is not looked at. On failure
    // `out` may already hold some of the numbers.
    std::size_t i = at;
    auto spaces = [&] {
        while (i < wkt.size() && std::isspace(static_cast<unsigned char>(wkt[i])))
            ++i;
    };
    spaces();
    if (i >= wkt.size() || (wkt[i] != '[' && wkt[i] != '('))
        return false;
    ++i;
    spaces();
    if (i < wkt.size() && wkt[i] == '"') {
        const std::size_t end = wkt.find('"', i + 1);
        if (end == std::string::npos)
            return false;
        i = end + 1;
    }
    for (int k = 0; k < count; ++k) {
        spaces();
        if (i >= wkt.size() || wkt[i] != ',')
            return false;
        ++i;
        spaces();
        std::size_t j = i;
        while (j < wkt.size() && (std::isdigit(static_cast<unsigned char>(wkt[j])) || std::strchr("+-.eE", wkt[j])))
            ++j;
        std::istringstream in(wkt.substr(i, j - i));
        // WKT writes a decimal point, so the stream must not follow a global locale that expects a
        // comma.
        in.imbue(std::locale::classic());
        in >> out[k];
        // An empty run of digits, as when a nested node follows the comma, fails here too.
        if (in.fail() || !std::isfinite(out[k]))
            return false;
        i = j;
    }
    return true;
}

// Where the first (or the last) of the keywords starts a node, as whole
// words; npos when none does.
std::size_t FindKeyword(const std::string& upper, std::initializer_list<const char*> keywords, bool last)
{
    std::size_t found = std::string::npos;
    for (const char* k : keywords) {
        const std::size_t n = std::strlen(k);
        for (std::size_t at = upper.find(k); at != std::string::npos; at = upper.find(k, at + 1)) {
            // Only a match at the start of a word counts: the UNIT inside ANGLEUNIT follows an E
            // and is passed over.
            const bool word = at == 0 || !(std::isalnum(static_cast<unsigned char>(upper[at - 1])) || upper[at - 1] == '_');
            if (!word)
                continue;
            // The stored position is just past the keyword, where NodeNumbers expects the bracket.
            if (found == std::string::npos || (last ? at > found : at < found))
                found = at + n;
            // Later matches of the same keyword cannot come before this one, so the search for the
            // first moves on to the next keyword.
            if (!last)
                break;
        }
    }
    return found;
}

} // namespace

// `system` is written only on success. A projected system is refused at its outermost keyword,
// although it contains a geographic one.
bool GisGeographicSystemOfWkt(const std::string& wkt, TGIS_GeographicSystem& system)
{
    const std::string outer = OuterKeyword(wkt);
    if (outer != "GEOGCS" && outer != "GEOGCRS" && outer != "GEOGRAPHICCRS" && outer != "GEODCRS" &&
        outer != "GEODETICCRS")
        return false;
    const std::string upper = Upper(wkt);
    // A geodetic system with a Cartesian axis set is geocentric.
    if ((outer == "GEODCRS" || outer == "GEODETICCRS") && upper.find("CARTESIAN") != std::string::npos)
        return false;
    // Parts the text does not name keep the defaults of this structure.
    TGIS_GeographicSystem found;
    if (const std::size_t at = FindKeyword(upper, {"SPHEROID", "ELLIPSOID"}, false); at != std::string::npos) {
        double numbers[2] = {0, 0};
        if (!NodeNumbers(wkt, at, 2, numbers))
            return false;
        const double a = numbers[0], rf = numbers[1];
        // The negated comparison also refuses NaN. An inverse flattening between 0 and 1 would
        // mean a flattening above 1, which no ellipsoid has.
        if (!(a > 0) || rf < 0 || (rf > 0 && rf < 1))
            return false;
        found.SemiMajor = a;
        // WKT writes a sphere with an inverse flattening of 0, which must not be divided by;
        // 298.25 gives about 0.00335.
        found.Flattening = rf == 0 ? 0 : 1 / rf;
    }
    // The angular unit: the last unit named (WKT 1 puts it after the prime
    // meridian; WKT 2 names it ANGLEUNIT, and its LENGTHUNIT is no word of
    // its own).
    double radians = 0;
    // A failed read may leave something in `radians`, so it is set back to 0 and the default unit
    // stays.
    if (const std::size_t at = FindKeyword(upper, {"ANGLEUNIT", "UNIT"}, true); at != std::string::npos)
        if (!NodeNumbers(wkt, at, 1, &radians))
            radians = 0;
    // WKT gives the unit in radians: 0.0174532925 becomes 1 for degrees, and 0.0157079633 becomes
    // 0.9 for grads.
    if (radians > 0)
        found.UnitDegrees = radians * 180 / M_PI;
    if (!(found.UnitDegrees > 0) || !std::isfinite(found.UnitDegrees))
        return false;
    system = found;
    return true;
}

bool GisGeographicSystemOfLayer(const TGIS_LayerVector* layer, TGIS_GeographicSystem& system)
{
    const std::string wkt = GisPrjBesideLayer(layer);
    return !wkt.empty() && GisGeographicSystemOfWkt(wkt, system);
}

// ---------------------------------------------------------------- ground

TGIS_NetworkGround::TGIS_NetworkGround() = default;
TGIS_NetworkGround::~TGIS_NetworkGround() = default;
TGIS_NetworkGround::TGIS_NetworkGround(const TGIS_NetworkGround& other) = default;
TGIS_NetworkGround& TGIS_NetworkGround::operator=(const TGIS_NetworkGround& other) = default;

// Whether `geodesic_` is set decides between ellipsoid and plane in each measuring method. Copies
// of a ground share one solver.
TGIS_NetworkGround::TGIS_NetworkGround(const TGIS_GeographicSystem& system)
    : system_(system), geodesic_(std::make_shared<GeographicLib::Geodesic>(system.SemiMajor, system.Flattening))
{
}

// A layer without a readable geographic system gets the plane ground, not an error.
TGIS_NetworkGround TGIS_NetworkGround::OfLayer(const TGIS_LayerVector* layer)
{
    TGIS_GeographicSystem system;
    if (GisGeographicSystemOfLayer(layer, system))
        return TGIS_NetworkGround(system);
    return {};
}

// On the ellipsoid the result is in the unit of SemiMajor, on the plane in that of the
// coordinates. With degrees and a SemiMajor of 6378137, the points (0, 0) and (1, 0) are about
// 111,319 apart; on the plane they are 1 apart.
double TGIS_NetworkGround::Distance(const TGIS_Point& a, const TGIS_Point& b) const
{
    if (!geodesic_)
        return std::hypot(b.X - a.X, b.Y - a.Y);
    const double k = system_.UnitDegrees;
    double s = 0;
    geodesic_->Inverse(a.Y * k, a.X * k, b.Y * k, b.X * k, s);
    return s;
}

double TGIS_NetworkGround::Length(const TGIS_Shape& shape) const
{
    if (!geodesic_)
        return shape.Length();
    double length = 0;
    for (std::int32_t part = 0; part < shape.GetNumParts(); ++part) {
        // Starts afresh for each part, so the gap between two parts is not counted. No closing
        // edge is added either: a ring counts in full only when its last point repeats the first.
        bool first = true;
        TGIS_Point previous{};
        shape.ForEachPartPoint(part, [&](double x, double y) {
            const TGIS_Point p = GisPoint(x, y);
            if (!first)
                length += Distance(previous, p);
            previous = p;
            first = false;
        });
    }
    return length;
}

// `segment` is the length from a to b, in the same unit as `distance`. The plane uses it for the
// ratio: 4 along a segment of 8 is the middle. The ellipsoid only checks that it is positive. A
// segment of no length gives a itself, and `distance` is not held within the segment.
TGIS_Point TGIS_NetworkGround::Along(const TGIS_Point& a, const TGIS_Point& b, double distance, double segment) const
{
    if (!geodesic_ || !(segment > 0)) {
        const double t = segment > 0 ? distance / segment : 0;
        return GisPoint(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t);
    }
    const double k = system_.UnitDegrees;
    const GeographicLib::GeodesicLine line = geodesic_->InverseLine(a.Y * k, a.X * k, b.Y * k, b.X * k);
    double lat = 0, lon = 0;
    line.Position(distance, lat, lon);
    // Keep the longitude on the side of the segment's own numbers.
    const double from = a.X * k;
    // GeographicLib returns longitudes within -180 to 180. On a segment from 179 to 181 a point
    // may come back as -179.5; that is 358.5 below the start, so 360 is added and it becomes
    // 180.5.
    while (lon - from > 180)
        lon -= 360;
    while (from - lon > 180)
        lon += 360;
    return GisPoint(lon / k, lat / k);
}

// ---------------------------------------------------------------- frame

TGIS_GroundFrame::TGIS_GroundFrame(const TGIS_NetworkGround& ground, const TGIS_Point& centre)
    : system_(ground.system_), centre_(centre)
{
    // Without a solver there is no projection, and the frame then passes coordinates through
    // unchanged.
    if (ground.geodesic_)
        projection_ = std::make_unique<GeographicLib::AzimuthalEquidistant>(*ground.geodesic_);
}

TGIS_GroundFrame::~TGIS_GroundFrame() = default;

// The centre becomes (0, 0), and distances and directions from it are true. Between other points
// they are distorted, more so the further they lie from the centre.
TGIS_Point TGIS_GroundFrame::Forward(const TGIS_Point& p) const
{
    if (!projection_)
        return p;
    const double k = system_.UnitDegrees;
    double x = 0, y = 0;
    projection_->Forward(centre_.Y * k, centre_.X * k, p.Y * k, p.X * k, x, y);
    return GisPoint(x, y);
}

TGIS_Point TGIS_GroundFrame::Reverse(const TGIS_Point& p) const
{
    if (!projection_)
        return p;
    const double k = system_.UnitDegrees;
    double lat = 0, lon = 0;
    projection_->Reverse(centre_.Y * k, centre_.X * k, p.X, p.Y, lat, lon);
    const double from = centre_.X * k;
    // The longitude is kept within 180 degrees of the centre's, so a shape across the date line
    // stays in one piece: around a centre at 179, -179 becomes 181.
    while (lon - from > 180)
        lon -= 360;
    while (from - lon > 180)
        lon += 360;
    return GisPoint(lon / k, lat / k);
}

std::unique_ptr<TGIS_Shape> TGIS_GroundFrame::Moved(const TGIS_Shape& shape, bool forward) const
{
    std::unique_ptr<TGIS_Shape> copy = shape.CreateCopy();
    // The copy belongs to no layer, also when its coordinates do not change.
    copy->Layer = nullptr;
    if (!projection_)
        return copy;
    // The points are all read out before Reset, because the copy is both the source and the
    // target.
    std::vector<std::vector<TGIS_Point>> parts(static_cast<std::size_t>(copy->GetNumParts()));
    for (std::int32_t part = 0; part < copy->GetNumParts(); ++part)
        for (std::int32_t i = 0; i < copy->GetPartSize(part); ++i) {
            const TGIS_Point p = copy->GetPoint(part, i);
            parts[static_cast<std::size_t>(part)].push_back(forward ? Forward(p) : Reverse(p));
        }
    // Built again point by point, so that the extent is the new one.
    copy->Reset();
    for (const auto& part : parts) {
        copy->AddPart();
        for (const TGIS_Point& p : part)
            copy->AddPoint(p);
    }
    return copy;
}

std::unique_ptr<TGIS_Shape> TGIS_GroundFrame::Forward(const TGIS_Shape& shape) const
{
    std::unique_ptr<TGIS_Shape> moved = Moved(shape, true);
    if (!projection_)
        return moved;
    // A geodesic of the layer is a straight line of the frame up to the last
    // digits; vertices that only bend it by such digits would give the
    // buffers hair-thin corners that the overlay cannot settle, and go.
    constexpr double kMillimetre = 1e-3;
    std::vector<std::vector<TGIS_Point>> parts;
    for (std::int32_t part = 0; part < moved->GetNumParts(); ++part) {
        std::vector<TGIS_Point> kept;
        const std::int32_t n = moved->GetPartSize(part);
        for (std::int32_t i = 0; i < n; ++i) {
            const TGIS_Point p = moved->GetPoint(part, i);
            // The first and last vertices of a part are kept in any case, so its ends, or the
            // closing point of a ring, do not move.
            if (i > 0 && i + 1 < n && !kept.empty()) {
                // The chord starts at the last vertex kept, not at the previous one, so a run of
                // nearly straight vertices is tested against an ever longer chord.
                const TGIS_Point a = kept.back(), b = moved->GetPoint(part, i + 1);
                const double dx = b.X - a.X, dy = b.Y - a.Y, length = std::hypot(dx, dy);
                // `along` is where p falls on the chord, from 0 at a to 1 at b. When a and b
                // coincide, -1 keeps the vertex and avoids a division by zero.
                const double along = length > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (length * length) : -1;
                // For a = (0, 0), b = (100, 0) and p = (50, 0.0004), `along` is 0.5 and the offset
                // 0.0004, so p goes. A vertex where the line turns back lies outside 0 to 1 and
                // stays, however small its offset.
                if (along > 0 && along < 1 && std::fabs((p.X - a.X) * dy - (p.Y - a.Y) * dx) / length < kMillimetre)
                    continue;
            }
            kept.push_back(p);
        }
        parts.push_back(std::move(kept));
    }
    moved->Reset();
    for (const auto& part : parts) {
        moved->AddPart();
        for (const TGIS_Point& p : part)
            moved->AddPoint(p);
    }
    return moved;
}
// Unlike the way in, no vertices are dropped on the way back.
std::unique_ptr<TGIS_Shape> TGIS_GroundFrame::Reverse(const TGIS_Shape& shape) const { return Moved(shape, false); }

TGIS_Extent TGIS_GroundFrame::ReverseExtent(const TGIS_Extent& extent) const
{
    if (!projection_)
        return extent;
    // The frame's rectangle bends in degrees: its edges are sampled, and the
    // centre joins them (an edge may pass a pole or the centre's parallel).
    TGIS_Extent out{1e308, 1e308, -1e308, -1e308};
    // Points come back through Reverse, so their longitudes lie around the centre's and may pass
    // 180; the minimum and maximum then do not jump at the date line.
    auto add = [&](double x, double y) {
        const TGIS_Point p = Reverse(GisPoint(x, y));
        out.XMin = std::min(out.XMin, p.X);
        out.YMin = std::min(out.YMin, p.Y);
        out.XMax = std::max(out.XMax, p.X);
        out.YMax = std::max(out.YMax, p.Y);
    };
    constexpr int kSteps = 32;
    // Both ends are included, so the corners are sampled exactly. An edge of 3200 is sampled every
    // 100.
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const double x = extent.XMin + (extent.XMax - extent.XMin) * t;
        const double y = extent.YMin + (extent.YMax - extent.YMin) * t;
        add(x, extent.YMin);
        add(x, extent.YMax);
        add(extent.XMin, y);
        add(extent.XMax, y);
    }
    // The frame's origin is the centre. It is added even when the rectangle does not contain it,
    // so the result may be larger than the rectangle needs.
    add(0, 0);
    // A margin for the bending between samples.
    const double mx = (out.XMax - out.XMin) * 0.01, my = (out.YMax - out.YMin) * 0.01;
    // Both margins were taken before any side moves, so opposite sides grow equally: an extent 2
    // degrees wide gains 0.02 on each side.
    out.XMin -= mx;
    out.XMax += mx;
    out.YMin -= my;
    out.YMax += my;
    return out;
}
