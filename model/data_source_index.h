#pragma once
// The value index of a data source's field, as ZnajdzRekordy keeps it: the
// records under the text of their value (texts compared without regard to
// case), each list in the order of the records' decimal texts (10 before 9),
// as lookups hand them on.
//
//   TIndeksWartosci indeks;
//   for (each record r with value v) indeks.Dodaj(r, v);
//   indeks.Zakoncz();
//   if (const TIntList* rekordy = indeks.Znajdz(Variant(12))) ...
#include "model/hashed_lists.h"
#include "model/int_lists.h"
#include "platform/variant.h"

#include <cstdint>
#include <memory>
#include <vector>

class TIndeksWartosci {
public:
    // The plain build turns every value into its text and looks the text
    // up; the fast one (the default) does so once per distinct number and
    // files the records of a number by its bits. Both give the same index.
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

    // The records under the value's text; none when no record has it.
    const TIntList* Znajdz(const Variant& wartosc) const;
    // The number of distinct texts.
    int LiczbaKluczy() const { return int(listy_.size()); }

private:
    // The list of a text, made when the text is new.
    int32_t Lista(const Variant& wartosc);

    bool szybko_;
    TGVHashedObjectList teksty_; // text -> list number plus one
    std::vector<std::unique_ptr<TIntList>> listy_;

    // While building: the records in walk order with their lists, and the
    // numbers already seen (by kind and bits) with theirs.
    std::vector<int32_t> rekordy_;
    std::vector<int32_t> numeryList_;
    class TTablicaLiczb;
    std::unique_ptr<TTablicaLiczb> liczby_;
};

// The key by which record numbers sort as their decimal texts do
// (std::to_string(a) < std::to_string(b)) without making the texts.
uint64_t KluczTekstuDziesietnego(int32_t liczba);
