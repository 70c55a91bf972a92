/*
 * Checks the Landsat projection against PROJ along one orbit's ground track, then its fixed
 * central meridian and its failure on a hopeless inverse. The comparison goes through the shared
 * row runner; the second test drives the class directly.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_landsat.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

using CrsLandsat = CrsCatalogueTest;

TEST_F(CrsLandsat, AgreesWithProj)
{
    // Along the ground track of path 150, on its descending (day) and
    // ascending (night) halves.
    const std::vector<std::array<double, 2>> track = {
        {-100, 70}, {-95, 50}, {-93, 30}, {-91, 10}, {-88, -10}, {-85, -30}, {-80, -50}, {-70, -70},
        {90, 65},   {95, 45},  {97, 25},  {99, 5},   {102, -15}, {105, -35}, {110, -55}, {-89, 20.5}};
    // The central meridian of 33 has no counterpart in the PROJ string: results agree only because
    // the class ignores it and uses the path's own.
    CrsOracleRow row = CrsRow("lsat", CrsMake<TGIS_CSProjLandsat>(), 6030, CrsOrigin(33, 1000, -2000),
                              "+proj=lsat +lsat=1 +path=150 +x_0=1000 +y_0=-2000 +ellps=WGS84", track);
    // Both limits are ten and a thousand times wider than the row defaults.
    row.ForwardTolerance = 0.01;
    row.InverseTolerance = 1e-6;
    RunCrsOracleRows({row});
}

TEST_F(CrsLandsat, CentralMeridianAndFailures)
{
    TGIS_CSProjLandsat lsat(0, "l");
    const TGIS_Point before = lsat.Project({-1.5, 0.4});
    TGIS_CSProjParameters p;
    p.CentralMeridian = 1.2;
    lsat.SetUp(p);
    const TGIS_Point after = lsat.Project({-1.5, 0.4});
    EXPECT_EQ(before.X, after.X);
    EXPECT_EQ(before.Y, after.Y);
    // The value follows from path 150: 2.2492058 - 3.7548916 is about -1.5056858 radians.
    EXPECT_NEAR(lsat.lam0, 2.2492058070450924 - 150 * 0.025032610785576042, 1e-15);
    EXPECT_EQ(lsat.GetDescription(), "l Space Oblique Mercator");
    // A point far off any orbit does not settle: −20, not huge numbers.
    const TGIS_Point far = lsat.Unproject({4e8, 3e8});
    // An inverse that does not converge must return the error value and set the number.
    EXPECT_EQ(far.X, 1e300);
    EXPECT_EQ(lsat.ErrorNumber, CSPROJ_ERR_TOLERANCE);
}

} // namespace
