#pragma once
// Where a field of a database layer is written back: a column of some table
// found by key pairs that join a table row to a record. The database sources
// build their read and write statements from it.
#include "model/base/object_collection.h"

#include <memory>
#include <string>
#include <string_view>

class TPoleZrodlaDanychCollectionItem;
class TZrodloDanych;

// How a statement names its columns: the Access form brackets them
// ([name]); the standard form leaves plain names bare and double-quotes the
// rest. A name that is already bracketed or quoted is written as it stands.
enum class TDialektSQL { Standardowy, Access };

// The name as it may stand in a statement: a plain identifier (letters,
// digits, '_', dotted chains of them) or an already bracketed or quoted name
// unchanged, or bracketed when `zawszeNawiasy` (the Access columns); any
// other name quoted in the dialect's form, its closing character doubled, so
// that no name can end the statement.
std::string NazwaSQL(std::string_view nazwa, TDialektSQL dialekt, bool zawszeNawiasy = false);
// "[...]" or "\"...\"" with every inner closing character doubled: a name
// that a statement already reads as one name.
bool NazwaJuzCytowana(std::string_view nazwa);
// The name in brackets or double quotes, the closing character doubled
// inside.
std::string CytujNazwe(std::string_view nazwa, bool nawiasy);

class TWarunekLaczacyPoleDefinicjaZapisuCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TWarunekLaczacyPoleDefinicjaZapisuCollectionItem)
public:
    explicit TWarunekLaczacyPoleDefinicjaZapisuCollectionItem(TObjectCollection* collection = nullptr)
        : TObjectCollectionItem(collection)
    {
    }
    std::string PoleKluczTabela;
    std::string PoleKluczZrodloDanych;
};

class TWarunekLaczacyPoleDefinicjaZapisuCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TWarunekLaczacyPoleDefinicjaZapisuCollection)
public:
    explicit TWarunekLaczacyPoleDefinicjaZapisuCollection(TPersistent* owner = nullptr)
        : TObjectCollection(TWarunekLaczacyPoleDefinicjaZapisuCollectionItem::StaticClassInfo(), owner)
    {
    }
    TWarunekLaczacyPoleDefinicjaZapisuCollectionItem* DodajWarunek()
    {
        return static_cast<TWarunekLaczacyPoleDefinicjaZapisuCollectionItem*>(Add());
    }
    TWarunekLaczacyPoleDefinicjaZapisuCollectionItem* PobierzWarunek(int indeks) const
    {
        return Item<TWarunekLaczacyPoleDefinicjaZapisuCollectionItem>(indeks);
    }
};

class TPoleDefinicjaZapisu : public TPersistent {
    GEVRA_PERSISTENT(TPoleDefinicjaZapisu)
public:
    explicit TPoleDefinicjaZapisu(TPoleZrodlaDanychCollectionItem* pole = nullptr);
    ~TPoleDefinicjaZapisu() override;

    TPersistent* GetOwner() const override;
    TPoleZrodlaDanychCollectionItem* PobierzPole() const { return pole_; }
    TZrodloDanych* PobierzZrodloDanych() const;

    std::string NazwaTabeli;
    std::string NazwaKolumnyTabeli;
    TWarunekLaczacyPoleDefinicjaZapisuCollection* GetWarunkiLaczace() const { return warunki_.get(); }

    // "SELECT <column>, <key columns> FROM <table> " (a trailing blank for a
    // condition to follow). The dialect defaults to the source's: Access
    // brackets the columns; the table is never bracketed.
    std::string UtworzZapytanie() const;
    std::string UtworzZapytanie(TDialektSQL dialekt) const;
    // The same with "SELECT top 1".
    std::string UtworzZapytaniePierwszy() const;
    std::string UtworzZapytaniePierwszy(TDialektSQL dialekt) const;
    // "ALTER TABLE <table> DROP <column>" for a database source, else empty.
    std::string UtworzPolecenieUsuniecia() const;
    std::string UtworzPolecenieUsuniecia(TDialektSQL dialekt) const;

private:
    TDialektSQL DialektZrodla() const;
    std::string ListaKolumn(TDialektSQL dialekt) const;

    TPoleZrodlaDanychCollectionItem* pole_;
    std::unique_ptr<TWarunekLaczacyPoleDefinicjaZapisuCollection> warunki_;
};

// A column to be added to a table for a new field.
class TNowaKolumna {
public:
    TNowaKolumna() { UstawDomyslne(); }
    void UstawDomyslne();

    std::string Nazwa;
    std::string Typ;
    int32_t Wielkosc = 20;
    int32_t Precyzja = 2;
    bool DopuszczaNull = true;
};
