#include "crs/crs_proj_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kDeg = std::numbers::pi / 180;

struct TGIS_CSRobinsonRow {
    double c0, c1, c2, c3;
};
#include "crs/crs_robinson_coefficients.inc"

double V(const TGIS_CSRobinsonRow& c, double z) { return c.c0 + z * (c.c1 + z * (c.c2 + z * c.c3)); }
double DV(const TGIS_CSRobinsonRow& c, double z) { return c.c1 + z * (2 * c.c2 + 3 * z * c.c3); }
} // namespace

// Aitoff and Winkel tripel

TGIS_CSProjAitof::TGIS_CSProjAitof(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_MERIDIAN, false})
{
}

void TGIS_CSProjAitof::Forward()
{
    const double c = 0.5 * lam;
    const double d = std::acos(std::cos(phi) * std::cos(c));
    if (d != 0) {
        const double sd = std::sin(d);
        x = 2 * d * std::cos(phi) * std::sin(c) / sd;
        y = d * std::sin(phi) / sd;
    } else {
        x = y = 0;
    }
    if (winkel_) {
        x = 0.5 * (x + lam * cosphi1_);
        y = 0.5 * (y + phi);
    }
}

TGIS_CSProjWinkelTripel::TGIS_CSProjWinkelTripel(int code, std::string name) : TGIS_CSProjAitof(code, std::move(name))
{
    ParameterSet = CSPROJ_BITS_0_4;
    StandardParallel_1 = 50.466666666666667 * kDeg;
    TGIS_CSProjWinkelTripel::Prepare();
}

void TGIS_CSProjWinkelTripel::Prepare()
{
    TGIS_CSProjAitof::Prepare();
    winkel_ = false;
    cosphi1_ = std::cos(StandardParallel_1);
    if (cosphi1_ == 0 || std::fabs(StandardParallel_1) >= kHalfPi) {
        PrepareFailed(CSPROJ_ERR_PARALLEL_90);
        return;
    }
    winkel_ = true;
}

// August

TGIS_CSProjAugust::TGIS_CSProjAugust(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_BITS_0_3, false})
{
}

void TGIS_CSProjAugust::Forward()
{
    const double t = std::tan(0.5 * phi);
    const double c1 = std::sqrt(1 - t * t);
    const double c = 1 + c1 * std::cos(0.5 * lam);
    const double x1 = std::sin(0.5 * lam) * c1 / c;
    const double y1 = t / c;
    const double x12 = x1 * x1;
    const double y12 = y1 * y1;
    x = 4.0 / 3 * x1 * (3 + x12 - 3 * y12);
    y = 4.0 / 3 * y1 * (3 + 3 * x12 - y12);
}

// The spherical pseudocylindricals

TGIS_CSProjWorldSphere::TGIS_CSProjWorldSphere(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_BITS_0_3})
{
}

// Eckert I

namespace {
constexpr double kEck1F = 0.921317731923561278;
constexpr double kEck1C = 0.31830988618379067154;
} // namespace

TGIS_CSProjEckert_I::TGIS_CSProjEckert_I(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name)) {}

void TGIS_CSProjEckert_I::Forward()
{
    x = kEck1F * lam * (1 - kEck1C * std::fabs(phi));
    y = kEck1F * phi;
}

void TGIS_CSProjEckert_I::Inverse()
{
    phi = y / kEck1F;
    lam = x / (kEck1F * (1 - kEck1C * std::fabs(phi)));
}

// Eckert II

namespace {
constexpr double kEck2Fx = 0.46065886596178063904;
constexpr double kEck2Fy = 1.4472025091165353187;
} // namespace

TGIS_CSProjEckert_II::TGIS_CSProjEckert_II(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name))
{
}

void TGIS_CSProjEckert_II::Forward()
{
    const double s = std::sqrt(4 - 3 * std::sin(std::fabs(phi)));
    x = kEck2Fx * lam * s;
    y = kEck2Fy * (2 - s);
    if (phi < 0)
        y = -y;
}

void TGIS_CSProjEckert_II::Inverse()
{
    const double s = 2 - std::fabs(y) / kEck2Fy;
    lam = x / (kEck2Fx * s);
    phi = ClampedAsin((4 - s * s) / 3, 1.0000001);
    if (y < 0)
        phi = -phi;
}

// Eckert III family

TGIS_CSProjEckert_III::TGIS_CSProjEckert_III(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name))
{
    cx_ = 0.4222382003157712;
    cy_ = 0.8444764006315424;
    ca_ = 1;
    cb_ = 0.4052847345693511;
}

void TGIS_CSProjEckert_III::Forward()
{
    y = cy_ * phi;
    x = cx_ * lam * (ca_ + asqrt(1 - cb_ * phi * phi));
}

void TGIS_CSProjEckert_III::Inverse()
{
    phi = y / cy_;
    lam = x / (cx_ * (ca_ + asqrt(1 - cb_ * phi * phi)));
}

TGIS_CSProjPutnins_P1::TGIS_CSProjPutnins_P1(int code, std::string name) : TGIS_CSProjEckert_III(code, std::move(name))
{
    cx_ = 1.8949;
    cy_ = 0.94745;
    ca_ = -0.5;
    cb_ = 0.3039635509270133;
}

TGIS_CSProjWagner_VI::TGIS_CSProjWagner_VI(int code, std::string name) : TGIS_CSProjEckert_III(code, std::move(name))
{
    cx_ = 0.94745;
    cy_ = 0.94745;
    ca_ = 0;
    cb_ = 0.3039635509270133;
}

TGIS_CSProjKavraisky_VII::TGIS_CSProjKavraisky_VII(int code, std::string name)
    : TGIS_CSProjEckert_III(code, std::move(name))
{
    cx_ = 0.8660254037844;
    cy_ = 1;
    ca_ = 0;
    cb_ = 0.3039635509270133;
}

// Eckert IV

namespace {
constexpr double kEck4Cx = 0.4222382003157712;
constexpr double kEck4Cy = 1.3265004281770023;
constexpr double kEck4Cp = 3.5707963267948966;
} // namespace

TGIS_CSProjEckert_IV::TGIS_CSProjEckert_IV(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name))
{
}

void TGIS_CSProjEckert_IV::Forward()
{
    const double p = kEck4Cp * std::sin(phi);
    const double v = phi * phi;
    double ph = phi * (0.895168 + v * (0.0218849 + v * 0.00826809));
    int i = 6;
    for (; i > 0; --i) {
        const double c = std::cos(ph);
        const double s = std::sin(ph);
        const double d = (ph + s * (c + 2) - p) / (1 + c * (c + 2) - s * s);
        ph -= d;
        if (std::fabs(d) < 1e-7)
            break;
    }
    if (i == 0) {
        x = kEck4Cx * lam;
        y = phi < 0 ? -kEck4Cy : kEck4Cy;
    } else {
        x = kEck4Cx * lam * (1 + std::cos(ph));
        y = kEck4Cy * std::sin(ph);
    }
}

void TGIS_CSProjEckert_IV::Inverse()
{
    const double c = aasin(y / kEck4Cy);
    lam = x / (kEck4Cx * (1 + std::cos(c)));
    phi = aasin((c + std::sin(c) * (std::cos(c) + 2)) / kEck4Cp);
}

// Eckert V

TGIS_CSProjEckert_V::TGIS_CSProjEckert_V(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name)) {}

void TGIS_CSProjEckert_V::Forward()
{
    x = 0.441012771724551 * (1 + std::cos(phi)) * lam;
    y = 0.882025543449103 * phi;
}

void TGIS_CSProjEckert_V::Inverse()
{
    phi = 1.133754013619113 * y;
    lam = 2.267508027238226 * x / (1 + std::cos(phi));
}

// Sinusoidal family

TGIS_CSProjSinusoidal::TGIS_CSProjSinusoidal(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_BITS_0_3, true, true, "(Sanson-Flamsteed)"})
{
    TGIS_CSProjSinusoidal::Prepare();
}

void TGIS_CSProjSinusoidal::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    if (forceSphere_)
        es = 0;
    en_ = enfn(es);
    if (es == 0) {
        cy_ = std::sqrt((m_ + 1) / n_);
        cx_ = cy_ / (m_ + 1);
    }
}

void TGIS_CSProjSinusoidal::Forward()
{
    if (es != 0) {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        y = mlfn(phi, s, c, en_);
        x = lam * c / std::sqrt(1 - es * s * s);
        return;
    }
    double ph = phi;
    if (m_ != 0) {
        const double k = n_ * std::sin(ph);
        int i = 8;
        for (; i > 0; --i) {
            const double d = (m_ * ph + std::sin(ph) - k) / (m_ + std::cos(ph));
            ph -= d;
            if (std::fabs(d) < 1e-7)
                break;
        }
        if (i == 0) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
    } else if (n_ != 1) {
        ph = aasin(n_ * std::sin(ph));
    }
    x = cx_ * lam * (m_ + std::cos(ph));
    y = cy_ * ph;
}

void TGIS_CSProjSinusoidal::Inverse()
{
    if (es != 0) {
        phi = inv_mlfn(y, es, en_);
        const double s = std::fabs(phi);
        if (s < kHalfPi) {
            const double sp = std::sin(phi);
            lam = x * std::sqrt(1 - es * sp * sp) / std::cos(phi);
        } else if (s - 1e-10 < kHalfPi) {
            lam = 0;
        } else {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
        }
        return;
    }
    const double yy = y / cy_;
    if (m_ != 0)
        phi = aasin((m_ * yy + std::sin(yy)) / n_);
    else if (n_ != 1)
        phi = aasin(std::sin(yy) / n_);
    else
        phi = yy;
    lam = x / (cx_ * (m_ + std::cos(yy)));
}

TGIS_CSProjEckert_VI::TGIS_CSProjEckert_VI(int code, std::string name) : TGIS_CSProjSinusoidal(code, std::move(name))
{
    IsEllipsoidal = false;
    DescriptionSuffix.clear();
    m_ = 1;
    n_ = 2.5707963267948966;
    forceSphere_ = true;
    TGIS_CSProjSinusoidal::Prepare();
}

TGIS_CSProjFlatPolarSinusoidal::TGIS_CSProjFlatPolarSinusoidal(int code, std::string name)
    : TGIS_CSProjSinusoidal(code, std::move(name))
{
    IsEllipsoidal = false;
    DescriptionSuffix = "(McBryde-Thomas)";
    m_ = 0.5;
    n_ = 1.7853981633974483;
    forceSphere_ = true;
    TGIS_CSProjSinusoidal::Prepare();
}

// Larrivée

TGIS_CSProjLarrivee::TGIS_CSProjLarrivee(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_BITS_0_3, false})
{
}

void TGIS_CSProjLarrivee::Forward()
{
    x = 0.5 * lam * (1 + std::sqrt(std::cos(phi)));
    y = phi / (std::cos(0.5 * phi) * std::cos(lam / 6));
}

// Loximuthal

TGIS_CSProjLoximuthal::TGIS_CSProjLoximuthal(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_BITS_0_4})
{
    TGIS_CSProjLoximuthal::Prepare();
}

void TGIS_CSProjLoximuthal::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    phi1_ = StandardParallel_1;
    cosphi1_ = std::cos(phi1_);
    if (cosphi1_ < 1e-7) {
        PrepareFailed(CSPROJ_ERR_PARALLEL_90);
        return;
    }
    tanphi1_ = std::tan(kQuarterPi + 0.5 * phi1_);
}

void TGIS_CSProjLoximuthal::Forward()
{
    y = phi - phi1_;
    if (std::fabs(y) < 1e-7) {
        x = lam * cosphi1_;
    } else {
        const double t = kQuarterPi + 0.5 * phi;
        if (std::fabs(t) < 1e-7 || std::fabs(std::fabs(t) - kHalfPi) < 1e-7)
            x = 0;
        else
            x = lam * y / std::log(std::tan(t) / tanphi1_);
    }
}

void TGIS_CSProjLoximuthal::Inverse()
{
    phi = y + phi1_;
    if (std::fabs(y) < 1e-7) {
        lam = x / cosphi1_;
    } else {
        const double t = kQuarterPi + 0.5 * phi;
        if (std::fabs(t) < 1e-7 || std::fabs(std::fabs(t) - kHalfPi) < 1e-7)
            lam = 0;
        else
            lam = x * std::log(std::tan(t) / tanphi1_) / y;
    }
}

// Mollweide family

namespace {
// Below this π − Cp·|sin φ| (about 4.5° from a pole) Mollweide's equation is
// solved for δ; from φ, Newton's steps in θ take at most eight above it.
constexpr double kMollweidePolarRemainder = 0.01;

// δ − sin δ, without the cancellation of the difference (δ ≤ 0.4).
double DeltaMinusSine(double d)
{
    const double d2 = d * d;
    return d * d2 / 6 * (1 - d2 / 20 * (1 - d2 / 42 * (1 - d2 / 72 * (1 - d2 / 110 * (1 - d2 / 156)))));
}

// The δ = π − |θ| of θ + sin θ = π − r near a pole: δ − sin δ = r, from
// δ ≈ ∛(6r). Each step leaves about (error)²/δ, so three or four reach
// rounding; the step is taken to 1e-13, well below the 1e-10 of the
// easting's millimetre.
double MollweidePolarDelta(double r)
{
    if (!(r > 0))
        return 0; // the pole
    double d = std::cbrt(6 * r);
    for (int i = 0; i < 10; ++i) {
        const double h = std::sin(0.5 * d);
        const double step = (DeltaMinusSine(d) - r) / (2 * h * h);
        d -= step;
        if (std::fabs(step) < 1e-13)
            break;
    }
    return d;
}
} // namespace

TGIS_CSProjMollweide::TGIS_CSProjMollweide(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_BITS_0_4})
{
    SetConstants(kHalfPi);
}

void TGIS_CSProjMollweide::SetConstants(double p)
{
    const double p2 = p + p;
    const double sp = std::sin(p);
    const double r = std::sqrt(2 * kPi * sp / (p2 + std::sin(p2)));
    cx_ = 2 * r / kPi;
    cy_ = r / sp;
    cp_ = p2 + std::sin(p2);
}

void TGIS_CSProjMollweide::Forward()
{
    // θ + sin θ = Cp·sin φ, θ twice the auxiliary angle. Near the poles of
    // Mollweide proper (Cp = π) 1 + cos θ vanishes: Newton's steps from φ
    // then crawl (ten of them stopped 49 m short at 89.99°) and, written in
    // θ, lose the small remainder π − θ to rounding. There the equation is
    // solved for δ = π − |θ| instead.
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    const double r = (kPi - cp_) + cp_ * cosphi * cosphi / (1 + std::fabs(sinphi)); // π − Cp·|sin φ|
    double cosAux; // cos and |sin| of the auxiliary angle
    double sinAux;
    if (r < kMollweidePolarRemainder) {
        const double delta = MollweidePolarDelta(r);
        cosAux = std::sin(0.5 * delta);
        sinAux = std::cos(0.5 * delta);
    } else {
        const double k = cp_ * sinphi;
        double th = phi;
        for (int i = 0; i < 20; ++i) {
            const double d = (th + std::sin(th) - k) / (1 + std::cos(th));
            th -= d;
            if (std::fabs(d) < 1e-7)
                break;
        }
        cosAux = std::cos(0.5 * th);
        sinAux = std::fabs(std::sin(0.5 * th));
    }
    x = cx_ * lam * cosAux;
    y = cy_ * (phi < 0 ? -sinAux : sinAux);
}

void TGIS_CSProjMollweide::Inverse()
{
    const double th = aasin(y / cy_);
    lam = x / (cx_ * std::cos(th));
    phi = aasin((th + th + std::sin(th + th)) / cp_);
}

TGIS_CSProjWagner_IV::TGIS_CSProjWagner_IV(int code, std::string name) : TGIS_CSProjMollweide(code, std::move(name))
{
    SetConstants(kPi / 3);
}

TGIS_CSProjWagner_V::TGIS_CSProjWagner_V(int code, std::string name) : TGIS_CSProjMollweide(code, std::move(name))
{
    ParameterSet = CSProjParameterBit(csCentralMeridian) | CSProjParameterBit(csFalseEasting) |
                   CSProjParameterBit(csFalseNorthing) | CSProjParameterBit(csStandardParallel_1);
    cx_ = 0.90977;
    cy_ = 1.65014;
    cp_ = 3.00896;
}

// Robinson

namespace {
constexpr double kRobFxc = 0.8487;
constexpr double kRobFyc = 1.3523;
constexpr double kRobC1 = 11.459155902616464;   // rows per radian
constexpr double kRobRc1 = 0.08726646259971647; // radians per row
constexpr double kRobRad = 57.29577951308232;   // degrees per radian

// The inverse's first guess in each row of Y: the cubic's series reversed
// to third order, t = a(1 + a(q2 + a·q3)) with a = (v − c0)/c1. From it
// Newton's steps settle in 1.6 steps on average against 2.3 from the
// linear guess between the rows, and each step is a division.
struct TGIS_CSRobinsonGuess {
    double rc1, q2, q3;
};
constexpr std::array<TGIS_CSRobinsonGuess, 18> RobinsonGuesses()
{
    std::array<TGIS_CSRobinsonGuess, 18> guesses{};
    for (std::size_t i = 0; i < guesses.size(); ++i) {
        const TGIS_CSRobinsonRow& c = kRobinsonY[i];
        guesses[i] = {1 / c.c1, -c.c2 / c.c1, (2 * c.c2 * c.c2 - c.c1 * c.c3) / (c.c1 * c.c1)};
    }
    return guesses;
}
constexpr std::array<TGIS_CSRobinsonGuess, 18> kRobinsonGuesses = RobinsonGuesses();
} // namespace

TGIS_CSProjRobinson::TGIS_CSProjRobinson(int code, std::string name) : TGIS_CSProjWorldSphere(code, std::move(name))
{
    Family = 4;
}

void TGIS_CSProjRobinson::Forward()
{
    const double dphi = std::fabs(phi);
    // The small addition keeps a latitude on a row's border (30°, 45°) in
    // the row that starts there, as PROJ's robin does: the float-valued
    // rows do not quite meet, and the row below would land 1.5 m away.
    // Truncation is the floor here: the latitude is finite and not negative.
    const int i = std::min(static_cast<int>(dphi * kRobC1 + 1e-15), 17);
    const double d = kRobRad * (dphi - kRobRc1 * i);
    x = V(kRobinsonX[i], d) * kRobFxc * lam;
    y = V(kRobinsonY[i], d) * kRobFyc;
    if (phi < 0)
        y = -y;
}

void TGIS_CSProjRobinson::Inverse()
{
    lam = x * (1 / kRobFxc);
    const double v = std::fabs(y) * (1 / kRobFyc);
    if (v >= 1) {
        if (v > 1.0000001) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        phi = y < 0 ? -kHalfPi : kHalfPi;
        lam /= kRobinsonX[18].c0;
        RefuseBeyondMap();
        return;
    }
    // The row holding v, kept inside 0..17 whatever v is.
    int i = std::clamp(static_cast<int>(v * 18), 0, 17);
    while (i > 0 && kRobinsonY[i].c0 > v)
        --i;
    while (i < 17 && kRobinsonY[i + 1].c0 <= v)
        ++i;
    const TGIS_CSRobinsonRow& row = kRobinsonY[i];
    const TGIS_CSRobinsonGuess& guess = kRobinsonGuesses[static_cast<std::size_t>(i)];
    const double a = (v - row.c0) * guess.rc1;
    double t = a * (1 + a * (guess.q2 + a * guess.q3));
    // Newton steps, capped: the cubic is monotone in the row, so a handful
    // settle; a step count beyond the cap means no root there.
    int steps = 0;
    for (;; ++steps) {
        if (steps == 20) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        const double dt = (V(row, t) - v) / DV(row, t);
        t -= dt;
        if (std::fabs(dt) < 1e-7)
            break;
    }
    phi = (5 * i + t) * kDeg;
    if (y < 0)
        phi = -phi;
    lam /= V(kRobinsonX[i], t);
    RefuseBeyondMap();
}

void TGIS_CSProjRobinson::RefuseBeyondMap()
{
    // East or west of the map's edge: a longitude beyond ±180° that the end
    // step would wrap onto the other side of the map.
    if (!(std::fabs(lam) <= kPi + 1e-9))
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
}
