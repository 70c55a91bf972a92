#pragma once
// The base of the program's step-by-step windows: a stack of pages under
// the buttons "< &Wstecz", "&Dalej >", "&Koniec" and "Anuluj".
//
// Every wizard moves between its pages the same way:
//   forward: the page's own next-button event, its checks (the first that
//     fails has shown its message; the page stays), its route, the exit
//     handler of the page left, the enter handler of the page reached;
//   back: the page's back route (its neighbour in page order without one),
//     the exit handler, the enter handler;
// so a page writes its controls into the model when it is left, whichever
// way, and fills them from the model when it is reached, whichever way.
// The direction of the last change (Kierunek) is there for the handlers.
// A handler that raises is caught at the page boundary: its message is
// shown and the page that was left stays the current one.
#include "ui_base/base_forms.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

// The buttons a page shows.
enum TPrzyciskKreatora : unsigned { pkWstecz = 1, pkDalej = 2, pkKoniec = 4, pkAnuluj = 8 };
inline constexpr unsigned kPrzyciskiStrony = pkWstecz | pkDalej | pkAnuluj;
inline constexpr unsigned kPrzyciskiOstatniej = pkWstecz | pkKoniec | pkAnuluj;

// The direction of the last page change.
enum TKierunekKreatora : std::uint8_t { kiBlad = 0, kiNaprzod = 1, kiWstecz = 2 };

class TStronaKreatora : public QWidget {
    Q_OBJECT
public:
    // `naglowek` is the instruction shown at the page's top.
    TStronaKreatora(const QString& nazwa, const QString& naglowek, QWidget* parent = nullptr);

    QLabel* Instrukcja() const { return instrukcja_; }
    // Where the page's own controls go; it has no layout yet.
    QWidget* Obszar() const { return obszar_; }

    unsigned Przyciski = kPrzyciskiStrony;
    // Fills the controls; false when the page cannot be shown (the handler
    // has said why): the page that was left stays.
    std::function<bool()> Wejscie;
    // Writes the controls into the model.
    std::function<void()> Wyjscie;
    // The page's own event of the next button, before its checks.
    std::function<void()> ZdarzenieDalej;
    // The checks in order; false after the first failure has shown its
    // message.
    std::function<bool()> Sprawdz;
    // The page reached by "&Dalej >" and by "< &Wstecz"; the neighbour in
    // page order when unset.
    std::function<TStronaKreatora*()> Nastepna;
    std::function<TStronaKreatora*()> Poprzednia;
    // "&Koniec": true closes the window with OK.
    std::function<bool()> Koniec;

private:
    QLabel* instrukcja_;
    QWidget* obszar_;
};

// An open dialog of a wizard page: it starts in the folder kept under the
// settings path (the program's folder when none is kept or it is gone),
// offers `nazwaPliku` first, and keeps the chosen file's folder under the
// same path. False when cancelled.
bool WybierzPlikKreatora(const std::string& kluczFolderu, const std::string& filtr, const std::string& nazwaPliku,
                         std::string& plik);

class TGF_Wizard : public TGF_Form {
    Q_OBJECT
public:
    explicit TGF_Wizard(QWidget* parent = nullptr);

    // A new page at the end of the page order.
    TStronaKreatora* DodajStrone(const char* nazwa, const QString& naglowek);
    int LiczbaStron() const { return static_cast<int>(strony_.size()); }
    TStronaKreatora* Strona(int indeks) const { return strony_.at(static_cast<size_t>(indeks)); }
    int IndeksStrony(const TStronaKreatora* strona) const;
    TStronaKreatora* AktywnaStrona() const;
    std::uint8_t Kierunek() const { return kierunek_; }

    QPushButton* PrzyciskWstecz() const { return wstecz_; }
    QPushButton* PrzyciskDalej() const { return dalej_; }
    QPushButton* PrzyciskKoniec() const { return koniec_; }
    QPushButton* PrzyciskAnuluj() const { return anuluj_; }

    // What the buttons do.
    void Dalej();
    void Wstecz();
    void Zakoncz();

public slots:
    void reject() override;

protected:
    // Showing makes the first page current, running its enter handler and
    // no exit handler.
    void FormShow() override;

private:
    // Exit of the current page, then enter of the target; a handler that
    // raises or refuses leaves the current page in place.
    void Przejdz(TStronaKreatora* cel, std::uint8_t kierunek);
    // The page of the route (the neighbour `sasiad` without one), then
    // Przejdz.
    void Idz(const std::function<TStronaKreatora*()>& trasa, int sasiad, std::uint8_t kierunek);
    void Pokaz(TStronaKreatora* strona);
    void UstawPrzyciski();
    // Runs a handler; false (after the message) when it raised.
    bool Bezpiecznie(const std::function<bool()>& praca);

    QStackedWidget* stos_;
    std::vector<TStronaKreatora*> strony_;
    QPushButton* wstecz_;
    QPushButton* dalej_;
    QPushButton* koniec_;
    QPushButton* anuluj_;
    std::uint8_t kierunek_ = kiNaprzod;
};
