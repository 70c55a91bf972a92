/*
 * Checks how a base layer limits its settings, refuses a name its viewer already holds, judges its
 * extent on opening and converts points between its own units and the viewer's. A fake viewer
 * supplies the name lookup, units and angle. A layer is declared before its viewer and so outlives
 * it, which is why those tests clear Viewer at the end.
 */
#include "viewer/layer_abstract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/gis_exception.h"
#include "viewer/fake_viewer_link.h"

namespace {

using FakeViewer = FakeViewerLink;

// Puts toSet in place of the extent after the base Setup, and counts recalculations instead of
// doing them, so an extent left empty shows up as one call.
class ExtentLayer : public TGIS_LayerAbstract {
public:
    TGIS_Extent toSet = GisEmptyExtent();
    int recalcs = 0;
    void Setup() override
    {
        TGIS_LayerAbstract::Setup();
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
    EXPECT_EQ(layer.GetOutCodePage(), 1250);
    layer.SetOutCodePage(1251);
    EXPECT_EQ(layer.GetOutCodePage(), 1251);
    layer.Viewer = nullptr;
}

TEST(LayerAbstract, OpenChecksTheExtent)
{
    ExtentLayer bad;
    bad.SetName("bad");
    bad.toSet = GisExtent(0, 0, 1e101, 10);
    EXPECT_THROW(bad.Open(), EGIS_Exception);
    // The extent is judged after the layer is marked open, so the flag stays set although Open
    // threw.
    EXPECT_TRUE(bad.IsOpened);

    ExtentLayer nan;
    // NaN compares false with any limit, so a plain "too large" test would let it through.
    nan.toSet = GisExtent(0, 0, std::numeric_limits<double>::quiet_NaN(), 10);
    EXPECT_THROW(nan.Open(), EGIS_Exception);

    ExtentLayer empty;
    empty.Open();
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

    // Now both sides have a unit, so 1000 m become 1 km.
    layer.Units.SetUnitsType(gisUnitsTypeMeter);
    const TGIS_Point q = layer.ProjectPoint(p);
    EXPECT_NEAR(q.X, 1, 1e-12);
    EXPECT_NEAR(q.Y, 2, 1e-12);
    const TGIS_Point back = layer.UnprojectPoint(q);
    EXPECT_NEAR(back.X, 1000, 1e-9);

    viewer.angle = 0.3;
    const TGIS_Point r = layer.UnprojectPoint(layer.ProjectPoint(p));
    EXPECT_NEAR(r.X, 1000, 1e-9);
    EXPECT_NEAR(r.Y, 2000, 1e-9);
    const TGIS_Extent e = layer.ProjectExtent(GisExtent(0, 0, 1000, 1000));
    EXPECT_LT(e.XMin, 0); // the rotated square reaches to the left
    layer.Viewer = nullptr;
}
