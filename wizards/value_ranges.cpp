/*
 * Turns a field's values into proposed ranges and applies the collision rule to ranges from any
 * source. WartosciPola gathers the finite numbers, KlasyNaturalne splits them into classes, and
 * ScalKolidujace joins classes that touch, so ZaproponujPrzedzialy may return fewer ranges than
 * asked for.
 */
#include "wizards/value_ranges.h"

#include "model/base/text_conversions.h"
#include "model/sources/data_source.h"
#include "platform/large_pages.h"

#include <algorithm>
#include <cmath>

// With start <= end in both ranges this comes down to bi >= aj and ai <= bj. For 0 to 10 and 10 to
// 20, 10 >= 10 and 0 <= 20 hold, so they collide; with 9.9 as the first end they do not.
bool PrzedzialyKoliduja(double ai, double bi, double aj, double bj)
{
    return (ai >= aj || bi >= aj) && (ai <= bj || bi <= bj);
}

bool SaKolizje(const std::vector<TPrzedzialWartosci>& przedzialy)
{
    for (size_t i = 0; i < przedzialy.size(); ++i)
        for (size_t j = i + 1; j < przedzialy.size(); ++j)
            if (PrzedzialyKoliduja(przedzialy[i].Poczatek, przedzialy[i].Koniec, przedzialy[j].Poczatek,
                                   przedzialy[j].Koniec))
                return true;
    return false;
}

void ScalKolidujace(std::vector<TPrzedzialWartosci>& przedzialy)
{
    std::vector<bool> wchloniety(przedzialy.size(), false);
    for (size_t i = 0; i < przedzialy.size(); ++i) {
        if (wchloniety[i])
            continue;
        // A reference, so p widens in place and later ranges meet the widened one: [0, 5], [5, 8],
        // [7, 9] ends as [0, 9].
        TPrzedzialWartosci& p = przedzialy[i];
        for (size_t c = i + 1; c < przedzialy.size(); ++c) {
            if (wchloniety[c])
                continue;
            const TPrzedzialWartosci& q = przedzialy[c];
            if (!PrzedzialyKoliduja(p.Poczatek, p.Koniec, q.Poczatek, q.Koniec))
                continue;
            p.Poczatek = std::min(p.Poczatek, q.Poczatek);
            p.Koniec = std::max(p.Koniec, q.Koniec);
            wchloniety[c] = true;
        }
    }
    // Closes the gaps in place and keeps the order; w never passes i, so no range is overwritten
    // before it has been read.
    size_t w = 0;
    for (size_t i = 0; i < przedzialy.size(); ++i)
        if (!wchloniety[i])
            przedzialy[w++] = przedzialy[i];
    przedzialy.resize(w);
}

namespace {

struct TZebranaWartosc {
    int32_t Rekord;
    double Wartosc;
};

} // namespace

TTablica WartosciPola(TZrodloDanych& zrodlo, const std::string& pole)
{
    // Fresh memory costs a fault on every small page's first touch, which
    // on a million records cost more than the walk: the values are gathered
    // plainly in large pages, and the list is made once at its size with
    // large pages asked for (walk and list of 10^6 values, CPU time:
    // 0.30-0.40 s -> 0.11-0.16 s).
    LargePageArray<TZebranaWartosc> zebrane(
        static_cast<size_t>(zrodlo.LiczbaRekordow > 0 ? zrodlo.LiczbaRekordow : 1 << 16));
    size_t n = 0;
    zrodlo.PrzejdzWartosci(pole, [&zebrane, &n](int32_t rekord, const Variant& wartosc) {
        if (wartosc.IsNull() || wartosc.IsEmpty())
            return true;
        double liczba = 0;
        if (!WariantNaLiczbe(wartosc, liczba) || !std::isfinite(liczba))
            return true;
        // The record count is only the first size. When the array is full it doubles, from 65536
        // to 131072 for instance, and the values so far are copied over.
        if (n == zebrane.size()) {
            LargePageArray<TZebranaWartosc> wieksze(std::max<size_t>(2 * n, 16));
            std::copy(zebrane.begin(), zebrane.end(), wieksze.begin());
            zebrane = std::move(wieksze);
        }
        zebrane[n++] = {rekord, liczba};
        return true;
    });
    TTablica wartosci;
    wartosci.reserve(n);
    // Comes after reserve, which provides the memory, and before the first push_back touches it.
    AdviseLargePages(wartosci.data(), n * sizeof(TElementTablicy));
    for (size_t i = 0; i < n; ++i)
        wartosci.push_back({std::to_string(zebrane[i].Rekord), zebrane[i].Wartosc});
    return wartosci;
}

std::vector<TPrzedzialWartosci> KlasyNaturalne(TTablica& wartosci, int liczba)
{
    std::vector<TPrzedzialWartosci> klasy;
    // Points into wartosci, which must not grow or shrink while these pointers are in use.
    std::vector<TElementTablicy*> wskazniki;
    wskazniki.reserve(wartosci.size());
    AdviseLargePages(wskazniki.data(), wartosci.size() * sizeof(TElementTablicy*));
    for (TElementTablicy& e : wartosci)
        wskazniki.push_back(&e);
    TTablica dolne, gorne;
    TFisher_Jenks_Optymalization klasyfikacja;
    if (!klasyfikacja.WyznaczPrzedzialy(wskazniki, liczba, dolne, gorne))
        return klasy;
    // A ninth or later class takes the last colour, as the table has eight.
    for (size_t i = 0; i < dolne.size() && i < gorne.size(); ++i)
        klasy.push_back(
            {dolne[i].Wartosc, gorne[i].Wartosc, kKoloryPrzedzialow[std::min(i, kKoloryPrzedzialow.size() - 1)]});
    return klasy;
}

std::vector<TPrzedzialWartosci> ZaproponujPrzedzialy(TTablica& wartosci, int liczba)
{
    // No more classes than values: 5 asked for over 3 values becomes 3.
    if (liczba > static_cast<int>(wartosci.size()))
        liczba = static_cast<int>(wartosci.size());
    if (wartosci.size() == 1)
        return {{wartosci[0].Wartosc, wartosci[0].Wartosc, kKoloryPrzedzialow[0]}};
    std::vector<TPrzedzialWartosci> przedzialy = KlasyNaturalne(wartosci, liczba);
    // Equal values can end up on both sides of a break: [1, 2] and [2, 2] share the 2 and become
    // [1, 2].
    ScalKolidujace(przedzialy);
    return przedzialy;
}
