/*
 * Checks two integer lists: the plain TIntList, and UIntList::TIntList, which pairs each value
 * with an object pointer and adds a sorted mode, change events and a binary file format. Their
 * handling of bad positions differs: Delete is silent in the first and throws in the second. The
 * tests compare order, positions, capacity and file bytes with values worked out by hand or by
 * std::sort.
 */
#include "model/base/int_lists.h"
#include "model/base/list_errors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>

TEST(IntListTest, DeleteOutsideIsIgnoredAndGetOutsideRaises)
{
    TIntList list;
    list.Add(7);
    list.Add(8);
    // With two entries, -1 and 2 both lie outside; Delete ignores them, while Get and Put throw
    // for such positions.
    list.Delete(-1);
    list.Delete(2);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Get(1), 8);
    EXPECT_THROW(list.Get(2), EListError);
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Put(2, 1), EListError);
    try {
        list.Get(2);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Invalid list index.");
    }
    list.Delete(0);
    EXPECT_EQ(list.Get(0), 8);
}

TEST(IntListTest, IndexOfFindsFirstAndSortHandlesExtremes)
{
    TIntList list;
    // INT_MIN and INT_MAX together catch a comparison done by subtraction, whose result would
    // overflow and give a wrong order.
    for (int32_t v : {5, INT_MIN, 3, 5, INT_MAX, -1})
        list.Add(v);
    EXPECT_EQ(list.IndexOf(5), 0);
    EXPECT_EQ(list.IndexOf(42), -1);
    list.Sort();
    const std::vector<int32_t> expected{INT_MIN, -1, 3, 5, 5, INT_MAX};
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.Get(i), expected[static_cast<size_t>(i)]) << i;
}

TEST(UIntListTest, UnsortedKeepsDuplicatesInOrder)
{
    UIntList::TIntList list;
    list.Add(5);
    list.Add(5);
    list.Add(-3);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.IndexOf(5), 0);
    EXPECT_EQ(list.IndexOf(-3), 2);
    EXPECT_EQ(list.IndexOf(4), -1);
}

TEST(UIntListTest, SortedModeAndDuplicateRules)
{
    int a = 0, b = 0, c = 0;
    struct Case {
        UIntList::TDuplicates dup;
        // Entries left after a second 20 is offered to a list that holds 10, 20 and 30.
        int countAfter;
        bool raises;
    };
    for (const Case& cs : {Case{UIntList::dupIgnore, 3, false}, Case{UIntList::dupAccept, 4, false},
                           Case{UIntList::dupError, 3, true}}) {
        UIntList::TIntList list;
        // Switched on before the values go in, so each one is placed by value: 30, 10, 20 end up
        // as 10, 20, 30.
        list.SetSorted(true);
        list.SetDuplicates(cs.dup);
        list.AddObject(30, &a);
        list.AddObject(10, &b);
        list.AddObject(20, &c);
        if (cs.raises) {
            // The refused value must leave the list as it was, which the count of 3 below
            // confirms.
            EXPECT_THROW(list.Add(20), EListError);
        } else {
            const int index = list.AddObject(20, &a);
            EXPECT_EQ(list.Get(index), 20);
            // The object is set on the answered entry even when the value was
            // already there and ignored.
            EXPECT_EQ(list.GetObject(index), &a);
        }
        ASSERT_EQ(list.GetCount(), cs.countAfter);
        for (int i = 1; i < list.GetCount(); ++i)
            EXPECT_LE(list.Get(i - 1), list.Get(i));
        int index = -1;
        EXPECT_TRUE(list.Find(20, index));
        EXPECT_EQ(index, 1); // the first of equal values
        EXPECT_FALSE(list.Find(25, index));
        // A failed Find still answers where the value would go: 25 belongs after 10, 20 at
        // position 2, or after 10, 20, 20 at position 3.
        EXPECT_EQ(index, cs.countAfter == 4 ? 3 : 2);
        EXPECT_EQ(list.IndexOf(30), cs.countAfter - 1);
        // The value 10 was added second with &b and sorts to the front, so its object must have
        // moved with it.
        EXPECT_EQ(list.GetObject(0), &b);
    }
}

TEST(UIntListTest, IndexErrorsAndChangeEvents)
{
    UIntList::TIntList list;
    std::string trace;
    // Each change writes "[" before and "]" after it. Add, PutObject and the valid Delete give
    // three pairs; the calls that throw must leave no trace, not even an opening bracket.
    list.OnChanging = [&](UIntList::TIntList*) { trace += '['; };
    list.OnChange = [&](UIntList::TIntList*) { trace += ']'; };
    list.Add(1);
    list.PutObject(0, nullptr);
    EXPECT_THROW(list.Get(1), EListError);
    EXPECT_THROW(list.GetObject(-1), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.PutObject(5, nullptr), EListError);
    list.Delete(0);
    list.Clear(); // empty: no events
    EXPECT_EQ(trace, "[][][]");
    try {
        list.Get(0);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index Error");
    }
}

TEST(UIntListTest, SortAndCustomSortAgreeWithStdSort)
{
    // The fixed seed repeats the same values from run to run, so a failure can be reproduced.
    std::mt19937 gen(12);
    std::uniform_int_distribution<int64_t> dist(-1000, 1000);
    UIntList::TIntList list;
    std::vector<int64_t> values;
    for (int i = 0; i < 500; ++i) {
        values.push_back(dist(gen));
        // The pointer is a tag and is not dereferenced. Values lie in -1000 to 1000, so value +
        // 5000 is between 4000 and 6000, and the value can be checked against its tag after
        // sorting.
        list.AddObject(values.back(), reinterpret_cast<void*>(static_cast<intptr_t>(values.back() + 5000)));
    }
    list.Sort();
    std::sort(values.begin(), values.end());
    for (int i = 0; i < list.GetCount(); ++i) {
        ASSERT_EQ(list.Get(i), values[static_cast<size_t>(i)]);
        // Objects travel with their values.
        ASSERT_EQ(reinterpret_cast<intptr_t>(list.GetObject(i)), list.Get(i) + 5000);
    }
    // The callback gets two positions, not values, and reads them through the list. A negative
    // result puts the first one ahead, so answering -1 for the larger value sorts in descending
    // order.
    list.CustomSort([](UIntList::TIntList* l, int a, int b) {
        return l->Get(a) > l->Get(b) ? -1 : (l->Get(a) < l->Get(b) ? 1 : 0);
    });
    for (int i = 1; i < list.GetCount(); ++i)
        ASSERT_GE(list.Get(i - 1), list.Get(i));
}

TEST(UIntListTest, GrowthSteps)
{
    UIntList::TIntList list;
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(i);
        // Records a capacity only when it changes, which leaves the list of growth steps.
        if (capacities.empty() || capacities.back() != list.GetCapacity())
            capacities.push_back(list.GetCapacity());
    }
    // Growth is by 4 up to 12, by 16 up to 76, then by a quarter rounded down: 76 + 19 = 95 and 95
    // + 23 = 118, enough for the 100 values.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(UIntListTest, FileFormatAndReload)
{
    testsupport::TempDir dir;
    UIntList::TIntList list;
    list.Add(1);
    list.Add(-1);
    list.SaveToFile(dir.file("l.bin"));
    const std::string bytes = testsupport::ReadFile(dir.file("l.bin"));
    // The file holds a four-byte count, then eight bytes for each value, low byte first: 2, then
    // 1, then -1 as eight FF bytes. The length 12 is given because the literal contains zero
    // bytes, which would otherwise end it.
    EXPECT_EQ(bytes, std::string("\x02\0\0\0\x01\0\0\0\0\0\0\0", 12) + std::string(8, '\xFF'));

    UIntList::TIntList sorted;
    sorted.SetSorted(true);
    sorted.Add(99);
    // Loading drops the 99 already there and keeps the sorted order, although the file holds 1
    // before -1.
    sorted.LoadFromFile(dir.file("l.bin"));
    ASSERT_EQ(sorted.GetCount(), 2);
    EXPECT_EQ(sorted.Get(0), -1);
    EXPECT_EQ(sorted.Get(1), 1);

    // A count beyond the file's contents is a read error, not a huge list.
    std::istringstream truncated(std::string("\xFF\xFF\xFF\x7F\x01\0\0\0", 8));
    // The header announces 2147483647 values, but only four bytes follow, less than one value.
    EXPECT_THROW(sorted.LoadFromStream(truncated), EListError);
    EXPECT_THROW(sorted.LoadFromFile(dir.file("missing.bin")), EListError);
}
