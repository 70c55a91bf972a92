// The rendering parameters of single shapes: copy on write into the shape's
// own section, passes that ignore it, copies, and shapes without a layer.
#include <gtest/gtest.h>

#include "kernel/params.h"
#include "vector/layer_vector.h"
#include "vector/shape_point.h"

TEST(ShapeParams, ChangesThroughTheShapeGoToItsOwnSection)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.GetParams()->GetLine()->SetWidth(4);
    TGIS_Shape* shape = layer.CreateShape(gisShapeTypePoint);
    TGIS_Shape* other = layer.CreateShape(gisShapeTypePoint);

    TGIS_ParamsSectionVector* section = shape->GetParams();
    EXPECT_EQ(section, layer.GetParams());
    EXPECT_FALSE(shape->HasOwnParams());
    shape->GetParams()->GetLine()->SetWidth(9);
    ASSERT_TRUE(shape->HasOwnParams());
    EXPECT_EQ(shape->OwnParams()->GetLine()->GetWidth(), 9);
    EXPECT_EQ(layer.GetParams()->GetLine()->GetWidth(), 4);
    EXPECT_EQ(other->GetParams()->GetLine()->GetWidth(), 4);
    EXPECT_EQ(shape->GetParams(), shape->OwnParams());

    // A pass that ignores the shapes' sections draws with the layer's.
    layer.IgnoreShapeParams = true;
    layer.IsPainting = true;
    layer.PaintIgnoreShapeParams = true;
    EXPECT_EQ(shape->GetParams()->GetLine()->GetWidth(), 4);
    layer.IsPainting = false;
    EXPECT_EQ(shape->GetParams()->GetLine()->GetWidth(), 9);

    // Copies own a section of their own with the same values.
    std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
    ASSERT_TRUE(copy->HasOwnParams());
    EXPECT_NE(copy->OwnParams(), shape->OwnParams());
    EXPECT_EQ(copy->OwnParams()->GetLine()->GetWidth(), 9);
    copy->GetParams()->GetLine()->SetWidth(2);
    EXPECT_EQ(shape->OwnParams()->GetLine()->GetWidth(), 9);

    shape->ClearParams();
    EXPECT_FALSE(shape->HasOwnParams());
    EXPECT_EQ(shape->GetParams()->GetLine()->GetWidth(), 4);
}

TEST(ShapeParams, ShapesWithoutLayerShareOneDefaultThatNeverChanges)
{
    const int defaultWidth = TGIS_ParamsSectionVector().GetLine()->GetWidth();
    auto a = std::make_unique<TGIS_ShapePoint>();
    TGIS_ShapePoint b;
    TGIS_ParamsSectionVector* shared = a->GetParams();
    EXPECT_EQ(b.GetParams(), shared);
    a->GetParams()->GetLine()->SetWidth(defaultWidth + 5);
    ASSERT_TRUE(a->HasOwnParams());
    EXPECT_EQ(a->GetParams()->GetLine()->GetWidth(), defaultWidth + 5);
    EXPECT_EQ(b.GetParams()->GetLine()->GetWidth(), defaultWidth);
    EXPECT_FALSE(b.HasOwnParams());
    b.GetParams()->GetMarker()->SetSize(7);
    a.reset(); // the shared section forgets a shape that is gone
    EXPECT_EQ(shared->GetShape(), &b);
    EXPECT_EQ(b.OwnParams()->GetMarker()->GetSize(), 7);
    EXPECT_NE(shared->GetMarker()->GetSize(), 7);
}

TEST(ShapeParams, ARevertedShapeLeavesNoLinkInTheLayerSections)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_Shape* shape = layer.CreateShape(gisShapeTypePoint);
    ASSERT_EQ(shape->GetParams(), layer.Params);
    ASSERT_EQ(layer.Params->GetShape(), shape);
    layer.RevertShapes(); // frees the new shape
    EXPECT_EQ(layer.Params->GetShape(), nullptr);
    layer.GetParams()->GetLine()->SetWidth(3);
    EXPECT_EQ(layer.GetParams()->GetLine()->GetWidth(), 3);
}
