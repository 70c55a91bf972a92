/*
 * Converts longitudes and latitudes in radians to eastings and northings, and back, with
 * projections whose parallels become arcs of circles. SetUp corrects the parameters, stores them
 * and calls Prepare, which derives the radii, cone constants and series that Project and Unproject
 * read but do not change. After a change of a parameter or of the ellipsoid Prepare must therefore
 * run before the next conversion. The forward methods limit the point and reduce its longitude
 * difference first; the inverse ones refuse NaN, move the point into a window and limit the
 * result.
 */
#include "projections/projection_conic.h"

#include "projections/projection_errors.h"
#include "projections/projection_range.h"

using namespace gisprj;

namespace {

// The latitude limit of the Lambert standard parallels, 89 degrees.
constexpr double kLambertParallelLimit = 1.5533430342749532;
// The Lambert inverse converges in a handful of steps wherever the cone
// reaches; the cap only keeps a value no cone reaches from looping.
constexpr int kLambertSteps = 100;

// Either pole passes; the caller tells which by the sign. The tolerance is in radians: 0.00001 is
// some 64 m on the earth.
bool NearPole(double lat, double tolerance) { return std::fabs(std::fabs(lat) - kHalfPi) <= tolerance; }

// The window FalseEasting +- DeltaEasting, FalseNorthing +- DeltaNorthing,
// corrected to its bounds (0243, 0242).
void CorrectToDeltas(TGIS_ProjectionAbstract& projection, double& east, double& north)
{
    // NaN is turned away first, since it compares false with both bounds of a window.
    RefuseNaNPlane(east, north);
    east = Correct(projection, east, projection.FalseEasting - projection.DeltaEasting,
                   projection.FalseEasting + projection.DeltaEasting, GIS_RS_ERR_EASTING_FIXED);
    north = Correct(projection, north, projection.FalseNorthing - projection.DeltaNorthing,
                    projection.FalseNorthing + projection.DeltaNorthing, GIS_RS_ERR_NORTHING_FIXED);
}

// The corrections shared by the SetUp of every conic class; the standard
// parallels are limited to +-parallelLimit.
TGIS_ProjectionParameters CorrectConic(TGIS_ProjectionAbstract& projection, const TGIS_ProjectionParameters& given,
                                       bool reduceMeridian, double parallelLimit)
{
    TGIS_ProjectionParameters p = given;
    p.OriginLatitude = CorrectOriginLatitude(projection, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(projection, p.CentralMeridian, kPi);
    // A meridian of 190 degrees becomes -170. Albers passes false and keeps the larger value; its
    // Project reduces the longitude difference instead.
    if (reduceMeridian && p.CentralMeridian > kPi)
        p.CentralMeridian -= kTwoPi;
    // Lambert passes 89 degrees because at a pole the parallel radius is 0 and the logarithms in
    // its cone constant have no finite value. Albers allows parallels up to the pole.
    p.StandardParallel1 =
        Correct(projection, p.StandardParallel1, -parallelLimit, parallelLimit, GIS_RS_ERR_STANDARDPARALLEL_1_FIXED);
    p.StandardParallel2 =
        Correct(projection, p.StandardParallel2, -parallelLimit, parallelLimit, GIS_RS_ERR_STANDARDPARALLEL_2_FIXED);
    return p;
}

} // namespace

// ---------------------------------------------------------------------- ALB

TGIS_ProjectionAlbers::TGIS_ProjectionAlbers()
{
    // The defaults, origin 45 and parallels 40 and 50 degrees, must make a real cone: Prepare runs
    // right here and raises when n is 0.
    OriginLatitude = 0.7853981633974483;
    StandardParallel1 = 0.6981317007977318;
    StandardParallel2 = 0.8726646259971648;
    DeltaEasting = 40000000;
    DeltaNorthing = 40000000;
    Prepare();
}

// Gives a new object with the constructor's defaults, not a copy of this one; parameters are
// passed on through SetUp.
std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionAlbers::Create() const
{
    return std::make_unique<TGIS_ProjectionAlbers>();
}

// The corrected values are stored after the base SetUp and before Prepare, which reads them from
// the members. If Prepare raises for want of a cone, the guard is left uncommitted.
void TGIS_ProjectionAlbers::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    TGIS_ProjectionAbstract::SetUp(parameters);
    StoreUsedParameters(CorrectConic(*this, parameters, false, kHalfPi));
    Prepare();
    guard.Commit();
}

// Derives n, C and the origin radius rho0. m is the radius of a parallel in units of A, q the
// equal-area function of latitude, which is 2 sin(lat) on a sphere.
void TGIS_ProjectionAlbers::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    const double e = static_cast<double>(E);
    const double es = static_cast<double>(E2);
    const double lat1 = StandardParallel1;
    const double lat2 = StandardParallel2;
    const long double m1 = ParallelRadius(lat1, es);
    const long double q1 = AuthalicQ(lat1, e);
    // Equal parallels would make the general quotient 0/0; its limit is the sine, 0.643 for both
    // at 40 degrees.
    if (std::fabs(lat1 - lat2) <= 1e-10) {
        n = std::sin(static_cast<long double>(lat1));
    } else {
        const long double m2 = ParallelRadius(lat2, es);
        // On a sphere, parallels at 40 and 50 degrees give (0.5868 - 0.4132) / (1.5321 - 1.2856) =
        // 0.704.
        n = (m1 * m1 - m2 * m2) / (AuthalicQ(lat2, e) - q1);
    }
    if (!(std::fabs(n) > 1e-10))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    C = m1 * m1 + n * q1;
    const long double q0 = AuthalicQ(OriginLatitude, e);
    rho0 = C < n * q0 ? 0 : A * std::sqrt(C - n * q0) / n;
    poleQ = e < 1e-10 ? 2 : std::fabs(1 - (1 - E2) / (2 * E) * std::log((1 - E) / (1 + E)));
}

void TGIS_ProjectionAlbers::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    // The input is copied before out is written, so in and out may be the same object.
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double nd = static_cast<double>(n);
    const double nq = nd * AuthalicQ(lat, static_cast<double>(E));
    const double c = static_cast<double>(C);
    // Rounding near the apex could make c - nq slightly negative; rho is then 0 instead of NaN.
    const double rho = c < nq ? 0 : static_cast<double>(A) * std::sqrt(c - nq) / nd;
    const double theta = nd * dLon;
    out = {FalseEasting + rho * std::sin(theta), FalseNorthing + static_cast<double>(rho0) - rho * std::cos(theta), z};
}

void TGIS_ProjectionAlbers::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    CorrectToDeltas(*this, east, north);
    const double nd = static_cast<double>(n);
    const double a = static_cast<double>(A);
    const double e = static_cast<double>(E);
    const double es = static_cast<double>(E2);
    double dx = east - FalseEasting;
    double dy = static_cast<double>(rho0) - (north - FalseNorthing);
    double rho = std::hypot(dx, dy);
    // With n negative the forward rho is negative as well. Turning all three signs together makes
    // atan2 return the theta that Project used.
    if (nd < 0) {
        rho = -rho;
        dx = -dx;
        dy = -dy;
    }
    const double theta = rho == 0 ? 0 : std::atan2(dx, dy);
    const double rn = rho * nd / a;
    const double q = (static_cast<double>(C) - rn * rn) / nd;
    double lat;
    // The iteration below divides by cos(lat), so a q this close to its pole value is taken as the
    // pole.
    if (std::fabs(static_cast<double>(poleQ) - std::fabs(q)) <= 1e-6) {
        lat = q >= 0 ? kHalfPi : -kHalfPi;
    } else if (q / 2 > 1) {
        lat = kHalfPi;
    } else if (q / 2 < -1) {
        lat = -kHalfPi;
    } else {
        // Exact on a sphere, where q = 2 sin(lat). Otherwise it starts the iteration, which
        // divides by e and is skipped when e is near 0.
        lat = std::asin(q / 2);
        if (e >= 1e-10) {
            // Newton's method on q(lat). It ends at a step of 4.85e-10 radians, about 3 mm on the
            // earth, or after 15 steps with the last value.
            for (int i = 0; i < 15; ++i) {
                const double s = std::sin(lat);
                const double w = 1 - es * s * s;
                const double es1 = e * s;
                const double step =
                    w * w / (2 * std::cos(lat)) * (q / (1 - es) - s / w + std::log((1 - es1) / (1 + es1)) / (2 * e));
                lat += step;
                if (std::fabs(step) <= 4.85e-10)
                    break;
            }
        }
        lat = lat < -kHalfPi ? -kHalfPi : (lat > kHalfPi ? kHalfPi : lat);
    }
    double lon = CentralMeridian + theta / nd;
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- LAM

TGIS_ProjectionLambert::TGIS_ProjectionLambert()
{
    OriginLatitude = 0.7853981633974483;
    StandardParallel1 = 0.6981317007977318;
    StandardParallel2 = 0.8726646259971648;
    DeltaEasting = 40000000;
    DeltaNorthing = 40000000;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionLambert::Create() const
{
    return std::make_unique<TGIS_ProjectionLambert>();
}

void TGIS_ProjectionLambert::SetUp(const TGIS_ProjectionParameters& parameters)
{
    SetUpGuard guard(*this);
    TGIS_ProjectionAbstract::SetUp(parameters);
    StoreUsedParameters(CorrectConic(*this, parameters, true, kLambertParallelLimit));
    Prepare();
    guard.Commit();
}

// Derives the cone constant n, the factor aF and the origin radius rho0, so that a parallel has
// the radius aF t^n. The raises come before the double copies are set, so a refused cone leaves
// those copies as they were.
void TGIS_ProjectionLambert::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    const double e = static_cast<double>(E);
    const double es = static_cast<double>(E2);
    const double lat1 = StandardParallel1;
    const double lat2 = StandardParallel2;
    const long double m1 = ParallelRadius(lat1, es);
    const long double t1 = ConformalT(lat1, e);
    // Equal parallels would give 0/0 here too. On a sphere, 40 and 50 degrees give 0.1754 / 0.2478
    // = 0.708.
    if (std::fabs(lat1 - lat2) <= 1e-10)
        n = std::sin(static_cast<long double>(lat1));
    else
        n = std::log(m1 / ParallelRadius(lat2, es)) / std::log(t1 / ConformalT(lat2, e));
    // Parallels symmetric about the equator make no cone; an origin at the
    // pole opposite the apex lies at infinity.
    if (!(std::fabs(n) > 1e-10))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    // The sign of the product tells the poles apart: an origin at the apex itself passes and has a
    // radius of about 0.
    if (NearPole(OriginLatitude, 1e-10) && OriginLatitude * n <= 0)
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    // Dividing by t1^n makes the radius at the first parallel A m1 / n, so scale is true there. aF
    // takes the sign of n.
    aF = A * m1 / (n * std::pow(t1, n));
    rho0 = aF * std::pow(static_cast<long double>(ConformalT(OriginLatitude, e)), n);
    if (!std::isfinite(aF) || !std::isfinite(rho0))
        GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    n_ = static_cast<double>(n);
    invN_ = 1 / n_;
    aF_ = static_cast<double>(aF);
    rho0_ = static_cast<double>(rho0);
    e_ = e;
    Conformal.Prepare(E2);
}

void TGIS_ProjectionLambert::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    double rho = 0;
    // At the apex rho stays 0, which spares the logarithm of a vanishing tangent.
    if (NearPole(lat, 1e-10)) {
        if (lat * n_ <= 0)
            GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
    } else {
        // t^n = exp(n (ln tan(pi/4 - lat/2) + e atanh(e sin lat))): one
        // exponential where two powers took 30 ns more.
        rho = aF_ * std::exp(n_ * (std::log(std::tan(kPi / 4 - lat / 2)) + e_ * std::atanh(e_ * std::sin(lat))));
    }
    const double theta = n_ * dLon;
    out = {FalseEasting + rho * std::sin(theta), FalseNorthing + rho0_ - rho * std::cos(theta), z};
}

void TGIS_ProjectionLambert::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    CorrectToDeltas(*this, east, north);
    double dx = east - FalseEasting;
    double dy = rho0_ - (north - FalseNorthing);
    double rho = std::hypot(dx, dy);
    if (n_ < 0) {
        rho = -rho;
        dx = -dx;
        dy = -dy;
    }
    double lon;
    double lat;
    if (rho == 0) {
        lon = CentralMeridian;
        lat = n_ > 0 ? kHalfPi : -kHalfPi;
    } else {
        const double theta = std::atan2(dx, dy);
        // In the south rho and aF are both negative, so their quotient is positive and the power
        // is defined. That is why rho was turned above.
        const double t = std::pow(rho / aF_, invN_);
        if (!LatitudeFromT(t, e_, Conformal, 4.85e-10, kLambertSteps, lat))
            GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
        lon = CentralMeridian + theta * invN_;
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- PLC

TGIS_ProjectionPolyconic::TGIS_ProjectionPolyconic() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionPolyconic::Create() const
{
    return std::make_unique<TGIS_ProjectionPolyconic>();
}

void TGIS_ProjectionPolyconic::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    if (p.CentralMeridian > kPi)
        p.CentralMeridian -= kTwoPi;
    StoreUsedParameters(p);
    Prepare();
}

// The order matters: Distance needs the prepared series, and the probes below go through Project,
// which needs M0 as well.
void TGIS_ProjectionPolyconic::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Meridian.Prepare(A, E2);
    M0 = Meridian.Distance(OriginLatitude);
    const double lon0 = CentralMeridian;
    // The meridian half a turn away, kept in range: 30 degrees gives -150, 0 gives 180 and -30
    // gives 150.
    const double lonW = lon0 > 0 ? lon0 - kPi : (lon0 == 0 ? kPi : lon0 + kPi);
    {
        // The probes lie 180 degrees from the central meridian, where Project adds its longitude
        // warning; the guard keeps that apart from the caller's own warnings.
        const WarningGuard keep(*this);
        // 41 degrees, close to where the edge meridian reaches highest: on a sphere its northing
        // is 2.4076 radii there, against 2.4067 at 40 degrees and 2.4064 at 42.
        constexpr double k41 = 0.7155849933176751;
        TGIS_ProjectionPoint pt;
        Project({lonW, k41, 0}, pt);
        MaxNorthing = pt.Y - FalseNorthing;
        Project({lonW, -k41, 0}, pt);
        MinNorthing = pt.Y - FalseNorthing;
    }
    // Half the equator of a radius of 6378137 is 20037508.3; the shorter side is 179/180 of it,
    // one degree less.
    if (lon0 > 0) {
        MaxEasting = 19926189;
        MinEasting = -20037509;
    } else if (lon0 == 0) {
        MaxEasting = 20037509;
        MinEasting = -20037509;
    } else {
        MaxEasting = 20037509;
        MinEasting = -19926189;
    }
}

void TGIS_ProjectionPolyconic::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    if (std::fabs(dLon) > kHalfPi)
        AddWarning(GIS_RS_ERR_LONGITUDE_FIXED);
    const double a = static_cast<double>(A);
    const double m0 = static_cast<double>(M0);
    // On the equator the cotangent below is infinite; the parallel is a straight line of true
    // length instead.
    if (lat == 0) {
        out = {FalseEasting + a * dLon, FalseNorthing - m0, z};
        return;
    }
    const double s = std::sin(lat);
    // The radius of this parallel's own arc, N cot(lat). Its centre lies on the central meridian,
    // at a different height for different latitudes.
    const double nt = a / std::sqrt(1 - static_cast<double>(E2) * s * s) / std::tan(lat);
    const double ep = dLon * s;
    out = {FalseEasting + nt * std::sin(ep), FalseNorthing + Meridian.Distance(lat) - m0 + nt * (1 - std::cos(ep)), z};
}

void TGIS_ProjectionPolyconic::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east =
        Correct(*this, in.X, FalseEasting + MinEasting, FalseEasting + MaxEasting, GIS_RS_ERR_EASTING_FIXED);
    const double north =
        Correct(*this, in.Y, FalseNorthing + MinNorthing, FalseNorthing + MaxNorthing, GIS_RS_ERR_NORTHING_FIXED);
    const double a = static_cast<double>(A);
    const double es = static_cast<double>(E2);
    const double m0 = static_cast<double>(M0);
    const double dx = east - FalseEasting;
    const double dy = north - FalseNorthing;
    double lon;
    double lat;
    // Within one unit of the equator the straight-line rule is inverted, since the iteration
    // divides by terms that vanish there.
    if (std::fabs(dy + m0) < 1) {
        lat = 0;
        lon = CentralMeridian + dx / a;
    } else {
        const double aa = (m0 + dy) / a;
        const double bb = (dx / a) * (dx / a) + aa * aa;
        const double c0 = static_cast<double>(Meridian.c0);
        const double c1 = static_cast<double>(Meridian.c1);
        const double c2 = static_cast<double>(Meridian.c2);
        const double c3 = static_cast<double>(Meridian.c3);
        lat = aa;
        double c = 0;
        // Newton's method from lat = aa, which is already right on the central meridian of a
        // sphere. After six steps the last value stands.
        for (int step = 0; step < 6; ++step) {
            const double s = std::sin(lat);
            c = std::tan(lat) * std::sqrt(1 - es * s * s);
            const double ma = Meridian.Distance(lat) / a;
            // The derivative of ma by latitude, term by term; it has to match the series behind
            // Meridian.Distance.
            const double mn = c0 - 2 * c1 * std::cos(2 * lat) + 4 * c2 * std::cos(4 * lat) - 6 * c3 * std::cos(6 * lat);
            const double s2 = std::sin(2 * lat);
            const double delta =
                (aa * (c * ma + 1) - ma - (ma * ma + bb) * c / 2) /
                (es * s2 * (ma * ma + bb - 2 * aa * ma) / (4 * c) + (aa - ma) * (c * mn - 2 / s2) - mn);
            // A step through a root of sin 2lat gives no number; there the
            // iteration has nothing better to offer.
            if (!std::isfinite(delta))
                GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
            lat -= delta;
            if (std::fabs(delta) <= 1e-12)
                break;
        }
        lat = lat < -kHalfPi ? -kHalfPi : (lat > kHalfPi ? kHalfPi : lat);
        if (NearPole(lat, 0.00001) || lat == 0) {
            lon = CentralMeridian;
        } else {
            const double s = std::sin(lat);
            // Computed again because the c left by the loop belongs to the latitude before the
            // last step.
            c = std::tan(lat) * std::sqrt(1 - es * s * s);
            lon = CentralMeridian + std::asin(Unit(dx / a * c)) / s;
        }
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- BON

TGIS_ProjectionBonne::TGIS_ProjectionBonne()
{
    OriginLatitude = 0.7853981633974483;
    DeltaEasting = 25000000;
    DeltaNorthing = 25000000;
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionBonne::Create() const
{
    return std::make_unique<TGIS_ProjectionBonne>();
}

void TGIS_ProjectionBonne::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.OriginLatitude = CorrectOriginLatitude(*this, p.OriginLatitude);
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, kPi);
    StoreUsedParameters(p);
    Prepare();
}

// The origin latitude doubles as the standard parallel. am1sin is the radius of its arc, A cot(45
// degrees) = A for the default origin on a sphere, and is negative in the south.
void TGIS_ProjectionBonne::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Meridian.Prepare(A, E2);
    const double lat1 = OriginLatitude;
    M1 = Meridian.Distance(lat1);
    const double s1 = std::sin(lat1);
    am1sin = s1 == 0 ? 0 : A * ParallelRadius(lat1, static_cast<double>(E2)) / s1;
}

void TGIS_ProjectionBonne::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    CorrectGeodetic(*this, lon, lat);
    // With the origin at a pole the pole's arc shrinks to nothing, so the point is put on the
    // false origin directly.
    if (lat == OriginLatitude && NearPole(lat, 0.00001)) {
        out = {FalseEasting, FalseNorthing, z};
        return;
    }
    const double dLon = ReduceLongitude(lon - CentralMeridian);
    const double a = static_cast<double>(A);
    const double am = static_cast<double>(am1sin);
    // The parallels are concentric arcs spaced by their true meridian distances. At the origin
    // latitude rho equals am, which makes the northing on the central meridian the false one.
    const double rho = am + static_cast<double>(M1) - Meridian.Distance(lat);
    // The true length of the parallel from the central meridian, divided by rho, is the angle. For
    // rho 0 no angle is defined.
    const double ep = rho == 0 ? 0 : a * ParallelRadius(lat, static_cast<double>(E2)) * dLon / rho;
    out = {FalseEasting + rho * std::sin(ep), FalseNorthing + am - rho * std::cos(ep), z};
}

void TGIS_ProjectionBonne::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    CorrectToDeltas(*this, east, north);
    const double a = static_cast<double>(A);
    const double am = static_cast<double>(am1sin);
    double dx = east - FalseEasting;
    double dy = am - (north - FalseNorthing);
    double rho = std::hypot(dx, dy);
    if (OriginLatitude < 0)
        rho = -rho;
    // The meridian distance from the equator, turned into the angle that Footpoint takes.
    const double mu = (am + static_cast<double>(M1) - rho) / (a * static_cast<double>(Meridian.c0));
    double lat = Meridian.Footpoint(mu);
    double lon;
    if (NearPole(lat, 0.00001)) {
        lon = CentralMeridian;
    } else {
        // rho was negated above; dx and dy follow here, so that the angle has the sign it had in
        // Project.
        if (OriginLatitude < 0) {
            dx = -dx;
            dy = -dy;
        }
        lon = CentralMeridian + rho * std::atan2(dx, dy) / (a * ParallelRadius(lat, static_cast<double>(E2)));
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}
