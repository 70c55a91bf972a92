#pragma once
// What the ribbon's style editors write into: the parts of a layer's style,
// each none for a missing layer, and the one write they all make, through
// the property's setter and only when the value differs.
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "shell/report_tree_window.h"

namespace styl {

// The report tree's current layer; none without the tree.
inline TWarstwaCollectionItem* Warstwa(const TF_RaportyTree* drzewo)
{
    return drzewo ? drzewo->AktualnaWarstwa() : nullptr;
}

inline TKsztalty* Ksztalty(TWarstwaCollectionItem* w) { return w ? w->GetKsztalty() : nullptr; }
inline TObramowanie* ObramowanieKsztaltow(TWarstwaCollectionItem* w)
{
    return Ksztalty(w) ? Ksztalty(w)->GetObramowanie() : nullptr;
}
inline TEtykiety* Etykiety(TWarstwaCollectionItem* w) { return w ? w->GetEtykiety() : nullptr; }
inline TObramowanie* ObramowanieEtykiet(TWarstwaCollectionItem* w)
{
    return Etykiety(w) ? Etykiety(w)->GetObramowanie() : nullptr;
}
inline TCzcionkaOpis* Czcionka(TWarstwaCollectionItem* w) { return Etykiety(w) ? Etykiety(w)->GetCzcionka() : nullptr; }

// The setter called with the value when the getter answers another; true
// when it was.
template <class T, class Get, class Set, class V>
bool Zapisz(T* obiekt, Get pobierz, Set ustaw, const V& wartosc)
{
    if (!obiekt || (obiekt->*pobierz)() == wartosc)
        return false;
    (obiekt->*ustaw)(wartosc);
    return true;
}

} // namespace styl
