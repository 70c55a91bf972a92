// The drive-time zone commands of the "Analiza" tab: adding and changing a
// zone through its wizard, deleting it, and computing it for all objects or
// for the objects selected on the map.
#include "shell/main_window.h"

#include "mapview/map_manager.h"
#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "shell/wizard_windows.h"
#include "ui_base/base_forms.h"

#include <QAction>

namespace {

int IndeksStrefy(const TStrefaDojazduCollection& strefy, const TPersistent* strefa)
{
    for (int i = 0; i < strefy.Count(); ++i)
        if (strefy.PobierzStrefe(i) == strefa)
            return i;
    return -1;
}

// No exception leaves a command: a wizard or a computation that raises is a
// message, and the program goes on.
template <class F>
void BezWyjatku(F&& polecenie)
{
    try {
        polecenie();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

} // namespace

void TMainForm::PodlaczAkcjeStref()
{
    if (QAction* akcja = Akcja("A_DodajStrefe"))
        connect(akcja, &QAction::triggered, this, &TMainForm::A_DodajStrefeExecute);
}

bool TMainForm::StrefaIstnieje(const TPersistent* strefa) const
{
    TRaportCollectionItem* raport = AktualnyRaport();
    return strefa && raport && IndeksStrefy(*raport->GetStrefyDojazdu(), strefa) >= 0;
}

void TMainForm::A_DodajStrefeExecute()
{
    BezWyjatku([this] {
        TRaportCollectionItem* raport = AktualnyRaport();
        if (!MoznaWykonac("A_DodajStrefe") || !raport)
            return;
        TStrefaDojazduCollection* strefy = raport->GetStrefyDojazdu();
        // The new zone stays only when the wizard finishes: a cancel and a
        // wizard that raises leave no half-made zone in the report. The
        // wizard goes before the zone it was given.
        struct TNowaStrefa {
            TStrefaDojazduCollection* strefy;
            TStrefaDojazduItems* strefa;
            bool zostaje = false;
            ~TNowaStrefa()
            {
                if (const int i = IndeksStrefy(*strefy, strefa); !zostaje && i >= 0)
                    strefy->Delete(i);
            }
        } nowa{strefy, strefy->DodajStrefe()};
        std::unique_ptr<TOknoKreatoraStrefy> kreator = FabrykaOkien().KreatorStrefy(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = false;
        kreator->Strefa = nowa.strefa;
        if (kreator->ShowModal() != mrOk)
            return;
        nowa.zostaje = true;
        OdswiezMenuStref();
        if (nowa.strefa->OdswiezPoZakonczeniuKreatora)
            nowa.strefa->WyznaczStrefe(false);
        Wyslij(posty::StrefaDodana);
    });
}

void TMainForm::ZmienStrefeClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        TRaportCollectionItem* raport = AktualnyRaport();
        if (!raport || !StrefaIstnieje(strefa))
            return;
        // The wizard edits a free-standing copy; the zone takes it back on OK.
        TStrefaDojazduItems kopia;
        KopiujWlasciwosci(strefa, &kopia);
        std::unique_ptr<TOknoKreatoraStrefy> kreator = FabrykaOkien().KreatorStrefy(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = true;
        kreator->Strefa = &kopia;
        if (kreator->ShowModal() != mrOk)
            return;
        KopiujWlasciwosci(&kopia, strefa);
        OdswiezMenuStref();
        if (strefa->OdswiezPoZakonczeniuKreatora)
            strefa->WyznaczStrefe(false);
        Wyslij(posty::StrefaDodana);
    });
}

void TMainForm::UsunStrefeClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        TRaportCollectionItem* raport = AktualnyRaport();
        if (!raport || !StrefaIstnieje(strefa))
            return;
        strefa->UsunWyznaczoneStrefy();
        raport->GetStrefyDojazdu()->Delete(IndeksStrefy(*raport->GetStrefyDojazdu(), strefa));
        Wyslij(posty::StrefaWyznaczona);
        OdswiezMenuStref();
    });
}

void TMainForm::WyznaczStrefyWszystkichClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        if (!StrefaIstnieje(strefa))
            return;
        strefa->WyznaczStrefe(false);
        Wyslij(posty::StrefaWyznaczona);
    });
}

void TMainForm::WyznaczStrefyZaznaczonychClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        if (!StrefaIstnieje(strefa))
            return;
        TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
        if (!warstwa || strefa->NazwaWarstwy != warstwa->GetNazwa() || !managerMapy_ ||
            managerMapy_->LiczbaZaznaczonych() == 0) {
            PokazBlad("Wyznaczenia strefy dojazdu o nazwie: \"" + strefa->Nazwa +
                      "\" dla obiektów zaznaczonych, wymaga zaznaczenia przynajmniej jednego obiektu z warstwy \"" +
                      strefa->NazwaWarstwy + "\"");
            return;
        }
        strefa->WyznaczStrefe(true);
        Wyslij(posty::StrefaWyznaczona);
    });
}
