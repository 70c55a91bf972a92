/* A plug-in module for the host's tests, built in several variants (the
 * macro WARIANT picks one). Each records what the program asked of it in
 * the file named by GEVRA_TEST_ZAPIS, one line per event. */
#include "shell/module_abi.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* The layout a C compiler gives the interface is the one the program
 * fills. */
_Static_assert(sizeof(GevraPoint) == 16, "GevraPoint");
/* Offsets are checked besides sizes because two swapped fields could leave the total unchanged. */
_Static_assert(sizeof(GevraValue) == 32 && offsetof(GevraValue, Text) == 24, "GevraValue");
/* The table opens with 16 bytes of header, and the function pointers follow, OstatniBlad taking
   the first slot. */
_Static_assert(offsetof(GevraHostInterface, OstatniBlad) == 16, "header of the table");
/* OstatniBlad shifts the numbering by one, so operation n sits in slot n + 1: operation 41 is at
   16 + 42 pointers, which is byte 352 with 8-byte pointers. */
_Static_assert(offsetof(GevraHostInterface, WyslijKomunikat) == 16 + 2 * sizeof(void*), "operation 1");
_Static_assert(offsetof(GevraHostInterface, OdswiezWarstwyZrodla) == 16 + 42 * sizeof(void*), "operation 41");
/* Adding an operation to the interface breaks this line until the 45 is raised, and inserting one
   in the middle also moves the offsets above. */
_Static_assert(sizeof(GevraHostInterface) == 16 + 45 * sizeof(void*), "size of the table");

/* The values must stay distinct, since each #if compares WARIANT with them. An undefined WARIANT
   counts as 0 there, matches none and gets the empty command list. */
#define W_DOBRY 1
#define W_ANALIZA 2
#define W_BEZ_INICJUJ 3
#define W_NIEROZWIAZANY 4
#define W_ZLA_WERSJA 5
#define W_NULL 6
#define W_AWARIA 7
#define W_ZAWIESZENIE 8
#define W_NIE_XML 9
#define W_ZLA_IKONA 10
#define W_BRAK_POLECENIA 11
#define W_DOMYSLNY 12
#define W_NIE_UTF8 13
#define W_POWTORZONE 14
#define W_WYJSCIE 15

#if WARIANT != W_BEZ_INICJUJ
/* Set by InicjujModul and read by PolecenieA, so initialisation has to come first. Only the
   pointer is kept, so the host's table must outlive the calls made through it. */
static const GevraHostInterface* interfejs;
#endif

/* Callers pad unused arguments with zeros, as fprintf ignores surplus ones; a format may use at
   most three %ld and nothing else. */
static void Zapisz(const char* format, long a, long b, long c)
{
    const char* plik = getenv("GEVRA_TEST_ZAPIS");
    if (!plik)
        return;
    /* Opening in append mode and closing after each event gets the line out of the stdio buffer
       before a variant aborts or hangs, and keeps earlier lines. */
    FILE* f = fopen(plik, "a");
    if (!f)
        return;
    fprintf(f, "%s ", NAZWA);
    fprintf(f, format, a, b, c);
    fputc('\n', f);
    fclose(f);
}

/* The pieces join at compile time, so every argument but n must be a string literal, already valid
   as XML text. The number is stringised: 1 gives Item_1. An empty dostepnosc leaves that property
   out. */
#define POLECENIE(n, nazwa, zakladka, grupa, dostepnosc)                                                               \
    "<class classname=\"TFunkcjaCollectionItem\" name=\"Item_" #n "\"><properties>"                                    \
    "<property name=\"Nazwa\" type=\"String\">" nazwa "</property>"                                                    \
    "<property name=\"Przycisk\" type=\"Object\"><class classname=\"TPrzycisk\" name=\"Przycisk\"><properties>"        \
    "<property name=\"Opis\" type=\"String\">" nazwa "</property>"                                                     \
    "<property name=\"TipNaglowek\" type=\"String\">Nagłówek</property>"                                             \
    "<property name=\"Zakladka\" type=\"String\">" zakladka "</property>"                                              \
    "<property name=\"Grupa\" type=\"String\">" grupa "</property>"                                                    \
    "</properties></class></property>" dostepnosc "</properties></class>"

/* A set is its bit mask: mode n is bit n. */
#define DOSTEPNOSC(zbior) "<property name=\"DostepnaDlaElementow\" type=\"Integer\">" zbior "</property>"

/* Commands are passed side by side with no comma between them; "" gives a description with an
   empty list. */
#define OPIS(polecenia)                                                                                                \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><class classname=\"TOpisModulu\" name=\"TOpisModulu\">"           \
    "<properties><property name=\"Nazwa\" type=\"String\">" NAZWA "</property>"                                        \
    "<property name=\"Funkcje\" type=\"Object\"><class classname=\"TFunkcjeCollection\" name=\"Funkcje\">"             \
    "<customdata>" polecenia "</customdata></class></property></properties></class></root>"

#if WARIANT == W_DOBRY
/* 38 is 2 + 4 + 32, so bits 1, 2 and 5; 68 is 4 + 64, so bits 2 and 6. Only zoWarstwa, bit 2, is
   in both sets. */
static const char opis[] = OPIS(POLECENIE(1, "PolecenieA", "Moduły testowe", "Grupa testowa",
                                          DOSTEPNOSC("38") /* zoRaport, zoWarstwa, zoObiektMapyBrak */)
                                    POLECENIE(2, "PolecenieB", "Moduły testowe", "Grupa testowa",
                                              DOSTEPNOSC("68") /* zoWarstwa, zoObiektMapyJeden */));
#elif WARIANT == W_ANALIZA
/* The tabs of the second and third commands differ only in the case of the first letter, while
   their group is the same. */
static const char opis[] = OPIS(POLECENIE(1, "PolecenieA", "Analiza", "Nowa grupa", "") POLECENIE(
    2, "PolecenieB", "Raport", "Wynik", "") POLECENIE(3, "PolecenieC", "raport", "Wynik", ""));
#elif WARIANT == W_NIE_XML
static const char opis[] = "to nie jest opis <class";
#elif WARIANT == W_ZLA_IKONA
/* The second command is written out by hand because POLECENIE has no place for an icon. The first
   is well formed, so the two can be told apart. */
static const char opis[] = OPIS(POLECENIE(
    1, "PolecenieA", "Zła ikona", "Grupa",
    "") "<class classname=\"TFunkcjaCollectionItem\" name=\"Item_2\"><properties>"
        "<property name=\"Nazwa\" type=\"String\">PolecenieB</property>"
        "<property name=\"Przycisk\" type=\"Object\"><class classname=\"TPrzycisk\" name=\"Przycisk\"><properties>"
        "<property name=\"Ikona32\" type=\"Object\"><class classname=\"TPicture\" name=\"Ikona32\">"
        "<customdata>QUJDREVGR0g=</customdata></class></property>"
        "<property name=\"Zakladka\" type=\"String\">Zła ikona</property>"
        "<property name=\"Grupa\" type=\"String\">Grupa</property>"
        "</properties></class></property></properties></class>");
#elif WARIANT == W_BRAK_POLECENIA
/* No variant exports a function of this name, so looking it up in the module fails. */
static const char opis[] = OPIS(POLECENIE(1, "BrakujacaFunkcja", "Brak", "Grupa", ""));
#elif WARIANT == W_DOMYSLNY
static const char opis[] = OPIS(POLECENIE(1, "PolecenieA", "Domyślny", "Grupa", ""));
#elif WARIANT == W_NIE_UTF8
/* The bytes FF and FE never occur in UTF-8. */
static const char opis[] = "<root>\xff\xfe</root>";
#elif WARIANT == W_POWTORZONE
/* Only the item numbers differ; both entries name the one exported PolecenieA. */
static const char opis[] =
    OPIS(POLECENIE(1, "PolecenieA", "Powtórzone", "Grupa", "") POLECENIE(2, "PolecenieA", "Powtórzone", "Grupa", ""));
#elif WARIANT != W_BEZ_INICJUJ
static const char opis[] = OPIS("");
#endif

GEVRA_MODULE_EXPORT int32_t WersjaABIModulu(void)
{
#if WARIANT == W_ZLA_WERSJA
    /* The major version sits above the low 16 bits, so a major of 1 would yield 2 << 16, or
       131072. */
    return (GEVRA_MODULE_ABI_MAJOR + 1) << 16;
#else
    return GEVRA_MODULE_ABI_VERSION;
#endif
}

#if WARIANT == W_NIEROZWIAZANY
/* Must stay undefined everywhere: the missing symbol shows up when the module is loaded or, with
   lazy binding, at the first call. */
extern void gevra_test_funkcja_ktorej_nie_ma(void);
GEVRA_MODULE_EXPORT void PolecenieA(GevraHandle aplikacja, GevraHandle raport)
{
    (void)aplikacja;
    (void)raport;
    gevra_test_funkcja_ktorej_nie_ma();
}
#endif

#if WARIANT != W_BEZ_INICJUJ
/* The pointer is stored and the event recorded before the variants diverge, so even those that
   never return leave their line. host must not be null, as its flags are read at once. */
GEVRA_MODULE_EXPORT const char* InicjujModul(GevraHandle aplikacja, const GevraHostInterface* host)
{
    (void)aplikacja;
    interfejs = host;
    Zapisz("inicjuj %ld", (long)(host->Flags & GEVRA_HOST_PROBE), 0, 0);
#if WARIANT == W_NULL
    (void)opis;
    return NULL;
#elif WARIANT == W_AWARIA
    /* Fails only under the probe flag; a call without it returns the description normally. */
    if (host->Flags & GEVRA_HOST_PROBE)
        abort();
    return opis;
#elif WARIANT == W_ZAWIESZENIE
    /* pause returns once a signal handler has run, hence the loop around it. */
    if (host->Flags & GEVRA_HOST_PROBE)
        for (;;)
            pause();
    return opis;
#elif WARIANT == W_WYJSCIE
    /* Ends whatever process starts it, with the code of success. */
    (void)opis;
    exit(0);
#else
    return opis;
#endif
}
#endif

/* This and the next two exports exist in every variant and don't touch interfejs, so they work
   before InicjujModul too. */
GEVRA_MODULE_EXPORT void dxInitializeGDIPlus(void) { Zapisz("start", 0, 0, 0); }

GEVRA_MODULE_EXPORT void dxFinalizeGDIPlus(void) { Zapisz("koniec", 0, 0, 0); }

GEVRA_MODULE_EXPORT void PrzetworzKomunikat(intptr_t komunikat, intptr_t wParam, intptr_t lParam)
{
    Zapisz("komunikat %ld %ld %ld", (long)komunikat, (long)wParam, (long)lParam);
}

#if WARIANT == W_DOBRY || WARIANT == W_ANALIZA || WARIANT == W_ZLA_IKONA || WARIANT == W_DOMYSLNY ||                   \
    WARIANT == W_POWTORZONE
GEVRA_MODULE_EXPORT void PolecenieA(GevraHandle aplikacja, GevraHandle raport)
{
    /* Starts at zero so that the comparison below has a defined value even if the call fails
       without writing a handle. */
    GevraHandle okno = 0;
    const GevraStatus s = interfejs->OknoGlowne(&okno);
    /* Records whether the main window handle equals aplikacja, whether a report was given, and the
       raw status; "1 1" means both held. */
    Zapisz("PolecenieA %ld %ld %ld", (long)(okno == aplikacja), (long)(raport != 0), (long)s);
}
#endif
#if WARIANT == W_DOBRY || WARIANT == W_ANALIZA || WARIANT == W_ZLA_IKONA
GEVRA_MODULE_EXPORT void PolecenieB(GevraHandle aplikacja, GevraHandle raport)
{
    (void)aplikacja;
    (void)raport;
    Zapisz("PolecenieB", 0, 0, 0);
}
#endif
#if WARIANT == W_ANALIZA
GEVRA_MODULE_EXPORT void PolecenieC(GevraHandle aplikacja, GevraHandle raport)
{
    (void)aplikacja;
    (void)raport;
    Zapisz("PolecenieC", 0, 0, 0);
}
#endif
