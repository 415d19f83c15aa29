// The cpufreq residency statistics files, one per CPU 0 to 7, as the kernel names them.
// Internal: never installed.
#pragma once

#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::perf {

inline constexpr const char* kCpuFreqStatsPaths[PerfSmoothnessTracker::kCpuCount] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu1/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu2/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu3/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu4/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu5/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu6/cpufreq/stats/time_in_state",
    "/sys/devices/system/cpu/cpu7/cpufreq/stats/time_in_state",
};

}  // namespace orvel::perf
