#include "maps/natural_breaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "model/base/log.h"
#include "platform/large_pages.h"
#include "platform/number_format.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Sum of squared deviations of a run of sorted values, from prefix sums of
// the values less their mean, which keeps the sums small enough for the
// subtraction to stay accurate over a million values.
class RunCost {
public:
    explicit RunCost(std::span<const double> v) : s1_(v.size() + 1), s2_(v.size() + 1)
    {
        s1_[0] = s2_[0] = 0;
        long double sum = 0;
        for (double x : v)
            sum += x;
        const double mean = v.empty() ? 0 : static_cast<double>(sum / static_cast<long double>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) {
            const double d = v[i] - mean;
            s1_[i + 1] = s1_[i] + d;
            s2_[i + 1] = s2_[i] + d * d;
        }
    }
    // Values at 1-based positions from..to.
    double operator()(size_t from, size_t to) const
    {
        const double w = static_cast<double>(to - from + 1);
        const double s1 = s1_[to] - s1_[from - 1];
        const double s2 = s2_[to] - s2_[from - 1];
        const double ssd = s2 - s1 * s1 / w;
        return ssd < 0 ? 0 : ssd;
    }

private:
    LargePageArray<double> s1_, s2_;
};

// Follows the class starts back from the last value. lower(l, c) is the
// start of class c when its last value is at l; 0 means none was found, and
// then the classes below have no bounds of their own either.
template <class Lower>
std::vector<size_t> BackTrack(size_t n, int k, Lower lower)
{
    std::vector<size_t> starts(static_cast<size_t>(k), 0);
    size_t p = n + 1;
    for (int c = k; c >= 1; --c) {
        if (p == 0)
            break;
        const size_t last = p - 1;
        p = last == 0 ? 0 : lower(last, c);
        starts[static_cast<size_t>(c - 1)] = p;
    }
    return starts;
}

// A finite value and its position in the list.
struct Keyed {
    double value;
    uint32_t at;
    bool operator<(const Keyed& o) const { return value < o.value || (value == o.value && at < o.at); }
};

// Sorts `n` keyed values given in ascending positions by value, equal
// values by position. Large lists go byte by byte from the lowest byte of
// the values' bits, which keeps equal values in the order they come
// (200,000 values: std::sort 0.020-0.038 s, this 0.004 s).
void SortByValue(Keyed* keys, size_t n)
{
    if (n < 4096) {
        std::sort(keys, keys + n);
        return;
    }
    // Bits that order as the values do; -0 is 0.
    const auto bitsOf = [](double v) {
        uint64_t b = 0;
        if (v == 0)
            v = 0;
        std::memcpy(&b, &v, sizeof b);
        return b >> 63 ? ~b : b | (uint64_t(1) << 63);
    };
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (size_t i = 0; i < n; ++i) {
        const uint64_t b = bitsOf(keys[i].value);
        for (size_t d = 0; d < 8; ++d)
            ++counts[d][(b >> (8 * d)) & 0xFF];
    }
    LargePageArray<Keyed> spare(n);
    Keyed* from = keys;
    Keyed* to = spare.data();
    for (size_t d = 0; d < 8; ++d) {
        std::array<uint32_t, 256>& at = counts[d];
        if (std::find(at.begin(), at.end(), static_cast<uint32_t>(n)) != at.end())
            continue; // every value has the same byte here
        uint32_t start = 0;
        for (uint32_t& c : at)
            start += std::exchange(c, start);
        for (size_t i = 0; i < n; ++i)
            to[at[(bitsOf(from[i].value) >> (8 * d)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys)
        std::memcpy(keys, from, n * sizeof(Keyed));
}

} // namespace

std::vector<size_t> TFisher_Jenks_Optymalization::ClassStartsFullTable(std::span<const double> v, int k)
{
    const size_t n = v.size();
    const size_t K = static_cast<size_t>(k);
    std::vector<double> variance((n + 1) * (K + 1), kInf);
    std::vector<size_t> lower((n + 1) * (K + 1), 0);
    auto at = [K](size_t l, size_t j) { return l * (K + 1) + j; };

    for (size_t l = 1; l <= n; ++l) {
        double s1 = 0, s2 = 0, w = 0, var = 0;
        for (size_t m = 1; m <= l; ++m) {
            const size_t i3 = l - m + 1;
            const double val = v[i3 - 1];
            s1 += val;
            s2 += val * val;
            w += 1;
            var = s2 - s1 * s1 / w;
            const size_t i4 = i3 - 1;
            if (i4 != 0) {
                for (size_t j = 2; j <= K; ++j) {
                    // On equal totals the later, longer last class wins.
                    if (var + variance[at(i4, j - 1)] <= variance[at(l, j)]) {
                        lower[at(l, j)] = i3;
                        variance[at(l, j)] = var + variance[at(i4, j - 1)];
                    }
                }
            }
        }
        lower[at(l, 1)] = 1;
        variance[at(l, 1)] = var;
    }
    return BackTrack(n, k, [&](size_t l, int c) { return lower[at(l, static_cast<size_t>(c))]; });
}

std::vector<size_t> TFisher_Jenks_Optymalization::ClassStartsDivideAndConquer(std::span<const double> v, int k)
{
    const size_t n = v.size();
    const size_t K = static_cast<size_t>(k);
    const RunCost cost(v);
    // The best start of the last class when its last value is at l, among
    // starts from..to; among equal totals the smallest start wins, as in
    // the full table.
    auto bestStart = [&](const LargePageArray<double>& prev, size_t l, size_t from, size_t to, double& bestTotal) {
        size_t best = 0;
        bestTotal = kInf;
        for (size_t i3 = from; i3 <= to; ++i3) {
            const double total = prev[i3 - 1] + cost(i3, l);
            if (best == 0 || total < bestTotal) {
                bestTotal = total;
                best = i3;
            }
        }
        return best;
    };
    // The first class always starts at 1, and the last one is needed only
    // for the last value: only the classes between keep a row of starts,
    // (j-2)*(n+1) + l. 32 bits are plenty for a list held in memory.
    // Every entry of `lower` that the back-tracking reads is written first.
    LargePageArray<uint32_t> lower(K > 2 ? (K - 2) * (n + 1) : 0);
    LargePageArray<double> prev(n + 1, kInf), cur(n + 1, kInf);
    for (size_t l = 1; l <= n; ++l)
        prev[l] = cost(1, l);

    // The best start of the last class never moves left as the last value
    // moves right, so each row is solved by bisecting over the last value
    // and narrowing the range of starts on each side. Every row but the
    // first is written from j on, and read from j - 1 on by the next.
    struct Task {
        size_t lo, hi, optLo, optHi;
    };
    std::vector<Task> stack;
    for (size_t j = 2; j < K; ++j) {
        uint32_t* row = &lower[(j - 2) * (n + 1)];
        if (j <= n)
            stack.push_back({j, n, j, n});
        while (!stack.empty()) {
            const Task t = stack.back();
            stack.pop_back();
            const size_t mid = t.lo + (t.hi - t.lo) / 2;
            const size_t best = bestStart(prev, mid, t.optLo, std::min(mid, t.optHi), cur[mid]);
            row[mid] = static_cast<uint32_t>(best);
            if (mid > t.lo)
                stack.push_back({t.lo, mid - 1, t.optLo, best});
            if (mid < t.hi)
                stack.push_back({mid + 1, t.hi, best, t.optHi});
        }
        prev.swap(cur);
    }
    double total = 0;
    const size_t lastStart = K >= 2 ? bestStart(prev, n, K, n, total) : 1;
    return BackTrack(n, k, [&](size_t l, int c) -> size_t {
        if (c == 1)
            return 1;
        if (static_cast<size_t>(c) == K)
            return lastStart;
        return lower[(static_cast<size_t>(c) - 2) * (n + 1) + l];
    });
}

bool TFisher_Jenks_Optymalization::WyznaczPrzedzialy(std::vector<TElementTablicy*>& values, int classCount,
                                                     TTablica& lowerBounds, TTablica& upperBounds)
{
    if (values.empty() || classCount <= 0)
        return false;

    // Values that are not numbers have no place in any class: they are
    // left out of the classes and kept after the sorted values. Sorting
    // (value, position) pairs keeps equal values in their given order and
    // moves each record's contents only once.
    LargePageArray<Keyed> order(values.size());
    std::vector<uint32_t> notNumbers;
    size_t n = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i]->Wartosc))
            order[n++] = {values[i]->Wartosc, static_cast<uint32_t>(i)};
        else
            notNumbers.push_back(static_cast<uint32_t>(i));
    }
    if (n < static_cast<size_t>(classCount))
        return false;
    SortByValue(order.data(), n);
    LargePageArray<double> sorted(n);
    LargePageArray<uint32_t> from(values.size());
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = order[i].value;
        from[i] = order[i].at;
    }
    std::copy(notNumbers.begin(), notNumbers.end(), from.begin() + n);
    order = {};
    // Each record takes the contents of the one `from` names, cycle by
    // cycle in place: a sorted copy of a million records cost more in
    // fresh memory than the classification.
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] == i)
            continue;
        TElementTablicy held = std::move(*values[i]);
        size_t j = i;
        while (from[j] != i) {
            const size_t k = from[j];
            *values[j] = std::move(*values[k]);
            from[j] = static_cast<uint32_t>(j);
            j = k;
        }
        *values[j] = std::move(held);
        from[j] = static_cast<uint32_t>(j);
    }
    const double tableWork = static_cast<double>(n) * static_cast<double>(n) * classCount;
    const std::vector<size_t> starts = n <= FullTableLimit && tableWork <= 1e8
                                           ? ClassStartsFullTable({sorted.data(), n}, classCount)
                                           : ClassStartsDivideAndConquer({sorted.data(), n}, classCount);

    // A class without a start (possible only when the sums overflow) takes
    // the first value as its bounds, and so does every class below it.
    const size_t K = static_cast<size_t>(classCount);
    TTablica lower(K), upper(K);
    bool unbounded = false;
    for (size_t c = K; c >= 1; --c) {
        const size_t last = c == K ? n : (starts[c] == 0 ? 0 : starts[c] - 1);
        upper[c - 1] = *values[last == 0 ? 0 : last - 1];
        lower[c - 1] = *values[starts[c - 1] == 0 ? 0 : starts[c - 1] - 1];
        unbounded = unbounded || starts[c - 1] == 0;
    }
    if (unbounded) {
        // A log of its own, under the log's bare name: it writes only when
        // a log file of that name exists in the current folder.
        TLog log;
        log.Write("Liczba przedzialow " + std::to_string(classCount));
        for (size_t i = 0; i < n; ++i)
            log.Write(FormatFloatGeneral(sorted[i]));
    }
    lowerBounds = std::move(lower);
    upperBounds = std::move(upper);
    return true;
}
