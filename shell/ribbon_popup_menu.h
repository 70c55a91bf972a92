#pragma once
// A ribbon drop-down menu filled by the model (rankings, drive-time zones).
// Its items keep the object they name only as an address to look for: a
// click first asks whether that object still exists, so that one deleted
// meanwhile (by a plug-in, another window) makes its item do nothing.
#include "model/base/popup_menu.h"

#include <functional>

class QMenu;

class TMenuPodreczneWstazki : public TMenuPodreczne {
public:
    using TIstnieje = std::function<bool(TPersistent*)>;
    // A null menu takes nothing.
    TMenuPodreczneWstazki(QMenu* menu, TIstnieje istnieje);
    // The item being clicked may be the one whose command rebuilds the
    // menu: items go once that click has returned.
    void Wyczysc() override;
    void DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                      const TKlikniecie& klikniecie) override;

private:
    QMenu* menu_;
    TIstnieje istnieje_;
};
