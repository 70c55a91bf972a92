/*
 * Builds six wizard pages that edit one drive-time zone and creates the map layer that saved zones
 * go into. The entry routines copy the zone into the controls and the leaving routines write it
 * back, so the zone carries the data from page to page, while the choice between an old and a new
 * target layer, with the new name and path, waits in members. Zbuduj must run first, since it
 * makes the controls and then the routes between pages. The road list feeds the field lists, and
 * the chosen type field feeds the speed table. UtworzWarstweZapisanychStref works apart from the
 * pages, on a description it is given.
 */
#include "wizards/zone_pages.h"

#include "model/base/file_routines.h"
#include "model/base/published_properties.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/map_data_source.h"
#include "platform/number_format.h"
#include "ui_base/dialog_checks.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/road_speeds.h"
#include "wizards/wizard_base.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Column numbers of the speed table. They must follow the order in which Zbuduj declares the
// columns, because the grid's edit check, the page check and the leaving routine all address cells
// by them.
constexpr int kTypDrogi = 0;
constexpr int kPredkosc = 1;
// Settings entry holding the folder of the last zone file picked; WybierzSciezke starts its dialog
// there and updates it once a file is accepted.
constexpr const char* kFolderZapisuStref = "\\DialogOpenSave\\DialogZapiszStrefy";
// The size spin's domain: sizes as stored, fractions of a unit not typed.
constexpr double kGranicaWielkosci = 1e12;

// The literals here hold Polish letters as UTF-8, so they are converted explicitly.
QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }

QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

// Trims the text first and also answers false for infinities and NaN, which a plain conversion
// could let through; callers may then store the number without another test.
bool Liczba(const QString& tekst, double& liczba)
{
    return WariantNaLiczbe(Variant(tekst.trimmed().toStdString()), liczba) && std::isfinite(liczba);
}

// A speed as the grid shows it: with the program's decimal comma.
QString TekstPredkosci(double predkosc) { return Q(FormatFloatShortest(predkosc, ',')); }

// The speed grid's view of its table: a speed that is not a number is
// refused with the program's message and the cell keeps its value; an
// empty one is accepted; "," and "." both read.
class TPredkosciDrog : public TTytulyKolumn {
public:
    using TTytulyKolumn::TTytulyKolumn;
    // Edits made in the grid pass through here, while WypelnijTabele writes straight to the table
    // underneath. The program's own rows therefore skip this check and must arrive already
    // formatted by TekstPredkosci.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Other columns and other roles go to the base unchanged; only a speed being edited is
        // parsed.
        if (!index.isValid() || index.column() != kPredkosc || role != Qt::EditRole)
            return TTytulyKolumn::setData(index, value, role);
        const QString tekst = value.toString().trimmed();
        double predkosc = 0;
        if (!tekst.isEmpty() && !Liczba(tekst, predkosc)) {
            PokazBlad("Niepoprawna wartość \"" + value.toString().toStdString() + "\"!");
            // False tells the view that nothing was stored, which is how the cell keeps its old
            // value.
            return false;
        }
        // The number is stored in its display form, not as typed: 50.5 becomes 50,5. Empty text is
        // stored as it is, and PredkosciSprawdz stops on it later.
        return TTytulyKolumn::setData(index, tekst.isEmpty() ? QString() : TekstPredkosci(predkosc), role);
    }
};

} // namespace

// The wizard is this object's QObject parent, so it destroys this object. The page hooks capture
// `this` and depend on that shared lifetime. The zone comes in as a function, not a pointer, so it
// may be absent or change between calls.
TStronyStrefy::TStronyStrefy(TGF_Wizard& kreator, std::function<TStrefaDojazduItems*()> strefa, TOpcjeStronStrefy opcje)
    : QObject(&kreator), kreator_(kreator), strefa_(std::move(strefa)), opcje_(std::move(opcje))
{
}

// Makes the pages in the order of the headings, so opcje_.Naglowki needs six entries, indices 0 to
// 5. Hooks and signals are set page by page, and the routes last.
void TStronyStrefy::Zbuduj()
{
    sposobStrona_ = kreator_.DodajStrone("JvWWP_SposobWyznaczaniaStrefy", opcje_.Naglowki[0]);
    {
        QWidget* obszar = sposobStrona_->Obszar();
        sposob_ = new TGrupaOpcji(
            Q("Sposób wyznaczania strefy dojazdu:"),
            {Q("Strefa wyznaczana według odległości w [m]"), Q("Strefa wyznaczana według czasu dojazdu [min]")},
            obszar);
        sposob_->setObjectName("cxRG_SposobWyznaczaniaStrefy");
        typ_ = new TGrupaOpcji(Q("Typ strefy dojazdu"), {Q("Strefa dojazdu dokładna"), Q("Strefa dojazdu uproszczona")},
                               obszar);
        typ_->setObjectName("cxRG_TypStrefy");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(sposob_);
        uklad->addWidget(typ_);
        uklad->addStretch(1);
        sposobStrona_->Wejscie = [this] { return SposobWejscie(); };
        sposobStrona_->Wyjscie = [this] { SposobWyjscie(); };
    }

    strefaStrona_ = kreator_.DodajStrone("JvWWP_ZawieranieWStrefie", opcje_.Naglowki[1]);
    {
        QWidget* obszar = strefaStrona_->Obszar();
        wielkosc_ = new QDoubleSpinBox(obszar);
        wielkosc_->setObjectName("cxSpinEdit_WielkoscStrefy");
        // With no decimals the spin rounds whatever it is given, which is why StrefaWejscie rounds
        // first and remembers what the spin really shows.
        wielkosc_->setDecimals(0);
        wielkosc_->setRange(-kGranicaWielkosci, kGranicaWielkosci);
        rysuj_ = new QCheckBox(Q("Rysuj strefę:"), obszar);
        rysuj_->setObjectName("cxCheckBox_RysujStrefe");
        obramowanie_ = new TProbkaKoloru(obszar);
        obramowanie_->setObjectName("mbColorPreview_KolorObramowaniaStrefy");
        obramowanie_->SetWybieralna(true);
        // The fill colour has no control of its own: the swatch carries it.
        wypelnienie_ = new TProbkaKoloru(obszar);
        wypelnienie_->setObjectName("mbColorPreview_KolorWypelnieniaStrefy");
        wypelnienie_->SetWybieralna(true);
        wypelnienie_->hide();
        zapisz_ = new QCheckBox(Q("Zapisz strefy dojazdu w warstwie:"), obszar);
        zapisz_->setObjectName("cxCheckBox_ZapiszStrefe");
        wielkoscEtykieta_ = Etykieta("Wielkość strefy [m]:", wielkosc_, obszar);
        obramowanieEtykieta_ = Etykieta("Kolor obramowania strefy:", obramowanie_, obszar);
        ukladStrefy_ = new QFormLayout(obszar);
        ukladStrefy_->addRow(wielkoscEtykieta_, wielkosc_);
        ukladStrefy_->addRow(rysuj_);
        ukladStrefy_->addRow(obramowanieEtykieta_, obramowanie_);
        ukladStrefy_->addRow(zapisz_);
        // Qt emits toggled only on a real change, so StrefaWejscie also calls this routine itself
        // after setting the box.
        connect(rysuj_, &QCheckBox::toggled, this, &TStronyStrefy::PokazKolorObramowania);
        strefaStrona_->Wejscie = [this] { return StrefaWejscie(); };
        strefaStrona_->Wyjscie = [this] { StrefaWyjscie(); };
    }

    zapisStrona_ = kreator_.DodajStrone("JvWWP_ZapiszStrefe", opcje_.Naglowki[2]);
    {
        QWidget* obszar = zapisStrona_->Obszar();
        istniejaca_ = new QRadioButton(Q("Zapisz na istniejącej warstwie"), obszar);
        istniejaca_->setObjectName("rbIstniejacaWarstwa");
        nowa_ = new QRadioButton(Q("Zapisz na nowej warstwie"), obszar);
        nowa_->setObjectName("rbNowaWarstwa");
        istniejaca_->setChecked(true);
        warstwaZapisu_ = new TListaObiektow(obszar);
        warstwaZapisu_->setObjectName("cxComboBox_WarstwaDoZapisu");
        nazwaNowej_ = new QLineEdit(obszar);
        nazwaNowej_->setObjectName("cxTextEdit_NazwaNowejWarstwyZapisuStref");
        sciezka_ = new TEdycjaPrzycisku(obszar);
        sciezka_->setObjectName("cxButtonEdit_SciezkaZapisuNowejWarstwyStref");
        warstwaZapisuEtykieta_ = Etykieta("Warstwa do zapisu:", warstwaZapisu_, obszar);
        nazwaNowejEtykieta_ = Etykieta("Nazwa warstwy:", nazwaNowej_, obszar);
        sciezkaEtykieta_ = Etykieta("Ścieżka zapisu:", sciezka_->Edycja(), obszar);
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(istniejaca_);
        uklad->addRow(warstwaZapisuEtykieta_, warstwaZapisu_);
        uklad->addRow(nowa_);
        uklad->addRow(nazwaNowejEtykieta_, nazwaNowej_);
        uklad->addRow(sciezkaEtykieta_, sciezka_);
        // One button's signal is enough: the two share a parent and exclude each other, so
        // choosing either toggles this one. The first button is checked before the connection, so
        // PokazZapis does not run on a half-built page.
        connect(istniejaca_, &QRadioButton::toggled, this, &TStronyStrefy::PokazZapis);
        // The direction fields follow the road list whichever list changed.
        connect(warstwaZapisu_, &QComboBox::currentIndexChanged, this, &TStronyStrefy::WypelnijKierunki);
        connect(sciezka_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, &TStronyStrefy::WybierzSciezke);
        zapisStrona_->Wejscie = [this] { return ZapisWejscie(); };
        zapisStrona_->Wyjscie = [this] { ZapisWyjscie(); };
        zapisStrona_->Sprawdz = [this] { return ZapisSprawdz(); };
    }

    drogiStrona_ = kreator_.DodajStrone("JvWWP_WarstwaDrogi", opcje_.Naglowki[3]);
    {
        QWidget* obszar = drogiStrona_->Obszar();
        drogi_ = new TListaObiektow(obszar);
        drogi_->setObjectName("cxComboBox_WarstwaDrog");
        kierunek_ = new TListaObiektow(obszar);
        kierunek_->setObjectName("cxComboBox_PoleKierunkowosci");
        auto* grupa = new QGroupBox(Q("Wartości pola kierunkowego"), obszar);
        grupa->setObjectName("cxGB_WartosciPolaKierunkowego");
        // The three value edits are children of this group, so enabling or disabling the group
        // alone switches them together.
        wartosciKierunku_ = grupa;
        zgodna_ = new QLineEdit(grupa);
        zgodna_->setObjectName("cxTE_Jednokierunkowa");
        odwrotna_ = new QLineEdit(grupa);
        odwrotna_->setObjectName("cxTE_JednokierunkowaPrzeciw");
        zamknieta_ = new QLineEdit(grupa);
        zamknieta_->setObjectName("cxTE_Zamknieta");
        auto* ukladGrupy = new QFormLayout(grupa);
        ukladGrupy->addRow(Etykieta("Jednokierunkowa:", zgodna_, grupa), zgodna_);
        ukladGrupy->addRow(Etykieta("Jednokierunkowa przeciw:", odwrotna_, grupa), odwrotna_);
        ukladGrupy->addRow(Etykieta("Zamknięta:", zamknieta_, grupa), zamknieta_);
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(Etykieta("Warstwa dróg:", drogi_, obszar), drogi_);
        uklad->addRow(Etykieta("Pole kierunkowości:", kierunek_, obszar), kierunek_);
        uklad->addRow(grupa);
        connect(drogi_, &QComboBox::currentIndexChanged, this, &TStronyStrefy::WypelnijKierunki);
        connect(kierunek_, &QComboBox::currentIndexChanged, this, &TStronyStrefy::PokazWartosciKierunku);
        drogiStrona_->Wejscie = [this] { return DrogiWejscie(); };
        drogiStrona_->Wyjscie = [this] { DrogiWyjscie(); };
        // DrogiDalej compares the list with the stored layer name, so it has to run before
        // DrogiWyjscie overwrites that name. The same holds for ZrodloDalej and ZrodloWyjscie on
        // the next page.
        drogiStrona_->ZdarzenieDalej = [this] { DrogiDalej(); };
        drogiStrona_->Sprawdz = [this] { return SprawdzPoleListy("Warstwa dróg:", drogi_); };
    }

    zrodloStrona_ = kreator_.DodajStrone("JvWWP_ParametryDrogWyborTypPredkosc", opcje_.Naglowki[4]);
    {
        QWidget* obszar = zrodloStrona_->Obszar();
        uzywajTypu_ = new QRadioButton(Q("Używaj pola typu drogi"), obszar);
        uzywajTypu_->setObjectName("rbPoleTypuDrogi");
        uzywajPredkosci_ = new QRadioButton(Q("Używaj pola prędkości"), obszar);
        uzywajPredkosci_->setObjectName("rbPolePredkosci");
        uzywajTypu_->setChecked(true);
        poleTypu_ = new TListaObiektow(obszar);
        poleTypu_->setObjectName("cxComboBox_PoleTypuDrogi");
        polePredkosci_ = new TListaObiektow(obszar);
        polePredkosci_->setObjectName("cxComboBox_PolePredkosci");
        poleTypuEtykieta_ = Etykieta("Pole typu drogi:", poleTypu_, obszar);
        polePredkosciEtykieta_ = Etykieta("Pole prędkości:", polePredkosci_, obszar);
        auto* uklad = new QFormLayout(obszar);
        uklad->addRow(uzywajTypu_);
        uklad->addRow(poleTypuEtykieta_, poleTypu_);
        uklad->addRow(uzywajPredkosci_);
        uklad->addRow(polePredkosciEtykieta_, polePredkosci_);
        connect(uzywajTypu_, &QRadioButton::toggled, this, &TStronyStrefy::PokazZrodlo);
        zrodloStrona_->Wejscie = [this] { return ZrodloWejscie(); };
        zrodloStrona_->Wyjscie = [this] { ZrodloWyjscie(); };
        zrodloStrona_->ZdarzenieDalej = [this] { ZrodloDalej(); };
        // The check covers just the field of the chosen source; the disabled list may stay empty.
        zrodloStrona_->Sprawdz = [this] {
            return uzywajTypu_->isChecked() ? SprawdzPoleListy("Pole typu drogi:", poleTypu_)
                                            : SprawdzPoleListy("Pole prędkości:", polePredkosci_);
        };
    }

    predkosciStrona_ = kreator_.DodajStrone("JvWWP_ParametryDrog", opcje_.Naglowki[5]);
    {
        QWidget* obszar = predkosciStrona_->Obszar();
        // The road types come from the layer: only their speeds are typed.
        tabela_ = new TTabelaPamieci(
            {{"TypDrogi", TRodzajKolumny::Tekst, true, 200}, {"Predkosc", TRodzajKolumny::Tekst, false, 40}}, this);
        auto* widok = new TPredkosciDrog(this);
        widok->setSourceModel(tabela_);
        widok->UstawTytul(kTypDrogi, Q("Typ drogi"));
        widok->UstawTytul(kPredkosc, Q("Predkość"));
        siatka_ = new QTableView(obszar);
        siatka_->setObjectName("cxGrid_ParametryDrog");
        siatka_->setModel(widok);
        siatka_->horizontalHeader()->setSectionResizeMode(kTypDrogi, QHeaderView::Stretch);
        odswiez_ = new QPushButton(Q("Odśwież"), obszar);
        odswiez_->setObjectName("cxB_Odswiez");
        auto* uklad = new QVBoxLayout(obszar);
        uklad->addWidget(siatka_, 1);
        uklad->addWidget(odswiez_, 0, Qt::AlignLeft);
        connect(odswiez_, &QPushButton::clicked, this, &TStronyStrefy::Odswiez);
        predkosciStrona_->Wejscie = [this] { return PredkosciWejscie(); };
        predkosciStrona_->Wyjscie = [this] { PredkosciWyjscie(); };
        predkosciStrona_->Sprawdz = [this] { return PredkosciSprawdz(); };
    }
    // The routes are assigned to the page objects, so this call must follow the creation of the
    // pages.
    UstawTrasy();
}

// Sets the branches. The size page leads to the saving page or straight to the roads; the roads
// lead to the speed source when the zone is measured by time; the speed source leads to the speed
// table when road types are used. Whatever ends the route goes on to Dalsza.
void TStronyStrefy::UstawTrasy()
{
    // Dalsza is looked up at the moment of the step, so it may be set or changed after Zbuduj.
    // Without it the route ends with null.
    const auto dalsza = [this]() -> TStronaKreatora* { return Dalsza ? Dalsza() : nullptr; };
    strefaStrona_->Nastepna = [this] { return zapisz_->isChecked() ? zapisStrona_ : drogiStrona_; };
    drogiStrona_->Nastepna = [this, dalsza]() -> TStronaKreatora* {
        // SposobWyjscie has stored the method by this point, so the model is asked and not the
        // first page's control. With no zone the route goes straight on.
        const TStrefaDojazduItems* s = Strefa();
        return s && !s->StrefaWyznaczanaWgOdleglosci ? zrodloStrona_ : dalsza();
    };
    zrodloStrona_->Nastepna = [this, dalsza] { return uzywajTypu_->isChecked() ? predkosciStrona_ : dalsza(); };
    predkosciStrona_->Nastepna = dalsza;
    // Back needs its own route because the saving page may have been skipped. It follows the
    // stored ZapiszStrefe, written by StrefaWyjscie, and so leads back the way the user came.
    drogiStrona_->Poprzednia = [this]() -> TStronaKreatora* {
        const TStrefaDojazduItems* s = Strefa();
        return s && s->ZapiszStrefe ? zapisStrona_ : strefaStrona_;
    };
}

// A Raport function that is set decides alone: if it answers null, there is no fallback to the
// current report.
TRaportCollectionItem* TStronyStrefy::RaportStron() const { return Raport ? Raport() : AktualnyRaportKreatora(); }

// Finds the end of the route from the stored zone, not from the controls, and must agree with the
// branches in UstawTrasy. By distance it is the roads page; by time it is the speed table with
// road types and the speed source page without them.
TStronaKreatora* TStronyStrefy::OstatniaStrona() const
{
    const TStrefaDojazduItems* s = Strefa();
    if (!s || s->StrefaWyznaczanaWgOdleglosci)
        return drogiStrona_;
    return s->GetParametryDrog()->UzywajPoleTypuDrogi ? predkosciStrona_ : zrodloStrona_;
}

void TStronyStrefy::Resetuj()
{
    // Forgets what the saving page keeps outside the zone. The controls follow at the next
    // ZapisWejscie, which reads these members.
    naIstniejacej_ = true;
    nowaNazwa_.clear();
    nowaSciezka_.clear();
}

// ---------------------------------------------------------------- method

bool TStronyStrefy::SposobWejscie()
{
    // Index 0 means distance in the first group and the exact zone in the second, matching the
    // order of the captions in Zbuduj; SposobWyjscie reads them the same way. With no zone the
    // controls keep what they show.
    if (const TStrefaDojazduItems* s = Strefa()) {
        sposob_->UstawItemIndex(s->StrefaWyznaczanaWgOdleglosci ? 0 : 1);
        typ_->UstawItemIndex(s->StrefaDokladna ? 0 : 1);
    }
    return true;
}

void TStronyStrefy::SposobWyjscie()
{
    // Any index other than 0, including none chosen, is stored as time and as the simplified zone.
    if (TStrefaDojazduItems* s = Strefa()) {
        s->StrefaWyznaczanaWgOdleglosci = sposob_->ItemIndex() == 0;
        s->StrefaDokladna = typ_->ItemIndex() == 0;
    }
}

// ---------------------------------------------------------------- size

bool TStronyStrefy::StrefaWejscie()
{
    const TStrefaDojazduItems* s = Strefa();
    if (!s)
        return true;
    const bool odleglosc = s->StrefaWyznaczanaWgOdleglosci;
    wielkoscEtykieta_->setText(Q(odleglosc ? "Wielkość strefy [m]:" : "Wielkość strefy [min]:"));
    // Minutes shown are rounded halves to even, as the stored seconds
    // rarely make whole minutes.
    double wielkosc = odleglosc ? s->Rozmiar : std::nearbyint(s->Rozmiar / 60);
    // Written as a negated test so that NaN also counts as no size. It looks at the rounded
    // minutes: 20 s gives 0 and is offered the default of 5.
    const bool domyslna = opcje_.StrefaRaportu && !TrybEdycji && !(wielkosc > 0);
    if (domyslna)
        wielkosc = odleglosc ? 2000 : 5;
    // Outside the default case an infinity or NaN can still be here, and std::clamp would pass a
    // NaN on to the spin.
    if (!std::isfinite(wielkosc))
        wielkosc = 0;
    wielkosc_->setValue(std::clamp(std::nearbyint(wielkosc), wielkosc_->minimum(), wielkosc_->maximum()));
    // What the spin shows is rounded: a size the user leaves alone stays
    // as stored, so passing the page never turns 2000 s into 1980 s.
    wielkoscZModelu_ = !domyslna;
    // Read back from the spin, not taken from the variable, so that the later comparison is exact.
    pokazanaWielkosc_ = wielkosc_->value();
    rysuj_->setChecked(s->RysujStrefe);
    zapisz_->setChecked(s->ZapiszStrefe);
    obramowanie_->UstawKolor(static_cast<std::uint32_t>(s->KolorObramowania));
    wypelnienie_->UstawKolor(static_cast<std::uint32_t>(s->KolorWypelnienia));
    // Needed because setting the box to the state it already has emits no signal.
    PokazKolorObramowania();
    return true;
}

void TStronyStrefy::PokazKolorObramowania()
{
    obramowanie_->setVisible(rysuj_->isChecked());
    obramowanieEtykieta_->setVisible(rysuj_->isChecked());
}

void TStronyStrefy::StrefaWyjscie()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s)
        return;
    // Stored 2000 s shows as 33. Left at 33 it stays 2000; changed to 34 it becomes 2040. Typing
    // another number and returning to 33 also leaves 2000.
    if (!wielkoscZModelu_ || wielkosc_->value() != pokazanaWielkosc_)
        s->Rozmiar = s->StrefaWyznaczanaWgOdleglosci ? wielkosc_->value() : wielkosc_->value() * 60.0;
    s->RysujStrefe = rysuj_->isChecked();
    s->ZapiszStrefe = zapisz_->isChecked();
    s->KolorObramowania = static_cast<std::int32_t>(obramowanie_->Kolor());
    // A report zone takes its border colour for the fill too; other zones keep the fill colour
    // that the hidden swatch has carried since entry.
    s->KolorWypelnienia =
        static_cast<std::int32_t>(opcje_.StrefaRaportu ? obramowanie_->Kolor() : wypelnienie_->Kolor());
}

// ---------------------------------------------------------------- zone layer

bool TStronyStrefy::ZapisWejscie()
{
    (naIstniejacej_ ? istniejaca_ : nowa_)->setChecked(true);
    // The fill leaves nothing chosen, so the stored layer has to be chosen after it. If no entry
    // has that name, the list stays without a choice and ZapisSprawdz asks for one.
    WypelnijWarstwyPoligonowe(warstwaZapisu_);
    if (const TStrefaDojazduItems* s = Strefa())
        UstawPozycjeListy(warstwaZapisu_, s->NazwaWarstwyZZapisanymiStrefami);
    nazwaNowej_->setText(Q(nowaNazwa_));
    sciezka_->UstawTekst(nowaSciezka_);
    // Called directly, since checking a button that is already checked sends no signal.
    PokazZapis();
    return true;
}

void TStronyStrefy::PokazZapis()
{
    const bool istniejaca = istniejaca_->isChecked();
    warstwaZapisu_->setEnabled(istniejaca);
    warstwaZapisuEtykieta_->setEnabled(istniejaca);
    nazwaNowej_->setEnabled(!istniejaca);
    nazwaNowejEtykieta_->setEnabled(!istniejaca);
    sciezka_->setEnabled(!istniejaca);
    sciezkaEtykieta_->setEnabled(!istniejaca);
}

// Proposes a file and takes over the answer. A path already entered is offered again; otherwise
// the layer name is used, so Centrum proposes Centrum.shp, passed through UnikalnaNazwaPliku for
// the starting folder.
void TStronyStrefy::WybierzSciezke()
{
    TDialogZapisuPliku dialog;
    dialog.Filtr = "SHP Plik mapy (*.shp)|*.shp";
    dialog.DomyslneRozszerzenie = "shp";
    dialog.Folder = FolderStartowyDialogu(OdczytajUstawienie(kFolderZapisuStref));
    dialog.NazwaPliku = sciezka_->Tekst();
    if (dialog.NazwaPliku.empty()) {
        const std::string nazwa = nazwaNowej_->text().trimmed().toStdString();
        dialog.NazwaPliku = UnikalnaNazwaPliku(nazwa.empty() ? "StrefyDojazdu.shp" : nazwa + ".shp", dialog.Folder);
    }
    std::string plik;
    // Cancelling leaves the path, the name and the remembered folder as they were.
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    sciezka_->UstawTekst(plik);
    const std::filesystem::path sciezka(plik);
    // The file's name without its extension serves as the layer name, centrum.shp giving centrum,
    // but it does not replace a name the user typed.
    if (nazwaNowej_->text().trimmed().isEmpty())
        nazwaNowej_->setText(Q(sciezka.stem().string()));
    ZapiszUstawienie(kFolderZapisuStref, sciezka.parent_path().string());
}

// For an existing layer a choice in the list is enough. For a new one the tests go from empty
// fields to the file name and then to a clash of layer names, and the first failure reports itself
// and sets the focus.
bool TStronyStrefy::ZapisSprawdz()
{
    if (istniejaca_->isChecked())
        return SprawdzPoleListy("Warstwa do zapisu:", warstwaZapisu_);
    if (!SprawdzPoleTekstowe("Nazwa warstwy:", nazwaNowej_) ||
        !SprawdzPolePrzycisku("Ścieżka zapisu:", sciezka_->Edycja()))
        return false;
    const std::filesystem::path sciezka(sciezka_->Tekst());
    const std::string plik = sciezka.filename().string();
    // A path ending in a separator has an empty file name, and a dot or two dots name a folder, so
    // none of them can be a file to write.
    if (plik.empty() || plik == "." || plik == "..") {
        PokazBlad("Proszę określić nazwę pliku do którego zostanie wykonany zapis");
        sciezka_->Edycja()->setFocus();
        return false;
    }
    std::error_code blad;
    // The error code form does not throw; if the full path cannot be made, the typed one is merely
    // tidied. The result goes back into the edit, so ZapisWyjscie remembers a path that no longer
    // depends on the working folder.
    const std::filesystem::path pelna = std::filesystem::absolute(sciezka, blad);
    sciezka_->UstawTekst((blad ? sciezka : pelna).lexically_normal().string());
    const std::string nazwa = nazwaNowej_->text().toStdString();
    const TRaportCollectionItem* raport = RaportStron();
    // Layers are found by name, as the lists on these pages do, so a second layer of the same name
    // could not be told apart. With no report there is nothing to compare with.
    if (raport && raport->GetWarstwy()->ZnajdzWarstwe(nazwa)) {
        PokazBlad("W raporcie \"" + raport->Nazwa + "\" występuje już warstwa o nazwie \"" + nazwa +
                  "\". Proszę zmienić nazwę warstwy.");
        nazwaNowej_->setFocus();
        return false;
    }
    return true;
}

void TStronyStrefy::ZapisWyjscie()
{
    // These three have no place in the zone and live here until the next entry or Resetuj. Only
    // the name chosen in the layer list goes into the zone.
    naIstniejacej_ = istniejaca_->isChecked();
    nowaNazwa_ = nazwaNowej_->text().toStdString();
    nowaSciezka_ = sciezka_->Tekst();
    if (TStrefaDojazduItems* s = Strefa())
        s->NazwaWarstwyZZapisanymiStrefami = PobierzPozycjeListy(warstwaZapisu_);
}

// ---------------------------------------------------------------- roads

bool TStronyStrefy::DrogiWejscie()
{
    const TStrefaDojazduItems* s = Strefa();
    if (!s)
        return true;
    WypelnijWarstwyLiniowe(drogi_);
    UstawPozycjeListy(drogi_, s->NazwaWarstwyDrog);
    // Called although the road list's signal may already have done it: when the stored layer is
    // not found, no choice is made and no signal comes. The direction field is chosen after this,
    // since the fill would drop it.
    WypelnijKierunki();
    const TKierunkowosc* k = s->GetKierunkowosc();
    UstawPoleListy(kierunek_, k->PoleKierunkowosci);
    zgodna_->setText(Q(k->DrogaJednokierunkowaZgodnaWartosc));
    odwrotna_->setText(Q(k->DrogaJednokierunkowaOdwrotnaWartosc));
    zamknieta_->setText(Q(k->DrogaZamknietaWartosc));
    PokazWartosciKierunku();
    return true;
}

void TStronyStrefy::WypelnijKierunki()
{
    // Refilling loses the chosen field, so the value group is updated afterwards and stays
    // disabled until a field is chosen again.
    WypelnijPolaWarstwyZListy(kierunek_, drogi_);
    PokazWartosciKierunku();
}

// No choice and the empty entry both give empty text, and direction values have no meaning without
// a field.
void TStronyStrefy::PokazWartosciKierunku() { wartosciKierunku_->setEnabled(!PobierzPoleListy(kierunek_).empty()); }

void TStronyStrefy::DrogiDalej()
{
    // Road types of another layer mean nothing on this one: they are built
    // again from the new layer.
    TStrefaDojazduItems* s = Strefa();
    if (s && PobierzPozycjeListy(drogi_) != s->NazwaWarstwyDrog)
        s->GetParametryDrog()->Clear();
}

void TStronyStrefy::DrogiWyjscie()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s)
        return;
    s->NazwaWarstwyDrog = PobierzPozycjeListy(drogi_);
    TKierunkowosc* k = s->GetKierunkowosc();
    k->PoleKierunkowosci = PobierzPoleListy(kierunek_);
    k->DrogaJednokierunkowaZgodnaWartosc = zgodna_->text().toStdString();
    k->DrogaJednokierunkowaOdwrotnaWartosc = odwrotna_->text().toStdString();
    k->DrogaZamknietaWartosc = zamknieta_->text().toStdString();
}

// ---------------------------------------------------------------- speed source

bool TStronyStrefy::ZrodloWejscie()
{
    const TStrefaDojazduItems* s = Strefa();
    if (!s)
        return true;
    const TParametryDrogCollection* p = s->GetParametryDrog();
    (p->UzywajPoleTypuDrogi ? uzywajTypu_ : uzywajPredkosci_)->setChecked(true);
    // Both lists take their fields from the layer chosen in the roads page's control, so that page
    // must have been filled first. The stored fields are chosen after the fills, which leave
    // nothing chosen.
    WypelnijPolaWarstwyZListy(poleTypu_, drogi_);
    WypelnijPolaWarstwyZListy(polePredkosci_, drogi_);
    UstawPoleListy(poleTypu_, p->PoleTypuDrogi);
    UstawPoleListy(polePredkosci_, p->PoleSredniejPredkosciDrogi);
    PokazZrodlo();
    return true;
}

void TStronyStrefy::PokazZrodlo()
{
    const bool typ = uzywajTypu_->isChecked();
    poleTypu_->setEnabled(typ);
    poleTypuEtykieta_->setEnabled(typ);
    polePredkosci_->setEnabled(!typ);
    polePredkosciEtykieta_->setEnabled(!typ);
}

void TStronyStrefy::ZrodloDalej()
{
    TStrefaDojazduItems* s = Strefa();
    // Road types are values of the type field, so those gathered from another field are dropped
    // and built again on the speed page.
    if (s && PobierzPoleListy(poleTypu_) != s->GetParametryDrog()->PoleTypuDrogi)
        s->GetParametryDrog()->Clear();
}

void TStronyStrefy::ZrodloWyjscie()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s)
        return;
    TParametryDrogCollection* p = s->GetParametryDrog();
    // Both field names are stored whichever source is in use, so switching the source later finds
    // the other choice still there.
    p->UzywajPoleTypuDrogi = uzywajTypu_->isChecked();
    p->PoleTypuDrogi = PobierzPoleListy(poleTypu_);
    p->PoleSredniejPredkosciDrogi = PobierzPoleListy(polePredkosci_);
}

// ---------------------------------------------------------------- speeds

bool TStronyStrefy::PredkosciWejscie()
{
    TZmianaKursora kursor;
    WypelnijTabele();
    return true;
}

void TStronyStrefy::Odswiez()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s)
        return;
    TZmianaKursora kursor;
    // The old types go first, so that building starts from an empty set. Speeds typed in the grid
    // but not yet stored are lost, because the table is replaced.
    s->GetParametryDrog()->Clear();
    WypelnijTabele();
}

void TStronyStrefy::WypelnijTabele()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s) {
        tabela_->Wyczysc();
        return;
    }
    // Without a report the types cannot be gathered from a layer, and the table shows those the
    // zone already has.
    if (const TRaportCollectionItem* raport = RaportStron())
        ZbudujTypyDrog(*s, *raport);
    // A type field of many distinct values gives a long table: it is set in
    // one piece, not row by row under the view.
    const TParametryDrogCollection* p = s->GetParametryDrog();
    std::vector<std::vector<QVariant>> wiersze;
    wiersze.reserve(static_cast<size_t>(p->Count()));
    for (int i = 0; i < p->Count(); ++i) {
        const TParametryDrogCollectionItem* t = p->PobierzTypDrogi(i);
        wiersze.push_back({Q(t->TypDrogi), TekstPredkosci(t->Predkosc)});
    }
    tabela_->UstawWiersze(wiersze);
}

// Stops at the first row whose speed is empty or not a number, and puts the cursor there.
bool TStronyStrefy::PredkosciSprawdz()
{
    for (int w = 0; w < tabela_->rowCount(); ++w) {
        double predkosc = 0;
        if (!Liczba(tabela_->Wartosc(w, kPredkosc).toString(), predkosc)) {
            PokazBlad("Wartość pola prędkość musi być określona dla każdego typu drogi!");
            // The index has to come from the view's own model, the wrapper, and not from the table
            // beneath it.
            siatka_->setCurrentIndex(siatka_->model()->index(w, kPredkosc));
            siatka_->setFocus();
            return false;
        }
    }
    return true;
}

// Rebuilds the zone's road types from the grid: saves what the grid lacks, clears the collection,
// then adds one type per row.
void TStronyStrefy::PredkosciWyjscie()
{
    TStrefaDojazduItems* s = Strefa();
    if (!s)
        return;
    TParametryDrogCollection* p = s->GetParametryDrog();
    // What the grid does not show of a road type stays with it.
    std::map<std::string, bool> wMiescie;
    // Must be gathered before Clear, which removes the types it is read from. The type's text is
    // the key, so of two equal types the later one's value is kept.
    for (int i = 0; i < p->Count(); ++i)
        wMiescie[p->PobierzTypDrogi(i)->TypDrogi] = p->PobierzTypDrogi(i)->DrogaWMiescie;
    p->Clear();
    for (int w = 0; w < tabela_->rowCount(); ++w) {
        TParametryDrogCollectionItem* t = p->DodajTypDrogi();
        t->TypDrogi = tabela_->Wartosc(w, kTypDrogi).toString().toStdString();
        // A type that was not in the zone before keeps the value a new item starts with.
        if (const auto it = wMiescie.find(t->TypDrogi); it != wMiescie.end())
            t->DrogaWMiescie = it->second;
        double predkosc = 0;
        // Going back passes no check: a row left empty keeps the default.
        if (!Liczba(tabela_->Wartosc(w, kPredkosc).toString(), predkosc))
            continue;
        // Text such as 50,5 is stored as the number 50.5. A row skipped above also stays out of
        // the remembered speeds.
        t->Predkosc = predkosc;
        ZapamietajPredkosc(t->TypDrogi, predkosc);
    }
}

// ---------------------------------------------------------------- the new layer

TWarstwaCollectionItem* UtworzWarstweZapisanychStref(TRaportCollectionItem& raport, const TWarstwaZapisanychStref& opis)
{
    // The folder check and the question about replacing a file come before any change to the
    // report, so a refusal here leaves nothing to undo. Null is the answer for each failure.
    if (!SprawdzFolderPliku(opis.Sciezka, true))
        return nullptr;
    // The user's file would be replaced by an empty layer: only when asked.
    std::error_code blad;
    if (std::filesystem::exists(opis.Sciezka, blad) &&
        !ZadajPytanie("Plik : " + opis.Sciezka + " już istnieje.\rCzy chcesz go zamienić?"))
        return nullptr;
    TWarstwaCollection* warstwy = raport.GetWarstwy();
    TWarstwaCollectionItem* warstwa = warstwy->DodajWarstwe();
    // Takes the half-made layer out of the report again if the function leaves early, by a return
    // or an exception. The position is asked for at that moment, so it is right even if the layer
    // has moved. Success disarms it by clearing the pointer.
    struct TCofniecie {
        TWarstwaCollection* warstwy;
        TWarstwaCollectionItem* warstwa;
        ~TCofniecie()
        {
            if (warstwa)
                warstwy->Delete(warstwa->GetIndex());
        }
    } cofniecie{warstwy, warstwa};
    warstwa->SetNazwa(opis.Nazwa);
    warstwa->SetTypWarstwy(twWarstwaPlikowa);
    warstwa->SetSciezkaDoPliku(opis.Sciezka);
    warstwa->SciezkaPodana = true; // the dialog's path: saved relative where it can be
    TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
    gis->Path = opis.Sciezka;
    gis->UseConfig = false;
    // Other programs read the files as the report's own layers are read:
    // the objects' names in the objects' code page, in the coordinate
    // system the zones were measured in.
    const TGIS_LayerVector* obiekty = opis.WzorPol ? opis.WzorPol->PobierzWarstweGIS() : nullptr;
    if (obiekty)
        gis->CodePage = obiekty->GetCodePage();
    // Only a shapefile layer is given the coordinate system text here. The road layer's is
    // preferred, and the object layer's is used when that is empty.
    if (auto* shp = dynamic_cast<TGIS_LayerSHP*>(gis)) {
        const TGIS_LayerVector* drogi = opis.WarstwaDrog ? opis.WarstwaDrog->PobierzWarstweGIS() : nullptr;
        shp->CoordinateSystemWkt = GisPrjBesideLayer(drogi);
        if (shp->CoordinateSystemWkt.empty())
            shp->CoordinateSystemWkt = GisPrjBesideLayer(obiekty);
    }
    // The set has one bit per shape type, so this allows polygons and nothing else.
    gis->SetShapeTypeSet(static_cast<std::uint8_t>(1u << gisShapeTypePolygon));
    TKsztalty* ksztalty = warstwa->GetKsztalty();
    ksztalty->SetKolor(static_cast<TColor>(opis.KolorWypelnienia));
    ksztalty->SetWzor(bsSolid);
    ksztalty->GetObramowanie()->SetKolor(static_cast<TColor>(opis.KolorObramowania));
    ksztalty->GetObramowanie()->SetSzerokosc(6);
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    // With no pattern layer, or one without a data source, the new source gets no copied columns.
    if (opis.WzorPol && opis.WzorPol->GetZrodloDanych()) {
        TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
        KopiujWlasciwosci(opis.WzorPol->GetZrodloDanych()->GetPola(), pola);
        // A map's own definitions carry no sizes: the saved zones take the
        // objects' values, so each column is as wide as the object layer's.
        if (const TGIS_LayerVector* wzor = opis.WzorPol->PobierzWarstweGIS())
            for (int i = 0; i < pola->Count(); ++i) {
                TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
                // A width already defined is left alone, and -1 also stands for a column the
                // kernel layer lacks. A text column of width 0 whose counterpart is 30 wide thus
                // becomes 30.
                const int indeks = pole->GetWielkosc() == 0 ? wzor->FindField(pole->GetNazwa()) : -1;
                if (indeks < 0)
                    continue;
                const TGIS_FieldInfo* f = wzor->FieldInfo(indeks);
                // Width and precision fit a type, so they are not taken from a column whose type
                // differs from the definition's.
                if (f->FieldType != pole->GetTypGIS())
                    continue;
                pole->SetWielkosc(f->NewWidth);
                pole->SetPrecyzja(f->NewDecimal);
            }
    }
    // The plain pointer is taken before the move, which empties `zrodlo`; from then on the layer
    // owns the source.
    TZrodloDanych* nowe = zrodlo.get();
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    nowe->SynchronizujPolaWarstwy();
    // If writing fails, the guard deletes the layer from the report.
    if (!nowe->ZapiszTrwaleZmiany(false))
        return nullptr;
    // Disarmed before the callback, so that the finished layer stays in the report whatever
    // loading does.
    cofniecie.warstwa = nullptr;
    if (opis.ZaladujWarstwe)
        opis.ZaladujWarstwe(*warstwa);
    return warstwa;
}
