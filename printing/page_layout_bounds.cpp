#include "printing/page_layout_bounds.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kPodzial = "&#8203;";

bool Litera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool LiteraLubCyfra(char c) { return Litera(c) || (c >= '0' && c <= '9'); }

bool Odstep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char Mala(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The position after the first `wzor` from `od` (ASCII letters in any
// case), or the end of the text.
std::size_t ZaWzorem(std::string_view tekst, std::size_t od, std::string_view wzor)
{
    const auto it = std::search(tekst.begin() + static_cast<std::ptrdiff_t>(od), tekst.end(), wzor.begin(), wzor.end(),
                                [](char a, char b) { return Mala(a) == Mala(b); });
    return it == tekst.end() ? tekst.size() : static_cast<std::size_t>(it - tekst.begin()) + wzor.size();
}

struct TZnacznikHtml {
    std::size_t Koniec = 0; // after its '>' (or the end of the text)
    std::string Nazwa;      // lower case; empty for a comment or declaration
    bool Zamykajacy = false;
};

// The markup at `i` (a '<'), or false when the '<' is text.
bool CzytajZnacznikHtml(std::string_view tekst, std::size_t i, TZnacznikHtml& z)
{
    const std::size_t n = tekst.size();
    const char nastepny = i + 1 < n ? tekst[i + 1] : '\0';
    z = {};
    if (tekst.compare(i, 4, "<!--") == 0) {
        z.Koniec = ZaWzorem(tekst, i + 4, "-->");
        return true;
    }
    if (nastepny == '!' || nastepny == '?') {
        z.Koniec = ZaWzorem(tekst, i + 2, ">");
        return true;
    }
    std::size_t p = i + 1;
    if (nastepny == '/') {
        z.Zamykajacy = true;
        ++p;
    }
    if (p >= n || !Litera(tekst[p]))
        return false;
    while (p < n && LiteraLubCyfra(tekst[p]))
        z.Nazwa += Mala(tekst[p++]);
    // The attributes: a quote that starts a value runs to its match, and
    // what it holds is no markup.
    bool poczatekSlowa = true;
    while (p < n && tekst[p] != '>') {
        const char c = tekst[p];
        if ((c == '"' || c == '\'') && poczatekSlowa && !z.Zamykajacy) {
            const std::size_t q = tekst.find(c, p + 1);
            p = q == std::string_view::npos ? n : q + 1;
            poczatekSlowa = false;
            continue;
        }
        poczatekSlowa = Odstep(c) || c == '=';
        ++p;
    }
    z.Koniec = std::min(p + 1, n);
    return true;
}

} // namespace

TUkladStrony OgraniczUkladStrony(std::string& tekst, std::size_t maksymalneSlowo, std::size_t maksymalnieKomorek)
{
    TUkladStrony uklad;
    const std::string_view zrodlo(tekst);
    std::string wynik;
    wynik.reserve(tekst.size() + tekst.size() / 128);
    int glebokosc = 0;
    std::size_t slowo = 0; // bytes since the last place a line may break
    bool encja = false;    // inside "&...;"
    std::size_t i = 0;
    while (i < zrodlo.size()) {
        const char c = zrodlo[i];
        TZnacznikHtml z;
        if (c == '<' && CzytajZnacznikHtml(zrodlo, i, z)) {
            encja = false;
            const bool komorka = z.Nazwa == "td" || z.Nazwa == "th";
            if (komorka && !z.Zamykajacy && ++uklad.Komorki > maksymalnieKomorek) {
                --uklad.Komorki;
                uklad.Obciety = true;
                break;
            }
            if (z.Nazwa == "table") {
                glebokosc = z.Zamykajacy ? std::max(0, glebokosc - 1) : glebokosc + 1;
                uklad.Zagniezdzenie = std::max(uklad.Zagniezdzenie, glebokosc);
            }
            std::size_t dalej = z.Koniec;
            // A style sheet or a script is no text of the page: it goes
            // as it stands, up to its closing tag.
            if (!z.Zamykajacy && (z.Nazwa == "style" || z.Nazwa == "script")) {
                const std::size_t zamkniecie = ZaWzorem(zrodlo, dalej, "</" + z.Nazwa);
                dalej = zamkniecie == zrodlo.size() ? zamkniecie : zamkniecie - z.Nazwa.size() - 2;
            }
            wynik.append(zrodlo.substr(i, dalej - i));
            i = dalej;
            continue;
        }
        if (Odstep(c) || c == '-') {
            slowo = 0;
        } else {
            // Never inside a letter of several bytes nor inside an entity.
            const bool ciagDalszy = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
            if (slowo >= maksymalneSlowo && !ciagDalszy && !encja) {
                wynik.append(kPodzial);
                ++uklad.Podzialy;
                slowo = 0;
            }
            ++slowo;
        }
        if (c == '&')
            encja = true;
        else if (encja && !(LiteraLubCyfra(c) || c == '#'))
            encja = false;
        wynik += c;
        ++i;
    }
    tekst = std::move(wynik);
    return uklad;
}
