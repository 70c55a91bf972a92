/*
 * Edits a row filter as a tree of AND/OR groups and conditions. The tree items carry only their
 * kind; the values live in the combo boxes and line edits set on their cells. UstawDrzewo builds
 * items and widgets from a TFilterNode, and Drzewo goes the other way through CzytajWezel, with
 * WartoscFiltru turning each typed text into a value of the column's type. Opening a file goes
 * through the first path, saving and applying through the second, so a filter that cannot be read
 * back is neither saved nor accepted.
 */
#include "shell/filter_builder.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "model/base/ui_services.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace {

constexpr int kRodzajRola = Qt::UserRole + 1; // "group" or "condition"
constexpr const char* kFiltrPlikow = "Filtr (*.flt)|*.flt";

const TFilterOperator kOperatory[] = {TFilterOperator::Eq,   TFilterOperator::Ne,      TFilterOperator::Lt,
                                      TFilterOperator::Le,   TFilterOperator::Gt,      TFilterOperator::Ge,
                                      TFilterOperator::Like, TFilterOperator::NotLike, TFilterOperator::Between,
                                      TFilterOperator::In};

// Strips spaces and tabs at both ends; text made of nothing else comes back empty, which the
// number, date and logical branches of WartoscFiltru refuse.
std::string Przytnij(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool Grupa(const QTreeWidgetItem* item) { return item && item->data(0, kRodzajRola).toString() == "group"; }

} // namespace

// Parses one typed value by the column's type. On failure it returns false with the message in
// blad and leaves wartosc untouched.
bool WartoscFiltru(const std::string& tekst, const TGridColumnInfo& kolumna, Variant& wartosc, std::string& blad)
{
    const std::string t = Przytnij(tekst);
    auto zle = [&](const char* czego) {
        blad = "\"" + tekst + "\" nie jest " + czego + " (kolumna " + kolumna.Caption + ").";
        return false;
    };
    switch (kolumna.Type) {
    case TGIS_DataSetFieldType::Integer:
    case TGIS_DataSetFieldType::LargeInt: {
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // make a good number fail.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be used up: "12a" stops at the "a" and is refused, as is a number
        // beyond the long long range.
        if (t.empty() || *end != '\0' || errno == ERANGE)
            return zle("liczbą całkowitą");
        wartosc = Variant(v);
        return true;
    }
    case TGIS_DataSetFieldType::Float: {
        std::string s = t;
        // Both decimal marks are taken: "3,5" is read as "3.5". With a thousands separator,
        // "1,234.5" turns into "1.234.5" and is refused.
        std::replace(s.begin(), s.end(), ',', '.');
        bool ok = false;
        const double v = QString::fromStdString(s).toDouble(&ok);
        // No row compares with a NaN as with a number.
        if (s.empty() || !ok || std::isnan(v))
            return zle("liczbą");
        wartosc = Variant(v);
        return true;
    }
    case TGIS_DataSetFieldType::DateTime: {
        const QDate d = QDate::fromString(QString::fromStdString(t), Qt::ISODate);
        if (!d.isValid())
            return zle("datą w postaci rrrr-mm-dd");
        // A date is stored as days since 1899-12-30, so 1900-01-01 becomes 2.
        wartosc = Variant::FromDate(static_cast<double>(QDate(1899, 12, 30).daysTo(d)));
        return true;
    }
    case TGIS_DataSetFieldType::Boolean: {
        const QString q = QString::fromStdString(t).toLower();
        if (q == "true" || q == "tak")
            wartosc = Variant(true);
        else if (q == "false" || q == "nie")
            wartosc = Variant(false);
        else
            return zle("wartością logiczną (True albo False)");
        return true;
    }
    case TGIS_DataSetFieldType::String: break;
    }
    // Text keeps its original blanks, unlike the other types, because they may be part of what is
    // compared.
    wartosc = Variant(tekst);
    return true;
}

TF_BudowniczyFiltru::TF_BudowniczyFiltru(std::vector<TGridColumnInfo> kolumny, QWidget* parent)
    : TGF_Form(parent), kolumny_(std::move(kolumny))
{
    setObjectName("FiltrDialog");
    setWindowTitle("Filtr");
    setModal(true);
    lista_ = new QTreeWidget(this);
    lista_->setObjectName("Warunki");
    lista_->setColumnCount(3);
    lista_->setHeaderLabels({"Kolumna", "Operator", "Wartość"});
    lista_->header()->setStretchLastSection(true);
    auto* dodajWarunek = new QPushButton("Dodaj warunek", this);
    dodajWarunek->setObjectName("DodajWarunek");
    auto* dodajGrupe = new QPushButton("Dodaj grupę", this);
    dodajGrupe->setObjectName("DodajGrupe");
    auto* usun = new QPushButton("Usuń", this);
    usun->setObjectName("Usun");
    otworz_ = new QPushButton("Otwórz", this);
    zapiszJako_ = new QPushButton("Zapisz jako", this);
    anuluj_ = new QPushButton("Anuluj", this);
    zastosuj_ = new QPushButton("Zastosuj", this);
    zastosuj_->setDefault(true);

    auto* edycja = new QHBoxLayout;
    edycja->addWidget(dodajWarunek);
    edycja->addWidget(dodajGrupe);
    edycja->addWidget(usun);
    edycja->addStretch();
    auto* przyciski = new QHBoxLayout;
    przyciski->addWidget(otworz_);
    przyciski->addWidget(zapiszJako_);
    przyciski->addStretch();
    przyciski->addWidget(anuluj_);
    przyciski->addWidget(zastosuj_);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(lista_);
    uklad->addLayout(edycja);
    uklad->addLayout(przyciski);
    resize(560, 360);

    connect(dodajWarunek, &QPushButton::clicked, this, [this] {
        DodajWarunek(WybranaGrupa(),
                     FilterCondition(kolumny_.empty() ? std::string() : kolumny_.front().Name, TFilterOperator::Eq));
    });
    connect(dodajGrupe, &QPushButton::clicked, this, [this] { DodajGrupe(WybranaGrupa(), false); });
    connect(usun, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = lista_->currentItem();
        // Deleting an item takes its whole subtree along. The root group has to stay, since it is
        // where additions go when nothing is selected and where Drzewo starts reading.
        if (item && item != Korzen())
            delete item;
    });
    connect(otworz_, &QPushButton::clicked, this, &TF_BudowniczyFiltru::OtworzExecute);
    connect(zapiszJako_, &QPushButton::clicked, this, &TF_BudowniczyFiltru::ZapiszJakoExecute);
    connect(anuluj_, &QPushButton::clicked, this, &QDialog::reject);
    connect(zastosuj_, &QPushButton::clicked, this, &TF_BudowniczyFiltru::ZastosujExecute);
    // Comes last because it fills lista_ and creates the root that the button handlers count on.
    UstawDrzewo(TFilterNode());
}

QTreeWidgetItem* TF_BudowniczyFiltru::Korzen() const { return lista_->topLevelItem(0); }

// Finds where a new item goes: the selected group itself, the parent group of a selected
// condition, or the root when nothing is selected.
QTreeWidgetItem* TF_BudowniczyFiltru::WybranaGrupa() const
{
    QTreeWidgetItem* item = lista_->currentItem();
    if (item && !Grupa(item))
        item = item->parent();
    return item ? item : Korzen();
}

std::vector<std::string> TF_BudowniczyFiltru::NazwyKolumn() const
{
    std::vector<std::string> out;
    for (const auto& k : kolumny_)
        out.push_back(k.Name);
    return out;
}

// A null grupa puts the item at the top level, which is how UstawDrzewo creates the root. The new
// item is returned so that WypelnijGrupe can fill it.
QTreeWidgetItem* TF_BudowniczyFiltru::DodajGrupe(QTreeWidgetItem* grupa, bool lub)
{
    auto* item = grupa ? new QTreeWidgetItem(grupa) : new QTreeWidgetItem(lista_);
    item->setData(0, kRodzajRola, "group");
    auto* spojnik = new QComboBox;
    spojnik->setObjectName("Spojnik");
    spojnik->addItem("I (AND)");
    spojnik->addItem("LUB (OR)");
    spojnik->setCurrentIndex(lub ? 1 : 0);
    // The item already belongs to the tree here, which setItemWidget needs; the tree takes
    // ownership of the combo box.
    lista_->setItemWidget(item, 0, spojnik);
    item->setExpanded(true);
    if (grupa)
        grupa->setExpanded(true);
    return item;
}

QTreeWidgetItem* TF_BudowniczyFiltru::DodajWarunek(QTreeWidgetItem* grupa, const TFilterNode& warunek)
{
    if (!grupa)
        grupa = Korzen();
    auto* item = new QTreeWidgetItem(grupa);
    item->setData(0, kRodzajRola, "condition");
    auto* kolumna = new QComboBox;
    kolumna->setObjectName("Kolumna");
    int wybrana = 0;
    for (std::size_t i = 0; i < kolumny_.size(); ++i) {
        // Columns are added in the order of kolumny_ with none skipped, so that CzytajWezel can
        // use the combo index as an index into kolumny_.
        kolumna->addItem(QString::fromStdString(kolumny_[i].Caption), QString::fromStdString(kolumny_[i].Name));
        if (Utf8SameText(kolumny_[i].Name, warunek.Column))
            wybrana = static_cast<int>(i);
    }
    kolumna->setCurrentIndex(wybrana);
    auto* op = new QComboBox;
    op->setObjectName("Operator");
    for (TFilterOperator o : kOperatory) {
        // The operator travels as the item's data, so the order of kOperatory affects only the
        // display.
        op->addItem(QString::fromStdString(FilterOperatorText(o)), static_cast<int>(o));
        if (o == warunek.Operator)
            op->setCurrentIndex(op->count() - 1);
    }
    auto* wartosc = new QLineEdit;
    wartosc->setObjectName("Wartosc");
    wartosc->setToolTip("Wartości IN i BETWEEN oddziela się znakiem \";\".");
    std::string tekst;
    // With no columns at all, wybrana is still 0 and there is nothing to point to; the values are
    // then written by VarToStr.
    const TGridColumnInfo* info =
        wybrana < static_cast<int>(kolumny_.size()) ? &kolumny_[static_cast<std::size_t>(wybrana)] : nullptr;
    // Joins the values into the one text that CzytajWezel splits again: the values 1 and 5 of a
    // BETWEEN show as "1;5".
    for (std::size_t i = 0; i < warunek.Values.size(); ++i) {
        if (i)
            tekst += kSeparatorWartosci;
        tekst += info ? GridValueCanonical(warunek.Values[i], *info) : VarToStr(warunek.Values[i]);
    }
    wartosc->setText(QString::fromStdString(tekst));
    lista_->setItemWidget(item, 0, kolumna);
    lista_->setItemWidget(item, 1, op);
    lista_->setItemWidget(item, 2, wartosc);
    grupa->setExpanded(true);
    return item;
}

// Goes down the tree depth first, adding children in their order; each subgroup's new item becomes
// the parent for the next level.
void TF_BudowniczyFiltru::WypelnijGrupe(QTreeWidgetItem* item, const TFilterNode& grupa)
{
    for (const TFilterNode& n : grupa.Children) {
        if (n.IsGroup)
            WypelnijGrupe(DodajGrupe(item, n.Or), n);
        else
            DodajWarunek(item, n);
    }
}

void TF_BudowniczyFiltru::UstawDrzewo(const TFilterNode& drzewo)
{
    lista_->clear();
    // The root item is always a group. A tree that is a single condition is placed inside an AND
    // group, which leaves its meaning the same.
    QTreeWidgetItem* korzen = DodajGrupe(nullptr, drzewo.IsGroup && drzewo.Or);
    if (drzewo.IsGroup)
        WypelnijGrupe(korzen, drzewo);
    else
        DodajWarunek(korzen, drzewo);
    lista_->setCurrentItem(korzen);
}

// Reads an item and everything below it into wezel. The first condition that fails ends the whole
// walk with its message in blad; wezel may then be half filled, so Drzewo passes in a local node.
bool TF_BudowniczyFiltru::CzytajWezel(QTreeWidgetItem* item, TFilterNode& wezel, std::string& blad) const
{
    if (Grupa(item)) {
        // IsGroup is not set in this branch, which relies on a new TFilterNode being a group; the
        // condition branch clears it.
        wezel = TFilterNode();
        auto* spojnik = qobject_cast<QComboBox*>(lista_->itemWidget(item, 0));
        wezel.Or = spojnik && spojnik->currentIndex() == 1;
        for (int i = 0; i < item->childCount(); ++i) {
            TFilterNode dziecko;
            if (!CzytajWezel(item->child(i), dziecko, blad))
                return false;
            wezel.Children.push_back(std::move(dziecko));
        }
        return true;
    }
    auto* kolumna = qobject_cast<QComboBox*>(lista_->itemWidget(item, 0));
    auto* op = qobject_cast<QComboBox*>(lista_->itemWidget(item, 1));
    auto* wartosc = qobject_cast<QLineEdit*>(lista_->itemWidget(item, 2));
    // A negative index means an empty combo box, as when the builder was given no columns; it must
    // not reach the lookup in kolumny_.
    if (!kolumna || !op || !wartosc || kolumna->currentIndex() < 0) {
        blad = "Warunek bez kolumny.";
        return false;
    }
    const TGridColumnInfo& info = kolumny_[static_cast<std::size_t>(kolumna->currentIndex())];
    wezel = TFilterNode();
    wezel.IsGroup = false;
    wezel.Column = info.Name;
    wezel.Operator = static_cast<TFilterOperator>(op->currentData().toInt());
    const std::string tekst = wartosc->text().toStdString();
    std::vector<std::string> czesci;
    if (wezel.Operator == TFilterOperator::In || wezel.Operator == TFilterOperator::Between) {
        std::size_t b = 0;
        for (;;) {
            // For "1;5" the first pass finds the separator at 1, keeps "1" and moves b to 2; the
            // second finds none, keeps "5" and ends. "1;" gives "1" and an empty piece, which a
            // number column refuses. Stepping by e + 1 assumes a separator one byte long.
            const std::size_t e = tekst.find(kSeparatorWartosci, b);
            czesci.push_back(tekst.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (e == std::string::npos)
                break;
            b = e + 1;
        }
    } else {
        czesci.push_back(tekst);
    }
    // LIKE compares texts whatever the column holds.
    TGridColumnInfo jakTekst = info;
    // Only a copy of the column's description changes type. Without it, a pattern such as "12%" on
    // an integer column would be refused as not a number.
    if (wezel.Operator == TFilterOperator::Like || wezel.Operator == TFilterOperator::NotLike)
        jakTekst.Type = TGIS_DataSetFieldType::String;
    for (const std::string& c : czesci) {
        Variant v;
        if (!WartoscFiltru(c, jakTekst, v, blad))
            return false;
        wezel.Values.push_back(std::move(v));
    }
    // Checked after the split, so "1" and "1;2;3" are both refused; IN takes any number of values.
    if (wezel.Operator == TFilterOperator::Between && wezel.Values.size() != 2) {
        blad = "BETWEEN potrzebuje dwóch wartości oddzielonych znakiem \";\" (kolumna " + info.Caption + ").";
        return false;
    }
    return true;
}

bool TF_BudowniczyFiltru::Drzewo(TFilterNode& drzewo, std::string& blad) const
{
    TFilterNode wynik;
    if (!Korzen() || !CzytajWezel(Korzen(), wynik, blad))
        return false;
    try {
        // Called only for the EFilterError it may throw; the text is dropped. Together with the
        // local wynik this means drzewo changes only when the whole filter passes.
        FilterQueryText(wynik);
    } catch (const EFilterError& e) {
        blad = e.what();
        return false;
    }
    drzewo = std::move(wynik);
    return true;
}

void TF_BudowniczyFiltru::OtworzExecute()
{
    TDialogOtwarciaPliku dialog;
    dialog.Tytul = "Otwórz filtr";
    dialog.Filtr = kFiltrPlikow;
    std::string plik;
    if (!WybierzPlikDoOtwarcia(dialog, plik))
        return;
    try {
        std::string bajty, blad;
        if (!ReadWholeFile(plik, bajty, &blad))
            throw EFilterError(blad.empty() ? "nie można odczytać pliku " + plik + "." : blad);
        // The file is parsed before UstawDrzewo clears the list, so a parsing error is thrown
        // while the old tree is still whole.
        UstawDrzewo(FilterFromXml(bajty, NazwyKolumn()));
    } catch (const std::exception& e) {
        // The filter in the builder stays as it was.
        PokazBlad(std::string("Nie można otworzyć filtru: ") + e.what());
    }
}

void TF_BudowniczyFiltru::ZapiszJakoExecute()
{
    TFilterNode drzewo;
    std::string blad;
    // The filter is checked before a file name is asked for, so nobody picks a file for a filter
    // that cannot be written.
    if (!Drzewo(drzewo, blad)) {
        PokazBlad(blad);
        return;
    }
    TDialogZapisuPliku dialog;
    dialog.Tytul = "Zapisz filtr";
    dialog.Filtr = kFiltrPlikow;
    dialog.DomyslneRozszerzenie = "flt";
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    if (!ReplaceFileSafely(plik, FilterToXml(drzewo), &blad))
        PokazBlad("Nie można zapisać filtru: " + blad);
}

void TF_BudowniczyFiltru::ZastosujExecute()
{
    TFilterNode drzewo;
    std::string blad;
    // This is only a check: the tree read here is dropped and the widgets go on holding the
    // filter, which Drzewo builds anew at each call. On an error the dialog stays open for
    // correction.
    if (!Drzewo(drzewo, blad)) {
        PokazBlad(blad);
        return;
    }
    accept();
}
