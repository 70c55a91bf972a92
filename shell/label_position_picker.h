#pragma once
// The label-position picker: a 3 x 3 grid of cells, one for each place
// around a shape where its labels may stand, blue when chosen. Each click
// changes the labels being edited at once. It drops down under the ribbon's
// label-position combo in TP_PozycjaEtykiety.
#include "kernel/gis_types.h"
#include "ui_base/base_forms.h"
#include "shell/drop_down_panel.h"

#include <array>
#include <cstdint>

class QLabel;
class TEtykiety;

class TFR_PozycjaEtykiety : public T_GFrame {
    Q_OBJECT
public:
    // Cell i stands for TGIS_LabelPosition i, bit 1 << i of the set.
    static constexpr int kKomorki = 9;
    static constexpr std::uint16_t kBityKomorek = (1u << kKomorki) - 1;

    explicit TFR_PozycjaEtykiety(QWidget* parent = nullptr);

    // The cells shown blue, with the places no cell stands for
    // (gisLabelPositionFlow, and bits no position has) as the last
    // UstawPozycje gave them: a click never drops what the user cannot see.
    TGIS_LabelPositions PobierzPozycje() const;
    void UstawPozycje(TGIS_LabelPositions pozycje);
    // The labels a click changes; not owned, nullptr for none.
    void UstawEtykiety(TEtykiety* etykiety) { etykiety_ = etykiety; }
    TEtykiety* Etykiety() const { return etykiety_; }

    // Panel_GoraLewy ... Panel_DolPrawy and Image1 ... Image9, in bit order.
    QFrame* Panel(int i) const { return panele_[std::size_t(i)]; }
    QLabel* Image(int i) const { return obrazy_[std::size_t(i)]; }
    bool Wybrana(int i) const;
    // The click on picture i.
    void Image1Click(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pokaz(int i, bool wybrana);

    std::array<QFrame*, kKomorki> panele_{};
    std::array<QLabel*, kKomorki> obrazy_{};
    std::uint16_t ukryte_ = 0; // the bits without a cell
    TEtykiety* etykiety_ = nullptr;
};

class TP_PozycjaEtykiety : public TPanelRozwijany {
    Q_OBJECT
public:
    explicit TP_PozycjaEtykiety(QWidget* wlasciciel = nullptr);

    // The one frame of every label-position panel, moved into this panel.
    TFR_PozycjaEtykiety* Ramka();
    TGIS_LabelPositions PobierzPozycje();
    void UstawPozycje(TGIS_LabelPositions pozycje);
    void UstawEtykiety(TEtykiety* etykiety);
};
