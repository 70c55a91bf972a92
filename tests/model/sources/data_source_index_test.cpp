#include "model/sources/data_source_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> Records(std::span<const int32_t> list) { return {list.begin(), list.end()}; }

TEST(DataSourceIndexTest, DecimalTextKeyOrdersAsTheTextsDo)
{
    std::vector<int32_t> numbers = {0,         1,         2,         9,          10,         19,        20,
                                    100,       200,       -1,        -2,         -10,        -19,       -100,
                                    INT32_MAX, INT32_MIN, 999999999, 1000000000, 2000000000, 123456789, 1234567890};
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i)
        numbers.push_back(int32_t(rng()) >> (rng() % 31));
    for (int32_t a : numbers)
        for (int32_t b : numbers)
            ASSERT_EQ(KluczTekstuDziesietnego(a) < KluczTekstuDziesietnego(b), std::to_string(a) < std::to_string(b))
                << a << " " << b;
}

// The fast build files numbers by their bits; it must give the index the
// plain build gives, which goes through every value's text.
TEST(DataSourceIndexTest, FastBuildGivesThePlainIndex)
{
    std::vector<Variant> values = {
        Variant(5),
        Variant("5"), // a text equal to a number's text shares its list
        Variant(5LL),       Variant(5.0),
        Variant(0.0),
        Variant(-0.0), // other bits, and maybe another text
        Variant(0.1 + 0.2), Variant(0.3),
        Variant(1e300),     Variant(std::nan("")),
        Variant(true),      Variant("True"),
        Variant("Łódź"),
        Variant("ŁÓDŹ"), // texts compare without regard to case
        Variant(" łódź "),  Variant::FromDate(45000.5),
        Variant::Null(),    Variant(),
        Variant(INT32_MIN), Variant(INT64_MAX),
    };
    std::mt19937 rng(11);
    TIndeksWartosci plain(false), fast;
    // Records numbered out of order and sparsely, as uids of a walk are.
    std::vector<int32_t> records(3000);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = int32_t(i * 7 + 1);
    // Numbers of every length, which the fast build carries through its
    // sort keys and back.
    for (int32_t big : {0, 9, 10, 99999, 1000000000, 2147483647, 1999999999, 123456789})
        records.push_back(big);
    std::shuffle(records.begin(), records.end(), rng);
    for (int32_t r : records) {
        const Variant& v = values[rng() % values.size()];
        plain.Dodaj(r, v);
        fast.Dodaj(r, v);
    }
    plain.Zakoncz();
    fast.Zakoncz();

    EXPECT_EQ(fast.LiczbaKluczy(), plain.LiczbaKluczy());
    EXPECT_GE(plain.LiczbaKluczy(), 10);
    for (const Variant& v : values) {
        const std::vector<int32_t> expected = Records(plain.Znajdz(v));
        EXPECT_EQ(Records(fast.Znajdz(v)), expected) << VarToStr(v);
        if (v.IsNull() || v.IsEmpty())
            EXPECT_TRUE(expected.empty());
        else
            EXPECT_FALSE(expected.empty()) << VarToStr(v);
        EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(),
                                   [](int32_t a, int32_t b) { return std::to_string(a) < std::to_string(b); }));
    }
    EXPECT_EQ(Records(fast.Znajdz(Variant("5"))), Records(fast.Znajdz(Variant(5))));
    EXPECT_EQ(Records(fast.Znajdz(Variant("łÓdŹ"))), Records(fast.Znajdz(Variant("Łódź"))));
    EXPECT_TRUE(fast.Znajdz(Variant("brak")).empty());
}

} // namespace
