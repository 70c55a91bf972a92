/*
 * Works out the height of a map layer's legend and draws the legend on a GDI canvas. Both entry
 * points put the canvas state aside, measure the title and entries through one drawing helper,
 * then branch in the same order on the layer's visualisation flags. Drawing passes a running y
 * from block to block, while the height is added up separately from constants. A changed gap, icon
 * size or block condition therefore has to be changed in both places, or the legend no longer fits
 * the height reported for it.
 */
#include "maps/legend_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/chart_drawing.h"
#include "kernel/gdi.h"
#include "maps/marker_bitmap.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "platform/number_format.h"

namespace {

constexpr TColor kCzarny = 0;
// The distance in pixels from one wrapped line to the next, for titles and for the texts beside
// size icons.
constexpr int kWysokoscWierszaTytulu = 13;

// In the default rounding mode halves go to the even neighbour: 6.5 gives 6 and 59.5 gives 60.
// Positions built from halves depend on this.
int Zaokraglij(double v) { return static_cast<int>(std::nearbyint(v)); }

// The legend's value texts: two decimals after the decimal comma, as the
// ranges' own texts have them, whatever the locale the program runs in.
std::string Liczba(double v) { return FormatFloatFixed(v, 2, ','); }

std::string Zakres(double od, double doo) { return Liczba(od) + " - " + Liczba(doo); }

// A field's extremes, when its name is given, the layer's data source has
// it, every value it holds is a number and it holds at least one.
bool MinMax(const TWarstwaCollectionItem& warstwa, const std::string& nazwa, double& minimum, double& maksimum)
{
    if (nazwa.empty())
        return false;
    TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    // A layer without a data source is treated like one whose source lacks the field.
    TPoleZrodlaDanychCollectionItem* pole = zrodlo ? zrodlo->GetPola()->ZnajdzPole(nazwa) : nullptr;
    if (!pole)
        return false;
    try {
        if (!pole->WyznaczMinMax())
            return false;
        minimum = pole->PobierzMinimum();
        maksimum = pole->PobierzMaksimum();
    } catch (const std::exception&) {
        // A failed read counts as a field without extremes. One output may already be written by
        // then, so callers read the two values only after a true result.
        return false;
    }
    // A field without values keeps extremes that are no values.
    return std::isfinite(minimum) && std::isfinite(maksimum) && minimum <= maksimum;
}

bool Tematyczna(const TFormaWizualizacji& f) { return f.Ma(twTematyczna); }
bool Slupkowy(const TFormaWizualizacji& f) { return f.Ma(twWykresSlupkowy); }
bool Wykres(const TFormaWizualizacji& f) { return f.Ma(twWykresSlupkowy) || f.Ma(twWykresCiastkowy); }

// The sub-layers shown as groups or ranges.
int LiczbaWpisow(const TWarstwaCollectionItem& warstwa, const TFormaWizualizacji& forma)
{
    const TPodWarstwaCollection* pod = warstwa.GetPodWarstwy();
    if (!pod)
        return 0;
    // Sub-layers count as entries only with grouping fields set, or on a thematic map that uses
    // ranges; otherwise they may exist and still be left out of the legend.
    if (!forma.PolaGrupujace.empty() || (Tematyczna(forma) && forma.UzywajPrzedzialowMapyTematycznej))
        return pod->Count();
    return 0;
}

// What the canvas had before the legend touched it.
class TStanPlotna {
public:
    // Takes only the pen colour, brush colour and style, and font size and style, which are the
    // properties the drawing below changes. A block that alters another one needs it added here
    // and in the destructor.
    explicit TStanPlotna(TGIS_GDI& c)
        : c_(c), pioro_(c.Pen.Color()), pedzel_(c.Brush.Color()), styl_(c.Brush.GetStyle()), rozmiar_(c.Font.GetSize()),
          stylCzcionki_(c.Font.Style())
    {
    }
    ~TStanPlotna()
    {
        c_.Pen.SetColor(pioro_);
        c_.Brush.SetColor(pedzel_);
        c_.Brush.SetStyle(styl_);
        c_.Font.SetSize(rozmiar_);
        c_.Font.SetStyle(stylCzcionki_);
    }
    // A copy would put the old state back a second time, possibly in the middle of later drawing.
    TStanPlotna(const TStanPlotna&) = delete;
    TStanPlotna& operator=(const TStanPlotna&) = delete;

private:
    TGIS_GDI& c_;
    TColor pioro_;
    TColor pedzel_;
    TBrushStyle styl_;
    int rozmiar_;
    TFontStyles stylCzcionki_;
};

// The drawing blocks over one canvas.
class TLegenda {
public:
    explicit TLegenda(TGIS_GDI& c) : c_(c)
    {
        // A canvas of no size has nothing to draw on, nor room for a title.
        if (!c.CanvasActive())
            return;
        QRect r;
        c.GetClipRect(r);
        w_ = std::max(r.width(), 0);
    }

    int W() const { return w_; }
    // The height follows the font size set at the moment of the call, and a GDI font height can be
    // negative, hence the absolute value.
    int H() const { return std::abs(c_.Font.Height()); }
    int SzerokoscTekstu(const std::string& t) { return c_.TextWidth(t); }

    // Where the title ends (0 without one), and its lines.
    int Tytul(const std::string& tytul, std::vector<std::string>* linie)
    {
        // Ten pixels are kept free. A canvas up to 25 pixels wide leaves 15 or less and gets no
        // title; `linie` is then left untouched.
        const int dostepne = w_ - 10;
        if (tytul.empty() || dostepne <= 15)
            return 0;
        const int rozmiar = c_.Font.GetSize();
        // Measured at size 10 because BlokPodstawowy draws the title at that size; with another
        // size the line breaks and the reported height would not match the drawing.
        c_.Font.SetSize(10);
        std::vector<std::string> wiersze;
        if (SzerokoscTekstu(tytul) < dostepne)
            wiersze.push_back(tytul);
        else
            wiersze = Zawin(tytul, dostepne);
        c_.Font.SetSize(rozmiar);
        if (linie)
            *linie = wiersze;
        // One line ends at 20 and three at 20 + 13 x 2 = 46. That is 10 pixels below the top of
        // the last line, as line i is drawn at 10 + 13 x i.
        return 20 + kWysokoscWierszaTytulu * (static_cast<int>(wiersze.size()) - 1);
    }

    void Naglowek(const std::string& tekst, int rozmiar, int y)
    {
        const int rozmiarPrzed = c_.Font.GetSize();
        const TFontStyles stylPrzed = c_.Font.Style();
        const TColor pioroPrzed = c_.Pen.Color();
        const TBrushStyle pedzelPrzed = c_.Brush.GetStyle();
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsClear);
        c_.Font.SetSize(rozmiar);
        const int szerokosc = SzerokoscTekstu(tekst);
        // Centred when the text fits: on a canvas 200 wide a text of 81 starts at 59.5, rounded to
        // 60. A text as wide as the canvas or wider starts at the left margin of 10.
        const int x = szerokosc > 0 && szerokosc < w_ ? Zaokraglij((w_ - szerokosc) / 2.0) : 10;
        c_.TextOut(x, y, tekst);
        // The size has to go back before the entries are drawn, since their vertical centring uses
        // H() of the current font.
        c_.Font.SetSize(rozmiarPrzed);
        c_.Font.SetStyle(stylPrzed);
        c_.Pen.SetColor(pioroPrzed);
        c_.Brush.SetStyle(pedzelPrzed);
    }

    void Separator(int y)
    {
        c_.Pen.SetColor(kCzarny);
        // The line runs to a fixed 500, whatever the width of the canvas.
        Linia(4, y, 500, y);
    }

    void Wpis(const TKsztalty* styl, const std::string& tekst, int rozmiar, int y, bool myslnik)
    {
        // Without a style the icon is skipped, but the text keeps its place, so entries stay
        // aligned.
        if (styl) {
            TMarkerBitmap znak(rozmiar, rozmiar);
            znak.RysujZnacznikWarstwy(*styl);
            c_.GetCanvas()->drawImage(QPoint(10, y), znak.Przezroczysty());
        }
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsClear);
        // Group entries get a dash and stay on one line; the size classes go through TekstKlasy,
        // which may wrap them.
        if (myslnik)
            c_.TextOut(20 + rozmiar, y + Zaokraglij(rozmiar / 2.0 - H() / 2.0), "- " + tekst);
        else
            TekstKlasy(rozmiar, tekst, y);
    }

    void WpisSerii(TColor kolor, const std::string& tekst, int y)
    {
        // The box covers 10 to 24 and the text starts at 34, the same columns as a Wpis of size
        // 14, so series line up with the groups above them.
        Prostokat(10, y, 24, y + 14, kolor);
        // Prostokat leaves the brush solid and the pen in the series' colour, so both are set
        // again before the text.
        c_.Brush.SetStyle(bsClear);
        c_.Pen.SetColor(kCzarny);
        c_.TextOut(34, y + Zaokraglij(7 - H() / 2.0), "- " + tekst);
    }

    void Znacznik(const std::string& tekst, int y)
    {
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsClear);
        // The tick starts at 40, the right edge of the ramp's boxes, and the text is centred on
        // its y.
        Linia(40, y, 50, y);
        c_.TextOut(60, y - Zaokraglij(H() / 2.0), tekst);
        c_.Brush.SetStyle(bsSolid);
    }

    void IkonaKolowa(int l, const std::string& tekst, int y)
    {
        const double e = l / 2.0;
        const int ex = Zaokraglij(e);
        // The three cuts lie 120 degrees apart: straight up, and 30 degrees below the horizontal
        // on either side. For l = 40 the radius is 20, dx is 17 and ry is y + 30, so the cuts go
        // through (30, y), (47, y + 30) and (13, y + 30).
        const int dx = Zaokraglij(e * std::cos(std::numbers::pi / 6));
        const int ry = y + Zaokraglij(e + Zaokraglij(e * std::sin(std::numbers::pi / 6)));
        const QPoint t(10 + Zaokraglij(l / 2.0), y);
        const QPoint r(10 + ex + dx, ry);
        const QPoint lw(10 + ex - dx, ry);
        // Each slice ends at the point where the slice drawn before it began, so the three close
        // the circle without a gap.
        Wycinek(l, y, r, t, GIS_CHART_PALETTE[0]);
        Wycinek(l, y, lw, r, GIS_CHART_PALETTE[1]);
        Wycinek(l, y, t, lw, GIS_CHART_PALETTE[2]);
        TekstIkony(l, tekst, y);
    }

    void IkonaSlupkowa(int l, const std::string* tekst, int y)
    {
        if (l < 20)
            return;
        c_.Pen.SetColor(kCzarny);
        Linia(10, y + l, 10 + l, y + l);
        // One number serves as the bar width and as the step in height. For l = 40 it is 9: the
        // bars stand at 13-22, 25-34 and 37-46, with tops at y + 18, y + 9 and y.
        const int s = Zaokraglij((l - 12) / 3.0);
        ProstokatObwiedziony(13, y + 2 * s, 13 + s, y + l + 1, GIS_CHART_PALETTE[0]);
        ProstokatObwiedziony(16 + s, y + s, 16 + 2 * s, y + l + 1, GIS_CHART_PALETTE[1]);
        ProstokatObwiedziony(19 + 2 * s, y, 19 + 3 * s, y + l + 1, GIS_CHART_PALETTE[2]);
        if (tekst)
            TekstIkony(l, *tekst, y);
    }

    void SkalaWartosci(double minimum, double maksimum, int y)
    {
        constexpr int l = 60;
        IkonaSlupkowa(l, nullptr, y);
        // Must be the same formula as in IkonaSlupkowa, because the lines start from its bars.
        // With l = 60 it gives 16: the minimum line leaves the lowest bar at x = 29, y + 32, and
        // the maximum line leaves the highest at x = 67, y.
        const int s = Zaokraglij((l - 12) / 3.0);
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsClear);
        Linia(13 + s, y + 2 * s, 29 + 3 * s, y + 2 * s);
        c_.TextOut(39 + 3 * s, y + 2 * s - Zaokraglij(H() / 2.0), "min : " + Liczba(minimum));
        Linia(19 + 3 * s, y, 29 + 3 * s, y);
        c_.TextOut(39 + 3 * s, y - Zaokraglij(H() / 2.0), "max : " + Liczba(maksimum));
    }

    // A box filled and outlined in the colour.
    void Prostokat(int l, int t, int r, int b, TColor kolor)
    {
        c_.Pen.SetColor(kolor);
        c_.Brush.SetStyle(bsSolid);
        c_.Brush.SetColor(kolor);
        c_.Rectangle(l, t, r, b);
    }

    void Linia(int x1, int y1, int x2, int y2)
    {
        c_.MoveTo(x1, y1);
        c_.LineTo(x2, y2);
    }

private:
    std::vector<std::string> Zawin(const std::string& tytul, int dostepne);

    void Wycinek(int l, int y, QPoint od, QPoint doo, TColor kolor)
    {
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsSolid);
        c_.Brush.SetColor(kolor);
        // The circle's box starts at x = 10. The two points only give the directions from its
        // centre in which the slice begins and ends.
        c_.Pie(10, y, 10 + l, y + l, od.x(), od.y(), doo.x(), doo.y());
    }

    void ProstokatObwiedziony(int l, int t, int r, int b, TColor kolor)
    {
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsSolid);
        c_.Brush.SetColor(kolor);
        c_.Rectangle(l, t, r, b);
    }

    void TekstIkony(int l, const std::string& tekst, int y)
    {
        c_.Pen.SetColor(kCzarny);
        c_.Brush.SetStyle(bsClear);
        TekstKlasy(l, tekst, y);
    }

    // The text of a size class beside its icon of size l at y, centred on
    // it. Wider than the room left on the canvas, it breaks at its blanks
    // (as a title does) into lines 13 pixels apart, still centred: a class
    // of large numbers stays readable in the narrow legend window.
    void TekstKlasy(int l, const std::string& tekst, int y)
    {
        const int x = 20 + l;
        const int dostepne = w_ - x;
        std::vector<std::string> linie;
        // With 15 pixels or less beside the icon the text is not wrapped, as lines that narrow
        // would hold next to nothing.
        if (dostepne > 15 && SzerokoscTekstu(tekst) >= dostepne)
            linie = Zawin(tekst, dostepne);
        else
            linie.push_back(tekst);
        // Every added line lifts the first by half a line. With l = 30, a text height of 13 and
        // two lines, the first stands at y + 8 - 6 = y + 2 and the second at y + 15.
        const int pierwsza = y + Zaokraglij(l / 2.0 - H() / 2.0) -
                             Zaokraglij(kWysokoscWierszaTytulu * (static_cast<int>(linie.size()) - 1) / 2.0);
        for (std::size_t i = 0; i < linie.size(); ++i)
            c_.TextOut(x, pierwsza + kWysokoscWierszaTytulu * static_cast<int>(i), linie[i]);
    }

    TGIS_GDI& c_;
    // Measured once on construction; it stays 0 on an inactive canvas, which suppresses the title
    // and the wrapping.
    int w_ = 0;
};

std::vector<std::string> TLegenda::Zawin(const std::string& tytul, int dostepne)
{
    // Split by code points and not bytes, so a cut never falls inside a multi-byte UTF-8 letter
    // such as those with Polish diacritics.
    const std::u32string znaki = QString::fromStdString(tytul).toStdU32String();
    const auto tekst = [](const std::u32string& s) { return QString::fromStdU32String(s).toStdString(); };
    std::vector<std::string> linie;
    std::u32string linia;
    for (char32_t z : znaki) {
        linia += z;
        if (SzerokoscTekstu(tekst(linia)) < dostepne - 2)
            continue;
        // Cut before the last blank when one stands after the line's first
        // character, else before the character just added; a line keeps at
        // least one character.
        const std::size_t spacja = linia.find_last_of(U' ');
        // If "Mapa s" reaches the limit, "Mapa" is stored, the blank is dropped and "s" opens the
        // next line. A blank in first place is not used, as it would store an empty line.
        if (spacja != std::u32string::npos && spacja > 0) {
            linie.push_back(tekst(linia.substr(0, spacja)));
            linia.erase(0, spacja + 1);
        } else if (linia.size() > 1) {
            // A word too long for the line is cut by force: when "abcd" reaches the limit, "abc"
            // is stored and "d" is carried over.
            linie.push_back(tekst(linia.substr(0, linia.size() - 1)));
            linia.erase(0, linia.size() - 1);
        } else {
            // A single character that is already too wide gets a line of its own, so no text is
            // lost.
            linie.push_back(tekst(linia));
            linia.clear();
        }
    }
    if (!linia.empty())
        linie.push_back(tekst(linia));
    return linie;
}

// What a layer's legend is made of, found once for the height and the
// drawing alike.
struct TSkladLegendy {
    // Belongs to the layer and is null when the layer has no visualisation; both entry points
    // return before that case arises.
    const TFormaWizualizacji* forma = nullptr;
    int koniecTytulu = 0;
    std::vector<std::string> liniiTytulu;
    int wpisy = 0;

    TSkladLegendy(TWarstwaCollectionItem& warstwa, TLegenda& l, bool zLiniami)
    {
        forma = warstwa.GetFormaWizualizacji();
        if (!forma)
            return;
        // The height needs only the end of the title, so the lines are kept just for drawing. The
        // canvas font and width must be the same in both runs for the wrapping to agree.
        koniecTytulu = l.Tytul(forma->TytulMapy, zLiniami ? &liniiTytulu : nullptr);
        wpisy = LiczbaWpisow(warstwa, *forma);
    }
};

// The height of the groups block, as the program has always added it up,
// in 64 bits: a layer may have any number of sub-layers.
std::int64_t WysokoscPodstawowa(const TSkladLegendy& s, bool margines)
{
    std::int64_t w = 0;
    // A heading takes 28, the first entry 14 and each further one 5 + 14 = 19, as BlokPodstawowy
    // draws them. Three entries give 52 + 28 = 80, or 100 with the margin.
    if (s.wpisy > 0)
        w = 14 + 19 * std::int64_t(s.wpisy - 1) + (margines ? 20 : 0) + 28;
    // Zero stands for no title and no entries, which the callers test to tell whether another
    // block comes first.
    if (s.koniecTytulu == 0)
        return w;
    if (w == 0)
        return s.koniecTytulu;
    // The 20 is the room NowyBlok takes for the separator between the title and the entries.
    return s.koniecTytulu + w + 20;
}

// Before a block: a separator below what stands above, or the top margin.
int NowyBlok(TLegenda& l, int y)
{
    if (y == 0)
        return 10;
    // After a title ending at 46 the line is drawn at 56 and the next block starts at 66.
    l.Separator(y + 10);
    return y + 20;
}

int BlokPodstawowy(TWarstwaCollectionItem& warstwa, const TSkladLegendy& s, TLegenda& l)
{
    for (std::size_t i = 0; i < s.liniiTytulu.size(); ++i)
        l.Naglowek(s.liniiTytulu[i], 10, 10 + kWysokoscWierszaTytulu * static_cast<int>(i));
    // Returned unchanged when there are no entries; LegendaTematyczna relies on that to tell
    // whether ranges were listed.
    int y = s.koniecTytulu;
    const TPodWarstwaCollection* pod = warstwa.GetPodWarstwy();
    for (int i = 0; i < s.wpisy; ++i) {
        if (i == 0) {
            y = NowyBlok(l, y);
            l.Naglowek(Tematyczna(*s.forma) ? "Przedziały" : "Grupy", 8, y);
            y += 28;
        } else {
            y += 5;
        }
        // `pod` needs no check here: LiczbaWpisow gives 0 entries for a layer without the
        // collection, and the loop is not entered.
        const TPodWarstwaCollectionItem* p = pod->PobierzPodwarstwe(i);
        l.Wpis(p->GetKsztalty(), p->Opis, 14, y, true);
        y += 14;
    }
    return y;
}

void LegendaPunktowa(TWarstwaCollectionItem& warstwa, const TSkladLegendy& s, TLegenda& l)
{
    int y = BlokPodstawowy(warstwa, s, l);
    double mn, mx;
    // The order matters, since the extremes are unset when MinMax fails. Equal extremes leave
    // nothing to divide into classes.
    if (!MinMax(warstwa, s.forma->PoleWartosci, mn, mx) || mx == mn)
        return;
    // Three classes of equal width: values from 0 to 90 give "0,00 - 30,00", "30,00 - 60,00" and
    // "60,00 - 90,00".
    const double t = (mx - mn) / 3;
    y = NowyBlok(l, y);
    l.Naglowek("Zakresy", 8, y);
    l.Wpis(warstwa.GetKsztalty(), Zakres(mn, mn + t), 15, y + 28, false);
    // The icons grow from 15 to 30 to 50 with 20 pixels between them, so the block ends 163 below
    // its start; WysokoscLegendy counts on that.
    l.Wpis(warstwa.GetKsztalty(), Zakres(mn + t, mx - t), 30, y + 63, false);
    l.Wpis(warstwa.GetKsztalty(), Zakres(mx - t, mx), 50, y + 113, false);
}

// One channel of the ramp's box i of 20.
int Kanal(TColor od, TColor doo, int przesuniecie, int i)
{
    const int a = int((od >> przesuniecie) & 0xFF), b = int((doo >> przesuniecie) & 0xFF);
    // Linear between the two ends: from 0 to 200, box 10 gets 100.
    return std::clamp(a + Zaokraglij(i / 20.0 * (b - a)), 0, 255);
}

void LegendaTematyczna(TWarstwaCollectionItem& warstwa, const TSkladLegendy& s, TLegenda& l)
{
    int y = BlokPodstawowy(warstwa, s, l);
    // Once sub-layers are listed as entries they explain the colours, and the ramp is left out.
    if (y != s.koniecTytulu)
        return;
    double mn, mx;
    if (!MinMax(warstwa, s.forma->PoleWartosci, mn, mx))
        return;
    y = NowyBlok(l, y);
    l.Naglowek("Zakresy", 8, y);
    const int y0 = y + 28;
    const TColor od = GisColorToRGB(s.forma->KolorPoczatkowy), doo = GisColorToRGB(s.forma->KolorKoncowy);
    // A single value needs one box in the starting colour and one mark, 10 pixels high in place of
    // 200.
    if (mx == mn) {
        l.Znacznik(Liczba(mn), y0);
        l.Prostokat(10, y0, 40, y0 + 10, od);
        return;
    }
    for (int i = 0; i < 20; ++i) {
        // The first and last boxes take the end colours exactly. By the formula box 19 would reach
        // only 19/20 of the way, 190 for a channel going from 0 to 200.
        TColor kolor = i == 0 ? od : doo;
        if (i > 0 && i < 19)
            kolor =
                TColor(Kanal(od, doo, 0, i)) | TColor(Kanal(od, doo, 8, i)) << 8 | TColor(Kanal(od, doo, 16, i)) << 16;
        l.Prostokat(10, y0 + 10 * i, 40, y0 + 10 * i + 10, kolor);
    }
    l.Znacznik(Liczba(mn), y0);
    // The last pixel row of the ramp, which spans 20 boxes of 10; the quarter marks below stand at
    // 50, 100 and 150.
    l.Znacznik(Liczba(mx), y0 + 199);
    l.Znacznik(Liczba(mn + (mx - mn) / 4), y0 + 50);
    l.Znacznik(Liczba(mn + (mx - mn) / 2), y0 + 100);
    l.Znacznik(Liczba(mn + 3 * (mx - mn) / 4), y0 + 150);
}

// The series shown: visible, with a value field.
std::vector<int> SeriePokazane(const TFormaWizualizacji& forma)
{
    std::vector<int> serie;
    const TSerieCollection* kolekcja = forma.GetSerie();
    for (int i = 0; kolekcja && i < kolekcja->Count(); ++i) {
        const TSerieCollectionItem* s = kolekcja->PobierzSerie(i);
        // Positions in the collection are returned, not a fresh numbering, so hiding a series does
        // not recolour the others.
        if (s->Widoczna && !s->PoleWartosci.empty())
            serie.push_back(i);
    }
    return serie;
}

void LegendaWykresu(TWarstwaCollectionItem& warstwa, const TSkladLegendy& s, TLegenda& l)
{
    int y = BlokPodstawowy(warstwa, s, l);
    const TFormaWizualizacji& forma = *s.forma;
    const std::vector<int> serie = SeriePokazane(forma);
    for (std::size_t n = 0; n < serie.size(); ++n) {
        if (n == 0) {
            y = NowyBlok(l, y);
            l.Naglowek("Serie", 8, y);
            y += 28;
        } else {
            y += 5;
        }
        const int i = serie[n];
        // The colour follows the series' own position: with series 1 hidden, series 0 and 2 keep
        // colours 0 and 2. Series 8 starts again with colour 0.
        l.WpisSerii(GIS_CHART_PALETTE[i % 8], forma.GetSerie()->PobierzSerie(i)->Opis, y);
        y += 14;
    }
    double mn, mx;
    if (MinMax(warstwa, forma.PoleWartosci, mn, mx) && mx != mn) {
        const double t = (mx - mn) / 3;
        y = NowyBlok(l, y);
        l.Naglowek("Zakresy", 8, y);
        const int d = y + 28;
        const bool slupki = Slupkowy(forma);
        const std::string teksty[] = {Zakres(mn, mn + t), Zakres(mn + t, mx - t), Zakres(mx - t, mx)};
        // Each offset is the previous one plus the icon's size and a gap of 10: 0 + 40 + 10 = 50
        // and 50 + 60 + 10 = 120. The last icon ends at 200, which is added to y below.
        const int rozmiary[] = {40, 60, 80}, przesuniecia[] = {0, 50, 120};
        for (int k = 0; k < 3; ++k) {
            if (slupki)
                l.IkonaSlupkowa(rozmiary[k], &teksty[k], d + przesuniecia[k]);
            else
                l.IkonaKolowa(rozmiary[k], teksty[k], d + przesuniecia[k]);
        }
        y = d + 200;
    }
    if (!Slupkowy(forma))
        return;
    // Only series whose fields give numbers count towards the scale.
    double najmniejsze = std::numeric_limits<double>::infinity();
    // The limits start crossed over and stay so when no series gives numbers, which the test after
    // the loop recognises.
    double najwieksze = -std::numeric_limits<double>::infinity();
    for (int i : serie) {
        double a, b;
        if (MinMax(warstwa, forma.GetSerie()->PobierzSerie(i)->PoleWartosci, a, b)) {
            najmniejsze = std::min(najmniejsze, a);
            najwieksze = std::max(najwieksze, b);
        }
    }
    if (najmniejsze > najwieksze)
        return;
    y = NowyBlok(l, y);
    l.SkalaWartosci(najmniejsze, najwieksze, y);
}

int Ogranicz(std::int64_t v)
{
    // Heights are summed in 64 bits and cut to the int range only here, so a very long legend
    // reports the largest int and not a wrapped negative number.
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

int TLegendaFunkcjeRysujace::WysokoscLegendy(TWarstwaCollectionItem* warstwa, TGIS_GDI& plotno)
{
    if (!warstwa || !warstwa->GetFormaWizualizacji())
        return 0;
    // Restores the canvas on every return below and on an exception, as measuring the title
    // changes the font size.
    const TStanPlotna stan(plotno);
    TLegenda l(plotno);
    const TSkladLegendy s(*warstwa, l, false);
    const TFormaWizualizacji& forma = *s.forma;
    const std::int64_t bezMarginesu = WysokoscPodstawowa(s, false);
    if (forma.TypWizualizacji == 0)
        return Ogranicz(WysokoscPodstawowa(s, true));
    double mn = 0, mx = 0;
    if (Tematyczna(forma)) {
        const std::int64_t r = WysokoscPodstawowa(s, true);
        // A height without margin that differs from the title's end means there are entries, the
        // same case in which the drawing omits the ramp.
        if (bezMarginesu != s.koniecTytulu && r != 0)
            return Ogranicz(r);
        if (!MinMax(*warstwa, forma.PoleWartosci, mn, mx))
            return Ogranicz(r);
        const int b = mx != mn ? 200 : 10;
        // With a title ending at 20 and a full ramp this is 20 + 200 + 30 + 28 = 278; without a
        // title it is 200 + 20 + 28 = 248.
        return Ogranicz((r != 0 ? r + b + 30 : b + 20) + 28);
    }
    if (Wykres(forma)) {
        std::int64_t a = bezMarginesu;
        const std::size_t serie = SeriePokazane(forma).size();
        // A separator of 20 if something stands above, 28 for the heading, 14 for the first series
        // and 19 for each further one. Three series under a title ending at 20 reach 20 + 20 + 42
        // + 38 = 120.
        if (serie > 0)
            a += (a != 0 ? 20 : 0) + 42 + 19 * std::int64_t(serie - 1);
        // The separator's 20, the heading's 28 and the 200 of the three icons.
        if (MinMax(*warstwa, forma.PoleWartosci, mn, mx) && mx != mn)
            a += 248;
        if (Slupkowy(forma))
            a = a != 0 ? a + 80 : 60;
        return a != 0 ? Ogranicz(a + 20) : 0;
    }
    if (forma.Ma(twPunktowa)) {
        // The classes take 163: below other content 20 is added above and below, giving 203;
        // alone, 10 on each side gives 183.
        if (MinMax(*warstwa, forma.PoleWartosci, mn, mx) && mx != mn)
            return Ogranicz(bezMarginesu != 0 ? bezMarginesu + 203 : 183);
        return bezMarginesu != 0 ? Ogranicz(bezMarginesu + 20) : 0;
    }
    return 0;
}

void TLegendaFunkcjeRysujace::RysujLegende(TWarstwaCollectionItem* warstwa, TGIS_GDI& plotno)
{
    // Unlike the height, drawing needs an active canvas; on an inactive one WysokoscLegendy still
    // answers, counting no title.
    if (!warstwa || !warstwa->GetFormaWizualizacji() || !plotno.CanvasActive())
        return;
    const TStanPlotna stan(plotno);
    TLegenda l(plotno);
    const TSkladLegendy s(*warstwa, l, true);
    const TFormaWizualizacji& forma = *s.forma;
    // The first matching kind wins, so a form with several flags is drawn as thematic before chart
    // and chart before point. The order must stay that of WysokoscLegendy.
    if (forma.TypWizualizacji == 0)
        BlokPodstawowy(*warstwa, s, l);
    else if (Tematyczna(forma))
        LegendaTematyczna(*warstwa, s, l);
    else if (Wykres(forma))
        LegendaWykresu(*warstwa, s, l);
    else if (forma.Ma(twPunktowa))
        LegendaPunktowa(*warstwa, s, l);
}
