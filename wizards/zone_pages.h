#pragma once
// The pages that define a drive-time zone: how it is measured, its size and
// drawing, the layer that receives its outlines, the road layer with its
// direction values, where road speeds come from and the speed of each road
// type. The field wizard shows them for the zone of a spatially dependent
// field, the drive-time zone wizard for a zone of the report; each binds
// them to the zone it edits. Also the layer a finish makes for saved zones.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QPushButton;
class TEdycjaPrzycisku;
class TGF_Wizard;
class TGrupaOpcji;
class TListaObiektow;
class TProbkaKoloru;
class TRaportCollectionItem;
class TStronaKreatora;
class TStrefaDojazduItems;
class TTabelaPamieci;
class TWarstwaCollectionItem;

struct TOpcjeStronStrefy {
    // The instruction headings of the six pages, in page order.
    std::array<QString, 6> Naglowki;
    // The zone wizard's own rules: a new zone's size of 0 or less starts
    // at 2000 m or 5 min, and the fill colour follows the border colour.
    bool StrefaRaportu = false;
};

class TStronyStrefy : public QObject {
    Q_OBJECT
public:
    // `strefa` answers the zone the pages work on now (the field wizard
    // makes a new one whenever its kind page is left).
    TStronyStrefy(TGF_Wizard& kreator, std::function<TStrefaDojazduItems*()> strefa, TOpcjeStronStrefy opcje);

    // Adds the six pages to the wizard, in page order.
    void Zbuduj();
    // The zone-layer state of a new showing: saved on an existing layer,
    // no new name or path.
    void Resetuj();

    // The page after the zone pages; set by the wizard.
    std::function<TStronaKreatora*()> Dalsza;
    // The zone wizard's edit mode (the size's start rule).
    bool TrybEdycji = false;
    // The report whose layers and zones the pages work with; the wizards'
    // current report when unset.
    std::function<TRaportCollectionItem*()> Raport;

    // The last zone page the choices pass: "< &Wstecz" from the page after
    // the zone pages goes there.
    TStronaKreatora* OstatniaStrona() const;

    TStronaKreatora* JvWWP_SposobWyznaczaniaStrefy() const { return sposobStrona_; }
    TStronaKreatora* JvWWP_ZawieranieWStrefie() const { return strefaStrona_; }
    TStronaKreatora* JvWWP_ZapiszStrefe() const { return zapisStrona_; }
    TStronaKreatora* JvWWP_WarstwaDrogi() const { return drogiStrona_; }
    TStronaKreatora* JvWWP_ParametryDrogWyborTypPredkosc() const { return zrodloStrona_; }
    TStronaKreatora* JvWWP_ParametryDrog() const { return predkosciStrona_; }

    TGrupaOpcji* cxRG_SposobWyznaczaniaStrefy() const { return sposob_; }
    TGrupaOpcji* cxRG_TypStrefy() const { return typ_; }
    // The size page's layout; a wizard may put controls of its own in it.
    QFormLayout* UkladStrefy() const { return ukladStrefy_; }
    QDoubleSpinBox* cxSpinEdit_WielkoscStrefy() const { return wielkosc_; }
    QLabel* EtykietaWielkosci() const { return wielkoscEtykieta_; }
    QCheckBox* cxCheckBox_RysujStrefe() const { return rysuj_; }
    QLabel* EtykietaKoloruObramowania() const { return obramowanieEtykieta_; }
    TProbkaKoloru* KolorObramowania() const { return obramowanie_; }
    TProbkaKoloru* KolorWypelnienia() const { return wypelnienie_; }
    QCheckBox* cxCheckBox_ZapiszStrefe() const { return zapisz_; }
    QRadioButton* rbIstniejacaWarstwa() const { return istniejaca_; }
    QRadioButton* rbNowaWarstwa() const { return nowa_; }
    TListaObiektow* cxComboBox_WarstwaDoZapisu() const { return warstwaZapisu_; }
    QLineEdit* cxTextEdit_NazwaNowejWarstwyZapisuStref() const { return nazwaNowej_; }
    TEdycjaPrzycisku* cxButtonEdit_SciezkaZapisuNowejWarstwyStref() const { return sciezka_; }
    TListaObiektow* cxComboBox_WarstwaDrog() const { return drogi_; }
    TListaObiektow* cxComboBox_PoleKierunkowosci() const { return kierunek_; }
    QWidget* WartosciKierunkowe() const { return wartosciKierunku_; }
    QLineEdit* cxTE_Jednokierunkowa() const { return zgodna_; }
    QLineEdit* cxTE_JednokierunkowaPrzeciw() const { return odwrotna_; }
    QLineEdit* cxTE_Zamknieta() const { return zamknieta_; }
    QRadioButton* rbPoleTypuDrogi() const { return uzywajTypu_; }
    QRadioButton* rbPolePredkosci() const { return uzywajPredkosci_; }
    TListaObiektow* cxComboBox_PoleTypuDrogi() const { return poleTypu_; }
    TListaObiektow* cxComboBox_PolePredkosci() const { return polePredkosci_; }
    QTableView* cxGrid_ParametryDrog() const { return siatka_; }
    TTabelaPamieci* TabelaPredkosci() const { return tabela_; }
    QPushButton* cxB_Odswiez() const { return odswiez_; }

    // The zone-layer state, as the save page left it.
    bool ZapisNaIstniejacej() const { return naIstniejacej_; }
    const std::string& NowaWarstwaNazwa() const { return nowaNazwa_; }
    const std::string& NowaWarstwaSciezka() const { return nowaSciezka_; }

private:
    TStrefaDojazduItems* Strefa() const { return strefa_ ? strefa_() : nullptr; }
    TRaportCollectionItem* RaportStron() const;
    void UstawTrasy();

    bool SposobWejscie();
    void SposobWyjscie();
    bool StrefaWejscie();
    void StrefaWyjscie();
    void PokazKolorObramowania();
    bool ZapisWejscie();
    void ZapisWyjscie();
    bool ZapisSprawdz();
    void PokazZapis();
    void WybierzSciezke();
    bool DrogiWejscie();
    void DrogiWyjscie();
    void DrogiDalej();
    void WypelnijKierunki();
    void PokazWartosciKierunku();
    bool ZrodloWejscie();
    void ZrodloWyjscie();
    void ZrodloDalej();
    void PokazZrodlo();
    bool PredkosciWejscie();
    void PredkosciWyjscie();
    bool PredkosciSprawdz();
    void Odswiez();
    void WypelnijTabele();

    TGF_Wizard& kreator_;
    std::function<TStrefaDojazduItems*()> strefa_;
    TOpcjeStronStrefy opcje_;

    TStronaKreatora* sposobStrona_ = nullptr;
    TStronaKreatora* strefaStrona_ = nullptr;
    TStronaKreatora* zapisStrona_ = nullptr;
    TStronaKreatora* drogiStrona_ = nullptr;
    TStronaKreatora* zrodloStrona_ = nullptr;
    TStronaKreatora* predkosciStrona_ = nullptr;

    TGrupaOpcji* sposob_ = nullptr;
    TGrupaOpcji* typ_ = nullptr;
    QFormLayout* ukladStrefy_ = nullptr;
    QDoubleSpinBox* wielkosc_ = nullptr;
    QLabel* wielkoscEtykieta_ = nullptr;
    QCheckBox* rysuj_ = nullptr;
    TProbkaKoloru* obramowanie_ = nullptr;
    QLabel* obramowanieEtykieta_ = nullptr;
    TProbkaKoloru* wypelnienie_ = nullptr;
    QCheckBox* zapisz_ = nullptr;
    QRadioButton* istniejaca_ = nullptr;
    QRadioButton* nowa_ = nullptr;
    TListaObiektow* warstwaZapisu_ = nullptr;
    QLabel* warstwaZapisuEtykieta_ = nullptr;
    QLineEdit* nazwaNowej_ = nullptr;
    QLabel* nazwaNowejEtykieta_ = nullptr;
    TEdycjaPrzycisku* sciezka_ = nullptr;
    QLabel* sciezkaEtykieta_ = nullptr;
    TListaObiektow* drogi_ = nullptr;
    TListaObiektow* kierunek_ = nullptr;
    QWidget* wartosciKierunku_ = nullptr;
    QLineEdit* zgodna_ = nullptr;
    QLineEdit* odwrotna_ = nullptr;
    QLineEdit* zamknieta_ = nullptr;
    QRadioButton* uzywajTypu_ = nullptr;
    QRadioButton* uzywajPredkosci_ = nullptr;
    TListaObiektow* poleTypu_ = nullptr;
    QLabel* poleTypuEtykieta_ = nullptr;
    TListaObiektow* polePredkosci_ = nullptr;
    QLabel* polePredkosciEtykieta_ = nullptr;
    QTableView* siatka_ = nullptr;
    TTabelaPamieci* tabela_ = nullptr;
    QPushButton* odswiez_ = nullptr;

    // What the size page showed of the stored size: left untouched, the
    // stored size stays as it was (a fraction of a minute, a size beyond
    // the spin's range). Not set when a new zone's start size was shown.
    double pokazanaWielkosc_ = 0;
    bool wielkoscZModelu_ = false;
    bool naIstniejacej_ = true;
    std::string nowaNazwa_;
    std::string nowaSciezka_;
};

// The layer a finish makes for saved zones.
struct TWarstwaZapisanychStref {
    std::string Nazwa;
    // The absolute path of the new shapefile.
    std::string Sciezka;
    // The layer whose field definitions the new layer's source copies.
    const TWarstwaCollectionItem* WzorPol = nullptr;
    // The road layer the zones are drawn over: their coordinates are its,
    // and the new files name its coordinate system (else the objects').
    const TWarstwaCollectionItem* WarstwaDrog = nullptr;
    std::int32_t KolorWypelnienia = 0;
    std::int32_t KolorObramowania = 0;
    // Puts the new layer on the maps; none leaves it off them.
    std::function<void(TWarstwaCollectionItem& warstwa)> ZaladujWarstwe;
};

// Makes the folder (asking first), asks before replacing a file already at
// the path, adds a shapefile layer of polygons to the report with the
// colours and a copy of the fields, writes its files and puts it on the
// maps. None when the user refused or the files could not be written
// (said in a message); the report is then as it was.
TWarstwaCollectionItem* UtworzWarstweZapisanychStref(TRaportCollectionItem& raport,
                                                     const TWarstwaZapisanychStref& opis);
