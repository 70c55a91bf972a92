/*
 * Builds a column of header buttons, each with an area beneath it, and keeps at most one area
 * open. A click on a header looks up its panel's position and opens it, which sets the buttons,
 * the areas' visibility and the layout's stretch together. The panel list and the layout must keep
 * the same order, with one spacer after the last panel. When an area is resized or shown, its
 * owner is called back to fit the control inside.
 */
#include "shell/side_bar.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

TPozycjaPaska::TPozycjaPaska(const QString& naglowek, QWidget* rodzic) : QWidget(rodzic)
{
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    przycisk_ = new QToolButton(this);
    przycisk_->setText(naglowek);
    przycisk_->setCheckable(true);
    przycisk_->setAutoRaise(false);
    przycisk_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    przycisk_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    obszar_ = new QWidget(this);
    obszar_->setAutoFillBackground(true);
    obszar_->hide();
    obszar_->installEventFilter(this);
    uklad->addWidget(przycisk_);
    uklad->addWidget(obszar_, 1);
}

QString TPozycjaPaska::Naglowek() const { return przycisk_->text(); }

// The area becomes the control's Qt parent, so deleting the panel deletes the control too. Null
// only clears the pointer.
void TPozycjaPaska::UstawKontrolke(QWidget* kontrolka)
{
    kontrolka_ = kontrolka;
    if (kontrolka)
        kontrolka->setParent(obszar_);
}

bool TPozycjaPaska::eventFilter(QObject* obiekt, QEvent* zdarzenie)
{
    // The filter runs before the area handles the event, but on a resize the rectangle already has
    // its new size. The event is passed on, not consumed.
    if (obiekt == obszar_ && (zdarzenie->type() == QEvent::Resize || zdarzenie->type() == QEvent::Show) && PoRysowaniu)
        PoRysowaniu(*this, obszar_->rect());
    return QWidget::eventFilter(obiekt, zdarzenie);
}

TPasekBoczny::TPasekBoczny(QWidget* rodzic) : QScrollArea(rodzic)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wnetrze_ = new QWidget;
    QPalette biala = wnetrze_->palette();
    biala.setColor(QPalette::Window, Qt::white);
    wnetrze_->setPalette(biala);
    wnetrze_->setAutoFillBackground(true);
    uklad_ = new QVBoxLayout(wnetrze_);
    uklad_->setContentsMargins(5, 5, 5, 5);
    uklad_->setSpacing(0);
    uklad_->addStretch(1);
    setWidget(wnetrze_);
}

TPozycjaPaska* TPasekBoczny::Dodaj(const QString& naglowek)
{
    auto* pozycja = new TPozycjaPaska(naglowek, wnetrze_);
    // Taken before the panel joins the list, so it is the spacer's position and the panel lands
    // just above the spacer.
    const int indeks = Liczba();
    uklad_->insertWidget(indeks, pozycja);
    pozycja->show();
    pozycje_.push_back(pozycja);
    connect(pozycja->PrzyciskNaglowka(), &QToolButton::clicked, this, [this, pozycja] {
        // The position is looked up at click time. Clicking the open header unchecks its button,
        // and Otworz checks it again, so the panel stays open.
        for (int i = 0; i < Liczba(); ++i)
            if (pozycje_[static_cast<std::size_t>(i)] == pozycja)
                Otworz(i);
    });
    return pozycja;
}

int TPasekBoczny::SzerokoscObszaru() const
{
    const QMargins ramka = uklad_->contentsMargins();
    return maximumViewportSize().width() - ramka.left() - ramka.right();
}

void TPasekBoczny::Wyczysc()
{
    otwarta_ = -1;
    for (TPozycjaPaska* p : pozycje_) {
        uklad_->removeWidget(p);
        delete p;
    }
    pozycje_.clear();
    // With the panels gone the spacer is item 0 and takes the stretch back.
    uklad_->setStretch(0, 1);
}

void TPasekBoczny::Otworz(int indeks)
{
    if (indeks < -1 || indeks >= Liczba())
        indeks = -1;
    otwarta_ = indeks;
    for (int i = 0; i < Liczba(); ++i) {
        TPozycjaPaska* p = pozycje_[static_cast<std::size_t>(i)];
        p->PrzyciskNaglowka()->setChecked(i == indeks);
        p->Obszar()->setVisible(i == indeks);
        // With three panels, opening 1 gives stretches 0, 1, 0 and a spacer of 0.
        uklad_->setStretch(i, i == indeks ? 1 : 0);
    }
    // With no panel open the headers stand together at the top.
    uklad_->setStretch(Liczba(), indeks < 0 ? 1 : 0);
}
