#pragma once
// Voronoi cells made into map polygons: the cells of a layer's points united
// per label, clipped to a boundary and written into a target layer; and the
// labelled regions of a grid of points, which the simplified drive-time zone
// outline is read from.
//
// A site keeps its whole label: sites whose labels share their first 20
// characters (all the triangulation keeps) are still told apart.
#include <memory>
#include <string>
#include <vector>

#include "maps/delaunay.h"
#include "model/base/int_lists.h"
#include "platform/errors.h"

class TGIS_LayerVector;
class TGIS_Shape;

// Inputs that would make the regions meaningless (a clip shape that is no
// polygon, a target layer that takes no polygons); raised before anything
// is changed.
class EObszaryVoronoi : public Exception {
public:
    using Exception::Exception;
};

// One point of the grid; the caller owns it.
struct TPunktSiatki {
    double X = 0;
    double Y = 0;
    std::string Etykieta;
};

// One cell of the grid.
class TKomorkaSiatki {
public:
    bool ZawieraPunktyZewnetrzne = false;
    bool ZawieraPunktyWewnetrzne = false;
    bool KomorkaGraniczna = false;
    // The cell's points (not owned).
    std::vector<TPunktSiatki*> Punkty;
};

// The grid: [column][row].
using TSiatka = std::vector<std::vector<TKomorkaSiatki>>;

class TGEVRAVoronoi : public TVoronoi {
public:
    explicit TGEVRAVoronoi(int capacity);

    // The Voronoi polygons of the sites (vertex 0 of part 0 of each shape of
    // `zrodlo` listed in `uidy`, or else of each shape within the clip
    // shape's extent whose label is not empty), united per label, clipped
    // to `obszar` and written into `cel` with the label in `poleCelu`; each
    // result keeps only its part holding the most sites. With `wyczyscCel`
    // the target's other shapes go first (the clip shape stays), else they
    // are clipped as well. The labels of the target's shapes are appended to
    // `nazwy` when given. False, with nothing changed, when an input is
    // missing; EObszaryVoronoi for a clip shape that is no polygon or a
    // target that takes none.
    bool WyznaczPoligony(TGIS_LayerVector* zrodlo, const TIntList* uidy, const std::string& poleEtykiety,
                         TGIS_Shape* obszar, TGIS_LayerVector* cel, const std::string& poleCelu, bool wyczyscCel,
                         std::vector<std::string>* nazwy);
    // The regions of the labelled points of the grid's boundary cells, one
    // united polygon per label in label order, appended to `wynik` (the
    // caller owns them). Always true.
    bool WyznaczObszarySiatki(const TSiatka& siatka, std::vector<std::unique_ptr<TGIS_Shape>>& wynik,
                              const TGIS_Extent& obszar);
    // Keeps of a shape of several parts only the first part that holds the
    // most shapes of `warstwaPunktow`.
    void ZostawCzescZNajwiekszaLiczbaPunktow(TGIS_Shape* ksztalt, TGIS_LayerVector* warstwaPunktow);

private:
    // Adds a site under its whole label; false when its key was taken.
    bool DodajMiejsce(const std::string& etykieta, double x, double y);
    void Zapomnij();
    // The sites' points 1..n in label order: labels compared without case,
    // then exactly, so that every label's sites follow one another.
    std::vector<int> KolejnoscEtykiet() const;
    const std::string& Etykieta(int punkt) const;
    // The cell of point i as a polygon of no layer; none for a cell of
    // fewer than 3 corners.
    std::unique_ptr<TGIS_Shape> Wielokat(int punkt) const;

    std::vector<std::string> etykiety_; // by the order added
};
