#pragma once
// The drive-time zone definitions a report stores: the centre layer, the
// road layer with its speeds and directions, the limit and how outlines are
// drawn and saved, and how the road network weighs and accepts roads for
// them.
#include "kernel/gis_types.h"
#include "model/base/object_collection.h"
#include "model/base/popup_menu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

class TGIS_Shape;

// Which shape on the report's own layer was drawn for an object: a circle
// of a spatially dependent field or a drive-time zone outline.
class TPowiazanieObiekt_KoloStrefa {
public:
    int32_t UidObiektu = 0;
    int32_t UidKola = 0;
};

class TGIS_LayerVector;
class TRaportCollectionItem;
class TStrefaDojazduItems;
class TWarstwaCollectionItem;

// The road network's part of a zone. The network lies below the report
// model, so the program installs here the owner of the one cached network
// (and frees it at shut-down); without one no zone is computed.
class TObrysyStref {
public:
    virtual ~TObrysyStref() = default;
    // The outline of the zone around the point along the roads of `drogi`,
    // a new polygon owned by the caller, or none when nothing is reached.
    // Raises Exception with the failure's message for that point.
    virtual std::unique_ptr<TGIS_Shape> Obrys(TStrefaDojazduItems& strefa, TGIS_LayerVector* drogi,
                                              const TGIS_Point& srodek) = 0;
    // The layer is about to be freed: a network built over it goes first.
    virtual void ZapomnijWarstwe(const TGIS_LayerVector* warstwa) = 0;
};
void UstawObrysyStref(TObrysyStref* obrysy);
TObrysyStref* PobierzObrysyStref();
// Told by the owner of a kernel layer before it frees the layer.
void ZapomnijWarstweDrog(const TGIS_LayerVector* warstwa);

class TStrefaDojazduItems : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TStrefaDojazduItems)
public:
    explicit TStrefaDojazduItems(TObjectCollection* collection = nullptr)
        : TObjectCollectionItem(collection), wlasciciel_(collection)
    {
    }
    // A zone of another owner than a collection (a spatially dependent
    // field owns one of its own); GetOwner answers that owner.
    static std::unique_ptr<TStrefaDojazduItems> CreateDlaWlasciciela(TPersistent* wlasciciel);
    TPersistent* GetOwner() const override { return wlasciciel_; }

    // The network's hooks. KosztOdcinka gets the road's length as both
    // costs and leaves them in seconds for a time zone weighed by speeds,
    // -1 for a way the road's direction or closure forbids. AkceptujOdcinek
    // refuses only closed roads for snapping.
    void KosztOdcinka(TGIS_Shape* droga, double& wPrzod, double& wTyl);
    void AkceptujOdcinek(TGIS_Shape* droga, bool& akceptuj) const;
    // Names the costs KosztOdcinka gives: two zones with equal keys weigh
    // every road alike, so a network weighed for one serves the other.
    std::string KluczKosztow() const;

    // The zone of one object: its outline added to the report's own layer
    // (and saved with the object's values when ZapiszStrefe is set), none
    // when a layer is missing or nothing is reached, which is reported.
    TGIS_Shape* WyznaczStrefeObiektu(TGIS_Shape* obiekt);
    // Saves a copy of the outline into the saved-zones layer with the
    // object's values, and adds it to the report's own layer: the added
    // shape.
    TGIS_Shape* ZapiszKsztaltStrefy(const TGIS_Shape* obrys, TGIS_Shape* obiekt);
    // Keeps the outline drawn for the object (replacing an earlier one)
    // with RysujStrefe, else deletes it.
    void PowiazStrefeZObiektem(TGIS_Shape* obiekt, TGIS_Shape* obrys);
    // Deletes the outlines drawn for the objects and forgets them.
    void UsunWyznaczoneStrefy();
    // Empties the saved-zones layer and gives it the object layer's plain
    // fields.
    void PrzygotujWarstweStref();
    // The zones of every object of the layer, or of the objects selected on
    // the map. Objects whose zone fails are counted and shown in one box
    // after the run with the first failure; each is in the log.
    void WyznaczStrefe(bool tylkoZaznaczone);
    size_t LiczbaWyznaczonychStref() const { return strefy_.size(); }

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
    // The road's direction text; empty when the zone has no direction field
    // or the road holds none.
    std::string Kierunek(TGIS_Shape* droga) const;
    // The road's speed in km/h by its type or its speed field.
    double Predkosc(TGIS_Shape* droga);

    TPersistent* wlasciciel_;
    TRaportCollectionItem* Raport() const;
    // The layer whose objects get zones: the field's own for a zone of a
    // spatially dependent field.
    TWarstwaCollectionItem* WarstwaObiektow() const;
    // A failure of one object: collected while a run is on, else shown.
    void ZglosBlad(const std::string& tekst);
    std::vector<std::string>* bledyPrzebiegu_ = nullptr;

    std::map<int32_t, TPowiazanieObiekt_KoloStrefa> strefy_;
    // A speed field holding text is reported once per zone.
    bool zglosilTekstPredkosci_ = false;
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
    // One button per zone (only the zones of the layer when a name is
    // given), with its name, its description as the hint and the zone.
    void WypelnijMenu(TMenuPodreczne& menu, const std::string& nazwaWarstwy,
                      const TMenuPodreczne::TKlikniecie& klikniecie) const;
    // Every zone for all its objects, or only those marked to be computed
    // when the report is loaded.
    void PrzeliczStrefy(bool tylkoOznaczone);
    // A layer leaves the report: the outlines drawn by the zones of its
    // objects, or saved into it, leave the map (and the prints) with it.
    void UsunObrysyWarstwy(const std::string& nazwaWarstwy);
};
