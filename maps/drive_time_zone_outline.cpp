/*
 * Draws the outline of the area that can be reached from a point over a road network within a
 * given distance or time. A cached road graph is given the zone's costs and searched from the
 * start. The reached links then become a shape: either the union of buffers around the roads, or a
 * Voronoi division of reached and unreached road vertices, clipped to the hull of the reached
 * points. Zones share the graph as long as the road layer is unchanged, so costs must be set
 * before each search. Layers in degrees are drawn in a metre plane and converted back last.
 */
#include "maps/drive_time_zone_outline.h"

#include "maps/convex_hull.h"
#include "maps/network_ground.h"
#include "maps/road_network.h"
#include "maps/voronoi_regions.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

#include <algorithm>
#include <cmath>
#include <ctime>

// ---------------------------------------------------------------- network

TSiecDrogStref::TSiecDrogStref() = default;
TSiecDrogStref::~TSiecDrogStref() = default;

// A reference handed out by Siec ends here with the graph; the next request finds siec_ empty and
// builds a new one.
void TSiecDrogStref::Zwolnij()
{
    siec_.reset();
    tozsamosc_ = 0;
    licznikZmian_ = 0;
    klucz_.reset();
}

// The layer is recognised by its identity, so it must still exist at the call. Null, or a layer
// the graph was not built from, changes nothing.
void TSiecDrogStref::ZapomnijWarstwe(const TGIS_LayerVector* drogi)
{
    if (siec_ && drogi && drogi->Identity() == tozsamosc_)
        Zwolnij();
}

TGIS_ShortestPath& TSiecDrogStref::Siec(TGIS_LayerVector* drogi, const TKoszt& koszt, const TAkceptacja& akceptacja)
{
    return Przygotuj(drogi, koszt, akceptacja, nullptr);
}

// Equal keys must mean equal costs, since a matching key skips the weighing.
TGIS_ShortestPath& TSiecDrogStref::Siec(TGIS_LayerVector* drogi, const TKoszt& koszt, const TAkceptacja& akceptacja,
                                        const std::string& kluczKosztow)
{
    return Przygotuj(drogi, koszt, akceptacja, &kluczKosztow);
}

// Three zones with keys A, A and B on an unchanged layer: the first builds the graph, the second
// uses it as it stands, the third weighs the links again. That counts as one build and one
// weighing.
TGIS_ShortestPath& TSiecDrogStref::Przygotuj(TGIS_LayerVector* drogi, const TKoszt& koszt,
                                             const TAkceptacja& akceptacja, const std::string* kluczKosztow)
{
    auto naKoszt = [koszt](TGIS_ShortestPath*, TGIS_Shape* s, double& f, double& r) { koszt(s, f, r); };
    auto naAkceptacje = [akceptacja](TGIS_ShortestPath*, TGIS_Shape* s, bool& a) { akceptacja(s, a); };
    // A null layer does not pass as current, so it leads to a build each time.
    const bool aktualna = siec_ && drogi && tozsamosc_ == drogi->Identity() && licznikZmian_ == drogi->ChangeCounter();
    // The zone being computed weighs the roads, whichever built the graph:
    // the pieces of split roads are weighed by it too.
    if (!aktualna) {
        siec_ = std::make_unique<TGIS_ShortestPath>();
        // Set before LoadNetwork, so that the links are built with this zone's costs.
        siec_->OnLinkCost = naKoszt;
        siec_->OnLinkAccept = naAkceptacje;
        siec_->LoadNetwork(drogi);
        tozsamosc_ = drogi ? drogi->Identity() : 0;
        licznikZmian_ = drogi ? drogi->ChangeCounter() : 0;
        klucz_.reset();
        ++budowy_;
    } else {
        // The handlers left by an earlier Obrys refer to that call's zone, so a reused graph needs
        // them replaced as well.
        siec_->OnLinkCost = naKoszt;
        siec_->OnLinkAccept = naAkceptacje;
    }
    if (!kluczKosztow) {
        // Costs that may change from one weighing to the next.
        siec_->OnSearchLinkCost = naKoszt;
        // With the key forgotten, the next keyed request weighs the links anew.
        klucz_.reset();
        return *siec_;
    }
    siec_->OnSearchLinkCost = nullptr;
    if (klucz_ != *kluczKosztow) {
        // Built by this zone the roads hold its costs already; otherwise
        // they hold another zone's, or the lengths a slow walk left.
        if (aktualna) {
            siec_->ReweighLinks();
            ++wazenia_;
        }
        klucz_ = *kluczKosztow;
    }
    return *siec_;
}

// ---------------------------------------------------------------- outlines

namespace {

double Szerokosc(const TParametryObrysu& p, double odleglosc)
{
    // The width follows what is left of the zone at the link. By distance, with Rozmiar 5000, a
    // link at 3000 gets 2000 * 0.1 = 200; one at 4500 would get 50 and is raised to 80. By time,
    // 360 left gives 400.
    const double f = p.WgOdleglosci ? 0.1 : 1.1111111111111111;
    return std::max(80.0, (p.Rozmiar - odleglosc) * f);
}

std::unique_ptr<TGIS_Shape> Prostokat(const TGIS_Extent& e)
{
    // The first corner comes again at the end to close the ring.
    auto p = std::make_unique<TGIS_ShapePolygon>();
    p->AddPart();
    for (const TGIS_Point& v : {GisPoint(e.XMin, e.YMin), GisPoint(e.XMin, e.YMax), GisPoint(e.XMax, e.YMax),
                                GisPoint(e.XMax, e.YMin), GisPoint(e.XMin, e.YMin)})
        p->AddPoint(v);
    return p;
}

// Round half to even, as the grid's cell numbers take it.
int64_t Zaokraglij(double x) { return int64_t(std::nearbyint(x)); }

} // namespace

// Joins a buffer around each reached road, wider near the start than towards the limit. With a
// frame the result lies in the frame's plane, and the caller converts it back. Null when no road
// gave a buffer.
std::unique_ptr<TGIS_Shape> ObrysDokladny(TGIS_LayerVector* drogi, const TLinkOdlegloscList& odcinki,
                                          const TParametryObrysu& parametry, const TGIS_GroundFrame* uklad)
{
    TGIS_Topology topologia;
    std::vector<std::unique_ptr<TGIS_Shape>> bufory;
    for (int i = 0; i < odcinki.GetCount(); ++i) {
        const TLinkOdleglosc* o = odcinki.Pobierz(i);
        TGIS_Shape* droga = drogi->GetShape(o->Uid);
        if (!droga)
            continue;
        // A detached copy: the engine's pieces would otherwise count as
        // changes of the user's road layer and mark it modified.
        std::unique_ptr<TGIS_Shape> kopia;
        if (uklad)
            kopia = uklad->Forward(*droga);
        else {
            kopia = droga->CreateCopy();
            kopia->Layer = nullptr;
        }
        if (std::unique_ptr<TGIS_Shape> b =
                topologia.BufferShape(kopia.get(), 2, Szerokosc(parametry, o->Distance), false))
            bufory.push_back(std::move(b));
    }
    if (bufory.empty())
        return nullptr;
    // The union takes bare pointers; bufory owns the shapes and must outlive the call.
    std::vector<TGIS_Shape*> lista;
    for (const auto& b : bufory)
        lista.push_back(b.get());
    return topologia.UnionShapeList(lista);
}

// Puts the vertices of reached and unreached roads in a grid, marks the cells along the border
// between them and lets the Voronoi step draw the area. zakres is in the drawing plane and comes
// back widened, given or not, and the caller may clip by it. Null when there is nothing to draw.
std::unique_ptr<TGIS_Shape> StrefaZSiatki(TGIS_LayerVector* drogi, const TLinkOdlegloscList& odcinki,
                                          TGIS_Extent& zakres, bool zakresPodany, const TGIS_GroundFrame* uklad)
{
    auto wUkladzie = [uklad](const TGIS_Point& p) { return uklad ? uklad->Forward(p) : p; };
    std::vector<std::unique_ptr<TPunktSiatki>> punkty;
    std::vector<int32_t> osiagniete;
    for (int i = 0; i < odcinki.GetCount(); ++i) {
        const int32_t uid = odcinki.Pobierz(i)->Uid;
        osiagniete.push_back(uid);
        TGIS_Shape* droga = drogi->GetShape(uid);
        if (!droga || droga->GetNumParts() == 0)
            continue;
        // Just the first part of a road gives points, here and for the unreached roads below.
        for (int k = 0; k < droga->GetPartSize(0); ++k) {
            const TGIS_Point p = wUkladzie(droga->GetPoint(0, k));
            punkty.push_back(std::make_unique<TPunktSiatki>(TPunktSiatki{p.X, p.Y, "0Strefa"}));
        }
    }
    std::sort(osiagniete.begin(), osiagniete.end());
    if (!zakresPodany) {
        if (punkty.empty())
            return nullptr;
        zakres = {punkty[0]->X, punkty[0]->Y, punkty[0]->X, punkty[0]->Y};
        for (const auto& p : punkty) {
            zakres.XMin = std::min(zakres.XMin, p->X);
            zakres.YMin = std::min(zakres.YMin, p->Y);
            zakres.XMax = std::max(zakres.XMax, p->X);
            zakres.YMax = std::max(zakres.YMax, p->Y);
        }
    }
    // Min first, then max by the widened width and height.
    zakres.XMin -= (zakres.XMax - zakres.XMin) * 0.1;
    zakres.YMin -= (zakres.YMax - zakres.YMin) * 0.1;
    // XMin has already moved, so the right side grows by more: 0..1000 becomes -100..1110.
    zakres.XMax += (zakres.XMax - zakres.XMin) * 0.1;
    zakres.YMax += (zakres.YMax - zakres.YMin) * 0.1;

    // A width of 1210 gives 1210 / 500 + 1 = 3 columns. komorka rounds the same way, so a point on
    // XMax falls in column 2, the last one.
    const int64_t kolumny = Zaokraglij(zakres.XMax - zakres.XMin) / 500 + 1;
    const int64_t wiersze = Zaokraglij(zakres.YMax - zakres.YMin) / 500 + 1;
    // Tested before the grid is allocated, and in double, because the product of two large counts
    // could overflow int64_t.
    if (!(double(kolumny) * double(wiersze) <= kNajwiecejKomorekSiatki))
        throw Exception("Strefa jest zbyt rozległa: siatka miałaby " + std::to_string(kolumny) + " x " +
                        std::to_string(wiersze) + " komórek");
    const std::vector<TKomorkaSiatki> kolumna(static_cast<size_t>(wiersze));
    TSiatka siatka(static_cast<size_t>(kolumny), kolumna);
    auto wZakresie = [&](double x, double y) {
        return x >= zakres.XMin && x <= zakres.XMax && y >= zakres.YMin && y <= zakres.YMax;
    };
    auto komorka = [&](double x, double y) -> TKomorkaSiatki& {
        return siatka[size_t(Zaokraglij(x - zakres.XMin) / 500)][size_t(Zaokraglij(y - zakres.YMin) / 500)];
    };
    // With a given extent a reached vertex can lie outside it, and komorka would then index past
    // the grid.
    for (const auto& p : punkty)
        if (wZakresie(p->X, p->Y)) {
            TKomorkaSiatki& k = komorka(p->X, p->Y);
            // The cell only refers to the point. punkty holds it by unique_ptr, so the address
            // stays good when the vector grows below.
            k.Punkty.push_back(p.get());
            k.ZawieraPunktyWewnetrzne = true;
        }
    const TGIS_Extent zakresWarstwy = uklad ? uklad->ReverseExtent(zakres) : zakres;
    // The walk stands on the layer's one cursor, so nothing inside the loop may start another walk
    // of drogi.
    for (TGIS_Shape* s = drogi->FindFirst(zakresWarstwy); s; s = drogi->FindNext()) {
        if (std::binary_search(osiagniete.begin(), osiagniete.end(), s->Uid) || s->GetNumParts() == 0)
            continue;
        for (int k = 0; k < s->GetPartSize(0); ++k) {
            const TGIS_Point p = wUkladzie(s->GetPoint(0, k));
            // A road found by the extent can still have vertices beyond it.
            if (!wZakresie(p.X, p.Y))
                continue;
            // Where a reached and an unreached road share a vertex, it is entered twice, once with
            // each label, and its cell holds both kinds.
            punkty.push_back(std::make_unique<TPunktSiatki>(TPunktSiatki{p.X, p.Y, "1PozaStrefa"}));
            TKomorkaSiatki& c = komorka(p.X, p.Y);
            c.Punkty.push_back(punkty.back().get());
            c.ZawieraPunktyZewnetrzne = true;
        }
    }

    // A cell is on the boundary when it holds both kinds, lies on the
    // grid's edge, or the other kind is found around it through empty
    // cells within three steps.
    const int64_t nx = kolumny;
    const int64_t ny = wiersze;
    std::function<bool(int64_t, int64_t, bool, int)> szukaj = [&](int64_t cx, int64_t cy, bool wewnetrzna,
                                                                  int glebokosc) -> bool {
        // Three steps through empty cells count as a find even if the other kind was not met, so a
        // cell beside a wide gap is on the boundary. A cell already stepped through may count
        // again.
        if (glebokosc > 3)
            return true;
        for (int64_t x = std::max<int64_t>(0, cx - 1); x <= std::min(nx - 1, cx + 1); ++x)
            for (int64_t y = std::max<int64_t>(0, cy - 1); y <= std::min(ny - 1, cy + 1); ++y) {
                const TKomorkaSiatki& k = siatka[size_t(x)][size_t(y)];
                if (wewnetrzna ? k.ZawieraPunktyZewnetrzne : k.ZawieraPunktyWewnetrzne)
                    return true;
                if (k.Punkty.empty() && (x != cx || y != cy) && szukaj(x, y, wewnetrzna, glebokosc + 1))
                    return true;
            }
        return false;
    };
    for (int64_t x = 0; x < nx; ++x)
        for (int64_t y = 0; y < ny; ++y) {
            TKomorkaSiatki& k = siatka[size_t(x)][size_t(y)];
            if (k.Punkty.empty())
                continue;
            // The search comes last: by then the cell is known to hold one kind only, so its own
            // points cannot answer for the other kind.
            k.KomorkaGraniczna = (k.ZawieraPunktyWewnetrzne && k.ZawieraPunktyZewnetrzne) || x == 0 || y == 0 ||
                                 x == nx - 1 || y == ny - 1 || szukaj(x, y, k.ZawieraPunktyWewnetrzne, 1);
        }

    TGEVRAVoronoi voronoi(int(punkty.size()));
    std::vector<std::unique_ptr<TGIS_Shape>> obszary;
    voronoi.WyznaczObszarySiatki(siatka, obszary, zakres);
    if (obszary.empty())
        return nullptr;
    // Only the first area is handed out; the others are freed with the list.
    return std::move(obszary.front());
}

std::unique_ptr<TGIS_Shape> WyznaczObrysStrefy(TGIS_ShortestPath& siec, const TGIS_Point& srodek,
                                               const TParametryObrysu& parametry, double* sekundySzukania)
{
    const std::clock_t poczatek = std::clock();
    // Clears what an earlier zone's search left in the shared graph.
    siec.ResetSearch(true, true);
    const double r = siec.AverageLinkLength();
    const T_nodeObject* start = siec.SolveFromPoint(srodek, r);
    if (!start)
        throw Exception("Nie udało się ustalić najbliższego węzła w sieci dróg dla punktu o współrzędnych: x = " +
                        FormatFloatFixed(srodek.X, 2) + ";y = " + FormatFloatFixed(srodek.Y, 2));
    const bool czas = !parametry.WgOdleglosci && parametry.UwzgledniajSkrzyzowania;
    std::vector<std::unique_ptr<TGIS_Point>> punkty;
    TLinkOdlegloscList odcinki;
    siec.CollectReachable(czas, punkty, parametry.Rozmiar, &odcinki);
    // Taken before any drawing, so it covers the search and the collecting alone.
    if (sekundySzukania)
        *sekundySzukania = double(std::clock() - poczatek) / CLOCKS_PER_SEC;
    TGIS_LayerVector* drogi = siec.RoadLayer();
    // Buffers and grid cells are metres: on a layer in degrees the outline
    // is drawn in a plane around the start and brought back.
    TGIS_GroundFrame ramka(siec.Ground(), GisPoint(start->X, start->Y));
    // A null uklad means that the layer's coordinates are used as they are; the steps below all
    // take it that way.
    const TGIS_GroundFrame* uklad = ramka.IsIdentity() ? nullptr : &ramka;
    auto wyjscie = [uklad](std::unique_ptr<TGIS_Shape> obrys) {
        return obrys && uklad ? uklad->Reverse(*obrys) : std::move(obrys);
    };
    if (parametry.Dokladny)
        return wyjscie(ObrysDokladny(drogi, odcinki, parametry, uklad));

    // Moved before the hull is taken, so that hull, grid and clipping share one plane.
    if (uklad)
        for (auto& p : punkty)
            *p = uklad->Forward(*p);
    TConvexHull otoczka;
    otoczka.Wyznacz(punkty);
    TGIS_Topology topologia;
    // Duplicates are gone by now: four points of which two are distinct leave at most two, too few
    // for a polygon. The roads' own vertices then set the extent, and its widened rectangle does
    // the clipping.
    if (punkty.size() < 3) {
        TGIS_Extent zakres;
        std::unique_ptr<TGIS_Shape> siatka = StrefaZSiatki(drogi, odcinki, zakres, false, uklad);
        if (!siatka)
            return nullptr;
        std::unique_ptr<TGIS_Shape> prostokat = Prostokat(zakres);
        return wyjscie(topologia.Intersection(siatka.get(), prostokat.get()));
    }
    auto wielokat = std::make_unique<TGIS_ShapePolygon>();
    wielokat->AddPart();
    for (const auto& p : punkty)
        wielokat->AddPoint(*p);
    wielokat->AddPoint(*punkty.front());
    TGIS_Extent zakres = wielokat->GetExtent();
    // Only zakres is widened, not wielokat. The grid thus takes in unreached roads just beyond the
    // hull, while the intersection cuts the zone back to the hull itself.
    std::unique_ptr<TGIS_Shape> siatka = StrefaZSiatki(drogi, odcinki, zakres, true, uklad);
    if (!siatka)
        return nullptr;
    return wyjscie(topologia.Intersection(siatka.get(), wielokat.get()));
}

// Copies the zone's settings, has the shared graph weighed for them and draws the outline.
// KluczKosztow must differ whenever KosztOdcinka would give other costs, or the weights of an
// earlier zone stay in use.
std::unique_ptr<TGIS_Shape> TObrysyStrefSieci::Obrys(TStrefaDojazduItems& strefa, TGIS_LayerVector* drogi,
                                                     const TGIS_Point& srodek)
{
    // The zone's costs hang only on the road's values and the zone's
    // settings: the roads are weighed once per setting.
    TGIS_ShortestPath& siec = siec_.Siec(
        drogi, [&strefa](TGIS_Shape* s, double& f, double& r) { strefa.KosztOdcinka(s, f, r); },
        [&strefa](TGIS_Shape* s, bool& a) { strefa.AkceptujOdcinek(s, a); }, strefa.KluczKosztow());
    TParametryObrysu p;
    p.Rozmiar = strefa.Rozmiar;
    p.WgOdleglosci = strefa.StrefaWyznaczanaWgOdleglosci;
    p.UwzgledniajSkrzyzowania = strefa.UwzgledniajSkrzyzowania;
    p.Dokladny = strefa.StrefaDokladna;
    double sekundy = 0;
    std::unique_ptr<TGIS_Shape> obrys = WyznaczObrysStrefy(siec, srodek, p, &sekundy);
    // Counted once the outline is back: a search that throws leaves the totals alone, while a null
    // outline still counts.
    ++szukania_.Liczba;
    szukania_.Kompaktowe += siec.LastSearchCompact() ? 1 : 0;
    szukania_.Sekundy += sekundy;
    return obrys;
}
