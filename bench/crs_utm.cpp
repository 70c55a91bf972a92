// One million geographic points on two datums to WGS 84, into UTM zone 33 and
// back, with the CRS library and with PROJ's library on the same pipeline;
// and lookups by code and by name in the catalogue lists.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "crs/crs_catalogue.h"
#include "crs/crs_proj_transverse_mercator.h"

#ifdef GEVRA_BENCH_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 7;
// The datum and projection calls work in radians, the ranges below are in degrees.
constexpr double kDeg = std::numbers::pi / 180;

// The callable's type is a template parameter, so no indirect call through a wrapper adds to the
// measured time.
template <typename F>
double Seconds(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The code picks the datum from the catalogue; the pipeline has to spell out the same shift and
// the same UTM zone for PROJ, or the comparison is between different work.
struct Case {
    const char* label;
    int datum;
    const char* projPipeline;
};

void RunCase(const Case& c)
{
    std::mt19937_64 random(20261214);
    // 12 to 18 degrees east is the whole of UTM zone 33, whose central meridian is 15, so no point
    // falls outside the zone.
    std::uniform_real_distribution<double> lon(12.0, 18.0);
    std::uniform_real_distribution<double> lat(40.0, 60.0);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = lon(random) * kDeg;
        y[i] = lat(random) * kDeg;
    }
    // A reference into the catalogue's own list, so it must not be used after FreeCrsCatalogue.
    TGIS_CSDatum& datum = *CSDatumList->ByCode(c.datum);
    datum.Transform(); // looked up once, before the loop
    TGIS_CSProjUniversalTransverseMercator utm(0, "WGS_1984");
    TGIS_CSProjParameters p;
    p.Zone = 33;
    utm.SetUp(p);
    std::vector<double> ox(kPoints), oy(kPoints);
    double worst = 0;
    // A point passes from the source datum to WGS 84, on to the UTM grid, then back by the same
    // steps in reverse order, so the result should meet the input again. The datum calls are given
    // the same variable as input and output.
    const auto runOurs = [&] {
        for (int i = 0; i < kPoints; ++i) {
            TGIS_Point pt{x[i], y[i]};
            datum.ToWGS(pt, pt);
            pt = utm.Project(pt);
            pt = utm.Unproject(pt);
            datum.FromWGS(pt, pt);
            ox[i] = pt.X;
            oy[i] = pt.Y;
        }
    };
    double ours = 1e300;
    long allocations = 0;
#ifdef GEVRA_BENCH_HAVE_PROJ
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, c.projPipeline);
    if (!pj) {
        std::printf("PROJ could not create %s\n", c.projPipeline);
        return;
    }
    std::vector<double> px(kPoints), py(kPoints);
    double theirs = 1e300;
#endif
    for (int round = 0; round < kRounds; ++round) {
        // Cleared in each round, so the printed figure is that of the last round. The switch is
        // off while PROJ runs, so its allocations are not counted.
        bench::g_allocations = 0;
        bench::g_counting = true;
        ours = std::min(ours, Seconds(runOurs));
        bench::g_counting = false;
        allocations = bench::g_allocations;
#ifdef GEVRA_BENCH_HAVE_PROJ
        theirs = std::min(theirs, Seconds([&] {
                              // PROJ overwrites the arrays, so each round needs the inputs again;
                              // the copies count towards its time.
                              std::copy(x.begin(), x.end(), px.begin());
                              std::copy(y.begin(), y.end(), py.begin());
                              proj_trans_generic(pj, PJ_FWD, px.data(), sizeof(double), kPoints, py.data(),
                                                 sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
                              // Takes the results of the forward call as input, which makes the
                              // work a round trip like runOurs.
                              proj_trans_generic(pj, PJ_INV, px.data(), sizeof(double), kPoints, py.data(),
                                                 sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
                          }));
#endif
    }
    // The angular error in metres: the difference in longitude shrinks with the cosine of the
    // latitude, and 6371000 m is the Earth's mean radius. The results checked are those of the
    // last round.
    for (int i = 0; i < kPoints; ++i)
        worst = std::max(worst, std::hypot((ox[i] - x[i]) * std::cos(y[i]), oy[i] - y[i]) * 6371000);
    std::printf("%-22s: CRS library %.3f s (%.1f ns a point), %ld allocations in the loop, worst round trip "
                "%.2e m\n",
                c.label, ours, ours * 1e9 / kPoints, allocations, worst);
#ifdef GEVRA_BENCH_HAVE_PROJ
    std::printf("%-22s: PROJ        %.3f s (%.1f ns a point); ratio CRS / PROJ = %.2f (target: at most 1)\n", c.label,
                theirs, theirs * 1e9 / kPoints, ours / theirs);
    proj_destroy(pj);
    proj_context_destroy(ctx);
#else
    std::printf("PROJ is not linked (libproj-dev missing): no comparison\n");
#endif
}

// Returns the mean time of a lookup in nanoseconds. The two vectors must have the same length and
// not be empty, since the size of codes is the divisor for both indexes.
double LookupNs(TGIS_CSAbstractList& list, const std::vector<int>& codes, const std::vector<std::string>& names)
{
    const int n = static_cast<int>(codes.size());
    // Volatile, so the compiler has to keep every lookup although the total is never used.
    volatile long sink = 0;
    return Seconds([&] {
               // Two lookups a pass make 1000000 in all, which is the divisor below. Stepping the
               // names by 7 makes the name looked up differ from the code in most passes; with n =
               // 100000, pass 3 takes code 3 and name 21.
               for (int i = 0; i < 500000; ++i) {
                   sink = sink + (list.FindByCode(codes[i % n]) != nullptr);
                   sink = sink + (list.FindByName(names[(i * 7) % n]) != nullptr);
               }
           }) *
           1e9 / 1000000;
}

} // namespace

int main()
{
    BuildCrsCatalogue();
    // This case shifts by three translations alone, the next adds three rotations and a scale, so
    // both forms of the datum shift are timed. The option +approx selects PROJ's faster transverse
    // Mercator algorithm.
    RunCase({"European 1950 (9603)", 6230,
             "+proj=pipeline +step +proj=cart +ellps=intl +step +proj=helmert +x=-87 +y=-98 +z=-121 "
             "+step +inv +proj=cart +ellps=WGS84 +step +proj=utm +zone=33 +ellps=WGS84 +approx"});
    RunCase({"Pulkovo 1942/58 (9606)", 6179,
             "+proj=pipeline +step +proj=cart +ellps=krass +step +proj=helmert +x=33.4 +y=-146.6 +z=-76.3 "
             "+rx=-0.359 +ry=-0.053 +rz=0.844 +s=-0.84 +convention=position_vector "
             "+step +inv +proj=cart +ellps=WGS84 +step +proj=utm +zone=33 +ellps=WGS84 +approx"});

    std::vector<int> codes;
    std::vector<std::string> names;
    // Codes and names are gathered at the same index, which gives LookupNs two vectors of equal
    // length.
    for (int i = 0; i < CSDatumList->Count(); ++i) {
        codes.push_back(CSDatumList->Items(i)->Code);
        names.push_back(CSDatumList->Items(i)->Name);
    }
    const double datumNs = LookupNs(*CSDatumList, codes, names);
    // An empty Init lets the list hold just the objects added below.
    struct Synthetic : TGIS_CSAbstractList {
        void Init() override {}
    } synthetic;
    codes.clear();
    names.clear();
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        // Codes may repeat in 100000 draws from a hundred million; the index at the end of the
        // name keeps the names distinct.
        codes.push_back(static_cast<int>(random() % 100000000));
        names.push_back("Object_" + std::to_string(codes.back()) + "_" + std::to_string(i));
        synthetic.Add(std::make_unique<TGIS_CSAbstract>(codes.back(), names.back()));
    }
    const double syntheticNs = LookupNs(synthetic, codes, names);
    // The larger time over the smaller, so the ratio is at least 1 whichever list is faster: 20 ns
    // and 25 ns give 1.25. A value near 1 shows that the cost of a lookup hardly grows with the
    // size of the list.
    std::printf("lookups, alternating by code and by name: %.1f ns on the 355 datums, %.1f ns on 100000 objects; "
                "ratio %.2f (target: within 1.5)\n",
                datumNs, syntheticNs, std::max(datumNs, syntheticNs) / std::min(datumNs, syntheticNs));
    FreeCrsCatalogue();
    return 0;
}
