#pragma once
// Data tables of a printed page: attribute values of the current layer's
// objects, one row per object or one row per field, read through the
// kernel's data set view, with three row styles (header and two
// alternating body styles).
#include "printing/print_object.h"

#include <cstddef>
#include <functional>
#include <string>
#include <memory>
#include <vector>

class TGIS_DataSet;
class TProblemyWydruku;

class TStylWydruk : public TObiektWydruk {
    GEVRA_PERSISTENT(TStylWydruk)
public:
    explicit TStylWydruk(TObjectCollection* collection = nullptr) : TObiektWydruk(collection) {}
    // A style renders attributes, not HTML.
    void GenerujHTML() override { html_.clear(); }
    virtual void GenerujStyl() = 0;
    std::function<void()> PoZmianie;
};

class TWierszTab_StylWydruku : public TStylWydruk {
    GEVRA_PERSISTENT(TWierszTab_StylWydruku)
public:
    explicit TWierszTab_StylWydruku(TObjectCollection* collection = nullptr) : TStylWydruk(collection) {}

    const std::string& Atrybuty() const { return atrybuty_; }
    TKolorWydruku KolorTla() const { return kolorTla_; }
    int GruboscRamki() const { return gruboscRamki_; }
    TKolorWydruku KolorRamki() const { return kolorRamki_; }
    TStylRamkiWydruku StylRamki() const { return stylRamki_; }
    const std::string& Czcionka() const { return czcionka_; }
    int Rozmiar() const { return rozmiar_; }
    TKolorWydruku Kolor() const { return kolor_; }
    TStylTekstuWydruku Styl() const { return styl_; }
    TWyrownanieWydruku WyrownanieWiersza() const { return wyrownanieWiersza_; }
    void SetKolorTla(TKolorWydruku w);
    void SetGruboscRamki(int w);
    void SetKolorRamki(TKolorWydruku w);
    void SetStylRamki(TStylRamkiWydruku w);
    void SetCzcionka(const std::string& w);
    void SetRozmiar(int w);
    void SetKolor(TKolorWydruku w);
    void SetStyl(TStylTekstuWydruku w);
    void SetWyrownanieWiersza(TWyrownanieWydruku w);
    bool Podkreslony() const { return (styl_ & stPodkreslenie) != 0; }

    void GenerujStyl() override;
    // The style's attributes of a marker, those with `prefiks` in front
    // (naglowek, linia1, linia2): background, then the table's border as the
    // cells' border, then font, size, colour, flags and alignment.
    // The border attributes are the table's, read from `ramka` (which may
    // report nothing, as the table has reported them).
    void CzytajAtrybuty(const TAtrybutyZnacznika& atrybuty, const std::string& prefiks,
                        const TAtrybutyZnacznika& ramka);

private:
    void Zmieniony();
    std::string atrybuty_;
    TKolorWydruku kolorTla_ = 0xFFFFFF;
    int gruboscRamki_ = 0;
    TKolorWydruku kolorRamki_ = 0;
    TStylRamkiWydruku stylRamki_ = 0;
    std::string czcionka_ = "Verdana";
    int rozmiar_ = 10;
    TKolorWydruku kolor_ = 0;
    TStylTekstuWydruku styl_ = 0;
    TWyrownanieWydruku wyrownanieWiersza_ = 1;
};

class TDaneWydruk : public TObiektWydruk {
    GEVRA_PERSISTENT(TDaneWydruk)
public:
    explicit TDaneWydruk(TObjectCollection* collection = nullptr);
    ~TDaneWydruk() override;

    int Szerokosc() const { return szerokosc_; }
    std::uint8_t KierunekKolumn() const { return kierunekKolumn_; }
    int GruboscRamki() const { return gruboscRamki_; }
    TKolorWydruku KolorRamki() const { return kolorRamki_; }
    TStylRamkiWydruku StylRamki() const { return stylRamki_; }
    void SetSzerokosc(int w);
    void SetKierunekKolumn(std::uint8_t w);
    void SetGruboscRamki(int w);
    void SetKolorRamki(TKolorWydruku w);
    void SetStylRamki(TStylRamkiWydruku w);
    const std::string& AtrybutyTabeli() const { return atrybutyTabeli_; }
    const std::string& WierszNaglowka() const { return wierszNaglowka_; }

    TWierszTab_StylWydruku& StylNaglowka() { return *stylNaglowka_; }
    TWierszTab_StylWydruku& StylLinii1() { return *stylLinii1_; }
    TWierszTab_StylWydruku& StylLinii2() { return *stylLinii2_; }
    const TWierszTab_StylWydruku& StylNaglowka() const { return *stylNaglowka_; }
    const TWierszTab_StylWydruku& StylLinii1() const { return *stylLinii1_; }
    const TWierszTab_StylWydruku& StylLinii2() const { return *stylLinii2_; }
    TGIS_DataSet& Dane() { return *dane_; }
    std::vector<int> WybranePola;
    const std::vector<int>& PolaTabeli() const { return polaTabeli_; }
    int Uid = -1;
    TWarstwaCollectionItem* Warstwa = nullptr;
    const IntList::TIntList* Zaznaczone = nullptr;
    // Problems of the data (a missing field, a filter that fails) go here.
    TProblemyWydruku* Problemy = nullptr;

    // The most a table's HTML may take, far above what a page may lay out
    // (each cell carries its row style): a table past it ends after the
    // last whole object within it.
    static constexpr std::size_t kMaksymalnyRozmiar = 32 * 1024 * 1024;
    std::size_t MaksymalnyRozmiar = kMaksymalnyRozmiar;
    // How the last rendering cut the table, as the page's problems say it
    // ("... wydrukowano 228 z 506 obiektów"); empty for a whole table.
    const std::string& Obciecie() const { return obciecie_; }
    // The objects the data gave the last rendering, and those of them the
    // table holds now.
    int LiczbaObiektow() const { return obiekty_; }
    int WydrukowaneObiekty() const;
    // The most objects the table holds, as the page's layout admits them
    // (-1 for all the size bound admits): the table ends after that many
    // whole objects, taken from the last rendering without reading the
    // data again.
    void UstawLimitObiektow(int limit);
    int LimitObiektow() const { return limit_; }
    // The user stopped the last rendering: the table is rendered again
    // when next shown.
    bool Przerwana() const { return przerwana_; }

    bool PrzygotujDane();
    void PoZmianieNaglowka();
    void GenerujHTML() override;
    // The lock of the table and its three styles together.
    void UstawBlokade(bool wartosc);

private:
    void GenerujTabele();
    std::string KomorkaWartosci(const TWierszTab_StylWydruku& styl, const std::string& tekst) const;

    int szerokosc_ = 0;
    std::uint8_t kierunekKolumn_ = 0;
    int gruboscRamki_ = 0;
    TKolorWydruku kolorRamki_ = 0;
    TStylRamkiWydruku stylRamki_ = 0;
    std::string atrybutyTabeli_;
    std::string wierszNaglowka_;
    std::unique_ptr<TWierszTab_StylWydruku> stylNaglowka_;
    std::unique_ptr<TWierszTab_StylWydruku> stylLinii1_;
    std::unique_ptr<TWierszTab_StylWydruku> stylLinii2_;
    std::unique_ptr<TGIS_DataSet> dane_;
    std::vector<int> polaTabeli_;
    // Data set field names of polaTabeli_, in the same order.
    std::vector<std::string> nazwyPol_;
    bool daneGotowe_ = false;
    std::string obciecie_;
    // The last rendering kept for UstawLimitObiektow: the table's head (its
    // element and header row), its body and where each whole object's rows
    // end in it.
    void ZlozHTML();
    std::string poczatek_;
    std::string tresc_;
    std::vector<std::size_t> konce_;
    std::string obciecieRozmiaru_;
    int obiekty_ = 0;
    int limit_ = -1;
    bool przerwana_ = false;
};

class TTabele_DaneWydruk : public TObjectCollection {
    GEVRA_PERSISTENT(TTabele_DaneWydruk)
public:
    TTabele_DaneWydruk();
    TDaneWydruk* Dodaj() { return static_cast<TDaneWydruk*>(Add()); }
    TDaneWydruk* Items(int i) const { return Item<TDaneWydruk>(i); }
    bool Generowanie() const { return generowanie_; }
    void SetGenerowanie(bool wartosc);

private:
    bool generowanie_ = false;
};
