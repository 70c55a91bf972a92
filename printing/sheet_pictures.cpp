#include "printing/sheet_pictures.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRectF>
#include <QTextFormat>

#include <algorithm>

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
// it (a viewer rounding the clip to its pixels shows that as a line); or a
// floating picture placed below a line moved down by a fraction of a pixel
// reaches a rounded pixel into its descent, where the sheet ends.
constexpr double kSkrawek = 1.5;
// Where the clip's sides cut a picture: only that far past them is it kept
// off the sheet.
constexpr double kSkrawekZBoku = 0.5;

} // namespace

void TObrazyArkusza::drawObject(QPainter* malarz, const QRectF& prostokat, QTextDocument* dokument, int pozycja,
                                const QTextFormat& format)
{
    if (!wlasciciel_)
        return;
    if (!malarz->hasClipping()) {
        qt_->drawObject(malarz, prostokat, dokument, pozycja, format);
        return;
    }
    const QRectF obcinka = malarz->clipBoundingRect();
    const QRectF widoczny = obcinka.intersected(prostokat);
    const double ukryte = prostokat.height() - widoczny.height();
    // A sliver goes with the rest of the picture: not drawn here, but
    // whole on the sheet that holds the rest, its sliver past that
    // sheet's end drawn in the margin.
    if (widoczny.width() <= kSkrawekZBoku || (widoczny.height() <= kSkrawek && widoczny.height() < ukryte))
        return;
    if (ukryte <= 0 || ukryte > kSkrawek || ukryte > widoczny.height()) {
        qt_->drawObject(malarz, prostokat, dokument, pozycja, format);
        return;
    }
    QRectF calosc = obcinka;
    calosc.setTop(std::min(obcinka.top(), prostokat.top()));
    calosc.setBottom(std::max(obcinka.bottom(), prostokat.bottom()));
    malarz->save();
    malarz->setClipRect(calosc);
    qt_->drawObject(malarz, prostokat, dokument, pozycja, format);
    malarz->restore();
}
