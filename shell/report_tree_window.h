#pragma once
// The report tree: the floating window around the layer manager that
// defines the program's current report, layer and sub-layer. Every post to
// it rebuilds the tree; its selection changes tell the map manager, the
// other windows (through the bus) and the plug-in modules.
#include "ui_base/base_forms.h"
#include "shell/layer_manager_frame.h"
#include "ui_base/message_bus.h"

#include <cstdint>
#include <functional>

class QAction;
class QTreeWidgetItem;
class TPodWarstwaCollectionItem;
class TRaportCollectionItem;
class TRaportyCollection;
class TWarstwaCollectionItem;

// What the report tree needs of the map manager: show a report's layers and
// hide the others, take a current layer, and the current zoom ratio.
struct TMapaDrzewa {
    std::function<void(TRaportCollectionItem* raport, TRaportyCollection* raporty)> PokazRaport;
    std::function<void(TWarstwaCollectionItem* warstwa)> UstawAktualnaWarstwe;
    std::function<double()> Powiekszenie;
};

class TF_RaportyTree : public TGF_Form {
    Q_OBJECT
public:
    // `akcjaPokaz` (A_PokazDrzewo) is unchecked when the window hides; not
    // owned.
    explicit TF_RaportyTree(QAction* akcjaPokaz = nullptr, QWidget* parent = nullptr);

    TFR_ManagerWarstw* FR_ManagerWarstw() const { return frame_; }

    void UstawRaporty(TRaportyCollection* raporty) { raporty_ = raporty; }
    void UstawWysylanie(TWyslijKomunikat wyslij);
    void UstawMape(TMapaDrzewa mapa);
    // Message 1126 to the plug-in modules.
    void UstawPowiadamianieModulow(std::function<void(int komunikat, int w, int l)> powiadom)
    {
        powiadomModuly_ = std::move(powiadom);
    }

    TRaportCollectionItem* AktualnyRaport() const;
    TWarstwaCollectionItem* AktualnaWarstwa() const;
    TPodWarstwaCollectionItem* AktualnaPodWarstwa() const;
    // The current object, kept by its identifier: none once it is gone.
    TPersistent* AktualnyObiekt() const;
    int RodzajAktualnego() const { return rodzaj_; }

    void UstawAktualnyRaport(TRaportCollectionItem* raport);
    void UstawAktualnaWarstwe(TWarstwaCollectionItem* warstwa);
    // The bus receiver: the code is not used; the tree is rebuilt, at once
    // or, when the post comes from a node's check box, once the event loop
    // runs again.
    void OdbierzKomunikat(std::uint8_t kod);
    void ZaznaczAktywnyRaport();

    // The window's opacity as its alpha value: 255 active, 100 otherwise.
    int AlphaBlendValue() const { return alpha_; }

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void WyborZmieniony();
    void AktywnoscZmieniona(QTreeWidgetItem* wezel, int kolumna);
    void ZmienAktywnosc(QTreeWidgetItem* wezel);
    void PrzekazDoRamki();
    void PobierzZRamki();
    void Wyslij(TPostKomunikatu post);

    TFR_ManagerWarstw* frame_;
    QAction* akcjaPokaz_;
    TRaportyCollection* raporty_ = nullptr;
    std::uint64_t aktualny_ = 0;
    int rodzaj_ = roBrak;
    int ostatniaLiczbaRaportow_ = 0;
    TWyslijKomunikat wyslij_;
    TMapaDrzewa mapa_;
    std::function<void(int, int, int)> powiadomModuly_;
    bool zmianaAktywnosci_ = false;
    // Inside a node's change signal, and a rebuild posted to the tree then.
    bool wZmianieWezla_ = false;
    bool przebudowaCzeka_ = false;
    int alpha_ = 255;
};
