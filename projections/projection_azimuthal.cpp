/*
 * Maps points onto a plane, in an orthographic form on a sphere and a polar stereographic form on
 * the ellipsoid. In both, SetUp corrects the parameters, stores them and calls Prepare, whose
 * constants Project and Unproject then use for each point. Input outside the accepted range is
 * corrected, while NaN on the plane is refused. The polar class works in northern terms
 * throughout, mirroring southern points into them and back.
 */
#include "projections/projection_azimuthal.h"

#include "projections/latitude_series.h"
#include "projections/projection_errors.h"
#include "projections/projection_range.h"

using namespace gisprj;

namespace {

// The inverse of the polar stereographic converges in a handful of steps;
// the cap only bounds it.
constexpr int kPolarSteps = 100;

} // namespace

// ---------------------------------------------------------------------- ORT

TGIS_ProjectionOrthographic::TGIS_ProjectionOrthographic() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionOrthographic::Create() const
{
    return std::make_unique<TGIS_ProjectionOrthographic>();
}

void TGIS_ProjectionOrthographic::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    if (p.CentralMeridian > kPi)
        p.CentralMeridian -= kTwoPi;
    StoreUsedParameters(p);
    Prepare();
}

void TGIS_ProjectionOrthographic::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    // Needs the A and E2 that the base call has just refreshed. On WGS 84 the radius is about
    // 6371007 m.
    Ra = AuthalicRadius(A, E2);
    CosOrigin = std::cos(static_cast<long double>(OriginLatitude));
    SinOrigin = std::sin(static_cast<long double>(OriginLatitude));
}

void TGIS_ProjectionOrthographic::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double ra = static_cast<double>(Ra);
    const double c = std::cos(lat);
    // With origin and central meridian at 0, a point at latitude 0 and longitude pi/2 lies ra east
    // of the false origin and 0 north, on the rim of the disc.
    out = {FalseEasting + ra * c * std::sin(dLon),
           FalseNorthing + ra * (static_cast<double>(CosOrigin) * std::sin(lat) -
                                 static_cast<double>(SinOrigin) * c * std::cos(dLon)),
           z};
}

void TGIS_ProjectionOrthographic::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double ra = static_cast<double>(Ra);
    const double east = Correct(*this, in.X, FalseEasting - ra, FalseEasting + ra, GIS_RS_ERR_EASTING_FIXED);
    const double north = Correct(*this, in.Y, FalseNorthing - ra, FalseNorthing + ra, GIS_RS_ERR_NORTHING_FIXED);
    const double dx = east - FalseEasting;
    const double dy = north - FalseNorthing;
    const double rho = std::hypot(dx, dy);
    // The centre has no direction, and the latitude formula below divides by rho.
    if (rho == 0) {
        out = {CentralMeridian, OriginLatitude, z};
        return;
    }
    const double cosOrigin = static_cast<double>(CosOrigin);
    const double sinOrigin = static_cast<double>(SinOrigin);
    // c is the angular distance from the centre. The limits above leave a square whose corners
    // have rho / ra up to about 1.414, beyond the domain of the arcsine, so the ratio passes
    // through Unit.
    const double c = std::asin(Unit(rho / ra));
    const double sinC = std::sin(c);
    const double cosC = std::cos(c);
    double lat = std::asin(Unit(cosC * sinOrigin + dy * sinC * cosOrigin / rho));
    double lon;
    // At a pole the general formula loses its first term and sinC cancels, leaving -dy in the
    // north and dy in the south. For the north pole, dx = 0 and dy = -1 give atan2(0, 1) = 0, the
    // central meridian.
    if (OriginLatitude == kHalfPi)
        lon = CentralMeridian + std::atan2(dx, -dy);
    else if (OriginLatitude == -kHalfPi)
        lon = CentralMeridian + std::atan2(dx, dy);
    else
        lon = CentralMeridian + std::atan2(dx * sinC, rho * cosC * cosOrigin - dy * sinC * sinOrigin);
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- POL

TGIS_ProjectionPolarStereographic::TGIS_ProjectionPolarStereographic()
{
    OriginLatitude = kHalfPi;
    DeltaEasting = 12713601;
    DeltaNorthing = 12713601;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionPolarStereographic::Create() const
{
    return std::make_unique<TGIS_ProjectionPolarStereographic>();
}

void TGIS_ProjectionPolarStereographic::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    StoreUsedParameters(p);
    // Taken from the corrected, stored latitude and before Prepare, which needs it for
    // PoleMeridian. An origin latitude of 0 counts as northern.
    Southern = OriginLatitude < 0;
    Prepare();
}

// OriginLatitude serves as the latitude of true scale. At the pole mc and tc both vanish and their
// ratio is undefined, so that case gets its own formula.
bool TGIS_ProjectionPolarStereographic::TrueScaleAtPole() const
{
    return std::fabs(std::fabs(PoleLatitude) - std::numbers::pi_v<long double> / 2) <= 1e-10;
}

double TGIS_ProjectionPolarStereographic::P(double lat) const
{
    const double e = static_cast<double>(E);
    const double es1 = e * std::sin(lat);
    return std::pow((1 - es1) / (1 + es1), e / 2);
}

void TGIS_ProjectionPolarStereographic::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    PoleLatitude = std::fabs(OriginLatitude);
    PoleMeridian = Southern ? -CentralMeridian : CentralMeridian;
    Conformal.Prepare(E2);
    if (TrueScaleAtPole()) {
        e4 = std::sqrt(std::pow(1 + E, 1 + E) * std::pow(1 - E, 1 - E));
    } else {
        const double latC = static_cast<double>(PoleLatitude);
        // On the true-scale parallel t equals tc, so rho becomes amc, the parallel's own radius.
        mc = ParallelRadius(latC, static_cast<double>(E2));
        amc = A * mc;
        tc = std::tan(kPi / 4 - latC / 2) / P(latC);
    }
    const WarningGuard keep(*this);
    TGIS_ProjectionPoint equator;
    // Project already needs the constants set above. On the central meridian the whole distance
    // falls in Y, so this measures how far the equator lies from the pole; the 0.01 m leaves room
    // for rounding.
    Project({CentralMeridian, 0, 0}, equator);
    DeltaNorthing = std::fabs(equator.Y - FalseNorthing) + 0.01;
    DeltaEasting = DeltaNorthing;
}

void TGIS_ProjectionPolarStereographic::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    // The other hemisphere is drawn in to the equator, so the next test can meet only the
    // projection's own pole.
    if (Southern ? lat > 0 : lat < 0) {
        lat = 0;
        AddWarning(GIS_RS_ERR_LATITUDE_FIXED);
    }
    if (std::fabs(std::fabs(lat) - kHalfPi) <= 1e-10) {
        out = {FalseEasting, FalseNorthing, z};
        return;
    }
    if (Southern) {
        lat = -lat;
        lon = -lon;
    }
    const double dLon = ReduceLongitude(lon - static_cast<double>(PoleMeridian));
    const double t = std::tan(kPi / 4 - lat / 2) / P(lat);
    const double a = static_cast<double>(A);
    const double rho = TrueScaleAtPole() ? 2 * a * t / static_cast<double>(e4)
                                         : static_cast<double>(amc) * t / static_cast<double>(tc);
    const double s = rho * std::sin(dLon);
    const double c = rho * std::cos(dLon);
    // Undoes the mirroring. In the south with central meridian 0 and longitude 0.5, dLon is -0.5,
    // s is negative, and FalseEasting - s lies to the east.
    out = Southern ? TGIS_ProjectionPoint{FalseEasting - s, FalseNorthing + c, z}
                   : TGIS_ProjectionPoint{FalseEasting + s, FalseNorthing - c, z};
}

void TGIS_ProjectionPolarStereographic::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east =
        Correct(*this, in.X, FalseEasting - DeltaEasting, FalseEasting + DeltaEasting, GIS_RS_ERR_EASTING_FIXED);
    const double north =
        Correct(*this, in.Y, FalseNorthing - DeltaNorthing, FalseNorthing + DeltaNorthing, GIS_RS_ERR_NORTHING_FIXED);
    double dx = east - FalseEasting;
    double dy = north - FalseNorthing;
    // PoleMeridian and the pole are the answer at the false origin, where there is no direction to
    // take an angle from.
    double lon = static_cast<double>(PoleMeridian);
    double lat = kHalfPi;
    if (dx != 0 || dy != 0) {
        if (Southern) {
            dx = -dx;
            dy = -dy;
        }
        const double rho = std::hypot(dx, dy);
        const double a = static_cast<double>(A);
        const double t = TrueScaleAtPole() ? rho * static_cast<double>(e4) / (2 * a)
                                           : rho * static_cast<double>(tc) / static_cast<double>(amc);
        if (!LatitudeFromT(t, static_cast<double>(E), Conformal, 1e-10, kPolarSteps, lat))
            GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
        lon += std::atan2(dx, -dy);
    }
    LimitGeodetic(lon, lat);
    // Back from the mirrored case; at the false origin this also turns -CentralMeridian into
    // CentralMeridian again.
    if (Southern) {
        lat = -lat;
        lon = -lon;
    }
    out = {lon, lat, z};
}
