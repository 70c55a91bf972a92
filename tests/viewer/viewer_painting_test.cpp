/*
 * Paints small viewers and checks the result pixel by pixel, on the screen, in bitmaps and
 * metafiles, through tiles, in exported images and on printed pages. FillLayer stands in for real
 * layers: it draws plain polygons through whatever GDI the viewer currently paints on and counts
 * its calls, which tells a reused cache from a fresh drawing. PaintFixture owns such layers and
 * fits the view again after adding one; a test then changes settings, paints and reads the image.
 * Bitmap, export and print paints borrow the same viewer, so several tests end by checking that it
 * is back on its screen target.
 */
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/bitmap.h"
#include "kernel/drawing_fixture.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/metafile.h"
#include "platform/errors.h"
#include "support/test_support.h"
#include "viewer/print_page.h"

namespace {

using drawingtest::Pixel;

constexpr TColor kRed = 0x0000FF; // $00BBGGRR
constexpr TColor kGreen = 0x00FF00;
// Qt orders its channels the other way round, so the qRgb(0, 0, 255) used in pictures below is
// this blue.
constexpr TColor kBlue = 0xFF0000;

// A layer of filled polygons in map units, drawn the way shapes draw: pixels
// truncated toward zero. A label, when asked for, is a small green box at the
// label point, drawn into the labels bitmap when the viewer prepared one.
class FillLayer : public TGIS_LayerAbstract {
public:
    // The extent is grown point by point from an empty one, so a layer without polygons keeps an
    // empty extent.
    FillLayer(std::vector<std::vector<TGIS_Point>> polygons, TColor color)
        : polygons_(std::move(polygons)), color_(color)
    {
        box_ = GisEmptyExtent();
        for (const auto& polygon : polygons_)
            for (const auto& p : polygon)
                box_ = GisExtentUnion(box_, GisExtent(p.X, p.Y, p.X, p.Y));
    }
    // The ring lists the four corners without repeating the first, as drawing a polygon closes it.
    static std::unique_ptr<FillLayer> Box(const TGIS_Extent& e, TColor color)
    {
        return std::make_unique<FillLayer>(
            std::vector<std::vector<TGIS_Point>>{
                {{e.XMin, e.YMin}, {e.XMin, e.YMax}, {e.XMax, e.YMax}, {e.XMax, e.YMin}}},
            color);
    }

    void Setup() override
    {
        TGIS_LayerAbstract::Setup();
        // Set after the base class has done its own setup, so that the polygons' box is the extent
        // that remains.
        Extent = box_;
    }

    // Only for a layer that has been added to a viewer, because the result of the cast is
    // dereferenced unchecked.
    TGIS_Viewer& V() { return *dynamic_cast<TGIS_Viewer*>(Viewer); }
    // Y is flipped, as map values grow upwards and rows grow downwards. On the 200 × 100 page at
    // zoom 1 the point (80.5, 50.5) gives int(80.5) = 80 and int(100 - 50.5) = 49. The page offset
    // is added after the truncation, so a shifted page moves the result by whole pixels and does
    // not round it differently.
    QPoint ToScreen(const TGIS_Point& p)
    {
        TGIS_Viewer& v = V();
        return QPoint(int((p.X - v.Extent().XMin - v.Origin().X) * v.Zoom()) + v.PageOffset().X,
                      int((v.Extent().YMax - p.Y - v.Origin().Y) * v.Zoom()) + v.PageOffset().Y);
    }

    void Paint() override
    {
        // Counted before a failure is thrown, so a failed attempt counts as a paint too.
        ++paints;
        if (failure)
            std::rethrow_exception(failure);
        TGIS_GDI* gdi = V().GetPaintGDI();
        gdi->Brush.SetStyle(bsSolid);
        gdi->Brush.SetColor(color_);
        // Without an outline the pen is cleared, so only the fill is drawn; the tile tests rely on
        // this to ask for exact equality.
        gdi->Pen.SetStyle(outline ? psSolid : psClear);
        gdi->Pen.SetWidth(1);
        gdi->Pen.SetColor(color_);
        for (const auto& polygon : polygons_) {
            std::vector<QPoint> points;
            for (const auto& p : polygon)
                points.push_back(ToScreen(p));
            gdi->Polygon(points);
            if (selected) {
                // A selected layer still draws its shape and in addition hands the same ring over
                // as a region, from which the viewer fills the selection.
                QPolygon ring(QList<QPoint>(points.begin(), points.end()));
                gdi->AddSelectionRegion(false, QRegion(ring), true);
            }
        }
        // Here the label is drawn during the layer's own paint, but into the labels bitmap. The
        // previous target has to be restored, or later drawing would land in that bitmap as well.
        // If no bitmap is prepared, the label is left to PaintLabels.
        if (label && LabelsOnTop && V().LabelsPrepared()) {
            const TGIS_PaintTarget previous = V().SetLabelsPaintTarget();
            DrawLabel();
            V().RestorePaintTarget(previous);
        }
    }
    void Dormant() override { ++dormant; }
    void PaintLabels() override
    {
        ++labelPaints;
        if (label)
            DrawLabel();
    }

    void DrawLabel()
    {
        TGIS_GDI* gdi = V().GetPaintGDI();
        const QPoint at = ToScreen(*label);
        gdi->Brush.SetStyle(bsSolid);
        gdi->Brush.SetColor(kGreen);
        // The box covers 3 pixels on each side of the label point: for (80, 49) columns 77 to 83
        // and rows 46 to 52.
        gdi->FillRect(QRect(at.x() - 3, at.y() - 3, 7, 7));
    }

    bool outline = true;
    int dormant = 0;
    int paints = 0;
    int labelPaints = 0;
    bool selected = false;
    std::optional<TGIS_Point> label;
    // When set, Paint throws this instead of drawing. An exception_ptr keeps the complete
    // exception, including any cause nested in it.
    std::exception_ptr failure;

private:
    std::vector<std::vector<TGIS_Point>> polygons_;
    TColor color_;
    TGIS_Extent box_;
};

// A viewer on a 200 × 100 page showing the map (0, 0)–(200, 100) at zoom 1.
struct PaintFixture : ::testing::Test {
    TGIS_Viewer viewer;
    std::vector<std::unique_ptr<FillLayer>> layers;

    void SetUp() override
    {
        drawingtest::EnsureGui();
        viewer.SetClientSize(200, 100);
        viewer.SetBigExtentMargin(0);
        viewer.SetRestrictedDrag(false);
    }
    // The viewer gets a plain pointer while the fixture keeps the ownership. Names count up from
    // L0, which error messages can refer to. The returned reference stays valid when more layers
    // are added, because the vector holds pointers and not the layers themselves.
    FillLayer& Add(std::unique_ptr<FillLayer> layer)
    {
        layer->SetName("L" + std::to_string(layers.size()));
        viewer.AddLayer(layer.get());
        layers.push_back(std::move(layer));
        // Repeated after each added layer, so the page shows the same map at zoom 1 however many
        // layers there are.
        viewer.SetVisibleExtent(GisExtent(0, 0, 200, 100));
        return *layers.back();
    }
    const QImage& Paint()
    {
        viewer.PaintNow();
        // A reference to the image the viewer points to, not a copy, so tests fetch it again after
        // they change the view.
        return *viewer.ScreenImage();
    }
};

// Pixels of a that b has not within `reach` pixels, and the other way round.
int Unmatched(const QImage& a, const QImage& b, int reach)
{
    int n = 0;
    // Both directions are needed: one pass finds pixels that only a has, the other those that only
    // b has. A line moved by one pixel gives 0 at reach 1, while a missing line counts its pixels.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage& x = pass ? b : a;
        const QImage& y = pass ? a : b;
        for (int r = 0; r < x.height(); ++r)
            for (int c = 0; c < x.width(); ++c) {
                if (x.pixel(c, r) == y.pixel(c, r))
                    continue;
                bool found = false;
                // Both loops stop at the first match. Positions beyond the edge are excluded by
                // valid, so border pixels are compared with the neighbours they have.
                for (int dr = -reach; dr <= reach && !found; ++dr)
                    for (int dc = -reach; dc <= reach && !found; ++dc)
                        found = y.valid(c + dc, r + dr) && y.pixel(c + dc, r + dr) == x.pixel(c, r);
                n += !found;
            }
    }
    return n;
}

int Differences(const QImage& a, const QImage& b)
{
    // The size mismatch is reported as -1, which no count can be, so a comparison with 0 fails for
    // it too.
    if (a.size() != b.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}

// Packs the channels in TColor order with red lowest: Rgb(255, 128, 0) is 0x0080FF.
unsigned Rgb(int r, int g, int b) { return unsigned(r) | unsigned(g) << 8 | unsigned(b) << 16; }

// The boxes overlap between 50 and 100. Column 70 lies in both and must show the later layer,
// column 20 lies in the first alone, and column 180 lies in neither and shows the background.
TEST_F(PaintFixture, LayersArePaintedBottomToTopOverTheBackground)
{
    Add(FillLayer::Box(GisExtent(0, 0, 100, 100), kRed));
    Add(FillLayer::Box(GisExtent(50, 0, 150, 100), kBlue));
    viewer.SetColor(0x00FFFF); // yellow
    const QImage& screen = Paint();
    EXPECT_EQ(screen.size(), QSize(200, 100));
    EXPECT_EQ(Pixel(screen, 20, 50), kRed);
    EXPECT_EQ(Pixel(screen, 70, 50), kBlue);
    EXPECT_EQ(Pixel(screen, 180, 50), 0x00FFFFu);
}

// The table is painted twice per row, on the screen and into a bitmap, because the two take
// different ways through the viewer and must still blend to the same colour.
TEST_F(PaintFixture, BlendingTable)
{
    struct Case {
        TColor under; // a layer below, or the white background when 0xFFFFFFFF
        TColor color;
        int transparency, addition;
        unsigned want;
    };
    const Case cases[] = {
        {0xFFFFFFFF, kRed, 50, 0, Rgb(255, 128, 128)},    // 255 − 127 + 0 per channel
        {0xFFFFFFFF, kRed, 100, 100, Rgb(255, 255, 255)}, // added and limited to 255
        {kBlue, kRed, 100, 100, Rgb(255, 0, 255)},
        {kBlue, 0x808080, 50, 100, Rgb(128, 128, 255)},    // 128 + 0 and 128 + 127
        {0xFFFFFFFF, 0x000000, 50, 0, Rgb(255, 255, 255)}, // pure black is transparent
        {0xFFFFFFFF, 0x010101, 50, 0, Rgb(128, 128, 128)}, // drawn black stays visible
        {0xFFFFFFFF, kRed, 100, 0, Rgb(255, 0, 0)},        // opaque: no blending at all
    };
    for (const auto& c : cases) {
        // A new viewer for each row, so no transparency, cache or layer is carried over from the
        // row before.
        TGIS_Viewer v;
        v.SetClientSize(40, 20);
        v.SetBigExtentMargin(0);
        v.SetRestrictedDrag(false);
        // Declared outside the condition because the viewer gets a plain pointer; the layer has to
        // live until both paints are done.
        std::unique_ptr<FillLayer> under;
        if (c.under != 0xFFFFFFFF) {
            under = FillLayer::Box(GisExtent(0, 0, 40, 20), c.under);
            under->SetName("under");
            v.AddLayer(under.get());
        }
        auto layer = FillLayer::Box(GisExtent(0, 0, 40, 20), c.color);
        layer->SetName("layer");
        layer->SetTransparency(c.transparency);
        layer->SetAddition(c.addition);
        v.AddLayer(layer.get());
        v.SetVisibleExtent(GisExtent(0, 0, 40, 20));
        v.PaintNow();
        EXPECT_EQ(Pixel(*v.ScreenImage(), 20, 10), c.want)
            << std::hex << c.color << " T" << std::dec << c.transparency << " A" << c.addition;
        // The same through a bitmap, which prints through tiles when blending.
        TGIS_Bitmap bitmap(QImage(40, 20, QImage::Format_RGB32));
        v.PaintToBitmap(&bitmap);
        EXPECT_EQ(Pixel(bitmap.Raw(), 20, 10), c.want) << "bitmap " << std::hex << c.color;
    }
}

TEST_F(PaintFixture, LabelsOnTopAreDrawnAboveLaterLayers)
{
    for (bool onTop : {true, false}) {
        TGIS_Viewer v;
        v.SetClientSize(200, 100);
        v.SetBigExtentMargin(0);
        v.SetRestrictedDrag(false);
        auto bottom = FillLayer::Box(GisExtent(0, 0, 100, 100), kRed);
        bottom->SetName("bottom");
        // The half units put the label in the middle of pixel (80, 49), the one probed below. It
        // lies under the blue layer, which starts at 60, so it can be seen only if labels are
        // drawn after that layer.
        bottom->label = GisPoint(80.5, 50.5);
        bottom->LabelsOnTop = onTop;
        auto top = FillLayer::Box(GisExtent(60, 0, 200, 100), kBlue);
        top->SetName("top");
        v.AddLayer(bottom.get());
        v.AddLayer(top.get());
        v.SetVisibleExtent(GisExtent(0, 0, 200, 100));

        v.PaintNow(); // the screen: labels go through the labels bitmap
        // A label not on top belongs to its layer and is covered by the blue one; a label on top
        // stays green.
        const unsigned want = onTop ? kGreen : kBlue;
        EXPECT_EQ(Pixel(*v.ScreenImage(), 80, 49), want) << "screen, on top " << onTop;
        EXPECT_EQ(Pixel(*v.ScreenImage(), 40, 50), kRed);

        TGIS_Bitmap bitmap(QImage(200, 100, QImage::Format_RGB32));
        v.PaintToBitmap(&bitmap); // a device: labels are a pass of their own
        EXPECT_EQ(Pixel(bitmap.Raw(), 80, 49), want) << "bitmap, on top " << onTop;
        // The bitmap paint has no labels bitmap to draw into, so the label must have come through
        // PaintLabels in both cases.
        EXPECT_GT(bottom->labelPaints, 0);
    }
}

TEST_F(PaintFixture, CacheIsReusedAndHoldsNothingOfTheUncachedOverlay)
{
    FillLayer& base = Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    FillLayer& overlay = Add(FillLayer::Box(GisExtent(0, 0, 50, 100), kBlue));
    // An uncached layer is drawn anew over the cached map at each paint. That is why its count
    // rises with every Paint while the base layer's stays.
    overlay.CachedPaint = false;
    Paint();
    EXPECT_EQ(base.paints, 1);
    EXPECT_EQ(overlay.paints, 1);
    const QImage& screen = Paint();
    EXPECT_EQ(base.paints, 1) << "the cached map is drawn again";
    EXPECT_EQ(overlay.paints, 2);
    EXPECT_EQ(Pixel(screen, 10, 50), kBlue);
    // The cache must still show red where the screen shows the overlay's blue. If the overlay had
    // been drawn into it, its old position would remain visible after a change.
    EXPECT_EQ(Pixel(*viewer.GetCacheBitmap(), 10, 50), kRed);
    viewer.InvalidateAll();
    Paint();
    EXPECT_EQ(base.paints, 2);
    // The cached bitmap has the size of the window, so a new size makes it useless and the base
    // layer has to be drawn again.
    viewer.SetClientSize(150, 100);
    Paint();
    EXPECT_EQ(base.paints, 3);
    EXPECT_EQ(viewer.ScreenImage()->size(), QSize(150, 100));
}

TEST_F(PaintFixture, PaintEventsAndOnPaintReplacesTheLayerDrawing)
{
    FillLayer& layer = Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    std::vector<std::string> events;
    viewer.OnBeforePaint = [&](TObject*) { events.push_back("before"); };
    viewer.OnAfterPaint = [&](TObject*) { events.push_back("after"); };
    viewer.OnZoomChange = [&](TObject*) { events.push_back("zoom"); };
    viewer.OnVisibleExtentChange = [&](TObject*) { events.push_back("extent"); };
    Paint();
    // Add set the view before the handlers were attached, so this zoom event can only come from
    // the paint itself: a change is reported at the next paint, ahead of the before event.
    EXPECT_EQ(events, (std::vector<std::string>{"zoom", "before", "after"}));
    events.clear();
    // Only the origin moves and the scale stays, so an extent event is expected instead of a zoom
    // event.
    viewer.SetOrigin(10, 0);
    Paint();
    EXPECT_EQ(events, (std::vector<std::string>{"extent", "before", "after"}));

    int handled = 0;
    // With a handler set the viewer leaves the drawing to it, and the layers appear because the
    // handler calls DrawLayers.
    viewer.OnPaint = [&](TObject*) {
        ++handled;
        viewer.DrawLayers();
    };
    viewer.InvalidateAll();
    Paint();
    EXPECT_GE(handled, 1);
    // Two paints came before the handler was set and one after, so the viewer must not also draw
    // the layers on its own.
    EXPECT_EQ(layer.paints, 3);
}

TEST_F(PaintFixture, FailingLayerIsSwitchedOffAndItsErrorKeepsItsCause)
{
    FillLayer& good = Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    FillLayer& bad = Add(FillLayer::Box(GisExtent(0, 0, 50, 100), kBlue));
    try {
        try {
            throw std::runtime_error("record 7 is cut short");
        } catch (...) {
            // Wraps the first error, which is being handled at this point, as the cause of the
            // second. The outer handler then stores the pair for the layer to throw during its
            // paint.
            std::throw_with_nested(EGIS_Exception(GIS_RS_ERR_LAYERBADFORMAT, "L1", 1));
        }
    } catch (...) {
        bad.failure = std::current_exception();
    }
    int after = 0;
    viewer.OnAfterPaint = [&](TObject*) { ++after; };
    try {
        viewer.PaintNow();
        // FAIL is reached only if PaintNow swallowed the error.
        FAIL() << "the error did not reach the caller";
    } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()), "0084 Layer \"L1\" has wrong format or was corrupted");
        try {
            // rethrow_if_nested simply returns when there is no cause, so reaching the next line
            // means that it was lost.
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "the cause was lost";
        } catch (const std::runtime_error& cause) {
            EXPECT_STREQ(cause.what(), "record 7 is cut short");
        }
    }
    // The failing layer alone is switched off. The viewer must also have ended its painting state
    // and gone back to the screen, or it could not paint again.
    EXPECT_FALSE(bad.Active);
    EXPECT_TRUE(good.Active);
    EXPECT_FALSE(viewer.IsPainting());
    // A paint cut short by an error does not announce that it finished; the next complete one
    // does.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
    const QImage& screen = Paint();
    EXPECT_EQ(after, 1);
    // Red shows in the area of the failed blue box, so the viewer goes on working with the layers
    // that are left.
    EXPECT_EQ(Pixel(screen, 10, 50), kRed);
}

TEST_F(PaintFixture, SelectionIsFilledWithItsColourAndTransparency)
{
    FillLayer& layer = Add(FillLayer::Box(GisExtent(20, 20, 80, 80), kRed));
    layer.selected = true;
    viewer.SelectionColor = kGreen;
    EXPECT_EQ(Pixel(Paint(), 50, 50), kGreen);
    EXPECT_EQ(Pixel(*viewer.ScreenImage(), 150, 50), 0xFFFFFFu);
    viewer.SetSelectionTransparency(50);
    // The shapes have not changed, so the cached map has to be discarded for the new selection
    // settings to be drawn.
    viewer.InvalidateAll();
    // Green over red at 50 %: 255 − 127 and 0 + 127.
    EXPECT_EQ(Pixel(Paint(), 50, 50), Rgb(128, 127, 0));
    viewer.SelectionColor = 0;
    viewer.SetSelectionTransparency(100);
    viewer.InvalidateAll();
    // Black is expected as 0x010101, the nearest visible colour, because pure black counts as
    // transparent when blending.
    EXPECT_EQ(Pixel(Paint(), 50, 50), 0x010101u);

    // Without a colour the pattern is tiled over the selection only; its
    // transparent colour lets the shape show through.
    viewer.SelectionColor = 0xFFFFFF;
    QImage hatch(4, 4, QImage::Format_RGB32);
    hatch.fill(Qt::black);
    // One green pixel in a tile of 16, so the number of green pixels tells how many tiles were
    // laid.
    hatch.setPixel(0, 0, qRgb(0, 255, 0));
    TGIS_Bitmap pattern(hatch);
    pattern.SetTransparent(true);
    viewer.SetSelectionPattern(pattern);
    viewer.InvalidateAll();
    const QImage& screen = Paint();
    // A region of 56 × 56 holds 14 tiles of 4 pixels each way. Wherever the tiling starts, it
    // contains 14 × 14 = 196 green pixels and 2940 red ones, so the phase of the pattern does not
    // matter.
    const QRect inside(22, 22, 56, 56);
    EXPECT_EQ(drawingtest::CountColor(screen, kGreen, inside), 14 * 14);
    EXPECT_EQ(drawingtest::CountColor(screen, kRed, inside), 56 * 56 - 14 * 14);
    // The count over the whole screen equals the count within the box's own 61 × 61 pixels, so no
    // pattern has leaked outside.
    EXPECT_EQ(drawingtest::CountColor(screen, kGreen), drawingtest::CountColor(screen, kGreen, QRect(20, 20, 61, 61)));
}

// Two shapes whose edges cross tile borders in many places.
std::unique_ptr<FillLayer> Crossing()
{
    // The corners have fractions on purpose: a tile that rounded them relative to its own origin
    // would shift an edge by a pixel and show a seam.
    return std::make_unique<FillLayer>(
        std::vector<std::vector<TGIS_Point>>{{{3.3, 4.6}, {190.7, 20.2}, {60.45, 97.1}},
                                             {{120.2, 40.4}, {120.2, 90.6}, {199.3, 90.6}, {199.3, 40.4}}},
        kRed);
}

// Tiles must join without seams. Fills come out exactly as in one paint;
// a one-pixel line whose ends the device clips may step differently, so
// outlines are held to within one pixel.
void ExpectSameAsUntiled(const QImage& tiled, const QImage& whole, bool outline)
{
    // Both images are brought to one format first, so a difference in how they store alpha is not
    // taken for a difference in colour.
    const QImage a = tiled.convertToFormat(QImage::Format_RGB32);
    const QImage b = whole.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    if (!outline) {
        EXPECT_EQ(Differences(a, b), 0);
        return;
    }
    EXPECT_EQ(Unmatched(a, b, 1), 0);
    // Bounds how many pixels may differ even when each has a match nearby: at most 599 for an
    // image of 400 × 200.
    EXPECT_LT(Differences(a, b), a.width() + a.height());
}

TEST_F(PaintFixture, TiledPrintingMatchesAnUntiledPaint)
{
    FillLayer& layer = Add(Crossing());
    // The size is changed after Add, which fitted the view to the smaller window, so the extent
    // has to be set again for zoom 2.
    viewer.SetClientSize(400, 200);
    viewer.SetVisibleExtent(GisExtent(0, 0, 200, 100));
    // With tiles of 128 pixels a page of 400 × 200 is split in both directions, so both vertical
    // and horizontal seams are tested.
    viewer.SetPrinterTileSize(128);
    for (bool outline : {false, true}) {
        layer.outline = outline;
        viewer.PrinterModeForceBitmap = false;
        TGIS_Bitmap plain(QImage(400, 200, QImage::Format_RGB32));
        viewer.PaintToBitmap(&plain);
        // Makes sure the reference itself holds the map; two blank bitmaps would be equal as well.
        EXPECT_EQ(Pixel(plain.Raw(), 130, 80), kRed);
        viewer.PrinterModeForceBitmap = true;
        TGIS_Bitmap tiled(QImage(400, 200, QImage::Format_RGB32));
        viewer.PaintToBitmap(&tiled);
        ExpectSameAsUntiled(tiled.Raw(), plain.Raw(), outline);
    }
}

TEST_F(PaintFixture, NestedPaintsLeaveTheScreenViewAsItWas)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    // A view that differs from the full extent, so an incomplete restore would show up in the
    // zoom, the origin or the visible extent.
    viewer.SetZoom(2);
    viewer.SetCenter(GisPoint(60, 40));
    const double zoom = viewer.Zoom();
    const TGIS_Point origin = viewer.Origin();
    const TGIS_Extent visible = viewer.GetVisibleExtent();
    // Its proportions differ from the window's 2:1, so fitting the map into it takes another zoom
    // than the screen has.
    TGIS_Bitmap bitmap(QImage(77, 33, QImage::Format_RGB32));
    viewer.PaintToBitmap(&bitmap);
    TGIS_Metafile metafile;
    viewer.PaintToMetafile(&metafile);
    EXPECT_EQ(viewer.Zoom(), zoom);
    EXPECT_EQ(viewer.Origin().X, origin.X);
    EXPECT_EQ(viewer.Origin().Y, origin.Y);
    EXPECT_TRUE(GisIsSameExtent(viewer.GetVisibleExtent(), visible));
    EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
    EXPECT_EQ(viewer.PageOffset().X, 0);
    // The metafile has the visible extent's proportions at the page height.
    EXPECT_EQ(metafile.Height(), 100);
    EXPECT_EQ(metafile.Width(), 200);
    QImage played(200, 100, QImage::Format_RGB32);
    played.fill(Qt::white);
    QPainter painter(&played);
    metafile.Play(painter, played.rect());
    // The painter is ended before the image is read, so the playback is complete.
    painter.end();
    EXPECT_EQ(Pixel(played, 100, 50), kRed);

    viewer.CopyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->formats().isEmpty());
}

TEST_F(PaintFixture, IncrementalPaintDrawsOnlyTheLayersThatAskForIt)
{
    FillLayer& still = Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    FillLayer& quick = Add(FillLayer::Box(GisExtent(0, 0, 50, 100), kBlue));
    quick.IncrementalPaint = true;
    Paint();
    // Moving the view makes a new paint necessary; an incremental one then draws the quick layer
    // and leaves the other for later.
    viewer.SetOrigin(5, 0);
    viewer.IncrementalPaintNow();
    EXPECT_EQ(still.paints, 1);
    EXPECT_EQ(quick.paints, 2);
    EXPECT_FALSE(viewer.IncrementalPainting());
    // The cache of an incremental paint is not the map: the next paint draws all.
    Paint();
    EXPECT_EQ(still.paints, 2);
    // While the viewer is busy an incremental paint must do nothing: the count stays at 3, from
    // two full paints and one incremental one.
    viewer.BusyPrepare(&viewer, "busy");
    viewer.IncrementalPaintNow();
    viewer.BusyRelease(&viewer);
    EXPECT_EQ(quick.paints, 3);
}

TEST_F(PaintFixture, DormantStepFollowsTheModes)
{
    struct Case {
        TGIS_DormantMode first, second;
        bool secondVisible;
        int wantFirst, wantSecond;
    };
    // The counts belong to one single paint. Side by side, two standard layers get one call each;
    // an aggressive one gets two and one switched off none. When the second layer is out of view,
    // it gets two calls and the first none.
    const Case cases[] = {
        {gisDormantStandard, gisDormantStandard, true, 1, 1},
        {gisDormantAggressive, gisDormantOff, true, 2, 0},
        {gisDormantStandard, gisDormantStandard, false, 0, 2},
    };
    for (const auto& c : cases) {
        TGIS_Viewer v;
        v.SetClientSize(200, 100);
        v.SetRestrictedDrag(false);
        auto a = FillLayer::Box(GisExtent(0, 0, 100, 100), kRed);
        // The box at 500 to 600 lies outside the visible 0 to 200, which makes the layer invisible
        // without switching it off.
        auto b = FillLayer::Box(c.secondVisible ? GisExtent(100, 0, 200, 100) : GisExtent(500, 0, 600, 100), kBlue);
        a->SetName("a");
        b->SetName("b");
        a->DormantMode = c.first;
        b->DormantMode = c.second;
        v.AddLayer(a.get());
        v.AddLayer(b.get());
        v.SetVisibleExtent(GisExtent(0, 0, 200, 100));
        v.PaintNow();
        EXPECT_EQ(a->dormant, c.wantFirst) << c.first << c.second << c.secondVisible;
        EXPECT_EQ(b->dormant, c.wantSecond) << c.first << c.second << c.secondVisible;
    }
}

TEST_F(PaintFixture, DraftPrintingStretchesATenthOfTheResolution)
{
    Add(FillLayer::Box(GisExtent(0, 0, 100, 100), kRed));
    viewer.PrinterModeDraft = true;
    viewer.PrinterModeForceBitmap = true;
    QImage page(600, 300, QImage::Format_RGB32);
    // Filled with black first, so the white expected beside the box shows that the paint covered
    // the page and not just the shape.
    page.fill(Qt::black);
    double scale = 0;
    viewer.DrawOnDC(&page, 300, page.rect(), GisExtent(0, 0, 200, 100), scale);
    // Painted at 100 dpi as 200 × 100 and stretched three times.
    EXPECT_EQ(Pixel(page, 100, 150), kRed);
    // The box ends at map unit 100, which is column 300 on the page. Columns 290 and 310 lie on
    // either side of that edge and so check the scale of the stretching.
    EXPECT_EQ(Pixel(page, 290, 10), kRed);
    EXPECT_EQ(Pixel(page, 310, 290), 0xFFFFFFu);
    EXPECT_EQ(Pixel(page, 590, 150), 0xFFFFFFu);
    EXPECT_GT(scale, 0);
    // The page was drawn with another zoom, and the screen's own must be back afterwards.
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 1.0);
}

TEST_F(PaintFixture, TilePictureStaysOnTheMapAsTheViewScrolls)
{
    FillLayer& layer = Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    // The inactive layer still gives the viewer an extent but draws nothing, so the tiles stay
    // visible across the whole page.
    layer.Active = false;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    // One blue pixel per 8 × 8 tile marks where each tile begins.
    picture.setPixel(0, 0, qRgb(0, 0, 255));
    viewer.SetTilePicture(TGIS_Bitmap(picture));
    const QImage& screen = Paint();
    EXPECT_EQ(Pixel(screen, 0, 0), kBlue);
    EXPECT_EQ(Pixel(screen, 16, 8), kBlue);
    EXPECT_EQ(Pixel(screen, 5, 0), 0x00FFFFu);
    viewer.SetOrigin(3, 0);
    Paint();
    // The map moved 3 pixels to the left, and the marks with it: those at columns 8 and 16 are now
    // at 5 and 13.
    EXPECT_EQ(Pixel(*viewer.ScreenImage(), 5, 0), kBlue);
    EXPECT_EQ(Pixel(*viewer.ScreenImage(), 13, 8), kBlue);
    // With the map right of the window's edge the tiles still reach it.
    viewer.SetOrigin(-3, 0);
    Paint();
    EXPECT_EQ(Pixel(*viewer.ScreenImage(), 3, 0), kBlue);
    EXPECT_EQ(drawingtest::CountColor(*viewer.ScreenImage(), 0xFFFFFF), 0);

    // Tiles of an export continue the pattern.
    testsupport::TempDir dir;
    const std::string path = dir.file("tiles.bmp");
    // At 2200 pixels the image is wider than the writer's tiles of 1024, so the pattern has to
    // carry on over their borders.
    ASSERT_TRUE(viewer.ExportToImage(path, GisExtent(0, 0, 2200, 20), 2200, 40, 0, 0, 96));
    QImage exported(QString::fromStdString(path));
    ASSERT_FALSE(exported.isNull());
    int first = -1, wrong = 0, blue = 0;
    for (int x = 0; x < exported.width(); ++x)
        for (int y = 0; y < exported.height(); ++y)
            if (Pixel(exported, x, y) == kBlue) {
                ++blue;
                // The first blue column sets the phase; a blue pixel whose distance from it is not
                // a multiple of 8 means that a tile started the pattern afresh.
                if (first < 0)
                    first = x;
                wrong += (x - first) % 8 != 0;
            }
    // There are 2200 / 8 = 275 marks in a row and five rows in 40 pixels. Asking for more than two
    // rows proves the pattern repeats downwards without depending on where it starts.
    EXPECT_GT(blue, 2 * 2200 / 8);
    EXPECT_EQ(wrong, 0);
}

// ---- Export ----------------------------------------------------------------

struct ExportFixture : PaintFixture {
    testsupport::TempDir dir;

    // gdalinfo of a written file: size, bands and the geotransform.
    struct Info {
        int width = 0, height = 0, bands = 0;
        // GDAL's order: elements 0 and 3 are the X and Y of the upper left corner, 1 is the pixel
        // width and 5 the pixel height, negative because rows run downwards.
        double geo[6] = {};
    };
    Info Gdal(const std::string& path)
    {
        std::string out;
        Info info;
        // Prints everything on one line, which the stream below reads back in the same order. A
        // file without a geotransform gives six zeros, so the output keeps its length.
        const std::string script =
            "import json,subprocess,sys\n"
            "j=json.loads(subprocess.run(['gdalinfo','-json',sys.argv[1]],capture_output=True,check=True).stdout)\n"
            "print(j['size'][0],j['size'][1],len(j['bands']),*j.get('geoTransform',[0]*6))\n";
        const std::string py = dir.file("info.py");
        testsupport::WriteFile(py, script);
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + py + " " + testsupport::ShellQuote(path), &out), 0)
            << path;
        std::istringstream s(out);
        s >> info.width >> info.height >> info.bands;
        for (double& g : info.geo)
            s >> g;
        return info;
    }
};

TEST_F(ExportFixture, EveryWriterProducesAPlacedImageThatGdalReads)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    const TGIS_Extent extent = GisExtent(0, 0, 200, 100);
    const struct {
        const char* name;
        // The sub-format chooses the kind of PNG: 1 gives three bands and 0 a palette image with
        // one. The upper-case TIF shows that the extension's case does not matter.
        int subFormat, bands;
    } cases[] = {{"map.bmp", 0, 3}, {"map.TIF", 0, 3}, {"map.png", 1, 3}, {"palette.png", 0, 1}, {"map.jpg", 0, 3}};
    for (const auto& [name, subFormat, bands] : cases) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(viewer.ExportToImage(path, extent, 0, 0, 90, subFormat, 96)) << name;
        const Info info = Gdal(path);
        // Both sizes 0: 1024 high, the width in the extent's proportions.
        EXPECT_EQ(info.height, 1024) << name;
        EXPECT_EQ(info.width, 2048) << name;
        EXPECT_EQ(info.bands, bands) << name;
        // The extent fits with a pixel to spare: zoom (1024 − 2) / 100.
        const double pixel = 100.0 / 1022;
        EXPECT_NEAR(info.geo[1], pixel, 1e-9) << name;
        EXPECT_NEAR(info.geo[5], -pixel, 1e-9) << name;
        // The map is centred at (100, 50) and the image reaches 1024 pixels to the left of it and
        // 512 above. With a pixel of about 0.0978 the corner is near (-0.196, 100.098), slightly
        // outside the extent.
        EXPECT_NEAR(info.geo[0], 100 - 1024 * pixel, 1e-6) << name;
        EXPECT_NEAR(info.geo[3], 50 + 512 * pixel, 1e-6) << name;
    }
    EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
    EXPECT_FALSE(viewer.IsBusy());
}

TEST_F(ExportFixture, TiledExportHasThePixelsOfOneBitmapPaint)
{
    FillLayer& layer = Add(Crossing());
    for (bool outline : {false, true}) {
        layer.outline = outline;
        // 1500 × 700 pixels: the writer's 1024-pixel tiles split it both ways.
        const std::string path = dir.file(outline ? "outline.bmp" : "fill.bmp");
        // The previous round left the window at 1500 × 700, so it is made small again to keep the
        // export independent of the window's size.
        viewer.SetClientSize(200, 100);
        ASSERT_TRUE(viewer.ExportToImage(path, GisExtent(0, 0, 200, 100), 1500, 700, 0, 0, 96));
        QImage exported(QString::fromStdString(path));
        ASSERT_FALSE(exported.isNull());
        // Guards the comparison below against an export and a paint that are both blank.
        EXPECT_GT(drawingtest::CountColor(exported.convertToFormat(QImage::Format_RGB32), kRed), 100000);

        // The same view painted at once, placed by the world file GDAL reads.
        const Info info = Gdal(path);
        // The lower edge is the upper one plus 700 rows of negative height. Taking the extent from
        // the file avoids repeating the exporter's own fitting here.
        const TGIS_Extent placed =
            GisExtent(info.geo[0], info.geo[3] + 700 * info.geo[5], info.geo[0] + 1500 * info.geo[1], info.geo[3]);
        // Window, bitmap and export all have the same size in pixels, so the same extent leads to
        // the same zoom.
        viewer.SetClientSize(1500, 700);
        viewer.SetVisibleExtent(placed);
        TGIS_Bitmap whole(QImage(1500, 700, QImage::Format_RGB32));
        viewer.PaintToBitmap(&whole);
        ExpectSameAsUntiled(exported, whole.Raw(), outline);
    }
}

TEST_F(ExportFixture, InterruptedExportIsReportedAndTheFileStaysWhole)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    int tiles = 0;
    viewer.OnBusy = [&](TObject*, int pos, int end, bool& abort) {
        // Only the progress of the painting is looked at, since other stages may report through
        // the same event. The abort is asked for after the first tile.
        if (pos > 0 && end > 0 && viewer.GetBusyText() == "Painting") {
            ++tiles;
            abort = pos >= 1;
        }
    };
    const std::string path = dir.file("cut.bmp");
    // An image 2000 wide takes two tiles of 1024, so stopping after the first leaves one
    // unwritten. The interruption is reported by the result and not by an exception.
    EXPECT_FALSE(viewer.ExportToImage(path, GisExtent(0, 0, 200, 100), 2000, 300, 0, 0, 96));
    EXPECT_EQ(tiles, 1);
    EXPECT_FALSE(viewer.IsBusy());
    const Info info = Gdal(path);
    EXPECT_EQ(info.width, 2000);
    EXPECT_EQ(info.height, 300);
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The zoom is (300 - 2) / 100 = 2.98, so the map is 596 pixels wide and covers columns 702 to
    // 1298. Column 800 lies in the first tile and on the map. Column 1500 lies in the second and
    // beside the map, where a painted tile would have left white instead of 0.
    EXPECT_EQ(Pixel(image, 800, 150), kRed); // the first tile was written
    EXPECT_EQ(Pixel(image, 1500, 150), 0u);  // the rest never was
}

TEST_F(ExportFixture, BadRequestsAreRefusedBeforeAFileIsMade)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    struct Case {
        const char* name;
        TGIS_Extent extent;
        int width, height;
        const char* code;
    };
    // Covers extents without height or width, images that are too large or too small, and
    // extensions that are not accepted, although .TIF and .jpg are.
    const Case cases[] = {
        {"flat.bmp", GisExtent(0, 0, 200, 0), 100, 100, "0110"},
        {"line.png", GisExtent(5, 0, 5, 100), 0, 100, "0110"},
        {"huge.png", GisExtent(0, 0, 200, 100), 40000, 20000, "0130"},
        {"huge.jpg", GisExtent(0, 0, 200, 100), 70000, 100, "0120"},
        {"tiny.bmp", GisExtent(0, 0, 200, 100), 2, 2, "0110"},
        {"map.tiff", GisExtent(0, 0, 200, 100), 100, 100, "0036"},
        {"map.jpeg", GisExtent(0, 0, 200, 100), 100, 100, "0036"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        try {
            viewer.ExportToImage(path, c.extent, c.width, c.height, 0, 0, 96);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const EGIS_Exception& e) {
            // Error messages start with a code of four digits, so the test does not depend on the
            // rest of the wording.
            EXPECT_EQ(std::string(e.what()).substr(0, 4), c.code) << c.name << ": " << e.what();
        }
        // A refused request must leave no file behind, and the viewer must be neither busy nor off
        // its screen target.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
        EXPECT_FALSE(viewer.IsBusy());
    }
    // An empty extent exports nothing and says so.
    EXPECT_FALSE(viewer.ExportToImage(dir.file("none.bmp"), GisEmptyExtent(), 10, 10, 0, 0, 96));
    // The -1 stands where other calls pass 90. A value out of range there is an assertion failure,
    // not one of the numbered errors above.
    EXPECT_THROW(viewer.ExportToImage(dir.file("neg.bmp"), GisExtent(0, 0, 1, 1), 10, 10, -1, 0, 96), EAssertionFailed);
}

// ---- Printing --------------------------------------------------------------

TEST_F(PaintFixture, PrintToPdfCarriesTitleAndMap)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    testsupport::TempDir dir;
    const std::string path = dir.file("print.pdf");
    viewer.PrintTitle = "Sprzedaż";
    viewer.PrintSubtitle = "2026";
    int before = 0, after = 0;
    viewer.OnBeforePrint = [&](TObject*, TGIS_Printer*) { ++before; };
    viewer.OnAfterPrint = [&](TObject*, TGIS_Printer*) { ++after; };
    {
        // The inner block destroys the printer before the file is read by other programs.
        TGIS_Printer printer(path, 72);
        viewer.Print(&printer);
        EXPECT_EQ(printer.GetPageNumber(), 1);
    }
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    std::string info;
    ASSERT_EQ(testsupport::Run("pdfinfo " + testsupport::ShellQuote(path), &info), 0);
    // The document's title is made of both texts, the subtitle in square brackets.
    EXPECT_NE(info.find("Sprzedaż [2026]"), std::string::npos) << info;
    // The map is on the page: rasterise it and look for its red.
    ASSERT_EQ(testsupport::Run("pdftoppm -r 20 -png -singlefile " + testsupport::ShellQuote(path) + " " +
                               testsupport::ShellQuote(dir.file("page"))),
              0);
    QImage page(QString::fromStdString(dir.file("page.png")));
    ASSERT_FALSE(page.isNull());
    const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(drawingtest::CountColor(rgb, kRed), 100);
    // The map is centred in what the title and subtitle bands leave below
    // them: lower than the page's middle by half their height.
    int top = -1, bottom = -1;
    for (int y = 0; y < rgb.height(); ++y)
        if (drawingtest::CountColor(rgb, kRed, QRect(0, y, rgb.width(), 1)) > 0) {
            // Keeps the first and the last row in which red occurs; their mean is the middle of
            // the printed map.
            top = top < 0 ? y : top;
            bottom = y;
        }
    const double middle = (top + bottom) / 2.0;
    // At 20 dpi the allowed shift of 2 to 12 rows is 0.1 to 0.6 inch. A map centred on the whole
    // page, with the bands ignored, would fail the lower bound.
    EXPECT_GT(middle, rgb.height() / 2.0 + 2);
    EXPECT_LT(middle, rgb.height() / 2.0 + 12);
    EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
}

TEST_F(PaintFixture, PagesArePrintedUntilTheLastOrAnAbort)
{
    Add(FillLayer::Box(GisExtent(0, 0, 200, 100), kRed));
    testsupport::TempDir dir;
    {
        int pages = 0;
        // The handler takes over the drawing of the page and decides through last whether another
        // follows; it is called once per page until it sets the flag on the third.
        viewer.OnPrintPage = [&](TObject*, TGIS_Printer* printer, bool& last) {
            ++pages;
            double scale = 0;
            viewer.DrawOnPrinter(*printer, QRect(0, 0, 100, 50), viewer.Extent(), scale);
            last = pages == 3;
        };
        TGIS_Printer printer(dir.file("three.pdf"), 72);
        viewer.Print(&printer);
        EXPECT_EQ(pages, 3);
        std::string info;
        ASSERT_EQ(testsupport::Run("pdfinfo " + testsupport::ShellQuote(dir.file("three.pdf")), &info), 0);
        // stoi skips the spaces that pdfinfo puts after the label and stops at the end of the
        // number.
        EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 3);
    }
    {
        int pages = 0;
        viewer.OnPrintPage = [&](TObject*, TGIS_Printer* printer, bool& last) {
            // The handler never reports a last page, so Abort alone can end the loop; after it no
            // sixth page may be asked for and no file may remain.
            last = false;
            if (++pages == 5)
                printer->Abort();
        };
        TGIS_Printer printer(dir.file("aborted.pdf"), 72);
        viewer.Print(&printer);
        EXPECT_EQ(pages, 5);
        EXPECT_FALSE(std::filesystem::exists(dir.file("aborted.pdf")));
    }
    EXPECT_EQ(viewer.PaintTarget(), gisPaintTargetScreen);
}

} // namespace
