// A report saved under a new name in another folder finds its layers from
// there: saved with "Zapisz jako" (or first saved after opening a
// template) into a sibling folder, a subfolder and the parent folder of the
// one it was read from, closed and opened again in the real main window,
// every layer loads and the map shows what it showed before. Each map is
// named relative to the copy's folder, with ".." steps where it lies
// beside or above, so the copies keep working once the whole folder is
// moved; a path the user gave absolute and one under the program's folder
// stay as they are. The layer paths in the saved file are read by lxml.
// A copy opens its own maps whatever lies in the program's folder, folder
// names are kept as the file system has them, and a map added through the
// data-source wizard is saved relative to the report by every save.
#include "shell/main_window.h"

#include "mapview/gevra_viewer_wnd.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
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
#include <QImage>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ZapiszJako : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        // The program's folder holds none of the maps of the project
        // folder: they are found through the report's folder alone.
        fs::create_directories(dir_.file("program/mapy"));
        SetProgramFolder(dir_.file("program"));
        fs::create_directories(dir_.file("proj/raporty"));
        fs::create_directories(dir_.file("wlasne"));
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples"))) {
            const std::string r = plik.path().extension().string();
            if (r == ".md" || r == ".py")
                continue;
            fs::copy_file(plik.path(), dir_.path() / "proj/raporty" / plik.path().filename());
            // Maps outside the project: the countries where the user keeps
            // them, the connections in the program's folder.
            const std::string nazwa = plik.path().stem().string();
            if (nazwa == "kraje")
                fs::copy_file(plik.path(), dir_.path() / "wlasne" / plik.path().filename());
            if (nazwa == "polaczenia")
                fs::copy_file(plik.path(), dir_.path() / "program/mapy" / plik.path().filename());
        }
        fs::rename(dir_.file("proj/raporty/sample.gvr"), dir_.file("proj/raporty/europa.gvr"));
        fs::copy_file(dir_.file("proj/raporty/europa.gvr"), dir_.file("proj/raporty/europa.gvs"));
        // A report as a user makes one: the countries added from a folder
        // of theirs (an absolute path), the connections from the program's.
        std::string mieszany = testsupport::ReadFile(dir_.file("proj/raporty/europa.gvr"));
        Zamien(mieszany, ">kraje.shp<", ">" + dir_.file("wlasne/kraje.shp") + "<");
        Zamien(mieszany, ">polaczenia.shp<", ">mapy/polaczenia.shp<");
        testsupport::WriteFile(dir_.file("proj/raporty/mieszany.gvr"), mieszany);
        okno_ = uitest::OknoGlowne();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }
    static void Zamien(std::string& tekst, const std::string& co, const std::string& na)
    {
        const std::size_t at = tekst.find(co);
        ASSERT_NE(at, std::string::npos) << co;
        tekst.replace(at, co.size(), na);
    }

    TRaportCollectionItem* Otworz(const std::string& plik, int warstwy = 3)
    {
        return uitest::OtworzRaport(*okno_, ui_, plik, warstwy);
    }
    void Wykonaj(const char* akcja, const std::string& plik)
    {
        std::vector<std::string> dialogi;
        okno_->UstawDialogPliku([&](const TDialogPliku& d) -> std::optional<std::string> {
            dialogi.push_back(d.Tytul);
            return plik;
        });
        okno_->Akcja(akcja)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(dialogi.size(), 1u) << akcja;
    }
    void Zamknij() { uitest::ZamknijRaport(*okno_); }
    // The map once the program is idle.
    QImage Mapa()
    {
        QDeadlineTimer spokoj(std::chrono::milliseconds(300));
        while (!spokoj.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return okno_->MainGISViewer()->grab().toImage();
    }
    // Each layer's name and map path as the saved file holds them.
    std::string Sciezki(const std::string& plik)
    {
        const std::string skrypt = R"py(
import sys
from lxml import etree
for w in etree.parse(sys.argv[1]).xpath("//class[@classname='TWarstwaCollectionItem']"):
    print(w.xpath("properties/property[@name='Nazwa']/text()")[0],
          w.xpath("properties/property[@name='SciezkaDoPliku']/text()")[0])
)py";
        testsupport::WriteFile(dir_.file("sciezki.py"), skrypt);
        std::string out;
        EXPECT_EQ(testsupport::Run("PYTHONIOENCODING=utf-8 " + testsupport::Python() + " " +
                                       testsupport::ShellQuote(dir_.file("sciezki.py")) + " " +
                                       testsupport::ShellQuote(plik),
                                   &out),
                  0);
        return out;
    }
    // The project's report and maps, as the sample has them, in `folder`.
    void Projekt(const std::string& folder)
    {
        fs::create_directories(dir_.file(folder));
        for (const char* plik : {"kraje", "polaczenia", "miasta"})
            for (const char* r : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
                fs::copy_file(dir_.file("proj/raporty/") + plik + r, dir_.file(folder + "/" + plik + r));
        fs::copy_file(dir_.file("proj/raporty/europa.gvr"), dir_.file(folder + "/europa.gvr"));
    }
    // The project's maps cut down to their first five objects, with the
    // same names and fields, written by pyshp into `folder`: maps that are
    // not the report's.
    void Obce(const std::string& folder)
    {
        fs::create_directories(dir_.file(folder));
        const std::string skrypt = R"py(
import os, shutil, sys, shapefile
src, dst = sys.argv[1], sys.argv[2]
for name in ('kraje', 'polaczenia', 'miasta'):
    r = shapefile.Reader(os.path.join(src, name), encoding='latin1')
    w = shapefile.Writer(os.path.join(dst, name), shapeType=r.shapeType, encoding='latin1')
    w.fields = r.fields[1:]
    for i in range(5):
        w.shape(r.shape(i))
        w.record(*r.record(i))
    w.close()
    for ext in ('.prj', '.cpg'):
        shutil.copy(os.path.join(src, name + ext), os.path.join(dst, name + ext))
)py";
        testsupport::WriteFile(dir_.file("obce.py"), skrypt);
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir_.file("obce.py")) + " " +
                                   testsupport::ShellQuote(dir_.file("proj/raporty")) + " " +
                                   testsupport::ShellQuote(dir_.file(folder))),
                  0);
    }
    // The objects of each layer of the open report.
    static std::vector<int> Obiekty(const TRaportCollectionItem* raport)
    {
        std::vector<int> out;
        for (int i = 0; raport && i < raport->GetWarstwy()->Count(); ++i) {
            TGIS_LayerVector* gis = raport->GetWarstwy()->PobierzWarstwe(i)->PobierzWarstweGIS();
            out.push_back(gis ? gis->GetLastUid() : -1);
        }
        return out;
    }
    static std::string Warstwy(const std::string& folder)
    {
        return "Kraje " + folder + "kraje.shp\nPołączenia " + folder + "polaczenia.shp\nMiasta " + folder +
               "miasta.shp\n";
    }
    std::string WarstwyMieszane(const std::string& folder) const
    {
        return "Kraje " + dir_.file("wlasne/kraje.shp") + "\nPołączenia mapy/polaczenia.shp\nMiasta " + folder +
               "miasta.shp\n";
    }

    // The objects of the sample's countries, connections and capitals.
    const std::vector<int> wlasne_{39, 40, 55};
    testsupport::TempDir dir_;
    FakeUiServices ui_;
    uitest::UstawieniaTestowe ustawienia_;
    std::unique_ptr<TMainForm> okno_;
};

// The share of pixels in which two pictures of the map differ.
double Roznica(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long long rozne = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            rozne += x.pixel(c, r) != y.pixel(c, r);
    return double(rozne) / (double(x.width()) * x.height());
}

// Pixels of the colour (RGB) in the picture.
long long Piksele(const QImage& obraz, QRgb kolor)
{
    const QImage x = obraz.convertToFormat(QImage::Format_RGB32);
    long long n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            n += (x.pixel(c, r) & 0xFFFFFF) == (kolor & 0xFFFFFF);
    return n;
}

TEST_F(ZapiszJako, TheReportFindsItsLayersFromItsNewFolderAlsoOnceTheFolderMoved)
{
    ASSERT_NE(Otworz(dir_.file("proj/raporty/europa.gvr")), nullptr);
    const QImage przed = Mapa();
    // The three layers are on the map: the capitals' markers, the
    // connections' lines and the countries' fill, on the background.
    ASSERT_GT(Piksele(przed, qRgb(200, 0, 0)), 20);
    ASSERT_GT(Piksele(przed, qRgb(30, 90, 180)), 20);
    ASSERT_LT(Piksele(przed, qRgb(240, 248, 255)), przed.width() * przed.height() * 9 / 10);
    Zamknij();

    struct Przypadek {
        const char* nazwa;
        const char* otwierany;
        const char* akcja;
        const char* zapisany;
        std::string warstwy;
    };
    const Przypadek przypadki[] = {
        {"a sibling folder", "proj/raporty/europa.gvr", "A_RaportZapiszJako", "proj/inne/europa.gvr",
         Warstwy("../raporty/")},
        {"a subfolder", "proj/raporty/europa.gvr", "A_RaportZapiszJako", "proj/raporty/kopie/europa.gvr",
         Warstwy("../")},
        {"the parent folder", "proj/raporty/europa.gvr", "A_RaportZapiszJako", "proj/europa.gvr",
         Warstwy("./raporty/")},
        {"a copy saved again into the parent folder", "proj/inne/europa.gvr", "A_RaportZapiszJako",
         "proj/kopia_kopii.gvr", Warstwy("./raporty/")},
        {"a template first saved elsewhere", "proj/raporty/europa.gvs", "A_RaportZapisz", "proj/szablony/z_szablonu.gvr",
         Warstwy("../raporty/")},
        {"the same folder", "proj/raporty/europa.gvr", "A_RaportZapiszJako", "proj/raporty/druga.gvr", Warstwy("./")},
        {"paths the user gave", "proj/raporty/mieszany.gvr", "A_RaportZapiszJako", "proj/inne/mieszany.gvr",
         WarstwyMieszane("../raporty/")},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        const std::string plik = dir_.file(p.zapisany);
        fs::create_directories(fs::path(plik).parent_path());
        ASSERT_NE(Otworz(dir_.file(p.otwierany)), nullptr);
        Wykonaj(p.akcja, plik);
        ASSERT_TRUE(fs::is_regular_file(plik));
        EXPECT_EQ(Sciezki(plik), p.warstwy);
        Zamknij();
    }

    // The whole project goes elsewhere (to a colleague): every copy opens
    // there with its maps, as it opens in place (the copies saved again
    // were opened in place above).
    fs::create_directories(dir_.file("u_kolegi"));
    fs::rename(dir_.file("proj"), dir_.file("u_kolegi/projekt"));
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(std::string("moved: ") + p.nazwa);
        const std::string plik = dir_.file("u_kolegi/projekt/" + std::string(p.zapisany).substr(5));
        ASSERT_NE(Otworz(plik), nullptr);
        EXPECT_LT(Roznica(Mapa(), przed), 0.002);
        Zamknij();
    }
}

// A copy saved above the report's folder names its maps from its own
// folder in a form the program's folder never takes: same-named maps of
// five objects there are not opened in place of the project's.
TEST_F(ZapiszJako, ACopyOpensItsOwnMapsWhateverLiesInTheProgramsFolder)
{
    Obce("program/raporty");
    ASSERT_NE(Otworz(dir_.file("proj/raporty/europa.gvr")), nullptr);
    Wykonaj("A_RaportZapiszJako", dir_.file("proj/r_parent.gvr"));
    EXPECT_EQ(Sciezki(dir_.file("proj/r_parent.gvr")), Warstwy("./raporty/"));
    Zamknij();
    const TRaportCollectionItem* kopia = Otworz(dir_.file("proj/r_parent.gvr"));
    EXPECT_EQ(Obiekty(kopia), wlasne_);
    Zamknij();
}

// Folder names as the file system has them: a blank at the end of a name,
// a backslash inside one and a folder named like a drive. The report opens
// its own maps there (not those of five objects in the folder the name
// would be cut or split to) and so does a copy saved in the folder above.
TEST_F(ZapiszJako, FolderNamesAreKeptAsTheFileSystemHasThem)
{
    const struct {
        const char* nazwa;
        std::string folder, obce, kopia, warstwy;
    } przypadki[] = {
        {"a name ending with a blank", "blank/proj /raporty", "blank/proj/raporty", "blank/proj /kopia.gvr",
         Warstwy("./raporty/")},
        {"a backslash in a name", "ukosnik/proj/a\\b", "ukosnik/proj/a/b", "ukosnik/proj/kopia.gvr",
         Warstwy("./a\\b/")},
        {"a folder named C:", "dysk/proj/C:", "", "dysk/proj/kopia.gvr", Warstwy("./C:/")},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        Projekt(p.folder);
        if (!p.obce.empty())
            Obce(p.obce);
        EXPECT_EQ(Obiekty(Otworz(dir_.file(p.folder + "/europa.gvr"))), wlasne_);
        Wykonaj("A_RaportZapiszJako", dir_.file(p.kopia));
        EXPECT_EQ(Sciezki(dir_.file(p.kopia)), p.warstwy);
        Zamknij();
        EXPECT_EQ(Obiekty(Otworz(dir_.file(p.kopia))), wlasne_);
        Zamknij();
    }
}

// A map added through the data-source wizard from a folder beside the
// report is named by the file dialog's absolute path; every save writes it
// relative to the report's folder, so that each saved report, moved with
// its project, opens with every layer. An older report saved unchanged
// keeps its file as it was.
TEST_F(ZapiszJako, ALayerAddedThroughTheWizardIsSavedRelativeToTheReport)
{
    {
        const std::string przed = testsupport::ReadFile(dir_.file("proj/raporty/europa.gvr"));
        ASSERT_NE(Otworz(dir_.file("proj/raporty/europa.gvr")), nullptr);
        okno_->Akcja("A_RaportZapisz")->trigger();
        QApplication::processEvents();
        Zamknij();
        EXPECT_EQ(testsupport::ReadFile(dir_.file("proj/raporty/europa.gvr")), przed);
    }
    const struct {
        const char* akcja;
        const char* zapisany; // in the project; empty: the report's own file
        std::string warstwy;
    } przypadki[] = {
        {"A_RaportZapisz", "", Warstwy("") + "NC ../nc/nc.shp\n"},
        {"A_RaportZapiszJako", "sib/europa.gvr", Warstwy("../raporty/") + "NC ../nc/nc.shp\n"},
        {"A_RaportZapiszZDanymi", "dane/europa.gvr", Warstwy("../raporty/") + "NC ../nc/nc.shp\n"},
    };
    int n = 0;
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.akcja);
        const std::string projekt = "c" + std::to_string(++n);
        Projekt(projekt + "/proj/raporty");
        Projekt(projekt + "/proj/nc");
        for (const char* r : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            fs::rename(dir_.file(projekt + "/proj/nc/kraje") + r, dir_.file(projekt + "/proj/nc/nc") + r);
        ASSERT_NE(Otworz(dir_.file(projekt + "/proj/raporty/europa.gvr")), nullptr);
        const bool pokazany = uitest::DodajWarstweMapy(*okno_, "NC", dir_.file(projekt + "/proj/nc/nc.shp"));
        ASSERT_TRUE(pokazany);
        ASSERT_EQ(okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->Count(), 4);
        std::string plik = dir_.file(projekt + "/proj/raporty/europa.gvr");
        if (*p.zapisany) {
            plik = dir_.file(projekt + "/proj/" + p.zapisany);
            fs::create_directories(fs::path(plik).parent_path());
            if (std::string(p.akcja) == "A_RaportZapiszZDanymi") {
                ui_.OczekujDialogu(plik);
                okno_->Akcja(p.akcja)->trigger();
                QApplication::processEvents();
            } else {
                Wykonaj(p.akcja, plik);
            }
        } else {
            ui_.OczekujPytania("została zmodyfikowana", true);
            okno_->Akcja(p.akcja)->trigger();
            QApplication::processEvents();
            EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        }
        EXPECT_EQ(Sciezki(plik), p.warstwy);
        if (std::string(p.akcja) == "A_RaportZapiszZDanymi") // the open report itself was not saved
            ui_.OczekujPytania("została zmodyfikowana", false);
        Zamknij();
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());

        fs::rename(dir_.file(projekt + "/proj"), dir_.file(projekt + "/przeniesiony"));
        const std::string przeniesiony =
            dir_.file(projekt + "/przeniesiony/" +
                      fs::path(plik).lexically_relative(dir_.file(projekt + "/proj")).string());
        std::vector<int> obiekty = wlasne_;
        obiekty.push_back(39);
        EXPECT_EQ(Obiekty(Otworz(przeniesiony, 4)), obiekty);
        Zamknij();
    }
}

} // namespace
