#pragma once
// Counts the heap allocations made through operator new while counting is
// switched on. It replaces the program's global operator new and delete, so
// include it from exactly one source file of a benchmark program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_allocations{0};
} // namespace bench

void* operator new(std::size_t size)
{
    if (bench::g_counting.load(std::memory_order_relaxed))
        bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
