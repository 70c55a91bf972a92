/*
 * Checks the oblique Mercator family, three Hotine variants and the Swiss one, together with the
 * New Zealand Map Grid. The first test builds a table of rows, each pairing a class and its
 * parameters with the equivalent PROJ string, and hands it to the shared runner. The second covers
 * degenerate parameters, recovery after them, and classes that bring their own constants.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsObliqueMercator = CrsCatalogueTest;

// Angles come in degrees and are stored in radians. Only the fields of the centre-and-azimuth
// forms are set; the others keep their defaults.
TGIS_CSProjParameters Azimuth(double lonc, double latc, double az, double k0, double fe = 0, double fn = 0)
{
    TGIS_CSProjParameters p;
    p.LongitudeOfCenter = lonc * kDeg;
    p.LatitudeOfCenter = latc * kDeg;
    p.Azimuth = az * kDeg;
    p.ScaleFactor = k0;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    return p;
}

// The line is given by two points instead of an azimuth. LatitudeOfOrigin is set, but no longitude
// of origin, as the class derives that from the points.
TGIS_CSProjParameters TwoPoint(double lat0, double lon1, double lat1, double lon2, double lat2, double k0)
{
    TGIS_CSProjParameters p;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.LongitudeOfPoint_1 = lon1 * kDeg;
    p.LatitudeOfPoint_1 = lat1 * kDeg;
    p.LongitudeOfPoint_2 = lon2 * kDeg;
    p.LatitudeOfPoint_2 = lat2 * kDeg;
    p.ScaleFactor = k0;
    return p;
}

// Gives 15 points, uneven on purpose about the centre, which is among them. Longitudes are not
// wrapped: around 180 they run from 172 to 189, so the classes must cope with values past 180.
std::vector<std::array<double, 2>> Around(double lon0, double lat0)
{
    std::vector<std::array<double, 2>> points;
    for (const double dl : {-8.0, -1.0, 0.0, 3.0, 9.0})
        for (const double dp : {-6.0, 0.0, 7.0})
            points.push_back({lon0 + dl, lat0 + dp});
    return points;
}

TEST_F(CrsObliqueMercator, AgreesWithProj)
{
    const auto center = CrsMake<TGIS_CSProjHotineObliqueMercatorAzimuthCenter>();
    // Same parameters as the centre variant but a different zero point along the line, which is
    // why its PROJ string carries +no_uoff.
    const auto natural = CrsMake<TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin>();
    const auto twoPoint = CrsMake<TGIS_CSProjHotineObliqueMercatorTwoPoint>();
    // The datum code and the ellipsoid in the PROJ string must describe the same figure, for
    // instance 6035 and a radius of 6371000. Rows with std::nullopt never call SetUp, so they also
    // check the constants built into the Swiss and New Zealand classes.
    std::vector<CrsOracleRow> rows = {
        CrsRow("omerc centre", center, 6030, Azimuth(-86, 45, 337.25556, 0.9996, 1000, 2000),
               "+proj=omerc +lat_0=45 +lonc=-86 +alpha=337.25556 +k_0=0.9996 +x_0=1000 +y_0=2000 +ellps=WGS84",
               Around(-86, 45)),
        CrsRow("omerc centre south", center, 6030, Azimuth(115, -5, 30, 0.99984),
               "+proj=omerc +lat_0=-5 +lonc=115 +alpha=30 +k_0=0.99984 +ellps=WGS84", Around(115, -5)),
        CrsRow("omerc natural origin", natural, 6030, Azimuth(-86, 45, 337.25556, 0.9996),
               "+proj=omerc +no_uoff +lat_0=45 +lonc=-86 +alpha=337.25556 +k_0=0.9996 +ellps=WGS84", Around(-86, 45)),
        CrsRow("omerc sphere", center, 6035, Azimuth(20, 30, 60, 1),
               "+proj=omerc +lat_0=30 +lonc=20 +alpha=60 +R=6371000", Around(20, 30)),
        CrsRow("omerc two points", twoPoint, 6030, TwoPoint(40, -100, 30, -80, 50, 0.9999),
               "+proj=omerc +lat_0=40 +lon_1=-100 +lat_1=30 +lon_2=-80 +lat_2=50 +k_0=0.9999 +ellps=WGS84",
               Around(-90, 40)),
        CrsRow("omerc two points across 180", twoPoint, 6030, TwoPoint(45, 179, 40, -179, 50, 1),
               "+proj=omerc +lat_0=45 +lon_1=179 +lat_1=40 +lon_2=-179 +lat_2=50 +ellps=WGS84", Around(180, 45)),
        CrsRow("somerc", CrsMake<TGIS_CSProjSwissObliqueMercator>(), 6149, std::nullopt,
               "+proj=somerc +lat_0=46.952191667 +lon_0=7.4395375 +x_0=600000 +y_0=200000 +ellps=bessel",
               {{7.4395375, 46.952191667}, {6, 46}, {8.5, 47.5}, {10, 46.3}, {6.5, 47.7}, {9, 45.9}}),
        CrsRow("nzmg", CrsMake<TGIS_CSProjNewZealandMapGrid>(), 6272, std::nullopt,
               "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150",
               {{173, -41}, {174.76, -36.85}, {172.6, -43.5}, {168.3, -46.4}, {176, -38}, {170.5, -45.9}}),
    };
    // Ten times the default limit of 1e-9 degrees, applied to the whole table.
    for (CrsOracleRow& row : rows)
        row.InverseTolerance = 1e-8;
    RunCrsOracleRows(rows);
}

TEST_F(CrsObliqueMercator, EdgeCases)
{
    TGIS_CSProjHotineObliqueMercatorTwoPoint two(0, "t");
    // Both points lie on latitude 45, which this form rejects. The error arises in SetUp and must
    // still stand after a later Project, which returns the error value.
    two.SetUp(TwoPoint(40, -100, 45, -80, 45, 1));
    EXPECT_EQ(two.ErrorNumber, CSPROJ_ERR_OBLIQUE);
    EXPECT_EQ(two.Project({0, 0}).X, 1e300);
    EXPECT_EQ(two.ErrorNumber, CSPROJ_ERR_OBLIQUE);
    // The same object must recover once it gets usable points, so an old error may not stick.
    two.SetUp(TwoPoint(45, 179, 40, -179, 50, 1));
    EXPECT_EQ(two.Project({180 * kDeg, 45 * kDeg}).X == 1e300, false);
    EXPECT_EQ(two.ErrorNumber, 0);

    TGIS_CSProjHotineObliqueMercatorAzimuthCenter center(0, "c");
    // A centre at the pole leaves no usable azimuth.
    center.SetUp(Azimuth(0, 90, 45, 1));
    EXPECT_EQ(center.ErrorNumber, CSPROJ_ERR_OBLIQUE);
    // The centre lands on the false origin.
    center.SetUp(Azimuth(-86, 45, 337.25556, 0.9996, 1000, 2000));
    const TGIS_Point c = center.Project({-86 * kDeg, 45 * kDeg});
    EXPECT_NEAR(c.X, 1000, 1e-3);
    EXPECT_NEAR(c.Y, 2000, 1e-3);

    TGIS_CSProjSwissObliqueMercator swiss(0, "s");
    // No SetUp follows: the false origin of 600000 and 200000 comes from the class itself.
    swiss.SetDatum(CSDatumList->ByCode(6149));
    const TGIS_Point s = swiss.Project({7.4395375 * kDeg, 46.952191667 * kDeg});
    EXPECT_NEAR(s.X, 600000, 1e-3);
    EXPECT_NEAR(s.Y, 200000, 1e-3);

    TGIS_CSProjNewZealandMapGrid nz(0, "n");
    TGIS_CSProjParameters p;
    p.CentralMeridian = 1;
    p.FalseEasting = 5;
    // The grid has fixed constants, so the values passed in must leave the central meridian and
    // false easting as they were.
    nz.SetUp(p);
    EXPECT_DOUBLE_EQ(nz.CentralMeridian, 173 * kDeg);
    EXPECT_EQ(nz.FalseEasting, 2510000);
    const TGIS_Point n = nz.Project({173 * kDeg, -41 * kDeg});
    EXPECT_NEAR(n.X, 2510000, 1e-6);
    EXPECT_NEAR(n.Y, 6023150, 1e-6);
}

} // namespace
