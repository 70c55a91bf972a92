#pragma once
// Which module files have passed their trial run and started in the
// program. A module starts once per program run: one that is known and
// unchanged since it last started (same path, size, modification and
// change time, file number) is not tried again in the probe, whose call of
// InicjujModul would be a second start-up. The list lives in the user's
// data folder and is taken away while the modules start, so that a module
// that brings the program down in its start-up is tried in the probe again
// at the next start.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

struct TPlikModulu {
    std::string Sciezka;
    std::uintmax_t Rozmiar = 0;
    std::int64_t Zmiana = 0;
    std::int64_t ZmianaStanu = 0;
    std::uintmax_t Numer = 0;

    friend bool operator<(const TPlikModulu& a, const TPlikModulu& b)
    {
        return std::tie(a.Sciezka, a.Rozmiar, a.Zmiana, a.ZmianaStanu, a.Numer) <
               std::tie(b.Sciezka, b.Rozmiar, b.Zmiana, b.ZmianaStanu, b.Numer);
    }
};

class TModulySprawdzone {
public:
    // Reads the list and removes its file; without a data folder the list
    // is empty and stays so, and every module is tried.
    TModulySprawdzone();
    // The file as it is now; false when it cannot be read.
    static bool Opisz(const std::string& sciezka, TPlikModulu& plik);
    bool Znany(const TPlikModulu& plik) const { return znane_.count(plik) != 0; }
    // A module that started in the program; the list is written at once.
    void Uruchomiony(const TPlikModulu& plik);
    static std::string Plik();

private:
    void Zapisz() const;

    std::set<TPlikModulu> znane_;
    std::set<TPlikModulu> uruchomione_;
};
