#pragma once
// Controls the wizards' pages share: a drop-down list whose entries carry a
// model object, a path edit with an ellipsis button, and a small in-memory
// table for the field grids with its digits-only editor.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QGroupBox>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QToolButton;
class TPersistent;

// A list to choose from, not to type in. Each entry has a text and may
// carry an object it refers to (not owned). Delete clears the choice.
class TListaObiektow : public QComboBox {
    Q_OBJECT
public:
    explicit TListaObiektow(QWidget* parent = nullptr);

    // Empties the list; nothing is chosen.
    void Wyczysc();
    void Dodaj(const std::string& tekst, TPersistent* obiekt = nullptr);
    TPersistent* Obiekt(int indeks) const;
    // The chosen entry's object; none when nothing is chosen.
    TPersistent* WybranyObiekt() const { return Obiekt(currentIndex()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<TPersistent*> obiekty_;
};

// Runs `praca` each time the user steps into the control (by Tab, a click
// or a shortcut), not when the focus comes back to it as its own drop-down,
// a box over the window or another window closes: a list filled again then
// would drop the entry the user has just clicked in its drop-down.
void NaWejsciu(QWidget* kontrolka, std::function<void()> praca);

// A path edit with an ellipsis button beside it, which asks the page for a
// file.
class TEdycjaPrzycisku : public QWidget {
    Q_OBJECT
public:
    explicit TEdycjaPrzycisku(QWidget* parent = nullptr);
    QLineEdit* Edycja() const { return edycja_; }
    QToolButton* Przycisk() const { return przycisk_; }
    std::string Tekst() const;
    void UstawTekst(const std::string& tekst);

signals:
    void KliknietoPrzycisk();

private:
    QLineEdit* edycja_;
    QToolButton* przycisk_;
};

// A titled group of options of which one is chosen, the first at start.
class TGrupaOpcji : public QGroupBox {
    Q_OBJECT
public:
    TGrupaOpcji(const QString& tytul, const QStringList& opcje, QWidget* parent = nullptr);
    int ItemIndex() const;
    void UstawItemIndex(int indeks);
    QRadioButton* Opcja(int indeks) const;
    int LiczbaOpcji() const;

signals:
    void ZmianaWyboru(int indeks);

private:
    QButtonGroup* grupa_;
};

enum class TRodzajKolumny { Tekst, Logiczna, Liczba };

struct TKolumnaTabeli {
    QString Nazwa;
    TRodzajKolumny Rodzaj = TRodzajKolumny::Tekst;
    bool TylkoDoOdczytu = false;
    // Texts are cut to it; numbers have at most this many digits.
    int MaksDlugosc = 80;
};

// Rows of values under named columns: a text, a check box (true or false)
// or a whole number (none while empty). The view's header shows the
// columns' names, by which the field checks find them.
class TTabelaPamieci : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTabelaPamieci(std::vector<TKolumnaTabeli> kolumny, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The column of that name; -1 when there is none.
    int Kolumna(const QString& nazwa) const;
    void Wyczysc();
    // Appends a row (values by column; missing ones empty); its number.
    int DodajWiersz(const std::vector<QVariant>& wartosci);
    // Replaces every row at once (values by column, as DodajWiersz takes
    // them): one reset for the views, however long the table.
    void UstawWiersze(const std::vector<std::vector<QVariant>>& wiersze);
    void UsunWiersz(int wiersz);
    // A text column's text, a logical column's true or false, a number
    // column's number or an invalid value for an empty cell.
    QVariant Wartosc(int wiersz, int kolumna) const;
    void UstawWartosc(int wiersz, int kolumna, const QVariant& wartosc);

private:
    QVariant Norma(int kolumna, const QVariant& wartosc) const;
    // The row of the values by column, each normalised, missing ones empty.
    std::vector<QVariant> Wiersz(const std::vector<QVariant>& wartosci) const;

    std::vector<TKolumnaTabeli> kolumny_;
    std::vector<std::vector<QVariant>> wiersze_;
};

// One grid's own titles over a shared table.
class TTytulyKolumn : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit TTytulyKolumn(QObject* parent = nullptr) : QIdentityProxyModel(parent) {}
    void UstawTytul(int kolumna, const QString& tytul) { tytuly_[kolumna] = tytul; }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::map<int, QString> tytuly_;
};

// An edit that takes digits only: every other typed character is dropped
// (not passed on to the grid around it), and pasted text must be digits.
class TEdycjaCyfr : public QLineEdit {
    Q_OBJECT
public:
    TEdycjaCyfr(int cyfry, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The editor of a number column: digits only, at most `cyfry` of them.
class TDelegatCyfr : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDelegatCyfr(int cyfry, QObject* parent = nullptr) : QStyledItemDelegate(parent), cyfry_(cyfry) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int cyfry_;
};
