// Opening a report that holds the map-rendering benchmark's data (200,000
// polygons of 64 points) as a map layer with a thematic map on its ID,
// through the report collection and the map manager until the first paint
// of the main map (1920 x 1080, offscreen) is done, against the plain
// kernel paint of the same shapefile in the same kind of window. Each
// figure is the least of a few runs.
#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/shapefile_records.h"
#include "kernel/params.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "model/report/visualisation.h"
#include "vector/layer_shp.h"

namespace {

constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;
constexpr int Width = 1920, Height = 1080;
constexpr int Runs = 3;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void Show(TGIS_ViewerWnd& wnd)
{
    wnd.SetBorderStyle(bsNone);
    wnd.resize(Width, Height);
    wnd.show();
    QApplication::processEvents();
}

// The report file: one map layer over the shapefile, a thematic map of ten
// zones on ID.
void WriteReport(const std::string& report, const std::string& shp)
{
    TRaportCollectionItem raport;
    raport.Nazwa = "Benchmark";
    TWarstwaCollectionItem* layer = raport.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa("Wielokaty");
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    layer->UstawSciezkeWzgledna(shp);
    TFormaWizualizacji& forma = *layer->GetFormaWizualizacji();
    forma.TypWizualizacji = Bit(twTematyczna);
    forma.PoleWartosci = "ID";
    forma.UzywajPrzedzialowMapyTematycznej = false;
    raport.UstawSciezkePliku(report);
    raport.Zapisz();
}

double PlainPaint(const std::string& shp)
{
    double best = 1e9;
    for (int run = 0; run < Runs; ++run) {
        TGIS_ViewerWnd wnd;
        Show(wnd);
        TGIS_LayerSHP layer;
        layer.Path = shp;
        wnd.AddLayer(&layer);
        wnd.FullExtent();
        wnd.InvalidateAll();
        const auto start = Clock::now();
        wnd.PaintNow();
        best = std::min(best, Seconds(start));
        wnd.ClearLayers();
    }
    return best;
}

struct Opened {
    double open = 1e9, paint = 1e9, total = 1e9;
    double read = 1e9, layers = 1e9, maps = 1e9;
    // Paints of the main map before the opening was done (none expected).
    int early = 0;
    double repaint = 1e9;
};

Opened OpenAndPaint(const std::string& report)
{
    Opened best;
    for (int run = 0; run < Runs; ++run) {
        TGEVRA_ViewerWnd glowna, nawigator;
        Show(glowna);
        nawigator.resize(300, 200);
        nawigator.show();
        TManagerMapy manager(&nawigator, {}, nullptr, &glowna);
        TRaportyCollection raporty;
        const auto start = Clock::now();
        TRaportCollectionItem* raport = raporty.OtworzRaport(report);
        best.read = std::min(best.read, Seconds(start));
        auto phase = Clock::now();
        raport->ZaladujWarstwy();
        best.layers = std::min(best.layers, Seconds(phase));
        phase = Clock::now();
        manager.AktualnyRaportDrzewa = [raport] { return raport; };
        int paints = 0;
        glowna.OnAfterPaint = [&](TObject*) { ++paints; };
        manager.ZaladujRaport(raport);
        manager.OdbierzKomunikat(0);
        best.maps = std::min(best.maps, Seconds(phase));
        const double open = Seconds(start);
        best.early = std::max(best.early, paints);
        paints = 0;
        // The first paint comes with the event loop.
        const auto paintStart = Clock::now();
        while (paints == 0)
            QApplication::processEvents();
        best.paint = std::min(best.paint, Seconds(paintStart));
        best.total = std::min(best.total, Seconds(start));
        glowna.InvalidateAll();
        const auto again = Clock::now();
        glowna.PaintNow();
        best.repaint = std::min(best.repaint, Seconds(again));
        best.open = std::min(best.open, open);
        manager.WyladujRaport(raport);
        raporty.UsunRaport(raport);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-report-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/big";
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    WriteReport(folder + "/raport.gvr", base + ".shp");

    const double plain = PlainPaint(base + ".shp");
    const Opened opened = OpenAndPaint(folder + "/raport.gvr");
    std::printf("report open and first paint: %d polygons of %d points, %d x %d\n", Polygons, PointsPerPolygon, Width,
                Height);
    std::printf("plain kernel paint %.3f s; report read, layers loaded and put on the maps %.3f s, "
                "first paint %.3f s, together %.3f s: %.2f x the plain paint (target 1.5)\n",
                plain, opened.open, opened.paint, opened.total, opened.total / plain);
    std::printf("of which: report read %.3f s, layers loaded (objects, statistics, visualisation) %.3f s, "
                "layers put on the maps %.3f s; %d paints before the opening was done\n",
                opened.read, opened.layers, opened.maps, opened.early);
    std::printf("a repaint of the opened report %.3f s\n", opened.repaint);
    std::filesystem::remove_all(folder);
    return 0;
}
