/*
 * Hands out working memory in power-of-two blocks and keeps returned ones in free lists by size
 * class. Allocation takes the block returned last, or a new one of the full class size. The lists
 * are thread-local and need no lock; a block freed on another thread joins that thread's list.
 */
#include "vector/topology_memory.h"

#include <bit>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GEVRA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GEVRA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GEVRA_POISON(p, n) ((void)(p), (void)(n))
#define GEVRA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kSmallest = 4096;
constexpr std::size_t kMaxKept = std::size_t{64} << 20;
constexpr int kClasses = 48;

// Blocks are whole powers of two from 4 KiB up, so that a block given back
// serves any later request of its class.
int ClassOf(std::size_t bytes) { return std::bit_width(bytes - 1) - std::bit_width(kSmallest - 1); }

struct KeptBlocks {
    std::vector<void*> Free[kClasses];
    std::size_t Bytes = 0;
    ~KeptBlocks()
    {
        for (int c = 0; c < kClasses; ++c)
            for (void* p : Free[c]) {
                GEVRA_UNPOISON(p, kSmallest << c);
                ::operator delete(p);
            }
    }
};

KeptBlocks& Kept()
{
    thread_local KeptBlocks kept;
    return kept;
}

} // namespace

void* GisTopologyAllocate(std::size_t bytes)
{
    if (bytes < kSmallest)
        return ::operator new(bytes);
    // 4096 bytes give class 0; 4097 give class 1, a block of 8192.
    const int c = ClassOf(bytes);
    if (c >= kClasses)
        throw std::bad_alloc();
    KeptBlocks& kept = Kept();
    const std::size_t size = kSmallest << c;
    if (!kept.Free[c].empty()) {
        void* p = kept.Free[c].back();
        kept.Free[c].pop_back();
        kept.Bytes -= size;
        GEVRA_UNPOISON(p, size);
        return p;
    }
    return ::operator new(size);
}

void GisTopologyFree(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kSmallest) {
        ::operator delete(block);
        return;
    }
    // The class is worked out again from `bytes`, so it must be the size asked for at allocation;
    // a larger figure could file the block where its next user overruns it.
    const int c = ClassOf(bytes);
    const std::size_t size = kSmallest << c;
    KeptBlocks& kept = Kept();
    if (kept.Bytes + size > kMaxKept) {
        ::operator delete(block);
        return;
    }
    // Growing the list can itself fail; this function is noexcept, so the block is released
    // instead.
    try {
        kept.Free[c].push_back(block);
    } catch (const std::bad_alloc&) {
        ::operator delete(block);
        return;
    }
    kept.Bytes += size;
    GEVRA_POISON(block, size);
}

std::size_t GisTopologyKeptBytes() { return Kept().Bytes; }
