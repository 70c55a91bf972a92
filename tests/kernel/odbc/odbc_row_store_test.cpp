#include "kernel/odbc/odbc_row_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The kind and the exact bits, so that 1 and 1.0, "" and Null differ.
bool Same(const Variant& a, const Variant& b)
{
    if (a.Type() != b.Type())
        return false;
    if (a.Type() == VariantType::Double && std::isnan(a.AsDouble()))
        return std::isnan(b.AsDouble());
    return a.Identical(b);
}

Variant RandomValue(std::mt19937& random)
{
    const std::string letters[] = {"a", "ż", "漢", "😀", "\0", "'"};
    switch (random() % 12) {
    case 0: return Variant::Null();
    case 1: return Variant(random() % 2 == 0);
    case 2: return Variant(static_cast<int>(random()));
    case 3: return Variant(std::numeric_limits<long long>::min() + static_cast<long long>(random() % 3));
    case 4: return Variant(std::numeric_limits<long long>::max() - static_cast<long long>(random() % 3));
    case 5: return Variant(std::ldexp(static_cast<double>(random()), -static_cast<int>(random() % 60)));
    case 6: return Variant(random() % 2 ? std::numeric_limits<double>::infinity() : std::nan(""));
    case 7: return Variant::FromDate(-700000.5 + random() % 1000000);
    case 8: return Variant::FromCurrencyScaled(-static_cast<std::int64_t>(random()));
    case 9: return Variant(std::string());
    case 10: {
        std::string text;
        for (unsigned n = random() % 700; n > 0; --n)
            text += letters[random() % 6];
        return Variant(text);
    }
    default: {
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return Variant::FromBytes(bytes);
    }
    }
}

// The store against the plain vectors it replaces: every value of every
// kind comes back as it went in, through appends, replacements and
// removals, also for rows longer than a page's quarter.
TEST(OdbcRowStore, GivesBackWhatPlainVectorsHold)
{
    std::mt19937 random(7);
    OdbcRowStore store;
    std::vector<std::vector<Variant>> plain;
    auto row = [&](size_t cells) {
        std::vector<Variant> r;
        for (size_t c = 0; c < cells; ++c)
            r.push_back(RandomValue(random));
        return r;
    };
    for (int i = 0; i < 3000; ++i) {
        // One row longer than a quarter of a page, in the middle.
        plain.push_back(i == 1500 ? std::vector<Variant>{Variant(1), Variant(std::string(600000, 'x')), Variant::Null()}
                                  : row(1 + random() % 9));
        store.Append(plain.back());
    }
    for (int k = 0; k < 200; ++k) {
        const size_t at = random() % plain.size();
        if (k % 2) {
            plain[at] = row(1 + random() % 9);
            store.Replace(at, plain[at]);
        } else {
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
            store.Erase(at);
        }
    }

    ASSERT_EQ(store.Count(), plain.size());
    for (size_t r = 0; r < plain.size(); ++r) {
        ASSERT_EQ(store.Row(r).size(), plain[r].size()) << r;
        // Cell by cell from the last one back, and whole rows.
        for (size_t c = plain[r].size(); c-- > 0;)
            ASSERT_TRUE(Same(store.Value(r, c), plain[r][c])) << r << "," << c;
        const std::vector<Variant> whole = store.Row(r);
        for (size_t c = 0; c < whole.size(); ++c)
            ASSERT_TRUE(Same(whole[c], plain[r][c])) << r << "," << c;
        EXPECT_TRUE(store.Value(r, plain[r].size()).IsNull());
    }
    EXPECT_TRUE(store.Value(plain.size(), 0).IsNull());
}

// A row whose bytes stand at, just under and just over each edge of the
// pages (the small first page, a quarter of a large page, a large page),
// and the texts a layer's first row may hold, as the store's first row and
// after others: each comes back whole. A row of one text takes the text's
// bytes and five more (the count of cells, the kind, a 3-byte length).
TEST(OdbcRowStore, RowsOfEverySizeComeBackWholeFirstAndLater)
{
    std::vector<std::size_t> lengths = {65535, 65536, 70000, 100000, 500000, 600000};
    for (const std::size_t edge : {std::size_t(64) << 10, LargePageBlock::PageSize / 4, LargePageBlock::PageSize})
        for (const std::size_t bytes : {edge - 1, edge, edge + 1})
            lengths.push_back(bytes - 5);
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        text.front() = '<';
        text.back() = '>';
        const std::vector<std::vector<Variant>> rows = {
            {Variant(text)}, {Variant(1), Variant("a")}, {Variant(text)}, {Variant(2), Variant("b")}};
        OdbcRowStore store;
        for (const auto& row : rows)
            store.Append(row);
        ASSERT_EQ(store.Count(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                EXPECT_TRUE(Same(store.Value(r, c), rows[r][c])) << r << "," << c;
        // A long row written over a short one, in the pages as they are.
        store.Replace(1, rows[0]);
        EXPECT_TRUE(Same(store.Value(1, 0), rows[0][0]));
        EXPECT_TRUE(Same(store.Value(3, 1), rows[3][1]));
    }
}

// A result as a data source reads it: a cell takes about its value's own
// bytes, nowhere near the 48 of a Variant.
TEST(OdbcRowStore, ACellTakesLittleMoreThanItsValue)
{
    OdbcRowStore store;
    size_t raw = 0;
    constexpr int kRows = 200000;
    for (int i = 1; i <= kRows; ++i) {
        const std::string name = "town" + std::to_string(i % 9973);
        const std::string code = "C" + std::to_string(i % 101);
        store.Append(
            std::vector<Variant>{Variant(i), Variant(name), Variant(i % 50000), Variant(i * 0.25), Variant(code)});
        raw += 4 + name.size() + 4 + 8 + code.size();
    }
    EXPECT_LT(store.MemoryBytes(), 2 * raw) << store.MemoryBytes() << " bytes for " << raw;
    EXPECT_EQ(store.Value(kRows - 1, 1).AsString(), "town" + std::to_string(kRows % 9973));
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_LT(store.MemoryBytes(), 1000u);
}

} // namespace
