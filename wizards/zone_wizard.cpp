/*
 * Builds the window that edits one drive-time zone: a welcome page, a name page, the six shared
 * pages of TStronyStrefy and a closing page. The caller sets Raport, Strefa and TrybEdycji before
 * the window is shown; FormShow then prepares the shared pages and notes the starting name. Pages
 * read the zone when entered and write their controls back to it when left, so the zone changes
 * while the user moves through the wizard, not only at the end. Finishing stores the two
 * recalculation flags and, when a new layer was chosen for saved zones, has it made and records
 * its name in the zone.
 */
#include "wizards/zone_wizard.h"

#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/text.h"
#include "ui_base/dialog_checks.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/zone_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }
// Gives UTF-8, the encoding both Q overloads expect, so Polish letters survive the trip from model
// to control and back.
std::string S(const QString& tekst) { return tekst.toStdString(); }

// The parent owns the label. The buddy is set by hand because addRow does this itself only when it
// is given the label as text, not as a ready widget.
QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

} // namespace

TF_WizardStrefyDojazdu::TF_WizardStrefyDojazdu(QWidget* parent) : TGF_Wizard(parent)
{
    setObjectName("F_WizardStrefyDojazdu");
    setWindowTitle(Q("Kreator opracowania definicji strefy dojazdu"));
    powitanie_ = DodajStrone("JvWWP_Powitanie", Q("Witaj w kreatorze definiowania strefy dojazdu"));

    nazwaStrona_ = DodajStrone("JvWWP_NazwaStrefy", Q("Nazwa strefy dojazdu"));
    {
        QWidget* obszar = nazwaStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        nazwa_ = new QLineEdit(obszar);
        nazwa_->setObjectName("cxTextEdit_NazwaStrefy");
        uklad->addRow(Etykieta("Nazwa strefy:", nazwa_, obszar), nazwa_);
        warstwa_ = new TListaObiektow(obszar);
        warstwa_->setObjectName("cxComboBox_Warstwa");
        uklad->addRow(Etykieta("Warstwa:", warstwa_, obszar), warstwa_);
        opis_ = new QPlainTextEdit(obszar);
        opis_->setObjectName("cxMemo_OpisStrefy");
        uklad->addRow(Etykieta("Opis strefy:", opis_, obszar), opis_);
        // The list is refilled from the report's layers on each entry, and this must come before
        // the zone's layer is selected, as the selection needs the items in place.
        nazwaStrona_->Wejscie = [this] {
            nazwa_->setText(Q(Strefa->Nazwa));
            WypelnijWarstwy(warstwa_);
            UstawPozycjeListy(warstwa_, Strefa->NazwaWarstwy);
            opis_->setPlainText(Q(Strefa->Opis));
            return true;
        };
        nazwaStrona_->Wyjscie = [this] {
            Strefa->Nazwa = S(nazwa_->text());
            Strefa->NazwaWarstwy = PobierzPozycjeListy(warstwa_);
            Strefa->Opis = S(opis_->toPlainText());
        };
        nazwaStrona_->Sprawdz = [this] { return NazwaSprawdz(); };
    }

    TOpcjeStronStrefy opcje;
    // The order must match the page order of TStronyStrefy, since the headings are told apart only
    // by their position.
    opcje.Naglowki = {Q("Wybór sposobu wyznaczania stref"),
                      Q("Parametry strefy dojazdu"),
                      Q("Zapis stref dojazdu"),
                      Q("Warstwa dróg"),
                      Q("Średnia prędkość"),
                      Q("Typy dróg")};
    opcje.StrefaRaportu = true;
    // The zone and the report are passed as functions that read the members when called: both are
    // still null during construction and are set later by the caller.
    strefy_ = std::make_unique<TStronyStrefy>(
        *this, [this] { return Strefa; }, std::move(opcje));
    strefy_->Raport = [this] { return Raport; };
    strefy_->Zbuduj();

    zakonczenie_ = DodajStrone("JvWWP_Zakonczenie", Q("Podsumowanie"));
    {
        QWidget* obszar = zakonczenie_->Obszar();
        auto* uklad = new QVBoxLayout(obszar);
        obliczPo_ = new QCheckBox(Q("Strefa jest wyznaczana po zakończeniu kreatora"), obszar);
        obliczPo_->setObjectName("cxCB_ObliczWartosc");
        odswiezPrzyLadowaniu_ = new QCheckBox(Q("Strefa jest wyznaczana podczas ładowania warstwy"), obszar);
        odswiezPrzyLadowaniu_->setObjectName("cxCB_OdswiezPrzyLadowaniu");
        uklad->addWidget(obliczPo_);
        uklad->addWidget(odswiezPrzyLadowaniu_);
        uklad->addStretch(1);
        zakonczenie_->Przyciski = kPrzyciskiOstatniej;
        zakonczenie_->Wejscie = [this] {
            obliczPo_->setChecked(Strefa->OdswiezPoZakonczeniuKreatora);
            odswiezPrzyLadowaniu_->setChecked(Strefa->OdswiezPodczasLadowaniaRaportu);
            return true;
        };
        zakonczenie_->Koniec = [this] { return KoniecKreatora(); };
    }
    // The closing page is created after the shared pages so that it comes last, hence the links
    // are made here. Going back asks OstatniaStrona each time, because the choices made decide
    // which shared page came last.
    strefy_->Dalsza = [this] { return zakonczenie_; };
    zakonczenie_->Poprzednia = [this] { return strefy_->OstatniaStrona(); };
}

// Defined here, where TStronyStrefy is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
TF_WizardStrefyDojazdu::~TF_WizardStrefyDojazdu() = default;

const std::string& TF_WizardStrefyDojazdu::NowaWarstwaNazwa() const { return strefy_->NowaWarstwaNazwa(); }
const std::string& TF_WizardStrefyDojazdu::NowaWarstwaSciezka() const { return strefy_->NowaWarstwaSciezka(); }
bool TF_WizardStrefyDojazdu::ZapisNaIstniejacej() const { return strefy_->ZapisNaIstniejacej(); }

TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_SposobWyznaczaniaStrefy() const
{
    return strefy_->JvWWP_SposobWyznaczaniaStrefy();
}
TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_ZawieranieWStrefie() const
{
    return strefy_->JvWWP_ZawieranieWStrefie();
}
TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_ZapiszStrefe() const { return strefy_->JvWWP_ZapiszStrefe(); }
TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_WarstwaDrogi() const { return strefy_->JvWWP_WarstwaDrogi(); }
TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_ParametryDrogWyborTypPredkosc() const
{
    return strefy_->JvWWP_ParametryDrogWyborTypPredkosc();
}
TStronaKreatora* TF_WizardStrefyDojazdu::JvWWP_ParametryDrog() const { return strefy_->JvWWP_ParametryDrog(); }

// Works from the controls, not from the zone, so the result does not depend on whether the page
// has already written its values back. The layer is checked only once the name has passed.
bool TF_WizardStrefyDojazdu::NazwaSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa strefy:", nazwa_) || !SprawdzPoleListy("Warstwa:", warstwa_))
        return false;
    const std::string wpisana = S(nazwa_->text());
    // An edited zone is a detached copy whose original is still in the report, so an unchanged
    // name would clash with that original. Without a report there are no names to compare with.
    if ((TrybEdycji && wpisana == NazwaPoczatkowa) || !Raport)
        return true;
    // Outer spaces are dropped for the comparison only: " Centrum " is refused when a zone
    // "Centrum" exists. The match is otherwise exact, so "centrum" would pass.
    const std::string nazwa(TrimView(wpisana));
    const TStrefaDojazduCollection* strefy = Raport->GetStrefyDojazdu();
    for (int i = 0; i < strefy->Count(); ++i) {
        // A new zone already sits in the collection and must not clash with itself: at index 2 of
        // 3, only entries 0 and 1 are compared. In edit mode no entry is skipped.
        if (!TrybEdycji && i == Strefa->GetIndex())
            continue;
        if (strefy->PobierzStrefe(i)->Nazwa == nazwa) {
            PokazOstrzezenie("W raporcie \"" + Raport->Nazwa + "\" występuje już strefa o nazwie \"" + wpisana +
                             "\". Proszę zmienić nazwę strefy.");
            return false;
        }
    }
    return true;
}

void TF_WizardStrefyDojazdu::FormShow()
{
    strefy_->Resetuj();
    strefy_->TrybEdycji = TrybEdycji;
    // Must be taken before the name page is left, as leaving it overwrites the zone's name;
    // NazwaSprawdz relies on this value to recognise an unchanged name.
    NazwaPoczatkowa = Strefa ? Strefa->Nazwa : std::string();
    TGF_Wizard::FormShow();
}

// Returns true when the wizard may close. The flags are stored first, so they stay in the zone
// even when making the layer fails and the window remains open; a second attempt simply writes
// them again.
bool TF_WizardStrefyDojazdu::KoniecKreatora()
{
    Strefa->OdswiezPoZakonczeniuKreatora = obliczPo_->isChecked();
    Strefa->OdswiezPodczasLadowaniaRaportu = odswiezPrzyLadowaniu_->isChecked();
    if (!Strefa->ZapiszStrefe || strefy_->ZapisNaIstniejacej() || !Raport)
        return true;
    // The new layer's fields are those of the layer the zone is built
    // around: without it there is no layer to make.
    const TWarstwaCollectionItem* obiekty = Raport->GetWarstwy()->ZnajdzWarstwe(Strefa->NazwaWarstwy);
    if (!obiekty)
        return true;
    TWarstwaZapisanychStref opis;
    opis.Nazwa = strefy_->NowaWarstwaNazwa();
    opis.Sciezka = strefy_->NowaWarstwaSciezka();
    opis.WzorPol = obiekty;
    // May be null when no layer has that name; unlike the layer of the objects, this one is not
    // required, and the coordinate system is then taken from the objects' layer.
    opis.WarstwaDrog = Raport->GetWarstwy()->ZnajdzWarstwe(Strefa->NazwaWarstwyDrog);
    opis.KolorWypelnienia = Strefa->KolorWypelnienia;
    opis.KolorObramowania = Strefa->KolorObramowania;
    opis.ZaladujWarstwe = ZaladujWarstwe;
    // A refusal (the folder, a file already there) or a failed save keeps
    // the window open, the report as it was.
    const TWarstwaCollectionItem* nowa = UtworzWarstweZapisanychStref(*Raport, opis);
    if (!nowa)
        return false;
    // Set only after the layer exists, and taken from the layer itself rather than from the typed
    // text, so the zone refers to the name the layer really carries.
    Strefa->NazwaWarstwyZZapisanymiStrefami = nowa->GetNazwa();
    return true;
}
