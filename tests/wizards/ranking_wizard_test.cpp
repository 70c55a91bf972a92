// The ranking wizard driven as a user drives it: offscreen, names typed,
// fields chosen in the weights grid, buttons clicked; the ranking it leaves,
// the scores the model computes from it (judged by numpy) and the boxes it
// shows tell whether it works.
#include "wizards/ranking_wizard.h"

#include "model/expressions/formula_highlighter.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "wizards/field_wizard.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/wizard_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using testsupport::ShellQuote;

const char* const kFormulaAB = "[2 * [1* [[[[A-avg('A')]/stddev('A')] * 20] + 100] + [[1 - 1]* A]] + "
                               "1 * [0* [[[[B-avg('B')]/stddev('B')] * 20] + 100] + [[1 - 0]* B]]]/[2 + 1]";

class KreatorRankingu : public ::testing::Test {
public:
    void SetUp() override
    {
        uitest::EnsureApp();
        raport.Nazwa = "Raport";
        UstawAktualnyRaport([this] { return &raport; });
        // A CSV layer of random values A and B, a text field and a result
        // column, with the statistics the default formula asks for.
        std::mt19937 gen(107);
        std::uniform_real_distribution<double> a(-50, 900), b(0, 40);
        std::ostringstream csv;
        csv.precision(17);
        csv << "Id;A;B;Nazwa;Wynik\n";
        for (int i = 0; i < 25; ++i)
            csv << i << ';' << a(gen) << ';' << b(gen) << ";n" << i << ";0\n";
        testsupport::WriteFile(plik, csv.str());
        warstwa = raport.GetWarstwy()->DodajWarstwe();
        warstwa->SetNazwa("Gminy");
        warstwa->SetTypWarstwy(twWarstwaBazodanowa);
        auto zrodlo = std::make_unique<TPlikCSVZrodloDanych>();
        zrodlo->SetSciezka(plik);
        zrodlo->Naglowek = true;
        warstwa->UstawZrodloDanych(std::move(zrodlo));
        warstwa->Zaladuj();
        for (const char* f : {"A", "B", "Wynik"}) {
            TPoleZrodlaDanychCollectionItem* p = Pola()->ZnajdzPole(f);
            p->SetTypGIS(gisFieldTypeFloat);
            p->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat));
            p->GetWartosciStatystyczne()->SetWartosciDoWyznaczenia((1u << twSrednia) |
                                                                   (1u << twOdchylaniaStandardoweNieObciazone));
        }
        Pola()->ZnajdzPole("A")->SetAlias("Dochód");
        warstwa->UtworzObiekty();
        warstwa->WyznaczStatystyki();
        inna = raport.GetWarstwy()->DodajWarstwe();
        inna->SetNazwa("Drogi");
    }
    void TearDown() override
    {
        k.reset();
        UstawEdytorFormuly(nullptr);
        UstawAktualnyRaport(nullptr);
    }
    TPoleZrodlaDanychCollection* Pola() const { return warstwa->GetZrodloDanych()->GetPola(); }

    // The wizard on the ranking, its page changes recorded.
    void Otworz(TRankingCollectionItem* ranking, bool edycja)
    {
        k = std::make_unique<TF_WizardRankingu>();
        k->Raport = &raport;
        k->TrybEdycji = edycja;
        k->Ranking = ranking;
        k->Wyslij = [this](TOdbiorcyKomunikatu flagi, std::uint8_t kod) { posty.push_back({flagi.ToBits(), kod}); };
        wizardtest::NagrywajTrase(*k, trasa);
        k->show();
        QApplication::processEvents();
    }
    void Dalej() { uitest::Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { uitest::Kliknij(k->PrzyciskWstecz()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    QModelIndex Komorka(int wiersz, int kolumna) const
    {
        return k->XDBGrid_PolaFormuly()->model()->index(wiersz, kolumna);
    }
    // The editor of the cell, opened as a double click opens it.
    QWidget* Edytuj(int wiersz, int kolumna)
    {
        QTableView* siatka = k->XDBGrid_PolaFormuly();
        siatka->setCurrentIndex(Komorka(wiersz, kolumna));
        siatka->edit(Komorka(wiersz, kolumna));
        QApplication::processEvents();
        return siatka->indexWidget(Komorka(wiersz, kolumna));
    }
    // The display names the "Pole" cell of the row offers when opened.
    std::vector<std::string> Oferowane(int wiersz)
    {
        auto* lista = qobject_cast<QComboBox*>(Edytuj(wiersz, 0));
        std::vector<std::string> teksty;
        if (!lista)
            return teksty;
        for (int i = 0; i < lista->count(); ++i)
            teksty.push_back(lista->itemText(i).toStdString());
        QTest::keyClick(lista, Qt::Key_Escape);
        QApplication::processEvents();
        return teksty;
    }
    // Chooses the field shown as `alias` in the row's "Pole" cell.
    void WybierzPole(int wiersz, const std::string& alias)
    {
        auto* lista = qobject_cast<QComboBox*>(Edytuj(wiersz, 0));
        ASSERT_NE(lista, nullptr);
        const int i = lista->findText(QString::fromStdString(alias));
        ASSERT_GE(i, 0) << alias;
        lista->setCurrentIndex(i);
        QTest::keyClick(lista, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Types the weight into the row's "Waga" cell and confirms it.
    void WpiszWage(int wiersz, const std::string& waga)
    {
        auto* edycja = qobject_cast<QLineEdit*>(Edytuj(wiersz, 1));
        ASSERT_NE(edycja, nullptr);
        uitest::Wpisz(edycja, waga);
        QTest::keyClick(edycja, Qt::Key_Return);
        QApplication::processEvents();
    }
    void UstawNormalizacje(int wiersz, bool tak)
    {
        k->XDBGrid_PolaFormuly()->model()->setData(Komorka(wiersz, 2), tak ? Qt::Checked : Qt::Unchecked,
                                                   Qt::CheckStateRole);
    }
    // Name page: the name typed and the layer chosen by its entry.
    void Nazwij(const std::string& nazwa, int warstwa = 1)
    {
        ASSERT_EQ(Strona(), "JvWWP_NazwaReguly");
        uitest::Wpisz(k->cxTextEdit_NazwaReguly(), nazwa);
        if (k->cxComboBox_Warstwa()->isEnabled())
            uitest::Wybierz(k->cxComboBox_Warstwa(), warstwa);
    }
    TRankingCollectionItem* Ranking(const std::string& nazwa)
    {
        TRankingCollectionItem* r = raport.GetRankingi()->DodajRanking();
        r->Nazwa = nazwa;
        return r;
    }

    FakeUiServices ui;
    testsupport::TempDir folder;
    std::string plik = folder.file("gminy.csv");
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* warstwa = nullptr;
    TWarstwaCollectionItem* inna = nullptr;
    std::unique_ptr<TF_WizardRankingu> k;
    std::vector<std::string> trasa;
    std::vector<std::pair<int, int>> posty;
};

// Every route of the two tables, forward to Finish and back to the first
// page; the free formula comes from the formula editor, which is asked for
// the layer's fields and no field of its own.
TEST_F(KreatorRankingu, RoutesByFormulaKindInAddAndEditMode)
{
    const std::vector<std::string> domyslna = {"JvWWP_Powitanie", "JvWWP_NazwaReguly", "JvWWP_FormulaStandardowa",
                                               "JvWWP_PoleWynikow", "JvWWP_Zakonczenie"};
    const std::vector<std::string> wolna = {"JvWWP_Powitanie", "JvWWP_NazwaReguly", "JvWWP_Formula",
                                            "JvWWP_PoleWynikow", "JvWWP_Zakonczenie"};
    TWarstwaCollectionItem* edytowana = nullptr;
    const TPoleZrodlaDanychCollectionItem* poleEdytora = Pola()->ZnajdzPole("A");
    UstawEdytorFormuly(
        [&](TWarstwaCollectionItem* w, TPoleZrodlaDanychCollectionItem* pole, std::vector<std::string>& formula) {
            edytowana = w;
            poleEdytora = pole;
            formula = {"{wagi}", "A * 2 + B"};
            return true;
        });
    for (const bool edycja : {false, true})
        for (const bool domyslnaFormula : {true, false}) {
            SCOPED_TRACE(std::string(edycja ? "edit " : "add ") + (domyslnaFormula ? "default" : "free"));
            raport.GetRankingi()->Clear();
            TRankingCollectionItem* ranking = Ranking("R1");
            std::unique_ptr<TRankingCollectionItem> kopia;
            if (edycja) {
                // A ranking first given a free formula and a stored field.
                ranking->NazwaWarstwy = "Gminy";
                ranking->PoleWynikowe = "Wynik";
                ranking->GetFormula()->SetText("A + B");
                ranking->GetPolaFormulyDomyslnej()->DodajPole()->Pole = "B";
                kopia = std::make_unique<TRankingCollectionItem>();
                KopiujWlasciwosci(ranking, kopia.get());
            }
            TRankingCollectionItem* r = edycja ? kopia.get() : ranking;
            Otworz(r, edycja);
            Dalej();
            EXPECT_EQ(k->cxComboBox_Warstwa()->isEnabled(), !edycja);
            Nazwij("R1");
            if (!domyslnaFormula)
                uitest::Kliknij(k->cxCheckBox_DomyslnaFormula());
            Dalej();
            if (domyslnaFormula) {
                ASSERT_EQ(Strona(), "JvWWP_FormulaStandardowa");
                if (!edycja)
                    WybierzPole(0, "B");
            } else {
                ASSERT_EQ(Strona(), "JvWWP_Formula");
                // The memo highlights the layer's field names.
                EXPECT_EQ(k->Podswietlanie()->Pola(), (std::vector<std::string>{"Id", "A", "B", "Nazwa", "Wynik"}));
                uitest::Kliknij(k->Edytor());
                EXPECT_EQ(edytowana, warstwa);
                EXPECT_EQ(poleEdytora, nullptr);
                EXPECT_EQ(k->SynMemo_Formula()->toPlainText().toStdString(), "{wagi}\nA * 2 + B");
            }
            Dalej();
            ASSERT_EQ(Strona(), "JvWWP_PoleWynikow");
            uitest::Wybierz(k->cxComboBox_PoleWynikowe(), k->cxComboBox_PoleWynikowe()->findText("Wynik"));
            Dalej();
            ASSERT_EQ(Strona(), "JvWWP_Zakonczenie");
            EXPECT_TRUE(k->PrzyciskKoniec()->isVisible());
            EXPECT_FALSE(k->PrzyciskDalej()->isVisible());
            while (Strona() != "JvWWP_Powitanie")
                Wstecz();
            std::vector<std::string> oczekiwana = domyslnaFormula ? domyslna : wolna;
            for (int i = static_cast<int>(oczekiwana.size()) - 2; i >= 0; --i)
                oczekiwana.push_back(oczekiwana[size_t(i)]);
            EXPECT_EQ(trasa, oczekiwana);
            // Forward again and finish.
            for (int i = 0; i < 4; ++i)
                Dalej();
            ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(ui.Teksty());
            uitest::Kliknij(k->PrzyciskKoniec());
            EXPECT_FALSE(k->isVisible());
            EXPECT_EQ(k->result(), mrOk);
            EXPECT_EQ(r->Nazwa, "R1");
            EXPECT_EQ(r->NazwaWarstwy, "Gminy");
            EXPECT_EQ(r->PoleWynikowe, "Wynik");
            if (domyslnaFormula) {
                // Passing the default page replaces a free formula.
                ASSERT_EQ(r->GetPolaFormulyDomyslnej()->Count(), 1);
                EXPECT_EQ(r->GetPolaFormulyDomyslnej()->PobierzPole(0)->Pole, "B");
                EXPECT_EQ(r->GetFormula()->Lines(),
                          std::vector<std::string>{r->GetPolaFormulyDomyslnej()->UtworzFormuleDomyslna()});
            } else {
                EXPECT_EQ(r->GetFormula()->Lines(), (std::vector<std::string>{"{wagi}", "A * 2 + B"}));
            }
            EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
        }
}

// The Part's two-row example: the formula line is the golden text, and the
// scores the model computes from the ranking equal numpy's weighted sum of
// standardised (sample deviation) and raw values.
TEST_F(KreatorRankingu, DefaultFormulaOfTwoWeightedFieldsScoresAsNumpy)
{
    TRankingCollectionItem* r = Ranking("");
    Otworz(r, false);
    Dalej();
    Nazwij("Atrakcyjność");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_FormulaStandardowa");
    // Only the numeric fields, by their display names, each once.
    EXPECT_EQ(Oferowane(0), (std::vector<std::string>{"Dochód", "B", "Wynik"}));
    WybierzPole(0, "Dochód");
    WpiszWage(0, "2");
    uitest::Kliknij(k->A_DodajPole());
    ASSERT_EQ(k->TabelaWag().rowCount(), 2);
    EXPECT_EQ(k->XDBGrid_PolaFormuly()->currentIndex().row(), 1);
    EXPECT_EQ(Oferowane(1), (std::vector<std::string>{"B", "Wynik"}));
    WybierzPole(1, "B");
    UstawNormalizacje(1, false);
    EXPECT_EQ(Komorka(0, 0).data().toString().toStdString(), "Dochód");
    // Row 1 sees what row 2 leaves free.
    EXPECT_EQ(Oferowane(0), (std::vector<std::string>{"Dochód", "Wynik"}));
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_PoleWynikow");
    EXPECT_EQ(r->GetFormula()->Lines(), std::vector<std::string>{kFormulaAB});
    ASSERT_EQ(r->GetPolaFormulyDomyslnej()->Count(), 2);
    EXPECT_EQ(r->GetPolaFormulyDomyslnej()->PobierzPole(0)->Waga, 2);
    EXPECT_FALSE(r->GetPolaFormulyDomyslnej()->PobierzPole(1)->Normalizacja);
    // Text and numeric fields are offered for the scores.
    std::vector<std::string> wyniki;
    for (int i = 0; i < k->cxComboBox_PoleWynikowe()->count(); ++i)
        wyniki.push_back(k->cxComboBox_PoleWynikowe()->itemText(i).toStdString());
    EXPECT_EQ(wyniki, (std::vector<std::string>{"", "Id", "Dochód", "B", "Nazwa", "Wynik"}));
    uitest::Wybierz(k->cxComboBox_PoleWynikowe(), 5);
    Dalej();
    uitest::Kliknij(k->PrzyciskKoniec());
    ASSERT_EQ(k->result(), mrOk);
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());

    r->Wyznacz();
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
    const std::string skrypt = R"(
import csv, sys, numpy as np
rows = list(csv.DictReader(open(sys.argv[1], newline=''), delimiter=';'))
a = np.array([float(x['A']) for x in rows]); b = np.array([float(x['B']) for x in rows])
za = (a - a.mean()) / a.std(ddof=1) * 20 + 100
for s in (2 * za + 1 * b) / 3:
    print(repr(float(s)))
)";
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " -c " + ShellQuote(skrypt) + " " + ShellQuote(plik), &out, &err), 0)
        << err;
    std::istringstream oczekiwane(out);
    TZrodloDanych* z = warstwa->GetZrodloDanych();
    int n = 0;
    for (int32_t rekord = z->PobierzPierwszy(); rekord != -1; rekord = z->PobierzNastepny(), ++n) {
        double o = 0;
        ASSERT_TRUE(oczekiwane >> o) << n;
        Variant v;
        z->PobierzWartosc("Wynik", rekord, v);
        EXPECT_NEAR(v.AsDouble(), o, 1e-9 * std::fabs(o)) << n;
    }
    EXPECT_EQ(n, 25);
}

TEST_F(KreatorRankingu, WeightsGridRefusesWeightsOutOfRangeAndGivesFieldsBack)
{
    Otworz(Ranking("R"), false);
    Dalej();
    Nazwij("R");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_FormulaStandardowa");
    // A row with no field does not count.
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_FormulaStandardowa");
    EXPECT_EQ(ui.Teksty(),
              std::vector<std::string>{"Żadne z pól nie zostało wybrane. Należy wybrać przynajmniej jedno pole"});
    WybierzPole(0, "Dochód");
    for (const char* waga : {"0", "101"}) {
        ui.Komunikaty.clear();
        WpiszWage(0, waga);
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << waga;
        EXPECT_EQ(ui.Komunikaty[0].Tekst, "Parametr waga przyjmuje wartości z zakresu od 1 do 100.");
        EXPECT_EQ(k->TabelaWag().Wartosc(0, 1).toInt(), 1) << waga;
    }
    ui.Komunikaty.clear();
    WpiszWage(0, "100");
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
    EXPECT_EQ(k->TabelaWag().Wartosc(0, 1).toInt(), 100);

    uitest::Kliknij(k->A_DodajPole());
    EXPECT_EQ(Oferowane(1), (std::vector<std::string>{"B", "Wynik"}));
    // The first row deleted: its field is offered again.
    k->XDBGrid_PolaFormuly()->setCurrentIndex(Komorka(0, 0));
    uitest::Kliknij(k->A_UsunPole());
    ASSERT_EQ(k->TabelaWag().rowCount(), 1);
    EXPECT_EQ(Oferowane(0), (std::vector<std::string>{"Dochód", "B", "Wynik"}));
    uitest::Kliknij(k->A_UsunPole());
    EXPECT_EQ(k->TabelaWag().rowCount(), 0);
    EXPECT_FALSE(k->A_UsunPole()->isEnabled());
}

// A default formula that does not parse says so once as the page is left,
// and the page change goes on.
TEST_F(KreatorRankingu, AFormulaThatDoesNotParseSaysSoAndGoesOn)
{
    Pola()->ZnajdzPole("B")->SetNazwa("B]");
    Otworz(Ranking("R"), false);
    Dalej();
    Nazwij("R");
    Dalej();
    WybierzPole(0, "B");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_PoleWynikow");
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Blad);
}

TEST_F(KreatorRankingu, NameMustDifferFromTheReportsOtherRankings)
{
    Ranking("Sklepy");
    const struct {
        bool edycja;
        const char* nazwa;
        bool przechodzi;
    } przypadki[] = {
        {false, "Sklepy", false}, {false, "  Sklepy ", false}, {false, "sklepy", true},  {false, "Nowy", true},
        {true, "Sklepy", true},   {true, "Kopia", true},       {true, " Sklepy", false},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.edycja ? "edit " : "add ") + "'" + p.nazwa + "'");
        TRankingCollectionItem* dodany = nullptr;
        std::unique_ptr<TRankingCollectionItem> kopia;
        if (p.edycja) {
            kopia = std::make_unique<TRankingCollectionItem>();
            KopiujWlasciwosci(raport.GetRankingi()->PobierzRanking(0), kopia.get());
            kopia->NazwaWarstwy = "Gminy";
        } else {
            dodany = Ranking("");
        }
        Otworz(p.edycja ? kopia.get() : dodany, p.edycja);
        Dalej();
        Nazwij(p.nazwa);
        ui.Komunikaty.clear();
        Dalej();
        EXPECT_EQ(Strona(), p.przechodzi ? "JvWWP_FormulaStandardowa" : "JvWWP_NazwaReguly");
        if (p.przechodzi) {
            EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
        } else {
            ASSERT_EQ(ui.Komunikaty.size(), 1u);
            EXPECT_EQ(ui.Komunikaty[0].Tekst, std::string("W raporcie \"Raport\" występuje już ranking o nazwie \"") +
                                                  p.nazwa + "\". Proszę zmienić nazwę rankingu.");
            EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Ostrzezenie);
        }
        k.reset();
        if (dodany)
            raport.GetRankingi()->Delete(dodany->GetIndex());
    }
    // Nothing typed: the required-value check names the control.
    Otworz(Ranking(""), false);
    Dalej();
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Wartość pola \"Nazwa rankingu\" nie może być pusta!"});
}

// "Nowe pole" runs the shortened field wizard on the ranking's layer with
// the ranking's name proposed as a DBF field name: a number field becomes the result field; a
// date field stays in the layer but cannot hold scores.
TEST_F(KreatorRankingu, NewFieldFromTheShortenedFieldWizard)
{
    TRankingCollectionItem* r = Ranking("");
    r->PoleWynikowe = "Wynik";
    Otworz(r, false);
    int typ = gisFieldTypeFloat;
    std::string zaproponowana;
    k->PokazKreatorPola = [&](TF_WIzardOpracowaniaPolaSkrocony& kr) {
        kr.show();
        QApplication::processEvents();
        uitest::Kliknij(kr.PrzyciskDalej());
        zaproponowana = kr.cxTE_NazwaPola()->text().toStdString();
        uitest::Wpisz(kr.cxTE_NazwaPola(), typ == gisFieldTypeDate ? "Kiedy" : "Punkty");
        kr.cxCB_TypPola()->setCurrentIndex(typ);
        uitest::Kliknij(kr.PrzyciskDalej());
        uitest::Kliknij(kr.PrzyciskKoniec());
        return kr.result();
    };
    Dalej();
    // A name with a space and of 11 characters: the proposal is one a DBF
    // field can take.
    Nazwij("Ranking PKB");
    Dalej();
    WybierzPole(0, "B");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_PoleWynikow");
    EXPECT_EQ(k->cxComboBox_PoleWynikowe()->currentText().toStdString(), "Wynik");

    typ = gisFieldTypeDate;
    uitest::Kliknij(k->NowePole());
    EXPECT_EQ(zaproponowana, "Ranking_PK");
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Dodane pole nie jest polem numerycznym ani tekstowym dlatego nie "
                                                    "może przechowywać wyniku indeksu."});
    ASSERT_NE(Pola()->ZnajdzPole("Kiedy"), nullptr);
    EXPECT_EQ(Pola()->ZnajdzPole("Kiedy")->GetTypGIS(), gisFieldTypeDate);
    EXPECT_EQ(k->cxComboBox_PoleWynikowe()->currentText().toStdString(), "Wynik");
    EXPECT_EQ(k->cxComboBox_PoleWynikowe()->findText("Kiedy"), -1);

    ui.Komunikaty.clear();
    posty.clear();
    typ = gisFieldTypeFloat;
    uitest::Kliknij(k->NowePole());
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
    ASSERT_NE(Pola()->ZnajdzPole("Punkty"), nullptr);
    // The list shows the new field by its display name, the proposal.
    EXPECT_EQ(k->cxComboBox_PoleWynikowe()->currentText().toStdString(), "Ranking_PK");
    EXPECT_EQ(posty, (std::vector<std::pair<int, int>>{{0x1A, 0}}));
    Dalej();
    uitest::Kliknij(k->PrzyciskKoniec());
    EXPECT_EQ(r->PoleWynikowe, "Punkty");
}

// On a database layer the new field's column is added to the table, its
// query prepared and the layer's kernel fields brought in line.
TEST_F(KreatorRankingu, NewFieldOfADatabaseLayerGetsItsColumnAndQuery)
{
    const std::string baza = folder.file("klienci.db");
    std::string err;
    ASSERT_EQ(testsupport::Run("sqlite3 " + ShellQuote(baza) + " " +
                                   ShellQuote("CREATE TABLE Klienci (id INTEGER PRIMARY KEY, obrot REAL);"
                                              "INSERT INTO Klienci VALUES (1, 10.5), (2, 20.25);"),
                               nullptr, &err),
              0)
        << err;
    TWarstwaCollectionItem* klienci = raport.GetWarstwy()->DodajWarstwe();
    klienci->SetNazwa("Klienci");
    klienci->SetTypWarstwy(twWarstwaBazodanowa);
    auto z = std::make_unique<TODBCBazaDanych>();
    z->ODBC = "Driver=SQLite3;Database=" + baza;
    z->Zapytanie = "SELECT id, obrot FROM Klienci ORDER BY id";
    TODBCBazaDanych* zrodlo = z.get();
    klienci->UstawZrodloDanych(std::move(z));
    ASSERT_TRUE(zrodlo->OdczytajPola()) << testing::PrintToString(ui.Teksty());
    ASSERT_EQ(zrodlo->GetPola()->Count(), 2);
    // The display names the data-source wizard gives.
    for (int i = 0; i < 2; ++i)
        zrodlo->GetPola()->PobierzPole(i)->SetAlias(zrodlo->GetPola()->PobierzPole(i)->GetNazwa());

    TRankingCollectionItem* r = Ranking("");
    Otworz(r, false);
    k->PokazKreatorPola = [](TF_WIzardOpracowaniaPolaSkrocony& kr) {
        kr.show();
        QApplication::processEvents();
        uitest::Kliknij(kr.PrzyciskDalej());
        uitest::Kliknij(kr.PrzyciskDalej());
        uitest::Kliknij(kr.PrzyciskKoniec());
        return kr.result();
    };
    Dalej();
    Nazwij("Obroty", 3);
    Dalej();
    WybierzPole(0, "obrot");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_PoleWynikow");
    uitest::Kliknij(k->NowePole());
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
    ASSERT_NE(zrodlo->GetPola()->ZnajdzPole("Obroty"), nullptr);
    EXPECT_NE(zrodlo->ZapytaniePola("Obroty"), nullptr);
    EXPECT_GE(klienci->PobierzWarstweGIS()->FindField("Obroty"), 0);
    EXPECT_EQ(k->cxComboBox_PoleWynikowe()->currentText().toStdString(), "Obroty");
    std::string kolumny;
    ASSERT_EQ(testsupport::Run("sqlite3 " + ShellQuote(baza) + " " +
                                   ShellQuote("SELECT name FROM pragma_table_info('Klienci')"),
                               &kolumny, &err),
              0)
        << err;
    EXPECT_EQ(kolumny, "id\nobrot\nObroty\n");
}

} // namespace
