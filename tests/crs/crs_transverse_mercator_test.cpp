/*
 * Tests the transverse Mercator projection and its two UTM forms in three ways: rows that pair
 * each object with an equivalent PROJ definition, known coordinates, and the rules by which a UTM
 * object picks, limits and keeps its zone. Project and Unproject work in radians and metres, while
 * ProjectDegrees takes degrees and a zone argument. The zone is state that lasts between calls, so
 * the order of calls within a test decides the results. Every test runs on the fixture's newly
 * built catalogue.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsTransverseMercator = CrsCatalogueTest;

// Takes angles in degrees and converts them, because the parameters hold radians. Eastings and
// northings stay in metres.
TGIS_CSProjParameters Tm(double lon0, double lat0, double fe, double fn, double k0)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.ScaleFactor = k0;
    return p;
}

// Sets the zone alone. SetUp on a UTM object derives the meridian, scale and false origin from it.
TGIS_CSProjParameters Zone(int zone)
{
    TGIS_CSProjParameters p;
    p.Zone = zone;
    return p;
}

// Builds a grid of five longitudes by three latitudes, then adds the centre. Offsets of at most
// 2.9° stay inside the 3° half-width of a UTM zone, so Around(21, 50) runs from 18.1° to 23.9° and
// stays in zone 34. The clamp holds latitudes within 84° of the equator.
std::vector<std::array<double, 2>> Around(double lon0, double lat0)
{
    std::vector<std::array<double, 2>> points;
    for (const double dl : {-2.9, -1.0, 0.0, 0.4, 2.9})
        for (const double dp : {-7.0, 0.0, 11.0})
            points.push_back({lon0 + dl, std::clamp(lat0 + dp, -84.0, 84.0)});
    points.push_back({lon0, lat0});
    return points;
}

TEST_F(CrsTransverseMercator, AgreesWithProj)
{
    const auto tm = CrsMake<TGIS_CSProjTransverseMercator>();
    const auto utm = CrsMake<TGIS_CSProjUniversalTransverseMercator>();
    // The +approx flag makes PROJ use its shorter series instead of its default extended
    // algorithm. The order of the rows matters, since the failing points below are attached by
    // index.
    std::vector<CrsOracleRow> rows = {
        CrsRow("tmerc WGS 84", tm, 6030, Tm(15, 0, 500000, 0, 0.9996),
               "+proj=tmerc +lon_0=15 +k_0=0.9996 +x_0=500000 +ellps=WGS84 +approx", Around(15, 50)),
        CrsRow("tmerc Airy, British grid", tm, 6001, Tm(-2, 49, 400000, -100000, 0.9996012717),
               "+proj=tmerc +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000 " + CrsProjEllipsoid(6001) +
                   " +approx",
               Around(-2, 54)),
        CrsRow("tmerc Clarke 1866, southern", tm, 6008, Tm(-75, -30, 0, 0, 1),
               "+proj=tmerc +lat_0=-30 +lon_0=-75 " + CrsProjEllipsoid(6008) + " +approx", Around(-75, -40)),
        CrsRow("tmerc sphere", tm, 6035, Tm(10, 20, 1000, 2000, 0.9),
               "+proj=tmerc +lat_0=20 +lon_0=10 +k_0=0.9 +x_0=1000 +y_0=2000 +R=6371000 +approx",
               {{10, 20}, {40, 60}, {-60, 10}, {95, 5}, {10, -80}, {50, -30}, {80, 0.5}, {10, 1}, {12, -1}}),
        CrsRow("utm 34", utm, 6030, Zone(34), "+proj=utm +zone=34 +ellps=WGS84 +approx", Around(21, 50)),
        CrsRow("utm -34", utm, 6030, Zone(-34), "+proj=utm +zone=34 +south +ellps=WGS84 +approx", Around(21, -30)),
        CrsRow("utm 1", utm, 6030, Zone(1), "+proj=utm +zone=1 +ellps=WGS84 +approx", Around(-177, 60)),
        CrsRow("utm 60 on International 1924", utm, 6230, Zone(60),
               "+proj=utm +zone=60 " + CrsProjEllipsoid(6230) + " +approx", Around(177, 10)),
    };
    // Row 3 is the sphere with its central meridian at 10°. On the equator, 100° and -80° lie
    // exactly 90° from that meridian, where the projection runs to infinity, so they give a
    // tolerance error and not a range error.
    rows[3].Failing = {{{100, 0}, CSPROJ_ERR_TOLERANCE},
                       {{-80, 0}, CSPROJ_ERR_TOLERANCE},
                       {{10, 90.001}, CSPROJ_ERR_LAT_OR_LON},
                       {{NAN, 0}, CSPROJ_ERR_LAT_OR_LON}};
    // Row 4 is UTM zone 34. Points here are in degrees, so 600 is a longitude out of range, not a
    // large value in radians.
    rows[4].Failing = {{{21, -90.001}, CSPROJ_ERR_LAT_OR_LON}, {{600, 0}, CSPROJ_ERR_LAT_OR_LON}};
    RunCrsOracleRows(rows);
}

TEST_F(CrsTransverseMercator, PublishedValues)
{
    // Snyder's transverse Mercator example on Clarke 1866.
    TGIS_CSProjTransverseMercator tm(0, "Snyder");
    tm.SetDatum(CSDatumList->ByCode(6008));
    tm.SetUp(Tm(-75, 0, 0, 0, 0.9996));
    // The point lies 1.5° east of the central meridian.
    TGIS_Point p = tm.Project({-73.5 * kDeg, 40.5 * kDeg});
    EXPECT_NEAR(p.X, 127106.467, 1e-3);
    EXPECT_NEAR(p.Y, 4484124.434, 1e-3);

    TGIS_CSProjUniversalTransverseMercator utm(0, "WGS_1984");
    // No SetUp has run, so this first Project chooses the zone: (21 + 180) / 6 = 33.5, cut to 33,
    // plus 1 gives 34. The meridian of zone 34 is 34 * 6 - 183 = 21°, which is why the easting is
    // exactly the false easting.
    p = utm.Project({21 * kDeg, 52 * kDeg});
    EXPECT_EQ(utm.Zone, 34);
    EXPECT_NEAR(p.X, 500000.0000, 1e-4);
    EXPECT_NEAR(p.Y, 5761038.2126, 1e-4);

    TGIS_CSProjUniversalTransverseMercator south(0, "WGS_1984");
    south.Project({21 * kDeg, -10 * kDeg});
    EXPECT_EQ(south.Zone, -34);
    // The southern zone chosen by the first point is kept for a northern one. The northing
    // therefore still carries the 10,000,000 m offset, and the easting is measured from 21°
    // although the point is 4° away.
    p = south.Project({25 * kDeg, 10 * kDeg});
    EXPECT_NEAR(p.X, 938719.2880, 1e-4);
    EXPECT_NEAR(p.Y, 11108075.0014, 1e-4);
}

TEST_F(CrsTransverseMercator, UtmZones)
{
    TGIS_CSProjUniversalTransverseMercator utm(0, "WGS_1984");
    // Zone 0 means that no zone is chosen yet, and the object reports that error from construction
    // on.
    EXPECT_EQ(utm.Zone, 0);
    EXPECT_EQ(utm.ErrorNumber, CSPROJ_ERR_UTM_ZONE);
    EXPECT_EQ(utm.GetDescription(), "WGS 1984 (UTM)");
    // Never prepared: the inverse has no zone to work in.
    TGIS_Point p = utm.Unproject({500000, 0});
    // 1e300 in both coordinates marks a failed result throughout these tests.
    EXPECT_EQ(p.X, 1e300);
    EXPECT_EQ(p.Y, 1e300);
    EXPECT_EQ(utm.ErrorNumber, CSPROJ_ERR_UTM_ZONE);

    utm.SetUp(Zone(34));
    EXPECT_DOUBLE_EQ(utm.CentralMeridian, 21 * kDeg);
    EXPECT_EQ(utm.FalseEasting, 500000);
    EXPECT_EQ(utm.FalseNorthing, 0);
    EXPECT_EQ(utm.ScaleFactor, 0.9996);
    p = utm.Project({21 * kDeg, 0});
    EXPECT_NEAR(p.X, 500000, 1e-6);
    EXPECT_NEAR(p.Y, 0, 1e-6);
    utm.SetUp(Zone(-34));
    EXPECT_EQ(utm.FalseNorthing, 10000000);
    // A zone beyond 60 is limited to 60 and keeps its sign, so 61 becomes 60 and -75 becomes -60.
    // The meridian then follows from the limited zone: 60 * 6 - 183 = 177°.
    utm.SetUp(Zone(61));
    EXPECT_EQ(utm.Zone, 60);
    EXPECT_DOUBLE_EQ(utm.CentralMeridian, 177 * kDeg);
    utm.SetUp(Zone(-75));
    EXPECT_EQ(utm.Zone, -60);
    utm.SetUp(Zone(1));
    EXPECT_DOUBLE_EQ(utm.CentralMeridian, -177 * kDeg);
    // SetUp stores only the zone.
    TGIS_CSProjParameters other = Zone(1);
    other.CentralMeridian = 1;
    other.FalseEasting = 7;
    utm.SetUp(other);
    EXPECT_DOUBLE_EQ(utm.CentralMeridian, -177 * kDeg);
    EXPECT_EQ(utm.FalseEasting, 500000);
    // Zone 0: −35, and nothing prepared; the inverse fails until a zone is
    // set, the forward chooses one.
    utm.SetUp(Zone(0));
    EXPECT_EQ(utm.ErrorNumber, CSPROJ_ERR_UTM_ZONE);
    // The meridian of zone 1 from the SetUp before is still there. A filled CentralMeridian is
    // thus no sign that the object is ready; the error number is.
    EXPECT_DOUBLE_EQ(utm.CentralMeridian, -177 * kDeg);
    EXPECT_EQ(utm.Unproject({500000, 0}).X, 1e300);
    EXPECT_EQ(utm.ErrorNumber, CSPROJ_ERR_UTM_ZONE);

    struct Auto {
        double lon, lat;
        int zone;
    };
    // Longitude 180 would compute as zone 61 and is limited to 60, while -180 gives zone 1. A
    // latitude just below the equator, -0.1, turns 31 into -31, but the equator's northern side
    // stays positive.
    for (const Auto& c : std::vector<Auto>{
             {21, 52, 34}, {180, 10, 60}, {-180, 10, 1}, {0, 10, 31}, {0, -0.1, -31}, {19.9, 1, 34}, {14, 1, 33}}) {
        TGIS_CSProjUniversalTransverseMercator z(0, "WGS_1984");
        z.Project({c.lon * kDeg, c.lat * kDeg});
        EXPECT_EQ(z.Zone, c.zone) << c.lon << " " << c.lat;
        EXPECT_EQ(z.ErrorNumber, 0);
    }
    TGIS_CSProjUniversalTransverseMercator south(0, "WGS_1984");
    south.Project({0, -0.1 * kDeg});
    // 3° is the central meridian of zone 31. The zone stays -31, so a point at 10° north lies
    // above the false northing of 10,000,000 m.
    p = south.Project({3 * kDeg, 10 * kDeg});
    EXPECT_GT(p.Y, 10000000);

    // A point that cannot choose a zone fails in the frame and chooses none.
    for (const TGIS_Point bad : std::vector<TGIS_Point>{{NAN, 0}, {0, NAN}, {INFINITY, 0}, {1e300, 0}, {11, 0}}) {
        // A new object for each point, since a zone left by an earlier one would hide whether this
        // point chose any. The points are in radians, so 11 is about 630° and out of range.
        TGIS_CSProjUniversalTransverseMercator z(0, "WGS_1984");
        p = z.Project(bad);
        EXPECT_EQ(p.X, 1e300);
        EXPECT_EQ(z.ErrorNumber, CSPROJ_ERR_LAT_OR_LON);
        EXPECT_EQ(z.Zone, 0);
    }
}

TEST_F(CrsTransverseMercator, ProjectDegrees)
{
    struct Call {
        double lon, lat;
        int zone;
    };
    // The zone here is the one expected after all the calls have run in order.
    struct Case {
        const char* what;
        std::vector<Call> calls;
        int zone;
    };
    // An argument of 0 takes the zone from the longitude, a negative one is limited to 1, and 75
    // to 60. The hemisphere comes from the latitude of the first call, not from the argument's
    // sign. In the last case the second call asks for 33, but the zone is already 34 and stays.
    const std::vector<Case> cases = {
        {"given zone", {{21, 52, 34}}, 34},      {"south", {{21, -10, 34}, {21, 10, 34}}, -34},
        {"automatic", {{19.9, 1, 0}}, 34},       {"automatic west", {{14, 1, 0}}, 33},
        {"negative argument", {{14, 1, -5}}, 1}, {"negative argument south", {{14, -1, -5}}, -1},
        {"too large", {{14, 1, 75}}, 60},        {"kept", {{21, 52, 34}, {14, 1, 33}}, 34},
    };
    for (const Case& c : cases) {
        TGV_CSProjUniversalTransverseMercatorZone z(32634, "WGS_1984");
        for (const Call& call : c.calls)
            z.ProjectDegrees({call.lon, call.lat}, call.zone);
        EXPECT_EQ(z.Zone, c.zone) << c.what;
    }
    TGV_CSProjUniversalTransverseMercatorZone z(32634, "WGS_1984");
    EXPECT_EQ(z.Code, 32634);
    TGIS_Point p = z.ProjectDegrees({21, 52}, 34);
    EXPECT_NEAR(p.X, 500000, 1e-6);
    EXPECT_NEAR(p.Y, 5761038.2126, 1e-4);
    TGV_CSProjUniversalTransverseMercatorZone s(32634, "WGS_1984");
    s.ProjectDegrees({21, -10}, 34);
    EXPECT_GT(s.ProjectDegrees({21, 10}, 34).Y, 10000000);
    TGV_CSProjUniversalTransverseMercatorZone bad(32634, "WGS_1984");
    // Here the zone is set from the argument before the latitude is rejected, unlike Project in
    // radians, where a bad point leaves the zone at 0.
    p = bad.ProjectDegrees({21, 95}, 34);
    EXPECT_EQ(p.X, 1e300);
    EXPECT_EQ(p.Y, 1e300);
    EXPECT_EQ(bad.ErrorNumber, CSPROJ_ERR_LAT_OR_LON);
    EXPECT_EQ(bad.Zone, 34); // chosen by that call all the same
}

} // namespace
