/*
 * Maps longitude and latitude onto conic, pseudoconic and polyconic surfaces, and back again. Each
 * Prepare turns the standard parallels and phi0 into cone constants, and the constructors run it
 * once on their defaults. Forward and Inverse then work in place on the shared fields lam, phi, x
 * and y, so their inputs are overwritten. They do not reread the parallels, so a changed parallel
 * has no effect until Prepare runs again. A bad parameter ends Prepare early through
 * PrepareFailed, while a point that cannot be mapped sets ErrorNumber.
 */
#include "crs/crs_proj_conic.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kDeg = std::numbers::pi / 180;
constexpr TGIS_CSProjParameterSet kBits0To5 = 0x3F;
} // namespace

// Albers and Lambert equal-area conic

TGIS_CSProjAlbers::TGIS_CSProjAlbers(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, kBits0To5, true, true, "Equal Area"})
{
    StandardParallel_1 = 29.5 * kDeg;
    StandardParallel_2 = 45.5 * kDeg;
    TGIS_CSProjAlbers::Prepare();
}

void TGIS_CSProjAlbers::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double phi1 = StandardParallel_1;
    const double phi2 = StandardParallel_2;
    // Parallels mirrored about the equator make the cone constant n_ zero, and 1 / n_ would blow
    // up. On the sphere, −30° and 30° give 0.5 · (−0.5 + 0.5) = 0.
    if (std::fabs(phi1 + phi2) < 1e-10) {
        PrepareFailed(CSPROJ_ERR_CONIC_PARALLELS);
        return;
    }
    double sinphi = std::sin(phi1);
    double cosphi = std::cos(phi1);
    n_ = sinphi;
    // Nearly equal parallels are treated as one tangent parallel with n_ = sin(phi1), because the
    // secant formula would become 0/0.
    const bool secant = std::fabs(phi1 - phi2) >= 1e-10;
    if (es != 0) {
        en_ = enfn(es);
        // m1 and ml1 must be taken before the secant branch reuses sinphi and cosphi for the
        // second parallel.
        const double m1 = msfn(sinphi, cosphi, es);
        const double ml1 = qsfn(sinphi, e, one_es);
        if (secant) {
            sinphi = std::sin(phi2);
            cosphi = std::cos(phi2);
            const double m2 = msfn(sinphi, cosphi, es);
            const double ml2 = qsfn(sinphi, e, one_es);
            n_ = (m1 * m1 - m2 * m2) / (ml2 - ml1);
        }
        // This is the value of qsfn at the pole, written in closed form. Inverse compares against
        // it to recognise a pole.
        ec_ = 1 - 0.5 * one_es * std::log((1 - e) / (1 + e)) / e;
        c_ = m1 * m1 + n_ * ml1;
        dd_ = 1 / n_;
        rho0_ = dd_ * std::sqrt(c_ - n_ * qsfn(std::sin(phi0), e, one_es));
    } else {
        if (secant)
            n_ = 0.5 * (n_ + std::sin(phi2));
        n2_ = n_ + n_;
        // sinphi and cosphi still belong to the first parallel here. With 29.5° and 45.5°, n_ =
        // 0.6028 and c_ = 0.7575 + 1.2057 · 0.4924 = 1.3512, so phi0 = 0 gives rho0_ = 1.1624 /
        // 0.6028 = 1.928.
        c_ = cosphi * cosphi + n2_ * sinphi;
        dd_ = 1 / n_;
        rho0_ = dd_ * std::sqrt(c_ - n2_ * std::sin(phi0));
    }
}

void TGIS_CSProjAlbers::Forward()
{
    double rho = c_ - (es != 0 ? n_ * qsfn(std::sin(phi), e, one_es) : n2_ * std::sin(phi));
    // The quantity under the root is the squared radius times n_². A negative value means the
    // latitude has no place on this cone, so x and y are left unset.
    if (rho < 0) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    rho = dd_ * std::sqrt(rho);
    lam *= n_;
    x = rho * std::sin(lam);
    y = rho0_ - rho * std::cos(lam);
}

void TGIS_CSProjAlbers::Inverse()
{
    y = rho0_ - y;
    double rho = std::hypot(x, y);
    // At the apex the direction is undefined, so the longitude is set to 0 and the sign of n_
    // picks the pole.
    if (rho == 0) {
        lam = 0;
        phi = n_ > 0 ? kHalfPi : -kHalfPi;
        return;
    }
    // A southern cone has negative n_ and Forward gives it a negative radius. Flipping x and y as
    // well keeps atan2 measuring the same angle that Forward used.
    if (n_ < 0) {
        rho = -rho;
        x = -x;
        y = -y;
    }
    phi = rho / dd_;
    if (es != 0) {
        // phi temporarily holds the qsfn value, found by solving Forward's radius formula for it.
        // It becomes a latitude only in the branches below.
        phi = (c_ - phi * phi) / n_;
        if (std::fabs(ec_ - std::fabs(phi)) > 1e-7) {
            // This phi1 is the function that undoes qsfn, not the parallel that Prepare keeps in a
            // local of the same name. It reports failure by returning CSPROJ_HUGE.
            phi = phi1(phi, e, one_es);
            if (phi == CSPROJ_HUGE) {
                ErrorNumber = CSPROJ_ERR_TOLERANCE;
                return;
            }
        } else {
            phi = phi < 0 ? -kHalfPi : kHalfPi;
        }
    } else {
        phi = (c_ - phi * phi) / n2_;
        // A sine outside ±1, from rounding or from a point off the map, is snapped to the nearer
        // pole instead of giving asin a NaN result.
        phi = std::fabs(phi) <= 1 ? std::asin(phi) : (phi < 0 ? -kHalfPi : kHalfPi);
    }
    lam = std::atan2(x, y) / n_;
}

TGIS_CSProjLambert::TGIS_CSProjLambert(int code, std::string name) : TGIS_CSProjAlbers(code, std::move(name))
{
    TGIS_CSProjLambert::Prepare();
}

// Albers with the second parallel moved to a pole, which shrinks that pole to a point. On the
// sphere with 29.5°, n2_ and c_ both come to 1.4924, so the radius at 90° is 0. Only the sign of
// StandardParallel_2 matters, and 0 counts as north; the stored value is replaced, so repeated
// calls agree.
void TGIS_CSProjLambert::Prepare()
{
    StandardParallel_2 = StandardParallel_2 < 0 ? -kHalfPi : kHalfPi;
    TGIS_CSProjAlbers::Prepare();
}

// Bonne and Werner

TGIS_CSProjBonne::TGIS_CSProjBonne(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, CSPROJ_BITS_0_4, true, true})
{
    StandardParallel_1 = 30 * kDeg;
    TGIS_CSProjBonne::Prepare();
}

void TGIS_CSProjBonne::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    phi1_ = StandardParallel_1;
    // A standard parallel on the equator has an infinite radius, since its cotangent is unbounded.
    if (std::fabs(phi1_) < 1e-10) {
        PrepareFailed(CSPROJ_ERR_PARALLEL_0);
        return;
    }
    if (es != 0) {
        en_ = enfn(es);
        const double s = std::sin(phi1_);
        const double c = std::cos(phi1_);
        m1_ = mlfn(phi1_, s, c, en_);
        // am1_ is the radius of the standard parallel and m1_ its meridian distance. Their sum
        // less the meridian distance of any latitude gives that latitude's radius.
        am1_ = c / (s * std::sqrt(1 - es * s * s));
    } else {
        // At a pole the cotangent is set to exactly 0 rather than left to rounding, which is the
        // case Werner relies on.
        cphi1_ = std::fabs(phi1_) + 1e-10 >= kHalfPi ? 0 : 1 / std::tan(phi1_);
    }
}

void TGIS_CSProjBonne::Forward()
{
    if (es != 0) {
        const double s = std::sin(phi);
        const double c = std::cos(phi);
        const double rho = am1_ + m1_ - mlfn(phi, s, c, en_);
        const double E = c * lam / (rho * std::sqrt(1 - es * s * s));
        x = rho * std::sin(E);
        y = am1_ - rho * std::cos(E);
    } else {
        // y is measured from the standard parallel, and phi0 plays no part. For 30°, cphi1_ =
        // 1.7321 and the equator has rho = 2.2556, so on the central meridian y = −0.5236, the
        // true distance.
        const double rho = cphi1_ + phi1_ - phi;
        // A zero radius is the centre of the arcs, where the angle below would divide by zero.
        if (std::fabs(rho) > 1e-10) {
            const double E = lam * std::cos(phi) / rho;
            x = rho * std::sin(E);
            y = cphi1_ - rho * std::cos(E);
        } else {
            x = y = 0;
        }
    }
}

void TGIS_CSProjBonne::Inverse()
{
    if (es != 0) {
        y = am1_ - y;
        const double rho = std::hypot(x, y);
        phi = inv_mlfn(am1_ + m1_ - rho, es, en_);
        const double s = std::fabs(phi);
        // Dividing by cos(phi) recovers the longitude, so a pole is given longitude 0 instead, and
        // a latitude past the pole is an error.
        if (s < kHalfPi) {
            const double sp = std::sin(phi);
            lam = rho * std::atan2(x, y) * std::sqrt(1 - es * sp * sp) / std::cos(phi);
        } else if (std::fabs(s - kHalfPi) <= 1e-10) {
            lam = 0;
        } else {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
        }
    } else {
        y = cphi1_ - y;
        const double rho = std::hypot(x, y);
        phi = cphi1_ + phi1_ - rho;
        if (std::fabs(phi) > kHalfPi) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
        } else if (std::fabs(std::fabs(phi) - kHalfPi) <= 1e-10) {
            lam = 0;
        } else {
            lam = rho * std::atan2(x, y) / std::cos(phi);
        }
    }
}

// Bonne with its parallel fixed at the north pole. On the sphere the radius is then the distance
// from the pole: the equator has rho = 1.5708, and a longitude of 90° is drawn at an angle of 1
// radian. The constructor must prepare again because Bonne's own constructor has already prepared
// for 30°.
TGIS_CSProjWerner::TGIS_CSProjWerner(int code, std::string name) : TGIS_CSProjBonne(code, std::move(name))
{
    ParameterSet = CSPROJ_BITS_0_3;
    StandardParallel_1 = kHalfPi;
    TGIS_CSProjBonne::Prepare();
}

// Equidistant conic

TGIS_CSProjEquidistantConic::TGIS_CSProjEquidistantConic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, kBits0To5, true, true})
{
    StandardParallel_1 = 20 * kDeg;
    StandardParallel_2 = 60 * kDeg;
    TGIS_CSProjEquidistantConic::Prepare();
}

void TGIS_CSProjEquidistantConic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double phi1 = StandardParallel_1;
    const double phi2 = StandardParallel_2;
    if (std::fabs(phi1 + phi2) < 1e-10) {
        PrepareFailed(CSPROJ_ERR_CONIC_PARALLELS);
        return;
    }
    en_ = enfn(es);
    double sinphi = std::sin(phi1);
    double cosphi = std::cos(phi1);
    n_ = sinphi;
    const bool secant = std::fabs(phi1 - phi2) >= 1e-10;
    ellipsoid_ = es > 0;
    if (ellipsoid_) {
        const double m1 = msfn(sinphi, cosphi, es);
        const double ml1 = mlfn(phi1, sinphi, cosphi, en_);
        if (secant) {
            sinphi = std::sin(phi2);
            cosphi = std::cos(phi2);
            // The cone constant is the change in parallel radius divided by the meridian distance
            // between the parallels, which keeps both at true length.
            n_ = (m1 - msfn(sinphi, cosphi, es)) / (mlfn(phi2, sinphi, cosphi, en_) - ml1);
        }
        c_ = ml1 + m1 / n_;
        rho0_ = c_ - mlfn(phi0, std::sin(phi0), std::cos(phi0), en_);
    } else {
        if (secant)
            n_ = (cosphi - std::cos(phi2)) / (phi2 - phi1);
        // cos(phi1) is that of the first parallel in both cases. For 20° and 60°, n_ = 0.4397 /
        // 0.6981 = 0.6298 and c_ = 0.3491 + 1.4921 = 1.841, so the pole is an arc of radius 0.270,
        // not a point.
        c_ = phi1 + std::cos(phi1) / n_;
        rho0_ = c_ - phi0;
    }
}

void TGIS_CSProjEquidistantConic::Forward()
{
    const double rho = c_ - (ellipsoid_ ? mlfn(phi, std::sin(phi), std::cos(phi), en_) : phi);
    lam *= n_;
    x = rho * std::sin(lam);
    y = rho0_ - rho * std::cos(lam);
}

void TGIS_CSProjEquidistantConic::Inverse()
{
    y = rho0_ - y;
    double rho = std::hypot(x, y);
    if (rho == 0) {
        lam = 0;
        phi = n_ > 0 ? kHalfPi : -kHalfPi;
        return;
    }
    if (n_ < 0) {
        rho = -rho;
        x = -x;
        y = -y;
    }
    // c_ − rho is the meridian distance from the equator. On the sphere that is already the
    // latitude, while the ellipsoid still needs inv_mlfn.
    phi = c_ - rho;
    if (ellipsoid_)
        phi = inv_mlfn(phi, es, en_);
    lam = std::atan2(x, y) / n_;
}

// Lambert conformal conic

TGIS_CSProjLambertConformalConic::TGIS_CSProjLambertConformalConic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, kBits0To5 | CSProjParameterBit(csScaleFactor), true, true})
{
    StandardParallel_1 = 20 * kDeg;
    StandardParallel_2 = 60 * kDeg;
    TGIS_CSProjLambertConformalConic::Prepare();
}

void TGIS_CSProjLambertConformalConic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    const double phi1 = StandardParallel_1;
    const double phi2 = StandardParallel_2;
    if (std::fabs(phi1 + phi2) < 1e-10) {
        PrepareFailed(CSPROJ_ERR_CONIC_PARALLELS);
        return;
    }
    // A cone whose parallel is a pole has no finite constant: m1 and t1 are
    // both 0 there, and c = m1·t1^−n / n is 0·∞.
    if (!(std::fabs(phi1) < kHalfPi - 1e-10) || !(std::fabs(phi2) < kHalfPi - 1e-10)) {
        // The tests are written as !(a < b) so that a NaN parallel is refused too.
        PrepareFailed(CSPROJ_ERR_PARALLEL_90);
        return;
    }
    double sinphi = std::sin(phi1);
    double cosphi = std::cos(phi1);
    n_ = sinphi;
    const bool secant = std::fabs(phi1 - phi2) >= 1e-10;
    const bool atPole = std::fabs(std::fabs(phi0) - kHalfPi) < 1e-10;
    if (es != 0) {
        const double m1 = msfn(sinphi, cosphi, es);
        // Despite its name, ml1 holds a tsfn value here, not a meridian length.
        const double ml1 = tsfn(phi1, sinphi, e);
        if (secant) {
            sinphi = std::sin(phi2);
            cosphi = std::cos(phi2);
            n_ = std::log(m1 / msfn(sinphi, cosphi, es)) / std::log(ml1 / tsfn(phi2, sinphi, e));
        }
        c_ = m1 * std::pow(ml1, -n_) / n_;
        rho0_ = atPole ? 0 : c_ * std::pow(tsfn(phi0, std::sin(phi0), e), n_);
    } else {
        // For 20° and 60° this gives ln(1.8794) / ln(2.6132) = 0.6310 / 0.9606 = 0.657.
        if (secant)
            n_ = std::log(cosphi / std::cos(phi2)) /
                 std::log(std::tan(kQuarterPi + 0.5 * phi2) / std::tan(kQuarterPi + 0.5 * phi1));
        c_ = cosphi * std::pow(std::tan(kQuarterPi + 0.5 * phi1), n_) / n_;
        rho0_ = atPole ? 0 : c_ * std::pow(std::tan(kQuarterPi + 0.5 * phi0), -n_);
    }
}

void TGIS_CSProjLambertConformalConic::Forward()
{
    double rho;
    if (std::fabs(std::fabs(phi) - kHalfPi) < 1e-10) {
        // The pole on the cone's own side is the apex, with radius 0. The opposite pole lies at
        // infinity and is refused.
        if (phi * n_ <= 0) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        rho = 0;
    } else {
        rho = c_ *
              (es != 0 ? std::pow(tsfn(phi, std::sin(phi), e), n_) : std::pow(std::tan(kQuarterPi + 0.5 * phi), -n_));
    }
    lam *= n_;
    x = k0 * (rho * std::sin(lam));
    y = k0 * (rho0_ - rho * std::cos(lam));
}

void TGIS_CSProjLambertConformalConic::Inverse()
{
    // The scale factor was applied last in Forward, so it has to come off before rho0_ is used.
    x /= k0;
    y = rho0_ - y / k0;
    double rho = std::hypot(x, y);
    if (rho == 0) {
        lam = 0;
        phi = n_ > 0 ? kHalfPi : -kHalfPi;
        return;
    }
    // c_ has the sign of n_, so negating rho keeps rho / c_ positive. A negative base with a
    // fractional exponent would give NaN.
    if (n_ < 0) {
        rho = -rho;
        x = -x;
        y = -y;
    }
    if (es != 0) {
        phi = phi2Newton(std::pow(rho / c_, 1 / n_), e);
        if (phi == CSPROJ_HUGE) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
    } else {
        phi = 2 * std::atan(std::pow(c_ / rho, 1 / n_)) - kHalfPi;
    }
    lam = std::atan2(x, y) / n_;
}

// Euler family

TGIS_CSProjEuler::TGIS_CSProjEuler(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, kBits0To5})
{
    SetKind(0, 30, 60);
}

// Overwrites both parallels, then prepares. Derived constructors call it after the base
// constructor has already prepared kind 0, so the last call decides the constants.
void TGIS_CSProjEuler::SetKind(int kind, double parallel1Degrees, double parallel2Degrees)
{
    Kind = kind;
    StandardParallel_1 = parallel1Degrees * kDeg;
    StandardParallel_2 = parallel2Degrees * kDeg;
    TGIS_CSProjEuler::Prepare();
}

void TGIS_CSProjEuler::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double p1 = StandardParallel_1;
    const double p2 = StandardParallel_2;
    // del is half the spread of the parallels and sig_ their mean. The formulas below use del only
    // in even expressions, so swapping the parallels changes nothing.
    double del = 0.5 * (p2 - p1);
    sig_ = 0.5 * (p2 + p1);
    // Both values end up in denominators, directly or through a tangent. Equal parallels are
    // therefore refused here, whereas the other two-parallel cones accept them as tangent.
    if (std::fabs(del) < 1e-7 || std::fabs(sig_) < 1e-7) {
        PrepareFailed(CSPROJ_ERR_EULER_1);
        return;
    }
    switch (Kind) {
    case 0: // Euler
        n_ = std::sin(sig_) * std::sin(del) / del;
        // n_ needs the full del, so the halving for rhoc_ must come after it.
        del *= 0.5;
        rhoc_ = del / (std::tan(del) * std::tan(sig_)) + sig_;
        rho0_ = rhoc_ - phi0;
        break;
    case 1: // Murdoch I
        rhoc_ = std::sin(del) / (del * std::tan(sig_)) + sig_;
        rho0_ = rhoc_ - phi0;
        n_ = std::sin(sig_);
        break;
    case 2: { // Murdoch II
        const double cs = std::sqrt(std::cos(del));
        rhoc_ = cs / std::tan(sig_);
        rho0_ = rhoc_ + std::tan(sig_ - phi0);
        n_ = std::sin(sig_) * cs;
        break;
    }
    case 3: // Murdoch III
        rhoc_ = del / (std::tan(sig_) * std::tan(del)) + sig_;
        rho0_ = rhoc_ - phi0;
        n_ = std::sin(sig_) * std::sin(del) * std::tan(del) / (del * del);
        break;
    case 4: // perspective conic
        n_ = std::sin(sig_);
        c2_ = std::cos(del);
        c1_ = 1 / std::tan(sig_);
        // The tangent in rho0_ is singular 90° from sig_. With sig_ = 37.5°, a phi0 of −60° is
        // 97.5° away and is refused.
        if (std::fabs(phi0 - sig_) - 1e-10 >= kHalfPi) {
            PrepareFailed(CSPROJ_ERR_EULER_2);
            return;
        }
        rho0_ = c2_ * (c1_ - std::tan(phi0 - sig_));
        break;
    case 5: { // Tissot
        n_ = std::sin(sig_);
        const double cs = std::cos(del);
        rhoc_ = n_ / cs + cs / n_;
        rho0_ = std::sqrt((rhoc_ - 2 * std::sin(phi0)) / n_);
        break;
    }
    // Takes kind 6 and every other number not listed above.
    default: { // Vitkovsky I
        const double cs = std::tan(del);
        n_ = cs * std::sin(sig_) / del;
        rhoc_ = del / (cs * std::tan(sig_)) + sig_;
        rho0_ = rhoc_ - phi0;
        break;
    }
    }
}

void TGIS_CSProjEuler::Forward()
{
    double rho;
    if (Kind == 2) {
        rho = rhoc_ + std::tan(sig_ - phi);
    } else if (Kind == 4) {
        // Only the side away from the apex is tested, where the tangent runs off to infinity. For
        // sig_ = 37.5° this refuses latitudes of −52.5° and below.
        if ((sig_ > 0 && phi <= sig_ - kHalfPi) || (sig_ < 0 && phi >= sig_ + kHalfPi)) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        rho = c2_ * (c1_ - std::tan(phi - sig_));
    } else {
        rho = rhoc_ - phi;
    }
    lam *= n_;
    x = rho * std::sin(lam);
    y = rho0_ - rho * std::cos(lam);
}

void TGIS_CSProjEuler::Inverse()
{
    y = rho0_ - y;
    double rho = std::hypot(x, y);
    if (n_ < 0) {
        rho = -rho;
        x = -x;
        y = -y;
    }
    // The apex needs no special case: atan2(0, 0) is 0, and the latitude formulas below stay
    // finite at zero radius.
    lam = std::atan2(x, y) / n_;
    if (Kind == 2)
        phi = sig_ - std::atan(rho - rhoc_);
    else if (Kind == 4)
        phi = std::atan(c1_ - rho / c2_) + sig_;
    else
        phi = rhoc_ - rho;
}

TGIS_CSProjTissot::TGIS_CSProjTissot(int code, std::string name) : TGIS_CSProjEuler(code, std::move(name))
{
    SetKind(5, 29.5, 45.5);
}
TGIS_CSProjMurdoch_I::TGIS_CSProjMurdoch_I(int code, std::string name) : TGIS_CSProjEuler(code, std::move(name))
{
    SetKind(1, 29.5, 45.5);
}
TGIS_CSProjMurdoch_II::TGIS_CSProjMurdoch_II(int code, std::string name) : TGIS_CSProjEuler(code, std::move(name))
{
    SetKind(2, 29.5, 45.5);
}
TGIS_CSProjMurdoch_III::TGIS_CSProjMurdoch_III(int code, std::string name) : TGIS_CSProjEuler(code, std::move(name))
{
    SetKind(3, 29.5, 45.5);
}
TGIS_CSProjVitkovsky_I::TGIS_CSProjVitkovsky_I(int code, std::string name) : TGIS_CSProjEuler(code, std::move(name))
{
    // The larger parallel comes first, so del is −15°. tan(del) / del is still positive, giving n_
    // = 0.7071 · 1.0235 = 0.724.
    SetKind(6, 60, 30);
}
TGIS_CSProjPerspectiveConic::TGIS_CSProjPerspectiveConic(int code, std::string name)
    : TGIS_CSProjEuler(code, std::move(name))
{
    SetKind(4, 29.5, 45.5);
}

// American polyconic

TGIS_CSProjPolyconicAmerican::TGIS_CSProjPolyconicAmerican(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, CSPROJ_BITS_0_3, true, true})
{
    TGIS_CSProjPolyconicAmerican::Prepare();
}

void TGIS_CSProjPolyconicAmerican::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    // Forward and Inverse use spherical formulas only, so the eccentricity is dropped for this
    // object.
    es = 0;
    ml0_ = -phi0;
}

void TGIS_CSProjPolyconicAmerican::Forward()
{
    // The equator is a straight line, since its arc radius, the cotangent, is infinite.
    if (std::fabs(phi) <= 1e-10) {
        x = lam;
        y = ml0_;
    } else {
        // Every other parallel is an arc of its own cone, with radius cot(phi). For phi = lam =
        // 30° and phi0 = 0, E = 0.2618, x = 0.2588 · 1.7321 = 0.448 and y = 0.5236 + 0.0590 =
        // 0.583.
        const double cot = 1 / std::tan(phi);
        const double E = lam * std::sin(phi);
        x = std::sin(E) * cot;
        y = phi - phi0 + cot * (1 - std::cos(E));
    }
}

void TGIS_CSProjPolyconicAmerican::Inverse()
{
    y = phi0 + y;
    if (std::fabs(y) <= 1e-10) {
        lam = x;
        phi = 0;
        return;
    }
    // Newton's method starts from y, which is already exact on the central meridian: with x = 0
    // the first correction is 0.
    phi = y;
    const double b = x * x + y * y;
    int i = 0;
    for (; i < 10; ++i) {
        const double tp = std::tan(phi);
        const double d = (y * (phi * tp + 1) - phi - 0.5 * (phi * phi + b) * tp) / ((phi - y) / tp - 1);
        phi -= d;
        if (std::fabs(d) < 1e-10)
            break;
    }
    if (i >= 9) { // the tenth step reached
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // x · tan(phi) is sin(E) from Forward, so asin returns E, limited to ±90°, and dividing by
    // sin(phi) gives the longitude.
    lam = std::asin(x * std::tan(phi)) / std::sin(phi);
}
