/*
 * Orders grid rows by one or more key columns, nulls first and texts by Polish collation.
 * TGridRowKeys keeps each column's distinct values once and gives every row the number of its
 * value. Finish turns those values into integer ranks where the whole column can be ordered by a
 * single kind of key; other columns are compared value by value. The calls go in the order Set,
 * Finish, then Compare, Same or Sort. Ranks stand in for CompareGridValues, so a change to either
 * order must be made in both.
 */
#include "shell/grid_row_order.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Polish collation, whatever the machine's locale: "Ł" between "L" and "M".
const QCollator& Kolacja()
{
    // Built once, at the first call, and shared by the direct comparison and the sort keys, so
    // both order texts alike.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Polish, QLocale::Poland)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

} // namespace

int CompareGridTexts(std::string_view a, std::string_view b)
{
    // Equal bytes skip the conversion to UTF-16 and the collator; past this point the result is
    // never 0.
    if (a == b)
        return 0;
    const int c = Kolacja().compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                    QString::fromUtf8(b.data(), qsizetype(b.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    // Texts the collation takes as one stay apart, by their bytes.
    return a < b ? -1 : 1;
}

// Null and Empty count as equal and come before every other value. Two strings go to the collation
// and other pairs to Variant::Compare. Where that finds no order (NotEqual) or raises, the values'
// texts are compared by bytes.
int CompareGridValues(const Variant& a, const Variant& b)
{
    const bool na = a.IsNull() || a.IsEmpty(), nb = b.IsNull() || b.IsEmpty();
    if (na || nb)
        return na == nb ? 0 : na ? -1 : 1;
    if (a.IsString() && b.IsString())
        return CompareGridTexts(a.StringRef(), b.StringRef());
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

// The grid orders two texts by the Polish collation, two integers (Booleans
// as -1/0) exactly and any other pair of numbers or dates as doubles. A
// column whose values all fall in one of these kinds orders as that kind's
// key does.
enum class KeyKind { Text, Integer, Real, Plain };

// Picks the one kind of key that can order the whole column. Nulls have no say, since they rank 0
// in any kind; a column of nulls alone ends as Integer. For example, 1 with 2.5 gives Real, while
// 1 with "a" gives Plain.
KeyKind KindOf(const std::vector<Variant>& values)
{
    bool text = false, integer = false, real = false, wide = false;
    // Up to this size each integer has a double of its own; 2^53 + 1 would round to 2^53 and share
    // its rank.
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    for (const Variant& v : values) {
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

// True ranks before False and together with the integer -1.
std::int64_t IntegerKey(const Variant& v)
{
    return v.Type() == VariantType::Boolean ? (v.AsBoolean() ? -1 : 0) : v.AsInt64();
}

// Ranks from 1 up by the distinct values' order, equal values sharing one,
// 0 for nulls; returns the highest.
template <typename Key>
std::uint32_t RankDistinct(const std::vector<Variant>& values, std::vector<std::uint32_t>& rankOf, Key keyOf)
{
    std::vector<std::uint32_t> byValue;
    for (std::uint32_t i = 0; i < values.size(); ++i)
        if (!IsNullKey(values[i]))
            byValue.push_back(i);
    // std::sort needs a strict weak ordering, which NaN would break; KindOf keeps columns with a
    // NaN away from here.
    auto less = [&](std::uint32_t a, std::uint32_t b) { return keyOf(values[a]) < keyOf(values[b]); };
    std::sort(byValue.begin(), byValue.end(), less);
    rankOf.assign(values.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byValue.size(); ++i) {
        // The rank grows only where the key grows. Values Null, 3, 1.5 and 3.0 get ranks 0, 2, 1
        // and 2, and 2 is returned.
        if (i == 0 || less(byValue[i - 1], byValue[i]))
            ++rank;
        rankOf[byValue[i]] = rank;
    }
    return rank;
}

} // namespace

// Must agree with Exact: values equal there need the same hash here. The type is mixed in because
// Exact keeps different types apart. Types not listed share one hash per type and are told apart
// by Exact alone.
std::size_t TGridRowKeys::Hash::operator()(const Variant& v) const
{
    const auto type = static_cast<std::size_t>(v.Type());
    switch (v.Type()) {
    case VariantType::String:
    case VariantType::ByteArray: return std::hash<std::string_view>()(v.StringRef()) ^ type;
    case VariantType::Boolean:
    case VariantType::Integer:
    case VariantType::Int64: return std::hash<std::int64_t>()(IntegerKey(v)) ^ type;
    case VariantType::Double:
    case VariantType::Date:
    case VariantType::Currency: return std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(v.AsDouble())) ^ type;
    default: return type;
    }
}

bool TGridRowKeys::Exact::operator()(const Variant& a, const Variant& b) const
{
    if (a.Type() != b.Type())
        return false;
    switch (a.Type()) {
    case VariantType::Double:
    case VariantType::Date:
        return std::bit_cast<std::uint64_t>(a.AsDouble()) == std::bit_cast<std::uint64_t>(b.AsDouble());
    default: return a.Identical(b);
    }
}

TGridRowKeys::TGridRowKeys(std::size_t rows, std::vector<bool> descending) { Init(rows, std::move(descending)); }

// The values lie row after row, one for each key: with two keys, values[5] is key 1 of row 2. An
// incomplete last row is left out by the division, and no keys means no rows.
TGridRowKeys::TGridRowKeys(const std::vector<Variant>& values, std::vector<bool> descending, bool ranked)
{
    const std::size_t keys = descending.size();
    Init(keys == 0 ? 0 : values.size() / keys, std::move(descending));
    for (std::size_t i = 0; i < rows_ * keys; ++i) {
        Variant v = values[i];
        Set(static_cast<std::int32_t>(i / keys), i % keys, std::move(v));
    }
    Finish(ranked);
}

void TGridRowKeys::Init(std::size_t rows, std::vector<bool> descending)
{
    rows_ = rows;
    descending_ = std::move(descending);
    const std::size_t keys = descending_.size();
    // Number 0 in each column is a default Variant, and all rows start with it, so a row that Set
    // never reaches still has a value.
    distinct_.assign(keys, std::vector<Variant>(1));
    ids_.assign(keys, std::vector<std::uint32_t>(rows, 0));
    numbers_.assign(keys, {});
    // The map must know entry 0 as well, or the same value set later would get a second number.
    for (auto& numbers : numbers_)
        numbers.emplace(Variant(), 0);
    rankOf_.assign(keys, {});
    topRank_.assign(keys, 0);
}

void TGridRowKeys::Set(std::int32_t row, std::size_t key, Variant&& value)
{
    auto& numbers = numbers_[key];
    auto& distinct = distinct_[key];
    auto at = numbers.find(value);
    if (at == numbers.end()) {
        // The number is the index the value is about to get in `distinct`. The map takes its copy
        // first, because the push_back then moves the value away.
        at = numbers.emplace(value, static_cast<std::uint32_t>(distinct.size())).first;
        distinct.push_back(std::move(value));
    }
    ids_[key][static_cast<std::size_t>(row)] = at->second;
}

// The maps serve only Set and are dropped here, so Set must not be called afterwards. Without
// `ranked`, and for Plain columns, rankOf_ stays empty and topRank_ stays 0.
void TGridRowKeys::Finish(bool ranked)
{
    for (std::size_t key = 0; key < KeyCount(); ++key) {
        numbers_[key] = {};
        if (!ranked)
            continue;
        const std::vector<Variant>& values = distinct_[key];
        switch (KindOf(values)) {
        case KeyKind::Text: {
            // One collation key per distinct text; the bytes break ties.
            std::unordered_map<const Variant*, std::pair<QCollatorSortKey, std::string_view>> klucze;
            // Entries are found by the address of the value and view its bytes, which holds
            // because `values` does not change while it is ranked.
            for (const Variant& v : values)
                if (!IsNullKey(v))
                    klucze.emplace(&v, std::make_pair(Kolacja().sortKey(QString::fromStdString(v.StringRef())),
                                                      std::string_view(v.StringRef())));
            // Follows CompareGridTexts: collation first, then bytes. It holds a pointer so that
            // comparisons copy no sort key.
            struct Klucz {
                const std::pair<QCollatorSortKey, std::string_view>* k;
                bool operator<(const Klucz& o) const
                {
                    const int c = k->first.compare(o.k->first);
                    return c != 0 ? c < 0 : k->second < o.k->second;
                }
            };
            topRank_[key] = RankDistinct(values, rankOf_[key], [&](const Variant& v) { return Klucz{&klucze.at(&v)}; });
            break;
        }
        case KeyKind::Integer: topRank_[key] = RankDistinct(values, rankOf_[key], &IntegerKey); break;
        case KeyKind::Real:
            topRank_[key] = RankDistinct(values, rankOf_[key], [](const Variant& v) { return v.AsDouble(); });
            break;
        case KeyKind::Plain: break;
        }
    }
}

int TGridRowKeys::Compare(std::int32_t a, std::int32_t b, std::size_t key) const
{
    int cmp = 0;
    if (Ranked(key)) {
        const std::uint32_t ra = Rank(a, key), rb = Rank(b, key);
        cmp = ra < rb ? -1 : ra > rb ? 1 : 0;
    } else {
        cmp = CompareGridValues(Value(a, key), Value(b, key));
    }
    // The direction turns nulls as well: they come last in a descending column.
    return descending_[key] ? -cmp : cmp;
}

// Row numbers of values cannot be compared instead: 3 and 3.0 have different numbers but the same
// rank.
bool TGridRowKeys::Same(std::int32_t a, std::int32_t b, std::size_t key) const
{
    if (Ranked(key))
        return Rank(a, key) == Rank(b, key);
    return CompareGridValues(Value(a, key), Value(b, key)) == 0;
}

// `order` holds row numbers and is rearranged in place; without keys it stays as given.
void TGridRowKeys::Sort(std::vector<std::int32_t>& order) const
{
    if (KeyCount() == 0)
        return;
    bool allRanked = true;
    for (std::size_t key = 0; key < KeyCount(); ++key)
        allRanked = allRanked && Ranked(key);
    // One unranked column sends the whole sort through comparisons, where the first key that
    // differs decides. The sort is stable, so full ties keep the given order here too.
    if (!allRanked) {
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            for (std::size_t key = 0; key < KeyCount(); ++key)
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
    for (std::size_t key = KeyCount(); key-- > 0;) {
        const std::uint32_t top = topRank_[key];
        auto slot = [&](std::int32_t row) {
            const std::uint32_t r = Rank(row, key);
            // With a top rank of 3, descending puts rank 3 in slot 0 and nulls in slot 3.
            return descending_[key] ? top - r : r;
        };
        // Counts go one place up, so that after the running sum starts[s] is the number of rows in
        // lower slots, that is, where slot s begins. Slots 1, 0, 1 with top 1 count to 0, 1, 2 and
        // sum to 0, 1, 3: slot 0 begins at 0 and slot 1 at 1.
        starts.assign(static_cast<std::size_t>(top) + 2, 0);
        for (const std::int32_t row : order)
            ++starts[slot(row) + 1];
        for (std::size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        // Walking the rows in their current order and moving each start forward is what makes the
        // pass stable.
        for (const std::int32_t row : order)
            next[starts[slot(row)]++] = row;
        // This pass's result becomes the next one's input, and after the last pass it is already
        // in `order`.
        order.swap(next);
    }
}
