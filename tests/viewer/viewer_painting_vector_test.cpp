// The viewer's painting together with a vector layer's own passes: labels
// must reach every kind of target, whichever way the viewer asks for them.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "kernel/bitmap.h"
#include "kernel/chart_drawing.h"
#include "kernel/drawing_fixture.h"
#include "kernel/metafile.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/window_fixture.h"

#include <filesystem>

namespace {

using drawingtest::Pixel;

constexpr unsigned kRed = 0x0000FF;

struct VectorScene {
    TGIS_Viewer viewer;
    TGIS_LayerVector layer;

    explicit VectorScene(bool labelled)
    {
        drawingtest::EnsureGui();
        viewer.SetClientSize(200, 100);
        viewer.SetRestrictedDrag(false);
        layer.SupportedShapeTypes = 0xFF;
        layer.SetName("areas");
        layer.AddField("NAME", gisFieldTypeString, 20, 0);
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        for (const TGIS_Point& p : {GisPoint(20, 10), GisPoint(20, 90), GisPoint(180, 90), GisPoint(180, 10)})
            s->AddPoint(p);
        s->SetField("NAME", Variant(std::string("WWWWWWWW")));
        layer.SetExtent(GisExtent(0, 0, 200, 100));
        viewer.AddLayer(&layer);
        viewer.SetVisibleExtent(GisExtent(0, 0, 200, 100));
        auto& section = *static_cast<TGIS_ParamsSectionVector*>(layer.ParamsList()->GetItem(0));
        section.GetArea()->SetColor(kRed);
        if (labelled)
            section.GetLabel()->SetField("NAME");
    }
};

// Pixels that are neither the area's red nor the white background.
int Marked(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return rgb.width() * rgb.height() - drawingtest::CountColor(rgb, kRed) - drawingtest::CountColor(rgb, 0xFFFFFF);
}

TEST(ViewerPaintingVector, LabelsReachTheScreenBitmapsAndExports)
{
    int plain[3] = {}, labelled[3] = {};
    for (bool withLabel : {false, true}) {
        int* marks = withLabel ? labelled : plain;
        VectorScene scene(withLabel);
        scene.viewer.PaintNow();
        marks[0] = Marked(*scene.viewer.ScreenImage());
        TGIS_Bitmap bitmap(QImage(200, 100, QImage::Format_RGB32));
        scene.viewer.PaintToBitmap(&bitmap);
        marks[1] = Marked(bitmap.Raw());
        testsupport::TempDir dir;
        ASSERT_TRUE(scene.viewer.ExportToImage(dir.file("map.bmp"), GisExtent(0, 0, 200, 100), 202, 102, 0, 0, 96));
        marks[2] = Marked(QImage(QString::fromStdString(dir.file("map.bmp"))));
    }
    const char* targets[] = {"screen", "bitmap", "export"};
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(labelled[i], plain[i] + 20) << targets[i];
}

} // namespace

namespace {

// Labels painted by the viewer into a bitmap, where their text is put
// together from cached glyph pixels, look exactly as the same labels recorded
// as text and replayed through Qt's own text drawing.
TEST(ViewerPaintingVector, BitmapLabelsLookAsQtDrawsTheirText)
{
    VectorScene scene(true);
    const char* names[] = {"Tokyo 1024", "Łódź", "AVATAR"};
    for (int i = 0; i < 3; ++i) {
        TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        const double x = 5 + 65 * i;
        for (const TGIS_Point& p : {GisPoint(x, 2), GisPoint(x, 30), GisPoint(x + 60, 30), GisPoint(x + 60, 2)})
            s->AddPoint(p);
        s->SetField("NAME", Variant(std::string(names[i])));
    }
    auto& label = *static_cast<TGIS_ParamsSectionVector*>(scene.layer.ParamsList()->GetItem(0))->GetLabel();
    label.Font.Name = drawingtest::kFontName;
    label.Font.Size = 9;
    for (bool halo : {false, true}) {
        // Without a halo the label's box is filled and the text drawn plain;
        // with one the box is clear and the text is outlined.
        label.SetPattern(halo ? bsClear : bsSolid);
        label.SetColor(0x00FFFF);
        TGIS_Bitmap bitmap(QImage(200, 100, QImage::Format_RGB32));
        scene.viewer.PaintToBitmap(&bitmap);
        TGIS_Metafile metafile;
        scene.viewer.PaintToMetafile(&metafile);
        QImage replayed = drawingtest::WhiteImage(200, 100);
        {
            QPainter p(&replayed);
            metafile.Play(p, QRect(0, 0, 200, 100));
        }
        const QImage drawn = bitmap.Raw().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), replayed.size());
        int text = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                text += qGray(drawn.pixel(x, y)) < 64;
                differ += drawn.pixel(x, y) != replayed.pixel(x, y);
            }
        EXPECT_GT(text, 40) << "labels drawn, halo " << halo;
        EXPECT_EQ(differ, 0) << "halo " << halo;
    }
}

} // namespace

namespace {

// The screen's labels bitmap is cleared only after a paint drew into it:
// whether labels move, go or come back, each paint looks as a first paint of
// the same map.
TEST(ViewerPaintingVector, LabelsOfAnEarlierPaintDoNotStay)
{
    const auto differ = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    const auto image = [](VectorScene& scene, const TGIS_Extent& view) {
        scene.viewer.SetVisibleExtent(view);
        scene.viewer.InvalidateAll();
        scene.viewer.PaintNow();
        return scene.viewer.ScreenImage()->convertToFormat(QImage::Format_RGB32);
    };
    const TGIS_Extent views[] = {GisExtent(0, 0, 200, 100), GisExtent(-30, 15, 170, 115)};
    QImage plain[2], labelled[2];
    for (int v = 0; v < 2; ++v) {
        VectorScene plainScene(false), labelledScene(true);
        plain[v] = image(plainScene, views[v]);
        labelled[v] = image(labelledScene, views[v]);
        ASSERT_GT(differ(plain[v], labelled[v]), 20);
    }
    ASSERT_GT(differ(labelled[0], labelled[1]), 20);

    VectorScene scene(true);
    auto& label = *scene.layer.GetParams()->GetLabel();
    for (int v : {0, 1, 0}) {
        EXPECT_EQ(differ(image(scene, views[v]), labelled[v]), 0) << "labels at view " << v;
        label.SetField("");
        EXPECT_EQ(differ(image(scene, views[v]), plain[v]), 0) << "no labels at view " << v;
        EXPECT_EQ(differ(image(scene, views[v]), plain[v]), 0) << "again no labels at view " << v;
        label.SetField("NAME");
    }
}

} // namespace

namespace {

// One paint into a bitmap of a freshly opened shapefile layer, at its full
// extent or at `visible`; `indexed` tells whether the layer used its R-tree.
QImage PaintedOnce(const std::string& shp, const TGIS_Extent* visible, bool& indexed)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(400, 300);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    viewer.AddLayer(&layer);
    windowtest::PaintRed(layer);
    if (visible)
        viewer.SetVisibleExtent(*visible);
    else
        viewer.FullExtent();
    indexed = layer.IsRTreeUsed();
    TGIS_Bitmap bitmap(QImage(400, 300, QImage::Format_RGB32));
    viewer.PaintToBitmap(&bitmap);
    viewer.ClearLayers();
    return bitmap.Raw().copy();
}

// A layer whose R-tree file is already there finds its shapes through it
// from the first paint on, at the whole extent and at a small one, and
// draws what the walk through the file draws.
TEST(ViewerPaintingVector, TheFirstPaintThroughAnExistingRTreeDrawsAsTheFileWalk)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    const std::string shp = windowtest::WriteAreasShapefile(dir);
    // Inside the first area, small enough for a search through the index.
    const TGIS_Extent inside = GisExtent(100, 100, 200, 175);
    bool indexed = true;
    const QImage walkedWhole = PaintedOnce(shp, nullptr, indexed);
    EXPECT_FALSE(indexed);
    const QImage walkedInside = PaintedOnce(shp, &inside, indexed);
    {
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        layer.SetUseRTree(true);
    }
    ASSERT_TRUE(std::filesystem::exists(shp + ".rtree"));
    const QImage indexedWhole = PaintedOnce(shp, nullptr, indexed);
    EXPECT_TRUE(indexed);
    const QImage indexedInside = PaintedOnce(shp, &inside, indexed);
    EXPECT_TRUE(indexed);
    EXPECT_GT(drawingtest::CountColor(walkedWhole, kRed), 20000);
    EXPECT_EQ(drawingtest::CountColor(walkedInside, kRed), 400 * 300);
    EXPECT_TRUE(indexedWhole == walkedWhole);
    EXPECT_TRUE(indexedInside == walkedInside);
}

} // namespace

namespace {

// Charts whose values the renderer reads from each shape's fields exist in
// the section only while that shape is drawn: a screen paint, a bitmap and
// an export must all show them, labels on top or not.
TEST(ViewerPaintingVector, RenderedChartsReachTheScreenBitmapsAndExports)
{
    for (bool onTop : {true, false}) {
        SCOPED_TRACE(onTop ? "labels on top" : "labels with their layer");
        VectorScene scene(false);
        scene.layer.LabelsOnTop = onTop;
        scene.layer.AddField("A", gisFieldTypeNumber, 10, 0);
        scene.layer.AddField("B", gisFieldTypeNumber, 10, 0);
        TGIS_Shape* shape = scene.layer.FindFirst(GisMaxExtent());
        ASSERT_NE(shape, nullptr);
        shape->SetField("A", Variant(1));
        shape->SetField("B", Variant(3));
        auto& section = *static_cast<TGIS_ParamsSectionVector*>(scene.layer.ParamsList()->GetItem(0));
        section.GetArea()->SetColor(0xC0C0C0);
        section.GetChart()->SetSize(900);
        section.GetChart()->SetStyle(TGIS_ChartStyle(0));
        section.GetRender()->SetChart("0:0:A:B");

        std::vector<std::pair<std::string, QImage>> pictures;
        scene.viewer.PaintNow();
        pictures.emplace_back("screen", scene.viewer.ScreenImage()->convertToFormat(QImage::Format_RGB32));
        TGIS_Bitmap bitmap(QImage(200, 100, QImage::Format_RGB32));
        scene.viewer.PaintToBitmap(&bitmap);
        pictures.emplace_back("bitmap", bitmap.Raw().convertToFormat(QImage::Format_RGB32));
        testsupport::TempDir dir;
        ASSERT_TRUE(scene.viewer.ExportToImage(dir.file("map.bmp"), GisExtent(0, 0, 200, 100), 200, 100, 0, 0, 96));
        pictures.emplace_back("export", QImage(QString::fromStdString(dir.file("map.bmp"))));
        // A pie of 1 and 3: a quarter in the first colour, the rest in the
        // second.
        for (const auto& [target, picture] : pictures) {
            const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
            const int first = drawingtest::CountColor(rgb, GIS_CHART_PALETTE[0]);
            const int second = drawingtest::CountColor(rgb, GIS_CHART_PALETTE[1]);
            EXPECT_GT(first, 150) << target;
            EXPECT_NEAR(second, 3 * first, first) << target;
        }
        // Without the renderer's chart the section draws none.
        section.GetRender()->SetChart("");
        ASSERT_TRUE(scene.viewer.ExportToImage(dir.file("plain.bmp"), GisExtent(0, 0, 200, 100), 200, 100, 0, 0, 96));
        const QImage plain = QImage(QString::fromStdString(dir.file("plain.bmp"))).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(drawingtest::CountColor(plain, GIS_CHART_PALETTE[1]), 0);
    }
}

} // namespace
