// One million geographic points to UTM and back with the legacy UTM
// projection, and the same with PROJ's approximate UTM when it is linked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <random>
#include <vector>

#include "projections/projection_list.h"
#include "projections/projection_utm.h"

#ifdef GEVRA_BENCH_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 15;
constexpr double kDeg = std::numbers::pi / 180;

struct Points {
    std::vector<double> x, y, z;
};

Points MakePoints()
{
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> lon(12.0, 18.0); // zone 33
    std::uniform_real_distribution<double> lat(-79.0, 83.0);
    Points p;
    p.x.resize(kPoints);
    p.y.resize(kPoints);
    p.z.assign(kPoints, 0.0);
    for (int i = 0; i < kPoints; ++i) {
        p.x[i] = lon(random) * kDeg;
        p.y[i] = lat(random) * kDeg;
    }
    return p;
}

// Processor time of this thread: the machine is shared, and time spent
// waiting for a core is not the projection's.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double BestSeconds(F&& run, int rounds = kRounds)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = CpuSeconds();
        run();
        best = std::min(best, CpuSeconds() - start);
    }
    return best;
}

void PrintLoad()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load        : %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

// Largest distance, in metres, between the input and what came back.
double WorstRoundTrip(const Points& in, const Points& out)
{
    double worst = 0;
    for (int i = 0; i < kPoints; ++i) {
        const double dLat = (out.y[i] - in.y[i]) * 6371000;
        const double dLon = (out.x[i] - in.x[i]) * 6371000 * std::cos(in.y[i]);
        worst = std::max(worst, std::hypot(dLat, dLon));
    }
    return worst;
}

} // namespace

int main()
{
    PrintLoad();
    BuildProjectionList();
    const Points input = MakePoints();

    // The legacy projection, the zone chosen by the first point (northern
    // and southern points alike are projected in that one object's zone).
    TGIS_ProjectionUTM north;
    TGIS_ProjectionUTM south;
    TGIS_ProjectionParameters params;
    params.Zone = 33;
    north.SetUp(params);
    params.Zone = -33;
    south.SetUp(params);
    Points legacy = input;
    const auto runLegacy = [&] {
        for (int i = 0; i < kPoints; ++i) {
            TGIS_ProjectionUTM& utm = input.y[i] < 0 ? south : north;
            TGIS_ProjectionPoint pt = {input.x[i], input.y[i], 0};
            utm.Project(pt, pt);
            utm.Unproject(pt, pt);
            legacy.x[i] = pt.X;
            legacy.y[i] = pt.Y;
        }
    };
#ifndef GEVRA_BENCH_HAVE_PROJ
    const double legacySeconds = BestSeconds(runLegacy);
    std::printf("legacy UTM  : %d points there and back in %.3f s (%.1f ns a point), worst round trip %.2e m\n",
                kPoints, legacySeconds, legacySeconds * 1e9 / kPoints, WorstRoundTrip(input, legacy));
#else
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* northPj = proj_create(ctx, "+proj=utm +zone=33 +ellps=WGS84 +approx");
    PJ* southPj = proj_create(ctx, "+proj=utm +zone=33 +south +ellps=WGS84 +approx");
    if (!northPj || !southPj) {
        std::printf("PROJ could not create the UTM operation\n");
        return 1;
    }
    // PROJ works in batches; give it the northern and southern points apart.
    Points north84, south84;
    std::vector<int> northIndex, southIndex;
    for (int i = 0; i < kPoints; ++i) {
        Points& target = input.y[i] < 0 ? south84 : north84;
        (input.y[i] < 0 ? southIndex : northIndex).push_back(i);
        target.x.push_back(input.x[i]);
        target.y.push_back(input.y[i]);
        target.z.push_back(0);
    }
    Points workNorth = north84, workSouth = south84;
    // Copies the input into buffers allocated once, as the legacy loop reads
    // its input and writes its own output.
    const auto run = [](PJ* pj, const Points& from, Points& work) {
        std::copy(from.x.begin(), from.x.end(), work.x.begin());
        std::copy(from.y.begin(), from.y.end(), work.y.begin());
        const size_t n = work.x.size();
        proj_trans_generic(pj, PJ_FWD, work.x.data(), sizeof(double), n, work.y.data(), sizeof(double), n, nullptr, 0,
                           0, nullptr, 0, 0);
        proj_trans_generic(pj, PJ_INV, work.x.data(), sizeof(double), n, work.y.data(), sizeof(double), n, nullptr, 0,
                           0, nullptr, 0, 0);
    };
    // Rounds alternate between the two, so that a burst of load elsewhere on
    // the machine does not favour either; each keeps its best round, in
    // processor time.
    double legacySeconds = 1e300;
    double projSeconds = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        legacySeconds = std::min(legacySeconds, BestSeconds(runLegacy, 1));
        projSeconds = std::min(projSeconds, BestSeconds(
                                                [&] {
                                                    run(northPj, north84, workNorth);
                                                    run(southPj, south84, workSouth);
                                                },
                                                1));
    }
    std::printf("legacy UTM  : %d points there and back in %.3f s (%.1f ns a point), worst round trip %.2e m\n",
                kPoints, legacySeconds, legacySeconds * 1e9 / kPoints, WorstRoundTrip(input, legacy));
    Points proj = input;
    for (size_t k = 0; k < northIndex.size(); ++k) {
        proj.x[northIndex[k]] = workNorth.x[k];
        proj.y[northIndex[k]] = workNorth.y[k];
    }
    for (size_t k = 0; k < southIndex.size(); ++k) {
        proj.x[southIndex[k]] = workSouth.x[k];
        proj.y[southIndex[k]] = workSouth.y[k];
    }
    std::printf("PROJ utm    : %d points there and back in %.3f s (%.1f ns a point), worst round trip %.2e m\n",
                kPoints, projSeconds, projSeconds * 1e9 / kPoints, WorstRoundTrip(input, proj));
    std::printf("ratio       : legacy time / PROJ time = %.2f (target: at most 1)\n", legacySeconds / projSeconds);
    PrintLoad();
    proj_destroy(northPj);
    proj_destroy(southPj);
    proj_context_destroy(ctx);
#endif
#ifndef GEVRA_BENCH_HAVE_PROJ
    std::printf("PROJ is not linked (libproj-dev missing): no comparison\n");
#endif
    FreeProjectionList();
    GisDatumsFree();
    return 0;
}
