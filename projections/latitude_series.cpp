/*
 * Works out the coefficients of the latitude series once from the squared eccentricity, so that a
 * point later costs a few sines and multiplications. Each Prepare has to run before its series is
 * evaluated: until then the coefficients are zero, and the authalic and conformal Latitude hand
 * back their argument. LatitudeFromT starts from a prepared ConformalSeries and undoes ConformalT;
 * the free functions keep no state.
 */
#include "projections/latitude_series.h"

#include <numbers>

namespace gisprj {

void MeridianSeries::Prepare(long double semiMajor, long double es)
{
    a = semiMajor;
    const long double es2 = es * es;
    const long double es3 = es2 * es;
    c0 = 1 - es / 4 - 3 * es2 / 64 - 5 * es3 / 256;
    c1 = 3 * es / 8 + 3 * es2 / 32 + 45 * es3 / 1024;
    c2 = 15 * es2 / 256 + 45 * es3 / 1024;
    c3 = 35 * es3 / 3072;
    const long double root = std::sqrt(1 - es);
    // The footpoint series runs in powers of this quantity, about a quarter of es for a small es,
    // so the dropped terms are tiny. A sphere gives 0, and Footpoint then returns mu.
    const long double eps = (1 - root) / (1 + root);
    const long double eps2 = eps * eps;
    const long double eps3 = eps2 * eps;
    const long double eps4 = eps3 * eps;
    a0 = 3 * eps / 2 - 27 * eps3 / 32;
    a1 = 21 * eps2 / 16 - 55 * eps4 / 32;
    a2 = 151 * eps3 / 96;
    a3 = 1097 * eps4 / 512;
}

void AuthalicSeries::Prepare(long double es)
{
    const long double es2 = es * es;
    const long double es3 = es2 * es;
    c1 = es / 3 + 31 * es2 / 180 + 517 * es3 / 5040;
    c2 = 23 * es2 / 360 + 251 * es3 / 3780;
    c3 = 761 * es3 / 45360;
}

void ConformalSeries::Prepare(long double es)
{
    const long double es2 = es * es;
    const long double es3 = es2 * es;
    const long double es4 = es3 * es;
    ab = es / 2 + 5 * es2 / 24 + es3 / 12 + 13 * es4 / 360;
    bb = 7 * es2 / 48 + 29 * es3 / 240 + 811 * es4 / 11520;
    cb = 7 * es3 / 120 + 81 * es4 / 1120;
    db = 4279 * es4 / 161280;
}

double ConformalSeries::Latitude(double chi) const
{
    // sin 2k chi from sin 2chi and cos 2chi alone.
    const double s2 = std::sin(2 * chi);
    const double c2 = std::cos(2 * chi);
    const double s4 = 2 * s2 * c2;
    const double c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2 * s4 * c4;
    return chi + static_cast<double>(ab) * s2 + static_cast<double>(bb) * s4 + static_cast<double>(cb) * s6 +
           static_cast<double>(db) * s8;
}

bool LatitudeFromT(double t, double e, const ConformalSeries& series, double tolerance, int steps, double& lat)
{
    constexpr double kHalfPi = std::numbers::pi / 2;
    // With t = 0 the first step gives pi/2 exactly, the pole. lat holds the latest step even when
    // the result is false.
    lat = series.Latitude(kHalfPi - 2 * std::atan(t));
    const double halfE = e / 2;
    for (int i = 0; i < steps; ++i) {
        const double es1 = e * std::sin(lat);
        const double next = kHalfPi - 2 * std::atan(t * std::pow((1 - es1) / (1 + es1), halfE));
        const bool done = std::fabs(next - lat) <= tolerance;
        lat = next;
        if (done)
            return true;
    }
    return false;
}

double AuthalicQ(double lat, double e)
{
    const double s = std::sin(lat);
    // The logarithm term is 0 / 0 at e = 0; its limit gives 2 sin lat.
    if (e < 1e-10)
        return 2 * s;
    const double es = e * e;
    const double es1 = e * s;
    return (1 - es) * (s / (1 - es1 * es1) - std::log((1 - es1) / (1 + es1)) / (2 * e));
}

// Falls from 1 on the equator to about 0 at the north pole, and grows without bound towards the
// south pole.
double ConformalT(double lat, double e)
{
    const double es1 = e * std::sin(lat);
    return std::tan(std::numbers::pi / 4 - lat / 2) / std::pow((1 - es1) / (1 + es1), e / 2);
}

long double AuthalicRadius(long double a, long double es)
{
    return a * (1 - es / 6 - 17 * es * es / 360 - 67 * es * es * es / 3024);
}

} // namespace gisprj
