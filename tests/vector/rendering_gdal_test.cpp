// Polygon fills judged by GDAL: a shapefile drawn by the layer at a given
// extent and size against gdal_rasterize of the same file at the same extent
// and size. Our shapes truncate their pixels while GDAL samples pixel
// centres, so the two may differ on a one-pixel band along the boundaries.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>

#include "kernel/drawing_fixture.h"
#include "kernel/params.h"
#include "support/test_support.h"
#include "vector/drawing_viewer.h"
#include "vector/layer_shp.h"

namespace {

// Irregular polygons, one with a hole holding an island, one of several
// outer rings, a thin sliver and one that runs off the view.
const char* const kWriter = R"(
import math, sys, shapefile
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field("ID", "N", 6, 0)
def star(cx, cy, r1, r2, n, turn=1):
    pts = []
    for k in range(2 * n):
        a = turn * math.pi * k / n
        r = r1 if k % 2 == 0 else r2
        pts.append([cx + r * math.cos(a), cy + r * math.sin(a)])
    pts.append(pts[0])
    return pts
def box(x0, y0, x1, y1, cw=True):
    ring = [[x0, y0], [x0, y1], [x1, y1], [x1, y0], [x0, y0]]
    return ring if cw else ring[::-1]
w.poly([star(60, 60, 45, 20, 7, -1)]); w.record(1)
w.poly([box(120, 10, 230, 120), box(140, 30, 210, 100, False), box(160, 50, 190, 80)]); w.record(2)
w.poly([box(10, 130, 40, 190), box(50, 130, 80, 190), star(150, 170, 30, 12, 5, -1)]); w.record(3)
w.poly([[[200, 130], [201.5, 195], [203, 130], [200, 130]]]); w.record(4)
w.poly([star(250, 100, 70, 30, 9, -1)]); w.record(5)
w.close()
)";

} // namespace

TEST(RenderingGdal, PolygonFillsAgreeWithGdalRasterize)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    const std::string script = dir.file("write.py"), shp = dir.file("areas.shp");
    testsupport::WriteFile(script, kWriter);
    std::string err;
    ASSERT_EQ(testsupport::Run(testsupport::ShellQuote(testsupport::Python()) + " " + testsupport::ShellQuote(script) +
                                   " " + testsupport::ShellQuote(dir.file("areas")),
                               nullptr, &err),
              0)
        << err;

    // 256 x 200 pixels over (0, 0) - (256, 200) scaled by 0.9: not one
    // unit a pixel, so that rounding matters.
    const int width = 256, height = 200;
    const double xmin = 5, ymin = 3, xmax = 5 + width / 0.9, ymax = 3 + height / 0.9;
    const std::string bmp = dir.file("gdal.bmp");
    char extent[200];
    std::snprintf(extent, sizeof extent, "%.17g %.17g %.17g %.17g", xmin, ymin, xmax, ymax);
    ASSERT_EQ(testsupport::Run("gdal_rasterize -q -burn 255 -init 0 -ot Byte -of BMP -ts " + std::to_string(width) +
                                   " " + std::to_string(height) + " -te " + extent + " " +
                                   testsupport::ShellQuote(shp) + " " + testsupport::ShellQuote(bmp),
                               nullptr, &err),
              0)
        << err;
    QImage gdal(QString::fromStdString(bmp));
    ASSERT_EQ(gdal.size(), QSize(width, height));

    drawingtest::ImageViewer viewer(width, height);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    viewer.AddLayer(&layer);
    TGIS_ParamsArea& area = *layer.GetParams()->GetArea();
    area.SetColor(0x0000FF);
    area.SetOutlineWidth(0);
    viewer.Show(GisExtent(xmin, ymin, xmax, ymax));
    ASSERT_TRUE(layer.Draw());
    const QImage& ours = viewer.Picture();

    auto burnt = [&](int x, int y) { return qGray(gdal.pixel(x, y)) > 127; };
    int agree = 0, outsideBand = 0, filled = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool mine = drawingtest::Pixel(ours, x, y) == 0x0000FF;
            const bool theirs = burnt(x, y);
            filled += theirs;
            if (mine == theirs) {
                ++agree;
                continue;
            }
            bool band = false;
            for (int dy = -1; dy <= 1 && !band; ++dy)
                for (int dx = -1; dx <= 1 && !band; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && burnt(nx, ny) != theirs)
                        band = true;
                }
            outsideBand += !band;
        }
    EXPECT_GT(filled, width * height / 5) << "the fixture covers a good part of the view";
    EXPECT_EQ(outsideBand, 0) << "differences only along the boundaries";
    EXPECT_GE(double(agree) / (width * height), 0.97);
}
