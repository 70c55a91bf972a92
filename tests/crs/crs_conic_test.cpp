/*
 * Checks conic and related projections against PROJ, against published worked examples and at the
 * inputs where a cone degenerates. The PROJ table pairs each object with an equivalent string and
 * a grid of points around its region, then loosens tolerances and adds expected failures by row
 * index before running. The published examples set the datum, then the parameters, then project
 * one point. The edge cases show that a set-up which cannot work leaves a code in ErrorNumber, and
 * that a later Project call gives 1e300 without hiding that code.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_conic.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsConic = CrsCatalogueTest;

// Angles are degrees and become radians; offsets are metres. Equal values for sp1 and sp2 describe
// a cone that touches at one parallel, as in the tangent rows. The scale factor is set to 1 unless
// a case asks otherwise.
TGIS_CSProjParameters Conic(double lon0, double lat0, double sp1, double sp2, double fe = 0, double fn = 0,
                            double k0 = 1)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.StandardParallel_1 = sp1 * kDeg;
    p.StandardParallel_2 = sp2 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.ScaleFactor = k0;
    return p;
}

// Fifteen points on an uneven grid, so that errors symmetric about the central meridian do not
// cancel. Nothing is wrapped or clamped: the caller must pick a centre that keeps lon0 + 35 and
// lat0 + 20 in range. The furthest east used is 135, which reaches 170.
std::vector<std::array<double, 2>> Region(double lon0, double lat0)
{
    std::vector<std::array<double, 2>> points;
    for (const double dl : {-30.0, -5.0, 0.0, 12.0, 35.0})
        for (const double dp : {-15.0, 0.0, 20.0})
            points.push_back({lon0 + dl, lat0 + dp});
    return points;
}

TEST_F(CrsConic, AgreesWithProj)
{
    const std::string sphere = " +R=6371000";
    // Rows with std::nullopt pass no parameters, so their PROJ strings spell out the parallels a
    // freshly made object should already hold, such as 20 and 60 for eqdc. The Werner row passes a
    // parallel of 0 but is compared with Bonne at 90, since its parallel is expected to be fixed
    // at the pole.
    std::vector<CrsOracleRow> rows = {
        CrsRow("aea", CrsMake<TGIS_CSProjAlbers>(), 6030, Conic(-96, 23, 29.5, 45.5, 100, 200),
               "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +x_0=100 +y_0=200 +ellps=WGS84",
               Region(-96, 40)),
        CrsRow("aea tangent sphere", CrsMake<TGIS_CSProjAlbers>(), 6035, Conic(10, 30, 40, 40),
               "+proj=aea +lat_1=40 +lat_2=40 +lat_0=30 +lon_0=10" + sphere, Region(10, 40)),
        CrsRow("aea southern", CrsMake<TGIS_CSProjAlbers>(), 6030, Conic(135, -30, -18, -36),
               "+proj=aea +lat_1=-18 +lat_2=-36 +lat_0=-30 +lon_0=135 +ellps=WGS84", Region(135, -30)),
        CrsRow("leac", CrsMake<TGIS_CSProjLambert>(), 6030, Conic(0, 0, 30, 1), "+proj=leac +lat_1=30 +ellps=WGS84",
               Region(0, 40)),
        CrsRow("leac south", CrsMake<TGIS_CSProjLambert>(), 6030, Conic(0, 0, -30, -1),
               "+proj=leac +lat_1=-30 +south +ellps=WGS84", Region(0, -40)),
        CrsRow("bonne", CrsMake<TGIS_CSProjBonne>(), 6030, Conic(10, 0, 40, 0),
               "+proj=bonne +lat_1=40 +lon_0=10 +ellps=WGS84", Region(10, 40)),
        CrsRow("bonne sphere", CrsMake<TGIS_CSProjBonne>(), 6035, Conic(10, 0, 40, 0),
               "+proj=bonne +lat_1=40 +lon_0=10" + sphere, Region(10, 40)),
        CrsRow("werner", CrsMake<TGIS_CSProjWerner>(), 6035, Conic(10, 0, 0, 0),
               "+proj=bonne +lat_1=90 +lon_0=10" + sphere, Region(10, 40)),
        CrsRow("eqdc", CrsMake<TGIS_CSProjEquidistantConic>(), 6030, std::nullopt,
               "+proj=eqdc +lat_1=20 +lat_2=60 +ellps=WGS84", Region(0, 40)),
        CrsRow("eqdc sphere", CrsMake<TGIS_CSProjEquidistantConic>(), 6035, Conic(-96, 23, 29.5, 45.5),
               "+proj=eqdc +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96" + sphere, Region(-96, 40)),
        CrsRow("lcc", CrsMake<TGIS_CSProjLambertConformalConic>(), 6030, Conic(-96, 23, 33, 45, 1000, 2000, 0.9999),
               "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +x_0=1000 +y_0=2000 +k_0=0.9999 +ellps=WGS84",
               Region(-96, 40)),
        CrsRow("lcc tangent", CrsMake<TGIS_CSProjLambertConformalConic>(), 6030, Conic(20, 50, 50, 50),
               "+proj=lcc +lat_1=50 +lat_0=50 +lon_0=20 +ellps=WGS84", Region(20, 50)),
        CrsRow("lcc sphere south", CrsMake<TGIS_CSProjLambertConformalConic>(), 6035, Conic(0, -40, -30, -50),
               "+proj=lcc +lat_1=-30 +lat_2=-50 +lat_0=-40" + sphere, Region(0, -40)),
        CrsRow("euler", CrsMake<TGIS_CSProjEuler>(), 6030, Conic(10, 20, 30, 60),
               "+proj=euler +lat_1=30 +lat_2=60 +lat_0=20 +lon_0=10 +R=6378137", Region(10, 40)),
        CrsRow("tissot", CrsMake<TGIS_CSProjTissot>(), 6030, std::nullopt,
               "+proj=tissot +lat_1=29.5 +lat_2=45.5 +R=6378137", Region(0, 40)),
        CrsRow("murd1", CrsMake<TGIS_CSProjMurdoch_I>(), 6030, std::nullopt,
               "+proj=murd1 +lat_1=29.5 +lat_2=45.5 +R=6378137", Region(0, 40)),
        CrsRow("murd2", CrsMake<TGIS_CSProjMurdoch_II>(), 6030, std::nullopt,
               "+proj=murd2 +lat_1=29.5 +lat_2=45.5 +R=6378137", Region(0, 40)),
        CrsRow("murd3", CrsMake<TGIS_CSProjMurdoch_III>(), 6030, std::nullopt,
               "+proj=murd3 +lat_1=29.5 +lat_2=45.5 +R=6378137", Region(0, 40)),
        CrsRow("vitk1", CrsMake<TGIS_CSProjVitkovsky_I>(), 6030, std::nullopt,
               "+proj=vitk1 +lat_1=60 +lat_2=30 +R=6378137", Region(0, 40)),
        CrsRow("pconic", CrsMake<TGIS_CSProjPerspectiveConic>(), 6030, Conic(0, 30, 29.5, 45.5),
               "+proj=pconic +lat_1=29.5 +lat_2=45.5 +lat_0=30 +R=6378137", Region(0, 40)),
        CrsRow("poly", CrsMake<TGIS_CSProjPolyconicAmerican>(), 6030, Conic(-96, 30, 0, 0, 10, 20),
               "+proj=poly +lat_0=30 +lon_0=-96 +x_0=10 +y_0=20 +R=6378137", Region(-96, 30)),
    };
    // The cone opens away from the north pole, so the south pole lies infinitely far out and has
    // no image.
    rows[10].Failing = {{{-96, -90}, CSPROJ_ERR_TOLERANCE}};
    // The parallels 29.5 and 45.5 have their mean at 37.5, and -70 is 107.5° from it, beyond the
    // quarter turn that a perspective view from the centre can cover.
    rows[19].Failing = {{{0, -70}, CSPROJ_ERR_TOLERANCE}};
    // The meridian distance and authalic series invert to within 3e-8°.
    for (const int i : {0, 2, 3, 4, 5, 8, 10, 11})
        rows[i].InverseTolerance = 3e-8;
    RunCrsOracleRows(rows);
}

TEST_F(CrsConic, PublishedValues)
{
    struct Case {
        const char* what;
        // Not owned: points at one of the locals declared below, which must outlive the table.
        // Each case has its own object, so no set-up carries over between them.
        TGIS_CSProjAbstract* proj;
        TGIS_CSProjParameters setUp;
        double lon, lat, x, y;
    };
    TGIS_CSProjAlbers albers(0, "a");
    TGIS_CSProjLambertConformalConic lcc(0, "l");
    TGIS_CSProjLambertConformalConic jamaica(0, "j");
    // Positions are in degrees and expected results in metres. The Jamaica point is 76°56'37.26"W,
    // 17°55'55.80"N, or about (-76.943683, 17.932167): slightly east and south of the origin (-77,
    // 18), so x exceeds 250000 and y falls below 150000.
    const std::vector<Case> cases = {
        {"Snyder Albers", &albers, Conic(-96, 23, 29.5, 45.5), -75, 35, 1885472.73, 1535925.00},
        {"Snyder LCC", &lcc, Conic(-96, 23, 33, 45), -75, 35, 1894410.90, 1564649.48},
        {"Jamaica", &jamaica, Conic(-77, 18, 18, 18, 250000, 150000, 1), -(76 + 56 / 60.0 + 37.26 / 3600),
         17 + 55 / 60.0 + 55.80 / 3600, 255966.58, 142493.51},
    };
    for (const Case& c : cases) {
        c.proj->SetDatum(CSDatumList->ByCode(6008));
        c.proj->SetUp(c.setUp);
        const TGIS_Point p = c.proj->Project({c.lon * kDeg, c.lat * kDeg});
        // The published figures are given to the centimetre, so nothing tighter can be asked.
        EXPECT_NEAR(p.X, c.x, 0.01) << c.what;
        EXPECT_NEAR(p.Y, c.y, 0.01) << c.what;
    }
}

TEST_F(CrsConic, EdgeCases)
{
    TGIS_CSProjAlbers albers(0, "Albers");
    EXPECT_EQ(albers.GetDescription(), "Albers Equal Area");
    // Parallels placed symmetrically about the equator make the cone constant (sin 30° + sin -30°)
    // / 2 = 0: the cone has become a cylinder and the formulas would divide by zero.
    albers.SetUp(Conic(0, 0, 30, -30));
    EXPECT_EQ(albers.ErrorNumber, CSPROJ_ERR_CONIC_PARALLELS);
    EXPECT_EQ(albers.Project({0, 0}).X, 1e300);
    // Checked a second time because Project must keep the set-up's code and not replace it with a
    // tolerance error.
    EXPECT_EQ(albers.ErrorNumber, CSPROJ_ERR_CONIC_PARALLELS);

    TGIS_CSProjLambert leac(0, "leac");
    leac.SetUp(Conic(0, 0, -30, -1));
    // The -1 passed in does not survive as a latitude; it comes back as the south pole. The "leac
    // south" row relies on this to match +south.
    EXPECT_DOUBLE_EQ(leac.StandardParallel_2, -std::numbers::pi / 2);

    TGIS_CSProjBonne bonne(0, "b");
    // Bonne's radius uses the cotangent of the standard parallel, which is unbounded at the
    // equator.
    bonne.SetUp(Conic(0, 0, 0, 0));
    EXPECT_EQ(bonne.ErrorNumber, CSPROJ_ERR_PARALLEL_0);
    TGIS_CSProjWerner werner(0, "w");
    EXPECT_EQ(werner.ParameterSet, CSPROJ_BITS_0_3);

    // The cone's apex: 86°N lies at (x0, y0 + a·k0·ρ0) only within 1e-10 of
    // the pole; 86°N projects normally and the other pole fails.
    TGIS_CSProjLambertConformalConic lcc(0, "l");
    lcc.SetUp(Conic(0, 40, 33, 45, 100, 200, 0.9));
    const TGIS_Point apex = lcc.Project({0.3, std::numbers::pi / 2});
    // A second longitude at the same pole: at the apex the radius is zero, so both must give one
    // point.
    const TGIS_Point other = lcc.Project({-0.7, std::numbers::pi / 2});
    EXPECT_EQ(lcc.ErrorNumber, 0);
    EXPECT_NEAR(apex.X, 100, 1e-6);
    EXPECT_NEAR(apex.X, other.X, 1e-6);
    EXPECT_NEAR(apex.Y, other.Y, 1e-6);
    const TGIS_Point p86 = lcc.Project({0.3, 86 * kDeg});
    // Four degrees of latitude are about 447 km on the ground, so a distance above 400 km, even
    // with the scale factor of 0.9, shows that 86°N was not collapsed onto the apex.
    EXPECT_GT(std::hypot(p86.X - apex.X, p86.Y - apex.Y), 400000);
    EXPECT_EQ(lcc.Project({0, -90 * kDeg}).X, 1e300);
    EXPECT_EQ(lcc.ErrorNumber, CSPROJ_ERR_TOLERANCE);

    TGIS_CSProjEuler euler(0, "e");
    // Parallels of opposite sign have their mean on the equator, where this cone degenerates too.
    euler.SetUp(Conic(0, 0, 30, -30));
    EXPECT_EQ(euler.ErrorNumber, CSPROJ_ERR_EULER_1);
    TGIS_CSProjPerspectiveConic pconic(0, "p");
    // The origin at -60 is 97.5° from the mean parallel of 37.5, so the set-up itself is refused,
    // before a point is projected.
    pconic.SetUp(Conic(0, -60, 29.5, 45.5));
    EXPECT_EQ(pconic.ErrorNumber, CSPROJ_ERR_EULER_2);
    TGIS_CSProjMurdoch_I murd(0, "m");
    murd.SetUp(Conic(20, 35, 29.5, 45.5));
    EXPECT_DOUBLE_EQ(murd.phi0, 35 * kDeg);
    EXPECT_DOUBLE_EQ(murd.lam0, 20 * kDeg);

    TGIS_CSProjPolyconicAmerican poly(0, "p");
    // The squared eccentricity is zero even without a SetUp call, so this projection computes on a
    // sphere. Along the equator x is then the radius times the longitude, 0.5 * 6378137 =
    // 3189068.5 m.
    EXPECT_EQ(poly.es, 0);
    EXPECT_NEAR(poly.Project({0.5, 0}).X, 0.5 * 6378137, 1e-6);
}

} // namespace
