// A plug-in module in C++ for the host's tests. In the variant WYJATEK its
// InicjujModul throws; otherwise its one command runs the host-interface
// case named by the global parameter "TestPrzypadek" and writes what it saw
// into the global parameter "TestWynik".
#include "shell/module_abi.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Null until InicjujModul stores the host's function table here. Parametr, Wynik and Testuj all
// call through it, so they need a completed start. Only the pointer is kept, so the table must
// stay alive while commands run.
const GevraHostInterface* host = nullptr;
// Statuses gathered during the start, kept until a later Testuj call with the case "inicjowanie"
// can publish them.
std::string wynikInicjowania;

// With WYJATEK defined, InicjujModul throws instead of returning this text, hence maybe_unused.
// The function named in it has to match the exported Testuj.
[[maybe_unused]] const char kOpis[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><class classname=\"TOpisModulu\" name=\"TOpisModulu\">"
    "<properties><property name=\"Funkcje\" type=\"Object\"><class classname=\"TFunkcjeCollection\" "
    "name=\"Funkcje\"><customdata><class classname=\"TFunkcjaCollectionItem\" name=\"Item_1\"><properties>"
    "<property name=\"Nazwa\" type=\"String\">Testuj</property>"
    "<property name=\"Przycisk\" type=\"Object\"><class classname=\"TPrzycisk\" name=\"Przycisk\"><properties>"
    "<property name=\"Opis\" type=\"String\">Testuj</property>"
    "<property name=\"Zakladka\" type=\"String\">Test C++</property>"
    "<property name=\"Grupa\" type=\"String\">Interfejs</property>"
    "</properties></class></property></properties></class></customdata></class></property></properties></class>"
    "</root>";

// Asks twice: first for the size, then for the text. A failure in either call gives an empty
// string, which callers cannot tell from an empty value.
std::string Parametr(const char* nazwa)
{
    int32_t potrzebny = 0;
    // With no buffer, "too small" is the expected answer and the one that brings the size.
    if (host->PobierzParametrGlobalny(nazwa, nullptr, 0, &potrzebny) != GEVRA_BUFFER_TOO_SMALL)
        return {};
    std::string bufor(static_cast<size_t>(potrzebny), '\0');
    if (host->PobierzParametrGlobalny(nazwa, bufor.data(), potrzebny, &potrzebny) != GEVRA_OK)
        return {};
    // The size includes the terminating zero: "raport" needs 7 bytes and is cut back to 6
    // characters.
    bufor.resize(static_cast<size_t>(potrzebny - 1));
    return bufor;
}

void Wynik(const std::string& tekst) { host->UstawParametrGlobalny("TestWynik", tekst.c_str()); }

std::string S(GevraStatus s) { return std::to_string(s); }

} // namespace

extern "C" {

GEVRA_MODULE_EXPORT int32_t WersjaABIModulu(void) { return GEVRA_MODULE_ABI_VERSION; }

GEVRA_MODULE_EXPORT const char* InicjujModul(GevraHandle, const GevraHostInterface* interfejs)
{
#ifdef WYJATEK
    (void)interfejs;
    throw std::runtime_error("moduł nie chce wystartować");
#else
    host = interfejs;
    // What works while the module starts, and what does not yet.
    GevraHandle okno = 0;
    GevraHandle warstwa = 1;
    wynikInicjowania = S(host->OknoGlowne(&okno)) + " " + S(host->AktualnaWarstwa(&warstwa)) + " " +
                       S(host->WyslijKomunikat(1, 0)) + " " + S(host->UstawParametrGlobalny("ZModulu", "tak"));
    // The text has static storage, so the pointer stays valid after the return.
    return kOpis;
#endif
}

// Runs one case per call. An unknown or empty case name matches no branch and leaves "TestWynik"
// untouched.
GEVRA_MODULE_EXPORT void Testuj(GevraHandle, GevraHandle raport)
{
    const std::string przypadek = Parametr("TestPrzypadek");
    if (przypadek == "inicjowanie") {
        Wynik(wynikInicjowania);
    } else if (przypadek == "raport") {
        Wynik(raport ? "jest" : "brak");
    } else if (przypadek == "trasy") {
        const GevraPoint przystanki[] = {{0, 0}, {1, 1}};
        const GevraPoint droga[] = {{0, 0}, {0.5, 0.2}, {1, 1}};
        std::string w;
        // The result holds seven statuses: four adds in a row, the removal, an add after it, and
        // an add with null stops but a count of 2.
        for (int i = 0; i < 4; ++i)
            w += S(host->DodajTrase(przystanki, 2, droga, 3, 1, 0)) + " ";
        w += S(host->UsunTrasy()) + " ";
        w += S(host->DodajTrase(przystanki, 2, droga, 3, 1, 0)) + " ";
        w += S(host->DodajTrase(nullptr, 2, droga, 3, 1, 0));
        Wynik(w);
    } else if (przypadek == "wkt") {
        GevraHandle warstwa = 0;
        std::string w = S(host->AktualnaWarstwa(&warstwa));
        int32_t uid = 0;
        w += " " + S(host->DodajObiektWKT(warstwa, Parametr("TestWKT").c_str(), &uid));
        w += " " + std::to_string(uid);
        Wynik(w);
    } else if (przypadek == "uchwyty") {
        int32_t uid = 0;
        // This handle is a literal, not one obtained from the host.
        std::string w = S(host->DodajObiektWKT(0x0300000000001234ull, "POLYGON((0 0,1 0,1 1,0 0))", &uid));
        w += " " + S(host->UstawAktualnaWarstwe(0));
        // The bytes FF FE are not valid UTF-8.
        w += " " + S(host->OdswiezWarstwe("\xff\xfe", 0));
        Wynik(w);
    } else if (przypadek == "okno_danych") {
        // The status, then the uids.
        int32_t* uidy = nullptr;
        // Starting at -1 keeps the loop from reading uidy if the call leaves the count unset.
        int32_t liczba = -1;
        std::string w = S(host->ZaznaczoneWOknieDanych(&uidy, &liczba));
        for (int32_t k = 0; k < liczba; ++k)
            w += " " + std::to_string(uidy[k]);
        // The host allocated the array, so the host releases it, and only after the uids are read.
        host->ZwolnijPamiec(uidy);
        Wynik(w);
    } else if (przypadek == "drukuj") {
        // The gallery item named by "TestDruk" ("group index"), then the
        // status and whether the failure has its text.
        int32_t rodzaj = -1, indeks = -1;
        // "2 5" gives group 2, index 5; "2" alone leaves the index at -1, and an empty parameter
        // leaves both at -1.
        std::sscanf(Parametr("TestDruk").c_str(), "%d %d", &rodzaj, &indeks);
        const GevraStatus s = host->Drukuj(rodzaj, indeks);
        int32_t potrzebny = 0;
        host->OstatniBlad(nullptr, 0, &potrzebny);
        // The size counts the terminating zero, so more than 1 means a non-empty text.
        Wynik(S(s) + " " + std::to_string(potrzebny > 1));
    } else if (przypadek == "blad") {
        // Room for one character and the terminating zero, so a needed size above 2 shows that the
        // message did not fit.
        char maly[2];
        int32_t potrzebny = 0;
        GevraHandle warstwa = 0;
        host->AktualnaWarstwa(&warstwa);
        int32_t uid = 0;
        // Malformed on purpose: words in place of coordinates and unclosed brackets. The uid
        // starts at 0, so the result shows whether the call changed it.
        const GevraStatus s = host->DodajObiektWKT(warstwa, "POLYGON((to nie liczby", &uid);
        const GevraStatus m = host->OstatniBlad(maly, 2, &potrzebny);
        Wynik(S(s) + " " + std::to_string(uid) + " " + S(m) + " " + std::to_string(potrzebny > 2));
    }
}

} // extern "C"
