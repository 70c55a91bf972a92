#pragma once
// A report-like owner of layers for tests, whose Nazwa names automatic
// sub-layers, and a database layer over the test data source.
//
//   TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}}, {{Variant("1")}});
//   db.layer->UtworzObiekty();
#include "model/report/report_layer.h"
#include "support/model/test_data_source.h"

#include <memory>
#include <string>
#include <vector>

class TBazaDanych;
class TGIS_ParamsSectionVector;

class TTestowyRaport : public TPersistent {
    GEVRA_PERSISTENT(TTestowyRaport)
public:
    TTestowyRaport();
    std::string Nazwa = "Raport";
    TWarstwaCollection* GetWarstwy() const { return warstwy_.get(); }

private:
    std::unique_ptr<TWarstwaCollection> warstwy_;
};

// Params section `i` of the layer's main kernel layer.
TGIS_ParamsSectionVector* Section(TWarstwaCollectionItem* layer, int i);

// A database layer "Gminy" over the test source, fields read.
struct TWarstwaBazodanowaTestowa {
    TWarstwaBazodanowaTestowa(std::vector<TTestowaKolumna> columns, std::vector<std::vector<Variant>> rows);
    TTestowyRaport report;
    TWarstwaCollectionItem* layer;
    TTestoweZrodloDanych* source;
};

// A layer of the table's rows as points (columns x and y) over an ODBC
// connection string, added to the layers, loaded and its objects made.
TWarstwaCollectionItem* WarstwaPunktowZTabeli(TWarstwaCollection& warstwy, const std::string& polaczenie,
                                              const std::string& tabela);

// A text field `pole` written back into `tabela`.`kolumna`, its row found
// by `kluczTabeli` holding the source's field `kluczZrodla`: as the field
// wizard leaves it, the write query ready and the layer's fields in step;
// no object holds a value of it yet.
void DodajPoleTekstoweZapisywane(TBazaDanych& zrodlo, const std::string& pole, const std::string& tabela,
                                 const std::string& kolumna, const std::string& kluczTabeli,
                                 const std::string& kluczZrodla);

// Writes the object with the serializer, as a report file holds it.
std::string ZapiszJakoRaport(TPersistent& object);
// Reads such a text into `object`, making collection items by class name.
void WczytajRaport(TPersistent& object, const std::string& xml);
