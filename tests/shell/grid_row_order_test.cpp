// The grid's row order by ranked keys against the plain comparison of every
// pair: the same rows in the same place, ties kept in their given order, and
// the same group boundaries, for texts (Polish letters, case, empties),
// integers and Booleans, doubles and dates with nulls, several keys with one
// descending, and the columns that must keep the plain comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "shell/grid_row_order.h"

namespace {

struct OrderCase {
    const char* name;
    std::vector<std::vector<Variant>> columns; // one vector per key
    std::vector<bool> descending;
    std::vector<bool> ranked; // which keys are expected to be ranked
};

std::vector<Variant> RowMajor(const std::vector<std::vector<Variant>>& columns)
{
    std::vector<Variant> values;
    for (std::size_t r = 0; r < columns.front().size(); ++r)
        for (const auto& c : columns)
            values.push_back(c[r]);
    return values;
}

std::vector<std::int32_t> Sorted(const TGridRowKeys& keys)
{
    std::vector<std::int32_t> order(keys.RowCount());
    std::iota(order.begin(), order.end(), 0);
    keys.Sort(order);
    return order;
}

void ExpectSameOrder(const OrderCase& c)
{
    SCOPED_TRACE(c.name);
    const TGridRowKeys ranked(RowMajor(c.columns), c.descending, true);
    const TGridRowKeys plain(RowMajor(c.columns), c.descending, false);
    for (std::size_t k = 0; k < c.descending.size(); ++k) {
        EXPECT_EQ(ranked.Ranked(k), c.ranked[k]) << "key " << k;
        EXPECT_FALSE(plain.Ranked(k));
    }
    // Each row keeps its own value, kept once per distinct value (a -0
    // stays -0 among zeros).
    for (std::size_t r = 0; r < ranked.RowCount(); ++r)
        for (std::size_t k = 0; k < c.descending.size(); ++k) {
            const Variant& kept = ranked.Value(static_cast<std::int32_t>(r), k);
            const Variant& given = c.columns[k][r];
            EXPECT_TRUE(kept.Type() == given.Type() && VarToStr(kept) == VarToStr(given) &&
                        (!(given.Type() == VariantType::Double || given.Type() == VariantType::Date) ||
                         std::signbit(kept.AsDouble()) == std::signbit(given.AsDouble())))
                << "row " << r << " key " << k << ": " << VarToStr(kept) << " for " << VarToStr(given);
        }
    const auto fast = Sorted(ranked);
    const auto slow = Sorted(plain);
    ASSERT_EQ(fast, slow);
    // Group boundaries: equal neighbours in every key.
    for (std::size_t i = 1; i < fast.size(); ++i)
        for (std::size_t k = 0; k < c.descending.size(); ++k)
            EXPECT_EQ(ranked.Same(fast[i - 1], fast[i], k), plain.Same(slow[i - 1], slow[i], k))
                << "rows " << fast[i - 1] << ", " << fast[i] << " key " << k;
}

Variant D(double days) { return Variant::FromDate(days); }

TEST(GridRowOrder, RankedKeysOrderAsThePlainComparison)
{
    const Variant N = Variant::Null(), E = Variant();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<OrderCase> cases = {
        {"Polish texts, case, empties and equal keys",
         {{"Łódź", "Lodz", "Zabrze", "Żabno", "ząb", "Ząb", "", N, "Kraków", E, "Kraków", "a", "A", "ł", "Ł", "Łódź",
           "ść", "sc", "Ś"}},
         {false},
         {true}},
        {"the same texts descending: nulls last",
         {{"Łódź", "Lodz", N, "Żabno", "Kraków", E, "Kraków", "a", "Łódź"}},
         {true},
         {true}},
        {"integers, 64-bit integers and Booleans",
         {{Variant(5), Variant(-3), N, Variant(true), Variant(false), Variant(0),
           Variant(static_cast<long long>(1) << 40), Variant(-1), Variant(5), E, Variant(static_cast<long long>(-7))}},
         {false},
         {true}},
        {"doubles, integers and dates, zeros of both signs, infinities",
         {{Variant(0.5), Variant(-0.0), Variant(0.0), Variant(0), N, Variant(inf), Variant(-inf), D(45000.25),
           Variant(2), Variant(1.999999), Variant(true), Variant(0.5), E, D(-10)}},
         {true},
         {true}},
        {"texts mixed with numbers keep the plain comparison",
         {{"10", Variant(9), "abc", Variant(10.5), N, "9.5", "Ż"}},
         {false},
         {false}},
        {"NaN keeps the plain comparison",
         {{Variant(1.0), Variant(std::nan("")), Variant(-1.0), N, Variant(std::nan(""))}},
         {false},
         {false}},
        {"integers beyond 2^53 beside doubles keep the plain comparison",
         {{Variant((static_cast<long long>(1) << 53) + 1), Variant(9007199254740992.0), Variant(1.5)}},
         {false},
         {false}},
        {"a ranked key beside a plain one",
         {{"b", "a", "b", "a", N, "a"}, {"x", Variant(1), Variant(2), "1", Variant(1), N}},
         {false, true},
         {true, false}},
    };
    for (const auto& c : cases)
        ExpectSameOrder(c);
}

TEST(GridRowOrder, ManyTiesOverSeveralKeysKeepTheGivenOrder)
{
    // Two group keys with few values, then a descending sort key with
    // repeats: ties at every level, so only a stable order passes.
    std::mt19937 random(58);
    const char* const towns[] = {"Łódź", "Łomża", "Lublin", "Żary", "Zabrze", "Ełk", "Elbląg", "ełk"};
    OrderCase c{"random", {{}, {}, {}}, {false, false, true}, {true, true, true}};
    for (int i = 0; i < 5000; ++i) {
        const unsigned r = random();
        c.columns[0].push_back(r % 17 == 0 ? Variant::Null() : Variant(towns[r % 8]));
        c.columns[1].push_back(r % 13 == 0 ? Variant::Null() : Variant(static_cast<int>(r >> 8) % 5 == 0));
        c.columns[2].push_back(r % 11 == 0 ? Variant::Null() : Variant(static_cast<double>((r >> 12) % 40) / 4));
    }
    ExpectSameOrder(c);
}

} // namespace
