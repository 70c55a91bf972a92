// The main window's tool windows and status bar as a user meets them on the
// sample report: the data, legend and navigator windows are owned by the
// main window and never kept above every window, so a modal wizard opened
// from it stands above them; the tree and the navigator open side by side;
// the tree stays shown after a wizard and a zoom; closing the report leaves
// no zoom, position or selection count in the status bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <filesystem>

#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/status_bar.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/legend_window.h"
#include "shell/main_window.h"
#include "shell/navigator_window.h"
#include "shell/report_tree_window.h"
#include "shell/wizard_windows.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "wizards/field_wizard.h"

namespace fs = std::filesystem;

namespace {

class ToolWindowsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        okno_ = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
        okno_->UstawDialogPliku([](const TDialogPliku&) -> std::optional<std::string> { return std::nullopt; });
        okno_->resize(1000, 700);
        okno_->show();
        const std::string cel = dir_.file("europa.gvr");
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), cel);
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        plik_ = cel;
        okno_->OtworzPlik(cel);
        ASSERT_EQ(okno_->Raporty()->Count(), 1);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    void Pokaz(const char* akcja)
    {
        QAction* a = okno_->Akcja(akcja);
        a->setVisible(true);
        a->setEnabled(true);
        if (!a->isChecked())
            a->trigger();
        QApplication::processEvents();
    }
    std::string Panel(int i) const { return okno_->StatusBar()->TekstPanelu(i).toStdString(); }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
    std::string plik_;
};

TEST_F(ToolWindowsUser, ToolWindowsAreOwnedByTheMainWindowAndAModalWizardStandsAboveThem)
{
    Pokaz("A_PokazOknoDanych");
    Pokaz("A_PokazLegende");
    Pokaz("A_PokazMinimape");
    ASSERT_NE(okno_->OknoDanych(), nullptr);
    const std::vector<QWidget*> narzedzia = {okno_->OknoDanych()->Okno(), okno_->F_Legenda(), okno_->F_Minimapa(),
                                             okno_->F_RaportyTree()};
    for (QWidget* w : narzedzia) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), okno_.get());
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), okno_->windowHandle());
    }

    // A wizard opened from the main window is modal and owned by it; while
    // it is open it is the window that takes input, the tool windows wait.
    bool sprawdzony = false;
    QTimer::singleShot(0, [&] {
        QWidget* modalne = QApplication::activeModalWidget();
        ASSERT_NE(modalne, nullptr);
        EXPECT_EQ(modalne->parentWidget(), okno_.get());
        EXPECT_NE(modalne->windowModality(), Qt::NonModal);
        EXPECT_EQ(modalne->windowHandle()->transientParent(), okno_->windowHandle());
        for (QWidget* w : narzedzia)
            EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        sprawdzony = true;
        modalne->close();
    });
    std::unique_ptr<TOknoKreatoraPola> kreator = FabrykaOkien().KreatorPola(okno_.get());
    kreator->Warstwa = okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->PobierzWarstwe(0);
    kreator->ShowModal();
    EXPECT_TRUE(sprawdzony);
    // After the wizard and a zoom the tree is still shown.
    EXPECT_TRUE(okno_->F_RaportyTree()->isVisible());
    okno_->ManagerMapy()->DuzaMapa().Viewer()->ZoomBy(2.0, QPoint(300, 200), 1);
    QApplication::processEvents();
    EXPECT_TRUE(okno_->F_RaportyTree()->isVisible());
}

TEST_F(ToolWindowsUser, TheTreeAndTheNavigatorOpenSideBySide)
{
    Pokaz("A_PokazMinimape");
    Pokaz("A_PokazDrzewo");
    const QRect drzewo = okno_->F_RaportyTree()->frameGeometry();
    const QRect nawigator = okno_->F_Minimapa()->frameGeometry();
    EXPECT_FALSE(drzewo.intersects(nawigator)) << drzewo.x() << "," << drzewo.y() << " " << drzewo.width() << "x"
                                               << drzewo.height() << " / " << nawigator.x() << "," << nawigator.y();
}

TEST_F(ToolWindowsUser, ClosingTheReportClearsTheStatusBar)
{
    TManagerMapy* manager = okno_->ManagerMapy();
    TWarstwaCollectionItem* warstwa = okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->PobierzWarstwe(0);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa);
    QApplication::processEvents();
    // What a click on an object does.
    manager->Zaznaczenie.Add(warstwa->PobierzWarstweGIS()->FindFirst(GisMaxExtent())->Uid);
    manager->PokazZaznaczenie(warstwa);
    manager->PokazLiczbeZaznaczonych(manager->LiczbaZaznaczonych());
    manager->PokazPowiekszenie(2);
    manager->PokazWspolrzedne(10, 20);
    ASSERT_EQ(Panel(2), " Zaznaczonych: 1");

    ui_.OczekujPytania("zmodyfikowan", false);
    okno_->Akcja("A_RaportZamknij")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 0);
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Panel(2), "");

    // Reopened: nothing is selected, and the bar does not say otherwise.
    okno_->OtworzPlik(plik_);
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 1);
    EXPECT_EQ(manager->LiczbaZaznaczonych(), 0);
    EXPECT_NE(Panel(2), " Zaznaczonych: 1");
}

} // namespace
