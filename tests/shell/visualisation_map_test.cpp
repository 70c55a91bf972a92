// What the map shows of a visualisation made with the real wizard in the
// real main window: pies, bars, ranges and point sizes painted on the map
// and judged pixel by pixel against values computed here from the fixture's
// own numbers, with the legend window beside them; a layer added to a new
// report through the data-source wizard; described routes at three zooms.
#include "shell/main_window.h"

#include "kernel/chart_drawing.h"
#include "kernel/gdi.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/overlay_manager.h"
#include "mapview/route_overlay.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "platform/program_folder.h"
#include "shell/layer_manager_frame.h"
#include "shell/legend_window.h"
#include "shell/navigator_window.h"
#include "shell/print_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "printing/image_export_dialog.h"
#include "support/ui/modal_windows.h"
#include "shell/layer_manager_frame.h"
#include "shell/report_tree_window.h"
#include "shell/side_bar.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "support/ui/main_window.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "wizards/data_source_file_pages.h"
#include "wizards/data_source_wizard.h"
#include "wizards/field_wizard.h"
#include "wizards/thematic_map_pages.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <queue>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture's three squares, 1000 m a side in metres far from the origin,
// and their numbers: two series (A, B), a size (V), texts that are no
// numbers (NAZWA, ISO), a population (L).
struct Kwadrat {
    double x, y; // lower left corner
    double a, b, v;
    const char* nazwa;
    long long l; // a population: numbers too long for one legend line
};
constexpr double kBok = 1000;
const Kwadrat kKwadraty[] = {
    {500000, 5600000, 1, 1, 10, "Pierwszy", 6975761},
    {503000, 5600000, 1, 3, 20, "Drugi", 38000000},
    {506000, 5600000, 2, 1, 40, "Trzeci", 144373535},
};
// The point layer's places: the squares' middles, each a little higher than
// the one before, so that the points do not lie on one line (an extent of
// no height is shown at a zoom of 1).
double PunktY(const Kwadrat& k) { return k.y + kBok / 2 + (k.x - kKwadraty[0].x) / 10; }

// The squares' fill: the map's own colour under the charts.
constexpr TColor kKolorKwadratow = 0xC0C0C0;
// The first three default colours of a range map.
constexpr TColor kKoloryPrzedzialow[] = {0xC8E8FE, 0x9ED4FD, 0x84BBFD};

// Fields in list order after the empty entry: NAZWA, ISO, A, B, V, L;
// the series lists offer the numbers only.
enum Pole : int { pNazwa = 1, pIso, pA, pB, pV, pL };

QColor Kolor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

bool Bliski(const QColor& a, const QColor& b, int tolerancja = 12)
{
    return std::abs(a.red() - b.red()) <= tolerancja && std::abs(a.green() - b.green()) <= tolerancja &&
           std::abs(a.blue() - b.blue()) <= tolerancja;
}

std::string Nazwa(const QColor& c) { return c.name().toStdString(); }

class MapaWizualizacji : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        ZapiszKwadraty();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    void ZapiszKwadraty()
    {
        std::string py = "import shapefile, sys\n"
                         "w = shapefile.Writer(sys.argv[1] + '/obszary', shapeType=shapefile.POLYGON, "
                         "encoding='cp1250')\n"
                         "w.field('NAZWA', 'C', 20)\nw.field('ISO', 'C', 3)\nw.field('A', 'N', 10, 0)\n"
                         "w.field('B', 'N', 10, 0)\nw.field('V', 'N', 12, 2)\nw.field('L', 'N', 12, 0)\n";
        for (const Kwadrat& k : kKwadraty) {
            const std::string x0 = std::to_string(k.x), y0 = std::to_string(k.y),
                              x1 = std::to_string(k.x + kBok), y1 = std::to_string(k.y + kBok);
            py += "w.poly([[[" + x0 + "," + y0 + "],[" + x0 + "," + y1 + "],[" + x1 + "," + y1 + "],[" + x1 + "," +
                  y0 + "],[" + x0 + "," + y0 + "]]])\n";
            py += "w.record('" + std::string(k.nazwa) + "', 'PL', " + std::to_string(int(k.a)) + ", " +
                  std::to_string(int(k.b)) + ", " + std::to_string(k.v) + ", " + std::to_string(k.l) + ")\n";
        }
        py += "w.close()\n";
        // The same places as points, with their coordinates as fields.
        py += "w = shapefile.Writer(sys.argv[1] + '/punkty', shapeType=shapefile.POINT, encoding='cp1250')\n"
              "w.field('NAZWA', 'C', 20)\nw.field('X', 'N', 12, 1)\nw.field('Y', 'N', 12, 1)\n"
              "w.field('V', 'N', 12, 2)\n";
        for (const Kwadrat& k : kKwadraty) {
            const std::string x = std::to_string(k.x + kBok / 2), y = std::to_string(PunktY(k));
            py += "w.point(" + x + ", " + y + ")\nw.record('" + k.nazwa + "', " + x + ", " + y + ", " +
                  std::to_string(k.v) + ")\n";
        }
        py += "w.close()\n";
        testsupport::WriteFile(dir_.file("w.py"), py);
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir_.file("w.py") + " " +
                                   testsupport::ShellQuote(dir_.path().string())),
                  0);
    }

    TMainForm& Okno()
    {
        okno_ = uitest::OknoGlowne();
        return *okno_;
    }

    // Runs the action while `odpowiedz` answers the modal window of that
    // class once it shows.
    template <class Okno>
    bool Odpowiedz(const char* akcja, std::function<void(Okno&)> odpowiedz)
    {
        bool pokazane = false;
        QTimer t;
        t.setInterval(20);
        QObject::connect(&t, &QTimer::timeout, [&] {
            auto* okno = qobject_cast<Okno*>(QApplication::activeModalWidget());
            if (!okno || !okno->isVisible())
                return;
            t.stop();
            pokazane = true;
            odpowiedz(*okno);
            // Whatever the script left open is cancelled, so that the test
            // ends.
            if (okno->isVisible())
                okno->reject();
        });
        t.start();
        okno_->Akcja(akcja)->trigger();
        QApplication::processEvents();
        return pokazane;
    }

    // A new report with the layer of that map file added through the
    // data-source wizard, finished without the visualisation wizard.
    TWarstwaCollectionItem* NowyRaportZWarstwa(const std::string& plik, const std::string& nazwa)
    {
        if (!okno_)
            Okno();
        okno_->Akcja("A_RaportNowy")->trigger();
        QApplication::processEvents();
        return DodajWarstwe(plik, nazwa);
    }

    // The layer of that map file added to the current report through the
    // data-source wizard.
    TWarstwaCollectionItem* DodajWarstwe(const std::string& plik, const std::string& nazwa)
    {
        EXPECT_TRUE(Odpowiedz<TF_WizardZrodlaDanych>("A_DodajWarstwe", [&](TF_WizardZrodlaDanych& k) {
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Wpisz(k.cxTextEdit_Nazwa(), nazwa);
            uitest::Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(0));
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Wpisz(k.cxButtonEdit_SciezkaMapa()->Edycja(), dir_.file(plik));
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskDalej());
            EXPECT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_Podsumowanie");
            if (k.cxCB_UruchomKreatorWizualizacji()->isChecked())
                uitest::Kliknij(k.cxCB_UruchomKreatorWizualizacji());
            uitest::Kliknij(k.PrzyciskKoniec());
        }));
        TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();
        if (!raport || raport->GetWarstwy()->Count() == 0)
            return nullptr;
        return raport->GetWarstwy()->PobierzWarstwe(raport->GetWarstwy()->Count() - 1);
    }

    // The sample report, copied beside the fixture, opened in a new main
    // window.
    TRaportCollectionItem* OtworzPrzyklad()
    {
        Okno();
        const std::string cel = dir_.file("europa.gvr");
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), cel);
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        okno_->OtworzPlik(cel);
        return okno_->Raporty()->PobierzRaport(0);
    }

    // The map as the window shows it once the program is idle: what the
    // commands asked to repaint is painted, nothing more.
    QImage Mapa()
    {
        TGEVRA_ViewerWnd* mapa = okno_->MainGISViewer();
        QDeadlineTimer spokoj(std::chrono::milliseconds(300));
        while (!spokoj.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return mapa->grab().toImage();
    }

    // Runs the event loop until the condition holds (the map zooms a
    // moment after it is asked to); bounded.
    static bool CzekajNa(const std::function<bool()>& warunek)
    {
        QDeadlineTimer limit(std::chrono::seconds(20));
        while (!warunek() && !limit.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return warunek();
    }

    QPoint Ekran(double x, double y) const
    {
        const TPoint p = okno_->MainGISViewer()->MapToScreen(GisPoint(x, y));
        return QPoint(p.X, p.Y);
    }

    // The chart size in pixels that the renderer gives a value: the sizes
    // 500 to 1200 (twips) over the field's range, as the viewer turns
    // twips into pixels.
    int RozmiarWykresu(double v, double mn, double mx) const
    {
        const int twips = 500 + int(std::lround((v - mn) * (1200 - 500) / (mx - mn)));
        return okno_->MainGISViewer()->TwipsToPixels(twips);
    }

    // The legend window opened with its command and the layer's panel
    // opened by a click on its header; the picture of that panel.
    QImage Legenda(const std::string& warstwa)
    {
        QAction* akcja = okno_->Akcja("A_PokazLegende");
        if (akcja->isChecked())
            akcja->trigger();
        akcja->trigger();
        QApplication::processEvents();
        TF_Legenda* legenda = okno_->F_Legenda();
        if (!legenda)
            return {};
        TPasekBoczny* pasek = legenda->mxSideBarPro_Legenda();
        for (int i = 0; i < pasek->Liczba(); ++i) {
            if (pasek->Pozycja(i)->Naglowek().toStdString() != warstwa)
                continue;
            uitest::Kliknij(pasek->Pozycja(i)->PrzyciskNaglowka());
            EXPECT_EQ(pasek->Otwarta(), i);
            return legenda->ObrazPozycji(i)->Obraz();
        }
        ADD_FAILURE() << "no panel of " << warstwa;
        return {};
    }

    // The current layer's visualisation wizard, run by the script.
    void Kreator(const std::function<void(TF_WizardWizualizacji&)>& skrypt)
    {
        okno_->Komunikaty().Wyslij(std::uint8_t(1), std::uint8_t(2));
        QApplication::processEvents();
        ASSERT_TRUE(Odpowiedz<TF_WizardWizualizacji>("A_Wizualizacja", skrypt));
    }

    // A range map of the field made with the wizard, its ranges proposed:
    // the squares' three values in (at most) five classes give one range
    // each, and each square shows its range's colour.
    void MapaTematycznaKwadratow(TWarstwaCollectionItem& warstwa, const std::string& pole)
    {
        Kreator([&](TF_WizardWizualizacji& k) {
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwTematyczna));
            uitest::Kliknij(k.PrzyciskDalej());
            TStronyMapyTematycznej& t = k.StronyTematyczne();
            uitest::Wybierz(t.cxComboBox_MTPoleWartosci(),
                            t.cxComboBox_MTPoleWartosci()->findText(QString::fromStdString(pole)));
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskDalej());
            EXPECT_EQ(k.AktywnaStrona(), t.JvWWP_MT_KoloryPrzedzialy());
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskKoniec());
        });
        TFormaWizualizacji* f = warstwa.GetFormaWizualizacji();
        ASSERT_EQ(f->TypWizualizacji, Bit(twTematyczna));
        ASSERT_EQ(f->GetPrzedzialyMapyTematycznej()->Count(), 3);
        const QImage obraz = Mapa();
        for (int i = 0; i < 3; ++i) {
            const Kwadrat& k = kKwadraty[i];
            const QPoint c = Ekran(k.x + kBok / 4, k.y + kBok / 4);
            EXPECT_TRUE(Bliski(obraz.pixelColor(c), Kolor(kKoloryPrzedzialow[i]), 3))
                << k.nazwa << ": " << Nazwa(obraz.pixelColor(c)) << " for " << Nazwa(Kolor(kKoloryPrzedzialow[i]));
        }
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
};

// A series field chosen as a user chooses it: the drop-down opened and the
// entry clicked in it.
void KliknijWLiscie(QComboBox* lista, int wpis)
{
    lista->showPopup();
    QApplication::processEvents();
    QAbstractItemView* widok = lista->view();
    const QRect r = widok->visualRect(widok->model()->index(wpis, 0));
    QTest::mouseClick(widok->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
}

// Dark pixels (text) in the rectangle of a legend picture.
int Tekst(const QImage& obraz, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (obraz.rect().contains(x, y) && obraz.pixelColor(x, y).lightness() < 100)
                ++n;
    return n;
}

// The length of the run of the colour from the point upwards.
int WGore(const QImage& obraz, QPoint p, const QColor& kolor)
{
    int n = 0;
    while (obraz.rect().contains(p) && Bliski(obraz.pixelColor(p), kolor)) {
        ++n;
        p.ry() -= 1;
    }
    return n;
}

// The pie of the square centred at c, d pixels across: the sector of A
// runs clockwise from twelve o'clock over its share, then B's; inside its
// rim a series colour, outside the square's own fill.
void SprawdzKolo(const QImage& obraz, QPoint c, int d, const Kwadrat& k)
{
    SCOPED_TRACE(std::string(k.nazwa) + " pie of size " + std::to_string(d));
    ASSERT_GT(d, 12);
    const double udzialA = k.a / (k.a + k.b);
    int sprawdzone = 0;
    for (int stopien = 0; stopien < 360; stopien += 10) {
        const double granica = udzialA * 360;
        if (std::abs(stopien - granica) < 12 || stopien < 12 || stopien > 348)
            continue;
        const double kat = stopien * std::numbers::pi / 180;
        const double r = d * 0.3;
        const QPoint p(c.x() + int(std::lround(r * std::sin(kat))), c.y() - int(std::lround(r * std::cos(kat))));
        const QColor oczekiwany = Kolor(stopien < granica ? GIS_CHART_PALETTE[0] : GIS_CHART_PALETTE[1]);
        EXPECT_TRUE(Bliski(obraz.pixelColor(p), oczekiwany))
            << "at " << stopien << " degrees: " << Nazwa(obraz.pixelColor(p)) << " for " << Nazwa(oczekiwany);
        ++sprawdzone;
    }
    EXPECT_GT(sprawdzone, 20);
    for (int stopien : {45, 135, 225, 315}) {
        const double kat = stopien * std::numbers::pi / 180;
        const auto na = [&](double r) {
            return obraz.pixelColor(c.x() + int(std::lround(r * std::sin(kat))),
                                    c.y() - int(std::lround(r * std::cos(kat))));
        };
        EXPECT_FALSE(Bliski(na(d / 2.0 - 3), Kolor(kKolorKwadratow))) << stopien;
        EXPECT_TRUE(Bliski(na(d / 2.0 + 3), Kolor(kKolorKwadratow))) << stopien;
    }
}

// The bars of A and B of the square centred at c in a chart d pixels
// across: side by side over the base line at the chart's bottom, the scale
// running from 0 to the chart's largest value.
void SprawdzSlupki(const QImage& obraz, QPoint c, int d, const Kwadrat& k)
{
    SCOPED_TRACE(std::string(k.nazwa) + " bars of chart size " + std::to_string(d));
    const double w = d / 2.0;
    const int przerwa = int(std::lround(w / 5));
    const int slupek = int(std::lround(w - przerwa));
    const int podstawa = c.y() + d / 2;
    const double zakres = std::max(k.a, k.b);
    const double wartosci[] = {k.a, k.b};
    for (int i = 0; i < 2; ++i) {
        const int x = c.x() - d / 2 + i * (slupek + przerwa) + slupek / 2;
        const int h = int(std::lround(wartosci[i] / zakres * d));
        const int zmierzona = WGore(obraz, QPoint(x, podstawa - 1), Kolor(GIS_CHART_PALETTE[i]));
        EXPECT_NEAR(zmierzona, h - 1, 2) << "bar " << i;
    }
}

TEST_F(MapaWizualizacji, APieMapMadeWithTheWizardDrawsItsPiesAndLegend)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa);
    // A thematic map first, as the sample's countries have: the pies must
    // replace its colours.
    TFormaWizualizacji* f = warstwa->GetFormaWizualizacji();
    f->TypWizualizacji = Bit(twTematyczna);
    f->PoleWartosci = "V";
    f->UzywajPrzedzialowMapyTematycznej = false;
    f->KolorPoczatkowy = 0x00FFFF;
    f->KolorKoncowy = 0x0000FF;
    warstwa->Przeladuj();

    ASSERT_TRUE(Odpowiedz<TF_WizardWizualizacji>("A_Wizualizacja", [&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwKolowa));
        uitest::Kliknij(k.PrzyciskDalej());
        KliknijWLiscie(k.WierszeMWC()[0].Pole, k.WierszeMWC()[0].Pole->findText("A"));
        KliknijWLiscie(k.WierszeMWC()[1].Pole, k.WierszeMWC()[1].Pole->findText("B"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(k.cxComboBox_MWPoleWartosci(), k.cxComboBox_MWPoleWartosci()->findText("V"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    }));
    ASSERT_EQ(f->TypWizualizacji, Bit(twWykresCiastkowy));
    ASSERT_EQ(f->GetSerie()->Count(), 8);
    EXPECT_EQ(f->GetSerie()->PobierzSerie(0)->Opis, "A");
    EXPECT_EQ(f->GetSerie()->PobierzSerie(1)->Opis, "B");

    const QImage obraz = Mapa();
    for (const Kwadrat& k : kKwadraty)
        SprawdzKolo(obraz, Ekran(k.x + kBok / 2, k.y + kBok / 2), RozmiarWykresu(k.v, 10, 40), k);

    // The legend beside it: "Serie" with one square per series in its
    // colour and its name after it, then the size classes.
    const QImage legenda = Legenda("Obszary");
    ASSERT_FALSE(legenda.isNull());
    EXPECT_TRUE(Bliski(legenda.pixelColor(17, 45), Kolor(GIS_CHART_PALETTE[0])))
        << Nazwa(legenda.pixelColor(17, 45));
    EXPECT_TRUE(Bliski(legenda.pixelColor(17, 64), Kolor(GIS_CHART_PALETTE[1])))
        << Nazwa(legenda.pixelColor(17, 64));
    EXPECT_GT(Tekst(legenda, QRect(44, 38, 30, 14)), 3) << "the first series is named";
    EXPECT_GT(Tekst(legenda, QRect(44, 57, 30, 14)), 3) << "the second series is named";
    // No third series entry.
    EXPECT_FALSE(Bliski(legenda.pixelColor(17, 83), Kolor(GIS_CHART_PALETTE[2])));
}

// A layer in metres added to a new report: the map moves to it, its
// squares are painted, "1:1" fits the squares (not the origin), and the
// navigator shows them with its frame.
TEST_F(MapaWizualizacji, ALayerAddedToANewReportIsShownAndOneToOneFitsIt)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
    okno_->ManagerMapy()->OdbierzKomunikat(0);
    TGEVRA_ViewerWnd* mapa = okno_->MainGISViewer();
    const auto naMapie = [&](const QImage& obraz) {
        int widoczne = 0;
        for (const Kwadrat& k : kKwadraty) {
            const QPoint c = Ekran(k.x + kBok / 2, k.y + kBok / 2);
            if (obraz.rect().contains(c) && Bliski(obraz.pixelColor(c), Kolor(kKolorKwadratow)))
                ++widoczne;
        }
        return widoczne;
    };
    EXPECT_EQ(naMapie(Mapa()), 3) << "the new layer is where the map looks";
    const TGIS_Extent e = mapa->GetVisibleExtent();
    // The squares fill the view's width (the origin would make them specks).
    EXPECT_GT(e.XMin, 400000);
    EXPECT_LT(e.XMax - e.XMin, 3 * (7 * kBok));

    // Zoomed in twice, "Zmniejszenie" goes back to the whole layer in two
    // steps; "1:1" fits the layer from anywhere.
    TManagerMapy* manager = okno_->ManagerMapy();
    okno_->Akcja("A_PowiekszPlus")->trigger();
    EXPECT_TRUE(CzekajNa([&] { return manager->WspolczynnikPowiekszenia() > 1.5; }));
    okno_->Akcja("A_PowiekszPlus")->trigger();
    EXPECT_TRUE(CzekajNa([&] { return manager->WspolczynnikPowiekszenia() > 3.5; }));
    // Above 4 it halves the zoom, above 1 it shows the whole layer, at 1
    // it does nothing.
    const double r = manager->WspolczynnikPowiekszenia();
    ASSERT_GT(r, 4);
    okno_->Akcja("A_PowiekszMinus")->trigger();
    EXPECT_TRUE(CzekajNa([&] { return manager->WspolczynnikPowiekszenia() < r * 0.75; }));
    EXPECT_NEAR(manager->WspolczynnikPowiekszenia(), r / 2, r * 0.01);
    okno_->Akcja("A_PowiekszMinus")->trigger();
    EXPECT_TRUE(CzekajNa([&] { return manager->WspolczynnikPowiekszenia() < 1.0001; }));
    EXPECT_NEAR(manager->WspolczynnikPowiekszenia(), 1.0, 1e-9);
    EXPECT_EQ(naMapie(Mapa()), 3);
    okno_->Akcja("A_PowiekszMinus")->trigger();
    EXPECT_EQ(naMapie(Mapa()), 3);
    EXPECT_NEAR(manager->WspolczynnikPowiekszenia(), 1.0, 1e-9);
    mapa->SetCenter(GisPoint(0, 0));
    okno_->Akcja("A_PowiekszFull")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(naMapie(Mapa()), 3);
    const TGIS_Extent f = mapa->GetVisibleExtent();
    EXPECT_GT(f.XMin, 400000);
    EXPECT_LT(f.XMax - f.XMin, 3 * (7 * kBok));

    // The navigator holds the layer and frames the whole view.
    TGIS_Viewer* nawigator = okno_->F_Minimapa()->MiniGISViewer();
    const TGIS_Extent n = nawigator->GetVisibleExtent();
    EXPECT_GT(n.XMin, 400000);
    EXPECT_LT(n.XMax - n.XMin, 3 * (7 * kBok));
}

// With the sample (Europe in degrees) open, a layer in metres added to a
// new report is shown and fits, though the sample's layers stay in the
// maps, switched off; "1:1" and the navigator fit it too. The sample shown
// again (a click on it in the tree) is shown whole, and the squares count
// no more.
TEST_F(MapaWizualizacji, ALayerAddedWithTheSampleOpenIsShownAndFits)
{
    TRaportCollectionItem* przyklad = OtworzPrzyklad();
    ASSERT_NE(przyklad, nullptr);
    TGEVRA_ViewerWnd* mapa = okno_->MainGISViewer();
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    ASSERT_EQ(okno_->Raporty()->Count(), 2);
    warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
    okno_->ManagerMapy()->OdbierzKomunikat(0);
    const auto kwadratyWidac = [&] {
        const QImage obraz = Mapa();
        int widoczne = 0;
        for (const Kwadrat& k : kKwadraty)
            for (double fx : {0.25, 0.5, 0.75}) {
                const QPoint c = Ekran(k.x + kBok * fx, k.y + kBok * fx);
                widoczne += obraz.rect().contains(c) && Bliski(obraz.pixelColor(c), Kolor(kKolorKwadratow));
            }
        return widoczne == 9;
    };
    // The squares, 7 km across, fill the view's width (Europe would make
    // them a speck).
    const auto pasuje = [](const TGIS_Extent& e) {
        return e.XMin > kKwadraty[0].x - 7 * kBok && e.XMax < kKwadraty[2].x + 8 * kBok && e.XMax - e.XMin > 7 * kBok;
    };
    EXPECT_TRUE(kwadratyWidac()) << "the new layer is where the map looks";
    EXPECT_TRUE(pasuje(mapa->GetVisibleExtent()));
    mapa->SetCenter(GisPoint(20, 50));
    okno_->Akcja("A_PowiekszFull")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(kwadratyWidac()) << "after 1:1";
    EXPECT_TRUE(pasuje(mapa->GetVisibleExtent()));
    EXPECT_TRUE(pasuje(okno_->F_Minimapa()->MiniGISViewer()->GetVisibleExtent())) << "the navigator";

    // The sample clicked in the tree: Europe, whole, in the main map and
    // in the navigator.
    QTreeWidget* drzewo = okno_->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    ASSERT_EQ(drzewo->topLevelItemCount(), 2);
    drzewo->setCurrentItem(drzewo->topLevelItem(0));
    QApplication::processEvents();
    ASSERT_EQ(okno_->F_RaportyTree()->AktualnyRaport(), przyklad);
    for (TGIS_Viewer* v : std::vector<TGIS_Viewer*>{mapa, okno_->F_Minimapa()->MiniGISViewer()}) {
        const TGIS_Extent e = v->GetVisibleExtent();
        EXPECT_LT(e.XMin, -10);
        EXPECT_GT(e.XMax, 30);
        EXPECT_LT(e.XMax, 1000) << "the squares, switched off, do not count";
    }
}

// A described route of value 8 is a line 8 pixels wide at every zoom; its
// legend row stands where its place is fixed, (720, 500), in the route's
// colour.
TEST_F(MapaWizualizacji, ADescribedRouteKeepsItsWidthAtEveryZoom)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
    TGEVRA_ViewerWnd* mapa = okno_->MainGISViewer();
    constexpr TColor kKolorTrasy = 0xFF0000; // blue
    constexpr int kSzerokosc = 8;
    // A horizontal road across the squares' middle, its stops at both ends.
    const double y = kKwadraty[0].y + kBok / 2;
    auto trasa = std::make_unique<TParametryWizualizacjiTras>();
    auto ksztalt = std::make_unique<TGIS_ShapeArc>();
    ksztalt->AddPart();
    ksztalt->AddPoint(GisPoint(kKwadraty[0].x, y));
    ksztalt->AddPoint(GisPoint(kKwadraty[2].x + kBok, y));
    ksztalt->AddPart();
    ksztalt->AddPoint(GisPoint(kKwadraty[0].x, y));
    ksztalt->AddPoint(GisPoint(kKwadraty[2].x + kBok, y));
    trasa->Trasa = std::move(ksztalt);
    trasa->Kolor = kKolorTrasy;
    trasa->Opis = "Trasa";
    trasa->Wartosc = kSzerokosc;
    TManagerWizualizacji& nakladki = okno_->ManagerWizualizacji();
    nakladki.WizualizacjaTras().DodajTraseZOpisem(std::move(trasa));
    nakladki.UstawLegendeTras(true);

    for (int powiekszenie = 0; powiekszenie < 3; ++powiekszenie) {
        SCOPED_TRACE("zoom step " + std::to_string(powiekszenie));
        const QImage obraz = Mapa();
        // Columns across the road in the middle square: the run of the
        // route's colour is the pen's width.
        const QPoint srodek = Ekran(kKwadraty[1].x + kBok / 2, y);
        for (int dx : {-20, 0, 20}) {
            const int x = srodek.x() + dx;
            int gora = -1, dol = -1;
            for (int yy = std::max(0, srodek.y() - 40); yy < std::min(obraz.height(), srodek.y() + 40); ++yy)
                if (Bliski(obraz.pixelColor(x, yy), Kolor(kKolorTrasy), 60)) {
                    if (gora < 0)
                        gora = yy;
                    dol = yy;
                }
            ASSERT_GE(gora, 0) << "no route at column " << x;
            EXPECT_NEAR(dol - gora + 1, kSzerokosc, 1) << "column " << x;
        }
        // The legend row of the only route: its 40-pixel bar at the fixed
        // place.
        EXPECT_TRUE(Bliski(obraz.pixelColor(740, 506), Kolor(kKolorTrasy), 60))
            << Nazwa(obraz.pixelColor(740, 506));
        const double przed = okno_->ManagerMapy()->WspolczynnikPowiekszenia();
        okno_->Akcja("A_PowiekszPlus")->trigger();
        ASSERT_TRUE(CzekajNa([&] { return okno_->ManagerMapy()->WspolczynnikPowiekszenia() > przed * 1.5; }));
        mapa->SetCenter(GisPoint(kKwadraty[1].x + kBok / 2, y));
    }
}

// The sample's countries, a thematic map, become a pie map of population
// and product sized by population, through the wizard as the user goes.
TEST_F(MapaWizualizacji, TheSampleCountriesBecomeAPieMap)
{
    TRaportCollectionItem* raport = OtworzPrzyklad();
    TWarstwaCollectionItem* kraje = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
    ASSERT_NE(kraje, nullptr);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    // As a click in the tree tells the windows.
    okno_->Komunikaty().Wyslij(std::uint8_t(1), std::uint8_t(2));
    QApplication::processEvents();
    const auto policz = [](const QImage& obraz, TColor kolor) {
        int n = 0;
        for (int y = 0; y < obraz.height(); ++y)
            for (int x = 0; x < obraz.width(); ++x)
                n += obraz.pixelColor(x, y) == Kolor(kolor);
        return n;
    };
    const QImage przed = Mapa();
    EXPECT_LT(policz(przed, GIS_CHART_PALETTE[1]), 50);
    ASSERT_TRUE(Odpowiedz<TF_WizardWizualizacji>("A_Wizualizacja", [&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwKolowa));
        uitest::Kliknij(k.PrzyciskDalej());
        KliknijWLiscie(k.WierszeMWC()[0].Pole, k.WierszeMWC()[0].Pole->findText("LUDNOSC"));
        KliknijWLiscie(k.WierszeMWC()[1].Pole, k.WierszeMWC()[1].Pole->findText("PKB"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(k.cxComboBox_MWPoleWartosci(), k.cxComboBox_MWPoleWartosci()->findText("LUDNOSC"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    }));
    TFormaWizualizacji* f = kraje->GetFormaWizualizacji();
    EXPECT_EQ(f->TypWizualizacji, Bit(twWykresCiastkowy));
    EXPECT_EQ(f->PoleWartosci, "LUDNOSC");
    const QImage po = Mapa();
    EXPECT_GT(policz(po, GIS_CHART_PALETTE[0]), 200);
    EXPECT_GT(policz(po, GIS_CHART_PALETTE[1]), 50);
}

// Bars through the wizard: the series lists offer numbers only and are wide
// enough for long names; the value page refuses no field and a field of
// texts; each bar's height follows its value within its chart, and each
// chart's size its object's value.
TEST_F(MapaWizualizacji, ABarMapMadeWithTheWizardDrawsBarsOfTheValues)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
    const std::string dluga = "Liczba mieszkańców w tysiącach";
    warstwa->GetZrodloDanych()->GetPola()->ZnajdzPole("A")->SetAlias(dluga);
    std::vector<std::string> serie, wartosci;
    int szerokosc = 0, potrzebna = 0;
    Kreator([&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwSlupkowa));
        uitest::Kliknij(k.PrzyciskDalej());
        TListaObiektow* lista = k.WierszeMWS()[0].Pole;
        for (int i = 0; i < lista->count(); ++i)
            serie.push_back(lista->itemText(i).toStdString());
        QStyleOptionComboBox opcje;
        opcje.initFrom(lista);
        szerokosc =
            lista->style()->subControlRect(QStyle::CC_ComboBox, &opcje, QStyle::SC_ComboBoxEditField, lista).width();
        potrzebna = lista->fontMetrics().horizontalAdvance(QString::fromStdString(dluga));
        KliknijWLiscie(lista, lista->findText(QString::fromStdString(dluga)));
        KliknijWLiscie(k.WierszeMWS()[1].Pole, k.WierszeMWS()[1].Pole->findText("B"));
        uitest::Kliknij(k.PrzyciskDalej());
        // The value list offers the fields of numbers only, as the series
        // lists do.
        for (int i = 0; i < k.cxComboBox_MWSPoleWartosci()->count(); ++i)
            wartosci.push_back(k.cxComboBox_MWSPoleWartosci()->itemText(i).toStdString());
        uitest::Wybierz(k.cxComboBox_MWSPoleWartosci(), k.cxComboBox_MWSPoleWartosci()->findText("V"));
        uitest::Kliknij(k.PrzyciskDalej());
        EXPECT_EQ(k.AktywnaStrona(), k.JvWWP_MWS_PolaOpisu());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    EXPECT_EQ(serie, (std::vector<std::string>{"", dluga, "B", "V", "L"}));
    EXPECT_EQ(wartosci, serie);
    EXPECT_GE(szerokosc, potrzebna);
    ASSERT_EQ(warstwa->GetFormaWizualizacji()->TypWizualizacji, Bit(twWykresSlupkowy));

    const QImage obraz = Mapa();
    for (const Kwadrat& k : kKwadraty)
        SprawdzSlupki(obraz, Ekran(k.x + kBok / 2, k.y + kBok / 2), RozmiarWykresu(k.v, 10, 40), k);

    // The legend beside it: a square per series in its colour; then the
    // size classes as bar icons of 40, 60 and 80 pixels and the value scale
    // of 60, each icon's three bars of width s = (L - 12) / 3 rising by s
    // from the left, in the first three series colours.
    const QImage legenda = Legenda("Obszary");
    ASSERT_FALSE(legenda.isNull());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Bliski(legenda.pixelColor(17, 45 + 19 * i), Kolor(GIS_CHART_PALETTE[i])))
            << "series " << i << ": " << Nazwa(legenda.pixelColor(17, 45 + 19 * i));
    const int d = 10 + 28 + 14 + 5 + 14 + 20 + 28;
    const struct {
        int l, y;
    } ikony[] = {{40, d}, {60, d + 50}, {80, d + 120}, {60, d + 200 + 20}};
    for (const auto& ikona : ikony) {
        SCOPED_TRACE("icon of " + std::to_string(ikona.l) + " at " + std::to_string(ikona.y));
        const int s = int(std::lround((ikona.l - 12) / 3.0));
        for (int i = 0; i < 3; ++i) {
            const int x = 13 + 3 * i + s * i + s / 2;
            const int szczyt = ikona.y + (2 - i) * s;
            EXPECT_TRUE(Bliski(legenda.pixelColor(x, szczyt + 3), Kolor(GIS_CHART_PALETTE[i])))
                << "bar " << i << ": " << Nazwa(legenda.pixelColor(x, szczyt + 3));
            EXPECT_TRUE(Bliski(legenda.pixelColor(x, ikona.y + ikona.l - 2), Kolor(GIS_CHART_PALETTE[i]))) << i;
            if (i < 2) {
                EXPECT_TRUE(Bliski(legenda.pixelColor(x, szczyt - 3), Qt::white)) << "above bar " << i;
            }
        }
        EXPECT_GT(Tekst(legenda, QRect(20 + ikona.l, ikona.y, 60, ikona.l)), 5) << "the class's or scale's text";
    }
}

// A pie or bar map without a value field: its value page lets the user
// go on with the list left empty, and every chart is drawn at the size the
// page gave, whatever the squares' values.
TEST_F(MapaWizualizacji, ChartMapsWithoutAValueFieldDrawEveryChartAtTheChartSize)
{
    for (const bool kolowa : {true, false}) {
        SCOPED_TRACE(kolowa ? "pie" : "bar");
        okno_.reset();
        TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
        ASSERT_NE(warstwa, nullptr);
        warstwa->GetKsztalty()->SetKolor(kKolorKwadratow);
        Kreator([&](TF_WizardWizualizacji& k) {
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kolowa ? kwKolowa : kwSlupkowa));
            uitest::Kliknij(k.PrzyciskDalej());
            const auto& wiersze = kolowa ? k.WierszeMWC() : k.WierszeMWS();
            KliknijWLiscie(wiersze[0].Pole, wiersze[0].Pole->findText("A"));
            KliknijWLiscie(wiersze[1].Pole, wiersze[1].Pole->findText("B"));
            uitest::Kliknij(k.PrzyciskDalej());
            EXPECT_EQ(k.AktywnaStrona(), kolowa ? k.JvWWP_MWC_PolaWartosci() : k.JvWWP_MWS_PolaWartosci());
            EXPECT_EQ((kolowa ? k.cxComboBox_MWPoleWartosci() : k.cxComboBox_MWSPoleWartosci())->currentText(), "");
            QSpinBox* wielkosc =
                kolowa ? k.cxSpinEdit_MWCProcentowaWielkoscWykresu() : k.cxSpinEdit_MWSProcentowaWielkoscWykresu();
            wielkosc->setValue(60);
            ui_.Komunikaty.clear();
            uitest::Kliknij(k.PrzyciskDalej());
            EXPECT_EQ(k.AktywnaStrona(), kolowa ? k.JvWWP_MWC_PolaOpisu() : k.JvWWP_MWS_PolaOpisu());
            EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Komunikaty.front().Tekst;
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskKoniec());
        });
        const TFormaWizualizacji* f = warstwa->GetFormaWizualizacji();
        ASSERT_EQ(f->TypWizualizacji, Bit(kolowa ? twWykresCiastkowy : twWykresSlupkowy));
        EXPECT_EQ(f->PoleWartosci, "");
        EXPECT_EQ(f->ProcentWielkosciWykresu, 60);

        // 60 % of the full chart of 1000 twips, for all three squares.
        const int d = okno_->MainGISViewer()->TwipsToPixels(600);
        const QImage obraz = Mapa();
        for (const Kwadrat& k : kKwadraty) {
            const QPoint c = Ekran(k.x + kBok / 2, k.y + kBok / 2);
            if (kolowa)
                SprawdzKolo(obraz, c, d, k);
            else
                SprawdzSlupki(obraz, c, d, k);
        }
    }
}

// The size classes of a pie map sized by a population: "%f - %f" of the
// largest class is wider than the room beside its icon in the legend
// window; it breaks into two lines centred on the icon, and every class
// text ends inside the picture as the panel shows it.
TEST_F(MapaWizualizacji, LongSizeClassTextsStayReadableInTheLegendWindow)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa);
    TFormaWizualizacji* f = warstwa->GetFormaWizualizacji();
    f->TypWizualizacji = Bit(twWykresCiastkowy);
    f->PoleWartosci = "L";
    for (const char* pole : {"A", "B"}) {
        TSerieCollectionItem* s = f->GetSerie()->DodajSerie();
        s->PoleWartosci = pole;
        s->Opis = pole;
    }
    warstwa->Przeladuj();
    ASSERT_FALSE(Legenda("Obszary").isNull());
    TPasekBoczny* pasek = okno_->F_Legenda()->mxSideBarPro_Legenda();
    auto* pudelko = qobject_cast<QScrollArea*>(pasek->Pozycja(pasek->Otwarta())->Kontrolka());
    ASSERT_NE(pudelko, nullptr);
    QApplication::processEvents();
    // What the user sees of the picture: the scroll box's view, cut at the
    // picture's own width.
    const QImage widok = pudelko->viewport()->grab().toImage();
    const int szerokosc = std::min(widok.width(), pudelko->widget()->width());
    ASSERT_GT(szerokosc, 150);
    // Two series of 14 pixels (5 apart) under "Serie" from 10 + 28, the
    // separator 10 under them, "Zakresy" 20 under it: the classes' icons of
    // 40, 60 and 80 pixels start 28 lower, at 0, 50 and 120 from there.
    const int d = 10 + 28 + 14 + 5 + 14 + 20 + 28;
    const struct {
        int l, y;
        std::size_t linii;
    } klasy[] = {{40, d, 1}, {60, d + 50, 1}, {80, d + 120, 2}};
    ASSERT_LE(d + 120 + 80, widok.height()) << "the classes are in view";
    for (const auto& k : klasy) {
        SCOPED_TRACE("class of size " + std::to_string(k.l));
        // The rows holding text beside the icon, as runs of rows.
        std::vector<std::pair<int, int>> linie;
        int prawy = -1;
        for (int y = k.y - 10; y < k.y + k.l + 10; ++y) {
            bool tekst = false;
            for (int x = 20 + k.l; x < widok.width(); ++x)
                if (widok.pixelColor(x, y).lightness() < 100) {
                    tekst = true;
                    prawy = std::max(prawy, x);
                }
            if (!tekst)
                continue;
            if (!linie.empty() && linie.back().second == y - 1)
                linie.back().second = y;
            else
                linie.emplace_back(y, y);
        }
        ASSERT_EQ(linie.size(), k.linii);
        EXPECT_LT(prawy, szerokosc - 2) << "the text ends inside the picture";
        // Centred on the icon.
        const double srodek = (linie.front().first + linie.back().second) / 2.0;
        EXPECT_NEAR(srodek, k.y + k.l / 2.0, 3);
    }
}

// Ranges proposed by the wizard colour each square by its class.
TEST_F(MapaWizualizacji, ARangeMapMadeWithTheWizardColoursEachObjectByItsRange)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("obszary.shp", "Obszary");
    ASSERT_NE(warstwa, nullptr);
    MapaTematycznaKwadratow(*warstwa, "V");
    if (HasFatalFailure())
        return;
    // The legend: "Przedziały", one entry per range in its colour, each
    // with its bounds.
    const QImage legenda = Legenda("Obszary");
    ASSERT_FALSE(legenda.isNull());
    for (int i = 0; i < 3; ++i) {
        const int y = 38 + 19 * i;
        EXPECT_TRUE(Bliski(legenda.pixelColor(17, y + 7), Kolor(kKoloryPrzedzialow[i]), 3))
            << i << ": " << Nazwa(legenda.pixelColor(17, y + 7));
        EXPECT_GT(Tekst(legenda, QRect(34, y, 60, 14)), 5) << i;
    }
}

// A text file's rows meet a map layer through a lookup field: the counts
// of a CSV file keyed on FIPS (read as text, leading zeros kept) become a
// field of the counties, all through the real windows: the CSV layer added
// with the data-source wizard, the lookup field with the field wizard, then
// a range map of that field.
TEST_F(MapaWizualizacji, ATextFilesRowsReachTheMapThroughALookupKeyedOnFips)
{
    // The counties: the fixture's squares with a text FIPS.
    const char* const kFips[] = {"37001", "37003", "01005"};
    std::string py = "import shapefile, sys\n"
                     "w = shapefile.Writer(sys.argv[1] + '/hrabstwa', shapeType=shapefile.POLYGON, "
                     "encoding='cp1250')\n"
                     "w.field('NAZWA', 'C', 20)\nw.field('FIPS', 'C', 5)\n";
    for (size_t i = 0; i < std::size(kKwadraty); ++i) {
        const Kwadrat& k = kKwadraty[i];
        const std::string x0 = std::to_string(k.x), y0 = std::to_string(k.y), x1 = std::to_string(k.x + kBok),
                          y1 = std::to_string(k.y + kBok);
        py += "w.poly([[[" + x0 + "," + y0 + "],[" + x0 + "," + y1 + "],[" + x1 + "," + y1 + "],[" + x1 + "," + y0 +
              "],[" + x0 + "," + y0 + "]]])\n";
        py += "w.record('" + std::string(k.nazwa) + "', '" + kFips[i] + "')\n";
    }
    py += "w.close()\n";
    testsupport::WriteFile(dir_.file("h.py"), py);
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir_.file("h.py") + " " +
                               testsupport::ShellQuote(dir_.path().string())),
              0);
    // The births, in another order than the map, one county twice (the
    // first row counts), one row no county has, and a county's key without
    // its leading zero, which must not match. Numbers of one, two and three
    // digits: as texts they would sort otherwise.
    const std::string csv = dir_.file("urodzenia.csv");
    testsupport::WriteFile(csv, "FIPS;BIR79\n01005;100\n37001;9\n99999;7\n37003;12\n37003;999\n1005;1\n");
    const std::string bajty = testsupport::ReadFile(csv);

    TWarstwaCollectionItem* hrabstwa = NowyRaportZWarstwa("hrabstwa.shp", "Hrabstwa");
    ASSERT_NE(hrabstwa, nullptr);
    TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();

    // The CSV layer through the data-source wizard's file pages.
    EXPECT_TRUE(Odpowiedz<TF_WizardZrodlaDanych>("A_DodajWarstwe", [&](TF_WizardZrodlaDanych& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxTextEdit_Nazwa(), "Urodzenia");
        uitest::Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(2));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.StronyPlikow().cxRG_RodzajPliku()->Opcja(0));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.StronyPlikow().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), csv);
        uitest::Kliknij(k.StronyPlikow().cxCheckBox_Naglowek());
        for (int i = 0; i < 4 && k.AktywnaStrona() != k.JvWWP_Podsumowanie(); ++i)
            uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_Podsumowanie()) << (ui_.Teksty().empty() ? "" : ui_.Teksty().back());
        if (k.cxCB_UruchomKreatorWizualizacji()->isChecked())
            uitest::Kliknij(k.cxCB_UruchomKreatorWizualizacji());
        uitest::Kliknij(k.PrzyciskKoniec());
    }));
    ASSERT_EQ(raport->GetWarstwy()->Count(), 2) << (ui_.Teksty().empty() ? "" : ui_.Teksty().back());
    TWarstwaCollectionItem* urodzenia = raport->GetWarstwy()->PobierzWarstwe(1);
    ASSERT_EQ(urodzenia->GetNazwa(), "Urodzenia");
    ASSERT_NE(urodzenia->GetZrodloDanych()->GetPola()->ZnajdzPole("FIPS"), nullptr);

    // The counties made current in the tree, as a user clicks them.
    QTreeWidget* drzewo = okno_->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    ASSERT_EQ(drzewo->topLevelItemCount(), 1);
    QTreeWidgetItem* wiersz = nullptr;
    for (int i = 0; i < drzewo->topLevelItem(0)->childCount(); ++i)
        if (drzewo->topLevelItem(0)->child(i)->text(0) == "Hrabstwa")
            wiersz = drzewo->topLevelItem(0)->child(i);
    ASSERT_NE(wiersz, nullptr);
    drzewo->scrollToItem(wiersz);
    QTest::mouseClick(drzewo->viewport(), Qt::LeftButton, {}, drzewo->visualItemRect(wiersz).center());
    QApplication::processEvents();
    ASSERT_EQ(okno_->F_RaportyTree()->AktualnaWarstwa(), hrabstwa);

    // The lookup field: text, as every column of a text file is, keyed on
    // FIPS at both ends, the value the first matching row's BIR79.
    EXPECT_TRUE(Odpowiedz<TF_WIzardOpracowaniaPola>("A_DodajPole", [&](TF_WIzardOpracowaniaPola& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxTE_NazwaPola(), "BIR79");
        uitest::Wybierz(k.cxCB_TypPola(), 0);
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_TypPola());
        uitest::Kliknij(k.cxCB_Wyznaczane());
        uitest::Kliknij(k.cxRG_SposobWyznaczania()->Opcja(1));
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_Wglad());
        uitest::Wybierz(k.cxCB_PoleIdentyfikatora(), k.cxCB_PoleIdentyfikatora()->findText("FIPS"));
        uitest::Wybierz(k.cxCB_WarstwaObca(), k.cxCB_WarstwaObca()->findText("Urodzenia"));
        uitest::Wybierz(k.cxCB_PoleIdentyfikatoraObcego(), k.cxCB_PoleIdentyfikatoraObcego()->findText("FIPS"));
        uitest::Wybierz(k.cxCB_RodzajWartosci(), 0);
        ASSERT_GT(k.cxCB_PoleWartosci()->findText("BIR79"), 0);
        uitest::Wybierz(k.cxCB_PoleWartosci(), k.cxCB_PoleWartosci()->findText("BIR79"));
        for (int i = 0; i < 4 && k.AktywnaStrona() != k.JvWWP_Zakonczenie(); ++i)
            uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_Zakonczenie()) << (ui_.Teksty().empty() ? "" : ui_.Teksty().back());
        if (!k.cxCB_ObliczPoZakonczeniu()->isChecked())
            uitest::Kliknij(k.cxCB_ObliczPoZakonczeniu());
        uitest::Kliknij(k.PrzyciskKoniec());
    }));
    TZrodloDanych* zrodlo = hrabstwa->GetZrodloDanych();
    ASSERT_NE(zrodlo->GetPola()->ZnajdzPole("BIR79"), nullptr) << (ui_.Teksty().empty() ? "" : ui_.Teksty().back());
    std::map<std::string, std::string> wartosci;
    for (int32_t r = zrodlo->PobierzPierwszy(); r != -1; r = zrodlo->PobierzNastepny()) {
        Variant fips, bir;
        zrodlo->PobierzWartosc("FIPS", r, fips);
        zrodlo->PobierzWartosc("BIR79", r, bir);
        wartosci[fips.AsString()] = bir.IsNull() ? "<null>" : bir.AsString();
    }
    EXPECT_EQ(wartosci, (std::map<std::string, std::string>{{"37001", "9"}, {"37003", "12"}, {"01005", "100"}}));
    EXPECT_EQ(testsupport::ReadFile(csv), bajty) << "the text file is only read";

    // A range map of the looked-up numbers: 9, 12 and 100 in ranges of
    // their own. The wizard reloads the layer and asks first about the
    // values computed on it; kept out of the user's map file, they are
    // computed again on the reload.
    const std::string dbf = testsupport::ReadFile(dir_.file("hrabstwa.dbf"));
    const std::string pytanie = "Warstwa \"Hrabstwa\" została zmodyfikowana. Czy chcesz zapisać zmiany?";
    ui_.OczekujPytania(pytanie, false);
    MapaTematycznaKwadratow(*hrabstwa, "BIR79");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_EQ(testsupport::ReadFile(dir_.file("hrabstwa.dbf")), dbf);
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{pytanie});

    // Ranges typed over more than one value each: the texts (a lookup over
    // a text file holds no other type) are classified as the numbers they
    // are, as the legend reads the bounds: 9 in 1-10, 12 and 100 in 11-150,
    // nothing in 151-999.
    ui_.OczekujPytania(pytanie, false);
    Kreator([&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwTematyczna));
        uitest::Kliknij(k.PrzyciskDalej());
        TStronyMapyTematycznej& t = k.StronyTematyczne();
        if (t.cxCheckBox_ProponowanieWartosciPrzedzialow()->isChecked())
            uitest::Kliknij(t.cxCheckBox_ProponowanieWartosciPrzedzialow());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), t.JvWWP_MT_KoloryPrzedzialy());
        const char* const granice[][2] = {{"1", "10"}, {"11", "150"}, {"151", "999"}};
        for (int i = 0; i < 3; ++i) {
            uitest::Wpisz(t.Wiersz(i + 1).Od, granice[i][0]);
            uitest::Wpisz(t.Wiersz(i + 1).Do, granice[i][1]);
        }
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), k.JvWWP_Zakonczenie()) << testing::PrintToString(ui_.Teksty());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    ASSERT_EQ(hrabstwa->GetFormaWizualizacji()->GetPrzedzialyMapyTematycznej()->Count(), 3);
    const int klasa[] = {0, 1, 1};
    const QImage obraz = Mapa();
    for (int i = 0; i < 3; ++i) {
        const Kwadrat& k = kKwadraty[i];
        const QPoint c = Ekran(k.x + kBok / 4, k.y + kBok / 4);
        EXPECT_TRUE(Bliski(obraz.pixelColor(c), Kolor(kKoloryPrzedzialow[klasa[i]]), 3))
            << k.nazwa << ": " << Nazwa(obraz.pixelColor(c)) << " for " << Nazwa(Kolor(kKoloryPrzedzialow[klasa[i]]));
    }
}

// A point map of the points' own coordinates, sized by the value: each
// marker as large as the renderer makes its value.
TEST_F(MapaWizualizacji, APointMapMadeWithTheWizardSizesItsMarkersByTheValue)
{
    TWarstwaCollectionItem* warstwa = NowyRaportZWarstwa("punkty.shp", "Punkty");
    ASSERT_NE(warstwa, nullptr);
    Kreator([&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        EXPECT_TRUE(k.RodzajWizualizacji()->Opcja(kwPunktowa)->isEnabled());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwPunktowa));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(k.cxComboBox_PoleWspX(), k.cxComboBox_PoleWspX()->findText("X"));
        uitest::Wybierz(k.cxComboBox_PoleWspY(), k.cxComboBox_PoleWspY()->findText("Y"));
        uitest::Kliknij(k.PrzyciskDalej());
        // A field of texts cannot size the points.
        uitest::Wybierz(k.cxComboBox_PoleWartosc(), k.cxComboBox_PoleWartosc()->findText("NAZWA"));
        uitest::Kliknij(k.PrzyciskDalej());
        EXPECT_EQ(k.AktywnaStrona(), k.JvWWP_MP_PoleWartosci());
        uitest::Wybierz(k.cxComboBox_PoleWartosc(), k.cxComboBox_PoleWartosc()->findText("V"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    ASSERT_EQ(warstwa->GetFormaWizualizacji()->TypWizualizacji, Bit(twPunktowa));
    const QImage obraz = Mapa();
    const QColor tlo = obraz.pixelColor(2, 2);
    for (const Kwadrat& k : kKwadraty) {
        SCOPED_TRACE(k.nazwa);
        const QPoint c = Ekran(k.x + kBok / 2, PunktY(k));
        ASSERT_FALSE(Bliski(obraz.pixelColor(c), tlo)) << "a marker at the point";
        // Sizes 150 to 1000 over the values 10 to 40.
        const int twips = 150 + int(std::lround((k.v - 10) * (1000 - 150) / (40 - 10)));
        const int oczekiwana = okno_->MainGISViewer()->TwipsToPixels(twips);
        // Measured up and down: the map's full extent leaves no room for
        // the markers' size at its sides.
        int gora = c.y(), dol = c.y();
        while (gora > 0 && !Bliski(obraz.pixelColor(c.x(), gora - 1), tlo))
            --gora;
        while (dol + 1 < obraz.height() && !Bliski(obraz.pixelColor(c.x(), dol + 1), tlo))
            ++dol;
        EXPECT_NEAR(dol - gora + 1, oczekiwana, 3) << "value " << k.v;
    }

    // The legend beside it: "Zakresy" with the layer's marker in the three
    // class sizes, 15, 30 and 50 pixels, each with its bounds after it.
    const QImage legenda = Legenda("Punkty");
    ASSERT_FALSE(legenda.isNull());
    const struct {
        int rozmiar, y;
    } klasy[] = {{15, 38}, {30, 73}, {50, 123}};
    for (const auto& k : klasy) {
        SCOPED_TRACE("class of size " + std::to_string(k.rozmiar));
        const int x = 10 + k.rozmiar / 2;
        int gora = k.y + k.rozmiar / 2, dol = gora;
        ASSERT_FALSE(Bliski(legenda.pixelColor(x, gora), Qt::white)) << "a marker in the middle";
        while (gora > 0 && !Bliski(legenda.pixelColor(x, gora - 1), Qt::white))
            --gora;
        while (dol + 1 < legenda.height() && !Bliski(legenda.pixelColor(x, dol + 1), Qt::white))
            ++dol;
        EXPECT_NEAR(dol - gora + 1, k.rozmiar, 2);
        EXPECT_GT(Tekst(legenda, QRect(20 + k.rozmiar, k.y, 80, k.rozmiar)), 5) << "the class's bounds";
    }
}


// What a picture of the map shows: pixels of the first two series colours
// and of the range colours, and how fully the largest patch of the second
// series colour fills its bounding box (a bar fills it, a pie's slice not).
struct Obraz {
    int seria0 = 0, seria1 = 0, przedzialy = 0;
    double wypelnienie = 0;
};

std::ostream& operator<<(std::ostream& os, const Obraz& o)
{
    return os << "{series " << o.seria0 << "/" << o.seria1 << ", ranges " << o.przedzialy << ", fill "
              << o.wypelnienie << "}";
}

Obraz Analiza(const QImage& obraz, const std::vector<TColor>& przedzialy, int tolerancja)
{
    Obraz wynik;
    const QImage rgb = obraz.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    const QColor s0 = Kolor(GIS_CHART_PALETTE[0]), s1 = Kolor(GIS_CHART_PALETTE[1]);
    std::vector<char> druga(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor c = rgb.pixelColor(x, y);
            wynik.seria0 += Bliski(c, s0, tolerancja);
            if (Bliski(c, s1, tolerancja)) {
                ++wynik.seria1;
                druga[size_t(y) * size_t(w) + size_t(x)] = 1;
            }
            for (TColor p : przedzialy)
                if (Bliski(c, Kolor(p), std::min(tolerancja, 6))) {
                    ++wynik.przedzialy;
                    break;
                }
        }
    int najwieksza = 0;
    for (int start = 0; start < w * h; ++start) {
        if (druga[size_t(start)] != 1)
            continue;
        std::queue<int> kolejka;
        kolejka.push(start);
        druga[size_t(start)] = 2;
        int n = 0, x0 = w, x1 = -1, y0 = h, y1 = -1;
        while (!kolejka.empty()) {
            const int p = kolejka.front();
            kolejka.pop();
            const int x = p % w, y = p / w;
            ++n;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || druga[size_t(ny) * size_t(w) + size_t(nx)] != 1)
                    continue;
                druga[size_t(ny) * size_t(w) + size_t(nx)] = 2;
                kolejka.push(ny * w + nx);
            }
        }
        if (n > najwieksza) {
            najwieksza = n;
            wynik.wypelnienie = double(n) / double((x1 - x0 + 1) * (y1 - y0 + 1));
        }
    }
    return wynik;
}

// What the user chose last, as every picture must show it.
enum class Wybor { Przedzialy, Kola, Slupki };

// `przedzialyWczesniej`: the range pixels the same picture had under the
// range map (a JPEG's blur mixes a few of them out of other colours).
void OczekujWyboru(const Obraz& o, Wybor wybor, const std::string& gdzie, int przedzialyWczesniej)
{
    SCOPED_TRACE(gdzie + " " + testing::PrintToString(o));
    switch (wybor) {
    case Wybor::Przedzialy:
        EXPECT_GT(o.przedzialy, 150);
        EXPECT_LT(o.seria1, 10);
        break;
    case Wybor::Kola:
    case Wybor::Slupki:
        EXPECT_LT(o.przedzialy, przedzialyWczesniej / 10) << "the ranges are gone";
        EXPECT_GT(o.seria1, 30) << "the charts are drawn";
        if (wybor == Wybor::Kola)
            EXPECT_LT(o.wypelnienie, 0.87) << "pies";
        else
            EXPECT_GT(o.wypelnienie, 0.9) << "bars";
        break;
    }
}

// Observation of a user: on the sample's countries a range map, then pies,
// then bars, each through the real wizard; then the report saved under a
// new name, closed and opened again. After each step the main map, the
// legend window's picture, the print window's map, the printed page and the
// JPEG export all show the visualisation chosen last, and nothing of the
// one before.
TEST_F(MapaWizualizacji, EachPictureShowsTheVisualisationChosenLast)
{
    fs::copy(testsupport::SourcePath("data/Szablony"), dir_.file("program") + "/Szablony",
             fs::copy_options::recursive);
    TRaportCollectionItem* raport = OtworzPrzyklad();
    TWarstwaCollectionItem* kraje = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
    ASSERT_NE(kraje, nullptr);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    std::vector<TColor> przedzialy;
    int krok = 0;
    // Per picture: its range pixels under the range map.
    std::map<std::string, int> wczesniej;
    const auto oczekuj = [&](const QImage& obraz, int tolerancja, Wybor wybor, const std::string& gdzie) {
        const Obraz o = Analiza(obraz, przedzialy, tolerancja);
        if (wybor == Wybor::Przedzialy)
            wczesniej[gdzie] = o.przedzialy;
        OczekujWyboru(o, wybor, gdzie, wczesniej[gdzie]);
        return o;
    };

    const auto sprawdz = [&](Wybor wybor, const std::string& nazwa) {
        SCOPED_TRACE(nazwa);
        ++krok;
        const QImage mapa0 = Mapa();
        oczekuj(mapa0, 3, wybor, "main map");
        // Objects outside every range, and all of them under charts, in the
        // layer's own colour.
        int wlasny = 0;
        for (int y = 0; y < mapa0.height(); ++y)
            for (int x = 0; x < mapa0.width(); ++x)
                wlasny += Bliski(mapa0.pixelColor(x, y), Kolor(kraje->GetKsztalty()->GetKolor()), 3);
        if (wybor != Wybor::Przedzialy) {
            EXPECT_GT(wlasny, 10000) << "the countries' own colour";
        }
        oczekuj(Legenda("Kraje"), 3, wybor, "legend");
        // The first map page of the print gallery, printed into a PDF.
        const std::string pdf = dir_.file("wydruk" + std::to_string(krok) + ".pdf");
        QByteArray mapa;
        uitest::NaOknieModalnym<TF_Wydruk>([&](TF_Wydruk& w) {
            if (w.ObiektyWydruku().Mapy && w.ObiektyWydruku().Mapy->Count() > 0)
                mapa = w.ObiektyWydruku().Mapy->Items(0)->Strumien;
            w.PokazDialogDrukowania = [&](QPrinter& drukarka) {
                drukarka.setOutputFormat(QPrinter::PdfFormat);
                drukarka.setOutputFileName(QString::fromStdString(pdf));
                return true;
            };
            w.A_Drukuj()->trigger();
            w.A_Zamknij()->trigger();
        });
        RibbonItem* galeria = kontrolki::Element(*okno_->dxRibbon1(), "dxRibbonGalleryItem1");
        ASSERT_TRUE(galeria && galeria->GalleryPanel());
        galeria->GalleryPanel()->ItemButton(1, 0)->click();
        QApplication::processEvents();
        ASSERT_FALSE(mapa.isEmpty());
        oczekuj(QImage::fromData(mapa), 40, wybor, "print window's map");
        const std::string strona = dir_.file("strona" + std::to_string(krok));
        ASSERT_EQ(testsupport::Run("pdftoppm -r 96 -png -singlefile " + testsupport::ShellQuote(pdf) + " " +
                                   testsupport::ShellQuote(strona)),
                  0);
        oczekuj(QImage(QString::fromStdString(strona + ".png")), 40, wybor, "printed page");
        // "Export do JPG" of the view.
        const std::string jpg = dir_.file("mapa" + std::to_string(krok) + ".jpg");
        uitest::NaOknieModalnym<TF_EksportDoObrazka>([&](TF_EksportDoObrazka& d) {
            d.cxButtonEdit_Sciezka()->setText(QString::fromStdString(jpg));
            d.cxSpinEdit_Wysokosc()->setValue(500);
            d.cxSpinEdit_Szerokosc()->setValue(700);
            d.cxSpinEdit_StopienKompresji()->setValue(0);
            d.cxButton2()->click();
        });
        okno_->Akcja("A_RaportExportDoJPG")->trigger();
        QApplication::processEvents();
        oczekuj(QImage(QString::fromStdString(jpg)), 40, wybor, "JPEG export");
        ui_.Komunikaty.clear();
    };
    const auto wykres = [&](int rodzaj) {
        Kreator([&](TF_WizardWizualizacji& k) {
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.RodzajWizualizacji()->Opcja(rodzaj));
            uitest::Kliknij(k.PrzyciskDalej());
            const auto& wiersze = rodzaj == kwKolowa ? k.WierszeMWC() : k.WierszeMWS();
            KliknijWLiscie(wiersze[0].Pole, wiersze[0].Pole->findText("LUDNOSC"));
            KliknijWLiscie(wiersze[1].Pole, wiersze[1].Pole->findText("PKB"));
            uitest::Kliknij(k.PrzyciskDalej());
            TListaObiektow* wartosc = rodzaj == kwKolowa ? k.cxComboBox_MWPoleWartosci() : k.cxComboBox_MWSPoleWartosci();
            uitest::Wybierz(wartosc, wartosc->findText("PKB"));
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskDalej());
            uitest::Kliknij(k.PrzyciskKoniec());
        });
    };

    // Ranges of PKB, four proposed.
    Kreator([&](TF_WizardWizualizacji& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwTematyczna));
        uitest::Kliknij(k.PrzyciskDalej());
        TStronyMapyTematycznej& t = k.StronyTematyczne();
        uitest::Wybierz(t.cxComboBox_MTPoleWartosci(), t.cxComboBox_MTPoleWartosci()->findText("PKB"));
        if (!t.cxCheckBox_DefiniowaniePrzedzialow()->isChecked())
            uitest::Kliknij(t.cxCheckBox_DefiniowaniePrzedzialow());
        if (!t.cxCheckBox_ProponowanieWartosciPrzedzialow()->isChecked())
            uitest::Kliknij(t.cxCheckBox_ProponowanieWartosciPrzedzialow());
        t.cxSpinEdit_LiczbaPrzedzialow()->setValue(4);
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona(), t.JvWWP_MT_KoloryPrzedzialy());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    TFormaWizualizacji* f = kraje->GetFormaWizualizacji();
    ASSERT_EQ(f->TypWizualizacji, Bit(twTematyczna));
    ASSERT_EQ(f->GetPrzedzialyMapyTematycznej()->Count(), 4);
    for (int i = 0; i < 4; ++i)
        przedzialy.push_back(f->GetPrzedzialyMapyTematycznej()->PobierzPrzedzial(i)->Kolor);
    sprawdz(Wybor::Przedzialy, "ranges");

    wykres(kwKolowa);
    ASSERT_EQ(f->TypWizualizacji, Bit(twWykresCiastkowy));
    sprawdz(Wybor::Kola, "pies");

    wykres(kwSlupkowa);
    ASSERT_EQ(f->TypWizualizacji, Bit(twWykresSlupkowy));
    sprawdz(Wybor::Slupki, "bars");

    // Saved under a new name, closed and opened again.
    const std::string zapisany = dir_.file("slupki.gvr");
    okno_->UstawDialogPliku([&](const TDialogPliku&) -> std::optional<std::string> { return zapisany; });
    okno_->Akcja("A_RaportZapiszJako")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(zapisany));
    okno_->Akcja("A_RaportZamknij")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(okno_->Raporty()->Count(), 0);
    okno_->OtworzPlik(zapisany);
    ASSERT_EQ(okno_->Raporty()->Count(), 1);
    kraje = okno_->Raporty()->PobierzRaport(0)->GetWarstwy()->ZnajdzWarstwe("Kraje");
    ASSERT_NE(kraje, nullptr);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(kraje);
    okno_->Komunikaty().Wyslij(std::uint8_t(1), std::uint8_t(2));
    QApplication::processEvents();
    sprawdz(Wybor::Slupki, "bars reopened");
}

} // namespace
