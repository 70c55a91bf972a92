/*
 * Routes everything the model wants to show or ask to the registered interface, or to a fallback
 * when there is none. The free functions test one shared pointer on every call, so registering or
 * clearing an interface takes effect at once. Message boxes are first built as a TKomunikat, then
 * either shown or written to the log or standard error. Dialogs and settings fall back to false or
 * empty text, progress calls to nothing, and the cursor to a remembered value.
 */
#include "model/base/ui_services.h"

#include "model/base/log.h"

#include <cstdio>
#include <exception>

namespace {

// Neither pointer is owned: nothing here deletes the objects, so they must stay alive until
// replaced or cleared with null.
UiServices* g_services = nullptr;
TLog* g_log = nullptr;
// The cursor of a headless run: nothing shows it, but callers that save and
// restore it see the values they set.
TKursor g_headlessCursor = crDefault;

const char* NazwaRodzaju(TRodzajKomunikatu rodzaj)
{
    switch (rodzaj) {
    case TRodzajKomunikatu::Blad: return "Błąd";
    case TRodzajKomunikatu::Ostrzezenie: return "Ostrzeżenie";
    case TRodzajKomunikatu::Informacja: return "Informacja";
    case TRodzajKomunikatu::Pytanie: break;
    }
    // Reached for a question, and also for a value outside the enumeration, so there is always a
    // text to print.
    return "Pytanie";
}

// A headless box: the log when there is one, else standard error. Writing
// must not fail the operation that merely wanted to tell the user something.
void ZapiszBezInterfejsu(const TKomunikat& k)
{
    const std::string entry = k.Tytul + ": " + k.Tekst;
    // The log receives the entry with its CRs as they are. If writing raises, control falls
    // through to standard error and the message is still put out.
    if (g_log) {
        try {
            g_log->Write(entry);
            return;
        } catch (const std::exception&) {
        }
    }
    // The boxes' texts break lines at a CR, as on Windows; on a terminal a
    // lone CR would write each line over the one before, and a file would
    // show the sentences run together.
    std::string lines;
    lines.reserve(entry.size());
    for (size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] != '\r') {
            lines += entry[i];
            continue;
        }
        // CR and CR LF both become one LF: "a\rb\r\nc" prints as three lines.
        lines += '\n';
        if (i + 1 < entry.size() && entry[i + 1] == '\n')
            ++i;
    }
    std::fprintf(stderr, "[%s] %s\n", NazwaRodzaju(k.Rodzaj), lines.c_str());
}

} // namespace

TKomunikat UtworzKomunikat(TRodzajKomunikatu rodzaj, const std::string& tekst, const std::string& tytulPytania)
{
    // The first three kinds keep the structure's default of a single OK button; the question alone
    // replaces the buttons.
    TKomunikat k;
    k.Rodzaj = rodzaj;
    k.Tekst = tekst;
    switch (rodzaj) {
    case TRodzajKomunikatu::Blad:
        k.Tytul = "Błąd";
        k.Ikona = TIkonaKomunikatu::Ostrzezenie;
        break;
    case TRodzajKomunikatu::Ostrzezenie:
        k.Tytul = "Ostrzeżenie";
        k.Ikona = TIkonaKomunikatu::Informacja;
        break;
    case TRodzajKomunikatu::Informacja:
        k.Tytul = "Informacja";
        k.Ikona = TIkonaKomunikatu::Informacja;
        break;
    case TRodzajKomunikatu::Pytanie:
        k.Tytul = tytulPytania;
        k.Ikona = TIkonaKomunikatu::Pytanie;
        k.Przyciski = TPrzyciskiKomunikatu::TakNie;
        // No is the default, which agrees with the answer given when there is no interface to ask.
        k.PrzyciskDomyslny = TPrzyciskKomunikatu::Nie;
        break;
    }
    return k;
}

void SetUiServices(UiServices* services) { g_services = services; }

UiServices* GetUiServices() { return g_services; }

void SetUiLog(TLog* log) { g_log = log; }

// Unlike the message boxes, this goes to the log even when an interface is registered, and the
// text gets no caption and no change of line ends.
void ZapiszWLogu(const std::string& tekst)
{
    if (g_log) {
        try {
            g_log->Write(tekst);
            return;
        } catch (const std::exception&) {
        }
    }
    std::fprintf(stderr, "%s\n", tekst.c_str());
}

namespace {

void Pokaz(TRodzajKomunikatu rodzaj, const std::string& tekst)
{
    // The box is built before the choice of output, so the interface and the fallback receive the
    // same caption and text.
    const TKomunikat k = UtworzKomunikat(rodzaj, tekst);
    if (g_services)
        g_services->PokazKomunikat(k);
    else
        ZapiszBezInterfejsu(k);
}

} // namespace

void PokazBlad(const std::string& tekst) { Pokaz(TRodzajKomunikatu::Blad, tekst); }

void PokazOstrzezenie(const std::string& tekst) { Pokaz(TRodzajKomunikatu::Ostrzezenie, tekst); }

void PokazInformacje(const std::string& tekst) { Pokaz(TRodzajKomunikatu::Informacja, tekst); }

bool ZadajPytanieZTytulem(const std::string& tekst, const std::string& tytul)
{
    const TKomunikat k = UtworzKomunikat(TRodzajKomunikatu::Pytanie, tekst, tytul);
    if (g_services)
        return g_services->ZadajPytanie(k);
    // The question is still written out, so the log shows what was answered No.
    ZapiszBezInterfejsu(k);
    return false;
}

bool ZadajPytanie(const std::string& tekst) { return ZadajPytanieZTytulem(tekst, "Pytanie ?"); }

void ZmienKursor(TKursor& zapamietany, TKursor nowy)
{
    if (g_services) {
        // The old cursor must be read before the new one is set; otherwise the restore would bring
        // back the new one. Nested changes work because each caller holds its own saved value:
        // default, then hourglass, then arrow unwinds to hourglass and then default.
        zapamietany = g_services->AktualnyKursor();
        g_services->UstawKursor(nowy);
    } else {
        zapamietany = g_headlessCursor;
        g_headlessCursor = nowy;
    }
}

void PrzywrocKursor(TKursor zapamietany)
{
    if (g_services)
        g_services->PrzywrocKursor(zapamietany);
    else
        g_headlessCursor = zapamietany;
}

// These defaults let an implementation leave out dialogs, settings, interruption and progress: it
// then behaves for them as if no interface were registered. The output parameters are left
// untouched.
bool UiServices::WybierzPlikDoZapisu(const TDialogZapisuPliku&, std::string&) { return false; }

bool UiServices::WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku&, std::string&) { return false; }

bool UiServices::WybierzFolder(const std::string&, const std::string&, std::string&) { return false; }

std::string UiServices::OdczytajUstawienie(const std::string&) { return {}; }

void UiServices::ZapiszUstawienie(const std::string&, const std::string&) {}

bool UiServices::PrzerwanieZadane() { return false; }

// Without an interface nobody can ask to stop, so a waiting loop that polls this gets false each
// time.
bool PrzerwanieZadane() { return g_services && g_services->PrzerwanieZadane(); }

void UiServices::RozpocznijPostep(int, int) {}
void UiServices::UstawPostep(int) {}
void UiServices::ZakonczPostep() {}

// TPostep calls this in its constructor and ZakonczPostep in its destructor, which keeps start and
// end paired.
void RozpocznijPostep(int rodzaj, int maksimum)
{
    if (g_services)
        g_services->RozpocznijPostep(rodzaj, maksimum);
}

void UstawPostep(int pozycja)
{
    if (g_services)
        g_services->UstawPostep(pozycja);
}

void ZakonczPostep()
{
    if (g_services)
        g_services->ZakonczPostep();
}

bool WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik)
{
    // With no interface the call ends at the null test and `plik` keeps the caller's value, so the
    // result must be checked before the name is used.
    return g_services && g_services->WybierzPlikDoZapisu(dialog, plik);
}

bool WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik)
{
    return g_services && g_services->WybierzPlikDoOtwarcia(dialog, plik);
}

bool WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany)
{
    return g_services && g_services->WybierzFolder(opis, folder, wybrany);
}

std::string OdczytajUstawienie(const std::string& sciezka)
{
    // Empty text stands both for a setting that is absent and for having no interface; callers
    // cannot tell them apart.
    return g_services ? g_services->OdczytajUstawienie(sciezka) : std::string();
}

void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc)
{
    if (g_services)
        g_services->ZapiszUstawienie(sciezka, wartosc);
}
