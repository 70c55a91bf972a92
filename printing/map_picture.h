#pragma once
// The map pictures of a print page: the extent a map slot shows around its
// object, and the rendering of that extent by the main viewer into the
// slot's picture file among the rendered pictures.
#include "kernel/gis_types.h"

#include <QByteArray>

#include <string>

class TGIS_Viewer;
class TGIS_LayerVector;
class TMapaWydruk;

// The extent of one map picture: the view of half sizes hw and hh around c,
// kept inside the full extent e (c moves with it; an axis on which the view
// is longer than e takes e's range and s's coordinate), widened to the part
// of e that the zoom ratio r leaves around its middle. r = 1 gives e.
// A ratio at or below 1 counts as 1; beyond 2 the middle part would turn
// inside out, and then the view alone is taken.
TGIS_Extent ZasiegMapy(TGIS_Point& c, const TGIS_Extent& e, const TGIS_Point& s, double hw, double hh, double r);

// What the map pictures of one page share.
struct TRenderMap {
    TGIS_Viewer* Viewer = nullptr;
    // The layer whose objects the slots show (their Uid); none for views.
    TGIS_LayerVector* Warstwa = nullptr;
    double WspolczynnikPowiekszenia = 1;
    // Render again even when the slot holds a picture (the zoom commands).
    bool WymusMapy = false;
    // Paint with the viewer's full-paint mode on, as the main map is set:
    // a picture then reads the shapes around what it shows by its own size
    // and not by 512 pixels more on every side, which for a small picture
    // is most of the work. Off is the plain path the pictures are compared
    // with.
    bool PelneMalowanie = true;
    // The folder of rendered pictures.
    std::string Katalog;
    // Why the last picture failed, empty when it did not.
    std::string Blad;
};

// Renders the slot's picture when it has none (or when forced), with its
// object marked selected, and reads the file back into the slot's stream.
// The viewer's centre, the object's selected state and the layer's unsaved
// changes are as before on every way out. None when the export refuses or
// the file cannot be read (Blad says why).
const QByteArray* ObrazMapy(TRenderMap& render, TMapaWydruk& slot);
