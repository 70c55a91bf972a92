/*
 * Compares thirty world map projections with PROJ on a common grid of points, forward and inverse,
 * then checks single values at the edges of some maps. The comparison is a table of rows, each
 * pairing a projection and its parameters with the PROJ string that should give the same map.
 * Tolerances and point sets are adjusted afterwards by row number, so the order of the table
 * matters. The edge cases build projections directly and read ErrorNumber after the call it
 * belongs to.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_pseudocylindrical.h"
#include "crs/crs_proj_world.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kA = 6378137;
constexpr double kPi = std::numbers::pi;

using CrsPseudocylindrical = CrsCatalogueTest;

TEST_F(CrsPseudocylindrical, AgreesWithProj)
{
    // Both describe the same shift, once as parameters and once as PROJ text, and have to be
    // changed together. Angles are in degrees here.
    const TGIS_CSProjParameters o = CrsOrigin(10, 1000, -2000);
    const std::string origin = CrsOriginProj();
    // Joins the two strings without a separator, so origin has to begin with a space. All rows run
    // on datum 6030.
    const auto row = [&](const char* label, auto make, const std::string& proj, const TGIS_CSProjParameters& setUp) {
        return CrsRow(label, make, 6030, setUp, proj + origin, CrsWorldPoints());
    };
    // Rows 3, 4, 28 and 29 are addressed by index below. Add a row at the end, or move those
    // indices with it.
    std::vector<CrsOracleRow> rows = {
        row("putp2", CrsMake<TGIS_CSProjPutninsP2>(), "+proj=putp2", o),
        row("putp3", CrsMake<TGIS_CSProjPutninsP3>(), "+proj=putp3", o),
        row("putp3p", CrsMake<TGIS_CSProjPutninsP3p>(), "+proj=putp3p", o),
        row("putp4p", CrsMake<TGIS_CSProjPutninsP4p>(), "+proj=putp4p", o),
        row("weren", CrsMake<TGIS_CSProjWerenskiold_I>(), "+proj=weren", o),
        row("putp5", CrsMake<TGIS_CSProjPutninsP5>(), "+proj=putp5", o),
        row("putp5p", CrsMake<TGIS_CSProjPutninsP5p>(), "+proj=putp5p", o),
        row("putp6", CrsMake<TGIS_CSProjPutninsP6>(), "+proj=putp6", o),
        row("putp6p", CrsMake<TGIS_CSProjPutninsP6p>(), "+proj=putp6p", o),
        row("mbtfpq", CrsMake<TGIS_CSProjFlatPolarQuartic>(), "+proj=mbtfpq", o),
        row("mbtfpp", CrsMake<TGIS_CSProjFlatPolarParabolic>(), "+proj=mbtfpp", o),
        row("mbt_fps", CrsMake<TGIS_CSProjFlatPolarSine2>(), "+proj=mbt_fps", o),
        row("kav5", CrsMake<TGIS_CSProjKavraisky_V>(), "+proj=kav5", o),
        row("qua_aut", CrsMake<TGIS_CSProjQuarticAuthalic>(), "+proj=qua_aut", o),
        row("mbt_s", CrsMake<TGIS_CSProjFlatPolarSine1>(), "+proj=mbt_s", o),
        row("fouc", CrsMake<TGIS_CSProjFoucautPseudocylindrical>(), "+proj=fouc", o),
        row("urmfps", CrsMake<TGIS_CSProjUrmaevFlatPolarSinusoidal>(), "+proj=urmfps +n=0.001", o),
        row("wag1", CrsMake<TGIS_CSProjWagner_I>(), "+proj=wag1", o),
        row("wag2", CrsMake<TGIS_CSProjWagner_II>(), "+proj=wag2", o),
        row("wag3", CrsMake<TGIS_CSProjWagner_III>(), "+proj=wag3 +lat_ts=35", CrsOrigin(10, 1000, -2000, 35)),
        row("wink1", CrsMake<TGIS_CSProjWinkel_I>(), "+proj=wink1 +lat_ts=35", CrsOrigin(10, 1000, -2000, 35)),
        row("boggs", CrsMake<TGIS_CSProjBoggsEumorphic>(), "+proj=boggs", o),
        row("collg", CrsMake<TGIS_CSProjCollignon>(), "+proj=collg", o),
        row("crast", CrsMake<TGIS_CSProjCrasterParabolic>(), "+proj=crast", o),
        row("fahey", CrsMake<TGIS_CSProjFahey>(), "+proj=fahey", o),
        row("fouc_s", CrsMake<TGIS_CSProjFoucautSinusoidal>(), "+proj=fouc_s +n=0.75", o),
        row("hatano", CrsMake<TGIS_CSProjHatano>(), "+proj=hatano", o),
        row("nell", CrsMake<TGIS_CSProjNell>(), "+proj=nell", o),
        row("nell_h", CrsMake<TGIS_CSProjNellHammer>(), "+proj=nell_h", o),
        row("goode", CrsMake<TGIS_CSProjGoodeHomolosine>(), "+proj=goode", o),
    };
    // Sets the common tolerance first; run after the exceptions below, it would overwrite them.
    for (CrsOracleRow& r : rows)
        r.InverseTolerance = 1e-7;
    // Their constants 0.883883476 and 1.13137085 are rounded reciprocals of
    // each other: the round trip is good to 3e-6° near the poles, as PROJ's.
    rows[3].InverseTolerance = rows[4].InverseTolerance = 5e-6;
    // Within a degree of a pole, Mollweide's ten Newton steps (Goode) and
    // PROJ's nine for the Nell-Hammer inverse (ours are ten) do not settle.
    std::vector<std::array<double, 2>> notPolar = CrsWorldPoints();
    // The second value is the latitude in degrees. Points at exactly 89° stay in.
    std::erase_if(notPolar, [](const auto& q) { return std::fabs(q[1]) > 89; });
    rows[28].Points = rows[29].Points = notPolar;
    RunCrsOracleRows(rows);
}

TEST_F(CrsPseudocylindrical, EdgeCases)
{
    // The Collignon pole reads back without error.
    TGIS_CSProjCollignon collg(0, "c");
    collg.SetUp(CrsOrigin(0, 0, 500));
    // The factor is √π, the height of the pole in units of the axis. The 500 is the false
    // northing, which the inverse has to take off again.
    const TGIS_Point pole = collg.Unproject({0, 1.7724538509055161 * kA + 500});
    EXPECT_EQ(collg.ErrorNumber, 0);
    EXPECT_NEAR(pole.Y, kPi / 2, 1e-9);
    // Five axes up is far above the pole at 1.77, so the inverse has to fail rather than clamp to
    // the pole.
    EXPECT_EQ(collg.Unproject({0, 5 * kA}).Y, 1e300);
    EXPECT_EQ(collg.ErrorNumber, CSPROJ_ERR_TOLERANCE);

    TGIS_CSProjFlatPolarQuartic mbtfpq(0, "q");
    EXPECT_EQ(mbtfpq.Unproject({0, 1.9 * kA}).Y, 1e300);
    EXPECT_EQ(mbtfpq.ErrorNumber, CSPROJ_ERR_TOLERANCE);
    EXPECT_EQ(mbtfpq.GetDescription(), "q (McBryde-Thomas)");
    // Hatano's map is not symmetric about the equator, so the southern edge gets a check of its
    // own.
    TGIS_CSProjHatano hatano(0, "h");
    EXPECT_EQ(hatano.Unproject({0, -1.95 * kA}).Y, 1e300);
    EXPECT_EQ(hatano.ErrorNumber, CSPROJ_ERR_TOLERANCE);

    TGIS_CSProjKavraisky_V kav5(0, "k");
    // 1e-12 radians is about 6 µm on the ground, much tighter than the 1e-7° allowed in the table.
    EXPECT_NEAR(kav5.Unproject(kav5.Project({0.2, 60 * kDeg})).Y, 60 * kDeg, 1e-12);

    // Goode: sinusoidal up to the limit, Mollweide lowered by 0.0528 beyond.
    TGIS_CSProjGoodeHomolosine goode(0, "g");
    // This is 40°44′ in radians. The limit itself still belongs to the sinusoidal part, where the
    // northing is latitude times axis: about 4,534,414 m.
    constexpr double limit = 0.7109307819790236;
    EXPECT_NEAR(goode.Project({0, limit}).Y, limit * kA, 1e-6);
    TGIS_CSProjMollweide moll(0, "m");
    // The shift is about 336,766 m. Its sign changes with the hemisphere, so both halves move
    // towards the equator.
    EXPECT_NEAR(goode.Project({0.3, 1}).Y, moll.Project({0.3, 1}).Y - 0.0528 * kA, 1e-6);
    EXPECT_NEAR(goode.Project({0.3, -1}).Y, moll.Project({0.3, -1}).Y + 0.0528 * kA, 1e-6);
    // The owned projections compute on the sphere of any datum handed over.
    goode.SetDatum(CSDatumList->ByCode(6035));
    // Latitude 0.3 is in the sinusoidal part, so X is about 3,043,224 m. An owned projection still
    // on the radius 6378137 would be some 3.4 km off.
    EXPECT_NEAR(goode.Project({0.5, 0.3}).X, 0.5 * std::cos(0.3) * 6371000, 1e-6);

    TGIS_CSProjBoggsEumorphic boggs(0, "b");
    EXPECT_FALSE(boggs.HasInverse);
    // Without an inverse the X comes back as it went in, not as 1e300, so a caller has to look at
    // HasInverse first.
    EXPECT_EQ(boggs.Unproject({1, 2}).X, 1);
    boggs.SetUp(CrsOrigin(10, 300, 400));
    const TGIS_Point origin = boggs.Project({10 * kDeg, 0});
    EXPECT_NEAR(origin.X, 300, 1e-9);
    EXPECT_NEAR(origin.Y, 400, 1e-9);
}

} // namespace
