/*
 * Computes three oblique projections: a Hotine oblique Mercator given by centre and azimuth, a
 * second form given by two points on the central line, and the New Zealand Map Grid. The Hotine
 * classes derive their constants in long double during Prepare, then copy them to doubles for
 * Project and Unproject; the two-point form runs the base Prepare first and replaces the constants
 * that depend on direction. The map grid instead evaluates fixed complex polynomials and inverts
 * them by Newton's method. Input that the formulas cannot take raises an exception and is not
 * corrected.
 */
#include "projections/projection_oblique.h"

#include <complex>

#include "projections/latitude_series.h"
#include "projections/projection_errors.h"
#include "projections/projection_range.h"

using namespace gisprj;

namespace {

// The arcsine of an argument taken as +-1 beyond +-1.
double SafeAsin(double x) { return std::asin(Unit(x)); }

// A longitude brought towards -pi .. pi by one step: a turn, or the whole
// turns it holds (a count beyond 32 bits is capped).
double Reduced(double x)
{
    // Worked values: 4 becomes -2.283 by one turn and 7 becomes 0.717. One step is not a full
    // reduction: 10 holds one whole turn and becomes 3.717, still above pi, so callers must not
    // rely on the range.
    if (std::fabs(x) <= kPi)
        return x;
    if (std::fabs(x) / kPi < 2)
        return x - (x < 0 ? -kTwoPi : kTwoPi);
    double turns = std::trunc(x / kTwoPi);
    turns = turns > 2147483647.0 ? 2147483647.0 : (turns < -2147483647.0 ? -2147483647.0 : turns);
    return x - turns * kTwoPi;
}

bool NearPole(double lat) { return std::fabs(std::fabs(lat) - kHalfPi) <= 1e-10; }

// Refuses what the uncorrecting projections' formulas cannot take.
void RefuseGeodetic(double lon, double lat)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused too.
    if (!(std::fabs(lat) <= kHalfPi))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, lat);
    if (!std::isfinite(lon))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);
}

void RefusePlane(double east, double north)
{
    if (!std::isfinite(east))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, east);
    if (!std::isfinite(north))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, north);
}

} // namespace

// ---------------------------------------------------------------------- HOT

TGIS_ProjectionHotine::TGIS_ProjectionHotine()
{
    // Prepare refuses a centre on the equator or at a pole, so the default has to lie between
    // them: 45 degrees.
    OriginLatitude = 0.7853981633974483;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionHotine::Create() const
{
    return std::make_unique<TGIS_ProjectionHotine>();
}

// Stores the corrected centre, offsets and scale in the object and returns the corrected copy.
// Azimuth is only passed back and not stored, because the two-point class derives its own.
TGIS_ProjectionParameters TGIS_ProjectionHotine::CorrectCentre(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    CentralMeridian = p.CentralMeridian;
    OriginLatitude = p.OriginLatitude;
    FalseEasting = p.FalseEasting;
    FalseNorthing = p.FalseNorthing;
    ScaleFactor = p.ScaleFactor;
    return p;
}

void TGIS_ProjectionHotine::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    TGIS_ProjectionAbstract::SetUp(parameters);
    Azimuth = CorrectCentre(parameters).Azimuth;
    Prepare();
    // Reached only when Prepare has accepted the new parameters.
    guard.Commit();
}

// Derives the constants that depend on the ellipsoid, the centre latitude and the scale but not on
// the azimuth.
void TGIS_ProjectionHotine::PrepareCentre()
{
    const long double es = E2;
    const long double lat0 = OriginLatitude;
    SinOrigin = std::sin(lat0);
    CosOrigin = std::cos(lat0);
    // The check below is negated so that NaN is refused along with values too close to zero;
    // infinity needs its own test.
    const long double k0 = ScaleFactor;
    // A zero scale factor shrinks the map to a point: every coordinate of
    // the inverse would be divided by it.
    if (!(std::fabs(k0) >= 1e-10L) || !std::isfinite(k0))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    const long double cos2 = CosOrigin * CosOrigin;
    const long double w = 1 - es * SinOrigin * SinOrigin;
    // On a sphere es is 0, so HB is 1 and HA is simply A * k0.
    HB = std::sqrt(1 + es * cos2 * cos2 / (1 - es));
    HA = A * HB * k0 * std::sqrt(1 - es) / w;
    // At the equator the general formulas come to exactly 1 for all four values, so they are set
    // directly.
    if (std::fabs(lat0) < 1e-10L) {
        D = 1;
        HE = 1;
        F = 1;
        t0 = 1;
    } else {
        t0 = ConformalT(OriginLatitude, static_cast<double>(E));
        D = HB * std::sqrt(1 - es) / (CosOrigin * std::sqrt(w));
        // D is never below 1 in exact arithmetic, but rounding can take D * D - 1 under zero,
        // where the root would be NaN. On a sphere at 45 degrees north D is 1.41421 and F is
        // 2.41421; at 45 degrees south F is its reciprocal, 0.41421.
        const long double d2 = D * D - 1;
        if (d2 <= 0)
            F = D;
        else
            F = lat0 >= 0 ? D + std::sqrt(d2) : D - std::sqrt(d2);
        HE = F * std::pow(t0, HB);
    }
}

void TGIS_ProjectionHotine::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    PrepareCentre();
    const long double azimuth = Azimuth;
    const long double gamma0 = SafeAsin(static_cast<double>(std::sin(azimuth) / D));
    SinGamma0 = std::sin(gamma0);
    CosGamma0 = std::cos(gamma0);
    // The longitude where the central line crosses the equator. On a sphere with the centre at 45
    // degrees north and an azimuth of 45 degrees, gamma0 is 30 degrees, (F - 1 / F) / 2 is 1, and
    // the result lies 35.26 degrees west of the central meridian.
    Lambda0 = CentralMeridian - SafeAsin(static_cast<double>((F - 1 / F) / 2 * std::tan(gamma0))) / HB;
    // The two-point class calls this method, so the rule binds its centre as well.
    if (std::fabs(OriginLatitude) <= 1e-10 || NearPole(OriginLatitude))
        GisProjectionRaise(GIS_RS_ERR_ORIGINLATITUDE_INVALID, "", 0);
    SinAzimuth = std::sin(azimuth);
    CosAzimuth = std::cos(azimuth);
    const long double root = std::sqrt(std::max(0.0L, D * D - 1));
    // An azimuth of 90 degrees with a centre where D = 1 gives 0 / 0.
    const long double angle = root == 0 ? 0 : std::atan(root / CosAzimuth);
    // The distance along the central line from the equator crossing to the centre. In the
    // spherical example above the angle is atan(1 / 0.70711), or 54.74 degrees.
    u0 = HA / HB * angle;
    if (OriginLatitude < 0)
        u0 = -u0;
    TakeWorkingCopies();
}

// Project and Unproject read these doubles and not the long double constants, so this must run
// after every change to those constants.
void TGIS_ProjectionHotine::TakeWorkingCopies()
{
    b_ = static_cast<double>(HB);
    a_ = static_cast<double>(HA);
    e_ = static_cast<double>(E);
    // HE is a positive F times a power of a positive t0, so the logarithm exists.
    logE_ = static_cast<double>(std::log(HE));
    Conformal.Prepare(E2);
    lambda0_ = static_cast<double>(Lambda0);
    sinGamma0_ = static_cast<double>(SinGamma0);
    cosGamma0_ = static_cast<double>(CosGamma0);
    sinAzimuth_ = static_cast<double>(SinAzimuth);
    cosAzimuth_ = static_cast<double>(CosAzimuth);
    u0_ = static_cast<double>(u0);
    aOverB_ = static_cast<double>(HA / HB);
    bOverA_ = static_cast<double>(HB / HA);
    invB_ = static_cast<double>(1 / HB);
}

void TGIS_ProjectionHotine::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    const double lat = in.Y;
    const double z = in.Z;
    RefuseGeodetic(in.X, lat);
    // Longitude counts from the equator crossing of the central line, not from CentralMeridian.
    const double dLon = Reduced(in.X - lambda0_);
    double uu;
    double u;
    // At a pole the logarithm below would be infinite. All meridians meet there, so the longitude
    // drops out and uu depends only on gamma0.
    if (NearPole(lat)) {
        uu = lat > 0 ? sinGamma0_ : -sinGamma0_;
        u = lat * aOverB_;
    } else {
        // Q = E / t^B with ln t = ln tan(pi/4 - lat/2) + e atanh(e sin lat):
        // one exponential where two powers took longer.
        const double q =
            std::exp(logE_ - b_ * (std::log(std::tan(kPi / 4 - lat / 2)) + e_ * std::atanh(e_ * std::sin(lat))));
        const double invQ = 1 / q;
        // With q = exp(x), s is sinh x and t is cosh x, so t is at least 1 and can be divided by.
        const double s = (q - invQ) / 2;
        const double t = (q + invQ) / 2;
        const double bl = b_ * dLon;
        const double v = std::sin(bl);
        const double c = std::cos(bl);
        uu = (s * sinGamma0_ - v * cosGamma0_) / t;
        if (std::fabs(c) < 1e-7) {
            u = a_ * b_ * dLon;
        } else {
            // atan covers only half a turn. A negative c puts the point on the far side, and half
            // a turn, pi * aOverB_, is added to carry u on.
            u = aOverB_ * std::atan((s * cosGamma0_ + v * sinGamma0_) / c);
            if (c < 0)
                u += kPi * aOverB_;
        }
    }
    // At uu = +-1 atanh is infinite: the point has no finite place on the map.
    if (std::fabs(std::fabs(uu) - 1) <= 1e-10)
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    const double v = -aOverB_ * std::atanh(uu); // (A / 2B) ln((1 - U) / (1 + U))
    // Moves the zero of u from the equator crossing to the centre, so that the centre lands on the
    // false offsets.
    u -= u0_;
    // Turns the axes by the azimuth: at 90 degrees the easting is u and the northing is -v. The
    // input has been read in full by now, so in and out may be the same object.
    out = {v * cosAzimuth_ + u * sinAzimuth_ + FalseEasting, u * cosAzimuth_ - v * sinAzimuth_ + FalseNorthing, z};
}

void TGIS_ProjectionHotine::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    const double z = in.Z;
    RefusePlane(in.X, in.Y);
    const double dE = in.X - FalseEasting;
    const double dN = in.Y - FalseNorthing;
    // Undoes the rotation of Project; u0_ puts the zero of u back at the equator crossing.
    const double v = dE * cosAzimuth_ - dN * sinAzimuth_;
    const double u = dN * cosAzimuth_ + dE * sinAzimuth_ + u0_;
    const double q = std::exp(-b_ * v / a_);
    // Far across the central line the exponential leaves the doubles.
    if (!(q > 1e-300 && q < 1e300)) {
        // The axis with the larger offset is reported as the bad one. The limit on q is reached at
        // about 690.8 * a_ / b_ from the line, some 4.4 million kilometres for an Earth-sized
        // ellipsoid.
        if (std::fabs(dE) >= std::fabs(dN))
            GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, in.X);
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, in.Y);
    }
    const double invQ = 1 / q;
    const double s = (q - invQ) / 2;
    const double t = (q + invQ) / 2;
    const double bu = bOverA_ * u;
    const double vv = std::sin(bu);
    const double uu = (vv * cosGamma0_ + s * sinGamma0_) / t;
    double lon;
    double lat;
    // A pole has no longitude of its own, so lambda0_ stands in for it; atanh below would be
    // infinite here.
    if (std::fabs(std::fabs(uu) - 1) <= 1e-10) {
        lon = lambda0_;
        lat = uu >= 0 ? kHalfPi : -kHalfPi;
    } else {
        // t = (E / sqrt((1 + U) / (1 - U)))^(1/B)
        const double tt = std::exp((logE_ - std::atanh(uu)) * invB_);
        if (!LatitudeFromT(tt, e_, Conformal, 1e-10, 16, lat))
            GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
        // atan2 keeps the quadrant, so no half turn has to be added as in Project.
        lon = Reduced(lambda0_ - std::atan2(s * cosGamma0_ - vv * sinGamma0_, std::cos(bu)) * invB_);
    }
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- HT2

TGIS_ProjectionHotine2::TGIS_ProjectionHotine2()
{
    ScaleFactor = 1;
    LongitudeOfPoint1 = -1;
    LatitudeOfPoint1 = -1;
    LongitudeOfPoint2 = 1;
    LatitudeOfPoint2 = 1;
    // The base constructor has run only the base Prepare, since a virtual call there does not
    // reach this class; the two points take effect here. They satisfy the checks: their latitudes
    // differ and the first is off the equator.
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionHotine2::Create() const
{
    return std::make_unique<TGIS_ProjectionHotine2>();
}

void TGIS_ProjectionHotine2::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    // The centre first, prepared with the points held until now.
    TGIS_ProjectionHotine::SetUp(parameters);
    // The call above reaches this class's Prepare, which overwrites CentralMeridian with a value
    // from the old points, so the requested centre is stored again.
    CorrectCentre(parameters);
    LongitudeOfPoint1 = parameters.LongitudeOfPoint1;
    LatitudeOfPoint1 = parameters.LatitudeOfPoint1;
    LongitudeOfPoint2 = parameters.LongitudeOfPoint2;
    LatitudeOfPoint2 = parameters.LatitudeOfPoint2;
    Prepare();
    guard.Commit();
}

void TGIS_ProjectionHotine2::Prepare()
{
    // Supplies HB, HE and D used below; the values it bases on the azimuth held so far are
    // replaced further down.
    TGIS_ProjectionHotine::Prepare();
    const double lat1 = LatitudeOfPoint1;
    const double lat2 = LatitudeOfPoint2;
    // Equal latitudes would make p zero, and the formula for Lambda0 divides by it.
    if (std::fabs(lat1 - lat2) <= 1e-10)
        GisProjectionRaise(GIS_RS_ERR_LATITUDEPOINT12_INVALID, "", 0);
    if (std::fabs(lat1) <= 1e-10 || NearPole(lat1) || NearPole(OriginLatitude))
        GisProjectionRaise(GIS_RS_ERR_ORIGINLATITUDE_INVALID, "", 0);

    const double e = static_cast<double>(E);
    const long double h = std::pow(static_cast<long double>(ConformalT(lat1, e)), HB);
    const long double l = std::pow(static_cast<long double>(ConformalT(lat2, e)), HB);
    const long double fp = HE / h;
    const long double g = (fp - 1 / fp) / 2;
    const long double j = (HE * HE - l * h) / (HE * HE + l * h);
    const long double p = (l - h) / (l + h);
    // Point 2 is shifted by a turn when the points are more than half a turn apart, so that their
    // mean falls between them on the short side. For 170 and -170 degrees the second becomes 190
    // and the mean 180 instead of 0. The shifted value stays in the field.
    const double lon1 = LongitudeOfPoint1;
    if (lon1 - LongitudeOfPoint2 < -kPi)
        LongitudeOfPoint2 -= kTwoPi;
    else if (lon1 - LongitudeOfPoint2 > kPi)
        LongitudeOfPoint2 += kTwoPi;
    const long double lon2 = LongitudeOfPoint2;
    Lambda0 = (lon1 + lon2) / 2 - std::atan(j * std::tan(HB * (lon1 - lon2) / 2) / p) / HB;
    // The derived longitude replaces the central meridian that was given, so reading the field
    // back yields this one.
    CentralMeridian = static_cast<double>(Lambda0);
    const long double gamma0 = std::atan(std::sin(HB * Reduced(static_cast<double>(lon1 - Lambda0))) / g);
    SinGamma0 = std::sin(gamma0);
    CosGamma0 = std::cos(gamma0);
    // Inverts the base relation sin(gamma0) = sin(azimuth) / D: with D = 1.41421 and gamma0 = 30
    // degrees the azimuth is 45 degrees.
    Azimuth = SafeAsin(static_cast<double>(D * SinGamma0));
    SinAzimuth = std::sin(static_cast<long double>(Azimuth));
    CosAzimuth = std::cos(static_cast<long double>(Azimuth));
    const long double root = std::sqrt(std::max(0.0L, D * D - 1));
    u0 = (root == 0 ? 0 : std::atan(root / CosAzimuth)) * HA / HB;
    // The base Prepare already took copies, but for the old azimuth, so they must be taken again.
    TakeWorkingCopies();
}

// --------------------------------------------------------------------- NZMG

namespace {

// Project and Unproject use these constants directly, so changing CentralMeridian or
// OriginLatitude does not move the grid.
constexpr double kNzmgLon0 = 173 * kDegree;
constexpr double kNzmgLat0 = -41 * kDegree;
// Latitude differences go into the series in units of 100000 arc seconds.
constexpr double kRadiansTo100kSeconds = 2.0626480624709636;
// The reciprocal of the factor above. One degree is 3600 arc seconds, or 0.036 units.
constexpr double k100kSecondsToRadians = 0.48481368110953599;

// kNzmgA takes the latitude difference to the real part of zeta and kNzmgD takes it back; their
// leading terms are reciprocal, 0.6399175 * 1.5627014 = 1. kNzmgB serves both directions, as the
// inverse solves the same polynomial.
constexpr double kNzmgA[10] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                               -0.0055161,   0.0026906,     -0.001333,   0.00067,     -0.00034};
const std::complex<double> kNzmgB[6] = {{0.7557853228, 0.0},         {0.249204646, 0.003371507},
                                        {-0.001541739, 0.041058560}, {-0.10162907, 0.01727609},
                                        {-0.26623489, -0.36249218},  {-0.6870983, -1.1651967}};
constexpr double kNzmgD[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                              0.007317,     0.01220,      0.00394,     -0.0013};

// sum c_k x^k, k = 1 .. n, by Horner's rule.
template <typename T, typename C, std::size_t N>
T Series(const C (&c)[N], T x)
{
    T sum = c[N - 1];
    for (std::size_t k = N - 1; k > 0; --k)
        sum = sum * x + c[k - 1];
    // The last factor x stands for the missing constant term, so 0 maps to 0.
    return sum * x;
}

// f(zeta) = sum B_k zeta^k and its derivative.
void SeriesWithDerivative(std::complex<double> zeta, std::complex<double>& value, std::complex<double>& derivative)
{
    std::complex<double> sum = kNzmgB[5];
    std::complex<double> slope = 6.0 * kNzmgB[5];
    // Both sums advance together in one pass. Element k - 1 holds B_k, whose term in the
    // derivative is k * B_k * zeta^(k - 1), which is why slope is not multiplied by zeta again at
    // the end.
    for (int k = 5; k > 0; --k) {
        sum = sum * zeta + kNzmgB[k - 1];
        slope = slope * zeta + static_cast<double>(k) * kNzmgB[k - 1];
    }
    value = sum * zeta;
    derivative = slope;
}

} // namespace

TGIS_ProjectionNZMG::TGIS_ProjectionNZMG()
{
    // Without a "GEO" datum in the list, the datum set by the base class stays.
    if (TGIS_Datum* geo = GisDatumList().FindByCode("GEO"))
        Datum = geo;
    FalseEasting = 2510000;
    FalseNorthing = 6023150;
    CentralMeridian = kNzmgLon0;
    OriginLatitude = kNzmgLat0;
    ScaleFactor = 0;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionNZMG::Create() const
{
    return std::make_unique<TGIS_ProjectionNZMG>();
}

void TGIS_ProjectionNZMG::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    // The base Prepare has to run first, as it supplies A.
    SemiMajor = A;
    InvSemiMajor = 1 / A;
}

void TGIS_ProjectionNZMG::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    const double lon = in.X;
    const double lat = in.Y;
    const double z = in.Z;
    RefuseGeodetic(lon, lat);
    // Far beyond the grid's area the series leave the doubles.
    if (!(lon >= -kPi && lon <= kTwoPi))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);
    const double dLat = (lat - kNzmgLat0) * kRadiansTo100kSeconds;
    // Real parts run north and imaginary parts east. At 41 degrees south, 173 degrees east, zeta
    // is 0, so the point lands on the false offsets, 2510000 and 6023150 by default.
    const std::complex<double> zeta(Series(kNzmgA, dLat), lon - kNzmgLon0);
    const std::complex<double> grid = Series(kNzmgB, zeta);
    const double a = static_cast<double>(SemiMajor);
    out = {FalseEasting + a * grid.imag(), FalseNorthing + a * grid.real(), z};
}

void TGIS_ProjectionNZMG::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    const double z = in.Z;
    RefusePlane(in.X, in.Y);
    const double invA = static_cast<double>(InvSemiMajor);
    const std::complex<double> target((in.Y - FalseNorthing) * invA, (in.X - FalseEasting) * invA);
    std::complex<double> zeta = target;
    bool settled = false;
    // Newton's method on f(zeta) = target, with at most 21 steps, ending when the last correction
    // is within 1e-10. At the origin the first correction is 0 and one step is enough. A NaN never
    // passes the test, so it ends as unsettled.
    for (int step = 0; step < 21 && !settled; ++step) {
        std::complex<double> value;
        std::complex<double> derivative;
        SeriesWithDerivative(zeta, value, derivative);
        const std::complex<double> delta = (value - target) / derivative;
        zeta -= delta;
        settled = std::fabs(delta.real()) + std::fabs(delta.imag()) <= 1e-10;
    }
    const double lon = kNzmgLon0 + zeta.imag();
    const double lat = kNzmgLat0 + k100kSecondsToRadians * Series(kNzmgD, zeta.real());
    // A point the iteration cannot place is no point at all, not (0, 0).
    if (!settled || !std::isfinite(lon) || !std::isfinite(lat))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    out = {lon, lat, z};
}
