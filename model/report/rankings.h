#pragma once
// The ranking definitions a report stores: which layer a ranking scores,
// its formula, the field that receives the scores and the weighted fields
// the ranking wizard proposes a default formula from, and the computation
// that writes the scores.
#include "model/base/object_collection.h"
#include "model/base/popup_menu.h"
#include "model/base/string_list.h"

#include <memory>
#include <string>

class TRankingPolaFormulyDomyslnejCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TRankingPolaFormulyDomyslnejCollectionItem)
public:
    explicit TRankingPolaFormulyDomyslnejCollectionItem(TObjectCollection* collection = nullptr)
        : TObjectCollectionItem(collection)
    {
    }
    std::string Pole;
    int32_t Waga = 1;
    bool Normalizacja = true;
};

class TRankingPolaFormulyDomyslnejCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TRankingPolaFormulyDomyslnejCollection)
public:
    explicit TRankingPolaFormulyDomyslnejCollection(TPersistent* ranking = nullptr)
        : TObjectCollection(TRankingPolaFormulyDomyslnejCollectionItem::StaticClassInfo(), ranking)
    {
    }
    TRankingPolaFormulyDomyslnejCollectionItem* DodajPole()
    {
        return static_cast<TRankingPolaFormulyDomyslnejCollectionItem*>(Add());
    }
    TRankingPolaFormulyDomyslnejCollectionItem* PobierzPole(int i) const
    {
        return Item<TRankingPolaFormulyDomyslnejCollectionItem>(i);
    }
    // The weighted mean of the entries' terms (a standardised value scaled
    // to 100 +- 20, or the raw value), as the ranking wizard offers it;
    // empty without entries.
    std::string UtworzFormuleDomyslna() const;
};

class TRankingCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TRankingCollectionItem)
public:
    explicit TRankingCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    std::string Nazwa;
    std::string NazwaWarstwy;
    TStringList* GetFormula() const { return formula_.get(); }
    std::string PoleWynikowe;
    TRankingPolaFormulyDomyslnejCollection* GetPolaFormulyDomyslnej() const { return pola_.get(); }

    // Writes the formula's value of every record of the layer named
    // NazwaWarstwy into PoleWynikowe, through a temporary formula field that
    // leaves the source's fields as they were on every way out. Nothing
    // happens when the report has no such layer; a missing result field is
    // an error box and nothing is written.
    void Wyznacz();

private:
    std::unique_ptr<TStringList> formula_ = std::make_unique<TStringList>();
    std::unique_ptr<TRankingPolaFormulyDomyslnejCollection> pola_ =
        std::make_unique<TRankingPolaFormulyDomyslnejCollection>(this);
};

class TRankingiCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TRankingiCollection)
public:
    explicit TRankingiCollection(TPersistent* raport = nullptr)
        : TObjectCollection(TRankingCollectionItem::StaticClassInfo(), raport)
    {
    }
    TRankingCollectionItem* DodajRanking() { return static_cast<TRankingCollectionItem*>(Add()); }
    TRankingCollectionItem* PobierzRanking(int i) const { return Item<TRankingCollectionItem>(i); }
    // The menu gets one button per ranking, in order, each carrying its
    // ranking.
    void WypelnijMenu(TMenuPodreczne& menu, const TMenuPodreczne::TKlikniecie& klikniecie) const;
    // Removes every ranking of the layer (exact name).
    void UsunRankingiWarstwy(const std::string& nazwaWarstwy);
};
