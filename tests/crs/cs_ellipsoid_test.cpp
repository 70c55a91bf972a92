/*
 * Checks an ellipsoid's conversions between geodetic and geocentric coordinates: against PROJ over
 * a grid of points, on special points worked by hand, and with input that must be refused. The
 * points carry longitude, latitude and height in X, Y and Z, in radians, while the oracle's rows
 * hold degrees, so the grid test converts with kDeg. PROJ's own geocentric output feeds the way
 * back, so an error in ToGeocentric cannot hide one in ToGeodetic. M belongs to the caller, and
 * the conversions must leave it alone.
 */
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs_test_support.h"
#include "kernel/gis_exception.h"
#include "projections/proj_oracle.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kHalfPi = std::numbers::pi / 2;

using CsEllipsoid = CrsCatalogueTest;

// A sphere has no finite inverse flattening, so it goes to PROJ by its radius; code 7035 gives
// +R=6371000.000000.
std::string ProjEllipsoid(const TGIS_CSEllipsoid& e)
{
    char text[128];
    if (e.Flattening == 0)
        std::snprintf(text, sizeof text, "+R=%.6f", static_cast<double>(e.SemiMajor));
    else
        std::snprintf(text, sizeof text, "+a=%.6f +rf=%.12f", static_cast<double>(e.SemiMajor),
                      static_cast<double>(e.InverseFlattening()));
    return text;
}

TEST_F(CsEllipsoid, ConversionsAgreeWithProjCart)
{
    std::vector<OracleRow> geodetic;
    // The step 7.5 is exact in binary, so the loop lands on 90 itself: 25 latitudes by 5 heights
    // make 125 rows. Longitude runs along with latitude, from -179.5 to 178.7.
    for (double lat = -90; lat <= 90; lat += 7.5)
        for (const double h : {-10000.0, -123.4, 0.0, 2500.0, 10000.0})
            geodetic.push_back({-179.5 + (lat + 90) * 1.99, lat, h});
    geodetic.push_back({180, 45, 0});
    geodetic.push_back({-180, -45, 0});
    for (const int code : {7030, 7022, 7004, 7035, 7015}) {
        const TGIS_CSEllipsoid& e = *CSEllipsoidList->ByCode(code);
        const std::string op = "+proj=cart " + ProjEllipsoid(e);
        const std::vector<OracleRow> cart = ProjOracle(op, geodetic);
        for (size_t i = 0; i < geodetic.size(); ++i) {
            TGIS_Point3D p{geodetic[i][0] * kDeg, geodetic[i][1] * kDeg, geodetic[i][2], 42};
            // M differs from the 42 of the input, so a conversion that copied it would show.
            TGIS_Point3D g{0, 0, 0, 7};
            e.ToGeocentric(p, g);
            EXPECT_NEAR(g.X, cart[i][0], 1e-6) << code << " row " << i;
            EXPECT_NEAR(g.Y, cart[i][1], 1e-6) << code << " row " << i;
            EXPECT_NEAR(g.Z, cart[i][2], 1e-6) << code << " row " << i;
            EXPECT_EQ(g.M, 7);
        }
        // Back from PROJ's geocentric points: within 1 cm along the meridian
        // and in height (Toms' method is not iterated).
        const std::vector<OracleRow> back = ProjOracle(op, cart, true);
        for (size_t i = 0; i < cart.size(); ++i) {
            TGIS_Point3D g{cart[i][0], cart[i][1], cart[i][2], 0};
            TGIS_Point3D p{};
            e.ToGeodetic(g, p);
            // A degree of latitude is about 111000 m, so 1 cm is about 9e-8 degrees.
            EXPECT_NEAR(p.Y / kDeg, back[i][1], 0.01 / 111000) << code << " row " << i;
            EXPECT_NEAR(p.Z, back[i][2], 0.01) << code << " row " << i;
            // At a pole X and Y almost vanish and longitude means nothing, so those rows are left
            // out; the nearest ones compared lie at 82.5 degrees.
            if (std::fabs(back[i][1]) < 89.9) {
                EXPECT_NEAR(p.X / kDeg, back[i][0], 1e-9) << code << " row " << i;
            }
            EXPECT_NEAR(p.Y / kDeg, geodetic[i][1], 0.01 / 111000) << code << " row " << i;
            EXPECT_NEAR(p.Z, geodetic[i][2], 0.01) << code << " row " << i;
        }
    }
}

TEST_F(CsEllipsoid, EdgeCases)
{
    const TGIS_CSEllipsoid& wgs = *CSEllipsoidList->ByCode(7030);
    const TGIS_CSEllipsoid& sphere = *CSEllipsoidList->ByCode(7035);
    const double b = static_cast<double>(wgs.SemiMinor);
    struct Case {
        const char* what;
        const TGIS_CSEllipsoid& e;
        bool toGeocentric;
        TGIS_Point3D in;
        TGIS_Point3D out;
        double tolerance;
    };
    // Tolerance 0 asks for the exact value. On the polar axis height counts from the nearer pole:
    // Z = -1000 lies b - 1000 under the south pole, hence 1000 - b. At the centre the north pole
    // is expected.
    const std::vector<Case> cases = {
        {"sphere origin", sphere, true, {0, 0, 0, 0}, {6371000, 0, 0, 0}, 0},
        {"north pole", wgs, true, {0, kHalfPi, 0, 0}, {0, 0, b, 0}, 1e-9},
        {"pi/2 accepted", wgs, true, {-std::numbers::pi, kHalfPi, 0, 0}, {0, 0, b, 0}, 1e-9},
        {"centre", wgs, false, {0, 0, 0, 0}, {0, kHalfPi, -b, 0}, 0},
        {"below the centre", wgs, false, {0, 0, -1000, 0}, {0, -kHalfPi, 1000 - b, 0}, 1e-6},
        {"above the centre", wgs, false, {0, 0, 1000, 0}, {0, kHalfPi, 1000 - b, 0}, 1e-6},
        {"X 0, Y negative", wgs, false, {0, -6378137, 0, 0}, {-kHalfPi, 0, 0, 0}, 1e-6},
        {"X 0, Y positive", wgs, false, {0, 6378137, 0, 0}, {kHalfPi, 0, 0, 0}, 1e-6},
    };
    for (const Case& c : cases) {
        TGIS_Point3D out{9, 9, 9, 5};
        if (c.toGeocentric)
            c.e.ToGeocentric(c.in, out);
        else
            c.e.ToGeodetic(c.in, out);
        EXPECT_NEAR(out.X, c.out.X, c.tolerance) << c.what;
        EXPECT_NEAR(out.Y, c.out.Y, c.tolerance) << c.what;
        EXPECT_NEAR(out.Z, c.out.Z, c.tolerance) << c.what;
        EXPECT_EQ(out.M, 5) << c.what;
    }
    // In place.
    TGIS_Point3D p{0.3, 0.7, 100, 3};
    // Input and output are one object here, so the conversion must read its coordinates before it
    // overwrites them.
    wgs.ToGeocentric(p, p);
    wgs.ToGeodetic(p, p);
    EXPECT_NEAR(p.X, 0.3, 1e-15);
    EXPECT_NEAR(p.Y, 0.7, 1e-9);
    EXPECT_EQ(p.M, 3);
}

TEST_F(CsEllipsoid, OutOfRangeInputRaisesAndLeavesTheOutput)
{
    const TGIS_CSEllipsoid& wgs = *CSEllipsoidList->ByCode(7030);
    // The next double above pi/2 must already fail, so the range has no slack. To fifteen digits
    // it is 1.57079632679490, printed without the last zero.
    const double next = std::nextafter(kHalfPi, 4.0);
    struct Case {
        TGIS_Point3D in;
        std::string message;
    };
    // NAN makes ordered comparisons false, so a plain "greater than the limit" test would let it
    // through.
    const std::vector<Case> cases = {
        {{99, next, 0, 0}, "0210 Latitude 1.5707963267949 out of scope"}, // latitude first
        {{0, -2, 0, 0}, "0210 Latitude -2 out of scope"},
        {{0, NAN, 0, 0}, "0210 Latitude NAN out of scope"},
        {{3.5, 0, 0, 0}, "0211 Longitude 3.5 out of scope"},
        {{-std::nextafter(std::numbers::pi, 4.0), 0, 0, 0}, "0211 Longitude -3.14159265358979 out of scope"},
        {{NAN, 0, 0, 0}, "0211 Longitude NAN out of scope"},
    };
    for (const Case& c : cases) {
        TGIS_Point3D out{1, 2, 3, 4};
        try {
            wgs.ToGeocentric(c.in, out);
            ADD_FAILURE() << c.message << ": nothing raised";
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.Value(), 0);
        }
        // The old values must survive, so the range checks have to come before the first write.
        EXPECT_EQ(out.X, 1);
        EXPECT_EQ(out.Y, 2);
        EXPECT_EQ(out.Z, 3);
    }
}

} // namespace
