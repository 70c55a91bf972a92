#pragma once
// The main window's ribbon as the program lays it out: nine tabs, their
// groups and controls with their Polish captions, and the controls of the
// layer style sub-menus. Buttons are bound to the program's commands, found
// by name; a name that no command has is written to the log and its button
// left out, and the rest of the ribbon is built all the same.
#include <QString>

#include <functional>

class QAction;
class Ribbon;
class TListaAkcji;

using TSzukajAkcji = std::function<QAction*(const QString& nazwa)>;

void ZbudujWstazkeGlowna(Ribbon& ribbon, const TSzukajAkcji& akcja);
void ZbudujWstazkeGlowna(Ribbon& ribbon, const TListaAkcji& akcje);

// The names of the tabs in ribbon order.
inline constexpr const char* kZakladkiWstazki[] = {
    "RibbonTab_Raport", "RibbonTab_Widok",  "RibbonTab_Warstwa",   "RibbonTab_Podwarstwa", "RibbonTab_Pole",
    "RibbonTab_Okna",   "RibbonTab_Edytor", "dxRibbonTab_Analiza", "RibbonTab_Pomoc",
};
