#pragma once
// The kept picture of the overlays that stay put between frames (the
// routes and the lines over the main map): thousands of road segments,
// pins and captions are drawn once onto a transparent picture of the
// canvas's size, and every later paint of the same view with the same
// overlays lays that picture over the layers instead. A change of the
// overlays, of the view (extent, zoom, size, resolution, page offset) or
// of the canvas's transform draws it afresh. A canvas that is no raster
// image (a printer, a PDF, a recording) gets the drawing itself, so that
// print stays vector.
#include <QImage>
#include <QTransform>

#include <cstdint>
#include <functional>

#include "kernel/gis_types.h"

class QPainter;
class TGIS_Viewer;

class TObrazNakladek {
public:
    // What the picture was drawn for; equal keys give equal pictures.
    struct TKlucz {
        const TGIS_Viewer* Kontrolka = nullptr;
        std::uint64_t Wersja = 0;
        TGIS_Extent Zasieg{0, 0, 0, 0};
        TGIS_Point Poczatek{0, 0};
        double Zoom = 0;
        int PrzesuniecieX = 0, PrzesuniecieY = 0, Ppi = 0;
        int Szerokosc = 0, Wysokosc = 0, DpiX = 0, DpiY = 0;
        qreal SkalaUrzadzenia = 1;
        QTransform Transformacja;
        bool operator==(const TKlucz& k) const;
    };

    // Lays the overlays over the canvas the viewer is painting. `rysuj`
    // draws them on the painter it is given (the picture's, or nil for the
    // canvas itself); `wersja` grows with every change of what it draws.
    // Answers whether the picture served; false leaves the canvas
    // untouched for the caller to draw on directly.
    bool Nakladaj(TGIS_Viewer& viewer, QPainter& canvas, std::uint64_t wersja,
                  const std::function<void(QPainter& cel)>& rysuj);
    // Forgets the picture and frees its memory.
    void Zapomnij();
    // Whether the last Nakladaj laid the picture without drawing it.
    bool OstatnioZPamieci() const { return zPamieci_; }

private:
    QImage obraz_;
    TKlucz klucz_;
    bool wazny_ = false;
    bool zPamieci_ = false;
};
