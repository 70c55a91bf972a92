#pragma once
// The data window's filter builder (caption "Filtr"): nested AND/OR groups
// of conditions on the grid's columns, each a column, an operator of the
// kernel's query language and its values. "Otwórz" and "Zapisz jako" read
// and write the tree as a filter file (.flt); "Zastosuj" closes with the
// tree, "Anuluj" without.
#include "ui_base/base_forms.h"

#include <string>
#include <vector>

#include "shell/grid_filter.h"
#include "shell/grid_values.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A value typed for a column, read by its type: numbers with "." or ",",
// dates yyyy-mm-dd, Booleans True/False (or Tak/Nie); false with the
// reason when the text is no such value.
bool WartoscFiltru(const std::string& tekst, const TGridColumnInfo& kolumna, Variant& wartosc, std::string& blad);

class TF_BudowniczyFiltru : public TGF_Form {
    Q_OBJECT
public:
    // `kolumny` are the columns the conditions may name.
    TF_BudowniczyFiltru(std::vector<TGridColumnInfo> kolumny, QWidget* parent = nullptr);

    // Values of IN and BETWEEN are given in one edit, parted by this.
    static constexpr char kSeparatorWartosci = ';';

    void UstawDrzewo(const TFilterNode& drzewo);
    // The tree as the controls hold it; false with the reason when a value
    // does not fit its column or an operator has the wrong number of values.
    bool Drzewo(TFilterNode& drzewo, std::string& blad) const;

    // Adds under the item (a group; nil: the root group) and answers the
    // new item.
    QTreeWidgetItem* DodajWarunek(QTreeWidgetItem* grupa, const TFilterNode& warunek);
    QTreeWidgetItem* DodajGrupe(QTreeWidgetItem* grupa, bool lub);
    QTreeWidget* Lista() const { return lista_; }
    QTreeWidgetItem* Korzen() const;

    QPushButton* Otworz() const { return otworz_; }
    QPushButton* ZapiszJako() const { return zapiszJako_; }
    QPushButton* Anuluj() const { return anuluj_; }
    QPushButton* Zastosuj() const { return zastosuj_; }

    void OtworzExecute();
    void ZapiszJakoExecute();
    void ZastosujExecute();

private:
    void WypelnijGrupe(QTreeWidgetItem* item, const TFilterNode& grupa);
    bool CzytajWezel(QTreeWidgetItem* item, TFilterNode& wezel, std::string& blad) const;
    QTreeWidgetItem* WybranaGrupa() const;
    std::vector<std::string> NazwyKolumn() const;

    std::vector<TGridColumnInfo> kolumny_;
    QTreeWidget* lista_;
    QPushButton* otworz_;
    QPushButton* zapiszJako_;
    QPushButton* anuluj_;
    QPushButton* zastosuj_;
};
