// The commands of the "Pole" tab: adding, editing, deleting and computing
// the fields the user added to the current layer, and the three field
// menus the context refresh rebuilds.
#include "shell/main_window.h"

#include "model/base/ui_services.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/database_source.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/wizard_windows.h"
#include "ui_base/base_forms.h"

#include <QAction>
#include <QMenu>

namespace {

// A field menu of the ribbon. Its items keep the field they name only as
// an address to look for: a click finds the field among the current
// layer's fields again, so that a field deleted meanwhile (by a plug-in,
// another window) makes its item do nothing.
class TMenuPolWstazki : public TMenuPol {
public:
    TMenuPolWstazki(QMenu* menu, std::function<TPoleZrodlaDanychCollection*()> pola)
        : menu_(menu), pola_(std::move(pola))
    {
    }
    // The item being clicked may be the one whose command rebuilds the
    // menu: items go once that click has returned.
    void Wyczysc() override
    {
        if (!menu_)
            return;
        for (QAction* pozycja : menu_->actions()) {
            menu_->removeAction(pozycja);
            pozycja->deleteLater();
        }
    }
    void DodajPozycje(const std::string& tytul, TPoleZrodlaDanychCollectionItem* pole,
                      const std::function<void(TPoleZrodlaDanychCollectionItem*)>& klikniecie) override
    {
        if (!menu_)
            return;
        QAction* pozycja = menu_->addAction(QString::fromStdString(tytul));
        QObject::connect(pozycja, &QAction::triggered, menu_, [pola = pola_, pole, klikniecie] {
            TPoleZrodlaDanychCollection* zywe = pola();
            for (int i = 0; zywe && i < zywe->Count(); ++i)
                if (zywe->PobierzPole(i) == pole) {
                    klikniecie(pole);
                    return;
                }
        });
    }

private:
    QMenu* menu_;
    std::function<TPoleZrodlaDanychCollection*()> pola_;
};

} // namespace

void TMainForm::PodlaczAkcjePol()
{
    const std::pair<const char*, void (TMainForm::*)()> akcje[] = {
        {"A_DodajPole", &TMainForm::A_DodajPoleExecute},
        {"A_OdswiezWszytkiePola", &TMainForm::A_OdswiezWszytkiePolaExecute},
    };
    for (const auto& [nazwa, metoda] : akcje)
        if (QAction* akcja = Akcja(nazwa))
            connect(akcja, &QAction::triggered, this, metoda);
    // A_EdytujPole and A_UsunPole do their work in their menus.
}

QMenu* TMainForm::MenuWstazki(const char* element) const
{
    RibbonItem* i = kontrolki::Element(*ribbon_, element);
    return i ? i->Menu() : nullptr;
}

TPoleZrodlaDanychCollection* TMainForm::PolaAktualnejWarstwy() const
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    return zrodlo ? zrodlo->GetPola() : nullptr;
}

void TMainForm::OdswiezMenuPol()
{
    TZmianaKursora kursor;
    const auto pola = [this] { return PolaAktualnejWarstwy(); };
    TMenuPolWstazki edycja(MenuWstazki("A_EdytujPole"), pola);
    TMenuPolWstazki usuwanie(MenuWstazki("A_UsunPole"), pola);
    TMenuPolWstazki odswiezanie(MenuWstazki("dxBarButton_OdswiezPole"), pola);
    TPoleZrodlaDanychCollection* lista = PolaAktualnejWarstwy();
    if (!lista) {
        edycja.Wyczysc();
        usuwanie.Wyczysc();
        odswiezanie.Wyczysc();
        return;
    }
    lista->WypelnijMenu(edycja, false, [this](TPoleZrodlaDanychCollectionItem* p) { EdytujPoleClick(p); });
    lista->WypelnijMenu(usuwanie, false, [this](TPoleZrodlaDanychCollectionItem* p) { UsunPoleClick(p); });
    lista->WypelnijMenu(odswiezanie, true, [this](TPoleZrodlaDanychCollectionItem* p) { OdswiezPoleClick(p); });
}

void TMainForm::A_DodajPoleExecute()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (MoznaWykonac("A_DodajPole") && warstwa && warstwa->GetZrodloDanych() && !OdmowWarstwieBezDanych(warstwa))
        UruchomKreatorPola(*warstwa, nullptr);
}

void TMainForm::EdytujPoleClick(TPoleZrodlaDanychCollectionItem* pole)
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (pole && warstwa && warstwa->GetZrodloDanych() && !OdmowWarstwieBezDanych(warstwa))
        UruchomKreatorPola(*warstwa, pole);
}

void TMainForm::UruchomKreatorPola(TWarstwaCollectionItem& warstwa, TPoleZrodlaDanychCollectionItem* pole)
{
    std::unique_ptr<TOknoKreatoraPola> kreator = FabrykaOkien().KreatorPola(this);
    kreator->Warstwa = &warstwa;
    kreator->Pole = pole;
    if (kreator->ShowModal() != mrOk)
        return;
    TZmianaKursora kursor;
    TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    TPoleZrodlaDanychCollectionItem* wynik = kreator->PoleWynikowe() ? kreator->PoleWynikowe() : pole;
    if (auto* baza = dynamic_cast<TBazaDanych*>(zrodlo); baza && wynik)
        baza->PrzygotujZapytaniePola(wynik->GetNazwa());
    zrodlo->SynchronizujPolaWarstwy();
    if (wynik && kreator->ObliczPoZakonczeniu())
        warstwa.WyznaczPole(wynik->GetNazwa());
    Wyslij(posty::PoleDodane);
}

void TMainForm::UsunPoleClick(TPoleZrodlaDanychCollectionItem* pole)
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    if (!pole || !zrodlo || OdmowNieodczytanejMapie(warstwa))
        return;
    if (!ZadajPytanieZTytulem("Czy na pewno chcesz usunąć pole \"" + pole->GetNazwa() + "\" ?", "Pytanie"))
        return;
    // A written-back column goes from its table first. The source's queries
    // hold their rows on the client, so none has to close for the drop and
    // the layer reads on whether the database takes it or refuses it.
    if (auto* baza = dynamic_cast<TBazaDanych*>(zrodlo); baza && pole->GetZapisywalne())
        if (!baza->UsunKolumne(pole->GetNazwa()))
            return;
    zrodlo->GetPola()->Delete(pole->GetIndex());
    zrodlo->SynchronizujPolaWarstwy();
    Wyslij(posty::PolaZmienione);
}

void TMainForm::OdswiezPoleClick(TPoleZrodlaDanychCollectionItem* pole)
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!pole || !warstwa || OdmowWarstwieBezDanych(warstwa))
        return;
    TZmianaKursora kursor;
    warstwa->WyznaczPole(pole->GetNazwa());
    Wyslij(posty::PolaZmienione);
}

void TMainForm::A_OdswiezWszytkiePolaExecute()
{
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    if (!MoznaWykonac("A_OdswiezWszytkiePola") || !warstwa || !warstwa->GetZrodloDanych() ||
        OdmowWarstwieBezDanych(warstwa))
        return;
    TZmianaKursora kursor;
    warstwa->WyznaczPolaWyznaczane(false);
    Wyslij(posty::PolaZmienione);
}
