// The windows that the program does not have yet stand in as windows that
// say so and answer as cancelled; tests put their own in their place.
#include "shell/wizard_windows.h"

#include "model/base/ui_services.h"
#include "support/fake_ui_services.h"
#include "ui_base/base_forms.h"

#include <gtest/gtest.h>

namespace {

TEST(WizardWindows, MissingWizardsSaySoAndAnswerCancelled)
{
    FakeUiServices ui;
    const TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    const struct {
        std::function<int()> pokaz;
        const char* tekst;
    } przypadki[] = {
        {[&] { return fabryka.KreatorWizualizacji(nullptr)->ShowModal(); }, "Kreator wizualizacji"},
        {[&] { return fabryka.KreatorPola(nullptr)->ShowModal(); }, "Kreator opracowania definicji pola"},
        {[&] { return fabryka.KreatorRankingu(nullptr)->ShowModal(); }, "Kreator opracowania definicji rankingu"},
        {[&] { return fabryka.KreatorStrefy(nullptr)->ShowModal(); }, "Kreator opracowania definicji strefy dojazdu"},
    };
    for (const auto& p : przypadki) {
        ui.Komunikaty.clear();
        EXPECT_NE(p.pokaz(), mrOk) << p.tekst;
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << p.tekst;
        EXPECT_EQ(ui.Komunikaty[0].Tekst, std::string(p.tekst) + " nie jest dostępny w tej wersji programu.");
    }
    EXPECT_FALSE(fabryka.KreatorPola(nullptr)->ObliczPoZakonczeniu());
    EXPECT_EQ(fabryka.KreatorPola(nullptr)->PoleWynikowe(), nullptr);
}

TEST(WizardWindows, AMissingPrintWindowIsUnusableAndSaysSo)
{
    FakeUiServices ui;
    const std::unique_ptr<TOknoWydruku> wydruk = DomyslnaFabrykaOkien().Wydruk(nullptr);
    ASSERT_NE(wydruk, nullptr);
    EXPECT_FALSE(wydruk->Uzyteczne());
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Okno wydruku nie jest dostępne w tej wersji programu.");
}

TEST(WizardWindows, AReplacedFactoryComesBackAfterItsScope)
{
    FakeUiServices ui;
    int wywolania = 0;
    {
        TFabrykaOkien fabryka;
        fabryka.PokazKreatorZrodlaDanych = [&](TF_WizardZrodlaDanych&) { return ++wywolania; };
        TZamianaFabrykiOkien zamiana(std::move(fabryka));
        EXPECT_TRUE(FabrykaOkien().PokazKreatorZrodlaDanych);
        EXPECT_FALSE(FabrykaOkien().KreatorPola);
    }
    EXPECT_FALSE(FabrykaOkien().PokazKreatorZrodlaDanych);
    ASSERT_TRUE(FabrykaOkien().KreatorPola);
    EXPECT_NE(FabrykaOkien().KreatorPola(nullptr)->ShowModal(), mrOk);
}

} // namespace
