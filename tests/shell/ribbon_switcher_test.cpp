/*
 * Checks which tabs, groups, controls and menu entries the ribbon shows for a selection mode and
 * the facts of the current layer. Most tests build a MainRibbon, set its warstwa and call
 * Switch(), which sets the mode and then applies it; the switcher asks for the layer facts through
 * a callback, so warstwa has to be set first. What is shown is read back as one space-separated
 * string and compared whole, so order and extra items count too. The last two tests route the
 * shell's log to a temporary file and detach it before the log object goes.
 */
#include "shell/ribbon_switcher.h"

#include "model/base/log.h"
#include "model/base/object_collection.h"
#include "ui_base/shell_log.h"

#include "ribbon_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>

namespace {

using uitest::MainRibbon;

// A layer drawn from a map file, with a kernel layer and the given kinds of shapes. The remaining
// facts keep their defaults, so a case differs from another only in what it names.
TCechyWarstwy MapLayer(bool points, bool lines, bool polygons)
{
    TCechyWarstwy c;
    c.zrodloMapa = true;
    c.maWarstweGIS = true;
    c.punkty = points;
    c.linie = lines;
    c.poligony = polygons;
    return c;
}

// A database layer without any visualisation: its kernel layer exists but
// holds no shapes of the layer's own.
TCechyWarstwy DatabaseLayer()
{
    // Unlike MapLayer() with three false arguments, this sets the database source and leaves the
    // map source unset; the import of fields depends on that difference.
    TCechyWarstwy c;
    c.zrodloBazaDanych = true;
    c.maWarstweGIS = true;
    return c;
}

// The tabs come from the mode and are then narrowed by the layer. A database layer without shapes
// shows this: in zoWarstwa the editor tab stays, while in zoObiektMapyBrak the same layer loses
// it.
TEST(RibbonSwitcherTest, TabsPerMode)
{
    const struct {
        // Kept as int because UstawTryb() takes a plain number, which also lets other tests pass
        // values outside the range.
        int mode;
        std::optional<TCechyWarstwy> layer;
        const char* tabs;
    } cases[] = {
        {zoBrak, std::nullopt, "Raport Pomoc"},
        {zoObiektMapy, std::nullopt, "Raport Pomoc"},
        {zoRaport, std::nullopt, "Raport Widok Warstwa Okna Analiza Pomoc"},
        {zoWarstwa, MapLayer(false, false, true), "Raport Widok Warstwa Pole Okna Edytor Analiza Pomoc"},
        {zoPodwarstwa, MapLayer(false, false, true), "Raport Widok Warstwa Podwarstwa Pole Okna Analiza Pomoc"},
        {zoObiektMapyBrak, MapLayer(false, false, true), "Raport Widok Warstwa Pole Okna Edytor Analiza Pomoc"},
        {zoObiektMapyJeden, MapLayer(true, false, false), "Raport Widok Warstwa Pole Okna Edytor Analiza Pomoc"},
        {zoObiektMapyWiele, MapLayer(false, true, false), "Raport Widok Warstwa Pole Okna Edytor Analiza Pomoc"},
        {zoObiektMapyEdycja, MapLayer(false, false, true), "Widok Pole Okna Edytor Pomoc"},
        // A layer without a kernel layer has no editor tab.
        {zoWarstwa, TCechyWarstwy{}, "Raport Widok Warstwa Pole Okna Analiza Pomoc"},
        {zoObiektMapyBrak, DatabaseLayer(), "Raport Widok Warstwa Pole Okna Analiza Pomoc"},
        {zoWarstwa, DatabaseLayer(), "Raport Widok Warstwa Pole Okna Edytor Analiza Pomoc"},
    };
    for (const auto& c : cases) {
        // A new ribbon for every case, so nothing hidden or shown by the previous mode can leak
        // into this one.
        MainRibbon r;
        // The fixture's callback returns this member at the time the switcher asks, so setting it
        // after Switch() would have no effect on what is shown.
        r.warstwa = c.layer;
        r.Switch(c.mode);
        EXPECT_EQ(r.ShownTabs(), c.tabs) << "mode " << c.mode;
        // The help tab offers the help and About commands and nothing else.
        EXPECT_EQ(r.ShownItems("dxBarManager_Pomoc"), "A_Pomoc A_OProgramie") << "mode " << c.mode;
    }
}

// Each row names either a tab or a group and lists what is shown in it. The readers give an empty
// string for a name they do not find, and no row expects an empty string, so a misspelt name fails
// instead of passing unnoticed.
TEST(RibbonSwitcherTest, GroupsAndControlsPerMode)
{
    // For the properties group the order is points, polygons, lines: points with polygons give the
    // fill menu, and adding lines gives the line menu. For inserts in the layer mode polygons come
    // before points, so the same points and polygons offer three area shapes and no A_WstawPunkt;
    // in zoObiektMapyBrak A_WstawPunkt is added at the end. A layer of lines alone has no insert
    // group.
    const struct {
        int mode;
        std::optional<TCechyWarstwy> layer;
        const char* what; // a tab (its shown groups) or a group (its shown controls)
        bool isTab;
        const char* expected;
    } cases[] = {
        // Nothing selected: only new and open, and closing the program.
        {zoBrak, std::nullopt, "RibbonTab_Raport", true, "dxBarManager_Raport dxBarManager1Bar2"},
        {zoBrak, std::nullopt, "dxBarManager_Raport", false, "A_RaportNowy A_RaportOtworz"},
        {zoRaport, std::nullopt, "dxBarManager_Raport", false,
         "A_RaportNowy A_RaportOtworz A_RaportZapisz A_RaportZapiszJako A_RaportZapiszZDanymi A_RaportZamknij "
         "dxBarEdit_RaportNazwa"},
        {zoRaport, std::nullopt, "dxBarManager_Wynik", false, "A_RaportExportDoJPG dxRibbonGalleryItem1"},
        // A report: no selection tools, only adding layers.
        {zoRaport, std::nullopt, "RibbonTab_Widok", true,
         "dxBarManager_Powiekszenie dxBarManager_Przesuwanie dxBarManager1Bar_Kolory"},
        {zoRaport, std::nullopt, "RibbonTab_Warstwa", true, "dxBar_WarstwaOgolnie"},
        {zoRaport, std::nullopt, "dxBar_WarstwaOgolnie", false, "A_DodajWarstwe"},
        {zoWarstwa, MapLayer(false, false, true), "RibbonTab_Widok", true,
         "dxBarManager_Powiekszenie dxBarManager_Przesuwanie dxBarManager_Zaznaczanie dxBarManager1Bar_Kolory"},
        // A sub-layer: only the colour of the sub-layer tab.
        {zoPodwarstwa, MapLayer(false, false, true), "RibbonTab_Podwarstwa", true, "dxBarManager_Ustawienia"},
        // A database layer without visualisation: the name only, and on the
        // editor tab only the layer operations.
        {zoWarstwa, DatabaseLayer(), "RibbonTab_Warstwa", true, "dxBar_WarstwaOgolnie dxBarManager_Wlasciwosci"},
        {zoWarstwa, DatabaseLayer(), "dxBarManager_Wlasciwosci", false, "dxBarEdit_WarstwaNazwa"},
        {zoWarstwa, DatabaseLayer(), "RibbonTab_Edytor", true, "dxBarManager_OperacjeWarstwa"},
        {zoWarstwa, DatabaseLayer(), "dxBarManager1Bar_Pola", false,
         "A_DodajPole A_EdytujPole A_UsunPole dxBarButton_OdswiezPole A_OdswiezWszytkiePola A_ImportPol"},
        {zoWarstwa, MapLayer(false, false, true), "dxBarManager1Bar_Pola", false,
         "A_DodajPole A_EdytujPole A_UsunPole dxBarButton_OdswiezPole A_OdswiezWszytkiePola"},
        // Rule W by the kinds of shapes, a later kind overriding an earlier.
        {zoWarstwa, MapLayer(true, false, false), "dxBarManager_Wlasciwosci", false,
         "dxBarEdit_WarstwaNazwa dxBSI_Symbol dxBSI_Obramowanie dxBSI_Widocznosc"},
        {zoWarstwa, MapLayer(false, false, true), "dxBarManager_Wlasciwosci", false,
         "dxBarEdit_WarstwaNazwa dxBSI_Wypenienie dxBSI_Obramowanie dxBSI_Widocznosc"},
        {zoWarstwa, MapLayer(true, false, true), "dxBarManager_Wlasciwosci", false,
         "dxBarEdit_WarstwaNazwa dxBSI_Wypenienie dxBSI_Obramowanie dxBSI_Widocznosc"},
        {zoWarstwa, MapLayer(true, true, true), "dxBarManager_Wlasciwosci", false,
         "dxBarEdit_WarstwaNazwa dxBSI_Linia dxBSI_Obramowanie dxBSI_Widocznosc"},
        {zoWarstwa, MapLayer(true, true, true), "RibbonTab_Warstwa", true,
         "dxBar_WarstwaOgolnie dxBarManager_Wlasciwosci dxBarManager_Etykiety dxBarManager_Grupowanie"},
        // Rule E in the layer mode: the first kind of shape decides inserts.
        {zoWarstwa, MapLayer(true, false, true), "dxBarManager_NowyObiekt", false,
         "A_WstawProstokat A_WstawKolo A_WstawWielokat"},
        {zoWarstwa, MapLayer(true, false, false), "dxBarManager_NowyObiekt", false, "A_WstawPunkt"},
        {zoWarstwa, MapLayer(false, true, false), "RibbonTab_Edytor", true,
         "dxBarManager_Edycja dxBarManager_Atrybuty dxBarManager_OperacjeWarstwa"},
        {zoWarstwa, MapLayer(true, false, true), "dxBarManager_Edycja", false,
         "A_EdytujObiekt A_PodzielObiekt A_PolaczObiekty A_PrzytnijObiekty A_CzescWspolna A_RoznicaSymetryczna"},
        // ... and in the map modes both kinds count, and deleting needs a selection.
        {zoObiektMapyBrak, MapLayer(true, false, true), "dxBarManager_NowyObiekt", false,
         "A_WstawProstokat A_WstawKolo A_WstawWielokat A_WstawPunkt"},
        {zoObiektMapyJeden, MapLayer(true, false, false), "dxBarManager_Edycja", false, "A_EdytujObiekt A_UsunObiekt"},
        {zoObiektMapyWiele, MapLayer(false, false, true), "dxBarManager_Edycja", false,
         "A_EdytujObiekt A_UsunObiekt A_PodzielObiekt A_PolaczObiekty A_PrzytnijObiekty A_CzescWspolna "
         "A_RoznicaSymetryczna"},
        {zoObiektMapyBrak, MapLayer(false, false, true), "RibbonTab_Edytor", true,
         "dxBarManager_Edycja dxBarManager_Atrybuty dxBarManager_NowyObiekt dxBarManager_OperacjeWarstwa"},
        // Editing: finish, attributes, undo and the layer operations.
        {zoObiektMapyEdycja, MapLayer(false, false, true), "RibbonTab_Edytor", true,
         "dxBarManager_Edycja dxBarManager_Atrybuty dxBarManager_OperacjeObiekt dxBarManager_OperacjeWarstwa"},
        {zoObiektMapyEdycja, MapLayer(false, false, true), "dxBarManager_Edycja", false, "A_ZakonczEdycje"},
        {zoObiektMapyEdycja, MapLayer(false, false, true), "dxBarManager_OperacjeObiekt", false, "A_Cofnij A_Przywroc"},
        {zoRaport, std::nullopt, "dxBarManager_Okna", false,
         "A_PokazMinimape A_PokazDrzewo A_PokazOknoDanych A_PokazLegende"},
    };
    for (const auto& c : cases) {
        MainRibbon r;
        r.warstwa = c.layer;
        r.Switch(c.mode);
        // The flag picks the reader, since the name alone does not tell a tab from a group.
        EXPECT_EQ(c.isTab ? r.ShownGroups(c.what) : r.ShownItems(c.what), c.expected)
            << "mode " << c.mode << ", " << c.what;
    }
}

// A_ImportPol is offered for a report, even though no layer is given, and for a database layer in
// the layer, sub-layer and one-object modes tested here. A map-file layer does not get it, and
// neither does the state with nothing selected.
TEST(RibbonSwitcherTest, ImportOfFieldsFollowsTheDataSource)
{
    const struct {
        int mode;
        std::optional<TCechyWarstwy> layer;
        bool shown;
    } cases[] = {
        {zoBrak, std::nullopt, false},
        {zoRaport, std::nullopt, true},
        {zoWarstwa, DatabaseLayer(), true},
        {zoWarstwa, MapLayer(true, false, false), false},
        {zoPodwarstwa, DatabaseLayer(), true},
        {zoObiektMapyJeden, DatabaseLayer(), true},
        {zoObiektMapyEdycja, MapLayer(true, false, false), false},
    };
    for (const auto& c : cases) {
        MainRibbon r;
        r.warstwa = c.layer;
        r.Switch(c.mode);
        // Shown() looks for a ribbon control of that name first and falls back to the action's own
        // visibility if there is none.
        EXPECT_EQ(r.Shown("A_ImportPol"), c.shown) << "mode " << c.mode;
    }
}

// The marker and the fill menu draw on shared entries, and the layer's symbol facts decide which
// are offered. A font symbol brings the glyph gallery and rotation to both; in the marker menu it
// also removes the pattern, while in the fill menu the pattern stays and size and spacing join it.
TEST(RibbonSwitcherTest, MarkerAndFillMenus)
{
    // Starts from a layer of points and sets only the four symbol facts. The marker case with a
    // picture sets symbolObrazka, the fill case maBitmape, as the two menus are tested with
    // different facts.
    auto layer = [](bool font, bool picture, bool bitmap, bool symbol) {
        TCechyWarstwy c = MapLayer(true, false, false);
        c.symbolCzcionki = font;
        c.symbolObrazka = picture;
        c.maBitmape = bitmap;
        c.maSymbol = symbol;
        return c;
    };
    const struct {
        TCechyWarstwy layer;
        // Chooses the menu under test: true for the fill menu, false for the marker menu.
        bool fill;
        const char* entries;
    } cases[] = {
        {layer(false, false, false, false), false,
         "dxBarSeparatorSymbolOgolne dxBarColorCombo_SymbolKolor dxBarSpinEdit_SymbolWielkosc "
         "dxBarSeparatorSymbolSymbol dxBarImageCombo_SymbolSymbol dxBarImageCombo_SymbolWypelnienie "
         "dxBarSeparatorSymbolObrazek cxBarEditItem_SymbolObrazek dxBarSeparatorSymbolCzcionka "
         "cxBarEditItem_SymbolCzcionka"},
        {layer(true, false, false, true), false,
         "dxBarSeparatorSymbolOgolne dxBarColorCombo_SymbolKolor dxBarSpinEdit_SymbolWielkosc "
         "dxBarSeparatorSymbolSymbol dxBarImageCombo_SymbolSymbol dxBarSeparatorSymbolObrazek "
         "cxBarEditItem_SymbolObrazek dxBarSeparatorSymbolCzcionka cxBarEditItem_SymbolCzcionka "
         "dxRibbonGalleryItem_SymbolZnaki dxBarSpinEdit_SymbolRotacja"},
        // A picture hides colour, pattern, glyphs and rotation in the marker menu ...
        {layer(false, true, false, true), false,
         "dxBarSeparatorSymbolOgolne dxBarSpinEdit_SymbolWielkosc dxBarSeparatorSymbolSymbol "
         "dxBarImageCombo_SymbolSymbol dxBarSeparatorSymbolObrazek cxBarEditItem_SymbolObrazek "
         "cxBarEditItem_SymbolWypelnijObrazkiem dxBarSeparatorSymbolCzcionka cxBarEditItem_SymbolCzcionka"},
        // ... and only the colour in the fill menu.
        {layer(false, false, true, false), true,
         "dxBarSeparatorSymbolOgolne dxBarImageCombo_SymbolWypelnienie dxBarSeparatorSymbolObrazek "
         "cxBarEditItem_SymbolObrazek cxBarEditItem_SymbolWypelnijObrazkiem dxBarSeparatorSymbolCzcionka "
         "cxBarEditItem_SymbolCzcionka"},
        {layer(true, false, false, true), true,
         "dxBarSeparatorSymbolOgolne dxBarColorCombo_SymbolKolor dxBarImageCombo_SymbolWypelnienie "
         "dxBarSpinEdit_WypelnienieWielkosc dxBarSpinEdit_WypelnienieOdstep dxBarSeparatorSymbolObrazek "
         "cxBarEditItem_SymbolObrazek dxBarSeparatorSymbolCzcionka cxBarEditItem_SymbolCzcionka "
         "dxRibbonGalleryItem_SymbolZnaki dxBarSpinEdit_SymbolRotacja"},
    };
    for (const auto& c : cases) {
        MainRibbon r;
        // The menu methods are called directly, without Switch(), so the entries follow from the
        // facts passed in and not from a mode or from r.warstwa.
        if (c.fill)
            r.switcher->UstawMenuWypelnienia(c.layer);
        else
            r.switcher->UstawMenuZnacznika(c.layer);
        const char* menu = c.fill ? "dxBSI_Wypenienie" : "dxBSI_Symbol";
        // If the fill menu lists no entries of its own, the reader takes those of dxBSI_Symbol
        // when both have the same Menu(), and keeps only the ones linked into the menu asked for.
        // Without that filter an entry offered only for markers would be counted for the fill too.
        EXPECT_EQ(r.ShownEntries(menu), c.entries) << menu;
        // Marker, fill and line menus exclude one another: setting one up must hide the other two.
        EXPECT_TRUE(r.Shown(menu));
        EXPECT_FALSE(r.Shown(c.fill ? "dxBSI_Symbol" : "dxBSI_Wypenienie"));
        EXPECT_FALSE(r.Shown("dxBSI_Linia"));
    }
}

// Switching modes changes which tabs are shown, and the user must not be thrown off the editor tab
// while it is still shown after the switch.
TEST(RibbonSwitcherTest, EditorTabStaysActiveAcrossTheSwitch)
{
    MainRibbon r;
    r.warstwa = MapLayer(false, false, true);
    r.Switch(zoWarstwa);
    RibbonTab* edytor = r.ribbon->FindTab("RibbonTab_Edytor");
    r.ribbon->SetActiveTab(edytor);
    // Makes sure the starting point holds; otherwise the checks below would compare against a tab
    // that was never active.
    ASSERT_EQ(r.ribbon->ActiveTab(), edytor);
    r.Switch(zoObiektMapyJeden);
    EXPECT_EQ(r.ribbon->ActiveTab(), edytor);
    // A second switch in a row, so the active tab has to survive more than one change of mode.
    r.Switch(zoObiektMapyWiele);
    EXPECT_EQ(r.ribbon->ActiveTab(), edytor);

    // Not active before, not made active.
    RibbonTab* widok = r.ribbon->FindTab("RibbonTab_Widok");
    r.ribbon->SetActiveTab(widok);
    // The view tab is shown in this mode as well, so there is no reason to leave it, and the
    // editor tab must not take over just because it is available.
    r.Switch(zoObiektMapyBrak);
    EXPECT_EQ(r.ribbon->ActiveTab(), widok);
}

// Visibility is settled from the inside out: a group without shown controls is hidden, and a tab
// without shown groups goes with it.
TEST(RibbonSwitcherTest, EmptyGroupsAndTabsCollapse)
{
    MainRibbon r;
    // Every command of the analysis tab hidden from outside the tables (as
    // a plug-in host's hook may): the tab goes although its column says shown.
    r.switcher->UstawPrzyciskiModulow([&](t_ZaznaczaneObiekty) {
        // The hook runs as part of the switch and before the empty groups are collapsed. If it ran
        // after, the two groups and their tab would stay on the ribbon with nothing in them.
        for (const RibbonGroup* g :
             {r.ribbon->FindGroup("dxBarManager_Analiza_Ranking"), r.ribbon->FindGroup("dxBarManager_Analiza_Strefa")})
            for (RibbonItem* i : g->Items())
                i->SetShown(false);
    });
    r.Switch(zoRaport);
    EXPECT_EQ(r.ShownGroups("dxRibbonTab_Analiza"), "");
    // The same list as for a report in the test of the tabs, less Analiza.
    EXPECT_EQ(r.ShownTabs(), "Raport Widok Warstwa Okna Pomoc");

    // The collapse step alone never shows a group again.
    r.ribbon->FindItem("A_DodajRanking")->SetShown(true);
    // The step only hides. One control is shown again here, yet its group and tab stay hidden.
    TManagerFunkcji::UkryjPusteGrupy(*r.ribbon);
    EXPECT_FALSE(r.ribbon->FindGroup("dxBarManager_Analiza_Ranking")->IsShown());
    EXPECT_FALSE(r.ribbon->FindTab("dxRibbonTab_Analiza")->IsShown());
}

// UstawTryb() sets the mode and may drop the object; PokazFunkcje() stores the object and applies
// the mode. The two pieces of state are checked after each call separately.
TEST(RibbonSwitcherTest, ModeAndObject)
{
    MainRibbon r;
    // Plain collection items are enough, since only their addresses are compared.
    TObjectCollectionItem report;
    TObjectCollectionItem layer;
    int hostCalls = 0;
    t_ZaznaczaneObiekty hostMode = zoBrak;
    r.switcher->UstawPrzyciskiModulow([&](t_ZaznaczaneObiekty m) {
        ++hostCalls;
        hostMode = m;
    });
    EXPECT_EQ(r.switcher->Tryb(), zoBrak);
    r.Switch(zoRaport, &report);
    EXPECT_EQ(r.switcher->AktualnyObiekt(), &report);
    // Switch() makes two calls, but the hook is run once, and it already receives the new mode.
    EXPECT_EQ(hostCalls, 1);
    EXPECT_EQ(hostMode, zoRaport);
    // The same mode keeps the object; another forgets it.
    r.switcher->UstawTryb(zoRaport);
    EXPECT_EQ(r.switcher->AktualnyObiekt(), &report);
    r.switcher->UstawTryb(zoWarstwa);
    // An object chosen under one mode has no meaning under another: after zoWarstwa is set, the
    // report must not be taken for a layer. The object stays null until the next PokazFunkcje().
    EXPECT_EQ(r.switcher->AktualnyObiekt(), nullptr);
    r.switcher->PokazFunkcje(&layer);
    EXPECT_EQ(r.switcher->AktualnyObiekt(), &layer);
}

TEST(RibbonSwitcherTest, BadInputIsLoggedAndSurvived)
{
    // Declared before the log so that it is destroyed after it: the directory outlives the log
    // that writes into it.
    testsupport::TempDir dir;
    TLog log;
    log.CreateLogFile(dir.path().string());
    // The shell keeps this pointer beyond the test, while the log is a local object. It has to be
    // set back to null before the log is destroyed, and no ASSERT may stand in between, since it
    // would leave the test early and skip that.
    UstawLogPowloki(&log);

    MainRibbon r;
    r.Switch(zoRaport);
    // Values on both sides of the valid range. A rejected mode leaves the last good one in force,
    // so Tryb() still gives zoRaport after each.
    for (int bad : {9, -1, 255}) {
        r.switcher->UstawTryb(bad);
        EXPECT_EQ(r.switcher->Tryb(), zoRaport);
    }
    // A layer mode without a layer is applied as a layer without a map.
    r.warstwa.reset();
    r.Switch(zoWarstwa);
    // Only the name can be edited, the same result as for a database layer without a
    // visualisation.
    EXPECT_EQ(r.ShownItems("dxBarManager_Wlasciwosci"), "dxBarEdit_WarstwaNazwa");
    UstawLogPowloki(nullptr);

    // The log object is still alive here, so the messages must have reached the file without
    // waiting for it to be destroyed. The 2 in the last text is the number of zoWarstwa, the mode
    // applied without a layer.
    const std::string text = testsupport::ReadFile(log.GetFileName());
    for (const char* needle : {"tryb 9 spoza", "tryb -1 spoza", "tryb 255 spoza", "tryb 2 bez warstwy"})
        EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
}

// A command the program does not know costs only its own control: the rest of the ribbon is built
// and can still be switched. The parts are put together by hand because MainRibbon looks up every
// command in the full list.
TEST(RibbonSwitcherTest, MissingCommandsAreLoggedAndTheRestIsBuilt)
{
    testsupport::TempDir dir;
    TLog log;
    log.CreateLogFile(dir.path().string());
    UstawLogPowloki(&log);

    uitest::EnsureApp();
    // The order of these locals matters on the way out: the switcher goes first, then the ribbon,
    // then the actions and their owner, so nothing is left referring to a destroyed object.
    QObject owner;
    TListaAkcji akcje(&owner);
    Ribbon ribbon;
    // The program knows no A_RaportZapisz and no A_Cofnij.
    ZbudujWstazkeGlowna(
        ribbon, [&](const QString& n) { return n == "A_RaportZapisz" || n == "A_Cofnij" ? nullptr : akcje.Akcja(n); });
    EXPECT_EQ(ribbon.FindItem("A_RaportZapisz"), nullptr);
    EXPECT_NE(ribbon.FindItem("A_RaportZapiszJako"), nullptr);
    // All nine tabs are there, the eight shown for a sub-layer and the editor tab; a missing
    // command does not remove the tab it belongs to.
    EXPECT_EQ(ribbon.TabCount(), 9);

    // This lookup withholds only A_Cofnij. The callback gives no layer facts, so the editing mode
    // is also applied without a layer.
    TManagerFunkcji switcher(
        ribbon, [&](const QString& n) { return n == "A_Cofnij" ? nullptr : akcje.Akcja(n); },
        [](TPersistent*, t_ZaznaczaneObiekty) { return std::optional<TCechyWarstwy>(); });
    // The editing mode is chosen because its editor tab uses A_Cofnij, so the switcher meets the
    // missing element.
    switcher.UstawTryb(zoObiektMapyEdycja);
    switcher.PokazFunkcje(nullptr);
    // Repeated on purpose: the second pass meets the same gap again and must stay silent about it.
    switcher.PokazFunkcje(nullptr);
    EXPECT_TRUE(ribbon.FindTab("RibbonTab_Edytor")->IsShown());
    UstawLogPowloki(nullptr);

    const std::string text = testsupport::ReadFile(log.GetFileName());
    // The closing quote belongs to the search text, so a message about A_RaportZapiszJako would
    // not match.
    EXPECT_NE(text.find("\"A_RaportZapisz\", k"), std::string::npos) << text;
    // The switcher names the missing element once, however often it switches.
    const auto first = text.find("brak elementu \"A_Cofnij\"");
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character past the first hit, so any second message would be found.
    EXPECT_EQ(text.find("brak elementu \"A_Cofnij\"", first + 1), std::string::npos);
}

} // namespace
