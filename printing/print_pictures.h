#pragma once
// The pictures of a printed page: map picture slots, the template's own
// pictures (read once and cached) and the legend block with one legend
// picture per layer. Pictures are JPEG or file bytes in memory, so the
// page's picture requests and the HTML export are served alike.
#include "printing/print_object.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TSafeFileWriter;
class TZapisEksportu;

class TGrafikaWydruk : public TObiektWydruk {
    GEVRA_PERSISTENT(TGrafikaWydruk)
public:
    explicit TGrafikaWydruk(TObjectCollection* collection = nullptr);
    ~TGrafikaWydruk() override;

    QByteArray Strumien;
    const std::string& NazwaPliku() const { return nazwaPliku_; }
    const std::string& Zrodlo() const { return zrodlo_; }
    int Szerokosc() const { return szerokosc_; }
    int Wysokosc() const { return wysokosc_; }
    int GruboscRamki() const { return gruboscRamki_; }
    TKolorWydruku KolorRamki() const { return kolorRamki_; }
    TStylRamkiWydruku StylRamki() const { return stylRamki_; }
    void SetSzerokosc(int wartosc);
    void SetWysokosc(int wartosc);
    void SetGruboscRamki(int wartosc);
    void SetKolorRamki(TKolorWydruku wartosc);
    void SetStylRamki(TStylRamkiWydruku wartosc);

    void GenerujHTML() override;

    // The folder of rendered pictures, ending with '/': Szablony/Temp beside
    // the program, or the folder the print window took in its place.
    static std::string KatalogTymczasowy();
    // The folder the print window renders into; empty: beside the program.
    static void UstawKatalogTymczasowy(const std::string& folder);
    // Deletes this picture's file (and the side files given) from it.
    void UsunPlik(std::initializer_list<const char*> rozszerzeniaBoczne = {}) const;

protected:
    TGrafikaWydruk(TObjectCollection* collection, const std::string& prefiks);
    // Gives the picture its name: the prefix, the index in the collection
    // and the time, "<prefix><index>_yymmdd_hhnnss.jpg". The name is taken
    // in the folder of rendered pictures by creating its file exclusively;
    // a name another program holds gets a counter ("..._hhnnss_2.jpg").
    void NadajNazwe(const std::string& prefiks);

    int szerokosc_ = 0;

private:
    std::string nazwaPliku_;
    std::string zrodlo_;
    int wysokosc_ = 0;
    int gruboscRamki_ = 0;
    TKolorWydruku kolorRamki_ = 0;
    TStylRamkiWydruku stylRamki_ = 0;
};

class TMapaWydruk : public TGrafikaWydruk {
    GEVRA_PERSISTENT(TMapaWydruk)
public:
    explicit TMapaWydruk(TObjectCollection* collection = nullptr);
    // The object the map shows, or -1 for the current view.
    int Uid = -1;
};

class TMapy_MapaWydruk : public TObjectCollection {
    GEVRA_PERSISTENT(TMapy_MapaWydruk)
public:
    TMapy_MapaWydruk();
    // Deletes every slot's picture and its world and table side files.
    ~TMapy_MapaWydruk() override;

    TMapaWydruk* Dodaj() { return static_cast<TMapaWydruk*>(Add()); }
    TMapaWydruk* Items(int i) const { return Item<TMapaWydruk>(i); }
    bool Generowanie() const { return generowanie_; }
    void SetGenerowanie(bool wartosc);
    // The slots of a page cut short that it still shows (-1 for all): the
    // others are neither rendered nor exported.
    int NaStronie() const { return naStronie_ < 0 ? Count() : std::min(naStronie_, Count()); }
    void UstawNaStronie(int liczba) { naStronie_ = liczba; }
    void ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const;
    void UstawGruboscRamki(int wartosc);
    void UstawKolorRamki(TKolorWydruku wartosc);
    void UstawStylRamki(TStylRamkiWydruku wartosc);

private:
    int naStronie_ = -1;
    bool generowanie_ = false;
};

class TObrazWydruk : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TObrazWydruk)
public:
    explicit TObrazWydruk(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    const std::string& Nazwa() const { return nazwa_; }
    const std::string& Sciezka() const { return sciezka_; }
    // Stores the path and its file name part and reads the file; false
    // (with the reason) when it cannot be read or is no picture.
    bool SetSciezka(const std::string& sciezka, std::string& powod);
    QByteArray Strumien;

private:
    std::string nazwa_;
    std::string sciezka_;
};

class TObrazy_ObrazWydruk : public TObjectCollection {
    GEVRA_PERSISTENT(TObrazy_ObrazWydruk)
public:
    TObrazy_ObrazWydruk();
    TObrazWydruk* Items(int i) const { return Item<TObrazWydruk>(i); }
    TObrazWydruk* Znajdz(const std::string& sciezka) const;
    // The picture for the path, read and cached on first use; none when it
    // cannot be read (nothing is cached then, so the next request tries
    // again), with the reason in `powod`.
    const QByteArray* PobierzStrumien(const std::string& sciezka, std::string* powod = nullptr);
    void ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const;

    // Pictures larger than this (bytes, or pixels a side) are refused.
    static constexpr qint64 MaksymalnyRozmiarPliku = 64 * 1024 * 1024;
    static constexpr int MaksymalnyBok = 20000;
};

class TLegendaWydruk : public TGrafikaWydruk {
    GEVRA_PERSISTENT(TLegendaWydruk)
public:
    explicit TLegendaWydruk(TObjectCollection* collection = nullptr);
    ~TLegendaWydruk() override;

    int NrWarstwy = -1;
    bool Wyswietlana = false;
    std::string NazwaWarstwy;
    std::string NazwaPola;
    bool PokazNazweWarstwy() const { return pokazNazweWarstwy_; }
    bool PokazNazwePola() const { return pokazNazwePola_; }
    void SetPokazNazweWarstwy(bool wartosc);
    void SetPokazNazwePola(bool wartosc);
    TTekstWydruk& OpisLegendy() { return *opis_; }
    // The description's text by the two switches.
    std::string TekstOpisu() const;
    // Stores the picture's bytes and writes them to its file in the folder
    // of rendered pictures.
    void UstawObraz(const QByteArray& jpeg);

private:
    bool pokazNazweWarstwy_ = false;
    bool pokazNazwePola_ = false;
    std::unique_ptr<TTekstWydruk> opis_;
};

class TLegendy_LegendaWydruk : public TObjectCollection {
    GEVRA_PERSISTENT(TLegendy_LegendaWydruk)
public:
    TLegendy_LegendaWydruk();
    ~TLegendy_LegendaWydruk() override;

    TLegendaWydruk* Dodaj() { return static_cast<TLegendaWydruk*>(Add()); }
    TLegendaWydruk* Items(int i) const { return Item<TLegendaWydruk>(i); }
    bool Generowanie() const { return generowanie_; }
    void SetGenerowanie(bool wartosc);
    int SzerokoscBloku = 0;
    TTekstWydruk& Naglowek() { return *naglowek_; }
    bool PokazNazwyWarstw() const { return pokazNazwyWarstw_; }
    bool PokazNazwyPol() const { return pokazNazwyPol_; }
    void SetPokazNazwyWarstw(bool wartosc);
    void SetPokazNazwyPol(bool wartosc);
    TLegendaWydruk* ZnajdzPoZrodle(const std::string& nazwa) const;

    void UstawCzcionke(const std::string& wartosc);
    void UstawRozmiar(int wartosc);
    void UstawKolor(TKolorWydruku wartosc);
    void PrzelaczStyl(int element);
    void UstawWyrownanie(TWyrownanieWydruku wartosc);
    void UstawGruboscRamki(int wartosc);
    void UstawKolorRamki(TKolorWydruku wartosc);
    void UstawStylRamki(TStylRamkiWydruku wartosc);

    // The block's HTML; "&nbsp;" when no legend is shown.
    std::string GenerujHTML() const;
    void ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const;

    static constexpr int SzerokoscLegendy = 190;

private:
    bool generowanie_ = false;
    bool pokazNazwyWarstw_ = false;
    bool pokazNazwyPol_ = false;
    std::unique_ptr<TTekstWydruk> naglowek_;
};

// The files of one export. Each is written beside the file it replaces as
// it is added, and Zatwierdz puts them all in place, so that a failure
// before it leaves every older file as it was, and a batch let go without
// it leaves no working file behind.
class TZapisEksportu {
public:
    // `naDysk` false: the file is not synced (a picture made again by every
    // export need not outlive a crash).
    explicit TZapisEksportu(bool naDysk);
    ~TZapisEksportu();
    TZapisEksportu(const TZapisEksportu&) = delete;
    TZapisEksportu& operator=(const TZapisEksportu&) = delete;

    // Raises naming the file when it cannot be written or could not take
    // the older one's place (a folder of that name). A file added again
    // takes the later bytes.
    void Dodaj(const std::string& sciezka, std::string_view bajty);
    // Each in the order added; raises naming the first that cannot take
    // its place.
    void Zatwierdz();

private:
    bool naDysk_;
    std::vector<std::pair<std::string, std::unique_ptr<TSafeFileWriter>>> pliki_;
};

// Adds the bytes as folder + name to the export.
void ZapiszStrumien(const QByteArray& strumien, const std::string& folder, const std::string& nazwa,
                    TZapisEksportu& zapis);
// Makes the picture folder when it is missing; raises "Nie można utworzyć
// folderu: %s." when it cannot be made. True when it was made here.
bool UtworzFolderObrazow(const std::string& folder);
// The folder with a trailing '/'.
std::string ZFolderem(const std::string& folder, const std::string& nazwa);
