#include "model/sources/record_index.h"

#include <cstddef>

void TIndeksRekordow::Wyczysc()
{
    miejsce_.clear();
    miejsc_ = 0;
    usuniete_.clear();
}

void TIndeksRekordow::Dodaj(int32_t uid)
{
    ++miejsc_;
    if (!usuniete_.empty()) {
        // The tree grows by the node of the new place: it sums the places
        // its range holds before it (the new place itself is no mark).
        const int32_t od = miejsc_ - (miejsc_ & -miejsc_);
        usuniete_.push_back(UsunietePrzed(miejsc_ - 1) - UsunietePrzed(od));
    }
    if (uid >= 0)
        miejsce_.emplace(uid, miejsc_);
}

void TIndeksRekordow::Usun(int32_t rekord, int32_t uid)
{
    if (!szybko_) {
        if (const auto it = miejsce_.find(uid); it != miejsce_.end() && it->second == rekord)
            miejsce_.erase(it);
        for (auto& [u, r] : miejsce_)
            if (r > rekord)
                --r;
        --miejsc_;
        return;
    }
    if (usuniete_.empty())
        usuniete_.assign(std::size_t(miejsc_) + 1, 0);
    const int32_t miejsce = MiejsceRekordu(rekord);
    Oznacz(miejsce);
    if (const auto it = miejsce_.find(uid); it != miejsce_.end() && it->second == miejsce)
        miejsce_.erase(it);
}

int32_t TIndeksRekordow::Rekord(int32_t uid) const
{
    const auto it = miejsce_.find(uid);
    if (it == miejsce_.end())
        return -1;
    return it->second - UsunietePrzed(it->second);
}

int32_t TIndeksRekordow::UsunietePrzed(int32_t miejsce) const
{
    if (usuniete_.empty())
        return 0;
    int32_t suma = 0;
    for (; miejsce > 0; miejsce -= miejsce & -miejsce)
        suma += usuniete_[std::size_t(miejsce)];
    return suma;
}

void TIndeksRekordow::Oznacz(int32_t miejsce)
{
    for (; miejsce <= miejsc_; miejsce += miejsce & -miejsce)
        ++usuniete_[std::size_t(miejsce)];
}

int32_t TIndeksRekordow::MiejsceRekordu(int32_t rekord) const
{
    // Down the tree: each node covers as many places as its lowest bit,
    // and the rows still there are those places less the marks.
    int32_t miejsce = 0;
    int32_t krok = 1;
    while (krok * 2 <= miejsc_)
        krok *= 2;
    for (; krok > 0; krok /= 2) {
        const int32_t nastepne = miejsce + krok;
        if (nastepne > miejsc_)
            continue;
        const int32_t zostaly = krok - usuniete_[std::size_t(nastepne)];
        if (zostaly < rekord) {
            miejsce = nastepne;
            rekord -= zostaly;
        }
    }
    return miejsce + 1;
}
