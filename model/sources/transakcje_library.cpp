/*
 * Loads a shared library of cipher routines at run time and offers two password operations on top
 * of it, one that enciphers and one that deciphers. Both run through one template that looks the
 * export up by name in the registered library, calls it, takes over the text it allocated and
 * turns a failing status into an error box. The registered library is a plain pointer that owns
 * nothing: it has to be set before the first password call, and a library that is destroyed while
 * registered clears it.
 */
#include "model/sources/transakcje_library.h"

#include "cipher/transakcje.h"
#include "cipher/transakcje_constants.h"
#include "model/base/ui_services.h"
#include "platform/program_folder.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

TTransakcjeLibrary* g_library = nullptr;

constexpr const char* kBladLadowania = "Błąd ładowania biblioteki libTransakcje.so";

// Owns a text that the library allocated with malloc.
struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
using LibraryText = std::unique_ptr<char, FreeText>;

std::string OpisStatusu(int32_t status)
{
    switch (status) {
    case TRANSAKCJE_BAD_ARGUMENT: return "Nieprawidłowy tekst.";
    case TRANSAKCJE_BAD_DATA: return "Tekst nie jest zaszyfrowanym hasłem lub został zaszyfrowany innym kluczem.";
    case TRANSAKCJE_NO_MEMORY: return "Brak pamięci.";
    case TRANSAKCJE_BAD_SETTINGS: return "Nieprawidłowe ustawienie " + TransakcjeConstants().InvalidSetting + ".";
    default: return "Kod błędu " + std::to_string(status) + ".";
    }
}

template <class Proc>
bool Wywolaj(const char* exportName, const char* operation, const std::string& tekst, std::string& wynik)
{
    // `tekst` and `wynik` must be different objects, since this empties the result before the
    // input is read.
    wynik.clear();
    const TTransakcjeLibrary* library = g_library;
    auto* proc = library ? reinterpret_cast<Proc>(library->Export(exportName)) : nullptr;
    if (!proc) {
        PokazBlad(kBladLadowania);
        return false;
    }
    char* raw = nullptr;
    const int32_t status = proc(tekst.c_str(), TransakcjeConstants().Number, &raw);
    // Ownership is taken before the status is looked at, so a text handed back along with an error
    // status is freed too.
    LibraryText text(raw);
    if (status != TRANSAKCJE_OK || !text) {
        PokazBlad(std::string(operation) + " hasła nie powiodło się. " + OpisStatusu(status));
        return false;
    }
    wynik = text.get();
    return true;
}

} // namespace

TTransakcjeLibrary::TTransakcjeLibrary(const std::string& path)
{
    const std::string file = path.empty() ? ProgramFolder() + "libTransakcje.so" : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return;
    }
    if (auto* inicjuj = reinterpret_cast<TInicjujProc>(Export("Inicjuj")))
        inicjuj(this, TransakcjeConstants().InitKey.c_str());
}

TTransakcjeLibrary::~TTransakcjeLibrary()
{
    // Another library may have been registered in the meantime, and that registration has to
    // outlive this object.
    if (g_library == this)
        g_library = nullptr;
    if (handle_)
        dlclose(handle_);
}

void* TTransakcjeLibrary::Export(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void SetTransakcjeLibrary(TTransakcjeLibrary* library) { g_library = library; }

TTransakcjeLibrary* GetTransakcjeLibrary() { return g_library; }

bool KodujTekst(const std::string& tekst, std::string& wynik)
{
    return Wywolaj<TKodujStringProc>("KodujString", "Szyfrowanie", tekst, wynik);
}

bool DekodujTekst(const std::string& tekst, std::string& wynik)
{
    return Wywolaj<TDekodujStringProc>("DekodujString", "Odszyfrowanie", tekst, wynik);
}
