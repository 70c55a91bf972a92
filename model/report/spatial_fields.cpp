/*
 * Computes a field's value for a record from the objects of another layer that stand in a chosen
 * spatial relation to the record's own object. WyznaczWartosc checks the searched layer through
 * Przeszukiwana, asks the layer collection's topology for the related uids and lets Agreguj fold
 * their values into one; the nearest-object relation reads its value directly. The circle relation
 * first puts a circle or zone into the report's own layer and queries with that. Such a shape is
 * deleted after use, or kept and noted in powiazania_ until it is replaced or UsunKola removes it.
 * When a needed layer, source or object is missing, the value passed in comes back unchanged.
 */
#include "model/report/spatial_fields.h"

#include "kernel/params.h"
#include "model/base/text_conversions.h"
#include "model/report/layer_lock.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/topology_operations.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/topology.h"

// Property names are given as text apart from the members, so renaming a member here does not
// rename the published property.
GEVRA_PUBLISH(TPoleZaleznePrzestrzennieCollectionItem, TPoleWyznaczaneCollectionItem,
              "TPoleZaleznePrzestrzennieCollectionItem", p)
{
    using C = TPoleZaleznePrzestrzennieCollectionItem;
    p.String("WarstwaPrzeszukiwana", &C::WarstwaPrzeszukiwana);
    p.String("PoleWartosci", &C::PoleWartosci);
    p.Enum("RodzajRelacji", "t_RodzajWyznaczaniaZaleznoscPola",
           {"rwZawiera", "rwPrzecina", "rwZawieraSie", "rwZawieraWKole", "rwNajblizszy"}, &C::RodzajRelacji);
    p.Integer("Promien", &C::Promien);
    p.Color("KolorKola", &C::KolorKola);
    p.Boolean("RysujPromien", &C::RysujPromien);
    PublikujAgregacje(p, &C::Agregacja);
    p.String("PoleWag", &C::PoleWag);
    p.Boolean("TylkoCalkowicieZawarteWKole", &C::TylkoCalkowicieZawarteWKole);
    p.Owned("StrefaDojazdu", &C::GetStrefaDojazdu);
    p.Boolean("UzywajKola", &C::UzywajKola);
}

// geometria_ serves the intersections in Agreguj; the related objects are found with the topology
// of the layer collection instead.
TPoleZaleznePrzestrzennieCollectionItem::TPoleZaleznePrzestrzennieCollectionItem(TObjectCollection* collection)
    : TPoleWyznaczaneCollectionItem(collection), strefaDojazdu_(TStrefaDojazduItems::CreateDlaWlasciciela(this)),
      geometria_(std::make_unique<TGIS_Topology>())
{
    SposobWyznaczaniaPola = tpZaleznoscPrzestrzenna;
}

// Defined here, where TGIS_Topology is a complete type, as destroying geometria_ requires.
TPoleZaleznePrzestrzennieCollectionItem::~TPoleZaleznePrzestrzennieCollectionItem() = default;

TWarstwaCollectionItem* TPoleZaleznePrzestrzennieCollectionItem::WarstwaPola() const
{
    return dynamic_cast<TWarstwaCollectionItem*>(PobierzWarstwe());
}

// Climbs from the field's layer to its collection and on to that collection's owner; a gap at any
// step gives null.
TRaportCollectionItem* TPoleZaleznePrzestrzennieCollectionItem::Raport() const
{
    TWarstwaCollectionItem* warstwa = WarstwaPola();
    TObjectCollection* warstwy = warstwa ? warstwa->GetCollection() : nullptr;
    return warstwy ? dynamic_cast<TRaportCollectionItem*>(warstwy->GetOwner()) : nullptr;
}

// Gives one of three results: both pointers with an empty powod, null pointers with a reason to
// show, or everything empty when the field's own layer is in no layer collection. Callers must
// therefore test the pointers, not the text.
TPoleZaleznePrzestrzennieCollectionItem::TPrzeszukiwana TPoleZaleznePrzestrzennieCollectionItem::Przeszukiwana() const
{
    TWarstwaCollectionItem* warstwa = WarstwaPola();
    auto* warstwy = warstwa ? dynamic_cast<TWarstwaCollection*>(warstwa->GetCollection()) : nullptr;
    if (!warstwy)
        return {};
    // By name at every computation: a remembered item would dangle once its
    // layer leaves the report.
    TWarstwaCollectionItem* szukana = warstwy->ZnajdzWarstwe(WarstwaPrzeszukiwana);
    if (!szukana)
        return {nullptr, nullptr, "w raporcie nie ma warstwy \"" + WarstwaPrzeszukiwana + "\""};
    // A layer whose map or data could not be read holds no objects, or
    // objects without their values: counted as they stand they would give
    // zeros for sums and counts that nothing supports.
    if (szukana->BladLadowania)
        return {nullptr, nullptr, "nie udało się wczytać warstwy \"" + WarstwaPrzeszukiwana + "\""};
    const std::string nazwa = "warstwa \"" + WarstwaPrzeszukiwana + "\"";
    TZrodloDanych* zrodlo = szukana->GetZrodloDanych();
    TGIS_LayerVector* gis = szukana->PobierzWarstweGIS();
    if (!zrodlo || !gis)
        return {nullptr, nullptr, nazwa + " nie jest wczytana"};
    // The value field must exist only if it will be read. A plain count does without it, but the
    // nearest object's value is read whatever Agregacja says.
    const bool czytaWartosci = RodzajRelacji == rwNajblizszy || Agregacja != agLiczbaElementow;
    if (czytaWartosci && !zrodlo->GetPola()->ZnajdzPole(PoleWartosci))
        return {nullptr, nullptr, nazwa + " nie ma pola \"" + PoleWartosci + "\""};
    // Weights matter to the two weighted means alone, and the nearest-object relation skips
    // aggregation, so a missing weight field does not stop it.
    const bool wazona = Agregacja == agSredniaWazona || Agregacja == agSredniaWazonaProporcjonalna;
    if (RodzajRelacji != rwNajblizszy && wazona && !zrodlo->GetPola()->ZnajdzPole(PoleWag))
        return {nullptr, nullptr, nazwa + " nie ma pola wag \"" + PoleWag + "\""};
    return {zrodlo, gis, {}};
}

// Runs the whole check again, so the reason follows the present state of the report.
std::string TPoleZaleznePrzestrzennieCollectionItem::PowodBrakuWartosci() const { return Przeszukiwana().powod; }

// Fetches the value stored for this record first, so that the other overload can hand it back when
// nothing can be computed.
Variant TPoleZaleznePrzestrzennieCollectionItem::WyznaczWartosc(int32_t rekord)
{
    Variant held;
    if (TZrodloDanych* zrodlo = PobierzZrodloDanych())
        held = OdczytajZapisanaWartosc(zrodlo->PobierzUID(rekord));
    return WyznaczWartosc(rekord, held);
}

// wartosc is the fallback for each early return below, and also for an empty relation when
// Agregacja is agBrak.
Variant TPoleZaleznePrzestrzennieCollectionItem::WyznaczWartosc(int32_t rekord, const Variant& wartosc)
{
    TZrodloDanych* zrodlo = PobierzZrodloDanych();
    TWarstwaCollectionItem* warstwa = WarstwaPola();
    auto* warstwy = warstwa ? dynamic_cast<TWarstwaCollection*>(warstwa->GetCollection()) : nullptr;
    if (!zrodlo || !warstwy)
        return wartosc;
    const TPrzeszukiwana szukana = Przeszukiwana();
    TZrodloDanych* przeszukiwane = szukana.zrodlo;
    TGIS_LayerVector* warstwaSzukana = szukana.warstwa;
    TGIS_LayerVector* warstwaObiektu = warstwa->PobierzWarstweGIS();
    if (!przeszukiwane || !warstwaSzukana || !warstwaObiektu)
        return wartosc;

    // The record number is turned into a uid because shapes and topology queries go by uid.
    const int32_t uid = zrodlo->PobierzUID(rekord);
    TGIS_Shape* obiekt = warstwaObiektu->GetShape(uid);
    if (!obiekt)
        return wartosc;
    TTopologia* topologia = warstwy->GetTopologia();

    // The first three relations differ only in the topology query; in each, the record's own
    // object is the reference for proportional shares.
    switch (RodzajRelacji) {
    case rwZawiera:
        return Agreguj(topologia->ObiektyZawarte(uid, warstwaObiektu, warstwaSzukana), obiekt, przeszukiwane,
                       warstwaSzukana, wartosc);
    case rwPrzecina:
        return Agreguj(topologia->ObiektyPrzecinajaceUid(uid, warstwaObiektu, warstwaSzukana), obiekt, przeszukiwane,
                       warstwaSzukana, wartosc);
    case rwZawieraSie:
        return Agreguj(topologia->ObiektyZawierajace(uid, warstwaObiektu, warstwaSzukana), obiekt, przeszukiwane,
                       warstwaSzukana, wartosc);
    case rwNajblizszy: {
        // The nearest object that has a record: the search widens only
        // past objects without one, which a layer rarely holds.
        for (int liczba = 1;; liczba *= 2) {
            const TIntList najblizsze = topologia->NajblizszeObiekty(uid, warstwaObiektu, liczba, warstwaSzukana);
            for (int i = liczba / 2; i < najblizsze.GetCount(); ++i)
                if (const int32_t r = przeszukiwane->PobierzIdentyfikator(najblizsze.Get(i), false); r != -1) {
                    Variant v;
                    przeszukiwane->PobierzWartosc(PoleWartosci, r, v);
                    return v;
                }
            if (najblizsze.GetCount() < liczba)
                return wartosc;
        }
    }
    case rwZawieraWKole: break;
    }

    // The topology queries take a uid and a layer, so the reference shape has to be placed in a
    // layer before it can be used.
    TRaportCollectionItem* raport = Raport();
    TGIS_LayerVector* wlasna = raport ? raport->GetWarstwaWlasna() : nullptr;
    if (!wlasna)
        return wartosc;
    TGIS_Shape* odniesienie = nullptr;
    try {
        odniesienie = UzywajKola ? UtworzKoloObiektu(wlasna, obiekt) : strefaDojazdu_->WyznaczStrefeObiektu(obiekt);
    } catch (const std::exception&) {
        // A shape without a usable centre has no circle, and so no value.
        odniesienie = nullptr;
    }
    if (!odniesienie)
        return wartosc;
    // The uid is carried on instead of the pointer: the query, the later GetShape and the deletion
    // go by it.
    const int32_t uidKola = odniesienie->Uid;
    // Whether the shape stays is decided by the setting of its own kind: RysujPromien for a
    // circle, RysujStrefe for a zone.
    const bool zostaje = UzywajKola ? RysujPromien : strefaDojazdu_->RysujStrefe;

    // The circle goes again on every way out unless the user asked to see it.
    struct TKoloRobocze {
        decltype(wlasna) warstwa;
        int32_t uid;
        bool zostaje;
        ~TKoloRobocze()
        {
            if (!zostaje)
                warstwa->DeleteShape(uid);
        }
    } kolo{wlasna, uidKola, zostaje};
    // When crossing objects are accepted, agSuma still counts each in full, while
    // agSumaProporcjonalna counts only the share lying inside.
    const TIntList powiazane = TylkoCalkowicieZawarteWKole
                                   ? topologia->ObiektyZawarte(uidKola, wlasna, warstwaSzukana)
                                   : topologia->ObiektyPrzecinajaceUid(uidKola, wlasna, warstwaSzukana);
    // The shape must still be in wlasna here, as Agreguj intersects with it. kolo deletes it only
    // when the method is left, after the result is ready.
    const Variant wynik = Agreguj(powiazane, wlasna->GetShape(uidKola), przeszukiwane, warstwaSzukana, wartosc);
    // Noted only if it stays, so powiazania_ never receives the uid of a shape that kolo is about
    // to delete.
    if (zostaje)
        Powiaz(uid, uidKola, wlasna);
    return wynik;
}

// Keeps at most one drawn shape per object. If object 7 had shape 20 and a new computation made
// 35, shape 20 is deleted and the entry then points to 35.
void TPoleZaleznePrzestrzennieCollectionItem::Powiaz(int32_t uidObiektu, int32_t uidKola, TGIS_LayerVector* wlasna)
{
    auto it = powiazania_.find(uidObiektu);
    if (it == powiazania_.end()) {
        powiazania_.emplace(uidObiektu, TPowiazanieObiekt_KoloStrefa{uidObiektu, uidKola});
        return;
    }
    wlasna->DeleteShape(it->second.UidKola);
    it->second.UidKola = uidKola;
}

TGIS_Shape* TPoleZaleznePrzestrzennieCollectionItem::UtworzKoloObiektu(TGIS_LayerVector* cel, TGIS_Shape* obiekt)
{
    if (!cel || !obiekt)
        return nullptr;
    const TGIS_Point srodek = obiekt->GetCentroid();
    // A centroid that is NaN or infinite would spoil the coordinates of the whole circle, and it
    // need not raise an exception.
    if (!std::isfinite(srodek.X) || !std::isfinite(srodek.Y))
        return nullptr;
    TGIS_Shape* kolo = TKsztalty::UtworzKolo(srodek, cel, Promien);
    if (!kolo)
        return nullptr;
    // The look is set on the shape's own parameters: a coloured outline with a clear pattern
    // inside.
    TGIS_ParamsArea* obszar = kolo->GetParams()->GetArea();
    obszar->SetOutlineColor(TColor(KolorKola));
    obszar->SetPattern(bsClear);
    return kolo;
}

// Adds a circle to cel for each object of the field's layer. These circles are not entered in
// powiazania_, so UsunKola does not remove them and a second call adds another set.
void TPoleZaleznePrzestrzennieCollectionItem::RysujKola(TGIS_LayerVector* cel)
{
    TWarstwaCollectionItem* warstwa = WarstwaPola();
    TGIS_LayerVector* warstwaObiektu = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!cel || !warstwaObiektu)
        return;
    // The circles carry their own outline and pattern, so the layer must not ignore shape
    // parameters.
    cel->IgnoreShapeParams = false;
    TBlokadaWarstwy blokada(cel);
    // Uids first: adding to the target must not disturb the walk when both
    // are one layer.
    std::vector<int32_t> uidy;
    for (TGIS_Shape* s = warstwaObiektu->FindFirst(GisMaxExtent()); s; s = warstwaObiektu->FindNext())
        uidy.push_back(s->Uid);
    // Each shape is fetched again by its uid, and one that can no longer be found is skipped.
    for (const int32_t uid : uidy)
        if (TGIS_Shape* s = warstwaObiektu->GetShape(uid))
            UtworzKoloObiektu(cel, s);
}

// Removes the shapes that Powiaz noted. Without the report's own layer nothing is deleted and the
// notes are kept.
void TPoleZaleznePrzestrzennieCollectionItem::UsunKola()
{
    TRaportCollectionItem* raport = Raport();
    TGIS_LayerVector* wlasna = raport ? raport->GetWarstwaWlasna() : nullptr;
    if (!wlasna)
        return;
    {
        TBlokadaWarstwy blokada(wlasna);
        // A noted shape may already be gone from the layer, hence the look-up before each
        // deletion.
        for (const auto& [uid, powiazanie] : powiazania_)
            if (wlasna->GetShape(powiazanie.UidKola))
                wlasna->DeleteShape(powiazanie.UidKola);
    }
    powiazania_.clear();
}

namespace {

// Both keys are needed later: uid finds the shape for areas, rekord finds the values.
struct TPowiazany {
    int32_t uid;
    int32_t rekord;
};

// The related objects with their records in the searched source. A uid is
// not a record number: a database or file layer built again numbers its
// objects on from its last uid, and a text file's records start after its
// header line. An object without a record has no values and is left out.
std::vector<TPowiazany> ZRekordami(const TIntList& uidy, TZrodloDanych& zrodlo)
{
    std::vector<TPowiazany> wynik;
    wynik.reserve(size_t(uidy.GetCount()));
    // The order of the uids is kept. If uids 5, 8 and 9 come in and 8 has no record, the result
    // holds 5 and 9.
    for (int i = 0; i < uidy.GetCount(); ++i)
        if (const int32_t r = zrodlo.PobierzIdentyfikator(uidy.Get(i), false); r != -1)
            wynik.push_back({uidy.Get(i), r});
    return wynik;
}

// A text file gives its numbers as texts, which compare as texts ("56"
// before "7"): two values that both read as numbers compare as numbers.
bool Mniejsza(const Variant& a, const Variant& b)
{
    double x = 0;
    double y = 0;
    // With "56" and "7" this compares 56 with 7, so "7" is the smaller. If either side is not a
    // number, the plain Variant comparison below decides.
    if ((a.IsString() || b.IsString()) && WariantNaLiczbe(a, x) && WariantNaLiczbe(b, y))
        return x < y;
    return a < b;
}

} // namespace

// Picking and counting return from the first switch; sums and means go through the loop and are
// finished in the last switch. With no related records agBrak gives wartosc back and the other
// kinds give 0. odniesienie is used only for the proportional kinds and may be null, in which case
// the shared areas stay 0.
Variant TPoleZaleznePrzestrzennieCollectionItem::Agreguj(const TIntList& uidy, TGIS_Shape* odniesienie,
                                                         TZrodloDanych* przeszukiwane,
                                                         TGIS_LayerVector* warstwaPrzeszukiwana, const Variant& wartosc)
{
    const std::vector<TPowiazany> powiazane = ZRekordami(uidy, *przeszukiwane);
    const int liczba = int(powiazane.size());
    switch (Agregacja) {
    // Without aggregation the first related object that has a record supplies the value, in the
    // order the topology listed them.
    case agBrak: {
        if (liczba == 0)
            return wartosc;
        Variant v;
        przeszukiwane->PobierzWartosc(PoleWartosci, powiazane[0].rekord, v);
        return v;
    }
    // Counts the objects that have a record, which can be fewer than the uids passed in.
    case agLiczbaElementow: return Variant(int32_t(liczba));
    case agMinimum:
    case agMaksimum: {
        // From the first related value: a start at the ends of the 32-bit
        // range would be wrong for values beyond it.
        if (liczba == 0)
            return Variant(int32_t(0));
        Variant s;
        przeszukiwane->PobierzWartosc(PoleWartosci, powiazane[0].rekord, s);
        for (int i = 1; i < liczba; ++i) {
            Variant v;
            przeszukiwane->PobierzWartosc(PoleWartosci, powiazane[size_t(i)].rekord, v);
            // Swapping the arguments lets one loop serve both kinds. The minimum of 56, 7 and 12
            // moves s from 56 to 7 and stays there; the strict comparison keeps the first of equal
            // values.
            if (Agregacja == agMinimum ? Mniejsza(v, s) : Mniejsza(s, v))
                s = v;
        }
        return s;
    }
    default: break;
    }

    // The other kinds need no areas, so they skip the shape look-up and the intersection.
    const bool zPowierzchnia = Agregacja == agSumaProporcjonalna || Agregacja == agSredniaProporcjonalna ||
                               Agregacja == agSredniaWazonaProporcjonalna;
    // s collects values and w weights, both in Variant arithmetic; a collects shared areas for
    // agSredniaProporcjonalna.
    Variant s(int32_t(0));
    Variant w(int32_t(0));
    double a = 0;
    for (const auto& [u, rekord] : powiazane) {
        Variant v;
        przeszukiwane->PobierzWartosc(PoleWartosci, rekord, v);
        // czesc is the area shared with the reference shape and pole the object's whole area. Both
        // stay 0 if the shape is not found, and czesc also if there is no intersection.
        double czesc = 0;
        double pole = 0;
        if (zPowierzchnia) {
            if (TGIS_Shape* ksztalt = warstwaPrzeszukiwana->GetShape(u)) {
                pole = ksztalt->GetArea();
                if (odniesienie && pole != 0)
                    if (std::unique_ptr<TGIS_Shape> wspolna = geometria_->Intersection(odniesienie, ksztalt))
                        czesc = wspolna->GetArea();
            }
        }
        switch (Agregacja) {
        case agSuma:
        case agSrednia: s = s + v; break;
        // Values 10 and 20 with weights 1 and 3 give s = 70 and w = 4, so the mean is 17.5.
        case agSredniaWazona: {
            Variant waga;
            przeszukiwane->PobierzWartosc(PoleWag, rekord, waga);
            s = s + v * waga;
            w = w + waga;
            break;
        }
        case agSumaProporcjonalna:
            // A value of 100 on an object of area 4 with 1 inside the reference adds 100 * 0.25 =
            // 25. An object without area has no share to compute and adds nothing.
            if (pole != 0)
                s = s + v * Variant(czesc / pole);
            break;
        // Here the shared area itself is the weight: values 10 and 20 with shared areas 1 and 3
        // give 70 / 4 = 17.5. An object outside the reference changes neither total.
        case agSredniaProporcjonalna:
            s = s + v * Variant(czesc);
            a += czesc;
            break;
        case agSredniaWazonaProporcjonalna: {
            // Each object weighs by its weight times its share inside the
            // reference shape.
            if (pole == 0)
                break;
            Variant waga;
            przeszukiwane->PobierzWartosc(PoleWag, rekord, waga);
            // A weight of 8 on an object lying half inside counts as 4, in the sum and in the
            // divisor alike.
            const Variant udzial = waga * Variant(czesc / pole);
            s = s + v * udzial;
            w = w + udzial;
            break;
        }
        default: break;
        }
    }
    // Each mean guards its divisor: no objects, a null or zero weight total, or no shared area
    // gives 0 instead of a division. The plain mean divides by the number of objects with a
    // record.
    switch (Agregacja) {
    case agSrednia: return liczba == 0 ? Variant(int32_t(0)) : s / Variant(double(liczba));
    case agSredniaWazona:
    case agSredniaWazonaProporcjonalna: return w.IsNull() || w == Variant(int32_t(0)) ? Variant(int32_t(0)) : s / w;
    case agSredniaProporcjonalna: return a == 0 ? Variant(int32_t(0)) : s / Variant(a);
    // Both kinds of sum leave here undivided.
    default: return s;
    }
}
