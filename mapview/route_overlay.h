#pragma once
// Routes over the main map, filled by plug-in modules: up to three plain
// routes, each a white band edged in its colour, laid side by side where
// they share a road; and any number of described routes, plain polylines
// of their own width with a row each in the route legend. Every stop gets a
// numbered pin. A route is a line shape whose part 0 holds the stops in
// order and part 1 the road; only what lies in the view is drawn.
#include <QPoint>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "mapview/route_layout.h"

class TGIS_Shape;
class TGIS_Viewer;
class TRysowanieGDIPlus;

class TParametryWizualizacjiTras {
public:
    TParametryWizualizacjiTras();
    ~TParametryWizualizacjiTras();
    TParametryWizualizacjiTras(const TParametryWizualizacjiTras&) = delete;
    TParametryWizualizacjiTras& operator=(const TParametryWizualizacjiTras&) = delete;

    TColor Kolor = 255;
    // Part 0: the stops in order; part 1: the road. Owned.
    std::unique_ptr<TGIS_Shape> Trasa;
    TSekwencjaPunktowWidocznych PunktyWidoczne;
    std::string Opis;
    // Pen width in pixels of a described route; 0 or less draws one pixel
    // wide.
    std::int32_t Wartosc = 5;
};

// Where a segment of the map lies within the extent: its clipped ends, or
// false when nothing of it is inside (bounds included).
bool PrzytnijOdcinek(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Extent& zasieg, TGIS_Point& pa,
                     TGIS_Point& pb);

// The top-left corner of the 20 x 20 pin box at position n (1 for the first
// route with a stop at the pixel, 2 for the second ...) over the stop.
QPoint NaroznikPinezki(QPoint stop, int pozycja);

class TWizualizacjaTrasy {
public:
    // The layout knows the places of three routes on one road; more plain
    // routes are not drawn.
    static constexpr int kNajwiecejTras = 3;
    // The route legend's rows stand in this fixed place of the view.
    static constexpr int kLegendaLewa = 720;
    static constexpr int kLegendaGora = 10;
    static constexpr int kLegendaDol = 510;

    TWizualizacjaTrasy();
    ~TWizualizacjaTrasy();
    TWizualizacjaTrasy(const TWizualizacjaTrasy&) = delete;
    TWizualizacjaTrasy& operator=(const TWizualizacjaTrasy&) = delete;

    // Appends a plain route; refused (and left to the caller) when three
    // are held already.
    bool DodajTrase(std::unique_ptr<TParametryWizualizacjiTras>& trasa);
    void DodajTraseZOpisem(std::unique_ptr<TParametryWizualizacjiTras> trasa);
    const std::vector<std::unique_ptr<TParametryWizualizacjiTras>>& Trasy() const { return trasy_; }
    const std::vector<std::unique_ptr<TParametryWizualizacjiTras>>& TrasyZOpisem() const { return trasyZOpisem_; }
    bool Legenda() const { return legenda_; }

    // Paints every route on the painter's control; remembers the painter.
    void Rysuj(TRysowanieGDIPlus* malarz);
    // Each frees its routes; with Odswiez the control of the painter last
    // used is asked to paint again.
    void UsunTrasy(bool odswiez);
    void UsunTrasyZOpisem(bool odswiez);
    void UstawLegende(bool pokaz);

    // The node table of the last painting (for inspection).
    const TWezlyTras& Wezly() const { return wezly_; }
    // Grows with every route added or freed and every change of the
    // legend: a picture of the routes drawn at one value stands for them
    // while it holds (routes are not changed once added).
    std::uint64_t Wersja() const { return wersja_; }

private:
    void ZbudujPunktyWidoczne(TGIS_Viewer& viewer, TParametryWizualizacjiTras& trasa) const;
    // Each passage with a segment forward, and the passage that follows it
    // at the segment's end node.
    void PrzejdzOdcinki(const std::function<void(int w, const TParaOdcinkowDrogiWWezle& p, int m,
                                                 const TParaOdcinkowDrogiWWezle& n)>& krok) const;
    void RysujPasy(TRysowanieGDIPlus& malarz);
    void RysujPinezki(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer,
                      const std::vector<std::unique_ptr<TParametryWizualizacjiTras>>& trasy, int ile) const;
    void RysujTrasyZOpisem(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer) const;
    void RysujLegende(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer) const;
    void Odswiez() const;

    std::vector<std::unique_ptr<TParametryWizualizacjiTras>> trasy_;
    std::vector<std::unique_ptr<TParametryWizualizacjiTras>> trasyZOpisem_;
    TWezlyTras wezly_;
    bool legenda_ = false;
    TRysowanieGDIPlus* malarz_ = nullptr;
    std::uint64_t wersja_ = 0;
};

// Draws one pin over a stop: the box at the position, the pointer for the
// first one, the stop's number; the painter's style is put back.
void RysujPinezke(TRysowanieGDIPlus& malarz, QPoint stop, TColor kolor, int pozycja, const QString& tekst);
