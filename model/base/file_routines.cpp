#include "model/base/file_routines.h"

#include "model/base/ui_services.h"
#include "platform/errors.h"
#include "platform/path_compat.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "platform/user_folders.h"

#include <link.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

#ifndef GEVRA_PROJECT_VERSION
#define GEVRA_PROJECT_VERSION "0"
#endif

namespace {

bool JestSeparatorem(char c) { return c == '/' || c == '\\'; }

std::string ZUkosnikami(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

} // namespace

void DodajSeparatorSciezki(std::string& folder)
{
    folder = Trim(folder);
    if (!folder.empty() && !JestSeparatorem(folder.back()))
        folder += '/';
}

std::string SciezkaWzgledna(const std::string& sciezka) { return SciezkaWzgledemFolderu(sciezka, ProgramFolder()); }

namespace {

// The folder without its trailing separators.
std::string BezSeparatoraNaKoncu(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A path that names a file of this system exactly keeps its names as they
// are ('\' is then a character of a name); any other may be a Windows one.
std::string WgSystemuPlikow(const std::string& sciezka)
{
    return PathExistsExactly(sciezka) ? sciezka : ZUkosnikami(sciezka);
}

// What the program-folder rule reads as the relative path it was given:
// nothing absolute, no Windows separator or drive, nothing the report's
// folder claims.
bool CzytanaWgProgramu(const std::string& wzgledna)
{
    return !wzgledna.empty() && wzgledna[0] != '/' && wzgledna.find('\\') == std::string::npos &&
           !PathHasDriveLetter(wzgledna) && !JestWzglednaRaportu(wzgledna);
}

} // namespace

bool JestWzglednaRaportu(std::string_view sciezka)
{
    return sciezka.starts_with("./") || sciezka.starts_with("../");
}

std::string SciezkaWzgledemFolderu(const std::string& sciezka, std::string folder)
{
    if (PathExistsExactly(sciezka)) {
        // A file of this system: its names are kept exactly, and the path is
        // made relative only when the rule reads it back as this very file.
        folder = BezSeparatoraNaKoncu(folder);
        if (folder.empty() || folder == "/" || sciezka.size() <= folder.size() + 1 || sciezka[folder.size()] != '/' ||
            !Utf8SameText(std::string_view(sciezka).substr(0, folder.size()), folder))
            return sciezka;
        const std::string wzgledna = sciezka.substr(folder.size() + 1);
        std::error_code ec;
        return CzytanaWgProgramu(wzgledna) && fs::equivalent(folder + "/" + wzgledna, sciezka, ec) ? wzgledna
                                                                                                : sciezka;
    }
    folder = ZUkosnikami(folder);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return sciezka;
    const std::string path = ZUkosnikami(sciezka);
    if (path.size() > folder.size() + 1 && path[folder.size()] == '/' &&
        Utf8SameText(std::string_view(path).substr(0, folder.size()), folder))
        return path.substr(folder.size() + 1);
    return sciezka;
}

std::string SciezkaWzglednaZKrokami(const std::string& sciezka, const std::string& folder)
{
    const std::string path = WgSystemuPlikow(sciezka), dir = WgSystemuPlikow(folder);
    if (!PathIsAbsolute(path) || !PathIsAbsolute(dir))
        return sciezka;
    struct stat mapa {}, katalog {};
    if (::stat(path.c_str(), &mapa) == 0 && ::stat(dir.c_str(), &katalog) == 0 && mapa.st_dev != katalog.st_dev)
        return sciezka;
    const std::string wzgledna =
        fs::path(PathLexicallyNormal(path)).lexically_relative(PathLexicallyNormal(dir)).generic_string();
    if (wzgledna.empty() || wzgledna == "." || wzgledna == "..")
        return sciezka;
    // Marked as the report folder's, so that the program's folder never
    // takes it (see SciezkaBezwzglednaWzgledem).
    return JestWzglednaRaportu(wzgledna) ? wzgledna : "./" + wzgledna;
}

std::string SciezkaWzglednaObok(const std::string& sciezka, const std::string& folder)
{
    const std::string wzgledna = SciezkaWzglednaZKrokami(sciezka, folder);
    if (!JestWzglednaRaportu(wzgledna))
        return sciezka;
    if (wzgledna.starts_with("./"))
        return wzgledna; // below
    std::string_view reszta(wzgledna);
    reszta.remove_prefix(3);
    if (!reszta.starts_with("../"))
        return wzgledna; // beside, or in the parent folder
    while (reszta.starts_with("../"))
        reszta.remove_prefix(3);
    return reszta.find('/') == std::string_view::npos ? wzgledna : sciezka; // in a folder above
}

std::string SciezkaBezwzgledna(const std::string& sciezka)
{
    if (sciezka.empty())
        return sciezka;
    const auto isDrivePath = [](std::string_view p) {
        return p.size() > 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && JestSeparatorem(p[2]);
    };
    if (sciezka[0] == '/')
        return sciezka;
    if (sciezka.starts_with("\\\\") || isDrivePath(sciezka))
        return sciezka; // "\\?\C:\..." is a "\\" path too
    return ProgramFolder() + ZUkosnikami(sciezka);
}

std::string SciezkaBezwzglednaWzgledem(const std::string& sciezka, const std::string& folder)
{
    const std::string wgProgramu = SciezkaBezwzgledna(sciezka);
    // The folder is the file system's: a blank at its end is part of its
    // name.
    std::string wgPliku = BezSeparatoraNaKoncu(folder);
    if (wgPliku.empty() || wgProgramu == sciezka) // no folder, or absolute
        return wgProgramu;
    wgPliku += '/';
    // "./" and "../" are how this program writes a path relative to the
    // report's folder: read against that folder alone, names exactly as
    // written. Paths of older reports keep the program-folder rule first.
    if (JestWzglednaRaportu(sciezka))
        return PathLexicallyNormal(wgPliku + sciezka);
    const auto istnieje = [](const std::string& p) {
        std::error_code ec;
        return fs::exists(PathOpenStored({}, p), ec);
    };
    const std::string wzgledna = ZUkosnikami(sciezka);
    // Under the program's folder such a path could name another file.
    if (wzgledna == ".." || wzgledna.starts_with("../"))
        return PathLexicallyNormal(wgPliku + wzgledna);
    if (istnieje(wgProgramu))
        return wgProgramu;
    wgPliku += wzgledna;
    return istnieje(wgPliku) ? wgPliku : wgProgramu;
}

std::string UnikalnaNazwaPliku(const std::string& nazwa, const std::string& folder)
{
    std::string dir = folder.empty() ? DocumentsFolder() : folder;
    DodajSeparatorSciezki(dir);
    std::error_code ec;
    std::string candidate = dir + nazwa;
    if (!fs::exists(candidate, ec))
        return candidate;
    const fs::path name(nazwa);
    const std::string stem = name.stem().string();
    const std::string ext = name.extension().string();
    for (long n = 1;; ++n) {
        candidate = dir + stem + std::to_string(n) + ext;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

namespace {

std::function<std::string()>& PlikAktualnegoRaportu()
{
    static std::function<std::string()> plik;
    return plik;
}

} // namespace

void UstawPlikAktualnegoRaportu(std::function<std::string()> plik) { PlikAktualnegoRaportu() = std::move(plik); }

std::string FolderStartowyDialogu(const std::string& zapamietany, const std::string& plikRaportu)
{
    std::error_code ec;
    const auto istnieje = [&ec](const std::string& folder) { return !folder.empty() && fs::is_directory(folder, ec); };
    if (istnieje(zapamietany))
        return zapamietany;
    const auto& aktualny = PlikAktualnegoRaportu();
    if (!plikRaportu.empty() || aktualny) {
        const std::string raport = Trim(plikRaportu.empty() ? aktualny() : plikRaportu);
        if (!raport.empty()) {
            const std::string folder = fs::path(ZUkosnikami(raport)).parent_path().string();
            if (istnieje(folder))
                return folder;
        }
    }
    return DocumentsFolder();
}

void PokazZapisanePliki(const std::vector<std::string>& pliki)
{
    if (pliki.empty())
        return;
    std::string tekst = pliki.size() == 1 ? "Zapisano plik:" : "Zapisano pliki:";
    for (const auto& plik : pliki)
        tekst += "\r" + plik;
    PokazInformacje(tekst);
}

std::string PrzyczynaSystemowa(int blad)
{
    switch (blad) {
    case ENOENT: return "Plik nie istnieje.";
    case EACCES:
    case EPERM:
    case EROFS: return "Brak uprawnień do pliku.";
    case EISDIR: return "To jest folder.";
    case EMFILE:
    case ENFILE: return "Otwarto zbyt wiele plików.";
    default: return std::string("Błąd systemu: ") + std::strerror(blad) + ".";
    }
}

std::string KomunikatBleduZapisu(const std::string& sciezka, const std::string& przyczyna)
{
    return "Nie można zapisać pliku: " + sciezka + "." + (przyczyna.empty() ? std::string() : "\r" + przyczyna);
}

bool SprawdzFolderPliku(const std::string& sciezka, bool pytaj)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(ZUkosnikami(sciezka)), ec).parent_path();
    if (fs::is_directory(folder, ec))
        return true;
    if (pytaj && !ZadajPytanie("Podany folder nie istnieje?\rCzy chcesz go utworzyć?"))
        return false;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec))
        return true;
    if (pytaj)
        PokazBlad("Nie można utworzyć folderu: " + folder.string() +
                  ".\rSprawdz czy sciezka jest poprawna i czy posiadasz odpowiednie uprawnienia");
    return false;
}

std::string DataModyfikacjiPliku(const std::string& sciezka)
{
    struct stat info {};
    if (::stat(sciezka.c_str(), &info) != 0)
        throw EConvertError("Cannot read the modification time of \"" + sciezka + "\": " + std::strerror(errno));
    const std::time_t t = info.st_mtime;
    std::tm local{};
    localtime_r(&t, &local);
    char text[80]; // room for any int in every field
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace {

std::string WersjaProgramu()
{
    // The build's version as four numbers ("0.1" -> "0.1.0.0").
    std::string version = GEVRA_PROJECT_VERSION;
    int parts = 1;
    for (char c : version)
        parts += c == '.';
    for (; parts < 4; ++parts)
        version += ".0";
    return version;
}

bool TenSamPlik(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string PobierzWersjePliku(const std::string& sciezka)
{
    return TenSamPlik(sciezka, ProgramPath()) ? WersjaProgramu() : "?";
}

std::string PobierzWersjeModulu(const std::string& nazwa)
{
    // A loaded shared object of that name (or path) has no version resource;
    // any other name stands for the program itself.
    struct Search {
        std::string name;
        std::string found;
    } search{nazwa, {}};
    if (!nazwa.empty()) {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* s = static_cast<Search*>(data);
                const std::string path = info->dlpi_name ? info->dlpi_name : "";
                if (path.empty())
                    return 0;
                if (path == s->name || fs::path(path).filename().string() == s->name) {
                    s->found = path;
                    return 1;
                }
                return 0;
            },
            &search);
    }
    return PobierzWersjePliku(search.found.empty() ? ProgramPath() : search.found);
}
