// gevra-module-probe: starts one plug-in module the way the program will,
// in a process of its own, so that the program can refuse a module that
// crashes, hangs, ends the process or throws while it starts. It opens the
// library, checks its interface version, calls InicjujModul against an
// inert host interface and checks the description text. The start-up hooks
// (dxInitializeGDIPlus, dxFinalizeGDIPlus) are left to the program, so that
// they run once. Only the answer kOdpowiedzProby on descriptor 3 followed by
// exit code 0 lets the module be loaded: a module that ends the process
// itself, whatever its exit code, is refused. Otherwise the cause is written
// to descriptor 3. The global parameters come on standard input.
#include "shell/module_abi.h"
#include "shell/module_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// 16 << 20 is 16777216 bytes. main measures up to one byte more, which tells a text of just this
// length from a longer one.
constexpr size_t kNajdluzszyOpis = 16u << 20;
// InicjujModul receives this value and OknoGlowne returns the same one, so the module sees one
// consistent handle. The probe never resolves it to an object.
constexpr GevraHandle kAplikacja = GevraHandle(1) << 56 | 1;

// Filled from standard input before the library is loaded, then read and changed by the host
// callbacks. It lives at namespace scope because those callbacks are plain function pointers and
// can capture nothing. Changes made by the module end with this process.
std::vector<std::pair<std::string, std::string>> parametry;

// The single way out of the probe, for the accepting answer with code 0 as well as for refusals.
// _exit runs no exit handlers or static destructors, so no such code of the module runs after the
// verdict.
[[noreturn]] void Odmow(int kod, const std::string& przyczyna)
{
    const ssize_t zapisane = write(3, przyczyna.data(), przyczyna.size());
    (void)zapisane;
    // _exit does not flush stdio buffers, so anything still held in them would be lost without
    // this call.
    std::fflush(nullptr);
    _exit(kod);
}

// The probe stays free of the program's libraries, so that it starts
// quickly: its own check of UTF-8 (well-formed sequences, no surrogates,
// nothing above U+10FFFF, no overlong forms).
bool IsValidUtf8(std::string_view s)
{
    // Each pass handles one sequence: the lead byte gives the count of continuation bytes, the
    // least code point allowed at that length and the first bits. For C5 BC, n is 1 and kod starts
    // at 5; the second byte makes it 5 << 6 | 0x3C = 0x17C, which passes the minimum of 0x80.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = 0;
        unsigned min = 0;
        unsigned kod = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80, kod = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800, kod = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, kod = c & 0x07;
        } else {
            // A continuation byte in the lead position (80 to BF) or a byte from F8 up.
            return false;
        }
        // The last continuation byte sits at i + n and must lie inside the text. A lone C5 at
        // index 4 of a 5-byte text gives 4 + 1 >= 5 and is refused before anything past the end is
        // read.
        if (i + static_cast<size_t>(n) >= s.size())
            return false;
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            kod = kod << 6 | (d & 0x3F);
        }
        // C0 AF decodes to 0x2F, below the minimum of 0x80, so it is overlong; ED A0 80 decodes to
        // the surrogate 0xD800; F4 90 80 80 decodes to 0x110000, above the last code point.
        if (kod < min || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF))
            return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

// A shared library starts with the ELF magic; anything else (a text, a
// Windows DLL) is no module whatever its name.
bool JestBiblioteka(const char* sciezka)
{
    // A file that cannot be opened gives the same answer as one of the wrong kind, so main reports
    // both with code 10.
    FILE* plik = std::fopen(sciezka, "rb");
    if (!plik)
        return false;
    char naglowek[4] = {};
    const size_t n = std::fread(naglowek, 1, sizeof naglowek, plik);
    std::fclose(plik);
    // A file shorter than four bytes fails on n. The literal is split because a hex escape takes
    // in every hex digit that follows, and E is one.
    return n == 4 && std::memcmp(naglowek,
                                 "\x7f"
                                 "ELF",
                                 4) == 0;
}

// The null test must come first: building a string_view from a null pointer is undefined. The
// parameter callbacks rely on this check before they pass a name to Znajdz.
bool TekstPoprawny(const char* tekst) { return tekst && IsValidUtf8(tekst); }

bool TakieSame(const std::string& a, const char* b)
{
    // Equal lengths keep b[i] inside the text in the loop below.
    if (a.size() != std::strlen(b))
        return false;
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char
    // for bytes above 0x7F.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The names of parameters compare without regard to case, as the
// program's list does; ASCII folding is close enough for a trial run.
std::vector<std::pair<std::string, std::string>>::iterator Znajdz(const char* nazwa)
{
    // Returns the first match in list order, or end() when the name is absent. An erase or an
    // insertion can invalidate the iterator, so callers use it at once.
    for (auto it = parametry.begin(); it != parametry.end(); ++it)
        if (TakieSame(it->first, nazwa))
            return it;
    return parametry.end();
}

// Host operations without parameters point straight here; those with parameters need a lambda of
// the matching signature. Output arguments are left untouched on this answer.
GevraStatus NieGotowe() { return GEVRA_NOT_READY; }

// Reports an empty last error, which needs one byte for its terminator. A null buffer with size 0
// asks for the length and gets GEVRA_BUFFER_TOO_SMALL; a buffer with size 0, a negative size, or a
// null buffer with a positive size is a bad argument.
GevraStatus OstatniBlad(char* bufor, int32_t rozmiar, int32_t* potrzebny)
{
    // Set before the checks, so the caller learns the length even when the call is turned down.
    if (potrzebny)
        *potrzebny = 1;
    if (rozmiar < 1)
        return bufor || rozmiar < 0 ? GEVRA_BAD_ARGUMENT : GEVRA_BUFFER_TOO_SMALL;
    if (!bufor)
        return GEVRA_BAD_ARGUMENT;
    *bufor = 0;
    return GEVRA_OK;
}

GevraHostInterface InterfejsProby()
{
    // Value initialisation leaves every member that is not assigned below at null or zero.
    GevraHostInterface i{};
    i.Version = GEVRA_MODULE_ABI_VERSION;
    i.Size = sizeof i;
    i.Flags = GEVRA_HOST_PROBE;
    i.OstatniBlad = OstatniBlad;
    // Nothing to release: the operations that would hand out arrays or texts all answer not ready
    // here.
    i.ZwolnijPamiec = [](void*) {};
    i.WyslijKomunikat = [](uint8_t, uint8_t) -> GevraStatus { return GEVRA_OK; };
    i.OknoGlowne = [](GevraHandle* okno) -> GevraStatus {
        if (!okno)
            return GEVRA_BAD_ARGUMENT;
        *okno = kAplikacja;
        return GEVRA_OK;
    };
    i.UstawParametrGlobalny = [](const char* nazwa, const char* wartosc) -> GevraStatus {
        if (!TekstPoprawny(nazwa) || !TekstPoprawny(wartosc))
            return GEVRA_BAD_ARGUMENT;
        // Both texts have been checked by now, which Znajdz needs because it takes the length of
        // the name.
        const auto it = Znajdz(nazwa);
        // An empty value removes the parameter, and removing one that does not exist still
        // succeeds. No callback therefore stores an empty value.
        if (!*wartosc) {
            if (it != parametry.end())
                parametry.erase(it);
        } else if (it != parametry.end()) {
            // The name keeps its first spelling: after "Skala", setting "SKALA" changes the value
            // and leaves the stored name as "Skala".
            it->second = wartosc;
        } else {
            parametry.emplace_back(nazwa, wartosc);
        }
        return GEVRA_OK;
    };
    i.PobierzParametrGlobalny = [](const char* nazwa, char* bufor, int32_t rozmiar, int32_t* potrzebny) -> GevraStatus {
        // A null buffer is allowed with size 0 alone, which is the way to ask for the length;
        // potrzebny is required in every call.
        if (!TekstPoprawny(nazwa) || !potrzebny || rozmiar < 0 || (rozmiar > 0 && !bufor))
            return GEVRA_BAD_ARGUMENT;
        const auto it = Znajdz(nazwa);
        // An unknown name reads as an empty text and not as an error, so the needed size is then
        // 1.
        const std::string wartosc = it == parametry.end() ? std::string() : it->second;
        *potrzebny = static_cast<int32_t>(wartosc.size() + 1);
        // The needed size counts the terminator. For "abc" it is 4: size 3 fails and reports 4,
        // size 4 receives the text with its zero.
        if (rozmiar < *potrzebny)
            return GEVRA_BUFFER_TOO_SMALL;
        std::memcpy(bufor, wartosc.c_str(), wartosc.size() + 1);
        return GEVRA_OK;
    };
    i.UsunParametrGlobalny = [](const char* nazwa) -> GevraStatus {
        if (!TekstPoprawny(nazwa))
            return GEVRA_BAD_ARGUMENT;
        if (const auto it = Znajdz(nazwa); it != parametry.end())
            parametry.erase(it);
        return GEVRA_OK;
    };
    // Every other operation needs the program's windows: not ready, as in
    // the program itself during InicjujModul.
    i.OdswiezAktualnaWarstwe = NieGotowe;
    i.OdswiezWarstwe = [](const char*, int32_t) { return NieGotowe(); };
    i.AktualnaWarstwa = [](GevraHandle*) { return NieGotowe(); };
    i.AktualnaPodWarstwa = [](GevraHandle*) { return NieGotowe(); };
    i.ZaznaczoneObiekty = [](int32_t**, int32_t*) { return NieGotowe(); };
    i.ZaznaczoneWOknieDanych = [](int32_t**, int32_t*) { return NieGotowe(); };
    i.ZaznaczWgWartosci = [](const char*, const char*, const GevraValue*) { return NieGotowe(); };
    i.ZaznaczWgListyWartosci = [](const char*, const char*, const char* const*, int32_t) { return NieGotowe(); };
    i.DodajTrase = [](const GevraPoint*, int32_t, const GevraPoint*, int32_t, int32_t, uint32_t) {
        return NieGotowe();
    };
    i.UsunTrasy = NieGotowe;
    i.DodajTraseZOpisem = [](const GevraPoint*, int32_t, const GevraPoint*, int32_t, uint32_t, const char*, int32_t) {
        return NieGotowe();
    };
    i.PokazLegendeTras = [](int32_t) { return NieGotowe(); };
    i.UsunTrasyZOpisem = NieGotowe;
    i.DodajLinie = [](GevraPoint, GevraPoint, uint32_t, uint32_t, int32_t, int32_t, const char*) {
        return NieGotowe();
    };
    i.UsunLinie = NieGotowe;
    i.EdytujObiekt = [](GevraHandle, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t) { return NieGotowe(); };
    i.ZakonczEdycje = [](GevraHandle) { return NieGotowe(); };
    i.UstawAktualnaWarstwe = [](GevraHandle) { return NieGotowe(); };
    i.DodajObiektWKT = [](GevraHandle, const char*, int32_t*) { return NieGotowe(); };
    i.EksportujWarstwyDoObrazu = [](const char*, int32_t, int32_t, GevraHandle, const GevraHandle*, int32_t, int32_t) {
        return NieGotowe();
    };
    i.ObiektyZawarte = [](int32_t, GevraHandle, GevraHandle, int32_t**, int32_t*) { return NieGotowe(); };
    i.WyznaczPoligonyVoronoi = [](GevraHandle, const int32_t*, int32_t, const char*, GevraHandle, int32_t, GevraHandle,
                                  const char*, int32_t, char**, int32_t*, int32_t*) { return NieGotowe(); };
    i.PrzeliczPolaWyznaczane = [](const char*) { return NieGotowe(); };
    i.UsunObiektyWarstwy = [](const char*) { return NieGotowe(); };
    i.ZapiszWarstwe = [](const char*) { return NieGotowe(); };
    i.WysrodkujMape = [](GevraPoint) { return NieGotowe(); };
    i.Drukuj = [](int32_t, int32_t) { return NieGotowe(); };
    i.Cofnij = NieGotowe;
    i.Przywroc = NieGotowe;
    i.UsunEdytowanyObiekt = [](GevraHandle) { return NieGotowe(); };
    i.UsunNakladanie = [](GevraHandle, int32_t) { return NieGotowe(); };
    i.UstawGrupowanie = [](GevraHandle, int32_t, const char*, const char*) { return NieGotowe(); };
    i.UsunWszystkieNakladki = NieGotowe;
    i.EdytujAtrybuty = [](GevraHandle, int32_t, int32_t*) { return NieGotowe(); };
    i.DopasujDoWarstwy = [](GevraHandle, GevraHandle, const char*, const char*) { return NieGotowe(); };
    i.OdswiezWarstwyZrodla = [](int32_t, const char* const*, int32_t) { return NieGotowe(); };
    i.WarstwaGIS = [](GevraHandle, GevraHandle*) { return NieGotowe(); };
    i.OknoMapy = [](GevraHandle*) { return NieGotowe(); };
    return i;
}

void CzytajParametry()
{
    size_t dlugoscNazwy = 0;
    size_t dlugoscWartosci = 0;
    // A record is two byte counts, one newline, then the name and the value with nothing between
    // them: "5 2", a newline and "Skala10" give Skala = 10. Counted lengths let both contain
    // spaces and line breaks. The loop ends at the end of input or at a header it cannot read.
    while (std::cin >> dlugoscNazwy >> dlugoscWartosci && std::cin.get() == '\n') {
        std::string nazwa(dlugoscNazwy, '\0');
        std::string wartosc(dlugoscWartosci, '\0');
        // A record cut short is dropped, while those read before it stay.
        if (!std::cin.read(nazwa.data(), static_cast<std::streamsize>(dlugoscNazwy)) ||
            !std::cin.read(wartosc.data(), static_cast<std::streamsize>(dlugoscWartosci)))
            break;
        parametry.emplace_back(std::move(nazwa), std::move(wartosc));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        Odmow(64, "użycie: gevra-module-probe <moduł.so>");
    // Read before the library is loaded, so the parameters are in place by the time the module can
    // ask for them.
    CzytajParametry();
    if (!JestBiblioteka(argv[1]))
        Odmow(10, "to nie jest biblioteka .so");
    // RTLD_NOW resolves all undefined functions here, so a missing one is reported by dlerror and
    // does not surface in a later call. RTLD_LOCAL keeps the module's symbols from serving
    // libraries loaded afterwards.
    void* biblioteka = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!biblioteka) {
        // dlerror clears the message as it returns it, so it is called once and its result kept.
        const char* blad = dlerror();
        Odmow(10, std::string("nie można wczytać biblioteki: ") + (blad ? blad : "dlopen"));
    }
    // Both exports are looked up before either is called, so a library lacking one is refused
    // without a call to the other.
    const auto wersja = reinterpret_cast<GevraWersjaABIModulu>(dlsym(biblioteka, "WersjaABIModulu"));
    if (!wersja)
        Odmow(11, "brak eksportu WersjaABIModulu");
    const auto inicjuj = reinterpret_cast<GevraInicjujModul>(dlsym(biblioteka, "InicjujModul"));
    if (!inicjuj)
        Odmow(12, "brak eksportu InicjujModul");
    try {
        const int32_t v = wersja();
        // The high 16 bits are the major version and must be equal; the low 16 bits are the minor
        // version and may not exceed the host's. 0x00020003 reads as 2.3: a host at 2.4 accepts
        // it, a host at 2.2 or 3.0 refuses it.
        if ((v >> 16) != GEVRA_MODULE_ABI_MAJOR || (v & 0xFFFF) > GEVRA_MODULE_ABI_MINOR)
            Odmow(13, "wersja interfejsu " + std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF) +
                          ", program ma " + std::to_string(GEVRA_MODULE_ABI_MAJOR) + "." +
                          std::to_string(GEVRA_MODULE_ABI_MINOR));
        // Static, so the pointer handed to the module stays valid until the process ends, even if
        // the module keeps it.
        static const GevraHostInterface interfejs = InterfejsProby();
        const char* opis = inicjuj(kAplikacja, &interfejs);
        if (!opis)
            Odmow(14, "InicjujModul nie zwrócił opisu");
        // The bounded scan stops one byte past the limit, so a text without a terminator is not
        // followed any further.
        const size_t dlugosc = strnlen(opis, kNajdluzszyOpis + 1);
        if (dlugosc > kNajdluzszyOpis)
            Odmow(15, "opis dłuższy niż 16 MiB");
        if (!IsValidUtf8(std::string_view(opis, dlugosc)))
            Odmow(16, "opis nie jest tekstem UTF-8");
    } catch (const std::exception& e) {
        // The version call is inside the try block as well, so an exception from either export
        // ends here with code 17.
        Odmow(17, std::string("wyjątek: ") + e.what());
    } catch (...) {
        Odmow(17, "wyjątek");
    }
    // The one answer that lets the module in.
    Odmow(0, kOdpowiedzProby);
}
