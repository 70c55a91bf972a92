// Where the projections meet the edges of their formulas: beyond 90° from
// a transverse Mercator's meridian, at the poles of the double
// stereographic and Mollweide projections, next to Krovak's apex and the
// azimuthal equidistant centre; parameters that define no projection;
// inverse input off the map; and the geocentric round trip. PROJ's cct is
// the judge wherever it has the value.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs/crs_proj_conic.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs/crs_proj_regional.h"
#include "crs/crs_proj_stereographic.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs/crs_proj_world.h"
#include "crs_oracle.h"
#include "crs_test_support.h"
#include "kernel/gis_exception.h"
#include "platform/errors.h"
#include "projections/proj_oracle.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsEdges = CrsCatalogueTest;

// A datum of an ellipsoid whose b is a − 1 µm: its eccentricity is not 0,
// but below anything the formulas' tolerances see.
constexpr int kNearlySphereDatum = 990002;
void AddNearlySphere()
{
    CSEllipsoidList->Add(990001, "Nearly_Sphere", 6378137, 6378137 / 1e-6);
    CSDatumList->Add(kNearlySphereDatum, "D_Nearly_Sphere", 990001, 0);
}

// A projection of the class on the datum, set up with SetUp's changes to
// default parameters when there are any.
std::unique_ptr<TGIS_CSProjAbstract> MakeSetUp(const std::function<std::unique_ptr<TGIS_CSProjAbstract>()>& make,
                                               int datum, const std::function<void(TGIS_CSProjParameters&)>& setUp)
{
    std::unique_ptr<TGIS_CSProjAbstract> proj = make();
    proj->SetDatum(CSDatumList->ByCode(datum));
    if (setUp) {
        TGIS_CSProjParameters p;
        setUp(p);
        proj->SetUp(p);
    }
    return proj;
}

struct EdgeCase {
    std::string Label;
    std::function<std::unique_ptr<TGIS_CSProjAbstract>()> Make;
    int Datum;
    std::function<void(TGIS_CSProjParameters&)> SetUp; // none: the class defaults
    std::string Proj;
    std::vector<std::array<double, 2>> Points; // degrees
    double Tolerance;                          // metres, on the map and on the ground
};

// Ground distance between two geodetic points in radians, on a sphere of
// the semi-major axis: the tolerance of an inverse is the one of its map.
double Ground(double lon1, double lat1, double lon2, double lat2, double a)
{
    const double dlon = std::remainder(lon1 - lon2, 2 * std::numbers::pi);
    return a * std::hypot(lat1 - lat2, dlon * std::cos(0.5 * (lat1 + lat2)));
}

// Forward against cct, the inverse of cct's coordinates against the point
// itself, and the round trip, each within the case's tolerance in metres.
void RunEdgeCases(const std::vector<EdgeCase>& cases)
{
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TGIS_CSProjAbstract> proj = MakeSetUp(c.Make, c.Datum, c.SetUp);
        const double a = static_cast<double>(proj->Datum()->Ellipsoid->SemiMajor);
        std::vector<OracleRow> input;
        for (const auto& p : c.Points)
            input.push_back({p[0], p[1], 0});
        const std::vector<OracleRow> expected = ProjOracle(c.Proj, input);
        for (size_t i = 0; i < input.size(); ++i) {
            const double lon = input[i][0] * kDeg;
            const double lat = input[i][1] * kDeg;
            const std::string at = std::to_string(input[i][0]) + " " + std::to_string(input[i][1]);
            ASSERT_FALSE(std::isnan(expected[i][0])) << "PROJ has no value at " << at;
            const TGIS_Point xy = proj->Project({lon, lat});
            EXPECT_EQ(proj->ErrorNumber, 0) << "forward of " << at;
            EXPECT_NEAR(xy.X, expected[i][0], c.Tolerance) << "x of " << at;
            EXPECT_NEAR(xy.Y, expected[i][1], c.Tolerance) << "y of " << at;
            const TGIS_Point inverse = proj->Unproject({expected[i][0], expected[i][1]});
            EXPECT_EQ(proj->ErrorNumber, 0) << "inverse of " << at;
            EXPECT_LE(Ground(inverse.X, inverse.Y, lon, lat, a), c.Tolerance) << "inverse of " << at;
            const TGIS_Point back = proj->Unproject(xy);
            EXPECT_EQ(proj->ErrorNumber, 0) << "round trip of " << at;
            EXPECT_LE(Ground(back.X, back.Y, lon, lat, a), c.Tolerance) << "round trip of " << at;
        }
    }
}

TGIS_CSProjParameters& Origin(TGIS_CSProjParameters& p, double lon0, double lat0)
{
    p.CentralMeridian = lon0 * kDeg;
    p.LatitudeOfOrigin = lat0 * kDeg;
    return p;
}

// On a sphere the transverse Mercator's northing runs on past the pole of
// the central meridian to ±πR at 180° from it; beyond 90° the angle of
// acos(−1) is π, where 0 folded the map back onto its middle.
TEST_F(CrsEdges, SphericalTransverseMercatorBeyondNinetyDegrees)
{
    RunEdgeCases({
        {"tmerc sphere",
         CrsMake<TGIS_CSProjTransverseMercator>(),
         6035,
         nullptr,
         "+proj=tmerc +R=6371000",
         {{150, 0}, {-150, 0}, {179, 0}, {150, 10}, {150, -10}, {120, -30}, {100, 0}, {-95, 45}, {30, 0}},
         1e-3},
        {"tmerc sphere, origin",
         CrsMake<TGIS_CSProjTransverseMercator>(),
         6035,
         [](TGIS_CSProjParameters& p) { Origin(p, 10, 20).ScaleFactor = 0.9996; },
         "+proj=tmerc +lon_0=10 +lat_0=20 +k=0.9996 +R=6371000",
         {{160, 0}, {-140, 0}, {170, -5}, {130, 40}},
         1e-3},
    });
}

// The double stereographic projection at either pole: K in log form was
// −∞ − (−∞) at the south pole, and every point failed there.
TEST_F(CrsEdges, DoubleStereographicAtBothPoles)
{
    const std::vector<std::array<double, 2>> south = {{10, -80},  {-120, -60}, {45, -89.999},
                                                      {170, -30}, {-179, -89}, {90, -10}};
    std::vector<std::array<double, 2>> north;
    for (const auto& p : south)
        north.push_back({p[0], -p[1]});
    const auto polar = [](double lat0) {
        return [lat0](TGIS_CSProjParameters& p) {
            Origin(p, 15, lat0).ScaleFactor = 0.9999;
            p.FalseEasting = 2000000;
            p.FalseNorthing = 1000000;
        };
    };
    const std::string rest = " +lon_0=15 +k=0.9999 +x_0=2000000 +y_0=1000000 " + CrsProjEllipsoid(6030);
    RunEdgeCases({
        {"sterea south pole", CrsMake<TGIS_CSProjDoubleStereographic>(), 6030, polar(-90),
         "+proj=sterea +lat_0=-90" + rest, south, 1e-3},
        {"sterea north pole", CrsMake<TGIS_CSProjDoubleStereographic>(), 6030, polar(90),
         "+proj=sterea +lat_0=90" + rest, north, 1e-3},
    });
}

// Mollweide within a few degrees of the poles, where Newton's steps in the
// auxiliary angle crawled and were cut off at the pole's y: the map stays
// within a millimetre of PROJ's everywhere down to 89.99°.
TEST_F(CrsEdges, MollweideNearThePoles)
{
    const std::vector<std::array<double, 2>> points = {
        {0, 89.99},   {30, 89.99}, {-170, 89.99}, {10, -89.99}, {179, 88.7}, {-60, 87},   {120, 89.5},
        {-45, -85.5}, {100, 85.4}, {-179.9, 80},  {150, -89.9}, {60, 45},    {-120, -20}, {5, 89.95}};
    RunEdgeCases({
        {"moll", CrsMake<TGIS_CSProjMollweide>(), 6030, nullptr, "+proj=moll +R=6378137", points, 1e-3},
        {"moll origin", CrsMake<TGIS_CSProjMollweide>(), 6035,
         [](TGIS_CSProjParameters& p) {
             Origin(p, -30, 0);
             p.FalseEasting = 100;
             p.FalseNorthing = -200;
         },
         "+proj=moll +lon_0=-30 +x_0=100 +y_0=-200 +R=6371000", points, 1e-3},
        {"wag4", CrsMake<TGIS_CSProjWagner_IV>(), 6030, nullptr, "+proj=wag4 +R=6378137", points, 1e-3},
    });
}

// Closer to the poles PROJ's own Newton steps in θ lose the remainder to
// rounding (4 cm at 89.9999°). The judge there is θ + sin θ = π·sin φ
// bisected in extended precision, which leaves below 1e-5 m.
TEST_F(CrsEdges, MollweideAtThePoles)
{
    TGIS_CSProjMollweide moll(0, "moll");
    const long double pi = std::numbers::pi_v<long double>;
    const long double a = 6378137;
    const long double cx = 2 * std::sqrt(2.0L) / pi;
    const long double cy = std::sqrt(2.0L);
    for (const double lat : {89.999, 89.9999, 89.99999, 90.0, -89.9995, -90.0}) {
        for (const double lon : {0.0, 30.0, -170.0, 180.0}) {
            SCOPED_TRACE(std::to_string(lon) + " " + std::to_string(lat));
            const long double phi = lat * (pi / 180);
            const long double k = pi * std::sin(phi);
            long double lo = -pi;
            long double hi = pi;
            for (int i = 0; i < 200; ++i) {
                const long double mid = (lo + hi) / 2;
                (mid + std::sin(mid) < k ? lo : hi) = mid;
            }
            const long double theta = std::fabs(lat) == 90 ? std::copysign(pi, phi) : (lo + hi) / 2;
            const TGIS_Point xy = moll.Project({lon * kDeg, lat * kDeg});
            EXPECT_EQ(moll.ErrorNumber, 0);
            EXPECT_NEAR(xy.X, static_cast<double>(a * cx * (lon * (pi / 180)) * std::cos(theta / 2)), 1e-3);
            EXPECT_NEAR(xy.Y, static_cast<double>(a * cy * std::sin(theta / 2)), 1e-3);
        }
    }
}

// Next to the apex of Krovak's cone, (0, 0), on every side of it. PROJ's
// inverse is the judge of both directions: its forward folds the points
// beyond the apex back, as this one's did (12 m off at 200 m), and lost up
// to 2 cm to rounding before the fold.
TEST_F(CrsEdges, KrovakNextToTheApex)
{
    TGIS_CSProjKrovak krovak(0, "krovak");
    krovak.SetDatum(CSDatumList->ByCode(6156));
    const double a = static_cast<double>(krovak.Datum()->Ellipsoid->SemiMajor);
    // The apex itself, then every side but the wedge behind it, ±3.6°
    // about (0, −r), which the unrolled cone does not cover
    // (InverseInputOffTheMapIsRefused).
    std::vector<OracleRow> plane = {{0, 0, 0}};
    for (const double r : {1.0, 50.0, 200.0, 1000.0, 30000.0})
        for (double angle = -176; angle <= 176; angle += 8)
            plane.push_back({r * std::sin(angle * kDeg), r * std::cos(angle * kDeg), 0});
    const std::vector<OracleRow> geodetic =
        ProjOracle("+proj=krovak +czech +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 " +
                       CrsProjEllipsoid(6156),
                   plane, true);
    for (size_t i = 0; i < plane.size(); ++i) {
        SCOPED_TRACE(std::to_string(plane[i][0]) + " " + std::to_string(plane[i][1]));
        const double lon = geodetic[i][0] * kDeg;
        const double lat = geodetic[i][1] * kDeg;
        const TGIS_Point ll = krovak.Unproject({plane[i][0], plane[i][1]});
        EXPECT_EQ(krovak.ErrorNumber, 0);
        EXPECT_LE(Ground(ll.X, ll.Y, lon, lat, a), 1e-3) << "inverse";
        const TGIS_Point xy = krovak.Project({lon, lat});
        EXPECT_EQ(krovak.ErrorNumber, 0);
        EXPECT_LE(std::hypot(xy.X - plane[i][0], xy.Y - plane[i][1]), 1e-3) << "forward";
        const TGIS_Point back = krovak.Project(ll);
        EXPECT_LE(std::hypot(back.X - plane[i][0], back.Y - plane[i][1]), 1e-3) << "round trip";
    }
    // The apex is one point whatever the signs of its zeros: atan2 of a
    // negative zero is ±π, the wedge no point owns.
    for (const double x : {0.0, -0.0})
        for (const double y : {0.0, -0.0}) {
            SCOPED_TRACE(std::string(std::signbit(x) ? "-0 " : "+0 ") + (std::signbit(y) ? "-0" : "+0"));
            const TGIS_Point ll = krovak.Unproject({x, y});
            EXPECT_EQ(krovak.ErrorNumber, 0);
            EXPECT_LE(Ground(ll.X, ll.Y, geodetic[0][0] * kDeg, geodetic[0][1] * kDeg, a), 1e-3);
        }
}

// The azimuthal equidistant projection next to its centre and on an
// ellipsoid too close to a sphere for the series' terms: continuous down
// to the centre itself.
TEST_F(CrsEdges, AzimuthalEquidistantNextToItsCentre)
{
    AddNearlySphere();
    const std::vector<std::array<double, 2>> near = {
        {10.000001, 45.000001}, {10, 45.0000001}, {10.00001, 45}, {9.9999999, 44.9999999},
        {10.001, 45.002},       {10, 45},         {12, 47}};
    // On the sphere the whole globe but the antipode; the ellipsoid's series
    // holds near the centre only.
    std::vector<std::array<double, 2>> far = near;
    far.insert(far.end(), {{-150, -30}, {-170, -44.9}, {100, 0}});
    const auto oblique = [](TGIS_CSProjParameters& p) { Origin(p, 10, 45); };
    std::vector<std::array<double, 2>> equatorNear = {{1e-6, 1e-6}, {0, 1e-7}, {2e-5, 0}, {5, -3}};
    RunEdgeCases({
        {"aeqd sphere", CrsMake<TGIS_CSProjAzimuthalEquidistant>(), 6035, oblique,
         "+proj=aeqd +lon_0=10 +lat_0=45 +R=6371000", far, 1e-3},
        {"aeqd sphere equatorial", CrsMake<TGIS_CSProjAzimuthalEquidistant>(), 6035, nullptr, "+proj=aeqd +R=6371000",
         equatorNear, 1e-3},
        {"aeqd b = a - 1 um", CrsMake<TGIS_CSProjAzimuthalEquidistant>(), kNearlySphereDatum, oblique,
         "+proj=aeqd +lon_0=10 +lat_0=45 +a=6378137 +b=6378136.999999", near, 1e-3},
    });
}

// What SetUp would give a class that keeps its parameters as they are.
TGIS_CSProjParameters OwnParameters(const TGIS_CSProjAbstract& proj)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = proj.CentralMeridian;
    p.LatitudeOfOrigin = proj.LatitudeOfOrigin;
    p.FalseEasting = proj.FalseEasting;
    p.FalseNorthing = proj.FalseNorthing;
    p.StandardParallel_1 = proj.StandardParallel_1;
    p.StandardParallel_2 = proj.StandardParallel_2;
    p.Zone = proj.Zone;
    p.ScaleFactor = proj.ScaleFactor;
    p.LongitudeOfCenter = proj.LongitudeOfCenter;
    p.LatitudeOfCenter = proj.LatitudeOfCenter;
    p.Azimuth = proj.Azimuth;
    p.LongitudeOfPoint_1 = proj.LongitudeOfPoint_1;
    p.LatitudeOfPoint_1 = proj.LatitudeOfPoint_1;
    p.LongitudeOfPoint_2 = proj.LongitudeOfPoint_2;
    p.LatitudeOfPoint_2 = proj.LatitudeOfPoint_2;
    p.ExtraParameter_1 = proj.ExtraParameter_1;
    p.ExtraParameter_2 = proj.ExtraParameter_2;
    p.ExtraParameter_3 = proj.ExtraParameter_3;
    return p;
}

struct RefusedCase {
    std::string Label;
    std::function<std::unique_ptr<TGIS_CSProjAbstract>()> Make;
    int Datum;
    std::function<void(TGIS_CSProjParameters&)> SetUp; // applied to the class's own parameters
    int ErrorNumber;
};

// Parameters that define no projection are refused by Prepare: every later
// operation fails with the number and (1e300, 1e300). The same object with
// its class's own parameters on WGS 84 projects, so each refusal is the
// parameter's.
TEST_F(CrsEdges, ParametersThatDefineNoProjectionAreRefused)
{
    const auto latOrigin = [](double deg) {
        return [deg](TGIS_CSProjParameters& p) { p.LatitudeOfOrigin = deg * kDeg; };
    };
    const auto parallels = [](double sp1, double sp2) {
        return [sp1, sp2](TGIS_CSProjParameters& p) {
            p.StandardParallel_1 = sp1 * kDeg;
            p.StandardParallel_2 = sp2 * kDeg;
        };
    };
    const auto latCenter = [](double deg) {
        return [deg](TGIS_CSProjParameters& p) { p.LatitudeOfCenter = deg * kDeg; };
    };
    const std::vector<RefusedCase> cases = {
        {"tmerc latitude of origin 91°", CrsMake<TGIS_CSProjTransverseMercator>(), 6030, latOrigin(91), -14},
        {"tmerc latitude of origin 900°", CrsMake<TGIS_CSProjTransverseMercator>(), 6030, latOrigin(900), -14},
        {"laea latitude of origin -91°", CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(), 6030, latOrigin(-91), -14},
        {"stere latitude of origin NaN", CrsMake<TGIS_CSProjStereographic>(), 6030, latOrigin(NAN), -14},
        {"merc latitude of origin 900°", CrsMake<TGIS_CSProjMercator>(), 6030, latOrigin(900), -14},
        {"lcc standard parallel 91°", CrsMake<TGIS_CSProjLambertConformalConic>(), 6030, parallels(91, 60), -22},
        {"lcc standard parallel 900°", CrsMake<TGIS_CSProjLambertConformalConic>(), 6030, parallels(30, 900), -22},
        {"lcc standard parallel at the north pole", CrsMake<TGIS_CSProjLambertConformalConic>(), 6030,
         parallels(90, 60), -22},
        {"lcc tangent at the south pole", CrsMake<TGIS_CSProjLambertConformalConic>(), 6035, parallels(-90, -90), -22},
        {"aea standard parallel 900°", CrsMake<TGIS_CSProjAlbers>(), 6030, parallels(30, 900), -22},
        {"eqdc standard parallel -91°", CrsMake<TGIS_CSProjEquidistantConic>(), 6030, parallels(-91, 30), -22},
        {"cea latitude of true scale 450°", CrsMake<TGIS_CSProjEqualAreaCylindrical>(), 6030, parallels(450, 0), -24},
        {"eqc latitude of true scale 450°", CrsMake<TGIS_CSProjPlateCarree>(), 6030, parallels(450, 0), -24},
        {"polar stere latitude of true scale 100°", CrsMake<TGIS_CSProjPolarStereographic>(), 6030,
         [](TGIS_CSProjParameters& p) {
             p.LatitudeOfOrigin = 90 * kDeg;
             p.StandardParallel_1 = 100 * kDeg;
         },
         -24},
        {"omerc latitude of centre 91°", CrsMake<TGIS_CSProjHotineObliqueMercatorAzimuthCenter>(), 6030,
         [](TGIS_CSProjParameters& p) {
             p.LatitudeOfCenter = 91 * kDeg;
             p.Azimuth = 30 * kDeg;
         },
         -33},
        {"omerc two points, latitude 91°", CrsMake<TGIS_CSProjHotineObliqueMercatorTwoPoint>(), 6030,
         [](TGIS_CSProjParameters& p) {
             p.LatitudeOfOrigin = 45 * kDeg;
             p.LongitudeOfPoint_1 = -10 * kDeg;
             p.LatitudeOfPoint_1 = 91 * kDeg;
             p.LongitudeOfPoint_2 = 20 * kDeg;
             p.LatitudeOfPoint_2 = 40 * kDeg;
         },
         -33},
        {"krovak latitude of centre -90°", CrsMake<TGIS_CSProjKrovak>(), 6156, latCenter(-90), -14},
        {"krovak latitude of centre 91°", CrsMake<TGIS_CSProjKrovak>(), 6156, latCenter(91), -14},
        {"utm on a sphere", CrsMake<TGIS_CSProjUniversalTransverseMercator>(), 6035,
         [](TGIS_CSProjParameters& p) { p.Zone = 34; }, -34},
        {"ups on a sphere", CrsMake<TGIS_CSProjUniversalPolarStereographic>(), 6035,
         [](TGIS_CSProjParameters& p) { p.LatitudeOfOrigin = -1; }, -34},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TGIS_CSProjAbstract> proj = c.Make();
        TGIS_CSProjParameters p = OwnParameters(*proj);
        proj->SetDatum(CSDatumList->ByCode(c.Datum));
        c.SetUp(p);
        proj->SetUp(p);
        for (int op = 0; op < 2; ++op) {
            const TGIS_Point out = op == 0 ? proj->Project({20 * kDeg, 50 * kDeg}) : proj->Unproject({1000, 2000});
            EXPECT_EQ(proj->ErrorNumber, c.ErrorNumber) << (op == 0 ? "forward" : "inverse");
            EXPECT_EQ(out.X, 1e300);
            EXPECT_EQ(out.Y, 1e300);
        }
        // The class's own parameters on WGS 84 again: the refusal goes with
        // the parameter.
        std::unique_ptr<TGIS_CSProjAbstract> good = c.Make();
        TGIS_CSProjParameters q = OwnParameters(*good);
        if (good->ParameterSet & CSProjParameterBit(csZone))
            q.Zone = 34;
        proj->SetDatum(CSDatumList->ByCode(6030));
        proj->SetUp(q);
        proj->Project({20 * kDeg, 50 * kDeg});
        EXPECT_EQ(proj->ErrorNumber, 0) << "with the class's own parameters";
    }
}

// Ellipsoids with b ≤ 0 or e² outside [0, 1) are not made: a catalogue
// entry or a definition found by its fields would otherwise carry them
// into every conversion.
TEST_F(CrsEdges, EllipsoidsThatAreNoEllipsoidsAreRefused)
{
    struct Row {
        double SemiMajor;
        double InverseFlattening;
        bool Made;
    };
    const Row rows[] = {
        {6378137, 298.257223563, true}, {6371000, 0, true},          {6378137, 1.0000001, true}, {6378137, 1, false},
        {6378137, 0.5, false},          {6378137, 0.999, false},     {6378137, -300, false},     {6378137, NAN, false},
        {INFINITY, 298, false},         {6378137, -INFINITY, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.SemiMajor) + " " + std::to_string(r.InverseFlattening));
        if (r.Made) {
            const TGIS_CSEllipsoid e(1, "E", r.SemiMajor, r.InverseFlattening);
            EXPECT_GT(e.SemiMinor, 0);
            EXPECT_GE(e.Eccentricity2, 0);
            EXPECT_LT(e.Eccentricity2, 1);
        } else {
            try {
                TGIS_CSEllipsoid(1, "E", r.SemiMajor, r.InverseFlattening);
                ADD_FAILURE() << "made";
            } catch (const EGIS_Exception& x) {
                EXPECT_NE(std::string(x.what()).find("0110 Invalid parameter"), std::string::npos) << x.what();
            }
            EXPECT_THROW(CSEllipsoidList->FindOrAdd(0, "Not_An_Ellipsoid", r.SemiMajor, r.InverseFlattening),
                         EGIS_Exception);
            EXPECT_EQ(CSEllipsoidList->ByName("Not_An_Ellipsoid"), nullptr);
        }
    }
    EXPECT_THROW(TGIS_CSEllipsoid(1, "E", 0, 298), EAssertionFailed);
}

struct DomainCase {
    std::string Label;
    std::function<std::unique_ptr<TGIS_CSProjAbstract>()> Make;
    int Datum;
    std::function<void(TGIS_CSProjParameters&)> SetUp;
    std::array<double, 2> Point; // metres
    bool OnTheMap;
};

// Inverse input off the map fails with −20 and (1e300, 1e300), where it
// came back as some point of the map's edge; a point just inside answers.
TEST_F(CrsEdges, InverseInputOffTheMapIsRefused)
{
    const double a = 6378137;
    const auto polar = [](TGIS_CSProjParameters& p) { p.LatitudeOfOrigin = 90 * kDeg; };
    const std::vector<DomainCase> cases = {
        {"ortho beyond the disc", CrsMake<TGIS_CSProjOrthographic>(), 6030, nullptr, {1.001 * a, 0}, false},
        {"ortho inside the disc", CrsMake<TGIS_CSProjOrthographic>(), 6030, nullptr, {0.999 * a, 0}, true},
        {"ortho polar beyond the disc", CrsMake<TGIS_CSProjOrthographic>(), 6030, polar, {4.6e6, -4.6e6}, false},
        {"laea x 13000 km", CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(), 6030, nullptr, {13e6, 0}, false},
        {"laea x 12700 km", CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(), 6030, nullptr, {12.7e6, 0}, true},
        {"laea oblique beyond",
         CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(),
         6030,
         [](TGIS_CSProjParameters& p) { Origin(p, 10, 52); },
         {-9e6, 9.5e6},
         false},
        {"laea sphere beyond", CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(), 6035, nullptr, {0, -12.75e6}, false},
        {"robin x 17250 km", CrsMake<TGIS_CSProjRobinson>(), 6030, nullptr, {17.25e6, 0}, false},
        {"robin x -17250 km", CrsMake<TGIS_CSProjRobinson>(), 6030, nullptr, {-17.25e6, 1e6}, false},
        {"robin x 17000 km", CrsMake<TGIS_CSProjRobinson>(), 6030, nullptr, {17e6, 0}, true},
        {"robin above the pole", CrsMake<TGIS_CSProjRobinson>(), 6030, nullptr, {0, 8.7e6}, false},
        {"tmerc -1e200", CrsMake<TGIS_CSProjTransverseMercator>(), 6030, nullptr, {0, -1e200}, false},
        {"tmerc x 1e200", CrsMake<TGIS_CSProjTransverseMercator>(), 6030, nullptr, {1e200, 0}, false},
        {"tmerc sphere -1e200", CrsMake<TGIS_CSProjTransverseMercator>(), 6035, nullptr, {0, -1e200}, false},
        {"tmerc 9000 km", CrsMake<TGIS_CSProjTransverseMercator>(), 6030, nullptr, {100000, -9e6}, true},
        {"krovak behind the apex", CrsMake<TGIS_CSProjKrovak>(), 6156, nullptr, {0, -200}, false},
        {"krovak beside the apex", CrsMake<TGIS_CSProjKrovak>(), 6156, nullptr, {200, -10}, true},
    };
    for (const DomainCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TGIS_CSProjAbstract> proj = MakeSetUp(c.Make, c.Datum, c.SetUp);
        const TGIS_Point out = proj->Unproject({c.Point[0], c.Point[1]});
        if (c.OnTheMap) {
            EXPECT_EQ(proj->ErrorNumber, 0);
            // And it is the point that projects there.
            const TGIS_Point xy = proj->Project(out);
            EXPECT_NEAR(xy.X, c.Point[0], 1e-3);
            EXPECT_NEAR(xy.Y, c.Point[1], 1e-3);
        } else {
            EXPECT_EQ(proj->ErrorNumber, -20);
            EXPECT_EQ(out.X, 1e300);
            EXPECT_EQ(out.Y, 1e300);
        }
    }
}

// Geodetic to geocentric and back on WGS 84 against PROJ's cart, and the
// round trips both ways within 0.1 mm, where Toms' method alone lost up to
// 7 mm of height.
TEST_F(CrsEdges, GeocentricRoundTripWithinATenthOfAMillimetre)
{
    const TGIS_CSEllipsoid& wgs = *CSEllipsoidList->ByCode(7030);
    std::vector<OracleRow> geodetic;
    for (const double lat : {0.0, 1e-9, 12.5, 45.0, 60.0, 67.4, 67.5, 67.6, 80.0, 89.99, 90.0, -30.0, -67.5, -89.9})
        for (const double h : {-10000.0, -100.0, 0.0, 250.0, 10000.0})
            geodetic.push_back({std::remainder(lat * 3.7 - 170, 360.0), lat, h});
    const std::vector<OracleRow> cart = ProjOracle("+proj=cart " + CrsProjEllipsoid(6030), geodetic);
    for (size_t i = 0; i < geodetic.size(); ++i) {
        SCOPED_TRACE(std::to_string(geodetic[i][1]) + " " + std::to_string(geodetic[i][2]));
        const TGIS_Point3D in{geodetic[i][0] * kDeg, geodetic[i][1] * kDeg, geodetic[i][2], 7};
        TGIS_Point3D xyz{};
        wgs.ToGeocentric(in, xyz);
        EXPECT_NEAR(xyz.X, cart[i][0], 1e-4);
        EXPECT_NEAR(xyz.Y, cart[i][1], 1e-4);
        EXPECT_NEAR(xyz.Z, cart[i][2], 1e-4);
        TGIS_Point3D back{};
        wgs.ToGeodetic({cart[i][0], cart[i][1], cart[i][2], 0}, back);
        EXPECT_NEAR(back.Z, geodetic[i][2], 1e-4) << "height";
        EXPECT_LE(Ground(back.X, back.Y, in.X, in.Y, 6378137), 1e-4) << "position";
        TGIS_Point3D again{};
        wgs.ToGeocentric(back, again);
        EXPECT_LE(std::hypot(again.X - xyz.X, again.Y - xyz.Y, again.Z - xyz.Z), 1e-4) << "round trip";
    }
}

} // namespace
