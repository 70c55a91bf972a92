#pragma once
// The print-object set of a print window: it turns each marker into a
// print object on first sight, reads the marker's attributes into it once
// and answers the object's HTML at every later layout.
#include "model/base/int_lists.h"
#include "printing/print_block.h"
#include "printing/print_pictures.h"
#include "printing/print_tables.h"

#include <memory>

class TRaportCollectionItem;
class TWarstwaCollectionItem;
class TAtrybutyZnacznika;
class TProblemyWydruku;

// The height of a layer's legend drawn 190 pixels wide, as the legend
// block draws it; 0 for a layer without a legend.
int WysokoscLegendyWydruku(TWarstwaCollectionItem* warstwa);

class TObiektyWydruk {
public:
    TObiektyWydruk();
    ~TObiektyWydruk();
    TObiektyWydruk(const TObiektyWydruk&) = delete;
    TObiektyWydruk& operator=(const TObiektyWydruk&) = delete;

    // Frees every print object, the pictures' files with them, so the next
    // layout reads the markers again.
    void Wyczysc();

    std::string GenerujTytul(const TAtrybutyZnacznika& atrybuty);
    std::string GenerujNumerStrony(const TAtrybutyZnacznika& atrybuty);
    std::string GenerujOpisMapy(const TAtrybutyZnacznika& atrybuty, int indeks);
    std::string GenerujMape(const TAtrybutyZnacznika& atrybuty, int indeks, int uid);
    // The two switches are the print window's legend check boxes.
    std::string GenerujLegende(const TAtrybutyZnacznika& atrybuty, const std::string& wybraneWarstwy,
                               bool pokazNazwyWarstw = true, bool pokazNazwyPol = true);
    void UtworzLegendy(const std::string& wybraneWarstwy);
    std::string GenerujDane(const TAtrybutyZnacznika& atrybuty, const IntList::TIntList* zaznaczone, int indeks,
                            int uid, const std::string& wybranePola);
    std::string GenerujBlokMap(const TAtrybutyZnacznika& atrybuty, int liczbaMap);
    void CzytajStylTabeli(const TAtrybutyZnacznika& atrybuty, TDaneWydruk* tabela);
    // Saves every map, template and shown legend picture into the folder,
    // all put in place once all were written; raises "Nie można utworzyć
    // folderu: %s." when it cannot be made.
    void ZapiszObrazy(const std::string& folder) const;
    // The same pictures added to an export whose folder stands.
    void ZapiszObrazy(const std::string& folder, TZapisEksportu& zapis) const;

    std::unique_ptr<TTekstWydruk> Tytul;
    std::unique_ptr<TBlokWydruk> BlokMap;
    std::unique_ptr<TNrStrony_TekstWydruk> NumerStrony;
    std::unique_ptr<TOpisMap_TekstWydruk> OpisyMap;
    std::unique_ptr<TMapy_MapaWydruk> Mapy;
    std::unique_ptr<TObrazy_ObrazWydruk> Obrazy;
    std::unique_ptr<TLegendy_LegendaWydruk> Legendy;
    std::unique_ptr<TTabele_DaneWydruk> Tabele;
    // The data table the print window's data tab edits; no reader sets it.
    TDaneWydruk* EdytowanaTabela = nullptr;
    // Indexes into the report's layers of the layers that may have a legend.
    std::vector<int> WarstwyLegendy;
    TRaportCollectionItem* Raport = nullptr;
    TWarstwaCollectionItem* Warstwa = nullptr;
    // The selected objects of Warstwa, which the descriptions describe.
    const IntList::TIntList* Zaznaczone = nullptr;
    // Where readers report bad values and missing fields; none drops them.
    TProblemyWydruku* Problemy = nullptr;
};
