/*
 * Runs the wizard that chooses how a layer is visualised: as points, as a thematic map, or as bar
 * or pie charts. The constructor builds the pages with their entry, exit and check hooks, then
 * sets the routes between them, which follow the kind chosen on the second page. The hooks read
 * and write the form of Warstwa, a working copy, while the field values are judged on
 * WarstwaDanych, the layer itself. PokazKreatorWizualizacji makes that copy, shows the wizard and,
 * only when it ends with mrOk, copies the properties back and reloads the layer.
 */
#include "wizards/visualisation_wizard.h"

#include "model/base/object_collection.h"
#include "model/base/ui_services.h"
#include "model/report/report_layer.h"
#include "ui_base/dialog_checks.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/layer_wizard_calls.h"
#include "wizards/thematic_map_pages.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }

// Each shape type is one bit of the set, and a point or a multipoint bit is enough. A null layer,
// or one without a GIS layer, answers false.
bool ObslugujePunkty(const TWarstwaCollectionItem* warstwa)
{
    const TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    const unsigned typy = gis ? gis->ShapeTypeSet() : 0u;
    return (typy & ((1u << gisShapeTypePoint) | (1u << gisShapeTypeMultiPoint))) != 0;
}

// Characters the series lists show without their drop-down.
constexpr int kSzerokoscListySerii = 28;

// The open drop-down shows the longest entry whole.
void DopasujSzerokoscRozwiniecia(QComboBox* lista)
{
    // Measures the entries present now, so it must be called again after each filling. With a
    // widest text of 300 and a frame of 1 the list gets at least 326 pixels, and never less than
    // the closed box.
    QAbstractItemView* widok = lista->view();
    const int tekst = widok->sizeHintForColumn(0);
    widok->setMinimumWidth(std::max(lista->width(), tekst + widok->frameWidth() * 2 + 24));
}

QLabel* Etykieta(const char* tekst, QWidget* buddy, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(buddy);
    return e;
}

} // namespace

// The signal comes after the base class has closed the list, so its slots do not run while the
// list is still open.
void TListaSerii::hidePopup()
{
    TListaObiektow::hidePopup();
    emit Zamknieta();
}

// The thematic object has to exist before ZbudujStrony, which calls its Zbuduj, and the routes
// come last because they need every page. Warstwa and WarstwaDanych are set by the caller
// afterwards, so nothing here may read the layer; the hooks do that later.
TF_WizardWizualizacji::TF_WizardWizualizacji(QWidget* parent)
    : TGF_Wizard(parent), tematyczne_(std::make_unique<TStronyMapyTematycznej>(*this))
{
    setObjectName("F_WizardWizualizacji");
    setWindowTitle(Q("Wybór formy wizualizacji"));
    ZbudujStrony();
    UstawTrasy();
}

// The thematic pages go while the pages that call them are still there.
TF_WizardWizualizacji::~TF_WizardWizualizacji() { tematyczne_.reset(); }

// Recorded before the base class shows the pages, since leaving the kind page writes a new
// TypWizualizacji and the first state would be lost. PokazKreatorWizualizacji reads it after the
// wizard has closed.
void TF_WizardWizualizacji::FormShow()
{
    BrakWizualizacji = Warstwa && Warstwa->GetFormaWizualizacji()->TypWizualizacji == 0;
    TGF_Wizard::FormShow();
}

// ---------------------------------------------------------------- pages

TStronaKreatora* TF_WizardWizualizacji::StronaPola(const char* nazwa, const char* naglowek, const char* nazwaListy,
                                                   const char* etykieta, TListaObiektow*& lista,
                                                   const char* nazwaEdycji, const char* etykietaEdycji,
                                                   QLineEdit** edycja)
{
    // Creates a page with a labelled field list and, if edycja is given, a text edit below it. The
    // new controls are handed back through lista and edycja; the hooks are left for the caller to
    // set. The layout must stay a QFormLayout, because the coordinate and chart value pages cast
    // it to add one more row.
    TStronaKreatora* strona = DodajStrone(nazwa, Q(naglowek));
    QWidget* obszar = strona->Obszar();
    auto* uklad = new QFormLayout(obszar);
    lista = new TListaObiektow(obszar);
    lista->setObjectName(nazwaListy);
    uklad->addRow(Etykieta(etykieta, lista, obszar), lista);
    if (edycja) {
        *edycja = new QLineEdit(obszar);
        (*edycja)->setObjectName(nazwaEdycji);
        uklad->addRow(Etykieta(etykietaEdycji, *edycja, obszar), *edycja);
    }
    return strona;
}

TStronaKreatora* TF_WizardWizualizacji::StronaSerii(const char* nazwa, const char* naglowek, const char* przedrostek,
                                                    std::array<TWierszSerii, 8>& wiersze)
{
    // Serves both the pie and the bar charts; only the names and the row array differ. The hooks
    // and the slots below keep references to wiersze and its elements, so the array must live as
    // long as the page and must not be a local of the caller.
    TStronaKreatora* strona = DodajStrone(nazwa, Q(naglowek));
    QWidget* obszar = strona->Obszar();
    auto* siatka = new QGridLayout(obszar);
    const char* tytuly[] = {"Pole serii:", "Opis serii:", "Kolor serii:", "Aktywność:"};
    // The titles start in column 1, as column 0 holds the row labels.
    for (int c = 0; c < 4; ++c)
        siatka->addWidget(new QLabel(Q(tytuly[c]), obszar), 0, c + 1);
    const std::string p = przedrostek;
    // The pie controls' names drop the "C" the bar ones keep as "S".
    const std::string opis = p == "MW" ? "MWOpisSerii" : "MWSOpisSerii";
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i + 1);
        TWierszSerii& w = wiersze[size_t(i)];
        w.Pole = new TListaSerii(obszar);
        w.Pole->setObjectName(QString::fromStdString("cxComboBox_" + p + "PoleSerii" + n));
        // Wide enough for the longer field names.
        w.Pole->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        w.Pole->setMinimumContentsLength(kSzerokoscListySerii);
        w.Opis = new QLineEdit(obszar);
        w.Opis->setObjectName(QString::fromStdString("cxTextEdit_" + opis + n));
        w.Kolor = new TProbkaKoloru(obszar);
        w.Kolor->setObjectName(QString::fromStdString("mbColorPreview_" + p + "KolorSerii" + n));
        w.Kolor->UstawKolor(kKoloryWierszySerii[size_t(i)]);
        w.Aktywnosc = new QCheckBox(obszar);
        w.Aktywnosc->setObjectName(QString::fromStdString("cxCheckBox_" + p + "Aktywnosc" + n));
        siatka->addWidget(new QLabel(QString::fromStdString("Seria " + n + ":"), obszar), i + 1, 0);
        siatka->addWidget(w.Pole, i + 1, 1);
        siatka->addWidget(w.Opis, i + 1, 2);
        siatka->addWidget(w.Kolor, i + 1, 3);
        siatka->addWidget(w.Aktywnosc, i + 1, 4);
        // A chosen field names the series unless a description was typed.
        // The list closes before it takes the entry clicked in it: the
        // description is read once the choice is made.
        connect(w.Pole, &TListaSerii::Zamknieta, this, [&w] {
            // w.Opis is the timer's context object: if the edit is destroyed before the timer
            // fires, Qt drops the call and the reference w is not used.
            QTimer::singleShot(0, w.Opis, [&w] {
                if (w.Opis->text().isEmpty())
                    w.Opis->setText(w.Pole->currentText());
            });
        });
    }
    siatka->setRowStretch(9, 1);
    // Spare width is shared 3 to 2 between the field list and the description; the other columns
    // keep the width they need.
    siatka->setColumnStretch(1, 3);
    siatka->setColumnStretch(2, 2);
    strona->Wejscie = [this, &wiersze] { return SerieWejscie(wiersze); };
    strona->Wyjscie = [this, &wiersze] { SerieWyjscie(wiersze); };
    return strona;
}

TStronaKreatora* TF_WizardWizualizacji::StronaWartosciWykresu(const char* nazwa, const char* naglowek,
                                                              const char* nazwaListy, const char* nazwaSpinu,
                                                              TListaObiektow*& lista, QSpinBox*& procent)
{
    // Extends the plain field page with a chart size in percent and sets all three hooks itself,
    // so the pie and the bar page behave alike.
    TStronaKreatora* strona = StronaPola(nazwa, naglowek, nazwaListy, "Pole wartości:", lista);
    QWidget* obszar = strona->Obszar();
    procent = new QSpinBox(obszar);
    procent->setObjectName(nazwaSpinu);
    procent->setRange(10, 100);
    procent->setValue(10);
    procent->setSuffix(" %");
    static_cast<QFormLayout*>(obszar->layout())->addRow(Etykieta("Wielkość wykresu:", procent, obszar), procent);
    // The hooks run long after this call has returned, so they keep copies of the two pointers
    // rather than the reference parameters.
    TListaObiektow* l = lista;
    QSpinBox* s = procent;
    strona->Wejscie = [this, l, s] {
        // Only what the page accepts: a field of other texts would be
        // refused only once chosen.
        WypelnijPolaWarstwyGdy(l, Warstwa,
                               [this](const TPoleZrodlaDanychCollectionItem& pole) { return PoleLiczbowe(pole.GetNazwa()); });
        TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
        UstawPoleListy(l, f->PoleWartosci);
        s->setValue(f->ProcentWielkosciWykresu);
        return true;
    };
    // The value field sizes the charts and may stay empty: every chart is
    // then drawn at the chart size. A field that holds no numbers would
    // size none, so it is refused.
    strona->Sprawdz = [this, l] { return SprawdzPoleWartosci(l, false); };
    // The spin box cuts what it is given to 10 to 100. A stored 5 is therefore shown as 10: left
    // at 10 the form keeps its 5, changed to 20 it gets 20. A stored 150 shows as 100 and is kept
    // in the same way.
    strona->Wyjscie = [this, l, s] {
        TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
        f->PoleWartosci = PobierzPoleListy(l);
        // A stored size outside the spin's range stays as it was unless
        // the user changed it.
        if (!(f->ProcentWielkosciWykresu < s->minimum() && s->value() == s->minimum()) &&
            !(f->ProcentWielkosciWykresu > s->maximum() && s->value() == s->maximum()))
            f->ProcentWielkosciWykresu = s->value();
    };
    return strona;
}

// Only creates pages and their hooks; which page follows which is set in UstawTrasy, so this has
// to run first.
void TF_WizardWizualizacji::ZbudujStrony()
{
    powitanie_ = DodajStrone("JvWWP_Powitanie", Q("Witaj w kreatorze wyboru wizualizacji warstwy"));

    rodzaj_ = DodajStrone("JvWWP_WyborTypuWizalizacji", Q("Wybór typu wizualizacji mapy"));
    {
        // The order of the options is part of the logic: their indexes are compared with the kw
        // constants and must also match the table kolejnosc in RodzajWejscie. A new kind has to be
        // added in the same position in each place.
        rodzajWizualizacji_ = new TGrupaOpcji(
            Q("Typ wizualizacji"), {Q("Punktowa"), Q("Mapa tematyczna"), Q("Wykres słupkowy"), Q("Wykres kołowy")},
            rodzaj_->Obszar());
        rodzajWizualizacji_->setObjectName("RodzajWizualizacji");
        const char* nazwy[] = {"cxRB_Punktowa", "cxRB_MapaTematyczna", "cxRB_WykresSlupkowy", "cxRB_WykresKolowy"};
        for (int i = 0; i < 4; ++i)
            rodzajWizualizacji_->Opcja(i)->setObjectName(nazwy[i]);
        auto* uklad = new QVBoxLayout(rodzaj_->Obszar());
        uklad->addWidget(rodzajWizualizacji_);
        uklad->addStretch(1);
        rodzaj_->Wejscie = [this] { return RodzajWejscie(); };
        rodzaj_->Wyjscie = [this] { RodzajWyjscie(); };
    }

    mpWspolrzedne_ = StronaPola("JvWWP_MP_Wspolrzedne", "Mapa punktowa - wybór pól współrzędnych",
                                "cxComboBox_PoleWspX", "Pole wspołrzędnnej  X:", wspX_);
    {
        QWidget* obszar = mpWspolrzedne_->Obszar();
        wspY_ = new TListaObiektow(obszar);
        wspY_->setObjectName("cxComboBox_PoleWspY");
        static_cast<QFormLayout*>(obszar->layout())->addRow(Etykieta("Pole wspołrzędnnej  Y:", wspY_, obszar), wspY_);
        // The lists are filled before the stored fields are selected, as a field can be selected
        // only among entries that are there.
        mpWspolrzedne_->Wejscie = [this] {
            WypelnijPolaWarstwy(wspX_, Warstwa);
            WypelnijPolaWarstwy(wspY_, Warstwa);
            const TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
            UstawPoleListy(wspX_, f->PoleWspolrzednejX);
            UstawPoleListy(wspY_, f->PoleWspolrzednejY);
            return true;
        };
        mpWspolrzedne_->Wyjscie = [this] {
            TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
            f->PoleWspolrzednejX = PobierzPoleListy(wspX_);
            f->PoleWspolrzednejY = PobierzPoleListy(wspY_);
        };
        // X is checked first, and Y only when X passes, so the user deals with one list at a time.
        // Both coordinates are required, unlike the value field of the next page.
        mpWspolrzedne_->Sprawdz = [this] {
            return SprawdzPoleListy("Pole wspołrzędnnej  X", wspX_) && SprawdzPoleListy("Pole wspołrzędnnej  Y", wspY_);
        };
    }

    mpWartosc_ = StronaPola("JvWWP_MP_PoleWartosci", "Mapa punktowa - wybór pola wartości", "cxComboBox_PoleWartosc",
                            "Pole wartości:", mpPoleWartosci_);
    // RodzajWyjscie clears PoleWartosci when the point map is chosen, so after passing the kind
    // page this list starts without a selection; coming back from the description page shows the
    // field chosen here.
    mpWartosc_->Wejscie = [this] {
        WypelnijPolaWarstwy(mpPoleWartosci_, Warstwa);
        UstawPoleListy(mpPoleWartosci_, Warstwa->GetFormaWizualizacji()->PoleWartosci);
        return true;
    };
    mpWartosc_->Wyjscie = [this] { Warstwa->GetFormaWizualizacji()->PoleWartosci = PobierzPoleListy(mpPoleWartosci_); };
    mpWartosc_->Sprawdz = [this] { return SprawdzPoleWartosci(mpPoleWartosci_, false); };

    mpOpis_ = StronaPola("JvWWP_MP_PoleOpisu", "Mapa punktowa - wybór pola opisu", "cxComboBox_PoleOpisu",
                         "Pole opisu punktu:", mpPoleOpisu_, "cxTextEdit_TytulMapyPunktowej",
                         "Tytuł mapy punktowej:", &mpTytul_);

    // The thematic pages are added at this point, after those of the point map and before those of
    // the charts, and UstawTrasy needs them all to exist.
    tematyczne_->Zbuduj();

    mwcSerie_ = StronaSerii("JvWWP_MWC_Serie", "Wykresy kołowe  – opracowanie serii wykresów", "MW", wierszeMWC_);
    mwcWartosc_ = StronaWartosciWykresu("JvWWP_MWC_PolaWartosci", "Wykresy kołowe  – wybór pola wartości",
                                        "cxComboBox_MWPoleWartosci", "cxSpinEdit_MWCProcentowaWielkoscWykresu",
                                        mwcPoleWartosci_, mwcProcent_);
    mwcOpis_ = StronaPola("JvWWP_MWC_PolaOpisu", "Wykresy kołowe  – wybór pola opisu", "cxComboBox_MWPoleOpisu",
                          "Pole opisu obiektu:", mwcPoleOpisu_, "cxTextEdit_TytulMapyWykresyKolowe",
                          "Tytuł mapy wykresy:", &mwcTytul_);
    mwsSerie_ = StronaSerii("JvWWP_MWS_Serie", "Wykresy słupkowe  – opracowanie serii wykresów", "MWS", wierszeMWS_);
    mwsWartosc_ = StronaWartosciWykresu("JvWWP_MWS_PolaWartosci", "Wykresy słupkowe  – wybór pola wartości",
                                        "cxComboBox_MWSPoleWartosci", "cxSpinEdit_MWSProcentowaWielkoscWykresu",
                                        mwsPoleWartosci_, mwsProcent_);
    mwsOpis_ = StronaPola("JvWWP_MWS_PolaOpisu", "Wykresy słupkowe  – wybór pola opisu", "cxComboBox_MWSPoleOpisu",
                          "Pole opisu obiektu:", mwsPoleOpisu_, "cxTextEdit_TytulMapyWykresySlupkowe",
                          "Tytuł mapy wykresy:", &mwsTytul_);

    // The description pages of the point map and the charts.
    for (auto [strona, lista, tytul] :
         {std::tuple{mpOpis_, mpPoleOpisu_, mpTytul_}, std::tuple{mwcOpis_, mwcPoleOpisu_, mwcTytul_},
          std::tuple{mwsOpis_, mwsPoleOpisu_, mwsTytul_}}) {
        // Plain copies for the hooks: before C++20 a lambda cannot capture a structured binding.
        TListaObiektow* l = lista;
        QLineEdit* t = tytul;
        // The three kinds share PoleOpisu and TytulMapy in the form, so a title typed for one kind
        // is shown again when the user goes back and picks another.
        strona->Wejscie = [this, l, t] {
            WypelnijPolaWarstwy(l, Warstwa);
            const TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
            UstawPoleListy(l, f->GetPoleOpisu());
            t->setText(QString::fromStdString(f->TytulMapy));
            return true;
        };
        strona->Wyjscie = [this, l, t] {
            TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
            f->SetPoleOpisu(PobierzPoleListy(l));
            f->TytulMapy = t->text().toStdString();
        };
    }

    zakonczenie_ = DodajStrone("JvWWP_Zakonczenie", Q("Podsumowanie"));
    {
        malaMapa_ = new QCheckBox(Q("Wartwa widoczna na małej mapie"), zakonczenie_->Obszar());
        malaMapa_->setObjectName("cxCheckBox_WidocznaNaMalejMapie");
        auto* uklad = new QVBoxLayout(zakonczenie_->Obszar());
        uklad->addWidget(malaMapa_);
        uklad->addStretch(1);
        // Written at once on each change, so this page needs no exit hook. The check for null
        // covers a toggle that comes before the caller has set Warstwa. The setChecked at entry at
        // most writes back the value it has just read.
        connect(malaMapa_, &QCheckBox::toggled, this, [this](bool widoczna) {
            if (Warstwa)
                Warstwa->WidoczneNaMalejMapie = widoczna;
        });
        zakonczenie_->Przyciski = kPrzyciskiOstatniej;
        zakonczenie_->Wejscie = [this] {
            malaMapa_->setChecked(Warstwa->WidoczneNaMalejMapie);
            return true;
        };
        zakonczenie_->Koniec = [] { return true; };
    }
}

void TF_WizardWizualizacji::UstawTrasy()
{
    // Needs all the pages: the loops below copy the page pointers while this runs, and a page not
    // built yet would be a null pointer there. The hooks keep a reference to the thematic object,
    // which the wizard owns until its destructor.
    TStronyMapyTematycznej& t = *tematyczne_;
    // Asked each time the route is needed, so it follows the current choice. The return type is
    // written out because the page pointers and nullptr would give different deduced types.
    // Without a known kind there is no next page.
    rodzaj_->Nastepna = [this, &t]() -> TStronaKreatora* {
        switch (WybranyRodzaj()) {
        case kwPunktowa: return mpWspolrzedne_;
        case kwTematyczna: return t.JvWWP_MT_PoleWartosci();
        case kwSlupkowa: return mwsSerie_;
        case kwKolowa: return mwcSerie_;
        default: return nullptr;
        }
    };
    rodzaj_->Poprzednia = [this] { return powitanie_; };
    // The last pages of all the branches meet at the summary; the gradient and the range page are
    // alternatives of one branch.
    for (TStronaKreatora* koniec : {mpOpis_, mwcOpis_, mwsOpis_, t.JvWWP_MT_Kolory(), t.JvWWP_MT_KoloryPrzedzialy()})
        koniec->Nastepna = [this] { return zakonczenie_; };
    mpWspolrzedne_->Nastepna = [this] { return mpWartosc_; };
    mpWartosc_->Nastepna = [this] { return mpOpis_; };
    mwcSerie_->Nastepna = [this] { return mwcWartosc_; };
    mwcWartosc_->Nastepna = [this] { return mwcOpis_; };
    mwsSerie_->Nastepna = [this] { return mwsWartosc_; };
    mwsWartosc_->Nastepna = [this] { return mwsOpis_; };
    t.JvWWP_MT_PoleWartosci()->Nastepna = [&t] { return t.JvWWP_MT_PoleOpisu(); };
    // The check box of the value page picks one of two pages: the ranges when they are to be
    // defined, the plain colour gradient otherwise. The user passes through one of them, not both.
    t.JvWWP_MT_PoleOpisu()->Nastepna = [&t] {
        return t.cxCheckBox_DefiniowaniePrzedzialow()->isChecked() ? t.JvWWP_MT_KoloryPrzedzialy()
                                                                   : t.JvWWP_MT_Kolory();
    };

    for (TStronaKreatora* pierwsza : {t.JvWWP_MT_PoleWartosci(), mwcSerie_, mwsSerie_, mpWspolrzedne_})
        pierwsza->Poprzednia = [this] { return rodzaj_; };
    mpWartosc_->Poprzednia = [this] { return mpWspolrzedne_; };
    mpOpis_->Poprzednia = [this] { return mpWartosc_; };
    mwcWartosc_->Poprzednia = [this] { return mwcSerie_; };
    mwcOpis_->Poprzednia = [this] { return mwcWartosc_; };
    mwsWartosc_->Poprzednia = [this] { return mwsSerie_; };
    mwsOpis_->Poprzednia = [this] { return mwsWartosc_; };
    t.JvWWP_MT_PoleOpisu()->Poprzednia = [&t] { return t.JvWWP_MT_PoleWartosci(); };
    t.JvWWP_MT_Kolory()->Poprzednia = [&t] { return t.JvWWP_MT_PoleOpisu(); };
    // Goes back to the description page, not to the gradient, since the gradient page was not
    // visited on this route.
    t.JvWWP_MT_KoloryPrzedzialy()->Poprzednia = [&t] { return t.JvWWP_MT_PoleOpisu(); };
    // Must mirror the way forward, or going back would open a page the user has not seen. The
    // thematic case reads the form while the way forward reads the check box; both agree because
    // WartoscWyjscie stores the box when the value page is left.
    zakonczenie_->Poprzednia = [this, &t]() -> TStronaKreatora* {
        switch (WybranyRodzaj()) {
        case kwPunktowa: return mpOpis_;
        case kwTematyczna:
            return Warstwa->GetFormaWizualizacji()->UzywajPrzedzialowMapyTematycznej ? t.JvWWP_MT_KoloryPrzedzialy()
                                                                                     : t.JvWWP_MT_Kolory();
        case kwSlupkowa: return mwsOpis_;
        case kwKolowa: return mwcOpis_;
        default: return nullptr;
        }
    };
}

int TF_WizardWizualizacji::WybranyRodzaj() const { return rodzajWizualizacji_->ItemIndex(); }

// ---------------------------------------------------------------- kind page

bool TF_WizardWizualizacji::RodzajWejscie()
{
    const TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
    // Position i here is option i of the group, the same order as the kw constants.
    const t_TypWizualizacjiWarstwy kolejnosc[] = {twPunktowa, twTematyczna, twWykresSlupkowy, twWykresCiastkowy};
    // The loop does not stop at the first match, so the last kind found wins. This matters because
    // RodzajWyjscie keeps the point bit beside another kind: a layer with points and a bar chart
    // opens on the bar chart.
    for (int i = 0; i < 4; ++i)
        if (f->Ma(kolejnosc[i]))
            rodzajWizualizacji_->UstawItemIndex(i);
    // The copy's kernel layer holds no file of its own yet: the layer's
    // tells what its shapes are.
    const bool punkty = ObslugujePunkty(Warstwa) || ObslugujePunkty(WarstwaDanych);
    rodzajWizualizacji_->Opcja(kwPunktowa)->setEnabled(punkty);
    // A disabled option must not stay selected, so a layer without points falls back to the
    // thematic map.
    if (!punkty && WybranyRodzaj() == kwPunktowa)
        rodzajWizualizacji_->UstawItemIndex(kwTematyczna);
    return true;
}

void TF_WizardWizualizacji::RodzajWyjscie()
{
    TFormaWizualizacji* f = Warstwa->GetFormaWizualizacji();
    switch (WybranyRodzaj()) {
    case kwPunktowa:
        // The point map replaces the whole set of kinds, so no chart or thematic map remains
        // beside it.
        f->TypWizualizacji = Bit(twPunktowa);
        f->PoleWartosci.clear();
        return;
    case kwTematyczna:
    case kwSlupkowa:
    case kwKolowa: {
        const t_TypWizualizacjiWarstwy wybrany =
            WybranyRodzaj() == kwTematyczna ? twTematyczna
                                            : (WybranyRodzaj() == kwSlupkowa ? twWykresSlupkowy : twWykresCiastkowy);
        // The thematic map and the two charts exclude one another, but other bits stay. From
        // points with a bar chart, choosing the pie chart gives points with a pie chart.
        f->TypWizualizacji &= ~(Bit(twTematyczna) | Bit(twWykresSlupkowy) | Bit(twWykresCiastkowy));
        f->TypWizualizacji |= Bit(wybrany);
        return;
    }
    default: return;
    }
}

// ---------------------------------------------------------------- chart pages

bool TF_WizardWizualizacji::SerieWejscie(std::array<TWierszSerii, 8>& wiersze)
{
    // Loads the rows from the stored series, but only if there are exactly eight, one for each
    // row, which is how SerieWyjscie writes them. With another count the rows start without
    // descriptions and with the activity boxes checked.
    const TSerieCollection* serie = Warstwa->GetFormaWizualizacji()->GetSerie();
    const bool osiem = serie->Count() == 8;
    // Fields of a layer without its data cannot be judged: all are offered.
    const bool bezDanych = WarstwaDanych && WarstwaDanych->OdczytOdrzucony();
    // Remembers that series exist which the rows do not show. With 3 stored series it is true, and
    // SerieWyjscie then keeps them if the user chooses no field; with 0 or 8 it is false.
    serieNiepokazane_ = !osiem && serie->Count() > 0;
    for (int i = 0; i < 8; ++i) {
        TWierszSerii& w = wiersze[size_t(i)];
        // Series are numbers: text fields are not offered, except the one a
        // stored series names, which stays as it was.
        const std::string zapisane = osiem ? serie->PobierzSerie(i)->PoleWartosci : std::string();
        WypelnijPolaWarstwyGdy(w.Pole, Warstwa, [&](const TPoleZrodlaDanychCollectionItem& pole) {
            return bezDanych || PoleLiczbowe(pole.GetNazwa()) || (!zapisane.empty() && pole.GetNazwa() == zapisane);
        });
        // Comes after the filling, since the width is taken from the entries of this row's list.
        DopasujSzerokoscRozwiniecia(w.Pole);
        if (osiem) {
            const TSerieCollectionItem* s = serie->PobierzSerie(i);
            UstawPoleListy(w.Pole, s->PoleWartosci);
            w.Opis->setText(QString::fromStdString(s->Opis));
            w.Aktywnosc->setChecked(s->Widoczna);
        } else {
            w.Opis->clear();
            w.Aktywnosc->setChecked(true);
        }
    }
    return true;
}

// Has three outcomes. With a field chosen in any row, all the rows replace the stored series. With
// none chosen, series that could not be shown stay as they are, and series that were shown are
// removed.
void TF_WizardWizualizacji::SerieWyjscie(std::array<TWierszSerii, 8>& wiersze)
{
    TSerieCollection* serie = Warstwa->GetFormaWizualizacji()->GetSerie();
    bool ktorakolwiek = false;
    for (const TWierszSerii& w : wiersze)
        ktorakolwiek = ktorakolwiek || !w.Pole->currentText().isEmpty();
    if (!ktorakolwiek && serieNiepokazane_)
        return;
    serie->Clear();
    if (!ktorakolwiek)
        return;
    // Rows without a field are written too, so the count is eight again and each series returns to
    // its own row at the next entry: fields in rows 1 and 3 do not move to 1 and 2.
    for (const TWierszSerii& w : wiersze) {
        TSerieCollectionItem* s = serie->DodajSerie();
        s->PoleWartosci = PobierzPoleListy(w.Pole);
        s->Opis = w.Opis->text().toStdString();
        s->Widoczna = w.Aktywnosc->isChecked();
    }
}

bool TF_WizardWizualizacji::PoleLiczbowe(const std::string& nazwa) const
{
    // The layer itself is preferred to the working copy; the copy is asked only when no
    // WarstwaDanych was given. A missing layer, source or field ends in false.
    const TWarstwaCollectionItem* dane = WarstwaDanych ? WarstwaDanych : Warstwa;
    TZrodloDanych* zrodlo = dane ? dane->GetZrodloDanych() : nullptr;
    TPoleZrodlaDanychCollectionItem* pole = zrodlo ? zrodlo->GetPola()->ZnajdzPole(nazwa) : nullptr;
    if (!pole)
        return false;
    // The declared type settles it for number fields, without computing anything from the values.
    if (pole->GetTypGIS() == gisFieldTypeNumber || pole->GetTypGIS() == gisFieldTypeFloat)
        return true;
    // Fields of other types are judged by their contents: they count as numeric if a minimum and a
    // maximum can be found and are in order. The comparison is also false for NaN. An exception
    // from the computation means not numeric here and must not escape, since this runs while the
    // lists are being filled.
    try {
        return pole->WyznaczMinMax() && pole->PobierzMinimum() <= pole->PobierzMaksimum();
    } catch (const std::exception&) {
        return false;
    }
}

// Decides whether a value page may be left with the chosen field. The thematic map passes wymagane
// as true because its ranges need values; the point map and the charts pass false and may go on
// with no field.
bool TF_WizardWizualizacji::SprawdzPoleWartosci(TListaObiektow* lista, bool wymagane)
{
    const std::string nazwa = PobierzPoleListy(lista);
    if (nazwa.empty())
        return !wymagane || SprawdzPoleListy("Pole wartości", lista);
    // Without the layer's data its values cannot be judged: the user hears
    // why, and the choice stands until the reload after the wizard reads
    // the file again and checks it there.
    if (const TWarstwaCollectionItem* dane = WarstwaDanych; dane && dane->OdczytOdrzucony()) {
        PokazInformacje("Nie można sprawdzić, czy pole \"" + lista->currentText().toStdString() +
                        "\" zawiera same liczby.\n" + dane->KomunikatOdmowyOdczytu());
        return true;
    }
    if (PoleLiczbowe(nazwa))
        return true;
    PokazBlad("Pole \"" + lista->currentText().toStdString() +
              "\" nie zawiera samych liczb, więc nie może być polem wartości.\nProszę wybrać pole o wartościach "
              "liczbowych.");
    // The focus goes back to the list, so the user can choose another field at once.
    lista->setFocus();
    return false;
}

// ---------------------------------------------------------------- the caller

bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa, const TWyslijKomunikat& wyslij,
                              const TOknoWizualizacji& okno)
{
    // The hooks write their settings to this copy, so cancelling the wizard leaves the layer's own
    // settings as they were.
    std::unique_ptr<TWarstwaCollectionItem> kopia = KopiaRoboczaWarstwy(warstwa);
    // Fields computed at every read hold values of the old visualisation's
    // objects: they are computed again after the reload.
    std::vector<std::string> przeliczane;
    // Gathered before the wizard runs and kept as names, not pointers, because the reload may
    // replace the field objects.
    if (const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych())
        for (int i = 0; i < zrodlo->GetPola()->Count(); ++i)
            if (const auto* pole =
                    dynamic_cast<const TPoleWyznaczaneCollectionItem*>(zrodlo->GetPola()->PobierzPole(i));
                pole && pole->Przeliczaj)
                przeliczane.push_back(pole->GetNazwa());

    bool brakWizualizacji = false;
    // Without a window function, or with any result but mrOk, nothing is copied back, nothing is
    // reloaded and no message is sent. The copy is released by its unique_ptr.
    if (!okno || okno(*kopia, warstwa, brakWizualizacji) != mrOk)
        return false;

    TZmianaKursora kursor;
    // The reload would drop edits not saved yet: the user decides first.
    warstwa.ZapiszZmianyPoPytaniu();
    // The new properties have to be in the layer before Przeladuj, so that the reload works with
    // them; the fields are computed after it for the reason given above.
    KopiujWlasciwosci(kopia.get(), &warstwa);
    kopia.reset();
    warstwa.Przeladuj();
    for (const std::string& nazwa : przeliczane)
        warstwa.WyznaczPole(nazwa);
    // Asked for anew, since the pointer obtained before the reload may no longer be valid.
    const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    // Applies only to a layer that had no visualisation when the wizard opened. It must also have
    // points or come from a source other than tzMapa; otherwise its colour is left alone.
    if (brakWizualizacji && (ObslugujePunkty(&warstwa) || (zrodlo && zrodlo->GetTypZrodlaDanych() != tzMapa)))
        warstwa.GetKsztalty()->SetKolor(255);
    // Sent last, when the layer is reloaded and its fields computed, so receivers find the
    // finished state. An empty wyslij is allowed and means no message.
    if (wyslij)
        wyslij(TOdbiorcyKomunikatu{okWszyscy}, kkDokumentZmieniony);
    return true;
}

bool PokazKreatorWizualizacji(TWarstwaCollectionItem& warstwa, const TWyslijKomunikat& wyslij, QWidget* rodzic,
                              const std::function<int(TF_WizardWizualizacji&)>& pokaz)
{
    // Supplies the real wizard as the window of the overload above. If pokaz is given it takes the
    // place of exec(), and its result decides in the same way whether the changes are kept.
    return PokazKreatorWizualizacji(
        warstwa, wyslij, [&](TWarstwaCollectionItem& kopia, TWarstwaCollectionItem& dane, bool& brakWizualizacji) {
            TF_WizardWizualizacji kreator(rodzic);
            // Both layers are set before the wizard is shown, as FormShow and the entry hooks read
            // them.
            kreator.Warstwa = &kopia;
            kreator.WarstwaDanych = &dane;
            const int wynik = pokaz ? pokaz(kreator) : kreator.exec();
            // Copied out here because the wizard is destroyed when this function returns.
            brakWizualizacji = kreator.BrakWizualizacji;
            return wynik;
        });
}
