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
#include <vector>

#include "platform/variant.h"

// Nulls (and empties) first, then the values' own order; values that do not
// order (a number against a text that is none, NaN) by their texts.
int CompareGridValues(const Variant& a, const Variant& b);

class TGridRowKeys {
public:
    // `values` holds each row's keys, row by row (rows x descending.size());
    // a key marked descending orders the other way round, nulls last.
    // Without `ranked`, every key keeps the plain comparison (the path the
    // ranked one is held to).
    TGridRowKeys(std::vector<Variant> values, std::vector<bool> descending, bool ranked = true);

    std::size_t KeyCount() const { return descending_.size(); }
    std::size_t RowCount() const { return keyCount_ == 0 ? 0 : values_.size() / keyCount_; }
    const Variant& Value(std::int32_t row, std::size_t key) const
    {
        return values_[static_cast<std::size_t>(row) * keyCount_ + key];
    }
    // Whether the key's values were turned into ranks.
    bool Ranked(std::size_t key) const { return !ranks_[key].empty(); }

    // Orders the rows (indexes into the values) stably by the keys.
    void Sort(std::vector<std::int32_t>& order) const;
    // Whether two rows hold equal values in the key, as the order sees them.
    bool Same(std::int32_t a, std::int32_t b, std::size_t key) const;

private:
    int Compare(std::int32_t a, std::int32_t b, std::size_t key) const;

    std::vector<Variant> values_;
    std::vector<bool> descending_;
    std::size_t keyCount_ = 0;
    // Per key: each row's rank (0 for a null), or empty for the plain
    // comparison; the highest rank.
    std::vector<std::vector<std::uint32_t>> ranks_;
    std::vector<std::uint32_t> topRank_;
};
