// The drop-down menus of the report's rankings and drive-time zones, which
// the context refresh rebuilds. Their items run the ranking and zone
// commands.
#include "shell/main_window.h"

#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "shell/ribbon_popup_menu.h"

void TMainForm::OdswiezMenuRankingow()
{
    TMenuPodrecznyWstazki zmiana(MenuWstazki("dxBarButton_ZmienRanking"));
    TMenuPodrecznyWstazki usuwanie(MenuWstazki("dxBarButton_UsunRanking"));
    TMenuPodrecznyWstazki wyznaczanie(MenuWstazki("dxBarButton_WyznaczRanking"));
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!raport) {
        zmiana.Wyczysc();
        usuwanie.Wyczysc();
        wyznaczanie.Wyczysc();
        return;
    }
    // The items reach their ranking through its identity: one deleted
    // meanwhile makes its item do nothing.
    const auto ranking = [](TPersistent* p) { return dynamic_cast<TRankingCollectionItem*>(p); };
    TRankingiCollection* rankingi = raport->GetRankingi();
    rankingi->WypelnijMenu(zmiana, [this, ranking](TPersistent* p) { ZmienRankingClick(ranking(p)); });
    rankingi->WypelnijMenu(usuwanie, [this, ranking](TPersistent* p) { UsunRankingClick(ranking(p)); });
    rankingi->WypelnijMenu(wyznaczanie, [this, ranking](TPersistent* p) { WyznaczRankingClick(ranking(p)); });
}

void TMainForm::OdswiezMenuStref()
{
    TMenuPodrecznyWstazki zmiana(MenuWstazki("dxBarButton_ZmienStrefe"));
    TMenuPodrecznyWstazki usuwanie(MenuWstazki("dxBarButton_UsunStrefe"));
    TMenuPodrecznyWstazki wszystkie(MenuWstazki("dxBarButton_WyznaczStrefeWszystkie"));
    TMenuPodrecznyWstazki zaznaczone(MenuWstazki("dxBarButton_WyznaczStrefeZaznaczone"));
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!raport) {
        for (TMenuPodrecznyWstazki* menu : {&zmiana, &usuwanie, &wszystkie, &zaznaczone})
            menu->Wyczysc();
        return;
    }
    // The items reach their zone through its identity: one deleted
    // meanwhile makes its item do nothing.
    const auto strefa = [](TPersistent* p) { return dynamic_cast<TStrefaDojazduItems*>(p); };
    const TStrefaDojazduCollection* strefy = raport->GetStrefyDojazdu();
    strefy->WypelnijMenu(zmiana, {}, [this, strefa](TPersistent* p) { ZmienStrefeClick(strefa(p)); });
    strefy->WypelnijMenu(usuwanie, {}, [this, strefa](TPersistent* p) { UsunStrefeClick(strefa(p)); });
    strefy->WypelnijMenu(wszystkie, {}, [this, strefa](TPersistent* p) { WyznaczStrefyWszystkichClick(strefa(p)); });
    // Without a current layer the menu keeps what it had.
    if (TWarstwaCollectionItem* warstwa = AktualnaWarstwa())
        strefy->WypelnijMenu(zaznaczone, warstwa->GetNazwa(),
                             [this, strefa](TPersistent* p) { WyznaczStrefyZaznaczonychClick(strefa(p)); });
}
