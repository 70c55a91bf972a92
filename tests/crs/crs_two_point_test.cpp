/*
 * Tests projections defined by two or three control points, by an azimuth or by a transverse
 * cylinder. One test hands rows of projection, parameters, PROJ definition and points to the
 * shared oracle; the other checks properties that follow from the geometry, along with failures
 * and repeated preparation. An object works with its defaults as soon as it is constructed, and a
 * later SetUp replaces them. Angles are radians in the objects and degrees in the oracle's points.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_two_point.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
// The equatorial radius of WGS 84 in metres, equal to the +R of the PROJ definitions below. It
// turns expected values on the unit sphere into metres.
constexpr double kA = 6378137;

using CrsTwoPoint = CrsCatalogueTest;

// Takes degrees and adds a false origin of 1000, -2000, matching +x_0 and +y_0 in the rows that
// use it. A test that needs plain coordinates must clear both values.
TGIS_CSProjParameters Points(double lon1, double lat1, double lon2, double lat2)
{
    TGIS_CSProjParameters p = CrsOrigin(0, 1000, -2000);
    p.LongitudeOfPoint_1 = lon1 * kDeg;
    p.LatitudeOfPoint_1 = lat1 * kDeg;
    p.LongitudeOfPoint_2 = lon2 * kDeg;
    p.LatitudeOfPoint_2 = lat2 * kDeg;
    return p;
}

TEST_F(CrsTwoPoint, AgreesWithProj)
{
    const std::string r = " +R=6378137";
    const std::vector<std::array<double, 2>> northAmerica = {{-95, 48},  {-120, 35}, {-70, 60},  {-80, 25},
                                                             {-100, 70}, {-60, 45},  {-130, 55}, {-90, 30}};
    // These points surround the three default control points. The degrees in the chamb row are
    // round radians: 1.1459° is 0.02, 4.0107° is 0.07 and 6.8755° is 0.12.
    const std::vector<std::array<double, 2>> nearControl = {{1.5, 1.2}, {3, 0},  {5, 2.5}, {7, 1},   {0, -3},
                                                            {10, 5},    {-4, 1}, {4, 20},  {2.2, -1}};
    TGIS_CSProjParameters tcea = CrsOrigin(10, 1000, -2000);
    tcea.LatitudeOfOrigin = 10 * kDeg;
    tcea.ScaleFactor = 0.9;
    TGIS_CSProjParameters azimuth;
    azimuth.LongitudeOfCenter = 20 * kDeg;
    azimuth.Azimuth = 60 * kDeg;
    auto notNear90 = CrsWorldPoints();
    std::erase_if(notNear90,
                  [](const auto& q) { return std::fabs(std::fabs(q[0] - 10) - 90) < 20 || std::fabs(q[1]) > 85; });
    std::vector<CrsOracleRow> rows = {
        CrsRow("tpeqd", CrsMake<TGIS_CSProjEquidistantTwoPoint>(), 6030, std::nullopt,
               "+proj=tpeqd +lat_1=80 +lon_1=180 +lat_2=60 +lon_2=0" + r, CrsWorldPoints()),
        CrsRow("tpeqd origin", CrsMake<TGIS_CSProjEquidistantTwoPoint>(), 6030, Points(-10, 40, 30, 50),
               "+proj=tpeqd +lat_1=40 +lon_1=-10 +lat_2=50 +lon_2=30 +x_0=1000 +y_0=-2000" + r, CrsWorldPoints()),
        CrsRow("ocea two points", CrsMake<TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint>(), 6030, std::nullopt,
               "+proj=ocea +lat_1=60 +lon_1=60 +lat_2=0 +lon_2=0" + r, CrsWorldPoints()),
        CrsRow("ocea two points origin", CrsMake<TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint>(), 6030,
               Points(-10, 40, 30, 50), "+proj=ocea +lat_1=40 +lon_1=-10 +lat_2=50 +lon_2=30 +x_0=1000 +y_0=-2000" + r,
               CrsWorldPoints()),
        CrsRow("ocea azimuth", CrsMake<TGIS_CSProjObliqueCylindricalEqualAreaAzimuth>(), 6030, azimuth, "",
               CrsWorldPoints()),
        CrsRow("oea", CrsMake<TGIS_CSProjOblatedEqualArea>(), 6030, std::nullopt,
               "+proj=oea +m=1.33 +n=2.27 +theta=13.95 +lat_0=48 +lon_0=-95" + r, northAmerica),
        CrsRow("chamb", CrsMake<TGIS_CSProjChamberlinTrimetric>(), 6030, std::nullopt,
               "+proj=chamb +lat_1=1.1459155902616465 +lon_1=1.1459155902616465 +lat_2=1.1459155902616465 "
               "+lon_2=4.010704565915762 +lat_3=1.1459155902616465 +lon_3=6.875493541569878" +
                   r,
               nearControl),
        CrsRow("tcc", CrsMake<TGIS_CSProjTransverseCentralCylindrical>(), 6030, CrsOrigin(10, 1000, -2000),
               std::string("+proj=tcc") + CrsOriginProj(), notNear90),
        CrsRow("tcea", CrsMake<TGIS_CSProjTransverseCylindricalEqualArea>(), 6030, tcea,
               std::string("+proj=tcea +k_0=0.9 +lat_0=10") + CrsOriginProj(), CrsWorldPoints()),
    };
    rows[4].Departure = "the pole longitude is λc + atan(cot α), not PROJ's";
    // Row 7 is tcc. Its meridian is 10°, so 100° and -80° on the equator are the two places where
    // the projection has no finite value.
    rows[7].Failing = {{{100, 0}, CSPROJ_ERR_TOLERANCE}, {{-80, 0}, CSPROJ_ERR_TOLERANCE}};
    // The common tolerance is set first, because the looser one for the first two rows must
    // overwrite it.
    for (CrsOracleRow& row : rows)
        row.InverseTolerance = 1e-7;
    // The two-point inverse goes through acos near 1, as PROJ's does.
    rows[0].InverseTolerance = rows[1].InverseTolerance = 1e-5;
    RunCrsOracleRows(rows);
}

TEST_F(CrsTwoPoint, EdgeCases)
{
    // The two points land on the x axis, z0 apart, whatever CentralMeridian.
    TGIS_CSProjEquidistantTwoPoint tpeqd(0, "t");
    // The angular distance between the points by the spherical law of cosines. Their longitudes
    // are 180° apart, so the path crosses the pole: 10° + 30° = 40°. Each point should thus lie
    // 20° from the middle, about 2,226,390 m along x.
    const double z0 = std::acos(std::sin(80 * kDeg) * std::sin(60 * kDeg) +
                                std::cos(80 * kDeg) * std::cos(60 * kDeg) * std::cos(std::numbers::pi));
    for (const double cm : {0.0, 1.0}) {
        TGIS_CSProjParameters p = Points(180, 80, 0, 60);
        // Clears the false origin set by Points, as the expected x values are symmetric about
        // zero.
        p.FalseEasting = p.FalseNorthing = 0;
        p.CentralMeridian = cm;
        tpeqd.SetUp(p);
        // The origin longitude comes from the two points alone, so it must be the same for both
        // values of CentralMeridian.
        EXPECT_NEAR(tpeqd.lam0, std::numbers::pi / 2, 1e-15);
        const TGIS_Point p1 = tpeqd.Project({std::numbers::pi, 80 * kDeg});
        const TGIS_Point p2 = tpeqd.Project({0, 60 * kDeg});
        EXPECT_NEAR(p1.X, -z0 / 2 * kA, 1e-6);
        EXPECT_NEAR(p2.X, z0 / 2 * kA, 1e-6);
        // y is a root of a difference of squares: good to a decimetre.
        EXPECT_NEAR(p1.Y, 0, 0.2);
        EXPECT_NEAR(p2.Y, 0, 0.2);
    }
    // Coinciding points give no base line. The error has to outlast failed calls in both
    // directions, and only the next SetUp with distinct points clears it.
    tpeqd.SetUp(Points(10, 20, 10, 20));
    EXPECT_EQ(tpeqd.ErrorNumber, CSPROJ_ERR_TWO_POINTS);
    EXPECT_EQ(tpeqd.Project({0, 0}).X, 1e300);
    EXPECT_EQ(tpeqd.Unproject({0, 0}).X, 1e300);
    EXPECT_EQ(tpeqd.ErrorNumber, CSPROJ_ERR_TWO_POINTS);
    tpeqd.SetUp(Points(10, 20, 11, 20));
    EXPECT_EQ(tpeqd.ErrorNumber, 0);
    EXPECT_NE(tpeqd.Project({0, 0}).X, 1e300);

    // Moving the second point north moves the oblique pole.
    TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint ocea(0, "o");
    const TGIS_Point before = ocea.Project({0.3, 0.2});
    ocea.SetUp(Points(60, 60, 0, 10));
    const TGIS_Point after = ocea.Project({0.3, 0.2});
    EXPECT_GT(std::hypot(after.X - before.X, after.Y - before.Y), 1000);

    // The azimuth form's pole: γ = λc + atan(cot α), φp = asin(sin α).
    TGIS_CSProjObliqueCylindricalEqualAreaAzimuth azimuth(0, "a");
    // With the defaults α is 45°, so cot α is 1, and λc is 90°. The pole longitude is 45° + 90° =
    // 135°.
    EXPECT_NEAR(azimuth.lam0, std::atan(1.0) + std::numbers::pi / 2, 1e-15);
    const TGIS_Point q = azimuth.Project({0.1, 0.2});
    const double sp = std::sin(45 * kDeg), cp = std::cos(45 * kDeg);
    const double lam = 0.1 - azimuth.lam0;
    // The sum in brackets is the sine of the latitude measured from the oblique pole at 45°. An
    // equal-area cylinder uses that sine, times the radius, as y.
    EXPECT_NEAR(q.Y, kA * (sp * std::sin(0.2) - cp * std::cos(0.2) * std::sin(lam)), 1e-6);

    TGIS_CSProjOblatedEqualArea oea(0, "oea");
    TGIS_CSProjParameters m0;
    // Only this one of the shape parameters is filled in. SetUp reports the error, and Project
    // then returns the failure marker instead of a position.
    m0.ExtraParameter_2 = 2;
    oea.SetUp(m0);
    EXPECT_EQ(oea.ErrorNumber, CSPROJ_ERR_OBLATED);
    EXPECT_EQ(oea.Project({0, 0}).Y, 1e300);

    // Each control point maps to its own plane position, the same after
    // every Prepare.
    TGIS_CSProjChamberlinTrimetric chamb(0, "c");
    // This is the second default control point, in radians. The results are compared exactly, so
    // Prepare must start from the parameters each time and must not build on values left by its
    // previous run.
    const TGIS_Point c1 = chamb.Project({0.07, 0.02});
    chamb.Prepare();
    chamb.Prepare();
    const TGIS_Point c2 = chamb.Project({0.07, 0.02});
    EXPECT_EQ(c1.X, c2.X);
    EXPECT_EQ(c1.Y, c2.Y);
    EXPECT_EQ(chamb.ErrorNumber, 0);
    // There is no inverse here: Unproject hands its input back unchanged. The same holds for tcc
    // below.
    EXPECT_EQ(chamb.Unproject({12, 34}).X, 12);

    TGIS_CSProjTransverseCentralCylindrical tcc(0, "tcc");
    EXPECT_EQ(tcc.Project({std::numbers::pi / 2, 0}).X, 1e300);
    EXPECT_EQ(tcc.ErrorNumber, CSPROJ_ERR_TOLERANCE);
    // On the central meridian x is exactly zero and y is the arc length, 0.4 times the radius.
    const TGIS_Point onMeridian = tcc.Project({0, 0.4});
    EXPECT_EQ(onMeridian.X, 0);
    EXPECT_NEAR(onMeridian.Y, 0.4 * kA, 1e-6);
    EXPECT_EQ(tcc.Unproject({5, 6}).Y, 6);
}

} // namespace
