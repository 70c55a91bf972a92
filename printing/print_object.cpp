/*
 * Turns the text parts of a printed page into HTML fragments and translates marker words to and
 * from small numeric codes. A setter stores a changed value and renders at once, unless the object
 * is locked; a reader therefore locks the object, sets several values and then calls GenerujHTML
 * itself. The page number fills its format and passes the result to the plain text rendering. The
 * map descriptions build a text per item from the layer's fields and push it into the items, which
 * do their own rendering.
 */
#include "printing/print_object.h"

#include "model/base/int_lists.h"
#include "model/base/text_conversions.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "printing/print_markers.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <array>

GEVRA_PUBLISH(TObiektWydruk, TObjectCollectionItem, "TObiektWydruk", p) {}
GEVRA_PUBLISH(TTekstWydruk, TObiektWydruk, "TTekstWydruk", p) {}
GEVRA_PUBLISH(TNrStrony_TekstWydruk, TTekstWydruk, "TNrStrony_TekstWydruk", p) {}
GEVRA_PUBLISH(TOpisMap_TekstWydruk, TObjectCollection, "TOpisMap_TekstWydruk", p) {}

namespace {

// The index is the alignment code, so the order must not change: "right" is 3. Slot 0 is the empty
// word for no alignment.
constexpr std::array<const char*, 5> kWyrownania{"", "left", "center", "right", "justify"};
// The index is the style code. The last word is the marker's spelling, which StylRamkiCSS replaces
// for the browser.
constexpr std::array<const char*, 8> kStyleRamki{"solid",  "dashed", "dotted", "double",
                                                 "groove", "inset",  "outset", "ride"};
constexpr std::array<const char*, 4> kPolozenia{"nad", "pod", "lewo", "prawo"};

} // namespace

// ------------------------------------------------------------------- base

TObiektWydruk::TObiektWydruk(TObjectCollection* collection) : TObjectCollectionItem(collection) {}

void TObiektWydruk::SetWyrownanie(TWyrownanieWydruku wartosc)
{
    if (wartosc == wyrownanie_)
        return;
    wyrownanie_ = wartosc;
    PoZmianieWlasnosci();
}

// While the lock is on, html_ keeps its old content, so whoever locked the object has to call
// GenerujHTML afterwards.
void TObiektWydruk::PoZmianieWlasnosci()
{
    if (!generowanie_)
        GenerujHTML();
}

// Code 2 gives align="center". Code 0 and codes past the table give an empty string, so the tag
// carries no align attribute.
std::string TObiektWydruk::AtrybutWyrownania(TWyrownanieWydruku w)
{
    if (w == 0 || w >= kWyrownania.size())
        return {};
    return std::string("align=\"") + kWyrownania[w] + "\"";
}

std::string TObiektWydruk::NazwaWyrownania(TWyrownanieWydruku w)
{
    return w < kWyrownania.size() ? kWyrownania[w] : "";
}

// The search starts at 1 to pass over the empty word. An unknown word gives 0, no alignment, and
// is not reported here.
TWyrownanieWydruku TObiektWydruk::WyrownanieZTekstu(std::string_view tekst)
{
    for (size_t i = 1; i < kWyrownania.size(); ++i)
        if (tekst == kWyrownania[i])
            return static_cast<TWyrownanieWydruku>(i);
    return 0;
}

// An unknown word falls back to 0, "solid", so the result alone does not tell a misspelt style
// from a real "solid".
TStylRamkiWydruku TObiektWydruk::StylRamkiZTekstu(std::string_view tekst)
{
    for (size_t i = 0; i < kStyleRamki.size(); ++i)
        if (tekst == kStyleRamki[i])
            return static_cast<TStylRamkiWydruku>(i);
    return 0;
}

std::string TObiektWydruk::NazwaStyluRamki(TStylRamkiWydruku s)
{
    return s < kStyleRamki.size() ? kStyleRamki[s] : kStyleRamki[0];
}

std::string TObiektWydruk::StylRamkiCSS(TStylRamkiWydruku s) { return s == 7 ? "ridge" : NazwaStyluRamki(s); }

// Any word other than "pion" means 0, "poziom".
std::uint8_t TObiektWydruk::KierunekKolumnZTekstu(std::string_view tekst) { return tekst == "pion" ? 1 : 0; }

std::string TObiektWydruk::NazwaKierunkuKolumn(std::uint8_t k) { return k == 0 ? "poziom" : k == 1 ? "pion" : ""; }

// An unknown word gives 1, "pod": the data goes below the map.
std::uint8_t TObiektWydruk::PolozenieDanychZTekstu(std::string_view tekst)
{
    for (size_t i = 0; i < kPolozenia.size(); ++i)
        if (tekst == kPolozenia[i])
            return static_cast<std::uint8_t>(i);
    return 1;
}

// Width 2 and style 7 begin as border-width:2px;border-style:ridge; and the colour follows. The
// closing semicolon lets a caller append further properties.
std::string TObiektWydruk::StylRamkiTekst(int grubosc, TKolorWydruku kolor, TStylRamkiWydruku styl)
{
    return "border-width:" + std::to_string(grubosc) + "px;border-style:" + StylRamkiCSS(styl) +
           ";border-color:" + KolorNaHTML(static_cast<TColor>(kolor)) + ";";
}

// ------------------------------------------------------------------- text

TTekstWydruk::TTekstWydruk(TObjectCollection* collection) : TObiektWydruk(collection) {}

// The text is placed in the div as markup, so plain data has to be escaped before it gets here, as
// Przelicz does with field values.
void TTekstWydruk::SetTekst(const std::string& wartosc)
{
    if (wartosc == tekst_)
        return;
    tekst_ = wartosc;
    PoZmianieWlasnosci();
}

void TTekstWydruk::SetCzcionka(const std::string& wartosc)
{
    if (wartosc == czcionka_)
        return;
    czcionka_ = wartosc;
    PoZmianieWlasnosci();
}

void TTekstWydruk::SetRozmiar(int wartosc)
{
    if (wartosc == rozmiar_)
        return;
    rozmiar_ = wartosc;
    PoZmianieWlasnosci();
}

void TTekstWydruk::SetKolor(TKolorWydruku wartosc)
{
    if (wartosc == kolor_)
        return;
    kolor_ = wartosc;
    PoZmianieWlasnosci();
}

void TTekstWydruk::SetStyl(TStylTekstuWydruku wartosc)
{
    if (wartosc == styl_)
        return;
    styl_ = wartosc;
    PoZmianieWlasnosci();
}

void TTekstWydruk::GenerujHTML()
{
    // An empty text gives an empty fragment, not an empty div that would still carry styling into
    // the page.
    if (tekst_.empty()) {
        html_.clear();
        return;
    }
    // The chosen font stands before the fallback list. An empty name leaves the list alone,
    // without a leading comma.
    std::string styl =
        "font-family:" + (czcionka_.empty() ? std::string(kRodzinaCzcionek) : czcionka_ + "," + kRodzinaCzcionek) + ";";
    styl += "font-size:" + std::to_string(rozmiar_) + "px;";
    styl += std::string("font-style:") + ((styl_ & stKursywa) ? "italic" : "normal") + ";";
    styl += std::string("font-weight:") + ((styl_ & stPogrubienie) ? "bold" : "normal") + ";";
    styl += "color:" + KolorNaHTML(static_cast<TColor>(kolor_)) + ";";
    const std::string tresc = (styl_ & stPodkreslenie) ? "<u>" + tekst_ + "</u>" : tekst_;
    html_ = "<div " + AtrybutWyrownania(Wyrownanie()) + " " + AtrybutStylu(styl) + ">" + tresc + "</div>";
}

// An attribute that is missing or does not read leaves the present setting. Callers lock the
// object first, otherwise each changed setting would render it again.
void TTekstWydruk::CzytajAtrybutyTekstu(const TAtrybutyZnacznika& atrybuty)
{
    std::string tekst;
    if (atrybuty.Wartosc("czcionka", tekst))
        SetCzcionka(tekst);
    int liczba = 0;
    if (atrybuty.Calkowita("rozmiar", liczba))
        SetRozmiar(liczba);
    TKolorWydruku kolor = 0;
    if (atrybuty.Kolor("kolor", kolor))
        SetKolor(kolor);
    // Starts from the present bits, and each flag touches only its own. Style 1 with pogrubienie
    // cleared and kursywa set becomes 0, then 2.
    TStylTekstuWydruku styl = Styl();
    bool flaga = false;
    if (atrybuty.Flaga("pogrubienie", flaga))
        styl = flaga ? (styl | stPogrubienie) : (styl & ~stPogrubienie);
    if (atrybuty.Flaga("kursywa", flaga))
        styl = flaga ? (styl | stKursywa) : (styl & ~stKursywa);
    if (atrybuty.Flaga("podkreslenie", flaga))
        styl = flaga ? (styl | stPodkreslenie) : (styl & ~stPodkreslenie);
    SetStyl(styl);
    if (atrybuty.Wartosc("wyrownanie", tekst))
        SetWyrownanie(WyrownanieZTekstu(tekst));
}

// Element n is bit 1 << n: 0, 1, 2 flip 1, 2, 4. Style 5 with element 0 becomes 4. Other element
// numbers leave the style unchanged.
TStylTekstuWydruku PrzelaczonyStyl(TStylTekstuWydruku styl, int element)
{
    if (element < 0 || element > 2)
        return styl;
    return static_cast<TStylTekstuWydruku>(styl ^ (1u << element));
}

// ------------------------------------------------------------ page number

TNrStrony_TekstWydruk::TNrStrony_TekstWydruk(TObjectCollection* collection) : TTekstWydruk(collection)
{
    // The first, empty format yields an empty text and so no page number at all.
    for (const char* f :
         {"", "%Nr1", "%Nr1 z %NrN", "%Nr1 / %NrN", "Strona %Nr1", "Strona %Nr1 z %NrN", "Strona %Nr1 / %NrN"})
        formaty_.Add(f);
}

void TNrStrony_TekstWydruk::SetFormat(const std::string& wartosc)
{
    if (wartosc == format_)
        return;
    format_ = wartosc;
    PoZmianieWlasnosci();
}

namespace {

// The search goes on behind the inserted text, so a replacement that contains the sought text is
// not replaced again. The sought text must not be empty, as an empty one is found at every
// position.
void ZamienWszystkie(std::string& tekst, std::string_view co, const std::string& na)
{
    for (size_t i = tekst.find(co); i != std::string::npos; i = tekst.find(co, i + na.size()))
        tekst.replace(i, co.size(), na);
}

} // namespace

// The lock is needed because SetTekst would otherwise call this virtual method again through
// PoZmianieWlasnosci and render twice.
void TNrStrony_TekstWydruk::GenerujHTML()
{
    const bool poprzednia = Generowanie();
    SetGenerowanie(true);
    // Puts back the earlier lock state, even after an exception, so a reader that already held the
    // lock keeps it.
    struct Odblokuj {
        TNrStrony_TekstWydruk* o;
        bool b;
        ~Odblokuj() { o->SetGenerowanie(b); }
    } odblokuj{this, poprzednia};
    // Works on a copy, so format_ keeps its placeholders for the next rendering. With page 1 of 1,
    // "Strona %Nr1 z %NrN" becomes "Strona 1 z 1".
    std::string tekst = format_;
    ZamienWszystkie(tekst, "%Nr1", std::to_string(stronaBiezaca_));
    ZamienWszystkie(tekst, "%NrN", std::to_string(liczbaStron_));
    SetTekst(tekst);
    TTekstWydruk::GenerujHTML();
}

// ------------------------------------------------------- map descriptions

TOpisMap_TekstWydruk::TOpisMap_TekstWydruk() : TObjectCollection(TTekstWydruk::StaticClassInfo()) {}

// Passes the lock on to the items present now. An item added while the collection is locked starts
// unlocked and must be locked by whoever adds it; unlocking later reaches it too.
void TOpisMap_TekstWydruk::SetGenerowanie(bool wartosc)
{
    if (wartosc == generowanie_)
        return;
    generowanie_ = wartosc;
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetGenerowanie(wartosc);
}

// Under the lock the value is only stored, and the items keep their old texts until someone calls
// Przelicz.
void TOpisMap_TekstWydruk::SetOpis(const std::string& wartosc)
{
    if (wartosc == opis_)
        return;
    opis_ = wartosc;
    if (!generowanie_)
        Przelicz();
}

void TOpisMap_TekstWydruk::SetSeparator(const std::string& wartosc)
{
    if (wartosc == separator_)
        return;
    separator_ = wartosc;
    if (!generowanie_)
        Przelicz();
}

// Item i describes the object at position i of Zaznaczone. Without a layer, without a selection,
// or past its end, the text is just Opis. With Opis "Nr ", values 7 and A and a blank separator it
// is "Nr 7 A".
void TOpisMap_TekstWydruk::Przelicz()
{
    TGIS_LayerVector* gis = Warstwa ? Warstwa->PobierzWarstweGIS() : nullptr;
    TPoleZrodlaDanychCollection* pola =
        Warstwa && Warstwa->GetZrodloDanych() ? Warstwa->GetZrodloDanych()->GetPola() : nullptr;
    for (int i = 0; i < Count(); ++i) {
        std::string tekst = opis_;
        if (Zaznaczone && Zaznaczone->GetCount() > 0 && i < Zaznaczone->GetCount() && gis) {
            TGIS_Shape* ksztalt = gis->GetShape(Zaznaczone->Get(i));
            for (size_t j = 0; j < pola_.size(); ++j) {
                std::string wartosc;
                const int p = pola_[j];
                // A field number outside the layer's fields is reported and counts as an empty
                // value. Its separator is still written, so the other values keep their places.
                if (!pola || p < 0 || p >= pola->Count()) {
                    if (Problemy)
                        Problemy->Dodaj("opis mapy: brak pola o numerze " + std::to_string(p));
                } else if (ksztalt) {
                    const std::string& nazwa = pola->PobierzPole(p)->GetNazwa();
                    // A field that fails to read costs only its own value; the rest of the
                    // description is still built.
                    try {
                        wartosc = KodujHTML(VarToStr(ksztalt->GetField(nazwa)));
                    } catch (const std::exception& e) {
                        if (Problemy)
                            Problemy->Dodaj("opis mapy: pole \"" + nazwa + "\": " + e.what());
                    }
                }
                tekst += wartosc;
                if (j + 1 < pola_.size())
                    tekst += separator_;
            }
        }
        // The item renders itself here if it is unlocked and the text has changed.
        Items(i)->SetTekst(tekst);
    }
}

void TOpisMap_TekstWydruk::UstawCzcionke(const std::string& wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetCzcionka(wartosc);
}

void TOpisMap_TekstWydruk::UstawRozmiar(int wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetRozmiar(wartosc);
}

void TOpisMap_TekstWydruk::UstawKolor(TKolorWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetKolor(wartosc);
}

void TOpisMap_TekstWydruk::UstawWyrownanie(TWyrownanieWydruku wartosc)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetWyrownanie(wartosc);
}

// Each item flips its own bit, so a mixed set stays mixed: bold items turn plain while plain ones
// turn bold.
void TOpisMap_TekstWydruk::PrzelaczStyl(int element)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetStyl(PrzelaczonyStyl(Items(i)->Styl(), element));
}
