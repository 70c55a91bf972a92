#pragma once
// Print objects: the model behind one marker of a page template. Each holds
// the marker's settings and its last rendered HTML fragment, and renders it
// again when a setting changes, unless it is locked (Generowanie) while a
// reader fills it. This unit holds the shared vocabularies and attribute
// writers, the text object, the page number and the map descriptions.
#include "model/base/object_collection.h"
#include "model/base/string_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TWarstwaCollectionItem;
class TAtrybutyZnacznika;
class TProblemyWydruku;
namespace IntList {
class TIntList;
}

using TKolorWydruku = std::uint32_t; // $00BBGGRR

// Alignment 0 (none) and 1..4 "left", "center", "right", "justify".
using TWyrownanieWydruku = std::uint8_t;
// Border style 0..7; see StylRamkiZTekstu.
using TStylRamkiWydruku = std::uint8_t;
// Text style bits: 1 bold, 2 italic, 4 underlined.
using TStylTekstuWydruku = std::uint8_t;
constexpr TStylTekstuWydruku stPogrubienie = 1;
constexpr TStylTekstuWydruku stKursywa = 2;
constexpr TStylTekstuWydruku stPodkreslenie = 4;

// The fonts every text falls back to.
inline constexpr const char* kRodzinaCzcionek = "Verdana, Arial, Helvetica, sans-serif";

class TObiektWydruk : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TObiektWydruk)
public:
    explicit TObiektWydruk(TObjectCollection* collection = nullptr);

    const std::string& HTML() const { return html_; }
    bool Generowanie() const { return generowanie_; }
    void SetGenerowanie(bool wartosc) { generowanie_ = wartosc; }
    TWyrownanieWydruku Wyrownanie() const { return wyrownanie_; }
    void SetWyrownanie(TWyrownanieWydruku wartosc);

    virtual void GenerujHTML() = 0;

    // --- the vocabularies
    static std::string AtrybutWyrownania(TWyrownanieWydruku w);
    static std::string NazwaWyrownania(TWyrownanieWydruku w);
    static TWyrownanieWydruku WyrownanieZTekstu(std::string_view tekst);
    static TStylRamkiWydruku StylRamkiZTekstu(std::string_view tekst);
    // The marker text ("ride" for 7) and the CSS keyword ("ridge").
    static std::string NazwaStyluRamki(TStylRamkiWydruku s);
    static std::string StylRamkiCSS(TStylRamkiWydruku s);
    static std::uint8_t KierunekKolumnZTekstu(std::string_view tekst);
    static std::string NazwaKierunkuKolumn(std::uint8_t k);
    static std::uint8_t PolozenieDanychZTekstu(std::string_view tekst);

    // --- the attribute writers
    static std::string AtrybutSzerokosci(int w) { return "width=\"" + std::to_string(w) + "\""; }
    static std::string AtrybutWysokosci(int h) { return "height=\"" + std::to_string(h) + "\""; }
    static std::string AtrybutRozpietosci(int c) { return "colspan=\"" + std::to_string(c) + "\""; }
    static std::string AtrybutZrodla(const std::string& s) { return "src=\"" + s + "\""; }
    static std::string AtrybutRamki(int b) { return "border=\"" + std::to_string(b) + "\""; }
    static std::string AtrybutIdentyfikatora(const std::string& s) { return "id=\"" + s + "\""; }
    static std::string AtrybutStylu(const std::string& s) { return "style=\"" + s + "\""; }
    // The three border properties, each once: a shorthand would reset the
    // others. Width 0 shows no border.
    static std::string StylRamkiTekst(int grubosc, TKolorWydruku kolor, TStylRamkiWydruku styl);

protected:
    // Re-renders unless locked; setters call it after storing a change.
    void PoZmianieWlasnosci();
    std::string html_;

private:
    bool generowanie_ = false;
    TWyrownanieWydruku wyrownanie_ = 1;
};

class TTekstWydruk : public TObiektWydruk {
    GEVRA_PERSISTENT(TTekstWydruk)
public:
    explicit TTekstWydruk(TObjectCollection* collection = nullptr);

    const std::string& Tekst() const { return tekst_; }
    const std::string& Czcionka() const { return czcionka_; }
    int Rozmiar() const { return rozmiar_; }
    TKolorWydruku Kolor() const { return kolor_; }
    TStylTekstuWydruku Styl() const { return styl_; }
    void SetTekst(const std::string& wartosc);
    void SetCzcionka(const std::string& wartosc);
    void SetRozmiar(int wartosc);
    void SetKolor(TKolorWydruku wartosc);
    void SetStyl(TStylTekstuWydruku wartosc);

    void GenerujHTML() override;
    // The text attributes of a marker (czcionka ... wyrownanie).
    void CzytajAtrybutyTekstu(const TAtrybutyZnacznika& atrybuty);

protected:
    std::string tekst_;

private:
    std::string czcionka_ = "Verdana";
    int rozmiar_ = 0;
    TKolorWydruku kolor_ = 0;
    TStylTekstuWydruku styl_ = 0;
};

class TNrStrony_TekstWydruk : public TTekstWydruk {
    GEVRA_PERSISTENT(TNrStrony_TekstWydruk)
public:
    explicit TNrStrony_TekstWydruk(TObjectCollection* collection = nullptr);

    const std::string& Format() const { return format_; }
    void SetFormat(const std::string& wartosc);
    TStringList& Formaty() { return formaty_; }
    int StronaBiezaca() const { return stronaBiezaca_; }
    int LiczbaStron() const { return liczbaStron_; }

    void GenerujHTML() override;

private:
    std::string format_;
    TStringList formaty_;
    int stronaBiezaca_ = 1;
    int liczbaStron_ = 1;
};

// The descriptions under the maps of a page: item n under map n.
class TOpisMap_TekstWydruk : public TObjectCollection {
    GEVRA_PERSISTENT(TOpisMap_TekstWydruk)
public:
    TOpisMap_TekstWydruk();

    TTekstWydruk* Dodaj() { return static_cast<TTekstWydruk*>(Add()); }
    TTekstWydruk* Items(int i) const { return Item<TTekstWydruk>(i); }
    bool Generowanie() const { return generowanie_; }
    void SetGenerowanie(bool wartosc);
    const std::string& Opis() const { return opis_; }
    void SetOpis(const std::string& wartosc);
    const std::string& Separator() const { return separator_; }
    void SetSeparator(const std::string& wartosc);
    std::vector<int>& Pola() { return pola_; }
    TWarstwaCollectionItem* Warstwa = nullptr;
    const IntList::TIntList* Zaznaczone = nullptr;

    // Each item's text: Opis, then the chosen fields' values of its object
    // (escaped: they are data, not markup) joined by the separator.
    void Przelicz();
    // Field problems (a chosen field the layer lacks) go here when set.
    TProblemyWydruku* Problemy = nullptr;

    void UstawCzcionke(const std::string& wartosc);
    void UstawRozmiar(int wartosc);
    void UstawKolor(TKolorWydruku wartosc);
    void UstawWyrownanie(TWyrownanieWydruku wartosc);
    // 0 bold, 1 italic, 2 underlined, toggled in every item separately.
    void PrzelaczStyl(int element);

private:
    bool generowanie_ = false;
    std::string opis_;
    std::string separator_ = " ";
    std::vector<int> pola_;
};

// A text's style with one element (0 bold, 1 italic, 2 underlined) toggled.
TStylTekstuWydruku PrzelaczonyStyl(TStylTekstuWydruku styl, int element);
