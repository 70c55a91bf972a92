#pragma once
// The value index of a data source's field, as ZnajdzRekordy keeps it: the
// records under the text of their value (texts compared without regard to
// case), each list in the order of the records' decimal texts (10 before 9),
// as lookups hand them on.
//
//   TIndeksWartosci indeks;
//   for (each record r with value v) indeks.Dodaj(r, v);
//   indeks.Zakoncz();
//   for (int32_t rekord : indeks.Znajdz(Variant(12))) ...
#include "model/base/hashed_lists.h"
#include "platform/variant.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TIndeksWartosci {
public:
    // The plain build turns every value into its text and files it in a
    // hashed list of texts; the fast one (the default) makes the text once
    // per distinct number, filing the records of a number by its bits, and
    // keeps the texts in a table of its own. Both give the same index.
    explicit TIndeksWartosci(bool szybko = true);
    ~TIndeksWartosci();
    TIndeksWartosci(const TIndeksWartosci&) = delete;
    TIndeksWartosci& operator=(const TIndeksWartosci&) = delete;

    // Room for this many records (a hint).
    void Rezerwuj(size_t rekordy);
    // Files a record under its value; Null and Empty are not indexed.
    void Dodaj(int32_t rekord, const Variant& wartosc);
    // Ends the build: the lists are made and put in order. Nothing may be
    // added afterwards.
    void Zakoncz();

    // The records under the value's text; empty when no record has it.
    std::span<const int32_t> Znajdz(const Variant& wartosc) const;
    // The number of distinct texts.
    int LiczbaKluczy() const { return liczbaList_; }

private:
    // The list of a text, made when the text is new; the list of a text
    // already filed, -1 when there is none.
    int32_t Lista(const Variant& wartosc);
    int32_t ZnalezionaLista(const Variant& wartosc) const;

    bool szybko_;
    int32_t liczbaList_ = 0;
    TGVHashedObjectList teksty_; // the plain build's: text -> list number plus one
    class TTablicaTekstow;       // the fast build's
    std::unique_ptr<TTablicaTekstow> tabelaTekstow_;

    // While building: the records in walk order with their lists, and the
    // numbers already seen (by kind and bits) with theirs.
    std::vector<int32_t> rekordy_;
    std::vector<int32_t> numeryList_;
    class TTablicaLiczb;
    std::unique_ptr<TTablicaLiczb> liczby_;

    // Once built: the records of list n, side by side, from poczatki_[n]
    // up to poczatki_[n + 1].
    std::vector<uint32_t> poczatki_;
    std::vector<int32_t> posortowane_;
};

// The key by which record numbers sort as their decimal texts do
// (std::to_string(a) < std::to_string(b)) without making the texts.
uint64_t KluczTekstuDziesietnego(int32_t liczba);
