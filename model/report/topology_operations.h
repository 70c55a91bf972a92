#pragma once
// Spatial questions about the objects of a kernel layer and overlay edits on
// them, over the kernel's geometry engine: which objects are in a relation
// with a given one or nearest to it, and how listed objects are merged,
// intersected, clipped, symmetrically differenced, split by a line or cut
// out of each other. It holds no state but the choice of the plain search:
// any instance serves any layer.
//
// Every operation locks the layer it reads or changes (unless it is locked
// already) and shows the hourglass; both are restored on every way out, and
// errors of the engine pass to the caller.
#include "model/base/int_lists.h"
#include "vector/shape.h"

#include <cstdint>
#include <vector>

class TGIS_LayerVector;

class TTopologia {
public:
    // Relation codes of ObiektyWRelacji, applied as predicate(reference,
    // candidate); 8 and above are never true.
    enum TRelacja : int {
        rRowne = 0,
        rRozlaczne = 1,
        rPrzecinajace = 2,
        rStykajace = 3,
        rNachodzace = 4,
        rKrzyzujace = 5,
        rWewnatrz = 6,    // the reference lies within the candidate
        rZawierajace = 7, // the reference contains the candidate
    };
    // Kinds of WykonajOperacje.
    enum TOperacja : int { oPolacz = 0, oCzescWspolna = 1, oPrzytnij = 2, oRoznicaSymetryczna = 3 };

    // Uids of the layer's objects in the relation to the shape, in the
    // layer's query order; empty without a shape or a layer. Codes 2, 6 and
    // 7 search only objects whose extent meets the shape's.
    TIntList ObiektyWRelacji(int relacja, const TGIS_Shape* ksztalt, TGIS_LayerVector* warstwa);
    // Reads every candidate of the intersection search and tests it in
    // full, as the plain version of the search that judges a candidate by
    // its indexed box first: the same answers, kept to check it against.
    void UstawProsteWyszukiwanie(bool proste) { prosteWyszukiwanie_ = proste; }
    // The same with the reference object taken by uid from warstwaObiektu;
    // an unknown uid gives an empty list.
    TIntList ObiektyWRelacjiUid(int relacja, int32_t uid, TGIS_LayerVector* warstwaObiektu,
                                TGIS_LayerVector* warstwaSzukana);
    TIntList ObiektyPrzecinajace(const TGIS_Shape* ksztalt, TGIS_LayerVector* warstwa)
    {
        return ObiektyWRelacji(rPrzecinajace, ksztalt, warstwa);
    }
    TIntList ObiektyPrzecinajaceUid(int32_t uid, TGIS_LayerVector* warstwaObiektu, TGIS_LayerVector* warstwaSzukana)
    {
        return ObiektyWRelacjiUid(rPrzecinajace, uid, warstwaObiektu, warstwaSzukana);
    }
    // Objects of warstwaSzukana within which the object lies.
    TIntList ObiektyZawierajace(int32_t uid, TGIS_LayerVector* warstwaObiektu, TGIS_LayerVector* warstwaSzukana)
    {
        return ObiektyWRelacjiUid(rWewnatrz, uid, warstwaObiektu, warstwaSzukana);
    }
    // Objects of warstwaSzukana that the object contains.
    TIntList ObiektyZawarte(int32_t uid, TGIS_LayerVector* warstwaObiektu, TGIS_LayerVector* warstwaSzukana)
    {
        return ObiektyWRelacjiUid(rZawierajace, uid, warstwaObiektu, warstwaSzukana);
    }
    // At most `liczba` objects of warstwaSzukana by the distance of their
    // centroids to the object's, nearest first (equal distances in query
    // order); the object itself counts when both layers are one.
    TIntList NajblizszeObiekty(int32_t uid, TGIS_LayerVector* warstwaObiektu, int liczba,
                               TGIS_LayerVector* warstwaSzukana);

    TGIS_Shape* Polacz(const TIntList& lista, TGIS_LayerVector* warstwa)
    {
        return WykonajOperacje(lista, warstwa, oPolacz);
    }
    TGIS_Shape* CzescWspolna(const TIntList& lista, TGIS_LayerVector* warstwa)
    {
        return WykonajOperacje(lista, warstwa, oCzescWspolna);
    }
    TGIS_Shape* Przytnij(const TIntList& lista, TGIS_LayerVector* warstwa)
    {
        return WykonajOperacje(lista, warstwa, oPrzytnij);
    }
    TGIS_Shape* RoznicaSymetryczna(const TIntList& lista, TGIS_LayerVector* warstwa)
    {
        return WykonajOperacje(lista, warstwa, oRoznicaSymetryczna);
    }
    // The overlay of the listed objects (uids of `warstwa`):
    // - merge: the union replaces them as a new object without attributes,
    //   drawn with the first one's own section; one uid is returned as it is;
    // - common part: the first object keeps its uid and attributes and gets
    //   the intersection; the others are deleted;
    // - clip: the first object loses what the others cover; they stay;
    // - symmetric difference: what lies in exactly one of them replaces them
    //   as a new object with the first one's attributes.
    // Nil without a layer, for an empty list or when the first uid has no
    // object; a merge or symmetric difference with an empty result changes
    // nothing and answers nil. Uids without an object are skipped.
    TGIS_Shape* WykonajOperacje(const TIntList& lista, TGIS_LayerVector* warstwa, int rodzaj);
    // Splits the object by the polyline through `punkty` (made in
    // warstwaTechniczna, or in a scratch layer without one): the pieces
    // replace it as new objects with its attributes. Their uids; empty
    // without a layer, with fewer than 2 points or an unknown uid.
    TIntList Podziel(int32_t uid, TGIS_LayerVector* warstwa, const std::vector<TGIS_Point>& punkty,
                     TGIS_LayerVector* warstwaTechniczna);
    // Every listed object but the object itself loses what the object
    // covers.
    void WytnijZObiektow(int32_t uid, const TIntList& lista, TGIS_LayerVector* warstwa);

private:
    bool prosteWyszukiwanie_ = false;
};
