#pragma once
// Straight lines between two map points over the main map, each with a
// colour gradient from its start to its end, optional arrow heads and a
// bold caption along its middle (a flow between two places). They are no
// map objects: plug-in modules add and remove them, and they are drawn
// after the layers on every paint of the main map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"

class TRysowanieGDIPlus;

class TParametryLini {
public:
    TGIS_Point Poczatek{0, 0};
    TGIS_Point Koniec{0, 0};
    TColor KolorPoczatku = 0;
    TColor KolorKonca = 0;
    // Pen width in pixels; 0 or less draws one pixel wide.
    std::int32_t Szerokosc = 1;
    // Arrow heads at both ends when not 0.
    std::int32_t Strzalki = 1;
    std::string Opis;
};

// The angle in radians by which a caption along the line from (x1, y1) to
// (x2, y2), in map coordinates, is turned on the screen: 0 to the right,
// -pi/2 upwards, pi to the left.
double KatLinii(double x1, double y1, double x2, double y2);

// The arrow head's length and base width for a pen width: proportional to
// it, and wider than the line however thin it is.
double DlugoscStrzalki(double szerokoscPiora);

class TWizualizacjaLini {
public:
    TWizualizacjaLini() = default;
    TWizualizacjaLini(const TWizualizacjaLini&) = delete;
    TWizualizacjaLini& operator=(const TWizualizacjaLini&) = delete;

    void Dodaj(std::unique_ptr<TParametryLini> linia)
    {
        linie_.push_back(std::move(linia));
        ++wersja_;
    }
    const std::vector<std::unique_ptr<TParametryLini>>& Linie() const { return linie_; }
    bool Pusta() const { return linie_.empty(); }
    // Grows with every line added and every emptying: a picture of the
    // lines drawn at one value stands for them while it holds (lines are
    // not changed once added).
    std::uint64_t Wersja() const { return wersja_; }

    // Draws every line in order on the painter's control; remembers the
    // painter. Nothing without a painter, lines or a paint in progress.
    void Rysuj(TRysowanieGDIPlus* malarz);
    // Frees every line; with Odswiez the control of the painter last used
    // is asked to paint again.
    void Usun(bool odswiez);

private:
    std::vector<std::unique_ptr<TParametryLini>> linie_;
    TRysowanieGDIPlus* malarz_ = nullptr;
    std::uint64_t wersja_ = 0;
};
