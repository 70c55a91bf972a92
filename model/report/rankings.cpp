/*
 * Turns a report's ranking definitions into scores written to a layer's data. The wizard's
 * weighted fields become formula text, and a ranking's stored formula is run by hanging it on the
 * layer's data source as a temporary calculated field. Each record's value is read from that field
 * and written to the result field through one write command. The temporary field must exist, with
 * its formula set, before the source's computing order is fixed, and that order must be fixed
 * before the first value is read.
 */
#include "model/report/rankings.h"

#include "model/base/computation_errors.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/sources/data_source.h"

// The quoted names are the ones a report file stores, so renaming one would leave files already
// written unmatched.
GEVRA_PUBLISH(TRankingPolaFormulyDomyslnejCollectionItem, TObjectCollectionItem,
              "TRankingPolaFormulyDomyslnejCollectionItem", p)
{
    using C = TRankingPolaFormulyDomyslnejCollectionItem;
    p.String("Pole", &C::Pole);
    p.Integer("Waga", &C::Waga);
    p.Boolean("Normalizacja", &C::Normalizacja);
}

GEVRA_PUBLISH(TRankingPolaFormulyDomyslnejCollection, TObjectCollection, "TRankingPolaFormulyDomyslnejCollection", p) {}

// Formula and PolaFormulyDomyslnej are published through a getter alone: both objects are made
// with the ranking and live as long as it does.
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

// ---------------------------------------------------------------- menu

void TRankingiCollection::WypelnijMenu(TMenuPodreczne& menu, const TMenuPodreczne::TKlikniecie& klikniecie) const
{
    menu.Wyczysc();
    for (int i = 0; i < Count(); ++i) {
        TRankingCollectionItem* ranking = PobierzRanking(i);
        menu.DodajPozycje(ranking->Nazwa, {}, ranking, klikniecie);
    }
}

void TRankingiCollection::UsunRankingiWarstwy(const std::string& nazwaWarstwy)
{
    // Runs from the end, because a deletion shifts only the items after it, which have been
    // checked already.
    for (int i = Count() - 1; i >= 0; --i)
        if (PobierzRanking(i)->NazwaWarstwy == nazwaWarstwy)
            Delete(i);
}

// ---------------------------------------------------------------- default formula

std::string TRankingPolaFormulyDomyslnejCollection::UtworzFormuleDomyslna() const
{
    std::string licznik;
    std::string mianownik;
    for (int i = 0; i < Count(); ++i) {
        // Both forms of a term are written and n picks one by multiplying the other by 0. With A
        // normalised at weight 2 and B raw at weight 1, the text is [2 * A's term + 1 * B's
        // term]/[2 + 1]. A record one standard deviation above A's mean scores 120 there; with B =
        // 60 the result is (240 + 60) / 3 = 100.
        const TRankingPolaFormulyDomyslnejCollectionItem* pole = PobierzPole(i);
        const std::string n = pole->Normalizacja ? "1" : "0";
        const std::string& p = pole->Pole;
        const std::string skladnik = "[" + n + "* [[[[" + p + "-avg('" + p + "')]/stddev('" + p +
                                     "')] * 20] + 100] + [[1 - " + n + "]* " + p + "]]";
        if (!licznik.empty())
            licznik += " + ";
        licznik += std::to_string(pole->Waga) + " * " + skladnik;
        if (!mianownik.empty())
            mianownik += " + ";
        mianownik += std::to_string(pole->Waga);
    }
    // Without this an empty list would give "[]/[]" instead of no formula.
    if (Count() == 0)
        return {};
    return "[" + licznik + "]/[" + mianownik + "]";
}

// ---------------------------------------------------------------- computing

namespace {

// Climbs from the item to its collection and on to that collection's owner; none when the item is
// outside a collection or the owner is not a report.
TWarstwaCollectionItem* WarstwaRaportu(const TObjectCollectionItem& item, const std::string& nazwa)
{
    TObjectCollection* kolekcja = item.GetCollection();
    auto* raport = kolekcja ? dynamic_cast<TRaportCollectionItem*>(kolekcja->GetOwner()) : nullptr;
    return raport ? raport->GetWarstwy()->ZnajdzWarstwe(nazwa) : nullptr;
}

// The temporary field leaves the source's field list on every way out, and
// the computing order is set again without it.
class TPoleTymczasowe {
public:
    TPoleTymczasowe(TZrodloDanych& zrodlo, TPoleKalkulowalneCollectionItem* pole) : zrodlo_(zrodlo), pole_(pole) {}
    ~TPoleTymczasowe()
    {
        TPoleZrodlaDanychCollection* pola = zrodlo_.GetPola();
        // Looked up by pointer, as the position may have changed since the field was added; -1
        // means it is already gone.
        const int i = pola->IndexOf(pole_);
        if (i >= 0)
            pola->Delete(i);
        // An exception leaving a destructor would end the program, so a failure here is only
        // logged.
        try {
            zrodlo_.UstalKolejnoscWyznaczania();
        } catch (const std::exception& e) {
            ZapiszWLogu(e.what());
        }
    }
    TPoleTymczasowe(const TPoleTymczasowe&) = delete;
    TPoleTymczasowe& operator=(const TPoleTymczasowe&) = delete;

private:
    TZrodloDanych& zrodlo_;
    TPoleKalkulowalneCollectionItem* pole_;
};

} // namespace

void TRankingCollectionItem::Wyznacz()
{
    TWarstwaCollectionItem* warstwa = WarstwaRaportu(*this, NazwaWarstwy);
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    if (!zrodlo)
        return;
    if (!zrodlo->GetPola()->ZnajdzPole(PoleWynikowe)) {
        // The scores would go nowhere: the temporary field's values would be
        // held under a name the layer does not have.
        PokazBlad("Ranking \"" + Nazwa + "\" nie może być wyznaczony, ponieważ w warstwie \"" + NazwaWarstwy +
                  "\" nie istnieje pole wynikowe \"" + PoleWynikowe + "\".");
        return;
    }
    TZmianaKursora klepsydra;
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    std::string nazwa;
    do
        nazwa = NowyGUID();
    while (pola->ZnajdzPole(nazwa));

    auto* pole = static_cast<TPoleKalkulowalneCollectionItem*>(
        pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    // Set up straight after the field is added, so that an exception in any step below still
    // removes it.
    TPoleTymczasowe sprzatanie(*zrodlo, pole);
    pole->SetNazwa(nazwa);
    pole->SetAlias(nazwa);
    pole->SetTypGIS(gisFieldTypeFloat);
    pole->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat));
    pole->SetNazwaWObiekcie(PoleWynikowe);
    pole->Przeliczaj = true;
    pole->GetFormula()->SetText(formula_->GetText());
    zrodlo->UstalKolejnoscWyznaczania();

    // A formula that fails for every record shows its error once.
    TBledyObliczen bledy;
    // Locals are destroyed in reverse order, so the write command ends before the temporary field
    // is removed. Keep these declarations below the guard.
    Variant wartosc;
    TPolecenieZapisu polecenie(*zrodlo);
    // -1 marks the end of the records, and a source with none skips the loop.
    for (int32_t rekord = zrodlo->PobierzPierwszy(); rekord != -1; rekord = zrodlo->PobierzNastepny()) {
        zrodlo->PobierzWartosc(nazwa, rekord, wartosc);
        // The first write that reports failure ends the run; later records are not tried.
        if (!polecenie.Zapisz(PoleWynikowe, rekord, wartosc))
            break;
    }
}
