/*
 * Leads the user through defining a ranking: its name and layer, then either a free formula or a
 * table of weighted fields, then the field for the results. A page's Wejscie fills its controls
 * from Ranking and its Wyjscie writes them back, so the ranking is edited in place and later pages
 * build on what earlier ones stored. The weights page works on two in-memory tables, the layer's
 * numeric fields and the chosen rows; OznaczUzyte marks in the first what the second uses, which
 * decides what a row's list offers. Raport and Ranking must be set before the pages are entered.
 */
#include "wizards/ranking_wizard.h"

#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "model/expressions/expression_calculator.h"
#include "model/expressions/expression_script.h"
#include "model/expressions/formula_highlighter.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/database_source.h"
#include "platform/text.h"
#include "ui_base/dialog_checks.h"
#include "wizards/field_wizard.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }

// Columns of the weights table and of the fields table.
enum : int { kPole, kWaga, kNormalizacja };
// These numbers address the columns of pola_, as the ones above address those of wagi_; both must
// follow the order in which ZbudujStrony declares the columns.
enum : int { kPoleNazwa, kPoleAlias, kUzyte };

QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

std::vector<std::string> LinieMemo(const QPlainTextEdit* memo)
{
    std::vector<std::string> linie;
    const QString tekst = memo->toPlainText();
    // Splitting an empty text would give one empty line, so without this check an empty memo would
    // store a formula of one blank line instead of no lines.
    if (!tekst.isEmpty())
        for (const QString& l : tekst.split('\n'))
            linie.push_back(l.toStdString());
    return linie;
}

void PokazLinie(QPlainTextEdit* memo, const std::vector<std::string>& linie)
{
    QStringList tekst;
    for (const std::string& l : linie)
        tekst << Q(l);
    memo->setPlainText(tekst.join('\n'));
}

// The fields no row but the current one uses.
class TFiltrWolnychPol : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Opens the base's protected invalidateFilter to the page, which calls it once the marks in
    // the fields table are up to date.
    void Odswiez() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int wiersz, const QModelIndex&) const override
    {
        // OznaczUzyte leaves the current row's own field unmarked, so that field stays in the list
        // while the row is edited.
        return !sourceModel()->index(wiersz, kUzyte).data(Qt::CheckStateRole).toBool();
    }
};

// The "Pole" column's editor: a list of the free fields by their display
// names, answering the field's name.
class TDelegatPolaRankingu : public QStyledItemDelegate {
public:
    TDelegatPolaRankingu(QSortFilterProxyModel* wolne, QObject* parent) : QStyledItemDelegate(parent), wolne_(wolne) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* lista = new QComboBox(parent);
        lista->setObjectName("PoleWyswietlane");
        // The list shows the shared filter itself, not a copy, so marking fields anew also changes
        // a list that is open. The filter belongs to the wizard and outlives the editor.
        lista->setModel(wolne_);
        lista->setModelColumn(kPoleAlias);
        return lista;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* lista = static_cast<QComboBox*>(editor);
        const QString nazwa = index.data(Qt::EditRole).toString();
        // A row without a field, or with a field the filter does not offer, leaves the list with
        // no choice. setModelData then writes nothing, so opening and closing the editor cannot
        // wipe the stored name.
        lista->setCurrentIndex(-1);
        for (int i = 0; i < wolne_->rowCount(); ++i)
            if (wolne_->index(i, kPoleNazwa).data().toString() == nazwa)
                lista->setCurrentIndex(i);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const int i = static_cast<QComboBox*>(editor)->currentIndex();
        // The list's index is a row of the filter, not of the fields table, so the name must be
        // read back through the filter. With hidden fields in between the two numbers differ.
        if (i >= 0)
            model->setData(index, wolne_->index(i, kPoleNazwa).data(), Qt::EditRole);
    }

private:
    QSortFilterProxyModel* wolne_;
};

} // namespace

// The weights grid's view of its table: the field shown by its display
// name, the weight held to 1..100, and a call after every post.
class TWagiPolRankingu : public QIdentityProxyModel {
public:
    TWagiPolRankingu(TTabelaPamieci* pola, QObject* parent) : QIdentityProxyModel(parent), pola_(pola) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The display role alone is translated. The edit role still answers the field's name,
        // which the delegate matches and stores: a field LUDN with the display name Ludność shows
        // as Ludność but is saved as LUDN. A name missing from the fields table shows blank,
        // though the row still holds it.
        if (index.isValid() && index.column() == kPole && role == Qt::DisplayRole) {
            const QVariant nazwa = QIdentityProxyModel::data(index, Qt::EditRole);
            for (int i = 0; i < pola_->rowCount(); ++i)
                if (pola_->Wartosc(i, kPoleNazwa) == nazwa)
                    return pola_->Wartosc(i, kPoleAlias);
            return {};
        }
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const tytuly[] = {"Pole", "Waga", "Normalizacja"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return Q(tytuly[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.isValid() && index.column() == kWaga && role == Qt::EditRole) {
            bool ok = false;
            const int waga = value.toString().trimmed().toInt(&ok);
            // Refused before the table is touched, so the old weight stays: "0", "101" and an
            // empty text all end here, while "1" and "100" pass.
            if (!ok || waga < 1 || waga > 100) {
                PokazBlad("Parametr waga przyjmuje wartości z zakresu od 1 do 100.");
                return false;
            }
        }
        if (!QIdentityProxyModel::setData(index, value, role))
            return false;
        // Runs after a change to any column, not just the field. The page's handler alters the
        // fields table and never this model, so it does not lead back into setData.
        if (PoZapisie)
            PoZapisie();
        return true;
    }

    std::function<void()> PoZapisie;

private:
    TTabelaPamieci* pola_;
};

TF_WizardRankingu::TF_WizardRankingu(QWidget* parent)
    : TGF_Wizard(parent), kalkulator_(std::make_unique<TKalkulatorWyrazen>())
{
    setObjectName("F_WizardRankingu");
    setWindowTitle(Q("Kreator opracowania definicji rankingu"));
    // The pages must exist before the routes, which are set on the page objects themselves.
    ZbudujStrony();
    UstawTrasy();
}

TF_WizardRankingu::~TF_WizardRankingu() = default;

TWarstwaCollectionItem* TF_WizardRankingu::WarstwaRankingu() const
{
    // Goes by the layer name stored in the ranking, so it follows a new choice in the name page's
    // list only after that page's Wyjscie has run. None without a report or a ranking.
    return Raport && Ranking ? Raport->GetWarstwy()->ZnajdzWarstwe(Ranking->NazwaWarstwy) : nullptr;
}

// ---------------------------------------------------------------- pages

void TF_WizardRankingu::ZbudujStrony()
{
    powitanie_ = DodajStrone("JvWWP_Powitanie", Q("Witaj w kreatorze definiowania rankingu"));

    nazwaStrona_ = DodajStrone("JvWWP_NazwaReguly", Q("Nazwa rankingu"));
    {
        QWidget* obszar = nazwaStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        nazwa_ = new QLineEdit(obszar);
        nazwa_->setObjectName("cxTextEdit_NazwaReguly");
        uklad->addRow(Etykieta("Nazwa rankingu:", nazwa_, obszar), nazwa_);
        warstwa_ = new TListaObiektow(obszar);
        warstwa_->setObjectName("cxComboBox_Warstwa");
        uklad->addRow(Etykieta("Warstwa:", warstwa_, obszar), warstwa_);
        domyslna_ = new QCheckBox(Q("Domyślna formuła rankingu"), obszar);
        domyslna_->setObjectName("cxCheckBox_DomyslnaFormula");
        domyslna_->setChecked(true);
        uklad->addRow(domyslna_);
        nazwaStrona_->Wejscie = [this] {
            nazwa_->setText(Q(Ranking->Nazwa));
            WypelnijWarstwy(warstwa_);
            UstawPozycjeListy(warstwa_, Ranking->NazwaWarstwy);
            // An existing ranking keeps the layer its scores belong to.
            warstwa_->setEnabled(!TrybEdycji);
            return true;
        };
        nazwaStrona_->Wyjscie = [this] {
            // With nothing chosen in the list the stored layer name is kept rather than blanked.
            if (warstwa_->currentIndex() >= 0)
                Ranking->NazwaWarstwy = PobierzPozycjeListy(warstwa_);
            Ranking->Nazwa = nazwa_->text().toStdString();
        };
        nazwaStrona_->Sprawdz = [this] { return NazwaSprawdz(); };
    }

    formulaStrona_ = DodajStrone("JvWWP_Formula", Q("Formuła"));
    {
        QWidget* obszar = formulaStrona_->Obszar();
        auto* uklad = new QVBoxLayout(obszar);
        formula_ = new QPlainTextEdit(obszar);
        formula_->setObjectName("SynMemo_Formula");
        // The user cannot type here. The text comes from the ranking when the page is entered and
        // from the formula editor after OK.
        formula_->setReadOnly(true);
        formula_->setFont(QFont(Q("Courier New")));
        formula_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        podswietlanie_ = new TSynHighlighterGEVRADynamic(formula_->document());
        edytor_ = new QPushButton(Q("Edytor"), obszar);
        edytor_->setObjectName("Edytor");
        uklad->addWidget(Etykieta("Formuła:", formula_, obszar));
        uklad->addWidget(formula_, 1);
        uklad->addWidget(edytor_, 0, Qt::AlignLeft);
        connect(edytor_, &QPushButton::clicked, this, [this] { OtworzEdytor(); });
        formulaStrona_->Wejscie = [this] { return FormulaWejscie(); };
        formulaStrona_->Wyjscie = [this] { FormulaWyjscie(); };
        formulaStrona_->Sprawdz = [this] { return SprawdzPoleMemo("Formuła:", formula_); };
    }

    domyslnaStrona_ = DodajStrone("JvWWP_FormulaStandardowa", Q("Formuła domyślna"));
    {
        QWidget* obszar = domyslnaStrona_->Obszar();
        pola_ = new TTabelaPamieci({{"PoleNazwa", TRodzajKolumny::Tekst, false, 300},
                                    {"PoleAlias", TRodzajKolumny::Tekst, false, 300},
                                    {"Uzyte", TRodzajKolumny::Logiczna}},
                                   this);
        wagi_ = new TTabelaPamieci({{"Pole", TRodzajKolumny::Tekst, false, 300},
                                    {"Waga", TRodzajKolumny::Liczba, false, 3},
                                    {"Normalizacja", TRodzajKolumny::Logiczna}},
                                   this);
        auto* filtr = new TFiltrWolnychPol(this);
        filtr->setSourceModel(pola_);
        wolne_ = filtr;
        // The grid works on this view, not on wagi_ itself; rows added or removed in wagi_ reach
        // it through the proxy. The fields table is passed in for the display names.
        widokWag_ = new TWagiPolRankingu(pola_, this);
        widokWag_->setSourceModel(wagi_);
        // Choosing another field in a row frees the old one and takes the new one, so the marks
        // have to be worked out again after each post.
        widokWag_->PoZapisie = [this] { OznaczUzyte(); };

        auto* uklad = new QVBoxLayout(obszar);
        auto* przyciski = new QHBoxLayout;
        dodajPole_ = new QPushButton(Q("+"), obszar);
        dodajPole_->setObjectName("A_DodajPole");
        dodajPole_->setToolTip(Q("Dodaj pole"));
        usunPole_ = new QPushButton(Q("-"), obszar);
        usunPole_->setObjectName("A_UsunPole");
        usunPole_->setToolTip(Q("Usuń pole"));
        przyciski->addWidget(dodajPole_);
        przyciski->addWidget(usunPole_);
        przyciski->addStretch(1);
        siatka_ = new QTableView(obszar);
        siatka_->setObjectName("XDBGrid_PolaFormuly");
        // Set before the selection model is connected below: a view gets a new selection model
        // with its model, and a connection made earlier would stay on the old one.
        siatka_->setModel(widokWag_);
        siatka_->setSelectionBehavior(QAbstractItemView::SelectRows);
        siatka_->setSelectionMode(QAbstractItemView::SingleSelection);
        siatka_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        // The view does not take ownership of column delegates, so both are given the grid as
        // their parent to be freed with it.
        siatka_->setItemDelegateForColumn(kPole, new TDelegatPolaRankingu(wolne_, siatka_));
        siatka_->setItemDelegateForColumn(kWaga, new TDelegatCyfr(3, siatka_));
        siatka_->horizontalHeader()->setSectionResizeMode(kPole, QHeaderView::Stretch);
        uklad->addLayout(przyciski);
        uklad->addWidget(siatka_, 1);
        connect(dodajPole_, &QPushButton::clicked, this, [this] { DodajWiersz(); });
        connect(usunPole_, &QPushButton::clicked, this, [this] { UsunWiersz(); });
        // The list of a row offers what the other rows leave free.
        connect(siatka_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { OznaczUzyte(); });
        // The state of the remove button depends on the row count alone, so it is refreshed on the
        // signals that can change that count.
        connect(wagi_, &QAbstractItemModel::rowsInserted, this, [this] { UstawAkcje(); });
        connect(wagi_, &QAbstractItemModel::rowsRemoved, this, [this] { UstawAkcje(); });
        connect(wagi_, &QAbstractItemModel::modelReset, this, [this] { UstawAkcje(); });
        domyslnaStrona_->Wejscie = [this] { return DomyslnaWejscie(); };
        domyslnaStrona_->Wyjscie = [this] { DomyslnaWyjscie(); };
        domyslnaStrona_->Sprawdz = [this] { return DomyslnaSprawdz(); };
        // The table is still empty and has sent no signal yet, so the button's first state is set
        // by hand.
        UstawAkcje();
    }

    wynikStrona_ = DodajStrone("JvWWP_PoleWynikow", Q("Pole wynikowe"));
    {
        QWidget* obszar = wynikStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        poleWynikowe_ = new TListaObiektow(obszar);
        poleWynikowe_->setObjectName("cxComboBox_PoleWynikowe");
        uklad->addRow(Etykieta("Pole wynikowe:", poleWynikowe_, obszar), poleWynikowe_);
        nowePole_ = new QPushButton(Q("Nowe pole"), obszar);
        nowePole_->setObjectName("NowePole");
        uklad->addRow(QString(), nowePole_);
        connect(nowePole_, &QPushButton::clicked, this, [this] { DodajNowePole(); });
        wynikStrona_->Wejscie = [this] { return WynikWejscie(); };
        wynikStrona_->Wyjscie = [this] { Ranking->PoleWynikowe = PobierzPoleListy(poleWynikowe_); };
        wynikStrona_->Sprawdz = [this] { return SprawdzPoleListy("Pole wynikowe:", poleWynikowe_); };
    }

    zakonczenie_ = DodajStrone("JvWWP_Zakonczenie", Q("Podsumowanie"));
    zakonczenie_->Przyciski = kPrzyciskiOstatniej;
}

void TF_WizardRankingu::UstawTrasy()
{
    // The free formula and the default formula pages are alternatives. The check box is read when
    // the wizard asks for the next page, not now, and the result page's way back reads the same
    // box, so both directions pass through the same formula page.
    nazwaStrona_->Nastepna = [this] { return domyslna_->isChecked() ? domyslnaStrona_ : formulaStrona_; };
    formulaStrona_->Nastepna = [this] { return wynikStrona_; };
    domyslnaStrona_->Nastepna = [this] { return wynikStrona_; };
    wynikStrona_->Poprzednia = [this] { return domyslna_->isChecked() ? domyslnaStrona_ : formulaStrona_; };
    formulaStrona_->Poprzednia = [this] { return nazwaStrona_; };
    domyslnaStrona_->Poprzednia = [this] { return nazwaStrona_; };
}

// ---------------------------------------------------------------- showing

void TF_WizardRankingu::FormShow()
{
    // Empties the controls so that nothing from an earlier showing remains; the pages fill them
    // again when they are entered.
    nazwa_->clear();
    formula_->clear();
    warstwa_->setCurrentIndex(-1);
    poleWynikowe_->setCurrentIndex(-1);
    TGF_Wizard::FormShow();
    // The name before any edit, which NazwaUnikalna needs to recognise that the user left it as it
    // was.
    NazwaPoczatkowa = Ranking ? Ranking->Nazwa : std::string();
}

// ---------------------------------------------------------------- name

bool TF_WizardRankingu::NazwaSprawdz()
{
    // The checks stop at the first refusal, so uniqueness is looked at last, once a name and a
    // layer are given.
    return SprawdzPoleTekstowe("Nazwa rankingu:", nazwa_) && SprawdzPoleListy("Warstwa:", warstwa_) && NazwaUnikalna();
}

bool TF_WizardRankingu::NazwaUnikalna()
{
    const std::string wpisana = nazwa_->text().toStdString();
    // In edit mode the loop below skips no entry, so an entry under the old name would otherwise
    // refuse a ranking whose name did not change.
    if (TrybEdycji && wpisana == NazwaPoczatkowa)
        return true;
    if (!Raport)
        return true;
    // Blanks around the typed name do not count but letter case does: " Miasta " clashes with an
    // existing "Miasta", while "miasta" does not. The message quotes the name as typed.
    const std::string nazwa(TrimView(wpisana));
    const TRankingiCollection* rankingi = Raport->GetRankingi();
    for (int i = 0; i < rankingi->Count(); ++i) {
        // A new ranking may already stand in the report's list; its own entry must not count as a
        // duplicate.
        if (!TrybEdycji && Ranking && i == Ranking->GetIndex())
            continue;
        if (rankingi->PobierzRanking(i)->Nazwa == nazwa) {
            PokazOstrzezenie("W raporcie \"" + Raport->Nazwa + "\" występuje już ranking o nazwie \"" + wpisana +
                             "\". Proszę zmienić nazwę rankingu.");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- free formula

bool TF_WizardRankingu::FormulaWejscie()
{
    PokazLinie(formula_, Ranking->GetFormula()->Lines());
    std::vector<std::string> nazwy;
    if (const TWarstwaCollectionItem* w = WarstwaRankingu(); w && w->GetZrodloDanych())
        for (int i = 0; i < w->GetZrodloDanych()->GetPola()->Count(); ++i)
            nazwy.push_back(w->GetZrodloDanych()->GetPola()->PobierzPole(i)->GetNazwa());
    // Passed on even when empty, for want of a layer or a source, so the highlighter is not left
    // with the fields of a layer chosen before.
    podswietlanie_->UstawPola(std::move(nazwy));
    return true;
}

void TF_WizardRankingu::FormulaWyjscie()
{
    TStringList* formula = Ranking->GetFormula();
    formula->Clear();
    for (const std::string& l : LinieMemo(formula_))
        formula->Add(l);
}

void TF_WizardRankingu::OtworzEdytor()
{
    TWarstwaCollectionItem* w = Raport ? Raport->GetWarstwy()->ZnajdzWarstwe(PobierzPozycjeListy(warstwa_)) : nullptr;
    // The editor works on a copy of the lines, so a cancel, or no registered editor, leaves both
    // the ranking and the memo as they were.
    std::vector<std::string> linie = Ranking->GetFormula()->Lines();
    if (!EdytujFormule(w, nullptr, linie))
        return;
    PokazLinie(formula_, linie);
    // Stores the edited text at once, through the memo, instead of waiting for the page to be
    // left.
    FormulaWyjscie();
}

// ---------------------------------------------------------------- default formula

bool TF_WizardRankingu::DomyslnaWejscie()
{
    // The fields come before the weights because the grid looks up the display names of the weight
    // rows in this table.
    pola_->Wyczysc();
    if (const TWarstwaCollectionItem* w = WarstwaRankingu(); w && w->GetZrodloDanych()) {
        const TPoleZrodlaDanychCollection* pola = w->GetZrodloDanych()->GetPola();
        for (int i = 0; i < pola->Count(); ++i) {
            const TPoleZrodlaDanychCollectionItem* p = pola->PobierzPole(i);
            // The weighted formula is offered numeric fields only; text, boolean and date fields
            // never reach the list.
            if (p->GetTypGIS() == gisFieldTypeNumber || p->GetTypGIS() == gisFieldTypeFloat)
                pola_->DodajWiersz({Q(p->GetNazwa()), Q(p->GetAlias()), false});
        }
    }
    wagi_->Wyczysc();
    const TRankingPolaFormulyDomyslnejCollection* zapisane = Ranking->GetPolaFormulyDomyslnej();
    for (int i = 0; i < zapisane->Count(); ++i) {
        const TRankingPolaFormulyDomyslnejCollectionItem* p = zapisane->PobierzPole(i);
        wagi_->DodajWiersz({Q(p->Pole), p->Waga, p->Normalizacja});
    }
    // A ranking with no saved rows starts with one empty row ready to be filled in.
    if (wagi_->rowCount() == 0)
        DodajWiersz();
    else
        siatka_->setCurrentIndex(widokWag_->index(0, kPole));
    // The marks depend on both tables and on the current row, so they are worked out once all
    // three are in place. The selection signal may have come too early for that, or not at all.
    OznaczUzyte();
    return true;
}

void TF_WizardRankingu::DodajWiersz()
{
    // A new row has no field, weight 1 and normalisation on. Left without a field it marks nothing
    // as used, and DomyslnaWyjscie drops it.
    const int wiersz = wagi_->DodajWiersz({QString(), 1, true});
    siatka_->setCurrentIndex(widokWag_->index(wiersz, kPole));
    OznaczUzyte();
}

void TF_WizardRankingu::UsunWiersz()
{
    const int wiersz = siatka_->currentIndex().row();
    // Without a current cell the row is -1 and nothing is removed.
    if (wiersz < 0 || wiersz >= wagi_->rowCount())
        return;
    wagi_->UsunWiersz(wiersz);
    // The row that moves up into the gap becomes current, or the new last row when the last was
    // removed: with three rows, removing row 2 leaves two, and min(2, 1) selects row 1.
    if (wagi_->rowCount() > 0)
        siatka_->setCurrentIndex(widokWag_->index(std::min(wiersz, wagi_->rowCount() - 1), kPole));
    OznaczUzyte();
}

void TF_WizardRankingu::OznaczUzyte()
{
    const int biezacy = siatka_->currentIndex().row();
    for (int i = 0; i < pola_->rowCount(); ++i) {
        const QVariant nazwa = pola_->Wartosc(i, kPoleNazwa);
        bool uzyte = false;
        // A field counts as used when a row other than the current one holds it. With A in row 0,
        // B in row 1 and row 0 current, B is marked and A is not, so row 0 may keep A or take any
        // free field but not B. With no current row, biezacy is -1 and all rows count.
        for (int w = 0; w < wagi_->rowCount() && !uzyte; ++w)
            uzyte = w != biezacy && wagi_->Wartosc(w, kPole) == nazwa;
        // Writes a mark only when it changes, which spares the table and the views on it needless
        // updates.
        if (pola_->Wartosc(i, kUzyte).toBool() != uzyte)
            pola_->UstawWartosc(i, kUzyte, uzyte);
    }
    // The cast holds because ZbudujStrony puts a TFiltrWolnychPol into wolne_; that class is local
    // to this file.
    static_cast<TFiltrWolnychPol*>(wolne_)->Odswiez();
}

void TF_WizardRankingu::UstawAkcje() { usunPole_->setEnabled(wagi_->rowCount() > 0); }

bool TF_WizardRankingu::DomyslnaSprawdz()
{
    // One row with a field is enough. Empty rows beside it are no error, as they are left out when
    // the page is stored.
    for (int i = 0; i < wagi_->rowCount(); ++i)
        if (!wagi_->Wartosc(i, kPole).toString().isEmpty())
            return true;
    PokazOstrzezenie("Żadne z pól nie zostało wybrane. Należy wybrać przynajmniej jedno pole");
    return false;
}

void TF_WizardRankingu::DomyslnaWyjscie()
{
    TZmianaKursora kursor;
    TRankingPolaFormulyDomyslnejCollection* zapisane = Ranking->GetPolaFormulyDomyslnej();
    // The saved list is rebuilt from the grid, so the order of the rows becomes the saved order:
    // rows A, empty, B are stored as A, B.
    zapisane->Clear();
    for (int i = 0; i < wagi_->rowCount(); ++i) {
        const QString pole = wagi_->Wartosc(i, kPole).toString();
        if (pole.isEmpty())
            continue;
        TRankingPolaFormulyDomyslnejCollectionItem* p = zapisane->DodajPole();
        p->Pole = pole.toStdString();
        p->Waga = wagi_->Wartosc(i, kWaga).toInt();
        p->Normalizacja = wagi_->Wartosc(i, kNormalizacja).toBool();
    }
    const std::string formula = zapisane->UtworzFormuleDomyslna();
    // The generated formula becomes the ranking's single line and replaces whatever was there,
    // including a formula written by hand.
    Ranking->GetFormula()->Clear();
    Ranking->GetFormula()->Add(formula);
    // One evaluation in the checking mode: a formula that does not parse
    // says so now; what only the values could decide waits for the
    // computation.
    TWarstwaCollectionItem* w = WarstwaRankingu();
    kalkulator_->TrybSprawdzania = true;
    try {
        // Without a layer or a source the calculator gets no fields, and the check still runs.
        kalkulator_->UstawPola(w && w->GetZrodloDanych() ? w->GetZrodloDanych()->GetPola() : nullptr);
        kalkulator_->UstawWyrazenie(formula);
        Variant wartosc;
        kalkulator_->Oblicz(wartosc, -1);
    } catch (const EParseError& e) {
        // A formula that does not parse is shown to the user, while other errors just go to the
        // log. Neither leaves this method, and neither undoes the formula and the weights, which
        // the ranking already holds.
        PokazBlad(e.what());
    } catch (const std::exception& e) {
        ZapiszWLogu(e.what());
    }
}

// ---------------------------------------------------------------- result field

bool TF_WizardRankingu::WynikWejscie()
{
    // Fills from the layer chosen on the name page with text, integer and floating-point fields,
    // the types that can take a score. DodajNowePole calls this again to bring a new field into
    // the list.
    WypelnijPolaWarstwyWgTypu(
        poleWynikowe_, warstwa_,
        BitTypuPola(gisFieldTypeString) | BitTypuPola(gisFieldTypeNumber) | BitTypuPola(gisFieldTypeFloat), false);
    // The list must be filled first, or the stored field would have no entry to select.
    UstawPoleListy(poleWynikowe_, Ranking->PoleWynikowe);
    return true;
}

void TF_WizardRankingu::DodajNowePole()
{
    TWarstwaCollectionItem* w = WarstwaRankingu();
    if (!w || !w->GetZrodloDanych())
        return;
    TF_WIzardOpracowaniaPolaSkrocony kreator(this);
    kreator.Warstwa = w;
    // Starts as none, so that a field found here after OK is the one the wizard made; OK without a
    // field counts as a cancel below.
    kreator.Pole = nullptr;
    // The ranking's name, as a name the layer's table can hold.
    std::vector<std::string> zajete;
    const TPoleZrodlaDanychCollection* pola = w->GetZrodloDanych()->GetPola();
    // Names of fields of every type are collected, since a new field may clash with any of them
    // and not just with those the result list shows.
    for (int i = 0; i < pola->Count(); ++i)
        zajete.push_back(pola->PobierzPole(i)->GetNazwa());
    kreator.ProponowanaNazwa = NazwaPolaDBF(Ranking->Nazwa, zajete);
    if ((PokazKreatorPola ? PokazKreatorPola(kreator) : kreator.exec()) != mrOk || !kreator.Pole)
        return;
    TPoleZrodlaDanychCollectionItem* pole = kreator.Pole;
    // Name and type are copied out now, so nothing after the source's fields are synchronised
    // reads through the item again.
    const std::string nazwa = pole->GetNazwa();
    const TGIS_FieldType typ = pole->GetTypGIS();
    {
        // The block ends before the message below, so the changed cursor does not last while the
        // user reads it.
        TZmianaKursora kursor;
        TZrodloDanych* zrodlo = w->GetZrodloDanych();
        // A database source first prepares its query for the new field; then the layer's fields
        // are synchronised, and only after that are the values computed, if the user asked for it.
        // The windows are told last, when the field is complete.
        if (auto* baza = dynamic_cast<TBazaDanych*>(zrodlo))
            baza->PrzygotujZapytaniePola(nazwa);
        zrodlo->SynchronizujPolaWarstwy();
        if (kreator.ObliczPoZakonczeniu)
            w->WyznaczPole(nazwa);
        if (Wyslij)
            Wyslij(TOdbiorcyKomunikatu{okOknoGlowne, okMapa, okOknoDanych}, kkDokumentZmieniony);
    }
    // The field stays in the layer; it just cannot hold scores.
    if (typ == gisFieldTypeBoolean || typ == gisFieldTypeDate) {
        // The list is not refilled here, as it would not show a field of these types, and the
        // choice made before stays.
        PokazInformacje(
            "Dodane pole nie jest polem numerycznym ani tekstowym dlatego nie może przechowywać wyniku indeksu.");
        return;
    }
    // Refilling brings the new field into the list but selects the stored result field, so the
    // second call is needed to move the choice to the new one. The ranking itself takes it over in
    // the page's Wyjscie.
    WynikWejscie();
    UstawPoleListy(poleWynikowe_, nazwa);
}
