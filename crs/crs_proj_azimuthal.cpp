/*
 * Maps points by their direction and distance from a centre, with one class for each rule that
 * turns the distance into a radius. Each Prepare runs the base one first, sorts the centre phi0
 * into pole, equator or oblique and stores constants for that case; Forward and Inverse branch on
 * the stored aspect, so a changed centre needs another Prepare. Forward reads lam and phi and
 * leaves x and y, Inverse does the reverse, and both use these fields as scratch space on the way.
 * A point found out of range sets ErrorNumber to −20 and ends the method with its coordinates
 * unfinished.
 */
#include "crs/crs_proj_azimuthal.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kEps10 = 1e-10;
using A = TGIS_CSAspect;
} // namespace

// Poles are tested before the equator, and NaN falls through to Oblique. The tolerance decides
// close cases: 1.5707963 lies about 2.7e-8 from the pole, so it is NorthPole with 1e-7 but Oblique
// with 1e-10.
TGIS_CSAspect CSAspectOf(double phi0, double tolerance, bool inclusive)
{
    const double t = std::fabs(std::fabs(phi0) - kHalfPi);
    if (inclusive ? t <= tolerance : t < tolerance)
        return phi0 < 0 ? A::SouthPole : A::NorthPole;
    if (inclusive ? std::fabs(phi0) <= tolerance : std::fabs(phi0) < tolerance)
        return A::Equatorial;
    return A::Oblique;
}

// Azimuthal equidistant

TGIS_CSProjAzimuthalEquidistant::TGIS_CSProjAzimuthalEquidistant(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3, true, true, "Equal Area"})
{
    TGIS_CSProjAzimuthalEquidistant::Prepare();
}

void TGIS_CSProjAzimuthalEquidistant::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    aspect_ = CSAspectOf(phi0, kEps10);
    sinph0_ = std::sin(phi0);
    cosph0_ = std::cos(phi0);
    if (es != 0) {
        en_ = enfn(es);
        if (aspect_ == A::NorthPole)
            mp_ = mlfn(kHalfPi, 1, 0, en_);
        else if (aspect_ == A::SouthPole)
            mp_ = mlfn(-kHalfPi, -1, 0, en_);
        else {
            n1_ = 1 / std::sqrt(1 - es * sinph0_ * sinph0_);
            he_ = e / std::sqrt(one_es);
            // g_ must be taken while he_ is still e/√(1 − e²); only then is he_ multiplied by the
            // cosine. Forward uses the pair in its distance series, and n1_ as the centre's radius
            // of curvature across the meridian.
            g_ = sinph0_ * he_;
            he_ *= cosph0_;
        }
    }
}

void TGIS_CSProjAzimuthalEquidistant::Forward()
{
    const double coslam = std::cos(lam);
    const double sinlam = std::sin(lam);
    if (es != 0) {
        const double sinphi = std::sin(phi);
        const double cosphi = std::cos(phi);
        if (aspect_ == A::NorthPole || aspect_ == A::SouthPole) {
            // The map distance is the true meridian arc from the pole, whose own signed arc from
            // the equator is mp_. Longitude 0 points down on a northern map and up on a southern
            // one, hence the sign of y.
            const double rho = std::fabs(mp_ - mlfn(phi, sinphi, cosphi, en_));
            x = rho * sinlam;
            y = aspect_ == A::SouthPole ? rho * coslam : -rho * coslam;
            return;
        }
        if (std::fabs(lam) < kEps10 && std::fabs(phi - phi0) < kEps10) {
            x = y = 0;
            return;
        }
        // The latitude of the point as seen from where the centre's normal meets the axis. atan2
        // takes the cosine as a separate argument, so nothing is divided by it at a pole.
        const double t = std::atan2(one_es * sinphi + es * n1_ * sinph0_ * std::sqrt(1 - es * sinphi * sinphi), cosphi);
        const double ct = std::cos(t);
        const double st = std::sin(t);
        const double az = std::atan2(sinlam * ct, cosph0_ * st - sinph0_ * coslam * ct);
        const double ca = std::cos(az);
        const double sa = std::sin(az);
        // The sine of the arc can be had by dividing by either component of the azimuth. Due north
        // or south sa is 0, so the cosine is used there.
        const double s = aasin(std::fabs(sa) < kEps10 ? (cosph0_ * st - sinph0_ * coslam * ct) / ca : sinlam * ct / sa);
        const double h = he_ * ca;
        const double h2 = h * h;
        const double s2 = s * s;
        // A series in the arc s: the first term n1_·s is the arc of a circle with the centre's
        // radius, and the rest corrects it for the ellipsoid through h and g_.
        const double c = n1_ * s *
                         (1 - s2 * h2 * (1 - h2) / 6 + s2 * s * g_ * h * (1 - 2 * h2) / 8 +
                          s2 * s2 * (h2 * (4 - 7 * h2) - 3 * g_ * g_ * (1 - 7 * h2)) / 120 - s2 * s2 * s * g_ * h / 48);
        x = c * sa;
        y = c * ca;
        return;
    }
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    if (aspect_ == A::NorthPole || aspect_ == A::SouthPole) {
        double ph = phi;
        double cl = coslam;
        // A northern centre is mirrored to the south so that one formula serves both poles:
        // latitude 60° becomes −60°, and rho is 90° − 60° = 30°. The opposite pole would be a
        // whole circle on the map, so it fails.
        if (aspect_ == A::NorthPole) {
            ph = -ph;
            cl = -cl;
        }
        if (std::fabs(ph - kHalfPi) < kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        const double rho = kHalfPi + ph;
        x = rho * sinlam;
        y = rho * cl;
        return;
    }
    // cos z and the two components of sin z, the angle z from the centre
    // taken from both: acos of cos z alone lost everything below 1.4e-5
    // (90 m) to rounding, where this gave the centre itself.
    const double v = aspect_ == A::Equatorial ? cosphi * coslam : sinph0_ * sinphi + cosph0_ * cosphi * coslam;
    const double ex = cosphi * sinlam;
    const double ey = aspect_ == A::Equatorial ? sinphi : cosph0_ * sinphi - sinph0_ * cosphi * coslam;
    if (v < 0 && std::fabs(v + 1) < kEps10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE; // the antipode
        return;
    }
    const double sinz = std::hypot(ex, ey);
    // k is z/sin z, which stretches the components of sin z to the arc z; at the centre its limit
    // is 1. With an equatorial centre, latitude 0 and longitude 90° give sinz = 1 and x = π/2.
    const double k = sinz > 0 ? std::atan2(sinz, v) / sinz : 1;
    x = k * ex;
    y = k * ey;
}

void TGIS_CSProjAzimuthalEquidistant::Inverse()
{
    double rho = std::hypot(x, y);
    if (es != 0) {
        if (rho < kEps10) {
            phi = phi0;
            lam = 0;
            return;
        }
        if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
            const double az = std::atan2(x, y);
            const double c = rho / n1_;
            const double cosaz = std::cos(az);
            const double a0 = cosph0_ * cosaz;
            const double aa = -a0 * a0 * es / one_es;
            const double b = 3 * es * (1 - aa) * sinph0_ * cosph0_ * cosaz / one_es;
            const double d = c * (1 - c * c * aa * (1 + aa) / 6 - c * c * c * b * (1 + 3 * aa) / 24);
            const double f = 1 - aa * d * d / 2 - b * d * d * d / 6;
            const double psi = aasin(sinph0_ * std::cos(d) + cosph0_ * std::sin(d) * cosaz);
            lam = aasin(std::sin(az) * std::sin(d) / std::cos(psi));
            // At psi = 0 the quotient by sin ψ would divide by 0, so a point that close to the
            // equator is set on it.
            phi = std::fabs(psi) < kEps10 ? 0
                                          : std::atan(std::tan(psi) * (1 - es * f * sinph0_ / std::sin(psi)) / one_es);
        } else if (aspect_ == A::SouthPole) {
            // mp_ is negative here, so adding rho climbs away from the south pole, while the
            // northern branch subtracts rho from a positive mp_. inv_mlfn records its own error if
            // it does not settle.
            phi = inv_mlfn(mp_ + rho, es, en_);
            lam = std::atan2(x, y);
        } else {
            phi = inv_mlfn(mp_ - rho, es, en_);
            lam = std::atan2(x, -y);
        }
        return;
    }
    if (rho > kPi) {
        if (rho - kEps10 > kPi) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        rho = kPi;
    }
    if (rho < kEps10) {
        phi = phi0;
        lam = 0;
        return;
    }
    if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
        const double s = std::sin(rho);
        const double c = std::cos(rho);
        if (aspect_ == A::Equatorial) {
            phi = aasin(y * s / rho);
            x *= s;
            y = rho * c;
        } else {
            // phi has to come first, while y still holds the input; y and x are then rescaled by a
            // common factor, so that their ratio gives the longitude.
            phi = aasin(c * sinph0_ + y * s * cosph0_ / rho);
            y = rho * (c - std::sin(phi) * sinph0_);
            x *= s * cosph0_;
        }
        lam = y == 0 ? 0 : std::atan2(x, y);
    } else if (aspect_ == A::NorthPole) {
        phi = kHalfPi - rho;
        lam = std::atan2(x, -y);
    } else {
        phi = rho - kHalfPi;
        lam = std::atan2(x, y);
    }
}

// Airy

TGIS_CSProjAiry::TGIS_CSProjAiry(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {0, CSPROJ_BITS_0_3 | CSProjParameterBit(csAzimuth), false})
{
    TGIS_CSProjAiry::Prepare();
}

void TGIS_CSProjAiry::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    aspect_ = CSAspectOf(phi0, 1e-7);
    sinph0_ = std::sin(phi0);
    cosph0_ = std::cos(phi0);
    double phib = Azimuth;
    // An Azimuth between 0 and 45° is raised to 45°. 0 itself stays, giving beta = 45° and cb_ =
    // ln cos 45°, about −0.347.
    if (phib > 0 && phib < kQuarterPi)
        phib = kQuarterPi;
    const double beta = 0.5 * (kHalfPi - phib);
    if (std::fabs(beta) < 1e-7) {
        // The limit of cot²β · ln cos β as β goes to 0, where the formula would divide by tan 0.
        cb_ = -0.5;
    } else {
        cb_ = 1 / std::tan(beta);
        cb_ *= cb_ * std::log(std::cos(beta));
    }
}

void TGIS_CSProjAiry::Forward()
{
    const double sinlam = std::sin(lam);
    const double coslam = std::cos(lam);
    if (aspect_ == A::NorthPole || aspect_ == A::SouthPole) {
        // ph is the angular distance from the centre pole, and more than 90° fails. It is then
        // halved because the radius formula works in half angles; next to the centre the point
        // goes straight to the origin, which avoids 0/0.
        double ph = std::fabs((aspect_ == A::NorthPole ? kHalfPi : -kHalfPi) - phi);
        if (ph - 1e-7 > kHalfPi) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        ph *= 0.5;
        if (ph > 1e-7) {
            const double t = std::tan(ph);
            const double krho = -2 * (std::log(std::cos(ph)) / t + t * cb_);
            x = krho * sinlam;
            y = krho * coslam;
            if (aspect_ == A::NorthPole)
                y = -y;
        } else {
            x = y = 0;
        }
        return;
    }
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    const double cosz = aspect_ == A::Equatorial ? cosphi * coslam : sinph0_ * sinphi + cosph0_ * cosphi * coslam;
    if (cosz < -1e-7) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double s = 1 - cosz;
    double krho;
    if (std::fabs(s) > 1e-7) {
        // t is cos²(z/2), which makes krho the radius divided by sin z; the products at the end
        // supply that sine.
        const double t = 0.5 * (1 + cosz);
        krho = -std::log(t) / s - cb_ / t;
    } else {
        // The limit at the centre: with t = 1 − s/2 and small s, −ln t/s tends to 1/2 and cb_/t to
        // cb_.
        krho = 0.5 - cb_;
    }
    x = krho * cosphi * sinlam;
    y = aspect_ == A::Oblique ? krho * (cosph0_ * sinphi - sinph0_ * cosphi * coslam) : krho * sinphi;
}

// Gnomonic

TGIS_CSProjGnomic::TGIS_CSProjGnomic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3})
{
    TGIS_CSProjGnomic::Prepare();
}

void TGIS_CSProjGnomic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    aspect_ = CSAspectOf(phi0, kEps10);
    sinph0_ = std::sin(phi0);
    cosph0_ = std::cos(phi0);
}

void TGIS_CSProjGnomic::Forward()
{
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    const double coslam = std::cos(lam);
    double v;
    switch (aspect_) {
    case A::NorthPole: v = sinphi; break;
    case A::SouthPole: v = -sinphi; break;
    case A::Equatorial: v = cosphi * coslam; break;
    default: v = sinph0_ * sinphi + cosph0_ * cosphi * coslam; break;
    }
    // v is the cosine of the distance from the centre, and the limit applies to that cosine: below
    // about 0.1745, which is beyond about 79.9°, the point fails. The scale 1/v grows without
    // bound towards 90°.
    if (v < kPi / 18) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    v = 1 / v;
    x = v * cosphi * std::sin(lam);
    switch (aspect_) {
    case A::NorthPole: y = -v * cosphi * coslam; break;
    case A::SouthPole: y = v * cosphi * coslam; break;
    case A::Equatorial: y = v * sinphi; break;
    default: y = v * (cosph0_ * sinphi - sinph0_ * cosphi * coslam); break;
    }
}

void TGIS_CSProjGnomic::Inverse()
{
    const double rho = std::hypot(x, y);
    // rho is the tangent of the distance from the centre, so each finite rho has a point and no
    // range test is needed.
    phi = std::atan(rho);
    const double sz = std::sin(phi);
    const double cz = std::sqrt(1 - sz * sz);
    if (std::fabs(rho) <= kEps10) {
        phi = phi0;
        lam = 0;
        return;
    }
    switch (aspect_) {
    case A::Oblique: {
        // v is the sine of the latitude. Rounding may carry it past 1, which the next line turns
        // into the pole instead of NaN. y is still the input here and is replaced only after phi
        // is known.
        const double v = cz * sinph0_ + y * sz * cosph0_ / rho;
        phi = std::fabs(v) >= 1 ? (v > 0 ? kHalfPi : -kHalfPi) : std::asin(v);
        y = (cz - sinph0_ * std::sin(phi)) * rho;
        x *= sz * cosph0_;
        break;
    }
    case A::Equatorial: {
        const double v = y * sz / rho;
        phi = std::fabs(v) >= 1 ? (v > 0 ? kHalfPi : -kHalfPi) : std::asin(v);
        y = cz * rho;
        x *= sz;
        break;
    }
    // phi holds the distance z from the centre pole. A southern latitude is z − 90°, a northern
    // one 90° − z, with y turned over to undo Forward's sign.
    case A::SouthPole: phi -= kHalfPi; break;
    case A::NorthPole:
        phi = kHalfPi - phi;
        y = -y;
        break;
    }
    lam = std::atan2(x, y);
}

// Lambert azimuthal equal-area

TGIS_CSProjLambertAzimuthalEqualArea::TGIS_CSProjLambertAzimuthalEqualArea(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3, true, true, "(Lambert)"})
{
    TGIS_CSProjLambertAzimuthalEqualArea::Prepare();
}

void TGIS_CSProjLambertAzimuthalEqualArea::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    aspect_ = CSAspectOf(phi0, kEps10);
    if (es != 0) {
        e = std::sqrt(es);
        qp_ = qsfn(1, e, one_es);
        mmf_ = 0.5 / (1 - es);
        apa_ = authset(es);
        switch (aspect_) {
        case A::NorthPole:
        case A::SouthPole: dd_ = 1; break;
        case A::Equatorial:
            // rq_ is the radius of the sphere of equal area. These values are the oblique formulas
            // at latitude 0, where dd_ = 1/rq_, so that rq_·dd_ is 1 and rq_/dd_ is rq_² = qp_/2.
            rq_ = std::sqrt(0.5 * qp_);
            dd_ = 1 / rq_;
            xmf_ = 1;
            ymf_ = 0.5 * qp_;
            break;
        case A::Oblique: {
            rq_ = std::sqrt(0.5 * qp_);
            const double sinphi = std::sin(phi0);
            sinb1_ = qsfn(sinphi, e, one_es) / qp_;
            cosb1_ = std::sqrt(1 - sinb1_ * sinb1_);
            // Forward multiplies x and divides y by this same factor, so areas are kept while the
            // scale at the centre becomes equal in both directions.
            dd_ = std::cos(phi0) / (std::sqrt(1 - es * sinphi * sinphi) * rq_ * cosb1_);
            ymf_ = rq_ / dd_;
            xmf_ = rq_ * dd_;
            break;
        }
        }
    } else if (aspect_ == A::Oblique) {
        sinb1_ = std::sin(phi0);
        cosb1_ = std::cos(phi0);
    }
}

void TGIS_CSProjLambertAzimuthalEqualArea::Forward()
{
    const double coslam = std::cos(lam);
    const double sinlam = std::sin(lam);
    const double sinphi = std::sin(phi);
    if (es != 0) {
        double q = qsfn(sinphi, e, one_es);
        double sinb = 0, cosb = 0, b = 0;
        switch (aspect_) {
        case A::Oblique:
        case A::Equatorial:
            sinb = q / qp_;
            cosb = std::sqrt(1 - sinb * sinb);
            b = aspect_ == A::Oblique ? 1 + sinb1_ * sinb + cosb1_ * cosb * coslam : 1 + cosb * coslam;
            break;
        case A::NorthPole:
            // b is 0 only at the pole opposite the centre, which the test below refuses. q becomes
            // the squared radius, 0 at the centre pole and qp_ on the equator.
            b = kHalfPi + phi;
            q = qp_ - q;
            break;
        case A::SouthPole:
            b = phi - kHalfPi;
            q = qp_ + q;
            break;
        }
        if (std::fabs(b) < kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        switch (aspect_) {
        case A::Oblique:
            b = std::sqrt(2 / b);
            y = ymf_ * b * (cosb1_ * sinb - sinb1_ * cosb * coslam);
            x = xmf_ * b * cosb * sinlam;
            break;
        case A::Equatorial:
            b = std::sqrt(2 / (1 + cosb * coslam));
            y = b * sinb * ymf_;
            x = xmf_ * b * cosb * sinlam;
            break;
        default:
            // Rounding can leave q just under 0 at the centre pole; the point is then put at the
            // origin instead of passing a negative number to the square root.
            if (q >= 0) {
                b = std::sqrt(q);
                x = b * sinlam;
                y = coslam * (aspect_ == A::SouthPole ? b : -b);
            } else {
                x = y = 0;
            }
            break;
        }
        return;
    }
    const double cosphi = std::cos(phi);
    if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
        double v = aspect_ == A::Equatorial ? 1 + cosphi * coslam : 1 + sinb1_ * sinphi + cosb1_ * cosphi * coslam;
        if (v <= kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        v = std::sqrt(2 / v);
        x = v * cosphi * sinlam;
        y = aspect_ == A::Equatorial ? v * sinphi : v * (cosb1_ * sinphi - sinb1_ * cosphi * coslam);
        return;
    }
    const double cl = aspect_ == A::NorthPole ? -coslam : coslam;
    if (std::fabs(phi + phi0) < kEps10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // The radius is 2·sin(z/2): from the north pole, latitude 30° gives t = 45° − 15° = 30° and r
    // = 1. For a southern centre the cosine of t is that same half-angle sine.
    const double t = kQuarterPi - 0.5 * phi;
    const double r = 2 * (aspect_ == A::SouthPole ? std::cos(t) : std::sin(t));
    x = r * sinlam;
    y = r * cl;
}

void TGIS_CSProjLambertAzimuthalEqualArea::Inverse()
{
    if (es != 0) {
        double ab;
        if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
            // Takes dd_ out of both axes and leaves their common factor rq_, so rho is a radius on
            // the equal-area sphere and the direction is true again.
            x /= dd_;
            y *= dd_;
            const double rho = std::hypot(x, y);
            if (rho < kEps10) {
                lam = 0;
                phi = phi0;
                return;
            }
            // Beyond the circle of the centre's antipode there is no point.
            double s = 0.5 * rho / rq_;
            if (s > 1) {
                if (s - 1 > kEps10) {
                    ErrorNumber = CSPROJ_ERR_TOLERANCE;
                    return;
                }
                s = 1;
            }
            // The sine and cosine of 2·asin s, without the angle.
            const double cce = 1 - 2 * s * s;
            const double sce = 2 * s * std::sqrt(1 - s * s);
            x *= sce;
            if (aspect_ == A::Oblique) {
                ab = cce * sinb1_ + y * sce * cosb1_ / rho;
                y = rho * cosb1_ * cce - y * sinb1_ * sce;
            } else {
                ab = y * sce / rho;
                y = rho * cce;
            }
        } else {
            if (aspect_ == A::NorthPole)
                y = -y;
            const double q = x * x + y * y;
            if (q == 0) {
                lam = 0;
                phi = phi0;
                return;
            }
            // Reverses the q = qp_ − q of Forward: a squared radius of qp_ gives 0, the equator,
            // and 2·qp_ gives −1, the far pole. Clearly beyond that, aasin records −19.
            ab = 1 - q / qp_;
            if (aspect_ == A::SouthPole)
                ab = -ab;
        }
        lam = std::atan2(x, y);
        phi = authlat(aasin(ab), apa_);
        return;
    }
    const double rho = std::hypot(x, y);
    // phi serves for a moment as sin(z/2) = rho/2, so a radius above 2 has no point. After the
    // arcsine it holds z itself.
    phi = 0.5 * rho;
    if (phi > 1) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    phi = 2 * std::asin(phi);
    if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
        const double sinz = std::sin(phi);
        const double cosz = std::cos(phi);
        if (aspect_ == A::Equatorial) {
            phi = std::fabs(rho) <= kEps10 ? 0 : std::asin(y * sinz / rho);
            x *= sinz;
            y = cosz * rho;
        } else {
            phi = std::fabs(rho) <= kEps10 ? phi0 : std::asin(cosz * sinb1_ + y * sinz * cosb1_ / rho);
            x *= sinz * cosb1_;
            y = (cosz - std::sin(phi) * sinb1_) * rho;
        }
        lam = y == 0 ? 0 : std::atan2(x, y);
    } else {
        if (aspect_ == A::NorthPole) {
            y = -y;
            phi = kHalfPi - phi;
        } else {
            phi -= kHalfPi;
        }
        lam = std::atan2(x, y);
    }
}

// Orthographic

TGIS_CSProjOrthographic::TGIS_CSProjOrthographic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3})
{
    TGIS_CSProjOrthographic::Prepare();
}

void TGIS_CSProjOrthographic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    aspect_ = CSAspectOf(phi0, kEps10, true);
    sinph0_ = std::sin(phi0);
    cosph0_ = std::cos(phi0);
}

void TGIS_CSProjOrthographic::Forward()
{
    const double cosphi = std::cos(phi);
    const double sinphi = std::sin(phi);
    double coslam = std::cos(lam);
    switch (aspect_) {
    case A::Equatorial:
        // The product is the cosine of the distance from the centre. Only the near hemisphere is
        // shown, and the 1e-10 lets points on its rim pass despite rounding.
        if (cosphi * coslam < -kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        y = sinphi;
        break;
    case A::Oblique:
        if (sinph0_ * sinphi + cosph0_ * cosphi * coslam < -kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        y = cosph0_ * sinphi - sinph0_ * cosphi * coslam;
        break;
    default:
        if (aspect_ == A::NorthPole)
            coslam = -coslam;
        if (std::fabs(phi - phi0) - kEps10 > kHalfPi) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        y = cosphi * coslam;
        break;
    }
    x = cosphi * std::sin(lam);
}

void TGIS_CSProjOrthographic::Inverse()
{
    const double rho = std::hypot(x, y);
    double s = rho;
    if (s > 1) {
        if (s - 1 > kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        s = 1;
    }
    // rho is sin z, which two points share, one on each hemisphere; the positive root for cos z
    // picks the near one, the only one Forward accepts.
    const double c = std::sqrt(1 - s * s);
    if (std::fabs(rho) <= kEps10) {
        phi = phi0;
        lam = 0;
        return;
    }
    switch (aspect_) {
    case A::NorthPole:
        y = -y;
        // The radius is the cosine of the latitude: 0.5 gives 60° here and −60° for a south pole
        // centre.
        phi = std::acos(s);
        break;
    case A::SouthPole: phi = -std::acos(s); break;
    default:
        if (aspect_ == A::Equatorial) {
            phi = y * s / rho;
            x *= s;
            y = c * rho;
        } else {
            // phi holds the sine of the latitude until the arcsine after this block, and the next
            // line counts on that by using it without std::sin.
            phi = c * sinph0_ + y * s * cosph0_ / rho;
            y = (c - sinph0_ * phi) * rho;
            x *= s * cosph0_;
        }
        phi = std::fabs(phi) >= 1 ? (phi < 0 ? -kHalfPi : kHalfPi) : std::asin(phi);
        break;
    }
    // With y exactly 0 the sign of x alone decides. Where both are 0 the longitude is 0, while
    // atan2 could give π for a negative zero.
    if ((aspect_ == A::Equatorial || aspect_ == A::Oblique) && y == 0)
        lam = x == 0 ? 0 : (x < 0 ? -kHalfPi : kHalfPi);
    else
        lam = std::atan2(x, y);
}
