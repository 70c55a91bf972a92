/*
 * Converts longitude and latitude offsets to plane coordinates and back for Cassini and the normal
 * cylindricals. Each formula pair works on the inherited lam, phi, x and y, and reports an
 * unreachable point through ErrorNumber. Classes that need derived constants compute them in
 * Prepare, so it must run again after a parameter changes. Their constructors call their own
 * Prepare because the base constructor can only run the base's.
 */
#include "crs/crs_proj_cylindrical.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kDeg = std::numbers::pi / 180;
} // namespace

// Cassini

TGIS_CSProjCassini::TGIS_CSProjCassini(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_3, true, true})
{
    TGIS_CSProjCassini::Prepare();
}

void TGIS_CSProjCassini::Prepare()
{
    // The base call comes first because m0_ below is the meridian distance of the phi0 it
    // establishes.
    TGIS_CSProjFormula::Prepare();
    if (es != 0) {
        en_ = enfn(es);
        m0_ = mlfn(phi0, std::sin(phi0), std::cos(phi0), en_);
    }
}

void TGIS_CSProjCassini::Forward()
{
    if (es != 0) {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        y = mlfn(phi, s, c, en_);
        const double n = 1 / std::sqrt(1 - es * s * s);
        const double tn = std::tan(phi);
        const double t = tn * tn;
        const double a1 = lam * c;
        const double cc = es * c * c / (1 - es);
        const double a2 = a1 * a1;
        // Snyder (13-7): x = N·(A − T·A³/6 − (8 − T + 8C)·T·A⁵/120); the
        // fifth-order term is subtracted like the third.
        x = n * a1 * (1 - a2 * t * (1.0 / 6 + (8 - t + 8 * cc) * a2 / 120));
        // The bracket is m0_ minus the series, so subtracting it removes the origin's meridian
        // distance and adds the series.
        y -= m0_ - n * tn * a2 * (0.5 + (5 - t + 6 * cc) * a2 / 24);
    } else {
        x = std::asin(std::cos(phi) * std::sin(lam));
        // atan2 keeps the quadrant beyond 90° from the central meridian: phi = 45° with lam = 180°
        // gives 135° before phi0 is taken off, and the inverse turns that back into the same
        // point.
        y = std::atan2(std::tan(phi), std::cos(lam)) - phi0;
    }
}

void TGIS_CSProjCassini::Inverse()
{
    if (es != 0) {
        // Footpoint latitude: the point of the central meridian with this y. The series below
        // correct it for the distance x and vanish at x = 0.
        const double ph1 = inv_mlfn(m0_ + y, es, en_);
        const double tn = std::tan(ph1);
        const double t = tn * tn;
        const double s = std::sin(ph1);
        double r = 1 / (1 - es * s * s);
        const double n = std::sqrt(r);
        // r turns from 1/(1 − es·s²) into the meridian's radius of curvature, (1 − es)/(1 −
        // es·s²)^1.5; n must be taken before this.
        r *= (1 - es) * n;
        const double d = x / n;
        const double d2 = d * d;
        phi = ph1 - (n * tn / r) * d2 * (0.5 - (1 + 3 * t) * d2 / 24);
        lam = d * (1 + t * d2 * (-1.0 / 3 + (1 + 3 * t) * d2 / 15)) / std::cos(ph1);
    } else {
        const double d = y + phi0;
        phi = std::asin(std::sin(d) * std::cos(x));
        lam = std::atan2(std::tan(x), std::cos(d));
    }
}

// Central cylindrical

TGIS_CSProjCentralCylindrical::TGIS_CSProjCentralCylindrical(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_3})
{
}

void TGIS_CSProjCentralCylindrical::Forward()
{
    // tan phi has no bound towards the pole; at the 80° limit y is about 5.67.
    if (std::fabs(std::fabs(phi) - kHalfPi) < kPi / 18) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    x = lam;
    y = std::tan(phi);
}

void TGIS_CSProjCentralCylindrical::Inverse()
{
    phi = std::atan(y);
    lam = x;
}

// Equal-area cylindrical

TGIS_CSProjEqualAreaCylindrical::TGIS_CSProjEqualAreaCylindrical(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_4, true, true})
{
    TGIS_CSProjEqualAreaCylindrical::Prepare();
}

void TGIS_CSProjEqualAreaCylindrical::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double ts = StandardParallel_1;
    k0 = std::cos(ts);
    // Beyond a pole the cosine comes back positive (at 450° too), so the
    // latitude is tested itself.
    if (k0 < 0 || !(std::fabs(ts) <= kHalfPi + 1e-10)) {
        PrepareFailed(CSPROJ_ERR_TRUE_SCALE_90);
        return;
    }
    if (es != 0) {
        const double s = std::sin(ts);
        // k0 becomes the radius of the true-scale parallel on an ellipsoid of unit semi-major
        // axis.
        k0 /= std::sqrt(1 - es * s * s);
        apa_ = authset(es);
        qp_ = qsfn(1, e, one_es);
    }
}

void TGIS_CSProjEqualAreaCylindrical::Forward()
{
    x = k0 * lam;
    // On the sphere q is 2·sin phi, hence the factor 0.5. Dividing y by the k0 that multiplies x
    // keeps areas equal.
    y = es != 0 ? 0.5 * qsfn(std::sin(phi), e, one_es) / k0 : std::sin(phi) / k0;
}

void TGIS_CSProjEqualAreaCylindrical::Inverse()
{
    if (es != 0) {
        // 2·y·k0 restores q, and its ratio to the polar value qp_ is the sine of the authalic
        // latitude, which authlat turns into the geodetic one.
        phi = authlat(std::asin(2 * y * k0 / qp_), apa_);
        lam = x / k0;
    } else {
        const double v = y * k0;
        // Rounding may push a pole slightly past 1: 1.00000005 is taken as the pole, 1.001 fails.
        if (std::fabs(v) - 1e-7 > 1) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        phi = std::fabs(v) >= 1 ? (v < 0 ? -kHalfPi : kHalfPi) : std::asin(v);
        lam = x / k0;
    }
}

TGIS_CSProjBehrmann::TGIS_CSProjBehrmann(int code, std::string name)
    : TGIS_CSProjEqualAreaCylindrical(code, std::move(name))
{
    ParameterSet = CSPROJ_BITS_0_3;
    StandardParallel_1 = 30 * kDeg;
    // The base constructor has already derived k0 from the earlier parallel, so it must be derived
    // again; on the sphere it becomes about 0.866.
    TGIS_CSProjEqualAreaCylindrical::Prepare();
}

TGIS_CSProjGallOrthographic::TGIS_CSProjGallOrthographic(int code, std::string name)
    : TGIS_CSProjEqualAreaCylindrical(code, std::move(name))
{
    ParameterSet = CSPROJ_BITS_0_3;
    StandardParallel_1 = 45 * kDeg;
    TGIS_CSProjEqualAreaCylindrical::Prepare();
}

// Plate carrée

TGIS_CSProjPlateCarree::TGIS_CSProjPlateCarree(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_4, true, false, "Equidistant Cylindrical"})
{
    TGIS_CSProjPlateCarree::Prepare();
}

void TGIS_CSProjPlateCarree::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    rc_ = std::cos(StandardParallel_1);
    // The cosine alone would accept 400°, where it is about 0.766; the test of the angle rejects
    // it.
    if (rc_ < 0 || !(std::fabs(StandardParallel_1) <= kHalfPi + 1e-10))
        PrepareFailed(CSPROJ_ERR_TRUE_SCALE_90);
}

void TGIS_CSProjPlateCarree::Forward()
{
    x = rc_ * lam;
    y = phi;
}

void TGIS_CSProjPlateCarree::Inverse()
{
    phi = y;
    lam = x / rc_;
}

// Mercator

TGIS_CSProjMercator::TGIS_CSProjMercator(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_3, true, true})
{
}

void TGIS_CSProjMercator::Forward()
{
    if (std::fabs(std::fabs(phi) - kHalfPi) <= 1e-10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    x = lam;
    y = es != 0 ? -std::log(tsfn(phi, std::sin(phi), e)) : std::log(std::tan(kQuarterPi + 0.5 * phi));
}

void TGIS_CSProjMercator::Inverse()
{
    if (es != 0) {
        // Newton's method on tan φ, as the conformal conic's inverse: a
        // million points there and back in 0.18-0.26 s against PROJ's
        // 0.29-0.38 s in the same runs, where phi2 took 0.47-0.49 s
        // (bench/crs_projections, ratio 1.18-1.30 before, 0.63-0.67 after).
        phi = phi2Newton(std::exp(-y), e);
        // phi2Newton reports failure by this value, which must not leave as a latitude.
        if (phi == CSPROJ_HUGE) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
    } else {
        phi = kHalfPi - 2 * std::atan(std::exp(-y));
    }
    lam = x;
}

// Miller cylindrical

TGIS_CSProjMillerCylindrical::TGIS_CSProjMillerCylindrical(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_3})
{
}

void TGIS_CSProjMillerCylindrical::Forward()
{
    x = lam;
    // Scaling the latitude by 0.8 (0.4 after halving) keeps the poles finite: at 90° the tangent
    // is that of 81° and y is about 2.303, so no pole check is needed.
    y = 1.25 * std::log(std::tan(kQuarterPi + 0.4 * phi));
}

void TGIS_CSProjMillerCylindrical::Inverse()
{
    lam = x;
    phi = 2.5 * (std::atan(std::exp(0.8 * y)) - kQuarterPi);
}
