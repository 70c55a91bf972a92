/*
 * Tests four projections made for particular regions: Krovak, the bipolar conic, Laborde for
 * Madagascar and the polyconic of the International Map of the World. A table first compares them
 * with PROJ, and rows where the two differ on purpose carry the reason instead of a PROJ string.
 * Further tests then check a published Krovak example, its axis scales and rotation, and the
 * limits at which the others refuse to compute. Several of these reuse one projection or parameter
 * object, so each step builds on the state left by the one before.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_regional.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CrsRegional = CrsCatalogueTest;

// Gives radians from degrees, minutes and seconds: Dms(50, 12, 32.442) is 50.2090117°. The parts
// are simply added, so a negative angle needs the sign on all three.
double Dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * kDeg; }

TEST_F(CrsRegional, AgreesWithProj)
{
    const std::vector<std::array<double, 2>> czech = {{12.5, 48.6}, {14.42, 50.08}, {16.61, 49.2}, {18.3, 49.8},
                                                      {22.2, 48.9}, {15, 51},       {24.83, 49.5}, {13, 50.3}};
    const std::vector<std::array<double, 2>> americas = {{-100, 40}, {-60, -10}, {-120, 55}, {-45, -30},
                                                         {-140, 60}, {-65, -50}, {-110, 30}, {-70, -20}};
    // Near the line between the two cones, where the correction by α
    // applies and this forward takes Snyder's tangent that PROJ's leaves out.
    const std::vector<std::array<double, 2>> junction = {{-75, 5}, {-80, 20}, {-90, -5}};
    // Eighteen points around a centre given in degrees. The offsets are uneven, so an error that
    // is symmetric about the centre does not cancel out.
    const auto sheet = [](double lon0, double lat0) {
        std::vector<std::array<double, 2>> points;
        for (const double dl : {-3.0, -1.0, 0.0, 0.5, 2.0, 5.0})
            for (const double df : {-1.5, 0.3, 2.5})
                points.push_back({lon0 + dl, lat0 + df});
        return points;
    };
    // The latitude of origin chooses the sheet, whose two parallels the PROJ strings below name
    // outright: 50 goes with 48 and 52, 1 with 0 and 4.
    const auto imwSetUp = [](double lon0, double lat0) {
        TGIS_CSProjParameters p = CrsOrigin(lon0, 500, -700);
        p.LatitudeOfOrigin = lat0 * kDeg;
        return p;
    };
    const std::string imwOrigin = " +x_0=500 +y_0=-700 +ellps=WGS84";
    // No latitude is set, because Laborde's is fixed at π/4. The PROJ string has to say +lat_0=45
    // itself.
    TGIS_CSProjParameters labrd = CrsOrigin(46.43722916666667, 400000, 800000);
    // The order counts: rows 1, 4, 5 and 6 are addressed singly below, and everything from 7 on is
    // taken to be IMW.
    std::vector<CrsOracleRow> rows = {
        CrsRow("krovak", CrsMake<TGIS_CSProjKrovak>(), 6156, std::nullopt,
               "+proj=krovak +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 +czech " +
                   CrsProjEllipsoid(6156),
               czech),
        CrsRow("krovak WGS 84", CrsMake<TGIS_CSProjKrovak>(), 6030, std::nullopt, "", czech),
        CrsRow("bipc", CrsMake<TGIS_CSProjBipolarConic>(), 6030, std::nullopt, "+proj=bipc +ns +R=6378137", americas),
        CrsRow("bipc origin", CrsMake<TGIS_CSProjBipolarConic>(), 6030, CrsOrigin(0, 1000, -2000),
               "+proj=bipc +ns +x_0=1000 +y_0=-2000 +R=6378137", americas),
        CrsRow("bipc junction", CrsMake<TGIS_CSProjBipolarConic>(), 6030, std::nullopt, "", junction),
        CrsRow("labrd sphere", CrsMake<TGIS_CSProjLabordeMadagaskar>(), 6035, labrd,
               "+proj=labrd +lat_0=45 +azi=28.64788975654116 +lon_0=46.43722916666667 +x_0=400000 +y_0=800000 "
               "+R=6371000",
               sheet(46, 44)),
        CrsRow("labrd WGS 84", CrsMake<TGIS_CSProjLabordeMadagaskar>(), 6030, labrd, "", sheet(46, 44)),
        CrsRow("imw_p", CrsMake<TGIS_CSProjInternationalMapWorldPolyconic>(), 6030, imwSetUp(10, 50),
               "+proj=imw_p +lat_1=48 +lat_2=52 +lon_0=10" + imwOrigin, sheet(10, 50)),
        CrsRow("imw_p south", CrsMake<TGIS_CSProjInternationalMapWorldPolyconic>(), 6030, imwSetUp(-60, -30),
               "+proj=imw_p +lat_1=-32 +lat_2=-28 +lon_0=-60" + imwOrigin, sheet(-60, -30)),
        CrsRow("imw_p equator", CrsMake<TGIS_CSProjInternationalMapWorldPolyconic>(), 6030, imwSetUp(20, 1),
               "+proj=imw_p +lat_1=0 +lat_2=4 +lon_0=20" + imwOrigin, sheet(20, 2)),
        CrsRow("imw_p north", CrsMake<TGIS_CSProjInternationalMapWorldPolyconic>(), 6030, imwSetUp(100, 70),
               "+proj=imw_p +lat_1=68 +lat_2=72 +lon_0=100" + imwOrigin, sheet(100, 70)),
    };
    // Rows 1, 4 and 6 are the ones with an empty PROJ string, and each states here why.
    rows[1].Departure = "the default datum 6030 gives Krovak on WGS 84, which PROJ's krovak does not take";
    rows[4].Departure = "α with tanⁿ((R104 − z)/2), as the inverse has it: PROJ's forward leaves the tangent out";
    rows[6].Departure = "Laborde computes with es 0 but the datum's e and 1 − e²";
    for (CrsOracleRow& row : rows)
        row.InverseTolerance = 1e-8;
    // Laborde's inverse is a series, as PROJ's: good to 1e-6°. With the
    // mixed eccentricity the forward and the inverse series no longer quite
    // belong together: 2e-4° three degrees from the centre.
    rows[5].InverseTolerance = 1e-6;
    // On the ground 2e-4° of latitude is about 22 m, so this row shows rough agreement, not an
    // exact inverse.
    rows[6].InverseTolerance = 2e-4;
    // The IMW inverse settles to 1e-10 of the radius: 1e-8° or a little more.
    for (size_t i = 7; i < rows.size(); ++i)
        rows[i].InverseTolerance = 1e-7;
    RunCrsOracleRows(rows);
}

TEST_F(CrsRegional, Krovak)
{
    TGIS_CSProjKrovak krovak(0, "k");
    // The published example holds on this datum; without the call the projection would stay on its
    // default, 6030.
    krovak.SetDatum(CSDatumList->ByCode(6156));
    // The IOGP example (Guidance Note 7-2).
    const TGIS_Point p = krovak.Project({Dms(16, 50, 59.179), Dms(50, 12, 32.442)});
    EXPECT_NEAR(p.X, 568991.00, 0.01);
    EXPECT_NEAR(p.Y, 1050538.63, 0.01);
    // On the central meridian X vanishes at any latitude.
    EXPECT_NEAR(krovak.Project({24.83333333333333 * kDeg, 47 * kDeg}).X, 0, 1e-6);
    // The apex of the cone, (0, 0), is a point of the map: PROJ's own tests
    // read it as 24.833333333333° E 59.757598563058° N.
    const TGIS_Point apex = krovak.Unproject({0, 0});
    EXPECT_EQ(krovak.ErrorNumber, 0);
    EXPECT_NEAR(apex.X / kDeg, 24.833333333333, 1e-9);
    EXPECT_NEAR(apex.Y / kDeg, 59.757598563058, 1e-9);

    // Scales, then a rotation of 90°: (x, y) becomes (y, −x).
    TGIS_CSProjParameters q;
    // SetUp takes the whole set, so the values of the standard map are given again. What differs
    // from it is the extra parameters and the false easting.
    q.ScaleFactor = 0.9999;
    q.Azimuth = 30.28813975277778 * kDeg;
    q.LongitudeOfCenter = 24.83333333333333 * kDeg;
    q.LatitudeOfCenter = 49.5 * kDeg;
    q.ExtraParameter_1 = 2; // X scale: y
    q.ExtraParameter_2 = 3; // Y scale: x
    q.ExtraParameter_3 = 0;
    q.FalseEasting = 1e6; // not in its parameters
    krovak.SetUp(q);
    const TGIS_Point scaled = krovak.Project({Dms(16, 50, 59.179), Dms(50, 12, 32.442)});
    // The scales cross over: the X scale 2 doubles the Y of the result and the Y scale 3 triples
    // its X, giving about (1706973, 2101077).
    EXPECT_NEAR(scaled.X, 3 * p.X, 1e-6);
    EXPECT_NEAR(scaled.Y, 2 * p.Y, 1e-6);
    q.ExtraParameter_3 = 90 * kDeg;
    krovak.SetUp(q);
    const TGIS_Point turned = krovak.Project({Dms(16, 50, 59.179), Dms(50, 12, 32.442)});
    // The rotation acts on the scaled point, so the result is about (2101077, −1706973). Turning
    // first and scaling afterwards would give other numbers.
    EXPECT_NEAR(turned.X, scaled.Y, 1e-6);
    EXPECT_NEAR(turned.Y, -scaled.X, 1e-6);
    // The inverse has to undo the rotation as well as both scales.
    const TGIS_Point back = krovak.Unproject(turned);
    EXPECT_NEAR(back.X, Dms(16, 50, 59.179), 1e-12);
    EXPECT_NEAR(back.Y, Dms(50, 12, 32.442), 1e-12);
    // The pseudo standard parallel keeps its value although q does not set it, and the false
    // easting of 1e6 is ignored.
    EXPECT_EQ(krovak.PseudoStandardParallel_1, 78.5 * kDeg);
    EXPECT_EQ(krovak.FalseEasting, 0);
}

TEST_F(CrsRegional, EdgeCases)
{
    double v = 1 + 1e-11;
    EXPECT_TRUE(TGIS_CSProjBipolarConic::TakeCosine(v));
    EXPECT_EQ(v, 1);
    v = -1 - 1e-11;
    EXPECT_TRUE(TGIS_CSProjBipolarConic::TakeCosine(v));
    EXPECT_EQ(v, -1);
    // An excess of 1e-11 passes as rounding and one of 1e-9 does not, so the limit lies between
    // them.
    v = 1 + 1e-9;
    EXPECT_FALSE(TGIS_CSProjBipolarConic::TakeCosine(v));
    // Inside the range the argument itself is overwritten with its arc cosine, here π/3.
    v = 0.5;
    EXPECT_TRUE(TGIS_CSProjBipolarConic::TakeCosine(v));
    EXPECT_NEAR(v, std::acos(0.5), 1e-15);
    TGIS_CSProjBipolarConic bipc(0, "b");
    EXPECT_EQ(bipc.GetDescription(), "b of Western Hemisphere");
    // Both cones read back.
    for (const TGIS_Point ll : {TGIS_Point{-100 * kDeg, 40 * kDeg}, TGIS_Point{-60 * kDeg, -20 * kDeg}}) {
        const TGIS_Point back = bipc.Unproject(bipc.Project(ll));
        EXPECT_NEAR(back.X, ll.X, 1e-9);
        EXPECT_NEAR(back.Y, ll.Y, 1e-9);
    }

    // Laborde: the latitude of origin is always π/4.
    TGIS_CSProjLabordeMadagaskar labrd(0, "l");
    // Taken with the constructor's parameters, before SetUp, as the reference for the exact
    // comparison below.
    const TGIS_Point before = labrd.Project({0.2, 0.7});
    TGIS_CSProjParameters p;
    p.LatitudeOfOrigin = -0.3;
    labrd.SetUp(p);
    const TGIS_Point after = labrd.Project({0.2, 0.7});
    EXPECT_EQ(before.X, after.X);
    EXPECT_EQ(before.Y, after.Y);
    // The property still reports what was handed in, although the computation does not use it.
    EXPECT_EQ(labrd.LatitudeOfOrigin, -0.3);

    // IMW: the sheet of the latitude of origin; a sphere has no map.
    TGIS_CSProjInternationalMapWorldPolyconic imw(0, "i");
    // From here on p is reused and its latitude alone changes.
    p.LatitudeOfOrigin = 50 * kDeg;
    imw.SetUp(p);
    EXPECT_NEAR(imw.SouthernLatitude(), 48 * kDeg, 1e-15);
    EXPECT_NEAR(imw.NorthernLatitude(), 52 * kDeg, 1e-15);
    // Sheets are 4° high and start at multiples of 4, so just south of the equator the sheet is
    // −4° to 0°, not 0° to 4°.
    p.LatitudeOfOrigin = -1 * kDeg;
    imw.SetUp(p);
    EXPECT_NEAR(imw.SouthernLatitude(), -4 * kDeg, 1e-15);
    EXPECT_EQ(imw.NorthernLatitude(), 0);
    // In radians: latitude −0.02 is about −1.15°, within the sheet that has the equator as its
    // northern edge.
    const TGIS_Point ll{0.01, -0.02};
    const TGIS_Point back = imw.Unproject(imw.Project(ll));
    EXPECT_EQ(imw.ErrorNumber, 0);
    EXPECT_NEAR(back.X, ll.X, 1e-10);
    EXPECT_NEAR(back.Y, ll.Y, 1e-10);
    // By the same steps this sheet would run from 88° to 92°, past the pole. The error comes from
    // SetUp, before any point is projected.
    p.LatitudeOfOrigin = 89 * kDeg;
    imw.SetUp(p);
    EXPECT_EQ(imw.ErrorNumber, CSPROJ_ERR_LAT_1_OR_2);
    // Back to a valid sheet, so that the next failure comes from the far-off point and not from
    // the parameters.
    p.LatitudeOfOrigin = 50 * kDeg;
    imw.SetUp(p);
    EXPECT_EQ(imw.Unproject({1e9, -1e9}).X, 1e300);
    EXPECT_EQ(imw.ErrorNumber, CSPROJ_ERR_TOLERANCE);
    // SetUp is not called again: changing the datum is enough to make both directions fail.
    imw.SetDatum(CSDatumList->ByCode(6035));
    EXPECT_EQ(imw.Project({0, 0.9}).X, 1e300);
    EXPECT_EQ(imw.ErrorNumber, CSPROJ_ERR_ELLIPSOID_REQUIRED);
    EXPECT_EQ(imw.Unproject({0, 0}).X, 1e300);
    EXPECT_EQ(imw.ErrorNumber, CSPROJ_ERR_ELLIPSOID_REQUIRED);
}

} // namespace
