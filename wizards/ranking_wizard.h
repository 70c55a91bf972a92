#pragma once
// The ranking wizard: the window that defines a ranking of a report, the
// layer it scores, its formula (typed in the formula editor, or built from
// weighted numeric fields) and the field that receives the scores. It only
// defines the ranking; the shell's ranking menu computes it.
#include "ui_base/message_bus.h"
#include "wizards/wizard_base.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TF_WIzardOpracowaniaPolaSkrocony;
class TKalkulatorWyrazen;
class TListaObiektow;
class TRankingCollectionItem;
class TRaportCollectionItem;
class TSynHighlighterGEVRADynamic;
class TTabelaPamieci;
class TWagiPolRankingu;
class TWarstwaCollectionItem;

class TF_WizardRankingu : public TGF_Wizard {
    Q_OBJECT
public:
    explicit TF_WizardRankingu(QWidget* parent = nullptr);
    ~TF_WizardRankingu() override;

    // ------------------------------------------------ state, set by the caller
    TRaportCollectionItem* Raport = nullptr;
    // An existing ranking edited through a detached copy.
    bool TrybEdycji = false;
    TRankingCollectionItem* Ranking = nullptr;
    // The ranking's name when the window was shown.
    std::string NazwaPoczatkowa;
    // Posts on the message bus after "Nowe pole" added a field.
    TWyslijKomunikat Wyslij;
    // Shows the shortened field wizard modally; its exec() when empty.
    std::function<int(TF_WIzardOpracowaniaPolaSkrocony&)> PokazKreatorPola;

    // ------------------------------------------------ pages
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_NazwaReguly() const { return nazwaStrona_; }
    TStronaKreatora* JvWWP_Formula() const { return formulaStrona_; }
    TStronaKreatora* JvWWP_FormulaStandardowa() const { return domyslnaStrona_; }
    TStronaKreatora* JvWWP_PoleWynikow() const { return wynikStrona_; }
    TStronaKreatora* JvWWP_Zakonczenie() const { return zakonczenie_; }

    // ------------------------------------------------ controls
    QLineEdit* cxTextEdit_NazwaReguly() const { return nazwa_; }
    TListaObiektow* cxComboBox_Warstwa() const { return warstwa_; }
    QCheckBox* cxCheckBox_DomyslnaFormula() const { return domyslna_; }
    QPlainTextEdit* SynMemo_Formula() const { return formula_; }
    QPushButton* Edytor() const { return edytor_; }
    QTableView* XDBGrid_PolaFormuly() const { return siatka_; }
    QPushButton* A_DodajPole() const { return dodajPole_; }
    QPushButton* A_UsunPole() const { return usunPole_; }
    TListaObiektow* cxComboBox_PoleWynikowe() const { return poleWynikowe_; }
    QPushButton* NowePole() const { return nowePole_; }
    TSynHighlighterGEVRADynamic* Podswietlanie() const { return podswietlanie_; }
    // The edit tables of the default-formula page: the weights (Pole, Waga,
    // Normalizacja) and the numeric fields (PoleNazwa, PoleAlias, Uzyte).
    TTabelaPamieci& TabelaWag() const { return *wagi_; }
    TTabelaPamieci& TabelaPol() const { return *pola_; }
    // The fields the "Pole" column offers: those no other row uses.
    QSortFilterProxyModel& WolnePola() const { return *wolne_; }

protected:
    void FormShow() override;

private:
    void ZbudujStrony();
    void UstawTrasy();
    // The report's layer the ranking scores (NazwaWarstwy); none when the
    // report has no such layer.
    TWarstwaCollectionItem* WarstwaRankingu() const;

    bool NazwaSprawdz();
    bool NazwaUnikalna();
    bool FormulaWejscie();
    void FormulaWyjscie();
    void OtworzEdytor();
    bool DomyslnaWejscie();
    void DomyslnaWyjscie();
    bool DomyslnaSprawdz();
    void DodajWiersz();
    void UsunWiersz();
    // Marks the fields other rows than the current one use, and offers the
    // rest.
    void OznaczUzyte();
    void UstawAkcje();
    bool WynikWejscie();
    void DodajNowePole();

    TStronaKreatora* powitanie_ = nullptr;
    TStronaKreatora* nazwaStrona_ = nullptr;
    TStronaKreatora* formulaStrona_ = nullptr;
    TStronaKreatora* domyslnaStrona_ = nullptr;
    TStronaKreatora* wynikStrona_ = nullptr;
    TStronaKreatora* zakonczenie_ = nullptr;

    QLineEdit* nazwa_ = nullptr;
    TListaObiektow* warstwa_ = nullptr;
    QCheckBox* domyslna_ = nullptr;
    QPlainTextEdit* formula_ = nullptr;
    QPushButton* edytor_ = nullptr;
    QTableView* siatka_ = nullptr;
    QPushButton* dodajPole_ = nullptr;
    QPushButton* usunPole_ = nullptr;
    TListaObiektow* poleWynikowe_ = nullptr;
    QPushButton* nowePole_ = nullptr;

    TSynHighlighterGEVRADynamic* podswietlanie_ = nullptr;
    std::unique_ptr<TKalkulatorWyrazen> kalkulator_;
    TTabelaPamieci* wagi_ = nullptr;
    TTabelaPamieci* pola_ = nullptr;
    QSortFilterProxyModel* wolne_ = nullptr;
    TWagiPolRankingu* widokWag_ = nullptr;
};
