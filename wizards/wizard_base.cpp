/*
 * Runs a wizard window as a stack of pages whose behaviour comes from optional callbacks set on
 * each page. A button press checks the active page, picks a target by the page's own route or by
 * its neighbour in strony_, then runs the exit callback, switches pages and runs the entry
 * callback. kierunek_ holds the direction of the current move, or kiBlad once a move has failed.
 * The page callbacks run inside Bezpiecznie, so an exception stops the step instead of leaving the
 * button's slot.
 */
#include "wizards/wizard_base.h"

#include "model/base/file_routines.h"
#include "model/base/ui_services.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

// Answers false when no file is chosen, and the stored folder then stays as it was.
bool WybierzPlikKreatora(const std::string& kluczFolderu, const std::string& filtr, const std::string& nazwaPliku,
                         std::string& plik)
{
    TDialogOtwarciaPliku dialog;
    dialog.Filtr = filtr;
    dialog.NazwaPliku = nazwaPliku;
    dialog.Folder = FolderStartowyDialogu(OdczytajUstawienie(kluczFolderu));
    if (!WybierzPlikDoOtwarcia(dialog, plik))
        return false;
    // Only the folder is kept, so /dane/mapy/a.shp stores /dane/mapy as the next starting point.
    ZapiszUstawienie(kluczFolderu, std::filesystem::path(plik).parent_path().string());
    return true;
}

TStronaKreatora::TStronaKreatora(const QString& nazwa, const QString& naglowek, QWidget* parent)
    : QWidget(parent), instrukcja_(new QLabel(this)), obszar_(new QWidget(this))
{
    setObjectName(nazwa);
    instrukcja_->setObjectName("Instrukcja");
    instrukcja_->setTextFormat(Qt::RichText);
    instrukcja_->setWordWrap(true);
    // The label reads rich text, so the heading is escaped first; a "<" in it would otherwise be
    // taken as markup.
    instrukcja_->setText("<b>" + naglowek.toHtmlEscaped() + "</b>");
    obszar_->setObjectName("Obszar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(instrukcja_);
    layout->addSpacing(8);
    layout->addWidget(obszar_, 1);
}

TGF_Wizard::TGF_Wizard(QWidget* parent) : TGF_Form(parent), stos_(new QStackedWidget(this))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    stos_->setObjectName("Strony");
    auto* linia = new QFrame(this);
    linia->setFrameShape(QFrame::HLine);
    linia->setFrameShadow(QFrame::Sunken);

    const auto przycisk = [this](const char* nazwa, const char* tekst) {
        auto* b = new QPushButton(QString::fromUtf8(tekst), this);
        b->setObjectName(nazwa);
        // Qt lets a focused auto-default button take Enter; with that off, the default set in
        // UstawPrzyciski decides.
        b->setAutoDefault(false);
        return b;
    };
    wstecz_ = przycisk("PrzyciskWstecz", "< &Wstecz");
    dalej_ = przycisk("PrzyciskDalej", "&Dalej >");
    koniec_ = przycisk("PrzyciskKoniec", "&Koniec");
    anuluj_ = przycisk("PrzyciskAnuluj", "Anuluj");
    connect(wstecz_, &QPushButton::clicked, this, &TGF_Wizard::Wstecz);
    connect(dalej_, &QPushButton::clicked, this, &TGF_Wizard::Dalej);
    connect(koniec_, &QPushButton::clicked, this, &TGF_Wizard::Zakoncz);
    connect(anuluj_, &QPushButton::clicked, this, &TGF_Wizard::reject);

    auto* przyciski = new QHBoxLayout;
    przyciski->setContentsMargins(8, 8, 8, 8);
    przyciski->addStretch(1);
    for (QPushButton* b : {wstecz_, dalej_, koniec_, anuluj_})
        przyciski->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stos_, 1);
    layout->addWidget(linia);
    layout->addLayout(przyciski);
    resize(560, 420);
    UstawCentrowanie(true);
}

// The stack is the page's parent and so deletes it. The order of calls fixes the page indexes, and
// the buttons are refreshed because a new page can give the current one a successor.
TStronaKreatora* TGF_Wizard::DodajStrone(const char* nazwa, const QString& naglowek)
{
    auto* strona = new TStronaKreatora(QString::fromUtf8(nazwa), naglowek, stos_);
    stos_->addWidget(strona);
    strony_.push_back(strona);
    UstawPrzyciski();
    return strona;
}

// Answers -1 for null or for a page that was not added through DodajStrone.
int TGF_Wizard::IndeksStrony(const TStronaKreatora* strona) const
{
    const auto it = std::find(strony_.begin(), strony_.end(), strona);
    return it == strony_.end() ? -1 : static_cast<int>(it - strony_.begin());
}

TStronaKreatora* TGF_Wizard::AktywnaStrona() const { return qobject_cast<TStronaKreatora*>(stos_->currentWidget()); }

// Turns an exception into a message and false, so callers treat a throw just like a refusal.
bool TGF_Wizard::Bezpiecznie(const std::function<bool()>& praca)
{
    try {
        return praca();
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    } catch (...) {
        PokazBlad("Wystąpił nieznany błąd.");
    }
    return false;
}

void TGF_Wizard::Pokaz(TStronaKreatora* strona)
{
    stos_->setCurrentWidget(strona);
    UstawPrzyciski();
}

void TGF_Wizard::UstawPrzyciski()
{
    const TStronaKreatora* strona = AktywnaStrona();
    const unsigned przyciski = strona ? strona->Przyciski : 0;
    const int indeks = IndeksStrony(strona);
    wstecz_->setVisible(przyciski & pkWstecz);
    wstecz_->setEnabled(indeks > 0);
    dalej_->setVisible(przyciski & pkDalej);
    // A route of its own enables the button even on the last page. Without one, index 2 of 3 pages
    // gives 2 + 1 < 3, which is false, and the button is disabled.
    dalej_->setEnabled(strona && (strona->Nastepna || indeks + 1 < LiczbaStron()));
    koniec_->setVisible(przyciski & pkKoniec);
    anuluj_->setVisible(przyciski & pkAnuluj);
    // Enter goes on: to the next page, or finishes on the last one.
    dalej_->setDefault(przyciski & pkDalej);
    koniec_->setDefault(!(przyciski & pkDalej) && (przyciski & pkKoniec));
}

// Each showing starts again at the first page. Its entry callback may fail, but the page stays
// since there is none to return to.
void TGF_Wizard::FormShow()
{
    TGF_Form::FormShow();
    if (strony_.empty())
        return;
    kierunek_ = kiNaprzod;
    TStronaKreatora* pierwsza = strony_.front();
    Pokaz(pierwsza);
    if (pierwsza->Wejscie)
        Bezpiecznie(pierwsza->Wejscie);
}

// The exit callback runs while the old page is still active, the entry callback once the new one
// is shown. If entry fails the old page returns, but its own entry callback is not run again,
// although its exit callback has already run.
void TGF_Wizard::Przejdz(TStronaKreatora* cel, std::uint8_t kierunek)
{
    TStronaKreatora* strona = AktywnaStrona();
    if (!cel || !strona) {
        kierunek_ = kiBlad;
        return;
    }
    kierunek_ = kierunek;
    if (strona->Wyjscie && !Bezpiecznie([strona] {
            strona->Wyjscie();
            return true;
        })) {
        kierunek_ = kiBlad;
        return;
    }
    Pokaz(cel);
    if (cel->Wejscie && !Bezpiecznie(cel->Wejscie)) {
        kierunek_ = kiBlad;
        Pokaz(strona);
    }
}

void TGF_Wizard::Dalej()
{
    TStronaKreatora* strona = AktywnaStrona();
    if (!strona || !(strona->Przyciski & pkDalej) || !dalej_->isEnabled())
        return;
    const bool sprawdzona = Bezpiecznie([strona] {
        // Runs before the check, so Sprawdz sees whatever this handler has changed.
        if (strona->ZdarzenieDalej)
            strona->ZdarzenieDalej();
        return !strona->Sprawdz || strona->Sprawdz();
    });
    if (!sprawdzona) {
        kierunek_ = kiBlad;
        return;
    }
    Idz(strona->Nastepna, IndeksStrony(strona) + 1, kiNaprzod);
}

// Going back skips Sprawdz, and no history is kept: a page reached by a jump needs Poprzednia, or
// the neighbour before it is shown.
void TGF_Wizard::Wstecz()
{
    TStronaKreatora* strona = AktywnaStrona();
    if (!strona || !(strona->Przyciski & pkWstecz) || !wstecz_->isEnabled())
        return;
    Idz(strona->Poprzednia, IndeksStrony(strona) - 1, kiWstecz);
}

void TGF_Wizard::Idz(const std::function<TStronaKreatora*()>& trasa, int sasiad, std::uint8_t kierunek)
{
    kierunek_ = kierunek;
    TStronaKreatora* cel = nullptr;
    if (!Bezpiecznie([&] {
            // A route replaces the neighbour entirely, so a null answer from it cancels the move
            // rather than falling back to sasiad.
            cel = trasa ? trasa() : sasiad >= 0 && sasiad < LiczbaStron() ? Strona(sasiad) : nullptr;
            return cel != nullptr;
        })) {
        kierunek_ = kiBlad;
        return;
    }
    Przejdz(cel, kierunek);
}

// Finishing does not run the page's Wyjscie, so whatever must be stored from the last page belongs
// in Koniec. A false answer from Sprawdz or Koniec keeps the window open.
void TGF_Wizard::Zakoncz()
{
    TStronaKreatora* strona = AktywnaStrona();
    if (!strona || !(strona->Przyciski & pkKoniec) || !koniec_->isEnabled())
        return;
    const bool zamknij = Bezpiecznie([strona] {
        if (strona->Sprawdz && !strona->Sprawdz())
            return false;
        return !strona->Koniec || strona->Koniec();
    });
    if (zamknij)
        done(mrOk);
}

// Cancelling runs no page callback and undoes nothing the pages have already written.
void TGF_Wizard::reject() { done(mrCancel); }
