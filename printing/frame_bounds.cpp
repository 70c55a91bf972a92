#include "printing/frame_bounds.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <limits>

double GornyOdstep(const QTextTable& tabela, const QTextTableCell& komorka)
{
    const QTextTableCellFormat f = komorka.format().toTableCellFormat();
    return f.hasProperty(QTextFormat::TableCellTopPadding) ? f.topPadding() : tabela.format().cellPadding();
}

QRectF ProstokatRamki(const QTextDocument& dokument, QTextFrame* ramka)
{
    QAbstractTextDocumentLayout* uklad = dokument.documentLayout();
    QRectF r = uklad->frameBoundingRect(ramka);
    const auto* tabela = qobject_cast<const QTextTable*>(ramka);
    if (!tabela || tabela->rows() == 0 || tabela->columns() == 0)
        return r;
    // Where a cell's box begins: its first line's layout stands within the
    // cell, and blockBoundingRect adds the cell's true place.
    const auto gora = [&](const QTextTableCell& komorka) {
        const QTextBlock b = komorka.firstCursorPosition().block();
        const QTextLayout* l = b.layout();
        return uklad->blockBoundingRect(b).top() - (l ? l->position().y() : 0.0) - GornyOdstep(*tabela, komorka);
    };
    double wiersz = std::numeric_limits<double>::max();
    for (int k = 0; k < tabela->columns(); ++k)
        if (const QTextTableCell c = tabela->cellAt(0, k); c.isValid() && c.row() == 0 && c.column() == k)
            wiersz = std::min(wiersz, gora(c));
    if (wiersz < std::numeric_limits<double>::max())
        r.translate(0, -std::max(0.0, r.top() - wiersz));
    return r;
}
