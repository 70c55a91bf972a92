#pragma once
// The colour picker: one frame with a swatch of the chosen colour and two
// picking surfaces (standard colours, and hue-saturation-luminance), shown
// either in a small modal dialog (TF_WyborKoloru, for the wizards) or in the
// drop-down panel of the colour combos (TP_WyborKoloru), where a colour
// picked goes into the combo at once. Colours are $00BBGGRR values.
#include "ui_base/base_forms.h"
#include "shell/drop_down_panel.h"

#include <QPointer>

#include <cstdint>

class ColorDropDownButton;
class QLabel;
class QTabWidget;
class THSLColorPicker;
class THexaColorPicker;

class TFR_WyborKoloru : public T_GFrame {
    Q_OBJECT
public:
    explicit TFR_WyborKoloru(QWidget* parent = nullptr);

    // The swatch's colour. Setting it selects the colour on both surfaces
    // with their change reports detached and pushes nothing into the combo.
    std::uint32_t WybranyKolor() const { return wybrany_; }
    void SetWybranyKolor(std::uint32_t kolor);
    // The combo a picked colour goes into; not owned, nullptr for none.
    ColorDropDownButton* ColorCombo() const { return combo_; }
    void SetColorCombo(ColorDropDownButton* combo) { combo_ = combo; }

    QFrame* mb_NowyKolor() const { return swatch_; }
    QTabWidget* cxPageControl1() const { return strony_; }
    THexaColorPicker* HexaColorPicker() const { return hexa_; }
    THSLColorPicker* HSLColorPicker1() const { return hsl_; }

private:
    void HexaColorPickerChange();
    void HexaColorPickerMouseUp();
    void HSLColorPicker1Change();
    void cxPageControl1Change();
    void UstawSwatch(std::uint32_t kolor);
    void Przekaz();

    QFrame* swatch_;
    QTabWidget* strony_;
    THexaColorPicker* hexa_;
    THSLColorPicker* hsl_;
    std::uint32_t wybrany_ = 0;
    QPointer<ColorDropDownButton> combo_;
};

class TF_WyborKoloru : public TGF_Form {
    Q_OBJECT
public:
    explicit TF_WyborKoloru(QWidget* parent = nullptr);

    TFR_WyborKoloru* FR_WyborKoloru1() const { return ramka_; }
    std::uint32_t WybranyKolor() const;
    void SetWybranyKolor(std::uint32_t kolor);

private:
    TFR_WyborKoloru* ramka_;
};

class TP_WyborKoloru : public TPanelRozwijany {
    Q_OBJECT
public:
    // Hidden until its combo drops it down; `wlasciciel` owns it.
    explicit TP_WyborKoloru(QWidget* wlasciciel = nullptr);

    // The one frame of every colour drop-down panel, moved into this panel.
    TFR_WyborKoloru* Ramka();
    // Of the shared frame.
    std::uint32_t WybranyKolor();
    void SetWybranyKolor(std::uint32_t kolor);
    ColorDropDownButton* ColorCombo();
    void SetColorCombo(ColorDropDownButton* combo);
};

// Lets the wizards' colour swatches open one kept colour dialog, made at
// the first need and freed before the application's windows go.
void ZarejestrujWyborKoloru();
