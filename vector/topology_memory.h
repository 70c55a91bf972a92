#pragma once
// Working memory of the topology engine's graphs. An overlay builds and drops
// a few dozen arrays the size of its vertex count; memory freshly taken from
// the system costs a page fault per page, and the allocator gives the top of
// its heap back after every overlay, so a run of overlays of 1,024-vertex
// polygons spent three quarters of its time in page faults. Arrays of the
// engine's graphs keep their blocks on the thread for the next one instead.
#include <cstddef>
#include <vector>

// Blocks of 4 KiB and more come from, and go back to, a list kept per thread
// (at most 64 MiB of it); smaller ones are the allocator's.
void* GisTopologyAllocate(std::size_t bytes);
void GisTopologyFree(void* block, std::size_t bytes) noexcept;
// What the thread keeps now, in bytes.
std::size_t GisTopologyKeptBytes();

template <class T>
struct T_ScratchAllocator {
    using value_type = T;
    T_ScratchAllocator() = default;
    template <class U>
    T_ScratchAllocator(const T_ScratchAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(GisTopologyAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { GisTopologyFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const T_ScratchAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using T_Vector = std::vector<T, T_ScratchAllocator<T>>;
