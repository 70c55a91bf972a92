// The JPEG export of the main map's view: the size offered in the view's
// proportions, the linked width and height, the path checks, and the file
// it writes, judged by GDAL.
#include "printing/image_export_dialog.h"

#include "model/base/file_routines.h"

#include "platform/program_folder.h"
#include "ui_base/settings_store.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/unprivileged.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "vector/layer_shp.h"
#include "viewer/viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ImageExportDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        // The dialog offers the current report's folder, never the
        // program's.
        SetProgramFolder(folderProgramu_.path().string() + "/");
        UstawPlikAktualnegoRaportu([this] { return folderRaportu_.file("europa.gvr"); });
        // A view twice as wide as high over the sample's countries.
        viewer_.SetClientSize(400, 200);
        auto warstwa = std::make_unique<TGIS_LayerSHP>();
        warstwa->Path = testsupport::SourcePath("samples/kraje.shp");
        viewer_.AddLayer(std::move(warstwa));
        viewer_.FullExtent();
    }
    void TearDown() override
    {
        viewer_.ClearLayers();
        UstawPlikAktualnegoRaportu(nullptr);
        SetProgramFolder("");
    }

    // The dialog as the main window shows it, not modal.
    std::unique_ptr<TF_EksportDoObrazka> Dialog()
    {
        auto d = std::make_unique<TF_EksportDoObrazka>(*ustawienia_);
        d->OknoMapy = &viewer_;
        d->show();
        return d;
    }

    uitest::UstawieniaTestowe magazyn_;
    std::unique_ptr<TMagazynUstawien> ustawienia_ = std::make_unique<TMagazynUstawien>();
    FakeUiServices ui_;
    testsupport::TempDir folderProgramu_;
    testsupport::TempDir folderRaportu_;
    testsupport::TempDir dir_;
    TGIS_Viewer viewer_;
};

TEST_F(ImageExportDialog, ANewDialogOffersAFreeNameAndTheViewsProportions)
{
    testsupport::WriteFile(folderRaportu_.file("Obraz.jpg"), "x");
    auto d = Dialog();
    EXPECT_EQ(d->windowTitle(), "Export do pliku jpg");
    EXPECT_EQ(d->cxButtonEdit_Sciezka()->text().toStdString(), folderRaportu_.file("Obraz1.jpg"));
    EXPECT_EQ(d->cxSpinEdit_Szerokosc()->value(), 2048);
    EXPECT_EQ(d->cxSpinEdit_Wysokosc()->value(), 1024);
    EXPECT_FALSE(d->cxCheckBox_SymetryczneWymiary()->isChecked());
    EXPECT_EQ(d->cxSpinEdit_StopienKompresji()->value(), 10);
    EXPECT_EQ(d->cxTrackBar_StopienKompresji()->value(), 10);
    EXPECT_EQ(d->cxSpinEdit_Rozdzielczosc()->value(), 96);

    // The folder of the last export, kept in the settings.
    ustawienia_->ZapiszTekst(TF_EksportDoObrazka::kKluczFolderu, dir_.path().string());
    auto drugi = Dialog();
    EXPECT_EQ(drugi->cxButtonEdit_Sciezka()->text().toStdString(), dir_.file("Obraz.jpg"));
}

TEST_F(ImageExportDialog, WidthAndHeightFollowEachOtherOnlyWhenTicked)
{
    auto d = Dialog();
    d->cxSpinEdit_Wysokosc()->setValue(500);
    EXPECT_EQ(d->cxSpinEdit_Szerokosc()->value(), 2048);
    d->cxCheckBox_SymetryczneWymiary()->setChecked(true);
    EXPECT_EQ(d->cxSpinEdit_Szerokosc()->value(), 1000);
    d->cxSpinEdit_Szerokosc()->setValue(301);
    // 150.5 rounds to the even neighbour.
    EXPECT_EQ(d->cxSpinEdit_Wysokosc()->value(), 150);
    d->cxSpinEdit_Wysokosc()->setValue(40);
    EXPECT_EQ(d->cxSpinEdit_Szerokosc()->value(), 80);
    d->cxCheckBox_SymetryczneWymiary()->setChecked(false);
    d->cxSpinEdit_Wysokosc()->setValue(700);
    EXPECT_EQ(d->cxSpinEdit_Szerokosc()->value(), 80);

    // Compression: the edit and the track bar copy each other.
    d->cxSpinEdit_StopienKompresji()->setValue(40);
    EXPECT_EQ(d->cxTrackBar_StopienKompresji()->value(), 40);
    d->cxTrackBar_StopienKompresji()->setValue(70);
    EXPECT_EQ(d->cxSpinEdit_StopienKompresji()->value(), 70);
}

TEST_F(ImageExportDialog, PathChecksCorrectTheNameOrRefuse)
{
    const std::string brakNazwy = "Proszę określić nazwę pliku do którego zostanie wykonany zapis";
    testsupport::WriteFile(dir_.file("jest.jpg"), "x");
    struct Przypadek {
        std::string wpisana;
        std::vector<std::pair<std::string, bool>> pytania;
        bool wynik;
        std::string poprawiona;
        std::vector<std::string> komunikaty;
    } przypadki[] = {
        {"", {}, false, "", {brakNazwy}},
        {dir_.path().string() + "/", {}, false, dir_.path().string() + "/", {brakNazwy}},
        // A bare name lies in the program's folder, and a picture is a JPEG.
        {"mapa.png", {}, true, folderRaportu_.file("mapa.jpg"), {}},
        {dir_.file("bez"), {}, true, dir_.file("bez.jpg"), {}},
        {dir_.file("nowy/a.jpg"),
         {{"Podany folder nie istnieje?\rCzy chcesz go utworzyć?", false}},
         false,
         dir_.file("nowy/a.jpg"),
         {}},
        {dir_.file("nowy/a.jpg"), {{"Podany folder nie istnieje?", true}}, true, dir_.file("nowy/a.jpg"), {}},
        {dir_.file("jest.jpg"),
         {{"Plik : " + dir_.file("jest.jpg") + " już istnieje.\rCzy chcesz go zamienić?", false}},
         false,
         dir_.file("jest.jpg"),
         {}},
        {dir_.file("jest.jpg"), {{"już istnieje", true}}, true, dir_.file("jest.jpg"), {}},
    };
    auto d = Dialog();
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.wpisana);
        ui_.Komunikaty.clear();
        for (const auto& [pytanie, odpowiedz] : p.pytania)
            ui_.OczekujPytania(pytanie, odpowiedz);
        d->cxButtonEdit_Sciezka()->setText(QString::fromStdString(p.wpisana));
        EXPECT_EQ(d->Sprawdz(), p.wynik);
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_EQ(d->cxButtonEdit_Sciezka()->text().toStdString(), p.poprawiona);
        std::vector<std::string> bledy;
        for (const TKomunikat& k : ui_.Komunikaty)
            if (k.Rodzaj == TRodzajKomunikatu::Blad)
                bledy.push_back(k.Tekst);
        EXPECT_EQ(bledy, p.komunikaty);
    }
    EXPECT_TRUE(fs::is_directory(dir_.file("nowy")));
}

TEST_F(ImageExportDialog, ExportsTheViewAsAJpegWithoutSideFiles)
{
    auto d = Dialog();
    d->WybierzPlik = [&](const std::string& start) {
        EXPECT_EQ(start, folderRaportu_.file("Obraz.jpg"));
        return std::optional<std::string>(dir_.file("widok.png"));
    };
    d->PrzyciskSciezki()->click();
    EXPECT_EQ(ustawienia_->CzytajTekst(TF_EksportDoObrazka::kKluczFolderu), dir_.path().string());
    d->cxSpinEdit_Szerokosc()->setValue(200);
    d->cxSpinEdit_Wysokosc()->setValue(100);
    d->cxSpinEdit_StopienKompresji()->setValue(0);
    testsupport::WriteFile(dir_.file("widok.tab"), "moja tabela");
    d->A_OK()->trigger();
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + dir_.file("widok.jpg")});
    EXPECT_EQ(d->result(), mrOk);
    EXPECT_FALSE(d->isVisible());
    const std::string jpg = dir_.file("widok.jpg");
    std::string info;
    ASSERT_EQ(testsupport::Run("gdalinfo " + testsupport::ShellQuote(jpg), &info), 0);
    EXPECT_NE(info.find("Driver: JPEG"), std::string::npos) << info;
    EXPECT_NE(info.find("Size is 200, 100"), std::string::npos) << info;
    for (const char* obok : {"widok.JGW", "widok.JFW", "widok.png"})
        EXPECT_FALSE(fs::exists(dir_.file(obok))) << obok;
    // The user's own table file of that name is kept, and nothing of the
    // export is left beside the picture.
    EXPECT_EQ(testsupport::ReadFile(dir_.file("widok.tab")), "moja tabela");
    std::vector<std::string> pliki;
    for (const auto& p : fs::directory_iterator(dir_.path()))
        pliki.push_back(p.path().filename().string());
    std::sort(pliki.begin(), pliki.end());
    EXPECT_EQ(pliki, (std::vector<std::string>{"widok.jpg", "widok.tab"}));
}

TEST_F(ImageExportDialog, AFailedExportSaysSoAndCloses)
{
    TGIS_Viewer pusty;
    auto d = Dialog();
    d->OknoMapy = &pusty;
    d->cxButtonEdit_Sciezka()->setText(QString::fromStdString(dir_.file("nic.jpg")));
    // An earlier picture of that name stays as it was.
    testsupport::WriteFile(dir_.file("nic.jpg"), "starszy");
    ui_.OczekujPytania("już istnieje", true);
    d->A_OK()->trigger();
    EXPECT_EQ(testsupport::ReadFile(dir_.file("nic.jpg")), "starszy");
    // The file is named; nothing says memory was short.
    EXPECT_EQ(ui_.Teksty().back().rfind("Nie można zapisać pliku: " + dir_.file("nic.jpg") + ".\r", 0), 0u)
        << ui_.Teksty().back();
    EXPECT_EQ(d->result(), mrOk);
    for (const char* obok : {"nic.JGW", "nic.JFW", "nic.tab"})
        EXPECT_FALSE(fs::exists(dir_.file(obok))) << obok;
}

// A report's folder the user may not write (root may write anywhere, so as
// root the export runs as nobody): the message names the picture and says
// why, and speaks of no memory; nothing is left in the folder.
TEST_F(ImageExportDialog, AFolderThatMayNotBeWrittenIsNamedWithTheCause)
{
    chmod(dir_.path().c_str(), 0755);
    const std::string tylkoOdczyt = dir_.file("raport");
    const std::string wyniki = dir_.file("wyniki");
    fs::create_directories(tylkoOdczyt);
    fs::create_directories(wyniki);
    chmod(tylkoOdczyt.c_str(), 0555);
    chmod(wyniki.c_str(), 0777);
    const std::string jpg = tylkoOdczyt + "/Obraz.jpg";
    auto d = Dialog();
    d->cxButtonEdit_Sciezka()->setText(QString::fromStdString(jpg));
    // Small: a large picture is converted by Qt's thread pool, which a
    // forked child has not.
    d->cxSpinEdit_Szerokosc()->setValue(100);
    d->cxSpinEdit_Wysokosc()->setValue(50);
    const int kod = testsupport::RunUnprivileged([&] {
        d->A_OK()->trigger();
        testsupport::WriteFile(wyniki + "/komunikat.txt", ui_.Teksty().empty() ? "" : ui_.Teksty().back());
        return 0;
    });
    ASSERT_EQ(kod, 0);
    EXPECT_EQ(testsupport::ReadFile(wyniki + "/komunikat.txt"),
              "Nie można zapisać pliku: " + jpg + ".\r" + std::strerror(EACCES));
    EXPECT_TRUE(fs::is_empty(tylkoOdczyt));
}

TEST_F(ImageExportDialog, ARefusedCheckKeepsTheDialogOpen)
{
    auto d = Dialog();
    d->cxButtonEdit_Sciezka()->clear();
    d->A_OK()->trigger();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(ui_.Teksty().size(), 1u);
    d->cxButton1()->click();
    EXPECT_EQ(d->result(), mrCancel);
}

} // namespace
