/*
 * Implements three oblique conformal projections: Hotine's in three variants, the Swiss one and
 * the New Zealand map grid. Forward turns lam and phi into x and y, and Inverse goes back, in both
 * cases through members of the object rather than arguments. The Hotine and Swiss classes first
 * reduce their parameters to constants in Prepare, which has to run again after a parameter
 * changes. The Hotine variants share one Forward and Inverse and differ in how the centre line is
 * given and where u is counted from. Iterations that do not converge are reported through
 * ErrorNumber.
 */
#include "crs/crs_proj_oblique_mercator.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kTol = 1e-7;
// The tighter limit, for checking parameters and ending the Newton steps of the map grid; kTol
// decides what counts as a pole or as the equator.
constexpr double kEps = 1e-10;
// There is no central meridian in the set, since Prepare derives lam0 from the two points.
constexpr TGIS_CSProjParameterSet kTwoPointSet =
    CSProjParameterBit(csLatitudeOfOrigin) | CSProjParameterBit(csFalseEasting) | CSProjParameterBit(csFalseNorthing) |
    CSProjParameterBit(csScaleFactor) | CSProjParameterBit(csLongitudeOfPoint_1) |
    CSProjParameterBit(csLatitudeOfPoint_1) | CSProjParameterBit(csLongitudeOfPoint_2) |
    CSProjParameterBit(csLatitudeOfPoint_2);
} // namespace

// Hotine oblique Mercator

TGIS_CSProjHotineObliqueMercatorTwoPoint::TGIS_CSProjHotineObliqueMercatorTwoPoint(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, kTwoPointSet, true, true})
{
    // The defaults have to pass the checks in Prepare: two different latitudes, the first off the
    // equator, and none at a pole.
    LatitudeOfOrigin = 45 * kDeg;
    LongitudeOfPoint_1 = 180 * kDeg;
    LatitudeOfPoint_1 = 80 * kDeg;
    LongitudeOfPoint_2 = 0;
    LatitudeOfPoint_2 = 60 * kDeg;
    TGIS_CSProjHotineObliqueMercatorTwoPoint::Prepare();
}

void TGIS_CSProjHotineObliqueMercatorTwoPoint::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    double lamc = 0, alpha = 0, gamma = 0;
    double lam1 = 0, phi1 = 0, lam2 = 0, phi2 = 0;
    double p0 = 0;
    if (azimuthMode_) {
        lamc = LongitudeOfCenter;
        p0 = LatitudeOfCenter;
        alpha = Azimuth;
        // At a pole or beyond it (which the base refuses as a latitude, with
        // a number that is not this family's).
        if (!(std::fabs(p0) < kHalfPi - kEps)) {
            PrepareFailed(CSPROJ_ERR_OBLIQUE);
            return;
        }
    } else {
        p0 = LatitudeOfOrigin;
        lam1 = LongitudeOfPoint_1;
        phi1 = LatitudeOfPoint_1;
        lam2 = LongitudeOfPoint_2;
        phi2 = LatitudeOfPoint_2;
        const auto atOrBeyondPole = [](double phi) { return !(std::fabs(phi) < kHalfPi - kEps); };
        // Equal latitudes make l equal to h below, and p, which is then zero, is a divisor in
        // lam0.
        if (std::fabs(phi1 - phi2) <= kEps || std::fabs(phi1) <= kEps || atOrBeyondPole(phi1) || atOrBeyondPole(p0) ||
            atOrBeyondPole(phi2)) {
            PrepareFailed(CSPROJ_ERR_OBLIQUE);
            return;
        }
    }
    phi0 = p0;
    const double com = es > 0 ? std::sqrt(one_es) : 1;
    double d, f;
    double bigF; // Snyder's F = D + √(D² − 1), before el takes the tsfn factor
    // Both branches yield the same constants for the centre: bl_, al_, el_ and d.
    if (std::fabs(phi0) > kTol) {
        const double sinph0 = std::sin(phi0);
        const double cosph0 = std::cos(phi0);
        if (es != 0) {
            const double con = 1 - es * sinph0 * sinph0;
            const double cos2 = cosph0 * cosph0;
            bl_ = std::sqrt(1 + es * cos2 * cos2 / one_es);
            al_ = bl_ * k0 * com / con;
            d = bl_ * com / (cosph0 * std::sqrt(con));
        } else {
            bl_ = 1;
            al_ = k0;
            d = 1 / cosph0;
        }
        f = d * d - 1;
        // d is 1 at the equator and grows towards the poles, so a negative value can only be
        // rounding, and the root must not see it.
        if (f <= 0) {
            f = 0;
        } else {
            f = std::sqrt(f);
            if (phi0 < 0)
                f = -f;
        }
        el_ = f + d;
        // Kept apart because the next step scales el_. On a sphere with phi0 = 45°, d is 1.41421
        // and f is 1, so bigF is 2.41421; el_ then becomes 2.41421 · tan 22.5° = 1.
        bigF = el_;
        el_ *= es != 0 ? std::pow(tsfn(phi0, sinph0, e), bl_) : std::tan(0.5 * (kHalfPi - phi0));
    } else {
        // What the general formulas give at phi0 = 0, where d is 1 and f is 0.
        bl_ = 1 / com;
        al_ = k0;
        el_ = d = f = bigF = 1;
    }
    // aasin reports an argument beyond 1 through ErrorNumber; here that is
    // a centre line the parameters cannot give.
    const int before = ErrorNumber;
    // Cleared so that an error left from before is not taken for one of the arcsines below. The
    // old value is put back once they have passed.
    ErrorNumber = 0;
    if (azimuthMode_) {
        gamma = aasin(std::sin(alpha) / d);
        // Half of bigF − 1 / bigF is f again, as (d + f)(d − f) = 1. On a sphere with centre
        // latitude and azimuth of 45°, gamma is asin(0.5) = 30° and lam0 lies asin(0.57735), about
        // 35.26°, west of the centre.
        lam0 = lamc - aasin(0.5 * (bigF - 1 / bigF) * std::tan(gamma)) / bl_;
    } else {
        const double h = es != 0 ? std::pow(tsfn(phi1, std::sin(phi1), e), bl_) : std::tan(0.5 * (kHalfPi - phi1));
        const double l = es != 0 ? std::pow(tsfn(phi2, std::sin(phi2), e), bl_) : std::tan(0.5 * (kHalfPi - phi2));
        f = el_ / h;
        const double p = (l - h) / (l + h);
        const double j = (el_ * el_ - l * h) / (el_ * el_ + l * h);
        // Brings the second point within half a turn of the first, so that the mean below falls
        // between them on the short side. With 170° and −170° the latter becomes 190° and the mean
        // 180° instead of 0°.
        if (lam1 - lam2 < -kPi)
            lam2 -= 2 * kPi;
        else if (lam1 - lam2 > kPi)
            lam2 += 2 * kPi;
        lam0 = adjlon(0.5 * (lam1 + lam2) - std::atan(j * std::tan(0.5 * bl_ * (lam1 - lam2)) / p) / bl_);
        gamma = std::atan(2 * std::sin(bl_ * adjlon(lam1 - lam0)) / (f - 1 / f));
        // Beyond 1 in magnitude the sine has no angle, and the check below then refuses the two
        // points.
        alpha = aasin(d * std::sin(gamma));
    }
    if (ErrorNumber == CSPROJ_ERR_ASIN_ACOS) {
        PrepareFailed(CSPROJ_ERR_OBLIQUE);
        return;
    }
    ErrorNumber = before;
    singam_ = std::sin(gamma);
    cosgam_ = std::cos(gamma);
    sinal_ = std::sin(alpha);
    cosal_ = std::cos(alpha);
    arb_ = al_ / bl_;
    bra_ = bl_ / al_;
    // Distance along the centre line from the natural origin, where u starts, to the chosen
    // centre; it takes the sign of phi0. Forward subtracts it and Inverse adds it back.
    u0_ = std::fabs(arb_ * std::atan(std::sqrt(std::fmax(0.0, d * d - 1)) / cosal_));
    if (phi0 < 0)
        u0_ = -u0_;
}

namespace {
// The isometric latitude ψ = asinh(tan φ) − e·atanh(e·sin φ), so that
// tsfn(φ)^B = exp(−B·ψ): one exponential and two logarithms where tsfn and
// its power took a tangent and two powers. The first term is
// ln((1 + |sin φ|)/cos φ) with the sign of φ, exact near either pole.
double IsometricLatitude(double phi, double e)
{
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double conformal = std::log((1 + std::fabs(s)) / c);
    return (phi < 0 ? -conformal : conformal) - e * std::atanh(e * s);
}
} // namespace

void TGIS_CSProjHotineObliqueMercatorTwoPoint::Forward()
{
    const double vl = std::sin(bl_ * lam);
    double ul, us;
    // Within 1e-7 radians of a pole q runs to infinity or zero, so the limits of ul and us are
    // used instead.
    if (std::fabs(std::fabs(phi) - kHalfPi) > kTol) {
        const double q =
            es != 0 ? el_ * std::exp(bl_ * IsometricLatitude(phi, e)) : el_ / std::tan(0.5 * (kHalfPi - phi));
        const double s = 0.5 * (q - 1 / q);
        ul = 2 * (s * singam_ - vl * cosgam_) / (q + 1 / q);
        const double c = std::cos(bl_ * lam);
        if (std::fabs(c) < kEps) {
            us = al_ * bl_ * lam;
        } else {
            us = arb_ * std::atan((s * cosgam_ + vl * singam_) / c);
            // The arctangent covers only half a turn. With s = 0 and gamma = 90°, an angle bl_ *
            // lam of 100° comes out as −80°, and adding π restores 100°.
            if (c < 0)
                us += kPi * arb_;
        }
    } else {
        ul = phi < 0 ? -singam_ : singam_;
        us = arb_ * phi;
    }
    // At ±1 the logarithm below is infinite: such a point has no finite place on the plane.
    if (std::fabs(std::fabs(ul) - 1) <= kTol) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double vs = 0.5 * arb_ * std::log((1 - ul) / (1 + ul));
    const double u = us - u0_;
    // Turns the skewed axes by the azimuth. Inverse applies the transposed rotation after adding
    // the offsets, so the two have to change together.
    x = vs * cosal_ + u * sinal_ - offsetX_;
    y = u * cosal_ - vs * sinal_ - offsetY_;
}

void TGIS_CSProjHotineObliqueMercatorTwoPoint::Inverse()
{
    x += offsetX_;
    y += offsetY_;
    const double us = y * cosal_ + x * sinal_ + u0_;
    const double vs = x * cosal_ - y * sinal_;
    const double q = std::exp(-bra_ * vs);
    const double s = 0.5 * (q - 1 / q);
    const double vl = std::sin(bra_ * us);
    const double ul = 2 * (vl * cosgam_ + s * singam_) / (q + 1 / q);
    if (std::fabs(std::fabs(ul) - 1) < kTol) {
        // All meridians meet here, so the longitude is free and is set to that of lam0.
        lam = 0;
        phi = ul < 0 ? -kHalfPi : kHalfPi;
        return;
    }
    const double t = el_ / std::sqrt((1 + ul) / (1 - ul));
    if (es != 0) {
        // The power undoes the exponent bl_ that Prepare and Forward apply to the tsfn value;
        // CSPROJ_HUGE is the sign of an iteration that failed.
        phi = phi2Newton(std::pow(t, 1 / bl_), e);
        if (phi == CSPROJ_HUGE) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
    } else {
        phi = kHalfPi - 2 * std::atan(t);
    }
    lam = -std::atan2(s * cosgam_ - vl * singam_, std::cos(bra_ * us)) / bl_;
}

TGIS_CSProjHotineObliqueMercatorAzimuthCenter::TGIS_CSProjHotineObliqueMercatorAzimuthCenter(int code, std::string name)
    : TGIS_CSProjHotineObliqueMercatorTwoPoint(code, std::move(name))
{
    ParameterSet = CSProjParameterBit(csCentralMeridian) | CSProjParameterBit(csFalseEasting) |
                   CSProjParameterBit(csFalseNorthing) | CSProjParameterBit(csScaleFactor) |
                   CSProjParameterBit(csLongitudeOfCenter) | CSProjParameterBit(csLatitudeOfCenter) |
                   CSProjParameterBit(csAzimuth);
    LongitudeOfCenter = 0;
    LatitudeOfCenter = 45 * kDeg;
    Azimuth = 45 * kDeg;
    // The base constructor has already prepared the object in two-point mode, so the constants are
    // computed anew after the switch.
    azimuthMode_ = true;
    TGIS_CSProjHotineObliqueMercatorTwoPoint::Prepare();
}

TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin::TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin(
    int code, std::string name)
    : TGIS_CSProjHotineObliqueMercatorAzimuthCenter(code, std::move(name))
{
    ParameterSet &= ~CSProjParameterBit(csCentralMeridian);
    TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin::Prepare();
}

void TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin::Prepare()
{
    // Forward subtracts the offsets, so those of an earlier Prepare would distort the measurement
    // below.
    offsetX_ = offsetY_ = 0;
    TGIS_CSProjHotineObliqueMercatorTwoPoint::Prepare();
    // After a refused parameter the constants are not complete, and projecting the centre with
    // them would mean nothing.
    if (!Prepared())
        return;
    // The centre's offsets, measured while u0 is in place (so they come out
    // zero), then u0 dropped: the natural-origin variant.
    const int before = ErrorNumber;
    Project({LongitudeOfCenter, LatitudeOfCenter});
    if (ErrorNumber == 0) {
        offsetX_ = x;
        offsetY_ = y;
    }
    ErrorNumber = before;
    // Has to come after the measurement. From here on u is counted from the natural origin in both
    // directions, since Inverse reads the same member.
    u0_ = 0;
}

// Swiss oblique Mercator

TGIS_CSProjSwissObliqueMercator::TGIS_CSProjSwissObliqueMercator(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_BITS_0_3 | CSProjParameterBit(csScaleFactor), true, true})
{
    IsStandard = false;
    CentralMeridian = 7.4395375 * kDeg;
    LatitudeOfOrigin = 46.952191667 * kDeg;
    // The Swiss grid's projected origin (EPSG 21781): E 600000, N 200000.
    FalseEasting = 600000;
    FalseNorthing = 200000;
    TGIS_CSProjSwissObliqueMercator::Prepare();
}

// Sets up a sphere that stands in for the ellipsoid around the origin. With es = 0 the two
// coincide: c_ is 1, phip0 equals phi0 and k_ is 0.
void TGIS_CSProjSwissObliqueMercator::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    hlfE_ = 0.5 * e;
    double cp = std::cos(phi0);
    cp *= cp;
    c_ = std::sqrt(1 + es * cp * cp * rone_es);
    sinp0_ = std::sin(phi0) / c_;
    const double phip0 = aasin(sinp0_);
    cosp0_ = std::cos(phip0);
    const double sp = std::sin(phi0) * e;
    // Chosen so that Forward takes phi0 exactly to phip0 on the sphere.
    k_ = std::log(std::tan(kQuarterPi + 0.5 * phip0)) -
         c_ * (std::log(std::tan(kQuarterPi + 0.5 * phi0)) - hlfE_ * std::log((1 + sp) / (1 - sp)));
    kR_ = k0 * std::sqrt(one_es) / (1 - sp * sp);
}

void TGIS_CSProjSwissObliqueMercator::Forward()
{
    const double sp = e * std::sin(phi);
    const double phip =
        2 * std::atan(std::exp(
                c_ * (std::log(std::tan(kQuarterPi + 0.5 * phi)) - hlfE_ * std::log((1 + sp) / (1 - sp))) + k_)) -
        kHalfPi;
    const double lamp = c_ * lam;
    const double cp = std::cos(phip);
    // Tilts the sphere so that the origin falls on its new equator: with phip = phip0 and lamp = 0
    // the two products cancel, and x and y are both 0.
    const double phipp = aasin(cosp0_ * std::sin(phip) - sinp0_ * cp * std::cos(lamp));
    const double lampp = aasin(cp * std::sin(lamp) / std::cos(phipp));
    x = kR_ * lampp;
    y = kR_ * std::log(std::tan(kQuarterPi + 0.5 * phipp));
}

void TGIS_CSProjSwissObliqueMercator::Inverse()
{
    const double phipp = 2 * (std::atan(std::exp(y / kR_)) - kQuarterPi);
    const double lampp = x / kR_;
    const double cp = std::cos(phipp);
    const double phip = aasin(cosp0_ * std::sin(phipp) + sinp0_ * cp * std::cos(lampp));
    const double lamp = aasin(cp * std::sin(lampp) / std::cos(phip));
    // The part of the latitude equation that does not depend on phi, so it stays outside the
    // Newton loop.
    const double con = (k_ - std::log(std::tan(kQuarterPi + 0.5 * phip))) / c_;
    phi = phip;
    // A break on the last permitted step still leaves i at 1, so i reaches 0 only when no
    // correction was small enough.
    int i = 6;
    for (; i > 0; --i) {
        const double esp = e * std::sin(phi);
        const double delp =
            (con + std::log(std::tan(kQuarterPi + 0.5 * phi)) - hlfE_ * std::log((1 + esp) / (1 - esp))) *
            (1 - esp * esp) * std::cos(phi) * rone_es;
        phi -= delp;
        if (std::fabs(delp) < 1e-10)
            break;
    }
    if (i == 0) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    lam = lamp / c_;
}

// New Zealand map grid

namespace {
constexpr double kSec5 = 2.0626480624709636;   // radians to units of 1e5 arc seconds
constexpr double kRadSec5 = 0.484813681109536; // the reverse
constexpr TGIS_CSComplex kNzB[] = {{0.7557853228, 0.0},       {0.249204646, 0.003371507}, {-0.001541739, 0.04105856},
                                   {-0.10162907, 0.01727609}, {-0.26623489, -0.36249218}, {-0.6870983, -1.1651967}};
// Latitude difference to the real part of the complex plane; kNzPhi is the series back. The
// leading coefficients are reciprocal: 0.6399175073 · 1.5627014243 is 1 within rounding.
constexpr double kNzPsi[] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                             -0.0055161,   0.0026906,     -0.001333,   0.00067,     -0.00034};
constexpr double kNzPhi[] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                             0.007317,     0.0122,       0.00394,     -0.0013};

// Evaluates c[0] + c[1]·z + … from the highest coefficient down: for 1, 2, 3 and z = 2 it goes 3,
// 8, 17. The length comes from the array, so a series can grow without a change here.
template <size_t N>
double Horner(const double (&c)[N], double z)
{
    double r = c[N - 1];
    for (size_t i = N - 1; i > 0; --i)
        r = c[i - 1] + z * r;
    return r;
}
} // namespace

// The parameter set is empty: the origin and false coordinates assigned here are the definition of
// the grid.
TGIS_CSProjNewZealandMapGrid::TGIS_CSProjNewZealandMapGrid(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, 0, true, true})
{
    IsStandard = false;
    CentralMeridian = 173 * kDeg;
    LatitudeOfOrigin = -41 * kDeg;
    FalseEasting = 2510000;
    FalseNorthing = 6023150;
}

void TGIS_CSProjNewZealandMapGrid::Forward()
{
    // In units of 1e5 arc seconds: one degree north of phi0 gives 0.036.
    const double d = (phi - phi0) * kSec5;
    // The series has no constant term, hence the factor d. North is the real part and east the
    // imaginary one, which is why x and y are taken crosswise below.
    TGIS_CSComplex p{d * Horner(kNzPsi, d), lam};
    p = zpoly1(p, kNzB, 5);
    x = p.i;
    y = p.r;
}

void TGIS_CSProjNewZealandMapGrid::Inverse()
{
    // Newton's method in the complex plane, started from the plane coordinates themselves.
    TGIS_CSComplex p{y, x};
    int n = 20;
    for (; n > 0; --n) {
        TGIS_CSComplex fp;
        TGIS_CSComplex f = zpolyd1(p, kNzB, 5, &fp);
        f.r -= y;
        f.i -= x;
        const double den = fp.r * fp.r + fp.i * fp.i;
        // The step −f / f′, written out as f times the conjugate of f′ over its squared magnitude.
        const double dr = -(f.r * fp.r + f.i * fp.i) / den;
        const double di = -(f.i * fp.r - f.r * fp.i) / den;
        p.r += dr;
        p.i += di;
        if (std::fabs(dr) + std::fabs(di) <= kEps)
            break;
    }
    if (n == 0) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    lam = p.i;
    // The real part goes through the reverse series and back to radians, while the imaginary part
    // already is the longitude difference.
    phi = phi0 + p.r * Horner(kNzPhi, p.r) * kRadSec5;
}
