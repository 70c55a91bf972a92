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
#include <cmath>
#include <limits>
#include <vector>

double GornyOdstep(const QTextTable& tabela, const QTextTableCell& komorka)
{
    const QTextTableCellFormat f = komorka.format().toTableCellFormat();
    return f.hasProperty(QTextFormat::TableCellTopPadding) ? f.topPadding() : tabela.format().cellPadding();
}

namespace {

// Where a cell's box begins, inside its borders: its first line's layout
// stands within the cell, and blockBoundingRect adds the cell's true
// place.
double GoraKomorki(const QTextDocument& dokument, const QTextTable& tabela, const QTextTableCell& komorka)
{
    const QTextBlock b = komorka.firstCursorPosition().block();
    const QTextLayout* l = b.layout();
    return dokument.documentLayout()->blockBoundingRect(b).top() - (l ? l->position().y() : 0.0) -
           GornyOdstep(tabela, komorka);
}

} // namespace

QRectF ProstokatRamki(const QTextDocument& dokument, QTextFrame* ramka)
{
    QAbstractTextDocumentLayout* uklad = dokument.documentLayout();
    QRectF r = uklad->frameBoundingRect(ramka);
    const auto* tabela = qobject_cast<const QTextTable*>(ramka);
    if (!tabela || tabela->rows() == 0 || tabela->columns() == 0)
        return r;
    double wiersz = std::numeric_limits<double>::max();
    for (int k = 0; k < tabela->columns(); ++k)
        if (const QTextTableCell c = tabela->cellAt(0, k); c.isValid() && c.row() == 0 && c.column() == k)
            wiersz = std::min(wiersz, GoraKomorki(dokument, *tabela, c));
    if (wiersz < std::numeric_limits<double>::max())
        r.translate(0, -std::max(0.0, r.top() - wiersz));
    return r;
}

std::vector<double> GoryWierszy(const QTextDocument& dokument, QTextTable* tabela)
{
    const int wiersze = tabela->rows();
    std::vector<double> gory(static_cast<size_t>(wiersze) + 1, std::numeric_limits<double>::quiet_NaN());
    const QTextTableFormat format = tabela->format();
    if (wiersze == 0 || format.borderCollapse())
        return gory;
    for (int w = 0; w < wiersze; ++w) {
        double gora = std::numeric_limits<double>::max();
        for (int k = 0; k < tabela->columns(); ++k) {
            const QTextTableCell c = tabela->cellAt(w, k);
            if (!c.isValid() || c.row() != w || c.column() != k)
                continue;
            // Qt lays a cell's content out inside the table's border,
            // which it draws around every cell, and the cell's own.
            const QTextTableCellFormat f = c.format().toTableCellFormat();
            const double ramka =
                format.border() + (f.hasProperty(QTextFormat::TableCellTopBorder) ? f.topBorder() : 0.0);
            gora = std::min(gora, GoraKomorki(dokument, *tabela, c) - ramka);
        }
        if (gora < std::numeric_limits<double>::max())
            gory[static_cast<size_t>(w)] = gora;
    }
    // Above the first row: the spacing, the table's padding and its own
    // border; the table is as tall as Qt says, wherever it puts it.
    if (!std::isnan(gory[0])) {
        gory[0] -= format.cellSpacing() + format.padding() + format.border();
        gory.back() = gory[0] + dokument.documentLayout()->frameBoundingRect(tabela).height();
    }
    return gory;
}
