#pragma once
// What the user does to add a map file's layer to the open report: the
// data-source wizard walked page by page, the map typed where its path
// goes, no visualisation wizard after it.
#include "shell/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/user_input.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <string>

namespace uitest {

// True when the wizard was shown.
inline bool DodajWarstweMapy(TMainForm& okno, const std::string& nazwa, const std::string& mapa)
{
    bool pokazany = false;
    NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
        pokazany = true;
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), nazwa);
        Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(0));
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxButtonEdit_SciezkaMapa()->Edycja(), mapa);
        Kliknij(k.PrzyciskDalej());
        Kliknij(k.PrzyciskDalej());
        if (k.cxCB_UruchomKreatorWizualizacji()->isChecked())
            Kliknij(k.cxCB_UruchomKreatorWizualizacji());
        Kliknij(k.PrzyciskKoniec());
        if (k.isVisible())
            k.reject();
    });
    okno.Akcja("A_DodajWarstwe")->trigger();
    QApplication::processEvents();
    return pokazany;
}

} // namespace uitest
