#pragma once
// The text-file pages of the data-source wizard: the kind of file, the
// parameters of a delimited (CSV) or fixed-width file, and the columns to
// load with their display names (read from a CSV file, defined by the user
// with their widths for a fixed-width one). Every handler of these pages
// does nothing on a change backward, so going back never rewrites the
// source; nothing is ever written to the file.
#include <QObject>

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;
class QToolButton;
class TEdycjaPrzycisku;
class TF_WizardZrodlaDanych;
class TGrupaOpcji;
class TPlikZrodloDanych;
class TStronaKreatora;
class TTabelaPamieci;
class TTytulyKolumn;
class TZachowanePola;

class TStronyPlikow : public QObject {
    Q_OBJECT
public:
    // The columns of the edit table.
    enum : int { kNazwa, kWczytaj, kIloscZnakow, kAlias };

    explicit TStronyPlikow(TF_WizardZrodlaDanych& kreator);
    ~TStronyPlikow() override;

    // Adds the five pages to the wizard, in their order.
    void Zbuduj();

    TStronaKreatora* JvWizard_WyborRodzajuPliku() const { return rodzajPliku_; }
    TStronaKreatora* JvWizard_WyborParamPlikuCSV() const { return parametryCSV_; }
    TStronaKreatora* JvWizard_WyborParamPlikuTXT() const { return parametryTXT_; }
    TStronaKreatora* JvWizard_OpracowanieDanychPlikuCSV() const { return daneCSV_; }
    TStronaKreatora* JvWizard_OpracowanieDanychPlikuTXT() const { return daneTXT_; }

    TGrupaOpcji* cxRG_RodzajPliku() const { return rodzaj_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaPlikDanychCSV() const { return sciezkaCSV_; }
    QComboBox* cxComboBox_Separator() const { return separator_; }
    QLineEdit* cxTextEdit_Separator() const { return innySeparator_; }
    QComboBox* cxComboBox_KwalifikatorTekstu() const { return kwalifikator_; }
    QCheckBox* cxCheckBox_Naglowek() const { return naglowek_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaPlikDanychTXT() const { return sciezkaTXT_; }
    QTableView* XDBGrid_CSV() const { return siatkaCSV_; }
    QTableView* XDBGrid_TXT() const { return siatkaTXT_; }
    QAction* A_DodajPole() const { return dodajPole_; }
    QAction* A_UsunPole() const { return usunPole_; }
    TTabelaPamieci* Tabela() const { return tabela_; }
    // The file the fixed-width page's dialog offers first.
    const std::string& DomyslnyPlikTXT() const { return domyslnyPlikTXT_; }

    void A_DodajPoleExecute();
    void A_UsunPoleExecute();

private:
    void ZbudujRodzajPliku();
    void ZbudujParametryCSV();
    void ZbudujParametryTXT();
    void ZbudujDaneCSV();
    void ZbudujDaneTXT();
    QTableView* Siatka(const char* nazwa, const char* tytulAliasu, bool zIlosciaZnakow, QWidget* rodzic);

    bool Wstecz() const;
    TPlikZrodloDanych* Zrodlo() const;
    bool RodzajPlikuWejscie();
    void RodzajPlikuWyjscie();
    bool ParametryCSVWejscie();
    void ParametryCSVWyjscie();
    bool ParametryCSVSprawdz();
    void SeparatorWybrany(int indeks);
    bool ParametryTXTWejscie();
    void ParametryTXTWyjscie();
    void SciezkaPrzycisk();
    // The columns read again from the file into the edit table; `kolumny`:
    // the CSV kind reads its columns anew, the fixed-width kind keeps the
    // ones the user defined.
    bool DaneWejscie(bool kolumny);
    // The edit table back into the columns, then the fields from them; the
    // fixed-width kind also gets its start positions.
    void DaneWyjscie(bool pozycje);
    void UstawAkcje();

    TF_WizardZrodlaDanych& kreator_;
    TStronaKreatora* rodzajPliku_ = nullptr;
    TStronaKreatora* parametryCSV_ = nullptr;
    TStronaKreatora* parametryTXT_ = nullptr;
    TStronaKreatora* daneCSV_ = nullptr;
    TStronaKreatora* daneTXT_ = nullptr;

    TGrupaOpcji* rodzaj_ = nullptr;
    TEdycjaPrzycisku* sciezkaCSV_ = nullptr;
    QComboBox* separator_ = nullptr;
    QLineEdit* innySeparator_ = nullptr;
    QComboBox* kwalifikator_ = nullptr;
    QCheckBox* naglowek_ = nullptr;
    TEdycjaPrzycisku* sciezkaTXT_ = nullptr;
    TTabelaPamieci* tabela_ = nullptr;
    QTableView* siatkaCSV_ = nullptr;
    QTableView* siatkaTXT_ = nullptr;
    QAction* dodajPole_ = nullptr;
    QAction* usunPole_ = nullptr;
    std::string domyslnyPlikTXT_;
    // The source's fields as they were when a field page was reached, for
    // the fields and settings that reading the file again must not lose.
    std::unique_ptr<TZachowanePola> zachowane_;
};
