#include "wizards/wizard_routines.h"

#include <gtest/gtest.h>

#include "support/ui/ui_test_app.h"
#include "model/report/derived_fields.h"
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/wizard_controls.h"

#include <QTest>

namespace {

std::vector<std::string> Wpisy(const QComboBox& lista)
{
    std::vector<std::string> out;
    for (int i = 0; i < lista.count(); ++i)
        out.push_back(lista.itemText(i).toStdString());
    return out;
}

// A report of four layers over in-memory kernel layers: roads (arcs),
// communes (polygons), points, and an empty point layer; the communes have
// fields of every type, one of them derived.
class WizardRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        raport_.Nazwa = "Raport";
        Warstwa("Drogi", 1u << gisShapeTypeArc, true);
        gminy_ = Warstwa("Gminy", 1u << gisShapeTypePolygon, true);
        Warstwa("Punkty", 1u << gisShapeTypePoint, true);
        Warstwa("Pusta", 1u << gisShapeTypePoint, false);
        auto zrodlo = std::make_unique<TMapaZrodloDanych>();
        TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
        Pole(pola->DodajPole(), "NAZWA", "Nazwa gminy", gisFieldTypeString);
        Pole(pola->DodajPole(), "LUDNOSC", "Ludność", gisFieldTypeNumber);
        Pole(pola->DodajPole(), "POW", "Powierzchnia", gisFieldTypeFloat);
        Pole(pola->DodajPole(), "MIASTO", "Miasto", gisFieldTypeBoolean);
        Pole(pola->DodajPole(), "DATA", "", gisFieldTypeDate);
        Pole(static_cast<TPoleZrodlaDanychCollectionItem*>(
                 pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo())),
             "GESTOSC", "Gęstość", gisFieldTypeFloat);
        gminy_->UstawZrodloDanych(std::move(zrodlo));
        UstawAktualnyRaport([this] { return &raport_; });
    }
    void TearDown() override { UstawAktualnyRaport(nullptr); }

    TWarstwaCollectionItem* Warstwa(const std::string& nazwa, unsigned typy, bool zKsztaltem)
    {
        TWarstwaCollectionItem* w = raport_.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->SetTypWarstwy(twWarstwaBazodanowa);
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        if (zKsztaltem) {
            TGIS_Shape* s = gis->CreateShape(gisShapeTypePoint);
            s->AddPart();
            s->AddPoint(GisPoint(1, 2));
        }
        gis->SetShapeTypeSet(static_cast<std::uint8_t>(typy));
        return w;
    }
    static void Pole(TPoleZrodlaDanychCollectionItem* p, const char* nazwa, const char* alias, TGIS_FieldType typ)
    {
        p->SetNazwa(nazwa);
        p->SetAlias(alias);
        p->SetTypGIS(typ);
    }

    TRaportCollectionItem raport_;
    TWarstwaCollectionItem* gminy_ = nullptr;
};

TEST_F(WizardRoutines, LayerListsBeginWithTheEmptyEntryAndChooseNothing)
{
    TListaObiektow lista;
    const struct {
        std::function<void()> wypelnij;
        std::vector<std::string> wpisy;
    } przypadki[] = {
        {[&] { WypelnijWarstwy(&lista); }, {"", "Drogi", "Gminy", "Punkty", "Pusta"}},
        {[&] { WypelnijWarstwyBezWarstwy(&lista, "Gminy"); }, {"", "Drogi", "Punkty", "Pusta"}},
        {[&] { WypelnijWarstwyBezWarstwy(&lista, "gminy"); }, {"", "Drogi", "Gminy", "Punkty", "Pusta"}},
        {[&] { WypelnijWarstwyLiniowe(&lista); }, {"", "Drogi"}},
        // Polygon layers, and layers that hold no shape at all.
        {[&] { WypelnijWarstwyPoligonowe(&lista); }, {"", "Gminy", "Pusta"}},
    };
    for (const auto& p : przypadki) {
        lista.addItem("stary wpis");
        lista.setCurrentIndex(0);
        p.wypelnij();
        EXPECT_EQ(Wpisy(lista), p.wpisy);
        EXPECT_EQ(lista.currentIndex(), -1);
        EXPECT_EQ(lista.Obiekt(0), nullptr);
        for (int i = 1; i < lista.count(); ++i)
            EXPECT_EQ(lista.Obiekt(i), raport_.GetWarstwy()->ZnajdzWarstwe(lista.itemText(i).toStdString()));
    }
    // A report without layers: only the empty entry; no report: the same.
    TRaportCollectionItem pusty;
    UstawAktualnyRaport([&] { return &pusty; });
    WypelnijWarstwy(&lista);
    EXPECT_EQ(Wpisy(lista), std::vector<std::string>{""});
    UstawAktualnyRaport(nullptr);
    WypelnijWarstwyPoligonowe(&lista);
    EXPECT_EQ(Wpisy(lista), std::vector<std::string>{""});
}

TEST_F(WizardRoutines, FieldListsShowAliasesAndAnswerNames)
{
    TListaObiektow warstwy;
    TListaObiektow pola;
    WypelnijPolaWarstwy(&pola, gminy_);
    // A field with no display name stored shows its name, not a blank.
    EXPECT_EQ(Wpisy(pola),
              (std::vector<std::string>{"", "Nazwa gminy", "Ludność", "Powierzchnia", "Miasto", "DATA", "Gęstość"}));
    WypelnijPolaWarstwy(&pola, nullptr);
    EXPECT_EQ(Wpisy(pola), std::vector<std::string>{""});

    // From the layer list: completely empty unless a named layer is chosen.
    WypelnijWarstwy(&warstwy);
    WypelnijPolaWarstwyZListy(&pola, &warstwy);
    EXPECT_EQ(pola.count(), 0);
    warstwy.setCurrentIndex(0);
    WypelnijPolaWarstwyZListy(&pola, &warstwy);
    EXPECT_EQ(pola.count(), 0);
    UstawPozycjeListy(&warstwy, "Gminy");
    WypelnijPolaWarstwyZListy(&pola, &warstwy);
    EXPECT_EQ(pola.count(), 7);
    UstawPozycjeListy(&warstwy, "Drogi");
    WypelnijPolaWarstwyZListy(&pola, &warstwy);
    EXPECT_EQ(Wpisy(pola), std::vector<std::string>{""});

    // By type: nothing chosen gives a completely empty list, the empty
    // entry chosen or a layer without such fields only the empty entry.
    const std::uint8_t liczbowe = BitTypuPola(gisFieldTypeNumber) | BitTypuPola(gisFieldTypeFloat);
    const struct {
        int wybrana; // -1 nothing, 0 the empty entry, else the layer of that text
        const char* warstwa;
        std::uint8_t typy;
        bool bezWyznaczanych;
        std::vector<std::string> wpisy;
    } przypadki[] = {
        {-1, "", liczbowe, false, {}},
        {0, "", liczbowe, false, {""}},
        {1, "Gminy", liczbowe, false, {"", "Ludność", "Powierzchnia", "Gęstość"}},
        {1, "Gminy", liczbowe, true, {"", "Ludność", "Powierzchnia"}},
        {1,
         "Gminy",
         BitTypuPola(gisFieldTypeString) | BitTypuPola(gisFieldTypeDate),
         false,
         {"", "Nazwa gminy", "DATA"}},
        {1, "Gminy", BitTypuPola(gisFieldTypeBoolean), true, {"", "Miasto"}},
        {1, "Gminy", 0, false, {""}},
        {1, "Drogi", liczbowe, false, {""}},
    };
    for (const auto& p : przypadki) {
        WypelnijWarstwy(&warstwy);
        if (p.wybrana == 0)
            warstwy.setCurrentIndex(0);
        else if (p.wybrana > 0)
            UstawPozycjeListy(&warstwy, p.warstwa);
        WypelnijPolaWarstwyWgTypu(&pola, &warstwy, p.typy, p.bezWyznaczanych);
        EXPECT_EQ(Wpisy(pola), p.wpisy) << p.warstwa << int(p.typy) << p.bezWyznaczanych;
    }
}

TEST_F(WizardRoutines, ChoosingAndReadingEntries)
{
    TListaObiektow pola;
    WypelnijPolaWarstwy(&pola, gminy_);
    EXPECT_EQ(PobierzPoleListy(&pola), "");
    EXPECT_EQ(PobierzPozycjeListy(&pola), "");
    UstawPoleListy(&pola, "POW");
    EXPECT_EQ(pola.currentText(), "Powierzchnia");
    EXPECT_EQ(PobierzPoleListy(&pola), "POW");
    EXPECT_EQ(PobierzPozycjeListy(&pola), "Powierzchnia");
    // A name no entry has, or an alias, keeps the choice.
    UstawPoleListy(&pola, "Brak");
    UstawPoleListy(&pola, "Ludność");
    UstawPoleListy(&pola, "pow");
    EXPECT_EQ(PobierzPoleListy(&pola), "POW");
    // An entry without a field is compared and answered by its text.
    pola.Dodaj("Tekst");
    UstawPoleListy(&pola, "Tekst");
    EXPECT_EQ(PobierzPoleListy(&pola), "Tekst");
    UstawPoleListy(&pola, "DATA");
    EXPECT_EQ(pola.currentIndex(), 5);
    EXPECT_EQ(PobierzPozycjeListy(&pola), "DATA");
    // Texts are compared exactly.
    UstawPozycjeListy(&pola, "miasto");
    EXPECT_EQ(pola.currentIndex(), 5);
    UstawPozycjeListy(&pola, "Miasto");
    EXPECT_EQ(pola.currentIndex(), 4);
    // Delete clears the choice, as a user takes a value back.
    pola.show();
    QTest::keyClick(&pola, Qt::Key_Delete);
    EXPECT_EQ(pola.currentIndex(), -1);
    EXPECT_EQ(PobierzPoleListy(&pola), "");
    EXPECT_EQ(pola.WybranyObiekt(), nullptr);
}

} // namespace
