#include "shell/progress_window.h"

#include "model/sources/database_waits.h"
#include "printing/print_progress.h"
#include "support/fake_ui_services.h"
#include "support/ui/modal_windows.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QTest>
#include <QThread>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

namespace {

TEST(ProgressWindowTest, FrameForPosition)
{
    const struct {
        int pozycja;
        int maksimum;
        int klatka;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 10, 0},
        {10, 10, 20},
        {5, 10, 10},
        {1, 40, 0},
        // 2.5 goes to the even 2, 3.5 to 4.
        {1, 8, 2},
        {7, 40, 4},
        {3, 40, 2},
        {39, 40, 20},
        {37, 40, 18},
        // Outside the operation: kept within the picture.
        {-5, 10, 0},
        {25, 10, 20},
        {5, -10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TF_Progress::KlatkaDlaPozycji(c.pozycja, c.maksimum), c.klatka) << c.pozycja << "/" << c.maksimum;
}

TEST(ProgressWindowTest, PicturesAndWindow)
{
    uitest::EnsureApp();
    TF_Progress p;
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(p.testAttribute(Qt::WA_TranslucentBackground));
    for (int k = 0; k < TF_Progress::kLiczbaRodzajow; ++k) {
        QMovie* m = p.Animacja(k);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isValid()) << k;
        // Stepped pictures hold a frame for each 5 percent.
        if (k % 2) {
            EXPECT_GE(m->frameCount(), 21) << k;
        }
    }
}

TEST(ProgressWindowTest, SteppedAndLoopingRuns)
{
    uitest::EnsureApp();
    TF_Progress p;
    p.Rozpocznij(TF_Progress::ObliczanieSkonczone, 40, false);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.size(), QSize(250, 283));
    QMovie* m = p.Animacja(TF_Progress::ObliczanieSkonczone);
    EXPECT_EQ(m->state(), QMovie::NotRunning);
    EXPECT_EQ(m->currentFrameNumber(), 0);
    p.UstawPozycje(30);
    EXPECT_EQ(m->currentFrameNumber(), 15);
    p.UstawPozycje(40);
    EXPECT_EQ(m->currentFrameNumber(), 20);

    // Another kind while shown: the picture changes, the window stays.
    p.Rozpocznij(TF_Progress::RysowanieNieskonczone, 0, false);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.Rodzaj(), TF_Progress::RysowanieNieskonczone);
    EXPECT_EQ(p.Animacja(TF_Progress::RysowanieNieskonczone)->state(), QMovie::Running);
    int shown = 0;
    for (int k = 0; k < TF_Progress::kLiczbaRodzajow; ++k)
        shown += p.Obraz(k)->isVisible();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(p.Obraz(TF_Progress::RysowanieNieskonczone)->isVisible());
    p.UstawPozycje(5); // maximum 0: the first frame
    EXPECT_EQ(p.Animacja(TF_Progress::RysowanieNieskonczone)->currentFrameNumber(), 0);

    p.Zakoncz();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(p.Animacja(TF_Progress::RysowanieNieskonczone)->state(), QMovie::NotRunning);
}

TEST(ProgressWindowTest, CursorIsRestoredAtTheEnd)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    TF_Progress p;
    ui.UstawKursor(crArrow);
    p.Rozpocznij(TF_Progress::ObliczanieSkonczone, 10, true);
    EXPECT_EQ(ui.Kursor(), crHourGlass);
    // A second start with the hourglass keeps the cursor saved first.
    p.Rozpocznij(TF_Progress::LadowanieSkonczone, 10, true);
    p.Zakoncz();
    EXPECT_EQ(ui.Kursor(), crArrow);
    EXPECT_EQ(ui.Kursory, (std::vector<TKursor>{crArrow, crHourGlass, crArrow}));

    // Without the hourglass nothing is saved, and the end leaves the cursor
    // that someone else set.
    ui.UstawKursor(crCross);
    p.Rozpocznij(TF_Progress::LadowanieNieskonczone, 0, false);
    p.Zakoncz();
    EXPECT_EQ(ui.Kursor(), crCross);
}

TEST(ProgressWindowTest, TheModelsProgressShowsInTheProgramsWindow)
{
    uitest::EnsureApp();
    TUslugiProgramu uslugi;
    SetUiServices(&uslugi);
    struct Odrejestruj {
        ~Odrejestruj() { SetUiServices(nullptr); }
    } odrejestruj;
    // Ending what never started shows nothing.
    ZakonczPostep();
    EXPECT_EQ(uslugi.OknoPostepu(), nullptr);
    {
        TPostep postep(TF_Progress::ObliczanieSkonczone, 40);
        TF_Progress* okno = uslugi.OknoPostepu();
        ASSERT_NE(okno, nullptr);
        EXPECT_TRUE(okno->isVisible());
        EXPECT_EQ(okno->Rodzaj(), TF_Progress::ObliczanieSkonczone);
        EXPECT_EQ(okno->Maksimum(), 40);
        UstawPostep(30);
        EXPECT_EQ(okno->Animacja(TF_Progress::ObliczanieSkonczone)->currentFrameNumber(), 15);
        EXPECT_EQ(uslugi.AktualnyKursor(), crHourGlass);
    }
    EXPECT_FALSE(uslugi.OknoPostepu()->isVisible());
    EXPECT_NE(uslugi.AktualnyKursor(), crHourGlass);
}

// The program's interface registered for a test's lifetime.
struct UslugiProgramu : TUslugiProgramu {
    UslugiProgramu() { SetUiServices(this); }
    ~UslugiProgramu() override { SetUiServices(nullptr); }
};

// A wait under a modal window (the print window and the wizards run
// modally): the window says that Esc stops it, its looping picture moves
// while the program polls, and Esc pressed in the window itself stops the
// wait. A computation that does not listen for Esc says nothing of it.
TEST(ProgressWindowTest, AWaitSaysEscStopsItAndHearsEscInItsWindow)
{
    uitest::EnsureApp();
    QDialog modalne;
    modalne.setWindowModality(Qt::ApplicationModal);
    modalne.show();
    UslugiProgramu uslugi;
    {
        const TOperacjaNaBazie operacja;
        EXPECT_FALSE(PrzerwanieOczekiwaniaNaBaze());
        TF_Progress* okno = uslugi.OknoPostepu();
        ASSERT_NE(okno, nullptr);
        EXPECT_TRUE(okno->isVisible());
        EXPECT_TRUE(okno->Wskazowka()->isVisible());
        EXPECT_EQ(okno->Wskazowka()->text(), "Esc przerywa oczekiwanie");
        QMovie* m = okno->Animacja(okno->Rodzaj());
        std::set<int> klatki;
        for (int i = 0; i < 4; ++i) {
            QThread::msleep(100);
            EXPECT_FALSE(PrzerwanieOczekiwaniaNaBaze());
            klatki.insert(m->currentFrameNumber());
        }
        EXPECT_GE(klatki.size(), 3u) << "the picture moves while the program waits";
        uitest::EscWTrakcie(okno->windowHandle());
        EXPECT_TRUE(PrzerwanieOczekiwaniaNaBaze());
    }
    EXPECT_FALSE(uslugi.OknoPostepu()->isVisible());
    {
        const TPostep postep(TF_Progress::ObliczanieSkonczone, 10);
        EXPECT_TRUE(uslugi.OknoPostepu()->isVisible());
        EXPECT_FALSE(uslugi.OknoPostepu()->Wskazowka()->isVisible());
    }
}

// A box shown while a wait window stands over the program (the busy
// window of a database wait over a wizard, the progress window of a print)
// is the active window with the wait window out of its way; once it is
// answered the wait window comes back while the work goes on.
TEST(ProgressWindowTest, NoWaitWindowCoversAMessage)
{
    uitest::EnsureApp();
    const struct {
        const char* nazwa;
        std::function<void(std::optional<TOperacjaNaBazie>&, std::optional<TPostepWydruku>&)> rozpocznij;
    } przypadki[] = {
        {"database wait",
         [](auto& baza, auto&) {
             baza.emplace();
             EXPECT_FALSE(PrzerwanieOczekiwaniaNaBaze());
         }},
        {"print progress",
         [](auto&, auto& wydruk) {
             wydruk.emplace(2, std::chrono::milliseconds(0));
             KrokPostepuWydruku(true);
         }},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        QDialog kreator;
        kreator.setWindowModality(Qt::ApplicationModal);
        kreator.show();
        UslugiProgramu uslugi;
        std::optional<TOperacjaNaBazie> baza;
        std::optional<TPostepWydruku> wydruk;
        p.rozpocznij(baza, wydruk);
        TF_Progress* okno = uslugi.OknoPostepu();
        ASSERT_NE(okno, nullptr);
        ASSERT_TRUE(okno->isVisible());
        bool sprawdzone = false;
        uitest::NaOknieModalnym<QMessageBox>([&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000))
                << "the box is the active window";
            EXPECT_EQ(box.parentWidget(), &kreator) << "the box stands over the window the user works in";
            EXPECT_FALSE(okno->isVisible());
            sprawdzone = true;
            box.accept();
        });
        PokazBlad("Błąd obsługi bazy danych: password authentication failed");
        EXPECT_TRUE(sprawdzone);
        EXPECT_TRUE(okno->isVisible()) << "the work goes on under its window";
        wydruk.reset();
        baza.reset();
        EXPECT_FALSE(okno->isVisible());
    }
}

} // namespace
