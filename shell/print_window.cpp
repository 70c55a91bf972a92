/*
 * Lays a print template out as a document, shows it in a text browser and prints it or exports it
 * to HTML. A ribbon edits the page's objects in obiekty_: a handler changes them, calls Renderuj
 * to lay the whole page out again and, where the ribbon's state depends on the change,
 * OdswiezWstazke. aktualizacja_ is set while code fills the ribbon, so that those changes do not
 * come back as the user's edits. UstawSzablon loads the template before the window is shown;
 * FormShow then fills the pick lists and lays out the first page. FormClose puts the map's view
 * back and drops what was borrowed for the showing.
 */
#include "shell/print_window.h"

#include "mapview/map_manager.h"
#include "model/base/file_routines.h"
#include "model/base/log.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "platform/file_io.h"
#include "platform/scope_guard.h"
#include "printing/html_export.h"
#include "printing/html_export_dialog.h"
#include "printing/print_markers.h"
#include "printing/print_pictures.h"
#include "shell/colour_picker.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "vector/layer_vector.h"
#include "viewer/print_page.h"
#include "viewer/viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace kontrolki;

// Only the sizes on offer: ZmianaRozmiaru takes whole numbers from 0 to 1000.
const QStringList kRozmiary = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24"};
// The position is the bit number of the style, and the text is also the end of the button's name.
// "Kursywa" at 1 stands for bit value 2, so a new order would change what the buttons set.
const char* const kStyle[] = {"Pogrubienie", "Kursywa", "Podkreslenie"};
// The position plus one is the alignment's value: "WyrLewo" is 1 and "WyrCalosc" is 4.
const char* const kWyrownania[] = {"WyrLewo", "WyrSrodek", "WyrPrawo", "WyrCalosc"};

// The Tekst, Kolor and Zaladuj* helpers are given item names as bytes, while composed names are
// QStrings.
QByteArray N(const QString& s) { return s.toUtf8(); }

// The frame styles the data tab's gallery offers, in the order of their
// values: the item's index is the style it sets.
const char* const kStyleRamki[] = {"ciągła", "kreskowana", "kropkowana", "podwójna"};

// A table's frame in the style, as the printed page draws it: one line for
// the plain styles, two thin ones for the double frame.
QIcon ObrazStyluRamki(int styl)
{
    constexpr int kBok = 32;
    QPixmap obraz(kBok, kBok);
    obraz.fill(Qt::white);
    QPainter p(&obraz);
    // Indexed by the style, so styl must be 0 to 3. The double frame uses a solid pen of width 1
    // and is drawn as two rectangles.
    const Qt::PenStyle linie[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::SolidLine};
    QPen pioro(Qt::black, styl == 3 ? 1 : 2, linie[styl]);
    pioro.setCapStyle(Qt::FlatCap);
    p.setPen(pioro);
    p.drawRect(QRectF(5, 5, kBok - 10, kBok - 10));
    // The outer frame spans 5 to 27 and this one 8 to 24, which leaves a visible gap between the
    // two thin lines.
    if (styl == 3)
        p.drawRect(QRectF(8, 8, kBok - 16, kBok - 16));
    // Painting is finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(obraz);
}

// The progress window's picture for laying out, printing and exporting.
constexpr int kPostepWydruku = 2; // drawing, looping
constexpr const char* kPrzerwanoDrukowanie = "Przerwano drukowanie na życzenie użytkownika.";

// Sets and restores a flag on every way out.
class TFlaga {
public:
    // The old value is read before the flag is set. A guard made while the flag is already true
    // therefore leaves it true for the outer guard.
    explicit TFlaga(bool& flaga) : flaga_(flaga), poprzednia_(flaga) { flaga_ = true; }
    ~TFlaga() { flaga_ = poprzednia_; }
    TFlaga(const TFlaga&) = delete;
    TFlaga& operator=(const TFlaga&) = delete;

private:
    // A reference, so the flag has to outlive the guard.
    bool& flaga_;
    bool poprzednia_;
};

// Turns a check list's states, one character per row, into the positions of the ticked rows:
// "0101" gives 1 and 3. An empty text gives an empty list.
std::vector<int> IndeksyZaznaczonych(const QString& wartosc)
{
    std::vector<int> wynik;
    for (int i = 0; i < wartosc.size(); ++i)
        if (wartosc[i] == '1')
            wynik.push_back(i);
    return wynik;
}

// A style bit set or cleared.
TStylTekstuWydruku ZBitem(TStylTekstuWydruku styl, int element, bool ustaw)
{
    // Works on the one bit and leaves the others alone: style 5 with element 1 set becomes 7, and
    // with element 0 cleared becomes 4.
    const TStylTekstuWydruku bit = static_cast<TStylTekstuWydruku>(1 << element);
    return ustaw ? static_cast<TStylTekstuWydruku>(styl | bit) : static_cast<TStylTekstuWydruku>(styl & ~bit);
}

} // namespace

// ------------------------------------------------------------------ creation

TF_Wydruk::TF_Wydruk(QWidget* parent)
    : TGF_Form(parent), wstazka_(new Ribbon(this)), przegladarka_(new QTextBrowser(this)),
      aDrukuj_(new QAction("Drukuj", this)), aOpcje_(new QAction("Opcje drukowania", this)),
      aEksport_(new QAction("Eksport do HTML", this)), aZamknij_(new QAction("Zamknij", this)),
      aPlus_(new QAction("Powiększenie", this)), aMinus_(new QAction("Zmniejszenie", this)),
      aFull_(new QAction("1:1", this))
{
    setObjectName("F_Wydruk");
    setWindowTitle("Wydruk");
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(false);
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(wstazka_);
    uklad->addWidget(przegladarka_, 1);
    przegladarka_->setObjectName("HTMLViewer");
    przegladarka_->setReadOnly(true);
    // The page is a preview: a click on a link must not make the browser load something else in
    // its place.
    przegladarka_->setOpenLinks(false);
    przegladarka_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The object names have to be set before ZbudujWstazke, which uses them as the names of the
    // ribbon items.
    aDrukuj_->setObjectName("A_Drukuj");
    aDrukuj_->setToolTip("Uruchamia proces drukowania.");
    aOpcje_->setObjectName("A_OpcjeDrukowania");
    aEksport_->setObjectName("A_EksportHTML");
    aZamknij_->setObjectName("A_Zamknij");
    aPlus_->setObjectName("A_PowiekszPlus");
    aMinus_->setObjectName("A_PowiekszMinus");
    aFull_->setObjectName("A_PowiekszFull");
    connect(aDrukuj_, &QAction::triggered, this, &TF_Wydruk::A_DrukujExecute);
    connect(aOpcje_, &QAction::triggered, this, &TF_Wydruk::A_OpcjeDrukowaniaExecute);
    connect(aEksport_, &QAction::triggered, this, &TF_Wydruk::A_EksportHTMLExecute);
    connect(aZamknij_, &QAction::triggered, this, &TF_Wydruk::A_ZamknijExecute);
    connect(aPlus_, &QAction::triggered, this, &TF_Wydruk::A_PowiekszPlusExecute);
    connect(aMinus_, &QAction::triggered, this, &TF_Wydruk::A_PowiekszMinusExecute);
    connect(aFull_, &QAction::triggered, this, &TF_Wydruk::A_PowiekszFullExecute);
    // The order matters: PolaczWstazke finds by name the items that ZbudujWstazke has just made.
    ZbudujWstazke();
    PolaczWstazke();
    // The page asks for its map pictures through this function, which draws with the settings
    // PrzygotujRender put in render_. A null result means there is no picture; its reason, if
    // there is one, joins the page's problems, which Renderuj reports at the end.
    strona_.ObrazMapy = [this](TMapaWydruk& slot) -> const QByteArray* {
        const QByteArray* obraz = ObrazMapy(render_, slot);
        if (!obraz && !render_.Blad.empty())
            strona_.Problemy().Dodaj(render_.Blad);
        return obraz;
    };
    // A failure is shown and not passed on, so the window object still comes into being, but with
    // utworzone_ false.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

TF_Wydruk::~TF_Wydruk() = default;

void TF_Wydruk::FormCreate()
{
    // Stays false until the last line, so that any exception on the way leaves the window marked
    // as not created.
    utworzone_ = false;
    aktualizacja_ = false;
    katalogSzablonow_ = ::KatalogSzablonow();
    // The user's own templates may stand in for a program shipped without.
    const std::string wlasne = KatalogSzablonowUzytkownika();
    // It is an error only when neither folder exists. An empty own folder is ruled out first,
    // because QDir takes an empty path for the current directory, which would pass as existing.
    if (!QDir(QString::fromStdString(katalogSzablonow_)).exists() &&
        (wlasne.empty() || !QDir(QString::fromStdString(wlasne)).exists()))
        throw Exception("Brak folderu z szablonami wydruku: " + katalogSzablonow_ + ".");
    katalogTymczasowy_ = KatalogTymczasowyWydruku();
    // The rendered pictures live in the run's private temporary folder,
    // never in the program's (read-only) folder.
    QDir temp(QString::fromStdString(katalogTymczasowy_));
    // mkdir makes only the last folder of the path, so the parent must already exist.
    if (!temp.exists() && !QDir().mkdir(temp.path()))
        throw Exception("Nie można utworzyć folderu: " + katalogTymczasowy_ + ".");
    render_.Katalog = katalogTymczasowy_;
    utworzone_ = true;
}

// Checks on every call that the template's file exists, but reads it only when the name differs
// from the one loaded. Either failure clears utworzone_ and throws, and the caller then decides
// what becomes of the window.
void TF_Wydruk::UstawSzablon(const std::string& nazwa)
{
    const std::string sciezka = SciezkaSzablonu(nazwa);
    if (!QFile::exists(QString::fromStdString(sciezka))) {
        utworzone_ = false;
        throw Exception("Brak szablonu wydruku: " + sciezka + ".");
    }
    if (nazwa != szablon_) {
        std::string tekst, powod;
        if (!CzytajSzablon(sciezka, tekst, powod)) {
            utworzone_ = false;
            throw Exception("Brak szablonu wydruku: " + sciezka + ". " + powod);
        }
        // Replaced only after a successful read, so a failed one leaves the former text in place.
        trescSzablonu_ = std::move(tekst);
        ++odczytySzablonu_;
    }
    // Set last: a template that could not be read is not remembered as loaded, and the next call
    // with its name tries the file again.
    szablon_ = nazwa;
}

// Null before the first finished layout and after FormClose. The window keeps ownership, and each
// finished layout replaces the document, so the pointer must not be kept.
QTextDocument* TF_Wydruk::Dokument() const { return dokument_.get(); }

// ------------------------------------------------------------------ ribbon

void TF_Wydruk::ZbudujWstazke()
{
    // Creates the tabs, groups and items. Their names are a contract: PolaczWstazke,
    // OdswiezWstazke and the handlers compose the same texts to find the items again, so a name
    // changed here has to change there too.
    wstazka_->setObjectName("dxRibbon1");
    auto przycisk = [](RibbonGroup* g, QAction* a) {
        g->AddItem(RibbonItemKind::LargeButton, a->objectName(), a->text(), a);
    };
    // The font controls of a text object: name, size, colour, the three
    // style buttons and the four alignment buttons.
    auto czcionka = [this](RibbonGroup* g, const QString& p) {
        // The names are built around the object's key p: "Tytul" gives
        // "dxBarFontNameCombo_TytulCzcionka", and the size, colour and button names follow the
        // same pattern.
        RibbonItem* nazwa = g->AddItem(RibbonItemKind::Combo, "dxBarFontNameCombo_" + p + "Czcionka", "Czcionka: ");
        nazwa->ComboBox()->addItems(QFontDatabase::families());
        RibbonItem* rozmiar = g->AddItem(RibbonItemKind::Combo, "dxBarCombo_" + p + "Rozmiar", "Rozmiar: ");
        rozmiar->ComboBox()->addItems(kRozmiary);
        g->AddItem(RibbonItemKind::ColorCombo, "dxBarColorCombo_" + p + "Kolor", "Kolor: ");
        for (const char* s : kStyle) {
            auto* a = new QAction(s, this);
            a->setObjectName("dxBarButton_" + p + s);
            a->setCheckable(true);
            g->AddItem(RibbonItemKind::SmallButton, a->objectName(), s, a);
        }
        for (const char* s : kWyrownania) {
            // The four buttons are checkable but not tied into an exclusive group; OdswiezWstazke
            // is what leaves only the current alignment pressed.
            auto* a = new QAction(s, this);
            a->setObjectName("dxBarButton_" + p + s);
            a->setCheckable(true);
            g->AddItem(RibbonItemKind::SmallButton, a->objectName(), s, a);
        }
    };
    RibbonGroup* g = wstazka_->AddTab("dxRibbon1Tab_Strona", "Strona")->AddGroup("dxBarGroup_Strona", "Strona");
    for (QAction* a : {aDrukuj_, aOpcje_, aEksport_, aZamknij_})
        przycisk(g, a);

    g = wstazka_->AddTab("dxRibbon1Tab_Tytul", "Tytuł")->AddGroup("dxBarGroup_Tytul", "Tytuł");
    g->AddItem(RibbonItemKind::Edit, "dxBarEdit_Tytul", "Tytuł: ");
    czcionka(g, "Tytul");

    // The page number keeps its marker's settings: its tab is never shown.
    wstazka_->AddTab("dxRibbon1Tab_NumerStrony", "Numer strony")->AddGroup("dxBarGroup_NumerStrony", "Numer strony");

    RibbonTab* mapy = wstazka_->AddTab("dxRibbon1Tab_Mapy", "Mapy");
    g = mapy->AddGroup("dxBarGroup_Powiekszenie", "Powiększenie");
    for (QAction* a : {aPlus_, aMinus_, aFull_})
        przycisk(g, a);
    // Made without items, and OdswiezWstazke keeps it hidden, as it does the legend's frame group.
    mapy->AddGroup("dxBarGroup_Obramowanie", "Obramowanie");

    RibbonTab* opis = wstazka_->AddTab("dxRibbon1Tab_OpisMap", "Opis map");
    g = opis->AddGroup("dxBarGroup_OpisMap", "Opis map");
    g->AddItem(RibbonItemKind::Edit, "dxBarEdit_OpisTekst", "Opis: ");
    czcionka(g, "Opis");
    g->AddItem(RibbonItemKind::Edit, "dxBarEdit_OpisSeparator", "Separator: ");
    opis->AddGroup("dxBarGroup_PolaWarstwy", "Pola warstwy")
        ->AddItem(RibbonItemKind::CheckList, "cxBarEditItem_PolaWarstwy", "Pola: ");

    RibbonTab* legenda = wstazka_->AddTab("dxRibbon1Tab_Legenda", "Legenda");
    g = legenda->AddGroup("dxBarGroup_Legenda", "Legenda");
    // The list is filled by WypelnijLegendy at each showing, as the field lists are by
    // WypelnijPola and WypelnijDane.
    g->AddItem(RibbonItemKind::CheckList, "cxBarEditItem_Legenda_Warstwy", "Warstwy: ");
    g->AddItem(RibbonItemKind::Check, "cxBarEditItem_Legenda_NazwaWarstwy", "Nazwa warstwy");
    g->AddItem(RibbonItemKind::Check, "cxBarEditItem_Legenda_NazwaPola", "Nazwa pola");
    legenda->AddGroup("dxBarGroup_LegendaRamka", "Ramka");
    g = legenda->AddGroup("dxBarGroup_LegendaNaglowek", "Nagłówek");
    g->AddItem(RibbonItemKind::Edit, "dxBarEdit_LegendaTekst", "Opis: ");
    czcionka(g, "Legenda");
    czcionka(legenda->AddGroup("dxBarGroup_LegendaOpis", "Opis legendy"), "LegendaOpis");

    RibbonTab* dane = wstazka_->AddTab("dxRibbon1Tab_Dane", "Dane");
    dane->AddGroup("dxBarGroup_Dane", "Dane")
        ->AddItem(RibbonItemKind::CheckList, "cxBarEditItem_Dane_PolaWarstwy", "Pola: ");
    g = dane->AddGroup("dxBarGroup_DaneRamka", "Ramka tabeli");
    RibbonItem* grubosc = g->AddItem(RibbonItemKind::Spin, "dxBarSpinEdit_DaneRamka_Rozmiar", "Rozmiar: ");
    grubosc->SpinBox()->setRange(0, 20);
    g->AddItem(RibbonItemKind::ColorCombo, "dxBarColorCombo_DaneRamka_Kolor", "Kolor: ");
    RibbonGallery* style =
        g->AddItem(RibbonItemKind::Gallery, "dxRibbonGalleryItem_DaneRamka_Styl", "Styl")->GalleryPanel();
    const int grupa = style->AddGroup("Styl", false);
    for (int i = 0; i < 4; ++i)
        style->AddItem(grupa, kStyleRamki[i], ObrazStyluRamki(i), i);
    g = dane->AddGroup("dxBarGroup_DaneNaglowek", "Nagłówek tabeli");
    // This name has an underscore before "TloKolor" and so falls outside the pattern czcionka
    // uses. That is why ZmianaKoloru treats the key "DaneNaglowekTlo" separately.
    g->AddItem(RibbonItemKind::ColorCombo, "dxBarColorCombo_DaneNaglowek_TloKolor", "Tło: ");
    czcionka(g, "DaneNaglowek");
}

// Null when no item has the name.
RibbonColorButton* TF_Wydruk::KolorCombo(const char* nazwa)
{
    RibbonItem* i = wstazka_->FindItem(nazwa);
    return i ? i->ColorButton() : nullptr;
}

void TF_Wydruk::KolorRozwiniety(RibbonColorButton* combo)
{
    // The shared colour panel: made once, it serves this window's combo.
    if (!panelKoloru_)
        panelKoloru_ = new TP_WyborKoloru(this);
    // The flags are passed again because setParent without them would reset the panel's window
    // flags.
    panelKoloru_->setParent(this, panelKoloru_->windowFlags());
    panelKoloru_->SetColorCombo(nullptr);
    // The panel starts from the combo's own colour, because on closing the CloseUp handler copies
    // back whatever colour the panel holds, picked or not.
    panelKoloru_->SetWybranyKolor(combo->Color());
}

// Connects the controls to the handlers. Signals such as toggled, valueChanged and
// currentTextChanged are also sent when code changes the control, so the handlers they reach test
// aktualizacja_ first.
void TF_Wydruk::PolaczWstazke()
{
    auto element = [this](const QString& n) { return wstazka_->FindItem(n); };
    // editingFinished comes on Enter and again when the field loses focus, so ZmianaTekstu
    // compares the text before it lays the page out.
    for (const char* nazwa :
         {"dxBarEdit_Tytul", "dxBarEdit_OpisTekst", "dxBarEdit_OpisSeparator", "dxBarEdit_LegendaTekst"})
        connect(element(nazwa)->LineEdit(), &QLineEdit::editingFinished, this, [this, nazwa] { ZmianaTekstu(nazwa); });
    for (const QString p : {"Tytul", "Opis", "Legenda", "LegendaOpis", "DaneNaglowek"}) {
        connect(element("dxBarFontNameCombo_" + p + "Czcionka")->ComboBox(), &QComboBox::currentTextChanged, this,
                [this, p] { ZmianaCzcionki(p); });
        connect(element("dxBarCombo_" + p + "Rozmiar")->ComboBox(), &QComboBox::currentTextChanged, this,
                [this, p] { ZmianaRozmiaru(p); });
        // triggered is sent for the user's click but not for setChecked, so loading the buttons in
        // OdswiezWstazke does not change the style. The index i is the style's bit number.
        for (int i = 0; i < 3; ++i)
            connect(element("dxBarButton_" + p + kStyle[i])->Action(), &QAction::triggered, this,
                    [this, p, i](bool wcisniety) { ZmianaStylu(p, i, wcisniety); });
        for (int i = 0; i < 4; ++i)
            connect(element("dxBarButton_" + p + kWyrownania[i])->Action(), &QAction::triggered, this,
                    [this, p, i] { ZmianaWyrownania(p, i + 1); });
    }
    // Pairs each colour combo with the key its handler gets. The pairs are written out because the
    // last two names do not follow the pattern of the font controls.
    const std::pair<const char*, QString> kolory[] = {
        {"dxBarColorCombo_TytulKolor", "Tytul"},
        {"dxBarColorCombo_OpisKolor", "Opis"},
        {"dxBarColorCombo_LegendaKolor", "Legenda"},
        {"dxBarColorCombo_LegendaOpisKolor", "LegendaOpis"},
        {"dxBarColorCombo_DaneNaglowekKolor", "DaneNaglowek"},
        {"dxBarColorCombo_DaneNaglowek_TloKolor", "DaneNaglowekTlo"},
        {"dxBarColorCombo_DaneRamka_Kolor", "DaneRamka"},
    };
    for (const auto& kolor : kolory) {
        RibbonColorButton* combo = KolorCombo(kolor.first);
        const auto& p = kolor.second;
        // A function and not a pointer, because the panel does not exist yet: KolorRozwiniety
        // makes it when a combo first drops down.
        combo->SetDropDownWindow([this] { return static_cast<QWidget*>(panelKoloru_.data()); });
        connect(combo, &DropDownWindowButton::DropDown, this, [this, combo] { KolorRozwiniety(combo); });
        // The key is copied into the handler, since the array it comes from ends with this method.
        // The frame's colour goes to ZmianaRamkiDanych, the other keys to ZmianaKoloru, which
        // reads the combo itself.
        connect(combo, &DropDownWindowButton::CloseUp, this, [this, combo, p = p] {
            if (panelKoloru_)
                combo->SetColor(panelKoloru_->WybranyKolor());
            if (p == "DaneRamka")
                ZmianaRamkiDanych(1, combo->Color());
            else
                ZmianaKoloru(p);
        });
    }
    // The check lists act when they close and not at each tick, so choosing five fields costs one
    // layout and not five.
    connect(element("cxBarEditItem_PolaWarstwy"), &RibbonItem::Closing, this, &TF_Wydruk::ZamknieciePolOpisu);
    connect(element("cxBarEditItem_Legenda_Warstwy"), &RibbonItem::Closing, this, &TF_Wydruk::ZamkniecieLegend);
    connect(element("cxBarEditItem_Dane_PolaWarstwy"), &RibbonItem::Closing, this, &TF_Wydruk::ZamknieciePolDanych);
    for (const char* nazwa : {"cxBarEditItem_Legenda_NazwaWarstwy", "cxBarEditItem_Legenda_NazwaPola"})
        connect(element(nazwa)->CheckBox(), &QCheckBox::toggled, this, &TF_Wydruk::ZmianaNazwLegendy);
    connect(element("dxBarSpinEdit_DaneRamka_Rozmiar")->SpinBox(), &QDoubleSpinBox::valueChanged, this,
            [this](double w) { ZmianaRamkiDanych(0, w); });
    RibbonItem* style = element("dxRibbonGalleryItem_DaneRamka_Styl");
    // The index in the gallery is passed on as the frame style's number.
    connect(style->GalleryPanel(), &RibbonGallery::ItemClicked, this, [this, style](int grupa, int indeks) {
        ZmianaRamkiDanych(2, indeks);
        // The gallery's button shows the style chosen last.
        if (QToolButton* przycisk = style->Button())
            przycisk->setIcon(style->GalleryPanel()->ItemButton(grupa, indeks)->icon());
    });
}

// Each command's handler asks this first, so that a direct call obeys the same state as a click on
// the ribbon.
bool TF_Wydruk::Aktywna(QAction* akcja) { return akcja->isEnabled() && akcja->isVisible(); }

// ------------------------------------------------------------------ showing

void TF_Wydruk::FormShow()
{
    TGF_Form::FormShow();
    const TZmianaKursora klepsydra;
    try {
        wstazka_->SetActiveTab(wstazka_->FindTab("dxRibbon1Tab_Strona"));
        // The page's objects get the report and layer before anything is filled or laid out.
        obiekty_.Raport = Raport;
        obiekty_.Warstwa = Warstwa;
        // The view is taken before any zooming, for FormClose to restore. Zero means there was no
        // map window, and FormClose then restores nothing.
        zapamietanePowiekszenie_ = OknoMapy ? OknoMapy->Zoom() : 0;
        widok_ = OknoMapy ? OknoMapy->View() : TGIS_ViewerView{};
        // The lists are filled before the layout, because PrzygotujRender reads their ticks. The
        // ribbon is refreshed after it, because its tabs depend on which objects the page has.
        WypelnijPola();
        WypelnijLegendy();
        WypelnijDane();
        Renderuj();
        OdswiezWstazke();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

void TF_Wydruk::WypelnijPola()
{
    const TFlaga aktualizacja(aktualizacja_);
    RibbonItem* pola = wstazka_->FindItem("cxBarEditItem_PolaWarstwy");
    // Emptied before the early return: without selected objects or a data source the list stays
    // empty, and OdswiezWstazke hides its group.
    pola->SetCheckItems({}, {});
    wstazka_->FindItem("dxBarEdit_OpisSeparator")->LineEdit()->setText(" ");
    if (!Warstwa || !Zaznaczone || Zaznaczone->GetCount() == 0 || !Warstwa->GetZrodloDanych())
        return;
    QStringList teksty;
    TPoleZrodlaDanychCollection* p = Warstwa->GetZrodloDanych()->GetPola();
    for (int i = 0; i < p->Count(); ++i)
        teksty << QString::fromStdString(p->PobierzPole(i)->GetAlias());
    // Nothing is ticked at first: three fields give "000".
    pola->SetCheckItems(teksty, QString(teksty.size(), '0'));
}

// Offers the active layers that have a legend to draw, from the last layer to the first, with only
// the current layer ticked. Both name boxes go back to ticked at each showing.
void TF_Wydruk::WypelnijLegendy()
{
    const TFlaga aktualizacja(aktualizacja_);
    RibbonItem* legendy = wstazka_->FindItem("cxBarEditItem_Legenda_Warstwy");
    obiekty_.WarstwyLegendy.clear();
    ZaladujZaznaczenie(*wstazka_, "cxBarEditItem_Legenda_NazwaWarstwy", true);
    ZaladujZaznaczenie(*wstazka_, "cxBarEditItem_Legenda_NazwaPola", true);
    QStringList teksty;
    QString stany;
    if (Raport)
        for (int k = Raport->GetWarstwy()->Count() - 1; k >= 0; --k) {
            TWarstwaCollectionItem* w = Raport->GetWarstwy()->PobierzWarstwe(k);
            if (!w->GetAktywna())
                continue;
            // A height that cannot be worked out stays 0: the layer is logged and left out, and
            // the others are still listed.
            int wysokosc = 0;
            try {
                wysokosc = WysokoscLegendyWydruku(w);
            } catch (const std::exception& e) {
                ZapiszWLogu("legenda warstwy " + w->GetNazwa() + ": " + e.what());
            }
            if (wysokosc <= 0)
                continue;
            teksty << QString::fromStdString(w->GetNazwa());
            stany += w == Warstwa ? '1' : '0';
            // Kept in step with the list's rows, as row numbers are not layer numbers. With four
            // layers, of which number 2 is inactive and the rest have legends, the rows stand for
            // layers 3, 1 and 0.
            obiekty_.WarstwyLegendy.push_back(k);
        }
    legendy->SetCheckItems(teksty, stany);
}

void TF_Wydruk::WypelnijDane()
{
    const TFlaga aktualizacja(aktualizacja_);
    RibbonItem* pola = wstazka_->FindItem("cxBarEditItem_Dane_PolaWarstwy");
    QStringList teksty;
    if (Warstwa && Warstwa->GetZrodloDanych()) {
        TPoleZrodlaDanychCollection* p = Warstwa->GetZrodloDanych()->GetPola();
        for (int i = 0; i < p->Count(); ++i)
            teksty << QString::fromStdString(p->PobierzPole(i)->GetAlias());
    }
    // All fields are ticked at first: three fields give "111".
    pola->SetCheckItems(teksty, QString(teksty.size(), '1'));
    // Remembered so that ZamknieciePolDanych can tell a list closed without a change.
    polaDanych_ = pola->CheckStates().toStdString();
}

// ------------------------------------------------------------------ layout

void TF_Wydruk::PrzygotujRender()
{
    // Copies the window's inputs and the ribbon's choices into render_ and strona_. It has to run
    // before every layout or drawing of maps, since both read these copies and not the window.
    render_.Viewer = OknoMapy;
    // Without a layer the renderer gets null instead of a GIS layer.
    render_.Warstwa = Warstwa ? Warstwa->PobierzWarstweGIS() : nullptr;
    render_.WspolczynnikPowiekszenia = WspolczynnikPowiekszenia;
    render_.WymusMapy = wymusMapy_;
    render_.Katalog = katalogTymczasowy_;
    strona_.Zaznaczone = Zaznaczone;
    strona_.WybraneWarstwyLegendy = wstazka_->FindItem("cxBarEditItem_Legenda_Warstwy")->CheckStates().toStdString();
    strona_.WybranePolaDanych = wstazka_->FindItem("cxBarEditItem_Dane_PolaWarstwy")->CheckStates().toStdString();
    strona_.LegendaNazwyWarstw = Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaWarstwy");
    strona_.LegendaNazwyPol = Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaPola");
}

// Lays the page out from the template's text and the objects as they now stand. Returns false only
// when the user stopped it; other exceptions go to the caller, which has to expect them.
bool TF_Wydruk::Renderuj()
{
    const TZmianaKursora klepsydra;
    const TFlaga aktualizacja(aktualizacja_);
    TPostepWydruku postep(kPostepWydruku, ZwlokaPostepu);
    PrzygotujRender();
    // The objects describe the selection as they render.
    if (obiekty_.OpisyMap) {
        obiekty_.OpisyMap->Warstwa = Warstwa;
        obiekty_.OpisyMap->Zaznaczone = Zaznaczone;
    }
    // Built apart from the document on show, which is replaced only once the new one is complete.
    auto dokument = std::make_unique<TDokumentWydruku>(strona_);
    dokument->setDefaultFont(QFont("Verdana"));
    // A QTextDocument has a margin of its own by default, which would be added to the page's.
    dokument->setDocumentMargin(0);
    TRozwinietaStrona s;
    try {
        // A page refused is nothing to print or export either.
        s = strona_.RozwinIUloz(trescSzablonu_, szablon_, *dokument);
        // The map pictures in marker order, before the document asks for
        // them as it is laid out.
        strona_.PrzygotujObrazyMap();
    } catch (const EPrzerwanoWydruk&) {
        // The page shown before stays, and what it prints; what the stopped
        // layout found is not reported.
        strona_.Problemy().Wyczysc();
        return false;
    }
    // The expanded text is kept because printing and export both work from it and not from the
    // document on show.
    tekstStrony_ = std::move(s.Tekst);
    niepelna_ = std::move(s.Niepelna);
    nieulozona_ = !dokument->Odmowa().empty();
    // When the document refuses the page, its text is dropped and the refusal becomes the reason
    // that OdmowNieulozonej shows before a print or an export.
    if (nieulozona_) {
        tekstStrony_.clear();
        niepelna_ = dokument->Odmowa();
    }
    // The browser is given the new document before the assignment below destroys the old one, so
    // it does not point at a deleted document.
    przegladarka_->setDocument(dokument.get());
    dokument_ = std::move(dokument);
    // Reported last, when the page they concern is already on show.
    strona_.ZglosProblemy();
    return true;
}

// ------------------------------------------------------------------ refresh

void TF_Wydruk::OdswiezWstazke()
{
    // Sets the ribbon from the objects: which tabs and groups show, which controls are enabled and
    // what they hold. The lock covers the whole pass, and the flag keeps the loaded values from
    // being taken for edits.
    const Ribbon::RedrawLock blokada(*wstazka_);
    const TFlaga aktualizacja(aktualizacja_);
    auto tab = [this](const char* n, bool pokaz) { wstazka_->FindTab(n)->SetShown(pokaz); };
    auto grupa = [this](const char* n, bool pokaz) { wstazka_->FindGroup(n)->SetShown(pokaz); };
    // The action and the widget are switched together, because an item may have both. A name that
    // is not found is skipped.
    auto wlacz = [this](const QString& n, bool tak) {
        if (RibbonItem* i = wstazka_->FindItem(n)) {
            i->Action()->setEnabled(tak);
            if (i->Widget())
                i->Widget()->setEnabled(tak);
        }
    };
    // A text object's font controls loaded and enabled.
    auto zaladujCzcionke = [&](const QString& p, const TTekstWydruk* t, bool tak) {
        wlacz("dxBarFontNameCombo_" + p + "Czcionka", tak);
        wlacz("dxBarCombo_" + p + "Rozmiar", tak);
        wlacz("dxBarColorCombo_" + p + "Kolor", tak);
        for (const char* s : kStyle)
            wlacz("dxBarButton_" + p + s, tak);
        for (const char* s : kWyrownania)
            wlacz("dxBarButton_" + p + s, tak);
        // Without a text to read from, the controls are only enabled or disabled and keep what
        // they held.
        if (!t)
            return;
        ZaladujTekst(*wstazka_, N("dxBarFontNameCombo_" + p + "Czcionka"), QString::fromStdString(t->Czcionka()));
        ZaladujTekst(*wstazka_, N("dxBarCombo_" + p + "Rozmiar"), QString::number(t->Rozmiar()));
        ZaladujKolor(*wstazka_, N("dxBarColorCombo_" + p + "Kolor"), t->Kolor());
        for (int i = 0; i < 3; ++i) {
            QAction* a = wstazka_->FindItem("dxBarButton_" + p + kStyle[i])->Action();
            // Button i shows bit i: style 5 presses the first and third buttons and releases the
            // second.
            const bool wcisniety = (t->Styl() >> i) & 1;
            if (a->isChecked() != wcisniety)
                a->setChecked(wcisniety);
        }
        for (int i = 0; i < 4; ++i) {
            QAction* a = wstazka_->FindItem("dxBarButton_" + p + kWyrownania[i])->Action();
            // The values start at 1, so an alignment of 0 presses none of the four.
            const bool wcisniety = t->Wyrownanie() == i + 1;
            if (a->isChecked() != wcisniety)
                a->setChecked(wcisniety);
        }
    };

    tab("dxRibbon1Tab_Tytul", obiekty_.Tytul != nullptr);
    if (obiekty_.Tytul) {
        ZaladujTekst(*wstazka_, "dxBarEdit_Tytul", QString::fromStdString(obiekty_.Tytul->Tekst()));
        // An empty title has no letters to format, so its font controls are disabled until a text
        // is entered.
        zaladujCzcionke("Tytul", obiekty_.Tytul.get(), !Tekst(*wstazka_, "dxBarEdit_Tytul").isEmpty());
    }
    tab("dxRibbon1Tab_NumerStrony", false);

    tab("dxRibbon1Tab_Mapy", obiekty_.Mapy != nullptr);
    // A ratio of 1 is the full extent: there is nothing to shrink or to reset.
    aMinus_->setEnabled(WspolczynnikPowiekszenia > 1);
    aFull_->setEnabled(WspolczynnikPowiekszenia > 1);
    grupa("dxBarGroup_Obramowanie", false);

    tab("dxRibbon1Tab_OpisMap", obiekty_.OpisyMap != nullptr);
    RibbonItem* polaOpisu = wstazka_->FindItem("cxBarEditItem_PolaWarstwy");
    if (obiekty_.OpisyMap) {
        ZaladujTekst(*wstazka_, "dxBarEdit_OpisTekst", QString::fromStdString(obiekty_.OpisyMap->Opis()));
        // The first description stands for all of them in the font controls. With no descriptions
        // yet, the controls are only enabled or disabled.
        const TTekstWydruk* pierwszy = obiekty_.OpisyMap->Count() > 0 ? obiekty_.OpisyMap->Items(0) : nullptr;
        // A description may consist of field values alone, so either a text or one ticked field is
        // enough to enable its font controls.
        zaladujCzcionke("Opis", pierwszy,
                        !Tekst(*wstazka_, "dxBarEdit_OpisTekst").isEmpty() || polaOpisu->CheckStates().contains('1'));
    }
    grupa("dxBarGroup_PolaWarstwy", polaOpisu->CheckListWidget() && polaOpisu->CheckListWidget()->count() > 0);

    const QString legendy = wstazka_->FindItem("cxBarEditItem_Legenda_Warstwy")->CheckStates();
    // The list is empty when no active layer has a legend, and then the tab is hidden even if the
    // page has a place for legends.
    tab("dxRibbon1Tab_Legenda", obiekty_.Legendy != nullptr && !legendy.isEmpty());
    grupa("dxBarGroup_LegendaRamka", false);
    const bool pokazane = obiekty_.Legendy && legendy.contains('1');
    grupa("dxBarGroup_LegendaNaglowek", pokazane);
    grupa("dxBarGroup_LegendaOpis", pokazane);
    if (pokazane) {
        TTekstWydruk& naglowek = obiekty_.Legendy->Naglowek();
        ZaladujTekst(*wstazka_, "dxBarEdit_LegendaTekst", QString::fromStdString(naglowek.Tekst()));
        zaladujCzcionke("Legenda", &naglowek, !Tekst(*wstazka_, "dxBarEdit_LegendaTekst").isEmpty());
        // As with the map descriptions, the first legend stands for all.
        const TTekstWydruk* opis = obiekty_.Legendy->Count() > 0 ? &obiekty_.Legendy->Items(0)->OpisLegendy() : nullptr;
        zaladujCzcionke("LegendaOpis", opis,
                        Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaWarstwy") ||
                            Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaPola"));
    }

    tab("dxRibbon1Tab_Dane", obiekty_.Tabele != nullptr);
}

// ------------------------------------------------------------------ commands

void TF_Wydruk::ZmianaTekstu(const char* nazwa)
{
    // Finds the object by the edit's name and does nothing when the page lacks it or the text is
    // unchanged. Otherwise it lays the page out again.
    if (aktualizacja_)
        return;
    const std::string tekst = Tekst(*wstazka_, nazwa).toStdString();
    const std::string_view n(nazwa);
    if (n == "dxBarEdit_Tytul" && obiekty_.Tytul) {
        if (tekst == obiekty_.Tytul->Tekst())
            return;
        obiekty_.Tytul->SetTekst(tekst);
    } else if (n == "dxBarEdit_OpisTekst" && obiekty_.OpisyMap) {
        if (tekst == obiekty_.OpisyMap->Opis())
            return;
        obiekty_.OpisyMap->SetOpis(tekst);
    } else if (n == "dxBarEdit_OpisSeparator" && obiekty_.OpisyMap) {
        if (tekst == obiekty_.OpisyMap->Separator())
            return;
        obiekty_.OpisyMap->SetSeparator(tekst);
        // No refresh here: no control's state depends on the separator. The other texts do need
        // it, because an empty one disables its font controls.
        Renderuj();
        return;
    } else if (n == "dxBarEdit_LegendaTekst" && obiekty_.Legendy) {
        if (tekst == obiekty_.Legendy->Naglowek().Tekst())
            return;
        obiekty_.Legendy->Naglowek().SetTekst(tekst);
    } else {
        return;
    }
    Renderuj();
    OdswiezWstazke();
}

namespace {

// What a font control acts on: a single text, or every description of a
// collection through its Ustaw* operations.
template <typename F>
void NaTekstach(TObiektyWydruk& o, const QString& p, F&& f)
{
    // Calls f once for the title or the legend's heading, if the page has it, and not at all for
    // the other keys. The handlers deal with those themselves.
    if (p == "Tytul" && o.Tytul)
        f(*o.Tytul);
    else if (p == "Legenda" && o.Legendy)
        f(o.Legendy->Naglowek());
}

} // namespace

void TF_Wydruk::ZmianaCzcionki(const QString& p)
{
    // The pattern shared with the size and colour handlers: read the control, set the value where
    // it differs, and lay the page out only if something changed.
    if (aktualizacja_)
        return;
    const std::string w = Tekst(*wstazka_, N("dxBarFontNameCombo_" + p + "Czcionka")).toStdString();
    bool zmiana = false;
    NaTekstach(obiekty_, p, [&](TTekstWydruk& t) {
        zmiana = t.Czcionka() != w;
        t.SetCzcionka(w);
    });
    // Only the first description is compared, as it is the one the combo shows; the change then
    // goes to the whole collection.
    if (p == "Opis" && obiekty_.OpisyMap && obiekty_.OpisyMap->Count() > 0 &&
        obiekty_.OpisyMap->Items(0)->Czcionka() != w) {
        obiekty_.OpisyMap->UstawCzcionke(w);
        zmiana = true;
    } else if (p == "LegendaOpis" && obiekty_.Legendy && obiekty_.Legendy->Count() > 0 &&
               obiekty_.Legendy->Items(0)->OpisLegendy().Czcionka() != w) {
        obiekty_.Legendy->UstawCzcionke(w);
        zmiana = true;
    } else if (p == "DaneNaglowek" && obiekty_.Tabele) {
        // The tables are compared one by one, as their headings may differ; one changed table is
        // enough for a new layout.
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i)
            if (obiekty_.Tabele->Items(i)->StylNaglowka().Czcionka() != w) {
                obiekty_.Tabele->Items(i)->StylNaglowka().SetCzcionka(w);
                zmiana = true;
            }
    }
    if (zmiana)
        Renderuj();
}

void TF_Wydruk::ZmianaRozmiaru(const QString& p)
{
    if (aktualizacja_)
        return;
    bool liczba = false;
    // Text that is not a whole number, such as "12pt" or an empty field, is ignored, and so is a
    // number outside 0 to 1000. The page then keeps its size.
    const int w = Tekst(*wstazka_, N("dxBarCombo_" + p + "Rozmiar")).trimmed().toInt(&liczba);
    if (!liczba || w < 0 || w > 1000)
        return;
    bool zmiana = false;
    NaTekstach(obiekty_, p, [&](TTekstWydruk& t) {
        zmiana = t.Rozmiar() != w;
        t.SetRozmiar(w);
    });
    if (p == "Opis" && obiekty_.OpisyMap && obiekty_.OpisyMap->Count() > 0 &&
        obiekty_.OpisyMap->Items(0)->Rozmiar() != w) {
        obiekty_.OpisyMap->UstawRozmiar(w);
        zmiana = true;
    } else if (p == "LegendaOpis" && obiekty_.Legendy && obiekty_.Legendy->Count() > 0 &&
               obiekty_.Legendy->Items(0)->OpisLegendy().Rozmiar() != w) {
        obiekty_.Legendy->UstawRozmiar(w);
        zmiana = true;
    } else if (p == "DaneNaglowek" && obiekty_.Tabele) {
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i)
            if (obiekty_.Tabele->Items(i)->StylNaglowka().Rozmiar() != w) {
                obiekty_.Tabele->Items(i)->StylNaglowka().SetRozmiar(w);
                zmiana = true;
            }
    }
    if (zmiana)
        Renderuj();
}

void TF_Wydruk::ZmianaKoloru(const QString& p)
{
    if (aktualizacja_)
        return;
    // The heading row has two colours, so its background comes under a key of its own. NaTekstach
    // does not know that key; it matters only in the tables' branch below.
    const bool tlo = p == "DaneNaglowekTlo";
    const std::uint32_t w = tlo ? Kolor(*wstazka_, "dxBarColorCombo_DaneNaglowek_TloKolor")
                                : Kolor(*wstazka_, N("dxBarColorCombo_" + p + "Kolor"));
    bool zmiana = false;
    NaTekstach(obiekty_, p, [&](TTekstWydruk& t) {
        zmiana = t.Kolor() != w;
        t.SetKolor(w);
    });
    if (p == "Opis" && obiekty_.OpisyMap && obiekty_.OpisyMap->Count() > 0 &&
        obiekty_.OpisyMap->Items(0)->Kolor() != w) {
        obiekty_.OpisyMap->UstawKolor(w);
        zmiana = true;
    } else if (p == "LegendaOpis" && obiekty_.Legendy && obiekty_.Legendy->Count() > 0 &&
               obiekty_.Legendy->Items(0)->OpisLegendy().Kolor() != w) {
        obiekty_.Legendy->UstawKolor(w);
        zmiana = true;
    } else if ((p == "DaneNaglowek" || tlo) && obiekty_.Tabele) {
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i) {
            TWierszTab_StylWydruku& s = obiekty_.Tabele->Items(i)->StylNaglowka();
            // Compares and sets only the colour asked for, and skips tables that already have it.
            if ((tlo ? s.KolorTla() : s.Kolor()) == w)
                continue;
            tlo ? s.SetKolorTla(w) : s.SetKolor(w);
            zmiana = true;
        }
    }
    if (zmiana)
        Renderuj();
}

void TF_Wydruk::ZmianaStylu(const QString& p, int element, bool wcisniety)
{
    if (aktualizacja_)
        return;
    // Single texts and table headings take the button's new state, so the bit is set or cleared
    // and not flipped.
    NaTekstach(obiekty_, p, [&](TTekstWydruk& t) { t.SetStyl(ZBitem(t.Styl(), element, wcisniety)); });
    // Descriptions toggle each item's own bit, whatever the button shows.
    if (p == "Opis" && obiekty_.OpisyMap)
        obiekty_.OpisyMap->PrzelaczStyl(element);
    else if (p == "LegendaOpis" && obiekty_.Legendy)
        obiekty_.Legendy->PrzelaczStyl(element);
    else if (p == "DaneNaglowek" && obiekty_.Tabele)
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i) {
            TWierszTab_StylWydruku& s = obiekty_.Tabele->Items(i)->StylNaglowka();
            s.SetStyl(ZBitem(s.Styl(), element, wcisniety));
        }
    Renderuj();
}

void TF_Wydruk::ZmianaWyrownania(const QString& p, int wyrownanie)
{
    if (aktualizacja_)
        return;
    // Receives 1 to 4, the button's position plus one.
    const auto w = static_cast<TWyrownanieWydruku>(wyrownanie);
    NaTekstach(obiekty_, p, [&](TTekstWydruk& t) { t.SetWyrownanie(w); });
    if (p == "Opis" && obiekty_.OpisyMap)
        obiekty_.OpisyMap->UstawWyrownanie(w);
    else if (p == "LegendaOpis" && obiekty_.Legendy)
        obiekty_.Legendy->UstawWyrownanie(w);
    else if (p == "DaneNaglowek" && obiekty_.Tabele)
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i)
            obiekty_.Tabele->Items(i)->StylNaglowka().SetWyrownanieWiersza(w);
    Renderuj();
    // The refresh releases the button pressed before. It also presses again a button clicked while
    // already pressed, which the click itself had released.
    OdswiezWstazke();
}

void TF_Wydruk::ZamknieciePolOpisu()
{
    if (aktualizacja_ || !obiekty_.OpisyMap)
        return;
    // The fields, layer and selection are set before Przelicz, which works the descriptions out
    // anew from them.
    obiekty_.OpisyMap->Pola() = IndeksyZaznaczonych(wstazka_->FindItem("cxBarEditItem_PolaWarstwy")->CheckStates());
    obiekty_.OpisyMap->Warstwa = Warstwa;
    obiekty_.OpisyMap->Zaznaczone = Zaznaczone;
    obiekty_.OpisyMap->Przelicz();
    Renderuj();
    OdswiezWstazke();
}

void TF_Wydruk::ZamkniecieLegend()
{
    if (aktualizacja_ || !obiekty_.Legendy)
        return;
    const QString wartosc = wstazka_->FindItem("cxBarEditItem_Legenda_Warstwy")->CheckStates();
    // Legends are matched with the list's rows by position; a legend beyond the end of the list is
    // hidden. For "10", the first is shown and the second is not.
    for (int k = 0; k < obiekty_.Legendy->Count(); ++k)
        obiekty_.Legendy->Items(k)->Wyswietlana = k < wartosc.size() && wartosc[k] == '1';
    // The heading's HTML is made again after the legends' flags are set and before the page is
    // laid out.
    obiekty_.Legendy->Naglowek().GenerujHTML();
    Renderuj();
    OdswiezWstazke();
}

void TF_Wydruk::ZmianaNazwLegendy()
{
    if (aktualizacja_ || !obiekty_.Legendy)
        return;
    obiekty_.Legendy->SetPokazNazwyWarstw(Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaWarstwy"));
    obiekty_.Legendy->SetPokazNazwyPol(Zaznaczony(*wstazka_, "cxBarEditItem_Legenda_NazwaPola"));
    Renderuj();
    // The font controls of the legend's description are enabled while at least one of these boxes
    // is ticked, so the ribbon has to follow.
    OdswiezWstazke();
}

void TF_Wydruk::ZamknieciePolDanych()
{
    if (aktualizacja_)
        return;
    const QString wartosc = wstazka_->FindItem("cxBarEditItem_Dane_PolaWarstwy")->CheckStates();
    // Closing the list without a change costs no layout.
    if (wartosc.toStdString() == polaDanych_)
        return;
    if (obiekty_.Tabele)
        for (int i = 0; i < obiekty_.Tabele->Count(); ++i) {
            TDaneWydruk* t = obiekty_.Tabele->Items(i);
            // Every table gets the same fields, and its heading is brought up to date after they
            // are set, not before.
            t->WybranePola = IndeksyZaznaczonych(wartosc);
            t->PoZmianieNaglowka();
        }
    polaDanych_ = wartosc.toStdString();
    Renderuj();
}

void TF_Wydruk::ZmianaRamkiDanych(int co, double wartosc)
{
    // Here co chooses what changes: 0 the thickness, 1 the colour, 2 the line style. One double
    // carries all three, and it holds any 32-bit colour exactly.
    if (aktualizacja_ || !obiekty_.Tabele)
        return;
    // Every data table of the page, as the fields picker does.
    for (int i = 0; i < obiekty_.Tabele->Count(); ++i) {
        TDaneWydruk* t = obiekty_.Tabele->Items(i);
        const double obecna = co == 0 ? t->GruboscRamki() : co == 1 ? t->KolorRamki() : t->StylRamki();
        if (obecna == wartosc)
            continue;
        // Lifts the table's lock however this pass of the loop ends, including by an exception
        // from a setter.
        struct Odblokuj {
            TDaneWydruk* t;
            ~Odblokuj() { t->UstawBlokade(false); }
        } odblokuj{t};
        t->UstawBlokade(true);
        // The heading and both row styles have a frame of their own, so they take the same value
        // as the table below.
        for (TWierszTab_StylWydruku* s : {&t->StylNaglowka(), &t->StylLinii1(), &t->StylLinii2()}) {
            if (co == 0)
                s->SetGruboscRamki(static_cast<int>(wartosc));
            else if (co == 1)
                s->SetKolorRamki(static_cast<TKolorWydruku>(wartosc));
            else
                s->SetStylRamki(static_cast<TStylRamkiWydruku>(wartosc));
        }
        if (co == 0)
            t->SetGruboscRamki(static_cast<int>(wartosc));
        else if (co == 1)
            t->SetKolorRamki(static_cast<TKolorWydruku>(wartosc));
        else
            t->SetStylRamki(static_cast<TStylRamkiWydruku>(wartosc));
        // The order matters: the row styles are generated once all values are set, then the
        // heading is updated, and the table's HTML comes last.
        for (TWierszTab_StylWydruku* s : {&t->StylNaglowka(), &t->StylLinii1(), &t->StylLinii2()})
            s->GenerujStyl();
        t->PoZmianieNaglowka();
        t->GenerujHTML();
    }
    Renderuj();
    if (co == 0)
        OdswiezWstazke();
}

// ------------------------------------------------------------------ zoom

void TF_Wydruk::PowiekszMapy(const std::function<void()>& zmianaWidoku)
{
    // Shared by the three zoom commands. Without a map window it returns before calling
    // zmianaWidoku, so the functions passed in may use OknoMapy unchecked.
    if (!OknoMapy)
        return;
    const TZmianaKursora klepsydra;
    {
        // Forces the map pictures to be made again for the new view, and only within this block.
        // Renderuj calls PrzygotujRender once more with the flag lowered, so they are not forced a
        // second time.
        const TFlaga wymus(wymusMapy_);
        zmianaWidoku();
        PrzygotujRender();
        strona_.PrzygotujObrazyMap();
    }
    // The old page is let go before the layout. If the user stops that layout, dokument_ stays
    // null and A_DrukujExecute has nothing to print.
    przegladarka_->setDocument(nullptr);
    dokument_.reset();
    Renderuj();
    // Every step refreshes, so "Zmniejszenie" is disabled once the ratio
    // is back at 1, wherever the step landed.
    OdswiezWstazke();
}

void TF_Wydruk::A_PowiekszPlusExecute()
{
    if (!Aktywna(aPlus_))
        return;
    PowiekszMapy([this] {
        OknoMapy->SetZoom(OknoMapy->Zoom() * 1.2);
        // The ratio is read back from the viewer and not multiplied, so it matches the zoom the
        // viewer really took. Two full steps from 1 give 1.2 and then 1.44.
        WspolczynnikPowiekszenia = OknoMapy->Zoom() / OknoMapy->GetFullExtentZoom();
    });
}

void TF_Wydruk::A_PowiekszMinusExecute()
{
    if (!Aktywna(aMinus_))
        return;
    PowiekszMapy([this] {
        OknoMapy->SetZoom(OknoMapy->Zoom() / 1.2);
        WspolczynnikPowiekszenia = OknoMapy->Zoom() / OknoMapy->GetFullExtentZoom();
    });
}

void TF_Wydruk::A_PowiekszFullExecute()
{
    if (!Aktywna(aFull_))
        return;
    PowiekszMapy([this] {
        OknoMapy->FullExtent();
        // Set to exactly 1 and not divided out, so that no rounding error leaves "Zmniejszenie"
        // and "1:1" enabled.
        WspolczynnikPowiekszenia = 1;
    });
}

// ------------------------------------------------------------------ printing

bool TF_Wydruk::OdmowNieulozonej(const char* czynnosc) const
{
    // Tells the user why the page cannot be used and returns true; the caller has to stop then.
    if (nieulozona_)
        PokazBlad(std::string("Nie można ") + czynnosc + " strony: " + niepelna_ + ".");
    return nieulozona_;
}

void TF_Wydruk::A_DrukujExecute()
{
    if (!Aktywna(aDrukuj_) || !dokument_)
        return;
    if (OdmowNieulozonej("wydrukować"))
        return;
    // The user chooses a printer or a PDF file in the print dialog; with no
    // printer installed it offers the PDF file, named after the report, in
    // the folder last printed into.
    QPrinter& drukarka = GisApplicationPrinter();
    // Names the print job and the suggested PDF file; a report without a name, or no report at
    // all, gives "Wydruk".
    const std::string tytul = Raport && !Raport->Nazwa.empty() ? Raport->Nazwa : std::string("Wydruk");
    drukarka.setDocName(QString::fromStdString(tytul));
    if (!GisPrinterInstalled() || drukarka.outputFormat() == QPrinter::PdfFormat) {
        drukarka.setOutputFormat(QPrinter::PdfFormat);
        drukarka.setOutputFileName(
            QString::fromStdString((fs::path(FolderStartowyDialogu(OdczytajUstawienie(kUstawieniePdf))) /
                                    (GisSafeDocumentName(tytul) + ".pdf"))
                                       .string()));
    }
    // When PokazDialogDrukowania is set, it takes the place of the system's dialog and gives the
    // same yes or no.
    const bool drukuj = PokazDialogDrukowania ? PokazDialogDrukowania(drukarka)
                                              : QPrintDialog(&drukarka, this).exec() == QDialog::Accepted;
    if (!drukuj)
        return;
    // Read after the dialog, where the user may have changed the printer or the file. From here on
    // an empty plik means a real printer.
    const std::string plik =
        drukarka.outputFormat() == QPrinter::PdfFormat ? drukarka.outputFileName().toStdString() : std::string();
    // The file goes to a temporary name beside the chosen one and takes its
    // place only once whole: a file of that name stays as it was until
    // then, whether the print is stopped or fails.
    const auto nieWydrukowano = [&](const std::string& powod) {
        PokazBlad((plik.empty() ? std::string("Nie można wydrukować strony.")
                                : "Nie można wydrukować strony do pliku: " + plik + ".") +
                  powod);
    };
    TSafeFileWriter zapis;
    if (!plik.empty()) {
        if (!zapis.Open(plik)) {
            nieWydrukowano(" " + zapis.Error());
            return;
        }
        drukarka.setOutputFileName(QString::fromStdString(zapis.TempPath()));
    }
    // The printer object outlives this method, so the chosen name is put back on every way out;
    // otherwise it would keep the temporary one.
    const ScopeExit nazwaPliku([&] {
        if (!plik.empty())
            drukarka.setOutputFileName(QString::fromStdString(plik));
    });
    bool wydrukowane = false;
    bool przerwane = false;
    int zmniejszoneObrazy = 0;
    std::string powod;
    try {
        const TZmianaKursora klepsydra;
        TPostepWydruku postep(kPostepWydruku, ZwlokaPostepu);
        // A document of its own: printing lays the page out again at the
        // page's size and must not disturb the one shown.
        KrokPostepuWydruku(DlugaStrona(tekstStrony_.size()));
        TDokumentWydruku wydruk(strona_);
        // The same font and margin as the page on show, so that the two differ only through the
        // size of the paper.
        wydruk.setDefaultFont(dokument_->defaultFont());
        wydruk.setDocumentMargin(0);
        wydruk.UstawStrone(tekstStrony_);
        KrokPostepuWydruku();
        wydrukowane = DrukujDokument(wydruk, drukarka, MarginesyWydruku(), &zmniejszoneObrazy);
    } catch (const EPrzerwanoWydruk&) {
        przerwane = true;
    } catch (const std::exception& e) {
        // Begins with a space, because it is appended to a sentence that already ends with a full
        // stop.
        powod = std::string(" ") + e.what();
    }
    if (przerwane) {
        PokazInformacje(plik.empty() ? std::string(kPrzerwanoDrukowanie) + " Nic nie wysłano do drukarki."
                                     : std::string(kPrzerwanoDrukowanie) + " Nie zapisano pliku:\r" + plik);
        return;
    }
    // The file is put in place only after a complete print. If that fails, the whole print counts
    // as failed, with the writer's reason.
    if (wydrukowane && !plik.empty() && !zapis.Commit()) {
        wydrukowane = false;
        powod = " " + zapis.Error();
    }
    if (!wydrukowane) {
        nieWydrukowano(powod);
        return;
    }
    // The folder is remembered only once a file has been written there, so a cancelled or failed
    // print does not change it.
    if (!plik.empty())
        ZapiszUstawienie(kUstawieniePdf, fs::path(plik).parent_path().string());
    // A page cut short went out as far as it holds, and pictures taller
    // than a sheet smaller than on the page: the user is told.
    const std::string zmniejszone =
        zmniejszoneObrazy > 0 ? "Zmniejszono obrazy wyższe niż arkusz (" + std::to_string(zmniejszoneObrazy) +
                                    "), by każdy zmieścił się w całości na jednym arkuszu."
                              : std::string();
    // An incomplete page or reduced pictures give a warning. Otherwise a written file is
    // announced, and a print sent to a printer ends without a message.
    if (!niepelna_.empty() || !zmniejszone.empty()) {
        const std::string tekst = plik.empty() ? (niepelna_.empty() ? "Wydrukowano stronę."
                                                              : "Wydrukowano niepełną stronę: " + niepelna_ + ".")
                                         : "Zapisano plik:\r" + plik +
                                               (niepelna_.empty() ? "" : "\rStrona jest niepełna: " + niepelna_ + ".");
        PokazOstrzezenie(zmniejszone.empty() ? tekst : tekst + "\r" + zmniejszone);
    } else if (!plik.empty()) {
        PokazZapisanePliki({plik});
    }
}

void TF_Wydruk::A_OpcjeDrukowaniaExecute()
{
    if (!Aktywna(aOpcje_) || BrakDrukarki())
        return;
    if (PokazUstawieniaDrukarki) {
        PokazUstawieniaDrukarki();
        return;
    }
    QPageSetupDialog dialog(&GisApplicationPrinter(), this);
    dialog.exec();
}

void TF_Wydruk::A_EksportHTMLExecute()
{
    if (!Aktywna(aEksport_))
        return;
    if (OdmowNieulozonej("wyeksportować"))
        return;
    // Made at the first export and kept for later ones; as its parent, the window deletes it.
    if (!eksport_)
        eksport_ = new TF_EksportHTML(this);
    eksport_->UstawNazwePliku("raport.html");
    std::string folder = FolderStartowyDialogu(OdczytajUstawienie(TF_EksportHTML::kUstawienie));
    // The folder must end with a separator, because the full path is made by joining the folder
    // and the file name as they are.
    DodajSeparatorSciezki(folder);
    eksport_->UstawKatalogHTML(folder);
    // The pictures' folder starts out the same as the page's, read back from the dialog in the
    // form it keeps.
    eksport_->UstawKatalogObrazow(eksport_->KatalogHTML());
    const bool ok = PokazEksport ? PokazEksport(*eksport_) : eksport_->exec() == QDialog::Accepted;
    if (!ok)
        return;
    try {
        TPostepWydruku postep(kPostepWydruku, ZwlokaPostepu);
        // A fresh layout: its expanded text is the exported page. Stopped,
        // nothing is written.
        if (!Renderuj()) {
            PokazPrzerwanyEksport();
            return;
        }
        // Asked again, because the layout just made may be refused even though the one before it
        // was not.
        if (OdmowNieulozonej("wyeksportować"))
            return;
        KrokPostepuWydruku();
        EksportujStrone(tekstStrony_, strona_, obiekty_, eksport_->KatalogHTML(), eksport_->NazwaPlikuHTML(),
                        eksport_->KatalogObrazow());
    } catch (const EPrzerwanoWydruk&) {
        PokazPrzerwanyEksport();
        return;
    } catch (const std::exception& e) {
        PokazBlad(e.what());
        return;
    }
    const std::string zapisano = "Zapisano plik:\r" + eksport_->KatalogHTML() + eksport_->NazwaPlikuHTML() +
                                 "\rObrazy strony zapisano w folderze:\r" + eksport_->KatalogObrazow();
    if (niepelna_.empty())
        PokazInformacje(zapisano);
    else
        PokazOstrzezenie(zapisano + "\rStrona jest niepełna: " + niepelna_ + ".");
}

void TF_Wydruk::PokazPrzerwanyEksport() const
{
    // Uses eksport_ unchecked, so it may be called only once A_EksportHTMLExecute has made the
    // dialog.
    PokazInformacje("Przerwano eksport strony na życzenie użytkownika. Nie zapisano pliku:\r" +
                    eksport_->KatalogHTML() + eksport_->NazwaPlikuHTML());
}

void TF_Wydruk::A_ZamknijExecute()
{
    if (!Aktywna(aZamknij_))
        return;
    close();
}

// ------------------------------------------------------------------ closing

void TF_Wydruk::done(int wynik)
{
    // Cleans up before the base class ends the dialog: the map's view is back, and the borrowed
    // pointers are dropped, by the time the modal call returns.
    FormClose();
    TGF_Form::done(wynik);
}

void TF_Wydruk::FormClose()
{
    // A failure here is only logged, so that the clearing below still takes place.
    try {
        // Exactly as it was, after "1:1" too: zoom, centre and scroll
        // position together, so that what is drawn and the centre the next
        // zoom starts from agree as they did. SetZoom would hold a view
        // wider than the full extent to the full extent's zoom, and a
        // centre alone comes back only as far as the scroll bounds let it.
        if (OknoMapy && zapamietanePowiekszenie_ > 0) {
            TGIS_ViewerView widok = widok_;
            widok.Zoom = zapamietanePowiekszenie_;
            OknoMapy->RestoreView(widok);
        }
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Wydruk: ") + e.what());
    }
    // The browser lets go of the document before it is destroyed.
    przegladarka_->setDocument(nullptr);
    dokument_.reset();
    obiekty_.Wyczysc();
    // These belong to the caller and are valid for one showing, while the window may be shown
    // again. The template's name and text stay, so the same template need not be read again.
    Raport = nullptr;
    Warstwa = nullptr;
    Zaznaczone = nullptr;
    OknoMapy = nullptr;
    obiekty_.Raport = nullptr;
    obiekty_.Warstwa = nullptr;
    strona_.Zaznaczone = nullptr;
    render_ = TRenderMap{};
    // The fresh settings have lost the folder for the pictures, so it is put back.
    render_.Katalog = katalogTymczasowy_;
    tekstStrony_.clear();
    niepelna_.clear();
    nieulozona_ = false;
}
