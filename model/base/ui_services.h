#pragma once
// The one seam through which the model talks to the user: modal message
// boxes, Yes/No questions, the screen cursor and whether printing is
// possible. The model never includes Qt Widgets; the shell registers its
// implementation once at start-up (SetUiServices). Without one (a headless
// run) boxes go to the program log when one is registered, else to standard
// error, and every question answers No, its default button, so no model code
// blocks or crashes for want of a user interface.
#include <string>

class TLog;

enum class TRodzajKomunikatu { Blad, Ostrzezenie, Informacja, Pytanie };
enum class TIkonaKomunikatu { Ostrzezenie, Informacja, Pytanie };
enum class TPrzyciskiKomunikatu { Ok, TakNie };
enum class TPrzyciskKomunikatu { Ok, Tak, Nie };

// A box as it is shown: everything the Qt implementation needs to configure
// its dialog and everything a test checks.
struct TKomunikat {
    TRodzajKomunikatu Rodzaj = TRodzajKomunikatu::Informacja;
    std::string Tytul;
    std::string Tekst;
    TIkonaKomunikatu Ikona = TIkonaKomunikatu::Informacja;
    TPrzyciskiKomunikatu Przyciski = TPrzyciskiKomunikatu::Ok;
    TPrzyciskKomunikatu PrzyciskDomyslny = TPrzyciskKomunikatu::Ok;

    bool operator==(const TKomunikat&) const = default;
};

// The box of each kind with the program's captions, icons and buttons; a
// question takes the caption given.
TKomunikat UtworzKomunikat(TRodzajKomunikatu rodzaj, const std::string& tekst, const std::string& tytulPytania = {});

// Screen cursors, numbered as the original's cursor constants.
enum TKursor : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeAll = -22,
    crHandPoint = -21,
    crHourGlass = -11,
    crSQLWait = -17,
    crNo = -18,
    crDrag = -12,
};

// A file-save dialog as the caller configures it.
struct TDialogZapisuPliku {
    std::string Tytul;
    // "Opis (*.ext)|*.ext" pairs joined by '|', as the original's filters.
    std::string Filtr;
    std::string DomyslneRozszerzenie; // without the dot
    std::string NazwaPliku;
    std::string Folder;
};

// A file-open dialog as the caller configures it: it offers existing files
// only.
struct TDialogOtwarciaPliku {
    std::string Tytul;
    // "Opis (*.ext)|*.ext" pairs joined by '|', as the original's filters.
    std::string Filtr;
    // The file chosen at first; empty for none.
    std::string NazwaPliku;
    std::string Folder;
};

class UiServices {
public:
    virtual ~UiServices() = default;
    // A modal box with an OK button.
    virtual void PokazKomunikat(const TKomunikat& komunikat) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool ZadajPytanie(const TKomunikat& komunikat) = 0;
    // The cursor now shown for the whole screen.
    virtual TKursor AktualnyKursor() = 0;
    // Shows `kursor` over the whole application until PrzywrocKursor.
    virtual void UstawKursor(TKursor kursor) = 0;
    // Undoes the matching UstawKursor; `zapamietany` is what
    // AktualnyKursor answered before it.
    virtual void PrzywrocKursor(TKursor zapamietany) = 0;
    // Whether the program can print (a printer or the PDF fall-back).
    virtual bool MoznaDrukowac() = 0;
    // A modal save dialog; false when cancelled, else the chosen file (the
    // default extension added when the name has none). Headless: cancelled.
    virtual bool WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik);
    // A modal open dialog; false when cancelled, else the chosen existing
    // file. Headless: cancelled.
    virtual bool WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik);
    // A modal folder chooser (folders only) starting at `folder`, with
    // `opis` as its status text; false when cancelled, else the chosen
    // existing folder. Headless: cancelled.
    virtual bool WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany);
    // Texts kept across runs under the program's settings key, addressed by
    // the program's paths ("\DialogOpenSave\DialogOtworzZapiszRaport");
    // empty when absent. Headless: nothing is kept.
    virtual std::string OdczytajUstawienie(const std::string& sciezka);
    virtual void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc);
    // Asked again and again while the program waits for a database: lets
    // the screen redraw (the user's other input waits) and answers whether
    // the user pressed Esc to stop waiting. Headless: never.
    virtual bool PrzerwanieZadane();
    // The progress window of a long computation that cannot be stopped:
    // started with the kind of its picture and the last position, moved
    // to positions, ended. Headless: nothing shows.
    virtual void RozpocznijPostep(int rodzaj, int maksimum);
    virtual void UstawPostep(int pozycja);
    virtual void ZakonczPostep();
};

// Registered by the shell at start-up and by tests; null unregisters.
void SetUiServices(UiServices* services);
UiServices* GetUiServices();
// The program log that headless boxes go to; null for standard error.
void SetUiLog(TLog* log);

// An entry in the program log (standard error without one), for what the
// user need not be asked about; never raises.
void ZapiszWLogu(const std::string& tekst);

// The message boxes of the program.
void PokazBlad(const std::string& tekst);
void PokazOstrzezenie(const std::string& tekst);
void PokazInformacje(const std::string& tekst);
bool ZadajPytanieZTytulem(const std::string& tekst, const std::string& tytul);
bool ZadajPytanie(const std::string& tekst);

// The registered interface's dialog and settings; headless when none.
bool WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik);
bool WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik);
bool WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany);
std::string OdczytajUstawienie(const std::string& sciezka);
void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc);
// The registered interface's answer; false when headless.
bool PrzerwanieZadane();

// The registered interface's progress window; nothing when headless.
void RozpocznijPostep(int rodzaj, int maksimum);
void UstawPostep(int pozycja);
void ZakonczPostep();

// Shows the progress window for its lifetime and ends it on every way out,
// an exception included.
class TPostep {
public:
    TPostep(int rodzaj, int maksimum) { RozpocznijPostep(rodzaj, maksimum); }
    ~TPostep() { ZakonczPostep(); }
    TPostep(const TPostep&) = delete;
    TPostep& operator=(const TPostep&) = delete;
};

// Stores the screen's cursor in `zapamietany` and shows `nowy`.
void ZmienKursor(TKursor& zapamietany, TKursor nowy);
void PrzywrocKursor(TKursor zapamietany);

// Shows a cursor (the hourglass by default) for its lifetime and restores
// the previous one on every way out, an exception included.
class TZmianaKursora {
public:
    explicit TZmianaKursora(TKursor nowy = crHourGlass) { ZmienKursor(zapamietany_, nowy); }
    ~TZmianaKursora() { PrzywrocKursor(zapamietany_); }
    TZmianaKursora(const TZmianaKursora&) = delete;
    TZmianaKursora& operator=(const TZmianaKursora&) = delete;

private:
    TKursor zapamietany_ = crDefault;
};
