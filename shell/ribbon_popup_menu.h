#pragma once
// A ribbon drop-down menu that the model fills (the report's rankings and
// drive-time zones). Each item keeps its object's identity, never its
// address: a click on an item whose object has gone meanwhile (deleted by a
// plug-in or another window) does nothing.
#include "model/base/popup_menu.h"

class QMenu;

class TMenuPodrecznyWstazki : public TMenuPodreczne {
public:
    // No menu: the model's calls do nothing.
    explicit TMenuPodrecznyWstazki(QMenu* menu) : menu_(menu) {}
    // The item being clicked may be the one whose command rebuilds the
    // menu: items go once that click has returned.
    void Wyczysc() override;
    // The description is the item's hint. An object that is not a
    // collection item has no identity to be found again by: its item is
    // shown disabled.
    void DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                      const TKlikniecie& klikniecie) override;

private:
    QMenu* menu_;
};
