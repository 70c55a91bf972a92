#include "crs/crs_proj_globular.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kPiSq = kPi * kPi;
constexpr double kTwoPiSq = 2 * kPiSq;
constexpr double kHalfPiSq = kPiSq / 2;
constexpr double kHalfPi2 = kPiSq / 4;
constexpr double kRPi = 1 / kPi;
constexpr double kTwoRPi = 2 / kPi;
constexpr double kC2_27 = 2.0 / 27;
constexpr double kPi4_3 = 4 * kPi / 3;
constexpr double kTol = 1e-10;

constexpr TGIS_CSProjHeader kForwardOnly{0, CSPROJ_SET_MERIDIAN, false};
constexpr TGIS_CSProjHeader kGlobular{0, CSPROJ_SET_ORIGIN, false};
} // namespace

// Van der Grinten I

namespace {
// λ = (r − π² + √s)/(2x) of the inverse, r = x² + y². Near the central
// meridian √s almost equals π² − r, and the difference lost six digits
// (millimetres at 1e-5° from the meridian); since s − (π² − r)² = 4π²x²,
// the same λ is 2π²x/(√s + π² − r), which subtracts nothing inside the map.
double VanDerGrintenLongitude(double x, double r, double s)
{
    const double root = s <= 0 ? 0 : std::sqrt(s);
    const double rest = kPiSq - r;
    return rest > 0 ? kTwoPiSq * x / (root + rest) : 0.5 * (root - rest) / x;
}
} // namespace

TGIS_CSProjVanDerGritten_I::TGIS_CSProjVanDerGritten_I(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_MERIDIAN, true})
{
}

void TGIS_CSProjVanDerGritten_I::Forward()
{
    double p2 = std::fabs(phi / kHalfPi);
    if (p2 - kTol > 1) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    if (p2 > 1)
        p2 = 1;
    if (std::fabs(phi) <= kTol) {
        x = lam;
        y = 0;
        return;
    }
    if (std::fabs(lam) <= kTol || std::fabs(p2 - 1) < kTol) {
        x = 0;
        y = kPi * std::tan(0.5 * std::asin(p2));
        if (phi < 0)
            y = -y;
        return;
    }
    // Snyder's A, G, P and Q (Map Projections: A Working Manual, eq. 29-1
    // to 29-5) with sin θ = p2. PROJ's vandg takes x from A(G − P²) plus a
    // root that cancels it to eight digits near the central meridian, and y
    // from 1 − t(t + 2A), which cancels near the equator: tens of metres off
    // at a hundredth of a degree from the meridian, half a metre at 1e-8°
    // from the equator. Below, each of x and y is the same value written as
    // a quotient of sums of positive terms, good to rounding everywhere.
    const double al = 0.5 * std::fabs(kPi / lam - lam * kRPi);
    const double al2 = al * al;
    const double ct = std::sqrt(1 - p2 * p2);
    // G = cos θ/(sin θ + cos θ − 1) > 1 inside the map, P = G(2/sin θ − 1),
    // and P² − G² = 4(G/sin θ)²(1 − sin θ): one division for the three.
    const double w = ct / (p2 * (p2 + ct - 1));
    const double g = p2 * w;
    const double pp = (2 - p2) * w;
    const double pp2 = pp * pp;
    const double spread = 4 * w * w * (1 - p2);
    const double den = pp2 + al2;
    // x = π(B + √(B² + C))/den with B = A(G − P²) < 0 mostly, C = den(P² − G²):
    // the root's sum with B is C/(√(B² + C) − B).
    const double b = al * (g - pp2);
    const double c = den * spread;
    const double root = std::sqrt(b * b + c);
    const double q = b >= 0 ? (b + root) / den : c / ((root - b) * den);
    x = lam < 0 ? -kPi * q : kPi * q;
    const double t = 1 - q * (q + 2 * al);
    if (t < -kTol) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // y = π|PQ − A√((A² + 1)(P² + A²) − Q²)|/den, Q = A² + G; multiplied out,
    // |PQ − A√…|·(PQ + A√…) = den·(A²(2G − 1) + G²) and the root's argument
    // is (A² + 1)(P² − G²) + A²(G − 1)².
    y = kPi * (al2 * (2 * g - 1) + g * g) /
        (pp * (al2 + g) + al * std::sqrt((al2 + 1) * spread + al2 * (g - 1) * (g - 1)));
    if (phi < 0)
        y = -y;
}

void TGIS_CSProjVanDerGritten_I::Inverse()
{
    const double x2 = x * x;
    const double ay = std::fabs(y);
    if (ay < kTol) {
        phi = 0;
        const double t = x2 * x2 + kTwoPiSq * (x2 + kHalfPiSq);
        lam = std::fabs(x) <= kTol ? 0 : VanDerGrintenLongitude(x, x2, t);
        return;
    }
    const double y2 = y * y;
    const double r = x2 + y2;
    const double r2 = r * r;
    const double c1 = -kPi * ay * (r + kPiSq);
    const double c3 = r2 + 2 * kPi * (ay * r + kPi * (y2 + kPi * (ay + kHalfPi)));
    double c2 = c1 + kPiSq * (r - 3 * y2);
    const double c0 = kPi * ay;
    c2 /= c3;
    const double al = c1 / c3 - c2 * c2 / 3;
    const double m = 2 * std::sqrt(-al / 3);
    double d = kC2_27 * c2 * c2 * c2 + (c0 * c0 - c2 * c1 / 3) / c3;
    d = 3 * d / (al * m);
    const double t = std::fabs(d);
    double angle = 0;
    if (t - kTol > 1) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // Written so that NaN goes to acos and is caught by the frame.
    if (!(t > 1))
        angle = std::acos(d);
    else
        angle = d > 0 ? 0 : kPi;
    phi = kPi * (m * std::cos(angle / 3 + kPi4_3) - c2 / 3);
    if (y < 0)
        phi = -phi;
    const double s = r2 + kTwoPiSq * (x2 - y2 + kHalfPiSq);
    lam = std::fabs(x) < kTol ? 0 : VanDerGrintenLongitude(x, r, s);
}

// Van der Grinten II and III

TGIS_CSProjVanDerGritten_II::TGIS_CSProjVanDerGritten_II(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kForwardOnly)
{
}

void TGIS_CSProjVanDerGritten_II::Forward()
{
    const double bt = std::fabs(kTwoRPi * phi);
    double ct = 1 - bt * bt;
    ct = ct < 0 ? 0 : std::sqrt(ct);
    if (std::fabs(lam) < kTol) {
        x = 0;
        y = kPi * bt / (1 + ct);
    } else {
        const double at = 0.5 * std::fabs(kPi / lam - lam / kPi);
        if (variantIII_) {
            const double x1 = bt / (1 + ct);
            x = kPi * (std::sqrt(at * at + 1 - x1 * x1) - at);
            y = kPi * x1;
        } else {
            const double x1 = (ct * std::sqrt(1 + at * at) - at * ct * ct) / (1 + at * at * bt * bt);
            x = kPi * x1;
            y = kPi * std::sqrt(1 - x1 * (x1 + 2 * at) + kTol);
        }
        if (lam < 0)
            x = -x;
    }
    if (phi < 0)
        y = -y;
}

TGIS_CSProjVanDerGritten_III::TGIS_CSProjVanDerGritten_III(int code, std::string name)
    : TGIS_CSProjVanDerGritten_II(code, std::move(name))
{
    variantIII_ = true;
}

// Van der Grinten IV

TGIS_CSProjVanDerGritten_IV::TGIS_CSProjVanDerGritten_IV(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kForwardOnly)
{
}

void TGIS_CSProjVanDerGritten_IV::Forward()
{
    if (std::fabs(phi) < kTol) {
        x = lam;
        y = 0;
        return;
    }
    if (std::fabs(lam) < kTol || std::fabs(std::fabs(phi) - kHalfPi) < kTol) {
        x = 0;
        y = phi;
        return;
    }
    const double bt = std::fabs(kTwoRPi * phi);
    const double bt2 = bt * bt;
    const double ct = 0.5 * (bt * (8 - bt * (2 + bt2)) - 5) / (bt2 * (bt - 1));
    const double ct2 = ct * ct;
    double dt = kTwoRPi * lam;
    dt = dt + 1 / dt;
    dt = std::sqrt(dt * dt - 4);
    if (std::fabs(lam) < kHalfPi)
        dt = -dt;
    const double dt2 = dt * dt;
    double x1 = bt + ct;
    x1 *= x1;
    const double t = bt + 3 * ct;
    const double ft =
        x1 * (bt2 + ct2 * dt2 - 1) + (1 - bt2) * (bt2 * (t * t + 4 * ct2) + ct2 * (12 * bt * ct + 4 * ct2));
    x1 = (dt * (x1 + ct2 - 1) + 2 * std::sqrt(ft)) / (4 * x1 + dt2);
    x = kHalfPi * x1;
    y = kHalfPi * std::sqrt(1 + dt * std::fabs(x1) - x1 * x1);
    if (lam < 0)
        x = -x;
    if (phi < 0)
        y = -y;
}

// Bacon, Apian and Ortelius

TGIS_CSProjBaconGlobular::TGIS_CSProjBaconGlobular(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kGlobular)
{
}

void TGIS_CSProjBaconGlobular::Forward()
{
    y = bacon_ ? kHalfPi * std::sin(phi) : phi;
    const double ax = std::fabs(lam);
    if (ax <= 1e-7) {
        x = 0;
        return;
    }
    if (ortelius_ && ax > kHalfPi) {
        x = std::sqrt(kHalfPi2 - phi * phi + 1e-7) + ax - kHalfPi;
    } else {
        const double f = 0.5 * (kHalfPi2 / ax + ax);
        x = ax - f + std::sqrt(f * f - y * y);
    }
    if (lam < 0)
        x = -x;
}

TGIS_CSProjApianGlobular_I::TGIS_CSProjApianGlobular_I(int code, std::string name)
    : TGIS_CSProjBaconGlobular(code, std::move(name))
{
    bacon_ = false;
}

TGIS_CSProjOrteliusOval::TGIS_CSProjOrteliusOval(int code, std::string name)
    : TGIS_CSProjBaconGlobular(code, std::move(name))
{
    bacon_ = false;
    ortelius_ = true;
}

// Nicolosi

TGIS_CSProjNicolosiGlobular::TGIS_CSProjNicolosiGlobular(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_SET_ORIGIN, false})
{
}

void TGIS_CSProjNicolosiGlobular::Forward()
{
    if (std::fabs(lam) < kTol) {
        x = 0;
        y = phi;
    } else if (std::fabs(phi) < kTol) {
        x = lam;
        y = 0;
    } else if (std::fabs(std::fabs(lam) - kHalfPi) < kTol) {
        x = lam * std::cos(phi);
        y = kHalfPi * std::sin(phi);
    } else if (std::fabs(std::fabs(phi) - kHalfPi) < kTol) {
        x = 0;
        y = phi;
    } else {
        const double tb = kHalfPi / lam - lam / kHalfPi;
        const double c = phi / kHalfPi;
        const double sp = std::sin(phi);
        const double d = (1 - c * c) / (sp - c);
        const double r2 = (tb / d) * (tb / d);
        const double m = (tb * sp / d - 0.5 * tb) / (1 + r2);
        const double n = (sp / r2 + 0.5 * d) / (1 + 1 / r2);
        const double cp = std::cos(phi);
        const double xs = std::sqrt(m * m + cp * cp / (1 + r2));
        x = kHalfPi * (m + (lam < 0 ? -xs : xs));
        const double ys = std::sqrt(n * n - (sp * sp / r2 + d * sp - 1) / (1 + 1 / r2));
        y = kHalfPi * (n + (phi < 0 ? ys : -ys));
    }
}

// Lagrange

TGIS_CSProjLagrange::TGIS_CSProjLagrange(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kGlobular)
{
    TGIS_CSProjLagrange::Prepare();
}

void TGIS_CSProjLagrange::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    constexpr double phi1 = 0.5;
    rw_ = 0.5;
    hrw_ = 0.5 * rw_;
    const double s = std::sin(phi1);
    a1_ = std::pow((1 - s) / (1 + s), hrw_);
}

void TGIS_CSProjLagrange::Forward()
{
    if (std::fabs(std::fabs(phi) - kHalfPi) < 1e-10) {
        x = 0;
        y = phi < 0 ? -2 : 2;
        return;
    }
    const double s = std::sin(phi);
    const double v = a1_ * std::pow((1 + s) / (1 - s), hrw_);
    const double l = lam * rw_;
    const double c = 0.5 * (v + 1 / v) + std::cos(l);
    if (c < 1e-10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    x = 2 * std::sin(l) / c;
    y = (v - 1 / v) / c;
}
