/*
 * Builds Voronoi cells around labelled points and unites the cells of each label into one region.
 * Both entry points clear the old sites, add new ones, set the area, compute the cells and then
 * walk the sites in label order, so that a change of label marks the end of a group. One reads a
 * layer, writes its regions into a target layer, clips them and thins them to a single part; the
 * other reads grid points and hands back shapes in memory. The labels are held beside the base
 * class's points and matched to them by number, so the two must be filled and emptied together.
 */
#include "maps/voronoi_regions.h"

#include <algorithm>
#include <cmath>

#include "kernel/text_collation.h"
#include "model/report/topology_operations.h"
#include "vector/layer_vector.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

namespace {

// The layer's shape of that uid, none when absent or deleted.
TGIS_Shape* Obiekt(TGIS_LayerVector* layer, std::int32_t uid)
{
    TGIS_Shape* shape = layer->GetShape(uid);
    return shape && !shape->IsDeleted ? shape : nullptr;
}

// Callers loop over this list and not over the layer, because the layer itself holds the position
// of a FindFirst/FindNext walk and the loop bodies delete shapes, change them or start a walk of
// their own.
std::vector<std::int32_t> Uidy(TGIS_LayerVector* layer)
{
    std::vector<std::int32_t> uids;
    for (TGIS_Shape* s = layer->FindFirst(GisMaxExtent()); s; s = layer->FindNext())
        uids.push_back(s->Uid);
    return uids;
}

std::unique_ptr<TGIS_Shape> Kopia(const TGIS_Shape* shape)
{
    std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
    copy->Unmap();
    return copy;
}

} // namespace

TGEVRAVoronoi::TGEVRAVoronoi(int capacity) : TVoronoi(capacity) {}

void TGEVRAVoronoi::Zapomnij()
{
    // Forgetting the keys too: a second run on the same object would
    // otherwise refuse every site of the first.
    ZapomnijPunkty();
    etykiety_.clear();
}

bool TGEVRAVoronoi::DodajMiejsce(const std::string& etykieta, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    if (!DodajPunkt(etykieta, x, y))
        return false;
    // Stored only once the base has taken the point: a label kept for a refused site would shift
    // the labels of the sites after it.
    etykiety_.push_back(etykieta);
    return true;
}

const std::string& TGEVRAVoronoi::Etykieta(int punkt) const
{
    // Numer counts from 1 in the order of adding, so the site with Numer 3 reads etykiety_[2],
    // whatever its position `punkt` is.
    return etykiety_.at(static_cast<std::size_t>(Punkt(punkt).Numer - 1));
}

std::vector<int> TGEVRAVoronoi::KolejnoscEtykiet() const
{
    std::vector<int> order;
    for (int i = 1; i <= LiczbaPunktow(); ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::string& la = Etykieta(a);
        const std::string& lb = Etykieta(b);
        const int c = GisCompareText(la, lb);
        // Labels that differ only in case compare as 0 and are then ordered exactly. Without that
        // second step "Las", "las", "Las" could stay mixed, and one label would be united in
        // several pieces.
        return c != 0 ? c < 0 : la < lb;
    });
    return order;
}

std::unique_ptr<TGIS_Shape> TGEVRAVoronoi::Wielokat(int punkt) const
{
    const auto& cell = PobierzKomorke(punkt);
    if (cell.size() < 3)
        return nullptr;
    auto polygon = std::make_unique<TGIS_ShapePolygon>();
    polygon->AddPart();
    for (const auto& p : cell)
        polygon->AddPoint(*p);
    return polygon;
}

bool TGEVRAVoronoi::WyznaczPoligony(TGIS_LayerVector* zrodlo, const TIntList* uidy, const std::string& poleEtykiety,
                                    TGIS_Shape* obszar, TGIS_LayerVector* cel, const std::string& poleCelu,
                                    bool wyczyscCel, std::vector<std::string>* nazwy)
{
    if (!zrodlo || !cel || !obszar || poleEtykiety.empty() || poleCelu.empty())
        return false;
    if (obszar->ShapeType != gisShapeTypePolygon)
        throw EObszaryVoronoi("Obszar przycinający poligony Voronoi musi być poligonem.");
    // SupportedShapeTypes is a bit mask, with the bit at the position of the shape type's number.
    if (!(cel->SupportedShapeTypes & (1u << gisShapeTypePolygon)))
        throw EObszaryVoronoi("Warstwa \"" + cel->Name() + "\" nie przyjmuje poligonów.");
    Zapomnij();
    // The clip shape may live in the target layer and be changed there: its
    // copy serves from here on.
    const std::unique_ptr<TGIS_Shape> granica = Kopia(obszar);
    // Both layer and uid are needed to know the clip shape again: one from another layer may have
    // the same uid as an ordinary shape of the target.
    const bool obszarWCelu = obszar->Layer == cel;
    const std::int32_t uidObszaru = obszar->Uid;
    auto toObszar = [&](std::int32_t uid) { return obszarWCelu && uid == uidObszaru; };

    if (wyczyscCel)
        for (const std::int32_t uid : Uidy(cel))
            if (!toObszar(uid))
                cel->DeleteShape(uid);

    auto dodaj = [&](TGIS_Shape* s, const Variant& etykieta) {
        if (s->IsEmpty || s->GetNumParts() < 1 || s->GetPartSize(0) < 1)
            return;
        const TGIS_Point p = s->GetPoint(0, 0);
        // The result is ignored on purpose of the loop: a refused site is passed over and the rest
        // go on.
        DodajMiejsce(etykieta.AsString(), p.X, p.Y);
    };
    // Listed shapes are taken without a test of extent or label; only the search by extent skips
    // blank labels.
    if (uidy) {
        for (int i = 0; i < uidy->GetCount(); ++i)
            if (TGIS_Shape* s = Obiekt(zrodlo, uidy->Get(i)))
                dodaj(s, s->GetField(poleEtykiety));
    } else {
        for (TGIS_Shape* s = zrodlo->FindFirst(granica->GetExtent()); s; s = zrodlo->FindNext()) {
            const Variant etykieta = s->GetFieldEx(poleEtykiety);
            if (etykieta.IsNull() || etykieta.IsEmpty() || etykieta.AsString().empty())
                continue;
            dodaj(s, etykieta);
        }
    }
    UstawObszar(granica->GetExtent());
    WyznaczKomorki();

    const int n = LiczbaPunktow();
    // Stays -1 when there are no sites; the clipping below then falls back on `granica`.
    std::int32_t uidKopii = -1;
    if (n > 0)
        uidKopii = cel->AddShape(granica.get(), false)->Uid;

    TTopologia topologia;
    const std::vector<int> kolejnosc = KolejnoscEtykiet();
    TIntList zebrane;
    for (std::size_t k = 0; k < kolejnosc.size(); ++k) {
        const int i = kolejnosc[k];
        if (std::unique_ptr<TGIS_Shape> wielokat = Wielokat(i))
            zebrane.Add(cel->AddShape(wielokat.get(), false)->Uid);
        // Every entry closes its group when the label changes, a skipped
        // cell too: its label's cells are never merged into the next one's.
        const bool koniecGrupy = k + 1 == kolejnosc.size() || Etykieta(kolejnosc[k + 1]) != Etykieta(i);
        // For labels A, A, B the first entry waits, the second unites two cells and the third
        // closes B as the last. A group with no usable cell yields no region.
        if (!koniecGrupy || zebrane.GetCount() == 0)
            continue;
        if (TGIS_Shape* region = topologia.Polacz(zebrane, cel))
            region->SetField(poleCelu, Variant(Etykieta(i)));
        zebrane.Clear();
    }

    const std::unique_ptr<TGIS_Shape> przyciecie =
        uidKopii >= 0 && Obiekt(cel, uidKopii) ? Kopia(Obiekt(cel, uidKopii)) : Kopia(granica.get());
    // This also covers shapes the target held before, even when no site was added. The helper copy
    // is skipped, or it would be clipped and named like a region.
    for (const std::int32_t uid : Uidy(cel)) {
        if (uid == uidKopii || toObszar(uid))
            continue;
        TGIS_Shape* s = Obiekt(cel, uid);
        if (!s)
            continue;
        // The pointer is replaced by the one returned, and the clipping and the choice of part
        // work on that.
        s = s->MakeEditable();
        s->Intersection(przyciecie.get(), false);
        ZostawCzescZNajwiekszaLiczbaPunktow(s, zrodlo);
        if (nazwy)
            nazwy->push_back(s->GetField(poleCelu).AsString());
    }
    if (n > 0) {
        cel->DeleteShape(uidKopii);
        cel->RecalculateExtent();
        // A shape already down to one part returns at once from this second pass.
        for (const std::int32_t uid : Uidy(cel))
            if (!toObszar(uid))
                if (TGIS_Shape* s = Obiekt(cel, uid))
                    ZostawCzescZNajwiekszaLiczbaPunktow(s, zrodlo);
    }
    return true;
}

void TGEVRAVoronoi::ZostawCzescZNajwiekszaLiczbaPunktow(TGIS_Shape* ksztalt, TGIS_LayerVector* warstwaPunktow)
{
    if (!ksztalt || !warstwaPunktow || ksztalt->GetNumParts() < 2)
        return;
    TGIS_Shape* shape = ksztalt->MakeEditable();
    TGIS_Topology topologia;
    // Starting below zero lets the first part that is not empty win even with no points in it. The
    // strict comparison keeps the earlier part on a tie: counts 2, 5, 5 choose part 1.
    int najwiecej = -1;
    std::int32_t wybrana = 0;
    for (std::int32_t part = 0; part < shape->GetNumParts(); ++part) {
        TGIS_ShapePolygon wielokat;
        wielokat.AddPart();
        for (std::int32_t i = 0; i < shape->GetPartSize(part); ++i)
            wielokat.AddPoint(shape->GetPoint(part, i));
        if (wielokat.IsEmpty)
            continue;
        topologia.SetReferenceShape(&wielokat);
        int ile = 0;
        // This restarts the walk of `warstwaPunktow`, so a caller must not be in the middle of its
        // own walk over that layer.
        for (TGIS_Shape* p = warstwaPunktow->FindFirst(wielokat.GetExtent()); p; p = warstwaPunktow->FindNext())
            if (topologia.Intersects(&wielokat, p))
                ++ile;
        // The polygon dies at the end of this pass, so the topology must let go of it first.
        topologia.SetReferenceShape(nullptr);
        if (ile > najwiecej) {
            najwiecej = ile;
            wybrana = part;
        }
    }
    // The chosen points are copied out before Reset, which discards the parts they are read from.
    std::vector<TGIS_Point> punkty;
    for (std::int32_t i = 0; i < shape->GetPartSize(wybrana); ++i)
        punkty.push_back(shape->GetPoint(wybrana, i));
    shape->Reset();
    shape->AddPart();
    for (const TGIS_Point& p : punkty)
        shape->AddPoint(p);
}

bool TGEVRAVoronoi::WyznaczObszarySiatki(const TSiatka& siatka, std::vector<std::unique_ptr<TGIS_Shape>>& wynik,
                                         const TGIS_Extent& obszar)
{
    Zapomnij();
    for (const auto& kolumna : siatka)
        for (const TKomorkaSiatki& komorka : kolumna)
            if (komorka.KomorkaGraniczna)
                for (const TPunktSiatki* p : komorka.Punkty)
                    if (p)
                        DodajMiejsce(p->Etykieta, p->X, p->Y);
    UstawObszar(obszar);
    WyznaczKomorki();

    const std::vector<int> kolejnosc = KolejnoscEtykiet();
    std::vector<std::unique_ptr<TGIS_Shape>> robocze;
    TGIS_Topology topologia;
    for (std::size_t k = 0; k < kolejnosc.size(); ++k) {
        const int i = kolejnosc[k];
        if (std::unique_ptr<TGIS_Shape> wielokat = Wielokat(i))
            robocze.push_back(std::move(wielokat));
        const bool koniecGrupy = k + 1 == kolejnosc.size() || Etykieta(kolejnosc[k + 1]) != Etykieta(i);
        if (!koniecGrupy || robocze.empty())
            continue;
        // The list only borrows the cells; `robocze` owns them and must stay filled until the
        // union is done.
        std::vector<TGIS_Shape*> lista;
        for (const auto& w : robocze)
            lista.push_back(w.get());
        if (std::unique_ptr<TGIS_Shape> region = topologia.UnionShapeList(lista))
            wynik.push_back(std::move(region));
        robocze.clear();
    }
    return true;
}
