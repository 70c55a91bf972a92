// Reads a generated 200 MB CSV file (";" separator, 10 columns, quoted
// texts with separators inside, CR LF, CP1250 Polish letters) three ways:
// (a) a plain read in 1 MB blocks counting line feeds, (b) the line index
// and every field of every line through TPlikCSV, (c) sqlite3 importing it
// into an in-memory database as a child process. Prints the times, the
// ratios and the peak memory of (b).
//
// (a) and (b) run in alternating rounds and the least time of each is kept.
// They are compared in processor time of this thread, user and system
// together (copying out of the page cache is system time): the machine is
// shared, and wall time would count the waits for a core with the work.
//
// Both read the file from the page cache, and how it sits there matters: a
// file written in 4 KiB pieces is cached in 4 KiB pages, which cost (a)
// twice as much to copy out as the large pages of a file read from disk, and
// that made (b)/(a) look half as large as for a file a user opens. So the
// file is written, synced, dropped from the cache and read once, as a file
// read from disk is.
#include "bench/text_file_generator.h"
#include "model/sources/text_file_reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Nine: at a load of 30 on eight cores five rounds of (b) still spread
// from 0.25 to 0.52 s.
constexpr int kRounds = 9;

struct Times {
    double cpu = 1e9;
    double wall = 1e9;
    // Every round's processor time, so that the spread is shown beside
    // the least.
    std::vector<double> rounds;

    double Median()
    {
        std::sort(rounds.begin(), rounds.end());
        return rounds.empty() ? 0 : rounds[rounds.size() / 2];
    }
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the work, keeps its processor time and the least processor and wall
// times seen.
template <class Work>
void Measure(Times& times, Work&& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = ThreadSeconds();
    work();
    times.rounds.push_back(ThreadSeconds() - cpu);
    times.cpu = std::min(times.cpu, times.rounds.back());
    times.wall = std::min(times.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_text_file";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "dane.csv").string();
    GenerateTextFile(path);
    const double size = double(std::filesystem::file_size(path));

    Times plain, ours, index;
    size_t feeds = 0;
    int64_t lines = 0;
    size_t bytes = 0;
    const long baseline = PeakKiB();
    for (int round = 0; round < kRounds; ++round) {
        Measure(plain, [&] { feeds = CountLineFeeds(path); });
        Measure(ours, [&] {
            TPlikCSV csv;
            csv.UstawRozmiarBufora(1 << 20);
            csv.UstawKwalifikator('"');
            Measure(index, [&] { csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego); });
            bytes = 0;
            lines = csv.LiczbaLinii();
            for (int64_t line = 1; line <= lines; ++line) {
                const int32_t fields = csv.LiczbaPol(line);
                for (int32_t f = 1; f <= fields; ++f)
                    bytes += csv.PobierzPole(line, f).size();
            }
        });
    }
    const long peak = PeakKiB();

    // (c) sqlite3 .import into memory
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "sqlite3 :memory: -cmd '.mode csv' -cmd '.separator ;' '.import " + path +
                                " t' 'SELECT count(*) FROM t;' > /dev/null";
    const int status = std::system(command.c_str());
    const double sqlite = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("file: %.0f MB, %lld lines (%zu line feeds), %zu field bytes; in the page cache as read from disk\n",
                size / 1048576.0, static_cast<long long>(lines), feeds, bytes);
    std::printf("least of %d alternating rounds; processor time of the thread (wall time beside it)\n", kRounds);
    std::printf("(a) plain 1 MB reads:        %.3f s (wall %.3f s; median %.3f s)\n", plain.cpu, plain.wall,
                plain.Median());
    std::printf("(b) TPlikCSV every field:    %.3f s (wall %.3f s; median %.3f s; index %.3f s)  = %.2f x (a)"
                "  target <= 3\n",
                ours.cpu, ours.wall, ours.Median(), index.cpu, ours.cpu / plain.cpu);
    std::printf("(c) sqlite3 .import (wall):  %.3f s%s  (b)/(c) = %.2f (wall)  target < 1\n", sqlite,
                status == 0 ? "" : " (failed)", ours.wall / sqlite);
    std::printf("peak memory of (b): %.1f MB above a baseline of %.1f MB, file %.0f MB\n",
                double(peak - baseline) / 1024.0, double(baseline) / 1024.0, size / 1048576.0);
    std::filesystem::remove_all(dir);
    return 0;
}
