#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_stereographic.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsStereographic = CrsCatalogueTest;

TGIS_CSProjParameters Centre(double lon0, double lat0, double k0 = 1, double fe = 0, double fn = 0, double ts = 0)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    p.ScaleFactor = k0;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.StandardParallel_1 = ts * kDeg;
    return p;
}

// A sphere of the radius 6378137 m, which the catalogue does not hold.
constexpr int kSphere6378137 = 990012;
void AddSphere6378137()
{
    CSEllipsoidList->Add(990011, "Sphere_6378137", 6378137, 0);
    CSDatumList->Add(kSphere6378137, "D_Sphere_6378137", 990011, 0);
}

std::vector<std::array<double, 2>> Around(double lon0, double lat0, double reach)
{
    std::vector<std::array<double, 2>> points;
    for (const double dl : {-1.0, -0.3, 0.0, 0.5, 1.0})
        for (const double dp : {-0.8, 0.1, 0.7}) {
            const double lat = std::clamp(lat0 + dp * reach, -89.0, 89.0);
            points.push_back({std::remainder(lon0 + dl * reach * 1.5, 360.0), lat});
        }
    return points;
}

std::vector<std::array<double, 2>> WithPoint(std::vector<std::array<double, 2>> points, std::array<double, 2> point)
{
    points.push_back(point);
    return points;
}

// A PROJ pipeline: the conformal latitude on datum 6030's ellipsoid (its
// Mercator northing read back on a sphere of the same axis), then PROJ's
// spherical form of the projection (radius 6370997) scaled to that axis.
std::string OnConformalSphere(const std::string& projection)
{
    constexpr double kAxis = 6378137;
    char text[512];
    std::snprintf(text, sizeof text,
                  "+proj=pipeline +step +proj=merc %s +step +inv +proj=merc +R=%.3f +step +proj=%s +R=6370997 "
                  "+step +proj=affine +s11=%.17g +s22=%.17g",
                  CrsProjEllipsoid(6030).c_str(), kAxis, projection.c_str(), kAxis / 6370997, kAxis / 6370997);
    return text;
}

TEST_F(CrsStereographic, AgreesWithProj)
{
    const auto stere = CrsMake<TGIS_CSProjStereographic>();
    const auto polar = CrsMake<TGIS_CSProjPolarStereographic>();
    const auto ups = CrsMake<TGIS_CSProjUniversalPolarStereographic>();
    TGIS_CSProjParameters south;
    south.LatitudeOfOrigin = -1;
    AddSphere6378137();
    std::vector<CrsOracleRow> rows = {
        CrsRow("stere oblique", stere, 6030, Centre(10, 50, 0.9999, 100, 200),
               "+proj=stere +lat_0=50 +lon_0=10 +k_0=0.9999 +x_0=100 +y_0=200 +ellps=WGS84", Around(10, 50, 30)),
        CrsRow("stere equatorial", stere, 6030, Centre(10, 0, 0.99),
               "+proj=stere +lat_0=0 +lon_0=10 +k_0=0.99 +ellps=WGS84", Around(10, 0, 30)),
        CrsRow("stere north", stere, 6030, Centre(-45, 90, 0.9),
               "+proj=stere +lat_0=90 +lat_ts=0 +lon_0=-45 +ellps=WGS84", Around(-45, 60, 25)),
        CrsRow("stere south", stere, 6030, Centre(0, -90), "+proj=stere +lat_0=-90 +lat_ts=0 +ellps=WGS84",
               Around(0, -60, 25)),
        CrsRow("stere sphere oblique", stere, 6035, Centre(10, 40, 0.99),
               "+proj=stere +lat_0=40 +lon_0=10 +k_0=0.99 +R=6371000", Around(10, 40, 40)),
        CrsRow("stere sphere equatorial", stere, 6035, Centre(10, 0), "+proj=stere +lat_0=0 +lon_0=10 +R=6371000",
               Around(10, 0, 40)),
        CrsRow("stere sphere north", stere, 6035, Centre(0, 90, 0.95), "+proj=stere +lat_0=90 +lat_ts=0 +R=6371000",
               Around(0, 60, 25)),
        CrsRow("polar stere south 71", polar, 6030, Centre(70, -90, 1, 6000000, 6000000, -71),
               "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=70 +x_0=6000000 +y_0=6000000 +ellps=WGS84",
               Around(70, -70, 15)),
        CrsRow("polar stere north 90", polar, 6030, Centre(0, 90, 0.994, 0, 0, 90),
               "+proj=stere +lat_0=90 +lat_ts=90 +k_0=0.994 +ellps=WGS84", Around(0, 70, 15)),
        // On a sphere: true scale at a latitude, or a scale factor at the
        // pole (the latitude of true scale there).
        CrsRow("polar stere sphere south 70", polar, kSphere6378137, Centre(0, -90, 1, 0, 0, -70),
               "+proj=stere +lat_0=-90 +lat_ts=-70 +R=6378137", Around(0, -70, 15)),
        CrsRow("polar stere sphere south k0", polar, kSphere6378137, Centre(0, -90, 0.9698463103929542, 0, 0, -90),
               "+proj=stere +lat_0=-90 +k_0=0.9698463103929542 +R=6378137", Around(0, -70, 15)),
        CrsRow("polar stere sphere north 60", polar, 6035, Centre(-45, 90, 1, 100, 200, 60),
               "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-45 +x_0=100 +y_0=200 +R=6371000", Around(-45, 65, 20)),
        CrsRow("ups north", ups, 6030, std::nullopt, "+proj=ups +ellps=WGS84", Around(0, 80, 8)),
        CrsRow("ups south", ups, 6030, south, "+proj=ups +south +ellps=WGS84", Around(0, -80, 8)),
        CrsRow("sterea Amersfoort", CrsMake<TGIS_CSProjDoubleStereographic>(), 6289,
               Centre(5 + 23 / 60.0 + 15.5 / 3600, 52 + 9 / 60.0 + 22.178 / 3600, 0.9999079, 155000, 463000),
               "+proj=sterea +lat_0=52.156160555555555 +lon_0=5.387638888888889 +k_0=0.9999079 +x_0=155000 "
               "+y_0=463000 " +
                   CrsProjEllipsoid(6289),
               Around(5.4, 52.2, 3)),
        CrsRow("mil_os sphere", CrsMake<TGIS_CSProjMillerOblatedStereographic>(), kSphere6378137, std::nullopt,
               "+proj=mil_os +R=6378137", Around(20, 18, 30)),
        CrsRow("lee_os sphere", CrsMake<TGIS_CSProjLeeOblatedStereographic>(), kSphere6378137, std::nullopt,
               "+proj=lee_os +R=6378137", Around(-165, -10, 30)),
        // PROJ fixes these three on the sphere of radius 6370997 (datum 6047).
        CrsRow("gs48 sphere", CrsMake<TGIS_CSProjGS48>(), 6047, std::nullopt, "+proj=gs48 +R=6370997",
               Around(-96, 39, 15)),
        CrsRow("gs50 sphere", CrsMake<TGIS_CSProjGS50>(), 6047, std::nullopt, "+proj=gs50 +R=6370997",
               Around(-120, 45, 15)),
        CrsRow("alsk sphere", CrsMake<TGIS_CSProjModifiedStererographicsForAlaska>(), 6047, std::nullopt,
               "+proj=alsk +R=6370997", Around(-152, 64, 8)),
        // On an ellipsoid the polynomial takes the conformal latitude, as
        // PROJ's mil_os and lee_os do.
        CrsRow("mil_os ellipsoid", CrsMake<TGIS_CSProjMillerOblatedStereographic>(), 6030, std::nullopt,
               "+proj=mil_os " + CrsProjEllipsoid(6030), WithPoint(Around(20, 18, 30), {30, 40})),
        CrsRow("lee_os ellipsoid", CrsMake<TGIS_CSProjLeeOblatedStereographic>(), 6030, std::nullopt,
               "+proj=lee_os " + CrsProjEllipsoid(6030), Around(-165, -10, 30)),
        // PROJ's gs48 keeps its own sphere, and its gs50 and alsk take other
        // coefficients and Clarke 1866 on an ellipsoid; so PROJ is asked for
        // the conformal latitude (its ellipsoidal Mercator read back on the
        // sphere) and the spherical polynomial, scaled to the datum's axis.
        CrsRow("gs48 ellipsoid", CrsMake<TGIS_CSProjGS48>(), 6030, std::nullopt, OnConformalSphere("gs48"),
               Around(-96, 39, 15)),
        CrsRow("gs50 ellipsoid", CrsMake<TGIS_CSProjGS50>(), 6030, std::nullopt, OnConformalSphere("gs50"),
               Around(-120, 45, 15)),
        CrsRow("alsk ellipsoid", CrsMake<TGIS_CSProjModifiedStererographicsForAlaska>(), 6030, std::nullopt,
               OnConformalSphere("alsk"), Around(-152, 64, 8)),
    };
    rows[4].Failing = {{{-170, -40}, CSPROJ_ERR_TOLERANCE}};
    for (CrsOracleRow& row : rows)
        row.InverseTolerance = 1e-8;
    RunCrsOracleRows(rows);
}

TEST_F(CrsStereographic, PublishedValuesAndEdgeCases)
{
    // Polar stereographic variant B (IOGP GN 7-2).
    TGIS_CSProjPolarStereographic polar(0, "p");
    polar.SetUp(Centre(70, -90, 1, 6000000, 6000000, -71));
    TGIS_Point p = polar.Project({120 * kDeg, -75 * kDeg});
    EXPECT_NEAR(p.X, 7255380.79, 0.01);
    EXPECT_NEAR(p.Y, 7053389.56, 0.01);

    // Polar stereographic on a sphere of 6378137 m, as PROJ's own tests
    // give it: true scale at 70° S, or the scale factor that gives it
    // (2·k0 = cos 70° / tan 10°): the pole at the origin, 20° E 70° S at
    // (746100.2968, 2049893.7182), and back.
    AddSphere6378137();
    for (const TGIS_CSProjParameters& setUp :
         {Centre(0, -90, 1, 0, 0, -70), Centre(0, -90, 0.9698463103929542, 0, 0, -90)}) {
        TGIS_CSProjPolarStereographic sphere(0, "s");
        sphere.SetDatum(CSDatumList->ByCode(kSphere6378137));
        sphere.SetUp(setUp);
        EXPECT_EQ(sphere.ErrorNumber, 0);
        p = sphere.Project({0, -90 * kDeg});
        EXPECT_NEAR(p.X, 0, 1e-6);
        EXPECT_NEAR(p.Y, 0, 1e-6);
        p = sphere.Project({20 * kDeg, -70 * kDeg});
        EXPECT_EQ(sphere.ErrorNumber, 0);
        EXPECT_NEAR(p.X, 746100.2968, 1e-4);
        EXPECT_NEAR(p.Y, 2049893.7182, 1e-4);
        const TGIS_Point back = sphere.Unproject(p);
        EXPECT_NEAR(back.X, 20 * kDeg, 1e-12);
        EXPECT_NEAR(back.Y, -70 * kDeg, 1e-12);
    }

    // Oblique stereographic, Amersfoort / RD New (IOGP GN 7-2).
    TGIS_CSProjDoubleStereographic rd(0, "rd");
    rd.SetDatum(CSDatumList->ByCode(6289));
    rd.SetUp(Centre(5 + 23 / 60.0 + 15.5 / 3600, 52 + 9 / 60.0 + 22.178 / 3600, 0.9999079, 155000, 463000));
    p = rd.Project({6 * kDeg, 53 * kDeg});
    EXPECT_NEAR(p.X, 196105.283, 0.001);
    EXPECT_NEAR(p.Y, 557057.739, 0.001);
    EXPECT_EQ(rd.GetDescription(), "rd (Rousilhe)");
    EXPECT_EQ(rd.Unproject({155000, 463000}).X, 1e300); // no result at the centre itself

    // UPS: constructed at the north pole; SetUp with a negative latitude
    // turns it south; each pole lands on (2000000, 2000000).
    TGIS_CSProjUniversalPolarStereographic ups(0, "WGS_1984");
    EXPECT_DOUBLE_EQ(ups.LatitudeOfOrigin, std::numbers::pi / 2);
    EXPECT_EQ(ups.ScaleFactor, 0.994);
    EXPECT_EQ(ups.FalseEasting, 2000000);
    EXPECT_EQ(ups.GetDescription(), "WGS 1984 (UPS)");
    p = ups.Project({0.3, std::numbers::pi / 2});
    EXPECT_NEAR(p.X, 2000000, 1e-6);
    EXPECT_NEAR(p.Y, 2000000, 1e-6);
    TGIS_CSProjParameters s;
    s.LatitudeOfOrigin = -1;
    ups.SetUp(s);
    EXPECT_DOUBLE_EQ(ups.LatitudeOfOrigin, -std::numbers::pi / 2);
    p = ups.Project({0.3, -std::numbers::pi / 2});
    EXPECT_NEAR(p.X, 2000000, 1e-6);
    EXPECT_NEAR(p.Y, 2000000, 1e-6);

    // The general class's polar aspect: true scale at the equator, k0 idle.
    TGIS_CSProjStereographic a(0, "a"), b(0, "b");
    a.SetUp(Centre(0, 90, 1));
    b.SetUp(Centre(0, 90, 0.5));
    EXPECT_EQ(a.Project({0.2, 1.2}).X, b.Project({0.2, 1.2}).X);

    // Oblated: the origin comes back as the centre.
    TGIS_CSProjGS50 gs50(0, "g");
    const TGIS_Point centre = gs50.Unproject({0, 0});
    EXPECT_NEAR(centre.X, -120 * kDeg, 1e-12);
    EXPECT_NEAR(centre.Y, 45 * kDeg, 1e-12);
    TGIS_CSProjGS48 gs48(0, "g48");
    EXPECT_DOUBLE_EQ(gs48.LatitudeOfOrigin, 39 * kDeg);
    // On a sphere the centre projects to the origin; on an ellipsoid its
    // conformal latitude lies south of it, as PROJ's mil_os has it.
    gs48.SetDatum(CSDatumList->ByCode(6047));
    const TGIS_Point o = gs48.Project({-96 * kDeg, 39 * kDeg});
    EXPECT_NEAR(o.X, 0, 1e-6);
    EXPECT_NEAR(o.Y, 0, 1e-6);
}

} // namespace
