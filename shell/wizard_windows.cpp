#include "shell/wizard_windows.h"

#include "model/base/ui_services.h"
#include "mapview/map_manager.h"
#include "shell/data_window.h"
#include "shell/main_window.h"
#include "shell/print_window.h"
#include "shell/report_tree_window.h"
#include "ui_base/base_forms.h"
#include "viewer/viewer_wnd.h"
#include "wizards/field_wizard.h"
#include "wizards/ranking_wizard.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/zone_wizard.h"

#include <QAction>
#include <QPointer>

#include <string>

namespace {

// The visualisation wizard writes into the caller's working copy and reads
// the layer's own values for its range proposal.
class TKreatorWizualizacji : public TOknoKreatoraWizualizacji {
public:
    explicit TKreatorWizualizacji(QWidget* rodzic) : kreator_(rodzic) {}
    int ShowModal() override
    {
        kreator_.Warstwa = Kopia;
        kreator_.WarstwaDanych = Warstwa;
        return kreator_.exec();
    }
    bool BezWizualizacji() const override { return kreator_.BrakWizualizacji; }

private:
    TF_WizardWizualizacji kreator_;
};

// The field wizard adds the field to the caller's layer or changes the
// caller's field; a layer it makes for saved zones goes on the main
// window's maps.
class TKreatorPola : public TOknoKreatoraPola {
public:
    explicit TKreatorPola(QWidget* rodzic) : kreator_(rodzic)
    {
        if (QPointer<TMainForm> okno = qobject_cast<TMainForm*>(rodzic))
            kreator_.ZaladujWarstwe = [okno](TWarstwaCollectionItem& warstwa) {
                if (okno && okno->ManagerMapy())
                    okno->ManagerMapy()->ZaladujWarstwe(&warstwa, true);
            };
    }
    int ShowModal() override
    {
        kreator_.Warstwa = Warstwa;
        kreator_.Pole = Pole;
        return kreator_.exec();
    }
    bool ObliczPoZakonczeniu() const override { return kreator_.ObliczPoZakonczeniu; }
    TPoleZrodlaDanychCollectionItem* PoleWynikowe() const override
    {
        return kreator_.result() == mrOk ? kreator_.Pole : nullptr;
    }

private:
    TF_WIzardOpracowaniaPola kreator_;
};

// The ranking wizard fills the caller's ranking (or its copy); a field it
// adds through "Nowe pole" is told to the windows on the main window's bus.
class TKreatorRankingu : public TOknoKreatoraRankingu {
public:
    explicit TKreatorRankingu(QWidget* rodzic) : kreator_(rodzic)
    {
        if (auto* okno = qobject_cast<TMainForm*>(rodzic))
            kreator_.Wyslij = okno->Komunikaty().Wysylanie();
    }
    int ShowModal() override
    {
        kreator_.Raport = Raport;
        kreator_.TrybEdycji = TrybEdycji;
        kreator_.Ranking = Ranking;
        return kreator_.exec();
    }

private:
    TF_WizardRankingu kreator_;
};

// The zone wizard fills the caller's zone (or its copy); a layer it makes
// for the saved zones goes on the main window's maps.
class TKreatorStrefy : public TOknoKreatoraStrefy {
public:
    explicit TKreatorStrefy(QWidget* rodzic) : kreator_(rodzic)
    {
        if (QPointer<TMainForm> okno = qobject_cast<TMainForm*>(rodzic))
            kreator_.ZaladujWarstwe = [okno](TWarstwaCollectionItem& warstwa) {
                if (okno && okno->ManagerMapy())
                    okno->ManagerMapy()->ZaladujWarstwe(&warstwa, true);
            };
    }
    int ShowModal() override
    {
        kreator_.Raport = Raport;
        kreator_.TrybEdycji = TrybEdycji;
        kreator_.Strefa = Strefa;
        return kreator_.exec();
    }

private:
    TF_WizardStrefyDojazdu kreator_;
};

// The print window of page templates, handed the caller's inputs when shown.
class TOknoWydrukuSzablonow : public TOknoWydruku {
public:
    explicit TOknoWydrukuSzablonow(QWidget* rodzic) : okno_(rodzic) {}
    bool Uzyteczne() const override { return okno_.Utworzone(); }
    void UstawSzablon(const std::string& plik) override { okno_.UstawSzablon(plik); }
    void UstawRodzajWydruku(int rodzaj) override { okno_.UstawRodzajWydruku(static_cast<std::uint8_t>(rodzaj)); }
    int ShowModal() override
    {
        okno_.Raport = Raport;
        okno_.Warstwa = Warstwa;
        okno_.Zaznaczone = Zaznaczenie;
        okno_.OknoMapy = Viewer;
        okno_.WspolczynnikPowiekszenia = WspolczynnikPowiekszenia;
        return okno_.exec();
    }

private:
    TF_Wydruk okno_;
};

// The layer's attribute grid, shown beside the main window; it follows the
// report tree's current layer while its toggle is on.
class TOknoDanychSiatki : public TOknoDanych {
public:
    explicit TOknoDanychSiatki(TMainForm& okno)
        : okno_(okno), dane_(new TF_Dane(okno.Akcja("A_PokazOknoDanych"), &okno.Ustawienia(), &okno))
    {
        dane_->UstawManagerMapy(okno.ManagerMapy());
        dane_->UstawWysylanie(okno.Komunikaty().Wysylanie());
    }
    ~TOknoDanychSiatki() override { delete dane_.data(); }
    QWidget* Okno() override { return dane_; }
    void ZapomnijWarstwe(TWarstwaCollectionItem* warstwa) override
    {
        if (dane_)
            dane_->ZapomnijWarstwe(warstwa);
    }
    void ZapomnijWarstwyRaportu(TRaportCollectionItem* raport) override
    {
        if (dane_)
            dane_->ZapomnijWarstwyRaportu(raport);
    }
    void PobierzZaznaczone(std::vector<std::int32_t>& lista) const override
    {
        if (dane_)
            dane_->PobierzZaznaczone(lista);
    }
    void OdbierzKomunikat(std::uint8_t) override
    {
        QAction* akcja = okno_.Akcja("A_PokazOknoDanych");
        if (dane_ && akcja && akcja->isChecked())
            dane_->UstawWarstwe(okno_.F_RaportyTree() ? okno_.F_RaportyTree()->AktualnaWarstwa() : nullptr);
    }

private:
    TMainForm& okno_;
    QPointer<TF_Dane> dane_;
};

} // namespace

TFabrykaOkien DomyslnaFabrykaOkien()
{
    TFabrykaOkien fabryka;
    fabryka.KreatorWizualizacji = [](QWidget* rodzic) -> std::unique_ptr<TOknoKreatoraWizualizacji> {
        return std::make_unique<TKreatorWizualizacji>(rodzic);
    };
    fabryka.KreatorPola = [](QWidget* rodzic) -> std::unique_ptr<TOknoKreatoraPola> {
        return std::make_unique<TKreatorPola>(rodzic);
    };
    fabryka.KreatorRankingu = [](QWidget* rodzic) -> std::unique_ptr<TOknoKreatoraRankingu> {
        return std::make_unique<TKreatorRankingu>(rodzic);
    };
    fabryka.KreatorStrefy = [](QWidget* rodzic) -> std::unique_ptr<TOknoKreatoraStrefy> {
        return std::make_unique<TKreatorStrefy>(rodzic);
    };
    fabryka.Wydruk = [](QWidget* rodzic) -> std::unique_ptr<TOknoWydruku> {
        return std::make_unique<TOknoWydrukuSzablonow>(rodzic);
    };
    fabryka.OknoDanych = [](TMainForm& okno) -> std::unique_ptr<TOknoDanych> {
        return std::make_unique<TOknoDanychSiatki>(okno);
    };
    return fabryka;
}

TFabrykaOkien& FabrykaOkien()
{
    static TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    return fabryka;
}
