#include "shell/grid_row_order.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

int CompareGridValues(const Variant& a, const Variant& b)
{
    const bool na = a.IsNull() || a.IsEmpty(), nb = b.IsNull() || b.IsEmpty();
    if (na || nb)
        return na == nb ? 0 : na ? -1 : 1;
    try {
        switch (Variant::Compare(a, b)) {
        case VariantRelation::Less: return -1;
        case VariantRelation::Greater: return 1;
        case VariantRelation::Equal: return 0;
        case VariantRelation::NotEqual: break;
        }
    } catch (const std::exception&) {
    }
    const std::string sa = VarToStr(a), sb = VarToStr(b);
    return sa < sb ? -1 : sa > sb ? 1 : 0;
}

namespace {

bool IsNullKey(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Variant::Compare orders two texts by their bytes, two integers (Booleans
// as -1/0) exactly and any other pair of numbers or dates as doubles. A
// column whose values all fall in one of these kinds orders as that kind's
// key does.
enum class KeyKind { Text, Integer, Real, Plain };

KeyKind KindOf(const std::vector<Variant>& values, std::size_t keyCount, std::size_t key)
{
    bool text = false, integer = false, real = false, wide = false;
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    for (std::size_t i = key; i < values.size(); i += keyCount) {
        const Variant& v = values[i];
        switch (v.Type()) {
        case VariantType::Empty:
        case VariantType::Null: break;
        case VariantType::String: text = true; break;
        case VariantType::Boolean:
        case VariantType::Integer: integer = true; break;
        case VariantType::Int64: {
            integer = true;
            const std::int64_t n = v.AsInt64();
            wide = wide || n > exact || n < -exact;
            break;
        }
        case VariantType::Double:
        case VariantType::Date:
            // NaN is unordered: the plain comparison falls back to texts.
            if (std::isnan(v.AsDouble()))
                return KeyKind::Plain;
            real = true;
            break;
        default: return KeyKind::Plain;
        }
        if (text && (integer || real))
            return KeyKind::Plain;
    }
    if (text)
        return KeyKind::Text;
    if (real)
        // Integers beyond 2^53 compare exactly with each other but not
        // through doubles.
        return wide ? KeyKind::Plain : KeyKind::Real;
    return KeyKind::Integer;
}

std::int64_t IntegerKey(const Variant& v)
{
    return v.Type() == VariantType::Boolean ? (v.AsBoolean() ? -1 : 0) : v.AsInt64();
}

// Ranks from 1 up by the distinct values' order; equal values share one.
template <typename T, typename Less>
std::uint32_t RankDistinct(const std::vector<Variant>& values, std::size_t keyCount, std::size_t key,
                           std::vector<std::uint32_t>& ranks, T (*keyOf)(const Variant&), Less less)
{
    std::unordered_map<T, std::uint32_t> ids;
    std::vector<T> distinct;
    const std::size_t rows = values.size() / keyCount;
    for (std::size_t r = 0; r < rows; ++r) {
        const Variant& v = values[r * keyCount + key];
        if (IsNullKey(v)) {
            ranks[r] = 0;
            continue;
        }
        T k = keyOf(v);
        auto [at, added] = ids.try_emplace(k, static_cast<std::uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(k);
        ranks[r] = at->second;
    }
    std::vector<std::uint32_t> byValue(distinct.size());
    for (std::uint32_t i = 0; i < byValue.size(); ++i)
        byValue[i] = i;
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return less(distinct[a], distinct[b]); });
    std::vector<std::uint32_t> rankOf(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byValue.size(); ++i) {
        if (i == 0 || less(distinct[byValue[i - 1]], distinct[byValue[i]]))
            ++rank;
        rankOf[byValue[i]] = rank;
    }
    for (std::size_t r = 0; r < rows; ++r)
        if (!IsNullKey(values[r * keyCount + key]))
            ranks[r] = rankOf[ranks[r]];
    return rank;
}

} // namespace

TGridRowKeys::TGridRowKeys(std::vector<Variant> values, std::vector<bool> descending, bool ranked)
    : values_(std::move(values)), descending_(std::move(descending)), keyCount_(descending_.size()), ranks_(keyCount_),
      topRank_(keyCount_, 0)
{
    if (!ranked || keyCount_ == 0)
        return;
    const std::size_t rows = values_.size() / keyCount_;
    for (std::size_t key = 0; key < keyCount_; ++key) {
        std::vector<std::uint32_t> ranks(rows);
        switch (KindOf(values_, keyCount_, key)) {
        case KeyKind::Text:
            // The texts stay in values_ while the ranks are made.
            topRank_[key] = RankDistinct<std::string_view>(
                values_, keyCount_, key, ranks, +[](const Variant& v) { return std::string_view(v.StringRef()); },
                std::less<std::string_view>());
            break;
        case KeyKind::Integer:
            topRank_[key] =
                RankDistinct<std::int64_t>(values_, keyCount_, key, ranks, &IntegerKey, std::less<std::int64_t>());
            break;
        case KeyKind::Real:
            // Equal doubles (0 and -0 too) hash alike, so each value has one id.
            topRank_[key] = RankDistinct<double>(
                values_, keyCount_, key, ranks, +[](const Variant& v) { return v.AsDouble(); }, std::less<double>());
            break;
        case KeyKind::Plain: continue;
        }
        ranks_[key] = std::move(ranks);
    }
}

int TGridRowKeys::Compare(std::int32_t a, std::int32_t b, std::size_t key) const
{
    int cmp = 0;
    if (Ranked(key)) {
        const std::uint32_t ra = ranks_[key][static_cast<std::size_t>(a)],
                            rb = ranks_[key][static_cast<std::size_t>(b)];
        cmp = ra < rb ? -1 : ra > rb ? 1 : 0;
    } else {
        cmp = CompareGridValues(Value(a, key), Value(b, key));
    }
    return descending_[key] ? -cmp : cmp;
}

bool TGridRowKeys::Same(std::int32_t a, std::int32_t b, std::size_t key) const
{
    if (Ranked(key))
        return ranks_[key][static_cast<std::size_t>(a)] == ranks_[key][static_cast<std::size_t>(b)];
    return CompareGridValues(Value(a, key), Value(b, key)) == 0;
}

void TGridRowKeys::Sort(std::vector<std::int32_t>& order) const
{
    if (keyCount_ == 0)
        return;
    bool allRanked = true;
    for (std::size_t key = 0; key < keyCount_; ++key)
        allRanked = allRanked && Ranked(key);
    if (!allRanked) {
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            for (std::size_t key = 0; key < keyCount_; ++key)
                if (const int cmp = Compare(a, b, key); cmp != 0)
                    return cmp < 0;
            return false;
        });
        return;
    }
    // Counting passes from the last key to the first: each pass is stable,
    // so the rows end in the order of the first key, ties broken by the
    // next, and the given order last.
    std::vector<std::int32_t> next(order.size());
    std::vector<std::size_t> starts;
    for (std::size_t key = keyCount_; key-- > 0;) {
        const std::vector<std::uint32_t>& ranks = ranks_[key];
        const std::uint32_t top = topRank_[key];
        auto slot = [&](std::int32_t row) {
            const std::uint32_t r = ranks[static_cast<std::size_t>(row)];
            return descending_[key] ? top - r : r;
        };
        starts.assign(static_cast<std::size_t>(top) + 2, 0);
        for (const std::int32_t row : order)
            ++starts[slot(row) + 1];
        for (std::size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const std::int32_t row : order)
            next[starts[slot(row)]++] = row;
        order.swap(next);
    }
}
