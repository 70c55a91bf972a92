// Reads a generated 200 MB CSV file (";" separator, 10 columns, quoted
// texts with separators inside, CR LF, CP1250 Polish letters) three ways in
// one run: (a) a plain read in 1 MB blocks counting line feeds, (b) the
// line index and every field of every line through TPlikCSV, (c) sqlite3
// importing it into an in-memory database as a child process. Prints the
// times, the ratios and the peak memory of (b).
#include "model/text_file_reader.h"
#include "platform/codec.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int64_t kTargetBytes = 200LL * 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Generate(const std::string& path)
{
    const std::vector<std::string> names = {
        EncodeCodePage("\"Łódź; Bałuty\"", kCodePageSystem), EncodeCodePage("\"Kraków; Nowa Huta\"", kCodePageSystem),
        EncodeCodePage("Gdańsk", kCodePageSystem), EncodeCodePage("\"Zażółć; gęślą; jaźń\"", kCodePageSystem)};
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string row;
    std::fputs("Id;Nazwa;Ludnosc;Powierzchnia;Opis;Kod;Rok;Gestosc;Uwagi;Flaga\r\n", f);
    int64_t written = 0;
    for (int64_t i = 0; written < kTargetBytes; ++i) {
        row = std::to_string(i) + ";" + names[size_t(i % 4)] + ";" + std::to_string(i * 37 % 1000000) + ";" +
              std::to_string(double(i % 9973) / 7.0) + ";" + names[size_t((i / 4) % 4)] + ";PL-" +
              std::to_string(i % 100) + ";" + std::to_string(1990 + i % 35) + ";" + std::to_string(i % 5000) + ".5;;" +
              (i % 2 ? "T" : "N") + "\r\n";
        std::fwrite(row.data(), 1, row.size(), f);
        written += int64_t(row.size());
    }
    std::fclose(f);
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_text_file";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "dane.csv").string();
    Generate(path);
    const double size = double(std::filesystem::file_size(path));

    // (a) and (b) alternate, so that both see the page cache alike; the
    // best of each is kept.
    double plain = 1e9, ours = 1e9, index = 1e9;
    int64_t feeds = 0, lines = 0;
    size_t bytes = 0;
    const long baseline = PeakKiB();
    long peak = baseline;
    for (int round = 0; round < 3; ++round) {
        // (a) plain read counting line feeds
        auto start = std::chrono::steady_clock::now();
        std::vector<char> block(1 << 20);
        feeds = 0;
        const int fd = ::open(path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
            for (ssize_t i = 0; i < n; ++i)
                feeds += block[size_t(i)] == '\n';
        ::close(fd);
        plain = std::min(plain, Seconds(std::chrono::steady_clock::now() - start));

        // (b) ours
        start = std::chrono::steady_clock::now();
        TPlikCSV csv;
        csv.UstawRozmiarBufora(1 << 20);
        csv.UstawKwalifikator('"');
        csv.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego);
        const auto indexed = std::chrono::steady_clock::now();
        bytes = 0;
        lines = csv.LiczbaLinii();
        for (int64_t line = 1; line <= lines; ++line) {
            const int32_t fields = csv.LiczbaPol(line);
            for (int32_t f = 1; f <= fields; ++f)
                bytes += csv.PobierzPole(line, f).size();
        }
        ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - start));
        index = std::min(index, Seconds(indexed - start));
        peak = std::max(peak, PeakKiB());
    }

    // (c) sqlite3 .import into memory
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "sqlite3 :memory: -cmd '.mode csv' -cmd '.separator ;' '.import " + path +
                                " t' 'SELECT count(*) FROM t;' > /dev/null";
    const int status = std::system(command.c_str());
    const double sqlite = Seconds(std::chrono::steady_clock::now() - start);

    std::printf("file: %.0f MB, %lld lines (%lld line feeds), %zu field bytes\n", size / 1048576.0,
                static_cast<long long>(lines), static_cast<long long>(feeds), bytes);
    std::printf("(a) plain 1 MB reads:        %.3f s\n", plain);
    std::printf("(b) TPlikCSV every field:    %.3f s (index %.3f s)  = %.2f x (a)  target <= 3\n", ours, index,
                ours / plain);
    std::printf("(c) sqlite3 .import:         %.3f s%s  (b)/(c) = %.2f  target < 1\n", sqlite,
                status == 0 ? "" : " (failed)", ours / sqlite);
    std::printf("peak memory of (b): %.1f MB above a baseline of %.1f MB, file %.0f MB\n",
                double(peak - baseline) / 1024.0, double(baseline) / 1024.0, size / 1048576.0);
    std::filesystem::remove_all(dir);
    return 0;
}
