/*
 * Builds the main window's ribbon from one flat table. Each row of kUklad is a tab, a group, a
 * control, a sub-menu entry or a sub-menu that shares another's menu, and ZbudujWstazkeGlowna
 * walks the rows in order, hanging each one on the nearest suitable element before it. Commands
 * are looked up by name through a function the caller passes, or through a TListaAkcji in the
 * second overload. Once all elements exist, the builder finds some of them again by name to set
 * spin ranges, line styles, the glyph gallery and the font boxes.
 */
#include "shell/ribbon_layout.h"

#include "shell/ribbon.h"
#include "shell/ribbon_actions.h"
#include "ui_base/shell_log.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QSignalBlocker>

#include <initializer_list>

namespace {

using K = RibbonItemKind;

// One row of the layout: a tab, a group of the last tab, a control of the
// last group, or an entry of the last sub-menu.
enum class Poziom { Zakladka, Grupa, Element, Wpis, WspolneMenu };

// Some fields change meaning with poziom. In a WspolneMenu row akcja names the sub-menu whose menu
// is opened, not a command. The kind is read only for controls and entries, so the LargeButton in
// tab and group rows is just a filler, and linki counts only for entries.
struct Wiersz {
    Poziom poziom;
    K rodzaj;
    const char* nazwa;
    const char* opis;   // nullptr: the command's own caption
    const char* akcja;  // the command the control is bound to; nullptr: none
    unsigned linki = 3; // entries of the shared marker and fill menu: 1 marker, 2 fill, 3 both
};

// Tabs and groups pass no command, so they are never dropped by the command lookup in the builder.
constexpr Wiersz T(const char* nazwa, const char* opis)
{
    return {Poziom::Zakladka, K::LargeButton, nazwa, opis, nullptr};
}
constexpr Wiersz G(const char* nazwa, const char* opis)
{
    return {Poziom::Grupa, K::LargeButton, nazwa, opis, nullptr};
}
// A large button of a command, named after it.
constexpr Wiersz A(const char* akcja) { return {Poziom::Element, K::LargeButton, akcja, nullptr, akcja}; }
// A drop-down button of a command, named after it.
constexpr Wiersz AM(const char* akcja) { return {Poziom::Element, K::DropDownButton, akcja, nullptr, akcja}; }
// For controls whose name differs from their command or that have none. The gallery
// dxRibbonGalleryItem1 is bound to A_RaportDrukuj and is shown and hidden with it;
// dxBarLargeButton_ZakonczProgram names no command, so the ribbon gives it an action of its own.
constexpr Wiersz E(K rodzaj, const char* nazwa, const char* opis, const char* akcja = nullptr)
{
    return {Poziom::Element, rodzaj, nazwa, opis, akcja};
}
// An entry cannot name a command here, so its visibility belongs to an action of its own. By
// default it is offered by both sub-menus of a shared menu; where the menu is not shared, the
// default is right as it stands.
constexpr Wiersz W(K rodzaj, const char* nazwa, const char* opis, unsigned linki = 3)
{
    return {Poziom::Wpis, rodzaj, nazwa, opis, nullptr, linki};
}
// These are bit masks matching the links argument of RibbonItem::AddEntry: bit 0 is the sub-menu
// that owns the menu, bit 1 the one that borrows it. The shared menu holds two entries captioned
// "Wielkość": dxBarSpinEdit_SymbolWielkosc with 1 appears only under dxBSI_Symbol,
// dxBarSpinEdit_WypelnienieWielkosc with 2 only under dxBSI_Wypenienie. The colour entry has 3 and
// appears under both.
constexpr unsigned kZnacznik = 1;
constexpr unsigned kWypelnienie = 2;
// A sub-menu that opens the menu of the sub-menu named.
constexpr Wiersz M(const char* nazwa, const char* opis, const char* menu)
{
    return {Poziom::WspolneMenu, K::SubMenu, nazwa, opis, menu};
}

// Order carries the structure: moving a row can move it to another tab, group or sub-menu, and the
// W rows must follow the sub-menu they belong to. Names must be unique in the whole ribbon,
// because items are found by them later. A command can therefore have only one A or AM row, as
// those use the command's name for the item; a second control for it needs an E row with another
// name.
const Wiersz kUklad[] = {
    T("RibbonTab_Raport", "Raport"),
    G("dxBarManager_Raport", "Raport"),
    A("A_RaportNowy"),
    A("A_RaportOtworz"),
    A("A_RaportZapisz"),
    A("A_RaportZapiszJako"),
    A("A_RaportZapiszZDanymi"),
    A("A_RaportZamknij"),
    E(K::Edit, "dxBarEdit_RaportNazwa", "Nazwa"),
    G("dxBarManager_Wynik", "Wynik"),
    A("A_RaportExportDoJPG"),
    E(K::Gallery, "dxRibbonGalleryItem1", "Drukuj", "A_RaportDrukuj"),
    G("dxBarManager1Bar2", "Zakoncz"),
    E(K::LargeButton, "dxBarLargeButton_ZakonczProgram", "Zakończ program"),

    T("RibbonTab_Widok", "Widok"),
    G("dxBarManager_Powiekszenie", "Powiększenie"),
    A("A_Powieksz"),
    A("A_PowiekszPlus"),
    A("A_PowiekszMinus"),
    A("A_PowiekszFull"),
    G("dxBarManager_Przesuwanie", "Przesuwanie"),
    A("A_Przesuwanie"),
    G("dxBarManager_Zaznaczanie", "Zaznaczanie"),
    A("A_Zaznaczanie"),
    A("A_ZaznaczanieProstokatem"),
    A("A_ZaznaczanieKolem"),
    A("A_ZaznaczenieWielokatem"),
    A("A_Odznacz"),
    G("dxBarManager1Bar_Kolory", "Kolory"),
    E(K::ColorCombo, "dxBarColorCombo_KolorTla", "Kolor tła"),
    E(K::ColorCombo, "dxBarColorCombo_KolorZaznaczenia", "Kolor zaznaczenia"),
    E(K::Spin, "dxBarSpinEdit_GruboscZaznaczenia", "Grubość zaznaczenia"),

    T("RibbonTab_Warstwa", "Warstwa"),
    G("dxBar_WarstwaOgolnie", "Warstwa"),
    A("A_DodajWarstwe"),
    A("A_EdytujWarstwe"),
    A("A_UsunWarstwe"),
    A("A_Wizualizacja"),
    A("A_KasujWizualizacje"),
    A("A_PrzesunBlizejWarstwe"),
    A("A_PrzesunDalejWarstwe"),
    G("dxBarManager_Wlasciwosci", "Właściwości"),
    E(K::Edit, "dxBarEdit_WarstwaNazwa", "Nazwa"),
    E(K::SubMenu, "dxBSI_Symbol", "Znacznik"),
    W(K::Separator, "dxBarSeparatorSymbolOgolne", "Ogólne"),
    W(K::ColorCombo, "dxBarColorCombo_SymbolKolor", "Kolor"),
    W(K::Spin, "dxBarSpinEdit_SymbolWielkosc", "Wielkość", kZnacznik),
    W(K::Separator, "dxBarSeparatorSymbolSymbol", "Symbol", kZnacznik),
    W(K::ImageCombo, "dxBarImageCombo_SymbolSymbol", "Symbol", kZnacznik),
    W(K::ImageCombo, "dxBarImageCombo_SymbolWypelnienie", "Wzór"),
    W(K::Spin, "dxBarSpinEdit_WypelnienieWielkosc", "Wielkość", kWypelnienie),
    W(K::Spin, "dxBarSpinEdit_WypelnienieOdstep", "Odstęp", kWypelnienie),
    W(K::Separator, "dxBarSeparatorSymbolObrazek", "Obrazek"),
    W(K::ButtonEdit, "cxBarEditItem_SymbolObrazek", "Obrazek"),
    W(K::Check, "cxBarEditItem_SymbolWypelnijObrazkiem", "Wypełnij"),
    W(K::Separator, "dxBarSeparatorSymbolCzcionka", "Czcionka"),
    W(K::FontEdit, "cxBarEditItem_SymbolCzcionka", "Czcionka"),
    W(K::Gallery, "dxRibbonGalleryItem_SymbolZnaki", "Znak"),
    W(K::Spin, "dxBarSpinEdit_SymbolRotacja", "Rotacja"),
    M("dxBSI_Wypenienie", "Wypełnienie", "dxBSI_Symbol"),
    E(K::SubMenu, "dxBSI_Linia", "Linia"),
    W(K::ColorCombo, "dxBarColorCombo_LiniaKolor", "Kolor"),
    W(K::ImageCombo, "dxBarImageCombo_LiniaStyl", "Styl"),
    W(K::Spin, "dxBarSpinEdit_LiniaGrubosc", "Grubość"),
    E(K::SubMenu, "dxBSI_Obramowanie", "Obramowanie"),
    W(K::ColorCombo, "dxBarColorCombo_ObramowanieKolor", "Kolor"),
    W(K::ImageCombo, "dxBarImageCombo_ObramowanieStyl", "Styl"),
    W(K::Spin, "dxBarSpinEdit_ObramowanieGrubosc", "Grubość"),
    E(K::SubMenu, "dxBSI_Widocznosc", "Widoczność"),
    W(K::Separator, "dxBarSeparatorWidocznoscWarstwa", "Warstwa"),
    W(K::Spin, "dxBarSpinEdit_WarstwaPrzezroczystosc", "Przezroczystość"),
    W(K::Separator, "dxBarSeparatorWidocznoscKsztalty", "Kształty"),
    W(K::Check, "cxBarEditItem_KsztaltyZawszeWidoczne", "Zawsze widoczne"),
    W(K::Spin, "dxBarSpinEdit_KsztaltyMinPowiekszenie", "Min powiekszenie"),
    W(K::Spin, "dxBarSpinEdit_KsztaltyMaxPowiekszenie", "Max powiekszenie"),
    W(K::Separator, "dxBarSeparatorWidocznoscEtykiety", "Etykiety"),
    W(K::Check, "cxBarEditItem_EtykietyZawszeWidoczne", "Zawsze widoczne"),
    W(K::Spin, "dxBarSpinEdit_EtykietyMinPowiekszenie", "mm"),
    W(K::Spin, "dxBarSpinEdit_EtykietyMaxPowiekszenie", "Max powiększenie"),
    G("dxBarManager_Etykiety", "Etykiety"),
    E(K::Combo, "dxBarCombo_Etykieta", "Etykieta"),
    E(K::SubMenu, "dxBSI_EtykietaUstawienia", "Ustawienia"),
    W(K::ColorCombo, "dxBarColorCombo_EtykietyUstawieniaKolor", "Kolor"),
    W(K::Spin, "dxBarSpinEdit_EtykietyUstawieniaSzerokosc", "Max szerokość"),
    W(K::Spin, "dxBarSpinEdit_EtykietyUstawieniaWysokosc", "Max wysokość"),
    W(K::ImageCombo, "dxBarImageCombo_EtykietyUstawieniaWyrownanie", "Wyrównanie"),
    W(K::DropDownCombo, "CustomdxBarCombo_EtykietyUstawieniaPozycja", "Pozycja względem kształtu"),
    W(K::Check, "cxBarEditItem_EtykietyUstawieniaNakladanie", "Wykluczaj nakładanie"),
    W(K::Check, "cxBarEditItem_EtykietyUstawieniaDuplikacja", "Unikaj powtórzeń"),
    W(K::CheckList, "cxBarEditItem_Podpowiedzi", "Podpowiedzi"),
    E(K::SubMenu, "dxBSI_EtykietaCzcionka", "Czcionka"),
    W(K::FontEdit, "cxBarEditItem_EtykietyCzcionkaCzcionka", "Czcionka"),
    W(K::ColorCombo, "dxBarColorCombo_EtykietyCzcionkaKolor", "Kolor"),
    W(K::Spin, "dxBarSpinEdit_EtykietyCzcionkaRozmiar", "Rozmiar"),
    E(K::SubMenu, "dxBSI_EtykietaObramowanie", "Obramowanie"),
    W(K::ColorCombo, "dxBarColorCombo_EtykietaObramowanieKolor", "Kolor"),
    W(K::ImageCombo, "dxBarImageCombo_EtykietaObramowanieStyl", "Styl"),
    W(K::Spin, "dxBarSpinEdit_EtykietaObramowanieGrubosc", "Grubość"),
    G("dxBarManager_Grupowanie", "Grupowanie"),
    E(K::CheckList, "cBEI_WarstwaGrupowaniePolaGrupujace", "Pola grupujące"),
    E(K::CheckList, "cBEI_WarstwaGrupowaniePolaOpisu", "Pola opisu"),

    T("RibbonTab_Podwarstwa", "Podwarstwa"),
    G("dxBarManager_Podwarstwa", "Podwarstwa"),
    A("A_DodajPodwarstwe"),
    A("A_UsunPodwarstwe"),
    E(K::Edit, "dxBarEdit_PodwarstwaNazwa", "Nazwa"),
    A("A_PrzesunBlizejPodWarstwe"),
    A("A_PrzesunDalejPodWarstwe"),
    G("dxBarManager_Ustawienia", "Ustawienia"),
    E(K::ColorCombo, "dxBarColorCombo_PodwarstwaKolor", "Kolor"),

    T("RibbonTab_Pole", "Pole"),
    G("dxBarManager1Bar_Pola", "Pole"),
    A("A_DodajPole"),
    AM("A_EdytujPole"),
    AM("A_UsunPole"),
    E(K::DropDownButton, "dxBarButton_OdswiezPole", "Odśwież pole"),
    A("A_OdswiezWszytkiePola"),
    A("A_ImportPol"),

    T("RibbonTab_Okna", "Okna"),
    G("dxBarManager_Okna", "Okna"),
    A("A_PokazMinimape"),
    A("A_PokazDrzewo"),
    A("A_PokazOknoDanych"),
    A("A_PokazLegende"),
    A("A_PokazFiltr"),

    T("RibbonTab_Edytor", "Edytor"),
    G("dxBarManager_Edycja", "Edycja"),
    A("A_EdytujObiekt"),
    A("A_ZakonczEdycje"),
    A("A_UsunObiekt"),
    A("A_PodzielObiekt"),
    A("A_PolaczObiekty"),
    A("A_PrzytnijObiekty"),
    A("A_CzescWspolna"),
    A("A_RoznicaSymetryczna"),
    G("dxBarManager_Atrybuty", "Atrybuty"),
    A("A_EdytujAtrybuty"),
    G("dxBarManager_NowyObiekt", "Nowy obiekt"),
    A("A_WstawProstokat"),
    A("A_WstawKolo"),
    A("A_WstawWielokat"),
    A("A_WstawPunkt"),
    G("dxBarManager_OperacjeObiekt", "Operacje na obiekcie"),
    A("A_Cofnij"),
    A("A_Przywroc"),
    G("dxBarManager_OperacjeWarstwa", "Operacje na warstwie"),
    A("A_CofnijWszystko"),
    A("A_ZapiszZmiany"),

    T("dxRibbonTab_Analiza", "Analiza"),
    G("dxBarManager_Analiza_Ranking", "Ranking"),
    A("A_DodajRanking"),
    E(K::DropDownButton, "dxBarButton_ZmienRanking", "Zmień ranking"),
    E(K::DropDownButton, "dxBarButton_UsunRanking", "Usuń ranking"),
    E(K::DropDownButton, "dxBarButton_WyznaczRanking", "Wyznacz ranking"),
    G("dxBarManager_Analiza_Strefa", "Strefa dojazdu"),
    A("A_DodajStrefe"),
    E(K::DropDownButton, "dxBarButton_ZmienStrefe", "Zmień strefę"),
    E(K::DropDownButton, "dxBarButton_UsunStrefe", "Usuń strefę"),
    E(K::DropDownButton, "dxBarButton_WyznaczStrefeWszystkie", "Wyznacz strefę dla wszystkich"),
    E(K::DropDownButton, "dxBarButton_WyznaczStrefeZaznaczone", "Wyznacz strefę dla zaznaczonych"),

    T("RibbonTab_Pomoc", "Pomoc"),
    G("dxBarManager_Pomoc", "Pomoc"),
    A("A_Opcje"),
    A("A_ZarzadzanieDodatkami"),
    A("A_Pomoc"),
    A("A_OProgramie"),
};

// Does nothing when the item is absent or has no spin box, so a misspelt name goes unnoticed. With
// the defaults the spin moves in steps of 1 and shows whole numbers; spins that are not passed
// here keep the settings they were built with.
void UstawZakres(Ribbon& ribbon, const char* nazwa, double min, double max, double krok = 1, int miejsca = 0)
{
    if (RibbonItem* item = ribbon.FindItem(nazwa); item && item->SpinBox()) {
        item->SpinBox()->setRange(min, max);
        item->SpinBox()->setSingleStep(krok);
        item->SpinBox()->setDecimals(miejsca);
    }
}

// Replaces the whole list. The position of a text becomes its index, so the order of pozycje is
// part of the meaning and must not be rearranged for looks.
void UstawPozycje(Ribbon& ribbon, const char* nazwa, std::initializer_list<const char*> pozycje)
{
    if (RibbonItem* item = ribbon.FindItem(nazwa); item && item->ComboBox()) {
        // Clearing and filling change the current index; the blocker keeps those changes from
        // being reported as a user's choice.
        const QSignalBlocker blokada(item->ComboBox());
        item->ComboBox()->clear();
        for (const char* p : pozycje)
            item->ComboBox()->addItem(QString::fromUtf8(p));
        // Adding the first item to an empty combo that is not editable makes it current, so the
        // choice is cleared again and no entry shows until one is loaded.
        item->ComboBox()->setCurrentIndex(-1);
    }
}

} // namespace

// The three pointers below are the state of the walk: the last tab, the last group and the last
// sub-menu. An empty akcja is allowed; rows that need a command are then logged and left out,
// while the others are still built.
void ZbudujWstazkeGlowna(Ribbon& ribbon, const TSzukajAkcji& akcja)
{
    // Holds painting until the function returns, so the settings made after the loop are covered
    // as well.
    Ribbon::RedrawLock lock(ribbon);
    RibbonTab* zakladka = nullptr;
    RibbonGroup* grupa = nullptr;
    RibbonItem* podmenu = nullptr;
    for (const Wiersz& w : kUklad) {
        const QString nazwa = QString::fromUtf8(w.nazwa);
        // An absent caption becomes an empty string, which is what the A and AM rows pass on
        // together with their command.
        const QString opis = w.opis ? QString::fromUtf8(w.opis) : QString();
        QAction* polecenie = nullptr;
        // In a WspolneMenu row akcja holds the name of a sub-menu; looking it up as a command
        // would fail and drop the row.
        if (w.akcja && w.poziom != Poziom::WspolneMenu) {
            polecenie = akcja ? akcja(QString::fromUtf8(w.akcja)) : nullptr;
            // A missing command costs only its own row: the error is logged with both names and
            // the walk goes on. Without this check a null action would reach AddItem, which would
            // give the button an action of its own that no command stands behind.
            if (!polecenie) {
                ZapiszBladPowloki(std::string("Wstążka: element \"") + w.nazwa + "\" wskazuje akcję \"" + w.akcja +
                                  "\", której nie ma; pominięty");
                continue;
            }
        }
        switch (w.poziom) {
        case Poziom::Zakladka:
            zakladka = ribbon.AddTab(nazwa, opis);
            // Without the reset, a control placed before the first group of a new tab would land
            // in the last group of the previous tab; now it is ignored.
            grupa = nullptr;
            break;
        case Poziom::Grupa: grupa = zakladka ? zakladka->AddGroup(nazwa, opis) : nullptr; break;
        case Poziom::Element:
            if (grupa) {
                RibbonItem* item = grupa->AddItem(w.rodzaj, nazwa, opis, polecenie);
                // Only sub-menus take entries, so other controls leave podmenu as it is.
                if (item && w.rodzaj == K::SubMenu)
                    podmenu = item;
            }
            break;
        case Poziom::Wpis:
            if (podmenu)
                podmenu->AddEntry(w.rodzaj, nazwa, opis, nullptr, w.linki);
            break;
        case Poziom::WspolneMenu:
            if (grupa) {
                // podmenu is deliberately not moved here, since the borrowed menu already has its
                // entries. After the row for dxBSI_Wypenienie it still points to dxBSI_Symbol,
                // until the row for dxBSI_Linia replaces it. The source is found by name among the
                // items already added, so its row must stand earlier in the table.
                RibbonItem* item = grupa->AddItem(K::SubMenu, nazwa, opis);
                if (item)
                    item->ShareMenuOf(ribbon.FindItem(QString::fromUtf8(w.akcja)));
            }
            break;
        }
    }

    // Limits of the spins: transparency and font size at most 100, the
    // rotation in steps of 5 degrees, the shape maximum zoom fractional.
    UstawZakres(ribbon, "dxBarSpinEdit_WarstwaPrzezroczystosc", 0, 100);
    UstawZakres(ribbon, "dxBarSpinEdit_EtykietyCzcionkaRozmiar", 0, 100);
    // The step affects only the arrows and the wheel: from 0 they go to 5 and 10, but a typed 7 is
    // accepted. Negative angles are allowed down to a full turn.
    UstawZakres(ribbon, "dxBarSpinEdit_SymbolRotacja", -360, 360, 5);
    // Six decimals keep fractional zooms; with the default of none, 2.75 would be rounded to 3.
    UstawZakres(ribbon, "dxBarSpinEdit_KsztaltyMaxPowiekszenie", 0, 1e9, 1, 6);

    // The pen styles of lines and outlines, index = the style; the marker
    // and fill lists are drawn for each layer.
    for (const char* nazwa :
         {"dxBarImageCombo_LiniaStyl", "dxBarImageCombo_ObramowanieStyl", "dxBarImageCombo_EtykietaObramowanieStyl"})
        UstawPozycje(
            ribbon, nazwa,
            {"Ciągła", "Kreskowana", "Kropkowana", "Kreska - kropka", "Kreska - kropka - kropka", "Brak linii"});
    // The glyphs: one group, many small pictures in a row.
    if (RibbonItem* znaki = ribbon.FindItem("dxRibbonGalleryItem_SymbolZnaki"); znaki && znaki->GalleryPanel()) {
        // Must come before any glyph is added, because the column count applies only to items
        // added later; otherwise they would be laid out in rows of 4.
        znaki->GalleryPanel()->SetColumns(16);
        // Items can only be added to a group, so one is made here even though its header stays
        // hidden.
        znaki->GalleryPanel()->AddGroup("", false);
    }
    // Font names are chosen from the fonts installed; a name read from a
    // report is shown as it stands.
    for (const char* nazwa : {"cxBarEditItem_SymbolCzcionka", "cxBarEditItem_EtykietyCzcionkaCzcionka"})
        if (RibbonItem* item = ribbon.FindItem(nazwa); item && item->FontBox())
            item->FontBox()->setInsertPolicy(QComboBox::NoInsert);
}

// Forwards to the overload above; a name the list does not hold yields nullptr, which is logged
// and skipped there.
void ZbudujWstazkeGlowna(Ribbon& ribbon, const TListaAkcji& akcje)
{
    // The lookup is used only during this call, so capturing akcje by reference is enough. The
    // lambda does not convert to TListaAkcji, so the call reaches the other overload and does not
    // recurse.
    ZbudujWstazkeGlowna(ribbon, [&akcje](const QString& nazwa) { return akcje.Akcja(nazwa); });
}
