// Saves a report of 20 layers (each with 15 fields and 3 sub-layers) when
// nothing changed (the digest says so: no write) and after a change (the
// whole file is written safely). Target: both under 50 ms. Prints the
// median of 21 runs and the file's size.
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "model/base/ui_services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The callable runs 21 times and is timed separately on each call, so a slow first call or a burst
// of other work cannot shift the figure the way it would shift a mean. The samples are pooled, so
// the calls must do comparable work.
double MedianMs(const std::function<void()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 21 samples the index is 10: ten sorted times stand before it and ten after. An even
    // count would give the upper of the two middle values.
    return ms[ms.size() / 2];
}

} // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gevra_bench_report_save";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "raport.gvr").string();

    TRaportCollectionItem raport;
    raport.Nazwa = "Raport wydajności";
    for (int i = 0; i < 20; ++i) {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa("Warstwa " + std::to_string(i));
        w->SetSciezkaDoPliku("dane/warstwa" + std::to_string(i) + ".shp");
        auto z = std::make_unique<TMapaZrodloDanych>();
        for (int f = 0; f < 15; ++f) {
            TPoleZrodlaDanychCollectionItem* pole = z->GetPola()->DodajPole();
            pole->SetNazwa("POLE_" + std::to_string(f));
            // Even numbers become strings and odd ones floats, so the 15 fields are 8 strings and
            // 7 floats.
            pole->SetTypGIS(f % 2 ? gisFieldTypeFloat : gisFieldTypeString);
        }
        w->UstawZrodloDanych(std::move(z));
        for (int s = 0; s < 3; ++s)
            w->GetPodWarstwy()->DodajPodwarstwe()->Nazwa = "Podwarstwa " + std::to_string(s);
    }
    raport.UstawSciezkePliku(path);
    // This save, outside the timing, puts the report on disk, so that the unchanged saves below
    // have a written state to match.
    raport.Zapisz();

    const double unchanged = MedianMs([&] { raport.Zapisz(); });
    int n = 0;
    const double changed = MedianMs([&] {
        // The counter gives a new text on each run, from "zmiana 1" to "zmiana 21". With a
        // constant text only the first run would have a change to save.
        raport.Opis = "zmiana " + std::to_string(++n);
        raport.ZapiszBezPytania = true;
        raport.Zapisz();
    });
    std::printf("report of 20 layers, %ju bytes\n", static_cast<uintmax_t>(std::filesystem::file_size(path)));
    std::printf("save unchanged (no write): %.2f ms (target < 50 ms)\n", unchanged);
    std::printf("save changed (safe write): %.2f ms (target < 50 ms)\n", changed);
    std::filesystem::remove_all(folder);
    return 0;
}
