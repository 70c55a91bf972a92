#include "model/sources/record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The record of every uid below `uidy` by a scan of the rows, as the
// table itself answers; -1 for a uid no row holds.
std::vector<int32_t> Skan(const std::vector<int32_t>& wiersze, int32_t uidy)
{
    std::vector<int32_t> rekordy(size_t(uidy), -1);
    for (size_t r = 0; r < wiersze.size(); ++r)
        if (wiersze[r] >= 0)
            rekordy[size_t(wiersze[r])] = int32_t(r + 1);
    return rekordy;
}

} // namespace

// Appends and removals in runs from the front, the back and at random
// (the order deleting a selection takes, and its reverse), rows without an
// object among them: after every step each uid ever added is answered as a
// scan of the rows answers it, by the fast index and the plain one.
TEST(RecordIndex, AnswersAsAScanOfTheRowsAfterEveryStep)
{
    struct Przypadek {
        const char* nazwa;
        int kroki;
        int procentUsuniec;
        int skad; // 0 front, 1 back, 2 anywhere
    };
    const Przypadek przypadki[] = {
        {"all from the front", 300, 100, 0}, {"all from the back", 300, 100, 1},    {"mixed, anywhere", 3000, 45, 2},
        {"mixed, front", 2000, 40, 0},       {"grows after removals", 3000, 20, 2},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        std::mt19937 los(1234);
        TIndeksRekordow szybki, prosty(false);
        std::vector<int32_t> wiersze;
        int32_t nastepnyUid = 10;
        auto dodaj = [&](int32_t uid) {
            szybki.Dodaj(uid);
            prosty.Dodaj(uid);
            wiersze.push_back(uid);
        };
        // A table as loaded: a row without an object every seventh.
        for (int i = 0; i < 300; ++i)
            dodaj(i % 7 == 3 ? -1 : nastepnyUid++);
        const bool najpierwUsun = p.procentUsuniec == 100;
        for (int krok = 0; krok < p.kroki; ++krok) {
            const bool usun = !wiersze.empty() && (najpierwUsun || int(los() % 100) < p.procentUsuniec);
            if (usun) {
                const int32_t rekord = p.skad == 0   ? 1 + int32_t(los() % std::min<size_t>(3, wiersze.size()))
                                       : p.skad == 1 ? int32_t(wiersze.size())
                                                     : 1 + int32_t(los() % wiersze.size());
                const int32_t uid = wiersze[size_t(rekord - 1)];
                szybki.Usun(rekord, uid);
                prosty.Usun(rekord, uid);
                wiersze.erase(wiersze.begin() + (rekord - 1));
            } else {
                dodaj(los() % 5 == 0 ? -1 : nastepnyUid++);
            }
            const std::vector<int32_t> oczekiwane = Skan(wiersze, nastepnyUid);
            ASSERT_EQ(szybki.Rekord(-1), -1);
            for (int32_t uid = 0; uid < nastepnyUid; ++uid) {
                const int32_t oczekiwany = oczekiwane[size_t(uid)];
                ASSERT_EQ(szybki.Rekord(uid), oczekiwany) << "uid " << uid << " step " << krok;
                ASSERT_EQ(prosty.Rekord(uid), oczekiwany) << "uid " << uid << " step " << krok;
            }
        }
        szybki.Wyczysc();
        EXPECT_EQ(szybki.Rekord(10), -1);
        szybki.Dodaj(10);
        EXPECT_EQ(szybki.Rekord(10), 1);
    }
}

// Uids far beyond the rows (a layer whose objects were renumbered, or that
// reads records of a file with gaps) mixed with the usual ones, the
// usual ones then growing past them: every uid keeps its record through
// removals, by the fast index and the plain one.
TEST(RecordIndex, UidsFarBeyondTheRowsKeepTheirRecords)
{
    TIndeksRekordow szybki, prosty(false);
    std::vector<int32_t> wiersze;
    auto dodaj = [&](int32_t uid) {
        szybki.Dodaj(uid);
        prosty.Dodaj(uid);
        wiersze.push_back(uid);
    };
    for (const int32_t uid : {4000, 2'000'000'000, 7, 0})
        dodaj(uid);
    for (int32_t uid = 1; uid <= 3000; ++uid)
        if (uid != 7)
            dodaj(uid == 2500 ? -1 : uid);
    for (int32_t uid = 3001; uid <= 4500; ++uid)
        if (uid != 4000)
            dodaj(uid);
    auto sprawdz = [&](const char* krok) {
        SCOPED_TRACE(krok);
        for (size_t r = 0; r < wiersze.size(); ++r) {
            if (wiersze[r] < 0)
                continue;
            ASSERT_EQ(szybki.Rekord(wiersze[r]), int32_t(r + 1)) << "uid " << wiersze[r];
            ASSERT_EQ(prosty.Rekord(wiersze[r]), int32_t(r + 1)) << "uid " << wiersze[r];
        }
        EXPECT_EQ(szybki.Rekord(2500), -1);
        EXPECT_EQ(prosty.Rekord(4501), -1);
    };
    sprawdz("added");
    for (const int32_t rekord : {2, 1, 100, 3}) {
        const int32_t uid = wiersze[size_t(rekord - 1)];
        szybki.Usun(rekord, uid);
        prosty.Usun(rekord, uid);
        wiersze.erase(wiersze.begin() + (rekord - 1));
        EXPECT_EQ(szybki.Rekord(uid), -1);
        EXPECT_EQ(prosty.Rekord(uid), -1);
    }
    sprawdz("removed");
    // A uid given again keeps its first row.
    szybki.Dodaj(4500);
    EXPECT_EQ(szybki.Rekord(4500), int32_t(wiersze.size()));
}
