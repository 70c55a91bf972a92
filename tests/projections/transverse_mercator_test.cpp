/*
 * Checks the ellipsoidal transverse Mercator and UTM classes in both directions against PROJ, a
 * worked example and each other. Angles are listed in degrees and turned into radians before they
 * reach a projection, and results are turned back for comparison. The grid tests feed the same
 * points to the class and to ProjOracle and accept a millimetre of difference. The other tests pin
 * the warnings, the refusal messages and the state an object keeps between calls, so the order of
 * calls on one object matters there.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "proj_oracle.h"
#include "projections/projection_list.h"
#include "projections/projection_transverse_mercator.h"
#include "projections/projection_utm.h"

namespace {

// Multiplying by this turns degrees into radians, dividing turns radians back into degrees.
constexpr double kDeg = std::numbers::pi / 180;
// Turns a tolerance on the ground into degrees: one millimetre is 1e-3 / 111320, about 9e-9
// degrees.
constexpr double kMetresPerDegree = 111320;

// Returns the message of a thrown EGIS_Exception. Other exception types pass through and fail the
// test. The placeholder text for a normal return matches no expected message, so a missing refusal
// shows up as a readable mismatch.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EGIS_Exception& e) {
        return e.what();
    }
    return "<no error>";
}

TGIS_Datum* Datum(const char* code) { return GisDatumList().FindByCode(code); }

// Takes both angles in degrees and stores them in radians; the offsets and the scale go in
// unchanged. Zone keeps its default, since only the UTM tests set it.
TGIS_ProjectionParameters TmParameters(double lon0, double lat0, double fe, double fn, double k)
{
    TGIS_ProjectionParameters p;
    p.CentralMeridian = lon0 * kDeg;
    p.OriginLatitude = lat0 * kDeg;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.ScaleFactor = k;
    return p;
}

// Grid of points (degrees) around a meridian.
std::vector<OracleRow> Grid(double lon0, double halfWidth, double latMin, double latMax)
{
    std::vector<OracleRow> rows;
    // The steps give 9 latitudes of 7 longitudes each: 19, 4, -60, 60 yields 63 points from 15 to
    // 23 E, 15 degrees of latitude apart. The 1e-9 keeps the last row and column when the summed
    // steps round slightly past the limit. latMin must differ from latMax and halfWidth must not
    // be 0, or the step is zero and the loop never ends.
    for (double lat = latMin; lat <= latMax + 1e-9; lat += (latMax - latMin) / 8)
        for (double dl = -halfWidth; dl <= halfWidth + 1e-9; dl += halfWidth / 3)
            rows.push_back({lon0 + dl, lat, 10});
    return rows;
}

} // namespace

// Snyder, Map Projections: A Working Manual, the worked example of the
// ellipsoidal transverse Mercator (Clarke 1866, 40 30' N 73 30' W, central
// meridian 75 W, k0 0.9996).
TEST(LegacyTransverseMercator, ReproducesSnydersWorkedExample)
{
    TGIS_ProjectionTransverseMercator tm;
    tm.SetDatum(Datum("NAS-C")); // Clarke 1866
    tm.SetUp(TmParameters(-75, 0, 0, 0, 0.9996));
    TGIS_ProjectionPoint xy;
    tm.Project({-73.5 * kDeg, 40.5 * kDeg, 7}, xy);
    // The expected values have one decimal, so the result is rounded to a tenth of a metre first.
    // Dividing a whole number by 10 gives the same double as the literal, which makes the exact
    // comparison valid.
    EXPECT_EQ(std::round(xy.X * 10) / 10, 127106.5);
    EXPECT_EQ(std::round(xy.Y * 10) / 10, 4484124.4);
    EXPECT_EQ(xy.Z, 7);

    TGIS_ProjectionPoint geo;
    // The input is rounded and may be 5 cm off. That is up to about 6e-7 degrees of longitude at
    // this latitude, hence the tolerance of 1e-6.
    tm.Unproject({127106.5, 4484124.4, 0}, geo);
    EXPECT_NEAR(geo.X / kDeg, -73.5, 1e-6);
    EXPECT_NEAR(geo.Y / kDeg, 40.5, 1e-6);
}

TEST(LegacyTransverseMercator, MatchesProjOverGrids)
{
    struct Case {
        const char* datum;
        double lon0, lat0, fe, fn, k;
    };
    const Case cases[] = {
        {"WGE", 19, 0, 500000, -5300000, 0.9993}, // a national grid
        {"EUR-M", 21, 0, 7500000, 0, 0.999923},
        {"OGB-7", -2, 49, 400000, -100000, 0.9996012717},
        {"ADI-M", 33, -10, 0, 0, 1.0},
        {"TOY-M", 141, 36, 0, 0, 0.9999},
    };
    for (const Case& c : cases) {
        TGIS_ProjectionTransverseMercator tm;
        tm.SetDatum(Datum(c.datum));
        tm.SetUp(TmParameters(c.lon0, c.lat0, c.fe, c.fn, c.k));
        char args[256];
        // The trailing space separates the scale from the ellipsoid text appended below.
        std::snprintf(args, sizeof args,
                      "+proj=tmerc +approx +lon_0=%.10g +lat_0=%.10g +x_0=%.10g +y_0=%.10g +k_0=%.12g ", c.lon0, c.lat0,
                      c.fe, c.fn, c.k);
        // The ellipsoid is read from the object after SetDatum, so both sides compute on the same
        // figure and a difference can only come from the projection.
        const std::string op = args + ProjEllipsoid(*tm.Ellipsoid);
        // The inverse accepts northings within a quarter meridian of the false
        // northing, so the grid stays within 60 degrees of the origin.
        const std::vector<OracleRow> points =
            Grid(c.lon0, 4, std::max(-80.0, c.lat0 - 60), std::min(80.0, c.lat0 + 60));
        // Rows are matched by index below, so the oracle's answers have to come back in the order
        // of the points.
        const auto expected = ProjOracle(op, points);
        std::vector<OracleRow> plane;
        for (size_t i = 0; i < points.size(); ++i) {
            TGIS_ProjectionPoint xy;
            tm.Project({points[i][0] * kDeg, points[i][1] * kDeg, points[i][2]}, xy);
            EXPECT_NEAR(xy.X, expected[i][0], 1e-3) << c.datum << " " << points[i][0] << " " << points[i][1];
            EXPECT_NEAR(xy.Y, expected[i][1], 1e-3) << c.datum << " " << points[i][0] << " " << points[i][1];
            // The class's own forward results become the input of both inverses, so a forward
            // error cannot pass for an inverse one.
            plane.push_back({xy.X, xy.Y, xy.Z});
        }
        const auto inverse = ProjOracle(op, plane, true);
        for (size_t i = 0; i < plane.size(); ++i) {
            TGIS_ProjectionPoint geo;
            tm.Unproject({plane[i][0], plane[i][1], plane[i][2]}, geo);
            // A degree of longitude shrinks with the cosine of the latitude, so the same
            // millimetre is more degrees further north: about 9e-9 at the equator and 1.8e-8 at 60
            // degrees.
            EXPECT_NEAR(geo.X / kDeg, inverse[i][0], 1e-3 / kMetresPerDegree / std::cos(points[i][1] * kDeg))
                << c.datum << " " << points[i][0] << " " << points[i][1];
            EXPECT_NEAR(geo.Y / kDeg, inverse[i][1], 1e-3 / kMetresPerDegree)
                << c.datum << " " << points[i][0] << " " << points[i][1];
        }
    }
}

// One object goes through all the steps, and Warning is read right after the call that should have
// set it. Values out of range are replaced by the nearest limit and reported, while the inverse at
// the end throws instead.
TEST(LegacyTransverseMercator, CorrectsAndWarns)
{
    TGIS_ProjectionTransverseMercator tm;
    tm.SetUp(TmParameters(20, 0, 0, 0, 5));
    EXPECT_EQ(tm.ScaleFactor, 3.0);
    EXPECT_EQ(tm.Warning, "0248 Scale factor out of scope - corrected.");
    tm.SetUp(TmParameters(20, 95, 0, 0, 1));
    EXPECT_DOUBLE_EQ(tm.OriginLatitude, std::numbers::pi / 2);
    EXPECT_EQ(tm.Warning, "0244 Origin lattitude out of scope - corrected.");
    // Puts the origin back on the equator, so that the corrected one does not shift the points
    // projected below.
    tm.SetUp(TmParameters(20, 0, 0, 0, 1));

    TGIS_ProjectionPoint xy;
    // Ten degrees from the meridian at 20 E is already far enough for the distortion notice.
    tm.Project({30 * kDeg, 10 * kDeg, 0}, xy);
    EXPECT_EQ(tm.Warning, "0236 Result will be distorted for current parameters");

    // 95 degrees from the meridian is computed at 90; the correction comes
    // first and the distortion notice is what stays.
    TGIS_ProjectionPoint at90;
    tm.Project({110 * kDeg, 10 * kDeg, 0}, at90);
    tm.AddWarning("");
    tm.Project({115 * kDeg, 10 * kDeg, 0}, xy);
    EXPECT_EQ(xy.X, at90.X);
    EXPECT_EQ(xy.Y, at90.Y);
    EXPECT_EQ(tm.Warning, "0236 Result will be distorted for current parameters");

    // The point lies on the central meridian, so no distortion notice replaces the latitude
    // warning.
    tm.Project({20 * kDeg, 91 * kDeg, 0}, xy);
    EXPECT_EQ(tm.Warning, "0240 Latitude out of scope - corrected.");

    // One metre past the limit that the object itself exposes. The number in the message depends
    // on that limit, so only the text around it is checked.
    const std::string easting = ErrorOf([&] { tm.Unproject({tm.DeltaEasting + 1, 0, 0}, xy); });
    EXPECT_EQ(easting.rfind("0215 Easting ", 0), 0u) << easting;
    EXPECT_NE(easting.find(" out of scope"), std::string::npos);
    // With no false northing, 20,000 km is about twice the quarter meridian.
    EXPECT_EQ(ErrorOf([&] { tm.Unproject({0, 2e7, 0}, xy); }).substr(0, 5), "0216 ");
}

// NaN compares false with every number, so a plain "greater than the limit" test would let it
// through and the result would be NaN as well. Each coordinate is tried alone, so the message must
// name the right one.
TEST(LegacyTransverseMercator, RefusesNaNInsteadOfReturningIt)
{
    TGIS_ProjectionTransverseMercator tm;
    TGIS_ProjectionPoint out;
    EXPECT_EQ(ErrorOf([&] { tm.Project({0, NAN, 0}, out); }), "0210 Latitude NAN out of scope");
    EXPECT_EQ(ErrorOf([&] { tm.Project({NAN, 0, 0}, out); }), "0211 Longitude NAN out of scope");
    EXPECT_EQ(ErrorOf([&] { tm.Unproject({NAN, 0, 0}, out); }), "0215 Easting NAN out of scope");
    EXPECT_EQ(ErrorOf([&] { tm.Unproject({0, NAN, 0}, out); }).substr(0, 5), "0216 ");

    TGIS_ProjectionUTM utm;
    EXPECT_EQ(ErrorOf([&] { utm.Project({NAN, 0.5, 0}, out); }), "0211 Longitude NAN out of scope");
    EXPECT_EQ(ErrorOf([&] { utm.Project({0.5, NAN, 0}, out); }), "0210 Latitude NAN out of scope");
    // Neither refused point may fix the zone: it stays 0, so a later valid point can still choose
    // it.
    EXPECT_EQ(utm.Zone, 0);
    EXPECT_EQ(ErrorOf([&] { utm.Unproject({NAN, 0, 0}, out); }), "0215 Easting NAN out of scope");
}

// Each zone is compared with PROJ going forward and then with its own input coming back. The sign
// of the zone carries the hemisphere, negative meaning south.
TEST(LegacyUTM, MatchesProjAndRoundTripsPerZone)
{
    struct Case {
        const char* datum;
        int zone;
    };
    const Case cases[] = {{"WGE", 33},   {"WGE", 1},    {"WGE", 60},  {"WGE", -23},
                          {"NAS-C", 17}, {"EUR-M", 34}, {"PUK", -38}, {"ADI-M", 37}};
    for (const Case& c : cases) {
        TGIS_ProjectionUTM utm;
        utm.SetDatum(Datum(c.datum));
        TGIS_ProjectionParameters p;
        p.Zone = c.zone;
        utm.SetUp(p);
        const int zone = std::abs(c.zone);
        // Middle of the six-degree strip: zone 33 gives 15 E, zone 1 gives 177 W.
        const double lon0 = zone * 6 - 183;
        // PROJ takes the zone without a sign and the hemisphere as a separate flag.
        const std::string op = "+proj=utm +approx +zone=" + std::to_string(zone) + (c.zone < 0 ? " +south " : " ") +
                               ProjEllipsoid(*utm.Ellipsoid);
        // The grids span the UTM latitudes, 80 S to 84 N. A southern zone stops half a degree
        // short of the equator, because its inverse accepts only southern points.
        const std::vector<OracleRow> points = c.zone < 0 ? Grid(lon0, 3, -80, -0.5) : Grid(lon0, 3, 0, 84);
        const auto expected = ProjOracle(op, points);
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string what = std::string(c.datum) + " zone " + std::to_string(c.zone) + " " +
                                     std::to_string(points[i][0]) + " " + std::to_string(points[i][1]);
            const TGIS_ProjectionPoint geo = {points[i][0] * kDeg, points[i][1] * kDeg, points[i][2]};
            TGIS_ProjectionPoint xy;
            utm.Project(geo, xy);
            EXPECT_NEAR(xy.X, expected[i][0], 1e-3) << what;
            EXPECT_NEAR(xy.Y, expected[i][1], 1e-3) << what;
            TGIS_ProjectionPoint back;
            utm.Unproject(xy, back);
            // Zones 1 and 60 touch the antimeridian, where 180 and -180 are the same place. The
            // remainder folds a difference of a full turn to about zero.
            const double dLon = std::remainder(back.X - geo.X, 2 * std::numbers::pi);
            EXPECT_LT(std::fabs(dLon) / kDeg * kMetresPerDegree * std::cos(geo.Y), 1e-3) << what;
            EXPECT_LT(std::fabs(back.Y - geo.Y) / kDeg * kMetresPerDegree, 1e-3) << what;
            EXPECT_EQ(back.Z, geo.Z);
        }
    }
}

// With no SetUp, the first projected point decides the zone. The usual rule, floor((lon + 180) /
// 6) + 1, gives 31 for 3.5 E and 36 for 35 E, but the cases at 60 N and 75 N expect 32 and 37, the
// wider zones of Norway and Svalbard. Southern points get a negative zone.
TEST(LegacyUTM, ChoosesTheZoneOfTheFirstPoint)
{
    struct Case {
        double lon, lat;
        int zone;
    };
    const Case cases[] = {
        {10, 60, 32}, {5, 75, 31},     {15, 75, 33},    {25, 75, 35},    {35, 75, 37},    {3.5, 60, 32},  {2.5, 60, 32},
        {-3, 40, 30}, {-70, -33, -19}, {179.5, 10, 60}, {-179.5, 10, 1}, {0.5, -10, -31}, {-0.5, 10, 30}, {21, 52, 34},
    };
    for (const Case& c : cases) {
        // A new object for every case, since a chosen zone would stick.
        TGIS_ProjectionUTM utm;
        TGIS_ProjectionPoint xy;
        utm.Project({c.lon * kDeg, c.lat * kDeg, 0}, xy);
        EXPECT_EQ(utm.Zone, c.zone) << c.lon << " " << c.lat;
        TGIS_ProjectionPoint back;
        utm.Unproject(xy, back);
        // Within a millimetre; the Norwegian zones reach 6.5 degrees from
        // their meridian.
        EXPECT_NEAR(back.X / kDeg, c.lon, 1e-3 / kMetresPerDegree / std::cos(c.lat * kDeg)) << c.lon << " " << c.lat;
        EXPECT_NEAR(back.Y / kDeg, c.lat, 1e-3 / kMetresPerDegree);
    }

    // The zone stays for later points of the same object.
    TGIS_ProjectionUTM utm;
    TGIS_ProjectionPoint xy;
    utm.Project({10 * kDeg, 60 * kDeg, 0}, xy);
    utm.Project({12 * kDeg, 60 * kDeg, 0}, xy);
    EXPECT_EQ(utm.Zone, 32);
    // Three degrees at 60 N are about 167 km, so the easting is well past 600000. In zone 33 the
    // same point would lie west of the meridian, below 500000.
    EXPECT_GT(xy.X, 500000 + 100000); // east of zone 32's meridian at 9 E
    // Eleven degrees from the meridian is too far for the kept zone. The object refuses the point
    // and names the zone instead of switching to another.
    EXPECT_EQ(ErrorOf([&] { utm.Project({20 * kDeg, 60 * kDeg, 0}, xy); }), "0225 Zone \"32\" out of scope");
}

TEST(LegacyUTM, CrossesTheAntimeridianBothWays)
{
    TGIS_ProjectionUTM utm;
    TGIS_ProjectionParameters p;
    p.Zone = -60;
    utm.SetUp(p);
    TGIS_ProjectionPoint xy;
    // Zone 60 has its meridian at 177 E, and 179.5 W is 180.5 E, so the point lies 3.5 degrees
    // east of it. Without wrapping, the difference would be -356.5 degrees.
    utm.Project({-179.5 * kDeg, -44 * kDeg, 0}, xy);
    // No datum was set on the object, so this agrees only while its default ellipsoid matches
    // WGS84.
    const auto expected = ProjOracle("+proj=utm +approx +zone=60 +south +ellps=WGS84", {{-179.5, -44, 0}});
    EXPECT_NEAR(xy.X, expected[0][0], 1e-3);
    EXPECT_NEAR(xy.Y, expected[0][1], 1e-3);
    EXPECT_GT(xy.X, 500000);
    TGIS_ProjectionPoint back;
    utm.Unproject(xy, back);
    // The longitude has to come back as -179.5, not as 180.5.
    EXPECT_NEAR(back.X / kDeg, -179.5, 1e-9);
    EXPECT_NEAR(back.Y / kDeg, -44, 1e-9);
}

TEST(LegacyUTM, RefusesWhatLiesOutsideTheGrid)
{
    TGIS_ProjectionUTM utm;
    TGIS_ProjectionPoint out;
    const std::string latitude = ErrorOf([&] { utm.Project({0.1, -82 * kDeg, 0}, out); });
    // The message gives the angle in radians with 15 significant digits; this is -82 degrees.
    EXPECT_EQ(latitude, "0210 Latitude -1.43116998663535 out of scope");
    // 7 radians is more than a full turn of about 6.283.
    EXPECT_EQ(ErrorOf([&] { utm.Project({7, 0.1, 0}, out); }), "0211 Longitude 7 out of scope");

    TGIS_ProjectionParameters p;
    p.Zone = 61;
    EXPECT_EQ(ErrorOf([&] { utm.SetUp(p); }), "0225 Zone \"61\" out of scope");
    p.Zone = -61;
    EXPECT_EQ(ErrorOf([&] { utm.SetUp(p); }), "0225 Zone \"-61\" out of scope");
    // A refused SetUp leaves the zone as it was, and so did the two refused points above.
    EXPECT_EQ(utm.Zone, 0);

    p.Zone = 33;
    utm.SetUp(p);
    EXPECT_EQ(ErrorOf([&] { utm.Unproject({50000, 10, 0}, out); }), "0215 Easting 50000 out of scope");
    EXPECT_EQ(ErrorOf([&] { utm.Unproject({500000, -1, 0}, out); }).substr(0, 5), "0216 ");
    // This northing is short of the quarter meridian but corresponds to about 89 N, beyond the
    // latitudes of the grid, so the refusal names the zone and not the northing.
    EXPECT_EQ(ErrorOf([&] { utm.Unproject({500000, 9900000, 0}, out); }), "0225 Zone \"33\" out of scope");
}

// The UTM object keeps its transverse Mercator set up between points; its
// results must equal those of one set up afresh for every point, across
// hemispheres and a change of datum on the same object.
TEST(LegacyUTM, KeptSetUpEqualsAFreshOnePerPoint)
{
    struct Case {
        int zone;
        double lon, lat; // degrees
    };
    const Case cases[] = {{33, 15, 40},  {33, 13, -20},      {33, 17, 60},  {-33, 14, -45},
                          {-33, 16, -1}, {-60, -179.5, -44}, {1, -178, 10}, {60, 179, 70}};
    // Describes a UTM zone as a plain transverse Mercator. The meridian is assigned afterwards
    // because ZoneMeridian already returns radians, which TmParameters would scale again.
    const auto ZoneParameters = [](int zone, double falseNorthing) {
        TGIS_ProjectionParameters p = TmParameters(0, 0, 500000, falseNorthing, 0.9996);
        p.CentralMeridian = TGIS_ProjectionUTM::ZoneMeridian(zone);
        return p;
    };
    for (const Case& c : cases) {
        TGIS_ProjectionUTM utm;
        TGIS_ProjectionParameters zone;
        zone.Zone = c.zone;
        utm.SetUp(zone);
        // Returning to the first datum shows whether anything computed for the second one is left
        // over. SetUp is not repeated, so the zone must survive SetDatum.
        for (const char* datum : {"WGE", "NAS-C", "WGE"}) {
            utm.SetDatum(Datum(datum));
            // Points on alternate sides of the equator make the kept set-up
            // change hemisphere between every two conversions.
            for (const double lat : {c.lat, -c.lat, c.lat}) {
                if (c.zone < 0 && lat > 0)
                    continue; // a southern zone's inverse refuses northern points
                const std::string what = std::string(datum) + " zone " + std::to_string(c.zone) + " " +
                                         std::to_string(c.lon) + " " + std::to_string(lat);
                const TGIS_ProjectionPoint geo = {c.lon * kDeg, lat * kDeg, 3};
                TGIS_ProjectionPoint xy;
                utm.Project(geo, xy);

                TGIS_ProjectionTransverseMercator fresh;
                fresh.SetDatum(Datum(datum));
                // Going forward, the false northing follows the hemisphere of the point, even when
                // the zone is positive.
                fresh.SetUp(ZoneParameters(c.zone, lat < 0 ? 10000000 : 0));
                TGIS_ProjectionPoint plain;
                // The comparison is exact, so the plain projection must get the longitude in the
                // same form: -179.5 becomes 180.5, next to the meridian at 177.
                fresh.Project({geo.X < 0 ? geo.X + 2 * std::numbers::pi : geo.X, geo.Y, geo.Z}, plain);
                EXPECT_EQ(xy.X, plain.X) << what;
                EXPECT_EQ(xy.Y, plain.Y) << what;
                EXPECT_EQ(xy.Z, plain.Z) << what;

                TGIS_ProjectionPoint back;
                utm.Unproject(xy, back);
                // Coming back, the hemisphere follows the sign of the zone. A point at 20 S
                // projected in zone 33 has a northing near 7,790,000 and is read as about 70 N, so
                // the result is compared with the fresh inverse and not with the starting point.
                fresh.SetUp(ZoneParameters(c.zone, c.zone < 0 ? 10000000 : 0));
                TGIS_ProjectionPoint plainBack;
                fresh.Unproject(xy, plainBack);
                EXPECT_EQ(back.X, plainBack.X) << what;
                EXPECT_EQ(back.Y, plainBack.Y) << what;
            }
        }
    }
}
