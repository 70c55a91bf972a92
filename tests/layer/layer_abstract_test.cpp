/*
 * Tests what a layer works out by itself and what it asks of its viewer: limits on its settings,
 * the extent check on opening, projection through units and rotation, and the area to draw. The
 * earlier tests link the layer to a fake viewer through its Viewer field, while the later ones add
 * layers to a real TGIS_Viewer. In both the objects are locals, so each link has to be undone
 * before the test ends.
 */
#include "layer/layer_abstract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/gis_exception.h"
#include "layer/fake_viewer_link.h"
#include "support/test_support.h"
#include "viewer/viewer.h"

namespace {

using FakeViewer = FakeViewerLink;

// Stands in for a layer with data: Open finds the extent given in toSet, and each Paint notes the
// area asked for without drawing.
class ExtentLayer : public TGIS_LayerAbstract {
public:
    TGIS_Extent toSet = GisEmptyExtent();
    int recalcs = 0;
    // The extents asked for by every paint.
    std::vector<TGIS_Extent> drawn;
    void Paint() override { drawn.push_back(GetDrawExtent()); }
    void Setup() override
    {
        TGIS_LayerAbstract::Setup();
        // Set after the base class's Setup, so that this value stands whatever that one leaves in
        // Extent.
        Extent = toSet;
    }
    void RecalcExtent() override { ++recalcs; }
};

} // namespace

TEST(LayerAbstract, ClampingNamesAndCodePages)
{
    TGIS_LayerAbstract layer;
    layer.SetTransparency(150);
    EXPECT_EQ(layer.Transparency(), 100);
    layer.SetAddition(-5);
    EXPECT_EQ(layer.Addition(), 0);

    FakeViewer viewer;
    TGIS_LayerAbstract other;
    other.SetName("Roads");
    viewer.existing = &other;
    layer.Viewer = &viewer;
    EXPECT_THROW(layer.SetName("Roads"), EGIS_Exception);
    layer.SetName("Rivers");
    EXPECT_EQ(layer.Name(), "Rivers");
    // With no output code page of its own yet, the layer answers with the viewer's 1250.
    EXPECT_EQ(layer.GetOutCodePage(), 1250);
    layer.SetOutCodePage(1251);
    EXPECT_EQ(layer.GetOutCodePage(), 1251);
    // The viewer was declared after the layer and is destroyed first, so the layer must let go of
    // it here.
    layer.Viewer = nullptr;
}

TEST(LayerAbstract, OpenChecksTheExtent)
{
    ExtentLayer bad;
    bad.SetName("bad");
    bad.toSet = GisExtent(0, 0, 1e101, 10);
    EXPECT_THROW(bad.Open(), EGIS_Exception);
    // The layer counts as opened even though Open threw.
    EXPECT_TRUE(bad.IsOpened);

    ExtentLayer nan;
    nan.toSet = GisExtent(0, 0, std::numeric_limits<double>::quiet_NaN(), 10);
    EXPECT_THROW(nan.Open(), EGIS_Exception);

    ExtentLayer empty;
    empty.Open();
    // An empty extent is no error: Open asks the layer to recalculate it, once.
    EXPECT_EQ(empty.recalcs, 1);
}

TEST(LayerAbstract, ProjectPointThroughUnitsAndRotation)
{
    TGIS_LayerAbstract layer;
    FakeViewer viewer;
    layer.Viewer = &viewer;
    const TGIS_Point p = GisPoint(1000, 2000);
    // Units of undefined type on either side: nothing changes.
    viewer.units.SetUnitsType(gisUnitsTypeKilometer);
    EXPECT_EQ(layer.ProjectPoint(p).X, 1000);

    layer.Units.SetUnitsType(gisUnitsTypeMeter);
    const TGIS_Point q = layer.ProjectPoint(p);
    // 1000 metres become 1 in the viewer's kilometres.
    EXPECT_NEAR(q.X, 1, 1e-12);
    EXPECT_NEAR(q.Y, 2, 1e-12);
    const TGIS_Point back = layer.UnprojectPoint(q);
    EXPECT_NEAR(back.X, 1000, 1e-9);

    viewer.angle = 0.3;
    const TGIS_Point r = layer.UnprojectPoint(layer.ProjectPoint(p));
    EXPECT_NEAR(r.X, 1000, 1e-9);
    EXPECT_NEAR(r.Y, 2000, 1e-9);
    const TGIS_Extent e = layer.ProjectExtent(GisExtent(0, 0, 1000, 1000));
    // The corner (0, 1000) scales to (0, 1), and the turn by 0.3 takes it to X = -sin(0.3), about
    // -0.3.
    EXPECT_LT(e.XMin, 0); // the rotated square reaches to the left
    layer.Viewer = nullptr;
}

TEST(LayerAbstract, PlaceInTheViewerAndTheExtentToDraw)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(200, 100);
    ExtentLayer base;
    base.SetName("base");
    base.toSet = GisExtent(0, 0, 1000, 500);
    ExtentLayer overlay;
    overlay.SetName("overlay");
    overlay.toSet = GisExtent(0, 0, 1000, 500);
    overlay.CachedPaint = false;
    ExtentLayer outside;
    EXPECT_EQ(outside.GetIndexFromTop(), -1);
    EXPECT_FALSE(outside.IsTopmostUncached());
    EXPECT_TRUE(GisIsEmptyExtent(outside.GetDrawExtent()));

    viewer.AddLayer(&base);
    viewer.AddLayer(&overlay);
    EXPECT_EQ(base.GetIndexFromTop(), 1);
    EXPECT_EQ(overlay.GetIndexFromTop(), 0);
    EXPECT_TRUE(overlay.IsTopmostUncached());
    EXPECT_FALSE(base.IsTopmostUncached());
    viewer.CachedPaint = false;
    // The layer's own flag is still false; turning off the viewer's cached paint is enough to
    // change the answer.
    EXPECT_FALSE(overlay.IsTopmostUncached());

    viewer.SetRestrictedDrag(false);
    viewer.SetZoom(1);
    viewer.SetOrigin(0, 0);
    // The page with 512 pixels round it; with full paint the page within
    // the viewer's extent.
    const TGIS_Extent wide = base.GetDrawExtent();
    // At zoom 1 the page of 200 x 100 covers X 0 to 200 and Y 400 to 500. Adding 512 on each side
    // gives -512 to 712 and -112 to 1012.
    EXPECT_DOUBLE_EQ(wide.XMin, -512);
    EXPECT_DOUBLE_EQ(wide.XMax, 712);
    EXPECT_DOUBLE_EQ(wide.YMin, 500 - 612);
    EXPECT_DOUBLE_EQ(wide.YMax, 500 + 512);
    viewer.SetFullPaint(true);
    const TGIS_Extent page = base.GetDrawExtent();
    EXPECT_DOUBLE_EQ(page.XMin, 0);
    EXPECT_DOUBLE_EQ(page.XMax, 200);
    EXPECT_DOUBLE_EQ(page.YMin, 400);
    EXPECT_DOUBLE_EQ(page.YMax, 500);
    // The layers are destroyed before the viewer, which was declared first, so they are taken out
    // while they still exist.
    viewer.ClearLayers();
}

TEST(LayerAbstract, AnExportDrawsBeyondEachTileByTheImageSize)
{
    testsupport::TempDir dir;
    TGIS_Viewer viewer;
    viewer.SetClientSize(200, 100);
    ExtentLayer layer;
    layer.SetName("base");
    layer.toSet = GisExtent(0, 0, 1000, 500);
    viewer.AddLayer(&layer);
    // 1500 x 700 pixels go out in tiles; every tile's layers see the whole
    // exported area.
    const TGIS_Extent exported = GisExtent(0, 0, 200, 100);
    ASSERT_TRUE(viewer.ExportToImage(dir.file("map.bmp"), exported, 1500, 700, 0, 0, 96));
    // More than one paint proves that the export was really split; otherwise the loop below would
    // say nothing about tiles.
    ASSERT_GT(layer.drawn.size(), 1u);
    for (const TGIS_Extent& e : layer.drawn) {
        EXPECT_LE(e.XMin, exported.XMin);
        EXPECT_LE(e.YMin, exported.YMin);
        EXPECT_GE(e.XMax, exported.XMax);
        EXPECT_GE(e.YMax, exported.YMax);
    }
    viewer.ClearLayers();
}
