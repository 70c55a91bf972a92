#include "shell/wizard_windows.h"

#include "model/base/ui_services.h"
#include "shell/data_window.h"
#include "shell/main_window.h"
#include "shell/print_window.h"
#include "shell/report_tree_window.h"
#include "ui_base/base_forms.h"
#include "viewer/viewer_wnd.h"
#include "wizards/visualisation_wizard.h"

#include <QAction>
#include <QPointer>

#include <string>

// Windows this build of the program does not have yet stand in as windows
// that say so and are cancelled: the command then leaves the document as it
// was, as after the user's own cancel.
namespace {

void PowiedzBrak(const std::string& okno) { PokazInformacje(okno + " nie jest dostępny w tej wersji programu."); }

class TBrakKreatoraPola : public TOknoKreatoraPola {
public:
    int ShowModal() override
    {
        PowiedzBrak("Kreator opracowania definicji pola");
        return mrCancel;
    }
    bool ObliczPoZakonczeniu() const override { return false; }
    TPoleZrodlaDanychCollectionItem* PoleWynikowe() const override { return nullptr; }
};

class TBrakKreatoraRankingu : public TOknoKreatoraRankingu {
public:
    int ShowModal() override
    {
        PowiedzBrak("Kreator opracowania definicji rankingu");
        return mrCancel;
    }
};

class TBrakKreatoraStrefy : public TOknoKreatoraStrefy {
public:
    int ShowModal() override
    {
        PowiedzBrak("Kreator opracowania definicji strefy dojazdu");
        return mrCancel;
    }
};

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
    fabryka.KreatorPola = [](QWidget*) { return std::make_unique<TBrakKreatoraPola>(); };
    fabryka.KreatorRankingu = [](QWidget*) { return std::make_unique<TBrakKreatoraRankingu>(); };
    fabryka.KreatorStrefy = [](QWidget*) { return std::make_unique<TBrakKreatoraStrefy>(); };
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
