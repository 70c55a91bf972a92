/*
 * Moves geodetic positions between a datum and WGS 84, and keeps the ellipsoids and datums this
 * needs in two global lists sorted by code. A conversion first branches on the datum's type. WGS
 * 84 is a plain copy and WGS 72 uses a fixed formula, while the rest pass the validity box and
 * then take Molodensky's formulas or, close to a pole, a detour through geocentric coordinates. A
 * datum holds its ellipsoid's code, not a pointer, so the ellipsoid is looked up when a shift
 * runs. Both lists are filled from tables on first use, and entries from a layer configuration
 * join them later.
 */
#include "projections/datum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "projections/datum_tables.h"
#include "projections/projection_config.h"
#include "projections/projection_errors.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
// Beyond this latitude Molodensky's formulas lose accuracy and the shift goes
// through geocentric coordinates instead.
constexpr double kMolodenskyLimit = 1.5664330036649108; // 89.75 degrees
// The sine of one arc second, which for so small an angle equals the angle in radians. Dividing
// metres by radius times this value gives arc seconds.
constexpr double kSinOneSecond = 4.84813681109536e-6;

// Both stay null until GisDatumsBuild fills them and become null again in GisDatumsFree, so code
// here reaches them through the accessors at the end, which build on demand.
std::unique_ptr<TGIS_EllipsoidList> gEllipsoids;
std::unique_ptr<TGIS_DatumList> gDatums;

} // namespace

// ---------------------------------------------------------------- ellipsoid

TGIS_Ellipsoid::TGIS_Ellipsoid(const std::string& code, const std::string& description, double semiMajor,
                               double inverseFlattening)
    : Code(code), Description(description)
{
    A = semiMajor;
    // The other fields follow from A and F alone, so changing either one later means recomputing
    // them all. For an axis of 6378137 and an inverse flattening of 298.257223563, F is about
    // 0.00335281 and B about 6356752.314. The caller must pass an inverse flattening above 1,
    // which keeps B between 0 and A and the square roots below real.
    F = 1.0L / static_cast<long double>(inverseFlattening);
    B = A - F * A;
    A2 = A * A;
    B2 = B * B;
    E2 = (A2 - B2) / A2;
    E = std::sqrt(E2);
    EP2 = (A2 - B2) / B2;
    EP = std::sqrt(EP2);
}

void TGIS_Ellipsoid::GeodeticToGeocentric(const TGIS_ProjectionPoint& geodetic, TGIS_ProjectionPoint& geocentric) const
{
    // The input is copied before any output is written, so both arguments may be the same object.
    const double lon = geodetic.X;
    const double lat = geodetic.Y;
    const double h = geodetic.Z;
    // Written so that NaN fails the test as well.
    if (!(lat >= -kPi / 2 && lat <= kPi / 2))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, lat);
    if (!(lon >= -kPi && lon <= kPi))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);

    const double a = static_cast<double>(A);
    const double e2 = static_cast<double>(E2);
    const double sinLat = std::sin(lat);
    const double cosLat = std::cos(lat);
    // Radius of curvature in the prime vertical: the distance along the normal from the surface to
    // the polar axis. It equals a at the equator and grows to a squared over b at the poles.
    const double n = a / std::sqrt(1.0 - e2 * sinLat * sinLat);
    geocentric.X = (n + h) * cosLat * std::cos(lon);
    geocentric.Y = (n + h) * cosLat * std::sin(lon);
    geocentric.Z = (n * (1.0 - e2) + h) * sinLat;
}

void TGIS_Ellipsoid::GeocentricToGeodetic(const TGIS_ProjectionPoint& geocentric, TGIS_ProjectionPoint& geodetic) const
{
    // Toms' non-iterative method as DMA TR 8350.2 gives it.
    constexpr double kAdC = 1.0026;
    constexpr double kCos67p5 = 0.38268343236508977;

    const double x = geocentric.X;
    const double y = geocentric.Y;
    const double z = geocentric.Z;
    const double a = static_cast<double>(A);
    const double b = static_cast<double>(B);
    const double e2 = static_cast<double>(E2);
    const double ep2 = static_cast<double>(EP2);

    double lon = 0;
    double lat = 0;
    double height = 0;
    bool atPole = false;
    if (x != 0.0) {
        lon = std::atan2(y, x);
    } else if (y > 0) {
        lon = kPi / 2;
    } else if (y < 0) {
        lon = -kPi / 2;
    } else {
        atPole = true;
        lon = 0.0;
        if (z > 0.0) {
            lat = kPi / 2;
        } else if (z < 0.0) {
            lat = -kPi / 2;
        } else {
            // At the earth's centre s0 below would be 0 and the divisions would give NaN, so a
            // fixed answer is returned: longitude 0, the north pole, and a height of minus b.
            geodetic = {lon, kPi / 2, -b};
            return;
        }
    }

    const double w2 = x * x + y * y;
    const double w = std::sqrt(w2);
    // First estimate: scaling z by the constant stands in for the unknown height and gives the
    // sine and cosine of an approximate reduced latitude. One correction with their cubes then
    // yields the geodetic latitude as sinP1 and cosP1, which is why no loop is needed.
    const double t0 = z * kAdC;
    const double s0 = std::sqrt(t0 * t0 + w2);
    const double sinB0 = t0 / s0;
    const double cosB0 = w / s0;
    const double t1 = z + b * ep2 * sinB0 * sinB0 * sinB0;
    const double sum = w - a * e2 * cosB0 * cosB0 * cosB0;
    const double s1 = std::sqrt(t1 * t1 + sum * sum);
    const double sinP1 = t1 / s1;
    const double cosP1 = sum / s1;
    const double rn = a / std::sqrt(1.0 - e2 * sinP1 * sinP1);
    // The height comes from the distance to the axis up to 67.5 degrees of latitude, and from z
    // beyond that, because w / cosP1 breaks down as cosP1 nears 0. On the axis itself w is 0 and
    // the last branch reduces to |z| - b, so a point 100 m above the pole gets height 100.
    if (cosP1 >= kCos67p5)
        height = w / cosP1 - rn;
    else if (cosP1 <= -kCos67p5)
        height = w / -cosP1 - rn;
    else
        height = z / sinP1 + rn * (e2 - 1.0);
    // On the axis cosP1 is 0, so the latitude set earlier from the sign of z is kept instead of
    // forming the quotient.
    if (!atPole)
        lat = std::atan(sinP1 / cosP1);
    geodetic = {lon, lat, height};
}

// -------------------------------------------------------------------- datum

TGIS_Ellipsoid* TGIS_Datum::GetEllipsoid() const
{
    // Looked up afresh on each call, so a replaced ellipsoid takes effect at once. The list owns
    // the result, which callers must not delete or keep past GisDatumsFree.
    TGIS_Ellipsoid* ellipsoid = GisEllipsoidList().FindByCode(EllipsoidCode);
    if (!ellipsoid)
        GisProjectionRaise(GIS_RS_ERR_ELLIPSOID_NOEXIST, EllipsoidCode, 0);
    return ellipsoid;
}

void TGIS_Datum::CheckValidity(const TGIS_ProjectionPoint& pt) const
{
    // A few rows of the DMA table have a box whose minimum lies above its
    // maximum on one axis (NAR-D, DAL, NAS-U); taken literally it would reject
    // every position, so such a box is not tested at all.
    if (ValidityXMin > ValidityXMax || ValidityYMin > ValidityYMax) {
        // Such a row is valid wherever a position can be: any finite
        // longitude, a latitude between the poles (NaN fails as well).
        if (!(std::isfinite(pt.X) && pt.Y >= -kPi / 2 && pt.Y <= kPi / 2))
            GisProjectionRaise(GIS_RS_ERR_COORDINATES_INVALID, "", 0);
        return;
    }
    // The limits themselves count as inside, and a NaN coordinate fails the comparisons and is
    // rejected. Longitude is compared as given, without wrapping: a box from 140 to 200 degrees
    // accepts 190 but not -170, although both are the same meridian.
    const bool valid = ValidityXMin <= pt.X && pt.X <= ValidityXMax && ValidityYMin <= pt.Y && pt.Y <= ValidityYMax;
    if (!valid)
        GisProjectionRaise(GIS_RS_ERR_COORDINATES_INVALID, "", 0);
}

void TGIS_Datum::ShiftGeocentric(TGIS_ProjectionPoint& pt, bool toWgs84) const
{
    const double sign = toWgs84 ? 1.0 : -1.0;
    // All three old values are saved first, since the rows for Y and Z still need the X and Y that
    // have been overwritten by then.
    const double x = pt.X;
    const double y = pt.Y;
    const double z = pt.Z;
    if (DatumType == gisDatumSevenParameter) {
        // Small-angle form of the rotation, with the angles in radians used in place of their
        // sines. Scale is a difference from 1, not a factor: 0.000001 at x = 6,000,000 adds 6 m.
        // The reverse direction only flips the sign, so it undoes the rotation and scale to first
        // order, not exactly.
        pt.X = x + sign * (DeltaX + RotationZ * y - RotationY * z + Scale * x);
        pt.Y = y + sign * (DeltaY - RotationZ * x + RotationX * z + Scale * y);
        pt.Z = z + sign * (DeltaZ + RotationY * x - RotationX * y + Scale * z);
    } else {
        pt.X = x + sign * DeltaX;
        pt.Y = y + sign * DeltaY;
        pt.Z = z + sign * DeltaZ;
    }
}

void TGIS_Datum::Shift(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out, bool toWgs84) const
{
    const TGIS_Ellipsoid* wgs84 = GisEllipsoidList().WGS84();
    if (!wgs84)
        GisProjectionRaise(GIS_RS_ERR_ELLIPSOID_NOEXIST, "WE", 0);
    const TGIS_Ellipsoid* own = GetEllipsoid();
    const TGIS_Ellipsoid* from = toWgs84 ? own : wgs84;
    const TGIS_Ellipsoid* to = toWgs84 ? wgs84 : own;

    // The longitude formula further down divides by the cosine of the latitude, which goes to 0 at
    // the poles. The detour has no such division, but it applies the range checks of
    // GeodeticToGeocentric to the input.
    if (in.Y < -kMolodenskyLimit || in.Y > kMolodenskyLimit) {
        TGIS_ProjectionPoint geocentric;
        from->GeodeticToGeocentric(in, geocentric);
        ShiftGeocentric(geocentric, toWgs84);
        to->GeocentricToGeodetic(geocentric, out);
        return;
    }

    // Standard Molodensky transformation.
    const double sign = toWgs84 ? 1.0 : -1.0;
    const double dx = sign * DeltaX;
    const double dy = sign * DeltaY;
    const double dz = sign * DeltaZ;
    const double a = static_cast<double>(from->A);
    const double f = static_cast<double>(from->F);
    // Taken as target minus source, so these two already carry the direction of the shift and must
    // not be multiplied by sign as the deltas are.
    const double da = static_cast<double>(to->A - from->A);
    const double df = static_cast<double>(to->F - from->F);
    const double bOverA = 1.0 - f;
    const double e2 = 2.0 * f - f * f;

    double lon = in.X;
    // A validity box may reach past 180 degrees, so such longitudes are brought back here: 190
    // degrees becomes -170.
    if (lon > kPi)
        lon -= 2 * kPi;
    const double lat = in.Y;
    const double h = in.Z;
    const double sinLat = std::sin(lat);
    const double cosLat = std::cos(lat);
    const double sinLon = std::sin(lon);
    const double cosLon = std::cos(lon);
    const double sin2Lat = sinLat * sinLat;
    const double w2 = 1.0 - e2 * sin2Lat;
    const double w = std::sqrt(w2);
    const double rn = a / w;
    // Radius of curvature along the meridian. It turns north-south metres into latitude, as rn
    // times the cosine of the latitude does for east-west metres and longitude.
    const double rm = a * (1.0 - e2) / (w2 * w);

    const double dLat = (-dx * sinLat * cosLon - dy * sinLat * sinLon + dz * cosLat +
                         da * (rn * e2 * sinLat * cosLat) / a + df * (rm / bOverA + rn * bOverA) * sinLat * cosLat) /
                        (rm + h);
    // On the equator at longitude 0 and height 0, a dy of 100 m with an axis of 6378137 m gives
    // 100 / 6378137, about 0.0000157 radians or 3.2 arc seconds.
    const double dLon = (-dx * sinLon + dy * cosLon) / ((rn + h) * cosLat);
    // On the equator at longitude 0 this is dx - da: a dx of 100 m onto an ellipsoid whose axis is
    // 251 m longer lowers the height by 151 m.
    const double dH =
        dx * cosLat * cosLon + dy * cosLat * sinLon + dz * sinLat - da * (a / rn) + df * bOverA * rn * sin2Lat;

    double outLon = lon + dLon;
    if (outLon > 2 * kPi)
        outLon -= 2 * kPi;
    // A shift westward across the 180 degree meridian continues from the east: -180.001 degrees
    // becomes 179.999.
    if (outLon < -kPi)
        outLon += 2 * kPi;
    out = {outLon, lat + dLat, h + dH};
}

void TGIS_Datum::ToWGS84(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) const
{
    switch (DatumType) {
    // Copied without the validity check, so a position of any value passes through.
    case gisDatumWGS84: out = in; return;
    case gisDatumWGS72: {
        CheckValidity(in);
        const TGIS_Ellipsoid* we = GisEllipsoidList().WGS84();
        const TGIS_Ellipsoid* wd = GisEllipsoidList().WGS72();
        if (!we || !wd)
            GisProjectionRaise(GIS_RS_ERR_ELLIPSOID_NOEXIST, we ? "WD" : "WE", 0);
        const double a72 = static_cast<double>(wd->A);
        const double da = static_cast<double>(we->A - wd->A);
        const double df = static_cast<double>(we->F - wd->F);
        const double lat = in.Y;
        // The bracket is in arc seconds and is then turned into radians. On the equator, with an
        // axis of 6378135 m, it is 4.5 / 30.92, about 0.146 arc seconds northward.
        const double dLat = ((4.5 * std::cos(lat)) / (a72 * kSinOneSecond) + df * std::sin(2 * lat) / kSinOneSecond) /
                            GIS_ARCSEC_PER_RADIAN;
        const double dLon = 0.554 / GIS_ARCSEC_PER_RADIAN;
        // On the equator only - da + 1.4 remains: with axes of 6378135 and 6378137 m, da is 2 and
        // the height drops by 0.6 m.
        const double dH = 4.5 * std::sin(lat) + a72 * df * std::sin(lat) * std::sin(lat) - da + 1.4;
        out = {in.X + dLon, in.Y + dLat, in.Z + dH};
        return;
    }
    // Takes the types with parameters of their own. ShiftGeocentric treats a type other than
    // gisDatumSevenParameter as three plain offsets.
    default:
        CheckValidity(in);
        Shift(in, out, true);
        return;
    }
}

void TGIS_Datum::FromWGS84(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) const
{
    switch (DatumType) {
    case gisDatumWGS84: out = in; return;
    case gisDatumWGS72: {
        CheckValidity(in);
        const TGIS_Ellipsoid* we = GisEllipsoidList().WGS84();
        const TGIS_Ellipsoid* wd = GisEllipsoidList().WGS72();
        if (!we || !wd)
            GisProjectionRaise(GIS_RS_ERR_ELLIPSOID_NOEXIST, we ? "WD" : "WE", 0);
        const double a84 = static_cast<double>(we->A);
        // Mirror of ToWGS84: the ellipsoid differences are taken the other way round and the
        // constants change sign. On the equator da is -2, so the height rises by the 0.6 m it lost
        // there. A change to one formula needs the same change in the other.
        const double da = static_cast<double>(wd->A - we->A);
        const double df = static_cast<double>(wd->F - we->F);
        const double lat = in.Y;
        const double dLat = ((-4.5 * std::cos(lat)) / (a84 * kSinOneSecond) + df * std::sin(2 * lat) / kSinOneSecond) /
                            GIS_ARCSEC_PER_RADIAN;
        const double dLon = -0.554 / GIS_ARCSEC_PER_RADIAN;
        const double dH = -4.5 * std::sin(lat) + a84 * df * std::sin(lat) * std::sin(lat) - da - 1.4;
        out = {in.X + dLon, in.Y + dLat, in.Z + dH};
        return;
    }
    default:
        CheckValidity(in);
        Shift(in, out, false);
        return;
    }
}

// ---------------------------------------------------------------- code list

template <typename T>
T* TGIS_CodeList<T>::Items(int position) const
{
    // Returns null for a position out of range. FindByCode depends on this, since IndexOf reports
    // an absent code as -1.
    if (position < 0 || position >= Count())
        return nullptr;
    return items_[static_cast<size_t>(position)].second.get();
}

template <typename T>
int TGIS_CodeList<T>::IndexOf(const std::string& code) const
{
    const std::string key = GisProjectionKey(code);
    // The binary search needs the entries in key order, which Put maintains. The result is only
    // good until the next insertion, which may move later entries up by one.
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (it == items_.end() || it->first != key)
        return -1;
    return static_cast<int>(it - items_.begin());
}

template <typename T>
T* TGIS_CodeList<T>::FindByCode(const std::string& code) const
{
    return Items(IndexOf(code));
}

template <typename T>
T* TGIS_CodeList<T>::Put(std::unique_ptr<T> item)
{
    const std::string key = GisProjectionKey(item->Code);
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    // For a known code the new contents are moved into the existing object, so its address stays
    // the same, and the object passed in is discarded.
    if (it != items_.end() && it->first == key) {
        *it->second = std::move(*item);
        return it->second.get();
    }
    // Inserting at the search position keeps the order. The vector may move its pointers around,
    // but the objects stay where they are.
    it = items_.insert(it, {key, std::move(item)});
    return it->second.get();
}

// The template's bodies are visible only in this source file, so a list of another type needs its
// own instantiation here.
template class TGIS_CodeList<TGIS_Ellipsoid>;
template class TGIS_CodeList<TGIS_Datum>;

// ----------------------------------------------------------- ellipsoid list

TGIS_Ellipsoid* TGIS_EllipsoidList::Add(const std::string& code, const std::string& description,
                                        const std::string& /*name*/, double semiMajor, double inverseFlattening)
{
    TGIS_Ellipsoid* added = Put(std::make_unique<TGIS_Ellipsoid>(code, description, semiMajor, inverseFlattening));
    // Looked up again after each addition because an insertion shifts what follows: with WE at
    // position 5, adding a code that sorts before it moves WE to 6.
    wgs84_ = IndexOf("WE");
    wgs72_ = IndexOf("WD");
    return added;
}

TGIS_Ellipsoid* TGIS_EllipsoidList::LoadFromIni(TGIS_ProjectionConfig& config)
{
    const std::string code = config.ReadString("Ellipsoid.Code", "");
    // A code already listed wins, and the configuration's own axis and flattening are then
    // ignored. Null means either that no code was given or that a new entry was added, so the
    // caller finds the new one by its code.
    if (TGIS_Ellipsoid* found = FindByCode(code))
        return found;
    const std::string description = config.ReadString("Ellipsoid.Description", "");
    const double semiMajor = config.ReadFloat("Ellipsoid.SemiMajor", 0);
    // SaveToIni writes this same key. The two spellings must stay equal, or saved definitions
    // would no longer load.
    const double inverseFlattening = config.ReadFloat("Ellipsoid.Flattering", 0);
    if (code.empty())
        return nullptr;
    // An axis of 0 or an inverse flattening of 0 or 1 would divide by zero
    // and leave an ellipsoid of NaNs behind for every later conversion.
    if (!(std::isfinite(semiMajor) && semiMajor > 0 && std::isfinite(inverseFlattening) && inverseFlattening > 1))
        GisProjectionRaise(GIS_RS_ERR_INI_PARAMS, "", 0);
    Add(code, description, "", semiMajor, inverseFlattening);
    return nullptr;
}

void TGIS_EllipsoidList::SaveToIni(TGIS_ProjectionConfig& config, const std::string& code) const
{
    const TGIS_Ellipsoid* ellipsoid = FindByCode(code);
    if (!ellipsoid)
        return;
    // Written as the caller spelled it, which may differ in case from the stored code; loading
    // finds it either way.
    config.WriteString("Ellipsoid.Code", code);
    config.WriteString("Ellipsoid.Description", ellipsoid->Description);
    config.WriteFloat("Ellipsoid.SemiMajor", static_cast<double>(ellipsoid->A));
    config.WriteFloat("Ellipsoid.Flattering", static_cast<double>(1.0L / ellipsoid->F));
}

// --------------------------------------------------------------- datum list

TGIS_Datum* TGIS_DatumList::Add(std::uint8_t type, const std::string& code, const std::string& description,
                                const std::string& /*name*/, const std::string& ellipsoidCode,
                                const double (&numbers)[10])
{
    auto datum = std::make_unique<TGIS_Datum>();
    datum->DatumType = type;
    datum->Code = code;
    datum->Description = description;
    datum->EllipsoidCode = ellipsoidCode;
    // The whole globe in radians. Only the three-parameter branch narrows it, so the other types
    // keep this box.
    datum->ValidityXMin = -kPi;
    datum->ValidityXMax = kPi;
    datum->ValidityYMin = -kPi / 2;
    datum->ValidityYMax = kPi / 2;
    // ShiftGeocentric reads Scale only for the seven-parameter type, whose branch below replaces
    // this 1 with a difference.
    datum->Scale = 1;
    if (type == gisDatumMolodensky) {
        datum->DeltaX = numbers[0];
        datum->SigmaX = numbers[1];
        datum->DeltaY = numbers[2];
        datum->SigmaY = numbers[3];
        datum->DeltaZ = numbers[4];
        datum->SigmaZ = numbers[5];
        datum->ValidityYMin = numbers[6] * kDegToRad;
        datum->ValidityYMax = numbers[7] * kDegToRad;
        datum->ValidityXMin = numbers[8] * kDegToRad;
        datum->ValidityXMax = numbers[9] * kDegToRad;
    } else if (type == gisDatumSevenParameter) {
        datum->DeltaX = numbers[0];
        datum->DeltaY = numbers[1];
        datum->DeltaZ = numbers[2];
        // Kept in radians because ShiftGeocentric multiplies coordinates by the angles directly;
        // SaveToIni converts back to arc seconds.
        datum->RotationX = numbers[3] / GIS_ARCSEC_PER_RADIAN;
        datum->RotationY = numbers[4] / GIS_ARCSEC_PER_RADIAN;
        datum->RotationZ = numbers[5] / GIS_ARCSEC_PER_RADIAN;
        datum->Scale = numbers[6];
    }
    TGIS_Datum* added = Put(std::move(datum));
    wgs84_ = IndexOf("WGE");
    wgs72_ = IndexOf("WGD");
    return added;
}

TGIS_Datum* TGIS_DatumList::LoadFromIni(TGIS_ProjectionConfig& config)
{
    const std::string code = config.ReadString("Datum.Code", "");
    if (TGIS_Datum* found = FindByCode(code))
        return found;
    const std::string description = config.ReadString("Datum.Description", "");
    const std::string ellipsoid = config.ReadString("Datum.Ellipsoid", "");
    const double dx = config.ReadFloat("Datum.Delta.X", 0);
    const double dy = config.ReadFloat("Datum.Delta.Y", 0);
    const double dz = config.ReadFloat("Datum.Delta.Z", 0);
    const double sx = config.ReadFloat("Datum.Sigma.X", 0);
    const double sy = config.ReadFloat("Datum.Sigma.Y", 0);
    const double sz = config.ReadFloat("Datum.Sigma.Z", 0);
    const double rx = config.ReadFloat("Datum.Rotation.X", 0);
    const double ry = config.ReadFloat("Datum.Rotation.Y", 0);
    const double rz = config.ReadFloat("Datum.Rotation.Z", 0);
    const double yMin = config.ReadFloat("Datum.Validity.YMin", 0);
    const double yMax = config.ReadFloat("Datum.Validity.YMax", 0);
    const double xMin = config.ReadFloat("Datum.Validity.XMin", 0);
    const double xMax = config.ReadFloat("Datum.Validity.XMax", 0);
    const double scale = config.ReadFloat("Datum.Scale", 0);
    if (code.empty())
        return nullptr;
    // The configuration holds no type, so the rotations decide it: one that is not 0 makes a
    // seven-parameter datum, which takes no sigmas or limits from the keys. With all three 0 the
    // scale is not passed on, and the definition must give its four limits, since a missing one
    // reads as 0.
    if (rx != 0 || ry != 0 || rz != 0) {
        const double numbers[10] = {dx, dy, dz, rx, ry, rz, scale, 0, 0, 0};
        Add(gisDatumSevenParameter, code, description, "", ellipsoid, numbers);
    } else {
        const double numbers[10] = {dx, sx, dy, sy, dz, sz, yMin, yMax, xMin, xMax};
        Add(gisDatumMolodensky, code, description, "", ellipsoid, numbers);
    }
    return nullptr;
}

void TGIS_DatumList::SaveToIni(TGIS_ProjectionConfig& config, const std::string& code) const
{
    const TGIS_Datum* datum = FindByCode(code);
    if (!datum)
        return;
    config.WriteString("Datum.Code", code);
    config.WriteString("Datum.Description", datum->Description);
    config.WriteString("Datum.Ellipsoid", datum->EllipsoidCode);
    config.WriteFloat("Datum.Delta.X", datum->DeltaX);
    config.WriteFloat("Datum.Delta.Y", datum->DeltaY);
    config.WriteFloat("Datum.Delta.Z", datum->DeltaZ);
    config.WriteFloat("Datum.Sigma.X", datum->SigmaX);
    config.WriteFloat("Datum.Sigma.Y", datum->SigmaY);
    config.WriteFloat("Datum.Sigma.Z", datum->SigmaZ);
    // Angles go out in arc seconds and the limits below in degrees, the units Add expects, so that
    // loading restores the same radians.
    config.WriteFloat("Datum.Rotation.X", datum->RotationX * GIS_ARCSEC_PER_RADIAN);
    config.WriteFloat("Datum.Rotation.Y", datum->RotationY * GIS_ARCSEC_PER_RADIAN);
    config.WriteFloat("Datum.Rotation.Z", datum->RotationZ * GIS_ARCSEC_PER_RADIAN);
    config.WriteFloat("Datum.Validity.YMin", datum->ValidityYMin / kDegToRad);
    config.WriteFloat("Datum.Validity.YMax", datum->ValidityYMax / kDegToRad);
    config.WriteFloat("Datum.Validity.XMin", datum->ValidityXMin / kDegToRad);
    config.WriteFloat("Datum.Validity.XMax", datum->ValidityXMax / kDegToRad);
    config.WriteFloat("Datum.Scale", datum->Scale);
}

// ------------------------------------------------------------- global lists

void GisDatumsBuild()
{
    if (!gEllipsoids) {
        // Filled as a local and handed over only when complete, so an exception on the way leaves
        // the global null and a later call starts again.
        auto list = std::make_unique<TGIS_EllipsoidList>();
        for (int i = 0; i < GisEllipsoidTableCount; ++i) {
            const TGIS_EllipsoidTableRow& row = GisEllipsoidTable[i];
            list->Add(row.Code, row.Description, row.Name, row.SemiMajor, row.InverseFlattening);
        }
        gEllipsoids = std::move(list);
    }
    if (!gDatums) {
        auto list = std::make_unique<TGIS_DatumList>();
        const double none[10] = {};
        list->Add(gisDatumWGS84, "WGE", "World Geodetic System 1984", "WGS_1984", "WE", none);
        list->Add(gisDatumWGS72, "WGD", "World Geodetic System 1972", "WGS_1972", "WD", none);
        for (int i = 0; i < GisDatumTable3ParamCount; ++i) {
            const TGIS_DatumTableRow& row = GisDatumTable3Param[i];
            const double numbers[10] = {row.DeltaX, row.SigmaX, row.DeltaY, row.SigmaY, row.DeltaZ,
                                        row.SigmaZ, row.South,  row.North,  row.West,   row.East};
            list->Add(gisDatumMolodensky, row.Code, row.Description, "", row.Ellipsoid, numbers);
        }
        // Added after the three-parameter rows, so a code found in both tables ends up as the
        // seven-parameter datum.
        for (int i = 0; i < GisDatumTable7ParamCount; ++i) {
            const TGIS_Datum7TableRow& row = GisDatumTable7Param[i];
            const double numbers[10] = {
                row.DeltaX, row.DeltaY, row.DeltaZ, row.RotationX, row.RotationY, row.RotationZ, row.Scale, 0, 0, 0};
            list->Add(gisDatumSevenParameter, row.Code, row.Description, "", row.Ellipsoid, numbers);
        }
        gDatums = std::move(list);
    }
}

void GisDatumsFree()
{
    // Pointers and references taken from the lists are dead after this. The accessors would build
    // new lists if called again.
    gDatums.reset();
    gEllipsoids.reset();
}

TGIS_EllipsoidList& GisEllipsoidList()
{
    if (!gEllipsoids)
        GisDatumsBuild();
    return *gEllipsoids;
}

TGIS_DatumList& GisDatumList()
{
    // The reference stays good until GisDatumsFree, and additions to the list do not invalidate
    // it.
    if (!gDatums)
        GisDatumsBuild();
    return *gDatums;
}
