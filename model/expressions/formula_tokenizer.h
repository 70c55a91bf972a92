#pragma once
// Cuts a formula line into the tokens that the formula editors colour and
// that comment removal drops: comments ({...} and /*...*/, which may run on
// over the following lines), identifiers and keywords, double-quoted
// strings, blanks and everything else. The state carried from one line to
// the next is the range. Works on UTF-8; positions are byte offsets.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TRodzajTokenu : int {
    tkKomentarz = 0,
    tkIdentyfikator = 1,
    tkSlowoKluczowe = 2,
    tkKoniecLinii = 4,
    tkOdstep = 5,
    tkNapis = 6,
    tkInny = 7,
};

enum TZakresFormuly : int {
    zfNormalny = 0,
    zfKomentarzKlamrowy = 1,
    zfKomentarzUkosnikowy = 2,
    zfNapis = 3,
};

class TTokenizerFormuly {
public:
    void StartLine(std::string_view linia, int numerLinii = 0);
    void NextToken();
    bool AtLineEnd() const { return rodzaj_ == tkKoniecLinii; }
    std::string_view TokenText() const { return linia_.substr(start_, koniec_ - start_); }
    size_t TokenPosition() const { return start_; }
    int GetCurrentTokenKind() const { return rodzaj_; }

    int CurrentRange() const { return zakres_; }
    void SetCurrentRange(int zakres) { zakres_ = zakres; }
    void ClearRange() { zakres_ = zfNormalny; }

    // The 42 keywords, compared without regard to letter case; only a whole
    // run of letters and '_' is tested.
    static bool JestSlowoKluczowe(std::string_view identyfikator);
    static const std::vector<std::string_view>& SlowaKluczowe();

private:
    void Skanuj();
    // Runs the comment of the current range on from `koniec_`.
    void KontynuujKomentarz();

    std::string_view linia_;
    size_t start_ = 0;
    size_t koniec_ = 0;
    int rodzaj_ = tkKoniecLinii;
    int zakres_ = zfNormalny;
};
