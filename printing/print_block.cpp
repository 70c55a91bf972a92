/*
 * Builds the HTML table that stands for a block of maps on a printed page, with each map, caption
 * and data table written as a marker inside an HTML comment. The block's width and the number of
 * maps in a row go through Przelicz, which derives the map width and the gap between maps.
 * GenerujHTML then turns these numbers, the data table's width and the position of the data into
 * rows, and leaves the result in html_. A change of a property is reported through
 * PoZmianieWlasnosci, while a new limit of maps rebuilds the HTML directly.
 */
#include "printing/print_block.h"

#include "model/base/text_conversions.h"
#include "printing/print_markers.h"

#include <algorithm>
#include <cmath>

GEVRA_PUBLISH(TBlokWydruk, TObiektWydruk, "TBlokWydruk", p) {}

namespace {

// Follows the current rounding mode, by default to nearest: 94.5 gives 94 and 95.5 gives 96.
int Najblizsza(double x)
{
    // A half goes to the even integer.
    return static_cast<int>(std::nearbyint(x));
}

// RRGGBB without "#", as markers carry colours.
std::string KolorZnacznika(TKolorWydruku kolor) { return KolorNaHTML(static_cast<TColor>(kolor)).substr(1); }

const char* Flaga(bool b) { return b ? "T" : "N"; }

// An unquoted empty value would take the next attribute as its value (blanks
// may stand around "="): an empty value is written as two quotes.
std::string WartoscLubPusta(const std::string& w) { return w.empty() ? "''" : w; }

} // namespace

TBlokWydruk::TBlokWydruk(TObjectCollection* collection)
    : TObiektWydruk(collection), tabela_(std::make_unique<TDaneWydruk>())
{
}

TBlokWydruk::~TBlokWydruk() = default;

void TBlokWydruk::SetSzerokoscBloku(int w)
{
    if (w == szerokoscBloku_)
        return;
    // The new width must be stored before Przelicz, which reads it from the member, and the sizes
    // must be derived before the change is reported. A map width set by SetSzerokoscMapy is
    // overwritten here.
    szerokoscBloku_ = w;
    Przelicz();
    PoZmianieWlasnosci();
}

void TBlokWydruk::SetIloscMap(int w)
{
    // Clamped before the comparison, so a value out of range that comes down to the present count
    // changes nothing: 0 is no change when the count is already 1.
    w = std::clamp(w, 1, MaksymalnieMapWRzedzie);
    if (w == iloscMap_)
        return;
    iloscMap_ = w;
    Przelicz();
    PoZmianieWlasnosci();
}

// These values are stored as given, without a range check, and an equal value returns before
// anything is reported. A map width set this way lasts until the next Przelicz.
#define GEVRA_SETTER(Name, member, Type)                                                                               \
    void TBlokWydruk::Name(Type w)                                                                                     \
    {                                                                                                                  \
        if (w == member)                                                                                               \
            return;                                                                                                    \
        member = w;                                                                                                    \
        PoZmianieWlasnosci();                                                                                          \
    }
GEVRA_SETTER(SetLiczbaMap, liczbaMap_, int)
GEVRA_SETTER(SetSzerokoscMapy, szerokoscMapy_, int)
GEVRA_SETTER(SetWysokoscMapy, wysokoscMapy_, int)
GEVRA_SETTER(SetOpisMapy, opisMapy_, bool)
GEVRA_SETTER(SetDaneMapy, daneMapy_, bool)
GEVRA_SETTER(SetPolozenieDanych, polozenieDanych_, std::uint8_t)
#undef GEVRA_SETTER

void TBlokWydruk::Przelicz()
{
    const int w = szerokoscBloku_;
    const int n = std::max(iloscMap_, 1);
    const int t = tabela_->Szerokosc();
    const bool obok = polozenieDanych_ == 2 || polozenieDanych_ == 3;
    // A single map takes the whole width, and is handled apart because the gap below is divided by
    // n - 1.
    if (n == 1) {
        szerokoscMapy_ = w;
        odstep_ = obok ? 20 : 0;
    } else if (obok) {
        // Each map shares its column with a 6 pixel strip and the data table, and gives up 6 more
        // towards the gap. For w = 600, n = 2, t = 200 the map gets 188 / 2 - 6 = 88, and the gap
        // 600 - 294 * 2 = 12.
        szerokoscMapy_ = Najblizsza(static_cast<double>(w - (t + 6) * n) / n) - 6;
        odstep_ = Najblizsza(static_cast<double>(w - (szerokoscMapy_ + 6 + t) * n) / (n - 1));
    } else {
        // For w = 600 and n = 3 the map gets 200 - 6 = 194, and the two gaps share the remaining
        // 18, 9 each.
        szerokoscMapy_ = Najblizsza(static_cast<double>(w) / n) - 6;
        odstep_ = Najblizsza(static_cast<double>(w - szerokoscMapy_ * n) / (n - 1));
    }
}

void TBlokWydruk::UstawLimitMap(int limit)
{
    if (limit == limitMap_)
        return;
    limitMap_ = limit;
    GenerujHTML();
}

std::string TBlokWydruk::ZnacznikMapy() const
{
    return "<!--#GEVRA_MAPA szerokosc=" + std::to_string(szerokoscMapy_) +
           " wysokosc=" + std::to_string(wysokoscMapy_) + " wyrownanie=center GEVRA_MAPA-->";
}

std::string TBlokWydruk::ZnacznikOpisu()
{
    return "<!--#GEVRA_OPISMAP opis='' czcionka='Verdana' rozmiar=14 kolor=000000 pogrubienie=N kursywa=N "
           "podkreslenie=N wyrownanie=center GEVRA_OPISMAP-->";
}

// The prefix keeps apart the attributes of the header and the two line styles, which all stand in
// one marker. The font name is encoded because it stands between quotes.
std::string TBlokWydruk::TekstStyluWiersza(const TWierszTab_StylWydruku& styl, const std::string& prefiks)
{
    return prefiks + "kolortla=" + KolorZnacznika(styl.KolorTla()) + " " + prefiks + "czcionka='" +
           KodujHTML(styl.Czcionka()) + "' " + prefiks + "rozmiar=" + std::to_string(styl.Rozmiar()) + " " + prefiks +
           "kolor=" + KolorZnacznika(styl.Kolor()) + " " + prefiks +
           "pogrubienie=" + Flaga(styl.Styl() & stPogrubienie) + " " + prefiks +
           "kursywa=" + Flaga(styl.Styl() & stKursywa) + " " + prefiks +
           "podkreslenie=" + Flaga(styl.Styl() & stPodkreslenie) + " " + prefiks +
           "wyrownanie=" + WartoscLubPusta(NazwaWyrownania(styl.WyrownanieWiersza()));
}

std::string TBlokWydruk::ZnacznikDanych() const
{
    const TDaneWydruk& t = *tabela_;
    // A frame style above 7 is written as style 0.
    const TStylRamkiWydruku styl = t.StylRamki() <= 7 ? t.StylRamki() : 0;
    return "<!--#GEVRA_DANE szerokosc=" + std::to_string(t.Szerokosc()) +
           " kierunekkolumn=" + WartoscLubPusta(NazwaKierunkuKolumn(t.KierunekKolumn())) +
           " ramkarozmiar=" + std::to_string(t.GruboscRamki()) + " ramkakolor=" + KolorZnacznika(t.KolorRamki()) +
           " ramkastyl=" + NazwaStyluRamki(styl) + " " + TekstStyluWiersza(t.StylNaglowka(), "naglowek") + " " +
           TekstStyluWiersza(t.StylLinii1(), "linia1") + " " + TekstStyluWiersza(t.StylLinii2(), "linia2") +
           " GEVRA_DANE-->";
}

void TBlokWydruk::GenerujHTML()
{
    // Cleared first, so a position of the data other than 1 or 3 leaves the block empty instead of
    // keeping the earlier HTML.
    html_.clear();
    if (polozenieDanych_ != 1 && polozenieDanych_ != 3)
        return;
    const int n = std::max(iloscMap_, 1);
    const int szer = szerokoscMapy_;
    const int g = odstep_;
    const int t = tabela_->Szerokosc();
    const bool ukladA = polozenieDanych_ == 1;
    // Columns the spacer row spans: with data beside the map each of the n groups has three cells,
    // otherwise one, and n - 1 gaps are added. For n = 2 that is 7 or 3.
    const int c = !ukladA && daneMapy_ ? 4 * n - 1 : 2 * n - 1;
    const std::string mapa = "<td " + AtrybutSzerokosci(szer) + " " + AtrybutWysokosci(wysokoscMapy_) +
                             " valign=\"middle\">" + ZnacznikMapy() + "</td>";
    const std::string opis = "<td " + AtrybutSzerokosci(szer) + " valign=\"middle\">" + ZnacznikOpisu() + "</td>";
    // A gap of zero or less gets no cell at all.
    const std::string przerwa =
        g > 0 ? "<td " + AtrybutSzerokosci(g) + " valign=\"middle\">&nbsp;</td>" : std::string();
    const std::string odstep = "<tr><td " + AtrybutSzerokosci(szerokoscBloku_) + " " + AtrybutWysokosci(10) + " " +
                               AtrybutRozpietosci(c) + ">&nbsp;</td></tr>";
    const std::string dane = "<td " + AtrybutSzerokosci(t) + " valign=\"top\">" + ZnacznikDanych() + "</td>";
    const std::string waska = "<td " + AtrybutSzerokosci(6) + " valign=\"middle\">&nbsp;</td>";
    const std::string pustaDanych = "<td " + AtrybutSzerokosci(t) + " valign=\"top\">&nbsp;</td>";
    // Repeats the same cell n times with gaps only between the copies, and closes with a spacer
    // row 10 high.
    const auto wiersz = [&](const std::string& komorka) {
        std::string w = "<tr valign=\"middle\">";
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                w += przerwa;
            w += komorka;
        }
        return w + "</tr>" + odstep;
    };
    // A negative limit means no limit.
    const int liczba = limitMap_ < 0 ? liczbaMap_ : std::min(liczbaMap_, limitMap_);
    std::string grupy;
    int napisane = 0;
    // Whole rows are written, and at least one even for a count of 0: 5 maps at 2 in a row give 3
    // rows with 6 places.
    do {
        if (ukladA) {
            grupy += wiersz(mapa);
            if (opisMapy_)
                grupy += wiersz(opis);
            if (daneMapy_)
                grupy += wiersz(dane);
        } else {
            // The caption row below needs the same three cells as this one, hence its blank cell
            // of the data table's width.
            grupy += wiersz(daneMapy_ ? mapa + waska + dane : mapa);
            if (opisMapy_)
                grupy += wiersz(daneMapy_ ? opis + waska + pustaDanych : opis);
        }
        napisane += n;
    } while (napisane < liczba);
    html_ = "<table " + AtrybutSzerokosci(szerokoscBloku_) + " border=\"0\" cellspacing=\"0\" cellpadding=\"0\">" +
            grupy + "</table>";
}
