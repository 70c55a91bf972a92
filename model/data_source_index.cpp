#include "model/data_source_index.h"

#include <algorithm>
#include <bit>
#include <string>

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

// The numbers seen so far, by kind and bits, with their lists: an open
// hash table, so that filing a record of a known number costs no text and
// no allocation. The table holds only number slots (4 bytes each), the
// numbers themselves lie side by side: with 10^5 distinct numbers both stay
// near the processor (1 MB and 0.9 MB), where a table of whole entries
// (4 MB) made every probe a trip to memory (0.40 s -> 0.25 s of probing
// for 10^6 records).
class TIndeksWartosci::TTablicaLiczb {
public:
    // The list stored for the number, or where to store one (-1 there).
    int32_t& Miejsce(uint8_t rodzaj, uint64_t bity)
    {
        if (2 * (bity_.size() + 1) > tablica_.size())
            Powieksz();
        int32_t& numer = Szukaj(rodzaj, bity);
        if (numer < 0) {
            numer = int32_t(bity_.size());
            bity_.push_back(bity);
            rodzaje_.push_back(rodzaj);
            listy_.push_back(-1);
        }
        return listy_[size_t(numer)];
    }

private:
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
            if (numer < 0 || (bity_[size_t(numer)] == bity && rodzaje_[size_t(numer)] == rodzaj))
                return numer;
        }
    }

    void Powieksz()
    {
        tablica_.assign(std::max<size_t>(64, 2 * tablica_.size()), -1);
        for (size_t n = 0; n < bity_.size(); ++n)
            Szukaj(rodzaje_[n], bity_[n]) = int32_t(n);
    }

    std::vector<int32_t> tablica_; // slot -> number, -1 free
    std::vector<uint64_t> bity_;   // by number
    std::vector<uint8_t> rodzaje_;
    std::vector<int32_t> listy_;
};

TIndeksWartosci::TIndeksWartosci(bool szybko) : szybko_(szybko), liczby_(std::make_unique<TTablicaLiczb>()) {}

TIndeksWartosci::~TIndeksWartosci() = default;

void TIndeksWartosci::Rezerwuj(size_t rekordy)
{
    rekordy_.reserve(rekordy);
    numeryList_.reserve(rekordy);
}

int32_t TIndeksWartosci::Lista(const Variant& wartosc)
{
    // The text's object is its list number plus one (never null).
    const std::string text = VarToStr(wartosc);
    if (const void* existing = teksty_.FindObject(text))
        return int32_t(reinterpret_cast<uintptr_t>(existing) - 1);
    const auto lista = int32_t(listy_.size());
    listy_.push_back(std::make_unique<TIntList>());
    teksty_.Add(text, reinterpret_cast<void*>(uintptr_t(lista) + 1));
    return lista;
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
    std::vector<size_t> poczatek(listy_.size() + 1, 0);
    for (const int32_t lista : numeryList_)
        ++poczatek[size_t(lista) + 1];
    for (size_t i = 1; i < poczatek.size(); ++i)
        poczatek[i] += poczatek[i - 1];
    std::vector<int32_t> uporzadkowane(rekordy_.size());
    {
        std::vector<size_t> wolne(poczatek.begin(), poczatek.end() - 1);
        for (size_t i = 0; i < rekordy_.size(); ++i)
            uporzadkowane[wolne[size_t(numeryList_[i])]++] = rekordy_[i];
    }
    for (size_t lista = 0; lista < listy_.size(); ++lista) {
        const auto od = uporzadkowane.begin() + std::ptrdiff_t(poczatek[lista]);
        const auto doKonca = uporzadkowane.begin() + std::ptrdiff_t(poczatek[lista + 1]);
        if (szybko_) {
            const auto mniejszy = [](int32_t a, int32_t b) {
                return KluczTekstuDziesietnego(a) < KluczTekstuDziesietnego(b);
            };
            if (!std::is_sorted(od, doKonca, mniejszy))
                std::sort(od, doKonca, mniejszy);
        } else {
            std::sort(od, doKonca, [](int32_t a, int32_t b) { return std::to_string(a) < std::to_string(b); });
        }
        TIntList& rekordyListy = *listy_[lista];
        for (auto it = od; it != doKonca; ++it)
            rekordyListy.Add(*it);
    }
    rekordy_ = {};
    numeryList_ = {};
    liczby_.reset();
}

const TIntList* TIndeksWartosci::Znajdz(const Variant& wartosc) const
{
    if (wartosc.IsNull() || wartosc.IsEmpty())
        return nullptr;
    const void* lista = teksty_.FindObject(VarToStr(wartosc));
    return lista ? listy_[size_t(reinterpret_cast<uintptr_t>(lista) - 1)].get() : nullptr;
}
