/*
 * Builds the wizard pages that describe a text file as a layer's data source: the kind of file,
 * its path and format, and the table of its fields. Each page hangs its steps on the Wejscie,
 * Wyjscie and, where needed, Sprawdz callbacks of the page object. Going forward, entry copies the
 * source into the controls and leaving copies the controls back; going back, both do nothing. The
 * two field pages share one in-memory table, whose row i stands for column i of the source's
 * file-column collection, and that pairing must hold until the page is left.
 */
#include "wizards/data_source_file_pages.h"

#include "model/sources/file_data_source.h"
#include "model/report/report_layer.h"
#include "model/base/value_checks.h"
#include "ui_base/dialog_checks.h"
#include "wizards/data_source_wizard.h"
#include "wizards/kept_fields.h"
#include "wizards/wizard_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

const char* const kFolderPlikow = "\\DialogOpenSave\\DialogOtworzPlikTXT";
// Pairs of label and mask, all divided by a vertical bar; this one offers two choices, *.csv and
// *.txt.
const char* const kFiltrCSV = "Tekst - rozdzielony separatorami (*.csv)|*.csv|Plik tekstowy (*.txt)|*.txt";
const char* const kFiltrTXT = "Plik tekstowy (*.txt)|*.txt";

// The separator items in their order; the last, "Inny", takes the character
// typed in the edit beside the list.
struct TSeparator {
    const char* Nazwa;
    char Znak;
};
// The order here is the order of the items in the separator list, so a list index is also an index
// into this array: index 2 is the tabulator. kInny must equal the number of entries, because it is
// both the index of the item added after them and the upper bound of the loops.
constexpr TSeparator kSeparatory[] = {{"Średnik", ';'}, {"Przecinek", ','}, {"Tabulator", '\t'}, {"Spacja", ' '}};
constexpr int kInny = 4;

// The qualifier items: the double quote, the apostrophe, none.
constexpr char kKwalifikatory[] = {'"', '\'', '\0'};
// Also the last index of kKwalifikatory, and used as the inclusive bound when the array is
// searched or an index is clamped. A new qualifier placed before the '\0' entry has to move it.
constexpr int kBrakKwalifikatora = 2;

QLabel* Etykieta(const char* tekst, QWidget* dla, QWidget* rodzic)
{
    auto* etykieta = new QLabel(QString::fromUtf8(tekst), rodzic);
    etykieta->setBuddy(dla);
    return etykieta;
}

} // namespace

TStronyPlikow::TStronyPlikow(TF_WizardZrodlaDanych& kreator) : kreator_(kreator) {}

// Defined here, where kept_fields.h is included, because destroying the object held by zachowane_
// needs the complete type TZachowanePola.
TStronyPlikow::~TStronyPlikow() = default;

void TStronyPlikow::Zbuduj()
{
    // The table has to exist before the field pages are built, since Siatka and ZbudujDaneTXT
    // connect to it. The order of the columns must agree with kWczytaj, kIloscZnakow and kAlias,
    // by which the cells are read back.
    tabela_ = new TTabelaPamieci(
        {
            {"Nazwa pola", TRodzajKolumny::Tekst, true, 80},
            {"Wczytaj dane", TRodzajKolumny::Logiczna, false, 1},
            // Five digits keep the running sums of the start positions far
            // inside their range.
            {QString::fromUtf8("Ilość znaków"), TRodzajKolumny::Liczba, false, 5},
            {"Alias nazwy pola", TRodzajKolumny::Tekst, false, 80},
        },
        this);
    ZbudujRodzajPliku();
    ZbudujParametryCSV();
    ZbudujParametryTXT();
    ZbudujDaneCSV();
    ZbudujDaneTXT();
}

// The page handlers ask this first. On the way back the controls keep what the user entered, and
// those entries are not copied to the source.
bool TStronyPlikow::Wstecz() const { return kreator_.Kierunek() == kiWstecz; }

// Null when the layer has no source or one that is not a file. The source is looked up on each
// call instead of being kept, because leaving the file-kind page can give the layer a different
// object.
TPlikZrodloDanych* TStronyPlikow::Zrodlo() const
{
    return dynamic_cast<TPlikZrodloDanych*>(kreator_.Warstwa->GetZrodloDanych());
}

// ---------------------------------------------------------------- file kind

void TStronyPlikow::ZbudujRodzajPliku()
{
    rodzajPliku_ =
        kreator_.DodajStrone("JvWizard_WyborRodzajuPliku", QString::fromUtf8("Wybór rodzaju pliku z danymi"));
    auto* layout = new QVBoxLayout(rodzajPliku_->Obszar());
    rodzaj_ = new TGrupaOpcji(
        QString::fromUtf8("Rodzaje plików"),
        {"Tekst - rozdzielony separatorami (*.csv)", QString::fromUtf8("Tekst - stała szerokość pól (*.txt)")},
        rodzajPliku_->Obszar());
    rodzaj_->setObjectName("cxRG_RodzajPliku");
    layout->addWidget(rodzaj_);
    layout->addStretch(1);
    rodzajPliku_->Wejscie = [this] { return RodzajPlikuWejscie(); };
    rodzajPliku_->Wyjscie = [this] { RodzajPlikuWyjscie(); };
}

bool TStronyPlikow::RodzajPlikuWejscie()
{
    const TPlikZrodloDanych* zrodlo = Zrodlo();
    if (Wstecz() || !zrodlo)
        return true;
    // Index 0 is the separated file and 1 the fixed-width one, matching the order of the items in
    // ZbudujRodzajPliku and the test in RodzajPlikuWyjscie. Another file kind leaves the choice as
    // it stands.
    if (zrodlo->GetTypPliku() == tpCSV)
        rodzaj_->UstawItemIndex(0);
    else if (zrodlo->GetTypPliku() == tpStalaSzerkoscKolumny)
        rodzaj_->UstawItemIndex(1);
    return true;
}

void TStronyPlikow::RodzajPlikuWyjscie()
{
    if (Wstecz())
        return;
    // A fresh source takes its file kind from its class.
    if (rodzaj_->ItemIndex() == 0)
        kreator_.ZrodloKlasy<TPlikCSVZrodloDanych>(tzPlik);
    else
        kreator_.ZrodloKlasy<TPlikStalaSzerokoscZrodloDanych>(tzPlik);
}

// ---------------------------------------------------------------- CSV parameters

void TStronyPlikow::ZbudujParametryCSV()
{
    parametryCSV_ =
        kreator_.DodajStrone("JvWizard_WyborParamPlikuCSV", QString::fromUtf8("Wybór parametrów pliku z danymi"));
    QWidget* obszar = parametryCSV_->Obszar();
    sciezkaCSV_ = new TEdycjaPrzycisku(obszar);
    sciezkaCSV_->setObjectName("cxButtonEdit_SciezkaPlikDanychCSV");
    separator_ = new QComboBox(obszar);
    separator_->setObjectName("cxComboBox_Separator");
    for (const TSeparator& s : kSeparatory)
        separator_->addItem(QString::fromUtf8(s.Nazwa));
    separator_->addItem("Inny");
    // The starting text agrees with the first list item, the semicolon, which a combo box selects
    // by itself when it gets its first item. List and edit therefore match before any source has
    // been loaded.
    innySeparator_ = new QLineEdit(";", obszar);
    innySeparator_->setObjectName("cxTextEdit_Separator");
    innySeparator_->setMaxLength(1);
    innySeparator_->setVisible(false);
    kwalifikator_ = new QComboBox(obszar);
    kwalifikator_->setObjectName("cxComboBox_KwalifikatorTekstu");
    kwalifikator_->addItems({"\"", "'", "<Brak>"});
    naglowek_ = new QCheckBox(obszar);
    naglowek_->setObjectName("cxCheckBox_Naglowek");
    auto* separatory = new QHBoxLayout;
    separatory->addWidget(separator_, 1);
    separatory->addWidget(innySeparator_);
    auto* layout = new QFormLayout(obszar);
    layout->addRow(Etykieta("Scieżka:", sciezkaCSV_, obszar), sciezkaCSV_);
    layout->addRow(Etykieta("Separator:", separator_, obszar), separatory);
    layout->addRow(Etykieta("Kwalifikator tekstu:", kwalifikator_, obszar), kwalifikator_);
    layout->addRow(Etykieta("Plik z nagłówkiem:", naglowek_, obszar), naglowek_);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex. That is
    // why ParametryCSVWejscie sets the text and the visibility of the edit itself.
    connect(separator_, &QComboBox::activated, this, &TStronyPlikow::SeparatorWybrany);
    connect(sciezkaCSV_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, &TStronyPlikow::SciezkaPrzycisk);
    parametryCSV_->Wejscie = [this] { return ParametryCSVWejscie(); };
    parametryCSV_->Wyjscie = [this] { ParametryCSVWyjscie(); };
    parametryCSV_->Sprawdz = [this] { return ParametryCSVSprawdz(); };
}

bool TStronyPlikow::ParametryCSVWejscie()
{
    const auto* zrodlo = dynamic_cast<const TPlikCSVZrodloDanych*>(Zrodlo());
    if (Wstecz() || !zrodlo)
        return true;
    sciezkaCSV_->UstawTekst(zrodlo->PobierzSciezkeBezwzgledna());
    naglowek_->setChecked(zrodlo->Naglowek);
    // The search starts from "Inny", so a character outside the list stays there: '|' matches none
    // of the four entries, leaves 4, and is shown in the edit. A ',' gives 1 and the edit stays
    // hidden.
    int wybrany = kInny;
    for (int i = 0; i < kInny; ++i)
        if (zrodlo->Separator == kSeparatory[i].Znak)
            wybrany = i;
    // A zero character means that no separator is set. It matches no entry and would end up as
    // "Inny" with an unusable character, so the semicolon is chosen instead.
    if (zrodlo->Separator == '\0')
        wybrany = 0;
    separator_->setCurrentIndex(wybrany);
    innySeparator_->setText(QString(QChar(wybrany == kInny ? zrodlo->Separator : kSeparatory[wybrany].Znak)));
    innySeparator_->setVisible(wybrany == kInny);
    // A qualifier that is not among the three leaves the current item unchanged.
    for (int i = 0; i <= kBrakKwalifikatora; ++i)
        if (zrodlo->KwalifikatorTekstu == kKwalifikatory[i])
            kwalifikator_->setCurrentIndex(i);
    return true;
}

// The edit holds the effective separator even while hidden: a listed choice writes its character
// there, so ParametryCSVSprawdz can examine one control in all cases. "Inny" empties it, which
// makes the user type a character.
void TStronyPlikow::SeparatorWybrany(int indeks)
{
    if (indeks == kInny) {
        innySeparator_->setVisible(true);
        innySeparator_->clear();
        innySeparator_->setFocus();
    } else if (indeks >= 0 && indeks < kInny) {
        innySeparator_->setVisible(false);
        innySeparator_->setText(QString(QChar(kSeparatory[indeks].Znak)));
    }
}

bool TStronyPlikow::ParametryCSVSprawdz()
{
    if (!SprawdzCzyPlikIstnieje(sciezkaCSV_->Tekst()) || !SprawdzPoleTekstowe("Separator:", innySeparator_))
        return false;
    // One character of the file's own (ASCII) that ends no line and is not
    // the qualifier: anything else cannot cut a line into fields.
    const QChar znak = innySeparator_->text().front();
    // A list with no current item reports -1, which the clamp turns into 0, the double quote. With
    // "<Brak>" the value is '\0' and the comparison below is skipped, so '"' is accepted as a
    // separator then, but refused while it is also the qualifier.
    const char kwalifikator = kKwalifikatory[std::clamp(kwalifikator_->currentIndex(), 0, kBrakKwalifikatora)];
    if (znak.unicode() >= 0x80 || znak == '\n' || znak == '\r' || znak == QChar('\0') ||
        (kwalifikator && znak == QChar(kwalifikator)))
        return SprawdzWartoscPola("Separator:", {}, [this] {
            // A hidden edit cannot take the focus, so it is set just when "Inny" is showing the
            // edit.
            if (innySeparator_->isVisible())
                innySeparator_->setFocus();
        });
    return true;
}

// The separator comes from the list index, and from the edit just for "Inny". An index out of
// range, an empty edit or a character from 0x80 up leaves the source's earlier value, since
// Separator holds a single char.
void TStronyPlikow::ParametryCSVWyjscie()
{
    auto* zrodlo = dynamic_cast<TPlikCSVZrodloDanych*>(Zrodlo());
    if (Wstecz() || !zrodlo)
        return;
    zrodlo->UstawSciezkeWzgledna(sciezkaCSV_->Tekst());
    zrodlo->Naglowek = naglowek_->isChecked();
    const int wybrany = separator_->currentIndex();
    if (wybrany >= 0 && wybrany < kInny)
        zrodlo->Separator = kSeparatory[wybrany].Znak;
    else if (wybrany == kInny && !innySeparator_->text().isEmpty() && innySeparator_->text().front().unicode() < 0x80)
        zrodlo->Separator = static_cast<char>(innySeparator_->text().front().unicode());
    const int kwalifikator = kwalifikator_->currentIndex();
    if (kwalifikator >= 0 && kwalifikator <= kBrakKwalifikatora)
        zrodlo->KwalifikatorTekstu = kKwalifikatory[kwalifikator];
}

// ---------------------------------------------------------------- fixed-width parameters

void TStronyPlikow::ZbudujParametryTXT()
{
    parametryTXT_ =
        kreator_.DodajStrone("JvWizard_WyborParamPlikuTXT", QString::fromUtf8("Wybór parametrów pliku z danymi"));
    QWidget* obszar = parametryTXT_->Obszar();
    sciezkaTXT_ = new TEdycjaPrzycisku(obszar);
    sciezkaTXT_->setObjectName("cxButtonEdit_SciezkaPlikDanychTXT");
    auto* layout = new QFormLayout(obszar);
    layout->addRow(Etykieta("Scieżka:", sciezkaTXT_, obszar), sciezkaTXT_);
    connect(sciezkaTXT_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, &TStronyPlikow::SciezkaPrzycisk);
    parametryTXT_->Wejscie = [this] { return ParametryTXTWejscie(); };
    parametryTXT_->Wyjscie = [this] { ParametryTXTWyjscie(); };
    parametryTXT_->Sprawdz = [this] { return SprawdzCzyPlikIstnieje(sciezkaTXT_->Tekst()); };
}

bool TStronyPlikow::ParametryTXTWejscie()
{
    const auto* zrodlo = dynamic_cast<const TPlikStalaSzerokoscZrodloDanych*>(Zrodlo());
    if (Wstecz() || !zrodlo)
        return true;
    // The source's path is kept as the file that SciezkaPrzycisk proposes when the picker opens.
    domyslnyPlikTXT_ = zrodlo->PobierzSciezkeBezwzgledna();
    return true;
}

void TStronyPlikow::ParametryTXTWyjscie()
{
    if (Wstecz())
        return;
    if (auto* zrodlo = dynamic_cast<TPlikStalaSzerokoscZrodloDanych*>(Zrodlo()))
        zrodlo->UstawSciezkeWzgledna(sciezkaTXT_->Tekst());
}

// Serves the buttons of both path edits; the kind of the current source decides which filter is
// used and which edit receives the file. When the picker returns false the edit keeps its text.
void TStronyPlikow::SciezkaPrzycisk()
{
    const TPlikZrodloDanych* zrodlo = Zrodlo();
    if (!zrodlo)
        return;
    std::string plik;
    switch (zrodlo->GetTypPliku()) {
    case tpCSV:
        if (WybierzPlikKreatora(kFolderPlikow, kFiltrCSV, {}, plik))
            sciezkaCSV_->UstawTekst(plik);
        break;
    case tpStalaSzerkoscKolumny:
        if (WybierzPlikKreatora(kFolderPlikow, kFiltrTXT, domyslnyPlikTXT_, plik))
            sciezkaTXT_->UstawTekst(plik);
        break;
    case tpExcel: break;
    }
}

// ---------------------------------------------------------------- field pages

QTableView* TStronyPlikow::Siatka(const char* nazwa, const char* tytulAliasu, bool zIlosciaZnakow, QWidget* rodzic)
{
    // Each grid gets its own proxy over the shared table, so the alias column can have a different
    // title on each page while the data stays common. Indexes given to a grid must come from this
    // proxy, not from tabela_.
    auto* tytuly = new TTytulyKolumn(this);
    tytuly->setSourceModel(tabela_);
    tytuly->UstawTytul(kAlias, QString::fromUtf8(tytulAliasu));
    auto* siatka = new QTableView(rodzic);
    siatka->setObjectName(nazwa);
    siatka->setModel(tytuly);
    siatka->setSelectionBehavior(QAbstractItemView::SelectItems);
    siatka->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a cell edits it; the names cannot be edited.
    siatka->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    siatka->horizontalHeader()->setStretchLastSection(true);
    siatka->verticalHeader()->setVisible(false);
    if (zIlosciaZnakow)
        siatka->setItemDelegateForColumn(kIloscZnakow, new TDelegatCyfr(5, siatka));
    else
        siatka->setColumnHidden(kIloscZnakow, true);
    return siatka;
}

void TStronyPlikow::ZbudujDaneCSV()
{
    daneCSV_ = kreator_.DodajStrone("JvWizard_OpracowanieDanychPlikuCSV", "Opracowanie danych");
    siatkaCSV_ = Siatka("XDBGrid_CSV", "Wyświetlana nazwa", false, daneCSV_->Obszar());
    auto* layout = new QVBoxLayout(daneCSV_->Obszar());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(siatkaCSV_);
    daneCSV_->Wejscie = [this] { return DaneWejscie(true); };
    daneCSV_->Wyjscie = [this] { DaneWyjscie(false); };
    // The checks stop at the first that fails, so the second is not run on a table the first has
    // refused.
    daneCSV_->Sprawdz = [this] { return SprawdzPolaZPliku(tabela_) && SprawdzWybranePola("Wczytaj dane", tabela_); };
}

void TStronyPlikow::ZbudujDaneTXT()
{
    daneTXT_ = kreator_.DodajStrone("JvWizard_OpracowanieDanychPlikuTXT", "Opracowanie danych");
    QWidget* obszar = daneTXT_->Obszar();
    siatkaTXT_ = Siatka("XDBGrid_TXT", "Nazwa wyświetlana", true, obszar);
    dodajPole_ = new QAction("Dodaj pole", this);
    dodajPole_->setObjectName("A_DodajPole");
    usunPole_ = new QAction(QString::fromUtf8("Usuń pole"), this);
    usunPole_->setObjectName("A_UsunPole");
    connect(dodajPole_, &QAction::triggered, this, &TStronyPlikow::A_DodajPoleExecute);
    connect(usunPole_, &QAction::triggered, this, &TStronyPlikow::A_UsunPoleExecute);
    // The table is shared, so these signals also arrive when the separated-file page fills it. The
    // direct call below sets the initial state, before any signal has come.
    connect(tabela_, &QAbstractItemModel::rowsInserted, this, &TStronyPlikow::UstawAkcje);
    connect(tabela_, &QAbstractItemModel::rowsRemoved, this, &TStronyPlikow::UstawAkcje);
    connect(tabela_, &QAbstractItemModel::modelReset, this, &TStronyPlikow::UstawAkcje);
    UstawAkcje();
    auto* przyciski = new QHBoxLayout;
    for (QAction* akcja : {dodajPole_, usunPole_}) {
        auto* przycisk = new QToolButton(obszar);
        przycisk->setObjectName(akcja->objectName() + "Przycisk");
        przycisk->setDefaultAction(akcja);
        przycisk->setToolTip(akcja->text());
        przyciski->addWidget(przycisk);
    }
    przyciski->addStretch(1);
    auto* layout = new QVBoxLayout(obszar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(przyciski);
    layout->addWidget(siatkaTXT_);
    daneTXT_->Wejscie = [this] { return DaneWejscie(false); };
    daneTXT_->Wyjscie = [this] { DaneWyjscie(true); };
    daneTXT_->Sprawdz = [this] {
        return SprawdzZdefiniowanePola(tabela_) && SprawdzKolumneNiezerowa("Ilość znaków", tabela_) &&
               SprawdzWybranePola("Wczytaj dane", tabela_);
    };
}

void TStronyPlikow::UstawAkcje() { usunPole_->setEnabled(tabela_->rowCount() > 0); }

// Loads the fields into the shared table, where kolumny is true for the separated file and false
// for fixed width. A source of the other class is left alone. The kept copy must be taken before
// anything is cleared, because both the rollback and the later restoring of the user's settings
// draw on it.
bool TStronyPlikow::DaneWejscie(bool kolumny)
{
    TPlikZrodloDanych* zrodlo = Zrodlo();
    const bool csv = dynamic_cast<TPlikCSVZrodloDanych*>(zrodlo) != nullptr;
    if (Wstecz() || !zrodlo || csv != kolumny)
        return true;
    zachowane_ = std::make_unique<TZachowanePola>(*zrodlo->GetPola(), zrodlo->GetPolaPlik());
    zrodlo->GetPola()->Clear();
    // Columns of a separated file are read anew by OdczytajPola. Those of a fixed-width file are
    // defined by hand on the page, so clearing them would lose the user's work.
    if (kolumny)
        zrodlo->GetPolaPlik()->Clear();
    // A file that cannot be read leaves the source as it was.
    TOdtworzeniePol odtworzenie(*zachowane_, *zrodlo->GetPola(), zrodlo->GetPolaPlik());
    // Returning here skips Zatwierdz, so the guard object still has the kept fields to put back
    // when it goes out of scope.
    if (!zrodlo->OdczytajPola())
        return false;
    odtworzenie.Zatwierdz();
    TPolaPlikZrodlaDanychCollection* polaPlik = zrodlo->GetPolaPlik();
    if (kolumny)
        zachowane_->PrzywrocKolumny(*polaPlik);
    tabela_->Wyczysc();
    for (int i = 0; i < polaPlik->Count(); ++i) {
        TPolePlikZrodlaDanychCollectionItem* kolumna = polaPlik->PobierzPole(i);
        // A column without a stored alias takes its own name, so the alias cell does not start out
        // blank.
        if (kolumna->GetZapisanyAlias().empty())
            kolumna->SetAlias(kolumna->GetNazwa());
        tabela_->DodajWiersz({QString::fromStdString(kolumna->GetNazwa()), kolumna->LadujWartosci, kolumna->IloscZnakow,
                              QString::fromStdString(kolumna->GetAlias())});
    }
    QTableView* siatka = kolumny ? siatkaCSV_ : siatkaTXT_;
    if (tabela_->rowCount() > 0)
        siatka->setCurrentIndex(siatka->model()->index(0, kWczytaj));
    return true;
}

// Copies the table to the file columns, then rebuilds the layer's fields from them, and last
// reapplies the kept settings; reapplying earlier would be undone by the rebuild. With pozycje
// set, start positions are derived from the widths.
void TStronyPlikow::DaneWyjscie(bool pozycje)
{
    TPlikZrodloDanych* zrodlo = Zrodlo();
    if (Wstecz() || !zrodlo)
        return;
    TPolaPlikZrodlaDanychCollection* polaPlik = zrodlo->GetPolaPlik();
    int64_t start = 0;
    // Rows and columns are matched by index, so the shorter of the two bounds the loop.
    const int wiersze = std::min(tabela_->rowCount(), polaPlik->Count());
    for (int i = 0; i < wiersze; ++i) {
        TPolePlikZrodlaDanychCollectionItem* kolumna = polaPlik->PobierzPole(i);
        kolumna->LadujWartosci = tabela_->Wartosc(i, kWczytaj).toBool();
        kolumna->IloscZnakow = tabela_->Wartosc(i, kIloscZnakow).toInt();
        const std::string alias = tabela_->Wartosc(i, kAlias).toString().toStdString();
        kolumna->SetAlias(alias.empty() ? kolumna->GetNazwa() : alias);
        if (pozycje) {
            // Each start is the sum of the widths before it: widths 5, 3 and 10 give 0, 5 and 8.
            // Columns not chosen for loading count too, as they still take up room in the line.
            // The sum is 64-bit and capped before narrowing; with widths up to 99999 it takes over
            // 21,000 columns to reach the cap.
            kolumna->PozycjaStart = static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
            start += kolumna->IloscZnakow;
        }
    }
    zrodlo->UstawPolaZPolPliku();
    if (zachowane_)
        zachowane_->Przywroc(*zrodlo->GetPola(), false);
}

// The column is added to the source at once, not when the page is left, so it stays there even if
// the user then goes back. The table row is appended in the same step to keep both in line, and
// the cursor moves to the width, which starts at 0.
void TStronyPlikow::A_DodajPoleExecute()
{
    auto* zrodlo = dynamic_cast<TPlikStalaSzerokoscZrodloDanych*>(Zrodlo());
    if (!zrodlo)
        return;
    const TPolePlikZrodlaDanychCollectionItem* kolumna = zrodlo->DodajPolePliku({});
    const QString nazwa = QString::fromStdString(kolumna->GetNazwa());
    const int wiersz = tabela_->DodajWiersz({nazwa, true, 0, nazwa});
    siatkaTXT_->setCurrentIndex(siatkaTXT_->model()->index(wiersz, kIloscZnakow));
}

void TStronyPlikow::A_UsunPoleExecute()
{
    auto* zrodlo = dynamic_cast<TPlikStalaSzerokoscZrodloDanych*>(Zrodlo());
    if (!zrodlo || !usunPole_->isEnabled() || tabela_->rowCount() == 0)
        return;
    // With no current cell row() gives -1, which becomes 0, so the first field is removed; the row
    // count tested above guarantees that it exists. The same index is then deleted from the source
    // and the table, which keeps the later rows paired with their columns.
    const int wiersz = std::max(0, siatkaTXT_->currentIndex().row());
    if (wiersz < zrodlo->GetPolaPlik()->Count())
        zrodlo->GetPolaPlik()->Delete(wiersz);
    tabela_->UsunWiersz(wiersz);
}
