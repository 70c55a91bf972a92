#pragma once
// The hover labels over the main map: the callout that shows the fields of
// the object the mouse rests on, a title row with its layer's name over one
// row per field chosen for hints. The map manager finds the object and
// fills a label; the overlay manager owns the labels and has them drawn
// after every paint of the main map, in screen pixels.
#include <QPainterPath>
#include <QString>

#include <memory>
#include <vector>

#include "kernel/gis_types.h"

class TManagerWizualizacji;
class TRysowanieGDIPlus;

// One row: its label and the value shown; the field's kernel type, 0 for
// the title row.
class TPoleEtykiety {
public:
    QString Wartosc;
    QString Nazwa;
    std::uint8_t TypGIS = 0;
};

// One label at a map point: its rows, the title first.
class TEtykieta {
public:
    std::vector<TPoleEtykiety> Pola;
    TGIS_Point Pozycja{0, 0};
};

// Where a label of `wiersze` rows pointing at (x, y) goes on a control
// `szerokosc` pixels wide: the rows' block from its left-top corner to its
// right-bottom one, and whether the pointer goes down from it (the block
// above the spot) or up.
struct TUlozenieEtykiety {
    int Lewa = 0;
    int Gora = 0;
    int Prawa = 0;
    int Dol = 0;
    bool WskaznikWDol = true;
};

// Draws one label with a painter in a running pass.
class TWizualizacjaEtykiety {
public:
    // Rows past this many are not drawn.
    static constexpr int NajwiecejWierszy = 15;
    static constexpr int SzerokoscBloku = 300;
    static constexpr int WysokoscWiersza = 16;

    explicit TWizualizacjaEtykiety(TRysowanieGDIPlus* malarz = nullptr) : malarz_(malarz) {}
    void UstawMalarza(TRysowanieGDIPlus* malarz) { malarz_ = malarz; }
    TRysowanieGDIPlus* Malarz() const { return malarz_; }

    static TUlozenieEtykiety Uloz(int x, int y, int wiersze, int szerokosc);
    // The callout's outline around the block, its pointer's tip at (x, y).
    static QPainterPath Obrys(const TUlozenieEtykiety& ulozenie, int x, int y);

    void Rysuj(int x, int y, const std::vector<TPoleEtykiety>& pola);

private:
    TRysowanieGDIPlus* malarz_;
};

class TWizualizacjaEtykiet {
public:
    // The overlay manager is not owned; its control is the one drawn on.
    explicit TWizualizacjaEtykiet(TManagerWizualizacji* wizualizacja);
    ~TWizualizacjaEtykiet();
    TWizualizacjaEtykiet(const TWizualizacjaEtykiet&) = delete;
    TWizualizacjaEtykiet& operator=(const TWizualizacjaEtykiet&) = delete;

    void Dodaj(std::unique_ptr<TEtykieta> etykieta);
    const std::vector<std::unique_ptr<TEtykieta>>& Etykiety() const { return etykiety_; }
    // Frees every label; with Odswiez the control paints again when there
    // was one. Answers whether there was one.
    bool UsunEtykiety(bool odswiez);
    // Draws the labels whose point lies in the control's visible extent,
    // edges included. Nothing outside a paint of the control.
    void Rysuj();

private:
    TRysowanieGDIPlus& Malarz();

    std::vector<std::unique_ptr<TEtykieta>> etykiety_;
    TWizualizacjaEtykiety rysowanie_;
    TManagerWizualizacji* wizualizacja_;
    std::unique_ptr<TRysowanieGDIPlus> malarz_;
};
