/*
 * Checks TConvexHull, whose Wyznacz cuts a list of points down, in place, to the corners of their
 * hull in walking order. It is called both with a list that owns its points and with one that
 * merely refers to the caller's. Fixed cases pin down the exact order and what is left after a
 * failure, and random clouds are compared with the corners found by Qhull.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "maps/convex_hull.h"
#include "qhull_oracle.h"

namespace {

using Owned = std::vector<std::unique_ptr<TGIS_Point>>;

Owned MakeOwned(const std::vector<TGIS_Point>& pts)
{
    Owned out;
    for (const auto& p : pts)
        out.push_back(std::make_unique<TGIS_Point>(p));
    return out;
}

std::vector<TGIS_Point> Values(const Owned& list)
{
    std::vector<TGIS_Point> out;
    for (const auto& p : list)
        out.push_back(*p);
    return out;
}

// Compares exactly and in order, so a hull that starts at another corner or runs the other way
// does not pass.
bool Same(const std::vector<TGIS_Point>& a, const std::vector<TGIS_Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y)
            return false;
    return true;
}

struct HullCase {
    const char* name;
    std::vector<TGIS_Point> input;
    bool result;
    std::vector<TGIS_Point> output;
};

TEST(ConvexHull, Cases)
{
    // A successful walk starts at the leftmost point, the lower one on a tie, and goes up the left
    // side first, whatever the input order. Three points are returned untouched, without a check
    // for duplicates. Fewer points, or points all on one line, give false.
    const std::vector<HullCase> cases = {
        {"two points", {{0, 0}, {1, 1}}, false, {{0, 0}, {1, 1}}},
        {"three points are kept as given, even coinciding", {{5, 5}, {0, 0}, {5, 5}}, true, {{5, 5}, {0, 0}, {5, 5}}},
        {"square with centre", {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {1, 1}}, true, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
        {"same square given in another order",
         {{1, 1}, {2, 2}, {2, 0}, {0, 2}, {0, 0}},
         true,
         {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
        // After the duplicates and the leftmost point are gone, the list is
        // left as it was at the failure.
        {"vertical line", {{3, 1}, {3, 5}, {3, 2}, {3, 4}, {3, 3}}, false, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {"horizontal line", {{4, 7}, {1, 7}, {3, 7}, {2, 7}}, false, {{2, 7}, {3, 7}, {4, 7}}},
        {"duplicates to ten decimals count once",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {4, 4.00000000001}, {0, 0}},
         true,
         {{0, 0}, {0, 4}, {4, 4}, {4, 0}}},
        {"triangle with interior points",
         {{0, 0}, {10, 0}, {5, 8}, {5, 2}, {4, 3}, {6, 1}},
         true,
         {{0, 0}, {5, 8}, {10, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TConvexHull hull;
        Owned list = MakeOwned(c.input);
        EXPECT_EQ(hull.Wyznacz(list), c.result);
        EXPECT_TRUE(Same(Values(list), c.output));
    }
}

TEST(ConvexHull, ReferringListLeavesDiscardedPointsToTheCaller)
{
    std::vector<TGIS_Point> storage = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {1, 1}, {0, 0}};
    std::vector<TGIS_Point*> list;
    // The pointers stay valid because storage does not grow after this loop.
    for (auto& p : storage)
        list.push_back(&p);
    TConvexHull hull;
    ASSERT_TRUE(hull.Wyznacz(list));
    ASSERT_EQ(list.size(), 4u);
    // Entries 0 and 5 hold the same point; the first of them is the one that stays.
    EXPECT_EQ(list[0], &storage[0]);
    // The caller's records are untouched, discarded or not.
    EXPECT_EQ(storage[4].X, 1.0);
    EXPECT_EQ(storage[5].Y, 0.0);
}

// The hull of random points, compared with Qhull's.
TEST(ConvexHull, MatchesQhull)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> coord(-500, 500);
    for (int round = 0; round < 5; ++round) {
        std::vector<TGIS_Point> pts(200 + round * 50);
        for (auto& p : pts)
            p = {coord(gen), coord(gen)};

        // Sets leave out the starting corner and the direction, which the two programs may choose
        // differently.
        std::set<std::pair<double, double>> expected;
        // The first number in each row is an index into pts, turned back into coordinates here.
        for (const auto& row : RunQhullProgram("qconvex Fx", pts, 1))
            expected.insert({pts[static_cast<size_t>(row[0])].X, pts[static_cast<size_t>(row[0])].Y});

        Owned list = MakeOwned(pts);
        TConvexHull hull;
        ASSERT_TRUE(hull.Wyznacz(list));
        std::set<std::pair<double, double>> got;
        for (const auto& p : list)
            got.insert({p->X, p->Y});
        EXPECT_EQ(got, expected);
        // The set would hide a corner returned twice; comparing the sizes brings it to light.
        EXPECT_EQ(got.size(), list.size());

        // The walk goes once around the hull: every turn has the same sign.
        int sign = 0;
        // The indices wrap round, so the turns at the last corner and at the first are checked
        // too.
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& a = *list[i];
            const auto& b = *list[(i + 1) % list.size()];
            const auto& c = *list[(i + 2) % list.size()];
            const double cross = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
            const int s = cross > 0 ? 1 : -1;
            // The first turn sets the sign that the others must share, so either direction is
            // accepted.
            if (sign == 0)
                sign = s;
            EXPECT_EQ(s, sign);
        }
    }
}

} // namespace
