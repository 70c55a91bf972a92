#include "model/report/derived_fields.h"

#include "model/expressions/expression_calculator.h"
#include "model/expressions/formula_comments.h"
#include "model/report/report_layer.h"
#include "model/base/ui_services.h"

GEVRA_PUBLISH(TPoleKalkulowalneCollectionItem, TPoleWyznaczaneCollectionItem, "TPoleKalkulowalneCollectionItem", p)
{
    p.Owned("Formula", &TPoleKalkulowalneCollectionItem::GetFormula);
}

GEVRA_PUBLISH(TPoleWgladoweCollectionItem, TPoleWyznaczaneCollectionItem, "TPoleWgladoweCollectionItem", p)
{
    using C = TPoleWgladoweCollectionItem;
    p.String("WarstwaObca", &C::WarstwaObca);
    p.String("PoleKluczaGlownego", &C::PoleKluczaGlownego);
    p.String("PoleKluczaObcego", &C::PoleKluczaObcego);
    p.String("PoleWartosci", &C::PoleWartosci);
    PublikujAgregacje(p, &C::Agregacja);
    p.String("PoleWag", &C::PoleWag);
}

// ---------------------------------------------------------------- formula

TPoleKalkulowalneCollectionItem::TPoleKalkulowalneCollectionItem(TObjectCollection* collection)
    : TPoleWyznaczaneCollectionItem(collection), formula_(std::make_unique<TStringList>()),
      kalkulator_(std::make_unique<TKalkulatorWyrazen>())
{
    SposobWyznaczaniaPola = tpFormula;
}

TPoleKalkulowalneCollectionItem::~TPoleKalkulowalneCollectionItem() = default;

void TPoleKalkulowalneCollectionItem::Przygotuj()
{
    auto* pola = dynamic_cast<TPoleZrodlaDanychCollection*>(GetCollection());
    if (!pola)
        return;
    kalkulator_->NazwaPola = GetNazwa();
    kalkulator_->UstawPola(pola);
    kalkulator_->TrybSprawdzania = false;
    bezKomentarzy_ = RemoveFormulaComments(formula_->Lines());
    pelnyTekst_ = formula_->GetText();
    przygotowane_ = true;
    bladKompilacji_.clear();
    try {
        kalkulator_->UstawWyrazenie(bezKomentarzy_);
    } catch (const EParseError& e) {
        bladKompilacji_ = e.what();
    }
}

void TPoleKalkulowalneCollectionItem::NoweObliczenie() { kalkulator_->ZapomnijLiczbeRekordow(); }

Variant TPoleKalkulowalneCollectionItem::WyznaczWartosc(int32_t rekord)
{
    if (!przygotowane_ || formula_->GetText() != pelnyTekst_)
        Przygotuj();
    if (!przygotowane_)
        return Variant(int32_t(0));
    if (!bladKompilacji_.empty()) {
        TBledyObliczen::Zglos(bladKompilacji_);
        return Variant(int32_t(0));
    }
    Variant value;
    if (!kalkulator_->Oblicz(value, rekord)) {
        if (!kalkulator_->PierwszyBlad().empty())
            TBledyObliczen::Zglos(kalkulator_->PierwszyBlad());
        return Variant(int32_t(0));
    }
    return value.IsEmpty() ? Variant::Null() : value;
}

// ---------------------------------------------------------------- lookup

TPoleWgladoweCollectionItem::TPoleWgladoweCollectionItem(TObjectCollection* collection)
    : TPoleWyznaczaneCollectionItem(collection)
{
    SposobWyznaczaniaPola = tpWglad;
}

Variant TPoleWgladoweCollectionItem::WyznaczWartosc(int32_t rekord)
{
    Variant held;
    if (Agregacja >= agSredniaWazona)
        if (TZrodloDanych* zrodlo = PobierzZrodloDanych())
            held = OdczytajZapisanaWartosc(zrodlo->PobierzUID(rekord));
    return WyznaczWartosc(rekord, held);
}

Variant TPoleWgladoweCollectionItem::WyznaczWartosc(int32_t rekord, const Variant& wartosc)
{
    if (Agregacja >= agSredniaWazona)
        return wartosc;
    TZrodloDanych* zrodlo = PobierzZrodloDanych();
    auto* layer = dynamic_cast<TWarstwaCollectionItem*>(PobierzWarstwe());
    auto* layers = layer ? dynamic_cast<TWarstwaCollection*>(layer->GetCollection()) : nullptr;
    TWarstwaCollectionItem* other = layers ? layers->ZnajdzWarstwe(WarstwaObca) : nullptr;
    TZrodloDanych* obce = other ? other->GetZrodloDanych() : nullptr;

    TIntList matches;
    if (zrodlo && obce) {
        Variant key;
        zrodlo->PobierzWartosc(PoleKluczaGlownego, rekord, key);
        obce->ZnajdzRekordy(PoleKluczaObcego, key, matches);
    }
    const size_t count = size_t(matches.GetCount());
    std::vector<Variant> values;
    if (Agregacja != agLiczbaElementow) {
        // The first match is all that agBrak reads.
        const size_t read = Agregacja == agBrak ? std::min<size_t>(count, 1) : count;
        values.resize(read);
        for (size_t i = 0; i < read; ++i)
            obce->PobierzWartosc(PoleWartosci, matches.Get(int(i)), values[i]);
    }
    return Agreguj(Agregacja, values, count, wartosc);
}

Variant TPoleWgladoweCollectionItem::Agreguj(t_Agregacja agregacja, const std::vector<Variant>& wartosci, size_t liczba,
                                             const Variant& wartosc)
{
    switch (agregacja) {
    case agBrak: return wartosci.empty() ? Variant::Null() : wartosci.front();
    case agLiczbaElementow: return Variant(int32_t(liczba));
    case agSuma:
    case agSrednia: {
        Variant sum(int32_t(0));
        for (const Variant& v : wartosci)
            sum = sum + v;
        if (agregacja == agSuma)
            return sum;
        return wartosci.empty() ? Variant(int32_t(0)) : sum / Variant(int32_t(wartosci.size()));
    }
    case agMinimum:
    case agMaksimum: {
        // From the first match's value: a fixed start of the 32-bit range
        // would be wrong for values beyond it.
        if (wartosci.empty())
            return Variant(int32_t(0));
        Variant best = wartosci.front();
        for (const Variant& v : wartosci)
            if (agregacja == agMinimum ? v < best : v > best)
                best = v;
        return best;
    }
    default: return wartosc;
    }
}
