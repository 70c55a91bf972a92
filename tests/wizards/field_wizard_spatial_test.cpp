// The field wizard's spatial relation pages driven as a user drives them:
// the relation, circle or zone, the zone's size, layer, roads and speeds,
// the value layer; the field the finish stores, and the layer it makes for
// saved zones judged by ogrinfo and pyshp.
#include "model/report/layer_styles.h"
#include "model/report/spatial_fields.h"
#include "model/sources/map_data_source.h"
#include "wizards/colour_swatch.h"
#include "wizards/field_wizard_fixture.h"
#include "wizards/road_speeds.h"
#include "wizards/zone_pages.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>

#include <filesystem>
#include <map>

namespace {

using kreatorpola::ZapisWarstw;
using testsupport::Python;
using testsupport::ShellQuote;
using testsupport::WriteFile;

// Positions in two separate lists, the kinds on the kind page and the types on the name page. That
// both are 2 is chance.
constexpr int kZaleznosc = 2;
constexpr int kFloat = 2;

// Adds the three layers the spatial pages choose from: Gminy, on which the wizard mostly opens,
// Sklepy with one field of each of five types, and the line layer Drogi. The helpers each fill one
// stretch of the route and assert the page they start from or end on, so they have to be called in
// the order of the pages.
class KreatorPolaZaleznosci : public kreatorpola::KreatorPola {
protected:
    void SetUp() override
    {
        KreatorPola::SetUp();
        gminy = Warstwa("Gminy", tzMapa);
        Warstwa("Sklepy", tzMapa,
                {{"KOD", gisFieldTypeString},
                 {"ILE", gisFieldTypeNumber},
                 {"OBROT", gisFieldTypeFloat},
                 {"CZYNNY", gisFieldTypeBoolean},
                 {"OD", gisFieldTypeDate}});
        // The types are unsorted and "10" comes twice, so the speeds table has to sort them and
        // fold the duplicate.
        Drogi("Drogi", {"22", "10", "12", "10"});
    }
    // A line layer whose TYP field holds the types given, with a direction
    // and a speed field.
    TWarstwaCollectionItem* Drogi(const std::string& nazwa, const std::vector<std::string>& typy)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->SetTypWarstwy(twWarstwaBazodanowa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(tzBazaDanych);
        std::vector<std::vector<Variant>> wiersze;
        // The values follow the order of the columns declared below: type, direction, speed.
        for (const std::string& t : typy)
            wiersze.push_back({Variant(t), Variant("1"), Variant(50.0)});
        z->UstawDane({{"TYP", gisFieldTypeString}, {"KIER", gisFieldTypeString}, {"V", gisFieldTypeFloat}},
                     std::move(wiersze));
        z->OdczytajPola();
        // The plain pointer is taken before the move, since z is empty afterwards and the objects
        // are built only once the layer has its source.
        TTestoweZrodloDanych* zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        zrodlo->ZbudujObiekty();
        // The set is a bit mask, and the single bit for arcs makes this a layer of lines alone.
        w->PobierzWarstweGIS()->SetShapeTypeSet(static_cast<std::uint8_t>(1u << gisShapeTypeArc));
        return w;
    }
    // Looked up through k at each call, because every DoRelacji builds a new wizard with new
    // pages.
    TStronyStrefy& S() const { return k->StronyStrefy(); }
    // Opens the wizard on Gminy and goes to the relation page.
    void DoRelacji(int typ = kFloat, TPoleZrodlaDanychCollectionItem* pole = nullptr)
    {
        Otworz(gminy, pole);
        Dalej();
        // For a field being changed the name and kind pages already hold its values, so they are
        // only passed through. A new field has to be typed in.
        if (pole) {
            Dalej();
            Dalej();
        } else {
            Nazwa("Suma sklepów", "SUMA", typ);
            Rodzaj(kZaleznosc);
        }
        ASSERT_EQ(Strona(), "JvWWP_ZaleznoscPrzestrzenna");
    }
    void Relacja(int relacja)
    {
        // The relation constants double as positions in the radio group, so a constant serves
        // directly as the option's index.
        Kliknij(k->cxRG_RodzajRelacji()->Opcja(relacja));
        Dalej();
    }
    // Page 15 filled with a sum of OBROT of Sklepy and left.
    void Wartosci()
    {
        ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
        // The layer comes first, then the aggregation, then the value field, because the list of
        // fields is filled from the layer and filtered by the aggregation.
        WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
        // The nearest object offers its value only.
        if (k->cxCB_RodzajWartosciZaleznosci()->count() > 1)
            WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Suma");
        WybierzTekst(k->cxCB_PoleWartosciZaleznosci(), "OBROT");
        Dalej();
    }
    void EdytujKomorke(int wiersz, int kolumna, const std::string& tekst)
    {
        QTableView* siatka = S().cxGrid_ParametryDrog();
        const QModelIndex indeks = siatka->model()->index(wiersz, kolumna);
        siatka->setCurrentIndex(indeks);
        // Making the cell current may already have opened its editor, and indexWidget returns that
        // editor. Editing is started only if none is open.
        if (!siatka->indexWidget(indeks))
            siatka->edit(indeks);
        auto* edytor = qobject_cast<QLineEdit*>(siatka->indexWidget(indeks));
        ASSERT_NE(edytor, nullptr);
        // The old text is deleted by key before typing, so an empty tekst really leaves the cell
        // empty. Return then commits the entry, which is when the grid judges it.
        edytor->selectAll();
        QTest::keyClick(edytor, Qt::Key_Delete);
        QTest::keyClicks(edytor, QString::fromStdString(tekst));
        QTest::keyClick(edytor, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::vector<std::pair<std::string, std::string>> Predkosci() const
    {
        // Rows are given in the table's order, type and speed as text, so comparing the result
        // checks the sorting as well.
        std::vector<std::pair<std::string, std::string>> out;
        const TTabelaPamieci* t = S().TabelaPredkosci();
        for (int w = 0; w < t->rowCount(); ++w)
            out.push_back({t->Wartosc(w, 0).toString().toStdString(), t->Wartosc(w, 1).toString().toStdString()});
        return out;
    }
    TPoleZaleznePrzestrzennieCollectionItem* Robocze() const
    {
        // The wizard's working copy, readable before the finish. Null when the field being built
        // is not a spatial one.
        return dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->PoleRobocze());
    }

    TWarstwaCollectionItem* gminy = nullptr;
};

using Wiersze = std::vector<std::pair<std::string, std::string>>;

// Each row of the table is walked to the last page and back again in a new wizard. The loop
// answers whichever page it finds itself on, so the order of the pages comes from the wizard and
// is compared only at the end.
TEST_F(KreatorPolaZaleznosci, RoutesThroughTheSpatialPagesForwardAndBack)
{
    // How each route is chosen on the pages that decide it.
    struct Trasa {
        const char* opis;
        int relacja;
        bool kolo;
        bool wgCzasu;
        bool zapisz;
        bool typDrogi;
        std::vector<std::string> strony;
    };
    const std::vector<std::string> poczatek{"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_TypPola",
                                            "JvWWP_ZaleznoscPrzestrzenna"};
    // Puts the pages of one route between the common head and tail. With an empty middle the route
    // has 4 + 3 = 7 pages, with the longest middle 4 + 7 + 3 = 14.
    const auto z = [&](std::vector<std::string> srodek) {
        std::vector<std::string> out = poczatek;
        out.insert(out.end(), srodek.begin(), srodek.end());
        out.insert(out.end(), {"JvWWP_PoleWartosci", "JvWWP_Update", "JvWWP_Zakonczenie"});
        return out;
    };
    // Flags of pages a route never reaches have no effect: the first two rows skip the circle or
    // zone page, so their kolo is not read.
    const Trasa trasy[] = {
        {"contains", rwZawiera, false, false, false, false, z({})},
        {"nearest", rwNajblizszy, false, false, false, false, z({})},
        {"circle", rwZawieraWKole, true, false, false, false, z({"JvWWP_WyborKoloStrefa", "JvWWP_ZawieranieWKole"})},
        {"zone by distance", rwZawieraWKole, false, false, false, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie",
            "JvWWP_WarstwaDrogi"})},
        {"zone by distance, saved", rwZawieraWKole, false, false, true, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_ZapiszStrefe",
            "JvWWP_WarstwaDrogi"})},
        {"zone by time, road types", rwZawieraWKole, false, true, true, true,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_ZapiszStrefe",
            "JvWWP_WarstwaDrogi", "JvWWP_ParametryDrogWyborTypPredkosc", "JvWWP_ParametryDrog"})},
        {"zone by time, speed field", rwZawieraWKole, false, true, false, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_WarstwaDrogi",
            "JvWWP_ParametryDrogWyborTypPredkosc"})},
    };
    for (const Trasa& t : trasy) {
        SCOPED_TRACE(t.opis);
        // The wizard is never finished here, so no field is stored and each row can use the same
        // field name. Opening also empties trasa.
        DoRelacji();
        Relacja(t.relacja);
        // The longest middle has seven pages, so twelve steps are ample. A page that refuses to be
        // left ends the loop at the bound, and Wartosci then fails on the wrong page instead of
        // the test hanging.
        for (int krok = 0; krok < 12 && Strona() != "JvWWP_PoleWartosci"; ++krok) {
            const std::string s = Strona();
            if (s == "JvWWP_WyborKoloStrefa")
                Kliknij(k->cxRG_KoloStrefa()->Opcja(t.kolo ? 0 : 1));
            else if (s == "JvWWP_SposobWyznaczaniaStrefy")
                Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(t.wgCzasu ? 1 : 0));
            else if (s == "JvWWP_ZawieranieWStrefie") {
                // The box starts ticked for a new field, so it is the rows that do not save their
                // zone that need the click.
                if (S().cxCheckBox_ZapiszStrefe()->isChecked() != t.zapisz)
                    Kliknij(S().cxCheckBox_ZapiszStrefe());
            } else if (s == "JvWWP_ZapiszStrefe")
                WybierzTekst(S().cxComboBox_WarstwaDoZapisu(), "Gminy");
            else if (s == "JvWWP_WarstwaDrogi")
                WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
            else if (s == "JvWWP_ParametryDrogWyborTypPredkosc") {
                // The radio button comes first, because the list belonging to the other choice is
                // disabled.
                Kliknij(t.typDrogi ? S().rbPoleTypuDrogi() : S().rbPolePredkosci());
                WybierzTekst(t.typDrogi ? S().cxComboBox_PoleTypuDrogi() : S().cxComboBox_PolePredkosci(),
                             t.typDrogi ? "TYP" : "V");
            }
            Dalej();
        }
        Wartosci();
        Dalej();
        EXPECT_EQ(trasa, t.strony);
        EXPECT_TRUE(k->cxCB_ObliczPoZakonczeniu()->isVisible());
        trasa.clear();
        // One press fewer than there are pages leads from the last page to the first. The
        // seven-page route takes six presses and records JvWWP_Update first and JvWWP_Powitanie
        // last, which is the forward list reversed without its final page.
        for (size_t i = 1; i < t.strony.size(); ++i)
            Wstecz();
        EXPECT_EQ(trasa, std::vector<std::string>(t.strony.rbegin() + 1, t.strony.rend()));
    }
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
}

// Three parts share the value page: how many aggregations each relation offers, which fields
// remain for a field type and aggregation, and which entries the page insists on. The last part
// finishes the wizard and opens the stored field again.
TEST_F(KreatorPolaZaleznosci, TheValueLayerOffersTheAggregationsOfTheRelation)
{
    struct Lista {
        const char* opis;
        int relacja;
        bool calkowicie;
        int liczba;
    };
    // The relations fall into three groups: seven entries, ten where the proportional ones are
    // added, and a single one for the nearest object or a circle that takes only objects wholly
    // inside.
    const Lista listy[] = {
        {"contains", rwZawiera, false, 7},
        {"crosses", rwPrzecina, false, 10},
        {"is contained", rwZawieraSie, false, 7},
        {"circle", rwZawieraWKole, false, 10},
        {"circle, wholly inside", rwZawieraWKole, true, 1},
        {"nearest", rwNajblizszy, false, 1},
    };
    for (const Lista& l : listy) {
        SCOPED_TRACE(l.opis);
        DoRelacji();
        Relacja(l.relacja);
        // Only the circle has two pages between the relation and the value page; the other
        // relations lead there directly.
        if (l.relacja == rwZawieraWKole) {
            Kliknij(k->cxRG_KoloStrefa()->Opcja(0));
            Dalej();
            if (l.calkowicie)
                Kliknij(k->cxCB_TylkoCalkowicieWKole());
            Dalej();
        }
        ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), l.liczba);
        // The last entry is checked along with the count, so a list of the right length but with
        // the wrong tail is noticed too.
        const std::map<int, std::string> ostatnia{
            {1, "Wartość"}, {7, "Srednia ważona"}, {10, "Średnia ważona proporcjonalna"}};
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->itemText(l.liczba - 1).toStdString(), ostatnia.at(l.liczba));
        // Gminy is missing from the list because the wizard is opened on it, and the empty entry
        // stands for no choice yet.
        EXPECT_EQ(Wpisy(k->cxCB_WarstwaWartosci()), (std::vector<std::string>{"", "Sklepy", "Drogi"}));
    }

    // The value field filtered by the aggregation and the field's type; a
    // Boolean or date field takes "Wartość" only.
    struct Filtr {
        int typ;
        const char* agregacja;
        std::vector<std::string> wartosci;
        bool zmiennaAgregacja;
    };
    // Type 0 takes all five fields, type 1 only the integer ILE, and type 3 both ILE and OBROT.
    // The proportional sum narrows type 0 to the two numeric fields.
    const Filtr filtry[] = {
        {0, "Wartość", {"", "KOD", "ILE", "OBROT", "CZYNNY", "OD"}, true},
        {1, "Wartość", {"", "ILE"}, true},
        {3, "Wartość", {"", "ILE", "OBROT"}, false},
        {4, "Wartość", {"", "OD"}, false},
        {0, "Suma proporcjonalna", {"", "ILE", "OBROT"}, true},
    };
    for (const Filtr& f : filtry) {
        SCOPED_TRACE(std::to_string(f.typ) + " " + f.agregacja);
        DoRelacji(f.typ);
        Relacja(rwPrzecina);
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->isEnabled(), f.zmiennaAgregacja);
        WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
        // A disabled list cannot be used by the user, so nothing is chosen from it. For those rows
        // the aggregation only labels the trace.
        if (f.zmiennaAgregacja)
            WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), f.agregacja);
        EXPECT_EQ(Wpisy(k->cxCB_PoleWartosciZaleznosci()), f.wartosci);
    }

    // The checks: with no layer the layer's message whatever the weight;
    // a count needs no value field; a weighted mean needs its weight.
    DoRelacji();
    Relacja(rwPrzecina);
    WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Średnia ważona proporcjonalna");
    EXPECT_TRUE(k->cxCB_PoleWagiZaleznosci()->isVisible());
    // Emptied here so that the list compared below holds just the messages of the next two
    // presses, one each.
    ui.Komunikaty.clear();
    Dalej();
    WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
    WybierzTekst(k->cxCB_PoleWartosciZaleznosci(), "OBROT");
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Wartość pola \"Warstwa wartości\" nie może być pusta!",
                                                  "Wartość pola \"Pole wagi\" nie może być pusta!"}));
    EXPECT_EQ(Strona(), "JvWWP_PoleWartosci");
    // The weight is still not chosen, yet the page can be left: a count hides both fields and asks
    // for neither.
    WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Liczba elementów");
    EXPECT_FALSE(k->cxCB_PoleWartosciZaleznosci()->isVisible());
    EXPECT_FALSE(k->cxCB_PoleWagiZaleznosci()->isVisible());
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Update");
    Dalej();
    Koniec();
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->GetCollection(), gminy->GetZrodloDanych()->GetPola());
    EXPECT_EQ(pole->RodzajRelacji, rwPrzecina);
    EXPECT_EQ(pole->WarstwaPrzeszukiwana, "Sklepy");
    EXPECT_EQ(pole->Agregacja, agLiczbaElementow);
    // The layer's name is stored in the zone part even though this relation has no zone.
    EXPECT_EQ(pole->GetStrefaDojazdu()->NazwaWarstwy, "Gminy");
    // Calculating after the finish is on without the user having touched the box.
    EXPECT_TRUE(k->ObliczPoZakonczeniu);

    // A stored aggregation beyond the relation's list is its first entry.
    pole->RodzajRelacji = rwZawieraSie;
    // The proportional sum was open to the crossing relation but is not among the seven entries of
    // this one.
    pole->Agregacja = agSumaProporcjonalna;
    DoRelacji(kFloat, pole);
    EXPECT_EQ(k->cxRG_RodzajRelacji()->ItemIndex(), rwZawieraSie);
    Dalej();
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), 7);
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->currentIndex(), 0);
}

// The circle's settings are followed from the defaults through the finish into the field, then
// back onto the pages when the same field is changed.
TEST_F(KreatorPolaZaleznosci, TheCirclePageKeepsItsValuesInTheField)
{
    uint32_t wybrany = 0;
    // Answers the colour dialog: the argument brings in the colour shown so far and takes the
    // chosen one back, and true means accepted.
    UstawWyborKoloru([&](std::uint32_t& kolor) {
        wybrany = kolor;
        kolor = 0x00FF00;
        return true;
    });
    DoRelacji();
    Relacja(rwZawieraWKole);
    // Defaults of a new field: a circle of 500 m, not drawn, red.
    EXPECT_EQ(k->cxRG_KoloStrefa()->ItemIndex(), 0);
    Dalej();
    EXPECT_EQ(k->cxSE_Promien()->value(), 500);
    EXPECT_FALSE(k->cxCB_RysujPromien()->isChecked());
    EXPECT_FALSE(k->mbColorPreview_KolorPromienia()->isVisible());
    Kliknij(k->cxCB_RysujPromien());
    EXPECT_TRUE(k->mbColorPreview_KolorPromienia()->isVisible());
    QTest::mouseDClick(k->mbColorPreview_KolorPromienia(), Qt::LeftButton);
    // 255 is 0x0000FF, so red sits in the lowest byte and the 0x00FF00 chosen is green.
    EXPECT_EQ(wybrany, 255u);
    EXPECT_EQ(k->mbColorPreview_KolorPromienia()->Kolor(), 0x00FF00u);
    k->cxSE_Promien()->setValue(1500);
    Dalej();
    Wartosci();
    Dalej();
    Koniec();
    // The callback refers to a local variable, so it has to be withdrawn before the test returns.
    UstawWyborKoloru(nullptr);
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    EXPECT_TRUE(pole->UzywajKola);
    EXPECT_EQ(pole->Promien, 1500);
    EXPECT_TRUE(pole->RysujPromien);
    EXPECT_EQ(pole->KolorKola, 0x00FF00);
    EXPECT_FALSE(pole->TylkoCalkowicieZawarteWKole);

    // Changing it: the pages start from the field's own values.
    DoRelacji(kFloat, pole);
    EXPECT_EQ(k->cxRG_RodzajRelacji()->ItemIndex(), rwZawieraWKole);
    Dalej();
    Dalej();
    EXPECT_EQ(k->cxSE_Promien()->value(), 1500);
    EXPECT_TRUE(k->mbColorPreview_KolorPromienia()->isVisible());
    Kliknij(k->cxCB_TylkoCalkowicieWKole());
    Dalej();
    // With only objects wholly inside there is a single entry left. Passing the page with it
    // replaces the stored sum by agBrak, while layer and value field are kept from before.
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), 1);
    Dalej();
    Dalej();
    Koniec();
    EXPECT_EQ(k->Pole, pole);
    EXPECT_TRUE(pole->TylkoCalkowicieZawarteWKole);
    EXPECT_EQ(pole->Agregacja, agBrak);
    // The three fields of the layer and the one made above: changing a field adds none.
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
}

// One zone by time is taken through all its pages, with steps back in between to see what the
// speeds table keeps and when it is rebuilt. The finished field is then checked and reopened.
TEST_F(KreatorPolaZaleznosci, TheZonePagesSizeRoadsAndSpeeds)
{
    // A second road layer with other types, one of them with a slash, which matters for the
    // settings key checked near the end.
    Drogi("Ulice", {"miejska", "S/7"});
    DoRelacji();
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    Dalej();
    // 2000 s of a time zone show as 33 min; 15 min store 900 s.
    Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(1));
    Dalej();
    EXPECT_EQ(S().EtykietaWielkosci()->text().toStdString(), "Wielkość strefy [min]:");
    EXPECT_EQ(S().cxSpinEdit_WielkoscStrefy()->value(), 33);
    EXPECT_FALSE(S().KolorWypelnienia()->isVisible());
    EXPECT_FALSE(S().KolorObramowania()->isVisible());
    Kliknij(S().cxCheckBox_RysujStrefe());
    EXPECT_TRUE(S().KolorObramowania()->isVisible());
    S().cxSpinEdit_WielkoscStrefy()->setValue(15);
    Kliknij(k->cxCB_TylkoCalkowicieWStrefie());
    // This click unticks the box, so the page for the zone's layer is left out and the road layer
    // follows directly.
    Kliknij(S().cxCheckBox_ZapiszStrefe());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
    // 15 * 60 = 900. The working field takes the values as soon as the page is left, well before
    // the finish.
    EXPECT_EQ(Robocze()->GetStrefaDojazdu()->Rozmiar, 900);
    EXPECT_EQ(Robocze()->GetStrefaDojazdu()->KolorWypelnienia, 0xFFFFFF);
    EXPECT_TRUE(Robocze()->TylkoCalkowicieZawarteWKole);
    // The road layers only; the direction values only with a direction
    // field.
    EXPECT_EQ(Wpisy(S().cxComboBox_WarstwaDrog()), (std::vector<std::string>{"", "Drogi", "Ulice"}));
    // The first road layer is already selected though nobody picked it.
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->currentText(), "Drogi");
    EXPECT_EQ(Wpisy(S().cxComboBox_PoleKierunkowosci()), (std::vector<std::string>{"", "TYP", "KIER", "V"}));
    EXPECT_FALSE(S().WartosciKierunkowe()->isEnabled());
    WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "KIER");
    EXPECT_TRUE(S().WartosciKierunkowe()->isEnabled());
    EXPECT_EQ(S().cxTE_Jednokierunkowa()->text(), "1");
    Wpisz(S().cxTE_Zamknieta(), "X");
    Dalej();
    Kliknij(S().rbPoleTypuDrogi());
    EXPECT_FALSE(S().cxComboBox_PolePredkosci()->isEnabled());
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    Dalej();
    // "22", "10", "12" as 10, 12, 22 at 40 km/h, none remembered.
    ASSERT_EQ(Strona(), "JvWWP_ParametryDrog");
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "40"}, {"12", "40"}, {"22", "40"}}));
    ui.Komunikaty.clear();
    // Text that is no number is refused by the cell at once, and the 40 stays.
    EdytujKomorke(0, 1, "szybko");
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Niepoprawna wartość \"szybko\"!"}));
    EXPECT_EQ(Predkosci()[0].second, "40");
    // An empty cell is accepted by the grid. It is leaving the page that demands a speed for each
    // type.
    EdytujKomorke(1, 1, "");
    Dalej();
    EXPECT_EQ(Teksty().back(), "Wartość pola prędkość musi być określona dla każdego typu drogi!");
    EXPECT_EQ(Strona(), "JvWWP_ParametryDrog");
    // A decimal comma is understood and the value is kept with a point, so "55,5" is remembered as
    // "55.5".
    EdytujKomorke(1, 1, "55,5");
    EdytujKomorke(0, 1, "90");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
    // The speeds are remembered when the page is left forward.
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("10")], "90");
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("12")], "55.5");
    // Back and forward without a change keeps the typed speeds; the next
    // build proposes the remembered one; another road layer rebuilds.
    Wstecz();
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55.5"}, {"22", "40"}}));
    // Refreshing builds the table anew from the remembered speeds, and the result is the same
    // because all three were just stored.
    Kliknij(S().cxB_Odswiez());
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55.5"}, {"22", "40"}}));
    // This 70 has not been remembered yet, since the page is next left backwards. That it is still
    // there after two pages back and two forward shows that the table was kept and not built
    // again.
    EdytujKomorke(2, 1, "70");
    Wstecz();
    Wstecz();
    Dalej();
    Dalej();
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55.5"}, {"22", "70"}}));
    Wstecz();
    Wstecz();
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Ulice");
    EXPECT_EQ(Wpisy(S().cxComboBox_PoleKierunkowosci()), (std::vector<std::string>{"", "TYP", "KIER", "V"}));
    // The direction field is picked again after the change of road layer, although the new layer
    // has the same columns.
    WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "KIER");
    Dalej();
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    Dalej();
    // Neither type has a remembered speed, so both are proposed at 40.
    EXPECT_EQ(Predkosci(), (Wiersze{{"miejska", "40"}, {"S/7", "40"}}));
    Dalej();
    Wartosci();
    Dalej();
    Koniec();
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    const TStrefaDojazduItems* s = pole->GetStrefaDojazdu();
    EXPECT_FALSE(pole->UzywajKola);
    EXPECT_FALSE(s->StrefaWyznaczanaWgOdleglosci);
    EXPECT_TRUE(s->StrefaDokladna);
    EXPECT_EQ(s->Rozmiar, 900);
    EXPECT_TRUE(s->RysujStrefe);
    EXPECT_FALSE(s->ZapiszStrefe);
    EXPECT_EQ(s->NazwaWarstwy, "Gminy");
    EXPECT_EQ(s->NazwaWarstwyDrog, "Ulice");
    EXPECT_EQ(s->GetKierunkowosc()->PoleKierunkowosci, "KIER");
    // Typed while Drogi was selected, the value for a closed road survives the change to Ulice.
    EXPECT_EQ(s->GetKierunkowosc()->DrogaZamknietaWartosc, "X");
    ASSERT_EQ(s->GetParametryDrog()->Count(), 2);
    EXPECT_EQ(s->GetParametryDrog()->PobierzTypDrogi(1)->TypDrogi, "S/7");
    // A type that would make a sub-key is escaped in the settings path.
    EXPECT_EQ(ui.Ustawienia["\\WizardOpracPola\\TypDrogiS%2F7"], "40");

    // Changing the field: its zone comes back on the pages.
    DoRelacji(kFloat, pole);
    Dalej();
    EXPECT_EQ(k->cxRG_KoloStrefa()->ItemIndex(), 1);
    Dalej();
    EXPECT_EQ(S().cxRG_SposobWyznaczaniaStrefy()->ItemIndex(), 1);
    Dalej();
    EXPECT_EQ(S().cxSpinEdit_WielkoscStrefy()->value(), 15);
    EXPECT_TRUE(k->cxCB_TylkoCalkowicieWStrefie()->isChecked());
    Dalej();
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->currentText(), "Ulice");
    EXPECT_EQ(S().cxComboBox_PoleKierunkowosci()->currentText(), "KIER");
    Dalej();
    Dalej();
    EXPECT_EQ(Predkosci(), (Wiersze{{"miejska", "40"}, {"S/7", "40"}}));
    // s points into pole itself, which the layer's collection keeps while DoRelacji replaces the
    // wizard, so it can still be read here.
    EXPECT_EQ(s->GetParametryDrog()->PoleTypuDrogi, "TYP");
}

// Zones are to be saved in a new layer whose path is already taken by a shapefile with three
// polygons. The page's checks come first, then the finish is refused once and accepted once, and
// last the new file is read by outside tools.
TEST_F(KreatorPolaZaleznosci, TheFinishMakesTheZoneLayerAndAsksBeforeReplacingAFile)
{
    ZapisWarstw manager;
    kreatorpola::Gminy(dir.file("gminy"));
    TWarstwaCollectionItem* w = WarstwaPlikowa("Mapa", dir.file("gminy.shp"));
    ASSERT_FALSE(w->BladLadowania);
    // Someone else's shapefile where the zones are to go.
    kreatorpola::Gminy(dir.file("strefy/cudze"));
    const std::string cudze = dir.file("strefy/cudze.shp");
    // The size before the finish is the measure for the file being untouched after the answer No.
    const auto rozmiar = std::filesystem::file_size(cudze);

    std::vector<std::string> zaladowane;
    Otworz(w);
    // Set after Otworz, as the hook belongs to the wizard just built. It notes the layer's name
    // and loads nothing.
    k->ZaladujWarstwe = [&](TWarstwaCollectionItem& nowa) { zaladowane.push_back(nowa.GetNazwa()); };
    Dalej();
    Nazwa("Sklepy w strefie", "SKLEPY", 1);
    Rodzaj(kZaleznosc);
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    Dalej();
    // A zone by distance is the choice already made, so the page is passed without a click.
    Dalej();
    EXPECT_TRUE(S().cxCheckBox_ZapiszStrefe()->isChecked());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_ZapiszStrefe");
    EXPECT_TRUE(S().rbIstniejacaWarstwa()->isChecked());
    EXPECT_FALSE(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->isEnabled());
    Kliknij(S().rbNowaWarstwa());
    EXPECT_FALSE(S().cxComboBox_WarstwaDoZapisu()->isEnabled());
    // The browse button proposes a free name in the remembered folder and
    // takes the name from the chosen file.
    ui.Ustawienia["\\DialogOpenSave\\DialogZapiszStrefy"] = dir.file("strefy");
    // An empty file will do, as only its name counts: StrefyDojazdu is taken, so StrefyDojazdu1 is
    // proposed.
    WriteFile(dir.file("strefy/StrefyDojazdu.shp"), "");
    ui.OczekujDialogu(dir.file("strefy/Zasieg.shp"));
    Kliknij(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Przycisk());
    ASSERT_EQ(ui.Dialogi.size(), 1u);
    EXPECT_EQ(ui.Dialogi[0].NazwaPliku, dir.file("strefy/StrefyDojazdu1.shp"));
    EXPECT_EQ(ui.Dialogi[0].Filtr, "SHP Plik mapy (*.shp)|*.shp");
    EXPECT_EQ(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->text(), "Zasieg");
    // The checks: a layer name in use, an empty path, a path naming no
    // file.
    ui.Komunikaty.clear();
    // Each of the three tries breaks one rule and is stopped with one message, so the page stays
    // the same throughout. Sklepy is taken because SetUp made a layer of that name.
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Sklepy");
    Dalej();
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy sklepów");
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), "");
    Dalej();
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), dir.file("strefy") + "/");
    Dalej();
    EXPECT_EQ(Teksty(),
              (std::vector<std::string>{
                  "W raporcie \"Raport\" występuje już warstwa o nazwie \"Sklepy\". Proszę zmienić nazwę warstwy.",
                  "Wartość pola \"Ścieżka zapisu\" nie może być pusta!",
                  "Proszę określić nazwę pliku do którego zostanie wykonany zapis"}));
    EXPECT_EQ(Strona(), "JvWWP_ZapiszStrefe");
    // The path is brought to its plain form when the page is left, so the "./" is gone and the
    // question at the finish names the file as cudze does.
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), dir.file("strefy/./cudze.shp"));
    Dalej();
    EXPECT_EQ(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Tekst(), cudze);
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
    Dalej();
    Wartosci();
    Dalej();
    // No keeps the window open and the file as it was; Yes replaces it.
    ui.OczekujPytania("Plik : " + cudze + " już istnieje.\rCzy chcesz go zamienić?", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_EQ(std::filesystem::file_size(cudze), rozmiar);
    // Refusing leaves the report as it was too, with no layer made in advance.
    EXPECT_EQ(raport.GetWarstwy()->ZnajdzWarstwe("Strefy sklepów"), nullptr);
    ui.OczekujPytania("już istnieje", true);
    Koniec();
    ASSERT_FALSE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    // The field, added once, names the new layer.
    EXPECT_EQ(w->GetZrodloDanych()->GetPola()->Count(), 4);
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->GetStrefaDojazdu()->NazwaWarstwyZZapisanymiStrefami, "Strefy sklepów");
    EXPECT_EQ(zaladowane, (std::vector<std::string>{"Strefy sklepów"}));
    TWarstwaCollectionItem* strefy = raport.GetWarstwy()->ZnajdzWarstwe("Strefy sklepów");
    ASSERT_NE(strefy, nullptr);
    EXPECT_EQ(strefy->GetTypWarstwy(), twWarstwaPlikowa);
    EXPECT_EQ(strefy->GetKsztalty()->GetKolor(), 255u);
    EXPECT_EQ(strefy->GetKsztalty()->GetWzor(), bsSolid);
    EXPECT_EQ(strefy->GetKsztalty()->GetObramowanie()->GetKolor(), 255u);
    EXPECT_EQ(strefy->GetKsztalty()->GetObramowanie()->GetSzerokosc(), 6);
    EXPECT_EQ(strefy->GetZrodloDanych()->GetTypZrodlaDanych(), tzMapa);

    std::string out;
    // The new file has no shapes yet but carries the attributes of the wizard's layer, the text
    // width of 20 included.
    ASSERT_EQ(testsupport::Run("ogrinfo -so -al " + ShellQuote(cudze), &out), 0);
    EXPECT_NE(out.find("Geometry: Polygon"), std::string::npos) << out;
    EXPECT_NE(out.find("Feature Count: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("NAZWA: String (20.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("LUDNOSC: Integer"), std::string::npos) << out;
    EXPECT_NE(out.find("POW: Real"), std::string::npos) << out;
    // pyshp lists the deletion flag as field 0, so the slice from 1 to 2 picks the first real
    // attribute. The shape type can be read although there are no shapes, as it stands in the
    // file's header.
    WriteFile(dir.file("r.py"), R"(import sys, shapefile
r = shapefile.Reader(sys.argv[1])
print(r.shapeType == shapefile.POLYGON, len(r), [f[0] for f in r.fields[1:2]])
)");
    ASSERT_EQ(testsupport::Run(Python() + " " + dir.file("r.py") + " " + ShellQuote(cudze), &out), 0);
    EXPECT_EQ(out, "True 0 ['NAZWA']\n");
}

// The same finish with a path whose folder is absent: the question is now about the folder,
// answered No and then Yes in the same window.
TEST_F(KreatorPolaZaleznosci, AMissingFolderIsMadeOnlyWhenTheUserAgrees)
{
    ZapisWarstw manager;
    DoRelacji();
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    // Three presses reach the page for the zone's layer on defaults alone: a zone by distance, its
    // given size, and the saving box ticked.
    Dalej();
    Dalej();
    Dalej();
    Kliknij(S().rbNowaWarstwa());
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy");
    // Two levels are absent, so after a refusal it is enough to look for the upper one.
    const std::string plik = dir.file("nowy/folder/strefy.shp");
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), plik);
    Dalej();
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
    // A zone by distance needs no speeds, so the value page comes straight after the road layer.
    Dalej();
    Wartosci();
    Dalej();
    ui.OczekujPytania("Podany folder nie istnieje", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowy")));
    // The field was added; finishing again adds it no second time.
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
    ui.OczekujPytania("Podany folder nie istnieje", true);
    Koniec();
    EXPECT_FALSE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_TRUE(std::filesystem::exists(plik));
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
    // The layer is in the report only after the folder was agreed to and the file written.
    EXPECT_NE(raport.GetWarstwy()->ZnajdzWarstwe("Strefy"), nullptr);
}

} // namespace
