/*
 * Draws the header, group box and footer strip around the grid and turns mouse actions on them
 * into signals, leaving grouping and filtering to the code connected to them. A left press in the
 * header takes one of three ways: on a filter button it emits ListaFiltru, dragged out over the
 * top edge it becomes a QDrag carrying the column index as text, and otherwise QHeaderView handles
 * it. The group box reads that payload back on a drop and emits Dodaj. The footer stores no text:
 * each paint asks the model for the summaries and the header for the positions.
 */
#include "shell/data_grid_widgets.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeaderV2>
#include <QToolButton>

#include <algorithm>

#include "shell/data_grid_model.h"
#include "shell/localisation.h"

TNaglowekSiatki::TNaglowekSiatki(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

namespace {

// The filter button's width, and the least of a section that its caption
// keeps beside it.
constexpr int kSzerokoscPrzycisku = 16;
constexpr int kMinimumPodpisu = 12;

} // namespace

// Takes the section's rectangle in any coordinates and returns the button in the same ones.
// QRect::right() is the last pixel inside, hence the + 1: a section of x 0 to 99 gives a button of
// x 84 to 99, 16 wide. Below 28 pixels the section gets no button at all.
QRect TNaglowekSiatki::PrzyciskWSekcji(const QRect& sekcja) const
{
    if (sekcja.width() < kSzerokoscPrzycisku + kMinimumPodpisu)
        return {};
    return QRect(sekcja.right() - kSzerokoscPrzycisku + 1, sekcja.top(), kSzerokoscPrzycisku, sekcja.height());
}

QRect TNaglowekSiatki::PrzyciskFiltru(int kolumna) const
{
    // Also guards the calls with -1, the answer of logicalIndexAt for a point beyond the last
    // section.
    if (kolumna < 0 || kolumna >= count() || isSectionHidden(kolumna))
        return {};
    return PrzyciskWSekcji(QRect(sectionViewportPosition(kolumna), 0, sectionSize(kolumna), viewport()->height()));
}

void TNaglowekSiatki::UstawFiltrowane(std::vector<int> kolumny)
{
    // An unchanged list costs no repaint. The order counts in the comparison, and the window
    // builds the list in ascending column order.
    if (kolumny == filtrowane_)
        return;
    filtrowane_ = std::move(kolumny);
    viewport()->update();
}

bool TNaglowekSiatki::Filtrowana(int kolumna) const
{
    return std::find(filtrowane_.begin(), filtrowane_.end(), kolumna) != filtrowane_.end();
}

int TNaglowekSiatki::KolumnaPrzycisku(const QPoint& p) const
{
    const int kolumna = logicalIndexAt(p);
    return kolumna >= 0 && PrzyciskFiltru(kolumna).contains(p) ? kolumna : -1;
}

// Draws the section in pieces, because the base class would lay the caption and the sort arrow
// over the button's place. Background first, then label, arrow and button, since later pieces lie
// on top.
void TNaglowekSiatki::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QRect przycisk = PrzyciskWSekcji(rect);
    if (!rect.isValid() || przycisk.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section as the style draws it, with its caption and sort arrow
    // kept clear of the button.
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    QStyleOptionHeaderV2 obok = opt;
    // The style places the label and the arrow from this narrowed rectangle: a section 100 wide
    // gives them 84.
    obok.rect = rect.adjusted(0, 0, -przycisk.width(), 0);
    QStyleOptionHeaderV2 czesc = obok;
    czesc.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &obok, this);
    if (czesc.rect.isValid())
        style()->drawControl(QStyle::CE_HeaderLabel, &czesc, painter, this);
    if (obok.sortIndicator != QStyleOptionHeader::None) {
        czesc.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &obok, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &czesc, painter, this);
    }
    // The button: a down arrow, in the highlight colour while the filter
    // names the column.
    QStyleOption strzalka;
    strzalka.initFrom(this);
    // Leaves a square of about ten pixels in the middle: a button 16 by 24 is cut by 3 at the
    // sides and by 24 / 2 - 5 = 7 above and below, which gives 10 by 10.
    strzalka.rect = przycisk.adjusted(3, przycisk.height() / 2 - 5, -3, -(przycisk.height() / 2 - 5));
    if (Filtrowana(logicalIndex)) {
        painter->fillRect(przycisk.adjusted(1, 2, -1, -2), palette().color(QPalette::Highlight).lighter(170));
        strzalka.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight).darker(130));
        strzalka.palette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight).darker(130));
    }
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &strzalka, painter, this);
    painter->restore();
}

void TNaglowekSiatki::mousePressEvent(QMouseEvent* event)
{
    const int przycisk = event->button() == Qt::LeftButton ? KolumnaPrzycisku(event->position().toPoint()) : -1;
    // Set anew on each press, so a flag left from a press whose release never came here does not
    // last.
    naPrzycisku_ = przycisk >= 0;
    if (naPrzycisku_) {
        // Neither a sort nor a drag: the column's filter list.
        wcisnieta_ = -1;
        event->accept();
        emit ListaFiltru(przycisk);
        return;
    }
    // Remembered for mouseMoveEvent, which needs the pressed column and the starting point to tell
    // a drag out of the header from a click.
    wcisnieta_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    poczatek_ = event->position().toPoint();
    QHeaderView::mousePressEvent(event);
}

void TNaglowekSiatki::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class did not see this press, so it does not get the release either, which it could
    // take for a click on the section.
    if (naPrzycisku_) {
        naPrzycisku_ = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void TNaglowekSiatki::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (KolumnaPrzycisku(event->position().toPoint()) >= 0) {
        // The second click of a double one on the button opens the list
        // again, as a single click does.
        mousePressEvent(event);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void TNaglowekSiatki::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging a column up out of the header hands it to the group box;
    // sideways it moves within the header as usual.
    if (naPrzycisku_)
        return;
    const QPoint p = event->position().toPoint();
    // Above the header y is negative. With a start distance of 10 the pointer must be at y -11 or
    // higher and have travelled at least 10 since the press.
    if (wcisnieta_ >= 0 && (event->buttons() & Qt::LeftButton) && p.y() < -QApplication::startDragDistance() &&
        (p - poczatek_).manhattanLength() >= QApplication::startDragDistance()) {
        const int kolumna = wcisnieta_;
        // Cleared before exec, which runs an event loop of its own until the drop: a move handled
        // meanwhile must not start a second drag.
        wcisnieta_ = -1;
        auto* dane = new QMimeData;
        dane->setData(kMimeKolumnySiatki, QByteArray::number(kolumna));
        auto* drag = new QDrag(this);
        drag->setMimeData(dane);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

TPoleGrupowania::TPoleGrupowania(QWidget* parent) : QWidget(parent)
{
    setObjectName("GroupByBox");
    setAcceptDrops(true);
    uklad_ = new QHBoxLayout(this);
    uklad_->setContentsMargins(4, 2, 4, 2);
    podpowiedz_ = new QLabel(this);
    podpowiedz_->setEnabled(false);
    uklad_->addWidget(podpowiedz_);
    uklad_->addStretch();
    Pokaz({}, {});
}

// Rebuilds the buttons from the whole list, so the caller passes the full grouping and not a
// change to it. Both lists go by position; a column without a caption shows its index instead.
void TPoleGrupowania::Pokaz(const std::vector<int>& kolumny, const std::vector<QString>& podpisy)
{
    for (QToolButton* b : przyciski_)
        delete b;
    przyciski_.clear();
    podpowiedz_->setText(QString::fromStdString(TekstZasobu("GridGroupByBoxHint")));
    podpowiedz_->setVisible(kolumny.empty());
    for (std::size_t i = 0; i < kolumny.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setText(i < podpisy.size() ? podpisy[i] : QString::number(kolumny[i]));
        b->setToolTip(QString::fromStdString(TekstZasobu("GridRemoveFromGrouping")));
        const int kolumna = kolumny[i];
        connect(b, &QToolButton::clicked, this, [this, kolumna] { emit Usun(kolumna); });
        // The buttons take places 0, 1, 2 and so on, which pushes the hint and the stretch to the
        // right and keeps the buttons in grouping order.
        uklad_->insertWidget(static_cast<int>(i), b);
        przyciski_.push_back(b);
    }
}

QToolButton* TPoleGrupowania::Przycisk(int i) const
{
    return i >= 0 && i < static_cast<int>(przyciski_.size()) ? przyciski_[static_cast<std::size_t>(i)] : nullptr;
}

void TPoleGrupowania::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kMimeKolumnySiatki))
        event->acceptProposedAction();
}

// A payload that is not a whole number is dropped without a signal. The index itself is not
// checked against a model here.
void TPoleGrupowania::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int kolumna = event->mimeData()->data(kMimeKolumnySiatki).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    emit Dodaj(kolumna);
}

// Repaints when the header's sections or the model change. Scrolling sideways and a new summary
// cause none of these signals, so the window calls update for them itself.
TStopkaSiatki::TStopkaSiatki(QHeaderView* naglowek, TDataGridModel* model, QWidget* parent)
    : QWidget(parent), naglowek_(naglowek), model_(model)
{
    setObjectName("Footer");
    auto odswiez = [this] { update(); };
    connect(naglowek_, &QHeaderView::sectionResized, this, odswiez);
    connect(naglowek_, &QHeaderView::sectionMoved, this, odswiez);
    connect(naglowek_, &QHeaderView::geometriesChanged, this, odswiez);
    connect(model_, &QAbstractItemModel::modelReset, this, odswiez);
}

QSize TStopkaSiatki::sizeHint() const { return {100, fontMetrics().height() + 6}; }

// The 8 extra pixels cover the 6 that paintEvent takes off the section: a text 50 wide asks for a
// section of 58 and is drawn in 52, so it is not cut.
int TStopkaSiatki::SzerokoscTekstu(int kolumna) const
{
    const std::string tekst = model_->FooterText(kolumna);
    return tekst.empty() ? 0 : fontMetrics().horizontalAdvance(QString::fromStdString(tekst)) + 8;
}

void TStopkaSiatki::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::WindowText));
    // The strip stands under the view whose header it follows, both flush
    // left; the header sits inside the view's frame.
    const int przesuniecie = naglowek_->geometry().left();
    // Goes by model index and asks the header for each place, so moved columns need no sorting
    // here.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (naglowek_->isSectionHidden(c))
            continue;
        const std::string tekst = model_->FooterText(c);
        if (tekst.empty())
            continue;
        const QRect r(przesuniecie + naglowek_->sectionViewportPosition(c) + 3, 2, naglowek_->sectionSize(c) - 6,
                      height() - 4);
        // Too narrow a column keeps the summary's name ("SUMA:") and cuts
        // the number's end with an ellipsis, never the name's start.
        const QString pelny = QString::fromStdString(tekst);
        const QString widoczny = fontMetrics().elidedText(pelny, Qt::ElideRight, r.width());
        // A whole text stands at the right; a cut one starts at the left so that its beginning is
        // seen.
        p.drawText(r, (widoczny == pelny ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, widoczny);
    }
}
