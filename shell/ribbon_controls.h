#pragma once
// The ribbon's editor controls as the style editors read and load them, by
// name. Loading writes a control only when it shows another value, with the
// control's change report detached meanwhile, so that loading never writes
// back into the model. A name the ribbon does not hold reads as empty and
// loads nothing.
#include <QString>

#include <cstdint>

class Ribbon;
class RibbonItem;

namespace kontrolki {

RibbonItem* Element(const Ribbon& ribbon, const char* nazwa);
bool Pokazany(const Ribbon& ribbon, const char* nazwa);

double Liczba(const Ribbon& ribbon, const char* nazwa);
int Indeks(const Ribbon& ribbon, const char* nazwa);
bool Zaznaczony(const Ribbon& ribbon, const char* nazwa);
std::uint32_t Kolor(const Ribbon& ribbon, const char* nazwa);
// An edit's, a combo's or a font edit's text.
QString Tekst(const Ribbon& ribbon, const char* nazwa);

// Each true when the control was written.
bool ZaladujLiczbe(const Ribbon& ribbon, const char* nazwa, double wartosc);
bool ZaladujIndeks(const Ribbon& ribbon, const char* nazwa, int indeks);
bool ZaladujZaznaczenie(const Ribbon& ribbon, const char* nazwa, bool zaznaczony);
bool ZaladujKolor(const Ribbon& ribbon, const char* nazwa, std::uint32_t kolor);
bool ZaladujTekst(const Ribbon& ribbon, const char* nazwa, const QString& tekst);

} // namespace kontrolki
