// The road types of a drive-time zone and their remembered speeds.
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "wizards/road_speeds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Fixture around one report and one drive-time zone. Drogi adds an in-memory road layer and points
// the zone at it by layer name and field name; Zbuduj then runs ZbudujTypyDrog and returns type
// and speed pairs in list order. Settings written during a test stay in ui, so a second Zbuduj
// sees the speeds remembered since the first.
class TypyDrogTest : public ::testing::Test {
protected:
    // A road layer whose field TYP holds the values given.
    void Drogi(const std::vector<Variant>& typy)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa("Drogi");
        w->SetTypWarstwy(twWarstwaBazodanowa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(tzBazaDanych);
        std::vector<std::vector<Variant>> wiersze;
        for (const Variant& t : typy)
            wiersze.push_back({t});
        z->UstawDane({{"TYP", gisFieldTypeString}}, std::move(wiersze));
        z->OdczytajPola();
        // The raw pointer is taken before the move, because the layer owns the source afterwards
        // and ZbudujObiekty is called only once the source is attached.
        TTestoweZrodloDanych* zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        zrodlo->ZbudujObiekty();
        strefa.NazwaWarstwyDrog = "Drogi";
        strefa.GetParametryDrog()->PoleTypuDrogi = "TYP";
    }
    std::vector<std::pair<std::string, double>> Zbuduj()
    {
        // ZbudujTypyDrog keeps types already built, so without this a second call would return the
        // old list and its old speeds.
        strefa.GetParametryDrog()->Clear();
        ZbudujTypyDrog(strefa, raport);
        std::vector<std::pair<std::string, double>> out;
        for (int i = 0; i < strefa.GetParametryDrog()->Count(); ++i)
            out.push_back({strefa.GetParametryDrog()->PobierzTypDrogi(i)->TypDrogi,
                           strefa.GetParametryDrog()->PobierzTypDrogi(i)->Predkosc});
        return out;
    }

    FakeUiServices ui;
    TRaportCollectionItem raport;
    TStrefaDojazduItems strefa;
};

using Lista = std::vector<std::pair<std::string, double>>;

TEST_F(TypyDrogTest, DistinctTypesInPolishOrderWithTheirRememberedSpeeds)
{
    // Ten rows give eight types: the second "10" and the Null fall out, while "Las" and "las" stay
    // two types.
    Drogi({Variant("22"), Variant("10"), Variant("12"), Variant("10"), Variant(), Variant("żwir"), Variant("Las"),
           Variant("łąka"), Variant("las"), Variant("Asfalt")});
    EXPECT_EQ(
        Zbuduj(),
        (Lista{
            {"10", 40}, {"12", 40}, {"22", 40}, {"Asfalt", 40}, {"Las", 40}, {"las", 40}, {"łąka", 40}, {"żwir", 40}}));
    // A speed given once is proposed the next time; garbage reads as 40,
    // either separator as a number.
    ZapamietajPredkosc("10", 90);
    ZapamietajPredkosc("łąka", 12.5);
    // Written past ZapamietajPredkosc, so that the reader meets a text that is no number and a
    // decimal comma.
    ui.ZapiszUstawienie(KluczPredkosci("22"), "abc");
    ui.ZapiszUstawienie(KluczPredkosci("12"), "55,5");
    const Lista drugi = Zbuduj();
    EXPECT_EQ(drugi[0], (std::pair<std::string, double>{"10", 90}));
    EXPECT_EQ(drugi[1], (std::pair<std::string, double>{"12", 55.5}));
    EXPECT_EQ(drugi[2], (std::pair<std::string, double>{"22", 40}));
    EXPECT_EQ(drugi[6], (std::pair<std::string, double>{"łąka", 12.5}));
    // The key is spelled out here to pin where speeds are stored; the value is text, 90 without
    // decimals and 12.5 with a point.
    EXPECT_EQ(ui.Ustawienia.at("\\WizardOpracPola\\TypDrogi10"), "90");
    EXPECT_EQ(ui.Ustawienia.at(KluczPredkosci("łąka")), "12.5");
    // Types already built are kept.
    strefa.GetParametryDrog()->PobierzTypDrogi(0)->Predkosc = 7;
    // Called directly, since Zbuduj would clear the list first. The 7 differs from the remembered
    // 90, so a rebuild would show.
    ZbudujTypyDrog(strefa, raport);
    EXPECT_EQ(strefa.GetParametryDrog()->PobierzTypDrogi(0)->Predkosc, 7);
}

TEST_F(TypyDrogTest, AMissingRoadLayerGivesNoTypes)
{
    strefa.NazwaWarstwyDrog = "Nie ma";
    EXPECT_TRUE(Zbuduj().empty());
}

// Road-type text never makes sub-keys or breaks the settings store, and two
// types never share a key.
TEST(KluczPredkosci, PlainTypesKeepTheirKeyOthersAreEscaped)
{
    // An escape is a percent sign and two hex digits. The percent sign is escaped too: otherwise
    // type "a/b" and type "a%2Fb" would share a key. A space is escaped only at the ends, as
    // "droga krajowa" shows.
    const std::pair<std::string, std::string> przypadki[] = {
        {"10", "10"},
        {"droga krajowa", "droga krajowa"},
        {"żwir", "żwir"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"x=y", "x%3Dy"},
        {"50%", "50%25"},
        {"50%25", "50%2525"},
        {"tab\there", "tab%09here"},
        {"nowa\nlinia", "nowa%0Alinia"},
        {" brzeg ", "%20brzeg%20"},
    };
    std::set<std::string> klucze;
    for (const auto& [typ, koniec] : przypadki) {
        EXPECT_EQ(KluczPredkosci(typ), "\\WizardOpracPola\\TypDrogi" + koniec) << typ;
        klucze.insert(KluczPredkosci(typ));
    }
    // The set drops duplicates, so its size reaches the number of cases only when no two types got
    // the same key.
    EXPECT_EQ(klucze.size(), std::size(przypadki));
}

} // namespace
