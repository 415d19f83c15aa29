// How long a statistics window may stay open before a new one may take it over, and after
// which isStatsTimeout reports it. Internal: never exported.
#pragma once

#include <cstdint>

namespace orvel::perf {

// More than this many nanoseconds after the window opened; exactly 15 s is not yet a timeout.
constexpr std::int64_t kStatsTimeoutNs = 15LL * 1000000000;

}  // namespace orvel::perf
