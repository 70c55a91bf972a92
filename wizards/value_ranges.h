#pragma once
// The value ranges of a thematic map as the visualisation wizard handles
// them: the collision rule of closed ranges, the merge of colliding ones,
// and the proposal of ranges by natural breaks over a layer's values.
// Nothing here touches a window, so the range page, its tests and the
// benchmark share one rule.
#include "kernel/gis_types.h"
#include "maps/natural_breaks.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TZrodloDanych;

// The range rows' default colours, row 1 first: light orange to dark red.
inline constexpr std::array<TColor, 8> kKoloryPrzedzialow = {0xC8E8FE, 0x9ED4FD, 0x84BBFD, 0x598DFC,
                                                             0x4865EF, 0x1F30D7, 0x0000B3, 0x00007F};

struct TPrzedzialWartosci {
    double Poczatek = 0;
    double Koniec = 0;
    TColor Kolor = 0;
};

// Ranges i (start ai, end bi) and j collide; for ranges whose start does not
// exceed their end this means the closed ranges share a value, touching
// bounds included.
bool PrzedzialyKoliduja(double ai, double bi, double aj, double bj);
// Whether any two ranges of the list collide.
bool SaKolizje(const std::vector<TPrzedzialWartosci>& przedzialy);
// Each range in order absorbs every later colliding one not absorbed yet
// (the smaller start, the larger end, its own colour); the absorbed go.
void ScalKolidujace(std::vector<TPrzedzialWartosci>& przedzialy);

// The usable values of the field in walk order, each with its record's
// number as text: null, empty, non-numeric, NaN and infinite values are
// left out (an infinity or NaN would break the sort the classes rely on).
TTablica WartosciPola(TZrodloDanych& zrodlo, const std::string& pole);
// The natural-breaks classes of the values (which get sorted), one range
// per class coloured by position, before any merge; none when the values
// cannot fill that many classes.
std::vector<TPrzedzialWartosci> KlasyNaturalne(TTablica& wartosci, int liczba);
// Up to `liczba` ranges over the values (which get sorted): one value v
// gives [v, v] in row 1's colour, more go through the natural breaks, one
// range per class coloured by position, then the merge. None for no value
// or no class.
std::vector<TPrzedzialWartosci> ZaproponujPrzedzialy(TTablica& wartosci, int liczba);
