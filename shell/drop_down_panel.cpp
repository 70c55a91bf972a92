/*
 * Lets popup panels take turns showing one frame. PrzejmijRamke makes the frame when wspolna_ is
 * empty, reparents it here and fits the panel around it; construction and each showEvent call it.
 */
#include "shell/drop_down_panel.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TPanelRozwijany::TPanelRozwijany(QPointer<T_GFrame>& wspolna, std::function<T_GFrame*()> utworz, QWidget* wlasciciel)
    : QFrame(wlasciciel, Qt::Popup), wspolna_(wspolna), utworz_(std::move(utworz))
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    hide();
    PrzejmijRamke();
    move(-800, -800);
}

T_GFrame* TPanelRozwijany::PrzejmijRamke()
{
    if (!wspolna_)
        wspolna_ = utworz_();
    T_GFrame* ramka = wspolna_;
    if (ramka->parentWidget() != this) {
        ramka->setParent(this);
        layout()->addWidget(ramka);
    }
    ramka->show();
    // The 2 extra pixels are the layout's 1-pixel margins on both sides: a 200x100 frame gives a
    // 202x102 panel.
    setFixedSize(ramka->size() + QSize(2, 2));
    return ramka;
}

void TPanelRozwijany::showEvent(QShowEvent* event)
{
    PrzejmijRamke();
    QFrame::showEvent(event);
    setFocus(Qt::PopupFocusReason);
}

void TPanelRozwijany::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: hide(); return;
    default: QFrame::keyPressEvent(event);
    }
}
