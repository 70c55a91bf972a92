// The scale bar: its rounding, its settings, when it draws, and its length
// judged against the pixel size GDAL reads from an exported view.
#include "viewer/control_scale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFontMetrics>
#include <QImage>

#include <cmath>
#include <regex>
#include <string>

#include "kernel/drawing_fixture.h"
#include "kernel/gis_numbers.h"
#include "kernel/metafile.h"
#include "viewer/print_page.h"
#include "support/test_support.h"

namespace {

// A layer that only has an extent.
class BoxLayer : public TGIS_LayerAbstract {
public:
    void Setup() override
    {
        TGIS_LayerAbstract::Setup();
        Extent = GisExtent(0, 0, 100000, 50000);
    }
};

struct ScaleFixture : ::testing::Test {
    TGIS_Viewer viewer;
    BoxLayer layer;
    void SetUp() override
    {
        drawingtest::EnsureGui();
        viewer.SetClientSize(400, 200);
        layer.SetName("base");
        viewer.AddLayer(&layer);
    }
    void TearDown() override { viewer.ClearLayers(); }
};

// The bar's boxes on a white image: the first and last column holding the
// divider colours on the row through the bar.
struct Bar {
    int left = -1, right = -1, row = -1;
};

Bar FindBar(const QImage& image, unsigned dark)
{
    Bar bar;
    for (int y = 0; y < image.height() && bar.row < 0; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (drawingtest::Pixel(image, x, y) == dark && y + 2 < image.height() &&
                drawingtest::Pixel(image, x, y + 2) == dark) {
                bar.row = y + 2;
                break;
            }
    if (bar.row < 0)
        return bar;
    for (int x = 0; x < image.width(); ++x)
        if (drawingtest::Pixel(image, x, bar.row) != 0xFFFFFF) {
            if (bar.left < 0)
                bar.left = x;
            bar.right = x;
        }
    return bar;
}

} // namespace

TEST(ScaleBar, RoundsABoxToItsFirstDigit)
{
    struct Row {
        double length, rounded;
    };
    const Row rows[] = {{246.9, 200},       {1234.5 / 5, 200}, {0.0734, 0.07}, {9.99, 9}, {5, 5},
                        {1e-7 * 1.5, 1e-7}, {3.2e22, 3e22},    {40.0, 40},     {0.5, 0.5}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(GisScaleBarRound(r.length), r.rounded) << GisFloatToStr(r.length);
}

TEST_F(ScaleFixture, SettingsAndWhenTheBarIsDrawn)
{
    TGIS_ControlScale scale;
    EXPECT_EQ(scale.Dividers(), 5);
    scale.SetDividers(0);
    EXPECT_EQ(scale.Dividers(), 1);
    scale.SetDividers(101);
    EXPECT_EQ(scale.Dividers(), 50);
    scale.SetDividers(100);
    EXPECT_EQ(scale.Dividers(), 100);
    scale.SetDividers(5);
    EXPECT_EQ(scale.UnitsType(), gisUnitsTypeMeter);
    EXPECT_EQ(scale.DividerColor1(), 0x000000u);
    EXPECT_EQ(scale.DividerColor2(), 0xFFFFFFu);

    QImage image = drawingtest::WhiteImage(300, 60);
    // No viewer, and a viewer never zoomed: no bar.
    scale.DrawOnDC(image, 96, 1.0 / 5000, image.rect());
    EXPECT_EQ(drawingtest::CountNot(image, 0xFFFFFF), 0);
    scale.SetGIS_Viewer(&viewer);
    ASSERT_FALSE(viewer.IsEmpty());
    viewer.SetZoom(TGIS_Viewer::InitialZoom);
    scale.DrawOnDC(image, 96, 1.0 / 5000, image.rect());
    EXPECT_EQ(drawingtest::CountNot(image, 0xFFFFFF), 0);

    // Zoomed: a bar, on a background left as it was.
    viewer.SetZoom(0.01);
    scale.SetDividerColor1(0x0000FF);
    scale.DrawOnDC(image, 96, 1.0 / 5000, image.rect());
    EXPECT_GT(drawingtest::CountColor(image, 0x0000FF), 0);
    EXPECT_GT(drawingtest::CountColor(image, 0xFFFFFF), 300 * 60 / 2);

    // Too narrow for a bar: nothing, and no rounding of nothing.
    QImage narrow = drawingtest::WhiteImage(20, 60);
    scale.DrawOnDC(narrow, 96, 1.0 / 5000, narrow.rect());
    EXPECT_EQ(drawingtest::CountNot(narrow, 0xFFFFFF), 0);

    // A viewer going away leaves the control without one.
    {
        TGIS_Viewer passing;
        scale.SetGIS_Viewer(&passing);
    }
    EXPECT_EQ(scale.GIS_Viewer(), nullptr);
}

namespace {

class CountingScale : public TGIS_ControlScale {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TGIS_ControlScale::paintEvent(event);
    }
};

} // namespace

// A pan without a zoom is an update the bar follows; an update that changed
// nothing is not.
TEST_F(ScaleFixture, RepaintsWhenTheViewMoves)
{
    CountingScale scale;
    scale.resize(300, 50);
    scale.SetGIS_Viewer(&viewer);
    viewer.SetZoom(0.01);
    scale.show();
    scale.SubscribedUpdate();
    QApplication::processEvents();
    const int before = scale.paints;
    ASSERT_GT(before, 0);
    scale.SubscribedUpdate();
    QApplication::processEvents();
    EXPECT_EQ(scale.paints, before);
    viewer.MoveOriginBy(10, 0);
    scale.SubscribedUpdate();
    QApplication::processEvents();
    EXPECT_GT(scale.paints, before);
}

// 1234.5 m of ground for the bar's room over five dividers: the bar stands
// for 1000 m and is round(W x 1000 / 1234.5) pixels long.
TEST_F(ScaleFixture, TheBarStandsForARoundedDistance)
{
    TGIS_ControlScale scale;
    scale.SetGIS_Viewer(&viewer);
    viewer.SetZoom(0.01);
    scale.SetUnitsTxt(" m");
    QImage image = drawingtest::WhiteImage(600, 80);
    QFont font = scale.font();
    font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96 / 72)));
    const int textHeight = QFontMetrics(font).height();
    const double w = 600 - 2.0 * textHeight;
    // Real = W x 0.0254 / ppi / scale.
    const double scaleValue = w * 0.0254 / 96 / 1234.5;
    scale.DrawOnDC(image, 96, scaleValue, image.rect());
    const Bar bar = FindBar(image, 0x000000);
    ASSERT_GE(bar.row, 0);
    const int expected = static_cast<int>(std::lround(w * 1000 / 1234.5));
    EXPECT_NEAR(bar.right - bar.left + 1, expected + 1, 1); // the pen closes the last box
    // Centred.
    EXPECT_NEAR(bar.left + (bar.right - bar.left) / 2.0, 300, 1.5);
}

// The oracle: an exported view's pixel size as GDAL reads it from the world
// file, times the bar's length in pixels, is the distance in the label.
TEST_F(ScaleFixture, BarLengthMatchesTheExportedPixelSize)
{
    testsupport::TempDir dir;
    viewer.SetZoom(0.01);
    const TGIS_Extent extent = GisExtent(0, 0, 40000, 20000);
    const std::string png = dir.file("view.png");
    ASSERT_TRUE(viewer.ExportToImage(png, extent, 800, 400, 0, 0, 150));
    std::string info;
    ASSERT_EQ(testsupport::Run("gdalinfo " + testsupport::ShellQuote(png), &info), 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Pixel Size = \(([0-9.eE+-]+),)"))) << info;
    const double pixelSize = std::stod(m[1]);
    EXPECT_NEAR(pixelSize, 50, 1); // the view's proportions decide the exact size

    // The scale of the export: one pixel of 1/150 inch stands for pixelSize.
    const double exportScale = 0.0254 / 150 / pixelSize;
    TGIS_ControlScale scale;
    scale.SetGIS_Viewer(&viewer);
    scale.SetDividers(4);
    scale.SetUnitsTxt(" m");
    QImage bar = drawingtest::WhiteImage(800, 120);
    scale.DrawOnDC(bar, 150, exportScale, bar.rect());
    const Bar found = FindBar(bar, 0x000000);
    ASSERT_GE(found.row, 0);
    const double ground = (found.right - found.left) * pixelSize;

    // The label, read from the same bar drawn on a PDF page.
    const std::string pdf = dir.file("bar.pdf");
    {
        TGIS_Printer printer(pdf, 150);
        printer.BeginDoc();
        ASSERT_NE(printer.GetCanvas(), nullptr);
        scale.DrawOnDC(*printer.GetCanvas(), 150, exportScale, QRect(0, 0, 800, 120));
        printer.EndDoc();
    }
    std::string text;
    ASSERT_EQ(testsupport::Run("pdftotext " + testsupport::ShellQuote(pdf) + " -", &text), 0);
    const double label = std::stod(text);
    EXPECT_NE(text.find(GisFloatToStr(label) + " m"), std::string::npos) << text;
    EXPECT_GT(label, 0);
    EXPECT_NEAR(ground, label, pixelSize) << text;
}

TEST_F(ScaleFixture, PaintsIntoAMetafile)
{
    TGIS_ControlScale scale;
    scale.resize(300, 50);
    scale.SetGIS_Viewer(&viewer);
    viewer.SetZoom(0.01);
    TGIS_Metafile metafile;
    scale.PaintToMetafile(metafile, 1.0 / 10000);
    EXPECT_EQ(metafile.Width(), 300);
    EXPECT_EQ(metafile.Height(), 50);
    EXPECT_FALSE(metafile.Empty());
    EXPECT_NE(metafile.SaveToStream().indexOf("<svg"), -1);

    scale.CopyToClipboard(1.0 / 10000);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->data("image/svg+xml").indexOf("<svg"), -1);
    EXPECT_TRUE(data->hasImage());
}
