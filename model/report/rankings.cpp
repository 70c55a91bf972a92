#include "model/report/rankings.h"

GEVRA_PUBLISH(TRankingPolaFormulyDomyslnejCollectionItem, TObjectCollectionItem,
              "TRankingPolaFormulyDomyslnejCollectionItem", p)
{
    using C = TRankingPolaFormulyDomyslnejCollectionItem;
    p.String("Pole", &C::Pole);
    p.Integer("Waga", &C::Waga);
    p.Boolean("Normalizacja", &C::Normalizacja);
}

GEVRA_PUBLISH(TRankingPolaFormulyDomyslnejCollection, TObjectCollection, "TRankingPolaFormulyDomyslnejCollection", p) {}

GEVRA_PUBLISH(TRankingCollectionItem, TObjectCollectionItem, "TRankingCollectionItem", p)
{
    using C = TRankingCollectionItem;
    p.String("Nazwa", &C::Nazwa);
    p.String("NazwaWarstwy", &C::NazwaWarstwy);
    p.Owned("Formula", &C::GetFormula);
    p.String("PoleWynikowe", &C::PoleWynikowe);
    p.Owned("PolaFormulyDomyslnej", &C::GetPolaFormulyDomyslnej);
}

GEVRA_PUBLISH(TRankingiCollection, TObjectCollection, "TRankingiCollection", p) {}
