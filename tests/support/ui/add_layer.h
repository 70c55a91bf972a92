#pragma once
// What the user does to add a layer to the open report: the data-source
// wizard walked page by page, the map or the text file typed where its path
// goes, no visualisation wizard after it.
#include "shell/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/user_input.h"
#include "wizards/data_source_file_pages.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <string>

namespace uitest {

// The wizard walked by `strony` up to its last page, then finished without
// the visualisation wizard. True when the wizard was shown.
inline bool DodajWarstweKreatorem(TMainForm& okno, const std::function<void(TF_WizardZrodlaDanych&)>& strony)
{
    bool pokazany = false;
    NaOknieModalnym<TF_WizardZrodlaDanych>([&](TF_WizardZrodlaDanych& k) {
        pokazany = true;
        strony(k);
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

inline bool DodajWarstweMapy(TMainForm& okno, const std::string& nazwa, const std::string& mapa)
{
    return DodajWarstweKreatorem(okno, [&](TF_WizardZrodlaDanych& k) {
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), nazwa);
        Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(0));
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxButtonEdit_SciezkaMapa()->Edycja(), mapa);
        Kliknij(k.PrzyciskDalej());
        Kliknij(k.PrzyciskDalej());
    });
}

// A CSV file separated by semicolons, with a header line, every column
// loaded.
inline bool DodajWarstwePlikuCSV(TMainForm& okno, const std::string& nazwa, const std::string& plik)
{
    return DodajWarstweKreatorem(okno, [&](TF_WizardZrodlaDanych& k) {
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.cxTextEdit_Nazwa(), nazwa);
        Kliknij(k.cxRB_TypZrodlaDanych()->Opcja(2));
        Kliknij(k.PrzyciskDalej());
        Kliknij(k.StronyPlikow().cxRG_RodzajPliku()->Opcja(0));
        Kliknij(k.PrzyciskDalej());
        Wpisz(k.StronyPlikow().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), plik);
        if (!k.StronyPlikow().cxCheckBox_Naglowek()->isChecked())
            Kliknij(k.StronyPlikow().cxCheckBox_Naglowek());
        Kliknij(k.PrzyciskDalej());
        Kliknij(k.PrzyciskDalej());
    });
}

} // namespace uitest
