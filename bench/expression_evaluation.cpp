// A formula compiled once and evaluated per record, field values coming
// through the function event, against the same expression in plain C++.
// Prints both times, their ratio and the heap allocations made while
// evaluating.
#include "bench/allocation_counter.h"
#include "model/expressions/math_parser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

int main()
{
    bench::g_counting = true;
    constexpr long kRecords = 10'000'000;
    constexpr std::size_t kTable = 1 << 16; // field values, cycled over the records
    std::vector<double> a(kTable), b(kTable), c(kTable), d(kTable);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(0.5, 1000.0);
    for (std::size_t i = 0; i < kTable; ++i) {
        a[i] = value(random);
        b[i] = value(random);
        c[i] = value(random);
        d[i] = value(random);
    }

    TMathParser parser;
    parser.DecimalSeparator = '.';
    std::int32_t fa = -1, fb = -1, fc = -1, fd = -1;
    parser.AddFunction(fa, "A", false, false, true, 0);
    parser.AddFunction(fb, "B", false, false, true, 0);
    parser.AddFunction(fc, "C", false, false, true, 0);
    parser.AddFunction(fd, "D", false, false, true, 0);
    // (A*2 + sqrt B) / (C + 1) - ln D; "2 sqrt B" is the square root of B.
    parser.Parse("(A*2 + 2 sqrt B) / (C + 1) - ln D");

    // The host finds a field's column by the entry's position, as a
    // calculator keeps its fields, so the event costs one look-up.
    std::vector<const double*> columns(parser.Functions().size(), nullptr);
    columns[static_cast<std::size_t>(fa)] = a.data();
    columns[static_cast<std::size_t>(fb)] = b.data();
    columns[static_cast<std::size_t>(fc)] = c.data();
    columns[static_cast<std::size_t>(fd)] = d.data();
    std::size_t record = 0;
    parser.OnFunction = [&](std::int32_t index, std::int32_t, double& result, double, double, const TParameters&,
                            bool& done) {
        if (const double* column = columns[static_cast<std::size_t>(index)]) {
            result = column[record];
            done = true;
        }
    };
    parser.Evaluate(); // the first evaluation may set up what later ones reuse

    // Both loops run several times, one after the other, and each keeps its
    // best time: on a shared machine a run can lose time to other work, and
    // the alternation gives both loops the same chances.
    constexpr int kRounds = 3;
    using Clock = std::chrono::steady_clock;
    double parsedSeconds = 1e300;
    double plainSeconds = 1e300;
    double parsedSum = 0.0;
    double plainSum = 0.0;
    long allocationsDuring = 0;
    for (int round = 0; round < kRounds; ++round) {
        const long allocationsBefore = bench::g_allocations.load();
        auto start = Clock::now();
        parsedSum = 0.0;
        for (long i = 0; i < kRecords; ++i) {
            record = static_cast<std::size_t>(i) & (kTable - 1);
            parsedSum += parser.Evaluate();
        }
        parsedSeconds = std::min(parsedSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        allocationsDuring += bench::g_allocations.load() - allocationsBefore;

        start = Clock::now();
        plainSum = 0.0;
        for (long i = 0; i < kRecords; ++i) {
            const std::size_t r = static_cast<std::size_t>(i) & (kTable - 1);
            plainSum += (a[r] * 2 + std::sqrt(b[r])) / (c[r] + 1) - std::log(d[r]);
        }
        plainSeconds = std::min(plainSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    }

    std::printf("records                 %ld, best of %d runs each\n", kRecords, kRounds);
    std::printf("formula (compiled once) %.3f s  %.1f ns/record\n", parsedSeconds, parsedSeconds * 1e9 / kRecords);
    std::printf("plain C++               %.3f s  %.1f ns/record\n", plainSeconds, plainSeconds * 1e9 / kRecords);
    std::printf("ratio                   %.2f (target at most 10)\n", parsedSeconds / plainSeconds);
    std::printf("heap allocations        %ld while evaluating\n", allocationsDuring);
    std::printf("sums agree              %s (%.17g vs %.17g)\n",
                std::fabs(parsedSum - plainSum) <= 1e-9 * std::fabs(plainSum) ? "yes" : "NO", parsedSum, plainSum);
    return 0;
}
