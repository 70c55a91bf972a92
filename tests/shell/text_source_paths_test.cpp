// A text file beside the report moves with it, as its maps do: a CSV file
// added through the data-source wizard from the report's folder is named
// relative to the report's folder by "Zapisz" and by "Zapisz jako" into a
// sibling and into the parent folder (read back by lxml), and once the
// project folder has moved, every saved report opens with the CSV layer
// and the lookup field of another layer that reads it.
#include "shell/main_window.h"

#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "platform/program_folder.h"
#include "platform/variant.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/add_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SciezkaPlikuDanych : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        // Nothing of the project lies in the program's folder.
        fs::create_directories(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        okno_ = uitest::OknoGlowne();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    // The sample report and its maps in `folder`/raporty, with the shops'
    // file beside them.
    void Projekt(const std::string& folder)
    {
        fs::create_directories(dir_.file(folder + "/raporty"));
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples"))) {
            const std::string r = plik.path().extension().string();
            if (r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / folder / "raporty" / plik.path().filename());
        }
        fs::rename(dir_.file(folder + "/raporty/sample.gvr"), dir_.file(folder + "/raporty/europa.gvr"));
        testsupport::WriteFile(dir_.file(folder + "/raporty/sklepy.csv"),
                               "ISO;SKLEP\nRUS;Sklep w Moskwie\nNOR;Sklep w Oslo\nFRA;Sklep w Paryżu\n");
    }
    TRaportCollectionItem* Otworz(const std::string& plik, int warstwy)
    {
        return uitest::OtworzRaport(*okno_, ui_, plik, warstwy);
    }
    // The lookup's values, computed on the countries' objects, make that
    // layer count as changed: they are not saved.
    void Zamknij()
    {
        ui_.OczekujPytania("Warstwa \"Kraje\" została zmodyfikowana", false);
        uitest::ZamknijRaport(*okno_);
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    }
    // The data file of every source that names one, as the saved file
    // holds it.
    std::string Sciezki(const std::string& plik)
    {
        return testsupport::RunPythonIn(dir_,
                                        "import sys\nfrom lxml import etree\n"
                                        "for s in etree.parse(sys.argv[1]).xpath(\"//property[@name='Sciezka']\"):\n"
                                        "    print(s.text)\n",
                                        {plik});
    }
    // The countries' lookup of their shop, by ISO code, from the CSV layer.
    static void DodajPoleWgladowe(TWarstwaCollectionItem& kraje)
    {
        TPoleZrodlaDanychCollection* pola = kraje.GetZrodloDanych()->GetPola();
        auto* pole =
            static_cast<TPoleWgladoweCollectionItem*>(pola->AddItem(TPoleWgladoweCollectionItem::StaticClassInfo()));
        pole->SetNazwa("SKLEP");
        pole->SetTypGIS(gisFieldTypeString);
        pole->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeString));
        pole->SetZapisywalne(false);
        pole->WarstwaObca = "Sklepy";
        pole->PoleKluczaGlownego = "ISO";
        pole->PoleKluczaObcego = "ISO";
        pole->PoleWartosci = "SKLEP";
        pole->Agregacja = agBrak;
        pole->KolejnoscWyznaczania = pola->Count();
        kraje.GetZrodloDanych()->SynchronizujPolaWarstwy();
        kraje.WyznaczPole("SKLEP");
    }
    // The lookup's value for each country of the file (Russia, Norway and
    // France are the countries' first three records).
    static std::vector<std::string> Sklepy(TRaportCollectionItem* raport)
    {
        std::vector<std::string> out;
        TWarstwaCollectionItem* kraje = raport ? raport->GetWarstwy()->ZnajdzWarstwe("Kraje") : nullptr;
        if (!kraje)
            return out;
        for (int32_t rekord = 1; rekord <= 3; ++rekord) {
            Variant v;
            kraje->GetZrodloDanych()->PobierzWartosc("SKLEP", rekord, v);
            out.push_back(VarToStr(v));
        }
        return out;
    }

    testsupport::TempDir dir_;
    FakeUiServices ui_;
    uitest::UstawieniaTestowe ustawienia_;
    std::unique_ptr<TMainForm> okno_;
};

TEST_F(SciezkaPlikuDanych, ACsvFileBesideTheReportMovesWithIt)
{
    const std::vector<std::string> sklepy{"Sklep w Moskwie", "Sklep w Oslo", "Sklep w Paryżu"};
    const struct {
        const char* akcja;
        const char* zapisany; // in the project; empty: the report's own file
        const char* sciezka;
    } przypadki[] = {
        {"A_RaportZapisz", "", "./sklepy.csv"},
        {"A_RaportZapiszJako", "inne/europa.gvr", "../raporty/sklepy.csv"},
        {"A_RaportZapiszJako", "europa.gvr", "./raporty/sklepy.csv"},
    };
    int n = 0;
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.akcja) + " " + p.zapisany);
        const std::string projekt = "c" + std::to_string(++n);
        Projekt(projekt + "/proj");
        TRaportCollectionItem* raport = Otworz(dir_.file(projekt + "/proj/raporty/europa.gvr"), 3);
        ASSERT_NE(raport, nullptr);
        ASSERT_TRUE(uitest::DodajWarstwePlikuCSV(*okno_, "Sklepy", dir_.file(projekt + "/proj/raporty/sklepy.csv")));
        ASSERT_EQ(raport->GetWarstwy()->Count(), 4) << (ui_.Teksty().empty() ? "" : ui_.Teksty().front());
        DodajPoleWgladowe(*raport->GetWarstwy()->ZnajdzWarstwe("Kraje"));
        ASSERT_EQ(Sklepy(raport), sklepy);

        std::string plik = dir_.file(projekt + "/proj/raporty/europa.gvr");
        if (*p.zapisany) {
            plik = dir_.file(projekt + "/proj/" + p.zapisany);
            fs::create_directories(fs::path(plik).parent_path());
            okno_->UstawDialogPliku([&](const TDialogPliku&) -> std::optional<std::string> { return plik; });
        } else {
            ui_.OczekujPytania("została zmodyfikowana", true);
        }
        okno_->Akcja(p.akcja)->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_EQ(Sciezki(plik), std::string(p.sciezka) + "\n");
        Zamknij();

        fs::rename(dir_.file(projekt + "/proj"), dir_.file(projekt + "/przeniesiony"));
        const std::string przeniesiony =
            dir_.file(projekt + "/przeniesiony/" +
                      fs::path(plik).lexically_relative(dir_.file(projekt + "/proj")).string());
        raport = Otworz(przeniesiony, 4);
        ASSERT_NE(raport, nullptr);
        const TWarstwaCollectionItem* csv = raport->GetWarstwy()->ZnajdzWarstwe("Sklepy");
        ASSERT_NE(csv, nullptr);
        EXPECT_EQ(csv->GetZrodloDanych()->LiczbaRekordow, 4);
        EXPECT_EQ(Sklepy(raport), sklepy);
        if (n == 1) {
            // Walked through the editing wizard unchanged, the layer keeps
            // its file and the path the report holds.
            okno_->F_RaportyTree()->UstawAktualnaWarstwe(raport->GetWarstwy()->ZnajdzWarstwe("Sklepy"));
            okno_->OdswiezKontekstZDrzewa();
            bool doKonca = false;
            uitest::NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
                for (int i = 0; i < 8 && k.AktywnaStrona() != k.JvWWP_Podsumowanie(); ++i)
                    uitest::Kliknij(k.PrzyciskDalej());
                doKonca = k.AktywnaStrona() == k.JvWWP_Podsumowanie();
                if (k.cxCB_UruchomKreatorWizualizacji()->isChecked())
                    uitest::Kliknij(k.cxCB_UruchomKreatorWizualizacji());
                uitest::Kliknij(k.PrzyciskKoniec());
                if (k.isVisible())
                    k.reject();
            });
            uitest::Wyzwol(*okno_, "A_EdytujWarstwe");
            EXPECT_TRUE(doKonca) << testing::PrintToString(ui_.Teksty());
            csv = raport->GetWarstwy()->ZnajdzWarstwe("Sklepy");
            EXPECT_EQ(csv->GetZrodloDanych()->SciezkaPlikuDanych(), p.sciezka);
            EXPECT_FALSE(csv->BladLadowania);
            EXPECT_EQ(csv->GetZrodloDanych()->LiczbaRekordow, 4);
            EXPECT_TRUE(ui_.Teksty().empty()) << ui_.Teksty().front();
        }
        Zamknij();
    }
}

} // namespace
