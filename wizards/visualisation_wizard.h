#pragma once
// The visualisation wizard: the window that defines how a layer is shown on
// the map, as a point map from two coordinate fields, a thematic map, or bar
// or pie charts. It writes only into a detached copy of the layer; the
// caller copies it back on OK. The thematic pages are a unit of their own.
#include "ui_base/message_bus.h"
#include "wizards/wizard_base.h"
#include "wizards/wizard_controls.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TGrupaOpcji;
class TListaObiektow;
class TProbkaKoloru;
class TStronyMapyTematycznej;
class TWarstwaCollectionItem;

// The kind page's options, in their order.
enum : int { kwPunktowa, kwTematyczna, kwSlupkowa, kwKolowa };

// The fixed colours of the series swatches, row 1 first: red, lime, blue,
// fuchsia, aqua, green, white, black ($00BBGGRR).
inline constexpr std::array<std::uint32_t, 8> kKoloryWierszySerii = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF,
                                                                     0xFFFF00, 0x008000, 0xFFFFFF, 0x000000};

// A series field list, which reports its drop-down closing.
class TListaSerii : public TListaObiektow {
    Q_OBJECT
public:
    using TListaObiektow::TListaObiektow;
    void hidePopup() override;

signals:
    void Zamknieta();
};

// One row of a chart series page: the field, its description, the fixed
// colour and whether the series is shown.
struct TWierszSerii {
    TListaSerii* Pole = nullptr;
    QLineEdit* Opis = nullptr;
    TProbkaKoloru* Kolor = nullptr;
    QCheckBox* Aktywnosc = nullptr;
};

class TF_WizardWizualizacji : public TGF_Wizard {
    Q_OBJECT
public:
    explicit TF_WizardWizualizacji(QWidget* parent = nullptr);
    ~TF_WizardWizualizacji() override;

    // ------------------------------------------------ state
    // The detached copy the pages write into; set by the caller.
    TWarstwaCollectionItem* Warstwa = nullptr;
    // The layer itself, whose values the range proposal reads.
    TWarstwaCollectionItem* WarstwaDanych = nullptr;
    // Set on showing when the copy has no visualisation kind.
    bool BrakWizualizacji = false;

    // ------------------------------------------------ pages
    TStronaKreatora* JvWWP_Powitanie() const { return powitanie_; }
    TStronaKreatora* JvWWP_WyborTypuWizalizacji() const { return rodzaj_; }
    TStronaKreatora* JvWWP_MP_Wspolrzedne() const { return mpWspolrzedne_; }
    TStronaKreatora* JvWWP_MP_PoleWartosci() const { return mpWartosc_; }
    TStronaKreatora* JvWWP_MP_PoleOpisu() const { return mpOpis_; }
    TStronaKreatora* JvWWP_MWC_Serie() const { return mwcSerie_; }
    TStronaKreatora* JvWWP_MWC_PolaWartosci() const { return mwcWartosc_; }
    TStronaKreatora* JvWWP_MWC_PolaOpisu() const { return mwcOpis_; }
    TStronaKreatora* JvWWP_MWS_Serie() const { return mwsSerie_; }
    TStronaKreatora* JvWWP_MWS_PolaWartosci() const { return mwsWartosc_; }
    TStronaKreatora* JvWWP_MWS_PolaOpisu() const { return mwsOpis_; }
    TStronaKreatora* JvWWP_Zakonczenie() const { return zakonczenie_; }
    TStronyMapyTematycznej& StronyTematyczne() const { return *tematyczne_; }

    // ------------------------------------------------ controls
    TGrupaOpcji* RodzajWizualizacji() const { return rodzajWizualizacji_; }
    TListaObiektow* cxComboBox_PoleWspX() const { return wspX_; }
    TListaObiektow* cxComboBox_PoleWspY() const { return wspY_; }
    TListaObiektow* cxComboBox_PoleWartosc() const { return mpPoleWartosci_; }
    TListaObiektow* cxComboBox_PoleOpisu() const { return mpPoleOpisu_; }
    QLineEdit* cxTextEdit_TytulMapyPunktowej() const { return mpTytul_; }
    const std::array<TWierszSerii, 8>& WierszeMWC() const { return wierszeMWC_; }
    const std::array<TWierszSerii, 8>& WierszeMWS() const { return wierszeMWS_; }
    TListaObiektow* cxComboBox_MWPoleWartosci() const { return mwcPoleWartosci_; }
    QSpinBox* cxSpinEdit_MWCProcentowaWielkoscWykresu() const { return mwcProcent_; }
    TListaObiektow* cxComboBox_MWPoleOpisu() const { return mwcPoleOpisu_; }
    QLineEdit* cxTextEdit_TytulMapyWykresyKolowe() const { return mwcTytul_; }
    TListaObiektow* cxComboBox_MWSPoleWartosci() const { return mwsPoleWartosci_; }
    QSpinBox* cxSpinEdit_MWSProcentowaWielkoscWykresu() const { return mwsProcent_; }
    TListaObiektow* cxComboBox_MWSPoleOpisu() const { return mwsPoleOpisu_; }
    QLineEdit* cxTextEdit_TytulMapyWykresySlupkowe() const { return mwsTytul_; }
    QCheckBox* cxCheckBox_WidocznaNaMalejMapie() const { return malaMapa_; }

    // Whether the layer's field of that name holds numbers only: a number
    // field, or one whose every value reads as a number. Read from the
    // layer itself, since the copy holds no records.
    bool PoleLiczbowe(const std::string& nazwa) const;
    // The value list's check on leaving its page forwards: a field is
    // chosen (when `wymagane`) and it holds numbers; else a message and the
    // page stays. Over a layer whose read was refused the values cannot be
    // judged: that is said, and the choice stands.
    bool SprawdzPoleWartosci(TListaObiektow* lista, bool wymagane);

protected:
    void FormShow() override;

private:
    void ZbudujStrony();
    void UstawTrasy();
    // A page with a field list (and its label) and, when `tytul` is given,
    // an edit for the map title under it.
    TStronaKreatora* StronaPola(const char* nazwa, const char* naglowek, const char* nazwaListy, const char* etykieta,
                                TListaObiektow*& lista, const char* nazwaEdycji = nullptr,
                                const char* etykietaEdycji = nullptr, QLineEdit** edycja = nullptr);
    // A chart series page with its eight rows; `przedrostek` names the
    // controls ("MW" pie, "MWS" bar).
    TStronaKreatora* StronaSerii(const char* nazwa, const char* naglowek, const char* przedrostek,
                                 std::array<TWierszSerii, 8>& wiersze);
    // A chart value page: the value field and the chart size in percent.
    TStronaKreatora* StronaWartosciWykresu(const char* nazwa, const char* naglowek, const char* nazwaListy,
                                           const char* nazwaSpinu, TListaObiektow*& lista, QSpinBox*& procent);

    bool RodzajWejscie();
    void RodzajWyjscie();
    bool SerieWejscie(std::array<TWierszSerii, 8>& wiersze);
    void SerieWyjscie(std::array<TWierszSerii, 8>& wiersze);
    // The kind the kind page shows.
    int WybranyRodzaj() const;

    TStronaKreatora* powitanie_ = nullptr;
    TStronaKreatora* rodzaj_ = nullptr;
    TStronaKreatora* mpWspolrzedne_ = nullptr;
    TStronaKreatora* mpWartosc_ = nullptr;
    TStronaKreatora* mpOpis_ = nullptr;
    TStronaKreatora* mwcSerie_ = nullptr;
    TStronaKreatora* mwcWartosc_ = nullptr;
    TStronaKreatora* mwcOpis_ = nullptr;
    TStronaKreatora* mwsSerie_ = nullptr;
    TStronaKreatora* mwsWartosc_ = nullptr;
    TStronaKreatora* mwsOpis_ = nullptr;
    TStronaKreatora* zakonczenie_ = nullptr;
    std::unique_ptr<TStronyMapyTematycznej> tematyczne_;

    TGrupaOpcji* rodzajWizualizacji_ = nullptr;
    TListaObiektow* wspX_ = nullptr;
    TListaObiektow* wspY_ = nullptr;
    TListaObiektow* mpPoleWartosci_ = nullptr;
    TListaObiektow* mpPoleOpisu_ = nullptr;
    QLineEdit* mpTytul_ = nullptr;
    std::array<TWierszSerii, 8> wierszeMWC_{};
    std::array<TWierszSerii, 8> wierszeMWS_{};
    TListaObiektow* mwcPoleWartosci_ = nullptr;
    QSpinBox* mwcProcent_ = nullptr;
    TListaObiektow* mwcPoleOpisu_ = nullptr;
    QLineEdit* mwcTytul_ = nullptr;
    TListaObiektow* mwsPoleWartosci_ = nullptr;
    QSpinBox* mwsProcent_ = nullptr;
    TListaObiektow* mwsPoleOpisu_ = nullptr;
    QLineEdit* mwsTytul_ = nullptr;
    QCheckBox* malaMapa_ = nullptr;
    // Stored series that the page could not show (not eight of them): kept
    // unless the user chooses a field.
    bool serieNiepokazane_ = false;
};

// Shows a visualisation wizard on the working copy (`kopia`), whose range
// proposal reads the layer itself (`warstwa`); answers the modal result and
// whether the copy had no visualisation kind when shown.
using TOknoWizualizacji =
    std::function<int(TWarstwaCollectionItem& kopia, TWarstwaCollectionItem& warstwa, bool& brakWizualizacji)>;

// The caller's side: the wizard on a detached copy of the layer. On OK,
// under the hourglass, unsaved edits of the layer are saved after asking,
// the layer takes the copy's settings, is reloaded, its derived fields that
// were being recomputed are computed again, a first visualisation of a
// point layer or of a source that is not a map turns its shapes red, and
// every window is told (flags 1, code 0); true. On Cancel the layer stays
// as it was; false.
bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa, const TWyslijKomunikat& wyslij,
                              const TOknoWizualizacji& okno);
// The same with this module's window; `pokaz` shows it modally (its exec
// when not given).
bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa, const TWyslijKomunikat& wyslij,
                              QWidget* rodzic = nullptr, const std::function<int(TF_WizardWizualizacji&)>& pokaz = {});
