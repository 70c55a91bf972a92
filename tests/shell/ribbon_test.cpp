/*
 * Builds ribbons and drives them through synthesised clicks, triggered actions and pop-up menus,
 * then reads back what the widgets, actions and signals report. Tests of the program's own layout
 * use the MainRibbon fixture, which joins the ribbon to its commands and its switcher; the others
 * build a small Ribbon with one tab and one group, so that one control stands alone. Control runs
 * from a click on a button to the bound QAction or the item's signal, which a QSignalSpy counts.
 * Tests that install Polish texts put the English ones back at the end, because those texts are
 * shared beyond one ribbon.
 */
#include "shell/ribbon.h"

#include "shell/localisation.h"
#include "shell/ribbon_switcher.h"

#include "ribbon_fixture.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

namespace {

using uitest::MainRibbon;

// The holder the menu shows for an entry.
QAction* MenuAction(QMenu* menu, const char* name)
{
    // The search goes by object name, not by text, so it does not depend on the language set.
    // Hidden entries are found too, since actions() lists them whether or not they are visible;
    // the shared-menu test relies on that.
    for (QAction* a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TEST(RibbonTest, LayoutOfTheMainWindow)
{
    MainRibbon r;
    // Fatal on purpose: the loop below asks for TabAt(0) to TabAt(8) and dereferences each result,
    // so a shorter ribbon has to stop the test here.
    ASSERT_EQ(r.ribbon->TabCount(), 9);
    std::string captions;
    // Joining the captions with "|" lets one comparison check both wording and order, and a
    // failure prints the whole row.
    for (int i = 0; i < r.ribbon->TabCount(); ++i)
        captions += r.ribbon->TabBar()->tabText(i).toStdString() + "|";
    EXPECT_EQ(captions, "Raport|Widok|Warstwa|Podwarstwa|Pole|Okna|Edytor|Analiza|Pomoc|");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.ribbon->TabAt(i)->Name(), kZakladkiWstazki[i]);

    // Groups of a tab in order, with their captions.
    std::string groups;
    for (const RibbonGroup* g : r.ribbon->FindTab("RibbonTab_Edytor")->Groups())
        groups += g->Caption().toStdString() + "|";
    EXPECT_EQ(groups, "Edycja|Atrybuty|Nowy obiekt|Operacje na obiekcie|Operacje na warstwie|");

    // Buttons are bound to the program's commands and show their captions.
    const RibbonItem* nowy = r.ribbon->FindItem("A_RaportNowy");
    ASSERT_NE(nowy, nullptr);
    EXPECT_EQ(nowy->Action(), r.akcje->Akcja("A_RaportNowy"));
    EXPECT_EQ(nowy->Button()->text(), "Nowy");
    EXPECT_EQ(r.ribbon->FindItem("dxBarLargeButton_ZakonczProgram")->Button()->text(), "Zakończ program");
    EXPECT_EQ(r.ribbon->FindItem("dxRibbonGalleryItem1")->Action(), r.akcje->Akcja("A_RaportDrukuj"));
    // The four commands hidden in the form are not on show.
    for (const char* hidden : {"A_Opcje", "A_ZarzadzanieDodatkami", "A_Pomoc", "A_PokazFiltr"})
        EXPECT_FALSE(r.Shown(hidden)) << hidden;
    EXPECT_EQ(r.akcje->Akcja("A_RaportZapiszJako")->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(r.akcje->Akcja("A_OProgramie")->shortcut(), QKeySequence("F1"));
    EXPECT_TRUE(r.akcje->Akcja("A_PokazDrzewo")->isCheckable());
}

TEST(RibbonTest, ClickingALargeButtonTriggersItsCommand)
{
    MainRibbon r;
    // The click is aimed at the middle of the button, so the ribbon needs a size and has to be
    // shown before its buttons have a place to hit.
    r.ribbon->resize(1200, 140);
    r.ribbon->show();
    // The spy sits on the command and not on the button, so a count of 1 shows that the click
    // travelled through the binding.
    QSignalSpy spy(r.akcje->Akcja("A_RaportOtworz"), &QAction::triggered);
    QTest::mouseClick(r.ribbon->FindItem("A_RaportOtworz")->Button(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);

    // A disabled command does not run.
    r.akcje->Akcja("A_RaportOtworz")->setEnabled(false);
    QTest::mouseClick(r.ribbon->FindItem("A_RaportOtworz")->Button(), Qt::LeftButton);
    // The spy keeps counting over the whole test: still 1 means that the second click added
    // nothing.
    EXPECT_EQ(spy.count(), 1);
}

TEST(RibbonTest, HiddenCommandHidesItsButtonAndTheGroupWhenLast)
{
    MainRibbon r;
    r.ribbon->resize(1200, 140);
    r.ribbon->show();
    RibbonItem* cofnij = r.ribbon->FindItem("A_Cofnij");
    RibbonItem* przywroc = r.ribbon->FindItem("A_Przywroc");
    r.akcje->Akcja("A_Cofnij")->setVisible(false);
    // isHidden() reads the button's own flag. isVisible() would also be false for a button on a
    // tab that is not the current one, and so could not tell the two cases apart.
    EXPECT_TRUE(cofnij->Button()->isHidden());
    EXPECT_FALSE(przywroc->Button()->isHidden());
    // Hiding a command hides its button at once, but a group is judged again when this call runs.
    // Here A_Przywroc is still on show, so the group has to stay; once that one is hidden too, the
    // second call collapses it.
    TManagerFunkcji::UkryjPusteGrupy(*r.ribbon);
    EXPECT_TRUE(r.ribbon->FindGroup("dxBarManager_OperacjeObiekt")->IsShown());

    r.akcje->Akcja("A_Przywroc")->setVisible(false);
    TManagerFunkcji::UkryjPusteGrupy(*r.ribbon);
    RibbonGroup* group = r.ribbon->FindGroup("dxBarManager_OperacjeObiekt");
    EXPECT_FALSE(group->IsShown());
    EXPECT_TRUE(group->isHidden());

    // Showing the command again shows its button, not the collapsed group.
    r.akcje->Akcja("A_Przywroc")->setVisible(true);
    EXPECT_FALSE(przywroc->Button()->isHidden());
    EXPECT_TRUE(group->isHidden());
}

TEST(RibbonTest, GalleryReportsThePickedItem)
{
    // Qt needs an application object before the first widget is made, and this test has no
    // MainRibbon to see to it.
    uitest::EnsureApp();
    Ribbon ribbon;
    RibbonGroup* group = ribbon.AddTab("T", "Tab")->AddGroup("G", "Grupa");
    RibbonItem* item = group->AddItem(RibbonItemKind::Gallery, "Galeria", "Drukuj");
    RibbonGallery* gallery = item->GalleryPanel();
    ASSERT_NE(gallery, nullptr);
    // AddGroup returns the group's index. The same number is passed to ItemButton and comes back
    // as the first argument of ItemClicked, with the item's index as the second.
    const int hidden = gallery->AddGroup("", false);
    const int maps = gallery->AddGroup("Mapa");
    gallery->AddItem(hidden, "inny");
    for (int i = 0; i < 10; ++i)
        gallery->AddItem(maps, QString("mapa %1").arg(i));
    ribbon.show();

    QSignalSpy spy(gallery, &RibbonGallery::ItemClicked);
    QTest::mouseClick(gallery->ItemButton(maps, 7), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), maps);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 7);
    EXPECT_EQ(gallery->SelectedGroup(), maps);
    EXPECT_EQ(gallery->SelectedIndex(), 7);
    // Selection is exclusive across groups, not just within one: picking from the other group has
    // to uncheck item 7 of the maps.
    QTest::mouseClick(gallery->ItemButton(hidden, 0), Qt::LeftButton);
    EXPECT_EQ(spy.at(1).at(0).toInt(), hidden);
    EXPECT_FALSE(gallery->ItemButton(maps, 7)->isChecked());
    // Ten items have the indexes 0 to 9, so 10 is the first one past the end and has to give null.
    EXPECT_EQ(gallery->ItemButton(maps, 10), nullptr);
}

TEST(RibbonTest, SharedMenuOffersEachSubMenuItsOwnEntries)
{
    MainRibbon r;
    r.ribbon->resize(1200, 140);
    r.ribbon->show();
    r.ribbon->SetActiveTab(r.ribbon->FindTab("RibbonTab_Warstwa"));
    RibbonItem* znacznik = r.ribbon->FindItem("dxBSI_Symbol");
    RibbonItem* wypelnienie = r.ribbon->FindItem("dxBSI_Wypenienie");
    // Both sub-menus hold the same QMenu object. Which entries it offers therefore depends on the
    // item that opened it, and the Opening signal of that item alone has to fire.
    ASSERT_EQ(znacznik->Menu(), wypelnienie->Menu());
    QMenu* menu = znacznik->Menu();
    QSignalSpy opensZnacznik(znacznik, &RibbonItem::Opening);
    QSignalSpy opensWypelnienie(wypelnienie, &RibbonItem::Opening);

    QTest::mouseClick(znacznik->Button(), Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(opensZnacznik.count(), 1);
    EXPECT_EQ(opensWypelnienie.count(), 0);
    EXPECT_TRUE(MenuAction(menu, "dxBarSpinEdit_SymbolWielkosc")->isVisible());
    EXPECT_FALSE(MenuAction(menu, "dxBarSpinEdit_WypelnienieOdstep")->isVisible());
    // The menu is closed before the next click, since an open pop-up takes the mouse input meant
    // for other widgets.
    menu->close();

    QTest::mouseClick(wypelnienie->Button(), Qt::LeftButton);
    EXPECT_EQ(opensWypelnienie.count(), 1);
    EXPECT_EQ(opensZnacznik.count(), 1);
    EXPECT_FALSE(MenuAction(menu, "dxBarSpinEdit_SymbolWielkosc")->isVisible());
    EXPECT_TRUE(MenuAction(menu, "dxBarSpinEdit_WypelnienieOdstep")->isVisible());
    // A control hidden by the switcher leaves the open menu at once.
    r.ribbon->FindItem("dxBarImageCombo_SymbolWypelnienie")->SetShown(false);
    EXPECT_FALSE(MenuAction(menu, "dxBarImageCombo_SymbolWypelnienie")->isVisible());
    menu->close();

    // With the other sub-menu hidden, the shared menu's entries still work.
    znacznik->SetShown(false);
    QTest::mouseClick(wypelnienie->Button(), Qt::LeftButton);
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_TRUE(r.ribbon->FindItem("dxBarSpinEdit_WypelnienieOdstep")->SpinBox()->isEnabled());
    menu->close();
}

TEST(RibbonTest, PluginHostRegistration)
{
    MainRibbon r;
    // New tabs go before the last one; groups and buttons join at the end.
    QAction command("Moja funkcja");
    // With nine tabs the insertion index is 8: the new tab takes that place and the help tab moves
    // from 8 to 9.
    RibbonTab* tab = r.ribbon->InsertTab(r.ribbon->TabCount() - 1, "Modul1", "Moduły");
    RibbonGroup* group = tab->AddGroup("Modul1Grupa", "Narzędzia");
    RibbonItem* button = group->AddItem(RibbonItemKind::LargeButton, "Modul1Przycisk", "", &command);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(r.ribbon->TabAt(8), tab);
    EXPECT_EQ(r.ribbon->TabAt(9)->Name(), "RibbonTab_Pomoc");
    EXPECT_EQ(r.ribbon->TabBar()->tabText(8), "Moduły");
    RibbonItem* analiza = r.ribbon->FindGroup("dxBarManager_Analiza_Ranking")
                              ->AddItem(RibbonItemKind::LargeButton, "Modul1Ranking", "", &command);
    ASSERT_NE(analiza, nullptr);
    // Names are unique across the ribbon.
    EXPECT_EQ(group->AddItem(RibbonItemKind::LargeButton, "A_RaportNowy", "", &command), nullptr);
    EXPECT_EQ(r.ribbon->InsertTab(0, "RibbonTab_Raport", "x"), nullptr);

    r.ribbon->FindGroup("dxBarManager_Analiza_Ranking")->RemoveItem(analiza);
    EXPECT_EQ(r.ribbon->FindItem("Modul1Ranking"), nullptr);
    // Removing a tab takes its groups and items along, so their names can no longer be found. Both
    // buttons bound to the local command are thus gone before that command is destroyed.
    r.ribbon->RemoveTab(tab);
    EXPECT_EQ(r.ribbon->TabCount(), 9);
    EXPECT_EQ(r.ribbon->FindGroup("Modul1Grupa"), nullptr);
    EXPECT_EQ(r.ribbon->FindItem("Modul1Przycisk"), nullptr);
    EXPECT_EQ(r.ribbon->TabBar()->tabText(8), "Pomoc");
    // The switcher still runs over the ribbon as it is now.
    r.Switch(zoRaport);
    EXPECT_EQ(r.ShownTabs(), "Raport Widok Warstwa Okna Analiza Pomoc");
}

TEST(RibbonTest, ColourListUsesTheProgramsColourNames)
{
    uitest::EnsureApp();
    Ribbon ribbon;
    RibbonItem* item =
        ribbon.AddTab("T", "Tab")->AddGroup("G", "Grupa")->AddItem(RibbonItemKind::ColorCombo, "Kolor", "Kolor tła");
    RibbonColorButton* colour = item->ColorButton();
    ASSERT_NE(colour, nullptr);
    UstawNazwyKolorow();
    // The signal is emitted by hand, as Qt does just before a menu shows, and the entries are read
    // after it. The colour names were set before it, so the list carries the Polish ones.
    emit colour->Menu()->aboutToShow();
    const QList<QAction*> entries = colour->Menu()->actions();
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries[0]->text(), "Czarny");
    EXPECT_EQ(entries[11]->text(), "Żółty");
    QSignalSpy spy(colour, &RibbonColorButton::ColorChosen);
    entries[9]->trigger();
    ASSERT_EQ(spy.count(), 1);
    // Colours keep red in the lowest byte, so 0x0000FF is the red that the button then names
    // "Czerwony".
    EXPECT_EQ(spy.at(0).at(0).value<std::uint32_t>(), 0x0000FFu);
    EXPECT_EQ(colour->Color(), 0x0000FFu);
    EXPECT_EQ(colour->Button()->text(), "Czerwony");
    PrzywrocTekstyAngielskie();
}

TEST(RibbonTest, ContextMenuMinimisesInPolish)
{
    uitest::EnsureApp();
    Ribbon ribbon;
    ribbon.AddTab("T", "Tab")->AddGroup("G", "Grupa");
    ribbon.show();
    UstawTekstyWstazki();
    QMenu* menu = ribbon.CreateContextMenu(&ribbon);
    QAction* minimize = MenuAction(menu, "RibbonMinimize");
    ASSERT_NE(minimize, nullptr);
    EXPECT_EQ(minimize->text(), "Mi&nimalizuj pasek główny");
    minimize->trigger();
    EXPECT_TRUE(ribbon.IsMinimized());
    EXPECT_TRUE(ribbon.TabBar()->isVisible());
    // The second menu is built after minimising, so its first entry has to show the new state as a
    // check mark.
    EXPECT_TRUE(ribbon.CreateContextMenu(&ribbon)->actions().at(0)->isChecked());
    ribbon.SetMinimized(false);
    EXPECT_FALSE(ribbon.IsMinimized());
    PrzywrocTekstyAngielskie();
}

// A smoke check of painting: the tab captions and the group captions leave
// dark text pixels inside their bands of the grabbed ribbon.
TEST(RibbonTest, ScreenshotHasCaptionPixelsInTheirBands)
{
    MainRibbon r;
    r.Switch(zoRaport);
    r.ribbon->resize(1400, 150);
    r.ribbon->show();
    QApplication::processEvents();
    const QImage image = r.ribbon->grab().toImage();
    ASSERT_FALSE(image.isNull());

    // Counts the pixels whose grey value, from 0 to 255, is below 100. The band is first cut to
    // the image, because pixel() needs coordinates inside it; a band wholly outside leaves an
    // empty rectangle and a count of 0.
    auto darkPixelsIn = [&](QRect band) {
        band = band.intersected(image.rect());
        int dark = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    // tabRect() is given in the tab bar's own coordinates, so each rectangle is moved by the bar's
    // position before it is used on the grabbed image.
    const QRect tabBar = r.ribbon->TabBar()->geometry();
    EXPECT_GT(darkPixelsIn(r.ribbon->TabBar()->tabRect(0).translated(tabBar.topLeft())), 20);
    // The group caption "Raport" at the bottom of its group frame.
    const RibbonGroup* group = r.ribbon->FindGroup("dxBarManager_Raport");
    const QLabel* caption = group->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    const QRect band(group->mapTo(r.ribbon.get(), caption->geometry().topLeft()), caption->size());
    EXPECT_GT(darkPixelsIn(band), 20);
    // The help tab's caption is drawn after the shown ones; hidden tabs take
    // no place in the row.
    const QRect pomoc = r.ribbon->TabBar()->tabRect(8).translated(tabBar.topLeft());
    EXPECT_GT(darkPixelsIn(pomoc), 20);
    // In the report context three tabs follow "Warstwa": Okna, Analiza and Pomoc. Four widths of
    // tab 2 leave room for them with some to spare, whereas hidden tabs that kept their place
    // would make it six.
    EXPECT_LT(pomoc.right(), r.ribbon->TabBar()->tabRect(2).right() + 4 * r.ribbon->TabBar()->tabRect(2).width());
}

} // namespace
