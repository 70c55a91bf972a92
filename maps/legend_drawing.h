#pragma once
// The legend of one report layer: its map title, its groups or thematic
// ranges, and by its visualisation the size classes of a point map, the
// colour ramp of a thematic map, or the series, size classes and value
// scale of its charts. The legend window and the print legends draw it on
// canvases of their own with these two operations, which keep no state; the
// height is known before anything is drawn.
//
// The canvas's own font is used; only its size is set. Number texts use the
// decimal separator of the user's number format (QLocale's default).
class TGIS_GDI;
class TWarstwaCollectionItem;

class TLegendaFunkcjeRysujace {
public:
    // The height in pixels the legend of the layer needs on a canvas of
    // this width (the canvas is only measured); 0 for no layer, or for a
    // layer with nothing to show.
    static int WysokoscLegendy(TWarstwaCollectionItem* warstwa, TGIS_GDI& plotno);
    // Draws it from the canvas's top-left corner; the pen, brush and font
    // of the canvas are as they were afterwards.
    static void RysujLegende(TWarstwaCollectionItem* warstwa, TGIS_GDI& plotno);
};
