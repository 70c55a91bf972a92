#pragma once
// How the add-layer and edit-layer commands use the data-source wizard: the
// wizard works on a new layer already in the report, or on a detached copy
// of the layer; the caller keeps the result on OK and throws it away on
// Cancel, then brings the maps, the ribbon and the windows up to date
// through what it is given here.
#include "ui_base/message_bus.h"

#include <functional>
#include <memory>

class QWidget;
class TF_WizardZrodlaDanych;
class TRaportCollectionItem;
class TWarstwaCollectionItem;

struct TOtoczenieKreatoraWarstwy {
    // Puts the layer on the main and navigator maps (the map manager).
    std::function<void(TWarstwaCollectionItem& warstwa)> ZaladujWarstwe;
    // Makes the layer the current one: the ribbon's layer context and the
    // report tree's selection.
    std::function<void(TWarstwaCollectionItem& warstwa)> UstawAktualnaWarstwe;
    // The visualisation wizard on the layer; true when it ended with OK.
    // Without one the visualisation counts as cancelled.
    std::function<bool(TWarstwaCollectionItem& warstwa)> PokazKreatorWizualizacji;
    // Redraws the navigator map.
    std::function<void()> OdswiezMalaMape;
    TWyslijKomunikat Wyslij;
    // Shows the wizard modally and answers its result (its exec when not
    // given).
    std::function<int(TF_WizardZrodlaDanych& kreator)> PokazModalnie;
    QWidget* Rodzic = nullptr;
};

// Adds a layer to the report and runs the wizard on it. On OK the layer is
// put on the maps and made current, then either the visualisation wizard
// runs or the layer is reloaded with its default colour and label
// repetition, and the windows are told; the layer is answered. On Cancel
// it is deleted again and none is answered.
TWarstwaCollectionItem* DodajWarstweKreatorem(TRaportCollectionItem& raport,
                                              const TOtoczenieKreatoraWarstwy& otoczenie);

// Runs the wizard on a detached copy of the layer (a database source shares
// the layer's connection). On OK the layer takes the copy's source and
// settings, goes on the maps when it is on none, gets its visualisation
// reset and is reloaded, the windows are told and, when asked, the
// visualisation wizard runs; true. On Cancel the copy goes and the layer
// stays as it was; false.
bool EdytujWarstweKreatorem(TWarstwaCollectionItem& warstwa, const TOtoczenieKreatoraWarstwy& otoczenie);

// A detached working copy of the layer for a wizard: a new empty source of
// the layer's source class, every published property, the main kernel
// layer's name, and for a database source the layer's own connection,
// shared, so that freeing the copy never closes it.
std::unique_ptr<TWarstwaCollectionItem> KopiaRoboczaWarstwy(const TWarstwaCollectionItem& warstwa);
