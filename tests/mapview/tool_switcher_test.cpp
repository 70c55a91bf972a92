// The tool switcher over stand-ins of the ribbon's large buttons (tool
// buttons bound to the commands of the table, counting their runs), and
// over the map manager's main map, where the middle button shows it.
#include "mapview/tool_switcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <map>
#include <memory>
#include <vector>

#include "mapview/selection_scene.h"

namespace {

using namespace selectiontest;

// The ribbon's buttons of the switcher's commands; the tool commands have
// a down state, as on the ribbon.
struct Buttons {
    Buttons()
    {
        for (const auto& f : TF_ZmianaTrybu::Funkcje()) {
            const QString name = QString::fromLatin1(f.Akcja);
            auto* action = new QAction(name, &owner);
            action->setObjectName(name);
            // A checkable action flips its state at each trigger, while these five keep none, so a
            // test can only see them through their run count.
            action->setCheckable(name != "A_Zaznaczanie" && name != "A_Odznacz" && name != "A_EdytujObiekt" &&
                                 name != "A_EdytujAtrybuty" && name != "A_ZakonczEdycje");
            // Qt emits triggered for a click or trigger() but not for setChecked(), so a test can
            // put a button down without counting a run.
            QObject::connect(action, &QAction::triggered, [this, name] { ++runs[name]; });
            auto* button = new QToolButton(&owner);
            button->setDefaultAction(action);
            buttons[name] = button;
        }
    }
    TF_ZmianaTrybu::TSzukajPrzycisku Lookup()
    {
        // The function holds a bare pointer to this object, so it may only be called while the
        // Buttons lives. A name outside the table gives null.
        return [this](const QString& name) -> QAbstractButton* {
            const auto it = buttons.find(name);
            return it == buttons.end() ? nullptr : it->second;
        };
    }
    // An unknown name throws here, whereas reading runs with an unknown name quietly adds a zero.
    QAction* Action(const char* name) { return buttons.at(name)->defaultAction(); }
    QWidget owner;
    std::map<QString, QToolButton*> buttons;
    std::map<QString, int> runs;
};

// One notch of an ordinary wheel is 120, negative when turned down. sendEvent delivers it before
// returning, so the position can be checked on the next line.
void Wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

QColor TileColour(const TF_ZmianaTrybu& w, int position)
{
    return w.FunkcjaKafelka(position)->PanelKafelka->palette().color(QPalette::Window);
}

TEST(ToolSwitcher, ThreeTilesAndAWheelThatGoesRound)
{
    GuiFirst gui;
    QWidget main;
    TF_ZmianaTrybu w(&main);
    EXPECT_EQ(w.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(TF_ZmianaTrybu::Funkcje().size(), 10u);
    ASSERT_EQ(w.LiczbaKafelkow(), 3);
    // Three tiles of 78 pixels side by side: 3 x 78 = 234.
    EXPECT_EQ(w.size(), QSize(234, 78));
    for (int p = 0; p < 3; ++p) {
        const TFunkcjaSkrotu& f = *w.FunkcjaKafelka(p);
        EXPECT_EQ(f.Indeks, p);
        EXPECT_EQ(f.PanelKafelka->size(), QSize(78, 78));
        EXPECT_EQ(f.PanelObrazka->size(), QSize(70, 70));
        EXPECT_EQ(f.Obrazek->size(), QSize(64, 64));
        EXPECT_FALSE(f.Obrazek->pixmap().toImage().isNull());
    }
    EXPECT_EQ(w.AktualnaPozycja(), 0);
    // Down: 0, 1, 2, 0; up from the first tile to the last.
    for (int expected : {1, 2, 0}) {
        Wheel(&w, -120);
        EXPECT_EQ(w.AktualnaPozycja(), expected);
    }
    Wheel(&w, 120);
    EXPECT_EQ(w.AktualnaPozycja(), 2);
    // Only the current tile has the highlight colour. Tile 0, current before the last notch, must
    // be back to the button colour.
    EXPECT_EQ(TileColour(w, 2), w.palette().color(QPalette::Highlight));
    EXPECT_EQ(TileColour(w, 0), w.palette().color(QPalette::Button));
}

TEST(ToolSwitcher, ShownOverTheMainWindowItHighlightsTheToolThatIsDown)
{
    GuiFirst gui;
    Buttons b;
    QWidget main;
    main.setGeometry(100, 100, 900, 700);
    main.show();
    TF_ZmianaTrybu w(&main);
    w.UstawPrzyciski(b.Lookup());
    // This counts no run, so the single run expected below can only come from hiding the window.
    b.Action("A_Przesuwanie")->setChecked(true);
    w.show();
    EXPECT_EQ(w.AktualnaPozycja(), 1);
    EXPECT_EQ(TileColour(w, 1), w.palette().color(QPalette::Highlight));
    EXPECT_EQ(w.FunkcjaKafelka(1)->PanelObrazka->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(w.FunkcjaKafelka(0)->PanelObrazka->frameShape(), QFrame::NoFrame);
    // The two centres are rounded to whole pixels, hence the small tolerance.
    EXPECT_LE((w.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    w.hide();
    EXPECT_EQ(b.runs["A_Przesuwanie"], 1) << "hidden, the highlighted tool runs";
    // A plain trigger of a checked action would flip it up, so this checks that the tool ran and
    // its button still ended down.
    EXPECT_TRUE(b.Action("A_Przesuwanie")->isChecked());
}

TEST(ToolSwitcher, AClickRunsItsToolOnceAndSoDoesAHide)
{
    GuiFirst gui;
    Buttons b;
    QWidget main;
    TF_ZmianaTrybu w(&main);
    w.UstawPrzyciski(b.Lookup());
    w.show();
    QTest::mouseClick(w.FunkcjaKafelka(0)->Obrazek, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // The click also hides the window, and hiding runs a tool by itself. A count of one shows that
    // the two do not add up.
    EXPECT_EQ(b.runs["A_Powieksz"], 1);
    EXPECT_TRUE(b.Action("A_Powieksz")->isChecked()) << "its button stays down";
    EXPECT_EQ(w.AktualnaPozycja(), 0);

    // Pressed again while down, the tool still runs once, still down.
    w.show();
    w.cxImageClick(0);
    EXPECT_EQ(b.runs["A_Powieksz"], 2);
    EXPECT_TRUE(b.Action("A_Powieksz")->isChecked());

    w.show();
    // Two notches go from tile 0 over 1 to 2, and only the tile where the wheel stopped runs at
    // the hide.
    Wheel(&w, -120);
    Wheel(&w, -120);
    w.hide();
    EXPECT_EQ(b.runs["A_Zaznaczanie"], 1);
    EXPECT_EQ(b.runs["A_Powieksz"], 2);

    // A command that may not run now is only pressed down.
    b.Action("A_Przesuwanie")->setEnabled(false);
    w.show();
    w.cxImageClick(1);
    // Qt ignores trigger() on a disabled action, so the count stays at zero though the button goes
    // down.
    EXPECT_EQ(b.runs["A_Przesuwanie"], 0);
    EXPECT_TRUE(b.Action("A_Przesuwanie")->isChecked());
}

TEST(ToolSwitcher, ToolsWithoutButtonsDoNothing)
{
    GuiFirst gui;
    QWidget main;
    TF_ZmianaTrybu w(&main);
    w.show();
    // No lookup has been set yet. The one set below answers null for each name, and both cases
    // must pass quietly.
    w.cxImageClick(2);
    EXPECT_FALSE(w.isVisible());
    w.UstawPrzyciski([](const QString&) { return nullptr; });
    w.show();
    w.hide();
    // With no button down to choose a tile, showing the window again keeps the position of the
    // last click.
    EXPECT_EQ(w.AktualnaPozycja(), 2);
}

// On the main map: the middle button held shows the switcher, the map's
// wheel moves it, and letting go switches the tool once.
TEST(ToolSwitcher, TheMiddleButtonOverTheMapOpensIt)
{
    Scene s;
    s.Warstwa("areas");
    Buttons b;
    TF_ZmianaTrybu& w = s.manager->ZmianaTrybu();
    w.UstawPrzyciski(b.Lookup());
    // The map commands, as the main window binds them.
    QObject::connect(b.Action("A_Powieksz"), &QAction::triggered, [&](bool down) {
        // The flag is the state after the flip. A button coming up falls back to the same call
        // that the selection command makes.
        s.manager->UstawTryb(down ? gisZoom : gisSelect, down ? 0 : 2, true, down ? 0 : 1);
    });
    QObject::connect(b.Action("A_Przesuwanie"), &QAction::triggered, [&](bool down) {
        s.manager->UstawTryb(down ? gisDrag : gisSelect, down ? 0 : 2, true, down ? 0 : 1);
    });
    QObject::connect(b.Action("A_Zaznaczanie"), &QAction::triggered,
                     [&] { s.manager->UstawTryb(gisSelect, 2, true, 1); });

    // Setting up the scene may already have sent such messages, so only the growth from here is
    // compared.
    const int before = s.Messages(komunikatymodulow::ZmianaTrybu);
    QTest::mousePress(s.View(), Qt::MiddleButton, {}, QPoint(400, 300));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty()) << "the middle button clicks no point";
    const TGIS_Extent view = s.glowna.GetVisibleExtent();
    // The notch goes to the map's viewport, not to the switcher, which must still move from tile 0
    // to 1.
    Wheel(s.View(), -120);
    EXPECT_EQ(w.AktualnaPozycja(), 1);
    EXPECT_TRUE(GisIsSameExtent(s.glowna.GetVisibleExtent(), view)) << "the wheel zooms nothing meanwhile";
    // The release hides the switcher, which triggers the pan command. Its action flips to down and
    // the handler above sets gisDrag.
    QTest::mouseRelease(s.View(), Qt::MiddleButton, {}, QPoint(400, 300));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(s.glowna.Mode(), gisDrag);
    EXPECT_EQ(s.Messages(komunikatymodulow::ZmianaTrybu) - before, 1);

    // A click on a tile runs its tool once, the hiding after it nothing.
    QTest::mousePress(s.View(), Qt::MiddleButton, {}, QPoint(400, 300));
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.AktualnaPozycja(), 1) << "the pan button is down";
    QTest::mouseClick(w.FunkcjaKafelka(2)->Obrazek, Qt::LeftButton);
    // The tile click has already hidden the switcher while the middle button was held, so this
    // release must run nothing more: one message from the pan and one from the selection make two.
    QTest::mouseRelease(s.View(), Qt::MiddleButton, {}, QPoint(400, 300));
    EXPECT_EQ(s.glowna.Mode(), gisSelect);
    EXPECT_EQ(s.Messages(komunikatymodulow::ZmianaTrybu) - before, 2);
    EXPECT_EQ(b.runs["A_Zaznaczanie"], 1);
}

} // namespace
