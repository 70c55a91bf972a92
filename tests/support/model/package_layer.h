#pragma once
// A real layer as a package ships it (North Carolina's counties of the sf
// package, Boston's tracts of spData), copied into a folder of its own and
// opened as a report's file layer over its own attribute table.
#include "model/base/int_lists.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <filesystem>
#include <memory>
#include <string>

// `zrodlo` is the layer's path without the extension; every object of it
// selected into `zaznaczone`, in the layer's order.
struct TWarstwaPakietu {
    TWarstwaPakietu(const std::string& zrodlo, TIntList& zaznaczone)
    {
        for (const char* r : {".shp", ".shx", ".dbf", ".prj"})
            std::filesystem::copy_file(zrodlo + r, dir.file(std::string("warstwa") + r));
        raport = raporty.DodajRaport();
        raport->Nazwa = "Pakiet";
        warstwa = raport->GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("Pakiet");
        warstwa->SetSciezkaDoPliku(dir.file("warstwa.shp"));
        auto zrodloDanych = std::make_unique<TMapaZrodloDanych>();
        zrodloDanych->SetTypZrodlaDanych(tzMapa);
        warstwa->UstawZrodloDanych(std::move(zrodloDanych));
        raport->ZaladujWarstwy();
        zaznaczone.Clear();
        if (TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS())
            for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
                zaznaczone.Add(s->Uid);
    }
    testsupport::TempDir dir;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* warstwa = nullptr;
};
