#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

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
        if (large)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % LargePageBlock::PageSize, 0u) << count;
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

} // namespace
