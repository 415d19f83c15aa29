/*
 * Replaces the plain and array forms of global new and delete with malloc and free. Both forms of
 * new go through one function, which counts the call for the process and for the thread before it
 * can fail, so a forced failure is counted too.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> gAllocations{0};
thread_local std::uint64_t tThreadAllocations = 0;
std::atomic<bool> gFailNext{false};

void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++tThreadAllocations;
    // The exchange clears the flag while reading it, so one request fails exactly one allocation
    // even when threads race.
    if (gFailNext.exchange(false, std::memory_order_relaxed)) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace orvel::testing {

std::uint64_t AllocationCount() noexcept {
    return gAllocations.load(std::memory_order_relaxed);
}
std::uint64_t ThreadAllocationCount() noexcept {
    return tThreadAllocations;
}
void FailNextAllocation() noexcept {
    gFailNext.store(true, std::memory_order_relaxed);
}

}  // namespace orvel::testing

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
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
