// One million points forward and back with nine CRS projections and with
// PROJ's library on the same points, rounds alternating, best kept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "bench_clock.h"
#include "crs/crs_catalogue.h"
#include "crs/crs_proj_azimuthal.h"
#include "crs/crs_proj_conic.h"
#include "crs/crs_proj_cylindrical.h"
#include "crs/crs_proj_globular.h"
#include "crs/crs_proj_landsat.h"
#include "crs/crs_proj_oblique_mercator.h"
#include "crs/crs_proj_regional.h"
#include "crs/crs_proj_world.h"

#ifdef GEVRA_BENCH_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 5;
constexpr double kDeg = std::numbers::pi / 180;

using bench::Seconds;

// One projection described twice: the configured object, which the case owns, and the PROJ string.
// The two must name the same parameters and ellipsoid, or the times compare different work. The
// label is also what the command line selects by.
struct Case {
    const char* label;
    std::unique_ptr<TGIS_CSProjAbstract> proj;
    const char* projString;
    // Longitudes spread by reach to each side of lon0, latitudes by half of it: -96, 40, 30 gives
    // -126 to -66 and 25 to 55.
    double lon0, lat0, reach; // the points, in degrees
};

void Run(Case& c)
{
    // Seeded afresh in each case, so a case gets the same points whichever others are chosen to
    // run.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> lon(c.lon0 - c.reach, c.lon0 + c.reach);
    // Held within 85 degrees of the equator, away from the poles, where a projection such as
    // Mercator runs to infinity.
    std::uniform_real_distribution<double> lat(std::max(-85.0, c.lat0 - c.reach / 2),
                                               std::min(85.0, c.lat0 + c.reach / 2));
    std::vector<double> x(kPoints), y(kPoints), ox(kPoints), oy(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = lon(random) * kDeg;
        y[i] = lat(random) * kDeg;
    }
    TGIS_CSProjAbstract& p = *c.proj;
    // Goes forward and back in one step per point and writes to vectors sized beforehand. The
    // inputs stay unchanged, so every round does the same work and the round trip can be checked
    // against them afterwards.
    const auto ours = [&] {
        for (int i = 0; i < kPoints; ++i) {
            const TGIS_Point q = p.Unproject(p.Project({x[i], y[i]}));
            ox[i] = q.X;
            oy[i] = q.Y;
        }
    };
    double best = 1e300;
    long allocations = 0;
#ifdef GEVRA_BENCH_HAVE_PROJ
    // Created outside the timed part. A string that PROJ rejects ends this case before any round,
    // and main goes on with the next one.
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, c.projString);
    if (!pj) {
        std::printf("PROJ could not create %s\n", c.projString);
        return;
    }
    std::vector<double> px(kPoints), py(kPoints);
    double theirs = 1e300;
#endif
    for (int round = 0; round < kRounds; ++round) {
        // Reset in each round, so the printed count belongs to the last round and is not a sum.
        // Counting is on only around our own run, which keeps PROJ's allocations out of it.
        bench::g_allocations = 0;
        bench::g_counting = true;
        best = std::min(best, Seconds(ours));
        bench::g_counting = false;
        allocations = bench::g_allocations;
#ifdef GEVRA_BENCH_HAVE_PROJ
        theirs = std::min(theirs, Seconds([&] {
                              // PROJ transforms the arrays in place, so each round has to start
                              // from a fresh copy of the inputs. The copying is part of PROJ's
                              // time.
                              std::copy(x.begin(), x.end(), px.begin());
                              std::copy(y.begin(), y.end(), py.begin());
                              // Longitudes and latitudes go in as radians in two separate arrays,
                              // one double apart; the null pointers with zero counts say that
                              // there is no height and no time.
                              proj_trans_generic(pj, PJ_FWD, px.data(), sizeof(double), kPoints, py.data(),
                                                 sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
                              // Works on the output of the forward call, so PROJ makes the same
                              // round trip as our loop.
                              proj_trans_generic(pj, PJ_INV, px.data(), sizeof(double), kPoints, py.data(),
                                                 sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
                          }));
#endif
    }
    double worst = 0;
    // The difference in longitude is scaled by the cosine of the latitude, since meridians draw
    // together towards the poles; the radius of 6371000 m then turns radians into metres. An error
    // of 1e-12 in latitude comes to about 6.4e-6 m.
    for (int i = 0; i < kPoints; ++i)
        worst = std::max(worst, std::hypot((ox[i] - x[i]) * std::cos(y[i]), oy[i] - y[i]) * 6371000);
    std::printf("%-22s: CRS %.3f s (%.1f ns a point), %ld allocations, worst round trip %.1e m", c.label, best,
                best * 1e9 / kPoints, allocations, worst);
#ifdef GEVRA_BENCH_HAVE_PROJ
    std::printf("; PROJ %.3f s; ratio %.2f (target: at most 1)\n", theirs, best / theirs);
    proj_destroy(pj);
    proj_context_destroy(ctx);
#else
    std::printf("; PROJ is not linked\n");
#endif
}

} // namespace

// Arguments, when given, name the cases to run by the start of their label
// ("vandg", "omerc"); without them every case runs.
int main(int argc, char** argv)
{
    // Comes first because the Krovak case below looks up its datum in the catalogue.
    BuildCrsCatalogue();
    std::vector<Case> cases;
    {
        auto lcc = std::make_unique<TGIS_CSProjLambertConformalConic>(0, "lcc");
        TGIS_CSProjParameters p;
        // Angles are given in radians here and in degrees in the PROJ string, so a change to one
        // has to be repeated in the other.
        p.CentralMeridian = -96 * kDeg;
        p.LatitudeOfOrigin = 23 * kDeg;
        p.StandardParallel_1 = 33 * kDeg;
        p.StandardParallel_2 = 45 * kDeg;
        // Set up before the pointer is moved into the list; after the move lcc is null.
        lcc->SetUp(p);
        cases.push_back({"lcc (WGS 84)", std::move(lcc),
                         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +ellps=WGS84", -96, 40, 30});
    }
    {
        auto merc = std::make_unique<TGIS_CSProjMercator>(0, "merc");
        TGIS_CSProjParameters p;
        p.CentralMeridian = 20 * kDeg;
        merc->SetUp(p);
        // The points are centred on 0 and not on the central meridian of 20, so those west of -160
        // lie more than 180 degrees from it and test the wrapping of longitudes.
        cases.push_back({"merc (WGS 84)", std::move(merc), "+proj=merc +lon_0=20 +ellps=WGS84", 0, 0, 170});
    }
    {
        auto laea = std::make_unique<TGIS_CSProjLambertAzimuthalEqualArea>(0, "laea");
        TGIS_CSProjParameters p;
        p.CentralMeridian = 10 * kDeg;
        p.LatitudeOfOrigin = 52 * kDeg;
        laea->SetUp(p);
        cases.push_back(
            {"laea oblique (WGS 84)", std::move(laea), "+proj=laea +lat_0=52 +lon_0=10 +ellps=WGS84", 10, 52, 40});
    }
    {
        auto omerc = std::make_unique<TGIS_CSProjHotineObliqueMercatorAzimuthCenter>(0, "omerc");
        TGIS_CSProjParameters p;
        p.LongitudeOfCenter = -86 * kDeg;
        p.LatitudeOfCenter = 45 * kDeg;
        p.Azimuth = 337.25556 * kDeg;
        p.ScaleFactor = 0.9996;
        omerc->SetUp(p);
        cases.push_back({"omerc azimuth centre", std::move(omerc),
                         "+proj=omerc +lat_0=45 +lonc=-86 +alpha=337.25556 +k_0=0.9996 +ellps=WGS84", -86, 45, 10});
    }
    // No parameters are set for this and the next case: the objects run as constructed, against a
    // PROJ sphere of 6378137 m.
    cases.push_back({"moll", std::make_unique<TGIS_CSProjMollweide>(0, "moll"), "+proj=moll +R=6378137", 0, 0, 170});
    cases.push_back({"robin", std::make_unique<TGIS_CSProjRobinson>(0, "robin"), "+proj=robin +R=6378137", 0, 0, 170});
    {
        auto krovak = std::make_unique<TGIS_CSProjKrovak>(0, "krovak");
        // Replaces the datum the object was constructed with, to match the Bessel ellipsoid in the
        // PROJ string.
        krovak->SetDatum(CSDatumList->ByCode(6156));
        cases.push_back({"krovak (Bessel)", std::move(krovak),
                         "+proj=krovak +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 "
                         "+czech +ellps=bessel",
                         17, 49.5, 8});
    }
    cases.push_back({"lsat (WGS 84)", std::make_unique<TGIS_CSProjLandsat>(0, "lsat"),
                     "+proj=lsat +lsat=1 +path=150 +ellps=WGS84", -89, 20, 8});
    cases.push_back(
        {"vandg", std::make_unique<TGIS_CSProjVanDerGritten_I>(0, "vandg"), "+proj=vandg +R=6378137", 0, 0, 170});
    for (Case& c : cases) {
        // Any one matching argument is enough, and the comparison heeds case: "l" picks lcc, laea
        // and lsat, while "merc" does not pick omerc. Names that match no label run nothing.
        const bool chosen = argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char* name) {
                                return std::string_view(c.label).starts_with(name);
                            });
        if (chosen)
            Run(c);
    }
    FreeCrsCatalogue();
    return 0;
}
