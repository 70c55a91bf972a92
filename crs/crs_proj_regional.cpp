/*
 * Projects four regional maps, Krovak, the bipolar oblique conic, Laborde and the International
 * Map of the World polyconic, between lam, phi and x, y in units of the datum's axis. Except for
 * the bipolar conic, which runs on fixed constants, each class derives its working constants in
 * Prepare, called by its constructor and needed again after a parameter or the datum changes.
 * Forward and Inverse only read those constants. Bad parameters are reported through
 * PrepareFailed, and points that cannot be computed through ErrorNumber.
 */
#include "crs/crs_proj_regional.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kQuarterPi = std::numbers::pi / 4;
constexpr double kDeg = std::numbers::pi / 180;
} // namespace

// Krovak

TGIS_CSProjKrovak::TGIS_CSProjKrovak(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name),
                         {3,
                          CSProjParameterBit(csCentralMeridian) | CSProjParameterBit(csPseudoStandardParallel_1) |
                              CSProjParameterBit(csScaleFactor) | CSProjParameterBit(csLongitudeOfCenter) |
                              CSProjParameterBit(csLatitudeOfCenter) | CSProjParameterBit(csAzimuth) |
                              CSProjParameterBit(csExtraParameter_1) | CSProjParameterBit(csExtraParameter_2) |
                              CSProjParameterBit(csExtraParameter_3),
                          true, true})
{
    // These defaults have to be in place before Prepare below, which derives the working constants
    // from them. The last three leave the axes as they are: two multipliers of 1 and a rotation of
    // 0.
    PseudoStandardParallel_1 = 78.5 * kDeg;
    ScaleFactor = 0.9999;
    Azimuth = 30.28813975277778 * kDeg;
    LongitudeOfCenter = 24.83333333333333 * kDeg;
    LatitudeOfCenter = 49.5 * kDeg;
    ExtraParameter_1 = 1;
    ExtraParameter_2 = 1;
    ExtraParameter_3 = 0;
    TGIS_CSProjKrovak::Prepare();
}

void TGIS_CSProjKrovak::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    k0 = ScaleFactor;
    s0_ = PseudoStandardParallel_1;
    lamc_ = LongitudeOfCenter;
    sinAd_ = std::sin(Azimuth);
    cosAd_ = std::cos(Azimuth);
    sx_ = ExtraParameter_1;
    sy_ = ExtraParameter_2;
    sinRot_ = std::sin(ExtraParameter_3);
    cosRot_ = std::cos(ExtraParameter_3);
    // The test that follows is negated so that a NaN latitude is refused as well.
    const double phi0c = LatitudeOfCenter;
    // At the south pole tan(φ0/2 + π/4) is 0 and k is 0/0.
    if (!(phi0c > -kHalfPi + 1e-10)) {
        PrepareFailed(CSPROJ_ERR_LAT_OR_LON);
        return;
    }
    const double sinPhi0 = std::sin(phi0c);
    const double cos2 = std::cos(phi0c) * std::cos(phi0c);
    // alfa_, u0 and k_ tie the ellipsoid to a sphere that fits it at the centre latitude. With es
    // and e at 0, alfa_ and k_ become 1 and the sphere's latitude equals φ.
    alfa_ = std::sqrt(1 + es * cos2 * cos2 / (1 - es));
    const double u0 = std::asin(sinPhi0 / alfa_);
    const double g = std::pow((1 + e * sinPhi0) / (1 - e * sinPhi0), alfa_ * e / 2);
    k_ = std::tan(u0 / 2 + kQuarterPi) / std::pow(std::tan(phi0c / 2 + kQuarterPi), alfa_) * g;
    const double n0 = std::sqrt(1 - es) / (1 - es * sinPhi0 * sinPhi0);
    // Cone constant, sin 78.5° = 0.9799 by default: angles about the apex shrink by this much when
    // the cone is unrolled.
    n_ = std::sin(s0_);
    // Radius of the standard parallel on the map, with the scale factor already in it, so the
    // later steps need no k0.
    ro0_ = k0 * n0 / std::tan(s0_);
    tanS0_ = std::tan(s0_ / 2 + kQuarterPi);
}

// Goes from the ellipsoid to the sphere (u, deltav), turns that to the cone's own pole (s, d),
// unrolls the cone into polar coordinates (rho, eps) and last applies the axis multipliers and the
// rotation. Inverse takes the same stages backwards.
void TGIS_CSProjKrovak::Forward()
{
    const double es1 = e * std::sin(phi);
    const double gfi = std::pow((1 + es1) / (1 - es1), alfa_ * e / 2);
    const double u = 2 * (std::atan(k_ * std::pow(std::tan(phi / 2 + kQuarterPi), alfa_) / gfi) - kQuarterPi);
    // Counted from the centre longitude with east negative, so Inverse has to subtract it from
    // lamc_ again.
    const double deltav = (lamc_ - lam) * alfa_;
    // The oblique latitude s and longitude d from their sines and cosines.
    // Next to the cone's apex s is close to 90°: cos s taken from s had lost
    // seven digits there, and asin of sin d folded the points beyond the
    // apex (d beyond ±90°) back, 12 m off at 200 m from it.
    const double sinU = std::sin(u);
    const double cosU = std::cos(u);
    const double cosDv = std::cos(deltav);
    const double sinS = cosAd_ * sinU + sinAd_ * cosU * cosDv;
    const double cosSSinD = cosU * std::sin(deltav);
    const double cosSCosD = cosAd_ * cosU * cosDv - sinAd_ * sinU;
    const double cosS = std::hypot(cosSSinD, cosSCosD);
    const double d = std::atan2(cosSSinD, cosSCosD);
    const double eps = n_ * d;
    // tan(s/2 + π/4) = (1 + sin s)/cos s
    const double rho = ro0_ * std::pow(tanS0_ * cosS / (1 + sinS), n_);
    // yy runs along the cone's axis and takes sx_, xx runs across it and takes sy_. Inverse
    // divides by both, so neither may be 0.
    const double yy = rho * std::cos(eps) * sx_;
    const double xx = rho * std::sin(eps) * sy_;
    x = xx * cosRot_ + yy * sinRot_;
    y = yy * cosRot_ - xx * sinRot_;
}

void TGIS_CSProjKrovak::Inverse()
{
    // The transposed rotation of the forward's last two lines. It has to come before the division,
    // because the multipliers were applied before the rotation.
    double xx = x * cosRot_ - y * sinRot_;
    double yy = y * cosRot_ + x * sinRot_;
    yy /= sx_;
    xx /= sy_;
    const double rho = std::sqrt(xx * xx + yy * yy);
    // The apex has no direction: atan2 of a negative zero would take it
    // for the wedge behind it.
    const double eps = rho == 0 ? 0 : std::atan2(xx, yy);
    // The cone unrolled covers n·360° about its apex: the wedge behind the
    // apex beyond ±n·180° is no point's.
    if (std::fabs(eps) > std::fabs(n_) * kPi + 1e-12) {
        // With n_ = 0.9799 the limit is 176.4°, which leaves an empty wedge of about 7.2° behind
        // the apex.
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    const double d = eps / std::sin(s0_);
    // At rho = 0 the quotient is infinite and the arc tangent gives 90°, so s = 90°, the apex
    // itself, without a special case.
    const double s = 2 * (std::atan(std::pow(ro0_ / rho, 1 / n_) * tanS0_) - kQuarterPi);
    const double sinS = std::sin(s);
    const double cosS = std::cos(s);
    const double cosD = std::cos(d);
    const double u = std::asin(cosAd_ * sinS - sinAd_ * cosS * cosD);
    // Δv from its sine and cosine, the inverse of the forward's d.
    const double deltav = std::atan2(cosS * std::sin(d), sinAd_ * sinS + cosAd_ * cosS * cosD);
    lam = lamc_ - deltav / alfa_;
    // The part of the equation that does not depend on φ. The loop then refines φ from the
    // sphere's latitude u, as φ also appears in the eccentricity term; on a sphere the first pass
    // already agrees.
    const double c = std::pow(k_, -1 / alfa_) * std::pow(std::tan(u / 2 + kQuarterPi), 1 / alfa_);
    double fi1 = u;
    for (int i = 0; i < 10; ++i) {
        const double es1 = e * std::sin(fi1);
        phi = 2 * (std::atan(c * std::pow((1 + es1) / (1 - es1), e / 2)) - kQuarterPi);
        if (std::fabs(fi1 - phi) < 1e-12)
            return;
        fi1 = phi;
    }
    ErrorNumber = CSPROJ_ERR_TOLERANCE;
}

// Bipolar oblique conic conformal

namespace {
// The cones are centred on two poles. The first lies at latitude 45° and longitude kLamB, about
// −20°; the second at −20° and −110°, which is why kS20 is negative. Longitudes count from the
// central meridian.
constexpr double kLamB = -0.34894976726250682;
constexpr double kN = 0.63055844881274687;
constexpr double kF = 1.8972474256746104;
constexpr double kAzab = 0.8165004367468637;
constexpr double kAzba = 1.8226184385618593;
constexpr double kT = 1.2724657826708901;
constexpr double kRhoc = 1.2070912152156872;
constexpr double kCAzc = 0.6969152303867837;
constexpr double kSAzc = 0.7171535133114361;
constexpr double kC45 = 0.7071067811865476;
constexpr double kS45 = 0.7071067811865476;
constexpr double kC20 = 0.9396926207859084;
constexpr double kS20 = -0.3420201433256687;
constexpr double kR110 = 1.9198621771937625;
constexpr double kR104 = 1.8151424220741028;
constexpr double kOneEps = 1 + 1e-10;
} // namespace

TGIS_CSProjBipolarConic::TGIS_CSProjBipolarConic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {3, CSPROJ_SET_ORIGIN, true, false, "of Western Hemisphere"})
{
}

// Works in place: a value within [−1, 1] becomes its arc cosine. NaN, or a size beyond kOneEps,
// returns false and leaves v alone, and the caller sets the error.
bool TGIS_CSProjBipolarConic::TakeCosine(double& v)
{
    if (std::fabs(v) <= 1) {
        v = std::acos(v);
        return true;
    }
    if (!(std::fabs(v) <= kOneEps))
        return false;
    v = v < 0 ? -1 : 1;
    return true;
}

void TGIS_CSProjBipolarConic::Forward()
{
    const auto clampCos = [this](double& v) {
        if (TakeCosine(v))
            return true;
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return false;
    };
    const double cphi = std::cos(phi);
    const double sphi = std::sin(phi);
    double sdlam = kLamB - lam;
    double cdlam = std::cos(sdlam);
    sdlam = std::sin(sdlam);
    double az = 0;
    double tphi = 0;
    // tan φ has no value at a pole, so the azimuth is set directly: 0 for the north pole, π for
    // the south pole. Since π exceeds kAzba, the south pole falls to the second cone.
    const bool pole = std::fabs(std::fabs(phi) - kHalfPi) < 1e-10;
    if (pole) {
        az = phi < 0 ? kPi : 0;
    } else {
        tphi = sphi / cphi;
        az = std::atan2(sdlam, kC45 * (tphi - cdlam));
    }
    // The azimuth seen from the first centre decides the cone; beyond kAzba, about 104.4°, the
    // second one takes over and distance and azimuth are measured again from its centre.
    const bool second = az > kAzba;
    double z = 0;
    double av = 0;
    if (second) {
        sdlam = lam + kR110;
        cdlam = std::cos(sdlam);
        sdlam = std::sin(sdlam);
        z = kS20 * sphi + kC20 * cphi * cdlam;
        if (!clampCos(z))
            return;
        if (!pole)
            az = std::atan2(sdlam, kC20 * tphi - kS20 * cdlam);
        av = kAzab;
        // The apexes sit kRhoc above and below the map's origin. y starts as the apex offset and
        // the radius is added further down.
        y = kRhoc;
    } else {
        z = kS45 * (sphi + cphi * cdlam);
        if (!clampCos(z))
            return;
        av = kAzba;
        y = -kRhoc;
    }
    if (z < 0) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    double t = std::pow(std::tan(0.5 * z), kN);
    double r = kF * t;
    // Half of what remains of kR104, which is 104°, after the distance z. A point farther than
    // that from its centre gives a negative value and is refused.
    double al = 0.5 * (kR104 - z);
    if (al < 0) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    // Snyder's α = acos((tanⁿ(z/2) + tanⁿ((R104 − z)/2)) / T). PROJ's bipc
    // (and the Part after it) leave out the second tangent, so that near
    // the line between the cones the forward and the inverse disagree by a
    // degree; the inverse has the tangent, and so has this forward.
    al = (t + std::pow(std::tan(al), kN)) / kT;
    if (!clampCos(al))
        return;
    t = kN * (av - az);
    // Near the line joining the two centres the radius is stretched so that the two cones meet.
    // Inverse has to undo this by iteration, as al depends on z.
    if (std::fabs(t) < al)
        r /= std::cos(al + (second ? t : -t));
    x = r * std::sin(t);
    y += (second ? -r : r) * std::cos(t);
    // Saved because x is overwritten before the second line of the rotation needs it.
    const double xx = x;
    x = -xx * kCAzc - y * kSAzc;
    y = -y * kCAzc + xx * kSAzc;
}

void TGIS_CSProjBipolarConic::Inverse()
{
    const double xx = x;
    x = -xx * kCAzc + y * kSAzc;
    y = -y * kCAzc - xx * kSAzc;
    // After the rotation is undone, the sign of x tells the cone, and with it the centre's sine
    // and cosine and the azimuth to count from.
    const bool negative = x < 0;
    double s = 0, c = 0, av = 0;
    if (negative) {
        y = kRhoc - y;
        s = kS20;
        c = kC20;
        av = kAzab;
    } else {
        y += kRhoc;
        s = kS45;
        c = kC45;
        av = kAzba;
    }
    const double rp = std::hypot(x, y);
    double r = rp;
    double rl = rp;
    double az = std::atan2(x, y);
    const double faz = std::fabs(az);
    double z = 0;
    bool settled = false;
    // z gives al, al corrects r, and r gives the next z. A point outside the stretched zone keeps
    // r = rp and settles on the first pass.
    for (int i = 0; i < 11 && !settled; ++i) {
        z = 2 * std::atan(std::pow(r / kF, 1 / kN));
        const double al = std::acos((std::pow(std::tan(0.5 * z), kN) + std::pow(std::tan(0.5 * (kR104 - z)), kN)) / kT);
        if (faz < al)
            r = rp * std::cos(al + (negative ? az : -az));
        settled = std::fabs(rl - r) < 1e-7;
        rl = r;
    }
    if (!settled) {
        ErrorNumber = CSPROJ_ERR_TOLERANCE;
        return;
    }
    az = av - az / kN;
    phi = std::asin(s * std::cos(z) + c * std::sin(z) * std::cos(az));
    lam = std::atan2(std::sin(az), c / std::tan(z) - s * std::cos(az));
    // Undoes the two longitude differences of Forward, lam + kR110 for the second cone and kLamB −
    // lam for the first.
    lam = negative ? lam - kR110 : kLamB - lam;
}

// Laborde
//
// The formulas are those of PROJ's labrd (src/projections/labrd.cpp, after
// the Madagascar survey's own publication), with the rotation always on.

TGIS_CSProjLabordeMadagaskar::TGIS_CSProjLabordeMadagaskar(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name), {4, CSPROJ_SET_ORIGIN})
{
    TGIS_CSProjLabordeMadagaskar::Prepare();
}

void TGIS_CSProjLabordeMadagaskar::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    phi0 = kQuarterPi;
    constexpr double azimuth = 0.5;
    // es is 0 here, but e and 1 − e² are the datum's.
    oneEs_ = 1 - e * e;
    const double sinp = std::sin(phi0);
    const double t0 = 1 - es * sinp * sinp;
    const double n = 1 / std::sqrt(t0);
    const double r = oneEs_ * n / t0;
    // k0 times the geometric mean of the two radii of curvature n and r: the radius of the sphere
    // that replaces the ellipsoid.
    kRg_ = k0 * std::sqrt(n * r);
    p0s_ = std::atan(std::sqrt(r / n) * std::tan(phi0));
    a_ = sinp / std::sin(p0s_);
    const double t = e * sinp;
    // Chosen so that phi0 maps exactly to p0s_. In Forward i1 is then 0 there, and the origin
    // falls on y = 0.
    c_ = 0.5 * e * a_ * std::log((1 + t) / (1 - t)) - a_ * std::log(std::tan(kQuarterPi + 0.5 * phi0)) +
         std::log(std::tan(kQuarterPi + 0.5 * p0s_));
    const double t2 = azimuth + azimuth;
    // cb_ first holds the factor shared by both coefficients. ca_ has to be taken from it before
    // the sine is multiplied in.
    cb_ = 1 / (12 * kRg_ * kRg_);
    ca_ = (1 - std::cos(t2)) * cb_;
    cb_ *= std::sin(t2);
    cc_ = 3 * (ca_ * ca_ - cb_ * cb_);
    cd_ = 6 * ca_ * cb_;
}

// Maps φ to a latitude ps on the sphere, expands a transverse Mercator in powers of λ, up to the
// fifth in x and the fourth in y, and then adds a cubic term that turns the map with distance from
// the origin.
void TGIS_CSProjLabordeMadagaskar::Forward()
{
    double v1 = a_ * std::log(std::tan(kQuarterPi + 0.5 * phi));
    double t = e * std::sin(phi);
    double v2 = 0.5 * e * a_ * std::log((1 + t) / (1 - t));
    const double ps = 2 * (std::atan(std::exp(v1 - v2 + c_)) - kQuarterPi);
    const double i1 = ps - p0s_;
    const double cosps = std::cos(ps);
    const double cosps2 = cosps * cosps;
    const double sinps = std::sin(ps);
    const double sinps2 = sinps * sinps;
    const double i4 = a_ * cosps;
    const double i2 = 0.5 * a_ * i4 * sinps;
    const double i3 = i2 * a_ * a_ * (5 * cosps2 - sinps2) / 12;
    // i6 holds a_³·cos ps for the moment; i5 uses it in this state before the next line completes
    // the fifth-power coefficient.
    double i6 = i4 * a_ * a_;
    const double i5 = i6 * (cosps2 - sinps2) / 6;
    i6 *= a_ * a_ * (5 * cosps2 * cosps2 + sinps2 * (sinps2 - 18 * cosps2)) / 120;
    t = lam * lam;
    x = kRg_ * lam * (i4 + t * (i5 + t * i6));
    y = kRg_ * (i1 + t * (i2 + t * i3));
    const double x2 = x * x;
    const double y2 = y * y;
    // With w = x + iy these are minus the real and imaginary parts of w³. Both are computed before
    // x and y change, since each correction needs both old coordinates.
    v1 = 3 * x * y2 - x * x2;
    v2 = y * y2 - 3 * x2 * y;
    x += ca_ * v1 + cb_ * v2;
    y += ca_ * v2 - cb_ * v1;
}

void TGIS_CSProjLabordeMadagaskar::Inverse()
{
    double x2 = x * x;
    const double y2 = y * y;
    double v1 = 3 * x * y2 - x * x2;
    double v2 = y * y2 - 3 * x2 * y;
    // The real and imaginary parts of w⁵. They carry the second-order part of undoing the cubic,
    // with cc_ and cd_ as coefficients.
    const double v3 = x * (5 * y2 * y2 + x2 * (-10 * y2 + x2));
    const double v4 = y * (5 * x2 * x2 + y2 * (-10 * x2 + y2));
    const double xx = x - ca_ * v1 - cb_ * v2 + cc_ * v3 + cd_ * v4;
    const double yy = y + cb_ * v1 - ca_ * v2 - cd_ * v3 + cc_ * v4;
    const double ps = p0s_ + yy / kRg_;
    double pe = ps + phi0 - p0s_;
    // Finds the ellipsoidal latitude whose sphere latitude is ps by adding the remaining
    // difference each time. After 21 passes the last value is used, and no error is set.
    for (int i = 0; i < 21; ++i) {
        v1 = a_ * std::log(std::tan(kQuarterPi + 0.5 * pe));
        const double tpe = e * std::sin(pe);
        v2 = 0.5 * e * a_ * std::log((1 + tpe) / (1 - tpe));
        const double t = ps - 2 * (std::atan(std::exp(v1 - v2 + c_)) - kQuarterPi);
        pe += t;
        if (std::fabs(t) < 1e-7)
            break;
    }
    double t = e * std::sin(pe);
    t = 1 - t * t;
    // Radius of curvature along the meridian at pe. The remaining series move from that foot point
    // on the central meridian out to the point itself.
    const double re = oneEs_ / (t * std::sqrt(t));
    t = std::tan(ps);
    const double t2 = t * t;
    const double s = kRg_ * kRg_;
    double d = re * k0 * kRg_;
    const double i7 = t / (2 * d);
    const double i8 = t * (5 + 3 * t2) / (24 * d * s);
    d = std::cos(ps) * kRg_ * a_;
    const double i9 = 1 / d;
    d *= s;
    const double i10 = (1 + 2 * t2) / (6 * d);
    const double i11 = (5 + t2 * (28 + 24 * t2)) / (120 * d * s);
    x2 = xx * xx;
    phi = pe + x2 * (-i7 + i8 * x2);
    lam = xx * (i9 + x2 * (-i10 + x2 * i11));
}

// International Map of the World polyconic
//
// The formulas are those of PROJ's imw_p (src/projections/imw_p.cpp, after
// Snyder's Map Projections: A Working Manual).

TGIS_CSProjInternationalMapWorldPolyconic::TGIS_CSProjInternationalMapWorldPolyconic(int code, std::string name)
    : TGIS_CSProjFormula(code, std::move(name),
                         {3, CSPROJ_SET_ORIGIN, true, true, "(International Map of the World Polyconic)"})
{
    TGIS_CSProjInternationalMapWorldPolyconic::Prepare();
}

void TGIS_CSProjInternationalMapWorldPolyconic::Prepare()
{
    TGIS_CSProjFormula::Prepare();
    if (es == 0) {
        PrepareFailed(CSPROJ_ERR_ELLIPSOID_REQUIRED);
        return;
    }
    // The 4° sheet band holding the latitude of origin.
    constexpr double band = 4 * kDeg;
    // A latitude of origin of 50° gives floor(12.5)·4 = 48° to 52°; −1° gives −4° to 0°, because
    // floor rounds down in the south too.
    phi1_ = band * std::floor(LatitudeOfOrigin / band);
    phi2_ = phi1_ + band;
    // No sheet reaches a pole here; written so that NaN fails too.
    if (!(phi1_ > -kHalfPi && phi2_ < kHalfPi)) {
        PrepareFailed(CSPROJ_ERR_LAT_1_OR_2);
        return;
    }
    const double del = 0.5 * (phi2_ - phi1_);
    const double sig = 0.5 * (phi2_ + phi1_);
    if (std::fabs(del) < 1e-10 || std::fabs(sig) < 1e-10) {
        PrepareFailed(CSPROJ_ERR_LAT_1_EQ_LAT_2);
        return;
    }
    const double mean = std::fabs(sig / kDeg);
    // Longitude offset of the meridian drawn at true length: 2° for sheets whose middle is up to
    // 60°, 4° up to 76°, 8° beyond. A sheet from 60° to 64° has its middle at 62° and gets 4°.
    lam1_ = (mean <= 60 ? 2 : mean <= 76 ? 4 : 8) * kDeg;
    en_ = enfn(es);
    // Point of a bounding parallel at lam1_ from the central meridian. The parallel is a circle of
    // radius N·cot φ, which is infinite on the equator, so that case is handled outside with
    // mode_.
    const auto bound = [this](double p, double& bx, double& by, double& sp, double& r) {
        sp = std::sin(p);
        r = 1 / (std::tan(p) * std::sqrt(1 - es * sp * sp));
        const double f = lam1_ * sp;
        by = r * (1 - std::cos(f));
        bx = r * std::sin(f);
    };
    double x1 = 0, y1 = 0, x2 = 0, t2 = 0;
    // 1 means the southern bound is the equator, −1 the northern one, 0 neither. The equator is a
    // straight line with x = λ.
    mode_ = 0;
    sphi1_ = sphi2_ = 0;
    if (phi1_ != 0) {
        bound(phi1_, x1, y1, sphi1_, r1_);
    } else {
        mode_ = 1;
        x1 = lam1_;
    }
    if (phi2_ != 0) {
        bound(phi2_, x2, t2, sphi2_, r2_);
    } else {
        mode_ = -1;
        x2 = lam1_;
    }
    const double m1 = mlfn(phi1_, sphi1_, std::cos(phi1_), en_);
    const double m2 = mlfn(phi2_, sphi2_, std::cos(phi2_), en_);
    double t = m2 - m1;
    const double s = x2 - x1;
    // Raises the northern corner until the straight line between the corners is as long as the
    // meridian arc t.
    const double y2 = std::sqrt(t * t - s * s) + y1;
    c2_ = y2 - t2;
    t = 1 / t;
    // p_, q_, pp_ and qp_ make the corner meridian a linear function of meridian distance m: at m1
    // it gives (x1, y1), at m2 (x2, y2).
    p_ = (m2 * y1 - m1 * y2) * t;
    q_ = (y2 - y1) * t;
    pp_ = (m2 * x1 - m1 * x2) * t;
    qp_ = (x2 - x1) * t;
}

// Intersects two curves: the circle of parallel p, drawn through its point (xa, ya) on the corner
// meridian, and the straight meridian l, drawn between the two bounds. yc returns the height of
// the southern bound on that meridian, which Inverse needs as its base.
void TGIS_CSProjInternationalMapWorldPolyconic::Locate(double l, double p, double& px, double& py, double& yc) const
{
    if (p == 0) {
        px = l;
        py = 0;
        yc = 0;
        return;
    }
    const double sp = std::sin(p);
    const double m = mlfn(p, sp, std::cos(p), en_);
    const double xa = pp_ + qp_ * m;
    const double ya = p_ + q_ * m;
    const double r = 1 / (std::tan(p) * std::sqrt(1 - es * sp * sp));
    double c = std::sqrt(r * r - xa * xa);
    if (p < 0)
        c = -c;
    // c is the height at which the circle crosses the central meridian, so its centre lies at c +
    // r. South of the equator r is negative and the centre lies below.
    c += ya - r;
    double xb = 0, yb = 0, xc = 0;
    if (mode_ == -1) {
        xb = l;
        yb = c2_;
    } else {
        const double t = l * sphi2_;
        xb = r2_ * std::sin(t);
        yb = c2_ + r2_ * (1 - std::cos(t));
    }
    if (mode_ == 1) {
        xc = l;
        yc = 0;
    } else {
        const double t = l * sphi1_;
        xc = r1_ * std::sin(t);
        yc = r1_ * (1 - std::cos(t));
    }
    const double d = (xb - xc) / (yb - yc);
    // The meridian's x at the height of the circle's centre. The line meets the circle twice, and
    // the hemisphere signs below pick the crossing nearer the equator's side.
    const double b = xc + d * (c + r - yc);
    px = d * std::sqrt(r * r * (1 + d * d) - b * b);
    if (p > 0)
        px = -px;
    px = (b + px) / (1 + d * d);
    py = std::sqrt(r * r - px * px);
    if (p > 0)
        py = -py;
    py += c + r;
}

void TGIS_CSProjInternationalMapWorldPolyconic::Forward()
{
    double yc = 0;
    Locate(lam, phi, x, y, yc);
}

void TGIS_CSProjInternationalMapWorldPolyconic::Inverse()
{
    // From the northern bound, unless that is the equator, where the
    // construction cannot tell latitudes apart: from mid-sheet then.
    double p = phi2_ != 0 ? phi2_ : 0.5 * phi1_;
    double l = x / std::cos(p);
    // The published iteration has no bound. It settles linearly, slowly at
    // the sheet's edges: the cap is PROJ's own of 1000 steps.
    for (int i = 0; i < 1000; ++i) {
        double tx = 0, ty = 0, yc = 0;
        Locate(l, p, tx, ty, yc);
        // Scales the height above the southern bound by the ratio of wanted to computed y. A start
        // at phi1_ would stay there, as p − phi1_ would be 0.
        p = (p - phi1_) * (y - yc) / (ty - yc) + phi1_;
        // On the central meridian both are 0: λ stays 0.
        if (tx != 0)
            l = l * x / tx;
        // Both misses have to be small in the same pass; lam and phi are written only then.
        if (std::fabs(tx - x) <= 1e-10 && std::fabs(ty - y) <= 1e-10) {
            lam = l;
            phi = p;
            return;
        }
    }
    ErrorNumber = CSPROJ_ERR_TOLERANCE;
}
