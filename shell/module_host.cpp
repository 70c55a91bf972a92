/*
 * Finds modules in the program's and the user's folder, starts them, puts their commands on the
 * ribbon and takes them away again. ZaladujModuly passes libraries to ZaladujModul, which probes
 * an unknown one in a separate process, opens it, checks its version and lets DodajModul turn its
 * description into tabs, groups and buttons. What is added to the ribbon gets a record in
 * ElementyWstazki, tagged with the library's handle; clicks, visibility and removal work from
 * these records. They hold pointers into module code, so they must be cleared or removed before
 * the library closes.
 */
#include "shell/module_host.h"

#include "model/base/global_params.h"
#include "model/base/ui_services.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "shell/host_interface.h"
#include "shell/main_window.h"
#include "shell/module_description.h"
#include "shell/module_probe_cache.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "ui_base/shell_log.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// 16 MiB, that is 16777216 bytes, the longest description the module interface allows.
constexpr size_t kNajdluzszyOpis = 16u << 20;

// A static inside a function exists from its first use, so the path can be set before any manager
// is built. While it is empty, the probe beside the program is used.
std::string& DomyslnyProbnik()
{
    static std::string sciezka;
    return sciezka;
}

std::chrono::milliseconds& DomyslnyCzasProby()
{
    static std::chrono::milliseconds czas = TManagerModulow::kCzasProby;
    return czas;
}

} // namespace

TObiektRibbon::~TObiektRibbon() = default;

// Both defaults are copied by the constructor: a change reaches managers built afterwards, not one
// that already exists.
void TManagerModulow::UstawDomyslnyProbnik(std::string sciezka) { DomyslnyProbnik() = std::move(sciezka); }
void TManagerModulow::UstawDomyslnyCzasProby(std::chrono::milliseconds czas) { DomyslnyCzasProby() = czas; }

TManagerModulow::TManagerModulow(TMainForm& okno)
    : DostepneModuly(std::make_unique<TDostepneModuly>()), Interfejs(std::make_unique<TGEVRAInterfaceImpl>(okno)),
      okno_(okno), probnik_(DomyslnyProbnik().empty() ? ProgramFolder() + "gevra-module-probe" : DomyslnyProbnik()),
      czasProby_(DomyslnyCzasProby())
{
}

// The order matters. Modules are finalised while the interface they were given still exists; then
// their ribbon pieces go, and the interface last of all that a module could have called.
TManagerModulow::~TManagerModulow()
{
    ZwolnijModuly();
    UsunElementy(0, true);
    ElementyWstazki.clear();
    Interfejs.reset();
    DostepneModuly.reset();
}

std::string TManagerModulow::KatalogModulow() { return ProgramFolder() + "Wtyczki/"; }

std::string TManagerModulow::KatalogModulowUzytkownika() { return UserAddOnFolder("Wtyczki"); }

// Starts from nothing, so it may be called again: old modules are finalised and closed, their
// ribbon pieces removed and untold problems dropped. A module that fails is skipped and the loop
// goes on with the next.
void TManagerModulow::ZaladujModuly()
{
    ZwolnijModuly();
    // A second load starts from a ribbon without the first one's buttons.
    UsunElementy(0, true);
    ElementyWstazki.clear();
    problemy_.clear();
    TModulySprawdzone sprawdzone;
    std::set<std::string> nazwy;
    // The program's folder comes first, and a file name is taken once. With "a.so" in both folders
    // the user's copy is passed over, even when the program's copy failed to load.
    for (const std::string& folder : {KatalogModulow(), KatalogModulowUzytkownika()}) {
        std::error_code blad;
        if (folder.empty() || !fs::is_directory(folder, blad))
            continue;
        // Linux lists a folder in no particular order: name order makes the
        // ribbon the same at every start.
        std::vector<fs::path> pliki;
        // The error-code forms are used so that an unreadable folder ends the listing instead of
        // throwing; files found until then are still loaded.
        for (fs::directory_iterator it(folder, blad), koniec; !blad && it != koniec; it.increment(blad))
            if (it->path().extension() == ".so")
                pliki.push_back(it->path());
        std::sort(pliki.begin(), pliki.end());
        for (const fs::path& plik : pliki)
            if (nazwy.insert(plik.filename().string()).second)
                ZaladujModul(plik.string(), sprawdzone);
    }
}

// Logs the problem at once and also keeps it for PokazProblemy, so one message can name them all
// after loading.
void TManagerModulow::Problem(const std::string& plik, const std::string& przyczyna)
{
    ZapiszBladPowloki("Moduł " + plik + ": " + przyczyna);
    problemy_.push_back(plik + ": " + przyczyna);
}

void TManagerModulow::PokazProblemy()
{
    if (problemy_.empty())
        return;
    std::string tekst = "Nie wszystkie moduły z folderu Wtyczki działają:";
    for (const std::string& p : problemy_)
        tekst += "\r" + p;
    // Emptied before the message is shown, so a problem is told once.
    problemy_.clear();
    PokazOstrzezenie(tekst);
}

// Takes one file through probe, opening, version check and start. A failure on the way is reported
// through Problem and leaves the module out; only a module that got through everything is put in
// Moduly.
void TManagerModulow::ZaladujModul(const std::string& sciezka, TModulySprawdzone& sprawdzone)
{
    const std::string plik = fs::path(sciezka).filename().string();
    TPlikModulu stan;
    const bool opisany = TModulySprawdzone::Opisz(sciezka, stan);
    // A file whose state cannot be taken is probed at every load, since there is nothing to look
    // it up by, and its success is not recorded below either.
    if (!opisany || !sprawdzone.Znany(stan)) {
        // The probe gets the current parameters as name and value pairs, because it runs in a
        // process of its own and cannot see the program's.
        std::vector<std::pair<std::string, std::string>> parametry;
        const TParametryGlobalne& globalne = ParametryGlobalne();
        for (int i = 0; i < globalne.LiczbaParametrow(); ++i)
            parametry.emplace_back(globalne.NazwaParametru(i), globalne.WartoscParametruNr(i));
        const TWynikProby proba = SprawdzModul(probnik_, sciezka, parametry, czasProby_);
        if (!proba.Udana) {
            Problem(plik, "pominięty: " + proba.Przyczyna);
            return;
        }
    }
    auto modul = std::make_unique<TObiektWtyczka>();
    modul->Plik = plik;
    modul->Biblioteka = std::make_unique<TBibliotekaModulu>();
    TBibliotekaModulu& biblioteka = *modul->Biblioteka;
    if (!biblioteka.Otworz(sciezka)) {
        Problem(plik, "pominięty: " + biblioteka.Blad());
        return;
    }
    const auto wersja = reinterpret_cast<GevraWersjaABIModulu>(biblioteka.Funkcja("WersjaABIModulu"));
    const auto inicjuj = reinterpret_cast<GevraInicjujModul>(biblioteka.Funkcja("InicjujModul"));
    if (!wersja || !inicjuj) {
        Problem(plik, wersja ? "pominięty: brak eksportu InicjujModul" : "pominięty: brak eksportu WersjaABIModulu");
        return;
    }
    // Looked up before the start, because the failure path below needs it too.
    const auto finalizuj = reinterpret_cast<GevraHakGDIPlus>(biblioteka.Funkcja("dxFinalizeGDIPlus"));
    bool zainicjowany = false;
    std::string przyczyna;
    try {
        const int32_t v = wersja();
        // The major version sits in the upper 16 bits and the minor in the lower. With the program
        // at 1.0, an answer of 65536 is 1.0 and passes; 65537 is 1.1 and is refused, as its minor
        // is above the program's; 131072 is 2.0 and is refused for its major.
        if ((v >> 16) != GEVRA_MODULE_ABI_MAJOR || (v & 0xFFFF) > GEVRA_MODULE_ABI_MINOR)
            throw std::runtime_error("wersja interfejsu " + std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF));
        if (const auto start = reinterpret_cast<GevraHakGDIPlus>(biblioteka.Funkcja("dxInitializeGDIPlus")))
            start();
        // Set only after the start hook returned, so the failure path does not finalise a module
        // refused for its version or one whose start hook threw. A module without the hook counts
        // as started.
        zainicjowany = true;
        DodajModul(plik, biblioteka, inicjuj);
        modul->PrzetworzKomunikat = reinterpret_cast<GevraPrzetworzKomunikat>(biblioteka.Funkcja("PrzetworzKomunikat"));
        // From here Moduly owns the module. The library object itself does not move, only the
        // pointer to it.
        Moduly.push_back(std::move(modul));
        // Recorded only now, after the description was accepted and the buttons made, so a module
        // that failed in the program does not count as started.
        if (opisany)
            sprawdzone.Uruchomiony(stan);
        return;
    } catch (const std::exception& e) {
        przyczyna = e.what();
    } catch (...) {
        przyczyna = "nieznany wyjątek";
    }
    // Nothing of the module may stay behind its library: a button left in
    // the ribbon would jump into unloaded code.
    UsunElementy(biblioteka.Uchwyt(), false);
    // The finaliser runs while the library is still open; it is released with modul on return. An
    // exception here is dropped, so that the first cause is the one reported.
    try {
        if (zainicjowany && finalizuj)
            finalizuj();
    } catch (...) {
    }
    Problem(plik, "pominięty: " + przyczyna);
}

// Throws on a description it cannot use. Tabs, groups and buttons made before the throw stay on
// the ribbon with their records; the caller removes them by the library's handle.
void TManagerModulow::DodajModul(const std::string& plik, TBibliotekaModulu& biblioteka, GevraInicjujModul inicjuj)
{
    const char* tekst = inicjuj(Interfejs->UchwytAplikacji(), &TGEVRAInterfaceImpl::Tablica());
    if (!tekst)
        throw std::runtime_error("InicjujModul nie zwrócił opisu");
    // Looks at one byte more than allowed and no further, even when the terminator is missing. A
    // text of exactly 16777216 bytes passes; a result of 16777217 means too long.
    const size_t dlugosc = strnlen(tekst, kNajdluzszyOpis + 1);
    if (dlugosc > kNajdluzszyOpis)
        throw std::runtime_error("opis dłuższy niż 16 MiB");
    // Copied at once, since the text belongs to the module.
    const std::string xml(tekst, dlugosc);
    if (!IsValidUtf8(xml))
        throw std::runtime_error("opis nie jest tekstem UTF-8");
    std::unique_ptr<TOpisModulu> opis;
    try {
        opis = CzytajOpisModulu(xml);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("błędny opis: ") + e.what());
    }
    Ribbon& wstazka = *okno_.dxRibbon1();
    std::set<std::string> nazwy;
    const TFunkcjeCollection& funkcje = *opis->GetFunkcje();
    for (int i = 0; i < funkcje.Count(); ++i) {
        const TFunkcjaCollectionItem& f = *funkcje.Funkcja(i);
        const TPrzycisk& p = *f.GetPrzycisk();
        const QString nazwaZakladki = QString::fromStdString(p.Zakladka);
        const QString nazwaGrupy = QString::fromStdString(p.Grupa);
        RibbonTab* zakladka = nullptr;
        // Tabs are matched by caption, so a command can join a tab of the program or of a module
        // loaded earlier. Only a tab made here gets a record, which keeps PokazPrzyciski and
        // UsunElementy away from the program's own tabs.
        for (RibbonTab* t : wstazka.Tabs())
            if (t->Caption() == nazwaZakladki) {
                zakladka = t;
                break;
            }
        if (!zakladka) {
            // New tabs go in front of the last one: with 5 tabs the place is 4, then 5 for the
            // next. An empty ribbon gives 0 rather than -1.
            const int miejsce = std::max(0, wstazka.TabCount() - 1);
            zakladka = wstazka.InsertTab(miejsce, QString("Modul_Zakladka_%1").arg(++licznik_), nazwaZakladki);
            if (!zakladka)
                throw std::runtime_error("nie można dodać zakładki " + p.Zakladka);
            zakladka->SetShown(true);
            auto zapis = std::make_unique<TObiektRibbon>();
            zapis->Rodzaj = TObiektRibbon::TRodzaj::Zakladka;
            zapis->Zakladka = zakladka;
            zapis->Modul = biblioteka.Uchwyt();
            ElementyWstazki.push_back(std::move(zapis));
        }
        RibbonGroup* pasek = nullptr;
        // Groups follow the same rule within the tab: found by caption, recorded only when made
        // here.
        for (RibbonGroup* g : zakladka->Groups())
            if (g->Caption() == nazwaGrupy) {
                pasek = g;
                break;
            }
        if (!pasek) {
            pasek = zakladka->AddGroup(QString("Modul_Grupa_%1").arg(++licznik_), nazwaGrupy);
            if (!pasek)
                throw std::runtime_error("nie można dodać grupy " + p.Grupa);
            pasek->SetShown(true);
            auto zapis = std::make_unique<TObiektRibbon>();
            zapis->Rodzaj = TObiektRibbon::TRodzaj::Pasek;
            zapis->Zakladka = zakladka;
            zapis->Pasek = pasek;
            zapis->Modul = biblioteka.Uchwyt();
            ElementyWstazki.push_back(std::move(zapis));
        }
        // One damaged picture refuses the whole module, not just this button. Masks count as well
        // as icons.
        for (const TPicture* obraz : {p.GetIkona32(), p.GetIkona16(), p.GetMaska32(), p.GetMaska16()})
            if (opis->UszkodzoneObrazy.count(obraz))
                throw std::runtime_error("obrazek przycisku \"" + p.Opis + "\" nie jest poprawną bitmapą");
        // The insertion fails for a name already met in this description, which marks the button
        // as repeated. The set belongs to one module, so two modules may use the same command
        // name.
        DodajPrzycisk(zakladka, pasek, biblioteka, f, !nazwy.insert(f.Nazwa).second);
        // The default set holds no mode the program ever sets: such a
        // button never shows, and its author is told.
        if (opis->BezDostepnosci.count(&f))
            Problem(plik,
                    "polecenie \"" + f.Nazwa + "\" nie podaje DostepnaDlaElementow; jego przycisk nie będzie widoczny");
    }
}

// Makes one button and its record. A repeated or missing export leaves Polecenie null: the button
// is still added, but a click on it does nothing.
void TManagerModulow::DodajPrzycisk(RibbonTab* zakladka, RibbonGroup* pasek, TBibliotekaModulu& biblioteka,
                                    const TFunkcjaCollectionItem& funkcja, bool powtorzona)
{
    const TPrzycisk& p = *funkcja.GetPrzycisk();
    auto zapis = std::make_unique<TObiektRibbon>();
    zapis->Rodzaj = TObiektRibbon::TRodzaj::Przycisk;
    zapis->Zakladka = zakladka;
    zapis->Pasek = pasek;
    zapis->Modul = biblioteka.Uchwyt();
    zapis->Dostepnosc = funkcja.DostepnaDlaElementow;
    zapis->Akcja = std::make_unique<QAction>(QString::fromStdString(p.Opis));
    QAction& akcja = *zapis->Akcja;
    akcja.setObjectName(QString("Modul_Akcja_%1").arg(++licznik_));
    if (powtorzona) {
        // Two buttons of one export would be one command twice over; the
        // second stays, inert, and the log says why.
        ZapiszBladPowloki("Moduł: polecenie \"" + funkcja.Nazwa + "\" powtórzone w opisie; przycisk nieczynny");
    } else {
        zapis->Polecenie = reinterpret_cast<GevraPolecenie>(biblioteka.Funkcja(funkcja.Nazwa.c_str()));
        if (!zapis->Polecenie)
            PokazBlad("W module w sekcji export brak funkcji \"" + funkcja.Nazwa + "\"");
    }
    QString podpowiedz = QString::fromStdString(p.TipNaglowek);
    // The line break is added only when there is a heading to separate from.
    if (!p.TipOpis.empty())
        podpowiedz += (podpowiedz.isEmpty() ? "" : "\n") + QString::fromStdString(p.TipOpis);
    akcja.setToolTip(podpowiedz);
    QIcon ikona;
    if (const QImage duza = ObrazZMaska(*p.GetIkona32(), *p.GetMaska32()); !duza.isNull())
        ikona.addPixmap(QPixmap::fromImage(duza));
    if (const QImage mala = ObrazZMaska(*p.GetIkona16(), *p.GetMaska16()); !mala.isNull())
        ikona.addPixmap(QPixmap::fromImage(mala));
    akcja.setIcon(ikona);
    // The bare pointer stays good after the record is moved into the list, as only its owner
    // changes. The record owns the action, which is both sender and context of the connection, so
    // the connection ends with it.
    TObiektRibbon* przycisk = zapis.get();
    QObject::connect(&akcja, &QAction::triggered, &akcja, [this, przycisk] { PrzyciskClick(*przycisk); });
    // The counter is not advanced again, so the button carries the same number as its action.
    RibbonItem* element = pasek->AddItem(RibbonItemKind::LargeButton, QString("Modul_Przycisk_%1").arg(licznik_),
                                         QString::fromStdString(p.Opis), &akcja);
    if (!element)
        throw std::runtime_error("nie można dodać przycisku " + p.Opis);
    zapis->Element = element;
    ElementyWstazki.push_back(std::move(zapis));
}

// The report pointer is null when there is no report window. Exceptions are caught here so that
// none passes on into Qt's signal handling.
void TManagerModulow::PrzyciskClick(const TObiektRibbon& przycisk)
{
    if (!przycisk.Polecenie)
        return;
    TRaportCollectionItem* raport = okno_.F_RaportyTree() ? okno_.F_RaportyTree()->AktualnyRaport() : nullptr;
    try {
        przycisk.Polecenie(Interfejs->UchwytAplikacji(), Interfejs->UchwytRaportu(raport));
    } catch (const std::exception& e) {
        ZapiszBladPowloki(std::string("Moduł: polecenie zakończone wyjątkiem: ") + e.what());
    } catch (...) {
        ZapiszBladPowloki("Moduł: polecenie zakończone wyjątkiem");
    }
}

// Calls the handlers in the order the modules were loaded. One that throws is logged and the rest
// still get the notification.
void TManagerModulow::RozeslijKomunikat(std::intptr_t komunikat, std::intptr_t wParam, std::intptr_t lParam)
{
    // A module unloaded by a handler of its own would pull the list away
    // under the loop: it walks a copy of the entry points.
    std::vector<GevraPrzetworzKomunikat> odbiorcy;
    for (const auto& m : Moduly)
        if (m->PrzetworzKomunikat && m->Biblioteka && m->Biblioteka->Otwarta())
            odbiorcy.push_back(m->PrzetworzKomunikat);
    for (GevraPrzetworzKomunikat odbiorca : odbiorcy) {
        try {
            odbiorca(komunikat, wParam, lParam);
        } catch (const std::exception& e) {
            ZapiszBladPowloki(std::string("Moduł: komunikat zakończony wyjątkiem: ") + e.what());
        } catch (...) {
            ZapiszBladPowloki("Moduł: komunikat zakończony wyjątkiem");
        }
    }
}

// Works from the inside out in three passes: buttons by mode, groups by their buttons, tabs by
// their groups. Each pass reads what the one before has set, so they cannot be merged or swapped.
void TManagerModulow::PokazPrzyciski(t_ZaznaczaneObiekty tryb)
{
    const int m = static_cast<int>(tryb);
    for (const auto& e : ElementyWstazki) {
        if (e->Rodzaj != TObiektRibbon::TRodzaj::Przycisk || !e->Element)
            continue;
        // The set must hold the mode itself, and modes above 15 lie outside its 16 bits. Modes up
        // to 3 also need zoObiektMapyBrak and modes from 5 up need zoWarstwa. So mode 2 needs 2
        // and zoObiektMapyBrak, mode 4 needs only 4, and mode 6 needs 6 and zoWarstwa.
        bool widoczny = m <= 15 && e->Dostepnosc.Contains(tryb);
        if (widoczny && m <= 3)
            widoczny = e->Dostepnosc.Contains(zoObiektMapyBrak);
        else if (widoczny && m >= 5)
            widoczny = e->Dostepnosc.Contains(zoWarstwa);
        e->Element->SetShown(widoczny);
    }
    for (const auto& e : ElementyWstazki) {
        if (e->Rodzaj != TObiektRibbon::TRodzaj::Pasek || !e->Pasek)
            continue;
        bool widoczny = false;
        // Buttons are matched by group, not by module, so one module's group stays visible while
        // another module's button in it is shown. A group of the program has no record and is left
        // as it is.
        for (const auto& b : ElementyWstazki)
            if (b->Rodzaj == TObiektRibbon::TRodzaj::Przycisk && b->Pasek == e->Pasek && b->Element &&
                b->Element->IsShown())
                widoczny = true;
        e->Pasek->SetShown(widoczny);
    }
    for (const auto& e : ElementyWstazki) {
        if (e->Rodzaj != TObiektRibbon::TRodzaj::Zakladka || !e->Zakladka)
            continue;
        bool widoczna = false;
        // Only recorded groups count, which is enough because a recorded tab was itself made for a
        // module.
        for (const auto& b : ElementyWstazki)
            if (b->Rodzaj == TObiektRibbon::TRodzaj::Pasek && b->Zakladka == e->Zakladka && b->Pasek &&
                b->Pasek->IsShown())
                widoczna = true;
        e->Zakladka->SetShown(widoczna);
    }
}

// For each open library the finaliser runs first, then the commands are cleared, then the library
// is closed. The buttons themselves stay on the ribbon, inert, until UsunElementy removes them.
void TManagerModulow::ZwolnijModuly()
{
    for (const auto& m : Moduly) {
        if (!m->Biblioteka || !m->Biblioteka->Otwarta())
            continue;
        try {
            if (const auto koniec = reinterpret_cast<GevraHakGDIPlus>(m->Biblioteka->Funkcja("dxFinalizeGDIPlus")))
                koniec();
        } catch (...) {
            ZapiszBladPowloki("Moduł " + m->Plik + ": dxFinalizeGDIPlus zakończone wyjątkiem");
        }
        // Its buttons cannot outlive the code they call.
        for (const auto& e : ElementyWstazki)
            if (e->Modul == m->Biblioteka->Uchwyt())
                e->Polecenie = nullptr;
        m->Biblioteka->Zamknij();
    }
    // Drops the notification entry points along with the modules, so RozeslijKomunikat finds none
    // of them later.
    Moduly.clear();
}

// Removes the pieces with the given library handle, or all of them with wszystkie, when modul is
// ignored. Buttons go before groups and groups before tabs, because removing a piece goes through
// the one that contains it.
void TManagerModulow::UsunElementy(std::uintptr_t modul, bool wszystkie)
{
    Ribbon* wstazka = okno_.dxRibbon1();
    const auto nalezy = [&](const TObiektRibbon& e) { return wszystkie || e.Modul == modul; };
    for (const auto& e : ElementyWstazki)
        if (nalezy(*e) && e->Rodzaj == TObiektRibbon::TRodzaj::Przycisk && e->Element && e->Pasek)
            e->Pasek->RemoveItem(e->Element);
    for (const auto& e : ElementyWstazki)
        if (nalezy(*e) && e->Rodzaj == TObiektRibbon::TRodzaj::Pasek && e->Pasek && e->Zakladka)
            e->Zakladka->RemoveGroup(e->Pasek);
    for (const auto& e : ElementyWstazki)
        if (nalezy(*e) && e->Rodzaj == TObiektRibbon::TRodzaj::Zakladka && e->Zakladka && wstazka)
            wstazka->RemoveTab(e->Zakladka);
    // The records go last: the passes above read their pointers, and they own the actions that the
    // ribbon items use until they are removed.
    std::erase_if(ElementyWstazki, [&](const std::unique_ptr<TObiektRibbon>& e) { return nalezy(*e); });
}
