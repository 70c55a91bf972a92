/*
 * Converts between angles (lam, phi) and plane coordinates (x, y) for stereographic maps: the
 * plain and polar forms, a double projection through a conformal sphere, and a family that
 * reshapes the stereographic plane with a complex polynomial. Prepare turns the parameters into
 * constants that Forward and Inverse read, so it must run again after a parameter or the datum
 * changes; the constructors already run it once. Coordinates travel in shared members, not
 * arguments: Forward overwrites x and y, and Inverse fills lam and phi. On an ellipsoid the
 * latitude passes through the conformal latitude, which is closed form going forward but iterated
 * going back. Failures are reported through ErrorNumber, and the coordinate members are then not a
 * result.
 */
#include "crs/crs_proj_stereographic.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
// Needed only where an origin is given in degrees; the trigonometry here works in radians.
constexpr double kDeg = std::numbers::pi / 180;
// Serves both as an angle in radians, about 0.6 mm on the Earth's surface, and as the floor for
// denominators that vanish at the antipode.
constexpr double kEps10 = 1e-10;
using A = TGIS_CSAspect;

// Returns tan(π/4 + χ/2), where χ is the conformal latitude of phit, so callers recover χ as
// 2·atan(result) − π/2. sinphi must be the sine of phit; it is passed in because callers already
// have it. With e = 0 the power is 1 and χ equals phit.
double Ssfn(double phit, double sinphi, double e)
{
    sinphi *= e;
    return std::tan(0.5 * (kHalfPi + phit)) * std::pow((1 - sinphi) / (1 + sinphi), 0.5 * e);
}
} // namespace

// Stereographic

TGIS_CSProjStereographic::TGIS_CSProjStereographic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3 | CSProjParameterBit(csScaleFactor), true, true})
{
    // Virtual dispatch inside a constructor does not reach a derived class, so derived
    // constructors call their own Prepare again after changing parameters.
    TGIS_CSProjStereographic::Prepare();
}

// Chooses the aspect from phi0 and folds the scale into akm1_, the factor that Forward multiplies
// by and Inverse divides by. StandardParallel_1 matters in the polar aspects only. sinX1_ and
// cosX1_ are left alone where the matching branches of Forward and Inverse do not read them.
void TGIS_CSProjStereographic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    aspect_ = CSAspectOf(phi0, kEps10);
    // The sign is dropped because the south polar aspect is computed as a mirrored north one: −70°
    // and 70° give the same akm1_.
    const double phits = std::fabs(StandardParallel_1);
    if (es != 0) {
        if (aspect_ == A::NorthPole || aspect_ == A::SouthPole) {
            if (std::fabs(phits - kHalfPi) < kEps10) {
                // True scale at the pole itself, where the general formula below would become 0/0.
                // With k0 = 0.994 and e² = 0.00669438 this gives about 1.98135, against 1.988 on a
                // sphere.
                akm1_ = 2 * k0 / std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
            } else {
                const double t = e * std::sin(phits);
                // Here the parallel fixes the scale by itself, so k0 does not enter.
                akm1_ = std::cos(phits) / tsfn(phits, std::sin(phits), e) / std::sqrt(1 - t * t);
            }
        } else {
            double t = std::sin(phi0);
            // The centre's conformal latitude. At the equator it comes out as 0, giving sinX1_ = 0
            // and cosX1_ = 1, which lets the ellipsoidal Inverse use one set of formulas for the
            // equatorial and oblique aspects.
            const double X = 2 * std::atan(Ssfn(phi0, t, e)) - kHalfPi;
            t *= e;
            // The oblique factor goes with the extra cosX1_ in Forward's denominator: at the
            // centre that denominator is 2·cosX1_, so the 2 cancels and the scale there is k0.
            akm1_ = aspect_ == A::Equatorial ? 2 * k0 : 2 * k0 * std::cos(phi0) / std::sqrt(1 - t * t);
            sinX1_ = std::sin(X);
            cosX1_ = std::cos(X);
        }
    } else {
        if (aspect_ == A::Oblique) {
            sinX1_ = std::sin(phi0);
            cosX1_ = std::cos(phi0);
        }
        if (aspect_ == A::Equatorial || aspect_ == A::Oblique)
            akm1_ = 2 * k0;
        else
            akm1_ =
                std::fabs(phits - kHalfPi) >= kEps10 ? std::cos(phits) / std::tan(kQuarterPi - 0.5 * phits) : 2 * k0;
    }
}

// The ellipsoidal branch projects the conformal latitude, the spherical one phi itself. In the
// polar aspects the central meridian runs down from the north pole (y = −rho at lam 0) and up from
// the south pole.
void TGIS_CSProjStereographic::Forward()
{
    double coslam = std::cos(lam);
    const double sinlam = std::sin(lam);
    double sinphi = std::sin(phi);
    if (es != 0) {
        if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
            const double X = 2 * std::atan(Ssfn(phi, sinphi, e)) - kHalfPi;
            const double sinX = std::sin(X);
            const double cosX = std::cos(X);
            const double d =
                aspect_ == A::Oblique ? cosX1_ * (1 + sinX1_ * sinX + cosX1_ * cosX * coslam) : 1 + cosX * coslam;
            // The antipode of the centre.
            if (std::fabs(d) < 1e-7) {
                ErrorNumber = CSPROJ_ERR_TOLERANCE;
                return;
            }
            const double a = akm1_ / d;
            y = aspect_ == A::Oblique ? a * (cosX1_ * sinX - sinX1_ * cosX * coslam) : a * sinX;
            // Still lacks sin(lam), which is multiplied in after the branches join.
            x = a * cosX;
        } else {
            double ph = phi;
            // The south pole is handled as the north: latitude and its sine change sign, and
            // flipping coslam turns the y axis round.
            if (aspect_ == A::SouthPole) {
                ph = -ph;
                coslam = -coslam;
                sinphi = -sinphi;
            }
            x = akm1_ * tsfn(ph, sinphi, e);
            // x still holds the distance from the pole here, so y has to be taken before x is
            // multiplied by sin(lam).
            y = -x * coslam;
        }
        x *= sinlam;
        return;
    }
    const double cosphi = std::cos(phi);
    if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
        const double d =
            aspect_ == A::Equatorial ? 1 + cosphi * coslam : 1 + sinX1_ * sinphi + cosX1_ * cosphi * coslam;
        if (d <= kEps10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        const double a = akm1_ / d;
        x = a * cosphi * sinlam;
        y = aspect_ == A::Equatorial ? a * sinphi : a * (cosX1_ * sinphi - sinX1_ * cosphi * coslam);
        return;
    }
    double ph = phi;
    // The tangent below must be 0 at the centre pole: phi = −90° gives tan 0 as it stands, while
    // the north needs its latitude negated first.
    if (aspect_ == A::NorthPole) {
        coslam = -coslam;
        ph = -ph;
    }
    y = akm1_ * std::tan(kQuarterPi + 0.5 * ph);
    // y is the distance from the pole at this point; x must be taken from it before y is scaled by
    // coslam.
    x = sinlam * y;
    y *= coslam;
}

// Undoes Forward with the same aspect and constants. The ellipsoidal aspects each set up a
// starting latitude and a tangent for one shared iteration, while the sphere is solved directly. x
// and y are used as scratch, so a caller that still needs the plane point must keep its own copy.
void TGIS_CSProjStereographic::Inverse()
{
    double rho = std::hypot(x, y);
    if (es != 0) {
        double tp, phil, halfpi, halfe;
        if (aspect_ == A::Equatorial || aspect_ == A::Oblique) {
            // The angular distance from the centre on the conformal sphere.
            const double t = 2 * std::atan2(rho * cosX1_, akm1_);
            const double cosphi = std::cos(t);
            const double sinphi = std::sin(t);
            // Gives the conformal latitude, used as the first guess; at the centre the term
            // divided by rho is dropped.
            phil = rho == 0 ? std::asin(cosphi * sinX1_) : std::asin(cosphi * sinX1_ + y * sinphi * cosX1_ / rho);
            tp = std::tan(0.5 * (kHalfPi + phil));
            // x and y are turned into the numerator and denominator of tan(lam), so the atan2
            // after the iteration suits both this branch and the polar one.
            x *= sinphi;
            y = rho * cosX1_ * cosphi - y * sinX1_ * sinphi;
            halfpi = kHalfPi;
            halfe = 0.5 * e;
        } else {
            // Only the north needs the flip, since Forward gives its y the opposite sign to the
            // south's.
            if (aspect_ == A::NorthPole)
                y = -y;
            // The negative tangent, with halfpi and halfe negated as well, makes the shared loop
            // compute π/2 − 2·atan(rho/akm1_·…). The first phil lies as far beyond the pole as the
            // wanted latitude lies before it; only its sine enters the loop, and that is the same.
            // At rho = 0 the first pass already agrees, at 90°.
            tp = -rho / akm1_;
            phil = kHalfPi - 2 * std::atan(tp);
            halfpi = -kHalfPi;
            halfe = -0.5 * e;
        }
        for (int i = 0; i < 8; ++i) {
            const double sinphi = e * std::sin(phil);
            phi = 2 * std::atan(tp * std::pow((1 + sinphi) / (1 - sinphi), halfe)) - halfpi;
            if (std::fabs(phil - phi) < kEps10) {
                // Agreement first reached on the eighth pass is still reported as a tolerance
                // error, so at most seven passes can succeed.
                if (i >= 7)
                    break;
                // The southern latitude was solved as a northern one.
                if (aspect_ == A::SouthPole)
                    phi = -phi;
                lam = (x == 0 && y == 0) ? 0 : std::atan2(x, y);
                return;
            }
            phil = phi;
        }
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // Angular distance from the centre. With akm1_ = 2 and rho = 2 it is 90°, which in a polar
    // aspect puts the point on the equator.
    const double c = 2 * std::atan(rho / akm1_);
    const double sinc = std::sin(c);
    const double cosc = std::cos(c);
    lam = 0;
    switch (aspect_) {
    case A::Equatorial:
        phi = std::fabs(rho) <= kEps10 ? 0 : std::asin(y * sinc / rho);
        if (cosc != 0 || x != 0)
            lam = std::atan2(x * sinc, cosc * rho);
        break;
    case A::Oblique: {
        phi = std::fabs(rho) <= kEps10 ? phi0 : std::asin(cosc * sinX1_ + y * sinc * cosX1_ / rho);
        // Equals cos(phi0)·cos(phi)·cos(lam), so with the sine term below atan2 finds lam in the
        // right quadrant. When both this and x are 0 the direction is undefined and lam keeps the
        // 0 set above.
        const double cc = cosc - sinX1_ * std::sin(phi);
        if (cc != 0 || x != 0)
            lam = std::atan2(x * sinc * cosX1_, cc * rho);
        break;
    }
    default:
        if (aspect_ == A::NorthPole)
            y = -y;
        phi = std::fabs(rho) <= kEps10 ? phi0 : std::asin(aspect_ == A::SouthPole ? -cosc : cosc);
        lam = (x == 0 && y == 0) ? 0 : std::atan2(x, y);
        break;
    }
}

TGIS_CSProjPolarStereographic::TGIS_CSProjPolarStereographic(int code, std::string name)
    : TGIS_CSProjStereographic(code, std::move(name))
{
    ParameterSet = CSPROJ_BITS_0_4 | CSProjParameterBit(csScaleFactor);
    IsStandard = false;
    TGIS_CSProjPolarStereographic::Prepare();
}

// The negated comparison also rejects a NaN parallel. The base Prepare has run by then, so the
// failure is raised over constants already computed.
void TGIS_CSProjPolarStereographic::Prepare()
{
    TGIS_CSProjStereographic::Prepare();
    // On a sphere as well: the polar aspect has its spherical form, with
    // the scale at the latitude of true scale.
    if (!(std::fabs(StandardParallel_1) <= kHalfPi + kEps10))
        PrepareFailed(CSPROJ_ERR_TRUE_SCALE_90);
}

TGIS_CSProjUniversalPolarStereographic::TGIS_CSProjUniversalPolarStereographic(int code, std::string name)
    : TGIS_CSProjStereographic(code, std::move(name))
{
    ParameterSet = CSProjParameterBit(csLatitudeOfOrigin);
    DescriptionSuffix = "(UPS)";
    if (es != 0) {
        // Any latitude that is not negative, 0 included, selects the north pole.
        LatitudeOfOrigin = LatitudeOfOrigin < 0 ? -kHalfPi : kHalfPi;
        CentralMeridian = 0;
        ScaleFactor = 0.994;
        FalseEasting = FalseNorthing = 2000000;
        // Puts true scale at the pole, the one polar case in which the base Prepare lets
        // ScaleFactor take part.
        StandardParallel_1 = kHalfPi;
        TGIS_CSProjUniversalPolarStereographic::Prepare();
    } else {
        PrepareFailed(CSPROJ_ERR_ELLIPSOID_REQUIRED);
    }
}

// Snaps the latitude to a pole before the base class chooses its aspect, so a later change of
// latitude can only switch hemispheres. The other fixed values are set at construction alone and
// are not restored here.
void TGIS_CSProjUniversalPolarStereographic::Prepare()
{
    LatitudeOfOrigin = LatitudeOfOrigin < 0 ? -kHalfPi : kHalfPi;
    TGIS_CSProjStereographic::Prepare();
    // The datum can become a sphere after construction too.
    if (es == 0)
        PrepareFailed(CSPROJ_ERR_ELLIPSOID_REQUIRED);
}

// Double stereographic

TGIS_CSProjDoubleStereographic::TGIS_CSProjDoubleStereographic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {1, CSPROJ_BITS_0_3 | CSProjParameterBit(csScaleFactor), true, true})
{
    IsStandard = false;
    DescriptionSuffix = "(Rousilhe)";
    TGIS_CSProjDoubleStereographic::Prepare();
}

// Returns C times the isometric latitude, without K. It reads c_, so Prepare has to set c_ before
// using it to find K. Forward adds K to the result; Inverse subtracts K from its target instead.
double TGIS_CSProjDoubleStereographic::Conformal(double phi) const
{
    const double es1 = e * std::sin(phi);
    return c_ * (std::log(std::tan(0.5 * phi + kQuarterPi)) + 0.5 * e * std::log((1 - es1) / (1 + es1)));
}

void TGIS_CSProjDoubleStereographic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    const double sinphi0 = std::sin(phi0);
    const double cosphi0 = std::cos(phi0);
    // The mean radius of curvature at phi0 in units of the semi-major axis, which is the radius of
    // the conformal sphere. With es = 0.0067 and phi0 = 45° it is about 0.999994, and c_ below
    // about 1.00084. On a sphere both are 1, K is 0 and χ equals phi.
    r_ = std::sqrt(1 - es) / (1 - es * sinphi0 * sinphi0);
    c_ = std::sqrt(1 + es * cosphi0 * cosphi0 * cosphi0 * cosphi0 / (1 - es));
    sinChi0_ = sinphi0 / c_;
    const double chi0 = std::asin(sinChi0_);
    cosChi0_ = std::cos(chi0);
    // K in log form: ln tan(χ0/2 + π/4) − C·ln(tan(φ0/2 + π/4)·((1 − e sin φ0)/(1 + e sin φ0))^(e/2)).
    // Both terms are odd in φ0, and at the south pole each is −∞, so K is
    // taken at |φ0| (finite at the north pole) and given φ0's sign.
    const double northChi0 = std::fabs(chi0);
    k_ = std::log(std::tan(0.5 * northChi0 + kQuarterPi)) - Conformal(std::fabs(phi0));
    if (phi0 < 0)
        k_ = -k_;
}

// Goes to the conformal sphere first, with longitude stretched by C and latitude taken through
// Conformal, then projects that sphere stereographically about χ0.
void TGIS_CSProjDoubleStereographic::Forward()
{
    const double bigLam = c_ * lam;
    const double chi = 2 * std::atan(std::exp(k_ + Conformal(phi))) - kHalfPi;
    const double sinChi = std::sin(chi);
    const double cosChi = std::cos(chi);
    const double cosL = std::cos(bigLam);
    const double denom = 1 + sinChi * sinChi0_ + cosChi * cosChi0_ * cosL;
    // The denominator falls to 0 at the antipode of the centre, which has no image.
    if (denom <= kEps10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double k = 2 * k0 * r_ / denom;
    x = k * cosChi * std::sin(bigLam);
    y = k * (cosChi0_ * sinChi - sinChi0_ * cosChi * cosL);
}

void TGIS_CSProjDoubleStereographic::Inverse()
{
    const double rho = std::hypot(x, y);
    if (rho <= 1e-7) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double c = 2 * std::atan(rho / (2 * k0 * r_));
    const double sinc = std::sin(c);
    const double cosc = std::cos(c);
    // Rounding can carry the sum just past ±1, where asin would return NaN.
    const double chi = std::asin(std::fmax(-1.0, std::fmin(1.0, cosc * sinChi0_ + y * sinc * cosChi0_ / rho)));
    // Λ from its sine and cosine: the arcsine of the sine alone folded every
    // point beyond 90° from the central meridian back, which about a pole
    // is half the map.
    const double bigLam = std::atan2(x * sinc, rho * cosChi0_ * cosc - y * sinChi0_ * sinc);
    lam = bigLam / c_;
    // Newton on the conformal latitude, in log form.
    const double target = std::log(std::tan(0.5 * chi + kQuarterPi)) - k_;
    phi = chi;
    for (int i = 0;; ++i) {
        if (i == 10) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        const double s = std::sin(phi);
        const double g = Conformal(phi) - target;
        // The derivative of Conformal with respect to phi.
        const double dg = c_ * (1 - es) / (std::cos(phi) * (1 - es * s * s));
        const double step = g / dg;
        phi -= step;
        if (std::fabs(step) < 1e-10)
            break;
    }
}

// Oblated stereographic family

TGIS_CSProjMillerOblatedStereographic::TGIS_CSProjMillerOblatedStereographic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {2, CSPROJ_BITS_0_3})
{
    SetCoefficients({{0.9245, 0}, {0, 0}, {0.01943, 0}}, 20, 18);
}

// Installs a polynomial together with the origin it belongs to, then refreshes the derived
// constants. The derived classes call it after the base constructor has already installed its own
// set, so it must replace coefficients and origin alike. Longitudes west and latitudes south are
// negative.
void TGIS_CSProjMillerOblatedStereographic::SetCoefficients(std::vector<TGIS_CSComplex> coefficients,
                                                            double lon0Degrees, double lat0Degrees)
{
    coefficients_ = std::move(coefficients);
    CentralMeridian = lon0Degrees * kDeg;
    LatitudeOfOrigin = lat0Degrees * kDeg;
    TGIS_CSProjMillerOblatedStereographic::Prepare();
}

void TGIS_CSProjMillerOblatedStereographic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    sinChi0_ = std::sin(phi0);
    cosChi0_ = std::cos(phi0);
}

// Projects stereographically with unit scale, then treats the point as the complex number x + iy
// and passes it through the polynomial.
void TGIS_CSProjMillerOblatedStereographic::Forward()
{
    const double sinlon = std::sin(lam);
    const double coslon = std::cos(lam);
    // The polynomial works on the conformal sphere: on an ellipsoid the
    // latitude becomes the conformal one first.
    const double chi = e != 0 ? 2 * std::atan(Ssfn(phi, std::sin(phi), e)) - kHalfPi : phi;
    const double schi = std::sin(chi);
    const double cchi = std::cos(chi);
    const double denom = 1 + sinChi0_ * schi + cosChi0_ * cchi * coslon;
    if (denom <= kEps10) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double s = 2 / denom;
    TGIS_CSComplex p{s * cchi * sinlon, s * (cosChi0_ * schi - sinChi0_ * cchi * coslon)};
    // The last argument is the index of the highest coefficient, not the count: three coefficients
    // give 2.
    p = zpoly1(p, coefficients_.data(), static_cast<int>(coefficients_.size()) - 1);
    x = p.r;
    y = p.i;
}

// Finds the stereographic point whose polynomial value is x + iy by Newton's method, then inverts
// the stereographic step.
void TGIS_CSProjMillerOblatedStereographic::Inverse()
{
    const int n = static_cast<int>(coefficients_.size()) - 1;
    // The mapped point itself is the starting guess.
    TGIS_CSComplex p{x, y};
    int steps = 0;
    for (;; ++steps) {
        if (steps == 20) {
            ErrorNumber = CSPROJ_ERR_TOLERANCE;
            return;
        }
        TGIS_CSComplex fp;
        TGIS_CSComplex f = zpolyd1(p, coefficients_.data(), n, &fp);
        f.r -= x;
        f.i -= y;
        const double den = fp.r * fp.r + fp.i * fp.i;
        // The complex quotient −f/f′ written out in real and imaginary parts. If the derivative is
        // 0 the step is not finite, the convergence test cannot pass, and the loop ends in the
        // tolerance error.
        const double dr = -(f.r * fp.r + f.i * fp.i) / den;
        const double di = -(f.i * fp.r - f.r * fp.i) / den;
        p.r += dr;
        p.i += di;
        if (std::fabs(dr) + std::fabs(di) <= kEps10)
            break;
    }
    const double rh = std::hypot(p.r, p.i);
    if (std::fabs(rh) <= kEps10) {
        lam = 0;
        phi = phi0;
        return;
    }
    // Forward's factor 2/denom makes the radius 2·tan(z/2); a radius of 2 therefore gives z = 90°.
    const double z = 2 * std::atan(0.5 * rh);
    const double sinz = std::sin(z);
    const double cosz = std::cos(z);
    const double chi = aasin(cosz * sinChi0_ + p.i * sinz * cosChi0_ / rh);
    // Stops before phi and lam are written. The test sees any code already in ErrorNumber, so one
    // left from an earlier point would end this one too.
    if (ErrorNumber != 0)
        return;
    phi = chi;
    if (e != 0) {
        // Back from the conformal latitude to the geodetic one.
        for (int step = 0;; ++step) {
            if (step == 20) {
                ErrorNumber = CSPROJ_ERR_TOLERANCE;
                return;
            }
            const double esphi = e * std::sin(phi);
            // Fixed-point step: the ellipsoidal factor is evaluated at the current phi, while the
            // tangent stays at the known χ. delta is the new estimate less the old one.
            const double delta =
                2 * std::atan(std::tan(0.5 * (kHalfPi + chi)) * std::pow((1 + esphi) / (1 - esphi), 0.5 * e)) -
                kHalfPi - phi;
            phi += delta;
            if (std::fabs(delta) <= kEps10)
                break;
        }
    }
    // Longitude is the same on the conformal sphere and the ellipsoid, so it needs no correction
    // like the latitude's.
    lam = std::atan2(p.r * sinz, rh * cosChi0_ * cosz - p.i * sinChi0_ * sinz);
}

TGIS_CSProjLeeOblatedStereographic::TGIS_CSProjLeeOblatedStereographic(int code, std::string name)
    : TGIS_CSProjMillerOblatedStereographic(code, std::move(name))
{
    // Replaces the coefficients and origin that the base constructor has just installed; the
    // classes below do the same.
    SetCoefficients({{0.721316, 0}, {0, 0}, {-0.0088162, -0.00617325}}, -165, -10);
}

TGIS_CSProjGS48::TGIS_CSProjGS48(int code, std::string name)
    : TGIS_CSProjMillerOblatedStereographic(code, std::move(name))
{
    DescriptionSuffix = "(Modified Stererographics For 48 U.S.)";
    // The zero entries hold the places of absent powers, because a coefficient's position decides
    // its power; dropping one would shift those after it.
    SetCoefficients({{0.98879, 0}, {0, 0}, {-0.050909, 0}, {0, 0}, {0.075528, 0}}, -96, 39);
}

TGIS_CSProjGS50::TGIS_CSProjGS50(int code, std::string name)
    : TGIS_CSProjMillerOblatedStereographic(code, std::move(name))
{
    DescriptionSuffix = "(Modified Stererographics For 50 U.S.)";
    SetCoefficients({{0.984299, 0},
                     {0.0211642, 0.0037608},
                     {-0.1036018, -0.0575102},
                     {-0.0329095, -0.0320119},
                     {0.0499471, 0.1223335},
                     {0.026046, 0.0899805},
                     {0.0007388, -0.1435792},
                     {0.0075848, -0.1334108},
                     {-0.0216473, 0.0776645},
                     {-0.0225161, 0.0853673}},
                    -120, 45);
}

TGIS_CSProjModifiedStererographicsForAlaska::TGIS_CSProjModifiedStererographicsForAlaska(int code, std::string name)
    : TGIS_CSProjMillerOblatedStereographic(code, std::move(name))
{
    // Six coefficients, so the polynomial is evaluated with index 5; Inverse takes its size from
    // the same vector and needs no change when the list does.
    SetCoefficients({{0.9972523, 0},
                     {0.0052513, -0.0041175},
                     {0.0074606, 0.0048125},
                     {-0.0153783, -0.1968253},
                     {0.0636871, -0.1408027},
                     {0.3660976, -0.2937382}},
                    -152, 64);
}
