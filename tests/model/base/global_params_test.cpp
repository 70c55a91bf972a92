/*
 * Checks the name and value list TParametryGlobalne through its public calls: names match in
 * either case, entries keep the order of adding, and positions start at zero.
 */
#include "model/base/global_params.h"

#include <gtest/gtest.h>

TEST(ParametryGlobalneTest, NamesIgnoreCaseAndKeepOrder)
{
    TParametryGlobalne p;
    EXPECT_TRUE(p.DodajParametr("rok", "2008"));
    // The refused add leaves the first value in place, so "Rok" still gives "2008" below.
    EXPECT_FALSE(p.DodajParametr("ROK", "2009"));
    EXPECT_TRUE(p.DodajParametr("Miasto", "Łódź"));
    EXPECT_TRUE(p.IstniejeParametr("MIASTO"));
    EXPECT_EQ(p.PobierzWartoscParametru("Rok"), "2008");
    EXPECT_EQ(p.PobierzWartoscParametru("brak"), "");
    ASSERT_EQ(p.LiczbaParametrow(), 2);
    EXPECT_EQ(p.NazwaParametru(1), "Miasto");
    EXPECT_EQ(p.WartoscParametruNr(1), "Łódź");
    EXPECT_EQ(p.NazwaParametru(2), "");
    EXPECT_EQ(p.WartoscParametruNr(-1), "");
}

TEST(ParametryGlobalneTest, SetReplacesAppendsAndEmptyRemoves)
{
    TParametryGlobalne p;
    p.UstawWartoscParametru("A", "1");
    p.UstawWartoscParametru("B", "2");
    // Replacing keeps the position but takes the new spelling: slot 0 is now named "a".
    p.UstawWartoscParametru("a", "x=y");
    ASSERT_EQ(p.LiczbaParametrow(), 2);
    EXPECT_EQ(p.NazwaParametru(0), "a");
    EXPECT_EQ(p.PobierzWartoscParametru("A"), "x=y");
    // An empty value removes the entry.
    p.UstawWartoscParametru("b", "");
    EXPECT_FALSE(p.IstniejeParametr("B"));
    EXPECT_EQ(p.LiczbaParametrow(), 1);
    p.UsunParametr("A");
    // Removing an absent name does nothing.
    p.UsunParametr("A");
    EXPECT_EQ(p.LiczbaParametrow(), 0);
}
