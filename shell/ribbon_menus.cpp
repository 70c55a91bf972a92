// The drop-down menus of the report's rankings and drive-time zones, which
// the context refresh rebuilds. Their items run the ranking and zone
// commands.
#include "shell/main_window.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "shell/ribbon_popup_menu.h"

void TMainForm::OdswiezMenuRankingow() {}

void TMainForm::OdswiezMenuStref()
{
    const auto istnieje = [this](TPersistent* strefa) { return StrefaIstnieje(strefa); };
    TMenuPodreczneWstazki zmiana(MenuWstazki("dxBarButton_ZmienStrefe"), istnieje);
    TMenuPodreczneWstazki usuwanie(MenuWstazki("dxBarButton_UsunStrefe"), istnieje);
    TMenuPodreczneWstazki wszystkie(MenuWstazki("dxBarButton_WyznaczStrefeWszystkie"), istnieje);
    TMenuPodreczneWstazki zaznaczone(MenuWstazki("dxBarButton_WyznaczStrefeZaznaczone"), istnieje);
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!raport) {
        for (TMenuPodreczneWstazki* menu : {&zmiana, &usuwanie, &wszystkie, &zaznaczone})
            menu->Wyczysc();
        return;
    }
    const auto strefa = [](TPersistent* p) { return static_cast<TStrefaDojazduItems*>(p); };
    const TStrefaDojazduCollection* strefy = raport->GetStrefyDojazdu();
    strefy->WypelnijMenu(zmiana, {}, [this, strefa](TPersistent* p) { ZmienStrefeClick(strefa(p)); });
    strefy->WypelnijMenu(usuwanie, {}, [this, strefa](TPersistent* p) { UsunStrefeClick(strefa(p)); });
    strefy->WypelnijMenu(wszystkie, {}, [this, strefa](TPersistent* p) { WyznaczStrefyWszystkichClick(strefa(p)); });
    // Without a current layer the menu keeps what it had.
    if (TWarstwaCollectionItem* warstwa = AktualnaWarstwa())
        strefy->WypelnijMenu(zaznaczone, warstwa->GetNazwa(),
                             [this, strefa](TPersistent* p) { WyznaczStrefyZaznaczonychClick(strefa(p)); });
}
