/*
 * Lets the user choose where labels stand around a shape by clicking cells of a 3 x 3 grid, and
 * converts that grid to and from a set of position bits. A cell's state lives in a property of its
 * panel, while bits that have no cell wait in ukryte_. A left click caught by the event filter
 * toggles one cell, writes the whole set to the labels and then redraws the grid from what they
 * report. The drop-down panel at the end passes its calls on to a frame that it fetches anew each
 * time.
 */
#include "shell/label_position_picker.h"

#include "model/report/layer_styles.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The QPointer becomes null by itself when the frame is destroyed, so a deleted frame is not
// mistaken for a live one.
QPointer<T_GFrame> g_ramkaPaneli;

constexpr const char* kPanele[TFR_PozycjaEtykiety::kKomorki] = {
    "Panel_GoraLewy",    "Panel_GoraSrodek", "Panel_GoraPrawy", "Panel_SrodekLewy", "Panel_SrodekSrodek",
    "Panel_SrodekPrawy", "Panel_DolLewy",    "Panel_DolSrodek", "Panel_DolPrawy",
};

// A picture of position i: a grey shape in the middle and a label's mark,
// a dark bar with two letters' strokes, where the label stands.
QPixmap ObrazPozycji(int i)
{
    QPixmap obraz(32, 32);
    obraz.fill(Qt::white);
    QPainter painter(&obraz);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(QColor(176, 176, 176));
    painter.drawRect(11, 11, 9, 9);
    const int kolumna = i % 3;
    const int wiersz = i / 3;
    // The shape covers pixels 11 to 20, and the 10 x 6 mark is placed around or over it. Position
    // 5 is column 2, row 1, so its mark starts at (21, 13), just right of the shape.
    const int x = kolumna == 0 ? 1 : kolumna == 1 ? 10 : 21;
    const int y = wiersz == 0 ? 3 : wiersz == 1 ? 13 : 23;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(x, y, 10, 6);
    painter.setPen(Qt::white);
    painter.drawLine(x + 2, y + 1, x + 2, y + 4);
    painter.drawLine(x + 5, y + 1, x + 5, y + 4);
    painter.drawLine(x + 7, y + 2, x + 7, y + 4);
    return obraz;
}

} // namespace

TFR_PozycjaEtykiety::TFR_PozycjaEtykiety(QWidget* parent) : T_GFrame(parent)
{
    setObjectName("FR_PozycjaEtykiety");
    // Three cells of 34, two gaps of 4 and two margins of 4 need 118 pixels, which fits in both
    // directions.
    setFixedSize(122, 123);
    auto* siatka = new QGridLayout(Panel_Full());
    siatka->setContentsMargins(4, 4, 4, 4);
    siatka->setSpacing(4);
    for (int i = 0; i < kKomorki; ++i) {
        auto* panel = new QFrame(Panel_Full());
        panel->setObjectName(kPanele[i]);
        panel->setFixedSize(34, 34);
        panel->setAutoFillBackground(true);
        auto* obraz = new QLabel(panel);
        obraz->setObjectName(QString("Image%1").arg(i + 1));
        obraz->setGeometry(1, 1, 32, 32);
        obraz->setPixmap(ObrazPozycji(i));
        // QLabel has no click signal, so the frame watches the picture's events itself.
        obraz->installEventFilter(this);
        panele_[std::size_t(i)] = panel;
        obrazy_[std::size_t(i)] = obraz;
        siatka->addWidget(panel, i / 3, i % 3);
        // Pokaz() reads panele_[i], so the panel has to be stored before this call.
        Pokaz(i, false);
    }
}

void TFR_PozycjaEtykiety::Pokaz(int i, bool wybrana)
{
    QFrame* panel = panele_[std::size_t(i)];
    QPalette paleta = panel->palette();
    paleta.setColor(QPalette::Window, wybrana ? QColor(Qt::blue) : palette().color(QPalette::Button));
    panel->setPalette(paleta);
    panel->setProperty("wybrana", wybrana);
}

bool TFR_PozycjaEtykiety::Wybrana(int i) const
{
    return i >= 0 && i < kKomorki && panele_[std::size_t(i)]->property("wybrana").toBool();
}

TGIS_LabelPositions TFR_PozycjaEtykiety::PobierzPozycje() const
{
    // Starting from the hidden bits keeps them in the result: with ukryte_ 0x200 and cells 1 and 3
    // chosen, it is 0x20A.
    std::uint16_t bity = ukryte_;
    for (int i = 0; i < kKomorki; ++i)
        if (Wybrana(i))
            bity |= std::uint16_t(1u << i);
    return TGIS_LabelPositions::FromBits(bity);
}

void TFR_PozycjaEtykiety::UstawPozycje(TGIS_LabelPositions pozycje)
{
    const std::uint16_t bity = pozycje.ToBits();
    // The mask keeps bits 9 to 15. Of 0x20A, 0x200 goes to ukryte_ and the loop shows cells 1 and
    // 3.
    ukryte_ = bity & std::uint16_t(~kBityKomorek);
    for (int i = 0; i < kKomorki; ++i)
        Pokaz(i, (bity >> i) & 1u);
}

void TFR_PozycjaEtykiety::Image1Click(int i)
{
    if (i < 0 || i >= kKomorki)
        return;
    Pokaz(i, !Wybrana(i));
    // With no labels attached the toggle stays in the grid alone, where PobierzPozycje() can still
    // read it.
    if (!etykiety_)
        return;
    etykiety_->SetPozycjeWzgledemKsztaltu(PobierzPozycje());
    // The labels may hold other than what was asked (an empty set becomes
    // the place above the shape): the grid shows what they hold.
    UstawPozycje(etykiety_->GetPozycjeWzgledemKsztaltu());
}

bool TFR_PozycjaEtykiety::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        for (int i = 0; i < kKomorki; ++i)
            if (watched == obrazy_[std::size_t(i)]) {
                Image1Click(i);
                // A handled press ends here; other events take the base class's path.
                return true;
            }
    return T_GFrame::eventFilter(watched, event);
}

// ------------------------------------------------------------------ drop-down panel

TP_PozycjaEtykiety::TP_PozycjaEtykiety(QWidget* wlasciciel)
    : TPanelRozwijany(
          g_ramkaPaneli, [] { return new TFR_PozycjaEtykiety; }, wlasciciel)
{
    setObjectName("P_PozycjaEtykiety");
}

// The cast holds because the factory given to the base class creates this type of frame.
TFR_PozycjaEtykiety* TP_PozycjaEtykiety::Ramka() { return static_cast<TFR_PozycjaEtykiety*>(PrzejmijRamke()); }

TGIS_LabelPositions TP_PozycjaEtykiety::PobierzPozycje() { return Ramka()->PobierzPozycje(); }

void TP_PozycjaEtykiety::UstawPozycje(TGIS_LabelPositions pozycje) { Ramka()->UstawPozycje(pozycje); }

void TP_PozycjaEtykiety::UstawEtykiety(TEtykiety* etykiety) { Ramka()->UstawEtykiety(etykiety); }
