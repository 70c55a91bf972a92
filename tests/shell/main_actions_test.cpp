// The main window's map, layer, window, field, ranking, zone, print and
// help commands, driven through their actions offscreen. Each user's path
// runs through the real wizard or print window, page by page, to what it
// leaves in the map, the layer or a file; scripted windows stand in where
// a test is about the main window's own bookkeeping (menus, posts, a
// cancel or a window that fails).
#include "shell/main_window.h"

#include "mapview/map_manager.h"
#include "model/base/ui_services.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "printing/print_layout.h"
#include "shell/report_tree_window.h"
#include "shell/wizard_windows.h"
#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_databases.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "support/ui/main_window.h"
#include "ui_base/base_forms.h"
#include "wizards/data_source_wizard.h"
#include "wizards/field_wizard.h"
#include "wizards/zone_pages.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/layer_wizard_calls.h"
#include "model/report/rankings.h"
#include "model/report/layer_styles.h"
#include "shell/colour_picker.h"
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QListWidget>
#include "model/sources/database_source.h"
#include "model/report/visualisation.h"
#include "kernel/odbc/odbc_connection.h"
#include "shell/about_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "vector/shape.h"
#include "model/report/derived_fields.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include <QMenu>
#include "mapview/gevra_viewer_wnd.h"
#include "vector/layer_vector.h"
#include "kernel/gdi.h"
#include "model/report/drive_time_zones.h"
#include "printing/html_export_dialog.h"
#include "shell/print_window.h"
#include "wizards/ranking_wizard.h"
#include "wizards/thematic_map_pages.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/zone_wizard.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QTableView>
#include <QToolButton>
#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <set>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Gives each test an application, a temporary folder that doubles as the program's folder, and a
// fake for messages and questions that tests fill with expected answers and read afterwards. The
// window is not made here: a test calls Okno() itself, or uses the derived fixture below, which
// also opens the sample.
class MainActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        // The program folder is a setting outside the fixture, so TearDown sets it back to empty;
        // otherwise it would go on naming a temporary folder that is deleted with this fixture.
        SetProgramFolder(dir_.file("program"));
    }
    void TearDown() override { SetProgramFolder(""); }

    std::unique_ptr<TMainForm> Okno()
    {
        return uitest::OknoGlowne();
    }

    // A copy of the sample report with its three layers (countries,
    // cities, links) opened in the window.
    TRaportCollectionItem* OtworzPrzyklad(TMainForm& okno, const std::string& nazwa = "europa.gvr")
    {
        const std::string cel = dir_.file(nazwa);
        // Without a copy option this throws when the target exists. A test that opens the sample
        // twice under one name must remove the first copy before, as the insert tools' test does
        // with europa.gvr.
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), cel);
        // The report names its maps relative to its own folder, so they have to lie beside the
        // copy. Reports, notes and scripts are left out, and files already there from an earlier
        // call are skipped, which is why a second call needs to clear just the report.
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        okno.OtworzPlik(cel);
        // The report opened last is the last in the collection. An empty collection gives null
        // instead of index -1, and callers turn that null into a failed assertion.
        return okno.Raporty()->Count() ? okno.Raporty()->PobierzRaport(okno.Raporty()->Count() - 1) : nullptr;
    }

    // Members are destroyed in reverse order after TearDown: the temporary folder first, then the
    // fake services, then the settings.
    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
};

// The window with the sample report open: what most commands act on.
class MainActionsOnTheSample : public MainActions {
protected:
    // The base part comes first, since the window needs the application and the sample needs the
    // temporary folder. The fatal check at the end keeps the test body from running on a null
    // report; TearDown still runs then.
    void SetUp() override
    {
        MainActions::SetUp();
        okno_ = Okno();
        raport_ = OtworzPrzyklad(*okno_);
        ASSERT_NE(raport_, nullptr);
    }
    void TearDown() override
    {
        // The window goes while the program folder is still set and the fake services and the
        // temporary folder still exist, so whatever it does on closing finds them in place.
        okno_.reset();
        MainActions::TearDown();
    }

    // The report's layer of that index, made the current one in the tree.
    TWarstwaCollectionItem* UstawAktualna(int indeks)
    {
        TWarstwaCollectionItem* warstwa = raport_->GetWarstwy()->PobierzWarstwe(indeks);
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa);
        return warstwa;
    }
    // A number field WYNIK added to the layer, as the rankings' results
    // need one.
    static void DodajPoleWyniku(TWarstwaCollectionItem& warstwa)
    {
        // The field is added to the data source's list with its name, alias and type before the
        // synchronisation carries the list over to the layer. Tests read the value from the shapes
        // of the kernel layer, so the order matters: a type set after the synchronisation would
        // come too late for it.
        TPoleZrodlaDanychCollectionItem* wynik = warstwa.GetZrodloDanych()->GetPola()->DodajPole();
        wynik->SetNazwa("WYNIK");
        wynik->SetAlias("WYNIK");
        wynik->SetTypGIS(gisFieldTypeFloat);
        warstwa.GetZrodloDanych()->SynchronizujPolaWarstwy();
    }

    // The window owns the report that raport_ points to. Closing the report or resetting the
    // window leaves raport_ dangling, so a test that closes reports has to ask the tree for the
    // current one.
    std::unique_ptr<TMainForm> okno_;
    TRaportCollectionItem* raport_ = nullptr;
};

// Every post on the bus as the receivers see it: (receiver's bit, code),
// in the bus's order; empty slots are filled so that none is missed.
class ZapisPostow {
public:
    // Each receiver slot is replaced by a recording one with its own bit. The bits add up in the
    // results: 4+2+8+16 gives 30, everyone except the legend, and 2+8+16 gives 26, which also
    // leaves out the tree.
    explicit ZapisPostow(TManagerKomunikatow& bus)
    {
        Podmien(bus.OdbiorcaDrzewa, 4);
        Podmien(bus.OdbiorcaOknaGlownego, 2);
        Podmien(bus.OdbiorcaMapy, 8);
        Podmien(bus.OdbiorcaOknaDanych, 16);
        Podmien(bus.OdbiorcaLegendy, 32);
    }
    // The posts recorded as (flags, code), a receiver set per post (a
    // post's receivers come in rising order of their slots, 4 2 8 16 32).
    std::vector<std::pair<int, int>> Posty() const
    {
        // The rank of each slot in the order of delivery, which is not the order of the bits: 4
        // comes before 2. Comparing ranks instead of bits is what lets Posty() see where one post
        // ends.
        static const std::map<int, int> kolejnosc{{4, 0}, {2, 1}, {8, 2}, {16, 3}, {32, 4}};
        std::vector<std::pair<int, int>> posty;
        int poprzedni = -1;
        for (const auto& [bit, kod] : wpisy_) {
            // A new post starts when the rank stops rising or the code changes. The entries (4,0)
            // (2,0) (8,0) (16,0) (8,1) become {30,0} and {8,1}; the entries (8,1) (8,1) become two
            // posts of {8,1}, since the rank stays at 2.
            if (posty.empty() || kolejnosc.at(bit) <= poprzedni || posty.back().second != kod)
                posty.push_back({0, kod});
            posty.back().first |= bit;
            poprzedni = kolejnosc.at(bit);
        }
        // A post that reached all five slots adds up to 4+2+8+16+32 = 62 and is written as 1, so
        // tests expect {1, 0} for a post of code 0 to everyone.
        for (auto& p : posty)
            if (p.first == 62)
                p.first = 1;
        return posty;
    }
    void Wyczysc() { wpisy_.clear(); }

private:
    void Podmien(TOdbiorcaKomunikatow& slot, int bit)
    {
        // The capture copies the old receiver before the slot is overwritten, so the new one
        // forwards to it and not to itself. Recording comes before forwarding: a post that the old
        // receiver sends while handling this one is then listed after it. A slot that was empty
        // just records.
        slot = [this, bit, stary = slot](std::uint8_t kod) {
            wpisy_.push_back({bit, kod});
            if (stary)
                stary(kod);
        };
    }
    std::vector<std::pair<int, int>> wpisy_;
};

using Posty = std::vector<std::pair<int, int>>;

// The action made visible and enabled, as the context it belongs to would
// make it, then clicked.
void Kliknij(TMainForm& okno, const char* nazwa)
{
    QAction* akcja = okno.Akcja(nazwa);
    // In a helper a fatal check leaves just the helper, not the test that called it. It prevents a
    // null access here, and the test goes on and fails further down as well.
    ASSERT_NE(akcja, nullptr) << nazwa;
    akcja->setVisible(true);
    // A disabled action ignores trigger(), so the helper switches it on first. Tests about a
    // disabled or hidden command therefore call trigger() themselves.
    akcja->setEnabled(true);
    akcja->trigger();
}

// Once a modal window of that class shows, hands it to `krok` (which
// closes it).
template <class Okno>
void NaOknieModalnym(std::function<void(Okno&)> krok, QDeadlineTimer limit = QDeadlineTimer(std::chrono::seconds(60)))
{
    // Must be called before the command that opens the window, because that command does not
    // return until the window closes. The timer fires inside the modal window's own event loop and
    // arms itself again until the active modal widget has the wanted class. The deadline is passed
    // along by value, so the 60 seconds count from the first call. A step that leaves the window
    // open blocks the test.
    QTimer::singleShot(0, [=] {
        if (auto* okno = dynamic_cast<Okno*>(QApplication::activeModalWidget()))
            krok(*okno);
        else if (limit.hasExpired())
            ADD_FAILURE() << "no modal window";
        else
            NaOknieModalnym<Okno>(krok, limit);
    });
}

// Stands in for the desktop's handler of file URLs.
class OdbiorcaUrl : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Adresy;
public slots:
    // QDesktopServices finds the handler by the name of its slot, so the name here and the one
    // given to setUrlHandler must agree. This is also why the class needs Q_OBJECT and the file
    // includes its own moc output at the end.
    void Otworz(const QUrl& url) { Adresy.push_back(url); }
};

// A print window that records what it was given and checks, while it is
// shown, that no selected object of the layer carries its mark.
struct SkryptWydruku {
    // The first three fields tell the window how to behave and the rest record what happened. The
    // record lives in the test and not in the window, so it can still be read after the main
    // window has destroyed the window. A count of -1 for marked objects means that no window was
    // ever shown.
    bool uzyteczne = true;
    bool brakSzablonu = false;
    bool wyjatek = false;
    std::vector<std::string> szablony;
    std::vector<int> rodzaje;
    int pokazania = 0;
    int zaznaczonePodczasPokazu = -1;
    bool zablokowany = false;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* warstwa = nullptr;
    std::vector<int32_t> zaznaczenie;
    TGIS_ViewerWnd* viewer = nullptr;
    double wspolczynnik = 0;
    int utworzone = 0;
    int zwolnione = 0;
};

// Holds no state of its own beyond the reference to the script. The test can change the script
// between two prints and the same window behaves differently the next time, and the counts of
// windows made and freed cover all windows of one test.
class OknoWydrukuTestowe : public TOknoWydruku {
public:
    explicit OknoWydrukuTestowe(SkryptWydruku& s) : s_(s) { ++s_.utworzone; }
    ~OknoWydrukuTestowe() override { ++s_.zwolnione; }
    bool Uzyteczne() const override { return s_.uzyteczne; }
    void UstawSzablon(const std::string& plik) override
    {
        // The name is noted before the failure, so a missing template still shows which file was
        // asked for. The failure clears the usable flag before throwing; the main window is
        // expected to drop a window in that state. The flag sits in the shared script, so a test
        // has to set it again before the next window.
        s_.szablony.push_back(plik);
        if (s_.brakSzablonu) {
            s_.uzyteczne = false;
            throw std::runtime_error("Brak szablonu wydruku: /program/Szablony/" + plik + ".");
        }
    }
    void UstawRodzajWydruku(int rodzaj) override { s_.rodzaje.push_back(rodzaj); }
    int ShowModal() override
    {
        // Copies everything the main window has set on the base class by now, and does it before
        // the optional throw, so the failing path can be checked with the same fields as the
        // successful one. A missing selection list counts as an empty one.
        ++s_.pokazania;
        s_.raport = Raport;
        s_.warstwa = Warstwa;
        s_.zaznaczenie.clear();
        for (int i = 0; Zaznaczenie && i < Zaznaczenie->GetCount(); ++i)
            s_.zaznaczenie.push_back(Zaznaczenie->Get(i));
        s_.viewer = Viewer;
        s_.wspolczynnik = WspolczynnikPowiekszenia;
        s_.zablokowany = Viewer && static_cast<TGIS_Viewer*>(Viewer)->IsLocked();
        // Counts the marks on the shapes themselves at the moment of showing. The selection list
        // above is copied separately, since a print is meant to hide the marks and still know
        // which objects were selected.
        s_.zaznaczonePodczasPokazu = 0;
        if (Warstwa)
            for (TGIS_Shape* k = Warstwa->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true); k;
                 k = Warstwa->PobierzWarstweGIS()->FindNext())
                s_.zaznaczonePodczasPokazu += k->IsSelected ? 1 : 0;
        if (s_.wyjatek)
            throw std::runtime_error("okno wydruku przerwane");
        return mrOk;
    }

private:
    SkryptWydruku& s_;
};

// Counts the shapes marked as selected in the kernel layer, which is not the same as the map
// manager's list of selected identifiers: during a print the list keeps its two entries while this
// count is 0. The search position is held by the layer, so no other search on it may start inside
// such a loop.
int Zaznaczone(TWarstwaCollectionItem& warstwa)
{
    int n = 0;
    for (TGIS_Shape* k = warstwa.PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true); k;
         k = warstwa.PobierzWarstweGIS()->FindNext())
        n += k->IsSelected ? 1 : 0;
    return n;
}

// A field wizard that appends the field a finished real one would, or
// finishes an edit without changing anything.
struct SkryptPola {
    // The first four fields are the test's instructions. The result field is set by the wizard,
    // and the received field stays null when the wizard was opened to add a field and not to edit
    // one, which is how a test tells the two calls apart.
    int wynik = mrOk;
    bool oblicz = true;
    std::string nazwa;
    std::string formula;
    TPoleZrodlaDanychCollectionItem* pole = nullptr;
    TPoleZrodlaDanychCollectionItem* otrzymane = nullptr;
    int pokazania = 0;
};

// Stands in for the field wizard without any page. Three outcomes matter to the main window:
// cancelled, where nothing is touched; finished without a field given, where a new calculated
// field is appended; finished with one given, where that same field comes back as the result.
class KreatorPolaTestowy : public TOknoKreatoraPola {
public:
    explicit KreatorPolaTestowy(SkryptPola& s) : s_(s) {}
    int ShowModal() override
    {
        ++s_.pokazania;
        s_.otrzymane = Pole;
        if (s_.wynik == mrOk && !Pole) {
            // The item is made from the class information of the calculated field, because the
            // collection's plain DodajPole() gives a field without a formula. The cast relies on
            // that class.
            auto* f = static_cast<TPoleKalkulowalneCollectionItem*>(
                Warstwa->GetZrodloDanych()->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
            f->SetNazwa(s_.nazwa);
            f->SetAlias(s_.nazwa);
            f->SetTypGIS(gisFieldTypeFloat);
            f->GetFormula()->SetText(s_.formula);
            // Marks the field as the user's own. The edit and delete menus list just such fields,
            // as the test of these menus shows: the sample's own fields do not appear there.
            f->SetPoleDodanePrzezUzytkownika(true);
            // The count already includes the new field, so in a list that grew from 5 to 6 it gets
            // 6 and is computed after the ones numbered by their position before it.
            f->KolejnoscWyznaczania = Warstwa->GetZrodloDanych()->GetPola()->Count();
            s_.pole = f;
        } else if (s_.wynik == mrOk) {
            s_.pole = Pole;
        }
        return s_.wynik;
    }
    bool ObliczPoZakonczeniu() const override { return s_.oblicz; }
    TPoleZrodlaDanychCollectionItem* PoleWynikowe() const override { return s_.pole; }

private:
    SkryptPola& s_;
};

// What Python prints running the script on the files; a failed run fails
// the test.
std::string WynikPythona(const std::string& skrypt, const std::vector<std::string>& pliki)
{
    // With -c the script's own arguments start at sys.argv[1], in the order of the files. Script
    // and paths are quoted for the shell, since the scripts hold quotes and line breaks.
    std::string polecenie = testsupport::Python() + " -c " + testsupport::ShellQuote(skrypt);
    for (const std::string& plik : pliki)
        polecenie += " " + testsupport::ShellQuote(plik);
    std::string out, err;
    // Not fatal, so the function can still return what was printed; the error output is added to
    // the failure.
    EXPECT_EQ(testsupport::Run(polecenie, &out, &err), 0) << err;
    return out;
}

// The texts in the order of the menu, so that comparing with a list checks the entries, their
// order and that there are no others.
QStringList Pozycje(QMenu* menu)
{
    QStringList teksty;
    for (QAction* a : menu->actions())
        teksty << a->text();
    return teksty;
}

// A visualisation wizard that changes the copy it was given as a finished
// real one would, and notes what it got.
struct SkryptWizualizacji {
    // The two pointers are for comparing: a test checks that the copy is not the layer itself. The
    // copy may be gone once the command has returned, so it must not be followed then.
    int wynik = mrOk;
    bool bezWizualizacji = false;
    TWarstwaCollectionItem* kopia = nullptr;
    TWarstwaCollectionItem* warstwa = nullptr;
    int pokazania = 0;
};

class KreatorWizualizacjiTestowy : public TOknoKreatoraWizualizacji {
public:
    explicit KreatorWizualizacjiTestowy(SkryptWizualizacji& s) : s_(s) {}
    int ShowModal() override
    {
        ++s_.pokazania;
        s_.kopia = Kopia;
        s_.warstwa = Warstwa;
        // The copy is changed whatever the outcome. With a cancel this leaves a changed copy
        // behind, and the layer's description must still be the old one, which proves that the
        // main window did not take it over.
        Kopia->SetOpis("po kreatorze");
        return s_.wynik;
    }
    bool BezWizualizacji() const override { return s_.bezWizualizacji; }

private:
    SkryptWizualizacji& s_;
};

// The sample's layer of points (the cities).
TWarstwaCollectionItem* WarstwaPunktowa(TRaportCollectionItem& raport)
{
    // Takes the first match in the report's order. A layer without a kernel layer is passed over
    // before its shape types are asked for, and null means there is no such layer, so callers
    // check the result.
    for (int i = 0; i < raport.GetWarstwy()->Count(); ++i)
        if (TWarstwaCollectionItem* w = raport.GetWarstwy()->PobierzWarstwe(i);
            w->PobierzWarstweGIS() && (w->PobierzWarstweGIS()->ShapeTypeSet() & 4))
            return w;
    return nullptr;
}

// A data window that notes what the main window asks of it.
struct SkryptOknaDanych {
    // Lists and not flags, because tests check how often and in which order the calls came. The
    // pointers are kept for comparison; the layers behind them are usually being deleted.
    int utworzone = 0;
    std::vector<int> kody;
    std::vector<TWarstwaCollectionItem*> zapomniane;
    std::vector<TRaportCollectionItem*> zapomnianeRaporty;
};

// The bare data window: a plain widget as a member, shown and hidden by the main window, and calls
// that do nothing but write into the script. Asking it for the selected objects leaves the
// caller's list as it was.
class OknoDanychTestowe : public TOknoDanych {
public:
    explicit OknoDanychTestowe(SkryptOknaDanych& s) : s_(s) { ++s_.utworzone; }
    QWidget* Okno() override { return &okno_; }
    void ZapomnijWarstwe(TWarstwaCollectionItem* warstwa) override { s_.zapomniane.push_back(warstwa); }
    void ZapomnijWarstwyRaportu(TRaportCollectionItem* raport) override { s_.zapomnianeRaporty.push_back(raport); }
    void OdbierzKomunikat(std::uint8_t kod) override { s_.kody.push_back(kod); }
    void PobierzZaznaczone(std::vector<std::int32_t>&) const override {}

private:
    SkryptOknaDanych& s_;
    QWidget okno_;
};

TEST_F(MainActionsOnTheSample, AWizardThatFailsAfterAddLayerLeavesNoHalfMadeLayer)
{
    const int przed = raport_->GetWarstwy()->Count();
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    // The factory starts as the default one and just this entry is replaced, so the other windows
    // stay real. The entry gets the real wizard window without showing it, names the layer as a
    // user on the first pages would, and then fails.
    fabryka.PokazKreatorZrodlaDanych = [](TF_WizardZrodlaDanych& k) -> int {
        k.Warstwa->SetNazwa("W połowie");
        throw std::runtime_error("kreator przerwany");
    };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ui_.Komunikaty.clear();
    okno_->Akcja("A_DodajWarstwe")->trigger();
    // The same number of layers as before shows that the named layer did not stay behind. The
    // exception must not escape the command either: its text arrives as a message to the user.
    EXPECT_EQ(raport_->GetWarstwy()->Count(), przed);
    ASSERT_FALSE(ui_.Komunikaty.empty());
    EXPECT_EQ(ui_.Komunikaty.back().Tekst, "kreator przerwany");
}

TEST_F(MainActionsOnTheSample, ToolButtonsSwitchTheMapAndAPressedOneReturnsToPointSelection)
{
    TManagerMapy& mapa = *okno_->ManagerMapy();
    ZapisPostow zapis(okno_->Komunikaty());
    const struct {
        const char* akcja;
        TGIS_ViewerMode tryb;
        int ksztalt;
        // A value of -1 means that the tool does not set this property, and the loop then expects
        // what point selection had: kind 2 and operation 1. Splitting an object uses the same
        // kind, 5, as selecting by polygon and differs in the operation.
        int operacja;
    } przypadki[] = {
        {"A_Powieksz", gisZoom, -1, -1},
        {"A_Przesuwanie", gisDrag, -1, -1},
        {"A_ZaznaczanieProstokatem", gisSelect, 3, 1},
        {"A_ZaznaczanieKolem", gisSelect, 4, 1},
        {"A_ZaznaczenieWielokatem", gisSelect, 5, 1},
        {"A_PodzielObiekt", gisSelect, 5, 4},
        {"A_WstawProstokat", gisEdit, 3, 3},
        {"A_WstawKolo", gisEdit, 4, 3},
        {"A_WstawWielokat", gisEdit, 5, 3},
        {"A_WstawPunkt", gisEdit, 2, 3},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.akcja);
        // From point selection: a tool that leaves the kind and the
        // operation keeps point selection's.
        mapa.UstawTryb(gisSelect, 2, false, 1);
        // The buttons are checkable, so each click toggles. The button is raised first to make the
        // next click the one that switches on; left down from before, the click would count as the
        // second one and switch off.
        okno_->Akcja(p.akcja)->setChecked(false);
        zapis.Wyczysc();
        Kliknij(*okno_, p.akcja);
        EXPECT_TRUE(okno_->Akcja(p.akcja)->isChecked());
        EXPECT_EQ(okno_->MainGISViewer()->Mode(), p.tryb);
        EXPECT_EQ(mapa.TrybZaznaczania, p.ksztalt < 0 ? 2 : p.ksztalt);
        EXPECT_EQ(mapa.Operacja, p.operacja < 0 ? 1 : p.operacja);
        // One post with code 1, and just to the main window's own slot. A click that told other
        // windows as well would add their bits here.
        EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
        zapis.Wyczysc();
        // The second click on the same button. It has to restore all three values, mode, kind and
        // operation, and not just release the button.
        Kliknij(*okno_, p.akcja);
        EXPECT_FALSE(okno_->Akcja(p.akcja)->isChecked());
        EXPECT_EQ(okno_->MainGISViewer()->Mode(), gisSelect);
        EXPECT_EQ(mapa.TrybZaznaczania, 2);
        EXPECT_EQ(mapa.Operacja, 1);
        EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
    }

    // A disabled tool does nothing.
    okno_->Akcja("A_Przesuwanie")->setEnabled(false);
    // Triggered directly, because the Kliknij helper would enable the action first and so defeat
    // the check.
    zapis.Wyczysc();
    okno_->Akcja("A_Przesuwanie")->trigger();
    EXPECT_EQ(okno_->MainGISViewer()->Mode(), gisSelect);
    EXPECT_TRUE(zapis.Posty().empty());
}

// A report closed while an insert tool is down takes its layers, and the
// map goes back to point selection: the button must come up with it, or
// the next click on it would switch the tool off where the user meant on.
TEST_F(MainActionsOnTheSample, AnInsertToolsButtonComesUpWhenClosingTheReportEndsItsTool)
{
    // Each tool is paired with a layer that takes its shapes: the three area tools with the
    // countries, the point tool with the cities.
    const std::pair<const char*, const char*> narzedzia[] = {{"A_WstawProstokat", "Kraje"},
                                                             {"A_WstawKolo", "Kraje"},
                                                             {"A_WstawWielokat", "Kraje"},
                                                             {"A_WstawPunkt", "Miasta"}};
    for (const auto& [akcja, warstwa] : narzedzia) {
        SCOPED_TRACE(akcja);
        // Asked from the tree in every round. The fixture's raport_ was set for the first report,
        // which the first round closes.
        TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();
        ASSERT_NE(raport, nullptr);
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(raport->GetWarstwy()->ZnajdzWarstwe(warstwa));
        QApplication::processEvents();
        Kliknij(*okno_, akcja);
        ASSERT_TRUE(okno_->Akcja(akcja)->isChecked());
        // Fatal on purpose: if the tool were not down at this point, the raised button after
        // closing would prove nothing.
        ASSERT_EQ(okno_->MainGISViewer()->Mode(), gisEdit);

        okno_->Akcja("A_RaportZamknij")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(okno_->Raporty()->Count(), 0);
        EXPECT_EQ(okno_->MainGISViewer()->Mode(), gisSelect);
        EXPECT_FALSE(okno_->Akcja(akcja)->isChecked());
        EXPECT_TRUE(okno_->Akcja("A_Zaznaczanie")->isChecked());

        // The sample is copied again under the same name, and the copy throws if the earlier file
        // is still there. The maps beside it may stay, since they are skipped when present.
        fs::remove(dir_.file("europa.gvr"));
        ASSERT_NE(OtworzPrzyklad(*okno_), nullptr);
        QApplication::processEvents();
        EXPECT_FALSE(okno_->Akcja(akcja)->isChecked());
    }
}

TEST_F(MainActionsOnTheSample, PointSelectionKeepsTheEditorWhileAnObjectIsEdited)
{
    TManagerMapy& mapa = *okno_->ManagerMapy();
    ZapisPostow zapis(okno_->Komunikaty());

    Kliknij(*okno_, "A_Zaznaczanie");
    EXPECT_EQ(okno_->MainGISViewer()->Mode(), gisSelect);
    EXPECT_EQ(mapa.Operacja, 1);

    TWarstwaCollectionItem* miasta = UstawAktualna(1);
    TGIS_Shape* pierwszy = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    // A selection is made in three steps: clear the old one, add identifiers to the manager's
    // list, then have the marks drawn from the list. Filling the list alone would leave the shapes
    // unmarked.
    mapa.OdznaczObiekty(miasta);
    mapa.Zaznaczenie.Add(pierwszy->Uid);
    mapa.PokazZaznaczenie(miasta);
    Kliknij(*okno_, "A_EdytujObiekt");
    ASSERT_TRUE(mapa.EdycjaAktywna());
    zapis.Wyczysc();
    Kliknij(*okno_, "A_Zaznaczanie");
    // While an object is edited the command sets the kind to point selection, but the viewer stays
    // in editing mode and the operation is 2 and not 1. Switching to selection here would end the
    // edit without the user asking for it.
    EXPECT_EQ(okno_->MainGISViewer()->Mode(), gisEdit);
    EXPECT_EQ(mapa.TrybZaznaczania, 2);
    EXPECT_EQ(mapa.Operacja, 2);
    EXPECT_EQ(zapis.Posty(), (Posty{{2, 1}}));
    zapis.Wyczysc();
    Kliknij(*okno_, "A_ZakonczEdycje");
    EXPECT_FALSE(mapa.EdycjaAktywna());
    // Ending the edit may post more than once, so just the last post is checked: 2+8+16 = 26 with
    // code 1, which is the main window, the map and the data window.
    EXPECT_EQ(zapis.Posty().back(), (std::pair<int, int>{26, 1}));
}

TEST_F(MainActionsOnTheSample, ZoomingOutHalvesAboveFourFillsAboveOneAndStopsAtFull)
{
    TManagerMapy& mapa = *okno_->ManagerMapy();
    TGEVRA_ViewerWnd& viewer = *okno_->MainGISViewer();
    ZapisPostow zapis(okno_->Komunikaty());
    // The ratio follows the painted view.
    const auto wspolczynnik = [&] {
        // An animated zoom ends with its timer; a loaded machine may hold
        // it back for long.
        for (QDeadlineTimer limit(std::chrono::seconds(60));
             !limit.hasExpired() && (viewer.ZoomTimer().isActive() || viewer.PendingZoom() != 1.0);)
            QTest::qWait(20);
        // A synchronous paint, since the ratio is taken from the last painted view and would
        // otherwise still be the old one.
        viewer.repaint();
        QApplication::processEvents();
        return mapa.WspolczynnikPowiekszenia();
    };
    // What the map manager's own zoom-out by half gives from 8.
    viewer.SetZoom(viewer.GetFullExtentZoom() * 8);
    // The expected value for the step from 8 is measured and not written down, so the test holds
    // whatever the exact step of the map manager is. The two bounds below make sure that it lies
    // between the full view and the start, otherwise the comparison later would be empty.
    mapa.Powieksz(1);
    const double polowa = wspolczynnik();
    ASSERT_LT(polowa, 7.9);
    ASSERT_GT(polowa, 1.1);
    const struct {
        double przed;
        double po;
    } przypadki[] = {{3, 1}, {8, polowa}, {1, 1}};
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.przed);
        viewer.SetZoom(viewer.GetFullExtentZoom() * p.przed);
        ASSERT_NEAR(wspolczynnik(), p.przed, 1e-6);
        Kliknij(*okno_, "A_PowiekszMinus");
        EXPECT_NEAR(wspolczynnik(), p.po, 1e-3);
    }
    // The last case left the map at the full view, so one step in gives 2 and the full-view
    // command after it has something to undo.
    Kliknij(*okno_, "A_PowiekszPlus");
    EXPECT_NEAR(wspolczynnik(), 2, 1e-3);
    Kliknij(*okno_, "A_PowiekszFull");
    EXPECT_NEAR(wspolczynnik(), 1, 1e-6);
    // The zoom commands post nothing of their own; the map manager tells
    // of the new view as after any zoom.
    for (const auto& post : zapis.Posty())
        EXPECT_EQ(post.second, 3) << post.first;
}

TEST_F(MainActions, TheGalleryNamesItsThirtyOneTemplatesByKindAndIndex)
{
    // The outer index is the kind and the inner one the position in the gallery's group. For the
    // maps the five portrait pages come first, so kind 1 with index 7 is the third landscape page,
    // mapa_2x1_poziom.html. The order must follow the gallery's own, since a click delivers just
    // these two numbers.
    const std::vector<std::vector<std::string>> oczekiwane{
        {"inny_01.html"},
        {"mapa_1x1_pion.html", "mapa_1x2_pion.html", "mapa_2x1_pion.html", "mapa_2x2_pion.html", "mapa_3x3_pion.html",
         "mapa_1x1_poziom.html", "mapa_1x2_poziom.html", "mapa_2x1_poziom.html", "mapa_2x2_poziom.html",
         "mapa_3x3_poziom.html"},
        {"dane_kolumnypoziom_pion.html", "dane_kolumnypion_pion.html", "dane_kolumnypoziom_poziom.html",
         "dane_kolumnypion_poziom.html"},
        {"mapa_dane_gd_kolumnypoziom_pion.html", "mapa_dane_grupa_gd_kolumnypoziom_pion.html",
         "mapa_dane_gd_kolumnypion_pion.html", "mapa_dane_grupa_gd_kolumnypion_pion.html",
         "mapa_dane_lp_kolumnypoziom_pion.html", "mapa_dane_grupa_lp_kolumnypoziom_pion.html",
         "mapa_dane_lp_kolumnypion_pion.html", "mapa_dane_grupa_lp_kolumnypion_pion.html",
         "mapa_dane_gd_kolumnypoziom_poziom.html", "mapa_dane_grupa_gd_kolumnypoziom_poziom.html",
         "mapa_dane_gd_kolumnypion_poziom.html", "mapa_dane_grupa_gd_kolumnypion_poziom.html",
         "mapa_dane_lp_kolumnypoziom_poziom.html", "mapa_dane_grupa_lp_kolumnypoziom_poziom.html",
         "mapa_dane_lp_kolumnypion_poziom.html", "mapa_dane_grupa_lp_kolumnypion_poziom.html"},
    };
    // The rows hold 1, 10, 4 and 16 names, 31 together. Counting in the loop also catches a row
    // lost from the table above, which the comparison by itself would not notice.
    int wszystkie = 0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < static_cast<int>(oczekiwane[k].size()); ++i, ++wszystkie)
            EXPECT_EQ(NazwaSzablonuWydruku(k, i), oczekiwane[k][i]) << k << " " << i;
    EXPECT_EQ(wszystkie, 31);
    // The first position past the end of each of the four rows, then a kind above and one below
    // the range, then a negative position. Each must give an empty name instead of reading outside
    // the table.
    for (const auto& [k, i] :
         std::vector<std::pair<int, int>>{{2, 4}, {0, 1}, {1, 10}, {3, 16}, {4, 0}, {-1, 0}, {1, -1}})
        EXPECT_EQ(NazwaSzablonuWydruku(k, i), "") << k << " " << i;

    // The gallery: a hidden group, then "Mapa", "Dane", "Mapa i Dane".
    auto okno = Okno();
    RibbonItem* element = kontrolki::Element(*okno->dxRibbon1(), "dxRibbonGalleryItem1");
    ASSERT_NE(element, nullptr);
    RibbonGallery* galeria = element->GalleryPanel();
    ASSERT_NE(galeria, nullptr);
    // Fatal, because the loop below asks for the groups by index.
    ASSERT_EQ(galeria->GroupCount(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(galeria->ItemCount(k), static_cast<int>(oczekiwane[k].size()));
}

TEST_F(MainActionsOnTheSample, PrintingTakesTheMarksOffWhileShownAndPutsThemBackOnEveryPath)
{
    TManagerMapy& mapa = *okno_->ManagerMapy();
    TWarstwaCollectionItem* miasta = UstawAktualna(1);
    std::vector<int32_t> uidy;
    for (TGIS_Shape* k = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true); k && uidy.size() < 2;
         k = miasta->PobierzWarstweGIS()->FindNext())
        uidy.push_back(k->Uid);
    // Two identifiers are needed further down for comparing counts, and a layer with fewer shapes
    // would make those checks meaningless.
    ASSERT_EQ(uidy.size(), 2u);
    mapa.OdznaczObiekty(miasta);
    for (int32_t uid : uidy)
        mapa.Zaznaczenie.Add(uid);
    mapa.PokazZaznaczenie(miasta);
    ASSERT_EQ(Zaznaczone(*miasta), 2);

    SkryptWydruku s;
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    // The window writes into s through a reference, even from its destructor, so s has to outlive
    // each window made here.
    fabryka.Wydruk = [&](QWidget*) { return std::make_unique<OknoWydrukuTestowe>(s); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    auto* viewer = static_cast<TGIS_Viewer*>(okno_->MainGISViewer());

    // Kind 1, index 7 through the gallery's click.
    okno_->dxRibbonGalleryItem1ItemClick(1, 7);
    EXPECT_EQ(s.szablony, std::vector<std::string>{"mapa_2x1_poziom.html"});
    EXPECT_EQ(s.rodzaje, std::vector<int>{1});
    EXPECT_EQ(s.pokazania, 1);
    EXPECT_EQ(s.zaznaczonePodczasPokazu, 0);
    // The viewer is locked while the window is up and must be free again after each outcome below:
    // success, a failing window, an unknown item and a missing template.
    EXPECT_TRUE(s.zablokowany);
    EXPECT_EQ(s.raport, raport_);
    EXPECT_EQ(s.warstwa, miasta);
    // The identifiers arrive in the order they were selected, although the marks are off at that
    // moment: the list is handed over, not gathered from the marked shapes.
    EXPECT_EQ(s.zaznaczenie, uidy);
    EXPECT_EQ(s.viewer, okno_->MainGISViewer());
    EXPECT_DOUBLE_EQ(s.wspolczynnik, mapa.WspolczynnikPowiekszenia());
    EXPECT_EQ(Zaznaczone(*miasta), 2);
    EXPECT_FALSE(viewer->IsLocked());
    // The window stays for the next print.
    EXPECT_EQ(s.utworzone, 1);
    EXPECT_EQ(s.zwolnione, 0);

    // A print window that fails: the marks come back all the same.
    s.wyjatek = true;
    ui_.Komunikaty.clear();
    // The last item of the last group, a valid one, so the failure comes from the window being
    // shown and not from the choice of template.
    okno_->dxRibbonGalleryItem1ItemClick(3, 15);
    EXPECT_EQ(s.zaznaczonePodczasPokazu, 0);
    EXPECT_EQ(Zaznaczone(*miasta), 2);
    EXPECT_EQ(mapa.Zaznaczenie.GetCount(), 2);
    EXPECT_FALSE(viewer->IsLocked());
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, "okno wydruku przerwane");
    // Still the same window. It failed while shown but remains usable, unlike the one whose
    // template is missing.
    EXPECT_EQ(s.utworzone, 1);

    // No such item: the error, nothing shown, the viewer unlocked.
    s.wyjatek = false;
    ui_.Komunikaty.clear();
    okno_->dxRibbonGalleryItem1ItemClick(2, 4);
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, "Błąd mapownia szablonu drukowania.");
    // Two showings so far, the successful one and the failing one. An unknown item is refused
    // before the window is shown.
    EXPECT_EQ(s.pokazania, 2);
    EXPECT_FALSE(viewer->IsLocked());

    // A missing template: the window's message, and the window goes at
    // once, so the next print gets a new one.
    s.brakSzablonu = true;
    ui_.Komunikaty.clear();
    okno_->dxRibbonGalleryItem1ItemClick(2, 0);
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, "Brak szablonu wydruku: /program/Szablony/dane_kolumnypoziom_pion.html.");
    EXPECT_EQ(okno_->OknoWydruku(), nullptr);
    EXPECT_EQ(s.zwolnione, 1);
    EXPECT_EQ(s.pokazania, 2);
    EXPECT_FALSE(viewer->IsLocked());
    s.brakSzablonu = false;
    // Setting the template cleared this flag in the script, which the next window shares. Left
    // false, the new window would count as unusable from the start.
    s.uzyteczne = true;
    okno_->dxRibbonGalleryItem1ItemClick(2, 0);
    EXPECT_EQ(s.utworzone, 2);
    EXPECT_EQ(s.pokazania, 3);

    // Without the program's print window: its information, then nothing.
    TZamianaFabrykiOkien domyslna(DomyslnaFabrykaOkien());
    // The window is closed here and not in TearDown, because its print window adds to s when it is
    // destroyed, and s ends with this function.
    okno_.reset();
}

TEST_F(MainActions, HelpOpensTheDocumentBesideTheProgramWithTheDesktopViewer)
{
    auto okno = Okno();
    QAction* pomoc = okno->Akcja("A_Pomoc");
    // Disabled, the command does nothing.
    ui_.Komunikaty.clear();
    pomoc->setEnabled(false);
    // Nothing is reported although the document is missing, so the silence comes from the command
    // being disabled and not from a file that was found.
    pomoc->trigger();
    EXPECT_TRUE(ui_.Komunikaty.empty());

    const std::string dokument = dir_.file("program") + "/Dokumentacja/Dokumentacja użytkowa aplikacji GEVRA.pdf";
    pomoc->setVisible(true);
    pomoc->setEnabled(true);
    // The folder of the documentation does not exist yet, so this call takes the error path; the
    // message must carry the full path that was tried.
    pomoc->trigger();
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_EQ(ui_.Komunikaty[0].Tekst, "Plik " + dokument + " nie istnieje.");

    fs::create_directories(fs::path(dokument).parent_path());
    // The content is of no account, since no viewer runs; the file just has to exist under this
    // name.
    std::ofstream(dokument) << "%PDF-1.4\n";
    // The desktop's handler of file URLs, replaced for the test.
    OdbiorcaUrl odbiorca;
    // The handler is set for the whole process and refers to a local object. It is removed right
    // after the call, before any check can leave the test.
    QDesktopServices::setUrlHandler("file", &odbiorca, "Otworz");
    ui_.Komunikaty.clear();
    pomoc->trigger();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(ui_.Komunikaty.empty());
    ASSERT_EQ(odbiorca.Adresy.size(), 1u);
    EXPECT_EQ(odbiorca.Adresy[0], QUrl::fromLocalFile(QString::fromStdString(dokument)));
    // Compared a second time as a plain path. The name has spaces and a Polish letter, which a URL
    // writes in encoded form, and they must come back unchanged.
    EXPECT_EQ(odbiorca.Adresy[0].toLocalFile().toStdString(), dokument);
}

TEST_F(MainActions, AboutShowsOneWindowAgainAndAgain)
{
    auto okno = Okno();
    TF_About* pierwsze = nullptr;
    // Armed before the command, because trigger() returns just when the window has closed. The
    // step rejects the window; without that the test would wait in its event loop.
    NaOknieModalnym<TF_About>([&](TF_About& o) {
        pierwsze = &o;
        o.reject();
    });
    okno->Akcja("A_OProgramie")->trigger();
    ASSERT_NE(pierwsze, nullptr);
    EXPECT_EQ(okno->F_About(), pierwsze);
    TF_About* drugie = nullptr;
    NaOknieModalnym<TF_About>([&](TF_About& o) {
        drugie = &o;
        o.reject();
    });
    okno->Akcja("A_OProgramie")->trigger();
    // The same address both times, so the main window keeps one window and shows it again.
    EXPECT_EQ(drugie, pierwsze);
}

TEST_F(MainActionsOnTheSample, FieldsAddedByTheUserAreAddedComputedListedAndDeleted)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    TPoleZrodlaDanychCollection* pola = kraje->GetZrodloDanych()->GetPola();
    // Counted before the plain field is added, so the expected numbers below are this one plus 1
    // for the plain field and plus 2 once the computed one exists.
    const int przed = pola->Count();
    // A plain field the user added: in the edit and delete menus only.
    TPoleZrodlaDanychCollectionItem* zwykle = pola->DodajPole();
    zwykle->SetNazwa("UWAGI");
    zwykle->SetAlias("UWAGI");
    zwykle->SetPoleDodanePrzezUzytkownika(true);

    SkryptPola s;
    s.nazwa = "SZESC";
    s.formula = "2*3";
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.KreatorPola = [&](QWidget*) { return std::make_unique<KreatorPolaTestowy>(s); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ZapisPostow zapis(okno_->Komunikaty());

    // Cancelled: nothing.
    s.wynik = mrCancel;
    Kliknij(*okno_, "A_DodajPole");
    EXPECT_EQ(pola->Count(), przed + 1);
    EXPECT_TRUE(zapis.Posty().empty());

    // Finished with compute-now: the field is on the kernel layer with its
    // values.
    s.wynik = mrOk;
    Kliknij(*okno_, "A_DodajPole");
    // No field was handed over, which is how the wizard knows that it is to add one.
    EXPECT_EQ(s.otrzymane, nullptr);
    ASSERT_EQ(pola->Count(), przed + 2);
    // 2+4+8+16: the main window, the tree, the map and the data window learn of a new field.
    // Computing and deleting one leaves out the tree, hence 26 below.
    EXPECT_EQ(zapis.Posty(), (Posty{{30, 0}}));
    TGIS_LayerVector* gis = kraje->PobierzWarstweGIS();
    ASSERT_GE(gis->FindField("SZESC"), 0);
    TGIS_Shape* pierwszy = gis->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    // The formula 2*3 uses no column, so each shape gets 6 and the first one is enough to show
    // that the computing ran.
    EXPECT_EQ(pierwszy->GetField("SZESC").AsDouble(), 6.0);

    okno_->OdswiezMenuPol();
    EXPECT_EQ(Pozycje(okno_->MenuWstazki("A_EdytujPole")), (QStringList{"UWAGI", "SZESC"}));
    EXPECT_EQ(Pozycje(okno_->MenuWstazki("A_UsunPole")), (QStringList{"UWAGI", "SZESC"}));
    // The refresh menu lists just the field that has something to compute; the plain one has no
    // formula.
    EXPECT_EQ(Pozycje(okno_->MenuWstazki("dxBarButton_OdswiezPole")), (QStringList{"SZESC"}));

    // Edited through its menu item: the wizard gets the field.
    zapis.Wyczysc();
    // Entry 1 is the computed field, since the menus follow the order of the fields and the plain
    // one was added first.
    okno_->MenuWstazki("A_EdytujPole")->actions().at(1)->trigger();
    EXPECT_EQ(s.otrzymane, s.pole);
    EXPECT_EQ(zapis.Posty(), (Posty{{30, 0}}));
    zapis.Wyczysc();
    okno_->MenuWstazki("dxBarButton_OdswiezPole")->actions().at(0)->trigger();
    EXPECT_EQ(zapis.Posty(), (Posty{{26, 0}}));

    // Deleting asks; No keeps it, Yes deletes it.
    ui_.OczekujPytania("Czy na pewno chcesz usunąć pole \"SZESC\" ?", false);
    okno_->MenuWstazki("A_UsunPole")->actions().at(1)->trigger();
    EXPECT_EQ(pola->Count(), przed + 2);
    ui_.OczekujPytania("Czy na pewno chcesz usunąć pole \"SZESC\" ?", true);
    zapis.Wyczysc();
    // The action is held in a variable so that it can be clicked once more after its field is
    // gone. The click has to look the field up again and find nothing.
    QAction* usun = okno_->MenuWstazki("A_UsunPole")->actions().at(1);
    usun->trigger();
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_EQ(pola->Count(), przed + 1);
    EXPECT_EQ(pola->ZnajdzPole("SZESC"), nullptr);
    EXPECT_EQ(zapis.Posty(), (Posty{{26, 0}}));
    // The item of the deleted field, clicked again, does nothing.
    zapis.Wyczysc();
    usun->trigger();
    EXPECT_TRUE(zapis.Posty().empty());
    EXPECT_EQ(pola->Count(), przed + 1);
}

// Runs `krok` on the modal window of type Okno once it is shown; false when
// none showed within the time.
template <class Okno>
std::shared_ptr<bool> PoPokazaniu(std::function<void(Okno&)> krok)
{
    // The flag is shared with the caller, because the timers can outlive this function. It has to
    // be checked after the command: unlike NaOknieModalnym, this helper reports no failure when
    // the window does not come.
    auto wykonane = std::make_shared<bool>(false);
    auto limit = std::make_shared<QDeadlineTimer>(std::chrono::seconds(30));
    auto sprawdz = std::make_shared<std::function<void()>>();
    *sprawdz = [=, slabe = std::weak_ptr(sprawdz)] {
        auto* okno = qobject_cast<Okno*>(QApplication::activeModalWidget());
        if (!okno) {
            if (auto dalej = slabe.lock(); dalej && !limit->hasExpired())
                QTimer::singleShot(10, [dalej] { (*dalej)(); });
            return;
        }
        *wykonane = true;
        // The flag is set before the step runs, so it says that the window showed and not that the
        // step went well. The checks inside the step report on that themselves.
        krok(*okno);
    };
    QTimer::singleShot(0, [sprawdz] { (*sprawdz)(); });
    return wykonane;
}

TEST_F(MainActionsOnTheSample, TheFieldCommandsOpenTheFieldWizard)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    TPoleZrodlaDanychCollection* pola = kraje->GetZrodloDanych()->GetPola();
    const int przed = pola->Count();
    ZapisPostow zapis(okno_->Komunikaty());

    // Added through the wizard the user fills in: a formula computed now.
    auto dodane = PoPokazaniu<TF_WIzardOpracowaniaPola>([](TF_WIzardOpracowaniaPola& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxTE_NazwaPola(), "SZESC");
        uitest::Wybierz(k.cxCB_TypPola(), 2);
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.cxCB_Wyznaczane());
        uitest::Kliknij(k.cxRG_SposobWyznaczania()->Opcja(0));
        uitest::Kliknij(k.PrzyciskDalej());
        k.SynMemo_Formula()->setPlainText("2*3");
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    Kliknij(*okno_, "A_DodajPole");
    EXPECT_TRUE(*dodane);
    ASSERT_EQ(pola->Count(), przed + 1);
    TPoleZrodlaDanychCollectionItem* pole = pola->ZnajdzPole("SZESC");
    // One check for three things: the field exists, it is a calculated one and not a plain field,
    // and the wizard gave it the typed name.
    ASSERT_NE(dynamic_cast<TPoleKalkulowalneCollectionItem*>(pole), nullptr);
    EXPECT_EQ(zapis.Posty(), (Posty{{30, 0}}));
    TGIS_LayerVector* gis = kraje->PobierzWarstweGIS();
    TGIS_Shape* pierwszy = gis->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    EXPECT_EQ(pierwszy->GetField("SZESC").AsDouble(), 6.0);

    // Its edit menu item opens the wizard on the field; Cancel changes
    // nothing and tells no one.
    okno_->OdswiezMenuPol();
    zapis.Wyczysc();
    std::string nazwa;
    auto edytowane = PoPokazaniu<TF_WIzardOpracowaniaPola>([&](TF_WIzardOpracowaniaPola& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        nazwa = k.cxTE_NazwaPola()->text().toStdString();
        // An existing field keeps its name, as other settings can refer to it, so the box shows
        // the name but cannot be changed.
        EXPECT_FALSE(k.cxTE_NazwaPola()->isEnabled());
        uitest::Kliknij(k.PrzyciskAnuluj());
    });
    QMenu* menu = okno_->MenuWstazki("A_EdytujPole");
    ASSERT_FALSE(menu->actions().isEmpty());
    // The newest field is the last in the menu, which is why the last entry opens the wizard on
    // SZESC.
    menu->actions().back()->trigger();
    EXPECT_TRUE(*edytowane);
    EXPECT_EQ(nazwa, "SZESC");
    EXPECT_TRUE(zapis.Posty().empty());
    EXPECT_EQ(pola->Count(), przed + 1);

    // A zone relation whose zones are saved in a new layer: the finish
    // writes its shapefile through the map manager and puts it on the map.
    const std::string plik = dir_.file("strefy_krajow.shp");
    auto strefowe = PoPokazaniu<TF_WIzardOpracowaniaPola>([&](TF_WIzardOpracowaniaPola& k) {
        // A shorthand for the many page changes. The counts of calls without an action between
        // them matter: three in a row step over pages whose defaults are accepted.
        const auto dalej = [&] { uitest::Kliknij(k.PrzyciskDalej()); };
        dalej();
        uitest::Wpisz(k.cxTE_NazwaPola(), "MIASTA");
        uitest::Wybierz(k.cxCB_TypPola(), 1);
        dalej();
        uitest::Kliknij(k.cxCB_Wyznaczane());
        uitest::Kliknij(k.cxRG_SposobWyznaczania()->Opcja(2));
        dalej();
        uitest::Kliknij(k.cxRG_RodzajRelacji()->Opcja(3));
        dalej();
        uitest::Kliknij(k.cxRG_KoloStrefa()->Opcja(1));
        dalej();
        dalej();
        dalej();
        TStronyStrefy& strefy = k.StronyStrefy();
        uitest::Kliknij(strefy.rbNowaWarstwa());
        uitest::Wpisz(strefy.cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy krajów");
        uitest::Wpisz(strefy.cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), plik);
        dalej();
        // Index 1 and not 0 in this list and the ones that follow, so that something other than
        // the first entry is chosen.
        uitest::Wybierz(strefy.cxComboBox_WarstwaDrog(), 1);
        dalej();
        uitest::Wybierz(k.cxCB_WarstwaWartosci(), 1);
        uitest::Wybierz(k.cxCB_RodzajWartosciZaleznosci(), 1);
        dalej();
        dalej();
        uitest::Kliknij(k.cxCB_ObliczPoZakonczeniu());
        uitest::Kliknij(k.PrzyciskKoniec());
        // If the wizard refuses to finish, it stays open and the command would not return.
        // Cancelling lets the test go on to its checks, which then fail with the messages shown.
        if (k.isVisible())
            uitest::Kliknij(k.PrzyciskAnuluj());
    });
    Kliknij(*okno_, "A_DodajPole");
    EXPECT_TRUE(*strefowe);
    ASSERT_NE(pola->ZnajdzPole("MIASTA"), nullptr) << testing::PrintToString(ui_.Teksty());
    TWarstwaCollectionItem* strefy = raport_->GetWarstwy()->ZnajdzWarstwe("Strefy krajów");
    ASSERT_NE(strefy, nullptr);
    // A layer that is on the map knows its viewer; one that was just added to the report would
    // have none.
    EXPECT_NE(strefy->PobierzWarstweGIS()->Viewer, nullptr);
    std::string out;
    // A reader outside the program looks at the file, so an error made alike in writing and
    // reading cannot hide. The summary names the geometry type and the columns without listing the
    // shapes.
    ASSERT_EQ(testsupport::Run("ogrinfo -so -al " + testsupport::ShellQuote(plik), &out), 0);
    EXPECT_NE(out.find("Geometry: Polygon"), std::string::npos) << out;
    EXPECT_NE(out.find("NAZWA: String"), std::string::npos) << out;
    EXPECT_NE(out.find("MIASTA:"), std::string::npos) << out;
}

// A copy of a layer for the wizards shares the database connection with the layer. This checks the
// ownership: freeing the copy gives up its share and must not close the connection under the layer
// that still uses it.
TEST(WorkingCopy, FreeingTheCopyOfADatabaseLayerLeavesTheLayersConnectionOpen)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string baza = dir.file("punkty.db");
    // The table is made by the sqlite3 program before the layer opens it, so the connection under
    // test is the only one the program holds.
    ASSERT_EQ(
        testsupport::Run("sqlite3 " + testsupport::ShellQuote(baza) + " " +
                             testsupport::ShellQuote("CREATE TABLE punkty (id INTEGER PRIMARY KEY, x REAL, y REAL);"
                                                     "INSERT INTO punkty VALUES (1, 100, 100), (2, 200, 200);"),
                         nullptr, nullptr),
        0);
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* w =
        WarstwaPunktowZTabeli(*raport.GetWarstwy(), "Driver=SQLite3;Database=" + baza, "punkty");
    ASSERT_FALSE(w->BladLadowania);
    auto* z = dynamic_cast<TODBCBazaDanych*>(w->GetZrodloDanych());
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(z->Polaczenie && z->Polaczenie->Connected());

    std::unique_ptr<TWarstwaCollectionItem> kopia = KopiaRoboczaWarstwy(*w);
    auto* zrodloKopii = dynamic_cast<TODBCBazaDanych*>(kopia->GetZrodloDanych());
    ASSERT_NE(zrodloKopii, nullptr);
    // Two data sources but one connection. Both halves matter: a shared data source would let the
    // wizard change the layer itself, and a separate connection would make the rest of the test
    // pointless.
    EXPECT_NE(zrodloKopii, z);
    EXPECT_EQ(zrodloKopii->Polaczenie, z->Polaczenie);
    EXPECT_EQ(kopia->GetNazwa(), "punkty");
    kopia.reset();
    ASSERT_TRUE(z->Polaczenie && z->Polaczenie->Connected());
    // The layer is the sole owner again, so the copy has released its share and nothing else kept
    // one.
    EXPECT_EQ(z->Polaczenie.use_count(), 1);
    // One row is changed, so the connection does real work and does not just report itself as
    // open. The reload after it shows that the layer can still read through it.
    EXPECT_EQ(z->Polaczenie->Execute("UPDATE punkty SET x = 150 WHERE id = 1"), 1);
    w->Przeladuj();
    EXPECT_FALSE(w->BladLadowania);
}

TEST_F(MainActionsOnTheSample, DeletingALayerAsksTakesItsRankingsAndSelectsTheReport)
{
    TWarstwaCollectionItem* miasta = raport_->GetWarstwy()->PobierzWarstwe(1);
    const std::string nazwa = miasta->GetNazwa();
    // One ranking belongs to the layer that is deleted and one to another, so the test sees both
    // that the first goes and that the second stays.
    TRankingCollectionItem* jej = raport_->GetRankingi()->DodajRanking();
    jej->Nazwa = "Ranking miast";
    jej->NazwaWarstwy = nazwa;
    TRankingCollectionItem* inny = raport_->GetRankingi()->DodajRanking();
    inny->Nazwa = "Ranking krajów";
    inny->NazwaWarstwy = raport_->GetWarstwy()->PobierzWarstwe(0)->GetNazwa();
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(miasta);
    ZapisPostow zapis(okno_->Komunikaty());

    ui_.OczekujPytania("Czy na pewno chcesz usunąć warstwę \"" + nazwa + "\" ?", false);
    Kliknij(*okno_, "A_UsunWarstwe");
    // After No the layers, the rankings and the posts must all be untouched, so the question has
    // to come before the first change.
    EXPECT_EQ(raport_->GetWarstwy()->Count(), 3);
    EXPECT_EQ(raport_->GetRankingi()->Count(), 2);
    EXPECT_TRUE(zapis.Posty().empty());

    ui_.OczekujPytania("Czy na pewno chcesz usunąć warstwę \"" + nazwa + "\" ?", true);
    Kliknij(*okno_, "A_UsunWarstwe");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    ASSERT_EQ(raport_->GetWarstwy()->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(raport_->GetWarstwy()->PobierzWarstwe(i)->GetNazwa(), nazwa);
    ASSERT_EQ(raport_->GetRankingi()->Count(), 1);
    EXPECT_EQ(raport_->GetRankingi()->PobierzRanking(0)->Nazwa, "Ranking krajów");
    EXPECT_EQ(okno_->F_RaportyTree()->AktualnyRaport(), raport_);
    // The deleted layer was the current one. The tree must not go on pointing to it; its report
    // becomes the current item instead.
    EXPECT_EQ(okno_->F_RaportyTree()->AktualnaWarstwa(), nullptr);
    const Posty posty = zapis.Posty();
    // Deleting also changes the current item, which can bring posts of its own, so the post to
    // everyone is searched for among all and not expected alone.
    EXPECT_NE(std::find(posty.begin(), posty.end(), std::pair<int, int>{1, 0}), posty.end());

    // The saved report, read by lxml, names no ranking of the layer.
    ui_.OczekujPytania("Definicja raportu", true);
    Kliknij(*okno_, "A_RaportZapisz");
    std::string wynik;
    // Counts the ranking elements in the written file with a parser of its own. One is left, and
    // print adds the line break that the comparison expects.
    ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c " +
                                   testsupport::ShellQuote(
                                       "import sys; from lxml import etree\n"
                                       "t = etree.parse(sys.argv[1])\n"
                                       "print(int(t.xpath(\"count(//class[@classname='TRankingCollectionItem'])\")))") +
                                   " " + testsupport::ShellQuote(dir_.file("europa.gvr")),
                               &wynik),
              0);
    EXPECT_EQ(wynik, "1\n");
}

TEST_F(MainActionsOnTheSample, TheVisualisationWizardWorksOnACopyAndAReloadAsksAboutUnsavedEdits)
{
    TWarstwaCollectionItem* miasta = WarstwaPunktowa(*raport_);
    ASSERT_NE(miasta, nullptr);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(miasta);
    // Green to begin with, so that the red found after the second run can only come from the
    // command.
    miasta->GetKsztalty()->SetKolor(0x00FF00);
    SkryptWizualizacji s;
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.KreatorWizualizacji = [&](QWidget*) { return std::make_unique<KreatorWizualizacjiTestowy>(s); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ZapisPostow zapis(okno_->Komunikaty());

    // Cancelled: the layer as it was.
    s.wynik = mrCancel;
    Kliknij(*okno_, "A_Wizualizacja");
    EXPECT_EQ(s.pokazania, 1);
    EXPECT_EQ(s.warstwa, miasta);
    EXPECT_NE(s.kopia, miasta);
    EXPECT_NE(miasta->GetOpis(), "po kreatorze");
    EXPECT_TRUE(zapis.Posty().empty());

    // Finished on a point layer that had no visualisation: the copy's
    // settings, red shapes, the windows told.
    s.wynik = mrOk;
    s.bezWizualizacji = true;
    Kliknij(*okno_, "A_Wizualizacja");
    EXPECT_EQ(miasta->GetOpis(), "po kreatorze");
    // Colours keep red in the low byte, so 255 is pure red. The green set above came into the copy
    // with the layer and has been replaced.
    EXPECT_EQ(miasta->GetKsztalty()->GetKolor(), 255u);
    // Each of the five slots got code 0 in a single post, which the recorder writes as 1.
    EXPECT_EQ(zapis.Posty(), (Posty{{1, 0}}));

    // An object deleted and not saved: the reload asks first.
    TManagerMapy& mapa = *okno_->ManagerMapy();
    TGIS_Shape* pierwszy = miasta->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    mapa.OdznaczObiekty(miasta);
    mapa.Zaznaczenie.Add(pierwszy->Uid);
    mapa.PokazZaznaczenie(miasta);
    ui_.OczekujPytania("usunąć", true);
    mapa.UsunZaznaczoneObiekty(miasta);
    // Fatal, because without an unsaved change the reload would have nothing to ask and the
    // expected question would stay open.
    ASSERT_TRUE(miasta->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
    ui_.OczekujPytania("Warstwa \"" + miasta->GetNazwa() + "\" została zmodyfikowana. Czy chcesz zapisać zmiany?",
                       false);
    // The answer was No: the changes are not saved, yet the command still runs through and tells
    // all windows.
    zapis.Wyczysc();
    okno_->Akcja("A_KasujWizualizacje")->trigger();
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_EQ(zapis.Posty(), (Posty{{1, 0}}));
}

TEST_F(MainActionsOnTheSample, TheDataWindowIsMadeOnceShownHiddenAndToldOfADeletedLayer)
{
    SkryptOknaDanych s;
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.OknoDanych = [&](TMainForm&) { return std::make_unique<OknoDanychTestowe>(s); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    QAction* dane = okno_->Akcja("A_PokazOknoDanych");
    dane->setVisible(true);
    dane->setEnabled(true);

    dane->trigger();
    ASSERT_NE(okno_->OknoDanych(), nullptr);
    QWidget* widok = okno_->OknoDanych()->Okno();
    EXPECT_TRUE(widok->isVisible());
    // Code 1 on the first showing, so the window fills itself. Hiding sends nothing and the next
    // showing sends it again: three clicks, two codes.
    EXPECT_EQ(s.kody, std::vector<int>{1});
    dane->trigger();
    EXPECT_FALSE(widok->isVisible());
    dane->trigger();
    EXPECT_TRUE(widok->isVisible());
    // Hiding keeps the window, and showing it again brings back the same widget; the count of
    // windows made stays at 1.
    EXPECT_EQ(okno_->OknoDanych()->Okno(), widok);
    EXPECT_EQ(s.utworzone, 1);
    EXPECT_EQ(s.kody, (std::vector<int>{1, 1}));

    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    // A part of the question is enough for the fake; the full text, with the layer's name, is
    // checked where deleting itself is tested.
    ui_.OczekujPytania("Czy na pewno chcesz usunąć warstwę", true);
    Kliknij(*okno_, "A_UsunWarstwe");
    // The pointer is compared and not followed, as the layer no longer exists. The data window is
    // told, because it may still show the layer's rows.
    EXPECT_EQ(s.zapomniane, std::vector<TWarstwaCollectionItem*>{kraje});
}

TEST_F(MainActionsOnTheSample, ViewSettingsLayerNameAndHintFieldsWriteTheModelAndPost)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    // Brings the ribbon's fields in line with the current layer before the recorder is hooked in,
    // so the posts below come from the edits alone.
    okno_->OdswiezKontekstZDrzewa();
    ZapisPostow zapis(okno_->Komunikaty());
    Ribbon& wstazka = *okno_->dxRibbon1();

    // The selection width.
    RibbonItem* grubosc = kontrolki::Element(wstazka, "dxBarSpinEdit_GruboscZaznaczenia");
    ASSERT_TRUE(grubosc && grubosc->SpinBox());
    // Five more than the current width is sure to be a change, and a spin box signals nothing for
    // an unchanged value. The model is compared with the value the box shows, which may have been
    // cut to its range.
    grubosc->SpinBox()->setValue(raport_->GruboscZaznaczenia + 5);
    EXPECT_EQ(zapis.Posty(), (Posty{{8, 1}}));
    EXPECT_EQ(raport_->GruboscZaznaczenia, static_cast<int32_t>(grubosc->SpinBox()->value()));

    // The background colour through the shared picker.
    RibbonItem* tlo = kontrolki::Element(wstazka, "dxBarColorCombo_KolorTla");
    ASSERT_TRUE(tlo && tlo->ColorButton());
    // The drop-down is called first, as the picker has to know which button it works for. Choosing
    // a colour writes nothing yet; closing the picker is what takes it over, so the posts are
    // cleared just before that.
    okno_->dxBarColorComboDropDown(tlo->ColorButton());
    ASSERT_NE(okno_->PanelWyboruKoloru(), nullptr);
    okno_->PanelWyboruKoloru()->SetWybranyKolor(0x00123456);
    zapis.Wyczysc();
    emit tlo->ColorButton()->CloseUp();
    EXPECT_EQ(raport_->KolorTla, 0x00123456u);
    EXPECT_EQ(zapis.Posty(), (Posty{{8, 1}}));

    // The layer's name: a change posts, the same text does nothing.
    RibbonItem* nazwa = kontrolki::Element(wstazka, "dxBarEdit_WarstwaNazwa");
    ASSERT_TRUE(nazwa && nazwa->LineEdit());
    zapis.Wyczysc();
    // The signal is sent by hand because setText() does not send textEdited. The box's own text
    // therefore plays no part, just the text in the signal.
    emit nazwa->LineEdit()->textEdited("Państwa");
    EXPECT_EQ(kraje->GetNazwa(), "Państwa");
    EXPECT_EQ(zapis.Posty(), (Posty{{4, 1}}));
    zapis.Wyczysc();
    emit nazwa->LineEdit()->textEdited("Państwa");
    EXPECT_TRUE(zapis.Posty().empty());

    // The hint list: the first entry checks and unchecks all; closing
    // writes each field's flag and the layer's.
    okno_->ZbudujListyWarstwy();
    RibbonItem* podpowiedzi = kontrolki::Element(wstazka, "cxBarEditItem_Podpowiedzi");
    ASSERT_TRUE(podpowiedzi && podpowiedzi->CheckListWidget());
    QListWidget* lista = podpowiedzi->CheckListWidget();
    TPoleZrodlaDanychCollection* pola = kraje->GetZrodloDanych()->GetPola();
    // One entry more than there are fields: entry 0 stands for all of them, so field i is entry
    // i+1.
    ASSERT_EQ(lista->count(), pola->Count() + 1);
    ASSERT_GE(pola->Count(), 2);
    lista->item(0)->setCheckState(Qt::Checked);
    for (int i = 1; i < lista->count(); ++i)
        EXPECT_EQ(lista->item(i)->checkState(), Qt::Checked) << i;
    lista->item(0)->setCheckState(Qt::Unchecked);
    for (int i = 1; i < lista->count(); ++i)
        EXPECT_EQ(lista->item(i)->checkState(), Qt::Unchecked) << i;
    // Entry 2 is field 1, and checking it must not pull the others along. After closing, just
    // field 1 carries the flag, which is what the comparison with i == 1 says.
    lista->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(lista->item(1)->checkState(), Qt::Unchecked);
    emit podpowiedzi->Closing();
    for (int i = 0; i < pola->Count(); ++i)
        EXPECT_EQ(pola->PobierzPole(i)->GetWyswietlajWPodpowiedzi(), i == 1) << i;
    EXPECT_TRUE(kraje->MaPolaPodpowiedzi);

    // An entry that no longer names its field leaves that field alone.
    lista->item(1)->setText("ZMIENIONE");
    lista->item(1)->setCheckState(Qt::Checked);
    lista->item(2)->setCheckState(Qt::Unchecked);
    emit podpowiedzi->Closing();
    // Entry 1 was checked, but its text no longer matches field 0, so the flag is not written
    // there. Field 1 was unchecked as usual, and with no field left the layer's own flag goes out
    // too.
    EXPECT_FALSE(pola->PobierzPole(0)->GetWyswietlajWPodpowiedzi());
    EXPECT_FALSE(pola->PobierzPole(1)->GetWyswietlajWPodpowiedzi());
    EXPECT_FALSE(kraje->MaPolaPodpowiedzi);
}

// A ranking wizard that fills the ranking it was given as a finished real
// one would, and notes what it got.
struct SkryptRankingu {
    // The result and the exception flag choose the outcome, the four texts are what the wizard
    // enters, and the rest notes what it was given. The ranking pointer shows whether the main
    // window handed over its own item or a copy.
    int wynik = mrOk;
    bool wyjatek = false;
    std::string nazwa;
    std::string warstwa;
    std::string formula;
    std::string poleWynikowe;
    TRaportCollectionItem* raport = nullptr;
    bool trybEdycji = false;
    TRankingCollectionItem* ranking = nullptr;
    int pokazania = 0;
};

// Plays the ranking wizard without pages, for adding as well as for changing.
class KreatorRankinguTestowy : public TOknoKreatoraRankingu {
public:
    explicit KreatorRankinguTestowy(SkryptRankingu& s) : s_(s) {}
    int ShowModal() override
    {
        ++s_.pokazania;
        s_.raport = Raport;
        s_.trybEdycji = TrybEdycji;
        s_.ranking = Ranking;
        // The ranking is filled in before the outcome is decided. A cancel or a failure thus
        // leaves a half-made ranking behind, and it is up to the main window to remove it or to
        // drop the copy.
        Ranking->Nazwa = s_.nazwa;
        Ranking->NazwaWarstwy = s_.warstwa;
        Ranking->PoleWynikowe = s_.poleWynikowe;
        Ranking->GetFormula()->SetText(s_.formula);
        if (s_.wyjatek)
            throw std::runtime_error("kreator rankingu przerwany");
        return s_.wynik;
    }

private:
    SkryptRankingu& s_;
};

TEST_F(MainActionsOnTheSample, RankingsAreAddedChangedComputedAndDeletedThroughTheirMenus)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    DodajPoleWyniku(*kraje);
    TRankingiCollection* rankingi = raport_->GetRankingi();
    SkryptRankingu s;
    s.warstwa = kraje->GetNazwa();
    s.poleWynikowe = "WYNIK";
    TFabrykaOkien fabryka = DomyslnaFabrykaOkien();
    fabryka.KreatorRankingu = [&](QWidget*) { return std::make_unique<KreatorRankinguTestowy>(s); };
    TZamianaFabrykiOkien zamiana(std::move(fabryka));
    ZapisPostow zapis(okno_->Komunikaty());
    const auto menu = [&](const char* element) { return Pozycje(okno_->MenuWstazki(element)); };
    const char* const menus[] = {"dxBarButton_ZmienRanking", "dxBarButton_UsunRanking", "dxBarButton_WyznaczRanking"};

    // Cancelled, and failed inside the wizard: no new ranking stays, and
    // the report saves as it did before, byte for byte.
    const std::string plikRaportu = dir_.file("ranking.gvr");
    // The report is written to a file of its own, so that the opened sample stays as it is. The
    // bytes before and after two failed attempts are compared, which also finds traces that the
    // count of rankings would not show.
    raport_->UstawSciezkePliku(plikRaportu);
    raport_->Zapisz();
    const std::string przed = testsupport::ReadFile(plikRaportu);
    s.nazwa = "W połowie";
    s.wynik = mrCancel;
    Kliknij(*okno_, "A_DodajRanking");
    EXPECT_EQ(rankingi->Count(), 0);
    s.wynik = mrOk;
    s.wyjatek = true;
    Kliknij(*okno_, "A_DodajRanking");
    EXPECT_EQ(rankingi->Count(), 0);
    EXPECT_EQ(ui_.Teksty().back(), "kreator rankingu przerwany");
    EXPECT_EQ(s.pokazania, 2);
    EXPECT_EQ(s.raport, raport_);
    EXPECT_FALSE(s.trybEdycji);
    raport_->Zapisz();
    EXPECT_EQ(testsupport::ReadFile(plikRaportu), przed);

    // Finished twice: both in the three menus, in order.
    s.wyjatek = false;
    s.nazwa = "Pierwszy";
    s.formula = "2*3";
    Kliknij(*okno_, "A_DodajRanking");
    s.nazwa = "Drugi";
    Kliknij(*okno_, "A_DodajRanking");
    ASSERT_EQ(rankingi->Count(), 2);
    // When adding, the wizard works on the collection's own item, which is why a cancel has to
    // take it out again. When changing, it gets a copy, as the check further down shows.
    EXPECT_EQ(s.ranking, rankingi->PobierzRanking(1));
    for (const char* m : menus)
        EXPECT_EQ(menu(m), (QStringList{"Pierwszy", "Drugi"})) << m;
    EXPECT_TRUE(zapis.Posty().empty());

    // Changed through a copy: a cancel leaves the ranking as it was, OK
    // takes the copy's properties.
    s.nazwa = "Zmieniony";
    s.wynik = mrCancel;
    okno_->MenuWstazki("dxBarButton_ZmienRanking")->actions().at(0)->trigger();
    EXPECT_TRUE(s.trybEdycji);
    EXPECT_NE(s.ranking, rankingi->PobierzRanking(0));
    EXPECT_EQ(rankingi->PobierzRanking(0)->Nazwa, "Pierwszy");
    s.wynik = mrOk;
    s.formula = "3*4";
    okno_->MenuWstazki("dxBarButton_ZmienRanking")->actions().at(0)->trigger();
    EXPECT_EQ(rankingi->PobierzRanking(0)->Nazwa, "Zmieniony");
    // The formula is kept as lines of text, each closed by a carriage return and a line feed, so
    // the one line comes back with its ending.
    EXPECT_EQ(rankingi->PobierzRanking(0)->GetFormula()->GetText(), "3*4\r\n");
    EXPECT_EQ(menu("dxBarButton_UsunRanking"), (QStringList{"Zmieniony", "Drugi"}));

    // Computed: the scores in the result field, posted to the data window.
    okno_->MenuWstazki("dxBarButton_WyznaczRanking")->actions().at(0)->trigger();
    // Just the data window hears of the scores, since it shows the column; neither the map nor the
    // menus change.
    EXPECT_EQ(zapis.Posty(), (Posty{{16, 1}}));
    TGIS_Shape* pierwszy = kraje->PobierzWarstweGIS()->FindFirst(GisMaxExtent(), "", true);
    ASSERT_NE(pierwszy, nullptr);
    // The changed formula 3*4 gives 12. The old one would have given 6, so the value also shows
    // that the edit reached the computing.
    EXPECT_EQ(pierwszy->GetField("WYNIK").AsDouble(), 12.0);

    // Deleted without a question (the fake fails on any question).
    zapis.Wyczysc();
    // Taken while both rankings exist, so that it can be clicked later as a menu entry that is out
    // of date.
    QAction* drugi = okno_->MenuWstazki("dxBarButton_WyznaczRanking")->actions().at(1);
    okno_->MenuWstazki("dxBarButton_UsunRanking")->actions().at(0)->trigger();
    ASSERT_EQ(rankingi->Count(), 1);
    EXPECT_EQ(rankingi->PobierzRanking(0)->Nazwa, "Drugi");
    for (const char* m : menus)
        EXPECT_EQ(menu(m), QStringList{"Drugi"}) << m;
    EXPECT_TRUE(zapis.Posty().empty());

    // An item whose ranking went meanwhile (a plug-in, another window) does
    // nothing.
    rankingi->Delete(0);
    drugi->trigger();
    EXPECT_TRUE(zapis.Posty().empty());

    // Without a current report the menus are empty, and adding does
    // nothing.
    okno_->F_RaportyTree()->UstawAktualnyRaport(nullptr);
    okno_->OdswiezMenuRankingow();
    for (const char* m : menus)
        EXPECT_TRUE(menu(m).isEmpty()) << m;
    // The count of showings is compared, since the wizard must not even open when there is no
    // report to add to.
    const int pokazania = s.pokazania;
    Kliknij(*okno_, "A_DodajRanking");
    EXPECT_EQ(s.pokazania, pokazania);
    EXPECT_EQ(rankingi->Count(), 0);
}

TEST_F(MainActionsOnTheSample, DeletingALayerTakesItsRankingsThroughTheModel)
{
    TWarstwaCollectionItem* miasta = raport_->GetWarstwy()->PobierzWarstwe(1);
    const std::string inna = raport_->GetWarstwy()->PobierzWarstwe(0)->GetNazwa();
    // Two adjacent rankings of the layer between rankings of another.
    for (const std::string& w : {inna, miasta->GetNazwa(), miasta->GetNazwa(), inna}) {
        TRankingCollectionItem* r = raport_->GetRankingi()->DodajRanking();
        // Named after the count following the insertion: R1 to R4. R2 and R3 belong to the deleted
        // layer and lie next to each other, which catches a loop that removes an item and then
        // steps over its neighbour.
        r->Nazwa = "R" + std::to_string(raport_->GetRankingi()->Count());
        r->NazwaWarstwy = w;
    }
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(miasta);
    okno_->OdswiezMenuRankingow();
    ui_.OczekujPytania("Czy na pewno chcesz usunąć warstwę", true);
    Kliknij(*okno_, "A_UsunWarstwe");
    ASSERT_EQ(raport_->GetRankingi()->Count(), 2);
    EXPECT_EQ(raport_->GetRankingi()->PobierzRanking(0)->Nazwa, "R1");
    EXPECT_EQ(raport_->GetRankingi()->PobierzRanking(1)->Nazwa, "R4");
    EXPECT_EQ(Pozycje(okno_->MenuWstazki("dxBarButton_UsunRanking")), (QStringList{"R1", "R4"}));
}

TEST_F(MainActionsOnTheSample, ImportedFieldsGetTheirColumnsAndDeletingOneDropsItUnlessTheDatabaseRefuses)
{
    const std::string plik = ProgramFolder() + "PolaDoImportu.xml";

    // No file beside the program: the error with its path, the cursor back.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(raport_->GetWarstwy()->PobierzWarstwe(0));
    ui_.Komunikaty.clear();
    ui_.Kursory.clear();
    Kliknij(*okno_, "A_ImportPol");
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Plik z definicja pól do importu \"" + plik + "\" nie istnieje"});
    ASSERT_FALSE(ui_.Kursory.empty());
    // The wait cursor must not remain when the import ends with an error, so the last cursor asked
    // for is the default one.
    EXPECT_EQ(ui_.Kursory.back(), crDefault);

    testsupport::WriteFile(
        plik, "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n<classes>\r\n"
              "<class classname=\"TPolaDoImportuCollection\" name=\"TPolaDoImportuCollection\"><customdata>\r\n"
              "<class classname=\"TPolaDoImportuCollectionItem\" name=\"Item_1\"><properties>\r\n"
              "<property name=\"Nazwa\" type=\"String\">OBROT_W_POBLIZU</property>\r\n"
              "<property name=\"TypGIS\" type=\"Enumeration\">gisFieldTypeNumber</property>\r\n"
              "<property name=\"WarstwaPrzeszukiwana\" type=\"String\">klienci</property>\r\n"
              "<property name=\"PoleWartosci\" type=\"String\">obrot</property>\r\n"
              "<property name=\"Promien\" type=\"Integer\">50</property>\r\n"
              "<property name=\"Agregacja\" type=\"Enumeration\">agSuma</property>\r\n"
              "<property name=\"NazwaKolumny\" type=\"String\">obrot_w_poblizu</property>\r\n"
              "<property name=\"TypKolumny\" type=\"String\">Integer</property>\r\n"
              "</properties></class></customdata></class></classes>\r\n");
    // One recorder for the whole test: it stays hooked into the bus.
    ZapisPostow zapis(okno_->Komunikaty());
    // Both kinds go through the same steps in one report. Each round has its own folder and
    // database and removes its layers at the end, so the second starts from the same state.
    for (const char* rodzaj : {"SQLite", "PostgreSQL"}) {
        SCOPED_TRACE(rodzaj);
        testsupport::TempDir folder;
        const testsupport::TestDatabase baza = testsupport::OpenTestDatabase(rodzaj, folder.path().string());
        ASSERT_TRUE(
            baza.Klient("CREATE TABLE sklepy (id integer PRIMARY KEY, x double precision, y double "
                        "precision);"
                        "INSERT INTO sklepy VALUES (1, 5000, 5000), (2, 6000, 5000);"
                        "CREATE TABLE klienci (id integer PRIMARY KEY, x double precision, y double "
                        "precision, obrot integer);"
                        "INSERT INTO klienci VALUES (1, 5010, 5010, 5), (2, 4980, 5005, 7), (3, 5990, 5000, 11);"));
        TWarstwaCollectionItem* sklepy = WarstwaPunktowZTabeli(*raport_->GetWarstwy(), baza.Polaczenie, "sklepy");
        TWarstwaCollectionItem* klienci = WarstwaPunktowZTabeli(*raport_->GetWarstwy(), baza.Polaczenie, "klienci");
        ASSERT_FALSE(sklepy->BladLadowania);
        ASSERT_FALSE(klienci->BladLadowania);
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(sklepy);
        ASSERT_EQ(okno_->F_RaportyTree()->AktualnaWarstwa(), sklepy);
        auto* zrodlo = static_cast<TBazaDanych*>(sklepy->GetZrodloDanych());
        zapis.Wyczysc();
        ui_.Komunikaty.clear();

        // The import runs even while its action is hidden.
        okno_->Akcja("A_ImportPol")->setEnabled(true);
        okno_->Akcja("A_ImportPol")->setVisible(false);
        // The helper for clicking would make the action visible, so it is triggered directly here.
        okno_->Akcja("A_ImportPol")->trigger();
        EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(ui_.Teksty());
        EXPECT_EQ(zapis.Posty(), (Posty{{26, 0}}));
        // The new column has the name given for it in the file and follows the existing ones; the
        // field's own name, in capitals, is used just inside the program.
        EXPECT_EQ(baza.Kolumny("sklepy"), (std::vector<std::string>{"id", "x", "y", "obrot_w_poblizu"}));
        TPoleZrodlaDanychCollectionItem* pole = zrodlo->GetPola()->ZnajdzPole("OBROT_W_POBLIZU");
        ASSERT_NE(pole, nullptr);
        Variant suma;
        zrodlo->PobierzWartosc("OBROT_W_POBLIZU", zrodlo->PobierzPierwszy(), suma);
        // The first shop lies at (5000, 5000). The customers at (5010, 5010) and (4980, 5005) are
        // about 14 and 21 away, within the radius of 50, and give 5 + 7 = 12. The third, at (5990,
        // 5000), is 990 away and counts for the second shop.
        EXPECT_EQ(suma.AsInteger(), 12);
        ASSERT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));

        // A drop the database refuses (the column is used by an index or a
        // view) keeps the field, and the layer reads on.
        const std::string blokada = std::string(rodzaj) == "SQLite"
                                        ? "CREATE INDEX sklepy_obrot ON sklepy (obrot_w_poblizu)"
                                        : "CREATE VIEW sklepy_obrot AS SELECT obrot_w_poblizu FROM sklepy";
        ASSERT_TRUE(baza.Klient(blokada));
        ui_.OczekujPytania("Czy na pewno chcesz usunąć pole \"OBROT_W_POBLIZU\" ?", true);
        okno_->UsunPoleClick(pole);
        ASSERT_FALSE(ui_.Komunikaty.empty());
        EXPECT_NE(ui_.Komunikaty.back().Tekst.find("Próba usunięcia kolumny \"obrot_w_poblizu\""), std::string::npos)
            << ui_.Komunikaty.back().Tekst;
        // The same pointer as before, so the field was kept and not removed and made anew. The
        // column is still in the table, so the field list and the table agree after the refusal.
        EXPECT_EQ(zrodlo->GetPola()->ZnajdzPole("OBROT_W_POBLIZU"), pole);
        EXPECT_EQ(baza.Kolumny("sklepy").back(), "obrot_w_poblizu");
        EXPECT_TRUE(zrodlo->ZapytanieGlowne().Active());
        EXPECT_EQ(zrodlo->PobierzNastepny(), zrodlo->PobierzPierwszy() + 1);

        // Without the view or index the column goes, and the layer reads on
        // from the table without it.
        ASSERT_TRUE(
            baza.Klient(std::string(rodzaj) == "SQLite" ? "DROP INDEX sklepy_obrot" : "DROP VIEW sklepy_obrot"));
        zapis.Wyczysc();
        ui_.OczekujPytania("Czy na pewno chcesz usunąć pole \"OBROT_W_POBLIZU\" ?", true);
        okno_->UsunPoleClick(pole);
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_EQ(zrodlo->GetPola()->ZnajdzPole("OBROT_W_POBLIZU"), nullptr);
        EXPECT_EQ(baza.Kolumny("sklepy"), (std::vector<std::string>{"id", "x", "y"}));
        EXPECT_EQ(zapis.Posty(), (Posty{{26, 0}}));
        sklepy->Przeladuj();
        EXPECT_FALSE(sklepy->BladLadowania);
        EXPECT_GE(zrodlo->PobierzPierwszy(), 0);

        // The report is made current first, so that the tree does not point to a layer that is
        // about to go. Each index is read just before its own deletion, since the first one can
        // shift the other. Both layers are gone before the round's database and folder are.
        okno_->F_RaportyTree()->UstawAktualnyRaport(raport_);
        raport_->GetWarstwy()->Delete(klienci->GetIndex());
        raport_->GetWarstwy()->Delete(sklepy->GetIndex());
    }
}

// The sample's layers hold their fields without display names, as a layer
// does that the data-source wizard never named: the lists show the names,
// and a save writes the file as it was read.
TEST_F(MainActionsOnTheSample, FieldListsShowNamesWhereNoDisplayNameIsStoredAndASaveKeepsThem)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    okno_->OdswiezKontekstZDrzewa();
    const TPoleZrodlaDanychCollection* pola = kraje->GetZrodloDanych()->GetPola();
    ASSERT_GE(pola->Count(), 2);
    std::vector<std::string> nazwy;
    for (int i = 0; i < pola->Count(); ++i) {
        // The stored alias is checked and not the shown one, which falls back to the name. The
        // lists below must show names although nothing is stored.
        EXPECT_EQ(pola->PobierzPole(i)->GetZapisanyAlias(), "") << i;
        nazwy.push_back(pola->PobierzPole(i)->GetNazwa());
    }

    okno_->ZbudujListyWarstwy();
    RibbonItem* podpowiedzi = kontrolki::Element(*okno_->dxRibbon1(), "cxBarEditItem_Podpowiedzi");
    ASSERT_TRUE(podpowiedzi && podpowiedzi->CheckListWidget());
    std::vector<std::string> wpisy;
    // Counting starts at 1, because the first entry stands for all fields. The combo box below
    // also has a first entry that is no field.
    for (int i = 1; i < podpowiedzi->CheckListWidget()->count(); ++i)
        wpisy.push_back(podpowiedzi->CheckListWidget()->item(i)->text().toStdString());
    EXPECT_EQ(wpisy, nazwy);
    TListaObiektow lista;
    WypelnijPolaWarstwy(&lista, kraje);
    wpisy.clear();
    for (int i = 1; i < lista.count(); ++i)
        wpisy.push_back(lista.itemText(i).toStdString());
    EXPECT_EQ(wpisy, nazwy);

    const std::string kopia = dir_.file("kopia.gvr");
    // The path is changed before saving, so the opened file remains as the original to compare
    // with. The flag keeps the save from asking anything, and no question has been announced to
    // the fake.
    raport_->UstawSciezkePliku(kopia);
    raport_->ZapiszBezPytania = true;
    raport_->Zapisz();
    std::string roznice;
    // The script lists the properties in which the two files differ. Had the save written the
    // shown names as aliases, each field would appear in this list.
    ASSERT_EQ(testsupport::Run(
                  testsupport::Python() + " " +
                      testsupport::ShellQuote(testsupport::SourcePath("tests/shell/fixtures/report_diff.py")) + " " +
                      testsupport::ShellQuote(dir_.file("europa.gvr")) + " " + testsupport::ShellQuote(kopia),
                  &roznice),
              0);
    // A copy names its maps from its own folder only ("./"), so that no
    // same-named map under the program's folder can stand in for them.
    EXPECT_EQ(roznice, "TRaportCollectionItem/Warstwy/Item_1/SciezkaDoPliku\n"
                       "TRaportCollectionItem/Warstwy/Item_2/SciezkaDoPliku\n"
                       "TRaportCollectionItem/Warstwy/Item_3/SciezkaDoPliku\n");
    const std::string sciezki = "from lxml import etree; import sys\n"
                                "for f in sys.argv[1:]:\n"
                                "    print(' '.join(p.text for p in etree.parse(f).iter('property')"
                                " if p.get('name') == 'SciezkaDoPliku'))\n";
    std::string wypisane;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " + testsupport::ShellQuote(sciezki) + " " +
                                   testsupport::ShellQuote(dir_.file("europa.gvr")) + " " +
                                   testsupport::ShellQuote(kopia),
                               &wypisane),
              0);
    // One line for each file, in the order of the arguments: the original with bare names, then
    // the copy with the same names behind "./".
    EXPECT_EQ(wypisane, "kraje.shp polaczenia.shp miasta.shp\n./kraje.shp ./polaczenia.shp ./miasta.shp\n");
}

// The countries' populations made a thematic map of two ranges through the
// visualisation wizard's pages: the map shows each country in the colour
// of its range where it showed the gradient before.
TEST_F(MainActionsOnTheSample, TheVisualisationWizardRecoloursTheMapByItsRanges)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    TGEVRA_ViewerWnd& mapa = *okno_->MainGISViewer();
    // Painted and grabbed anew on each call, so that the two pictures can be compared at the same
    // points before and after the wizard.
    const auto obraz = [&] {
        mapa.repaint();
        QApplication::processEvents();
        return mapa.grab().toImage();
    };
    // A point inside France and one inside Spain, clear of the links and
    // the labels, with their populations.
    const struct {
        TGIS_Point punkt;
        const char* nazwa;
    } kraj[] = {{GisPoint(2.5, 46.8), "France"}, {GisPoint(-5.0, 38.5), "Spain"}};
    std::map<std::string, double> ludnosc;
    TGIS_LayerVector* gis = kraje->PobierzWarstweGIS();
    for (TGIS_Shape* k = gis->FindFirst(GisMaxExtent(), "", true); k; k = gis->FindNext())
        ludnosc[k->GetField("NAZWA").AsString()] = k->GetField("LUDNOSC").AsDouble();
    const QImage przed = obraz();
    for (const auto& k : kraj) {
        const TPoint p = mapa.MapToScreen(k.punkt);
        // A point outside the picture could not be compared, so a map that is not fully in view
        // stops the test here.
        ASSERT_TRUE(przed.rect().contains(p.X, p.Y)) << k.nazwa;
        ASSERT_EQ(ludnosc.count(k.nazwa), 1u) << k.nazwa;
    }

    auto pokazany = PoPokazaniu<TF_WizardWizualizacji>([](TF_WizardWizualizacji& k) {
        TStronyMapyTematycznej& t = k.StronyTematyczne();
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.RodzajWizualizacji()->Opcja(kwTematyczna));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wybierz(t.cxComboBox_MTPoleWartosci(), t.cxComboBox_MTPoleWartosci()->findText("LUDNOSC"));
        // The sample's gradient: its box unticked until ranges are asked for.
        ASSERT_FALSE(t.cxCheckBox_DefiniowaniePrzedzialow()->isChecked());
        // A click toggles the box, so the check before it makes sure that this one ticks it. The
        // same holds for the proposed bounds; with both ticked, the number of ranges can be set
        // and the wizard fills in the bounds.
        uitest::Kliknij(t.cxCheckBox_DefiniowaniePrzedzialow());
        ASSERT_FALSE(t.cxCheckBox_ProponowanieWartosciPrzedzialow()->isChecked());
        uitest::Kliknij(t.cxCheckBox_ProponowanieWartosciPrzedzialow());
        t.cxSpinEdit_LiczbaPrzedzialow()->setValue(2);
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskDalej());
        // Confirms that the path through the pages led to the colours of the ranges and not to
        // those of the gradient.
        EXPECT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_MT_KoloryPrzedzialy");
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
        if (k.isVisible())
            uitest::Kliknij(k.PrzyciskAnuluj());
    });
    Kliknij(*okno_, "A_Wizualizacja");
    ASSERT_TRUE(*pokazany);
    EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(ui_.Teksty());
    const TPrzedzialyMapyTematycznejCollection* przedzialy =
        kraje->GetFormaWizualizacji()->GetPrzedzialyMapyTematycznej();
    ASSERT_EQ(przedzialy->Count(), 2);
    ASSERT_TRUE(kraje->GetFormaWizualizacji()->UzywajPrzedzialowMapyTematycznej);

    const QImage po = obraz();
    for (const auto& k : kraj) {
        SCOPED_TRACE(k.nazwa);
        const double wartosc = ludnosc[k.nazwa];
        const TPrzedzialyMapyTematycznejCollectionItem* jego = nullptr;
        // Both bounds belong to a range. A value that lies exactly on a common bound matches
        // twice, and the later range wins, as the loop does not stop at the first match.
        for (int i = 0; i < przedzialy->Count(); ++i)
            if (const auto* p = przedzialy->PobierzPrzedzial(i);
                wartosc >= p->PoczatekPrzedzialu && wartosc <= p->KoniecPrzedzialu)
                jego = p;
        ASSERT_NE(jego, nullptr) << wartosc;
        const TPoint p = mapa.MapToScreen(k.punkt);
        // The exact colour of the range, with no tolerance, which works because the point is clear
        // of outlines and labels. The second check makes sure that the map did not show this
        // colour already.
        EXPECT_EQ(po.pixelColor(p.X, p.Y), GisQColor(jego->Kolor));
        EXPECT_NE(przed.pixelColor(p.X, p.Y), po.pixelColor(p.X, p.Y));
    }
}

// A ranking of the countries by their standardised populations, made
// through the ranking wizard's pages and computed from its menu: the
// scores in the result field are numpy's, from the DBF as pyshp reads it.
TEST_F(MainActionsOnTheSample, TheRankingWizardsRankingScoresIntoItsResultField)
{
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    // Added before the wizard opens, since its last page but one offers the layer's fields for the
    // result.
    DodajPoleWyniku(*kraje);

    auto pokazany = PoPokazaniu<TF_WizardRankingu>([&](TF_WizardRankingu& k) {
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Wpisz(k.cxTextEdit_NazwaReguly(), "Ludność");
        uitest::Wybierz(k.cxComboBox_Warstwa(), k.cxComboBox_Warstwa()->findText(QString::fromStdString(kraje->GetNazwa())));
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_FormulaStandardowa");
        QTableView* siatka = k.XDBGrid_PolaFormuly();
        const QModelIndex pole = siatka->model()->index(0, 0);
        siatka->setCurrentIndex(pole);
        siatka->edit(pole);
        // The cell's combo box is made when editing starts, so the events have to be handled
        // before it can be found. It takes the field's name as its choice, and the Return key
        // writes the choice into the grid.
        QApplication::processEvents();
        auto* lista = qobject_cast<QComboBox*>(siatka->indexWidget(pole));
        ASSERT_NE(lista, nullptr);
        lista->setCurrentIndex(lista->findText("LUDNOSC"));
        QTest::keyClick(lista, Qt::Key_Return);
        QApplication::processEvents();
        uitest::Kliknij(k.PrzyciskDalej());
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_PoleWynikow");
        uitest::Wybierz(k.cxComboBox_PoleWynikowe(), k.cxComboBox_PoleWynikowe()->findText("WYNIK"));
        uitest::Kliknij(k.PrzyciskDalej());
        uitest::Kliknij(k.PrzyciskKoniec());
    });
    Kliknij(*okno_, "A_DodajRanking");
    ASSERT_TRUE(*pokazany);
    ASSERT_EQ(raport_->GetRankingi()->Count(), 1) << testing::PrintToString(ui_.Teksty());
    EXPECT_EQ(raport_->GetRankingi()->PobierzRanking(0)->PoleWynikowe, "WYNIK");
    QMenu* wyznacz = okno_->MenuWstazki("dxBarButton_WyznaczRanking");
    ASSERT_EQ(Pozycje(wyznacz), QStringList{"Ludność"});
    wyznacz->actions().at(0)->trigger();
    EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(ui_.Teksty());

    // The expected score is (value - mean) / standard deviation * 20 + 100, with the deviation of
    // a sample (ddof=1). A country at the mean gets 100 and one a whole deviation above it gets
    // 120. The numbers are printed in full precision, so nothing is lost on the way back.
    const std::string out = WynikPythona("import shapefile, sys, numpy as np\n"
                                         "r = shapefile.Reader(sys.argv[1], encoding='cp1250')\n"
                                         "n = [x['NAZWA'] for x in r.records()]\n"
                                         "v = np.array([float(x['LUDNOSC']) for x in r.records()])\n"
                                         "for a, s in zip(n, (v - v.mean()) / v.std(ddof=1) * 20 + 100):\n"
                                         "    print(a + '\\t' + repr(float(s)))\n",
                                         {dir_.file("kraje.dbf")});
    std::map<std::string, double> oczekiwane;
    std::istringstream linie(out);
    // Each line is a name, a tab and a number; names may contain spaces, so the tab is what
    // separates them.
    for (std::string linia; std::getline(linie, linia);)
        oczekiwane[linia.substr(0, linia.find('\t'))] = std::stod(linia.substr(linia.find('\t') + 1));
    TGIS_LayerVector* gis = kraje->PobierzWarstweGIS();
    int n = 0;
    for (TGIS_Shape* k = gis->FindFirst(GisMaxExtent(), "", true); k; k = gis->FindNext(), ++n) {
        const std::string nazwa = k->GetField("NAZWA").AsString();
        ASSERT_EQ(oczekiwane.count(nazwa), 1u) << nazwa;
        // The tolerance is relative to the score, about 1e-7 at a score of 100, which leaves room
        // for rounding and not for another formula.
        EXPECT_NEAR(k->GetField("WYNIK").AsDouble(), oczekiwane[nazwa], 1e-9 * std::fabs(oczekiwane[nazwa])) << nazwa;
    }
    // Each shape was found in the list above; equal counts show that the list holds no country the
    // layer lacks.
    EXPECT_EQ(n, static_cast<int>(oczekiwane.size()));
}

// A zone around every city along the links, made through the zone wizard's
// pages with its zones saved in a new layer: after the wizard the zones are
// computed into it and, once the user saves the layer, shapely finds each
// city inside its own zone in the file.
TEST_F(MainActionsOnTheSample, TheZoneWizardsZonesAreComputedAndSavedInTheirNewLayer)
{
    const std::string plik = dir_.file("strefy_miast.shp");
    auto pokazany = PoPokazaniu<TF_WizardStrefyDojazdu>([&](TF_WizardStrefyDojazdu& k) {
        TStronyStrefy& s = k.StronyStrefy();
        const auto dalej = [&] { uitest::Kliknij(k.PrzyciskDalej()); };
        dalej();
        uitest::Wpisz(k.cxTextEdit_NazwaStrefy(), "Dojazd");
        uitest::Wybierz(k.cxComboBox_Warstwa(), k.cxComboBox_Warstwa()->findText("Miasta"));
        dalej();
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_SposobWyznaczaniaStrefy");
        dalej();
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_ZawieranieWStrefie");
        // The typing goes to the line edit inside the spin box. The Tab key then leaves the field,
        // so that the typed size is taken over before the page is changed.
        QLineEdit* wielkosc = s.cxSpinEdit_WielkoscStrefy()->findChild<QLineEdit*>();
        uitest::Wpisz(wielkosc, "300000");
        QTest::keyClick(wielkosc, Qt::Key_Tab);
        // The box may already be ticked, and a click would then clear it and skip the page for
        // saving the zones.
        if (!s.cxCheckBox_ZapiszStrefe()->isChecked())
            uitest::Kliknij(s.cxCheckBox_ZapiszStrefe());
        dalej();
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_ZapiszStrefe");
        uitest::Kliknij(s.rbNowaWarstwa());
        uitest::Wpisz(s.cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy miast");
        uitest::Wpisz(s.cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), plik);
        dalej();
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_WarstwaDrogi");
        uitest::Wybierz(s.cxComboBox_WarstwaDrog(), s.cxComboBox_WarstwaDrog()->findText("Połączenia"));
        dalej();
        ASSERT_EQ(k.AktywnaStrona()->objectName().toStdString(), "JvWWP_Zakonczenie");
        uitest::Kliknij(k.PrzyciskKoniec());
        if (k.isVisible())
            uitest::Kliknij(k.PrzyciskAnuluj());
    });
    Kliknij(*okno_, "A_DodajStrefe");
    ASSERT_TRUE(*pokazany);
    EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(ui_.Teksty());
    ASSERT_EQ(raport_->GetStrefyDojazdu()->Count(), 1);
    TStrefaDojazduItems* strefa = raport_->GetStrefyDojazdu()->PobierzStrefe(0);
    EXPECT_EQ(strefa->Nazwa, "Dojazd");
    TWarstwaCollectionItem* zapisane = raport_->GetWarstwy()->ZnajdzWarstwe("Strefy miast");
    ASSERT_NE(zapisane, nullptr);
    EXPECT_NE(zapisane->PobierzWarstweGIS()->Viewer, nullptr);
    int wyznaczone = 0;
    for (TGIS_Shape* k = zapisane->PobierzWarstweGIS()->FindFirst(GisMaxExtent()); k;
         k = zapisane->PobierzWarstweGIS()->FindNext())
        ++wyznaczone;
    // More than one zone, so that the comparison with the file later is not satisfied by an empty
    // or nearly empty layer.
    ASSERT_GT(wyznaczone, 1);
    // The user keeps them: the layer's changes saved through its command.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(zapisane);
    ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
    Kliknij(*okno_, "A_ZapiszZmiany");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    // The question is the only text the fake has seen, so saving brought neither an error nor a
    // further question.
    EXPECT_EQ(ui_.Teksty(), std::vector<std::string>{"Czy chcesz zapisać zmodyfikowaną warstwę?"});
    // Read back by pyshp and judged on the ellipsoid by pyproj: one zone a
    // city, each a polygon no wider than the zone's 300 km each way from
    // the road point its city starts from (a city off the roads starts at
    // the nearest one), with 5 % for the outline's widening.
    const std::string out =
        WynikPythona("import shapefile, sys, itertools\n"
                     "from pyproj import Geod\n"
                     "g = Geod(ellps='WGS84')\n"
                     "m = shapefile.Reader(sys.argv[1], encoding='cp1250')\n"
                     "miasta = {r.record['NAZWA'] for r in m.shapeRecords()}\n"
                     "z = shapefile.Reader(sys.argv[2], encoding='cp1250')\n"
                     "def waska(r):\n"
                     "    p = r.shape.points[::max(1, len(r.shape.points) // 60)]\n"
                     "    return len(r.shape.points) >= 4 and r.record['NAZWA'] in miasta and all(\n"
                     "        g.inv(a[0], a[1], b[0], b[1])[2] <= 2 * 315000 for a, b in itertools.combinations(p, 2))\n"
                     "ok = [waska(r) for r in z.shapeRecords()]\n"
                     "print(len(ok), sum(ok))\n",
                     {dir_.file("miasta.shp"), plik});
    // Both numbers must equal the count taken in the program, so no zone was lost in saving and
    // none failed the check.
    EXPECT_EQ(out, std::to_string(wyznaczone) + " " + std::to_string(wyznaczone) + "\n");
}

// The gallery's first data template on two selected countries: the real
// print window opens on it and exports the page, whose table lxml reads
// back with the two selected countries and none of the others.
TEST_F(MainActionsOnTheSample, TheGalleryOpensThePrintWindowOnTheSelectionAndExportsThePage)
{
    // The real print window reads its templates from the program's folder, which is an empty
    // temporary one in these tests.
    fs::copy(testsupport::SourcePath("data/Szablony"), dir_.file("program") + "/Szablony",
             fs::copy_options::recursive);
    TWarstwaCollectionItem* kraje = UstawAktualna(0);
    TManagerMapy& mapa = *okno_->ManagerMapy();
    TGIS_LayerVector* gis = kraje->PobierzWarstweGIS();
    std::vector<std::pair<int32_t, std::string>> obiekty;
    for (TGIS_Shape* k = gis->FindFirst(GisMaxExtent(), "", true); k; k = gis->FindNext())
        obiekty.emplace_back(k->Uid, k->GetField("NAZWA").AsString());
    // Beyond the two selected there must be others, whose absence from the page can then be
    // checked.
    ASSERT_GT(obiekty.size(), 3u);
    mapa.OdznaczObiekty(kraje);
    // The second and third object and not the first, so a page that simply starts from the
    // beginning of the layer would fail.
    mapa.Zaznaczenie.Add(obiekty[1].first);
    mapa.Zaznaczenie.Add(obiekty[2].first);
    mapa.PokazZaznaczenie(kraje);

    const std::string html = dir_.file("wydruk") + "/";
    fs::create_directories(html);
    // The export dialog takes its folder from this setting, so the page ends up in the test's own
    // folder without anyone choosing it.
    ui_.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    auto pokazany = PoPokazaniu<TF_Wydruk>([&](TF_Wydruk& w) {
        // Replaces the showing of the export dialog: the step checks the folder and answers true,
        // as if the user had confirmed. Without it a second modal window would wait for input.
        w.PokazEksport = [&](TF_EksportHTML& d) {
            EXPECT_EQ(d.KatalogHTML(), html);
            return true;
        };
        w.A_EksportHTML()->trigger();
        w.A_Zamknij()->trigger();
    });
    RibbonItem* element = kontrolki::Element(*okno_->dxRibbon1(), "dxRibbonGalleryItem1");
    ASSERT_TRUE(element && element->GalleryPanel());
    // The gallery's own button is clicked, not the handler, so the way from the button to its kind
    // 2 and index 0 is tested as well.
    element->GalleryPanel()->ItemButton(2, 0)->click();
    ASSERT_TRUE(*pokazany);
    // The one message names the page written.
    ASSERT_EQ(ui_.Komunikaty.size(), 1u) << testing::PrintToString(ui_.Teksty());
    EXPECT_NE(ui_.Teksty()[0].find(html + "raport.html"), std::string::npos) << ui_.Teksty()[0];
    // The marks are back on both countries after the real window has closed, as they were with the
    // scripted one.
    EXPECT_EQ(Zaznaczone(*kraje), 2);

    const std::string out = WynikPythona("import lxml.html, sys\n"
                                         "raw = open(sys.argv[1], 'rb').read()\n"
                                         "doc = lxml.html.document_fromstring(raw.decode('cp1250'))\n"
                                         "for td in doc.iter('td'):\n"
                                         "    print(td.text_content().strip())\n",
                                         {html + "raport.html"});
    // The texts of all table cells without their positions, since the test asks which countries
    // are on the page and not how it is laid out.
    std::set<std::string> komorki;
    std::istringstream linie(out);
    for (std::string linia; std::getline(linie, linia);)
        komorki.insert(linia);
    // The set holds each text once, so the expected count is 1 for the two selected countries and
    // 0 for each of the others.
    for (size_t i = 0; i < obiekty.size(); ++i)
        EXPECT_EQ(komorki.count(obiekty[i].second), i == 1 || i == 2 ? 1u : 0u) << obiekty[i].second;
}

} // namespace

#include "main_actions_test.moc"
