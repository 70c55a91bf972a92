// Every projection class on hostile input: each result is finite with
// ErrorNumber 0, or (1e300, 1e300) with a negative number.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs/crs_proj_conic.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs/crs_proj_stereographic.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs/crs_proj_world.h"
#include "crs_oracle.h"
#include "crs_test_support.h"

namespace {

using CrsProjectionFuzz = CrsCatalogueTest;

std::vector<std::function<std::unique_ptr<TGIS_CSProjAbstract>()>> AllClasses()
{
    return {
        CrsMake<TGIS_CSProjTransverseMercator>(), CrsMake<TGIS_CSProjUniversalTransverseMercator>(),
        CrsMake<TGV_CSProjUniversalTransverseMercatorZone>(), CrsMake<TGIS_CSProjCassini>(),
        CrsMake<TGIS_CSProjCentralCylindrical>(), CrsMake<TGIS_CSProjEqualAreaCylindrical>(),
        CrsMake<TGIS_CSProjBehrmann>(), CrsMake<TGIS_CSProjGallOrthographic>(), CrsMake<TGIS_CSProjPlateCarree>(),
        CrsMake<TGIS_CSProjMercator>(), CrsMake<TGIS_CSProjMillerCylindrical>(), CrsMake<TGIS_CSProjAitof>(),
        CrsMake<TGIS_CSProjWinkelTripel>(), CrsMake<TGIS_CSProjAugust>(), CrsMake<TGIS_CSProjEckert_I>(),
        CrsMake<TGIS_CSProjEckert_II>(), CrsMake<TGIS_CSProjEckert_III>(), CrsMake<TGIS_CSProjPutnins_P1>(),
        CrsMake<TGIS_CSProjWagner_VI>(), CrsMake<TGIS_CSProjKavraisky_VII>(), CrsMake<TGIS_CSProjEckert_IV>(),
        CrsMake<TGIS_CSProjEckert_V>(), CrsMake<TGIS_CSProjSinusoidal>(), CrsMake<TGIS_CSProjEckert_VI>(),
        CrsMake<TGIS_CSProjFlatPolarSinusoidal>(), CrsMake<TGIS_CSProjLarrivee>(),
        CrsMake<TGIS_CSProjLoximuthal>(), CrsMake<TGIS_CSProjMollweide>(), CrsMake<TGIS_CSProjWagner_IV>(),
        CrsMake<TGIS_CSProjWagner_V>(), CrsMake<TGIS_CSProjRobinson>(), CrsMake<TGIS_CSProjAlbers>(),
        CrsMake<TGIS_CSProjLambert>(), CrsMake<TGIS_CSProjBonne>(), CrsMake<TGIS_CSProjWerner>(),
        CrsMake<TGIS_CSProjEquidistantConic>(), CrsMake<TGIS_CSProjLambertConformalConic>(),
        CrsMake<TGIS_CSProjEuler>(), CrsMake<TGIS_CSProjTissot>(), CrsMake<TGIS_CSProjMurdoch_I>(),
        CrsMake<TGIS_CSProjMurdoch_II>(), CrsMake<TGIS_CSProjMurdoch_III>(), CrsMake<TGIS_CSProjVitkovsky_I>(),
        CrsMake<TGIS_CSProjPerspectiveConic>(), CrsMake<TGIS_CSProjPolyconicAmerican>(),
        CrsMake<TGIS_CSProjAzimuthalEquidistant>(), CrsMake<TGIS_CSProjAiry>(), CrsMake<TGIS_CSProjGnomic>(),
        CrsMake<TGIS_CSProjLambertAzimuthalEqualArea>(), CrsMake<TGIS_CSProjOrthographic>(),
        CrsMake<TGIS_CSProjHotineObliqueMercatorTwoPoint>(), CrsMake<TGIS_CSProjHotineObliqueMercatorAzimuthCenter>(),
        CrsMake<TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin>(), CrsMake<TGIS_CSProjSwissObliqueMercator>(),
        CrsMake<TGIS_CSProjNewZealandMapGrid>(), CrsMake<TGIS_CSProjStereographic>(),
        CrsMake<TGIS_CSProjPolarStereographic>(), CrsMake<TGIS_CSProjUniversalPolarStereographic>(),
        CrsMake<TGIS_CSProjDoubleStereographic>(), CrsMake<TGIS_CSProjMillerOblatedStereographic>(),
        CrsMake<TGIS_CSProjLeeOblatedStereographic>(), CrsMake<TGIS_CSProjGS48>(), CrsMake<TGIS_CSProjGS50>(),
        CrsMake<TGIS_CSProjModifiedStererographicsForAlaska>(),
    };
}

void Check(const TGIS_CSProjAbstract& proj, const TGIS_Point& in, const TGIS_Point& out, bool forward, int index)
{
    if (proj.ErrorNumber == 0) {
        EXPECT_TRUE(std::isfinite(out.X) && std::isfinite(out.Y))
            << "class " << index << (forward ? " forward " : " inverse ") << in.X << " " << in.Y;
    } else if (proj.ErrorNumber < 0) {
        EXPECT_EQ(out.X, 1e300) << "class " << index << " " << in.X << " " << in.Y;
        EXPECT_EQ(out.Y, 1e300) << "class " << index << " " << in.X << " " << in.Y;
    } else {
        ADD_FAILURE() << "class " << index << ": positive error number " << proj.ErrorNumber;
    }
}

TEST_F(CrsProjectionFuzz, HostileInputGivesAResultOrAFailure)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> angle(-4, 4);
    std::uniform_real_distribution<double> metres(-4e7, 4e7);
    const double special[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 0, 1e-300, std::numbers::pi / 2,
                              -std::numbers::pi / 2, std::numbers::pi, 10.5};
    const auto classes = AllClasses();
    for (size_t c = 0; c < classes.size(); ++c) {
        for (const auto& [datum, origin] : std::vector<std::pair<int, double>>{
                 {6030, 0}, {6035, 0}, {6030, 0.8}, {6030, std::numbers::pi / 2}, {6035, -std::numbers::pi / 2}}) {
            std::unique_ptr<TGIS_CSProjAbstract> proj = classes[c]();
            proj->SetDatum(CSDatumList->ByCode(datum));
            if (origin != 0) {
                TGIS_CSProjParameters p;
                p.LatitudeOfOrigin = origin;
                p.StandardParallel_1 = 0.5;
                p.StandardParallel_2 = 0.9;
                p.Zone = 33;
                proj->SetUp(p);
            }
            std::vector<TGIS_Point> inputs;
            for (const double a : special)
                for (const double b : special)
                    inputs.push_back({a, b});
            for (int i = 0; i < 200; ++i)
                inputs.push_back({angle(random), angle(random) / 2});
            for (const TGIS_Point& in : inputs) {
                const TGIS_Point out = proj->Project(in);
                Check(*proj, in, out, true, static_cast<int>(c));
                if (proj->HasInverse && proj->ErrorNumber == 0) {
                    const TGIS_Point back = proj->Unproject(out);
                    Check(*proj, out, back, false, static_cast<int>(c));
                }
            }
            if (!proj->HasInverse)
                continue;
            for (int i = 0; i < 200; ++i) {
                const TGIS_Point in{metres(random), metres(random)};
                Check(*proj, in, proj->Unproject(in), false, static_cast<int>(c));
            }
            for (const double a : special)
                for (const double b : special)
                    Check(*proj, {a, b}, proj->Unproject({a, b}), false, static_cast<int>(c));
        }
    }
}

} // namespace
