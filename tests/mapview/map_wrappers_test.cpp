// The map wrappers over shown offscreen viewers: the order of layers after
// each move (a table over a four-layer stack), taking layers off, the
// navigator's frame and cross, the clamping of the frame's centre, the zoom
// steps of the main map and the mouse-leave event of the program's viewer.
#include "mapview/map_wrappers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <vector>

#include "kernel/drawing_fixture.h"
#include "mapview/gevra_viewer_wnd.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

using drawingtest::GuiFirst;

// The base is constructed before the viewer member, and a QWidget may only be created once the
// application object exists.
struct ShownViewer : GuiFirst {
    ShownViewer()
    {
        viewer.SetBorderStyle(bsNone);
        viewer.resize(kWidth, kHeight);
        viewer.show();
        // Lets the show and resize events, and the paints they cause, run now, so that a test
        // starts with a window already at its final size.
        QApplication::processEvents();
    }
    TGEVRA_ViewerWnd viewer;
};

// A memory layer holding one square, named and owned by the test.
std::unique_ptr<TGIS_LayerVector> Square(const std::string& name, double x, double y, double side)
{
    // The caller owns the layer; the viewers in these tests are handed only the raw pointer. The
    // ring is given as four corners from the bottom left, anticlockwise, without repeating the
    // first one. Square("Mapa", 0, 0, 1000) thus covers (0, 0) to (1000, 1000).
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName(name);
    layer->Open();
    TGIS_Shape* s = layer->CreateShape(gisShapeTypePolygon);
    s->AddPart();
    s->AddPoint(GisPoint(x, y));
    s->AddPoint(GisPoint(x + side, y));
    s->AddPoint(GisPoint(x + side, y + side));
    s->AddPoint(GisPoint(x, y + side));
    layer->RecalcExtent();
    return layer;
}

// Names from the bottom of the stack to the top: index 0 is the lowest layer and the last name the
// topmost.
std::vector<std::string> Order(const TGIS_Viewer& viewer)
{
    std::vector<std::string> names;
    for (const TGIS_LayerAbstract* l : viewer.Layers())
        names.push_back(l->Name());
    return names;
}

// The main map over A, B, C added after its technical layer, with the
// technical layer put back on top as every repaint does.
struct MainMap : ShownViewer {
    MainMap() : map(&viewer)
    {
        // The wrapper already has its technical layer in the viewer, so these land above it: T, A,
        // B, C. The Odswiez after the loop turns that into A, B, C, T, the state every test here
        // starts from.
        for (const char* name : {"A", "B", "C"}) {
            layers.push_back(Square(name, 0, 0, 100));
            map.DodajWarstwe(layers.back().get());
        }
        map.Odswiez();
    }
    // Counts in the order of adding, not by the place in the viewer: Layer(0) is A even after A
    // has been moved to the top.
    TGIS_LayerVector* Layer(int i) { return layers[static_cast<std::size_t>(i)].get(); }
    // Declared before the map, so at the end the map goes first and the layers after it, both
    // while the viewer in the base is still alive.
    std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
    TDuzaMapa map;
};

const char* const T = TDuzaMapa::NazwaWarstwyTechnicznej;

TEST(MapWrappers, MovesOfLayersGiveTheOrderOfTheTable)
{
    struct Case {
        const char* name;
        // Runs on a fresh MainMap, so a row describes one move from A, B, C, T and depends on no
        // other row.
        std::function<void(MainMap&)> move;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"nothing moved: the technical layer on top", [](MainMap&) {}, {"A", "B", "C", T}},
        {"up one", [](MainMap& m) { m.map.PrzesunWarstwe(m.Layer(0), 0); }, {"B", "A", "C", T}},
        {"down one", [](MainMap& m) { m.map.PrzesunWarstwe(m.Layer(2), 1); }, {"A", "C", "B", T}},
        {"first layer down stays", [](MainMap& m) { m.map.PrzesunWarstwe(m.Layer(0), 1); }, {"A", "B", "C", T}},
        {"last layer up stays",
         [](MainMap& m) { m.map.PrzesunWarstwe(m.map.WarstwaTechniczna(), 0); },
         {"A", "B", "C", T}},
        {"unknown direction", [](MainMap& m) { m.map.PrzesunWarstwe(m.Layer(1), 7); }, {"A", "B", "C", T}},
        {"layer not held is ignored",
         [](MainMap& m) {
             // The stranger dies when the lambda returns, before the order is read. Had one of the
             // three calls put it into the viewer, the check would find a fifth layer, and a dead
             // one.
             auto stranger = Square("X", 0, 0, 1);
             m.map.PrzesunWarstwe(stranger.get(), 0);
             m.map.PrzesunNaWierzch(stranger.get());
             m.map.UmiescNadAktywnymi(stranger.get());
         },
         {"A", "B", "C", T}},
        {"nil layer is ignored",
         [](MainMap& m) {
             m.map.PrzesunWarstwe(nullptr, 0);
             m.map.DodajWarstwe(nullptr);
             m.map.UsunWarstwe(nullptr);
         },
         {"A", "B", "C", T}},
        {"to the top", [](MainMap& m) { m.map.PrzesunNaWierzch(m.Layer(0)); }, {"B", "C", T, "A"}},
        {"to the top, then a repaint puts the technical layer back over it",
         [](MainMap& m) {
             m.map.PrzesunNaWierzch(m.Layer(0));
             m.map.Odswiez();
         },
         {"B", "C", "A", T}},
        {"above the active layers", [](MainMap& m) { m.map.UmiescNadAktywnymi(m.Layer(0)); }, {"B", "C", "A", T}},
        {"above the active layers skips inactive ones",
         [](MainMap& m) {
             // With C inactive, the highest active layer apart from the technical one is B, so A
             // lands right above B and below C. The technical layer does not count, active as it
             // is: in the row before, A also stayed under it.
             m.Layer(2)->Active = false;
             m.map.UmiescNadAktywnymi(m.Layer(0));
         },
         {"B", "A", "C", T}},
        {"only the technical layer active: to index 0",
         [](MainMap& m) {
             // The moved layer C is inactive too. No ordinary active layer is left to be placed
             // above, so C goes from index 2 to the very bottom.
             for (int i = 0; i < 3; ++i)
                 m.Layer(i)->Active = false;
             m.map.UmiescNadAktywnymi(m.Layer(2));
         },
         {"C", "A", "B", T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainMap m;
        c.move(m);
        EXPECT_EQ(Order(m.viewer), c.order);
    }
}

TEST(MapWrappers, RepaintsAskedTogetherPaintOnceInTheEventLoop)
{
    MainMap m;
    // Flushes the repaint that the fixture's own Odswiez asked for; otherwise it would be counted
    // below.
    QApplication::processEvents();
    int paints = 0;
    m.viewer.OnAfterPaint = [&](TObject*) { ++paints; };
    m.map.Odswiez();
    m.map.Odswiez();
    m.map.PrzesunNaWierzch(m.Layer(0));
    m.map.Odswiez();
    // Asking must only schedule the paint. A wrapper that painted inside the call would already
    // have counted here.
    EXPECT_EQ(paints, 0);
    QApplication::processEvents();
    EXPECT_EQ(paints, 1);
    // The technical layer went back on top.
    EXPECT_EQ(Order(m.viewer), (std::vector<std::string>{"B", "C", "A", T}));
}

TEST(MapWrappers, TakingLayersOffUnlinksThemAndEndsEditingFirst)
{
    MainMap m;
    auto stranger = Square("X", 0, 0, 1);
    m.map.UsunWarstwe(stranger.get());
    // Three squares and the technical layer: removing a layer the viewer does not hold changes
    // nothing.
    EXPECT_EQ(m.viewer.LayersCount(), 4);

    // The largest extent takes in everything, so this finds the layer's first shape wherever it
    // lies.
    const TGIS_Shape* shape = m.Layer(1)->FindFirst(GisMaxExtent());
    ASSERT_NE(shape, nullptr);
    m.viewer.Editor().StartEdit(m.Layer(1), shape->Uid, 0);
    ASSERT_TRUE(m.map.EdycjaAktywna());
    // The layer being removed is the one under edit. The editor has to let go of it first, or it
    // would go on working on a shape whose layer has left the viewer.
    m.map.UsunWarstwe(m.Layer(1));
    EXPECT_FALSE(m.map.EdycjaAktywna());
    EXPECT_EQ(Order(m.viewer), (std::vector<std::string>{"A", "C", T}));
    // The layer stays its owner's, whole and unlinked.
    EXPECT_EQ(m.Layer(1)->Viewer, nullptr);
    EXPECT_NE(m.Layer(1)->FindFirst(GisMaxExtent()), nullptr);

    // Emptying the list frees nothing.
    m.map.WyczyscWarstwy();
    // The technical layer is taken off as well, hence 0 and not 1. The wrapper still holds it,
    // which reading its name on the next line shows.
    EXPECT_EQ(m.viewer.LayersCount(), 0);
    EXPECT_NE(m.map.WarstwaTechniczna()->Name(), "");
    m.map.UsunWarstwe(m.Layer(0)); // an empty viewer: nothing to do
}

TEST(MapWrappers, EditorShortcutsReachTheLayer)
{
    MainMap m;
    TGIS_LayerVector* layer = m.Layer(0);
    const std::int32_t uid = layer->FindFirst(GisMaxExtent())->Uid;
    m.viewer.Editor().StartEdit(layer, uid, 0);
    // Moving one vertex gives the editor a single step to undo. Undoing it makes a redo possible,
    // and the redo makes the undo possible again.
    m.viewer.Editor().MovePoint(1, GisPoint(-50, -50));
    EXPECT_TRUE(m.map.MoznaCofnac());
    EXPECT_FALSE(m.map.MoznaPrzywrocic());
    m.map.Cofnij();
    EXPECT_TRUE(m.map.MoznaPrzywrocic());
    m.map.Przywroc();
    EXPECT_TRUE(m.map.MoznaCofnac());

    // Deleting the edited shape ends editing and takes the shape away.
    m.map.UsunEdytowany(layer);
    EXPECT_FALSE(m.map.EdycjaAktywna());
    EXPECT_EQ(layer->FindFirst(GisMaxExtent()), nullptr);

    // Reverting everything brings it back and ends editing first.
    TGIS_LayerVector* other = m.Layer(1);
    const std::int32_t otherUid = other->FindFirst(GisMaxExtent())->Uid;
    // Selects the shape through its GIS_SELECTED field, so that OdznaczWszystko has a mark to
    // clear.
    other->GetShape(otherUid)->SetField("GIS_SELECTED", Variant(true));
    m.map.OdznaczWszystko(other);
    EXPECT_FALSE(other->GetShape(otherUid)->IsSelected);
    m.viewer.Editor().StartEdit(other, otherUid, 0);
    // A change to the layer itself, beside the open edit, so that the revert has something to take
    // back.
    other->CreateShape(gisShapeTypePolygon);
    m.map.CofnijWszystko(other);
    EXPECT_FALSE(m.map.EdycjaAktywna());
}

TEST(MapWrappers, ViewerSettingsAndFileCounts)
{
    MainMap m;
    m.Layer(0)->Path = "/dane/Gminy.shp";
    m.Layer(1)->Path = "/DANE/gminy.SHP";
    m.Layer(2)->Path = "/dane/gminy2.shp";
    // The whole path is compared without regard to case: Gminy.shp and gminy.SHP both match, while
    // gminy2.shp is a different file, which gives 2.
    EXPECT_EQ(m.map.LiczbaWarstwZPliku("/dane/GMINY.shp"), 2);
    EXPECT_EQ(m.map.LiczbaWarstwZPliku("/inne.shp"), 0);

    m.map.UstawKolorTla(0x00FF00);
    EXPECT_EQ(m.viewer.Color(), 0x00FF00u);
    m.map.UstawKolorZaznaczenia(0x0000FF);
    m.map.UstawGruboscZaznaczenia(250);
    EXPECT_EQ(m.viewer.SelectionColor, 0x0000FFu);
    EXPECT_EQ(m.viewer.SelectionWidth, 250);

    // The mode is set on the viewer, past the wrapper, to show that Tryb and CzyTryb read the
    // viewer's own state and keep no copy.
    m.viewer.SetMode(gisDrag);
    EXPECT_EQ(m.map.Tryb(), gisDrag);
    EXPECT_TRUE(m.map.CzyTryb(gisDrag));
    EXPECT_FALSE(m.map.CzyTryb(gisSelect));

    m.map.UstawWidocznosc(false);
    EXPECT_FALSE(m.viewer.isVisible());
    m.map.UstawWidocznosc(true);
    EXPECT_TRUE(m.viewer.isVisible());
}

TEST(MapWrappers, ZoomStepsOfTheMainMap)
{
    MainMap m;
    // Step 2 shows the full extent at once, with no timer step needed. The zoom read after it is
    // the unit for the ratios below.
    m.map.Powieksz(2);
    EXPECT_EQ(m.viewer.BigExtentMargin(), -5);
    const double full = m.viewer.GetFullExtentZoom();
    EXPECT_DOUBLE_EQ(m.map.Powiekszenie(), full);

    m.map.Powieksz(0);
    EXPECT_EQ(m.viewer.BigExtentMargin(), 50);
    // Steps 0 and 1 take effect on the viewer's zoom timer. The test makes the timer's step itself
    // instead of waiting, and one step doubles the zoom from 1 to 2 times the full one.
    m.viewer.ZoomTimerStep();
    EXPECT_NEAR(m.map.Powiekszenie() / full, 2.0, 1e-3);

    // Step 1 halves, so the ratio goes from 2 back to 1. The point is in pixels of the window.
    m.map.PowiekszWPunkcie(1, QPoint(10, 10));
    m.viewer.ZoomTimerStep();
    EXPECT_NEAR(m.map.Powiekszenie() / full, 1.0, 1e-3);

    const double before = m.map.Powiekszenie();
    // A step that is none of the known ones leaves the zoom exactly as it was, even after a timer
    // step.
    m.map.Powieksz(3);
    m.viewer.ZoomTimerStep();
    EXPECT_DOUBLE_EQ(m.map.Powiekszenie(), before);
}

// The navigator over one layer (0, 0) - (1000, 1000).
struct Navigator : ShownViewer {
    Navigator() : map(&viewer), layer(Square("Mapa", 0, 0, 1000)) { map.DodajWarstwe(layer.get()); }
    TMalaMapa map;
    std::unique_ptr<TGIS_LayerVector> layer;
};

std::vector<TGIS_Point> Vertices(const TGIS_Shape& s, int part)
{
    // Gives the points as stored, so a ring that repeats its first point at the end comes out one
    // longer.
    std::vector<TGIS_Point> points;
    for (int i = 0; i < s.GetPartSize(part); ++i)
        points.push_back(s.GetPoint(part, i));
    return points;
}

TEST(MapWrappers, NavigatorFrameAndCross)
{
    Navigator n;
    ASSERT_NE(n.map.Ramka(), nullptr);
    EXPECT_EQ(n.map.WarstwaRamki()->Name(), TMalaMapa::NazwaWarstwyRamki);
    EXPECT_EQ(n.map.WarstwaRamki()->Transparency(), 30);
    // 12632256 is 0xC0C0C0, that is 192 in each channel: light grey.
    EXPECT_EQ(n.map.WarstwaRamki()->GetParams()->GetArea()->GetColor(), 12632256u);
    EXPECT_EQ(n.map.WarstwaRamki()->GetParams()->GetArea()->GetOutlineWidth(), -2);
    EXPECT_EQ(n.map.WarstwaRamki()->GetParams()->GetArea()->GetOutlineColor(), 0x800000u);

    n.map.UstawRamke(GisExtent(100, 200, 300, 400));
    // The frame went back on top.
    EXPECT_EQ(n.viewer.Layers().back(), n.map.WarstwaRamki());
    // This reference is read again after the cross is drawn, so it relies on UstawZnacznik
    // changing the same shape in place and not making a new one.
    const TGIS_Shape& frame = *n.map.Ramka();
    ASSERT_EQ(frame.GetNumParts(), 1);
    const auto ring = Vertices(frame, 0);
    // At least four, since a closing point may follow the corners. The corners run anticlockwise
    // from the bottom left.
    ASSERT_GE(ring.size(), 4u);
    EXPECT_TRUE(GisIsSamePoint(ring[0], GisPoint(100, 200)));
    EXPECT_TRUE(GisIsSamePoint(ring[1], GisPoint(300, 200)));
    EXPECT_TRUE(GisIsSamePoint(ring[2], GisPoint(300, 400)));
    EXPECT_TRUE(GisIsSamePoint(ring[3], GisPoint(100, 400)));

    // The cross: 2 % of the frame layer's width (200 wide now) each way.
    n.map.UstawZnacznik(GisPoint(500, 250));
    // The cross replaces the rectangle: two parts, not three. Its arm is 200 * 0.02 = 4, so around
    // (500, 250) x runs from 496 to 504 and y from 246 to 254. Part 0 rises from left to right and
    // part 1 falls.
    ASSERT_EQ(frame.GetNumParts(), 2);
    const auto a = Vertices(frame, 0), b = Vertices(frame, 1);
    EXPECT_TRUE(GisIsSamePoint(a.front(), GisPoint(496, 246)));
    EXPECT_TRUE(GisIsSamePoint(a[1], GisPoint(504, 254)));
    EXPECT_TRUE(GisIsSamePoint(b.front(), GisPoint(496, 254)));
    EXPECT_TRUE(GisIsSamePoint(b[1], GisPoint(504, 246)));

    // A new frame layer takes the old one's place.
    n.map.UtworzRamke();
    EXPECT_NE(n.map.WarstwaRamki(), nullptr);
    // The shape is asked for anew, because the earlier reference belonged to the replaced layer.
    // The new frame is empty until it is set.
    EXPECT_EQ(n.map.Ramka()->GetNumParts(), 0);
    int frames = 0;
    for (const TGIS_LayerAbstract* l : n.viewer.Layers())
        frames += l->Name() == TMalaMapa::NazwaWarstwyRamki;
    EXPECT_EQ(frames, 1);
}

TEST(MapWrappers, FrameCentreIsClampedToTheExtent)
{
    Navigator n;
    // A frame 200 x 100: half sizes 100 and 50.
    n.map.UstawRamke(GisExtent(0, 0, 200, 100));
    // Half the frame must fit on each side, so the centre may lie from 100 to 900 in x and from 50
    // to 450 in y. For example, (50, 250) is moved to (100, 250) and (500, 480) to (500, 450).
    const TGIS_Extent e = GisExtent(0, 0, 1000, 500);
    struct Case {
        const char* name;
        TGIS_Point in, out;
    };
    const Case cases[] = {
        {"inside stays", {500, 250}, {500, 250}},       {"left edge", {50, 250}, {100, 250}},
        {"bottom edge", {500, 10}, {500, 50}},          {"right edge", {990, 250}, {900, 250}},
        {"top edge", {500, 480}, {500, 450}},           {"bottom-left corner", {-20, -20}, {100, 50}},
        {"top-right corner", {2000, 2000}, {900, 450}}, {"exactly on the limit", {100, 50}, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGIS_Point p = n.map.OgraniczSrodek(c.in, e);
        EXPECT_DOUBLE_EQ(p.X, c.out.X);
        EXPECT_DOUBLE_EQ(p.Y, c.out.Y);
    }
    // A frame larger than the extent: the top right side wins.
    const TGIS_Extent small = GisExtent(400, 200, 550, 280);
    // The extent is 150 x 80 and the frame 200 x 100, so the limits cross: left 500 and right 450,
    // bottom 250 and top 230. The point (480, 240) fails all four tests, and the later right and
    // top ones overwrite the result with (450, 230).
    const TGIS_Point p = n.map.OgraniczSrodek(GisPoint(480, 240), small);
    EXPECT_DOUBLE_EQ(p.X, 450);
    EXPECT_DOUBLE_EQ(p.Y, 230);
    // Each side is tested against the point as given: one far off to the
    // bottom left meets only the left and bottom tests.
    const TGIS_Point q = n.map.OgraniczSrodek(GisPoint(0, 0), small);
    // 0 is below the left limit 500, which gives 500. The right test still looks at the given 0,
    // not at that 500, and 0 is not above 450, so 500 stays. In y, 250 stays in the same way.
    EXPECT_DOUBLE_EQ(q.X, 500);
    EXPECT_DOUBLE_EQ(q.Y, 250);
}

TEST(MapWrappers, ProgramViewerTellsWhenTheMouseLeaves)
{
    ShownViewer v;
    int told = 0;
    TObject* sender = nullptr;
    v.viewer.OnMouseLeave = [&](TObject* s) {
        ++told;
        sender = s;
    };
    QEvent leave(QEvent::Leave);
    // Sent to the viewport, since in a scroll area that is the child widget under the mouse.
    QApplication::sendEvent(v.viewer.viewport(), &leave);
    EXPECT_EQ(told, 1);
    // Compared as TObject pointers, because a base part of an object need not have the same
    // address as the whole.
    EXPECT_EQ(sender, static_cast<TObject*>(&v.viewer));
    // With no handler set the event must pass quietly, so the count stays at 1.
    v.viewer.OnMouseLeave = nullptr;
    QApplication::sendEvent(v.viewer.viewport(), &leave);
    EXPECT_EQ(told, 1);
}

} // namespace
