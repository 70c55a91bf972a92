#pragma once
// A small picture of what a style draws: a point marker, a font-character
// symbol with a halo, or a fill swatch. The legend, the ribbon galleries and
// the layer manager draw their icons with it. Drawing is the kernel's (no
// antialiasing), so that the icons look exactly as the markers on the map.
#include "kernel/gdi.h"
#include "kernel/gis_types.h"

#include <QFont>
#include <QImage>

#include <string>

class TKsztalty;

class TMarkerBitmap {
public:
    // A new bitmap is white; its transparent colour is that of its
    // bottom-left pixel (see Przezroczysty).
    TMarkerBitmap(int height, int width);

    int Width() const { return obraz_.width(); }
    int Height() const { return obraz_.height(); }
    // The centre: round((size - 1) / 2) with halves to the even neighbour.
    int Cx() const { return cx_; }
    int Cy() const { return cy_; }
    const QImage& Obraz() const { return obraz_; }
    // The picture with every pixel of the bottom-left pixel's colour made
    // transparent, as an icon shows it.
    QImage Przezroczysty() const;

    // Marker styles 0..7 filled with the brush (the pattern bitmap loaded by
    // name when given) and outlined with the pen; other styles draw nothing.
    void RysujSymbol(int styl, TColor kolorWypelnienia, TColor kolorObrysu, TBrushStyle wzor,
                     const std::string& bitmapaWzoru);
    // A character of the font; with a halo colour other than the fill it is
    // drawn one pixel smaller and ringed by four copies in the halo colour.
    // The rotation is accepted and not used.
    void RysujZnak(char32_t znak, const TFont& czcionka, TColor kolorWypelnienia, TColor kolorObwodki, double rotacja);
    // The same with the font prepared once for many characters: the font a
    // picture of this height draws characters in, with or without the halo.
    static QFont CzcionkaZnaku(const TFont& czcionka, int wysokoscObrazu, bool obwodka);
    void RysujZnak(char32_t znak, const QFont& przygotowana, TColor kolorWypelnienia, TColor kolorObwodki);
    // What a layer or sub-layer style shows: its symbol when it has one and
    // no pattern bitmap, otherwise its marker.
    void RysujZnacznikWarstwy(const TKsztalty& ksztalty);
    void RysujWypelnienie(TBrushStyle wzor, TColor kolor);
    // Replaces the picture (and its size) by the image file when it exists
    // and reads.
    void WczytajObraz(const std::string& nazwaPliku);

    // The point a pair of divisors names: cx + (width-1) div dx (cx for 0),
    // cy - (height-1) div dy (cy for 0), truncating towards zero.
    QPoint Punkt(int dx, int dy) const;

private:
    void UstawSrodek();

    QImage obraz_;
    int cx_ = 0;
    int cy_ = 0;
};
