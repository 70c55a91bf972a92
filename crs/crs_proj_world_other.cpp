/*
 * Forward formulas for a family of spherical map projections, one of which also has an inverse. A
 * Forward reads the longitude lam and latitude phi in radians from the shared base state and
 * leaves its result in x and y; Inverse goes the other way. Where constants depend on
 * StandardParallel_1, Prepare derives them and the constructor calls it once, so it has to run
 * again after the parallel changes.
 */
#include "crs/crs_proj_world_other.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kDeg = std::numbers::pi / 180;
} // namespace

// Wagner VII

TGIS_CSProjWagner_VII::TGIS_CSProjWagner_VII(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_ORIGIN, false})
{
}

void TGIS_CSProjWagner_VII::Forward()
{
    // y holds sin(theta) until the scaling below, so the order of these lines matters. The factor
    // keeps theta short of ±90°, so ct stays positive and a pole maps to a curve, not a point.
    y = 0.90630778703664996 * std::sin(phi);
    const double theta = std::asin(y);
    const double ct = std::cos(theta);
    const double l = lam / 3;
    x = 2.66723 * ct * std::sin(l);
    const double d = 1 / std::sqrt(0.5 * (1 + ct * std::cos(l)));
    y *= 1.24104 * d;
    x *= d;
}

// Winkel II

TGIS_CSProjWinkel_II::TGIS_CSProjWinkel_II(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_4, false})
{
    TGIS_CSProjWinkel_II::Prepare();
}

void TGIS_CSProjWinkel_II::Prepare()
{
    // The base prepares first, then the cosine is taken from the parallel it leaves.
    TGIS_CSProjFormula::Prepare();
    cosphi1_ = std::cos(StandardParallel_1);
}

void TGIS_CSProjWinkel_II::Forward()
{
    const double y0 = phi * (2 / kPi);
    const double k = kPi * std::sin(phi);
    // Newton's method for theta + sin(theta) = π·sin(phi). The derivative 1 + cos(theta) vanishes
    // at the poles, where ten steps are too few to settle.
    double theta = phi * 1.8;
    bool settled = false;
    for (int i = 0; i < 10 && !settled; ++i) {
        const double v = (theta + std::sin(theta) - k) / (1 + std::cos(theta));
        theta -= v;
        settled = std::fabs(v) < 1e-7;
    }
    // The root is twice the angle needed, so a settled theta is halved. The fallback is already
    // the halved value: at phi = 90° it gives sin(theta) = 1 and y = π/4·(1 + 1) = π/2.
    if (!settled)
        theta = theta < 0 ? -kHalfPi : kHalfPi;
    else
        theta *= 0.5;
    x = 0.5 * lam * (std::cos(theta) + cosphi1_);
    y = kPi / 4 * (std::sin(theta) + y0);
}

// Ginsburg VIII

TGIS_CSProjGinsburg_VIII::TGIS_CSProjGinsburg_VIII(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_SET_ORIGIN, false, false, "(TsNIIGAiK)"})
{
}

void TGIS_CSProjGinsburg_VIII::Forward()
{
    double t = phi * phi;
    y = phi * (1 + t / 12);
    x = lam * (1 - 0.162388 * t);
    // t changes from phi² to lam² here, so the factor below is quartic in longitude: about 0.777
    // at lam = π against 0.87 at 0.
    t = lam * lam;
    x *= 0.87 - 0.000952426 * t * t;
}

// Gall stereographic

TGIS_CSProjGallStereographic::TGIS_CSProjGallStereographic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_ORIGIN})
{
}

void TGIS_CSProjGallStereographic::Forward()
{
    x = 0.7071067811865475 * lam;
    y = 1.7071067811865475 * std::tan(0.5 * phi);
}

void TGIS_CSProjGallStereographic::Inverse()
{
    // Both factors are the reciprocals of those in Forward and must change with them. At the pole
    // y = 1.7071, the product is 1, and 2·atan(1) gives back π/2.
    lam = 1.4142135623730951 * x;
    phi = 2 * std::atan(0.5857864376269049 * y);
}

// Hammer

namespace {
constexpr double kHammerW = 0.5;
constexpr double kHammerM = 1;
} // namespace

TGIS_CSProjHammer::TGIS_CSProjHammer(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_ORIGIN, false, false, "(Eckert-Greifendorff)"})
{
}

void TGIS_CSProjHammer::Forward()
{
    const double cp = std::cos(phi);
    const double l = kHammerW * lam;
    // For lam within ±π the halved longitude has a cosine of at least 0, so the divisor stays at 1
    // or more.
    const double d = std::sqrt(2 / (1 + cp * std::cos(l)));
    x = kHammerM / kHammerW * d * cp * std::sin(l);
    y = 1 / kHammerM * d * std::sin(phi);
}

// Laskowski

TGIS_CSProjLaskowski::TGIS_CSProjLaskowski(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_ORIGIN, false})
{
}

void TGIS_CSProjLaskowski::Forward()
{
    const double l2 = lam * lam;
    const double p2 = phi * phi;
    // Even powers inside the brackets make x odd in lam and y odd in phi, so the map mirrors
    // across both axes.
    x = lam * (0.975534 + p2 * (-0.119161 + l2 * -0.0143059 + p2 * -0.0547009));
    y = phi * (1.00384 + l2 * (0.0802894 + p2 * -0.02855 + l2 * 0.000199025) + p2 * (0.0998909 + p2 * -0.0491032));
}

// Rectangular polyconic

TGIS_CSProjRectangularPolyconic::TGIS_CSProjRectangularPolyconic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, CSPROJ_BITS_0_4, false})
{
    // Set before Prepare, which derives the constants from it.
    StandardParallel_1 = 45 * kDeg;
    TGIS_CSProjRectangularPolyconic::Prepare();
}

void TGIS_CSProjRectangularPolyconic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double phi1 = StandardParallel_1;
    tangent_ = phi1 > 0;
    fxb_ = 0.5 * std::sin(phi1);
    // A zero parallel makes this a division by zero, but tangent_ is then off and Forward doesn't
    // read the result.
    fxa_ = 0.5 / fxb_;
}

void TGIS_CSProjRectangularPolyconic::Forward()
{
    double fa = tangent_ ? std::tan(lam * fxb_) * fxa_ : 0.5 * lam;
    // Near the equator 1/tan(phi) grows without bound, so the limit of the general formula is
    // used: x tends to 2·fa.
    if (std::fabs(phi) < 1e-10) {
        x = fa + fa;
        y = -phi0;
        return;
    }
    const double c = 1 / std::tan(phi);
    fa = 2 * std::atan(fa * std::sin(phi));
    x = std::sin(fa) * c;
    y = phi - phi0 + (1 - std::cos(fa)) * c;
}

// Urmaev V

TGIS_CSProjUrmaev_V::TGIS_CSProjUrmaev_V(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_SET_ORIGIN, false})
{
    constexpr double q = 1;
    constexpr double alpha = 0.5;
    n_ = 1;
    q3_ = q / 3;
    // n_ has to be set before this line. With n = 1, m_ and rmn_ come out as 1 apart from
    // rounding.
    const double t = n_ * std::sin(alpha);
    m_ = std::cos(alpha) / std::sqrt(1 - t * t);
    rmn_ = 1 / (m_ * n_);
}

void TGIS_CSProjUrmaev_V::Forward()
{
    const double p = aasin(n_ * std::sin(phi));
    x = m_ * lam * std::cos(p);
    const double t = p * p;
    y = p * (1 + t * q3_) * rmn_;
}
