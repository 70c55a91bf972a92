/*
 * Checks what the projection classes share: input limits, error values, longitude wrapping, 3-D
 * points, parameter storage, recalculation and the latitude routines. A real transverse Mercator
 * exercises the frame both ways. PlainSphere, a minimal class that counts its preparations and
 * passes angles straight through, shows what the base does by itself, and a type derived from it
 * opens up the inner routines.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kPi = std::numbers::pi;

using CrsProjAbstract = CrsCatalogueTest;

// A spherical class without an inverse, to see the frame on its own.
class PlainSphere : public TGIS_CSProjAbstract {
public:
    PlainSphere() : TGIS_CSProjAbstract(1, "Plain_Sphere")
    {
        // These settings come before Prepare, so that the first calculation already treats the
        // class as spherical.
        IsEllipsoidal = false;
        ParameterSet = CSProjParameterBit(csCentralMeridian) | CSProjParameterBit(csLatitudeOfPoint_1) |
                       CSProjParameterBit(csLongitudeOfPoint_1) | CSProjParameterBit(csLatitudeOfPoint_2) |
                       CSProjParameterBit(csLongitudeOfPoint_2);
        // The qualified name states that this very version runs, as a constructor would not reach
        // an override further down.
        PlainSphere::Prepare();
    }
    void Prepare() override
    {
        // Counting here lets the tests see whether SetUp and SetDatum really recalculate.
        ++prepared;
        TGIS_CSProjAbstract::Prepare();
        lam0 = CentralMeridian;
    }
    TGIS_Point Project(const TGIS_Point& point) override
    {
        // ProjectBegin checks the point and fills lam and phi. If it refuses, x and y are left
        // alone, and ProjectEnd still has to run to produce the result.
        if (ProjectBegin(point)) {
            x = lam;
            y = phi;
        }
        return ProjectEnd();
    }
    // Set to 0 before the constructor body runs, so the call made there is counted; tests compare
    // with a count taken afterwards.
    int prepared = 0;
};

TEST_F(CrsProjAbstract, Frame)
{
    TGIS_CSProjTransverseMercator tm(0, "Test");
    EXPECT_EQ(tm.GetDescription(), "Test");
    EXPECT_EQ(tm.Datum()->Code, 6030);

    // Just past the pole is the pole; further fails.
    const TGIS_Point pole = tm.Project({0.3, kPi / 2});
    // The excess is 1e-8 degrees, which is treated as rounding noise; 0.001 degrees, in the table
    // below, is refused.
    const TGIS_Point past = tm.Project({0.3, 90.00000001 * kDeg});
    EXPECT_EQ(tm.ErrorNumber, 0);
    EXPECT_EQ(past.X, pole.X);
    EXPECT_EQ(past.Y, pole.Y);
    struct Bad {
        TGIS_Point in;
        bool forward;
        int error;
    };
    // A longitude of 10.5 radians is refused, although 3 pi / 2 further down is accepted and
    // wrapped. The inverse also refuses 1e300, so a failed forward result cannot be turned back
    // into a point.
    for (const Bad& b : std::vector<Bad>{{{0, 90.001 * kDeg}, true, CSPROJ_ERR_LAT_OR_LON},
                                         {{10.5, 0}, true, CSPROJ_ERR_LAT_OR_LON},
                                         {{NAN, 0}, true, CSPROJ_ERR_LAT_OR_LON},
                                         {{0, NAN}, true, CSPROJ_ERR_LAT_OR_LON},
                                         {{-INFINITY, 0}, true, CSPROJ_ERR_LAT_OR_LON},
                                         {{1e300, 0}, false, CSPROJ_ERR_INVERSE_INPUT},
                                         {{0, 1e300}, false, CSPROJ_ERR_INVERSE_INPUT},
                                         {{NAN, 0}, false, CSPROJ_ERR_INVERSE_INPUT},
                                         {{0, INFINITY}, false, CSPROJ_ERR_INVERSE_INPUT}}) {
        const TGIS_Point out = b.forward ? tm.Project(b.in) : tm.Unproject(b.in);
        EXPECT_EQ(out.X, 1e300);
        EXPECT_EQ(out.Y, 1e300);
        EXPECT_EQ(tm.ErrorNumber, b.error) << b.in.X << " " << b.in.Y;
    }
    // Longitudes wrap.
    const TGIS_Point a = tm.Project({3 * kPi / 2, 0.5});
    // 3 pi / 2 less a full turn is -pi / 2, so both calls mean the same meridian.
    const TGIS_Point b = tm.Project({-kPi / 2, 0.5});
    EXPECT_NEAR(a.X, b.X, 1e-6);
    EXPECT_NEAR(a.Y, b.Y, 1e-6);
    // 3-D keeps Z and M.
    const TGIS_Point3D p3 = tm.Project3D({0.1, 0.2, 30, 40});
    const TGIS_Point p2 = tm.Project({0.1, 0.2});
    EXPECT_EQ(p3.X, p2.X);
    EXPECT_EQ(p3.Z, 30);
    EXPECT_EQ(p3.M, 40);
    const TGIS_Point3D u3 = tm.Unproject3D(p3);
    EXPECT_NEAR(u3.X, 0.1, 1e-9);
    EXPECT_EQ(u3.M, 40);
    // SetDatum prepares only for another datum.
    tm.CentralMeridian = 0.2;
    // Assigning CentralMeridian directly changes no derived value. With the same datum lam0 stays
    // 0; the change of datum below runs Prepare, which picks up the 0.2.
    tm.SetDatum(tm.Datum());
    EXPECT_EQ(tm.lam0, 0);
    tm.SetDatum(CSDatumList->ByCode(6230));
    EXPECT_EQ(tm.lam0, 0.2);
    EXPECT_EQ(tm.a, 6378388);
}

TEST_F(CrsProjAbstract, SetUpStoresOnlyItsParameters)
{
    PlainSphere s;
    EXPECT_EQ(s.GetDescription(), "Plain Sphere");
    EXPECT_EQ(s.es, 0);
    // The squared eccentricity is zeroed for a spherical class, while e keeps the ellipsoid's
    // value.
    EXPECT_NEAR(s.e, 0.0818191908426, 1e-12);
    const int before = s.prepared;
    TGIS_CSProjParameters p;
    p.CentralMeridian = 0.5;
    p.FalseEasting = 99;
    p.LatitudeOfPoint_1 = 0.1;
    p.LongitudeOfPoint_1 = 0.2;
    p.LatitudeOfPoint_2 = 0.3;
    p.LongitudeOfPoint_2 = 0.4;
    // Zone, ScaleFactor and FalseEasting are not in ParameterSet, so SetUp must drop them and
    // leave 0, 1 and 0.
    p.Zone = 3;
    p.ScaleFactor = 7;
    s.SetUp(p);
    // One SetUp recalculates once, not once for each parameter stored.
    EXPECT_EQ(s.prepared, before + 1);
    EXPECT_EQ(s.CentralMeridian, 0.5);
    EXPECT_EQ(s.FalseEasting, 0);
    EXPECT_EQ(s.Zone, 0);
    EXPECT_EQ(s.ScaleFactor, 1);
    EXPECT_EQ(s.LatitudeOfPoint_1, 0.1);
    EXPECT_EQ(s.LongitudeOfPoint_1, 0.2);
    EXPECT_EQ(s.LatitudeOfPoint_2, 0.3);
    EXPECT_EQ(s.LongitudeOfPoint_2, 0.4);
    s.SetDatum(s.Datum());
    EXPECT_EQ(s.prepared, before + 1);

    // No inverse: the point comes back as it went, the number untouched.
    s.Project({0, 2});
    // Latitude 2 is past the pole. The error is raised on purpose, to show that Unproject does not
    // clear it.
    EXPECT_EQ(s.ErrorNumber, CSPROJ_ERR_LAT_OR_LON);
    const TGIS_Point u = s.Unproject({123, 456});
    EXPECT_EQ(u.X, 123);
    EXPECT_EQ(u.Y, 456);
    EXPECT_EQ(s.ErrorNumber, CSPROJ_ERR_LAT_OR_LON);
    // The suffix joins with one blank, trimmed.
    TGIS_CSProjUniversalTransverseMercator utm(0, "");
    // With an empty name no blank may be left in front of the suffix.
    EXPECT_EQ(utm.GetDescription(), "(UTM)");
}

// phi2Newton, the fast latitude from ts, against phi2, the plain one, and
// against the latitude ts came from, on a sphere, on WGS 84 and on a far
// flatter ellipsoid, up to the poles.
TEST_F(CrsProjAbstract, Phi2NewtonAgreesWithPhi2)
{
    // The using lines make the inherited routines callable from the test.
    struct Routines : PlainSphere {
        using PlainSphere::phi2;
        using PlainSphere::phi2Newton;
        using PlainSphere::tsfn;
    } r;
    for (const double e : {0.0, 0.0818191908426, 0.3}) {
        for (double deg = -90; deg <= 90; deg += 0.37) {
            // The clamp keeps off the poles, where ts becomes 0 or infinite; those two values are
            // tested after the loop.
            const double phi = std::clamp(deg, -89.9999, 89.9999) * kDeg;
            const double ts = Routines::tsfn(phi, std::sin(phi), e);
            // The routines are called outside Project, so the number is cleared by hand before
            // each pair.
            r.ErrorNumber = 0;
            const double fast = r.phi2Newton(ts, e);
            const double plain = r.phi2(ts, e);
            EXPECT_EQ(r.ErrorNumber, 0) << e << " " << deg;
            // The fast routine is held to 1e-14 against the known latitude, but only to 1e-10
            // against phi2.
            EXPECT_NEAR(fast, phi, 1e-14) << e << " " << deg;
            EXPECT_NEAR(fast, plain, 1e-10) << e << " " << deg;
        }
        r.ErrorNumber = 0;
        // A ts of 0 is the north pole and infinity the south pole; both must come out exactly and
        // without an error.
        EXPECT_EQ(r.phi2Newton(0, e), kPi / 2);
        EXPECT_EQ(r.phi2Newton(INFINITY, e), -kPi / 2);
        EXPECT_EQ(r.ErrorNumber, 0);
        EXPECT_EQ(r.phi2Newton(NAN, e), 1e300);
        EXPECT_EQ(r.ErrorNumber, CSPROJ_ERR_PHI2);
    }
}

} // namespace
