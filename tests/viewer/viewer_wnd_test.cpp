// The viewer window driven by QTest's mouse and key events on the offscreen
// platform: gestures against the extents the view must show (worked out
// here from the pixels, the extent before and the fitting rule), and what
// the window shows against gdal_rasterize of the same shapefile.
#include "viewer/viewer_wnd.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

#include "viewer/window_fixture.h"

namespace {

using namespace windowtest;

using drawingtest::GuiFirst;

// The shapefile of ogr2ogr in a shown 800 x 600 window, showing
// (0, 0) - (1000, 750) at 0.8 pixels a unit.
struct Scene {
    // Declared first so that it is constructed before the window and layer below and destroyed
    // after them; the other members rely on this order.
    GuiFirst gui;
    testsupport::TempDir dir;
    std::string shp;
    TestWnd wnd;
    TGIS_LayerSHP layer;
    // Counts OnAfterVisibleExtentChanged; the constructor sets it back to 0 at its end, so a test
    // sees only the changes it makes itself.
    int afterVisible = 0;

    explicit Scene(bool restricted = false)
    {
        ShowWindow(wnd);
        shp = WriteAreasShapefile(dir);
        layer.Path = shp;
        wnd.AddLayer(&layer);
        PaintRed(layer);
        wnd.SetRestrictedDrag(restricted);
        wnd.SetRandomSeed(7);
        wnd.OnAfterVisibleExtentChanged = [this](TObject*) { ++afterVisible; };
        // Both sides give the same scale, 800 / 1000 = 600 / 750 = 0.8, so the extent has the
        // shape of the page and fitting leaves it as it is. Tests below use 0.8 as a plain number
        // and depend on this.
        wnd.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
        wnd.SettlePaint();
        // Setting the first extent may itself have been reported, so the count starts again only
        // after the window has settled.
        afterVisible = 0;
    }
    QWidget* View() { return wnd.viewport(); }
};

// One row of the gesture table: a press, the moves, and a release, all in viewport pixels with y
// growing downwards.
struct Gesture {
    const char* name;
    TGIS_ViewerMode mode;
    QPoint press;
    std::vector<QPoint> moves;
    QPoint release;
    // The view after the gesture, from the view before; nil: unchanged.
    std::function<TGIS_Extent(const TGIS_Extent&)> expected;
};

TEST(ViewerWnd, GesturesShowTheExtentsTheyAskForAsGdalDrawsThem)
{
    // One scene serves all the gestures, so each starts from the view the last one left.
    // Reordering the rows changes the scales and centres they run at, which is why the expected
    // extents are functions of the view before and not constants.
    Scene scene;
    // About 57.67, the factor expected for a vertical move of 300 pixels, half of the 600 pixel
    // page. Moving down multiplies the scale by it and moving up divides by it.
    const double f = std::pow(1.5, 10);
    const std::vector<Gesture> gestures = {
        {"band smaller than 5 pixels", gisZoom, {100, 100}, {{103, 104}}, {103, 104}, nullptr},
        {"band top-left to bottom-right zooms in",
         gisZoom,
         {100, 100},
         {{300, 200}, {500, 400}},
         {500, 400},
         [](const TGIS_Extent& v) { return Fitted(PixelsToMap(v, 100, 100, 500, 400)); }},
        {"band the other way zooms out",
         gisZoom,
         {500, 400},
         {{300, 200}, {100, 100}},
         {100, 100},
         [](const TGIS_Extent& v) {
             // Mirrored through the page centre: (300, 200) - (700, 500),
             // half the page's diagonal, so twice as far out.
             const TGIS_Point c = GisExtentCenter(PixelsToMap(v, 300, 200, 700, 500));
             // The mirrored band is 400 x 300 pixels on an 800 x 600 page, a factor of 2 in both
             // directions. The new view is thus twice the old one in width and height, centred on
             // the mirrored band and not on the page.
             const double w = (v.XMax - v.XMin) * 2, h = (v.YMax - v.YMin) * 2;
             return GisExtent(c.X - w / 2, c.Y - h / 2, c.X + w / 2, c.Y + h / 2);
         }},
        {"continuous zoom half a page down",
         gisZoomEx,
         {400, 100},
         {{400, 250}, {400, 400}},
         {400, 400},
         [f](const TGIS_Extent& v) {
             // Zoomed about the press: the centre moves towards it.
             const double z = kWidth / (v.XMax - v.XMin) * f;
             // Half of what the page grows by when stretched: (600 * 57.665 - 600) / 2 is about
             // 16999.5 pixels.
             const double dy = (kHeight * f - kHeight) / 2;
             // The shift is rounded as a half and then doubled, so it is an even number of pixels.
             // Here (100 - 300) * 16999.5 / 600 is about -5666.5, which rounds to -5667 and gives
             // -11334. Rounding the whole shift instead could differ by a pixel and fail the tight
             // tolerance.
             const int sy = 2 * int(std::nearbyint((100 - kHeight / 2.0) * dy / kHeight));
             const TGIS_Point c = GisExtentCenter(v);
             // Screen y runs down and map y runs up, so a negative shift raises the centre,
             // towards a press above the middle of the page. X needs no such term because the
             // press is at 400, the middle of the width.
             const double cy = c.Y - sy / z;
             return GisExtent(c.X - kWidth / 2.0 / z, cy - kHeight / 2.0 / z, c.X + kWidth / 2.0 / z,
                              cy + kHeight / 2.0 / z);
         }},
        {"continuous zoom back up",
         gisZoomEx,
         {400, 400},
         {{400, 100}},
         {400, 100},
         [f](const TGIS_Extent& v) {
             const double z = kWidth / (v.XMax - v.XMin) / f;
             // Negative this time, as the page shrinks: (600 / 57.665 - 600) / 2 is about -294.8.
             const double dy = (kHeight / f - kHeight) / 2;
             // (400 - 300) * -294.8 / 600 is about -49.1, so the shift is -98 pixels and the
             // centre moves up, away from a press that lies below the middle.
             const int sy = 2 * int(std::nearbyint((400 - kHeight / 2.0) * dy / kHeight));
             const TGIS_Point c = GisExtentCenter(v);
             const double cy = c.Y - sy / z;
             return GisExtent(c.X - kWidth / 2.0 / z, cy - kHeight / 2.0 / z, c.X + kWidth / 2.0 / z,
                              cy + kHeight / 2.0 / z);
         }},
        {"drag keeps the map point under the mouse",
         gisDrag,
         {400, 300},
         {{440, 300}, {480, 320}},
         {480, 320},
         [](const TGIS_Extent& v) {
             const double z = kWidth / (v.XMax - v.XMin);
             // The mouse went 80 pixels right and 20 down and the map follows it, so the view
             // moves left by 80 / z and up by 20 / z. At 0.8 pixels a unit that is 100 and 25
             // units.
             return GisExtent(v.XMin - 80 / z, v.YMin + 20 / z, v.XMax - 80 / z, v.YMax + 20 / z);
         }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        scene.wnd.SetMode(g.mode);
        const TGIS_Extent before = scene.wnd.GetVisibleExtent();
        // Reset for each gesture, since the scene is shared and the count would otherwise add up
        // over the rows.
        scene.afterVisible = 0;
        QTest::mousePress(scene.View(), Qt::LeftButton, {}, g.press);
        for (const QPoint& m : g.moves)
            QTest::mouseMove(scene.View(), m);
        QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, g.release);
        scene.wnd.SettlePaint();
        const TGIS_Extent want = g.expected ? g.expected(before) : before;
        // Relative to the width, because the views in the table differ in scale by a factor of
        // more than 50 and one absolute tolerance would not suit them all.
        const double tolerance = (want.XMax - want.XMin) * 1e-9;
        EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), want, tolerance));
        EXPECT_EQ(scene.afterVisible, g.expected ? 1 : 0) << "told once per gesture";
        int strays = 0;
        // GDAL is given the wanted extent, not the one the window reports, so the pixels are a
        // check independent of GetVisibleExtent.
        EXPECT_GE(AgreementWithGdal(scene.wnd.Shown(), scene.shp, want, &strays), 0.99);
    }
}

TEST(ViewerWnd, ZoomByGathersItsCallsIntoOneZoomAfterTheTimer)
{
    Scene scene;
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    const double zoom = scene.wnd.Zoom();
    // The point is the middle of the page, so the zoom must leave the centre where it was; the
    // extent worked out below relies on that.
    for (int i = 0; i < 3; ++i)
        scene.wnd.ZoomBy(2.0, QPoint(kWidth / 2, kHeight / 2), 1);
    // The small excess enters once and not with each call: 2 * 2 * 2 * 1.00001 = 8.00008. Entering
    // three times it would give about 8.00024.
    EXPECT_DOUBLE_EQ(scene.wnd.PendingZoom(), 8.00008);
    EXPECT_TRUE(scene.wnd.ZoomTimer().isActive());
    EXPECT_DOUBLE_EQ(scene.wnd.Zoom(), zoom) << "nothing zoomed before the timer";
    // The step is called directly, so the test does not wait for real time to pass.
    scene.wnd.ZoomTimerStep();
    EXPECT_FALSE(scene.wnd.ZoomTimer().isActive());
    EXPECT_DOUBLE_EQ(scene.wnd.PendingZoom(), 1.0);
    EXPECT_NEAR(scene.wnd.Zoom(), zoom * 8.00008, zoom * 1e-9);
    const TGIS_Point c = GisExtentCenter(before);
    const double hw = (before.XMax - before.XMin) / 2 / 8.00008, hh = (before.YMax - before.YMin) / 2 / 8.00008;
    scene.wnd.SettlePaint();
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), GisExtent(c.X - hw, c.Y - hh, c.X + hw, c.Y + hh), 1e-6));
    // Three calls to ZoomBy, but a single change of the extent to report.
    EXPECT_EQ(scene.afterVisible, 1);
    EXPECT_GE(AgreementWithGdal(scene.wnd.Shown(), scene.shp, scene.wnd.GetVisibleExtent()), 0.99);
}

// Pixels of the frame against the cache they were drawn from.
TEST(ViewerWnd, PreviewsAndRubberBandAreDrawnOverTheShownMap)
{
    Scene scene;
    const QImage map = scene.wnd.Frame().copy();
    // Copied before the zoom, so that the preview is compared with the pixels it was stretched
    // from.
    const QImage cache = scene.wnd.GetCacheBitmap()->copy();

    // The zoom preview: the cache stretched about the point, each frame
    // pixel taken from the cache pixel under it.
    const double f = 2.00002;
    scene.wnd.ZoomBy(200, 150, 2.0, 1);
    const QImage preview = scene.wnd.Frame().copy();
    // With f = 2.00002 these are about 400.008 and 300.006, the growth of the page on each side.
    const double dx = (kWidth * f - kWidth) / 2, dy = (kHeight * f - kHeight) / 2;
    // (200 - 400) * 400.008 / 800 is about -100.002, so sx is -200; in the same way sy is -150.
    const int sx = 2 * int(std::nearbyint((200 - kWidth / 2.0) * dx / kWidth));
    const int sy = 2 * int(std::nearbyint((150 - kHeight / 2.0) * dy / kHeight));
    // The cache is stretched over (-200, -150) - (1400, 1050), twice the page each way. The zoom
    // point stays put: cache column 200 lands on -200 + 2 * 200 = 200.
    const int left = int(std::nearbyint(-dx - sx)), top = int(std::nearbyint(-dy - sy));
    const int right = int(std::nearbyint(kWidth + dx - sx)), bottom = int(std::nearbyint(kHeight + dy - sy));
    int probed = 0, same = 0;
    for (int y = 5; y < kHeight; y += 17)
        for (int x = 5; x < kWidth; x += 23) {
            // The stretch turned round, taken at the middle of the frame pixel: x = 5 gives (5.5 +
            // 200) * 800 / 1600 = 102.75, which is cache column 102.
            const double cx = (x + 0.5 - left) * kWidth / double(right - left);
            const double cy = (y + 0.5 - top) * kHeight / double(bottom - top);
            const int ix = int(cx), iy = int(cy);
            // The test of the neighbours below reads one pixel to each side, so a source pixel on
            // the border of the cache is passed over.
            if (ix < 1 || iy < 1 || ix >= kWidth - 1 || iy >= kHeight - 1)
                continue;
            // Only where the cache is one colour around the source pixel,
            // so that the sampling rule cannot matter.
            const QRgb c = cache.pixel(ix, iy);
            bool uniform = true;
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx)
                    uniform = uniform && cache.pixel(ix + nx, iy + ny) == c;
            if (!uniform)
                continue;
            ++probed;
            // The top byte is masked off, so that a difference in alpha alone does not count.
            same += (preview.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
        }
    // The grid has 35 x 35 = 1225 points. Without this floor, a cache with few uniform places
    // would let the comparison below pass on almost nothing.
    EXPECT_GT(probed, 500);
    EXPECT_EQ(same, probed);
    // Carries out the pending zoom now, so that it cannot act later on the extent set for the
    // rubber band.
    scene.wnd.ZoomTimerStep();
    scene.wnd.SettlePaint();

    // The rubber band: map pixels XOR the band colour on its outline, the
    // map's own pixels inside it.
    scene.wnd.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
    scene.wnd.SettlePaint();
    const QImage shown = scene.wnd.Frame().copy();
    scene.wnd.SetMode(gisZoom);
    QTest::mousePress(scene.View(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(scene.View(), QPoint(500, 400));
    const QImage band = scene.wnd.Frame().copy();
    const QRgb colour = GisQColor(scene.wnd.RubberBandColor()).rgb() & 0xFFFFFF;
    EXPECT_LT(scene.wnd.RubberBandColor(), 0xFFFFFFu);
    int xored = 0, other = 0;
    for (int x = 100; x <= 500; ++x) {
        for (int y : {100, 400}) {
            const QRgb was = shown.pixel(x, y) & 0xFFFFFF, now = band.pixel(x, y) & 0xFFFFFF;
            // A pixel counts only if it really changed, so a band colour of 0, whose XOR leaves
            // everything as it was, could not pass.
            xored += now == (was ^ colour) && now != was;
            // Gaps between the dashes keep the map's pixel and fall in neither count; a pixel
            // changed to anything but the XOR lands here and fails the test.
            other += now != was && now != (was ^ colour);
        }
    }
    // The two edges have 2 * 401 = 802 pixels; the floor is far lower because the outline is
    // dashed.
    EXPECT_GT(xored, 200) << "the dashed outline";
    EXPECT_EQ(other, 0);
    int inside = 0;
    for (int y = 110; y < 390; y += 7)
        for (int x = 110; x < 490; x += 7)
            inside += band.pixel(x, y) != shown.pixel(x, y);
    EXPECT_EQ(inside, 0);
    // The band shrinks to 2 pixels, below the 5 that make a gesture. XOR applied twice gives back
    // the first value, so the whole frame must match the one from before the press.
    QTest::mouseMove(scene.View(), QPoint(102, 102));
    EXPECT_EQ(scene.wnd.Frame(), shown) << "drawn again, the band takes itself off";
    QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, QPoint(102, 102));
    (void)map;
}

TEST(ViewerWnd, ScrollBarsSnapTheirThumbAndStepByLinesAndPages)
{
    Scene scene(true);
    scene.wnd.SetScrollBars(ssBoth);
    // A quarter of the map's width and height, so that there is room to scroll in both directions.
    scene.wnd.SetVisibleExtent(GisExtent(0, 0, 250, 187.5));
    scene.wnd.SettlePaint();
    // Read after the scroll bars and the extent are set, since the bars take space from the page
    // and so affect the scale.
    const double z = scene.wnd.Zoom();
    const TGIS_Extent full = scene.wnd.Extent();
    const QScrollBar* bar = scene.wnd.horizontalScrollBar();
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->pageStep(), 600);

    scene.afterVisible = 0;
    scene.wnd.HandleScroll(Qt::Horizontal, scThumbPosition, 14500);
    scene.wnd.SettlePaint();
    EXPECT_NEAR(scene.wnd.GetVisibleExtent().XMax, full.XMax, 1 / z) << "14500 lands on 15000";
    EXPECT_EQ(scene.afterVisible, 1);

    scene.wnd.HandleScroll(Qt::Horizontal, scThumbPosition, 300);
    EXPECT_NEAR(scene.wnd.GetVisibleExtent().XMin, full.XMin, 1 / z) << "300 lands on 0";

    struct Step {
        TGIS_ScrollCode code;
        double pixels;
    };
    // A tenth and nine tenths of the page, which the vertical bar narrows.
    const int page = scene.wnd.ClientWidth();
    // Makes sure the bar does take up width; otherwise steps wrongly based on the full 800 pixels
    // would pass unnoticed.
    ASSERT_LT(page, kWidth);
    // The steps are whole pixels: a page of 784, for example, gives 78.4, rounded to 78, and
    // 705.6, rounded to 706.
    const double line = std::nearbyint(page * 0.1), leaf = std::nearbyint(page * 0.9);
    // The view is at the left end, so the steps forward come first and give the steps back their
    // room. In a restricted window a step that met the end could be cut short.
    for (const Step& s :
         {Step{scLineDown, line}, Step{scPageDown, leaf}, Step{scPageUp, -leaf}, Step{scLineUp, -line}}) {
        const double before = scene.wnd.GetVisibleExtent().XMin;
        scene.wnd.HandleScroll(Qt::Horizontal, s.code, 0);
        EXPECT_NEAR(scene.wnd.GetVisibleExtent().XMin - before, s.pixels / z, 1e-6) << int(s.code);
    }
    // The vertical bar runs down the screen while map y runs up, so its end is the lowest Y of the
    // map and its start the highest.
    scene.wnd.HandleScroll(Qt::Vertical, scBottom, 0);
    EXPECT_NEAR(scene.wnd.GetVisibleExtent().YMin, full.YMin, 1 / z) << "Bottom goes to the end";
    scene.wnd.HandleScroll(Qt::Vertical, scTop, 0);
    EXPECT_NEAR(scene.wnd.GetVisibleExtent().YMax, full.YMax, 1 / z) << "Top goes to the start";
    scene.wnd.SettlePaint();
    EXPECT_GE(AgreementWithGdal(scene.wnd.Shown(), scene.shp, scene.wnd.GetVisibleExtent()), 0.99);
}

TEST(ViewerWnd, ResizeKeepsTheVisibleExtent)
{
    Scene scene;
    // 500 x 375 units has the shape of the 800 x 600 page but not of the 400 x 500 one. The first
    // resize therefore has to show a different extent, and the second tells whether the asked one
    // was kept.
    const TGIS_Extent wanted = GisExtent(100, 50, 600, 425);
    scene.wnd.SetVisibleExtent(wanted);
    scene.wnd.SettlePaint();
    int resized = 0;
    scene.wnd.OnResize = [&](TObject*) { ++resized; };
    scene.wnd.resize(400, 500);
    // Lets Qt deliver whatever the resize left in the queue before the results are read.
    QApplication::processEvents();
    EXPECT_EQ(resized, 1);
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), Fitted(wanted, 400, 500), 1e-9));
    scene.wnd.resize(kWidth, kHeight);
    QApplication::processEvents();
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), Fitted(wanted), 1e-9)) << "the asked extent, not the last";
    scene.wnd.SettlePaint();
    EXPECT_GE(AgreementWithGdal(scene.wnd.Shown(), scene.shp, scene.wnd.GetVisibleExtent()), 0.99);
}

// A window that settles its size after its view was set (a report just
// opened) shows the map with its first paint; a resize of a view already
// shown repaints in part first and in full when the timer is due.
TEST(ViewerWnd, AViewNeverPaintedIsPaintedInFullAfterAResize)
{
    // Scene is not used here, because its constructor settles a paint and this test needs a view
    // that was never painted.
    GuiFirst gui;
    testsupport::TempDir dir;
    const std::string shp = WriteAreasShapefile(dir);
    TestWnd wnd;
    ShowWindow(wnd);
    TGIS_LayerSHP layer;
    layer.Path = shp;
    ASSERT_FALSE(layer.IncrementalPaint) << "an incremental paint would draw the layer anyway";
    int paints = 0;
    wnd.OnAfterPaint = [&](TObject*) { ++paints; };
    // Opened as a report is: locked, so that nothing paints before the
    // window has its size.
    wnd.Lock();
    wnd.AddLayer(&layer);
    PaintRed(layer);
    wnd.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
    wnd.Unlock();
    // Ten pixels short of the usual height, so that the window changes size after its view was set
    // but before the first paint.
    wnd.resize(kWidth, kHeight - 10);
    QApplication::processEvents();
    wnd.viewport()->repaint();
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(wnd.RepaintTimer().isActive()) << "no second paint is due";
    EXPECT_GE(AgreementWithGdal(wnd.Shown(), shp, wnd.GetVisibleExtent()), 0.99);

    // The same kind of resize, but now the view has been on the screen, which is what makes the
    // paint partial.
    wnd.resize(kWidth, kHeight);
    QApplication::processEvents();
    wnd.viewport()->repaint();
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(wnd.RepaintTimer().isActive());
    EXPECT_LT(AgreementWithGdal(wnd.Shown(), shp, wnd.GetVisibleExtent()), 0.9) << "only the incremental layers";
    wnd.SettlePaint();
    EXPECT_GE(AgreementWithGdal(wnd.Shown(), shp, wnd.GetVisibleExtent()), 0.99);
    // The handler holds a reference to paints, which is declared after wnd and so is gone before
    // the window is destroyed.
    wnd.OnAfterPaint = nullptr;
}

TEST(ViewerWnd, SelectModeClickCentresTheMapWhenAutoCenterIsOn)
{
    Scene scene;
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    QTest::mouseClick(scene.View(), Qt::LeftButton, {}, QPoint(600, 150));
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), before, 1e-9)) << "AutoCenter off";
    scene.wnd.AutoCenter = true;
    QTest::mouseClick(scene.View(), Qt::LeftButton, {}, QPoint(600, 150));
    const TGIS_Point c = GisExtentCenter(scene.wnd.GetVisibleExtent());
    // At 0.8 pixels a unit, pixel 600 is X = 750. Pixel 150 is counted from the top, where Y is
    // 750, so Y = 750 - 187.5 = 562.5.
    EXPECT_NEAR(c.X, 600 / 0.8, 1e-9);
    EXPECT_NEAR(c.Y, 750 - 150 / 0.8, 1e-9);
    scene.wnd.SettlePaint();
    // The first click, with AutoCenter off, must not have reported a change, so only the second
    // counts.
    EXPECT_EQ(scene.afterVisible, 1);
}

TEST(ViewerWnd, ControlEventsComeFirstAndARightButtonModeOpensNoMenu)
{
    Scene scene;
    QMenu menu;
    menu.addAction("Item");
    scene.wnd.PopupMenu = &menu;
    std::vector<std::string> order;
    scene.wnd.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        order.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    scene.wnd.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back("up"); };
    int wheelUp = 0, keys = 0;
    scene.wnd.OnMouseWheelUp = [&](TObject*, TShiftState, QPoint, bool&) { ++wheelUp; };
    // The key counts only when Ctrl arrives with it, so one check covers both the key code and the
    // shift state.
    scene.wnd.OnKeyDown = [&](TObject*, int& key, TShiftState shift) { keys += key == Qt::Key_A && (shift & ssCtrl); };

    // A context menu is asked for by an event of its own, which is sent by hand after the release,
    // once the window has dealt with both button events.
    const auto rightClick = [&](QPoint at) {
        QTest::mousePress(scene.View(), Qt::RightButton, {}, at);
        QTest::mouseRelease(scene.View(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, scene.View()->mapToGlobal(at));
        QApplication::sendEvent(scene.View(), &event);
    };
    rightClick(QPoint(50, 60));
    EXPECT_TRUE(menu.isVisible()) << "the left button drives the mode";
    // Hidden again so that the check after the drag shows whether that drag opened it.
    menu.hide();
    EXPECT_EQ(order.front(), "down 1 50,60");

    scene.wnd.ModeMouseButton = mbRight;
    scene.wnd.SetMode(gisDrag);
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    QTest::mousePress(scene.View(), Qt::RightButton, {}, QPoint(300, 300));
    QTest::mouseMove(scene.View(), QPoint(340, 300));
    QTest::mouseRelease(scene.View(), Qt::RightButton, {}, QPoint(340, 300));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(340, 300), scene.View()->mapToGlobal(QPoint(340, 300)));
    QApplication::sendEvent(scene.View(), &event);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_NEAR(scene.wnd.GetVisibleExtent().XMin, before.XMin - 40 / 0.8, 1e-9) << "the right button drags";

    // An angle delta of 120 is one notch of an ordinary wheel, and a positive one turns away from
    // the user, hence up.
    QWheelEvent wheel(QPointF(10, 10), scene.View()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scene.View(), &wheel);
    EXPECT_EQ(wheelUp, 1);
    QTest::keyClick(&scene.wnd, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(keys, 1);
}

TEST(ViewerWnd, MouseWhileBusyOnlyInterruptsAndEscIsPolled)
{
    Scene scene;
    // In drag mode these same events would move the map by 60 pixels, so an unchanged extent shows
    // that they were held back.
    scene.wnd.SetMode(gisDrag);
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    scene.wnd.BusyPrepare(&scene.wnd, "work");
    // The baseline: nothing has interrupted yet, so the true result after the click comes from the
    // click.
    EXPECT_FALSE(scene.wnd.HourglassShake());
    QTest::mousePress(scene.View(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(scene.View(), QPoint(360, 300));
    QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, QPoint(360, 300));
    EXPECT_TRUE(scene.wnd.HourglassShake()) << "the click interrupted";
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), before, 1e-12)) << "and did nothing else";
    scene.wnd.BusyRelease(&scene.wnd);

    // Esc queued for the window while busy is found by the poll.
    scene.wnd.BusyPrepare(&scene.wnd, "work");
    // Posted and not sent, so the key stays in the queue for the poll to find. Qt takes ownership
    // of a posted event, which is why it is allocated with new.
    QApplication::postEvent(&scene.wnd, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The window's clock is moved on by hand, so the test does not have to wait for it.
    scene.wnd.Now += 3000;
    EXPECT_TRUE(scene.wnd.HourglassShake());
    scene.wnd.BusyRelease(&scene.wnd);
}

TEST(ViewerWnd, GesturesOnATinyWindowDoNothing)
{
    Scene scene;
    scene.wnd.resize(3, 3);
    QApplication::processEvents();
    // Read after the resize, which may change the extent by itself.
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    for (TGIS_ViewerMode mode : {gisZoom, gisZoomEx, gisDrag}) {
        scene.wnd.SetMode(mode);
        QTest::mousePress(scene.View(), Qt::LeftButton, {}, QPoint(0, 0));
        QTest::mouseMove(scene.View(), QPoint(2, 2));
        QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, QPoint(2, 2));
    }
    scene.wnd.ZoomBy(1, 1, 2.0, 3);
    scene.wnd.ZoomTimerStep();
    // A tolerance of 0: the extent must not even have been worked out afresh with a rounding
    // error.
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), before, 0));
}

} // namespace

namespace {

using namespace windowtest;

// A drag shows the frame shifted at once and paints only the strip it
// uncovers; the full paint follows when the repaint timer's time is due.
TEST(ViewerWnd, ADragShiftsWhatIsShownAndPaintsTheStripItUncovers)
{
    Scene scene;
    // A clock past 2^31 ms (25 days up), where a deadline of 0 would read
    // as the future.
    scene.wnd.Now = 3000000000u;
    scene.wnd.SetMode(gisDrag);
    const QImage before = scene.wnd.Frame().copy();
    QTest::mousePress(scene.View(), Qt::LeftButton, {}, QPoint(400, 300));
    // 30 pixels right and 10 up, different on each axis so that a mix-up of x and y would show.
    QTest::mouseMove(scene.View(), QPoint(430, 290));
    scene.View()->repaint();
    const QImage shifted = scene.wnd.Frame().copy();
    int moved = 0, differ = 0;
    // The limits keep both reads inside the images and leave out the uncovered strips at the left
    // and the bottom. What was at (0, 10) must now be at (30, 0).
    for (int y = 0; y < kHeight - 10; y += 3)
        for (int x = 0; x < kWidth - 30; x += 3) {
            ++moved;
            differ += shifted.pixel(x + 30, y) != before.pixel(x, y + 10);
        }
    EXPECT_EQ(differ, 0) << "of " << moved;
    EXPECT_TRUE(scene.wnd.RepaintTimer().isActive()) << "the full paint waits for the timer";
    // The clock has not been moved, so the deadline is still ahead and the step must leave the
    // timer running.
    scene.wnd.RepaintTimerStep();
    EXPECT_TRUE(scene.wnd.RepaintTimer().isActive()) << "not before its deadline";
    QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, QPoint(430, 290));
    EXPECT_FALSE(scene.wnd.RepaintTimer().isActive()) << "the release repaints in full at once";
    scene.wnd.SettlePaint();
    EXPECT_GE(AgreementWithGdal(scene.wnd.Shown(), scene.shp, scene.wnd.GetVisibleExtent()), 0.99);
}

// The program's figures: each pixel of an outline turned over once, the
// inside left alone; drawn again a figure is gone, and one that is shown
// stays over repaints and scrolls of the map, where it is on the screen.
TEST(ViewerWnd, FiguresAreTurnedOverAndStayOverRepaintsAndScrolls)
{
    Scene scene;
    const QImage map = scene.wnd.Frame().copy();
    const TColor colour = 0x3355AA;
    const QRgb xor_ = GisQColor(colour).rgb() & 0xFFFFFF;
    const auto differs = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return n;
    };
    const TGIS_XorFigure box{TGIS_XorFigure::Rectangle, {{100, 100}, {500, 400}}, colour};
    scene.wnd.XorFigure(box);
    QImage shown = scene.wnd.Frame().copy();
    int outline = 0, wrong = 0;
    for (int x = 100; x <= 500; ++x)
        for (int y : {100, 400}) {
            ++outline;
            wrong += (shown.pixel(x, y) & 0xFFFFFF) != ((map.pixel(x, y) & 0xFFFFFF) ^ xor_);
        }
    // Starts at 101 and stops before 400, because the corners were counted with the horizontal
    // edges. The outline comes to 2 * 401 + 2 * 299 = 1400 pixels.
    for (int y = 101; y < 400; ++y)
        for (int x : {100, 500}) {
            ++outline;
            wrong += (shown.pixel(x, y) & 0xFFFFFF) != ((map.pixel(x, y) & 0xFFFFFF) ^ xor_);
        }
    EXPECT_EQ(wrong, 0) << "of " << outline;
    // XOR with a colour other than 0 changes every pixel it touches, so an equal count means that
    // nothing off the outline changed.
    EXPECT_EQ(differs(shown, map), outline) << "the inside and the outside are the map's";
    EXPECT_EQ(scene.wnd.Shown(), shown);

    // A full repaint of the map and a scroll keep the figure on the screen.
    scene.wnd.InvalidateAll();
    scene.View()->repaint();
    EXPECT_EQ(scene.wnd.Frame(), shown);
    scene.wnd.ScrollBy(40, 0);
    scene.wnd.SettlePaint();
    const QImage scrolled = scene.wnd.Frame().copy();
    // Giving the same figure again takes it off, which uncovers the scrolled map for the
    // comparisons that follow.
    scene.wnd.XorFigure(box);
    EXPECT_EQ(scene.wnd.XorFigures().size(), 0u);
    const QImage scrolledMap = scene.wnd.Frame().copy();
    // The full 1400 again: the figure kept its place on the screen while the map moved under it.
    EXPECT_EQ(differs(scrolled, scrolledMap), outline);
    EXPECT_EQ(scrolled.pixel(300, 100) & 0xFFFFFF, (scrolledMap.pixel(300, 100) & 0xFFFFFF) ^ xor_);
    scene.wnd.InvalidateAll();
    scene.View()->repaint();
    EXPECT_EQ(scene.wnd.Frame(), scrolledMap) << "taken off, the map is what a repaint shows";

    // A circle and a polyline that crosses itself: on, then off again.
    const TGIS_XorFigure circle{TGIS_XorFigure::Ellipse, {{300, 200}, {421, 321}}, 0xFFFFFE};
    const TGIS_XorFigure line{TGIS_XorFigure::Polyline, {{10, 10}, {300, 300}, {300, 10}, {10, 300}}, 0x010203};
    scene.wnd.XorFigure(circle);
    scene.wnd.XorFigure(line);
    // A loose floor: the three strokes of the polyline span 290 pixels each, about 870 together,
    // and the circle adds its own.
    EXPECT_GT(differs(scene.wnd.Frame(), scrolledMap), 2 * 280 + 300);
    // Taken off in the order they were put on, not in reverse; XOR does not depend on the order,
    // even where the two figures cross.
    scene.wnd.XorFigure(circle);
    scene.wnd.XorFigure(line);
    EXPECT_EQ(scene.wnd.Frame(), scrolledMap);
    scene.wnd.XorFigure(line);
    scene.wnd.XorFigure(box);
    scene.wnd.ClearXorFigures();
    EXPECT_TRUE(scene.wnd.XorFigures().empty());
    EXPECT_EQ(scene.wnd.Frame(), scrolledMap);
}

// Input that comes while a paint runs starts no paint of its own.
TEST(ViewerWnd, APaintIsNeverEnteredTwice)
{
    Scene scene;
    int depth = 0, deepest = 0, paints = 0;
    scene.wnd.OnBeforePaint = [&](TObject*) {
        ++paints;
        // The depth is raised before it is compared, so a paint started from within this handler
        // would be seen as 2.
        deepest = std::max(deepest, ++depth);
        scene.wnd.InvalidateAll();
        // Puts any repaint deadline in the past, so that the step on the next line is not turned
        // away merely for coming too early.
        scene.wnd.Now += 100000;
        scene.wnd.RepaintTimerStep();
        scene.wnd.ZoomBy(10, 10, 2.0, 2);
        --depth;
    };
    scene.wnd.InvalidateAll();
    scene.View()->repaint();
    EXPECT_EQ(deepest, 1);
    // Shows that the handler ran at all; without a paint, deepest would tell nothing about
    // nesting.
    EXPECT_GE(paints, 1);
    // The handler refers to counters declared after scene, which are gone by the time the window
    // is destroyed.
    scene.wnd.OnBeforePaint = nullptr;
}

// The program's own window hooks the mouse leaving.
class LeavingWnd : public TestWnd {
public:
    int left = 0;

protected:
    void MouseLeave() override { ++left; }
};

TEST(ViewerWnd, TheMouseLeavingReachesTheSubclass)
{
    GuiFirst gui;
    LeavingWnd wnd;
    ShowWindow(wnd);
    QEvent leave(QEvent::Leave);
    // Sent to the viewport and not to the window, so the test covers the way from there to the
    // subclass's override. sendEvent does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(wnd.viewport(), &leave);
    EXPECT_EQ(wnd.left, 1);
}

} // namespace
