/*
 * Keeps one transparent picture of the overlays and lays it over a raster canvas, drawing it again
 * only when its key changes. Nakladaj builds the key from the viewer, the version and the canvas,
 * compares it with the key of the kept picture, calls rysuj on a mismatch and then lays the
 * picture. On a canvas that is not raster or has no size it drops the picture and answers false.
 */
#include "mapview/overlay_picture.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

#include "platform/scope_guard.h"
#include "viewer/viewer.h"

bool TObrazNakladek::TKlucz::operator==(const TKlucz& k) const
{
    // Doubles are compared exactly, so the smallest shift of extent, zoom or origin counts as a
    // new view. A field added to the key must be compared here too, or a stale picture would be
    // laid.
    return Kontrolka == k.Kontrolka && Wersja == k.Wersja && Zasieg.XMin == k.Zasieg.XMin &&
           Zasieg.YMin == k.Zasieg.YMin && Zasieg.XMax == k.Zasieg.XMax && Zasieg.YMax == k.Zasieg.YMax &&
           Poczatek.X == k.Poczatek.X && Poczatek.Y == k.Poczatek.Y && Zoom == k.Zoom && PrzesuniecieX == k.PrzesuniecieX &&
           PrzesuniecieY == k.PrzesuniecieY && Ppi == k.Ppi && Szerokosc == k.Szerokosc && Wysokosc == k.Wysokosc &&
           DpiX == k.DpiX && DpiY == k.DpiY && SkalaUrzadzenia == k.SkalaUrzadzenia &&
           Transformacja == k.Transformacja;
}

void TObrazNakladek::Zapomnij()
{
    obraz_ = QImage();
    wazny_ = false;
    zPamieci_ = false;
}

bool TObrazNakladek::Nakladaj(TGIS_Viewer& viewer, QPainter& canvas, std::uint64_t wersja,
                              const std::function<void(QPainter& cel)>& rysuj)
{
    zPamieci_ = false;
    QPaintDevice* urzadzenie = canvas.device();
    const QPaintEngine* silnik = canvas.paintEngine();
    if (!urzadzenie || !silnik || silnik->type() != QPaintEngine::Raster) {
        Zapomnij();
        return false;
    }
    // The view as the overlays place their points: the extent shown, and
    // where the map's origin falls on the screen.
    const TGIS_Extent zasieg = viewer.GetVisibleExtent();
    TKlucz klucz;
    klucz.Kontrolka = &viewer;
    klucz.Wersja = wersja;
    klucz.Zasieg = zasieg;
    klucz.Poczatek = viewer.MapToScreenF(GisPoint(0, 0));
    klucz.Zoom = viewer.GetZoom();
    klucz.PrzesuniecieX = viewer.PageOffset().X;
    klucz.PrzesuniecieY = viewer.PageOffset().Y;
    klucz.Ppi = viewer.PixelsPerInch;
    klucz.SkalaUrzadzenia = urzadzenie->devicePixelRatioF();
    // Rounded up so that a partial last pixel is covered: a width of 801 at ratio 1.25 gives
    // 1001.25, hence 1002.
    klucz.Szerokosc = static_cast<int>(std::ceil(urzadzenie->width() * klucz.SkalaUrzadzenia));
    klucz.Wysokosc = static_cast<int>(std::ceil(urzadzenie->height() * klucz.SkalaUrzadzenia));
    klucz.DpiX = urzadzenie->logicalDpiX();
    klucz.DpiY = urzadzenie->logicalDpiY();
    // The window and viewport as well: the picture is laid in pixels.
    klucz.Transformacja = canvas.combinedTransform();
    if (klucz.Szerokosc <= 0 || klucz.Wysokosc <= 0) {
        Zapomnij();
        return false;
    }
    if (!wazny_ || !(klucz == klucz_)) {
        // Cleared first, so that a failed allocation below leaves no picture that a later call
        // would take as valid.
        wazny_ = false;
        if (obraz_.width() != klucz.Szerokosc || obraz_.height() != klucz.Wysokosc)
            obraz_ = QImage(klucz.Szerokosc, klucz.Wysokosc, QImage::Format_ARGB32_Premultiplied);
        if (obraz_.isNull())
            return false;
        obraz_.fill(Qt::transparent);
        obraz_.setDevicePixelRatio(klucz.SkalaUrzadzenia);
        // Fonts in points take the canvas's resolution.
        obraz_.setDotsPerMeterX(static_cast<int>(std::lround(klucz.DpiX / 0.0254)));
        obraz_.setDotsPerMeterY(static_cast<int>(std::lround(klucz.DpiY / 0.0254)));
        {
            QPainter cel(&obraz_);
            cel.setWorldTransform(klucz.Transformacja);
            rysuj(cel);
        }
        klucz_ = klucz;
        wazny_ = true;
    } else {
        zPamieci_ = true;
    }
    canvas.save();
    const ScopeExit przywroc([&canvas] { canvas.restore(); });
    // The picture was drawn with the canvas's transform applied; laying it under that transform
    // would apply it twice.
    canvas.resetTransform();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setOpacity(1.0);
    canvas.drawImage(QPointF(0, 0), obraz_);
    return true;
}
