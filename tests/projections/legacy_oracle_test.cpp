// The legacy projections against PROJ's cct: one row per projection and
// parameter set, each point forward, inverse and there and back.
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proj_oracle.h"
#include "projections/projection_list.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// What PROJ is asked: both directions, or one where it has no other or
// fails, or nothing beyond the round trip.
enum class Judge { Both, ForwardOnly, InverseOnly, RoundTripOnly };

struct OracleCase {
    const char* code;
    const char* datum;
    TGIS_ProjectionParameters parameters; // radians and metres
    std::string proj;                     // without the ellipsoid
    bool sphere;                          // PROJ on the authalic sphere: +R_A
    std::vector<OracleRow> points;        // degrees
    double forwardTolerance;              // metres
    double inverseTolerance;              // degrees, also of the round trip
    // Why PROJ differs, or none.
    const char* departure = nullptr;
    Judge judge = Judge::Both;
};

TGIS_ProjectionParameters Params(double lon0, double lat0, double fe = 0, double fn = 0, double k = 1)
{
    TGIS_ProjectionParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.OriginLatitude = lat0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.ScaleFactor = k;
    return p;
}

TGIS_ProjectionParameters Conic(double lon0, double lat0, double lat1, double lat2, double fe = 0, double fn = 0)
{
    TGIS_ProjectionParameters p = Params(lon0, lat0, fe, fn);
    p.StandardParallel1 = lat1 * kDeg;
    p.StandardParallel2 = lat2 * kDeg;
    return p;
}

TGIS_ProjectionParameters Hotine(double lon0, double lat0, double azimuth, double k, double fe, double fn)
{
    TGIS_ProjectionParameters p = Params(lon0, lat0, fe, fn, k);
    p.Azimuth = azimuth * kDeg;
    return p;
}

TGIS_ProjectionParameters TwoPoint(double lat0, double lon1, double lat1, double lon2, double lat2, double k)
{
    TGIS_ProjectionParameters p = Params(0, lat0, 0, 0, k);
    p.LongitudeOfPoint1 = lon1 * kDeg;
    p.LatitudeOfPoint1 = lat1 * kDeg;
    p.LongitudeOfPoint2 = lon2 * kDeg;
    p.LatitudeOfPoint2 = lat2 * kDeg;
    return p;
}

// Points of a whole-world map: the origin, both sides of the central
// meridian, both hemispheres, near the edges and near the poles.
std::vector<OracleRow> WorldPoints(double lon0)
{
    std::vector<OracleRow> rows;
    for (const auto& [dl, lat] : std::vector<std::pair<double, double>>{
             {0, 0}, {-30, 10}, {45, -35}, {-100, 60}, {120, -70}, {179, 5}, {-179, -5}, {10, 85}, {-60, -88}})
        rows.push_back({std::remainder(lon0 + dl, 360.0), lat, 7});
    return rows;
}

// Points within a region around (lon0, lat0).
std::vector<OracleRow> RegionPoints(double lon0, double lat0, double dLon, double dLat)
{
    std::vector<OracleRow> rows;
    for (const auto& [fl, fp] : std::vector<std::pair<double, double>>{
             {0, 0}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0.5, -0.3}, {-0.7, 0.4}, {0.2, 0.9}, {-0.1, -0.8}})
        rows.push_back({lon0 + fl * dLon, lat0 + fp * dLat, 7});
    return rows;
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double LongitudeGap(double a, double b) { return std::remainder(a - b, 360.0); }

void CheckRow(const OracleCase& row)
{
    SCOPED_TRACE(std::string(row.code) + " " + row.proj + (row.departure ? std::string(" — ") + row.departure : ""));
    std::unique_ptr<TGIS_ProjectionAbstract> projection = ProjectionList().FindByCode(row.code)->Create();
    projection->SetDatum(GisDatumList().FindByCode(row.datum));
    projection->SetUp(row.parameters);
    const std::string proj =
        row.proj + " " + (row.sphere ? std::string("+R_A ") : std::string()) + ProjEllipsoid(*projection->Ellipsoid);

    std::vector<OracleRow> projected;
    for (const OracleRow& p : row.points) {
        TGIS_ProjectionPoint xy;
        projection->Project({p[0] * kDeg, p[1] * kDeg, p[2]}, xy);
        EXPECT_EQ(xy.Z, p[2]);
        projected.push_back({xy.X, xy.Y, xy.Z});
    }
    const bool forward = row.judge == Judge::Both || row.judge == Judge::ForwardOnly;
    const bool backward = row.judge == Judge::Both || row.judge == Judge::InverseOnly;
    if (forward) {
        const std::vector<OracleRow> expected = ProjOracle(proj, row.points);
        for (size_t i = 0; i < row.points.size(); ++i) {
            EXPECT_NEAR(projected[i][0], expected[i][0], row.forwardTolerance)
                << row.points[i][0] << " " << row.points[i][1];
            EXPECT_NEAR(projected[i][1], expected[i][1], row.forwardTolerance)
                << row.points[i][0] << " " << row.points[i][1];
        }
    }

    const std::vector<OracleRow> inverse = backward ? ProjOracle(proj, projected, true) : std::vector<OracleRow>();
    for (size_t i = 0; i < row.points.size(); ++i) {
        TGIS_ProjectionPoint geo;
        projection->Unproject({projected[i][0], projected[i][1], projected[i][2]}, geo);
        const double lon = geo.X / kDeg;
        const double lat = geo.Y / kDeg;
        const double poleWeight = std::cos(row.points[i][1] * kDeg); // longitudes shrink towards a pole
        EXPECT_NEAR(LongitudeGap(lon, row.points[i][0]) * poleWeight, 0, row.inverseTolerance)
            << "round trip " << row.points[i][0] << " " << row.points[i][1];
        EXPECT_NEAR(lat, row.points[i][1], row.inverseTolerance)
            << "round trip " << row.points[i][0] << " " << row.points[i][1];
        if (backward) {
            EXPECT_NEAR(LongitudeGap(lon, inverse[i][0]) * poleWeight, 0, row.inverseTolerance)
                << "inverse " << projected[i][0] << " " << projected[i][1];
            EXPECT_NEAR(lat, inverse[i][1], row.inverseTolerance)
                << "inverse " << projected[i][0] << " " << projected[i][1];
        }
    }
}

class LegacyOracle : public ::testing::Test {
protected:
    void SetUp() override { BuildProjectionList(); }
};

} // namespace

TEST_F(LegacyOracle, CylindricalProjections)
{
    const OracleCase rows[] = {
        // The series inverse of the conformal latitude stops at e^8: 1e-11 rad.
        {"MER", "WGE", Params(10, 30, 500000, 1000000), "+proj=merc +lat_ts=30 +lon_0=10 +x_0=500000 +y_0=1000000",
         false, WorldPoints(10), 1e-6, 1e-9},
        {"MER", "EUR-M", Params(-120, -20), "+proj=merc +lat_ts=-20 +lon_0=-120", false, WorldPoints(-120), 1e-6, 1e-9},
        {"MIL", "WGE", Params(-30, 0, 100, -200), "+proj=mill +lon_0=-30 +x_0=100 +y_0=-200", true, WorldPoints(-30),
         1e-6, 1e-10},
        // The authalic series of the inverse stops at e^6: 2e-10 rad.
        {"CEA", "WGE", Params(20, 30, -1000, 2000), "+proj=cea +lat_ts=30 +lon_0=20 +x_0=-1000 +y_0=2000", false,
         WorldPoints(20), 1e-6, 2e-8},
        {"EQC", "WGE", Params(0, 30, 300, 400), "+proj=eqc +lat_ts=30 +lat_0=0 +lon_0=0 +x_0=300 +y_0=400", true,
         WorldPoints(0), 1e-6, 1e-10},
        // Cassini's series hold near the central meridian: 3 degrees from it
        // the inverse's, cut after the fourth power, lose about a centimetre
        // (PROJ's the same); PROJ's meridian distance is exact where ours
        // stops at e^6.
        {"CAS", "WGE", Params(10, 45, 50000, 60000), "+proj=cass +lat_0=45 +lon_0=10 +x_0=50000 +y_0=60000", false,
         RegionPoints(10, 45, 3, 20), 1e-3, 1.5e-7},
        {"CAS", "NAS-C", Params(-80, -30), "+proj=cass +lat_0=-30 +lon_0=-80", false, RegionPoints(-80, -30, 2, 15),
         1e-3, 1.5e-7},
    };
    for (const OracleCase& row : rows)
        CheckRow(row);
}

TEST_F(LegacyOracle, TransverseCylindricalEqualArea)
{
    // PROJ's tcea is spherical: compare on a nearly spherical ellipsoid of
    // our own, and on real ellipsoids by the round trip alone.
    if (!GisEllipsoidList().FindByCode("TEST-SPHERE")) {
        GisEllipsoidList().Add("TEST-SPHERE", "near sphere", "", 6371000, 1e9);
        const double none[10] = {0, 0, 0, 0, 0, 0, -90, 90, -180, 180};
        GisDatumList().Add(gisDatumMolodensky, "TEST-SPHERE", "near sphere", "", "TEST-SPHERE", none);
    }
    const OracleCase sphere = {"TCE",
                               "TEST-SPHERE",
                               Params(15, 20, 1000, -2000, 0.9),
                               "+proj=tcea +R=6371000 +k_0=0.9 +lon_0=15 +lat_0=20 +x_0=1000 +y_0=-2000",
                               false,
                               RegionPoints(15, 20, 60, 60),
                               3e-2, // e^2 = 2e-9 of northings up to 8e6 m

                               1e-8,
                               "PROJ's tcea is spherical; ours sees 1/f = 1e9"};
    SCOPED_TRACE("TCE on a sphere");
    std::unique_ptr<TGIS_ProjectionAbstract> tcea = ProjectionList().FindByCode("TCE")->Create();
    tcea->SetDatum(GisDatumList().FindByCode("TEST-SPHERE"));
    tcea->SetUp(sphere.parameters);
    const std::vector<OracleRow> expected = ProjOracle(sphere.proj, sphere.points);
    for (size_t i = 0; i < sphere.points.size(); ++i) {
        TGIS_ProjectionPoint xy;
        tcea->Project({sphere.points[i][0] * kDeg, sphere.points[i][1] * kDeg, 0}, xy);
        EXPECT_NEAR(xy.X, expected[i][0], sphere.forwardTolerance) << i;
        EXPECT_NEAR(xy.Y, expected[i][1], sphere.forwardTolerance) << i;
        TGIS_ProjectionPoint geo;
        tcea->Unproject(xy, geo);
        EXPECT_NEAR(geo.X / kDeg, sphere.points[i][0], sphere.inverseTolerance) << i;
        EXPECT_NEAR(geo.Y / kDeg, sphere.points[i][1], sphere.inverseTolerance) << i;
    }

    for (const char* datum : {"WGE", "NAS-C", "EUR-M"}) {
        SCOPED_TRACE(datum);
        tcea->SetDatum(GisDatumList().FindByCode(datum));
        tcea->SetUp(Params(-60, -15, 0, 0, 1));
        for (const OracleRow& p : RegionPoints(-60, -15, 40, 50)) {
            TGIS_ProjectionPoint xy;
            TGIS_ProjectionPoint geo;
            tcea->Project({p[0] * kDeg, p[1] * kDeg, 0}, xy);
            tcea->Unproject(xy, geo);
            // Footpoint and authalic series: about 1e-9 rad.
            EXPECT_NEAR(geo.X / kDeg, p[0], 1e-7) << p[0] << " " << p[1];
            EXPECT_NEAR(geo.Y / kDeg, p[1], 1e-7) << p[0] << " " << p[1];
        }
    }
}

TEST_F(LegacyOracle, ConicProjections)
{
    const OracleCase rows[] = {
        {"ALB", "WGE", Conic(-96, 40, 20, 60, 1000, 2000),
         "+proj=aea +lat_1=20 +lat_2=60 +lat_0=40 +lon_0=-96 +x_0=1000 +y_0=2000", false, RegionPoints(-96, 30, 60, 50),
         1e-6, 1e-9},
        {"ALB", "NAS-C", Conic(20, -30, -10, -40), "+proj=aea +lat_1=-10 +lat_2=-40 +lat_0=-30 +lon_0=20", false,
         RegionPoints(20, -30, 40, 50), 1e-6, 1e-9},
        {"LAM", "WGE", Conic(-96, 23, 33, 45, 500000, 100000),
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +x_0=500000 +y_0=100000", false,
         RegionPoints(-96, 40, 60, 45), 1e-6, 1e-9},
        {"LAM", "EUR-M", Conic(30, -20, -30, -10), "+proj=lcc +lat_1=-30 +lat_2=-10 +lat_0=-20 +lon_0=30", false,
         RegionPoints(30, -20, 40, 60), 1e-6, 1e-9},
        // PROJ's polyconic uses the exact meridian distance where ours stops
        // at e^6, and its Newton inverse stops at 1e-10 of a step: it
        // misses our round trip by up to 1e-8 degrees.
        {"PLC", "WGE", Params(-96, 30, 1000, -1000), "+proj=poly +lat_0=30 +lon_0=-96 +x_0=1000 +y_0=-1000", false,
         RegionPoints(-96, 30, 30, 50), 1e-3, 1.5e-8},
        {"BON", "WGE", Params(10, 45, 100, 200), "+proj=bonne +lat_1=45 +lon_0=10 +x_0=100 +y_0=200", false,
         RegionPoints(10, 30, 90, 55), 1e-3, 1e-8},
        {"BON", "NAS-C", Params(-100, -40), "+proj=bonne +lat_1=-40 +lon_0=-100", false,
         RegionPoints(-100, -30, 60, 50), 1e-3, 1e-8, "PROJ 9.1.1's bonne refuses a southern lat_1",
         Judge::RoundTripOnly},
    };
    for (const OracleCase& row : rows)
        CheckRow(row);
}

TEST_F(LegacyOracle, WorldProjections)
{
    const OracleCase rows[] = {
        {"MOL", "WGE", Params(20, 0, 1000, 2000), "+proj=moll +lon_0=20 +x_0=1000 +y_0=2000", true, WorldPoints(20),
         1e-3, 1e-9},
        // 1.3265004 departs from PROJ's constant by 2e-8 relative: 0.2 m of
        // northing, which the arcsine near a pole makes 3e-5 degrees.
        {"EC4", "WGE", Params(-40, 0), "+proj=eck4 +lon_0=-40", true, WorldPoints(-40), 0, 3e-5,
         "PROJ 9.1.1's eck4 forward gives up where its Newton steps miss their tolerance", Judge::InverseOnly},
        {"EC6", "WGE", Params(100, 0, -500, 500), "+proj=eck6 +lon_0=100 +x_0=-500 +y_0=500", true, WorldPoints(100),
         1e-3, 1e-9},
        // Wagner IV's 0.8631 and 1.56548 depart from PROJ's exact constants
        // by 5.7e-6 and 4.5e-6 relative: up to 100 m, 1.5e-3 degrees.
        {"WA4", "WGE", Params(0, 0), "+proj=wag4", true, WorldPoints(0), 100, 1.5e-3,
         "0.8631, 1.56548 and 2.9604205062 against PROJ's exact constants"},
        // 0.90631 departs from sin 65 degrees by 2.4e-6 relative, which grows
        // to 4.5e-6 of the northing near the poles: up to 40 m.
        {"WA7", "WGE", Params(-10, 0, 300, 300), "+proj=wag7 +lon_0=-10 +x_0=300 +y_0=300", true, WorldPoints(-10), 40,
         1e-8, "0.90631 against PROJ's sin 65 degrees; PROJ has no inverse", Judge::ForwardOnly},
        {"GRI", "WGE", Params(30, 0, 1000, -1000), "+proj=vandg +lon_0=30 +x_0=1000 +y_0=-1000", true, WorldPoints(30),
         1e-3, 1e-7},
        // PROJ's meridian distance is exact where ours stops at e^6.
        {"SIN", "WGE", Params(-60, 0, 100, 100), "+proj=sinu +lon_0=-60 +x_0=100 +y_0=100", false, WorldPoints(-60),
         1e-2, 2e-8},
    };
    for (const OracleCase& row : rows)
        CheckRow(row);
}

TEST_F(LegacyOracle, AzimuthalProjections)
{
    const OracleCase rows[] = {
        // PROJ refuses the far side of the orthographic globe.
        {"ORT", "WGE", Params(0, 40, 100, 200), "+proj=ortho +lat_0=40 +lon_0=0 +x_0=100 +y_0=200", true,
         RegionPoints(0, 40, 60, 40), 1e-6, 1e-9},
        {"ORT",
         "WGE",
         Params(-100, -90),
         "+proj=ortho +lat_0=-90 +lon_0=-100",
         true,
         {{-100, -80, 0}, {0, -60, 0}, {80, -10, 0}, {170, -45, 0}, {-170, -30, 0}, {-10, -1, 0}},
         1e-6,
         1e-9},
        {"POL",
         "WGE",
         Params(-45, 70, 2000000, 2000000),
         "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +x_0=2000000 +y_0=2000000",
         false,
         {{-45, 89, 0}, {0, 60, 0}, {90, 75, 0}, {179, 30, 0}, {-170, 1, 0}, {-100, 85, 0}},
         1e-6,
         1e-9},
        {"POL",
         "WGE",
         Params(100, -71, -500, 700),
         "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=100 +x_0=-500 +y_0=700",
         false,
         {{100, -89, 0}, {0, -60, 0}, {-90, -75, 0}, {179, -30, 0}, {-170, -1, 0}, {150, -85, 0}},
         1e-6,
         1e-9},
        {"POL",
         "EUR-M",
         Params(0, 90),
         "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0",
         false,
         {{0, 80, 0}, {45, 60, 0}, {-135, 30, 0}, {179, 89.5, 0}},
         1e-6,
         1e-9},
    };
    for (const OracleCase& row : rows)
        CheckRow(row);
}

TEST_F(LegacyOracle, ObliqueProjections)
{
    const OracleCase rows[] = {
        {"HOT", "WGE", Hotine(10, 45, 30, 0.9996, 500000, 200000),
         "+proj=omerc +lat_0=45 +lonc=10 +alpha=30 +k_0=0.9996 +x_0=500000 +y_0=200000", false,
         RegionPoints(10, 45, 15, 10), 1e-6, 1e-10},
        {"HOT", "NAS-C", Hotine(-130, 57, -36.87, 1, 0, 0), "+proj=omerc +lat_0=57 +lonc=-130 +alpha=-36.87 +k_0=1",
         false, RegionPoints(-130, 57, 10, 5), 1e-6, 1e-10},
        {"HT2", "WGE", TwoPoint(45, 5, 40, 15, 50, 1),
         "+proj=omerc +lat_0=45 +lat_1=40 +lon_1=5 +lat_2=50 +lon_2=15 +k_0=1", false, RegionPoints(10, 45, 10, 8),
         1e-6, 1e-10},
        // PROJ fixes the grid's ellipsoid, International 1924: datum "GEO".
        {"NZMG", "GEO", TGIS_ProjectionParameters(), "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150",
         false, RegionPoints(172, -41, 5, 6), 1e-6, 1e-9},
    };
    for (const OracleCase& row : rows)
        CheckRow(row);
}

// PROJ's Robinson is a cubic fitted to the same table; both give the table's
// values at multiples of 5 degrees, and differ by some kilometres between.
TEST_F(LegacyOracle, RobinsonAgainstTheTable)
{
    std::unique_ptr<TGIS_ProjectionAbstract> rob = ProjectionList().FindByCode("ROB")->Create();
    rob->SetUp(Params(15, 0, 1000, 2000));
    const double a = static_cast<double>(rob->Ellipsoid->A);
    std::vector<OracleRow> onTable;
    std::vector<OracleRow> between;
    for (int lat = -85; lat <= 85; lat += 10) {
        onTable.push_back({15 + lat * 2.0, lat * 1.0, 0});
        between.push_back({15 - lat * 1.5, lat + 2.5, 0});
    }
    const std::string xString = "+proj=robin +lon_0=15 +R=" + Format("%.6f", a * 0.9858 / 0.8487);
    const std::string yString = "+proj=robin +lon_0=15 +R=" + Format("%.6f", a * (std::numbers::pi / 2) / 1.3523);
    const auto xs = ProjOracle(xString, onTable);
    const auto ys = ProjOracle(yString, onTable);
    for (size_t i = 0; i < onTable.size(); ++i) {
        TGIS_ProjectionPoint xy;
        rob->Project({onTable[i][0] * kDeg, onTable[i][1] * kDeg, 0}, xy);
        // PROJ keeps its table in single precision: 6e-8 relative, 0.7 m of
        // these eastings and northings.
        EXPECT_NEAR(xy.X - 1000, xs[i][0], 0.7) << onTable[i][1];
        EXPECT_NEAR(xy.Y - 2000, ys[i][1], 0.7) << onTable[i][1];
    }
    // Between the rows the Stirling parabola and PROJ's cubic part by up to
    // about 8 km; the round trip holds everywhere.
    const auto looseX = ProjOracle(xString, between);
    const auto looseY = ProjOracle(yString, between);
    for (size_t i = 0; i < between.size(); ++i) {
        TGIS_ProjectionPoint xy;
        rob->Project({between[i][0] * kDeg, between[i][1] * kDeg, 0}, xy);
        EXPECT_NEAR(xy.X - 1000, looseX[i][0], 8000) << between[i][1];
        EXPECT_NEAR(xy.Y - 2000, looseY[i][1], 8000) << between[i][1];
        TGIS_ProjectionPoint geo;
        rob->Unproject(xy, geo);
        EXPECT_NEAR(geo.X / kDeg, between[i][0], 1e-7) << between[i][1];
        EXPECT_NEAR(geo.Y / kDeg, between[i][1], 1e-7) << between[i][1];
    }
}

// Published worked examples (Snyder; IOGP Guidance Note 7-2), which PROJ
// reproduces too.
TEST_F(LegacyOracle, PublishedWorkedExamples)
{
    struct Example {
        const char* source;
        const char* code;
        const char* datum;
        TGIS_ProjectionParameters parameters;
        double lon, lat; // degrees
        double east, north;
    };
    const double jamaicaLon = -(76 + 56.0 / 60 + 37.26 / 3600);
    const double jamaicaLat = 17 + 55.0 / 60 + 55.80 / 3600;
    const Example examples[] = {
        {"Snyder, Albers", "ALB", "NAS-C", Conic(-96, 23, 29.5, 45.5), -75, 35, 1885472.73, 1535925.00},
        {"Snyder, Lambert", "LAM", "NAS-C", Conic(-96, 23, 33, 45), -75, 35, 1894410.90, 1564649.48},
        {"Snyder, Mercator", "MER", "NAS-C", Params(-180, 0), -75, 35, 11688673.72, 4139145.66},
        {"Snyder, polar stereographic", "POL", "EUR-M", Params(-100, -71), 150, -75, -1540033.61, -560526.39},
        {"GN 7-2, Mercator (2SP)", "MER", "AFG", Params(51, 42), 53, 53, 165704.29, 5171848.07},
        {"GN 7-2, Lambert (1SP), Jamaica", "LAM", "NAS-C", Conic(-77, 18, 18, 18, 250000, 150000), jamaicaLon,
         jamaicaLat, 255966.58, 142493.51},
        {"GN 7-2, polar stereographic B", "POL", "WGE", Params(70, -71, 6000000, 6000000), 120, -75, 7255380.79,
         7053389.56},
    };
    for (const Example& x : examples) {
        SCOPED_TRACE(x.source);
        std::unique_ptr<TGIS_ProjectionAbstract> projection = ProjectionList().FindByCode(x.code)->Create();
        projection->SetDatum(GisDatumList().FindByCode(x.datum));
        projection->SetUp(x.parameters);
        TGIS_ProjectionPoint xy;
        projection->Project({x.lon * kDeg, x.lat * kDeg, 0}, xy);
        EXPECT_NEAR(xy.X, x.east, 0.01);
        EXPECT_NEAR(xy.Y, x.north, 0.01);
        TGIS_ProjectionPoint geo;
        projection->Unproject({x.east, x.north, 0}, geo);
        // The published eastings and northings are rounded to centimetres.
        EXPECT_NEAR((geo.X / kDeg - x.lon) * std::cos(x.lat * kDeg), 0, 1e-7);
        EXPECT_NEAR(geo.Y / kDeg, x.lat, 1e-7);
    }
}
