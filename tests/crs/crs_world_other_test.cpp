/*
 * Tests a further group of world projections, first through oracle rows that pair each one with a
 * PROJ definition, then through values that can be worked out by hand at poles, edges and the
 * equator. Objects are used with their defaults or after a SetUp, which replaces the parameters of
 * the one before.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_world_other.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kA = 6378137;
constexpr double kPi = std::numbers::pi;

using CrsWorldOther = CrsCatalogueTest;

TEST_F(CrsWorldOther, AgreesWithProj)
{
    const TGIS_CSProjParameters o = CrsOrigin(10, 1000, -2000);
    const std::string origin = CrsOriginProj();
    TGIS_CSProjParameters rpoly = CrsOrigin(10, 1000, -2000, 45);
    rpoly.LatitudeOfOrigin = 20 * kDeg;
    // Copies the row above so that the two differ only in the sign of the standard parallel.
    TGIS_CSProjParameters negative = rpoly;
    negative.StandardParallel_1 = -30 * kDeg;
    // The +alpha of the urm5 row is 0.5 radians written in degrees. Rows 3 and 7 are adjusted by
    // index below.
    std::vector<CrsOracleRow> rows = {
        CrsRow("wag7", CrsMake<TGIS_CSProjWagner_VII>(), 6030, o, "+proj=wag7" + origin, CrsWorldPoints()),
        CrsRow("wink2", CrsMake<TGIS_CSProjWinkel_II>(), 6030, CrsOrigin(10, 1000, -2000, 35),
               "+proj=wink2 +lat_1=35" + origin, CrsWorldPoints()),
        CrsRow("gins8", CrsMake<TGIS_CSProjGinsburg_VIII>(), 6030, o, "+proj=gins8" + origin, CrsWorldPoints()),
        CrsRow("gall", CrsMake<TGIS_CSProjGallStereographic>(), 6030, o, "+proj=gall" + origin, CrsWorldPoints()),
        CrsRow("hammer", CrsMake<TGIS_CSProjHammer>(), 6030, o, "+proj=hammer +W=0.5 +M=1" + origin, CrsWorldPoints()),
        CrsRow("lask", CrsMake<TGIS_CSProjLaskowski>(), 6030, o, "+proj=lask" + origin, CrsWorldPoints()),
        CrsRow("rpoly", CrsMake<TGIS_CSProjRectangularPolyconic>(), 6030, rpoly,
               "+proj=rpoly +lat_ts=45 +lat_0=20" + std::string(origin), CrsWorldPoints()),
        CrsRow("rpoly negative", CrsMake<TGIS_CSProjRectangularPolyconic>(), 6030, negative, "", CrsWorldPoints()),
        CrsRow("urm5", CrsMake<TGIS_CSProjUrmaev_V>(), 6030, o,
               "+proj=urm5 +n=1 +q=1 +alpha=28.64788975654116" + origin, CrsWorldPoints()),
    };
    rows[7].Departure = "φ1 keeps its sign: a negative one turns the tangent mode off";
    rows[3].InverseTolerance = 1e-8;
    RunCrsOracleRows(rows);
}

TEST_F(CrsWorldOther, EdgeCases)
{
    TGIS_CSProjWinkel_II wink2(0, "w");
    wink2.SetUp(CrsOrigin(0, 0, 0, 40));
    // At the pole the part of x that depends on latitude vanishes, leaving half of λ * cos φ1.
    // With λ = 1 and φ1 = 40° that is 0.383 of the radius.
    const TGIS_Point pole = wink2.Project({1, kPi / 2});
    EXPECT_NEAR(pole.Y, kPi / 2 * kA, 1e-6);
    EXPECT_NEAR(pole.X, std::cos(40 * kDeg) / 2 * kA, 1e-6);

    TGIS_CSProjHammer hammer(0, "h");
    const TGIS_Point h = hammer.Project({kPi, 0});
    // The equator's end at λ = π is the half-width of the map, 2√2 radii.
    EXPECT_NEAR(h.X, 2 * std::sqrt(2.0) * kA, 1e-6);
    EXPECT_NEAR(h.Y, 0, 1e-6);
    EXPECT_EQ(hammer.GetDescription(), "h (Eckert-Greifendorff)");

    // With a negative φ1 the formula takes λ/2 for fa: on the equator x = λ.
    TGIS_CSProjRectangularPolyconic rpoly(0, "r");
    // The default parallel is not negative, so the tangent mode is on and x differs from λ.
    EXPECT_NE(rpoly.Project({1, 0}).X, kA);
    rpoly.SetUp(CrsOrigin(0, 0, 0, -30));
    EXPECT_NEAR(rpoly.Project({1, 0}).X, kA, 1e-6);

    TGIS_CSProjGallStereographic gall(0, "g");
    const TGIS_Point g = gall.Project({0.4, 0.9});
    const TGIS_Point back = gall.Unproject(g);
    EXPECT_NEAR(back.X, 0.4, 1e-15);
    EXPECT_NEAR(back.Y, 0.9, 1e-15);
    TGIS_CSProjWagner_VII wag7(0, "w7");
    // Without an inverse, the input comes back unchanged.
    EXPECT_EQ(wag7.Unproject({3, 4}).X, 3);
}

} // namespace
