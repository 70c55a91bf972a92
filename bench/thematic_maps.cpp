// Thematic maps of the map-rendering benchmark's 200,000 polygons (with a
// numeric field V of random values), each painted into a 1920 x 1080 image at
// the full extent, the least of 5 runs:
//   (a) the layer with its own section only;
//   (b) 7 ranges from natural breaks of V's values (read as the
//       visualisation wizard reads them), the thematic map applied (one
//       sub-layer a range) and the paint;
//   (c) the renderer variant (10 zones between two colours) and the paint.
// Target: (b) and (c) each add at most 30% to (a). Besides the wall-clock
// figures it prints the thread's processor time, which a busy machine
// disturbs less.
#include <QGuiApplication>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/shapefile_records.h"
#include "harness/image_viewer.h"
#include "maps/natural_breaks.h"
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "vector/layer_vector.h"

namespace {

constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;
constexpr int Width = 1920, Height = 1080, Runs = 5, Classes = 7;

// Wall-clock and processor seconds of one piece of work.
struct Times {
    double wall = 0, cpu = 0;
    Times& operator+=(const Times& t)
    {
        wall += t.wall;
        cpu += t.cpu;
        return *this;
    }
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename F>
Times Measure(F&& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = ThreadSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), ThreadSeconds() - cpu};
}

// The least of the runs, for the whole and for each part.
struct Figure {
    enum Part { Read, Breaks, Apply, Paint, Total, Parts };
    Times least[Parts] = {{1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}};
    void Take(const Times (&run)[Total])
    {
        Times total;
        for (int p = 0; p < Total; ++p) {
            least[p].wall = std::min(least[p].wall, run[p].wall);
            least[p].cpu = std::min(least[p].cpu, run[p].cpu);
            total += run[p];
        }
        least[Total].wall = std::min(least[Total].wall, total.wall);
        least[Total].cpu = std::min(least[Total].cpu, total.cpu);
    }
};

class Bench {
public:
    explicit Bench(const std::string& shp)
    {
        layer_ = raport_.GetWarstwy()->DodajWarstwe();
        layer_->SetTypWarstwy(twWarstwaPlikowa);
        layer_->SetNazwa("Wielokaty");
        layer_->SetSciezkaDoPliku(shp);
        layer_->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        layer_->Zaladuj();
        viewer_.AddLayer(layer_->PobierzWarstweGIS());
        viewer_.Show(GisExtent(0, 0, 1000, 1000));
        form_ = layer_->GetFormaWizualizacji();
        form_->PoleWartosci = "V";
        form_->TypWizualizacji = Bit(twTematyczna);
        form_->KolorPoczatkowy = 0x20C020;
        form_->KolorKoncowy = 0x2020C0;
    }

    Times Paint()
    {
        viewer_.Clear();
        return Measure([&] { layer_->PobierzWarstweGIS()->Draw(); });
    }

    // The field's values, read as the wizard reads them to propose ranges:
    // every record's value in the walk of the source.
    TTablica ReadValues()
    {
        TTablica values;
        values.reserve(Polygons);
        layer_->GetZrodloDanych()->PrzejdzWartosci("V", [&](int32_t r, const Variant& v) {
            values.push_back({std::to_string(r), v.AsDouble()});
            return true;
        });
        return values;
    }

    // The natural breaks of the values as the thematic map's ranges.
    void SetRanges(TTablica& values)
    {
        std::vector<TElementTablicy*> list;
        list.reserve(values.size());
        for (TElementTablicy& e : values)
            list.push_back(&e);
        TTablica lower, upper;
        if (!TFisher_Jenks_Optymalization().WyznaczPrzedzialy(list, Classes, lower, upper))
            std::printf("natural breaks FAILED\n");
        TPrzedzialyMapyTematycznejCollection* ranges = form_->GetPrzedzialyMapyTematycznej();
        ranges->Clear();
        for (std::size_t i = 0; i < lower.size(); ++i) {
            TPrzedzialyMapyTematycznejCollectionItem* range = ranges->DodajPrzedzial();
            range->PoczatekPrzedzialu = lower[i].Wartosc;
            range->KoniecPrzedzialu = upper[i].Wartosc;
            range->Kolor = TColor(0x101010 * (i + 3));
        }
    }

    Figure Run(bool ranges)
    {
        Figure f;
        form_->UzywajPrzedzialowMapyTematycznej = ranges;
        for (int run = 0; run < Runs; ++run) {
            Times parts[Figure::Total];
            if (ranges) {
                TTablica values;
                parts[Figure::Read] = Measure([&] { values = ReadValues(); });
                parts[Figure::Breaks] = Measure([&] { SetRanges(values); });
            }
            parts[Figure::Apply] = Measure([&] { form_->ZastosujMapeTematyczna(); });
            parts[Figure::Paint] = Paint();
            f.Take(parts);
        }
        return f;
    }

    int SubLayers() const { return layer_->GetPodWarstwy()->Count(); }

private:
    TRaportCollectionItem raport_;
    TWarstwaCollectionItem* layer_ = nullptr;
    TFormaWizualizacji* form_ = nullptr;
    harness::ImageViewer viewer_{Width, Height};
};

void Print(const char* what, const Figure& f, const Times& plain)
{
    const Times* t = f.least;
    const Times& total = t[Figure::Total];
    const auto added = [](double x, double base) { return 100 * (x - base) / base; };
    std::printf("%s: %.3f s (values read %.3f s, natural breaks %.3f s, applying %.3f s, paint %.3f s); "
                "adds %.0f%% to (a), target at most 30%%: %s\n",
                what, total.wall, t[Figure::Read].wall, t[Figure::Breaks].wall, t[Figure::Apply].wall,
                t[Figure::Paint].wall, added(total.wall, plain.wall),
                total.wall <= 1.3 * plain.wall ? "met" : "MISSED");
    std::printf("    processor time %.3f s (values read %.3f s, natural breaks %.3f s, applying %.3f s, paint %.3f s), "
                "adds %.0f%% to (a); applying and paint alone add %.0f%%\n",
                total.cpu, t[Figure::Read].cpu, t[Figure::Breaks].cpu, t[Figure::Apply].cpu, t[Figure::Paint].cpu,
                added(total.cpu, plain.cpu), added(t[Figure::Apply].cpu + t[Figure::Paint].cpu, plain.cpu));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gevra-thematic-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "big").string();
    {
        bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
        std::mt19937 gen(29);
        std::gamma_distribution<double> value(2.0, 15.0);
        std::vector<double> values(Polygons);
        for (double& v : values)
            v = value(gen);
        bench::WriteIdTable(base + ".dbf", Polygons, &values);

        Bench bench(base + ".shp");
        bench.Paint(); // the file in the page cache, the layer's caches warm
        Times plain{1e9, 1e9};
        for (int run = 0; run < Runs; ++run) {
            const Times t = bench.Paint();
            plain.wall = std::min(plain.wall, t.wall);
            plain.cpu = std::min(plain.cpu, t.cpu);
        }
        std::printf("thematic maps: %d polygons of %d points at the full extent, %d x %d, least of %d runs\n", Polygons,
                    PointsPerPolygon, Width, Height, Runs);
        std::printf("(a) section 0 only: paint %.3f s (processor time %.3f s)\n", plain.wall, plain.cpu);
        const Figure ranges = bench.Run(true);
        std::printf("    %d sub-layers from natural breaks\n", bench.SubLayers());
        Print("(b) 7 ranges", ranges, plain);
        Print("(c) renderer", bench.Run(false), plain);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
