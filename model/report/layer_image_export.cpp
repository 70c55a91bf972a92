#include "model/report/layer_image_export.h"

#include "kernel/params.h"
#include "kernel/params_list.h"
#include "model/base/text_conversions.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <memory>

namespace {

void WylaczEtykiety(TGIS_LayerVector& warstwa)
{
    warstwa.GetParams()->GetLabel()->SetField({});
    TGIS_ParamsList* lista = warstwa.ParamsList();
    for (int i = 0; i < lista->Count(); ++i)
        static_cast<TGIS_ParamsSectionVector*>(lista->GetItem(i))->GetLabel()->SetField({});
}

// The copy of the source's shape `uid`. The import numbers the copies anew
// from 1 in the source's walk order, so a source whose uids have gaps (a
// deleted shape) would otherwise have another object selected.
TGIS_Shape* KopiaObiektu(TGIS_LayerVector& zrodlo, TGIS_LayerVector& kopia, int32_t uid)
{
    int32_t indeks = 0, znaleziony = -1;
    zrodlo.MoveFirst(GisMaxExtent());
    for (; !zrodlo.Eof(); zrodlo.MoveNext(), ++indeks)
        if (const TGIS_Shape* s = zrodlo.GetCurrentShape(); s && s->Uid == uid)
            znaleziony = indeks;
    if (znaleziony < 0 || indeks != kopia.MemoryCount())
        return nullptr;
    return kopia.MemoryShape(znaleziony);
}

} // namespace

void ZapiszObrazObiektu(const std::string& nazwaPliku, int32_t szerokosc, int32_t wysokosc, const TGIS_Viewer& wzor,
                        const std::vector<TGIS_LayerVector*>& warstwy, int32_t uid)
{
    if (warstwy.empty())
        return;
    // A viewer without a window; its size gives the full extent the image's
    // proportions (square when the export picks the size).
    TGIS_Viewer ukryta;
    ukryta.SetClientSize(szerokosc > 0 ? szerokosc : 1024, wysokosc > 0 ? wysokosc : 1024);
    ukryta.SelectionColor = wzor.SelectionColor;
    ukryta.SelectionOutlineOnly = wzor.SelectionOutlineOnly;
    ukryta.SetSelectionTransparency(wzor.SelectionTransparency());
    ukryta.SetSelectionPattern(wzor.SelectionPattern());
    ukryta.SelectionWidth = 10;

    for (size_t i = 0; i < warstwy.size(); ++i) {
        TGIS_LayerVector* zrodlo = warstwy[i];
        auto owned = std::make_unique<TGIS_LayerVector>();
        TGIS_LayerVector* kopia = owned.get();
        kopia->Path = "tymczasowy.shp";
        kopia->SetName(NowyGUID());
        kopia->ImportLayer(zrodlo, GisMaxExtent(), true, {}, gisShapeTypeNone);
        ukryta.AddLayer(std::move(owned));
        kopia->ParamsList()->Assign(*zrodlo->ParamsList());
        kopia->GetParams()->Assign(*zrodlo->GetParams());
        kopia->SetTransparency(zrodlo->Transparency());
        WylaczEtykiety(*kopia);
        if (i + 1 < warstwy.size())
            continue;
        TGIS_Shape* obiekt = KopiaObiektu(*zrodlo, *kopia, uid);
        if (!obiekt)
            return;
        obiekt->IsSelected = true;
        ukryta.FullExtent();
        ukryta.ExportToImage(nazwaPliku, ukryta.GetVisibleExtent(), szerokosc, wysokosc, 90, 0, 300);
    }
}
