/*
 * Turns longitude and latitude into map coordinates and back for world maps whose parallels are
 * straight lines, so y depends on latitude alone and x is longitude times a factor of latitude.
 * Forward reads lam and phi and writes x and y in units of the sphere's radius; Inverse goes the
 * other way and needs the latitude, or an auxiliary angle standing for it, before it can undo that
 * factor. Where the auxiliary angle has no closed formula, the shared Newton helper finds it. The
 * Goode homolosine works differently: it hands the point to one of two inner projections and joins
 * their results.
 */
#include "crs/crs_proj_pseudocylindrical.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "crs/crs_proj_world.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;

constexpr TGIS_CSProjHeader kPseudo{5, CSPROJ_SET_ORIGIN};
// Serves the flat-polar classes built directly on TGIS_CSProjFormula. The sine 1 variant sits on
// Kavraisky V instead and sets the same suffix in its constructor body.
constexpr TGIS_CSProjHeader kFlatPolar{4, CSPROJ_SET_ORIGIN, true, false, "(McBryde-Thomas)"};

// Newton's method on f(φ) = 0 with f / f′ given: at most `steps`
// evaluations, stopping once a correction is below the tolerance. Returns
// whether it settled; φ keeps its last value either way.
template <class Step>
bool Newton(double& phi, int steps, double tolerance, Step step)
{
    for (int i = 0; i < steps; ++i) {
        const double v = step(phi);
        phi -= v;
        // A NaN correction fails this comparison, so such input uses up the steps and is reported
        // as unsettled.
        if (std::fabs(v) < tolerance)
            return true;
    }
    return false;
}
} // namespace

// Putnins P2

TGIS_CSProjPutninsP2::TGIS_CSProjPutninsP2(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

namespace {
constexpr double kP2Cx = 1.8949, kP2Cy = 1.71848, kP2Cp = 0.6141848493043784;
}

// The auxiliary angle solves f + sin f·(cos f − 1) = 0.61418·sin φ, started from a polynomial in
// φ. At a pole the root is π/3, where the slope is 1 − 0.25 − 0.75 = 0, so Newton converges slowly
// there.
void TGIS_CSProjPutninsP2::Forward()
{
    const double p = kP2Cp * std::sin(phi);
    const double v = phi * phi;
    double ph = phi * (0.615709 + v * (0.00909953 + v * 0.0046292));
    const bool settled = Newton(ph, 11, 1e-10, [p](double f) {
        const double c = std::cos(f);
        const double s = std::sin(f);
        return (f + s * (c - 1) - p) / (1 + c * (c - 1) - s * s);
    });
    // Running out of steps is taken to mean a pole. The factor cos 60° − 0.5 = 0 then puts the
    // pole on the central meridian, as a point.
    if (!settled)
        ph = ph < 0 ? -kPi / 3 : kPi / 3;
    x = kP2Cx * lam * (std::cos(ph) - 0.5);
    y = kP2Cy * std::sin(ph);
}

void TGIS_CSProjPutninsP2::Inverse()
{
    // phi holds the auxiliary angle until the last line replaces it with the latitude, so c and
    // lam have to be computed in between.
    phi = aasin(y / kP2Cy);
    const double c = std::cos(phi);
    lam = x / (kP2Cx * (c - 0.5));
    phi = aasin((phi + std::sin(phi) * (c - 1)) / kP2Cp);
}

// Putnins P3 and P3′

namespace {
constexpr double kRPiSqrt = 0.79788456;
}

TGIS_CSProjPutninsP3::TGIS_CSProjPutninsP3(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjPutninsP3::Forward()
{
    x = kRPiSqrt * lam * (1 - a_ * phi * phi);
    y = kRPiSqrt * phi;
}

void TGIS_CSProjPutninsP3::Inverse()
{
    phi = y / kRPiSqrt;
    lam = x / (kRPiSqrt * (1 - a_ * phi * phi));
}

TGIS_CSProjPutninsP3p::TGIS_CSProjPutninsP3p(int code, std::string name) : TGIS_CSProjPutninsP3(code, std::move(name))
{
    a_ = 0.2026423672;
}

// Putnins P4′ and Werenskiold I

TGIS_CSProjPutninsP4p::TGIS_CSProjPutninsP4p(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjPutninsP4p::Forward()
{
    // At a pole p is about 62.11° and cos p / cos(p/3) is 0.4677 / 0.9354, so the pole is a line
    // half as long as the equator.
    const double p = aasin(0.883883476 * std::sin(phi));
    x = cx_ * lam * std::cos(p) / std::cos(p / 3);
    y = cy_ * std::sin(p / 3);
}

void TGIS_CSProjPutninsP4p::Inverse()
{
    // p starts as a third of the auxiliary angle. Its cosine has to enter lam before p is tripled,
    // and the cosine of the full angle after.
    double p = aasin(y / cy_);
    lam = x * std::cos(p) / cx_;
    p *= 3;
    lam /= std::cos(p);
    phi = aasin(1.13137085 * std::sin(p));
}

TGIS_CSProjWerenskiold_I::TGIS_CSProjWerenskiold_I(int code, std::string name)
    : TGIS_CSProjPutninsP4p(code, std::move(name))
{
    cx_ = 1;
    cy_ = 4.442882938;
}

// Putnins P5 and P5′

namespace {
constexpr double kP5C = 1.01346, kP5D = 1.2158542;
}

TGIS_CSProjPutninsP5::TGIS_CSProjPutninsP5(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjPutninsP5::Forward()
{
    x = kP5C * lam * (a_ - b_ * std::sqrt(1 + kP5D * phi * phi));
    y = kP5C * phi;
}

void TGIS_CSProjPutninsP5::Inverse()
{
    phi = y / kP5C;
    lam = x / (kP5C * (a_ - b_ * std::sqrt(1 + kP5D * phi * phi)));
}

TGIS_CSProjPutninsP5p::TGIS_CSProjPutninsP5p(int code, std::string name) : TGIS_CSProjPutninsP5(code, std::move(name))
{
    a_ = 1.5;
    b_ = 0.5;
}

// Putnins P6 and P6′

TGIS_CSProjPutninsP6::TGIS_CSProjPutninsP6(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjPutninsP6::Forward()
{
    const double p = b_ * std::sin(phi);
    double ph = phi * 1.10265779;
    // With r = √(1 + f²) the derivative of (a_ − r)·f − ln(f + r) is a_ − 2r. For a_ = 4 it is 0
    // at the pole, where f = √3 and r = 2, so the loop may not settle there.
    const bool settled = Newton(ph, 11, 1e-10, [this, p](double f) {
        const double r = std::sqrt(1 + f * f);
        return ((a_ - r) * f - std::log(f + r) - p) / (a_ - 2 * r);
    });
    // Both constant sets reach the pole at ±√3: for a_ = 4, 2·1.73205 − ln 3.73205 = 2.14714,
    // which is b_.
    if (!settled)
        ph = p < 0 ? -1.7320508075688772 : 1.7320508075688772;
    x = cx_ * lam * (d_ - std::sqrt(1 + ph * ph));
    y = cy_ * ph;
}

void TGIS_CSProjPutninsP6::Inverse()
{
    phi = y / cy_;
    const double r = std::sqrt(1 + phi * phi);
    lam = x / (cx_ * (d_ - r));
    phi = aasin(((a_ - r) * phi - std::log(phi + r)) / b_);
}

TGIS_CSProjPutninsP6p::TGIS_CSProjPutninsP6p(int code, std::string name) : TGIS_CSProjPutninsP6(code, std::move(name))
{
    cx_ = 0.44329;
    cy_ = 0.80404;
    a_ = 6;
    b_ = 5.61125;
    d_ = 3;
}

// McBryde-Thomas flat-polar quartic

TGIS_CSProjFlatPolarQuartic::TGIS_CSProjFlatPolarQuartic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kFlatPolar)
{
}

void TGIS_CSProjFlatPolarQuartic::Forward()
{
    // Solves sin(f/2) + sin f = 1.70711·sin φ. At the pole f is 90°, as 0.70711 + 1 matches the
    // right side; the x factor is then 1 against 3 on the equator, so the pole line is a third as
    // long.
    const double c = 1.7071067811865475 * std::sin(phi);
    double ph = phi;
    Newton(ph, 21, 1e-7, [c](double f) {
        const double h = 0.5 * f;
        return (std::sin(h) + std::sin(f) - c) / (0.5 * std::cos(h) + std::cos(f));
    });
    x = 0.3124597141037825 * lam * (1 + 2 * std::cos(ph) / std::cos(0.5 * ph));
    y = 1.874758284622695 * std::sin(0.5 * ph);
}

void TGIS_CSProjFlatPolarQuartic::Inverse()
{
    const double t = 0.533402096794177 * y;
    const double p = 2 * ClampedAsin(t, 1.000001);
    lam = 3.200412580765062 * x / (1 + 2 * std::cos(p) / std::cos(0.5 * p));
    // The sum needs sin(p/2), which is t itself. Clamping t keeps this term in step with an angle
    // whose sine cannot exceed 1, while the call above sees the raw t and can judge the overshoot.
    phi = ClampedAsin(0.585786437626905 * (std::clamp(t, -1.0, 1.0) + std::sin(p)), 1.000001);
}

// McBryde-Thomas flat-polar parabolic

TGIS_CSProjFlatPolarParabolic::TGIS_CSProjFlatPolarParabolic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kFlatPolar)
{
}

void TGIS_CSProjFlatPolarParabolic::Forward()
{
    // At a pole p is about 72.28°, so 2·cos(2p/3) − 1 is about 1/3 and the pole line is a third of
    // the equator.
    const double p = std::asin(0.9525793444156804 * std::sin(phi));
    x = 0.9258200997725514 * lam * (2 * std::cos(2 * p / 3) - 1);
    y = 3.401680257083045 * std::sin(p / 3);
}

void TGIS_CSProjFlatPolarParabolic::Inverse()
{
    double p = ClampedAsin(y / 3.401680257083045, 1.00000001);
    p *= 3;
    lam = x / (0.9258200997725514 * (2 * std::cos(2 * p / 3) - 1));
    phi = ClampedAsin(std::sin(p) / 0.9525793444156804, 1.00000001);
}

// McBryde-Thomas flat-polar sine 2

TGIS_CSProjFlatPolarSine2::TGIS_CSProjFlatPolarSine2(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kFlatPolar)
{
}

void TGIS_CSProjFlatPolarSine2::Forward()
{
    const double k = 1.41546 * std::sin(phi);
    double ph = phi;
    // The derivative's 1/3 is 0.45503 / 1.36509, so the two constants and this divisor have to
    // change together.
    Newton(ph, 11, 1e-7, [k](double f) {
        const double t = f / 1.36509;
        return (0.45503 * std::sin(t) + std::sin(f) - k) / (std::cos(t) / 3 + std::cos(f));
    });
    const double t = ph / 1.36509;
    x = 0.22248 * lam * (1 + 3 * std::cos(ph) / std::cos(t));
    y = 1.44492 * std::sin(t);
}

void TGIS_CSProjFlatPolarSine2::Inverse()
{
    const double t = aasin(y / 1.44492);
    const double p = 1.36509 * t;
    lam = x / (0.22248 * (1 + 3 * std::cos(p) / std::cos(t)));
    phi = aasin((0.45503 * std::sin(t) + std::sin(p)) / 1.41546);
}

// Kavraisky V family

TGIS_CSProjKavraisky_V::TGIS_CSProjKavraisky_V(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjKavraisky_V::Forward()
{
    x = cx_ * lam * std::cos(phi);
    const double p = cp_ * phi;
    const double c = std::cos(p);
    // Both modes pair the x factor with the slope of y: tan p grows by 1/cos² p, so x takes cos²
    // p; sin p grows by cos p, so x is divided by it. Inverse undoes the same pairing.
    if (tangent_) {
        x *= c * c;
        y = cy_ * std::tan(p);
    } else {
        x /= c;
        y = cy_ * std::sin(p);
    }
}

void TGIS_CSProjKavraisky_V::Inverse()
{
    const double yy = y / cy_;
    const double p = tangent_ ? std::atan(yy) : aasin(yy);
    const double c = std::cos(p);
    phi = p / cp_;
    lam = x / (cx_ * std::cos(phi));
    if (tangent_)
        lam /= c * c;
    else
        lam *= c;
}

TGIS_CSProjQuarticAuthalic::TGIS_CSProjQuarticAuthalic(int code, std::string name)
    : TGIS_CSProjKavraisky_V(code, std::move(name))
{
    cx_ = 1;
    cy_ = 2;
    cp_ = 0.5;
}

TGIS_CSProjFlatPolarSine1::TGIS_CSProjFlatPolarSine1(int code, std::string name)
    : TGIS_CSProjKavraisky_V(code, std::move(name))
{
    DescriptionSuffix = "(McBryde-Thomas)";
    cx_ = 0.9169370277078086;
    cy_ = 1.48875;
    cp_ = 0.732552432440352;
}

TGIS_CSProjFoucautPseudocylindrical::TGIS_CSProjFoucautPseudocylindrical(int code, std::string name)
    : TGIS_CSProjKavraisky_V(code, std::move(name))
{
    DescriptionSuffix = "(Prepetit)";
    cx_ = 1;
    cy_ = 2;
    cp_ = 0.5;
    tangent_ = true;
}

// Urmaev flat-polar sinusoidal and Wagner I

namespace {
constexpr double kUrmCx = 0.8773826753;
constexpr double kUrmCy = 1.139753528477;
} // namespace

TGIS_CSProjUrmaevFlatPolarSinusoidal::TGIS_CSProjUrmaevFlatPolarSinusoidal(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
    SetN(0.001);
}

// Sets n_ and cy_ together. Dividing by n cancels the n that the slope of asin(n·sin φ) brings in,
// so the area scale does not depend on n. A zero n would divide by zero, and one above 1 would
// take the sine past 1 near the poles.
void TGIS_CSProjUrmaevFlatPolarSinusoidal::SetN(double n)
{
    n_ = n;
    cy_ = kUrmCy / n;
}

void TGIS_CSProjUrmaevFlatPolarSinusoidal::Forward()
{
    const double p = aasin(n_ * std::sin(phi));
    x = kUrmCx * lam * std::cos(p);
    y = cy_ * p;
}

void TGIS_CSProjUrmaevFlatPolarSinusoidal::Inverse()
{
    const double yy = y / cy_;
    phi = aasin(std::sin(yy) / n_);
    lam = x / (kUrmCx * std::cos(yy));
}

TGIS_CSProjWagner_I::TGIS_CSProjWagner_I(int code, std::string name)
    : TGIS_CSProjUrmaevFlatPolarSinusoidal(code, std::move(name))
{
    // With this n the auxiliary angle is 60° at the pole, so the pole line is cos 60° = 0.5 of the
    // equator.
    SetN(0.8660254037844386);
}

// Wagner II

TGIS_CSProjWagner_II::TGIS_CSProjWagner_II(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_MERIDIAN})
{
}

void TGIS_CSProjWagner_II::Forward()
{
    // At a pole 0.8855·90° = 79.7°, and 0.88022·sin 79.7° gives p = 60°: the pole line is half the
    // equator. Inverse peels off the same steps in reverse order.
    const double p = aasin(0.88022 * std::sin(0.8855 * phi));
    x = 0.92483 * lam * std::cos(p);
    y = 1.38725 * p;
}

void TGIS_CSProjWagner_II::Inverse()
{
    const double p = y / 1.38725;
    lam = x / (0.92483 * std::cos(p));
    phi = aasin(std::sin(p) / 0.88022) / 0.8855;
}

// Wagner III

TGIS_CSProjWagner_III::TGIS_CSProjWagner_III(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_4})
{
    // Qualified because a virtual call in a constructor would not reach a further derived class
    // anyway. It leaves cx_ valid before the first use.
    TGIS_CSProjWagner_III::Prepare();
}

void TGIS_CSProjWagner_III::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    // Makes x equal λ·cos φ1 on the standard parallel, its true length on the sphere. For φ1 = 60°
    // cx_ is 0.5 / cos 40° = 0.6527. Changing StandardParallel_1 takes effect only when this runs
    // again.
    cx_ = std::cos(StandardParallel_1) / std::cos(2 * StandardParallel_1 / 3);
}

void TGIS_CSProjWagner_III::Forward()
{
    x = cx_ * lam * std::cos(2 * phi / 3);
    y = phi;
}

void TGIS_CSProjWagner_III::Inverse()
{
    phi = y;
    lam = x / (cx_ * std::cos(2 * phi / 3));
}

// Winkel I

TGIS_CSProjWinkel_I::TGIS_CSProjWinkel_I(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_4})
{
    TGIS_CSProjWinkel_I::Prepare();
}

void TGIS_CSProjWinkel_I::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    cosphi1_ = std::cos(StandardParallel_1);
}

void TGIS_CSProjWinkel_I::Forward()
{
    // The mean of a sinusoidal x, λ·cos φ, and an equirectangular one, λ·cos φ1. With φ1 = 0 the
    // pole line is half as long as the equator.
    x = 0.5 * lam * (std::cos(phi) + cosphi1_);
    y = phi;
}

void TGIS_CSProjWinkel_I::Inverse()
{
    phi = y;
    lam = 2 * x / (std::cos(phi) + cosphi1_);
}

// Boggs eumorphic

TGIS_CSProjBoggsEumorphic::TGIS_CSProjBoggsEumorphic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_SET_ORIGIN, false})
{
}

void TGIS_CSProjBoggsEumorphic::Forward()
{
    double theta = phi;
    // At a pole 1/cos φ blows up and Newton's slope 1 + cos t goes to 0. theta keeps the value φ =
    // ±90° here, which is the exact auxiliary angle, so y still comes out right.
    if (std::fabs(std::fabs(phi) - kHalfPi) < 1e-7) {
        x = 0;
    } else {
        const double c = kPi * std::sin(phi);
        // Newton works on t = 2θ, solving t + sin t = π·sin φ, hence the halving afterwards.
        Newton(theta, 21, 1e-7, [c](double t) { return (t + std::sin(t) - c) / (1 + std::cos(t)); });
        theta *= 0.5;
        x = 2.00276 * lam / (1 / std::cos(phi) + 1.11072 / std::cos(theta));
    }
    y = 0.49931 * (phi + std::numbers::sqrt2 * std::sin(theta));
}

// Collignon

namespace {
constexpr double kCollFx = 1.1283791670955126, kCollFy = 1.7724538509055161;
}

TGIS_CSProjCollignon::TGIS_CSProjCollignon(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjCollignon::Forward()
{
    // The map is a triangle: at the north pole t = 0 gives a point at y = 1.77245, at the south
    // pole t = √2 gives a line at y = −0.73417. The sign test keeps the root real.
    const double s = 1 - std::sin(phi);
    const double t = s > 0 ? std::sqrt(s) : 0;
    x = kCollFx * lam * t;
    y = kCollFy * (1 - t);
}

void TGIS_CSProjCollignon::Inverse()
{
    // u becomes −t, the forward's root with its sign turned, and 1 − t² is sin φ.
    double u = y / kCollFy - 1;
    u = 1 - u * u;
    phi = ClampedAsin(u, 1 + 1e-10);
    const double s = 1 - std::sin(phi);
    // The meridians meet at the north pole, so longitude 0 is returned instead of dividing by
    // zero.
    lam = s > 0 ? x / (kCollFx * std::sqrt(s)) : 0;
}

// Craster parabolic

TGIS_CSProjCrasterParabolic::TGIS_CSProjCrasterParabolic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjCrasterParabolic::Forward()
{
    const double p = phi / 3;
    // The factor is 1 on the equator and 2·cos 60° − 1 = 0 at the poles, which are points.
    x = 0.9772050238058398 * lam * (2 * std::cos(2 * p) - 1);
    y = 3.0699801238394655 * std::sin(p);
}

void TGIS_CSProjCrasterParabolic::Inverse()
{
    phi = 3 * std::asin(0.32573500793527993 * y);
    lam = 1.0233267079464885 * x / (2 * std::cos(2 * phi / 3) - 1);
}

// Fahey

TGIS_CSProjFahey::TGIS_CSProjFahey(int code, std::string name) : TGIS_CSProjFormula(code, std::move(name), kPseudo) {}

void TGIS_CSProjFahey::Forward()
{
    const double t = std::tan(0.5 * phi);
    y = 1.819152 * t;
    x = 0.819152 * lam * asqrt(1 - t * t);
}

void TGIS_CSProjFahey::Inverse()
{
    const double t = y / 1.819152;
    phi = 2 * std::atan(t);
    const double s = 1 - t * t;
    // At the poles t is ±1 and x carries no longitude; 0 stands in for the quotient 0/0.
    lam = std::fabs(s) < 1e-7 ? 0 : x / (0.819152 * std::sqrt(s));
}

// Foucaut sinusoidal

TGIS_CSProjFoucautSinusoidal::TGIS_CSProjFoucautSinusoidal(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjFoucautSinusoidal::Forward()
{
    const double t = std::cos(phi);
    x = lam * t / (n_ + m_ * t);
    y = n_ * phi + m_ * std::sin(phi);
}

void TGIS_CSProjFoucautSinusoidal::Inverse()
{
    if (n_ != 0) {
        phi = y;
        // Starts from y, which is close to φ near the equator. The slope n_ + m_·cos f stays at
        // 0.5 or more for the fixed 0.75 and 0.25, so the division is sound.
        const bool settled = Newton(phi, 11, 1e-7, [this, yy = y](double f) {
            return (n_ * f + m_ * std::sin(f) - yy) / (n_ + m_ * std::cos(f));
        });
        if (!settled)
            phi = y < 0 ? -kHalfPi : kHalfPi;
    } else {
        // With n_ at 0 the forward's y is just sin φ.
        phi = aasin(y);
    }
    const double c = std::cos(phi);
    lam = x * (n_ + m_ * c) / c;
}

// Hatano

TGIS_CSProjHatano::TGIS_CSProjHatano(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {5, CSPROJ_SET_ORIGIN, true, false, "Asymmetrical Equal Area"})
{
}

void TGIS_CSProjHatano::Forward()
{
    // The two hemispheres have their own constants. f + sin f is odd and increasing, so φ, θ and y
    // share a sign and each test picks the same side. The pole lines are about 2/3 of the equator
    // in the north and 3/4 in the south.
    const double c = std::sin(phi) * (phi < 0 ? 2.43763 : 2.67595);
    double p = phi;
    Newton(p, 21, 1e-7, [c](double f) { return (f + std::sin(f) - c) / (1 + std::cos(f)); });
    const double theta = 0.5 * p;
    x = 0.85 * lam * std::cos(theta);
    y = std::sin(theta) * (theta < 0 ? 1.93052 : 1.75859);
}

void TGIS_CSProjHatano::Inverse()
{
    // The factors are reciprocals of the forward's: 0.517995 = 1/1.93052 and 0.568637 = 1/1.75859.
    // Changing one side alone breaks the round trip.
    const double t = y * (y < 0 ? 0.51799515156538134 : 0.56863737426006067);
    const double theta = ClampedAsin(t, 1.000001);
    lam = 1.1764705882352942 * x / std::cos(theta);
    phi =
        ClampedAsin((2 * theta + std::sin(2 * theta)) * (y < 0 ? 0.41023453108141927 : 0.37369906014686372), 1.000001);
}

// Nell

TGIS_CSProjNell::TGIS_CSProjNell(int code, std::string name) : TGIS_CSProjFormula(code, std::move(name), kPseudo) {}

void TGIS_CSProjNell::Forward()
{
    // Solves p + sin p = 2·sin φ, and y is p itself, which is why Inverse needs no iteration. At
    // the pole p is about 1.106.
    const double k = 2 * std::sin(phi);
    const double v = phi * phi;
    double p = phi * (1.00371 + v * (-0.0935382 + v * -0.011412));
    Newton(p, 11, 1e-7, [k](double f) { return (f + std::sin(f) - k) / (1 + std::cos(f)); });
    x = 0.5 * lam * (1 + std::cos(p));
    y = p;
}

void TGIS_CSProjNell::Inverse()
{
    lam = 2 * x / (1 + std::cos(y));
    phi = aasin(0.5 * (y + std::sin(y)));
}

// Nell-Hammer

TGIS_CSProjNellHammer::TGIS_CSProjNellHammer(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), kPseudo)
{
}

void TGIS_CSProjNellHammer::Forward()
{
    x = 0.5 * lam * (1 + std::cos(phi));
    y = 2 * (phi - std::tan(0.5 * phi));
}

void TGIS_CSProjNellHammer::Inverse()
{
    const double p = 0.5 * y;
    phi = 0;
    // The slope 1 − 0.5/cos²(f/2) falls to 0 at f = 90°, so the loop can run out of steps close to
    // a pole.
    const bool settled = Newton(phi, 10, 1e-7, [p](double f) {
        const double c = std::cos(0.5 * f);
        return (f - std::tan(0.5 * f) - p) / (1 - 0.5 / (c * c));
    });
    if (!settled) {
        // Snaps to the pole on the side the iteration reached. There 1 + cos φ is 1, which leaves
        // lam = 2x.
        phi = phi < 0 ? -kHalfPi : kHalfPi;
        lam = 2 * x;
    } else {
        lam = 2 * x / (1 + std::cos(phi));
    }
}

// Goode homolosine

namespace {
constexpr double kGoodeLimit = 0.7109307819790236;
constexpr double kGoodeOffset = 0.0528;
} // namespace

TGIS_CSProjGoodeHomolosine::TGIS_CSProjGoodeHomolosine(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name),
                         {5, CSPROJ_SET_ORIGIN, true, false, "(Fusion of Mollweide and Sinusoidal)"}),
      sinu_(std::make_unique<TGIS_CSProjSinusoidal>(0, "")), moll_(std::make_unique<TGIS_CSProjMollweide>(0, ""))
{
    // The homolosine's sinusoidal part is the spherical one.
    sinu_->IsEllipsoidal = false;
    // Runs after the flag above is set, because this Prepare also prepares sinu_.
    TGIS_CSProjGoodeHomolosine::Prepare();
}

// Defined here, where the inner classes are complete; the header only forward-declares them, and
// unique_ptr cannot delete an incomplete type.
TGIS_CSProjGoodeHomolosine::~TGIS_CSProjGoodeHomolosine() = default;

void TGIS_CSProjGoodeHomolosine::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    // The inner projections hold a datum of their own, so it is handed on at each Prepare;
    // otherwise their radius and this one's a could differ.
    sinu_->SetDatum(Datum());
    moll_->SetDatum(Datum());
    sinu_->Prepare();
}

void TGIS_CSProjGoodeHomolosine::ForwardWith(TGIS_CSProjAbstract& inner)
{
    const TGIS_Point p = inner.Project({lam, phi});
    ErrorNumber = inner.ErrorNumber;
    // The inner result is in its map units, so dividing by a brings it back to the unit frame.
    // Inverse multiplies by a first for the same reason.
    x = p.X / a;
    y = p.Y / a;
}

void TGIS_CSProjGoodeHomolosine::InverseWith(TGIS_CSProjAbstract& inner)
{
    const TGIS_Point p = inner.Unproject({x * a, y * a});
    // Copies the inner outcome, so a failure inside shows up as this projection's own.
    ErrorNumber = inner.ErrorNumber;
    lam = p.X;
    phi = p.Y;
}

void TGIS_CSProjGoodeHomolosine::Forward()
{
    if (std::fabs(phi) <= kGoodeLimit) {
        ForwardWith(*sinu_);
        return;
    }
    ForwardWith(*moll_);
    // Mollweide's y lies about 0.0528 farther from the equator than the sinusoidal's at the limit.
    // Shifting it toward the equator joins the two pieces.
    y += phi >= 0 ? -kGoodeOffset : kGoodeOffset;
}

void TGIS_CSProjGoodeHomolosine::Inverse()
{
    // On the spherical sinusoidal y equals φ, so the latitude limit also serves as the limit on y.
    // The test uses the shifted y, and the offset is added back afterwards.
    if (std::fabs(y) <= kGoodeLimit) {
        InverseWith(*sinu_);
        return;
    }
    y += y >= 0 ? kGoodeOffset : -kGoodeOffset;
    InverseWith(*moll_);
}
