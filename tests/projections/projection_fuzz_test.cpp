#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "projections/datum.h"
#include "projections/projection_list.h"
#include "projections/projection_transverse_mercator.h"
#include "projections/projection_utm.h"

namespace {

// Plausible coordinates most of the time, and now and then a value no file
// should hold.
double Coordinate(std::mt19937_64& random, double scale)
{
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_real_distribution<double> value(-scale, scale);
    switch (kind(random)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return value(random) * 1e300;
    default: return value(random);
    }
}

bool Finite(const TGIS_ProjectionPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

} // namespace

// Every conversion either gives finite coordinates or raises the kernel's
// exception: no NaN passes, nothing loops, nothing trips the sanitizers.
TEST(LegacyProjectionFuzz, ConversionsGiveFiniteResultsOrKernelErrors)
{
    std::mt19937_64 random(6);
    const char* datums[] = {"WGE", "WGD", "EUR-M", "NAR-D", "PUK", "EUR-7", "NAS-E"};
    TGIS_ProjectionTransverseMercator tm;
    for (int i = 0; i < 3000; ++i) {
        const TGIS_ProjectionPoint geo = {Coordinate(random, 7), Coordinate(random, 2), 0};
        const TGIS_ProjectionPoint plane = {Coordinate(random, 2e6), Coordinate(random, 2e7), 0};
        // Runs one conversion: finite coordinates or the kernel's error.
        const auto check = [](const char* what, const TGIS_ProjectionPoint& in, auto&& convert) {
            TGIS_ProjectionPoint out;
            try {
                convert(in, out);
                EXPECT_TRUE(Finite(out)) << what << " " << in.X << " " << in.Y;
            } catch (const EGIS_Exception&) {
            }
        };
        TGIS_ProjectionUTM utm;
        check("UTM", geo, [&](const auto& in, auto& out) { utm.Project(in, out); });
        check("UTM inverse", plane, [&](const auto& in, auto& out) { utm.Unproject(in, out); });
        check("TMR", geo, [&](const auto& in, auto& out) { tm.Project(in, out); });
        check("TMR inverse", plane, [&](const auto& in, auto& out) { tm.Unproject(in, out); });

        const TGIS_Datum& datum = *GisDatumList().FindByCode(datums[i % 7]);
        if (datum.DatumType == gisDatumWGS84)
            continue; // passes its input through untouched
        check(datums[i % 7], geo, [&](const auto& in, auto& out) { datum.ToWGS84(in, out); });
        check(datums[i % 7], geo, [&](const auto& in, auto& out) { datum.FromWGS84(in, out); });
    }
}

// The same for a copy of every registered projection, parameters and all,
// also where an iteration would run without bound or a series overflows.
TEST(LegacyProjectionFuzz, EveryRegisteredProjectionGivesFiniteResultsOrKernelErrors)
{
    BuildProjectionList();
    std::mt19937_64 random(38);
    std::vector<std::unique_ptr<TGIS_ProjectionAbstract>> projections;
    for (int i = 0; i < ProjectionList().Count(); ++i)
        projections.push_back(ProjectionList().Items(i)->CreateCopy());
    for (int i = 0; i < 400; ++i) {
        const TGIS_ProjectionPoint geo = {Coordinate(random, 7), Coordinate(random, 2), 0};
        const TGIS_ProjectionPoint plane = {Coordinate(random, 3e7), Coordinate(random, 3e7), 0};
        for (const auto& projection : projections) {
            TGIS_ProjectionPoint out;
            try {
                projection->Project(geo, out);
                EXPECT_TRUE(Finite(out)) << projection->GetCode() << " " << geo.X << " " << geo.Y;
            } catch (const EGIS_Exception&) {
            }
            try {
                projection->Unproject(plane, out);
                EXPECT_TRUE(Finite(out)) << projection->GetCode() << " inverse " << plane.X << " " << plane.Y;
            } catch (const EGIS_Exception&) {
            }
        }
    }
}
