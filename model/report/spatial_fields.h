#pragma once
// The spatially dependent field: each object of a layer gets a value
// aggregated from the objects of another layer that stand in a spatial
// relation to it (contained, crossing, containing, within a circle or a
// drive-time zone around it, or the nearest one). Circles and zones may
// stay drawn on the report's own layer, one per object.
#include "model/report/derived_fields.h"
#include "model/report/drive_time_zones.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_Topology;
class TRaportCollectionItem;
class TWarstwaCollectionItem;

enum t_RodzajWyznaczaniaZaleznoscPola : int { rwZawiera, rwPrzecina, rwZawieraSie, rwZawieraWKole, rwNajblizszy };

class TPoleZaleznePrzestrzennieCollectionItem : public TPoleWyznaczaneCollectionItem {
    GEVRA_PERSISTENT(TPoleZaleznePrzestrzennieCollectionItem)
public:
    explicit TPoleZaleznePrzestrzennieCollectionItem(TObjectCollection* collection = nullptr);
    ~TPoleZaleznePrzestrzennieCollectionItem() override;

    std::string WarstwaPrzeszukiwana;
    std::string PoleWartosci;
    t_RodzajWyznaczaniaZaleznoscPola RodzajRelacji = rwZawiera;
    int32_t Promien = 0;
    int32_t KolorKola = 0;
    bool RysujPromien = false;
    t_Agregacja Agregacja = agBrak;
    std::string PoleWag;
    bool TylkoCalkowicieZawarteWKole = false;
    TStrefaDojazduItems* GetStrefaDojazdu() const { return strefaDojazdu_.get(); }
    bool UzywajKola = true;

    // The value held on the object is what a relation without a result
    // leaves.
    Variant WyznaczWartosc(int32_t rekord) override;
    Variant WyznaczWartosc(int32_t rekord, const Variant& wartosc);

    // The circle of radius Promien around the shape's centroid, added to
    // the target with its own outline colour and no fill.
    TGIS_Shape* UtworzKoloObiektu(TGIS_LayerVector* cel, TGIS_Shape* obiekt);
    // A circle for every object of the field's layer (the field wizard's
    // preview).
    void RysujKola(TGIS_LayerVector* cel);
    // Deletes the circles and zones drawn for the objects from the report's
    // own layer and forgets them.
    void UsunKola();

    // The aggregate of the related objects of the searched layer, given by
    // uid, with the reference shape for the area shares. Each object's
    // values are read from its own record in the searched source; objects
    // without a record are left out.
    Variant Agreguj(const TIntList& uidy, TGIS_Shape* odniesienie, TZrodloDanych* przeszukiwane,
                    TGIS_LayerVector* warstwaPrzeszukiwana, const Variant& wartosc);

    // Why the field cannot be computed now: its searched layer, or the
    // value or weight field it reads there, is gone. Empty when it can.
    std::string PowodBrakuWartosci() const;

    // How many objects have a drawn circle or zone now.
    size_t LiczbaPowiazan() const { return powiazania_.size(); }

private:
    // The searched layer's source and main kernel layer, both set only when
    // the field can be computed; otherwise `powod` says why not.
    struct TPrzeszukiwana {
        TZrodloDanych* zrodlo = nullptr;
        TGIS_LayerVector* warstwa = nullptr;
        std::string powod;
    };
    TPrzeszukiwana Przeszukiwana() const;
    TWarstwaCollectionItem* WarstwaPola() const;
    TRaportCollectionItem* Raport() const;
    // The shape stays drawn for the object: a shape drawn before for it is
    // deleted from the own layer.
    void Powiaz(int32_t uidObiektu, int32_t uidKola, TGIS_LayerVector* wlasna);

    std::unique_ptr<TStrefaDojazduItems> strefaDojazdu_;
    std::unique_ptr<TGIS_Topology> geometria_;
    std::map<int32_t, TPowiazanieObiekt_KoloStrefa> powiazania_;
};
