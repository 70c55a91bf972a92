// MGRS references of one million points (UTM and polar mixed), to text at
// precision 5 and back, and GeographicLib's MGRS (through UTMUPS) on the
// same points in the same run, rounds alternating, best kept.
#include <algorithm>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "crs/crs_catalogue.h"
#include "crs/crs_grids.h"

#ifdef GEVRA_BENCH_HAVE_GEOGRAPHICLIB
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 3;
// The CRS calls take radians, GeographicLib takes degrees; the coordinates are stored in degrees
// and converted inside the timed loop.
constexpr double kDeg = std::numbers::pi / 180;

using bench::Seconds;

} // namespace

int main()
{
    // The catalogue is built before the projection object and outside all timings.
    BuildCrsCatalogue();
    // The fixed seed gives the same points on every run, so figures of different runs can be
    // compared.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> lon(-180, 180);
    std::uniform_real_distribution<double> lat(-80, 84);
    // North of 84 degrees UTM gives way to the polar grid. Negated and moved by 4, the same range
    // becomes -85.5 to -80.5, which lies beyond the southern limit of -80. Index 0 is a northern
    // polar point, index 10 a southern one.
    std::uniform_real_distribution<double> polar(84.5, 89.5);
    std::vector<double> lons(kPoints), lats(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        lons[i] = lon(random);
        // One point in ten is polar, half of them south.
        lats[i] = i % 10 == 0 ? (i % 20 == 0 ? polar(random) : -polar(random) + 4) : lat(random);
    }
    TGIS_CSProjMGRS mgrs(0, "mgrs");
    std::vector<std::string> texts(kPoints);
    // Adding up the results keeps the compiler from dropping the conversions back. Both libraries
    // add to it in every round, so the sum differs between builds with and without GeographicLib.
    double checksum = 0;
    // Larger than any real time, so the first round always replaces it.
    double ours = 1e300;
    double oursBack = 1e300;
#ifdef GEVRA_BENCH_HAVE_GEOGRAPHICLIB
    double theirs = 1e300;
    double theirsBack = 1e300;
    std::vector<std::string> theirTexts(kPoints);
#endif
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, Seconds([&] {
                            for (int i = 0; i < kPoints; ++i)
                                texts[i] = mgrs.PointToGridText({lons[i] * kDeg, lats[i] * kDeg}, 5);
                        }));
        // Reads the texts written by the pass above, so the order of the two matters.
        oursBack = std::min(oursBack, Seconds([&] {
                                for (int i = 0; i < kPoints; ++i)
                                    checksum += mgrs.GridTextToPoint(texts[i]).Y;
                            }));
#ifdef GEVRA_BENCH_HAVE_GEOGRAPHICLIB
        theirs = std::min(theirs, Seconds([&] {
                              for (int i = 0; i < kPoints; ++i) {
                                  int zone = 0;
                                  bool north = false;
                                  double x = 0, y = 0;
                                  // GeographicLib needs two steps, to zone and grid coordinates
                                  // and then to text, where PointToGridText does it all in one
                                  // call; both steps are therefore timed. The latitude is passed
                                  // on for the choice of the latitude band.
                                  GeographicLib::UTMUPS::Forward(lats[i], lons[i], zone, north, x, y);
                                  GeographicLib::MGRS::Forward(zone, north, x, y, lats[i], 5, theirTexts[i]);
                              }
                          }));
        theirsBack = std::min(theirsBack, Seconds([&] {
                                  for (int i = 0; i < kPoints; ++i) {
                                      int zone = 0, precision = 0;
                                      bool north = false;
                                      double x = 0, y = 0, la = 0, lo = 0;
                                      // The last argument asks for the south-west corner of the
                                      // square and not for its centre.
                                      GeographicLib::MGRS::Reverse(theirTexts[i], zone, north, x, y, precision, false);
                                      GeographicLib::UTMUPS::Reverse(zone, north, x, y, la, lo);
                                      checksum += la;
                                  }
                              }));
#endif
    }
    // Seconds times 1e9 over the number of points: 0.25 s for a million points is 250 ns a point.
    std::printf("MGRS to text  : CRS %.3f s (%.0f ns a point)", ours, ours * 1e9 / kPoints);
#ifdef GEVRA_BENCH_HAVE_GEOGRAPHICLIB
    // Our time over theirs, so a value below 1 means that the CRS library was faster.
    std::printf("; GeographicLib %.3f s; ratio %.2f (target: at most 1)\n", theirs, ours / theirs);
#else
    std::printf("; GeographicLib is not linked\n");
#endif
    std::printf("MGRS from text: CRS %.3f s (%.0f ns a point)", oursBack, oursBack * 1e9 / kPoints);
#ifdef GEVRA_BENCH_HAVE_GEOGRAPHICLIB
    std::printf("; GeographicLib %.3f s; ratio %.2f (target: at most 1)\n", theirsBack, oursBack / theirsBack);
#else
    std::printf("; GeographicLib is not linked\n");
#endif
    std::printf("(checksum %.3f)\n", checksum);
    FreeCrsCatalogue();
}
