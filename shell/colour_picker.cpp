/*
 * Keeps the chosen colour in one field of the frame and passes it between the swatch, the two
 * surfaces and the combo. A pick on a surface goes to the swatch and then to the combo; the other
 * surface stays behind until the page changes, when both are set from the field. The modal dialog
 * wraps a frame of its own and is kept between uses. The drop-down panels share a single frame, so
 * the colour and the combo belong to that frame and not to the panel they are asked through.
 */
#include "shell/colour_picker.h"

#include "kernel/gdi.h"
#include "shell/colour_surfaces.h"
#include "shell/drop_down_button.h"
#include "wizards/colour_swatch.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The one frame every colour drop-down panel shows.
QPointer<T_GFrame> g_ramkaPaneli;

} // namespace

TFR_WyborKoloru::TFR_WyborKoloru(QWidget* parent) : T_GFrame(parent)
{
    setObjectName("FR_WyborKoloru");
    setFixedSize(233, 302);
    auto* uklad = new QVBoxLayout(Panel_Full());
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);

    auto* gora = new QFrame(Panel_Full());
    gora->setFixedHeight(41);
    auto* ukladGory = new QHBoxLayout(gora);
    ukladGory->setContentsMargins(8, 8, 8, 8);
    ukladGory->addWidget(new QLabel("Wybrany kolor:", gora));
    swatch_ = new QFrame(gora);
    swatch_->setObjectName("mb_NowyKolor");
    swatch_->setFixedSize(68, 25);
    swatch_->setFrameShape(QFrame::Box);
    swatch_->setAutoFillBackground(true);
    ukladGory->addWidget(swatch_);
    ukladGory->addStretch(1);
    uklad->addWidget(gora);

    strony_ = new QTabWidget(Panel_Full());
    strony_->setObjectName("cxPageControl1");
    strony_->setTabPosition(QTabWidget::South);
    // Both surfaces are made without a parent: the page's layout and then addTab bring them under
    // the tab widget, which deletes them with itself.
    hexa_ = new THexaColorPicker;
    hexa_->setObjectName("HexaColorPicker");
    hsl_ = new THSLColorPicker;
    hsl_->setObjectName("HSLColorPicker1");
    for (auto [powierzchnia, tytul] :
         {std::pair<QWidget*, const char*>{hexa_, "Standardowe"}, {hsl_, "Niestandardowe"}}) {
        auto* strona = new QWidget;
        auto* ukladStrony = new QVBoxLayout(strona);
        ukladStrony->setContentsMargins(2, 2, 2, 2);
        // The surfaces have a fixed size, so they are centred on the page and not stretched.
        ukladStrony->addWidget(powierzchnia, 0, Qt::AlignCenter);
        strony_->addTab(strona, QString::fromUtf8(tytul));
    }
    uklad->addWidget(strony_, 1);

    // Connected only after the pages are in: the first addTab makes its page current and emits
    // currentChanged, which must not run the handler in the middle of building.
    connect(hexa_, &THexaColorPicker::Changed, this, &TFR_WyborKoloru::HexaColorPickerChange);
    connect(hexa_, &THexaColorPicker::MouseReleased, this, &TFR_WyborKoloru::HexaColorPickerMouseUp);
    connect(hsl_, &THSLColorPicker::Changed, this, &TFR_WyborKoloru::HSLColorPicker1Change);
    connect(strony_, &QTabWidget::currentChanged, this, &TFR_WyborKoloru::cxPageControl1Change);
    hsl_->SetSelectedColor(0);
    UstawSwatch(0);
}

void TFR_WyborKoloru::UstawSwatch(std::uint32_t kolor)
{
    wybrany_ = kolor;
    QPalette paleta = swatch_->palette();
    // The swatch fills its background from the Window role, so a change of the palette is enough
    // to repaint it.
    paleta.setColor(QPalette::Window, GisQColor(kolor));
    swatch_->setPalette(paleta);
}

void TFR_WyborKoloru::SetWybranyKolor(std::uint32_t kolor)
{
    // The blockers hold until the method returns. The field is set last and from the argument, so
    // it keeps the exact value given, even where the hue-saturation-luminance surface would round
    // it.
    const QSignalBlocker hexa(hexa_);
    const QSignalBlocker hsl(hsl_);
    hexa_->SetSelectedColor(kolor);
    hsl_->SetSelectedColor(kolor);
    UstawSwatch(kolor);
}

void TFR_WyborKoloru::Przekaz()
{
    // A guarded pointer: it turns null when the combo is deleted, and a pick then changes only the
    // swatch.
    if (combo_)
        combo_->SetColor(wybrany_);
}

void TFR_WyborKoloru::HexaColorPickerChange()
{
    UstawSwatch(hexa_->SelectedColor());
    Przekaz();
}

// The keyboard goes back to the pages, not to the surface.
void TFR_WyborKoloru::HexaColorPickerMouseUp() { strony_->setFocus(); }

// This surface has no signal for the mouse release, so the focus goes back to the pages at each
// change, also during a drag.
void TFR_WyborKoloru::HSLColorPicker1Change()
{
    UstawSwatch(hsl_->SelectedColor());
    Przekaz();
    strony_->setFocus();
}

// The page just opened may still show an older colour, as a pick updates only its own surface. A
// colour that no hexagon cell holds leaves that page without a marked cell.
void TFR_WyborKoloru::cxPageControl1Change()
{
    const QSignalBlocker hexa(hexa_);
    const QSignalBlocker hsl(hsl_);
    hexa_->SetSelectedColor(wybrany_);
    hsl_->SetSelectedColor(wybrany_);
}

// ------------------------------------------------------------------ dialog

TF_WyborKoloru::TF_WyborKoloru(QWidget* parent) : TGF_Form(parent)
{
    setObjectName("F_WyborKoloru");
    setWindowTitle("Wybor koloru");
    setWindowFlag(Qt::FramelessWindowHint, true);
    setFixedSize(229, 351);
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    ramka_ = new TFR_WyborKoloru(this);
    ramka_->setObjectName("FR_WyborKoloru1");
    uklad->addWidget(ramka_, 1, Qt::AlignHCenter);
    auto* dol = new QFrame(this);
    dol->setFixedHeight(41);
    auto* ukladDolu = new QHBoxLayout(dol);
    ukladDolu->addStretch(1);
    auto* ok = new QPushButton("OK", dol);
    ok->setObjectName("cxButtonOK");
    ok->setDefault(true);
    auto* anuluj = new QPushButton("Anuluj", dol);
    anuluj->setObjectName("cxButtonAnuluj");
    ukladDolu->addWidget(ok);
    ukladDolu->addWidget(anuluj);
    uklad->addWidget(dol);
    // The codes end exec(); the caller takes the colour only for mrOk.
    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(anuluj, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

std::uint32_t TF_WyborKoloru::WybranyKolor() const { return ramka_->WybranyKolor(); }

void TF_WyborKoloru::SetWybranyKolor(std::uint32_t kolor) { ramka_->SetWybranyKolor(kolor); }

namespace {

TF_WyborKoloru* g_dialogKoloru = nullptr;

void ZwolnijDialogKoloru()
{
    delete g_dialogKoloru;
    // Cleared so that a later request makes a new dialog and does not use the deleted one.
    g_dialogKoloru = nullptr;
}

} // namespace

void ZarejestrujWyborKoloru()
{
    UstawWyborKoloru([](std::uint32_t& kolor) {
        if (!g_dialogKoloru) {
            g_dialogKoloru = new TF_WyborKoloru;
            // Before the application takes its windows down.
            qAddPostRoutine(ZwolnijDialogKoloru);
        }
        // The dialog outlives each use, so it must be given the caller's colour every time;
        // otherwise it would open with the last pick, even a cancelled one.
        g_dialogKoloru->SetWybranyKolor(kolor);
        if (g_dialogKoloru->exec() != mrOk)
            return false;
        // Written only after OK; on cancel the caller's colour stays as it was.
        kolor = g_dialogKoloru->WybranyKolor();
        return true;
    });
}

// ------------------------------------------------------------------ drop-down panel

TP_WyborKoloru::TP_WyborKoloru(QWidget* wlasciciel)
    : TPanelRozwijany(
          g_ramkaPaneli, [] { return new TFR_WyborKoloru; }, wlasciciel)
{
    setObjectName("P_WyborKoloru");
}

// The cast holds because the factory given to the base class makes this type of frame and nothing
// else here fills the shared pointer.
TFR_WyborKoloru* TP_WyborKoloru::Ramka() { return static_cast<TFR_WyborKoloru*>(PrzejmijRamke()); }

// Even a read goes through Ramka(), so it brings the shared frame into this panel.
std::uint32_t TP_WyborKoloru::WybranyKolor() { return Ramka()->WybranyKolor(); }

void TP_WyborKoloru::SetWybranyKolor(std::uint32_t kolor) { Ramka()->SetWybranyKolor(kolor); }

ColorDropDownButton* TP_WyborKoloru::ColorCombo() { return Ramka()->ColorCombo(); }

// The combo stays set in the shared frame until another is set, whichever panel that comes
// through; a panel must set its own before the user picks.
void TP_WyborKoloru::SetColorCombo(ColorDropDownButton* combo) { Ramka()->SetColorCombo(combo); }
