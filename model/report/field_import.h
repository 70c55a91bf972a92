#pragma once
// The field import: several spatially dependent fields, described in a file
// beside the program, added in one step to a layer whose records come from
// a database. Every description is checked first; then each field gets its
// column in the layer's table, all inside one transaction, and the new
// fields are computed. A failure takes back every column and every field of
// the import, and the layer reads on as before.
#include "kernel/gis_types.h"
#include "model/base/object_collection.h"
#include "model/report/derived_fields.h"

#include <string>

class TWarstwaCollectionItem;

class TPolaDoImportuCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TPolaDoImportuCollectionItem)
public:
    explicit TPolaDoImportuCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection)
    {
    }
    std::string Nazwa;
    std::string Alias;
    TGIS_FieldType TypGIS = gisFieldTypeString;
    std::string WarstwaPrzeszukiwana;
    std::string PoleWartosci;
    int32_t Promien = 0;
    int32_t KolorKola = 0;
    bool RysujPromien = false;
    t_Agregacja Agregacja = agBrak;
    std::string PoleWag;
    bool TylkoCalkowicieZawarteWKole = false;
    bool OdswiezanePodczasLadowaniaWarstwy = false;
    std::string NazwaKolumny;
    std::string TypKolumny;
    int32_t Wielkosc = 0;
    int32_t Precyzja = 0;
};

class TPolaDoImportuCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TPolaDoImportuCollection)
public:
    explicit TPolaDoImportuCollection(TPersistent* okno = nullptr)
        : TObjectCollection(TPolaDoImportuCollectionItem::StaticClassInfo(), okno)
    {
    }
    TPolaDoImportuCollectionItem* PobierzPole(int i) const { return Item<TPolaDoImportuCollectionItem>(i); }

    // The layer that receives the fields; the value layers are looked up
    // among the layers of its report.
    TWarstwaCollectionItem* WarstwaDocelowa = nullptr;

    // Checks every entry (a warning for the first fault, then the import's
    // error box), asks to save the layer's pending edits, then adds every
    // field with its column in one transaction and computes them. True when
    // the fields were added; false with everything as it was.
    bool Importuj();

    // The entry's checks; false after the warning of the first that fails.
    bool SprawdzPole(const TPolaDoImportuCollectionItem& pole) const;
};

// "PolaDoImportu.xml" in the program's folder.
std::string SciezkaPolDoImportu();

// Reads the import file into the collection. A missing file gives the
// error box "Plik z definicja pól do importu ... nie istnieje"; a file that
// is not a field-import file (not XML, another class, an unknown value)
// gives an error box naming the file. False then, with the collection
// empty.
bool WczytajPolaDoImportu(TPolaDoImportuCollection& pola, const std::string& sciezka);
