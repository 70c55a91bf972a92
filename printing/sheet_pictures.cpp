#include "printing/sheet_pictures.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRectF>
#include <QTextFormat>

TObrazyArkusza::TObrazyArkusza(QAbstractTextDocumentLayout& uklad) : uklad_(&uklad)
{
    qt_ = uklad.handlerForObject(QTextFormat::ImageObject);
    wlasciciel_ = dynamic_cast<QObject*>(qt_);
    if (qt_ && wlasciciel_)
        uklad.registerHandler(QTextFormat::ImageObject, this);
}

TObrazyArkusza::~TObrazyArkusza()
{
    if (uklad_ && wlasciciel_)
        uklad_->registerHandler(QTextFormat::ImageObject, wlasciciel_);
}

QSizeF TObrazyArkusza::intrinsicSize(QTextDocument* dokument, int pozycja, const QTextFormat& format)
{
    return wlasciciel_ ? qt_->intrinsicSize(dokument, pozycja, format) : QSizeF();
}

namespace {

// What a picture may reach onto a sheet not its own, in document pixels:
// a sheet ends exactly at the top of a picture that begins the next, and
// the clip, turned into the device's units and back, may take a sliver of
// it (a viewer rounding the clip to its pixels shows that as a line).
constexpr double kSkrawek = 0.5;

} // namespace

void TObrazyArkusza::drawObject(QPainter* malarz, const QRectF& prostokat, QTextDocument* dokument, int pozycja,
                                const QTextFormat& format)
{
    if (!wlasciciel_)
        return;
    if (malarz->hasClipping()) {
        const QRectF widoczny = malarz->clipBoundingRect().intersected(prostokat);
        if (widoczny.height() <= kSkrawek || widoczny.width() <= kSkrawek)
            return;
    }
    qt_->drawObject(malarz, prostokat, dokument, pozycja, format);
}
