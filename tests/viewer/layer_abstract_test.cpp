#include "viewer/layer_abstract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/gis_exception.h"

namespace {

class FakeViewer : public TGIS_ViewerLink {
public:
    TGIS_Units units;
    double angle = 0;
    int recalcs = 0;
    TGIS_LayerAbstract* existing = nullptr;

    TGIS_ProjectionAbstract* GetProjection() const override { return nullptr; }
    const TGIS_Units& GetUnits() const override { return units; }
    double GetRotationAngle() const override { return angle; }
    TGIS_Point RotatePoint(const TGIS_Point& p) const override
    {
        return GisPoint(p.X * std::cos(angle) - p.Y * std::sin(angle), p.X * std::sin(angle) + p.Y * std::cos(angle));
    }
    TGIS_Point UnrotatePoint(const TGIS_Point& p) const override
    {
        return GisPoint(p.X * std::cos(angle) + p.Y * std::sin(angle), -p.X * std::sin(angle) + p.Y * std::cos(angle));
    }
    void RecalcExtent() override { ++recalcs; }
    TGIS_LayerAbstract* FindLayer(const std::string& name) const override
    {
        return existing && existing->Name() == name ? existing : nullptr;
    }
    void RemoveLayer(TGIS_LayerAbstract*) override {}
    int GetCodePage() const override { return 0; }
    int GetOutCodePage() const override { return 1250; }
    bool HourglassShake() override { return false; }
    void BusyPrepare(TObject*, const std::string&) override {}
    void BusyShake(TObject*, int, int, bool&) override {}
    void BusyRelease(TObject*) override {}
    bool IsBusy() const override { return false; }
};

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
    EXPECT_TRUE(bad.IsOpened);

    ExtentLayer nan;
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
