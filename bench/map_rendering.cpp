// Drawing a 200,000-polygon shapefile (about 215 MB) into a 1920 x 1080
// image at the full extent and zoomed in 8 times, fills and outlines alone
// and then with labels, against gdal_rasterize of the same file at the same
// extent and size. Also prints the peak memory of this process. Then a few
// very large multi-part polygons with and without labels, and one square
// with thousands of small holes, painted at the same size, against
// gdal_rasterize of the same files.
#include <QGuiApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/shapefile_records.h"
#include "harness/image_viewer.h"
#include "kernel/bitmap.h"
#include "kernel/params.h"
#include "vector/layer_shp.h"

namespace {

// The file-streams benchmark's shapefile: about 215 MB.
constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Width = 1920, Height = 1080;
// Each figure is the least of this many runs: the machine's other work only
// ever adds to a run.
constexpr int Runs = 5;

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// gdal_rasterize of the shapefile at the extent into an image of our size;
// its seconds, or 0 when it failed.
double GdalRasterize(const TGIS_Extent& shown, const std::string& shp, const std::string& folder)
{
    char command[1024];
    std::snprintf(command, sizeof command,
                  "gdal_rasterize -q -burn 255 -init 0 -ot Byte -of GTiff -ts %d %d -te %.17g %.17g %.17g %.17g "
                  "'%s' '%s/gdal.tif' 2>/dev/null",
                  Width, Height, shown.XMin, shown.YMin, shown.XMax, shown.YMax, shp.c_str(), folder.c_str());
    const auto start = Clock::now();
    if (std::system(command) != 0) {
        std::printf("gdal_rasterize failed\n");
        return 0;
    }
    return Seconds(start);
}

struct Timing {
    double fills = 1e9, labels = 1e9, gdal = 1e9;
    std::size_t placed = 0;
};

Timing Run(harness::ImageViewer& viewer, TGIS_LayerSHP& layer, const TGIS_Extent& view, const std::string& shp,
           const std::string& folder)
{
    Timing t;
    viewer.Show(view);
    const TGIS_Extent shown = viewer.GetVisibleExtent();
    TGIS_ParamsLabel& label = *layer.GetParams()->GetLabel();
    for (int run = 0; run < Runs; ++run) {
        label.SetField("");
        viewer.Clear();
        viewer.LabelsArea().Reset();
        auto start = Clock::now();
        layer.Draw();
        t.fills = std::min(t.fills, Seconds(start));

        label.SetField("ID");
        viewer.Clear();
        viewer.LabelsArea().Reset();
        start = Clock::now();
        layer.Draw();
        layer.DrawLabels();
        t.labels = std::min(t.labels, Seconds(start));
        t.placed = viewer.LabelsArea().Occupied().size();

        t.gdal = std::min(t.gdal, GdalRasterize(shown, shp, folder));
    }
    return t;
}

// The layer in the viewer, filled and outlined, labels in a small font.
void Open(TGIS_Viewer& viewer, TGIS_LayerSHP& layer, const std::string& base)
{
    layer.Path = base + ".shp";
    viewer.AddLayer(&layer);
    TGIS_ParamsSectionVector& section = *layer.GetParams();
    section.GetArea()->SetColor(0x3080C0);
    section.GetArea()->SetOutlineColor(0x202020);
    section.GetArea()->SetOutlineWidth(-1);
    section.GetLabel()->Font.Name = "DejaVu Sans";
    section.GetLabel()->Font.Size = 7;
}

// The same view painted by the viewer into a bitmap, labels on top drawn
// during the shape walk into the viewer's labels bitmap.
void RunPainted(TGIS_Viewer& viewer, TGIS_LayerSHP& layer, const TGIS_Extent& view, const char* what)
{
    viewer.SetVisibleExtent(view);
    TGIS_Bitmap bitmap(QImage(Width, Height, QImage::Format_RGB32));
    double fills = 1e9, labels = 1e9;
    for (int run = 0; run < Runs; ++run) {
        layer.GetParams()->GetLabel()->SetField("");
        auto start = Clock::now();
        viewer.PaintToBitmap(&bitmap);
        fills = std::min(fills, Seconds(start));
        layer.GetParams()->GetLabel()->SetField("ID");
        start = Clock::now();
        viewer.PaintToBitmap(&bitmap);
        labels = std::min(labels, Seconds(start));
    }
    std::printf("%s, PaintToBitmap: fills and outlines %.3f s, with labels %.3f s (labels add %.0f%%)\n", what, fills,
                labels, 100 * (labels - fills) / fills);
}

void Print(const char* what, const Timing& t)
{
    std::printf("%s: fills and outlines %.3f s, gdal_rasterize %.3f s, ratio gdal/ours %.2f; "
                "with %zu labels %.3f s (labels add %.0f%%)\n",
                what, t.fills, t.gdal, t.gdal / t.fills, t.placed, t.labels, 100 * (t.labels - t.fills) / t.fills);
}

// The time to fill and outline one polygon with `holes` holes over the
// whole image, and gdal_rasterize's of the same file.
void RunHoles(const std::string& folder, std::int32_t holes)
{
    const std::string base = folder + "/holes" + std::to_string(holes);
    bench::WriteHolesShapefile(base, holes);
    bench::WriteIdTable(base + ".dbf", 1);
    harness::ImageViewer viewer(Width, Height);
    TGIS_LayerSHP layer;
    Open(viewer, layer, base);
    layer.GetParams()->GetLabel()->SetField("");
    viewer.Show(GisExtent(0, 0, 1000, 1000));
    const TGIS_Extent shown = viewer.GetVisibleExtent();
    double ours = 1e9, gdal = 1e9;
    for (int run = 0; run < Runs; ++run) {
        viewer.Clear();
        auto start = Clock::now();
        layer.Draw();
        ours = std::min(ours, Seconds(start));
        gdal = std::min(gdal, GdalRasterize(shown, base + ".shp", folder));
    }
    std::printf("one polygon with %d holes: fills and outlines %.3f s, gdal_rasterize %.3f s, ratio gdal/ours %.2f\n",
                holes, ours, gdal, gdal / ours);
}

// A few very large multi-part polygons, filled and outlined alone and with
// their labels: drawn into an image and painted into a bitmap.
void RunArchipelagos(const std::string& folder)
{
    constexpr std::int32_t Records = 8, Islands = 400, IslandPoints = 1000;
    const std::string base = folder + "/archipelagos";
    bench::WriteArchipelagoShapefile(base, Records, Islands, IslandPoints);
    bench::WriteIdTable(base + ".dbf", Records);
    const char* what = "8 archipelagos of 400 islands (500,000 points each)";
    {
        harness::ImageViewer viewer(Width, Height);
        TGIS_LayerSHP layer;
        Open(viewer, layer, base);
        Print(what, Run(viewer, layer, GisExtent(0, 0, 1000, 1000), layer.Path, folder));
    }
    TGIS_Viewer viewer;
    viewer.SetClientSize(Width, Height);
    viewer.SetRestrictedDrag(false);
    TGIS_LayerSHP layer;
    Open(viewer, layer, base);
    RunPainted(viewer, layer, GisExtent(0, 0, 1000, 1000), what);
    viewer.ClearLayers();
}

// The 200,000 polygons, drawn into an image and painted into a bitmap.
void RunLargeLayer(const std::string& folder)
{
    const std::string base = folder + "/big";
    auto start = Clock::now();
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    const double megabytes = double(std::filesystem::file_size(base + ".shp")) / 1e6;
    std::printf("map rendering: %d polygons of %d points, %.1f MB of shapefile, written in %.2f s\n", Polygons,
                PointsPerPolygon, megabytes, Seconds(start));
    const long before = PeakKilobytes();
    {
        harness::ImageViewer viewer(Width, Height);
        TGIS_LayerSHP layer;
        Open(viewer, layer, base);
        Print("full extent", Run(viewer, layer, GisExtent(0, 0, 1000, 1000), layer.Path, folder));
        const double w = 1000.0 / 8 * Width / Height / 2, h = 1000.0 / 8 / 2;
        Print("zoomed 8x", Run(viewer, layer, GisExtent(500 - w, 500 - h, 500 + w, 500 + h), layer.Path, folder));
    }
    {
        TGIS_Viewer viewer;
        viewer.SetClientSize(Width, Height);
        viewer.SetRestrictedDrag(false);
        TGIS_LayerSHP layer;
        Open(viewer, layer, base);
        RunPainted(viewer, layer, GisExtent(0, 0, 1000, 1000), "full extent");
        const double w = 1000.0 / 8 * Width / Height / 2, h = 1000.0 / 8 / 2;
        RunPainted(viewer, layer, GisExtent(500 - w, 500 - h, 500 + w, 500 + h), "zoomed 8x");
        viewer.ClearLayers();
    }
    std::printf("peak memory: %.1f MB (%.1f MB before drawing; the shapefile is %.1f MB)\n",
                PeakKilobytes() * 1024 / 1e6, before * 1024 / 1e6, megabytes);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-render-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    // "holes" and "archipelagos" run one part alone.
    const std::string only = argc < 2 ? "" : argv[1];
    if (only.empty())
        RunLargeLayer(folder);
    // Labels should add at most 30% to the fills.
    if (only.empty() || only == "archipelagos")
        RunArchipelagos(folder);
    // Each doubling of the holes should cost at most 2.5 times as much.
    if (only.empty() || only == "holes")
        for (const std::int32_t holes : {4000, 8000, 16000, 32000})
            RunHoles(folder, holes);
    std::filesystem::remove_all(folder);
    return 0;
}
