#pragma once
// What the main window's commands need of the wizards, the print window and
// the data window, one small interface each, so that the commands do not
// depend on how those windows are built. One factory, filled at start-up,
// makes them; tests put scripted windows in its place.
//
// Every wizard is made for one use and freed by the caller; ShowModal
// answers mrOk (1) when the user finished it, anything else counts as
// cancelled. The inputs are set by the caller before ShowModal.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TF_WizardZrodlaDanych;
class TGIS_ViewerWnd;
namespace IntList {
class TIntList;
}
class TMainForm;
class TPoleZrodlaDanychCollectionItem;
class TRaportCollectionItem;
class TRankingCollectionItem;
class TStrefaDojazduItems;
class TWarstwaCollectionItem;

// The visualisation wizard.
class TOknoKreatoraWizualizacji {
public:
    virtual ~TOknoKreatoraWizualizacji() = default;
    // The working copy it edits and the layer itself, read only.
    TWarstwaCollectionItem* Kopia = nullptr;
    TWarstwaCollectionItem* Warstwa = nullptr;
    virtual int ShowModal() = 0;
    // Noted when shown: the copy had no visualisation type yet.
    virtual bool BezWizualizacji() const = 0;
};

// The field wizard.
class TOknoKreatoraPola {
public:
    virtual ~TOknoKreatoraPola() = default;
    TWarstwaCollectionItem* Warstwa = nullptr;
    // The field to edit; none for a new one.
    TPoleZrodlaDanychCollectionItem* Pole = nullptr;
    virtual int ShowModal() = 0;
    // "Wartość pola jest obliczana po zakończeniu kreatora".
    virtual bool ObliczPoZakonczeniu() const = 0;
    // The field it made or edited (a new one is already in the layer's
    // field list).
    virtual TPoleZrodlaDanychCollectionItem* PoleWynikowe() const = 0;
};

// The ranking wizard: it fills the ranking it is given.
class TOknoKreatoraRankingu {
public:
    virtual ~TOknoKreatoraRankingu() = default;
    TRaportCollectionItem* Raport = nullptr;
    bool TrybEdycji = false;
    TRankingCollectionItem* Ranking = nullptr;
    virtual int ShowModal() = 0;
};

// The drive-time zone wizard: it fills the zone it is given, its two
// choices (computed while loading, computed after the wizard) included.
class TOknoKreatoraStrefy {
public:
    virtual ~TOknoKreatoraStrefy() = default;
    TRaportCollectionItem* Raport = nullptr;
    bool TrybEdycji = false;
    TStrefaDojazduItems* Strefa = nullptr;
    virtual int ShowModal() = 0;
};

// The print window of HTML page templates; kept between prints while it
// stays usable.
class TOknoWydruku {
public:
    virtual ~TOknoWydruku() = default;
    // False once the templates folder or a template is missing.
    virtual bool Uzyteczne() const = 0;
    // Loads a template of the templates folder; a missing one makes the
    // window unusable and raises with the path.
    virtual void UstawSzablon(const std::string& plik) = 0;
    // 0 other, 1 map, 2 data, 3 map and data.
    virtual void UstawRodzajWydruku(int rodzaj) = 0;
    TRaportCollectionItem* Raport = nullptr;
    TWarstwaCollectionItem* Warstwa = nullptr;
    const IntList::TIntList* Zaznaczenie = nullptr;
    TGIS_ViewerWnd* Viewer = nullptr;
    double WspolczynnikPowiekszenia = 1.0;
    virtual int ShowModal() = 0;
};

// The data window: made once, shown and hidden by its toggle.
class TOknoDanych {
public:
    virtual ~TOknoDanych() = default;
    virtual QWidget* Okno() = 0;
    // The layer is going away: nothing of it may stay on show.
    virtual void ZapomnijWarstwe(TWarstwaCollectionItem* warstwa) = 0;
    // The report is closing: none of its layers may stay on show.
    virtual void ZapomnijWarstwyRaportu(TRaportCollectionItem* raport) = 0;
    // The window's bus receiver.
    virtual void OdbierzKomunikat(std::uint8_t kod) = 0;
    // Appends the uids of the grid's selected rows.
    virtual void PobierzZaznaczone(std::vector<std::int32_t>& lista) const = 0;
};

struct TFabrykaOkien {
    // Shows the data-source wizard modally and answers its result; its
    // exec() when empty.
    std::function<int(TF_WizardZrodlaDanych& kreator)> PokazKreatorZrodlaDanych;
    std::function<std::unique_ptr<TOknoKreatoraWizualizacji>(QWidget* rodzic)> KreatorWizualizacji;
    std::function<std::unique_ptr<TOknoKreatoraPola>(QWidget* rodzic)> KreatorPola;
    std::function<std::unique_ptr<TOknoKreatoraRankingu>(QWidget* rodzic)> KreatorRankingu;
    std::function<std::unique_ptr<TOknoKreatoraStrefy>(QWidget* rodzic)> KreatorStrefy;
    std::function<std::unique_ptr<TOknoWydruku>(QWidget* rodzic)> Wydruk;
    // May answer none (the window cannot be made).
    std::function<std::unique_ptr<TOknoDanych>(TMainForm& okno)> OknoDanych;
};

// The program's windows.
TFabrykaOkien DomyslnaFabrykaOkien();
// The factory the commands use; the program's windows until replaced.
TFabrykaOkien& FabrykaOkien();

// Puts another factory in place for its lifetime (tests).
class TZamianaFabrykiOkien {
public:
    explicit TZamianaFabrykiOkien(TFabrykaOkien fabryka) : poprzednia_(FabrykaOkien())
    {
        FabrykaOkien() = std::move(fabryka);
    }
    ~TZamianaFabrykiOkien() { FabrykaOkien() = std::move(poprzednia_); }
    TZamianaFabrykiOkien(const TZamianaFabrykiOkien&) = delete;
    TZamianaFabrykiOkien& operator=(const TZamianaFabrykiOkien&) = delete;

private:
    TFabrykaOkien poprzednia_;
};
