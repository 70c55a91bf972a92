/*
 * Keeps one program-wide dialog callback, which a double click on a selectable swatch calls with a
 * copy of its colour. Only an accepted choice repaints the swatch and emits the signal; setting
 * the colour from code emits nothing.
 */
#include "wizards/colour_swatch.h"

#include "kernel/gdi.h"

#include <QMouseEvent>

namespace {

TWyborKoloru& Wybor()
{
    static TWyborKoloru wybor;
    return wybor;
}

} // namespace

void UstawWyborKoloru(TWyborKoloru wybor) { Wybor() = std::move(wybor); }

bool WybierzKolor(std::uint32_t& kolor)
{
    const TWyborKoloru& wybor = Wybor();
    // An empty std::function tests false, so it is not called, which would throw.
    return wybor && wybor(kolor);
}

TProbkaKoloru::TProbkaKoloru(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setMinimumSize(40, 18);
    UstawKolor(0);
}

void TProbkaKoloru::UstawKolor(std::uint32_t kolor)
{
    kolor_ = kolor;
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, GisQColor(kolor));
    setPalette(paleta);
}

void TProbkaKoloru::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (!wybieralna_)
        return;
    std::uint32_t kolor = kolor_;
    if (!WybierzKolor(kolor))
        return;
    UstawKolor(kolor);
    emit ZmianaKoloru(kolor);
}
