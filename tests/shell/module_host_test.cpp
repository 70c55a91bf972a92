// The plug-in host and its interface, driven through test modules built
// with the tests: loading (good, bad, crashing, hanging modules), the
// ribbon they fill, notifications in load order, the context rule for their
// buttons, unloading, and the host interface as a module meets it.
#include "shell/module_host.h"
#include "shell/module_probe_cache.h"

#include "mapview/editor_settings.h"
#include "mapview/map_manager.h"
#include "model/report/visualisation.h"
#include "model/report/sub_layers.h"
#include "viewer/editor.h"
#include "mapview/overlay_manager.h"
#include "model/base/global_params.h"
#include "model/base/log.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/codec.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "printing/print_layout.h"
#include "shell/host_interface.h"
#include "shell/main_window.h"
#include "shell/module_description.h"
#include "shell/module_values.h"
#include "shell/data_grid_model.h"
#include "shell/data_window.h"
#include "shell/wizard_windows.h"
#include "model/sources/database_source.h"
#include "model/sources/map_data_source.h"
#include "mapview/attribute_editor.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_folder.h"
#include "ui_base/shell_log.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <QAction>
#include <QTest>
#include <QTreeView>
#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Drives the plug-in host with real shared libraries: test modules are copied into a private
// program folder, a main window is built and loads them, and the checks read the ribbon, the
// message boxes, the log and a record file the modules write. Derived fixtures add a sample report
// and call the host interface's function table, directly or through a module's button, and compare
// results with Python tools such as shapely and dbfread. The program folder, the probe path, the
// record variable and the module files must be in place before the window is created, because
// loading happens during its construction.
class ModuleHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt widgets need a running application object, so it has to exist before a test builds
        // the main window.
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        // From here on the host looks for modules under the temporary folder, the same place that
        // Wtyczki() fills.
        SetProgramFolder(dir_.file("program"));
        // The probe path and the probe's time limit are static defaults of the manager, shared by
        // every window in the process. They have to be set before Okno() and put back in
        // TearDown().
        TManagerModulow::UstawDomyslnyProbnik(GEVRA_MODULE_PROBE_PATH);
        // The test modules write their lines to the file named here. The variable is set before a
        // window exists so that a module's start in the probe is recorded as well as its start in
        // the program.
        setenv("GEVRA_TEST_ZAPIS", dir_.file("zapis.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("GEVRA_TEST_ZAPIS");
        TManagerModulow::UstawDomyslnyProbnik({});
        // ModulesThatCannotStartAreSkippedAndNamedInOneMessage shortens this limit to 1000 ms for
        // one module. The default is restored here even when that test stops early on a failed
        // ASSERT, so later tests do not inherit the short limit.
        TManagerModulow::UstawDomyslnyCzasProby(TManagerModulow::kCzasProby);
        SetProgramFolder("");
    }

    // Creates the folder as a side effect, so a test that needs a program without a module folder
    // must not call this before building its window.
    fs::path Wtyczki()
    {
        const fs::path katalog = dir_.path() / "program" / "Wtyczki";
        fs::create_directories(katalog);
        return katalog;
    }
    // Overwriting is allowed so that a module can be copied a second time, which is how
    // AKnownUnchangedModuleStartsOncePerRun replaces a file. Call it before Okno(): a window
    // already built does not pick the file up by itself.
    void Dodaj(const std::string& modul)
    {
        fs::copy_file(fs::path(GEVRA_TEST_MODULES_DIR) / (modul + ".so"), Wtyczki() / (modul + ".so"),
                      fs::copy_options::overwrite_existing);
    }
    // Building the window loads the modules, but the window is not shown yet. Warnings about
    // modules that failed to load wait for show() and a turn of the event loop, so tests can look
    // at the state before and after them.
    std::unique_ptr<TMainForm> Okno()
    {
        auto okno = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
        okno->resize(1000, 700);
        // An unnamed report closes without a file.
        okno->UstawDialogPliku([](const TDialogPliku&) { return std::optional<std::string>(); });
        return okno;
    }
    // Reads the whole file anew on each call and returns its lines in the order they were written.
    // The result is a copy, so a test that wants only new lines must remember the size first. The
    // final line break adds no empty entry: "a\nb\n" gives two lines.
    std::vector<std::string> Zapis()
    {
        std::vector<std::string> linie;
        std::istringstream tekst(testsupport::ReadFile(dir_.file("zapis.txt")));
        for (std::string linia; std::getline(tekst, linia);)
            linie.push_back(linia);
        return linie;
    }
    // Gives an empty text when no shell log is open, so a test can search the result without
    // checking for a log first.
    std::string Log() { return LogPowloki() ? testsupport::ReadFile(LogPowloki()->GetFileName()) : std::string(); }

    static std::vector<std::string> Zakladki(const Ribbon& wstazka)
    {
        std::vector<std::string> nazwy;
        for (RibbonTab* t : wstazka.Tabs())
            nazwy.push_back(t->Caption().toStdString());
        return nazwy;
    }
    // Returns the first tab whose caption matches exactly, letter case included, or null when
    // there is none.
    static RibbonTab* Zakladka(const Ribbon& wstazka, const char* nazwa)
    {
        for (RibbonTab* t : wstazka.Tabs())
            if (t->Caption() == QString::fromUtf8(nazwa))
                return t;
        return nullptr;
    }
    // Accepts a null tab and then finds nothing, so calls can be nested as Grupa(Zakladka(...),
    // ...) and one null check on the group covers both lookups.
    static RibbonGroup* Grupa(RibbonTab* t, const char* nazwa)
    {
        for (RibbonGroup* g : t ? t->Groups() : std::vector<RibbonGroup*>{})
            if (g->Caption() == QString::fromUtf8(nazwa))
                return g;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the temporary folder goes first and the settings
    // last. Windows are locals of the test bodies and are gone before any of these.
    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
};

TEST_F(ModuleHost, AGoodModulePutsItsCommandsIntoOneNewTabBeforeTheLast)
{
    Dodaj("modul_dobry");
    auto okno = Okno();
    ASSERT_EQ(okno->ManagerModulow()->Moduly.size(), 1u) << Log();
    const Ribbon& wstazka = *okno->dxRibbon1();
    const std::vector<std::string> zakladki = Zakladki(wstazka);
    // Guards the index size() - 2 below: the size is unsigned, so with fewer than two tabs the
    // subtraction would wrap to a huge index.
    ASSERT_GE(zakladki.size(), 3u);
    EXPECT_EQ(zakladki[zakladki.size() - 2], "Moduły testowe");
    EXPECT_EQ(zakladki.back(), "Pomoc");
    RibbonTab* tab = Zakladka(wstazka, "Moduły testowe");
    ASSERT_EQ(tab->Groups().size(), 1u);
    RibbonGroup* grupa = tab->Groups()[0];
    EXPECT_EQ(grupa->Caption(), "Grupa testowa");
    ASSERT_EQ(grupa->Items().size(), 2u);
    EXPECT_EQ(grupa->Items()[0]->Kind(), RibbonItemKind::LargeButton);
    EXPECT_EQ(grupa->Items()[0]->Action()->text(), "PolecenieA");
    EXPECT_EQ(grupa->Items()[0]->Action()->toolTip(), QString::fromUtf8("Nagłówek"));
    EXPECT_EQ(grupa->Items()[1]->Action()->text(), "PolecenieB");
    EXPECT_TRUE(ui_.Teksty().empty());
    // The probe asks for the description only; the module's start-up runs
    // once, in the program.
    EXPECT_EQ(Zapis(),
              (std::vector<std::string>{"modul_dobry inicjuj 1", "modul_dobry start", "modul_dobry inicjuj 0"}));
    EXPECT_EQ(okno->ManagerModulow()->Moduly.size(), 1u);

    // A click calls the export with the application's handle, and the
    // current report's (none yet).
    okno->show();
    grupa->Items()[0]->Action()->trigger();
    EXPECT_EQ(Zapis().back(), "modul_dobry PolecenieA 1 0 0");
}

// A program run starts a module once: the probe tries a module file the
// first time it is met, again once the file changed or a run ended while
// modules started, and never a known, unchanged one.
TEST_F(ModuleHost, AKnownUnchangedModuleStartsOncePerRun)
{
    Dodaj("modul_dobry");
    // Counts over the whole record file, so the results are running totals. The argument is the
    // text after "inicjuj": "1" is written when the probe starts the module and "0" when the
    // program does.
    const auto starty = [this](const char* gdzie) {
        const std::vector<std::string> zapis = Zapis();
        return std::count(zapis.begin(), zapis.end(), std::string("modul_dobry inicjuj ") + gdzie);
    };
    // The window is destroyed when the lambda returns, so each call is one complete program run
    // from loading to closing.
    const auto uruchom = [this] {
        auto okno = Okno();
        EXPECT_EQ(okno->ManagerModulow()->Moduly.size(), 1u) << Log();
    };
    // Both numbers are totals since the start of the test, not counts for the row. Replacing the
    // module, for example, moves the probe's total from 1 to 2 and the program's from 3 to 4.
    struct Przebieg {
        const char* co;
        std::function<void()> przed;
        long proby;
        long programy;
    };
    const Przebieg przebiegi[] = {
        {"first run", [] {}, 1, 1},
        {"second run", [] {}, 1, 2},
        {"third run", [] {}, 1, 3},
        // Copied again: the same bytes, but another file as far as anyone
        // can tell without reading it.
        {"module replaced", [this] { Dodaj("modul_dobry"); }, 2, 4},
        {"after the replacement", [] {}, 2, 5},
        // A run that ended during the modules' start-up leaves no list.
        {"a run died while modules started", [] { TModulySprawdzone przerwany; }, 3, 6},
        {"a run after that", [] {}, 3, 7},
    };
    // The rows build on each other: a run is judged by the list of known modules that the runs
    // before it left behind. Reordering or removing a row changes the totals expected in the rows
    // after it.
    for (const Przebieg& p : przebiegi) {
        SCOPED_TRACE(p.co);
        p.przed();
        uruchom();
        EXPECT_EQ(starty("1"), p.proby);
        EXPECT_EQ(starty("0"), p.programy);
    }
    // The list is the user's; the program's folder gets nothing.
    const std::string lista = TModulySprawdzone::Plik();
    ASSERT_FALSE(lista.empty());
    EXPECT_TRUE(fs::exists(lista));
    // A search limited to position 0 that returns 0 means that the path begins with the user's
    // data folder.
    EXPECT_EQ(lista.rfind(UserDataFolder(), 0), 0u) << lista;
    for (const auto& plik : fs::recursive_directory_iterator(dir_.path() / "program"))
        EXPECT_EQ(plik.path().filename().string().find("Sprawdzone"), std::string::npos) << plik.path();
}

TEST_F(ModuleHost, TabsAndGroupsAreMatchedByCaptionCaseSensitively)
{
    Dodaj("modul_analiza");
    auto okno = Okno();
    const Ribbon& wstazka = *okno->dxRibbon1();
    RibbonTab* analiza = Zakladka(wstazka, "Analiza");
    ASSERT_NE(analiza, nullptr);
    EXPECT_EQ(analiza->Groups().back()->Caption(), "Nowa grupa");
    EXPECT_EQ(analiza->Groups().back()->Items().size(), 1u);
    RibbonGroup* wynik = Grupa(Zakladka(wstazka, "Raport"), "Wynik");
    ASSERT_NE(wynik, nullptr);
    EXPECT_EQ(wynik->Items().back()->Action()->text(), "PolecenieB");
    const std::vector<std::string> zakladki = Zakladki(wstazka);
    // The new tab "raport" stands next to last although the program already has a tab "Raport":
    // captions that differ only in case are different tabs. The group placed in "Raport" itself
    // was found above, so both tabs exist side by side.
    EXPECT_EQ(zakladki[zakladki.size() - 2], "raport");
    EXPECT_EQ(std::count(zakladki.begin(), zakladki.end(), "Analiza"), 1);
}

// Each module that must not load: skipped with a log entry naming the file
// and the cause, nothing of it in the ribbon, and once the window is up one
// warning that names the file and the cause.
TEST_F(ModuleHost, ModulesThatCannotStartAreSkippedAndNamedInOneMessage)
{
    // The cause is a fragment, not a whole message. The same fragment must turn up both in the log
    // and in the warning shown to the user.
    struct Przypadek {
        const char* modul;
        const char* przyczyna;
    };
    const Przypadek przypadki[] = {
        {"modul_bez_inicjuj", "brak eksportu InicjujModul"},
        {"modul_nierozwiazany", "gevra_test_funkcja_ktorej_nie_ma"},
        {"modul_zla_wersja", "2.0"},
        {"modul_null", "InicjujModul"},
        {"modul_wyjatek", "wystartowa"},
        {"modul_awaria", "sygnał"},
        {"modul_zawieszenie", "1000 ms"},
        {"modul_nie_xml", "modul_nie_xml.so"},
        {"modul_zla_ikona", "bitmap"},
        {"modul_nie_utf8", "UTF-8"},
        // exit(0) is no answer of the module: the program would end too.
        {"modul_wyjscie", "zakończył proces podczas InicjujModul"},
        {"tekst", "to nie jest biblioteka .so"},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.modul);
        // Leaves one module per round, so the single message and the log entry can only concern
        // the file of this case. Dodaj() and the text file branch recreate the folder through
        // Wtyczki().
        fs::remove_all(Wtyczki());
        if (std::string_view(p.modul) == "tekst")
            testsupport::WriteFile((Wtyczki() / "tekst.so").string(), "to nie jest moduł\n");
        else
            Dodaj(p.modul);
        // A hanging module waits out its time; the others need not.
        TManagerModulow::UstawDomyslnyCzasProby(std::string_view(p.modul) == "modul_zawieszenie"
                                                    ? std::chrono::milliseconds(1000)
                                                    : TManagerModulow::kCzasProby);
        auto okno = Okno();
        // The log is written in the system code page while the expected fragments are UTF-8.
        // Without the conversion, causes with Polish letters such as "sygnał" would not be found.
        const std::string log = DecodeCodePage(Log(), kCodePageSystem);
        EXPECT_NE(log.find(std::string(p.modul) + ".so"), std::string::npos) << log;
        EXPECT_NE(log.find(p.przyczyna), std::string::npos) << log;
        EXPECT_TRUE(okno->ManagerModulow()->Moduly.empty());
        EXPECT_TRUE(okno->ManagerModulow()->ElementyWstazki.empty());
        EXPECT_EQ(Zakladki(*okno->dxRibbon1()).back(), "Pomoc");
        EXPECT_EQ(Zakladka(*okno->dxRibbon1(), "Zła ikona"), nullptr);
        EXPECT_TRUE(ui_.Teksty().empty()) << "nothing before the window is up";
        okno->show();
        // The warning comes through the event loop after the window is shown, so the events have
        // to be processed before it can be counted.
        QApplication::processEvents();
        ASSERT_EQ(ui_.Teksty().size(), 1u);
        EXPECT_NE(ui_.Teksty()[0].find(std::string(p.modul) + ".so: "), std::string::npos) << ui_.Teksty()[0];
        EXPECT_NE(ui_.Teksty()[0].find(p.przyczyna), std::string::npos) << ui_.Teksty()[0];
        // Emptied so that the second show() below is judged on its own messages alone.
        ui_.Komunikaty.clear();
        // Never again for the same load.
        okno->hide();
        okno->show();
        QApplication::processEvents();
        EXPECT_TRUE(ui_.Teksty().empty());
        // The window goes first and its log files after it, so the next case cannot find its file
        // name or cause in text left by this one.
        okno.reset();
        fs::remove(dir_.path() / "program" / "GEVRA.log");
        for (const auto& plik : fs::directory_iterator(dir_.path() / "program"))
            if (plik.path().extension() == ".log")
                fs::remove(plik.path());
    }
}

TEST_F(ModuleHost, AFolderNamedLikeAModuleAndNoFolderAtAllCostNothing)
{
    {
        // Wtyczki() has not been called yet, so this run truly has no module folder. That is no
        // problem worth a log entry.
        auto okno = Okno();
        EXPECT_TRUE(okno->ManagerModulow()->Moduly.empty());
        EXPECT_EQ(Log().find("Wtyczki"), std::string::npos);
    }
    // A folder with a module's extension is noted in the log and passed over, and the real module
    // next to it still loads.
    fs::create_directories(Wtyczki() / "x.so");
    Dodaj("modul_dobry");
    auto okno = Okno();
    EXPECT_NE(Log().find("x.so"), std::string::npos);
    EXPECT_EQ(okno->ManagerModulow()->Moduly.size(), 1u);
    EXPECT_TRUE(ui_.Teksty().empty());
}

TEST_F(ModuleHost, ACommandWithoutItsModesLoadsAndTheUserIsTold)
{
    Dodaj("modul_domyslny");
    auto okno = Okno();
    // The missing property is a warning and not a refusal: the module counts as loaded, and the
    // message after show() names the file, the command and the property.
    EXPECT_EQ(okno->ManagerModulow()->Moduly.size(), 1u);
    okno->show();
    QApplication::processEvents();
    ASSERT_EQ(ui_.Teksty().size(), 1u);
    EXPECT_NE(ui_.Teksty()[0].find("modul_domyslny.so: polecenie \"PolecenieA\" nie podaje DostepnaDlaElementow"),
              std::string::npos)
        << ui_.Teksty()[0];
}

// The user's own modules come after the program's; a file of a name the
// program already has is the program's.
TEST_F(ModuleHost, TheUsersModulesFolderAddsToTheProgramsOwn)
{
    Dodaj("modul_dobry");
    const fs::path wlasne = TManagerModulow::KatalogModulowUzytkownika();
    ASSERT_FALSE(wlasne.empty());
    // Has to come before the files are written, since copy_file does not create the folder it
    // copies into.
    const uitest::FolderUzytkownika folder(wlasne);
    fs::copy_file(fs::path(GEVRA_TEST_MODULES_DIR) / "modul_analiza.so", wlasne / "modul_analiza.so");
    // This file is plain text and would be reported as a problem if the host tried it. That gives
    // the loop over Problemy() below something to detect.
    testsupport::WriteFile((wlasne / "modul_dobry.so").string(), "nie moduł");
    auto okno = Okno();
    ASSERT_EQ(okno->ManagerModulow()->Moduly.size(), 2u) << Log();
    // By name alone modul_analiza would come first. The order shows that the program's folder is
    // loaded completely before the user's.
    EXPECT_EQ(okno->ManagerModulow()->Moduly[0]->Plik, "modul_dobry.so");
    EXPECT_EQ(okno->ManagerModulow()->Moduly[1]->Plik, "modul_analiza.so");
    // The file the program's own module hides is not tried at all.
    for (const std::string& problem : okno->ManagerModulow()->Problemy())
        EXPECT_NE(problem.rfind("modul_dobry.so", 0), 0u) << problem;
}

TEST_F(ModuleHost, AMissingCommandExportIsOneBoxAndAnInertButton)
{
    Dodaj("modul_brak_polecenia");
    auto okno = Okno();
    // This box appears while the window is being built, unlike the load warnings, which wait until
    // the window is shown.
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"W module w sekcji export brak funkcji \"BrakujacaFunkcja\""});
    RibbonGroup* grupa = Grupa(Zakladka(*okno->dxRibbon1(), "Brak"), "Grupa");
    ASSERT_NE(grupa, nullptr);
    ASSERT_EQ(grupa->Items().size(), 1u);
    // The button exists but has no export behind it, so the proof that a click does nothing is a
    // record of unchanged length.
    const size_t przed = Zapis().size();
    grupa->Items()[0]->Action()->trigger();
    EXPECT_EQ(Zapis().size(), przed);
}

TEST_F(ModuleHost, ACommandNamedTwiceGetsOneWorkingButtonAndALogEntry)
{
    Dodaj("modul_powtorzone");
    auto okno = Okno();
    okno->show();
    RibbonGroup* grupa = Grupa(Zakladka(*okno->dxRibbon1(), "Powtórzone"), "Grupa");
    ASSERT_NE(grupa, nullptr);
    ASSERT_EQ(grupa->Items().size(), 2u);
    EXPECT_NE(Log().find("PolecenieA"), std::string::npos);
    EXPECT_TRUE(ui_.Teksty().empty());
    // The first button of the repeated name is the one connected to the export. The second stays
    // in the ribbon, and clicking it must add nothing to the record.
    grupa->Items()[0]->Action()->trigger();
    const size_t po = Zapis().size();
    EXPECT_EQ(Zapis().back(), "modul_powtorzone PolecenieA 1 0 0");
    grupa->Items()[1]->Action()->trigger();
    EXPECT_EQ(Zapis().size(), po);
}

TEST_F(ModuleHost, NotificationsReachEveryModuleInNameOrder)
{
    Dodaj("modul_dobry");
    Dodaj("modul_analiza");
    auto okno = Okno();
    okno->show();
    // Lines written while the modules were loading lie before this index and are left out of the
    // search for the notification.
    const size_t start = Zapis().size();
    // A new report: 1130 from the report action.
    okno->Akcja("A_RaportNowy")->trigger();
    std::vector<std::string> zapis = Zapis();
    const std::vector<std::string> nowe(zapis.begin() + static_cast<long>(start), zapis.end());
    const auto nowy = std::find(nowe.begin(), nowe.end(), "modul_analiza komunikat 1130 0 0");
    ASSERT_NE(nowy, nowe.end());
    // The next entry is compared below, so it has to exist first. Checking neighbours shows that
    // both modules got the same notification directly one after the other, modul_analiza before
    // modul_dobry.
    ASSERT_NE(nowy + 1, nowe.end());
    EXPECT_EQ(*(nowy + 1), "modul_dobry komunikat 1130 0 0");
    // The mouse's place as the map manager packs it: x and y as 16-bit
    // values, negative ones included.
    const std::uint32_t l = (std::uint32_t(std::uint16_t(-5)) << 16) | std::uint16_t(-7);
    // The flags 1 and 4 are joined to 5, which is the number the modules are expected to record.
    okno->ManagerModulow()->RozeslijKomunikat(1125, 1 | 4, l);
    zapis = Zapis();
    ASSERT_GE(zapis.size(), 2u);
    EXPECT_EQ(zapis[zapis.size() - 2], "modul_analiza komunikat 1125 5 " + std::to_string(l));
    EXPECT_EQ(zapis.back(), "modul_dobry komunikat 1125 5 " + std::to_string(l));
    // Closing the report: 1129 before it goes.
    okno->Akcja("A_RaportZamknij")->trigger();
    zapis = Zapis();
    EXPECT_NE(std::find(zapis.begin(), zapis.end(), "modul_dobry komunikat 1129 0 0"), zapis.end());
}

// Mode by mode, which buttons show: the default set shows only in mode 4.
TEST_F(ModuleHost, ButtonsShowByTheModeAndTheirSet)
{
    Dodaj("modul_dobry");
    Dodaj("modul_domyslny");
    auto okno = Okno();
    TManagerModulow& host = *okno->ManagerModulow();
    RibbonGroup* grupa = Grupa(Zakladka(*okno->dxRibbon1(), "Moduły testowe"), "Grupa testowa");
    RibbonTab* domyslna = Zakladka(*okno->dxRibbon1(), "Domyślny");
    ASSERT_TRUE(grupa && domyslna);
    RibbonItem* a = grupa->Items()[0]; // zoRaport, zoObiektMapyBrak, zoWarstwa
    RibbonItem* b = grupa->Items()[1]; // zoObiektMapyJeden, zoWarstwa
    RibbonItem* d = domyslna->Groups()[0]->Items()[0];
    // The three flags are the expected visibility of the buttons a, b and d in that mode. The
    // group and the tab have no columns, because their visibility follows from these.
    struct Wiersz {
        t_ZaznaczaneObiekty tryb;
        bool a, b, d;
    };
    const Wiersz tabela[] = {
        {zoBrak, false, false, false},
        {zoRaport, true, false, false},
        {zoWarstwa, true, false, false},
        {zoPodwarstwa, false, false, false},
        {zoObiektMapy, false, false, true},
        {zoObiektMapyBrak, true, false, false},
        {zoObiektMapyJeden, false, true, false},
        {zoObiektMapyWiele, false, false, false},
        {zoObiektMapyEdycja, false, false, false},
    };
    for (const Wiersz& w : tabela) {
        SCOPED_TRACE(int(w.tryb));
        host.PokazPrzyciski(w.tryb);
        EXPECT_EQ(a->IsShown(), w.a);
        EXPECT_EQ(b->IsShown(), w.b);
        EXPECT_EQ(d->IsShown(), w.d);
        // A group shows as long as one of its buttons does. In zoObiektMapyJeden only b is visible
        // and the group stays, while in zoPodwarstwa neither is and the group goes. The tab of
        // modul_domyslny follows its single button in the same way.
        EXPECT_EQ(grupa->IsShown(), w.a || w.b);
        EXPECT_EQ(domyslna->IsShown(), w.d);
    }
}

TEST_F(ModuleHost, UnloadingFinalisesEachModuleAndEmptiesTheRibbon)
{
    Dodaj("modul_dobry");
    Dodaj("modul_analiza");
    auto okno = Okno();
    const std::vector<std::string> zakladki = Zakladki(*okno->dxRibbon1());
    // Remembered before the second load: a module's button left behind or added twice would change
    // this count even though the tabs stayed the same.
    const size_t wynik = Grupa(Zakladka(*okno->dxRibbon1(), "Raport"), "Wynik")->Items().size();
    // Loaded again: the same ribbon, not a second copy.
    okno->ManagerModulow()->ZaladujModuly();
    EXPECT_EQ(Zakladki(*okno->dxRibbon1()), zakladki);
    EXPECT_EQ(Grupa(Zakladka(*okno->dxRibbon1(), "Raport"), "Wynik")->Items().size(), wynik);
    std::vector<std::string> zapis = Zapis();
    // The first load's end only: the probe starts and ends nothing.
    EXPECT_EQ(std::count(zapis.begin(), zapis.end(), "modul_dobry koniec"), 1);
    // Two starts against one end show that loading again finalises the running modules before it
    // starts them anew.
    EXPECT_EQ(std::count(zapis.begin(), zapis.end(), "modul_dobry start"), 2);
    okno->ManagerModulow()->ZwolnijModuly();
    zapis = Zapis();
    EXPECT_EQ(std::count(zapis.begin(), zapis.end(), "modul_dobry koniec"), 2);
    EXPECT_EQ(zapis.back(), "modul_dobry koniec");
    // A button of an unloaded module does nothing.
    Grupa(Zakladka(*okno->dxRibbon1(), "Moduły testowe"), "Grupa testowa")->Items()[0]->Action()->trigger();
    EXPECT_EQ(Zapis().size(), zapis.size());
    // Destroying the window after an explicit unload must not finalise the modules a second time,
    // so the record stays the same length.
    okno.reset();
    EXPECT_EQ(Zapis().size(), zapis.size());
}

TEST_F(ModuleHost, TheDescriptionReadsDefaultsAndRefusesWhatItDoesNotKnow)
{
    // Together with the closing part this forms the smallest accepted description. Single property
    // elements are placed between the two, so each check differs from a valid document in one
    // point.
    const std::string poczatek =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><class classname=\"TOpisModulu\" name=\"TOpisModulu\">"
        "<properties>";
    const std::string koniec = "</properties></class></root>";
    const std::unique_ptr<TOpisModulu> pusty = CzytajOpisModulu(poczatek + koniec);
    EXPECT_EQ(pusty->GetFunkcje()->Count(), 0);
    EXPECT_EQ(pusty->Typ, tm_NoweFunkcje);
    // An unknown enumeration name is an error and does not fall back to the default
    // tm_NoweFunkcje. The two checks after it cover well-formed XML without the expected class
    // element and XML that is cut off.
    EXPECT_THROW(CzytajOpisModulu(poczatek + "<property name=\"Typ\" type=\"Enumeration\">tm_Inny</property>" + koniec),
                 std::exception);
    EXPECT_THROW(CzytajOpisModulu("<root/>"), std::exception);
    EXPECT_THROW(CzytajOpisModulu("<root"), std::exception);
    // A command item that was never read from XML already carries this set, so it is what applies
    // when a description leaves the property out.
    TFunkcjaCollectionItem f;
    EXPECT_EQ(f.DostepnaDlaElementow, (TDostepnoscFunkcji{zoRaport, zoWarstwa, zoPodwarstwa, zoObiektMapy}));
}

TEST(ModuleIcons, WhiteMaskPixelsBecomeTransparent)
{
    TPicture obraz, maska;
    QImage o(2, 1, QImage::Format_RGB32);
    o.setPixel(0, 0, qRgb(10, 20, 30));
    o.setPixel(1, 0, qRgb(40, 50, 60));
    QImage m(2, 1, QImage::Format_RGB32);
    m.setPixel(0, 0, qRgb(255, 255, 255));
    m.setPixel(1, 0, qRgb(0, 0, 0));
    obraz.SetBitmap(o);
    maska.SetBitmap(m);
    const QImage wynik = ObrazZMaska(obraz, maska);
    // Only the alpha is compared here, because the colour under a fully transparent pixel does not
    // matter. The pixel with the black mask must keep its colour and be fully opaque.
    EXPECT_EQ(qAlpha(wynik.pixel(0, 0)), 0);
    EXPECT_EQ(wynik.pixel(1, 0), qRgba(40, 50, 60, 255));
}

TEST(HostInterfaceTable, EveryOperationIsThereAfterItsVersionAndSize)
{
    const GevraHostInterface& t = TGEVRAInterfaceImpl::Tablica();
    EXPECT_EQ(t.Version, std::uint32_t(GEVRA_MODULE_ABI_VERSION));
    EXPECT_EQ(t.Size, sizeof(GevraHostInterface));
    EXPECT_EQ(t.Flags, 0u);
    // Modules reach the operations by their place in the table, so the header has to stay 16 bytes
    // long. A field added before the first function pointer would shift all of them.
    EXPECT_EQ(offsetof(GevraHostInterface, OstatniBlad), 16u);
    // 2 services, 41 operations, 2 accessors, each a function pointer.
    const size_t liczba = (sizeof t - offsetof(GevraHostInterface, OstatniBlad)) / sizeof(void*);
    EXPECT_EQ(liczba, 45u);
    const auto* wskazniki = reinterpret_cast<const unsigned char*>(&t) + offsetof(GevraHostInterface, OstatniBlad);
    for (size_t k = 0; k < liczba; ++k) {
        void* f = nullptr;
        // The slots have different function types, so each is copied out as raw bytes instead of
        // being read through a pointer of the wrong type.
        std::memcpy(&f, wskazniki + k * sizeof(void*), sizeof f);
        EXPECT_NE(f, nullptr) << k;
    }
}

// ------------------------------------------------------------ host interface

class HostInterface : public ModuleHost {
protected:
    // Runs one named case inside modul_cpp and returns its answer. Global parameters carry both
    // directions: the case name goes in through TestPrzypadek, the button's click runs the
    // module's command, and the module leaves its text in TestWynik. It needs a window built after
    // Dodaj("modul_cpp").
    std::string Przypadek(TMainForm& okno, const std::string& nazwa)
    {
        // Reset before the click so that the answer of an earlier case cannot pass for this one's.
        ParametryGlobalne().UstawWartoscParametru("TestWynik", "");
        // The first call in a test has to create the parameter, and later calls only change its
        // value.
        if (ParametryGlobalne().IstniejeParametr("TestPrzypadek"))
            ParametryGlobalne().UstawWartoscParametru("TestPrzypadek", nazwa);
        else
            ParametryGlobalne().DodajParametr("TestPrzypadek", nazwa);
        RibbonGroup* grupa = Grupa(Zakladka(*okno.dxRibbon1(), "Test C++"), "Interfejs");
        EXPECT_NE(grupa, nullptr);
        // The failed expectation above does not stop the function, so this return keeps a missing
        // group from being dereferenced.
        if (!grupa)
            return {};
        grupa->Items()[0]->Action()->trigger();
        return ParametryGlobalne().PobierzWartoscParametru("TestWynik");
    }
    // The global parameters outlive the window and the test, so whatever a case or a module set is
    // removed here. The list covers all tests of the fixture, and a single test creates only some
    // of the names.
    void TearDown() override
    {
        for (const char* p : {"TestWynik", "TestPrzypadek", "TestWKT", "TestDruk", "ZModulu"})
            ParametryGlobalne().UsunParametr(p);
        ModuleHost::TearDown();
    }
};

TEST_F(HostInterface, WhileAModuleStartsOnlyTheEarlyOperationsWork)
{
    Dodaj("modul_cpp");
    auto okno = Okno();
    // Read before the window is shown and before any button is clicked, so the value can only have
    // been set while the module was starting.
    EXPECT_EQ(ParametryGlobalne().PobierzWartoscParametru("ZModulu"), "tak");
    okno->show();
    EXPECT_EQ(Przypadek(*okno, "inicjowanie"), "0 -1 0 0");
    // The same case is run before and after a report is created. The different answers show that
    // the module asks for the current report on each call.
    EXPECT_EQ(Przypadek(*okno, "raport"), "brak");
    okno->Akcja("A_RaportNowy")->trigger();
    EXPECT_EQ(Przypadek(*okno, "raport"), "jest");
}

TEST_F(HostInterface, TheFourthRouteIsRefusedAndColoursStartAgainAfterRemoval)
{
    Dodaj("modul_cpp");
    auto okno = Okno();
    okno->show();
    EXPECT_EQ(Przypadek(*okno, "trasy"), "0 0 0 2 0 0 -4");
    const auto& trasy = okno->ManagerWizualizacji().WizualizacjaTras().Trasy();
    // The case removes routes and adds others, so the program's own list is checked afterwards:
    // one route is left, with its colour and a shape of two parts. The size check protects the
    // index below.
    ASSERT_EQ(trasy.size(), 1u);
    EXPECT_EQ(trasy[0]->Kolor, 958u);
    ASSERT_NE(trasy[0]->Trasa, nullptr);
    EXPECT_EQ(trasy[0]->Trasa->GetNumParts(), 2);
}

TEST_F(HostInterface, HandlesAndTextsAreCheckedAndFailuresCarryTheirText)
{
    Dodaj("modul_cpp");
    auto okno = Okno();
    okno->show();
    EXPECT_EQ(Przypadek(*okno, "uchwyty"), "-3 -3 -4");
    // From another thread nothing happens.
    GevraStatus zWatku = GEVRA_OK;
    // The thread is joined at once, so its status can be read without a race. The variable starts
    // as GEVRA_OK, so a call that left it alone would fail the next check. The missing parameter
    // shows that the refused call changed nothing.
    std::thread([&] { zWatku = TGEVRAInterfaceImpl::Tablica().UstawParametrGlobalny("ZWatku", "1"); }).join();
    EXPECT_EQ(zWatku, GEVRA_WRONG_THREAD);
    EXPECT_FALSE(ParametryGlobalne().IstniejeParametr("ZWatku"));
}

} // namespace

namespace {

// The sample report with two cities renamed to texts holding an apostrophe
// (in two letter cases), and what dbfread finds for the values: the
// record numbers, value by value, as uids.
class HostInterfaceOnSample : public HostInterface {
protected:
    // Works on copies in the temporary folder, because the script rewrites miasta.dbf in place.
    // Returns the path of the report to open, and must run before the report is opened so that the
    // layer reads the changed names.
    std::string Raport()
    {
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::overwrite_existing);
        // Edits the DBF bytes directly. The header gives the record count, the header length and
        // the record length, and byte 16 of the first field descriptor gives that field's width.
        // Each record begins with a deletion mark, hence the + 1. Padding to the full width keeps
        // the record length unchanged. Indices 2 and 4 count from zero, so they are records 3 and
        // 5.
        const std::string skrypt = R"(
import struct, sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
n, hdr, rec = struct.unpack('<IHH', d[4:12])
w = d[32 + 16]
for i, t in ((2, "D'Arc"), (4, "d'ARC")):
    o = hdr + i * rec + 1
    d[o:o + w] = t.encode('cp1250').ljust(w, b' ')
open(p, 'wb').write(d)
)";
        testsupport::WriteFile(dir_.file("popraw.py"), skrypt);
        EXPECT_EQ(
            testsupport::Run(testsupport::Python() + " " + dir_.file("popraw.py") + " " + dir_.file("miasta.dbf")), 0);
        return dir_.file("sample.gvr");
    }
    // The window shown with the changed sample open.
    std::unique_ptr<TMainForm> OtworzPrzyklad()
    {
        const std::string raport = Raport();
        auto okno = Okno();
        okno->show();
        // The test module's command names no modes: the start's one
        // message says so, and the tests below begin without it.
        QApplication::processEvents();
        for (const TKomunikat& k : ui_.Komunikaty)
            EXPECT_NE(k.Tekst.find("DostepnaDlaElementow"), std::string::npos) << k.Tekst;
        // Messages from start-up are dropped here, so a test that later expects none, or a certain
        // number, counts from the opened report on.
        ui_.Komunikaty.clear();
        okno->OtworzPlik(raport);
        EXPECT_NE(okno->F_RaportyTree()->AktualnyRaport(), nullptr);
        return okno;
    }
    // Needs an open report, so it is called after OtworzPrzyklad(). The layer found belongs to
    // that report and must not be used once the report is closed.
    static TWarstwaCollectionItem* Warstwa(TMainForm& okno, const char* nazwa)
    {
        return okno.F_RaportyTree()->AktualnyRaport()->GetWarstwy()->ZnajdzWarstwe(nazwa);
    }
    std::vector<std::int32_t> Wyrocznia(const std::vector<std::string>& wartosci)
    {
        std::string argumenty;
        for (const std::string& w : wartosci)
            argumenty += " '" + w + "'";
        // The row index counts from zero and uids from one, hence i + 1. Both sides are put in
        // upper case, so "D'Arc" also finds the record written as "d'ARC".
        const std::string skrypt = R"(
import dbfread, sys
t = list(dbfread.DBF(sys.argv[1], encoding='cp1250'))
print(' '.join(str(i + 1) for v in sys.argv[2:] for i, r in enumerate(t) if r['NAZWA'].strip().upper() == v.upper()))
)";
        testsupport::WriteFile(dir_.file("wyrocznia.py"), skrypt);
        std::string wynik;
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + dir_.file("wyrocznia.py") + " " +
                                       dir_.file("miasta.dbf") + " \"D'Arc\" Berlin",
                                   &wynik),
                  0);
        (void)argumenty;
        std::vector<std::int32_t> uidy;
        std::istringstream tekst(wynik);
        for (std::int32_t u; tekst >> u;)
            uidy.push_back(u);
        return uidy;
    }
};

TEST_F(HostInterfaceOnSample, SelectingByValuesFindsWhatDbfreadFindsApostrophesIncluded)
{
    const std::string raport = Raport();
    auto okno = Okno();
    okno->show();
    okno->OtworzPlik(raport);
    ASSERT_NE(okno->F_RaportyTree()->AktualnyRaport(), nullptr);
    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    const std::vector<std::int32_t> oczekiwane = Wyrocznia({"D'Arc", "Berlin"});
    // Two records match "D'Arc" in either letter case, and one matches Berlin.
    ASSERT_EQ(oczekiwane.size(), 3u);
    const char* wartosci[] = {"D'Arc", "Berlin"};
    EXPECT_EQ(host.ZaznaczWgListyWartosci("Miasta", "NAZWA", wartosci, 2), GEVRA_OK);
    // A reference to the map manager's own selection, so the checks further down see the state
    // after each later call without fetching it again.
    const TIntList& zaznaczenie = okno->ManagerMapy()->Zaznaczenie;
    std::vector<std::int32_t> wybrane;
    for (int k = 0; k < zaznaczenie.GetCount(); ++k)
        wybrane.push_back(zaznaczenie.Get(k));
    // The order is compared too: the objects of the first value come before those of the second.
    EXPECT_EQ(wybrane, oczekiwane);
    // One value through the tagged form.
    GevraValue v{};
    v.Kind = GEVRA_VALUE_TEXT;
    v.Text = "d'arc";
    EXPECT_EQ(host.ZaznaczWgWartosci("Miasta", "NAZWA", &v), GEVRA_OK);
    // Two and not more: a new selection by value replaces the one before it. The lower-case text
    // still finds both spellings.
    EXPECT_EQ(zaznaczenie.GetCount(), 2);
    // The single walk against the plain one, value by value.
    TGIS_LayerVector& miasta =
        *okno->F_RaportyTree()->AktualnyRaport()->GetWarstwy()->ZnajdzWarstwe("Miasta")->PobierzWarstweGIS();
    // Covers the awkward inputs together: one value twice in different letter case, a value that
    // no object has, and an empty one. The results must agree in order and in repeats.
    const std::vector<std::string> lista = {"berlin", "D'Arc", "Nie ma takiego", "Berlin", ""};
    EXPECT_EQ(ObiektyOWartosciach(miasta, "NAZWA", lista), ObiektyOWartosciachProsto(miasta, "NAZWA", lista));
    // Missing layer or field: nothing, and told so.
    EXPECT_EQ(host.ZaznaczWgListyWartosci("Brak", "NAZWA", wartosci, 2), GEVRA_NOT_FOUND);
    EXPECT_EQ(host.ZaznaczWgListyWartosci("Miasta", "BRAK", wartosci, 2), GEVRA_NOT_FOUND);
    // A null list with a count of 2 is refused as a bad argument, before any lookup could report
    // something missing.
    EXPECT_EQ(host.ZaznaczWgListyWartosci("Miasta", "NAZWA", nullptr, 2), GEVRA_BAD_ARGUMENT);
}

TEST_F(HostInterfaceOnSample, PolygonsFromWktAndContainmentAgainstShapely)
{
    auto okno = OtworzPrzyklad();
    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    TWarstwaCollectionItem* kraje = Warstwa(*okno, "Kraje");
    TWarstwaCollectionItem* miasta = Warstwa(*okno, "Miasta");
    const GevraHandle uKraje = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, kraje);
    GevraHandle gisKraje = 0, gisMiasta = 0;
    ASSERT_EQ(host.WarstwaGIS(uKraje, &gisKraje), GEVRA_OK);
    ASSERT_EQ(host.WarstwaGIS(TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, miasta), &gisMiasta),
              GEVRA_OK);
    // New objects get uids above the last one in use, so comparing with this value shows that the
    // object was added and not found.
    const std::int32_t ostatni = kraje->PobierzWarstweGIS()->GetLastUid();
    // A polygon around central Europe.
    const char* wkt = "POLYGON((5 45,25 45,25 56,5 56,5 45))";
    std::int32_t uid = 0;
    ASSERT_EQ(host.DodajObiektWKT(uKraje, wkt, &uid), GEVRA_OK);
    ASSERT_GT(uid, ostatni);
    TGIS_Shape* ksztalt = kraje->PobierzWarstweGIS()->GetShape(uid);
    ASSERT_NE(ksztalt, nullptr);
    std::string pole;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c \"from shapely import wkt; g = wkt.loads('" + wkt +
                                   "'); print(round(g.area, 6), len(g.exterior.coords))\"",
                               &pole),
              0);
    std::ostringstream nasze;
    nasze << std::fixed << std::setprecision(1) << ksztalt->GetArea() << " " << ksztalt->GetNumPoints();
    // Both sides give "220.0 5": the rectangle is 20 by 11, and the closing point counts as the
    // fifth. The added line break matches the one that Python's print writes.
    EXPECT_EQ(nasze.str() + "\n", pole);
    // Not a polygon, or not WKT: nothing stays, uid -1, the text of why.
    for (const char* zly : {"POINT(1 2)", "POLYGON((1 2,", "to nie WKT"}) {
        SCOPED_TRACE(zly);
        const std::int32_t przed = kraje->PobierzWarstweGIS()->GetLastUid();
        std::int32_t u = 0;
        EXPECT_EQ(host.DodajObiektWKT(uKraje, zly, &u), GEVRA_FAILED);
        EXPECT_EQ(u, -1);
        const std::int32_t po = kraje->PobierzWarstweGIS()->GetLastUid();
        // A refused text may leave no trace or leave a shape that is marked deleted. Either is
        // accepted, as long as no live object stays behind.
        const TGIS_Shape* zostal = po == przed ? nullptr : kraje->PobierzWarstweGIS()->GetShape(po);
        EXPECT_TRUE(!zostal || zostal->IsDeleted) << po;
        int32_t potrzebny = 0;
        // With no buffer the call reports the size the text needs, so the failure can be shown to
        // carry a text without reading it.
        EXPECT_EQ(host.OstatniBlad(nullptr, 0, &potrzebny), GEVRA_BUFFER_TOO_SMALL);
        EXPECT_GT(potrzebny, 1);
    }
    // The cities the polygon contains, against shapely's contains.
    int32_t* uidy = nullptr;
    int32_t liczba = 0;
    ASSERT_EQ(host.ObiektyZawarte(uid, gisKraje, gisMiasta, &uidy, &liczba), GEVRA_OK);
    // The host allocates the list, so it is copied and then given back through the host's own
    // ZwolnijPamiec(). A module may use another allocator and must not free it itself.
    std::vector<std::int32_t> nasze2(uidy, uidy + liczba);
    host.ZwolnijPamiec(uidy);
    const std::string skrypt = std::string(R"(
import shapefile, sys
from shapely import wkt, geometry
g = wkt.loads(")") + wkt + R"(")
r = shapefile.Reader(sys.argv[1])
print(' '.join(str(i + 1) for i, s in enumerate(r.shapes()) if g.contains(geometry.shape(s.__geo_interface__))))
)";
    testsupport::WriteFile(dir_.file("zawarte.py"), skrypt);
    std::string wynik;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir_.file("zawarte.py") + " " + dir_.file("miasta.shp"), &wynik),
        0);
    std::vector<std::int32_t> oczekiwane;
    std::istringstream tekst(wynik);
    for (std::int32_t u; tekst >> u;)
        oczekiwane.push_back(u);
    // Without this, two empty lists would count as agreement.
    EXPECT_FALSE(oczekiwane.empty());
    EXPECT_EQ(nasze2, oczekiwane);
    // A stale handle once the report is closed.
    ui_.OczekujPytania("zmodyfikowana", false);
    okno->Akcja("A_RaportZamknij")->trigger();
    // The same handle worked at the start of this test. Once its layer is gone the host must
    // refuse it and not follow it to a destroyed object.
    EXPECT_EQ(host.DodajObiektWKT(uKraje, wkt, &uid), GEVRA_BAD_HANDLE);
}

TEST_F(HostInterfaceOnSample, EditingGroupingVoronoiAndImageExportReachTheirObjects)
{
    auto okno = OtworzPrzyklad();
    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    TWarstwaCollectionItem* kraje = Warstwa(*okno, "Kraje");
    TWarstwaCollectionItem* miasta = Warstwa(*okno, "Miasta");
    const GevraHandle uKraje = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, kraje);
    const GevraHandle uMiasta = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, miasta);

    // The editor's settings: the snapshot taken even when the object is
    // missing, and given back only by ZakonczEdycje.
    TUstawieniaEdytora& ustawienia = okno->ManagerMapy()->UstawieniaEdytora();
    ASSERT_TRUE(ustawienia.ObiektyWieloczesciowe);
    EXPECT_EQ(host.EdytujObiekt(uKraje, 999999, 0, 0, 3, 0, 0), GEVRA_NOT_FOUND);
    EXPECT_FALSE(ustawienia.ObiektyWieloczesciowe);
    EXPECT_EQ(ustawienia.Edytor().SnapKind(), 3);
    EXPECT_EQ(okno->ManagerMapy()->Zaznaczenie.GetCount(), 0);
    EXPECT_EQ(host.ZakonczEdycje(uKraje), GEVRA_OK);
    EXPECT_TRUE(ustawienia.ObiektyWieloczesciowe);
    EXPECT_EQ(ustawienia.Edytor().SnapKind(), 0);
    // Uid -1: the polygon insertion, its button pressed and left pressed.
    int wstawienia = 0;
    QAction* wstaw = okno->Akcja("A_WstawWielokat");
    // Counts real triggers, since the pressed look of the button alone could not tell a second
    // insertion from the first one still standing.
    QObject::connect(wstaw, &QAction::triggered, wstaw, [&wstawienia] { ++wstawienia; });
    // The second round starts with the button possibly still pressed from the first. The insertion
    // must be triggered again all the same, so the counter has to equal the round.
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(host.EdytujObiekt(uKraje, -1, 1, 1, 0, 0, 0), GEVRA_OK);
        EXPECT_EQ(wstawienia, k);
        EXPECT_TRUE(!wstaw->isCheckable() || wstaw->isChecked());
        EXPECT_FALSE(ustawienia.EdycjaAtrybutowPoWstawieniu);
        EXPECT_EQ(host.ZakonczEdycje(uKraje), GEVRA_OK);
        EXPECT_TRUE(ustawienia.EdycjaAtrybutowPoWstawieniu);
    }

    // The attribute editor, closed without OK.
    const std::int32_t pierwszy = kraje->PobierzWarstweGIS()->FindFirst(GisMaxExtent())->Uid;
    // EdytujAtrybuty() returns only when its window is closed. The timer is therefore set
    // beforehand and fires inside the window's own event loop, where it can close it.
    QTimer::singleShot(0, [] {
        if (QWidget* okienko = QApplication::activeModalWidget())
            okienko->close();
    });
    // Starts at a value that is neither answer, so the 0 below shows that the host wrote it.
    int32_t ok = 7;
    EXPECT_EQ(host.EdytujAtrybuty(uKraje, pierwszy, &ok), GEVRA_OK);
    EXPECT_EQ(ok, 0);

    // Grouping: the fields set, the thematic map off.
    kraje->GetFormaWizualizacji()->TypWizualizacji |= Bit(twTematyczna);
    EXPECT_EQ(host.UstawGrupowanie(uKraje, 1, "ISO", "NAZWA"), GEVRA_OK);
    EXPECT_EQ(kraje->GetFormaWizualizacji()->PolaGrupujace, "ISO");
    EXPECT_EQ(kraje->GetFormaWizualizacji()->PolaOpisuGrup, "NAZWA");
    EXPECT_FALSE(kraje->GetFormaWizualizacji()->Ma(twTematyczna));
    EXPECT_GT(kraje->GetPodWarstwyAutomatyczne()->Count(), 0);

    // The picture of one country, with its world file, as gdalinfo reads it.
    GevraHandle gisKraje = 0, gisMiasta = 0, mapa = 0;
    ASSERT_EQ(host.WarstwaGIS(uKraje, &gisKraje), GEVRA_OK);
    ASSERT_EQ(host.WarstwaGIS(uMiasta, &gisMiasta), GEVRA_OK);
    ASSERT_EQ(host.OknoMapy(&mapa), GEVRA_OK);
    const std::string obraz = dir_.file("kraj.png");
    EXPECT_EQ(host.EksportujWarstwyDoObrazu(obraz.c_str(), 200, 100, mapa, &gisKraje, 1, pierwszy), GEVRA_OK);
    std::string info;
    ASSERT_EQ(testsupport::Run("gdalinfo " + obraz, &info), 0);
    EXPECT_NE(info.find("Size is 200, 100"), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(dir_.file("kraj.PGW")));
    // A valid handle of the wrong kind: a layer where the map window is expected. The host must
    // check the kind as well as the existence.
    EXPECT_EQ(host.EksportujWarstwyDoObrazu(obraz.c_str(), 200, 100, gisKraje, &gisKraje, 1, pierwszy),
              GEVRA_BAD_HANDLE);

    // Voronoi regions of the cities within a clip polygon, into the
    // countries' layer cleared first: the clip shape stays, the regions
    // come with their labels.
    std::int32_t obszar = -1;
    // The clip polygon is put into the same layer that the call then clears and fills, so it has
    // to survive the clearing and is skipped when the regions are added up.
    ASSERT_EQ(host.DodajObiektWKT(uKraje, "POLYGON((5 45,25 45,25 56,5 56,5 45))", &obszar), GEVRA_OK);
    char* nazwy = nullptr;
    int32_t liczbaNazw = 0;
    int32_t wynik = 0;
    EXPECT_EQ(host.WyznaczPoligonyVoronoi(gisMiasta, nullptr, 0, "NAZWA", gisKraje, obszar, gisKraje, "NAZWA", 1,
                                          &nazwy, &liczbaNazw, &wynik),
              GEVRA_OK);
    EXPECT_EQ(wynik, 1);
    EXPECT_GT(liczbaNazw, 0);
    host.ZwolnijPamiec(nazwy);
    // Each label's region as the Voronoi oracle computes it in shapely.
    auto json = [](const std::string& t) {
        std::string out = "\"";
        for (const char c : t)
            out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    std::ostringstream wejscie;
    // Seventeen significant digits bring a double back exactly, so the oracle works with the same
    // coordinates as the program.
    wejscie << std::setprecision(17) << "{\"sites\": [";
    // Empty for the first site and changed to a comma by the loop's step, so commas stand only
    // between entries.
    const char* przecinek = "";
    TGIS_LayerVector& punkty = *miasta->PobierzWarstweGIS();
    // The sites: the labelled cities within the clip polygon's extent.
    for (TGIS_Shape* k = punkty.FindFirst(GisExtent(5, 45, 25, 56)); k; k = punkty.FindNext(), przecinek = ", ")
        wejscie << przecinek << "[" << k->GetPoint(0, 0).X << ", " << k->GetPoint(0, 0).Y << ", "
                << json(k->GetField("NAZWA").AsString()) << "]";
    wejscie << "], \"clip\": \"POLYGON((5 45,25 45,25 56,5 56,5 45))\"}";
    testsupport::WriteFile(dir_.file("voronoi.json"), wejscie.str());
    std::string oracle;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " +
                             testsupport::ShellQuote(testsupport::SourcePath("tests/maps/voronoi_regions_oracle.py")) +
                             " regions " + dir_.file("voronoi.json"),
                         &oracle),
        0);
    std::map<std::string, double> oczekiwane, nasze;
    std::istringstream linie(oracle);
    for (std::string linia; std::getline(linie, linia);) {
        // Each line of the oracle holds a label, a tab and an area. Regions with no area within
        // the clip are left out, because the layer holds no object for them.
        const std::size_t tab = linia.find('\t');
        if (const double pole = std::stod(linia.substr(tab + 1)); pole > 0)
            oczekiwane[linia.substr(0, tab)] = pole;
    }
    TGIS_LayerVector& regiony = *kraje->PobierzWarstweGIS();
    for (TGIS_Shape* k = regiony.FindFirst(GisMaxExtent()); k; k = regiony.FindNext())
        if (k->Uid != obszar)
            nasze[k->GetField("NAZWA").AsString()] += k->GetArea();
    ASSERT_FALSE(oczekiwane.empty());
    // The counts are compared before the loop because nasze[etykieta] creates a zero entry for a
    // missing label.
    ASSERT_EQ(nasze.size(), oczekiwane.size()) << testing::PrintToString(nasze) << testing::PrintToString(oczekiwane);
    // The tolerance is relative to the clip polygon's area of 220, which allows a difference of
    // 2.2e-7.
    for (const auto& [etykieta, pole] : oczekiwane)
        EXPECT_NEAR(nasze[etykieta], pole, 220 * 1e-9) << etykieta;
}

// A print window that notes what it was asked for.
struct Wydruki {
    std::vector<std::string> szablony;
    std::vector<int> rodzaje;
    int pokazania = 0;
};

// Stands in for the real print window through the window factory. It holds only a reference to the
// notes, so they have to outlive it.
class OknoWydrukuModulu : public TOknoWydruku {
public:
    explicit OknoWydrukuModulu(Wydruki& w) : w_(w) {}
    bool Uzyteczne() const override { return true; }
    void UstawSzablon(const std::string& plik) override { w_.szablony.push_back(plik); }
    void UstawRodzajWydruku(int rodzaj) override { w_.rodzaje.push_back(rodzaj); }
    // Returns at once as if OK had been pressed, so no modal loop holds up the test.
    int ShowModal() override
    {
        ++w_.pokazania;
        return mrOk;
    }

private:
    Wydruki& w_;
};

TEST_F(HostInterfaceOnSample, TheDataWindowsRowsAndPrintingReachAModule)
{
    Dodaj("modul_cpp");
    auto okno = OtworzPrzyklad();
    TWarstwaCollectionItem* miasta = Warstwa(*okno, "Miasta");
    // No data window yet: nothing, and told so.
    EXPECT_EQ(Przypadek(*okno, "okno_danych"), "1");
    okno->F_RaportyTree()->UstawAktualnaWarstwe(miasta);
    okno->Akcja("A_PokazOknoDanych")->setChecked(true);
    QApplication::processEvents();
    ASSERT_NE(okno->OknoDanych(), nullptr);
    auto* dane = qobject_cast<TF_Dane*>(okno->OknoDanych()->Okno());
    ASSERT_NE(dane, nullptr);
    ASSERT_EQ(dane->AktualnaWarstwa(), miasta);
    // Two rows clicked: the objects of the names the rows show.
    int nazwa = -1;
    for (std::size_t c = 0; c < dane->Model()->Columns().size(); ++c)
        if (dane->Model()->Columns()[c].Name == "NAZWA")
            nazwa = int(c);
    ASSERT_GE(nazwa, 0);
    // The module's answer begins with the status, 0 for success, followed by the uids. The
    // expected text is built in the same form, in the order of the rows 1 and 3.
    std::string oczekiwane = "0";
    for (int wiersz : {1, 3}) {
        const QModelIndex i = dane->Model()->index(wiersz, nazwa);
        // The plain click starts a new selection and the click with Control adds to it. The rows
        // are not adjacent, so a range selected by mistake would show up as an extra uid.
        QTest::mouseClick(dane->Siatka()->viewport(), Qt::LeftButton,
                          wiersz == 1 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                          dane->Siatka()->visualRect(i).center());
        const std::string tekst = i.data().toString().toStdString();
        TGIS_LayerVector* gis = miasta->PobierzWarstweGIS();
        std::vector<std::int32_t> tejNazwy;
        for (TGIS_Shape* k = gis->FindFirst(GisMaxExtent()); k; k = gis->FindNext())
            if (k->GetField("NAZWA").AsString() == tekst)
                tejNazwy.push_back(k->Uid);
        // The shown text has to belong to exactly one object, otherwise it could not tell which
        // uid the row stands for.
        ASSERT_EQ(tejNazwy.size(), 1u) << tekst;
        oczekiwane += " " + std::to_string(tejNazwy[0]);
    }
    EXPECT_EQ(Przypadek(*okno, "okno_danych"), oczekiwane);
    // Every row: every object of the layer.
    dane->Akcja("A_ZaznaczWszystko")->trigger();
    std::istringstream wszystkie(Przypadek(*okno, "okno_danych"));
    int status = -1;
    wszystkie >> status;
    EXPECT_EQ(status, GEVRA_OK);
    // The order of the rows is the grid's affair and is not compared. A multiset still notices an
    // object that is missing or returned twice.
    std::multiset<std::int32_t> zwrocone;
    for (std::int32_t u; wszystkie >> u;)
        zwrocone.insert(u);
    std::multiset<std::int32_t> warstwy;
    for (TGIS_Shape* k = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent()); k;
         k = miasta->PobierzWarstweGIS()->FindNext())
        warstwy.insert(k->Uid);
    EXPECT_EQ(zwrocone, warstwy);
    // Hidden: nothing again.
    okno->Akcja("A_PokazOknoDanych")->setChecked(false);
    EXPECT_EQ(Przypadek(*okno, "okno_danych"), "1");

    // Printing through a gallery template; an item outside the gallery
    // fails with its text and shows nothing.
    Wydruki wydruki;
    // Starts from the default factory and replaces only the print window. The notes are declared
    // before the replacement, so they still exist for as long as the factory can refer to them.
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.Wydruk = [&](QWidget*) { return std::make_unique<OknoWydrukuModulu>(wydruki); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ParametryGlobalne().DodajParametr("TestDruk", "1 7");
    EXPECT_EQ(Przypadek(*okno, "drukuj"), "0 0");
    EXPECT_EQ(wydruki.szablony, std::vector<std::string>{NazwaSzablonuWydruku(1, 7)});
    EXPECT_FALSE(wydruki.szablony[0].empty());
    EXPECT_EQ(wydruki.rodzaje, std::vector<int>{1});
    EXPECT_EQ(wydruki.pokazania, 1);
    ParametryGlobalne().UstawWartoscParametru("TestDruk", "9 9");
    EXPECT_EQ(Przypadek(*okno, "drukuj"), std::to_string(GEVRA_FAILED) + " 1");
    // Still one from the first case: an unknown gallery item is refused before a window is shown.
    EXPECT_EQ(wydruki.pokazania, 1);
    EXPECT_TRUE(ui_.Komunikaty.empty());
}

// Fitting a layer to a pattern layer, judged by the same steps done in
// shapely: a strip overlapping an object by less than half of itself is
// cut off (the larger piece stays), a square lying mostly within another
// object is added to it (a new object with the two fields, a null kept),
// an object the pattern misses keeps both its parts.
TEST_F(HostInterfaceOnSample, FittingToAPatternLayerAgreesWithShapely)
{
    auto okno = OtworzPrzyklad();
    // One script with two modes, so the files and the judgement share the same figures. "write"
    // creates both shapefiles, with rings reversed because outer rings run clockwise in a
    // shapefile. Any other mode repeats the fitting in shapely: pieces are cut while half the
    // pattern object's area exceeds the overlap, otherwise the object is kept for one union at the
    // end. Only a changed result is reduced to its largest part.
    const std::string skrypt = R"(
import json, shapefile, sys
from shapely.geometry import shape, box, MultiPolygon
from shapely.ops import unary_union
from shapely import wkt
folder = sys.argv[2]
def zapisz(nazwa, figury, rekordy):
    w = shapefile.Writer(folder + '/' + nazwa, shapeType=shapefile.POLYGON)
    w.field('NAZWA', 'C', size=20)
    w.field('KOD', 'N', size=10)
    for f, r in zip(figury, rekordy):
        w.poly([list(reversed(list(p.exterior.coords))) for p in (f.geoms if hasattr(f, 'geoms') else [f])])
        w.record(*r)
    w.close()
cel = [box(0, 0, 100, 100), box(200, 0, 300, 100), MultiPolygon([box(500, 0, 550, 50), box(600, 0, 650, 50)])]
wzor = [box(90, 0, 150, 100), box(190, 20, 215, 60), box(1000, 1000, 1100, 1100), box(40, -200, 45, 300)]
if sys.argv[1] == 'write':
    zapisz('cel', cel, [('A', 1), ('B', None), ('C', 3)])
    zapisz('wzor', wzor, [('P%d' % k, k) for k in range(1, 5)])
    sys.exit(0)
oczekiwane = []
for g, nazwa, kod in zip(cel, ['A', 'B', 'C'], [1, None, 3]):
    s, dodane, zmieniony = g, [], False
    for t in [t for t in wzor if t.intersects(g)]:
        czesc = s.intersection(t)
        if czesc.is_empty or czesc.area == 0:
            continue
        zmieniony = True
        if t.area / 2 > czesc.area:
            s = s.difference(t)
        else:
            dodane.append(t)
    if dodane:
        s = unary_union([s] + dodane)
    if zmieniony and s.geom_type == 'MultiPolygon':
        s = max(s.geoms, key=lambda p: p.area)
    oczekiwane.append((s, nazwa, kod, bool(dodane)))
nasze = [json.loads(l) for l in sys.stdin.read().splitlines() if l.strip()]
wynik = []
for s, nazwa, kod, nowy in oczekiwane:
    pasujace = [n for n in nasze if wkt.loads(n['wkt']).buffer(0).symmetric_difference(s).area < 1e-9 * s.area]
    wynik.append('%s %d %s %s %s %s' % (nazwa, len(pasujace), round(s.area, 6),
                 pasujace[0]['nazwa'] if pasujace else '-', pasujace[0]['kod'] if pasujace else '-',
                 (pasujace[0]['uid'] > 3) == nowy if pasujace else '-'))
print(len(nasze), ' | '.join(wynik))
)";
    testsupport::WriteFile(dir_.file("dopasuj.py"), skrypt);
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir_.file("dopasuj.py") + " write " + dir_.path().string()), 0);
    TRaportCollectionItem* raport = okno->F_RaportyTree()->AktualnyRaport();
    // Builds a file layer as the program would hold it. The type, the path and the data source
    // have to be set before Zaladuj(), which reads the file.
    auto dodaj = [&](const std::string& nazwa) {
        TWarstwaCollectionItem* w = raport->GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(nazwa);
        w->SetSciezkaDoPliku(dir_.file(nazwa + ".shp"));
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = dir_.file(nazwa + ".shp");
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania) << nazwa;
        return w;
    };
    TWarstwaCollectionItem* cel = dodaj("cel");
    TWarstwaCollectionItem* wzor = dodaj("wzor");
    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    const GevraHandle uCel = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, cel);
    const GevraHandle uWzor = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, wzor);
    // A field the layer lacks: nothing changes.
    EXPECT_EQ(host.DopasujDoWarstwy(uCel, uWzor, "NAZWA", "BRAK"), GEVRA_NOT_FOUND);
    // The bad field name has to be noticed before the first object is changed, which the
    // unmodified layer shows.
    EXPECT_FALSE(cel->PobierzWarstweGIS()->IsModified());
    EXPECT_EQ(host.DopasujDoWarstwy(uCel, 0, "NAZWA", "KOD"), GEVRA_BAD_HANDLE);
    EXPECT_EQ(host.DopasujDoWarstwy(uCel, uWzor, nullptr, "KOD"), GEVRA_BAD_ARGUMENT);

    // Object A is 100 by 100. The first pattern object, of area 6000, overlaps it by 1000, less
    // than half, so the strip is cut and 9000 remains. The tall strip, of area 2500, overlaps by
    // 500 and is cut as well, which leaves pieces of 4000 and 4500. The larger one stays.
    ASSERT_EQ(host.DopasujDoWarstwy(uCel, uWzor, "NAZWA", "KOD"), GEVRA_OK);
    std::string nasze;
    TGIS_LayerVector* gis = cel->PobierzWarstweGIS();
    for (TGIS_Shape* k = gis->FindFirst(GisMaxExtent()); k; k = gis->FindNext()) {
        // Null has to stay distinguishable from zero. It is written as "None", the text that
        // Python prints for it.
        const Variant kod = k->GetFieldEx("KOD");
        nasze += "{\"uid\": " + std::to_string(k->Uid) + ", \"wkt\": \"" + k->ExportToWKT() + "\", \"nazwa\": \"" +
                 k->GetFieldEx("NAZWA").AsString() + "\", \"kod\": \"" +
                 (kod.IsNull() || kod.IsEmpty() ? std::string("None") : std::to_string(kod.AsInt64())) + "\"}\n";
    }
    testsupport::WriteFile(dir_.file("nasze.txt"), nasze);
    std::string werdykt;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir_.file("dopasuj.py") + " judge " +
                                   dir_.path().string() + " < " + dir_.file("nasze.txt"),
                               &werdykt),
              0);
    // B is 10000. The pattern object of area 1000 overlaps it by 600, more than half, so it joins
    // B and adds the 400 outside, giving 10400. C is not touched and keeps both parts, 5000 in
    // all. The last word of each entry tells whether the uid fits: above 3 for B, which is a new
    // object, and one of the first three for A and C.
    EXPECT_EQ(werdykt, "3 A 1 4500.0 A 1 True | B 1 10400.0 B None True | C 1 5000.0 C 3 True\n") << nasze;
    // The pattern stays as it was.
    EXPECT_FALSE(wzor->PobierzWarstweGIS()->IsModified());
}

// Walks the layer with FindFirst() and FindNext(), which keep their position in the layer itself.
// It must not be called in the middle of another walk over the same layer.
int LiczbaObiektow(TWarstwaCollectionItem& w)
{
    int n = 0;
    for (TGIS_Shape* k = w.PobierzWarstweGIS()->FindFirst(GisMaxExtent()); k; k = w.PobierzWarstweGIS()->FindNext())
        ++n;
    return n;
}

// Layers of a database read again when their query holds one of the texts
// (case-sensitive); nothing for no text.
TEST_F(HostInterfaceOnSample, DatabaseLayersWhoseQueryHoldsATextAreReadAgain)
{
    auto okno = OtworzPrzyklad();
    const std::string baza = dir_.file("punkty.db");
    // Changes the file from a separate process, so the layer cannot learn of it except by reading
    // the database again. The quoting is needed because the statements contain spaces, brackets
    // and apostrophes.
    auto sql = [&](const std::string& polecenie) {
        std::string err;
        EXPECT_EQ(
            testsupport::Run("sqlite3 " + testsupport::ShellQuote(baza) + " " + testsupport::ShellQuote(polecenie),
                             nullptr, &err),
            0)
            << err;
    };
    sql("CREATE TABLE punkty (id INTEGER PRIMARY KEY, nazwa TEXT, x REAL, y REAL);"
        "INSERT INTO punkty VALUES (1, 'A', 10, 50), (2, 'B', 20, 51);");
    TWarstwaCollectionItem* w = okno->F_RaportyTree()->AktualnyRaport()->GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(twWarstwaBazodanowa);
    w->SetNazwa("punkty");
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    // The connection, the query and the coordinate fields are all set before Zaladuj() and
    // UtworzObiekty(), which read the rows and turn them into points.
    zrodlo->ODBC = "Driver=SQLite3;Database=" + baza;
    zrodlo->Zapytanie = "SELECT * FROM punkty ORDER BY id";
    w->UstawZrodloDanych(std::move(zrodlo));
    w->GetFormaWizualizacji()->TypWizualizacji = Bit(twPunktowa);
    w->GetFormaWizualizacji()->PoleWspolrzednejX = "x";
    w->GetFormaWizualizacji()->PoleWspolrzednejY = "y";
    w->Zaladuj();
    w->UtworzObiekty();
    ASSERT_FALSE(w->BladLadowania);
    ASSERT_EQ(LiczbaObiektow(*w), 2);
    // Added after the layer was read: the count stays 2 until a refresh really goes back to the
    // database.
    sql("INSERT INTO punkty VALUES (3, 'C', 30, 52);");

    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    // "PUNKTY" differs from the query only in letter case and must not match. In the second list
    // "FROM punkty" is part of the query, and one matching text out of two is enough.
    const char* nieTe[] = {"PUNKTY", "nie ma"};
    const char* te[] = {"nie ma", "FROM punkty"};
    // A null list is accepted with a count of 0, meaning nothing to look for, while the last check
    // of this test refuses it with a count of 1.
    EXPECT_EQ(host.OdswiezWarstwyZrodla(1, nullptr, 0), GEVRA_OK);
    EXPECT_EQ(host.OdswiezWarstwyZrodla(1, nieTe, 2), GEVRA_OK);
    EXPECT_EQ(LiczbaObiektow(*w), 2);
    EXPECT_EQ(host.OdswiezWarstwyZrodla(0, te, 2), GEVRA_OK);
    EXPECT_EQ(LiczbaObiektow(*w), 3);
    // A deletion this time, so the refresh has to replace the old objects: adding the rows read to
    // those already there would leave more than two.
    sql("DELETE FROM punkty WHERE id = 1;");
    EXPECT_EQ(host.OdswiezWarstwyZrodla(1, te, 2), GEVRA_OK);
    EXPECT_EQ(LiczbaObiektow(*w), 2);
    EXPECT_EQ(host.OdswiezWarstwyZrodla(0, nullptr, 1), GEVRA_BAD_ARGUMENT);
}

// The attribute editor opened by a module and closed with OK: one value
// changed on the object; unknown objects and stale layers answer their
// status without a window.
TEST_F(HostInterfaceOnSample, TheAttributeEditorClosedWithOkChangesTheObject)
{
    auto okno = OtworzPrzyklad();
    TWarstwaCollectionItem* miasta = Warstwa(*okno, "Miasta");
    const GevraHandle uMiasta = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, miasta);
    const GevraHostInterface& host = TGEVRAInterfaceImpl::Tablica();
    const std::int32_t uid = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent())->Uid;
    // Set only when the expected editor was really on screen. Otherwise a call that returned
    // without a window could not be told from one whose window was confirmed.
    bool otwarte = false;
    // Runs inside the editor's modal loop, while EdytujAtrybuty() has not returned yet. The value
    // is set through the model and confirmed by the OK action, the same path that writes it to the
    // object.
    QTimer::singleShot(0, [&] {
        auto* edytor = qobject_cast<TFEdycjaDanych*>(QApplication::activeModalWidget());
        if (!edytor)
            return;
        otwarte = true;
        const auto& wiersze = edytor->Model().Wiersze();
        for (std::size_t r = 0; r < wiersze.size(); ++r)
            if (wiersze[r].NazwaPola == "NAZWA")
                edytor->Model().setData(edytor->Model().index(int(r), TModelAtrybutow::KolumnaWartosc), "Nowa");
        edytor->A_OK()->trigger();
    });
    int32_t ok = 0;
    EXPECT_EQ(host.EdytujAtrybuty(uMiasta, uid, &ok), GEVRA_OK);
    EXPECT_TRUE(otwarte);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(miasta->PobierzWarstweGIS()->GetShape(uid)->GetField("NAZWA").AsString(), "Nowa");
    // Set to neither answer again: the host has to write 0 even when it finds no object and opens
    // no window.
    ok = 7;
    EXPECT_EQ(host.EdytujAtrybuty(uMiasta, 999999, &ok), GEVRA_NOT_FOUND);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(host.EdytujAtrybuty(uMiasta, uid, nullptr), GEVRA_BAD_ARGUMENT);
    // A number next to a valid handle is not a handle, so it must be refused without touching a
    // layer.
    EXPECT_EQ(host.EdytujAtrybuty(uMiasta + 1, uid, &ok), GEVRA_BAD_HANDLE);
}

} // namespace
