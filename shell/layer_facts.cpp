#include "shell/layer_facts.h"

#include "vector/layer_vector.h"
#include "vector/shape.h"

void CzytajWarstweGIS(TCechyWarstwy& cechy, const TGIS_LayerVector* warstwa)
{
    cechy.maWarstweGIS = warstwa != nullptr;
    const unsigned typy = warstwa ? warstwa->ShapeTypeSet() : 0u;
    auto ma = [typy](unsigned typ) { return (typy & (1u << typ)) != 0; };
    cechy.punkty = ma(gisShapeTypePoint) || ma(gisShapeTypeMultiPoint);
    cechy.linie = ma(gisShapeTypeArc);
    cechy.poligony = ma(gisShapeTypePolygon);
}
