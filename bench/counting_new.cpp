/*
 * Replaces global new and delete with malloc and free, counting allocations process-wide from
 * threads that opted in.
 */
#include "counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
thread_local bool tCounting = false;
}  // namespace

long orvel::bench::CountedAllocations() noexcept { return gAllocations.load(); }
void orvel::bench::CountAllocationsOnThisThread(bool on) noexcept { tCounting = on; }

void* operator new(std::size_t size) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null without having failed, so a zero size asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
