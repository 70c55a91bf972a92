#include "model/report/topology_operations.h"

#include "kernel/params.h"
#include "model/report/layer_lock.h"
#include "model/report/layer_styles.h"
#include "model/base/ui_services.h"
#include "vector/layer_vector.h"
#include "vector/topology.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The frame of every operation: the hourglass, and the layer locked.
class TRamaOperacji {
public:
    explicit TRamaOperacji(TGIS_LayerVector* layer) : lock_(layer) {}

private:
    TZmianaKursora cursor_;
    TBlokadaWarstwy lock_;
};

// A copy of a layer's shape that no later read of the layer changes (a file
// layer reads every shape into the same place).
std::unique_ptr<TGIS_Shape> Kopia(const TGIS_Shape* shape)
{
    if (!shape)
        return nullptr;
    std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
    copy->Unmap();
    return copy;
}

// The layer's object of that uid; none for an unknown or deleted uid.
TGIS_Shape* Obiekt(TGIS_LayerVector* layer, int32_t uid)
{
    TGIS_Shape* shape = layer->GetShape(uid);
    return shape && !shape->IsDeleted ? shape : nullptr;
}

// Tells from a box alone that it lies inside a polygon: no edge of the
// polygon comes near the box, and a corner of the box is inside (even-odd
// over every ring, so holes count). Any shape within such a box meets the
// polygon; boxes near an edge are left to the full test.
class TPudelkoWewnatrz {
public:
    explicit TPudelkoWewnatrz(const TGIS_Shape* wielokat)
    {
        if (!wielokat || wielokat->ShapeType != gisShapeTypePolygon || wielokat->IsEmpty)
            return;
        zasieg_ = wielokat->GetExtent();
        for (std::int32_t p = 0; p < wielokat->GetNumParts(); ++p) {
            const std::int32_t n = wielokat->GetPartSize(p);
            for (std::int32_t i = 0; i < n; ++i)
                krawedzie_.push_back({wielokat->GetPoint(p, i), wielokat->GetPoint(p, (i + 1) % n)});
        }
        const double rozmiar =
            std::max({std::fabs(zasieg_.XMin), std::fabs(zasieg_.XMax), std::fabs(zasieg_.YMin),
                      std::fabs(zasieg_.YMax), zasieg_.XMax - zasieg_.XMin, zasieg_.YMax - zasieg_.YMin});
        // Far beyond the rounding of the tests below and the engine's own
        // tolerance, far below any distance a user would see.
        margines_ = rozmiar * 1e-9;
        uzyteczny_ = !krawedzie_.empty() && std::isfinite(rozmiar);
    }

    bool Obejmuje(const TGIS_Extent& pudelko) const
    {
        if (!uzyteczny_)
            return false;
        const TGIS_Extent b = GisExtent(pudelko.XMin - margines_, pudelko.YMin - margines_, pudelko.XMax + margines_,
                                        pudelko.YMax + margines_);
        if (!(b.XMin > zasieg_.XMin && b.YMin > zasieg_.YMin && b.XMax < zasieg_.XMax && b.YMax < zasieg_.YMax))
            return false;
        for (const auto& [a, c] : krawedzie_)
            if (Dotyka(a, c, b))
                return false;
        // No edge meets the box: its corners all lie on one side.
        bool wewnatrz = false;
        const double x = b.XMin, y = b.YMin;
        for (const auto& [a, c] : krawedzie_)
            if ((a.Y > y) != (c.Y > y) && x < a.X + (y - a.Y) * (c.X - a.X) / (c.Y - a.Y))
                wewnatrz = !wewnatrz;
        return wewnatrz;
    }

private:
    // Whether segment a-c may meet box b: their boxes overlap and the box's
    // corners do not all lie strictly on one side of the segment's line.
    static bool Dotyka(const TGIS_Point& a, const TGIS_Point& c, const TGIS_Extent& b)
    {
        if (std::max(a.X, c.X) < b.XMin || std::min(a.X, c.X) > b.XMax || std::max(a.Y, c.Y) < b.YMin ||
            std::min(a.Y, c.Y) > b.YMax)
            return false;
        const double dx = c.X - a.X, dy = c.Y - a.Y;
        int dodatnie = 0, ujemne = 0;
        for (const TGIS_Point& r :
             {GisPoint(b.XMin, b.YMin), GisPoint(b.XMax, b.YMin), GisPoint(b.XMin, b.YMax), GisPoint(b.XMax, b.YMax)}) {
            const double strona = dx * (r.Y - a.Y) - dy * (r.X - a.X);
            if (strona > 0)
                ++dodatnie;
            else if (strona < 0)
                ++ujemne;
            else
                return true;
        }
        return dodatnie > 0 && ujemne > 0;
    }

    TGIS_Extent zasieg_ = GisEmptyExtent();
    std::vector<std::pair<TGIS_Point, TGIS_Point>> krawedzie_;
    double margines_ = 0;
    bool uzyteczny_ = false;
};

bool Spelnia(TGIS_Topology& topology, int relation, const TGIS_Shape* reference, const TGIS_Shape* candidate)
{
    switch (relation) {
    case TTopologia::rRowne: return topology.IsEqual(reference, candidate);
    case TTopologia::rRozlaczne: return topology.IsDisjoint(reference, candidate);
    case TTopologia::rPrzecinajace: return topology.Intersects(reference, candidate);
    case TTopologia::rStykajace: return topology.Touches(reference, candidate);
    case TTopologia::rNachodzace: return topology.Overlaps(reference, candidate);
    case TTopologia::rKrzyzujace: return topology.Crosses(reference, candidate);
    case TTopologia::rWewnatrz: return topology.IsWithin(reference, candidate);
    case TTopologia::rZawierajace: return topology.Contains(reference, candidate);
    default: return false;
    }
}

// The shape's geometry replaced by `geometry` (none empties it).
void ZastapGeometrie(TGIS_Shape* shape, const TGIS_Shape* geometry)
{
    if (geometry)
        shape->CopyGeometryFrom(geometry);
    else
        shape->Reset();
}

// A result of the engine added to the layer as a new object, with the
// attribute values of `fields` (none without).
TGIS_Shape* DodajWynik(TGIS_LayerVector* layer, TGIS_Shape* result, const TGIS_Shape* fields)
{
    result->FieldValues.reset();
    TGIS_Shape* added = layer->AddShape(result);
    if (fields)
        added->CopyFields(fields);
    return added;
}

// The listed uids' shapes as copies, in list order; nil for an unknown uid.
std::vector<std::unique_ptr<TGIS_Shape>> KopieZListy(const TIntList& list, TGIS_LayerVector* layer)
{
    std::vector<std::unique_ptr<TGIS_Shape>> copies;
    for (int i = 0; i < list.GetCount(); ++i)
        copies.push_back(Kopia(Obiekt(layer, list.Get(i))));
    return copies;
}

void UsunZListy(const TIntList& list, TGIS_LayerVector* layer)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (Obiekt(layer, list.Get(i)))
            layer->DeleteShape(list.Get(i));
}

TGIS_Shape* Scal(const TIntList& list, TGIS_LayerVector* layer, TGIS_Shape* first)
{
    if (list.GetCount() == 1)
        return first;
    const std::vector<std::unique_ptr<TGIS_Shape>> copies = KopieZListy(list, layer);
    std::vector<TGIS_Shape*> shapes;
    for (const auto& c : copies)
        if (c)
            shapes.push_back(c.get());
    TGIS_Topology topology;
    std::unique_ptr<TGIS_Shape> merged = topology.UnionShapeList(shapes);
    if (!merged)
        return nullptr;
    if (const TGIS_ParamsSectionVector* own = copies.front()->OwnParams()) {
        auto section = std::make_unique<TGIS_ParamsSectionVector>();
        section->Assign(*own);
        merged->SetOwnParams(std::move(section));
    }
    UsunZListy(list, layer);
    return DodajWynik(layer, merged.get(), nullptr);
}

// Common part (1) or clip (2): the first object changes in place.
TGIS_Shape* NakladajNaPierwszy(const TIntList& list, TGIS_LayerVector* layer, TGIS_Shape* first, std::uint8_t operation)
{
    TGIS_Shape* target = first->MakeEditable();
    TGIS_Topology topology;
    for (int i = 1; i < list.GetCount(); ++i) {
        const int32_t uid = list.Get(i);
        // The first object listed again would cut itself away.
        if (uid == target->Uid)
            continue;
        TGIS_Shape* other = Obiekt(layer, uid);
        if (!other)
            continue;
        const std::unique_ptr<TGIS_Shape> r = topology.Combine(target, other, operation, false);
        ZastapGeometrie(target, r.get());
        if (operation == 1)
            layer->DeleteShape(uid);
    }
    return target;
}

TGIS_Shape* TylkoWJednym(const TIntList& list, TGIS_LayerVector* layer)
{
    const std::vector<std::unique_ptr<TGIS_Shape>> s = KopieZListy(list, layer);
    TGIS_Topology topology;
    std::unique_ptr<TGIS_Shape> r = topology.Combine(s[0].get(), s.size() > 1 ? s[1].get() : nullptr, 3, false);
    // Each further shape: what lay in exactly one shape so far and not in
    // it, and what lies in it alone.
    for (size_t k = 2; k < s.size(); ++k) {
        if (!s[k])
            continue;
        std::unique_ptr<TGIS_Shape> alone = topology.Combine(r.get(), s[k].get(), 2, false);
        std::unique_ptr<TGIS_Shape> own = Kopia(s[k].get());
        for (size_t j = 0; j < s.size() && own; ++j)
            if (j != k && s[j])
                own = topology.Combine(own.get(), s[j].get(), 2, false);
        r = topology.Combine(alone.get(), own.get(), 0, false);
    }
    // Nothing left: the objects stay, rather than vanish for an empty one.
    if (!r)
        return nullptr;
    TGIS_Shape* added = DodajWynik(layer, r.get(), s[0].get());
    UsunZListy(list, layer);
    return added;
}

} // namespace

TIntList TTopologia::ObiektyWRelacji(int relacja, const TGIS_Shape* ksztalt, TGIS_LayerVector* warstwa)
{
    TIntList result;
    if (!ksztalt || !warstwa)
        return result;
    TRamaOperacji frame(warstwa);
    if (relacja < rRowne || relacja > rZawierajace)
        return result;
    const std::unique_ptr<TGIS_Shape> reference = Kopia(ksztalt);
    TGIS_Topology topology;
    topology.SetReferenceShape(reference.get());
    const bool byExtent = relacja == rPrzecinajace || relacja == rWewnatrz || relacja == rZawierajace;
    std::vector<TGIS_LayerVector::TIndexedCandidate> kandydaci;
    if (relacja == rPrzecinajace && !prosteWyszukiwanie_ &&
        warstwa->IndexedCandidates(reference->GetExtent(), kandydaci)) {
        // A record whose box lies inside the reference is hit without being
        // read; the rest are read and tested in full, in the same order.
        const TPudelkoWewnatrz wnetrze(reference.get());
        std::vector<bool> wewnatrz(kandydaci.size());
        int testy = 0;
        for (std::size_t i = 0; i < kandydaci.size(); ++i) {
            wewnatrz[i] = kandydaci[i].BoxOnly && wnetrze.Obejmuje(kandydaci[i].Box);
            testy += !wewnatrz[i];
        }
        // A few tests in full (a click) go without the reference's picture.
        topology.SetReferenceTests(testy);
        for (std::size_t i = 0; i < kandydaci.size(); ++i) {
            const TGIS_LayerVector::TIndexedCandidate& k = kandydaci[i];
            if (wewnatrz[i]) {
                result.Add(k.Uid);
                continue;
            }
            if (TGIS_Shape* s = warstwa->IndexedShape(k.Uid); s && Spelnia(topology, relacja, reference.get(), s))
                result.Add(s->Uid);
        }
        return result;
    }
    for (TGIS_Shape* s = warstwa->FindFirst(byExtent ? reference->GetExtent() : GisMaxExtent()); s;
         s = warstwa->FindNext())
        if (Spelnia(topology, relacja, reference.get(), s))
            result.Add(s->Uid);
    return result;
}

TIntList TTopologia::ObiektyWRelacjiUid(int relacja, int32_t uid, TGIS_LayerVector* warstwaObiektu,
                                        TGIS_LayerVector* warstwaSzukana)
{
    if (!warstwaObiektu)
        return {};
    const std::unique_ptr<TGIS_Shape> reference = Kopia(Obiekt(warstwaObiektu, uid));
    return ObiektyWRelacji(relacja, reference.get(), warstwaSzukana);
}

TIntList TTopologia::NajblizszeObiekty(int32_t uid, TGIS_LayerVector* warstwaObiektu, int liczba,
                                       TGIS_LayerVector* warstwaSzukana)
{
    TIntList result;
    if (!warstwaObiektu || !warstwaSzukana || liczba <= 0)
        return result;
    TRamaOperacji frame(warstwaSzukana);
    const TGIS_Shape* reference = Obiekt(warstwaObiektu, uid);
    if (!reference)
        return result;
    const TGIS_Point centre = reference->GetCentroid();
    // The ranks filled so far; a rank not yet filled is infinitely far, so
    // no more ranks are kept than candidates seen.
    std::vector<std::pair<double, int32_t>> ranks;
    for (TGIS_Shape* s = warstwaSzukana->FindFirst(GisMaxExtent()); s; s = warstwaSzukana->FindNext()) {
        const TGIS_Point c = s->GetCentroid();
        const double d = std::hypot(c.X - centre.X, c.Y - centre.Y);
        if (!(d < std::numeric_limits<double>::infinity()))
            continue;
        const auto at = std::upper_bound(ranks.begin(), ranks.end(), d,
                                         [](double v, const std::pair<double, int32_t>& r) { return v < r.first; });
        if (at == ranks.end() && int(ranks.size()) >= liczba)
            continue;
        ranks.insert(at, {d, s->Uid});
        if (int(ranks.size()) > liczba)
            ranks.pop_back();
    }
    for (const auto& r : ranks)
        result.Add(r.second);
    return result;
}

TGIS_Shape* TTopologia::WykonajOperacje(const TIntList& lista, TGIS_LayerVector* warstwa, int rodzaj)
{
    if (!warstwa || lista.GetCount() == 0)
        return nullptr;
    TRamaOperacji frame(warstwa);
    TGIS_Shape* first = Obiekt(warstwa, lista.Get(0));
    if (!first)
        return nullptr;
    switch (rodzaj) {
    case oPolacz: return Scal(lista, warstwa, first);
    case oCzescWspolna: return NakladajNaPierwszy(lista, warstwa, first, 1);
    case oPrzytnij: return NakladajNaPierwszy(lista, warstwa, first, 2);
    case oRoznicaSymetryczna: return TylkoWJednym(lista, warstwa);
    default: return first;
    }
}

TIntList TTopologia::Podziel(int32_t uid, TGIS_LayerVector* warstwa, const std::vector<TGIS_Point>& punkty,
                             TGIS_LayerVector* warstwaTechniczna)
{
    TIntList result;
    if (!warstwa || punkty.size() < 2)
        return result;
    TRamaOperacji frame(warstwa);
    const std::unique_ptr<TGIS_Shape> shape = Kopia(Obiekt(warstwa, uid));
    if (!shape)
        return result;
    TGIS_LayerVector scratch;
    if (!warstwaTechniczna) {
        scratch.Open();
        scratch.SupportedShapeTypes = 1u << gisShapeTypeArc;
        warstwaTechniczna = &scratch;
    }
    TGIS_Shape* line = TKsztalty::UtworzLinie(punkty, warstwaTechniczna);
    if (!line)
        return result;
    TGIS_Topology topology;
    std::vector<std::unique_ptr<TGIS_Shape>> pieces = topology.SplitByArc(shape.get(), line, false);
    if (pieces.empty())
        return result;
    for (const auto& piece : pieces)
        result.Add(DodajWynik(warstwa, piece.get(), shape.get())->Uid);
    warstwa->DeleteShape(uid);
    return result;
}

void TTopologia::WytnijZObiektow(int32_t uid, const TIntList& lista, TGIS_LayerVector* warstwa)
{
    if (!warstwa || lista.GetCount() == 0)
        return;
    TRamaOperacji frame(warstwa);
    const std::unique_ptr<TGIS_Shape> cutter = Kopia(Obiekt(warstwa, uid));
    if (!cutter)
        return;
    TGIS_Topology topology;
    for (int i = 0; i < lista.GetCount(); ++i) {
        if (lista.Get(i) == uid)
            continue;
        TGIS_Shape* shape = Obiekt(warstwa, lista.Get(i));
        if (!shape)
            continue;
        shape = shape->MakeEditable();
        const std::unique_ptr<TGIS_Shape> r = topology.Combine(shape, cutter.get(), 2, false);
        ZastapGeometrie(shape, r.get());
    }
}
