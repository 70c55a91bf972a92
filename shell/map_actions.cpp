// The commands of the view, layer, sub-layer, window and editor tabs: the
// map tools and zoom, the selection and editing commands on the current
// layer, the layer commands with their wizards, the window toggles, the
// report's view settings, the layer's name and its hint fields.
#include "shell/main_window.h"

#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/base/published_properties.h"
#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/layer_styles.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "shell/colour_picker.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/ribbon_switcher.h"
#include "shell/wizard_windows.h"
#include "ui_base/base_forms.h"
#include "vector/layer_vector.h"
#include "wizards/layer_wizard_calls.h"
#include "wizards/visualisation_wizard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <string>
#include <vector>

namespace {

// A tool whose ribbon button stays down: the mode it switches on while
// down; released, the map goes back to point selection.
struct TNarzedzie {
    // Key for Akcja(); a name the window has no action for is skipped when the table is connected.
    const char* akcja;
    // Mode passed to UstawTryb while the button is down. The gisEdit rows are also the ones held
    // back when the current layer's map could not be read.
    TGIS_ViewerMode tryb;
    // Second argument of UstawTryb: 3 in the rectangle rows, 4 in the circle rows, 5 in the
    // polygon and split rows, 2 for a point, and 0 for zoom and drag.
    std::uint8_t ksztalt;
    // Last argument of UstawTryb. It tells rows with the same mode and shape apart: polygon
    // selection and splitting are both gisSelect with 5, but pass 1 and 4.
    std::uint8_t operacja;
};

constexpr TNarzedzie kNarzedzia[] = {
    {"A_Powieksz", gisZoom, 0, 0},
    {"A_Przesuwanie", gisDrag, 0, 0},
    {"A_ZaznaczanieProstokatem", gisSelect, 3, 1},
    {"A_ZaznaczanieKolem", gisSelect, 4, 1},
    {"A_ZaznaczenieWielokatem", gisSelect, 5, 1},
    {"A_PodzielObiekt", gisSelect, 5, 4},
    {"A_WstawProstokat", gisEdit, 3, 3},
    {"A_WstawKolo", gisEdit, 4, 3},
    {"A_WstawWielokat", gisEdit, 5, 3},
    {"A_WstawPunkt", gisEdit, 2, 3},
};

} // namespace

// Null while there is no report tree, so a caller has to test the result before using it.
TWarstwaCollectionItem* TMainForm::AktualnaWarstwa() const { return drzewo_ ? drzewo_->AktualnaWarstwa() : nullptr; }

// Must run after the ribbon and its actions exist, since ribbon_ is dereferenced here. A missing
// action or control is skipped, and its command then stays unconnected.
void TMainForm::PodlaczAkcjeMapy()
{
    // Each handler captures its row by value. The click arrives after Qt has flipped the button,
    // so isChecked() gives the new state: pressing A_WstawKolo calls UstawTryb(gisEdit, 4, true,
    // 3), and clicking it again calls UstawTryb(gisSelect, 2, true, 1).
    for (const TNarzedzie& n : kNarzedzia)
        if (QAction* akcja = Akcja(n.akcja))
            connect(akcja, &QAction::triggered, this, [this, n] {
                // The map manager is made only when the window is first shown, so it is tested
                // along with the action's availability.
                if (!MoznaWykonac(n.akcja) || !managerMapy_)
                    return;
                // Inserting into a layer whose map could not be read would
                // make an object of nothing; the button comes up again.
                if (n.tryb == gisEdit && Akcja(n.akcja)->isChecked() && OdmowNieodczytanejMapie(AktualnaWarstwa())) {
                    // setChecked() emits toggled but not triggered, so raising the button here
                    // does not run this handler a second time.
                    Akcja(n.akcja)->setChecked(false);
                    // The same arguments as for a released tool, so the map does not stay in the
                    // mode of the tool used before.
                    managerMapy_->UstawTryb(gisSelect, 2, true, 1);
                    Wyslij(posty::NarzedzieMapy);
                    return;
                }
                if (Akcja(n.akcja)->isChecked())
                    managerMapy_->UstawTryb(n.tryb, n.ksztalt, true, n.operacja);
                else
                    managerMapy_->UstawTryb(gisSelect, 2, true, 1);
                // Posted after the mode is set, so that receivers refreshing themselves find the
                // new tool.
                Wyslij(posty::NarzedzieMapy);
            });

    // The commands on the current layer's objects, each followed by its
    // post; a layer without its kernel layer has no objects to work on.
    using TOperacja = void (TMainForm::*)(TWarstwaCollectionItem&);
    // Each row pairs an action with its method and the post that follows it. KoniecEdycji goes
    // with ending an edit, deleting objects and undoing everything; the other rows send
    // NarzedzieMapy. A new object command needs only a row here and a method of type TOperacja, as
    // the checks are shared below.
    const std::tuple<const char*, TOperacja, TPostKomunikatu> polecenia[] = {
        {"A_Odznacz", &TMainForm::A_OdznaczExecute, posty::NarzedzieMapy},
        {"A_EdytujObiekt", &TMainForm::A_EdytujObiektExecute, posty::NarzedzieMapy},
        {"A_ZakonczEdycje", &TMainForm::A_ZakonczEdycjeExecute, posty::KoniecEdycji},
        {"A_UsunObiekt", &TMainForm::A_UsunObiektExecute, posty::KoniecEdycji},
        {"A_PolaczObiekty", &TMainForm::A_PolaczObiektyExecute, posty::NarzedzieMapy},
        {"A_PrzytnijObiekty", &TMainForm::A_PrzytnijObiektyExecute, posty::NarzedzieMapy},
        {"A_CzescWspolna", &TMainForm::A_CzescWspolnaExecute, posty::NarzedzieMapy},
        {"A_RoznicaSymetryczna", &TMainForm::A_RoznicaSymetrycznaExecute, posty::NarzedzieMapy},
        {"A_Cofnij", &TMainForm::A_CofnijExecute, posty::NarzedzieMapy},
        {"A_Przywroc", &TMainForm::A_PrzywrocExecute, posty::NarzedzieMapy},
        {"A_CofnijWszystko", &TMainForm::A_CofnijWszystkoExecute, posty::KoniecEdycji},
        {"A_ZapiszZmiany", &TMainForm::A_ZapiszZmianyExecute, posty::NarzedzieMapy},
    };
    // The init-captures copy the row's values, because the table is local and is gone by the time
    // an action is clicked.
    for (const auto& [nazwa, metoda, post] : polecenia)
        if (QAction* akcja = Akcja(nazwa))
            connect(akcja, &QAction::triggered, this, [this, n = nazwa, m = metoda, p = post] {
                TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
                // The unreadable-map test stands last because it shows an error box: the user sees
                // it only when nothing else already stops the command.
                if (!MoznaWykonac(n) || !managerMapy_ || !warstwa || !warstwa->PobierzWarstweGIS() ||
                    OdmowNieodczytanejMapie(warstwa))
                    return;
                // A busy layer is refused with a beep, before the method runs and without a post.
                if (managerMapy_->WarstwaZajeta(warstwa)) {
                    QApplication::beep();
                    return;
                }
                (this->*m)(*warstwa);
                // Sent whatever the method did; the methods return nothing that could hold it
                // back.
                Wyslij(p);
            });

    // These methods take no layer, so they are connected directly and make their own checks and
    // posts, unlike the object commands above.
    const std::pair<const char*, void (TMainForm::*)()> akcje[] = {
        {"A_Zaznaczanie", &TMainForm::A_ZaznaczanieExecute},
        {"A_PowiekszPlus", &TMainForm::A_PowiekszPlusExecute},
        {"A_PowiekszMinus", &TMainForm::A_PowiekszMinusExecute},
        {"A_PowiekszFull", &TMainForm::A_PowiekszFullExecute},
        {"A_EdytujAtrybuty", &TMainForm::A_EdytujAtrybutyExecute},
        {"A_UsunWarstwe", &TMainForm::A_UsunWarstweExecute},
        {"A_PrzesunBlizejWarstwe", &TMainForm::A_PrzesunBlizejWarstweExecute},
        {"A_PrzesunDalejWarstwe", &TMainForm::A_PrzesunDalejWarstweExecute},
        {"A_Wizualizacja", &TMainForm::A_WizualizacjaExecute},
        {"A_KasujWizualizacje", &TMainForm::A_KasujWizualizacjeExecute},
    };
    for (const auto& [nazwa, metoda] : akcje)
        if (QAction* akcja = Akcja(nazwa))
            connect(akcja, &QAction::triggered, this, metoda);
    // The sub-layer commands and the filter window have nothing to do.
    if (QAction* dane = Akcja("A_PokazOknoDanych"))
        connect(dane, &QAction::toggled, this, &TMainForm::A_PokazOknoDanychExecute);

    // Each control is tested twice, for the element itself and for the widget of the expected kind
    // inside it, since an element may hold another kind.
    const auto item = [this](const char* nazwa) { return kontrolki::Element(*ribbon_, nazwa); };
    if (RibbonItem* i = item("dxBarColorCombo_KolorTla"); i && i->ColorButton())
        connect(i->ColorButton(), &DropDownWindowButton::CloseUp, this, &TMainForm::dxBarColorCombo_KolorTlaCloseUp);
    if (RibbonItem* i = item("dxBarColorCombo_KolorZaznaczenia"); i && i->ColorButton())
        connect(i->ColorButton(), &DropDownWindowButton::CloseUp, this,
                &TMainForm::dxBarColorCombo_KolorZaznaczeniaCloseUp);
    // valueChanged also fires when code sets the value, so code that loads the box without meaning
    // to write to the report has to block its signals.
    if (RibbonItem* i = item("dxBarSpinEdit_GruboscZaznaczenia"); i && i->SpinBox())
        connect(i->SpinBox(), &QDoubleSpinBox::valueChanged, this, &TMainForm::dxBarSpinEdit_GruboscZaznaczeniaChange);
    // textEdited fires for the user's typing and not for setText(), so loading another layer's
    // name into the box renames nothing.
    if (RibbonItem* i = item("dxBarEdit_WarstwaNazwa"); i && i->LineEdit())
        connect(i->LineEdit(), &QLineEdit::textEdited, this, &TMainForm::dxBarEdit_WarstwaNazwaChange);
    if (RibbonItem* i = item("cxBarEditItem_Podpowiedzi"); i && i->CheckListWidget()) {
        // itemChanged hands over the entry, while the handler needs its row, because only row 0
        // has an effect on the others.
        connect(i->CheckListWidget(), &QListWidget::itemChanged, this, [this, i](QListWidgetItem* wpis) {
            cxBarEditItem_PodpowiedziClickCheck(i->CheckListWidget()->row(wpis));
        });
        // Ticks stay in the list until it closes; only then are they written to the fields.
        connect(i, &RibbonItem::Closing, this, &TMainForm::cxBarEditItem_PodpowiedziCloseUp);
    }
    if (RibbonItem* i = item("cxBarEditItem_SymbolWypelnijObrazkiem"); i && i->CheckBox())
        connect(i->CheckBox(), &QCheckBox::toggled, this, &TMainForm::cxBarEditItem_SymbolWypelnijObrazkiemChange);
}

// ---- tools and zoom

void TMainForm::A_ZaznaczanieExecute()
{
    if (!MoznaWykonac("A_Zaznaczanie") || !managerMapy_)
        return;
    // During an edit, plain selection must stay in gisEdit, with operation 2; switching to
    // gisSelect would leave the editing mode. Otherwise it is the same state as a released tool.
    if (managerMapy_->EdycjaAktywna())
        managerMapy_->UstawTryb(gisEdit, 2, true, 2);
    else
        managerMapy_->UstawTryb(gisSelect, 2, true, 1);
    Wyslij(posty::NarzedzieMapy);
}

void TMainForm::A_PowiekszPlusExecute()
{
    if (MoznaWykonac("A_PowiekszPlus") && managerMapy_)
        managerMapy_->Powieksz(0);
}

void TMainForm::A_PowiekszMinusExecute()
{
    if (!MoznaWykonac("A_PowiekszMinus") || !managerMapy_)
        return;
    // Picks the step from the current factor: 6 gives Powieksz(1), 3 and exactly 4 give
    // Powieksz(2), and at 1 or below nothing happens, which is the lower limit of this command.
    const double r = managerMapy_->WspolczynnikPowiekszenia();
    if (r > 4)
        managerMapy_->Powieksz(1);
    else if (r > 1)
        managerMapy_->Powieksz(2);
}

void TMainForm::A_PowiekszFullExecute()
{
    // Passes true, where the layer wizard's refresh of the same overview map passes false.
    if (MoznaWykonac("A_PowiekszFull") && managerMapy_)
        managerMapy_->OdswiezMalaMape(true);
}

// ---- objects of the current layer

void TMainForm::A_OdznaczExecute(TWarstwaCollectionItem& w) { managerMapy_->OdznaczObiekty(&w); }
// Like its neighbours, this relies on the handler in PodlaczAkcjeMapy having checked the map
// manager, the kernel layer and the busy state; it tests nothing itself.
void TMainForm::A_EdytujObiektExecute(TWarstwaCollectionItem& w) { managerMapy_->RozpocznijEdycjeObiektu(&w); }
void TMainForm::A_ZakonczEdycjeExecute(TWarstwaCollectionItem& w) { managerMapy_->ZakonczEdycjeObiektu(&w); }
void TMainForm::A_UsunObiektExecute(TWarstwaCollectionItem& w) { managerMapy_->UsunZaznaczoneObiekty(&w); }
void TMainForm::A_PolaczObiektyExecute(TWarstwaCollectionItem& w)
{
    // The button's state after the click goes along, so a press passes true and a release false.
    // The three commands below work the same way.
    managerMapy_->PolaczObiekty(&w, Akcja("A_PolaczObiekty")->isChecked());
}
void TMainForm::A_PrzytnijObiektyExecute(TWarstwaCollectionItem& w)
{
    managerMapy_->PrzytnijObiekty(&w, Akcja("A_PrzytnijObiekty")->isChecked());
}
void TMainForm::A_CzescWspolnaExecute(TWarstwaCollectionItem& w)
{
    managerMapy_->CzescWspolnaObiektow(&w, Akcja("A_CzescWspolna")->isChecked());
}
void TMainForm::A_RoznicaSymetrycznaExecute(TWarstwaCollectionItem& w)
{
    managerMapy_->RoznicaSymetrycznaObiektow(&w, Akcja("A_RoznicaSymetryczna")->isChecked());
}
// Undo and redo take no layer from here; the unused parameter keeps the signature that the command
// table requires.
void TMainForm::A_CofnijExecute(TWarstwaCollectionItem&) { managerMapy_->Cofnij(); }
void TMainForm::A_PrzywrocExecute(TWarstwaCollectionItem&) { managerMapy_->Przywroc(); }
void TMainForm::A_CofnijWszystkoExecute(TWarstwaCollectionItem& w) { managerMapy_->CofnijWszystko(&w); }
void TMainForm::A_ZapiszZmianyExecute(TWarstwaCollectionItem& w)
{
    // Saving goes through the data source rather than the map manager. Without a source nothing is
    // saved, though the command's post still follows.
    if (TZrodloDanych* zrodlo = w.GetZrodloDanych())
        zrodlo->ZapiszTrwaleZmiany(true);
}

void TMainForm::A_EdytujAtrybutyExecute()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    // The selection must not be empty, as Get(0) is read below. That test comes after the
    // unreadable-map one, so the error box appears even with nothing selected.
    if (!MoznaWykonac("A_EdytujAtrybuty") || !managerMapy_ || !warstwa || !warstwa->PobierzWarstweGIS() ||
        OdmowNieodczytanejMapie(warstwa) || managerMapy_->Zaznaczenie.GetCount() == 0)
        return;
    if (managerMapy_->WarstwaZajeta(warstwa)) {
        QApplication::beep();
        return;
    }
    TFEdycjaDanych edytor(this);
    edytor.Warstwa = warstwa;
    // Only the first entry of the selection is edited: with three objects selected, the other two
    // are left alone.
    edytor.Uid = managerMapy_->Zaznaczenie.Get(0);
    edytor.NowyObiekt = false;
    if (edytor.exec() == mrOk)
        Wyslij(posty::KoniecEdycji);
    else
        // A refused change may have left edits pending, or ended them: the
        // ribbon shows what the layer holds.
        OdswiezKontekst();
}

// ---- layers

TOtoczenieKreatoraWarstwy TMainForm::OtoczenieKreatoraWarstwy()
{
    // The callbacks capture this window and dereference the map manager, the switcher and the tree
    // untested, so all three must exist before a wizard is started and for as long as it can call
    // back.
    TOtoczenieKreatoraWarstwy otoczenie;
    otoczenie.Rodzic = this;
    otoczenie.ZaladujWarstwe = [this](TWarstwaCollectionItem& w) { managerMapy_->ZaladujWarstwe(&w, true); };
    otoczenie.UstawAktualnaWarstwe = [this](TWarstwaCollectionItem& w) {
        // Ribbon mode, ribbon functions and the tree's current layer are set together; leaving one
        // out would let the ribbon and AktualnaWarstwa() disagree about the layer.
        switcher_->UstawTryb(zoWarstwa);
        switcher_->PokazFunkcje(&w);
        drzewo_->UstawAktualnaWarstwe(&w);
    };
    otoczenie.OdswiezMalaMape = [this] { managerMapy_->OdswiezMalaMape(false); };
    otoczenie.Wyslij = bus_->Wysylanie();
    otoczenie.PokazModalnie = FabrykaOkien().PokazKreatorZrodlaDanych;
    // If the visualisation action is unavailable this answers false without opening the second
    // wizard, just as for a cancelled one.
    otoczenie.PokazKreatorWizualizacji = [this](TWarstwaCollectionItem& w) {
        return MoznaWykonac("A_Wizualizacja") && PokazKreatorWizualizacji(w);
    };
    return otoczenie;
}

// Everything that refers to the layer is detached while the layer still exists, and the layer
// itself is deleted last. Rankings and zone outlines are found by its name, so they have to go
// first.
void TMainForm::A_UsunWarstweExecute()
{
    TRaportCollectionItem* raport = AktualnyRaport();
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!MoznaWykonac("A_UsunWarstwe") || !raport || !warstwa || !managerMapy_)
        return;
    // Declining leaves the report untouched; no change comes before this question.
    if (!ZadajPytanieZTytulem("Czy na pewno chcesz usunąć warstwę \"" + warstwa->GetNazwa() + "\" ?", "Pytanie"))
        return;
    // A ranking scores one layer: without the layer it has nothing to rank.
    raport->GetRankingi()->UsunRankingiWarstwy(warstwa->GetNazwa());
    OdswiezMenuRankingow();
    raport->GetStrefyDojazdu()->UsunObrysyWarstwy(warstwa->GetNazwa());
    // The map and the data window let go of the layer while the pointer is still valid.
    managerMapy_->WyladujWarstwe(warstwa);
    if (oknoDanych_)
        oknoDanych_->ZapomnijWarstwe(warstwa);
    // Moves the tree from the layer to its report, so that AktualnaWarstwa() does not return a
    // deleted layer to the receivers of the post below.
    drzewo_->UstawAktualnyRaport(raport);
    // The index is read only now, at the moment of deletion. The pointer must not be used after
    // this line.
    raport->GetWarstwy()->Delete(warstwa->GetIndex());
    Wyslij(posty::ZmianaDokumentu);
    OdswiezMenuStref();
}

void TMainForm::A_PrzesunBlizejWarstweExecute()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!MoznaWykonac("A_PrzesunBlizejWarstwe") || !warstwa || !managerMapy_)
        return;
    // Direction 0 here and 1 in A_PrzesunDalejWarstweExecute are the only difference in how the
    // two commands move a layer.
    managerMapy_->PrzesunWarstwe(warstwa, 0);
    Wyslij(posty::KolejnoscWarstw);
}

void TMainForm::A_PrzesunDalejWarstweExecute()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!MoznaWykonac("A_PrzesunDalejWarstwe") || !warstwa || !managerMapy_)
        return;
    managerMapy_->PrzesunWarstwe(warstwa, 1);
    Wyslij(posty::KolejnoscWarstw);
}

void TMainForm::A_WizualizacjaExecute()
{
    if (MoznaWykonac("A_Wizualizacja"))
        PokazKreatorWizualizacji();
}

bool TMainForm::PokazKreatorWizualizacji()
{
    // The public entry for the current layer: it makes the refusals, then hands over to the
    // overload taking a layer, which the data-source wizard's callback calls directly.
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!warstwa || OdmowNieodczytanejMapie(warstwa))
        return false;
    // A layer whose data were refused is told so, and its visualisation can
    // still be set: the reload after the wizard reads the file again.
    OdmowWarstwieBezDanych(warstwa);
    return PokazKreatorWizualizacji(*warstwa);
}

bool TMainForm::PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa)
{
    // The leading :: picks the free function; without it the name would resolve to this class's
    // own overloads. That function prepares the copy and calls the lambda only to show the window.
    return ::PokazKreatorWizualizacji(
        warstwa, bus_->Wysylanie(),
        [this](TWarstwaCollectionItem& kopia, TWarstwaCollectionItem& dane, bool& brakWizualizacji) {
            std::unique_ptr<TOknoKreatoraWizualizacji> kreator = FabrykaOkien().KreatorWizualizacji(this);
            kreator->Kopia = &kopia;
            kreator->Warstwa = &dane;
            const int wynik = kreator->ShowModal();
            // Read before returning, because the window is destroyed when the lambda ends.
            brakWizualizacji = kreator->BezWizualizacji();
            return wynik;
        });
}

void TMainForm::A_KasujWizualizacjeExecute()
{
    // The one layer command that runs without asking its action.
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!warstwa || OdmowNieodczytanejMapie(warstwa))
        return;
    TZmianaKursora kursor;
    // Pending edits are offered for saving before the reload further down.
    warstwa->ZapiszZmianyPoPytaniu();
    warstwa->GetFormaWizualizacji()->PrzywrocDomyslneParametry();
    warstwa->GetFormaWizualizacji()->UstawDomyslne();
    // Reloaded only after the defaults are in place, so that the layer is built from them and not
    // from the old visualisation.
    warstwa->Przeladuj();
    Wyslij(posty::ZmianaDokumentu);
}

// ---- windows

void TMainForm::A_PokazOknoDanychExecute(bool pokaz)
{
    if (!pokaz) {
        // Hiding keeps the window object, so checking the action again shows the same window.
        if (oknoDanych_ && oknoDanych_->Okno())
            oknoDanych_->Okno()->hide();
        return;
    }
    // A layer whose map or data file could not be read has no rows to
    // show: the window stays closed rather than open empty.
    if (OdmowWarstwieBezDanych(AktualnaWarstwa())) {
        // Unchecking would emit toggled and call this method again with false; the blocker
        // prevents that.
        const QSignalBlocker blokada(Akcja("A_PokazOknoDanych"));
        Akcja("A_PokazOknoDanych")->setChecked(false);
        return;
    }
    if (!oknoDanych_) {
        // Made on the first check and kept. The factory may return none, in which case the action
        // is unchecked again and no receiver is set.
        oknoDanych_ = FabrykaOkien().OknoDanych(*this);
        if (!oknoDanych_) {
            const QSignalBlocker blokada(Akcja("A_PokazOknoDanych"));
            Akcja("A_PokazOknoDanych")->setChecked(false);
            return;
        }
        // Set once, after the window exists. The lambda dereferences oknoDanych_ at each message,
        // so the receiver must not outlive the window.
        bus_->OdbiorcaOknaDanych = [this](std::uint8_t kod) { oknoDanych_->OdbierzKomunikat(kod); };
    }
    if (QWidget* okno = oknoDanych_->Okno())
        okno->show();
    Wyslij(posty::OknoDanych);
}

// ---- the report's view settings, the layer's name and hint fields

void TMainForm::dxBarColorCombo_KolorTlaCloseUp() { UstawKolorRaportu(&TRaportCollectionItem::KolorTla); }

void TMainForm::dxBarColorCombo_KolorZaznaczeniaCloseUp()
{
    UstawKolorRaportu(&TRaportCollectionItem::KolorZaznaczenia);
}

// The member pointer chooses which colour of the report is written, so both combos share one body.
// The picker panel is made on first use and is null before that. Closing the drop-down writes
// whatever colour the panel then holds.
void TMainForm::UstawKolorRaportu(std::uint32_t TRaportCollectionItem::*kolor)
{
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!raport || !panelKoloru_)
        return;
    raport->*kolor = panelKoloru_->WybranyKolor();
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_GruboscZaznaczeniaChange()
{
    TRaportCollectionItem* raport = AktualnyRaport();
    RibbonItem* i = kontrolki::Element(*ribbon_, "dxBarSpinEdit_GruboscZaznaczenia");
    if (!raport || !i || !i->SpinBox())
        return;
    // The cast drops any fraction: 2.7 is stored as 2.
    raport->GruboscZaznaczenia = static_cast<int32_t>(i->SpinBox()->value());
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarEdit_WarstwaNazwaChange(const QString& tekst)
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    const std::string nazwa = tekst.toStdString();
    // Runs at every keystroke; text equal to the present name causes no post.
    if (!warstwa || nazwa == warstwa->GetNazwa())
        return;
    warstwa->SetNazwa(nazwa);
    Wyslij(posty::Nazwa);
}

void TMainForm::cxBarEditItem_PodpowiedziClickCheck(int wiersz)
{
    RibbonItem* i = kontrolki::Element(*ribbon_, "cxBarEditItem_Podpowiedzi");
    QListWidget* lista = i ? i->CheckListWidget() : nullptr;
    // Only row 0 acts on the others. Ticking it in a list of four sets rows 1 to 3, while
    // unticking row 2 leaves row 0 as it was.
    if (!lista || wiersz != 0 || lista->count() == 0)
        return;
    // The first entry stands for all: the others follow it.
    const Qt::CheckState stan = lista->item(0)->checkState();
    // Each setCheckState() below would emit itemChanged and come back here; the blocker keeps the
    // loop to a single pass.
    const QSignalBlocker blokada(lista);
    for (int r = 1; r < lista->count(); ++r)
        lista->item(r)->setCheckState(stan);
    lista->viewport()->update();
}

void TMainForm::cxBarEditItem_PodpowiedziCloseUp()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    RibbonItem* i = kontrolki::Element(*ribbon_, "cxBarEditItem_Podpowiedzi");
    QListWidget* lista = i ? i->CheckListWidget() : nullptr;
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    // A source is looked up only through a layer, so a non-null source also proves the layer
    // non-null for the lines below.
    if (!lista || !zrodlo)
        return;
    // Rebuilt from scratch: it ends up true if at least one field shows in the hint, including a
    // field whose list entry no longer matched.
    warstwa->MaPolaPodpowiedzi = false;
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    // Entry 0 stands for all, so field p belongs to entry p + 1. With three fields and four
    // entries, field 2 reads entry 3; a fourth field would find no entry and keep its setting.
    for (int p = 0; p < pola->Count(); ++p) {
        TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(p);
        // The list was filled from the fields by their aliases; an entry
        // that no longer names its field (the fields changed meanwhile)
        // leaves that field as it was.
        QListWidgetItem* wpis = p + 1 < lista->count() ? lista->item(p + 1) : nullptr;
        if (wpis && wpis->text() == QString::fromStdString(pole->GetAlias()))
            pole->SetWyswietlajWPodpowiedzi(wpis->checkState() == Qt::Checked);
        if (pole->GetWyswietlajWPodpowiedzi())
            warstwa->MaPolaPodpowiedzi = true;
    }
}

// Stores nothing itself; it climbs from the check box through its parents to the nearest menu.
void TMainForm::cxBarEditItem_SymbolWypelnijObrazkiemChange()
{
    // The choice takes effect at once: the drop-down that holds it closes.
    if (RibbonItem* i = kontrolki::Element(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem"); i && i->CheckBox())
        for (QWidget* w = i->CheckBox()->parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                // Only the nearest enclosing menu is closed from here, and the search stops there.
                menu->close();
                break;
            }
}
