// Every allocation of the process, the module's included: its operator new is resolved to
// this one by the dynamic linker.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench.h"

namespace {
std::atomic<std::size_t> gAllocations{0};
// Sums malloc_usable_size, not the sizes asked for, so a release can subtract exactly what its
// allocation added.
std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void* CountedAllocation(std::size_t size) {
    // malloc(0) may return null, which the check below would take for exhausted memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the total before the addition, so the block is added again: 100 live and a
    // 24-byte block give 124.
    const std::size_t live =
        gLiveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
        malloc_usable_size(p);
    std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another
    // thread's is at least as high.
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedRelease(void* p) {
    if (p != nullptr) {
        // The size has to be read while the block is still allocated.
        gLiveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedRelease(p);
}

namespace pelmudf::bench {

std::size_t AllocationCount() {
    return gAllocations.load();
}

std::size_t LiveHeapBytes() {
    return gLiveBytes.load();
}

// The peak otherwise only rises, so call this before the work to be measured.
void RestartPeakHeap() {
    gPeakBytes.store(gLiveBytes.load());
}

std::size_t PeakHeapBytes() {
    return gPeakBytes.load();
}

}  // namespace pelmudf::bench
