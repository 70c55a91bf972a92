/*
 * Tests a paged R-tree index through its calls and through the raw bytes of its file, so that both
 * the answers and the layout on disk are pinned down. Most file tests build a tree in an inner
 * scope, mark it clean and let it close, then inspect, patch or reopen the file. The offsets
 * follow one layout: 512-byte pages with the header in page 0, and nodes made of a type, a count
 * and 36-byte entries that end in a value or child page. Searches are gathered into multisets, so
 * result order does not matter but duplicates do.
 */
#include "vector/rtree.h"

#include "kernel/gis_exception.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TGIS_Extent Ext(double xmin, double ymin, double xmax, double ymax)
{
    TGIS_Extent e;
    e.XMin = xmin;
    e.YMin = ymin;
    e.XMax = xmax;
    e.YMax = ymax;
    return e;
}

// Goes through memcpy because the offset need not be aligned for an int32_t. The result is in the
// byte order of the machine running the test, and the caller must keep offset + 4 inside the
// string.
int32_t IntAt(const std::string& bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void SetIntAt(std::string& bytes, size_t offset, int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// Runs one search to its end: FindFirst takes the query and FindNext, without arguments, continues
// it from state kept in the tree. A result of -1 ends the loop, so no test stores -1 as a value.
// The same number as the default filter lets every value through.
std::multiset<int32_t> FindAll(TGIS_RTree& tree, const TGIS_Extent& e, int32_t filter = -1)
{
    std::multiset<int32_t> found;
    for (int32_t v = tree.FindFirst(e, filter); v != -1; v = tree.FindNext()) {
        found.insert(v);
        if (found.size() > 1000000)
            ADD_FAILURE() << "search does not end";
    }
    return found;
}

// Passes only when f throws an EGIS_Exception whose text starts with "0034 ". The rest of the
// message is left unchecked here; the test for opening files compares it in full.
template <typename F>
void ExpectCorrupted(F&& f)
{
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 5), "0034 ") << e.what();
    }
}

TEST(RTree, NewFileHasHeaderAndEmptyRootLeaf)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.shp.rtree");
    {
        TGIS_RTree tree(path);
        EXPECT_FALSE(tree.IsReadOnly());
        EXPECT_FALSE(tree.IsInMemory());
        EXPECT_TRUE(tree.IsEmpty());
        EXPECT_EQ(tree.FindFirst(Ext(-1e300, -1e300, 1e300, 1e300)), -1);
    }
    const std::string f = testsupport::ReadFile(path);
    // Two pages of 512 bytes: the header and the root leaf, which exists even though nothing was
    // inserted.
    ASSERT_EQ(f.size(), 1024u);
    EXPECT_EQ(IntAt(f, 0), 0x04407AAD);
    EXPECT_EQ(IntAt(f, 4), 6);
    EXPECT_EQ(IntAt(f, 8), 2);
    EXPECT_EQ(f.substr(12, 9), "Orvemark ");
    EXPECT_EQ(f.substr(24, 6), " RTree");
    EXPECT_EQ(f[30], '\0');
    // The mark of a cleanly closed file. The test for opening files writes 0 here, and the index
    // then starts over empty.
    EXPECT_EQ(IntAt(f, 268), 73);
    // Two pages in use, no entries, no free page (0 ends the free list, since page 0 is the
    // header) and the root in page 1.
    EXPECT_EQ(IntAt(f, 272), 2);
    EXPECT_EQ(IntAt(f, 276), 0);
    EXPECT_EQ(IntAt(f, 280), 0);
    EXPECT_EQ(IntAt(f, 284), 1);
    // Page 1 begins at byte 512. Type 2 is a leaf and type 1 an inner node; the count follows four
    // bytes later.
    EXPECT_EQ(IntAt(f, 512), 2);
    EXPECT_EQ(IntAt(f, 516), 0);
}

TEST(RTree, FourteenthEntrySplitsRootIntoTwoLeaves)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("split.rtree");
    {
        TGIS_RTree tree(path);
        // The rectangles lie in a row with gaps of 5 between them: value 1 spans 10 to 15, value 2
        // spans 20 to 25. A leaf holds 13 at rest, so the fourteenth insert forces the split.
        for (int i = 1; i <= 14; ++i)
            tree.Insert(Ext(i * 10, 0, i * 10 + 5, 5), i);
        tree.SetClean(true);
    }
    const std::string f = testsupport::ReadFile(path);
    // Header, the old leaf in page 1, the new leaf in page 2 and the new root in page 3. The root
    // therefore moves when the tree grows a level.
    ASSERT_EQ(f.size(), 4u * 512);
    EXPECT_EQ(IntAt(f, 284), 3);  // root
    EXPECT_EQ(IntAt(f, 272), 4);  // pages in use
    EXPECT_EQ(IntAt(f, 276), 14); // entries
    const size_t root = 3 * 512;
    EXPECT_EQ(IntAt(f, root), 1);
    EXPECT_EQ(IntAt(f, root + 4), 2);
    // The child page of an entry sits behind its four doubles, at 32 bytes into the entry; the
    // second entry starts 36 bytes after the first.
    EXPECT_EQ(IntAt(f, root + 8 + 32), 1);
    EXPECT_EQ(IntAt(f, root + 8 + 36 + 32), 2);
    for (int page = 1; page <= 2; ++page) {
        const size_t p = page * 512;
        EXPECT_EQ(IntAt(f, p), 2);
        ASSERT_EQ(IntAt(f, p + 4), 7);
        // The split is even and keeps the insertion order: page 1 holds values 1 to 7, and page 2
        // starts at (2 - 1) * 7 + 0 + 1 = 8.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(IntAt(f, p + 8 + 36 * i + 32), (page - 1) * 7 + i + 1);
    }
    TGIS_RTree reopened(path);
    EXPECT_EQ(FindAll(reopened, Ext(0, 0, 1000, 10)).size(), 14u);
    // Borders count as hits: value 7 spans 70 to 75 and touches the query only at x = 75, while
    // value 9 ends exactly at 95.
    EXPECT_EQ(FindAll(reopened, Ext(75, 1, 95, 2)), (std::multiset<int32_t>{7, 8, 9}));
}

TEST(RTree, DeletingEverythingFreesPagesAndReusesTheLastFreed)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("del.rtree");
    std::vector<TGIS_Extent> extents;
    {
        TGIS_RTree tree(path);
        for (int i = 0; i < 200; ++i) {
            // A grid of 20 columns and 10 rows of half-unit boxes that do not touch each other.
            // For i = 45 the integer division gives column 5, row 2, so the box runs from (5, 2)
            // to (5.5, 2.5).
            extents.push_back(Ext(i % 20, i / 20, i % 20 + 0.5, i / 20 + 0.5));
            tree.Insert(extents.back(), i);
        }
        // Delete needs the rectangle and the value to match the same entry. Value 6 exists, but
        // under extents[6]; the next line tries a stored value with a rectangle that is not in the
        // tree.
        EXPECT_FALSE(tree.Delete(extents[5], 6)); // value held elsewhere
        EXPECT_FALSE(tree.Delete(Ext(100, 100, 101, 101), 5));
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(tree.Delete(extents[i], i)) << i;
        EXPECT_TRUE(tree.IsEmpty());
        EXPECT_EQ(FindAll(tree, Ext(-100, -100, 100, 100)).size(), 0u);
        tree.SetClean(true);
    }
    std::string f = testsupport::ReadFile(path);
    const int32_t pages = static_cast<int32_t>(f.size() / 512);
    EXPECT_EQ(IntAt(f, 272), 2); // header and the root alone
    // The root's page is read from the header, because splits and deletions may have left it
    // somewhere other than page 1.
    const int32_t root = IntAt(f, 284);
    EXPECT_EQ(IntAt(f, root * 512), 2);
    EXPECT_EQ(IntAt(f, root * 512 + 4), 0);
    // Every other page is on the free list exactly once.
    std::set<int32_t> freeList;
    // The header holds the first free page, and the first integer of each free page holds the next
    // one. The two assertions stop the walk on a repeated page or one past the end, before that
    // page's link is read.
    for (int32_t p = IntAt(f, 280); p != 0; p = IntAt(f, p * 512)) {
        ASSERT_TRUE(freeList.insert(p).second);
        ASSERT_LT(p, pages);
    }
    EXPECT_EQ(static_cast<int32_t>(freeList.size()), pages - 2);
    const int32_t head = IntAt(f, 280);
    {
        TGIS_RTree tree(path);
        // Fourteen inserts into the empty root leaf cause exactly one split, which needs a page
        // for the second leaf and another for the new root.
        for (int i = 0; i < 14; ++i)
            tree.Insert(extents[i], i);
        tree.SetClean(true);
    }
    f = testsupport::ReadFile(path);
    EXPECT_EQ(f.size(), size_t(pages) * 512);                       // no growth: freed pages were reused
    // Reads the child of the root's second entry, which is the leaf made by the split. It must be
    // the old head of the free list, so the page freed last is taken first.
    EXPECT_EQ(IntAt(f, (IntAt(f, 284)) * 512 + 8 + 36 + 32), head); // the split's new page
}

TEST(RTree, SearchTouchesBordersAndFiltersValues)
{
    TGIS_RTree tree;
    EXPECT_TRUE(tree.IsInMemory());
    tree.Insert(Ext(0, 0, 10, 10), 11);
    tree.Insert(Ext(10, 10, 20, 20), 12);
    tree.Insert(Ext(5, 5, 6, 6), 12);
    tree.Insert(Ext(30, 30, 40, 40), 13);
    // The query meets the second rectangle only at the corner (20, 20). The other entry with value
    // 12 spans 5 to 6 and must not be found, so the value appears once.
    EXPECT_EQ(FindAll(tree, Ext(20, 20, 25, 25)), (std::multiset<int32_t>{12}));
    EXPECT_EQ(FindAll(tree, Ext(-5, 10, 0, 15)), (std::multiset<int32_t>{11}));
    EXPECT_EQ(FindAll(tree, Ext(0, 0, 100, 100), 12), (std::multiset<int32_t>{12, 12}));
    EXPECT_EQ(FindAll(tree, Ext(21, 21, 29, 29)), (std::multiset<int32_t>{}));
    // Equal values in one leaf are each returned once.
    TGIS_RTree dup;
    // Forty equal entries do not fit one leaf of 13, so splits must cope with rectangles that give
    // no hint how to divide them, and the search must still visit each leaf once.
    for (int i = 0; i < 40; ++i)
        dup.Insert(Ext(1, 1, 2, 2), 7);
    EXPECT_EQ(FindAll(dup, Ext(0, 0, 3, 3)).size(), 40u);
    EXPECT_EQ(FindAll(dup, Ext(0, 0, 3, 3), 7).size(), 40u);
}

// Random rectangles inserted and deleted; every query is checked against a
// plain scan of what should be in the index.
void CheckAgainstBruteForce(TGIS_RTree& tree, std::mt19937& gen)
{
    std::uniform_real_distribution<double> pos(-1000, 1000), size(0, 40), qsize(0, 300);
    std::map<int32_t, TGIS_Extent> live;
    auto check = [&](int queries) {
        for (int q = 0; q < queries; ++q) {
            const double x = pos(gen), y = pos(gen);
            const TGIS_Extent e = Ext(x, y, x + qsize(gen), y + qsize(gen));
            std::multiset<int32_t> expected;
            // Closed comparisons on all four sides, so rectangles that merely touch the query are
            // expected, as in the index itself.
            for (const auto& [v, r] : live)
                if (r.XMin <= e.XMax && r.XMax >= e.XMin && r.YMin <= e.YMax && r.YMax >= e.YMin)
                    expected.insert(v);
            ASSERT_EQ(FindAll(tree, e), expected);
        }
    };
    // Values are not reused after deletion, so a deleted entry that turns up again cannot be
    // mistaken for a live one.
    int32_t next = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 400; ++i) {
            const double x = pos(gen), y = pos(gen);
            live[next] = Ext(x, y, x + size(gen), y + size(gen));
            tree.Insert(live[next], next);
            ++next;
        }
        std::vector<int32_t> keys;
        for (const auto& kv : live)
            keys.push_back(kv.first);
        std::shuffle(keys.begin(), keys.end(), gen);
        // A third of the live entries go in each round, rounded down. The first round leaves 400 -
        // 133 = 267 and the second 667 - 222 = 445, so the tree grows overall while pages are also
        // emptied. The keys were copied and shuffled first because erasing changes the map.
        for (size_t i = 0; i < keys.size() / 3; ++i) {
            ASSERT_TRUE(tree.Delete(live[keys[i]], keys[i]));
            live.erase(keys[i]);
        }
        EXPECT_EQ(tree.EntryCount(), static_cast<int32_t>(live.size()));
        check(60);
    }
    // Touching: a query that is exactly a stored rectangle's corner point.
    const auto& [v, r] = *live.begin();
    EXPECT_TRUE(FindAll(tree, Ext(r.XMax, r.YMax, r.XMax, r.YMax)).count(v));
}

TEST(RTree, RandomInsertDeleteMatchesBruteForceInMemoryAndOnFile)
{
    // One generator serves both runs, so the file index gets a different sequence from the one in
    // memory, yet each run of the test repeats the same numbers.
    std::mt19937 gen(12345);
    {
        TGIS_RTree memory;
        CheckAgainstBruteForce(memory, gen);
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("random.rtree");
    int32_t entries = 0;
    std::multiset<int32_t> all;
    {
        TGIS_RTree file(path);
        CheckAgainstBruteForce(file, gen);
        entries = file.EntryCount();
        // Positions stay within 1000 and sizes within 40, so this query covers every entry. The
        // result is kept to compare with the reopened file.
        all = FindAll(file, Ext(-2000, -2000, 2000, 2000));
        file.SetClean(true);
    }
    TGIS_RTree reopened(path);
    EXPECT_EQ(reopened.EntryCount(), entries);
    EXPECT_EQ(FindAll(reopened, Ext(-2000, -2000, 2000, 2000)), all);
}

TEST(RTree, AFileIndexWhosePagesAreKeptAnswersAsOneInMemory)
{
    // The file index keeps the pages it reads and writes; while pages are
    // split, freed and reused, and after it is opened again, every answer
    // must still be the file's.
    std::mt19937 gen(777);
    std::uniform_real_distribution<double> pos(0, 10000), size(0, 30);
    testsupport::TempDir dir;
    const std::string path = dir.file("large.rtree");
    TGIS_RTree memory;
    std::vector<std::pair<TGIS_Extent, int32_t>> all;
    {
        TGIS_RTree file(path);
        for (int32_t v = 0; v < 4000; ++v) {
            const double x = pos(gen), y = pos(gen);
            all.emplace_back(Ext(x, y, x + size(gen), y + size(gen)), v);
            file.Insert(all.back().first, v);
            memory.Insert(all.back().first, v);
        }
        // Deletes every third entry, 1334 of 4000, from both trees alike, so 2666 remain and pages
        // are freed in the file.
        for (size_t i = 0; i < all.size(); i += 3) {
            ASSERT_TRUE(file.Delete(all[i].first, all[i].second));
            ASSERT_TRUE(memory.Delete(all[i].first, all[i].second));
        }
        for (int q = 0; q < 100; ++q) {
            const double x = pos(gen), y = pos(gen);
            const TGIS_Extent e = Ext(x, y, x + 200, y + 200);
            ASSERT_EQ(FindAll(file, e), FindAll(memory, e));
        }
        file.SetClean(true);
    }
    TGIS_RTree reopened(path);
    EXPECT_EQ(reopened.EntryCount(), memory.EntryCount());
    EXPECT_EQ(FindAll(reopened, Ext(-1, -1, 10100, 10100)), FindAll(memory, Ext(-1, -1, 10100, 10100)));
}

TEST(RTree, OpeningForeignOldAndUncleanFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("x.rtree");
    {
        TGIS_RTree tree(path);
        for (int i = 0; i < 30; ++i)
            tree.Insert(Ext(i, i, i + 1, i + 1), i);
        tree.SetClean(true);
    }
    const std::string good = testsupport::ReadFile(path);

    // One altered file and what opening it must lead to: an error with that code, or an index that
    // starts over empty.
    struct Damage {
        const char* name;
        std::string bytes;
        const char* outcome; // "0034", "0035" or "empty"
    };
    auto patched = [&](size_t offset, int32_t v) {
        std::string b = good;
        SetIntAt(b, offset, v);
        return b;
    };
    // Damage to the header or the length is refused with 0034, and a newer version with 0035.
    // Older or uncleanly closed files are not errors: their entries are dropped and the index
    // starts afresh.
    const std::vector<Damage> cases = {
        {"1000 bytes", good.substr(0, 1000), "0034"},
        {"one page", good.substr(0, 512), "0034"},
        {"other magic", patched(0, 0x12345678), "0034"},
        {"newer version", patched(4, 7), "0035"},
        {"older version", patched(4, 5), "empty"},
        {"older sub-version", patched(8, 1), "empty"},
        {"not closed cleanly", patched(268, 0), "empty"},
        {"root past the end", patched(284, 999), "0034"},
        {"pages in use past the end", patched(272, 999), "0034"},
        {"free page past the end", patched(280, 999), "0034"},
        {"empty file", std::string(), "empty"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        testsupport::WriteFile(path, d.bytes);
        const std::string outcome = d.outcome;
        if (outcome == "empty") {
            {
                TGIS_RTree tree(path);
                EXPECT_TRUE(tree.IsEmpty());
                EXPECT_EQ(FindAll(tree, Ext(-100, -100, 100, 100)).size(), 0u);
            }
            // Read after the tree has closed: the old pages are gone and only the header and an
            // empty root leaf remain.
            EXPECT_EQ(testsupport::ReadFile(path).size(), 1024u);
            continue;
        }
        try {
            TGIS_RTree tree(path);
            ADD_FAILURE() << "opened";
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      outcome == "0034" ? "0034 File \"" + path + "\" has wrong format or was corrupted"
                                        : "0035 File \"" + path + "\" was created in a newer version of program");
        }
    }
}

TEST(RTree, DamagedPagesInACleanFileAreDetected)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("d.rtree");
    {
        TGIS_RTree tree(path);
        for (int i = 0; i < 100; ++i)
            tree.Insert(Ext(i, 0, i + 1, 1), i);
        tree.SetClean(true);
    }
    const std::string good = testsupport::ReadFile(path);
    const int32_t root = IntAt(good, 284);
    // The cases below patch a child entry of the root, which exists only if the root is an inner
    // node.
    ASSERT_EQ(IntAt(good, root * 512), 1); // an inner root
    const int32_t child = IntAt(good, root * 512 + 8 + 32);

    auto patched = [&](size_t offset, int32_t v) {
        std::string b = good;
        SetIntAt(b, offset, v);
        return b;
    };
    // Fourteen entries would just fill a page, 8 + 14 * 36 = 512 bytes, but a node at rest may
    // hold only 13, so that count is damage too.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"count above capacity", patched(child * 512 + 4, 1000)},
        {"negative count", patched(child * 512 + 4, -1)},
        {"fourteen entries at rest", patched(child * 512 + 4, 14)},
        {"unknown page type", patched(child * 512, 9)},
        {"child past the file", patched(root * 512 + 8 + 32, 4000)},
        {"child is the header", patched(root * 512 + 8 + 32, 0)},
        {"cycle to the root",
         [&] {
             std::string b = patched(child * 512, 1); // child becomes an inner node...
             SetIntAt(b, child * 512 + 8 + 32, root); // ...whose first entry leads back up
             return b;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(path, bytes);
        // Opening must succeed, since the header is intact; the damage shows only when a search or
        // insert reads the page.
        TGIS_RTree tree(path);
        ExpectCorrupted([&] { FindAll(tree, Ext(-10, -10, 1000, 10)); });
        ExpectCorrupted([&] {
            for (int i = 0; i < 20; ++i)
                tree.Insert(Ext(0.2, 0.2, 0.3, 0.3), 1000 + i);
        });
    }
}

TEST(RTree, SecondWriterGetsReadOnlyIndexAndClearStartsOver)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("ro.rtree");
    TGIS_RTree first(path);
    first.Insert(Ext(0, 0, 1, 1), 1);
    // Marks the file clean while the first tree still holds it open, so that the second finds the
    // entry in it.
    first.SetClean(true);
    {
        TGIS_RTree second(path);
        EXPECT_TRUE(second.IsReadOnly());
        // On a read-only index Insert and Clear return without effect and without an error, and
        // Delete reports false even for an entry that exists.
        second.Insert(Ext(5, 5, 6, 6), 2);
        EXPECT_FALSE(second.Delete(Ext(0, 0, 1, 1), 1));
        EXPECT_EQ(FindAll(second, Ext(-10, -10, 10, 10)), (std::multiset<int32_t>{1}));
        second.Clear();
        EXPECT_EQ(second.EntryCount(), 1);
    }
    first.Clear();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_FALSE(first.IsInMemory());
    EXPECT_EQ(FindAll(first, Ext(-10, -10, 10, 10)).size(), 0u);
    // The first tree is still open here, so Clear itself must have cut the file back to two pages.
    EXPECT_EQ(testsupport::ReadFile(path).size(), 1024u);
}

} // namespace
