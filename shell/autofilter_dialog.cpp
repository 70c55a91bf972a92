/*
 * Edits the filter of one column as up to two conditions joined by And or Or. The constructor
 * builds two rows, each an operator box and an editable value box; UstawWarunki loads an existing
 * filter into them, and Warunek turns them back into a TFilterNode. The boxes carry the state
 * between these steps: an operator item holds its enum value, or -1 for no condition, and a value
 * item holds its index in lista_. Closing with mrOk passes through done, which refuses while a
 * value cannot be read.
 */
#include "shell/autofilter_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/base/ui_services.h"
#include "shell/filter_builder.h"
#include "shell/localisation.h"

namespace {

QString Tekst(const char* id) { return QString::fromStdString(TekstZasobu(id)); }

// Tells whether the operator compares text patterns, so that its value is handled as text whatever
// the column's type. The test relies on the enum's order: an operator declared between BeginsWith
// and NotContains counts as one of them.
bool Wieloznaczny(TColumnFilterOperator op)
{
    return op >= TColumnFilterOperator::BeginsWith && op <= TColumnFilterOperator::NotContains;
}

} // namespace

// The column and the values are moved into members, so the body must read kolumna_ and lista_, not
// the emptied parameters.
TF_Autofiltr::TF_Autofiltr(TGridColumnInfo kolumna, std::vector<Variant> wartosci, double dzis, QWidget* parent)
    : TGF_Dialog(parent), kolumna_(std::move(kolumna)), lista_(std::move(wartosci)), dzis_(dzis)
{
    setObjectName("F_Autofiltr");
    setWindowTitle(Tekst("FilterCustomFilter"));
    auto* uklad = new QVBoxLayout(PanelGen2());
    auto* pokaz = new QLabel(Tekst("FilterShowRowsWhere"), PanelGen2());
    pokaz->setObjectName("L_PokazWiersze");
    uklad->addWidget(pokaz);
    auto* nazwa = new QLabel(QString::fromStdString(kolumna_.Caption), PanelGen2());
    nazwa->setObjectName("L_Kolumna");
    QFont gruba = nazwa->font();
    gruba.setBold(true);
    nazwa->setFont(gruba);
    uklad->addWidget(nazwa);

    auto* warunki = new QGridLayout;
    warunki->setColumnStretch(1, 1);
    // Both radio buttons share one parent, which makes Qt treat them as exclusive: checking one
    // clears the other.
    i_ = new QRadioButton(Tekst("FilterAnd"), PanelGen2());
    i_->setObjectName("RB_I");
    lub_ = new QRadioButton(Tekst("FilterOr"), PanelGen2());
    lub_->setObjectName("RB_Lub");
    i_->setChecked(true);
    auto* spojnik = new QHBoxLayout;
    spojnik->addWidget(i_);
    spojnik->addWidget(lub_);
    spojnik->addStretch(1);
    const std::vector<TColumnFilterOperator> operatory = ColumnFilterOperators(kolumna_.Type);
    for (int i = 0; i < 2; ++i) {
        auto* op = new QComboBox(PanelGen2());
        op->setObjectName(QString("CB_Operator%1").arg(i + 1));
        // The empty item: no condition.
        op->addItem(QString(), -1);
        for (TColumnFilterOperator o : operatory)
            op->addItem(Tekst(ColumnFilterOperatorTextId(o)), static_cast<int>(o));
        auto* wartosc = new QComboBox(PanelGen2());
        wartosc->setObjectName(QString("CB_Wartosc%1").arg(i + 1));
        wartosc->setEditable(true);
        // What is typed stays as typed: a completed "Ł" would begin "Łódź".
        wartosc->setCompleter(nullptr);
        wartosc->setInsertPolicy(QComboBox::NoInsert);
        wartosc->setMinimumContentsLength(16);
        for (std::size_t v = 0; v < lista_.size(); ++v)
            wartosc->addItem(QString::fromStdString(GridValueText(lista_[v], kolumna_)), static_cast<int>(v));
        // Adding the first item to an empty combo box selects it, so the selection and the text
        // are cleared to start with no value.
        wartosc->setCurrentIndex(-1);
        wartosc->setEditText(QString());
        operatory_[i] = op;
        wartosci_[i] = wartosc;
        // Connected only after the items are added, because the first addItem already changes the
        // index. OdswiezWartosci reads both rows, and in the first pass the second does not exist
        // yet.
        connect(op, &QComboBox::currentIndexChanged, this, &TF_Autofiltr::OdswiezWartosci);
        // The conditions take grid rows 0 and 2, leaving row 1 for the And and Or buttons.
        warunki->addWidget(op, i * 2, 0);
        warunki->addWidget(wartosc, i * 2, 1);
    }
    warunki->addLayout(spojnik, 1, 0, 1, 2);
    operatory_[0]->setCurrentIndex(IndeksOperatora(0, TColumnFilterOperator::Equals));
    uklad->addLayout(warunki);
    // The wildcards of the text operators.
    if (kolumna_.Type == TGIS_DataSetFieldType::String) {
        auto* znak = new QLabel(Tekst("FilterUse") + " _ " + Tekst("FilterAnyCharacter"), PanelGen2());
        znak->setObjectName("L_DowolnyZnak");
        auto* ciag = new QLabel(Tekst("FilterUse") + " % " + Tekst("FilterAnyCharacters"), PanelGen2());
        ciag->setObjectName("L_DowolnyCiag");
        uklad->addWidget(znak);
        uklad->addWidget(ciag);
    }
    uklad->addStretch(1);
    // Needed even if the selection above sent no signal: the value boxes are created enabled, and
    // the empty second row must start disabled.
    OdswiezWartosci();
    resize(460, 270);
}

// Gives -1 when the operator is not offered for this column's type; UstawWarunek relies on that to
// skip such a condition.
int TF_Autofiltr::IndeksOperatora(int i, TColumnFilterOperator op) const
{
    return operatory_[i]->findData(static_cast<int>(op));
}

// A disabled box keeps its text, so switching the operator there and back loses nothing;
// CzytajWarunek ignores the text while the operator needs no value.
void TF_Autofiltr::OdswiezWartosci()
{
    for (int i = 0; i < 2; ++i) {
        const int op = operatory_[i]->currentData().toInt();
        wartosci_[i]->setEnabled(op >= 0 && ColumnFilterNeedsValue(static_cast<TColumnFilterOperator>(op)));
    }
}

// Leaves the row as it was when the node is not a condition on this column or its operator is not
// in the list.
void TF_Autofiltr::UstawWarunek(int i, const TFilterNode& wezel)
{
    TColumnFilterOperator op;
    Variant v;
    if (!ColumnFilterFromNode(wezel, kolumna_, dzis_, op, v) || IndeksOperatora(i, op) < 0)
        return;
    operatory_[i]->setCurrentIndex(IndeksOperatora(i, op));
    if (!ColumnFilterNeedsValue(op))
        return;
    // Other values are formatted exactly as the list items were, so that findText can find them; a
    // pattern is shown as plain text.
    const QString tekst = QString::fromStdString(Wieloznaczny(op) ? VarToStr(v) : GridValueText(v, kolumna_));
    const int indeks = wartosci_[i]->findText(tekst, Qt::MatchExactly);
    // The index goes first: setting it to -1 clears the edit text, which the next line then fills
    // with a value absent from the list.
    wartosci_[i]->setCurrentIndex(indeks);
    wartosci_[i]->setEditText(tekst);
}

// Accepts a single part that is either one condition or a group of two; anything else leaves the
// rows untouched. The part is tried whole first, so a group that converts as one condition fills
// only the first row.
void TF_Autofiltr::UstawWarunki(const std::vector<TFilterNode>& czesci)
{
    if (czesci.size() != 1)
        return;
    const TFilterNode& czesc = czesci.front();
    TColumnFilterOperator op;
    Variant v;
    if (ColumnFilterFromNode(czesc, kolumna_, dzis_, op, v)) {
        UstawWarunek(0, czesc);
        return;
    }
    if (!czesc.IsGroup || czesc.Children.size() != 2)
        return;
    // Both children must convert before either row is filled, or a group with an unsuitable second
    // half would appear as its first half alone. The op and v results are discarded here.
    for (const TFilterNode& c : czesc.Children)
        if (!ColumnFilterFromNode(c, kolumna_, dzis_, op, v))
            return;
    UstawWarunek(0, czesc.Children[0]);
    UstawWarunek(1, czesc.Children[1]);
    (czesc.Or ? lub_ : i_)->setChecked(true);
}

// Returns false only when typed text cannot be read as a value. True with jest false means an
// empty row, and wezel is then left alone.
bool TF_Autofiltr::CzytajWarunek(int i, bool& jest, TFilterNode& wezel, std::string& blad) const
{
    const int kod = operatory_[i]->currentData().toInt();
    jest = kod >= 0;
    if (!jest)
        return true;
    const auto op = static_cast<TColumnFilterOperator>(kod);
    Variant v;
    if (ColumnFilterNeedsValue(op)) {
        const QComboBox* pole = wartosci_[i];
        const QString tekst = pole->currentText();
        const int indeks = pole->currentIndex();
        // Typing over a picked item does not move the index, so the text must match too. After
        // picking 5 and typing 57, the index still points at 5, and the typed text is parsed
        // instead.
        if (indeks >= 0 && pole->itemText(indeks) == tekst) {
            // A value picked from the list is taken as the column holds it.
            v = lista_[static_cast<std::size_t>(pole->itemData(indeks).toInt())];
            if (Wieloznaczny(op))
                v = Variant(tekst.toStdString());
        } else {
            // A text operator reads what was typed as a string even in a column of another type,
            // so a fragment need not be a complete value of that type.
            TGridColumnInfo jak = kolumna_;
            if (Wieloznaczny(op))
                jak.Type = TGIS_DataSetFieldType::String;
            if (!WartoscFiltru(tekst.toStdString(), jak, v, blad))
                return false;
        }
    }
    wezel = ColumnFilterNode(kolumna_, op, v, dzis_);
    return true;
}

bool TF_Autofiltr::Warunek(TFilterNode& wezel, std::string& blad) const
{
    std::vector<TFilterNode> warunki;
    for (int i = 0; i < 2; ++i) {
        bool jest = false;
        TFilterNode w;
        if (!CzytajWarunek(i, jest, w, blad))
            return false;
        if (jest)
            warunki.push_back(std::move(w));
    }
    // A lone condition is returned without a group, whichever row it came from, and the And or Or
    // choice has no effect. With both rows empty the result is a group without children.
    if (warunki.size() == 1) {
        wezel = std::move(warunki.front());
        return true;
    }
    wezel = FilterGroup(lub_->isChecked(), std::move(warunki));
    return true;
}

// Only mrOk is checked, so cancelling works with an unreadable value. Returning without calling
// the base keeps the dialog open for correction. The node built here is dropped; Warunek can build
// it again from the unchanged boxes.
void TF_Autofiltr::done(int wynik)
{
    if (wynik == mrOk) {
        TFilterNode wezel;
        std::string blad;
        if (!Warunek(wezel, blad)) {
            PokazBlad(TekstZasobu("FilterInvalidValue") + ": " + blad);
            return;
        }
    }
    TGF_Dialog::done(wynik);
}
