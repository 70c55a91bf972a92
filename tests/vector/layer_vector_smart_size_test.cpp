// Shapes drawn smaller than their smart size are left out of a paint; the
// smart size comes from the style of the shape's kind or from a field.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/params.h"
#include "vector/drawing_viewer.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

struct SmartScene : drawingtest::LayerScene {
    std::vector<std::int32_t> drawn;

    SmartScene() : LayerScene("smart")
    {
        layer.AddField("S", gisFieldTypeString, 10, 0);
        layer.OnPaintShape = [this](TGIS_Viewer*, TGIS_Shape* s) { drawn.push_back(s->Uid); };
    }
    TGIS_Shape* Square(double x0, double y0, double side, const char* s)
    {
        TGIS_Shape* shape = layer.CreateShape(gisShapeTypePolygon);
        shape->AddPart();
        for (const TGIS_Point& p :
             {GisPoint(x0, y0), GisPoint(x0, y0 + side), GisPoint(x0 + side, y0 + side), GisPoint(x0 + side, y0)})
            shape->AddPoint(p);
        shape->SetField("S", s);
        return shape;
    }
    std::vector<std::int32_t> Paint(bool viewerPainting)
    {
        drawn.clear();
        viewer.SetPainting(viewerPainting);
        layer.Draw();
        viewer.SetPainting(false);
        return drawn;
    }
};

} // namespace

TEST(LayerVectorSmartSize, SmallShapesAreLeftOutWhileTheViewerPaints)
{
    SmartScene scene;
    scene.Square(10, 10, 50, "2000");               // 100 pixels across
    scene.Square(70, 70, 5, "x");                   // 10 pixels
    scene.Square(80, 10, 4, "")->IsSelected = true; // 8 pixels, but selected
    scene.Show();
    // Styles are changed through the layer's GetParams, which takes the
    // section back from the shape the last paint linked it to.
    scene.layer.GetParams()->GetArea()->SetSmartSize(300); // 20 pixels at 96 pixels to the inch

    EXPECT_EQ(scene.Paint(true), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(scene.Paint(false), (std::vector<std::int32_t>{1, 2, 3})) << "only a running paint leaves shapes out";

    // By field: 2000 twips hide the large square; a text that is no number
    // gives no smart size.
    scene.layer.GetParams()->GetArea()->SetSmartSizeField("S");
    EXPECT_EQ(scene.Paint(true), (std::vector<std::int32_t>{2, 3}));
}

TEST(LayerVectorSmartSize, EachKindReadsItsOwnStyle)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_ParamsSectionVector& section = *layer.GetParams();
    section.GetMarker()->SetSmartSize(11);
    section.GetLine()->SetSmartSize(22);
    section.GetArea()->SetSmartSize(33);
    struct Case {
        std::uint8_t type;
        std::int32_t expected;
    };
    for (const Case& c : {Case{gisShapeTypePoint, 0}, Case{gisShapeTypeMultiPoint, 11}, Case{gisShapeTypeArc, 22},
                          Case{gisShapeTypePolygon, 33}})
        EXPECT_EQ(layer.CreateShape(c.type)->GetSmartSize(), c.expected) << int(c.type);

    layer.AddField("N", gisFieldTypeNumber, 10, 0);
    layer.GetParams()->GetMarker()->SetSmartSizeField("N");
    TGIS_Shape* point = layer.CreateShape(gisShapeTypePoint);
    point->SetField("N", Variant(250));
    EXPECT_EQ(point->GetSmartSize(), 250);
}
