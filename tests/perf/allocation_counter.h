// Counts the calls of the replaceable global operator new in the executable that links
// allocation_counter.cpp, so a test or benchmark can show that a code path allocates nothing,
// and fails one on demand.
#pragma once

#include <cstdint>

namespace orvel::testing {

// Allocations made by any thread since the process started.
std::uint64_t AllocationCount() noexcept;

// Allocations made by the calling thread since it started.
std::uint64_t ThreadAllocationCount() noexcept;

// Makes the next allocation, on any thread, throw std::bad_alloc.
void FailNextAllocation() noexcept;

}  // namespace orvel::testing
