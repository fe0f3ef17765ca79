#pragma once
// Counts every heap allocation of the program, for the benches' "allocations
// per frame" figures. Replaces the global operator new, so include it from
// exactly one source file of a benchmark program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long> gAllocs{0};
inline long Allocations() { return gAllocs.load(std::memory_order_relaxed); }
// Called on every allocation while set: a bench can record where they come from.
inline void (*gOnAllocation)() = nullptr;
}  // namespace bench

void* operator new(std::size_t n) {
    bench::gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (bench::gOnAllocation) bench::gOnAllocation();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
