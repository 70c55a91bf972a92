/*
 * Checks the built-in ellipsoid and datum tables, the conversion between geodetic and geocentric
 * coordinates, the shifts to and from WGS 84, and how definitions are written to and read from a
 * config. Conversions are judged mostly against PROJ: a test builds a PROJ string from the fields
 * of the datum under test, runs the same points through both and compares within a tolerance. The
 * datum code takes and gives radians and metres, while the oracle rows hold longitude, latitude
 * and height with angles in degrees, so kDeg appears wherever the two meet. Most tests share the
 * global ellipsoid and datum lists, and the config tests add entries to them.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "memory_config.h"
#include "proj_oracle.h"
#include "projections/datum.h"

namespace {

// Radians in one degree: multiply to enter the datum code, divide to get back to the degrees of an
// oracle row.
constexpr double kDeg = std::numbers::pi / 180;

// Turns a refusal into text that can be compared whole, code number included. A call that wrongly
// succeeds yields "<no error>", so the comparison fails and shows it; an exception of another type
// is not caught here and fails the test by itself.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EGIS_Exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Gives the list's own entry, not a copy, so two calls with one code refer to the same object. The
// lookup ignores case, which "ogb-7" below depends on.
TGIS_Datum& Datum(const std::string& code)
{
    TGIS_Datum* datum = GisDatumList().FindByCode(code);
    EXPECT_NE(datum, nullptr) << code;
    return *datum;
}

} // namespace

// Pins the tables by exact counts and by sample rows, so a built-in row added or dropped must be
// matched here. Calling GetEllipsoid on each datum shows that its ellipsoid code resolves, which
// otherwise would come out only at a conversion.
TEST(LegacyDatumTables, HoldTheBuiltInEllipsoidsAndDatums)
{
    // The counts hold for the tables as built. Tests further down put entries of their own into
    // the same lists, so the build comes straight before the counting.
    GisDatumsBuild();
    EXPECT_EQ(GisEllipsoidList().Count(), 23);
    EXPECT_EQ(GisDatumList().Count(), 227);
    for (int i = 0; i < GisDatumList().Count(); ++i)
        EXPECT_NO_THROW(GisDatumList().Items(i)->GetEllipsoid()) << GisDatumList().Items(i)->Code;

    EXPECT_EQ(GisDatumList().WGS84()->Code, "WGE");
    EXPECT_EQ(GisDatumList().WGS72()->Code, "WGD");
    EXPECT_EQ(GisEllipsoidList().WGS84()->Code, "WE");
    EXPECT_EQ(GisEllipsoidList().WGS72()->Code, "WD");

    const TGIS_Ellipsoid& we = *GisEllipsoidList().FindByCode("we");
    EXPECT_EQ(we.Description, "World Geodetic System 1984 (WGS 84)");
    // The derived axis and eccentricities follow from A = 6378137 and 1/F = 298.257223563: B = A(1
    // - F), E2 = F(2 - F), EP2 = E2 / (1 - E2).
    EXPECT_DOUBLE_EQ(static_cast<double>(we.B), 6356752.314245179);
    EXPECT_NEAR(static_cast<double>(we.E2), 0.00669437999014, 1e-14);
    EXPECT_NEAR(static_cast<double>(we.EP2), 0.00673949674228, 1e-14);

    // One expected table row. The box is given in degrees as south, north, west, east, latitudes
    // first, while points elsewhere put longitude first.
    struct Row {
        const char* code;
        const char* description;
        const char* ellipsoid;
        double dx, sx, dy, sy, dz, sz, south, north, west, east;
    };
    // PUK has sigmas of -1, and NAR-D has a south bound of 28 above its north bound of 11. Both
    // are expected just as they stand; ValidityBox below relies on such a reversed box.
    const Row rows[] = {
        {"ADI-M", "ADINDAN, Mean", "CD", -166, 5, -15, 5, 204, 3, -5, 31, 15, 55},
        {"EUR-M", "EUROPEAN 1950, Mean (3 Param)", "IN", -87, 3, -98, 8, -121, 5, 30, 80, 5, 33},
        {"NAS-C", "NORTH AMERICAN 1927, CONUS", "CC", -8, 5, 160, 5, 176, 6, 15, 60, -135, -60},
        {"PUK", "PULKOVO 1942, Russia", "KA", 28, -1, -130, -1, -95, -1, 36, 89, -180, 180},
        {"NAR-D", "NORTH AMERICAN 1983, Mexico", "RF", 0, 2, 0, 2, 0, 2, 28, 11, -122, -72},
    };
    for (const Row& r : rows) {
        const TGIS_Datum& d = Datum(r.code);
        EXPECT_EQ(d.DatumType, gisDatumMolodensky);
        EXPECT_EQ(d.Description, r.description);
        EXPECT_EQ(d.EllipsoidCode, r.ellipsoid);
        EXPECT_EQ(d.DeltaX, r.dx);
        EXPECT_EQ(d.SigmaX, r.sx);
        EXPECT_EQ(d.DeltaY, r.dy);
        EXPECT_EQ(d.SigmaY, r.sy);
        EXPECT_EQ(d.DeltaZ, r.dz);
        EXPECT_EQ(d.SigmaZ, r.sz);
        // The table holds the box in radians: ADI-M's north bound of 31 degrees is stored as about
        // 0.541.
        EXPECT_DOUBLE_EQ(d.ValidityYMin, r.south * kDeg);
        EXPECT_DOUBLE_EQ(d.ValidityYMax, r.north * kDeg);
        EXPECT_DOUBLE_EQ(d.ValidityXMin, r.west * kDeg);
        EXPECT_DOUBLE_EQ(d.ValidityXMax, r.east * kDeg);
        // Three-parameter rows carry 1 here, while a seven-parameter row carries a small
        // difference from unity. Code that uses Scale must look at DatumType first, as the helmert
        // lambda below does.
        EXPECT_EQ(d.Scale, 1);
    }

    const TGIS_Datum& ogb = Datum("ogb-7");
    EXPECT_EQ(ogb.DatumType, gisDatumSevenParameter);
    EXPECT_EQ(ogb.EllipsoidCode, "AA");
    // Rotations are stored in radians, and 206264.8062471 is the number of arc seconds in one:
    // -0.945 seconds becomes about -4.58e-6.
    EXPECT_DOUBLE_EQ(ogb.RotationX, -0.945 / 206264.8062471);
    EXPECT_DOUBLE_EQ(ogb.RotationZ, 0.435 / 206264.8062471);
    // A plain ratio, not parts per million: -0.0000208927 is -20.8927 ppm.
    EXPECT_DOUBLE_EQ(ogb.Scale, -0.0000208927);
    EXPECT_DOUBLE_EQ(ogb.ValidityXMax, std::numbers::pi);
    EXPECT_EQ(ogb.SigmaX, 0);
}

// Works on a list of its own, so the global tables stay untouched. The codes differ only in case
// and must count as one entry, whose contents the second Add overwrites.
TEST(LegacyDatumTables, AddingAPresentCodeReplacesTheEntryInPlace)
{
    TGIS_EllipsoidList list;
    TGIS_Ellipsoid* first = list.Add("XX", "first", "", 6378000, 300);
    TGIS_Ellipsoid* second = list.Add("xx", "second", "", 6379000, 299);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(first, second); // references held elsewhere stay valid
    EXPECT_EQ(list.FindByCode("XX")->Description, "second");
    // A list without the WGS 84 code answers null instead of supplying a default.
    EXPECT_EQ(list.WGS84(), nullptr);
}

TEST(LegacyDatumGeocentric, MatchesProjCartesian)
{
    // Eleven latitudes, five longitudes and three heights make 165 points, with both poles, the
    // equator, the date line and heights below the ellipsoid among them.
    std::vector<OracleRow> geodetic;
    for (double lat : {-90.0, -89.9, -67.5, -45.0, -10.0, 0.0, 23.5, 52.2, 67.6, 89.99, 90.0})
        for (double lon : {-180.0, -120.0, 0.0, 17.0, 179.9})
            for (double h : {-200.0, 0.0, 8848.0})
                geodetic.push_back({lon, lat, h});

    for (const char* code : {"WE", "CD", "KA"}) {
        const TGIS_Ellipsoid& ellipsoid = *GisEllipsoidList().FindByCode(code);
        const std::vector<OracleRow> expected = ProjOracle("+proj=cart " + ProjEllipsoid(ellipsoid), geodetic);
        for (size_t i = 0; i < geodetic.size(); ++i) {
            const auto& g = geodetic[i];
            TGIS_ProjectionPoint xyz;
            ellipsoid.GeodeticToGeocentric({g[0] * kDeg, g[1] * kDeg, g[2]}, xyz);
            EXPECT_NEAR(xyz.X, expected[i][0], 1e-3) << code << " " << g[0] << " " << g[1];
            EXPECT_NEAR(xyz.Y, expected[i][1], 1e-3);
            EXPECT_NEAR(xyz.Z, expected[i][2], 1e-3);

            TGIS_ProjectionPoint back;
            // The way back starts from PROJ's coordinates, not from ours, so an error in the
            // forward formula cannot cancel itself out here.
            ellipsoid.GeocentricToGeodetic({expected[i][0], expected[i][1], expected[i][2]}, back);
            // The tolerance is in radians: 1e-9 is about 6 mm on the ground.
            EXPECT_NEAR(back.Y, g[1] * kDeg, 1e-9) << code << " " << g[0] << " " << g[1];
            // At a pole every longitude names the same point, so only the latitude and height are
            // compared there.
            if (std::fabs(g[1]) < 90) {
                // The remainder drops whole turns, so -180 and 180 degrees count as equal instead
                // of 2 pi apart.
                EXPECT_NEAR(std::remainder(back.X - g[0] * kDeg, 2 * std::numbers::pi), 0, 1e-9);
            }
            // Toms' method is closed-form; its height is good to a few mm.
            EXPECT_NEAR(back.Z, g[2], 1e-2);
        }
    }
}

TEST(LegacyDatumGeocentric, HandlesTheAxesAndRefusesOutOfRangeInput)
{
    const TGIS_Ellipsoid& we = *GisEllipsoidList().WGS84();
    TGIS_ProjectionPoint out;
    // The centre of the earth has no direction, so the answer is a convention: the north pole's
    // latitude, with the height that leads from the pole down to the centre, -B.
    we.GeocentricToGeodetic({0, 0, 0}, out);
    EXPECT_EQ(out.Y, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(out.Z, -static_cast<double>(we.B));
    // Ten metres beyond the south pole on the axis must give a height of +10, measured outwards,
    // although Z itself is negative.
    we.GeocentricToGeodetic({0, 0, -6356752.314245179 - 10}, out);
    EXPECT_EQ(out.Y, -std::numbers::pi / 2);
    EXPECT_NEAR(out.Z, 10, 1e-6);
    // With X at zero the quotient Y / X does not exist, yet the longitude must be exactly a
    // quarter turn.
    we.GeocentricToGeodetic({0, 6378137, 0}, out);
    EXPECT_EQ(out.X, std::numbers::pi / 2);

    // The limits are in radians: 1.6 is just past pi / 2 = 1.5708, and 3.25 just past pi = 3.1416.
    EXPECT_EQ(ErrorOf([&] { we.GeodeticToGeocentric({0, 1.6, 0}, out); }), "0210 Latitude 1.6 out of scope");
    EXPECT_EQ(ErrorOf([&] { we.GeodeticToGeocentric({3.25, 0, 0}, out); }), "0211 Longitude 3.25 out of scope");
    // NaN compares false with everything, so a test that asks only whether the value is too large
    // would let it through.
    EXPECT_EQ(ErrorOf([&] { we.GeodeticToGeocentric({0, NAN, 0}, out); }), "0210 Latitude NAN out of scope");
}

// The Molodensky path is the standard (not abridged) transformation, which
// PROJ carries as its own operation.
TEST(LegacyDatumShift, MolodenskyMatchesProj)
{
    const TGIS_Ellipsoid& we = *GisEllipsoidList().WGS84();
    struct Case {
        const char* code;
        std::vector<OracleRow> points; // degrees inside the datum's box
    };
    // EUR-M's first and last points are corners of its box, which also checks that the bounds
    // count as inside in both directions.
    const Case cases[] = {
        {"ADI-M", {{20, 0, 0}, {45.5, 30.9, 1200}, {15, -5, 0}}},
        {"EUR-M", {{5, 30, 0}, {19.9, 52.2, 300}, {33, 80, -50}}},
        {"NAS-C", {{-134, 15.5, 10}, {-73.5, 40.5, 100}, {-60, 60, 0}}},
        {"PUK", {{-179.5, 36, 0}, {37.6, 55.75, 150}, {179.9, 89, 0}}},
        {"TOY-M", {{139.7, 35.7, 40}}},
        {"NAS-E", {{-100, 89.75, 0}}}, // the Molodensky limit itself
    };
    for (const Case& c : cases) {
        const TGIS_Datum& datum = Datum(c.code);
        const TGIS_Ellipsoid& own = *datum.GetEllipsoid();
        char shift[512];
        // PROJ wants the ellipsoid differences as target minus source, here WGS 84 minus the
        // datum's own. The flattening difference is tiny, so it is printed with 17 digits, enough
        // to give the same double back.
        std::snprintf(shift, sizeof shift, "+dx=%.3f +dy=%.3f +dz=%.3f +da=%.6f +df=%.17g", datum.DeltaX, datum.DeltaY,
                      datum.DeltaZ, static_cast<double>(we.A - own.A), static_cast<double>(we.F - own.F));
        const auto toWgs = ProjOracle("+proj=molodensky " + ProjEllipsoid(own) + " " + shift, c.points);
        // FromWGS84 is the same forward formula with all five signs turned and WGS 84 as the
        // source ellipsoid, not an exact inverse. PROJ is therefore asked for a second forward
        // run, not for +inv.
        std::snprintf(shift, sizeof shift, "+dx=%.3f +dy=%.3f +dz=%.3f +da=%.6f +df=%.17g", -datum.DeltaX,
                      -datum.DeltaY, -datum.DeltaZ, static_cast<double>(own.A - we.A),
                      static_cast<double>(own.F - we.F));
        const auto fromWgs = ProjOracle("+proj=molodensky " + ProjEllipsoid(we) + " " + shift, c.points);
        for (size_t i = 0; i < c.points.size(); ++i) {
            const auto& p = c.points[i];
            TGIS_ProjectionPoint out;
            datum.ToWGS84({p[0] * kDeg, p[1] * kDeg, p[2]}, out);
            EXPECT_NEAR(out.X / kDeg, toWgs[i][0], 1e-9) << c.code << " " << p[0] << " " << p[1];
            EXPECT_NEAR(out.Y / kDeg, toWgs[i][1], 1e-9) << c.code;
            EXPECT_NEAR(out.Z, toWgs[i][2], 1e-3) << c.code;
            // The same numbers are now read as a WGS 84 position. Each direction is judged by
            // itself, so this does not continue from the result above.
            datum.FromWGS84({p[0] * kDeg, p[1] * kDeg, p[2]}, out);
            EXPECT_NEAR(out.X / kDeg, fromWgs[i][0], 1e-9) << c.code << " " << p[0] << " " << p[1];
            EXPECT_NEAR(out.Y / kDeg, fromWgs[i][1], 1e-9) << c.code;
            EXPECT_NEAR(out.Z, fromWgs[i][2], 1e-3) << c.code;
        }
    }
}

// Near the poles the shift goes through geocentric coordinates: a plain
// translation for three parameters, a coordinate-frame Helmert for seven. The
// way back reverses the sign of every term, which is PROJ's forward Helmert
// with negated parameters.
TEST(LegacyDatumShift, PolarShiftMatchesProjHelmert)
{
    const TGIS_Ellipsoid& we = *GisEllipsoidList().WGS84();
    struct Case {
        const char* code;
        std::vector<OracleRow> points;
    };
    // Each latitude is beyond 89.75 degrees north or south, the last one the Molodensky path
    // takes: 89.76 is just past the switch.
    const Case cases[] = {
        {"NAS-E", {{-100, 89.76, 0}, {-149, 89.9, 250}, {-51, 89.999, -20}}},
        {"EUR-7", {{10, 89.8, 0}, {-170, -89.9, 100}}},
        {"OGB-7", {{-2, 89.95, 0}, {120, -89.76, 30}}},
    };
    // Writes a datum as PROJ's Helmert step, with sign 1 towards WGS 84 and -1 away from it.
    // Rotations go back to arc seconds and the scale to parts per million, so OGB-7 gives
    // +s=-20.8927. A three-parameter datum must pass 0, because its stored Scale of 1 would become
    // a million ppm.
    const auto helmert = [](const TGIS_Datum& d, double sign) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "+proj=helmert +x=%.4f +y=%.4f +z=%.4f +rx=%.17g +ry=%.17g +rz=%.17g +s=%.17g "
                      "+convention=coordinate_frame",
                      sign * d.DeltaX, sign * d.DeltaY, sign * d.DeltaZ, sign * d.RotationX * 206264.8062471,
                      sign * d.RotationY * 206264.8062471, sign * d.RotationZ * 206264.8062471,
                      d.DatumType == gisDatumSevenParameter ? sign * d.Scale * 1e6 : 0.0);
        return std::string(text);
    };
    // Compares positions as distances on the ground.
    const auto expectClose = [](const TGIS_ProjectionPoint& got, const OracleRow& want, const std::string& what) {
        // Turns the 5 mm allowed on the ground into degrees, about 4.5e-8.
        const double metresPerDegree = 111320;
        EXPECT_NEAR(got.Y / kDeg, want[1], 0.005 / metresPerDegree) << what;
        // The cosine shrinks a longitude difference to its length on the ground. At 89.999 degrees
        // a whole degree of longitude is only about 2 m, so an unweighted comparison would be far
        // too strict.
        EXPECT_NEAR(std::remainder(got.X / kDeg - want[0], 360) * std::cos(want[1] * kDeg), 0, 0.005 / metresPerDegree)
            << what;
        EXPECT_NEAR(got.Z, want[2], 0.01) << what;
    };
    for (const Case& c : cases) {
        const TGIS_Datum& d = Datum(c.code);
        const TGIS_Ellipsoid& own = *d.GetEllipsoid();
        // Own ellipsoid to geocentric, shift, then geocentric to WGS 84. The run from WGS 84 swaps
        // the ellipsoids as well as the signs.
        const auto toWgs = ProjOracle("+proj=pipeline +step +proj=cart " + ProjEllipsoid(own) + " +step " +
                                          helmert(d, 1) + " +step +inv +proj=cart " + ProjEllipsoid(we),
                                      c.points);
        const auto fromWgs = ProjOracle("+proj=pipeline +step +proj=cart " + ProjEllipsoid(we) + " +step " +
                                            helmert(d, -1) + " +step +inv +proj=cart " + ProjEllipsoid(own),
                                        c.points);
        for (size_t i = 0; i < c.points.size(); ++i) {
            const auto& p = c.points[i];
            const std::string what = std::string(c.code) + " " + std::to_string(p[0]) + " " + std::to_string(p[1]);
            TGIS_ProjectionPoint out;
            d.ToWGS84({p[0] * kDeg, p[1] * kDeg, p[2]}, out);
            expectClose(out, toWgs[i], "to " + what);
            d.FromWGS84({p[0] * kDeg, p[1] * kDeg, p[2]}, out);
            expectClose(out, fromWgs[i], "from " + what);
        }
    }
}

TEST(LegacyDatumShift, Wgs72ClosedFormulasAgreeWithTheHelmertShift)
{
    // The closed DMA formulas approximate the published WGS 72 to WGS 84
    // Helmert shift to well under a metre.
    const std::vector<OracleRow> points = {{0, 0, 0}, {21, 52.2, 120}, {-120, -45, 0}, {170, 80, 10}};
    // The rotation follows the position_vector convention, whose sign is opposite to the
    // coordinate_frame used for the datums above, so a value cannot be moved between the two
    // strings unchanged.
    const std::string helmert = "+proj=pipeline +step +proj=cart +ellps=WGS72 +step +proj=helmert +x=0 +y=0 "
                                "+z=4.5 +rz=0.554 +s=0.2263 +convention=position_vector +step +inv +proj=cart "
                                "+ellps=WGS84";
    const auto expected = ProjOracle(helmert, points);
    const TGIS_Datum& wgd = Datum("WGD");
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        TGIS_ProjectionPoint out;
        wgd.ToWGS84({p[0] * kDeg, p[1] * kDeg, p[2]}, out);
        EXPECT_NEAR(out.X / kDeg, expected[i][0], 1e-5) << p[0] << " " << p[1];
        EXPECT_NEAR(out.Y / kDeg, expected[i][1], 1e-5);
        EXPECT_NEAR(out.Z, expected[i][2], 1.0);
        TGIS_ProjectionPoint back;
        // Starts from our own shifted point, so it tests that the two sets of closed formulas undo
        // each other. That holds far more tightly than their agreement with the Helmert shift.
        wgd.FromWGS84(out, back);
        EXPECT_NEAR(back.X, p[0] * kDeg, 1e-9);
        EXPECT_NEAR(back.Y, p[1] * kDeg, 1e-9);
        EXPECT_NEAR(back.Z, p[2], 0.01);
    }
}

TEST(LegacyDatumShift, ValidityBox)
{
    TGIS_ProjectionPoint out;
    const std::string invalid = "0230 Coordinates not valid for the current datum";
    const TGIS_Datum& eur = Datum("EUR-M");                         // 30..80 N, 5..33 E
    EXPECT_NO_THROW(eur.ToWGS84({5 * kDeg, 30 * kDeg, 0}, out));    // on the boundary
    EXPECT_NO_THROW(eur.FromWGS84({33 * kDeg, 80 * kDeg, 0}, out)); // on the boundary
    EXPECT_EQ(ErrorOf([&] { eur.ToWGS84({4.9 * kDeg, 50 * kDeg, 0}, out); }), invalid);
    EXPECT_EQ(ErrorOf([&] { eur.FromWGS84({20 * kDeg, 80.1 * kDeg, 0}, out); }), invalid);
    // A NaN longitude is neither below 5 nor above 33 degrees, yet it must be refused like a point
    // outside the box.
    EXPECT_EQ(ErrorOf([&] { eur.ToWGS84({NAN, 50 * kDeg, 0}, out); }), invalid);

    // WGS 84 converts nothing and checks nothing.
    const TGIS_ProjectionPoint anywhere = {7.0, -3.0, 12.5};
    // Neither 7 radians of longitude nor -3 of latitude is a real position, so a range check or a
    // shift applied to WGE would show at once.
    Datum("WGE").ToWGS84(anywhere, out);
    EXPECT_EQ(out.X, 7.0);
    EXPECT_EQ(out.Y, -3.0);
    EXPECT_EQ(out.Z, 12.5);

    // Rows whose box admits no position are not tested at all.
    for (const char* code : {"NAR-D", "DAL", "NAS-U"}) {
        // NAR-D's latitudes run from 28 to 11, so no value can satisfy both bounds; applying the
        // box would refuse every point.
        EXPECT_NO_THROW(Datum(code).ToWGS84({-100 * kDeg, 20 * kDeg, 0}, out)) << code;
        EXPECT_NO_THROW(Datum(code).FromWGS84({11.5 * kDeg, 10 * kDeg, 0}, out)) << code;
        // Skipping the box does not skip everything: NaN and a latitude of 2 radians, past the
        // pole, are still refused with the same message.
        EXPECT_EQ(ErrorOf([&] { Datum(code).ToWGS84({NAN, 0, 0}, out); }), invalid) << code;
        EXPECT_EQ(ErrorOf([&] { Datum(code).FromWGS84({0, 2, 0}, out); }), invalid) << code;
    }
    // A degenerate but ordered box stays: TRN takes longitude -166 only.
    EXPECT_NO_THROW(Datum("TRN").ToWGS84({-166 * kDeg, 24 * kDeg, 0}, out));
    EXPECT_EQ(ErrorOf([&] { Datum("TRN").ToWGS84({-165.9 * kDeg, 24 * kDeg, 0}, out); }), invalid);
}

// Saves a built-in ellipsoid and datum, checks the keys and their units, then loads the same
// values under new codes and compares the results.
TEST(LegacyDatumConfig, WritesAndReadsEveryKey)
{
    MemoryConfig config;
    GisEllipsoidList().SaveToIni(config, "in");
    GisDatumList().SaveToIni(config, "EUR-7");
    // Saving an unknown code must write nothing and leave the keys already there alone. The exact
    // key list and the value of Ellipsoid.Code below would show either.
    GisDatumList().SaveToIni(config, "NO-SUCH");
    GisEllipsoidList().SaveToIni(config, "NO-SUCH");
    const std::vector<std::string> keys = {
        "Ellipsoid.Code",      "Ellipsoid.Description", "Ellipsoid.SemiMajor", "Ellipsoid.Flattering",
        "Datum.Code",          "Datum.Description",     "Datum.Ellipsoid",     "Datum.Delta.X",
        "Datum.Delta.Y",       "Datum.Delta.Z",         "Datum.Sigma.X",       "Datum.Sigma.Y",
        "Datum.Sigma.Z",       "Datum.Rotation.X",      "Datum.Rotation.Y",    "Datum.Rotation.Z",
        "Datum.Validity.YMin", "Datum.Validity.YMax",   "Datum.Validity.XMin", "Datum.Validity.XMax",
        "Datum.Scale"};
    EXPECT_EQ(config.Keys(), keys);
    // The code is written as the caller spelled it, "in", not as the table has it.
    EXPECT_EQ(config.Text("Ellipsoid.Code"), "in");
    EXPECT_EQ(config.ReadFloat("Ellipsoid.Flattering", 0), 297);
    EXPECT_EQ(config.ReadFloat("Ellipsoid.SemiMajor", 0), 6378388);
    // The config holds units for people: rotations in arc seconds, the box in degrees and the
    // inverse flattening. The scale stays the plain ratio kept in memory.
    EXPECT_NEAR(config.ReadFloat("Datum.Rotation.X", 0), 0.413, 1e-12);
    EXPECT_NEAR(config.ReadFloat("Datum.Rotation.Y", 0), -0.184, 1e-12);
    EXPECT_EQ(config.ReadFloat("Datum.Validity.XMin", 0), -180);
    EXPECT_EQ(config.ReadFloat("Datum.Validity.YMax", 0), 90);
    EXPECT_EQ(config.ReadFloat("Datum.Scale", 0), 0.0000024664);

    // Read back under new codes: the definitions come back as they were.
    config.Set("Ellipsoid.Code", "IN-COPY");
    config.Set("Datum.Code", "EUR-7-COPY");
    config.Set("Datum.Ellipsoid", "IN-COPY");
    // Null here does not mean failure: a definition added from the config is not returned. Only a
    // code already listed gives back its entry, so the copies are looked up by code afterwards.
    EXPECT_EQ(GisEllipsoidList().LoadFromIni(config), nullptr);
    EXPECT_EQ(GisDatumList().LoadFromIni(config), nullptr);
    const TGIS_Ellipsoid& in = *GisEllipsoidList().FindByCode("IN");
    const TGIS_Ellipsoid& copy = *GisEllipsoidList().FindByCode("IN-COPY");
    EXPECT_DOUBLE_EQ(static_cast<double>(copy.A), static_cast<double>(in.A));
    EXPECT_DOUBLE_EQ(static_cast<double>(copy.F), static_cast<double>(in.F));
    const TGIS_Datum& eur7 = Datum("EUR-7");
    const TGIS_Datum& d = Datum("EUR-7-COPY");
    EXPECT_EQ(d.DatumType, gisDatumSevenParameter);
    EXPECT_DOUBLE_EQ(d.RotationX, eur7.RotationX);
    EXPECT_DOUBLE_EQ(d.RotationZ, eur7.RotationZ);
    EXPECT_DOUBLE_EQ(d.Scale, eur7.Scale);
    EXPECT_EQ(d.DeltaY, eur7.DeltaY);
    TGIS_ProjectionPoint a, b;
    // At 89.9 degrees the shift takes the Helmert path, where the rotations and the scale take
    // part, so a wrong one among them would show in the result.
    eur7.ToWGS84({10 * kDeg, 89.9 * kDeg, 0}, a);
    d.ToWGS84({10 * kDeg, 89.9 * kDeg, 0}, b);
    EXPECT_NEAR(a.Y, b.Y, 1e-12);
    EXPECT_NEAR(a.Z, b.Z, 1e-6);
}

TEST(LegacyDatumConfig, ReadsListedCodesAndDefinitions)
{
    { // A listed code in lower case finds the built-in entry; nothing is added.
        MemoryConfig config;
        const int before = GisDatumList().Count();
        config.Set("Datum.Code", "nas-c");
        config.Set("Ellipsoid.Code", "cc");
        // Compares addresses: the caller must get the built-in entry itself, although the config
        // holds nothing but its code.
        EXPECT_EQ(GisDatumList().LoadFromIni(config), &Datum("NAS-C"));
        EXPECT_EQ(GisEllipsoidList().LoadFromIni(config), GisEllipsoidList().FindByCode("CC"));
        EXPECT_EQ(GisDatumList().Count(), before);
    }
    { // No code: nothing is added.
        MemoryConfig config;
        config.Set("Datum.Delta.X", "5");
        const int before = GisDatumList().Count();
        EXPECT_EQ(GisDatumList().LoadFromIni(config), nullptr);
        EXPECT_EQ(GisDatumList().Count(), before);
    }
    { // One rotation makes a seven-parameter datum.
        MemoryConfig config;
        config.Set("Datum.Code", "TEST-ROT");
        config.Set("Datum.Ellipsoid", "BR");
        // A decimal comma is read like a point: half an arc second, about 2.42e-6 radians.
        config.Set("Datum.Rotation.Z", "0,5");
        GisDatumList().LoadFromIni(config);
        EXPECT_EQ(Datum("TEST-ROT").DatumType, gisDatumSevenParameter);
        EXPECT_DOUBLE_EQ(Datum("TEST-ROT").RotationZ, 0.5 / 206264.8062471);
    }
    { // No rotation: three parameters with the box read in degrees; a
        // missing box is 0..0, which only the origin passes.
        MemoryConfig config;
        config.Set("Datum.Code", "TEST-3");
        config.Set("Datum.Ellipsoid", "BR");
        config.Set("Datum.Delta.X", "600.5");
        GisDatumList().LoadFromIni(config);
        const TGIS_Datum& d = Datum("TEST-3");
        EXPECT_EQ(d.DatumType, gisDatumMolodensky);
        EXPECT_EQ(d.DeltaX, 600.5);
        TGIS_ProjectionPoint out;
        EXPECT_NO_THROW(d.ToWGS84({0, 0, 0}, out));
        // 0.001 radians is about 0.06 degrees, enough to leave a box that holds a single point.
        EXPECT_EQ(ErrorOf([&] { d.ToWGS84({0.001, 0, 0}, out); }), "0230 Coordinates not valid for the current datum");
    }
    { // An unknown ellipsoid shows at the first conversion.
        MemoryConfig config;
        config.Set("Datum.Code", "TEST-NOELL");
        config.Set("Datum.Ellipsoid", "QQ");
        config.Set("Datum.Validity.XMin", "-10");
        config.Set("Datum.Validity.XMax", "10");
        config.Set("Datum.Validity.YMin", "-10");
        config.Set("Datum.Validity.YMax", "10");
        // Loading does not look the ellipsoid up, so a datum may be read before the ellipsoid it
        // names.
        GisDatumList().LoadFromIni(config);
        TGIS_ProjectionPoint out;
        EXPECT_EQ(ErrorOf([&] { Datum("TEST-NOELL").ToWGS84({0, 0, 0}, out); }), "0200 Ellipsoid \"QQ\" not found");
    }
    { // The inverse flattening is what the key holds.
        MemoryConfig config;
        config.Set("Ellipsoid.Code", "TEST-E");
        config.Set("Ellipsoid.SemiMajor", "6378137");
        config.Set("Ellipsoid.Flattering", "298.257223563");
        GisEllipsoidList().LoadFromIni(config);
        EXPECT_DOUBLE_EQ(static_cast<double>(GisEllipsoidList().FindByCode("TEST-E")->F),
                         static_cast<double>(GisEllipsoidList().WGS84()->F));
    }
}

// A refused definition must leave the list as it was, so the count and the lookup are checked
// after all the attempts.
TEST(LegacyDatumConfig, RefusesAnEllipsoidThatWouldDivideByZero)
{
    const int before = GisEllipsoidList().Count();
    // 0 has no reciprocal. 1 gives F = 1 and so B = 0, which makes 1 - E2 zero as a divisor. The
    // empty string stands for a missing key, and "x" is not a number.
    for (const char* flattening : {"0", "1", "", "x"}) {
        MemoryConfig config;
        config.Set("Ellipsoid.Code", "TEST-FLAT");
        config.Set("Ellipsoid.SemiMajor", "6378137");
        // Leaves the key out altogether, which is a different case from a key with an empty value.
        if (*flattening)
            config.Set("Ellipsoid.Flattering", flattening);
        EXPECT_EQ(ErrorOf([&] { GisEllipsoidList().LoadFromIni(config); }), "0003 Ini params are incorrect")
            << flattening;
    }
    // The flattening is good here, so the missing semi-major axis alone must cause the refusal.
    MemoryConfig noAxis;
    noAxis.Set("Ellipsoid.Code", "TEST-FLAT");
    noAxis.Set("Ellipsoid.Flattering", "298");
    EXPECT_EQ(ErrorOf([&] { GisEllipsoidList().LoadFromIni(noAxis); }), "0003 Ini params are incorrect");
    EXPECT_EQ(GisEllipsoidList().FindByCode("TEST-FLAT"), nullptr);
    EXPECT_EQ(GisEllipsoidList().Count(), before);
}
