#include "projections/projection_transverse_mercator.h"

#include <cmath>
#include <numbers>

#include "projections/projection_errors.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
// Beyond 9 degrees from the central meridian the series loses accuracy.
constexpr double kDistortionLimit = 0.15707963267948966;

} // namespace

TGIS_ProjectionTransverseMercator::TGIS_ProjectionTransverseMercator()
{
    SetupOrigin = {0, 0, 0};
    SetupFalseOrigin = {0, 0, 0};
    SetupScaleFactor = 1.0;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionTransverseMercator::Create() const
{
    return std::make_unique<TGIS_ProjectionTransverseMercator>();
}

double TGIS_ProjectionTransverseMercator::MeridionalDistance(double s, double c, double lat) const
{
    // Multiple angles from one sine and cosine.
    const double s2 = 2 * s * c;
    const double c2 = c * c - s * s;
    const double s4 = 2 * s2 * c2;
    const double c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2 * s4 * c4;
    return ap_ * lat - bp_ * s2 + cp_ * s4 - dp_ * s6 + ep_ * s8;
}

double TGIS_ProjectionTransverseMercator::PrimeVerticalRadius(double s) const
{
    return a_ / std::sqrt(1 - e2_ * s * s);
}

double TGIS_ProjectionTransverseMercator::MeridianRadius(double s) const
{
    const double w = std::sqrt(1 - e2_ * s * s);
    return a_ * (1 - e2_) / (w * w * w);
}

void TGIS_ProjectionTransverseMercator::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();

    CentralMeridian = 0;
    OriginLatitude = 0;
    FalseEasting = 0;
    FalseNorthing = 0;
    ScaleFactor = 1;

    const long double a = A;
    const long double n = (A - B) / (A + B);
    const long double n2 = n * n;
    const long double n3 = n2 * n;
    const long double n4 = n3 * n;
    const long double n5 = n4 * n;
    ap = a * (1 - n + 5.0L / 4 * (n2 - n3) + 81.0L / 64 * (n4 - n5));
    bp = 3 * a / 2 * (n - n2 + 7.0L / 8 * (n3 - n4) + 55.0L / 64 * n5);
    cp = 15 * a / 16 * (n2 - n3 + 3.0L / 4 * (n4 - n5));
    dp = 35 * a / 48 * (n3 - n4 + 11.0L / 16 * n5);
    ep = 315 * a / 512 * (n4 - n5);

    a_ = static_cast<double>(A);
    e2_ = static_cast<double>(E2);
    ep2_ = static_cast<double>(EP2);
    ap_ = static_cast<double>(ap);
    bp_ = static_cast<double>(bp);
    cp_ = static_cast<double>(cp);
    dp_ = static_cast<double>(dp);
    ep_ = static_cast<double>(ep);
    originDistance_ = 0;

    // The acceptance window of the inverse, measured with a zero origin. Its
    // probe points lie far from the meridian; their distortion notice is not
    // a warning about the caller's data.
    const std::string warning = Warning;
    TGIS_ProjectionPoint pt;
    Project({kHalfPi, kHalfPi, 0}, pt);
    DeltaNorthing = pt.Y;
    Project({kHalfPi, 0, 0}, pt);
    DeltaEasting = pt.X;
    Warning = warning;

    CentralMeridian = SetupOrigin.X;
    if (CentralMeridian > kPi)
        CentralMeridian -= kTwoPi;
    OriginLatitude = SetupOrigin.Y;
    FalseEasting = SetupFalseOrigin.X;
    FalseNorthing = SetupFalseOrigin.Y;
    ScaleFactor = SetupScaleFactor;
    const double s0 = std::sin(OriginLatitude);
    const double c0 = std::cos(OriginLatitude);
    originDistance_ = MeridionalDistance(s0, c0, OriginLatitude);
}

void TGIS_ProjectionTransverseMercator::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    if (p.OriginLatitude < -kHalfPi) {
        p.OriginLatitude = -kHalfPi;
        AddWarning(GIS_RS_ERR_ORIGINLATITUDE_FIXED);
    } else if (p.OriginLatitude > kHalfPi) {
        p.OriginLatitude = kHalfPi;
        AddWarning(GIS_RS_ERR_ORIGINLATITUDE_FIXED);
    }
    if (p.CentralMeridian < -kPi) {
        p.CentralMeridian = -kPi;
        AddWarning(GIS_RS_ERR_CENTRALMERIDIAN_FIXED);
    } else if (p.CentralMeridian > kTwoPi) {
        p.CentralMeridian = kTwoPi;
        AddWarning(GIS_RS_ERR_CENTRALMERIDIAN_FIXED);
    }
    if (p.ScaleFactor < 0.3) {
        p.ScaleFactor = 0.3;
        AddWarning(GIS_RS_ERR_SCALEFACTOR_FIXED);
    } else if (p.ScaleFactor > 3.0) {
        p.ScaleFactor = 3.0;
        AddWarning(GIS_RS_ERR_SCALEFACTOR_FIXED);
    }
    SetupOrigin = {p.CentralMeridian, p.OriginLatitude, 0};
    SetupFalseOrigin = {p.FalseEasting, p.FalseNorthing, 0};
    SetupScaleFactor = p.ScaleFactor;
    Prepare();
}

void TGIS_ProjectionTransverseMercator::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    // NaN would pass every range correction below and come out as a result.
    if (std::isnan(lat))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, lat);
    if (std::isnan(lon))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);

    if (lat < -kHalfPi) {
        lat = -kHalfPi;
        AddWarning(GIS_RS_ERR_LATITUDE_FIXED);
    } else if (lat > kHalfPi) {
        lat = kHalfPi;
        AddWarning(GIS_RS_ERR_LATITUDE_FIXED);
    }
    if (lon > kPi)
        lon -= kTwoPi;
    if (lon < CentralMeridian - kHalfPi || lon > CentralMeridian + kHalfPi) {
        const double shiftedLon = lon < 0 ? lon + kTwoPi : lon;
        const double shiftedMeridian = CentralMeridian < 0 ? CentralMeridian + kTwoPi : CentralMeridian;
        if (shiftedLon < shiftedMeridian - kHalfPi) {
            lon = CentralMeridian - kHalfPi;
            AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
        } else if (shiftedLon > shiftedMeridian + kHalfPi) {
            lon = CentralMeridian + kHalfPi;
            AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
        }
    }
    double dLon = lon - CentralMeridian;
    if (std::fabs(dLon) > kDistortionLimit)
        AddWarning(GIS_RS_ERR_PRJ_DISTORTED);
    if (dLon > kPi)
        dLon -= kTwoPi;
    if (dLon < -kPi)
        dLon += kTwoPi;
    if (std::fabs(dLon) < 2e-10)
        dLon = 0;

    const double s = std::sin(lat);
    const double c = std::cos(lat);
    const double t = std::tan(lat);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta = ep2_ * c * c;
    const double eta2 = eta * eta;
    const double eta3 = eta2 * eta;
    const double eta4 = eta3 * eta;
    const double n = PrimeVerticalRadius(s);
    const double k = ScaleFactor;
    const double c2 = c * c;
    const double c3 = c2 * c;
    const double c5 = c3 * c2;
    const double c7 = c5 * c2;
    const double l2 = dLon * dLon;
    const double l3 = l2 * dLon;
    const double l4 = l2 * l2;
    const double l5 = l4 * dLon;
    const double l6 = l4 * l2;
    const double l7 = l6 * dLon;
    const double l8 = l4 * l4;

    const double m = MeridionalDistance(s, c, lat);
    const double northing =
        FalseNorthing + k * (m - originDistance_) + l2 * n * s * c * k / 2
        + l4 * n * s * c3 * k * (5 - t2 + 9 * eta + 4 * eta2) / 24
        + l6 * n * s * c5 * k
              * (61 - 58 * t2 + t4 + 270 * eta - 330 * t2 * eta + 445 * eta2 + 324 * eta3 - 680 * t2 * eta2
                 + 88 * eta4 - 600 * t2 * eta3 - 192 * t2 * eta4)
              / 720
        + l8 * n * s * c7 * k * (1385 - 3111 * t2 + 543 * t4 - t6) / 40320;
    const double easting =
        FalseEasting + dLon * n * c * k + l3 * n * c3 * k * (1 - t2 + eta) / 6
        + l5 * n * c5 * k
              * (5 - 18 * t2 + t4 + 14 * eta - 58 * t2 * eta + 13 * eta2 + 4 * eta3 - 64 * t2 * eta2
                 - 24 * t2 * eta3)
              / 120
        + l7 * n * c7 * k * (61 - 479 * t2 + 179 * t4 - t6) / 5040;
    out = {easting, northing, z};
}

void TGIS_ProjectionTransverseMercator::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    const double east = in.X;
    const double north = in.Y;
    const double z = in.Z;
    // Written so that NaN is refused too.
    if (!(east >= FalseEasting - DeltaEasting && east <= FalseEasting + DeltaEasting))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, east);
    if (!(north >= FalseNorthing - DeltaNorthing && north <= FalseNorthing + DeltaNorthing))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, north);

    const double k = ScaleFactor;
    const double m = originDistance_ + (north - FalseNorthing) / k;
    double lat1 = m / MeridianRadius(0);
    for (int i = 0; i < 5; ++i)
        lat1 += (m - MeridionalDistance(std::sin(lat1), std::cos(lat1), lat1)) / MeridianRadius(std::sin(lat1));

    double dE = east - FalseEasting;
    if (std::fabs(dE) < 0.0001)
        dE = 0;

    const double s = std::sin(lat1);
    const double c = std::cos(lat1);
    const double t = std::tan(lat1);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta = ep2_ * c * c;
    const double eta2 = eta * eta;
    const double eta3 = eta2 * eta;
    const double eta4 = eta3 * eta;
    const double n = PrimeVerticalRadius(s);
    const double r = MeridianRadius(s);
    const double n3 = n * n * n;
    const double n5 = n3 * n * n;
    const double n7 = n5 * n * n;
    const double k2 = k * k;
    const double k3 = k2 * k;
    const double k4 = k2 * k2;
    const double k5 = k4 * k;
    const double k6 = k4 * k2;
    const double k7 = k6 * k;
    const double k8 = k4 * k4;
    const double e2 = dE * dE;
    const double e3 = e2 * dE;
    const double e4 = e2 * e2;
    const double e5 = e4 * dE;
    const double e6 = e4 * e2;
    const double e7 = e6 * dE;
    const double e8 = e4 * e4;

    double lat = lat1 - e2 * t / (2 * r * n * k2)
                 + e4 * t * (5 + 3 * t2 + eta - 4 * eta2 - 9 * t2 * eta) / (24 * r * n3 * k4)
                 - e6 * t
                       * (61 + 90 * t2 + 46 * eta + 45 * t4 - 252 * t2 * eta - 3 * eta2 + 100 * eta3 - 66 * t2 * eta2
                          - 90 * t4 * eta + 88 * eta4 + 225 * t4 * eta2 + 84 * t2 * eta3 - 192 * t2 * eta4)
                       / (720 * r * n5 * k6)
                 + e8 * t * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) / (40320 * r * n7 * k8);
    const double dLon = dE / (n * c * k) - e3 * (1 + 2 * t2 + eta) / (6 * n3 * c * k3)
                        + e5
                              * (5 + 6 * eta + 28 * t2 - 3 * eta2 + 8 * t2 * eta + 24 * t4 - 4 * eta3 + 4 * t2 * eta2
                                 + 24 * t2 * eta3)
                              / (120 * n5 * c * k5)
                        - e7 * (61 + 662 * t2 + 1320 * t4 + 720 * t6) / (5040 * n7 * c * k7);

    double lon = CentralMeridian + dLon;
    if (lon > kPi)
        lon -= kTwoPi;
    if (lon < -kPi)
        lon += kTwoPi;
    if (lon > kPi)
        lon = kPi;
    if (lon < -kPi)
        lon = -kPi;
    if (lat > kHalfPi)
        lat = kHalfPi;
    if (lat < -kHalfPi)
        lat = -kHalfPi;
    if (std::fabs(dLon) > kDistortionLimit)
        AddWarning(GIS_RS_ERR_PRJ_DISTORTED);
    out = {lon, lat, z};
}
