/*
 * Checks five azimuthal projections in two ways: a table of cases set against PROJ's output, and
 * worked values at centres and limits. A case pairs a projection object and its parameters with an
 * equivalent PROJ string and sample points scattered about the centre; tolerances and expected
 * failures are then patched in by row index before the table is run. Parameters and points are
 * written in degrees, but the projection objects work in radians, so the helpers convert. A failed
 * projection shows as 1e300 in the result together with a code in ErrorNumber.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsAzimuthal = CrsCatalogueTest;

// Angles come in as degrees and are stored as radians; the false origin stays in metres. The
// azimuth matters to the Airy cases, where it carries the angle that PROJ calls lat_b: 60 here
// pairs with +lat_b=60 there.
TGIS_CSProjParameters Centre(double lon0, double lat0, double fe = 0, double fn = 0, double azimuth = 0)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.Azimuth = azimuth * kDeg;
    return p;
}

// Points around a centre, out to `reach` degrees.
std::vector<std::array<double, 2>> Around(double lon0, double lat0, double reach)
{
    std::vector<std::array<double, 2>> points;
    for (const double f : {0.1, 0.5, 1.0})
        for (const double az : {0.0, 70.0, 160.0, 250.0}) {
            // Large reaches would run over a pole, so latitude stops at 85°, short of the point
            // where longitude loses its meaning and an inverse could not return it. With centre 50
            // and reach 120, the azimuth 0 point would be 170° and becomes 85°.
            const double lat = std::clamp(lat0 + f * reach * std::cos(az * kDeg), -85.0, 85.0);
            // Dividing by the cosine keeps the east-west ground distance near the intended reach
            // as meridians converge. The floor of 0.5 limits the stretch to a factor of two at
            // high latitudes.
            double lon = lon0 + f * reach * std::sin(az * kDeg) / std::max(0.5, std::cos(lat * kDeg));
            // Brings the longitude back into -180 to 180. For centre (20, 50), reach 120 and
            // azimuth 70, the sum is about 245.5° and wraps to about -114.5°.
            lon = std::remainder(lon, 360.0);
            points.push_back({lon, lat});
        }
    return points;
}

// Starts with a space so that it can be appended straight after +proj=name. std::to_string writes
// six decimals, which is exact for the whole-degree centres used here.
std::string Aspect(double lon0, double lat0)
{
    return " +lon_0=" + std::to_string(lon0) + " +lat_0=" + std::to_string(lat0);
}

TEST_F(CrsAzimuthal, AgreesWithProj)
{
    const auto aeqd = CrsMake<TGIS_CSProjAzimuthalEquidistant>();
    const auto laea = CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>();
    const auto gnom = CrsMake<TGIS_CSProjGnomic>();
    const auto ortho = CrsMake<TGIS_CSProjOrthographic>();
    const auto airy = CrsMake<TGIS_CSProjAiry>();
    const std::string wgs = " +ellps=WGS84";
    // Used with datum 6030 for the gnomonic, orthographic and Airy rows: these are expected to
    // treat the ellipsoid as a sphere of its semi-major axis, so PROJ is given a plain radius
    // instead of an ellipsoid.
    const std::string sphere = " +R=6378137";
    std::vector<CrsOracleRow> rows = {
        CrsRow("aeqd north", aeqd, 6030, Centre(10, 90), "+proj=aeqd" + Aspect(10, 90) + wgs, Around(10, 70, 15)),
        CrsRow("aeqd south", aeqd, 6030, Centre(10, -90), "+proj=aeqd" + Aspect(10, -90) + wgs, Around(10, -70, 15)),
        CrsRow("aeqd sphere oblique", aeqd, 6035, Centre(20, 50, 100, 200),
               "+proj=aeqd +x_0=100 +y_0=200" + Aspect(20, 50) + " +R=6371000", Around(20, 50, 120)),
        CrsRow("aeqd sphere equatorial", aeqd, 6035, Centre(20, 0), "+proj=aeqd" + Aspect(20, 0) + " +R=6371000",
               Around(20, 0, 120)),
        CrsRow("aeqd sphere north", aeqd, 6035, Centre(0, 90), "+proj=aeqd" + Aspect(0, 90) + " +R=6371000",
               Around(0, 40, 40)),
        // Snyder's series against PROJ's geodesics, by distance band.
        CrsRow("aeqd oblique 200 km", aeqd, 6030, Centre(10, 50), "+proj=aeqd" + Aspect(10, 50) + wgs,
               Around(10, 50, 1.7)),
        CrsRow("aeqd oblique 700 km", aeqd, 6030, Centre(10, 50), "+proj=aeqd" + Aspect(10, 50) + wgs,
               Around(10, 50, 6)),
        CrsRow("aeqd oblique 2500 km", aeqd, 6030, Centre(10, 50), "+proj=aeqd" + Aspect(10, 50) + wgs,
               Around(10, 50, 22)),
        CrsRow("aeqd equatorial 700 km", aeqd, 6030, Centre(-60, 0), "+proj=aeqd" + Aspect(-60, 0) + wgs,
               Around(-60, 0, 6)),
        CrsRow("airy oblique", airy, 6030, Centre(10, 40, 0, 0, 60), "+proj=airy +lat_b=60" + Aspect(10, 40) + sphere,
               Around(10, 40, 60)),
        CrsRow("airy north", airy, 6030, Centre(0, 90, 0, 0, 0), "+proj=airy +lat_b=0" + Aspect(0, 90) + sphere,
               Around(0, 40, 40)),
        CrsRow("airy equatorial", airy, 6030, Centre(0, 0, 0, 0, 50), "+proj=airy +lat_b=50" + Aspect(0, 0) + sphere,
               Around(0, 0, 60)),
        CrsRow("gnom oblique", gnom, 6030, Centre(10, 40), "+proj=gnom" + Aspect(10, 40) + sphere, Around(10, 40, 60)),
        CrsRow("gnom south", gnom, 6030, Centre(10, -90), "+proj=gnom" + Aspect(10, -90) + sphere, Around(10, -50, 30)),
        CrsRow("gnom equatorial", gnom, 6030, Centre(10, 0), "+proj=gnom" + Aspect(10, 0) + sphere, Around(10, 0, 60)),
        CrsRow("laea oblique", laea, 6030, Centre(10, 52, 4321000, 3210000),
               "+proj=laea +x_0=4321000 +y_0=3210000" + Aspect(10, 52) + wgs, Around(10, 52, 80)),
        CrsRow("laea equatorial", laea, 6030, Centre(-30, 0), "+proj=laea" + Aspect(-30, 0) + wgs, Around(-30, 0, 80)),
        CrsRow("laea north", laea, 6030, Centre(0, 90), "+proj=laea" + Aspect(0, 90) + wgs, Around(0, 40, 45)),
        CrsRow("laea south", laea, 6030, Centre(0, -90), "+proj=laea" + Aspect(0, -90) + wgs, Around(0, -40, 45)),
        CrsRow("laea sphere oblique", laea, 6035, Centre(10, 52), "+proj=laea" + Aspect(10, 52) + " +R=6371000",
               Around(10, 52, 80)),
        CrsRow("laea sphere south", laea, 6035, Centre(10, -90), "+proj=laea" + Aspect(10, -90) + " +R=6371000",
               Around(10, -40, 45)),
        CrsRow("ortho oblique", ortho, 6030, Centre(10, 40), "+proj=ortho" + Aspect(10, 40) + sphere,
               Around(10, 40, 60)),
        CrsRow("ortho equatorial", ortho, 6030, Centre(10, 0), "+proj=ortho" + Aspect(10, 0) + sphere,
               Around(10, 0, 60)),
        CrsRow("ortho north", ortho, 6030, Centre(10, 90), "+proj=ortho" + Aspect(10, 90) + sphere, Around(10, 45, 40)),
    };
    // From here rows are addressed by position, so a row inserted into the middle of the table
    // shifts these settings onto the wrong cases. (-160, -50) is the antipode of the centre (20,
    // 50), where every direction from the centre meets and no single image exists.
    rows[2].Failing = {{{-160, -50}, CSPROJ_ERR_TOLERANCE}};
    // Measured drift of the series from the geodesic: 2.5 cm within 200 km,
    // 1.1 m within 700 km and 85 m within 2500 km at 50°N; 2.5 m within
    // 700 km on the equator. The series' inverse drifts likewise.
    rows[5].ForwardTolerance = 0.03;
    rows[6].ForwardTolerance = 1.5;
    rows[7].ForwardTolerance = 90;
    rows[8].ForwardTolerance = 3;
    // Turns metres into degrees. A degree of latitude is about 111 km, so dividing by 30000 leaves
    // between three and four times the forward allowance: 0.03 m becomes 1e-6°, about 11 cm.
    for (const int i : {5, 6, 7, 8})
        rows[i].InverseTolerance = rows[i].ForwardTolerance / 30000;
    // The polar equidistant and the equal-area rows on the ellipsoid; 3e-8° is about 3 mm on the
    // ground.
    for (const int i : {0, 1, 15, 16, 17, 18})
        rows[i].InverseTolerance = 3e-8;
    rows[9].Failing = {{{-170, -40}, CSPROJ_ERR_TOLERANCE}};
    // 81° from the centre at 40°N, past the limit that the edge cases below place between 79° and
    // 81°.
    rows[12].Failing = {{{10, -41}, CSPROJ_ERR_TOLERANCE}};
    rows[15].Failing = {{{-170, -52}, CSPROJ_ERR_TOLERANCE}};
    // The antipode again, this time because an orthographic view shows just the near hemisphere.
    rows[21].Failing = {{{-170, -40}, CSPROJ_ERR_TOLERANCE}};
    RunCrsOracleRows(rows);
}

TEST_F(CrsAzimuthal, EdgeCases)
{
    TGIS_CSProjAzimuthalEquidistant aeqd(0, "Azimuthal_Equidistance");
    EXPECT_EQ(aeqd.GetDescription(), "Azimuthal Equidistance Equal Area");
    // North polar on the ellipsoid: 80° lies the meridian arc from 80° to
    // the pole away from the centre.
    aeqd.SetUp(Centre(0, 90));
    const TGIS_Point p80 = aeqd.Project({0.3, 80 * kDeg});
    TGIS_CSProjAzimuthalEquidistant probe(0, "p");
    probe.SetUp(Centre(0, 0));
    const double arc = probe.Unproject({0, 0}).Y; // the centre itself: 0
    EXPECT_EQ(arc, 0);
    TGIS_CSProjAzimuthalEquidistant sphere(0, "s");
    sphere.SetDatum(CSDatumList->ByCode(6035));
    sphere.SetUp(Centre(10, 50, 7, 8));
    const TGIS_Point centre = sphere.Project({10 * kDeg, 50 * kDeg});
    EXPECT_NEAR(centre.X, 7, 1e-9);
    EXPECT_NEAR(centre.Y, 8, 1e-9);
    // The meridian arc by Simpson's rule over a(1 − e²)/(1 − e² sin²φ)^(3/2).
    const double a = 6378137, es = aeqd.es;
    double arc80 = 0;
    // Simpson's rule needs an even number of intervals. With 1000 of them over 10°, each step is
    // 0.01°, or a little over 1 km of arc.
    const int n = 1000;
    for (int i = 0; i <= n; ++i) {
        const double ph = (80 + 10.0 * i / n) * kDeg;
        // End points weigh 1, odd points 4 and inner even points 2, giving 1, 4, 2, ..., 4, 1.
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        arc80 += w * a * (1 - es) / std::pow(1 - es * std::sin(ph) * std::sin(ph), 1.5);
    }
    // The step in radians divided by three completes the rule. The arc comes to about 1117 km.
    arc80 *= 10 * kDeg / n / 3;
    // The distance from the pole is compared instead of the coordinates, so the longitude of 0.3
    // used for p80 drops out.
    EXPECT_NEAR(std::hypot(p80.X, p80.Y), arc80, 0.01);

    // Airy below 45° acts as 45°.
    TGIS_CSProjAiry a30(0, "a"), a45(0, "b"), a60(0, "c");
    a30.SetUp(Centre(0, 40, 0, 0, 30));
    a45.SetUp(Centre(0, 40, 0, 0, 45));
    a60.SetUp(Centre(0, 40, 0, 0, 60));
    // Exact equality is intended: both objects should end up with the same constants, not merely
    // close ones. The 60° object below guards against the angle being ignored altogether.
    EXPECT_EQ(a30.Project({0.2, 0.5}).X, a45.Project({0.2, 0.5}).X);
    EXPECT_NE(a60.Project({0.2, 0.5}).X, a45.Project({0.2, 0.5}).X);

    // Gnomonic: 79° from the centre is projected, 81° is not.
    TGIS_CSProjGnomic gnom(0, "g");
    gnom.SetUp(Centre(0, 0));
    gnom.Project({79 * kDeg, 0});
    EXPECT_EQ(gnom.ErrorNumber, 0);
    EXPECT_EQ(gnom.Project({81 * kDeg, 0}).X, 1e300);

    TGIS_CSProjLambertAzimuthalEqualArea laea(0, "l");
    laea.SetUp(Centre(0, 0, 10, 20));
    const TGIS_Point origin = laea.Project({0, 0});
    EXPECT_NEAR(origin.X, 10, 1e-9);
    EXPECT_NEAR(origin.Y, 20, 1e-9);

    TGIS_CSProjOrthographic ortho(0, "o");
    ortho.SetUp(Centre(0, 0));
    EXPECT_EQ(ortho.Project({100 * kDeg, 0}).X, 1e300);
    EXPECT_EQ(ortho.ErrorNumber, CSPROJ_ERR_TOLERANCE);
    // x equals the radius, so the point lies on the rim, 90° from the centre. The arcsine is
    // infinitely steep there and a rounding error of 1e-16 in its argument grows to about 1e-8 in
    // the angle, hence the looser tolerance.
    EXPECT_NEAR(ortho.Unproject({6378137, 0}).X, std::numbers::pi / 2, 1e-7);
}

} // namespace
