#pragma once
// Pictures drawn on the sheet being printed only. Qt draws every floating
// picture of a page whenever it draws any part of the page, whatever area
// it is asked for: printed a sheet at a time, each floating picture would
// go into the PDF on every sheet, clipped away, and a viewer that rounds
// the clip to its pixels shows a sliver of it at the edge of the sheet
// next to its own. While a TObrazyArkusza lives, the document's pictures
// are drawn only where they meet the painter's clip, by Qt's own drawing.
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTextObjectInterface>

class QAbstractTextDocumentLayout;
class QPainter;
class QRectF;
class QTextDocument;
class QTextFormat;

class TObrazyArkusza : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Takes the place of the layout's picture handler until destroyed.
    explicit TObrazyArkusza(QAbstractTextDocumentLayout& uklad);
    ~TObrazyArkusza() override;
    TObrazyArkusza(const TObrazyArkusza&) = delete;
    TObrazyArkusza& operator=(const TObrazyArkusza&) = delete;

    QSizeF intrinsicSize(QTextDocument* dokument, int pozycja, const QTextFormat& format) override;
    void drawObject(QPainter* malarz, const QRectF& prostokat, QTextDocument* dokument, int pozycja,
                    const QTextFormat& format) override;

private:
    QPointer<QAbstractTextDocumentLayout> uklad_;
    // Qt's handler, which the layout owns.
    QPointer<QObject> wlasciciel_;
    QTextObjectInterface* qt_ = nullptr;
};
