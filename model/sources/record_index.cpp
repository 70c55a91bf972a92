#include "model/sources/record_index.h"

#include <cstddef>

namespace {

// Uids below this many past twice the rows go to the table.
constexpr int32_t kZapasTablicy = 1024;

} // namespace

int32_t TIndeksRekordow::Miejsce(int32_t uid) const
{
    if (uid >= 0 && std::size_t(uid) < wgUid_.size() && wgUid_[std::size_t(uid)] != 0)
        return wgUid_[std::size_t(uid)];
    // The table may have grown past a uid that went to the map before.
    if (miejsce_.empty())
        return 0;
    const auto it = miejsce_.find(uid);
    return it == miejsce_.end() ? 0 : it->second;
}

void TIndeksRekordow::UstawMiejsce(int32_t uid, int32_t miejsce)
{
    if (const auto it = miejsce_.find(uid); it != miejsce_.end()) {
        if (miejsce == 0)
            miejsce_.erase(it);
        else
            it->second = miejsce;
    } else if (uid >= 0 && std::size_t(uid) < wgUid_.size())
        wgUid_[std::size_t(uid)] = miejsce;
    else if (miejsce != 0)
        miejsce_.emplace(uid, miejsce);
}

template <class F>
void TIndeksRekordow::KazdeMiejsce(F&& f)
{
    for (int32_t& m : wgUid_)
        if (m != 0)
            f(m);
    for (auto& entry : miejsce_)
        f(entry.second);
}

void TIndeksRekordow::Wyczysc()
{
    wgUid_.clear();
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
    if (uid < 0 || Miejsce(uid) != 0)
        return;
    if (std::size_t(uid) >= wgUid_.size() && int64_t(uid) < 2 * int64_t(miejsc_) + kZapasTablicy)
        wgUid_.resize(std::size_t(uid) + 1, 0);
    UstawMiejsce(uid, miejsc_);
}

void TIndeksRekordow::Usun(int32_t rekord, int32_t uid)
{
    if (!szybko_) {
        if (Miejsce(uid) == rekord)
            UstawMiejsce(uid, 0);
        KazdeMiejsce([rekord](int32_t& r) {
            if (r > rekord)
                --r;
        });
        --miejsc_;
        return;
    }
    if (usuniete_.empty())
        usuniete_.assign(std::size_t(miejsc_) + 1, 0);
    const int32_t miejsce = MiejsceRekordu(rekord);
    Oznacz(miejsce);
    if (Miejsce(uid) == miejsce)
        UstawMiejsce(uid, 0);
}

int32_t TIndeksRekordow::Rekord(int32_t uid) const
{
    const int32_t miejsce = Miejsce(uid);
    if (miejsce == 0)
        return -1;
    return miejsce - UsunietePrzed(miejsce);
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
