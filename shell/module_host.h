#pragma once
// The plug-in host: loads the modules of the folder Wtyczki beside the
// program, puts one large ribbon button per command of each into the tab
// and group its description names, forwards the program's notifications to
// the modules in load order, shows and hides their buttons as the context
// changes, and unloads them at the end. A module that does not load, does
// not start or describes itself wrongly is skipped with a log entry, and the
// user learns of every such module in one message once the program is up;
// the program goes on without it.
#include "shell/module_abi.h"
#include "shell/module_library.h"
#include "shell/ribbon_switcher.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TModulySprawdzone;
class QAction;
class RibbonGroup;
class RibbonItem;
class RibbonTab;
class TFunkcjaCollectionItem;
class TGEVRAInterfaceImpl;
class TMainForm;

// The viewing-mode flag that the command line sets.
class TDostepneModuly {
public:
    bool TrybPodgladu = false;
};

// One loaded module.
class TObiektWtyczka {
public:
    GevraPrzetworzKomunikat PrzetworzKomunikat = nullptr;
    std::string Plik;
    std::unique_ptr<TBibliotekaModulu> Biblioteka;
};

// A tab, a group or a button that the host added, with the module it was
// added for. Groups of this ribbon are their own bars.
class TObiektRibbon {
public:
    enum class TRodzaj { Zakladka, Pasek, Przycisk };
    TRodzaj Rodzaj = TRodzaj::Przycisk;
    QPointer<RibbonItem> Element;
    QPointer<RibbonTab> Zakladka;
    QPointer<RibbonGroup> Pasek;
    TDostepnoscFunkcji Dostepnosc;
    std::uintptr_t Modul = 0;
    std::unique_ptr<QAction> Akcja;
    GevraPolecenie Polecenie = nullptr;
    ~TObiektRibbon();
};

class TManagerModulow {
public:
    // The probe's time for one module before it is refused.
    static constexpr std::chrono::milliseconds kCzasProby{10000};

    explicit TManagerModulow(TMainForm& okno);
    ~TManagerModulow();
    TManagerModulow(const TManagerModulow&) = delete;
    TManagerModulow& operator=(const TManagerModulow&) = delete;

    std::vector<std::unique_ptr<TObiektWtyczka>> Moduly;
    std::vector<std::unique_ptr<TObiektRibbon>> ElementyWstazki;
    std::unique_ptr<TDostepneModuly> DostepneModuly;
    std::unique_ptr<TGEVRAInterfaceImpl> Interfejs;

    // The program's folder followed by "Wtyczki/".
    static std::string KatalogModulow();
    // The user's own modules, loaded after the program's: a module of the
    // same file name as one of the program's is the program's.
    static std::string KatalogModulowUzytkownika();
    void ZaladujModuly();
    // What went wrong with the modules of the last load, one line each
    // ("file: why"), until PokazProblemy shows them.
    const std::vector<std::string>& Problemy() const { return problemy_; }
    // One warning naming every module problem of the load, then forgotten.
    void PokazProblemy();
    void ZwolnijModuly();
    void RozeslijKomunikat(std::intptr_t komunikat, std::intptr_t wParam, std::intptr_t lParam);
    void PokazPrzyciski(t_ZaznaczaneObiekty tryb);

    // The probe program (gevra-module-probe beside the program unless set)
    // and its time per module.
    void UstawProbnik(std::string sciezka) { probnik_ = std::move(sciezka); }
    void UstawCzasProby(std::chrono::milliseconds czas) { czasProby_ = czas; }
    // Where the tests' builds keep the probe; the program sets none.
    static void UstawDomyslnyProbnik(std::string sciezka);
    static void UstawDomyslnyCzasProby(std::chrono::milliseconds czas);

private:
    void ZaladujModul(const std::string& sciezka, TModulySprawdzone& sprawdzone);
    void DodajModul(const std::string& plik, TBibliotekaModulu& biblioteka, GevraInicjujModul inicjuj);
    void DodajPrzycisk(RibbonTab* zakladka, RibbonGroup* pasek, TBibliotekaModulu& biblioteka,
                       const TFunkcjaCollectionItem& funkcja, bool powtorzona);
    void PrzyciskClick(const TObiektRibbon& przycisk);
    // Removes what was added for the module (every module for 0): buttons
    // first, then groups, then tabs.
    void UsunElementy(std::uintptr_t modul, bool wszystkie);
    void Problem(const std::string& plik, const std::string& przyczyna);

    TMainForm& okno_;
    std::string probnik_;
    std::chrono::milliseconds czasProby_;
    int licznik_ = 0;
    std::vector<std::string> problemy_;
};
