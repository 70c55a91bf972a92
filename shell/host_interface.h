#pragma once
// The host interface that plug-in modules drive the program through: a
// table of C functions (shell/module_abi.h), each a thin adapter to the
// main window, the report tree, the map manager, the overlays or a model
// object. Handles name live objects by kind and address; every call checks
// them against the objects that are open, so a stale or forged handle is an
// error status and never a dangling pointer. No exception leaves a call.
#include "shell/module_abi.h"

class TGIS_LayerVector;
class TMainForm;
class TPodWarstwaCollectionItem;
class TRaportCollectionItem;
class TWarstwaCollectionItem;

class TGEVRAInterfaceImpl {
public:
    enum TRodzajUchwytu : unsigned {
        uhOkno = 1,
        uhRaport = 2,
        uhWarstwa = 3,
        uhPodWarstwa = 4,
        uhWarstwaGIS = 5,
        uhPrzegladarka = 6,
    };

    // The one live interface is the last one made; the table's functions
    // reach it.
    explicit TGEVRAInterfaceImpl(TMainForm& okno);
    ~TGEVRAInterfaceImpl();
    TGEVRAInterfaceImpl(const TGEVRAInterfaceImpl&) = delete;
    TGEVRAInterfaceImpl& operator=(const TGEVRAInterfaceImpl&) = delete;

    static const GevraHostInterface& Tablica();

    TMainForm& Okno() const { return okno_; }
    GevraHandle UchwytAplikacji() const;
    static GevraHandle Uchwyt(TRodzajUchwytu rodzaj, const void* obiekt);
    GevraHandle UchwytRaportu(TRaportCollectionItem* raport) const { return raport ? Uchwyt(uhRaport, raport) : 0; }

    // The live object a handle names; null when it names none of that kind.
    TRaportCollectionItem* Raport(GevraHandle uchwyt) const;
    TWarstwaCollectionItem* Warstwa(GevraHandle uchwyt) const;
    TPodWarstwaCollectionItem* PodWarstwa(GevraHandle uchwyt) const;
    TGIS_LayerVector* WarstwaGIS(GevraHandle uchwyt) const;
    // The current report's layer of that name; null when none.
    TWarstwaCollectionItem* WarstwaONazwie(const char* nazwa) const;

private:
    // The first non-null answer of `szukaj` over every layer of the open
    // reports.
    template <class T, class F>
    T* ZnajdzWWarstwach(F&& szukaj) const;

    TMainForm& okno_;
};
