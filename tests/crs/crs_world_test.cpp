/*
 * Tests the main world projections over one shared set of points, then checks single values that
 * their formulas fix. The oracle rows are built with common settings and afterwards adjusted by
 * index, for points and for inverse tolerances. The second test looks at poles, table borders,
 * rejected parallels and inverses beyond the map's edge, where a failure shows as 1e300 in the
 * result and a code in ErrorNumber. Objects work from construction on, and SetUp replaces their
 * defaults.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_world.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kA = 6378137;

using CrsWorld = CrsCatalogueTest;

// Angles come in degrees and are stored in radians. The latitude of origin is left as constructed.
TGIS_CSProjParameters Origin(double lon0, double fe, double fn, double sp1)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.StandardParallel_1 = sp1 * kDeg;
    return p;
}

// Longitude and latitude in degrees, covering both sides of the 180° meridian and points close to
// the poles. Latitudes such as 40.01, -44.9 and 84.99 lie just beside multiples of 5°, where
// Robinson's table passes from one row to the next.
const std::vector<std::array<double, 2>> kWorld = {{0, 0},     {-170, -80}, {170, 80},   {45, 30},     {-100, -45},
                                                   {10, 89},   {-30, 60},   {120, -10},  {179.5, 1},   {-60, -89.5},
                                                   {5, 40.01}, {-5, -44.9}, {90, 84.99}, {-179.9, 12}, {33, -62.5}};

TEST_F(CrsWorld, AgreesWithProj)
{
    const TGIS_CSProjParameters o = Origin(10, 1000, -2000, 0);
    const std::string origin = " +lon_0=10 +x_0=1000 +y_0=-2000 +R=6378137";
    // Points, failures and tolerances below refer to these rows by position: 12 is the sinusoidal
    // on the ellipsoid, 18 to 20 are moll, wag4 and wag5, and 21 is robin. A row inserted higher
    // up shifts them all.
    std::vector<CrsOracleRow> rows = {
        CrsRow("aitoff", CrsMake<TGIS_CSProjAitof>(), 6030, o, "+proj=aitoff" + origin, kWorld),
        CrsRow("wintri", CrsMake<TGIS_CSProjWinkelTripel>(), 6030, std::nullopt,
               "+proj=wintri +lat_1=50.4666666666667 +R=6378137", kWorld),
        CrsRow("wintri 30", CrsMake<TGIS_CSProjWinkelTripel>(), 6030, Origin(10, 1000, -2000, 30),
               "+proj=wintri +lat_1=30" + origin, kWorld),
        CrsRow("august", CrsMake<TGIS_CSProjAugust>(), 6030, o, "+proj=august" + origin, kWorld),
        CrsRow("eck1", CrsMake<TGIS_CSProjEckert_I>(), 6030, o, "+proj=eck1" + origin, kWorld),
        CrsRow("eck2", CrsMake<TGIS_CSProjEckert_II>(), 6030, o, "+proj=eck2" + origin, kWorld),
        CrsRow("eck3", CrsMake<TGIS_CSProjEckert_III>(), 6030, o, "+proj=eck3" + origin, kWorld),
        CrsRow("putp1", CrsMake<TGIS_CSProjPutnins_P1>(), 6030, o, "+proj=putp1" + origin, kWorld),
        CrsRow("wag6", CrsMake<TGIS_CSProjWagner_VI>(), 6030, o, "+proj=wag6" + origin, kWorld),
        CrsRow("kav7", CrsMake<TGIS_CSProjKavraisky_VII>(), 6030, o, "+proj=kav7" + origin, kWorld),
        CrsRow("eck4", CrsMake<TGIS_CSProjEckert_IV>(), 6030, o, "+proj=eck4" + origin, kWorld),
        CrsRow("eck5", CrsMake<TGIS_CSProjEckert_V>(), 6030, o, "+proj=eck5" + origin, kWorld),
        CrsRow("sinu ellipsoid", CrsMake<TGIS_CSProjSinusoidal>(), 6030, o,
               "+proj=sinu +lon_0=10 +x_0=1000 +y_0=-2000 +ellps=WGS84", kWorld),
        CrsRow("sinu sphere", CrsMake<TGIS_CSProjSinusoidal>(), 6035, o,
               "+proj=sinu +lon_0=10 +x_0=1000 +y_0=-2000 +R=6371000", kWorld),
        CrsRow("eck6", CrsMake<TGIS_CSProjEckert_VI>(), 6030, o, "+proj=eck6" + origin, kWorld),
        CrsRow("mbtfps", CrsMake<TGIS_CSProjFlatPolarSinusoidal>(), 6030, o, "+proj=mbtfps" + origin, kWorld),
        CrsRow("larr", CrsMake<TGIS_CSProjLarrivee>(), 6030, o, "+proj=larr" + origin, kWorld),
        CrsRow("loxim", CrsMake<TGIS_CSProjLoximuthal>(), 6030, Origin(10, 1000, -2000, 40),
               "+proj=loxim +lat_1=40" + origin, kWorld),
        CrsRow("moll", CrsMake<TGIS_CSProjMollweide>(), 6030, o, "+proj=moll" + origin, kWorld),
        CrsRow("wag4", CrsMake<TGIS_CSProjWagner_IV>(), 6030, o, "+proj=wag4" + origin, kWorld),
        CrsRow("wag5", CrsMake<TGIS_CSProjWagner_V>(), 6030, o, "+proj=wag5" + origin, kWorld),
        CrsRow("robin", CrsMake<TGIS_CSProjRobinson>(), 6030, o, "+proj=robin" + origin, kWorld),
    };
    // The Mollweide family's ten Newton steps do not settle within half a
    // degree of a pole (PROJ takes more): those points are left out.
    std::vector<std::array<double, 2>> notPolar;
    // Of the fifteen points this drops two, those at 89° and -89.5°, as the comparison is strict.
    for (const auto& q : kWorld)
        if (std::fabs(q[1]) < 89)
            notPolar.push_back(q);
    rows[18].Points = rows[19].Points = rows[20].Points = notPolar;
    // Near the poles the inverses lose precision in longitude.
    for (CrsOracleRow& row : rows)
        row.InverseTolerance = 1e-7;
    // Has to follow the loop, which would otherwise reset it.
    rows[12].InverseTolerance = 1e-8; // the meridian distance inverse
    // Robinson's float-valued rows do not quite meet: a point on a row's
    // border (30°, 45°) may come back from the row below, up to 2e-5° away.
    rows[21].InverseTolerance = 2e-5;
    RunCrsOracleRows(rows);
}

TEST_F(CrsWorld, EdgeCases)
{
    // Winkel tripel's default parallel; x is the mean of Aitoff's and λ·cos φ1.
    TGIS_CSProjWinkelTripel wintri(0, "w");
    TGIS_CSProjAitof aitoff(0, "a");
    const TGIS_Point w = wintri.Project({1, 0.5});
    const TGIS_Point a = aitoff.Project({1, 0.5});
    EXPECT_NEAR(w.X, 0.5 * (a.X + kA * std::cos(50.466666666666667 * kDeg)), 1e-6);
    // The same mean applies to y: Aitoff's value and the plain latitude, 0.5 radians times the
    // radius.
    EXPECT_NEAR(w.Y, 0.5 * (a.Y + kA * 0.5), 1e-6);
    // The centre needs a case of its own, since Aitoff's formula divides by the sine of an angle
    // that is zero there.
    EXPECT_EQ(aitoff.Project({0, 0}).X, 0);
    EXPECT_EQ(aitoff.Unproject({123, 456}).X, 123); // no inverse
    for (TGIS_CSProjAbstract* p : std::vector<TGIS_CSProjAbstract*>{&wintri}) {
        // A standard parallel of 90° is refused in SetUp, and Project then fails even for the
        // centre of the map. Loximuthal refuses it with the same code.
        p->SetUp(Origin(0, 0, 0, 90));
        EXPECT_EQ(p->ErrorNumber, CSPROJ_ERR_PARALLEL_90);
        EXPECT_EQ(p->Project({0, 0}).X, 1e300);
    }
    TGIS_CSProjLoximuthal loxim(0, "l");
    loxim.SetUp(Origin(0, 0, 0, 90));
    EXPECT_EQ(loxim.ErrorNumber, CSPROJ_ERR_PARALLEL_90);

    TGIS_CSProjEckert_II eck2(0, "e2");
    // The factor is √(2π/3), the height of the pole on a unit sphere, so the inverse must return
    // exactly 90°. The next call, at 1.5, lies above the pole line and has no latitude.
    TGIS_Point p = eck2.Unproject({0, 1.4472025091165353 * kA});
    EXPECT_NEAR(p.Y, std::numbers::pi / 2, 1e-12);
    p = eck2.Unproject({0, 1.5 * kA});
    EXPECT_EQ(p.Y, 1e300);
    EXPECT_EQ(eck2.ErrorNumber, CSPROJ_ERR_TOLERANCE);

    TGIS_CSProjEckert_IV eck4(0, "e4");
    // The pole's height is 2√(π / (4 + π)) radii here and √2 radii for Mollweide. Both need the
    // iteration to end properly at the pole.
    EXPECT_NEAR(eck4.Project({0, std::numbers::pi / 2}).Y, 1.3265004281770023 * kA, 1e-6);
    TGIS_CSProjMollweide moll(0, "m");
    EXPECT_NEAR(moll.Project({0, std::numbers::pi / 2}).Y, std::sqrt(2.0) * kA, 1e-6);

    TGIS_CSProjRobinson robin(0, "r");
    // PROJ's rows are floats: 0.5571 to within 3e-9.
    EXPECT_NEAR(robin.Project({0, 45 * kDeg}).Y, 0.5571 * 1.3523 * kA, 0.05);
    // The table's last row is 1 at the pole, so y there is 1.3523 radii. The following line goes
    // about 1.7 m past it, which must already fail and not be rounded back to the pole.
    EXPECT_NEAR(robin.Unproject({0, 1.3523 * kA}).Y, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(robin.Unproject({0, 1.0000002 * 1.3523 * kA}).Y, 1e300);
    EXPECT_EQ(robin.ErrorNumber, CSPROJ_ERR_TOLERANCE);
    // 40°: 0.4958 (PROJ's and the published table's), so the parallels meet
    // across the rows within metres, not the 8.6 km of 0.4968.
    const double below = robin.Project({0, 39.999999 * kDeg}).Y;
    const double at = robin.Project({0, 40 * kDeg}).Y;
    EXPECT_NEAR(at, 0.4958 * 1.3523 * kA, 0.2);
    EXPECT_LT(std::fabs(at - below), 5);

    // The sinusoidal projection uses the ellipsoid; Eckert VI never does.
    TGIS_CSProjSinusoidal sinu(0, "s");
    TGIS_CSProjEckert_VI eck6(0, "e6");
    // A non-zero es means that the ellipsoid is in use, and zero means a sphere.
    EXPECT_NE(sinu.es, 0);
    EXPECT_EQ(eck6.es, 0);
    EXPECT_EQ(sinu.GetDescription(), "s (Sanson-Flamsteed)");
    EXPECT_EQ(eck6.GetDescription(), "e6");
    // The distance from equator to pole on WGS 84 is about 10,001,966 m. This northing is some 1
    // km longer, so no latitude matches it.
    p = sinu.Unproject({0, 10003000});
    EXPECT_EQ(p.Y, 1e300);
    EXPECT_EQ(sinu.ErrorNumber, CSPROJ_ERR_TOLERANCE);
}

} // namespace
