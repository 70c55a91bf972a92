#include "kernel/hash_lists.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>

#include "platform/errors.h"

namespace {

// The hash is a CRC-32 with neither the initial nor the final inversion;
// zlib's CRC undone at both ends gives the same number.
std::uint32_t ZlibRawCrc(const std::string& s)
{
    const auto crc = crc32(0xFFFFFFFFul, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    return static_cast<std::uint32_t>(crc ^ 0xFFFFFFFFul);
}

class Dummy : public TObject {};

} // namespace

TEST(HashStringList, HashMatchesCrcWithoutInversion)
{
    for (std::string key : {"", "a", "Area.Color", "ŁÓDŹ", "key with blanks", "0123456789"})
        EXPECT_EQ(GisHashKey(key), ZlibRawCrc(key)) << key;
}

TEST(HashStringList, AddFindReplaceDelete)
{
    TGIS_HashStringList list;
    list.Add("alpha", "1");
    list.Add("beta", "2");
    list.Add("alpha", "3"); // replaces
    std::string v;
    EXPECT_TRUE(list.Find("alpha", v));
    EXPECT_EQ(v, "3");
    EXPECT_EQ(list.Count(), 2u);

    list.SetValue("gamma", "x"); // a missing key stays missing
    EXPECT_FALSE(list.Find("gamma", v));
    EXPECT_EQ(v, "");
    list.SetValue("beta", "22");
    EXPECT_TRUE(list.Find("beta", v));
    EXPECT_EQ(v, "22");

    EXPECT_EQ(list.Delete("alpha"), "3");
    EXPECT_EQ(list.Delete("alpha"), "");
    EXPECT_FALSE(list.Find("alpha", v));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.Find("beta", v));
}

TEST(HashStringList, CaseSensitivity)
{
    TGIS_HashStringList exact;
    exact.Add("Key", "1");
    std::string v;
    EXPECT_FALSE(exact.Find("KEY", v));
    EXPECT_TRUE(exact.Find("Key", v));

    TGIS_HashStringList folded;
    folded.CaseSensitive = false;
    folded.Add("Key", "1");
    folded.Add("łódź", "2");
    EXPECT_TRUE(folded.Find("KEY", v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(folded.Find("ŁÓDŹ", v)); // Polish letters fold too
    EXPECT_EQ(v, "2");
    folded.Add("KEY", "3"); // same key: the first spelling stays
    std::vector<std::string> keys;
    folded.ForEach([&](const std::string& k, const std::string&, bool&) { keys.push_back(k); });
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Key"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "KEY"), keys.end());
}

TEST(HashStringList, ForEachWalksBucketsInOrderLastEntryFirst)
{
    TGIS_HashStringList list;
    std::vector<std::string> added;
    for (int i = 0; i < 700; ++i) { // more keys than buckets: buckets hold several
        added.push_back("k" + std::to_string(i * 7919));
        list.Add(added.back(), std::to_string(i));
    }
    std::vector<std::pair<std::uint32_t, int>> expected; // (bucket, -insertion)
    for (int i = 0; i < static_cast<int>(added.size()); ++i)
        expected.emplace_back(ZlibRawCrc(added[static_cast<std::size_t>(i)]) & 255u, -i);
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> walked;
    EXPECT_TRUE(list.ForEach([&](const std::string& k, const std::string&, bool&) { walked.push_back(k); }));
    ASSERT_EQ(walked.size(), added.size());
    for (std::size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i], added[static_cast<std::size_t>(-expected[i].second)]);

    // Deleting moves the later entries of a bucket down one place.
    list.Delete(added[static_cast<std::size_t>(-expected[0].second)]);
    walked.clear();
    list.ForEach([&](const std::string& k, const std::string&, bool&) { walked.push_back(k); });
    EXPECT_EQ(walked.front(), added[static_cast<std::size_t>(-expected[1].second)]);
}

TEST(HashStringList, ForEachStopsAndLocks)
{
    TGIS_HashStringList list;
    for (int i = 0; i < 10; ++i)
        list.Add(std::to_string(i), "v");
    int calls = 0;
    EXPECT_FALSE(list.ForEach([&](const std::string&, const std::string&, bool& cont) {
        ++calls;
        cont = calls < 3;
    }));
    EXPECT_EQ(calls, 3);

    // Changing the list from its own walk fails and changes nothing.
    list.ForEach([&](const std::string& k, const std::string&, bool& cont) {
        EXPECT_THROW(list.Add("new", "x"), EAssertionFailed);
        EXPECT_THROW(list.Delete(k), EAssertionFailed);
        EXPECT_THROW(list.Clear(), EAssertionFailed);
        cont = false;
    });
    EXPECT_EQ(list.Count(), 10u);

    // The lock is released also when the callback raises.
    EXPECT_THROW(list.ForEach([](const std::string&, const std::string&, bool&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_NO_THROW(list.Add("after", "x"));
}

TEST(HashList, VariantKeysByTextAndNoOwnership)
{
    TGIS_HashList list;
    Dummy a, b;
    list.Add(Variant(1), &a);
    EXPECT_EQ(list.Get(Variant("1")), &a); // integer 1 and text "1" are one key
    EXPECT_THROW(list.Add(Variant("1"), &b), EAbort);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Get(Variant("x")), nullptr);

    TObject* found = &b;
    EXPECT_FALSE(list.Find(Variant(2), found));
    EXPECT_EQ(found, nullptr);
    list.Add(Variant("KEY"), &b);
    EXPECT_EQ(list.Get(Variant("key")), nullptr); // always case-sensitive
    EXPECT_TRUE(list.Find(Variant("KEY"), found));
    EXPECT_EQ(found, &b);

    EXPECT_EQ(list.Delete(Variant(1)), &a);
    EXPECT_EQ(list.Delete(Variant(1)), nullptr);
    int seen = 0;
    list.ForEach([&](const Variant&, TObject* o, bool&) {
        ++seen;
        EXPECT_EQ(o, &b);
        EXPECT_THROW(list.Add(Variant("z"), &a), EAssertionFailed);
    });
    EXPECT_EQ(seen, 1);
    list.Clear(); // the objects are not freed: they live on the stack here
    EXPECT_EQ(list.Count(), 0u);
}
