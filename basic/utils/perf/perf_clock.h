// The tracker's clock for the library's own code: CLOCK_MONOTONIC through the platform seam, in
// signed 64-bit nanoseconds. Inline and hidden, so a mark reads it without a call through the
// exported getCurrentTimestampNs. Internal: never exported.
#pragma once

#include <cstdint>
#include <ctime>

#include "perf_platform.h"

namespace orvel::perf {

// A failing clock leaves the zeroed time: the reading is 0, which the records read as "not
// marked".
inline std::int64_t MonotonicNowNs() noexcept {
    struct timespec now = {};
    (void)Platform().monotonicClock(&now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace orvel::perf
