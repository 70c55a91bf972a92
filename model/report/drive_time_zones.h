#pragma once
// The drive-time zone definitions a report stores: the centre layer, the
// road layer with its speeds and directions, the limit and how outlines are
// drawn and saved. Computing the zones over the road network is the zone
// unit's; these classes are what the report file holds.
#include "model/base/object_collection.h"

#include <memory>
#include <string>

class TParametryDrogCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TParametryDrogCollectionItem)
public:
    explicit TParametryDrogCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection)
    {
    }
    std::string TypDrogi;
    double Predkosc = 40;
    bool DrogaWMiescie = false;
};

class TParametryDrogCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TParametryDrogCollection)
public:
    explicit TParametryDrogCollection(TPersistent* strefa = nullptr)
        : TObjectCollection(TParametryDrogCollectionItem::StaticClassInfo(), strefa)
    {
    }
    TParametryDrogCollectionItem* DodajTypDrogi() { return static_cast<TParametryDrogCollectionItem*>(Add()); }
    TParametryDrogCollectionItem* PobierzTypDrogi(int i) const { return Item<TParametryDrogCollectionItem>(i); }
    // Exact, case-sensitive comparison; none when absent.
    TParametryDrogCollectionItem* ZnajdzTypDrogi(const std::string& typ) const;

    std::string PoleTypuDrogi;
    std::string PoleSredniejPredkosciDrogi;
    bool UzywajPoleTypuDrogi = true;
};

class TKierunkowosc : public TPersistent {
    GEVRA_PERSISTENT(TKierunkowosc)
public:
    std::string PoleKierunkowosci = "DIR";
    std::string DrogaDwukierunkowaWartosc;
    std::string DrogaJednokierunkowaZgodnaWartosc = "1";
    std::string DrogaJednokierunkowaOdwrotnaWartosc = "2";
    std::string DrogaZamknietaWartosc;
};

class TStrefaDojazduItems : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TStrefaDojazduItems)
public:
    explicit TStrefaDojazduItems(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}

    std::string Nazwa;
    std::string Opis;
    std::string NazwaWarstwy;
    std::string NazwaWarstwyDrog = "Drogi";
    TParametryDrogCollection* GetParametryDrog() const { return parametryDrog_.get(); }
    TKierunkowosc* GetKierunkowosc() const { return kierunkowosc_.get(); }
    bool StrefaWyznaczanaWgOdleglosci = true;
    bool UwzgledniajSkrzyzowania = false;
    int32_t KolorObramowania = 255;
    int32_t KolorWypelnienia = 0xFFFFFF;
    bool ZapiszStrefe = true;
    bool RysujStrefe = false;
    std::string NazwaWarstwyZZapisanymiStrefami;
    double Rozmiar = 0;
    bool OdswiezPodczasLadowaniaRaportu = false;
    bool OdswiezPoZakonczeniuKreatora = true;
    bool StrefaDokladna = true;

private:
    std::unique_ptr<TParametryDrogCollection> parametryDrog_ = std::make_unique<TParametryDrogCollection>(this);
    std::unique_ptr<TKierunkowosc> kierunkowosc_ = std::make_unique<TKierunkowosc>();
};

class TStrefaDojazduCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TStrefaDojazduCollection)
public:
    explicit TStrefaDojazduCollection(TPersistent* raport = nullptr)
        : TObjectCollection(TStrefaDojazduItems::StaticClassInfo(), raport)
    {
    }
    TStrefaDojazduItems* DodajStrefe() { return static_cast<TStrefaDojazduItems*>(Add()); }
    TStrefaDojazduItems* PobierzStrefe(int i) const { return Item<TStrefaDojazduItems>(i); }
};
