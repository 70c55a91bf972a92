#pragma once
// The export of what the main map shows into a JPEG file of a chosen size,
// resolution and compression. Width and height can be kept in the
// proportions of the view; the folder last used is kept in the settings.
#include "ui_base/base_forms.h"

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QToolButton;
class TGIS_Viewer;
class TMagazynUstawien;

class TF_EksportDoObrazka : public TGF_Dialog {
    Q_OBJECT
public:
    static constexpr const char* kKluczFolderu = "\\DialogOpenSave\\DialogZapiszObrazek";
    static constexpr const char* kNazwaPliku = "Obraz.jpg";
    static constexpr const char* kFiltr = "JPEG Image File (*.jpg)|*.jpg";
    static constexpr const char* kBladEksportu =
        "Operacja eksportu zakończyła się niepowodzeniem.\rPrawdopodobnie komputer posiada zbyt małą ilość "
        "pamięci.\rProszę podać niższe parametry exportu";
    // An export that wrote no picture, for no reason known (nothing to draw,
    // or stopped).
    static constexpr const char* kBladBezPrzyczyny = "Operacja eksportu zakończyła się niepowodzeniem.";

    // The store is not owned and outlives the dialog.
    explicit TF_EksportDoObrazka(TMagazynUstawien& ustawienia, QWidget* parent = nullptr);

    // The viewer whose visible extent is exported; set before showing.
    TGIS_Viewer* OknoMapy = nullptr;
    // The save dialog of the path button: the chosen file, none on cancel.
    // Qt's file dialog unless a test sets it.
    std::function<std::optional<std::string>(const std::string& sciezka)> WybierzPlik;

    QLineEdit* cxButtonEdit_Sciezka() const { return sciezka_; }
    QToolButton* PrzyciskSciezki() const { return przyciskSciezki_; }
    QSpinBox* cxSpinEdit_Szerokosc() const { return szerokosc_; }
    QSpinBox* cxSpinEdit_Wysokosc() const { return wysokosc_; }
    QCheckBox* cxCheckBox_SymetryczneWymiary() const { return symetryczne_; }
    QSpinBox* cxSpinEdit_StopienKompresji() const { return kompresja_; }
    QSlider* cxTrackBar_StopienKompresji() const { return suwakKompresji_; }
    QSpinBox* cxSpinEdit_Rozdzielczosc() const { return rozdzielczosc_; }

    // The proportion rule: from scratch a height of 1024 and the width of
    // the view's proportions; else the width from the height or the height
    // from the width.
    void PrzeliczWymiary(bool odNowa, bool liczWysokosc, bool liczSzerokosc);
    // The path checks; the corrected path stays in the edit. True when the
    // export may go on.
    bool Sprawdz();
    // OK: the checks, then the export; a refused check keeps the dialog
    // open.
    void A_OKExecute();

protected:
    void FormShow() override;

private:
    void cxButtonEdit_SciezkaPropertiesButtonClick();
    void ZmianaWysokosci(int wartosc);
    void ZmianaSzerokosci(int wartosc);
    std::optional<std::string> PokazDialogQt(const std::string& sciezka);

    TMagazynUstawien& ustawienia_;
    QLineEdit* sciezka_;
    QToolButton* przyciskSciezki_;
    QSpinBox* szerokosc_;
    QSpinBox* wysokosc_;
    QCheckBox* symetryczne_;
    QSpinBox* kompresja_;
    QSlider* suwakKompresji_;
    QSpinBox* rozdzielczosc_;
};
