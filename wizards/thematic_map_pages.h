#pragma once
// The visualisation wizard's four thematic-map pages: the value field and
// how the colours are defined, the description field, the colour gradient,
// and up to eight value ranges, typed or proposed by natural breaks over
// the layer's values.
#include "wizards/value_ranges.h"

#include <QLineEdit>
#include <QObject>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QSpinBox;
class TF_WizardWizualizacji;
class TListaObiektow;
class TProbkaKoloru;
class TStronaKreatora;

// A range bound's edit: digits, the separators "," and "." and a leading
// "-" can be typed (bounds of negative data are negative); other characters
// are dropped. Leaving it is reported.
class TEdycjaGranicy : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdycjaGranicy(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void Opuszczona();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

struct TWierszPrzedzialu {
    TEdycjaGranicy* Od = nullptr;
    TEdycjaGranicy* Do = nullptr;
    TProbkaKoloru* Kolor = nullptr;
};

// A bound as the range page writes it: the shortest text that reads back to
// the same double, with ",".
std::string TekstGranicy(double wartosc);

class TStronyMapyTematycznej : public QObject {
    Q_OBJECT
public:
    explicit TStronyMapyTematycznej(TF_WizardWizualizacji& kreator);

    // Adds the four pages to the wizard, in page order.
    void Zbuduj();

    TStronaKreatora* JvWWP_MT_PoleWartosci() const { return wartosc_; }
    TStronaKreatora* JvWWP_MT_PoleOpisu() const { return opis_; }
    TStronaKreatora* JvWWP_MT_Kolory() const { return kolory_; }
    TStronaKreatora* JvWWP_MT_KoloryPrzedzialy() const { return przedzialy_; }

    TListaObiektow* cxComboBox_MTPoleWartosci() const { return poleWartosci_; }
    QCheckBox* cxCheckBox_DefiniowaniePrzedzialow() const { return definiowanie_; }
    QCheckBox* cxCheckBox_ProponowanieWartosciPrzedzialow() const { return proponowanie_; }
    QSpinBox* cxSpinEdit_LiczbaPrzedzialow() const { return liczba_; }
    QLabel* EtykietaLiczbyPrzedzialow() const { return liczbaEtykieta_; }
    TListaObiektow* cxComboBox_MTPoleOpisu() const { return poleOpisu_; }
    QLineEdit* cxTextEdit_TytulMapyTematycznej() const { return tytul_; }
    TProbkaKoloru* mb_KolorPoczatkowy() const { return kolorPoczatkowy_; }
    TProbkaKoloru* mb_KolorKoncowy() const { return kolorKoncowy_; }
    // Row k of the range page, 1 to 8.
    const TWierszPrzedzialu& Wiersz(int k) const { return wiersze_.at(static_cast<size_t>(k - 1)); }

    // The rows as ranges: each row whose two edits hold numbers, in row
    // order.
    std::vector<TPrzedzialWartosci> OdczytajWiersze() const;
    // Compaction of emptied rows, then which rows are shown.
    void UaktualnijWiersze();

private:
    bool WartoscWejscie();
    void WartoscWyjscie();
    void PokazOpcjePrzedzialow();
    bool OpisWejscie();
    void OpisWyjscie();
    bool KoloryWejscie();
    void KoloryWyjscie();
    bool PrzedzialyWejscie();
    void PrzedzialyWyjscie();
    bool PrzedzialySprawdz();
    void Zaproponuj();
    void GranicaOpuszczona(TEdycjaGranicy* edycja);

    TF_WizardWizualizacji& k_;
    TStronaKreatora* wartosc_ = nullptr;
    TStronaKreatora* opis_ = nullptr;
    TStronaKreatora* kolory_ = nullptr;
    TStronaKreatora* przedzialy_ = nullptr;

    TListaObiektow* poleWartosci_ = nullptr;
    QCheckBox* definiowanie_ = nullptr;
    QCheckBox* proponowanie_ = nullptr;
    QSpinBox* liczba_ = nullptr;
    QLabel* liczbaEtykieta_ = nullptr;
    TListaObiektow* poleOpisu_ = nullptr;
    QLineEdit* tytul_ = nullptr;
    TProbkaKoloru* kolorPoczatkowy_ = nullptr;
    TProbkaKoloru* kolorKoncowy_ = nullptr;
    std::array<TWierszPrzedzialu, 8> wiersze_{};
    // Cleared while the page itself rewrites the edits, so that their
    // change events do nothing then.
    bool reaguj_ = true;
    // Stored ranges past the eighth row, which the page cannot show: kept
    // as they are behind the rows, unless a proposal replaced them all.
    std::vector<TPrzedzialWartosci> nadmiarowe_;
};
