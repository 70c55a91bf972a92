/*
 * Cuts one formula line at a time into tokens for colouring and comment removal. StartLine stores
 * the line and already scans its first token, so a caller reads the current token, calls NextToken
 * and repeats until AtLineEnd. Each scan starts at koniec_, where the last one ended, and moves it
 * on by at least one byte until the line is used up. Only zakres_ carries meaning from one line to
 * the next, which is how an open comment goes on. The line is held as a view, so its text must
 * outlive the scanning.
 */
#include "model/expressions/formula_tokenizer.h"

#include <algorithm>
#include <array>

namespace {

// ASCII letters and '_' only: digits and the bytes of longer UTF-8 characters end an identifier,
// so "sin2" gives the keyword "sin" and then "2" as tkInny.
bool Litera(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

char Mala(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool RowneBezWielkosci(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Mala(x) == Mala(y); });
}

// The length of the UTF-8 character that starts with `c`.
size_t DlugoscZnaku(char c)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and every
    // character would count as one byte long.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0xF0)
        return 4;
    if (u >= 0xE0)
        return 3;
    if (u >= 0xC0)
        return 2;
    return 1;
}

} // namespace

const std::vector<std::string_view>& TTokenizerFormuly::SlowaKluczowe()
{
    static const std::vector<std::string_view> words = {
        "abs", "acos",         "acosh",        "and",           "asin",   "asinh",  "atan",  "atanh", "avg",
        "cos", "count",        "day",          "DegreeToMeter", "exp",    "frac",   "hour",  "int",   "ln",
        "log", "max",          "Median",       "min",           "minute", "mod",    "month", "not",   "now",
        "or",  "PopnStdDev",   "PopnVariance", "pos",           "rnd",    "second", "sin",   "sqrt",  "stddev",
        "sum", "SumOfSquares", "tan",          "variance",      "xor",    "year"};
    return words;
}

bool TTokenizerFormuly::JestSlowoKluczowe(std::string_view identyfikator)
{
    // Bucketed by length: a handful of comparisons at most.
    static const std::array<std::vector<std::string_view>, 16> byLength = [] {
        std::array<std::vector<std::string_view>, 16> t;
        // The longest keyword has 13 letters and fits the 16 buckets; one of 16 or more would
        // index past the array.
        for (std::string_view w : SlowaKluczowe())
            t[w.size()].push_back(w);
        return t;
    }();
    if (identyfikator.size() >= byLength.size())
        return false;
    for (std::string_view w : byLength[identyfikator.size()])
        if (RowneBezWielkosci(w, identyfikator))
            return true;
    return false;
}

void TTokenizerFormuly::StartLine(std::string_view linia, int)
{
    // A character of code 0 ends the line.
    linia_ = linia.substr(0, std::min(linia.size(), linia.find('\0')));
    start_ = 0;
    koniec_ = 0;
    // A string never runs on into the next line.
    if (zakres_ == zfNapis)
        zakres_ = zfNormalny;
    NextToken();
}

void TTokenizerFormuly::NextToken()
{
    start_ = koniec_;
    // Tested before the range, so an empty line inside a comment gives just the end of the line
    // and the comment stays open.
    if (start_ >= linia_.size()) {
        rodzaj_ = tkKoniecLinii;
        return;
    }
    if (zakres_ == zfKomentarzKlamrowy || zakres_ == zfKomentarzUkosnikowy) {
        rodzaj_ = tkKomentarz;
        KontynuujKomentarz();
        return;
    }
    Skanuj();
}

void TTokenizerFormuly::KontynuujKomentarz()
{
    const std::string_view close = zakres_ == zfKomentarzKlamrowy ? "}" : "*/";
    const size_t at = linia_.find(close, koniec_);
    if (at == std::string_view::npos)
        koniec_ = linia_.size();
    else {
        koniec_ = at + close.size();
        zakres_ = zfNormalny;
    }
}

void TTokenizerFormuly::Skanuj()
{
    const char c = linia_[start_];
    const auto code = static_cast<unsigned char>(c);
    koniec_ = start_ + 1;
    if (c == '\n') {
        rodzaj_ = tkOdstep;
    } else if (c == '\r') {
        if (koniec_ < linia_.size() && linia_[koniec_] == '\n')
            ++koniec_;
        rodzaj_ = tkOdstep;
    } else if (code >= 1 && code <= 32) {
        while (koniec_ < linia_.size() && static_cast<unsigned char>(linia_[koniec_]) >= 1 &&
               static_cast<unsigned char>(linia_[koniec_]) <= 32)
            ++koniec_;
        rodzaj_ = tkOdstep;
    } else if (c == '"') {
        const size_t close = linia_.find('"', koniec_);
        if (close == std::string_view::npos) {
            koniec_ = linia_.size();
            zakres_ = zfNapis;
        } else
            koniec_ = close + 1;
        rodzaj_ = tkNapis;
    } else if (c == '/' && koniec_ < linia_.size() && linia_[koniec_] == '*') {
        rodzaj_ = tkKomentarz;
        zakres_ = zfKomentarzUkosnikowy;
        koniec_ = start_ + 2;
        KontynuujKomentarz();
    } else if (c == '/') {
        rodzaj_ = tkIdentyfikator;
    } else if (c == '{') {
        rodzaj_ = tkKomentarz;
        zakres_ = zfKomentarzKlamrowy;
        KontynuujKomentarz();
    } else if (Litera(c)) {
        while (koniec_ < linia_.size() && Litera(linia_[koniec_]))
            ++koniec_;
        rodzaj_ = JestSlowoKluczowe(TokenText()) ? tkSlowoKluczowe : tkIdentyfikator;
    } else {
        // The cap keeps a character cut off at the end of the line from reaching past it.
        koniec_ = std::min(linia_.size(), start_ + DlugoscZnaku(c));
        rodzaj_ = tkInny;
    }
}
