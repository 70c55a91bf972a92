/*
 * Checks cylindrical projections against PROJ over worldwide points, then against a published
 * Mercator example and a set of limits. Several rows pass a parameter that the projection is
 * expected to ignore, and the PROJ string then holds the value that really applies. The second
 * test also follows an object through a rejected set-up and back to working order, which shows
 * that the error belongs to the last parameters given and not to the object for good.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsCylindrical = CrsCatalogueTest;

// Degrees become radians and offsets stay in metres. ts is the latitude of true scale and is
// stored as the first standard parallel.
TGIS_CSProjParameters Origin(double lon0, double lat0, double fe, double fn, double ts = 0)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.StandardParallel_1 = ts * kDeg;
    return p;
}

// Latitudes stop at 78° so that the central cylindrical, which gives up between 79.5° and 80.5°,
// can share the list. With a central meridian of -75, longitudes such as 170 lie more than 180°
// away and exercise the wrap.
const std::vector<std::array<double, 2>> kWorld = {{0, 0},   {-170, -70}, {170, 70},  {45, 30}, {-100, -45},
                                                   {10, 78}, {-30, 60},   {120, -10}, {179, 1}, {-60, -78}};
// Stays within 3.5° of the meridian 10°E, because the ellipsoidal Cassini formulas are series in
// the longitude difference and lose accuracy away from it. The spherical row has closed formulas
// and uses the world list.
const std::vector<std::array<double, 2>> kNear = {{10, 50},   {12, 52}, {8, 47}, {11.5, 44}, {7, 55},
                                                  {13, 49.9}, {10, 60}, {9, 40}, {12.8, 51}, {6.5, 48}};

TEST_F(CrsCylindrical, AgreesWithProj)
{
    // Behrmann is handed a parallel of 77 yet compared with 30, and the eqc row is handed an
    // origin latitude of 20 yet compared with lat_0=0: both inputs must have no effect.
    std::vector<CrsOracleRow> rows = {
        CrsRow("cass WGS 84", CrsMake<TGIS_CSProjCassini>(), 6030, Origin(10, 50, 1000, 2000),
               "+proj=cass +lat_0=50 +lon_0=10 +x_0=1000 +y_0=2000 +ellps=WGS84", kNear),
        CrsRow("cass sphere", CrsMake<TGIS_CSProjCassini>(), 6035, Origin(10, 50, 1000, 2000),
               "+proj=cass +lat_0=50 +lon_0=10 +x_0=1000 +y_0=2000 +R=6371000", kWorld),
        CrsRow("cc", CrsMake<TGIS_CSProjCentralCylindrical>(), 6030, Origin(20, 0, 100, 200),
               "+proj=cc +lon_0=20 +x_0=100 +y_0=200 +R=6378137", kWorld),
        CrsRow("cea", CrsMake<TGIS_CSProjEqualAreaCylindrical>(), 6030, Origin(-30, 0, 0, 0, 20),
               "+proj=cea +lon_0=-30 +lat_ts=20 +ellps=WGS84", kWorld),
        CrsRow("cea sphere", CrsMake<TGIS_CSProjEqualAreaCylindrical>(), 6035, Origin(0, 0, 0, 0, 0),
               "+proj=cea +R=6371000", kWorld),
        CrsRow("Behrmann", CrsMake<TGIS_CSProjBehrmann>(), 6030, Origin(0, 0, 0, 0, 77),
               "+proj=cea +lat_ts=30 +ellps=WGS84", kWorld),
        CrsRow("Gall orthographic", CrsMake<TGIS_CSProjGallOrthographic>(), 6030, std::nullopt,
               "+proj=cea +lat_ts=45 +ellps=WGS84", kWorld),
        CrsRow("eqc", CrsMake<TGIS_CSProjPlateCarree>(), 6030, Origin(10, 20, 5, 6, 60),
               "+proj=eqc +lon_0=10 +lat_ts=60 +lat_0=0 +x_0=5 +y_0=6 +R=6378137", kWorld),
        CrsRow("merc", CrsMake<TGIS_CSProjMercator>(), 6030, Origin(-75, 0, 0, 0), "+proj=merc +lon_0=-75 +ellps=WGS84",
               kWorld),
        CrsRow("merc sphere", CrsMake<TGIS_CSProjMercator>(), 6035, Origin(0, 0, 10, 10),
               "+proj=merc +x_0=10 +y_0=10 +R=6371000", kWorld),
        CrsRow("mill", CrsMake<TGIS_CSProjMillerCylindrical>(), 6030, Origin(0, 0, 0, 0), "+proj=mill +R=6378137",
               kWorld),
    };
    // The inverse series is not the forward's exact inverse: about 2 cm
    // (2e-7°) apart at 5° from the central meridian.
    rows[0].InverseTolerance = 3e-7;
    // The authalic latitude series: within 3e-8° (3 mm).
    rows[3].InverseTolerance = rows[5].InverseTolerance = rows[6].InverseTolerance = 3e-8;
    rows[2].Failing = {{{0, 80.5}, CSPROJ_ERR_TOLERANCE}, {{0, -85}, CSPROJ_ERR_TOLERANCE}};
    // Mercator's y grows without bound towards either pole.
    rows[8].Failing = {{{0, 90}, CSPROJ_ERR_TOLERANCE}, {{0, -90}, CSPROJ_ERR_TOLERANCE}};
    RunCrsOracleRows(rows);
}

TEST_F(CrsCylindrical, PublishedValuesAndEdgeCases)
{
    // Snyder's Mercator example on Clarke 1866, central meridian 180°W.
    TGIS_CSProjMercator merc(0, "Snyder");
    merc.SetDatum(CSDatumList->ByCode(6008));
    merc.SetUp(Origin(-180, 0, 0, 0));
    TGIS_Point p = merc.Project({-75 * kDeg, 35 * kDeg});
    // The point is 105° east of the central meridian, so x is 105° in radians times the radius:
    // 1.8325957 * 6378206.4.
    EXPECT_NEAR(p.X, 11688673.72, 0.01);
    EXPECT_NEAR(p.Y, 4139145.66, 0.01);
    // Just short of the pole, y is large but must remain an ordinary number.
    p = merc.Project({0, 89.9 * kDeg});
    EXPECT_EQ(merc.ErrorNumber, 0);
    EXPECT_TRUE(std::isfinite(p.Y));

    TGIS_CSProjCentralCylindrical cc(0, "cc");
    p = cc.Project({0, 79.5 * kDeg});
    EXPECT_NEAR(p.Y, std::tan(79.5 * kDeg) * 6378137, 1e-6);

    TGIS_CSProjBehrmann behrmann(0, "Behrmann");
    const double es = behrmann.es;
    // The scale at 30° on the ellipsoid; 0.25 is sin² 30°.
    EXPECT_DOUBLE_EQ(behrmann.k0, std::cos(30 * kDeg) / std::sqrt(1 - es * 0.25));
    EXPECT_EQ(behrmann.ParameterSet, CSPROJ_BITS_0_3);

    TGIS_CSProjEqualAreaCylindrical cea(0, "cea");
    cea.SetUp(Origin(0, 0, 0, 0, 100));
    EXPECT_EQ(cea.ErrorNumber, CSPROJ_ERR_TRUE_SCALE_90);
    EXPECT_EQ(cea.Project({0, 0}).X, 1e300);
    EXPECT_EQ(cea.ErrorNumber, CSPROJ_ERR_TRUE_SCALE_90);
    // Valid parameters on the same object must clear the failure.
    cea.SetUp(Origin(0, 0, 0, 0, 10));
    EXPECT_NE(cea.Project({0, 0}).X, 1e300);

    // The spherical inverse beyond the map.
    TGIS_CSProjEqualAreaCylindrical ceaSphere(0, "cea");
    ceaSphere.SetDatum(CSDatumList->ByCode(6035));
    // The inverse takes the arcsine of y over the radius. Here that ratio is 1.001, and no
    // latitude has such a sine.
    EXPECT_EQ(ceaSphere.Unproject({0, 6371000 * 1.001}).Y, 1e300);
    EXPECT_EQ(ceaSphere.ErrorNumber, CSPROJ_ERR_TOLERANCE);

    TGIS_CSProjPlateCarree eqc(0, "Plate_Carree");
    EXPECT_EQ(eqc.GetDescription(), "Plate Carree Equidistant Cylindrical");
    eqc.SetUp(Origin(0, 40, 0, 0, 60));
    p = eqc.Project({1, 0.5});
    // cos 60° halves the longitude of 1 radian. The y below equals the full latitude times the
    // radius, so the origin latitude of 40° was not subtracted.
    EXPECT_NEAR(p.X, 0.5 * 6378137, 1e-6);
    EXPECT_NEAR(p.Y, 0.5 * 6378137, 1e-6);

    TGIS_CSProjCassini cass(0, "cass");
    cass.SetUp(Origin(10, 50, 1000, 2000));
    // At the origin the longitude difference is zero and the meridian arcs cancel, leaving only
    // the false origin.
    p = cass.Project({10 * kDeg, 50 * kDeg});
    EXPECT_NEAR(p.X, 1000, 1e-6);
    EXPECT_NEAR(p.Y, 2000, 1e-6);
}

} // namespace
