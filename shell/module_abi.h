/* The interface between GEVRA and a plug-in module, in plain C11.
 *
 * A module is a shared library (".so") placed in the folder "Wtyczki" beside
 * the program. The program looks its exports up by name with dlsym; nothing
 * of C++ crosses the boundary. Build a module with hidden visibility and
 * export only the functions below, marked GEVRA_MODULE_EXPORT.
 *
 * EXPORTS
 *   int32_t WersjaABIModulu(void)                                  required
 *       Answer GEVRA_MODULE_ABI_VERSION as compiled. The program loads a
 *       module of its own major version whose minor version is not above
 *       its own.
 *   const char* InicjujModul(GevraHandle aplikacja,
 *                            const GevraHostInterface* interfejs)  required
 *       Answer the module's description: UTF-8 XML, null-terminated, at
 *       most 16 MiB. The module owns the text; the program copies it at once
 *       and never frees it. Null means the module does not start.
 *       Before the program first starts a module file (and again once
 *       the file changed, or the program ended during its start-up),
 *       InicjujModul is tried in a separate probe process, whose
 *       interface has GEVRA_HOST_PROBE set in Flags and where only WyslijKomunikat (does nothing), OknoGlowne
 *       and the three global parameter operations work (on a copy of the
 *       program's parameters that is thrown away). There the module only
 *       describes itself: with GEVRA_HOST_PROBE set, return the description
 *       and start nothing, so that the module's start-up (files, servers,
 *       threads) runs once, in the program. A module that crashes, hangs
 *       (10 s), throws or ends the process (exit, whatever its code) in the
 *       probe is skipped, the user is told, and the program goes on.
 *   void dxInitializeGDIPlus(void)                                 optional
 *       Called before InicjujModul, in the program only.
 *   void dxFinalizeGDIPlus(void)                                   optional
 *       Called just before the library is unloaded.
 *   void PrzetworzKomunikat(intptr_t komunikat, intptr_t wParam,
 *                           intptr_t lParam)                       optional
 *       Notifications, in the order the modules were loaded:
 *         1125 mouse released over the main map: wParam the buttons (1 left,
 *              2 right, 16 middle, +4 Shift, +8 Ctrl); lParam x in the low
 *              16 bits, y in the next 16 (each a signed 16-bit value)
 *         1126 the report tree's selected node changed (0, 0)
 *         1127 the main map's mode changed: wParam the old mode, lParam the
 *              new (0 select, 1 drag, 2 zoom, 3 edit, 4 zoom-ex, 5 user)
 *         1128 objects were selected on the main map (0, 0)
 *         1129 a report is about to close (0, 0)
 *         1130 a report was created or opened, or another became current
 *              after a close (0, 0)
 *         1131 the main map's shape editor changed (0, 0)
 *   void <command>(GevraHandle aplikacja, GevraHandle raport)      per command
 *       One per command of the description (its "Nazwa"); raport is the
 *       current report, 0 when none.
 *
 * The program cannot protect itself from a module that crashes or blocks
 * once loaded (in a command or a notification): it runs in the program.
 *
 * THE HOST INTERFACE
 *   Every operation answers a GevraStatus. C++ exceptions never cross the
 *   boundary: a failure inside the program answers GEVRA_FAILED, and its
 *   text is available through OstatniBlad until the next operation.
 *   Operations work on the GUI thread only; from another thread they do
 *   nothing and answer GEVRA_WRONG_THREAD. During InicjujModul only
 *   operations 1, 8 and 38 to 40 work; the others answer GEVRA_NOT_READY
 *   until the main window has been shown.
 *   The table is valid from the module's first InicjujModul until after its
 *   dxFinalizeGDIPlus. Newer versions only add operations at its end: check
 *   Size before calling an operation past the ones your version knows.
 *
 *   Handles are opaque 64-bit values naming the main window, the viewer, a
 *   report, a layer, a sub-layer or a kernel layer (a layer's map layer). A
 *   shape is a kernel layer handle and a uid. The program checks every
 *   handle against its live objects at each call; a stale or forged handle
 *   answers GEVRA_BAD_HANDLE.
 *
 *   Ownership: every text and array the module passes in is borrowed for
 *   the call only. Texts the program hands out are written into the
 *   module's buffer: the operation stores the size needed (with the
 *   terminating null) in *potrzebny and answers GEVRA_BUFFER_TOO_SMALL when
 *   the buffer is smaller (a null buffer with size 0 is a size query). Uid
 *   lists the program hands out are allocated by the program: the module
 *   frees them with ZwolnijPamiec, and an empty list is a null pointer with
 *   a count of 0.
 *
 *   Texts are UTF-8; a text that is not answers GEVRA_BAD_ARGUMENT. Boolean
 *   arguments are int32_t, 0 for false. Colours are 0x00BBGGRR.
 */
#ifndef GEVRA_MODULE_ABI_H
#define GEVRA_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GEVRA_MODULE_ABI_MAJOR 1
#define GEVRA_MODULE_ABI_MINOR 0
#define GEVRA_MODULE_ABI_VERSION ((int32_t)((GEVRA_MODULE_ABI_MAJOR << 16) | GEVRA_MODULE_ABI_MINOR))

#if defined(__GNUC__)
#define GEVRA_MODULE_EXPORT __attribute__((visibility("default")))
#else
#define GEVRA_MODULE_EXPORT
#endif

typedef uint64_t GevraHandle;

typedef struct GevraPoint {
    double X;
    double Y;
} GevraPoint;

/* What a GevraValue holds. */
enum {
    GEVRA_VALUE_NULL = 0,
    GEVRA_VALUE_INTEGER = 1, /* Integer */
    GEVRA_VALUE_DOUBLE = 2,  /* Double */
    GEVRA_VALUE_BOOLEAN = 3, /* Integer, 0 or 1 */
    GEVRA_VALUE_DATE = 4,    /* Double: days since 1899-12-30 */
    GEVRA_VALUE_TEXT = 5     /* Text: UTF-8, borrowed */
};

typedef struct GevraValue {
    int32_t Kind;
    int32_t Reserved;
    int64_t Integer;
    double Double;
    const char* Text;
} GevraValue;

typedef int32_t GevraStatus;
enum {
    GEVRA_OK = 0,
    GEVRA_NOT_FOUND = 1,         /* the named layer or object is not there: nothing done */
    GEVRA_REFUSED = 2,           /* the program declined (the three routes are taken) */
    GEVRA_NOT_READY = -1,        /* the main window is not shown yet */
    GEVRA_WRONG_THREAD = -2,     /* called from a thread other than the GUI thread */
    GEVRA_BAD_HANDLE = -3,       /* a handle that names no live object of its kind */
    GEVRA_BAD_ARGUMENT = -4,     /* a null pointer, a negative count, a text not UTF-8 */
    GEVRA_BUFFER_TOO_SMALL = -5, /* *potrzebny holds the size needed */
    GEVRA_FAILED = -6,           /* the program failed; OstatniBlad has the text */
    GEVRA_NOT_AVAILABLE = -7     /* this build of the program does not offer the operation */
};

/* Flags of the host interface. */
#define GEVRA_HOST_PROBE 1u

typedef struct GevraHostInterface GevraHostInterface;
struct GevraHostInterface {
    uint32_t Version; /* the program's GEVRA_MODULE_ABI_VERSION */
    uint32_t Size;    /* sizeof the table the program filled */
    uint32_t Flags;   /* GEVRA_HOST_PROBE while the probe runs InicjujModul */
    uint32_t Reserved;

    /* The text of the last failure of this thread's calls, into the buffer. */
    GevraStatus (*OstatniBlad)(char* bufor, int32_t rozmiar, int32_t* potrzebny);
    /* Frees a list the program handed out; null does nothing. */
    void (*ZwolnijPamiec)(void* pamiec);

    /* 1 */ GevraStatus (*WyslijKomunikat)(uint8_t flagi, uint8_t kod);
    /* 2 */ GevraStatus (*OdswiezAktualnaWarstwe)(void);
    /* 3 */ GevraStatus (*OdswiezWarstwe)(const char* nazwaWarstwy, int32_t odbudujPodWarstwy);
    /* 4: 0 when there is none */
    GevraStatus (*AktualnaWarstwa)(GevraHandle* warstwa);
    /* 5: 0 when there is none */
    GevraStatus (*AktualnaPodWarstwa)(GevraHandle* podWarstwa);
    /* 6: a copy of the map selection; free *uidy with ZwolnijPamiec */
    GevraStatus (*ZaznaczoneObiekty)(int32_t** uidy, int32_t* liczba);
    /* 7: the rows selected in the data window; free *uidy with ZwolnijPamiec.
     * GEVRA_NOT_FOUND, with no list, when the data window is not showing. */
    GevraStatus (*ZaznaczoneWOknieDanych)(int32_t** uidy, int32_t* liczba);
    /* 8 */ GevraStatus (*OknoGlowne)(GevraHandle* okno);
    /* 9 */
    GevraStatus (*ZaznaczWgWartosci)(const char* nazwaWarstwy, const char* nazwaPola, const GevraValue* wartosc);
    /* 10 */
    GevraStatus (*ZaznaczWgListyWartosci)(const char* nazwaWarstwy, const char* nazwaPola, const char* const* wartosci,
                                          int32_t liczba);
    /* 11: GEVRA_REFUSED when three routes are shown already */
    GevraStatus (*DodajTrase)(const GevraPoint* przystanki, int32_t liczbaPrzystankow, const GevraPoint* droga,
                              int32_t liczbaPunktowDrogi, int32_t autoKolor, uint32_t kolor);
    /* 12 */ GevraStatus (*UsunTrasy)(void);
    /* 13 */
    GevraStatus (*DodajTraseZOpisem)(const GevraPoint* przystanki, int32_t liczbaPrzystankow, const GevraPoint* droga,
                                     int32_t liczbaPunktowDrogi, uint32_t kolor, const char* opis, int32_t wartosc);
    /* 14 */ GevraStatus (*PokazLegendeTras)(int32_t pokaz);
    /* 15 */ GevraStatus (*UsunTrasyZOpisem)(void);
    /* 16 */
    GevraStatus (*DodajLinie)(GevraPoint poczatek, GevraPoint koniec, uint32_t kolorPoczatku, uint32_t kolorKonca,
                              int32_t grubosc, int32_t strzalki, const char* opis);
    /* 17 */ GevraStatus (*UsunLinie)(void);
    /* 18: uid -1 starts inserting a polygon */
    GevraStatus (*EdytujObiekt)(GevraHandle warstwa, int32_t uid, int32_t obiektyWieloczesciowe, int32_t przyciaganie,
                                uint8_t rodzajPrzyciagania, int32_t pokazSledzenie,
                                int32_t edycjaAtrybutowPoWstawieniu);
    /* 19 */ GevraStatus (*ZakonczEdycje)(GevraHandle warstwa);
    /* 20 */ GevraStatus (*UstawAktualnaWarstwe)(GevraHandle warstwa);
    /* 21: *uid is -1 unless a polygon was added */
    GevraStatus (*DodajObiektWKT)(GevraHandle warstwa, const char* wkt, int32_t* uid);
    /* 22: warstwy are kernel layer handles, bottom first */
    GevraStatus (*EksportujWarstwyDoObrazu)(const char* nazwaPliku, int32_t szerokosc, int32_t wysokosc,
                                            GevraHandle wzor, const GevraHandle* warstwy, int32_t liczbaWarstw,
                                            int32_t uid);
    /* 23: free *uidy with ZwolnijPamiec */
    GevraStatus (*ObiektyZawarte)(int32_t uid, GevraHandle warstwaObiektu, GevraHandle warstwaSzukana, int32_t** uidy,
                                  int32_t* liczba);
    /* 24: the sites are uidy (null: every labelled shape within the clip
     * shape), the clip shape is ksztaltWarstwa/ksztaltUid (0 for none); *wynik
     * is 1 when regions were made. When nazwy is given, the target's labels
     * come back as *liczbaNazw null-terminated texts one after another in
     * one block; free *nazwy with ZwolnijPamiec. */
    GevraStatus (*WyznaczPoligonyVoronoi)(GevraHandle warstwa, const int32_t* uidy, int32_t liczbaUidow,
                                          const char* poleEtykiety, GevraHandle ksztaltWarstwa, int32_t ksztaltUid,
                                          GevraHandle warstwaDocelowa, const char* poleEtykietyDocelowe,
                                          int32_t wyczyscWarstweDocelowa, char** nazwy, int32_t* liczbaNazw,
                                          int32_t* wynik);
    /* 25 */ GevraStatus (*PrzeliczPolaWyznaczane)(const char* nazwaWarstwy);
    /* 26 */ GevraStatus (*UsunObiektyWarstwy)(const char* nazwaWarstwy);
    /* 27 */ GevraStatus (*ZapiszWarstwe)(const char* nazwaWarstwy);
    /* 28 */ GevraStatus (*WysrodkujMape)(GevraPoint punkt);
    /* 29: the print window with the gallery's template of that group and
     * index, modally; GEVRA_FAILED for a template that is not there */
    GevraStatus (*Drukuj)(int32_t rodzaj, int32_t indeks);
    /* 30 */ GevraStatus (*Cofnij)(void);
    /* 31 */ GevraStatus (*Przywroc)(void);
    /* 32 */ GevraStatus (*UsunEdytowanyObiekt)(GevraHandle warstwa);
    /* 33 */ GevraStatus (*UsunNakladanie)(GevraHandle warstwa, int32_t uid);
    /* 34 */
    GevraStatus (*UstawGrupowanie)(GevraHandle warstwa, int32_t przebuduj, const char* polaGrupujace,
                                   const char* polaOpisuGrup);
    /* 35 */ GevraStatus (*UsunWszystkieNakladki)(void);
    /* 36: *ok is 1 when the editor was closed with OK */
    GevraStatus (*EdytujAtrybuty)(GevraHandle warstwa, int32_t uid, int32_t* ok);
    /* 37: the layer's objects fitted to the pattern layer's: a pattern
     * object overlapping one by less than half of its own area is cut off
     * it, any other overlapping one is added to it (the result a new object
     * that takes the fields pole1 and pole2, "" for none, of the old); a
     * changed object keeps its largest part. GEVRA_NOT_FOUND, with nothing
     * changed, when the layer has no field of a name given. */
    GevraStatus (*DopasujDoWarstwy)(GevraHandle warstwa, GevraHandle warstwaWzorcowa, const char* pole1,
                                    const char* pole2);
    /* 38 */ GevraStatus (*UstawParametrGlobalny)(const char* nazwa, const char* wartosc);
    /* 39: the value into the buffer; an absent parameter reads as "" */
    GevraStatus (*PobierzParametrGlobalny)(const char* nazwa, char* bufor, int32_t rozmiar, int32_t* potrzebny);
    /* 40 */ GevraStatus (*UsunParametrGlobalny)(const char* nazwa);
    /* 41 */
    GevraStatus (*OdswiezWarstwyZrodla)(int32_t odbudujPodWarstwy, const char* const* teksty, int32_t liczba);

    /* What a module reached through the objects themselves before. */
    /* The layer's main kernel layer. */
    GevraStatus (*WarstwaGIS)(GevraHandle warstwa, GevraHandle* warstwaGIS);
    /* The main map's viewer. */
    GevraStatus (*OknoMapy)(GevraHandle* przegladarka);
};

/* The exports, as the program calls them. */
typedef int32_t (*GevraWersjaABIModulu)(void);
typedef const char* (*GevraInicjujModul)(GevraHandle aplikacja, const GevraHostInterface* interfejs);
typedef void (*GevraHakGDIPlus)(void);
typedef void (*GevraPrzetworzKomunikat)(intptr_t komunikat, intptr_t wParam, intptr_t lParam);
typedef void (*GevraPolecenie)(GevraHandle aplikacja, GevraHandle raport);

#ifdef __cplusplus
}
#endif

#endif
