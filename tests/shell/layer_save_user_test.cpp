// Saving an edited shapefile layer as a user does it in the real main
// window: the layer added through the data-source wizard, an object picked
// on the map, its attributes edited, a rectangle inserted and the changes
// saved with "Zapisz zmiany" while the object is still open for editing,
// twice in one run of the program. pyshp reads every record back: none may
// be lost, however the map repaints while the save runs.
#include "shell/main_window.h"

#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/natural_earth_countries.h"
#include "support/test_support.h"
#include "support/ui/attribute_editor.h"
#include "support/ui/add_layer.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "support/ui/main_window.h"
#include "vector/layer_vector.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ZapisWarstwyUzytkownika : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        // Natural Earth's countries stand for the counties of the user's report.
        testsupport::CopyNaturalEarthCountries(dir_, "hrabstwa");
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    std::vector<std::string> Rekordy() { return testsupport::PyshpRecordLines(dir_.file("hrabstwa.shp")); }

    static void Spokoj()
    {
        QDeadlineTimer limit(std::chrono::milliseconds(200));
        while (!limit.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void Wyzwol(const char* akcja) { uitest::Wyzwol(*okno_, akcja); }

    QWidget* Mapa() { return okno_->MainGISViewer()->viewport(); }
    QPoint Px(double x, double y)
    {
        const TPoint p = okno_->MainGISViewer()->MapToScreen(GisPoint(x, y));
        return {p.X, p.Y};
    }

    // The layer of the map file added to a new report through the
    // data-source wizard, as the user does it.
    TWarstwaCollectionItem* DodajWarstwe()
    {
        okno_ = uitest::OknoGlowne();
        okno_->Akcja("A_RaportNowy")->trigger();
        QApplication::processEvents();
        const bool pokazany = uitest::DodajWarstweMapy(*okno_, "Hrabstwa", dir_.file("hrabstwa.shp"));
        EXPECT_TRUE(pokazany);
        TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();
        if (!raport || raport->GetWarstwy()->Count() == 0)
            return nullptr;
        return raport->GetWarstwy()->PobierzWarstwe(raport->GetWarstwy()->Count() - 1);
    }

    // Types `tekst` as the value of the attribute editor's row of `pole`.
    static void Wpisz(TFEdycjaDanych& d, const std::string& pole, const std::string& tekst)
    {
        const auto& wiersze = d.Model().Wiersze();
        for (std::size_t i = 0; i < wiersze.size(); ++i)
            if (wiersze[i].NazwaPola == pole) {
                EXPECT_TRUE(d.Model().setData(d.Model().index(int(i), TModelAtrybutow::KolumnaWartosc),
                                              QString::fromStdString(tekst)));
                return;
            }
        ADD_FAILURE() << "no row " << pole;
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
};

// The steps: a country picked by a click and renamed in the
// attribute editor, a rectangle drawn in the sea (its numbers left as the
// editor shows them), "Zapisz zmiany" answered "Tak" while the rectangle is
// still open for editing. Done twice in one run, every record reaches the
// files: the untouched ones as they were, the renamed one renamed, the
// rectangles at the end with blank numbers, as their editor showed them.
TEST_F(ZapisWarstwyUzytkownika, EditsSavedWhileAnObjectIsOpenKeepEveryRecordTwiceInOneRun)
{
    const std::vector<std::string> przed = Rekordy();
    ASSERT_EQ(przed.size(), 177u);
    TWarstwaCollectionItem* warstwa = DodajWarstwe();
    ASSERT_NE(warstwa, nullptr) << testing::PrintToString(ui_.Teksty());
    TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
    Wyzwol("A_PowiekszFull");
    Spokoj();

    struct Runda {
        const char* kraj;
        double x, y;          // a point inside the country
        double x0, y0, x1, y1; // the rectangle, in the sea
        const char* nazwa;
    };
    const Runda rundy[] = {{"Australia", 134, -25, -150, -30, -130, -15, "Pierwsza"},
                           {"Brazil", -50, -10, -40, -45, -25, -35, "Druga"}};
    std::vector<std::string> oczekiwane = przed;
    for (const Runda& r : rundy) {
        SCOPED_TRACE(r.kraj);
        // The country by a click on the map.
        Wyzwol("A_Zaznaczanie");
        QTest::mouseClick(Mapa(), Qt::LeftButton, {}, Px(r.x, r.y));
        QApplication::processEvents();
        TManagerMapy& mapa = *okno_->ManagerMapy();
        ASSERT_EQ(mapa.Zaznaczenie.GetCount(), 1);
        const int uid = mapa.Zaznaczenie.Get(0);
        ASSERT_EQ(gis->GetShape(uid)->GetField("name").AsString(), r.kraj);

        // Renamed in the attribute editor, not saved.
        bool edytor = false;
        uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
            edytor = true;
            Wpisz(d, "name", r.nazwa);
            uitest::ZatwierdzEdytor(d);
        });
        Wyzwol("A_EdytujAtrybuty");
        ASSERT_TRUE(edytor);
        const std::string stara = "'" + std::string(r.kraj) + "'";
        std::string& wiersz = oczekiwane[std::size_t(uid - 1)];
        ASSERT_NE(wiersz.find(stara), std::string::npos) << wiersz;
        wiersz.replace(wiersz.find(stara), stara.size(), "'" + std::string(r.nazwa) + "'");

        // A rectangle drawn in the sea; its editor's numbers shown blank,
        // as the table will hold them.
        std::vector<std::pair<std::string, std::string>> liczby;
        bool nowy = false;
        uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
            nowy = true;
            for (const TWierszAtrybutu& w : d.Model().Wiersze())
                if (w.Typ != gisFieldTypeString)
                    liczby.emplace_back(w.NazwaPola, w.Wartosc);
            uitest::ZatwierdzEdytor(d);
        });
        Wyzwol("A_WstawProstokat");
        QTest::mousePress(Mapa(), Qt::LeftButton, {}, Px(r.x0, r.y1));
        QTest::mouseMove(Mapa(), Px((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
        QTest::mouseMove(Mapa(), Px(r.x1, r.y0));
        QTest::mouseRelease(Mapa(), Qt::LeftButton, {}, Px(r.x1, r.y0));
        QApplication::processEvents();
        ASSERT_TRUE(nowy);
        EXPECT_EQ(liczby, (std::vector<std::pair<std::string, std::string>>{{"pop_est", ""}, {"gdp_md_est", ""}}));
        ASSERT_TRUE(okno_->Akcja("A_ZakonczEdycje")->isEnabled()) << "the new rectangle is open for editing";

        // Zapisz zmiany, answered Tak.
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        Wyzwol("A_ZapiszZmiany");
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        Spokoj();

        const std::vector<std::string> po = Rekordy();
        ASSERT_EQ(po.size(), oczekiwane.size() + 1) << testing::PrintToString(ui_.Teksty());
        for (std::size_t i = 0; i < oczekiwane.size(); ++i)
            EXPECT_EQ(po[i], oczekiwane[i]) << i;
        const std::string& prostokat = po.back();
        EXPECT_EQ(prostokat.substr(0, prostokat.find('|')), "[None, '', '', '', None]") << prostokat;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int punkty = 0;
        ASSERT_EQ(std::sscanf(prostokat.c_str() + prostokat.find('|'), "|[%lf, %lf, %lf, %lf]|%d", &x0, &y0, &x1, &y1,
                              &punkty),
                  5)
            << prostokat;
        // Where the mouse drew it, to a pixel (under half a degree here).
        EXPECT_NEAR(x0, r.x0, 0.5);
        EXPECT_NEAR(y0, r.y0, 0.5);
        EXPECT_NEAR(x1, r.x1, 0.5);
        EXPECT_NEAR(y1, r.y1, 0.5);
        EXPECT_EQ(punkty, 5);
        oczekiwane.push_back(prostokat);
    }
}

} // namespace
