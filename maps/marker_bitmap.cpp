/*
 * Paints small pictures of map styles into a QImage that the object owns and that starts out
 * white. RysujZnacznikWarstwy reads a layer style and passes it on: to RysujZnak for a font
 * character, to WczytajObraz for a picture symbol, or to RysujSymbol for a plain marker. The
 * drawing methods paint over what is already there, while WczytajObraz swaps the picture together
 * with its size. Polygon vertices are measured from the centre, so UstawSrodek has to follow each
 * change of size. Przezroczysty returns a separate copy, which later drawing does not reach.
 */
#include "maps/marker_bitmap.h"

#include "kernel/bitmap.h"
#include "kernel/symbols.h"
#include "model/report/layer_styles.h"
#include "model/base/style_resources.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// round(n / 2) with halves to the even neighbour, 0 below 2.
int Polowa(int n)
{
    if (n < 2)
        return 0;
    // Halves n - 1 because the result is a pixel index: 11 gives 5. An exact half goes to the even
    // number, so 10 gives 4 (from 4.5) and 12 gives 6 (from 5.5).
    return int(std::nearbyint((n - 1) / 2.0));
}

// The divisor pairs of the polygon markers, in drawing order.
struct Dzielniki {
    // These divide the picture's size, so -8 lies nearer the centre than -2, and 0 is the centre
    // itself. A positive dy points up: {0, 2} is the middle of the top edge.
    int dx, dy;
};
constexpr Dzielniki kKrzyz[] = {{-8, -2}, {-8, -8}, {-2, -8}, {-2, 8}, {-8, 8}, {-8, 2},
                                {8, 2},   {8, 8},   {2, 8},   {2, -8}, {8, -8}, {8, -2}};
constexpr Dzielniki kKrzyzUkosny[] = {{-4, -2}, {-2, -4}, {-4, 0}, {-2, 4}, {-4, 2}, {0, 4},
                                      {4, 2},   {2, 4},   {4, 0},  {2, -4}, {4, -2}, {0, -4}};
constexpr Dzielniki kTrojkatGora[] = {{-2, -2}, {0, 2}, {2, -2}};
constexpr Dzielniki kTrojkatDol[] = {{0, -2}, {-2, 2}, {2, 2}};
constexpr Dzielniki kTrojkatLewo[] = {{-2, 0}, {2, 2}, {2, -2}};
constexpr Dzielniki kTrojkatPrawo[] = {{-2, 2}, {2, 0}, {-2, -2}};

// The largest pixel size whose line (ascent and descent) fits the height,
// as a font of that cell height would be chosen.
QFont CzcionkaOWysokosci(const TFont& opis, int wysokosc)
{
    QFont font(QString::fromStdString(opis.Name));
    font.setBold(opis.Style & fsBold);
    font.setItalic(opis.Style & fsItalic);
    font.setUnderline(opis.Style & fsUnderline);
    font.setStrikeOut(opis.Style & fsStrikeOut);
    font.setStyleStrategy(QFont::NoAntialias);
    // The search starts at the wanted height and goes down a pixel at a time. It stops at size 1
    // even if that line is still too tall, so a height of 0 or less also gives a usable font.
    int rozmiar = std::max(wysokosc, 1);
    font.setPixelSize(rozmiar);
    while (rozmiar > 1 && QFontMetrics(font).height() > wysokosc)
        font.setPixelSize(--rozmiar);
    return font;
}

} // namespace

// The height comes first here, while QImage takes the width first. Sizes below 1 are raised to 1,
// so that there is a bottom-left pixel for Przezroczysty to read.
TMarkerBitmap::TMarkerBitmap(int height, int width)
    : obraz_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
{
    obraz_.fill(Qt::white);
    UstawSrodek();
}

void TMarkerBitmap::UstawSrodek()
{
    cx_ = Polowa(obraz_.width());
    cy_ = Polowa(obraz_.height());
}

QImage TMarkerBitmap::Przezroczysty() const
{
    QImage wynik = obraz_.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides, so only the colour is compared. Matches inside the
    // figure are cleared too: with a white bottom-left pixel, a white fill turns transparent.
    const QRgb tlo = obraz_.pixel(0, obraz_.height() - 1) | 0xFF000000u;
    for (int y = 0; y < wynik.height(); ++y) {
        auto* linia = reinterpret_cast<QRgb*>(wynik.scanLine(y));
        for (int x = 0; x < wynik.width(); ++x)
            if ((linia[x] | 0xFF000000u) == tlo)
                linia[x] = 0;
    }
    return wynik;
}

QPoint TMarkerBitmap::Punkt(int dx, int dy) const
{
    // The last pixel index is divided, not the size. With a width of 17 (centre 8) the divisors
    // -8, -2 and 2 give x = 6, 0 and 16; with a width of 16 (centre 8) -2 and 2 give 1 and 15.
    const int w = obraz_.width() - 1;
    const int h = obraz_.height() - 1;
    return {dx == 0 ? cx_ : cx_ + w / dx, dy == 0 ? cy_ : cy_ - h / dy};
}

void TMarkerBitmap::RysujSymbol(int styl, TColor kolorWypelnienia, TColor kolorObrysu, TBrushStyle wzor,
                                const std::string& bitmapaWzoru)
{
    // The range test relies on the marker styles being consecutive numbers.
    if (styl < gisMarkerStyleBox || styl > gisMarkerStyleTriangleRight)
        return;
    // The pattern must outlive the drawing that uses it.
    const std::unique_ptr<TGIS_Bitmap> bitmapa = bitmapaWzoru.empty() ? nullptr : WczytajBitmape(bitmapaWzoru);
    TGIS_Brush brush;
    brush.SetStyle(wzor);
    brush.SetColor(kolorWypelnienia);
    if (bitmapa)
        brush.SetBitmap(bitmapa.get());
    TGIS_Pen pen;
    pen.SetColor(kolorObrysu);

    QPainter painter(&obraz_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(brush.Select());
    painter.setPen(pen.SelectCosmetic());
    // A figure covers its bounding rectangle without the right and bottom
    // edges, as the system's drawing does; a stroked Qt rectangle covers
    // one pixel more.
    const QRect ramka(1, 1, obraz_.width() - 3, obraz_.height() - 3);
    const auto wielokat = [&](const auto& dzielniki) {
        QPolygon punkty;
        for (const Dzielniki& d : dzielniki)
            punkty << Punkt(d.dx, d.dy);
        painter.drawPolygon(punkty);
        // Qt leaves out the last pixel of some edges; the system's outline
        // passes through every vertex.
        for (const QPoint& p : punkty)
            if (obraz_.rect().contains(p))
                obraz_.setPixel(p, GisQColor(kolorObrysu).rgb());
    };
    switch (styl) {
    // On a 20-pixel picture a one-pixel outline runs from pixel 1 to pixel 18, which leaves a
    // border of one pixel on each side.
    case gisMarkerStyleBox: painter.drawRect(ramka); break;
    case gisMarkerStyleCircle: painter.drawEllipse(ramka); break;
    case gisMarkerStyleCross: wielokat(kKrzyz); break;
    case gisMarkerStyleDiagCross: wielokat(kKrzyzUkosny); break;
    case gisMarkerStyleTriangleUp: wielokat(kTrojkatGora); break;
    case gisMarkerStyleTriangleDown: wielokat(kTrojkatDol); break;
    case gisMarkerStyleTriangleLeft: wielokat(kTrojkatLewo); break;
    case gisMarkerStyleTriangleRight: wielokat(kTrojkatPrawo); break;
    }
}

QFont TMarkerBitmap::CzcionkaZnaku(const TFont& czcionka, int wysokoscObrazu, bool obwodka)
{
    // The halo copies are shifted one row up and one row down, so the line has to be two rows
    // shorter: a 24-pixel picture gets a font whose line fits 22.
    return CzcionkaOWysokosci(czcionka, obwodka ? wysokoscObrazu - 2 : wysokoscObrazu);
}

void TMarkerBitmap::RysujZnak(char32_t znak, const TFont& czcionka, TColor kolorWypelnienia, TColor kolorObwodki,
                              double /*rotacja*/)
{
    // This halo test must stay the same as the one in the overload called here: it sets the font's
    // height, and the other sets the row the text starts on.
    RysujZnak(znak, CzcionkaZnaku(czcionka, obraz_.height(), kolorObwodki != kolorWypelnienia), kolorWypelnienia,
              kolorObwodki);
}

void TMarkerBitmap::RysujZnak(char32_t znak, const QFont& font, TColor kolorWypelnienia, TColor kolorObwodki)
{
    const bool obwodka = kolorObwodki != kolorWypelnienia;
    const int y = obwodka ? 1 : 0;
    const QString tekst = GisSymbolFontGlyph(znak);
    const int szerokoscZnaku = QFontMetrics(font).horizontalAdvance(tekst);
    // Centres the glyph by its advance: a picture 20 wide and a glyph 9 wide give 10 - 4 = 6. A
    // glyph wider than the picture starts at the left edge and loses its right side.
    const int x = std::max(0, int(std::nearbyint(obraz_.width() / 2.0)) - int(std::nearbyint(szerokoscZnaku / 2.0)));

    QPainter painter(&obraz_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    const auto rysuj = [&](int px, int py, TColor kolor) {
        painter.setPen(GisQColor(kolor));
        // The extra width leaves room for the whole glyph wherever it starts, so the text
        // rectangle does not cut it sideways.
        painter.drawText(QRect(px, py, obraz_.width() + szerokoscZnaku, obraz_.height()), Qt::AlignLeft | Qt::AlignTop,
                         tekst);
    };
    // The halo copies go first, because the fill drawn last has to cover their middle and leave
    // only the ring.
    if (obwodka) {
        rysuj(std::max(x - 1, 0), y, kolorObwodki);
        rysuj(x + 1, y, kolorObwodki);
        rysuj(x, y - 1, kolorObwodki);
        rysuj(x, y + 1, kolorObwodki);
    }
    rysuj(x, y, kolorWypelnienia);
}

void TMarkerBitmap::RysujZnacznikWarstwy(const TKsztalty& ksztalty)
{
    const TObramowanie& obramowanie = *ksztalty.GetObramowanie();
    if (ksztalty.GetBitmapa().empty() && !ksztalty.GetSymbol().empty()) {
        const std::shared_ptr<TGIS_SymbolAbstract> symbol = TKsztalty::PobierzSymbol(ksztalty.GetSymbol());
        // A symbol of another kind, or none at all, matches neither cast and leaves the picture as
        // it was; there is no fall-back to the marker.
        if (auto* font = dynamic_cast<TGIS_SymbolFont*>(symbol.get())) {
            // Passing the fill colour as the halo colour is how RysujZnak is told to draw no halo.
            const bool bezObwodki = obramowanie.GetSzerokosc() <= 0 || obramowanie.GetStyl() == psClear;
            RysujZnak(font->Character, font->VclFont, ksztalty.GetKolor(),
                      bezObwodki ? ksztalty.GetKolor() : obramowanie.GetKolor(), ksztalty.GetRotacjaSymbolu());
        } else if (dynamic_cast<TGIS_SymbolPicture*>(symbol.get())) {
            WczytajObraz(symbol->Name);
        }
        return;
    }
    RysujSymbol(ksztalty.GetMarker(), ksztalty.GetKolor(), obramowanie.GetKolor(), ksztalty.GetWzor(),
                ksztalty.GetBitmapa());
}

void TMarkerBitmap::RysujWypelnienie(TBrushStyle wzor, TColor kolor)
{
    if (wzor == bsClear)
        return;
    TGIS_Brush brush;
    brush.SetStyle(wzor);
    brush.SetColor(kolor);
    QPainter painter(&obraz_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush.Select());
    // Without a pen the rectangle covers exactly its width: 20 pixels give columns 1 to 18. The
    // untouched border keeps the background colour in the bottom-left pixel.
    painter.drawRect(1, 1, obraz_.width() - 2, obraz_.height() - 2);
}

void TMarkerBitmap::WczytajObraz(const std::string& nazwaPliku)
{
    // With an error code the file test reports a bad path as false instead of throwing.
    std::error_code blad;
    if (nazwaPliku.empty() || !std::filesystem::is_regular_file(nazwaPliku, blad))
        return;
    QImage obraz(QString::fromStdString(nazwaPliku));
    if (obraz.isNull())
        return;
    obraz_ = obraz.convertToFormat(QImage::Format_RGB32);
    UstawSrodek();
}
