// The main window's refresh of the ribbon for the current context: the mode
// from the report tree or the map, the switcher's tables, then the context
// controls, the enabled commands and the map tool buttons. A refresh only
// loads: it writes nothing into the model and posts nothing.
#include "shell/main_window.h"

#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/ribbon_switcher.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// A tab's shown and active state, given back after it was hidden.
class UkrycieZakladki {
public:
    // The state is read in the initialiser list, before the body hides the tab. Members initialise
    // in the order they are declared, so tab_ must stay declared ahead of pokazana_ and aktywna_,
    // which read it.
    UkrycieZakladki(Ribbon& ribbon, const char* nazwa)
        : ribbon_(ribbon), tab_(ribbon.FindTab(nazwa)), pokazana_(tab_ && tab_->IsShown()),
          aktywna_(tab_ && ribbon.ActiveTab() == tab_)
    {
        if (tab_)
            tab_->SetShown(false);
    }
    ~UkrycieZakladki()
    {
        // A name the ribbon does not know leaves tab_ null; nothing was hidden then and nothing is
        // given back.
        if (!tab_)
            return;
        // The shown state goes back first, so the tab already has it when it is made active. A tab
        // that was not active before is not activated here.
        tab_->SetShown(pokazana_);
        if (aktywna_)
            ribbon_.SetActiveTab(tab_);
    }
    // A copy would give the state back a second time from its own destructor.
    UkrycieZakladki(const UkrycieZakladki&) = delete;
    UkrycieZakladki& operator=(const UkrycieZakladki&) = delete;

private:
    Ribbon& ribbon_;
    RibbonTab* tab_;
    bool pokazana_;
    bool aktywna_;
};

// The widget behind a ribbon item, as the QObject a signal blocker takes: its check box, else its
// combo box, else its line edit. An unknown name gives null, which QSignalBlocker accepts and
// ignores.
QObject* Kontrolka(const Ribbon& ribbon, const char* nazwa)
{
    RibbonItem* item = kontrolki::Element(ribbon, nazwa);
    if (!item)
        return nullptr;
    if (item->CheckBox())
        return item->CheckBox();
    if (item->ComboBox())
        return item->ComboBox();
    return item->LineEdit();
}

} // namespace

// The switch relies on the numeric order of the modes: those below zoObiektMapy are refreshed from
// the tree, those above it from the map. In zoObiektMapy itself nothing is refreshed.
void TMainForm::OdswiezKontekst()
{
    const t_ZaznaczaneObiekty tryb = switcher_->Tryb();
    if (tryb < zoObiektMapy)
        OdswiezKontekstZDrzewa();
    else if (tryb > zoObiektMapy)
        OdswiezKontekstMapy();
}

void TMainForm::OdswiezKontekstZDrzewa()
{
    // Without a tree the mode set is zoBrak. The report, layer and sublayer cases below use
    // drzewo_ unchecked, so they count on the switcher not reporting their modes when there is no
    // tree.
    switcher_->UstawTryb(drzewo_ ? drzewo_->RodzajAktualnego() : zoBrak);
    switch (switcher_->Tryb()) {
    case zoRaport: {
        TRaportCollectionItem* raport = drzewo_->AktualnyRaport();
        // The switcher is told even when there is no current report; only the loading of the
        // controls is left out, and they keep their last values.
        switcher_->PokazFunkcje(raport);
        if (!raport)
            break;
        kontrolki::ZaladujTekst(*ribbon_, "dxBarEdit_RaportNazwa", QString::fromStdString(raport->Nazwa));
        kontrolki::ZaladujKolor(*ribbon_, "dxBarColorCombo_KolorTla", raport->KolorTla);
        kontrolki::ZaladujKolor(*ribbon_, "dxBarColorCombo_KolorZaznaczenia", raport->KolorZaznaczenia);
        kontrolki::ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_GruboscZaznaczenia", raport->GruboscZaznaczenia);
        break;
    }
    case zoWarstwa: {
        TWarstwaCollectionItem* warstwa = drzewo_->AktualnaWarstwa();
        switcher_->PokazFunkcje(warstwa);
        if (!warstwa)
            break;
        {
            // The inner block ends the hiding: the tab is back in its former state before the
            // field menu is refreshed.
            const UkrycieZakladki zakladka(*ribbon_, "RibbonTab_Warstwa");
            OdswiezWarstweWstazki(warstwa);
        }
        OdswiezMenuPol();
        break;
    }
    case zoPodwarstwa: {
        TPodWarstwaCollectionItem* podwarstwa = drzewo_->AktualnaPodWarstwa();
        switcher_->PokazFunkcje(podwarstwa);
        if (podwarstwa && podwarstwa->GetKsztalty())
            kontrolki::ZaladujKolor(*ribbon_, "dxBarColorCombo_PodwarstwaKolor", podwarstwa->GetKsztalty()->GetKolor());
        break;
    }
    default: switcher_->PokazFunkcje(nullptr); break;
    }
    // A break above leaves only the switch, so both menus are refreshed in all modes, also when
    // the current item is missing.
    OdswiezMenuRankingow();
    OdswiezMenuStref();
}

// The layer's controls, with the change reports of the label field, the
// two image combos and the picture box detached, so that the lists rebuilt
// and the values loaded go nowhere.
void TMainForm::OdswiezWarstweWstazki(TWarstwaCollectionItem* warstwa)
{
    // The blockers must stand before the lists are rebuilt and last to the end of the method,
    // since rebuilding a combo box can change its current entry and signal it.
    const QSignalBlocker etykieta(Kontrolka(*ribbon_, "dxBarCombo_Etykieta"));
    const QSignalBlocker symbol(Kontrolka(*ribbon_, "dxBarImageCombo_SymbolSymbol"));
    const QSignalBlocker wypelnienie(Kontrolka(*ribbon_, "dxBarImageCombo_SymbolWypelnienie"));
    const QSignalBlocker obrazek(Kontrolka(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem"));
    ZbudujListyWarstwy();
    kontrolki::ZaladujTekst(*ribbon_, "dxBarEdit_WarstwaNazwa", QString::fromStdString(warstwa->GetNazwa()));
    // Index 0 cannot move "Dalej" and the last cannot move "Blizej": of 3 layers, index 2 has the
    // first enabled and the second disabled. A layer without a collection counts 0, so "Blizej" is
    // off.
    const int indeks = warstwa->GetIndex();
    const int liczba = warstwa->GetCollection() ? warstwa->GetCollection()->Count() : 0;
    WlaczAkcje(Akcja("A_PrzesunBlizejWarstwe"), indeks < liczba - 1);
    WlaczAkcje(Akcja("A_PrzesunDalejWarstwe"), indeks > 0);
    if (const TFormaWizualizacji* forma = warstwa->GetFormaWizualizacji())
        kontrolki::ZaladujTekst(*ribbon_, "dxBarCombo_Etykieta", QString::fromStdString(forma->GetPoleOpisu()));
    UstawDostepnoscEdycji(0, warstwa);
}

// The map mode follows from the selection and the edit state. Nothing selected gives Edycja or
// Brak, one object gives Edycja or Jeden, and two or more give Wiele even while editing.
void TMainForm::OdswiezKontekstMapy()
{
    const int zaznaczone = managerMapy_ ? managerMapy_->LiczbaZaznaczonych() : 0;
    const bool edycja = managerMapy_ && managerMapy_->EdycjaAktywna();
    int tryb = zoObiektMapyWiele;
    if (zaznaczone == 0)
        tryb = edycja ? zoObiektMapyEdycja : zoObiektMapyBrak;
    else if (zaznaczone == 1)
        tryb = edycja ? zoObiektMapyEdycja : zoObiektMapyJeden;
    switcher_->UstawTryb(tryb);
    TWarstwaCollectionItem* warstwa = drzewo_ ? drzewo_->AktualnaWarstwa() : nullptr;
    // The mode is already set here; without a current layer the functions and actions keep their
    // earlier state.
    if (!warstwa)
        return;
    switcher_->PokazFunkcje(warstwa);
    UstawDostepnoscEdycji(tryb, warstwa);
}

// A hidden action is left alone, so it gets its state only from a refresh that runs after it is
// shown. An unknown action is ignored.
void TMainForm::WlaczAkcje(QAction* akcja, bool wartosc)
{
    if (akcja && akcja->isVisible() && akcja->isEnabled() != wartosc)
        akcja->setEnabled(wartosc);
}

void TMainForm::UstawDostepnoscEdycji(int tryb, TWarstwaCollectionItem* warstwa)
{
    // Read from the manager and not from tryb, because the layer refresh passes 0 and tells
    // nothing about editing.
    const bool edycja = managerMapy_ && managerMapy_->EdycjaAktywna();
    const int zaznaczone = managerMapy_ ? managerMapy_->LiczbaZaznaczonych() : 0;
    if (tryb == zoObiektMapyEdycja) {
        WlaczAkcje(Akcja("A_Przywroc"), managerMapy_ && managerMapy_->DuzaMapa().MoznaPrzywrocic());
        WlaczAkcje(Akcja("A_Cofnij"), managerMapy_ && managerMapy_->DuzaMapa().MoznaCofnac());
        // While editing, one selected object or more is enough; in the other branch the same
        // action needs the mode with exactly one.
        WlaczAkcje(Akcja("A_EdytujAtrybuty"), zaznaczone > 0);
    } else {
        const bool jeden = tryb == zoObiektMapyJeden;
        const bool wiele = tryb == zoObiektMapyWiele;
        WlaczAkcje(Akcja("A_EdytujObiekt"), jeden);
        WlaczAkcje(Akcja("A_PodzielObiekt"), jeden);
        for (const char* nazwa : {"A_PolaczObiekty", "A_PrzytnijObiekty", "A_CzescWspolna", "A_RoznicaSymetryczna"})
            WlaczAkcje(Akcja(nazwa), wiele);
        WlaczAkcje(Akcja("A_EdytujAtrybuty"), jeden);
        for (const char* nazwa : {"A_WstawProstokat", "A_WstawKolo", "A_WstawWielokat"})
            WlaczAkcje(Akcja(nazwa), true);
    }
    const bool zmiany = managerMapy_ && managerMapy_->WarstwaZmodyfikowana(warstwa);
    WlaczAkcje(Akcja("A_CofnijWszystko"), zmiany);
    WlaczAkcje(Akcja("A_ZapiszZmiany"), zmiany);
    OdswiezPrzyciskiNarzedzi();
    WlaczAkcje(Akcja("A_Zaznaczanie"), true);
    for (const char* nazwa : {"A_ZaznaczanieProstokatem", "A_ZaznaczanieKolem", "A_ZaznaczenieWielokatem"})
        WlaczAkcje(Akcja(nazwa), !edycja);
    WlaczAkcje(Akcja("A_Odznacz"), !edycja && zaznaczone > 0);
}

void TMainForm::OdswiezPrzyciskiNarzedzi()
{
    if (!managerMapy_)
        return;
    // viewer_ is used without a check, so it must exist whenever the map manager does.
    const TGIS_ViewerMode tryb = viewer_->Mode();
    const int ksztalt = managerMapy_->TrybZaznaczania;
    const int operacja = managerMapy_->Operacja;
    // Shape and operation together pick the button: in gisSelect, shape 5 with operation 1 keeps
    // A_ZaznaczenieWielokatem pressed, and with operation 4 A_PodzielObiekt.
    const auto wybor = [&](int k, int o) { return tryb == gisSelect && ksztalt == k && operacja == o; };
    const auto wstawianie = [&](int k) { return tryb == gisEdit && ksztalt == k && operacja == 3; };
    // All conditions are worked out before the first button is released, so whatever a release
    // sets off cannot alter the later ones.
    const std::pair<const char*, bool> przyciski[] = {
        {"A_Powieksz", tryb == gisZoom},           {"A_Przesuwanie", tryb == gisDrag},
        {"A_ZaznaczanieProstokatem", wybor(3, 1)}, {"A_ZaznaczanieKolem", wybor(4, 1)},
        {"A_ZaznaczenieWielokatem", wybor(5, 1)},  {"A_PodzielObiekt", wybor(5, 4)},
        {"A_WstawProstokat", wstawianie(3)},       {"A_WstawKolo", wstawianie(4)},
        {"A_WstawWielokat", wstawianie(5)},        {"A_WstawPunkt", wstawianie(2)},
    };
    // A pressed button whose tool has ended is released; a button that is
    // up stays up: only its own command presses it.
    for (const auto& [nazwa, warunek] : przyciski)
        if (QAction* akcja = Akcja(nazwa); akcja && akcja->isChecked() && !warunek)
            akcja->setChecked(false);
    // Unlike the buttons in the table, this one is also pressed from here, to follow the mode.
    if (QAction* punkt = Akcja("A_Zaznaczanie"))
        punkt->setChecked((tryb == gisSelect || tryb == gisEdit) && ksztalt == 2);
}
