#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_globular.h"
#include "crs_oracle.h"
#include "projections/proj_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kA = 6378137;
constexpr double kPi = std::numbers::pi;
constexpr double kMetresPerDegree = kA * kDeg;

using CrsGlobular = CrsCatalogueTest;

TEST_F(CrsGlobular, AgreesWithProj)
{
    const TGIS_CSProjParameters o = CrsOrigin(10, 1000, -2000);
    const std::string origin = CrsOriginProj();
    std::vector<CrsOracleRow> rows = {
        CrsRow("vandg", CrsMake<TGIS_CSProjVanDerGritten_I>(), 6030, o, "+proj=vandg" + origin, CrsWorldPoints()),
        CrsRow("vandg2", CrsMake<TGIS_CSProjVanDerGritten_II>(), 6030, o, "+proj=vandg2" + origin, CrsWorldPoints()),
        CrsRow("vandg3", CrsMake<TGIS_CSProjVanDerGritten_III>(), 6030, o, "+proj=vandg3" + origin, CrsWorldPoints()),
        CrsRow("vandg4", CrsMake<TGIS_CSProjVanDerGritten_IV>(), 6030, o, "+proj=vandg4" + origin, CrsWorldPoints()),
        CrsRow("bacon", CrsMake<TGIS_CSProjBaconGlobular>(), 6030, o, "+proj=bacon" + origin, CrsWorldPoints()),
        CrsRow("apian", CrsMake<TGIS_CSProjApianGlobular_I>(), 6030, o, "+proj=apian" + origin, CrsWorldPoints()),
        CrsRow("ortel", CrsMake<TGIS_CSProjOrteliusOval>(), 6030, o, "+proj=ortel" + origin, CrsWorldPoints()),
        CrsRow("nicol", CrsMake<TGIS_CSProjNicolosiGlobular>(), 6030, o, "+proj=nicol" + origin, CrsWorldPoints()),
        CrsRow("lagrng", CrsMake<TGIS_CSProjLagrange>(), 6030, o, "+proj=lagrng +W=2 +lat_1=28.64788975654116" + origin,
               CrsWorldPoints()),
    };
    // The inverse loses precision in longitude near the poles, and on the
    // bounding meridian (-170° is 180° from the centre) its cubic has a
    // double root that rounding can split: latitude good to about 1e-6°
    // there, as in PROJ.
    rows[0].InverseTolerance = 2e-6;
    // The Part's 1e-7 under the root of Ortelius's outer part, where PROJ
    // has 1e-10, moves x there by up to half a metre.
    rows[6].ForwardTolerance = 0.5;
    RunCrsOracleRows(rows);
}

// Near the central meridian and the equator the published forward cancels
// to a few digits (36 m off at 0.011°E 0.51°S): PROJ's inverse, which is
// well conditioned there, must take our forward back to the point, and so
// must our own inverse.
TEST_F(CrsGlobular, VanDerGrintenIForwardNearTheAxes)
{
    struct Case {
        double lon, lat;  // degrees
        double roundTrip; // metres
    };
    const std::vector<Case> cases = {
        {0.011051962927, -0.509456532139, 1e-3},
        {-0.135331138395, -0.013986003984, 1e-3},
        {1e-4, 30, 1e-3},
        {-1e-6, -60, 1e-3},
        {0.01, 85, 1e-3},
        {2e-5, -3, 1e-3},
        {60, 2e-4, 1e-3},
        {-90, -1e-3, 1e-3},
        // The inverse's cubic loses digits within 1e-5° of the equator, as
        // PROJ's does.
        {120, 1e-6, 0.05},
        {-160, -1e-8, 0.05},
        {170, 5e-5, 0.05},
    };
    TGIS_CSProjVanDerGritten_I vandg(0, "v");
    std::vector<OracleRow> projected;
    for (const Case& c : cases) {
        const TGIS_Point p = vandg.Project({c.lon * kDeg, c.lat * kDeg});
        ASSERT_EQ(vandg.ErrorNumber, 0);
        projected.push_back({p.X, p.Y, 0});
        const TGIS_Point back = vandg.Unproject(p);
        EXPECT_LT(std::hypot((back.X / kDeg - c.lon) * std::cos(c.lat * kDeg), back.Y / kDeg - c.lat) *
                      kMetresPerDegree,
                  c.roundTrip)
            << c.lon << " " << c.lat;
    }
    const std::vector<OracleRow> theirs = ProjOracle("+proj=vandg +R=6378137", projected, true);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // PROJ's inverse is good to about 15 cm here; the cancelling forward
        // was off by up to 36 m near the meridian, 0.5 m near the equator.
        EXPECT_LT(std::hypot((theirs[i][0] - c.lon) * std::cos(c.lat * kDeg), theirs[i][1] - c.lat) * kMetresPerDegree,
                  0.25)
            << c.lon << " " << c.lat;
    }
}

TEST_F(CrsGlobular, EdgeCases)
{
    TGIS_CSProjVanDerGritten_I vandg(0, "v");
    EXPECT_NEAR(vandg.Project({1.2, 0}).X, 1.2 * kA, 1e-6);
    EXPECT_EQ(vandg.Project({1.2, 0}).Y, 0);
    const TGIS_Point m = vandg.Project({0, 0.7});
    EXPECT_EQ(m.X, 0);
    EXPECT_NEAR(m.Y, kPi * std::tan(std::asin(0.7 / (kPi / 2)) / 2) * kA, 1e-6);
    const TGIS_Point pole = vandg.Project({0.5, -kPi / 2});
    EXPECT_EQ(pole.X, 0);
    EXPECT_NEAR(pole.Y, -kPi * kA, 1e-6);
    const TGIS_Point back = vandg.Unproject(vandg.Project({-2.5, 1.2}));
    EXPECT_NEAR(back.X, -2.5, 1e-9);
    EXPECT_NEAR(back.Y, 1.2, 1e-9);

    for (TGIS_CSProjAbstract* p :
         std::initializer_list<TGIS_CSProjAbstract*>{std::make_unique<TGIS_CSProjVanDerGritten_II>(0, "2").release(),
                                                     std::make_unique<TGIS_CSProjVanDerGritten_IV>(0, "4").release(),
                                                     std::make_unique<TGIS_CSProjLagrange>(0, "l").release()}) {
        std::unique_ptr<TGIS_CSProjAbstract> owned(p);
        EXPECT_EQ(p->Unproject({7, 8}).X, 7);
        EXPECT_EQ(p->Unproject({7, 8}).Y, 8);
    }

    TGIS_CSProjBaconGlobular bacon(0, "b");
    const TGIS_Point b = bacon.Project({0, 0.6});
    EXPECT_EQ(b.X, 0);
    EXPECT_NEAR(b.Y, kPi / 2 * std::sin(0.6) * kA, 1e-6);
    TGIS_CSProjApianGlobular_I apian(0, "a");
    EXPECT_NEAR(apian.Project({0, 0.6}).Y, 0.6 * kA, 1e-6);
    // PROJ's 1e-10 would bend this meridian; ours is the central one.
    EXPECT_EQ(apian.Project({5e-8, 0.6}).X, 0);
    TGIS_CSProjOrteliusOval ortel(0, "o");
    const double outer = ortel.Project({2.5, 0.4}).X / kA;
    EXPECT_NEAR(outer, std::sqrt(kPi * kPi / 4 - 0.16 + 1e-7) + 2.5 - kPi / 2, 1e-12);

    TGIS_CSProjLagrange lagrange(0, "l");
    TGIS_CSProjParameters o = CrsOrigin(0, 100, 200);
    lagrange.SetUp(o);
    const TGIS_Point north = lagrange.Project({0.3, kPi / 2});
    EXPECT_NEAR(north.X, 100, 1e-6);
    EXPECT_NEAR(north.Y, 2 * kA + 200, 1e-6);
    EXPECT_NEAR(lagrange.Project({0.3, -kPi / 2}).Y, -2 * kA + 200, 1e-6);
}

} // namespace
