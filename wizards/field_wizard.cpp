/*
 * Leads the user through the definition of one field of a report layer and puts the result into
 * the layer's source at the end. FormShow sets the starting state, the name and kind pages collect
 * the basics, and leaving the kind page makes robocze_, a working field of the chosen class. The
 * later pages read that working field on entry and write it on leaving, while the layer's own
 * field stays untouched until KoniecKreatora copies the result over. The shortened form goes from
 * the name page straight to the summary and does the skipped work in the name page's check.
 */
#include "wizards/field_wizard.h"

#include "kernel/field_names.h"
#include "model/base/published_properties.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "model/expressions/expression_calculator.h"
#include "model/expressions/formula_comments.h"
#include "model/expressions/formula_error_place.h"
#include "model/expressions/formula_highlighter.h"
#include "model/report/derived_fields.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/spatial_fields.h"
#include "model/sources/data_source.h"
#include "model/sources/database_routines.h"
#include "model/sources/database_source.h"
#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "ui_base/dialog_checks.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/field_write_back_pages.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/zone_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// These numbers are the positions of the options in sposob_, and RodzajWejscie also casts a stored
// SposobWyznaczaniaPola straight to such a position. All three orders must stay the same.
constexpr int kFormula = 0;
constexpr int kWglad = 1;
constexpr int kZaleznosc = 2;
// The DBF of a map's own table holds at most this many name bytes.
constexpr int kDlugoscNazwyDBF = 11;
// Used when the map has no kernel layer or reports a code page that is not positive.
constexpr int kCP1250 = 1250;

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }
std::string Trim(const std::string& tekst) { return std::string(TrimView(tekst)); }

// Starts hidden and without text; WypelnijListyWartosci fills and shows it when the value list
// offers no field.
QLabel* Uwaga(QWidget* rodzic)
{
    auto* uwaga = new QLabel(rodzic);
    uwaga->setObjectName("L_UwagaPolaWartosci");
    uwaga->setWordWrap(true);
    uwaga->hide();
    return uwaga;
}

QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

// "Wielkosc" of a new field of the type when the field has none.
int WielkoscTypu(TGIS_FieldType typ)
{
    switch (typ) {
    case gisFieldTypeString: return 1;
    case gisFieldTypeNumber: return 20;
    default: return 0;
    }
}

// What the value list offers for the aggregation and the field's type.
std::uint8_t TypyWartosci(int agregacja, TGIS_FieldType typ)
{
    // An aggregation yields a number, so with anything but agBrak only numeric fields are offered,
    // whatever the type of the new field.
    const std::uint8_t liczby = BitTypuPola(gisFieldTypeNumber) | BitTypuPola(gisFieldTypeFloat);
    if (agregacja != agBrak)
        return liczby;
    switch (typ) {
    // A text field gets this wider mask because values of other types can be written out as text,
    // while a number or a date cannot take in just anything.
    case gisFieldTypeString: return 0x1F;
    case gisFieldTypeNumber: return BitTypuPola(gisFieldTypeNumber);
    case gisFieldTypeDate: return BitTypuPola(gisFieldTypeDate);
    default: return liczby;
    }
}

// The name as the DBF of a map's own table stores it: upper-case, in the
// layer's code page, cut to 11 bytes. Two names equal in this form land on
// one column.
std::string NazwaWDBF(const std::string& nazwa, int stronaKodowa)
{
    // Encoding comes before the cut because the limit counts bytes of the stored form, not
    // characters. Powierzchnia_1 and powierzchnia_2 both end up as POWIERZCHNI, 11 bytes, and so
    // count as one column.
    return EncodeCodePage(GisFieldNameUpper(Trim(nazwa)), stronaKodowa > 0 ? stronaKodowa : kCP1250)
        .substr(0, kDlugoscNazwyDBF);
}

} // namespace

TF_WIzardOpracowaniaPola::TF_WIzardOpracowaniaPola(QWidget* parent)
    : TGF_Wizard(parent), zapis_(std::make_unique<TStronyZapisuPola>(*this))
{
    TOpcjeStronStrefy opcje;
    opcje.Naglowki = {Q("Zależność przestrzenna – wybór sposobu wyznaczania stref"),
                      Q("Zależność przestrzenna – zawieranie się w strefie dojazdu"),
                      Q("Zależność przestrzenna – zapis stref dojazdu"),
                      Q("Zależność przestrzenna – strefy dojazdu – warstwa dróg"),
                      Q("Zależność przestrzenna – strefy dojazdu – średnia prędkość"),
                      Q("Zależność przestrzenna – strefy dojazdu – typy dróg")};
    // The zone pages get a function and not a pointer, because the working field, and its zone
    // with it, is replaced each time the kind page is left.
    strefy_ = std::make_unique<TStronyStrefy>(
        *this, [this] { return StrefaRobocza(); }, std::move(opcje));
    setObjectName("F_WIzardOpracowaniaPola");
    setWindowTitle(Q("Kreator opracowania definicji pola"));
    // Both page groups must exist by now: ZbudujStrony has them add their pages among its own, and
    // UstawTrasy leads routes through them.
    ZbudujStrony();
    UstawTrasy();
}

// Defined here, where the types of the page groups are complete, as unique_ptr needs to delete
// them.
TF_WIzardOpracowaniaPola::~TF_WIzardOpracowaniaPola() = default;

TZrodloDanych* TF_WIzardOpracowaniaPola::Zrodlo() const { return Warstwa ? Warstwa->GetZrodloDanych() : nullptr; }

// The stored kind alone is not enough: the object must also be of the database class. The routes
// to the column pages and the write-back of the shortened form depend on this answer.
bool TF_WIzardOpracowaniaPola::ZrodloBazodanowe() const
{
    const TZrodloDanych* z = Zrodlo();
    return z && z->GetTypZrodlaDanych() == tzBazaDanych && dynamic_cast<const TBazaDanych*>(z);
}

// ---------------------------------------------------------------- pages

void TF_WIzardOpracowaniaPola::ZbudujStrony()
{
    powitanie_ = DodajStrone("JvWWP_Powitanie", "Opracowanie pola");
    powitanie_->Instrukcja()->setText(Q(
        "<b>Opracowanie pola</b><br>Kreator poprowadzi Cię przez dodanie pola do warstwy lub zmianę jego definicji."));

    nazwaStrona_ = DodajStrone("JvWWP_DodanieCzyEdycja", "Nazwa pola");
    {
        QWidget* obszar = nazwaStrona_->Obszar();
        nazwaWyswietlana_ = new QLineEdit(obszar);
        nazwaWyswietlana_->setObjectName("cxTE_NazwaWyswietlana");
        nazwa_ = new QLineEdit(obszar);
        nazwa_->setObjectName("cxTE_NazwaPola");
        typPola_ = new QComboBox(obszar);
        typPola_->setObjectName("cxCB_TypPola");
        // The list position is cast straight to TGIS_FieldType in UtworzPoleRobocze, so kTypyPola
        // has to follow the order of that enumeration.
        for (const char* t : kTypyPola)
            typPola_->addItem(Q(t));
        // A combo box selects its first item by itself when items are added; without this line the
        // first type would pass for the user's choice.
        typPola_->setCurrentIndex(-1);
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Nazwa wyświetlana:", nazwaWyswietlana_, obszar), nazwaWyswietlana_);
        uklad->addRow(Etykieta("Nazwa pola:", nazwa_, obszar), nazwa_);
        uklad->addRow(Etykieta("Typ pola:", typPola_, obszar), typPola_);
        setTabOrder(nazwaWyswietlana_, nazwa_);
        setTabOrder(nazwa_, typPola_);
        // Sent when the display name is confirmed or loses the focus, so a proposal is made from
        // the finished text and not from each letter.
        connect(nazwaWyswietlana_, &QLineEdit::editingFinished, this, &TF_WIzardOpracowaniaPola::ZaproponujNazwe);
        nazwaStrona_->Wejscie = [this] { return NazwaWejscie(); };
        nazwaStrona_->Wyjscie = [this] { NazwaWyjscie(); };
        nazwaStrona_->Sprawdz = [this] { return NazwaSprawdz(); };
    }

    rodzajStrona_ = DodajStrone("JvWWP_TypPola", Q("Wybór typu pola"));
    {
        QWidget* obszar = rodzajStrona_->Obszar();
        wyznaczane_ = new QCheckBox(Q("Wartość pola jest wyznaczana"), obszar);
        wyznaczane_->setObjectName("cxCB_Wyznaczane");
        sposob_ = new TGrupaOpcji(Q("Sposób wyznaczania wartosci"),
                                  {Q("Formuła"), Q("Wgląd w inną warstwę"), Q("Zależność przestrzenna")}, obszar);
        sposob_->setObjectName("cxRG_SposobWyznaczania");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(wyznaczane_);
        uklad->addWidget(sposob_);
        uklad->addStretch(1);
        connect(wyznaczane_, &QCheckBox::toggled, this, &TF_WIzardOpracowaniaPola::PokazSposob);
        rodzajStrona_->Wejscie = [this] { return RodzajWejscie(); };
        rodzajStrona_->Wyjscie = [this] { RodzajWyjscie(); };
    }

    formulaStrona_ = DodajStrone("JvWWP_Formula", Q("Formuła"));
    {
        QWidget* obszar = formulaStrona_->Obszar();
        formula_ = new QPlainTextEdit(obszar);
        formula_->setObjectName("SynMemo_Formula");
        QFont czcionka("Courier New");
        czcionka.setStyleHint(QFont::Monospace);
        formula_->setFont(czcionka);
        podswietlanie_ = new TSynHighlighterGEVRADynamic(formula_->document());
        edytor_ = new QPushButton("Edytor", obszar);
        edytor_->setObjectName("cxB_Edytor");
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Formuła:", formula_, obszar), formula_);
        uklad->addRow(QString(), edytor_);
        connect(edytor_, &QPushButton::clicked, this, &TF_WIzardOpracowaniaPola::OtworzEdytor);
        formulaStrona_->Wejscie = [this] { return FormulaWejscie(); };
        formulaStrona_->Wyjscie = [this] { FormulaWyjscie(); };
        // The formula is parsed only when the box has passed its own check, so the user gets one
        // message at a time.
        formulaStrona_->Sprawdz = [this] { return SprawdzPoleMemo("Formuła:", formula_) && FormulaSprawdz(); };
    }

    wgladStrona_ = DodajStrone("JvWWP_Wglad", Q("Wgląd w inną warstwę"));
    {
        QWidget* obszar = wgladStrona_->Obszar();
        // The lookup page and the spatial value page keep their lists in the same kind of bundle,
        // which lets PolaczListyWartosci, WypelnijListyWartosci and PokazWage serve both.
        wglad_.warstwa = new TListaObiektow(obszar);
        wglad_.warstwa->setObjectName("cxCB_WarstwaObca");
        wgladKlucz_ = new TListaObiektow(obszar);
        wgladKlucz_->setObjectName("cxCB_PoleIdentyfikatora");
        wgladKluczObcy_ = new TListaObiektow(obszar);
        wgladKluczObcy_->setObjectName("cxCB_PoleIdentyfikatoraObcego");
        wglad_.agregacja = new QComboBox(obszar);
        wglad_.agregacja->setObjectName("cxCB_RodzajWartosci");
        // The positions of these seven captions are cast to t_Agregacja on leaving. The
        // proportional ones, at positions 7 to 9 on the spatial value page, are not offered for a
        // lookup.
        for (const char* a :
             {"Wartość", "Liczba elementów", "Suma", "Średnia", "Minimum", "Maksimum", "Srednia ważona"})
            wglad_.agregacja->addItem(Q(a));
        wglad_.wartosc = new TListaObiektow(obszar);
        wglad_.wartosc->setObjectName("cxCB_PoleWartosci");
        wglad_.waga = new TListaObiektow(obszar);
        wglad_.waga->setObjectName("cxCB_PoleWagi");
        wglad_.wartoscEtykieta = Etykieta("Pole wartosci:", wglad_.wartosc, obszar);
        wglad_.wagaEtykieta = Etykieta("Pole wagi:", wglad_.waga, obszar);
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Pole identyfikatora:", wgladKlucz_, obszar), wgladKlucz_);
        uklad->addRow(Etykieta("Warstwa obca:", wglad_.warstwa, obszar), wglad_.warstwa);
        uklad->addRow(Etykieta("Pole identyfikatora obcego:", wgladKluczObcy_, obszar), wgladKluczObcy_);
        uklad->addRow(Etykieta("Rodzaj wartości:", wglad_.agregacja, obszar), wglad_.agregacja);
        uklad->addRow(wglad_.wartoscEtykieta, wglad_.wartosc);
        uklad->addRow(wglad_.wagaEtykieta, wglad_.waga);
        wglad_.uwaga = Uwaga(obszar);
        uklad->addRow(wglad_.uwaga);
        // Fills only the foreign key list. The value and weight lists are renewed by a second slot
        // on the same signal, connected in PolaczListyWartosci.
        connect(wglad_.warstwa, &QComboBox::activated, this, [this](int) {
            if (wglad_.warstwa->currentIndex() > 0)
                WypelnijPolaWarstwyZListy(wgladKluczObcy_, wglad_.warstwa);
        });
        PolaczListyWartosci(wglad_);
        wgladStrona_->Wejscie = [this] { return WgladWejscie(); };
        wgladStrona_->Wyjscie = [this] { WgladWyjscie(); };
        wgladStrona_->Sprawdz = [this] { return WgladSprawdz(); };
    }

    ZbudujStronyZaleznosci();
    zapis_->Zbuduj();

    podsumowanie_ = DodajStrone("JvWWP_Zakonczenie", "Podsumowanie");
    {
        QWidget* obszar = podsumowanie_->Obszar();
        obliczPo_ = new QCheckBox(Q("Wartość pola jest obliczana po zakończeniu kreatora"), obszar);
        obliczPo_->setObjectName("cxCB_ObliczPoZakonczeniu");
        odswiezane_ = new QCheckBox(Q("Wartość pola jest obliczana podczas ładowania warstwy"), obszar);
        odswiezane_->setObjectName("cxCB_OdswiezanePodczasLadowania");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(obliczPo_);
        uklad->addWidget(odswiezane_);
        uklad->addStretch(1);
        podsumowanie_->Przyciski = kPrzyciskiOstatniej;
        podsumowanie_->Wejscie = [this] { return PodsumowanieWejscie(); };
        podsumowanie_->Koniec = [this] { return KoniecKreatora(); };
    }
}

// The ways of defining a field part after the kind page and meet again at JvWWP_Update, from where
// writing to a database adds two more pages before the summary. The routes back repeat the same
// conditions, so a condition changed in one direction has to be changed in the other.
void TF_WIzardOpracowaniaPola::UstawTrasy()
{
    TStronyZapisuPola& z = *zapis_;
    nazwaStrona_->Nastepna = [this]() -> TStronaKreatora* {
        if (skrocony_)
            return podsumowanie_;
        return rodzajStrona_;
    };
    rodzajStrona_->Nastepna = [this, &z]() -> TStronaKreatora* {
        if (!wyznaczane_->isChecked())
            return z.JvWWP_Update();
        // Whatever is neither a lookup nor a formula goes to the spatial pages.
        switch (sposob_->ItemIndex()) {
        case kWglad: return wgladStrona_;
        case kFormula: return formulaStrona_;
        default: return relacjaStrona_;
        }
    };
    formulaStrona_->Nastepna = [&z] { return z.JvWWP_Update(); };
    wgladStrona_->Nastepna = [&z] { return z.JvWWP_Update(); };
    relacjaStrona_->Nastepna = [this] {
        // Only this relation needs a circle or a drive-time zone to search in; the other four go
        // straight to the value page.
        return relacja_->ItemIndex() == rwZawieraWKole ? koloStrefaStrona_ : wartosciStrona_;
    };
    koloStrefaStrona_->Nastepna = [this] {
        return koloStrefa_->ItemIndex() == 0 ? koloStrona_ : strefy_->JvWWP_SposobWyznaczaniaStrefy();
    };
    koloStrona_->Nastepna = [this] { return wartosciStrona_; };
    // The zone pages route among themselves and use this function to leave their group in the
    // forward direction.
    strefy_->Dalsza = [this] { return wartosciStrona_; };
    wartosciStrona_->Nastepna = [&z] { return z.JvWWP_Update(); };
    z.JvWWP_Update()->Nastepna = [this, &z]() -> TStronaKreatora* {
        // The pages about the target column make sense only for a database that is to be written
        // to; any other case is finished here.
        if (!z.DoZrodla() || !ZrodloBazodanowe())
            return podsumowanie_;
        return z.NowaKolumna() ? z.JvWWP_NowaKolumna() : z.JvWWP_MiejsceZapisu();
    };
    z.JvWWP_MiejsceZapisu()->Nastepna = [&z] { return z.JvWWP_WarunkiLaczace(); };
    z.JvWWP_NowaKolumna()->Nastepna = [&z] { return z.JvWWP_WarunkiLaczace(); };
    z.JvWWP_WarunkiLaczace()->Nastepna = [this] { return podsumowanie_; };

    podsumowanie_->Poprzednia = [this, &z]() -> TStronaKreatora* {
        if (skrocony_)
            return nazwaStrona_;
        if (z.DoZrodla() && ZrodloBazodanowe())
            return z.JvWWP_WarunkiLaczace();
        return z.JvWWP_Update();
    };
    z.JvWWP_WarunkiLaczace()->Poprzednia = [&z] {
        return z.NowaKolumna() ? z.JvWWP_NowaKolumna() : z.JvWWP_MiejsceZapisu();
    };
    z.JvWWP_NowaKolumna()->Poprzednia = [&z] { return z.JvWWP_Update(); };
    z.JvWWP_MiejsceZapisu()->Poprzednia = [&z] { return z.JvWWP_Update(); };
    z.JvWWP_Update()->Poprzednia = [this]() -> TStronaKreatora* {
        // Asks the flag stored when the kind page was left, not the check box, since the working
        // field was made from that flag.
        if (!zapisaneWyznaczane_)
            return rodzajStrona_;
        switch (sposob_->ItemIndex()) {
        case kWglad: return wgladStrona_;
        case kFormula: return formulaStrona_;
        default: return wartosciStrona_;
        }
    };
    wartosciStrona_->Poprzednia = [this]() -> TStronaKreatora* {
        const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
        // The relation is read from the working field, where RelacjaWyjscie has put it. Without a
        // spatial working field there is no circle or zone page to return to.
        if (!p || p->RodzajRelacji != rwZawieraWKole)
            return relacjaStrona_;
        // The circle has one page, the zone several, so the zone group itself says which of its
        // pages comes last.
        return p->UzywajKola ? koloStrona_ : strefy_->OstatniaStrona();
    };
    strefy_->JvWWP_SposobWyznaczaniaStrefy()->Poprzednia = [this] { return koloStrefaStrona_; };
    relacjaStrona_->Poprzednia = [this] { return rodzajStrona_; };
    wgladStrona_->Poprzednia = [this] { return rodzajStrona_; };
    formulaStrona_->Poprzednia = [this] { return rodzajStrona_; };
}

// ---------------------------------------------------------------- showing

void TF_WIzardOpracowaniaPola::FormShow()
{
    nazwa_->clear();
    // The shortened form has its type preset by its constructor, and that choice must survive
    // here, as it is read a few lines below.
    if (!skrocony_)
        typPola_->setCurrentIndex(-1);
    // A field handed in by the caller means editing. The flag locks the name, type and kind, makes
    // the working field start from Pole, and lets the finish overwrite Pole where a new field
    // would be added.
    edycja_ = Pole != nullptr && !skrocony_;
    zapisanaNazwa_ = edycja_ ? Pole->GetNazwa() : std::string();
    zapisanaNazwaWyswietlana_ = edycja_ ? Pole->GetZapisanyAlias() : std::string();
    // A position in the type list and a TGIS_FieldType are the same number here; -1 means that no
    // type has been chosen yet.
    zapisanyTyp_ = edycja_ ? static_cast<int>(Pole->GetTypGIS()) : (skrocony_ ? typPola_->currentIndex() : -1);
    zapisaneWyznaczane_ = edycja_ && dynamic_cast<const TPoleWyznaczaneCollectionItem*>(Pole);
    // The window may be shown again for another field. If dodane_ were kept, KoniecKreatora would
    // copy the new definition into the field of the previous run and add nothing; a kept
    // warstwaStref_ would likewise stand in for the new zone layer.
    robocze_.reset();
    dodane_ = nullptr;
    warstwaStref_ = nullptr;
    strefy_->Resetuj();
    ObliczPoZakonczeniu = false;
    // Computing at once is proposed for a new field, which has no values yet; for an edited one
    // the user has to ask for it.
    obliczPo_->setChecked(!edycja_);
    zapis_->Resetuj();
    std::vector<std::string> nazwy;
    if (TZrodloDanych* z = Zrodlo())
        for (int i = 0; i < z->GetPola()->Count(); ++i)
            nazwy.push_back(z->GetPola()->PobierzPole(i)->GetNazwa());
    // The highlighter gets the names once per showing; they do not change while the window is
    // open, because a new field joins the source only on finishing.
    podswietlanie_->UstawPola(std::move(nazwy));
    TGF_Wizard::FormShow();
}

// ---------------------------------------------------------------- name

bool TF_WIzardOpracowaniaPola::NazwaWejscie()
{
    // An edited field keeps its name and type; only the display name stays open to change.
    nazwa_->setEnabled(!edycja_);
    typPola_->setEnabled(!edycja_);
    if (skrocony_)
        zapisanaNazwa_ = zapisanaNazwaWyswietlana_ = proponowanaNazwa_;
    nazwa_->setText(Q(zapisanaNazwa_));
    nazwaWyswietlana_->setText(Q(zapisanaNazwaWyswietlana_));
    // A type outside the list is shown as no choice, which keeps the combo box from being given a
    // position it does not have.
    typPola_->setCurrentIndex(zapisanyTyp_ >= 0 && zapisanyTyp_ < typPola_->count() ? zapisanyTyp_ : -1);
    return true;
}

void TF_WIzardOpracowaniaPola::NazwaWyjscie()
{
    // Stored as typed, blanks at the ends included. UtworzPoleRobocze and FormulaSprawdz trim the
    // field name where they use it.
    zapisanaNazwa_ = nazwa_->text().toStdString();
    zapisanaNazwaWyswietlana_ = nazwaWyswietlana_->text().toStdString();
    zapisanyTyp_ = typPola_->currentIndex();
}

// Proposes a field name only when that box is enabled and empty, so a typed name is never
// replaced. For a map layer the display name "Liczba mieszkań" first becomes Liczba_mieszkań and
// is then cut to the 11 characters Liczba_mies. The proposal still goes through NazwaSprawdz like
// a typed name.
void TF_WIzardOpracowaniaPola::ZaproponujNazwe()
{
    if (!nazwa_->isEnabled() || !Trim(nazwa_->text().toStdString()).empty())
        return;
    QString propozycja = Q(Trim(nazwaWyswietlana_->text().toStdString()));
    propozycja.replace(' ', '_');
    const TZrodloDanych* z = Zrodlo();
    if (z && z->GetTypZrodlaDanych() == tzMapa)
        propozycja = propozycja.left(kDlugoscNazwyDBF);
    std::string nazwa = propozycja.toStdString();
    UsunPolskieZnaki(nazwa);
    nazwa_->setText(Q(nazwa));
}

bool TF_WIzardOpracowaniaPola::NazwaSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa pola:", nazwa_) || !SprawdzPoleListy("Typ pola:", typPola_))
        return false;
    // The name of an edited field is locked, and the field would find itself in the source, so the
    // checks below are for new fields only.
    if (edycja_)
        return true;
    const std::string nazwa = Trim(nazwa_->text().toStdString());
    char32_t znak = 0;
    if (!SprawdzZnakiNazwy(nazwa, znak)) {
        std::string tekst;
        // Without a character reported back, converting the zero would put a null character into
        // the message.
        if (znak)
            tekst = QString::fromUcs4(&znak, 1).toStdString();
        PokazOstrzezenie("Nazwa pola nie może zawierać znaków specyficznych dla kraju oraz spacji.\n\rW obecnej "
                         "nazwie pola wystepuje znak \"" +
                         tekst + "\" który musi zostać zastąpiony.");
        nazwa_->setFocus();
        return false;
    }
    TZrodloDanych* z = Zrodlo();
    bool zajeta = !NazwaPolaUnikalna(nazwa, z);
    if (!zajeta && z && z->GetTypZrodlaDanych() == tzMapa) {
        // The map's own table keeps names upper-case in 11 bytes: a name
        // that the DBF would store like another field's would share its
        // column, and computing one would overwrite the other.
        if (static_cast<int>(nazwa.size()) > kDlugoscNazwyDBF) {
            // The box shows the shortened name and the page stays, so the user sees what will be
            // stored. Powierzchnia_1 turns into Powierzchni, and the next attempt compares that
            // name with the other fields.
            nazwa_->setText(Q(nazwa.substr(0, kDlugoscNazwyDBF)));
            nazwa_->setFocus();
            return false;
        }
        const TGIS_LayerVector* gis = Warstwa->PobierzWarstweGIS();
        const int strona = gis ? gis->GetCodePage() : kCP1250;
        // Compared in the stored form, because names that differ in full may still clash: an
        // existing Powierzchnia_A and a new powierzchni both give POWIERZCHNI.
        const std::string wDBF = NazwaWDBF(nazwa, strona);
        for (int i = 0; i < z->GetPola()->Count() && !zajeta; ++i)
            zajeta = NazwaWDBF(z->GetPola()->PobierzPole(i)->GetNazwa(), strona) == wDBF;
    }
    if (zajeta) {
        PokazOstrzezenie("W warstwie \"" + Warstwa->GetNazwa() + "\" występuje juz pole o nazwie \"" +
                         nazwa_->text().toStdString() + "\". Proszę zmienić nazwę pola.");
        nazwa_->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- kind

bool TF_WIzardOpracowaniaPola::RodzajWejscie()
{
    // A field keeps its class: copying between items of two classes is
    // refused by the model.
    wyznaczane_->setEnabled(!edycja_);
    sposob_->setEnabled(!edycja_);
    wyznaczane_->setChecked(zapisaneWyznaczane_);
    if (edycja_)
        if (const auto* w = dynamic_cast<const TPoleWyznaczaneCollectionItem*>(Pole))
            sposob_->UstawItemIndex(static_cast<int>(w->SposobWyznaczaniaPola));
    // The toggled signal comes only when the state really changes, so setChecked with the same
    // value would leave the visibility of the options unset.
    PokazSposob();
    return true;
}

void TF_WIzardOpracowaniaPola::PokazSposob() { sposob_->setVisible(wyznaczane_->isChecked()); }

// The flag must be stored first, because UtworzPoleRobocze picks the class by it. Each time this
// page is left the working field is made anew, so what later pages had written into the previous
// one is gone.
void TF_WIzardOpracowaniaPola::RodzajWyjscie()
{
    zapisaneWyznaczane_ = wyznaczane_->isChecked();
    UtworzPoleRobocze();
}

// Makes a field of the chosen class outside the source and lays values on it in rising priority:
// defaults, then the properties of the edited field, then the name, display name and type from the
// name page. Changing that order would let older values win.
void TF_WIzardOpracowaniaPola::UtworzPoleRobocze()
{
    const TClassInfo* klasa = &TPoleZrodlaDanychCollectionItem::StaticClassInfo();
    if (zapisaneWyznaczane_)
        switch (sposob_->ItemIndex()) {
        case kWglad: klasa = &TPoleWgladoweCollectionItem::StaticClassInfo(); break;
        case kZaleznosc: klasa = &TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo(); break;
        default: klasa = &TPoleKalkulowalneCollectionItem::StaticClassInfo(); break;
        }
    std::unique_ptr<TPersistent> nowe = klasa->Create();
    auto* pole = dynamic_cast<TPoleZrodlaDanychCollectionItem*>(nowe.get());
    if (!pole)
        throw Exception("Klasa " + klasa->Name + " nie jest polem.");
    // The pointer was cast from the same object, so ownership moves from the base pointer to
    // robocze_, and the previous working field is deleted there.
    nowe.release();
    robocze_.reset(pole);
    if (auto* z = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(pole)) {
        // Starting values of a new spatial field. They stand before the copying below so that an
        // edited field brings its own settings over them.
        z->TylkoCalkowicieZawarteWKole = false;
        z->Promien = 500;
        z->RysujPromien = false;
        z->KolorKola = 255;
        TStrefaDojazduItems* strefa = z->GetStrefaDojazdu();
        strefa->Rozmiar = 2000;
        strefa->RysujStrefe = false;
        strefa->KolorObramowania = 255;
        strefa->NazwaWarstwy = Warstwa ? Warstwa->GetNazwa() : std::string();
    }
    if (edycja_)
        KopiujWlasciwosci(Pole, pole);
    pole->SetNazwa(Trim(zapisanaNazwa_));
    pole->SetAlias(zapisanaNazwaWyswietlana_);
    // Without a chosen type the first one is taken, which keeps -1 from being cast to the
    // enumeration.
    const auto typ = static_cast<TGIS_FieldType>(zapisanyTyp_ >= 0 ? zapisanyTyp_ : 0);
    pole->SetTypGIS(typ);
    // Derived from the GIS type so that the two descriptions of the type cannot drift apart.
    pole->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(typ));
    // Only a field without a width gets one: 1 for text, 20 for a whole number, while other types
    // stay at 0. An edited field with a width of 50 keeps it.
    if (pole->GetWielkosc() == 0)
        pole->SetWielkosc(WielkoscTypu(typ));
}

// ---------------------------------------------------------------- formula

bool TF_WIzardOpracowaniaPola::FormulaWejscie()
{
    const auto* f = dynamic_cast<const TPoleKalkulowalneCollectionItem*>(robocze_.get());
    QStringList linie;
    if (f)
        for (const auto& l : f->GetFormula()->Lines())
            linie << Q(l);
    // With a working field of another class the list of lines is empty, so the box is cleared of a
    // formula from an earlier choice.
    formula_->setPlainText(linie.join('\n'));
    return true;
}

void TF_WIzardOpracowaniaPola::FormulaWyjscie()
{
    if (auto* f = dynamic_cast<TPoleKalkulowalneCollectionItem*>(robocze_.get())) {
        f->GetFormula()->Clear();
        const QString tekst = formula_->toPlainText();
        // Splitting an empty text gives one empty line, not none, so an empty box is told apart to
        // leave the formula without lines.
        if (!tekst.isEmpty())
            for (const QString& l : tekst.split('\n'))
                f->GetFormula()->Add(l.toStdString());
    }
}

// Checks in two steps, first by parsing and then by a trial calculation, and works on the text in
// the box, not on the working field, which gets the text only on leaving.
bool TF_WIzardOpracowaniaPola::FormulaSprawdz()
{
    std::vector<std::string> linie;
    for (const QString& l : formula_->toPlainText().split('\n'))
        linie.push_back(l.toStdString());
    const std::string wyrazenie = RemoveFormulaComments(linie);
    // A formula of nothing but comments or blanks has nothing to parse and passes.
    if (Trim(wyrazenie).empty())
        return true;
    // As the formula editor checks it: every other field reads as 1 and the
    // functions check their arguments, showing their own messages.
    TKalkulatorWyrazen kalkulator;
    kalkulator.TrybSprawdzania = true;
    kalkulator.NazwaPola = Trim(zapisanaNazwa_);
    TZrodloDanych* zrodlo = Warstwa ? Warstwa->GetZrodloDanych() : nullptr;
    // Without a source the calculator gets no fields, so a formula that names one has nothing to
    // refer to.
    kalkulator.UstawPola(zrodlo ? zrodlo->GetPola() : nullptr);
    try {
        kalkulator.UstawWyrazenie(wyrazenie);
    } catch (const std::exception& e) {
        std::string tekst = "Formuła pola \"" + Trim(zapisanaNazwa_) + "\" jest błędna: " + e.what();
        TMiejsceBledu miejsce;
        if (MiejsceBleduFormuly(linie, miejsce)) {
            tekst += " (wiersz " + std::to_string(miejsce.Linia) + ", znak " + std::to_string(miejsce.Znak) + ")";
            QTextCursor kursor(formula_->document()->findBlockByNumber(int(miejsce.Linia) - 1));
            kursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, int(miejsce.Znak) - 1);
            formula_->setTextCursor(kursor);
        }
        formula_->setFocus();
        PokazBlad(tekst + ".");
        return false;
    }
    Variant wartosc;
    // A formula that parses can still fail here, for instance on a function's arguments. The
    // functions show their own messages, so only the focus is set.
    if (!kalkulator.Oblicz(wartosc, -1)) {
        formula_->setFocus();
        return false;
    }
    return true;
}

// The text in the box goes into the working field first, so the editor starts from what was typed
// last. An accepted result takes the way back: into the working field, and from there into the box
// through FormulaWejscie. When the editor reports no acceptance, the box is not touched.
void TF_WIzardOpracowaniaPola::OtworzEdytor()
{
    auto* f = dynamic_cast<TPoleKalkulowalneCollectionItem*>(robocze_.get());
    if (!f)
        return;
    FormulaWyjscie();
    std::vector<std::string> linie = f->GetFormula()->Lines();
    if (!EdytujFormule(Warstwa, f, linie))
        return;
    f->GetFormula()->Clear();
    for (const auto& l : linie)
        f->GetFormula()->Add(l);
    FormulaWejscie();
}

// ---------------------------------------------------------------- lookup

bool TF_WIzardOpracowaniaPola::WgladWejscie()
{
    auto* w = dynamic_cast<TPoleWgladoweCollectionItem*>(robocze_.get());
    if (!w)
        return true;
    // Each list is filled before its stored choice is selected, because a choice can only be found
    // among existing entries. The foreign key list depends on the chosen layer and therefore comes
    // after it.
    WypelnijPolaWarstwy(wgladKlucz_, Warstwa);
    UstawPoleListy(wgladKlucz_, w->PoleKluczaGlownego);
    WypelnijWarstwyBezWarstwy(wglad_.warstwa, Warstwa->GetNazwa());
    UstawPozycjeListy(wglad_.warstwa, w->WarstwaObca);
    WypelnijPolaWarstwyZListy(wgladKluczObcy_, wglad_.warstwa);
    UstawPoleListy(wgladKluczObcy_, w->PoleKluczaObcego);
    const TGIS_FieldType typ = w->GetTypGIS();
    // Logical values and dates cannot be summed or averaged, so the first entry, the plain value,
    // is set and locked.
    if (typ == gisFieldTypeBoolean || typ == gisFieldTypeDate) {
        wglad_.agregacja->setCurrentIndex(0);
        wglad_.agregacja->setEnabled(false);
    } else {
        const int a = static_cast<int>(w->Agregacja);
        // A stored choice this page does not offer is its first entry.
        wglad_.agregacja->setCurrentIndex(a >= 0 && a < wglad_.agregacja->count() ? a : 0);
        wglad_.agregacja->setEnabled(true);
    }
    // Must follow the layer and the aggregation, as both decide what the value list offers; the
    // stored value and weight fields are selected after that.
    WypelnijListyWartosci(wglad_);
    PokazWage(wglad_);
    UstawPoleListy(wglad_.wartosc, w->PoleWartosci);
    UstawPoleListy(wglad_.waga, w->PoleWag);
    return true;
}

// The bundle is copied into the slots, so all its pointers must be set before this call. The
// activated signal comes only from the user, which is why choices set by code on entering a page
// do not fill the lists a second time.
void TF_WIzardOpracowaniaPola::PolaczListyWartosci(const TListyWartosci& listy)
{
    connect(listy.warstwa, &QComboBox::activated, this, [this, listy](int) { WypelnijListyWartosci(listy); });
    connect(listy.agregacja, &QComboBox::activated, this, [this, listy](int) {
        // The refill drops the selection, so the chosen value field is remembered and selected
        // again after it.
        const std::string wartosc = PobierzPoleListy(listy.wartosc);
        WypelnijListyWartosci(listy);
        UstawPoleListy(listy.wartosc, wartosc);
        PokazWage(listy);
    });
}

void TF_WIzardOpracowaniaPola::WypelnijListyWartosci(const TListyWartosci& listy)
{
    // A count of objects needs no value field: the list is hidden here, and the checks of both
    // pages do not ask for it.
    const bool liczba = listy.agregacja->currentIndex() == agLiczbaElementow;
    listy.wartosc->setVisible(!liczba);
    listy.wartoscEtykieta->setVisible(!liczba);
    listy.uwaga->hide();
    // Position 0 is handled as no layer, just like -1. There is nothing to offer then, and the
    // note stays hidden.
    if (listy.warstwa->currentIndex() <= 0) {
        listy.wartosc->setCurrentIndex(-1);
        return;
    }
    // Before a working field exists the type is taken as text, the one with the widest offer.
    const TGIS_FieldType typ = robocze_ ? robocze_->GetTypGIS() : gisFieldTypeString;
    WypelnijPolaWarstwyWgTypu(listy.wartosc, listy.warstwa, TypyWartosci(listy.agregacja->currentIndex(), typ), false);
    // A weight has to be a number whatever the type of the new field, so this mask does not depend
    // on the aggregation.
    WypelnijPolaWarstwyWgTypu(listy.waga, listy.warstwa,
                              BitTypuPola(gisFieldTypeNumber) | BitTypuPola(gisFieldTypeFloat), false);
    // An empty list without a word looks like a fault: the page says why.
    if (liczba || listy.wartosc->count() > 1)
        return;
    // Reached when the value list has no field beyond position 0. The layer is looked up by name
    // only to choose the wording of the note.
    const std::string nazwa = listy.warstwa->currentText().toStdString();
    const auto* warstwy = Warstwa ? dynamic_cast<const TWarstwaCollection*>(Warstwa->GetCollection()) : nullptr;
    const TWarstwaCollectionItem* obca = warstwy ? warstwy->ZnajdzWarstwe(nazwa) : nullptr;
    const TZrodloDanych* zrodlo = obca ? obca->GetZrodloDanych() : nullptr;
    std::string tekst = "Warstwa \"" + nazwa + "\" nie ma pola, którego wartości mieści nowe pole przy wybranym " +
                        "rodzaju wartości.";
    // The columns of a text file are text, so no aggregation can use them. This wording tells the
    // user which type and kind of value would work.
    if (zrodlo && zrodlo->GetTypZrodlaDanych() == tzPlik)
        tekst = "Warstwa \"" + nazwa + "\" pochodzi z pliku tekstowego, którego kolumny są tekstem: pole " +
                "wartości można wybrać tylko dla nowego pola typu \"Ciag znaków\" i rodzaju \"Wartość\".";
    listy.uwaga->setText(Q(tekst));
    listy.uwaga->show();
}

void TF_WIzardOpracowaniaPola::PokazWage(const TListyWartosci& listy)
{
    // The list position is compared with t_Agregacja directly. The proportional weighted average
    // is in the list of the spatial page only, but one test serves both pages.
    const int a = listy.agregacja->currentIndex();
    const bool waga = a == agSredniaWazona || a == agSredniaWazonaProporcjonalna;
    listy.waga->setVisible(waga);
    listy.wagaEtykieta->setVisible(waga);
}

// Asks for the lists in the order in which they depend on each other and stops at the first
// missing choice. The value and weight fields are asked for only when the aggregation uses them,
// as their lists are hidden otherwise.
bool TF_WIzardOpracowaniaPola::WgladSprawdz()
{
    if (!SprawdzPoleListy("Pole identyfikatora:", wgladKlucz_) || !SprawdzPoleListy("Warstwa obca:", wglad_.warstwa) ||
        !SprawdzPoleListy("Pole identyfikatora obcego:", wgladKluczObcy_) ||
        !SprawdzPoleListy("Rodzaj wartości:", wglad_.agregacja))
        return false;
    const int a = wglad_.agregacja->currentIndex();
    if (a != agLiczbaElementow && !SprawdzPoleListy("Pole wartosci:", wglad_.wartosc))
        return false;
    if ((a == agSredniaWazona || a == agSredniaWazonaProporcjonalna) && !SprawdzPoleListy("Pole wagi:", wglad_.waga))
        return false;
    return true;
}

void TF_WIzardOpracowaniaPola::WgladWyjscie()
{
    auto* w = dynamic_cast<TPoleWgladoweCollectionItem*>(robocze_.get());
    if (!w)
        return;
    w->PoleKluczaGlownego = PobierzPoleListy(wgladKlucz_);
    // With nothing selected the text would be empty and would wipe out the stored layer name, so
    // the old one is kept.
    if (wglad_.warstwa->currentIndex() >= 0)
        w->WarstwaObca = wglad_.warstwa->currentText().toStdString();
    w->PoleKluczaObcego = PobierzPoleListy(wgladKluczObcy_);
    // No selection is -1; it becomes the first entry, so that no invalid number reaches the
    // enumeration.
    w->Agregacja = static_cast<t_Agregacja>(std::max(0, wglad_.agregacja->currentIndex()));
    w->PoleWartosci = PobierzPoleListy(wglad_.wartosc);
    w->PoleWag = PobierzPoleListy(wglad_.waga);
}

// ---------------------------------------------------------------- spatial relation pages

void TF_WIzardOpracowaniaPola::ZbudujStronyZaleznosci()
{
    relacjaStrona_ = DodajStrone("JvWWP_ZaleznoscPrzestrzenna", Q("Zależność przestrzenna"));
    {
        QWidget* obszar = relacjaStrona_->Obszar();
        // The position of an option is cast to t_RodzajWyznaczaniaZaleznoscPola on leaving, so the
        // captions must keep the order of that enumeration.
        relacja_ =
            new TGrupaOpcji(QString(),
                            {Q("Zawiera kształty"), Q(" Przecina lub zawiera kształty"), Q("Zawiera sie w kształcie"),
                             Q(" Przecina lub zawiera w kole lub strefie dojazdu kształty"), Q("Najbliższy kształt")},
                            obszar);
        relacja_->setObjectName("cxRG_RodzajRelacji");
        // One hint for each option, in the same order: the loop below indexes this array by the
        // number of options, so a sixth option needs a sixth hint.
        const char* podpowiedzi[] = {
            "Wybierz ten typ intersekcji jezeli poszukujesz kształty jednej warstwy \r\nktóre zawierają sie w "
            "kształtach innej warstwy",
            "Wybierz ten typ intersekcji jeżeli poszukujesz kształtów jednej warstwy\r\nktóre zawieraja sie lub "
            "przecinają się z kształtami innej warstwy.\r\nDla tego typu zalezności bedziesz mógł wybrać dodatkowe "
            "typy rodzajów wartości czyli\r\nsuma proporcjonalna do powierzchni, srednia proporcjonalna do "
            "powierzchni i \r\nsrednia ważona proporcjonalna do powierzchni.",
            "Wybierz ten typ zalezności jeżeli poszukujesz kształtów jednej warstwy \r\nw których znjadują sie "
            "kształty aktywnej warstwy.",
            "Wybierz ten typ zalezności jeżeli poszukujesz kształtów jednej warstwy \r\nznajdujących sie w kole o "
            "zadanym promieniu.\r\nDla tego typu zalezności bedziesz mógł wybrać dodatkowe typy rodzajów wartości "
            "czyli\r\nsuma proporcjonalna do powierzchni, srednia proporcjonalna do powierzchni i \r\nsrednia "
            "ważona proporcjonalna do powierzchni.",
            "Wybierz ten typ zalezności jeżeli poszukujesz dla kształtu aktywnej warstwy \r\n najbliższego "
            "kształtu z innej warstwy.",
        };
        for (int i = 0; i < relacja_->LiczbaOpcji(); ++i)
            relacja_->Opcja(i)->setToolTip(Q(podpowiedzi[i]));
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(relacja_);
        uklad->addStretch(1);
        relacjaStrona_->Wejscie = [this] { return RelacjaWejscie(); };
        relacjaStrona_->Wyjscie = [this] { RelacjaWyjscie(); };
    }

    koloStrefaStrona_ =
        DodajStrone("JvWWP_WyborKoloStrefa", Q("Zależność przestrzenna – wybór sposobu zawierania zależności"));
    {
        QWidget* obszar = koloStrefaStrona_->Obszar();
        koloStrefa_ = new TGrupaOpcji(Q("Sposób wyznaczania zależności"),
                                      {Q("Za pomocą koła"), Q("Za pomocą strefy dojazdu")}, obszar);
        koloStrefa_->setObjectName("cxRG_SposobWyznaczaniaZaleznosci");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(koloStrefa_);
        uklad->addStretch(1);
        koloStrefaStrona_->Wejscie = [this] {
            if (const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc())
                koloStrefa_->UstawItemIndex(p->UzywajKola ? 0 : 1);
            return true;
        };
        koloStrefaStrona_->Wyjscie = [this] {
            if (TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc())
                p->UzywajKola = koloStrefa_->ItemIndex() == 0;
        };
    }

    koloStrona_ = DodajStrone("JvWWP_ZawieranieWKole", Q("Zależność przestrzenna – zawieranie się w kole"));
    {
        QWidget* obszar = koloStrona_->Obszar();
        promien_ = new QSpinBox(obszar);
        promien_->setObjectName("cxSE_Promien");
        // A spin box ends at 99 by default and cuts larger values down to its range; the starting
        // radius of 500 would already be lost.
        promien_->setRange(0, std::numeric_limits<int>::max());
        rysujPromien_ = new QCheckBox(Q("Rysuj promień:"), obszar);
        rysujPromien_->setObjectName("cxCB_RysujPromien");
        kolorKola_ = new TProbkaKoloru(obszar);
        kolorKola_->setObjectName("mbColorPreview_KolorPromienia");
        kolorKola_->SetWybieralna(true);
        kolorKolaEtykieta_ = Etykieta("Kolor promienia:", kolorKola_, obszar);
        tylkoWKole_ = new QCheckBox(Q("Tylko obiekty całkowicie zawierające sie w kole"), obszar);
        tylkoWKole_->setObjectName("cxCB_TylkoCalkowicieWKole");
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Promień [m]:", promien_, obszar), promien_);
        uklad->addRow(rysujPromien_);
        uklad->addRow(kolorKolaEtykieta_, kolorKola_);
        uklad->addRow(tylkoWKole_);
        connect(rysujPromien_, &QCheckBox::toggled, this, [this](bool rysuj) {
            kolorKola_->setVisible(rysuj);
            kolorKolaEtykieta_->setVisible(rysuj);
        });
        koloStrona_->Wejscie = [this] { return KoloWejscie(); };
        koloStrona_->Wyjscie = [this] { KoloWyjscie(); };
    }

    // Creates the zone pages, which must be there before a check box can be put on one of them and
    // its handlers wrapped.
    strefy_->Zbuduj();
    {
        // The field's own limit sits on the zone page.
        TStronaKreatora* strona = strefy_->JvWWP_ZawieranieWStrefie();
        tylkoWStrefie_ =
            new QCheckBox(Q("Tylko obiekty całkowicie zawierające sie w strefie dojazdu"), strona->Obszar());
        tylkoWStrefie_->setObjectName("cxCB_TylkoCalkowicieWStrefie");
        strefy_->UkladStrefy()->insertRow(0, tylkoWStrefie_);
        // The page already has handlers of its own from the zone group. They are kept and called
        // from the new ones, because a plain assignment would cut off the filling and storing of
        // the zone's settings.
        auto wejscie = strona->Wejscie;
        strona->Wejscie = [this, wejscie] {
            // One flag serves the circle and the zone, so a choice made on one page shows up on
            // the other.
            if (const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc())
                tylkoWStrefie_->setChecked(p->TylkoCalkowicieZawarteWKole);
            return wejscie();
        };
        auto wyjscie = strona->Wyjscie;
        strona->Wyjscie = [this, wyjscie] {
            if (TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc())
                p->TylkoCalkowicieZawarteWKole = tylkoWStrefie_->isChecked();
            wyjscie();
        };
    }

    ZbudujStroneWartosci();
}

void TF_WIzardOpracowaniaPola::ZbudujStroneWartosci()
{
    wartosciStrona_ = DodajStrone("JvWWP_PoleWartosci", Q("Zależność przestrzenna – pole wartości"));
    QWidget* obszar = wartosciStrona_->Obszar();
    TListyWartosci& l = wartosci_;
    l.warstwa = new TListaObiektow(obszar);
    l.warstwa->setObjectName("cxCB_WarstwaWartosci");
    // Left empty here: which aggregations are offered depends on the relation, so WartosciWejscie
    // fills the list on each entry.
    l.agregacja = new QComboBox(obszar);
    l.agregacja->setObjectName("cxCB_RodzajWartosciZaleznosci");
    l.wartosc = new TListaObiektow(obszar);
    l.wartosc->setObjectName("cxCB_PoleWartosciZaleznosci");
    l.waga = new TListaObiektow(obszar);
    l.waga->setObjectName("cxCB_PoleWagiZaleznosci");
    l.wartoscEtykieta = Etykieta("Pole wartości:", l.wartosc, obszar);
    l.wagaEtykieta = Etykieta("Pole wagi:", l.waga, obszar);
    auto* uklad = new QFormLayout(obszar);
    uklad->addRow(Etykieta("Warstwa wartości:", l.warstwa, obszar), l.warstwa);
    uklad->addRow(Etykieta("Rodzaj wartosci:", l.agregacja, obszar), l.agregacja);
    uklad->addRow(l.wartoscEtykieta, l.wartosc);
    uklad->addRow(l.wagaEtykieta, l.waga);
    l.uwaga = Uwaga(obszar);
    uklad->addRow(l.uwaga);
    // Stands after the last pointer of the bundle has been set, as the bundle is copied in this
    // call.
    PolaczListyWartosci(wartosci_);
    wartosciStrona_->Wejscie = [this] { return WartosciWejscie(); };
    wartosciStrona_->Wyjscie = [this] { WartosciWyjscie(); };
    wartosciStrona_->Sprawdz = [this] { return WartosciSprawdz(); };
}

// Null before the working field exists and when it is of another class. The handlers of the
// spatial pages rely on this to do nothing in those cases.
TPoleZaleznePrzestrzennieCollectionItem* TF_WIzardOpracowaniaPola::Zaleznosc() const
{
    return dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(robocze_.get());
}

// The zone belongs to the working field, so the pointer must not be kept past the next
// UtworzPoleRobocze; callers ask for it each time.
TStrefaDojazduItems* TF_WIzardOpracowaniaPola::StrefaRobocza() const
{
    TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    return p ? p->GetStrefaDojazdu() : nullptr;
}

bool TF_WIzardOpracowaniaPola::RelacjaWejscie()
{
    if (const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc()) {
        const int r = static_cast<int>(p->RodzajRelacji);
        // A stored relation this page does not know is the first one.
        relacja_->UstawItemIndex(r >= 0 && r < relacja_->LiczbaOpcji() ? r : rwZawiera);
    }
    return true;
}

void TF_WIzardOpracowaniaPola::RelacjaWyjscie()
{
    // With no option selected the index is -1, which is stored as the first relation.
    if (TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc())
        p->RodzajRelacji = static_cast<t_RodzajWyznaczaniaZaleznoscPola>(std::max(0, relacja_->ItemIndex()));
}

bool TF_WIzardOpracowaniaPola::KoloWejscie()
{
    const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    if (!p)
        return true;
    promien_->setValue(std::max(0, p->Promien));
    rysujPromien_->setChecked(p->RysujPromien);
    kolorKola_->UstawKolor(static_cast<std::uint32_t>(p->KolorKola));
    // Set here as well as in the toggled slot, because setChecked sends no signal when the box
    // already has that state.
    kolorKola_->setVisible(p->RysujPromien);
    kolorKolaEtykieta_->setVisible(p->RysujPromien);
    tylkoWKole_->setChecked(p->TylkoCalkowicieZawarteWKole);
    return true;
}

void TF_WIzardOpracowaniaPola::KoloWyjscie()
{
    TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    if (!p)
        return;
    p->Promien = promien_->value();
    p->RysujPromien = rysujPromien_->isChecked();
    p->KolorKola = static_cast<std::int32_t>(kolorKola_->Kolor());
    p->TylkoCalkowicieZawarteWKole = tylkoWKole_->isChecked();
}

bool TF_WIzardOpracowaniaPola::WartosciWejscie()
{
    TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    if (!p)
        return true;
    // The proportional aggregations need areas shared with the field's
    // objects; the nearest object and the wholly contained ones give one
    // value each.
    int liczba = 7;
    // Crossing shapes get all 10 entries. The circle or zone gets 10 as well, but only 1 when
    // nothing except wholly contained objects counts. The nearest shape gets 1, and the two
    // remaining relations keep 7.
    if (p->RodzajRelacji == rwPrzecina || (p->RodzajRelacji == rwZawieraWKole && !p->TylkoCalkowicieZawarteWKole))
        liczba = 10;
    else if (p->RodzajRelacji == rwNajblizszy || p->RodzajRelacji == rwZawieraWKole)
        liczba = 1;
    // The captions are ordered so that cutting the list after 1, 7 or 10 entries leaves the
    // position of each remaining one unchanged; the position is what is stored as t_Agregacja.
    static const char* const agregacje[] = {"Wartość",
                                            "Liczba elementów",
                                            "Suma",
                                            "Średnia",
                                            "Minimum",
                                            "Maksimum",
                                            "Srednia ważona",
                                            "Suma proporcjonalna",
                                            "Średnia proporcjonalna",
                                            "Średnia ważona proporcjonalna"};
    // Filled anew on each entry, since the user may have gone back and changed the relation or the
    // flag for wholly contained objects.
    wartosci_.agregacja->clear();
    for (int i = 0; i < liczba; ++i)
        wartosci_.agregacja->addItem(Q(agregacje[i]));
    WypelnijWarstwyBezWarstwy(wartosci_.warstwa, Warstwa ? Warstwa->GetNazwa() : std::string());
    UstawPozycjeListy(wartosci_.warstwa, p->WarstwaPrzeszukiwana);
    const TGIS_FieldType typ = p->GetTypGIS();
    if (typ == gisFieldTypeBoolean || typ == gisFieldTypeDate) {
        wartosci_.agregacja->setCurrentIndex(0);
        wartosci_.agregacja->setEnabled(false);
    } else {
        // A stored choice that the shorter list no longer has falls back to the first entry: with
        // 8 stored and 7 entries on offer, position 0 is set.
        const int a = static_cast<int>(p->Agregacja);
        wartosci_.agregacja->setCurrentIndex(a >= 0 && a < liczba ? a : 0);
        wartosci_.agregacja->setEnabled(true);
    }
    // As on the lookup page, the lists are filled once the layer and the aggregation are set, and
    // the stored fields are selected last.
    WypelnijListyWartosci(wartosci_);
    PokazWage(wartosci_);
    UstawPoleListy(wartosci_.wartosc, p->PoleWartosci);
    UstawPoleListy(wartosci_.waga, p->PoleWag);
    return true;
}

// Follows the rule of the lookup page: a count needs no value field, and only the two weighted
// averages need a weight.
bool TF_WIzardOpracowaniaPola::WartosciSprawdz()
{
    if (!SprawdzPoleListy("Warstwa wartości:", wartosci_.warstwa))
        return false;
    const int a = wartosci_.agregacja->currentIndex();
    if (a != agLiczbaElementow && !SprawdzPoleListy("Pole wartości:", wartosci_.wartosc))
        return false;
    if ((a == agSredniaWazona || a == agSredniaWazonaProporcjonalna) && !SprawdzPoleListy("Pole wagi:", wartosci_.waga))
        return false;
    return true;
}

void TF_WIzardOpracowaniaPola::WartosciWyjscie()
{
    TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    if (!p)
        return;
    // Keeps the stored layer name when nothing is selected, since the empty text would overwrite
    // it.
    if (wartosci_.warstwa->currentIndex() >= 0)
        p->WarstwaPrzeszukiwana = wartosci_.warstwa->currentText().toStdString();
    p->PoleWartosci = PobierzPoleListy(wartosci_.wartosc);
    p->Agregacja = static_cast<t_Agregacja>(std::max(0, wartosci_.agregacja->currentIndex()));
    p->PoleWag = PobierzPoleListy(wartosci_.waga);
}

// ---------------------------------------------------------------- summary and finish

bool TF_WIzardOpracowaniaPola::PodsumowanieWejscie()
{
    const auto* w = dynamic_cast<const TPoleWyznaczaneCollectionItem*>(robocze_.get());
    // A plain field is not computed, so the choices of when to compute it are hidden.
    obliczPo_->setVisible(w != nullptr);
    odswiezane_->setVisible(w != nullptr);
    if (w)
        odswiezane_->setChecked(w->OdswiezanePodczasLadowaniaWarstwy);
    return true;
}

// A false result means that the finish did not go through and may be tried again, so the steps
// have to bear repeating: dodane_ and warstwaStref_ remember what an earlier attempt has already
// made. The order matters too: the database column, then the field in the source, then the zone
// layer.
bool TF_WIzardOpracowaniaPola::KoniecKreatora()
{
    if (!robocze_ || !Warstwa || !Zrodlo())
        return false;
    // A field made through the shortened form does not get this mark.
    if (!skrocony_)
        robocze_->SetPoleDodanePrzezUzytkownika(true);
    if (auto* w = dynamic_cast<TPoleWyznaczaneCollectionItem*>(robocze_.get())) {
        w->OdswiezanePodczasLadowaniaWarstwy = odswiezane_->isChecked();
        ObliczPoZakonczeniu = obliczPo_->isChecked();
    } else {
        // The check box is hidden for a plain field, but FormShow may have ticked it, so its state
        // must not be read here.
        ObliczPoZakonczeniu = false;
    }
    // The properties copied from an edited field may have brought another layer name into the
    // zone, so the name is set again just before storing.
    if (TStrefaDojazduItems* strefa = StrefaRobocza())
        strefa->NazwaWarstwy = Warstwa->GetNazwa();
    // The column first: when the database refuses it the window stays open
    // and the layer holds no field whose definition names a missing column.
    if (!zapis_->DodajKolumneNaKoniec())
        return false;
    if (edycja_) {
        // When editing, the caller's field stays the same object and only takes over the
        // properties, so pointers to it remain valid.
        KopiujWlasciwosci(robocze_.get(), Pole);
    } else if (!dodane_) {
        // The new item is made of the working field's own class, because the model refuses to copy
        // properties between two classes.
        TPoleZrodlaDanychCollection* pola = Zrodlo()->GetPola();
        auto* nowe = static_cast<TPoleZrodlaDanychCollectionItem*>(pola->AddItem(robocze_->ClassInfo()));
        KopiujWlasciwosci(robocze_.get(), nowe);
        // From here on Pole names the added field, through which the caller can reach it and
        // UtworzWarstweStref completes it; edycja_ is not changed, so a further attempt is still
        // recognised as adding.
        Pole = dodane_ = nowe;
        Zrodlo()->UstalKolejnoscWyznaczania();
    } else {
        // The field was added by an earlier attempt that failed later, for example at the zone
        // layer. It is brought up to date, where a second AddItem would give the source a
        // duplicate.
        KopiujWlasciwosci(robocze_.get(), dodane_);
    }
    // The new zone layer copies the layer's fields, the new one included.
    return UtworzWarstweStref();
}

// A layer is made only for a spatial field that uses a zone, saves it, and does not save it to an
// existing layer; anything else counts as done. The test of p has to come first, because strefa is
// null whenever p is.
bool TF_WIzardOpracowaniaPola::UtworzWarstweStref()
{
    const TPoleZaleznePrzestrzennieCollectionItem* p = Zaleznosc();
    TStrefaDojazduItems* strefa = StrefaRobocza();
    if (!p || p->UzywajKola || !strefa->ZapiszStrefe || strefy_->ZapisNaIstniejacej())
        return true;
    // An earlier attempt may already have made the layer; it is then used again and not created
    // twice.
    if (!warstwaStref_) {
        TRaportCollectionItem* raport = AktualnyRaportKreatora();
        if (!raport)
            return false;
        TWarstwaZapisanychStref opis;
        opis.Nazwa = strefy_->NowaWarstwaNazwa();
        opis.Sciezka = strefy_->NowaWarstwaSciezka();
        opis.WzorPol = Warstwa;
        opis.WarstwaDrog = raport->GetWarstwy()->ZnajdzWarstwe(strefa->NazwaWarstwyDrog);
        opis.KolorWypelnienia = p->KolorKola;
        opis.KolorObramowania = p->KolorKola;
        opis.ZaladujWarstwe = ZaladujWarstwe;
        warstwaStref_ = UtworzWarstweZapisanychStref(*raport, opis);
        if (!warstwaStref_)
            return false;
    }
    // The field in the source was copied from the working one before this layer existed, so the
    // name has to be written into both.
    strefa->NazwaWarstwyZZapisanymiStrefami = warstwaStref_->GetNazwa();
    if (auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(Pole))
        pole->GetStrefaDojazdu()->NazwaWarstwyZZapisanymiStrefami = warstwaStref_->GetNazwa();
    return true;
}

// ---------------------------------------------------------------- shortened

TF_WIzardOpracowaniaPolaSkrocony::TF_WIzardOpracowaniaPolaSkrocony(QWidget* parent) : TF_WIzardOpracowaniaPola(parent)
{
    setObjectName("F_WIzardOpracowaniaPolaSkrocony");
    // Set after the base constructor has built pages and routes. That is early enough, because the
    // routes read the flag only when the user moves.
    skrocony_ = true;
    // The base FormShow keeps this position for the shortened form and takes it over as the stored
    // type.
    cxCB_TypPola()->setCurrentIndex(gisFieldTypeFloat);
    // The name page sets the field and its write-back up on its way out.
    TStronaKreatora* nazwa = JvWWP_DodanieCzyEdycja();
    // The original check is kept and runs first, so a refused name creates no working field. The
    // extra step sits in the check and not in Wyjscie because its result can hold the page open.
    auto sprawdz = nazwa->Sprawdz;
    nazwa->Sprawdz = [this, sprawdz] { return sprawdz() && SkroconyZapis(); };
}

// The proposal has to be handed over before the base method runs, since entering the name page
// fills both name boxes from it.
void TF_WIzardOpracowaniaPolaSkrocony::FormShow()
{
    proponowanaNazwa_ = ProponowanaNazwa;
    TF_WIzardOpracowaniaPola::FormShow();
}

// Does in one go what leaving the name and kind pages does in the full form: the values are
// stored, the field is set to a plain one and the working field is made. NazwaWyjscie is called by
// hand because UtworzPoleRobocze reads the stored values, which are not yet up to date during the
// check.
bool TF_WIzardOpracowaniaPola::SkroconyZapis()
{
    NazwaWyjscie();
    zapisaneWyznaczane_ = false;
    UtworzPoleRobocze();
    // The page that asks about writing back is skipped, so the answer comes from the working
    // field's own setting.
    zapis_->UstawZapisywalne(robocze_->GetZapisywalne());
    // Only a database source that is to be written to needs a target column; otherwise the field
    // is ready and the page can be left.
    if (!zapis_->DoZrodla() || !ZrodloBazodanowe())
        return true;
    return zapis_->UstawDomyslnyZapis();
}
