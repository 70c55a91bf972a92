#pragma once
// The model's side of a ribbon popup menu: the rankings and drive-time
// zones fill one with a button per definition, each carrying its
// definition, and the shell shows it. The model never sees the widget.
#include <functional>
#include <string>

class TPersistent;

class TMenuPodreczne {
public:
    using TKlikniecie = std::function<void(TPersistent*)>;
    virtual ~TMenuPodreczne() = default;
    // Removes every entry, from the last.
    virtual void Wyczysc() = 0;
    // A button with its caption, its description (the hint) and the object
    // that its click hands to the handler.
    virtual void DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                              const TKlikniecie& klikniecie) = 0;
};
