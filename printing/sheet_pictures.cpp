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

void TObrazyArkusza::drawObject(QPainter* malarz, const QRectF& prostokat, QTextDocument* dokument, int pozycja,
                                const QTextFormat& format)
{
    if (!wlasciciel_ || (malarz->hasClipping() && !malarz->clipBoundingRect().intersects(prostokat)))
        return;
    qt_->drawObject(malarz, prostokat, dokument, pozycja, format);
}
