#include "printing/html_export.h"

#include "platform/codec.h"
#include "model/base/file_routines.h"
#include "model/base/log.h"
#include "platform/errors.h"
#include "printing/print_layout.h"
#include "printing/print_object_set.h"
#include "printing/print_pictures.h"

#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

const char* const kAdresProduktu = "https://www.gevra.pl/";

std::string KatalogWzgledny(const std::string& katalogHTML, const std::string& katalogObrazow)
{
    namespace fs = std::filesystem;
    const fs::path html = fs::path(katalogHTML).lexically_normal();
    const fs::path obrazy = fs::path(katalogObrazow).lexically_normal();
    std::string wzgledny = obrazy.lexically_relative(html).generic_string();
    if (wzgledny.empty() || wzgledny == ".")
        return {};
    // A trailing separator of the folder gives a trailing "."; it is the
    // same folder.
    while (wzgledny.size() >= 2 && wzgledny.compare(wzgledny.size() - 2, 2, "/.") == 0)
        wzgledny.resize(wzgledny.size() - 2);
    if (wzgledny.back() != '/')
        wzgledny += '/';
    return wzgledny;
}

namespace {

bool Odstep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/'; }

std::string NazwaZeZrodla(const std::string& zrodlo)
{
    const size_t koniec = zrodlo.find_last_of("/\\");
    return koniec == std::string::npos ? zrodlo : zrodlo.substr(koniec + 1);
}

// The name with a number before its extension: "logo.png", 2 -> "logo2.png".
std::string NazwaZNumerem(const std::string& nazwa, int numer)
{
    const size_t kropka = nazwa.rfind('.');
    if (kropka == std::string::npos || kropka == 0)
        return nazwa + std::to_string(numer);
    return nazwa.substr(0, kropka) + std::to_string(numer) + nazwa.substr(kropka);
}

} // namespace

std::string PrzepiszObrazy(std::string_view tekst, const std::string& url, std::vector<TObrazEksportu>& obrazy)
{
    std::map<std::string, std::string> nazwaZrodla; // file name -> the src that holds it
    std::map<std::string, std::string> zrodloNazwy; // src -> its file name
    std::string wynik;
    wynik.reserve(tekst.size());
    size_t pozycja = 0;
    while (true) {
        const size_t poczatek = tekst.find("<img", pozycja);
        if (poczatek == std::string_view::npos || poczatek + 4 >= tekst.size())
            break;
        const size_t koniec = tekst.find('>', poczatek + 4);
        if (koniec == std::string_view::npos)
            break;
        if (!Odstep(tekst[poczatek + 4])) {
            wynik.append(tekst.substr(pozycja, poczatek + 4 - pozycja));
            pozycja = poczatek + 4;
            continue;
        }
        const std::string_view element = tekst.substr(poczatek, koniec - poczatek);
        const size_t atrybut = element.find("src=\"");
        const size_t wartosc = atrybut == std::string_view::npos ? atrybut : atrybut + 5;
        const size_t zamkniecie = wartosc == std::string_view::npos ? wartosc : element.find('"', wartosc);
        if (zamkniecie == std::string_view::npos) {
            wynik.append(tekst.substr(pozycja, koniec - pozycja));
            pozycja = koniec;
            continue;
        }
        const std::string zrodlo(element.substr(wartosc, zamkniecie - wartosc));
        const std::string nazwa = NazwaZeZrodla(zrodlo);
        if (nazwa.empty()) {
            wynik.append(tekst.substr(pozycja, koniec - pozycja));
            pozycja = koniec;
            continue;
        }
        auto znane = zrodloNazwy.find(zrodlo);
        if (znane == zrodloNazwy.end()) {
            std::string wolna = nazwa;
            for (int numer = 1; nazwaZrodla.count(wolna); ++numer)
                wolna = NazwaZNumerem(nazwa, numer);
            nazwaZrodla[wolna] = zrodlo;
            znane = zrodloNazwy.emplace(zrodlo, wolna).first;
            obrazy.push_back({zrodlo, wolna});
        }
        wynik.append(tekst.substr(pozycja, poczatek + wartosc - pozycja));
        wynik += url + znane->second;
        pozycja = poczatek + zamkniecie;
    }
    wynik.append(tekst.substr(pozycja));
    return wynik;
}

std::string PodmienStopke(std::string tekst)
{
    const std::string stopka = kStopkaSzablonu;
    const size_t gdzie = tekst.find(stopka);
    if (gdzie == std::string::npos)
        return tekst;
    tekst.replace(gdzie, stopka.size(),
                  std::string("<a href=\"") + kAdresProduktu + "\" target=\"_blank\">" + stopka + "</a>");
    return tekst;
}

std::string KodujCP1250ZReferencjami(std::string_view utf8)
{
    // Every character CP1250 holds, with its byte.
    static const std::unordered_map<char32_t, char> tablica = [] {
        std::string bajty(256, '\0');
        for (int i = 0; i < 256; ++i)
            bajty[static_cast<size_t>(i)] = static_cast<char>(i);
        const QString znaki = QString::fromStdString(DecodeCodePage(bajty, 1250));
        const QList<uint> punkty = znaki.toUcs4();
        std::unordered_map<char32_t, char> t;
        for (int i = 0; i < punkty.size() && i < 256; ++i)
            t.emplace(static_cast<char32_t>(punkty[i]), static_cast<char>(i));
        return t;
    }();
    std::string wynik;
    wynik.reserve(utf8.size());
    const QList<uint> punkty = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    for (const uint p : punkty) {
        if (p < 0x80) {
            wynik += static_cast<char>(p);
            continue;
        }
        const auto it = tablica.find(static_cast<char32_t>(p));
        if (it != tablica.end())
            wynik += it->second;
        else
            wynik += "&#" + std::to_string(p) + ";";
    }
    return wynik;
}

void EksportujStrone(const std::string& tekst, TStronaWydruku& strona, TObiektyWydruk& obiekty,
                     const std::string& katalogHTML, const std::string& nazwaPliku, const std::string& katalogObrazow)
{
    std::vector<TObrazEksportu> obrazy;
    const std::string strony =
        PodmienStopke(PrzepiszObrazy(tekst, KatalogWzgledny(katalogHTML, katalogObrazow), obrazy));
    const std::string plik = ZFolderem(katalogHTML, nazwaPliku);
    // The page and its pictures are written beside the files they replace
    // and put in place only once all were written, the page last: a page
    // never points at pictures that were not written, and a failure leaves
    // the older page and pictures as they were.
    TZapisEksportu zapisStrony(/*naDysk=*/true);
    // Pictures are made again by every export; they do not wait for the
    // disk as the page does: those waits were most of an export.
    TZapisEksportu zapisObrazow(/*naDysk=*/false);
    bool folderUtworzony = false;
    try {
        // The page is written in the character set its head declares: a
        // template of UTF-8 stays UTF-8, the others are CP1250.
        zapisStrony.Dodaj(plik, DeklarujeUtf8(strony) ? strony : KodujCP1250ZReferencjami(strony));
        folderUtworzony = UtworzFolderObrazow(katalogObrazow);
        obiekty.ZapiszObrazy(katalogObrazow, zapisObrazow);
        // The template's own pictures under the names their srcs now use:
        // two of one name from different folders each keep their own file.
        for (const TObrazEksportu& o : obrazy) {
            if (o.Zrodlo.find("GEVRAMAP") != std::string::npos || o.Zrodlo.find("GEVRALEG") != std::string::npos)
                continue;
            if (const QByteArray* bajty = strona.Obraz(o.Zrodlo))
                ZapiszStrumien(*bajty, katalogObrazow, o.Nazwa, zapisObrazow);
        }
        zapisObrazow.Zatwierdz();
    } catch (const std::exception& e) {
        std::error_code ec;
        const bool starsza = std::filesystem::exists(plik, ec);
        if (folderUtworzony)
            std::filesystem::remove(katalogObrazow, ec); // only while empty
        throw Exception(std::string(e.what()) + "\r" +
                        (starsza ? "Strony nie wyeksportowano: plik " + plik + " pozostał taki, jaki był."
                                 : "Strony nie wyeksportowano: nie zapisano pliku " + plik + "."));
    }
    zapisStrony.Zatwierdz();
}
