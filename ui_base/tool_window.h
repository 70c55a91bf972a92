#pragma once
// The base of the main window's floating tool windows (the navigator, the
// legend, the data window): owned by the main window and kept above it, but
// below the dialogs it opens; faded while another window is active, their
// placement kept across runs under a path of the settings store, and
// unchecking the command that shows them when they hide.
#include "ui_base/base_forms.h"

#include <string>

class QAction;
class TMagazynUstawien;

class TOknoNarzedziowe : public TGF_Form {
    Q_OBJECT
public:
    // Neither the action nor the store is owned; both outlive the window.
    TOknoNarzedziowe(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, std::string sciezkaPolozenia,
                     QWidget* parent = nullptr);
    ~TOknoNarzedziowe() override;

    // The window's opacity as its alpha value: 255 active, 100 otherwise.
    int AlphaBlendValue() const { return alpha_; }

protected:
    // Puts the window where it last stood; descendants call it once they
    // have given it its first size and place.
    void PrzywrocPolozenie();
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UstawAlfa(int alpha);
    void ZapiszPolozenie();

    QAction* akcjaPokaz_;
    TMagazynUstawien* ustawienia_;
    std::string sciezka_;
    int alpha_ = 255;
};
