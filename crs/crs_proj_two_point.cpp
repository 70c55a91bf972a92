/*
 * Maps longitude and latitude to plane coordinates, and back where an inverse exists, with
 * spherical formulas that use no eccentricity. Prepare turns the public parameters into stored
 * constants; Forward then reads lam and phi and writes x and y, and Inverse goes the other way.
 * Both work from those constants, so a changed parameter has no effect on them until Prepare runs
 * again. Each Prepare here calls the base one first and only then sets its own values, so that
 * lam0 or k0 is not overwritten. Unusable parameters are reported through PrepareFailed, and a
 * point that cannot be mapped through ErrorNumber.
 */
#include "crs/crs_proj_two_point.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kDeg = std::numbers::pi / 180;
} // namespace

// Two-point equidistant

TGIS_CSProjEquidistantTwoPoint::TGIS_CSProjEquidistantTwoPoint(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_TWO_POINTS})
{
    LatitudeOfOrigin = 45 * kDeg;
    LongitudeOfPoint_1 = 180 * kDeg;
    LatitudeOfPoint_1 = 80 * kDeg;
    LongitudeOfPoint_2 = 0;
    LatitudeOfPoint_2 = 60 * kDeg;
    TGIS_CSProjEquidistantTwoPoint::Prepare();
}

// Derives the great circle through the two points and the rotation from it back to geographic
// axes. The default points, 80°N 180° and 60°N 0°, face each other across the pole: their distance
// is 10° + 30° = 40°, so they land at x = −20° and +20° in radians.
void TGIS_CSProjEquidistantTwoPoint::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    const double phi_1 = LatitudeOfPoint_1, lam_1 = LongitudeOfPoint_1;
    const double phi_2 = LatitudeOfPoint_2, lam_2 = LongitudeOfPoint_2;
    // Identical points would make the distance zero, and both rhshz0_ and r2z0_ divide by a term
    // that vanishes with it.
    if (phi_1 == phi_2 && lam_1 == lam_2) {
        PrepareFailed(CSPROJ_ERR_TWO_POINTS);
        return;
    }
    lam0 = adjlon(0.5 * (lam_1 + lam_2));
    dlam2_ = adjlon(lam_2 - lam_1);
    cp1_ = std::cos(phi_1);
    cp2_ = std::cos(phi_2);
    sp1_ = std::sin(phi_1);
    sp2_ = std::sin(phi_2);
    cs_ = cp1_ * sp2_;
    sc_ = sp1_ * cp2_;
    ccs_ = cp1_ * cp2_ * std::sin(dlam2_);
    z02_ = aacos(sp1_ * sp2_ + cp1_ * cp2_ * std::cos(dlam2_));
    hz0_ = 0.5 * z02_;
    // Azimuth at the first point towards the second. The sine and cosine of pp, taken from it,
    // tilt the great circle's frame back to the geographic one in Inverse.
    const double a12 = std::atan2(cp2_ * std::sin(dlam2_), cs_ - sc_ * std::cos(dlam2_));
    const double pp = aasin(cp1_ * std::sin(a12));
    ca_ = std::cos(pp);
    sa_ = std::sin(pp);
    lp_ = adjlon(std::atan2(cp1_ * std::cos(a12), sp1_) - hz0_);
    // From here on this is half the longitude difference; the lines above need the whole one,
    // while lamc_ and Forward need the half.
    dlam2_ *= 0.5;
    lamc_ = kHalfPi - std::atan2(std::sin(a12) * sp1_, std::cos(a12)) - dlam2_;
    thz0_ = std::tan(hz0_);
    rhshz0_ = 0.5 / std::sin(hz0_);
    r2z0_ = 0.5 / z02_;
    // Squared only after r2z0_ has used the plain distance; Forward relies on the square.
    z02_ *= z02_;
    ErrorNumber = 0;
}

// Places the point by its angular distances z1 and z2 from the two points, which sit at x = −hz0_
// and x = +hz0_. Subtracting the two circle equations gives x = (z1² − z2²) / (2·z02), and y
// follows from z2² − (hz0_ − x)².
void TGIS_CSProjEquidistantTwoPoint::Forward()
{
    const double sp = std::sin(phi);
    const double cp = std::cos(phi);
    const double dl1 = lam + dlam2_;
    const double dl2 = lam - dlam2_;
    double z1 = aacos(sp1_ * sp + cp1_ * cp * std::cos(dl1));
    double z2 = aacos(sp2_ * sp + cp2_ * cp * std::cos(dl2));
    z1 *= z1;
    z2 *= z2;
    x = r2z0_ * (z1 - z2);
    const double t = z02_ - (z1 - z2);
    y = r2z0_ * asqrt(4 * z02_ * z2 - t * t);
    // Distances alone cannot tell the two sides of the great circle apart. This is the triple
    // product of the two points and the projected one: negative means right of the direction from
    // the first point to the second, where y is negative.
    if (ccs_ * sp - cp * (cs_ * std::sin(dl1) - sc_ * std::sin(dl2)) < 0)
        y = -y;
}

// Recovers the distances from the plane, then the position relative to the great circle: l along
// it from the midpoint, p away from it. The sum and difference of the cosines separate the two,
// because cz1 + cz2 carries cos l and cz1 − cz2 carries sin l. The arccosine gives p without a
// sign, so the sign of y supplies it before the rotation to geographic axes.
void TGIS_CSProjEquidistantTwoPoint::Inverse()
{
    const double cz1 = std::cos(std::hypot(y, x + hz0_));
    const double cz2 = std::cos(std::hypot(y, x - hz0_));
    const double s = cz1 + cz2;
    const double d = cz1 - cz2;
    double l = -std::atan2(d, s * thz0_);
    double p = aacos(std::hypot(thz0_ * s, d) * rhshz0_);
    if (y < 0)
        p = -p;
    l -= lp_;
    const double cp = std::cos(p);
    phi = aasin(sa_ * std::sin(p) + ca_ * cp * std::cos(l));
    lam = std::atan2(cp * std::sin(l), sa_ * cp * std::cos(l) - ca_ * std::sin(p)) + lamc_;
}

// Oblique cylindrical equal-area

TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::TGIS_CSProjObliqueCylindricalEqualAreaAzimuth(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name),
                         {4, CSProjParameterBit(csLatitudeOfOrigin) | CSProjParameterBit(csFalseEasting) |
                                 CSProjParameterBit(csFalseNorthing) | CSProjParameterBit(csLongitudeOfCenter) |
                                 CSProjParameterBit(csAzimuth)})
{
    Azimuth = 45 * kDeg;
    LongitudeOfCenter = 0;
    TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::Prepare();
}

// Finds the oblique pole, longitude gamma and latitude phip, from two points or from an azimuth.
// The two-point defaults, 60°N 60°E and 0° 0°, give gamma = −90° and phip = atan(0.5), about
// 26.6°, a pole 90° from both points.
void TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    double gamma = 0;
    double phip = 0;
    if (twoPoint_) {
        const double phi_1 = LatitudeOfPoint_1, lam_1 = LongitudeOfPoint_1;
        const double phi_2 = LatitudeOfPoint_2, lam_2 = LongitudeOfPoint_2;
        gamma = std::atan2(
            std::cos(phi_1) * std::sin(phi_2) * std::cos(lam_1) - std::sin(phi_1) * std::cos(phi_2) * std::cos(lam_2),
            std::sin(phi_1) * std::cos(phi_2) * std::sin(lam_2) - std::cos(phi_1) * std::sin(phi_2) * std::sin(lam_1));
        phip = std::atan(-std::cos(gamma - lam_1) / std::tan(phi_1));
    } else {
        // An azimuth of 45° with centre longitude 0 gives gamma = 45° and phip = 45°, hence lam0 =
        // 135°.
        gamma = LongitudeOfCenter + std::atan(std::cos(Azimuth) / std::sin(Azimuth));
        phip = std::asin(std::sin(Azimuth));
    }
    // Measuring lam from 90° east of the pole is what turns the pole's cosine terms into the
    // sin(lam) terms of Forward and Inverse; the two must change together.
    lam0 = gamma + kHalfPi;
    cosphi_ = std::cos(phip);
    sinphi_ = std::sin(phip);
}

void TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::Forward()
{
    const double t = std::cos(lam);
    x = std::atan((std::tan(phi) * cosphi_ + sinphi_ * std::sin(lam)) / t);
    // The arctangent covers only half a turn; cos(lam) < 0 marks the other half, so x runs from
    // −π/2 to 3π/2.
    if (t < 0)
        x += kPi;
    // The sine of the latitude in the oblique frame, hence within ±1; Inverse gets the matching
    // cosine as √(1 − y²).
    y = sinphi_ * std::sin(phi) - cosphi_ * std::cos(phi) * std::sin(lam);
}

void TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::Inverse()
{
    const double t = std::sqrt(1 - y * y);
    phi = std::asin(y * sinphi_ + t * cosphi_ * std::sin(x));
    lam = std::atan2(t * sinphi_ * std::sin(x) - y * cosphi_, t * std::cos(x));
}

TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint::TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint(int code,
                                                                                               std::string name)
    : TGIS_CSProjObliqueCylindricalEqualAreaAzimuth(code, std::move(name))
{
    ParameterSet = CSPROJ_SET_TWO_POINTS;
    LongitudeOfPoint_1 = 60 * kDeg;
    LatitudeOfPoint_1 = 60 * kDeg;
    LongitudeOfPoint_2 = 0;
    LatitudeOfPoint_2 = 0;
    // The base constructor has already prepared the azimuth form with this flag false, so the flag
    // must be set before Prepare runs again to take the pole from the points.
    twoPoint_ = true;
    TGIS_CSProjObliqueCylindricalEqualAreaAzimuth::Prepare();
}

// Oblated equal-area

TGIS_CSProjOblatedEqualArea::TGIS_CSProjOblatedEqualArea(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name),
                         {0, CSPROJ_SET_ORIGIN | CSProjParameterBit(csExtraParameter_1) |
                                 CSProjParameterBit(csExtraParameter_2) | CSProjParameterBit(csExtraParameter_3)})
{
    CentralMeridian = -95 * kDeg;
    LatitudeOfOrigin = 48 * kDeg;
    ExtraParameter_1 = 1.33;
    ExtraParameter_2 = 2.27;
    ExtraParameter_3 = 13.95 * kDeg;
    TGIS_CSProjOblatedEqualArea::Prepare();
}

void TGIS_CSProjOblatedEqualArea::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    m_ = ExtraParameter_1;
    n_ = ExtraParameter_2;
    theta_ = ExtraParameter_3;
    // Written so that NaN fails too.
    if (!(m_ > 0) || !(n_ > 0)) {
        PrepareFailed(CSPROJ_ERR_OBLATED);
        return;
    }
    sp0_ = std::sin(phi0);
    cp0_ = std::cos(phi0);
    rn_ = 1 / n_;
    rm_ = 1 / m_;
    two_r_n_ = 2 * rn_;
    two_r_m_ = 2 * rm_;
    hm_ = 0.5 * m_;
    hn_ = 0.5 * n_;
}

// Takes azimuth and distance from the centre, turns the azimuth by theta_, and shapes the result
// with m_ and n_. With both equal to 2 the cosine ratios cancel, leaving x = 2·sin(z/2)·sin(az)
// and y = 2·sin(z/2)·cos(az), the Lambert azimuthal equal-area projection.
void TGIS_CSProjOblatedEqualArea::Forward()
{
    const double cp = std::cos(phi);
    const double sp = std::sin(phi);
    const double cl = std::cos(lam);
    const double az = aatan2(std::sin(lam) * cp, cp0_ * sp - sp0_ * cp * cl) + theta_;
    const double shz = std::sin(0.5 * aacos(sp0_ * sp + cp0_ * cp * cl));
    const double m = aasin(shz * std::sin(az));
    const double n = aasin(shz * std::cos(az) * std::cos(m) / std::cos(m * two_r_m_));
    y = n_ * std::sin(n * two_r_n_);
    x = m_ * std::sin(m * two_r_m_) * std::cos(n) / std::cos(n * two_r_n_);
}

void TGIS_CSProjOblatedEqualArea::Inverse()
{
    // Undoes Forward in reverse order: n depends on y alone, while m needs n to remove the cosine
    // ratio from x.
    const double n = hn_ * aasin(y * rn_);
    const double m = hm_ * aasin(x * rm_ * std::cos(n * two_r_n_) / std::cos(n));
    const double xp = 2 * std::sin(m);
    const double yp = 2 * std::sin(n) * std::cos(m * two_r_m_) / std::cos(m);
    const double az = aatan2(xp, yp) - theta_;
    const double cz = std::cos(az);
    const double z = 2 * aasin(0.5 * std::hypot(xp, yp));
    const double sz = std::sin(z);
    const double cosz = std::cos(z);
    phi = aasin(sp0_ * cosz + cp0_ * sz * cz);
    lam = aatan2(sz * std::sin(az), cp0_ * cosz - sp0_ * sz * cz);
}

// Chamberlin trimetric

namespace {
constexpr double kChambLatitude = 0.02;
constexpr double kChambLongitudes[3] = {0.02, 0.07, 0.12};
} // namespace

TGIS_CSProjChamberlinTrimetric::TGIS_CSProjChamberlinTrimetric(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_SET_MERIDIAN, false})
{
    TGIS_CSProjChamberlinTrimetric::Prepare();
}

// Angular distance and azimuth from the first position to the second. Beyond one radian in either
// difference the cosine formula serves; closer in, the half-angle sines keep digits it loses: at
// 1e-8 rad the cosine already rounds to 1.
TGIS_CSProjChamberlinTrimetric::Vector TGIS_CSProjChamberlinTrimetric::Distance(double dphi, double c1, double s1,
                                                                                double c2, double s2, double dlam)
{
    Vector v;
    const double cdl = std::cos(dlam);
    if (std::fabs(dphi) > 1 || std::fabs(dlam) > 1) {
        v.r = aacos(s1 * s2 + c1 * c2 * cdl);
    } else {
        // More accurate for short distances.
        const double dp = std::sin(0.5 * dphi);
        const double dl = std::sin(0.5 * dlam);
        v.r = 2 * aasin(std::sqrt(dp * dp + c1 * c2 * dl * dl));
    }
    // Snapping tiny distances to exactly zero lets Prepare and Forward test r == 0; the azimuth
    // would be meaningless there.
    if (std::fabs(v.r) > 1e-10)
        v.az = std::atan2(c2 * std::sin(dlam), c1 * s2 - s1 * c2 * cdl);
    else
        v.r = v.az = 0;
    return v;
}

// The angle between sides b and c of a plane triangle, opposite a: sides 3, 4 and 5 give 90°.
// Neither b nor c may be zero, which the callers check beforehand.
double TGIS_CSProjChamberlinTrimetric::LawOfCosines(double b, double c, double a)
{
    return aacos(0.5 * (b * b + c * c - a * a) / (b * c));
}

void TGIS_CSProjChamberlinTrimetric::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    std::array<Control, 3> c{};
    for (int i = 0; i < 3; ++i) {
        c[i].phi = kChambLatitude;
        c[i].lam = adjlon(kChambLongitudes[i] - lam0);
        c[i].cosphi = std::cos(c[i].phi);
        c[i].sinphi = std::sin(c[i].phi);
    }
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        // Each point stores the side to its successor, 0 to 1, 1 to 2 and 2 to 0; the angle
        // formulas below depend on this cycle.
        c[i].v = Distance(c[j].phi - c[i].phi, c[i].cosphi, c[i].sinphi, c[j].cosphi, c[j].sinphi, c[j].lam - c[i].lam);
        if (c[i].v.r == 0) {
            PrepareFailed(CSPROJ_ERR_TWO_POINTS);
            return;
        }
    }
    const double beta0 = LawOfCosines(c[0].v.r, c[2].v.r, c[1].v.r);
    beta1_ = LawOfCosines(c[0].v.r, c[1].v.r, c[2].v.r);
    beta2_ = kPi - beta0;
    c[0].py = c[1].py = c[2].v.r * std::sin(beta0);
    // px_ and py_ are the sums of the three points' coordinates (the x of points 0 and 1 cancel),
    // ready for the averaging in Forward.
    py_ = 2 * c[0].py;
    c[2].py = 0;
    c[1].px = 0.5 * c[0].v.r;
    c[0].px = -c[1].px;
    px_ = c[2].px = c[0].px + c[2].v.r * std::cos(beta0);
    c_ = c;
    ErrorNumber = 0;
}

// Each side of the triangle, with the distances from its two ends, gives one plane position for
// the point; the result is the mean of the three. All distances are needed first, since each angle
// also uses the next control point's distance.
void TGIS_CSProjChamberlinTrimetric::Forward()
{
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    std::array<Vector, 3> v{};
    for (int i = 0; i < 3; ++i) {
        v[i] = Distance(phi - c_[i].phi, c_[i].cosphi, c_[i].sinphi, cosphi, sinphi, lam - c_[i].lam);
        if (v[i].r == 0) {
            // On a control point.
            x = c_[i].px;
            y = c_[i].py;
            return;
        }
        // Now measured from the side to the next control point, so its sign tells on which side of
        // that line the point lies.
        v[i].az = adjlon(v[i].az - c_[i].v.az);
    }
    x = px_;
    y = py_;
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        double a = LawOfCosines(c_[i].v.r, v[i].r, v[j].r);
        if (v[i].az < 0)
            a = -a;
        if (i == 0) {
            x += v[i].r * std::cos(a);
            y -= v[i].r * std::sin(a);
        } else if (i == 1) {
            a = beta1_ - a;
            x -= v[i].r * std::cos(a);
            y -= v[i].r * std::sin(a);
        } else {
            a = beta2_ - a;
            x += v[i].r * std::cos(a);
            y += v[i].r * std::sin(a);
        }
    }
    // The sums began with all three control points' coordinates, so dividing by 3 gives the mean
    // position.
    x /= 3;
    y /= 3;
}

// Transverse central cylindrical

TGIS_CSProjTransverseCentralCylindrical::TGIS_CSProjTransverseCentralCylindrical(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_ORIGIN, false})
{
}

void TGIS_CSProjTransverseCentralCylindrical::Forward()
{
    const double b = std::cos(phi) * std::sin(lam);
    // b is the sine of the angular distance from the central meridian and bt its squared cosine.
    // It vanishes on the equator at lam = ±90°, where x would be infinite; at lam = 45° on the
    // equator bt is 0.5 and x is 1.
    const double bt = 1 - b * b;
    if (bt < 1e-10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    x = b / std::sqrt(bt);
    // Two arguments keep the quadrant beyond 90° from the centre: latitude 45° at lam = 180° gives
    // 135°, past the pole.
    y = std::atan2(std::tan(phi), std::cos(lam));
}

// Transverse cylindrical equal-area

TGIS_CSProjTransverseCylindricalEqualArea::TGIS_CSProjTransverseCylindricalEqualArea(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_ORIGIN | CSProjParameterBit(csScaleFactor)})
{
    TGIS_CSProjTransverseCylindricalEqualArea::Prepare();
}

void TGIS_CSProjTransverseCylindricalEqualArea::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    rk0_ = 1 / k0;
}

// x is divided by k0 and y multiplied by it, so areas stay true for a nonzero scale factor: with
// 2, widths halve and heights double.
void TGIS_CSProjTransverseCylindricalEqualArea::Forward()
{
    x = rk0_ * std::cos(phi) * std::sin(lam);
    y = k0 * (std::atan2(std::tan(phi), std::cos(lam)) - phi0);
}

void TGIS_CSProjTransverseCylindricalEqualArea::Inverse()
{
    // Removes the scale and origin to get the angle along the central meridian. For yy = 135° and
    // xx = 0, the sine gives latitude 45° and the negative cosine puts lam at 180°.
    const double yy = y * rk0_ + phi0;
    const double xx = x * k0;
    const double t = std::sqrt(1 - xx * xx);
    phi = std::asin(t * std::sin(yy));
    lam = std::atan2(xx, t * std::cos(yy));
}
