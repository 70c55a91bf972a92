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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::int32_t big(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

void put(std::string& b, std::size_t at, std::int32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] =
            static_cast<char>(static_cast<std::uint32_t>(v) >> (bigEndian ? 24 - 8 * i : 8 * i) & 0xFF);
}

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
    // The report with TRUNC whole beside Kraje, saved and closed.
    std::string ZapiszRaportZTrunc()
    {
        EXPECT_TRUE(uitest::DodajWarstweMapy(*okno_, "TRUNC", dir_.file("trunc.shp")));
        EXPECT_EQ(Raport()->GetWarstwy()->Count(), 2) << testing::PrintToString(ui_.Teksty());
        const std::string plik = dir_.file("raport.gvr");
        okno_->UstawDialogPliku([plik](const TDialogPliku&) -> std::optional<std::string> { return plik; });
        okno_->Akcja("A_RaportZapiszJako")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(fs::is_regular_file(plik));
        okno_->Akcja("A_RaportZamknij")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(okno_->Raporty()->Count(), 0);
        return plik;
    }
    // The saved report opened with TRUNC failing: the one message its load
    // gave.
    std::string OtworzZJednymKomunikatem(const std::string& plik)
    {
        Komunikaty();
        okno_->OtworzPlik(plik);
        QApplication::processEvents();
        EXPECT_EQ(okno_->Raporty()->Count(), 1);
        const std::vector<std::string> ladowanie = Komunikaty();
        EXPECT_EQ(ladowanie.size(), 1u) << testing::PrintToString(ladowanie);
        return ladowanie.empty() ? std::string() : ladowanie[0];
    }
    // The bytes of the report and of TRUNC's files, to tell that nothing
    // was written.
    std::vector<std::string> Pliki(const std::string& raport) const
    {
        std::vector<std::string> bajty{testsupport::ReadFile(raport)};
        for (const char* ext : {".shp", ".shx", ".dbf"})
            bajty.push_back(testsupport::ReadFile(dir_.file(std::string("trunc") + ext)));
        return bajty;
    }
    TRaportCollectionItem* Raport() const { return okno_->F_RaportyTree()->AktualnyRaport(); }
    // The messages shown since the last call.
    std::vector<std::string> Komunikaty()
    {
        std::vector<std::string> t = ui_.Teksty();
        ui_.Komunikaty.clear();
        return t;
    }
    std::string Odmowa(const std::string& plik = "trunc.shp") const
    {
        return "Nie można odczytać mapy warstwy \"TRUNC\" z pliku " + dir_.file(plik) + ".";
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
    const std::string plik = ZapiszRaportZTrunc();
    ASSERT_FALSE(HasFailure());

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
    const std::vector<std::string> pliki = Pliki(plik);
    TGIS_LayerVector* gisTrunc = trunc->PobierzWarstweGIS();
    const auto polecenie = [&](const char* nazwa, const std::function<void()>& wykonaj) {
        SCOPED_TRACE(nazwa);
        wykonaj();
        QApplication::processEvents();
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{Odmowa()});
        EXPECT_TRUE(okno_->isVisible());
        EXPECT_EQ(trunc->GetZrodloDanych()->GetPola()->Count(), 1);
        EXPECT_EQ(Pliki(plik), pliki);
        EXPECT_FALSE(gisTrunc->IsModified());
        EXPECT_FALSE(trunc->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
        EXPECT_FALSE(okno_->ManagerMapy()->CzyTryb(gisEdit));
    };
    // A command of the ribbon as its button runs it, wherever the ribbon
    // shows it now.
    const auto przycisk = [&](const char* akcja) {
        QAction* a = okno_->Akcja(akcja);
        ASSERT_NE(a, nullptr) << akcja;
        a->setVisible(true);
        a->setEnabled(true);
        a->trigger();
    };
    polecenie("the data window", [&] { okno_->Akcja("A_PokazOknoDanych")->setChecked(true); });
    auto* dane = okno_->findChild<TF_Dane*>();
    EXPECT_TRUE(!dane || !dane->isVisible()) << "no empty data window is left open";
    EXPECT_FALSE(okno_->Akcja("A_PokazOknoDanych")->isChecked());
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
    TPoleZrodlaDanychCollectionItem* pole = trunc->GetZrodloDanych()->GetPola()->PobierzPole(0);
    polecenie("a field edited", [&] { okno_->EdytujPoleClick(pole); });
    polecenie("a field deleted", [&] { okno_->UsunPoleClick(pole); });
    polecenie("a field refreshed", [&] { okno_->OdswiezPoleClick(pole); });
    polecenie("the visualisation cleared", [&] { okno_->A_KasujWizualizacjeExecute(); });
    polecenie("fields imported", [&] { okno_->A_ImportPolExecute(); });
    for (const char* akcja : {"A_ZakonczEdycje", "A_ZapiszZmiany", "A_CofnijWszystko", "A_UsunObiekt"})
        polecenie(akcja, [&] { przycisk(akcja); });
    for (const char* akcja : {"A_WstawProstokat", "A_WstawKolo", "A_WstawWielokat"}) {
        polecenie(akcja, [&] { przycisk(akcja); });
        EXPECT_FALSE(okno_->Akcja(akcja)->isChecked()) << akcja;
    }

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

// The insert tool taken on a layer that reads, then the failed layer
// chosen and a rectangle dragged on the map: no object, no attribute
// dialog, the layer not modified, at most the one refusal.
TEST_F(NieczytelnaMapa, ARectangleDraggedWithTheFailedLayerChosenInsertsNothing)
{
    const std::string plik = ZapiszRaportZTrunc();
    ASSERT_FALSE(HasFailure());
    Obetnij();
    okno_->OtworzPlik(plik);
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 1);
    Komunikaty();
    TRaportCollectionItem* raport = okno_->Raporty()->PobierzRaport(0);
    TWarstwaCollectionItem* kraje = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
    TWarstwaCollectionItem* trunc = raport->GetWarstwy()->ZnajdzWarstwe("TRUNC");
    ASSERT_TRUE(trunc->MapaNieodczytana());
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    okno_->OdswiezKontekstZDrzewa();
    uitest::Wyzwol(*okno_, "A_PowiekszFull");
    Spokoj();
    QAction* prostokat = okno_->Akcja("A_WstawProstokat");
    prostokat->setVisible(true);
    prostokat->setEnabled(true);
    prostokat->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(okno_->ManagerMapy()->CzyTryb(gisEdit));
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(trunc);
    okno_->OdswiezKontekstZDrzewa();
    QApplication::processEvents();
    Komunikaty();

    bool dialog = false;
    QTimer straz;
    QObject::connect(&straz, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            dialog = true;
            w->close();
        }
    });
    straz.start(20);
    const std::string pliki = testsupport::ReadFile(dir_.file("trunc.shp"));
    QTest::mousePress(Mapa(), Qt::LeftButton, {}, Px(100, -10));
    QTest::mouseMove(Mapa(), Px(120, -20));
    QTest::mouseRelease(Mapa(), Qt::LeftButton, {}, Px(130, -30));
    Spokoj();
    straz.stop();
    EXPECT_FALSE(dialog);
    const std::vector<std::string> komunikaty = Komunikaty();
    EXPECT_TRUE(komunikaty.empty() || komunikaty == std::vector<std::string>{Odmowa()})
        << testing::PrintToString(komunikaty);
    EXPECT_FALSE(trunc->PobierzWarstweGIS()->IsModified());
    EXPECT_FALSE(trunc->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
    EXPECT_FALSE(kraje->PobierzWarstweGIS()->IsModified());
    EXPECT_EQ(testsupport::ReadFile(dir_.file("trunc.shp")), pliki);
}

// A record damaged inside the map, or its index entry (the rest of the
// files whole, made by pyshp): the saved report opens with the layer failed
// and one message naming the damaged file; the data window, a print, a field refreshed and
// "Zakończ edycję" each say once which layer and file cannot be read,
// nothing reaches the last guard and nothing is written, and a change to
// the other layer is still saved (read back by dbfread).
TEST_F(NieczytelnaMapa, ARecordDamagedInsideTheMapFailsTheLayerAtLoad)
{
    const std::string plik = ZapiszRaportZTrunc();
    ASSERT_FALSE(HasFailure());
    const std::string shp = testsupport::ReadFile(dir_.file("trunc.shp"));
    const std::string shx = testsupport::ReadFile(dir_.file("trunc.shx"));
    const std::string dbf = testsupport::ReadFile(dir_.file("trunc.dbf"));
    // Record 43 of 60.
    const std::size_t wpis = 100 + 8 * 42;
    const std::size_t rekord = 2 * static_cast<std::size_t>(big(shx, wpis));
    struct Case {
        const char* name;
        std::function<void(std::string&, std::string&)> patch;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"an index entry past the end",
         [=](std::string& m, std::string& i) { put(i, wpis, static_cast<std::int32_t>(m.size() / 2 + 4), true); },
         "trunc.shx"},
        // The main file whole, its index wrong: the index is named.
        {"an index entry one word short", [=](std::string&, std::string& i) { put(i, wpis, big(i, wpis) - 1, true); },
         "trunc.shx"},
        {"an index entry pointing at another record",
         [=](std::string&, std::string& i) { put(i, wpis, big(i, wpis + 8), true); }, "trunc.shx"},
        {"an index entry's length one word short",
         [=](std::string&, std::string& i) { put(i, wpis + 4, big(i, wpis + 4) - 1, true); }, "trunc.shx"},
        {"a record length", [=](std::string& m, std::string&) { put(m, rekord + 4, big(m, rekord + 4) + 1, true); },
         "trunc.shp"},
        {"a part count", [=](std::string& m, std::string&) { put(m, rekord + 12 + 32, 1000, false); }, "trunc.shp"},
        {"a record type", [=](std::string& m, std::string&) { put(m, rekord + 8, 1, false); }, "trunc.shp"},
    };
    int runda = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string m = shp, i = shx;
        c.patch(m, i);
        testsupport::WriteFile(dir_.file("trunc.shp"), m);
        testsupport::WriteFile(dir_.file("trunc.shx"), i);
        const std::string ladowanie = OtworzZJednymKomunikatem(plik);
        ASSERT_FALSE(HasFailure());
        EXPECT_NE(ladowanie.find(dir_.file(c.file) + " jest uszkodzony (obiekt nr 43)"), std::string::npos)
            << ladowanie;
        TRaportCollectionItem* raport = okno_->Raporty()->PobierzRaport(0);
        TWarstwaCollectionItem* kraje = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
        TWarstwaCollectionItem* trunc = raport->GetWarstwy()->ZnajdzWarstwe("TRUNC");
        ASSERT_TRUE(trunc->MapaNieodczytana());
        EXPECT_EQ(trunc->KomunikatMapyNieodczytanej().find('{'), std::string::npos) << "no GUID";

        okno_->F_RaportyTree()->UstawAktualnaWarstwe(trunc);
        okno_->OdswiezKontekstZDrzewa();
        QApplication::processEvents();
        Komunikaty();
        const std::vector<std::string> pliki = Pliki(plik);
        const auto polecenie = [&](const char* nazwa, const std::function<void()>& wykonaj) {
            SCOPED_TRACE(nazwa);
            wykonaj();
            QApplication::processEvents();
            EXPECT_EQ(Komunikaty(), std::vector<std::string>{Odmowa(c.file)});
            EXPECT_TRUE(okno_->isVisible());
            EXPECT_EQ(Pliki(plik), pliki);
        };
        polecenie("the data window", [&] { okno_->Akcja("A_PokazOknoDanych")->setChecked(true); });
        auto* dane = okno_->findChild<TF_Dane*>();
        EXPECT_TRUE(!dane || !dane->isVisible());
        polecenie("a print", [&] { okno_->dxRibbonGalleryItem1ItemClick(0, 0); });
        polecenie("a field refreshed",
                  [&] { okno_->OdswiezPoleClick(trunc->GetZrodloDanych()->GetPola()->PobierzPole(0)); });
        polecenie("Zakończ edycję", [&] {
            QAction* a = okno_->Akcja("A_ZakonczEdycje");
            a->setVisible(true);
            a->setEnabled(true);
            a->trigger();
        });

        // The other layer's change is saved.
        const std::string nazwa = "Oz " + std::to_string(++runda);
        kraje->GetZrodloDanych()->ZapiszWartosc("name", 5, Variant(nazwa.c_str()));
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
        okno_->OdswiezKontekstZDrzewa();
        QApplication::processEvents();
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        uitest::Wyzwol(*okno_, "A_ZapiszZmiany");
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{"Czy chcesz zapisać zmodyfikowaną warstwę?"});
        EXPECT_EQ(testsupport::RunPythonIn(dir_,
                                           "import sys, dbfread\nr = list(dbfread.DBF(sys.argv[1], encoding='latin1'))[4]\n"
                                           "print({k.lower(): v for k, v in r.items()}['name'])",
                                           {dir_.file("kraje.dbf")}),
                  nazwa + "\n");
        EXPECT_EQ(testsupport::ReadFile(dir_.file("trunc.dbf")), dbf);
        okno_->Akcja("A_RaportZamknij")->trigger();
        QApplication::processEvents();
        ASSERT_EQ(okno_->Raporty()->Count(), 0) << testing::PrintToString(Komunikaty());
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{});
    }
}

// A table cut inside record 31 of 60, one whose header counts one record
// more than it holds, and whole tables of one record more and one fewer
// than the map: the layer is refused at load with the file and what it
// holds (the figures of dbfread's own reading of the header and of pyshp's
// count of the map), a table cut short told apart from one of another
// count, and nothing of it prints.
TEST_F(NieczytelnaMapa, ATableShorterThanItsMapFailsTheLayerWithTheRecordsRead)
{
    const std::string plik = ZapiszRaportZTrunc();
    ASSERT_FALSE(HasFailure());
    const std::string dbf = testsupport::ReadFile(dir_.file("trunc.dbf"));
    const std::size_t naglowek = static_cast<std::uint8_t>(dbf[8]) | static_cast<std::uint8_t>(dbf[9]) << 8;
    const std::size_t dlugosc = static_cast<std::uint8_t>(dbf[10]) | static_cast<std::uint8_t>(dbf[11]) << 8;
    const auto liczba = [](std::string bajty, int ile) {
        bajty[4] = static_cast<char>(ile);
        return bajty;
    };
    const std::string rekordy = dbf.substr(0, naglowek + 60 * dlugosc);
    struct Case {
        const char* name;
        std::string bytes;
        const char* figures; // whole records, records counted, objects of the map
        std::string message;
    };
    const std::vector<Case> cases = {
        {"cut inside record 31", dbf.substr(0, naglowek + 30 * dlugosc + 7), "30 60 60",
         "jest niepełny: odczytano 30 z 60 rekordów."},
        {"one record more in its header", liczba(dbf, 61), "60 61 60", "jest niepełny: odczytano 60 z 61 rekordów."},
        {"whole, one record more than the map", liczba(rekordy + rekordy.substr(rekordy.size() - dlugosc), 61),
         "61 61 60", "ma 61 rekordów, a mapa 60 obiektów."},
        {"whole, one record fewer than the map", liczba(rekordy.substr(0, rekordy.size() - dlugosc), 59), "59 59 60",
         "ma 59 rekordów, a mapa 60 obiektów."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir_.file("trunc.dbf"), c.bytes);
        // dbfread's header: the whole records the file's size holds, and
        // those counted; pyshp's objects.
        const std::string figures = testsupport::RunPythonIn(
            dir_,
            "import os, sys, dbfread, shapefile\nt = dbfread.DBF(sys.argv[1] + '.dbf', load=False)\nh = t.header\n"
            "whole = (os.path.getsize(sys.argv[1] + '.dbf') - h.headerlen) // h.recordlen\n"
            "print(min(h.numrecords, whole), h.numrecords, len(shapefile.Reader(shp=open(sys.argv[1] + '.shp', "
            "'rb'), shx=open(sys.argv[1] + '.shx', 'rb'))))",
            {dir_.file("trunc")});
        EXPECT_EQ(figures, std::string(c.figures) + "\n");
        const std::string ladowanie = OtworzZJednymKomunikatem(plik);
        ASSERT_FALSE(HasFailure());
        EXPECT_NE(ladowanie.find("Plik " + dir_.file("trunc.dbf") + " " + c.message), std::string::npos) << ladowanie;
        TWarstwaCollectionItem* trunc = okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->ZnajdzWarstwe("TRUNC");
        ASSERT_TRUE(trunc->MapaNieodczytana());
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(trunc);
        okno_->OdswiezKontekstZDrzewa();
        QApplication::processEvents();
        okno_->dxRibbonGalleryItem1ItemClick(0, 0);
        QApplication::processEvents();
        EXPECT_EQ(Komunikaty(), std::vector<std::string>{Odmowa("trunc.dbf")});
        EXPECT_EQ(testsupport::ReadFile(dir_.file("trunc.dbf")), c.bytes);
        okno_->Akcja("A_RaportZamknij")->trigger();
        QApplication::processEvents();
        ASSERT_EQ(okno_->Raporty()->Count(), 0) << testing::PrintToString(Komunikaty());
    }
}

// A record of a layer that loaded whole, damaged behind the program before
// its changes are saved: the save is refused for that reason, named, not
// for another application holding the file, and the files stay.
TEST_F(NieczytelnaMapa, ASaveThatMeetsADamagedRecordNamesIt)
{
    TWarstwaCollectionItem* kraje = Raport()->GetWarstwy()->ZnajdzWarstwe("Kraje");
    kraje->GetZrodloDanych()->ZapiszWartosc("name", 5, Variant("Oz"));
    std::string shp = testsupport::ReadFile(dir_.file("kraje.shp"));
    const std::string shx = testsupport::ReadFile(dir_.file("kraje.shx"));
    put(shp, 2 * static_cast<std::size_t>(big(shx, 100 + 8 * 9)) + 12 + 32, 100000, false);
    testsupport::WriteFile(dir_.file("kraje.shp"), shp);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    okno_->OdswiezKontekstZDrzewa();
    QApplication::processEvents();
    Komunikaty();
    ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
    uitest::Wyzwol(*okno_, "A_ZapiszZmiany");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    const std::vector<std::string> komunikaty = Komunikaty();
    ASSERT_EQ(komunikaty.size(), 2u) << testing::PrintToString(komunikaty);
    EXPECT_EQ(komunikaty[1], "Nie można zapisać zmian w warstwie o nazwie 'Kraje'\rPlik '" + dir_.file("kraje.shp") +
                                 "' jest uszkodzony.");
    EXPECT_EQ(testsupport::ReadFile(dir_.file("kraje.shp")), shp);
    EXPECT_TRUE(kraje->PobierzWarstweGIS()->IsModified());
}

// The last guard: whatever leaves a handler is shown, and the loop and the
// window go on.
TEST_F(NieczytelnaMapa, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    Komunikaty();
    EXPECT_FALSE(TAplikacja::DostarczBezWyjatku([]() -> bool { throw std::runtime_error("Coś poszło nie tak."); }));
    EXPECT_FALSE(TAplikacja::DostarczBezWyjatku([]() -> bool { throw 7; }));
    EXPECT_TRUE(TAplikacja::DostarczBezWyjatku([] { return true; }));
    EXPECT_EQ(Komunikaty(), (std::vector<std::string>{"Coś poszło nie tak.", "Nieznany błąd."}));
    EXPECT_TRUE(okno_->isVisible());
    EXPECT_EQ(Raport()->GetWarstwy()->Count(), 1);
}

// The same guard as the program runs it: in a process of its own, so that
// its application is the program's whatever other tests made before, an
// event handler throws inside the event loop; the message is shown, and the
// loop and the window go on.
TEST(NieczytelnaMapaWlasnyProces, TheProgramsApplicationShowsWhatLeavesAHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uitest::EnsureApp();
            FakeUiServices ui;
            const bool wlasna = dynamic_cast<TAplikacja*>(QApplication::instance()) != nullptr;
            QWidget okno;
            okno.show();
            int dalej = 0;
            QTimer::singleShot(0, &okno, [] { throw std::runtime_error("Coś poszło nie tak."); });
            QTimer::singleShot(50, &okno, [&] { ++dalej; });
            // The later event is waited for, not a span of the clock: a
            // loaded machine may hold the timer back for long. Bounded, so
            // that a loop that died fails instead of hanging.
            QDeadlineTimer limit(std::chrono::seconds(60));
            while (dalej == 0 && !limit.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            const std::vector<std::string> teksty = ui.Teksty();
            std::fprintf(stderr, "own application %d, messages %s, later events %d, window %d\n", int(wlasna),
                         testing::PrintToString(teksty).c_str(), dalej, int(okno.isVisible()));
            std::fflush(stderr);
            std::_Exit(wlasna && teksty == std::vector<std::string>{"Coś poszło nie tak."} && dalej == 1 &&
                               okno.isVisible()
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "own application 1");
}

} // namespace
