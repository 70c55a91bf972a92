/*
 * Runs the wizard pages that decide where a field's value is written back: whether it is saved at
 * all, into an existing or a new column, and which layer fields are paired with which table
 * columns. Each page has an entry, a check and a leave handler; entry loads the controls from the
 * working field's write definition and leaving stores them back. The checks refill a shared list
 * of the table's columns, which the join page then offers, so a table has to be read before that
 * page is entered. A new column is only described on its page; the table is altered by a separate
 * call at the finish. For the flow without pages, one method runs the same handlers in page order.
 */
#include "wizards/field_write_back_pages.h"

#include "kernel/field_names.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_dialect.h"
#include "kernel/odbc/odbc_statement.h"
#include "model/base/ui_services.h"
#include "model/report/report_layer.h"
#include "model/sources/database_routines.h"
#include "model/sources/database_source.h"
#include "ui_base/dialog_checks.h"
#include "wizards/field_wizard.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }

// Shown when a table cannot be read, whatever the cause: a wrong name, missing rights and a lost
// connection all end in the same failure of OtworzTabele.
const char* const kBrakTabeli =
    "Tabela o podanej nazwie nie istniej. Upewnij się czy posiadasz prawa dostępu do tej tabeli.";

QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

// Entry 0 of the column lists is the blank one and -1 means no selection, so neither counts as a
// choice; the first real entry has index 1.
bool Wybrane(const QComboBox* lista) { return lista->currentIndex() > 0; }

} // namespace

// The column proposed for a field type, with the limits the new-column page applies. A string
// gives VarChar of size 50, at most 1000; a float gives Decimal with size 9 and scale 2, the size
// at most 10; the other types show neither size nor scale. The database kind changes only the type
// name, and only for booleans and dates. A type outside the switch gets an empty description.
TDomyslnaKolumna DomyslnaKolumna(TGIS_FieldType typ, bool postgres)
{
    switch (typ) {
    case gisFieldTypeString: return {"VarChar", 50, 0, true, false, 1000};
    case gisFieldTypeNumber: return {"Integer", 0, 0, false, false, 1000};
    case gisFieldTypeFloat: return {"Decimal", 9, 2, true, true, 10};
    case gisFieldTypeBoolean: return {postgres ? "boolean" : "Bit", 0, 0, false, false, 1000};
    case gisFieldTypeDate: return {postgres ? "timestamp" : "DateTime", 0, 0, false, false, 1000};
    }
    return {};
}

// The wizard is the QObject parent and also holds this object in a unique_ptr. That pointer is
// destroyed before the wizard's QObject part, which takes this object off the child list, so it is
// deleted once.
TStronyZapisuPola::TStronyZapisuPola(TF_WIzardOpracowaniaPola& kreator) : QObject(&kreator), k_(kreator) {}

// Null when the layer's source is not a database one.
TBazaDanych* TStronyZapisuPola::Baza() const
{
    return k_.ZrodloBazodanowe() ? dynamic_cast<TBazaDanych*>(k_.Zrodlo()) : nullptr;
}

TPoleZrodlaDanychCollectionItem* TStronyZapisuPola::Pole() const { return k_.PoleRobocze(); }

// The answers come from the check boxes, not from the working field, so a change counts before
// UpdateWyjscie stores it. The new-column box can stay ticked while hidden, which is why callers
// also test for a database source.
bool TStronyZapisuPola::DoZrodla() const { return zapisywalne_->isChecked(); }
bool TStronyZapisuPola::NowaKolumna() const { return nowaKolumna_->isChecked(); }
void TStronyZapisuPola::UstawZapisywalne(bool zapisywalne) { zapisywalne_->setChecked(zapisywalne); }

// The table name is taken out of the source's query text; without a database source it is empty.
std::string TStronyZapisuPola::TabelaZrodla() const
{
    const TBazaDanych* baza = Baza();
    return baza ? NazwaTabeliZZapytania(baza->Zapytanie) : std::string();
}

// Creates the controls that the other methods use without a null check, so it has to run before
// Resetuj and before a page is entered.
void TStronyZapisuPola::Zbuduj()
{
    update_ = k_.DodajStrone("JvWWP_Update", Q("Zapisywanie wartości"));
    {
        QWidget* obszar = update_->Obszar();
        zapisywalne_ = new QCheckBox(Q("Wartość pola jest zapisywana do źródła danych"), obszar);
        zapisywalne_->setObjectName("cxCB_Zapisywalne");
        nowaKolumna_ = new QCheckBox(Q("Wartość pola jest zapisywana w nowej kolumnie"), obszar);
        nowaKolumna_->setObjectName("cxCB_NowaKolumna");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(zapisywalne_);
        uklad->addWidget(nowaKolumna_);
        uklad->addStretch(1);
        // Only the visibility follows the box: unticking and ticking again brings back the earlier
        // choice about a new column. Sources other than databases never get to see it.
        connect(zapisywalne_, &QCheckBox::toggled, this,
                [this](bool z) { nowaKolumna_->setVisible(z && k_.ZrodloBazodanowe()); });
        update_->Wejscie = [this] { return UpdateWejscie(); };
        update_->Wyjscie = [this] { UpdateWyjscie(); };
        update_->Sprawdz = [this] { return UpdateDalej(); };
    }

    miejsce_ = k_.DodajStrone("JvWWP_MiejsceZapisu", Q("Miejsce zapisu"));
    {
        QWidget* obszar = miejsce_->Obszar();
        tabela17_ = new QLineEdit(obszar);
        tabela17_->setObjectName("cxTE_NazwaTabeli");
        kolumna17_ = new TListaObiektow(obszar);
        kolumna17_->setObjectName("cxCB_NazwaKolumny");
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Nazwa tabeli:", tabela17_, obszar), tabela17_);
        uklad->addRow(Etykieta("Nazwa kolumny:", kolumna17_, obszar), kolumna17_);
        // Stepping into the list reads the table typed above it again.
        NaWejsciu(kolumna17_, [this] {
            // Refilling ends with no selection, so the choice is remembered by name; its index may
            // differ once another table has been read.
            const std::string wybrana = PobierzPozycjeListy(kolumna17_);
            WypelnijKolumny17();
            UstawPozycjeListy(kolumna17_, wybrana);
        });
        miejsce_->Wejscie = [this] { return MiejsceWejscie(); };
        miejsce_->Wyjscie = [this] { MiejsceWyjscie(); };
        miejsce_->Sprawdz = [this] { return MiejsceSprawdz(); };
    }

    nowa_ = k_.DodajStrone("JvWWP_NowaKolumna", Q("Nowa kolumna"));
    {
        QWidget* obszar = nowa_->Obszar();
        tabela18_ = new QLineEdit(obszar);
        tabela18_->setObjectName("cxTE_NowaTabela");
        kolumna18_ = new QLineEdit(obszar);
        kolumna18_->setObjectName("cxTE_NowaKolumna");
        typ18_ = new QLineEdit(obszar);
        typ18_->setObjectName("cxTE_TypKolumny");
        rozmiar_ = new QSpinBox(obszar);
        rozmiar_->setObjectName("cxSE_Rozmiar");
        rozmiar_->setMinimum(1);
        skala_ = new QSpinBox(obszar);
        skala_->setObjectName("cxSE_Skala");
        skala_->setMinimum(0);
        null_ = new QCheckBox(Q("Przyjmuje wartości NULL"), obszar);
        null_->setObjectName("cxCB_Null");
        domyslne18_ = new QCheckBox(Q("Wartości domyślne"), obszar);
        domyslne18_->setObjectName("cxCB_DomyslneKolumny");
        rozmiarEtykieta_ = Etykieta("Rozmiar:", rozmiar_, obszar);
        skalaEtykieta_ = Etykieta("Skala:", skala_, obszar);
        auto* uklad = new QFormLayout(obszar);
        QLabel* e1 = Etykieta("Nazwa tabeli:", tabela18_, obszar);
        QLabel* e2 = Etykieta("Nazwa kolumny:", kolumna18_, obszar);
        QLabel* e3 = Etykieta("Typ kolumny:", typ18_, obszar);
        uklad->addRow(e1, tabela18_);
        uklad->addRow(e2, kolumna18_);
        uklad->addRow(e3, typ18_);
        uklad->addRow(rozmiarEtykieta_, rozmiar_);
        uklad->addRow(skalaEtykieta_, skala_);
        uklad->addRow(null_);
        uklad->addRow(domyslne18_);
        // All that is greyed out while the defaults are in force, labels included. The defaults
        // box itself stays out of the list, or it could not be unticked again.
        kontrolki18_ = {tabela18_, kolumna18_, typ18_, rozmiar_,         skala_,        null_,
                        e1,        e2,         e3,     rozmiarEtykieta_, skalaEtykieta_};
        // Ticking overwrites what was typed with the defaults; unticking keeps the present values
        // as a start for editing and only enables the controls.
        connect(domyslne18_, &QCheckBox::toggled, this, [this](bool d) {
            // Set again at every showing, before there is a working field.
            if (!Pole())
                return;
            if (d)
                DomyslneNowej();
            PokazNowa();
        });
        // Keeps the scale below the size: a size of 9 allows a scale up to 8, a size of 1 only 0.
        // When the limit drops below the current scale, the spin box lowers the scale itself.
        connect(rozmiar_, &QSpinBox::valueChanged, this, [this](int v) { skala_->setMaximum(std::max(0, v - 1)); });
        nowa_->Wejscie = [this] { return NowaWejscie(); };
        nowa_->Wyjscie = [this] { NowaWyjscie(); };
        nowa_->Sprawdz = [this] { return NowaSprawdz(); };
    }

    warunki_ = k_.DodajStrone("JvWWP_WarunkiLaczace", Q("Warunki łączenia"));
    {
        QWidget* obszar = warunki_->Obszar();
        auto* uklad = new QGridLayout(obszar);
        auto* naglowekPol = new QLabel(Q("Nazwa pola warstwy:"), obszar);
        auto* naglowekKolumn = new QLabel(Q("Nazwa kolumny tabeli:"), obszar);
        naglowki19_ = {naglowekPol, naglowekKolumn};
        uklad->addWidget(naglowekPol, 0, 1);
        uklad->addWidget(naglowekKolumn, 0, 2);
        for (int i = 0; i < kLiczbaWarunkow; ++i) {
            const std::string tytul = "Warunek łączący " + std::to_string(i + 1) + ":";
            auto* pole = new TListaObiektow(obszar);
            pole->setObjectName(Q("cxCB_Pole" + std::to_string(i + 1)));
            auto* kolumna = new TListaObiektow(obszar);
            kolumna->setObjectName(Q("cxCB_Kolumna" + std::to_string(i + 1)));
            auto* etykieta = new QLabel(Q(tytul), obszar);
            pola_[static_cast<size_t>(i)] = pole;
            kolumny_[static_cast<size_t>(i)] = kolumna;
            etykiety_[static_cast<size_t>(i)] = etykieta;
            uklad->addWidget(etykieta, i + 1, 0);
            uklad->addWidget(pole, i + 1, 1);
            uklad->addWidget(kolumna, i + 1, 2);
            // QComboBox emits activated only for a choice made by the user, so selections set from
            // code do not arrange the rows through this connection.
            for (TListaObiektow* lista : {pole, kolumna})
                connect(lista, &QComboBox::activated, this, [this](int) { UlozWiersze(); });
        }
        domyslne19_ = new QCheckBox(Q("Wartości domyślne"), obszar);
        domyslne19_->setObjectName("cxCB_DomyslneWarunki");
        uklad->addWidget(domyslne19_, kLiczbaWarunkow + 1, 0, 1, 3);
        uklad->setRowStretch(kLiczbaWarunkow + 2, 1);
        // Both directions go through the same call: ticking replaces the selections, unticking
        // only enables the rows. Arranging afterwards shows or hides rows to match.
        connect(domyslne19_, &QCheckBox::toggled, this, [this](bool) {
            DomyslneWarunki();
            UlozWiersze();
        });
        warunki_->Wejscie = [this] { return WarunkiWejscie(); };
        warunki_->Wyjscie = [this] { WarunkiWyjscie(); };
        warunki_->Sprawdz = [this] { return WarunkiSprawdz(); };
    }
}

// Drops what an earlier showing left behind, including the mark that the column was added, without
// which the next field's column would be skipped at the finish.
void TStronyZapisuPola::Resetuj()
{
    kolumnyTabeli_.clear();
    kolumnaDodana_ = false;
    kolumna_.UstawDomyslne();
    nowaKolumna_->setChecked(!k_.TrybEdycji());
    domyslne18_->setChecked(true);
    // When a field is being changed the defaults start off, because DomyslneWarunki would
    // otherwise replace the conditions loaded from its definition.
    domyslne19_->setChecked(!k_.TrybEdycji());
}

// Reads the names and types of the table's columns into kolumnyTabeli_. An empty name counts as
// success with an empty list, so a caller that needs a real table has to rule out the empty name
// itself. A missing connection or an exception from the query gives false, also with an empty
// list.
bool TStronyZapisuPola::OtworzTabele(const std::string& tabela)
{
    kolumnyTabeli_.clear();
    if (tabela.empty())
        return true;
    TBazaDanych* baza = Baza();
    OdbcConnection* polaczenie = baza ? baza->Polaczenie.get() : nullptr;
    if (!polaczenie)
        return false;
    const TZmianaKursora kursor;
    try {
        // The first row at most: the page wants the table's columns, not its
        // rows, whatever its size.
        const OdbcDialect& dialekt = polaczenie->Dialect();
        OdbcStatement zapytanie(*polaczenie);
        zapytanie.ExecuteDirect(dialekt.SelectTop("* FROM " + NazwaTabeliSQL(tabela, dialekt), 1));
        for (const OdbcColumn& c : zapytanie.Columns())
            kolumnyTabeli_.push_back({c.Name, TypPolaKolumny(c)});
        zapytanie.CloseCursor();
        return true;
    } catch (const std::exception&) {
        // The exception may come after some columns were added; a failed read must not leave part
        // of a table's columns for the pages to offer.
        kolumnyTabeli_.clear();
        return false;
    }
}

// ---------------------------------------------------------------- page 16

bool TStronyZapisuPola::UpdateWejscie()
{
    zapisywalne_->setChecked(Pole() && Pole()->GetZapisywalne());
    // Set directly as well, since toggled is not emitted when setChecked leaves the state as it
    // was.
    nowaKolumna_->setVisible(zapisywalne_->isChecked() && k_.ZrodloBazodanowe());
    return true;
}

void TStronyZapisuPola::UpdateWyjscie()
{
    if (Pole())
        Pole()->SetZapisywalne(zapisywalne_->isChecked());
}

// True when no transaction is open, or when the user agrees to save and the saving succeeds.
// Refusing shows an error and returns false, which stops the caller from going on to the new
// column.
bool TStronyZapisuPola::ZmianyZapisane()
{
    TBazaDanych* baza = Baza();
    if (!baza || !baza->Polaczenie || !baza->Polaczenie->InTransaction())
        return true;
    if (ZadajPytanie("Kreator nie może dodac nowej kolumny ponieważ nie zostały zapisane zmiany dla warstwy\rCzy "
                     "chcesz zapisać zmiany dla warstwy ?"))
        return baza->ZapiszTrwaleZmiany(false);
    PokazBlad("Proces nie może być kontynuowany dopóki nie zostanie zapisana warstwa");
    return false;
}

// Open changes matter only on the way to a new column in a database; with an existing column, or
// no write-back, the page is left without the question.
bool TStronyZapisuPola::UpdateDalej()
{
    if (!DoZrodla() || !k_.ZrodloBazodanowe() || !NowaKolumna())
        return true;
    return ZmianyZapisane();
}

// ---------------------------------------------------------------- page 17

bool TStronyZapisuPola::MiejsceWejscie()
{
    const TPoleDefinicjaZapisu* d = Pole()->GetDefinicjaZapisu();
    // A definition without a table starts from the table of the layer's own query.
    tabela17_->setText(Q(d->NazwaTabeli.empty() ? TabelaZrodla() : d->NazwaTabeli));
    WypelnijKolumny17();
    kolumna17_->setCurrentIndex(-1);
    // The empty entry is no choice.
    if (!d->NazwaKolumnyTabeli.empty())
        UstawPozycjeListy(kolumna17_, d->NazwaKolumnyTabeli);
    // With no stored column selected, the one named like the field is tried. A new field "area"
    // thus starts on column "area" if the table has one of a matching type.
    if (kolumna17_->currentIndex() < 0 && !Pole()->GetNazwa().empty())
        UstawPozycjeListy(kolumna17_, Pole()->GetNazwa());
    return true;
}

// Offers only columns whose type maps to the same GIS type as the field's, after a blank entry.
// The result of reading is ignored here: for an unreadable table the list holds just the blank
// entry, and MiejsceSprawdz reports the error.
void TStronyZapisuPola::WypelnijKolumny17()
{
    OtworzTabele(tabela17_->text().toStdString());
    kolumna17_->Wyczysc();
    kolumna17_->Dodaj("");
    for (const TKolumnaZapisu& k : kolumnyTabeli_)
        if (TPoleZrodlaDanychCollectionItem::TypGISDlaTypu(k.Typ) == Pole()->GetTypGIS())
            kolumna17_->Dodaj(k.Nazwa);
    kolumna17_->setCurrentIndex(-1);
}

bool TStronyZapisuPola::MiejsceSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa tabeli:", tabela17_) || !SprawdzPoleListy("Nazwa kolumny:", kolumna17_))
        return false;
    const std::string tabela = tabela17_->text().toStdString();
    // Read again because the table name may have been edited after the list was filled. The column
    // must then be found under exactly the same name, and the fresh list also serves the join
    // page.
    if (!OtworzTabele(tabela)) {
        PokazBlad(kBrakTabeli);
        return false;
    }
    const std::string kolumna = PobierzPozycjeListy(kolumna17_);
    for (const TKolumnaZapisu& k : kolumnyTabeli_)
        if (k.Nazwa == kolumna)
            return KolumnaRozroznialna(kolumna, tabela);
    PokazBlad("Kolumna \"" + kolumna + "\" nie istnieje w tabeli \"" + tabela + "\".");
    return false;
}

// Refuses a column if the table has another whose name counts as the same field name, that is,
// differs only in letter case or outer spaces. With "Kod" and "KOD" in one table neither can be
// chosen. The comparison uses kolumnyTabeli_, which must already hold this table; the table name
// passed in serves only the message.
bool TStronyZapisuPola::KolumnaRozroznialna(const std::string& kolumna, const std::string& tabela) const
{
    for (const TKolumnaZapisu& k : kolumnyTabeli_)
        if (k.Nazwa != kolumna && GisSameFieldName(k.Nazwa, kolumna)) {
            PokazBlad(OpisKolumnJakJednej(kolumna, k.Nazwa, "tabeli \"" + tabela + "\"") +
                      " Wybierz inną kolumnę albo zmień w bazie danych nazwę jednej z nich.");
            return false;
        }
    return true;
}

// Two refusals with different messages: first a column the database already has, then one that
// layer fields could not tell from an existing column, such as "kod" beside "KOD". Baza() is used
// without a null check, so this has to follow a successful OtworzTabele with a non-empty name,
// which proves that there is a connection.
bool TStronyZapisuPola::NowaKolumnaWolna(const std::string& kolumna, const std::string& tabela) const
{
    if (KolumnaIstnieje(kolumna, tabela, Baza()->Polaczenie.get())) {
        PokazBlad("Kolumna \"" + kolumna + "\" już istnieje w tabeli \"" + tabela + "\".");
        return false;
    }
    for (const TKolumnaZapisu& k : kolumnyTabeli_)
        if (GisSameFieldName(k.Nazwa, kolumna)) {
            PokazBlad("Kolumna \"" + kolumna + "\" nie może zostać dodana do tabeli \"" + tabela +
                      "\", która ma już kolumnę \"" + k.Nazwa +
                      "\": pola warstwy nie rozróżniają nazw różniących się tylko wielkością liter lub odstępami "
                      "na początku albo na końcu.");
            return false;
        }
    return true;
}

// The join page's check takes the table name from this definition, so it has to be stored before
// that check runs.
void TStronyZapisuPola::MiejsceWyjscie()
{
    TPoleDefinicjaZapisu* d = Pole()->GetDefinicjaZapisu();
    d->NazwaTabeli = tabela17_->text().toStdString();
    d->NazwaKolumnyTabeli = PobierzPozycjeListy(kolumna17_);
}

// ---------------------------------------------------------------- page 18

bool TStronyZapisuPola::NowaWejscie()
{
    tabela18_->setText(Q(Pole()->GetDefinicjaZapisu()->NazwaTabeli));
    kolumna18_->setText(Q(kolumna_.Nazwa));
    typ18_->setText(Q(kolumna_.Typ));
    // A spin box clamps a value to its range, so the limit is raised before the value is set. With
    // a limit of 10 left over from a float field, a size of 50 would become 10.
    rozmiar_->setMaximum(1000);
    rozmiar_->setValue(kolumna_.Wielkosc);
    // Worked out here too, because valueChanged does not fire when the size stays the same. The
    // limit has to be right before the scale is set, or the scale would be cut.
    skala_->setMaximum(std::max(0, rozmiar_->value() - 1));
    skala_->setValue(kolumna_.Precyzja);
    null_->setChecked(kolumna_.DopuszczaNull);
    // With the defaults on, everything loaded above is replaced, the table name too; with them
    // off, the values from the last leaving of the page stay.
    if (domyslne18_->isChecked())
        DomyslneNowej();
    PokazNowa();
    return true;
}

// Proposes a column named like the field in the table of the layer's query. Limits are set before
// values: for a float the size limit becomes 10 and the size 9, so the scale may go up to 8 and is
// set to 2. For types without size or scale the spin boxes keep their numbers, which PokazNowa
// hides.
void TStronyZapisuPola::DomyslneNowej()
{
    const TBazaDanych* baza = Baza();
    const bool postgres = baza && baza->Polaczenie && baza->Polaczenie->Dialect().Kind() == OdbcDbms::PostgreSQL;
    const TDomyslnaKolumna d = DomyslnaKolumna(Pole()->GetTypGIS(), postgres);
    tabela18_->setText(Q(TabelaZrodla()));
    kolumna18_->setText(Q(Pole()->GetNazwa()));
    typ18_->setText(Q(d.Typ));
    rozmiar_->setMaximum(d.MaksRozmiar);
    if (d.PokazRozmiar)
        rozmiar_->setValue(d.Rozmiar);
    skala_->setMaximum(std::max(0, rozmiar_->value() - 1));
    if (d.PokazSkale)
        skala_->setValue(d.Skala);
    // Rows already in the table have no value for the new column, so it starts out accepting NULL.
    null_->setChecked(true);
}

void TStronyZapisuPola::PokazNowa()
{
    const bool wolne = !domyslne18_->isChecked();
    for (QWidget* w : kontrolki18_)
        w->setEnabled(wolne);
    // The database kind does not matter here: only the visibility and the size limit are used, and
    // they are the same for both kinds.
    const TDomyslnaKolumna d = DomyslnaKolumna(Pole()->GetTypGIS(), false);
    rozmiar_->setVisible(d.PokazRozmiar);
    rozmiarEtykieta_->setVisible(d.PokazRozmiar);
    skala_->setVisible(d.PokazSkale);
    skalaEtykieta_->setVisible(d.PokazSkale);
    // Needed when the defaults are off, as DomyslneNowej has not set the limit for this field
    // type. A size of 50 kept from a string drops to 10 for a float, and the scale then to 9 at
    // most.
    rozmiar_->setMaximum(d.MaksRozmiar);
    skala_->setMaximum(std::max(0, rozmiar_->value() - 1));
}

bool TStronyZapisuPola::NowaSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa tabeli:", tabela18_) || !SprawdzPoleTekstowe("Nazwa kolumny:", kolumna18_) ||
        !SprawdzPoleTekstowe("Typ kolumny:", typ18_))
        return false;
    const std::string tabela = tabela18_->text().toStdString();
    // Refills the column list for the table as typed, since the name check below compares against
    // it. The join page offers the same list; the new column is not in it, as it does not exist
    // before the finish.
    if (!OtworzTabele(tabela)) {
        PokazBlad(kBrakTabeli);
        return false;
    }
    return NowaKolumnaWolna(kolumna18_->text().toStdString(), tabela);
}

// The definition takes the table and column names, while kolumna_ keeps the full description, both
// for a return to this page and for DodajKolumneNaKoniec.
void TStronyZapisuPola::NowaWyjscie()
{
    TPoleDefinicjaZapisu* d = Pole()->GetDefinicjaZapisu();
    d->NazwaTabeli = tabela18_->text().toStdString();
    d->NazwaKolumnyTabeli = kolumna18_->text().toStdString();
    kolumna_.Nazwa = d->NazwaKolumnyTabeli;
    kolumna_.Typ = typ18_->text().toStdString();
    kolumna_.Wielkosc = rozmiar_->value();
    kolumna_.DopuszczaNull = null_->isChecked();
    kolumna_.Precyzja = skala_->value();
}

// ---------------------------------------------------------------- page 19

bool TStronyZapisuPola::WarunkiWejscie()
{
    // While the flag is set UlozWiersze returns at once, so half-filled rows are not moved. The
    // former value is put back rather than false, so an outer caller that had set the flag keeps
    // it.
    const bool bylo = ukladanie_;
    ukladanie_ = true;
    for (int i = 0; i < kLiczbaWarunkow; ++i) {
        TListaObiektow* pole = pola_[static_cast<size_t>(i)];
        TListaObiektow* kolumna = kolumny_[static_cast<size_t>(i)];
        WypelnijPolaWarstwy(pole, k_.Warstwa);
        kolumna->Wyczysc();
        kolumna->Dodaj("");
        // Every row gets the same columns in the same order, which UlozWiersze relies on when it
        // copies an index from one row to another.
        for (const TKolumnaZapisu& k : kolumnyTabeli_)
            kolumna->Dodaj(k.Nazwa);
        pole->setCurrentIndex(-1);
        kolumna->setCurrentIndex(-1);
    }
    const auto* warunki = Pole()->GetDefinicjaZapisu()->GetWarunkiLaczace();
    const int ile = std::min(warunki->Count(), kLiczbaWarunkow);
    for (int i = 0; i < ile; ++i) {
        UstawPoleListy(pola_[static_cast<size_t>(i)], warunki->PobierzWarunek(i)->PoleKluczZrodloDanych);
        UstawPozycjeListy(kolumny_[static_cast<size_t>(i)], warunki->PobierzWarunek(i)->PoleKluczTabela);
    }
    // Without stored conditions the first row proposes the first field and the first column. Index
    // 1 skips the blank entry, and the count test leaves a list with nothing but that entry alone.
    if (ile == 0)
        for (TListaObiektow* lista : {pola_[0], kolumny_[0]})
            if (lista->count() > 1)
                lista->setCurrentIndex(1);
    ukladanie_ = bylo;
    // The first call closes gaps in the loaded conditions. DomyslneWarunki may then replace the
    // selections, so the visible rows are worked out once more.
    UlozWiersze();
    DomyslneWarunki();
    UlozWiersze();
    return true;
}

// With the defaults on, all rows are cleared and the first one pairs the first field with the
// first column. With them off the selections stay as they are. In both cases the rows and headings
// are enabled only while the defaults are off.
void TStronyZapisuPola::DomyslneWarunki()
{
    const bool domyslne = domyslne19_->isChecked();
    if (domyslne) {
        for (int i = 0; i < kLiczbaWarunkow; ++i) {
            pola_[static_cast<size_t>(i)]->setCurrentIndex(-1);
            kolumny_[static_cast<size_t>(i)]->setCurrentIndex(-1);
        }
        for (TListaObiektow* lista : {pola_[0], kolumny_[0]})
            if (lista->count() > 1)
                lista->setCurrentIndex(1);
    }
    for (int i = 0; i < kLiczbaWarunkow; ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{
                 pola_[static_cast<size_t>(i)], kolumny_[static_cast<size_t>(i)], etykiety_[static_cast<size_t>(i)]})
            w->setEnabled(!domyslne);
    for (QWidget* w : naglowki19_)
        w->setEnabled(!domyslne);
}

void TStronyZapisuPola::UlozWiersze()
{
    if (ukladanie_)
        return;
    ukladanie_ = true;
    // A row emptied in the middle closes up: the rows below it move up.
    for (int i = kLiczbaWarunkow - 2; i >= 0; --i) {
        if (Wybrane(pola_[static_cast<size_t>(i)]) || Wybrane(kolumny_[static_cast<size_t>(i)]))
            continue;
        for (int j = i; j < kLiczbaWarunkow - 1; ++j) {
            pola_[static_cast<size_t>(j)]->setCurrentIndex(pola_[static_cast<size_t>(j + 1)]->currentIndex());
            kolumny_[static_cast<size_t>(j)]->setCurrentIndex(kolumny_[static_cast<size_t>(j + 1)]->currentIndex());
        }
        pola_[kLiczbaWarunkow - 1]->setCurrentIndex(-1);
        kolumny_[kLiczbaWarunkow - 1]->setCurrentIndex(-1);
    }
    for (int i = 1; i < kLiczbaWarunkow; ++i) {
        const auto w = static_cast<size_t>(i);
        // A row shows if it has a choice in it or if the row above is complete, so one finished
        // condition always brings up one blank row for the next. The first row is never hidden
        // here.
        const bool pokaz =
            Wybrane(pola_[w]) || Wybrane(kolumny_[w]) || (Wybrane(pola_[w - 1]) && Wybrane(kolumny_[w - 1]));
        pola_[w]->setVisible(pokaz);
        kolumny_[w]->setVisible(pokaz);
        etykiety_[w]->setVisible(pokaz);
    }
    ukladanie_ = false;
}

// Each row must be complete or empty, and at least one must be complete. A half-filled row is
// named in the error by its own label. The table name for the message comes from the definition,
// so the page that chose the table must have stored it by then.
bool TStronyZapisuPola::WarunkiSprawdz()
{
    int warunki = 0;
    for (int i = 0; i < kLiczbaWarunkow; ++i) {
        const auto w = static_cast<size_t>(i);
        const bool pole = Wybrane(pola_[w]);
        const bool kolumna = Wybrane(kolumny_[w]);
        if (pole && kolumna) {
            if (!KolumnaRozroznialna(PobierzPozycjeListy(kolumny_[w]), Pole()->GetDefinicjaZapisu()->NazwaTabeli))
                return false;
            ++warunki;
        } else if (pole != kolumna) {
            PokazBlad(etykiety_[w]->text().toStdString() + " jest nie kompletny");
            return false;
        }
    }
    if (warunki == 0) {
        PokazBlad("Należ zdefiniować przynajmniej jeden warunek łączący.");
        return false;
    }
    return true;
}

void TStronyZapisuPola::WarunkiWyjscie()
{
    TWarunekLaczacyPoleDefinicjaZapisuCollection* warunki = Pole()->GetDefinicjaZapisu()->GetWarunkiLaczace();
    // The rows replace the stored conditions as a whole; without clearing, a second visit to the
    // page would add the same ones again.
    warunki->Clear();
    for (int i = 0; i < kLiczbaWarunkow; ++i) {
        const auto w = static_cast<size_t>(i);
        if (!Wybrane(pola_[w]))
            continue;
        auto* warunek = warunki->DodajWarunek();
        warunek->PoleKluczZrodloDanych = PobierzPoleListy(pola_[w]);
        warunek->PoleKluczTabela = PobierzPozycjeListy(kolumny_[w]);
    }
    // Marked as defined only here, once the table, the column and the conditions have been stored.
    Pole()->SetZapisDefiniowany(true);
}

// ---------------------------------------------------------------- without pages, and the finish

bool TStronyZapisuPola::UstawDomyslnyZapis()
{
    if (!ZmianyZapisane())
        return false;
    UpdateWyjscie();
    domyslne18_->setChecked(true);
    nowaKolumna_->setChecked(true);
    Pole()->GetDefinicjaZapisu()->NazwaTabeli = TabelaZrodla();
    NowaWejscie();
    const std::string tabela = tabela18_->text().toStdString();
    // The empty name is tested separately because OtworzTabele accepts it as success.
    if (tabela.empty() || !OtworzTabele(tabela)) {
        PokazBlad(kBrakTabeli);
        return false;
    }
    if (!NowaKolumnaWolna(kolumna18_->text().toStdString(), tabela))
        return false;
    // Comes before the join conditions, whose check reads the table name from the definition;
    // their column lists come from the table opened above.
    NowaWyjscie();
    domyslne19_->setChecked(true);
    WarunkiWejscie();
    if (!WarunkiSprawdz())
        return false;
    WarunkiWyjscie();
    return true;
}

// Returns true when there is nothing to do: no database source, no write-back, an existing column,
// no working field, or a column already added. Success is remembered, so a finish that stayed open
// and is tried again does not add the column twice; after a failure the mark stays false and the
// next try runs again.
bool TStronyZapisuPola::DodajKolumneNaKoniec()
{
    TBazaDanych* baza = Baza();
    if (!baza || !DoZrodla() || !NowaKolumna() || !Pole() || kolumnaDodana_)
        return true;
    // The source's rows are held in memory and no statement of it stays
    // open, so nothing of it holds the table that is altered.
    kolumnaDodana_ = DodajKolumne(kolumna_, Pole()->GetDefinicjaZapisu()->NazwaTabeli, baza->Polaczenie.get(),
                                  Pole()->GetTypGIS(), baza->JestAccess());
    return kolumnaDodana_;
}
