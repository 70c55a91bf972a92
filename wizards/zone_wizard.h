#pragma once
// The drive-time zone wizard: the window that defines a zone of a report,
// the layer around whose objects it is built, by road distance or driving
// time, its size, how it is drawn and where its polygons are saved, the
// road layer with its direction values and how road speeds are found. It
// only defines the zone (and makes the layer for saved zones when a new one
// was chosen); the caller computes it.
#include "ui_base/message_bus.h"
#include "wizards/wizard_base.h"

#include <functional>
#include <string>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TEdycjaPrzycisku;
class TGrupaOpcji;
class TListaObiektow;
class TPredkosciDrog;
class TProbkaKoloru;
class TRaportCollectionItem;
class TStrefaDojazduItems;
class TTabelaPamieci;
class TWarstwaCollectionItem;

class TF_WizardStrefyDojazdu : public TGF_Wizard {
    Q_OBJECT
public:
    explicit TF_WizardStrefyDojazdu(QWidget* parent = nullptr);
    ~TF_WizardStrefyDojazdu() override;

    // ------------------------------------------------ state, set by the caller
    TRaportCollectionItem* Raport = nullptr;
    // An existing zone edited through a detached copy.
    bool TrybEdycji = false;
    TStrefaDojazduItems* Strefa = nullptr;
    // Puts a layer made for saved zones on the maps (the map manager).
    std::function<void(TWarstwaCollectionItem&)> ZaladujWarstwe;

    // ------------------------------------------------ state of a showing
    std::string NazwaPoczatkowa;
    std::string NowaWarstwaNazwa;
    std::string NowaWarstwaSciezka;
    bool ZapisNaIstniejacej = true;

    // ------------------------------------------------ pages
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_NazwaStrefy() const { return nazwaStrona_; }
    TStronaKreatora* JvWWP_SposobWyznaczaniaStrefy() const { return sposobStrona_; }
    TStronaKreatora* JvWWP_ZawieranieWStrefie() const { return wielkoscStrona_; }
    TStronaKreatora* JvWWP_ZapiszStrefe() const { return zapisStrona_; }
    TStronaKreatora* JvWWP_WarstwaDrogi() const { return drogiStrona_; }
    TStronaKreatora* JvWWP_ParametryDrogWyborTypPredkosc() const { return zrodloPredkosciStrona_; }
    TStronaKreatora* JvWWP_ParametryDrog() const { return predkosciStrona_; }
    TStronaKreatora* JvWWP_Zakonczenie() const { return zakonczenie_; }

    // ------------------------------------------------ controls
    QLineEdit* cxTextEdit_NazwaStrefy() const { return nazwa_; }
    TListaObiektow* cxComboBox_Warstwa() const { return warstwa_; }
    QPlainTextEdit* cxMemo_OpisStrefy() const { return opis_; }
    TGrupaOpcji* cxRG_SposobWyznaczaniaStrefy() const { return sposob_; }
    TGrupaOpcji* cxRG_TypStrefy() const { return typStrefy_; }
    QLabel* EtykietaWielkosci() const { return etykietaWielkosci_; }
    QDoubleSpinBox* cxSpinEdit_WielkoscStrefy() const { return wielkosc_; }
    QCheckBox* cxCheckBox_RysujStrefe() const { return rysuj_; }
    QLabel* EtykietaKoloruObramowania() const { return etykietaObramowania_; }
    TProbkaKoloru* mbColorPreview_KolorObramowaniaStrefy() const { return kolorObramowania_; }
    TProbkaKoloru* mbColorPreview_KolorWypelnieniaStrefy() const { return kolorWypelnienia_; }
    QCheckBox* cxCheckBox_ZapiszStrefe() const { return zapisz_; }
    QRadioButton* ZapiszNaIstniejacej() const { return naIstniejacej_; }
    QRadioButton* ZapiszNaNowej() const { return naNowej_; }
    TListaObiektow* cxComboBox_WarstwaDoZapisu() const { return warstwaDoZapisu_; }
    QLineEdit* cxTextEdit_NazwaNowejWarstwyZapisuStref() const { return nazwaNowej_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaZapisuNowejWarstwyStref() const { return sciezkaNowej_; }
    TListaObiektow* cxComboBox_WarstwaDrog() const { return warstwaDrog_; }
    TListaObiektow* cxComboBox_PoleKierunkowosci() const { return poleKierunkowosci_; }
    QGroupBox* WartosciPolaKierunkowego() const { return wartosciKierunku_; }
    QLineEdit* Jednokierunkowa() const { return zgodna_; }
    QLineEdit* JednokierunkowaPrzeciw() const { return odwrotna_; }
    QLineEdit* Zamknieta() const { return zamknieta_; }
    QRadioButton* UzywajPolaTypuDrogi() const { return wgTypu_; }
    QRadioButton* UzywajPolaPredkosci() const { return wgPredkosci_; }
    TListaObiektow* cxComboBox_PoleTypuDrogi() const { return poleTypu_; }
    TListaObiektow* cxComboBox_PolePredkosci() const { return polePredkosci_; }
    QTableView* SiatkaPredkosci() const { return siatkaPredkosci_; }
    // Rows of TypDrogi and Predkosc (a text, empty while not given).
    TTabelaPamieci& TabelaPredkosci() const { return *predkosci_; }
    QPushButton* Odswiez() const { return odswiez_; }
    QCheckBox* cxCB_ObliczWartosc() const { return obliczPo_; }
    QCheckBox* cxCB_OdswiezPrzyLadowaniu() const { return odswiezPrzyLadowaniu_; }

protected:
    void FormShow() override;

private:
    void ZbudujStrony();
    void ZbudujStronyParametrow();
    void ZbudujStronyDrog();
    void UstawTrasy();
    bool WgOdleglosci() const;

    bool NazwaSprawdz();
    bool WielkoscWejscie();
    void WielkoscWyjscie();
    bool ZapisWejscie();
    void ZapisWyjscie();
    bool ZapisSprawdz();
    void PokazRodzajZapisu();
    void WybierzPlik();
    bool DrogiWejscie();
    void DrogiWyjscie();
    void PokazWartosciKierunku();
    bool ZrodloPredkosciWejscie();
    void PokazZrodloPredkosci();
    bool PredkosciWejscie();
    void PredkosciWyjscie();
    bool PredkosciSprawdz();
    void WypelnijPredkosci();
    bool KoniecKreatora();
    // The layer the saved zones go to, made as the finish makes it; none
    // when the zone's layer is not in the report.
    TWarstwaCollectionItem* UtworzWarstweStref();

    TStronaKreatora* powitanie_ = nullptr;
    TStronaKreatora* nazwaStrona_ = nullptr;
    TStronaKreatora* sposobStrona_ = nullptr;
    TStronaKreatora* wielkoscStrona_ = nullptr;
    TStronaKreatora* zapisStrona_ = nullptr;
    TStronaKreatora* drogiStrona_ = nullptr;
    TStronaKreatora* zrodloPredkosciStrona_ = nullptr;
    TStronaKreatora* predkosciStrona_ = nullptr;
    TStronaKreatora* zakonczenie_ = nullptr;

    QLineEdit* nazwa_ = nullptr;
    TListaObiektow* warstwa_ = nullptr;
    QPlainTextEdit* opis_ = nullptr;
    TGrupaOpcji* sposob_ = nullptr;
    TGrupaOpcji* typStrefy_ = nullptr;
    QLabel* etykietaWielkosci_ = nullptr;
    QDoubleSpinBox* wielkosc_ = nullptr;
    QCheckBox* rysuj_ = nullptr;
    QLabel* etykietaObramowania_ = nullptr;
    TProbkaKoloru* kolorObramowania_ = nullptr;
    TProbkaKoloru* kolorWypelnienia_ = nullptr;
    QCheckBox* zapisz_ = nullptr;
    QRadioButton* naIstniejacej_ = nullptr;
    QRadioButton* naNowej_ = nullptr;
    QLabel* etykietaWarstwyDoZapisu_ = nullptr;
    TListaObiektow* warstwaDoZapisu_ = nullptr;
    QLabel* etykietaNazwyNowej_ = nullptr;
    QLineEdit* nazwaNowej_ = nullptr;
    QLabel* etykietaSciezkiNowej_ = nullptr;
    TEdycjaPrzycisku* sciezkaNowej_ = nullptr;
    TListaObiektow* warstwaDrog_ = nullptr;
    TListaObiektow* poleKierunkowosci_ = nullptr;
    QGroupBox* wartosciKierunku_ = nullptr;
    QLineEdit* zgodna_ = nullptr;
    QLineEdit* odwrotna_ = nullptr;
    QLineEdit* zamknieta_ = nullptr;
    QRadioButton* wgTypu_ = nullptr;
    QRadioButton* wgPredkosci_ = nullptr;
    QLabel* etykietaPolaTypu_ = nullptr;
    TListaObiektow* poleTypu_ = nullptr;
    QLabel* etykietaPolaPredkosci_ = nullptr;
    TListaObiektow* polePredkosci_ = nullptr;
    QTableView* siatkaPredkosci_ = nullptr;
    TTabelaPamieci* predkosci_ = nullptr;
    TPredkosciDrog* widokPredkosci_ = nullptr;
    QPushButton* odswiez_ = nullptr;
    QCheckBox* obliczPo_ = nullptr;
    QCheckBox* odswiezPrzyLadowaniu_ = nullptr;

    // What the size page showed of the stored size: left untouched, the
    // stored size stays as it was (a fraction of a minute included).
    double pokazanaWielkosc_ = 0;
    bool wielkoscZModelu_ = false;
};
