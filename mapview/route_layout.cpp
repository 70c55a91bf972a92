/*
 * Turns the visible pixels of the routes into a table of nodes, passages and segments, and works
 * out the offset points from which bands and edges are drawn. DodajTrase feeds one route at a time
 * through Dodaj, which links each passage to the one before it. WyznaczPunktyPrzesuniecia has to
 * run after all routes are in, because the offsets depend on which routes share a piece of road.
 * Links are indexes, so they survive the growth of the vectors.
 */
#include "mapview/route_layout.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

QPoint TSekwencjaPunktowWidocznych::Punkt(int i) const
{
    if (i < 0 || i >= Liczba())
        return QPoint(0, 0);
    return QPoint(punkty_[i].X, punkty_[i].Y);
}

bool TSekwencjaPunktowWidocznych::Przerwa(int i) const { return i >= 0 && i < Liczba() && punkty_[i].Przerwa != 0; }

void TWezlyTras::Wyczysc()
{
    wezly_.clear();
    pary_.clear();
    odcinki_.clear();
    indeks_.clear();
}

int TWezlyTras::Znajdz(QPoint p) const
{
    const auto it = indeks_.find(Klucz(p));
    return it == indeks_.end() ? -1 : it->second;
}

int TWezlyTras::NowyOdcinek(std::int32_t nrTrasy, int poczatek, int koniec)
{
    odcinki_.push_back({kKatNieznany, nrTrasy, poczatek, koniec});
    return static_cast<int>(odcinki_.size()) - 1;
}

// Finds or creates the node at the pixel, picks a passage there by tryb and attaches the given
// segments; a negative wstecz or wprzod means none. Each segment starts at its own node, so the
// road from A to B is stored twice: forward at A and back at B.
int TWezlyTras::Dodaj(QPoint p, int wstecz, TTrybDodania tryb, std::int32_t nrTrasy, int wprzod)
{
    const auto nowaPara = [this](int wezel) {
        pary_.emplace_back();
        const int para = static_cast<int>(pary_.size()) - 1;
        TWezelTras& w = wezly_[wezel];
        if (w.OstatniaPara >= 0)
            pary_[w.OstatniaPara].Nastepna = para;
        else
            w.PierwszaPara = para;
        w.OstatniaPara = para;
        return para;
    };
    int wezel;
    int para = -1;
    // The index given to a new node is the table's size before the push, so the push has to follow
    // at once.
    const auto [it, nowy] = indeks_.try_emplace(Klucz(p), static_cast<int>(wezly_.size()));
    if (nowy) {
        wezly_.push_back({p, -1, -1});
        wezel = it->second;
        para = nowaPara(wezel);
    } else {
        wezel = it->second;
        switch (tryb) {
        case tdNowaPara: para = nowaPara(wezel); break;
        case tdOstatniaPara: para = wezly_[wezel].OstatniaPara; break;
        // A route that ends where it began reuses its first passage there: for A, B, C, A the
        // passage at A gains a segment back to C beside its segment forward to B.
        case tdZamkniecie:
            for (int q = wezly_[wezel].PierwszaPara; q >= 0; q = pary_[q].Nastepna)
                if (pary_[q].NrTrasy == nrTrasy) {
                    para = q;
                    break;
                }
            if (para < 0)
                para = nowaPara(wezel);
            break;
        }
    }
    pary_[para].NrTrasy = nrTrasy;
    if (wstecz >= 0) {
        if (pary_[para].OdcinekWstecz < 0)
            pary_[para].OdcinekWstecz = NowyOdcinek(nrTrasy, wezel, wstecz);
        else
            odcinki_[pary_[para].OdcinekWstecz].WezelKoncowy = wstecz;
        // The last passage of the preceding node is this route's latest one, because routes are
        // added one after another.
        pary_[para].Poprzednia = wezly_[wstecz].OstatniaPara;
    }
    if (wprzod >= 0) {
        if (pary_[para].OdcinekWprzod < 0)
            pary_[para].OdcinekWprzod = NowyOdcinek(nrTrasy, wezel, wprzod);
        else
            odcinki_[pary_[para].OdcinekWprzod].WezelKoncowy = wprzod;
    }
    return wezel;
}

void TWezlyTras::DodajTrase(const TSekwencjaPunktowWidocznych& punkty, std::int32_t nrTrasy)
{
    const int n = punkty.Liczba();
    int poprzedni = -1;
    QPoint ostatni;
    for (int j = 0; j < n; ++j) {
        if (punkty.Przerwa(j)) {
            // A break is a point handled too: whatever comes after it starts
            // the route again.
            poprzedni = -1;
            ostatni = QPoint(-1, -1);
            continue;
        }
        const QPoint p = punkty.Punkt(j);
        // The first point is let through because ostatni starts as (0, 0), which may be a real
        // pixel. Repeats are skipped, since a segment of no length has no direction.
        if (j == 0 || p != ostatni) {
            TTrybDodania tryb = tdNowaPara;
            if (j == n - 1 && j > 0 && !punkty.Przerwa(0) && p == punkty.Punkt(0))
                tryb = tdZamkniecie;
            const int wezel = Dodaj(p, poprzedni, tryb, nrTrasy, -1);
            if (poprzedni >= 0)
                Dodaj(wezly_[poprzedni].Punkt, -1, tdOstatniaPara, nrTrasy, wezel);
            poprzedni = wezel;
        }
        ostatni = p;
    }
}

double TWezlyTras::Kat(int odcinek)
{
    TOdcinekTras& s = odcinki_[odcinek];
    if (s.Kat != kKatNieznany)
        return s.Kat;
    const QPoint a = wezly_[s.WezelPoczatkowy].Punkt;
    const QPoint b = wezly_[s.WezelKoncowy].Punkt;
    double kat;
    if (a.y() != b.y()) {
        // From (0, 0) to (10, -10), up and right, atan(-1) + pi/2 gives pi/4. To (10, 10), down
        // and right, atan(1) - pi/2 is negative and becomes 7pi/4 below.
        kat = std::atan(double(a.x() - b.x()) / double(a.y() - b.y()));
        kat = b.y() > a.y() ? kat - kPi / 2 : kat + kPi / 2;
    } else {
        kat = a.x() < b.x() ? 0 : kPi;
    }
    if (kat < 0)
        kat += 2 * kPi;
    s.Kat = kat;
    return kat;
}

int TWezlyTras::LiczbaTras(int wezel, int wezelKoncowy) const
{
    std::uint64_t trasy = 0;
    int inne = 0;
    for (int q = wezly_[wezel].PierwszaPara; q >= 0; q = pary_[q].Nastepna) {
        const TParaOdcinkowDrogiWWezle& p = pary_[q];
        const bool konczy = (p.OdcinekWstecz >= 0 && odcinki_[p.OdcinekWstecz].WezelKoncowy == wezelKoncowy) ||
                            (p.OdcinekWprzod >= 0 && odcinki_[p.OdcinekWprzod].WezelKoncowy == wezelKoncowy);
        if (!konczy)
            continue;
        // One bit for each route number, so a route passing twice counts once; other numbers are
        // counted by passage.
        if (p.NrTrasy >= 0 && p.NrTrasy < 64)
            trasy |= std::uint64_t(1) << p.NrTrasy;
        else
            ++inne;
    }
    return std::popcount(trasy) + inne;
}

bool TWezlyTras::Strona(int wezel, int odcinek) const
{
    const int koniec = odcinki_[odcinek].WezelKoncowy;
    // The first passage in creation order that joins the two nodes decides for every route on that
    // road, so routes running in opposite directions agree on the sides.
    for (int q = wezly_[wezel].PierwszaPara; q >= 0; q = pary_[q].Nastepna) {
        const TParaOdcinkowDrogiWWezle& p = pary_[q];
        if (p.OdcinekWstecz >= 0 && odcinki_[p.OdcinekWstecz].WezelKoncowy == koniec)
            return false;
        if (p.OdcinekWprzod >= 0 && (p.OdcinekWprzod == odcinek || odcinki_[p.OdcinekWprzod].WezelKoncowy == koniec))
            return true;
    }
    return true;
}

int TWezlyTras::NastepnikWWezle(int wezel, int para) const
{
    for (int q = wezly_[wezel].PierwszaPara; q >= 0; q = pary_[q].Nastepna)
        if (pary_[q].Poprzednia == para)
            return q;
    return -1;
}

void TWezlyTras::Para(int wezel, int para, int odcinek, double a, double b, QPoint& pierwszy, QPoint& drugi) const
{
    const QPoint n = wezly_[wezel].Punkt;
    const int koniec = odcinki_[odcinek].WezelKoncowy;
    const int k = LiczbaTras(wezel, koniec);
    const double o = k == 3 ? 5 : 3;
    // The rules put the first point on opposite sides of the road. Route 0 takes A and route 2
    // takes B; route 1 takes A only when it shares the road with a route other than 0.
    enum { A, B } regula = A;
    switch (pary_[para].NrTrasy) {
    case 0: regula = A; break;
    case 1: {
        bool trasa0 = false;
        for (int q = wezly_[wezel].PierwszaPara; q >= 0 && !trasa0; q = pary_[q].Nastepna) {
            const TParaOdcinkowDrogiWWezle& p = pary_[q];
            trasa0 = p.NrTrasy == 0 && ((p.OdcinekWstecz >= 0 && odcinki_[p.OdcinekWstecz].WezelKoncowy == koniec) ||
                                        (p.OdcinekWprzod >= 0 && odcinki_[p.OdcinekWprzod].WezelKoncowy == koniec));
        }
        if (k == 2 && !trasa0) {
            regula = A;
        } else if (k == 1 || k == 2) {
            regula = B;
        } else {
            // The middle one of three runs on the road's centre line.
            pierwszy = drugi = n;
            return;
        }
        break;
    }
    default: regula = B; break;
    }
    if (regula == A ? a < b : a > b) {
        const double c = a;
        a = b + kPi;
        b = c + kPi;
    }
    // The angle a - g bisects the two segments. On a level road to the right a = pi and b = 0, so
    // rule A with offset 3 gives points 3 pixels above and below. Where the road turns up, b =
    // pi/2 and d = 3 / sin(pi/4), about 4.24, giving (x - 3, y - 3) and (x + 3, y + 3).
    const double g = (a - b) / 2;
    const double s = std::sin(g);
    // A mitre this steep would reach across the map: the plain offset
    // stands in for it.
    const double d = std::fabs(s) < 1e-9 ? o : std::fabs(o / s);
    const int dx = static_cast<int>(std::nearbyint(d * std::cos(a - g)));
    const int dy = static_cast<int>(std::nearbyint(d * std::sin(a - g)));
    pierwszy = QPoint(n.x() + dx, n.y() - dy);
    drugi = QPoint(n.x() - dx, n.y() + dy);
}

void TWezlyTras::WyznaczPunktyPrzesuniecia()
{
    for (int w = 0; w < LiczbaWezlow(); ++w) {
        for (int q = wezly_[w].PierwszaPara; q >= 0; q = pary_[q].Nastepna) {
            const int wstecz = pary_[q].OdcinekWstecz;
            const int wprzod = pary_[q].OdcinekWprzod;
            if (wstecz < 0 && wprzod < 0)
                continue;
            double a = wstecz >= 0 ? Kat(wstecz) : kKatNieznany;
            double b = wprzod >= 0 ? Kat(wprzod) : kKatNieznany;
            // A route's start is treated as if the road ran straight through it. At its end b = a
            // gives a difference of 0, so the turn-back case below adds pi, to the same effect.
            if (wstecz < 0)
                a = b + kPi;
            else if (wprzod < 0)
                b = a;
            // The difference measured around the circle: a route that turns
            // back across the direction 0 (one angle just below 2 pi, the
            // other just above 0) turns back as much as any other.
            double roznica = std::fmod(std::fabs(a - b), 2 * kPi);
            roznica = std::min(roznica, 2 * kPi - roznica);
            const bool zawrocona = roznica < kZawrocenie;
            if (zawrocona)
                b += kPi;
            TParaOdcinkowDrogiWWezle& p = pary_[q];
            if (wstecz >= 0)
                Para(w, q, wstecz, a, b, p.Punkt[0], p.Punkt[1]);
            if (wprzod >= 0) {
                QPoint x, y;
                Para(w, q, wprzod, a, b, x, y);
                // After a turn back the road is left in the opposite direction, so the two sides
                // change places; otherwise the band would cross itself before the next node.
                p.Punkt[2] = zawrocona ? y : x;
                p.Punkt[3] = zawrocona ? x : y;
            }
        }
    }
}
