#pragma once
// The ranking definitions a report stores: which layer a ranking scores,
// its formula, the field that receives the scores and the weighted fields
// the ranking wizard proposes a default formula from. Computing a ranking
// is the ranking unit's; these classes are what the report file holds.
#include "model/base/object_collection.h"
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
};
