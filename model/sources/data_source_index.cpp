#include "model/sources/data_source_index.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <string_view>

namespace {

// A number's kind and bits: equal bits make equal texts, so the text of a
// number is needed once. Other values (texts, binary) answer false.
bool BityLiczby(const Variant& v, uint8_t& rodzaj, uint64_t& bity)
{
    switch (v.Type()) {
    case VariantType::Boolean: bity = v.AsBoolean() ? 1 : 0; break;
    case VariantType::Integer: bity = uint64_t(int64_t(v.AsInteger())); break;
    case VariantType::Int64: bity = uint64_t(v.AsInt64()); break;
    case VariantType::Double: bity = std::bit_cast<uint64_t>(v.AsDouble()); break;
    case VariantType::Currency: bity = uint64_t(v.AsCurrencyScaled()); break;
    case VariantType::Date: bity = std::bit_cast<uint64_t>(v.AsDate()); break;
    default: return false;
    }
    rodzaj = uint8_t(v.Type());
    return true;
}

} // namespace

uint64_t KluczTekstuDziesietnego(int32_t liczba)
{
    // '-' sorts before the digits, so negative numbers come first; then the
    // digits aligned to the left (19 before 2), and of texts that agree so
    // far (2, 20, 200) the shorter first.
    const bool ujemna = liczba < 0;
    const uint64_t modul = ujemna ? uint64_t(-int64_t(liczba)) : uint64_t(liczba);
    uint64_t cyfry = 1;
    for (uint64_t potega = 10; potega <= modul; potega *= 10)
        ++cyfry;
    uint64_t wyrownany = modul;
    for (uint64_t c = cyfry; c < 10; ++c)
        wyrownany *= 10;
    // wyrownany < 10^10 < 2^34, cyfry <= 10 < 2^4.
    return (uint64_t(!ujemna) << 40) | (wyrownany << 4) | cyfry;
}

namespace {

// The number a key was made from: the key holds its digits and their count.
int32_t LiczbaKlucza(uint64_t klucz)
{
    static constexpr uint64_t kPotegi[] = {1,       10,       100,       1000,       10000,      100000,
                                           1000000, 10000000, 100000000, 1000000000, 10000000000};
    const uint64_t cyfry = klucz & 15;
    const uint64_t modul = ((klucz >> 4) & ((uint64_t(1) << 36) - 1)) / kPotegi[10 - cyfry];
    return (klucz >> 40) != 0 ? int32_t(modul) : int32_t(-int64_t(modul));
}

} // namespace

// The numbers seen so far, by kind and bits, with their lists: an open
// hash table, so that filing a record of a known number costs no text and
// no allocation. The table holds only number slots (4 bytes each), the
// numbers lie side by side with their lists: with 10^5 distinct numbers a
// probe touches a slot of 1 MB and an entry of 1.6 MB, two trips to memory
// where a table of whole entries (4 MB) missed the cache more often and
// entries spread over three arrays took four trips.
class TIndeksWartosci::TTablicaLiczb {
public:
    // The list stored for the number, or where to store one (-1 there).
    int32_t& Miejsce(uint8_t rodzaj, uint64_t bity)
    {
        if (2 * (liczby_.size() + 1) > tablica_.size())
            Powieksz();
        int32_t& numer = Szukaj(rodzaj, bity);
        if (numer < 0) {
            numer = int32_t(liczby_.size());
            liczby_.push_back({bity, -1, rodzaj});
        }
        return liczby_[size_t(numer)].lista;
    }

private:
    struct TLiczba {
        uint64_t bity;
        int32_t lista;
        uint8_t rodzaj;
    };

    static size_t Skrot(uint8_t rodzaj, uint64_t bity)
    {
        // splitmix64's finaliser spreads neighbouring numbers apart.
        uint64_t h = bity + 0x9E3779B97F4A7C15ull * (uint64_t(rodzaj) + 1);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return size_t(h ^ (h >> 31));
    }

    // The table's slot of the number: its number there, or -1 where it
    // would go.
    int32_t& Szukaj(uint8_t rodzaj, uint64_t bity)
    {
        const size_t maska = tablica_.size() - 1;
        for (size_t i = Skrot(rodzaj, bity) & maska;; i = (i + 1) & maska) {
            int32_t& numer = tablica_[i];
            if (numer < 0)
                return numer;
            const TLiczba& liczba = liczby_[size_t(numer)];
            if (liczba.bity == bity && liczba.rodzaj == rodzaj)
                return numer;
        }
    }

    void Powieksz()
    {
        tablica_.assign(std::max<size_t>(64, 2 * tablica_.size()), -1);
        for (size_t n = 0; n < liczby_.size(); ++n)
            Szukaj(liczby_[n].rodzaj, liczby_[n].bity) = int32_t(n);
    }

    std::vector<int32_t> tablica_; // slot -> number, -1 free
    std::vector<TLiczba> liczby_;  // by number
};

// The texts of the fast build, folded as the hashed lists fold their keys,
// each filed under its list number: the folded texts lie side by side in
// one block and the table holds only their numbers, where a hashed list
// kept two strings and a node apiece (400 bytes a key, 7 allocations with
// its integer list; with the lists side by side, the index of 10^6 records
// of 10^5 numbers 0.57 s -> 0.31 s and 40 MB -> 16 MB).
class TIndeksWartosci::TTablicaTekstow {
public:
    // The list of the folded text, -1 when it has none.
    int32_t Znajdz(std::string_view klucz) const
    {
        if (tablica_.empty())
            return -1;
        return Szukaj(klucz, Skrot(klucz));
    }

    // Files a folded text that has no list yet under the next number.
    int32_t Dodaj(std::string_view klucz)
    {
        if (2 * (skroty_.size() + 1) > tablica_.size())
            Powieksz();
        const size_t skrot = Skrot(klucz);
        const auto numer = int32_t(skroty_.size());
        tablica_[Wolne(skrot)] = numer;
        skroty_.push_back(uint32_t(skrot));
        znaki_.append(klucz);
        konce_.push_back(uint32_t(znaki_.size()));
        return numer;
    }

private:
    static size_t Skrot(std::string_view klucz) { return std::hash<std::string_view>{}(klucz); }

    std::string_view Tekst(int32_t numer) const
    {
        const uint32_t od = numer == 0 ? 0 : konce_[size_t(numer) - 1];
        return std::string_view(znaki_).substr(od, konce_[size_t(numer)] - od);
    }

    int32_t Szukaj(std::string_view klucz, size_t skrot) const
    {
        const size_t maska = tablica_.size() - 1;
        for (size_t i = skrot & maska;; i = (i + 1) & maska) {
            const int32_t numer = tablica_[i];
            if (numer < 0)
                return -1;
            if (skroty_[size_t(numer)] == uint32_t(skrot) && Tekst(numer) == klucz)
                return numer;
        }
    }

    size_t Wolne(size_t skrot) const
    {
        const size_t maska = tablica_.size() - 1;
        size_t i = skrot & maska;
        while (tablica_[i] >= 0)
            i = (i + 1) & maska;
        return i;
    }

    void Powieksz()
    {
        tablica_.assign(std::max<size_t>(64, 2 * tablica_.size()), -1);
        // The low bits of the kept 32 are all a table below 2^32 slots uses.
        for (size_t n = 0; n < skroty_.size(); ++n)
            tablica_[Wolne(skroty_[n])] = int32_t(n);
    }

    std::vector<int32_t> tablica_; // slot -> text number, -1 free
    std::vector<uint32_t> skroty_; // by text number: the low bits of its hash
    std::vector<uint32_t> konce_;  // by text number: where it ends in znaki_
    std::string znaki_;
};

TIndeksWartosci::TIndeksWartosci(bool szybko)
    : szybko_(szybko), tabelaTekstow_(std::make_unique<TTablicaTekstow>()), liczby_(std::make_unique<TTablicaLiczb>())
{
}

TIndeksWartosci::~TIndeksWartosci() = default;

void TIndeksWartosci::Rezerwuj(size_t rekordy)
{
    rekordy_.reserve(rekordy);
    numeryList_.reserve(rekordy);
}

int32_t TIndeksWartosci::Lista(const Variant& wartosc)
{
    const std::string text = VarToStr(wartosc);
    if (szybko_) {
        const std::string folded = GVFoldKey(text);
        const int32_t found = tabelaTekstow_->Znajdz(folded);
        if (found >= 0)
            return found;
        ++liczbaList_;
        return tabelaTekstow_->Dodaj(folded);
    }
    // The text's object is its list number plus one (never null).
    if (const void* existing = teksty_.FindObject(text))
        return int32_t(reinterpret_cast<uintptr_t>(existing) - 1);
    const int32_t lista = liczbaList_++;
    teksty_.Add(text, reinterpret_cast<void*>(uintptr_t(lista) + 1));
    return lista;
}

int32_t TIndeksWartosci::ZnalezionaLista(const Variant& wartosc) const
{
    const std::string text = VarToStr(wartosc);
    if (szybko_)
        return tabelaTekstow_->Znajdz(GVFoldKey(text));
    const void* lista = teksty_.FindObject(text);
    return lista ? int32_t(reinterpret_cast<uintptr_t>(lista) - 1) : -1;
}

void TIndeksWartosci::Dodaj(int32_t rekord, const Variant& wartosc)
{
    if (wartosc.IsNull() || wartosc.IsEmpty())
        return;
    int32_t lista;
    uint8_t rodzaj;
    uint64_t bity;
    if (szybko_ && BityLiczby(wartosc, rodzaj, bity)) {
        // Two numbers of one text (-0 and 0, or doubles that differ past
        // the digits written) still share that text's list.
        int32_t& miejsce = liczby_->Miejsce(rodzaj, bity);
        if (miejsce < 0)
            miejsce = Lista(wartosc);
        lista = miejsce;
    } else {
        lista = Lista(wartosc);
    }
    rekordy_.push_back(rekord);
    numeryList_.push_back(lista);
}

void TIndeksWartosci::Zakoncz()
{
    // The records of each list, still in walk order, side by side.
    poczatki_.assign(size_t(liczbaList_) + 1, 0);
    for (const int32_t lista : numeryList_)
        ++poczatki_[size_t(lista) + 1];
    for (size_t i = 1; i < poczatki_.size(); ++i)
        poczatki_[i] += poczatki_[i - 1];
    std::vector<uint32_t> wolne(poczatki_.begin(), poczatki_.end() - 1);
    if (szybko_) {
        // Each record as its decimal-text key, which orders the records
        // as their texts do and gives the number back: the lists sort
        // plain integers, with no text and no key made twice.
        std::vector<uint64_t> klucze(rekordy_.size());
        for (size_t i = 0; i < rekordy_.size(); ++i)
            klucze[wolne[size_t(numeryList_[i])]++] = KluczTekstuDziesietnego(rekordy_[i]);
        rekordy_ = {};
        numeryList_ = {};
        for (size_t lista = 0; lista + 1 < poczatki_.size(); ++lista) {
            const auto od = klucze.begin() + std::ptrdiff_t(poczatki_[lista]);
            const auto doKonca = klucze.begin() + std::ptrdiff_t(poczatki_[lista + 1]);
            if (!std::is_sorted(od, doKonca))
                std::sort(od, doKonca);
        }
        posortowane_.resize(klucze.size());
        std::transform(klucze.begin(), klucze.end(), posortowane_.begin(), LiczbaKlucza);
    } else {
        posortowane_.resize(rekordy_.size());
        for (size_t i = 0; i < rekordy_.size(); ++i)
            posortowane_[wolne[size_t(numeryList_[i])]++] = rekordy_[i];
        rekordy_ = {};
        numeryList_ = {};
        for (size_t lista = 0; lista + 1 < poczatki_.size(); ++lista)
            std::sort(posortowane_.begin() + std::ptrdiff_t(poczatki_[lista]),
                      posortowane_.begin() + std::ptrdiff_t(poczatki_[lista + 1]),
                      [](int32_t a, int32_t b) { return std::to_string(a) < std::to_string(b); });
    }
    liczby_.reset();
}

std::span<const int32_t> TIndeksWartosci::Znajdz(const Variant& wartosc) const
{
    if (wartosc.IsNull() || wartosc.IsEmpty() || poczatki_.empty())
        return {};
    const int32_t lista = ZnalezionaLista(wartosc);
    if (lista < 0)
        return {};
    return std::span<const int32_t>(posortowane_)
        .subspan(poczatki_[size_t(lista)], poczatki_[size_t(lista) + 1] - poczatki_[size_t(lista)]);
}
