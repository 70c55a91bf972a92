// The navigator window: its viewer's settings, the scale bound to the main
// viewer, fading, the command unchecked on hiding, the placement kept.
#include "shell/navigator_window.h"

#include "support/ui/settings_fixture.h"
#include "ui_base/settings_store.h"
#include "support/ui/ui_test_app.h"
#include "viewer/control_scale.h"
#include "mapview/gevra_viewer_wnd.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

class Navigator : public ::testing::Test {
protected:
    void SetUp() override { uitest::EnsureApp(); }
    uitest::UstawieniaTestowe ustawienia_;
};

TEST_F(Navigator, ViewerAndScaleAsTheWindowSetsThem)
{
    TGEVRA_ViewerWnd glowny;
    TMagazynUstawien magazyn;
    QAction akcja;
    TF_Minimapa okno(glowny, &akcja, &magazyn);
    EXPECT_EQ(okno.windowTitle(), "Nawigaror");
    // Kept above the main window by being its own, never above every window.
    EXPECT_FALSE(okno.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(okno.windowFlags() & Qt::Tool);
    EXPECT_EQ(okno.size(), QSize(200, 225));
    EXPECT_EQ(okno.pos(), QPoint(46, 266));
    TGEVRA_ViewerWnd* v = okno.MiniGISViewer();
    EXPECT_EQ(v->Mode(), gisSelect);
    EXPECT_TRUE(v->RestrictedDrag());
    EXPECT_EQ(v->BigExtentMargin(), -1);
    EXPECT_FALSE(v->AutoCenter);
    EXPECT_TRUE(v->IncrementalPaint());
    EXPECT_TRUE(v->FullPaint());
    EXPECT_EQ(v->SelectionTransparency(), 100);
    // The scale is the main map's, not the navigator's own.
    EXPECT_EQ(okno.GIS_ControlScale()->GIS_Viewer(), &glowny);
}

TEST_F(Navigator, FadesWhenInactiveAndUnchecksItsCommandWhenHidden)
{
    TGEVRA_ViewerWnd glowny;
    QAction akcja;
    akcja.setCheckable(true);
    akcja.setChecked(true);
    TF_Minimapa okno(glowny, &akcja, nullptr);
    okno.show();
    QEvent zmiana(QEvent::ActivationChange);
    QApplication::sendEvent(&okno, &zmiana);
    EXPECT_EQ(okno.AlphaBlendValue(), okno.isActiveWindow() ? 255 : 100);
    EXPECT_TRUE(akcja.isChecked());
    okno.close();
    EXPECT_FALSE(akcja.isChecked());
}

TEST_F(Navigator, PlacementIsKeptAcrossRuns)
{
    TGEVRA_ViewerWnd glowny;
    TMagazynUstawien magazyn;
    {
        TF_Minimapa okno(glowny, nullptr, &magazyn);
        okno.show();
        okno.setGeometry(120, 130, 210, 240);
        okno.hide();
    }
    TF_Minimapa okno(glowny, nullptr, &magazyn);
    EXPECT_EQ(okno.geometry(), QRect(120, 130, 210, 240));
}

} // namespace
