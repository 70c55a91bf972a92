/*
 * Draws callouts, each a filled outline with a pointer to a map point and a table of rows inside.
 * TWizualizacjaEtykiet holds the labels and one painter made on first use; within a painter pass
 * it skips points out of view, turns the others into pixels and hands them to
 * TWizualizacjaEtykiety. That places the block with Uloz, builds the outline with Obrys and fills
 * the rows from the bottom up.
 */
#include "mapview/hover_labels.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "mapview/overlay_manager.h"
#include "mapview/overlay_painter.h"
#include "viewer/viewer.h"

namespace {

// The block keeps this far from the control's top and sides.
constexpr int kMargines = 15;
// The block's distance above or below the spot, and its left edge's
// distance left of it.
constexpr int kOdstep = 50;
constexpr int kPrzesuniecie = 112;
// The outline's margin around the block and its corners' size.
constexpr int kObwodka = 8;
constexpr int kLuk = 20;

const QColor kTytul(172, 199, 244);
const QColor kWierszParzysty(236, 242, 253);

int Zaokraglij(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

// The block goes above the spot when it fits there. Three rows at (400, 300) on a control 800 wide
// are 48 high and take 288 to 588 across and 202 to 250 down. At y = 100 the top would be 2,
// inside the margin, so the block moves below, to 150 to 198.
TUlozenieEtykiety TWizualizacjaEtykiety::Uloz(int x, int y, int wiersze, int szerokosc)
{
    const int wysokosc = std::min(wiersze, NajwiecejWierszy) * WysokoscWiersza;
    TUlozenieEtykiety u;
    u.Lewa = x - kPrzesuniecie;
    u.Prawa = u.Lewa + SzerokoscBloku;
    u.Gora = y - wysokosc - kOdstep;
    u.Dol = y - kOdstep;
    if (u.Gora < kMargines) {
        u.WskaznikWDol = false;
        u.Gora = y + kOdstep;
        u.Dol = y + wysokosc + kOdstep;
    }
    if (u.Lewa < kMargines) {
        u.Lewa = kMargines;
        u.Prawa = kMargines + SzerokoscBloku;
    }
    // Tested last, so the right margin wins on a control too narrow for both: a width of 320 gives
    // a left edge of 5.
    if (u.Prawa > szerokosc - kMargines) {
        u.Lewa = szerokosc - kMargines - SzerokoscBloku;
        u.Prawa = szerokosc - kMargines;
    }
    return u;
}

QPainterPath TWizualizacjaEtykiety::Obrys(const TUlozenieEtykiety& u, int x, int y)
{
    const int L = u.Lewa - kObwodka, T = u.Gora - kObwodka, R = u.Prawa + kObwodka, B = u.Dol + kObwodka;
    const QPointF czubek(x, y);
    // The pointer's base lies between four and five eighths of the outline's width, a little right
    // of the middle. For a block from 288 to 588 the outline runs from 280 to 596 and the base
    // from 438 to 478.
    const int piata = Zaokraglij(L + 5.0 * (R - L) / 8), czwarta = Zaokraglij(L + 4.0 * (R - L) / 8);
    // The corners turn clockwise on the screen; Qt counts angles the other
    // way round.
    QPainterPath p;
    p.arcMoveTo(QRectF(R - kLuk, T, kLuk, kLuk), 90);
    p.arcTo(QRectF(R - kLuk, T, kLuk, kLuk), 90, -90);
    // arcTo first joins the current point to the arc's start with a straight line, so the sides
    // need no lineTo of their own.
    p.arcTo(QRectF(R - kLuk, B - kLuk, kLuk, kLuk), 0, -90);
    if (u.WskaznikWDol) {
        p.lineTo(R - 10, B);
        p.lineTo(piata, B);
        p.lineTo(czubek);
        p.lineTo(czwarta, B);
        p.lineTo(L + 10, B);
    }
    p.arcTo(QRectF(L, B - kLuk, kLuk, kLuk), -90, -90);
    p.arcTo(QRectF(L, T, kLuk, kLuk), 180, -90);
    if (u.WskaznikWDol) {
        p.lineTo(L + 20, T);
        p.lineTo(R - 10, T);
    } else {
        p.lineTo(L + 10, T);
        p.lineTo(czwarta, T);
        p.lineTo(czubek);
        p.lineTo(piata, T);
        p.lineTo(R - 10, T);
    }
    p.closeSubpath();
    return p;
}

void TWizualizacjaEtykiety::Rysuj(int x, int y, const std::vector<TPoleEtykiety>& pola)
{
    if (!malarz_ || !malarz_->Rysuje() || pola.empty())
        return;
    TRysowanieGDIPlus& m = *malarz_;
    const int n = std::min<int>(static_cast<int>(pola.size()), NajwiecejWierszy);
    const int szerokosc = m.Kontrolka() ? m.Kontrolka()->ClientWidth() : 0;
    const TUlozenieEtykiety u = Uloz(x, y, n, szerokosc);

    QPainter& g = m.Grafika();
    const QPainterPath obrys = Obrys(u, x, y);
    g.setPen(Qt::NoPen);
    g.setBrush(m.KolorWypelnienia());
    g.drawPath(obrys);
    m.Pioro().setColor(Qt::black);
    m.Pioro().setWidthF(1);
    g.setPen(m.Pioro());
    g.setBrush(Qt::NoBrush);
    g.drawPath(obrys);

    m.Czcionka() = m.CzcionkaPunktowa(10, false);
    const QColor tekst(Qt::black);
    const int polowa = SzerokoscBloku / 2;
    for (int i = 0; i < n; ++i) {
        // Slot i counts from the bottom while the rows are stored title first, hence the reversed
        // index. With three rows, slot 0 takes row 2 and slot 2 takes the title, whose top is then
        // the block's top. Past the limit the last rows are dropped and the title stays.
        const TPoleEtykiety& pole = pola[static_cast<std::size_t>(n - 1 - i)];
        const int gora = u.Dol - (i + 1) * WysokoscWiersza;
        if (i == n - 1) {
            const QRectF komorka(u.Lewa, gora, SzerokoscBloku, WysokoscWiersza);
            m.KolorWypelnienia() = kTytul;
            m.WypelnijProstokat(komorka);
            m.RysujProstokat(komorka);
            m.FormatTekstu() = Qt::AlignHCenter | Qt::AlignVCenter;
            m.RysujTekst(pole.Wartosc, komorka, tekst);
            continue;
        }
        m.KolorWypelnienia() = i % 2 ? QColor(Qt::white) : kWierszParzysty;
        const QRectF lewa(u.Lewa, gora, polowa, WysokoscWiersza);
        const QRectF prawa(u.Lewa + polowa, gora, polowa, WysokoscWiersza);
        m.FormatTekstu() = Qt::AlignLeft | Qt::AlignVCenter;
        for (const auto& [komorka, napis] : {std::pair{lewa, &pole.Nazwa}, std::pair{prawa, &pole.Wartosc}}) {
            m.WypelnijProstokat(komorka);
            m.RysujProstokat(komorka);
            m.RysujTekst(*napis, komorka, tekst);
        }
    }
    // The next label in the same pass fills its outline with the painter's current fill colour,
    // which would otherwise still be the title's.
    m.KolorWypelnienia() = Qt::white;
}

TWizualizacjaEtykiet::TWizualizacjaEtykiet(TManagerWizualizacji* wizualizacja) : wizualizacja_(wizualizacja) {}

// Defined here because the header only declares the painter's class, and unique_ptr needs the
// complete type to delete it.
TWizualizacjaEtykiet::~TWizualizacjaEtykiet() = default;

TRysowanieGDIPlus& TWizualizacjaEtykiet::Malarz()
{
    TGIS_Viewer* kontrolka = wizualizacja_ ? wizualizacja_->Kontrolka() : nullptr;
    if (!malarz_)
        malarz_ = std::make_unique<TRysowanieGDIPlus>(kontrolka);
    // The overlay manager may have been given its control after this
    // painter was made.
    malarz_->UstawKontrolke(kontrolka);
    // The row drawer only borrows the painter, so each drawing must come through here first. The
    // painter is made once and not replaced, so the borrowed pointer holds as long as this object
    // does.
    rysowanie_.UstawMalarza(malarz_.get());
    return *malarz_;
}

void TWizualizacjaEtykiet::Dodaj(std::unique_ptr<TEtykieta> etykieta)
{
    // A null is dropped here because Rysuj dereferences the stored labels without a check.
    if (etykieta)
        etykiety_.push_back(std::move(etykieta));
}

bool TWizualizacjaEtykiet::UsunEtykiety(bool odswiez)
{
    const bool byly = !etykiety_.empty();
    etykiety_.clear();
    TRysowanieGDIPlus& malarz = Malarz();
    // The list is already empty at this point, so the repaint can no longer bring the labels back.
    if (odswiez && byly)
        malarz.OdswiezKontrolke();
    return byly;
}

void TWizualizacjaEtykiet::Rysuj()
{
    if (etykiety_.empty())
        return;
    TRysowanieGDIPlus& malarz = Malarz();
    malarz.Przebieg([&](TGIS_Viewer& viewer) {
        const TGIS_Extent widok = viewer.GetVisibleExtent();
        for (const std::unique_ptr<TEtykieta>& e : etykiety_) {
            const TGIS_Point& p = e->Pozycja;
            if (p.X < widok.XMin || p.X > widok.XMax || p.Y < widok.YMin || p.Y > widok.YMax)
                continue;
            const TPoint piksel = viewer.MapToScreen(p);
            rysowanie_.Rysuj(piksel.X, piksel.Y, e->Pola);
        }
    });
}
