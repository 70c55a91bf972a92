// The drive-time zone pages bound to a zone of the report, as the zone
// wizard shows them: a new zone's size starts at 2000 m or 5 min, a stored
// one is shown as it is while editing, and the fill colour follows the
// border colour.
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "support/fake_ui_services.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "wizards/colour_swatch.h"
#include "wizards/wizard_base.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/zone_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StronyStrefyRaportu : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        UstawAktualnyRaport([this] { return &raport; });
        strefa = raport.GetStrefyDojazdu()->DodajStrefe();
    }
    void TearDown() override
    {
        kreator.reset();
        UstawAktualnyRaport(nullptr);
    }
    // A wizard of a first page and the zone pages, shown on the first.
    void Otworz(bool edycja)
    {
        kreator = std::make_unique<TGF_Wizard>();
        kreator->DodajStrone("JvWWP_Powitanie", "Witaj");
        TOpcjeStronStrefy opcje;
        opcje.StrefaRaportu = true;
        opcje.Naglowki = {"Wybór sposobu wyznaczania stref",
                          "Parametry strefy dojazdu",
                          "Zapis stref dojazdu",
                          "Warstwa dróg",
                          "Średnia prędkość",
                          "Typy dróg"};
        strony = new TStronyStrefy(
            *kreator, [this] { return strefa; }, opcje);
        strony->Zbuduj();
        strony->TrybEdycji = edycja;
        kreator->show();
        QApplication::processEvents();
    }
    void Dalej() { uitest::Kliknij(kreator->PrzyciskDalej()); }

    FakeUiServices ui;
    TRaportCollectionItem raport;
    TStrefaDojazduItems* strefa = nullptr;
    std::unique_ptr<TGF_Wizard> kreator;
    TStronyStrefy* strony = nullptr;
};

TEST_F(StronyStrefyRaportu, ANewZoneStartsAtItsDefaultSizeAndAStoredOneStays)
{
    const struct {
        bool edycja;
        bool wgCzasu;
        double rozmiar;
        int pokazany;
        const char* etykieta;
    } przypadki[] = {
        {false, false, 0, 2000, "Wielkość strefy [m]:"}, {false, true, 0, 5, "Wielkość strefy [min]:"},
        {false, true, -60, 5, "Wielkość strefy [min]:"}, {false, true, 150, 2, "Wielkość strefy [min]:"},
        {false, true, 210, 4, "Wielkość strefy [min]:"}, {true, false, 0, 0, "Wielkość strefy [m]:"},
        {true, true, 720, 12, "Wielkość strefy [min]:"},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::to_string(p.rozmiar) + (p.edycja ? " edit" : " new"));
        strefa->StrefaWyznaczanaWgOdleglosci = !p.wgCzasu;
        strefa->Rozmiar = p.rozmiar;
        Otworz(p.edycja);
        Dalej();
        ASSERT_EQ(kreator->AktywnaStrona(), strony->JvWWP_SposobWyznaczaniaStrefy());
        EXPECT_EQ(strony->cxRG_SposobWyznaczaniaStrefy()->ItemIndex(), p.wgCzasu ? 1 : 0);
        Dalej();
        ASSERT_EQ(kreator->AktywnaStrona(), strony->JvWWP_ZawieranieWStrefie());
        EXPECT_EQ(strony->EtykietaWielkosci()->text().toStdString(), p.etykieta);
        EXPECT_EQ(strony->cxSpinEdit_WielkoscStrefy()->value(), p.pokazany);
    }
    // 12 minutes are stored as 720 seconds.
    strony->cxSpinEdit_WielkoscStrefy()->setValue(12);
    uitest::Kliknij(kreator->PrzyciskWstecz());
    EXPECT_EQ(strefa->Rozmiar, 720);

    // A size the minutes only round is kept while the user leaves it; a
    // changed one is stored; a new zone's start size is stored as shown.
    strefa->Rozmiar = 2000;
    Otworz(true);
    Dalej();
    Dalej();
    EXPECT_EQ(strony->cxSpinEdit_WielkoscStrefy()->value(), 33);
    Dalej();
    EXPECT_EQ(strefa->Rozmiar, 2000);
    uitest::Kliknij(kreator->PrzyciskWstecz());
    strony->cxSpinEdit_WielkoscStrefy()->setValue(34);
    Dalej();
    EXPECT_EQ(strefa->Rozmiar, 2040);
    strefa->Rozmiar = 0;
    Otworz(false);
    Dalej();
    Dalej();
    Dalej();
    EXPECT_EQ(strefa->Rozmiar, 300);
}

TEST_F(StronyStrefyRaportu, TheFillColourFollowsTheBorderColour)
{
    UstawWyborKoloru([](std::uint32_t& kolor) {
        kolor = 0x00AA00;
        return true;
    });
    strefa->KolorWypelnienia = 0xFFFFFF;
    Otworz(false);
    Dalej();
    Dalej();
    uitest::Kliknij(strony->cxCheckBox_RysujStrefe());
    QTest::mouseDClick(strony->KolorObramowania(), Qt::LeftButton);
    uitest::Kliknij(strony->cxCheckBox_ZapiszStrefe());
    Dalej();
    UstawWyborKoloru(nullptr);
    EXPECT_EQ(kreator->AktywnaStrona(), strony->JvWWP_WarstwaDrogi());
    EXPECT_EQ(strefa->KolorObramowania, 0x00AA00);
    EXPECT_EQ(strefa->KolorWypelnienia, 0x00AA00);
    EXPECT_TRUE(strefa->RysujStrefe);
    EXPECT_FALSE(strefa->ZapiszStrefe);
    EXPECT_EQ(strefa->Rozmiar, 2000);
}

} // namespace
