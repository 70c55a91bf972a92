#pragma once
// The formula editor: a memo with the formula highlighter, the layer's
// fields to double-click into it, a ribbon of operators and functions, a
// check through the expression calculator, and ".cal" files. There is one
// window for the whole run (F_Formula), created on first need and freed
// with the application.
#include "model/base/string_list.h"
#include "ui_base/base_forms.h"

#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;
class QTableWidget;
class Ribbon;
class TKalkulatorWyrazen;
class TPoleZrodlaDanychCollectionItem;
class TSynHighlighterGEVRADynamic;
class TWarstwaCollectionItem;

// One insert button of the ribbon: where it stands, what it puts into the
// memo and its screen tip.
struct TPrzyciskWstawiania {
    const char* Zakladka;
    const char* Grupa;
    const char* Tytul;
    const char* Tekst;
    const char* NaglowekPodpowiedzi;
    const char* OpisPodpowiedzi;
};
const std::vector<TPrzyciskWstawiania>& PrzyciskiWstawiania();

// ".cal" files. Written in CP1250 when every character fits, else in UTF-8
// behind a byte-order mark, so no character of a field name is lost; every
// line ends with CR LF. Read as UTF-8 behind a byte-order mark or when the
// bytes are valid UTF-8, else as CP1250. False with the user's message in
// `blad` when the file cannot be read or written, or is not a text file.
bool ZapiszPlikFormuly(const std::string& plik, const std::vector<std::string>& linie, std::string& blad);
bool WczytajPlikFormuly(const std::string& plik, std::vector<std::string>& linie, std::string& blad);

class TF_Formula : public TGF_Dialog {
    Q_OBJECT
public:
    explicit TF_Formula(QWidget* parent = nullptr);
    ~TF_Formula() override;

    // In: the formula to edit; out after OK: the memo's lines.
    TStringList Formula;
    // Whose data source's fields are offered; set before every showing.
    TWarstwaCollectionItem* Warstwa = nullptr;
    // The field whose formula is edited: left out of the list and of the
    // variables. None for a ranking's formula.
    TPoleZrodlaDanychCollectionItem* Pole = nullptr;

    // Compiles and evaluates the memo's text without its comments in the
    // calculator's checking mode; true when that raised no error. Formula
    // then takes the memo's text, comments included.
    bool SprawdzFormule();
    // The lines without comments as one line, appended to Tekst.
    static void UsunKomentarze(const TStringList& Linie, std::string& Tekst);

    QPlainTextEdit* SynMemo1() const { return memo_; }
    QTableWidget* StringGrid() const { return lista_; }
    Ribbon* Wstazka() const { return wstazka_; }
    TSynHighlighterGEVRADynamic* Podswietlanie() const { return podswietlanie_; }
    QAction* A_Wczytaj() const { return aWczytaj_; }
    QAction* A_Zapisz() const { return aZapisz_; }
    QAction* A_Sprawdz() const { return aSprawdz_; }
    const std::string& OstatniPlik() const { return ostatniPlik_; }

    // What the buttons and the field list do.
    void Wczytaj();
    void Zapisz();
    void Sprawdz();
    void WstawTekst(const QString& tekst);
    void WybierzPole(int wiersz);

public slots:
    // OK closes only when the check passes.
    void done(int wynik) override;

protected:
    void FormShow() override;

private:
    void ZbudujWstazke();
    std::vector<std::string> LinieMemo() const;

    QPlainTextEdit* memo_;
    QTableWidget* lista_;
    Ribbon* wstazka_;
    TSynHighlighterGEVRADynamic* podswietlanie_;
    std::unique_ptr<TKalkulatorWyrazen> kalkulator_;
    QAction* aWczytaj_ = nullptr;
    QAction* aZapisz_ = nullptr;
    QAction* aSprawdz_ = nullptr;
    std::string ostatniPlik_;
};

// The editor window of the run, created on first need; freed when the
// application ends.
TF_Formula& F_Formula();

// Lets the wizards open F_Formula (wizards/formula_editor_link.h).
void ZarejestrujEdytorFormuly();
