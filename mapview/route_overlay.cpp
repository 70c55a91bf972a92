/*
 * Draws the routes over the map: bands with coloured edges, numbered pins, routes with captions
 * and their legend. Rysuj empties the node table, clips each route to the visible extent, puts the
 * pixels into the table, has the offsets computed and then paints bands, pins and captioned routes
 * in that order. Changes to the routes or the legend raise wersja_. The painter of the last Rysuj
 * is kept in malarz_, through which Odswiez asks for a repaint.
 */
#include "mapview/route_overlay.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <unordered_map>

#include "mapview/overlay_painter.h"
#include "model/base/int_lists.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

namespace {

bool Skonczony(const TGIS_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// The borders count as inside; a coordinate that is not a number fails the test.
bool WZasiegu(const TGIS_Point& p, const TGIS_Extent& e)
{
    return p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax;
}

QPoint NaEkran(TGIS_Viewer& viewer, const TGIS_Point& p)
{
    const TPoint s = viewer.MapToScreen(p);
    return QPoint(s.X, s.Y);
}

// The vertices of a part that are numbers; the others are left out.
std::vector<TGIS_Point> PunktyCzesci(const TGIS_Shape& ksztalt, int czesc)
{
    std::vector<TGIS_Point> punkty;
    if (czesc >= ksztalt.GetNumParts())
        return punkty;
    // A negative size would become a huge unsigned one, hence the floor of 0. When a vertex is
    // left out below, callers join its neighbours by a straight segment.
    punkty.reserve(static_cast<std::size_t>(std::max(ksztalt.GetPartSize(czesc), 0)));
    ksztalt.ForEachPartPoint(czesc, [&](double x, double y) {
        if (std::isfinite(x) && std::isfinite(y))
            punkty.push_back({x, y});
    });
    return punkty;
}

// The pixels with pins on them and the routes that put a pin there.
class TWidocznePunktyTypuObiekt {
public:
    // Registers the route at the pixel; answers how many distinct routes
    // have a pin there now.
    int Zarejestruj(QPoint p, int nrTrasy)
    {
        // The casts to 32 bits keep the sign of a negative y from spilling into the half that
        // holds x.
        UIntList::TIntList& trasy = punkty_[(std::uint64_t(std::uint32_t(p.x())) << 32) | std::uint32_t(p.y())];
        // A route returning to a pixel is not counted again: routes 0, 1 and 0 at one pixel answer
        // 1, 2 and 2.
        if (trasy.IndexOf(nrTrasy) < 0)
            trasy.Add(nrTrasy);
        return trasy.GetCount();
    }

private:
    std::unordered_map<std::uint64_t, UIntList::TIntList> punkty_;
};

QPointF F(QPoint p) { return QPointF(p); }

} // namespace

TParametryWizualizacjiTras::TParametryWizualizacjiTras() = default;
TParametryWizualizacjiTras::~TParametryWizualizacjiTras() = default;

bool PrzytnijOdcinek(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Extent& e, TGIS_Point& pa, TGIS_Point& pb)
{
    // The extent is convex, so two ends inside mean the whole segment is; it comes back exactly,
    // without rounding.
    if (WZasiegu(a, e) && WZasiegu(b, e)) {
        pa = a;
        pb = b;
        return true;
    }
    // Liang and Barsky: the parameters of the entry and the exit along the
    // segment.
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.X - e.XMin, e.XMax - a.X, a.Y - e.YMin, e.YMax - a.Y};
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // A negative p means the segment enters across this border, a positive one that it leaves.
        // In an extent of 0 to 10, from (-5, 5) to (15, 5), the left border gives -5 / -20 = 0.25
        // and the right one 15 / 20 = 0.75, so the result runs from (0, 5) to (10, 5).
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Equal parameters, a touch at a single point, pass here and are rejected by the border test.
    // On false pa and pb may be unset, so callers read them only on true.
    if (!(t0 <= t1))
        return false;
    pa = t0 == 0 ? a : TGIS_Point{a.X + t0 * dx, a.Y + t0 * dy};
    pb = t1 == 1 ? b : TGIS_Point{a.X + t1 * dx, a.Y + t1 * dy};
    // What runs along the border of the extent, or only touches it, is not
    // inside it.
    const double mx = (pa.X + pb.X) / 2, my = (pa.Y + pb.Y) / 2;
    // The midpoint is enough to test: it can lie on a border only if the whole clipped piece does.
    const auto naBrzegu = [](double v, double brzeg) { return std::fabs(v - brzeg) <= 1e-30; };
    return !(naBrzegu(mx, e.XMin) || naBrzegu(mx, e.XMax) || naBrzegu(my, e.YMin) || naBrzegu(my, e.YMax));
}

// The top left corner of a 20 by 20 box. Positions fill rows upwards: one box, then two side by
// side, then three, with everything past 5 sharing the last place. For a stop at (100, 100),
// position 2 gives (75, 60).
QPoint NaroznikPinezki(QPoint stop, int pozycja)
{
    const int x = stop.x(), y = stop.y();
    switch (pozycja) {
    case 1: return QPoint(x - 10, y - 25);
    case 2: return QPoint(x - 25, y - 40);
    case 3: return QPoint(x + 5, y - 40);
    case 4: return QPoint(x - 10, y - 60);
    case 5: return QPoint(x - 30, y - 60);
    default: return QPoint(x + 10, y - 60);
    }
}

void RysujPinezke(TRysowanieGDIPlus& malarz, QPoint stop, TColor kolor, int pozycja, const QString& tekst)
{
    TStylRysowania styl;
    malarz.PobierzStyl(styl);
    const QColor barwa = QColor::fromRgba(TRysowanieGDIPlus::Kolor(kolor));
    malarz.UstawStyl({barwa.rgba(), 2.0f, QColor(Qt::white).rgba()});
    // Only the lowest box has a pointer down to the stop. It is drawn before the box, which covers
    // its top 5 pixels, and the fill goes back to white for that box.
    if (pozycja == 1) {
        const QPointF grot[] = {F(stop), QPointF(stop.x() - 5, stop.y() - 10), QPointF(stop.x() + 5, stop.y() - 10)};
        malarz.KolorWypelnienia() = barwa;
        malarz.WypelnijWielokat(grot, 3);
        malarz.RysujWielokat(grot, 3);
        malarz.KolorWypelnienia() = QColor(Qt::white);
    }
    const QRectF pudelko(F(NaroznikPinezki(stop, pozycja)), QSizeF(20, 20));
    malarz.WypelnijProstokat(pudelko);
    malarz.RysujProstokat(pudelko);
    if (!tekst.isEmpty()) {
        // The font is kept apart from the saved style and so is put back separately.
        const QFont czcionka = malarz.Czcionka();
        malarz.Czcionka() = malarz.CzcionkaPunktowa(9, true);
        malarz.FormatTekstu() = Qt::AlignHCenter | Qt::AlignVCenter;
        malarz.RysujTekst(tekst, pudelko, barwa);
        malarz.Czcionka() = czcionka;
    }
    malarz.UstawStyl(styl);
}

TWizualizacjaTrasy::TWizualizacjaTrasy() = default;
TWizualizacjaTrasy::~TWizualizacjaTrasy() = default;

// Ownership moves only on success: when the slot is empty or the list is full, the caller still
// holds its route. Nothing is repainted here; that is left to Odswiez.
bool TWizualizacjaTrasy::DodajTrase(std::unique_ptr<TParametryWizualizacjiTras>& trasa)
{
    if (!trasa || static_cast<int>(trasy_.size()) >= kNajwiecejTras)
        return false;
    trasy_.push_back(std::move(trasa));
    ++wersja_;
    return true;
}

// Unlike DodajTrase this sets no limit, and an empty pointer is ignored.
void TWizualizacjaTrasy::DodajTraseZOpisem(std::unique_ptr<TParametryWizualizacjiTras> trasa)
{
    if (!trasa)
        return;
    trasyZOpisem_.push_back(std::move(trasa));
    ++wersja_;
}

void TWizualizacjaTrasy::Odswiez() const
{
    if (malarz_)
        malarz_->OdswiezKontrolke();
}

void TWizualizacjaTrasy::UsunTrasy(bool odswiez)
{
    trasy_.clear();
    ++wersja_;
    if (odswiez)
        Odswiez();
}

void TWizualizacjaTrasy::UsunTrasyZOpisem(bool odswiez)
{
    trasyZOpisem_.clear();
    ++wersja_;
    if (odswiez)
        Odswiez();
}

void TWizualizacjaTrasy::UstawLegende(bool pokaz)
{
    legenda_ = pokaz;
    ++wersja_;
    Odswiez();
}

void TWizualizacjaTrasy::ZbudujPunktyWidoczne(TGIS_Viewer& viewer, TParametryWizualizacjiTras& trasa) const
{
    TSekwencjaPunktowWidocznych& sekwencja = trasa.PunktyWidoczne;
    sekwencja.Wyczysc();
    if (!trasa.Trasa)
        return;
    // Part 1 of the shape is the road; part 0 holds the stops, which RysujPinezki reads.
    const std::vector<TGIS_Point> droga = PunktyCzesci(*trasa.Trasa, 1);
    const TGIS_Extent zasieg = viewer.GetVisibleExtent();
    bool bylWidoczny = false;
    QPoint koniec;
    for (std::size_t i = 0; i + 1 < droga.size(); ++i) {
        TGIS_Point pa, pb;
        if (!PrzytnijOdcinek(droga[i], droga[i + 1], zasieg, pa, pb)) {
            sekwencja.DodajPrzerwe();
            continue;
        }
        const QPoint s = NaEkran(viewer, pa);
        // A segment starting on the pixel where the last visible one ended adds only its end, so
        // (0, 0)-(10, 0) and (10, 0)-(10, 10) give three pixels in one run. Two breaks in a row
        // can occur and act as one in DodajTrase.
        if (i == 0) {
            sekwencja.Dodaj(s);
        } else if (!bylWidoczny || s != koniec) {
            sekwencja.DodajPrzerwe();
            sekwencja.Dodaj(s);
        }
        koniec = NaEkran(viewer, pb);
        sekwencja.Dodaj(koniec);
        bylWidoczny = true;
    }
}

// Calls krok for each forward segment that has a passage at both ends: p at its start node w, n at
// its end node m. The partner is found by its link back to p, since several routes may pass m.
void TWizualizacjaTrasy::PrzejdzOdcinki(const std::function<void(int w, const TParaOdcinkowDrogiWWezle& p, int m,
                                                                 const TParaOdcinkowDrogiWWezle& n)>& krok) const
{
    for (int w = 0; w < wezly_.LiczbaWezlow(); ++w) {
        for (int q = wezly_.Wezel(w).PierwszaPara; q >= 0; q = wezly_.Para(q).Nastepna) {
            const TParaOdcinkowDrogiWWezle& p = wezly_.Para(q);
            if (p.OdcinekWprzod < 0)
                continue;
            const int m = wezly_.Odcinek(p.OdcinekWprzod).WezelKoncowy;
            const int nastepna = wezly_.NastepnikWWezle(m, q);
            if (nastepna >= 0)
                krok(w, p, m, wezly_.Para(nastepna));
        }
    }
}

void TWizualizacjaTrasy::RysujPasy(TRysowanieGDIPlus& malarz)
{
    TStylRysowania styl;
    malarz.PobierzStyl(styl);
    // Every band first, white over white, then every edge over them.
    PrzejdzOdcinki([&](int, const TParaOdcinkowDrogiWWezle& p, int, const TParaOdcinkowDrogiWWezle& n) {
        // The corners go round the band, out along one side and back along the other; swapping the
        // last two would cross it.
        const QPointF pas[] = {F(p.Punkt[2]), F(p.Punkt[3]), F(n.Punkt[1]), F(n.Punkt[0])};
        malarz.WypelnijWielokat(pas, 4);
        malarz.RysujWielokat(pas, 4);
    });
    PrzejdzOdcinki([&](int w, const TParaOdcinkowDrogiWWezle& p, int m, const TParaOdcinkowDrogiWWezle& n) {
        malarz.UstawStyl({TRysowanieGDIPlus::Kolor(trasy_[p.NrTrasy]->Kolor), 2.0f, styl.KolorWypelnienia});
        // Strona picks the edge, and the rules in TWezlyTras::Para put it on the route's own side.
        // On a level road at y = 100 with routes 0 and 1 both running right, the edges lie at 97
        // and 103; with three routes at 95, 100 and 105.
        const bool strona = wezly_.Strona(w, p.OdcinekWprzod);
        const QPoint koniec = strona ? n.Punkt[0] : n.Punkt[1];
        malarz.RysujLinie(F(strona ? p.Punkt[2] : p.Punkt[3]), F(koniec));
        // Joins this edge to the start of the next one, which may be offset differently where the
        // number of routes on the road changes.
        if (n.OdcinekWprzod >= 0)
            malarz.RysujLinie(F(koniec), F(wezly_.Strona(m, n.OdcinekWprzod) ? n.Punkt[2] : n.Punkt[3]));
        // A road of one route has both its edges.
        if (wezly_.LiczbaTras(w, m) == 1)
            malarz.RysujLinie(F(strona ? p.Punkt[3] : p.Punkt[2]), F(strona ? n.Punkt[1] : n.Punkt[0]));
    });
    malarz.UstawStyl(styl);
}

void TWizualizacjaTrasy::RysujPinezki(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer,
                                      const std::vector<std::unique_ptr<TParametryWizualizacjiTras>>& trasy,
                                      int ile) const
{
    // The register lasts for one call, so pins of the main routes and of the captioned ones are
    // stacked independently.
    TWidocznePunktyTypuObiekt rejestr;
    const TGIS_Extent zasieg = viewer.GetVisibleExtent();
    for (int k = 0; k < ile; ++k) {
        const TParametryWizualizacjiTras& trasa = *trasy[k];
        if (!trasa.Trasa || trasa.Trasa->GetNumParts() < 1)
            continue;
        const int przystanki = trasa.Trasa->GetPartSize(0);
        for (int i = 0; i < przystanki; ++i) {
            const TGIS_Point p = trasa.Trasa->GetPoint(0, i);
            if (!Skonczony(p) || !WZasiegu(p, zasieg))
                continue;
            const QPoint s = NaEkran(viewer, p);
            // The label is the stop's index within the part, starting at 0, so stops out of view
            // do not renumber the rest. The number of routes at the pixel becomes the box's
            // position.
            RysujPinezke(malarz, s, trasa.Kolor, rejestr.Zarejestruj(s, k), QString::number(i));
        }
    }
}

void TWizualizacjaTrasy::RysujTrasyZOpisem(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer) const
{
    TStylRysowania styl;
    malarz.PobierzStyl(styl);
    const TGIS_Extent zasieg = viewer.GetVisibleExtent();
    for (const std::unique_ptr<TParametryWizualizacjiTras>& trasa : trasyZOpisem_) {
        const QRgb kolor = TRysowanieGDIPlus::Kolor(trasa->Kolor);
        malarz.UstawStyl({kolor, static_cast<float>(std::max(trasa->Wartosc, 1)), kolor});
        if (!trasa->Trasa)
            continue;
        const std::vector<TGIS_Point> droga = PunktyCzesci(*trasa->Trasa, 1);
        for (std::size_t i = 0; i + 1 < droga.size(); ++i) {
            TGIS_Point pa, pb;
            if (PrzytnijOdcinek(droga[i], droga[i + 1], zasieg, pa, pb))
                malarz.RysujLinie(F(NaEkran(viewer, pa)), F(NaEkran(viewer, pb)));
        }
    }
    // Pins come after all the lines, so that no later route's line runs over them.
    RysujPinezki(malarz, viewer, trasyZOpisem_, static_cast<int>(trasyZOpisem_.size()));
    if (legenda_)
        RysujLegende(malarz, viewer);
    malarz.UstawStyl(styl);
}

void TWizualizacjaTrasy::RysujLegende(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer) const
{
    // The legend keeps its place on the page: a print or an export painted
    // in tiles shifts it with the page.
    const TPoint przesuniecie = viewer.PageOffset();
    const QPointF o(przesuniecie.X, przesuniecie.Y);
    // The pen is changed without being restored here; RysujTrasyZOpisem puts its saved style back
    // afterwards.
    malarz.Pioro().setWidthF(5.0);
    const int ile = static_cast<int>(trasyZOpisem_.size());
    for (int n = 1; n <= ile; ++n) {
        const TParametryWizualizacjiTras& trasa = *trasyZOpisem_[ile - n];
        // Rows are counted from the bottom, 15 pixels apart: n = 1 gives kLegendaDol - 10 and n =
        // 2 gives kLegendaDol - 25. As n = 1 is the last route, the legend reads downwards in the
        // order of adding.
        const int y = kLegendaGora + (kLegendaDol - kLegendaGora) - (15 * n - 5);
        malarz.Pioro().setColor(QColor::fromRgba(TRysowanieGDIPlus::Kolor(trasa.Kolor)));
        // Captions stand on their rows' tops, in the fill brush's colour.
        malarz.FormatTekstu() = Qt::AlignLeft | Qt::AlignTop;
        malarz.RysujTekst(QString::fromStdString(trasa.Opis), QRectF(o + QPointF(770, y), QSizeF(200, y + 10)),
                          malarz.KolorWypelnienia());
        malarz.RysujLinie(o + QPointF(kLegendaLewa, y + 6), o + QPointF(kLegendaLewa + 40, y + 6));
    }
}

void TWizualizacjaTrasy::Rysuj(TRysowanieGDIPlus* malarz)
{
    // Emptied before the early return as well, so no nodes of an earlier painting remain when
    // there is nothing to draw.
    wezly_.Wyczysc();
    malarz_ = malarz;
    if (!malarz || (trasy_.empty() && trasyZOpisem_.empty()))
        return;
    malarz->Przebieg([&](TGIS_Viewer& viewer) {
        const int ile = std::min(static_cast<int>(trasy_.size()), kNajwiecejTras);
        for (int k = 0; k < ile; ++k)
            ZbudujPunktyWidoczne(viewer, *trasy_[k]);
        // The route's index in trasy_ serves as its number in the table; RysujPasy uses it to look
        // up the colour.
        for (int k = 0; k < ile; ++k)
            wezly_.DodajTrase(trasy_[k]->PunktyWidoczne, k);
        wezly_.WyznaczPunktyPrzesuniecia();
        RysujPasy(*malarz);
        RysujPinezki(*malarz, viewer, trasy_, ile);
        RysujTrasyZOpisem(*malarz, viewer);
    });
}
