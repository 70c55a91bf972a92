// Every projection class of the list on hostile input: each result is
// finite with ErrorNumber 0, or (1e300, 1e300) with a negative number.
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_proj_list.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs_test_support.h"

namespace {

using CrsProjectionFuzz = CrsCatalogueTest;

// Reads the ErrorNumber the last Project or Unproject left in proj, so call it before proj
// computes anything else. Where the call is itself an argument, it has finished before this body
// starts.
void Check(const TGIS_CSProjAbstract& proj, const TGIS_Point& in, const TGIS_Point& out, bool forward)
{
    if (proj.ErrorNumber == 0) {
        EXPECT_TRUE(std::isfinite(out.X) && std::isfinite(out.Y))
            << proj.Name << (forward ? " forward " : " inverse ") << in.X << " " << in.Y;
    } else if (proj.ErrorNumber < 0) {
        EXPECT_EQ(out.X, 1e300) << proj.Name << " " << in.X << " " << in.Y;
        EXPECT_EQ(out.Y, 1e300) << proj.Name << " " << in.X << " " << in.Y;
    } else {
        ADD_FAILURE() << proj.Name << ": positive error number " << proj.ErrorNumber;
    }
}

// Draws from the caller's generator, so the random points depend on every case and projection
// hammered before.
void Hammer(TGIS_CSProjAbstract& proj, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> angle(-4, 4);
    std::uniform_real_distribution<double> metres(-4e7, 4e7);
    // Paired with themselves these 11 values give 121 points. With the 200 random ones, 321 points
    // go through Project.
    const double special[] = {NAN,
                              INFINITY,
                              -INFINITY,
                              1e300,
                              -1e300,
                              0,
                              1e-300,
                              std::numbers::pi / 2,
                              -std::numbers::pi / 2,
                              std::numbers::pi,
                              10.5};
    std::vector<TGIS_Point> inputs;
    for (const double a : special)
        for (const double b : special)
            inputs.push_back({a, b});
    // The ranges run just past the valid angles: longitude to ±4 against π, latitude to ±2 against
    // π/2.
    for (int i = 0; i < 200; ++i)
        inputs.push_back({angle(random), angle(random) / 2});
    for (const TGIS_Point& in : inputs) {
        const TGIS_Point out = proj.Project(in);
        Check(proj, in, out, true);
        // ErrorNumber still belongs to Project here, as Check changes nothing. A failed point is
        // not read back, since its (1e300, 1e300) is no map position.
        if (proj.HasInverse && proj.ErrorNumber == 0)
            Check(proj, out, proj.Unproject(out), false);
    }
    if (!proj.HasInverse)
        return;
    // Up to 40,000 km each way, about the Earth's circumference, so many of these points lie far
    // off the map.
    for (int i = 0; i < 200; ++i) {
        const TGIS_Point in{metres(random), metres(random)};
        Check(proj, in, proj.Unproject(in), false);
    }
    for (const double a : special)
        for (const double b : special)
            Check(proj, {a, b}, proj.Unproject({a, b}), false);
}

TEST_F(CrsProjectionFuzz, HostileInputGivesAResultOrAFailure)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(5);
    // Datum 6030 is an ellipsoid and 6035 a sphere. An origin of 0 means that SetUp is skipped and
    // the constructor's parameters are tested.
    for (const auto& [datum, origin] : std::vector<std::pair<int, double>>{
             {6030, 0}, {6035, 0}, {6030, 0.8}, {6030, std::numbers::pi / 2}, {6035, -std::numbers::pi / 2}}) {
        // A fresh list for each case: every entry, and the UTM zone class
        // that has none.
        BuildCrsCatalogue();
        std::vector<TGIS_CSProjAbstract*> all;
        for (int i = 0; i < CSProjList->Count(); ++i)
            all.push_back(static_cast<TGIS_CSProjAbstract*>(CSProjList->Items(i)));
        // Lives on the stack, so the pointer in the vector is good until this case ends.
        TGV_CSProjUniversalTransverseMercatorZone zone(0, "zone");
        all.push_back(&zone);
        for (TGIS_CSProjAbstract* proj : all) {
            SCOPED_TRACE(proj->Name + " on " + std::to_string(datum) + " origin " + std::to_string(origin));
            proj->SetDatum(CSDatumList->ByCode(datum));
            if (origin != 0) {
                // One set serves every class, whichever fields it reads. With an origin of ±π/2 it
                // asks for a polar aspect even where the class has none.
                TGIS_CSProjParameters p;
                p.LatitudeOfOrigin = origin;
                p.StandardParallel_1 = 0.5;
                p.StandardParallel_2 = 0.9;
                p.Zone = 33;
                proj->SetUp(p);
            }
            Hammer(*proj, random);
        }
    }
}

} // namespace
