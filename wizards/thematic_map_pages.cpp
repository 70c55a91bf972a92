/*
 * Builds the four thematic-map pages and moves their settings between the controls and the layer's
 * TFormaWizualizacji. Zbuduj creates the controls and hangs hooks on each page: Wejscie loads the
 * controls from the form, Wyjscie writes them back, and Sprawdz, where set, can refuse. The range
 * page depends on the value page having been left first, because a proposal reads the field stored
 * there. Its rows are filled from the form's range collection whether the ranges were stored or
 * just proposed, and reaguj_ keeps the edits' change signals quiet meanwhile.
 */
#include "wizards/thematic_map_pages.h"

#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/report_layer.h"
#include "platform/number_format.h"
#include "ui_base/dialog_checks.h"
#include "wizards/colour_swatch.h"
#include "wizards/visualisation_wizard.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }

QLabel* Etykieta(const char* tekst, QWidget* buddy, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(buddy);
    return e;
}

// The edit's text as a number; false for an empty or unreadable one.
bool Liczba(const QLineEdit* edycja, double& wartosc)
{
    // The empty text is ruled out first, so the answer for it does not hang on how the conversion
    // reads an empty string.
    const std::string tekst = edycja->text().toStdString();
    return !tekst.empty() && WariantNaLiczbe(Variant(tekst), wartosc);
}

std::string Niepoprawna(const std::string& tekst) { return "Niepoprawna wartość \"" + tekst + "\"!"; }

} // namespace

std::string TekstGranicy(double wartosc) { return FormatFloatShortest(wartosc, ','); }

// Filters typed characters only. Keys whose text is empty or a control character, such as the
// arrows, Backspace or Ctrl+V, go to the base class, so pasted text gets in unfiltered. That is
// why the whole text is still checked with Liczba when the edit is left and when the page is
// checked.
void TEdycjaGranicy::keyPressEvent(QKeyEvent* event)
{
    const QString tekst = event->text();
    if (tekst.size() == 1 && tekst[0].isPrint()) {
        const QChar z = tekst[0];
        // isDigit also accepts the digits of other scripts; the limit of 128 leaves just 0 to 9.
        bool przepusc = z.isDigit() && z.unicode() < 128;
        przepusc = przepusc || z == u',' || z == u'.';
        // A sign only in front, and only once.
        przepusc = przepusc || (z == u'-' && cursorPosition() == 0 && !text().startsWith(u'-'));
        if (!przepusc) {
            // Accepted although dropped: an ignored key event would travel on to the parent
            // widget.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdycjaGranicy::focusOutEvent(QFocusEvent* event)
{
    // The base class finishes its own focus handling first, since a slot on Opuszczona may open a
    // message or move the focus back here.
    QLineEdit::focusOutEvent(event);
    // The focus going to a message box or another window is no leaving.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit Opuszczona();
}

// Runs while the wizard is still being constructed, so it just keeps the reference and calls
// nothing on it. The wizard is the QObject parent and also holds this object in a unique_ptr; its
// destructor resets that pointer before the QObject base would delete its children, so the object
// is deleted once.
TStronyMapyTematycznej::TStronyMapyTematycznej(TF_WizardWizualizacji& kreator) : QObject(&kreator), k_(kreator) {}

// Needed before any getter or hook is used, since the page and control pointers are null until
// then. The hooks capture this, so they must not run after this object is gone.
void TStronyMapyTematycznej::Zbuduj()
{
    wartosc_ = k_.DodajStrone("JvWWP_MT_PoleWartosci", Q("Mapa tematyczna - wybór pola wartości"));
    {
        QWidget* obszar = wartosc_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        poleWartosci_ = new TListaObiektow(obszar);
        poleWartosci_->setObjectName("cxComboBox_MTPoleWartosci");
        uklad->addRow(Etykieta("Pole wartości:", poleWartosci_, obszar), poleWartosci_);
        definiowanie_ = new QCheckBox(Q("Definiowanie przedziałów wartości i przypisanych im kolorów"), obszar);
        definiowanie_->setObjectName("cxCheckBox_DefiniowaniePrzedzialow");
        definiowanie_->setChecked(true);
        uklad->addRow(definiowanie_);
        proponowanie_ = new QCheckBox(Q("Proponowanie przedziałów wartości"), obszar);
        proponowanie_->setObjectName("cxCheckBox_ProponowanieWartosciPrzedzialow");
        proponowanie_->setChecked(true);
        proponowanie_->hide();
        uklad->addRow(proponowanie_);
        liczba_ = new QSpinBox(obszar);
        liczba_->setObjectName("cxSpinEdit_LiczbaPrzedzialow");
        // The upper limit equals the number of rows on the range page, so a proposal does not ask
        // for more classes than can be shown.
        liczba_->setRange(1, 8);
        liczba_->setValue(5);
        liczbaEtykieta_ = Etykieta("Liczba przedziałów:", liczba_, obszar);
        uklad->addRow(liczbaEtykieta_, liczba_);
        liczba_->hide();
        liczbaEtykieta_->hide();
        // Connected after all the controls exist and have their first state: the slot touches
        // liczba_ and liczbaEtykieta_, which would still be null during the setChecked calls
        // above.
        connect(definiowanie_, &QCheckBox::toggled, this, &TStronyMapyTematycznej::PokazOpcjePrzedzialow);
        connect(proponowanie_, &QCheckBox::toggled, this, &TStronyMapyTematycznej::PokazOpcjePrzedzialow);
        wartosc_->Wejscie = [this] { return WartoscWejscie(); };
        wartosc_->Wyjscie = [this] { WartoscWyjscie(); };
        // Ranges classify numbers: a field of other texts is refused here,
        // not after the wizard has finished.
        wartosc_->Sprawdz = [this] { return k_.SprawdzPoleWartosci(poleWartosci_, true); };
    }

    opis_ = k_.DodajStrone("JvWWP_MT_PoleOpisu", Q("Mapa tematyczna - wybór pola opisu"));
    {
        QWidget* obszar = opis_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        poleOpisu_ = new TListaObiektow(obszar);
        poleOpisu_->setObjectName("cxComboBox_MTPoleOpisu");
        uklad->addRow(Etykieta("Pole opisu obiektu:", poleOpisu_, obszar), poleOpisu_);
        tytul_ = new QLineEdit(obszar);
        tytul_->setObjectName("cxTextEdit_TytulMapyTematycznej");
        uklad->addRow(Etykieta("Tytuł mapy tematycznej:", tytul_, obszar), tytul_);
        opis_->Wejscie = [this] { return OpisWejscie(); };
        opis_->Wyjscie = [this] { OpisWyjscie(); };
    }

    kolory_ = k_.DodajStrone("JvWWP_MT_Kolory", Q("Mapa tematyczna - wybór zakresu kolorów"));
    {
        QWidget* obszar = kolory_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        kolorPoczatkowy_ = new TProbkaKoloru(obszar);
        kolorPoczatkowy_->setObjectName("mb_KolorPoczatkowy");
        kolorPoczatkowy_->SetWybieralna(true);
        kolorKoncowy_ = new TProbkaKoloru(obszar);
        kolorKoncowy_->setObjectName("mb_KolorKoncowy");
        kolorKoncowy_->SetWybieralna(true);
        uklad->addRow(Etykieta("Kolor początkowy:", kolorPoczatkowy_, obszar), kolorPoczatkowy_);
        uklad->addRow(Etykieta("Kolor końcowy:", kolorKoncowy_, obszar), kolorKoncowy_);
        kolory_->Wejscie = [this] { return KoloryWejscie(); };
        kolory_->Wyjscie = [this] { KoloryWyjscie(); };
    }

    przedzialy_ = k_.DodajStrone("JvWWP_MT_KoloryPrzedzialy", Q("Mapa tematyczna - wybór przedziałów wartości"));
    {
        QWidget* obszar = przedzialy_->Obszar();
        auto* siatka = new QGridLayout(obszar);
        siatka->addWidget(new QLabel(Q("Przedział od:"), obszar), 0, 0);
        siatka->addWidget(new QLabel(Q("Przedział do:"), obszar), 0, 1);
        siatka->addWidget(new QLabel(Q("Kolor:"), obszar), 0, 2);
        // k counts from 1 because grid row 0 holds the headings and the object names end in 1 to
        // 8; the array index is k - 1.
        for (int k = 1; k <= 8; ++k) {
            TWierszPrzedzialu& w = wiersze_[size_t(k - 1)];
            const std::string n = std::to_string(k);
            w.Od = new TEdycjaGranicy(obszar);
            w.Od->setObjectName(QString::fromStdString("cxTextEdit_PrzedzialOd" + n));
            w.Do = new TEdycjaGranicy(obszar);
            w.Do->setObjectName(QString::fromStdString("cxTextEdit_PrzedzialDo" + n));
            w.Kolor = new TProbkaKoloru(obszar);
            w.Kolor->setObjectName(QString::fromStdString("mbColorPreview_KolorPrzedzial" + n));
            w.Kolor->SetWybieralna(true);
            w.Kolor->UstawKolor(kKoloryPrzedzialow[size_t(k - 1)]);
            for (QWidget* c :
                 {static_cast<QWidget*>(w.Od), static_cast<QWidget*>(w.Do), static_cast<QWidget*>(w.Kolor)})
                c->setProperty("tag", k);
            siatka->addWidget(w.Od, k, 0);
            siatka->addWidget(w.Do, k, 1);
            siatka->addWidget(w.Kolor, k, 2);
            for (TEdycjaGranicy* e : {w.Od, w.Do}) {
                // Each edit by the user arranges the rows anew at once, so an empty row 2 appears
                // as soon as both bounds of row 1 hold text, without leaving the edit.
                connect(e, &QLineEdit::textChanged, this, [this] {
                    if (reaguj_)
                        UaktualnijWiersze();
                });
                // e is captured by value, as the loop variable is gone when the signal comes.
                connect(e, &TEdycjaGranicy::Opuszczona, this, [this, e] { GranicaOpuszczona(e); });
            }
        }
        // Row 9 lies below the headings and the eight rows; it takes the spare height and keeps
        // them together at the top.
        siatka->setRowStretch(9, 1);
        przedzialy_->Wejscie = [this] { return PrzedzialyWejscie(); };
        przedzialy_->Wyjscie = [this] { PrzedzialyWyjscie(); };
        przedzialy_->Sprawdz = [this] { return PrzedzialySprawdz(); };
    }
}

// ---------------------------------------------------------------- value page

bool TStronyMapyTematycznej::WartoscWejscie()
{
    const TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    WypelnijPolaWarstwy(poleWartosci_, k_.Warstwa);
    UstawPoleListy(poleWartosci_, f->PoleWartosci);
    definiowanie_->setChecked(f->UzywajPrzedzialowMapyTematycznej);
    proponowanie_->setChecked(f->ProponujPrzedzialyMapyTematycznej);
    // Without stored ranges the spin box offers 5. A count above 8 is cut by the spin box's own
    // range, so 10 stored ranges show as 8.
    const int stored = f->GetPrzedzialyMapyTematycznej()->Count();
    liczba_->setValue(stored > 0 ? stored : 5);
    // Called directly because toggled is emitted only on a change: boxes that already had the
    // stored state would leave the other controls as they were.
    PokazOpcjePrzedzialow();
    return true;
}

// The number of ranges is not stored here. Zaproponuj reads it from the spin box, and the next
// entry derives it from the stored ranges, so 5 asked for and 3 left after the merge come back as
// 3.
void TStronyMapyTematycznej::WartoscWyjscie()
{
    TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    f->PoleWartosci = PobierzPoleListy(poleWartosci_);
    f->UzywajPrzedzialowMapyTematycznej = definiowanie_->isChecked();
    f->ProponujPrzedzialyMapyTematycznej = proponowanie_->isChecked();
}

// The count is shown whenever ranges are to be defined but can be changed only while they are to
// be proposed; for typed ranges it has no effect.
void TStronyMapyTematycznej::PokazOpcjePrzedzialow()
{
    const bool definiowanie = definiowanie_->isChecked();
    proponowanie_->setVisible(definiowanie);
    liczba_->setVisible(definiowanie);
    liczbaEtykieta_->setVisible(definiowanie);
    liczba_->setEnabled(proponowanie_->isChecked());
}

// ---------------------------------------------------------------- description and gradient

bool TStronyMapyTematycznej::OpisWejscie()
{
    const TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    WypelnijPolaWarstwy(poleOpisu_, k_.Warstwa);
    UstawPoleListy(poleOpisu_, f->GetPoleOpisu());
    tytul_->setText(QString::fromStdString(f->TytulMapy));
    return true;
}

void TStronyMapyTematycznej::OpisWyjscie()
{
    TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    f->SetPoleOpisu(PobierzPoleListy(poleOpisu_));
    f->TytulMapy = tytul_->text().toStdString();
}

bool TStronyMapyTematycznej::KoloryWejscie()
{
    const TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    kolorPoczatkowy_->UstawKolor(f->KolorPoczatkowy);
    kolorKoncowy_->UstawKolor(f->KolorKoncowy);
    return true;
}

void TStronyMapyTematycznej::KoloryWyjscie()
{
    TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    f->KolorPoczatkowy = kolorPoczatkowy_->Kolor();
    f->KolorKoncowy = kolorKoncowy_->Kolor();
}

// ---------------------------------------------------------------- range page

bool TStronyMapyTematycznej::PrzedzialyWejscie()
{
    TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    // Must be off before the first clear(). Otherwise emptying row 1 would count as a user's edit,
    // and the compaction would move the old row 2 into it in the middle of the loading.
    reaguj_ = false;
    for (size_t i = 0; i < wiersze_.size(); ++i) {
        wiersze_[i].Od->clear();
        wiersze_[i].Do->clear();
        wiersze_[i].Kolor->UstawKolor(kKoloryPrzedzialow[i]);
    }
    // The proposal replaces the stored ranges before they are read below, so both cases fill the
    // rows the same way. It is made at each entry while the option is on, and the rows then show
    // the new proposal instead of earlier edits.
    if (f->ProponujPrzedzialyMapyTematycznej) {
        TZmianaKursora kursor;
        Zaproponuj();
    }
    const TPrzedzialyMapyTematycznejCollection* p = f->GetPrzedzialyMapyTematycznej();
    // Collected after the proposal, so that it matches the collection as it is now. Of 10 stored
    // ranges, indexes 0 to 7 go to the rows and 8 and 9 are kept here for PrzedzialyWyjscie.
    nadmiarowe_.clear();
    for (int i = 8; i < p->Count(); ++i) {
        const TPrzedzialyMapyTematycznejCollectionItem* r = p->PobierzPrzedzial(i);
        nadmiarowe_.push_back({r->PoczatekPrzedzialu, r->KoniecPrzedzialu, r->Kolor});
    }
    for (int i = 0; i < p->Count() && i < 8; ++i) {
        const TPrzedzialyMapyTematycznejCollectionItem* r = p->PobierzPrzedzial(i);
        const TWierszPrzedzialu& w = wiersze_[size_t(i)];
        w.Od->setText(QString::fromStdString(TekstGranicy(r->PoczatekPrzedzialu)));
        w.Do->setText(QString::fromStdString(TekstGranicy(r->KoniecPrzedzialu)));
        w.Kolor->UstawKolor(r->Kolor);
    }
    reaguj_ = true;
    // One call once all the rows are filled, in place of the change signals held back above; it
    // also decides which rows are shown.
    UaktualnijWiersze();
    return true;
}

// Reads the values from WarstwaDanych but writes the ranges to the form of Warstwa. Without a data
// source it returns before the Clear, so the stored ranges stay.
void TStronyMapyTematycznej::Zaproponuj()
{
    TFormaWizualizacji* f = k_.Warstwa->GetFormaWizualizacji();
    TZrodloDanych* zrodlo = k_.WarstwaDanych ? k_.WarstwaDanych->GetZrodloDanych() : nullptr;
    if (!zrodlo)
        return;
    // Not const, because the search for classes sorts the list.
    TTablica wartosci = WartosciPola(*zrodlo, f->PoleWartosci);
    const std::vector<TPrzedzialWartosci> propozycja = ZaproponujPrzedzialy(wartosci, liczba_->value());
    // No usable value leaves no range behind: the user must type one.
    TPrzedzialyMapyTematycznejCollection* p = f->GetPrzedzialyMapyTematycznej();
    p->Clear();
    for (const TPrzedzialWartosci& r : propozycja) {
        TPrzedzialyMapyTematycznejCollectionItem* item = p->DodajPrzedzial();
        item->PoczatekPrzedzialu = r.Poczatek;
        item->KoniecPrzedzialu = r.Koniec;
        item->Kolor = r.Kolor;
    }
}

// Works in two passes: close the gaps, then set the visibility. A row counts as empty only when
// both its edits are, so a half-typed row keeps its place. Only the texts move up; each swatch
// keeps its row's colour.
void TStronyMapyTematycznej::UaktualnijWiersze()
{
    const auto pusty = [](const TWierszPrzedzialu& w) { return w.Od->text().isEmpty() && w.Do->text().isEmpty(); };
    const bool byloReaguj = reaguj_;
    reaguj_ = false;
    // Goes from the bottom up, so the rows below k are already without gaps and one shift closes
    // the gap at k. With A, empty, empty, B, the step k = 3 brings B to row 3 and k = 2 brings it
    // to row 2.
    for (int k = 7; k >= 1; --k) {
        if (!pusty(wiersze_[size_t(k - 1)]))
            continue;
        for (int j = k + 1; j <= 8; ++j) {
            TWierszPrzedzialu& gorny = wiersze_[size_t(j - 2)];
            TWierszPrzedzialu& dolny = wiersze_[size_t(j - 1)];
            gorny.Od->setText(dolny.Od->text());
            gorny.Do->setText(dolny.Do->text());
            dolny.Od->clear();
            dolny.Do->clear();
        }
    }
    reaguj_ = byloReaguj;
    // Row k + 1 is shown when it holds any text or when row k has both bounds filled. With 0 and
    // 10 in row 1 and nothing else, row 2 appears empty for the next range and row 3 stays hidden.
    for (int k = 7; k >= 1; --k) {
        const TWierszPrzedzialu& w = wiersze_[size_t(k - 1)];
        const TWierszPrzedzialu& nast = wiersze_[size_t(k)];
        const bool widoczny = !pusty(nast) || (!w.Od->text().isEmpty() && !w.Do->text().isEmpty());
        nast.Od->setVisible(widoczny);
        nast.Do->setVisible(widoczny);
        nast.Kolor->setVisible(widoczny);
    }
    // The loop above sets rows 2 to 8 only; row 1 is shown even when empty, so there is a place to
    // type the first range.
    const TWierszPrzedzialu& pierwszy = wiersze_[0];
    for (QWidget* c : {static_cast<QWidget*>(pierwszy.Od), static_cast<QWidget*>(pierwszy.Do),
                       static_cast<QWidget*>(pierwszy.Kolor)})
        c->setVisible(true);
}

void TStronyMapyTematycznej::GranicaOpuszczona(TEdycjaGranicy* edycja)
{
    double wartosc = 0;
    if (edycja->text().isEmpty() || Liczba(edycja, wartosc)) {
        UaktualnijWiersze();
        return;
    }
    PokazInformacje(Niepoprawna(edycja->text().toStdString()));
    // A hidden edit cannot take the focus back, so its unreadable text is cleared instead of
    // staying where the user cannot see it.
    if (edycja->isVisible())
        edycja->setFocus();
    else
        edycja->clear();
}

// A row with only one bound, such as 5 and nothing, is left out without a message;
// PrzedzialySprawdz lets it pass when another row is complete, and it is then not stored.
std::vector<TPrzedzialWartosci> TStronyMapyTematycznej::OdczytajWiersze() const
{
    std::vector<TPrzedzialWartosci> wynik;
    for (const TWierszPrzedzialu& w : wiersze_) {
        TPrzedzialWartosci r;
        if (!Liczba(w.Od, r.Poczatek) || !Liczba(w.Do, r.Koniec))
            continue;
        r.Kolor = w.Kolor->Kolor();
        wynik.push_back(r);
    }
    return wynik;
}

void TStronyMapyTematycznej::PrzedzialyWyjscie()
{
    TPrzedzialyMapyTematycznejCollection* p = k_.Warstwa->GetFormaWizualizacji()->GetPrzedzialyMapyTematycznej();
    p->Clear();
    std::vector<TPrzedzialWartosci> przedzialy = OdczytajWiersze();
    // Put behind the rows, as they were read, so 10 ranges loaded and left alone are stored as the
    // same 10 in the same order.
    przedzialy.insert(przedzialy.end(), nadmiarowe_.begin(), nadmiarowe_.end());
    for (const TPrzedzialWartosci& r : przedzialy) {
        TPrzedzialyMapyTematycznejCollectionItem* item = p->DodajPrzedzial();
        item->PoczatekPrzedzialu = r.Poczatek;
        item->KoniecPrzedzialu = r.Koniec;
        item->Kolor = r.Kolor;
    }
}

// The order of the checks matters: the bounds must be numbers before OdczytajWiersze can be
// trusted to hold every full row, and each start must not exceed its end before SaKolizje is
// asked, since the collision rule has its plain meaning only then.
bool TStronyMapyTematycznej::PrzedzialySprawdz()
{
    // A bound that is not a number is refused before the ranges are judged.
    for (const TWierszPrzedzialu& w : wiersze_)
        for (TEdycjaGranicy* e : {w.Od, w.Do}) {
            double wartosc = 0;
            if (!e->text().isEmpty() && !Liczba(e, wartosc)) {
                PokazInformacje(Niepoprawna(e->text().toStdString()));
                e->setFocus();
                return false;
            }
        }
    const std::vector<TPrzedzialWartosci> przedzialy = OdczytajWiersze();
    if (przedzialy.empty()) {
        PokazBlad("Należy zdefiniować przynajmniej jeden przedział.");
        return false;
    }
    // A range that starts above its end would colour nothing.
    for (const TWierszPrzedzialu& w : wiersze_) {
        double od = 0, doo = 0;
        // Equal bounds pass: a range of one value is valid, and a proposal over a single value
        // yields just that.
        if (Liczba(w.Od, od) && Liczba(w.Do, doo) && od > doo) {
            PokazInformacje(Niepoprawna(w.Od->text().toStdString()));
            w.Od->setFocus();
            return false;
        }
    }
    // Touching bounds collide too: 0 to 10 with 10 to 20 is refused, while 0 to 9,9 with 10 to 20
    // passes.
    if (SaKolizje(przedzialy)) {
        PokazBlad("Zdefiniowane przedziały nie są rozłączne.\rZmień definicję przedziałów w ten sposób by "
                  "poszczególne przedziały nie miały części wspólnej.");
        return false;
    }
    return true;
}
