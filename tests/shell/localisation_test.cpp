/*
 * Switches the grid's, the ribbon's and the colours' texts between English and Polish and checks
 * what the lookups then return. The chosen texts outlive a single call and are shared by the
 * cases, so the two that apply a table put the English texts back first and again at the end. The
 * remaining case looks just at the tables' sizes and identifiers.
 */
#include "shell/localisation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(LocalisationTest, TablesReplaceTheirTextsAndStayReplaced)
{
    PrzywrocTekstyAngielskie();
    EXPECT_EQ(TekstZasobu("GridSortDescending"), "Sort Descending");
    EXPECT_EQ(TekstZasobu("RibbonMinimize"), "Mi&nimize the Ribbon");

    UstawTekstyWstazki();
    EXPECT_EQ(TekstZasobu("RibbonMinimize"), "Mi&nimalizuj pasek główny");
    // One table does not touch the other's texts.
    EXPECT_EQ(TekstZasobu("GridSortDescending"), "Sort Descending");

    // Applying twice leaves the same texts.
    for (int i = 0; i < 2; ++i) {
        UstawTekstySiatki();
        EXPECT_EQ(TekstZasobu("GridSortDescending"), "Sorttuj malejąco");
        EXPECT_EQ(TekstZasobu("GridGroupByBoxHint"),
                  "Przeciągnij tutaj nagłówek kolumny w celu pogrupowania po tej kolumnie");
        EXPECT_EQ(TekstZasobu("GridSortBySummaryFor"), "%s dla %s");
        EXPECT_EQ(TekstZasobu("FilterShowRowsWhere"), "Pokaż wiersze, w których:");
    }
    // The two "None" texts of the grid are two resources with one Polish text.
    EXPECT_EQ(TekstZasobu("GridSummaryNone"), "Żadne");
    EXPECT_EQ(TekstZasobu("GridSortByGroupSummaryNone"), "Żadne");
    // An unknown identifier shows itself.
    EXPECT_EQ(TekstZasobu("NoSuchText"), "NoSuchText");
    PrzywrocTekstyAngielskie();
}

TEST(LocalisationTest, TablesAreComplete)
{
    EXPECT_EQ(TekstySiatki().size(), 78u);
    EXPECT_EQ(TekstyWstazki().size(), 6u);
    std::set<std::string> ids;
    // Both tables feed one set, so an identifier repeated within a table or between the two fails
    // and is named.
    for (const auto* table : {&TekstySiatki(), &TekstyWstazki()})
        for (const TTekstZasobu& t : *table)
            EXPECT_TRUE(ids.insert(t.id).second) << t.id;
}

TEST(LocalisationTest, ColourNames)
{
    PrzywrocTekstyAngielskie();
    // The low byte is red, so 0x0000FF is red and 0xFF0000 in the list below is blue.
    EXPECT_EQ(NazwaKoloru(0x0000FF), "Red");
    UstawNazwyKolorow();
    const struct {
        std::uint32_t colour;
        const char* name;
    } cases[] = {
        {0x000000, "Czarny"},    {0x000080, "Kasztanowy"}, {0x008000, "Zielony"},         {0x008080, "Oliwkowy"},
        {0x800000, "Granatowy"}, {0x800080, "Purpurowy"},  {0x808000, "Morski"},          {0x808080, "Szary"},
        {0xC0C0C0, "Srebrny"},   {0x0000FF, "Czerwony"},   {0x00FF00, "Limonkowy"},       {0x00FFFF, "Żółty"},
        {0xFF0000, "Niebieski"}, {0xFF00FF, "Fuksia"},     {0xFFFF00, "Jasno niebieski"}, {0xFFFFFF, "Biały"},
    };
    // A fatal check, because the loop indexes the program's list by the position in this one.
    ASSERT_EQ(NazwaneKolory().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(NazwaneKolory()[i].kolor, cases[i].colour);
        EXPECT_EQ(NazwaKoloru(cases[i].colour), cases[i].name);
    }
    // A colour outside the list has an empty name.
    EXPECT_EQ(NazwaKoloru(0x123456), "");
    PrzywrocTekstyAngielskie();
}

} // namespace
