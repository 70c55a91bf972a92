// The field wizard as a user meets it on a county layer whose field names
// hold digits: a wrong formula is refused on its own page with a message
// that names the field and the place, and the layer keeps its fields; the
// formula's field names are coloured whole; a lookup into a text file's
// layer for a numeric field says why no value field is offered.
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "wizards/field_wizard.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

class KreatorPolaUzytkownik : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        raport.Nazwa = "Raport";
        UstawAktualnyRaport([this] { return &raport; });
        hrabstwa = Warstwa("Hrabstwa", tzMapa,
                           {{"NAME", gisFieldTypeString}, {"FIPS", gisFieldTypeString}, {"BIR74", gisFieldTypeNumber},
                            {"SID79", gisFieldTypeNumber}});
    }
    void TearDown() override
    {
        k.reset();
        UstawAktualnyRaport(nullptr);
    }

    TWarstwaCollectionItem* Warstwa(const std::string& nazwa, t_TypZrodlaDanych typ,
                                    std::vector<TTestowaKolumna> kolumny)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(typ);
        z->UstawDane(std::move(kolumny), {});
        z->OdczytajPola();
        w->UstawZrodloDanych(std::move(z));
        return w;
    }
    void Otworz()
    {
        k = std::make_unique<TF_WIzardOpracowaniaPola>();
        k->Warstwa = hrabstwa;
        k->show();
        QApplication::processEvents();
        Dalej();
    }
    void Dalej() { uitest::Kliknij(k->PrzyciskDalej()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    // The name page and the kind page, for a derived field of the kind.
    void DoStrony(const std::string& nazwa, int typ, int sposob)
    {
        uitest::Wpisz(k->cxTE_NazwaPola(), nazwa);
        uitest::Wybierz(k->cxCB_TypPola(), typ);
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_TypPola");
        uitest::Kliknij(k->cxCB_Wyznaczane());
        uitest::Kliknij(k->cxRG_SposobWyznaczania()->Opcja(sposob));
        Dalej();
    }
    // The format the memo shows at a character of its first line.
    QTextCharFormat FormatAt(int pozycja) const
    {
        const QTextBlock blok = k->SynMemo_Formula()->document()->firstBlock();
        QTextCharFormat wynik;
        for (const QTextLayout::FormatRange& r : blok.layout()->formats())
            if (pozycja >= r.start && pozycja < r.start + r.length)
                wynik = r.format;
        return wynik;
    }

    FakeUiServices ui;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* hrabstwa = nullptr;
    std::unique_ptr<TF_WIzardOpracowaniaPola> k;
};

TEST_F(KreatorPolaUzytkownik, AWrongFormulaIsRefusedOnItsPageNamingTheFieldAndThePlace)
{
    const int polaPrzed = hrabstwa->GetZrodloDanych()->GetPola()->Count();
    Otworz();
    DoStrony("WSKAZNIK", 2, 0);
    ASSERT_EQ(Strona(), "JvWWP_Formula");
    k->SynMemo_Formula()->setPlainText("[BIR74] +* ( [NIEMA");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Formula");
    ASSERT_FALSE(ui.Komunikaty.empty());
    const std::string tekst = ui.Komunikaty.back().Tekst;
    EXPECT_NE(tekst.find("\"WSKAZNIK\""), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("Oczekiwany jest znak nawiasu"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("wiersz 1, znak 14"), std::string::npos) << tekst;
    EXPECT_EQ(k->SynMemo_Formula()->textCursor().position(), 13);

    // Two operators in a row, the brackets right: the place of the second.
    k->SynMemo_Formula()->setPlainText("BIR74 +\n* SID79");
    const std::size_t n = ui.Komunikaty.size();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Formula");
    ASSERT_GT(ui.Komunikaty.size(), n);
    EXPECT_NE(ui.Komunikaty.back().Tekst.find("wiersz 2, znak 1"), std::string::npos) << ui.Komunikaty.back().Tekst;

    // A right formula goes on; cancelled, the layer keeps its fields.
    k->SynMemo_Formula()->setPlainText("[BIR74] * 2 + SID79 {urodzenia}");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Update");
    k->reject();
    EXPECT_EQ(hrabstwa->GetZrodloDanych()->GetPola()->Count(), polaPrzed);
}

TEST_F(KreatorPolaUzytkownik, FieldNamesWithDigitsAreColouredWhole)
{
    Otworz();
    DoStrony("WSKAZNIK", 2, 0);
    k->SynMemo_Formula()->setPlainText("[BIR74] + SID79 * 2");
    QApplication::processEvents();
    const QColor klucz = FormatAt(1).foreground().color();
    for (int i : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14})
        EXPECT_EQ(FormatAt(i).foreground().color(), klucz) << i;
    EXPECT_NE(FormatAt(17).foreground().color(), klucz);
    EXPECT_EQ(FormatAt(1).fontWeight(), FormatAt(4).fontWeight());
}

TEST_F(KreatorPolaUzytkownik, ALookupIntoATextFileForANumberSaysWhyNoValueFieldIsOffered)
{
    Warstwa("Urodzenia CSV", tzPlik, {{"FIPS", gisFieldTypeString}, {"BIR79", gisFieldTypeString}});
    Otworz();
    DoStrony("BIR79", 1, 1);
    ASSERT_EQ(Strona(), "JvWWP_Wglad");
    const int obca = k->cxCB_WarstwaObca()->findText("Urodzenia CSV");
    ASSERT_GT(obca, 0);
    uitest::Wybierz(k->cxCB_WarstwaObca(), obca);
    EXPECT_EQ(k->cxCB_PoleWartosci()->count(), 1); // the empty entry only
    ASSERT_TRUE(k->L_UwagaPolaWartosci()->isVisible());
    EXPECT_NE(k->L_UwagaPolaWartosci()->text().toStdString().find("pliku tekstowego"), std::string::npos);
    EXPECT_NE(k->L_UwagaPolaWartosci()->text().toStdString().find("Urodzenia CSV"), std::string::npos);
}

} // namespace
