#pragma once
// The scene of the overlay tests: a viewer painting into a 1000 x 700 image
// at 96 ppi that shows the map (0, 0) - (1000, 700) one unit a pixel, so
// that screen pixel (x, y) is map point (x, 700 - y); the overlay manager
// over it, drawn from the viewer's paint as the map manager draws it.
#include <QImage>

#include <memory>
#include <vector>

#include "harness/image_viewer.h"
#include "mapview/overlay_manager.h"
#include "tests/kernel/drawing_fixture.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"

namespace overlaytest {

inline constexpr int kSzerokosc = 1000;
inline constexpr int kWysokosc = 700;

inline TGIS_Point Mapa(double x, double y) { return GisPoint(x, kWysokosc - y); }

struct Scena {
    harness::ImageViewer viewer{kSzerokosc, kWysokosc};
    TGIS_LayerVector warstwa;
    TManagerWizualizacji wizualizacja;
    int malowania = 0;

    explicit Scena(TColor tlo = 0xFFFFFF)
    {
        drawingtest::EnsureGui();
        warstwa.SupportedShapeTypes = 0xFF;
        warstwa.SetName("tlo");
        warstwa.SetExtent(GisExtent(0, 0, kSzerokosc, kWysokosc));
        viewer.AddLayer(&warstwa);
        viewer.SetColor(tlo);
        viewer.Show(GisExtent(0, 0, kSzerokosc, kWysokosc));
        viewer.OnPaint = [this](TObject*) {
            viewer.DrawLayers();
            if (viewer.PaintPhase() != TGIS_Viewer::TGIS_PaintPhase::CachedLayers) {
                ++malowania;
                wizualizacja.RysujNakladki(viewer);
            }
        };
        wizualizacja.UstawKontrolke(&viewer);
    }

    QImage Maluj()
    {
        viewer.Clear();
        viewer.InvalidateAll();
        viewer.PaintNow();
        return viewer.Picture().copy();
    }
};

// A route over screen pixels: the stops in part 0, the road in part 1.
inline std::unique_ptr<TParametryWizualizacjiTras> Trasa(const std::vector<QPointF>& droga,
                                                         const std::vector<QPointF>& przystanki, TColor kolor)
{
    auto t = std::make_unique<TParametryWizualizacjiTras>();
    auto ksztalt = std::make_unique<TGIS_ShapeArc>();
    ksztalt->AddPart();
    for (const QPointF& p : przystanki)
        ksztalt->AddPoint(Mapa(p.x(), p.y()));
    ksztalt->AddPart();
    for (const QPointF& p : droga)
        ksztalt->AddPoint(Mapa(p.x(), p.y()));
    t->Trasa = std::move(ksztalt);
    t->Kolor = kolor;
    return t;
}

} // namespace overlaytest
