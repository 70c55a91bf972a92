#pragma once
// What the benchmarks that time this process beside a reference script
// share: running a script for its output, reading its tagged figures, the
// process's memory figures, and medians. Both sides are timed in processor time (topology_clock.h).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The command's standard output; a failure is printed and gives what it
// wrote.
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        if (pclose(p) != 0)
            std::printf("  (failed: %s)\n", command.c_str());
    }
    return out;
}

// The figure in `column` (1 = the first after the tag) of every line of
// `text` that starts with `tag`, in order.
inline std::vector<double> TaggedColumn(const std::string& text, const std::string& tag, int column)
{
    std::vector<double> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != tag)
            continue;
        for (int c = 1; c <= column; ++c)
            words >> word;
        out.push_back(std::stod(word));
    }
    return out;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in MB.
inline double StatusMB(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size() + 1)) / 1024.0;
    return 0;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
