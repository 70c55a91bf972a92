#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(LargePages, BlocksStartOnALargePageAndCoverWholePages)
{
    for (std::size_t bytes : {std::size_t(1), LargePageBlock::PageSize, LargePageBlock::PageSize * 3 + 1}) {
        LargePageBlock block(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % LargePageBlock::PageSize, 0u) << bytes;
        EXPECT_GE(block.Size(), bytes);
        EXPECT_EQ(block.Size() % LargePageBlock::PageSize, 0u);
        block.Data()[0] = 1;
        block.Data()[block.Size() - 1] = 2; // the whole block is mapped
        LargePageBlock moved(std::move(block));
        EXPECT_EQ(block.Data(), nullptr);
        EXPECT_EQ(moved.Data()[moved.Size() - 1], 2);
    }
}

// Small arrays come from the heap, large ones from large pages; either
// holds what is written to every element, through moves and swaps.
TEST(LargePages, ArraysOfEverySizeHoldTheirValues)
{
    const std::size_t half = LargePageBlock::PageSize / 2 / sizeof(std::uint32_t);
    for (std::size_t count : {std::size_t(0), std::size_t(1), half - 1, half, 3 * half + 5}) {
        LargePageArray<std::uint32_t> a(count, 7u);
        ASSERT_EQ(a.size(), count);
        for (std::uint32_t v : a)
            ASSERT_EQ(v, 7u);
        std::iota(a.begin(), a.end(), 0u);
        const bool large = count >= half;
        if (large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % LargePageBlock::PageSize, 0u) << count;
        }
        LargePageArray<std::uint32_t> b(5, 1u);
        b.swap(a);
        ASSERT_EQ(b.size(), count);
        ASSERT_EQ(a.size(), 5u);
        LargePageArray<std::uint32_t> c = std::move(b);
        ASSERT_EQ(c.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(c[i], i) << count;
        c = {};
        EXPECT_EQ(c.size(), 0u);
        EXPECT_EQ(c.data(), nullptr);
    }
}

// The VmFlags of the mapping that holds `address`, as /proc/self/smaps
// lists them.
std::string FlagsOfMapping(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' '))
            inside = from <= at && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

// A vector's untouched room is advised for large pages where whole ones
// lie inside it; what it held stays, and less than one large page, or no
// room at all, is left alone.
TEST(LargePages, AdviceCoversTheWholeLargePagesInsideTheRoom)
{
    std::vector<std::uint64_t> room;
    room.reserve(3 * LargePageBlock::PageSize / sizeof(std::uint64_t));
    room.push_back(42);
    AdviseLargePages(room.data(), room.capacity() * sizeof(std::uint64_t));
    const std::uintptr_t inside = (reinterpret_cast<std::uintptr_t>(room.data()) + LargePageBlock::PageSize - 1) /
                                  LargePageBlock::PageSize * LargePageBlock::PageSize;
    EXPECT_NE(FlagsOfMapping(reinterpret_cast<const void*>(inside)).find(" hg"), std::string::npos)
        << FlagsOfMapping(reinterpret_cast<const void*>(inside));
    EXPECT_EQ(room[0], 42u);

    std::vector<std::uint64_t> small(1000, 7);
    AdviseLargePages(small.data(), small.size() * sizeof(std::uint64_t));
    AdviseLargePages(nullptr, 0);
    EXPECT_EQ(small[999], 7u);
}

} // namespace
