// The program installed in a folder its user cannot write: the sample
// report opened, printed into a PDF file, exported to HTML, JPEG, text and
// XLS and a zone computed, as a user does it, offscreen with the dialogs
// answered by script. The program's folder (its templates and a module) is
// listed before and after: nothing in it may change, and each file written
// is named in a message.
#include "model/base/log.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "printing/html_export_dialog.h"
#include "printing/image_export_dialog.h"
#include "printing/print_layout.h"
#include "shell/data_window.h"
#include "shell/export_parameters_dialog.h"
#include "shell/main_window.h"
#include "shell/module_host.h"
#include "shell/print_window.h"
#include "shell/wizard_windows.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_folder.h"
#include "ui_base/shell_log.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QImage>
#include <QRadioButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every entry under the folder with its kind, size, time and permissions.
std::map<std::string, std::string> Spis(const fs::path& folder)
{
    std::map<std::string, std::string> spis;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto czas = e.last_write_time().time_since_epoch().count();
        const auto prawa = static_cast<unsigned>(e.status().permissions());
        spis[fs::relative(e.path(), folder).string()] = std::string(e.is_directory() ? "d " : "f ") +
                                                        (e.is_directory() ? "" : std::to_string(e.file_size())) + " " +
                                                        std::to_string(czas) + " " + std::to_string(prawa);
    }
    return spis;
}

void TylkoDoOdczytu(const fs::path& folder, bool tylko)
{
    const fs::perms zapis = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        fs::permissions(e.path(), zapis, tylko ? fs::perm_options::remove : fs::perm_options::add);
    fs::permissions(folder, zapis, tylko ? fs::perm_options::remove : fs::perm_options::add);
}

using uitest::NaOknieModalnym;

std::string Poczatek(const std::string& plik, size_t n)
{
    const std::string bajty = testsupport::ReadFile(plik);
    return bajty.substr(0, n);
}

class ReadOnlyProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        program_ = dir_.path() / "program";
        fs::create_directories(program_ / "Wtyczki");
        fs::copy(fs::path(GEVRA_BINARY_DIR) / "Szablony", program_ / "Szablony", fs::copy_options::recursive);
        fs::copy_file(fs::path(GEVRA_TEST_MODULES_DIR) / "modul_dobry.so", program_ / "Wtyczki" / "modul_dobry.so");
        TylkoDoOdczytu(program_, true);
        SetProgramFolder(program_.string());
        TManagerModulow::UstawDomyslnyProbnik(GEVRA_MODULE_PROBE_PATH);
        // The user's own copy of the sample, in a folder of theirs.
        praca_ = dir_.path() / "praca";
        fs::create_directories(praca_);
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".md" && r != ".py")
                fs::copy_file(plik.path(), praca_ / plik.path().filename());
    }
    void TearDown() override
    {
        TManagerModulow::UstawDomyslnyProbnik({});
        SetProgramFolder("");
        TylkoDoOdczytu(program_, false);
    }
    std::string Praca(const std::string& nazwa) const { return (praca_ / nazwa).string(); }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    fs::path program_;
    fs::path praca_;
};

TEST_F(ReadOnlyProgram, TheUsersWorkWritesNothingIntoTheProgramsFolder)
{
    const auto przed = Spis(program_);
    auto okno = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
    okno->resize(1000, 700);
    okno->show();
    QApplication::processEvents();
    ASSERT_EQ(okno->ManagerModulow()->Moduly.size(), 1u);
    ASSERT_NE(LogPowloki(), nullptr);
    EXPECT_EQ(LogPowloki()->GetFileName().rfind(UserDataFolder(), 0), 0u) << LogPowloki()->GetFileName();
    okno->OtworzPlik(Praca("sample.gvr"));
    ASSERT_EQ(okno->Raporty()->Count(), 1);
    TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(0);
    EXPECT_TRUE(ui_.Teksty().empty()) << ui_.Teksty().front();

    // Printing: the print dialog offers a PDF file beside the report, named
    // after it; then the page goes out as HTML.
    std::string proponowany;
    NaOknieModalnym<TF_Wydruk>([&](TF_Wydruk& w) {
        TF_Wydruk* wydruk = &w;
        wydruk->PokazDialogDrukowania = [&](QPrinter& drukarka) {
            proponowany = drukarka.outputFileName().toStdString();
            return drukarka.outputFormat() == QPrinter::PdfFormat;
        };
        wydruk->A_Drukuj()->trigger();
        wydruk->PokazEksport = [](TF_EksportHTML&) { return true; };
        wydruk->A_EksportHTML()->trigger();
        wydruk->close();
    });
    okno->DrukujSzablon(1, 0);
    EXPECT_EQ(proponowany, Praca(raport->Nazwa + ".pdf"));
    EXPECT_EQ(Poczatek(proponowany, 4), "%PDF");
    EXPECT_EQ(Poczatek(Praca("raport.html"), 5), "<html");

    // The map as a JPEG picture: the dialog offers Obraz.jpg beside the
    // report.
    NaOknieModalnym<TF_EksportDoObrazka>([&](TF_EksportDoObrazka& d) {
        TF_EksportDoObrazka* eksport = &d;
        EXPECT_EQ(eksport->cxButtonEdit_Sciezka()->text().toStdString(), Praca("Obraz.jpg"));
        eksport->A_OK()->trigger();
    });
    QAction* jpg = okno->Akcja("A_RaportExportDoJPG");
    jpg->setVisible(true);
    jpg->setEnabled(true);
    jpg->trigger();
    EXPECT_EQ(Poczatek(Praca("Obraz.jpg"), 2), "\xFF\xD8");

    // The data of the first layer as text and as XLS.
    QAction* dane = okno->Akcja("A_PokazOknoDanych");
    dane->setVisible(true);
    dane->setEnabled(true);
    if (!dane->isChecked())
        dane->trigger();
    ASSERT_NE(okno->OknoDanych(), nullptr);
    auto* siatka = dynamic_cast<TF_Dane*>(okno->OknoDanych()->Okno());
    ASSERT_NE(siatka, nullptr);
    siatka->UstawWarstwe(raport->GetWarstwy()->PobierzWarstwe(0));
    for (const auto& [pozycja, plik] : {std::pair{3, std::string("dane.txt")}, std::pair{0, std::string("dane.xls")}}) {
        ui_.OczekujDialogu(Praca(plik));
        NaOknieModalnym<TF_ParametryExportu>([pozycja = pozycja](TF_ParametryExportu& parametry) {
            parametry.Pozycja(pozycja)->click();
            parametry.accept();
        });
        siatka->Akcja("A_EksportujDane")->trigger();
        EXPECT_TRUE(fs::is_regular_file(Praca(plik))) << plik;
    }
    ASSERT_EQ(ui_.Dialogi.size(), 2u);
    EXPECT_EQ(ui_.Dialogi[0].Folder, praca_.string()) << "the report's folder";
    EXPECT_EQ(Poczatek(Praca("dane.xls"), 4), "\xD0\xCF\x11\xE0");

    // A zone of the cities along the links.
    TStrefaDojazduItems* strefa = raport->GetStrefyDojazdu()->DodajStrefe();
    strefa->Nazwa = "strefa";
    strefa->NazwaWarstwy = "Miasta";
    strefa->NazwaWarstwyDrog = "Połączenia";
    strefa->ZapiszStrefe = false;
    strefa->RysujStrefe = true;
    strefa->Rozmiar = 300000;
    okno->WyznaczStrefyWszystkichClick(strefa);
    EXPECT_GT(strefa->LiczbaWyznaczonychStref(), 0u);

    // Each file written is named in a message, and nothing else was said.
    std::vector<std::string> oczekiwane{"Zapisano plik:\r" + proponowany,
                                        "Zapisano plik:\r" + Praca("raport.html") +
                                            "\rObrazy strony zapisano w folderze:\r" + praca_.string() + "/",
                                        "Zapisano plik:\r" + Praca("Obraz.jpg"), "Zapisano plik:\r" + Praca("dane.txt"),
                                        "Zapisano plik:\r" + Praca("dane.xls")};
    EXPECT_EQ(ui_.Teksty(), oczekiwane);
    okno.reset();
    EXPECT_EQ(Spis(program_), przed);
}

// A user's own print template lives in their data folder's Szablony: the
// print window finds it there when the program ships none of that name,
// with the template's own picture beside it, and prints and exports it;
// the program's own template of a name comes first. Nothing is written into
// the program's folder.
TEST_F(ReadOnlyProgram, AUsersOwnTemplateIsPrintedFromTheUsersFolder)
{
    // This program ships without the gallery's "other" template.
    TylkoDoOdczytu(program_, false);
    fs::remove(program_ / "Szablony" / "inny_01.html");
    TylkoDoOdczytu(program_, true);
    const fs::path wlasne = KatalogSzablonowUzytkownika();
    ASSERT_FALSE(wlasne.empty());
    ASSERT_EQ(wlasne.string().rfind(UserDataFolder(), 0), 0u) << wlasne;
    const uitest::FolderUzytkownika folder(wlasne);
    const char* kWlasny =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>"
        "<img src=\"moj_znak.png\" width=\"16\" height=\"16\">"
        "<!--#GEVRA_TYTUL tekst='Szablon użytkownika' GEVRA_TYTUL--><!--#GEVRA_MAPA szerokosc=200 wysokosc=150 "
        "GEVRA_MAPA--></body></html>";
    testsupport::WriteFile((wlasne / "inny_01.html").string(), kWlasny);
    testsupport::WriteFile((wlasne / "mapa_1x1_pion.html").string(),
                           "<html><body><p>Nie ten szablon</p></body></html>");
    QImage znak(16, 16, QImage::Format_RGB32);
    znak.fill(QColor(200, 30, 40));
    ASSERT_TRUE(znak.save(QString::fromStdString((wlasne / "moj_znak.png").string()), "PNG"));
    const std::string bajtyZnaku = testsupport::ReadFile((wlasne / "moj_znak.png").string());

    const auto przed = Spis(program_);
    auto okno = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
    okno->resize(1000, 700);
    okno->show();
    QApplication::processEvents();
    okno->OtworzPlik(Praca("sample.gvr"));
    ASSERT_EQ(okno->Raporty()->Count(), 1);
    TRaportCollectionItem* raport = okno->Raporty()->PobierzRaport(0);

    std::string strona, proponowany;
    NaOknieModalnym<TF_Wydruk>([&](TF_Wydruk& w) {
        TF_Wydruk* wydruk = &w;
        strona = wydruk->Dokument()->toPlainText().toStdString();
        wydruk->PokazDialogDrukowania = [&](QPrinter& drukarka) {
            proponowany = drukarka.outputFileName().toStdString();
            return true;
        };
        wydruk->A_Drukuj()->trigger();
        wydruk->PokazEksport = [](TF_EksportHTML&) { return true; };
        wydruk->A_EksportHTML()->trigger();
        wydruk->close();
    });
    okno->DrukujSzablon(0, 0);
    EXPECT_NE(strona.find("Szablon użytkownika"), std::string::npos) << strona;
    EXPECT_EQ(proponowany, Praca(raport->Nazwa + ".pdf"));
    EXPECT_EQ(Poczatek(proponowany, 4), "%PDF");
    const std::string html = testsupport::ReadFile(Praca("raport.html"));
    // The page keeps the character set its template declares.
    EXPECT_NE(html.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(html.find("Szablon użytkownika"), std::string::npos);
    EXPECT_NE(html.find("moj_znak.png"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(Praca("moj_znak.png")), bajtyZnaku) << "the template's picture, exported";

    // A name the program ships is the program's template.
    NaOknieModalnym<TF_Wydruk>([&](TF_Wydruk& w) {
        strona = w.Dokument()->toPlainText().toStdString();
        w.close();
    });
    okno->DrukujSzablon(1, 0);
    EXPECT_EQ(strona.find("Nie ten szablon"), std::string::npos) << strona;
    EXPECT_FALSE(strona.empty());

    // Only the files written were named: no picture or template was
    // missing.
    const std::vector<std::string> oczekiwane{"Zapisano plik:\r" + proponowany,
                                              "Zapisano plik:\r" + Praca("raport.html") +
                                                  "\rObrazy strony zapisano w folderze:\r" + praca_.string() + "/"};
    EXPECT_EQ(ui_.Teksty(), oczekiwane);
    okno.reset();
    EXPECT_EQ(Spis(program_), przed);
}

} // namespace
