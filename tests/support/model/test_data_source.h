#pragma once
// A data source over rows of Variants for tests, and a report layer stand-in
// over an in-memory kernel layer: the origin is a table in memory, the
// values are held on the kernel layer's shapes like a real layer's, and
// reads follow the shared read-through rule.
//
//   TTestowaWarstwa warstwa("Gminy");
//   auto* zrodlo = warstwa.UtworzZrodlo(tzBazaDanych);
//   zrodlo->UstawDane({{"NAZWA", gisFieldTypeString}, {"LUDNOSC", gisFieldTypeNumber}},
//                     {{"Lodz", 670000}, {"Kutno", 43000}});
//   zrodlo->OdczytajPola();
//   zrodlo->ZbudujObiekty();   // one point per record, uids in the table
#include "model/sources/data_source.h"
#include "model/sources/layer_base.h"
#include "vector/layer_vector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TTestowaKolumna {
    std::string Nazwa;
    TGIS_FieldType Typ = gisFieldTypeString;
};

class TTestoweZrodloDanych : public TZrodloDanych {
    GEVRA_PERSISTENT(TTestoweZrodloDanych)
public:
    explicit TTestoweZrodloDanych(TWarstwaAbstrakcyjna* warstwa = nullptr) : TZrodloDanych(warstwa) {}

    // The origin: columns and rows (row n - 1 is record n).
    void UstawDane(std::vector<TTestowaKolumna> kolumny, std::vector<std::vector<Variant>> wiersze);
    std::vector<TTestowaKolumna> Kolumny;
    std::vector<std::vector<Variant>> Wiersze;
    bool Access = false;
    // Record operations seen: {kind, record} with kind 0 change, 1 insert,
    // 2 delete.
    std::vector<std::pair<int, int32_t>> Operacje;
    int OdczytyZrodla = 0; // origin cells read

    // One point shape per row, its uid in the record table (status 0).
    void ZbudujObiekty();

    bool JestAccess() const override { return Access; }
    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override;
    int32_t PobierzUID(int32_t rekord) override { return UIDRekordu(rekord); }
    int32_t PobierzIdentyfikator(int32_t uid, bool utworz) override;
    bool OdczytajPola() override;
    int32_t PobierzPierwszy() override;
    int32_t PobierzNastepny() override;
    bool ZapiszTrwaleZmiany(bool) override { return true; }
    bool CofnijNiezapisaneZmiany() override { return true; }
    bool WstawRekord(int32_t rekord) override;
    bool ZmienRekord(int32_t rekord) override;
    bool UsunRekord(int32_t rekord) override;
    bool ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc) override;

private:
    int Kolumna(const std::string& nazwa) const;
};

// A derived field for tests: its formula text is what the dependency scan
// reads; its value comes from `Oblicz` (0 without one) and each computation
// is counted.
class TTestowePoleWyznaczane : public TPoleWyznaczaneCollectionItem {
    GEVRA_PERSISTENT(TTestowePoleWyznaczane)
public:
    explicit TTestowePoleWyznaczane(TObjectCollection* collection = nullptr) : TPoleWyznaczaneCollectionItem(collection)
    {
    }
    std::string Formula;
    std::function<Variant(int32_t)> Oblicz;
    int Obliczenia = 0;
    Variant WyznaczWartosc(int32_t rekord) override
    {
        ++Obliczenia;
        return Oblicz ? Oblicz(rekord) : Variant(0);
    }
    std::string TekstFormuly() const override { return Formula; }
};

// The layer seam over an in-memory kernel layer that accepts every shape
// type.
class TTestowaWarstwa : public TWarstwaAbstrakcyjna {
public:
    explicit TTestowaWarstwa(std::string nazwa = "Warstwa");
    ~TTestowaWarstwa() override;
    const std::string& GetNazwa() const override { return nazwa_; }
    TGIS_LayerVector* PobierzWarstweGIS() const override { return gis_.get(); }
    // A new kernel layer, as the report layer makes when its kind changes.
    void NowaWarstwaGIS();
    TTestoweZrodloDanych* UtworzZrodlo(t_TypZrodlaDanych typ = tzMapa);
    TTestoweZrodloDanych* Zrodlo() const { return zrodlo_.get(); }

private:
    std::string nazwa_;
    std::unique_ptr<TGIS_LayerVector> gis_;
    std::unique_ptr<TTestoweZrodloDanych> zrodlo_;
};
