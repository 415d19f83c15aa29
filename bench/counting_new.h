// Counts the allocations made through operator new on the threads that ask for it. The
// replacement operator new and delete live in counting_new.cpp, in the benchmark binary only.
#pragma once

namespace orvel::bench {

// Total allocations counted so far, on every thread that had counting switched on.
long CountedAllocations() noexcept;
// Switches counting on or off for the calling thread.
void CountAllocationsOnThisThread(bool on) noexcept;

}  // namespace orvel::bench
