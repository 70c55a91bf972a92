// One million geographic points forward and back with the legacy "LAM",
// "HOT" and "MOL" projections on WGS 84, against PROJ's lcc, omerc and moll
// through proj_trans_generic on the same points when PROJ is linked.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "projections/projection_list.h"

#ifdef GEVRA_BENCH_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 7;
constexpr double kDeg = std::numbers::pi / 180;

// Longitudes in x and latitudes in y, in radians, with one point at the same index in both.
// Separate contiguous arrays let PROJ step through each with a stride of sizeof(double).
struct Points {
    std::vector<double> x, y;
};

// The parameters and the PROJ string must describe the same projection, or the comparison means
// nothing. The parameters hold angles in radians, the string and the four limits in degrees.
struct Case {
    const char* code;
    TGIS_ProjectionParameters parameters;
    const char* proj;
    double lonMin, lonMax, latMin, latMax; // degrees
};

Points MakePoints(const Case& c)
{
    // The fixed seed gives the same points on every run, so times from different runs can be
    // compared.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> lon(c.lonMin, c.lonMax);
    std::uniform_real_distribution<double> lat(c.latMin, c.latMax);
    Points p;
    p.x.resize(kPoints);
    p.y.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        p.x[i] = lon(random) * kDeg;
        p.y[i] = lat(random) * kDeg;
    }
    return p;
}

template <typename F>
double Seconds(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// Largest distance, in metres, between the input and what came back.
double WorstRoundTrip(const Points& in, const Points& out)
{
    double worst = 0;
    for (int i = 0; i < kPoints; ++i) {
        const double dLat = (out.y[i] - in.y[i]) * 6371000;
        // The remainder brings the difference in longitude into the range from -π to π: a point
        // that went in at 180° and came back at -180° counts as 0, not as a full turn. The cosine
        // then shortens it to the length of a degree at that latitude.
        const double dLon = std::remainder(out.x[i] - in.x[i], 2 * std::numbers::pi) * 6371000 * std::cos(in.y[i]);
        worst = std::max(worst, std::hypot(dLat, dLon));
    }
    return worst;
}

// Measures one case from start to end. The projection is looked up by its code, so the list must
// have been built, and SetUp has to come before the first Project.
void Run(const Case& c)
{
    const Points input = MakePoints(c);
    std::unique_ptr<TGIS_ProjectionAbstract> projection = ProjectionList().FindByCode(c.code)->Create();
    projection->SetUp(c.parameters);
    Points legacy = input;
    long long allocations = 0;
    // The counter is cleared and switched on only around the loop, and the output arrays already
    // have their size, so what is counted comes from the projection calls. Each round starts again
    // from zero; the number printed is that of the last round.
    const auto runLegacy = [&] {
        bench::g_allocations = 0;
        bench::g_counting = true;
        for (int i = 0; i < kPoints; ++i) {
            TGIS_ProjectionPoint pt = {input.x[i], input.y[i], 0};
            // The same point serves as input and output of both calls, while the input arrays stay
            // untouched for the next round and for the error measurement.
            projection->Project(pt, pt);
            projection->Unproject(pt, pt);
            legacy.x[i] = pt.X;
            legacy.y[i] = pt.Y;
        }
        bench::g_counting = false;
        allocations = bench::g_allocations;
    };
    double legacySeconds = 1e300;
#ifdef GEVRA_BENCH_HAVE_PROJ
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, c.proj);
    if (!pj) {
        std::printf("PROJ could not create %s\n", c.proj);
        return;
    }
    Points work = input;
    const auto runProj = [&] {
        // PROJ transforms the arrays in place, so every round must first restore the input. The
        // copy is timed as well, as the legacy loop also reads its input and writes to separate
        // output.
        std::copy(input.x.begin(), input.x.end(), work.x.begin());
        std::copy(input.y.begin(), input.y.end(), work.y.begin());
        proj_trans_generic(pj, PJ_FWD, work.x.data(), sizeof(double), kPoints, work.y.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
        proj_trans_generic(pj, PJ_INV, work.x.data(), sizeof(double), kPoints, work.y.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
    };
    // Rounds alternate, so that load elsewhere on the machine favours
    // neither; each keeps its best round.
    double projSeconds = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        legacySeconds = std::min(legacySeconds, Seconds(runLegacy));
        projSeconds = std::min(projSeconds, Seconds(runProj));
    }
#else
    for (int round = 0; round < kRounds; ++round)
        legacySeconds = std::min(legacySeconds, Seconds(runLegacy));
#endif
    // Seconds times 1e9 over the number of points: 0.05 s for a million points is 50 ns for one
    // point there and back.
    std::printf("legacy %-4s: %d points there and back in %.3f s (%.1f ns a point), worst round trip %.2e m, "
                "%lld allocations\n",
                c.code, kPoints, legacySeconds, legacySeconds * 1e9 / kPoints, WorstRoundTrip(input, legacy),
                allocations);
#ifdef GEVRA_BENCH_HAVE_PROJ
    std::printf("PROJ       : %s in %.3f s (%.1f ns a point), worst round trip %.2e m\n", c.proj, projSeconds,
                projSeconds * 1e9 / kPoints, WorstRoundTrip(input, work));
    std::printf("ratio      : legacy time / PROJ time = %.2f (target: at most 1)\n", legacySeconds / projSeconds);
    proj_destroy(pj);
    proj_context_destroy(ctx);
#else
    std::printf("PROJ is not linked (libproj-dev missing): no comparison\n");
#endif
}

} // namespace

int main()
{
    // Run finds its projections in this list, so it is built before the first case and freed after
    // the last.
    BuildProjectionList();
    TGIS_ProjectionParameters lam;
    lam.OriginLatitude = 45 * kDeg;
    lam.StandardParallel1 = 40 * kDeg;
    lam.StandardParallel2 = 50 * kDeg;
    TGIS_ProjectionParameters hot;
    hot.CentralMeridian = 10 * kDeg;
    hot.OriginLatitude = 45 * kDeg;
    hot.Azimuth = 30 * kDeg;
    TGIS_ProjectionParameters mol;
    // The limits keep each case to the region its projection is set up for; the Mollweide case
    // covers nearly the whole globe but stops one degree short of the poles and of the 180°
    // meridian.
    const Case cases[] = {
        {"LAM", lam, "+proj=lcc +lat_1=40 +lat_2=50 +lat_0=45 +lon_0=0 +ellps=WGS84", -30, 30, 25, 65},
        {"HOT", hot, "+proj=omerc +lat_0=45 +lonc=10 +alpha=30 +k_0=1 +ellps=WGS84", 0, 20, 35, 55},
        {"MOL", mol, "+proj=moll +R_A +ellps=WGS84", -179, 179, -89, 89},
    };
    for (const Case& c : cases)
        Run(c);
    FreeProjectionList();
    GisDatumsFree();
    return 0;
}
