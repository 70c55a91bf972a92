#pragma once
// The cipher library libTransakcje.so, loaded once with dlopen from the
// program's folder and handed to Inicjuj with the shared initialisation key.
// The main window owns the loaded library and registers it; the password
// wrappers and the map manager's buffer hooks look their exports up by name
// in the registered one at each call.
#include <memory>
#include <string>

class TTransakcjeLibrary {
public:
    // Loads the library at `path` (libTransakcje.so in the program's folder
    // when empty) and initialises it; Loaded() tells whether that worked.
    explicit TTransakcjeLibrary(const std::string& path = {});
    ~TTransakcjeLibrary();
    TTransakcjeLibrary(const TTransakcjeLibrary&) = delete;
    TTransakcjeLibrary& operator=(const TTransakcjeLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // The export of that name, or null.
    void* Export(const char* name) const;
    // What dlopen said when loading failed.
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The library the wrappers use; null unregisters.
void SetTransakcjeLibrary(TTransakcjeLibrary* library);
TTransakcjeLibrary* GetTransakcjeLibrary();

// Enciphers a password. On failure (no library or export: the box
// "Błąd ładowania biblioteki libTransakcje.so"; the library refusing the text:
// an error box naming why) `wynik` is empty and the answer false, so that a
// caller never stores an empty enciphered password.
bool KodujTekst(const std::string& tekst, std::string& wynik);
// Deciphers; `wynik` is emptied first and stays empty on failure, so a text
// the library refuses never becomes a garbled password.
bool DekodujTekst(const std::string& tekst, std::string& wynik);
