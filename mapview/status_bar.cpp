/*
 * Panels are kept in the order they were added, so the index DodajPanel returns is the one Panel
 * and the text methods take later; the progress bar skips the repaint when its caption is
 * unchanged.
 */
#include "mapview/status_bar.h"

#include <QLabel>

TPasekPostepu::TPasekPostepu(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TPasekPostepu::UstawPodpis(const QString& podpis)
{
    if (podpis_ == podpis)
        return;
    podpis_ = podpis;
    update();
}

TPasekStatusu::TPasekStatusu(QWidget* parent) : QStatusBar(parent) {}

int TPasekStatusu::DodajPanel(QWidget* panel, int width)
{
    panel->setFixedWidth(width);
    addWidget(panel);
    panele_.push_back(panel);
    return LiczbaPaneli() - 1;
}

QLabel* TPasekStatusu::DodajPanelTekstowy(int width)
{
    auto* label = new QLabel(this);
    // By default a label guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    DodajPanel(label, width);
    return label;
}

QWidget* TPasekStatusu::Panel(int index) const
{
    return index >= 0 && index < LiczbaPaneli() ? panele_[static_cast<std::size_t>(index)] : nullptr;
}

bool TPasekStatusu::UstawTekstPanelu(int index, const QString& text)
{
    // A null from Panel stays null through the cast, so an index out of range and a panel that is
    // no label both end in false.
    auto* label = qobject_cast<QLabel*>(Panel(index));
    if (!label)
        return false;
    label->setText(text);
    return true;
}

QString TPasekStatusu::TekstPanelu(int index) const
{
    const auto* label = qobject_cast<const QLabel*>(Panel(index));
    return label ? label->text() : QString();
}
