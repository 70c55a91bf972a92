#include "ui_base/tool_window.h"

#include <QAction>
#include <QEvent>

#include "ui_base/settings_store.h"

TOknoNarzedziowe::TOknoNarzedziowe(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, std::string sciezkaPolozenia,
                                   QWidget* parent)
    : TGF_Form(parent), akcjaPokaz_(akcjaPokaz), ustawienia_(ustawienia), sciezka_(std::move(sciezkaPolozenia))
{
    // Owned by the main window (its parent), a tool window stays above it
    // and goes with it; never above every window, or it would cover the
    // modal wizards and dialogs the main window opens.
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setModal(false);
}

TOknoNarzedziowe::~TOknoNarzedziowe()
{
    if (isVisible())
        ZapiszPolozenie();
}

void TOknoNarzedziowe::PrzywrocPolozenie()
{
    if (ustawienia_)
        ustawienia_->PrzywrocPolozenie(sciezka_, *this);
}

void TOknoNarzedziowe::UstawAlfa(int alpha)
{
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

void TOknoNarzedziowe::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        UstawAlfa(isActiveWindow() ? 255 : 100);
    TGF_Form::changeEvent(event);
}

void TOknoNarzedziowe::hideEvent(QHideEvent* event)
{
    ZapiszPolozenie();
    if (akcjaPokaz_)
        akcjaPokaz_->setChecked(false);
    TGF_Form::hideEvent(event);
}

void TOknoNarzedziowe::ZapiszPolozenie()
{
    if (ustawienia_)
        ustawienia_->ZapiszPolozenie(sciezka_, *this);
}
