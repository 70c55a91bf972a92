// From the program's start to the first complete paint of a report: the
// bundled sample, and a report holding the map-rendering benchmark's
// 200,000-polygon layer, against the kernel's plain paint of that layer at
// the same size in the same run. The target: the report's first paint at
// most 1.3 times the plain paint plus 300 ms of start-up. Times run from
// main() (the application object, the main window, reading the report,
// loading its layers and painting), the least of three runs each.
#include <QApplication>
#include <QImage>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/quiet_ui.h"
#include "bench/shapefile_records.h"
#include "crs/crs_catalogue.h"
#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/params.h"
#include "mapview/gevra_viewer_wnd.h"
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "model/base/ui_services.h"
#include "projections/projection_list.h"
#include "shell/main_window.h"
#include "vector/layer_shp.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Runs = 3;
constexpr int Width = 1600, Height = 900;
constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;

// The share of the map's window that is not the report's background.
double PaintedShare(TGEVRA_ViewerWnd& map, TColor background)
{
    const QImage image = map.grab().toImage();
    const QRgb empty = GisQColor(background).rgb() & 0xFFFFFF;
    long painted = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++all)
            painted += (image.pixel(x, y) & 0xFFFFFF) != empty;
    return all ? double(painted) / all : 0;
}

struct Paint {
    double seconds = 0;
    // Complete and incremental paints until the map showed.
    int paints = 0;
    int incremental = 0;
};

// The main window on the report, maximised to the bench's size; seconds
// until its main map shows the report (a complete paint with a tenth of
// the window drawn), painted in the event loop as on the screen.
Paint FirstPaint(const std::string& report)
{
    const auto start = Clock::now();
    TMainForm window({report});
    window.resize(Width, Height);
    TGEVRA_ViewerWnd& map = *window.MainGISViewer();
    int complete = 0, incremental = 0;
    bool shown = false;
    // A paint ends with its incremental flag cleared: it is read as the
    // paint begins.
    bool partial = false;
    map.OnBeforePaint = [&](TObject*) { partial = map.IncrementalPainting(); };
    map.OnAfterPaint = [&](TObject*) {
        if (partial) {
            ++incremental;
            return;
        }
        ++complete;
        // Looked at once the paint is on the window.
        QTimer::singleShot(0, &map, [&] {
            if (TRaportCollectionItem* r = window.Raporty()->Count() ? window.Raporty()->PobierzRaport(0) : nullptr)
                shown = shown || PaintedShare(map, r->KolorTla) > 0.1;
        });
    };
    window.show();
    Paint result;
    while (!shown && window.Raporty()->Count() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.seconds = Seconds(start);
    result.paints = complete;
    result.incremental = incremental;
    map.OnBeforePaint = nullptr;
    map.OnAfterPaint = nullptr;
    if (!shown)
        std::printf("the report did not open: %s\n", report.c_str());
    window.close();
    return result;
}

Paint Best(const std::string& report)
{
    Paint best{1e9, 0};
    for (int run = 0; run < Runs; ++run)
        if (const Paint p = FirstPaint(report); p.seconds < best.seconds)
            best = p;
    return best;
}

// The kernel's own paint of the shapefile at the main map's size.
double PlainPaint(const std::string& shp, QSize size)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(size.width(), size.height());
    TGIS_LayerSHP layer;
    layer.Path = shp;
    viewer.AddLayer(&layer);
    viewer.FullExtent();
    TGIS_Bitmap bitmap(QImage(size.width(), size.height(), QImage::Format_RGB32));
    const auto start = Clock::now();
    viewer.PaintToBitmap(&bitmap);
    const double seconds = Seconds(start);
    viewer.ClearLayers();
    return seconds;
}

QSize MapSize()
{
    TMainForm window;
    window.resize(Width, Height);
    window.show();
    const QSize size = window.MainGISViewer()->size();
    window.close();
    return size;
}

// A report of one map-file layer over the shapefile.
void WriteReport(const std::string& path, const std::string& shp)
{
    TRaportyCollection reports;
    TRaportCollectionItem* report = reports.DodajRaport();
    report->Nazwa = "Duza warstwa";
    TWarstwaCollectionItem* layer = report->GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("Wielokaty");
    layer->SetSciezkaDoPliku(shp);
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    // Saved as the program saves a report it has shown: the layer loaded,
    // its fields read from the map file.
    report->ZaladujWarstwy();
    report->UstawSciezkePliku(path);
    report->Zapisz();
}

} // namespace

int main(int argc, char** argv)
{
    const auto processStart = Clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BuildProjectionList();
    BuildCrsCatalogue();
    QApplication app(argc, argv);
    bench::QuietUi ui;
    SetUiServices(&ui);
    // The sample finds its map files beside itself.
    const std::string sample = std::string(GEVRA_SOURCE_DIR) + "/samples/sample.gvr";
    const double startup = Seconds(processStart);

    const Paint sampleFirst = Best(sample);
    std::printf("sample report: shown by a complete paint %.3f s after the main window's start, %d complete "
                "and %d incremental paints (application and catalogues %.3f s before it)\n",
                sampleFirst.seconds, sampleFirst.paints, sampleFirst.incremental, startup);

    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-startup-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/big";
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    const std::string report = folder + "/big.gvr";
    WriteReport(report, base + ".shp");

    // The first opening builds the layer's R-tree file; it is timed apart.
    const double cold = FirstPaint(report).seconds;
    const Paint bigFirst = Best(report);
    const QSize size = MapSize();
    double plain = 1e9;
    for (int run = 0; run < Runs; ++run)
        plain = std::min(plain, PlainPaint(base + ".shp", size));
    const double target = 1.3 * plain + 0.3;
    std::printf("%d polygons: shown by a complete paint %.3f s after the start, %d complete and %d incremental "
                "paints (first "
                "opening, building its R-tree, %.3f s); kernel's plain paint at %dx%d %.3f s; "
                "target 1.3 x plain + 0.3 s = %.3f s: %s (%.2f x plain)\n",
                Polygons, bigFirst.seconds, bigFirst.paints, bigFirst.incremental, cold, size.width(), size.height(),
                plain, target, bigFirst.seconds <= target ? "met" : "NOT met", bigFirst.seconds / plain);
    std::filesystem::remove_all(folder);
    SetUiServices(nullptr);
    FreeCrsCatalogue();
    FreeProjectionList();
    GisDatumsFree();
    return 0;
}
