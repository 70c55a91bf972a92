#pragma once
// The record of each uid in a data source's record table, whose rows move
// up a record when one before them is removed.
//
//   TIndeksRekordow indeks;
//   indeks.Dodaj(uid);            // the row appended as the last record
//   indeks.Usun(rekord, uid);     // that record's row removed
//   int32_t rekord = indeks.Rekord(uid);
//
// Uids are unique; -1 marks a row without an object, which no uid finds.
#include <cstdint>
#include <unordered_map>
#include <vector>

class TIndeksRekordow {
public:
    // The plain index renumbers every row after a removed one, so removing
    // many records from the front costs their count times the table. The
    // fast one (the default) marks the place of a removed row and counts
    // the marks before a row when it is looked up. Both answer the same.
    explicit TIndeksRekordow(bool szybko = true) : szybko_(szybko) {}

    void Wyczysc();
    void Dodaj(int32_t uid);
    // `uid` is the one the removed row held.
    void Usun(int32_t rekord, int32_t uid);
    // -1 when no row holds the uid.
    int32_t Rekord(int32_t uid) const;

private:
    // The marks of removed places, a binary indexed tree over places 1..n.
    int32_t UsunietePrzed(int32_t miejsce) const; // marks at places 1..miejsce
    void Oznacz(int32_t miejsce);
    int32_t MiejsceRekordu(int32_t rekord) const;

    // uid -> place (0 for none): the record the row had when no row was
    // removed since the index was cleared (the plain index keeps it the
    // record).
    int32_t Miejsce(int32_t uid) const;
    void UstawMiejsce(int32_t uid, int32_t miejsce);
    template <class F>
    void KazdeMiejsce(F&& f);

    bool szybko_;
    // Layers give uids in order from 1, so most are kept in a table by uid
    // (4 bytes a row, where a hash map took some 40); a uid far beyond the
    // rows goes to the map.
    std::vector<int32_t> wgUid_;
    std::unordered_map<int32_t, int32_t> miejsce_;
    int32_t miejsc_ = 0;
    std::vector<int32_t> usuniete_; // empty until a row is removed
};
