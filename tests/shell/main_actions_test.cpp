// The main window's map, layer, window, field, ranking, zone, print and
// help commands, driven through their actions offscreen with scripted
// wizards and print windows in place of the real ones.
#include "shell/main_window.h"

#include "mapview/map_manager.h"
#include "model/base/ui_services.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/report_tree_window.h"
#include "shell/wizard_windows.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "ui_base/base_forms.h"
#include "wizards/data_source_wizard.h"
#include "mapview/gevra_viewer_wnd.h"
#include "vector/layer_vector.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

class MainActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
    }
    void TearDown() override { SetProgramFolder(""); }

    std::unique_ptr<TMainForm> Okno()
    {
        auto okno = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
        okno->UstawDialogPliku([](const TDialogPliku& d) -> std::optional<std::string> {
            ADD_FAILURE() << "unexpected dialog " << d.Tytul;
            return std::nullopt;
        });
        okno->resize(1000, 700);
        okno->show();
        return okno;
    }

    // A copy of the sample report with its three layers (countries,
    // cities, links) opened in the window.
    TRaportCollectionItem* OtworzPrzyklad(TMainForm& okno, const std::string& nazwa = "europa.gvr")
    {
        const std::string cel = dir_.file(nazwa);
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), cel);
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        okno.OtworzPlik(cel);
        return okno.Raporty()->Count() ? okno.Raporty()->PobierzRaport(okno.Raporty()->Count() - 1) : nullptr;
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
};

// Every post on the bus as the receivers see it: (receiver's bit, code),
// in the bus's order; empty slots are filled so that none is missed.
class ZapisPostow {
public:
    explicit ZapisPostow(TManagerKomunikatow& bus) : bus_(bus)
    {
        Podmien(bus.OdbiorcaDrzewa, 4);
        Podmien(bus.OdbiorcaOknaGlownego, 2);
        Podmien(bus.OdbiorcaMapy, 8);
        Podmien(bus.OdbiorcaOknaDanych, 16);
        Podmien(bus.OdbiorcaLegendy, 32);
    }
    // The posts recorded as (flags, code), a receiver set per post (a
    // post's receivers come in rising order of their slots, 4 2 8 16 32).
    std::vector<std::pair<int, int>> Posty() const
    {
        static const std::map<int, int> kolejnosc{{4, 0}, {2, 1}, {8, 2}, {16, 3}, {32, 4}};
        std::vector<std::pair<int, int>> posty;
        int poprzedni = -1;
        for (const auto& [bit, kod] : wpisy_) {
            if (posty.empty() || kolejnosc.at(bit) <= poprzedni || posty.back().second != kod)
                posty.push_back({0, kod});
            posty.back().first |= bit;
            poprzedni = kolejnosc.at(bit);
        }
        for (auto& p : posty)
            if (p.first == 62)
                p.first = 1;
        return posty;
    }
    void Wyczysc() { wpisy_.clear(); }

private:
    void Podmien(TOdbiorcaKomunikatow& slot, int bit)
    {
        slot = [this, bit, stary = slot](std::uint8_t kod) {
            wpisy_.push_back({bit, kod});
            if (stary)
                stary(kod);
        };
    }
    TManagerKomunikatow& bus_;
    std::vector<std::pair<int, int>> wpisy_;
};

using Posty = std::vector<std::pair<int, int>>;

// The action made visible and enabled, as the context it belongs to would
// make it, then clicked.
void Kliknij(TMainForm& okno, const char* nazwa)
{
    QAction* akcja = okno.Akcja(nazwa);
    ASSERT_NE(akcja, nullptr) << nazwa;
    akcja->setVisible(true);
    akcja->setEnabled(true);
    akcja->trigger();
}

TEST_F(MainActions, AWizardThatFailsAfterAddLayerLeavesNoHalfMadeLayer)
{
    auto okno = Okno();
    TRaportCollectionItem* raport = OtworzPrzyklad(*okno);
    ASSERT_NE(raport, nullptr);
    const int przed = raport->GetWarstwy()->Count();
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.PokazKreatorZrodlaDanych = [](TF_WizardZrodlaDanych& k) -> int {
        k.Warstwa->SetNazwa("W połowie");
        throw std::runtime_error("kreator przerwany");
    };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ui_.Komunikaty.clear();
    okno->Akcja("A_DodajWarstwe")->trigger();
    EXPECT_EQ(raport->GetWarstwy()->Count(), przed);
    ASSERT_FALSE(ui_.Komunikaty.empty());
    EXPECT_EQ(ui_.Komunikaty.back().Tekst, "kreator przerwany");
}

TEST_F(MainActions, ToolButtonsSwitchTheMapAndAPressedOneReturnsToPointSelection)
{
    auto okno = Okno();
    ASSERT_NE(OtworzPrzyklad(*okno), nullptr);
    TManagerMapy& mapa = *okno->ManagerMapy();
    ZapisPostow zapis(okno->Komunikaty());
    const struct {
        const char* akcja;
        TGIS_ViewerMode tryb;
        int ksztalt;
        int operacja;
    } przypadki[] = {
        {"A_Powieksz", gisZoom, -1, -1},
        {"A_Przesuwanie", gisDrag, -1, -1},
        {"A_ZaznaczanieProstokatem", gisSelect, 3, 1},
        {"A_ZaznaczanieKolem", gisSelect, 4, 1},
        {"A_ZaznaczenieWielokatem", gisSelect, 5, 1},
        {"A_PodzielObiekt", gisSelect, 5, 4},
        {"A_WstawProstokat", gisEdit, 3, 3},
        {"A_WstawKolo", gisEdit, 4, 3},
        {"A_WstawWielokat", gisEdit, 5, 3},
        {"A_WstawPunkt", gisEdit, 2, 3},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.akcja);
        // From point selection: a tool that leaves the kind and the
        // operation keeps point selection's.
        mapa.UstawTryb(gisSelect, 2, false, 1);
        okno->Akcja(p.akcja)->setChecked(false);
        zapis.Wyczysc();
        Kliknij(*okno, p.akcja);
        EXPECT_TRUE(okno->Akcja(p.akcja)->isChecked());
        EXPECT_EQ(okno->MainGISViewer()->Mode(), p.tryb);
        EXPECT_EQ(mapa.TrybZaznaczania, p.ksztalt < 0 ? 2 : p.ksztalt);
        EXPECT_EQ(mapa.Operacja, p.operacja < 0 ? 1 : p.operacja);
        EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
        zapis.Wyczysc();
        Kliknij(*okno, p.akcja);
        EXPECT_FALSE(okno->Akcja(p.akcja)->isChecked());
        EXPECT_EQ(okno->MainGISViewer()->Mode(), gisSelect);
        EXPECT_EQ(mapa.TrybZaznaczania, 2);
        EXPECT_EQ(mapa.Operacja, 1);
        EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
    }

    // A disabled tool does nothing.
    okno->Akcja("A_Przesuwanie")->setEnabled(false);
    zapis.Wyczysc();
    okno->Akcja("A_Przesuwanie")->trigger();
    EXPECT_EQ(okno->MainGISViewer()->Mode(), gisSelect);
    EXPECT_TRUE(zapis.Posty().empty());
}

TEST_F(MainActions, PointSelectionKeepsTheEditorWhileAnObjectIsEdited)
{
    auto okno = Okno();
    TRaportCollectionItem* raport = OtworzPrzyklad(*okno);
    ASSERT_NE(raport, nullptr);
    TManagerMapy& mapa = *okno->ManagerMapy();
    ZapisPostow zapis(okno->Komunikaty());

    Kliknij(*okno, "A_Zaznaczanie");
    EXPECT_EQ(okno->MainGISViewer()->Mode(), gisSelect);
    EXPECT_EQ(mapa.Operacja, 1);

    TWarstwaCollectionItem* miasta = raport->GetWarstwy()->PobierzWarstwe(1);
    okno->F_RaportyTree()->UstawAktualnaWarstwe(miasta);
    TGIS_Shape* pierwszy = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    mapa.OdznaczObiekty(miasta);
    mapa.Zaznaczenie.Add(pierwszy->Uid);
    mapa.PokazZaznaczenie(miasta);
    Kliknij(*okno, "A_EdytujObiekt");
    ASSERT_TRUE(mapa.EdycjaAktywna());
    zapis.Wyczysc();
    Kliknij(*okno, "A_Zaznaczanie");
    EXPECT_EQ(okno->MainGISViewer()->Mode(), gisEdit);
    EXPECT_EQ(mapa.TrybZaznaczania, 2);
    EXPECT_EQ(mapa.Operacja, 2);
    EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
    zapis.Wyczysc();
    Kliknij(*okno, "A_ZakonczEdycje");
    EXPECT_FALSE(mapa.EdycjaAktywna());
    EXPECT_EQ(zapis.Posty().back(), (std::pair<int, int>{26, 1}));
}

TEST_F(MainActions, ZoomingOutHalvesAboveFourFillsAboveOneAndStopsAtFull)
{
    auto okno = Okno();
    ASSERT_NE(OtworzPrzyklad(*okno), nullptr);
    TManagerMapy& mapa = *okno->ManagerMapy();
    TGEVRA_ViewerWnd& viewer = *okno->MainGISViewer();
    ZapisPostow zapis(okno->Komunikaty());
    // The ratio follows the painted view.
    const auto wspolczynnik = [&] {
        // An animated zoom ends with its timer.
        for (QDeadlineTimer limit(5000);
             !limit.hasExpired() && (viewer.ZoomTimer().isActive() || viewer.PendingZoom() != 1.0);)
            QTest::qWait(20);
        viewer.repaint();
        QApplication::processEvents();
        return mapa.WspolczynnikPowiekszenia();
    };
    // What the map manager's own zoom-out by half gives from 8.
    viewer.SetZoom(viewer.GetFullExtentZoom() * 8);
    mapa.Powieksz(1);
    const double polowa = wspolczynnik();
    ASSERT_LT(polowa, 7.9);
    ASSERT_GT(polowa, 1.1);
    const struct {
        double przed;
        double po;
    } przypadki[] = {{3, 1}, {8, polowa}, {1, 1}};
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.przed);
        viewer.SetZoom(viewer.GetFullExtentZoom() * p.przed);
        ASSERT_NEAR(wspolczynnik(), p.przed, 1e-6);
        Kliknij(*okno, "A_PowiekszMinus");
        EXPECT_NEAR(wspolczynnik(), p.po, 1e-3);
    }
    Kliknij(*okno, "A_PowiekszPlus");
    EXPECT_NEAR(wspolczynnik(), 2, 1e-3);
    Kliknij(*okno, "A_PowiekszFull");
    EXPECT_NEAR(wspolczynnik(), 1, 1e-6);
    // The zoom commands post nothing of their own; the map manager tells
    // of the new view as after any zoom.
    for (const auto& post : zapis.Posty())
        EXPECT_EQ(post.second, 3) << post.first;
}

} // namespace
