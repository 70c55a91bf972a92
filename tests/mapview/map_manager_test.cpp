// The map manager over two shown offscreen viewers, a status bar of the
// main window's four panels, a recorder of module messages and bus posts
// and the scriptable user interface: loading and unloading layers, the
// navigator's frame, the status bar, the progress states, the mouse and
// wheel events, the paint hook, saving a layer and the cipher hooks over
// the built cipher library.
#include "mapview/map_manager.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cipher/transakcje.h"
#include "kernel/drawing_fixture.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_wrappers.h"
#include "mapview/status_bar.h"
#include "mapview/overlay_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "model/sources/transakcje_library.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

using testsupport::ShellQuote;

using drawingtest::GuiFirst;

// A source that reports unsaved changes while told to, and counts saves.
class TZmienioneZrodlo : public TTestoweZrodloDanych {
public:
    bool Zmiany = false;
    int Zapisy = 0;
    bool IstniejaNiezapisaneZmiany() override { return Zmiany; }
    bool ZapiszTrwaleZmiany(bool) override
    {
        ++Zapisy;
        Zmiany = false;
        return true;
    }
};

// Polygons over (0, 0) - (1000, 750) written by ogr2ogr, with an ID field;
// moved east by `dx` when asked.
std::string WriteShapefile(const testsupport::TempDir& dir, const std::string& name, int dx = 0)
{
    const std::string json = dir.file(name + ".geojson"), shp = dir.file(name + ".shp");
    const auto x = [dx](int v) { return std::to_string(v + dx); };
    testsupport::WriteFile(json, R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"ID": 1, "NAZWA": "Lodz"}, "geometry": {"type": "Polygon", "coordinates": [
  [[)" + x(0) + ", 0], [" + x(400) + ", 0], [" + x(400) + ", 300], [" + x(0) + ", 300], [" + x(0) + R"(, 0]]]}},
{"type": "Feature", "properties": {"ID": 2, "NAZWA": "Kutno"}, "geometry": {"type": "Polygon", "coordinates": [
  [[)" + x(500) + ", 100], [" + x(1000) + ", 100], [" + x(1000) + ", 750], [" + x(500) + ", 750], [" + x(500) +
                                     R"(, 100]]]}}
]})");
    std::string err;
    EXPECT_EQ(
        testsupport::Run("ogr2ogr -q -f 'ESRI Shapefile' " + ShellQuote(shp) + " " + ShellQuote(json), nullptr, &err),
        0)
        << err;
    return shp;
}

struct Scene : GuiFirst {
    Scene()
    {
        for (TGEVRA_ViewerWnd* v : {&glowna, &nawigator}) {
            v->SetBorderStyle(bsNone);
            v->resize(v == &glowna ? 400 : 200, 300);
            v->show();
        }
        for (int width : {200, 150, 150, 50})
            pasek.DodajPanelTekstowy(width);
        QApplication::processEvents();
        manager = std::make_unique<TManagerMapy>(
            &nawigator, [this](std::uint32_t m, std::uint32_t w, std::uint32_t l) { moduly.emplace_back(m, w, l); },
            &pasek, &glowna);
        manager->UstawKomunikator([this](std::uint8_t f, std::uint8_t k) { posty.emplace_back(f, k); });
    }

    // A map layer over a shapefile of the scene's folder; shown on the
    // navigator when asked.
    TWarstwaCollectionItem* MapLayer(const std::string& name, bool navigator, TZmienioneZrodlo** source = nullptr)
    {
        TWarstwaCollectionItem* layer = warstwy.DodajWarstwe();
        layer->SetNazwa(name);
        layer->SetTypWarstwy(twWarstwaPlikowa);
        layer->WidoczneNaMalejMapie = navigator;
        auto src = std::make_unique<TZmienioneZrodlo>();
        src->SetTypZrodlaDanych(tzMapa);
        if (source)
            *source = src.get();
        layer->UstawZrodloDanych(std::move(src));
        const std::string shp = dir.file(name + ".shp");
        if (!std::filesystem::exists(shp))
            WriteShapefile(dir, name);
        layer->UstawSciezkeWzgledna(shp);
        layer->Zaladuj();
        return layer;
    }

    std::vector<std::string> Order(const TGIS_Viewer& v) const
    {
        std::vector<std::string> names;
        for (const TGIS_LayerAbstract* l : v.Layers())
            names.push_back(l->Name() == TDuzaMapa::NazwaWarstwyTechnicznej ? "T"
                            : l->Name() == TMalaMapa::NazwaWarstwyRamki     ? "R"
                                                                            : l->Caption);
        return names;
    }

    // The main map at the ratio to its full extent as shown by a full
    // extent (margin -5); the manager learns it by the zoom-change event.
    void ShowRatio(double ratio)
    {
        glowna.SetBigExtentMargin(-5);
        glowna.SetZoom(glowna.GetFullExtentZoom() * ratio);
        glowna.OnZoomChange(&glowna);
    }

    FakeUiServices ui;
    testsupport::TempDir dir;
    TGEVRA_ViewerWnd glowna;
    TGEVRA_ViewerWnd nawigator;
    TPasekStatusu pasek;
    TWarstwaCollection warstwy;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> moduly;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> posty;
    std::unique_ptr<TManagerMapy> manager;
};

TEST(MapManager, ConstructionWiresBothMapsAndTheStatusBar)
{
    Scene s;
    EXPECT_EQ(s.manager->TrybZaznaczania, 2);
    EXPECT_EQ(s.manager->Operacja, 1);
    EXPECT_EQ(s.manager->ZapamietanyTryb, gisSelect);
    EXPECT_EQ(s.Order(s.glowna), std::vector<std::string>{"T"});
    EXPECT_EQ(s.Order(s.nawigator), std::vector<std::string>{"R"});
    ASSERT_NE(s.manager->PasekPostepu(), nullptr);
    EXPECT_TRUE(s.manager->PasekPostepu()->isHidden());
    EXPECT_TRUE(s.manager->WskaznikZajetosci()->isHidden());
    EXPECT_TRUE(s.manager->TimerPodpowiedzi().isActive());
    EXPECT_EQ(s.manager->TimerPodpowiedzi().interval(), 2000);

    // A viewer in another mode starts the point search without the list;
    // a status bar without a fourth panel gets no progress controls.
    GuiFirst gui;
    TGEVRA_ViewerWnd main, navigator;
    main.SetMode(gisDrag);
    TPasekStatusu three;
    for (int width : {200, 150, 150})
        three.DodajPanelTekstowy(width);
    TManagerMapy other(&navigator, {}, &three, &main);
    EXPECT_EQ(other.TrybZaznaczania, 1);
    EXPECT_EQ(other.PasekPostepu(), nullptr);
    other.UstawPostep(0, 100);
    other.UstawTekstStatusu("x");
    other.PokazLiczbeZaznaczonych(4);
    EXPECT_EQ(three.TekstPanelu(2), " Zaznaczonych: 4");
    TGEVRA_ViewerWnd main2, navigator2;
    TManagerMapy bare(&navigator2, {}, nullptr, &main2);
    bare.PokazPowiekszenie(2);
    bare.UstawPostep(0, 10);
}

TEST(MapManager, LoadingPutsLayersInOrderAndSkipsMissingMapFiles)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", true);
    TWarstwaCollectionItem* b = s.MapLayer("Powiaty", false);
    TWarstwaCollectionItem* c = s.MapLayer("Rzeki", true);
    // Without an R-tree to build no busy phase ends and clears the caption.
    b->SetUzywajIndeksowRTree(false);
    std::filesystem::remove(s.dir.file("Rzeki.shp"));
    a->PobierzWarstweGIS()->Caption = "A";
    a->PobierzWarstweNawigatora()->Caption = "a";
    b->PobierzWarstweGIS()->Caption = "B";
    c->PobierzWarstweGIS()->Caption = "C";

    s.manager->ZaladujWarstwe(a, false);
    s.manager->ZaladujWarstwe(b, false);
    EXPECT_EQ(s.manager->PasekPostepu()->text().toStdString(), "Ładowanie warstwy: Powiaty");
    s.manager->ZaladujWarstwe(c, true);
    // Skipped silently: no box, no loading text.
    EXPECT_TRUE(s.ui.Komunikaty.empty());
    EXPECT_EQ(s.manager->PasekPostepu()->text().toStdString(), "Ładowanie warstwy: Powiaty");
    s.manager->ZaladujWarstwe(nullptr, true);
    s.manager->OdswiezMalaMape(false);
    s.manager->OdbierzKomunikat(0);
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"A", "B", "T"}));
    EXPECT_EQ(s.Order(s.nawigator), (std::vector<std::string>{"a", "R"}));
    // The R-tree setting of the layer reached both kernel layers.
    EXPECT_TRUE(a->PobierzWarstweGIS()->IsRTreeUsed());
    EXPECT_TRUE(a->PobierzWarstweNawigatora()->IsRTreeUsed());

    // Moving a layer moves it in its collection and on both maps; a move
    // past the end fails before the maps are touched.
    s.manager->PrzesunWarstwe(a, 0);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"B", "A", "T"}));
    s.manager->PrzesunWarstwe(a, 1);
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"A", "B", "T"}));
    // A layer that is not on the maps moves in its collection only.
    s.manager->PrzesunWarstwe(c, 1);
    EXPECT_EQ(c->GetIndex(), 1);
    EXPECT_THAT([&] { s.manager->PrzesunWarstwe(a, 1); },
                testing::ThrowsMessage<EPropertyError>(testing::StrEq("List index out of bounds (-1)")));
    EXPECT_THAT([&] { s.manager->PrzesunWarstwe(b, 0); },
                testing::ThrowsMessage<EPropertyError>(testing::StrEq("List index out of bounds (3)")));
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"A", "B", "T"}));
}

TEST(MapManager, UnloadingAsksOncePerModifiedLayer)
{
    Scene s;
    TZmienioneZrodlo *sa = nullptr, *sb = nullptr;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", true, &sa);
    TWarstwaCollectionItem* b = s.MapLayer("Powiaty", false, &sb);
    s.manager->ZaladujWarstwe(a, false);
    s.manager->ZaladujWarstwe(b, true);
    s.manager->AktualnaWarstwaDrzewa = [&] { return a; };
    s.manager->OdbierzKomunikat(0);
    EXPECT_EQ(s.manager->AktualnaWarstwa(), a);
    s.manager->Zaznaczenie.Add(1);
    s.glowna.SetMode(gisDrag);
    s.moduly.clear();

    // No: the changes stay unsaved and the layer still leaves the maps.
    sa->Zmiany = true;
    s.ui.OczekujPytania("Warstwa \"Gminy\" została zmodyfikowana. Czy chcesz zapisać zmiany?", false);
    s.manager->AktualnaWarstwaDrzewa = [&] { return b; };
    s.manager->WyladujWarstwe(a);
    EXPECT_TRUE(s.ui.WszystkiePytaniaZadane());
    EXPECT_EQ(s.ui.Komunikaty.back().Tytul, "Pytanie");
    EXPECT_EQ(sa->Zapisy, 0);
    EXPECT_TRUE(sa->Zmiany);
    EXPECT_EQ(a->PobierzWarstweGIS()->Viewer, nullptr);
    EXPECT_EQ(a->PobierzWarstweNawigatora()->Viewer, nullptr);
    EXPECT_EQ(s.Order(s.nawigator), std::vector<std::string>{"R"});
    EXPECT_EQ(s.manager->LiczbaZaznaczonych(), 0);
    EXPECT_TRUE(s.manager->CzyTryb(gisSelect));
    EXPECT_EQ(s.manager->AktualnaWarstwa(), b);
    EXPECT_EQ(s.moduly.front(), std::make_tuple(1127u, std::uint32_t(gisDrag), std::uint32_t(gisSelect)));

    // Yes saves; an unchanged layer is not asked about.
    sb->Zmiany = true;
    s.ui.OczekujPytania("Warstwa \"Powiaty\"", true);
    s.manager->WyladujWarstwe(b);
    EXPECT_EQ(sb->Zapisy, 1);
    s.manager->WyladujWarstwe(b);
    EXPECT_TRUE(s.ui.WszystkiePytaniaZadane());
    // Only the maps' own layers are left, and they stay.
    EXPECT_EQ(s.Order(s.glowna), std::vector<std::string>{"T"});
    EXPECT_EQ(s.Order(s.nawigator), std::vector<std::string>{"R"});
    s.manager->WyczyscMapy();
    EXPECT_EQ(s.Order(s.glowna), std::vector<std::string>{"T"});
    EXPECT_EQ(s.Order(s.nawigator), std::vector<std::string>{"R"});
}

TEST(MapManager, ChangingTheCurrentLayerEndsEditingAndClearsTheSelection)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", false);
    TWarstwaCollectionItem* b = s.MapLayer("Powiaty", false);
    s.manager->ZaladujWarstwe(a, false);
    s.manager->ZaladujWarstwe(b, true);
    s.manager->UstawAktualnaWarstwe(a);
    TGIS_LayerVector* gis = a->PobierzWarstweGIS();
    gis->GetShape(1)->SetField("GIS_SELECTED", Variant(true));
    s.manager->Zaznaczenie.Add(1);
    s.glowna.Editor().StartEdit(gis, 2, 0);
    s.manager->UstawAktualnaWarstwe(a);
    EXPECT_TRUE(s.manager->EdycjaAktywna());
    s.manager->UstawAktualnaWarstwe(b);
    EXPECT_FALSE(s.manager->EdycjaAktywna());
    EXPECT_FALSE(gis->GetShape(1)->IsSelected);
    EXPECT_EQ(s.manager->LiczbaZaznaczonych(), 0);
    EXPECT_EQ(s.pasek.TekstPanelu(2), " Zaznaczonych: 0");
    EXPECT_EQ(s.manager->AktualnaWarstwa(), b);
}

// The frame's vertices as an extent, and its part count.
TGIS_Extent FrameExtent(const TMalaMapa& map) { return map.Ramka()->GetExtent(); }

TEST(MapManager, NavigatorShowsTheWholeViewAFrameOrACrossByTheRatio)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", true);
    s.manager->ZaladujWarstwe(a, true);
    const TGIS_Extent whole = s.nawigator.GetVisibleExtent();
    struct Case {
        const char* name;
        double ratio;
        int parts;
        bool navigatorView;
    };
    const Case cases[] = {
        {"full extent", 1, 1, true},
        // A zoom in and out again leaves the kernel's rounding behind.
        {"full extent after rounding", 1.00002, 1, true},
        {"magnified twice", 2, 1, false},
        {"well below the cross", 40, 1, false},
        // Under either margin the ratio is 65 or more.
        {"magnified 65 times", 100, 2, false},
        // Back at the full extent by a zoom out whose ratio, under the
        // zooming margin, is not 1: still the whole map in view.
        {"back at full extent", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.ShowRatio(c.ratio);
        if (c.navigatorView && c.ratio == 1) {
            EXPECT_TRUE(s.manager->NaPelnymZasiegu());
        }
        s.glowna.OnAfterVisibleExtentChanged(&s.glowna);
        EXPECT_EQ(s.manager->MalaMapa().Ramka()->GetNumParts(), c.parts);
        const TGIS_Extent expected = c.navigatorView ? whole : s.glowna.GetVisibleExtent();
        const TGIS_Extent frame = FrameExtent(s.manager->MalaMapa());
        if (c.parts == 1) {
            EXPECT_NEAR(frame.XMin, expected.XMin, 1e-6);
            EXPECT_NEAR(frame.YMax, expected.YMax, 1e-6);
        } else {
            const TGIS_Point centre = s.glowna.Center();
            EXPECT_NEAR((frame.XMin + frame.XMax) / 2, centre.X, 1e-6);
            EXPECT_NEAR((frame.YMin + frame.YMax) / 2, centre.Y, 1e-6);
        }
        // The margin for zooming follows the ratio.
        EXPECT_EQ(s.glowna.BigExtentMargin(), c.navigatorView ? -5 : 50);
    }
    // With the zooming margin the same full view gives a ratio other than 1
    // and is still the whole map.
    s.glowna.SetBigExtentMargin(50);
    s.glowna.OnZoomChange(&s.glowna);
    EXPECT_GT(std::fabs(s.manager->WspolczynnikPowiekszenia() - 1), 0.1);
    EXPECT_TRUE(s.manager->NaPelnymZasiegu());

    // Rebuilding at full extent frames the navigator's whole view.
    s.ShowRatio(3);
    s.manager->OdswiezMalaMape(true);
    EXPECT_EQ(s.glowna.BigExtentMargin(), -5);
    EXPECT_FALSE(s.manager->MalaMapa().Przeciaganie);
    EXPECT_NEAR(FrameExtent(s.manager->MalaMapa()).XMin, s.nawigator.GetVisibleExtent().XMin, 1e-6);
    EXPECT_EQ(s.Order(s.nawigator).back(), "R");
}

TEST(MapManager, DraggingTheFrameMovesTheMainMapAndStaysInsideItsExtent)
{
    Scene s;
    // An empty navigator ignores the mouse.
    s.nawigator.OnMouseDown(&s.nawigator, mbLeft, 0, 50, 50);
    EXPECT_FALSE(s.manager->MalaMapa().Przeciaganie);

    TWarstwaCollectionItem* a = s.MapLayer("Gminy", true);
    s.manager->ZaladujWarstwe(a, true);
    s.ShowRatio(4);
    s.glowna.OnAfterVisibleExtentChanged(&s.glowna);
    const TGIS_Extent frame = FrameExtent(s.manager->MalaMapa());
    const double w = frame.XMax - frame.XMin, h = frame.YMax - frame.YMin;
    const auto pixel = [&](double x, double y) {
        const TPoint p = s.nawigator.MapToScreen(GisPoint(x, y));
        return QPoint(p.X, p.Y);
    };
    const auto centroid = [&] { return s.manager->MalaMapa().Ramka()->GetCentroid(); };

    // The right button does not start a drag; a move without one does
    // nothing.
    s.nawigator.OnMouseDown(&s.nawigator, mbRight, 0, 10, 10);
    EXPECT_FALSE(s.manager->MalaMapa().Przeciaganie);
    const TGIS_Point before = centroid();
    QPoint p = pixel(500, 400);
    s.nawigator.OnMouseMove(&s.nawigator, 0, p.x(), p.y());
    EXPECT_TRUE(GisIsSamePoint(centroid(), before));

    // A drag moves the frame with the mouse; the release centres the main
    // map on it.
    s.nawigator.OnMouseDown(&s.nawigator, mbLeft, ssLeft, p.x(), p.y());
    EXPECT_TRUE(s.manager->MalaMapa().Przeciaganie);
    p = pixel(600, 400);
    s.nawigator.OnMouseMove(&s.nawigator, ssLeft, p.x(), p.y());
    const TGIS_Point moved = s.nawigator.ScreenToMap(GisIntPoint(p.x(), p.y()));
    EXPECT_NEAR(centroid().X, moved.X, 1e-6);
    EXPECT_NEAR(centroid().Y, moved.Y, 1e-6);
    s.nawigator.OnMouseUp(&s.nawigator, mbLeft, 0, p.x(), p.y());
    EXPECT_FALSE(s.manager->MalaMapa().Przeciaganie);
    EXPECT_NEAR(s.glowna.Center().X, moved.X, 1e-6);
    EXPECT_NEAR(s.glowna.Center().Y, moved.Y, 1e-6);

    // Pushed past the full extent, the frame's edge stays on the extent's.
    p = pixel(-300, -300);
    s.nawigator.OnMouseDown(&s.nawigator, mbLeft, ssLeft, p.x(), p.y());
    s.nawigator.OnMouseUp(&s.nawigator, mbLeft, 0, p.x(), p.y());
    const TGIS_Extent full = s.glowna.Extent();
    EXPECT_NEAR(centroid().X, full.XMin + w / 2, 1e-6);
    EXPECT_NEAR(centroid().Y, full.YMin + h / 2, 1e-6);

    // With Ctrl the main map follows the mouse without a button.
    p = pixel(700, 500);
    s.nawigator.OnMouseMove(&s.nawigator, ssCtrl, p.x(), p.y());
    const TGIS_Point ctrl = s.nawigator.ScreenToMap(GisIntPoint(p.x(), p.y()));
    EXPECT_NEAR(s.glowna.Center().X, ctrl.X, 1e-6);
    EXPECT_NEAR(s.glowna.Center().Y, ctrl.Y, 1e-6);
}

TEST(MapManager, StatusBarTextsAndProgressStates)
{
    Scene s;
    s.manager->PokazPowiekszenie(2.5);
    s.manager->PokazWspolrzedne(1234.56789, -0.5);
    s.manager->PokazLiczbeZaznaczonych(7);
    EXPECT_EQ(s.pasek.TekstPanelu(0), " Zoom: x 2,5000");
    EXPECT_EQ(s.pasek.TekstPanelu(1), " X: 1234,5679 | Y: -0,5000");
    EXPECT_EQ(s.pasek.TekstPanelu(2), " Zaznaczonych: 7");
    // A caption that looks like a format of the progress bar stays as it is.
    s.manager->UstawTekstStatusu("Ładowanie warstwy: 100%p");
    EXPECT_EQ(s.manager->PasekPostepu()->text().toStdString(), "Ładowanie warstwy: 100%p");

    TPasekPostepu& bar = *s.manager->PasekPostepu();
    QProgressBar& busy = *s.manager->WskaznikZajetosci();
    struct Step {
        int pos, end;
        bool barShown, busyShown;
        int value, maximum;
    };
    const Step steps[] = {
        {0, 100, true, false, 0, 100}, {40, 100, true, false, 40, 100}, {5, 10, true, false, 5, 10},
        {-1, -1, false, false, 0, 10}, {3, 0, false, true, 0, 10},      {-1, 0, false, false, 0, 10},
        {7, 50, false, false, 7, 50},  {0, 50, true, false, 0, 50},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.pos) + "/" + std::to_string(step.end));
        s.manager->UstawPostep(step.pos, step.end);
        EXPECT_EQ(!bar.isHidden(), step.barShown);
        EXPECT_EQ(!busy.isHidden(), step.busyShown);
        EXPECT_EQ(bar.value(), step.value);
        EXPECT_EQ(bar.maximum(), step.maximum);
    }
    s.manager->UstawPostep(-1, -1);
    EXPECT_EQ(bar.text(), QString());

    // The viewer's busy phases drive it.
    bool abort = false;
    s.glowna.OnBusy(&s.glowna, 0, 100, abort);
    EXPECT_FALSE(bar.isHidden());
    s.glowna.OnBusy(&s.glowna, -1, -1, abort);
    EXPECT_TRUE(bar.isHidden());
}

TEST(MapManager, MouseAndModeEventsReachModulesAndTheBus)
{
    Scene s;
    struct Release {
        TMouseButton button;
        TShiftState shift;
        int x, y;
        std::uint32_t wParam;
    };
    const Release releases[] = {
        {mbLeft, 0, 10, 20, 1},
        {mbRight, ssShift, 399, 1, 2 + 4},
        {mbMiddle, ssCtrl | ssShift, 0, 299, 16 + 4 + 8},
    };
    s.glowna.SetMode(gisUserDefined);
    for (const Release& r : releases) {
        s.moduly.clear();
        s.glowna.OnMouseUp(&s.glowna, r.button, r.shift, r.x, r.y);
        ASSERT_FALSE(s.moduly.empty());
        EXPECT_EQ(s.moduly.front(), std::make_tuple(1125u, r.wParam, std::uint32_t(r.x) | (std::uint32_t(r.y) << 16)));
    }
    s.glowna.OnMouseDown(&s.glowna, mbLeft, ssCtrl | ssLeft, 5, 5);
    EXPECT_EQ(s.manager->StanKlawiszy, ssCtrl | ssLeft);
    // Over an empty map a move is not even recorded.
    s.glowna.OnMouseMove(&s.glowna, 0, 33, 44);
    EXPECT_EQ(s.manager->OstatniaPozycjaMyszy, QPoint());

    // Modes: the message carries the mode before and the one asked for;
    // zeros keep the selection kind and the operation.
    s.moduly.clear();
    s.manager->UstawTryb(gisZoom, 4, true, 3);
    s.manager->UstawTryb(gisDrag, 0, false, 0);
    EXPECT_EQ(s.moduly, (decltype(s.moduly){{1127, gisUserDefined, gisZoom}}));
    EXPECT_TRUE(s.manager->CzyTryb(gisDrag));
    EXPECT_EQ(s.manager->TrybZaznaczania, 4);
    EXPECT_EQ(s.manager->Operacja, 3);

    s.moduly.clear();
    s.glowna.OnEditorChange(&s.glowna);
    EXPECT_EQ(s.moduly, (decltype(s.moduly){{1131, 0, 0}}));

    s.manager->WysrodkujMape(GisPoint(10, 20));
    EXPECT_EQ(s.posty, (decltype(s.posty){{8, 3}}));
    EXPECT_TRUE(GisIsSamePoint(s.glowna.Center(), GisPoint(10, 20)));

    s.manager->UstawWidocznoscMapy(false);
    EXPECT_FALSE(s.glowna.isVisible());
}

TEST(MapManager, WheelZoomsAndTakesTheHoverLabelsOff)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", false);
    s.manager->ZaladujWarstwe(a, true);
    std::vector<bool> removals;
    s.manager->UsunEtykietyPodpowiedzi = [&](bool repaint) {
        removals.push_back(repaint);
        return true;
    };
    s.ShowRatio(1.00002);
    bool handled = false;
    s.glowna.OnMouseWheelDown(&s.glowna, 0, QPoint(10, 10), handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(s.glowna.PendingZoom(), 1.0);
    EXPECT_FALSE(s.manager->TimerPodpowiedzi().isActive());

    s.glowna.OnMouseWheelUp(&s.glowna, 0, QPoint(100, 100), handled);
    EXPECT_TRUE(handled);
    EXPECT_GT(s.glowna.PendingZoom(), 1.9);
    s.glowna.ZoomTimerStep();
    s.ShowRatio(s.glowna.GetZoom() / s.glowna.GetFullExtentZoom());
    handled = false;
    s.glowna.OnMouseWheelDown(&s.glowna, 0, QPoint(10, 10), handled);
    EXPECT_TRUE(handled);
    EXPECT_LT(s.glowna.PendingZoom(), 0.6);

    s.glowna.OnMouseLeave(&s.glowna);
    EXPECT_EQ(removals, (std::vector<bool>{false, false, false, true}));
}

TEST(MapManager, OverlaysArePaintedOverTheLayersOnly)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", false);
    s.manager->ZaladujWarstwe(a, true);
    std::vector<TGIS_Viewer::TGIS_PaintPhase> phases;
    s.manager->RysujNakladki = [&](TGIS_Viewer& v) {
        phases.push_back(v.PaintPhase());
        v.GetPaintGDI()->GetCanvas()->fillRect(QRect(0, 0, 5, 5), Qt::red);
    };
    s.glowna.PaintNow();
    ASSERT_FALSE(phases.empty());
    for (auto phase : phases)
        EXPECT_NE(phase, TGIS_Viewer::TGIS_PaintPhase::CachedLayers);
    const QImage* shown = s.glowna.ScreenImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pixelColor(2, 2), QColor(Qt::red));
}

TEST(MapManager, TheOverlayManagersDrawingReachesScreenAndExportButNotTheCache)
{
    Scene s;
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", false);
    s.manager->ZaladujWarstwe(a, true);
    TManagerWizualizacji wizualizacja;
    wizualizacja.UstawKontrolke(&s.glowna);
    s.manager->UstawManagerWizualizacji(&wizualizacja);
    // A thick line across the whole map, from its left to its right edge.
    const TGIS_Extent widok = s.glowna.GetVisibleExtent();
    auto linia = std::make_unique<TParametryLini>();
    linia->Poczatek = GisPoint(widok.XMin - 10, (widok.YMin + widok.YMax) / 2);
    linia->Koniec = GisPoint(widok.XMax + 10, (widok.YMin + widok.YMax) / 2);
    linia->KolorPoczatku = linia->KolorKonca = 0xFF00FF;
    linia->Szerokosc = 9;
    linia->Strzalki = 0;
    wizualizacja.WizualizacjaLini().Dodaj(std::move(linia));
    const auto fioletowe = [](const QImage& obraz) {
        int n = 0;
        for (int y = 0; y < obraz.height(); ++y)
            for (int x = 0; x < obraz.width(); ++x)
                n += obraz.pixelColor(x, y) == QColor(255, 0, 255);
        return n;
    };
    s.glowna.PaintNow();
    ASSERT_NE(s.glowna.ScreenImage(), nullptr);
    EXPECT_GT(fioletowe(*s.glowna.ScreenImage()), 9 * 300);

    // An image export draws the layers and the overlays in one go.
    const std::string png = s.dir.file("mapa.png");
    ASSERT_TRUE(s.glowna.ExportToImage(png, widok, 400, 300, 0, 0, 96));
    const QImage eksport(QString::fromStdString(png));
    ASSERT_FALSE(eksport.isNull());
    EXPECT_GT(fioletowe(eksport), 9 * 300);

    // Taken off and painted again: no trace is left in the cached map.
    wizualizacja.UsunLinie(false);
    s.glowna.PaintNow();
    EXPECT_EQ(fioletowe(*s.glowna.ScreenImage()), 0);
    s.manager->UstawManagerWizualizacji(nullptr);
    EXPECT_FALSE(s.manager->RysujNakladki);
}

TEST(MapManager, SavingALayerRenewsItsNavigatorCopy)
{
    Scene s;
    TWarstwaCollectionItem* other = s.MapLayer("Powiaty", true);
    TWarstwaCollectionItem* a = s.MapLayer("Gminy", true);
    s.manager->ZaladujWarstwe(a, false);
    s.manager->ZaladujWarstwe(other, true);
    EXPECT_EQ(s.manager->MalaMapa().IndeksWarstwy(a->PobierzWarstweNawigatora()), 0);

    // Unmodified: nothing to save, no question.
    EXPECT_TRUE(s.manager->ZapiszWarstwe(a, true));
    TGIS_LayerVector* gis = a->PobierzWarstweGIS();
    gis->GetShape(1)->MakeEditable()->SetField("NAZWA", Variant("Zgierz"));
    s.ui.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", false);
    EXPECT_FALSE(s.manager->ZapiszWarstwe(a, true));
    const std::string dbf = s.dir.file("Gminy.dbf");
    std::string out;
    testsupport::Run("ogrinfo -q -al " + ShellQuote(s.dir.file("Gminy.shp")), &out);
    EXPECT_EQ(out.find("Zgierz"), std::string::npos);

    const std::string name = a->PobierzWarstweNawigatora()->Name();
    s.glowna.SetMode(gisZoom);
    EXPECT_TRUE(s.manager->ZapiszWarstwe(a, false));
    EXPECT_TRUE(s.ui.WszystkiePytaniaZadane());
    EXPECT_TRUE(s.manager->CzyTryb(gisSelect));
    EXPECT_FALSE(gis->IsModified());
    testsupport::Run("ogrinfo -q -al " + ShellQuote(s.dir.file("Gminy.shp")), &out);
    EXPECT_NE(out.find("Zgierz"), std::string::npos);
    EXPECT_NE(out.find("Kutno"), std::string::npos);
    // The navigator reads the saved file through a new layer at the old
    // place, under the old name.
    TGIS_LayerVector* nav = a->PobierzWarstweNawigatora();
    EXPECT_EQ(s.manager->MalaMapa().IndeksWarstwy(nav), 0);
    EXPECT_EQ(nav->Name(), name);
    EXPECT_EQ(nav->GetShape(1)->GetField("NAZWA").AsString(), "Zgierz");
}

// The bytes of the file run through a buffer routine of the library.
void Transform(const TTransakcjeLibrary& library, const char* routine, const std::string& path)
{
    std::string bytes = testsupport::ReadFile(path);
    auto* proc = reinterpret_cast<TKodujBuforProc>(library.Export(routine));
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(proc(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, ""), TRANSAKCJE_OK);
    testsupport::WriteFile(path, bytes);
}

struct CipherScene : Scene {
    CipherScene() : library(GEVRA_TRANSAKCJE_PATH)
    {
        SetTransakcjeLibrary(&library);
        plain = WriteShapefile(dir, "plain");
        enciphered = WriteShapefile(dir, "szyfr");
        for (const char* ext : {".shp", ".shx", ".dbf"})
            Transform(library, "KodujBufor", dir.file(std::string("szyfr") + ext));
    }
    ~CipherScene() { SetTransakcjeLibrary(nullptr); }
    void Hook(TGIS_LayerSHP& layer)
    {
        layer.OnRead = manager->HakOdczytu();
        layer.OnWrite = manager->HakZapisu();
    }
    TTransakcjeLibrary library;
    std::string plain, enciphered;
};

std::vector<std::string> Records(TGIS_LayerVector& layer)
{
    std::vector<std::string> records;
    for (TGIS_Shape* shape = layer.FindFirst(GisMaxExtent()); shape; shape = layer.FindNext())
        records.push_back(shape->ExportToWKT() + " " + shape->GetField("ID").AsString() + " " +
                          shape->GetField("NAZWA").AsString());
    return records;
}

TEST(MapManager, CipherHooksReadAndWriteEncipheredMapFiles)
{
    CipherScene s;
    ASSERT_TRUE(s.library.Loaded()) << s.library.Error();
    TGIS_LayerSHP plain, hooked;
    plain.Path = s.plain;
    plain.Open();
    s.Hook(hooked);
    hooked.Path = s.enciphered;
    hooked.Open();
    ASSERT_EQ(Records(hooked), Records(plain));
    ASSERT_EQ(Records(plain).size(), 2u);

    // An edit written through the hooks: deciphered, the files are a
    // shapefile that GDAL reads with the edit, and the record not edited
    // reads as before.
    hooked.GetShape(2)->MakeEditable()->SetField("NAZWA", Variant("Kalisz"));
    hooked.SaveData();
    EXPECT_TRUE(s.ui.Komunikaty.empty());
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Transform(s.library, "DekodujBufor", s.dir.file(std::string("szyfr") + ext));
    std::string out, err;
    ASSERT_EQ(testsupport::Run("ogrinfo -q -al " + ShellQuote(s.enciphered), &out, &err), 0) << err;
    EXPECT_NE(out.find("Kalisz"), std::string::npos);
    EXPECT_NE(out.find("Lodz"), std::string::npos);
    EXPECT_EQ(out.find("Kutno"), std::string::npos);
    // The geometry file did not change: byte for byte the original's.
    EXPECT_EQ(testsupport::ReadFile(s.enciphered), testsupport::ReadFile(s.plain));
}

// The command's save of an enciphered layer: the files stay enciphered,
// deciphered they are byte for byte what a plain layer's save of the same
// edit writes, and the navigator reads them again through the hooks at
// its old place.
TEST(MapManager, SavingAnEncipheredLayerKeepsItEncipheredAndTheNavigatorReadsIt)
{
    CipherScene s;
    ASSERT_TRUE(s.library.Loaded()) << s.library.Error();
    // Read through the map's own source, which hooks an enciphered file.
    auto warstwa = [&](const char* nazwa) {
        TWarstwaCollectionItem* w = s.MapLayer(nazwa, true);
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->Zaladuj();
        return w;
    };
    TWarstwaCollectionItem* szyfr = warstwa("szyfr");
    TWarstwaCollectionItem* jawna = warstwa("plain");
    TWarstwaCollectionItem* inna = s.MapLayer("Powiaty", true);
    ASSERT_FALSE(szyfr->BladLadowania) << testing::PrintToString(s.ui.Teksty());
    for (TWarstwaCollectionItem* w : {szyfr, jawna})
        s.manager->ZaladujWarstwe(w, false);
    s.manager->ZaladujWarstwe(inna, true);
    const int indeks = s.manager->MalaMapa().IndeksWarstwy(szyfr->PobierzWarstweNawigatora());
    ASSERT_GE(indeks, 0) << testing::PrintToString(s.ui.Teksty());
    for (TWarstwaCollectionItem* w : {szyfr, jawna})
        w->PobierzWarstweGIS()->GetShape(2)->MakeEditable()->SetField("NAZWA", Variant("Kalisz"));
    for (TWarstwaCollectionItem* w : {szyfr, jawna})
        EXPECT_TRUE(s.manager->ZapiszWarstwe(w, false)) << w->GetNazwa();
    EXPECT_TRUE(s.ui.Komunikaty.empty());
    EXPECT_TRUE(PlikMapyZaszyfrowany(s.enciphered));

    // The navigator's new layer at the old place reads the enciphered file.
    auto* nawigator = dynamic_cast<TGIS_LayerSHP*>(szyfr->PobierzWarstweNawigatora());
    ASSERT_NE(nawigator, nullptr);
    EXPECT_EQ(s.manager->MalaMapa().IndeksWarstwy(nawigator), indeks);
    EXPECT_TRUE(nawigator->OnRead && nawigator->OnWrite);
    nawigator->Open();
    EXPECT_EQ(Records(*nawigator), Records(*jawna->PobierzWarstweGIS()));

    // Deciphered with the library, each file is the plain save's.
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        SCOPED_TRACE(ext);
        const std::string plik = s.dir.file(std::string("szyfr") + ext);
        Transform(s.library, "DekodujBufor", plik);
        std::string err;
        EXPECT_EQ(testsupport::Run("cmp " + ShellQuote(plik) + " " + ShellQuote(s.dir.file(std::string("plain") + ext)),
                                   nullptr, &err),
                  0)
            << err;
    }
}

TEST(MapManager, FailingCipherHooksFailTheOpenAndTheSaveAndKeepTheFiles)
{
    CipherScene s;
    {
        // Reading without the library: the open fails with the message.
        SetTransakcjeLibrary(nullptr);
        TGIS_LayerSHP hooked;
        s.Hook(hooked);
        hooked.Path = s.enciphered;
        EXPECT_THAT([&] { hooked.Open(); },
                    testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Wystąpił błąd podczas deszyfrowania")));
        EXPECT_EQ(s.ui.Teksty(), std::vector<std::string>{"Wystąpił błąd podczas deszyfrowania"});
    }
    // One box for each failed operation: the next one, after the event
    // loop ran, shows its own.
    QApplication::processEvents();
    s.ui.Komunikaty.clear();
    SetTransakcjeLibrary(&s.library);
    TGIS_LayerSHP hooked;
    s.Hook(hooked);
    hooked.Path = s.enciphered;
    hooked.Open();
    std::vector<std::string> before;
    for (const char* ext : {".shp", ".shx", ".dbf"})
        before.push_back(testsupport::ReadFile(s.dir.file(std::string("szyfr") + ext)));
    hooked.GetShape(1)->MakeEditable()->SetField("NAZWA", Variant("Kalisz"));
    // The library refuses the write (a count it cannot take): the save
    // fails and the files stay the old ones.
    hooked.OnWrite = [&](TGIS_StreamAbstract* sender, std::int32_t offset, void* buffer, std::int32_t) {
        s.manager->ZaszyfrujBufor(sender, offset, -1, buffer);
    };
    EXPECT_THAT([&] { hooked.SaveData(); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Wystąpił błąd podczas szyfrowania")));
    EXPECT_EQ(s.ui.Teksty(), std::vector<std::string>{"Wystąpił błąd podczas szyfrowania"});
    std::vector<std::string> after;
    for (const char* ext : {".shp", ".shx", ".dbf"})
        after.push_back(testsupport::ReadFile(s.dir.file(std::string("szyfr") + ext)));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(hooked.IsModified());
    QApplication::processEvents();

    // A library without the buffer routines fails both hooks.
    TTransakcjeLibrary other("libm.so.6");
    ASSERT_TRUE(other.Loaded()) << other.Error();
    SetTransakcjeLibrary(&other);
    char bytes[4] = {1, 2, 3, 4};
    EXPECT_THAT([&] { s.manager->OdszyfrujBufor(nullptr, 0, 4, bytes); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Wystąpił błąd podczas deszyfrowania")));
    QApplication::processEvents();
    EXPECT_THAT([&] { s.manager->ZaszyfrujBufor(nullptr, 0, 4, bytes); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Wystąpił błąd podczas szyfrowania")));
    EXPECT_EQ(s.ui.Teksty().size(), 3u);
}

TEST(MapManager, ReportsComeOnAndOffTheMapsWithTheirOwnLayer)
{
    Scene s;
    TRaportyCollection raporty;
    TRaportCollectionItem* r1 = raporty.DodajRaport();
    TRaportCollectionItem* r2 = raporty.DodajRaport();
    for (auto [raport, name] : {std::pair{r1, "Gminy"}, std::pair{r2, "Powiaty"}}) {
        TWarstwaCollectionItem* layer = s.MapLayer(name, true);
        layer->SetCollection(raport->GetWarstwy());
        layer->PobierzWarstweGIS()->Caption = name;
        layer->PobierzWarstweNawigatora()->Caption = std::string(name) + "-n";
        raport->GetWarstwaWlasna()->Caption = std::string("wlasna-") + name;
    }
    r1->KolorTla = 0x123456;
    r1->KolorZaznaczenia = 0x00FF00;
    r1->GruboscZaznaczenia = 250;
    s.manager->AktualnyRaportDrzewa = [&] { return r1; };

    s.manager->ZaladujRaport(r1);
    s.manager->ZaladujRaport(r2);
    s.manager->ZaladujRaport(nullptr);
    // Loading held the maps' repaints back and let them go again.
    EXPECT_FALSE(s.glowna.IsLocked());
    EXPECT_FALSE(s.nawigator.IsLocked());
    s.manager->OdbierzKomunikat(0);
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"Gminy", "Powiaty", "wlasna-Powiaty", "wlasna-Gminy", "T"}));
    EXPECT_EQ(s.Order(s.nawigator), (std::vector<std::string>{"Gminy-n", "Powiaty-n", "R"}));
    EXPECT_EQ(s.glowna.Color(), 0x123456u);
    EXPECT_EQ(s.glowna.SelectionColor, 0x00FF00u);
    EXPECT_EQ(s.glowna.SelectionWidth, 250);

    s.manager->PokazRaport(r1, &raporty);
    EXPECT_TRUE(r1->GetWarstwaWlasna()->Active);
    EXPECT_FALSE(r2->GetWarstwaWlasna()->Active);
    EXPECT_FALSE(r2->GetWarstwy()->PobierzWarstwe(0)->PobierzWarstweNawigatora()->Active);
    // A zoom change shows the current report for the new ratio.
    r1->UkryjWarstwy();
    s.ShowRatio(2);
    EXPECT_TRUE(r1->GetWarstwaWlasna()->Active);

    s.manager->BlokujWarstwyRaportu(r1, true);
    EXPECT_TRUE(r1->GetWarstwy()->PobierzWarstwe(0)->PobierzWarstweGIS()->IsLocked);
    s.manager->BlokujWarstwyRaportu(r1, false);
    EXPECT_FALSE(r1->GetWarstwy()->PobierzWarstwe(0)->PobierzWarstweGIS()->IsLocked);

    s.manager->WyladujRaport(r2);
    EXPECT_EQ(s.Order(s.glowna), (std::vector<std::string>{"Gminy", "wlasna-Gminy", "T"}));
    EXPECT_EQ(s.Order(s.nawigator), (std::vector<std::string>{"Gminy-n", "R"}));
    EXPECT_EQ(r2->GetWarstwaWlasna()->Viewer, nullptr);
    // Freeing a report afterwards leaves nothing behind on the maps.
    raporty.UsunRaport(r2);
    s.manager->WyladujRaport(r1);
    raporty.UsunRaport(r1);
    EXPECT_EQ(s.Order(s.glowna), std::vector<std::string>{"T"});
}


// "1:1" shows the current report whole: its layer the user switched off
// counts (the view does not jump when it comes back), while another
// report's layers, off because that report is not shown, stretch nothing.
TEST(MapManager, FullExtentIsTheShownReportsWithItsSwitchedOffLayer)
{
    Scene s;
    TRaportyCollection raporty;
    TRaportCollectionItem* r1 = raporty.DodajRaport();
    TRaportCollectionItem* r2 = raporty.DodajRaport();
    WriteShapefile(s.dir, "Wylaczona", 5000);
    WriteShapefile(s.dir, "Daleko", 10000000);
    for (auto [raport, name] :
         {std::pair{r1, "Blisko"}, std::pair{r1, "Wylaczona"}, std::pair{r2, "Daleko"}}) {
        TWarstwaCollectionItem* layer = s.MapLayer(name, false);
        layer->SetCollection(raport->GetWarstwy());
    }
    TRaportCollectionItem* aktualny = r1;
    s.manager->AktualnyRaportDrzewa = [&] { return aktualny; };
    s.manager->ZaladujRaport(r1);
    s.manager->ZaladujRaport(r2);
    const TGIS_Extent oba = GisExtent(0, 0, 6000, 750);
    for (bool wylaczona : {false, true}) {
        SCOPED_TRACE(wylaczona ? "a layer switched off" : "all layers on");
        s.manager->PokazRaport(r1, &raporty);
        r1->GetWarstwy()->ZnajdzWarstwe("Wylaczona")->PokazKsztalty(!wylaczona);
        ASSERT_FALSE(r2->GetWarstwy()->ZnajdzWarstwe("Daleko")->PobierzWarstweGIS()->Active);
        s.glowna.RecalcExtent();
        s.manager->Powieksz(2);
        EXPECT_TRUE(GisIsSameExtent(s.glowna.Extent(), oba))
            << s.glowna.Extent().XMin << " " << s.glowna.Extent().YMin << " " << s.glowna.Extent().XMax << " "
            << s.glowna.Extent().YMax;
        const TGIS_Extent widok = s.glowna.GetVisibleExtent();
        EXPECT_LT(widok.XMax - widok.XMin, 10000);
        EXPECT_GT(widok.XMax, 6000);
    }
    // The other report shown: its own layer is the extent.
    aktualny = r2;
    s.manager->PokazRaport(r2, &raporty);
    s.manager->Powieksz(2);
    EXPECT_TRUE(GisIsSameExtent(s.glowna.Extent(), GisExtent(10000000, 0, 10001000, 750)));
}

} // namespace
