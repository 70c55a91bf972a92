/*
 * Pins down the edge behaviour of four small containers: a pointer stack, an integer stack, a
 * variant list and a password store. The tests work on local instances, so they can run in any
 * order. The exception is the last block, which writes through the object shared by calls to
 * GisPasswordList() and has to clear it again, or its entry would outlive the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/odbc/password_list.h"
#include "kernel/stacks.h"
#include "kernel/variant_list.h"

TEST(Stack, PushPopPeekAssign)
{
    int a = 1, b = 2;
    TGIS_Stack s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Peek(), nullptr);
    s.Push(&a);
    s.Push(&b);
    EXPECT_EQ(s.Peek(), &b);

    TGIS_Stack copy;
    copy.Push(&a);
    // Assign replaces and does not append: the &a pushed before must vanish, so two pops empty the
    // copy while s still counts two.
    copy.Assign(s);
    EXPECT_EQ(copy.Pop(), &b);
    EXPECT_EQ(copy.Pop(), &a);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(s.Count(), 2u);
}

TEST(Stack, IntegerStackEmptyGivesZero)
{
    TGIS_StackInteger s;
    // Zero also stands for "nothing there", so only IsEmpty tells an empty stack from a stored 0.
    EXPECT_EQ(s.Pop(), 0);
    EXPECT_TRUE(s.IsEmpty());
    s.Push(-7);
    s.Push(0x7FFFFFFF);
    EXPECT_EQ(s.Peek(), 0x7FFFFFFF);
    EXPECT_EQ(s.Pop(), 0x7FFFFFFF);
    EXPECT_EQ(s.Pop(), -7);
    EXPECT_EQ(s.Pop(), 0);
    EXPECT_EQ(s.Peek(), 0);
}

TEST(VariantList, CopiesInAndOut)
{
    TGIS_VariantList list;
    EXPECT_EQ(list.Add(Variant(5)), 0);
    EXPECT_EQ(list.Add(Variant("text")), 1);
    Variant v;
    list.GetValue(1, v);
    EXPECT_TRUE(v.Identical(Variant("text")));
    list.SetValue(0, Variant::Null());
    list.GetValue(0, v);
    EXPECT_TRUE(v.IsNull());
    EXPECT_THROW(list.GetValue(2, v), std::out_of_range);
    EXPECT_THROW(list.SetValue(-1, v), std::out_of_range);
}

TEST(PasswordList, StoreByNameAndKey)
{
    TGIS_PasswordList list;
    list.SetPassword("Store", "pwd", "secret");
    EXPECT_EQ(list.GetPassword("STORE", "PWD"), "secret");
    EXPECT_EQ(list.GetPassword("store", "other"), "");
    list.SetPassword("store", "PWD", ""); // empty keeps the earlier value
    EXPECT_EQ(list.GetPassword("Store", "pwd"), "secret");
    list.SetPassword("store", "pwd", "new");
    EXPECT_EQ(list.GetPassword("Store", "pwd"), "new");
    EXPECT_EQ(list.Count(), 1u);

    TGIS_PasswordList other;
    other.SetPassword("store", "pwd", "merged");
    // Key lookup has to fold case beyond ASCII too, while the value comes back unchanged.
    other.SetPassword("łódź", "user", "ą");
    list.Merge(&other);
    list.Merge(nullptr);
    EXPECT_EQ(list.GetPassword("store", "pwd"), "merged");
    EXPECT_EQ(list.GetPassword("ŁÓDŹ", "USER"), "ą");
    list.Clear();
    EXPECT_EQ(list.GetPassword("store", "pwd"), "");

    GisPasswordList().SetPassword("a", "b", "c");
    EXPECT_EQ(GisPasswordList().GetPassword("A", "B"), "c");
    GisPasswordList().Clear();
    EXPECT_EQ(GisPasswordList().Count(), 0u);
}
