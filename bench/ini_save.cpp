// Saves a layer configuration of 100,000 parameter sections the way a
// layer does (the extra sections erased, every section written again, the
// file saved) and, in the same run, writes the same text with a plain
// stream for comparison. Prints the least of several runs.
#include "kernel/gis_ini.h"
#include "kernel/ini_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 100000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WriteSections(TGIS_Ini& ini)
{
    for (int i = 0; i < kSections; ++i) {
        ini.SelectSection(i);
        ini.WriteString("Caption", "section " + std::to_string(i));
        ini.WriteInteger("MinZoom", i);
        ini.WriteFloat("MaxScale", i * 0.5);
    }
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_ini";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "layer.shp.ini").string();
    {
        TGIS_Ini ini(nullptr, path);
        WriteSections(ini);
        ini.Save();
    }
    double best = 1e9, save = 1e9, plain = 1e9;
    for (int run = 0; run < 3; ++run) {
        TGIS_Ini ini(nullptr, path);
        const auto start = std::chrono::steady_clock::now();
        ini.EraseExtraSections();
        WriteSections(ini);
        const auto saveStart = std::chrono::steady_clock::now();
        ini.Save();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, Seconds(end - start));
        save = std::min(save, Seconds(end - saveStart));

        std::vector<std::string> lines;
        ini.GetStrings(lines);
        const auto plainStart = std::chrono::steady_clock::now();
        {
            std::ofstream out((dir / "plain.ini").string(), std::ios::binary);
            for (const std::string& line : lines)
                out << line << "\r\n";
        }
        plain = std::min(plain, Seconds(std::chrono::steady_clock::now() - plainStart));
    }
    std::printf("configuration save, %d sections erased and written again: %.3f s (target < 1 s)\n", kSections, best);
    std::printf("the file saved: %.3f s; the same text through a plain stream: %.3f s; ratio %.2f (target < 2)\n", save,
                plain, save / plain);
    std::filesystem::remove_all(dir);
    return 0;
}
