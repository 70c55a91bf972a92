#include "crs/crs_proj_transverse_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double FC1 = 1.0, FC2 = 0.5, FC3 = 1.0 / 6, FC4 = 1.0 / 12, FC5 = 1.0 / 20, FC6 = 1.0 / 30, FC7 = 1.0 / 42,
                 FC8 = 1.0 / 56;
} // namespace

TGIS_CSProjTransverseMercator::TGIS_CSProjTransverseMercator(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_ORIGIN | CSProjParameterBit(csScaleFactor), true, true})
{
    TGIS_CSProjTransverseMercator::Prepare();
}

void TGIS_CSProjTransverseMercator::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    en_ = enfn(es);
    if (es != 0) {
        meridianQuadrant_ = mlfn(kHalfPi, 1, 0, en_);
        ml0_ = mlfn(phi0, std::sin(phi0), std::cos(phi0), en_);
        esp_ = es / (1 - es);
    } else {
        esp_ = k0;
        ml0_ = 0.5 * esp_;
    }
}

void TGIS_CSProjTransverseMercator::Forward()
{
    if (es != 0) {
        const double sinphi = std::sin(phi);
        const double cosphi = std::cos(phi);
        const double t0 = std::fabs(cosphi) > 1e-10 ? sinphi / cosphi : 0;
        const double t = t0 * t0;
        double al = cosphi * lam;
        const double als = al * al;
        al /= std::sqrt(1 - es * sinphi * sinphi);
        const double n = esp_ * cosphi * cosphi;
        x = k0 * al *
            (FC1 +
             FC3 * als *
                 (1 - t + n +
                  FC5 * als * (5 + t * (t - 18) + n * (14 - 58 * t) + FC7 * als * (61 + t * (t * (179 - t) - 479)))));
        y = k0 * (mlfn(phi, sinphi, cosphi, en_) - ml0_ +
                  sinphi * al * lam * FC2 *
                      (1 + FC4 * als *
                               (5 - t + n * (9 + 4 * n) +
                                FC6 * als *
                                    (61 + t * (t - 58) + n * (270 - 330 * t) +
                                     FC8 * als * (1385 + t * (t * (543 - t) - 3111))))));
    } else {
        const double cosphi = std::cos(phi);
        const double b = cosphi * std::sin(lam);
        if (std::fabs(std::fabs(b) - 1) <= 1e-10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        x = ml0_ * std::log((1 + b) / (1 - b));
        // The angle whose cosine is cos φ·cos λ/√(1 − b²), from its sine
        // |sin φ|/√(1 − b²) as well: acos alone turned cos φ·cos λ = −1 on
        // the equator beyond 90° from the central meridian into 0 where the
        // angle is π, and lost 0.4 m to rounding next to it.
        double v = std::atan2(std::fabs(std::sin(phi)), cosphi * std::cos(lam));
        if (phi < 0)
            v = -v;
        y = esp_ * (v - phi0);
    }
}

void TGIS_CSProjTransverseMercator::Inverse()
{
    if (es != 0) {
        // Beyond the length of a whole meridian, pole to pole, lies no point
        // at all; the series would still snap such a northing to a pole.
        const double m = ml0_ + y / k0;
        if (!(std::fabs(m) <= 2 * meridianQuadrant_)) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        phi = inv_mlfn(m, es, en_);
        if (std::fabs(phi) >= kHalfPi) {
            phi = y < 0 ? -kHalfPi : kHalfPi;
            lam = 0;
        } else {
            const double sinphi = std::sin(phi);
            const double cosphi = std::cos(phi);
            double t = std::fabs(cosphi) > 1e-10 ? sinphi / cosphi : 0;
            const double n = esp_ * cosphi * cosphi;
            double con = 1 - es * sinphi * sinphi;
            const double d = x * std::sqrt(con) / k0;
            con *= t;
            t *= t;
            const double ds = d * d;
            phi -= (con * ds / (1 - es)) * FC2 *
                   (1 - ds * FC4 *
                            (5 + t * (3 - 9 * n) + n * (1 - 4 * n) -
                             ds * FC6 *
                                 (61 + t * (90 - 252 * n + 45 * t) + 46 * n -
                                  ds * FC8 * (1385 + t * (3633 + t * (4095 + 1574 * t))))));
            lam = d *
                  (FC1 - ds * FC3 *
                             (1 + 2 * t + n -
                              ds * FC5 *
                                  (5 + t * (28 + 24 * t + 8 * n) + 6 * n -
                                   ds * FC7 * (61 + t * (662 + t * (1320 + 720 * t)))))) /
                  cosphi;
        }
    } else {
        double h = std::exp(x / esp_);
        // The northing runs to ±π at 180° from the central meridian, and the
        // easting's exponential overflows only far beyond any point.
        const double d = phi0 + y / esp_;
        if (!std::isfinite(h) || h == 0 || !(std::fabs(d) <= kPi + 1e-10)) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        const double g = 0.5 * (h - 1 / h);
        // The hemisphere is that of the latitude on the central meridian,
        // phi0 + y/esp, not the sign of y alone, which puts every point
        // between the origin's parallel and the equator in the wrong one.
        h = std::cos(d);
        phi = std::asin(std::sqrt((1 - h * h) / (1 + g * g)));
        if (d < 0)
            phi = -phi;
        lam = (g != 0 || h != 0) ? std::atan2(g, h) : 0;
    }
}

TGIS_CSProjUniversalTransverseMercator::TGIS_CSProjUniversalTransverseMercator(int code, std::string name)
    : TGIS_CSProjTransverseMercator(code, std::move(name))
{
    SetHeader({4, CSProjParameterBit(csZone), true, true, "(UTM)"});
    TGIS_CSProjUniversalTransverseMercator::Prepare();
}

void TGIS_CSProjUniversalTransverseMercator::Prepare()
{
    if (std::abs(Zone) > 60) {
        Zone = Zone < 0 ? -60 : 60;
    } else if (Zone == 0) {
        PrepareFailed(CSPROJ_ERR_UTM_ZONE);
        return;
    }
    FalseNorthing = Zone < 0 ? 10000000 : 0;
    FalseEasting = 500000;
    CentralMeridian = (std::abs(Zone) - 1 + 0.5) * kPi / 30 - kPi;
    LatitudeOfOrigin = 0;
    ScaleFactor = 0.9996;
    TGIS_CSProjTransverseMercator::Prepare();
    // UTM is defined on an ellipsoid only.
    if (es == 0)
        PrepareFailed(CSPROJ_ERR_ELLIPSOID_REQUIRED);
}

bool TGIS_CSProjUniversalTransverseMercator::ZoneOf(double longitude, int& zone)
{
    // Beyond the frame's range (or not a number) a point has no zone: the
    // projection fails it anyway, and the cast below would be undefined.
    if (!(std::fabs(longitude) <= 10))
        return false;
    // In degrees, so that zone borders such as 0° fall exactly on a border.
    zone = static_cast<int>(std::floor((adjlon(longitude) * (180 / kPi) + 180) / 6)) + 1;
    zone = std::clamp(zone, 1, 60);
    return true;
}

TGIS_Point TGIS_CSProjUniversalTransverseMercator::Project(const TGIS_Point& point)
{
    if (Zone == 0) {
        int zone = 0;
        if (!std::isfinite(point.Y) || !ZoneOf(point.X, zone))
            return TGIS_CSProjTransverseMercator::Project(point); // fails in the frame
        Zone = point.Y < 0 ? -zone : zone;
        Prepare();
    }
    return TGIS_CSProjTransverseMercator::Project(point);
}

TGV_CSProjUniversalTransverseMercatorZone::TGV_CSProjUniversalTransverseMercatorZone(int code, std::string name)
    : TGIS_CSProjUniversalTransverseMercator(code, std::move(name))
{
}

TGIS_Point TGV_CSProjUniversalTransverseMercatorZone::ProjectDegrees(const TGIS_Point& point, int zone)
{
    const double lam = kPi * point.X / 180;
    const double phi = kPi * point.Y / 180;
    if (Zone == 0) {
        int z = zone;
        if (z == 0 && (!std::isfinite(phi) || !ZoneOf(lam, z)))
            return Project({lam, phi}); // fails in the frame, no zone chosen
        z = std::clamp(z, 1, 60);
        Zone = phi < 0 ? -z : z;
        Prepare();
    }
    return Project({lam, phi});
}
