// The factory's windows are the program's own; tests put their own in
// their place for a scope.
#include "shell/wizard_windows.h"

#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/print_window.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "ui_base/base_forms.h"
#include "wizards/field_wizard.h"
#include "wizards/ranking_wizard.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/zone_wizard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Answers whether the modal window the factory's window opened was an
// `Okno`, and closes it as the user's Cancel would.
template <class Okno>
bool OtwieraOkno(const std::function<int()>& pokaz)
{
    // Shared between this call and the timer callbacks through a shared_ptr, so a callback that
    // fires after the function has returned still finds valid state.
    struct Stan {
        bool otwarte = false;
        bool koniec = false;
        QDeadlineTimer limit{std::chrono::seconds(30)};
    };
    auto stan = std::make_shared<Stan>();
    // The function must reschedule itself, so it needs a handle to itself. It captures only a
    // weak_ptr, as a strong one would form a cycle and never be freed; each pending timer holds
    // the strong reference that keeps it alive until it fires.
    auto sprawdz = std::make_shared<std::function<void()>>();
    *sprawdz = [stan, sprawdz = std::weak_ptr(sprawdz)] {
        // Once the window has returned, a leftover check must not close a modal window that a
        // later call opened.
        if (stan->koniec)
            return;
        QWidget* modalne = QApplication::activeModalWidget();
        // No modal window yet: look again in 10 ms, until the 30 s limit runs out. After that the
        // cast below gets null and the answer is false.
        if (!modalne && !stan->limit.hasExpired()) {
            if (auto dalej = sprawdz.lock())
                QTimer::singleShot(10, [dalej] { (*dalej)(); });
            return;
        }
        stan->otwarte = qobject_cast<Okno*>(modalne) != nullptr;
        // A dialog of the wrong type is rejected too, so the blocked call returns and the test
        // fails on the answer instead of hanging.
        if (auto* dialog = qobject_cast<QDialog*>(modalne))
            dialog->reject();
    };
    // Queued before the blocking call below; it fires once the modal window's own event loop runs.
    QTimer::singleShot(0, [sprawdz] { (*sprawdz)(); });
    EXPECT_NE(pokaz(), mrOk);
    stan->koniec = true;
    return stan->otwarte;
}

TEST(WizardWindows, TheBuiltWindowsAreTheProgramsOwn)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    const TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    const std::unique_ptr<TOknoKreatoraWizualizacji> kreator = fabryka.KreatorWizualizacji(nullptr);
    TWarstwaCollectionItem kopia;
    TWarstwaCollectionItem warstwa;
    kreator->Kopia = &kopia;
    kreator->Warstwa = &warstwa;
    EXPECT_TRUE(OtwieraOkno<TF_WizardWizualizacji>([&] { return kreator->ShowModal(); }));

    const std::unique_ptr<TOknoKreatoraPola> pola = fabryka.KreatorPola(nullptr);
    pola->Warstwa = &warstwa;
    EXPECT_TRUE(OtwieraOkno<TF_WIzardOpracowaniaPola>([&] { return pola->ShowModal(); }));
    // A cancelled wizard leaves no result field and asks for no calculation.
    EXPECT_EQ(pola->PoleWynikowe(), nullptr);
    EXPECT_FALSE(pola->ObliczPoZakonczeniu());

    TRaportCollectionItem raport;
    const std::unique_ptr<TOknoKreatoraRankingu> rankingu = fabryka.KreatorRankingu(nullptr);
    rankingu->Raport = &raport;
    rankingu->Ranking = raport.GetRankingi()->DodajRanking();
    EXPECT_TRUE(OtwieraOkno<TF_WizardRankingu>([&] { return rankingu->ShowModal(); }));

    const std::unique_ptr<TOknoKreatoraStrefy> strefy = fabryka.KreatorStrefy(nullptr);
    strefy->Raport = &raport;
    strefy->Strefa = raport.GetStrefyDojazdu()->DodajStrefe();
    EXPECT_TRUE(OtwieraOkno<TF_WizardStrefyDojazdu>([&] { return strefy->ShowModal(); }));

    // The print window over a program folder of its own with the shipped
    // templates.
    testsupport::TempDir program;
    std::filesystem::copy(testsupport::SourcePath("data/Szablony"), program.path() / "Szablony",
                          std::filesystem::copy_options::recursive);
    // Declared after the temporary directory, so it is destroyed first and the program folder is
    // set back while the directory still exists. The print window, declared later still, goes
    // before both.
    struct FolderProgramu {
        explicit FolderProgramu(const std::string& folder) { SetProgramFolder(folder); }
        ~FolderProgramu() { SetProgramFolder(""); }
    } folder(program.path().string());
    const std::unique_ptr<TOknoWydruku> wydruk = fabryka.Wydruk(nullptr);
    ASSERT_NE(wydruk, nullptr);
    ASSERT_TRUE(wydruk->Uzyteczne()) << testing::PrintToString(ui.Teksty());
    wydruk->UstawSzablon("mapa_1x1_pion.html");
    EXPECT_TRUE(OtwieraOkno<TF_Wydruk>([&] { return wydruk->ShowModal(); }));
    // The text stops before the word's ending, so it matches dostępny, dostępna and dostępne
    // alike.
    for (const auto& k : ui.Komunikaty)
        EXPECT_EQ(k.Tekst.find("nie jest dostępn"), std::string::npos) << k.Tekst;
}

TEST(WizardWindows, AReplacedFactoryComesBackAfterItsScope)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    // Declared outside the inner scope because the lambda captures it by reference.
    int wywolania = 0;
    {
        TFabrykaOkien fabryka;
        fabryka.PokazKreatorZrodlaDanych = [&](TF_WizardZrodlaDanych&) { return ++wywolania; };
        TZamianaFabrykiOkien zamiana(std::move(fabryka));
        // The replacement stands in as a whole: the one entry set above is present, and the entry
        // left unset is empty rather than falling back to the program's own.
        EXPECT_TRUE(FabrykaOkien().PokazKreatorZrodlaDanych);
        EXPECT_FALSE(FabrykaOkien().KreatorPola);
    }
    // Leaving the scope reverses both answers.
    EXPECT_FALSE(FabrykaOkien().PokazKreatorZrodlaDanych);
    // The entry is called next, so an empty one has to end the test here.
    ASSERT_TRUE(FabrykaOkien().KreatorPola);
    const std::unique_ptr<TOknoKreatoraPola> pola = FabrykaOkien().KreatorPola(nullptr);
    EXPECT_TRUE(OtwieraOkno<TF_WIzardOpracowaniaPola>([&] { return pola->ShowModal(); }));
}

} // namespace
