// The viewer's painting together with a vector layer's own passes: labels
// must reach every kind of target, whichever way the viewer asks for them.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <QImage>

#include "kernel/bitmap.h"
#include "kernel/drawing_fixture.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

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
