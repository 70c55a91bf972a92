#pragma once
// A viewer window on the offscreen platform for the window and editor
// tests: 800 x 600 pixels, a clock the test moves by hand, and the oracles
// that judge what it shows (a shapefile written by ogr2ogr, gdal_rasterize
// of it at a given extent).
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdio>
#include <string>

#include "kernel/drawing_fixture.h"
#include "kernel/params.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer_wnd.h"

namespace windowtest {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr unsigned kRed = 0x0000FF;

// The window with a clock of the test's own.
class TestWnd : public TGIS_ViewerWnd {
public:
    std::uint32_t Now = 1000000;
    // Lets the repaint timer's deadline pass and runs its step.
    void SettlePaint()
    {
        Now += 10 * TimerInterval + IncrementalDeadline;
        RepaintTimerStep();
        QApplication::processEvents();
    }
    // What the window shows, as a grab of its viewport.
    QImage Shown() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

protected:
    std::uint32_t TickCount() override { return Now; }
};

// A window of the test size, shown offscreen.
inline void ShowWindow(TestWnd& wnd)
{
    drawingtest::EnsureGui();
    wnd.SetBorderStyle(bsNone);
    wnd.resize(kWidth, kHeight);
    wnd.show();
    QApplication::processEvents();
}

// Irregular polygons, one with a hole, over (0, 0) - (1000, 750), written
// by ogr2ogr from GeoJSON.
inline std::string WriteAreasShapefile(const testsupport::TempDir& dir)
{
    const std::string json = dir.file("areas.geojson"), shp = dir.file("areas.shp");
    testsupport::WriteFile(json, R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"ID": 1}, "geometry": {"type": "Polygon", "coordinates": [
  [[60, 60], [420, 90], [380, 430], [250, 300], [90, 380], [60, 60]]]}},
{"type": "Feature", "properties": {"ID": 2}, "geometry": {"type": "Polygon", "coordinates": [
  [[500, 100], [950, 100], [950, 700], [500, 700], [500, 100]],
  [[600, 200], [600, 600], [850, 600], [850, 200], [600, 200]]]}},
{"type": "Feature", "properties": {"ID": 3}, "geometry": {"type": "Polygon", "coordinates": [
  [[0, 500], [300, 480], [200, 750], [0, 500]]]}},
{"type": "Feature", "properties": {"ID": 4}, "geometry": {"type": "Polygon", "coordinates": [
  [[700, 320], [760, 300], [820, 480], [700, 320]]]}}
]})");
    std::string err;
    const int rc = testsupport::Run("ogr2ogr -q -f 'ESRI Shapefile' " + testsupport::ShellQuote(shp) + " " +
                                        testsupport::ShellQuote(json),
                                    nullptr, &err);
    if (rc != 0)
        ADD_FAILURE() << "ogr2ogr: " << err;
    return shp;
}

// Fills the layer's areas red without outlines, as gdal_rasterize burns.
inline void PaintRed(TGIS_LayerVector& layer)
{
    TGIS_ParamsArea& area = *layer.GetParams()->GetArea();
    area.SetColor(kRed);
    area.SetOutlineWidth(0);
}

// The share of pixels where the image's red and gdal_rasterize's burn of
// the shapefile at the extent agree, outside a one-pixel band along GDAL's
// boundaries (our shapes truncate their pixels, GDAL samples centres).
inline double AgreementWithGdal(const QImage& shown, const std::string& shp, const TGIS_Extent& extent,
                                int* outsideBand = nullptr)
{
    testsupport::TempDir dir;
    const std::string bmp = dir.file("gdal.bmp");
    char te[256];
    std::snprintf(te, sizeof te, "%.17g %.17g %.17g %.17g", extent.XMin, extent.YMin, extent.XMax, extent.YMax);
    std::string err;
    const int w = shown.width(), h = shown.height();
    if (testsupport::Run("gdal_rasterize -q -burn 255 -init 0 -ot Byte -of BMP -ts " + std::to_string(w) + " " +
                             std::to_string(h) + " -te " + te + " " + testsupport::ShellQuote(shp) + " " +
                             testsupport::ShellQuote(bmp),
                         nullptr, &err) != 0) {
        ADD_FAILURE() << "gdal_rasterize: " << err;
        return 0;
    }
    const QImage gdal(QString::fromStdString(bmp));
    if (gdal.size() != shown.size()) {
        ADD_FAILURE() << "gdal image size";
        return 0;
    }
    const auto burnt = [&](int x, int y) { return qGray(gdal.pixel(x, y)) > 127; };
    int agree = 0, counted = 0, strays = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool mine = drawingtest::Pixel(shown, x, y) == kRed;
            const bool theirs = burnt(x, y);
            bool band = false;
            for (int dy = -1; dy <= 1 && !band; ++dy)
                for (int dx = -1; dx <= 1 && !band; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    band = nx >= 0 && ny >= 0 && nx < w && ny < h && burnt(nx, ny) != theirs;
                }
            if (band)
                continue;
            ++counted;
            agree += mine == theirs;
            strays += mine != theirs;
        }
    if (outsideBand)
        *outsideBand = strays;
    return counted ? double(agree) / counted : 0;
}

// The extent a window of the test size shows after SetVisibleExtent(e):
// centred on e, at the zoom that fits it (the height's unless the width's
// is smaller).
inline TGIS_Extent Fitted(const TGIS_Extent& e, int width = kWidth, int height = kHeight)
{
    const double zx = width / (e.XMax - e.XMin), zy = height / (e.YMax - e.YMin);
    const double z = zx >= zy ? zy : zx;
    const TGIS_Point c = GisExtentCenter(e);
    return GisExtent(c.X - width / 2.0 / z, c.Y - height / 2.0 / z, c.X + width / 2.0 / z, c.Y + height / 2.0 / z);
}

// The map extent of pixels (left, top) - (right, bottom) in a view.
inline TGIS_Extent PixelsToMap(const TGIS_Extent& view, double left, double top, double right, double bottom,
                               int width = kWidth)
{
    const double z = width / (view.XMax - view.XMin);
    return GisExtent(view.XMin + left / z, view.YMax - bottom / z, view.XMin + right / z, view.YMax - top / z);
}

inline ::testing::AssertionResult SameExtent(const TGIS_Extent& a, const TGIS_Extent& b, double tolerance)
{
    if (std::fabs(a.XMin - b.XMin) <= tolerance && std::fabs(a.YMin - b.YMin) <= tolerance &&
        std::fabs(a.XMax - b.XMax) <= tolerance && std::fabs(a.YMax - b.YMax) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[400];
    std::snprintf(text, sizeof text, "(%.9g %.9g %.9g %.9g) vs (%.9g %.9g %.9g %.9g)", a.XMin, a.YMin, a.XMax, a.YMax,
                  b.XMin, b.YMin, b.XMax, b.YMax);
    return ::testing::AssertionFailure() << text;
}

} // namespace windowtest
