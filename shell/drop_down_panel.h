#pragma once
// A drop-down panel that hosts a picker frame shared by every panel of its
// kind. The frame is made by the first panel that needs it and moves into
// each panel as that panel drops down, so that every panel of the kind shows
// the one frame when it opens, however many panels were made. The panel
// that holds the frame owns it; when that panel goes, the next one to drop
// down makes a new frame.
#include "ui_base/base_forms.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class TPanelRozwijany : public QFrame {
    Q_OBJECT
public:
    // `wspolna` is the kind's one frame (Qt clears it when the frame goes);
    // `utworz` makes it. The panel starts hidden at (-800, -800), a popup
    // window of `wlasciciel` that floats above it.
    TPanelRozwijany(QPointer<T_GFrame>& wspolna, std::function<T_GFrame*()> utworz, QWidget* wlasciciel);

    // The shared frame moved into this panel (made when there is none) and
    // shown, the panel sized to it plus 2 pixels each way.
    T_GFrame* PrzejmijRamke();
    // The shared frame wherever it is now; nullptr before the first.
    T_GFrame* WspolnaRamka() const { return wspolna_; }

protected:
    // Esc and Enter close the drop-down.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<T_GFrame>& wspolna_;
    std::function<T_GFrame*()> utworz_;
};
