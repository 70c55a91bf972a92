/*
 * Checks the hashed lists that map text keys to strings, integers or object pointers. Keys are
 * compared without case, and the first spelling added is the one kept. An index names a slot, and
 * Delete only marks the slot, so counts and loops include deleted ones until they are reused or
 * squeezed out.
 */
#include "model/base/hashed_lists.h"
#include "model/base/list_errors.h"

#include <gtest/gtest.h>

TEST(HashedListTest, KeysFoldCaseIncludingPolishLetters)
{
    TGVHashedStringList list;
    list.Add("Drogi", "a");
    // Folds to the key already present, so this add is ignored: the value stays "a", and five adds
    // give three entries.
    list.Add("DROGI", "b");
    list.Add("ŁÓDŹ", "city");
    list.Add("łódź", "other");
    list.Add("Żółć", "x");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Exists("drogi"));
    EXPECT_EQ(list.GetValue(list.IndexOf("dRoGi")), "a");
    EXPECT_EQ(list.GetKey(list.IndexOf("łódź")), "ŁÓDŹ");
    EXPECT_EQ(list.GetValue(list.IndexOf("ŻÓŁĆ")), "x");
    // Folding changes case only; the Polish letters are not reduced to plain ones.
    EXPECT_FALSE(list.Exists("lodz"));
    EXPECT_EQ(list.IndexOf("nic"), -1);
}

TEST(HashedListTest, DeleteLeavesSlotUntilReused)
{
    TGVHashedIntegerList list(10);
    list.Add("a", 1);
    list.Add("b", 2);
    list.Add("c", 3);
    // Slot 1 is marked, not closed up, so the count stays 3.
    list.Delete("B");
    list.Delete("absent");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.IsDeleted(1));
    EXPECT_FALSE(list.Exists("b"));
    EXPECT_THROW(list.GetKey(1), EDIContainerError);
    EXPECT_THROW(list.GetValue(1), EDIContainerError);
    EXPECT_THROW(list.IsDeleted(3), EDIContainerError);
    EXPECT_THROW(list.IsDeleted(-1), EDIContainerError);
    try {
        list.IsDeleted(3);
    } catch (const EDIContainerError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_EQ(list.GetValue(list.IndexOf("c")), 3);
    // Takes over the deleted slot, which is why the count does not grow to 4.
    list.Add("d", 4);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetValue(list.IndexOf("d")), 4);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(HashedListTest, ManyDeletionsCompactAndKeepLookups)
{
    TGVHashedIntegerList list;
    for (int i = 0; i < 1000; ++i)
        list.Add("key" + std::to_string(i), i);
    for (int i = 0; i < 1000; ++i)
        if (i % 10 != 0)
            list.Delete("KEY" + std::to_string(i));
    int live = 0;
    // GetKey and GetValue throw on a deleted slot, so a walk must ask IsDeleted first.
    for (int slot = 0; slot < list.GetCount(); ++slot)
        if (!list.IsDeleted(slot)) {
            ++live;
            EXPECT_EQ("key" + std::to_string(list.GetValue(slot)), list.GetKey(slot));
        }
    EXPECT_EQ(live, 100);
    // Fewer slots than adds proves that the deletions compacted the list; an index held across
    // Delete can therefore go stale.
    EXPECT_LT(list.GetCount(), 1000);
    for (int i = 0; i < 1000; i += 10)
        ASSERT_EQ(list.GetValue(list.IndexOf("Key" + std::to_string(i))), i);
}

TEST(HashedListTest, ObjectListRefersWithoutOwning)
{
    int a = 1, b = 2;
    TGVHashedObjectList list;
    list.Add("Węzeł", &a);
    list.Add("WĘZEŁ", &b);
    EXPECT_EQ(list.FindObject("węzeł"), &a);
    EXPECT_EQ(list.FindObject("inny"), nullptr);
    EXPECT_EQ(list.GetObject(0), &a);
}
