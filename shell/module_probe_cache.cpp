#include "shell/module_probe_cache.h"

#include "platform/user_folders.h"
#include "shell/module_abi.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The list is the program's own: a list of another interface version is
// thrown away, so that its modules are tried again.
std::string Naglowek() { return "GEVRA moduly " + std::to_string(GEVRA_MODULE_ABI_VERSION); }

} // namespace

std::string TModulySprawdzone::Plik()
{
    const std::string folder = UserDataFolder();
    return folder.empty() ? std::string() : folder + "ModulySprawdzone.txt";
}

TModulySprawdzone::TModulySprawdzone()
{
    const std::string plik = Plik();
    if (plik.empty())
        return;
    std::ifstream wejscie(plik, std::ios::binary);
    std::string linia;
    if (wejscie && std::getline(wejscie, linia) && linia == Naglowek()) {
        while (std::getline(wejscie, linia)) {
            std::istringstream pola(linia);
            TPlikModulu p;
            if (pola >> p.Rozmiar >> p.Zmiana >> p.ZmianaStanu >> p.Numer && pola.get() == '\t' &&
                std::getline(pola, p.Sciezka) && !p.Sciezka.empty())
                znane_.insert(std::move(p));
        }
    }
    wejscie.close();
    std::error_code blad;
    fs::remove(plik, blad);
}

bool TModulySprawdzone::Opisz(const std::string& sciezka, TPlikModulu& plik)
{
    struct stat s {};
    if (stat(sciezka.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        return false;
    plik.Sciezka = sciezka;
    plik.Rozmiar = static_cast<std::uintmax_t>(s.st_size);
    plik.Zmiana = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    plik.ZmianaStanu = static_cast<std::int64_t>(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec;
    plik.Numer = static_cast<std::uintmax_t>(s.st_ino);
    return true;
}

void TModulySprawdzone::Uruchomiony(const TPlikModulu& plik)
{
    // A line ends the entry: a path that holds one is simply tried again.
    if (plik.Sciezka.find_first_of("\r\n") != std::string::npos)
        return;
    uruchomione_.insert(plik);
    Zapisz();
}

void TModulySprawdzone::Zapisz() const
{
    const std::string plik = Plik();
    if (plik.empty())
        return;
    // Written beside and renamed over, so that a reader never meets half a
    // list; a list that cannot be written only costs a probe next time.
    const std::string tymczasowy = plik + ".tmp";
    {
        std::ofstream wyjscie(tymczasowy, std::ios::binary | std::ios::trunc);
        wyjscie << Naglowek() << '\n';
        for (const TPlikModulu& p : uruchomione_)
            wyjscie << p.Rozmiar << ' ' << p.Zmiana << ' ' << p.ZmianaStanu << ' ' << p.Numer << '\t' << p.Sciezka
                    << '\n';
        if (!wyjscie.flush())
            return;
    }
    if (std::rename(tymczasowy.c_str(), plik.c_str()) != 0)
        std::remove(tymczasowy.c_str());
}
