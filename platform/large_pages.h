#pragma once
// Memory taken from the system in large pages where it can give them. Fresh
// memory costs a page fault for every 4 KB page on its first touch, and on
// the virtual machines this runs on a fault costs 13-32 us: the 16 MB of
// work arrays of one natural-breaks classification of 200,000 values took
// 0.1 s of faults, a sixth of the 2 MB pages' count of faults takes none
// to speak of. Worth it only for arrays filled once and let go.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

class LargePageBlock {
public:
    // The size of one large page.
    static constexpr std::size_t PageSize = std::size_t(2) << 20;

    LargePageBlock() = default;
    // At least `bytes`, rounded up to whole large pages, uninitialised.
    // Raises std::bad_alloc when the system has no room.
    explicit LargePageBlock(std::size_t bytes);
    LargePageBlock(LargePageBlock&& other) noexcept;
    LargePageBlock& operator=(LargePageBlock&& other) noexcept;
    ~LargePageBlock();
    LargePageBlock(const LargePageBlock&) = delete;
    LargePageBlock& operator=(const LargePageBlock&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Asks for large pages under the whole large pages that lie inside memory
// not touched yet (a vector's reserved room, say), so that its first touch
// faults in large steps. Only a hint; nothing is moved or changed.
void AdviseLargePages(const void* data, std::size_t bytes);

// A work array of a fixed count of plain values, left uninitialised: in
// large pages when it fills at least half of one, else from the heap, where
// small arrays cost less.
template <class T>
class LargePageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargePageArray() = default;
    explicit LargePageArray(std::size_t count) : size_(count)
    {
        if (count * sizeof(T) >= LargePageBlock::PageSize / 2) {
            block_ = LargePageBlock(count * sizeof(T));
            data_ = reinterpret_cast<T*>(block_.Data());
        } else if (count > 0) {
            heap_.reset(new T[count]);
            data_ = heap_.get();
        }
    }
    LargePageArray(std::size_t count, const T& value) : LargePageArray(count)
    {
        std::fill(data_, data_ + size_, value);
    }
    LargePageArray(LargePageArray&& other) noexcept { swap(other); }
    LargePageArray& operator=(LargePageArray&& other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(LargePageArray& other) noexcept
    {
        std::swap(block_, other.block_);
        std::swap(heap_, other.heap_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    LargePageBlock block_;
    std::unique_ptr<T[]> heap_;
    T* data_ = nullptr;
    std::size_t size_ = 0;
};
