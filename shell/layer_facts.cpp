/*
 * Reduces an object of the report tree to a flat set of facts about its layer. A sub-layer is
 * first replaced by the layer that owns it; then the visualisation, data source, kernel layer and
 * shape styles are read in turn, and each of them may be null.
 */
#include "shell/layer_facts.h"

#include "kernel/symbols.h"
#include "model/sources/data_source.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

void CzytajWarstweGIS(TCechyWarstwy& cechy, const TGIS_LayerVector* warstwa)
{
    cechy.maWarstweGIS = warstwa != nullptr;
    const unsigned typy = warstwa ? warstwa->ShapeTypeSet() : 0u;
    // Shape type values serve as bit numbers in the set. Without a kernel layer the set is 0, so
    // all three shape flags are written as false.
    auto ma = [typy](unsigned typ) { return (typy & (1u << typ)) != 0; };
    cechy.punkty = ma(gisShapeTypePoint) || ma(gisShapeTypeMultiPoint);
    cechy.linie = ma(gisShapeTypeArc);
    cechy.poligony = ma(gisShapeTypePolygon);
}

std::optional<TCechyWarstwy> CzytajCechyWarstwy(TPersistent* obiekt, t_ZaznaczaneObiekty)
{
    auto* warstwa = dynamic_cast<TWarstwaCollectionItem*>(obiekt);
    if (!warstwa)
        if (const auto* podwarstwa = dynamic_cast<TPodWarstwaCollectionItem*>(obiekt))
            warstwa = podwarstwa->PobierzWarstwe();
    if (!warstwa)
        return std::nullopt;

    TCechyWarstwy cechy;
    if (const TFormaWizualizacji* forma = warstwa->GetFormaWizualizacji())
        cechy.maWizualizacje = forma->TypWizualizacji != 0;
    if (const TZrodloDanych* zrodlo = warstwa->GetZrodloDanych()) {
        cechy.zrodloMapa = zrodlo->GetTypZrodlaDanych() == tzMapa;
        cechy.zrodloBazaDanych = zrodlo->GetTypZrodlaDanych() == tzBazaDanych;
    }
    CzytajWarstweGIS(cechy, warstwa->PobierzWarstweGIS());
    if (const TKsztalty* ksztalty = warstwa->GetKsztalty()) {
        cechy.maBitmape = !ksztalty->GetBitmapa().empty();
        cechy.maSymbol = !ksztalty->GetSymbol().empty();
        if (cechy.maSymbol) {
            // The stored text does not tell the kind of symbol, so the symbol object is fetched
            // and its class tested. If it is null, both casts fail and only maSymbol stays true.
            const std::shared_ptr<TGIS_SymbolAbstract> symbol = TKsztalty::PobierzSymbol(ksztalty->GetSymbol());
            cechy.symbolCzcionki = dynamic_cast<const TGIS_SymbolFont*>(symbol.get()) != nullptr;
            cechy.symbolObrazka = dynamic_cast<const TGIS_SymbolPicture*>(symbol.get()) != nullptr;
        }
    }
    return cechy;
}
