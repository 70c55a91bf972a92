#pragma once
// The drive-time zone wizard: the window that defines a zone of a report,
// the layer around whose objects it is built, by road distance or driving
// time, its size, how it is drawn and where its polygons are saved, the
// road layer with its direction values and how road speeds are found. It
// only defines the zone (and makes the layer for saved zones when a new one
// was chosen); the caller computes it.
#include "wizards/wizard_base.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TListaObiektow;
class TRaportCollectionItem;
class TStrefaDojazduItems;
class TStronyStrefy;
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
    // The new layer for saved zones, as the save page left it.
    const std::string& NowaWarstwaNazwa() const;
    const std::string& NowaWarstwaSciezka() const;
    bool ZapisNaIstniejacej() const;

    // ------------------------------------------------ pages
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_NazwaStrefy() const { return nazwaStrona_; }
    TStronaKreatora* JvWWP_SposobWyznaczaniaStrefy() const;
    TStronaKreatora* JvWWP_ZawieranieWStrefie() const;
    TStronaKreatora* JvWWP_ZapiszStrefe() const;
    TStronaKreatora* JvWWP_WarstwaDrogi() const;
    TStronaKreatora* JvWWP_ParametryDrogWyborTypPredkosc() const;
    TStronaKreatora* JvWWP_ParametryDrog() const;
    TStronaKreatora* JvWWP_Zakonczenie() const { return zakonczenie_; }
    // The zone pages between the method page and the last page, with
    // their controls.
    TStronyStrefy& StronyStrefy() const { return *strefy_; }

    // ------------------------------------------------ controls
    QLineEdit* cxTextEdit_NazwaStrefy() const { return nazwa_; }
    TListaObiektow* cxComboBox_Warstwa() const { return warstwa_; }
    QPlainTextEdit* cxMemo_OpisStrefy() const { return opis_; }
    QCheckBox* cxCB_ObliczWartosc() const { return obliczPo_; }
    QCheckBox* cxCB_OdswiezPrzyLadowaniu() const { return odswiezPrzyLadowaniu_; }

protected:
    void FormShow() override;

private:
    bool NazwaSprawdz();
    bool KoniecKreatora();

    TStronaKreatora* powitanie_ = nullptr;
    TStronaKreatora* nazwaStrona_ = nullptr;
    TStronaKreatora* zakonczenie_ = nullptr;
    std::unique_ptr<TStronyStrefy> strefy_;

    QLineEdit* nazwa_ = nullptr;
    TListaObiektow* warstwa_ = nullptr;
    QPlainTextEdit* opis_ = nullptr;
    QCheckBox* obliczPo_ = nullptr;
    QCheckBox* odswiezPrzyLadowaniu_ = nullptr;
};
