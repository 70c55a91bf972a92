#pragma once
// The formula and lookup fields: a formula field computes its value from
// the record's other fields with its own expression calculator; a lookup
// field aggregates the values of another layer's records whose key matches
// the record's key.
#include "model/base/computation_errors.h"
#include "model/sources/data_source.h"
#include "model/base/string_list.h"

#include <memory>
#include <string>

class TKalkulatorWyrazen;

class TPoleKalkulowalneCollectionItem : public TPoleWyznaczaneCollectionItem {
    GEVRA_PERSISTENT(TPoleKalkulowalneCollectionItem)
public:
    explicit TPoleKalkulowalneCollectionItem(TObjectCollection* collection = nullptr);
    ~TPoleKalkulowalneCollectionItem() override;

    TStringList* GetFormula() const { return formula_.get(); }

    // Sets the calculator up for the formula as it stands now (only for a
    // field of a collection).
    void Przygotuj();
    Variant WyznaczWartosc(int32_t rekord) override;
    std::string TekstFormuly() const override { return formula_->GetText(); }
    void NoweObliczenie() override;
    // Computes the field for every record of a text file's layer while it
    // is being recomputed (Przeliczaj) and leaves each value on the
    // record's object and in the source, as a walk of the source reading
    // and writing the field by name does; the fields and the objects are
    // found once for the whole walk. False, having done nothing, where it
    // does not apply: the walk by name must then run.
    bool WyznaczWszystkie(TZrodloDanych& zrodlo);

private:
    std::unique_ptr<TStringList> formula_;
    std::unique_ptr<TKalkulatorWyrazen> kalkulator_;
    std::string bezKomentarzy_;
    std::string pelnyTekst_;
    bool przygotowane_ = false;
    // Set while WyznaczWszystkie holds the text it checked once.
    bool tekstSprawdzony_ = false;
    // The compile error of the prepared text; the field then gives 0.
    std::string bladKompilacji_;
};

enum t_Agregacja : int {
    agBrak,
    agLiczbaElementow,
    agSuma,
    agSrednia,
    agMinimum,
    agMaksimum,
    agSredniaWazona,
    agSumaProporcjonalna,
    agSredniaProporcjonalna,
    agSredniaWazonaProporcjonalna
};

// The aggregation as report files name it, in the order of t_Agregacja:
// every field that stores one publishes it through this one list.
template <class P, class G>
void PublikujAgregacje(P& p, G get)
{
    p.Enum("Agregacja", "t_Agregacja",
           {"agBrak", "agLiczbaElementow", "agSuma", "agSrednia", "agMinimum", "agMaksimum", "agSredniaWazona",
            "agSumaProporcjonalna", "agSredniaProporcjonalna", "agSredniaWazonaProporcjonalna"},
           get);
}

class TPoleWgladoweCollectionItem : public TPoleWyznaczaneCollectionItem {
    GEVRA_PERSISTENT(TPoleWgladoweCollectionItem)
public:
    explicit TPoleWgladoweCollectionItem(TObjectCollection* collection = nullptr);

    std::string WarstwaObca;
    std::string PoleKluczaGlownego;
    std::string PoleKluczaObcego;
    std::string PoleWartosci;
    t_Agregacja Agregacja = agBrak;
    std::string PoleWag;

    // The aggregate of the other layer's matching records; the other layer
    // is looked up by name at each computation, so a layer removed from the
    // report leaves nothing behind.
    Variant WyznaczWartosc(int32_t rekord) override;
    // With a value to leave as it is for the kinds that compute nothing.
    Variant WyznaczWartosc(int32_t rekord, const Variant& wartosc);

    static Variant Agreguj(t_Agregacja agregacja, const std::vector<Variant>& wartosci, size_t liczba,
                           const Variant& wartosc);
};
