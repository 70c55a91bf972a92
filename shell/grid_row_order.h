#pragma once
// The order of the data grid's rows by the values of their key columns (the
// grouped columns, then the sorted one). The grid's order of two values is
// CompareGridValues; sorting 10^6 rows through it costs a Variant
// comparison per pair, so a column whose values are all of one kind (texts,
// or numbers that order exactly as doubles or integers) is turned into
// ranks first, once per distinct value, and the rows are placed by those.
// Columns of mixed kinds, or holding NaN, keep the plain comparison: it is
// no total order there, and its result is what the grid has always shown.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"

// Nulls (and empties) first, then the values' own order; values that do not
// order (a number against a text that is none, NaN) by their texts.
// Texts compare by the Polish collation (QCollator for pl_PL), letter case
// after letter; texts it takes as equal by their bytes.
int CompareGridValues(const Variant& a, const Variant& b);
int CompareGridTexts(std::string_view a, std::string_view b);

class TGridRowKeys {
public:
    // Keys of `rows` rows, given one by one with Set (a key never set holds
    // Empty); a key marked descending orders the other way round, nulls
    // last. Each distinct value is kept once, and per row only its number.
    TGridRowKeys(std::size_t rows, std::vector<bool> descending);
    // The same from each row's keys, row by row (rows x descending.size()),
    // finished at once.
    TGridRowKeys(const std::vector<Variant>& values, std::vector<bool> descending, bool ranked = true);

    void Set(std::int32_t row, std::size_t key, Variant&& value);
    // Turns the keys into ranks where they order as one kind. Without
    // `ranked`, every key keeps the plain comparison (the path the ranked
    // one is held to).
    void Finish(bool ranked = true);

    std::size_t KeyCount() const { return descending_.size(); }
    std::size_t RowCount() const { return rows_; }
    const Variant& Value(std::int32_t row, std::size_t key) const
    {
        return distinct_[key][ids_[key][static_cast<std::size_t>(row)]];
    }
    // Whether the key's values were turned into ranks.
    bool Ranked(std::size_t key) const { return !rankOf_[key].empty(); }

    // Orders the rows (indexes 0 .. rows - 1) stably by the keys.
    void Sort(std::vector<std::int32_t>& order) const;
    // Whether two rows hold equal values in the key, as the order sees them.
    bool Same(std::int32_t a, std::int32_t b, std::size_t key) const;

private:
    struct Hash {
        std::size_t operator()(const Variant& v) const;
    };
    // Values kept once are the same to the bit, so that each row's own
    // value (a -0 among zeros) comes back.
    struct Exact {
        bool operator()(const Variant& a, const Variant& b) const;
    };
    void Init(std::size_t rows, std::vector<bool> descending);
    int Compare(std::int32_t a, std::int32_t b, std::size_t key) const;
    std::uint32_t Rank(std::int32_t row, std::size_t key) const
    {
        return rankOf_[key][ids_[key][static_cast<std::size_t>(row)]];
    }

    std::size_t rows_ = 0;
    std::vector<bool> descending_;
    // Per key: the distinct values (Empty first), each row's value number,
    // and while the keys are set, the numbers by value.
    std::vector<std::vector<Variant>> distinct_;
    std::vector<std::vector<std::uint32_t>> ids_;
    std::vector<std::unordered_map<Variant, std::uint32_t, Hash, Exact>> numbers_;
    // Per key: each value number's rank (0 for a null), or empty for the
    // plain comparison; the highest rank.
    std::vector<std::vector<std::uint32_t>> rankOf_;
    std::vector<std::uint32_t> topRank_;
};
