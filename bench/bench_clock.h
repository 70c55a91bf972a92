#pragma once
// The wall-clock time of one run of a piece of work, in seconds.
#include <chrono>

namespace bench {

template <typename F>
double Seconds(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

} // namespace bench
