// A map file cut short (its .shx and .dbf intact, made by pyshp and cut at
// 20,000 bytes) in the real main window: the data-source wizard keeps its
// map page with the message on every "Dalej", and a report that holds the
// layer opens with it failed; the data window, the attribute editor, a
// print and the field commands on it say that the map could not be read
// and change nothing, the main window stays, and an unsaved change to
// another layer is still saved afterwards (read back by dbfread). What
// still leaves an event handler is shown as a message, not the end of the
// program.
#include "shell/main_window.h"

#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/application.h"
#include "shell/data_window.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/natural_earth_countries.h"
#include "support/test_support.h"
#include "support/ui/add_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class NieczytelnaMapa : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        testsupport::CopyNaturalEarthCountries(dir_, "kraje");
        // Sixty squares of forty vertices: some 40 kB of records.
        const std::string skrypt = R"py(
import math, sys, shapefile
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
for i in range(60):
    cx, cy = (i % 10) * 3.0, (i // 10) * 3.0
    ring = [(cx + math.cos(a * math.pi / 20), cy + math.sin(a * math.pi / 20)) for a in range(40, -1, -1)]
    w.poly([ring])
    w.record('Obiekt %d' % i)
w.close()
)py";
        testsupport::RunPythonIn(dir_, skrypt, {dir_.file("trunc")});
        ASSERT_GT(fs::file_size(dir_.file("trunc.shp")), 30000u);
        okno_ = uitest::OknoGlowne();
        okno_->Akcja("A_RaportNowy")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(uitest::DodajWarstweMapy(*okno_, "Kraje", dir_.file("kraje.shp")));
        ASSERT_EQ(Raport()->GetWarstwy()->Count(), 1) << testing::PrintToString(ui_.Teksty());
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    void Obetnij() { fs::resize_file(dir_.file("trunc.shp"), 20000); }
    TRaportCollectionItem* Raport() const { return okno_->F_RaportyTree()->AktualnyRaport(); }
    // The messages shown since the last call.
    std::vector<std::string> Komunikaty()
    {
        std::vector<std::string> t = ui_.Teksty();
        ui_.Komunikaty.clear();
        return t;
    }
    std::string Odmowa() const
    {
        return "Nie można odczytać mapy warstwy \"TRUNC\" z pliku " + dir_.file("trunc.shp") + ".";
    }
    QWidget* Mapa() { return okno_->MainGISViewer()->viewport(); }
    QPoint Px(double x, double y)
    {
        const TPoint p = okno_->MainGISViewer()->MapToScreen(GisPoint(x, y));
        return {p.X, p.Y};
    }
    static void Spokoj()
    {
        QDeadlineTimer limit(std::chrono::milliseconds(200));
        while (!limit.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
};

// Dalej on the map page reads the map: a map cut short keeps the page, with
// the reader's message, however often the user presses it, and the wizard
// adds nothing.
TEST_F(NieczytelnaMapa, TheWizardDoesNotGoPastAMapItCouldNotRead)
{
    Obetnij();
    Komunikaty();
    std::vector<std::string> strony;
    uitest::NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxTextEdit_Nazwa(), "TRUNC");
        uitest::Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(0));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxButtonEdit_SciezkaMapa()->Edycja(), dir_.file("trunc.shp"));
        for (int i = 0; i < 3; ++i) {
            uitest::Kliknij(k.PrzyciskDalej());
            strony.push_back(k.AktywnaStrona()->objectName().toStdString());
        }
        k.reject();
    });
    okno_->Akcja("A_DodajWarstwe")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(strony, std::vector<std::string>(3, "JvWWP_SciezkaMapy"));
    const std::vector<std::string> komunikaty = Komunikaty();
    ASSERT_EQ(komunikaty.size(), 3u) << testing::PrintToString(komunikaty);
    for (const std::string& k : komunikaty)
        EXPECT_EQ(k.rfind("Wystąpił błąd podczas próby odczytu pliku " + dir_.file("trunc.shp") + "!\n", 0), 0u) << k;
    EXPECT_EQ(Raport()->GetWarstwy()->Count(), 1);
    EXPECT_TRUE(okno_->isVisible());
}

// A report saved with the map whole and opened once it was cut: the layer
// stays in the report, failed, and every command on it refuses; the
// country renamed meanwhile is saved afterwards.
TEST_F(NieczytelnaMapa, CommandsOnAFailedLayerRefuseAndTheUsersWorkIsSaved)
{
    ASSERT_TRUE(uitest::DodajWarstweMapy(*okno_, "TRUNC", dir_.file("trunc.shp")));
    ASSERT_EQ(Raport()->GetWarstwy()->Count(), 2) << testing::PrintToString(ui_.Teksty());
    const std::string plik = dir_.file("raport.gvr");
    okno_->UstawDialogPliku([&](const TDialogPliku&) -> std::optional<std::string> { return plik; });
    okno_->Akcja("A_RaportZapiszJako")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(fs::is_regular_file(plik));
    okno_->Akcja("A_RaportZamknij")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 0);

    Obetnij();
    Komunikaty();
    okno_->OtworzPlik(plik);
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 1);
    ASSERT_EQ(Komunikaty().size(), 1u) << "the load says once why the layer failed";
    TRaportCollectionItem* raport = okno_->Raporty()->PobierzRaport(0);
    ASSERT_EQ(raport->GetWarstwy()->Count(), 2);
    TWarstwaCollectionItem* kraje = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
    TWarstwaCollectionItem* trunc = raport->GetWarstwy()->ZnajdzWarstwe("TRUNC");
    ASSERT_TRUE(trunc->BladLadowania);
    ASSERT_FALSE(kraje->BladLadowania);

    // Australia renamed in the attribute editor, not saved.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    okno_->OdswiezKontekstZDrzewa();
    uitest::Wyzwol(*okno_, "A_PowiekszFull");
    Spokoj();
    uitest::Wyzwol(*okno_, "A_Zaznaczanie");
    QTest::mouseClick(Mapa(), Qt::LeftButton, {}, Px(134, -25));
    QApplication::processEvents();
    ASSERT_EQ(okno_->ManagerMapy()->Zaznaczenie.GetCount(), 1);
    const int uid = okno_->ManagerMapy()->Zaznaczenie.Get(0);
    bool edytor = false;
    uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
        edytor = true;
        const auto& wiersze = d.Model().Wiersze();
        for (std::size_t i = 0; i < wiersze.size(); ++i)
            if (wiersze[i].NazwaPola == "name") {
                EXPECT_TRUE(d.Model().setData(d.Model().index(int(i), TModelAtrybutow::KolumnaWartosc), "Oz"));
            }
        d.A_OK()->trigger();
        if (d.isVisible())
            d.reject();
    });
    uitest::Wyzwol(*okno_, "A_EdytujAtrybuty");
    ASSERT_TRUE(edytor);
    Komunikaty();

    // Each command on the failed layer: one message, nothing changed.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(trunc);
    okno_->OdswiezKontekstZDrzewa();
    QApplication::processEvents();
    const std::string gvr = testsupport::ReadFile(plik);
    const auto polecenie = [&](const char* nazwa, const std::function<void()>& wykonaj) {
        SCOPED_TRACE(nazwa);
        wykonaj();
        QApplication::processEvents();
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{Odmowa()});
        EXPECT_TRUE(okno_->isVisible());
        EXPECT_EQ(trunc->GetZrodloDanych()->GetPola()->Count(), 1);
        EXPECT_EQ(testsupport::ReadFile(plik), gvr);
    };
    polecenie("the data window", [&] { okno_->Akcja("A_PokazOknoDanych")->setChecked(true); });
    auto* dane = okno_->findChild<TF_Dane*>();
    ASSERT_NE(dane, nullptr);
    EXPECT_TRUE(dane->isVisible());
    EXPECT_EQ(dane->Siatka()->model()->rowCount(), 0);
    polecenie("the attribute editor", [&] {
        okno_->ManagerMapy()->Zaznaczenie.Clear();
        okno_->ManagerMapy()->Zaznaczenie.Add(1);
        okno_->OdswiezKontekstMapy();
        ASSERT_TRUE(okno_->Akcja("A_EdytujAtrybuty")->isEnabled());
        okno_->A_EdytujAtrybutyExecute();
    });
    polecenie("a print", [&] { okno_->dxRibbonGalleryItem1ItemClick(0, 0); });
    polecenie("a new field", [&] { okno_->A_DodajPoleExecute(); });
    polecenie("every field refreshed", [&] { okno_->A_OdswiezWszytkiePolaExecute(); });
    polecenie("the visualisation", [&] { okno_->A_WizualizacjaExecute(); });

    // The program goes on: the other layer's change is saved.
    okno_->Akcja("A_PokazOknoDanych")->setChecked(false);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    okno_->OdswiezKontekstZDrzewa();
    QApplication::processEvents();
    ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
    uitest::Wyzwol(*okno_, "A_ZapiszZmiany");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane()) << testing::PrintToString(Komunikaty());
    const std::string nazwy = testsupport::RunPythonIn(
        dir_, "import sys, dbfread\nr = list(dbfread.DBF(sys.argv[1], encoding='latin1'))[" + std::to_string(uid - 1) +
                  "]\nprint({k.lower(): v for k, v in r.items()}['name'])",
        {dir_.file("kraje.dbf")});
    EXPECT_EQ(nazwy, "Oz\n");
}

// The last guard: whatever leaves a handler is shown, and the loop and the
// window go on. (The suite's application is the program's unless a test of
// the drawing made a plain one first.)
TEST_F(NieczytelnaMapa, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    Komunikaty();
    EXPECT_FALSE(TAplikacja::DostarczBezWyjatku([]() -> bool { throw std::runtime_error("Coś poszło nie tak."); }));
    EXPECT_FALSE(TAplikacja::DostarczBezWyjatku([]() -> bool { throw 7; }));
    EXPECT_TRUE(TAplikacja::DostarczBezWyjatku([] { return true; }));
    EXPECT_EQ(Komunikaty(), (std::vector<std::string>{"Coś poszło nie tak.", "Nieznany błąd."}));
    if (dynamic_cast<TAplikacja*>(QApplication::instance())) {
        QTimer::singleShot(0, okno_.get(), [] { throw std::runtime_error("Coś poszło nie tak."); });
        Spokoj();
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{"Coś poszło nie tak."});
    }
    EXPECT_TRUE(okno_->isVisible());
    EXPECT_EQ(Raport()->GetWarstwy()->Count(), 1);
}

} // namespace
