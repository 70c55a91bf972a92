/*
 * Moves values from Qt controls and table models into the checks of model/base/value_checks.h and
 * returns their results unchanged. A field check sends the control's text with a callback that
 * focuses that control, so the model's side can move the focus without knowing the widget. The
 * column checks first copy the whole column into Variants, while the plain row checks send just
 * the row count, 0 for a null table.
 */
#include "ui_base/dialog_checks.h"

#include "model/base/value_checks.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

void UstawFokus(QWidget* w)
{
    // isVisible is also false while a parent is hidden, as on a tab page that is not current, so
    // such a page has to be opened before this call.
    if (w && w->isVisible())
        w->setFocus();
}

Variant NaWariant(const QVariant& v)
{
    // A null QVariant can still carry a type, so this test comes before the switch; otherwise a
    // null integer would read as 0.
    if (!v.isValid() || v.isNull())
        return Variant::Null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return Variant(static_cast<long long>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    default: return Variant(v.toString().toStdString());
    }
}

// The column's values, the check state first: a checked box is true.
std::vector<Variant> Kolumna(const QAbstractItemModel* tabela, const std::string& nazwa)
{
    std::vector<Variant> out;
    if (!tabela)
        return out;
    int column = -1;
    for (int c = 0; c < tabela->columnCount() && column < 0; ++c) {
        if (tabela->headerData(c, Qt::Horizontal).toString().toStdString() == nazwa)
            column = c;
    }
    for (int r = 0; r < tabela->rowCount(); ++r) {
        // Without a matching header each row still gives a Null, so the list keeps one entry per
        // row and its positions stay row numbers.
        if (column < 0) {
            out.push_back(Variant::Null());
            continue;
        }
        const QModelIndex index = tabela->index(r, column);
        const QVariant state = tabela->data(index, Qt::CheckStateRole);
        // A partly checked box counts as false, because only Qt::Checked compares equal.
        if (state.isValid())
            out.push_back(Variant(state.toInt() == Qt::Checked));
        else
            out.push_back(NaWariant(tabela->data(index, Qt::EditRole)));
    }
    return out;
}

} // namespace

bool SprawdzPoleTekstowe(const std::string& etykieta, QLineEdit* edycja)
{
    return SprawdzWartoscPola(etykieta, edycja->text().toStdString(), [edycja] { UstawFokus(edycja); });
}

bool SprawdzPolePrzycisku(const std::string& etykieta, QLineEdit* edycja)
{
    return SprawdzPoleTekstowe(etykieta, edycja);
}

bool SprawdzPoleMemo(const std::string& etykieta, QPlainTextEdit* memo)
{
    return SprawdzWartoscPola(etykieta, memo->toPlainText().toStdString(), [memo] { UstawFokus(memo); });
}

bool SprawdzPoleMemoNaZakladce(const std::string& etykieta, QPlainTextEdit* memo, QWidget* zakladka)
{
    return SprawdzWartoscPola(etykieta, memo->toPlainText().toStdString(), [memo, zakladka] {
        // A page's direct parent is the tab widget's inner stack, so the search climbs to the
        // nearest QTabWidget; with a null page it is skipped.
        for (QWidget* p = zakladka ? zakladka->parentWidget() : nullptr; p; p = p->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                tabs->setCurrentWidget(zakladka);
                break;
            }
        }
        UstawFokus(memo);
    });
}

bool SprawdzPoleListy(const std::string& etykieta, QComboBox* lista)
{
    return SprawdzWartoscPola(etykieta, lista->currentText().toStdString(), [lista] { UstawFokus(lista); });
}

bool SprawdzWybranePola(const std::string& nazwaKolumny, const QAbstractItemModel* tabela, int* wiersz)
{
    // The vector argument selects the model's overload, so this is no recursion.
    return SprawdzWybranePola(nazwaKolumny, Kolumna(tabela, nazwaKolumny), wiersz);
}

bool SprawdzPolaZPliku(const QAbstractItemModel* tabela) { return SprawdzPolaZPliku(tabela ? tabela->rowCount() : 0); }

bool SprawdzZdefiniowanePola(const QAbstractItemModel* tabela)
{
    return SprawdzZdefiniowanePola(tabela ? tabela->rowCount() : 0);
}

bool SprawdzKolumneNiezerowa(const std::string& nazwaKolumny, const QAbstractItemModel* tabela, int* wiersz)
{
    return SprawdzKolumneNiezerowa(nazwaKolumny, Kolumna(tabela, nazwaKolumny), wiersz);
}
