/*
 * Runs drawing passes for the overlays on the canvas of a painting viewer, or on a substitute
 * target set beforehand. Rozpocznij saves the canvas state and resets the pen, brushes, font and
 * text format; the drawing methods use these through grafika_, and Zakoncz restores the canvas.
 * Przebieg wraps that sequence in the viewer's lock. The drawing methods dereference grafika_
 * unchecked, so they must run inside a pass.
 */
#include "mapview/overlay_painter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>

#include "kernel/gdi.h"
#include "platform/scope_guard.h"
#include "viewer/viewer.h"

namespace {

QRgb Argb(const QColor& c) { return c.rgba(); }

} // namespace

TRysowanieGDIPlus::TRysowanieGDIPlus(TGIS_Viewer* kontrolka) : kontrolka_(kontrolka) {}

TRysowanieGDIPlus::~TRysowanieGDIPlus()
{
    // A pass still open has a saved state on a canvas it does not own, which is restored here.
    if (Rysuje())
        Zakoncz();
}

void TRysowanieGDIPlus::OdswiezKontrolke() const
{
    if (kontrolka_)
        kontrolka_->Invalidate();
}

bool TRysowanieGDIPlus::KontrolkaMaluje() const
{
    return kontrolka_ && kontrolka_->IsPainting() && !kontrolka_->IsEmpty() && kontrolka_->GetZoom() > 0;
}

bool TRysowanieGDIPlus::Rozpocznij()
{
    // Passes do not nest: a second start closes the running one first, which keeps save and
    // restore paired.
    if (Rysuje())
        Zakoncz();
    if (!KontrolkaMaluje())
        return false;
    TGIS_GDI* gdi = cel_ ? nullptr : kontrolka_->GetPaintGDI();
    QPainter* canvas = cel_ ? cel_ : gdi ? gdi->GetCanvas() : nullptr;
    if (!canvas || !canvas->isActive())
        return false;
    // The layers' drawing shares this painter: everything set here goes
    // back with the state at Zakoncz.
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing, true);
    canvas->setRenderHint(QPainter::TextAntialiasing, true);
    canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas->setBackgroundMode(Qt::TransparentMode);
    // Whole coordinates are the centres of pixels, as in the kernel's own
    // drawing underneath.
    canvas->translate(0.5, 0.5);
    grafika_ = canvas;
    // Resolution, canvas and family must be set before CzcionkaPunktowa below, which computes the
    // font from all three.
    ppi_ = kontrolka_->PixelsPerInch > 0 ? kontrolka_->PixelsPerInch : 96;
    // Style is set afresh at each start, so nothing carries over from the pass before.
    wypelnienie_ = QColor(Qt::white);
    pioro_ = QPen(QColor(Qt::white), 1.0);
    // The line ends and joins of the antialiased library the overlays were
    // drawn with.
    pioro_.setCapStyle(Qt::FlatCap);
    pioro_.setJoinStyle(Qt::MiterJoin);
    rodzina_ = QStringLiteral("Arial");
    czcionka_ = CzcionkaPunktowa(10, false);
    format_ = 0;
    tekst_ = QColor(Qt::white);
    return true;
}

void TRysowanieGDIPlus::Przebieg(const std::function<void(TGIS_Viewer& kontrolka)>& rysuj)
{
    if (!KontrolkaMaluje())
        return;
    TGIS_Viewer& viewer = *kontrolka_;
    viewer.Lock();
    // Guards unwind in reverse order: the canvas is restored first, then the viewer unlocked. This
    // one is in place before Rozpocznij, so a pass that fails to begin still unlocks.
    const ScopeExit odblokuj([&viewer] { viewer.Unlock(); });
    if (!Rozpocznij())
        return;
    const ScopeExit zakoncz([this] { Zakoncz(); });
    rysuj(viewer);
}

void TRysowanieGDIPlus::Zakoncz()
{
    if (!grafika_)
        return;
    grafika_->restore();
    grafika_ = nullptr;
}

QRgb TRysowanieGDIPlus::Kolor(TColor kolor) { return Argb(GisQColor(kolor)); }

void TRysowanieGDIPlus::UstawStyl(const TStylRysowania& styl)
{
    // Colour and width alone change; the pen's cap and join stay as the pass set them.
    pioro_.setColor(QColor::fromRgba(styl.KolorPiora));
    pioro_.setWidthF(styl.SzerokoscPiora);
    wypelnienie_ = QColor::fromRgba(styl.KolorWypelnienia);
}

void TRysowanieGDIPlus::PobierzStyl(TStylRysowania& styl) const
{
    styl.KolorPiora = Argb(pioro_.color());
    styl.SzerokoscPiora = static_cast<float>(pioro_.widthF());
    styl.KolorWypelnienia = Argb(wypelnienie_);
}

QFont TRysowanieGDIPlus::CzcionkaPunktowa(double punkty, bool pogrubiona) const
{
    QFont font(rodzina_.isEmpty() ? QStringLiteral("Arial") : rodzina_);
    // Points become pixels at the viewer's resolution, whatever the
    // resolution of the device drawn on.
    const int dpi = grafika_ && grafika_->device() ? grafika_->device()->logicalDpiY() : 96;
    // Qt scales points by the device's resolution, so that is divided out. With the viewer at 96
    // and a device at 600, 10 points become 1.6, which the device draws about 13.3 pixels high,
    // the same as 10 points at 96.
    font.setPointSizeF(punkty * ppi_ / (dpi > 0 ? dpi : 96));
    font.setBold(pogrubiona);
    return font;
}

void TRysowanieGDIPlus::RysujLinie(const QPointF& a, const QPointF& b)
{
    grafika_->setPen(pioro_);
    grafika_->drawLine(a, b);
}

void TRysowanieGDIPlus::WypelnijWielokat(const QPointF* punkty, int ile)
{
    grafika_->setPen(Qt::NoPen);
    grafika_->setBrush(wypelnienie_);
    // The winding rule also fills the parts where an outline overlaps itself in the same
    // direction; Qt's default odd-even rule would leave holes there.
    grafika_->drawPolygon(punkty, ile, Qt::WindingFill);
}

void TRysowanieGDIPlus::RysujWielokat(const QPointF* punkty, int ile)
{
    grafika_->setPen(pioro_);
    grafika_->setBrush(Qt::NoBrush);
    grafika_->drawPolygon(punkty, ile);
}

void TRysowanieGDIPlus::WypelnijProstokat(const QRectF& prostokat)
{
    grafika_->setPen(Qt::NoPen);
    grafika_->setBrush(wypelnienie_);
    grafika_->drawRect(prostokat);
}

void TRysowanieGDIPlus::RysujProstokat(const QRectF& prostokat)
{
    grafika_->setPen(pioro_);
    grafika_->setBrush(Qt::NoBrush);
    grafika_->drawRect(prostokat);
}

void TRysowanieGDIPlus::RysujTekst(const QString& tekst, const QRectF& prostokat, const QColor& pedzel)
{
    if (tekst.isEmpty())
        return;
    // The clip, font and pen set for the text go back afterwards, so the clip does not cut later
    // drawing in the pass.
    grafika_->save();
    // Intersecting keeps a clip already on the canvas in force.
    grafika_->setClipRect(prostokat, Qt::IntersectClip);
    grafika_->setFont(czcionka_);
    grafika_->setPen(pedzel);
    // With format_ at 0 the text starts at the top left; wrapping is added whatever the format.
    grafika_->drawText(prostokat, format_ | Qt::TextWordWrap, tekst);
    grafika_->restore();
}
