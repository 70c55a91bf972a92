#include "support/model/test_report.h"

#include "kernel/params_list.h"
#include "model/xml/report_serializer.h"
#include "model/xml/xml_serializer.h"
#include "vector/layer_vector.h"

GEVRA_PUBLISH(TTestowyRaport, TPersistent, "TTestowyRaport", p)
{
    p.String("Nazwa", &TTestowyRaport::Nazwa);
    p.Owned("Warstwy", &TTestowyRaport::GetWarstwy);
}

TTestowyRaport::TTestowyRaport() : warstwy_(std::make_unique<TWarstwaCollection>(this)) {}

TGIS_ParamsSectionVector* Section(TWarstwaCollectionItem* layer, int i)
{
    return static_cast<TGIS_ParamsSectionVector*>(layer->PobierzWarstweGIS()->ParamsList()->GetItem(i));
}

TWarstwaBazodanowaTestowa::TWarstwaBazodanowaTestowa(std::vector<TTestowaKolumna> columns,
                                                     std::vector<std::vector<Variant>> rows)
{
    layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa("Gminy");
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    auto src = std::make_unique<TTestoweZrodloDanych>();
    src->SetTypZrodlaDanych(tzBazaDanych);
    source = src.get();
    layer->UstawZrodloDanych(std::move(src));
    source->UstawDane(std::move(columns), std::move(rows));
    source->OdczytajPola();
}

std::string ZapiszJakoRaport(TPersistent& object)
{
    auto s = UtworzSerializerXML();
    s->SaveObject(&object, "Raport");
    return s->GetXML();
}

void WczytajRaport(TPersistent& object, const std::string& xml)
{
    auto reader = UtworzSerializerXML();
    reader->OnLoadingCollectionItem = [](TObjectCollection* c, const std::string& cls, bool& created) {
        if (const TClassInfo* info = FindClass(cls)) {
            c->AddItem(*info);
            created = true;
        }
    };
    reader->SetXML(xml);
    reader->LoadObject(&object, "Raport");
}
