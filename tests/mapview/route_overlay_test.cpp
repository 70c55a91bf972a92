// The route overlay: the layout's angles and nodes, the clipping of a
// segment beside the kernel's own, the bands and edges of one, two and
// three routes judged against shapely's offset curves, routes that leave
// the view, close or turn back on themselves, the pins and the legend.
#include "mapview/route_overlay.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/mapview/overlay_scene.h"
#include "vector/shape_arc.h"

namespace {

using namespace overlaytest;
using drawingtest::Pixel;

constexpr double kPi = std::numbers::pi;
constexpr TColor kTlo = 0xC0C0C0;
constexpr TColor kKolory[] = {0x0000FF, 0xFF0000, 0x00A000};

// Pixels of nearly the colour ($00BBGGRR).
std::vector<QPoint> Piksele(const QImage& obraz, TColor kolor)
{
    const int r = int(kolor & 0xFF), g = int(kolor >> 8 & 0xFF), b = int(kolor >> 16 & 0xFF);
    std::vector<QPoint> p;
    for (int y = 0; y < obraz.height(); ++y)
        for (int x = 0; x < obraz.width(); ++x) {
            const QRgb c = obraz.pixel(x, y);
            const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
            if (dr * dr + dg * dg + db * db <= 100 * 100)
                p.emplace_back(x, y);
        }
    return p;
}

QJsonArray Json(const std::vector<QPoint>& punkty)
{
    QJsonArray a;
    for (const QPoint& p : punkty)
        a.append(QJsonArray{p.x(), p.y()});
    return a;
}

QJsonArray Json(const std::vector<QPointF>& punkty)
{
    QJsonArray a;
    for (const QPointF& p : punkty)
        a.append(QJsonArray{p.x(), p.y()});
    return a;
}

// What shapely finds for one route's pixels against the offset curves of
// the road at o on either side, and the road itself: the farthest pixel
// from each curve and the share of each curve that has a pixel within 1.5.
struct Pomiar {
    double Lewa = 0, Prawa = 0, Srodek = 0, Blizsza = 0;
    double PokrycieLewej = 0, PokryciePrawej = 0, PokrycieSrodka = 0;
};

const char* const kWyrocznia = R"(
import json, sys, math
from shapely.geometry import LineString, Polygon, Point
from shapely.ops import unary_union

d = json.load(open(sys.argv[1]))
o = d['o']
if d['closed']:
    poly = Polygon(d['pieces'][0])
    left = poly.buffer(o, join_style=2, mitre_limit=10).exterior
    right = poly.buffer(-o, join_style=2, mitre_limit=10).exterior
    centre = poly.exterior
    curves = {'left': [left], 'right': [right], 'centre': [centre]}
    ends = False
else:
    pieces = [LineString(p) for p in d['pieces']]
    curves = {'left': [p.parallel_offset(o, 'left', join_style=2, mitre_limit=10) for p in pieces],
              'right': [p.parallel_offset(o, 'right', join_style=2, mitre_limit=10) for p in pieces],
              'centre': pieces}
    ends = True
union = {k: unary_union(v) for k, v in curves.items()}

def cover(curve, pts):
    grid = set(map(tuple, pts))
    n = hit = 0
    L = curve.length
    s = 4.0 if ends else 0.0
    while s <= L - (4.0 if ends else 0.0):
        q = curve.interpolate(s)
        n += 1
        cx, cy = round(q.x), round(q.y)
        if any((x, y) in grid and math.hypot(x - q.x, y - q.y) <= 1.5
               for x in range(cx - 2, cx + 3) for y in range(cy - 2, cy + 3)):
            hit += 1
        s += 2.0
    return hit / n if n else 1.0

out = []
for pts in d['routes']:
    r = {}
    for k in ('left', 'right', 'centre'):
        r[k] = max((union[k].distance(Point(p)) for p in pts), default=0.0)
        r['cover_' + k] = min(cover(c, pts) for c in curves[k])
    r['nearer'] = max((min(union['left'].distance(Point(p)), union['right'].distance(Point(p))) for p in pts),
                      default=0.0)
    out.append(r)
print(json.dumps(out))
)";

std::vector<Pomiar> Zmierz(const std::vector<std::vector<QPointF>>& kawalki, double o, bool zamknieta,
                           const std::vector<std::vector<QPoint>>& trasy)
{
    QJsonArray kawalkiJson, trasyJson;
    for (const auto& k : kawalki)
        kawalkiJson.append(Json(k));
    for (const auto& t : trasy)
        trasyJson.append(Json(t));
    const QJsonObject dane{{"o", o}, {"closed", zamknieta}, {"pieces", kawalkiJson}, {"routes", trasyJson}};
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("dane.json"), QJsonDocument(dane).toJson().toStdString());
    testsupport::WriteFile(dir.file("s.py"), kWyrocznia);
    std::string out, err;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("s.py")) + " " +
                                   testsupport::ShellQuote(dir.file("dane.json")),
                               &out, &err),
              0)
        << err;
    std::vector<Pomiar> wynik;
    for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(out)).array()) {
        const QJsonObject r = v.toObject();
        wynik.push_back({r["left"].toDouble(), r["right"].toDouble(), r["centre"].toDouble(), r["nearer"].toDouble(),
                         r["cover_left"].toDouble(), r["cover_right"].toDouble(), r["cover_centre"].toDouble()});
    }
    EXPECT_EQ(wynik.size(), trasy.size()) << out;
    wynik.resize(trasy.size());
    return wynik;
}

// The route's road drawn with no pins in view.
std::unique_ptr<TParametryWizualizacjiTras> Droga(const std::vector<QPointF>& droga, int nr)
{
    return Trasa(droga, {{-500, -500}}, kKolory[nr]);
}

// Pixels on the road's centre line, away from its ends, that are not white.
int NieBialeNaSrodku(const QImage& obraz, const std::vector<QPointF>& droga)
{
    int nie = 0;
    for (std::size_t i = 0; i + 1 < droga.size(); ++i) {
        const QPointF a = droga[i], b = droga[i + 1];
        const double dl = std::hypot(b.x() - a.x(), b.y() - a.y());
        for (double s = 8; s < dl - 8; s += 4) {
            const QPointF p = a + (b - a) * (s / dl);
            nie += Pixel(obraz, int(std::lround(p.x())), int(std::lround(p.y()))) != 0xFFFFFFu;
        }
    }
    return nie;
}

const std::vector<QPointF> kProsta = {{100, 300}, {900, 300}};
const std::vector<QPointF> kZakret = {{100, 550}, {500, 550}, {500, 120}};

} // namespace

TEST(RouteLayout, SegmentAnglesFollowTheScreenRoundTheCircle)
{
    const std::vector<QPoint> konce = {{10, 0},  {0, -10},  {-10, 0}, {0, 10}, {10, -1}, {10, 1},
                                       {-10, 1}, {-10, -1}, {3, -4},  {-3, 4}, {1, 10},  {-1, 10}};
    for (const QPoint& b : konce) {
        TSekwencjaPunktowWidocznych s;
        s.Dodaj({100, 100});
        s.Dodaj(QPoint(100, 100) + b);
        TWezlyTras wezly;
        wezly.DodajTrase(s, 0);
        ASSERT_EQ(wezly.LiczbaWezlow(), 2);
        const int odcinek = wezly.Para(wezly.Wezel(0).PierwszaPara).OdcinekWprzod;
        double oczekiwany = std::atan2(-double(b.y()), double(b.x()));
        if (oczekiwany < 0)
            oczekiwany += 2 * kPi;
        EXPECT_NEAR(wezly.Kat(odcinek), oczekiwany, 1e-12) << b.x() << "," << b.y();
        EXPECT_GE(wezly.Kat(odcinek), 0);
        EXPECT_LT(wezly.Kat(odcinek), 2 * kPi);
        // The other way: the segment back of the second node.
        const int wstecz = wezly.Para(wezly.Wezel(1).PierwszaPara).OdcinekWstecz;
        EXPECT_NEAR(std::remainder(wezly.Kat(wstecz) - oczekiwany - kPi, 2 * kPi), 0, 1e-12);
    }
    // Reading past the end of a sequence.
    TSekwencjaPunktowWidocznych s;
    s.DodajPrzerwe();
    EXPECT_TRUE(s.Przerwa(0));
    EXPECT_EQ(s.Punkt(0), QPoint(-1, -1));
    EXPECT_EQ(s.Punkt(5), QPoint(0, 0));
    EXPECT_FALSE(s.Przerwa(5));
}

TEST(RouteLayout, RoutesShareNodesAndPassagesKeepTheirOrder)
{
    // Two routes over the same three pixels, the first with a repeated
    // pixel, the second closing on its first.
    TSekwencjaPunktowWidocznych a, b;
    for (QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(10, 0), QPoint(10, 10)})
        a.Dodaj(p);
    for (QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 0)})
        b.Dodaj(p);
    TWezlyTras w;
    w.DodajTrase(a, 0);
    w.DodajTrase(b, 1);
    ASSERT_EQ(w.LiczbaWezlow(), 3);
    EXPECT_EQ(w.Wezel(0).Punkt, QPoint(0, 0));
    EXPECT_EQ(w.Wezel(2).Punkt, QPoint(10, 10));
    const auto pary = [&](int wezel) {
        std::vector<int> trasy;
        for (int q = w.Wezel(wezel).PierwszaPara; q >= 0; q = w.Para(q).Nastepna)
            trasy.push_back(w.Para(q).NrTrasy);
        return trasy;
    };
    EXPECT_EQ(pary(0), (std::vector<int>{0, 1})) << "the closing passage is route 1's first one";
    EXPECT_EQ(pary(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(pary(2), (std::vector<int>{0, 1}));
    // Route 1's first passage got the segment back from its last node.
    const TParaOdcinkowDrogiWWezle& zamknieta = w.Para(w.Para(w.Wezel(0).PierwszaPara).Nastepna);
    ASSERT_GE(zamknieta.OdcinekWstecz, 0);
    EXPECT_EQ(w.Odcinek(zamknieta.OdcinekWstecz).WezelKoncowy, 2);
    EXPECT_EQ(w.NastepnikWWezle(0, zamknieta.Poprzednia), w.Para(w.Wezel(0).PierwszaPara).Nastepna);
    EXPECT_EQ(w.LiczbaTras(0, 1), 2);
    EXPECT_EQ(w.LiczbaTras(0, 2), 1);
    EXPECT_EQ(w.Znajdz(QPoint(10, 0)), 1);
    EXPECT_EQ(w.Znajdz(QPoint(5, 5)), -1);
}

TEST(RouteOverlay, SegmentClippingMatchesTheKernelsClip)
{
    const TGIS_Extent zasieg = GisExtent(0, 0, 1000, 700);
    std::mt19937 los(54);
    std::uniform_real_distribution<double> wsp(-600, 1600);
    int widoczne = 0;
    for (int i = 0; i < 4000; ++i) {
        TGIS_Point a = GisPoint(wsp(los), wsp(los)), b = GisPoint(wsp(los), wsp(los));
        // Borders, corners and axis-parallel segments as well.
        if (i % 7 == 0)
            a.X = b.X = 0;
        if (i % 11 == 0)
            a.Y = 700;
        if (i % 13 == 0)
            b = a;
        TGIS_ShapeArc linia;
        linia.AddPart();
        linia.AddPoint(a);
        linia.AddPoint(b);
        const std::unique_ptr<TGIS_Shape> przyciety = linia.ClipToExtent(zasieg);
        TGIS_Point pa, pb;
        const bool wynik = PrzytnijOdcinek(a, b, zasieg, pa, pb);
        ASSERT_EQ(wynik, przyciety != nullptr) << a.X << "," << a.Y << " " << b.X << "," << b.Y;
        if (!wynik)
            continue;
        ++widoczne;
        const TGIS_Point ka = przyciety->GetPoint(0, 0), kb = przyciety->GetPoint(0, 1);
        EXPECT_NEAR(pa.X, ka.X, 1e-7);
        EXPECT_NEAR(pa.Y, ka.Y, 1e-7);
        EXPECT_NEAR(pb.X, kb.X, 1e-7);
        EXPECT_NEAR(pb.Y, kb.Y, 1e-7);
    }
    EXPECT_GT(widoczne, 1000);
}

TEST(RouteOverlay, OneRouteIsAWhiteBandEdgedOnBothSides)
{
    for (const auto& droga : {kProsta, kZakret}) {
        Scena s(kTlo);
        std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, 0);
        ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
        const QImage obraz = s.Maluj();
        const std::vector<Pomiar> m = Zmierz({droga}, 3, false, {Piksele(obraz, kKolory[0])});
        EXPECT_LE(m[0].Blizsza, 1.5);
        EXPECT_EQ(m[0].PokrycieLewej, 1.0);
        EXPECT_EQ(m[0].PokryciePrawej, 1.0);
        EXPECT_EQ(NieBialeNaSrodku(obraz, droga), 0);
        // 6 pixels wide: white inside the edges, the background outside.
        if (droga == kProsta) {
            EXPECT_EQ(Pixel(obraz, 500, 300 + 1), 0xFFFFFFu);
            EXPECT_EQ(Pixel(obraz, 500, 300 - 3), kKolory[0]);
            EXPECT_EQ(Pixel(obraz, 500, 300 + 3), kKolory[0]);
            EXPECT_EQ(Pixel(obraz, 500, 300 - 6), kTlo);
        }
    }
}

TEST(RouteOverlay, RoutesOnOneRoadRunSideBySide)
{
    for (const auto& droga : {kProsta, kZakret}) {
        Scena s(kTlo);
        for (int nr = 0; nr < 2; ++nr) {
            std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, nr);
            ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
        }
        const QImage obraz = s.Maluj();
        const std::vector<Pomiar> m =
            Zmierz({droga}, 3, false, {Piksele(obraz, kKolory[0]), Piksele(obraz, kKolory[1])});
        // Each on one edge, the two on opposite ones, one white band.
        const bool zeroPoLewej = m[0].Lewa <= 1.5;
        EXPECT_LE(zeroPoLewej ? m[0].Lewa : m[0].Prawa, 1.5);
        EXPECT_LE(zeroPoLewej ? m[1].Prawa : m[1].Lewa, 1.5);
        EXPECT_EQ(zeroPoLewej ? m[0].PokrycieLewej : m[0].PokryciePrawej, 1.0);
        EXPECT_EQ(zeroPoLewej ? m[1].PokryciePrawej : m[1].PokrycieLewej, 1.0);
        EXPECT_EQ(NieBialeNaSrodku(obraz, droga), 0);
    }

    // Three: the middle route on the centre line, the others 5 pixels out.
    for (const auto& droga : {kProsta, kZakret}) {
        Scena s(kTlo);
        for (int nr = 0; nr < 3; ++nr) {
            std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, nr);
            ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
        }
        const QImage obraz = s.Maluj();
        const std::vector<Pomiar> m = Zmierz(
            {droga}, 5, false, {Piksele(obraz, kKolory[0]), Piksele(obraz, kKolory[1]), Piksele(obraz, kKolory[2])});
        const bool zeroPoLewej = m[0].Lewa <= 1.5;
        EXPECT_LE(zeroPoLewej ? m[0].Lewa : m[0].Prawa, 1.5);
        EXPECT_LE(zeroPoLewej ? m[2].Prawa : m[2].Lewa, 1.5);
        EXPECT_LE(m[1].Srodek, 1.5);
        EXPECT_EQ(m[1].PokrycieSrodka, 1.0);
        EXPECT_EQ(zeroPoLewej ? m[0].PokrycieLewej : m[0].PokryciePrawej, 1.0);
        EXPECT_EQ(zeroPoLewej ? m[2].PokryciePrawej : m[2].PokrycieLewej, 1.0);
    }
}

TEST(RouteOverlay, ARouteLeavingTheViewStopsAtItsEdgeAndComesBack)
{
    Scena s(kTlo);
    // Down through the bottom edge at x 340 and back up at x 660.
    const std::vector<QPointF> droga = {{100, 400}, {500, 1000}, {900, 400}};
    std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, 0);
    ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
    const QImage obraz = s.Maluj();
    const std::vector<Pomiar> m =
        Zmierz({{{100, 400}, {300, 700}}, {{700, 700}, {900, 400}}}, 3, false, {Piksele(obraz, kKolory[0])});
    EXPECT_LE(m[0].Blizsza, 1.5);
    EXPECT_EQ(m[0].PokrycieLewej, 1.0);
    EXPECT_EQ(m[0].PokryciePrawej, 1.0);
    EXPECT_EQ(drawingtest::CountNot(obraz, kTlo, QRect(330, 600, 340, 100)), 0) << "nothing across the hidden part";

    // The node table holds the visible pixels only.
    for (int w = 0; w < s.wizualizacja.WizualizacjaTras().Wezly().LiczbaWezlow(); ++w) {
        const QPoint p = s.wizualizacja.WizualizacjaTras().Wezly().Wezel(w).Punkt;
        EXPECT_TRUE(QRect(0, 0, kSzerokosc + 1, kWysokosc + 1).contains(p)) << p.x() << "," << p.y();
    }
}

TEST(RouteOverlay, AClosedRouteClosesItsBandAtTheFirstNode)
{
    Scena s(kTlo);
    const std::vector<QPointF> droga = {{200, 500}, {600, 500}, {600, 200}, {200, 200}, {200, 500}};
    std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, 0);
    ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
    const QImage obraz = s.Maluj();
    const std::vector<Pomiar> m = Zmierz({droga}, 3, true, {Piksele(obraz, kKolory[0])});
    EXPECT_LE(m[0].Blizsza, 1.5);
    // Both edges run all round, the first node's corner included.
    EXPECT_EQ(m[0].PokrycieLewej, 1.0);
    EXPECT_EQ(m[0].PokryciePrawej, 1.0);
    EXPECT_EQ(NieBialeNaSrodku(obraz, droga), 0);
}

TEST(RouteOverlay, ARouteTurningBackAcrossTheRightStaysBesideItsRoad)
{
    // In from the right just below the road's line, back out just above
    // it: at the turn one direction is just under 2 pi, the other just over
    // 0. Measured plainly they differ by nearly 2 pi, the turn is missed
    // and the mitre reaches across the map.
    for (const auto& droga : std::vector<std::vector<QPointF>>{{{900, 301}, {100, 300}, {900, 299}},
                                                               {{900, 299}, {100, 300}, {900, 301}},
                                                               {{100, 301}, {900, 300}, {100, 299}}}) {
        Scena s(kTlo);
        std::unique_ptr<TParametryWizualizacjiTras> t = Droga(droga, 0);
        ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(t));
        const QImage obraz = s.Maluj();
        std::vector<QPoint> rysowane;
        for (int y = 0; y < obraz.height(); ++y)
            for (int x = 0; x < obraz.width(); ++x)
                if (Pixel(obraz, x, y) != kTlo)
                    rysowane.emplace_back(x, y);
        ASSERT_FALSE(rysowane.empty());
        const std::vector<Pomiar> m = Zmierz({droga}, 3, false, {rysowane});
        EXPECT_LE(m[0].Srodek, 2 * 3 + 2);
    }
}

TEST(RouteOverlay, PinsStandAtTheirSixPlacesWithTheStopsNumbers)
{
    Scena s;
    const QPoint stop(500, 400);
    // Six described routes with a stop on one pixel: positions 1 to 6.
    const TColor kolory[] = {0x0000FF, 0xFF0000, 0x00A000, 0xFF00FF, 0x00A0A0, 0x800080};
    for (int i = 0; i < 6; ++i)
        s.wizualizacja.WizualizacjaTras().DodajTraseZOpisem(Trasa({}, {stop}, kolory[i]));
    const QImage obraz = s.Maluj();
    const QPoint naroznik[] = {{-10, -25}, {-25, -40}, {5, -40}, {-10, -60}, {-30, -60}, {10, -60}};
    // A point of each box's outline that no later box covers.
    const QPoint obrys[] = {{0, 10}, {0, 10}, {20, 10}, {10, 0}, {0, 10}, {20, 10}};
    for (int n = 1; n <= 6; ++n) {
        const QPoint lg = NaroznikPinezki(stop, n);
        EXPECT_EQ(lg, stop + naroznik[n - 1]) << n;
        const QPoint p = lg + obrys[n - 1];
        EXPECT_EQ(Pixel(obraz, p.x(), p.y()), kolory[n - 1]) << n;
    }
    // The first one's pointer reaches the stop.
    EXPECT_EQ(Pixel(obraz, stop.x(), stop.y() - 3), kolory[0]);
    EXPECT_EQ(Pixel(obraz, stop.x(), stop.y() + 3), 0xFFFFFFu);
}

TEST(RouteOverlay, PinsOfOnePlainRouteAndOfTwoRoutesOnOneStop)
{
    Scena s;
    // Two plain routes, each with a stop at (400, 400); the first also a
    // second stop there, and one out of the view.
    std::unique_ptr<TParametryWizualizacjiTras> a =
        Trasa({{100, 600}, {900, 600}}, {{400, 400}, {400, 400}, {-50, 10}}, kKolory[0]);
    std::unique_ptr<TParametryWizualizacjiTras> b = Trasa({{100, 650}, {900, 650}}, {{400, 400}}, kKolory[1]);
    ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(a));
    ASSERT_TRUE(s.wizualizacja.WizualizacjaTras().DodajTrase(b));
    const QImage obraz = s.Maluj();
    // Route 0's pins both at position 1 (the later, "1", on top), route 1's
    // up and to the left of them.
    EXPECT_EQ(Pixel(obraz, 400 - 10, 400 - 25 + 10), kKolory[0]);
    EXPECT_EQ(Pixel(obraz, 400, 400 - 3), kKolory[0]);
    EXPECT_EQ(Pixel(obraz, 400 - 25, 400 - 40 + 10), kKolory[1]);
    EXPECT_EQ(Pixel(obraz, 400 + 5, 400 - 40 + 10), 0xFFFFFFu) << "no third place taken";
    // The number stands inside the box, bold, in the route's colour.
    const int tekst0 = drawingtest::CountNot(obraz, 0xFFFFFF, QRect(400 - 10 + 3, 400 - 25 + 3, 14, 14));
    EXPECT_GT(tekst0, 8);
}

TEST(RouteOverlay, DescribedRoutesAndTheirLegend)
{
    Scena s;
    const TColor kolory[] = {0x00A000, 0xFF0000, 0x0000FF};
    const char* opisy[] = {"Pierwsza", "Druga", "Trzecia"};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TParametryWizualizacjiTras> t =
            Trasa({{100, 100.0 + 100 * i}, {600, 100.0 + 100 * i}}, {{-50, -50}}, kolory[i]);
        t->Opis = opisy[i];
        t->Wartosc = i == 2 ? 8 : i == 1 ? 0 : 5;
        s.wizualizacja.WizualizacjaTras().DodajTraseZOpisem(std::move(t));
    }
    QImage obraz = s.Maluj();
    // Widths 5, 1 (for 0) and 8 pixels: the coverage summed across the
    // line, read in the channel the colour has none of.
    const auto szerokosc = [&](int y, int kanal) {
        double w = 0;
        for (int dy = -10; dy <= 10; ++dy) {
            const QRgb c = obraz.pixel(350, y + dy);
            w += (255 - (kanal == 0 ? qRed(c) : qGreen(c))) / 255.0;
        }
        return w;
    };
    EXPECT_NEAR(szerokosc(100, 0), 5, 0.1);
    EXPECT_NEAR(szerokosc(200, 0), 1, 0.1);
    EXPECT_NEAR(szerokosc(300, 1), 8, 0.1);
    EXPECT_EQ(drawingtest::CountNot(obraz, 0xFFFFFF, QRect(720, 0, 280, 700)), 0) << "no legend until asked";

    s.wizualizacja.UstawLegendeTras(true);
    obraz = s.Maluj();
    // Rows from the last route upwards: tops 500, 485, 470; a 40-pixel bar
    // 5 wide at top + 6 in the route's colour; the caption at x 770 from
    // the row's top, in the last route's colour.
    for (int n = 1; n <= 3; ++n) {
        const int y = 515 - 15 * n;
        const TColor kolor = kolory[3 - n];
        EXPECT_EQ(Pixel(obraz, 740, y + 6), kolor) << n;
        EXPECT_EQ(Pixel(obraz, 740, y + 4), kolor) << n;
        EXPECT_EQ(Pixel(obraz, 740, y + 8), kolor) << n;
        EXPECT_EQ(Pixel(obraz, 740, y + 10), 0xFFFFFFu) << n;
        EXPECT_EQ(Pixel(obraz, 718, y + 6), 0xFFFFFFu) << n;
        EXPECT_EQ(Pixel(obraz, 762, y + 6), 0xFFFFFFu) << n;
        const QRect podpis(770, y, 200, 13);
        EXPECT_GT(drawingtest::CountNot(obraz, 0xFFFFFF, podpis), 20) << n;
        EXPECT_EQ(drawingtest::CountNot(obraz, 0xFFFFFF, QRect(765, y, 4, 13)), 0) << n;
    }
    // Every caption in the colour of the last described route (red).
    int czerwone = 0, inne = 0;
    for (int y = 470; y < 515; ++y)
        for (int x = 770; x < 970; ++x) {
            const QRgb c = obraz.pixel(x, y);
            if (std::min({qRed(c), qGreen(c), qBlue(c)}) > 160)
                continue;
            (qRed(c) - std::max(qGreen(c), qBlue(c)) > 40 ? czerwone : inne) += 1;
        }
    EXPECT_GT(czerwone, 100);
    EXPECT_LT(inne, czerwone / 10);

    s.wizualizacja.UsunTrasyZOpisem(false);
    obraz = s.Maluj();
    EXPECT_EQ(drawingtest::CountNot(obraz, 0xFFFFFF), 0);
}

TEST(RouteOverlay, BadRouteShapesDrawWhatTheyCan)
{
    Scena s(kTlo);
    TWizualizacjaTrasy& trasy = s.wizualizacja.WizualizacjaTras();
    // Pins only: no road part, or a road of one vertex.
    auto bezDrogi = std::make_unique<TParametryWizualizacjiTras>();
    {
        auto k = std::make_unique<TGIS_ShapeArc>();
        k->AddPart();
        k->AddPoint(Mapa(200, 200));
        bezDrogi->Trasa = std::move(k);
    }
    ASSERT_TRUE(trasy.DodajTrase(bezDrogi));
    // A road with NaN and infinite vertices among good ones, a third part
    // ignored, and coordinates far out.
    auto zla = std::make_unique<TParametryWizualizacjiTras>();
    {
        auto k = std::make_unique<TGIS_ShapeArc>();
        k->AddPart();
        k->AddPoint(Mapa(-100, -100));
        k->AddPart();
        k->AddPoint(Mapa(100, 400));
        k->AddPoint(GisPoint(std::nan(""), 5));
        k->AddPoint(Mapa(500, 400));
        k->AddPoint(GisPoint(INFINITY, 5));
        k->AddPoint(Mapa(500, 600));
        k->AddPoint(GisPoint(1e300, -1e300));
        k->AddPart();
        k->AddPoint(Mapa(50, 50));
        k->AddPoint(Mapa(950, 650));
        zla->Trasa = std::move(k);
        zla->Kolor = 0xFF000003; // a system colour
    }
    ASSERT_TRUE(trasy.DodajTrase(zla));
    std::unique_ptr<TParametryWizualizacjiTras> trzecia = Droga(kProsta, 2);
    ASSERT_TRUE(trasy.DodajTrase(trzecia));
    std::unique_ptr<TParametryWizualizacjiTras> czwarta = Droga({{100, 150}, {900, 150}}, 0);
    EXPECT_FALSE(trasy.DodajTrase(czwarta));
    ASSERT_NE(czwarta, nullptr) << "a refused route stays the caller's";
    const QImage obraz = s.Maluj();
    const TColor kolor = GisColorToRGB(0xFF000003);
    EXPECT_EQ(Pixel(obraz, 300, 400 - 3), kolor);
    EXPECT_EQ(Pixel(obraz, 500 + 3, 500), kolor);
    EXPECT_EQ(drawingtest::CountColor(obraz, kolor, QRect(650, 0, 350, 700)), 0) << "the third part is no road";
    EXPECT_EQ(Pixel(obraz, 200 - 10, 200 - 25 + 10), kKolory[0]) << "a pin without a road";
    EXPECT_EQ(Pixel(obraz, 500, 300 - 3), kKolory[2]);
}
