/*
 * Holds the program together: it owns the reports, the message bus, the map manager and the tool
 * windows, and turns ribbon commands into changes of the reports. The constructor makes the
 * services and the ribbon; the tree, the navigator and the map manager come with the first show,
 * so helpers such as AktualnyRaport test for null. A command changes the reports, shows the result
 * on the map and posts to the bus, whose receivers refresh the ribbon, the tree, the map and the
 * legend. Closing names, saves and unloads the reports, and the destructor takes the parts down in
 * order of dependence.
 */
#include "shell/main_window.h"

#include "maps/drive_time_zone_outline.h"
#include "model/base/global_params.h"
#include "model/base/log.h"
#include "model/report/report.h"
#include "model/sources/transakcje_library.h"
#include "model/base/ui_services.h"
#include "model/base/file_routines.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "printing/image_export_dialog.h"
#include "printing/print_settings_dialog.h"
#include "shell/colour_picker.h"
#include "shell/formula_editor.h"
#include "shell/legend_window.h"
#include "shell/localisation.h"
#include "shell/module_host.h"
#include "shell/navigator_window.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_actions.h"
#include "shell/ribbon_layout.h"
#include "shell/ribbon_switcher.h"
#include "shell/layer_facts.h"
#include "ui_base/settings_store.h"
#include "ui_base/shell_log.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/status_bar.h"
#include "mapview/overlay_manager.h"
#include "mapview/tool_switcher.h"
#include "viewer/control_print_preview_simple.h"
#include "shell/wizard_windows.h"
#include "wizards/layer_wizard_calls.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/wizard_routines.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTimer>
#include <QSignalBlocker>
#include <QWindow>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

namespace {

namespace fs = std::filesystem;

// Descriptions and patterns alternate between the bars, the form that FiltryQt takes apart.
// IndeksFiltra of a dialog counts these pairs from 1.
constexpr const char* kFiltrOtwierania = "Raport GEVRA (*.gvr,*.xml)|*.gvr;*.xml|Szablon raportu GEVRA (*.gvs)|*.gvs";
constexpr const char* kFiltrZapisu = "Raport GEVRA (*.gvr)|*.gvr|Szablon raportu GEVRA (*.gvs)|*.gvs";

// Text of nothing but blanks, tabs and line ends gives an empty string. The callers rely on this
// to treat a report with a blank path as one that has no file yet.
std::string Przytnij(const std::string& tekst)
{
    const auto poczatek = tekst.find_first_not_of(" \t\r\n");
    if (poczatek == std::string::npos)
        return {};
    const auto koniec = tekst.find_last_not_of(" \t\r\n");
    return tekst.substr(poczatek, koniec - poczatek + 1);
}

// Replaces the first "%s" and no other, so a value that itself contains "%s" is put in as it
// stands. A pattern without a placeholder comes back unchanged.
std::string Wypelnij(const char* wzor, const std::string& wartosc)
{
    std::string tekst = wzor;
    const auto miejsce = tekst.find("%s");
    if (miejsce != std::string::npos)
        tekst.replace(miejsce, 2, wartosc);
    return tekst;
}

// The extension with its dot, as written; empty when the name has none.
std::string Rozszerzenie(const std::string& sciezka) { return fs::path(sciezka).extension().string(); }

std::string FolderPliku(const std::string& sciezka) { return fs::path(sciezka).parent_path().string(); }

// "Name (*.a,*.b)|*.a;*.b|..." as Qt's filter list.
QStringList FiltryQt(const std::string& filtr)
{
    // "Raport GEVRA (*.gvr,*.xml)|*.gvr;*.xml" becomes "Raport GEVRA (*.gvr *.xml)". The loop
    // takes the pieces in pairs, so a description left without its patterns at the end is dropped.
    QStringList czesci = QString::fromStdString(filtr).split('|');
    QStringList filtry;
    for (int i = 0; i + 1 < czesci.size(); i += 2) {
        QString opis = czesci[i];
        // The description's own bracket is cut off because Qt reads the patterns from the brackets
        // and wants them separated by spaces, not by commas or semicolons.
        const int nawias = opis.indexOf('(');
        if (nawias >= 0)
            opis = opis.left(nawias).trimmed();
        filtry << opis + " (" + czesci[i + 1].replace(';', ' ') + ")";
    }
    return filtry;
}

} // namespace

// Builds the box without showing it. ZapytajONienazwany runs it, and OdpowiedzNaPytanieONienazwany
// turns the button pressed into a decision.
std::unique_ptr<QMessageBox> UtworzPytanieONienazwany(const std::string& nazwaRaportu, QWidget* rodzic)
{
    auto pytanie = std::make_unique<QMessageBox>(rodzic);
    pytanie->setWindowTitle("Pytanie");
    pytanie->setIcon(QMessageBox::Question);
    // Plain text keeps a report name that looks like markup, such as "<b>x</b>", readable as
    // typed.
    pytanie->setTextFormat(Qt::PlainText);
    pytanie->setText(QString::fromStdString(Wypelnij(
        "Raport \"%s\" nie został zapisany.\nCzy chcesz go zapisać przed zamknięciem programu?", nazwaRaportu)));
    // The buttons have to be added before they are renamed, because button() answers null for a
    // standard button the box does not have.
    pytanie->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    pytanie->button(QMessageBox::Save)->setText("Zapisz");
    pytanie->button(QMessageBox::Discard)->setText("Nie zapisuj");
    pytanie->button(QMessageBox::Cancel)->setText("Anuluj");
    pytanie->setDefaultButton(QMessageBox::Save);
    pytanie->setEscapeButton(QMessageBox::Cancel);
    return pytanie;
}

TDecyzjaNienazwanego OdpowiedzNaPytanieONienazwany(const QMessageBox& pytanie)
{
    // With no button clicked, standardButton answers NoButton, which falls to the default branch
    // like Cancel.
    switch (pytanie.standardButton(pytanie.clickedButton())) {
    case QMessageBox::Save: return TDecyzjaNienazwanego::Zapisz;
    case QMessageBox::Discard: return TDecyzjaNienazwanego::Porzuc;
    default:
        // Closed by its title bar or Esc: nothing is lost.
        return TDecyzjaNienazwanego::Anuluj;
    }
}

// The order of the steps matters: the log comes first so that later steps can report to it, and
// ZbudujOkno makes the ribbon and the actions that the switcher, the modules and the connecting
// methods look up. The tree and the map manager do not exist yet when this ends.
TMainForm::TMainForm(std::vector<std::string> argumenty, std::string bibliotekaTransakcji)
    : argumenty_(std::move(argumenty))
{
    setObjectName("MainForm");
    setWindowTitle("GEVRA");
    // FormCreate, in its order.
    log_ = std::make_unique<TLog>();
    parametry_ = std::make_unique<TParametryGlobalne>();
    // The log lives in the user's data folder: the program's own folder may
    // be read-only. A log that cannot be made leaves the program without
    // one, and says so on standard error.
    try {
        log_->CreateLogFile(UserDataFolder());
    } catch (const std::exception& e) {
        log_->SetEnabled(false);
        std::fprintf(stderr, "GEVRA: %s\n", e.what());
    }
    UstawLogPowloki(log_.get());
    SetUiLog(log_.get());
    // Applied before ZbudujOkno, so that the ribbon finds the Polish texts from the start.
    UstawTekstyWstazki();
    ustawienia_ = std::make_unique<TMagazynUstawien>();
    raporty_ = std::make_unique<TRaportyCollection>();
    obrysyStref_ = std::make_unique<TObrysyStrefSieci>();
    UstawObrysyStref(obrysyStref_.get());
    bus_ = std::make_unique<TManagerKomunikatow>();
    wizualizacja_ = std::make_unique<TManagerWizualizacji>();
    ZbudujOkno();
    // Has to follow ZbudujOkno, as it takes a reference to the ribbon and finds actions through
    // akcje_.
    switcher_ = std::make_unique<TManagerFunkcji>(
        *ribbon_, [this](const QString& n) { return akcje_->Akcja(n); }, CzytajCechyWarstwy);
    // Modules start before any receiver of the bus is set: a post made
    // while they start reaches nobody.
    moduly_ = std::make_unique<TManagerModulow>(*this);
    moduly_->ZaladujModuly();
    switcher_->UstawPrzyciskiModulow([this](t_ZaznaczaneObiekty tryb) { moduly_->PokazPrzyciski(tryb); });
    bus_->OdbiorcaOknaGlownego = [this](std::uint8_t kod) { OdbierzKomunikat(kod); };
    bus_->OdbiorcaLegendy = [this](std::uint8_t kod) { OdbierzKomunikatLegendy(kod); };
    // A library that cannot be loaded ends in a message, not an exception, so the window is still
    // completed.
    ZaladujBiblioteke(bibliotekaTransakcji);
    PodlaczAkcje();
    PodlaczEdytoryWstazki();
    // The wizards' lists offer the layers of the report tree's report.
    UstawAktualnyRaport([this] { return AktualnyRaport(); });
    // Save and export dialogs start beside the current report.
    UstawPlikAktualnegoRaportu([this] {
        const TRaportCollectionItem* raport = AktualnyRaport();
        return raport ? raport->GetSciezkaPliku() : std::string();
    });
    ZarejestrujEdytorFormuly();
    ZarejestrujWyborKoloru();
}

TMainForm::~TMainForm()
{
    // FormDestroy: the windows that refer to the reports go first, then the
    // library, the reports, the switcher and the bus, and the log last.
    // The ribbon's buttons need not follow the map while the window goes.
    if (managerMapy_)
        managerMapy_->PoZmianieTrybu = nullptr;
    // These two callbacks capture this window but are kept outside it, so they are withdrawn
    // before its parts go.
    UstawAktualnyRaport(nullptr);
    UstawPlikAktualnegoRaportu(nullptr);
    // Modules go first, while everything they may reach still stands.
    switcher_->UstawPrzyciskiModulow(nullptr);
    moduly_.reset();
    // The receivers capture this window and reach into the windows deleted next. Emptying them
    // first keeps a post made during the deletion from reaching a window that is gone.
    bus_->OdbiorcaDrzewa = nullptr;
    bus_->OdbiorcaMapy = nullptr;
    bus_->OdbiorcaLegendy = nullptr;
    bus_->OdbiorcaOknaDanych = nullptr;
    oknoDanych_.reset();
    wydruk_.reset();
    // The tool windows are children of this one, and Qt would delete them in the base destructor,
    // after the reports they refer to. Deleting them by hand keeps them ahead of raporty_.reset().
    delete legenda_;
    legenda_ = nullptr;
    delete drzewo_;
    drzewo_ = nullptr;
    // The manager unhooks itself from both viewers, so it goes before the
    // navigator's.
    managerMapy_.reset();
    delete nawigator_;
    nawigator_ = nullptr;
    if (biblioteka_) {
        // The shared pointer is cleared before the object it points to is destroyed.
        SetTransakcjeLibrary(nullptr);
        biblioteka_.reset();
    }
    raporty_.reset();
    // Withdrawn just when it is still this window's object, so one registered later by someone
    // else stays in place.
    if (PobierzObrysyStref() == obrysyStref_.get())
        UstawObrysyStref(nullptr);
    obrysyStref_.reset();
    switcher_.reset();
    bus_.reset();
    // Both users of the log let go of it before it is destroyed.
    SetUiLog(nullptr);
    UstawLogPowloki(nullptr);
    log_.reset();
    parametry_.reset();
}

// Builds what does not depend on a report: the actions, the ribbon, the map under the start
// picture, the print preview and the status bar. The tool windows wait for UtworzOkna.
void TMainForm::ZbudujOkno()
{
    akcje_ = std::make_unique<TListaAkcji>(this);
    // Adding the actions to the window itself keeps their shortcuts working while the ribbon page
    // with their button is not the one shown.
    for (QAction* akcja : akcje_->Akcje())
        addAction(akcja);
    ribbon_ = new Ribbon(this);
    ribbon_->setObjectName("dxRibbon1");
    ZbudujWstazkeGlowna(*ribbon_, *akcje_);
    setMenuWidget(ribbon_);

    // The main map lies under the start picture until a report opens.
    auto* panel = new QWidget(this);
    auto* stos = new QStackedLayout(panel);
    // With StackAll the widgets lie on top of each other and the current one is merely raised.
    // Opening a report therefore has to show the map and hide the picture, not switch pages.
    stos->setStackingMode(QStackedLayout::StackAll);
    viewer_ = new TGEVRA_ViewerWnd(panel);
    viewer_->setObjectName("MainGISViewer");
    viewer_->InterruptByEsc = true;
    viewer_->SetBigExtentMargin(-5);
    viewer_->SetRestrictedDrag(true);
    viewer_->CachedPaint = true;
    viewer_->SetIncrementalPaint(true);
    viewer_->SetFullPaint(true);
    viewer_->SelectionWidth = 100;
    viewer_->SelectionOutlineOnly = false;
    viewer_->SelectionColor = 0xFFFF00; // aqua
    viewer_->SetSelectionTransparency(30);
    viewer_->SetMode(gisSelect);
    viewer_->ModeMouseButton = mbLeft;
    viewer_->AutoCenter = false;
    // The font is a copy, so the changed one has to be handed back to the viewer to take effect.
    // The subtitle's font below works the same way.
    TGIS_Font czcionkaTytulu = viewer_->PrintTitleFont();
    czcionkaTytulu.SetName("Arial");
    czcionkaTytulu.SetStyle(fsBold);
    viewer_->SetPrintTitleFont(czcionkaTytulu);
    TGIS_Font czcionkaPodtytulu = viewer_->PrintSubtitleFont();
    czcionkaPodtytulu.SetName("Arial");
    czcionkaPodtytulu.SetStyle(fsBold);
    viewer_->SetPrintSubtitleFont(czcionkaPodtytulu);
    // The main map's print preview; a launcher without a face of its own.
    podgladWydruku_ = new TGIS_ControlPrintPreviewSimple(this);
    podgladWydruku_->setObjectName("GIS_PrintPreview");
    podgladWydruku_->Caption = "Podgląd wydruku";
    podgladWydruku_->SetGIS_Viewer(viewer_);
    podgladWydruku_->hide();
    obrazStartowy_ = new QLabel(panel);
    obrazStartowy_->setObjectName("Image_GettingStarted");
    obrazStartowy_->setAlignment(Qt::AlignCenter);
    obrazStartowy_->setText(
        QString::fromUtf8("<h1>GEVRA</h1><p>Otwórz raport (Ctrl+O) albo utwórz nowy (Ctrl+N) na karcie „Raport”.</p>"));
    // Without a filled background the map beneath would show through the label.
    obrazStartowy_->setAutoFillBackground(true);
    stos->addWidget(viewer_);
    stos->addWidget(obrazStartowy_);
    stos->setCurrentWidget(obrazStartowy_);
    viewer_->hide();
    setCentralWidget(panel);

    // Zoom, coordinates and the selection count are the map manager's; the
    // fourth panel makes room for its progress controls.
    pasek_ = new TPasekStatusu(this);
    pasek_->setObjectName("StatusBar");
    for (const int szerokosc : {200, 150, 150, 50}) {
        QLabel* panel = pasek_->DodajPanelTekstowy(szerokosc);
        // The count already includes the panel just added, so the number in the name is that
        // panel's index from 0.
        panel->setObjectName(QString("StatusBar_Panel%1").arg(pasek_->LiczbaPaneli() - 1));
    }
    setStatusBar(pasek_);

    menuOstatnich_ = new QMenu(this);
    menuOstatnich_->setObjectName("dxRibbonPopupMenu_OtworzRaport");
    if (RibbonItem* otworz = ribbon_->FindItem("A_RaportOtworz"); otworz && otworz->Button()) {
        otworz->Button()->setMenu(menuOstatnich_);
        // A click on the button itself still runs the open command; its arrow opens the list of
        // recent reports.
        otworz->Button()->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Null when the panel at that index is not a label.
QLabel* TMainForm::PanelStatusu(int i) const { return qobject_cast<QLabel*>(pasek_->Panel(i)); }

// Answers null after logging the missing name, so callers test the result before using it.
QAction* TMainForm::Akcja(const char* nazwa) const
{
    // Every name asked for is the program's own: one that names no action is
    // a fault to be seen, not a command that silently does nothing.
    QAction* akcja = akcje_->Akcja(QString::fromUtf8(nazwa));
    if (!akcja)
        ZapiszBladPowloki(std::string("Okno główne: brak akcji \"") + nazwa + "\"");
    return akcja;
}

void TMainForm::PodlaczAkcje()
{
    // Pairs each action name with the method that carries it out. A name without an action is
    // logged by Akcja and skipped, and the rest are still connected.
    const std::pair<const char*, void (TMainForm::*)()> polaczenia[] = {
        {"A_RaportNowy", &TMainForm::A_RaportNowyExecute},
        {"A_RaportOtworz", &TMainForm::A_RaportOtworzExecute},
        {"A_RaportZapisz", &TMainForm::A_RaportZapiszExecute},
        {"A_RaportZapiszJako", &TMainForm::A_RaportZapiszJakoExecute},
        {"A_RaportZapiszZDanymi", &TMainForm::A_RaportZapiszZDanymiExecute},
        {"A_RaportZamknij", &TMainForm::A_RaportZamknijExecute},
        {"A_RaportExportDoJPG", &TMainForm::A_RaportExportDoJPGExecute},
        {"A_RaportDrukuj", &TMainForm::A_RaportDrukujExecute},
        {"A_DodajWarstwe", &TMainForm::A_DodajWarstweExecute},
        {"A_EdytujWarstwe", &TMainForm::A_EdytujWarstweExecute},
    };
    for (const auto& [nazwa, metoda] : polaczenia)
        if (QAction* akcja = Akcja(nazwa))
            connect(akcja, &QAction::triggered, this, metoda);
    // Connected to toggled, not triggered, so that setChecked from code shows or hides the window
    // too. PokazDrzewo and A_RaportZamknijExecute depend on that.
    if (QAction* drzewo = Akcja("A_PokazDrzewo"))
        connect(drzewo, &QAction::toggled, this, [this](bool pokaz) {
            // The command may be toggled before the first show has made the window.
            if (drzewo_)
                drzewo_->setVisible(pokaz);
        });
    if (QAction* nawigator = Akcja("A_PokazMinimape"))
        connect(nawigator, &QAction::toggled, this, [this](bool pokaz) {
            if (nawigator_)
                nawigator_->setVisible(pokaz);
        });
    PodlaczAkcjeMapy();
    PodlaczAkcjeWydrukuIPomocy();
    PodlaczAkcjePol();
    PodlaczAkcjeRankingow();
    PodlaczAkcjeStref();
    if (QAction* legenda = Akcja("A_PokazLegende"))
        connect(legenda, &QAction::toggled, this, &TMainForm::A_PokazLegendeExecute);
    if (RibbonItem* koniec = ribbon_->FindItem("dxBarLargeButton_ZakonczProgram"); koniec && koniec->Button())
        connect(koniec->Button(), &QToolButton::clicked, this, &QWidget::close);
    // textEdited fires for typing but not for setText, so the name that OdbierzKomunikat writes
    // into the field does not come back here as a user's change.
    if (RibbonItem* nazwa = ribbon_->FindItem("dxBarEdit_RaportNazwa"); nazwa && nazwa->LineEdit())
        connect(nazwa->LineEdit(), &QLineEdit::textEdited, this, &TMainForm::dxBarEdit_RaportNazwaChange);
}

void TMainForm::ZaladujBiblioteke(const std::string& sciezka)
{
    try {
        biblioteka_ = std::make_unique<TTransakcjeLibrary>(sciezka);
        // Registered before the check and left registered if the check fails; the destructor
        // withdraws it. If the constructor above throws, biblioteka_ stays empty and nothing is
        // registered.
        SetTransakcjeLibrary(biblioteka_.get());
        // Fails when the library did not load or has no "Inicjuj". The details go to the log, when
        // there are any, and the user gets the short message.
        if (!biblioteka_->Loaded() || !biblioteka_->Export("Inicjuj")) {
            if (!biblioteka_->Error().empty())
                ZapiszBladPowloki("libTransakcje.so: " + biblioteka_->Error());
            PokazBlad("Błąd ładowania biblioteki libTransakcje.so");
        }
    } catch (const std::exception& e) {
        ZapiszBladPowloki(std::string("libTransakcje.so: ") + e.what());
        PokazBlad("Błąd ładowania biblioteki libTransakcje.so");
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events repeat, for instance after the window was hidden. UtworzOkna sets the flag, so
    // the start sequence runs once.
    if (!oknaUtworzone_)
        FormShow();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Everything below runs once, at the first activation of this window.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || narzedziaPrzypiete_)
        return;
    // Set before the windows are hidden and shown, because that can change the activation again
    // and bring this handler back in.
    narzedziaPrzypiete_ = true;
    // A window manager learns that a tool window stays above this one from
    // the owner the tool window names when it is mapped; the tree and the
    // navigator shown at start name it before the manager knows it, and
    // would drop behind it at the first click. Mapped again now, they stay
    // above. Their commands keep their state meanwhile.
    std::vector<std::pair<QAction*, bool>> stany;
    for (const char* nazwa : {"A_PokazDrzewo", "A_PokazMinimape", "A_PokazLegende", "A_PokazOknoDanych"})
        if (QAction* akcja = Akcja(nazwa))
            stany.emplace_back(akcja, akcja->isChecked());
    // The blockers live until the method returns. Hiding and showing the windows therefore cannot
    // set off the toggled handlers, and neither can the restoring of the check marks at the end.
    std::vector<std::unique_ptr<QSignalBlocker>> blokady;
    for (const auto& [akcja, zaznaczona] : stany)
        blokady.push_back(std::make_unique<QSignalBlocker>(akcja));
    // Takes the visible tool windows among the direct children; panels inside this window and tool
    // windows the user has closed are left as they are.
    for (QWidget* okno : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!okno->isWindow() || okno->windowType() != Qt::Tool || !okno->isVisible())
            continue;
        okno->hide();
        okno->show();
    }
    for (const auto& [akcja, zaznaczona] : stany)
        akcja->setChecked(zaznaczona);
}

// The steps depend on each other: opening the report of the command line needs the tree and the
// map manager that UtworzOkna makes, and it rewrites the recent list, so it comes last.
void TMainForm::FormShow()
{
    UtworzOkna();
    if (RibbonTab* raport = ribbon_->FindTab("RibbonTab_Raport"))
        ribbon_->SetActiveTab(raport);
    // Nothing is selected yet, so the ribbon starts in its state for no object.
    switcher_->PokazFunkcje(nullptr);
    WczytajOstatnieRaporty();
    ObsluzLinieKomend();
    // A report of the command line shows the tree and the navigator while
    // this window is still being shown, which would then cover them: they
    // come above it once it is up.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* okno : std::initializer_list<QWidget*>{drzewo_, nawigator_})
            if (okno && okno->isVisible())
                okno->raise();
        // The modules that failed, in one message once the window is up.
        if (moduly_)
            moduly_->PokazProblemy();
    });
}

// Makes the navigator, the map manager and the tree in that order, since the manager takes the
// navigator's viewer and the tree's callbacks call the manager. It also ties them to the bus and
// to the modules.
void TMainForm::UtworzOkna()
{
    // Set first, so that a show event arriving while the windows are made does not start the
    // sequence again.
    oknaUtworzone_ = true;
    if (!nawigator_)
        nawigator_ = new TF_Minimapa(*viewer_, Akcja("A_PokazMinimape"), ustawienia_.get(), this);
    if (!managerMapy_) {
        managerMapy_ = std::make_unique<TManagerMapy>(
            nawigator_->MiniGISViewer(),
            [this](std::uint32_t komunikat, std::uint32_t w, std::uint32_t l) {
                // The destructor drops the modules before the map manager, so a message sent in
                // between has to find this empty.
                if (moduly_)
                    moduly_->RozeslijKomunikat(komunikat, w, l);
            },
            pasek_, viewer_);
        managerMapy_->AktualnyRaportDrzewa = [this] { return AktualnyRaport(); };
        // The tree is made after the manager and deleted before it, hence the test.
        managerMapy_->AktualnaWarstwaDrzewa = [this] { return drzewo_ ? drzewo_->AktualnaWarstwa() : nullptr; };
        managerMapy_->PoZmianieTrybu = [this] { OdswiezPrzyciskiNarzedzi(); };
        // The tool switcher's tools are the ribbon's large buttons of their
        // commands.
        managerMapy_->ZmianaTrybu().UstawPrzyciski([this](const QString& akcja) -> QAbstractButton* {
            // Answers null for a command that has no item on the ribbon.
            RibbonItem* item = ribbon_->FindItem(akcja);
            return item ? item->Button() : nullptr;
        });
    }
    wizualizacja_->UstawKontrolke(viewer_);
    managerMapy_->UstawManagerWizualizacji(wizualizacja_.get());
    // The bus and the manager are linked both ways: posts reach the manager here, and the next
    // line lets it post in turn.
    bus_->OdbiorcaMapy = [this](std::uint8_t kod) { managerMapy_->OdbierzKomunikat(kod); };
    managerMapy_->UstawKomunikator([this](std::uint8_t flagi, std::uint8_t kod) { bus_->Wyslij(flagi, kod); });
    if (!drzewo_) {
        drzewo_ = new TF_RaportyTree(Akcja("A_PokazDrzewo"), this);
        drzewo_->move(geometry().topLeft() + QPoint(20, 160));
        // The navigator opens beside the tree, not over its layer list.
        const QRect drzewo(drzewo_->pos(), drzewo_->frameGeometry().size().expandedTo(drzewo_->size()));
        // Before a window is shown its frame may not be known yet, so the larger of the frame size
        // and the plain size is used.
        if (QRect(nawigator_->pos(), nawigator_->frameGeometry().size().expandedTo(nawigator_->size()))
                .intersects(drzewo))
            nawigator_->move(drzewo.right() + 12, drzewo.top());
    }
    bus_->OdbiorcaDrzewa = [this](std::uint8_t kod) { drzewo_->OdbierzKomunikat(kod); };
    drzewo_->UstawRaporty(raporty_.get());
    drzewo_->UstawWysylanie(bus_->Wysylanie());
    drzewo_->UstawPowiadamianieModulow([this](int komunikat, int w, int l) {
        if (moduly_)
            moduly_->RozeslijKomunikat(komunikat, w, l);
    });
    TMapaDrzewa mapa;
    mapa.PokazRaport = [this](TRaportCollectionItem* r, TRaportyCollection* rs) { managerMapy_->PokazRaport(r, rs); };
    mapa.UstawAktualnaWarstwe = [this](TWarstwaCollectionItem* w) { managerMapy_->UstawAktualnaWarstwe(w); };
    mapa.Powiekszenie = [this] { return managerMapy_->WspolczynnikPowiekszenia(); };
    // These callbacks use managerMapy_ without a test, so the manager has to exist before the tree
    // can call them and has to outlive the tree.
    drzewo_->UstawMape(std::move(mapa));
}

// Unchecking hides the legend but keeps the window for the next time. The first checking creates
// it.
void TMainForm::A_PokazLegendeExecute(bool pokaz)
{
    if (!pokaz) {
        if (legenda_)
            legenda_->hide();
        return;
    }
    if (!legenda_)
        legenda_ = new TF_Legenda(Akcja("A_PokazLegende"), ustawienia_.get(), this);
    // Filled again at each showing, because OdbierzKomunikatLegendy does not refill it while the
    // command is unchecked.
    legenda_->PokazLegende(AktualnyRaport());
    legenda_->show();
}

// The kind of post does not matter: whatever arrives refills a legend whose command is checked
// from the current report.
void TMainForm::OdbierzKomunikatLegendy(std::uint8_t)
{
    QAction* akcja = Akcja("A_PokazLegende");
    if (legenda_ && akcja && akcja->isChecked())
        legenda_->PokazLegende(AktualnyRaport());
}

// ------------------------------------------------------------------ helpers

void TMainForm::Wyslij(TPostKomunikatu post) { bus_->Wyslij(post); }

void TMainForm::PowiadomModuly(std::uint32_t komunikat)
{
    if (moduly_)
        moduly_->RozeslijKomunikat(komunikat, 0, 0);
}

// Null before the first show and again once the destructor has deleted the tree.
TRaportCollectionItem* TMainForm::AktualnyRaport() const { return drzewo_ ? drzewo_->AktualnyRaport() : nullptr; }

// Repeats the ribbon's own conditions for a handler called by other means than its button. With
// zRaportem a true answer also promises a current report, which is why callers use
// AktualnyRaport() afterwards without testing it.
bool TMainForm::MoznaWykonac(const char* nazwa, bool zRaportem)
{
    QAction* akcja = Akcja(nazwa);
    if (!akcja || !akcja->isVisible() || !akcja->isEnabled())
        return false;
    return !zRaportem || AktualnyRaport();
}

// True means that the command must stop and the user has been told why. No layer at all is not a
// refusal.
bool TMainForm::OdmowNieodczytanejMapie(const TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || !warstwa->MapaNieodczytana())
        return false;
    PokazBlad(warstwa->KomunikatMapyNieodczytanej());
    return true;
}

// Tells whether a command that needs the layer's data must stop. The unread map is checked first;
// then refused data gets one more chance, a new read if its source has changed, before the refusal
// is shown.
bool TMainForm::OdmowWarstwieBezDanych(TWarstwaCollectionItem* warstwa)
{
    if (OdmowNieodczytanejMapie(warstwa))
        return true;
    if (!warstwa || !warstwa->OdczytOdrzucony())
        return false;
    bool odczytana = false;
    {
        // The inner block ends the cursor change before a message box can open.
        TZmianaKursora kursor;
        odczytana = warstwa->OdczytajPonownieGdyZmieniony();
    }
    if (odczytana) {
        // The new read may have changed what the layer holds, so the document is announced as
        // changed, and whether the layer still refuses is asked afresh.
        Wyslij(posty::ZmianaDokumentu);
        return warstwa->OdczytOdrzucony();
    }
    PokazBlad(warstwa->KomunikatOdmowyOdczytu());
    return true;
}

std::string TMainForm::FolderDialogu() const { return FolderStartowyDialogu(ustawienia_->CzytajTekst(kKluczFolderu)); }

// Keeps the folder of the file chosen; FolderDialogu starts the next dialog from it.
void TMainForm::ZapamietajFolder(const std::string& sciezkaPliku)
{
    ustawienia_->ZapiszTekst(kKluczFolderu, FolderPliku(sciezkaPliku));
}

// Carries a dialog description over to Qt's file dialog. It answers nothing when the user cancels,
// so a caller can tell that from a path.
std::optional<std::string> TMainForm::PokazDialogQt(const TDialogPliku& dialog)
{
    const QString folder = QString::fromStdString(dialog.Folder);
    const QStringList filtry = FiltryQt(dialog.Filtr);
    QFileDialog okno(this, QString::fromStdString(dialog.Tytul), folder);
    okno.setNameFilters(filtry);
    // The index counts from 1: an index of 1 selects filtry[0]. Zero, or an index past the list,
    // leaves Qt's own choice.
    if (dialog.IndeksFiltra >= 1 && dialog.IndeksFiltra <= filtry.size())
        okno.selectNameFilter(filtry[dialog.IndeksFiltra - 1]);
    okno.setAcceptMode(dialog.Zapis ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    okno.setFileMode(dialog.Zapis ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    okno.setOption(QFileDialog::ReadOnly, false);
    // Qt adds the suffix to a name typed without one: "plan" becomes "plan.gvr".
    if (!dialog.DomyslneRozszerzenie.empty())
        okno.setDefaultSuffix(QString::fromStdString(dialog.DomyslneRozszerzenie));
    if (!dialog.Nazwa.empty())
        okno.selectFile(QString::fromStdString(dialog.Nazwa));
    if (okno.exec() != QDialog::Accepted || okno.selectedFiles().isEmpty())
        return std::nullopt;
    return okno.selectedFiles().first().toStdString();
}

TDecyzjaNienazwanego TMainForm::ZapytajONienazwany(const std::string& nazwaRaportu)
{
    const std::unique_ptr<QMessageBox> pytanie = UtworzPytanieONienazwany(nazwaRaportu, this);
    pytanie->exec();
    return OdpowiedzNaPytanieONienazwany(*pytanie);
}

// Asks for a file name but neither assigns it nor saves; the callers do both.
std::optional<std::string> TMainForm::DialogZapisuRaportu(TRaportCollectionItem& raport)
{
    TDialogPliku dialog;
    dialog.Zapis = true;
    dialog.Tytul = Wypelnij("Zapisz raport \"%s\" jako", raport.Nazwa);
    dialog.Folder = FolderDialogu();
    // The name is offered without folder and extension: "/dane/plan.xml" gives "plan", and the
    // dialog supplies the suffix. A report without a file gives an empty name.
    dialog.Nazwa = fs::path(Przytnij(raport.GetSciezkaPliku())).stem().string();
    dialog.Filtr = kFiltrZapisu;
    dialog.IndeksFiltra = 1;
    dialog.DomyslneRozszerzenie = "gvr";
    // A dialogPliku_ that has been set takes the place of Qt's dialog.
    std::optional<std::string> wybrany = dialogPliku_ ? dialogPliku_(dialog) : PokazDialogQt(dialog);
    // A blank name counts as cancelled, so callers can assign any path they are given.
    if (wybrany && Przytnij(*wybrany).empty())
        wybrany.reset();
    return wybrany;
}

// An exception ends here as a message box. Callers are not told and go on whether or not the file
// was written.
void TMainForm::ZapiszRaport(TRaportCollectionItem& raport)
{
    try {
        raport.Zapisz();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

void TMainForm::PokazDrzewo()
{
    // The report tree, and with it the navigator, whose frame tells where
    // the main map is.
    for (const char* nazwa : {"A_PokazDrzewo", "A_PokazMinimape"}) {
        QAction* akcja = Akcja(nazwa);
        // Checking the command shows its window through the toggled handler. The show() calls
        // below cover a window that is hidden although its command is already checked.
        if (akcja && !akcja->isChecked())
            akcja->setChecked(true);
    }
    if (drzewo_)
        drzewo_->show();
    if (nawigator_)
        nawigator_->show();
}

// ------------------------------------------------------------------ opening

void TMainForm::OtworzPlik(const std::string& sciezka)
{
    // The error_code form does not throw, so an unreadable folder counts as a missing file.
    std::error_code blad;
    if (!fs::is_regular_file(sciezka, blad)) {
        PokazBlad(Wypelnij("Plik %s nie istnieje.", sciezka));
        return;
    }
    // The extension decides how the file opens and is compared exactly as written, so "plan.GVR"
    // gets the warning.
    const std::string rozszerzenie = Rozszerzenie(sciezka);
    if (rozszerzenie == ".gvr" || rozszerzenie == ".xml")
        WczytajRaport(sciezka);
    else if (rozszerzenie == ".gvs")
        WczytajSzablon(sciezka);
    else
        PokazOstrzezenie(Wypelnij("Pliku z rozszerzeniem %s nie sa traktowane jako prawidłowe raportu aplikacji GEVRA",
                                  rozszerzenie));
}

// Reads the report, makes it current, loads its layers, then uncovers the map and announces the
// change. A file that cannot be read, or a name already open, returns before the start picture and
// the recent list are touched.
void TMainForm::WczytajRaport(const std::string& sciezka)
{
    std::error_code blad;
    if (!fs::is_regular_file(sciezka, blad)) {
        PokazInformacje("Wybrany plik nie istnieje.");
        return;
    }
    // Relative layer paths resolve against the program's folder where they
    // are used; the process's current folder is left alone.
    TRaportCollectionItem* raport = nullptr;
    {
        TZmianaKursora kursor;
        bool nazwaWolna = true;
        try {
            // Adds the report to the collection and tells through nazwaWolna whether its name was
            // free.
            raport = raporty_->OtworzRaport(sciezka, &nazwaWolna);
        } catch (const std::exception& e) {
            // The report that could not be read is gone again; the open ones
            // are as they were.
            PokazBlad(e.what());
            return;
        }
        if (!nazwaWolna) {
            // A report of this name is open already (the box said so): it
            // stays, with whatever the user changed in it, and becomes
            // current; the file just read is dropped.
            TRaportCollectionItem* otwarty = raporty_->ZnajdzRaportONazwie(raport->Nazwa);
            // The open report was looked up first, because the lookup needs the name held by the
            // report removed here.
            raporty_->UsunRaport(raport);
            if (otwarty && drzewo_) {
                drzewo_->UstawAktualnyRaport(otwarty);
                managerMapy_->PokazRaport(otwarty, raporty_.get());
                Wyslij(posty::ZmianaDokumentu);
            }
            return;
        }
        // Made current before the layers load, so that the map manager, which asks the tree for
        // its report, already gets the new one.
        drzewo_->UstawAktualnyRaport(raport);
        // Layers that fail are left off with their own messages; whatever
        // still escapes is told, and the report, read in full, stays open
        // with the others.
        try {
            raport->ZaladujWarstwy();
            managerMapy_->PokazRaport(raport, raporty_.get());
            managerMapy_->ZaladujRaport(raport);
        } catch (const std::exception& e) {
            PokazBlad(e.what());
        }
    }
    viewer_->show();
    viewer_->setEnabled(true);
    obrazStartowy_->hide();
    // Comes after the layers are loaded and the viewer is shown, so that the whole map is fitted
    // into the visible window.
    viewer_->FullExtent();
    Wyslij(posty::ZmianaDokumentu);
    PokazDrzewo();
    DodajDoOstatnich(sciezka);
    drzewo_->ZaznaczAktywnyRaport();
    PowiadomModuly(1130);
}

void TMainForm::WczytajSzablon(const std::string& sciezka)
{
    // The count tells whether a report was really added. With 2 open, success gives 3 and the path
    // is cleared; a failure or a name already open leaves 2, and the current report has to keep
    // its own path.
    const int przed = raporty_->Count();
    WczytajRaport(sciezka);
    if (raporty_->Count() > przed)
        if (TRaportCollectionItem* raport = AktualnyRaport())
            raport->UstawSciezkePliku({});
}

// ------------------------------------------------------------------ recent reports

std::vector<std::string> TMainForm::OstatnieRaporty() const
{
    return ustawienia_->CzytajListe(kKluczOstatnich, "Item", kLiczbaOstatnich);
}

void TMainForm::WczytajOstatnieRaporty()
{
    menuOstatnich_->clear();
    for (const std::string& sciezka : OstatnieRaporty()) {
        QAction* pozycja = menuOstatnich_->addAction(QString::fromStdString(sciezka));
        // Through the opening by extension, so that a template opens as a
        // new report and its file is never written over.
        connect(pozycja, &QAction::triggered, this, [this, pozycja] {
            // Copied before opening, because a successful opening rebuilds this menu and clear()
            // deletes the entry that was clicked.
            const std::string s = pozycja->text().toStdString();
            if (!s.empty())
                OtworzPlik(s);
        });
    }
}

// Moves the path to the front: adding B to A, B, C gives B, A, C. The list is cut to
// kLiczbaOstatnich, stored, and the menu is rebuilt from the store. An empty path is ignored, so
// callers may pass that of an unsaved report.
void TMainForm::DodajDoOstatnich(const std::string& sciezka)
{
    if (sciezka.empty())
        return;
    std::vector<std::string> lista = OstatnieRaporty();
    // Linux paths differ by letter case: the comparison is exact.
    if (auto it = std::find(lista.begin(), lista.end(), sciezka); it != lista.end())
        lista.erase(it);
    lista.insert(lista.begin(), sciezka);
    if (lista.size() > size_t(kLiczbaOstatnich))
        lista.resize(kLiczbaOstatnich);
    ustawienia_->ZapiszListe(kKluczOstatnich, "Item", lista);
    WczytajOstatnieRaporty();
}

// The first argument is the file to open. A second one equal to "Viewer" sets the mode in which
// FormClose does not write the reports back.
void TMainForm::ObsluzLinieKomend()
{
    if (!argumenty_.empty() && !argumenty_[0].empty())
        OtworzPlik(argumenty_[0]);
    if (argumenty_.size() > 1 && argumenty_[1] == "Viewer")
        trybPodgladu_ = true;
}

// ------------------------------------------------------------------ actions

void TMainForm::A_RaportNowyExecute()
{
    // The report is put into the collection and made current before the ribbon, the map and the
    // modules are told, since they ask for the current report.
    TRaportCollectionItem* raport = raporty_->DodajRaport();
    raport->WersjaAplikacji = PobierzWersjeModulu(ProgramPath());
    drzewo_->UstawAktualnyRaport(raport);
    switcher_->UstawTryb(zoRaport);
    switcher_->PokazFunkcje(raport);
    managerMapy_->UstawWidocznoscMapy(true);
    viewer_->show();
    obrazStartowy_->hide();
    PokazDrzewo();
    Wyslij(posty::ZmianaDokumentu);
    PowiadomModuly(1130);
}

void TMainForm::A_RaportOtworzExecute()
{
    if (!MoznaWykonac("A_RaportOtworz"))
        return;
    TDialogPliku dialog;
    dialog.Folder = FolderDialogu();
    dialog.Filtr = kFiltrOtwierania;
    const std::optional<std::string> plik = dialogPliku_ ? dialogPliku_(dialog) : PokazDialogQt(dialog);
    if (!plik)
        return;
    OtworzPlik(*plik);
    // The folder is remembered for the next dialog even when the file turned out not to open.
    ZapamietajFolder(*plik);
}

void TMainForm::A_RaportZapiszExecute()
{
    if (!MoznaWykonac("A_RaportZapisz", true))
        return;
    TRaportCollectionItem* raport = AktualnyRaport();
    // A report without a file asks for one first, and cancelling that dialog leaves it unsaved and
    // still without a path.
    if (Przytnij(raport->GetSciezkaPliku()).empty()) {
        const std::optional<std::string> plik = DialogZapisuRaportu(*raport);
        if (!plik)
            return;
        raport->UstawSciezkePliku(*plik);
        ZapamietajFolder(*plik);
    }
    // Puts the tree's expanded state into the model before writing, as otherwise the file would
    // hold an older state.
    drzewo_->FR_ManagerWarstw()->ZapiszRozwiniecie();
    ZapiszRaport(*raport);
}

void TMainForm::A_RaportZapiszJakoExecute()
{
    if (!MoznaWykonac("A_RaportZapiszJako", true))
        return;
    TRaportCollectionItem* raport = AktualnyRaport();
    const std::optional<std::string> plik = DialogZapisuRaportu(*raport);
    if (!plik)
        return;
    // From here on the report is bound to the new file, and later saves go there.
    raport->UstawSciezkePliku(*plik);
    drzewo_->FR_ManagerWarstw()->ZapiszRozwiniecie();
    ZapiszRaport(*raport);
    ZapamietajFolder(*plik);
}

void TMainForm::A_RaportZapiszZDanymiExecute()
{
    if (!MoznaWykonac("A_RaportZapiszZDanymi", true))
        return;
    // The copy with its data asks for its own file name; the open report
    // stays as it is, bound to its own file.
    try {
        AktualnyRaport()->ZapiszZDanymi();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

// Closes the current report in a fixed order: save the file, save the layers' edits, take the
// layers out of the data window and the map, tell the modules, delete the report, then choose what
// is shown next.
void TMainForm::A_RaportZamknijExecute()
{
    if (!MoznaWykonac("A_RaportZamknij", true))
        return;
    TRaportCollectionItem* raport = AktualnyRaport();
    if (Przytnij(raport->GetSciezkaPliku()).empty()) {
        // Cancelling this dialog does not stop the closing. The path stays empty, and the save and
        // the recent list below are skipped.
        if (const std::optional<std::string> plik = DialogZapisuRaportu(*raport)) {
            raport->UstawSciezkePliku(*plik);
            ZapamietajFolder(*plik);
        }
    }
    drzewo_->FR_ManagerWarstw()->ZapiszRozwiniecie();
    if (!Przytnij(raport->GetSciezkaPliku()).empty())
        ZapiszRaport(*raport);
    DodajDoOstatnich(Przytnij(raport->GetSciezkaPliku()));
    // As at closing the program: a failed save of a layer leaves the report
    // open with its edits.
    if (!ZapiszZmianyWarstw(*raport))
        return;
    // The data window and the map let go of the layers while these still exist; UsunRaport below
    // ends the report.
    if (oknoDanych_)
        oknoDanych_->ZapomnijWarstwyRaportu(raport);
    managerMapy_->WyladujRaport(raport, false);
    raport->ZamknijPolaczenia();
    // Sent before the removal, while the modules can still reach the report.
    PowiadomModuly(1129);
    raporty_->UsunRaport(raport);
    // After the last report the start picture comes back and the tool windows go; otherwise the
    // first remaining report becomes current.
    if (raporty_->Count() == 0) {
        drzewo_->UstawAktualnyRaport(nullptr);
        managerMapy_->UstawWidocznoscMapy(false);
        viewer_->hide();
        obrazStartowy_->show();
        for (const char* nazwa : {"A_PokazMinimape", "A_PokazDrzewo", "A_PokazOknoDanych", "A_PokazLegende"})
            if (QAction* akcja = Akcja(nazwa); akcja && akcja->isChecked())
                akcja->setChecked(false);
        if (nawigator_)
            nawigator_->hide();
        drzewo_->hide();
    } else {
        drzewo_->UstawAktualnyRaport(raporty_->PobierzRaport(0));
        managerMapy_->PokazRaport(raporty_->PobierzRaport(0), raporty_.get());
        PowiadomModuly(1130);
    }
    // Posted after the new current report is set, so that the receivers do not ask for the one
    // removed.
    Wyslij(posty::ZmianaDokumentu);
    drzewo_->ZaznaczAktywnyRaport();
}

void TMainForm::A_RaportExportDoJPGExecute()
{
    if (!MoznaWykonac("A_RaportExportDoJPG", true))
        return;
    // A new dialog every time: each export starts from the settings and the
    // dialog's start values.
    TF_EksportDoObrazka eksport(*ustawienia_, this);
    managerMapy_->UstawTekstStatusu("Export do pliku jpg");
    eksport.OknoMapy = viewer_;
    eksport.exec();
}

void TMainForm::A_RaportDrukujExecute()
{
    if (!MoznaWykonac("A_RaportDrukuj", true))
        return;
    TRaportCollectionItem* raport = AktualnyRaport();
    // The titles are set before the dialog opens, so cancelling leaves the report's own. What the
    // user types goes to the viewer alone; the report's name and description stay as they are.
    viewer_->PrintTitle = raport->Nazwa;
    viewer_->PrintSubtitle = raport->Opis;
    TFDrukowanieUstawienia ustawienia(this);
    ustawienia.ETytul()->setText(QString::fromStdString(viewer_->PrintTitle));
    ustawienia.EOpis()->setText(QString::fromStdString(viewer_->PrintSubtitle));
    if (ustawienia.exec() == mrOk) {
        viewer_->PrintTitle = ustawienia.ETytul()->text().toStdString();
        viewer_->PrintSubtitle = ustawienia.EOpis()->text().toStdString();
    }
    // Cancelling the titles still previews, with the report's own.
    podgladWydruku_->Preview();
}

void TMainForm::A_DodajWarstweExecute()
{
    if (!MoznaWykonac("A_DodajWarstwe", true))
        return;
    try {
        DodajWarstweKreatorem(*AktualnyRaport(), OtoczenieKreatoraWarstwy());
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

// Needs a layer selected in the tree, so it asks MoznaWykonac without the report condition and
// tests the layer itself.
void TMainForm::A_EdytujWarstweExecute()
{
    TWarstwaCollectionItem* warstwa = drzewo_ ? drzewo_->AktualnaWarstwa() : nullptr;
    if (!MoznaWykonac("A_EdytujWarstwe") || !warstwa)
        return;
    try {
        EdytujWarstweKreatorem(*warstwa, OtoczenieKreatoraWarstwy());
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

void TMainForm::dxBarEdit_RaportNazwaChange(const QString& tekst)
{
    TRaportCollectionItem* raport = AktualnyRaport();
    // An unchanged name is neither stored nor posted.
    if (!raport || tekst.toStdString() == raport->Nazwa)
        return;
    raport->Nazwa = tekst.toStdString();
    Wyslij(posty::Nazwa);
}

void TMainForm::OdbierzKomunikat(std::uint8_t kod)
{
    // Codes above kkWyborSpozaMapy are not for this window, and before the tree exists there is no
    // context to refresh.
    if (kod > kkWyborSpozaMapy || !drzewo_)
        return;
    // Each kind of post refreshes as much as it can have changed. The report's name below is
    // brought up to date for every code that gets this far.
    switch (kod) {
    case kkDokumentZmieniony:
    case kkWyborWDrzewie: OdswiezKontekstZDrzewa(); break;
    case kkUstawienieZmienione: OdswiezKontekst(); break;
    case kkStanMapy:
    case kkWyborSpozaMapy: OdswiezKontekstMapy(); break;
    }
    if (RibbonItem* nazwa = ribbon_->FindItem("dxBarEdit_RaportNazwa"); nazwa && nazwa->LineEdit()) {
        TRaportCollectionItem* raport = AktualnyRaport();
        const QString tekst = raport ? QString::fromStdString(raport->Nazwa) : QString();
        // Written just when it differs, because setText would move the cursor to the end while the
        // user is typing the name.
        if (nazwa->LineEdit()->text() != tekst)
            nazwa->LineEdit()->setText(tekst);
    }
}

// ------------------------------------------------------------------ closing

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Once closing has been agreed to, a further close event is accepted without asking the
    // questions again.
    if (zamykanie_) {
        event->accept();
        return;
    }
    if (!FormClose()) {
        event->ignore();
        return;
    }
    // Set before the other windows are closed, since closing them can bring another close event to
    // this one.
    zamykanie_ = true;
    // Every other window of the program closes with the main one.
    for (QWidget* okno : QApplication::topLevelWidgets())
        if (okno != this && okno->isVisible())
            okno->close();
    event->accept();
}

// Stops at the first layer that answers false, and the caller must then keep the report open.
// Layers already handled keep what was saved.
bool TMainForm::ZapiszZmianyWarstw(TRaportCollectionItem& raport)
{
    TWarstwaCollection& warstwy = *raport.GetWarstwy();
    for (int i = 0; i < warstwy.Count(); ++i)
        if (!warstwy.PobierzWarstwe(i)->ZapiszZmianyPoPytaniu())
            return false;
    return true;
}

// Works in passes: name the unnamed reports, save the layers' edits, then unload and write
// everything. The first two can still answer false and keep the program open; the last one does
// not ask any more.
bool TMainForm::FormClose()
{
    if (raporty_->Count() == 0)
        return true;
    // Unnamed reports are named first, before anything is taken off the
    // maps, so that cancelling the close leaves everything as it was.
    for (int i = 0; i < raporty_->Count(); ++i) {
        TRaportCollectionItem* raport = raporty_->PobierzRaport(i);
        // Cancelling the file dialog leads to the question. "Zapisz" goes round to the dialog
        // again, "Nie zapisuj" leaves the report without a path, and "Anuluj" gives up the
        // closing.
        while (Przytnij(raport->GetSciezkaPliku()).empty()) {
            if (const std::optional<std::string> plik = DialogZapisuRaportu(*raport)) {
                raport->UstawSciezkePliku(*plik);
                ZapamietajFolder(*plik);
                break;
            }
            const TDecyzjaNienazwanego decyzja =
                pytanieONienazwany_ ? pytanieONienazwany_(raport->Nazwa) : ZapytajONienazwany(raport->Nazwa);
            if (decyzja == TDecyzjaNienazwanego::Anuluj)
                return false;
            if (decyzja == TDecyzjaNienazwanego::Porzuc)
                break;
        }
    }
    // A save that fails keeps the program open with the edits pending: the
    // user may mend the cause and save again, or decline.
    for (int i = 0; i < raporty_->Count(); ++i)
        if (!ZapiszZmianyWarstw(*raporty_->PobierzRaport(i)))
            return false;
    // Done once, after the last chance to cancel and before the reports are written, so that the
    // expanded state gets into their files.
    if (drzewo_)
        drzewo_->FR_ManagerWarstw()->ZapiszRozwiniecie();
    for (int i = 0; i < raporty_->Count(); ++i) {
        TRaportCollectionItem* raport = raporty_->PobierzRaport(i);
        if (oknoDanych_)
            oknoDanych_->ZapomnijWarstwyRaportu(raport);
        if (managerMapy_)
            managerMapy_->WyladujRaport(raport, false);
        const std::string sciezka = Przytnij(raport->GetSciezkaPliku());
        // A report left unnamed by choice has been taken off the map, but it is neither written
        // nor listed as recent.
        if (sciezka.empty())
            continue;
        // In viewer mode the file stays as it was, though it still joins the recent list.
        if (!trybPodgladu_)
            ZapiszRaport(*raport);
        DodajDoOstatnich(sciezka);
    }
    return true;
}
