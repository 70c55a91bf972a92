/*
 * Builds report layers ready for use and carries objects through the report's XML and back. One
 * kind of layer reads a real table over ODBC, the other the in-memory test source; both are put
 * together by the same calls as a layer of a report. ZapiszJakoRaport and WczytajRaport are a pair
 * and have to use the same root name, "Raport".
 */
#include "support/model/test_report.h"

#include "kernel/params_list.h"
#include "model/report/visualisation.h"
#include "model/sources/database_source.h"
#include "model/sources/field_write_definition.h"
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
    // The cast is unchecked: the caller answers for a layer that has its kernel layer and for an
    // index within its list.
    return static_cast<TGIS_ParamsSectionVector*>(layer->PobierzWarstweGIS()->ParamsList()->GetItem(i));
}

TWarstwaCollectionItem* WarstwaPunktowZTabeli(TWarstwaCollection& warstwy, const std::string& polaczenie,
                                              const std::string& tabela)
{
    TWarstwaCollectionItem* w = warstwy.DodajWarstwe();
    w->SetTypWarstwy(twWarstwaBazodanowa);
    w->SetNazwa(tabela);
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    zrodlo->ODBC = polaczenie;
    // The table needs a column id; ordering by it ties each record number to a known row.
    zrodlo->Zapytanie = "SELECT * FROM " + tabela + " ORDER BY id";
    w->UstawZrodloDanych(std::move(zrodlo));
    TFormaWizualizacji* forma = w->GetFormaWizualizacji();
    forma->TypWizualizacji = Bit(twPunktowa);
    forma->PoleWspolrzednejX = "x";
    forma->PoleWspolrzednejY = "y";
    w->Zaladuj();
    // Objects are made only from a load without error. The layer is returned in either case, so a
    // test can look at BladLadowania itself.
    if (!w->BladLadowania)
        w->UtworzObiekty();
    return w;
}

void DodajPoleTekstoweZapisywane(TBazaDanych& zrodlo, const std::string& pole, const std::string& tabela,
                                 const std::string& kolumna, const std::string& kluczTabeli,
                                 const std::string& kluczZrodla)
{
    TPoleZrodlaDanychCollectionItem* item = zrodlo.GetPola()->DodajPole();
    item->SetNazwa(pole);
    item->SetTyp(ftString);
    item->SetTypGIS(gisFieldTypeString);
    item->SetZapisDefiniowany(true);
    item->SetPoleDodanePrzezUzytkownika(true);
    TPoleDefinicjaZapisu* definicja = item->GetDefinicjaZapisu();
    definicja->NazwaTabeli = tabela;
    definicja->NazwaKolumnyTabeli = kolumna;
    auto* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
    warunek->PoleKluczTabela = kluczTabeli;
    warunek->PoleKluczZrodloDanych = kluczZrodla;
    // Comes once the field and its write definition are filled in, since the query is prepared
    // from the field's name alone.
    zrodlo.PrzygotujZapytaniePola(pole);
    zrodlo.SynchronizujPolaWarstwy();
}

TWarstwaBazodanowaTestowa::TWarstwaBazodanowaTestowa(std::vector<TTestowaKolumna> columns,
                                                     std::vector<std::vector<Variant>> rows)
{
    layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa("Gminy");
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    auto src = std::make_unique<TTestoweZrodloDanych>();
    src->SetTypZrodlaDanych(tzBazaDanych);
    // The plain pointer is taken before the move, which leaves src empty; from then on the layer
    // holds the source.
    source = src.get();
    layer->UstawZrodloDanych(std::move(src));
    // The data go in before OdczytajPola, which makes the fields from the columns it finds at that
    // moment.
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
    // An item is made from the class named in the XML, so a derived class comes back as itself.
    // For a name FindClass does not know, created is left as it was.
    reader->OnLoadingCollectionItem = [](TObjectCollection* c, const std::string& cls, bool& created) {
        if (const TClassInfo* info = FindClass(cls)) {
            c->AddItem(*info);
            created = true;
        }
    };
    reader->SetXML(xml);
    reader->LoadObject(&object, "Raport");
}
