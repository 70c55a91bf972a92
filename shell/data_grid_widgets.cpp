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
#include <QToolButton>

#include "shell/data_grid_model.h"
#include "shell/localisation.h"

TNaglowekSiatki::TNaglowekSiatki(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TNaglowekSiatki::mousePressEvent(QMouseEvent* event)
{
    wcisnieta_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    poczatek_ = event->position().toPoint();
    QHeaderView::mousePressEvent(event);
}

void TNaglowekSiatki::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging a column up out of the header hands it to the group box;
    // sideways it moves within the header as usual.
    const QPoint p = event->position().toPoint();
    if (wcisnieta_ >= 0 && (event->buttons() & Qt::LeftButton) && p.y() < -QApplication::startDragDistance() &&
        (p - poczatek_).manhattanLength() >= QApplication::startDragDistance()) {
        const int kolumna = wcisnieta_;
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

void TPoleGrupowania::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int kolumna = event->mimeData()->data(kMimeKolumnySiatki).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    emit Dodaj(kolumna);
}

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
        p.drawText(r, (widoczny == pelny ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, widoczny);
    }
}
