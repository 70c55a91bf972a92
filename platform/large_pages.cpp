/*
 * Maps anonymous memory aligned to large pages and gives the kernel the hint to back it with them.
 * The constructor maps more than it needs and trims both ends, so the block owns exactly the range
 * it later unmaps. AdviseLargePages only gives the hint, for memory owned elsewhere.
 */
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <new>

LargePageBlock::LargePageBlock(std::size_t bytes)
{
    // At least one byte is assumed, so a request for 0 still maps one whole page.
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + PageSize - 1) / PageSize * PageSize;
    // Mapped with a large page's room to spare, so that it can start on one.
    void* mapped = ::mmap(nullptr, size + PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    // A mapping that begins 0.5 MB past a 2 MB boundary starts 1.5 MB further on; that head and
    // the last 0.5 MB are given back.
    std::uint8_t* start = base + (PageSize - address % PageSize) % PageSize;
    if (start > base)
        ::munmap(base, std::size_t(start - base));
    if (std::uint8_t* end = start + size; end < base + size + PageSize)
        ::munmap(end, std::size_t(base + size + PageSize - end));
    ::madvise(start, size, MADV_HUGEPAGE); // only a hint: small pages serve as well
    data_ = start;
    size_ = size;
}

void AdviseLargePages(const void* data, std::size_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down, so memory outside the caller's range is never advised:
    // 3 MB from address 1 MB gives 2 to 4 MB. A range holding no whole page gives an end not above
    // the start.
    const std::uintptr_t start =
        (address + LargePageBlock::PageSize - 1) / LargePageBlock::PageSize * LargePageBlock::PageSize;
    const std::uintptr_t end = (address + bytes) / LargePageBlock::PageSize * LargePageBlock::PageSize;
    if (data && end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

LargePageBlock::LargePageBlock(LargePageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

LargePageBlock& LargePageBlock::operator=(LargePageBlock&& other) noexcept
{
    // The old block passes to the other object, whose destructor unmaps it.
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

LargePageBlock::~LargePageBlock()
{
    if (data_)
        ::munmap(data_, size_);
}
