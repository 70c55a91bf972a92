/*
 * Turns a print template into one page of HTML by replacing the markers held in its HTML comments
 * with what a caller's handler returns for them. RozwinTekst copies plain text, reads a marker
 * with CzytajZnacznik, hands its attributes to the handler and walks the result in the same way
 * for nested markers. One TStan goes through all levels, so the marker limit holds for the whole
 * page. Broken markers and bad attribute values do not end the expansion: they gather in a
 * TProblemyWydruku, which shows them when its Zglos is called. ZnajdzZnaczniki reads markers with
 * the same reader but calls no handler.
 */
#include "printing/print_markers.h"

#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "platform/codec.h"
#include "platform/number_format.h"
#include "printing/print_progress.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool JestLitera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A keyword may begin with any of these characters, while CzytajZnacznik wants a letter at the
// start of an attribute name.
bool JestZnakiemNazwy(char c) { return JestLitera(c) || (c >= '0' && c <= '9') || c == '_'; }

bool JestOdstepem(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds ASCII letters only and ignores the locale; other bytes, such as those of a Polish letter
// in UTF-8, must match exactly.
bool RowneBezWielkosci(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto m = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return m(x) == m(y);
           });
}

// Appends one code point as one to four bytes: 0x105 takes the second branch and gives 0xC4 0x85.
// It does not check the number, so surrogates and values past 0x10FFFF have to be filtered before
// the call, as DopiszKod does.
void DopiszUtf8(std::string& wynik, std::uint32_t kod)
{
    if (kod < 0x80) {
        wynik += static_cast<char>(kod);
    } else if (kod < 0x800) {
        wynik += static_cast<char>(0xC0 | (kod >> 6));
        wynik += static_cast<char>(0x80 | (kod & 0x3F));
    } else if (kod < 0x10000) {
        wynik += static_cast<char>(0xE0 | (kod >> 12));
        wynik += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
        wynik += static_cast<char>(0x80 | (kod & 0x3F));
    } else {
        wynik += static_cast<char>(0xF0 | (kod >> 18));
        wynik += static_cast<char>(0x80 | ((kod >> 12) & 0x3F));
        wynik += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
        wynik += static_cast<char>(0x80 | (kod & 0x3F));
    }
}

// The name stands without its "&" and ";" and is compared with case, since "Aogon" and "aogon" are
// different letters.
struct TEncja {
    const char* Nazwa;
    std::uint32_t Kod;
};

// The entities a template is likely to hold: markup characters, spaces and
// dashes, quotes, signs, and the Latin letters of Central European texts.
constexpr TEncja kEncje[] = {
    {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},    {"nbsp", 0xA0},
    {"iexcl", 0xA1},    {"cent", 0xA2},    {"pound", 0xA3},   {"curren", 0xA4},  {"yen", 0xA5},     {"brvbar", 0xA6},
    {"sect", 0xA7},     {"uml", 0xA8},     {"copy", 0xA9},    {"ordf", 0xAA},    {"laquo", 0xAB},   {"not", 0xAC},
    {"shy", 0xAD},      {"reg", 0xAE},     {"macr", 0xAF},    {"deg", 0xB0},     {"plusmn", 0xB1},  {"sup2", 0xB2},
    {"sup3", 0xB3},     {"acute", 0xB4},   {"micro", 0xB5},   {"para", 0xB6},    {"middot", 0xB7},  {"cedil", 0xB8},
    {"sup1", 0xB9},     {"ordm", 0xBA},    {"raquo", 0xBB},   {"frac14", 0xBC},  {"frac12", 0xBD},  {"frac34", 0xBE},
    {"iquest", 0xBF},   {"Aacute", 0xC1},  {"Auml", 0xC4},    {"Ccedil", 0xC7},  {"Eacute", 0xC9},  {"Euml", 0xCB},
    {"Iacute", 0xCD},   {"Oacute", 0xD3},  {"Ouml", 0xD6},    {"times", 0xD7},   {"Uacute", 0xDA},  {"Uuml", 0xDC},
    {"Yacute", 0xDD},   {"szlig", 0xDF},   {"aacute", 0xE1},  {"auml", 0xE4},    {"ccedil", 0xE7},  {"eacute", 0xE9},
    {"euml", 0xEB},     {"iacute", 0xED},  {"oacute", 0xF3},  {"ouml", 0xF6},    {"divide", 0xF7},  {"uacute", 0xFA},
    {"uuml", 0xFC},     {"yacute", 0xFD},  {"Aogon", 0x104},  {"aogon", 0x105},  {"Cacute", 0x106}, {"cacute", 0x107},
    {"Ccaron", 0x10C},  {"ccaron", 0x10D}, {"Eogon", 0x118},  {"eogon", 0x119},  {"Ecaron", 0x11A}, {"ecaron", 0x11B},
    {"Lstrok", 0x141},  {"lstrok", 0x142}, {"Nacute", 0x143}, {"nacute", 0x144}, {"Sacute", 0x15A}, {"sacute", 0x15B},
    {"Scaron", 0x160},  {"scaron", 0x161}, {"Zacute", 0x179}, {"zacute", 0x17A}, {"Zdot", 0x17B},   {"zdot", 0x17C},
    {"Zcaron", 0x17D},  {"zcaron", 0x17E}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"bull", 0x2022},  {"hellip", 0x2026},
    {"permil", 0x2030}, {"euro", 0x20AC},  {"trade", 0x2122}, {"ensp", 0x2002},  {"emsp", 0x2003},
};

// A numeric reference as browsers read it: nothing, surrogates and numbers
// past Unicode are the replacement character, and 0x80-0x9F the Windows
// characters they stand for.
void DopiszKod(std::string& wynik, std::uint64_t kod)
{
    // Zero, surrogates and too large numbers have no character of their own; DekodujEncje relies
    // on this branch for the numbers it caps.
    if (kod == 0 || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF)) {
        DopiszUtf8(wynik, 0xFFFD);
    } else if (kod >= 0x80 && kod <= 0x9F) {
        const char bajt = static_cast<char>(kod);
        const std::string znak = DecodeCodePage(std::string_view(&bajt, 1), 1252);
        // Bytes that code page leaves undefined stay the control character.
        wynik += znak;
    } else {
        DopiszUtf8(wynik, static_cast<std::uint32_t>(kod));
    }
}

// The limit counts bytes, and the three dots come on top of it: a limit of 40 gives at most 43
// bytes.
std::string Przytnij(std::string_view tekst, size_t maks)
{
    if (tekst.size() <= maks)
        return std::string(tekst);
    return std::string(tekst.substr(0, maks)) + "...";
}

} // namespace

// ---------------------------------------------------------------- problems

void TProblemyWydruku::Dodaj(const std::string& opis)
{
    // The count grows for every problem, but only the first MaksymalnieNazwanych texts are kept,
    // so a template with thousands of faults still gives a short report.
    ++liczba_;
    if (static_cast<int>(opisy_.size()) < MaksymalnieNazwanych)
        opisy_.push_back(opis);
}

// Empty when nothing was counted, which Zglos takes as nothing to show. The last line tells how
// many problems have no text of their own: 25 counted with 20 kept ends in "(oraz 5 innych)".
std::string TProblemyWydruku::Tekst() const
{
    if (liczba_ == 0)
        return {};
    std::string tekst = "Szablon wydruku \"" + szablon_ + "\" zawiera błędy:";
    for (const std::string& opis : opisy_)
        tekst += "\n- " + opis;
    if (liczba_ > static_cast<int>(opisy_.size()))
        tekst += "\n(oraz " + std::to_string(liczba_ - static_cast<int>(opisy_.size())) + " innych)";
    return tekst;
}

// Shows what has gathered since the last report and starts afresh, so a second call with nothing
// new shows nothing. The clearing takes niepelna_ with it; whoever needs that text has to copy it
// first, as Rozwin does into the page.
void TProblemyWydruku::Zglos()
{
    const std::string tekst = Tekst();
    // The text is built before this line because clearing empties what it is built from.
    Wyczysc();
    if (tekst.empty())
        return;
    ZapiszWLogu(tekst);
    PokazOstrzezenie(tekst);
}

// For a problem that leaves the page incomplete: it counts as an ordinary problem and also joins
// niepelna_, separated by "; ". That text has no cap on its entries, unlike the list in the
// report.
void TProblemyWydruku::DodajNiepelna(const std::string& opis)
{
    Dodaj(opis);
    niepelna_ += (niepelna_.empty() ? "" : "; ") + opis;
}

// The template's name stays, so problems added later are still reported under it.
void TProblemyWydruku::Wyczysc()
{
    opisy_.clear();
    liczba_ = 0;
    niepelna_.clear();
}

// -------------------------------------------------------------- attributes

bool TAtrybutyZnacznika::Wartosc(std::string_view nazwa, std::string& wartosc) const
{
    // The first attribute of that name decides, in any letter case. When it is empty the answer is
    // false even if a later duplicate has a value. On false the caller's variable is untouched, so
    // a default set before the call survives.
    for (const auto& [n, w] : lista_)
        if (RowneBezWielkosci(n, nazwa)) {
            if (w.empty())
                return false;
            wartosc = w;
            return true;
        }
    return false;
}

// Without a problem list the bad value passes silently; the getter's false is then the only sign
// of it.
void TAtrybutyZnacznika::Zglos(std::string_view nazwa, std::string_view wartosc, std::string_view powod) const
{
    if (problemy_)
        problemy_->Dodaj("znacznik " + slowo_ + ", atrybut " + std::string(nazwa) + "=\"" + Przytnij(wartosc, 40) +
                         "\": " + std::string(powod));
}

// False both for a missing attribute and for a bad one, but only the bad one is reported. The
// caller's value changes on success only.
bool TAtrybutyZnacznika::Calkowita(std::string_view nazwa, int& wartosc) const
{
    std::string tekst;
    if (!Wartosc(nazwa, tekst))
        return false;
    std::int64_t liczba = 0;
    // Decimal digits with an optional sign, nothing else (no blanks, no "$").
    const size_t start = tekst[0] == '+' || tekst[0] == '-' ? 1 : 0;
    // The size test refuses a sign standing alone. Reading tekst[0] above is valid because Wartosc
    // never succeeds with an empty value.
    const bool cyfry = tekst.size() > start && std::all_of(tekst.begin() + static_cast<std::ptrdiff_t>(start),
                                                           tekst.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The number is read in 64 bits so that one past the int range is seen and reported before the
    // cast: 2147483648 is refused, 2147483647 is taken.
    if (!cyfry || !TryParseInt64(tekst, liczba) || liczba < INT32_MIN || liczba > INT32_MAX) {
        Zglos(nazwa, tekst, "to nie jest liczba całkowita");
        return false;
    }
    wartosc = static_cast<int>(liczba);
    return true;
}

// Takes exactly six hex digits in either case, without a leading "#"; the check comes first, so
// the conversion is given nothing else. A missing attribute is not reported, and on false the
// caller's colour stays.
bool TAtrybutyZnacznika::Kolor(std::string_view nazwa, std::uint32_t& wartosc) const
{
    std::string tekst;
    if (!Wartosc(nazwa, tekst))
        return false;
    const bool szesc = tekst.size() == 6 && std::all_of(tekst.begin(), tekst.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                       });
    if (!szesc) {
        Zglos(nazwa, tekst, "to nie jest kolor RRGGBB");
        return false;
    }
    wartosc = static_cast<std::uint32_t>(TekstHexNaKolor(tekst));
    return true;
}

// Only a capital "T" is true. Any other non-empty value, "t" and "1" among them, sets false
// without a report and still returns true, because the attribute was given.
bool TAtrybutyZnacznika::Flaga(std::string_view nazwa, bool& wartosc) const
{
    std::string tekst;
    if (!Wartosc(nazwa, tekst))
        return false;
    wartosc = tekst == "T";
    return true;
}

// ---------------------------------------------------------------- entities

std::string DekodujEncje(std::string_view tekst)
{
    // One pass, and decoded characters are not read again: "&amp;lt;" becomes "&lt;" and not "<".
    // What is not recognised stays in the text as it was written.
    std::string wynik;
    wynik.reserve(tekst.size());
    for (size_t i = 0; i < tekst.size();) {
        if (tekst[i] != '&') {
            wynik += tekst[i++];
            continue;
        }
        const size_t srednik = tekst.find(';', i + 1);
        // A semicolon more than 40 bytes on belongs to later text, so this "&" is a plain
        // character. Only the "&" is copied, and reading goes on right behind it, so a real entity
        // further along is still found.
        if (srednik == std::string_view::npos || srednik - i > 40) {
            wynik += tekst[i++];
            continue;
        }
        const std::string_view nazwa = tekst.substr(i + 1, srednik - i - 1);
        bool znany = false;
        if (nazwa.size() >= 2 && nazwa[0] == '#') {
            const bool szesnastkowy = nazwa[1] == 'x' || nazwa[1] == 'X';
            const std::string_view cyfry = nazwa.substr(szesnastkowy ? 2 : 1);
            std::uint64_t kod = 0;
            bool dobre = !cyfry.empty();
            for (char c : cyfry) {
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (szesnastkowy && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (szesnastkowy && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0) {
                    dobre = false;
                    break;
                }
                // The cap keeps a long run of digits from overflowing. A capped number stays at
                // the cap with further digits and lies past Unicode, so it ends as the replacement
                // character.
                kod = std::min<std::uint64_t>(kod * (szesnastkowy ? 16 : 10) + static_cast<unsigned>(d), 0x7FFFFFFF);
            }
            if (dobre) {
                DopiszKod(wynik, kod);
                znany = true;
            }
        } else {
            for (const TEncja& e : kEncje)
                if (nazwa == e.Nazwa) {
                    DopiszUtf8(wynik, e.Kod);
                    znany = true;
                    break;
                }
        }
        if (znany) {
            i = srednik + 1;
        } else {
            wynik += tekst[i++];
        }
    }
    return wynik;
}

// Going byte by byte suits UTF-8, because the bytes of its longer characters never equal these
// five ASCII ones. Both quotes are encoded, so the result fits an attribute in either kind. With
// no "<" left, RozwinTekst finds no marker in encoded text. Encoding twice shows: "&amp;" becomes
// "&amp;amp;".
std::string KodujHTML(std::string_view tekst)
{
    std::string wynik;
    wynik.reserve(tekst.size());
    for (char c : tekst) {
        switch (c) {
        case '&': wynik += "&amp;"; break;
        case '<': wynik += "&lt;"; break;
        case '>': wynik += "&gt;"; break;
        case '"': wynik += "&quot;"; break;
        case '\'': wynik += "&#39;"; break;
        default: wynik += c;
        }
    }
    return wynik;
}

// Megabytes are of 1048576 bytes and rounded down: 3000000 gives "2 MB", while 1048575 is still
// written in bytes.
std::string OpisRozmiaru(std::size_t bajty)
{
    return bajty >= (std::size_t{1} << 20) ? std::to_string(bajty >> 20) + " MB" : std::to_string(bajty) + " bajtów";
}

// ------------------------------------------------------------------ reader

bool CzytajZnacznik(std::string_view tekst, size_t pozycja, TZnacznikWydruku& znacznik, std::string& blad,
                    size_t& koniec)
{
    // The caller must pass the position of a marker's opening; it is not checked here. A marker is
    // its keyword, attributes, and the keyword again right before the end of the comment: abc
    // n="5" abc gives the word abc and one attribute. The result is complete only on true, but
    // koniec is set on every return, so the caller can skip a broken marker.
    znacznik = {};
    znacznik.Poczatek = pozycja;
    size_t i = pozycja + 5; // "<!--#"
    const size_t koniecKomentarza = tekst.find("-->", i);
    // Without "-->" the comment runs to the end of the text.
    koniec = koniecKomentarza == std::string_view::npos ? tekst.size() : koniecKomentarza + 3;
    const size_t startSlowa = i;
    while (i < tekst.size() && JestZnakiemNazwy(tekst[i]))
        ++i;
    if (i == startSlowa) {
        blad = "znacznik bez słowa kluczowego";
        return false;
    }
    znacznik.Slowo = std::string(tekst.substr(startSlowa, i - startSlowa));
    bool zamkniety = false;
    while (i < tekst.size()) {
        while (i < tekst.size() && JestOdstepem(tekst[i]))
            ++i;
        if (i >= tekst.size())
            break;
        // The comment ended before the closing keyword was met; zamkniety is still false, so the
        // marker is refused below.
        if (tekst.compare(i, 3, "-->") == 0) {
            koniec = i + 3;
            break;
        }
        if (!JestLitera(tekst[i])) {
            // Not an attribute: the comment is not a marker of ours.
            blad = "nieoczekiwany znak w znaczniku " + znacznik.Slowo;
            koniec = koniecKomentarza == std::string_view::npos ? tekst.size() : koniecKomentarza + 3;
            return false;
        }
        const size_t startNazwy = i;
        while (i < tekst.size() && JestZnakiemNazwy(tekst[i]))
            ++i;
        const std::string nazwa(tekst.substr(startNazwy, i - startNazwy));
        size_t j = i;
        while (j < tekst.size() && (tekst[j] == ' ' || tekst[j] == '\t'))
            ++j;
        if (j >= tekst.size() || tekst[j] != '=') {
            // A name without "=": the closing keyword when it is the last
            // thing before "-->".
            size_t k = j;
            while (k < tekst.size() && JestOdstepem(tekst[k]))
                ++k;
            // The keyword closes the marker only right before the comment's end, and in any letter
            // case. Anywhere else it is an attribute without a value. At the end of the text k
            // equals its size, where compare is still valid and finds no match.
            if (tekst.compare(k, 3, "-->") == 0 && RowneBezWielkosci(nazwa, znacznik.Slowo)) {
                zamkniety = true;
                koniec = k + 3;
                break;
            }
            // Kept with an empty value, which Wartosc treats as missing.
            znacznik.Atrybuty.emplace_back(nazwa, std::string());
            continue;
        }
        i = j + 1;
        while (i < tekst.size() && (tekst[i] == ' ' || tekst[i] == '\t'))
            ++i;
        std::string wartosc;
        // A quoted value may hold blanks and even the characters that end a comment, since it runs
        // to the same quote again; that is why the marker's end on success can lie beyond the
        // first comment end found above. Without a second quote, koniec keeps that first one.
        if (i < tekst.size() && (tekst[i] == '"' || tekst[i] == '\'')) {
            const char cudzyslow = tekst[i];
            const size_t zamkniecie = tekst.find(cudzyslow, i + 1);
            if (zamkniecie == std::string_view::npos) {
                blad = "niezamknięty cudzysłów w znaczniku " + znacznik.Slowo;
                return false;
            }
            wartosc = DekodujEncje(tekst.substr(i + 1, zamkniecie - i - 1));
            i = zamkniecie + 1;
        } else {
            // An unquoted value ends at a blank, "-" or ">" and its entities are not decoded. A
            // negative number therefore needs quotes: n=-5 gives an empty value, and n=12-5 gives
            // 12.
            const size_t start = i;
            while (i < tekst.size() && !JestOdstepem(tekst[i]) && tekst[i] != '-' && tekst[i] != '>')
                ++i;
            wartosc = std::string(tekst.substr(start, i - start));
            // The rest of a cut value up to the next blank is no attribute.
            while (i < tekst.size() && !JestOdstepem(tekst[i]) && tekst.compare(i, 3, "-->") != 0)
                ++i;
        }
        znacznik.Atrybuty.emplace_back(nazwa, std::move(wartosc));
    }
    // Reached when the comment or the whole text ended without the closing keyword; the attributes
    // read so far are then not to be used.
    if (!zamkniety) {
        blad = "brak słowa zamykającego " + znacznik.Slowo + " przed \"-->\"";
        return false;
    }
    znacznik.Koniec = koniec;
    return true;
}

// Lists the markers standing in the text itself in document order, without those a handler's
// result would bring. The problem list may be null; broken markers are then left out silently.
std::vector<TZnacznikWydruku> ZnajdzZnaczniki(std::string_view tekst, TProblemyWydruku* problemy)
{
    std::vector<TZnacznikWydruku> znaczniki;
    size_t i = 0;
    while ((i = tekst.find("<!--", i)) != std::string_view::npos) {
        if (tekst.compare(i, 5, "<!--#") != 0) {
            // An ordinary comment: markers inside it are no markers.
            const size_t k = tekst.find("-->", i + 4);
            if (k == std::string_view::npos) {
                if (problemy)
                    problemy->Dodaj("niezamknięty komentarz HTML");
                break;
            }
            i = k + 3;
            continue;
        }
        TZnacznikWydruku znacznik;
        std::string blad;
        size_t koniec = 0;
        if (CzytajZnacznik(tekst, i, znacznik, blad, koniec))
            znaczniki.push_back(std::move(znacznik));
        else if (problemy)
            problemy->Dodaj(blad);
        // The least step of five characters keeps the scan moving past this opening, whatever end
        // was reported.
        i = std::max(koniec, i + 5);
    }
    return znaczniki;
}

// --------------------------------------------------------------- expansion

TRozwinietaStrona TRozwijanieZnacznikow::Rozwin(std::string_view szablon, const THandler& handler,
                                                TProblemyWydruku& problemy) const
{
    // The problem list is not cleared here, so what the caller added before joins this page's
    // problems and its Niepelna text.
    TRozwinietaStrona strona;
    strona.Tekst.reserve(std::min(szablon.size(), Rozmiar));
    TStan stan;
    RozwinTekst(szablon, 0, handler, problemy, strona, stan);
    // Dropped results are reported once with their number, after the walk, because only then is
    // the count final.
    if (stan.Pominiete > 0)
        problemy.DodajNiepelna("strona dłuższa niż " + OpisRozmiaru(Rozmiar) +
                               "; liczba pominiętych znaczników: " + std::to_string(stan.Pominiete));
    // What keeps the page from being whole, also where a marker's object
    // said so (a data table cut short).
    strona.Niepelna = problemy.Niepelna();
    return strona;
}

// Appends the text to the page and calls itself on each handler result. The template stands at
// depth 0, the result of one of its markers at depth 1, and so on. Literal text is copied without
// a size check; only handler results are measured against Rozmiar.
void TRozwijanieZnacznikow::RozwinTekst(std::string_view tekst, int glebokosc, const THandler& handler,
                                        TProblemyWydruku& problemy, TRozwinietaStrona& strona, TStan& stan) const
{
    size_t i = 0;
    while (i < tekst.size()) {
        const size_t k = tekst.find("<!--", i);
        if (k == std::string_view::npos) {
            strona.Tekst.append(tekst.substr(i));
            return;
        }
        strona.Tekst.append(tekst.substr(i, k - i));
        if (tekst.compare(k, 5, "<!--#") != 0) {
            const size_t e = tekst.find("-->", k + 4);
            const size_t dalej = e == std::string_view::npos ? tekst.size() : e + 3;
            if (e == std::string_view::npos)
                problemy.Dodaj("niezamknięty komentarz HTML");
            // An ordinary comment goes to the page unchanged, with any marker inside it left
            // unexpanded. An unclosed one takes the rest of this text with it.
            strona.Tekst.append(tekst.substr(k, dalej - k));
            i = dalej;
            continue;
        }
        TZnacznikWydruku znacznik;
        std::string blad;
        size_t koniec = 0;
        if (!CzytajZnacznik(tekst, k, znacznik, blad, koniec)) {
            problemy.Dodaj(blad);
            // Nothing of a broken marker is laid out.
            i = std::max(koniec, k + 5);
            continue;
        }
        // Moved before the checks below, so that each refusal can simply continue behind the
        // marker.
        i = znacznik.Koniec;
        // Initialised by position, so it depends on the member order of the struct. The result
        // starts empty and stays so for a refused marker, which is recorded all the same; a marker
        // that could not be read is not.
        TRozwinietyZnacznik rozwiniety{
            znacznik.Slowo, std::string(tekst.substr(k, znacznik.Koniec - k)), {}, glebokosc};
        // Ends the recursion when a handler's result holds the same marker again. Markers refused
        // here or for their length do not count towards the page's marker limit.
        if (glebokosc >= MaksymalnaGlebokosc) {
            problemy.Dodaj("znacznik " + znacznik.Slowo + " w tekście wstawionym przez inny znacznik (" +
                           std::to_string(glebokosc) + ". poziom) nie jest rozwijany");
            strona.Znaczniki.push_back(std::move(rozwiniety));
            continue;
        }
        if (znacznik.Koniec - k > MaksymalnaDlugoscZnacznika) {
            problemy.Dodaj("znacznik " + znacznik.Slowo + " dłuższy niż " +
                           std::to_string(MaksymalnaDlugoscZnacznika / 1024) + " KB pominięty");
            strona.Znaczniki.push_back(std::move(rozwiniety));
            continue;
        }
        if (++stan.Licznik > MaksymalnieZnacznikow) {
            // With a limit of 100, marker 101 reports that the page has too many, and from 102 on
            // each one is named as skipped.
            if (stan.Licznik == MaksymalnieZnacznikow + 1)
                problemy.Dodaj("ponad " + std::to_string(MaksymalnieZnacznikow) + " znaczników na stronie");
            else
                problemy.Dodaj("znacznik " + znacznik.Slowo + " pominięty");
            strona.Znaczniki.push_back(std::move(rozwiniety));
            continue;
        }
        // Only the attributes are moved out; the keyword is still needed for the message if the
        // handler fails.
        TAtrybutyZnacznika atrybuty(znacznik.Slowo, std::move(znacznik.Atrybuty), &problemy);
        std::string wynik;
        // When the handler fails with an ordinary exception the result stays empty, and the marker
        // is still recorded and the page goes on.
        try {
            wynik = handler(atrybuty);
        } catch (const EPrzerwanoWydruk&) {
            // The user stopped the whole page.
            throw;
        } catch (const std::exception& e) {
            // One failing marker costs its own place on the page only.
            problemy.Dodaj("znacznik " + znacznik.Slowo + ": " + e.what());
        }
        // Whole or not at all: HTML cut inside would leave its tags open.
        if (strona.Tekst.size() + wynik.size() > Rozmiar) {
            // With a limit of 1000 and 900 bytes laid out, a result of 100 bytes fits and one of
            // 101 is dropped; a shorter one further on may still fit.
            ++stan.Pominiete;
            wynik.clear();
        }
        // Copied and not moved, because the call below reads wynik through a view. The stored copy
        // could not serve for that: nested markers are added to the same vector, which may move
        // its elements.
        rozwiniety.Wynik = wynik;
        strona.Znaczniki.push_back(std::move(rozwiniety));
        // The result reaches the page only through this call, which lays out its text and expands
        // its markers before the loop goes on behind this one. Recording the marker first puts it
        // ahead of those nested in it.
        RozwinTekst(wynik, glebokosc + 1, handler, problemy, strona, stan);
    }
}
