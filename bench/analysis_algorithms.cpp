// Natural breaks of a million values, and a Delaunay triangulation of
// 100,000 points next to Qhull's on the same points.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "maps/delaunay.h"
#include "maps/natural_breaks.h"

namespace {

// The steady clock is not moved by changes to the system time, so a difference cannot come out
// negative.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    // A fixed seed repeats the data on every run. Both blocks draw from this one generator, so a
    // change to the count of values also changes the points triangulated below.
    std::mt19937_64 gen(2024);
    {
        const size_t n = 1000000;
        std::uniform_real_distribution<double> value(0, 1e6);
        // Sized in full at the start because list keeps pointers to the elements; growing the
        // vector later would leave them dangling.
        std::vector<TElementTablicy> storage(n);
        std::vector<TElementTablicy*> list;
        list.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            storage[i] = {std::to_string(i), value(gen)};
            list.push_back(&storage[i]);
        }
        // The least of five rounds: the machine's other work only ever
        // lengthens one.
        TTablica lower, upper;
        bool ok = true;
        double s = 1e9;
        for (int round = 0; round < 5; ++round) {
            TFisher_Jenks_Optymalization fj;
            std::vector<TElementTablicy*> values = list; // each round from the same order
            // Emptied before the timer starts, so the bounds printed below come from the last
            // round alone.
            lower.clear();
            upper.clear();
            const auto t0 = std::chrono::steady_clock::now();
            // The call stands before && so that it runs even after a failed round; one failure
            // keeps ok false to the end.
            ok = fj.WyznaczPrzedzialy(values, 7, lower, upper) && ok;
            s = std::min(s, Seconds(t0));
        }
        std::printf("natural breaks: %zu values, 7 classes: %.3f s, least of 5 rounds (target < 2 s: %s)%s\n", n, s,
                    s < 2 ? "met" : "MISSED", ok ? "" : "; classification FAILED");
        // Bounds are printed only if all rounds succeeded.
        for (size_t c = 0; ok && c < lower.size(); ++c)
            std::printf("  class %zu: %.1f .. %.1f\n", c + 1, lower[c].Wartosc, upper[c].Wartosc);
    }
    {
        const size_t n = 100000;
        std::uniform_real_distribution<double> coord(0, 100000);
        std::vector<std::pair<double, double>> pts(n);
        for (auto& p : pts)
            p = {coord(gen), coord(gen)};

        // The time covers construction and adding the points as well as the triangulation.
        const auto t0 = std::chrono::steady_clock::now();
        TDelaunay d(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            d.DodajPunkt("p", pts[i].first, pts[i].second);
        d.Trianguluj();
        const double ours = Seconds(t0);

        const auto dir = std::filesystem::temp_directory_path() / "gevra-bench-delaunay";
        std::filesystem::create_directories(dir);
        const std::string in = (dir / "pts.txt").string();
        {
            std::ofstream f(in);
            // Seventeen significant digits bring a double back exactly, so Qhull reads the very
            // same coordinates.
            f.precision(17);
            // Qhull expects the dimension first, then the number of points.
            f << "2\n" << n << "\n";
            for (const auto& p : pts)
                f << p.first << " " << p.second << "\n";
        }
        const std::string cmd = "qdelaunay i < " + in + " > " + (dir / "out.txt").string();
        const auto t1 = std::chrono::steady_clock::now();
        // This time also holds the start of the process, the parsing of the text and the writing
        // of the triangles, none of which is in our own figure. The ratio has to be read with that
        // in mind.
        const int rc = std::system(cmd.c_str());
        const double qhull = Seconds(t1);
        // Removed after the clock has been read, so the clean-up is not counted.
        std::filesystem::remove_all(dir);
        std::printf("delaunay: %zu points: ours %.3f s (%d points, %d triangles), qdelaunay %.3f s%s, "
                    "ratio %.2f (target <= 5)\n",
                    n, ours, d.LiczbaPunktow(), d.LiczbaTrojkatow(), qhull, rc == 0 ? "" : " (FAILED)", ours / qhull);
    }
    return 0;
}
