#pragma once
// The "Autofiltr" dialog of a column's filter list ("Definiuj..."): the rows
// shown are those whose value meets one condition, or two joined by "I" or
// "LUB", each an operator and a value typed or picked from the column's
// values. OK closes only when every value fits the column.
#include "ui_base/base_forms.h"

#include <string>
#include <vector>

#include "shell/column_filter.h"

class QComboBox;
class QLabel;
class QRadioButton;

class TF_Autofiltr : public TGF_Dialog {
    Q_OBJECT
public:
    // `wartosci` are the column's values the value lists offer; `dzis` the
    // day number the date operators count from.
    TF_Autofiltr(TGridColumnInfo kolumna, std::vector<Variant> wartosci, double dzis, QWidget* parent = nullptr);

    // Shows the column's parts of the filter: one condition, or a group of
    // two; anything else leaves the dialog with its defaults.
    void UstawWarunki(const std::vector<TFilterNode>& czesci);
    // The conditions as chosen: a group without conditions when no operator
    // is; false with the reason when a value does not fit the column.
    bool Warunek(TFilterNode& wezel, std::string& blad) const;

    // The i-th condition's controls (0 or 1).
    QComboBox* Operator(int i) const { return operatory_[i]; }
    QComboBox* Wartosc(int i) const { return wartosci_[i]; }
    QRadioButton* I() const { return i_; }
    QRadioButton* Lub() const { return lub_; }
    // The operator's item in a condition's list; -1 when the column lacks it.
    int IndeksOperatora(int i, TColumnFilterOperator op) const;

public slots:
    // OK with a value that does not fit shows why and keeps the dialog.
    void done(int wynik) override;

private:
    void UstawWarunek(int i, const TFilterNode& wezel);
    bool CzytajWarunek(int i, bool& jest, TFilterNode& wezel, std::string& blad) const;
    void OdswiezWartosci();

    TGridColumnInfo kolumna_;
    std::vector<Variant> lista_;
    double dzis_;
    QComboBox* operatory_[2];
    QComboBox* wartosci_[2];
    QRadioButton* i_;
    QRadioButton* lub_;
};
