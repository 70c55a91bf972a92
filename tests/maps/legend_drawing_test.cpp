// The legend of a layer: its height by the program's formulas for every
// kind of legend, its texts and their places read back from an SVG drawing
// with lxml, and its colours probed on an image against numpy.
#include "maps/legend_drawing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSvgGenerator>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/chart_drawing.h"
#include "kernel/gdi.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "support/model/test_report.h"
#include "support/test_support.h"
#include "tests/kernel/drawing_fixture.h"

namespace {

constexpr int kSzerokosc = 250;

// A layer over the test source: V runs 0 .. 90, J holds one value, T
// texts, N nothing, S0 .. S4 the series' values.
struct Warstwa {
    TWarstwaBazodanowaTestowa db{{{"V", gisFieldTypeFloat},
                                  {"J", gisFieldTypeFloat},
                                  {"T", gisFieldTypeString},
                                  {"N", gisFieldTypeFloat},
                                  {"S0", gisFieldTypeFloat},
                                  {"S1", gisFieldTypeFloat},
                                  {"S2", gisFieldTypeFloat},
                                  {"S3", gisFieldTypeFloat},
                                  {"S4", gisFieldTypeFloat}},
                                 {{Variant(0.0), Variant(7.5), Variant("a"), Variant::Null(), Variant(1.0),
                                   Variant(-4.0), Variant(2.0), Variant(3.0), Variant(4.0)},
                                  {Variant(90.0), Variant(7.5), Variant("b"), Variant::Null(), Variant(11.0),
                                   Variant(5.0), Variant(12.5), Variant(3.0), Variant(40.0)},
                                  {Variant(30.0), Variant(7.5), Variant("c"), Variant::Null(), Variant(6.0),
                                   Variant(0.0), Variant(2.0), Variant(3.0), Variant(4.0)}}};
    TWarstwaCollectionItem* w = db.layer;
    TFormaWizualizacji* f = w->GetFormaWizualizacji();

    Warstwa()
    {
        drawingtest::EnsureGui();
        w->UtworzObiekty();
    }
    void Grupy(int n, bool grupujace = true)
    {
        if (grupujace)
            f->PolaGrupujace = "T";
        for (int i = 0; i < n; ++i) {
            TPodWarstwaCollectionItem* p = w->GetPodWarstwy()->DodajPodwarstwe();
            p->Opis = "grupa " + std::to_string(i);
        }
    }
    // A thematic map of V drawn as a colour ramp.
    void Rampa(TColor od = 0, TColor doo = 0)
    {
        f->TypWizualizacji = Bit(twTematyczna);
        f->UzywajPrzedzialowMapyTematycznej = false;
        f->PoleWartosci = "V";
        f->KolorPoczatkowy = od;
        f->KolorKoncowy = doo;
    }
    void Serie(int n, std::vector<int> ukryte = {})
    {
        for (int i = 0; i < n; ++i) {
            TSerieCollectionItem* s = f->GetSerie()->DodajSerie();
            s->PoleWartosci = "S" + std::to_string(i);
            s->Opis = "seria " + std::to_string(i);
            s->Widoczna = std::find(ukryte.begin(), ukryte.end(), i) == ukryte.end();
        }
    }
};

// A canvas of the width over an image, with the legend window's font.
struct Plotno {
    QImage obraz;
    TGIS_GDI gdi;
    explicit Plotno(int szerokosc, int wysokosc = 10)
        : obraz(szerokosc > 0 ? drawingtest::WhiteImage(szerokosc, std::max(wysokosc, 1)) : QImage()), gdi(&obraz)
    {
        gdi.Font.SetName("Arial");
        gdi.Font.SetStyle(0);
        gdi.Font.SetSize(8);
    }
};

int Wysokosc(Warstwa& w, int szerokosc = kSzerokosc)
{
    Plotno p(szerokosc);
    return TLegendaFunkcjeRysujace::WysokoscLegendy(w.w, p.gdi);
}

// The texts of an SVG drawing of the legend, with where they stand.
struct Tekst {
    std::string t;
    double x, y;
};

std::vector<Tekst> TekstySvg(Warstwa& w, int szerokosc = kSzerokosc)
{
    const int wysokosc = Wysokosc(w, szerokosc);
    QBuffer bufor;
    bufor.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&bufor);
        svg.setSize(QSize(szerokosc, std::max(wysokosc, 1)));
        svg.setViewBox(QRect(0, 0, szerokosc, std::max(wysokosc, 1)));
        TGIS_GDI gdi(&svg);
        gdi.Font.SetName("Arial");
        gdi.Font.SetStyle(0);
        gdi.Font.SetSize(8);
        TLegendaFunkcjeRysujace::RysujLegende(w.w, gdi);
        gdi.End();
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("l.svg"), bufor.data().toStdString());
    testsupport::WriteFile(dir.file("s.py"), R"(
import sys, json
from lxml import etree
t = etree.parse(sys.argv[1])
out = []
for e in t.iter('{http://www.w3.org/2000/svg}text'):
    x, y = float(e.get('x')), float(e.get('y'))
    # The baseline of the text and the group's translation.
    for g in e.iterancestors('{http://www.w3.org/2000/svg}g'):
        tr = g.get('transform')
        if tr and tr.startswith('matrix('):
            m = [float(v) for v in tr[7:-1].split(',')]
            x, y = m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]
    out.append({'t': ''.join(e.itertext()), 'x': x, 'y': y})
print(json.dumps(out))
)");
    std::string out, err;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("s.py") + " " + dir.file("l.svg"), &out, &err), 0)
        << err;
    std::vector<Tekst> teksty;
    for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(out)).array())
        teksty.push_back({v["t"].toString().toStdString(), v["x"].toDouble(), v["y"].toDouble()});
    return teksty;
}

// The pixel height of a font size at 96 ppi, rounded as the kernel does.
int Piksele(int rozmiar) { return int(std::lround(rozmiar * 96 / 72.0)); }

// Where a text's top stands, from its baseline in the font of that size.
double Gora(const Tekst& t, int rozmiar)
{
    QFont f("Arial");
    f.setPixelSize(Piksele(rozmiar));
    return t.y - QFontMetrics(f).ascent();
}

int Szerokosc(const std::string& t, int rozmiar)
{
    QFont f("Arial");
    f.setPixelSize(Piksele(rozmiar));
    f.setStyleStrategy(QFont::NoAntialias);
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(t));
}

const Tekst* Znajdz(const std::vector<Tekst>& teksty, const std::string& t)
{
    for (const Tekst& x : teksty)
        if (x.t == t)
            return &x;
    return nullptr;
}

// A locale whose decimal mark is the point.
class FormatAngielski {
public:
    FormatAngielski() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~FormatAngielski() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(LegendDrawing, HeightsFollowTheProgramsFormulas)
{
    // T the title's end, n sub-layers: the groups block is 14 + 19 (n - 1)
    // + 28, 20 more with the margin, and 20 between it and a title.
    const auto grupy = [](int n, bool margines) { return 14 + 19 * (n - 1) + (margines ? 20 : 0) + 28; };
    const struct {
        const char* nazwa;
        std::function<void(Warstwa&)> przygotuj;
        int wysokosc;
    } przypadki[] = {
        {"nothing", [](Warstwa&) {}, 0},
        {"title", [](Warstwa& w) { w.f->TytulMapy = "Gminy"; }, 20},
        {"groups", [](Warstwa& w) { w.Grupy(3); }, grupy(3, true)},
        {"title and groups",
         [](Warstwa& w) {
             w.f->TytulMapy = "Gminy";
             w.Grupy(3);
         },
         20 + grupy(3, true) + 20},
        {"sub-layers without grouping or ranges", [](Warstwa& w) { w.Grupy(3, false); }, 0},
        {"thematic ranges as sub-layers",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twTematyczna);
             w.f->PoleWartosci = "V";
             w.Grupy(4, false);
         },
         grupy(4, true)},
        {"thematic, one value", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twTematyczna), w.f->PoleWartosci = "J"; },
         10 + 20 + 28},
        {"thematic ramp",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twTematyczna);
             w.f->UzywajPrzedzialowMapyTematycznej = false;
             w.f->PoleWartosci = "V";
             w.Grupy(4, false);
         },
         200 + 20 + 28},
        {"thematic ramp under a title",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twTematyczna);
             w.f->PoleWartosci = "V";
             w.f->TytulMapy = "Gminy";
         },
         20 + 200 + 30 + 28},
        {"thematic, text field", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twTematyczna), w.f->PoleWartosci = "T"; },
         0},
        {"point map", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twPunktowa), w.f->PoleWartosci = "V"; }, 183},
        {"point map with groups",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twPunktowa);
             w.f->PoleWartosci = "V";
             w.Grupy(2);
         },
         grupy(2, false) + 203},
        {"point map, one value", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twPunktowa), w.f->PoleWartosci = "J"; },
         0},
        {"point map, field missing",
         [](Warstwa& w) { w.f->TypWizualizacji = Bit(twPunktowa), w.f->PoleWartosci = "X"; }, 0},
        {"point map, all null", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twPunktowa), w.f->PoleWartosci = "N"; }, 0},
        {"pie chart, 3 of 5 series shown",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twWykresCiastkowy);
             w.f->PoleWartosci = "V";
             w.Serie(5, {1, 3});
         },
         42 + 19 * 2 + 248 + 20},
        {"bar chart, 3 of 5 series shown",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twWykresSlupkowy);
             w.f->PoleWartosci = "V";
             w.Serie(5, {1, 3});
         },
         42 + 19 * 2 + 248 + 80 + 20},
        {"bar chart under groups, no size classes",
         [](Warstwa& w) {
             w.f->TypWizualizacji = Bit(twWykresSlupkowy);
             w.Grupy(2);
             w.Serie(2);
         },
         grupy(2, false) + 20 + 42 + 19 + 80 + 20},
        {"bar chart alone", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twWykresSlupkowy); }, 60 + 20},
        {"pie chart alone", [](Warstwa& w) { w.f->TypWizualizacji = Bit(twWykresCiastkowy); }, 0},
        {"1000 sub-layers", [](Warstwa& w) { w.Grupy(1000); }, grupy(1000, true)},
    };
    for (const auto& p : przypadki) {
        Warstwa w;
        p.przygotuj(w);
        EXPECT_EQ(Wysokosc(w), p.wysokosc) << p.nazwa;
    }
    Plotno bezWarstwy(kSzerokosc);
    EXPECT_EQ(TLegendaFunkcjeRysujace::WysokoscLegendy(nullptr, bezWarstwy.gdi), 0);

    // A canvas narrower than 26 pixels leaves the title out; a canvas of
    // no width at all has room for nothing but the groups.
    Warstwa w;
    w.f->TytulMapy = "Gminy";
    EXPECT_EQ(Wysokosc(w, 25), 0);
    EXPECT_GE(Wysokosc(w, 26), 20);
    EXPECT_EQ(Wysokosc(w, 0), 0);
    w.Grupy(2);
    EXPECT_EQ(Wysokosc(w, 0), grupy(2, true));
}

TEST(LegendDrawing, TitlesWrapThirteenPixelsApartAndHeadingsAreCentred)
{
    Warstwa w;
    w.f->TytulMapy = "Liczba mieszkańców gmin województwa łódzkiego w roku 2024";
    w.Rampa();
    const std::vector<Tekst> t = TekstySvg(w, 160);
    // The title's lines, then "Zakresy", then the five ticks.
    std::vector<Tekst> tytul;
    for (const Tekst& x : t)
        if (x.t != "Zakresy" && x.t.find(",") == std::string::npos && x.t.find(".") == std::string::npos)
            tytul.push_back(x);
    ASSERT_GE(tytul.size(), 3u);
    std::string razem;
    for (std::size_t i = 0; i < tytul.size(); ++i) {
        razem += (i ? " " : "") + tytul[i].t;
        EXPECT_NEAR(Gora(tytul[i], 10), 10 + 13.0 * i, 1) << tytul[i].t;
        EXPECT_LT(Szerokosc(tytul[i].t, 10), 160 - 10 - 2) << tytul[i].t;
        EXPECT_NEAR(tytul[i].x + Szerokosc(tytul[i].t, 10) / 2.0, 80, 1) << tytul[i].t;
    }
    EXPECT_EQ(razem, w.f->TytulMapy) << "cut at blanks, nothing lost";
    const int koniecTytulu = 20 + 13 * (int(tytul.size()) - 1);
    EXPECT_EQ(Wysokosc(w, 160), koniecTytulu + 200 + 30 + 28);
    const Tekst* zakresy = Znajdz(t, "Zakresy");
    ASSERT_NE(zakresy, nullptr);
    EXPECT_NEAR(Gora(*zakresy, 8), koniecTytulu + 20, 1);
    EXPECT_NEAR(zakresy->x + Szerokosc("Zakresy", 8) / 2.0, 80, 1);

    // A title of one long word: a line of at least one character each,
    // and the wrapping comes to an end.
    Warstwa dlugi;
    dlugi.f->TytulMapy = std::string(10000, 'M');
    const int wysokosc = Wysokosc(dlugi, 26);
    EXPECT_GT(wysokosc, 20 + 13 * 5000);
    EXPECT_EQ((wysokosc - 20) % 13, 0);
}

// The numbers are written as the ranges' own texts are, with the decimal
// comma, in whatever locale the program runs.
TEST(LegendDrawing, NumberTextsUseTheDecimalComma)
{
    const FormatAngielski format;
    Warstwa w;
    w.Rampa();
    const std::vector<Tekst> t = TekstySvg(w);
    const int y0 = 10 + 28;
    // Ticks at the ramp's quarters, each text centred on its tick.
    const std::pair<const char*, int> znaczniki[] = {
        {"0,00", y0}, {"90,00", y0 + 199}, {"22,50", y0 + 50}, {"45,00", y0 + 100}, {"67,50", y0 + 150}};
    const double polowa = std::nearbyint(Piksele(8) / 2.0);
    for (const auto& [tekst, y] : znaczniki) {
        const Tekst* z = Znajdz(t, tekst);
        ASSERT_NE(z, nullptr) << tekst;
        EXPECT_NEAR(z->x, 60, 0.5) << tekst;
        EXPECT_NEAR(Gora(*z, 8), y - polowa, 1) << tekst;
    }
    const Tekst* zakresy = Znajdz(t, "Zakresy");
    ASSERT_NE(zakresy, nullptr);
    EXPECT_NEAR(zakresy->x, std::nearbyint((kSzerokosc - Szerokosc("Zakresy", 8)) / 2.0), 1);

    // Point-map classes and the bar chart's scale.
    Warstwa p;
    p.f->TypWizualizacji = Bit(twPunktowa);
    p.f->PoleWartosci = "V";
    const std::vector<Tekst> tp = TekstySvg(p);
    EXPECT_NE(Znajdz(tp, "0,00 - 30,00"), nullptr);
    EXPECT_NE(Znajdz(tp, "30,00 - 60,00"), nullptr);
    EXPECT_NE(Znajdz(tp, "60,00 - 90,00"), nullptr);
    Warstwa b;
    b.f->TypWizualizacji = Bit(twWykresSlupkowy);
    b.Serie(5, {3});
    // S0 .. S4 but the hidden S3: -4 from S1 up to 40 from S4. A series of a
    // text field counts for nothing.
    b.f->GetSerie()->PobierzSerie(2)->PoleWartosci = "T";
    const std::vector<Tekst> tb = TekstySvg(b);
    EXPECT_NE(Znajdz(tb, "min : -4,00"), nullptr);
    EXPECT_NE(Znajdz(tb, "max : 40,00"), nullptr);
    EXPECT_NE(Znajdz(tb, "- seria 2"), nullptr);
    EXPECT_EQ(Znajdz(tb, "- seria 3"), nullptr);
}

TEST(LegendDrawing, RampAndSeriesColoursAreTheProgramsOwn)
{
    Warstwa w;
    w.Rampa(0x10F0FF, 0xA02005);
    Plotno p(kSzerokosc, Wysokosc(w));
    TLegendaFunkcjeRysujace::RysujLegende(w.w, p.gdi);
    QJsonArray probki;
    for (int i = 0; i < 20; ++i)
        probki.append(int(drawingtest::Pixel(p.obraz, 25, 10 + 28 + 10 * i + 5)));
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("p.json"), QJsonDocument(probki).toJson().toStdString());
    testsupport::WriteFile(dir.file("s.py"), R"(
import sys, json
import numpy as np
got = json.load(open(sys.argv[1]))
start, end = 0x10F0FF, 0xA02005
bad = []
for i, c in enumerate(got):
    want = 0
    for shift in (0, 8, 16):
        a, b = (start >> shift) & 255, (end >> shift) & 255
        v = b if i == 19 else a + np.rint(i / 20 * (b - a))
        want |= int(min(255, max(0, v))) << shift
    if want != c:
        bad.append((i, hex(c), hex(want)))
print(bad)
)");
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("s.py") + " " + dir.file("p.json"), &out, &err),
              0)
        << err;
    EXPECT_EQ(out, "[]\n");
    // A half rounds to the even neighbour: box 10 of 0 .. 5 is 2, not 3.
    Warstwa polowa;
    polowa.Rampa(0, 5);
    Plotno q(kSzerokosc, Wysokosc(polowa));
    TLegendaFunkcjeRysujace::RysujLegende(polowa.w, q.gdi);
    EXPECT_EQ(drawingtest::Pixel(q.obraz, 25, 38 + 100 + 5), 2u);

    // Series 0, 2 and 4 of five, 1 and 3 hidden: red, blue and aqua.
    Warstwa s;
    s.f->TypWizualizacji = Bit(twWykresCiastkowy);
    s.Serie(5, {1, 3});
    Plotno c(kSzerokosc, Wysokosc(s));
    TLegendaFunkcjeRysujace::RysujLegende(s.w, c.gdi);
    EXPECT_EQ(drawingtest::Pixel(c.obraz, 17, 38 + 7), 0x0000FFu);
    EXPECT_EQ(drawingtest::Pixel(c.obraz, 17, 38 + 19 + 7), 0xFF0000u);
    EXPECT_EQ(drawingtest::Pixel(c.obraz, 17, 38 + 38 + 7), 0xFFFF00u);
    EXPECT_EQ(GIS_CHART_PALETTE[4], 0xFFFF00u);

    // The canvas is handed back as it came.
    EXPECT_EQ(c.gdi.Font.GetSize(), 8);
    EXPECT_EQ(c.gdi.Font.Style(), 0);
    EXPECT_EQ(c.gdi.Brush.GetStyle(), bsSolid);
}

TEST(LegendDrawing, ChartIconsAndPointClassesStandWhereTheirHeightsSay)
{
    // A pie chart: three pies of 40, 60 and 80 under "Zakresy", in the
    // first three colours, each at its place.
    Warstwa w;
    w.f->TypWizualizacji = Bit(twWykresCiastkowy);
    w.f->PoleWartosci = "V";
    Plotno p(kSzerokosc, Wysokosc(w));
    TLegendaFunkcjeRysujace::RysujLegende(w.w, p.gdi);
    const int d = 10 + 28;
    for (const auto& [l, y] : {std::pair{40, d}, std::pair{60, d + 50}, std::pair{80, d + 120}}) {
        // Right of the centre: colour 0; below it: colour 1; left: 2.
        const int cx = 10 + l / 2, cy = y + l / 2;
        EXPECT_EQ(drawingtest::Pixel(p.obraz, cx + l / 4, cy - 2), GIS_CHART_PALETTE[0]) << l;
        EXPECT_EQ(drawingtest::Pixel(p.obraz, cx, cy + l / 4 + 2), GIS_CHART_PALETTE[1]) << l;
        EXPECT_EQ(drawingtest::Pixel(p.obraz, cx - l / 4, cy - 2), GIS_CHART_PALETTE[2]) << l;
    }
    // Nothing drawn below the last icon's bottom, inside the height.
    EXPECT_EQ(drawingtest::CountNot(p.obraz, 0xFFFFFF, QRect(0, d + 201, kSzerokosc, p.obraz.height())), 0);

    // Bars: three bars of rising height on a base line.
    Warstwa b;
    b.f->TypWizualizacji = Bit(twWykresSlupkowy);
    b.f->PoleWartosci = "V";
    Plotno q(kSzerokosc, Wysokosc(b));
    TLegendaFunkcjeRysujace::RysujLegende(b.w, q.gdi);
    const int l = 60, y = d + 50, s = 16;
    EXPECT_LT(qGray(q.obraz.pixel(30, y + l)), 8) << "base line between the bars";
    EXPECT_EQ(drawingtest::Pixel(q.obraz, 13 + s / 2, y + 2 * s + 4), GIS_CHART_PALETTE[0]);
    EXPECT_EQ(drawingtest::Pixel(q.obraz, 16 + s + s / 2, y + s + 4), GIS_CHART_PALETTE[1]);
    EXPECT_EQ(drawingtest::Pixel(q.obraz, 19 + 2 * s + s / 2, y + 4), GIS_CHART_PALETTE[2]);
    EXPECT_EQ(drawingtest::Pixel(q.obraz, 13 + s / 2, y + s), 0xFFFFFFu) << "the first bar is the lowest";
}
