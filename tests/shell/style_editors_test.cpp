// The ribbon's style editors on the sample report in an offscreen main
// window: each control changed as a user changes it writes one property
// (the saved report compared with the one saved before it by an lxml
// reader) and makes its post; the same value again writes and posts
// nothing. Also the context refresh, the glyph gallery, the font previews
// loaded from the layer, the label-position close-up and the grouping lists.
#include "shell/main_window.h"

#include "kernel/params_converters.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "vector/layer_vector.h"
#include "viewer/editor.h"
#include "shell/ribbon_switcher.h"
#include "kernel/symbols.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "platform/program_folder.h"
#include "support/ui/settings_fixture.h"
#include "shell/colour_picker.h"
#include "shell/colour_surfaces.h"
#include "shell/label_position_picker.h"
#include "shell/layer_manager_frame.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Zero-based places of the layers in the sample report. The saved file counts from one, so kKraje
// is Item_1 there and kMiasta is Item_3.
constexpr int kKraje = 0;      // polygons
constexpr int kPolaczenia = 1; // lines
constexpr int kMiasta = 2;     // points

// Opens a private copy of the sample report in a real main window and records every post on the
// bus. A test usually selects a layer with Wybierz, lays a base with Roznice, opens a sub-menu
// with Otworz, changes a control, and then compares odebrane_ and a second Roznice with what it
// expects. Wybierz clears the record, so what is read afterwards comes from the test's own steps.
class StyleEditors : public ::testing::Test {
public:
    void SetUp() override
    {
        uitest::EnsureApp();
        // A program's folder of its own; the report with its map files
        // beside it.
        fs::create_directory(dir_.file("program"));
        // The program's folder is global state. It is set before the window is built and reset in
        // TearDown, so that no later test inherits a folder that has been deleted.
        SetProgramFolder(dir_.file("program"));
        sciezka_ = dir_.file("europa.gvr");
        fs::copy_file(testsupport::SourcePath("samples/sample.gvr"), sciezka_);
        // The report itself was copied above under another name, so .gvr files are passed over
        // here, as are notes and scripts. What remains goes beside the report, because the sample
        // names its maps relative to its own folder.
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".gvr" && r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / plik.path().filename(), fs::copy_options::skip_existing);
        okno_ = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
        okno_->resize(1200, 800);
        okno_->show();
        okno_->OtworzPlik(sciezka_);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // report and its three layers without checking them again.
        ASSERT_NE(Raport(), nullptr);
        ASSERT_EQ(Raport()->GetWarstwy()->Count(), 3);
        // Every receiver of the bus is recorded, the empty ones too.
        TManagerKomunikatow& bus = okno_->Komunikaty();
        // Each receiver gets a bit of its own, so one byte tells who was reached: 4 the tree, 2
        // the main window, 8 the map, 32 the legend. An expected 12 is thus tree and map (4 + 8),
        // and 44 is tree, map and legend (4 + 8 + 32).
        const std::pair<TOdbiorcaKomunikatow*, std::uint8_t> odbiorcy[] = {{&bus.OdbiorcaDrzewa, 4},
                                                                           {&bus.OdbiorcaOknaGlownego, 2},
                                                                           {&bus.OdbiorcaMapy, 8},
                                                                           {&bus.OdbiorcaLegendy, 32}};
        for (const auto& [odbiorca, bit] : odbiorcy) {
            // The former receiver is copied before it is replaced, because the new one calls it.
            // Without that call the window would stop reacting to posts and the tests would check
            // a program that no longer works as a whole.
            TOdbiorcaKomunikatow dawny = *odbiorca;
            *odbiorca = [this, b = bit, dawny](std::uint8_t kod) {
                // Bits are merged with OR, so two posts to the same receiver look like one. Where
                // order or number matters, kody_ keeps each code received, or a test records for
                // itself.
                odebrane_ |= b;
                kody_.push_back(kod);
                // A receiver with nothing attached is an empty std::function, and calling that
                // would throw.
                if (dawny)
                    dawny(kod);
            };
        }
    }
    void TearDown() override
    {
        // The window goes first, while the program's folder, the temporary directory and the
        // fixture's members, to which the wrapped receivers point, still exist.
        okno_.reset();
        SetProgramFolder("");
    }

    TRaportCollectionItem* Raport() const { return okno_->Raporty()->PobierzRaport(0); }
    TWarstwaCollectionItem* Warstwa(int i) const { return Raport()->GetWarstwy()->PobierzWarstwe(i); }
    Ribbon& Wstazka() const { return *okno_->dxRibbon1(); }
    // Reports a missing control by its name. The check is not fatal, since a fatal one cannot
    // stand in a function that returns a value; callers use the result directly, so a wrong name
    // shows here first.
    RibbonItem* Element(const char* nazwa) const
    {
        RibbonItem* item = Wstazka().FindItem(nazwa);
        EXPECT_NE(item, nullptr) << nazwa;
        return item;
    }

    void Wybierz(int warstwa)
    {
        // A fatal check inside a helper leaves the helper alone and not the calling test, which
        // goes on after it.
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(Warstwa(warstwa));
        ASSERT_EQ(okno_->F_RaportyTree()->AktualnaWarstwa(), Warstwa(warstwa));
        // What the tree posts to the main window when its selection changes.
        okno_->Komunikaty().Wyslij(posty::WyborWDrzewieOkno);
        // The selection's own post has just been recorded by the tree's or the window's receivers.
        // Clearing it here is what lets a test expect 0 after merely opening a menu.
        Zeruj();
    }
    // Both records are cleared together, so the bits and the list of codes describe the same
    // stretch of time.
    void Zeruj()
    {
        odebrane_ = 0;
        kody_.clear();
    }
    // The sub-menu opened by its button's click, as the user opens it.
    void Otworz(const char* podmenu)
    {
        RibbonItem* item = Element(podmenu);
        // OpenMenu returns before the checks can rely on the pop-up, so pending events are handled
        // first and the menu is then required to be on screen.
        item->OpenMenu();
        QApplication::processEvents();
        ASSERT_TRUE(item->Menu()->isVisible()) << podmenu;
    }
    void Zamknij(const char* podmenu) { Element(podmenu)->Menu()->close(); }
    // Each control of the shape style (or of the other editors) changed:
    // its one property written and its post; the same value again: nothing.
    void SprawdzEdycje(bool ksztalty);

    // The colour picked in the picker's hexagon under the combo, then the
    // picker closed.
    std::uint32_t WybierzKolor(const char* combo, int komorka)
    {
        // Goes the whole way of a user: a click on the combo's button opens the shared picker, and
        // a click in the hexagon chooses the cell. The colour returned is read from the cell
        // itself, so the expectations hold no colour values that depend on the picker's layout.
        RibbonColorButton* przycisk = Element(combo)->ColorButton();
        QTest::mouseClick(przycisk->Button(), Qt::LeftButton);
        TP_WyborKoloru* panel = okno_->PanelWyboruKoloru();
        EXPECT_TRUE(panel && panel->isVisible());
        THexaColorPicker* hexa = panel->Ramka()->HexaColorPicker();
        // The picker may have been left on another page by an earlier use, so the first page is
        // brought up before the hexagon is clicked.
        panel->Ramka()->cxPageControl1()->setCurrentIndex(0);
        QTest::mouseClick(hexa, Qt::LeftButton, {}, hexa->CellCenter(komorka));
        const std::uint32_t kolor = hexa->CellColor(komorka);
        panel->hide();
        return kolor;
    }

    // The properties in which the report saved now differs from the one
    // saved at the last call, each as the path under the report.
    std::vector<std::string> Roznice()
    {
        // Saves the report over sciezka_ and has a script compare it with przed.gvr, the copy kept
        // by the previous call. The first call of a test finds no such copy: it returns an empty
        // list and just lays the base. Tests therefore call it once before the change and once
        // after it.
        Raport()->ZapiszBezPytania = true;
        Raport()->Zapisz();
        const std::string przed = dir_.file("przed.gvr");
        std::vector<std::string> wynik;
        if (fs::exists(przed)) {
            std::string wyjscie;
            EXPECT_EQ(testsupport::Run(
                          testsupport::Python() + " " +
                              testsupport::ShellQuote(testsupport::SourcePath("tests/shell/fixtures/report_diff.py")) +
                              " " + testsupport::ShellQuote(przed) + " " + testsupport::ShellQuote(sciezka_),
                          &wyjscie),
                      0);
            std::istringstream linie(wyjscie);
            // Each line of the script's output is one path; the part up to the first slash is cut
            // off. Should a line hold no slash, find() gives npos, npos + 1 wraps to 0, and the
            // whole line is kept.
            for (std::string linia; std::getline(linie, linia);)
                wynik.push_back(linia.substr(linia.find('/') + 1)); // without the report's class
        }
        // Done last, so that each call compares with the one before it and differences are not
        // reported twice.
        fs::copy_file(sciezka_, przed, fs::copy_options::overwrite_existing);
        return wynik;
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::string sciezka_;
    std::unique_ptr<TMainForm> okno_;
    std::uint8_t odebrane_ = 0;
    std::vector<std::uint8_t> kody_;
};

// Puts each path on a line of its own, so that a failed comparison prints both lists legibly. An
// empty list gives an empty string, and one path gives the path followed by a line break.
std::string Lista(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v)
        s += e + "\n";
    return s;
}

// One row of the table below: which layer to prepare and select, which sub-menu to open, what to
// do in it, and what the saved file and the bus have to show afterwards.
struct Edycja {
    const char* opis;
    int warstwa;
    const char* podmenu; // nullptr: none opened
    // Runs on the model before the layer is selected, so the controls load the prepared state and
    // the preparation never counts as a difference.
    std::function<void(StyleEditors&, TWarstwaCollectionItem&)> przygotuj;
    // Called twice for a row: the first call makes the change, the second repeats it on controls
    // loaded anew.
    std::function<void(StyleEditors&)> zmien;
    std::vector<std::string> wlasciwosci; // under Warstwy/Item_n/
    // The receivers' bits added up, in the numbering given in SetUp.
    std::uint8_t post;
};

// Each control of the editors: the change, the property it writes and its post.
std::vector<Edycja> Edycje()
{
    // Returns the change as a function that holds the control's name and value. A spin box signals
    // a change just when the value differs from the present one, so repeating the call with the
    // same number sets nothing off.
    const auto spin = [](const char* nazwa, double wartosc) {
        return [nazwa, wartosc](StyleEditors& t) {
            QDoubleSpinBox* w = t.Element(nazwa)->SpinBox();
            EXPECT_TRUE(w->isVisible() && w->isEnabled()) << nazwa;
            w->setValue(wartosc);
        };
    };
    // Works like the spin helper: choosing the index that is already current emits no change.
    const auto combo = [](const char* nazwa, int indeks) {
        return [nazwa, indeks](StyleEditors& t) {
            QComboBox* w = t.Element(nazwa)->ComboBox();
            EXPECT_TRUE(w->isVisible() && w->isEnabled()) << nazwa;
            w->setCurrentIndex(indeks);
        };
    };
    // A click turns the box over, so unlike the other helpers a second call is a second change.
    // SprawdzEdycje leaves such rows out of its repeat check.
    const auto check = [](const char* nazwa) {
        return [nazwa](StyleEditors& t) {
            QCheckBox* box = t.Element(nazwa)->CheckBox();
            EXPECT_TRUE(box->isVisible() && box->isEnabled()) << nazwa;
            box->click();
        };
    };
    const auto kolor = [](const char* nazwa, int komorka) {
        return [nazwa, komorka](StyleEditors& t) { t.WybierzKolor(nazwa, komorka); };
    };
    // The point-map bit decides who hears of a marker change: without it the row "marker" expects
    // 12, and with it the row "marker, point map" expects 44, the legend added.
    const auto bezPunktowej = [](StyleEditors&, TWarstwaCollectionItem& w) {
        w.GetFormaWizualizacji()->TypWizualizacji &= ~Bit(twPunktowa);
    };
    const auto zPunktowa = [](StyleEditors&, TWarstwaCollectionItem& w) {
        w.GetFormaWizualizacji()->TypWizualizacji |= Bit(twPunktowa);
    };
    // Gives the layer a font symbol, which the rotation, fill symbol size and fill symbol spacing
    // controls need in order to be on show. The cross pattern is set along with it, so the fill is
    // not solid.
    const auto symbolCzcionki = [](StyleEditors&, TWarstwaCollectionItem& w) {
        w.GetFormaWizualizacji()->TypWizualizacji &= ~Bit(twPunktowa);
        w.GetKsztalty()->SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 0));
        w.GetKsztalty()->SetWzor(bsCross);
    };
    const auto nic = [](StyleEditors&, TWarstwaCollectionItem&) {};

    // Reading a row: "marker size" selects kMiasta, opens dxBSI_Symbol, prepares nothing, sets the
    // spin to 23, and expects one changed path, Ksztalty/WielkoscMarkera, with a post of 8, the
    // map alone. Numbers and indexes have to differ from what the layer holds when the row is
    // reached, or nothing would be written. Where two paths are listed, their order has to match
    // the script's output.
    return {
        {"marker size",
         kMiasta,
         "dxBSI_Symbol",
         nic,
         spin("dxBarSpinEdit_SymbolWielkosc", 23),
         {"Ksztalty/WielkoscMarkera"},
         8},
        {"marker",
         kMiasta,
         "dxBSI_Symbol",
         bezPunktowej,
         combo("dxBarImageCombo_SymbolSymbol", 2),
         {"Ksztalty/Marker"},
         12},
        {"marker, point map",
         kMiasta,
         "dxBSI_Symbol",
         zPunktowa,
         combo("dxBarImageCombo_SymbolSymbol", 3),
         {"Ksztalty/Marker"},
         44},
        {"marker over a font symbol",
         kMiasta,
         "dxBSI_Symbol",
         symbolCzcionki,
         combo("dxBarImageCombo_SymbolSymbol", 4),
         {"Ksztalty/Marker", "Ksztalty/Symbol"},
         12},
        {"marker colour",
         kMiasta,
         "dxBSI_Symbol",
         bezPunktowej,
         kolor("dxBarColorCombo_SymbolKolor", 5),
         {"Ksztalty/Kolor"},
         12},
        {"rotation",
         kMiasta,
         "dxBSI_Symbol",
         symbolCzcionki,
         spin("dxBarSpinEdit_SymbolRotacja", 45),
         {"Ksztalty/RotacjaSymbolu"},
         8},
        {"fill",
         kKraje,
         "dxBSI_Wypenienie",
         bezPunktowej,
         combo("dxBarImageCombo_SymbolWypelnienie", 6),
         {"Ksztalty/Wzor"},
         12},
        {"line width",
         kPolaczenia,
         "dxBSI_Linia",
         nic,
         spin("dxBarSpinEdit_LiniaGrubosc", 4),
         {"Ksztalty/SzerokoscLinii"},
         8},
        {"line style",
         kPolaczenia,
         "dxBSI_Linia",
         nic,
         combo("dxBarImageCombo_LiniaStyl", 2),
         {"Ksztalty/StylLinii"},
         8},
        {"line colour",
         kPolaczenia,
         "dxBSI_Linia",
         nic,
         kolor("dxBarColorCombo_LiniaKolor", 9),
         {"Ksztalty/Kolor"},
         12},
        {"outline width",
         kKraje,
         "dxBSI_Obramowanie",
         nic,
         spin("dxBarSpinEdit_ObramowanieGrubosc", 3),
         {"Ksztalty/Obramowanie/Szerokosc"},
         8},
        {"outline colour",
         kKraje,
         "dxBSI_Obramowanie",
         nic,
         kolor("dxBarColorCombo_ObramowanieKolor", 20),
         {"Ksztalty/Obramowanie/Kolor"},
         12},
        {"transparency",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         spin("dxBarSpinEdit_WarstwaPrzezroczystosc", 40),
         {"Przezroczystosc"},
         8},
        {"shapes always visible",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         check("cxBarEditItem_KsztaltyZawszeWidoczne"),
         {"Ksztalty/ZawszeWidoczne"},
         8},
        {"shapes' fractional maximum",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         spin("dxBarSpinEdit_KsztaltyMaxPowiekszenie", 2.5),
         {"Ksztalty/PowiekszenieMax"},
         8},
        {"labels' minimum",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         spin("dxBarSpinEdit_EtykietyMinPowiekszenie", 3),
         {"Etykiety/PowiekszenieMin"},
         8},
        {"label colour",
         kKraje,
         "dxBSI_EtykietaUstawienia",
         nic,
         kolor("dxBarColorCombo_EtykietyUstawieniaKolor", 30),
         {"Etykiety/Kolor"},
         8},
        {"label width",
         kKraje,
         "dxBSI_EtykietaUstawienia",
         nic,
         spin("dxBarSpinEdit_EtykietyUstawieniaSzerokosc", 77),
         {"Etykiety/Szerokosc"},
         8},
        {"label alignment",
         kPolaczenia,
         "dxBSI_EtykietaUstawienia",
         nic,
         combo("dxBarImageCombo_EtykietyUstawieniaWyrownanie", 4),
         {"Etykiety/Wyrownanie"},
         8},
        {"label repeats",
         kKraje,
         "dxBSI_EtykietaUstawienia",
         nic,
         check("cxBarEditItem_EtykietyUstawieniaDuplikacja"),
         {"Etykiety/Powtarzanie"},
         8},
        {"label overlap",
         kKraje,
         "dxBSI_EtykietaUstawienia",
         nic,
         check("cxBarEditItem_EtykietyUstawieniaNakladanie"),
         {"Etykiety/WykluczajNakladanie"},
         8},
        {"label font size",
         kKraje,
         "dxBSI_EtykietaCzcionka",
         nic,
         spin("dxBarSpinEdit_EtykietyCzcionkaRozmiar", 17),
         {"Etykiety/Czcionka/Rozmiar"},
         8},
        {"label outline style",
         kKraje,
         "dxBSI_EtykietaObramowanie",
         nic,
         combo("dxBarImageCombo_EtykietaObramowanieStyl", 1),
         {"Etykiety/Obramowanie/Styl"},
         8},
        {"label outline colour",
         kKraje,
         "dxBSI_EtykietaObramowanie",
         nic,
         kolor("dxBarColorCombo_EtykietaObramowanieKolor", 40),
         {"Etykiety/Obramowanie/Kolor"},
         8},
        {"label outline width",
         kKraje,
         "dxBSI_EtykietaObramowanie",
         nic,
         spin("dxBarSpinEdit_EtykietaObramowanieGrubosc", 3),
         {"Etykiety/Obramowanie/Szerokosc"},
         8},
        {"label font colour",
         kKraje,
         "dxBSI_EtykietaCzcionka",
         nic,
         kolor("dxBarColorCombo_EtykietyCzcionkaKolor", 50),
         {"Etykiety/Czcionka/Kolor"},
         8},
        {"label height",
         kKraje,
         "dxBSI_EtykietaUstawienia",
         nic,
         spin("dxBarSpinEdit_EtykietyUstawieniaWysokosc", 55),
         {"Etykiety/Wysokosc"},
         8},
        {"labels always visible",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         check("cxBarEditItem_EtykietyZawszeWidoczne"),
         {"Etykiety/ZawszeWidoczne"},
         8},
        {"shapes' minimum",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         spin("dxBarSpinEdit_KsztaltyMinPowiekszenie", 2),
         {"Ksztalty/PowiekszenieMin"},
         8},
        {"labels' maximum",
         kKraje,
         "dxBSI_Widocznosc",
         nic,
         spin("dxBarSpinEdit_EtykietyMaxPowiekszenie", 70),
         {"Etykiety/PowiekszenieMax"},
         8},
        {"outline style",
         kKraje,
         "dxBSI_Obramowanie",
         nic,
         combo("dxBarImageCombo_ObramowanieStyl", 3),
         {"Ksztalty/Obramowanie/Styl"},
         8},
        {"fill symbol size",
         kKraje,
         "dxBSI_Wypenienie",
         symbolCzcionki,
         spin("dxBarSpinEdit_WypelnienieWielkosc", 19),
         {"Ksztalty/WielkoscSymbolu"},
         8},
        {"fill symbol spacing",
         kKraje,
         "dxBSI_Wypenienie",
         symbolCzcionki,
         spin("dxBarSpinEdit_WypelnienieOdstep", 7),
         {"Ksztalty/OdstepSymbolu"},
         8},
        {"label field",
         kKraje,
         nullptr,
         nic,
         [](StyleEditors& t) {
             // This combo sits on the ribbon itself, so the row names no sub-menu. Index 1 is
             // taken, hence the check that there are at least two entries.
             QComboBox* w = t.Element("dxBarCombo_Etykieta")->ComboBox();
             ASSERT_GE(w->count(), 2);
             w->setCurrentIndex(1);
             // Qt emits textActivated for a choice made by the user and not for setCurrentIndex,
             // so the signal is sent by hand. It goes out on the repeat too, where the handler has
             // to notice that the field is already the one stored.
             emit w->textActivated(w->itemText(1));
         },
         {"FormaWizualizacji/PoleOpisu"},
         8},
    };
}

// Splits the table between the two tests by sub-menu. The null of a row without one is turned into
// an empty string first, since a std::string must not be built from null; such a row then counts
// as not belonging to the shape style.
bool StylKsztaltu(const Edycja& e)
{
    const std::string podmenu = e.podmenu ? e.podmenu : "";
    return podmenu == "dxBSI_Symbol" || podmenu == "dxBSI_Wypenienie" || podmenu == "dxBSI_Linia" ||
           podmenu == "dxBSI_Obramowanie";
}

} // namespace

// Runs the chosen rows one after another in the same window. A row therefore starts from what the
// earlier rows left in the report, and the base it lays for itself keeps their changes out of its
// result.
void StyleEditors::SprawdzEdycje(bool ksztalty)
{
    for (const Edycja& e : Edycje()) {
        if (StylKsztaltu(e) != ksztalty)
            continue;
        // Names the row in each failure message, which would otherwise point just to the shared
        // lines below.
        SCOPED_TRACE(e.opis);
        // The order matters: prepare the model, select the layer so that the controls load it,
        // then save a base that already contains the preparation. The list returned by this first
        // Roznice belongs to the earlier steps and is dropped.
        e.przygotuj(*this, *Warstwa(e.warstwa));
        Wybierz(e.warstwa);
        Roznice();
        if (e.podmenu)
            Otworz(e.podmenu);
        // Opening loads the controls and writes nothing.
        EXPECT_EQ(odebrane_, 0);
        // A loader that fires change handlers while it fills the controls would show up here,
        // before the row has changed anything.
        EXPECT_TRUE(Roznice().empty());
        e.zmien(*this);
        if (e.podmenu)
            Zamknij(e.podmenu);
        // The table gives paths below the layer. For kMiasta, index 2, "Ksztalty/Marker" becomes
        // "Warstwy/Item_3/Ksztalty/Marker".
        std::vector<std::string> oczekiwane;
        for (const std::string& w : e.wlasciwosci)
            oczekiwane.push_back("Warstwy/Item_" + std::to_string(e.warstwa + 1) + "/" + w);
        std::vector<std::string> roznice = Roznice();
        // Compares the full list, so a control that also writes a second property fails as surely
        // as one that writes nothing.
        EXPECT_EQ(Lista(roznice), Lista(oczekiwane));
        EXPECT_EQ(odebrane_, e.post);
        // The same value again: nothing.
        Zeruj();
        // Opening again reloads the controls from the layer. The repeat then sets a value that
        // came from the model and not one merely left in the widget.
        if (e.podmenu)
            Otworz(e.podmenu);
        e.zmien(*this);
        if (e.podmenu)
            Zamknij(e.podmenu);
        // Check boxes are told apart by words in the row's description: "always", "repeats" or
        // "overlap". Their repeated click is a real change and is not checked. A new row for a
        // check box needs one of these words in its description, and a row for another control
        // must avoid them or its repeat goes unchecked.
        if (std::string(e.opis).find("always") == std::string::npos &&
            std::string(e.opis).find("repeats") == std::string::npos &&
            std::string(e.opis).find("overlap") == std::string::npos) {
            EXPECT_EQ(odebrane_, 0);
            EXPECT_TRUE(Roznice().empty());
        }
    }
}

TEST_F(StyleEditors, EachShapeStyleControlWritesItsOnePropertyAndPosts) { SprawdzEdycje(true); }

// Takes the remaining rows: visibility, labels, label font and label outline, and the label field,
// which has no sub-menu.
TEST_F(StyleEditors, EachVisibilityAndLabelControlWritesItsOnePropertyAndPosts) { SprawdzEdycje(false); }

TEST_F(StyleEditors, LoadingShowsTheLayersValues)
{
    TWarstwaCollectionItem& miasta = *Warstwa(kMiasta);
    TKsztalty& k = *miasta.GetKsztalty();
    // Rotation in whole degrees, halves to even (shown for a font symbol).
    k.SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 0));
    // The model keeps radians and the control shows degrees. Half a degree is the telling case:
    // rounding halves up would give 1, while halves to even give 0; 1.5 gives 2 under both rules.
    const std::pair<double, double> rotacje[] = {
        {std::numbers::pi / 4, 45}, {0.5 * std::numbers::pi / 180, 0}, {1.5 * std::numbers::pi / 180, 2}};
    for (const auto& [radiany, stopnie] : rotacje) {
        k.SetRotacjaSymbolu(radiany);
        // The value was put straight into the model, so the layer is selected and the menu opened
        // anew in each turn to make the control load it.
        Wybierz(kMiasta);
        Otworz("dxBSI_Symbol");
        EXPECT_EQ(Element("dxBarSpinEdit_SymbolRotacja")->SpinBox()->value(), stopnie) << radiany;
        Zamknij("dxBSI_Symbol");
    }
    // The record was last cleared by Wybierz in the final turn, so this covers the opening and
    // closing that followed it.
    EXPECT_EQ(odebrane_, 0);

    TEtykiety& e = *Warstwa(kKraje)->GetEtykiety();
    e.SetPowtarzanie(false);
    e.SetSzerokosc(123);
    Wybierz(kKraje);
    Otworz("dxBSI_EtykietaUstawienia");
    // The box states the opposite of the property: with Powtarzanie set to false it has to be
    // checked.
    EXPECT_TRUE(Element("cxBarEditItem_EtykietyUstawieniaDuplikacja")->CheckBox()->isChecked());
    EXPECT_EQ(Element("dxBarSpinEdit_EtykietyUstawieniaSzerokosc")->SpinBox()->value(), 123);
    Zamknij("dxBSI_EtykietaUstawienia");
    // The transparency spin stops at 100.
    Otworz("dxBSI_Widocznosc");
    // QDoubleSpinBox cuts a value to its range before it signals the change, so 250 reaches the
    // layer as 100.
    Element("dxBarSpinEdit_WarstwaPrzezroczystosc")->SpinBox()->setValue(250);
    Zamknij("dxBSI_Widocznosc");
    EXPECT_EQ(Warstwa(kKraje)->GetPrzezroczystosc(), 100);
}

TEST_F(StyleEditors, GlyphGalleryAndTheFontSymbolsPreview)
{
    TWarstwaCollectionItem& miasta = *Warstwa(kMiasta);
    TKsztalty& k = *miasta.GetKsztalty();
    miasta.GetFormaWizualizacji()->TypWizualizacji &= ~Bit(twPunktowa);
    // The last argument holds the style as bits: 1 is bold, 2 italic, 4 another style. This symbol
    // starts as italic alone.
    k.SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 2)); // italic
    k.SetWzor(bsCross);
    Wybierz(kMiasta);
    // The preview is one widget shared by the layers. It is given a wrong style on purpose, so
    // that the later check for 2 proves that opening the menu loads the style.
    RibbonFontPreview* podglad = Element("cxBarEditItem_SymbolCzcionka")->FontPreview();
    // A preview left bold by another layer.
    podglad->SetStyle(1);
    Roznice();
    Otworz("dxBSI_Symbol");
    RibbonGallery* galeria = Element("dxRibbonGalleryItem_SymbolZnaki")->GalleryPanel();
    // The codes 33 to 255 are 223 characters; the two quotation marks, double and single, are left
    // out, which leaves 221.
    ASSERT_EQ(galeria->ItemCount(0), 221);
    std::vector<int> znaki;
    // An item's tag is its character code. Because codes are missing from the run, an item's index
    // is not simply its code less 33, so the tests look glyphs up with FindTag.
    for (int i = 0; i < galeria->ItemCount(0); ++i)
        znaki.push_back(galeria->ItemTag(0, i));
    EXPECT_TRUE(std::is_sorted(znaki.begin(), znaki.end()));
    EXPECT_EQ(znaki.front(), 33);
    EXPECT_EQ(znaki.back(), 255);
    EXPECT_EQ(std::count(znaki.begin(), znaki.end(), '"'), 0);
    EXPECT_EQ(std::count(znaki.begin(), znaki.end(), '\''), 0);
    EXPECT_EQ(galeria->ItemTag(0, galeria->SelectedIndex()), 'A');
    EXPECT_EQ(galeria->ItemButton(0, 0)->icon().actualSize(QSize(64, 64)), QSize(16, 16));
    EXPECT_EQ(Element("cxBarEditItem_SymbolCzcionka")->FontBox()->currentText(), uitest::kFontName);
    // The preview shows the symbol's style, not the one left over.
    EXPECT_EQ(podglad->Style(), 2);

    // Bold added to the symbol's italic.
    QTest::mouseClick(podglad->StyleButton(0), Qt::LeftButton);
    // Bold joins the italic already there, 1 | 2 = 3, with font and character as they were.
    EXPECT_EQ(k.GetSymbol(), TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 3));
    EXPECT_EQ(odebrane_, 12);
    // A glyph: the character, the style kept, the pattern not reset.
    Zeruj();
    QTest::mouseClick(galeria->ItemButton(0, galeria->FindTag(0, 'B')), Qt::LeftButton);
    EXPECT_EQ(k.GetSymbol(), TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "B", 3));
    // Choosing a glyph keeps the cross pattern, whereas choosing a font further down replaces it
    // with the solid one.
    EXPECT_EQ(k.GetWzor(), bsCross);
    EXPECT_EQ(odebrane_, 12);
    Zamknij("dxBSI_Symbol");
    std::vector<std::string> roznice = Roznice();
    // Two edits were made since the base, bold and the new glyph, but both write the same
    // property, so a single path is listed.
    EXPECT_EQ(Lista(roznice), "Warstwy/Item_3/Ksztalty/Symbol\n");

    // A font chosen: the font symbol in that font, a non-solid pattern reset.
    Otworz("dxBSI_Symbol");
    // Setting the text alone does not emit textActivated, which Qt keeps for the user's own
    // choice, so the signal is sent right after it.
    Element("cxBarEditItem_SymbolCzcionka")->FontBox()->setCurrentText("DejaVu Serif");
    emit Element("cxBarEditItem_SymbolCzcionka")->FontBox()->textActivated("DejaVu Serif");
    Zamknij("dxBSI_Symbol");
    EXPECT_EQ(k.GetSymbol(), TKsztalty::UtworzNazweSymboluCzcionki("DejaVu Serif", "B", 3));
    EXPECT_EQ(k.GetWzor(), bsSolid);

    // The halo only when the outline is drawn: a blue outline around red.
    const auto maNiebieski = [&](int i) {
        // Looks for one clearly blue pixel in a glyph's icon. Transparent pixels are passed over,
        // because their colour says nothing about what was drawn; the limits of 200 and 60 leave
        // room for smoothed edges.
        const QImage obraz = galeria->ItemButton(0, i)->icon().pixmap(16, 16).toImage();
        for (int y = 0; y < obraz.height(); ++y)
            for (int x = 0; x < obraz.width(); ++x)
                if (const QColor c = obraz.pixelColor(x, y); c.alpha() > 0 && c.blue() > 200 && c.red() < 60)
                    return true;
        return false;
    };
    // Red lies in the lowest byte and blue in the highest of the three, so the glyph is red and
    // its outline blue. The two colours cannot be mistaken for each other in the icon.
    k.SetKolor(0x0000FF);
    k.GetObramowanie()->SetKolor(0xFF0000);
    k.GetObramowanie()->SetSzerokosc(1);
    // The colour and width of the outline stay the same in both turns. With psSolid blue has to
    // appear, and with psClear it has to be absent, so the pen style alone makes the difference.
    for (const TPenStyle styl : {psSolid, psClear}) {
        k.GetObramowanie()->SetStyl(styl);
        Otworz("dxBSI_Symbol");
        EXPECT_EQ(maNiebieski(galeria->FindTag(0, 'W')), styl == psSolid);
        Zamknij("dxBSI_Symbol");
    }
    // Openings reuse the gallery's buttons.
    const auto przyciski = [&] { return galeria->findChildren<QToolButton*>().size(); };
    Otworz("dxBSI_Symbol");
    Zamknij("dxBSI_Symbol");
    // The count after one opening is the measure. A hundred more openings have to leave it
    // unchanged, which they would not if each one added buttons and kept the old ones.
    const auto poJednym = przyciski();
    for (int i = 0; i < 100; ++i) {
        Otworz("dxBSI_Symbol");
        Zamknij("dxBSI_Symbol");
    }
    EXPECT_EQ(przyciski(), poJednym);
    EXPECT_EQ(galeria->ItemCount(0), 221);

    // Without a font symbol the gallery is empty.
    k.SetSymbol("");
    Otworz("dxBSI_Symbol");
    EXPECT_EQ(galeria->ItemCount(0), 0);
    Zamknij("dxBSI_Symbol");
}

TEST_F(StyleEditors, LabelFontNameKeepsTheLayersStyle)
{
    TCzcionkaOpis& c = *Warstwa(kKraje)->GetEtykiety()->GetCzcionka();
    // The label font stores its style as text, so the bit value is converted first.
    c.SetStyl(FontStyleToParam(2)); // italic
    Wybierz(kKraje);
    RibbonItem* edycja = Element("cxBarEditItem_EtykietyCzcionkaCzcionka");
    // Bold with underline or another style, 1 | 4 = 5, is left in the shared preview. If opening
    // did not load the layer's style, a later font choice could write this one into the layer.
    edycja->FontPreview()->SetStyle(1 | 4); // left by another layer
    Roznice();
    Otworz("dxBSI_EtykietaCzcionka");
    EXPECT_EQ(edycja->FontPreview()->Style(), 2);
    edycja->FontBox()->setCurrentText("DejaVu Serif");
    emit edycja->FontBox()->textActivated("DejaVu Serif");
    // Just the name differs. A handler that wrote back the whole font from the controls would add
    // the style or size to this list.
    EXPECT_EQ(Lista(Roznice()), "Warstwy/Item_1/Etykiety/Czcionka/Nazwa\n");
    EXPECT_EQ(odebrane_, 8);
    // A style button: the style as text.
    QTest::mouseClick(edycja->FontPreview()->StyleButton(0), Qt::LeftButton);
    // Bold added to italic is stored as both words joined by a colon, not as the number 3.
    EXPECT_EQ(c.GetStyl(), "BOLD:ITALIC");
    Zamknij("dxBSI_EtykietaCzcionka");
}

TEST_F(StyleEditors, PositionCloseUpPostsEvenUnchanged)
{
    TEtykiety& e = *Warstwa(kKraje)->GetEtykiety();
    Wybierz(kKraje);
    Otworz("dxBSI_EtykietaUstawienia");
    DropDownWindowButton* pozycja = Element("CustomdxBarCombo_EtykietyUstawieniaPozycja")->DropDownButton();
    // Kept by value, so that it can still be compared after the panel has been opened and closed.
    const TGIS_LabelPositions przed = e.GetPozycjeWzgledemKsztaltu();
    QTest::mouseClick(pozycja->Button(), Qt::LeftButton);
    ASSERT_TRUE(okno_->PanelPozycjiEtykiety()->isVisible());
    okno_->PanelPozycjiEtykiety()->hide();
    EXPECT_EQ(e.GetPozycjeWzgledemKsztaltu(), przed);
    // Closing the position panel posts to the map even though nothing was changed; the colour,
    // spin and list editors stay silent in that case.
    EXPECT_EQ(odebrane_, 8);
    // A cell clicked writes at once.
    Zeruj();
    QTest::mouseClick(pozycja->Button(), Qt::LeftButton);
    TFR_PozycjaEtykiety* ramka = okno_->PanelPozycjiEtykiety()->Ramka();
    // Takes cell 0, or cell 1 if 0 is already chosen, so the click always turns a cell on and the
    // check that the set contains it means something.
    const int komorka = ramka->Wybrana(0) ? 1 : 0;
    ramka->Image1Click(komorka);
    EXPECT_TRUE(e.GetPozycjeWzgledemKsztaltu().Contains(TGIS_LabelPosition(komorka)));
    okno_->PanelPozycjiEtykiety()->hide();
    // The click and the closing may both post. The bits are merged, so either way the result reads
    // 8.
    EXPECT_EQ(odebrane_, 8);
    Zamknij("dxBSI_EtykietaUstawienia");
}

TEST_F(StyleEditors, GroupingListsWriteTheirFieldsAndDropTheThematicMap)
{
    TWarstwaCollectionItem& kraje = *Warstwa(kKraje);
    TFormaWizualizacji& forma = *kraje.GetFormaWizualizacji();
    // The thematic map is switched on beforehand so that its removal by the grouping can be seen.
    forma.TypWizualizacji |= Bit(twTematyczna);
    Wybierz(kKraje);
    RibbonItem* lista = Element("cBEI_WarstwaGrupowaniePolaGrupujace");
    ASSERT_GE(lista->CheckListWidget()->count(), 3);
    // CheckStates gives one character for each entry, '1' for checked and '0' for unchecked, in
    // the order of the list.
    EXPECT_EQ(lista->CheckStates().count('1'), 0);
    // Closing without a change writes nothing.
    lista->Menu()->popup(QPoint(0, 0));
    // Closing the list is the moment at which it is compared with the layer and stored. Here
    // nothing was ticked, so neither a post nor a lost thematic map may follow.
    lista->Menu()->close();
    EXPECT_EQ(odebrane_, 0);
    EXPECT_TRUE(forma.TypWizualizacji & Bit(twTematyczna));

    lista->Menu()->popup(QPoint(0, 0));
    lista->CheckListWidget()->item(0)->setCheckState(Qt::Checked);
    lista->CheckListWidget()->item(1)->setCheckState(Qt::Checked);
    lista->Menu()->close();
    // The checked fields are joined in list order, each followed by a semicolon, the last one too.
    EXPECT_EQ(forma.PolaGrupujace, "NAZWA;ISO;");
    // Grouping by fields and the thematic map exclude each other: storing a non-empty grouping
    // clears the thematic bit. An empty one leaves it, as
    // GroupingListsRuleTheThematicMapAndDescriptions checks.
    EXPECT_FALSE(forma.TypWizualizacji & Bit(twTematyczna));
    EXPECT_EQ(odebrane_, 44);

    // The list rebuilt by the refresh shows the stored fields checked.
    Wybierz(kPolaczenia);
    // Going to another layer and back makes the list be filled anew, so the check marks come from
    // the stored text and not from the clicks above.
    Wybierz(kKraje);
    EXPECT_EQ(lista->CheckStates().left(3), "110");
}

TEST_F(StyleEditors, RefreshLoadsTheLayerAndWritesNothing)
{
    // Lays the base before any layer is selected, so the comparison after the loop covers the
    // refreshes of all three layers together.
    Roznice();
    for (int i : {kKraje, kPolaczenia, kMiasta}) {
        Wybierz(i);
        Zeruj();
        // Called directly, not through a post, so that any post recorded afterwards must come from
        // the refresh itself.
        okno_->OdswiezKontekstZDrzewa();
        EXPECT_EQ(odebrane_, 0);
        EXPECT_EQ(Element("dxBarEdit_WarstwaNazwa")->LineEdit()->text().toStdString(), Warstwa(i)->GetNazwa());
        // With three layers, the first (index 0) cannot go further in one direction and the last
        // (index 2) cannot in the other; the middle one can go both ways.
        EXPECT_EQ(okno_->Akcja("A_PrzesunDalejWarstwe")->isEnabled(), i > 0) << i;
        EXPECT_EQ(okno_->Akcja("A_PrzesunBlizejWarstwe")->isEnabled(), i < 2) << i;
        // Four alignments, or five for a line layer.
        EXPECT_EQ(Element("dxBarImageCombo_EtykietyUstawieniaWyrownanie")->ComboBox()->count(),
                  i == kPolaczenia ? 5 : 4);
        // Marker pictures over points only; eight fills.
        if (i == kMiasta) {
            EXPECT_EQ(Element("dxBarImageCombo_SymbolSymbol")->ComboBox()->count(), 8);
        }
        EXPECT_EQ(Element("dxBarImageCombo_SymbolWypelnienie")->ComboBox()->count(), 8);
        // The hints: "Wszystkie" first, then every field.
        QListWidget* podpowiedzi = Element("cxBarEditItem_Podpowiedzi")->CheckListWidget();
        ASSERT_GT(podpowiedzi->count(), 1);
        EXPECT_EQ(podpowiedzi->item(0)->text(), "Wszystkie");
    }
    EXPECT_TRUE(Roznice().empty());

    // The active tab is kept through the layer's refresh.
    RibbonTab* aktywna = Wstazka().ActiveTab();
    // A repeated refresh of the same layer must not throw the user back to another tab.
    okno_->OdswiezKontekstZDrzewa();
    EXPECT_EQ(Wstazka().ActiveTab(), aktywna);

    // A hidden action keeps its state for when it shows again.
    QAction* akcja = okno_->Akcja("A_Odznacz");
    akcja->setVisible(true);
    akcja->setEnabled(true);
    akcja->setVisible(false);
    // On a hidden action this call has to change nothing, so the action comes back enabled when it
    // is shown. The same call on the visible action, three lines further on, does disable it.
    okno_->WlaczAkcje(akcja, false);
    akcja->setVisible(true);
    EXPECT_TRUE(akcja->isEnabled());
    okno_->WlaczAkcje(akcja, false);
    EXPECT_FALSE(akcja->isEnabled());
}

TEST_F(StyleEditors, MapContextModeFromTheSelectionAndTheEditor)
{
    Wybierz(kKraje);
    TManagerMapy& manager = *okno_->ManagerMapy();
    TGIS_LayerVector* gis = Warstwa(kKraje)->PobierzWarstweGIS();
    ASSERT_NE(gis, nullptr);
    manager.UstawAktualnaWarstwe(Warstwa(kKraje));
    // One case: how many shapes are selected, whether the editor is running, and the mode that has
    // to follow.
    struct Wiersz {
        int zaznaczone;
        bool edycja;
        int tryb;
    };
    // The editor takes precedence over no selection or a single one, but several selected shapes
    // take precedence over the editor: with two selected the mode is zoObiektMapyWiele whether or
    // not an edit is running.
    const Wiersz wiersze[] = {
        {0, false, zoObiektMapyBrak},  {1, false, zoObiektMapyJeden}, {2, false, zoObiektMapyWiele},
        {0, true, zoObiektMapyEdycja}, {1, true, zoObiektMapyEdycja}, {2, true, zoObiektMapyWiele},
    };
    for (const Wiersz& w : wiersze) {
        SCOPED_TRACE(std::to_string(w.zaznaczone) + (w.edycja ? " editing" : ""));
        manager.Zaznaczenie.Clear();
        // Shape numbers start at 1, so a case with two selected shapes holds 1 and 2.
        for (int i = 0; i < w.zaznaczone; ++i)
            manager.Zaznaczenie.Add(i + 1);
        if (w.edycja)
            okno_->MainGISViewer()->Editor().StartEdit(gis, 1, 0);
        else
            okno_->MainGISViewer()->Editor().EndEdit();
        // Confirms that the manager sees the edit as the case describes it; otherwise a wrong mode
        // below could be blamed on the refresh.
        ASSERT_EQ(manager.EdycjaAktywna(), w.edycja);
        Zeruj();
        okno_->OdswiezKontekstMapy();
        EXPECT_EQ(okno_->ManagerFunkcji()->Tryb(), w.tryb);
        EXPECT_EQ(odebrane_, 0);
        // The commands on one object or on several, shown for the layer of
        // polygons in every mode; the editor's mode leaves the first two as
        // they were.
        std::vector<std::pair<const char*, bool>> wlaczone{{"A_ZaznaczanieProstokatem", !w.edycja},
                                                           {"A_Odznacz", !w.edycja && w.zaznaczone > 0}};
        // These two commands are checked in the single and multiple modes alone: editing one
        // object needs exactly one, and joining needs several. In the other modes the list keeps
        // its first two entries.
        if (w.tryb == zoObiektMapyJeden || w.tryb == zoObiektMapyWiele) {
            wlaczone.emplace_back("A_EdytujObiekt", w.tryb == zoObiektMapyJeden);
            wlaczone.emplace_back("A_PolaczObiekty", w.tryb == zoObiektMapyWiele);
        }
        for (const auto& [nazwa, wlaczona] : wlaczone) {
            QAction* a = okno_->Akcja(nazwa);
            ASSERT_NE(a, nullptr) << nazwa;
            // A hidden action may report itself as disabled, so being visible is required before
            // its enabled state is compared.
            ASSERT_TRUE(a->isVisible()) << nazwa;
            EXPECT_EQ(a->isEnabled(), wlaczona) << nazwa;
        }
    }
    // Ends the last case's edit and selection while the layer and the viewer still exist, before
    // TearDown destroys the window.
    okno_->MainGISViewer()->Editor().EndEdit();
    manager.Zaznaczenie.Clear();
}

TEST_F(StyleEditors, ToolButtonsFollowTheMapsTool)
{
    Wybierz(kKraje);
    TManagerMapy& manager = *okno_->ManagerMapy();
    QAction* przesuwanie = okno_->Akcja("A_Przesuwanie");
    QAction* punkt = okno_->Akcja("A_Zaznaczanie");
    QAction* prostokat = okno_->Akcja("A_ZaznaczanieProstokatem");
    // A pressed button whose tool has ended is released.
    manager.UstawTryb(gisDrag, 1, false, 1);
    // Both buttons are pressed by hand although the map has just one tool, dragging. The refresh
    // has to keep the button whose tool is running and release the other.
    przesuwanie->setChecked(true);
    prostokat->setChecked(true);
    okno_->OdswiezPrzyciskiNarzedzi();
    EXPECT_TRUE(przesuwanie->isChecked());
    EXPECT_FALSE(prostokat->isChecked());
    EXPECT_FALSE(punkt->isChecked());
    // The point button follows its tool both ways.
    manager.UstawTryb(gisSelect, 2, false, 1);
    // The tool kind is gisSelect both here and in the next call; just the second argument differs,
    // 2 and then 3. The point button has to be down for the first and up for the second, so the
    // refresh must look at both values.
    okno_->OdswiezPrzyciskiNarzedzi();
    EXPECT_TRUE(punkt->isChecked());
    EXPECT_FALSE(przesuwanie->isChecked());
    manager.UstawTryb(gisSelect, 3, false, 1);
    okno_->OdswiezPrzyciskiNarzedzi();
    EXPECT_FALSE(punkt->isChecked());
    // A button that is up is not pressed by the refresh.
    EXPECT_FALSE(prostokat->isChecked());
}

TEST_F(StyleEditors, SubLayerColourRecoloursItsRange)
{
    TWarstwaCollectionItem& kraje = *Warstwa(kKraje);
    TFormaWizualizacji& forma = *kraje.GetFormaWizualizacji();
    forma.TypWizualizacji |= Bit(twTematyczna);
    forma.UzywajPrzedzialowMapyTematycznej = true;
    // Two neighbouring ranges are made, one ending at 1000 and one from 1000 to 5000, each with
    // its own colour. That way it can be seen that one of them is recoloured and the other is left
    // alone.
    TPrzedzialyMapyTematycznejCollectionItem* inny = forma.GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    TPrzedzialyMapyTematycznejCollectionItem* przedzial = forma.GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    inny->KoniecPrzedzialu = 1000;
    przedzial->PoczatekPrzedzialu = 1000;
    przedzial->KoniecPrzedzialu = 5000;
    przedzial->Kolor = 0x111111;
    inny->Kolor = 0x222222;
    TPodWarstwaCollectionItem* podwarstwa = kraje.GetPodWarstwy()->DodajPodwarstwe();
    // This text is the link between the two objects: the sub-layer belongs to the range whose
    // filter equals its criterion. A change in how the filter is written has to reach both sides.
    podwarstwa->SetKryteriaPrzynaleznosci(przedzial->UtworzFiltr());
    // If both ranges gave the same filter, the match would be ambiguous and the checks on the
    // colours would prove nothing.
    ASSERT_NE(przedzial->UtworzFiltr(), inny->UtworzFiltr());
    // The model was changed behind the window's back; this post makes the tree build the node that
    // is looked up next.
    okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);

    // The sub-layer's node chosen in the report tree.
    QTreeWidget* drzewo = okno_->F_RaportyTree()->FR_ManagerWarstw()->cxTreeList_ManagerWarstw();
    QTreeWidgetItem* wezel = nullptr;
    // Walks every node of the tree and compares the model object behind it, so the search does not
    // depend on captions or depth.
    for (QTreeWidgetItemIterator it(drzewo); *it; ++it)
        if (TFR_ManagerWarstw::Obiekt(*it) == podwarstwa)
            wezel = *it;
    ASSERT_NE(wezel, nullptr);
    drzewo->setCurrentItem(wezel);
    ASSERT_EQ(okno_->F_RaportyTree()->AktualnaPodWarstwa(), podwarstwa);
    // Selecting the node has to load the sub-layer's colour into the combo before the user opens
    // it.
    EXPECT_EQ(Element("dxBarColorCombo_PodwarstwaKolor")->ColorButton()->Color(),
              podwarstwa->GetKsztalty()->GetKolor());
    Zeruj();
    const std::uint32_t kolor = WybierzKolor("dxBarColorCombo_PodwarstwaKolor", 12);
    EXPECT_EQ(podwarstwa->GetKsztalty()->GetKolor(), kolor);
    // The colour goes to two places, the sub-layer's own shapes and the range it stands for. If
    // the range kept the old one, the two would disagree.
    EXPECT_EQ(przedzial->Kolor, kolor);
    EXPECT_EQ(inny->Kolor, 0x222222u);
    EXPECT_EQ(odebrane_, 12);
}

TEST_F(StyleEditors, PictureButtonAndFillMovePicture)
{
    const std::string obrazek = dir_.file("wzor.bmp");
    QImage wzor(8, 8, QImage::Format_RGB32);
    wzor.fill(Qt::green);
    ASSERT_TRUE(wzor.save(QString::fromStdString(obrazek), "BMP"));
    const std::string zly = dir_.file("zly.bmp");
    // Has the extension of a bitmap but holds plain text, so the refusal has to come from reading
    // the content.
    testsupport::WriteFile(zly, "not a picture");

    TKsztalty& k = *Warstwa(kKraje)->GetKsztalty();
    k.SetWzor(bsCross);
    Wybierz(kKraje);
    Otworz("dxBSI_Wypenienie");
    RibbonItem* edycja = Element("cxBarEditItem_SymbolObrazek");
    // The state of the whole control is checked first, because a click on a disabled or hidden
    // button does nothing and the checks for "nothing changed" would then pass without testing the
    // loader.
    ASSERT_TRUE(edycja->IsShown());
    ASSERT_NE(edycja->EditButton(), nullptr);
    EXPECT_TRUE(edycja->EditButton()->isEnabled());
    EXPECT_TRUE(edycja->EditButton()->isVisible());
    EXPECT_TRUE(Element("dxBarImageCombo_SymbolWypelnienie")->ComboBox()->isEnabled());
    EXPECT_TRUE(edycja->Action()->isEnabled());
    EXPECT_TRUE(edycja->LineEdit()->isEnabled());

    // A file that is not a picture: the loader's message, nothing changed.
    ui_.OczekujDialoguOtwarcia(zly);
    edycja->EditButton()->click();
    // One message has been shown, and the style is exactly as it was before the dialog.
    EXPECT_EQ(ui_.Teksty().size(), 1u);
    EXPECT_EQ(k.GetSymbol(), "");
    EXPECT_EQ(k.GetBitmapa(), "");
    EXPECT_EQ(odebrane_, 0);
    // A cancelled dialog: nothing.
    ui_.OczekujDialoguOtwarcia("");
    edycja->EditButton()->click();
    EXPECT_EQ(odebrane_, 0);

    ui_.OczekujDialoguOtwarcia(obrazek);
    edycja->EditButton()->click();
    ASSERT_FALSE(ui_.DialogiOtwarcia.empty());
    // The filter is written as pairs of description and pattern separated by a bar.
    EXPECT_EQ(ui_.DialogiOtwarcia.back().Filtr, "Bitmaps (*.bmp)|*.bmp");
    // "Wypełnij" not shown (no picture yet): the picture fills.
    EXPECT_EQ(k.GetBitmapa(), obrazek);
    EXPECT_EQ(k.GetSymbol(), "");
    // Choosing a picture replaces the cross pattern by the solid one.
    EXPECT_EQ(k.GetWzor(), bsSolid);
    EXPECT_EQ(odebrane_, 12);
    Zamknij("dxBSI_Wypenienie");

    // Opened again, "Wypełnij" shows and is checked; unchecking it moves
    // the picture into the symbol and leaves the pattern.
    Otworz("dxBSI_Wypenienie");
    ASSERT_TRUE(Element("cxBarEditItem_SymbolWypelnijObrazkiem")->IsShown());
    QCheckBox* wypelnij = Element("cxBarEditItem_SymbolWypelnijObrazkiem")->CheckBox();
    EXPECT_TRUE(wypelnij->isChecked());
    EXPECT_EQ(edycja->LineEdit()->text().toStdString(), obrazek);
    // Choosing the picture made the pattern solid. It is set back to a cross here so that the
    // check after the click can tell "left alone" from "reset to solid".
    k.SetWzor(bsCross);
    Zeruj();
    wypelnij->click();
    // The path moves from Bitmapa to Symbol: of the two properties just one holds the picture at a
    // time.
    EXPECT_EQ(k.GetBitmapa(), "");
    EXPECT_EQ(k.GetSymbol(), obrazek);
    EXPECT_EQ(k.GetWzor(), bsCross);
    EXPECT_EQ(odebrane_, 12);
    // Shown and unchecked: a picture chosen becomes the symbol, and the
    // dialog starts at the edit's path.
    Zeruj();
    // Clears the symbol in the model alone. The edit still shows the path, and that text is what
    // the next dialog has to start from.
    k.SetSymbol("");
    ui_.OczekujDialoguOtwarcia(obrazek);
    edycja->EditButton()->click();
    EXPECT_EQ(ui_.DialogiOtwarcia.back().NazwaPliku, obrazek);
    // The same button now fills the other property: with the box shown and unchecked the picture
    // goes to Symbol, whereas earlier, with the box not shown, it went to Bitmapa.
    EXPECT_EQ(k.GetSymbol(), obrazek);
    EXPECT_EQ(k.GetBitmapa(), "");
    EXPECT_EQ(k.GetWzor(), bsSolid);
    // A fill choice clears the picture.
    Element("dxBarImageCombo_SymbolWypelnienie")->ComboBox()->setCurrentIndex(2);
    EXPECT_EQ(k.GetBitmapa(), "");
    EXPECT_EQ(k.GetSymbol(), "");
    // The third entry of the fill list, index 2, is the horizontal pattern. Choosing it has to
    // clear both places where a picture can be kept.
    EXPECT_EQ(k.GetWzor(), bsHorizontal);
    Zamknij("dxBSI_Wypenienie");
}

TEST_F(StyleEditors, SubMenusShowTheControlsOfTheLayersSymbol)
{
    const std::string obrazek = dir_.file("znak.bmp");
    QImage wzor(8, 8, QImage::Format_RGB32);
    wzor.fill(Qt::blue);
    ASSERT_TRUE(wzor.save(QString::fromStdString(obrazek), "BMP"));
    const std::string czcionka = TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 0);

    // Shown: colour, pattern, glyphs, rotation, "Wypełnij", the fill's
    // symbol size and spacing; 'x' where the menu does not hold the control.
    struct Uklad {
        // One state of the layer, given by its picture and its symbol, with the expected controls
        // for each of the two sub-menus as a string of seven characters.
        const char* opis;
        std::string bitmapa;
        std::string symbol;
        const char* znacznik;
        const char* wypelnienie;
    };
    // Reading a row: the font symbol gives "10110xx" in the marker menu. Colour, glyphs and
    // rotation are shown, the pattern and "Wypełnij" are not, and the last two controls do not
    // belong to that menu. In the fill menu the same layer gives "1111011", with everything but
    // "Wypełnij" on show.
    const Uklad uklady[] = {
        {"plain marker", "", "", "11000xx", "1100000"},
        {"picture symbol", "", obrazek, "00001xx", "0100111"},
        {"fill picture", obrazek, "", "00001xx", "0100100"},
        {"font symbol", "", czcionka, "10110xx", "1111011"},
    };
    // The order of this list fixes the position of each character in the strings above; a control
    // added here needs a character in every row.
    const char* const kontrolki[] = {"dxBarColorCombo_SymbolKolor",           "dxBarImageCombo_SymbolWypelnienie",
                                     "dxRibbonGalleryItem_SymbolZnaki",       "dxBarSpinEdit_SymbolRotacja",
                                     "cxBarEditItem_SymbolWypelnijObrazkiem", "dxBarSpinEdit_WypelnienieWielkosc",
                                     "dxBarSpinEdit_WypelnienieOdstep"};
    TKsztalty& k = *Warstwa(kMiasta)->GetKsztalty();
    for (const Uklad& u : uklady) {
        SCOPED_TRACE(u.opis);
        // Both properties are set in each case, so nothing is carried over from the case before
        // it.
        k.SetBitmapa(u.bitmapa);
        k.SetSymbol(u.symbol);
        Wybierz(kMiasta);
        for (const auto& [podmenu, oczekiwane] :
             {std::pair{"dxBSI_Symbol", u.znacznik}, std::pair{"dxBSI_Wypenienie", u.wypelnienie}}) {
            Otworz(podmenu);
            const RibbonItem* menu = Element(podmenu);
            std::string pokazane;
            for (const char* nazwa : kontrolki) {
                const RibbonItem* item = Element(nazwa);
                // Membership is asked first, because IsShown alone cannot say that a control is
                // missing from this menu; it may well be on show in the other one.
                pokazane += !item->IsLinkedInto(menu) ? 'x' : item->IsShown() ? '1' : '0';
            }
            EXPECT_EQ(pokazane, oczekiwane) << podmenu;
            Zamknij(podmenu);
        }
    }
    EXPECT_EQ(odebrane_, 0);
}

TEST_F(StyleEditors, GalleryAndListsFollowTheLayer)
{
    TWarstwaCollectionItem& miasta = *Warstwa(kMiasta);
    TKsztalty& k = *miasta.GetKsztalty();
    RibbonGallery* galeria = Element("dxRibbonGalleryItem_SymbolZnaki")->GalleryPanel();
    // A symbol whose character has no glyph of the gallery: none selected.
    k.SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "\"", 0));
    Wybierz(kMiasta);
    Otworz("dxBSI_Symbol");
    ASSERT_EQ(galeria->ItemCount(0), 221);
    // The quotation mark is one of the two characters left out of the gallery. The gallery is
    // still filled with the font's other glyphs, but no entry may be marked.
    EXPECT_LT(galeria->SelectedIndex(), 0);
    Zamknij("dxBSI_Symbol");

    // The glyph that is already the symbol's character: nothing.
    k.SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "Q", 0));
    // The base is taken after the symbol was set to "Q", so the direct change to the model does
    // not count as a difference.
    Roznice();
    Otworz("dxBSI_Symbol");
    EXPECT_EQ(galeria->ItemTag(0, galeria->SelectedIndex()), 'Q');
    // Clicks the glyph that is already selected. The handler has to compare the new symbol with
    // the stored one, since the click itself does arrive.
    QTest::mouseClick(galeria->ItemButton(0, galeria->FindTag(0, 'Q')), Qt::LeftButton);
    Zamknij("dxBSI_Symbol");
    EXPECT_EQ(odebrane_, 0);
    EXPECT_TRUE(Roznice().empty());

    // A picture symbol: an empty gallery.
    const std::string obrazek = dir_.file("znak.bmp");
    QImage wzor(8, 8, QImage::Format_RGB32);
    wzor.fill(Qt::blue);
    ASSERT_TRUE(wzor.save(QString::fromStdString(obrazek), "BMP"));
    k.SetSymbol(obrazek);
    // Opened through the fill menu this time: the same gallery is linked into both sub-menus, so
    // either opening has to bring it up to date.
    Otworz("dxBSI_Wypenienie");
    EXPECT_EQ(galeria->ItemCount(0), 0);
    Zamknij("dxBSI_Wypenienie");

    // "Wszystkie" is checked exactly when every field shows in the hints;
    // the fields keep their own states.
    TPoleZrodlaDanychCollection& pola = *Warstwa(kKraje)->GetZrodloDanych()->GetPola();
    ASSERT_GE(pola.Count(), 2);
    for (int i = 0; i < pola.Count(); ++i)
        pola.PobierzPole(i)->SetWyswietlajWPodpowiedzi(true);
    Wybierz(kKraje);
    RibbonItem* podpowiedzi = Element("cxBarEditItem_Podpowiedzi");
    // The string is one longer than the number of fields, because the entry "Wszystkie" comes
    // before them.
    EXPECT_EQ(podpowiedzi->CheckStates(), QString(pola.Count() + 1, '1'));
    pola.PobierzPole(1)->SetWyswietlajWPodpowiedzi(false);
    Wybierz(kKraje);
    QString stany(pola.Count() + 1, '1');
    // Field 1 was switched off. It sits at position 2, one further along because of "Wszystkie" at
    // position 0, and that entry loses its mark as well because no longer every field is shown.
    stany[0] = '0';
    stany[2] = '0';
    EXPECT_EQ(podpowiedzi->CheckStates(), stany);
    for (int i = 0; i < pola.Count(); ++i)
        EXPECT_EQ(podpowiedzi->CheckListWidget()->item(i + 1)->text().toStdString(), pola.PobierzPole(i)->GetAlias());

    // The marker pictures in the layer's colours over points; a polygon
    // layer leaves them as they were.
    const auto obrazy = [&](const char* nazwa) {
        // Collects the icons of a combo as images, so that two moments can be compared pixel by
        // pixel.
        std::vector<QImage> v;
        QComboBox* combo = Element(nazwa)->ComboBox();
        for (int i = 0; i < combo->count(); ++i)
            v.push_back(combo->itemIcon(i).pixmap(16, 16).toImage());
        return v;
    };
    k.SetSymbol("");
    k.SetKolor(0x00FF00);
    Wybierz(kMiasta);
    const std::vector<QImage> znaczniki = obrazy("dxBarImageCombo_SymbolSymbol");
    ASSERT_EQ(znaczniki.size(), 8u);
    // (8, 8) lies at the middle of a 16 by 16 icon, where the first marker is filled. Green has to
    // dominate there, since the layer's colour was set to 0x00FF00.
    EXPECT_TRUE(znaczniki[0].pixelColor(8, 8).green() > 200 && znaczniki[0].pixelColor(8, 8).red() < 60);
    Wybierz(kKraje);
    // Selecting the polygon layer does not redraw the marker pictures, so they still show the
    // colours of the point layer.
    EXPECT_EQ(obrazy("dxBarImageCombo_SymbolSymbol"), znaczniki);
    // The combos' texts as the lists name them.
    QComboBox* symbole = Element("dxBarImageCombo_SymbolSymbol")->ComboBox();
    QComboBox* wzory = Element("dxBarImageCombo_SymbolWypelnienie")->ComboBox();
    QComboBox* style = Element("dxBarImageCombo_LiniaStyl")->ComboBox();
    EXPECT_EQ(symbole->itemText(7), "Trójkąt w prawo");
    EXPECT_EQ(wzory->itemText(7), "Ukośna kratka");
    ASSERT_EQ(style->count(), 6);
    EXPECT_EQ(style->itemText(5), "Brak linii");
}

TEST_F(StyleEditors, GroupingListsRuleTheThematicMapAndDescriptions)
{
    TWarstwaCollectionItem& kraje = *Warstwa(kKraje);
    TFormaWizualizacji& forma = *kraje.GetFormaWizualizacji();
    // A grouping text naming a field the source no longer has: the list
    // shows the others checked, and the text stays until the list closes.
    forma.PolaGrupujace = "NIE_MA;ISO;";
    Wybierz(kKraje);
    RibbonItem* lista = Element("cBEI_WarstwaGrupowaniePolaGrupujace");
    // The fields come in the order NAZWA, ISO and so on: the unknown name marks nothing and ISO
    // sets the second character.
    EXPECT_EQ(lista->CheckStates().left(3), "010");
    EXPECT_EQ(forma.PolaGrupujace, "NIE_MA;ISO;");
    EXPECT_EQ(odebrane_, 0);
    // Nothing is ticked here, and yet closing writes. The text built from the check marks, "ISO;",
    // differs from the stored one, and it is that difference which decides, not whether the user
    // touched the list.
    lista->Menu()->popup(QPoint(0, 0));
    lista->Menu()->close();
    EXPECT_EQ(forma.PolaGrupujace, "ISO;");
    // Storing a grouping also builds the sub-layers for its groups.
    EXPECT_GT(kraje.GetPodWarstwy()->Count(), 0);
    EXPECT_EQ(odebrane_, 44);

    // Every field unchecked: the empty text, no automatic sub-layers, the
    // thematic map kept.
    forma.TypWizualizacji |= Bit(twTematyczna);
    Zeruj();
    lista->Menu()->popup(QPoint(0, 0));
    // Every entry is cleared, not just ISO, so the test does not depend on which ones were
    // checked.
    for (int i = 0; i < lista->CheckListWidget()->count(); ++i)
        lista->CheckListWidget()->item(i)->setCheckState(Qt::Unchecked);
    lista->Menu()->close();
    EXPECT_EQ(forma.PolaGrupujace, "");
    EXPECT_EQ(kraje.GetPodWarstwy()->Count(), 0);
    // An empty grouping does not compete with the thematic map, so unlike a non-empty one it
    // leaves the bit set.
    EXPECT_TRUE(forma.TypWizualizacji & Bit(twTematyczna));
    EXPECT_EQ(odebrane_, 44);

    // The description fields: their text alone, the grouping and the
    // thematic map untouched.
    Roznice();
    Zeruj();
    RibbonItem* opisy = Element("cBEI_WarstwaGrupowaniePolaOpisu");
    opisy->Menu()->popup(QPoint(0, 0));
    opisy->CheckListWidget()->item(0)->setCheckState(Qt::Checked);
    opisy->Menu()->close();
    EXPECT_EQ(forma.PolaOpisuGrup, "NAZWA;");
    EXPECT_EQ(Lista(Roznice()), "Warstwy/Item_1/FormaWizualizacji/PolaOpisuGrup\n");
    // The description fields make the same post as the grouping fields, although they write one
    // property and build no sub-layers.
    EXPECT_EQ(odebrane_, 44);
    Zeruj();
    opisy->Menu()->popup(QPoint(0, 0));
    opisy->Menu()->close();
    // Opening and closing the list again finds the same text, so it stays silent.
    EXPECT_EQ(odebrane_, 0);
}

TEST_F(StyleEditors, ShapesZoomRangeAppliesBeforeThePost)
{
    TWarstwaCollectionItem& kraje = *Warstwa(kKraje);
    TGIS_LayerVector* gis = kraje.PobierzWarstweGIS();
    ASSERT_NE(gis, nullptr);
    // The limits below are set relative to the present zoom, so the test holds whatever scale the
    // window opened with.
    const double skala = okno_->ManagerMapy()->WspolczynnikPowiekszenia();
    kraje.GetKsztalty()->ZawszeWidoczne = true;
    // The range from skala + 10 to skala + 20 leaves the present zoom outside. The layer is
    // therefore active just because it is marked as always visible, and clearing that mark has to
    // switch it off.
    kraje.GetKsztalty()->PowiekszenieMin = skala + 10;
    kraje.GetKsztalty()->PowiekszenieMax = skala + 20;
    Wybierz(kKraje);
    ASSERT_TRUE(gis->Active);
    // What the maps find when the post reaches them.
    std::vector<bool> aktywnaPrzyPoscie;
    // Wraps the map's receiver a second time, around the wrapper from SetUp, which is never empty
    // and so can be called without a check.
    TOdbiorcaKomunikatow dawny = okno_->Komunikaty().OdbiorcaMapy;
    okno_->Komunikaty().OdbiorcaMapy = [&, dawny](std::uint8_t kod) {
        // The flag is read before the post is passed on, so it shows what the editor had done by
        // then and not what the map does in response.
        aktywnaPrzyPoscie.push_back(gis->Active);
        dawny(kod);
    };
    Otworz("dxBSI_Widocznosc");
    QCheckBox* zawsze = Element("cxBarEditItem_KsztaltyZawszeWidoczne")->CheckBox();
    ASSERT_TRUE(zawsze->isChecked());
    zawsze->click();
    EXPECT_FALSE(gis->Active);
    // The minimum brought below the present zoom shows the shapes again.
    Element("dxBarSpinEdit_KsztaltyMinPowiekszenie")->SpinBox()->setValue(0);
    // With the minimum at 0 the present zoom lies between 0 and skala + 20, so the shapes come
    // back although they are no longer always visible.
    EXPECT_TRUE(gis->Active);
    Zamknij("dxBSI_Widocznosc");
    // Exactly two posts reached the map: one when the box was cleared, with the layer already
    // inactive, and one when the minimum changed, with it active again. Had the range been applied
    // after the post, the values would be the other way round.
    EXPECT_EQ(aktywnaPrzyPoscie, (std::vector<bool>{false, true}));
}

TEST_F(StyleEditors, ReportContextAndTheBusCodes)
{
    TRaportCollectionItem& raport = *Raport();
    raport.KolorTla = 0x123456;
    raport.KolorZaznaczenia = 0x00AA00;
    raport.GruboscZaznaczenia = 7;
    // The values were put into the model before the report is made current, so the controls can
    // have them only from the refresh that follows.
    okno_->F_RaportyTree()->UstawAktualnyRaport(&raport);
    Roznice();
    Zeruj();
    okno_->OdswiezKontekstZDrzewa();
    EXPECT_EQ(okno_->ManagerFunkcji()->Tryb(), zoRaport);
    EXPECT_EQ(Element("dxBarEdit_RaportNazwa")->LineEdit()->text().toStdString(), raport.Nazwa);
    EXPECT_EQ(Element("dxBarColorCombo_KolorTla")->ColorButton()->Color(), 0x123456u);
    EXPECT_EQ(Element("dxBarColorCombo_KolorZaznaczenia")->ColorButton()->Color(), 0x00AA00u);
    EXPECT_EQ(Element("dxBarSpinEdit_GruboscZaznaczenia")->SpinBox()->value(), 7);
    EXPECT_EQ(odebrane_, 0);
    EXPECT_TRUE(Roznice().empty());

    // The main window's receiver by code: 0 and 2 the tree, 1 the present
    // context, 3 and 4 the map, any other nothing.
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(Warstwa(kKraje));
    // Prepares two contexts with different answers: the tree has a layer, which gives zoWarstwa,
    // and the map has one selected shape, which gives zoObiektMapyJeden. The resulting mode thus
    // tells which of the two a code refreshed.
    TManagerMapy& manager = *okno_->ManagerMapy();
    manager.UstawAktualnaWarstwe(Warstwa(kKraje));
    manager.Zaznaczenie.Clear();
    manager.Zaznaczenie.Add(1);
    // A code, the mode set before it arrives and the mode expected after it.
    struct Kod {
        std::uint8_t kod;
        int przed;
        int po;
    };
    // Code 1 depends on where the window already is: from zoObiektMapyBrak it refreshes the map's
    // context and from zoRaport the tree's, while zoObiektMapy stays as it is. Each starting mode
    // differs from the expected one wherever a refresh has to happen, so a code that is ignored
    // cannot pass.
    const Kod kody[] = {
        {0, zoRaport, zoWarstwa},
        {2, zoObiektMapyJeden, zoWarstwa},
        {3, zoWarstwa, zoObiektMapyJeden},
        {4, zoRaport, zoObiektMapyJeden},
        {1, zoObiektMapyBrak, zoObiektMapyJeden},
        {1, zoRaport, zoWarstwa},
        {1, zoObiektMapy, zoObiektMapy},
        {5, zoRaport, zoRaport},
        {9, zoObiektMapyBrak, zoObiektMapyBrak},
    };
    for (const Kod& k : kody) {
        SCOPED_TRACE(int(k.kod));
        okno_->ManagerFunkcji()->UstawTryb(k.przed);
        // The receiver is called directly, so the result does not depend on which posts carry the
        // code.
        okno_->OdbierzKomunikat(k.kod);
        EXPECT_EQ(okno_->ManagerFunkcji()->Tryb(), k.po);
    }
    manager.Zaznaczenie.Clear();
}

TEST_F(StyleEditors, EditingModeFollowsUndoRedoAndUnsavedChanges)
{
    Wybierz(kMiasta);
    TManagerMapy& manager = *okno_->ManagerMapy();
    TGIS_LayerVector* gis = Warstwa(kMiasta)->PobierzWarstweGIS();
    ASSERT_NE(gis, nullptr);
    manager.UstawAktualnaWarstwe(Warstwa(kMiasta));
    manager.Zaznaczenie.Clear();
    TGIS_Editor& edytor = okno_->MainGISViewer()->Editor();
    // Starts an edit with nothing selected: the mode is then the editing one, and no command has
    // anything to act on yet.
    edytor.StartEdit(gis, 1, 0);
    ASSERT_TRUE(manager.EdycjaAktywna());
    // Checks that the command is there and visible and returns whether it is enabled. A missing
    // action reports a failure and counts as disabled instead of being dereferenced.
    const auto stan = [&](const char* nazwa) {
        QAction* a = okno_->Akcja(nazwa);
        EXPECT_TRUE(a && a->isVisible()) << nazwa;
        return a && a->isEnabled();
    };
    okno_->OdswiezKontekstMapy();
    ASSERT_EQ(okno_->ManagerFunkcji()->Tryb(), zoObiektMapyEdycja);
    EXPECT_FALSE(stan("A_Cofnij"));
    EXPECT_FALSE(stan("A_Przywroc"));
    EXPECT_FALSE(stan("A_EdytujAtrybuty"));
    EXPECT_FALSE(stan("A_ZapiszZmiany"));
    EXPECT_FALSE(stan("A_CofnijWszystko"));

    // A point moved: undo, and the layer holds a change to save.
    edytor.MovePoint(1, TGIS_Point{1.0, 1.0}); // points count from 1
    ASSERT_TRUE(edytor.CanUndo());
    // Selecting one shape is what enables the attribute command; with one selected and an edit
    // running the mode stays the editing one.
    manager.Zaznaczenie.Add(1);
    okno_->OdswiezKontekstMapy();
    ASSERT_EQ(okno_->ManagerFunkcji()->Tryb(), zoObiektMapyEdycja);
    EXPECT_TRUE(stan("A_Cofnij"));
    EXPECT_FALSE(stan("A_Przywroc"));
    EXPECT_TRUE(stan("A_EdytujAtrybuty"));
    // Saving and undoing everything are compared with the manager's own answer, so the test asks
    // for agreement between the two and does not fix when a moved point counts as a change of the
    // layer.
    EXPECT_EQ(stan("A_ZapiszZmiany"), manager.WarstwaZmodyfikowana(Warstwa(kMiasta)));
    EXPECT_EQ(stan("A_CofnijWszystko"), manager.WarstwaZmodyfikowana(Warstwa(kMiasta)));
    // Undone: redo.
    edytor.Undo();
    okno_->OdswiezKontekstMapy();
    // Undo and redo change places: the single step has been taken back, so there is nothing more
    // to undo and one step to redo.
    EXPECT_FALSE(stan("A_Cofnij"));
    EXPECT_TRUE(stan("A_Przywroc"));
    edytor.EndEdit();
    manager.Zaznaczenie.Clear();
}

TEST_F(StyleEditors, BadInputWritesNothingAndCrashesNothing)
{
    // Nothing current: every editor and loader does nothing.
    okno_->F_RaportyTree()->UstawAktualnyRaport(Raport());
    // The report is selected and no layer is, which is the state in which each handler below has
    // to find nothing to work on.
    ASSERT_EQ(okno_->F_RaportyTree()->AktualnaWarstwa(), nullptr);
    Roznice();
    Zeruj();
    using Handler = void (TMainForm::*)();
    // Pointers to the handlers that need neither arguments nor a particular control state, called
    // one after another. A new editor or loader that takes no arguments belongs in this list.
    const Handler wszystkie[] = {&TMainForm::dxBSI_SymbolPopup,
                                 &TMainForm::dxBSI_WypeneniePopup,
                                 &TMainForm::dxBSI_LiniaPopup,
                                 &TMainForm::dxBSI_ObramowaniePopup,
                                 &TMainForm::dxBarColorCombo_SymbolKolorCloseUp,
                                 &TMainForm::dxBarSpinEdit_SymbolWielkoscChange,
                                 &TMainForm::dxBarImageCombo_SymbolSymbolChange,
                                 &TMainForm::dxBarImageCombo_SymbolWypelnienieChange,
                                 &TMainForm::dxBarSpinEdit_WypelnienieWielkoscChange,
                                 &TMainForm::dxBarSpinEdit_WypelnienieOdstepChange,
                                 &TMainForm::cxBarEditItem_SymbolObrazekPropertiesButtonClick,
                                 &TMainForm::cxBarEditItem_SymbolRozciagnijObrazekChange,
                                 &TMainForm::cxBarEditItem_SymbolCzcionkaChange,
                                 &TMainForm::dxBarSpinEdit_SymbolRotacjaChange,
                                 &TMainForm::dxBarColorCombo_LiniaKolorCloseUp,
                                 &TMainForm::dxBarImageCombo_LiniaStylChange,
                                 &TMainForm::dxBarSpinEdit_LiniaGruboscChange,
                                 &TMainForm::dxBarColorCombo_ObramowanieKolorCloseUp,
                                 &TMainForm::dxBarImageCombo_ObramowanieStylChange,
                                 &TMainForm::dxBarSpinEdit_ObramowanieGruboscChange,
                                 &TMainForm::dxBarColorCombo_PodwarstwaKolorCloseUp,
                                 &TMainForm::dxBSI_WidocznoscPopup,
                                 &TMainForm::dxBarSpinEdit_WarstwaPrzezroczystoscChange,
                                 &TMainForm::cxBarEditItem_KsztaltyZawszeWidocznePropertiesChange,
                                 &TMainForm::dxBarSpinEdit_KsztaltyMinPowiekszenieChange,
                                 &TMainForm::dxBarSpinEdit_KsztaltyMaxPowiekszenieChange,
                                 &TMainForm::cxBarEditItem_EtykietyZawszeWidocznePropertiesChange,
                                 &TMainForm::dxBarSpinEdit_EtykietyMinPowiekszenieChange,
                                 &TMainForm::dxBarSpinEdit_EtykietyMaxPowiekszenieChange,
                                 &TMainForm::dxBarCombo_EtykietaChange,
                                 &TMainForm::dxBSI_EtykietaUstawieniaPopup,
                                 &TMainForm::dxBarColorCombo_EtykietyUstawieniaKolorCloseUp,
                                 &TMainForm::dxBarSpinEdit_EtykietyUstawieniaSzerokoscChange,
                                 &TMainForm::dxBarSpinEdit_EtykietyUstawieniaWysokoscChange,
                                 &TMainForm::dxBarImageCombo_EtykietyUstawieniaWyrownanieChange,
                                 &TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaDropDown,
                                 &TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaCloseUp,
                                 &TMainForm::cxBarEditItem_EtykietyUstawieniaNakladaniePropertiesChange,
                                 &TMainForm::cxBarEditItem_EtykietyUstawieniaDuplikacjaPropertiesChange,
                                 &TMainForm::dxBSI_EtykietaCzcionkaPopup,
                                 &TMainForm::cxBarEditItem_EtykietyCzcionkaCzcionkaChange,
                                 &TMainForm::dxBarColorCombo_EtykietyCzcionkaKolorCloseUp,
                                 &TMainForm::dxBarSpinEdit_EtykietyCzcionkaRozmiarChange,
                                 &TMainForm::dxBSI_EtykietaObramowaniePopup,
                                 &TMainForm::dxBarColorCombo_EtykietaObramowanieKolorCloseUp,
                                 &TMainForm::dxBarImageCombo_EtykietaObramowanieStylChange,
                                 &TMainForm::dxBarSpinEdit_EtykietaObramowanieGruboscChange,
                                 &TMainForm::cBEI_WarstwaGrupowaniePolaGrupujacePropertiesCloseUp,
                                 &TMainForm::cBEI_WarstwaGrupowaniePolaOpisuPropertiesCloseUp,
                                 &TMainForm::ZbudujListyWarstwy};
    // Controls that hold values another layer left.
    Element("dxBarSpinEdit_SymbolWielkosc")->SpinBox()->setValue(33);
    // Leaves values in the controls that belong to no layer. Setting them may already run the
    // change handlers, and a handler that took them over without asking for a current layer would
    // write them somewhere.
    Element("dxBarCombo_Etykieta")->ComboBox()->setEditText("COS");
    for (const Handler h : wszystkie)
        (okno_.get()->*h)();
    // These take arguments and so cannot stand in the table. The gallery click names item 0
    // although no layer has filled the gallery, and the gallery builder gets a null layer.
    okno_->cxBarEditItem_SymbolCzcionkaPropertiesFontPreviewButtonClick(0);
    okno_->cxBarEditItem_EtykietyCzcionkaCzcionkaPropertiesFontPreviewButtonClick(1);
    okno_->dxRibbonGalleryItem_SymbolZnakOnClick(0, 0);
    okno_->ZbudujGalerieZnakow(nullptr);
    // The table includes the picture button, which must not open its dialog when there is no layer
    // to receive the picture.
    EXPECT_TRUE(ui_.DialogiOtwarcia.empty());
    EXPECT_EQ(odebrane_, 0);
    EXPECT_TRUE(Roznice().empty());

    // A sub-layer whose layer was removed: the tree forgets it, and the
    // colour picked afterwards goes nowhere.
    TWarstwaCollectionItem& miasta = *Warstwa(kMiasta);
    TPodWarstwaCollectionItem* podwarstwa = miasta.GetPodWarstwy()->DodajPodwarstwe();
    podwarstwa->SetKryteriaPrzynaleznosci("1=1");
    // Lets the tree pick up the new sub-layer before its layer is selected, so there is something
    // for it to forget.
    okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);
    okno_->F_RaportyTree()->UstawAktualnaWarstwe(&miasta);
    // The map lets go of the layer before the report destroys it. After the Delete in the next
    // line the references miasta and podwarstwa are no longer valid and must not be used.
    okno_->ManagerMapy()->WyladujWarstwe(&miasta);
    Raport()->GetWarstwy()->Delete(miasta.GetIndex());
    okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);
    EXPECT_EQ(okno_->F_RaportyTree()->AktualnaPodWarstwa(), nullptr);
    Zeruj();
    Element("dxBarColorCombo_PodwarstwaKolor")->ColorButton()->SetColor(0x445566);
    // The close-up handler runs with a new colour in the button and no sub-layer to take it, so
    // nothing may be written or posted.
    okno_->dxBarColorCombo_PodwarstwaKolorCloseUp();
    EXPECT_EQ(odebrane_, 0);
}

TEST_F(StyleEditors, PicturesFontsAndLimitsAsTheUserGivesThem)
{
    TKsztalty& k = *Warstwa(kKraje)->GetKsztalty();
    k.SetWzor(bsCross);
    Wybierz(kKraje);
    Roznice();
    Otworz("dxBSI_Wypenienie");
    RibbonItem* edycja = Element("cxBarEditItem_SymbolObrazek");
    // A missing file, and a bitmap whose header asks for more memory than
    // the reader gives a picture: the loader's message, the style as it was.
    const std::string ogromny = dir_.file("ogromny.bmp");
    {
        // A bitmap's two headers take 54 bytes, 14 for the file and 40 for the picture. They start
        // as zeros and the fields that matter are filled in below.
        std::string bmp(54, '\0');
        // Writes n bytes of v from offset at, lowest byte first, as the format wants. For 60000,
        // which is 0xEA60, four bytes give 60 EA 00 00.
        const auto slowo = [&](int at, std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                bmp[std::size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        slowo(2, 54 + 16, 4);
        slowo(10, 54, 4);
        slowo(14, 40, 4);
        // 60000 by 60000 pixels of three bytes come to 10.8 thousand million bytes, while the file
        // brings just 16 bytes of picture data. The loader has to refuse it from the header and
        // not try to make room for it.
        slowo(18, 60000, 4); // width
        slowo(22, 60000, 4); // height
        slowo(26, 1, 2);
        slowo(28, 24, 2);
        bmp += std::string(16, '\x7f');
        testsupport::WriteFile(ogromny, bmp);
    }
    for (const std::string& plik : {dir_.file("brak.bmp"), ogromny}) {
        SCOPED_TRACE(plik);
        // The messages add up over both files, so each turn expects one more than it found at its
        // start.
        const std::size_t wiadomosci = ui_.Teksty().size();
        ui_.OczekujDialoguOtwarcia(plik);
        edycja->EditButton()->click();
        EXPECT_EQ(ui_.Teksty().size(), wiadomosci + 1);
        EXPECT_EQ(k.GetBitmapa(), "");
        EXPECT_EQ(k.GetSymbol(), "");
        // The pattern is still a cross: a successful choice would have made it solid, so the reset
        // may happen just after the picture has been read.
        EXPECT_EQ(k.GetWzor(), bsCross);
        EXPECT_EQ(edycja->LineEdit()->text(), "");
    }
    // An image-combo index of -1 is ignored.
    Element("dxBarImageCombo_SymbolWypelnienie")->ComboBox()->setCurrentIndex(-1);
    Zamknij("dxBSI_Wypenienie");
    // Covers both refused files and the index of -1, because the record was last cleared when the
    // layer was selected.
    EXPECT_EQ(odebrane_, 0);
    EXPECT_TRUE(Roznice().empty());

    // A font that is not installed: stored as chosen, the glyphs drawn with
    // the fallback font.
    const QString brak = "Czcionka Ktorej Nie Ma";
    // Makes sure of the premise: if a font of this name were installed, the test would not reach
    // the fallback.
    ASSERT_FALSE(QFontDatabase::families().contains(brak));
    Wybierz(kMiasta);
    TKsztalty& m = *Warstwa(kMiasta)->GetKsztalty();
    m.SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(uitest::kFontName, "A", 0));
    Otworz("dxBSI_Symbol");
    QFontComboBox* nazwa = Element("cxBarEditItem_SymbolCzcionka")->FontBox();
    // The name cannot be picked from the list, so it is typed into the edit and the signal of the
    // user's choice is sent by hand.
    nazwa->setEditText(brak);
    emit nazwa->textActivated(brak);
    Zamknij("dxBSI_Symbol");
    EXPECT_EQ(m.GetSymbol(), TKsztalty::UtworzNazweSymboluCzcionki(brak.toStdString(), "A", 0));
    Otworz("dxBSI_Symbol");
    RibbonGallery* galeria = Element("dxRibbonGalleryItem_SymbolZnaki")->GalleryPanel();
    ASSERT_EQ(galeria->ItemCount(0), 221);
    const QImage a = galeria->ItemButton(0, galeria->FindTag(0, 'A'))->icon().pixmap(16, 16).toImage();
    // Counts the pixels of the glyph that are not fully transparent. More than five show that
    // something was drawn, without fixing which font stood in for the missing one.
    int atrament = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            atrament += a.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(atrament, 5);
    // The box shows the name as stored and not that of the fallback, so closing the menu cannot
    // replace the user's font.
    EXPECT_EQ(Element("cxBarEditItem_SymbolCzcionka")->FontBox()->currentText(), brak);
    Zamknij("dxBSI_Symbol");

    Wybierz(kKraje);
    Otworz("dxBSI_EtykietaCzcionka");
    QFontComboBox* etykiety = Element("cxBarEditItem_EtykietyCzcionkaCzcionka")->FontBox();
    etykiety->setEditText(brak);
    emit etykiety->textActivated(brak);
    // The label font follows the same rule as the symbol's: the name is kept although no such font
    // is installed.
    EXPECT_EQ(Warstwa(kKraje)->GetEtykiety()->GetCzcionka()->GetNazwa(), brak.toStdString());
    // The size spin stops at 100.
    Element("dxBarSpinEdit_EtykietyCzcionkaRozmiar")->SpinBox()->setValue(1000);
    Zamknij("dxBSI_EtykietaCzcionka");
    // The spin box cuts 1000 to its upper limit before the change is signalled, so the layer
    // receives 100.
    EXPECT_EQ(Warstwa(kKraje)->GetEtykiety()->GetCzcionka()->GetRozmiar(), 100);
}
