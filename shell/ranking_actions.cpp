// The ranking commands of the "Analiza" tab and the field import of the
// "Pole" tab.
#include "shell/main_window.h"

#include "model/base/ui_services.h"
#include "model/report/field_import.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "shell/wizard_windows.h"
#include "platform/scope_guard.h"
#include "ui_base/base_forms.h"

#include <QAction>

void TMainForm::PodlaczAkcjeRankingow()
{
    if (QAction* dodaj = Akcja("A_DodajRanking"))
        connect(dodaj, &QAction::triggered, this, &TMainForm::A_DodajRankingExecute);
    if (QAction* import = Akcja("A_ImportPol"))
        connect(import, &QAction::triggered, this, &TMainForm::A_ImportPolExecute);
}

void TMainForm::A_DodajRankingExecute()
{
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!MoznaWykonac("A_DodajRanking", true))
        return;
    try {
        std::unique_ptr<TOknoKreatoraRankingu> kreator = FabrykaOkien().KreatorRankingu(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = false;
        TRankingiCollection* rankingi = raport->GetRankingi();
        TRankingCollectionItem* nowy = rankingi->DodajRanking();
        // Only a finished wizard keeps the new ranking: a cancel and an
        // error in the wizard both take the half-made one out again.
        bool zostaje = false;
        ScopeExit usun([&, id = nowy->Identyfikator()] {
            if (zostaje)
                return;
            if (TObjectCollectionItem* r = TObjectCollectionItem::ZIdentyfikatora(id))
                r->GetCollection()->Delete(r->GetIndex());
        });
        kreator->Ranking = nowy;
        zostaje = kreator->ShowModal() == mrOk;
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
    OdswiezMenuRankingow();
}

void TMainForm::ZmienRankingClick(TRankingCollectionItem* ranking)
{
    TRaportCollectionItem* raport = AktualnyRaport();
    if (!ranking || !raport)
        return;
    try {
        // The wizard edits a free-standing copy: the ranking changes only
        // when the wizard finishes.
        TRankingCollectionItem kopia;
        KopiujWlasciwosci(ranking, &kopia);
        std::unique_ptr<TOknoKreatoraRankingu> kreator = FabrykaOkien().KreatorRankingu(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = true;
        kreator->Ranking = &kopia;
        const std::uint64_t id = ranking->Identyfikator();
        if (kreator->ShowModal() != mrOk)
            return;
        // The ranking may have gone while the wizard was shown.
        if (TObjectCollectionItem* zywy = TObjectCollectionItem::ZIdentyfikatora(id))
            KopiujWlasciwosci(&kopia, zywy);
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
    OdswiezMenuRankingow();
}

void TMainForm::UsunRankingClick(TRankingCollectionItem* ranking)
{
    if (!ranking)
        return;
    ranking->GetCollection()->Delete(ranking->GetIndex());
    OdswiezMenuRankingow();
}

void TMainForm::WyznaczRankingClick(TRankingCollectionItem* ranking)
{
    if (!ranking)
        return;
    try {
        ranking->Wyznacz();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
    Wyslij(posty::OknoDanych);
}

void TMainForm::A_ImportPolExecute()
{
    // Runs whatever the state of its action.
    // A layer that cannot take the fields is refused before their file is
    // read: one message, the one that matters.
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!warstwa || OdmowWarstwieBezDanych(warstwa))
        return;
    TPolaDoImportuCollection pola;
    TZmianaKursora kursor;
    if (!WczytajPolaDoImportu(pola, SciezkaPolDoImportu()))
        return;
    pola.WarstwaDocelowa = warstwa;
    try {
        pola.Importuj();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
    Wyslij(posty::PolaZmienione);
}
