/*
 * Implements the controls that wizard pages are built from. The drop-down list keeps a vector of
 * object pointers parallel to its entries, so the two must be filled and emptied together. The
 * table model passes each value through one normalising step, Norma, before storing it, whether it
 * comes from a grid or from code, so readers get cells already typed and cut. A grid's edit
 * arrives in setData, which asks flags for permission and hands over to UstawWartosc; whole rows
 * are prepared by Wiersz. The digits-only edit and its delegate stop wrong characters earlier,
 * while the user types.
 */
#include "wizards/wizard_controls.h"

#include "model/base/value_checks.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- list

TListaObiektow::TListaObiektow(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void TListaObiektow::Wyczysc()
{
    // The objects go first, so a handler started by clearing the entries finds null for every
    // index instead of an object of the old fill.
    obiekty_.clear();
    clear();
    setCurrentIndex(-1);
}

void TListaObiektow::Dodaj(const std::string& tekst, TPersistent* obiekt)
{
    // The pointer is stored before the entry exists, so a handler of the index change that addItem
    // may cause already finds it. Both land at the same index only while entries are added through
    // this method alone.
    obiekty_.push_back(obiekt);
    // A list that was empty chooses its first entry by itself: a fill
    // chooses nothing.
    const int wybrany = currentIndex();
    addItem(QString::fromStdString(tekst));
    // Only a list without a choice is put back to -1; an entry chosen earlier, say index 2, stays
    // chosen while others are appended.
    if (wybrany < 0)
        setCurrentIndex(-1);
}

// Index -1, which an empty choice gives, and an index past the end both give null, so
// WybranyObiekt needs no check of its own.
TPersistent* TListaObiektow::Obiekt(int indeks) const
{
    return indeks >= 0 && indeks < static_cast<int>(obiekty_.size()) ? obiekty_[static_cast<size_t>(indeks)] : nullptr;
}

void TListaObiektow::keyPressEvent(QKeyEvent* event)
{
    // Delete with Shift, Ctrl or the keypad modifier is not taken here and goes to the combo box.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        setCurrentIndex(-1);
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---------------------------------------------------------------- entry

namespace {

class TNaWejsciu : public QObject {
public:
    TNaWejsciu(QObject* rodzic, std::function<void()> praca) : QObject(rodzic), praca_(std::move(praca)) {}

protected:
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override
    {
        if (zdarzenie->type() == QEvent::FocusIn) {
            const Qt::FocusReason powod = static_cast<QFocusEvent*>(zdarzenie)->reason();
            // A closing drop-down returns the focus with the popup reason, a reactivated window
            // with the active-window reason.
            if (powod != Qt::PopupFocusReason && powod != Qt::ActiveWindowFocusReason)
                praca_();
        }
        return QObject::eventFilter(obiekt, zdarzenie);
    }

private:
    std::function<void()> praca_;
};

} // namespace

void NaWejsciu(QWidget* kontrolka, std::function<void()> praca)
{
    // The filter is a child of the control and is destroyed with it. Each call adds another
    // filter, so two calls for one control run both handlers.
    kontrolka->installEventFilter(new TNaWejsciu(kontrolka, std::move(praca)));
}

// ---------------------------------------------------------------- path edit

TEdycjaPrzycisku::TEdycjaPrzycisku(QWidget* parent)
    : QWidget(parent), edycja_(new QLineEdit(this)), przycisk_(new QToolButton(this))
{
    edycja_->setObjectName("Edycja");
    przycisk_->setObjectName("Przycisk");
    przycisk_->setText(QString::fromUtf8("…"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edycja_, 1);
    layout->addWidget(przycisk_);
    // Focus given to the whole control lands in the line edit.
    setFocusProxy(edycja_);
    connect(przycisk_, &QToolButton::clicked, this, &TEdycjaPrzycisku::KliknietoPrzycisk);
}

std::string TEdycjaPrzycisku::Tekst() const { return edycja_->text().toStdString(); }

void TEdycjaPrzycisku::UstawTekst(const std::string& tekst) { edycja_->setText(QString::fromStdString(tekst)); }

// ---------------------------------------------------------------- options

TGrupaOpcji::TGrupaOpcji(const QString& tytul, const QStringList& opcje, QWidget* parent)
    : QGroupBox(tytul, parent), grupa_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < opcje.size(); ++i) {
        auto* opcja = new QRadioButton(opcje[i], this);
        // The button's id is the option's position, the number that ItemIndex and ZmianaWyboru
        // report.
        grupa_->addButton(opcja, i);
        layout->addWidget(opcja);
    }
    // Checked before the signal is connected, so building the group reports no change.
    if (!opcje.isEmpty())
        grupa_->button(0)->setChecked(true);
    // Going from option 0 to option 2 toggles two buttons; only the one switched on is reported,
    // so ZmianaWyboru comes once, with 2.
    connect(grupa_, &QButtonGroup::idToggled, this, [this](int id, bool wlaczona) {
        if (wlaczona)
            emit ZmianaWyboru(id);
    });
}

// Gives -1 when no option is checked, as in a group made from an empty list.
int TGrupaOpcji::ItemIndex() const { return grupa_->checkedId(); }

// An index without a button changes nothing. A change made here raises ZmianaWyboru just as a
// click does.
void TGrupaOpcji::UstawItemIndex(int indeks)
{
    if (QAbstractButton* opcja = grupa_->button(indeks))
        opcja->setChecked(true);
}

QRadioButton* TGrupaOpcji::Opcja(int indeks) const { return qobject_cast<QRadioButton*>(grupa_->button(indeks)); }

int TGrupaOpcji::LiczbaOpcji() const { return static_cast<int>(grupa_->buttons().size()); }

// ---------------------------------------------------------------- table

TTabelaPamieci::TTabelaPamieci(std::vector<TKolumnaTabeli> kolumny, QObject* parent)
    : QAbstractTableModel(parent), kolumny_(std::move(kolumny))
{
}

int TTabelaPamieci::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(wiersze_.size());
}

int TTabelaPamieci::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kolumny_.size());
}

// An index outside the table gives an invalid value, the same answer as an empty number cell.
QVariant TTabelaPamieci::Wartosc(int wiersz, int kolumna) const
{
    if (wiersz < 0 || wiersz >= rowCount() || kolumna < 0 || kolumna >= columnCount())
        return {};
    return wiersze_[static_cast<size_t>(wiersz)][static_cast<size_t>(kolumna)];
}

// The column number is not checked here: callers pass one they have tested or counted themselves.
QVariant TTabelaPamieci::Norma(int kolumna, const QVariant& wartosc) const
{
    const TKolumnaTabeli& k = kolumny_[static_cast<size_t>(kolumna)];
    switch (k.Rodzaj) {
    // An invalid value turns into false, so a logical cell is never empty.
    case TRodzajKolumny::Logiczna: return QVariant(wartosc.toBool());
    case TRodzajKolumny::Liczba: {
        if (!wartosc.isValid() || wartosc.isNull())
            return {};
        const QString tekst = wartosc.toString().trimmed();
        bool ok = false;
        const int liczba = tekst.toInt(&ok);
        // With MaksDlugosc 3, " 42 " is stored as 42, while "1234", "-5" and "abc" leave the cell
        // empty. Leading zeros count as digits: "0042" is too long.
        if (!ok || tekst.size() > k.MaksDlugosc || liczba < 0)
            return {};
        return QVariant(liczba);
    }
    case TRodzajKolumny::Tekst: break;
    }
    return QVariant(wartosc.toString().left(k.MaksDlugosc));
}

// Read-only columns are not refused here: TylkoDoOdczytu binds only edits coming through setData,
// so code can still fill them.
void TTabelaPamieci::UstawWartosc(int wiersz, int kolumna, const QVariant& wartosc)
{
    if (wiersz < 0 || wiersz >= rowCount() || kolumna < 0 || kolumna >= columnCount())
        return;
    wiersze_[static_cast<size_t>(wiersz)][static_cast<size_t>(kolumna)] = Norma(kolumna, wartosc);
    const QModelIndex i = index(wiersz, kolumna);
    emit dataChanged(i, i);
}

QVariant TTabelaPamieci::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TKolumnaTabeli& k = kolumny_[static_cast<size_t>(index.column())];
    const QVariant v = Wartosc(index.row(), index.column());
    // A logical column answers the check-state role only, so the view draws a box without the word
    // true or false beside it.
    if (k.Rodzaj == TRodzajKolumny::Logiczna) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    return {};
}

bool TTabelaPamieci::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const TKolumnaTabeli& k = kolumny_[static_cast<size_t>(index.column())];
    if (k.Rodzaj == TRodzajKolumny::Logiczna) {
        if (role != Qt::CheckStateRole)
            return false;
        // The view sends a check state, not a bool: Unchecked is 0 and Checked is 2, and only the
        // latter is stored as true.
        UstawWartosc(index.row(), index.column(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    // True tells the view that the edit was taken, not that it was kept as typed: Norma may have
    // cut or emptied it.
    UstawWartosc(index.row(), index.column(), value);
    return true;
}

Qt::ItemFlags TTabelaPamieci::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TKolumnaTabeli& k = kolumny_[static_cast<size_t>(index.column())];
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (k.TylkoDoOdczytu)
        return f;
    return f | (k.Rodzaj == TRodzajKolumny::Logiczna ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TTabelaPamieci::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return kolumny_[static_cast<size_t>(section)].Nazwa;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The comparison is case-sensitive, and of two columns with the same name the first is found.
int TTabelaPamieci::Kolumna(const QString& nazwa) const
{
    for (size_t i = 0; i < kolumny_.size(); ++i)
        if (kolumny_[i].Nazwa == nazwa)
            return static_cast<int>(i);
    return -1;
}

void TTabelaPamieci::Wyczysc()
{
    beginResetModel();
    wiersze_.clear();
    endResetModel();
}

// The result has exactly one cell per column, which lets Wartosc index a row without checking its
// length. Values past the last column are ignored; a missing one becomes false, an empty text or
// an invalid number, by the column's kind.
std::vector<QVariant> TTabelaPamieci::Wiersz(const std::vector<QVariant>& wartosci) const
{
    std::vector<QVariant> nowy(kolumny_.size());
    for (size_t i = 0; i < nowy.size(); ++i)
        nowy[i] = Norma(static_cast<int>(i), i < wartosci.size() ? wartosci[i] : QVariant());
    return nowy;
}

int TTabelaPamieci::DodajWiersz(const std::vector<QVariant>& wartosci)
{
    const int wiersz = rowCount();
    // Prepared before the insertion is announced, so only the append itself falls between the
    // begin and end calls.
    std::vector<QVariant> nowy = Wiersz(wartosci);
    beginInsertRows({}, wiersz, wiersz);
    wiersze_.push_back(std::move(nowy));
    endInsertRows();
    return wiersz;
}

void TTabelaPamieci::UstawWiersze(const std::vector<std::vector<QVariant>>& wiersze)
{
    beginResetModel();
    wiersze_.clear();
    wiersze_.reserve(wiersze.size());
    for (const std::vector<QVariant>& wartosci : wiersze)
        wiersze_.push_back(Wiersz(wartosci));
    endResetModel();
}

// The rows below move up by one, so a caller removing several must go from the highest number to
// the lowest.
void TTabelaPamieci::UsunWiersz(int wiersz)
{
    if (wiersz < 0 || wiersz >= rowCount())
        return;
    beginRemoveRows({}, wiersz, wiersz);
    wiersze_.erase(wiersze_.begin() + wiersz);
    endRemoveRows();
}

// Columns without a title of their own fall back to the shared table's names, which stay
// unchanged, so Kolumna still finds fields by them.
QVariant TTytulyKolumn::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto it = tytuly_.find(section);
        if (it != tytuly_.end())
            return it->second;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

TEdycjaCyfr::TEdycjaCyfr(int cyfry, QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(cyfry);
    // The pattern also matches an empty text, so the content can be deleted.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void TEdycjaCyfr::keyPressEvent(QKeyEvent* event)
{
    const QString tekst = event->text();
    // Keys such as Backspace, Enter and the arrows carry no printable character and go straight to
    // the base edit.
    if (tekst.size() == 1 && tekst.front().isPrint()) {
        char32_t znak = tekst.front().unicode();
        FiltrujZnak(znak, U"0123456789");
        if (znak)
            QLineEdit::keyPressEvent(event);
        // Dropped or taken, a character typed here goes no further.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The table's MaksDlugosc is not consulted, so cyfry_ has to agree with it: with 5 here and 4
// there, a typed 12345 would be emptied by Norma.
QWidget* TDelegatCyfr::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new TEdycjaCyfr(cyfry_, parent);
}
