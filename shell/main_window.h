#pragma once
// The main window: the ribbon, the main map under the start picture, the
// status bar, the open reports and the objects that keep the windows in
// step (the message bus, the context switcher, the map manager). It opens,
// saves and closes reports, keeps the recent-reports list, handles the
// command line, and at closing offers to save every open report.
#include "ui_base/message_bus.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class Ribbon;
class RibbonColorButton;
class TF_Legenda;
class TF_Minimapa;
class TF_RaportyTree;
class TGEVRA_ViewerWnd;
class TGIS_ControlPrintPreviewSimple;
class TListaAkcji;
class TLog;
class TMagazynUstawien;
class TOknoDanych;
class TPoleZrodlaDanychCollection;
class TPoleZrodlaDanychCollectionItem;
class TOknoWydruku;
class TF_About;
class TManagerFunkcji;
class TManagerMapy;
class TManagerModulow;
class TManagerWizualizacji;
class TObrysyStrefSieci;
class TP_PozycjaEtykiety;
class TP_WyborKoloru;
class TParametryGlobalne;
class TPasekStatusu;
class TPersistent;
class TRaportCollectionItem;
class TRaportyCollection;
class TRankingCollectionItem;
class TStrefaDojazduItems;
class TTransakcjeLibrary;
class TWarstwaCollectionItem;
struct TOtoczenieKreatoraWarstwy;

// A file dialog as the main window asks for it; the answer is the chosen
// path, none when the user cancelled.
struct TDialogPliku {
    bool Zapis = false;
    std::string Tytul;
    std::string Folder;
    std::string Nazwa;
    std::string Filtr;
    int IndeksFiltra = 1;
    std::string DomyslneRozszerzenie;
};
using TPokazDialogPliku = std::function<std::optional<std::string>(const TDialogPliku& dialog)>;
// What to do with an unnamed report whose save dialog was cancelled while
// the program closes.
enum class TDecyzjaNienazwanego { Zapisz, Porzuc, Anuluj };
using TZapytajONienazwany = std::function<TDecyzjaNienazwanego(const std::string& nazwaRaportu)>;

// The question about an unnamed report whose save dialog was cancelled, not
// yet shown: save (the dialog comes again, the default), discard, or
// cancel the close (Esc).
std::unique_ptr<QMessageBox> UtworzPytanieONienazwany(const std::string& nazwaRaportu, QWidget* rodzic = nullptr);
// The user's answer to that box once it has closed.
TDecyzjaNienazwanego OdpowiedzNaPytanieONienazwany(const QMessageBox& pytanie);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The settings keys of the report dialogs' folder and the recent list.
    static constexpr const char* kKluczFolderu = "\\DialogOpenSave\\DialogOtworzZapiszRaport";
    static constexpr const char* kKluczOstatnich = "\\OstatnieRaporty";
    static constexpr int kLiczbaOstatnich = 10;

    // FormCreate: the log, the open reports, the switcher, the bus and the
    // cipher library (libTransakcje.so from the program's folder, or
    // `bibliotekaTransakcji`). `argumenty` is the command line without the
    // program's name.
    explicit TMainForm(std::vector<std::string> argumenty = {}, std::string bibliotekaTransakcji = {});
    ~TMainForm() override;

    // ---- parts other windows and tests reach
    TGEVRA_ViewerWnd* MainGISViewer() const { return viewer_; }
    QLabel* Image_GettingStarted() const { return obrazStartowy_; }
    TGIS_ControlPrintPreviewSimple* GIS_PrintPreview() const { return podgladWydruku_; }
    Ribbon* dxRibbon1() const { return ribbon_; }
    QAction* Akcja(const char* nazwa) const;
    TRaportyCollection* Raporty() const { return raporty_.get(); }
    TManagerKomunikatow& Komunikaty() { return *bus_; }
    TManagerFunkcji* ManagerFunkcji() const { return switcher_.get(); }
    TF_RaportyTree* F_RaportyTree() const { return drzewo_; }
    TF_Minimapa* F_Minimapa() const { return nawigator_; }
    // Made by A_PokazLegende when first checked.
    TF_Legenda* F_Legenda() const { return legenda_; }
    TMagazynUstawien& Ustawienia() const { return *ustawienia_; }
    QMenu* dxRibbonPopupMenu_OtworzRaport() const { return menuOstatnich_; }
    TPasekStatusu* StatusBar() const { return pasek_; }
    QLabel* PanelStatusu(int i) const;
    // Made when the window is first shown (UtworzOkna).
    TManagerMapy* ManagerMapy() const { return managerMapy_.get(); }
    TManagerWizualizacji& ManagerWizualizacji() const { return *wizualizacja_; }
    TTransakcjeLibrary* Biblioteka() const { return biblioteka_.get(); }
    // The plug-in host, made with the window.
    TManagerModulow* ManagerModulow() const { return moduly_.get(); }
    bool TrybPodgladu() const { return trybPodgladu_; }
    bool UtworzonoOkna() const { return oknaUtworzone_; }

    // ---- seams
    void UstawDialogPliku(TPokazDialogPliku dialog) { dialogPliku_ = std::move(dialog); }
    // Replaces the Qt question about an unnamed report.
    void UstawPytanieONienazwany(TZapytajONienazwany pytanie) { pytanieONienazwany_ = std::move(pytanie); }

    // ---- reports
    void OtworzPlik(const std::string& sciezka);
    void WczytajRaport(const std::string& sciezka);
    void WczytajSzablon(const std::string& sciezka);
    void WczytajOstatnieRaporty();
    void DodajDoOstatnich(const std::string& sciezka);
    std::vector<std::string> OstatnieRaporty() const;
    void ObsluzLinieKomend();

    void A_RaportNowyExecute();
    void A_RaportOtworzExecute();
    void A_RaportZapiszExecute();
    void A_RaportZapiszJakoExecute();
    void A_RaportZapiszZDanymiExecute();
    void A_RaportZamknijExecute();
    void A_RaportExportDoJPGExecute();
    void A_RaportDrukujExecute();
    // The data-source wizard on a new layer of the current report, or on the
    // current layer.
    void A_DodajWarstweExecute();
    void A_EdytujWarstweExecute();
    void dxBarEdit_RaportNazwaChange(const QString& tekst);

    // ---- map, layer, window and editor commands (map_actions.cpp)
    // The visualisation wizard on the current layer; true after OK.
    bool PokazKreatorWizualizacji();
    // Made by A_PokazOknoDanych when first checked.
    TOknoDanych* OknoDanych() const { return oknoDanych_.get(); }
    void A_ZaznaczanieExecute();
    void A_PowiekszPlusExecute();
    void A_PowiekszMinusExecute();
    void A_PowiekszFullExecute();
    void A_EdytujAtrybutyExecute();
    void A_UsunWarstweExecute();
    void A_PrzesunBlizejWarstweExecute();
    void A_PrzesunDalejWarstweExecute();
    void A_WizualizacjaExecute();
    void A_KasujWizualizacjeExecute();
    void A_PokazOknoDanychExecute(bool pokaz);
    void dxBarColorCombo_KolorTlaCloseUp();
    void dxBarColorCombo_KolorZaznaczeniaCloseUp();
    void dxBarSpinEdit_GruboscZaznaczeniaChange();
    void dxBarEdit_WarstwaNazwaChange(const QString& tekst);
    void cxBarEditItem_PodpowiedziClickCheck(int wiersz);
    void cxBarEditItem_PodpowiedziCloseUp();
    void cxBarEditItem_SymbolWypelnijObrazkiemChange();

    // ---- field commands (field_actions.cpp)
    void A_DodajPoleExecute();
    void A_OdswiezWszytkiePolaExecute();
    // The items of the field menus.
    void EdytujPoleClick(TPoleZrodlaDanychCollectionItem* pole);
    void UsunPoleClick(TPoleZrodlaDanychCollectionItem* pole);
    void OdswiezPoleClick(TPoleZrodlaDanychCollectionItem* pole);
    // The ribbon's drop-down menu of the item, none without one.
    QMenu* MenuWstazki(const char* element) const;

    // ---- ranking commands and the field import (ranking_actions.cpp)
    void A_DodajRankingExecute();
    void A_ImportPolExecute();
    // The items of the ranking menus.
    void ZmienRankingClick(TRankingCollectionItem* ranking);
    void UsunRankingClick(TRankingCollectionItem* ranking);
    void WyznaczRankingClick(TRankingCollectionItem* ranking);
    // ---- drive-time zone commands (zone_actions.cpp)
    void A_DodajStrefeExecute();
    // The items of the zone menus.
    void ZmienStrefeClick(TStrefaDojazduItems* strefa);
    void UsunStrefeClick(TStrefaDojazduItems* strefa);
    void WyznaczStrefyWszystkichClick(TStrefaDojazduItems* strefa);
    void WyznaczStrefyZaznaczonychClick(TStrefaDojazduItems* strefa);

    // ---- print gallery, help and About (print_help_actions.cpp)
    // Prints the current report through the template; raises for an item
    // outside the gallery and with the print window's errors.
    void DrukujSzablon(int rodzaj, int indeks);
    void dxRibbonGalleryItem1ItemClick(int rodzaj, int indeks);
    void A_PomocExecute();
    void A_OProgramieExecute();
    // Kept between prints while it stays usable.
    TOknoWydruku* OknoWydruku() const { return wydruk_.get(); }
    // Made by A_OProgramie when first clicked.
    TF_About* F_About() const { return oProgramie_; }

    // The bus receiver of the main window: brings the ribbon into the
    // context of the report tree's current object.
    void OdbierzKomunikat(std::uint8_t kod);
    // The legend's bus receiver: while A_PokazLegende is checked the legend
    // shows the current report again.
    void OdbierzKomunikatLegendy(std::uint8_t kod);
    void A_PokazLegendeExecute(bool pokaz);

    // ---- the ribbon's context refresh (context_refresh.cpp)
    void OdswiezKontekstZDrzewa();
    void OdswiezKontekstMapy();
    void OdswiezKontekst();
    // The enabling of the object, editing and selection commands in a mode
    // (0 for the layer context) for a layer.
    void UstawDostepnoscEdycji(int tryb, TWarstwaCollectionItem* warstwa);
    void OdswiezPrzyciskiNarzedzi();
    // Writes Enabled only of a visible action, and only when it differs: a
    // hidden action keeps its state.
    void WlaczAkcje(QAction* akcja, bool wartosc);
    // The menus of the layer's fields and the report's rankings and zones
    // (ribbon_menus.cpp).
    void OdswiezMenuPol();
    void OdswiezMenuRankingow();
    void OdswiezMenuStref();

    // ---- the layer's style lists (style_lists.cpp)
    void ZbudujListyWarstwy();
    void ZbudujGalerieZnakow(TWarstwaCollectionItem* warstwa);

    // ---- the shape style editors (shape_style_editors.cpp)
    void dxBSI_SymbolPopup();
    void dxBSI_WypeneniePopup();
    void dxBSI_LiniaPopup();
    void dxBSI_ObramowaniePopup();
    void dxBarColorCombo_SymbolKolorCloseUp();
    void dxBarSpinEdit_SymbolWielkoscChange();
    void dxBarImageCombo_SymbolSymbolChange();
    void dxBarImageCombo_SymbolWypelnienieChange();
    void dxBarSpinEdit_WypelnienieWielkoscChange();
    void dxBarSpinEdit_WypelnienieOdstepChange();
    void cxBarEditItem_SymbolObrazekPropertiesButtonClick();
    void cxBarEditItem_SymbolRozciagnijObrazekChange();
    void cxBarEditItem_SymbolCzcionkaChange();
    void cxBarEditItem_SymbolCzcionkaPropertiesFontPreviewButtonClick(int przycisk);
    void dxRibbonGalleryItem_SymbolZnakOnClick(int grupa, int indeks);
    void dxBarSpinEdit_SymbolRotacjaChange();
    void dxBarColorCombo_LiniaKolorCloseUp();
    void dxBarImageCombo_LiniaStylChange();
    void dxBarSpinEdit_LiniaGruboscChange();
    void dxBarColorCombo_ObramowanieKolorCloseUp();
    void dxBarImageCombo_ObramowanieStylChange();
    void dxBarSpinEdit_ObramowanieGruboscChange();
    void dxBarColorCombo_PodwarstwaKolorCloseUp();
    // The colour-picker protocol of every colour combo of the ribbon: the
    // one picker panel bound to the combo dropping down, and the window.
    void dxBarColorComboDropDown(RibbonColorButton* combo);
    QWidget* dxBarColorComboGetDropDownWindow();
    TP_WyborKoloru* PanelWyboruKoloru() const { return panelKoloru_; }

    // ---- the visibility and label editors (label_editors.cpp)
    void dxBSI_WidocznoscPopup();
    void dxBarSpinEdit_WarstwaPrzezroczystoscChange();
    void cxBarEditItem_KsztaltyZawszeWidocznePropertiesChange();
    void dxBarSpinEdit_KsztaltyMinPowiekszenieChange();
    void dxBarSpinEdit_KsztaltyMaxPowiekszenieChange();
    void cxBarEditItem_EtykietyZawszeWidocznePropertiesChange();
    void dxBarSpinEdit_EtykietyMinPowiekszenieChange();
    void dxBarSpinEdit_EtykietyMaxPowiekszenieChange();
    void dxBarCombo_EtykietaChange();
    void dxBSI_EtykietaUstawieniaPopup();
    void dxBarColorCombo_EtykietyUstawieniaKolorCloseUp();
    void dxBarSpinEdit_EtykietyUstawieniaSzerokoscChange();
    void dxBarSpinEdit_EtykietyUstawieniaWysokoscChange();
    void dxBarImageCombo_EtykietyUstawieniaWyrownanieChange();
    void CustomdxBarCombo_EtykietyUstawieniaPozycjaDropDown();
    QWidget* CustomdxBarCombo_EtykietyUstawieniaPozycjaGetDropDownWindow();
    void CustomdxBarCombo_EtykietyUstawieniaPozycjaCloseUp();
    void cxBarEditItem_EtykietyUstawieniaNakladaniePropertiesChange();
    void cxBarEditItem_EtykietyUstawieniaDuplikacjaPropertiesChange();
    void dxBSI_EtykietaCzcionkaPopup();
    void cxBarEditItem_EtykietyCzcionkaCzcionkaChange();
    void cxBarEditItem_EtykietyCzcionkaCzcionkaPropertiesFontPreviewButtonClick(int przycisk);
    void dxBarColorCombo_EtykietyCzcionkaKolorCloseUp();
    void dxBarSpinEdit_EtykietyCzcionkaRozmiarChange();
    void dxBSI_EtykietaObramowaniePopup();
    void dxBarColorCombo_EtykietaObramowanieKolorCloseUp();
    void dxBarImageCombo_EtykietaObramowanieStylChange();
    void dxBarSpinEdit_EtykietaObramowanieGruboscChange();
    void cBEI_WarstwaGrupowaniePolaGrupujacePropertiesCloseUp();
    void cBEI_WarstwaGrupowaniePolaOpisuPropertiesCloseUp();
    TP_PozycjaEtykiety* PanelPozycjiEtykiety() const { return panelPozycji_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Connects the ribbon's style controls to their handlers
    // (style_editor_wiring.cpp).
    void PodlaczEdytoryWstazki();
    void OdswiezWarstweWstazki(TWarstwaCollectionItem* warstwa);
    // The marker or the fill sub-menu laid out and loaded.
    void ZaladujSymbol(bool znacznik);
    enum class TPoleWidocznosci { Zawsze, Minimum, Maksimum };
    void ZmienWidocznosc(const char* kontrolka, bool etykiety, TPoleWidocznosci pole);
    void UstawWidocznoscWarstwy(TWarstwaCollectionItem& warstwa);
    void ZbudujOkno();
    void PodlaczAkcje();
    // The commands of map_actions.cpp connected to their actions.
    void PodlaczAkcjeMapy();
    void PodlaczAkcjeWydrukuIPomocy();
    void PodlaczAkcjePol();
    void PodlaczAkcjeRankingow();
    void PodlaczAkcjeStref();
    // The zone is one of the current report's. The zone must be alive: a
    // menu item gives it so (it finds its zone by identity); a pointer kept
    // across a wizard is found again by its identity first (StrefaPoKreatorze).
    bool StrefaAktualnegoRaportu(const TStrefaDojazduItems* strefa) const;
    // The zone of that identity when it is still the current report's.
    TStrefaDojazduItems* StrefaPoKreatorze(std::uint64_t identyfikator) const;
    TPoleZrodlaDanychCollection* PolaAktualnejWarstwy() const;
    // The field wizard on a new field (none) or on the field, and what
    // follows its OK.
    void UruchomKreatorPola(TWarstwaCollectionItem& warstwa, TPoleZrodlaDanychCollectionItem* pole);
    TWarstwaCollectionItem* AktualnaWarstwa() const;
    bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa);
    // The report's background or selection colour from the colour picker.
    void UstawKolorRaportu(std::uint32_t TRaportCollectionItem::*kolor);
    void A_OdznaczExecute(TWarstwaCollectionItem& warstwa);
    void A_EdytujObiektExecute(TWarstwaCollectionItem& warstwa);
    void A_ZakonczEdycjeExecute(TWarstwaCollectionItem& warstwa);
    void A_UsunObiektExecute(TWarstwaCollectionItem& warstwa);
    void A_PolaczObiektyExecute(TWarstwaCollectionItem& warstwa);
    void A_PrzytnijObiektyExecute(TWarstwaCollectionItem& warstwa);
    void A_CzescWspolnaExecute(TWarstwaCollectionItem& warstwa);
    void A_RoznicaSymetrycznaExecute(TWarstwaCollectionItem& warstwa);
    void A_CofnijExecute(TWarstwaCollectionItem& warstwa);
    void A_PrzywrocExecute(TWarstwaCollectionItem& warstwa);
    void A_CofnijWszystkoExecute(TWarstwaCollectionItem& warstwa);
    void A_ZapiszZmianyExecute(TWarstwaCollectionItem& warstwa);
    void ZaladujBiblioteke(const std::string& sciezka);
    void FormShow();
    void UtworzOkna();
    // FormClose's work; false when the user cancelled the close or a save
    // of a layer's edits failed.
    bool FormClose();
    // Each modified layer of the report asked about and saved on Yes,
    // before anything is taken off the maps; false at the first save that
    // did not take, with the layers and their edits left as they are.
    bool ZapiszZmianyWarstw(TRaportCollectionItem& raport);
    void Wyslij(TPostKomunikatu post);
    // Module message 1129 or 1130, to every loaded module.
    void PowiadomModuly(std::uint32_t komunikat);
    // The action refreshed and visible and enabled; `zRaportem` also needs
    // a current report.
    bool MoznaWykonac(const char* nazwa, bool zRaportem = false);
    // True, after the error box, for a layer whose map could not be read:
    // a command on it changes nothing.
    static bool OdmowNieodczytanejMapie(const TWarstwaCollectionItem* warstwa);
    // The same for a layer whose data file's read was refused: its file is
    // read again when it changed since (a refusal then is told by that
    // read), else the refusal is told again; false when the layer holds
    // its data now.
    bool OdmowWarstwieBezDanych(TWarstwaCollectionItem* warstwa);
    TRaportCollectionItem* AktualnyRaport() const;
    TDecyzjaNienazwanego ZapytajONienazwany(const std::string& nazwaRaportu);
    // The save dialog for a report: the chosen path, none on cancel.
    std::optional<std::string> DialogZapisuRaportu(TRaportCollectionItem& raport);
    // A report's save, with a failure shown instead of passed on.
    void ZapiszRaport(TRaportCollectionItem& raport);
    void PokazDrzewo();
    std::string FolderDialogu() const;
    void ZapamietajFolder(const std::string& sciezkaPliku);
    std::optional<std::string> PokazDialogQt(const TDialogPliku& dialog);
    // What the data-source wizard's callers bring up to date: the maps, the
    // ribbon, the report tree and the other windows.
    TOtoczenieKreatoraWarstwy OtoczenieKreatoraWarstwy();

    std::vector<std::string> argumenty_;
    std::unique_ptr<TLog> log_;
    std::unique_ptr<TParametryGlobalne> parametry_;
    std::unique_ptr<TMagazynUstawien> ustawienia_;
    std::unique_ptr<TRaportyCollection> raporty_;
    std::unique_ptr<TManagerKomunikatow> bus_;
    std::unique_ptr<TListaAkcji> akcje_;
    std::unique_ptr<TManagerFunkcji> switcher_;
    std::unique_ptr<TManagerModulow> moduly_;
    std::unique_ptr<TTransakcjeLibrary> biblioteka_;
    std::unique_ptr<TManagerWizualizacji> wizualizacja_;
    std::unique_ptr<TManagerMapy> managerMapy_;
    // The one road network of the drive-time zones.
    std::unique_ptr<TObrysyStrefSieci> obrysyStref_;

    Ribbon* ribbon_ = nullptr;
    TGEVRA_ViewerWnd* viewer_ = nullptr;
    QLabel* obrazStartowy_ = nullptr;
    TGIS_ControlPrintPreviewSimple* podgladWydruku_ = nullptr;
    TPasekStatusu* pasek_ = nullptr;
    QMenu* menuOstatnich_ = nullptr;
    TF_Minimapa* nawigator_ = nullptr;
    TF_Legenda* legenda_ = nullptr;
    TF_RaportyTree* drzewo_ = nullptr;
    // The drop-down panels, made on first use and owned by the window.
    TP_WyborKoloru* panelKoloru_ = nullptr;
    TP_PozycjaEtykiety* panelPozycji_ = nullptr;
    std::unique_ptr<TOknoDanych> oknoDanych_;
    std::unique_ptr<TOknoWydruku> wydruk_;
    TF_About* oProgramie_ = nullptr;

    TPokazDialogPliku dialogPliku_;
    TZapytajONienazwany pytanieONienazwany_;
    bool oknaUtworzone_ = false;
    // The tool windows shown before the window manager took this window
    // are told again whose they are, once, when it is first active.
    bool narzedziaPrzypiete_ = false;
    bool trybPodgladu_ = false;
    bool zamykanie_ = false;
};
