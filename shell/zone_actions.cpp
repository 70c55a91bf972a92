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

bool TMainForm::StrefaAktualnegoRaportu(const TStrefaDojazduItems* strefa) const
{
    TRaportCollectionItem* raport = AktualnyRaport();
    return strefa && raport && strefa->GetCollection() == raport->GetStrefyDojazdu();
}

TStrefaDojazduItems* TMainForm::StrefaPoKreatorze(std::uint64_t identyfikator) const
{
    // The wizard's event loop may have let anything delete the zone.
    auto* strefa = dynamic_cast<TStrefaDojazduItems*>(TObjectCollectionItem::ZIdentyfikatora(identyfikator));
    return StrefaAktualnegoRaportu(strefa) ? strefa : nullptr;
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
            std::uint64_t identyfikator = 0;
            bool zostaje = false;
            ~TNowaStrefa()
            {
                auto* zywa = TObjectCollectionItem::ZIdentyfikatora(identyfikator);
                if (!zostaje && zywa && zywa->GetCollection() == strefy)
                    strefy->Delete(zywa->GetIndex());
            }
        } nowa{strefy, strefy->DodajStrefe()};
        nowa.identyfikator = nowa.strefa->Identyfikator();
        std::unique_ptr<TOknoKreatoraStrefy> kreator = FabrykaOkien().KreatorStrefy(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = false;
        kreator->Strefa = nowa.strefa;
        if (kreator->ShowModal() != mrOk)
            return;
        nowa.zostaje = true;
        TStrefaDojazduItems* strefa = StrefaPoKreatorze(nowa.identyfikator);
        OdswiezMenuStref();
        if (!strefa)
            return;
        if (strefa->OdswiezPoZakonczeniuKreatora)
            strefa->WyznaczStrefe(false);
        Wyslij(posty::StrefaDodana);
    });
}

void TMainForm::ZmienStrefeClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        TRaportCollectionItem* raport = AktualnyRaport();
        if (!StrefaAktualnegoRaportu(strefa))
            return;
        const std::uint64_t identyfikator = strefa->Identyfikator();
        // The wizard edits a free-standing copy; the zone takes it back on OK.
        TStrefaDojazduItems kopia;
        KopiujWlasciwosci(strefa, &kopia);
        std::unique_ptr<TOknoKreatoraStrefy> kreator = FabrykaOkien().KreatorStrefy(this);
        kreator->Raport = raport;
        kreator->TrybEdycji = true;
        kreator->Strefa = &kopia;
        if (kreator->ShowModal() != mrOk)
            return;
        TStrefaDojazduItems* zywa = StrefaPoKreatorze(identyfikator);
        if (!zywa)
            return;
        KopiujWlasciwosci(&kopia, zywa);
        OdswiezMenuStref();
        if (zywa->OdswiezPoZakonczeniuKreatora)
            zywa->WyznaczStrefe(false);
        Wyslij(posty::StrefaDodana);
    });
}

void TMainForm::UsunStrefeClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        if (!StrefaAktualnegoRaportu(strefa))
            return;
        strefa->UsunWyznaczoneStrefy();
        strefa->GetCollection()->Delete(strefa->GetIndex());
        Wyslij(posty::StrefaWyznaczona);
        OdswiezMenuStref();
    });
}

void TMainForm::WyznaczStrefyWszystkichClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        if (!StrefaAktualnegoRaportu(strefa))
            return;
        strefa->WyznaczStrefe(false);
        Wyslij(posty::StrefaWyznaczona);
    });
}

void TMainForm::WyznaczStrefyZaznaczonychClick(TStrefaDojazduItems* strefa)
{
    BezWyjatku([this, strefa] {
        if (!StrefaAktualnegoRaportu(strefa))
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
