#pragma once
// A report layer over a semicolon-separated text file with a header row,
// as the benchmarks that measure work on text layers open it.
#include <initializer_list>
#include <memory>
#include <string>

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/file_data_source.h"

namespace bench {

// Adds the layer `name` over `path` to `report` and loads its fields; the
// fields named in `numbers` are read as floating numbers (a text file's
// columns are texts otherwise). The caller builds the objects, so that it
// can set up the fields' statistics first.
inline TWarstwaCollectionItem* AddTextLayer(TRaportCollectionItem& report, const std::string& name,
                                            const std::string& path, std::initializer_list<const char*> numbers)
{
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa(name);
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    auto source = std::make_unique<TPlikCSVZrodloDanych>();
    source->SetSciezka(path);
    source->Naglowek = true;
    layer->UstawZrodloDanych(std::move(source));
    layer->Zaladuj();
    for (const char* f : numbers) {
        TPoleZrodlaDanychCollectionItem* p = layer->GetZrodloDanych()->GetPola()->ZnajdzPole(f);
        p->SetTypGIS(gisFieldTypeFloat);
        p->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat));
    }
    return layer;
}

} // namespace bench
