// The visualisation wizard driven as a user drives it: offscreen, lists
// chosen, bounds typed, buttons clicked; the layer's visualisation, the
// report's serialized bytes and R's classInt judge the result.
#include "model/base/text_conversions.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "model/xml/report_serializer.h"
#include "model/xml/xml_serializer.h"
#include "platform/number_format.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/thematic_map_pages.h"
#include "wizards/value_ranges.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/wizard_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

using testsupport::ShellQuote;
using testsupport::WriteFile;

// Masks with one bit per shape type, the bit's position being the type's number. Warstwa narrows
// them to a byte, so only types numbered below 8 can be passed this way.
constexpr unsigned kPunkty = 1u << gisShapeTypePoint;
constexpr unsigned kPoligony = 1u << gisShapeTypePolygon;

// Turns the layer's whole serialized state into one string, so that a single comparison shows
// whether a wizard run left it unchanged.
std::string Bajty(TWarstwaCollectionItem* w)
{
    auto s = UtworzSerializerXML();
    s->SaveObject(w, "Warstwa");
    return s->GetXML();
}

// Fixture that holds a report, at most one open wizard in k and the hooks the wizard calls. A test
// adds a layer with Warstwa or WarstwaZPliku, opens the wizard on it with Otworz, then moves
// through the pages with Dalej, Wstecz and Koniec. Tests that open several wizards in turn reset k
// between them. The tests of PokazKreatorWizualizacji leave k empty and drive the wizard handed to
// their callback instead.
class KreatorWizualizacji : public ::testing::Test {
public:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is built.
        uitest::EnsureApp();
        raport.Nazwa = "Raport";
        // Both hooks capture this, so TearDown has to take them away before the fixture is
        // destroyed.
        UstawAktualnyRaport([this] { return &raport; });
        UstawWyborKoloru([this](std::uint32_t& kolor) {
            // The colour offered is recorded first. With no nastepnyKolor the hook answers like a
            // cancelled dialog: it returns false and leaves the colour as it was.
            wybraneKolory.push_back(kolor);
            if (!nastepnyKolor)
                return false;
            kolor = *nastepnyKolor;
            return true;
        });
    }
    void TearDown() override
    {
        // The wizard goes first, while the report it points into and the hooks it may call are
        // still there.
        k.reset();
        UstawWyborKoloru(nullptr);
        UstawAktualnyRaport(nullptr);
    }

    // A layer over rows in memory whose kernel layer takes the shapes given.
    TWarstwaCollectionItem* Warstwa(std::vector<std::vector<Variant>> wiersze = {}, unsigned ksztalty = kPunkty,
                                    t_TypZrodlaDanych typ = tzMapa, TGIS_FieldType typV = gisFieldTypeFloat)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa("Gminy");
        w->SetTypWarstwy(twWarstwaBazodanowa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(typ);
        // The field order is relied on throughout: the lists put an empty entry first, so X is
        // entry 1, Y 2, V 3 and NAZWA 4.
        z->UstawDane({{"X", gisFieldTypeFloat}, {"Y", gisFieldTypeFloat}, {"V", typV}, {"NAZWA", gisFieldTypeString}},
                     std::move(wiersze));
        z->OdczytajPola();
        // The alias differs from the field name, so a test can tell what a list shows ("Wartość")
        // from what the layer stores ("V").
        z->GetPola()->PobierzPole(2)->SetAlias("Wartość");
        // Taken before the move: the layer owns the source from then on, and the objects are built
        // only after it is attached.
        TTestoweZrodloDanych* zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        zrodlo->ZbudujObiekty();
        // Set after the objects are built, so the mask the test asked for is the last one written
        // before the wizard opens.
        w->PobierzWarstweGIS()->SetShapeTypeSet(static_cast<std::uint8_t>(ksztalty));
        return w;
    }
    // A layer "Gminy" over the shapefile, read through its own table.
    TWarstwaCollectionItem* WarstwaZPliku(const std::string& shp)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa("Gminy");
        w->SetSciezkaDoPliku(shp);
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        // The kernel layer gets the path as well as the report layer, and both have it before
        // Zaladuj reads the file.
        w->PobierzWarstweGIS()->Path = shp;
        w->Zaladuj();
        return w;
    }
    // Opens the wizard with the same layer as the one edited and the one values are read from.
    // What a page writes therefore lands in w at once, and tests can check it without finishing
    // the wizard. Recording starts before show, so the welcome page is the first entry of trasa.
    void Otworz(TWarstwaCollectionItem* w)
    {
        k = std::make_unique<TF_WizardWizualizacji>();
        k->Warstwa = w;
        k->WarstwaDanych = w;
        wizardtest::NagrywajTrase(*k, trasa);
        k->show();
        QApplication::processEvents();
    }
    TStronyMapyTematycznej& T() const { return k->StronyTematyczne(); }
    static void Kliknij(QAbstractButton* b) { uitest::Kliknij(b); }
    void Dalej() { Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { Kliknij(k->PrzyciskWstecz()); }
    void Koniec() { Kliknij(k->PrzyciskKoniec()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    static void Pisz(QLineEdit* e, const std::string& tekst) { uitest::Wpisz(e, tekst); }
    static void Wybierz(QComboBox* lista, int wpis) { uitest::Wybierz(lista, wpis); }
    // A series field chosen from its open drop-down, which then closes.
    static void Rozwin(QComboBox* lista, int wpis)
    {
        // The entry is set while the list is open, and events run after both steps so that
        // whatever reacts to the choice or to the closing has finished before the test goes on.
        lista->showPopup();
        QApplication::processEvents();
        lista->setCurrentIndex(wpis);
        lista->hidePopup();
        QApplication::processEvents();
    }
    // Fields in list order: none, X, Y, V (shown as its alias), NAZWA.
    void Rodzaj(int rodzaj)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in the same test may stem from this one.
        ASSERT_EQ(Strona(), "JvWWP_WyborTypuWizalizacji");
        Kliknij(k->RodzajWizualizacji()->Opcja(rodzaj));
        Dalej();
    }
    // Range rows typed: {od, do} per row from row 1.
    void Przedzialy(const std::vector<std::pair<std::string, std::string>>& wiersze)
    {
        // Rows are filled from the top and the lower bound first, because a row is shown only once
        // the row above it has both bounds.
        for (size_t i = 0; i < wiersze.size(); ++i) {
            Pisz(T().Wiersz(int(i) + 1).Od, wiersze[i].first);
            Pisz(T().Wiersz(int(i) + 1).Do, wiersze[i].second);
        }
    }
    std::vector<std::string> Komunikaty() const
    {
        std::vector<std::string> out;
        for (const auto& m : ui.Komunikaty)
            out.push_back(m.Tekst);
        return out;
    }

    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem raport;
    std::unique_ptr<TF_WizardWizualizacji> k;
    // Page names in the order in which they were entered, forwards and backwards alike.
    std::vector<std::string> trasa;
    std::optional<std::uint32_t> nastepnyKolor;
    std::vector<std::uint32_t> wybraneKolory;
};

// Builds one row per value, matching the field order of Warstwa. Wiersze({5, 8}) gives (0, 0, 5,
// "o0") and (1, 2, 8, "o1"), so only V is chosen by the test.
std::vector<std::vector<Variant>> Wiersze(const std::vector<double>& v)
{
    std::vector<std::vector<Variant>> out;
    for (size_t i = 0; i < v.size(); ++i)
        out.push_back({Variant(double(i)), Variant(double(i) * 2), Variant(v[i]), Variant("o" + std::to_string(i))});
    return out;
}

// Each kind driven to its last page and back to the first, the page
// sequences as the flow tables give them.
TEST_F(KreatorWizualizacji, EveryKindRunsItsPagesForwardAndBack)
{
    struct Trasa {
        const char* nazwa;
        int rodzaj;
        std::function<void(KreatorWizualizacji&)> strony;
        std::vector<std::string> naprzod;
    };
    // Each entry starts on the page after the kind page and must click through to the last one.
    // Its page list holds only the pages between, since the loop adds the welcome, kind and last
    // pages that all kinds share.
    const std::vector<Trasa> trasy = {
        {"point",
         kwPunktowa,
         [](KreatorWizualizacji& t) {
             Wybierz(t.k->cxComboBox_PoleWspX(), 1);
             Wybierz(t.k->cxComboBox_PoleWspY(), 2);
             t.Dalej();
             t.Dalej();
             t.Dalej();
         },
         {"JvWWP_MP_Wspolrzedne", "JvWWP_MP_PoleWartosci", "JvWWP_MP_PoleOpisu"}},
        {"thematic by gradient",
         kwTematyczna,
         [](KreatorWizualizacji& t) {
             Wybierz(t.T().cxComboBox_MTPoleWartosci(), 3);
             // The box starts ticked; clearing it leads to the gradient page instead of the page
             // of range rows, which is the difference from the next entry.
             Kliknij(t.T().cxCheckBox_DefiniowaniePrzedzialow());
             t.Dalej();
             t.Dalej();
             t.Dalej();
         },
         {"JvWWP_MT_PoleWartosci", "JvWWP_MT_PoleOpisu", "JvWWP_MT_Kolory"}},
        {"thematic by ranges",
         kwTematyczna,
         [](KreatorWizualizacji& t) {
             Wybierz(t.T().cxComboBox_MTPoleWartosci(), 3);
             t.Dalej();
             t.Dalej();
             t.Dalej();
         },
         {"JvWWP_MT_PoleWartosci", "JvWWP_MT_PoleOpisu", "JvWWP_MT_KoloryPrzedzialy"}},
        {"bar",
         kwSlupkowa,
         [](KreatorWizualizacji& t) {
             // The series page is passed with nothing chosen, which is allowed; the value field on
             // the page after it is chosen before going on.
             t.Dalej();
             Wybierz(t.k->cxComboBox_MWSPoleWartosci(), 3);
             t.Dalej();
             t.Dalej();
         },
         {"JvWWP_MWS_Serie", "JvWWP_MWS_PolaWartosci", "JvWWP_MWS_PolaOpisu"}},
        {"pie",
         kwKolowa,
         [](KreatorWizualizacji& t) {
             t.Dalej();
             Wybierz(t.k->cxComboBox_MWPoleWartosci(), 3);
             t.Dalej();
             t.Dalej();
         },
         {"JvWWP_MWC_Serie", "JvWWP_MWC_PolaWartosci", "JvWWP_MWC_PolaOpisu"}},
    };
    std::set<std::string> odwiedzone;
    for (const Trasa& t : trasy) {
        SCOPED_TRACE(t.nazwa);
        Otworz(Warstwa(Wiersze({1, 2, 3, 5, 8, 13, 21})));
        Dalej();
        Kliknij(k->RodzajWizualizacji()->Opcja(t.rodzaj));
        Dalej();
        t.strony(*this);
        ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Komunikaty());
        std::vector<std::string> oczekiwana = {"JvWWP_Powitanie", "JvWWP_WyborTypuWizalizacji"};
        oczekiwana.insert(oczekiwana.end(), t.naprzod.begin(), t.naprzod.end());
        oczekiwana.push_back("JvWWP_Zakonczenie");
        EXPECT_EQ(trasa, oczekiwana);
        EXPECT_TRUE(k->PrzyciskKoniec()->isVisible());
        EXPECT_FALSE(k->PrzyciskDalej()->isVisible());
        // Emptied at the last page, so that the way back is recorded by itself.
        trasa.clear();
        while (Strona() != "JvWWP_Powitanie")
            Wstecz();
        // Going back leaves the last page rather than entering it, so it is dropped before the
        // order is reversed. The way back must then end on the welcome page.
        oczekiwana.pop_back();
        std::reverse(oczekiwana.begin(), oczekiwana.end());
        EXPECT_EQ(trasa, oczekiwana);
        odwiedzone.insert(oczekiwana.begin(), oczekiwana.end());
        odwiedzone.insert("JvWWP_Zakonczenie");
        k.reset();
    }
    // Welcome, kind and last page make 3; point, bar and pie add 3 each; the two thematic runs
    // share two pages and add 4 together: 3 + 9 + 4 = 16.
    EXPECT_EQ(odwiedzone.size(), 16u);
}

// Every list of every page of each kind keeps an entry clicked in its
// drop-down, as it keeps one chosen by the keyboard.
TEST_F(KreatorWizualizacji, EveryListOfEveryPageKeepsAnEntryClickedInIt)
{
    // For each kind, the choices a page needs before it lets the user on, keyed by page name. A
    // page that is not listed here is passed as it stands.
    const std::map<int, std::map<std::string, std::function<void(KreatorWizualizacji&)>>> wybory = {
        {kwPunktowa,
         {{"JvWWP_MP_Wspolrzedne",
           [](KreatorWizualizacji& t) {
               Wybierz(t.k->cxComboBox_PoleWspX(), 1);
               Wybierz(t.k->cxComboBox_PoleWspY(), 2);
           }}}},
        {kwTematyczna,
         {{"JvWWP_MT_PoleWartosci", [](KreatorWizualizacji& t) { Wybierz(t.T().cxComboBox_MTPoleWartosci(), 3); }}}},
        {kwSlupkowa,
         {{"JvWWP_MWS_PolaWartosci", [](KreatorWizualizacji& t) { Wybierz(t.k->cxComboBox_MWSPoleWartosci(), 3); }}}},
        {kwKolowa,
         {{"JvWWP_MWC_PolaWartosci", [](KreatorWizualizacji& t) { Wybierz(t.k->cxComboBox_MWPoleWartosci(), 3); }}}},
    };
    std::set<std::string> sprawdzone;
    for (const auto& [rodzaj, strony] : wybory) {
        SCOPED_TRACE(rodzaj);
        Otworz(Warstwa(Wiersze({1, 2, 3, 5, 8, 13, 21})));
        Dalej();
        sprawdzone.insert(Strona());
        EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(k->AktywnaStrona()), std::vector<std::string>{});
        Kliknij(k->RodzajWizualizacji()->Opcja(rodzaj));
        Dalej();
        // No kind has more than three pages between the kind page and the last. The limit of eight
        // ends the loop if the flow goes in circles, and the check after it then fails.
        for (int krok = 0; krok < 8 && Strona() != "JvWWP_Zakonczenie"; ++krok) {
            const std::string strona = Strona();
            if (const auto wybor = strony.find(strona); wybor != strony.end())
                wybor->second(*this);
            sprawdzone.insert(strona);
            // Run after the page's own choices are made. The helper has to leave the lists in a
            // state the page still accepts, since the next step must reach another page.
            EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(k->AktywnaStrona()), std::vector<std::string>{}) << strona;
            Dalej();
            ASSERT_NE(Strona(), strona) << testing::PrintToString(Komunikaty());
        }
        ASSERT_EQ(Strona(), "JvWWP_Zakonczenie");
        k.reset();
    }
    // The kind page and three pages for each of the four kinds, 1 + 4 * 3 = 13. The thematic run
    // goes by ranges, so the gradient page is not among them, and neither are the welcome and last
    // pages.
    EXPECT_EQ(sprawdzone.size(), 13u) << testing::PrintToString(sprawdzone);
}

TEST_F(KreatorWizualizacji, TheKindPageKeepsAPointMapAndDisablesItForShapesWithoutPoints)
{
    struct Przypadek {
        const char* nazwa;
        t_TypyWizualizacjiWarstwy zapisane;
        unsigned ksztalty;
        int klik; // -1 none
        int pokazany;
        bool punktowaDostepna;
        t_TypyWizualizacjiWarstwy wynik;
    };
    // The stored kinds are a set of bits. The point bit survives the choice of another kind, while
    // the other kinds replace one another: point and thematic, then bars, gives point and bars.
    // Choosing the point map itself clears the rest. For polygons the point option is disabled and
    // the page falls back to thematic, yet a stored point bit is kept.
    const Przypadek przypadki[] = {
        {"first point map", 0, kPunkty, kwPunktowa, kwPunktowa, true, Bit(twPunktowa)},
        {"point then pie", Bit(twPunktowa), kPunkty, kwKolowa, kwPunktowa, true,
         Bit(twPunktowa) | Bit(twWykresCiastkowy)},
        {"thematic over points becomes bars", Bit(twPunktowa) | Bit(twTematyczna), kPunkty, kwSlupkowa, kwTematyczna,
         true, Bit(twPunktowa) | Bit(twWykresSlupkowy)},
        {"a point map chosen again drops the rest", Bit(twPunktowa) | Bit(twWykresCiastkowy), kPunkty, kwPunktowa,
         kwKolowa, true, Bit(twPunktowa)},
        {"polygons cannot be a point map", 0, kPoligony, -1, kwTematyczna, false, Bit(twTematyczna)},
        {"a stored point kind of polygons shows thematic", Bit(twPunktowa), kPoligony, -1, kwTematyczna, false,
         Bit(twPunktowa) | Bit(twTematyczna)},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}), p.ksztalty);
        w->GetFormaWizualizacji()->TypWizualizacji = p.zapisane;
        // Filled beforehand, so that the emptying checked below for a chosen point map can be
        // seen.
        w->GetFormaWizualizacji()->PoleWartosci = "V";
        Otworz(w);
        // The flag tells whether the layer had no visualisation when the wizard opened; an empty
        // bit set is what counts as none.
        EXPECT_EQ(k->BrakWizualizacji, p.zapisane == 0);
        Dalej();
        EXPECT_EQ(k->RodzajWizualizacji()->ItemIndex(), p.pokazany);
        EXPECT_EQ(k->RodzajWizualizacji()->Opcja(kwPunktowa)->isEnabled(), p.punktowaDostepna);
        if (p.klik >= 0)
            Kliknij(k->RodzajWizualizacji()->Opcja(p.klik));
        {
            // The kind is written when the page is left, so the layer is checked right after this
            // click, without going to the last page.
            Dalej();
            EXPECT_EQ(w->GetFormaWizualizacji()->TypWizualizacji, p.wynik);
            // The point size field never carries over from another kind.
            if (p.klik == kwPunktowa) {
                EXPECT_EQ(w->GetFormaWizualizacji()->PoleWartosci, "");
            }
        }
        k.reset();
    }
}

// Walks the pie pages and then the bar pages over one layer. Both edit the same stored series
// list, which a page writes either empty, when no row has a field, or with all eight rows.
TEST_F(KreatorWizualizacji, ASeriesPageKeepsNoneOrEightSeries)
{
    TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}));
    TFormaWizualizacji* f = w->GetFormaWizualizacji();
    Otworz(w);
    Dalej();
    Rodzaj(kwKolowa);
    // Every row starts ticked and empty; an empty page leaves no series.
    for (const TWierszSerii& r : k->WierszeMWC()) {
        EXPECT_TRUE(r.Aktywnosc->isChecked());
        EXPECT_EQ(r.Pole->currentText(), "");
    }
    // The low byte of a colour is red, so the first row starts red and the eighth black.
    EXPECT_EQ(k->WierszeMWC()[0].Kolor->Kolor(), 0x0000FFu);
    EXPECT_EQ(k->WierszeMWC()[7].Kolor->Kolor(), 0x000000u);
    Dalej();
    EXPECT_EQ(f->GetSerie()->Count(), 0);
    Wstecz();
    // Row 3 only: its description comes from the field's display name, and
    // a description typed first stays.
    Rozwin(k->WierszeMWC()[2].Pole, 3);
    EXPECT_EQ(k->WierszeMWC()[2].Opis->text(), QString::fromUtf8("Wartość"));
    Pisz(k->WierszeMWC()[4].Opis, "Moja");
    Rozwin(k->WierszeMWC()[4].Pole, 1);
    EXPECT_EQ(k->WierszeMWC()[4].Opis->text(), "Moja");
    Kliknij(k->WierszeMWC()[4].Aktywnosc);
    Dalej();
    // One chosen field is enough for all eight rows to be written; the others are stored with an
    // empty value field. Row 5 was unticked, so it is stored as not visible instead of being left
    // out.
    ASSERT_EQ(f->GetSerie()->Count(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const TSerieCollectionItem* s = f->GetSerie()->PobierzSerie(i);
        EXPECT_EQ(s->PoleWartosci, i == 2 ? "V" : (i == 4 ? "X" : ""));
        EXPECT_EQ(s->Widoczna, i != 4);
    }
    // Shown again as stored.
    Wstecz();
    EXPECT_EQ(k->WierszeMWC()[2].Pole->currentText(), QString::fromUtf8("Wartość"));
    EXPECT_FALSE(k->WierszeMWC()[4].Aktywnosc->isChecked());
    // The bar pages are their own controls.
    Wstecz();
    Rodzaj(kwSlupkowa);
    // The bar rows are filled from the stored series, so the field picked on the pie page shows up
    // here although the controls differ.
    EXPECT_EQ(k->WierszeMWS()[2].Pole->currentText(), QString::fromUtf8("Wartość"));
    // Rows 3 and 5 are the only ones with a field. With both emptied the page has no series left,
    // and the stored list goes from eight items to none.
    Wybierz(k->WierszeMWS()[2].Pole, 0);
    Wybierz(k->WierszeMWS()[4].Pole, 0);
    Dalej();
    EXPECT_EQ(f->GetSerie()->Count(), 0);
    Wybierz(k->cxComboBox_MWSPoleWartosci(), 3);
    // The size is set together with the value field; both reach the layer when the page is left.
    k->cxSpinEdit_MWSProcentowaWielkoscWykresu()->setValue(35);
    Dalej();
    EXPECT_EQ(f->PoleWartosci, "V");
    EXPECT_EQ(f->ProcentWielkosciWykresu, 35);
    Wybierz(k->cxComboBox_MWSPoleOpisu(), 4);
    Pisz(k->cxTextEdit_TytulMapyWykresySlupkowe(), "Tytuł");
    Dalej();
    EXPECT_EQ(f->GetPoleOpisu(), "NAZWA");
    EXPECT_EQ(f->TytulMapy, "Tytuł");
    // The last page writes at once.
    Kliknij(k->cxCheckBox_WidocznaNaMalejMapie());
    EXPECT_TRUE(w->WidoczneNaMalejMapie);
}

TEST_F(KreatorWizualizacji, TheValuePageShowsTheRangeOptionsByItsBoxes)
{
    TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}));
    Otworz(w);
    Dalej();
    Rodzaj(kwTematyczna);
    // A layer without stored ranges starts with five classes, with the proposal and the ranges
    // both switched on.
    EXPECT_EQ(T().cxSpinEdit_LiczbaPrzedzialow()->value(), 5);
    EXPECT_FALSE(T().cxCheckBox_ProponowanieWartosciPrzedzialow()->isHidden());
    EXPECT_TRUE(T().cxSpinEdit_LiczbaPrzedzialow()->isEnabled());
    // The two boxes act differently. Without the proposal the class count is only disabled;
    // without ranges the proposal box, the count and its label are hidden. isHidden reads the
    // widget's own flag, so the answer does not depend on whether its parents are on screen.
    Kliknij(T().cxCheckBox_ProponowanieWartosciPrzedzialow());
    EXPECT_FALSE(T().cxSpinEdit_LiczbaPrzedzialow()->isEnabled());
    Kliknij(T().cxCheckBox_DefiniowaniePrzedzialow());
    EXPECT_TRUE(T().cxCheckBox_ProponowanieWartosciPrzedzialow()->isHidden());
    EXPECT_TRUE(T().cxSpinEdit_LiczbaPrzedzialow()->isHidden());
    EXPECT_TRUE(T().EtykietaLiczbyPrzedzialow()->isHidden());
    // The value field is required.
    Dalej();
    // The refusal keeps the user on the same page, and the message names the field by its label.
    EXPECT_EQ(Strona(), "JvWWP_MT_PoleWartosci");
    EXPECT_EQ(Komunikaty().back(), "Wartość pola \"Pole wartości\" nie może być pusta!");
    Wybierz(T().cxComboBox_MTPoleWartosci(), 3);
    Dalej();
    Dalej();
    // Gradient: a double click picks a colour; the stored ranges stay.
    ASSERT_EQ(Strona(), "JvWWP_MT_Kolory");
    // The hook installed in SetUp hands this colour to the swatch when the double click asks for
    // one.
    nastepnyKolor = 0x123456;
    QTest::mouseDClick(T().mb_KolorKoncowy(), Qt::LeftButton);
    Dalej();
    // The colour and both switches are written when the gradient page is left.
    EXPECT_EQ(w->GetFormaWizualizacji()->KolorKoncowy, 0x123456u);
    EXPECT_FALSE(w->GetFormaWizualizacji()->UzywajPrzedzialowMapyTematycznej);
    EXPECT_FALSE(w->GetFormaWizualizacji()->ProponujPrzedzialyMapyTematycznej);
    // The way back follows the same choice as the way forward: it returns to the gradient page,
    // not to the range rows.
    Wstecz();
    EXPECT_EQ(Strona(), "JvWWP_MT_Kolory");
}

// Bounds typed on the range page and "&Dalej >": the page's refusals.
TEST_F(KreatorWizualizacji, TypedRangesAreCheckedBeforeTheLastPage)
{
    struct Przypadek {
        const char* nazwa;
        std::vector<std::pair<std::string, std::string>> wiersze;
        std::string komunikat; // empty: passes
    };
    const std::string rozlaczne = "Zdefiniowane przedziały nie są rozłączne.\rZmień definicję przedziałów w ten "
                                  "sposób by poszczególne przedziały nie miały części wspólnej.";
    // Ranges are closed at both ends, so 0-10 and 10-20 share the value 10 and collide, while 10,5
    // as the next start is apart. In a reversed range the message quotes the first bound, 30. A
    // row with one bound does not count as a range, so a page with nothing else is refused for
    // having none.
    const Przypadek przypadki[] = {
        {"touching bounds collide", {{"0", "10"}, {"10", "20"}}, rozlaczne},
        {"apart", {{"0", "10"}, {"10,5", "20"}}, ""},
        {"a point typed with a dot", {{"0", "10"}, {"10.5", "20"}}, ""},
        {"negative data", {{"-20", "-10,5"}, {"-10", "0"}}, ""},
        {"a reversed range", {{"0", "10"}, {"30", "20"}}, "Niepoprawna wartość \"30\"!"},
        {"a half row only", {{"5", ""}}, "Należy zdefiniować przynajmniej jeden przedział."},
        {"nested", {{"0", "100"}, {"10", "20"}}, rozlaczne},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}));
        // With the proposal off the rows start empty, so the check sees only what the test types.
        w->GetFormaWizualizacji()->ProponujPrzedzialyMapyTematycznej = false;
        Otworz(w);
        Dalej();
        Rodzaj(kwTematyczna);
        Wybierz(T().cxComboBox_MTPoleWartosci(), 3);
        Dalej();
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_MT_KoloryPrzedzialy");
        Przedzialy(p.wiersze);
        // Emptied just before the click, so the last message can only come from this refusal.
        ui.Komunikaty.clear();
        Dalej();
        if (p.komunikat.empty()) {
            EXPECT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Komunikaty());
            const auto* r = w->GetFormaWizualizacji()->GetPrzedzialyMapyTematycznej();
            ASSERT_EQ(r->Count(), int(p.wiersze.size()));
            for (int i = 0; i < r->Count(); ++i) {
                double od = 0, doo = 0;
                std::string a = p.wiersze[size_t(i)].first, b = p.wiersze[size_t(i)].second;
                // std::stod stops at a decimal comma in the C locale and would read "10,5" as 10,
                // so commas become points first. The page itself accepts either.
                std::replace(a.begin(), a.end(), ',', '.');
                std::replace(b.begin(), b.end(), ',', '.');
                od = std::stod(a);
                doo = std::stod(b);
                EXPECT_EQ(r->PobierzPrzedzial(i)->PoczatekPrzedzialu, od);
                EXPECT_EQ(r->PobierzPrzedzial(i)->KoniecPrzedzialu, doo);
                // No colour was picked, so each range has to carry the default colour of its row.
                EXPECT_EQ(r->PobierzPrzedzial(i)->Kolor, kKoloryPrzedzialow[size_t(i)]);
            }
        } else {
            EXPECT_EQ(Strona(), "JvWWP_MT_KoloryPrzedzialy");
            ASSERT_FALSE(Komunikaty().empty());
            EXPECT_EQ(Komunikaty().back(), p.komunikat);
        }
        k.reset();
    }
}

// Follows the rows through typing, emptying and leaving an edit. Complete rows stay together at
// the top, followed by one empty row for the next range.
TEST_F(KreatorWizualizacji, RangeRowsMoveUpWhenEmptiedAndShowOneMoreWhenComplete)
{
    TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}));
    w->GetFormaWizualizacji()->ProponujPrzedzialyMapyTematycznej = false;
    Otworz(w);
    Dalej();
    Rodzaj(kwTematyczna);
    Wybierz(T().cxComboBox_MTPoleWartosci(), 3);
    Dalej();
    Dalej();
    // One character per row: a dot for a hidden row, o for a shown row with an empty lower bound,
    // x for one with text in it. The upper bound is not looked at, so a row that is half typed
    // reads x as well.
    const auto widoczne = [this] {
        std::string s;
        for (int r = 1; r <= 8; ++r)
            s += T().Wiersz(r).Od->isHidden() ? '.' : (T().Wiersz(r).Od->text().isEmpty() ? 'o' : 'x');
        return s;
    };
    EXPECT_EQ(widoczne(), "o.......");
    Pisz(T().Wiersz(1).Od, "0");
    EXPECT_EQ(widoczne(), "x.......");
    Pisz(T().Wiersz(1).Do, "1");
    // The next row appears only with the second bound; the lower bound alone was not enough a step
    // earlier.
    EXPECT_EQ(widoczne(), "xo......");
    Przedzialy({{"0", "1"}, {"2", "3"}, {"4", "5"}});
    EXPECT_EQ(widoczne(), "xxxo....");
    // Typing filters: letters and a sign inside the number are dropped.
    Pisz(T().Wiersz(4).Od, "a-1x-,5");
    // Character by character: a goes, the leading minus stays, 1 stays, x goes, the second minus
    // goes since it no longer leads, and ,5 stays.
    EXPECT_EQ(T().Wiersz(4).Od->text(), "-1,5");
    Pisz(T().Wiersz(4).Od, "");
    // Emptying row 2 moves row 3 up; the colours stay with their rows.
    nastepnyKolor = 0xABCDEF;
    // Marks row 3 with a colour of its own. If colours moved up with the bounds, row 2 would have
    // it after the next two steps.
    QTest::mouseDClick(T().Wiersz(3).Kolor, Qt::LeftButton);
    Pisz(T().Wiersz(2).Od, "");
    Pisz(T().Wiersz(2).Do, "");
    EXPECT_EQ(T().Wiersz(2).Od->text(), "4");
    EXPECT_EQ(T().Wiersz(2).Do->text(), "5");
    // Two complete rows are left and one empty row is offered below them, where there were three
    // and one before.
    EXPECT_EQ(widoczne(), "xxo.....");
    EXPECT_EQ(T().Wiersz(2).Kolor->Kolor(), kKoloryPrzedzialow[1]);
    EXPECT_EQ(T().Wiersz(3).Kolor->Kolor(), 0xABCDEFu);
    // A text that is no number is refused when the edit is left.
    Pisz(T().Wiersz(3).Od, "1,2,3");
    ui.Komunikaty.clear();
    // The typing filter passes digits and commas, so this text gets in; it is judged as a whole
    // only when the focus leaves. The focus has to come back to the edit, or the bad text would
    // stay behind unnoticed.
    QTest::keyClick(T().Wiersz(3).Od, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(Komunikaty(), std::vector<std::string>{"Niepoprawna wartość \"1,2,3\"!"});
    EXPECT_TRUE(T().Wiersz(3).Od->hasFocus());
}

// What a page cannot show is not lost by passing it: ranges past the
// eighth and a series list that does not hold eight items (another
// writer's report) stay as stored.
TEST_F(KreatorWizualizacji, WhatAPageCannotShowIsKeptWhenPassed)
{
    TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2}));
    TFormaWizualizacji* f = w->GetFormaWizualizacji();
    f->ProponujPrzedzialyMapyTematycznej = false;
    f->PoleWartosci = "V";
    // Ten ranges, 0-5, 10-15 and so on up to 90-95. None touches the next, so the page's collision
    // check lets them pass, and two of them have no row to be shown in.
    for (int i = 0; i < 10; ++i) {
        TPrzedzialyMapyTematycznejCollectionItem* r = f->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
        r->PoczatekPrzedzialu = i * 10;
        r->KoniecPrzedzialu = i * 10 + 5;
        // Each range gets a different colour with the top bit set, so a lost bit or a swapped
        // range would show in the comparison below.
        r->Kolor = 0x80000000u + TColor(i);
    }
    for (int i = 0; i < 3; ++i)
        f->GetSerie()->DodajSerie()->PoleWartosci = "X";
    Otworz(w);
    Dalej();
    Rodzaj(kwTematyczna);
    // Ten ranges are stored, but the count shown stops at eight, the number of rows on the page.
    EXPECT_EQ(T().cxSpinEdit_LiczbaPrzedzialow()->value(), 8);
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_MT_KoloryPrzedzialy");
    // Row 8 holds the range with index 7, which starts at 7 * 10.
    EXPECT_EQ(T().Wiersz(8).Od->text(), "70");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Komunikaty());
    const auto* p = f->GetPrzedzialyMapyTematycznej();
    ASSERT_EQ(p->Count(), 10);
    // Covers the eight ranges that were shown and the two that were not; both groups must keep
    // their order, bounds and colours.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p->PobierzPrzedzial(i)->PoczatekPrzedzialu, i * 10) << i;
        EXPECT_EQ(p->PobierzPrzedzial(i)->Kolor, 0x80000000u + TColor(i)) << i;
    }
    // The three series show as none and stay unless a field is chosen.
    Wstecz();
    // Four steps in all, over the range, description and value pages back to the kind page.
    Wstecz();
    Wstecz();
    Wstecz();
    Rodzaj(kwKolowa);
    EXPECT_EQ(k->WierszeMWC()[0].Pole->currentText(), "");
    Dalej();
    // Passing the page with no field chosen leaves a list of three alone. A list of eight would
    // have been emptied, as the series test shows.
    EXPECT_EQ(f->GetSerie()->Count(), 3);
    Wstecz();
    // One chosen field makes the page's rows count, and the eight of them replace the three stored
    // series.
    Rozwin(k->WierszeMWC()[1].Pole, 3);
    Dalej();
    EXPECT_EQ(f->GetSerie()->Count(), 8);
}

// The chart value lists offer only the fields their page accepts: numbers,
// or texts that all read as numbers. A database's text column that is Null
// in every row has no number to size a chart by; nor does a column of
// names. The thematic value page lists every field but refuses those two.
TEST_F(KreatorWizualizacji, ValueListsOfferAndPagesAcceptOnlyFieldsOfNumbers)
{
    for (bool tekstyLiczb : {false, true}) {
        SCOPED_TRACE(tekstyLiczb ? "V holds numbers as text" : "V is Null everywhere");
        std::vector<std::vector<Variant>> wiersze;
        // In the second round V holds the texts "9", "12", "15" and "18"; in the first it is Null
        // throughout. NAZWA holds "o0" to "o3" in both, which do not read as numbers.
        for (int i = 0; i < 4; ++i)
            wiersze.push_back({Variant(double(i)), Variant(double(i) * 2),
                               tekstyLiczb ? Variant(std::to_string(9 + i * 3)) : Variant::Null(),
                               Variant("o" + std::to_string(i))});
        TWarstwaCollectionItem* w = Warstwa(wiersze, kPunkty, tzBazaDanych, gisFieldTypeString);
        // The empty entry comes first and NAZWA is missing in both rounds; V appears under its
        // alias, and only when its texts are numbers.
        const std::vector<std::string> liczby =
            tekstyLiczb ? std::vector<std::string>{"", "X", "Y", "Wartość"} : std::vector<std::string>{"", "X", "Y"};
        for (int rodzaj : {kwSlupkowa, kwKolowa}) {
            Otworz(w);
            Dalej();
            Rodzaj(rodzaj);
            Dalej();
            TListaObiektow* lista = rodzaj == kwSlupkowa ? k->cxComboBox_MWSPoleWartosci() : k->cxComboBox_MWPoleWartosci();
            std::vector<std::string> wpisy;
            for (int i = 0; i < lista->count(); ++i)
                wpisy.push_back(lista->itemText(i).toStdString());
            EXPECT_EQ(wpisy, liczby) << rodzaj;
            k.reset();
        }
        Otworz(w);
        Dalej();
        Rodzaj(kwTematyczna);
        TListaObiektow* lista = T().cxComboBox_MTPoleWartosci();
        // The thematic list is not filtered: the empty entry and all four fields.
        ASSERT_EQ(lista->count(), 5);
        for (const char* pole : {"Wartość", "NAZWA", "X"}) {
            ui.Komunikaty.clear();
            Wybierz(lista, lista->findText(QString::fromUtf8(pole)));
            Dalej();
            // X passes in both rounds, V only when its texts are numbers, NAZWA in neither. A
            // refused field keeps the page and gives exactly one message.
            const bool przyjete = std::string(pole) == "X" || (tekstyLiczb && std::string(pole) == "Wartość");
            EXPECT_EQ(Strona(), przyjete ? "JvWWP_MT_PoleOpisu" : "JvWWP_MT_PoleWartosci") << pole;
            EXPECT_EQ(ui.Komunikaty.size(), przyjete ? 0u : 1u) << pole;
            // Back to the value page, where the next field is chosen; after a refusal the wizard
            // is still there.
            if (przyjete)
                Wstecz();
        }
        // The wizard points to the layer, so it is closed before the report's layers are cleared.
        k.reset();
        raport.GetWarstwy()->Clear();
    }
}

// A bound is shown as the shortest text that reads back to the same double.
TEST(TekstGranicy, BoundsReadBackToTheSameDouble)
{
    // A fixed seed, so every run tests the same bounds.
    std::mt19937_64 los(7);
    std::uniform_real_distribution<double> r(-1e6, 1e6);
    // Picked by hand besides the random ones: zero, a negative fraction, values with no exact
    // binary form, a very small one, one with many digits and a very large one.
    std::vector<double> wartosci = {0, -0.5, 0.1, 1e-7, 123456789.125, 1.0 / 3, -2e20};
    for (int i = 0; i < 200; ++i)
        wartosci.push_back(r(los));
    for (double v : wartosci) {
        const std::string t = TekstGranicy(v);
        // Bounds are written with a decimal comma, so a point anywhere in the text is an error.
        EXPECT_EQ(t.find('.'), std::string::npos) << t;
        double z = 0;
        ASSERT_TRUE(WariantNaLiczbe(Variant(t), z)) << t;
        // An exact comparison on purpose: one digit too few in the text would read back as a
        // neighbouring double.
        EXPECT_EQ(z, v) << t;
    }
    EXPECT_EQ(TekstGranicy(10.5), "10,5");
}

TEST(PrzedzialyWartosci, CollidingRangesAreMergedInOrder)
{
    using R = TPrzedzialWartosci;
    struct Przypadek {
        std::vector<R> przed;
        std::vector<R> po;
    };
    // Each triple is start, end and colour. 0-1 and 1-2 share the value 1 and become 0-2 with the
    // colour of the first. In the last case 2-3 lies inside 0-10 and vanishes without shortening
    // it, while 11-12 and 12-20 join to 11-20. Ranges with a gap between them stay as they are.
    const Przypadek przypadki[] = {
        {{{0, 1, 1}, {1, 2, 2}, {3, 4, 3}}, {{0, 2, 1}, {3, 4, 3}}},
        {{{0, 1, 1}, {2, 3, 2}}, {{0, 1, 1}, {2, 3, 2}}},
        {{{4, 4, 1}, {4, 4, 2}}, {{4, 4, 1}}},
        {{{0, 10, 1}, {2, 3, 2}, {11, 12, 3}, {12, 20, 4}}, {{0, 10, 1}, {11, 20, 3}}},
    };
    for (const Przypadek& p : przypadki) {
        std::vector<R> r = p.przed;
        // Works in place and shortens the vector, so the size is asserted before its elements are
        // compared.
        ScalKolidujace(r);
        ASSERT_EQ(r.size(), p.po.size());
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].Poczatek, p.po[i].Poczatek);
            EXPECT_EQ(r[i].Koniec, p.po[i].Koniec);
            EXPECT_EQ(r[i].Kolor, p.po[i].Kolor);
        }
    }
}

// The proposal over the layer's values: unusable values skipped, one value
// a single range, duplicates on a class border merged.
TEST_F(KreatorWizualizacji, TheRangePageProposesRangesFromTheLayersValues)
{
    struct Przypadek {
        const char* nazwa;
        std::vector<Variant> wartosci;
        TGIS_FieldType typ;
        int liczba;
        std::vector<std::pair<double, double>> przedzialy;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Of 1, 2, 10, 11, 20, 30 and 40, five classes join the closest neighbours, 1 with 2 and 10
    // with 11, and leave the others alone. Null, NaN and infinities do not count, so 4 among them
    // makes one range, 4-4. Two records of 4 end in that one range as well instead of showing it
    // twice. An empty list of ranges marks a field the value page refuses.
    const Przypadek przypadki[] = {
        {"seven distinct values in five classes",
         {Variant(1.0), Variant(2.0), Variant(10.0), Variant(11.0), Variant(20.0), Variant(30.0), Variant(40.0)},
         gisFieldTypeFloat,
         5,
         {{1, 2}, {10, 11}, {20, 20}, {30, 30}, {40, 40}}},
        {"one usable value beside NaN and infinities",
         {Variant(4.0), Variant(), Variant(nan), Variant(inf), Variant(-inf)},
         gisFieldTypeFloat,
         5,
         {{4, 4}}},
        {"two records of 4 go through the classes", {Variant(4.0), Variant(4.0)}, gisFieldTypeFloat, 5, {{4, 4}}},
        {"numbers as text",
         {Variant("1"), Variant("25"), Variant()},
         gisFieldTypeString,
         2,
         {{1, 1}, {25, 25}}},
        {"no usable value", {Variant(), Variant("x")}, gisFieldTypeString, 5, {}},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        std::vector<std::vector<Variant>> wiersze;
        // Only V matters here; the other fields get the same filler in each row.
        for (const Variant& v : p.wartosci)
            wiersze.push_back({Variant(0.0), Variant(0.0), v, Variant("o")});
        TWarstwaCollectionItem* w = Warstwa(wiersze, kPunkty, tzMapa, p.typ);
        Otworz(w);
        Dalej();
        Rodzaj(kwTematyczna);
        Wybierz(T().cxComboBox_MTPoleWartosci(), 3);
        // The class count is set before the page is left, so the proposal on the later page is
        // made with it.
        T().cxSpinEdit_LiczbaPrzedzialow()->setValue(p.liczba);
        Dalej();
        if (p.przedzialy.empty()) {
            // A field without a number to classify is refused on its page.
            EXPECT_EQ(Strona(), "JvWWP_MT_PoleWartosci");
            // Exactly one message, and only a part of its text is checked, so the rest of the
            // wording may change without breaking the test.
            ASSERT_EQ(ui.Komunikaty.size(), 1u);
            EXPECT_NE(Komunikaty()[0].find("nie zawiera samych liczb"), std::string::npos) << Komunikaty()[0];
            ui.Komunikaty.clear();
            k.reset();
            continue;
        }
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_MT_KoloryPrzedzialy") << testing::PrintToString(Komunikaty());
        for (size_t i = 0; i < 8; ++i) {
            const TWierszPrzedzialu& r = T().Wiersz(int(i) + 1);
            // Rows past the proposed ranges stay empty. The colours are checked for all eight,
            // because a row keeps its default colour with or without a range.
            if (i < p.przedzialy.size()) {
                EXPECT_EQ(r.Od->text().toStdString(), TekstGranicy(p.przedzialy[i].first)) << i;
                EXPECT_EQ(r.Do->text().toStdString(), TekstGranicy(p.przedzialy[i].second)) << i;
            } else {
                EXPECT_EQ(r.Od->text(), "") << i;
            }
            EXPECT_EQ(r.Kolor->Kolor(), kKoloryPrzedzialow[i]) << i;
        }
        ui.Komunikaty.clear();
        // A proposal must pass the page's own check untouched, which would refuse ranges that
        // share a bound.
        Dalej();
        if (p.przedzialy.empty())
            EXPECT_EQ(Komunikaty(), std::vector<std::string>{"Należy zdefiniować przynajmniej jeden przedział."});
        else
            EXPECT_EQ(Strona(), "JvWWP_Zakonczenie");
        k.reset();
    }
}

// The values the proposal gathers against the plain walk of the source:
// past the room first set aside, with a record count known, unknown or
// below the truth.
TEST(PrzedzialyWartosci, GatheredValuesAreThoseOfThePlainWalk)
{
    TTestowaWarstwa warstwa("Punkty");
    TTestoweZrodloDanych* zrodlo = warstwa.UtworzZrodlo(tzBazaDanych);
    std::vector<std::vector<Variant>> wiersze;
    // Every seventh record is Null and every thirteenth of the others NaN; the rest lie between
    // -20 and 79.9. That leaves about 71,200 usable values out of 90,000.
    for (int i = 0; i < 90'000; ++i)
        wiersze.push_back({i % 7 == 0    ? Variant()
                           : i % 13 == 0 ? Variant(std::numeric_limits<double>::quiet_NaN())
                                         : Variant((i * 37 % 1000) / 10.0 - 20)});
    zrodlo->UstawDane({{"V", gisFieldTypeFloat}}, std::move(wiersze));
    zrodlo->OdczytajPola();
    zrodlo->ZbudujObiekty();
    TTablica oczekiwane;
    // The reference result: the same filter in its simplest form, with the record number as the
    // text, so the comparison below also catches values that are out of order or tied to the wrong
    // record. Returning true asks the walk to go on.
    zrodlo->PrzejdzWartosciWprost("V", [&oczekiwane](int32_t rekord, const Variant& v) {
        double d = 0;
        if (!v.IsNull() && WariantNaLiczbe(v, d) && std::isfinite(d))
            oczekiwane.push_back({std::to_string(rekord), d});
        return true;
    });
    // Guards the test itself: with fewer usable values the case of outgrowing the room first set
    // aside would go untested.
    ASSERT_GT(oczekiwane.size(), 65'536u);
    // The true count, 0 for unknown and 10 for far too low. The count may serve only as a hint for
    // how much to reserve, so all three must give the same values.
    for (const int32_t liczba : {90'000, 0, 10}) {
        SCOPED_TRACE(liczba);
        zrodlo->LiczbaRekordow = liczba;
        const TTablica wartosci = WartosciPola(*zrodlo, "V");
        ASSERT_EQ(wartosci.size(), oczekiwane.size());
        for (size_t i = 0; i < wartosci.size(); ++i) {
            ASSERT_EQ(wartosci[i].Tekst, oczekiwane[i].Tekst) << i;
            ASSERT_EQ(wartosci[i].Wartosc, oczekiwane[i].Wartosc) << i;
        }
    }
}

// The classes before the merge against R's classInt (style "fisher") on
// seeded values with duplicates at the class borders.
TEST(PrzedzialyWartosci, ClassesMatchRsFisherClassification)
{
    // Without the R package the test fails with this message instead of being skipped.
    ASSERT_EQ(testsupport::Run("Rscript -e 'library(classInt)' >/dev/null 2>&1"), 0)
        << "R's classInt (r-cran-classint in deps/test.txt) is not installed";
    testsupport::TempDir dir;
    for (unsigned ziarno : {1u, 2u, 3u}) {
        SCOPED_TRACE(ziarno);
        std::mt19937 los(ziarno);
        // 200 draws from only 61 possible values, 0 to 30 in steps of 0.5, so equal values are
        // bound to occur.
        std::uniform_int_distribution<int> d(0, 60);
        std::vector<double> x;
        for (int i = 0; i < 200; ++i)
            x.push_back(d(los) * 0.5);
        std::ostringstream dane;
        for (double v : x)
            dane << v << "\n";
        WriteFile(dir.file("x.txt"), dane.str());
        const int n = 6;
        // The script prints one class number for each value, in the order of the input and counted
        // from 1, which lets the result be matched to x by position.
        WriteFile(dir.file("r.R"), "suppressMessages(library(classInt))\nx <- scan('" + dir.file("x.txt") +
                                       "', quiet=TRUE)\nci <- classIntervals(x, " + std::to_string(n) +
                                       ", style='fisher')\ncat(findCols(ci), sep='\\n')\n");
        std::string out;
        ASSERT_EQ(testsupport::Run("Rscript " + ShellQuote(dir.file("r.R")), &out), 0);
        std::istringstream we(out);
        std::vector<int> klasyR;
        for (int c; we >> c;)
            klasyR.push_back(c);
        // Checked before the loop below uses both vectors with the same index.
        ASSERT_EQ(klasyR.size(), x.size());

        TTablica wartosci;
        for (size_t i = 0; i < x.size(); ++i)
            wartosci.push_back({std::to_string(i + 1), x[i]});
        // Classes as they are before ScalKolidujace, so there are exactly n of them even if two
        // meet at the same value.
        const std::vector<TPrzedzialWartosci> klasy = KlasyNaturalne(wartosci, n);
        ASSERT_EQ(klasy.size(), size_t(n));
        for (size_t i = 0; i < x.size(); ++i) {
            const TPrzedzialWartosci& k = klasy[size_t(klasyR[i] - 1)];
            // Asks only that the value lies within the bounds of the class R put it in. With
            // duplicates at a border a value can lie in two classes, so demanding a single class
            // would be too strict. R counts from 1, hence the minus one above.
            EXPECT_TRUE(x[i] >= k.Poczatek && x[i] <= k.Koniec) << x[i] << " in class " << klasyR[i];
        }
    }
}

// The caller's side on a detached copy.
TEST_F(KreatorWizualizacji, CancelLeavesTheLayerAndOkAppliesTheCopy)
{
    TWarstwaCollectionItem* w = Warstwa(Wiersze({1, 2, 3}), kPoligony, tzBazaDanych);
    // Green stands out from the red of a first visualisation, so both a change and its absence can
    // be seen.
    w->GetKsztalty()->SetKolor(0x00FF00);
    const std::string przed = Bajty(w);
    std::vector<std::pair<int, int>> posty;
    // Collects the messages instead of sending them, each as the recipients' bits and the code.
    const TWyslijKomunikat wyslij = [&](TOdbiorcyKomunikatu f, std::uint8_t kod) {
        posty.push_back({f.ToBits(), kod});
    };
    // Takes a wizard opened by PokazKreatorWizualizacji through the pie pages: kind, first series
    // over V, value field V, description, last page. The two endings differ only in the final
    // button, so a difference in the layer comes from that button alone. The returned result is
    // what tells the caller whether to apply the copy.
    const auto doKonca = [this](TF_WizardWizualizacji& kreator, bool ok) {
        k.reset();
        kreator.show();
        QApplication::processEvents();
        Kliknij(kreator.PrzyciskDalej());
        Kliknij(kreator.RodzajWizualizacji()->Opcja(kwKolowa));
        Kliknij(kreator.PrzyciskDalej());
        Rozwin(kreator.WierszeMWC()[0].Pole, 3);
        Kliknij(kreator.PrzyciskDalej());
        Wybierz(kreator.cxComboBox_MWPoleWartosci(), 3);
        Kliknij(kreator.PrzyciskDalej());
        Kliknij(kreator.PrzyciskDalej());
        Kliknij(ok ? kreator.PrzyciskKoniec() : kreator.PrzyciskAnuluj());
        return kreator.result();
    };
    EXPECT_FALSE(PokazKreatorWizualizacji(*w, wyslij, nullptr, [&](TF_WizardWizualizacji& kr) {
        // The pages edit a copy, while the values are still read from the real layer. That is why
        // cancelling needs no undo.
        EXPECT_EQ(kr.Warstwa == w, false);
        EXPECT_EQ(kr.WarstwaDanych, w);
        return doKonca(kr, false);
    }));
    // The whole serialized layer is compared, so a change in a property this test does not name
    // would show too.
    EXPECT_EQ(Bajty(w), przed);
    EXPECT_TRUE(posty.empty());

    // A first visualisation of a database layer turns its shapes red.
    EXPECT_TRUE(
        PokazKreatorWizualizacji(*w, wyslij, nullptr, [&](TF_WizardWizualizacji& kr) { return doKonca(kr, true); }));
    EXPECT_EQ(w->GetFormaWizualizacji()->TypWizualizacji, Bit(twWykresCiastkowy));
    ASSERT_EQ(w->GetFormaWizualizacji()->GetSerie()->Count(), 8);
    EXPECT_EQ(w->GetFormaWizualizacji()->GetSerie()->PobierzSerie(0)->PoleWartosci, "V");
    EXPECT_EQ(w->GetKsztalty()->GetKolor(), 255u);
    // One message for the accepted run. The cancelled run before it had sent none, so this is the
    // whole list.
    EXPECT_EQ(posty, (std::vector<std::pair<int, int>>{{1, 0}}));
    // A second one does not.
    w->GetKsztalty()->SetKolor(0x00FF00);
    EXPECT_TRUE(
        PokazKreatorWizualizacji(*w, wyslij, nullptr, [&](TF_WizardWizualizacji& kr) { return doKonca(kr, true); }));
    EXPECT_EQ(w->GetKsztalty()->GetKolor(), 0x00FF00u);
}

// Three polygons by pyshp with a population field.
void Gminy(const std::string& baza)
{
    // Only the script lives in this directory and goes with it at the end; the shapefile is
    // written to the path the caller gave.
    testsupport::TempDir tmp;
    // Unit squares side by side, from x = 0 to x = 4, with a name and a whole-number population
    // each. The ring of each square repeats its first point to close it.
    WriteFile(tmp.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
w.field('LUDNOSC', 'N', 9, 0)
for i, (n, l) in enumerate((('Lodz', 670000), ('Kutno', 43000), ('Zgierz', 55000), ('Brzeziny', 12000))):
    w.poly([[[i, 0], [i, 1], [i + 1, 1], [i + 1, 0], [i, 0]]])
    w.record(n, l)
w.close()
)");
    // An ASSERT here ends only this function; the calling test would go on and then fail on
    // loading the missing file.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + tmp.file("w.py") + " " + ShellQuote(baza)), 0);
}

// A shapefile layer made a thematic map by proposed ranges: the layer's
// ranges become its sub-layers after OK, and the polygon layer keeps its
// colour.
TEST_F(KreatorWizualizacji, AShapefileLayerBecomesAThematicMapOfProposedRanges)
{
    Gminy(dir.file("gminy"));
    TWarstwaCollectionItem* w = WarstwaZPliku(dir.file("gminy.shp"));
    ASSERT_FALSE(w->BladLadowania) << testing::PrintToString(Komunikaty());
    // Named as the data-source wizard's alias page leaves them.
    for (int i = 0; i < w->GetZrodloDanych()->GetPola()->Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* pole = w->GetZrodloDanych()->GetPola()->PobierzPole(i);
        pole->SetAlias(pole->GetNazwa());
    }
    // Remembered before the run. The turn to red seen with the database layer must not happen to
    // this file layer.
    const TColor kolor = w->GetKsztalty()->GetKolor();
    const bool ok = PokazKreatorWizualizacji(*w, {}, nullptr, [](TF_WizardWizualizacji& kr) {
        kr.show();
        QApplication::processEvents();
        Kliknij(kr.PrzyciskDalej());
        EXPECT_FALSE(kr.RodzajWizualizacji()->Opcja(kwPunktowa)->isEnabled());
        Kliknij(kr.RodzajWizualizacji()->Opcja(kwTematyczna));
        Kliknij(kr.PrzyciskDalej());
        // findText gives -1 for a missing field and 0 is the empty entry, so only a positive index
        // is a usable choice; the list is printed if that fails.
        const int ludnosc = kr.StronyTematyczne().cxComboBox_MTPoleWartosci()->findText("LUDNOSC");
        std::vector<std::string> wpisy;
        for (int i = 0; i < kr.StronyTematyczne().cxComboBox_MTPoleWartosci()->count(); ++i)
            wpisy.push_back(kr.StronyTematyczne().cxComboBox_MTPoleWartosci()->itemText(i).toStdString());
        EXPECT_GT(ludnosc, 0) << testing::PrintToString(wpisy) << kr.Warstwa->GetZrodloDanych()->GetPola()->Count();
        Wybierz(kr.StronyTematyczne().cxComboBox_MTPoleWartosci(), ludnosc);
        kr.StronyTematyczne().cxSpinEdit_LiczbaPrzedzialow()->setValue(2);
        Kliknij(kr.PrzyciskDalej());
        Kliknij(kr.PrzyciskDalej());
        // Of 12000, 43000, 55000 and 670000 the last lies far from the rest, so two classes split
        // there. The second class holds a single value and starts and ends at 670000.
        EXPECT_EQ(kr.StronyTematyczne().Wiersz(1).Od->text(), "12000");
        EXPECT_EQ(kr.StronyTematyczne().Wiersz(1).Do->text(), "55000");
        EXPECT_EQ(kr.StronyTematyczne().Wiersz(2).Od->text(), "670000");
        Kliknij(kr.PrzyciskDalej());
        Kliknij(kr.PrzyciskKoniec());
        return kr.result();
    });
    ASSERT_TRUE(ok) << testing::PrintToString(Komunikaty());
    const TFormaWizualizacji* f = w->GetFormaWizualizacji();
    EXPECT_EQ(f->TypWizualizacji, Bit(twTematyczna));
    EXPECT_EQ(f->PoleWartosci, "LUDNOSC");
    ASSERT_EQ(f->GetPrzedzialyMapyTematycznej()->Count(), 2);
    EXPECT_EQ(f->GetPrzedzialyMapyTematycznej()->PobierzPrzedzial(1)->KoniecPrzedzialu, 670000);
    EXPECT_EQ(w->GetKsztalty()->GetKolor(), kolor);
    // The map colours each range as a sub-layer of its own.
    ASSERT_EQ(w->GetPodWarstwy()->Count(), 2);
    const TPodWarstwaCollectionItem* pierwsza = w->GetPodWarstwy()->Item<TPodWarstwaCollectionItem>(0);
    // The sub-layer's description writes its bounds with two decimals, while the range row showed
    // the same bound as plain 12000.
    EXPECT_EQ(pierwsza->Opis, "12000,00 - 55000,00");
    // No colour was picked on the range page, so the default row colours go through the stored
    // ranges into the sub-layers.
    EXPECT_EQ(pierwsza->GetKsztalty()->GetKolor(), kKoloryPrzedzialow[0]);
    EXPECT_EQ(w->GetPodWarstwy()->Item<TPodWarstwaCollectionItem>(1)->GetKsztalty()->GetKolor(), kKoloryPrzedzialow[1]);
}

// Records without a value (blanks in the table, as countries without data
// have them) are no value of the field: the proposal classes the others
// alone, as R's classInt classes them, and no class holds a 0 that no
// object shows.
TEST_F(KreatorWizualizacji, TheProposalLeavesOutRecordsWithoutAValue)
{
    ASSERT_EQ(testsupport::Run("Rscript -e 'library(classInt)' >/dev/null 2>&1"), 0)
        << "R's classInt (r-cran-classint in deps/test.txt) is not installed";
    // Distinct life expectancies with two decimals (no class border to
    // merge); every third record has none.
    std::vector<std::optional<double>> dane;
    std::set<int> uzyte;
    std::mt19937 los(95);
    // Drawn in hundredths, so 4800 to 8600 stands for 48.00 to 86.00.
    std::uniform_int_distribution<int> wiek(4800, 8600);
    for (int i = 0; i < 45; ++i) {
        int v = wiek(los);
        // Draws again until the value is new. A repeated value could sit on a class border and be
        // merged by the wizard, while R's list would keep both classes.
        while (!uzyte.insert(v).second)
            v = wiek(los);
        // Records 1, 4, 7 and so on get no value: 15 of the 45, which leaves 30 to classify.
        dane.push_back(i % 3 == 1 ? std::nullopt : std::optional<double>(v / 100.0));
    }
    std::string py = "import shapefile, sys\n"
                     "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)\n"
                     "w.field('NAZWA', 'C', 20)\nw.field('LIFEEXP', 'N', 10, 2)\n";
    std::ostringstream x;
    for (size_t i = 0; i < dane.size(); ++i) {
        py += "w.poly([[[" + std::to_string(i) + ", 0], [" + std::to_string(i) + ", 1], [" + std::to_string(i + 1) +
              ", 1], [" + std::to_string(i + 1) + ", 0], [" + std::to_string(i) + ", 0]]])\n";
        // Both the table and R's input get the value with the same two decimals, so the two
        // classify equal numbers. None makes pyshp write a blank.
        py += "w.record('k" + std::to_string(i) + "', " + (dane[i] ? FormatFloatFixed(*dane[i], 2) : "None") + ")\n";
        if (dane[i])
            x << FormatFloatFixed(*dane[i], 2) << "\n";
    }
    py += "w.close()\n";
    WriteFile(dir.file("w.py"), py);
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("w.py") + " " + ShellQuote(dir.file("kraje"))), 0);

    // R's classes: each class runs from the least to the greatest value
    // that R puts in it.
    constexpr int kKlasy = 5;
    WriteFile(dir.file("x.txt"), x.str());
    // Prints the least and the greatest value of each class in ascending class order, one class
    // per line, which is the order of the wizard's rows.
    WriteFile(dir.file("r.R"), "suppressMessages(library(classInt))\nx <- scan('" + dir.file("x.txt") +
                                   "', quiet=TRUE)\nci <- classIntervals(x, " + std::to_string(kKlasy) +
                                   ", style='fisher')\nk <- findCols(ci)\nfor (c in sort(unique(k))) "
                                   "cat(sprintf('%.2f %.2f', min(x[k == c]), max(x[k == c])), sep='\\n')\n");
    std::string out;
    ASSERT_EQ(testsupport::Run("Rscript " + ShellQuote(dir.file("r.R")), &out), 0);
    std::vector<std::pair<std::string, std::string>> oczekiwane;
    std::istringstream we(out);
    // R prints a decimal point, so the C locale reads it; TekstGranicy then gives the text the
    // wizard would show, for example 48.10 as 48,1.
    for (std::string od, doo; we >> od >> doo;)
        oczekiwane.emplace_back(TekstGranicy(QLocale::c().toDouble(QString::fromStdString(od))),
                                TekstGranicy(QLocale::c().toDouble(QString::fromStdString(doo))));
    // A class that R left empty would print no line, so the number of lines is checked before the
    // comparison.
    ASSERT_EQ(oczekiwane.size(), size_t(kKlasy)) << out;

    TWarstwaCollectionItem* w = WarstwaZPliku(dir.file("kraje.shp"));
    ASSERT_FALSE(w->BladLadowania) << testing::PrintToString(Komunikaty());
    Otworz(w);
    Dalej();
    Rodzaj(kwTematyczna);
    Wybierz(T().cxComboBox_MTPoleWartosci(), T().cxComboBox_MTPoleWartosci()->findText("LIFEEXP"));
    T().cxSpinEdit_LiczbaPrzedzialow()->setValue(kKlasy);
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_MT_KoloryPrzedzialy") << testing::PrintToString(Komunikaty());
    std::vector<std::pair<std::string, std::string>> pokazane;
    // Collects each filled row instead of the first five only. A sixth range, or one that starts
    // at 0 because blanks were read as zero, would make the lists differ.
    for (int r = 1; r <= 8; ++r)
        if (!T().Wiersz(r).Od->text().isEmpty())
            pokazane.emplace_back(T().Wiersz(r).Od->text().toStdString(), T().Wiersz(r).Do->text().toStdString());
    EXPECT_EQ(pokazane, oczekiwane);
}

// The text file behind a point layer lost its column NAME: the wizard
// offers only the columns the file has now, the reconciliation says once
// which field went, and the layer afterwards reads X and Y by name.
TEST_F(KreatorWizualizacji, AFileLayerOffersOnlyTheColumnsTheFileHasNow)
{
    const std::string csv = dir.file("punkty.csv");
    // The layer is first loaded from this version, so it knows a field NAME and uses it for the
    // description.
    WriteFile(csv, "ID;NAME;X;Y;V\n1;Kutno;10.5;20.5;7\n2;Zgierz;11.5;21.5;14\n");
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetNazwa("CsvA");
    w->SetTypWarstwy(twWarstwaBazodanowa);
    auto zrodlo = std::make_unique<TPlikCSVZrodloDanych>();
    zrodlo->SetSciezka(csv);
    // The first line of the file holds the column names, not a record.
    zrodlo->Naglowek = true;
    w->UstawZrodloDanych(std::move(zrodlo));
    TFormaWizualizacji* forma = w->GetFormaWizualizacji();
    forma->TypWizualizacji = Bit(twPunktowa);
    forma->PoleWspolrzednejX = "X";
    forma->PoleWspolrzednejY = "Y";
    forma->SetPoleOpisu("NAME");
    w->Zaladuj();
    w->UtworzObiekty();
    // Nothing may have been reported so far, or the single message counted at the end could come
    // from the first load.
    ASSERT_TRUE(ui.Komunikaty.empty()) << Komunikaty().front();

    // The file changes under a layer that is already loaded and still holds the old list of
    // fields, with X, Y and V each moved one column to the left.
    WriteFile(csv, "ID;X;Y;V\n1;10.5;20.5;7\n2;11.5;21.5;14\n");
    std::vector<std::string> listy;
    const auto wpisy = [](const QComboBox* lista) {
        // Joins the entries with semicolons; the empty entry at the top of a list shows as a
        // leading semicolon.
        std::string out;
        for (int i = 0; i < lista->count(); ++i)
            out += lista->itemText(i).toStdString() + ";";
        return out;
    };
    EXPECT_TRUE(PokazKreatorWizualizacji(*w, {}, nullptr, [&](TF_WizardWizualizacji& kr) {
        kr.show();
        QApplication::processEvents();
        Kliknij(kr.PrzyciskDalej());
        Kliknij(kr.RodzajWizualizacji()->Opcja(kwPunktowa));
        Kliknij(kr.PrzyciskDalej());
        // One list of coordinates and one of descriptions are taken, since both must leave out the
        // lost column.
        listy.push_back(wpisy(kr.cxComboBox_PoleWspX()));
        Kliknij(kr.PrzyciskDalej());
        Kliknij(kr.PrzyciskDalej());
        listy.push_back(wpisy(kr.cxComboBox_PoleOpisu()));
        Kliknij(kr.PrzyciskDalej());
        Kliknij(kr.PrzyciskKoniec());
        return kr.result();
    }));
    EXPECT_EQ(listy, (std::vector<std::string>{";ID;X;Y;V;", ";ID;X;Y;V;"}));
    // One message although the wizard works on a copy and the layer is updated afterwards: the
    // loss must not be reported twice.
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << testing::PrintToString(Komunikaty());
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Pole \"NAME\" nie jest juz dostępne w zródle danych warstwy \"CsvA\""),
              std::string::npos)
        << ui.Komunikaty[0].Tekst;
    EXPECT_FALSE(w->BladLadowania);
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    TZrodloDanych* z = w->GetZrodloDanych();
    EXPECT_EQ(z->GetPola()->ZnajdzPole("NAME"), nullptr);
    int punkty = 0;
    // Records are walked until -1 and the count goes up with each step. The expected centre fits
    // records numbered from 2: record 2 gives 10.5 and 20.5, record 3 gives 11.5 and 21.5.
    // Coordinates read by the old column positions would come out wrong here.
    for (int32_t r = z->PobierzPierwszy(); r != -1; r = z->PobierzNastepny(), ++punkty) {
        const TGIS_Point p = gis->GetShape(z->PobierzUID(r))->GetCentroid();
        EXPECT_EQ(p.X, 8.5 + r) << r;
        EXPECT_EQ(p.Y, 18.5 + r) << r;
    }
    // Without this an empty walk would pass, since the checks inside the loop would not run at
    // all.
    EXPECT_EQ(punkty, 2);
}

} // namespace
