#include "projections/projection_transverse_mercator.h"

#include <cmath>
#include <numbers>

#include "projections/projection_errors.h"
#include "projections/small_angle.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
// Beyond 9 degrees from the central meridian the series loses accuracy.
constexpr double kDistortionLimit = 0.15707963267948966;

struct MultipleSines {
    double s2, s4, s6, s8;
};

// sin 2x, sin 4x, sin 6x and sin 8x from sin x and cos x alone.
inline MultipleSines MultipleSinesOf(double s, double c)
{
    const double s2 = 2 * s * c;
    const double c2 = c * c - s * s;
    const double s4 = 2 * s2 * c2;
    const double c4 = c2 * c2 - s2 * s2;
    return {s2, s4, s4 * c2 + c4 * s2, 2 * s4 * c4};
}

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

inline double TGIS_ProjectionTransverseMercator::MeridionalDistance(double s, double c, double lat) const
{
    const MultipleSines m = MultipleSinesOf(s, c);
    return ap_ * lat - bp_ * m.s2 + cp_ * m.s4 - dp_ * m.s6 + ep_ * m.s8;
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
    invAp_ = 1 / ap_;
    invMeridianRadius0_ = 1 / (a_ * (1 - e2_));
    const double nd = static_cast<double>(n);
    foot1_ = 3 * nd / 2 - 27 * nd * nd * nd / 32;
    foot2_ = 21 * nd * nd / 16 - 55 * nd * nd * nd * nd / 32;
    foot3_ = 151 * nd * nd * nd / 96;
    foot4_ = 1097 * nd * nd * nd * nd / 512;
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
    // One division gives both tan lat = s / c and N = a / w.
    const double w = std::sqrt(1 - e2_ * s * s);
    const double inverse = 1 / (c * w);
    const double t = s * w * inverse;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta = ep2_ * c * c;
    const double eta2 = eta * eta;
    const double eta3 = eta2 * eta;
    const double eta4 = eta3 * eta;
    const double nk = a_ * c * inverse * ScaleFactor;
    const double l2 = dLon * dLon;
    // The series in powers of u = (dLon cos lat)^2, by Horner's rule.
    const double u = l2 * c * c;

    const double m = MeridionalDistance(s, c, lat);
    const double a4 = 5 - t2 + 9 * eta + 4 * eta2;
    const double a6 = 61 - 58 * t2 + t4 + 270 * eta - 330 * t2 * eta + 445 * eta2 + 324 * eta3 - 680 * t2 * eta2 +
                      88 * eta4 - 600 * t2 * eta3 - 192 * t2 * eta4;
    const double a8 = 1385 - 3111 * t2 + 543 * t4 - t6;
    const double northing =
        FalseNorthing + ScaleFactor * (m - originDistance_) +
        nk * s * c * l2 * (0.5 + u * (a4 * (1.0 / 24) + u * (a6 * (1.0 / 720) + u * a8 * (1.0 / 40320))));
    const double b3 = 1 - t2 + eta;
    const double b5 =
        5 - 18 * t2 + t4 + 14 * eta - 58 * t2 * eta + 13 * eta2 + 4 * eta3 - 64 * t2 * eta2 - 24 * t2 * eta3;
    const double b7 = 61 - 479 * t2 + 179 * t4 - t6;
    const double easting =
        FalseEasting + nk * c * dLon * (1 + u * (b3 * (1.0 / 6) + u * (b5 * (1.0 / 120) + u * b7 * (1.0 / 5040))));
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
    // The footpoint latitude solves M(lat) = m. Newton's corrections
    // lat += (m - M(lat)) / R(lat) converge to it from any start; starting from
    // the rectifying-latitude series one correction reaches the root, so the
    // loop stops as soon as a correction is negligible (at most five).
    const double mu = m * invAp_;
    const double sinMu = std::sin(mu);
    const double cosMu = std::cos(mu);
    const MultipleSines muSines = MultipleSinesOf(sinMu, cosMu);
    const double shift = foot1_ * muSines.s2 + foot2_ * muSines.s4 + foot3_ * muSines.s6 + foot4_ * muSines.s8;
    double lat1 = mu + shift;
    // On an earth ellipsoid the shift is below 0.003 rad, so its sine and
    // cosine by Taylor series are exact to double precision, which spares a
    // second sincos; on a far flatter one the corrections below make up for it.
    double s = sinMu;
    double c = cosMu;
    RotateBySmallAngle(s, c, shift);
    double w2 = 1;
    double w = 1;
    for (int i = 0; i < 5; ++i) {
        // R = a (1 - e^2) / w^3 with w^2 = 1 - e^2 sin^2 lat.
        w2 = 1 - e2_ * s * s;
        w = std::sqrt(w2);
        const double correction = (m - MeridionalDistance(s, c, lat1)) * (w2 * w) * invMeridianRadius0_;
        lat1 += correction;
        if (std::fabs(correction) < 1e-12) {
            // sin and cos follow a correction this small to first order.
            const double s0 = s;
            s += c * correction;
            c -= s0 * correction;
            break;
        }
        // From the series start the first correction is tiny, so turning
        // sin and cos by it spares a second sincos.
        if (std::fabs(correction) < kSmallAngle) {
            RotateBySmallAngle(s, c, correction);
        } else {
            s = std::sin(lat1);
            c = std::cos(lat1);
        }
    }

    double dE = east - FalseEasting;
    if (std::fabs(dE) < 0.0001)
        dE = 0;

    const double invC = 1 / c;
    const double t = s * invC;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta = ep2_ * c * c;
    const double eta2 = eta * eta;
    const double eta3 = eta2 * eta;
    const double eta4 = eta3 * eta;
    // With q = dE / (N k) the series need only three divisions:
    // dE^j / (R N^(j-1) k^j) = (N / R) q^j and dE^j / (N^j k^j) = q^j.
    // w of the last correction: the footpoint moved by less than 1e-12 rad
    // since, which changes w by less than 1e-14.
    const double q = dE * w / (a_ * k);                  // N = a / w
    const double nOverR = w2 * a_ * invMeridianRadius0_; // N / R
    const double q2 = q * q;
    const double q3 = q2 * q;
    const double q4 = q2 * q2;
    const double q5 = q4 * q;
    const double q6 = q4 * q2;
    const double q7 = q6 * q;
    const double q8 = q4 * q4;

    double lat =
        lat1 + t * nOverR *
                   (-q2 / 2 + q4 * (5 + 3 * t2 + eta - 4 * eta2 - 9 * t2 * eta) * (1.0 / 24) -
                    q6 *
                        (61 + 90 * t2 + 46 * eta + 45 * t4 - 252 * t2 * eta - 3 * eta2 + 100 * eta3 - 66 * t2 * eta2 -
                         90 * t4 * eta + 88 * eta4 + 225 * t4 * eta2 + 84 * t2 * eta3 - 192 * t2 * eta4) *
                        (1.0 / 720) +
                    q8 * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) * (1.0 / 40320));
    const double dLon =
        (q - q3 * (1 + 2 * t2 + eta) * (1.0 / 6) +
         q5 * (5 + 6 * eta + 28 * t2 - 3 * eta2 + 8 * t2 * eta + 24 * t4 - 4 * eta3 + 4 * t2 * eta2 + 24 * t2 * eta3) *
             (1.0 / 120) -
         q7 * (61 + 662 * t2 + 1320 * t4 + 720 * t6) * (1.0 / 5040)) *
        invC;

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
