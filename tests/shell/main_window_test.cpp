// The main window: start-up with and without the cipher library, opening
// by extension and the command line, the recent-reports list, saving, and
// what closing asks of every open report.
#include "shell/main_window.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "cipher/transakcje_constants.h"
#include "model/sources/transakcje_library.h"
#include "shell/ribbon.h"
#include "mapview/tool_switcher.h"
#include "model/base/ui_services.h"
#include "platform/program_folder.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "shell/layer_manager_frame.h"
#include "shell/report_tree_window.h"
#include "model/base/log.h"
#include "ui_base/settings_store.h"
#include "ui_base/shell_log.h"
#include "ui_base/ui_services_qt.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "mapview/gevra_viewer_wnd.h"
#include "shell/legend_window.h"
#include "shell/navigator_window.h"
#include "shell/side_bar.h"
#include "printing/image_export_dialog.h"
#include "printing/print_settings_dialog.h"
#include "viewer/control_print_preview_frm.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "mapview/status_bar.h"
#include "vector/layer_vector.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"
#include "shell/ribbon_switcher.h"
#include "model/sources/data_source.h"
#include "kernel/gdi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QToolButton>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QFontMetrics>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <typeinfo>

namespace fs = std::filesystem;

namespace {

// The text expected as the only message when the cipher library cannot be loaded. The test
// compares the whole list of messages with it, so any change of the program's wording, Polish
// letters included, has to be made here as well.
constexpr const char* kBladBiblioteki = "Błąd ładowania biblioteki libTransakcje.so";

// The fixture stands in for the user. File dialogs are answered from a queue, the question about
// an unnamed report from one field, and both are recorded for the checks. The window made by
// `Okno` keeps callbacks that point at the fixture, so it must not outlive the test body; a local
// `unique_ptr` sees to that.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, and both `Okno` and the
        // tests that build `TMainForm` themselves rely on this call.
        uitest::EnsureApp();
        // A program's folder of its own, away from the sources: reports
        // find their maps beside themselves.
        fs::create_directory(dir_.file("program"));
        // The reports are written one level up, directly in `dir_`. A map looked for beside the
        // program would therefore not be found by accident, and a test passes only if the path is
        // taken from the report's own place.
        SetProgramFolder(dir_.file("program"));
    }
    // The program folder is set through a free function and not held by the fixture, so it would
    // stay in force for the next test if it were not reset here.
    void TearDown() override { SetProgramFolder(""); }

    // A main window shown (its windows made, its command line handled),
    // with every file dialog answered from `odpowiedzi_` in order.
    std::unique_ptr<TMainForm> Okno(std::vector<std::string> argumenty = {})
    {
        auto okno = std::make_unique<TMainForm>(std::move(argumenty), GEVRA_TRANSAKCJE_PATH);
        // Both callbacks are installed before `show()`, because showing the window handles the
        // command line and may already open a report. Installed later, they could miss what
        // start-up asks.
        okno->UstawDialogPliku([this](const TDialogPliku& d) -> std::optional<std::string> {
            dialogi_.push_back(d);
            // A dialog with no answer left fails the test but still returns "cancelled", so the
            // window carries on and the test ends with a message instead of waiting.
            if (odpowiedzi_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.Tytul;
                return std::nullopt;
            }
            // Each dialog takes one answer from the front. With `{nullopt, "drugi.gvr"}` the first
            // dialog is cancelled and the second returns the path; a third would be reported as
            // unexpected.
            std::optional<std::string> a = odpowiedzi_.front();
            odpowiedzi_.erase(odpowiedzi_.begin());
            return a;
        });
        // `decyzja_` is read when the question comes, not when the callback is installed, so a
        // test can change it between two attempts to close the same window.
        okno->UstawPytanieONienazwany([this](const std::string& nazwa) {
            pytaniaONienazwany_.push_back(nazwa);
            return decyzja_;
        });
        // The fixed size gives the painting tests enough room: they look for given places on the
        // map by pixel and need the map to be wider than 100 pixels.
        okno->resize(1000, 700);
        okno->show();
        return okno;
    }

    // A copy of the sample report in the temporary folder, with the map
    // files its layers name beside it.
    std::string KopiaPrzykladu(const std::string& nazwa)
    {
        // `copy_file` without options throws when the target exists, so each call within one test
        // needs a new file name. The name inside the report stays "Europa" whatever the file is
        // called, and the program refuses a second open report of the same name.
        const std::string cel = dir_.file(nazwa);
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), cel);
        // Reports, notes and scripts are left behind and the other files are copied.
        // `skip_existing` lets a test call this twice: the second call finds the map files already
        // there and adds only its report.
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        return cel;
    }

    // Sends the close event straight to the window and tells whether the window let it through.
    // The event starts out accepted, so false means that the window refused it. `sendEvent`
    // returns only after the handler has finished, with the dialogs and questions it raised.
    // Unlike `close()`, sending the event does not hide the window by itself.
    bool Zamknij(TMainForm& okno)
    {
        QCloseEvent zdarzenie;
        QApplication::sendEvent(&okno, &zdarzenie);
        return zdarzenie.isAccepted();
    }

    // Members are destroyed in reverse order, so the settings and the fake services, declared
    // first, outlast the folder and the recorded answers.
    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    // Grows over the whole test and is not cleared between two closes, so the expected counts are
    // totals.
    std::vector<TDialogPliku> dialogi_;
    // Answers still to be given, the next one first; `nullopt` is a cancelled dialog. Assigning a
    // new list also drops any answers left over from an earlier step.
    std::vector<std::optional<std::string>> odpowiedzi_;
    std::vector<std::string> pytaniaONienazwany_;
    // Giving the report up is the default, so a test that cancels a save dialog and sets nothing
    // here still gets rid of the report.
    TDecyzjaNienazwanego decyzja_ = TDecyzjaNienazwanego::Porzuc;
};

// The window is built directly, since `Okno` passes the path of the working library. Nothing is
// written at the path given here, so loading fails. The failure costs one message, and start-up
// still makes its windows and shows the start picture in place of the map.
TEST_F(MainWindow, StartsWithoutTheCipherLibraryAfterOneError)
{
    TMainForm okno({}, dir_.file("libTransakcje.so"));
    okno.show();
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{kBladBiblioteki});
    EXPECT_TRUE(okno.UtworzonoOkna());
    EXPECT_EQ(okno.windowTitle(), "GEVRA");
    EXPECT_FALSE(okno.MainGISViewer()->isVisible());
    EXPECT_TRUE(okno.Image_GettingStarted()->isVisible());
    EXPECT_EQ(okno.dxRibbon1()->ActiveTab()->Caption(), "Raport");
}

TEST_F(MainWindow, StartsWithTheCipherLibraryInitialised)
{
    auto okno = Okno();
    EXPECT_TRUE(ui_.Teksty().empty());
    ASSERT_NE(okno->Biblioteka(), nullptr);
    EXPECT_TRUE(okno->Biblioteka()->Loaded());
    // The library reached through the free function must be the very object the window owns; two
    // separate instances would let one be initialised and the other be used.
    EXPECT_EQ(GetTransakcjeLibrary(), okno->Biblioteka());
    // The status bar's four panels.
    EXPECT_EQ(okno->PanelStatusu(0)->width(), 200);
    EXPECT_EQ(okno->PanelStatusu(1)->width(), 150);
    EXPECT_EQ(okno->PanelStatusu(2)->width(), 150);
    EXPECT_EQ(okno->PanelStatusu(3)->width(), 50);
}

// Uses a library that records its calls and offers them through two further exports. The window is
// shown, hidden and shown again, because the work done on showing must not initialise the library
// a second time: the count has to stay at 1.
TEST_F(MainWindow, InitialisesTheCipherLibraryOnceWithTheKey)
{
    TMainForm okno({}, GEVRA_TRANSAKCJE_RECORDER_PATH);
    okno.show();
    okno.hide();
    okno.show();
    EXPECT_TRUE(ui_.Teksty().empty());
    ASSERT_TRUE(okno.Biblioteka()->Loaded());
    using Liczba = int32_t (*)();
    using Tekst = const char* (*)();
    // Exports are found by name alone and nothing checks their types. These casts must agree with
    // the signatures in the recording library, or the calls below have undefined behaviour.
    auto liczba = reinterpret_cast<Liczba>(okno.Biblioteka()->Export("LiczbaWywolanInicjuj"));
    auto tekst = reinterpret_cast<Tekst>(okno.Biblioteka()->Export("TekstInicjuj"));
    ASSERT_TRUE(liczba && tekst);
    EXPECT_EQ(liczba(), 1);
    // Copied into a string at once, so the checks that follow do not depend on how long the
    // library keeps its buffer.
    const std::string klucz = tekst();
    EXPECT_EQ(klucz, TransakcjeConstants().InitKey);
    // The program's key: 13 lower-case letters and digits.
    EXPECT_EQ(klucz.size(), 13u);
    EXPECT_TRUE(std::all_of(klucz.begin(), klucz.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }));
}

// An unknown name gives a null pointer and a line in the log, not an exception. Tests that chain
// `Akcja(...)->trigger()` therefore depend on the name being spelt correctly.
TEST_F(MainWindow, AMisspeltActionNameIsAnErrorInTheLog)
{
    auto okno = Okno();
    ASSERT_NE(LogPowloki(), nullptr);
    EXPECT_EQ(okno->Akcja("A_RaportOtworzz"), nullptr);
    EXPECT_NE(okno->Akcja("A_RaportOtworz"), nullptr);
    const std::string log = testsupport::ReadFile(LogPowloki()->GetFileName());
    // The quotation marks are part of the search. Without the closing one, the correct name would
    // be found inside the misspelt `A_RaportOtworzz` and the second check would fail for the wrong
    // reason.
    EXPECT_NE(log.find("\"A_RaportOtworzz\""), std::string::npos) << log;
    EXPECT_EQ(log.find("\"A_RaportOtworz\""), std::string::npos) << log;
}

// Two refusals are told apart. A path with the right extension but no file is reported as missing;
// the two files that do exist are turned down for their extension, as `.GVR` is not `.gvr`. A file
// without an extension leaves an empty place in the message, hence the two spaces in the expected
// text.
TEST_F(MainWindow, OpensByExtensionCaseSensitively)
{
    testsupport::WriteFile(dir_.file("raport.GVR"), "<x/>");
    testsupport::WriteFile(dir_.file("raport"), "<x/>");
    struct Przypadek {
        std::string plik;
        std::string tekst;
    };
    const Przypadek przypadki[] = {
        {dir_.file("brak.gvr"), "Plik " + dir_.file("brak.gvr") + " nie istnieje."},
        {dir_.file("raport.GVR"),
         "Pliku z rozszerzeniem .GVR nie sa traktowane jako prawidłowe raportu aplikacji GEVRA"},
        {dir_.file("raport"), "Pliku z rozszerzeniem  nie sa traktowane jako prawidłowe raportu aplikacji GEVRA"},
    };
    auto okno = Okno();
    for (const Przypadek& p : przypadki) {
        // Messages pile up over the test. Cleared before each case, the list can be compared
        // whole, which also shows that a case gives one message and no more.
        ui_.Komunikaty.clear();
        okno->OtworzPlik(p.plik);
        EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{p.tekst});
    }
    EXPECT_EQ(okno->Raporty()->Count(), 0);
}

// The first argument is taken as a report's path and the second switches on viewing mode, but only
// when spelt exactly "Viewer". "viewer" is passed over, and "Viewer" in first place is treated as
// a file name and reported as missing.
TEST_F(MainWindow, CommandLineOpensTheFirstArgumentAndViewerMode)
{
    {
        auto okno = Okno({KopiaPrzykladu("a.gvr"), "Viewer"});
        EXPECT_TRUE(okno->TrybPodgladu());
        EXPECT_EQ(okno->Raporty()->Count(), 1);
        EXPECT_TRUE(okno->MainGISViewer()->isVisible());
        EXPECT_TRUE(Zamknij(*okno));
    }
    {
        // Uses the copy left by the first block. Calling `KopiaPrzykladu` again with the same name
        // would throw, because the file exists.
        auto okno = Okno({dir_.file("a.gvr"), "viewer"});
        EXPECT_FALSE(okno->TrybPodgladu());
    }
    ui_.Komunikaty.clear();
    auto okno = Okno({"Viewer"});
    EXPECT_FALSE(okno->TrybPodgladu());
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Plik Viewer nie istnieje."});
}

TEST_F(MainWindow, OpeningTheSampleShowsItsMapTreeAndRecentEntry)
{
    auto okno = Okno();
    const std::string sciezka = KopiaPrzykladu("europa.gvr");
    okno->OtworzPlik(sciezka);
    // The text after `<<` is evaluated only when the check fails, that is, when the list has at
    // least one message, so `front()` is not called on an empty list.
    EXPECT_TRUE(ui_.Teksty().empty()) << ui_.Teksty().front();
    EXPECT_TRUE(okno->MainGISViewer()->isVisible());
    EXPECT_FALSE(okno->Image_GettingStarted()->isVisible());
    EXPECT_TRUE(okno->Akcja("A_PokazDrzewo")->isChecked());
    EXPECT_TRUE(okno->F_RaportyTree()->isVisible());
    EXPECT_TRUE(okno->Akcja("A_PokazMinimape")->isChecked());
    EXPECT_TRUE(okno->F_Minimapa()->isVisible());
    QTreeWidget* drzewo = okno->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    ASSERT_EQ(drzewo->topLevelItemCount(), 1);
    QTreeWidgetItem* raport = drzewo->topLevelItem(0);
    EXPECT_EQ(raport->text(0), "Europa");
    // The tree lists the layers in the opposite order to the model. "Miasta" is child 0 here but
    // layer 2 of the report's collection, and "Kraje" is child 2 but layer 0. Only the middle one
    // of three has the same index in both, which later tests rely on.
    ASSERT_EQ(raport->childCount(), 3);
    EXPECT_EQ(raport->child(0)->text(0), "Miasta");
    EXPECT_EQ(raport->child(1)->text(0), "Połączenia");
    EXPECT_EQ(raport->child(2)->text(0), "Kraje");
    EXPECT_EQ(okno->OstatnieRaporty(), std::vector<std::string>{sciezka});
    ASSERT_EQ(okno->dxRibbonPopupMenu_OtworzRaport()->actions().size(), 1);
    EXPECT_EQ(okno->dxRibbonPopupMenu_OtworzRaport()->actions()[0]->text().toStdString(), sciezka);
}

// Pixels of the picture that are not the report's background colour.
int PikseleMapy(const QImage& obraz, QColor tlo, QRect obszar)
{
    // `bottom()` and `right()` of a `QRect` are the last row and column inside it, hence `<=`. The
    // area must lie within the picture: `pixelColor` outside it gives an invalid colour, which
    // would count as painted. The callers check this first or pass the picture's own rectangle.
    int n = 0;
    for (int y = obszar.top(); y <= obszar.bottom(); ++y)
        for (int x = obszar.left(); x <= obszar.right(); ++x)
            n += obraz.pixelColor(x, y) != tlo;
    return n;
}

// Paints seen while waiting: `Pelne` counts the complete ones, `Czesciowe` the incremental ones.
struct Malowania {
    int Pelne = 0;
    int Czesciowe = 0;
};

// Runs the event loop until the map has painted completely once (the
// window paints there, once, whatever a command asked for); the complete
// and the incremental paints seen. A paint ends with its incremental flag
// already cleared: it is read as the paint begins. Bounded, so that a map
// that never paints fails the test instead of hanging it.
Malowania CzekajNaPelneMalowanie(TGEVRA_ViewerWnd& mapa)
{
    Malowania m;
    bool czesciowe = false;
    // Replaces any handlers the caller has set, so a counter installed on `OnAfterPaint` earlier
    // stops counting here. The flag noted before the paint decides which of the two counters goes
    // up after it.
    mapa.OnBeforePaint = [&](TObject*) { czesciowe = mapa.IncrementalPainting(); };
    mapa.OnAfterPaint = [&](TObject*) { ++(czesciowe ? m.Czesciowe : m.Pelne); };
    QDeadlineTimer limit(std::chrono::seconds(60));
    // Each round handles events for up to 50 ms and then looks at the counter and the time limit
    // again. When the time runs out the result has `Pelne` 0, and the caller's comparison with 1
    // fails.
    while (m.Pelne == 0 && !limit.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Both handlers refer to local variables of this function, so they must be gone before it
    // returns; a later paint would otherwise write to dead storage.
    mapa.OnBeforePaint = nullptr;
    mapa.OnAfterPaint = nullptr;
    return m;
}

// The frame shape's own extent (its layer's only ever grows).
TGIS_Extent ZasiegRamki(TMainForm& okno)
{
    // Also checks that the frame's layer is the last in the navigator's list. `EXPECT` is used
    // because `ASSERT` returns without a value and cannot stand in a function that returns one.
    // Without a frame the result is an empty default extent, so the caller still gets something to
    // compare.
    const TMalaMapa& mala = okno.ManagerMapy()->MalaMapa();
    EXPECT_NE(mala.Ramka(), nullptr);
    EXPECT_EQ(okno.F_Minimapa()->MiniGISViewer()->Layers().back(), mala.WarstwaRamki());
    return mala.Ramka() ? mala.Ramka()->GetExtent() : TGIS_Extent{};
}

// Compares the four sides with a small tolerance, as the two extents are floating-point values
// reached by different calculations.
void OczekujZasiegu(const TGIS_Extent& a, const TGIS_Extent& b)
{
    EXPECT_NEAR(a.XMin, b.XMin, 1e-6);
    EXPECT_NEAR(a.XMax, b.XMax, 1e-6);
    EXPECT_NEAR(a.YMin, b.YMin, 1e-6);
    EXPECT_NEAR(a.YMax, b.YMax, 1e-6);
}

// Opens the sample and checks what both maps really show, by pixels. Colours are read only after a
// complete paint has been seen, and map points are turned into pixels with the viewer's own
// conversion, so the test does not depend on the exact scale.
TEST_F(MainWindow, TheSampleIsPaintedOnBothMapsWithTheNavigatorFrame)
{
    auto okno = Okno();
    TGEVRA_ViewerWnd* mapa = okno->MainGISViewer();
    // With incremental painting off there would be no partial paints to count, and the later check
    // that there were none would prove nothing.
    ASSERT_TRUE(mapa->IncrementalPaint()) << "painted as the program paints";
    // Counts paints made while `OtworzPlik` is still running. The counter is read before the wait
    // begins, since the wait puts its own handler in place of this one.
    int wczesne = 0;
    mapa->OnAfterPaint = [&](TObject*) { ++wczesne; };
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    // Opening asks for repaints; none is painted before it is done.
    EXPECT_EQ(wczesne, 0);
    // The window settles its size after the report's full extent was set;
    // the map still comes whole with the first paint, not with a part of
    // it first and the rest a repaint timer later.
    const Malowania m = CzekajNaPelneMalowanie(*mapa);
    ASSERT_EQ(m.Pelne, 1);
    EXPECT_EQ(m.Czesciowe, 0);
    ASSERT_GT(mapa->width(), 100);
    // Taken after the wait has removed its handlers, so whatever painting `grab()` causes is not
    // counted.
    const QImage obraz = mapa->grab().toImage();
    const QColor tlo = GisQColor(okno->Raporty()->PobierzRaport(0)->KolorTla);
    // Warsaw lies inside Poland: the pixel there is the country's, not the
    // background; and much of the map is painted.
    const TPoint warszawa = mapa->MapToScreen(GisPoint(21.0, 52.23));
    ASSERT_TRUE(obraz.rect().contains(warszawa.X, warszawa.Y));
    const QRect otoczenie(warszawa.X - 10, warszawa.Y - 10, 21, 21);
    // The square around the point has 21 × 21 = 441 pixels, and more than 220 of them must differ
    // from the background. A single border line or symbol crossing the point cannot decide the
    // result.
    EXPECT_GT(PikseleMapy(obraz, tlo, otoczenie), 21 * 21 / 2);
    EXPECT_GT(PikseleMapy(obraz, tlo, obraz.rect()), obraz.width() * obraz.height() / 5);
    // The sea west of Ireland is background.
    const TPoint ocean = mapa->MapToScreen(GisPoint(-20.0, 45.0));
    ASSERT_TRUE(obraz.rect().contains(ocean.X, ocean.Y));
    EXPECT_EQ(obraz.pixelColor(ocean.X, ocean.Y), tlo);
    // The navigator shows the countries; with the whole map in view its
    // frame is the navigator's whole view.
    TGEVRA_ViewerWnd* nawigator = okno->F_Minimapa()->MiniGISViewer();
    // At least two layers: one that draws the countries and the one that holds the frame.
    EXPECT_GE(nawigator->LayersCount(), 2);
    OczekujZasiegu(ZasiegRamki(*okno), nawigator->GetVisibleExtent());
}

// The report of the command line is opened as the window is shown, before
// its layout has settled: the map still comes whole with the first paint.
TEST_F(MainWindow, TheReportOfTheCommandLineComesWholeWithTheFirstPaint)
{
    // Here the report is already open when `Okno` returns, and the wait starts right after it. The
    // handlers are therefore in place when the event loop first gets to run in this test body.
    auto okno = Okno({KopiaPrzykladu("europa.gvr")});
    TGEVRA_ViewerWnd* mapa = okno->MainGISViewer();
    ASSERT_TRUE(mapa->IncrementalPaint()) << "painted as the program paints";
    const Malowania m = CzekajNaPelneMalowanie(*mapa);
    ASSERT_EQ(m.Pelne, 1);
    EXPECT_EQ(m.Czesciowe, 0);
    const QImage obraz = mapa->grab().toImage();
    const QColor tlo = GisQColor(okno->Raporty()->PobierzRaport(0)->KolorTla);
    EXPECT_GT(PikseleMapy(obraz, tlo, obraz.rect()), obraz.width() * obraz.height() / 5);
}

// Follows one window through zooming, dragging on the navigator, progress and the tool switcher.
// The steps build on each other: the frame is compared after the zoom, and the drag starts from
// that zoomed view.
TEST_F(MainWindow, TheMapManagerWritesTheStatusBarAndFollowsTheFrame)
{
    auto okno = Okno();
    TGEVRA_ViewerWnd* mapa = okno->MainGISViewer();
    // The number of partial paints does not matter here, so the map is told to paint in one go.
    mapa->SetIncrementalPaint(false);
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    ASSERT_EQ(CzekajNaPelneMalowanie(*mapa).Pelne, 1);
    TManagerMapy* manager = okno->ManagerMapy();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(okno->PanelStatusu(0)->text(), " Zoom: x 1,0000");

    // Zoomed in, the frame is what the main map shows.
    manager->Powieksz(0);
    // Two zoom steps are asked for before any event is handled, and one complete paint covers
    // both. The factor must then be above 2.
    manager->Powieksz(0);
    ASSERT_EQ(CzekajNaPelneMalowanie(*mapa).Pelne, 1);
    EXPECT_GT(manager->WspolczynnikPowiekszenia(), 2);
    // The expected text is built from the manager's own factor, with four decimals and a comma: a
    // factor of 2.5 would read " Zoom: x 2,5000". The leading space belongs to the text.
    EXPECT_EQ(okno->PanelStatusu(0)->text(),
              QString(" Zoom: x %1").arg(manager->WspolczynnikPowiekszenia(), 0, 'f', 4).replace('.', ','));
    TGEVRA_ViewerWnd* nawigator = okno->F_Minimapa()->MiniGISViewer();
    OczekujZasiegu(ZasiegRamki(*okno), mapa->GetVisibleExtent());

    // Dragging the frame to Warsaw on the navigator centres the main map
    // there.
    const TPoint cel = nawigator->MapToScreen(GisPoint(21.0, 52.23));
    nawigator->OnMouseDown(nawigator, mbLeft, 0, cel.X - 20, cel.Y);
    nawigator->OnMouseMove(nawigator, 0, cel.X - 10, cel.Y);
    nawigator->OnMouseUp(nawigator, mbLeft, 0, cel.X, cel.Y);
    EXPECT_NEAR(mapa->Center().X, 21.0, 1.0);
    EXPECT_NEAR(mapa->Center().Y, 52.23, 1.0);

    // Long work shows its progress on the right of the status bar, and
    // its end hides it again.
    TPasekPostepu* postep = manager->PasekPostepu();
    ASSERT_NE(postep, nullptr);
    EXPECT_EQ(postep->parentWidget(), okno->StatusBar());
    bool przerwij = false;
    // The second number is the position and the third the end: 4 of 10 gives value 4 and maximum
    // 10. A position of -1 means the work is over and hides the bar.
    mapa->OnBusy(mapa, 0, 10, przerwij);
    mapa->OnBusy(mapa, 4, 10, przerwij);
    EXPECT_TRUE(postep->isVisible());
    EXPECT_EQ(postep->value(), 4);
    EXPECT_EQ(postep->maximum(), 10);
    mapa->OnBusy(mapa, -1, 0, przerwij);
    EXPECT_FALSE(postep->isVisible());

    // The tool switcher's tiles stand for the ribbon's own buttons, and the
    // middle button over the map holds it up.
    TF_ZmianaTrybu& przelacznik = manager->ZmianaTrybu();
    // The names stand in the order of the tiles, and the loop uses the tile's number as the index.
    // A further tile needs a further name here, since the array's length is not checked.
    const char* narzedzia[] = {"A_Powieksz", "A_Przesuwanie", "A_Zaznaczanie"};
    for (int p = 0; p < przelacznik.LiczbaKafelkow(); ++p)
        EXPECT_EQ(przelacznik.FunkcjaKafelka(p)->PrzyciskWstazki,
                  static_cast<QAbstractButton*>(okno->dxRibbon1()->FindItem(narzedzia[p])->Button()));
    // The events go to the viewport, the widget inside a scroll area that receives the mouse. The
    // switcher is visible only between press and release.
    QTest::mousePress(mapa->viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
    EXPECT_TRUE(przelacznik.isVisible());
    QTest::mouseRelease(mapa->viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
    EXPECT_FALSE(przelacznik.isVisible());
}

TEST_F(MainWindow, AReportThatDoesNotParseLeavesTheOthersAlone)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    // Cut off in the middle of a tag, so the parser fails after it has begun to read. The report
    // already open must not be touched by that.
    testsupport::WriteFile(dir_.file("zly.gvr"), "<?xml version=\"1.0\"?><classes><class");
    ui_.Komunikaty.clear();
    okno->OtworzPlik(dir_.file("zly.gvr"));
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Blad);
    EXPECT_EQ(okno->Raporty()->Count(), 1);
    EXPECT_EQ(okno->Raporty()->PobierzRaport(0)->Nazwa, "Europa");
    // The same report opened twice: the open one stays.
    ui_.Komunikaty.clear();
    // Another file with the same report name inside. Reports are told apart by that name and not
    // by path, so the second is refused and the open one keeps its own path.
    okno->OtworzPlik(KopiaPrzykladu("kopia.gvr"));
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Raport o nazwie Europa jest już otwarty!"});
    EXPECT_EQ(okno->Raporty()->Count(), 1);
    EXPECT_EQ(okno->Raporty()->PobierzRaport(0)->GetSciezkaPliku(), dir_.file("europa.gvr"));
}

TEST_F(MainWindow, AMissingMapFileLeavesItsLayerOffAndRed)
{
    std::string tekst = testsupport::ReadFile(KopiaPrzykladu("europa.gvr"));
    // The angle brackets make the match cover the property's whole value. The check that it was
    // found is needed because `replace` throws when given `npos`.
    const std::string stara = ">miasta.shp<";
    ASSERT_NE(tekst.find(stara), std::string::npos);
    tekst.replace(tekst.find(stara), stara.size(), ">brak.shp<");
    testsupport::WriteFile(dir_.file("brak.gvr"), tekst);
    auto okno = Okno();
    okno->OtworzPlik(dir_.file("brak.gvr"));
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Nie mozna załadowac warstwy \"Miasta\""), std::string::npos);
    ASSERT_EQ(okno->Raporty()->Count(), 1);
    EXPECT_TRUE(okno->MainGISViewer()->isVisible());
    const auto& warstwy = okno->MainGISViewer()->Layers();
    const TWarstwaCollection* modelu = okno->Raporty()->PobierzRaport(0)->GetWarstwy();
    // Looks for the layer's map object in the main map's list by pointer. A layer that failed to
    // load is not in the list, so the search reaches the end and gives false.
    const auto naMapie = [&](int i) {
        return std::find(warstwy.begin(), warstwy.end(), modelu->PobierzWarstwe(i)->PobierzWarstweGIS()) !=
               warstwy.end();
    };
    EXPECT_TRUE(naMapie(0));
    EXPECT_TRUE(naMapie(1));
    // Layer 2 of the model is "Miasta", the one whose file was renamed in the report; the tree
    // shows the same layer as child 0.
    EXPECT_FALSE(naMapie(2));
    QTreeWidget* drzewo = okno->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    EXPECT_EQ(drzewo->topLevelItem(0)->child(0)->foreground(0).color(), QColor(Qt::red));
}

// A report whose layer file is damaged is opened while another report is
// open: the layer that cannot be read gets one message naming its file and
// is left off the maps (red in the tree); both reports stay, the maps
// paint, the program closes normally, and no index is left beside the
// damaged data.
TEST_F(MainWindow, ADamagedLayerIsLeftOffAndEveryReportStays)
{
    // Overwrites bytes in place from the given offset and keeps the file's length. The header case
    // puts two bytes at offset 8, so the file is as long as before but its header no longer fits
    // its contents.
    const auto bajty = [](const fs::path& plik, std::int64_t at, std::string nowe) {
        std::string b = testsupport::ReadFile(plik.string());
        b.replace(static_cast<std::size_t>(at), nowe.size(), nowe);
        testsupport::WriteFile(plik.string(), b);
    };
    // `uszkodz` damages the copied data in the folder it is given. `plik` is the file the message
    // must name; null marks the case in which the layer is still expected to load.
    const struct {
        const char* nazwa;
        std::function<void(const fs::path&)> uszkodz;
        const char* plik; // named by the message; none when the layer loads
    } przypadki[] = {
        {"truncated .shp",
         [](const fs::path& d) { fs::resize_file(d / "polaczenia.shp", fs::file_size(d / "polaczenia.shp") - 30); },
         "polaczenia.shp"},
        {"missing .shx (read without its index)", [](const fs::path& d) { fs::remove(d / "polaczenia.shx"); }, nullptr},
        {"missing .dbf", [](const fs::path& d) { fs::remove(d / "polaczenia.dbf"); }, "polaczenia.dbf"},
        {"corrupt .dbf header", [&](const fs::path& d) { bajty(d / "polaczenia.dbf", 8, "\xFF\x7F"); },
         "polaczenia.dbf"},
        {"unreadable .dbf (a folder in its place)",
         [](const fs::path& d) {
             // The file has to go first, because a folder cannot be created under a name that a
             // file already has.
             fs::remove(d / "polaczenia.dbf");
             fs::create_directory(d / "polaczenia.dbf");
         },
         "polaczenia.dbf"},
    };
    // The temporary folder lives through all the cases, so each needs names of its own. The number
    // is used once for the open report and once for the damaged folder, and goes up only then:
    // `europa0.gvr` goes with `uszkodzony0`.
    int n = 0;
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        auto okno = Okno();
        okno->OtworzPlik(KopiaPrzykladu("europa" + std::to_string(n) + ".gvr"));
        ASSERT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
        // The damaged copy lies in a folder of its own, under another name.
        const fs::path folder = dir_.path() / ("uszkodzony" + std::to_string(n++));
        fs::create_directory(folder);
        // Only the data files are taken. An index file such as `polaczenia.shp.rtree` has another
        // extension and is left out, so one found in the folder at the end could only have been
        // written while the damaged report was opened.
        for (const auto& plik : fs::directory_iterator(dir_.path()))
            if (const std::string r = plik.path().extension().string();
                plik.is_regular_file() && (r == ".shp" || r == ".shx" || r == ".dbf" || r == ".cpg" || r == ".prj"))
                fs::copy_file(plik.path(), folder / plik.path().filename());
        std::string tekst = testsupport::ReadFile(testsupport::SourcePath("samples/sample.gvr"));
        const std::string nazwa = "<property name=\"Nazwa\" type=\"String\">Europa<";
        ASSERT_NE(tekst.find(nazwa), std::string::npos);
        // The report inside is renamed because a second one called "Europa" would be refused
        // before its layers were read.
        tekst.replace(tekst.find(nazwa), nazwa.size(), "<property name=\"Nazwa\" type=\"String\">Uszkodzony<");
        testsupport::WriteFile((folder / "uszkodzony.gvr").string(), tekst);
        // The damage comes after copying and before opening, and only in the separate folder, so
        // the report already open keeps reading good files.
        p.uszkodz(folder);

        okno->OtworzPlik((folder / "uszkodzony.gvr").string());
        ASSERT_EQ(okno->Raporty()->Count(), 2);
        TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(1);
        EXPECT_EQ(raport->Nazwa, "Uszkodzony");
        const TWarstwaCollection* warstwy = raport->GetWarstwy();
        const auto& naMapie = okno->MainGISViewer()->Layers();
        const auto pokazana = [&](int i) {
            return std::find(naMapie.begin(), naMapie.end(), warstwy->PobierzWarstwe(i)->PobierzWarstweGIS()) !=
                   naMapie.end();
        };
        EXPECT_TRUE(pokazana(0));
        EXPECT_TRUE(pokazana(2));
        QTreeWidget* drzewo = okno->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
        ASSERT_EQ(drzewo->topLevelItemCount(), 2);
        // The second report is the second node at the top of the tree, and its middle layer is
        // child 1. With three layers this is model index 1 as well, although the two orders run
        // opposite ways.
        QTreeWidgetItem* wezel = drzewo->topLevelItem(1)->child(1);
        EXPECT_EQ(wezel->text(0), "Połączenia");
        if (!p.plik) {
            EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
            EXPECT_TRUE(pokazana(1));
            EXPECT_FALSE(warstwy->PobierzWarstwe(1)->BladLadowania);
        } else {
            ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(ui_.Teksty());
            EXPECT_EQ(ui_.Komunikaty[0].Tytul, "Błąd");
            EXPECT_NE(ui_.Komunikaty[0].Tekst.find(p.plik), std::string::npos) << ui_.Komunikaty[0].Tekst;
            EXPECT_FALSE(pokazana(1));
            EXPECT_TRUE(warstwy->PobierzWarstwe(1)->BladLadowania);
            EXPECT_EQ(wezel->foreground(0).color(), QColor(Qt::red));
            // An index built from data that failed to load must not stay on disk, where a later
            // opening could pick it up.
            EXPECT_FALSE(fs::exists(folder / "polaczenia.shp.rtree"));
        }
        // The maps paint what they hold, and the program closes as usual.
        EXPECT_EQ(CzekajNaPelneMalowanie(*okno->MainGISViewer()).Pelne, 1);
        EXPECT_TRUE(Zamknij(*okno));
        // The messages of this case must be gone before the next begins, since each case first
        // checks that its good report opened without any.
        ui_.Komunikaty.clear();
    }
}

// Started on a report, the program brings the report tree above its main
// window once that is up, with every name in the tree readable whole.
TEST_F(MainWindow, TheTreeOfACommandLineStartComesOnTopWithNamesWhole)
{
    // Counts the changes of stacking order that reach the watched window. It returns false, so the
    // events still go on to that window and its behaviour is unchanged.
    class Podniesienia : public QObject {
    public:
        int Ile = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Ile += e->type() == QEvent::ZOrderChange;
            return false;
        }
    } podniesienia;
    auto okno = Okno({KopiaPrzykladu("europa.gvr")});
    TF_RaportyTree* drzewoOkno = okno->F_RaportyTree();
    ASSERT_TRUE(drzewoOkno->isVisible());
    // The filter is installed after `Okno` has returned, so a raise made while the window was
    // being shown is not counted. At least one must come out of the event loop, that is, after the
    // main window is up.
    drzewoOkno->installEventFilter(&podniesienia);
    QApplication::processEvents();
    EXPECT_GE(podniesienia.Ile, 1) << "the tree was not raised after the main window came up";
    drzewoOkno->removeEventFilter(&podniesienia);

    QTreeWidget* drzewo = drzewoOkno->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    int wezly = 0;
    for (QTreeWidgetItemIterator it(drzewo); *it; ++it) {
        int glebokosc = 1;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++glebokosc;
        // The room a row needs is its text, one indentation per level and the icon. With an
        // indentation of 20, an icon of 16 and a layer name 60 wide, the layer at depth 2 needs 60
        // + 40 + 16 = 116 pixels.
        const int potrzebne = QFontMetrics((*it)->font(0)).horizontalAdvance((*it)->text(0)) +
                              glebokosc * drzewo->indentation() + drzewo->iconSize().width();
        EXPECT_GE(drzewo->columnWidth(0), potrzebne) << (*it)->text(0).toStdString();
        ++wezly;
    }
    // The report and its three layers. The count keeps the loop above from passing on an empty
    // tree.
    EXPECT_EQ(wezly, 4);
}

// Every box the program shows speaks Polish, buttons included: the boxes
// are walked as they come up, offscreen, through the program's own user
// interface.
TEST_F(MainWindow, EveryBoxOfTheProgramSpeaksPolish)
{
    QtUiServices qt;
    // The fake services are replaced by the real Qt ones, so that actual boxes come up. `qt` is
    // local to this test, so `ui_` has to be put back before the test ends.
    SetUiServices(&qt);
    struct Pudelko {
        std::string tytul;
        QStringList przyciski;
    };
    std::vector<Pudelko> pudelka;
    QTimer obchod;
    obchod.setInterval(10);
    // A message box blocks the code that opened it but runs an event loop of its own, in which
    // this timer still fires. Each visit notes the title and captions and then clicks a button,
    // which lets the blocked call return.
    QObject::connect(&obchod, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Pudelko p{box->windowTitle().toStdString(), {}};
        for (QAbstractButton* b : box->buttons())
            p.przyciski << b->text();
        // The order of buttons in a box depends on the platform's style. Sorted, they can be
        // compared with fixed lists.
        p.przyciski.sort();
        pudelka.push_back(p);
        // The way out that changes least: the escape button if the box has one, otherwise the
        // default. For the question about saving this is "Nie", so nothing is written.
        QAbstractButton* wyjscie = box->escapeButton() ? box->escapeButton() : box->defaultButton();
        ASSERT_NE(wyjscie, nullptr);
        wyjscie->click();
    });
    obchod.start();
    auto okno = Okno();
    testsupport::WriteFile(dir_.file("raport.txt"), "x");
    okno->OtworzPlik(dir_.file("brak.gvr"));    // error
    okno->OtworzPlik(dir_.file("raport.txt"));  // warning
    okno->WczytajRaport(dir_.file("brak.gvr")); // information
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    okno->Raporty()->PobierzRaport(0)->Opis = "zmieniony";
    okno->Akcja("A_RaportZapisz")->trigger(); // question, answered No
    // Shown directly and not by closing the window, so only the box itself is examined here.
    UtworzPytanieONienazwany("Europa", okno.get())->exec();
    obchod.stop();
    SetUiServices(&ui_);

    // In the order in which the calls above bring up the boxes. A box too many or too few is
    // caught by the comparison of sizes before the lists are walked.
    const std::vector<std::pair<std::string, QStringList>> oczekiwane = {
        {"Błąd", {"OK"}},
        {"Ostrzeżenie", {"OK"}},
        {"Informacja", {"OK"}},
        {"Pytanie", {"Nie", "Tak"}},
        {"Pytanie", {"Anuluj", "Nie zapisuj", "Zapisz"}},
    };
    ASSERT_EQ(pudelka.size(), oczekiwane.size());
    for (std::size_t i = 0; i < pudelka.size(); ++i) {
        EXPECT_EQ(pudelka[i].tytul, oczekiwane[i].first) << i;
        EXPECT_EQ(pudelka[i].przyciski, oczekiwane[i].second) << i;
    }
    EXPECT_EQ(okno->Raporty()->PobierzRaport(0)->Opis, "zmieniony") << "No keeps the change in memory";
}

TEST_F(MainWindow, RecentListKeepsTenNewestFirstComparedExactly)
{
    auto okno = Okno();
    // Eleven paths, 0 to 10, go into a list that holds ten. The oldest, `/r/0.gvr`, falls out,
    // leaving 10 at the front and 1 at the back.
    for (int i = 0; i < 11; ++i)
        okno->DodajDoOstatnich("/r/" + std::to_string(i) + ".gvr");
    std::vector<std::string> lista = okno->OstatnieRaporty();
    ASSERT_EQ(lista.size(), 10u);
    EXPECT_EQ(lista.front(), "/r/10.gvr");
    EXPECT_EQ(lista.back(), "/r/1.gvr");
    // A path already listed moves to the front instead of being entered twice, so the length stays
    // at ten and nothing else is lost.
    okno->DodajDoOstatnich("/r/5.gvr");
    lista = okno->OstatnieRaporty();
    EXPECT_EQ(lista.size(), 10u);
    EXPECT_EQ(lista.front(), "/r/5.gvr");
    EXPECT_EQ(std::count(lista.begin(), lista.end(), "/r/5.gvr"), 1);
    // Linux paths that differ by case are different files.
    okno->DodajDoOstatnich("/R/5.gvr");
    lista = okno->OstatnieRaporty();
    EXPECT_EQ(lista[0], "/R/5.gvr");
    EXPECT_EQ(lista[1], "/r/5.gvr");
    // An empty path is ignored: the list stays as it was, and the menu still has one entry for
    // each path in it.
    okno->DodajDoOstatnich("");
    EXPECT_EQ(okno->OstatnieRaporty(), lista);
    EXPECT_EQ(okno->dxRibbonPopupMenu_OtworzRaport()->actions().size(), 10);
}

// A template (`.gvs`) is opened through the menu of recent reports. It gives a report without a
// path, so saving has to ask where to write and cannot fall back on the template's own file.
TEST_F(MainWindow, RecentTemplateOpensAsANewUnnamedReport)
{
    const std::string szablon = dir_.file("wzor.gvs");
    fs::rename(KopiaPrzykladu("wzor.gvr"), szablon);
    // Compared at the end: an unchanged time of writing shows that the template was not rewritten.
    const auto czas = fs::last_write_time(szablon);
    auto okno = Okno();
    okno->DodajDoOstatnich(szablon);
    okno->dxRibbonPopupMenu_OtworzRaport()->actions()[0]->trigger();
    ASSERT_EQ(okno->Raporty()->Count(), 1);
    TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(0);
    EXPECT_EQ(raport->GetSciezkaPliku(), "");
    // Saving asks for a name; the template is never written over.
    raport->Nazwa = "Zmieniony";
    odpowiedzi_ = {dir_.file("nowy.gvr")};
    okno->Akcja("A_RaportZapisz")->trigger();
    ASSERT_EQ(dialogi_.size(), 1u);
    EXPECT_EQ(dialogi_[0].Tytul, "Zapisz raport \"Zmieniony\" jako");
    EXPECT_TRUE(fs::exists(dir_.file("nowy.gvr")));
    EXPECT_EQ(fs::last_write_time(szablon), czas);
}

TEST_F(MainWindow, SavingAnUnchangedReportWritesNothing)
{
    auto okno = Okno();
    const std::string sciezka = KopiaPrzykladu("europa.gvr");
    // The file is dated an hour back. A rewrite moments after copying could otherwise leave a time
    // too close to the old one to be told apart.
    const auto dawno = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(sciezka, dawno);
    okno->OtworzPlik(sciezka);
    okno->Akcja("A_RaportZapisz")->trigger();
    EXPECT_EQ(fs::last_write_time(sciezka), dawno);
    EXPECT_TRUE(ui_.Teksty().empty());
    // A change asks before writing.
    okno->Raporty()->PobierzRaport(0)->Opis = "inny opis";
    // The expected question and its answer, yes, are registered before the command runs, because
    // the question is asked while `trigger()` is still at work.
    ui_.OczekujPytania("Definicja raportu \"Europa\" została zmodyfikowana", true);
    okno->Akcja("A_RaportZapisz")->trigger();
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_NE(fs::last_write_time(sciezka), dawno);
    std::string wyjscie;
    // Uses the external program `xmllint`, which must be installed; exit code 0 means that the
    // saved report is well-formed XML.
    EXPECT_EQ(testsupport::Run("xmllint --noout " + testsupport::ShellQuote(sciezka), &wyjscie), 0);
}

TEST_F(MainWindow, SaveWithDataWritesACopyAndLeavesTheReportAlone)
{
    auto okno = Okno();
    const std::string sciezka = KopiaPrzykladu("europa.gvr");
    okno->OtworzPlik(sciezka);
    const std::string przed = testsupport::ReadFile(sciezka);
    const std::string kopia = dir_.file("kopia/europa_z_danymi.gvr");
    fs::create_directories(dir_.file("kopia"));
    // This command's file dialog goes through the user interface services, not through the
    // window's own callback, so the answer is given to `ui_` and not to `odpowiedzi_`.
    ui_.OczekujDialogu(kopia);
    okno->Akcja("A_RaportZapiszZDanymi")->trigger();
    EXPECT_TRUE(ui_.Teksty().empty()) << ui_.Teksty().front();
    ASSERT_TRUE(fs::exists(kopia));
    std::string wyjscie;
    EXPECT_EQ(testsupport::Run("xmllint --noout " + testsupport::ShellQuote(kopia), &wyjscie), 0);
    // Unlike saving under a new name, this leaves the open report tied to its first file, and that
    // file's contents are compared in full below.
    EXPECT_EQ(okno->Raporty()->PobierzRaport(0)->GetSciezkaPliku(), sciezka);
    EXPECT_EQ(testsupport::ReadFile(sciezka), przed);
}

TEST_F(MainWindow, ClosingOffersEveryUnnamedReportItsOwnDialog)
{
    auto okno = Okno();
    okno->Akcja("A_RaportNowy")->trigger();
    okno->Raporty()->PobierzRaport(0)->Nazwa = "Pierwszy";
    okno->Akcja("A_RaportNowy")->trigger();
    okno->Raporty()->PobierzRaport(1)->Nazwa = "Drugi";
    // The first dialog is cancelled and the report given up when asked;
    // the second is still offered and saved.
    odpowiedzi_ = {std::nullopt, dir_.file("drugi.gvr")};
    decyzja_ = TDecyzjaNienazwanego::Porzuc;
    EXPECT_TRUE(Zamknij(*okno));
    ASSERT_EQ(dialogi_.size(), 2u);
    EXPECT_EQ(dialogi_[0].Tytul, "Zapisz raport \"Pierwszy\" jako");
    EXPECT_EQ(dialogi_[1].Tytul, "Zapisz raport \"Drugi\" jako");
    EXPECT_EQ(pytaniaONienazwany_, std::vector<std::string>{"Pierwszy"});
    EXPECT_TRUE(fs::exists(dir_.file("drugi.gvr")));
    EXPECT_EQ(okno->OstatnieRaporty(), std::vector<std::string>{dir_.file("drugi.gvr")});
}

TEST_F(MainWindow, ACancelledDialogCanCancelTheClose)
{
    auto okno = Okno();
    okno->Akcja("A_RaportNowy")->trigger();
    // Only the first answer is used. The dialog is cancelled, the question is answered `Anuluj`,
    // and the close is refused before another dialog comes. The answer left over is dropped by the
    // next assignment.
    odpowiedzi_ = {std::nullopt, std::nullopt};
    decyzja_ = TDecyzjaNienazwanego::Anuluj;
    EXPECT_FALSE(Zamknij(*okno));
    EXPECT_EQ(okno->Raporty()->Count(), 1);
    // Asked to save after all, the dialog comes again.
    decyzja_ = TDecyzjaNienazwanego::Zapisz;
    odpowiedzi_ = {std::nullopt, dir_.file("r.gvr")};
    EXPECT_TRUE(Zamknij(*okno));
    // One dialog in the refused close and two in the second: cancelled, then offered again after
    // `Zapisz` and answered with a path.
    EXPECT_EQ(dialogi_.size(), 3u);
    EXPECT_TRUE(fs::exists(dir_.file("r.gvr")));
}

using uitest::NaOknieModalnym;

// Notes the program's question and presses the button of that caption.
void OdpowiedzNaPytanie(const QString& przycisk, QStringList* widziane)
{
    // Must be called before the action that brings up the box, since that action does not return
    // until the box is closed. The lambda keeps a copy of the caption but only a pointer to the
    // list, so the caller's list has to outlive the question.
    NaOknieModalnym<QMessageBox>([=](QMessageBox& pytanie) {
        *widziane << pytanie.windowTitle() + ": " + pytanie.text();
        for (QAbstractButton* b : pytanie.buttons())
            if (b->text() == przycisk) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << przycisk.toStdString();
        // With no matching button the box is still closed, so the test fails with a message
        // instead of hanging in the box's event loop.
        pytanie.reject();
    });
}

TEST_F(MainWindow, TheQtQuestionAboutAnUnnamedReportKeepsItOnCancel)
{
    {
        // The box: three answers, saving the default, Esc cancels the close.
        const auto pytanie = UtworzPytanieONienazwany("Nowy raport");
        EXPECT_EQ(pytanie->windowTitle(), "Pytanie");
        EXPECT_EQ(pytanie->text(),
                  "Raport \"Nowy raport\" nie został zapisany.\nCzy chcesz go zapisać przed zamknięciem programu?");
        QStringList napisy;
        for (QAbstractButton* b : pytanie->buttons())
            napisy << b->text();
        napisy.sort();
        EXPECT_EQ(napisy, (QStringList{"Anuluj", "Nie zapisuj", "Zapisz"}));
        EXPECT_EQ(pytanie->standardButton(pytanie->defaultButton()), QMessageBox::Save);
        EXPECT_EQ(pytanie->standardButton(pytanie->escapeButton()), QMessageBox::Cancel);
        // The box has not been shown and no button was pressed. Read in this state it answers
        // `Anuluj`, the choice that loses nothing.
        EXPECT_EQ(OdpowiedzNaPytanieONienazwany(*pytanie), TDecyzjaNienazwanego::Anuluj);
    }
    // The running program asks through Qt.
    auto okno = Okno();
    // Taking away the test's callback makes the window ask with its own Qt box.
    okno->UstawPytanieONienazwany(nullptr);
    okno->Akcja("A_RaportNowy")->trigger();
    okno->Raporty()->PobierzRaport(0)->Nazwa = "Szkic";
    QStringList widziane;
    odpowiedzi_ = {std::nullopt};
    OdpowiedzNaPytanie("Anuluj", &widziane);
    EXPECT_FALSE(Zamknij(*okno));
    EXPECT_EQ(widziane, QStringList{"Pytanie: Raport \"Szkic\" nie został zapisany.\nCzy chcesz go zapisać "
                                    "przed zamknięciem programu?"});
    EXPECT_EQ(okno->Raporty()->Count(), 1);
    EXPECT_TRUE(okno->MainGISViewer()->isVisible());
    // "Zapisz" offers the dialog again, and the report is written.
    odpowiedzi_ = {std::nullopt, dir_.file("szkic.gvr")};
    OdpowiedzNaPytanie("Zapisz", &widziane);
    EXPECT_TRUE(Zamknij(*okno));
    // Over both attempts there are three file dialogs but only two questions: once a path is given
    // after "Zapisz", the report counts as saved and nothing more is asked.
    EXPECT_EQ(dialogi_.size(), 3u);
    EXPECT_TRUE(fs::exists(dir_.file("szkic.gvr")));
    EXPECT_EQ(widziane.size(), 2);
}

TEST_F(MainWindow, DiscardingAnUnnamedReportThroughQtClosesWithoutIt)
{
    auto okno = Okno();
    okno->UstawPytanieONienazwany(nullptr);
    okno->Akcja("A_RaportNowy")->trigger();
    QStringList widziane;
    // The file dialog comes first and the question only after it is cancelled. "Nie zapisuj" then
    // lets the window close, and as nothing was written the recent list stays empty.
    odpowiedzi_ = {std::nullopt};
    OdpowiedzNaPytanie("Nie zapisuj", &widziane);
    EXPECT_TRUE(Zamknij(*okno));
    EXPECT_EQ(widziane.size(), 1);
    EXPECT_EQ(dialogi_.size(), 1u);
    EXPECT_TRUE(okno->OstatnieRaporty().empty());
}

// Two modal windows follow each other within one command, so both handlers are set up before it is
// triggered. Each is bound to its own window type. The loop runs the command twice, first
// confirming the titles and then cancelling them.
TEST_F(MainWindow, PrintAsksForTheTitlesThenShowsThePreview)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(0);
    raport->Opis = "Kraje i miasta";
    struct Podglad {
        QString tytulOkna;
        std::string tytul, podtytul;
        const TGIS_Viewer* viewer = nullptr;
    };
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        QStringList pola;
        Podglad podglad;
        NaOknieModalnym<TFDrukowanieUstawienia>([&](TFDrukowanieUstawienia& d) {
            pola << d.windowTitle() << d.ETytul()->text() << d.EOpis()->text();
            d.ETytul()->setText("Mapa Europy");
            (ok ? d.B_Ok() : d.B_Anuluj())->click();
        });
        // Cancelling the titles still previews, with the report's own.
        NaOknieModalnym<TGIS_ControlPrintPreviewFrm>([&](TGIS_ControlPrintPreviewFrm& p) {
            // The titles are read from the viewer while the preview is open, when they are the
            // ones about to be printed.
            podglad = {p.windowTitle(), okno->MainGISViewer()->PrintTitle, okno->MainGISViewer()->PrintSubtitle,
                       p.GetGIS_Viewer()};
            p.reject();
        });
        okno->Akcja("A_RaportDrukuj")->trigger();
        EXPECT_EQ(pola, (QStringList{"Drukowanie", "Europa", "Kraje i miasta"}));
        EXPECT_EQ(podglad.tytulOkna, "Podgląd wydruku");
        EXPECT_EQ(podglad.viewer, okno->MainGISViewer());
        // The new title is typed in both rounds. On cancel it is dropped and the report's name is
        // used. The subtitle is the same either way, as the description is not edited.
        EXPECT_EQ(podglad.tytul, ok ? "Mapa Europy" : "Europa");
        EXPECT_EQ(podglad.podtytul, "Kraje i miasta");
    }
    // The titles typed for printing belong to the printout alone and do not rename the report.
    EXPECT_EQ(raport->Nazwa, "Europa");
}

TEST_F(MainWindow, ExportToJpgWritesThePictureTheDialogAskedFor)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    std::string podpis;
    NaOknieModalnym<TF_EksportDoObrazka>([&](TF_EksportDoObrazka& d) {
        // The caption of the progress bar is read while the dialog is open, which shows that it is
        // set before the export itself begins.
        podpis = okno->ManagerMapy()->PasekPostepu()->Podpis().toStdString();
        EXPECT_EQ(d.OknoMapy, okno->MainGISViewer());
        d.cxButtonEdit_Sciezka()->setText(QString::fromStdString(dir_.file("europa.jpg")));
        d.cxSpinEdit_Wysokosc()->setValue(120);
        d.cxSpinEdit_Szerokosc()->setValue(160);
        d.cxButton2()->click();
    });
    okno->Akcja("A_RaportExportDoJPG")->trigger();
    EXPECT_EQ(podpis, "Export do pliku jpg");
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + dir_.file("europa.jpg")});
    std::string info;
    // The picture is measured by the external `gdalinfo`, which names the width first: 160 wide
    // and 120 high gives "Size is 160, 120".
    ASSERT_EQ(testsupport::Run("gdalinfo " + testsupport::ShellQuote(dir_.file("europa.jpg")), &info), 0);
    EXPECT_NE(info.find("Size is 160, 120"), std::string::npos) << info;
    // No world file, the small text file that places a picture on the map, is written beside the
    // image.
    EXPECT_FALSE(fs::exists(dir_.file("europa.JGW")));
}

TEST_F(MainWindow, ClosingSavesChangedReportsAndListsThemLastFirst)
{
    const std::string a = KopiaPrzykladu("a.gvr");
    const std::string b = dir_.file("b.gvr");
    {
        // A second report of another name.
        std::string tekst = testsupport::ReadFile(a);
        // The second report needs another name inside, because one called "Europa" would be
        // refused while the first is open.
        const std::string stara = "<property name=\"Nazwa\" type=\"String\">Europa</property>";
        const auto miejsce = tekst.rfind(stara);
        ASSERT_NE(miejsce, std::string::npos);
        tekst.replace(miejsce, stara.size(), "<property name=\"Nazwa\" type=\"String\">Europa 2</property>");
        testsupport::WriteFile(b, tekst);
    }
    auto okno = Okno();
    okno->OtworzPlik(a);
    okno->OtworzPlik(b);
    ASSERT_EQ(okno->Raporty()->Count(), 2);
    okno->Raporty()->PobierzRaport(0)->Opis = "zmiana";
    okno->Raporty()->PobierzRaport(1)->Opis = "zmiana";
    // The first question is answered yes and the second no. The change must then be in `a.gvr` and
    // not in `b.gvr`, while both still appear in the recent list, `b.gvr` at the front.
    ui_.OczekujPytania("Definicja raportu \"Europa\"", true);
    ui_.OczekujPytania("Definicja raportu \"Europa 2\"", false);
    EXPECT_TRUE(Zamknij(*okno));
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_NE(testsupport::ReadFile(a).find("zmiana"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(b).find("zmiana"), std::string::npos);
    EXPECT_EQ(okno->OstatnieRaporty(), (std::vector<std::string>{b, a}));
}

// In viewing mode a changed report is closed without a question and its file keeps the old text. A
// new report without a file is a different matter: its save dialog still comes.
TEST_F(MainWindow, ViewingModeAsksNoDefinitionQuestion)
{
    const std::string a = KopiaPrzykladu("a.gvr");
    auto okno = Okno({a, "Viewer"});
    okno->Raporty()->PobierzRaport(0)->Opis = "zmiana";
    okno->Akcja("A_RaportNowy")->trigger();
    odpowiedzi_ = {dir_.file("nowy.gvr")};
    EXPECT_TRUE(Zamknij(*okno));
    EXPECT_EQ(dialogi_.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(a).find("zmiana"), std::string::npos);
}

TEST_F(MainWindow, ClosingTheLastReportHidesTheMapAndWindows)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("a.gvr"));
    okno->Akcja("A_RaportNowy")->trigger();
    // The new report is the current one and is closed first. Its dialog is cancelled, and
    // `decyzja_`, still at its default, gives it up. The second close needs no answer: the opened
    // report is unchanged, and a dialog would fail the test.
    odpowiedzi_ = {std::nullopt};
    okno->Akcja("A_RaportZamknij")->trigger();
    ASSERT_EQ(okno->Raporty()->Count(), 1);
    EXPECT_EQ(okno->F_RaportyTree()->AktualnyRaport(), okno->Raporty()->PobierzRaport(0));
    okno->Akcja("A_RaportZamknij")->trigger();
    EXPECT_EQ(okno->Raporty()->Count(), 0);
    EXPECT_FALSE(okno->MainGISViewer()->isVisible());
    EXPECT_FALSE(okno->Akcja("A_PokazDrzewo")->isChecked());
    EXPECT_FALSE(okno->F_RaportyTree()->isVisible());
    EXPECT_FALSE(okno->Akcja("A_PokazMinimape")->isChecked());
    EXPECT_FALSE(okno->F_Minimapa()->isVisible());
    // The tree must let go of the report when the last one closes, or it would keep pointing at an
    // object that no longer exists.
    EXPECT_EQ(okno->F_RaportyTree()->AktualnyRaport(), nullptr);
}

TEST_F(MainWindow, TheLegendFollowsTheReportWhileItsCommandIsChecked)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    EXPECT_EQ(okno->F_Legenda(), nullptr) << "made on first use";
    // A current layer opens no panel: the window opens only the panel it
    // remembers, and it remembers none yet.
    TWarstwaCollection* biezace = okno->Raporty()->PobierzRaport(0)->GetWarstwy();
    okno->F_RaportyTree()->UstawAktualnaWarstwe(biezace->PobierzWarstwe(biezace->Count() - 1));
    QAction* akcja = okno->Akcja("A_PokazLegende");
    // Checking the command makes the legend window on first use and shows it. Until then
    // `F_Legenda()` is null, so the pointer is fetched only after this line.
    akcja->setChecked(true);
    TF_Legenda* legenda = okno->F_Legenda();
    ASSERT_NE(legenda, nullptr);
    EXPECT_TRUE(legenda->isVisible());
    EXPECT_GT(legenda->mxSideBarPro_Legenda()->Liczba(), 0);
    // -1 means that no panel is open, although a layer is current and there are panels to open.
    EXPECT_EQ(legenda->mxSideBarPro_Legenda()->Otwarta(), -1);
    EXPECT_EQ(legenda->AktualnyRaport(), okno->Raporty()->PobierzRaport(0));
    const auto naglowki = [&] {
        std::vector<std::string> n;
        for (int i = 0; i < legenda->mxSideBarPro_Legenda()->Liczba(); ++i)
            n.push_back(legenda->mxSideBarPro_Legenda()->Pozycja(i)->Naglowek().toStdString());
        return n;
    };
    const auto ileMiast = [&] {
        const std::vector<std::string> n = naglowki();
        return std::count(n.begin(), n.end(), "Miasta");
    };
    const std::vector<std::string> przed = naglowki();
    EXPECT_EQ(std::count(przed.begin(), przed.end(), "Miasta"), 0);

    // A title for the cities: a post to the legend shows it at once.
    TWarstwaCollection* warstwy = okno->Raporty()->PobierzRaport(0)->GetWarstwy();
    TWarstwaCollectionItem* miasta = nullptr;
    for (int i = 0; i < warstwy->Count(); ++i)
        if (warstwy->PobierzWarstwe(i)->GetNazwa() == "Miasta")
            miasta = warstwy->PobierzWarstwe(i);
    ASSERT_NE(miasta, nullptr);
    // A layer gets its panel once its visualisation has a title, but the panel's heading is the
    // layer's name. That is why the checks count "Miasta" and not "Stolice".
    miasta->GetFormaWizualizacji()->TytulMapy = "Stolice";
    okno->Komunikaty().Wyslij(std::uint8_t(32), std::uint8_t(0));
    EXPECT_EQ(ileMiast(), 1);

    // Unchecked, the window hides and is left as it was.
    akcja->setChecked(false);
    EXPECT_FALSE(legenda->isVisible());
    miasta->GetFormaWizualizacji()->TytulMapy.clear();
    // The title is gone from the report, yet the count stays at 1: a post that arrives while the
    // legend is unchecked does not rebuild it.
    okno->Komunikaty().Wyslij(std::uint8_t(32), std::uint8_t(0));
    EXPECT_EQ(ileMiast(), 1);
    // Checked again, it shows the report as it is now.
    akcja->setChecked(true);
    // Showing the legend again rebuilds it from the report. The title was cleared in the meantime,
    // so the headings are back to those of the start.
    EXPECT_EQ(naglowki(), przed);
    // Closed by its frame, it unchecks the command.
    legenda->close();
    EXPECT_FALSE(akcja->isChecked());
}

} // namespace

namespace {

void Kliknij(QAbstractButton* przycisk)
{
    QTest::mouseClick(przycisk, Qt::LeftButton);
    // Work the click has queued, such as changing the wizard's page, is done before the next step
    // looks at the window.
    QApplication::processEvents();
}

void Wpisz(QLineEdit* edycja, const QString& tekst)
{
    // Clears the field with keys, as a user would, so the edit control goes through its normal
    // input handling and not through `setText`.
    edycja->selectAll();
    QTest::keyClick(edycja, Qt::Key_Delete);
    // One key per character, Polish letters included.
    for (const QChar znak : tekst)
        QTest::sendKeyEvent(QTest::Click, edycja, Qt::Key_unknown, QString(znak), Qt::NoModifier);
}

// The tree's rows under the report, top to bottom.
QStringList WarstwyDrzewa(TMainForm& okno)
{
    // Gives an empty list unless exactly one report is open, so a test with two reports cannot
    // mistake the first one's layers for those it wants.
    QStringList nazwy;
    QTreeWidget* drzewo = okno.F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    if (drzewo->topLevelItemCount() == 1)
        for (int i = 0; i < drzewo->topLevelItem(0)->childCount(); ++i)
            nazwy << drzewo->topLevelItem(0)->child(i)->text(0);
    return nazwy;
}

} // namespace

// Goes through adding with cancel, adding with finish, and editing, on one open report. Each
// wizard handler is set up before its command, since the command returns only when the wizard has
// closed.
TEST_F(MainWindow, TheLayerCommandsAddAndEditThroughTheDataSourceWizard)
{
    auto okno = Okno();
    okno->OtworzPlik(KopiaPrzykladu("europa.gvr"));
    TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(0);
    ASSERT_EQ(raport->GetWarstwy()->Count(), 3);
    const QStringList przed = WarstwyDrzewa(*okno);

    // Cancelled, the new layer goes again.
    NaOknieModalnym<TF_WizardZrodlaDanych>([](TF_WizardZrodlaDanych& k) {
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), "Stolice");
        Kliknij(k.PrzyciskAnuluj());
    });
    okno->Akcja("A_DodajWarstwe")->trigger();
    // The new layer joins the report while the wizard is open and has to be taken out on cancel,
    // from the model as well as from the tree.
    EXPECT_EQ(raport->GetWarstwy()->Count(), 3);
    EXPECT_EQ(WarstwyDrzewa(*okno), przed);

    // Finished, the map file's layer is on the main map, in the tree and
    // current, and the ribbon shows the layer's commands.
    const QString miasta = QString::fromStdString(testsupport::SourcePath("samples/miasta.shp"));
    NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
        EXPECT_FALSE(k.TrybEdycji);
        // The three layers of the sample and the one being added, which is already counted while
        // the wizard runs.
        EXPECT_EQ(k.LiczbaWarstw, 4);
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), "Stolice");
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxButtonEdit_SciezkaMapa()->Edycja(), miasta);
        // Presses on until the summary page is reached, but no more than four times, so a page
        // that will not let the wizard pass ends in a failed check below and not in an endless
        // loop.
        for (int i = 0; i < 4 && k.AktywnaStrona() != k.JvWWP_Podsumowanie(); ++i)
            Kliknij(k.PrzyciskDalej());
        Kliknij(k.PrzyciskKoniec());
    });
    okno->Akcja("A_DodajWarstwe")->trigger();
    ASSERT_EQ(raport->GetWarstwy()->Count(), 4) << (ui_.Teksty().empty() ? "" : ui_.Teksty().back());
    TWarstwaCollectionItem* nowa = raport->GetWarstwy()->PobierzWarstwe(3);
    EXPECT_EQ(nowa->GetNazwa(), "Stolice");
    ASSERT_NE(nowa->PobierzWarstweGIS(), nullptr);
    // A map object with a viewer is attached to a map; one that had only been created would have
    // none.
    EXPECT_NE(nowa->PobierzWarstweGIS()->Viewer, nullptr);
    EXPECT_GT(nowa->GetZrodloDanych()->GetPola()->Count(), 0);
    EXPECT_EQ(okno->F_RaportyTree()->AktualnaWarstwa(), nowa);
    EXPECT_TRUE(WarstwyDrzewa(*okno).contains("Stolice"));
    EXPECT_EQ(okno->ManagerFunkcji()->Tryb(), zoWarstwa);
    EXPECT_TRUE(okno->Akcja("A_EdytujWarstwe")->isVisible());

    // Edited: renamed on OK, the same layer object with its new name.
    NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
        EXPECT_TRUE(k.TrybEdycji);
        // Editing works on a separate layer object, so the report's own layer is not touched while
        // the wizard is open.
        EXPECT_NE(k.Warstwa, nowa);
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), "Miasta stołeczne");
        for (int i = 0; i < 6 && k.AktywnaStrona() != k.JvWWP_Podsumowanie(); ++i)
            Kliknij(k.PrzyciskDalej());
        Kliknij(k.PrzyciskKoniec());
    });
    okno->Akcja("A_EdytujWarstwe")->trigger();
    ASSERT_EQ(raport->GetWarstwy()->Count(), 4);
    // On finishing, the edited values are carried over into the existing object. Pointers to the
    // layer held elsewhere, such as the tree's current layer, stay valid.
    EXPECT_EQ(raport->GetWarstwy()->PobierzWarstwe(3), nowa);
    EXPECT_EQ(nowa->GetNazwa(), "Miasta stołeczne");
    EXPECT_TRUE(WarstwyDrzewa(*okno).contains("Miasta stołeczne"));
    // Editing must leave the layer on the map: its map object, whether kept or made anew, still
    // has to be attached to a viewer.
    EXPECT_NE(nowa->PobierzWarstweGIS()->Viewer, nullptr);
}
