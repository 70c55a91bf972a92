#include "projections/projection_world.h"

#include "projections/projection_errors.h"
#include "projections/projection_range.h"
#include "projections/small_angle.h"

using namespace gisprj;

namespace {

// The latitude limit of Robinson, 89.75 degrees.
constexpr double kRobinsonLimit = 1.5664330036649108;
// The degree as the Robinson tables are indexed.
constexpr double kRobinsonDegree = 0.01745329252;
// Newton's iterations of the world projections converge in a few steps, and
// in some thirty where they meet a pole; the cap only keeps the loop bounded.
constexpr int kNewtonSteps = 100;

constexpr TGIS_ProjectionWorld::EastingWindows kMollweideWindows = {17919819,  -18019930, 18019930,
                                                                    -18019930, 18019930,  -17919819};
constexpr TGIS_ProjectionWorld::EastingWindows kEckert4Windows = {16808386,  -16902288, 16902288,
                                                                  -16902288, 16902288,  -16808386};
constexpr TGIS_ProjectionWorld::EastingWindows kEckert6Windows = {17555761,  -17653839, 17653838,
                                                                  -17653838, 17653838,  -17555761};
constexpr TGIS_ProjectionWorld::EastingWindows kSinusoidWindows = {19926189,  -20037509, 20037509,
                                                                   -20037509, 20037509,  -19926189};

// Snyder's Robinson table for 0, 5, ..., 90 degrees.
constexpr long double kRobinsonX[19] = {1.0000L, 0.9986L, 0.9954L, 0.9900L, 0.9822L, 0.9730L, 0.9600L,
                                        0.9427L, 0.9216L, 0.8962L, 0.8679L, 0.8350L, 0.7986L, 0.7597L,
                                        0.7186L, 0.6732L, 0.6213L, 0.5722L, 0.5322L};
constexpr long double kRobinsonY[19] = {0.0000L, 0.0620L, 0.1240L, 0.1860L, 0.2480L, 0.3100L, 0.3720L,
                                        0.4340L, 0.4958L, 0.5571L, 0.6176L, 0.6769L, 0.7346L, 0.7903L,
                                        0.8435L, 0.8936L, 0.9394L, 0.9761L, 1.0000L};

// Newton's iteration f(theta) = 0 from theta, stopping at a step of at most
// `tolerance`, a vanishing derivative (a pole, where theta is already
// reached) or the cap; the last value stands.
template <typename Step>
double Newton(double theta, double tolerance, Step&& step)
{
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double delta = step(theta);
        if (!std::isfinite(delta))
            break;
        theta += delta;
        if (std::fabs(delta) <= tolerance)
            break;
    }
    return theta;
}

double AsinOrPole(double s) { return s > 1 ? kHalfPi : (s < -1 ? -kHalfPi : std::asin(s)); }

// Below this pi (1 - |sin lat|) Mollweide's theta is found as pi - |theta|.
constexpr double kMollweidePolarRemainder = 0.01;

// x - sin x for small x, summed from its series x^3/3! - x^5/5! + ... until
// the terms no longer count (the difference itself cancels).
double MinusSine(double x)
{
    double term = x * x * x / 6;
    double sum = 0;
    for (int k = 4; sum + term != sum; k += 2) {
        sum += term;
        term *= -x * x / (k * (k + 1));
    }
    return sum;
}

// The d = pi - |theta| of theta + sin theta = pi sin lat near a pole, where
// d - sin d is the remainder r = pi (1 - |sin lat|): Newton's steps from
// d = cbrt(6 r), each leaving about the square of the last error over d.
double MollweidePoleDistance(double r)
{
    if (!(r > 0))
        return 0;
    double d = std::cbrt(6 * r);
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double half = std::sin(d / 2);
        const double delta = (MinusSine(d) - r) / (2 * half * half); // over 1 - cos d
        d -= delta;
        if (std::fabs(delta) <= 1e-14)
            break;
    }
    return d;
}

} // namespace

// ---------------------------------------------------------------- shared

TGIS_ProjectionWorld::TGIS_ProjectionWorld(const EastingWindows* windows, double deltaNorthing)
    : windows_(windows), wgs84DeltaNorthing_(deltaNorthing)
{
    DeltaNorthing = deltaNorthing;
    if (windows) {
        MaxEasting = windows->zeroMax;
        MinEasting = windows->zeroMin;
    }
}

double TGIS_ProjectionWorld::MeridianBelowPi() const { return kPi; }

void TGIS_ProjectionWorld::SetUp(const TGIS_ProjectionParameters& parameters)
{
    TGIS_ProjectionAbstract::SetUp(parameters);
    TGIS_ProjectionParameters p = parameters;
    p.CentralMeridian = CorrectCentralMeridian(*this, p.CentralMeridian, MeridianBelowPi());
    if (ReducesMeridian() && p.CentralMeridian > kPi)
        p.CentralMeridian -= kTwoPi;
    StoreUsedParameters(p);
    Prepare();
}

void TGIS_ProjectionWorld::Prepare()
{
    TGIS_ProjectionAbstract::Prepare();
    Ra = AuthalicRadius(A, E2);
    if (!windows_)
        return;
    // The windows are the map's on the authalic sphere of WGS 84. On a
    // larger sphere they cut the polar caps off, whose northings the inverse
    // then replaced by the false northing (latitude 0, from 89.9° up on the
    // International ellipsoid), so they grow and shrink with the sphere; on
    // WGS 84 the factor is exactly 1. The sinusoid is on the ellipsoid and
    // keeps its windows.
    const double scale = ScalesWindows() ? static_cast<double>(Ra / Wgs84AuthalicRadius()) : 1;
    DeltaNorthing = wgs84DeltaNorthing_ * scale;
    if (CentralMeridian > 0) {
        MaxEasting = windows_->eastMax * scale;
        MinEasting = windows_->eastMin * scale;
    } else if (CentralMeridian == 0) {
        MaxEasting = windows_->zeroMax * scale;
        MinEasting = windows_->zeroMin * scale;
    } else {
        MaxEasting = windows_->westMax * scale;
        MinEasting = windows_->westMin * scale;
    }
}

long double TGIS_ProjectionWorld::Wgs84AuthalicRadius()
{
    const TGIS_Ellipsoid* wgs84 = GisEllipsoidList().WGS84();
    return wgs84 ? AuthalicRadius(wgs84->A, wgs84->E2) : 6371007.1809184747L;
}

double TGIS_ProjectionWorld::GeodeticInput(double& lon, double& lat, double latLimit)
{
    CorrectGeodetic(*this, lon, lat, latLimit);
    return ReduceLongitude(lon - CentralMeridian);
}

void TGIS_ProjectionWorld::PlaneInput(double& east, double& north)
{
    RefuseNaNPlane(east, north);
    east = Correct(*this, east, FalseEasting + MinEasting, FalseEasting + MaxEasting, GIS_RS_ERR_EASTING_FIXED);
    const double delta = std::fabs(DeltaNorthing);
    if (north < FalseNorthing - delta || north > FalseNorthing + delta) {
        north = FalseNorthing;
        AddWarning(GIS_RS_ERR_NORTHING_FIXED);
    }
}

// ---------------------------------------------------------------------- ROB

TGIS_ProjectionRobinson::TGIS_ProjectionRobinson() : TGIS_ProjectionWorld(nullptr, 0)
{
    // A leading entry for -5 degrees lets the interpolation at 0 degrees use
    // the same three-point rule.
    TableX[0] = kRobinsonX[1] * 0.9858L;
    TableY[0] = -kRobinsonY[1];
    for (int i = 0; i < 19; ++i) {
        TableX[i + 1] = kRobinsonX[i] * 0.9858L;
        TableY[i + 1] = kRobinsonY[i];
    }
    Prepare();
}

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionRobinson::Create() const
{
    return std::make_unique<TGIS_ProjectionRobinson>();
}

double TGIS_ProjectionRobinson::MeridianBelowPi() const { return -kPi; }

double TGIS_ProjectionRobinson::Interpolate(const long double (&table)[20], double lat) const
{
    double d = std::fabs(lat) / (5 * kRobinsonDegree);
    // The iteration of the inverse may look a little beyond 90 degrees; the
    // last interval's parabola then continues.
    int i = static_cast<int>(d - 1e-10);
    i = i < 0 ? 0 : (i > 17 ? 17 : i);
    d -= i;
    return static_cast<double>(table[i + 1] + d * (table[i + 2] - table[i]) / 2 +
                               d * d * (table[i + 2] - 2 * table[i + 1] + table[i]) / 2);
}

void TGIS_ProjectionRobinson::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    const double a = static_cast<double>(A);
    DeltaEasting = kPi * a * Interpolate(TableX, 0);
    DeltaNorthing = kHalfPi * a * Interpolate(TableY, kRobinsonLimit);
}

void TGIS_ProjectionRobinson::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kRobinsonLimit);
    const double a = static_cast<double>(A);
    const double y = kHalfPi * a * Interpolate(TableY, lat);
    out = {FalseEasting + a * Interpolate(TableX, lat) * dLon, FalseNorthing + (lat < 0 ? -y : y), z};
}

void TGIS_ProjectionRobinson::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east =
        Correct(*this, in.X, FalseEasting - DeltaEasting, FalseEasting + DeltaEasting, GIS_RS_ERR_EASTING_FIXED);
    const double north =
        Correct(*this, in.Y, FalseNorthing - DeltaNorthing, FalseNorthing + DeltaNorthing, GIS_RS_ERR_NORTHING_FIXED);
    const double a = static_cast<double>(A);
    const double y = north - FalseNorthing;
    const double sign = y < 0 ? -1 : 1;
    const double absD = std::fabs(2 * y / (kPi * a));
    // The interval by the inverse Stirling step, going down from the one
    // that the ratio suggests.
    int n = static_cast<int>(absD * 90 / 5 - 1e-10);
    n = n < 1 ? 1 : (n > 17 ? 17 : n);
    double e;
    for (;; --n) {
        const double y0 = static_cast<double>(TableY[n]);
        const double y1 = static_cast<double>(TableY[n + 1]);
        const double y2 = static_cast<double>(TableY[n + 2]);
        e = 2 * (absD - y1) / (y2 - y0);
        const double h = (y2 - 2 * y1 + y0) / (y2 - y0);
        e = e * (1 - e * h * (1 - 2 * e * h));
        if (e >= 0 || n == 1)
            break;
    }
    double latDeg = sign * 5 * (e + n);
    for (int step = 0;; ++step) {
        const double offset = sign * kHalfPi * a * Interpolate(TableY, latDeg * kRobinsonDegree) - y;
        if (std::fabs(offset) <= 1e-5)
            break;
        if (step == 75)
            GisProjectionRaise(GIS_RS_ERR_PRJ_NOTSOLVABELE, "", 0);
        latDeg -= offset * 180 / (kPi * a);
    }
    double lat = latDeg * kRobinsonDegree;
    double lon = CentralMeridian + (east - FalseEasting) / (a * Interpolate(TableX, lat));
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- MOL

TGIS_ProjectionMollweide::TGIS_ProjectionMollweide() : TGIS_ProjectionWorld(&kMollweideWindows, 9009965) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionMollweide::Create() const
{
    return std::make_unique<TGIS_ProjectionMollweide>();
}

void TGIS_ProjectionMollweide::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    Sqrt2Ra = std::sqrt(2.0L) * Ra;
    Sqrt8Ra = 2 * Sqrt2Ra;
    sqrt2Ra_ = static_cast<double>(Sqrt2Ra);
    eastFactor_ = static_cast<double>(Sqrt8Ra / std::numbers::pi_v<long double>);
}

void TGIS_ProjectionMollweide::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    // Newton's steps on theta + sin theta = pi sin lat, from theta = lat.
    // Once a step is below 1e-3, sin and cos of theta follow it by their
    // Taylor series (exact in double to that size) instead of being computed
    // again, and the half angle comes from them: the same steps with two
    // sincos calls in place of five or six (with the inverse's, 309 to 288
    // ns a point there and back).
    double theta = lat;
    double s = std::sin(lat);
    double c = std::cos(lat);
    const double polarRemainder = kPi * c * c / (1 + std::fabs(s)); // pi (1 - |sin lat|)
    if (polarRemainder < kMollweidePolarRemainder) {
        // Within some 4.5 degrees of a pole 1 + cos theta vanishes and
        // Newton's steps in theta leave up to 6 mm of easting to rounding:
        // there the half angle comes from pi - |theta| itself.
        const double delta = MollweidePoleDistance(polarRemainder);
        out = {FalseEasting + eastFactor_ * dLon * std::sin(delta / 2),
               FalseNorthing + sqrt2Ra_ * std::copysign(std::cos(delta / 2), lat), z};
        return;
    }
    const double piSinLat = kPi * s;
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double delta = -(theta + s - piSinLat) / (1 + c);
        if (!std::isfinite(delta))
            break; // the pole, reached
        theta += delta;
        if (std::fabs(delta) <= 4.85e-10) {
            const double s0 = s;
            s += c * delta;
            c -= s0 * delta;
            break;
        }
        if (std::fabs(delta) < 1e-3) {
            RotateBySmallAngle(s, c, delta);
        } else {
            s = std::sin(theta);
            c = std::cos(theta);
        }
    }
    // cos and sin of theta/2, each from the side where it is not a small
    // difference of nearly equal numbers.
    double halfCos;
    double halfSin;
    if (c >= 0) {
        halfCos = std::sqrt((1 + c) / 2);
        halfSin = s / (2 * halfCos);
    } else {
        halfSin = std::copysign(std::sqrt((1 - c) / 2), theta);
        halfCos = s / (2 * halfSin);
    }
    out = {FalseEasting + eastFactor_ * dLon * halfCos, FalseNorthing + sqrt2Ra_ * halfSin, z};
}

void TGIS_ProjectionMollweide::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    PlaneInput(east, north);
    const double i = (north - FalseNorthing) / sqrt2Ra_;
    double lat = i < 0 ? -kHalfPi : kHalfPi;
    double lon = CentralMeridian;
    if (std::fabs(i) <= 1) {
        // With sin theta = i, cos theta and sin 2 theta need no call.
        const double theta = std::asin(i);
        const double cosTheta = std::sqrt((1 - i) * (1 + i));
        const double beta = std::atan2(cosTheta, std::fabs(i)); // pi/2 - |theta|
        if (2 * beta < 0.4) {
            // Near a pole the arcsine of a number close to 1 loses the
            // latitude (0.2 m at 89.9999 degrees): 1 - |sin lat| is
            // (2 beta - sin 2 beta)/pi, taken by its series.
            const double oneMinusSin = MinusSine(2 * beta) / kPi;
            lat = std::copysign(kHalfPi - 2 * std::asin(std::sqrt(oneMinusSin / 2)), i);
        } else {
            lat = std::asin(Unit((2 * theta + 2 * i * cosTheta) / kPi));
        }
        if (std::fabs(std::fabs(lat) - kHalfPi) > 1e-10)
            lon += (east - FalseEasting) / (eastFactor_ * cosTheta);
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- EC4

TGIS_ProjectionEckert4::TGIS_ProjectionEckert4() : TGIS_ProjectionWorld(&kEckert4Windows, 8451144) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionEckert4::Create() const
{
    return std::make_unique<TGIS_ProjectionEckert4>();
}

void TGIS_ProjectionEckert4::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    EastRa = 0.4222382L * Ra;
    NorthRa = 1.3265004L * Ra;
}

void TGIS_ProjectionEckert4::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double target = 3.5707963267948966 * std::sin(lat);
    const double theta = Newton(lat / 2, 4.85e-10, [target](double t) {
        const double s = std::sin(t);
        const double c = std::cos(t);
        return -(t + s * c + 2 * s - target) / (2 * c * (1 + c));
    });
    out = {FalseEasting + static_cast<double>(EastRa) * dLon * (1 + std::cos(theta)),
           FalseNorthing + static_cast<double>(NorthRa) * std::sin(theta), z};
}

void TGIS_ProjectionEckert4::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    PlaneInput(east, north);
    const double theta = std::asin(Unit((north - FalseNorthing) / static_cast<double>(NorthRa)));
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    double lat = std::asin(Unit((theta + s * c + 2 * s) / 3.5707963267948966));
    double lon = CentralMeridian + (east - FalseEasting) / (static_cast<double>(EastRa) * (1 + c));
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- EC6

TGIS_ProjectionEckert6::TGIS_ProjectionEckert6() : TGIS_ProjectionWorld(&kEckert6Windows, 8826919) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionEckert6::Create() const
{
    return std::make_unique<TGIS_ProjectionEckert6>();
}

void TGIS_ProjectionEckert6::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    R6 = Ra / std::sqrt(5.141592653589793L);
    InvR6 = 1 / R6;
}

void TGIS_ProjectionEckert6::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double target = 2.5707963267948966 * std::sin(lat);
    const double theta =
        Newton(lat, 4.85e-10, [target](double t) { return -(t + std::sin(t) - target) / (1 + std::cos(t)); });
    const double r6 = static_cast<double>(R6);
    out = {FalseEasting + r6 * (1 + std::cos(theta)) * dLon, FalseNorthing + 2 * r6 * theta, z};
}

void TGIS_ProjectionEckert6::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    PlaneInput(east, north);
    const double theta = (north - FalseNorthing) * static_cast<double>(InvR6) / 2;
    double lat = AsinOrPole((theta + std::sin(theta)) / 2.5707963267948966);
    double lon = CentralMeridian + (east - FalseEasting) / (static_cast<double>(R6) * (1 + std::cos(theta)));
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- WA4

TGIS_ProjectionWagner4::TGIS_ProjectionWagner4() : TGIS_ProjectionWorld(&kEckert6Windows, 8826919) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionWagner4::Create() const
{
    return std::make_unique<TGIS_ProjectionWagner4>();
}

void TGIS_ProjectionWagner4::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    EastRa = 0.8631L * Ra;
    NorthRa = 1.56548L * Ra;
}

void TGIS_ProjectionWagner4::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double target = 2.9604205062 * std::sin(lat);
    const double theta =
        Newton(lat, 1e-10, [target](double t) { return -(t + std::sin(t) - target) / (1 + std::cos(t)); });
    out = {FalseEasting + static_cast<double>(EastRa) * dLon * std::cos(theta / 2),
           FalseNorthing + static_cast<double>(NorthRa) * std::sin(theta / 2), z};
}

void TGIS_ProjectionWagner4::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    PlaneInput(east, north);
    const double psi = std::asin(Unit((north - FalseNorthing) / static_cast<double>(NorthRa)));
    double lat = AsinOrPole((2 * psi + std::sin(2 * psi)) / 2.9604205062);
    double lon = CentralMeridian + (east - FalseEasting) / (static_cast<double>(EastRa) * std::cos(psi));
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- WA7

TGIS_ProjectionWagner7::TGIS_ProjectionWagner7() : TGIS_ProjectionWorld(&kEckert6Windows, 8826919) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionWagner7::Create() const
{
    return std::make_unique<TGIS_ProjectionWagner7>();
}

void TGIS_ProjectionWagner7::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double ra = static_cast<double>(Ra);
    const double s = 0.90631 * std::sin(lat);
    const double c = std::sqrt(1 - s * s);
    const double k = std::sqrt(2 / (1 + c * std::cos(dLon / 3)));
    out = {FalseEasting + 2.66723 * ra * c * k * std::sin(dLon / 3), FalseNorthing + 1.24104 * ra * s * k, z};
}

void TGIS_ProjectionWagner7::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double east = in.X;
    double north = in.Y;
    const double z = in.Z;
    PlaneInput(east, north);
    const double x = (east - FalseEasting) / 2.66723;
    const double y = (north - FalseNorthing) / 1.24104;
    const double rho = std::hypot(x, y);
    double lon = CentralMeridian;
    double lat = 0;
    // The false origin itself gives 0 / 0 below; it is the centre of the map.
    if (rho > 0) {
        const double h = rho / (2 * static_cast<double>(Ra));
        const double zz = h > 1 ? kHalfPi : 2 * std::asin(h);
        lat = AsinOrPole((north - FalseNorthing) * std::sin(zz) / (rho * 1.1247669624));
        lon = CentralMeridian + 3 * std::atan2((east - FalseEasting) * std::tan(zz), 2.66723 * rho);
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- GRI

TGIS_ProjectionGrinten::TGIS_ProjectionGrinten() : TGIS_ProjectionWorld(nullptr, 0) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionGrinten::Create() const
{
    return std::make_unique<TGIS_ProjectionGrinten>();
}

void TGIS_ProjectionGrinten::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    PiRa = std::numbers::pi_v<long double> * Ra;
}

void TGIS_ProjectionGrinten::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double ra = static_cast<double>(Ra);
    const double piRa = static_cast<double>(PiRa);
    double x;
    double y;
    // Below 1e-10 rad the general formulas overflow (1/sin of the latitude,
    // 1/the longitude difference); the limits are the axis formulas.
    if (std::fabs(lat) <= 1e-10) {
        x = ra * dLon;
        y = 0;
    } else if (std::fabs(dLon) <= 1e-10 || std::fabs(std::fabs(lat) - kHalfPi) <= 0.00001) {
        const double theta = std::asin(Unit(std::fabs(2 * lat / kPi)));
        x = 0;
        y = piRa * std::tan(theta / 2);
        if (lat < 0)
            y = -y;
    } else {
        const double aa = std::fabs(kPi / dLon - dLon / kPi) / 2;
        const double a2 = aa * aa;
        const double theta = std::asin(Unit(std::fabs(2 * lat / kPi)));
        const double st = std::sin(theta);
        const double ct = std::cos(theta);
        const double g = ct / (st + ct - 1);
        const double p = g * (2 / st - 1);
        const double p2 = p * p;
        const double q = a2 + g;
        const double gp = g - p2;
        x = piRa * (aa * gp + std::sqrt(std::max(0.0, a2 * gp * gp - (p2 + a2) * (g * g - p2)))) / (p2 + a2);
        if (dLon < 0)
            x = -x;
        y = piRa * (p * q - aa * std::sqrt(std::max(0.0, (a2 + 1) * (p2 + a2) - q * q))) / (p2 + a2);
        if (lat < 0)
            y = -y;
    }
    out = {FalseEasting + x, FalseNorthing + y, z};
}

void TGIS_ProjectionGrinten::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double piRa = static_cast<double>(PiRa);
    double east = in.X;
    double north = in.Y;
    if (east < FalseEasting - piRa - 0.01 || east > FalseEasting + piRa + 0.01) {
        east = east < FalseEasting ? FalseEasting - piRa : FalseEasting + piRa;
        AddWarning(GIS_RS_ERR_EASTING_FIXED);
    }
    if (north < FalseNorthing - piRa - 0.01 || north > FalseNorthing + piRa + 0.01) {
        north = north < FalseNorthing ? FalseNorthing - piRa : FalseNorthing + piRa;
        AddWarning(GIS_RS_ERR_NORTHING_FIXED);
    }
    const double x = (east - FalseEasting) / piRa;
    const double y = (north - FalseNorthing) / piRa;
    const double x2 = x * x;
    const double y2 = y * y;
    const double r2 = x2 + y2;
    double lat = 0;
    if (y != 0) {
        const double c1 = -std::fabs(y) * (1 + r2);
        const double c2 = c1 - 2 * y2 + x2;
        const double c3 = -2 * c1 + 1 + 2 * y2 + r2 * r2;
        const double co = c2 / (3 * c3);
        const double a1 = (c1 - c2 * co) / c3;
        const double m1 = 2 * std::sqrt(std::max(0.0, -a1 / 3));
        const double d = y2 / c3 + (2 * c2 * c2 * c2 / (c3 * c3 * c3) - 9 * c1 * c2 / (c3 * c3)) / 27;
        const double r = 3 * d / (a1 * m1);
        lat = r >= -1 && r <= 1 ? kPi * (-m1 * std::cos(std::acos(r) / 3 + kPi / 3) - co) : kHalfPi;
        if (y < 0)
            lat = -lat;
    }
    double lon =
        x == 0 ? CentralMeridian : CentralMeridian + kPi * (r2 - 1 + std::sqrt(1 + 2 * (x2 - y2) + r2 * r2)) / (2 * x);
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}

// ---------------------------------------------------------------------- SIN

TGIS_ProjectionSinusoid::TGIS_ProjectionSinusoid() : TGIS_ProjectionWorld(&kSinusoidWindows, 10001966) { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionSinusoid::Create() const
{
    return std::make_unique<TGIS_ProjectionSinusoid>();
}

void TGIS_ProjectionSinusoid::Prepare()
{
    TGIS_ProjectionWorld::Prepare();
    Meridian.Prepare(A, E2);
}

void TGIS_ProjectionSinusoid::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    double lon = in.X;
    double lat = in.Y;
    const double z = in.Z;
    const double dLon = GeodeticInput(lon, lat, kHalfPi);
    const double s = std::sin(lat);
    out = {FalseEasting +
               static_cast<double>(A) * dLon * std::cos(lat) / std::sqrt(1 - static_cast<double>(E2) * s * s),
           FalseNorthing + Meridian.Distance(lat), z};
}

void TGIS_ProjectionSinusoid::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    RefuseNaNPlane(in.X, in.Y);
    const double z = in.Z;
    const double east =
        Correct(*this, in.X, FalseEasting + MinEasting, FalseEasting + MaxEasting, GIS_RS_ERR_EASTING_FIXED);
    const double north =
        Correct(*this, in.Y, FalseNorthing - DeltaNorthing, FalseNorthing + DeltaNorthing, GIS_RS_ERR_NORTHING_FIXED);
    const double a = static_cast<double>(A);
    const double mu = (north - FalseNorthing) / (a * static_cast<double>(Meridian.c0));
    double lat = Meridian.Footpoint(mu);
    lat = lat < -kHalfPi ? -kHalfPi : (lat > kHalfPi ? kHalfPi : lat);
    double lon = CentralMeridian;
    if (std::fabs(std::fabs(lat) - kHalfPi) > 0.00001) {
        const double s = std::sin(lat);
        lon += (east - FalseEasting) * std::sqrt(1 - static_cast<double>(E2) * s * s) / (a * std::cos(lat));
    }
    LimitGeodetic(lon, lat);
    out = {lon, lat, z};
}
