// The kept field lists and their restoring guard: a read of the fields that
// raises or gives up half way leaves the lists exactly as kept; a read that
// is accepted keeps what it gave.
#include "wizards/kept_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/sources/data_source_fields.h"

namespace {

struct Lists {
    Lists()
    {
        for (const char* nazwa : {"NAZWA", "KOD"}) {
            TPoleZrodlaDanychCollectionItem* pole = pola.DodajPole();
            pole->SetNazwa(nazwa);
            pole->SetAlias(std::string("Alias ") + nazwa);
            TPolePlikZrodlaDanychCollectionItem* kolumna = kolumny.DodajPole();
            kolumna->SetNazwa(nazwa);
            kolumna->SetAlias(std::string("Kolumna ") + nazwa);
        }
    }
    // A read that got half way: one new field, one new column.
    void HalfRead()
    {
        pola.Clear();
        kolumny.Clear();
        pola.DodajPole()->SetNazwa("NOWE");
        kolumny.DodajPole()->SetNazwa("NOWE");
    }
    std::string Text() const
    {
        std::string out;
        for (int i = 0; i < pola.Count(); ++i)
            out += pola.PobierzPole(i)->GetNazwa() + "=" + pola.PobierzPole(i)->GetZapisanyAlias() + ";";
        out += "|";
        for (int i = 0; i < kolumny.Count(); ++i)
            out += kolumny.PobierzPole(i)->GetNazwa() + "=" + kolumny.PobierzPole(i)->GetZapisanyAlias() + ";";
        return out;
    }
    TPoleZrodlaDanychCollection pola;
    TPolaPlikZrodlaDanychCollection kolumny;
};

} // namespace

TEST(KeptFields, TheGuardPutsTheListsBackUnlessTheReadIsAccepted)
{
    const std::string before = "NAZWA=Alias NAZWA;KOD=Alias KOD;|NAZWA=Kolumna NAZWA;KOD=Kolumna KOD;";
    { // A read that raises.
        Lists l;
        ASSERT_EQ(l.Text(), before);
        const TZachowanePola zachowane(l.pola, &l.kolumny);
        EXPECT_THROW(
            {
                TOdtworzeniePol odtworzenie(zachowane, l.pola, &l.kolumny);
                l.HalfRead();
                throw std::runtime_error("nieczytelny plik");
            },
            std::runtime_error);
        EXPECT_EQ(l.Text(), before);
    }
    { // A read that gives up: the columns only when the guard holds them.
        Lists l;
        const TZachowanePola zachowane(l.pola, &l.kolumny);
        {
            TOdtworzeniePol odtworzenie(zachowane, l.pola);
            l.HalfRead();
        }
        EXPECT_EQ(l.Text(), "NAZWA=Alias NAZWA;KOD=Alias KOD;|NOWE=;");
    }
    { // An accepted read keeps what it gave.
        Lists l;
        const TZachowanePola zachowane(l.pola, &l.kolumny);
        {
            TOdtworzeniePol odtworzenie(zachowane, l.pola, &l.kolumny);
            l.HalfRead();
            odtworzenie.Zatwierdz();
        }
        EXPECT_EQ(l.Text(), "NOWE=;|NOWE=;");
    }
}
