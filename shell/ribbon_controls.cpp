/*
 * Reads and loads the ribbon's editor controls by item name. Each function finds the item through
 * Element(), asks it for the control of the wanted type and falls back to a neutral value or false
 * when either is absent. The loaders compare first and write only on a difference, so loading the
 * same values again leaves the controls alone. Nothing is cached: the ribbon is searched on each
 * call.
 */
#include "shell/ribbon_controls.h"

#include "shell/ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace kontrolki {

RibbonItem* Element(const Ribbon& ribbon, const char* nazwa) { return ribbon.FindItem(QString::fromUtf8(nazwa)); }

bool Pokazany(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    return item && item->IsShown();
}

double Liczba(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    return item && item->SpinBox() ? item->SpinBox()->value() : 0;
}

// -1 means either that nothing is selected or that there is no such combo; callers cannot tell the
// two apart.
int Indeks(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    return item && item->ComboBox() ? item->ComboBox()->currentIndex() : -1;
}

bool Zaznaczony(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    return item && item->CheckBox() && item->CheckBox()->isChecked();
}

std::uint32_t Kolor(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    return item && item->ColorButton() ? item->ColorButton()->Color() : 0;
}

QString Tekst(const Ribbon& ribbon, const char* nazwa)
{
    const RibbonItem* item = Element(ribbon, nazwa);
    if (!item)
        return {};
    if (item->LineEdit())
        return item->LineEdit()->text();
    if (item->FontBox())
        return item->FontBox()->currentText();
    if (item->ComboBox())
        return item->ComboBox()->currentText();
    return {};
}

// The spin box clamps to its range, so the value shown afterwards can differ from wartosc: 120
// loaded into a range of 0 to 100 reads back as 100.
bool ZaladujLiczbe(const Ribbon& ribbon, const char* nazwa, double wartosc)
{
    RibbonItem* item = Element(ribbon, nazwa);
    QDoubleSpinBox* spin = item ? item->SpinBox() : nullptr;
    if (!spin || spin->value() == wartosc)
        return false;
    const QSignalBlocker blokada(spin);
    spin->setValue(wartosc);
    return true;
}

bool ZaladujIndeks(const Ribbon& ribbon, const char* nazwa, int indeks)
{
    RibbonItem* item = Element(ribbon, nazwa);
    QComboBox* combo = item ? item->ComboBox() : nullptr;
    if (!combo || combo->currentIndex() == indeks)
        return false;
    const QSignalBlocker blokada(combo);
    // An index past the end clears the choice: in a list of 6, index 5 is selected but 7 becomes
    // -1.
    combo->setCurrentIndex(indeks < combo->count() ? indeks : -1);
    return true;
}

bool ZaladujZaznaczenie(const Ribbon& ribbon, const char* nazwa, bool zaznaczony)
{
    RibbonItem* item = Element(ribbon, nazwa);
    QCheckBox* box = item ? item->CheckBox() : nullptr;
    if (!box || box->isChecked() == zaznaczony)
        return false;
    const QSignalBlocker blokada(box);
    box->setChecked(zaznaczony);
    return true;
}

// Looks up the button itself because Kolor() returns 0 both for colour 0 and for a missing button.
bool ZaladujKolor(const Ribbon& ribbon, const char* nazwa, std::uint32_t kolor)
{
    RibbonItem* item = Element(ribbon, nazwa);
    RibbonColorButton* combo = item ? item->ColorButton() : nullptr;
    if (!combo || combo->Color() == kolor)
        return false;
    combo->SetColor(kolor);
    return true;
}

bool ZaladujTekst(const Ribbon& ribbon, const char* nazwa, const QString& tekst)
{
    RibbonItem* item = Element(ribbon, nazwa);
    if (!item || Tekst(ribbon, nazwa) == tekst)
        return false;
    if (QLineEdit* edit = item->LineEdit()) {
        const QSignalBlocker blokada(edit);
        edit->setText(tekst);
        return true;
    }
    // Same order of preference as in Tekst(), so the text compared and the text written belong to
    // one control.
    QComboBox* combo = item->FontBox() ? item->FontBox() : item->ComboBox();
    if (!combo)
        return false;
    const QSignalBlocker blokada(combo);
    // The inner line edit sends signals of its own and needs its own blocker; a combo that is not
    // editable has none, and QSignalBlocker accepts null.
    const QSignalBlocker blokadaEdycji(combo->lineEdit());
    combo->setCurrentText(tekst);
    if (combo->lineEdit())
        combo->lineEdit()->setText(tekst);
    return true;
}

} // namespace kontrolki
