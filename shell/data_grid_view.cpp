/*
 * Draws the grouped grid as a tree whose group rows are full-width bands with a caption that stays
 * in view while the columns scroll sideways. One branch rectangle, computed from the header
 * position and the row's depth, places the caption, the painted arrow and the area that takes
 * clicks, so the three must keep using it together. Around a model reset the view stores the paths
 * of the expanded groups and expands those it finds again afterwards.
 */
#include "shell/data_grid_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <functional>

#include "shell/data_grid_model.h"

namespace {

// Between the branch and the caption, and after the caption.
constexpr int kMargines = 4;

// Counts the ancestors: 0 for a top-level row, 1 for a row directly inside an outermost group.
int Poziom(const QModelIndex& index)
{
    int poziom = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++poziom;
    return poziom;
}

} // namespace

TSiatkaDanych::TSiatkaDanych(QWidget* parent) : QTreeView(parent) {}

TDataGridModel* TSiatkaDanych::Model() const { return qobject_cast<TDataGridModel*>(model()); }

// The old model's connections are dropped first; otherwise setting the same model twice would run
// both slots twice per reset.
void TSiatkaDanych::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* dawny = this->model()) {
        disconnect(dawny, &QAbstractItemModel::modelAboutToBeReset, this, &TSiatkaDanych::ZapamietajRozwiniete);
        disconnect(dawny, &QAbstractItemModel::modelReset, this, &TSiatkaDanych::PrzywrocRozwiniete);
    }
    // The view forgets what was expanded on a reset, in its own slot
    // connected here first; the groups are expanded again after it.
    QTreeView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TSiatkaDanych::ZapamietajRozwiniete);
        connect(model, &QAbstractItemModel::modelReset, this, &TSiatkaDanych::PrzywrocRozwiniete);
    }
}

// Visits groups depth first, each parent before its subgroups. The walk of a level ends at its
// first row that is not a group, so a group with thousands of data rows costs one look. It relies
// on the model keeping groups in front.
void TSiatkaDanych::KazdaGrupa(const std::function<void(const QModelIndex&)>& dzialanie) const
{
    const TDataGridModel* m = Model();
    if (!m)
        return;
    // A node's groups come before its other rows (data rows, its footer).
    const std::function<void(const QModelIndex&)> przejdz = [&](const QModelIndex& rodzic) {
        for (int r = 0; r < m->rowCount(rodzic); ++r) {
            const QModelIndex i = m->index(r, 0, rodzic);
            if (!m->IsGroup(i))
                return;
            dzialanie(i);
            przejdz(i);
        }
    };
    przejdz({});
}

// Runs before the reset, while the old indexes are still valid. Paths are stored because indexes
// do not survive a reset. Groups expanded inside a collapsed parent are stored too, as the walk
// does not depend on what is open.
void TSiatkaDanych::ZapamietajRozwiniete()
{
    rozwiniete_.clear();
    KazdaGrupa([this](const QModelIndex& i) {
        if (isExpanded(i))
            rozwiniete_.insert(Model()->GroupPath(i));
    });
}

void TSiatkaDanych::PrzywrocRozwiniete()
{
    if (rozwiniete_.empty())
        return;
    KazdaGrupa([this](const QModelIndex& i) {
        if (rozwiniete_.count(Model()->GroupPath(i)))
            expand(i);
    });
    // Paths that matched no group are dropped as well, so a group filtered out by one reset comes
    // back collapsed after a later one.
    rozwiniete_.clear();
}

// The rectangle is shifted right just enough to keep the arrow's step at the viewport's left edge.
// With indentation 20, depth 1 and a decorated root the width is 40; at x = -50 the shift is 30,
// the rectangle starts at -20 and the arrow covers 0 to 19. At x = -10 the arrow is still in view
// at 10 and the shift is 0.
QRect TSiatkaDanych::ProstokatGalezi(const QModelIndex& index) const
{
    const QHeaderView* h = header();
    const int kolumna = treePosition() < 0 ? h->logicalIndex(0) : treePosition();
    const int wciecie = indentation() * (Poziom(index) + (rootIsDecorated() ? 1 : 0));
    const int x = h->sectionViewportPosition(kolumna);
    // The group's own arrow stands in the last step of the indentation.
    const int przesuniecie = std::max(0, -(x + wciecie - indentation()));
    const QRect wiersz = visualRect(index.siblingAtColumn(kolumna));
    return QRect(x + przesuniecie, wiersz.y(), wciecie, wiersz.height());
}

// Runs from the branch to the viewport's right margin, whatever the columns' widths. The +1 is
// there because QRect::right() is the last pixel inside. The width stops at 0 when deep nesting
// leaves no room.
QRect TSiatkaDanych::ProstokatPodpisu(const QModelIndex& index) const
{
    const TDataGridModel* m = Model();
    if (!m || !m->IsGroup(index))
        return {};
    const QRect galezie = ProstokatGalezi(index);
    const int lewa = galezie.right() + 1 + kMargines;
    return QRect(lewa, galezie.y(), std::max(0, viewport()->width() - kMargines - lewa), galezie.height());
}

void TSiatkaDanych::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   pustyTekst_);
    }
}

// Repaints the viewport, as the text is painted there and not on the frame around it.
void TSiatkaDanych::UstawPustyTekst(const QString& tekst)
{
    if (tekst == pustyTekst_)
        return;
    pustyTekst_ = tekst;
    viewport()->update();
}

void TSiatkaDanych::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TDataGridModel* m = Model();
    if (!m || !m->IsGroup(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The whole row seen, one band: the caption is no cell's text, so no
    // column cuts it.
    const QRect wiersz(0, option.rect.y(), viewport()->width(), option.rect.height());
    const bool wybrany = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    const QPalette::ColorGroup grupa = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    painter->fillRect(wiersz, option.palette.brush(grupa, wybrany ? QPalette::Highlight : QPalette::AlternateBase));
    // Given the shifted rectangle, the base class draws the arrow where mousePressEvent tests for
    // it.
    drawBranches(painter, ProstokatGalezi(index), index);
    const QRect podpis = ProstokatPodpisu(index);
    const QString tekst = QString::fromStdString(m->GroupText(index));
    // The same painter goes on to other rows, so the font and pen set here are restored.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(grupa, wybrany ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(podpis, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(tekst, Qt::ElideRight, podpis.width()));
    painter->restore();
    const QModelIndex biezacy = currentIndex();
    // Row and parent are compared without the column: the band is one unit, whichever of its cells
    // is current.
    if (hasFocus() && biezacy.isValid() && biezacy.row() == index.row() && biezacy.parent() == index.parent()) {
        QStyleOptionFocusRect ramka;
        ramka.initFrom(this);
        ramka.rect = wiersz;
        ramka.backgroundColor = option.palette.color(grupa, wybrany ? QPalette::Highlight : QPalette::AlternateBase);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ramka, painter, this);
    }
}

void TSiatkaDanych::mousePressEvent(QMouseEvent* event)
{
    const QPoint punkt = event->position().toPoint();
    const QModelIndex i = indexAt(punkt).siblingAtColumn(0);
    const TDataGridModel* m = Model();
    if (event->button() == Qt::LeftButton && m && m->IsGroup(i)) {
        // An arrow moved to the viewport's edge is not where the view looks
        // for it: a click on it opens or closes the group here.
        const QRect galezie = ProstokatGalezi(i);
        const int kolumna = treePosition() < 0 ? header()->logicalIndex(0) : treePosition();
        const QRect strzalka(galezie.right() + 1 - indentation(), galezie.y(), indentation(), galezie.height());
        // Only a shifted arrow is handled here; an unshifted one is left to the base class.
        // Returning early keeps the base class from acting on the same click, so the selection
        // does not change either.
        if (galezie.x() != header()->sectionViewportPosition(kolumna) && strzalka.contains(punkt)) {
            setExpanded(i, !isExpanded(i));
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

// A purely vertical scroll needs no extra repaint, since captions move along with their rows.
void TSiatkaDanych::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // A scroll moves the pixels already drawn, but the group rows' captions
    // keep their place: the rows are drawn anew.
    if (dx != 0)
        viewport()->update();
}
