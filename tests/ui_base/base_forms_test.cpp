/*
 * Checks the base dialog, information window and frame against fixed geometry, result codes and
 * registered callbacks. Each test first calls EnsureApp, because no widget may be built before the
 * application object exists. The windows are shown without a modal loop, so an action or key takes
 * effect at once and the test reads result() and isVisible() straight after it.
 */
#include "ui_base/base_forms.h"

#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

TEST(BaseFormsTest, DialogLayout)
{
    uitest::EnsureApp();
    TGF_Dialog d;
    EXPECT_EQ(d.windowTitle(), "Dialog");
    EXPECT_EQ(d.size(), QSize(406, 324));
    EXPECT_EQ(d.A_OK()->text(), "&Ok");
    EXPECT_EQ(d.A_Anuluj()->text(), "&Anuluj");
    d.show();
    QApplication::processEvents();
    // The buttons keep their designed places in the bottom panel.
    EXPECT_EQ(d.PanelGen1()->height(), 57);
    EXPECT_EQ(d.cxButton2()->geometry(), QRect(214, 16, 75, 25));
    EXPECT_EQ(d.cxButton1()->geometry(), QRect(310, 16, 75, 25));
    // QRect::bottom() is top + height - 1, so the added 1 gives the first row below the upper
    // panel: the two panels meet with no gap or overlap.
    EXPECT_EQ(d.PanelGen2()->geometry().bottom() + 1, d.PanelGen1()->geometry().top());
    // Anchored to the right edge when the dialog grows.
    d.resize(506, 324);
    QApplication::processEvents();
    // The dialog grew by 100 pixels, from 406 to 506, so the button moves from 310 to 410.
    EXPECT_EQ(d.cxButton1()->geometry().x(), 410);
    // Centred on the screen.
    const QPoint centre = d.screen()->availableGeometry().center();
    // Growing by 100 to the right has already moved the centre by about 50 pixels; the limit of
    // 110 leaves room for that and for the window frame.
    EXPECT_LE((d.frameGeometry().center() - centre).manhattanLength(), 110);

    TGF_Info i;
    EXPECT_EQ(i.windowTitle(), "Informacje");
    EXPECT_EQ(i.size(), QSize(344, 282));
    i.show();
    QApplication::processEvents();
    EXPECT_EQ(i.cxButton2()->geometry(), QRect(254, 16, 75, 25));
}

TEST(BaseFormsTest, ModalResults)
{
    uitest::EnsureApp();
    // Each action closes with its result only when enabled and visible.
    const struct {
        bool ok;
        bool enabled;
        bool visible;
        int result;
    } cases[] = {
        {true, true, true, mrOk},    {false, true, true, mrCancel}, {true, false, true, mrNone},
        {true, true, false, mrNone}, {false, false, true, mrNone},  {false, true, false, mrNone},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each row, since a closed one would carry its result into the next
        // case.
        TGF_Dialog d;
        d.show();
        QAction* a = c.ok ? d.A_OK() : d.A_Anuluj();
        a->setEnabled(c.enabled);
        a->setVisible(c.visible);
        a->trigger();
        EXPECT_EQ(d.result(), c.result) << c.ok << c.enabled << c.visible;
        EXPECT_EQ(d.isVisible(), c.result == mrNone);
    }
}

TEST(BaseFormsTest, EscapeCancelsADialogAndConfirmsAnInfo)
{
    uitest::EnsureApp();
    TGF_Dialog d;
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), mrCancel);
    EXPECT_FALSE(d.isVisible());

    // With Cancel disabled Esc does nothing.
    TGF_Dialog locked;
    locked.show();
    locked.A_Anuluj()->setEnabled(false);
    QTest::keyClick(&locked, Qt::Key_Escape);
    // mrNone together with a visible window tells an ignored key from a dialog that closed without
    // a result.
    EXPECT_EQ(locked.result(), mrNone);
    EXPECT_TRUE(locked.isVisible());

    TGF_Info i;
    i.show();
    QTest::keyClick(&i, Qt::Key_Escape);
    EXPECT_EQ(i.result(), mrOk);

    TGF_Info clicked;
    clicked.show();
    QTest::mouseClick(clicked.cxButton2(), Qt::LeftButton);
    EXPECT_EQ(clicked.result(), mrOk);
}

TEST(BaseFormsTest, FrameClosesItsQueries)
{
    uitest::EnsureApp();
    T_GFrame frame;
    EXPECT_FALSE(frame.ReadOnly());
    EXPECT_TRUE(frame.ActionList().empty());
    EXPECT_EQ(frame.Panel_Full()->parentWidget(), &frame);
    int closed = 0;
    frame.DodajZapytanie([&] { ++closed; });
    // The weights 1 and 10 tell the callbacks apart: a skipped one would leave 1 or 10, a repeated
    // one 12 or 21, and just one run of each gives 11.
    frame.DodajZapytanie([&] { closed += 10; });
    frame.ZamknijZapytania();
    EXPECT_EQ(closed, 11);
    frame.Inicjuj();
}

} // namespace
