/*
 * Converts between geodetic and plane coordinates with cylindrical projections, two of them
 * transverse, about a central meridian. SetUp corrects and stores the parameters, and Prepare
 * turns them and the ellipsoid into the constants that the conversions read. For several classes
 * Prepare also finds the window of the inverse by sending probe points through the class's own
 * Project, so the constants Project reads must be set before the probes. Unproject refuses NaN,
 * brings the point into that window, applies the inverse formula and limits the result;
 * corrections are reported as warnings, while parameters that leave a formula without a solution
 * raise an error.
 */
#include "projections/projection_cylindrical.h"

#include "projections/projection_errors.h"
#include "projections/projection_range.h"

using namespace gisprj;

namespace {

// The latitude limit of Mercator, 89.75 degrees.
constexpr double kMercatorLimit = 1.5664330036649108;

// Easting offset of a projected probe point.
double EastingOffset(TGIS_ProjectionAbstract& projection, double lon, double lat)
{
    // Goes through the virtual Project, so the caller's constants must be ready. Subtracting the
    // false easting makes the result an offset.
    TGIS_ProjectionPoint pt;
    projection.Project({lon, lat, 0}, pt);
    return pt.X - projection.FalseEasting;
}

double NorthingOffset(TGIS_ProjectionAbstract& projection, double lon, double lat)
{
    TGIS_ProjectionPoint pt;
    projection.Project({lon, lat, 0}, pt);
    return pt.Y - projection.FalseNorthing;
}

// The easting window of CEA and EQC, measured from the sign of the central
// meridian: the probes lie on the far edges of the map.
void MeasureEastingWindow(TGIS_ProjectionAbstract& projection, double& minEasting, double& maxEasting)
{
    const WarningGuard keep(projection);
    // With the meridian at 30 degrees the probes are -151 and -150. The first is -181 degrees
    // away, which reduces to 179, so the window runs from -180 to 179 degrees. A western meridian
    // gives the mirror image, -179 to 180, and 0 a symmetric window.
    const double lon0 = projection.CentralMeridian;
    if (lon0 > 0) {
        maxEasting = EastingOffset(projection, lon0 - kPi - kDegree, kHalfPi);
        minEasting = EastingOffset(projection, lon0 - kPi, kHalfPi);
    } else if (lon0 == 0) {
        maxEasting = EastingOffset(projection, kPi, kHalfPi);
        minEasting = -maxEasting;
    } else {
        maxEasting = EastingOffset(projection, lon0 + kPi, kHalfPi);
        minEasting = EastingOffset(projection, lon0 + kPi + kDegree, kHalfPi);
    }
}

// A northing outside FalseNorthing +- |delta| is replaced by the false
// northing itself (0242).
double NorthingOrOrigin(TGIS_ProjectionAbstract& projection, double north)
{
    // With a false northing of 0 and a delta of 14675058, a northing of 15000000 becomes 0 and not
    // 14675058. NaN would slip through both comparisons, so the callers refuse it beforehand.
    const double delta = std::fabs(projection.DeltaNorthing);
    if (north < projection.FalseNorthing - delta || north > projection.FalseNorthing + delta) {
        projection.AddWarning(GIS_RS_ERR_NORTHING_FIXED);
        return projection.FalseNorthing;
    }
    return north;
}

double CorrectEasting(TGIS_ProjectionAbstract& projection, double east, double minOffset, double maxOffset)
{
    // The two offsets are separate because the windows need not be symmetric about the false
    // easting.
    return Correct(projection, east, projection.FalseEasting + minOffset, projection.FalseEasting + maxOffset,
                   GIS_RS_ERR_EASTING_FIXED);
}

double CorrectNorthing(TGIS_ProjectionAbstract& projection, double north, double minOffset, double maxOffset)
{
    return Correct(projection, north, projection.FalseNorthing + minOffset, projection.FalseNorthing + maxOffset,
                   GIS_RS_ERR_NORTHING_FIXED);
}

} // namespace

// ---------------------------------------------------------------------- MER

TGIS_ProjectionMercator::TGIS_ProjectionMercator() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionMercator::Create() const
{
    return std::make_unique<TGIS_ProjectionMercator>();
}

// The origin latitude is held to 89.75 degrees like the points, since the scale taken from it
// vanishes at a pole. The meridian is reduced in Prepare, not here.
void TGIS_ProjectionMercator::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude, kMercatorLimit);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, -kPi);
    StoreUsedParameters(p);
    Prepare();
}

void TGIS_ProjectionMercator::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Conformal.Prepare(E2);
    // This changes the stored parameter itself, 190 degrees to -170, and must come before the edge
    // probe that is built on it.
    if (CentralMeridian > kPi)
        CentralMeridian -= kTwoPi;
    const long double s0 = std::sin(OriginLatitude);
    // The origin latitude acts as the latitude of true scale, and a scale factor set earlier is
    // overwritten. The equator gives 1, 60 degrees on a sphere gives 0.5.
    ScaleFactor = static_cast<double>(std::cos(static_cast<long double>(OriginLatitude)) / std::sqrt(1 - E2 * s0 * s0));

    const WarningGuard keep(*this);
    TGIS_ProjectionPoint edge;
    Project({CentralMeridian + kPi, kMercatorLimit, 0}, edge);
    // One percent is added as a margin. With no false easting, scale 1 and a radius of 6378137
    // this is 1.01 * 20037508 = 20237883. fabs accepts the edge on either side of the map.
    DeltaEasting = 1.01 * std::fabs(edge.X) - FalseEasting;
    DeltaNorthing = 1.01 * edge.Y - FalseNorthing;
}

void TGIS_ProjectionMercator::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    // The limit keeps the tangent below finite; at the pole the northing would be infinite.
    CorrectGeodetic(*this, lon, lat, kMercatorLimit);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double e = static_cast<double>(E);
    const double ak = static_cast<double>(A) * ScaleFactor;
    const double es1 = e * std::sin(lat);
    out = {FalseEasting + ak * dLon,
           FalseNorthing + ak * std::log(std::tan(kPi / 4 + lat / 2) * std::pow((1 - es1) / (1 + es1), e / 2)), z};
}

void TGIS_ProjectionMercator::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, -DeltaEasting, DeltaEasting);
    const double north = CorrectNorthing(*this, in.Y, -DeltaNorthing, DeltaNorthing);
    const double ak = static_cast<double>(A) * ScaleFactor;
    double lon = CentralMeridian + (east - FalseEasting) / ak;
    // Undoes the logarithm of Project and gives the conformal latitude: a northing offset of 0
    // gives 90 - 2 * 45 = 0 degrees. The series then turns it into the geodetic latitude.
    const double chi = kHalfPi - 2 * std::atan(1 / std::exp((north - FalseNorthing) / ak));
    double lat = Conformal.Latitude(chi);
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- MIL

TGIS_ProjectionMillerCyl::TGIS_ProjectionMillerCyl()
{
    // The northing of the pole for a radius of about 6371007, 2.3034 radii. Prepare leaves this
    // value alone.
    DeltaNorthing = 14675058;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionMillerCyl::Create() const
{
    return std::make_unique<TGIS_ProjectionMillerCyl>();
}

// The origin latitude is not corrected because neither conversion of this class reads it.
void TGIS_ProjectionMillerCyl::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    StoreUsedParameters(p);
    Prepare();
}

void TGIS_ProjectionMillerCyl::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Ra = AuthalicRadius(A, E2);
    // 20015110 is half the circumference for a radius of about 6371007, and 19903915 is one degree
    // less. The short side lies east of a positive meridian and west of a negative one.
    if (CentralMeridian > 0) {
        MaxEasting = 19903915;
        MinEasting = -20015110;
    } else if (CentralMeridian == 0) {
        MaxEasting = 20015110;
        MinEasting = -20015110;
    } else {
        MaxEasting = 20015110;
        MinEasting = -19903915;
    }
}

void TGIS_ProjectionMillerCyl::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double ra = static_cast<double>(Ra);
    // Shrinking the latitude by 0.8 keeps the pole on the map: 90 degrees becomes 72, s is 0.951,
    // and the logarithm divided by 1.6 is 2.3034.
    const double s = std::sin(0.8 * lat);
    out = {FalseEasting + ra * dLon, FalseNorthing + ra * std::log((1 + s) / (1 - s)) / 1.6, z};
}

void TGIS_ProjectionMillerCyl::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, MinEasting, MaxEasting);
    const double north = NorthingOrOrigin(*this, in.Y);
    const double ra = static_cast<double>(Ra);
    // The logarithm over 1.6 equals asinh(tan(0.8 lat)) / 0.8, so sinh, atan and the division undo
    // it in turn.
    double lat = std::atan(std::sinh(0.8 * (north - FalseNorthing) / ra)) / 0.8;
    double lon = CentralMeridian + (east - FalseEasting) / ra;
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- CEA

TGIS_ProjectionCEA::TGIS_ProjectionCEA()
{
    // Holds until Prepare, called next, replaces it with a measured value.
    DeltaNorthing = 6363886;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionCEA::Create() const
{
    return std::make_unique<TGIS_ProjectionCEA>();
}

// Prepare raises for an origin at a pole; the guard is committed after it has returned.
void TGIS_ProjectionCEA::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    StoreUsedParameters(p);
    Prepare();
    guard.Commit();
}

void TGIS_ProjectionCEA::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    const long double s0 = std::sin(OriginLatitude);
    k0 = std::cos(static_cast<long double>(OriginLatitude)) / std::sqrt(1 - E2 * s0 * s0);
    // At a pole k0 vanishes: infinite northings, and longitudes divided by 0.
    if (!(k0 > 1e-10))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    qp = AuthalicQ(kHalfPi, static_cast<double>(E));
    Authalic.Prepare(E2);
    // Project needs k0, so the probes come after it. The helper's guard ends when it returns,
    // hence a second one for the northing.
    MeasureEastingWindow(*this, MinEasting, MaxEasting);
    const WarningGuard keep(*this);
    // The northing offset of the pole, a qp / (2 k0). It depends on the origin latitude, which is
    // why it is measured anew on each call.
    DeltaNorthing = NorthingOffset(*this, kPi, kHalfPi);
}

void TGIS_ProjectionCEA::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double k = static_cast<double>(k0);
    const double a = static_cast<double>(A);
    // k stretches one axis and shrinks the other, so areas stay true: an origin at 60 degrees on a
    // sphere gives k = 0.5, half the easting and twice the northing.
    out = {FalseEasting + a * k * dLon, FalseNorthing + a * AuthalicQ(lat, static_cast<double>(E)) / (2 * k), z};
}

void TGIS_ProjectionCEA::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, MinEasting, MaxEasting);
    const double north = NorthingOrOrigin(*this, in.Y);
    const double k = static_cast<double>(k0);
    const double a = static_cast<double>(A);
    // The quotient is the sine of the authalic latitude. At the pole rounding can lift it past 1,
    // which Unit keeps from the arcsine.
    const double beta = std::asin(Unit(2 * k * (north - FalseNorthing) / (a * static_cast<double>(qp))));
    double lat = Authalic.Latitude(beta);
    double lon = CentralMeridian + (east - FalseEasting) / (a * k);
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- TCE

TGIS_ProjectionTCEA::TGIS_ProjectionTCEA()
{
    // Set before Prepare, which refuses a scale of 0.
    ScaleFactor = 1;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionTCEA::Create() const
{
    return std::make_unique<TGIS_ProjectionTCEA>();
}

void TGIS_ProjectionTCEA::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    if (p.CentralMeridian > kPi)
        p.CentralMeridian -= kTwoPi;
    StoreUsedParameters(p);
    Prepare();
    guard.Commit();
}

void TGIS_ProjectionTCEA::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    // The scale is a divisor in both conversions. The negated test also catches NaN, and isfinite
    // catches infinity.
    if (!(std::fabs(ScaleFactor) >= 1e-10) || !std::isfinite(ScaleFactor))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    qp = AuthalicQ(kHalfPi, static_cast<double>(E));
    Authalic.Prepare(E2);
    Meridian.Prepare(A, E2);
    M0 = Meridian.Distance(OriginLatitude);
}

// Works on the authalic sphere: beta is the latitude there, betaC the latitude on the central
// meridian that fixes the northing, and latC its geodetic value. On the central meridian itself
// betaC equals beta and the easting offset is 0.
void TGIS_ProjectionTCEA::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double a = static_cast<double>(A);
    const double es = static_cast<double>(E2);
    const double k = ScaleFactor;
    // At the north pole the ratio is set to exactly 1 rather than left to rounding.
    const double ratio = lat == kHalfPi ? 1 : AuthalicQ(lat, static_cast<double>(E)) / static_cast<double>(qp);
    const double beta = std::asin(Unit(ratio));
    // A beta of 30 degrees at 60 degrees from the meridian gives atan(0.577 / 0.5), about 49
    // degrees.
    const double betaC = std::atan(std::tan(beta) / std::cos(dLon));
    const double latC = Authalic.Latitude(betaC);
    const double sinC = std::sin(latC);
    const double east = FalseEasting + a * std::cos(beta) * std::cos(latC) * std::sin(dLon) /
                                           (k * std::cos(betaC) * std::sqrt(1 - es * sinC * sinC));
    const double north = FalseNorthing + k * (Meridian.Distance(latC) - static_cast<double>(M0));
    out = {east, north, z};
}

// The northing gives the footpoint latitude on the central meridian, the easting the angle away
// from it; the two are then turned back into latitude and longitude on the authalic sphere.
void TGIS_ProjectionTCEA::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, MinEasting, MaxEasting);
    const double north = CorrectNorthing(*this, in.Y, MinNorthing, MaxNorthing);
    const double a = static_cast<double>(A);
    const double es = static_cast<double>(E2);
    const double k = ScaleFactor;
    const double mu = (static_cast<double>(M0) + (north - FalseNorthing) / k) / (a * static_cast<double>(Meridian.c0));
    const double lat1 = Meridian.Footpoint(mu);
    const double s1 = std::sin(lat1);
    const double betaC = std::asin(Unit(AuthalicQ(lat1, static_cast<double>(E)) / static_cast<double>(qp)));
    // The minus here is undone by the one in the longitude below. On a unit sphere with scale 1,
    // an easting of 0.5 on the equator gives -30 degrees, and so a longitude 30 degrees east of
    // the meridian.
    const double betaP = -std::asin(
        Unit(k * (east - FalseEasting) * std::cos(betaC) * std::sqrt(1 - es * s1 * s1) / (a * std::cos(lat1))));
    // Still an authalic latitude; the series in the next step makes it geodetic.
    const double latP = std::asin(Unit(std::cos(betaP) * std::sin(betaC)));
    double lat = Authalic.Latitude(latP);
    double lon = CentralMeridian - std::atan(std::tan(betaP) / std::cos(betaC));
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- EQC

TGIS_ProjectionEQC::TGIS_ProjectionEQC()
{
    // A quarter of the circumference for a radius of about 6371007, the northing of the pole.
    DeltaNorthing = 10007555;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionEQC::Create() const
{
    return std::make_unique<TGIS_ProjectionEQC>();
}

void TGIS_ProjectionEQC::SetUp(const TGIS_ProjectionParameters& parameters)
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

void TGIS_ProjectionEQC::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Ra = AuthalicRadius(A, E2);
    // cos(pi/2) in floating point is 6e-17, not 0: the poles are told apart
    // so that their rule (longitude 0) applies.
    RaCosOrigin = std::fabs(OriginLatitude) >= kHalfPi ? 0 : Ra * std::cos(static_cast<long double>(OriginLatitude));
    // Comes after Ra and RaCosOrigin, because the probes run through Project, which uses both.
    MeasureEastingWindow(*this, MinEasting, MaxEasting);
}

void TGIS_ProjectionEQC::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    // Both axes are linear. With the origin at 60 degrees RaCosOrigin is half of Ra, so 10 degrees
    // of longitude measure about 555975 for a radius of 6371007.
    out = {FalseEasting + static_cast<double>(RaCosOrigin) * dLon, FalseNorthing + static_cast<double>(Ra) * lat, z};
}

void TGIS_ProjectionEQC::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, MinEasting, MaxEasting);
    const double north = NorthingOrOrigin(*this, in.Y);
    double lat = (north - FalseNorthing) / static_cast<double>(Ra);
    // With the origin at a pole the eastings collapse to one line and hold no longitude.
    double lon = RaCosOrigin == 0 ? 0 : CentralMeridian + (east - FalseEasting) / static_cast<double>(RaCosOrigin);
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- CAS

TGIS_ProjectionCassini::TGIS_ProjectionCassini() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionCassini::Create() const
{
    return std::make_unique<TGIS_ProjectionCassini>();
}

void TGIS_ProjectionCassini::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    StoreUsedParameters(p);
    Prepare();
}

void TGIS_ProjectionCassini::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Meridian.Prepare(A, E2);
    M0 = Meridian.Distance(OriginLatitude);

    const double lon0 = CentralMeridian;
    const double lonW = lon0 > 0 ? lon0 - kPi : (lon0 == 0 ? kPi : lon0 + kPi);
    {
        const WarningGuard keep(*this);
        // 31 degrees, near the top of the edge meridian: on a sphere the series gives 8.827 radii
        // there, against 8.812 at 30 degrees and 8.823 at 32.
        constexpr double k31 = 0.5410520681182421;
        MaxNorthing = NorthingOffset(*this, lonW, k31);
        MinNorthing = NorthingOffset(*this, lonW, -k31);
    }
    // Half the equator for a radius of 6378137, and on the shorter side one degree less.
    if (lon0 > 0) {
        MaxEasting = 19926188.9;
        MinEasting = -20037508.4;
    } else if (lon0 == 0) {
        MaxEasting = 20037508.4;
        MinEasting = -20037508.4;
    } else {
        MaxEasting = 20037508.4;
        MinEasting = -19926188.9;
    }
}

// A power series in a1, the longitude difference times cos(lat), cut after the fifth power in the
// easting and the fourth in the northing. It is therefore meant for a narrow strip; on the equator
// it reduces to n times the difference.
void TGIS_ProjectionCassini::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double es = static_cast<double>(E2);
    const double s = std::sin(lat);
    const double c = std::cos(lat);
    const double t = std::tan(lat);
    const double tt = t * t;
    const double a1 = dLon * c;
    const double a2 = a1 * a1;
    const double cc = es * c * c / (1 - es);
    const double n = static_cast<double>(A) / std::sqrt(1 - es * s * s);
    const double east = FalseEasting + n * (a1 - tt * a1 * a2 / 6 - (8 - tt + 8 * cc) * tt * a1 * a2 * a2 / 120);
    const double north = FalseNorthing + Meridian.Distance(lat) - static_cast<double>(M0) +
                         n * t * (a2 / 2 + (5 - tt + 6 * cc) * a2 * a2 / 24);
    out = {east, north, z};
}

void TGIS_ProjectionCassini::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east = CorrectEasting(*this, in.X, MinEasting, MaxEasting);
    double north = in.Y;
    // Up to 0.1 beyond a bound the northing is used as it is, without a warning. Further out it is
    // set to the bound itself, not to the bound plus the margin.
    if (north < FalseNorthing + MinNorthing - 0.1) {
        north = FalseNorthing + MinNorthing;
        AddWarning(GIS_RS_ERR_NORTHING_FIXED);
    } else if (north > FalseNorthing + MaxNorthing + 0.1) {
        north = FalseNorthing + MaxNorthing;
        AddWarning(GIS_RS_ERR_NORTHING_FIXED);
    }
    const double a = static_cast<double>(A);
    const double es = static_cast<double>(E2);
    const double mu = (static_cast<double>(M0) + north - FalseNorthing) / (a * static_cast<double>(Meridian.c0));
    const double lat1 = Meridian.Footpoint(mu);
    // Near a pole the tangent grows without limit and the longitude would be divided by cos(lat1),
    // so the pole is returned on the central meridian.
    if (std::fabs(lat1 - kHalfPi) <= 0.00001 || std::fabs(lat1 + kHalfPi) <= 0.00001) {
        out = {CentralMeridian, lat1 > 0 ? kHalfPi : -kHalfPi, z};
        return;
    }
    const double s1 = std::sin(lat1);
    const double c1 = std::cos(lat1);
    const double t1 = std::tan(lat1);
    const double tt = t1 * t1;
    const double w = 1 - es * s1 * s1;
    const double n1 = a / std::sqrt(w);
    // n1 is the radius of curvature across the meridian at the footpoint, r1 the one along it.
    const double r1 = n1 * (1 - es) / w;
    // The easting as an angle. Both corrections below are series in d, so on the central meridian
    // the footpoint latitude is the result.
    const double d = (east - FalseEasting) / n1;
    const double d2 = d * d;
    double lat = lat1 - (n1 * t1 / r1) * (d2 / 2 - (1 + 3 * tt) * d2 * d2 / 24);
    double lon = CentralMeridian + (d - tt * d * d2 / 3 + (1 + 3 * tt) * tt * d * d2 * d2 / 15) / c1;
    LimitGeodetic(lon, lat);
    // Beyond 4 degrees from the central meridian the truncated series loses accuracy; the point is
    // still returned, with a warning.
    if (std::fabs(ReduceLongitude(lon - CentralMeridian)) > 4 * kDegree)
        AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
    out = {lon, lat, z};
}
