// The drive-time zone commands of the main window, clicked offscreen with a
// scripted zone wizard: adding (kept on OK, removed on a cancel and on a
// wizard that raises), changing through a copy, deleting with the drawn
// outlines, computing for all or for the selected objects, and the four
// zone menus.
#include "shell/main_window.h"

#include "kernel/gdi.h"
#include "maps/drive_time_zone_outline.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "printing/print_layout.h"
#include "printing/print_pictures.h"
#include "shell/print_window.h"
#include "shell/report_tree_window.h"
#include "shell/wizard_windows.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "ui_base/base_forms.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/zone_pages.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// What the real wizard does to the zone it is given, as a script.
struct SkryptStrefy {
    int wynik = mrOk;
    bool wyjatek = false;
    std::function<void(TStrefaDojazduItems&)> zmiana;
    TStrefaDojazduItems* otrzymana = nullptr;
    TRaportCollectionItem* raport = nullptr;
    bool trybEdycji = false;
};

class KreatorStrefyTestowy : public TOknoKreatoraStrefy {
public:
    explicit KreatorStrefyTestowy(SkryptStrefy& s) : s_(s) {}
    int ShowModal() override
    {
        s_.otrzymana = Strefa;
        s_.raport = Raport;
        s_.trybEdycji = TrybEdycji;
        if (s_.zmiana)
            s_.zmiana(*Strefa);
        if (s_.wyjatek)
            throw std::runtime_error("kreator strefy przerwany");
        return s_.wynik;
    }

private:
    SkryptStrefy& s_;
};

QStringList Pozycje(QMenu* menu)
{
    QStringList teksty;
    for (QAction* a : menu->actions())
        teksty << a->text();
    return teksty;
}

int LiczbaKsztaltow(TGIS_LayerVector* layer)
{
    int n = 0;
    for (TGIS_Shape* s = layer->FindFirst(GisMaxExtent()); s; s = layer->FindNext())
        ++n;
    return n;
}

class ZoneActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        okno_ = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
        okno_->resize(1000, 700);
        okno_->show();
        // The sample report: countries, cities and the links between them.
        const std::string cel = dir_.file("europa.gvr");
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename());
        fs::rename(dir_.file("sample.gvr"), cel);
        okno_->OtworzPlik(cel);
        ASSERT_EQ(okno_->Raporty()->Count(), 1);
        raport_ = okno_->Raporty()->PobierzRaport(0);
        miasta_ = raport_->GetWarstwy()->ZnajdzWarstwe("Miasta");
        drogi_ = raport_->GetWarstwy()->ZnajdzWarstwe("Połączenia");
        ASSERT_NE(miasta_, nullptr);
        ASSERT_NE(drogi_, nullptr);
        TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
        fabryka.KreatorStrefy = [this](QWidget*) { return std::make_unique<KreatorStrefyTestowy>(s_); };
        zamiana_ = std::make_unique<TZamianaFabrykiOkien>(std::move(fabryka));
        // The window's and the map's receivers, as (its flag, code).
        for (auto [slot, flaga] :
             {std::pair{&okno_->Komunikaty().OdbiorcaOknaGlownego, 2}, std::pair{&okno_->Komunikaty().OdbiorcaMapy, 8}})
            *slot = [this, flaga = flaga, stary = *slot](std::uint8_t kod) {
                posty_.push_back({flaga, kod});
                if (stary)
                    stary(kod);
            };
    }
    void TearDown() override
    {
        zamiana_.reset();
        okno_.reset();
        SetProgramFolder("");
    }

    // A zone of the cities along the links, drawn and not saved.
    TStrefaDojazduItems* Strefa(const std::string& nazwa, const std::string& warstwa)
    {
        TStrefaDojazduItems* z = raport_->GetStrefyDojazdu()->DodajStrefe();
        z->Nazwa = nazwa;
        z->Opis = "opis " + nazwa;
        z->NazwaWarstwy = warstwa;
        z->NazwaWarstwyDrog = drogi_->GetNazwa();
        z->ZapiszStrefe = false;
        z->RysujStrefe = true;
        z->Rozmiar = 300000;
        return z;
    }
    void Kliknij(const char* nazwa)
    {
        QAction* akcja = okno_->Akcja(nazwa);
        ASSERT_NE(akcja, nullptr) << nazwa;
        akcja->setVisible(true);
        akcja->setEnabled(true);
        akcja->trigger();
    }
    QMenu* Menu(const char* element) { return okno_->MenuWstazki(element); }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
    SkryptStrefy s_;
    std::unique_ptr<TZamianaFabrykiOkien> zamiana_;
    std::vector<std::pair<int, int>> posty_;
    TRaportCollectionItem* raport_ = nullptr;
    TWarstwaCollectionItem* miasta_ = nullptr;
    TWarstwaCollectionItem* drogi_ = nullptr;
};

} // namespace

TEST_F(ZoneActions, AddingKeepsTheZoneOnlyWhenTheWizardFinishes)
{
    TStrefaDojazduCollection* strefy = raport_->GetStrefyDojazdu();
    // Cancelled and raising: the zone the wizard got is gone again.
    s_.zmiana = [](TStrefaDojazduItems& z) { z.Nazwa = "W połowie"; };
    s_.wynik = mrCancel;
    Kliknij("A_DodajStrefe");
    EXPECT_EQ(s_.raport, raport_);
    EXPECT_FALSE(s_.trybEdycji);
    EXPECT_EQ(strefy->Count(), 0);
    s_.wynik = mrOk;
    s_.wyjatek = true;
    Kliknij("A_DodajStrefe");
    EXPECT_EQ(strefy->Count(), 0);
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, "kreator strefy przerwany");
    EXPECT_TRUE(posty_.empty());

    // Finished without the computation: kept, listed, posted 14/0.
    s_.wyjatek = false;
    s_.zmiana = [this](TStrefaDojazduItems& z) {
        z.Nazwa = "Dojazd";
        z.Opis = "dziesięć minut";
        z.NazwaWarstwy = miasta_->GetNazwa();
        z.NazwaWarstwyDrog = drogi_->GetNazwa();
        z.ZapiszStrefe = false;
        z.RysujStrefe = true;
        z.Rozmiar = 300000;
        z.OdswiezPoZakonczeniuKreatora = false;
    };
    Kliknij("A_DodajStrefe");
    ASSERT_EQ(strefy->Count(), 1);
    EXPECT_EQ(strefy->PobierzStrefe(0), s_.otrzymana);
    EXPECT_EQ(LiczbaKsztaltow(raport_->GetWarstwaWlasna()), 0);
    EXPECT_EQ(Pozycje(Menu("dxBarButton_ZmienStrefe")), QStringList{"Dojazd"});
    EXPECT_EQ(Menu("dxBarButton_ZmienStrefe")->actions().at(0)->toolTip(), "dziesięć minut");
    // 14/0: the window and the map hear it once.
    EXPECT_EQ(std::count(posty_.begin(), posty_.end(), std::pair{2, 0}), 1);
    EXPECT_EQ(std::count(posty_.begin(), posty_.end(), std::pair{8, 0}), 1);

    // Finished with the computation: the zones of all cities drawn.
    auto zmiana = s_.zmiana;
    s_.zmiana = [zmiana](TStrefaDojazduItems& z) {
        zmiana(z);
        z.Nazwa = "Policzona";
        z.OdswiezPoZakonczeniuKreatora = true;
    };
    Kliknij("A_DodajStrefe");
    ASSERT_EQ(strefy->Count(), 2);
    EXPECT_GT(strefy->PobierzStrefe(1)->LiczbaWyznaczonychStref(), 0u);
    EXPECT_EQ(LiczbaKsztaltow(raport_->GetWarstwaWlasna()), int(strefy->PobierzStrefe(1)->LiczbaWyznaczonychStref()));
    EXPECT_EQ(Pozycje(Menu("dxBarButton_WyznaczStrefeWszystkie")), (QStringList{"Dojazd", "Policzona"}));
}

TEST_F(ZoneActions, ChangingGoesThroughACopyAndDeletingTakesTheOutlines)
{
    TStrefaDojazduItems* strefa = Strefa("Dojazd", miasta_->GetNazwa());
    okno_->OdswiezMenuStref();
    ASSERT_EQ(Pozycje(Menu("dxBarButton_ZmienStrefe")), QStringList{"Dojazd"});

    // Cancelled: the zone as it was although the wizard wrote into its copy.
    s_.wynik = mrCancel;
    s_.zmiana = [](TStrefaDojazduItems& z) { z.Nazwa = "Zmieniona"; };
    Menu("dxBarButton_ZmienStrefe")->actions().at(0)->trigger();
    EXPECT_TRUE(s_.trybEdycji);
    EXPECT_NE(s_.otrzymana, strefa);
    EXPECT_EQ(strefa->Nazwa, "Dojazd");

    // OK: the copy's values go back, the menus follow and the zone is
    // computed (its choice is on by default).
    s_.wynik = mrOk;
    Menu("dxBarButton_ZmienStrefe")->actions().at(0)->trigger();
    EXPECT_EQ(strefa->Nazwa, "Zmieniona");
    EXPECT_EQ(strefa->NazwaWarstwyDrog, drogi_->GetNazwa());
    EXPECT_EQ(Pozycje(Menu("dxBarButton_UsunStrefe")), QStringList{"Zmieniona"});
    ASSERT_GT(strefa->LiczbaWyznaczonychStref(), 0u);
    EXPECT_GT(LiczbaKsztaltow(raport_->GetWarstwaWlasna()), 0);
    EXPECT_EQ(std::count(posty_.begin(), posty_.end(), std::pair{2, 0}), 1);

    // Deleted: no question, its outlines gone, 8/0 posted, menus emptied.
    posty_.clear();
    QAction* usun = Menu("dxBarButton_UsunStrefe")->actions().at(0);
    usun->trigger();
    EXPECT_EQ(raport_->GetStrefyDojazdu()->Count(), 0);
    EXPECT_EQ(LiczbaKsztaltow(raport_->GetWarstwaWlasna()), 0);
    EXPECT_TRUE(Menu("dxBarButton_UsunStrefe")->actions().isEmpty());
    // 8/0: the map only.
    EXPECT_EQ(posty_, (std::vector<std::pair<int, int>>{{8, 0}}));
    // The item of the deleted zone, clicked again, does nothing.
    posty_.clear();
    usun->trigger();
    EXPECT_TRUE(posty_.empty());
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
}

TEST_F(ZoneActions, AZoneGoneWhileItsWizardIsOpenOrOfAnotherReportIsLeftAlone)
{
    TStrefaDojazduCollection* strefy = raport_->GetStrefyDojazdu();
    Strefa("Dojazd", miasta_->GetNazwa());
    okno_->OdswiezMenuStref();
    // Something deletes the zone while its wizard is open; OK then changes
    // and computes nothing (the zone's memory is gone).
    s_.wynik = mrOk;
    s_.zmiana = [strefy](TStrefaDojazduItems&) { strefy->Delete(0); };
    Menu("dxBarButton_ZmienStrefe")->actions().at(0)->trigger();
    EXPECT_EQ(strefy->Count(), 0);
    EXPECT_TRUE(posty_.empty());
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();

    // The same for a new zone: nothing is left, nothing computed.
    s_.zmiana = [strefy](TStrefaDojazduItems& z) {
        z.OdswiezPoZakonczeniuKreatora = true;
        strefy->Delete(strefy->Count() - 1);
    };
    Kliknij("A_DodajStrefe");
    EXPECT_EQ(strefy->Count(), 0);
    EXPECT_EQ(std::count(posty_.begin(), posty_.end(), std::pair{2, 0}), 0);
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();

    // A live zone of a report that is not the current one: its commands do
    // nothing (its layers are not the ones on the map).
    TRaportCollectionItem* inny = okno_->Raporty()->DodajRaport();
    TStrefaDojazduItems* obca = inny->GetStrefyDojazdu()->DodajStrefe();
    obca->NazwaWarstwy = "Brak";
    okno_->WyznaczStrefyWszystkichClick(obca);
    okno_->UsunStrefeClick(obca);
    EXPECT_EQ(inny->GetStrefyDojazdu()->Count(), 1);
    EXPECT_TRUE(posty_.empty());
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
}

TEST_F(ZoneActions, SelectedObjectsOfTheZonesLayerOrTheRefusal)
{
    TStrefaDojazduItems* miast = Strefa("Miast", miasta_->GetNazwa());
    Strefa("Krajów", raport_->GetWarstwy()->PobierzWarstwe(0)->GetNazwa());
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(miasta_);
    okno_->OdswiezMenuStref();
    EXPECT_EQ(Pozycje(Menu("dxBarButton_WyznaczStrefeWszystkie")), (QStringList{"Miast", "Krajów"}));
    ASSERT_EQ(Pozycje(Menu("dxBarButton_WyznaczStrefeZaznaczone")), QStringList{"Miast"});

    const std::string odmowa = "Wyznaczenia strefy dojazdu o nazwie: \"Miast\" dla obiektów zaznaczonych, wymaga "
                               "zaznaczenia przynajmniej jednego obiektu z warstwy \"" +
                               miasta_->GetNazwa() + "\"";
    // Nothing selected: refused.
    QAction* zaznaczone = Menu("dxBarButton_WyznaczStrefeZaznaczone")->actions().at(0);
    zaznaczone->trigger();
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, odmowa);
    EXPECT_EQ(miast->LiczbaWyznaczonychStref(), 0u);

    // Two cities selected: their two zones.
    TGIS_LayerVector* gis = miasta_->PobierzWarstweGIS();
    TGIS_Shape* pierwszy = gis->FindFirst(GisMaxExtent());
    ASSERT_NE(pierwszy, nullptr);
    const int32_t a = pierwszy->Uid;
    TGIS_Shape* drugi = gis->FindNext();
    ASSERT_NE(drugi, nullptr);
    okno_->ManagerMapy()->Zaznaczenie.Add(a);
    okno_->ManagerMapy()->Zaznaczenie.Add(drugi->Uid);
    posty_.clear();
    zaznaczone->trigger();
    EXPECT_EQ(ui_.Komunikaty.size(), 1u) << ui_.Teksty().back();
    EXPECT_EQ(miast->LiczbaWyznaczonychStref(), 2u);
    EXPECT_EQ(posty_, (std::vector<std::pair<int, int>>{{8, 0}}));

    // Another layer current: refused, the menu keeps the zone clicked.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(drogi_);
    zaznaczone->trigger();
    ASSERT_EQ(ui_.Komunikaty.size(), 2u);
    EXPECT_EQ(ui_.Komunikaty[1].Tekst, odmowa);

    // For all: every city, whatever is selected.
    Menu("dxBarButton_WyznaczStrefeWszystkie")->actions().at(0)->trigger();
    EXPECT_EQ(miast->LiczbaWyznaczonychStref(), size_t(LiczbaKsztaltow(gis)));
}

TEST_F(ZoneActions, WithoutAReportTheMenusAreEmptiedAndTheNetworkIsTheWindows)
{
    Strefa("Dojazd", miasta_->GetNazwa());
    okno_->OdswiezMenuStref();
    ASSERT_EQ(Pozycje(Menu("dxBarButton_ZmienStrefe")), QStringList{"Dojazd"});
    Menu("dxBarButton_WyznaczStrefeWszystkie")->actions().at(0)->trigger();
    // The window installed the one network; closing the report drops it
    // before the road layer goes.
    auto* obrysy = dynamic_cast<TObrysyStrefSieci*>(PobierzObrysyStref());
    ASSERT_NE(obrysy, nullptr);
    EXPECT_TRUE(obrysy->Siec().Zbudowana());
    ui_.OczekujPytania("", false);
    Kliknij("A_RaportZamknij");
    ASSERT_EQ(okno_->Raporty()->Count(), 0);
    EXPECT_FALSE(obrysy->Siec().Zbudowana());
    okno_->OdswiezMenuStref();
    for (const char* menu : {"dxBarButton_ZmienStrefe", "dxBarButton_UsunStrefe", "dxBarButton_WyznaczStrefeWszystkie",
                             "dxBarButton_WyznaczStrefeZaznaczone"})
        EXPECT_TRUE(Menu(menu)->actions().isEmpty()) << menu;
}

namespace {

// Pixels of the zones' red and pixels that are not the background.
struct Piksele {
    int Czerwone = 0;
    int Zajete = 0;
    int Wszystkie = 0;
};

Piksele Policz(const QImage& obraz, QColor tlo)
{
    Piksele p;
    const QImage rgb = obraz.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            p.Czerwone += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            p.Zajete += c != tlo;
            ++p.Wszystkie;
        }
    return p;
}

} // namespace

// The sample in degrees: a zone of 600 km around each city, saved into a
// new layer and drawn. Warsaw's reaches Berlin (about 520 km along its
// road) and not Lisbon (2,760 km); the map and the printed map keep their
// extent and show the countries; deleting the zones' layer takes the
// drawn outlines off both.
TEST_F(ZoneActions, ZonesOfTheSampleInDegreesAreKilometresOnTheGround)
{
    TGEVRA_ViewerWnd* mapa = okno_->MainGISViewer();
    mapa->SetIncrementalPaint(false);
    const QColor tlo = GisQColor(raport_->KolorTla);
    const TGIS_Extent widok = mapa->GetVisibleExtent();
    const Piksele przed = Policz(mapa->grab().toImage(), tlo);
    ASSERT_GT(przed.Zajete, przed.Wszystkie / 5);
    // The printed map: the report's map around the cities, as on screen.
    const auto wydruk = [&](const char* kiedy) {
        SCOPED_TRACE(kiedy);
        const fs::path szablony = fs::path(dir_.file("program")) / "Szablony";
        if (!fs::exists(szablony))
            fs::copy(testsupport::SourcePath("data/Szablony"), szablony, fs::copy_options::recursive);
        fs::create_directories(KatalogTymczasowyWydruku());
        TF_Wydruk okno;
        EXPECT_TRUE(okno.Utworzone());
        okno.UstawSzablon("mapa_1x1_pion.html");
        okno.Raport = raport_;
        okno.Warstwa = miasta_;
        okno.OknoMapy = mapa;
        okno.WspolczynnikPowiekszenia = 1;
        okno.show();
        okno.Renderuj();
        Piksele p;
        EXPECT_GT(okno.ObiektyWydruku().Mapy->Count(), 0);
        for (int i = 0; i < okno.ObiektyWydruku().Mapy->Count(); ++i) {
            const QImage obraz = QImage::fromData(okno.ObiektyWydruku().Mapy->Items(i)->Strumien);
            EXPECT_FALSE(obraz.isNull());
            const Piksele q = Policz(obraz, tlo);
            p.Czerwone += q.Czerwone;
            p.Zajete += q.Zajete;
            p.Wszystkie += q.Wszystkie;
        }
        return p;
    };
    const Piksele drukPrzed = wydruk("printed before the zones");

    s_.zmiana = [this](TStrefaDojazduItems& z) {
        z.Nazwa = "600 km";
        z.NazwaWarstwy = miasta_->GetNazwa();
        z.NazwaWarstwyDrog = drogi_->GetNazwa();
        z.Rozmiar = 600000;
        z.RysujStrefe = true;
        z.ZapiszStrefe = true;
        z.KolorObramowania = z.KolorWypelnienia = 255;
        TWarstwaZapisanychStref opis;
        opis.Nazwa = "Strefy 600 km";
        opis.Sciezka = dir_.file("strefy600.shp");
        opis.WzorPol = miasta_;
        opis.WarstwaDrog = drogi_;
        opis.KolorWypelnienia = z.KolorWypelnienia;
        opis.KolorObramowania = z.KolorObramowania;
        opis.ZaladujWarstwe = [this](TWarstwaCollectionItem& w) { okno_->ManagerMapy()->ZaladujWarstwe(&w, true); };
        const TWarstwaCollectionItem* nowa = UtworzWarstweZapisanychStref(*raport_, opis);
        ASSERT_NE(nowa, nullptr);
        z.NazwaWarstwyZZapisanymiStrefami = nowa->GetNazwa();
    };
    Kliknij("A_DodajStrefe");
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
    ASSERT_EQ(raport_->GetStrefyDojazdu()->Count(), 1);
    TWarstwaCollectionItem* strefy = raport_->GetWarstwy()->ZnajdzWarstwe("Strefy 600 km");
    ASSERT_NE(strefy, nullptr);

    // Warsaw's saved zone against the capitals, judged by shapely.
    TGIS_LayerVector* zapisane = strefy->PobierzWarstweGIS();
    std::string wkt;
    int ile = 0;
    for (TGIS_Shape* s = zapisane->FindFirst(GisMaxExtent()); s; s = zapisane->FindNext()) {
        ++ile;
        const TGIS_Extent e = s->GetExtent();
        // Kilometres, not degrees: every zone stays within Europe's reach.
        EXPECT_GT(e.XMin, -60);
        EXPECT_LT(e.XMax, 90);
        EXPECT_GT(e.YMin, 0);
        EXPECT_LT(e.YMax, 90);
        if (s->GetField("NAZWA").AsString() == "Warsaw")
            wkt = s->ExportToWKT();
    }
    EXPECT_EQ(ile, LiczbaKsztaltow(miasta_->PobierzWarstweGIS()));
    ASSERT_FALSE(wkt.empty());
    testsupport::WriteFile(dir_.file("warszawa.wkt"), wkt);
    std::string wynik, bledy;
    ASSERT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c \"import sys; from shapely import wkt; from shapely.geometry import Point; "
                                   "g = wkt.loads(open(sys.argv[1]).read()); "
                                   "print(g.contains(Point(13.40, 52.52)), g.contains(Point(-9.14, 38.72)))\" " +
                                   testsupport::ShellQuote(dir_.file("warszawa.wkt")),
                               &wynik, &bledy),
              0)
        << bledy;
    EXPECT_EQ(wynik, "True False\n");

    // Other programs read the new files as they read the sample's own:
    // pyshp in the code page the .cpg names (the cities' CP1250, where
    // "Chişinău" is two bytes shorter than in UTF-8), pyproj the .prj. The
    // zones' own set, then a copy the zones are exported to, which takes
    // both from the set it is made from.
    {
        TGIS_LayerSHP kopia;
        kopia.Path = dir_.file("kopia.shp");
        kopia.ImportLayer(zapisane, GisMaxExtent(), false, {}, gisShapeTypeNone);
    }
    for (const char* zbior : {"strefy600", "kopia"}) {
        SCOPED_TRACE(zbior);
        ASSERT_EQ(testsupport::Run(testsupport::Python() +
                                       " -c \"import sys, shapefile, pyproj; b = sys.argv[1]; "
                                       "cpg = open(b + '.cpg').read().strip(); "
                                       "r = shapefile.Reader(b, encoding='cp' + cpg if cpg.isdigit() else cpg); "
                                       "names = [x['NAZWA'] for x in r.records()]; "
                                       "crs = pyproj.CRS.from_wkt(open(b + '.prj').read()); "
                                       "print(cpg, len(names), 'Chişinău' in names, crs.is_geographic, "
                                       "crs.ellipsoid.name)\" " +
                                       testsupport::ShellQuote(dir_.file(zbior)),
                                   &wynik, &bledy),
                  0)
            << bledy;
        // The zones' own set holds no shape until the report is saved.
        EXPECT_EQ(wynik, zbior == std::string("kopia") ? "1250 " + std::to_string(ile) + " True True WGS 84\n"
                                                       : "1250 0 False True WGS 84\n");
    }

    // The map keeps its view and its countries.
    const auto sprawdzMape = [&](const char* kiedy) {
        SCOPED_TRACE(kiedy);
        const TGIS_Extent teraz = mapa->GetVisibleExtent();
        EXPECT_NEAR(teraz.XMin, widok.XMin, 1e-6);
        EXPECT_NEAR(teraz.XMax, widok.XMax, 1e-6);
        return Policz(mapa->grab().toImage(), tlo);
    };
    const Piksele zeStrefami = sprawdzMape("with the zones");
    EXPECT_GT(zeStrefami.Czerwone, przed.Czerwone + 1000);
    EXPECT_LT(zeStrefami.Czerwone, zeStrefami.Wszystkie / 2);
    EXPECT_GT(zeStrefami.Zajete, zeStrefami.Wszystkie / 5);

    const Piksele drukZe = wydruk("printed with the zones");
    EXPECT_GT(drukZe.Czerwone, drukPrzed.Czerwone + 100);
    EXPECT_LT(drukZe.Czerwone, drukZe.Wszystkie / 2);
    EXPECT_GT(drukZe.Zajete, drukZe.Wszystkie / 5);

    // The zones' layer deleted: its outlines leave the map and the print.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(strefy);
    ui_.OczekujPytania("Czy na pewno chcesz usunąć warstwę \"Strefy 600 km\" ?", true);
    ui_.OczekujPytania("została zmodyfikowana", false);
    Kliknij("A_UsunWarstwe");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    ASSERT_EQ(raport_->GetWarstwy()->ZnajdzWarstwe("Strefy 600 km"), nullptr);
    EXPECT_EQ(LiczbaKsztaltow(raport_->GetWarstwaWlasna()), 0);
    EXPECT_EQ(raport_->GetStrefyDojazdu()->PobierzStrefe(0)->LiczbaWyznaczonychStref(), 0u);
    const Piksele poUsunieciu = sprawdzMape("after deleting the zones' layer");
    EXPECT_EQ(poUsunieciu.Czerwone, przed.Czerwone);
    const Piksele drukPo = wydruk("printed after deleting the zones' layer");
    EXPECT_EQ(drukPo.Czerwone, drukPrzed.Czerwone);
}
