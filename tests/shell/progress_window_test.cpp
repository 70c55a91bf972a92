#include "shell/progress_window.h"

#include "support/fake_ui_services.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMovie>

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

} // namespace
