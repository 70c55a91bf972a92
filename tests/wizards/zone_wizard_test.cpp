// The drive-time zone wizard driven as a user drives it: offscreen, names
// typed, lists chosen, speeds typed into the grid, buttons clicked; the zone
// it leaves, the speeds remembered, and the layer for saved zones as
// ogrinfo reads it tell whether it works.
#include "wizards/zone_wizard.h"
#include "wizards/zone_pages.h"

#include "model/report/drive_time_zones.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/road_speeds.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/wizard_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using testsupport::ShellQuote;

using wizardtest::ZapisWarstw;

// Returns one GeoJSON line feature as text. TYP and DIR are strings and KMH is a number, so the
// shapefile gets two text fields and one numeric one. Linia("gminna", 30) runs from (30, 0) to
// (130, 50). The type goes into the JSON unescaped, so a quote or backslash in it would break the
// document that Mapa puts together.
std::string Linia(const std::string& typ, int x)
{
    return R"({"type": "Feature", "properties": {"TYP": ")" + typ + R"(", "DIR": "1", "KMH": 50},
      "geometry": {"type": "LineString", "coordinates": [[)" +
           std::to_string(x) + ", 0], [" + std::to_string(x + 100) + ", 50]]}}";
}

// Drives the wizard through real mouse and key events against a report with one polygon layer and
// two line layers. The wizard only borrows the report, the zone and the two recording vectors, so
// it has to be destroyed before them; TearDown does that explicitly, because both vectors are
// declared after k and would otherwise be destroyed first.
class KreatorStrefy : public ::testing::Test {
public:
    void SetUp() override
    {
        // Qt widgets need an application object, so this comes before anything that could create
        // one.
        uitest::EnsureApp();
        // The refusal messages quote this name, as in W raporcie "Raport", so the expected texts
        // further down depend on it.
        raport.Nazwa = "Raport";
        UstawAktualnyRaport([this] { return &raport; });
        // The three attributes here are the ones a new layer for saved zones has to repeat; the
        // ogrinfo comparison counts exactly three fields.
        gminy = Mapa("Gminy", R"({"type": "Feature", "properties": {"ID": 1, "NAZWA": "Kutno", "POW": 12.5},
          "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [400, 0], [400, 300], [0, 0]]]}})");
        // Seven roads with six distinct types: "gminna" occurs twice and counts once, while
        // "Krajowa" and "krajowa" differ only by case and count as two. "żwirowa" takes a letter
        // outside ASCII through the file and the sort.
        drogi = Mapa("Drogi", Linia("gminna", 0) + "," + Linia("Krajowa", 10) + "," + Linia("ekspresowa", 20) + "," +
                                  Linia("gminna", 30) + "," + Linia("Autostrada", 40) + "," + Linia("żwirowa", 50) +
                                  "," + Linia("krajowa", 60));
        // Its single type does not occur in "Drogi", so a speeds table left over from the other
        // layer would show at once.
        drogi2 = Mapa("Drogi2", Linia("leśna", 0));
    }
    void TearDown() override
    {
        // The wizard goes first, while the report, the zone and the vectors its handlers refer to
        // are still alive.
        k.reset();
        // The colour chooser and the current report are set outside the fixture, so they are
        // cleared here even when a test stops early at an ASSERT. The report function captures
        // this fixture and must not outlive it.
        UstawWyborKoloru(nullptr);
        UstawAktualnyRaport(nullptr);
    }

    // A shapefile layer written by ogr2ogr from the GeoJSON features.
    TWarstwaCollectionItem* Mapa(const std::string& nazwa, const std::string& obiekty)
    {
        // The shapefile's base name becomes the layer name ogrinfo knows, which is why later
        // queries can say FROM Drogi.
        const std::string json = folder.file(nazwa + ".geojson"), shp = folder.file(nazwa + ".shp");
        testsupport::WriteFile(json, R"({"type": "FeatureCollection", "features": [)" + obiekty + "]}");
        std::string err;
        // CP1250 is the encoding of the attribute table and can hold the Polish letters of the
        // road types. The check is an EXPECT because gtest's ASSERT macros return without a value
        // and cannot be used in a function that returns one.
        EXPECT_EQ(testsupport::Run("ogr2ogr -q -f 'ESRI Shapefile' -lco ENCODING=CP1250 " + ShellQuote(shp) + " " +
                                       ShellQuote(json),
                                   nullptr, &err),
                  0)
            << err;
        // The report owns the new layer and the layer takes over the data source. Type, source and
        // path are all set before Zaladuj, which loads from them.
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->SetTypWarstwy(twWarstwaPlikowa);
        auto z = std::make_unique<TMapaZrodloDanych>();
        z->SetTypZrodlaDanych(tzMapa);
        w->UstawZrodloDanych(std::move(z));
        w->UstawSciezkeWzgledna(shp);
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania) << testing::PrintToString(ui.Teksty());
        // The display names the data-source wizard gives.
        TPoleZrodlaDanychCollection* pola = w->GetZrodloDanych()->GetPola();
        // With the alias equal to the field name, the tests can pick "TYP" or "DIR" by the text a
        // list shows and expect the same string as the stored name.
        for (int i = 0; i < pola->Count(); ++i)
            pola->PobierzPole(i)->SetAlias(pola->PobierzPole(i)->GetNazwa());
        return w;
    }

    // Opens a fresh wizard on a zone the caller keeps alive. The new wizard is built before the
    // assignment destroys the previous one. Report, mode and zone are set before show, because
    // showing already enters the first page.
    void Otworz(TStrefaDojazduItems* strefa, bool edycja)
    {
        k = std::make_unique<TF_WizardStrefyDojazdu>();
        k->Raport = &raport;
        k->TrybEdycji = edycja;
        k->Strefa = strefa;
        // Only notes the name of the layer the wizard wants loaded; nothing is loaded here.
        k->ZaladujWarstwe = [this](TWarstwaCollectionItem& w) { zaladowane.push_back(w.GetNazwa()); };
        // Has to come before show: the recorder wraps the pages' enter handlers, and the first
        // page is entered while showing. It also empties the route left by an earlier wizard.
        wizardtest::NagrywajTrase(*k, trasa);
        k->show();
        QApplication::processEvents();
    }
    // The report owns the zone, so the pointer is good only until the collection is cleared or the
    // zone deleted.
    TStrefaDojazduItems* Nowa() { return raport.GetStrefyDojazdu()->DodajStrefe(); }
    // A new zone named "S" around "Gminy", on its save page.
    void DoZapisu(TStrefaDojazduItems* strefa)
    {
        // The three steps go from the name page over the method and size pages to the save page.
        // That holds only while the zone has saving switched on; otherwise the size page leads to
        // the road layer page and the check below fails.
        Otworz(strefa, false);
        Dalej();
        Nazwij("S");
        for (int i = 0; i < 3; ++i)
            Dalej();
        ASSERT_EQ(Strona(), "JvWWP_ZapiszStrefe");
    }
    TStronyStrefy& S() const { return k->StronyStrefy(); }
    void Dalej() { uitest::Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { uitest::Kliknij(k->PrzyciskWstecz()); }
    void Koniec() { uitest::Kliknij(k->PrzyciskKoniec()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    // Chooses by the exact, case-sensitive text. A failed ASSERT here or in the other helpers
    // leaves only the helper, so the test that called it carries on.
    static void WybierzTekst(QComboBox* lista, const std::string& tekst)
    {
        const int i = lista->findText(QString::fromStdString(tekst));
        ASSERT_GE(i, 0) << tekst;
        uitest::Wybierz(lista, i);
    }
    // Name page: the name typed and the layer of the zone's objects chosen.
    void Nazwij(const std::string& nazwa)
    {
        ASSERT_EQ(Strona(), "JvWWP_NazwaStrefy");
        uitest::Wpisz(k->cxTextEdit_NazwaStrefy(), nazwa);
        WybierzTekst(k->cxComboBox_Warstwa(), "Gminy");
    }
    // Reads type and speed from the table behind the grid, as text. Speeds come with a decimal
    // comma, so 55.5 reads "55,5".
    std::vector<std::pair<std::string, std::string>> Predkosci() const
    {
        std::vector<std::pair<std::string, std::string>> wiersze;
        const TTabelaPamieci& t = *S().TabelaPredkosci();
        for (int i = 0; i < t.rowCount(); ++i)
            wiersze.emplace_back(t.Wartosc(i, 0).toString().toStdString(), t.Wartosc(i, 1).toString().toStdString());
        return wiersze;
    }
    // Types into the speed cell through the editor the grid opens, as a user would. Events are
    // processed once so the editor is up, and again after Return because Qt's standard delegates
    // commit the value through the event queue; without that the table could still hold the old
    // speed.
    void WpiszPredkosc(int wiersz, const std::string& tekst)
    {
        QTableView* siatka = S().cxGrid_ParametryDrog();
        const QModelIndex i = siatka->model()->index(wiersz, 1);
        siatka->setCurrentIndex(i);
        siatka->edit(i);
        QApplication::processEvents();
        auto* edycja = qobject_cast<QLineEdit*>(siatka->indexWidget(i));
        ASSERT_NE(edycja, nullptr);
        uitest::Wpisz(edycja, tekst);
        QTest::keyClick(edycja, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Opens the data read-only, so looking at a layer cannot change it. The arguments go into a
    // command line as they are, which leaves quoting of paths to the caller.
    std::string Ogrinfo(const std::string& argumenty)
    {
        std::string out, err;
        EXPECT_EQ(testsupport::Run("ogrinfo -ro " + argumenty, &out, &err), 0) << err;
        return out;
    }

    // Takes the place of message boxes, questions, file dialogs and the settings store; tests
    // queue answers in it beforehand and read back what was shown.
    FakeUiServices ui;
    testsupport::TempDir folder;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* gminy = nullptr;
    TWarstwaCollectionItem* drogi = nullptr;
    TWarstwaCollectionItem* drogi2 = nullptr;
    std::unique_ptr<TF_WizardStrefyDojazdu> k;
    // Names of the pages entered since the last Otworz, in both directions.
    std::vector<std::string> trasa;
    std::vector<std::string> zaladowane;
};

// Every route: by distance or time, saved or not, speeds by road type or
// by a speed field; forward to Finish, back to the first page, forward
// again and finished.
TEST_F(KreatorStrefy, RoutesByMethodSavingAndSpeedSource)
{
    // Eight runs over six different routes: by distance the speed pages never appear, so wgTypu
    // changes nothing there.
    for (const bool czas : {false, true})
        for (const bool zapis : {false, true})
            for (const bool wgTypu : {true, false}) {
                SCOPED_TRACE(std::string(czas ? "time" : "distance") + (zapis ? " saved" : "") +
                             (wgTypu ? " by type" : " by speed field"));
                // The name page refuses a name another zone of the report has, so the "S1" of the
                // previous run has to go first.
                raport.GetStrefyDojazdu()->Clear();
                TStrefaDojazduItems* s = Nowa();
                Otworz(s, false);
                Dalej();
                Nazwij("S1");
                QTest::keyClicks(k->cxMemo_OpisStrefy(), "Sklepy");
                Dalej();
                ASSERT_EQ(Strona(), "JvWWP_SposobWyznaczaniaStrefy");
                // Option 1 is by time. By distance needs no click, as a new zone starts with it.
                if (czas)
                    uitest::Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(1));
                Dalej();
                ASSERT_EQ(Strona(), "JvWWP_ZawieranieWStrefie");
                // A click toggles the box, so it is made only when the present state differs from
                // the wanted one.
                if (S().cxCheckBox_ZapiszStrefe()->isChecked() != zapis)
                    uitest::Kliknij(S().cxCheckBox_ZapiszStrefe());
                Dalej();
                if (zapis) {
                    ASSERT_EQ(Strona(), "JvWWP_ZapiszStrefe");
                    WybierzTekst(S().cxComboBox_WarstwaDoZapisu(), "Gminy");
                    Dalej();
                }
                ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
                WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "DIR");
                Dalej();
                if (czas) {
                    ASSERT_EQ(Strona(), "JvWWP_ParametryDrogWyborTypPredkosc");
                    if (wgTypu) {
                        // Speeds by road type are the starting choice and need no radio button;
                        // only the speed field has to be switched to.
                        WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
                    } else {
                        uitest::Kliknij(S().rbPolePredkosci());
                        WybierzTekst(S().cxComboBox_PolePredkosci(), "KMH");
                    }
                    Dalej();
                    if (wgTypu) {
                        ASSERT_EQ(Strona(), "JvWWP_ParametryDrog");
                        Dalej();
                    }
                }
                ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(ui.Teksty());
                EXPECT_TRUE(k->PrzyciskKoniec()->isVisible());
                // A copy, because trasa goes on growing while the wizard walks back.
                std::vector<std::string> naprzod = trasa;
                while (Strona() != "JvWWP_Powitanie")
                    Wstecz();
                std::vector<std::string> oczekiwana = {"JvWWP_Powitanie", "JvWWP_NazwaStrefy",
                                                       "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie"};
                if (zapis)
                    oczekiwana.push_back("JvWWP_ZapiszStrefe");
                oczekiwana.push_back("JvWWP_WarstwaDrogi");
                if (czas) {
                    oczekiwana.push_back("JvWWP_ParametryDrogWyborTypPredkosc");
                    if (wgTypu)
                        oczekiwana.push_back("JvWWP_ParametryDrog");
                }
                oczekiwana.push_back("JvWWP_Zakonczenie");
                EXPECT_EQ(naprzod, oczekiwana);
                // Appends the way back to the expected route. It starts at the entry before the
                // last, since the final page is entered once and not again on turning round. By
                // distance without saving, six pages forward become eleven entries. Only indices
                // below the original length are read, so the growing vector does no harm.
                for (int i = static_cast<int>(oczekiwana.size()) - 2; i >= 0; --i)
                    oczekiwana.push_back(oczekiwana[size_t(i)]);
                EXPECT_EQ(trasa, oczekiwana);
                // The check inside the loop turns a page that refuses to move on into a failure;
                // without it the loop would never end.
                while (Strona() != "JvWWP_Zakonczenie" && k->PrzyciskDalej()->isEnabled()) {
                    const std::string przed = Strona();
                    Dalej();
                    ASSERT_NE(Strona(), przed) << testing::PrintToString(ui.Teksty());
                }
                uitest::Kliknij(k->cxCB_OdswiezPrzyLadowaniu());
                Koniec();
                EXPECT_EQ(k->result(), mrOk);
                EXPECT_EQ(s->Nazwa, "S1");
                EXPECT_EQ(s->NazwaWarstwy, "Gminy");
                EXPECT_EQ(s->Opis, "Sklepy");
                EXPECT_EQ(s->StrefaWyznaczanaWgOdleglosci, !czas);
                // The start size by time is 5 minutes, stored as 5 * 60 = 300 seconds; by distance
                // the 2000 metres are stored unchanged.
                EXPECT_EQ(s->Rozmiar, czas ? 300 : 2000);
                EXPECT_EQ(s->ZapiszStrefe, zapis);
                EXPECT_EQ(s->NazwaWarstwyZZapisanymiStrefami, zapis ? "Gminy" : "");
                EXPECT_EQ(s->NazwaWarstwyDrog, "Drogi");
                EXPECT_EQ(s->GetKierunkowosc()->PoleKierunkowosci, "DIR");
                EXPECT_TRUE(s->OdswiezPodczasLadowaniaRaportu);
                EXPECT_TRUE(s->OdswiezPoZakonczeniuKreatora);
                if (czas) {
                    const TParametryDrogCollection* p = s->GetParametryDrog();
                    EXPECT_EQ(p->UzywajPoleTypuDrogi, wgTypu);
                    EXPECT_EQ(wgTypu ? p->PoleTypuDrogi : p->PoleSredniejPredkosciDrogi, wgTypu ? "TYP" : "KMH");
                    // One entry for every distinct type of "Drogi"; with a speed field the
                    // collection stays empty.
                    EXPECT_EQ(p->Count(), wgTypu ? 6 : 0);
                }
                // Zones are saved into the existing "Gminy" layer here, so there is no new layer
                // to load.
                EXPECT_TRUE(zaladowane.empty());
            }
}

// The size page: what it shows of the stored size by kind and mode, and
// what it stores back.
TEST_F(KreatorStrefy, SizeShownAndStoredByKindAndMode)
{
    // A null wpisana leaves the number untouched. Sizes by time are stored in seconds and shown in
    // minutes, so a typed 12 gives 720. The mode decides about sizes of zero and below: -60 on a
    // new zone shows 5 and stores 300, while an edited zone keeps its 0 or -5.
    const struct {
        bool czas;
        bool edycja;
        double rozmiar;
        const char* etykieta;
        double pokazana;
        const char* wpisana;
        double zapisany;
    } przypadki[] = {
        {false, false, 0, "Wielkość strefy [m]:", 2000, nullptr, 2000},
        {true, false, 0, "Wielkość strefy [min]:", 5, nullptr, 300},
        {true, false, -60, "Wielkość strefy [min]:", 5, nullptr, 300},
        {false, true, 0, "Wielkość strefy [m]:", 0, nullptr, 0},
        {true, true, 0, "Wielkość strefy [min]:", 0, nullptr, 0},
        {true, false, 0, "Wielkość strefy [min]:", 5, "12", 720},
        {false, false, 1500, "Wielkość strefy [m]:", 1500, "750", 750},
        // Halves of a minute go to the even minute; untouched, the stored
        // seconds stay.
        {true, true, 750, "Wielkość strefy [min]:", 12, nullptr, 750},
        {true, true, 810, "Wielkość strefy [min]:", 14, nullptr, 810},
        {true, true, 810, "Wielkość strefy [min]:", 14, "13", 780},
        // Stored sizes no user would type are shown as they are and kept.
        {false, true, -5, "Wielkość strefy [m]:", -5, nullptr, -5},
        {false, true, 5e9, "Wielkość strefy [m]:", 5e9, nullptr, 5e9},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.czas ? "time " : "distance ") + (p.edycja ? "edit " : "add ") +
                     std::to_string(p.rozmiar) + " " + (p.wpisana ? p.wpisana : "-"));
        TStrefaDojazduItems strefa;
        // With name and layer already filled in, the name page lets the wizard pass without
        // typing.
        strefa.Nazwa = "S";
        strefa.NazwaWarstwy = "Gminy";
        strefa.StrefaWyznaczanaWgOdleglosci = !p.czas;
        strefa.Rozmiar = p.rozmiar;
        Otworz(&strefa, p.edycja);
        Dalej();
        Dalej();
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_ZawieranieWStrefie");
        EXPECT_EQ(S().EtykietaWielkosci()->text().toStdString(), p.etykieta);
        EXPECT_EQ(S().cxSpinEdit_WielkoscStrefy()->value(), p.pokazana);
        if (p.wpisana) {
            // The text goes into the spin box's inner line edit, and Tab ends the typing as a user
            // would.
            QLineEdit* e = S().cxSpinEdit_WielkoscStrefy()->findChild<QLineEdit*>();
            uitest::Wpisz(e, p.wpisana);
            QTest::keyClick(e, Qt::Key_Tab);
        }
        // Going back is enough to store the size: it is written when the page is left in either
        // direction, not only on the way forward.
        Wstecz();
        EXPECT_EQ(strefa.Rozmiar, p.zapisany);
        // The zone is a local of this loop pass, so the wizard that points to it has to be gone
        // before the pass ends.
        k.reset();
    }
}

// Drawing shows the border swatch; the fill always takes the border's
// colour from the colour dialog.
TEST_F(KreatorStrefy, BorderColourFromTheDialogIsAlsoTheFill)
{
    TStrefaDojazduItems* s = Nowa();
    // The chooser gets the present colour by reference, 255 for a new zone, and returns true to
    // accept the one it leaves there.
    UstawWyborKoloru([](std::uint32_t& kolor) {
        EXPECT_EQ(kolor, 255u);
        kolor = 0x00AA3300;
        return true;
    });
    Otworz(s, false);
    Dalej();
    Nazwij("S");
    Dalej();
    Dalej();
    // Neither swatch shows while drawing is switched off. Ticking the box brings up the border
    // swatch with its label.
    EXPECT_FALSE(S().KolorObramowania()->isVisible());
    EXPECT_FALSE(S().KolorWypelnienia()->isVisible());
    uitest::Kliknij(S().cxCheckBox_RysujStrefe());
    EXPECT_TRUE(S().KolorObramowania()->isVisible());
    EXPECT_TRUE(S().EtykietaKoloruObramowania()->isVisible());
    QTest::mouseDClick(S().KolorObramowania(), Qt::LeftButton);
    QApplication::processEvents();
    Dalej();
    EXPECT_TRUE(s->RysujStrefe);
    EXPECT_EQ(s->KolorObramowania, 0x00AA3300);
    EXPECT_EQ(s->KolorWypelnienia, 0x00AA3300);
}

// The speeds page lists the road layer's types in the order ogrinfo's
// distinct values take sorted case-insensitively, each with its remembered
// speed or 40; a speed of letters is refused; another road layer or type
// field empties the speeds; leaving the page remembers them.
TEST_F(KreatorStrefy, SpeedsOfTheRoadTypesRememberedAndRefused)
{
    // Stored before the wizard opens. Keys keep the case of the type, so the 90 of "Krajowa" does
    // not reach "krajowa", which later shows the default 40. The second value has a decimal comma,
    // to show that this form is read too.
    ui.Ustawienia[KluczPredkosci("Krajowa")] = "90";
    ui.Ustawienia[KluczPredkosci("gminna")] = "30,5";
    TStrefaDojazduItems* s = Nowa();
    // The speed pages are on the route only for a zone measured by time.
    s->StrefaWyznaczanaWgOdleglosci = false;
    DoZapisu(s);
    WybierzTekst(S().cxComboBox_WarstwaDoZapisu(), "Gminy");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
    // Only line layers carry roads.
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->findText("Gminy"), -1);
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->currentText().toStdString(), "Drogi");
    // A new zone's direction field is DIR; without one the values go grey.
    EXPECT_EQ(S().cxComboBox_PoleKierunkowosci()->currentText().toStdString(), "DIR");
    EXPECT_TRUE(S().WartosciKierunkowe()->isEnabled());
    // Delete takes the choice back, leaving the list with no entry selected.
    QTest::keyClick(S().cxComboBox_PoleKierunkowosci(), Qt::Key_Delete);
    EXPECT_FALSE(S().WartosciKierunkowe()->isEnabled());
    WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "DIR");
    EXPECT_TRUE(S().WartosciKierunkowe()->isEnabled());
    Dalej();
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    EXPECT_FALSE(S().cxComboBox_PolePredkosci()->isEnabled());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_ParametryDrog");

    // ogrinfo's distinct types, sorted without regard to case (stable, so
    // types differing only by case keep their order).
    std::vector<QString> typy;
    // The expected types come from the file through another program, not from the wizard's own
    // reading. The number 15 is the length of the text "TYP (String) = ", so substr returns just
    // the value.
    std::istringstream out(
        Ogrinfo("-q -sql \"SELECT DISTINCT TYP FROM Drogi\" " + ShellQuote(drogi->PobierzSciezkeBezwzgledna())));
    for (std::string linia; std::getline(out, linia);)
        if (const size_t at = linia.find("TYP (String) = "); at != std::string::npos)
            typy.push_back(QString::fromStdString(linia.substr(at + 15)));
    // Gives Autostrada, ekspresowa, gminna, the two spellings of krajowa, żwirowa. A plain
    // comparison would put the capitalised types first. Row 0, used below, is therefore
    // Autostrada, which has no remembered speed.
    std::stable_sort(typy.begin(), typy.end(),
                     [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
    std::vector<std::pair<std::string, std::string>> oczekiwane;
    for (const QString& t : typy)
        oczekiwane.emplace_back(t.toStdString(), t == "Krajowa" ? "90" : t == "gminna" ? "30,5" : "40");
    ASSERT_EQ(oczekiwane.size(), 6u);
    EXPECT_EQ(Predkosci(), oczekiwane);

    ui.Komunikaty.clear();
    // Letters are refused in the cell itself and the old 40 stays. An empty speed is accepted
    // there but stops the page at Next.
    WpiszPredkosc(0, "abc");
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Niepoprawna wartość \"abc\"!"});
    EXPECT_EQ(Predkosci()[0].second, "40");
    WpiszPredkosc(0, "");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_ParametryDrog");
    EXPECT_EQ(ui.Teksty(),
              std::vector<std::string>{"Wartość pola prędkość musi być określona dla każdego typu drogi!"});
    // A point is accepted and shown as a comma, while the store always gets a point: "55.5" here,
    // and the "30,5" put in at the start comes back as "30.5" once the page is left.
    WpiszPredkosc(0, "55.5");
    EXPECT_EQ(Predkosci()[0].second, "55,5");
    ui.Komunikaty.clear();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie");
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
    const TParametryDrogCollection* p = s->GetParametryDrog();
    ASSERT_EQ(p->Count(), 6);
    EXPECT_EQ(p->PobierzTypDrogi(0)->TypDrogi, oczekiwane[0].first);
    EXPECT_EQ(p->PobierzTypDrogi(0)->Predkosc, 55.5);
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci(oczekiwane[0].first)], "55.5");
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("gminna")], "30.5");
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("krajowa")], "40");
    // What the grid does not show of a road type stays with it.
    s->GetParametryDrog()->PobierzTypDrogi(2)->DrogaWMiescie = true;
    // Going back and forward writes the grid into the zone's road types a second time. The count
    // must stay at six, and the flag just set must stay on entry 2 without spreading to its
    // neighbour.
    Wstecz();
    Dalej();
    ASSERT_EQ(p->Count(), 6);
    EXPECT_TRUE(p->PobierzTypDrogi(2)->DrogaWMiescie);
    EXPECT_FALSE(p->PobierzTypDrogi(1)->DrogaWMiescie);

    // "Odśwież" builds the table again from the layer and the store.
    Wstecz();
    // The 7 is typed but the page is not left, so it never reaches the store and the refresh drops
    // it. The 55,5 in row 0 survives because leaving the page had already remembered it.
    WpiszPredkosc(1, "7");
    uitest::Kliknij(S().cxB_Odswiez());
    EXPECT_EQ(Predkosci()[0].second, "55,5");
    EXPECT_EQ(Predkosci()[1].second, oczekiwane[1].second);

    // Another road layer has its own types.
    Wstecz();
    // Two steps, over the page that chooses the type field back to the road layer.
    Wstecz();
    ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi2");
    Dalej();
    // The speeds are emptied as soon as the page with the changed layer is left, before a type
    // field is chosen for the new one.
    EXPECT_EQ(p->Count(), 0);
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    Dalej();
    EXPECT_EQ(Predkosci(), (std::vector<std::pair<std::string, std::string>>{{"leśna", "40"}}));
    // So has another type field.
    Wstecz();
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "DIR");
    Dalej();
    EXPECT_EQ(Predkosci(), (std::vector<std::pair<std::string, std::string>>{{"1", "40"}}));
}

// A type field of 100,000 distinct values: the speeds page lists them all,
// in one piece.
TEST_F(KreatorStrefy, ATypeFieldOfManyValuesGivesALongTable)
{
    constexpr int kTypy = 100'000;
    // Built in memory rather than with Mapa, so no file or ogr2ogr run is needed for a hundred
    // thousand roads.
    TWarstwaCollectionItem* siec = raport.GetWarstwy()->DodajWarstwe();
    siec->SetNazwa("Siec");
    siec->SetTypWarstwy(twWarstwaBazodanowa);
    TGIS_LayerVector* gis = siec->PobierzWarstweGIS();
    gis->AddField("TYP", gisFieldTypeString, 20, 0);
    for (int i = 0; i < kTypy; ++i) {
        TGIS_Shape* droga = gis->CreateShape(gisShapeTypeArc);
        droga->AddPart();
        droga->AddPoint(GisPoint(i, 0));
        droga->AddPoint(GisPoint(i, 1));
        // The numbers run downwards, from "t99999" on the first road to "t0" on the last, so
        // finding "t0" in row 0 proves the table is sorted and not in road order.
        droga->SetField("TYP", Variant("t" + std::to_string(kTypy - 1 - i)));
    }
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    // No file is loaded here, so the source's field is described by hand; the wizard's field lists
    // are filled from this description.
    zrodlo->SetTypZrodlaDanych(tzMapa);
    TPoleZrodlaDanychCollectionItem* typ = zrodlo->GetPola()->DodajPole();
    typ->SetNazwa("TYP");
    typ->SetAlias("TYP");
    typ->SetTypGIS(gisFieldTypeString);
    siec->UstawZrodloDanych(std::move(zrodlo));

    TStrefaDojazduItems* s = Nowa();
    // The zone brings the road layer and type field with it, so the pages need no choosing. With
    // saving off, the five steps below are method, size, road layer, type field and speeds.
    s->StrefaWyznaczanaWgOdleglosci = false;
    s->ZapiszStrefe = false;
    s->NazwaWarstwyDrog = "Siec";
    s->GetParametryDrog()->PoleTypuDrogi = "TYP";
    Otworz(s, false);
    Dalej();
    Nazwij("S");
    for (int i = 0; i < 5; ++i)
        Dalej();
    ASSERT_EQ(Strona(), "JvWWP_ParametryDrog") << testing::PrintToString(ui.Teksty());
    ASSERT_EQ((*S().TabelaPredkosci()).rowCount(), kTypy);
    EXPECT_EQ((*S().TabelaPredkosci()).Wartosc(0, 0).toString().toStdString(), "t0");
    EXPECT_EQ(S().cxGrid_ParametryDrog()->model()->rowCount(), kTypy);
}

// A new layer for the saved zones: its file proposed in the remembered
// folder, its folder made after asking, a file already there replaced only
// after asking, and the layer ogrinfo reads: polygons with the fields of
// the zone's layer.
TEST_F(KreatorStrefy, NewLayerForSavedZonesAsOgrinfoReadsIt)
{
    // Registers itself as the map manager for this scope and writes the layer's data when the
    // wizard finishes, so it has to live until the last Koniec.
    ZapisWarstw zapis;
    ui.Ustawienia["\\DialogOpenSave\\DialogZapiszStrefy"] = folder.path().string();
    TStrefaDojazduItems* s = Nowa();
    DoZapisu(s);
    EXPECT_TRUE(S().cxComboBox_WarstwaDoZapisu()->isEnabled());
    EXPECT_FALSE(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->isEnabled());
    uitest::Kliknij(S().rbNowaWarstwa());
    EXPECT_FALSE(S().cxComboBox_WarstwaDoZapisu()->isEnabled());
    EXPECT_TRUE(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->isEnabled());

    // The name of a layer of the report, then a path naming no file.
    const std::string nowyFolder = folder.file("nowe");
    // One thing is wrong in each row: first the layer name is taken while the path is good, then
    // the name is free but the path ends in "/" or "/." and names no file.
    const struct {
        const char* nazwa;
        std::string sciezka;
        const char* blad;
    } bledne[] = {
        {"Drogi", folder.file("a.shp"),
         "W raporcie \"Raport\" występuje już warstwa o nazwie \"Drogi\". Proszę zmienić nazwę warstwy."},
        {"Strefy", folder.path().string() + "/", "Proszę określić nazwę pliku do którego zostanie wykonany zapis"},
        {"Strefy", folder.path().string() + "/.", "Proszę określić nazwę pliku do którego zostanie wykonany zapis"},
    };
    for (const auto& b : bledne) {
        uitest::Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), b.nazwa);
        uitest::Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), b.sciezka);
        ui.Komunikaty.clear();
        Dalej();
        EXPECT_EQ(Strona(), "JvWWP_ZapiszStrefe");
        EXPECT_EQ(ui.Teksty(), std::vector<std::string>{b.blad});
    }

    // The ellipsis with the path emptied proposes the typed name, made
    // unique, in the remembered folder.
    testsupport::WriteFile(folder.file("Strefy.shp"), "");
    // An empty "Strefy.shp" now lies in the remembered folder, so the proposal has to step on to
    // "Strefy1.shp".
    uitest::Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), "");
    const std::string plik = nowyFolder + "/strefy.shp";
    // The answer is queued before the click, because the dialog asks for it during the click. It
    // points into a folder that does not exist yet, and that folder is remembered all the same.
    ui.OczekujDialogu(plik);
    uitest::Kliknij(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Przycisk());
    ASSERT_EQ(ui.Dialogi.size(), 1u);
    EXPECT_EQ(ui.Dialogi[0].NazwaPliku, folder.file("Strefy1.shp"));
    EXPECT_EQ(ui.Dialogi[0].Filtr, "SHP Plik mapy (*.shp)|*.shp");
    EXPECT_EQ(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Tekst(), plik);
    EXPECT_EQ(ui.Ustawienia["\\DialogOpenSave\\DialogZapiszStrefy"], nowyFolder);
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie");

    // The missing folder: refused, the window stays; then made.
    ui.OczekujPytania("Podany folder nie istnieje", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    EXPECT_FALSE(std::filesystem::exists(nowyFolder));
    EXPECT_EQ(raport.GetWarstwy()->ZnajdzWarstwe("Strefy"), nullptr);
    ui.OczekujPytania("Podany folder nie istnieje", true);
    Koniec();
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    ASSERT_FALSE(k->isVisible());
    EXPECT_EQ(k->result(), mrOk);
    const TWarstwaCollectionItem* w = raport.GetWarstwy()->ZnajdzWarstwe("Strefy");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(s->NazwaWarstwyZZapisanymiStrefami, "Strefy");
    // Exactly one load, that of the new layer, after it has joined the report.
    EXPECT_EQ(zaladowane, std::vector<std::string>{"Strefy"});
    EXPECT_EQ(w->GetTypWarstwy(), twWarstwaPlikowa);
    // The new layer takes its look from the zone: a solid fill and a border in the zone's two
    // colours.
    EXPECT_EQ(w->GetKsztalty()->GetKolor(), static_cast<TColor>(s->KolorWypelnienia));
    EXPECT_EQ(w->GetKsztalty()->GetWzor(), bsSolid);
    EXPECT_EQ(w->GetKsztalty()->GetObramowanie()->GetKolor(), static_cast<TColor>(s->KolorObramowania));
    EXPECT_EQ(w->GetKsztalty()->GetObramowanie()->GetSzerokosc(), 6);
    // ogrinfo goes by the file name, "strefy", whereas the layer in the report is called "Strefy".
    const std::string info = Ogrinfo("-so " + ShellQuote(plik) + " strefy");
    EXPECT_NE(info.find("Geometry: Polygon"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
    // The fields and their types as in the zone layer's file, texts as wide
    // as there (the kernel's table writer keeps numbers to 20 digits).
    const auto pola = [](const std::string& opis) {
        // Picks the field lines out of ogrinfo's summary: those with ": " and a bracket, without
        // "=", and not the Extent line, which has a bracket too. Text fields keep their width;
        // other types are cut before the bracket, so "POW: Real (24.15)" would become "POW: Real".
        std::vector<std::string> linie;
        std::istringstream in(opis);
        for (std::string l; std::getline(in, l);)
            if (const size_t at = l.find(" ("); l.rfind("Extent", 0) != 0 && l.find(": ") != std::string::npos &&
                                                at != std::string::npos && l.find('=') == std::string::npos)
                linie.push_back(l.find(": String") != std::string::npos ? l : l.substr(0, at));
        return linie;
    };
    const std::vector<std::string> wzor =
        pola(Ogrinfo("-so " + ShellQuote(gminy->PobierzSciezkeBezwzgledna()) + " Gminy"));
    // Two empty lists would also compare equal, so the template is first shown to have its three
    // fields.
    EXPECT_EQ(wzor.size(), 3u) << testing::PrintToString(wzor);
    EXPECT_EQ(pola(info), wzor);
}

// Writing the new layer over a file that is there asks first; No keeps the
// window and the file.
TEST_F(KreatorStrefy, AnExistingFileIsReplacedOnlyAfterAsking)
{
    ZapisWarstw zapis;
    // The target is the zone layer's own file, which holds one polygon, so replacing it can be
    // told from leaving it alone.
    const std::string plik = gminy->PobierzSciezkeBezwzgledna();
    // Checksums of geometry and attribute table are taken beforehand; after No both must be
    // unchanged.
    const std::string przed = testsupport::Md5Sum(plik);
    const std::string dbf = testsupport::Md5Sum(folder.file("Gminy.dbf"));
    TStrefaDojazduItems* s = Nowa();
    DoZapisu(s);
    uitest::Kliknij(S().rbNowaWarstwa());
    uitest::Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy");
    uitest::Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), plik);
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie");
    // The whole question is expected this time, with its carriage return; the later one gives only
    // its beginning.
    ui.OczekujPytania("Plik : " + plik + " już istnieje.\rCzy chcesz go zamienić?", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    EXPECT_EQ(raport.GetWarstwy()->ZnajdzWarstwe("Strefy"), nullptr);
    EXPECT_EQ(testsupport::Md5Sum(plik), przed);
    EXPECT_EQ(testsupport::Md5Sum(folder.file("Gminy.dbf")), dbf);
    ui.OczekujPytania("Plik : " + plik + " już istnieje.", true);
    Koniec();
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_FALSE(k->isVisible());
    EXPECT_NE(raport.GetWarstwy()->ZnajdzWarstwe("Strefy"), nullptr);
    // The one commune is gone, so the file really was written anew as an empty layer.
    EXPECT_NE(Ogrinfo("-so " + ShellQuote(plik) + " Gminy").find("Feature Count: 0"), std::string::npos);
}

TEST_F(KreatorStrefy, NameMustDifferFromTheReportsOtherZones)
{
    Nowa()->Nazwa = "Sklepy";
    // Names are compared without outer spaces but with regard to case: " Sklepy " is refused and
    // "SKLEPY" passes. When editing, the zone's own name "Sklepy" is allowed.
    const struct {
        bool edycja;
        const char* nazwa;
        bool przechodzi;
    } przypadki[] = {
        {false, "Sklepy", false}, {false, " Sklepy ", false}, {false, "SKLEPY", true},
        {true, "Sklepy", true},   {true, "Inna", true},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.edycja ? "edit '" : "add '") + p.nazwa + "'");
        std::unique_ptr<TStrefaDojazduItems> kopia;
        TStrefaDojazduItems* dodana = nullptr;
        if (p.edycja) {
            kopia = std::make_unique<TStrefaDojazduItems>();
            // Editing works on a copy while the original stays in the report, so the copy's name
            // always meets its equal there and must not be refused for it.
            KopiujWlasciwosci(raport.GetStrefyDojazdu()->PobierzStrefe(0), kopia.get());
        } else {
            dodana = Nowa();
        }
        Otworz(p.edycja ? kopia.get() : dodana, p.edycja);
        Dalej();
        Nazwij(p.nazwa);
        ui.Komunikaty.clear();
        Dalej();
        EXPECT_EQ(Strona(), p.przechodzi ? "JvWWP_SposobWyznaczaniaStrefy" : "JvWWP_NazwaStrefy");
        // The message repeats the name as typed, so the outer spaces of " Sklepy " appear in it
        // although the comparison ignores them.
        if (!p.przechodzi)
            EXPECT_EQ(ui.Teksty(), std::vector<std::string>{std::string("W raporcie \"Raport\" występuje już strefa o "
                                                                        "nazwie \"") +
                                                            p.nazwa + "\". Proszę zmienić nazwę strefy."});
        else
            EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
        // The wizard points to the copy or the added zone, so it is destroyed before either of
        // them goes.
        k.reset();
        // Removes the zone this pass added, leaving "Sklepy" as the only one for the next pass to
        // be compared with.
        if (dodana)
            raport.GetStrefyDojazdu()->Delete(dodana->GetIndex());
    }
}

} // namespace
