/*
 * Decides which ribbon tabs, groups and controls are visible for the current selection mode.
 * UstawTryb stores the mode and PokazFunkcje applies it: the mode is reduced to a column, the
 * layer's features are read when that column needs them, and ZastosujZakladki sets the tabs and
 * their contents. UkryjPusteGrupy comes last, because it judges the visibility that the rules have
 * left. Controls, groups and tabs are found by name through caches, and a missing one is logged
 * and skipped. Some rules leave controls untouched, so their state can carry over from the
 * previous mode.
 */
#include "shell/ribbon_switcher.h"

#include "shell/ribbon.h"
#include "ui_base/shell_log.h"

#include <QAction>

#include <string>

namespace {

// The five object operations of the editor tab and its three polygon inserts.
constexpr std::string_view kOperacjeObiektow[] = {"A_PodzielObiekt", "A_PolaczObiekty", "A_PrzytnijObiekty",
                                                  "A_CzescWspolna", "A_RoznicaSymetryczna"};
constexpr std::string_view kWstawianieWielokatow[] = {"A_WstawProstokat", "A_WstawKolo", "A_WstawWielokat"};

// Whether the active tab is the given one, kept over hiding it and showing
// it again within one switch.
class AktywnaZakladka {
public:
    // The answer has to be taken here, before the tab is hidden, because the ribbon may have
    // another active tab afterwards. A null tab counts as not active, so Przywroc then does
    // nothing.
    AktywnaZakladka(Ribbon& ribbon, RibbonTab* tab)
        : ribbon_(ribbon), tab_(tab), aktywna_(tab && ribbon.ActiveTab() == tab)
    {
    }
    void Przywroc()
    {
        if (aktywna_)
            ribbon_.SetActiveTab(tab_);
    }

private:
    Ribbon& ribbon_;
    RibbonTab* tab_;
    bool aktywna_;
};

} // namespace

// Either function may be empty: without akcja, names are looked up on the ribbon alone, and
// without czytajWarstwe the modes that need a layer run on default features.
TManagerFunkcji::TManagerFunkcji(Ribbon& ribbon, TSzukajAkcji akcja, TCzytajWarstwe czytajWarstwe)
    : ribbon_(ribbon), akcja_(std::move(akcja)), czytajWarstwe_(std::move(czytajWarstwe))
{
}

TManagerFunkcji::Kolumna TManagerFunkcji::KolumnaTrybu(t_ZaznaczaneObiekty tryb)
{
    switch (tryb) {
    case zoRaport: return Kolumna::Raport;
    case zoWarstwa: return Kolumna::Warstwa;
    case zoPodwarstwa: return Kolumna::Podwarstwa;
    // The three map modes share one column; where they differ, RegulaE looks at tryb_ itself.
    case zoObiektMapyBrak:
    case zoObiektMapyJeden:
    case zoObiektMapyWiele: return Kolumna::ObiektyMapy;
    case zoObiektMapyEdycja: return Kolumna::Edycja;
    case zoBrak:
    case zoObiektMapy: break;
    }
    return Kolumna::Brak;
}

// Records the mode without touching the ribbon, which changes at the next PokazFunkcje. Valid
// values run from 0 to kLiczbaTrybow - 1; one outside is logged and leaves both the mode and the
// object as they were.
void TManagerFunkcji::UstawTryb(int tryb)
{
    if (tryb < 0 || tryb >= kLiczbaTrybow) {
        ZapiszBladPowloki("Przełącznik funkcji: tryb " + std::to_string(tryb) + " spoza tablicy trybów (0.." +
                          std::to_string(kLiczbaTrybow - 1) + "); pozostaje tryb " + std::to_string(int(tryb_)));
        return;
    }
    if (tryb == tryb_)
        return;
    tryb_ = static_cast<t_ZaznaczaneObiekty>(tryb);
    // The stored object was given for the previous mode. Setting the same mode again returns
    // earlier and keeps it.
    aktualnyObiekt_ = nullptr;
}

void TManagerFunkcji::Brakuje(std::string_view nazwa, const char* rodzaj)
{
    ZapiszBladPowloki(std::string("Przełącznik funkcji: brak ") + rodzaj + " \"" + std::string(nazwa) +
                      "\" na wstążce; pomijana");
}

// Asks for a command first and then for a ribbon item of that name, so that controls which are not
// commands, such as the combo boxes, can be switched through their action too.
QAction* TManagerFunkcji::Akcja(std::string_view nazwa)
{
    if (const auto it = akcje_.find(nazwa); it != akcje_.end())
        return it->second;
    const QString q = QString::fromUtf8(nazwa.data(), qsizetype(nazwa.size()));
    QAction* a = akcja_ ? akcja_(q) : nullptr;
    if (!a)
        if (RibbonItem* item = ribbon_.FindItem(q))
            a = item->Action();
    if (!a)
        Brakuje(nazwa, "elementu");
    // A null is cached as well: a missing name is logged when it is first looked up, and later
    // calls find the null here without searching again.
    akcje_.emplace(nazwa, a);
    return a;
}

// Caches like Akcja, nulls included, but looks on the ribbon only.
RibbonGroup* TManagerFunkcji::Grupa(std::string_view nazwa)
{
    if (const auto it = grupy_.find(nazwa); it != grupy_.end())
        return it->second;
    RibbonGroup* g = ribbon_.FindGroup(QString::fromUtf8(nazwa.data(), qsizetype(nazwa.size())));
    if (!g)
        Brakuje(nazwa, "grupy");
    grupy_.emplace(nazwa, g);
    return g;
}

RibbonTab* TManagerFunkcji::Zakladka(std::string_view nazwa)
{
    if (const auto it = zakladki_.find(nazwa); it != zakladki_.end())
        return it->second;
    RibbonTab* t = ribbon_.FindTab(QString::fromUtf8(nazwa.data(), qsizetype(nazwa.size())));
    if (!t)
        Brakuje(nazwa, "zakładki");
    zakladki_.emplace(nazwa, t);
    return t;
}

// Visibility belongs to the QAction, so hiding it here removes it from every menu and toolbar that
// shows the same action.
void TManagerFunkcji::Pokaz(std::string_view nazwa, bool widoczny)
{
    // QAction writes Visible only when it differs.
    if (QAction* a = Akcja(nazwa))
        a->setVisible(widoczny);
}

void TManagerFunkcji::PokazGrupe(std::string_view nazwa, bool widoczna)
{
    if (RibbonGroup* g = Grupa(nazwa))
        g->SetShown(widoczna);
}

void TManagerFunkcji::PokazZakladke(std::string_view nazwa, bool widoczna)
{
    if (RibbonTab* t = Zakladka(nazwa))
        t->SetShown(widoczna);
}

// Applies the mode stored by UstawTryb, so that has to be called first. Calling this again in the
// same mode rereads the layer and repeats the rules, which is how a change of object within one
// mode reaches the ribbon.
void TManagerFunkcji::PokazFunkcje(TPersistent* obiekt)
{
    // Held until the method returns, so it spans the rules, the module buttons and the final
    // hiding of empty groups.
    Ribbon::RedrawLock lock(ribbon_);
    aktualnyObiekt_ = obiekt;
    const Kolumna k = KolumnaTrybu(tryb_);

    TCechyWarstwy cechy;
    // The Raport and Brak columns use no layer features, so a missing layer is no error there. In
    // the others a failed read is logged, cechy keeps its defaults and the switch still runs to
    // the end.
    if (k != Kolumna::Raport && k != Kolumna::Brak) {
        std::optional<TCechyWarstwy> odczytane = czytajWarstwe_ ? czytajWarstwe_(obiekt, tryb_) : std::nullopt;
        if (odczytane)
            cechy = *odczytane;
        else
            ZapiszBladPowloki("Przełącznik funkcji: tryb " + std::to_string(int(tryb_)) +
                              " bez warstwy; stosowany jak dla warstwy bez mapy");
    }

    ZastosujZakladki(k, cechy);
    // Called after the tab rules and before UkryjPusteGrupy, so that buttons it shows or hides
    // count when empty groups are looked for.
    if (przyciskiModulow_)
        przyciskiModulow_(tryb_);
    // The help tab is the same in every mode.
    PokazZakladke("RibbonTab_Pomoc", true);
    Pokaz("A_Pomoc", true);
    Pokaz("A_OProgramie", true);
    Pokaz("A_Opcje", false);
    Pokaz("A_ZarzadzanieDodatkami", false);
    UkryjPusteGrupy(ribbon_);
}

// Sets every tab except help, each followed by its contents. Edycja, for example, shows the view,
// field, windows and editor tabs and hides the other four, while Brak leaves just the report tab.
void TManagerFunkcji::ZastosujZakladki(Kolumna k, const TCechyWarstwy& cechy)
{
    using enum Kolumna;
    const bool brak = k == Brak;
    const bool edycja = k == Edycja;

    PokazZakladke("RibbonTab_Raport", !edycja);
    ZawartoscRaport(k);
    PokazZakladke("RibbonTab_Widok", !brak);
    ZawartoscWidok(k);
    PokazZakladke("RibbonTab_Warstwa", !brak && !edycja);
    ZawartoscWarstwa(k, cechy);
    PokazZakladke("RibbonTab_Podwarstwa", k == Podwarstwa);
    ZawartoscPodwarstwa(k);
    PokazZakladke("RibbonTab_Pole", !brak && k != Raport);
    ZawartoscPole(k, cechy);
    PokazZakladke("RibbonTab_Okna", !brak);
    ZawartoscOkna(k);
    // In these two columns the editor tab depends on the layer, so RegulaE sets both the tab and
    // its contents. Elsewhere the tab is shown only while editing.
    if (k == Warstwa || k == ObiektyMapy)
        RegulaE(cechy);
    else
        PokazZakladke("RibbonTab_Edytor", edycja);
    ZawartoscEdytor(k);
    PokazZakladke("dxRibbonTab_Analiza", !brak && !edycja);
    ZawartoscAnaliza(k);
}

// ObiektyMapy and Edycja match neither branch, so the report controls keep the state given by the
// last mode that set them.
void TManagerFunkcji::ZawartoscRaport(Kolumna k)
{
    if (k == Kolumna::Raport || k == Kolumna::Warstwa || k == Kolumna::Podwarstwa) {
        for (std::string_view n : {"A_RaportNowy", "A_RaportOtworz", "A_RaportZapisz", "A_RaportZapiszJako",
                                   "A_RaportZapiszZDanymi", "A_RaportZamknij", "dxBarEdit_RaportNazwa"})
            Pokaz(n, true);
        PokazGrupe("dxBarManager_Wynik", true);
        Pokaz("A_RaportExportDoJPG", true);
        Pokaz("A_RaportDrukuj", true);
    } else if (k == Kolumna::Brak) {
        PokazGrupe("dxBarManager_Wynik", false);
        for (std::string_view n : {"dxBarEdit_RaportNazwa", "A_RaportZamknij", "A_RaportZapiszZDanymi",
                                   "A_RaportZapiszJako", "A_RaportZapisz"})
            Pokaz(n, false);
        Pokaz("A_RaportOtworz", true);
        Pokaz("A_RaportNowy", true);
    }
}

void TManagerFunkcji::ZawartoscWidok(Kolumna k)
{
    if (k == Kolumna::Brak)
        return;
    // With a report selected the selection group is hidden and its tools are left alone; the other
    // columns that get here show both.
    const bool zaznaczanie = k != Kolumna::Raport;
    PokazGrupe("dxBarManager_Zaznaczanie", zaznaczanie);
    if (zaznaczanie)
        for (std::string_view n : {"A_Zaznaczanie", "A_ZaznaczanieProstokatem", "A_ZaznaczanieKolem",
                                   "A_ZaznaczenieWielokatem", "A_Odznacz"})
            Pokaz(n, true);
    PokazGrupe("dxBarManager_Przesuwanie", true);
    Pokaz("A_Przesuwanie", true);
    PokazGrupe("dxBarManager_Powiekszenie", true);
    for (std::string_view n : {"A_Powieksz", "A_PowiekszPlus", "A_PowiekszMinus", "A_PowiekszFull"})
        Pokaz(n, true);
    PokazGrupe("dxBarManager1Bar_Kolory", true);
    for (std::string_view n :
         {"dxBarColorCombo_KolorTla", "dxBarColorCombo_KolorZaznaczenia", "dxBarSpinEdit_GruboscZaznaczenia"})
        Pokaz(n, true);
}

// For ObiektyMapy the tab is shown but nothing is set here, so its controls stay as the last mode
// left them. Changing a rule for the layer column therefore also changes what is seen after moving
// on to map objects.
void TManagerFunkcji::ZawartoscWarstwa(Kolumna k, const TCechyWarstwy& cechy)
{
    if (k == Kolumna::Warstwa) {
        RegulaW(cechy);
    } else if (k == Kolumna::Raport || k == Kolumna::Podwarstwa) {
        for (std::string_view n : {"dxBarManager_Grupowanie", "dxBarManager_Etykiety", "dxBarManager_Wlasciwosci"})
            PokazGrupe(n, false);
        for (std::string_view n : {"A_PrzesunDalejWarstwe", "A_PrzesunBlizejWarstwe", "A_Wizualizacja",
                                   "A_KasujWizualizacje", "A_EdytujWarstwe", "A_UsunWarstwe"})
            Pokaz(n, false);
        // Adding a layer needs no selected layer, unlike the commands hidden above.
        Pokaz("A_DodajWarstwe", true);
    }
}

void TManagerFunkcji::ZawartoscPodwarstwa(Kolumna k)
{
    if (k != Kolumna::Podwarstwa)
        return;
    PokazGrupe("dxBarManager_Podwarstwa", false);
    PokazGrupe("dxBarManager_Ustawienia", true);
    Pokaz("dxBarColorCombo_PodwarstwaKolor", true);
}

// Once a layer is involved, the import depends on its source: shown for a database, hidden for the
// rest.
void TManagerFunkcji::ZawartoscPole(Kolumna k, const TCechyWarstwy& cechy)
{
    // With a report selected the action is shown although its tab is not.
    if (k == Kolumna::Raport)
        Pokaz("A_ImportPol", true);
    else if (k == Kolumna::Brak)
        Pokaz("A_ImportPol", false);
    else
        Pokaz("A_ImportPol", cechy.zrodloBazaDanych);
}

void TManagerFunkcji::ZawartoscOkna(Kolumna k)
{
    if (k == Kolumna::Brak)
        return;
    Pokaz("A_PokazFiltr", false);
    for (std::string_view n : {"A_PokazLegende", "A_PokazOknoDanych", "A_PokazDrzewo", "A_PokazMinimape"})
        Pokaz(n, true);
}

// Acts for Edycja only; for the layer and map columns RegulaE has already set the contents. The
// two rules set several controls the opposite way, such as A_ZakonczEdycje and A_EdytujObiekt, so
// both must state them outright instead of relying on what was there.
void TManagerFunkcji::ZawartoscEdytor(Kolumna k)
{
    if (k != Kolumna::Edycja)
        return;
    PokazGrupe("dxBarManager_Edycja", true);
    Pokaz("A_EdytujObiekt", false);
    Pokaz("A_ZakonczEdycje", true);
    Pokaz("A_UsunObiekt", false);
    for (std::string_view n : kOperacjeObiektow)
        Pokaz(n, false);
    PokazGrupe("dxBarManager_Atrybuty", true);
    Pokaz("A_EdytujAtrybuty", true);
    PokazGrupe("dxBarManager_NowyObiekt", false);
    PokazGrupe("dxBarManager_OperacjeObiekt", true);
    Pokaz("A_Przywroc", true);
    Pokaz("A_Cofnij", true);
    Pokaz("A_CofnijWszystko", true);
    Pokaz("A_ZapiszZmiany", true);
}

void TManagerFunkcji::ZawartoscAnaliza(Kolumna k)
{
    if (k == Kolumna::Brak || k == Kolumna::Edycja)
        return;
    // Both groups are shown anew on each switch, because UkryjPusteGrupy may have hidden them in
    // an earlier one.
    PokazGrupe("dxBarManager_Analiza_Ranking", true);
    PokazGrupe("dxBarManager_Analiza_Strefa", true);
}

// The layer tab for the layer selected in the report tree.
void TManagerFunkcji::RegulaW(const TCechyWarstwy& cechy)
{
    for (std::string_view n :
         {"A_DodajWarstwe", "A_EdytujWarstwe", "A_UsunWarstwe", "A_Wizualizacja", "A_KasujWizualizacje",
          "A_PrzesunBlizejWarstwe", "A_PrzesunDalejWarstwe", "dxBarEdit_WarstwaNazwa"})
        Pokaz(n, true);
    PokazGrupe("dxBarManager_Wlasciwosci", true);

    if (!cechy.maWizualizacje && !cechy.zrodloMapa) {
        // No shapes of its own on the map: nothing to style or label.
        for (std::string_view n :
             {"dxBSI_Symbol", "dxBSI_Wypenienie", "dxBSI_Linia", "dxBSI_Obramowanie", "dxBSI_Widocznosc"})
            Pokaz(n, false);
        PokazGrupe("dxBarManager_Etykiety", false);
        PokazGrupe("dxBarManager_Grupowanie", false);
        return;
    }
    // At most one of the three menus stays visible: a layer with points and polygons ends with
    // dxBSI_Wypenienie, and one that also has lines ends with dxBSI_Linia. Without a GIS layer all
    // three keep their earlier state.
    if (cechy.maWarstweGIS) {
        Pokaz("dxBSI_Wypenienie", false);
        Pokaz("dxBSI_Linia", false);
        Pokaz("dxBSI_Symbol", false);
        // A later kind of shape overrides an earlier one.
        if (cechy.punkty)
            UstawMenuZnacznika(cechy);
        if (cechy.poligony)
            UstawMenuWypelnienia(cechy);
        if (cechy.linie) {
            Pokaz("dxBSI_Symbol", false);
            Pokaz("dxBSI_Wypenienie", false);
            Pokaz("dxBSI_Linia", true);
        }
    }
    // Shown again here because the branch for a layer without shapes may have hidden them for the
    // layer selected before.
    Pokaz("dxBSI_Obramowanie", true);
    Pokaz("dxBSI_Widocznosc", true);
    PokazGrupe("dxBarManager_Etykiety", true);
    for (std::string_view n :
         {"dxBarCombo_Etykieta", "dxBSI_EtykietaUstawienia", "dxBSI_EtykietaCzcionka", "dxBSI_EtykietaObramowanie"})
        Pokaz(n, true);
    PokazGrupe("dxBarManager_Grupowanie", true);
    Pokaz("cBEI_WarstwaGrupowaniePolaGrupujace", true);
    Pokaz("cBEI_WarstwaGrupowaniePolaOpisu", true);
}

// The editor tab in the layer mode and the map modes without editing.
void TManagerFunkcji::RegulaE(const TCechyWarstwy& cechy)
{
    RibbonTab* edytor = Zakladka("RibbonTab_Edytor");
    AktywnaZakladka aktywna(ribbon_, edytor);
    // Hidden first, so that the early returns below leave the tab hidden.
    PokazZakladke("RibbonTab_Edytor", false);
    if (!cechy.maWarstweGIS)
        return;
    const bool warstwa = tryb_ == zoWarstwa;
    // Without shapes of its own the layer loses the tab in the map modes. In the layer mode its
    // four groups are hidden and the tab is shown at the end; UkryjPusteGrupy then hides it if no
    // group in it is left.
    if (!cechy.maWizualizacje && !cechy.zrodloMapa) {
        if (!warstwa)
            return;
        for (std::string_view n :
             {"dxBarManager_Edycja", "dxBarManager_Atrybuty", "dxBarManager_NowyObiekt", "dxBarManager_OperacjeObiekt"})
            PokazGrupe(n, false);
    } else {
        // What depends on the kind of shape is switched off first, so the branches below only
        // switch on what fits and nothing remains from the previous layer.
        for (std::string_view n : kOperacjeObiektow)
            Pokaz(n, false);
        for (std::string_view n : kWstawianieWielokatow)
            Pokaz(n, false);
        Pokaz("A_WstawPunkt", false);
        PokazGrupe("dxBarManager_Edycja", true);
        PokazGrupe("dxBarManager_Atrybuty", true);
        PokazGrupe("dxBarManager_NowyObiekt", true);
        PokazGrupe("dxBarManager_OperacjeObiekt", false);
        for (std::string_view n : {"A_EdytujObiekt", "A_EdytujAtrybuty", "A_CofnijWszystko", "A_ZapiszZmiany"})
            Pokaz(n, true);
        Pokaz("A_ZakonczEdycje", false);
        // Deleting needs a selected object, so the command is hidden in the layer mode and when no
        // object is selected.
        Pokaz("A_UsunObiekt", tryb_ == zoObiektMapyJeden || tryb_ == zoObiektMapyWiele);

        // Take a layer with polygons and points: here the three polygon inserts are shown and
        // A_WstawPunkt stays hidden. In the map modes the two kinds are tested separately, so all
        // four inserts are shown.
        if (warstwa) {
            // The first kind of shape found decides what may be inserted.
            if (cechy.poligony) {
                PokazGrupe("dxBarManager_NowyObiekt", true);
                for (std::string_view n : kOperacjeObiektow)
                    Pokaz(n, true);
                for (std::string_view n : kWstawianieWielokatow)
                    Pokaz(n, true);
            } else if (cechy.punkty) {
                PokazGrupe("dxBarManager_NowyObiekt", true);
                Pokaz("A_WstawPunkt", true);
            } else {
                PokazGrupe("dxBarManager_NowyObiekt", false);
            }
        } else {
            // With neither polygons nor points the group remains shown while its inserts are
            // hidden; UkryjPusteGrupy removes it if nothing else in it is visible.
            if (cechy.poligony) {
                for (std::string_view n : kOperacjeObiektow)
                    Pokaz(n, true);
                for (std::string_view n : kWstawianieWielokatow)
                    Pokaz(n, true);
            }
            if (cechy.punkty)
                Pokaz("A_WstawPunkt", true);
        }
    }
    PokazZakladke("RibbonTab_Edytor", true);
    // Has to follow the line that shows the tab. The early returns skip it, since the tab stays
    // hidden there.
    aktywna.Przywroc();
}

// Shared by the marker and fill menus, with the same test by which they hide the symbol colour.
void TManagerFunkcji::RegulaObrazka(const TCechyWarstwy& cechy)
{
    Pokaz("cxBarEditItem_SymbolWypelnijObrazkiem", cechy.symbolObrazka || cechy.maBitmape);
}

// There are three cases. A picture hides rotation, character gallery, fill and colour; a font
// symbol gets colour, gallery and rotation; a plain symbol gets colour and fill. A picture wins
// when the font flag is set as well.
void TManagerFunkcji::UstawMenuZnacznika(const TCechyWarstwy& cechy)
{
    for (std::string_view n :
         {"dxBSI_Symbol", "dxBarSeparatorSymbolOgolne", "dxBarSeparatorSymbolSymbol", "dxBarSeparatorSymbolObrazek",
          "dxBarSeparatorSymbolCzcionka", "dxBarSpinEdit_SymbolWielkosc", "dxBarImageCombo_SymbolSymbol",
          "cxBarEditItem_SymbolObrazek", "cxBarEditItem_SymbolCzcionka"})
        Pokaz(n, true);
    RegulaObrazka(cechy);
    if (cechy.symbolObrazka || cechy.maBitmape) {
        for (std::string_view n : {"dxBarSpinEdit_SymbolRotacja", "dxRibbonGalleryItem_SymbolZnaki",
                                   "dxBarImageCombo_SymbolWypelnienie", "dxBarColorCombo_SymbolKolor"})
            Pokaz(n, false);
    } else {
        Pokaz("dxBarColorCombo_SymbolKolor", true);
        Pokaz("dxBarImageCombo_SymbolWypelnienie", !cechy.symbolCzcionki);
        Pokaz("dxRibbonGalleryItem_SymbolZnaki", cechy.symbolCzcionki);
        Pokaz("dxBarSpinEdit_SymbolRotacja", cechy.symbolCzcionki);
    }
    Pokaz("dxBSI_Wypenienie", false);
    Pokaz("dxBSI_Linia", false);
}

// Runs after UstawMenuZnacznika when the layer also has points. The two menus share many controls,
// so the shared ones needed here are set anew.
void TManagerFunkcji::UstawMenuWypelnienia(const TCechyWarstwy& cechy)
{
    Pokaz("dxBSI_Symbol", false);
    for (std::string_view n : {"dxBSI_Wypenienie", "dxBarSeparatorSymbolOgolne", "dxBarSeparatorSymbolObrazek",
                               "dxBarSeparatorSymbolCzcionka", "dxBarImageCombo_SymbolWypelnienie",
                               "cxBarEditItem_SymbolObrazek", "cxBarEditItem_SymbolCzcionka"})
        Pokaz(n, true);
    RegulaObrazka(cechy);
    Pokaz("dxBarColorCombo_SymbolKolor", !(cechy.symbolObrazka || cechy.maBitmape));
    // The font flag alone decides here, so unlike in the marker menu a picture does not hide the
    // gallery and rotation.
    Pokaz("dxRibbonGalleryItem_SymbolZnaki", cechy.symbolCzcionki);
    Pokaz("dxBarSpinEdit_SymbolRotacja", cechy.symbolCzcionki);
    Pokaz("dxBarSpinEdit_WypelnienieWielkosc", cechy.maSymbol);
    Pokaz("dxBarSpinEdit_WypelnienieOdstep", cechy.maSymbol);
    Pokaz("dxBSI_Linia", false);
}

// Works in two passes, since a tab can be judged only after its empty groups are gone. It hides
// and never shows, so running it before the rules would have them undo its work.
void TManagerFunkcji::UkryjPusteGrupy(Ribbon& ribbon)
{
    for (RibbonTab* tab : ribbon.Tabs())
        for (RibbonGroup* group : tab->Groups())
            if (group->IsShown() && !group->HasShownItem())
                group->SetShown(false);
    for (RibbonTab* tab : ribbon.Tabs()) {
        if (!tab->IsShown())
            continue;
        // A tab without any groups leaves this false and is hidden too.
        bool anyGroup = false;
        for (const RibbonGroup* group : tab->Groups())
            anyGroup = anyGroup || group->IsShown();
        if (!anyGroup)
            tab->SetShown(false);
    }
}
