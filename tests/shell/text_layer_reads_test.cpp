// A text-file layer in the real main window while its file changes under
// it, as the user meets it: a point map of 315 records labelled by a name
// column, made through the data-source and visualisation wizards; columns
// in front of the label's replaced and the layer built again; the report
// saved and opened again over a header the layer cannot read. What the map
// labels, every box and the wizards' words are checked.
#include "shell/main_window.h"

#include "kernel/params.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "platform/program_folder.h"
#include "shell/layer_manager_frame.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/add_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWiersze = 315;

// A record's value in the column of that name: every record has its own
// name, a place of its own (X tells the record) and numbers; a column the
// file gains later holds its name and the record's number.
std::string Wartosc(const std::string& kolumna, int i)
{
    if (kolumna == "ID")
        return std::to_string(i);
    if (kolumna == "NAME")
        return "Łódź " + std::to_string(i);
    if (kolumna == "X")
        return std::to_string(500000 + 10 * i) + ".25";
    if (kolumna == "Y")
        return std::to_string(5600000 + (i % 17) * 100) + ".5";
    if (kolumna == "VAL")
        return std::to_string(10 + (i * 7) % 90);
    if (kolumna == "B")
        return std::to_string(1000 + i);
    if (kolumna == "W")
        return std::to_string(i % 13) + ".125";
    if (kolumna == "RATE")
        return std::to_string(i % 50) + ".5";
    return kolumna + std::to_string(i);
}

// The file as the report's user has it: ';', UTF-8, CRLF, a header line.
void ZapiszCsv(const std::string& plik, const std::vector<std::string>& naglowek)
{
    std::string tekst;
    for (size_t c = 0; c < naglowek.size(); ++c)
        tekst += (c ? ";" : "") + naglowek[c];
    tekst += "\r\n";
    for (int i = 1; i <= kWiersze; ++i) {
        for (size_t c = 0; c < naglowek.size(); ++c)
            tekst += (c ? ";" : "") + Wartosc(naglowek[c], i);
        tekst += "\r\n";
    }
    testsupport::WriteFile(plik, tekst);
}

const std::vector<std::string> kNaglowek = {"ID", "NAME", "X", "Y", "VAL", "B", "W", "RATE"};

// Boxes recorded, and a look at the program while each is up.
class UslugiZPodgladem : public FakeUiServices {
public:
    void PokazKomunikat(const TKomunikat& komunikat) override
    {
        FakeUiServices::PokazKomunikat(komunikat);
        if (Podglad)
            Podglad(komunikat);
    }
    std::function<void(const TKomunikat&)> Podglad;
};

class WarstwaTekstowaWOknie : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        csv_ = dir_.file("punkty.csv");
        okno_ = uitest::OknoGlowne();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    std::vector<std::string> Teksty() const
    {
        std::vector<std::string> out;
        for (const TKomunikat& k : ui_.Komunikaty)
            out.push_back(k.Tekst);
        return out;
    }

    // A new report with the file's layer "Punkty", made a point map on X
    // and Y sized by VAL and labelled by NAME through the wizards.
    TWarstwaCollectionItem* NowaMapaPunktowa()
    {
        okno_->Akcja("A_RaportNowy")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(uitest::DodajWarstwePlikuCSV(*okno_, "Punkty", csv_));
        TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();
        if (!raport || raport->GetWarstwy()->Count() != 1)
            return nullptr;
        TWarstwaCollectionItem* w = raport->GetWarstwy()->PobierzWarstwe(0);
        Kreator([](TF_WizardWizualizacji& k) { PunktowaZOpisem(k, "NAME"); });
        EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(Teksty());
        return w;
    }

    // The visualisation wizard of the current layer, from its action.
    void Kreator(const std::function<void(TF_WizardWizualizacji&)>& strony)
    {
        bool pokazany = false;
        uitest::NaOknieModalnym<TF_WizardWizualizacji>([&](TF_WizardWizualizacji& k) {
            pokazany = true;
            strony(k);
            if (k.isVisible())
                k.reject();
        });
        okno_->Akcja("A_Wizualizacja")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(pokazany);
    }

    // The point-map pages walked with X, Y, the value VAL and the label
    // field chosen anew by name (none when the list does not have it).
    static void PunktowaZOpisem(TF_WizardWizualizacji& k, const char* opis)
    {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwPunktowa));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(k.cxComboBox_PoleWspX(), k.cxComboBox_PoleWspX()->findText("X"));
        uitest::Wybierz(k.cxComboBox_PoleWspY(), k.cxComboBox_PoleWspY()->findText("Y"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(k.cxComboBox_PoleWartosc(), k.cxComboBox_PoleWartosc()->findText("VAL"));
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_MP_PoleOpisu());
        uitest::Wybierz(k.cxComboBox_PoleOpisu(), std::max(k.cxComboBox_PoleOpisu()->findText(opis), 0));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    }

    // What the map labels each of the layer's points with, by the record
    // the point stands for (told by its X): the text the kernel draws from
    // the label field its section names.
    static std::map<int, std::string> Etykiety(TWarstwaCollectionItem& w)
    {
        std::map<int, std::string> out;
        TGIS_LayerVector* gis = w.PobierzWarstweGIS();
        const TGIS_ParamsLabel* l = WybierzSekcjeStylu(&w)->GetLabel();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext()) {
            const TGIS_Point p = s->GetCentroid();
            out[int(std::lround((p.X - 500000) / 10))] = s->GetLabelText(l->GetValue(), l->GetField());
        }
        return out;
    }
    // Every record labelled by its own NAME.
    static void OczekujNazw(TWarstwaCollectionItem& w, const std::string& gdzie)
    {
        SCOPED_TRACE(gdzie);
        EXPECT_EQ(WybierzSekcjeStylu(&w)->GetLabel()->GetField(), "NAME");
        const std::map<int, std::string> etykiety = Etykiety(w);
        EXPECT_EQ(etykiety.size(), size_t(kWiersze));
        int zle = 0;
        for (const auto& [i, tekst] : etykiety)
            if (tekst != Wartosc("NAME", i) && zle++ < 3)
                ADD_FAILURE() << "record " << i << " labelled \"" << tekst << "\"";
        EXPECT_EQ(zle, 0);
    }

    QTreeWidgetItem* Wezel(TWarstwaCollectionItem* w)
    {
        QTreeWidget* drzewo = okno_->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
        for (QTreeWidgetItemIterator it(drzewo); *it; ++it)
            if (TFR_ManagerWarstw::Obiekt(*it) == w)
                return *it;
        return nullptr;
    }
    // The layer's box in the tree clicked to `aktywna`, the layer chosen.
    // The clicked node outlives its own change: Qt goes on using it after
    // the tree's handler returns, so no rebuild the click brings about may
    // take the tree's nodes away before then.
    void Zaznacz(TWarstwaCollectionItem* w, bool aktywna)
    {
        QTreeWidgetItem* wezel = Wezel(w);
        ASSERT_NE(wezel, nullptr);
        QTreeWidget* drzewo = wezel->treeWidget();
        drzewo->setCurrentItem(wezel);
        int usuniecia = 0;
        const auto liczUsuniecia = [&usuniecia] { ++usuniecia; };
        const QMetaObject::Connection reset =
            QObject::connect(drzewo->model(), &QAbstractItemModel::modelAboutToBeReset, drzewo, liczUsuniecia);
        const QMetaObject::Connection wiersze =
            QObject::connect(drzewo->model(), &QAbstractItemModel::rowsAboutToBeRemoved, drzewo, liczUsuniecia);
        wezel->setCheckState(TFR_ManagerWarstw::kAktywnosc, aktywna ? Qt::Checked : Qt::Unchecked);
        QObject::disconnect(reset);
        QObject::disconnect(wiersze);
        EXPECT_EQ(usuniecia, 0) << "the tree's nodes were taken away under the clicked one";
        QApplication::processEvents();
        ASSERT_EQ(w->GetAktywna(), aktywna);
    }

    UslugiZPodgladem ui_;
    testsupport::TempDir dir_;
    std::string csv_;
    std::unique_ptr<TMainForm> okno_;
};

// The label field is the field of that name at every rebuild: columns in
// front of it replaced by others (two at a time) leave every point labelled
// by its own name, while the box about the fields that came and went is up
// and after it; once the field itself is gone, the box says so and the
// points bear no label rather than another field's.
TEST_F(WarstwaTekstowaWOknie, TheLabelFieldIsKeptByNameWhileColumnsBeforeItAreReplaced)
{
    ZapiszCsv(csv_, kNaglowek);
    TWarstwaCollectionItem* w = NowaMapaPunktowa();
    ASSERT_NE(w, nullptr);
    OczekujNazw(*w, "made");

    const std::vector<std::vector<std::string>> naglowki = {
        {"P", "Q", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
        {"R", "T", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
        {"U", "V", "R", "T", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
        {"A1", "A2", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
        {"Straße", "STRASSE", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
        {"\uFB01eld", "FIELD", "NAME", "X", "Y", "VAL", "B", "W", "RATE"},
    };
    for (const std::vector<std::string>& naglowek : naglowki) {
        const std::string gdzie = "header " + testing::PrintToString(naglowek);
        ZapiszCsv(csv_, naglowek);
        ui_.Komunikaty.clear();
        int podgladow = 0;
        ui_.Podglad = [&](const TKomunikat&) {
            ++podgladow;
            OczekujNazw(*w, gdzie + ", the box up");
        };
        Kreator([](TF_WizardWizualizacji& k) { PunktowaZOpisem(k, "NAME"); });
        ui_.Podglad = nullptr;
        EXPECT_EQ(podgladow, 1) << gdzie << testing::PrintToString(Teksty());
        EXPECT_FALSE(w->BladLadowania) << gdzie;
        EXPECT_EQ(w->GetFormaWizualizacji()->GetPoleOpisu(), "NAME") << gdzie;
        OczekujNazw(*w, gdzie + ", after the box");
    }

    // NAME itself gone: said once, and the label is no other field's.
    ZapiszCsv(csv_, {"A1", "A2", "X", "Y", "VAL", "B", "W", "RATE"});
    ui_.Komunikaty.clear();
    Kreator([](TF_WizardWizualizacji& k) { PunktowaZOpisem(k, "NAME"); });
    ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(Teksty());
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Pole \"NAME\" nie jest juz dostępne"), std::string::npos)
        << ui_.Komunikaty[0].Tekst;
    EXPECT_EQ(w->GetFormaWizualizacji()->GetPoleOpisu(), "");
    const std::map<int, std::string> etykiety = Etykiety(*w);
    EXPECT_EQ(etykiety.size(), size_t(kWiersze));
    for (const auto& [i, tekst] : etykiety)
        ASSERT_EQ(tekst, "") << "record " << i;
}

// Headers whose columns the layer cannot tell apart by the field rule,
// added in front of the ones it reads, and the two names each one shows.
struct NaglowekOdrzucony {
    std::vector<std::string> naglowek;
    const char* pierwsza;
    const char* druga;
};
const NaglowekOdrzucony kOdrzucone[] = {
    {{"ID", "NAME", "x", "X", "Y", "VAL", "B", "W", "RATE"}, "x", "X"},
    {{"ſ", "S", "ID", "NAME", "X", "Y", "VAL", "B", "W", "RATE"}, "ſ", "S"},
    {{"\u212A", "K", "ID", "NAME", "X", "Y", "VAL", "B", "W", "RATE"}, "\u212A", "K"},
};

// The box names the file and both columns.
void OczekujOdmowy(const std::string& tekst, const std::string& plik, const NaglowekOdrzucony& n)
{
    EXPECT_NE(tekst.find(plik), std::string::npos) << tekst;
    EXPECT_NE(tekst.find(std::string("\"") + n.pierwsza + "\""), std::string::npos) << tekst;
    EXPECT_NE(tekst.find(std::string("\"") + n.druga + "\""), std::string::npos) << tekst;
}

// The value page of a layer without its data: the wizard says the read was
// refused, not that the field holds something else than numbers, and the
// choice stands.
void StronaWartosciBezDanych(TF_WizardWizualizacji& k, UslugiZPodgladem& ui, const std::string& plik,
                             const NaglowekOdrzucony& n)
{
    uitest::Kliknij(k.PrzyciskDalej());
    uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwPunktowa));
    uitest::Kliknij(k.PrzyciskDalej());
    uitest::Kliknij(k.PrzyciskDalej());
    ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_MP_PoleWartosci());
    uitest::Wybierz(k.cxComboBox_PoleWartosc(), k.cxComboBox_PoleWartosc()->findText("VAL"));
    ui.Komunikaty.clear();
    uitest::Kliknij(k.PrzyciskDalej());
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    const std::string& tekst = ui.Komunikaty[0].Tekst;
    EXPECT_EQ(tekst.find("nie zawiera samych liczb"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("odczyt został odrzucony"), std::string::npos) << tekst;
    OczekujOdmowy(tekst, plik, n);
    EXPECT_EQ(k.AktywnaStrona(), k.JvWWP_MP_PoleOpisu());
    k.reject();
}

// A report saved with its text layer switched off, opened again over a
// header that gained a column the layer's ones cannot be told from: one box
// at the opening names the file and the columns; switching the layer on
// says nothing more of an unchanged file; its data window and its wizard
// each say the read was refused; once the file is mended, switching the
// layer on reads it whole, with no box.
TEST_F(WarstwaTekstowaWOknie, AReportOpenedOverARefusedHeaderSaysSoWhereverTheLayerIsUsed)
{
    ZapiszCsv(csv_, kNaglowek);
    TWarstwaCollectionItem* w = NowaMapaPunktowa();
    ASSERT_NE(w, nullptr);
    Zaznacz(w, false);
    const std::string raport = dir_.file("punkty.gvr");
    okno_->UstawDialogPliku([&](const TDialogPliku&) -> std::optional<std::string> { return raport; });
    uitest::Wyzwol(*okno_, "A_RaportZapiszJako");
    ASSERT_TRUE(fs::exists(raport));

    for (const NaglowekOdrzucony& n : kOdrzucone) {
        SCOPED_TRACE(testing::PrintToString(n.naglowek));
        okno_ = uitest::OknoGlowne();
        ZapiszCsv(csv_, n.naglowek);
        ui_.Komunikaty.clear();
        okno_->OtworzPlik(raport);
        ASSERT_EQ(okno_->Raporty()->Count(), 1);
        w = okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->PobierzWarstwe(0);
        ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(Teksty());
        OczekujOdmowy(ui_.Komunikaty[0].Tekst, csv_, n);
        EXPECT_TRUE(w->BladLadowania);
        EXPECT_TRUE(w->OdczytOdrzucony());

        ui_.Komunikaty.clear();
        Zaznacz(w, true);
        EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(Teksty());

        QAction* dane = okno_->Akcja("A_PokazOknoDanych");
        ASSERT_TRUE(dane->isEnabled());
        dane->trigger();
        QApplication::processEvents();
        ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(Teksty());
        EXPECT_EQ(ui_.Komunikaty[0].Tekst, w->KomunikatOdmowyOdczytu());
        OczekujOdmowy(ui_.Komunikaty[0].Tekst, csv_, n);
        EXPECT_FALSE(dane->isChecked());

        ui_.Komunikaty.clear();
        std::vector<std::string> przyOtwarciu;
        Kreator([&](TF_WizardWizualizacji& k) {
            przyOtwarciu = Teksty();
            StronaWartosciBezDanych(k, ui_, csv_, n);
        });
        ASSERT_EQ(przyOtwarciu.size(), 1u) << testing::PrintToString(przyOtwarciu);
        OczekujOdmowy(przyOtwarciu[0], csv_, n);

        ZapiszCsv(csv_, kNaglowek);
        ui_.Komunikaty.clear();
        Zaznacz(w, false);
        Zaznacz(w, true);
        EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(Teksty());
        EXPECT_FALSE(w->OdczytOdrzucony());
        EXPECT_FALSE(w->BladLadowania);
        OczekujNazw(*w, "mended");
        // The tree rebuilt after the click: the layer is no longer red.
        QTreeWidgetItem* wezel = Wezel(w);
        ASSERT_NE(wezel, nullptr);
        EXPECT_NE(wezel->foreground(TFR_ManagerWarstw::kNazwa).color(), QColor(Qt::red));
        okno_.reset();
    }
}

// A refusal met at a rebuild, with the report open: the reload says it once,
// the layer is emptied, and the wizard over it then says the read was
// refused where it would judge the values.
TEST_F(WarstwaTekstowaWOknie, AfterARefusedRebuildTheWizardSaysTheReadWasRefused)
{
    ZapiszCsv(csv_, kNaglowek);
    TWarstwaCollectionItem* w = NowaMapaPunktowa();
    ASSERT_NE(w, nullptr);
    const NaglowekOdrzucony& n = kOdrzucone[0];
    ZapiszCsv(csv_, n.naglowek);
    ui_.Komunikaty.clear();
    Kreator([](TF_WizardWizualizacji& k) { PunktowaZOpisem(k, "NAME"); });
    ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(Teksty());
    OczekujOdmowy(ui_.Komunikaty[0].Tekst, csv_, n);
    EXPECT_TRUE(w->OdczytOdrzucony());
    EXPECT_TRUE(Etykiety(*w).empty()) << "nothing unread is shown";

    ui_.Komunikaty.clear();
    Kreator([&](TF_WizardWizualizacji& k) { StronaWartosciBezDanych(k, ui_, csv_, n); });
}

} // namespace
