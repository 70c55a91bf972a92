/*
 * Forward and inverse conversion follow the same path: restore the grid constants, refuse input
 * out of range, derive the central meridian and false northing, then let the owned transverse
 * Mercator do the mathematics. That projection is set up again only when datum, meridian or false
 * northing differ from the previous point. A zone of 0 is replaced by the first point projected
 * forward and then holds for later points until SetUp is called again.
 */
#include "projections/projection_utm.h"

#include <cmath>
#include <numbers>

#include "projections/projection_errors.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kRadToDeg = 180.0 / kPi;

constexpr double kSouthFalseNorthing = 10000000;
// 400 km to either side of the central meridian, whose easting is 500000.
constexpr double kMinEasting = 100000;
constexpr double kMaxEasting = 900000;
constexpr double kMinNorthing = 0;
constexpr double kMaxNorthing = 10000000;
constexpr double kMinLatitude = -1.4049900478554354; // 80.5 degrees south
constexpr double kMaxLatitude = 1.4748032179352084;  // 84.5 degrees north

} // namespace

TGIS_ProjectionUTM::TGIS_ProjectionUTM() : tm_(std::make_unique<TGIS_ProjectionTransverseMercator>()) { Prepare(); }

TGIS_ProjectionUTM::~TGIS_ProjectionUTM() = default;

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionUTM::Create() const
{
    return std::make_unique<TGIS_ProjectionUTM>();
}

void TGIS_ProjectionUTM::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    if (parameters.Zone > 60 || parameters.Zone < -60)
        GisProjectionRaise(GIS_RS_ERR_ZONE_INVALID, "", parameters.Zone);
    Zone = parameters.Zone;
    Prepare();
}

int TGIS_ProjectionUTM::ZoneOf(double lon, double lat)
{
    const double lonDeg = lon * kRadToDeg;
    const double latDeg = lat * kRadToDeg;
    // Longitude 10 degrees gives 32.67, zone 32; 350 degrees gives 29.33, zone 29. The 5e-8 keeps
    // a longitude rounded just below a zone's western edge in that zone.
    int zone = lon < kPi ? static_cast<int>(lonDeg / 6 + 31 + 5e-8) : static_cast<int>(lonDeg / 6 - 29 + 5e-8);
    // Just below 180 degrees the 5e-8 can carry the sum to 61, which wraps to zone 1.
    if (zone > 60)
        zone = 1;
    // Southern Norway and Svalbard.
    if (latDeg > 55 && latDeg < 64 && lonDeg > -1 && lonDeg < 3)
        zone = 31;
    // At 60 north, 5 east, the formula gives 31 and this makes it 32.
    if (latDeg > 55 && latDeg < 64 && lonDeg > 2 && lonDeg < 12)
        zone = 32;
    if (latDeg > 71 && lonDeg > -1 && lonDeg < 9)
        zone = 31;
    if (latDeg > 71 && lonDeg > 8 && lonDeg < 21)
        zone = 33;
    if (latDeg > 71 && lonDeg > 20 && lonDeg < 33)
        zone = 35;
    if (latDeg > 71 && lonDeg > 32 && lonDeg < 42)
        zone = 37;
    return lat < 0 ? -zone : zone;
}

void TGIS_ProjectionUTM::SetUpTransverseMercator()
{
    if (tm_->Datum != Datum)
        tm_->SetDatum(Datum);
    TGIS_ProjectionParameters p;
    p.CentralMeridian = CentralMeridian;
    p.OriginLatitude = 0;
    p.FalseEasting = kGridFalseEasting;
    p.FalseNorthing = FalseNorthing;
    p.ScaleFactor = kGridScale;
    tm_->SetUp(p);
    // These members are the key PrepareTransverseMercator compares; any further parameter that
    // varies between points must join them.
    tmReady_ = true;
    tmDatum_ = Datum;
    tmMeridian_ = CentralMeridian;
    tmFalseNorthing_ = FalseNorthing;
}

void TGIS_ProjectionUTM::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    SetWorkingParameters();
    double lon = in.X;
    const double lat = in.Y;
    // Written so that NaN is refused too.
    if (!(lat >= kMinLatitude && lat <= kMaxLatitude))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, lat);
    if (!(lon >= -kPi && lon <= kTwoPi))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);
    // ZoneOf expects 0 to 2 pi, and western meridians are counted likewise: -10 degrees becomes
    // 350, zone 29, meridian 351.
    if (lon < 0)
        lon += kTwoPi;
    if (Zone == 0)
        Zone = ZoneOf(lon, lat);
    CentralMeridian = ZoneMeridian(Zone);
    FalseNorthing = lat < 0 ? kSouthFalseNorthing : 0;

    PrepareTransverseMercator();
    // Held locally until accepted, so a refused point leaves out untouched.
    TGIS_ProjectionPoint result;
    tm_->Project({lon, lat, in.Z}, result);
    // A point too far from a zone fixed earlier is caught here, by its easting.
    if (!(result.X >= kMinEasting && result.X <= kMaxEasting && result.Y >= kMinNorthing && result.Y <= kMaxNorthing))
        GisProjectionRaise(GIS_RS_ERR_ZONE_INVALID, "", Zone);
    out = result;
}

void TGIS_ProjectionUTM::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    SetWorkingParameters();
    const double east = in.X;
    const double north = in.Y;
    if (!(east >= kMinEasting && east <= kMaxEasting))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, east);
    if (!(north >= kMinNorthing && north <= kMaxNorthing))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, north);
    // The inverse works on the very meridian of the forward conversion, so a
    // point comes back where it was projected from.
    CentralMeridian = ZoneMeridian(Zone);
    // No latitude is known yet, so the zone's sign decides the hemisphere.
    FalseNorthing = Zone < 0 ? kSouthFalseNorthing : 0;

    PrepareTransverseMercator();
    TGIS_ProjectionPoint result;
    tm_->Unproject({east, north, in.Z}, result);
    // In a northern zone, a northing near 10000000 passes the check above but lies beyond 84.5
    // degrees.
    if (!(result.Y >= kMinLatitude && result.Y <= kMaxLatitude))
        GisProjectionRaise(GIS_RS_ERR_ZONE_INVALID, "", Zone);
    out = result;
}
