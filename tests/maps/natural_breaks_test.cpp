/*
 * Checks the grouping of values into k classes, both through the call that takes a list of records
 * and fills tables of lower and upper bounds, and through two static routines that return where
 * the classes start. The record tests build a Records, pass its pointer list to the classifier,
 * then read the bounds and often the storage itself, since the call sorts the records in place.
 * The start routines get values sorted beforehand and are held against an exhaustive search on
 * small sets and against each other on larger ones. The last test switches the process's current
 * folder around each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "maps/natural_breaks.h"
#include "support/test_support.h"

namespace {

// The list points into this object's own storage, so a copy of a Records would still point at the
// elements of the first one.
struct Records {
    std::vector<TElementTablicy> storage;
    std::vector<TElementTablicy*> list;
    explicit Records(const std::vector<double>& values)
    {
        storage.reserve(values.size());
        // The texts r0, r1 and so on record the given position, which lets a test tell after the
        // sort where a record came from.
        for (size_t i = 0; i < values.size(); ++i)
            storage.push_back({"r" + std::to_string(i), values[i]});
        // Addresses are taken once the storage is full, because a later push_back could reallocate
        // and leave them dangling.
        for (auto& r : storage)
            list.push_back(&r);
    }
};

std::vector<double> Values(const TTablica& t)
{
    std::vector<double> v;
    for (const auto& e : t)
        v.push_back(e.Wartosc);
    return v;
}

struct BreaksCase {
    const char* name;
    std::vector<double> values;
    int k;
    std::vector<double> lower, upper;
};

TEST(NaturalBreaks, Cases)
{
    // In the first case the sorted values 1, 2, 3, 10, 11, 12 split after 3, which leaves squared
    // deviations of 2 + 2. Equal values still fill the requested number of classes, with repeated
    // bounds.
    const std::vector<BreaksCase> cases = {
        {"two clear groups", {10, 2, 12, 1, 11, 3}, 2, {1, 10}, {3, 12}},
        {"as many classes as values", {4, 1, 3, 2}, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"equal values", {5, 5, 5, 5}, 3, {5, 5, 5}, {5, 5, 5}},
        {"one class", {3, 9, 1}, 1, {1}, {9}},
        {"three groups", {1, 1.1, 1.2, 5, 5.1, 9, 9.2, 9.1}, 3, {1, 5, 9}, {1.2, 5.1, 9.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Records r(c.values);
        TTablica lower, upper;
        TFisher_Jenks_Optymalization fj;
        ASSERT_TRUE(fj.WyznaczPrzedzialy(r.list, c.k, lower, upper));
        EXPECT_EQ(Values(lower), c.lower);
        EXPECT_EQ(Values(upper), c.upper);
    }
}

TEST(NaturalBreaks, InvalidInputLeavesOutputsUntouched)
{
    const TTablica marker = {{"keep", 42}};
    struct Bad {
        std::vector<double> values;
        int k;
    };
    // No values, no classes, more classes than values, and three values of which one is finite,
    // too few for two classes.
    for (const auto& b : std::vector<Bad>{{{}, 2}, {{1, 2, 3}, 0}, {{1, 2}, 3}, {{1, NAN, INFINITY}, 2}}) {
        Records r(b.values);
        TTablica lower = marker, upper = marker;
        TFisher_Jenks_Optymalization fj;
        EXPECT_FALSE(fj.WyznaczPrzedzialy(r.list, b.k, lower, upper));
        EXPECT_EQ(lower.size(), 1u);
        EXPECT_EQ(upper[0].Tekst, "keep");
    }
}

TEST(NaturalBreaks, SortingMovesTextsWithValuesAndBoundsCarryThem)
{
    // Sorted, the records are r1 (10), r3 (11), r2 (20) and r0 (30); the best split is 10, 11 and
    // 20, 30, with 0.5 + 50 squared deviations.
    Records r({30, 10, 20, 11});
    TTablica lower, upper;
    TFisher_Jenks_Optymalization fj;
    ASSERT_TRUE(fj.WyznaczPrzedzialy(r.list, 2, lower, upper));
    EXPECT_EQ(r.storage[0].Tekst, "r1");
    EXPECT_EQ(r.storage[0].Wartosc, 10);
    EXPECT_EQ(r.storage[3].Tekst, "r0");
    EXPECT_EQ(lower[0].Tekst, "r1");
    EXPECT_EQ(upper[1].Tekst, "r0");
}

// Long lists are sorted byte by byte: the records end in the order of a
// stable sort by value (equal values, -0 and 0 among them, in their given
// order), with the values that are not numbers after them as they came.
TEST(NaturalBreaks, LongListsSortAsAStableSortByValue)
{
    std::mt19937 gen(7);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        switch (gen() % 6) {
        case 0: values.push_back(double(int(gen() % 50) - 25)); break; // many ties
        // Scaling by powers of two from -300 to 299 makes the high bytes of the doubles vary as
        // well as the low ones.
        case 1: values.push_back((gen() % 2 ? -1.0 : 1.0) * std::ldexp(double(gen()), int(gen() % 600) - 300)); break;
        case 2: values.push_back(gen() % 2 ? -0.0 : 0.0); break;
        case 3: values.push_back(i % 97 == 0 ? NAN : (i % 89 == 0 ? -INFINITY : 1e300)); break;
        default: values.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(gen)); break;
        }
    }
    Records r(values);
    std::vector<TElementTablicy> expected = r.storage;
    const auto finite = [](const TElementTablicy& e) { return std::isfinite(e.Wartosc); };
    // The non-finite values are moved behind the others before sorting, because NaN has no place
    // in an order by less-than.
    const auto numbers = std::stable_partition(expected.begin(), expected.end(), finite);
    std::stable_sort(expected.begin(), numbers,
                     [](const TElementTablicy& a, const TElementTablicy& b) { return a.Wartosc < b.Wartosc; });
    TTablica lower, upper;
    ASSERT_TRUE(TFisher_Jenks_Optymalization().WyznaczPrzedzialy(r.list, 7, lower, upper));
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(r.storage[i].Tekst, expected[i].Tekst) << i;
        // -0 and 0 compare equal, so the sign bit is checked apart from the text.
        ASSERT_EQ(std::signbit(r.storage[i].Wartosc), std::signbit(expected[i].Wartosc)) << i;
    }
}

TEST(NaturalBreaks, NonFiniteValuesAreLeftOutOfTheClasses)
{
    Records r({NAN, 1, 2, INFINITY, 10, 11, -INFINITY});
    TTablica lower, upper;
    TFisher_Jenks_Optymalization fj;
    ASSERT_TRUE(fj.WyznaczPrzedzialy(r.list, 2, lower, upper));
    EXPECT_EQ(Values(lower), (std::vector<double>{1, 10}));
    EXPECT_EQ(Values(upper), (std::vector<double>{2, 11}));
}

// Sum of squared deviations of every split, tried exhaustively.
double BestSplitTotal(const std::vector<double>& v, int k, std::vector<size_t>& bestStarts)
{
    const size_t n = v.size();
    // Positions are 1-based and inclusive, matching the class starts that the tested routines
    // return.
    auto ssd = [&](size_t from, size_t to) {
        double mean = 0;
        for (size_t i = from; i <= to; ++i)
            mean += v[i - 1];
        mean /= static_cast<double>(to - from + 1);
        double s = 0;
        for (size_t i = from; i <= to; ++i)
            s += (v[i - 1] - mean) * (v[i - 1] - mean);
        return s;
    };
    double best = INFINITY;
    std::vector<size_t> starts(static_cast<size_t>(k));
    // Places class c at position from; total holds the deviations of the classes before it. Each
    // level writes its own slot of starts before going deeper, so one shared vector is enough.
    std::function<void(int, size_t, double)> rec = [&](int c, size_t from, double total) {
        starts[static_cast<size_t>(c)] = from;
        if (c == k - 1) {
            total += ssd(from, n);
            if (total < best) {
                best = total;
                bestStarts = starts;
            }
            return;
        }
        // Leaves at least one value for each later class: with 6 values and 3 classes the first
        // may end at 4 at the latest.
        for (size_t end = from; end + static_cast<size_t>(k - 1 - c) <= n; ++end)
            rec(c + 1, end + 1, total + ssd(from, end));
    };
    rec(0, 1, 0);
    return best;
}

TEST(NaturalBreaks, EqualsExhaustiveSearchOnSmallSets)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(0, 100);
    for (int round = 0; round < 30; ++round) {
        // Sizes run from 6 to 12 and k from 1 to 4, so the search tries at most C(11,3) = 165
        // splits.
        const size_t n = 6 + static_cast<size_t>(round % 7);
        const int k = 1 + round % 4;
        std::vector<double> v(n);
        for (auto& x : v)
            x = value(gen);
        std::sort(v.begin(), v.end());
        std::vector<size_t> expected;
        BestSplitTotal(v, k, expected);
        EXPECT_EQ(TFisher_Jenks_Optymalization::ClassStartsFullTable(v, k), expected) << "round " << round;
        EXPECT_EQ(TFisher_Jenks_Optymalization::ClassStartsDivideAndConquer(v, k), expected) << "round " << round;
    }
}

TEST(NaturalBreaks, DivideAndConquerAgreesWithTheFullTable)
{
    std::mt19937 gen(23);
    for (size_t n : {40u, 300u, 1500u}) {
        for (int k : {2, 3, 5, 8}) {
            std::lognormal_distribution<double> value(3, 1);
            std::vector<double> v(n);
            for (auto& x : v)
                x = value(gen);
            std::sort(v.begin(), v.end());
            EXPECT_EQ(TFisher_Jenks_Optymalization::ClassStartsFullTable(v, k),
                      TFisher_Jenks_Optymalization::ClassStartsDivideAndConquer(v, k))
                << "n " << n << " k " << k;
        }
    }
}

TEST(NaturalBreaks, OverflowingSumsLogTheValuesAndKeepBoundsInRange)
{
    // The classification's log writes into the log file of the current
    // folder, and only when that file exists.
    testsupport::TempDir dir;
    const std::string log = dir.file("GevraLOG.log");
    testsupport::WriteFile(log, "\r\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The square of 1e200 is beyond the range of a double, so sums of squares become infinite.
    Records r({1e200, 3e200, 2e200, 4e200});
    TTablica lower, upper;
    TFisher_Jenks_Optymalization fj;
    const bool ok = fj.WyznaczPrzedzialy(r.list, 3, lower, upper);
    // The folder is restored before the assertions, so a failing one cannot leave later tests in a
    // temporary folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(ok);
    ASSERT_EQ(lower.size(), 3u);
    const std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("* Liczba przedzialow 3"), std::string::npos) << text;
    EXPECT_NE(text.find("* 1E200"), std::string::npos) << text;

    testsupport::TempDir empty;
    std::filesystem::current_path(empty.path());
    // Fresh records are needed because the first call has already sorted the others.
    Records again({1e200, 3e200, 2e200, 4e200});
    const bool okAgain = fj.WyznaczPrzedzialy(again.list, 3, lower, upper);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(okAgain);
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "GevraLOG.log"));
}

} // namespace
