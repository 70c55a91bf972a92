#pragma once
// The dialog in which the user types the attribute values of one map
// object: every field of the layer's data source with the object's value,
// checked by the field's type as it is typed and stored, written to the
// object and passed to the data source as a record operation on OK.
//
// Only the rows whose text the user changed are written: the grid shows a
// missing value as its type's empty value, and writing every row back would
// turn the object's nulls into 0, False or a date. A cell the user empties
// stores Null. A refused change puts back the values the object held.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "platform/variant.h"
#include "ui_base/base_forms.h"

class QTableView;
class TWarstwaCollectionItem;

// One row of the grid.
struct TWierszAtrybutu {
    std::string Atrybut;
    std::string Wartosc;
    std::string NazwaPola;
    // What the grid showed first: a row is written only when it differs.
    std::string Poczatkowa;
    TGIS_FieldType Typ = gisFieldTypeString;
    bool Wyznaczane = false;
    // The kernel field's decimals (number fields) and the width it is
    // saved with; 0 for no limit.
    int Miejsca = 0;
    int Szerokosc = 0;
    // The code page of the table a text is written to; 0 when the text goes
    // elsewhere (a database) and any character is held.
    int StronaKodowa = 0;
    // The field's store keeps NaN and the infinities, typed as words.
    bool NieLiczby = false;
};

// How a typed text becomes a field's value, and what the user is told when
// it cannot. A number takes a comma, a dot or the system's separator as its
// decimal mark, and a minus or the system's own sign, whatever characters
// the system's locale writes them with; the locale gives the short date
// format (with the year in four digits). What the grid shows reads back as
// the very same value.
namespace atrybuty {
// The key filter's characters of a row; empty for no filter.
std::u32string DozwoloneZnaki(const TWierszAtrybutu& wiersz);
// The value the text stores; false with the message when it cannot.
// An empty text stores Null.
bool Przelicz(const TWierszAtrybutu& wiersz, const std::string& tekst, Variant& wartosc, std::string& blad);
// The text the grid shows for a stored value: a missing number blank, as
// a save writes it; another missing value as its type's empty value.
std::string Tekst(const TWierszAtrybutu& wiersz, const Variant& wartosc);
} // namespace atrybuty

// Three text columns (Atrybut, Wartość, NazwaPola) with no size limit;
// derived rows read-only and teal.
class TModelAtrybutow : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int KolumnaAtrybut = 0;
    static constexpr int KolumnaWartosc = 1;
    static constexpr int KolumnaNazwaPola = 2;

    using QAbstractTableModel::QAbstractTableModel;
    void Ustaw(std::vector<TWierszAtrybutu> wiersze);
    const std::vector<TWierszAtrybutu>& Wiersze() const { return wiersze_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stores the text when it converts to the row's type; otherwise shows
    // the message and stores nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void Edytowano();

private:
    std::vector<TWierszAtrybutu> wiersze_;
};

// The value cell's editor by the row's type: the key filter while typing,
// the check when the text is stored; a text that fails keeps the user in
// the cell.
class TDelegatAtrybutow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

class TFEdycjaDanych : public TGF_Dialog {
    Q_OBJECT
public:
    explicit TFEdycjaDanych(QWidget* parent = nullptr);

    // Set by the caller before showing.
    TWarstwaCollectionItem* Warstwa = nullptr;
    std::int32_t Uid = -1;
    bool NowyObiekt = false;

    QTableView* Siatka() const { return siatka_; }
    TModelAtrybutow& Model() const { return *model_; }
    bool Zmodyfikowany() const { return zmodyfikowany_; }

    // Writes the changed rows to the object and runs the record operation;
    // false when the source refused or a value could not be stored, the
    // object then as it was (a change) or with the values set (a new one).
    bool ZapiszAtrybuty();

public slots:
    // OK stores first and closes only when the source took the change.
    void done(int wynik) override;

protected:
    void FormShow() override;

private:
    void Wypelnij();
    void OdswiezOK();

    QTableView* siatka_;
    TModelAtrybutow* model_;
    bool zmodyfikowany_ = false;
};
