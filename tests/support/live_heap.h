#pragma once
// Under the address sanitizer its allocator tells the bytes the heap holds
// and each block it gives and takes (sanitizer/allocator_interface.h):
// GEVRA_LIVE_HEAP_BYTES is defined there. Elsewhere a test falls back on
// the resident memory, which also holds what the allocator keeps freed.
#if defined(__SANITIZE_ADDRESS__)
#define GEVRA_LIVE_HEAP_BYTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GEVRA_LIVE_HEAP_BYTES 1
#endif
#endif
#ifdef GEVRA_LIVE_HEAP_BYTES
#include <sanitizer/allocator_interface.h>
#endif
