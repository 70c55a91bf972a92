// Corrections, warnings, refusals and special points of the legacy
// projections beyond TMR and UTM.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "proj_oracle.h"
#include "projections/projection_conic.h"
#include "projections/projection_cylindrical.h"
#include "projections/projection_list.h"
#include "projections/projection_oblique.h"
#include "projections/projection_world.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EGIS_Exception& e) {
        return e.what();
    }
    return "<no error>";
}

std::unique_ptr<TGIS_ProjectionAbstract> Make(const char* code)
{
    BuildProjectionList();
    return ProjectionList().FindByCode(code)->Create();
}

std::unique_ptr<TGIS_ProjectionAbstract> Make(const char* code, const TGIS_ProjectionParameters& p)
{
    std::unique_ptr<TGIS_ProjectionAbstract> projection = Make(code);
    projection->SetUp(p);
    return projection;
}

TGIS_ProjectionParameters Params(double lon0, double lat0, double fe = 0, double fn = 0)
{
    TGIS_ProjectionParameters p;
    p.CentralMeridian = lon0;
    p.OriginLatitude = lat0;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    return p;
}

TGIS_ProjectionPoint Forward(TGIS_ProjectionAbstract& projection, double lon, double lat)
{
    TGIS_ProjectionPoint out;
    projection.Project({lon, lat, 0}, out);
    return out;
}

TGIS_ProjectionPoint Inverse(TGIS_ProjectionAbstract& projection, double east, double north)
{
    TGIS_ProjectionPoint out;
    projection.Unproject({east, north, 0}, out);
    return out;
}

const std::string kLatitudeFixed = "0240 Latitude out of scope - corrected.";
const std::string kLongitudeFixed = "0241 Longitude out of scope - corrected.";
const std::string kNorthingFixed = "0242 Northing out of scope - corrected.";
const std::string kNotSolvable = "0235 Projection is not solvable for current parameters";

} // namespace

// SetUp corrects a parameter out of range to its bound and says so.
TEST(LegacyProjectionCases, SetUpCorrectsParametersWithWarnings)
{
    struct Row {
        const char* code;
        std::function<void(TGIS_ProjectionParameters&)> change;
        std::function<double(const TGIS_ProjectionAbstract&)> field;
        double expected;
        const char* warning;
    };
    const Row rows[] = {
        {"MER", [](auto& p) { p.OriginLatitude = 1.57; }, [](auto& q) { return q.OriginLatitude; }, 1.5664330036649108,
         "0244 Origin lattitude out of scope - corrected."},
        {"MER", [](auto& p) { p.CentralMeridian = -4; }, [](auto& q) { return q.CentralMeridian; }, -kPi,
         "0245 Standard meridian out of scope - corrected."},
        {"MIL", [](auto& p) { p.CentralMeridian = -4; }, [](auto& q) { return q.CentralMeridian; }, kPi,
         "0245 Standard meridian out of scope - corrected."},
        {"ROB", [](auto& p) { p.CentralMeridian = -4; }, [](auto& q) { return q.CentralMeridian; }, -kPi,
         "0245 Standard meridian out of scope - corrected."},
        {"SIN", [](auto& p) { p.CentralMeridian = 7; }, [](auto& q) { return q.CentralMeridian; }, 0,
         "0245 Standard meridian out of scope - corrected."},
        {"EQC", [](auto& p) { p.CentralMeridian = 4; }, [](auto& q) { return q.CentralMeridian; }, 4 - 2 * kPi, ""},
        {"CAS", [](auto& p) { p.CentralMeridian = 4; }, [](auto& q) { return q.CentralMeridian; }, 4, ""},
        {"ALB", [](auto& p) { p.StandardParallel2 = 2; }, [](auto& q) { return q.StandardParallel2; }, kPi / 2,
         "0247 Second standard parallel out of scope - corrected."},
        {"LAM", [](auto& p) { p.StandardParallel1 = 1.56; }, [](auto& q) { return q.StandardParallel1; },
         1.5533430342749532, "0246 First standard parallel out of scope - corrected."},
        {"LAM", [](auto& p) { p.StandardParallel2 = -1.56; }, [](auto& q) { return q.StandardParallel2; },
         -1.5533430342749532, "0247 Second standard parallel out of scope - corrected."},
        {"TCE", [](auto& p) { p.ScaleFactor = 5; }, [](auto& q) { return q.ScaleFactor; }, 5, ""},
        {"POL", [](auto& p) { p.OriginLatitude = -2; }, [](auto& q) { return q.OriginLatitude; }, -kPi / 2,
         "0244 Origin lattitude out of scope - corrected."},
        {"HOT", [](auto& p) { p.CentralMeridian = 7; }, [](auto& q) { return q.CentralMeridian; }, 2 * kPi,
         "0245 Standard meridian out of scope - corrected."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        std::unique_ptr<TGIS_ProjectionAbstract> projection = Make(row.code);
        TGIS_ProjectionParameters p = projection->Parameters();
        row.change(p);
        projection->SetUp(p);
        EXPECT_NEAR(row.field(*projection), row.expected, 1e-15);
        EXPECT_EQ(projection->Warning, row.warning);
    }
}

// Parameters no formula can work with are refused, and the projection keeps
// what it had, so that a shared prototype survives a bad configuration.
TEST(LegacyProjectionCases, RefusedParametersLeaveTheProjectionAsItWas)
{
    struct Row {
        const char* code;
        std::function<void(TGIS_ProjectionParameters&)> change;
        std::string error;
    };
    const std::string origin = "0220 Origin latitide  out of scope";
    const Row rows[] = {
        {"ALB", [](auto& p) { p.StandardParallel1 = 30 * kDeg, p.StandardParallel2 = -30 * kDeg; }, kNotSolvable},
        {"ALB", [](auto& p) { p.StandardParallel1 = 0, p.StandardParallel2 = 0; }, kNotSolvable},
        {"LAM", [](auto& p) { p.StandardParallel1 = 30 * kDeg, p.StandardParallel2 = -30 * kDeg; }, kNotSolvable},
        {"LAM", [](auto& p) { p.OriginLatitude = -kPi / 2; }, kNotSolvable},
        {"CEA", [](auto& p) { p.OriginLatitude = kPi / 2; }, kNotSolvable},
        {"CEA", [](auto& p) { p.OriginLatitude = -3; }, kNotSolvable},
        {"TCE", [](auto& p) { p.ScaleFactor = 0; }, kNotSolvable},
        {"HOT", [](auto& p) { p.ScaleFactor = 0; }, kNotSolvable},
        {"HT2", [](auto& p) { p.ScaleFactor = 0; }, kNotSolvable},
        {"HOT", [](auto& p) { p.OriginLatitude = 0; }, origin},
        {"HOT", [](auto& p) { p.OriginLatitude = kPi / 2; }, origin},
        {"HT2", [](auto& p) { p.LatitudeOfPoint1 = 0.3, p.LatitudeOfPoint2 = 0.3; },
         "0223 Latitude of Point 1 & 2 to close"},
        {"HT2", [](auto& p) { p.LatitudeOfPoint1 = 0; }, origin},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code + (" " + row.error));
        std::unique_ptr<TGIS_ProjectionAbstract> projection = Make(row.code);
        const TGIS_ProjectionParameters before = projection->Parameters();
        const TGIS_ProjectionPoint expected = Forward(*projection, 0.2, 0.7);
        TGIS_ProjectionParameters p = before;
        row.change(p);
        EXPECT_EQ(ErrorOf([&] { projection->SetUp(p); }), row.error);
        EXPECT_EQ(ErrorOf([&] { projection->CreateCopy(); }), "<no error>");
        const TGIS_ProjectionPoint after = Forward(*projection, 0.2, 0.7);
        EXPECT_EQ(after.X, expected.X);
        EXPECT_EQ(after.Y, expected.Y);
        EXPECT_EQ(projection->OriginLatitude, before.OriginLatitude);
        EXPECT_EQ(projection->StandardParallel1, before.StandardParallel1);
        EXPECT_EQ(projection->ScaleFactor, before.ScaleFactor);
        // A good SetUp afterwards works.
        EXPECT_EQ(ErrorOf([&] { projection->SetUp(before); }), "<no error>");
    }
}

// Prepare measures its windows by projecting probe points far out; their
// corrections are no warning about the caller's data.
TEST(LegacyProjectionCases, MeasuredWindowsLeaveNoWarning)
{
    for (const char* code : {"MER", "CEA", "EQC", "CAS", "PLC", "ROB", "POL"}) {
        SCOPED_TRACE(code);
        std::unique_ptr<TGIS_ProjectionAbstract> projection = Make(code);
        EXPECT_EQ(projection->Warning, "");
        TGIS_ProjectionParameters p = projection->Parameters();
        p.CentralMeridian = 0.5;
        projection->SetUp(p);
        EXPECT_EQ(projection->Warning, "");
        p.CentralMeridian = -0.5;
        projection->SetUp(p);
        EXPECT_EQ(projection->Warning, "");
    }
}

TEST(LegacyProjectionCases, CylindricalSpecialPoints)
{
    // Mercator's scale factor follows the latitude of true scale.
    auto mer = Make("MER", Params(0, 0));
    EXPECT_EQ(mer->ScaleFactor, 1);
    TGIS_ProjectionParameters p = Params(0, 0.5);
    p.ScaleFactor = 7;
    mer->SetUp(p);
    const double e2 = static_cast<double>(mer->Ellipsoid->E2);
    EXPECT_NEAR(mer->ScaleFactor, std::cos(0.5) / std::sqrt(1 - e2 * std::sin(0.5) * std::sin(0.5)), 1e-15);
    // The pole is computed at 89.75 degrees.
    mer->Warning.clear();
    const TGIS_ProjectionPoint pole = Forward(*mer, 0.1, 1.5707963);
    EXPECT_EQ(mer->Warning, kLatitudeFixed);
    EXPECT_EQ(pole.Y, Forward(*mer, 0.1, 1.5664330036649108).Y);
    // Just inside the western edge of the window the longitude stays in range.
    const TGIS_ProjectionPoint west = Inverse(*mer, -mer->DeltaEasting + 1, 0);
    EXPECT_GE(west.X, -kPi);
    EXPECT_LE(west.X, kPi);

    // Miller: a northing far beyond the window gives the equator.
    auto mil = Make("MIL", Params(0, 0, 0, 100));
    const TGIS_ProjectionPoint far = Inverse(*mil, 1000, 100 + 2 * mil->DeltaNorthing);
    EXPECT_EQ(far.Y, 0);
    EXPECT_EQ(mil->Warning, kNorthingFixed);

    // CEA's easting window follows its central meridian.
    auto cea = Make("CEA", Params(0.5, 0));
    auto& ceaWindow = dynamic_cast<TGIS_ProjectionCEA&>(*cea);
    EXPECT_NEAR(ceaWindow.MaxEasting, Forward(*cea, 0.5 - kPi - kDeg, kPi / 2).X, 1e-6);
    EXPECT_NEAR(ceaWindow.MinEasting, Forward(*cea, 0.5 - kPi, kPi / 2).X, 1e-6);

    // Cassini: the false origin, and a longitude far from the meridian kept
    // with a warning.
    auto cas = Make("CAS", Params(0.3, 0.8, 1000, 2000));
    const TGIS_ProjectionPoint origin = Inverse(*cas, 1000, 2000);
    EXPECT_NEAR(origin.X, 0.3, 1e-12);
    EXPECT_NEAR(origin.Y, 0.8, 1e-10); // the footpoint series
    const TGIS_ProjectionPoint five = Forward(*cas, 0.3 + 5 * kDeg, 0.8);
    EXPECT_EQ(cas->Warning, "");
    const TGIS_ProjectionPoint back = Inverse(*cas, five.X, five.Y);
    EXPECT_NEAR(back.X, 0.3 + 5 * kDeg, 1e-7);
    EXPECT_EQ(cas->Warning, kLongitudeFixed);

    // EQC with its standard parallel at a pole: longitude 0, no division.
    auto eqc = Make("EQC", Params(1, kPi / 2));
    const TGIS_ProjectionPoint eqcBack = Inverse(*eqc, 5000, 1000);
    EXPECT_EQ(eqcBack.X, 0);
}

TEST(LegacyProjectionCases, ConicSpecialPoints)
{
    TGIS_ProjectionParameters p = Params(0.2, 45 * kDeg, 100, 200);
    p.StandardParallel1 = 40 * kDeg;
    p.StandardParallel2 = 50 * kDeg;
    auto lam = Make("LAM", p);
    const double rho0 = static_cast<double>(dynamic_cast<TGIS_ProjectionLambert&>(*lam).rho0);
    // The pole opposite the apex lies at infinity.
    EXPECT_EQ(ErrorOf([&] { Forward(*lam, 0, -kPi / 2); }), kNotSolvable);
    const TGIS_ProjectionPoint apex = Forward(*lam, 1, kPi / 2);
    EXPECT_EQ(apex.X, 100);
    EXPECT_NEAR(apex.Y, 200 + rho0, 1e-6);
    const TGIS_ProjectionPoint pole = Inverse(*lam, 100, 200 + rho0);
    EXPECT_EQ(pole.X, 0.2);
    EXPECT_EQ(pole.Y, kPi / 2);

    // Equal parallels use n = sin of the parallel.
    for (const char* code : {"LAM", "ALB"}) {
        p.StandardParallel2 = p.StandardParallel1;
        auto one = Make(code, p);
        const long double n = std::string(code) == "LAM" ? dynamic_cast<TGIS_ProjectionLambert&>(*one).n
                                                         : dynamic_cast<TGIS_ProjectionAlbers&>(*one).n;
        EXPECT_NEAR(static_cast<double>(n), std::sin(40 * kDeg), 1e-15) << code;
    }

    // Polyconic: the origin's parallel, and Newton's inverse at 45 degrees.
    auto plc = Make("PLC");
    const double m0 = static_cast<double>(dynamic_cast<TGIS_ProjectionPolyconic&>(*plc).M0);
    EXPECT_EQ(Inverse(*plc, 300, -m0 + 0.5).Y, 0);
    const TGIS_ProjectionPoint xy = Forward(*plc, 10 * kDeg, 45 * kDeg);
    EXPECT_NEAR(Inverse(*plc, xy.X, xy.Y).Y, 45 * kDeg, 1e-9);

    // Bonne near the pole gives the central meridian; with a southern origin
    // the longitude keeps its side.
    auto bon = Make("BON", Params(0.3, -40 * kDeg));
    const TGIS_ProjectionPoint south = Forward(*bon, 0.5, -80 * kDeg);
    EXPECT_NEAR(Inverse(*bon, south.X, south.Y).X, 0.5, 1e-9);
    const TGIS_ProjectionPoint nearPole = Forward(*bon, 0.9, -kPi / 2);
    EXPECT_EQ(Inverse(*bon, nearPole.X, nearPole.Y).X, 0.3);
}

TEST(LegacyProjectionCases, WorldSpecialPoints)
{
    auto rob = Make("ROB", Params(0.1, 0, 1000, 2000));
    const TGIS_ProjectionPoint origin = Forward(*rob, 0.1, 0);
    EXPECT_EQ(origin.X, 1000);
    EXPECT_EQ(origin.Y, 2000);
    const TGIS_ProjectionPoint top = Forward(*rob, 0.3, kPi / 2);
    EXPECT_EQ(rob->Warning, kLatitudeFixed);
    EXPECT_EQ(top.Y, Forward(*rob, 0.3, 1.5664330036649108).Y);
    // At 45 degrees the interpolation lands on the table's 45-degree row.
    const double a = static_cast<double>(rob->Ellipsoid->A);
    const TGIS_ProjectionPoint mid = Forward(*rob, 1.1, 45 * kDeg);
    EXPECT_NEAR(mid.Y, 2000 + kPi / 2 * a * 0.5571, 1e-3);
    EXPECT_NEAR(mid.X, 1000 + a * 0.9858 * 0.8962, 1e-3);

    // Mollweide's iteration reaches a pole.
    auto mol = Make("MOL");
    const double sqrt2Ra = static_cast<double>(dynamic_cast<TGIS_ProjectionMollweide&>(*mol).Sqrt2Ra);
    EXPECT_NEAR(Forward(*mol, 0.4, kPi / 2).Y, sqrt2Ra, 1);
    EXPECT_NEAR(Forward(*mol, 0.4, -kPi / 2).Y, -sqrt2Ra, 1);

    // Wagner VII keeps the hemisphere.
    auto wa7 = Make("WA7");
    const TGIS_ProjectionPoint s = Forward(*wa7, 0.5, -0.6);
    EXPECT_LT(Inverse(*wa7, s.X, s.Y).Y, 0);
    EXPECT_EQ(Inverse(*wa7, 0, 0).Y, 0);

    // Van der Grinten with a false origin.
    auto gri = Make("GRI", Params(0.2, 0, 5000, -7000));
    EXPECT_EQ(Forward(*gri, 1, 0).Y, -7000);
    const TGIS_ProjectionPoint west = Forward(*gri, -0.5, 0.4);
    EXPECT_LT(west.X, 5000);
    const TGIS_ProjectionPoint back = Inverse(*gri, west.X, west.Y);
    EXPECT_NEAR(back.X, -0.5, 1e-9);
    EXPECT_NEAR(back.Y, 0.4, 1e-9);

    auto sin = Make("SIN", Params(0, 0, 0, 300));
    EXPECT_EQ(Inverse(*sin, 12345, 300).Y, 0);
}

TEST(LegacyProjectionCases, AzimuthalSpecialPoints)
{
    // Polar stereographic: the pole and the false origin, both ways.
    auto pol = Make("POL");
    const TGIS_ProjectionPoint pole = Forward(*pol, 0.3, kPi / 2);
    EXPECT_EQ(pole.X, 0);
    EXPECT_EQ(pole.Y, 0);
    EXPECT_EQ(Inverse(*pol, 0, 0).Y, kPi / 2);
    EXPECT_NEAR(Forward(*pol, 0, 0).Y, -pol->DeltaNorthing + 0.01, 1e-6);
    // A southern point in the north is computed on the equator.
    const TGIS_ProjectionPoint south = Forward(*pol, 0.3, -0.2);
    EXPECT_EQ(pol->Warning, kLatitudeFixed);
    EXPECT_EQ(south.Y, Forward(*pol, 0.3, 0).Y);

    // A southern projection keeps its parameters as given, and its copy
    // projects the same.
    auto southern = Make("POL", Params(-1.2, -71 * kDeg, 3000, 4000));
    EXPECT_EQ(southern->OriginLatitude, -71 * kDeg);
    EXPECT_EQ(southern->CentralMeridian, -1.2);
    auto copy = southern->CreateCopy();
    for (const auto& [lon, lat] : {std::pair{0.5, -1.2}, std::pair{-2.0, -0.3}, std::pair{3.0, -1.5}}) {
        const TGIS_ProjectionPoint a = Forward(*southern, lon, lat);
        const TGIS_ProjectionPoint b = Forward(*copy, lon, lat);
        EXPECT_EQ(a.X, b.X);
        EXPECT_EQ(a.Y, b.Y);
        const TGIS_ProjectionPoint back = Inverse(*southern, a.X, a.Y);
        EXPECT_NEAR(back.X, lon, 1e-12);
        EXPECT_NEAR(back.Y, lat, 1e-12);
    }
    const TGIS_ProjectionPoint southPole = Inverse(*southern, 3000, 4000);
    EXPECT_EQ(southPole.Y, -kPi / 2);

    // Orthographic polar aspect: the four sides of the pole give the four
    // quadrants around the central meridian.
    auto ort = Make("ORT", Params(0.5, kPi / 2, 10, 20));
    const TGIS_ProjectionPoint centre = Inverse(*ort, 10, 20);
    EXPECT_EQ(centre.X, 0.5);
    EXPECT_EQ(centre.Y, kPi / 2);
    EXPECT_NEAR(Inverse(*ort, 10, 20 - 1e6).X, 0.5, 1e-12);                  // south of the pole
    EXPECT_NEAR(Inverse(*ort, 10 + 1e6, 20).X, 0.5 + kPi / 2, 1e-12);        // east
    EXPECT_NEAR(Inverse(*ort, 10 - 1e6, 20).X, 0.5 - kPi / 2, 1e-12);        // west
    EXPECT_NEAR(std::fabs(Inverse(*ort, 10, 20 + 1e6).X), kPi - 0.5, 1e-12); // north: the far meridian
    // The far hemisphere falls on the disc too.
    auto oblique = Make("ORT", Params(0, 0.7));
    const TGIS_ProjectionPoint far = Forward(*oblique, kPi, -0.2);
    EXPECT_TRUE(std::isfinite(far.X) && std::isfinite(far.Y));
}

TEST(LegacyProjectionCases, ObliqueSpecialPoints)
{
    TGIS_ProjectionParameters p = Params(0.3, 0.8);
    p.Azimuth = 0.5;
    p.ScaleFactor = 0.9996;
    auto hot = Make("HOT", p);
    const TGIS_ProjectionPoint first = Forward(*hot, 0.35, 0.75);
    hot->SetUp(p);
    hot->SetUp(p);
    EXPECT_EQ(Forward(*hot, 0.35, 0.75).X, first.X);
    EXPECT_EQ(hot->CentralMeridian, 0.3);
    auto hotCopy = hot->CreateCopy();
    const TGIS_ProjectionPoint copied = Forward(*hotCopy, 0.35, 0.75);
    EXPECT_EQ(copied.X, first.X);
    EXPECT_EQ(copied.Y, first.Y);
    // A pole of the central line: with a northward central line, Q = 1 and
    // B dLon = pi/2 give U = -1.
    auto north = Make("HOT", Params(0, 0.8));
    auto& h = dynamic_cast<TGIS_ProjectionHotine&>(*north);
    const double e = static_cast<double>(north->Ellipsoid->E);
    const double t = std::pow(static_cast<double>(h.HE), 1 / static_cast<double>(h.HB));
    double lat = 0;
    for (int i = 0; i < 30; ++i)
        lat = kPi / 2 - 2 * std::atan(t * std::pow((1 - e * std::sin(lat)) / (1 + e * std::sin(lat)), e / 2));
    const double lon = static_cast<double>(h.Lambda0) + kPi / 2 / static_cast<double>(h.HB);
    EXPECT_EQ(ErrorOf([&] { Forward(*north, lon, lat); }), kNotSolvable);

    // Two points: the centre's meridian and the azimuth come from them, and
    // the second point's longitude moves within pi of the first.
    TGIS_ProjectionParameters two = Params(0, 45 * kDeg);
    two.LongitudeOfPoint1 = 170 * kDeg;
    two.LatitudeOfPoint1 = 40 * kDeg;
    two.LongitudeOfPoint2 = -170 * kDeg;
    two.LatitudeOfPoint2 = 50 * kDeg;
    auto ht2 = Make("HT2", two);
    EXPECT_NEAR(ht2->LongitudeOfPoint2, 190 * kDeg, 1e-12);
    EXPECT_EQ(ht2->CentralMeridian, static_cast<double>(dynamic_cast<TGIS_ProjectionHotine&>(*ht2).Lambda0));
    two.LongitudeOfPoint2 = 190 * kDeg;
    auto same = Make("HT2", two);
    EXPECT_NE(ht2->CentralMeridian, 0);
    EXPECT_NE(ht2->Azimuth, 0);
    EXPECT_NEAR(ht2->CentralMeridian, same->CentralMeridian, 1e-12);
    EXPECT_NEAR(ht2->Azimuth, same->Azimuth, 1e-12);
    const TGIS_ProjectionPoint mid = Forward(*ht2, 180 * kDeg, 45 * kDeg);
    const TGIS_ProjectionPoint back = Inverse(*ht2, mid.X, mid.Y);
    EXPECT_NEAR(std::fabs(back.X), kPi, 1e-9);
    EXPECT_NEAR(back.Y, 45 * kDeg, 1e-9);

    // New Zealand Map Grid: the origin both ways; SetUp changes nothing.
    auto nzmg = Make("NZMG");
    EXPECT_EQ(nzmg->Datum->Code, "GEO");
    const TGIS_ProjectionPoint o = Forward(*nzmg, 173 * kDeg, -41 * kDeg);
    EXPECT_NEAR(o.X, 2510000, 1e-6);
    EXPECT_NEAR(o.Y, 6023150, 1e-6);
    const TGIS_ProjectionPoint g = Inverse(*nzmg, 2510000, 6023150);
    EXPECT_NEAR(g.X, 173 * kDeg, 1e-12);
    EXPECT_NEAR(g.Y, -41 * kDeg, 1e-12);
    nzmg->SetUp(Params(1, 1, 5, 5));
    const TGIS_ProjectionPoint again = Forward(*nzmg, 173 * kDeg, -41 * kDeg);
    EXPECT_EQ(again.X, o.X);
    EXPECT_EQ(again.Y, o.Y);
    // Far outside the grid Newton's iteration finds nothing: no point at all.
    EXPECT_EQ(ErrorOf([&] { Inverse(*nzmg, 1e12, -1e12); }), kNotSolvable);
}

// NaN would pass every correction; it is refused by name.
TEST(LegacyProjectionCases, NaNIsRefused)
{
    BuildProjectionList();
    for (int i = 0; i < ProjectionList().Count(); ++i) {
        TGIS_ProjectionAbstract& prototype = *ProjectionList().Items(i);
        const std::string code = prototype.GetCode();
        if (code == "GED")
            continue; // passes its input through untouched
        SCOPED_TRACE(code);
        auto projection = prototype.Create();
        EXPECT_EQ(ErrorOf([&] { Forward(*projection, 0.1, NAN); }), "0210 Latitude NAN out of scope");
        EXPECT_EQ(ErrorOf([&] { Forward(*projection, NAN, 0.1); }), "0211 Longitude NAN out of scope");
        if (code == "GEC")
            continue; // the geocentric inverse takes any point
        const TGIS_ProjectionPoint xy = Forward(*projection, 0.1, 0.5);
        EXPECT_EQ(ErrorOf([&] { Inverse(*projection, NAN, xy.Y); }), "0215 Easting NAN out of scope");
        EXPECT_EQ(ErrorOf([&] { Inverse(*projection, xy.X, NAN); }), "0216 Northing NAN out of scope");
    }
}

// "MOL" near the poles, on WGS 84 and on the larger International
// ellipsoid: PROJ's map where its own steps are exact (to 89.99 degrees),
// and there and back within a millimetre on the ground up to the pole. The
// easting and northing windows follow the datum's sphere, where on the
// larger sphere they had cut the polar caps off (the inverse put them on
// the equator).
TEST(LegacyProjectionCases, MollweideNearThePoles)
{
    BuildProjectionList();
    for (const char* datum : {"WGE", "EUR-M"}) {
        SCOPED_TRACE(datum);
        auto mol = Make("MOL", Params(20 * kDeg, 0, 1000, -2000));
        mol->SetDatum(GisDatumList().FindByCode(datum));
        const double ra = static_cast<double>(dynamic_cast<TGIS_ProjectionMollweide&>(*mol).Ra);
        std::vector<OracleRow> input;
        for (const double lat : {89.9, 89.99, -89.99, 89.999, 89.9999, -89.99999, 90.0})
            for (const double lon : {20.0, 30.0, -161.0, 199.0})
                input.push_back({lon, lat, 0});
        char proj[128];
        std::snprintf(proj, sizeof proj, "+proj=moll +lon_0=20 +x_0=1000 +y_0=-2000 +R=%.9f", ra);
        const std::vector<OracleRow> expected = ProjOracle(proj, input);
        for (size_t i = 0; i < input.size(); ++i) {
            SCOPED_TRACE(std::to_string(input[i][0]) + " " + std::to_string(input[i][1]));
            const double lon = input[i][0] * kDeg;
            const double lat = input[i][1] * kDeg;
            mol->Warning.clear();
            const TGIS_ProjectionPoint xy = Forward(*mol, lon, lat);
            EXPECT_EQ(mol->Warning, "");
            if (std::fabs(input[i][1]) <= 89.99) {
                EXPECT_NEAR(xy.X, expected[i][0], 1e-3);
                EXPECT_NEAR(xy.Y, expected[i][1], 1e-3);
            }
            const TGIS_ProjectionPoint back = Inverse(*mol, xy.X, xy.Y);
            EXPECT_EQ(mol->Warning, "");
            const double dLon = std::remainder(back.X - lon, 2 * kPi) * std::cos(lat);
            EXPECT_LE(ra * std::hypot(back.Y - lat, dLon), 1e-3);
        }
    }
}
