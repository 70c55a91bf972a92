/*
 * Checks how a viewer keeps zoom, origin, extent, layer stack and busy state consistent, without
 * painting anything. Most tests add stub layers that report a fixed box; the viewer joins the
 * boxes into its extent, and zoom (pixels per map unit) and origin (offset from the extent's upper
 * left corner) then turn map points into pixels and back. Page size and layers must be set before
 * conversions mean anything, since an empty viewer refuses them. Spies standing in for the window,
 * the clock, the cursor and the subscribers record what the viewer calls, so merging, nesting and
 * timing are compared as plain counts and lists.
 */
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/bitmap.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/odbc/password_list.h"
#include "platform/errors.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"

namespace {

// A layer that only has an extent.
class BoxLayer : public TGIS_LayerAbstract {
public:
    // The flag is optional and is written from the destructor, so a bool passed here has to
    // outlive the layer.
    explicit BoxLayer(const TGIS_Extent& extent, bool* destroyed = nullptr) : box(extent), destroyed_(destroyed) {}
    ~BoxLayer() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    // Public so that a test can compare the viewer's extent with the box the layer was built from.
    TGIS_Extent box;
    // Has to be set before the layer is added, because adding a layer opens it and that runs
    // Setup.
    bool failOpen = false;
    void Setup() override
    {
        // Throwing ahead of the base Setup leaves Extent unset, as for a layer whose source cannot
        // be read.
        if (failOpen)
            throw EGIS_Exception(GIS_RS_ERR_LAYERBADEXTENT, "broken", 0);
        // Extent is assigned after the base Setup so that the box has the last word.
        TGIS_LayerAbstract::Setup();
        Extent = box;
    }

private:
    bool* destroyed_;
};

// Stands in for the window and records each repaint request in order, so a test can count requests
// as well as compare their areas.
class WindowSpy : public TGIS_InvalidateTarget {
public:
    struct Call {
        // True when the request came with a null rectangle, which means the whole window; rect is
        // then a default QRect and carries no information.
        bool whole;
        QRect rect;
    };
    std::vector<Call> calls;
    bool InvalidateRect(const QRect* rect, bool) override
    {
        // The rectangle is copied because the pointer is not known to stay valid after the call.
        calls.push_back({rect == nullptr, rect ? *rect : QRect()});
        return true;
    }
};

// A viewer on a 200 x 100 page showing a 1000 x 500 map.
struct ViewerFixture : ::testing::Test {
    // The viewer is declared before the layer, so the layer is destroyed first and has to unlink
    // itself from a viewer that is still alive. Page and map are both twice as wide as high, so
    // width and height give the same zoom: 200 / 1000 = 100 / 500 = 0.2.
    TGIS_Viewer viewer;
    BoxLayer layer{GisExtent(0, 0, 1000, 500)};
    void SetUp() override
    {
        viewer.SetClientSize(200, 100);
        layer.SetName("base");
        viewer.AddLayer(&layer);
    }
};

} // namespace

// Whole pixels must survive the trip to the map and back exactly, while fractional ones may differ
// by floating-point noise. The pixels include some outside the 200 x 100 page, because conversions
// are not clipped to it.
TEST_F(ViewerFixture, ScreenAndMapRoundTripAtSeveralZoomsAndOrigins)
{
    // With restricted dragging the viewer would pull origins such as -333.25 back towards the map,
    // and the corner check below would fail.
    viewer.SetRestrictedDrag(false);
    const double zooms[] = {0.2, 1, 3.7, 250};
    const TGIS_Point origins[] = {{0, 0}, {12.5, -40}, {-333.25, 71.125}};
    for (double z : zooms)
        for (const TGIS_Point& o : origins) {
            viewer.SetZoom(z);
            viewer.SetOrigin(o.X, o.Y);
            SCOPED_TRACE(testing::Message() << "zoom " << z << " origin " << o.X << "," << o.Y);
            for (const TPoint pixel : {TPoint{0, 0}, TPoint{199, 99}, TPoint{-17, 250}, TPoint{73, 41}}) {
                const TGIS_Point m = viewer.ScreenToMap(pixel);
                EXPECT_EQ(viewer.MapToScreen(m), pixel);
                // The quarter pixel shows that the F variants do not round: an integer conversion
                // on the way would bring back pixel.X without its 0.25.
                const TGIS_Point back = viewer.MapToScreenF(viewer.ScreenToMapF(GisPoint(pixel.X + 0.25, pixel.Y)));
                EXPECT_NEAR(back.X, pixel.X + 0.25, 1e-9);
                EXPECT_NEAR(back.Y, pixel.Y, 1e-9);
            }
            // Origin is measured from (XMin, YMax) with y growing downwards.
            const TGIS_Point corner = viewer.ScreenToMap(TPoint{0, 0});
            EXPECT_DOUBLE_EQ(corner.X, o.X);
            EXPECT_DOUBLE_EQ(corner.Y, 500 - o.Y);
        }
}

// Ties go to the even neighbour, as in banker's rounding, rather than away from zero.
TEST_F(ViewerFixture, MapToScreenRoundsHalfToEven)
{
    // At zoom 1 and origin 0 the pixel is (x, 500 - y). The first case gives (2.5, 2.5) and rounds
    // to 2, the second gives 3.5 and rounds to 4, and -1.5 goes to -2.
    viewer.SetRestrictedDrag(false);
    viewer.SetZoom(1);
    viewer.SetOrigin(0, 0);
    struct Case {
        double x, y;
        int px, py;
    } cases[] = {
        {2.5, 497.5, 2, 2}, {3.5, 496.5, 4, 4}, {-0.5, 500.5, 0, 0}, {-1.5, 501.5, -2, -2}, {7.49, 492.51, 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer.MapToScreen(GisPoint(c.x, c.y)), (TPoint{c.px, c.py})) << c.x;
    // The vertical axis flips: YMax 450 becomes the top, 500 - 450 = 50, and YMin 400 the bottom,
    // 100. The right edge 20.5 is a tie and goes to 20, which is why the way back yields XMax 20
    // and not 20.5.
    const TRect r = viewer.MapToScreenRect(GisExtent(10, 400, 20.5, 450));
    EXPECT_EQ(r, GisIntRect(10, 50, 20, 100));
    const TGIS_Extent e = viewer.ScreenToMapRect(GisIntRect(10, 50, 20, 100));
    EXPECT_DOUBLE_EQ(e.XMin, 10);
    EXPECT_DOUBLE_EQ(e.XMax, 20);
    EXPECT_DOUBLE_EQ(e.YMin, 400);
    EXPECT_DOUBLE_EQ(e.YMax, 450);
}

// Without a layer there is no extent to measure the origin from, so conversions raise an assertion
// instead of returning a made-up point. Reading the zoom is still allowed.
TEST(Viewer, ConversionsOfAnEmptyViewerAreABrokenContract)
{
    TGIS_Viewer viewer;
    EXPECT_THROW(viewer.MapToScreen(GisPoint(1, 1)), EAssertionFailed);
    EXPECT_THROW(viewer.ScreenToMapF(GisPoint(1, 1)), EAssertionFailed);
    try {
        viewer.MapToScreenRect(GisExtent(0, 0, 1, 1));
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Empty viewer");
    }
    EXPECT_TRUE(viewer.IsEmpty());
    EXPECT_DOUBLE_EQ(viewer.Zoom(), TGIS_Viewer::InitialZoom);
}

// Too large and too small values are corrected quietly, while zero, negative and NaN values are
// refused with an exception that leaves zoom and origin as they were.
TEST_F(ViewerFixture, ZoomIsCappedRestrictedAndNeverZeroOrNaN)
{
    viewer.FullExtent();
    const double full = viewer.GetFullExtentZoom();
    EXPECT_DOUBLE_EQ(full, 0.18); // 10% of the page kept as margin: 180 / 1000
    viewer.SetZoom(5e10);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 1e10);
    // Zooming out stops at the full extent, but a little slack is allowed: half of 0.18 is raised
    // to 0.18, while 0.995 of it is kept as given.
    viewer.SetZoom(0.5 * full);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), full);
    viewer.SetZoom(0.995 * full);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 0.995 * full);

    viewer.SetZoom(2);
    const TGIS_Point origin = viewer.Origin();
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // NaN compares false with everything, so a check written as "zoom <= 0" alone would let it
        // through.
        EXPECT_THROW(viewer.SetZoom(bad), EGIS_Exception) << bad;
        EXPECT_DOUBLE_EQ(viewer.Zoom(), 2);
        EXPECT_DOUBLE_EQ(viewer.Origin().X, origin.X);
        EXPECT_DOUBLE_EQ(viewer.Origin().Y, origin.Y);
    }
    EXPECT_THROW(viewer.SetZoomInTwips(0), EGIS_Exception);
    // 1440 twips make an inch, so one map unit spans 96 pixels at 96 pixels per inch.
    viewer.SetZoomInTwips(1440);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 96);
    EXPECT_DOUBLE_EQ(viewer.GetZoomInTwips(), 1440);
}

// The sign of the margin chooses what it is taken from: a negative one shrinks the page, a
// positive one enlarges the map. Values are limited to the range -50 to 50.
TEST_F(ViewerFixture, FullExtentZoomFollowsTheMargin)
{
    struct Case {
        int margin, stored;
        double zoom;
    } cases[] = {{0, 0, 0.2}, {-10, -10, 0.18}, {20, 20, 200.0 / 1200}, {80, 50, 200.0 / 1500}, {-70, -50, 0.1}};
    // Margin -10 gives 200 * 0.9 / 1000 = 0.18 and 20 gives 200 / (1000 * 1.2). 80 is stored as 50
    // and gives 200 / 1500; -70 is stored as -50 and gives 100 / 1000.
    for (const Case& c : cases) {
        viewer.SetBigExtentMargin(c.margin);
        EXPECT_EQ(viewer.BigExtentMargin(), c.stored);
        EXPECT_DOUBLE_EQ(viewer.GetFullExtentZoom(), c.zoom) << c.margin;
    }
    TGIS_Viewer empty;
    empty.SetClientSize(200, 100);
    EXPECT_DOUBLE_EQ(empty.GetFullExtentZoom(), 1);
}

TEST_F(ViewerFixture, FullExtentCentresTheMapAndShowsItAll)
{
    viewer.FullExtent();
    const TGIS_Point centre = viewer.ScreenToMapF(GisPoint(100, 50));
    EXPECT_NEAR(centre.X, 500, 1e-9);
    EXPECT_NEAR(centre.Y, 250, 1e-9);
    const TGIS_Extent visible = viewer.GetVisibleExtent();
    EXPECT_TRUE(GisIsExtentInside(GisExtent(0, 0, 1000, 500), visible));

    // Zoomed out that far the map stays centred; closer in, the view moves.
    viewer.MoveCenterTo(GisPoint(300, 200));
    // At zoom 0.18 the page spans about 1111 map units, more than the map's 1000, so the request
    // to centre on 300 has no effect. At zoom 1 it spans 200 x 100 units and fits inside the map
    // around (300, 200).
    EXPECT_NEAR(viewer.ScreenToMapF(GisPoint(100, 50)).X, 500, 1e-9);
    viewer.SetZoom(1);
    viewer.MoveCenterTo(GisPoint(300, 200));
    const TGIS_Point moved = viewer.ScreenToMapF(GisPoint(100, 50));
    EXPECT_NEAR(moved.X, 300, 1e-9);
    EXPECT_NEAR(moved.Y, 200, 1e-9);
}

TEST_F(ViewerFixture, VisibleExtentIsShownAndFarExtentsIgnored)
{
    viewer.FullExtent();
    viewer.SetVisibleExtent(GisExtent(100, 100, 300, 200));
    // The extent of 200 x 100 units fills the 200 x 100 pixel page exactly, so no margin is added
    // here, unlike for the full extent.
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 1);
    const TGIS_Extent v = viewer.GetVisibleExtent();
    EXPECT_NEAR(v.XMin, 100, 1e-9);
    EXPECT_NEAR(v.YMax, 200, 1e-9);
    EXPECT_NEAR(v.XMax, 300, 1e-9);
    EXPECT_NEAR(v.YMin, 100, 1e-9);

    const double zoom = viewer.Zoom();
    const TGIS_Point origin = viewer.Origin();
    // This extent does not touch the map. The request is dropped as a whole, so zoom and origin
    // are compared for exact equality.
    viewer.SetVisibleExtent(GisExtent(5000, 5000, 6000, 6000));
    EXPECT_EQ(viewer.Zoom(), zoom);
    EXPECT_EQ(viewer.Origin().X, origin.X);
    EXPECT_EQ(viewer.Origin().Y, origin.Y);
}

TEST_F(ViewerFixture, ScrollingStaysInsideTheMarginExtentWhenRestricted)
{
    // Without a margin the scrolling limits are the map's own edges, which makes the expected
    // origins round numbers.
    viewer.SetBigExtentMargin(0);
    viewer.SetVisibleExtent(GisExtent(0, 400, 200, 500));
    ASSERT_DOUBLE_EQ(viewer.Zoom(), 1);
    viewer.ScrollByPixels(5000, 0); // far past the right edge
    // The page covers 200 of the 1000 units at zoom 1, so the left edge can go no further than
    // 1000 - 200 = 800.
    EXPECT_DOUBLE_EQ(viewer.Origin().X, 800);
    viewer.ScrollByPixels(-10000, 0);
    EXPECT_DOUBLE_EQ(viewer.Origin().X, 0);
    viewer.ScrollByPixels(0, 30);
    EXPECT_DOUBLE_EQ(viewer.Origin().Y, 30);

    viewer.SetRestrictedDrag(false);
    viewer.ScrollByPixels(-10000, 0);
    EXPECT_DOUBLE_EQ(viewer.Origin().X, -10000);

    // A map narrower than the page is centred.
    viewer.SetRestrictedDrag(true);
    viewer.SetVisibleExtent(GisExtent(0, 0, 2000, 1000));
    viewer.ScrollByPixels(7, 0);
    // The origin is minus half of the map units left over on the page, so the 7 pixel scroll
    // leaves no trace. The zoom is read back because the viewer may limit the one the extent asked
    // for.
    EXPECT_DOUBLE_EQ(viewer.Origin().X, -(200 / viewer.Zoom() - 1000) / 2);
}

// The origin is relative to the extent's corner, so a growing extent has to shift it or the
// picture would jump. The corner moves from (0, 500) to (-500, 900), so a view starting at map
// point (100, 200) needs its origin changed from (100, 300) to (600, 700).
TEST_F(ViewerFixture, GrowingTheExtentKeepsTheView)
{
    viewer.SetVisibleExtent(GisExtent(100, 100, 300, 200));
    const TGIS_Point before = viewer.ScreenToMapF(GisPoint(0, 0));
    BoxLayer wider(GisExtent(-500, -100, 800, 900));
    wider.SetName("wider");
    viewer.AddLayer(&wider);
    EXPECT_DOUBLE_EQ(viewer.Extent().XMin, -500);
    EXPECT_DOUBLE_EQ(viewer.Extent().YMax, 900);
    const TGIS_Point after = viewer.ScreenToMapF(GisPoint(0, 0));
    EXPECT_NEAR(after.X, before.X, 1e-9);
    EXPECT_NEAR(after.Y, before.Y, 1e-9);

    viewer.SetRestrictedExtent(GisExtent(0, 0, 100, 100));
    // The restricted extent is widened by one pixel on each side, which is 1 / zoom in map units,
    // hence the comparison against the current zoom.
    EXPECT_NEAR(viewer.Extent().XMin, -1 / viewer.Zoom(), 1e-12);
    EXPECT_NEAR(viewer.Extent().XMax, 100 + 1 / viewer.Zoom(), 1e-12);
    // A restriction that meets none of the layers leaves nothing in common, and the extent becomes
    // all zeros instead of an inverted box.
    viewer.SetRestrictedExtent(GisExtent(5000, 5000, 6000, 6000));
    EXPECT_TRUE(GisIsSameExtent(viewer.Extent(), GisExtent(0, 0, 0, 0)));
}

// A viewer that leaves the layers it is told of out of its full extent;
// when none of those that count has an extent, every layer's counts.
TEST(ViewerExtent, LayersThatDoNotCountAreLeftOutOfTheFullExtent)
{
    // Overrides the hook that the extent calculation asks about each layer. Layers are recognised
    // by address, so the list may hold only layers that are still alive.
    struct Viewer : TGIS_Viewer {
        std::vector<const TGIS_LayerAbstract*> leftOut;
        bool CountsInExtent(const TGIS_LayerAbstract& layer) const override
        {
            return std::find(leftOut.begin(), leftOut.end(), &layer) == leftOut.end();
        }
    } viewer;
    viewer.SetClientSize(200, 100);
    BoxLayer near(GisExtent(0, 0, 10, 10)), far(GisExtent(500000, 5600000, 507000, 5601000));
    near.SetName("near");
    far.SetName("far");
    viewer.AddLayer(&near);
    viewer.AddLayer(&far);
    EXPECT_TRUE(GisIsSameExtent(viewer.Extent(), GisExtent(0, 0, 507000, 5601000)));
    viewer.leftOut = {&near};
    // Changing leftOut tells the viewer nothing, so the extent has to be recalculated by hand.
    viewer.RecalcExtent();
    EXPECT_TRUE(GisIsSameExtent(viewer.Extent(), far.box));
    viewer.FullExtent();
    // The far layer is 7000 units wide, so with the default margin the page starts a little below
    // 500000. Had the near layer still counted, the view would reach back to 0.
    EXPECT_GT(viewer.GetVisibleExtent().XMin, 490000) << "the full extent shows the layer that counts";
    // Leaving out both layers must not produce an empty extent; the viewer falls back to counting
    // both.
    viewer.leftOut = {&near, &far};
    viewer.RecalcExtent();
    EXPECT_TRUE(GisIsSameExtent(viewer.Extent(), GisExtent(0, 0, 507000, 5601000)));
    // The layers are declared after the viewer and would be destroyed before it, so they are
    // unlinked while everything is still in place.
    viewer.ClearLayers();
}

// A scale is the size on the screen divided by the size on the ground, so it depends on the map
// units, which must be set first. Texts may be a ratio, a fraction or a plain number.
TEST_F(ViewerFixture, ScaleTextsOfEveryForm)
{
    viewer.Units.SetUnitsType(gisUnitsTypeMeter);
    viewer.FullExtent();
    viewer.SetScale(1 / 5000.0);
    EXPECT_NEAR(viewer.GetScale(), 1 / 5000.0, 1e-12);
    EXPECT_EQ(viewer.GetScaleAsText(), "1:5000");
    // 10 pixels of 96 per inch are 2.6458 mm; at 1:5000 they cover 13.229 m.
    const double metresOf10Pixels = 150.0 / 1440 * 2.54 / 100;
    EXPECT_NEAR(viewer.Zoom(), 10 / (metresOf10Pixels * 5000), 1e-9);

    double zoom = 0;
    // Each text means 0.0004: comma and point both serve as decimal separator, blanks are ignored,
    // and 2:5000 is reduced. The first one sets the reference zoom and the rest are compared with
    // it.
    for (const char* text : {"1:2500", "1/2500", "0.0004", "0,0004", " 1 : 2500 ", "2:5000", "1:2500.0"}) {
        viewer.SetScaleAsText(text);
        if (zoom == 0)
            zoom = viewer.Zoom();
        EXPECT_NEAR(viewer.Zoom(), zoom, zoom * 1e-6) << text;
        EXPECT_EQ(viewer.GetScaleAsText(), "1:2500") << text;
    }
    // Above 1 the larger number moves to the front, so 2 is written "2:1".
    viewer.SetScale(2);
    EXPECT_EQ(viewer.GetScaleAsText(), "2:1");

    viewer.SetScale(1 / 5000.0);
    const double kept = viewer.Zoom();
    // The kind of error tells where a text fails: a zero denominator is a division by zero, text
    // that is no number a conversion error, and a number that parses but is zero or negative is
    // refused as a scale. After each of them the zoom must be unchanged.
    EXPECT_THROW(viewer.SetScaleAsText("1:0"), EZeroDivide);
    EXPECT_THROW(viewer.SetScaleAsText("1/0,0"), EZeroDivide);
    EXPECT_THROW(viewer.SetScaleAsText("1:abc"), EConvertError);
    EXPECT_THROW(viewer.SetScaleAsText("scale"), EConvertError);
    EXPECT_THROW(viewer.SetScaleAsText("0"), EGIS_Exception);
    EXPECT_THROW(viewer.SetScaleAsText("-1:500"), EGIS_Exception);
    EXPECT_THROW(viewer.SetScale(std::numeric_limits<double>::quiet_NaN()), EGIS_Exception);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), kept);
}

TEST(Viewer, ScaleOfAMapInDegreesIsMeasuredOnTheGround)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(200, 100);
    BoxLayer layer(GisExtent(19, 50, 21, 52));
    viewer.AddLayer(&layer);
    viewer.Units.SetUnitsType(gisUnitsTypeDegreeDecimal);
    // One degree over 200 pixels and half a degree over 100 both give zoom 200, so the 10 measured
    // pixels cover 0.05 degrees, about 3.5 km on the ground at latitude 50.75.
    viewer.SetVisibleExtent(GisExtent(19.5, 50.5, 20.5, 51));
    const TGIS_Point centre = viewer.ScreenToMapF(GisPoint(100, 50));
    // 10 pixels along a parallel: a chord of the parallel's circle, measured
    // between geocentric points of the WGS 84 ellipsoid.
    const double rad = std::numbers::pi / 180;
    const double e2 = 0.00669437999014;
    const double phi = centre.Y * rad;
    // Radius of curvature of the ellipsoid across the meridian; multiplied by the cosine of the
    // latitude it gives the radius of the parallel.
    const double n = 6378137 / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double dLambda = 10 / viewer.Zoom() * rad;
    const double ground = 2 * n * std::cos(phi) * std::sin(dLambda / 2);
    const double metresOf10Pixels = 150.0 / 1440 * 2.54 / 100;
    EXPECT_NEAR(viewer.GetScale(), metresOf10Pixels / ground, metresOf10Pixels / ground * 1e-6);

    // In metres the two points are measured as they are.
    viewer.Units.SetUnitsType(gisUnitsTypeMeter);
    // The same zoom now means 200 pixels per metre, so the 10 pixels cover 0.05 m. Only the units
    // changed, which shows that the scale is worked out on request.
    const double plain = viewer.GetScale();
    EXPECT_NEAR(plain, metresOf10Pixels / (10 / viewer.Zoom()), 1e-12);
}

// With no map to measure, the scale answers 1 instead of failing as the conversions do.
TEST(Viewer, ScaleOfAnEmptyViewerIsOne)
{
    TGIS_Viewer viewer;
    EXPECT_DOUBLE_EQ(viewer.GetScale(), 1);
    EXPECT_EQ(viewer.GetScaleAsText(), "1:1");
}

// A negative twip value is a size given directly in pixels, so -5 means 5 pixels. Positive values
// are converted, and any size above zero covers at least one pixel.
TEST(Viewer, TwipsAndPixels)
{
    TGIS_Viewer viewer;
    struct Case {
        int ppi, twips, pixels;
    } cases[] = {{96, -5, 5}, {96, 0, 0},     {96, 1, 1},   {96, 15, 1},  {96, 22, 1},
                 {96, 23, 2}, {96, 1440, 96}, {144, 25, 2}, {144, 35, 4}, {600, 1440, 600}};
    // At 96 per inch a pixel is 15 twips: 22 / 15 = 1.47 gives 1 and 23 / 15 = 1.53 gives 2. At
    // 144 per inch 25 twips are 2.5 pixels and 35 are 3.5; both ties go to the even number, 2 and
    // 4.
    for (const Case& c : cases) {
        viewer.PixelsPerInch = c.ppi;
        EXPECT_EQ(viewer.TwipsToPixels(c.twips), c.pixels) << c.ppi << " " << c.twips;
    }
    viewer.PixelsPerInch = 96;
    EXPECT_EQ(viewer.PixelsToTwips(10), 150);
    // The smallest int has no positive counterpart, so plain negation would overflow; the result
    // is the largest int instead.
    EXPECT_EQ(viewer.TwipsToPixels(std::numeric_limits<int>::min()), std::numeric_limits<int>::max());
}

// Out-of-range values are moved to the nearest limit without an error: 128 to 8192 for the tile
// size, at most 100 for the transparency.
TEST(Viewer, PropertyClampsAndCouplings)
{
    TGIS_Viewer viewer;
    viewer.SetPrinterTileSize(100);
    EXPECT_EQ(viewer.PrinterTileSize(), 128);
    viewer.SetPrinterTileSize(10000);
    EXPECT_EQ(viewer.PrinterTileSize(), 8192);
    viewer.SetSelectionTransparency(150);
    EXPECT_EQ(viewer.SelectionTransparency(), 100);
    // Incremental painting requires full painting, so switching the latter off also switches the
    // former off, and switching incremental painting on brings full painting back.
    viewer.SetFullPaint(false);
    EXPECT_FALSE(viewer.IncrementalPaint());
    viewer.SetIncrementalPaint(true);
    EXPECT_TRUE(viewer.FullPaint());
    EXPECT_EQ(viewer.PrintTitleFont().Name(), "Arial");
    EXPECT_EQ(viewer.PrintTitleFont().GetSize(), 18);
    EXPECT_EQ(viewer.PrintFooterFont().Style(), 0);
    EXPECT_FALSE(viewer.SelectionPattern().Empty());
    EXPECT_TRUE(viewer.SelectionPattern().Transparent());
}

// Positive angles turn clockwise on a map whose y grows upwards: a quarter turn takes (1, 0) to
// (0, -1).
TEST(Viewer, RotationTurnsAboutTheRotationPoint)
{
    TGIS_Viewer viewer;
    viewer.SetRotationAngle(std::numbers::pi / 2);
    const TGIS_Point p = viewer.RotatePoint(GisPoint(1, 0));
    EXPECT_NEAR(p.X, 0, 1e-12);
    EXPECT_NEAR(p.Y, -1, 1e-12);
    viewer.SetRotationPoint(GisPoint(10, 10));
    // The centre is read back rather than taken as (10, 10), so the check holds for the point the
    // viewer really turns about.
    const TGIS_Point c = viewer.RotationPoint();
    const TGIS_Point q = viewer.RotatePoint(GisPoint(c.X + 2, c.Y));
    EXPECT_NEAR(q.X, c.X, 1e-12);
    EXPECT_NEAR(q.Y, c.Y - 2, 1e-12);
    const TGIS_Point back = viewer.UnrotatePoint(viewer.RotatePoint(GisPoint(3.5, -7)));
    EXPECT_NEAR(back.X, 3.5, 1e-12);
    EXPECT_NEAR(back.Y, -7, 1e-12);
}

// Another rotation point gives the layer's points other projected coordinates, so the viewer has
// to shift its view by the same amount. The test therefore compares final pixels and not the
// coordinates in between.
TEST(Viewer, MovingTheRotationPointKeepsThePicture)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(200, 200);
    BoxLayer layer(GisExtent(0, 0, 100, 50));
    viewer.AddLayer(&layer);
    viewer.SetRotationAngle(0.3);
    viewer.FullExtent();
    // At the full extent the map is centred whatever the origin, which could hide a view that was
    // not shifted.
    viewer.SetZoom(viewer.Zoom() * 3);
    const TGIS_Point probes[] = {{0, 0}, {100, 50}, {37.5, 12}};
    std::vector<TGIS_Point> before;
    for (const TGIS_Point& p : probes)
        before.push_back(viewer.MapToScreenF(layer.ProjectPoint(p)));
    viewer.SetRotationPoint(GisPoint(80, -20));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TGIS_Point after = viewer.MapToScreenF(layer.ProjectPoint(probes[i]));
        EXPECT_NEAR(after.X, before[i].X, 1e-6) << i;
        EXPECT_NEAR(after.Y, before[i].Y, 1e-6) << i;
    }
}

// A layer without a name gets one when it is added: from its file, from the Layer entry of a
// stored path, or the word "Layer". Such derived names are numbered when taken, whereas a clash of
// names set by hand is an error.
TEST(ViewerLayers, NamesFromTheFileMadeUnique)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("roads.shp");
    testsupport::WriteFile(path, "x");
    TGIS_Viewer viewer;
    std::vector<std::string> added;
    // The name is copied inside the handler, which proves that it is already final and unique when
    // the event fires.
    viewer.OnLayerAdd = [&](TObject* sender, TGIS_LayerAbstract* l) {
        EXPECT_EQ(sender, &viewer);
        added.push_back(l->Name());
    };
    for (int i = 0; i < 3; ++i) {
        auto layer = std::make_unique<BoxLayer>(GisExtent(0, 0, 1, 1));
        layer->Path = path;
        viewer.AddLayer(std::move(layer));
    }
    EXPECT_EQ(added, (std::vector<std::string>{"roads", "roads [1]", "roads [2]"}));
    EXPECT_EQ(viewer.Layers()[2]->Caption, "roads [2]");

    BoxLayer unnamed(GisExtent(0, 0, 1, 1));
    viewer.AddLayer(&unnamed);
    EXPECT_EQ(unnamed.Name(), "Layer");
    BoxLayer stored(GisExtent(0, 0, 1, 1));
    stored.Path = "Storage=Native\nLayer=Streets";
    viewer.AddLayer(&stored);
    EXPECT_EQ(stored.Name(), "Streets");

    // Searching ignores case, while DeleteLayer wants the exact spelling.
    EXPECT_EQ(viewer.FindLayer("ROADS [1]"), viewer.Layers()[1]);
    EXPECT_EQ(viewer.FindLayer("missing"), nullptr);
    EXPECT_EQ(unnamed.Viewer, &viewer);
}

TEST(ViewerLayers, AShapefileOpensIntoTheViewer)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("in.csv"), "WKT,NAME\n\"LINESTRING (2 3,40 3,40 13)\",a\n");
    const std::string shp = dir.file("roads.shp");
    ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + testsupport::ShellQuote(shp) + " " +
                               testsupport::ShellQuote(dir.file("in.csv")) + " -nlt LINESTRING 2>&1"),
              0);
    TGIS_Viewer viewer;
    viewer.SetClientSize(400, 100);
    // Set before the layer is added, so that the layer is opened with its index in use.
    viewer.SetUseRTree(true);
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->Path = shp;
    // Ownership moves to the viewer below; the raw pointer stays usable for as long as the viewer
    // keeps the layer.
    TGIS_LayerSHP* roads = layer.get();
    viewer.AddLayer(std::move(layer));
    EXPECT_EQ(roads->Name(), "roads");
    EXPECT_TRUE(roads->IsOpened);
    EXPECT_TRUE(roads->IsRTreeUsed());
    EXPECT_TRUE(GisIsSameExtent(viewer.Extent(), GisExtent(2, 3, 40, 13)));
    viewer.SetBigExtentMargin(0);
    viewer.FullExtent();
    // The height decides (100 / 10 pixels per unit); the 380 pixels of width
    // are centred.
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 10);
    // The 38 units of width take 380 of the 400 pixels, leaving 10 on each side: x runs from 10 to
    // 390 and y from 0 to 100.
    EXPECT_EQ(viewer.MapToScreen(GisPoint(2, 13)), (TPoint{10, 0}));
    EXPECT_EQ(viewer.MapToScreen(GisPoint(40, 3)), (TPoint{390, 100}));
}

// How a layer is added decides who frees it: one passed as unique_ptr belongs to the viewer and
// dies on deletion, one passed as a plain pointer is just unlinked.
TEST(ViewerLayers, DeleteFreesHandedOverLayersAndUnlinksOthers)
{
    TGIS_Viewer viewer;
    bool ownedGone = false;
    bool referredGone = false;
    auto owned = std::make_unique<BoxLayer>(GisExtent(0, 0, 1, 1), &ownedGone);
    owned->SetName("Owned");
    viewer.AddLayer(std::move(owned));
    auto referred = std::make_unique<BoxLayer>(GisExtent(0, 0, 2, 2), &referredGone);
    referred->SetName("Referred");
    viewer.AddLayer(referred.get());

    std::vector<std::string> deleted;
    // The handler reads the layer's name, so the event has to come before the layer is freed.
    viewer.OnLayerDelete = [&](TObject*, TGIS_LayerAbstract* l) { deleted.push_back(l->Name()); };
    try {
        // Differs from the real name in case alone and must not match; the failed call leaves the
        // layer in place.
        viewer.DeleteLayer("owned");
        FAIL();
    } catch (const EGIS_Exception& e) {
        EXPECT_STREQ(e.what(), "0081 Layer \"owned\" does not exist");
    }
    viewer.DeleteLayer("Owned");
    EXPECT_TRUE(ownedGone);
    viewer.DeleteLayer("Referred");
    EXPECT_FALSE(referredGone);
    EXPECT_EQ(referred->Viewer, nullptr);
    EXPECT_EQ(deleted, (std::vector<std::string>{"Owned", "Referred"}));
    EXPECT_EQ(viewer.LayersCount(), 0);
}

// A failed AddLayer must leave the stack as it was, whether the name is taken or the layer cannot
// be opened.
TEST(ViewerLayers, ALayerThatFailsToBeAddedKeepsNoLink)
{
    TGIS_Viewer viewer;
    BoxLayer first(GisExtent(0, 0, 1, 1));
    first.SetName("Same");
    viewer.AddLayer(&first);

    BoxLayer twin(GisExtent(0, 0, 1, 1));
    // Names that differ only in case count as the same, in line with the search.
    twin.SetName("SAME");
    try {
        viewer.AddLayer(&twin);
        FAIL();
    } catch (const EGIS_Exception& e) {
        EXPECT_STREQ(e.what(), "0080 Layer \"SAME\" already exist");
    }
    EXPECT_EQ(twin.Viewer, nullptr);
    EXPECT_EQ(viewer.LayersCount(), 1);

    bool gone = false;
    auto broken = std::make_unique<BoxLayer>(GisExtent(0, 0, 1, 1), &gone);
    broken->failOpen = true;
    broken->SetName("broken");
    // The viewer took ownership before opening failed, so it also has to free the layer; the flag
    // shows that nothing leaks.
    EXPECT_THROW(viewer.AddLayer(std::move(broken)), EGIS_Exception);
    EXPECT_TRUE(gone);
    EXPECT_EQ(viewer.LayersCount(), 1);
}

// Either side may go first: a layer that dies takes itself off the stack, and a dying viewer frees
// the layers it owns and clears the link in the others.
TEST(ViewerLayers, LayersLeaveWithTheirOwnersAndTheViewer)
{
    bool ownedGone = false;
    auto referred = std::make_unique<BoxLayer>(GisExtent(0, 0, 1, 1));
    {
        TGIS_Viewer viewer;
        {
            BoxLayer shortLived(GisExtent(0, 0, 5, 5));
            viewer.AddLayer(&shortLived);
            EXPECT_EQ(viewer.LayersCount(), 1);
        }
        EXPECT_EQ(viewer.LayersCount(), 0);
        viewer.AddLayer(referred.get());
        auto owned = std::make_unique<BoxLayer>(GisExtent(0, 0, 1, 1), &ownedGone);
        owned->SetName("owned");
        viewer.AddLayer(std::move(owned));
        // Brings the owned layer from position 1 to the bottom, which pushes the referred one up
        // to 1.
        viewer.MoveLayer(1, 0);
        EXPECT_EQ(viewer.Layers()[1], referred.get());
    }
    EXPECT_TRUE(ownedGone);
    EXPECT_EQ(referred->Viewer, nullptr);
}

TEST(ViewerLayers, CloseEmptiesTheStackAndThePasswords)
{
    TGIS_Viewer viewer;
    viewer.SetClientSize(100, 100);
    BoxLayer layer(GisExtent(0, 0, 10, 10));
    viewer.AddLayer(&layer);
    viewer.FullExtent();
    // The password list is shared by the whole program, not kept per viewer, so closing any viewer
    // empties it.
    GisPasswordList().SetPassword("db", "user", "secret");
    viewer.Close();
    EXPECT_EQ(GisPasswordList().Count(), 0u);
    EXPECT_EQ(viewer.LayersCount(), 0);
    EXPECT_EQ(layer.Viewer, nullptr);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), TGIS_Viewer::InitialZoom);
    EXPECT_TRUE(viewer.IsEmpty());
}

// While the lock counter is above zero, requests are collected, and the unlock that brings it back
// to zero sends them as one call. A request for the whole window swallows the partial ones.
TEST_F(ViewerFixture, InvalidationsWhileLockedAreMergedForTheLastUnlock)
{
    WindowSpy window;
    viewer.Window = &window;
    viewer.SetRestrictedDrag(false);
    viewer.SetZoom(1);
    viewer.SetOrigin(0, 0);
    // Setting zoom and origin asks for repaints of its own, which must not be counted below.
    window.calls.clear();

    // Were the counter to drop to -1 here, the two locks below would bring it to 1 only and the
    // first Unlock would already release the calls.
    viewer.Unlock(); // without a Lock: the counter stays at 0
    EXPECT_FALSE(viewer.IsLocked());
    viewer.Lock();
    viewer.Lock();
    viewer.InvalidateExtent(GisExtent(10, 480, 20, 490), false);
    viewer.InvalidateExtent(GisExtent(50, 440, 60, 450), false);
    viewer.Unlock();
    EXPECT_TRUE(window.calls.empty());
    viewer.Unlock();
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_FALSE(window.calls[0].whole);
    // The extents cover pixels 10 to 20 and 50 to 60 on both axes, joined to 10 to 60 and widened
    // by 2 to 8 to 62. QRect built from two points includes its lower right corner, hence 61.
    EXPECT_EQ(window.calls[0].rect, QRect(QPoint(8, 8), QPoint(61, 61)));
    EXPECT_FALSE(viewer.IsLocked());

    window.calls.clear();
    viewer.Lock();
    viewer.InvalidateExtent(GisExtent(10, 480, 20, 490), false);
    viewer.SetOrigin(5, 5); // a full invalidation
    viewer.Unlock();
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_TRUE(window.calls[0].whole);

    window.calls.clear();
    viewer.Unlock();
    // After one more unpaired Unlock the request goes out at once, so the counter is neither
    // negative nor still locked.
    viewer.InvalidateExtent(GisExtent(10, 480, 20, 490), false);
    EXPECT_EQ(window.calls.size(), 1u);
}

namespace {

// A viewer with a clock, a cursor and an Esc key of the test's choosing.
class ClockedViewer : public TGIS_Viewer {
public:
    // Milliseconds that move only when a test changes them, so time limits can be checked to the
    // millisecond without waiting.
    std::uint32_t now = 1000;
    int cursorOn = 0;
    int cursorOff = 0;
    int polls = 0;
    bool escPressed = false;

protected:
    std::uint32_t TickCount() override { return now; }
    // Counts calls, not changes of state: repeated requests for the busy cursor add up.
    void SetBusyCursor(bool busy) override { ++(busy ? cursorOn : cursorOff); }
    bool PollEscape() override
    {
        ++polls;
        return escPressed;
    }
};

// One OnBusy call as the handler saw it; the defaulted comparison lets a whole sequence be checked
// with a single EXPECT_EQ.
struct BusyCall {
    TObject* sender;
    int pos, end;
    bool operator==(const BusyCall&) const = default;
};

} // namespace

// Phases nest, each with its own text: an inner release brings the outer text back, and an empty
// text reads "Busy". A start is reported as 0 of 100 by the worker, a release as -1 of -1 by the
// viewer itself.
TEST(ViewerBusy, PhasesReportThroughOnBusy)
{
    TGIS_Viewer viewer;
    TObject worker;
    std::vector<BusyCall> calls;
    viewer.OnBusy = [&](TObject* sender, int pos, int end, bool& abort) {
        calls.push_back({sender, pos, end});
        if (pos == 50)
            abort = true;
    };
    viewer.BusyPrepare(&worker, "");
    EXPECT_TRUE(viewer.IsBusy());
    EXPECT_EQ(viewer.GetBusyText(), "Busy");
    viewer.BusyPrepare(&worker, "Saving");
    EXPECT_EQ(viewer.GetBusyText(), "Saving");
    bool abort = false;
    viewer.BusyShake(&worker, 10, 200, abort);
    EXPECT_FALSE(abort);
    viewer.BusyShake(&worker, 50, 200, abort);
    EXPECT_TRUE(abort);
    viewer.BusyRelease(&worker);
    EXPECT_EQ(viewer.GetBusyText(), "Busy");
    viewer.BusyRelease(&worker);
    EXPECT_FALSE(viewer.IsBusy());
    EXPECT_EQ(calls, (std::vector<BusyCall>{{&worker, 0, 100},
                                            {&worker, 0, 100},
                                            {&worker, 10, 200},
                                            {&worker, 50, 200},
                                            {&viewer, -1, -1},
                                            {&viewer, -1, -1}}));

    // Both phases are closed by now, so one more release or a progress report breaks the pairing
    // and raises an assertion.
    EXPECT_THROW(viewer.BusyRelease(&worker), EAssertionFailed);
    EXPECT_THROW(viewer.BusyShake(&worker, 1, 2, abort), EAssertionFailed);
    EXPECT_THROW(viewer.HourglassRelease(), EAssertionFailed);
}

TEST(ViewerBusy, InterruptEndsTheOperationWithOrWithoutAHandler)
{
    TGIS_Viewer viewer;
    viewer.BusyPrepare(nullptr, "Work");
    bool abort = false;
    viewer.BusyShake(nullptr, 1, 10, abort);
    EXPECT_FALSE(abort);
    // Without a handler Interrupt is what makes the next BusyShake set abort; the call itself just
    // leaves a mark.
    viewer.Interrupt();
    viewer.BusyShake(nullptr, 2, 10, abort);
    EXPECT_TRUE(abort);
    viewer.BusyRelease(nullptr);
    EXPECT_FALSE(viewer.HourglassShake()); // the interrupt ends with the phase

    bool seen = false;
    viewer.OnBusy = [&](TObject*, int pos, int, bool& a) {
        // Skips the calls made at the start (0) and at the release (-1), leaving just the progress
        // report. There abort already carries the interrupt, which the handler may cancel.
        if (pos > 0) {
            seen = a;
            a = false; // the handler has the last word
        }
    };
    viewer.BusyPrepare(nullptr, "Work");
    viewer.Interrupt();
    abort = false;
    viewer.BusyShake(nullptr, 1, 10, abort);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(abort);
    viewer.BusyRelease(nullptr);
}

// The cursor changes only after more than 500 ms, so short operations do not flicker, and the Esc
// key is first looked at after 2500 ms.
TEST(ViewerBusy, HourglassTimingAndEscape)
{
    ClockedViewer viewer;
    viewer.HourglassPrepare();
    viewer.HourglassPrepare(); // nested: the clock is not restarted
    // Exactly 500 ms have passed, which is not enough yet; one more millisecond turns the cursor
    // on.
    viewer.now += 500;
    EXPECT_FALSE(viewer.HourglassShake());
    EXPECT_EQ(viewer.cursorOn, 0);
    viewer.now += 1;
    EXPECT_FALSE(viewer.HourglassShake());
    EXPECT_EQ(viewer.cursorOn, 1);
    // 2500 ms since the start: still no look at the keyboard. The next millisecond makes it 2501
    // and triggers the first poll.
    viewer.now += 1999;
    EXPECT_FALSE(viewer.HourglassShake());
    EXPECT_EQ(viewer.polls, 0);
    viewer.escPressed = true;
    viewer.now += 1;
    EXPECT_TRUE(viewer.HourglassShake());
    EXPECT_EQ(viewer.polls, 1);
    EXPECT_TRUE(viewer.HourglassShake()); // stays interrupted
    // The inner release changes nothing visible; the outermost one restores the cursor and forgets
    // the interrupt.
    viewer.HourglassRelease();
    EXPECT_EQ(viewer.cursorOff, 0);
    viewer.HourglassRelease();
    EXPECT_EQ(viewer.cursorOff, 1);
    EXPECT_FALSE(viewer.HourglassShake());

    // Esc is ignored when switched off; the clock wraps around safely.
    viewer.InterruptByEsc = false;
    // 256 ms before the 32-bit counter starts again at 0. After 3000 ms it reads 2744, yet
    // unsigned subtraction still gives 3000 elapsed.
    viewer.now = 0xFFFFFF00u;
    viewer.HourglassPrepare();
    viewer.now += 3000;
    EXPECT_FALSE(viewer.HourglassShake());
    // Esc is still held down from before, so it is the switched-off option that keeps the poll
    // count and the result unchanged.
    EXPECT_EQ(viewer.polls, 1);
    EXPECT_EQ(viewer.cursorOn, 3);
    viewer.HourglassRelease();
}

namespace {

// Counts notifications instead of storing a flag, so that being told twice would show.
class CountingSubscriber : public TGIS_Subscriber {
public:
    int updates = 0;
    int destroys = 0;
    void SubscribedUpdate() override { ++updates; }
    void SubscribedDestroy() override { ++destroys; }
};

} // namespace

TEST(Viewer, SubscribersAreToldOnceWhenTheViewerGoes)
{
    // Both subscribers are declared outside the viewer's scope because the viewer calls them while
    // it is being destroyed.
    CountingSubscriber a;
    CountingSubscriber b;
    {
        TGIS_Viewer viewer;
        viewer.Subscribe(&a);
        // Subscribing twice must not lead to two notifications, and the null below must be ignored
        // rather than called.
        viewer.Subscribe(&a);
        viewer.Subscribe(nullptr);
        viewer.Subscribe(&b);
        viewer.Unsubscribe(&b);
    }
    EXPECT_EQ(a.destroys, 1);
    EXPECT_EQ(b.destroys, 0);
}
