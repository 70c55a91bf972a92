/*
 * Shows a window under a tool button and reports when it closes. A click emits DropDown before
 * window_ is called, so a handler can still prepare what window_ will return. An event filter then
 * watches that window, and its Hide event ends the cycle with CloseUp. The colour button adds a
 * painted icon and a text.
 */
#include "shell/drop_down_button.h"

#include "kernel/gdi.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

DropDownWindowButton::DropDownWindowButton(QWidget* parent) : QWidget(parent), button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setArrowType(Qt::NoArrow);
    connect(button_, &QToolButton::clicked, this, &DropDownWindowButton::OpenDropDown);
}

void DropDownWindowButton::OpenDropDown()
{
    emit DropDown();
    QWidget* window = window_ ? window_() : nullptr;
    if (!window) {
        OpenDefaultDropDown();
        return;
    }
    if (open_ && open_ != window)
        open_->removeEventFilter(this);
    open_ = window;
    window->installEventFilter(this);
    window->move(button_->mapToGlobal(QPoint(0, button_->height())));
    window->show();
}

bool DropDownWindowButton::eventFilter(QObject* watched, QEvent* event)
{
    // The close-up comes once, when the window this button opened hides.
    if (watched == open_ && event->type() == QEvent::Hide) {
        // The filter and open_ are cleared before CloseUp goes out, so a slot that calls
        // OpenDropDown again starts afresh.
        open_->removeEventFilter(this);
        open_ = nullptr;
        emit CloseUp();
    }
    return QWidget::eventFilter(watched, event);
}

ColorDropDownButton::ColorDropDownButton(QWidget* parent) : DropDownWindowButton(parent) { SetColor(0); }

void ColorDropDownButton::SetColor(std::uint32_t color)
{
    color_ = color;
    QPixmap swatch(16, 16);
    swatch.fill(GisQColor(color));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // With a 1-pixel pen, width 15 from 0 reaches pixel 15, the swatch's last.
    painter.drawRect(0, 0, 15, 15);
    painter.end();
    Button()->setIcon(QIcon(swatch));
    Button()->setText(ColorText(color));
}
