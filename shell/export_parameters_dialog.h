#pragma once
// How the data window exports its rows: the file format, only the selected
// rows or all, collapsed groups or not, Excel's own cell formats, and the
// separator of a text export. The data window reads the controls after OK.
#include "ui_base/base_forms.h"

#include <string>

#include "shell/grid_export.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TF_ParametryExportu : public TGF_Dialog {
    Q_OBJECT
public:
    explicit TF_ParametryExportu(QWidget* parent = nullptr);

    QGroupBox* RG_RodzajEksportu() const { return rodzaj_; }
    // The format items: 0 Excel, 1 HTML, 2 XML, 3 text.
    QRadioButton* Pozycja(int i) const { return pozycje_[i]; }
    QCheckBox* CB_TylkoZaznaczone() const { return tylkoZaznaczone_; }
    QCheckBox* CB_ZwinieteWiersze() const { return zwiniete_; }
    QCheckBox* CB_NatywneFormaty() const { return natywne_; }
    QAction* A_NatywneFormaty() const { return aNatywne_; }
    QLabel* L_Separator() const { return etykietaSeparatora_; }
    QLineEdit* E_Separator() const { return separator_; }

    int RodzajEksportu() const;
    void UstawRodzajEksportu(int i);
    // The choices as the exporters take them.
    TGridExportOptions Opcje() const;

    // The enabling rules: the separator for text only, native formats for
    // Excel only.
    void Odswiez();

private:
    void A_OKExecute();

    QGroupBox* rodzaj_;
    QButtonGroup* grupa_;
    QRadioButton* pozycje_[4];
    QCheckBox* tylkoZaznaczone_;
    QCheckBox* zwiniete_;
    QCheckBox* natywne_;
    QAction* aNatywne_;
    QLabel* etykietaSeparatora_;
    QLineEdit* separator_;
};
