// A replaced global allocator that fails on request, for the tests that walk every allocation
// of a call: while gArmed, allocations are counted from 0 and the one numbered gFailAt throws
// std::bad_alloc (the nothrow forms answer nullptr). A module linked or built into the test
// program resolves its operator new to these. Include this in one file of a program only: the
// replacements may not be inline.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace pelmudf::test_support {

inline std::atomic<bool> gArmed{false};
inline std::atomic<long> gAllocations{0};
inline std::atomic<long> gFailAt{-1};

inline void* AllocateOrFail(std::size_t size) {
    if (gArmed.load() && gAllocations.fetch_add(1) == gFailAt.load()) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace pelmudf::test_support

void* operator new(std::size_t size) {
    return pelmudf::test_support::AllocateOrFail(size);
}
void* operator new[](std::size_t size) {
    return pelmudf::test_support::AllocateOrFail(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return pelmudf::test_support::AllocateOrFail(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
