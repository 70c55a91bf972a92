// The overlay painter and manager over a painting viewer, and the line
// overlay: colours, the painter's style kept apart between steps, nothing
// drawn outside a paint or without a control, exactly one repaint for an
// added line in a window, and the lines' gradients, arrow heads and
// captions judged by numpy.
#include "mapview/overlay_manager.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/gdi.h"
#include "support/test_support.h"
#include "tests/mapview/overlay_scene.h"
#include "viewer/viewer_wnd.h"

namespace {

using namespace overlaytest;
using drawingtest::Pixel;

constexpr double kPi = std::numbers::pi;

// Runs a numpy script over the JSON text and answers what it printed.
std::string Numpy(const std::string& skrypt, const QJsonDocument& dane)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("dane.json"), dane.toJson().toStdString());
    testsupport::WriteFile(dir.file("s.py"), skrypt);
    std::string out, err;
    const int status = testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("s.py")) + " " +
                                            testsupport::ShellQuote(dir.file("dane.json")),
                                        &out, &err);
    EXPECT_EQ(status, 0) << err;
    return out;
}

std::unique_ptr<TParametryLini> Linia(QPointF s, QPointF e, TColor od, TColor doo, int szerokosc, int strzalki,
                                      const std::string& opis)
{
    auto l = std::make_unique<TParametryLini>();
    l->Poczatek = Mapa(s.x(), s.y());
    l->Koniec = Mapa(e.x(), e.y());
    l->KolorPoczatku = od;
    l->KolorKonca = doo;
    l->Szerokosc = szerokosc;
    l->Strzalki = strzalki;
    l->Opis = opis;
    return l;
}

bool Ciemny(QRgb c) { return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90; }

std::vector<QPoint> CiemnePiksele(const QImage& obraz)
{
    std::vector<QPoint> p;
    for (int y = 0; y < obraz.height(); ++y)
        for (int x = 0; x < obraz.width(); ++x)
            if (Ciemny(obraz.pixel(x, y)))
                p.emplace_back(x, y);
    return p;
}

} // namespace

TEST(OverlayPainter, ColoursBecomeOpaqueArgb)
{
    drawingtest::EnsureGui();
    const struct {
        TColor kolor;
        QRgb argb;
    } przypadki[] = {
        {0x0000FF, 0xFFFF0000},
        {0xFF0000, 0xFF0000FF},
        {0x123456, 0xFF563412},
        {0x000000, 0xFF000000},
        {0xFFFFFF, 0xFFFFFFFF},
        // A system colour is resolved first; the top byte is never alpha.
        {clWindowText, GisQColor(clWindowText).rgba()},
    };
    for (const auto& p : przypadki)
        EXPECT_EQ(TRysowanieGDIPlus::Kolor(p.kolor), p.argb) << std::hex << p.kolor;
}

TEST(OverlayPainter, APassRunsInsideAPaintAndKeepsItsStepsApart)
{
    Scena s;
    TRysowanieGDIPlus malarz(&s.viewer);
    EXPECT_FALSE(malarz.Rozpocznij()) << "outside a paint there is no canvas";
    TRysowanieGDIPlus bezKontrolki(nullptr);

    bool sprawdzone = false;
    s.viewer.OnPaint = [&](TObject*) {
        s.viewer.DrawLayers();
        if (s.viewer.PaintPhase() == TGIS_Viewer::TGIS_PaintPhase::CachedLayers)
            return;
        EXPECT_FALSE(bezKontrolki.Rozpocznij());
        QPainter* canvas = s.viewer.GetPaintGDI()->GetCanvas();
        const QTransform przed = canvas->transform();
        ASSERT_TRUE(malarz.Rozpocznij());
        EXPECT_TRUE(canvas->testRenderHint(QPainter::Antialiasing));
        TStylRysowania styl;
        malarz.PobierzStyl(styl);
        EXPECT_EQ(styl.KolorPiora, 0xFFFFFFFFu);
        EXPECT_EQ(styl.SzerokoscPiora, 1.0f);
        EXPECT_EQ(styl.KolorWypelnienia, 0xFFFFFFFFu);
        EXPECT_EQ(malarz.Czcionka().family(), "Arial");
        EXPECT_NEAR(QFontInfo(malarz.Czcionka()).pixelSize(), 13, 1) << "10 points at 96 ppi";
        EXPECT_EQ(malarz.FormatTekstu(), 0);

        const TStylRysowania inny{0xFF102030, 2.5f, 0xFF405060};
        malarz.UstawStyl(inny);
        TStylRysowania odczyt;
        malarz.PobierzStyl(odczyt);
        EXPECT_EQ(odczyt.KolorPiora, inny.KolorPiora);
        EXPECT_EQ(odczyt.SzerokoscPiora, inny.SzerokoscPiora);
        EXPECT_EQ(odczyt.KolorWypelnienia, inny.KolorWypelnienia);
        // A step that sets pen and fill of its own puts the style back.
        RysujPinezke(malarz, QPoint(500, 400), 0x00FF00, 1, "7");
        malarz.PobierzStyl(odczyt);
        EXPECT_EQ(odczyt.KolorPiora, inny.KolorPiora);
        EXPECT_EQ(odczyt.SzerokoscPiora, inny.SzerokoscPiora);
        EXPECT_EQ(odczyt.KolorWypelnienia, inny.KolorWypelnienia);

        malarz.Zakoncz();
        EXPECT_FALSE(malarz.Rysuje());
        // The kernel goes on drawing on this canvas as it left it.
        EXPECT_FALSE(canvas->testRenderHint(QPainter::Antialiasing));
        EXPECT_EQ(canvas->transform(), przed);
        sprawdzone = true;
    };
    s.Maluj();
    EXPECT_TRUE(sprawdzone);
}

TEST(OverlayManager, DrawsNothingWithoutAControlAPaintOrLayers)
{
    Scena s;
    TManagerWizualizacji bez;
    bez.WizualizacjaLini().Dodaj(Linia({100, 100}, {900, 600}, 0xFF, 0xFF, 9, 1, "opis"));
    std::unique_ptr<TParametryWizualizacjiTras> t = Trasa({{100, 300}, {900, 300}}, {{100, 300}}, 0xFF0000);
    ASSERT_TRUE(bez.WizualizacjaTras().DodajTrase(t));
    bez.RysujTrasy();
    bez.RysujLinie();
    ASSERT_NE(bez.Malarz(), nullptr);
    EXPECT_EQ(bez.Malarz()->Kontrolka(), nullptr);
    bez.UsunTrasy(true);
    bez.UsunLinie(true);
    bez.UstawLegendeTras(true);

    // The scene's viewer paints; a manager of no control is never asked
    // to draw on it, and another viewer's paint does not reach this one's.
    s.viewer.OnPaint = [&](TObject*) {
        s.viewer.DrawLayers();
        if (s.viewer.PaintPhase() != TGIS_Viewer::TGIS_PaintPhase::CachedLayers)
            bez.RysujNakladki(s.viewer);
    };
    bez.WizualizacjaLini().Dodaj(Linia({100, 100}, {900, 600}, 0xFF, 0xFF, 9, 1, "opis"));
    QImage obraz = s.Maluj();
    EXPECT_EQ(drawingtest::CountNot(obraz, 0xFFFFFF), 0);

    // Once the control is known the same manager draws.
    bez.UstawKontrolke(&s.viewer);
    obraz = s.Maluj();
    EXPECT_GT(drawingtest::CountColor(obraz, 0x0000FF), 1000);

    // A report closed: the viewer has no layer and nothing is placed.
    s.viewer.ClearLayers();
    s.viewer.Clear();
    s.viewer.PaintNow();
    EXPECT_EQ(drawingtest::CountNot(s.viewer.Picture(), 0xFFFFFF), 0);
}

namespace {

// Counts the paint events of a widget.
class LicznikMalowan : public QObject {
public:
    int Liczba = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Liczba;
        return false;
    }
};

void Przetworz(int ms)
{
    QElapsedTimer zegar;
    zegar.start();
    while (zegar.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the loop until the window has painted `liczba` times and no repaint
// of its own is due (bounded, so that a paint that never comes fails
// instead of hanging: a loaded machine may hold one back for long), then a
// while more, in which a paint that asked for another would show it.
void CzekajNaMalowania(const TGIS_ViewerWnd& okno, const LicznikMalowan& licznik, int liczba)
{
    QElapsedTimer zegar;
    zegar.start();
    while ((licznik.Liczba < liczba || okno.RepaintTimer().isActive()) && zegar.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    Przetworz(300);
}

} // namespace

TEST(OverlayManager, AddingOverlaysAsksOneRepaintAndAPaintNeverAsksAnother)
{
    drawingtest::EnsureGui();
    TGIS_ViewerWnd okno;
    TGIS_LayerVector warstwa;
    warstwa.SupportedShapeTypes = 0xFF;
    warstwa.SetName("tlo");
    warstwa.SetExtent(GisExtent(0, 0, kSzerokosc, kWysokosc));
    okno.SetBorderStyle(bsNone);
    okno.SetScrollBars(ssNone);
    okno.resize(kSzerokosc, kWysokosc);
    okno.show();
    okno.AddLayer(&warstwa);
    okno.SetVisibleExtent(GisExtent(0, 0, kSzerokosc, kWysokosc));
    TManagerWizualizacji wizualizacja;
    okno.OnPaint = [&](TObject*) {
        okno.DrawLayers();
        if (okno.PaintPhase() != TGIS_Viewer::TGIS_PaintPhase::CachedLayers)
            wizualizacja.RysujNakladki(okno);
    };
    LicznikMalowan licznik;
    okno.viewport()->installEventFilter(&licznik);
    wizualizacja.UstawKontrolke(&okno);
    // The window's first paint, then the count from none.
    CzekajNaMalowania(okno, licznik, 1);
    licznik.Liczba = 0;

    const QPoint srodek = QPoint(kSzerokosc / 2, 350);
    wizualizacja.WizualizacjaLini().Dodaj(Linia({100, 350}, {900, 350}, 0xFF, 0xFF, 9, 0, ""));
    wizualizacja.RysujLinie();
    CzekajNaMalowania(okno, licznik, 1);
    EXPECT_EQ(licznik.Liczba, 1);
    EXPECT_EQ(Pixel(okno.Frame(), srodek.x(), srodek.y()), 0x0000FFu);

    // Removed without a refresh: the map stays as drawn until it paints.
    wizualizacja.UsunLinie(false);
    Przetworz(300);
    EXPECT_EQ(licznik.Liczba, 1);
    EXPECT_EQ(Pixel(okno.Frame(), srodek.x(), srodek.y()), 0x0000FFu);
    okno.Invalidate();
    CzekajNaMalowania(okno, licznik, 2);
    EXPECT_EQ(licznik.Liczba, 2);
    EXPECT_EQ(Pixel(okno.Frame(), srodek.x(), srodek.y()), 0xFFFFFFu);

    // A route added and removed with a refresh: one repaint each.
    std::unique_ptr<TParametryWizualizacjiTras> t = Trasa({{100, 350}, {900, 350}}, {{-50, -50}}, 0xFF0000);
    ASSERT_TRUE(wizualizacja.WizualizacjaTras().DodajTrase(t));
    wizualizacja.RysujTrasy();
    CzekajNaMalowania(okno, licznik, 3);
    EXPECT_EQ(licznik.Liczba, 3);
    EXPECT_EQ(Pixel(okno.Frame(), srodek.x(), srodek.y() - 3), 0xFF0000u);
    wizualizacja.UsunTrasy(true);
    CzekajNaMalowania(okno, licznik, 4);
    EXPECT_EQ(licznik.Liczba, 4);
    EXPECT_EQ(Pixel(okno.Frame(), srodek.x(), srodek.y() - 3), 0xFFFFFFu);
    okno.viewport()->removeEventFilter(&licznik);
    okno.ClearLayers();
}

TEST(LineOverlay, CaptionAngleIsTheScreenAngleOfTheLine)
{
    // Map coordinates, y upwards: the caption turns clockwise on the screen
    // by the angle, so a line going up turns it by -pi/2.
    const double e = 1e-9;
    const struct {
        double x1, y1, x2, y2;
    } przypadki[] = {
        {0, 0, 5, 0},   {0, 0, 0, 5},  {5, 0, 0, 0}, {0, 5, 0, 0},  {0, 0, 3, 4},  {0, 0, -3, 4},
        {0, 0, -3, -4}, {0, 0, 3, -4}, {0, 0, 1, e}, {0, 0, 1, -e}, {0, 0, -1, e}, {0, 0, -1, -e},
    };
    for (const auto& p : przypadki) {
        const double kat = KatLinii(p.x1, p.y1, p.x2, p.y2);
        const double oczekiwany = -std::atan2(p.y2 - p.y1, p.x2 - p.x1);
        EXPECT_NEAR(std::remainder(kat - oczekiwany, 2 * kPi), 0, 1e-12) << p.x2 << "," << p.y2;
        EXPECT_GT(kat, -kPi - 1e-12);
        EXPECT_LE(kat, kPi + 1e-12);
    }
    EXPECT_EQ(KatLinii(5, 0, 0, 0), kPi) << "right to left: upright after the half turn";
    EXPECT_EQ(KatLinii(2, 2, 2, 2), kPi);
    EXPECT_GE(DlugoscStrzalki(1), 2 * 1.0);
    EXPECT_GE(DlugoscStrzalki(12), 2 * 12.0);
    EXPECT_GT(DlugoscStrzalki(12), DlugoscStrzalki(4));
}

TEST(LineOverlay, GradientRunsFromStartToEndInTheirColours)
{
    Scena s;
    s.wizualizacja.WizualizacjaLini().Dodaj(Linia({100, 350}, {900, 350}, 0x2080FF, 0xC04010, 20, 0, ""));
    // A vertical one, drawn upwards, as well.
    s.wizualizacja.WizualizacjaLini().Dodaj(Linia({50, 650}, {50, 50}, 0x00FF00, 0xFF00FF, 16, 0, ""));
    const QImage obraz = s.Maluj();
    QJsonArray probki;
    for (const auto& [x, y, t, a, b] :
         std::vector<std::tuple<int, int, double, TColor, TColor>>{{300, 350, 0.25, 0x2080FF, 0xC04010},
                                                                   {500, 350, 0.5, 0x2080FF, 0xC04010},
                                                                   {700, 350, 0.75, 0x2080FF, 0xC04010},
                                                                   {50, 500, 0.25, 0x00FF00, 0xFF00FF},
                                                                   {50, 350, 0.5, 0x00FF00, 0xFF00FF},
                                                                   {50, 200, 0.75, 0x00FF00, 0xFF00FF}}) {
        const QRgb c = obraz.pixel(x, y);
        probki.append(QJsonObject{{"t", t},
                                  {"a", QJsonArray{int(a & 0xFF), int(a >> 8 & 0xFF), int(a >> 16 & 0xFF)}},
                                  {"b", QJsonArray{int(b & 0xFF), int(b >> 8 & 0xFF), int(b >> 16 & 0xFF)}},
                                  {"c", QJsonArray{qRed(c), qGreen(c), qBlue(c)}}});
    }
    const std::string wynik = Numpy(R"(
import json, sys
import numpy as np
worst = 0
for p in json.load(open(sys.argv[1])):
    a, b, c = (np.array(p[k], dtype=float) for k in 'abc')
    worst = max(worst, np.abs(a + p['t'] * (b - a) - c).max())
print(worst)
)",
                                    QJsonDocument(probki));
    EXPECT_LE(std::stod(wynik), 2.0);
}

TEST(LineOverlay, CaptionLiesAlongTheLineAndNeverReadsUpsideDown)
{
    const auto rysuj = [](QPointF s, QPointF e) {
        Scena scena;
        scena.wizualizacja.WizualizacjaLini().Dodaj(
            Linia(s, e, 0x0000FF, 0x00FFFF, 3, 0, "Przepływ towarów między magazynami"));
        return scena.Maluj();
    };
    const QImage wPrawo = rysuj({150, 550}, {850, 150});
    const QImage wLewo = rysuj({850, 150}, {150, 550});
    const std::vector<QPoint> ciemne = CiemnePiksele(wPrawo);
    ASSERT_GT(ciemne.size(), 300u);
    QJsonArray punkty;
    for (const QPoint& p : ciemne)
        punkty.append(QJsonArray{p.x(), p.y()});
    const std::string wynik = Numpy(R"(
import json, sys, math
import numpy as np
p = np.array(json.load(open(sys.argv[1])), dtype=float)
p -= p.mean(axis=0)
u, s, vt = np.linalg.svd(p, full_matrices=False)
print(math.degrees(math.atan2(vt[0][1], vt[0][0])))
)",
                                    QJsonDocument(punkty));
    const double osTekstu = std::stod(wynik);
    const double osLinii = std::atan2(150.0 - 550.0, 850.0 - 150.0) * 180 / kPi;
    EXPECT_NEAR(std::remainder(osTekstu - osLinii, 180.0), 0, 2.0);

    // The caption of the line drawn the other way round stands the same.
    int rozne = 0;
    for (const QPoint& p : ciemne)
        rozne += !Ciemny(wLewo.pixel(p));
    const int wLewoCiemnych = static_cast<int>(CiemnePiksele(wLewo).size());
    EXPECT_LE(rozne, int(ciemne.size()) / 50);
    EXPECT_NEAR(wLewoCiemnych, int(ciemne.size()), int(ciemne.size()) / 50);
    // Its middle is the line's middle.
    QPointF srodek;
    for (const QPoint& p : ciemne)
        srodek += QPointF(p);
    srodek /= double(ciemne.size());
    EXPECT_NEAR(srodek.x(), 500, 6);
    EXPECT_NEAR(srodek.y(), 350, 6);
}

TEST(LineOverlay, ArrowHeadsOnlyWhereAskedAndCaptionsOnlyWhereGiven)
{
    Scena s;
    // Flagged, at y 200; not flagged, at y 400; equal points with a
    // caption; a line with an empty caption.
    s.wizualizacja.WizualizacjaLini().Dodaj(Linia({200, 200}, {800, 200}, 0x0000FF, 0x0000FF, 2, 1, ""));
    s.wizualizacja.WizualizacjaLini().Dodaj(Linia({200, 400}, {800, 400}, 0x0000FF, 0x0000FF, 2, 0, ""));
    s.wizualizacja.WizualizacjaLini().Dodaj(Linia({500, 600}, {500, 600}, 0x0000FF, 0x0000FF, 4, 1, "A"));
    const QImage obraz = s.Maluj();
    const int grot = static_cast<int>(DlugoscStrzalki(2));
    // Beside the line, within the head's base, near both ends.
    for (int x : {800 - grot + 2, 200 + grot - 2}) {
        EXPECT_EQ(Pixel(obraz, x, 200 - 3), 0x0000FFu) << x;
        EXPECT_EQ(Pixel(obraz, x, 200 + 3), 0x0000FFu) << x;
        EXPECT_EQ(Pixel(obraz, x, 400 - 3), 0xFFFFFFu) << x;
        EXPECT_EQ(Pixel(obraz, x, 400 + 3), 0xFFFFFFu) << x;
    }
    // The heads' tips reach the ends, the flat ends stop there.
    EXPECT_NE(Pixel(obraz, 799, 200), 0xFFFFFFu);
    EXPECT_EQ(Pixel(obraz, 803, 200), 0xFFFFFFu);
    EXPECT_EQ(Pixel(obraz, 803, 400), 0xFFFFFFu);
    EXPECT_EQ(Pixel(obraz, 500, 400), 0x0000FFu);

    // Equal points: the caption alone, centred on the point; no text from
    // the captionless lines.
    const std::vector<QPoint> ciemne = CiemnePiksele(obraz);
    ASSERT_FALSE(ciemne.empty());
    for (const QPoint& p : ciemne) {
        EXPECT_NEAR(p.x(), 500, 15);
        EXPECT_NEAR(p.y(), 600, 15);
    }
    EXPECT_EQ(drawingtest::CountColor(obraz, 0x0000FF, QRect(470, 570, 60, 60)), 0);
}

TEST(LineOverlay, BadPointsAndHugeCaptionsDrawWhatCanBeDrawn)
{
    Scena s;
    TWizualizacjaLini& linie = s.wizualizacja.WizualizacjaLini();
    linie.Dodaj(Linia({100, 100}, {900, 100}, 0xFF, 0xFF, 1, 1, std::string(10000, 'W')));
    auto nan = Linia({100, 300}, {900, 300}, 0xFF, 0xFF, 1, 1, "nan");
    nan->Koniec.X = std::nan("");
    linie.Dodaj(std::move(nan));
    // Far outside the view on both sides: the part inside is drawn.
    linie.Dodaj(Linia({-1e12, 500}, {1e12, 500}, 0xFF0000, 0xFF0000, 3, 1, ""));
    linie.Dodaj(Linia({200, 650}, {800, 650}, 0x00FF00, 0x00FF00, -4, 0, ""));
    const QImage obraz = s.Maluj();
    EXPECT_EQ(drawingtest::CountColor(obraz, 0x0000FF, QRect(0, 290, 1000, 20)), 0);
    EXPECT_EQ(Pixel(obraz, 500, 500), 0xFF0000u);
    EXPECT_EQ(Pixel(obraz, 10, 500), 0xFF0000u);
    EXPECT_EQ(Pixel(obraz, 500, 650), 0x00FF00u) << "a width below 1 draws one pixel";
    EXPECT_EQ(Pixel(obraz, 500, 652), 0xFFFFFFu);
    EXPECT_GT(CiemnePiksele(obraz).size(), 1000u);
}

namespace {

// The largest difference of one colour channel between two pictures, and
// how many pixels differ at all.
struct Roznica {
    int Najwieksza = 0;
    int Piksele = 0;
};

Roznica Porownaj(const QImage& a, const QImage& b)
{
    Roznica r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            r.Najwieksza = std::max(r.Najwieksza, d);
            r.Piksele += d > 0;
        }
    return r;
}

// Routes sharing a road, described routes with their legend, and lines
// with gradients, arrow heads and captions.
void Nakladki(TManagerWizualizacji& w)
{
    std::vector<QPointF> wspolna;
    for (int x = 60; x <= 940; x += 20)
        wspolna.emplace_back(x, 120 + 40 * std::sin(x / 60.0));
    for (int r = 0; r < 3; ++r) {
        std::vector<QPointF> droga = wspolna;
        for (int x = 940; x >= 60; x -= 20)
            droga.emplace_back(x, 250 + 90 * r + 25 * std::cos(x / 45.0));
        std::unique_ptr<TParametryWizualizacjiTras> t =
            Trasa(droga, {droga.front(), droga[droga.size() / 2], droga.back()}, TColor(0x0000FF) << (8 * r));
        ASSERT_TRUE(w.WizualizacjaTras().DodajTrase(t));
    }
    for (int d = 0; d < 4; ++d) {
        std::unique_ptr<TParametryWizualizacjiTras> t =
            Trasa({{80.0 + 30 * d, 620}, {500, 560.0 - 20 * d}, {900, 640}}, {{80.0 + 30 * d, 620}}, 0x405060 + 0x202020 * d);
        t->Opis = "Trasa " + std::to_string(d + 1);
        t->Wartosc = 2 + d;
        w.WizualizacjaTras().DodajTraseZOpisem(std::move(t));
    }
    w.UstawLegendeTras(true);
    for (int l = 0; l < 6; ++l)
        w.WizualizacjaLini().Dodaj(Linia({50.0 + 150 * l, 680}, {950.0 - 130 * l, 30}, 0x0000FF, 0xFF0000, 1 + 2 * l,
                                         l % 2, l % 3 ? "Przepływ " + std::to_string(l) : ""));
}

} // namespace

TEST(OverlayManager, KeptPictureGivesThePixelsOfThePlainDrawing)
{
    // Two scenes on a tinted map, one drawing afresh on every paint, the
    // other through the kept picture; every step changes both alike.
    Scena prosta(0x60A0C0), szybka(0x60A0C0);
    prosta.wizualizacja.UstawProsteRysowanie(true);
    Nakladki(prosta.wizualizacja);
    Nakladki(szybka.wizualizacja);
    const auto obie = [&](const std::function<void(Scena&)>& zmiana) {
        zmiana(prosta);
        zmiana(szybka);
    };
    const struct {
        const char* krok;
        std::function<void(Scena&)> zmiana;
        bool zPamieci;
    } kroki[] = {
        {"first paint", [](Scena&) {}, false},
        {"the same view again", [](Scena&) {}, true},
        {"panned", [](Scena& s) { s.viewer.Show(GisExtent(120, -60, 1120, 640)); }, false},
        {"panned, again", [](Scena&) {}, true},
        {"zoomed in", [](Scena& s) { s.viewer.Show(GisExtent(300, 200, 800, 550)); }, false},
        {"back to the whole map", [](Scena& s) { s.viewer.Show(GisExtent(0, 0, kSzerokosc, kWysokosc)); }, false},
        {"a line added",
         [](Scena& s) { s.wizualizacja.WizualizacjaLini().Dodaj(Linia({500, 20}, {500, 680}, 0xFF00, 0xFF, 7, 1, "Nowa")); },
         false},
        {"the legend hidden", [](Scena& s) { s.wizualizacja.UstawLegendeTras(false); }, false},
        {"the described routes gone", [](Scena& s) { s.wizualizacja.UsunTrasyZOpisem(false); }, false},
        {"the lines gone", [](Scena& s) { s.wizualizacja.UsunLinie(false); }, false},
        {"the lines gone, again", [](Scena&) {}, true},
        {"the routes gone", [](Scena& s) { s.wizualizacja.UsunTrasy(false); }, false},
    };
    for (const auto& k : kroki) {
        obie(k.zmiana);
        const QImage oczekiwany = prosta.Maluj();
        const QImage obraz = szybka.Maluj();
        EXPECT_FALSE(prosta.wizualizacja.OstatnioZObrazu()) << k.krok;
        EXPECT_EQ(szybka.wizualizacja.OstatnioZObrazu(), k.zPamieci) << k.krok;
        const Roznica r = Porownaj(obraz, oczekiwany);
        // Laid in two steps, a pixel of partial cover rounds apart by a
        // level or two; a misplaced or stale picture differs by far more.
        EXPECT_LE(r.Najwieksza, 2) << k.krok;
        EXPECT_LE(r.Piksele, drawingtest::CountNot(oczekiwany, 0x60A0C0) / 8) << k.krok;
    }
    EXPECT_EQ(drawingtest::CountNot(szybka.Maluj(), 0x60A0C0), 0) << "nothing left to draw";
}

TEST(OverlayManager, AnImageOfNoRasterGetsTheDrawingItself)
{
    // A recording, as a print is: the kept picture refuses it and leaves
    // the canvas to the plain drawing.
    Scena s;
    QPicture nagranie;
    QPainter p(&nagranie);
    TObrazNakladek obraz;
    int rysowania = 0;
    EXPECT_FALSE(obraz.Nakladaj(s.viewer, p, 1, [&](QPainter&) { ++rysowania; }));
    EXPECT_EQ(rysowania, 0);
}
