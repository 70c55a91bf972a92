#pragma once
// The processor time of this process, in seconds. The topology benchmarks
// time both sides (ours here, GEOS in its own Python process) in processor
// time: on a shared machine the wall clock counts other work too, and its
// ratios wandered by a factor of three from run to run.
#include <ctime>

namespace bench {

inline double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace bench
