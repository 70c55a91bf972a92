#pragma once
// Functions of latitude on an ellipsoid that several legacy projections
// share (after Snyder): the meridional distance and its footpoint, the
// authalic and conformal functions, and the authalic radius.
#include <cmath>

namespace gisprj {

// M(lat) = a (c0 lat - c1 sin 2lat + c2 sin 4lat - c3 sin 6lat), and the
// footpoint series lat = mu + a0 sin 2mu + a1 sin 4mu + a2 sin 6mu + a3 sin 8mu
// that inverts it for mu = M / (a c0).
struct MeridianSeries {
    long double a = 0;
    long double c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    long double a0 = 0, a1 = 0, a2 = 0, a3 = 0;

    void Prepare(long double semiMajor, long double es);
    double Distance(double lat) const
    {
        return static_cast<double>(
            a * (c0 * lat - c1 * std::sin(2 * lat) + c2 * std::sin(4 * lat) - c3 * std::sin(6 * lat)));
    }
    double Footpoint(double mu) const
    {
        return static_cast<double>(mu + a0 * std::sin(2 * mu) + a1 * std::sin(4 * mu) + a2 * std::sin(6 * mu) +
                                   a3 * std::sin(8 * mu));
    }
};

// Authalic latitude back to geodetic: lat = beta + c1 sin 2beta + c2 sin 4beta
// + c3 sin 6beta.
struct AuthalicSeries {
    long double c1 = 0, c2 = 0, c3 = 0;

    void Prepare(long double es);
    double Latitude(double beta) const
    {
        return static_cast<double>(beta + c1 * std::sin(2 * beta) + c2 * std::sin(4 * beta) + c3 * std::sin(6 * beta));
    }
};

// Conformal latitude chi back to geodetic: lat = chi + ab sin 2chi
// + bb sin 4chi + cb sin 6chi + db sin 8chi, within 1e-11 rad on an earth
// ellipsoid.
struct ConformalSeries {
    long double ab = 0, bb = 0, cb = 0, db = 0;

    void Prepare(long double es);
    double Latitude(double chi) const;
};

// The latitude whose t(lat) is t: the root of
// lat = pi/2 - 2 atan(t ((1 - e sin lat) / (1 + e sin lat))^(e/2)), found by
// repeating that step until it moves by at most `tolerance`, at most
// `steps` times; false when it does not settle. The plain iteration starts
// at the conformal latitude pi/2 - 2 atan t and takes five steps on an earth
// ellipsoid; started at the series value it confirms the root in one
// (with one exponential in place of two powers forward, Lambert there and
// back went from 519 to 275 ns a point, oblique Mercator from 745 to 385).
bool LatitudeFromT(double t, double e, const ConformalSeries& series, double tolerance, int steps, double& lat);

// q(lat) = (1 - e^2) (sin lat / (1 - e^2 sin^2 lat)
//          - ln((1 - e sin lat) / (1 + e sin lat)) / (2e)); 2 sin lat on a sphere.
double AuthalicQ(double lat, double e);
// t(lat) = tan(pi/4 - lat/2) / ((1 - e sin lat) / (1 + e sin lat))^(e/2).
double ConformalT(double lat, double e);
// m(lat) = cos lat / sqrt(1 - e^2 sin^2 lat).
inline double ParallelRadius(double lat, double es)
{
    const double s = std::sin(lat);
    return std::cos(lat) / std::sqrt(1 - es * s * s);
}
// Ra = a (1 - e^2/6 - 17 e^4/360 - 67 e^6/3024): the sphere of the same area.
long double AuthalicRadius(long double a, long double es);

} // namespace gisprj
