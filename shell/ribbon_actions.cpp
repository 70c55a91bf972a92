/*
 * Holds the fixed table of the ribbon's commands and turns each row into a QAction. The
 * constructor of TListaAkcji walks the table once, creates the actions as children of the given
 * owner and files them in a hash under their object names, which Akcja() then searches. The hash
 * keeps plain pointers, so the list may be used only while the owner lives. The table is data
 * alone: no handler is attached here, and later changes of state stay in the QAction and do not
 * reach the table.
 */
#include "shell/ribbon_actions.h"

#include <QAction>
#include <QKeySequence>

// The table is built on the first call and kept until the program ends, so callers may hold on to
// the reference.
const std::vector<TOpisAkcji>& OpisyAkcjiWstazki()
{
    // Columns follow the fields of TOpisAkcji. A_PokazFiltr, for example, is a checkable command
    // with Ctrl+Shift+F that starts hidden. Names must differ because they become hash keys, while
    // captions may repeat: "Przesuń bliżej" serves both the layer and the sublayer command. No
    // shortcut occurs twice; Qt treats one shared by two active actions as ambiguous and triggers
    // neither.
    static const std::vector<TOpisAkcji> opisy = {
        {"A_RaportNowy", "Raport", "Nowy", "Ctrl+N", false, false},
        {"A_RaportOtworz", "Raport", "Otwórz", "Ctrl+O", false, false},
        {"A_RaportZapisz", "Raport", "Zapisz", "Ctrl+S", false, false},
        {"A_RaportZapiszJako", "Raport", "Zapisz jako", "Ctrl+Shift+S", false, false},
        {"A_RaportZapiszZDanymi", "Raport", "Zapisz z danymi", "Ctrl+Shift+D", false, false},
        {"A_RaportZamknij", "Raport", "Zamknij", "Ctrl+Q", false, false},
        {"A_RaportExportDoJPG", "Raport", "Export do JPG", "Ctrl+E", false, false},
        {"A_RaportDrukuj", "Raport", "Drukuj", "", false, false},
        {"A_Powieksz", "Widok", "Powiększenie zaznaczenia", "Ctrl+U", true, false},
        {"A_PowiekszPlus", "Widok", "Powiększenie", "Ctrl+I", false, false},
        {"A_PowiekszMinus", "Widok", "Zmniejszenie", "Ctrl+D", false, false},
        {"A_PowiekszFull", "Widok", "1:1", "Ctrl+F", false, false},
        {"A_Przesuwanie", "Widok", "Przesuwanie", "Ctrl+M", true, false},
        {"A_Zaznaczanie", "Widok", "Zaznaczanie punktowe", "Ctrl+X", true, false},
        {"A_ZaznaczanieProstokatem", "Widok", "Zaznaczanie prostokątem", "Ctrl+R", true, false},
        {"A_ZaznaczanieKolem", "Widok", "Zaznaczanie kołem", "Ctrl+K", true, false},
        {"A_ZaznaczenieWielokatem", "Widok", "Zaznaczanie wielokątem", "Ctrl+W", true, false},
        {"A_Odznacz", "Widok", "Odznacz", "Ctrl+T", false, false},
        {"A_DodajWarstwe", "Warstwa", "Dodaj warstwę", "", false, false},
        {"A_UsunWarstwe", "Warstwa", "Usuń warstwę", "", false, false},
        {"A_EdytujWarstwe", "Warstwa", "Edytuj warstwę", "", false, false},
        {"A_PrzesunBlizejWarstwe", "Warstwa", "Przesuń bliżej", "", false, false},
        {"A_PrzesunDalejWarstwe", "Warstwa", "Przesuń dalej", "", false, false},
        {"A_Wizualizacja", "Warstwa", "Wizualizacja", "", false, false},
        {"A_KasujWizualizacje", "Warstwa", "Usuń wizualizację", "", false, false},
        {"A_DodajPodwarstwe", "PodWarstwa", "Dodaj podwarstwę", "", false, false},
        {"A_UsunPodwarstwe", "PodWarstwa", "Usuń podwarstwę", "", false, false},
        {"A_EdytujPodwarstwe", "PodWarstwa", "Edytuj podwarstwę", "", false, false},
        {"A_PrzesunBlizejPodWarstwe", "PodWarstwa", "Przesuń bliżej", "", false, false},
        {"A_PrzesunDalejPodWarstwe", "PodWarstwa", "Przesuń dalej", "", false, false},
        {"A_PokazMinimape", "Okna", "Nawigator", "Ctrl+Shift+M", true, false},
        {"A_PokazDrzewo", "Okna", "Legenda raportu", "Ctrl+Shift+L", true, false},
        {"A_PokazOknoDanych", "Okna", "Okno danych", "Ctrl+Shift+G", true, false},
        {"A_PokazLegende", "Okna", "Legenda mapy", "Ctrl+Shift+H", true, false},
        {"A_PokazFiltr", "Okna", "Filtr", "Ctrl+Shift+F", true, true},
        {"A_EdytujObiekt", "Edytor", "Edytuj obiekt", "Ctrl+Shift+E", false, false},
        {"A_ZakonczEdycje", "Edytor", "Zakończ edycję", "Ctrl+Shift+Q", false, false},
        {"A_UsunObiekt", "Edytor", "Usuń obiekt", "Ctrl+Shift+T", false, false},
        {"A_PodzielObiekt", "Edytor", "Podziel obiekt", "Ctrl+Shift+Y", true, false},
        {"A_PolaczObiekty", "Edytor", "Połącz obiekty", "Ctrl+Shift+U", false, false},
        {"A_PrzytnijObiekty", "Edytor", "Przytnij obiekty", "Ctrl+Shift+I", false, false},
        {"A_CzescWspolna", "Edytor", "Część wspólna", "Ctrl+Shift+O", false, false},
        {"A_RoznicaSymetryczna", "Edytor", "Różnica symetryczna", "Ctrl+Shift+C", false, false},
        {"A_EdytujAtrybuty", "Edytor", "Edytuj atrybuty", "Ctrl+Shift+A", false, false},
        {"A_WstawProstokat", "Edytor", "Wstaw prostokąt", "Ctrl+Shift+R", true, false},
        {"A_WstawKolo", "Edytor", "Wstaw koło", "Ctrl+Shift+K", true, false},
        {"A_WstawWielokat", "Edytor", "Wstaw wielokąt", "Ctrl+Shift+W", true, false},
        {"A_WstawPunkt", "Edytor", "Wstaw punkt", "Ctrl+Shift+P", true, false},
        {"A_Cofnij", "Edytor", "Cofnij", "Ctrl+Z", false, false},
        {"A_Przywroc", "Edytor", "Przywróć", "Ctrl+Y", false, false},
        {"A_CofnijWszystko", "Edytor", "Cofnij wszystkie zmiany", "Ctrl+Shift+Z", false, false},
        {"A_ZapiszZmiany", "Edytor", "Zapisz zmiany", "Ctrl+Shift+N", false, false},
        {"A_DodajPole", "Pole", "Dodaj pole", "", false, false},
        {"A_EdytujPole", "Pole", "Edytuj pole", "", false, false},
        {"A_UsunPole", "Pole", "Usuń pole", "", false, false},
        {"A_OdswiezWszytkiePola", "Pole", "Odśwież wszytkie pola", "", false, false},
        {"A_ImportPol", "Pole", "Import pól", "", false, false},
        {"A_DodajRanking", "Ranking", "Dodaj ranking", "", false, false},
        {"A_DodajStrefe", "Strefa", "Dodaj strefę", "", false, false},
        {"A_Pomoc", "Pomoc", "Pomoc", "", false, true},
        {"A_OProgramie", "Pomoc", "Informacje", "F1", false, false},
        {"A_Opcje", "Pomoc", "Opcje", "", false, true},
        {"A_ZarzadzanieDodatkami", "Pomoc", "Zarządzanie dodatkami", "", false, true},
    };
    return opisy;
}

// The actions are deleted by owner as their QObject parent, so the list has no destructor of its
// own; with a null owner nothing would delete them.
TListaAkcji::TListaAkcji(QObject* owner)
{
    for (const TOpisAkcji& o : OpisyAkcjiWstazki()) {
        // Captions contain Polish letters and are read as UTF-8; names and shortcuts are plain
        // ASCII, for which Latin-1 is enough.
        auto* a = new QAction(QString::fromUtf8(o.opis), owner);
        a->setObjectName(QString::fromLatin1(o.nazwa));
        a->setProperty("kategoria", QString::fromUtf8(o.kategoria));
        // Tests the first character, so skrot must point to a string; an empty one, as for
        // A_RaportDrukuj, leaves the action without a shortcut.
        if (*o.skrot)
            a->setShortcut(QKeySequence(QString::fromLatin1(o.skrot)));
        a->setCheckable(o.stanWcisniecia);
        // A ribbon button follows the visibility of its action, so this also decides whether the
        // button shows at first.
        a->setVisible(!o.ukrytaNaStarcie);
        // The key is read back from the action, so the object name must be set before this. A
        // repeated name would replace the earlier entry.
        akcje_.insert(a->objectName(), a);
    }
}
