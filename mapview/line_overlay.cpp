/*
 * Draws map lines with a colour gradient, optional arrow heads and a caption turned along the
 * line. Rysuj takes them through one painter pass, leaving out those with an end that is not
 * finite; RysujLinie works in pixels, apart from the caption's angle, which KatLinii derives from
 * the map coordinates.
 */
#include "mapview/line_overlay.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <numbers>

#include "mapview/overlay_painter.h"
#include "viewer/viewer.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool Skonczony(const TGIS_Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// The triangle of an arrow head with its tip at `czubek`, pointing along
// the unit vector `u`.
QPolygonF Grot(const QPointF& czubek, const QPointF& u, double dlugosc)
{
    const QPointF podstawa = czubek - u * dlugosc;
    // Half the length along the normal, so the base is as wide as the head is long: tip (0, 0),
    // direction (1, 0) and length 12 give base corners (-12, 6) and (-12, -6).
    const QPointF n(-u.y() * dlugosc / 2, u.x() * dlugosc / 2);
    return QPolygonF({czubek, podstawa + n, podstawa - n});
}

void RysujLinie(TRysowanieGDIPlus& malarz, TGIS_Viewer& viewer, const TParametryLini& linia)
{
    TStylRysowania styl;
    malarz.PobierzStyl(styl);
    const TPoint s = viewer.MapToScreen(linia.Poczatek);
    const TPoint e = viewer.MapToScreen(linia.Koniec);
    const QPointF S(s.X, s.Y), E(e.X, e.Y);
    QPainter& g = malarz.Grafika();
    // Ends that fall on one pixel have no direction, and the division by the length would be by
    // zero; the caption is still drawn.
    if (S != E) {
        QLinearGradient gradient(S, E);
        gradient.setColorAt(0, QColor::fromRgba(TRysowanieGDIPlus::Kolor(linia.KolorPoczatku)));
        gradient.setColorAt(1, QColor::fromRgba(TRysowanieGDIPlus::Kolor(linia.KolorKonca)));
        const double szerokosc = std::max(linia.Szerokosc, 1);
        QPen pioro(QBrush(gradient), szerokosc, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        const double dx = E.x() - S.x(), dy = E.y() - S.y();
        const double dlugosc = std::hypot(dx, dy);
        const QPointF u(dx / dlugosc, dy / dlugosc);
        QPointF a = S, b = E;
        if (linia.Strzalki != 0) {
            // The heads stand on the ends; the line stops at their bases so
            // that its corners never show beside a tip.
            const double grot = DlugoscStrzalki(szerokosc);
            g.setPen(Qt::NoPen);
            g.setBrush(QBrush(gradient));
            g.drawPolygon(Grot(S, -u, grot));
            g.drawPolygon(Grot(E, u, grot));
            a = S + u * grot;
            b = E - u * grot;
        }
        // On a short line the heads overlap and the shaft would run backwards. A pen 3 wide has
        // heads of 12, so on 20 pixels a is at 12 and b at 8, and only the heads are drawn.
        if (QPointF::dotProduct(b - a, u) > 0) {
            g.setPen(pioro);
            g.drawLine(a, b);
        }
    }
    malarz.UstawStyl(styl);

    if (linia.Opis.empty())
        return;
    const QPointF m(std::min(S.x(), E.x()) + std::fabs(E.x() - S.x()) / 2,
                    std::min(S.y(), E.y()) + std::fabs(E.y() - S.y()) / 2);
    const double kat = KatLinii(linia.Poczatek.X, linia.Poczatek.Y, linia.Koniec.X, linia.Koniec.Y);
    malarz.KolorWypelnienia() = QColor(Qt::black);
    // Keeps the shift and the turn from carrying over to the next line of the pass.
    g.save();
    g.translate(m);
    // Turned by a half turn when the line runs leftwards, so that the text
    // never reads upside down.
    g.rotate((S.x() < E.x() ? kat : kat + kPi) * 180 / kPi);
    g.setFont(malarz.CzcionkaPunktowa(20, true));
    g.setPen(malarz.KolorWypelnienia());
    // A huge rectangle centred on the shifted origin puts the text's middle on the line's middle,
    // with no edge to wrap at.
    constexpr double kPole = 1e7;
    g.drawText(QRectF(-kPole, -kPole, 2 * kPole, 2 * kPole), Qt::AlignCenter | Qt::TextDontClip,
               QString::fromStdString(linia.Opis));
    g.restore();
}

} // namespace

// Answers the direction in radians, clockwise as the screen's rotation takes it, from map
// coordinates with Y growing upwards. (0, 0) to (10, 10) gives pi/4 - pi/2 = -pi/4, rising to the
// right. Equal Y values would divide by zero and are answered apart.
double KatLinii(double x1, double y1, double x2, double y2)
{
    if (y1 != y2) {
        const double kat = std::atan((x1 - x2) / (y1 - y2));
        return y2 > y1 ? kat - kPi / 2 : kat + kPi / 2;
    }
    return x1 >= x2 ? kPi : 0;
}

double DlugoscStrzalki(double szerokoscPiora) { return 2 * std::max(szerokoscPiora, 1.0) + 6; }

void TWizualizacjaLini::Rysuj(TRysowanieGDIPlus* malarz)
{
    // Remembered even when there is nothing to draw, since Usun repaints through it; the painter
    // must outlive that use.
    malarz_ = malarz;
    if (!malarz || linie_.empty())
        return;
    malarz->Przebieg([&](TGIS_Viewer& viewer) {
        for (const std::unique_ptr<TParametryLini>& linia : linie_)
            if (Skonczony(linia->Poczatek) && Skonczony(linia->Koniec))
                RysujLinie(*malarz, viewer, *linia);
    });
}

void TWizualizacjaLini::Usun(bool odswiez)
{
    linie_.clear();
    ++wersja_;
    if (odswiez && malarz_)
        malarz_->OdswiezKontrolke();
}
