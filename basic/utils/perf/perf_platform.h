// The platform calls of the tracker: the monotonic clock, the cpufreq statistics files and the
// coprocessor control node. Production uses the real calls; tests install their own table (a
// clock that moves only when told, fixture files, a fake node). Internal: hidden, never exported.
#pragma once

#include <cstdio>
#include <ctime>

namespace orvel::perf {

struct PerfPlatform {
    // As clock_gettime(CLOCK_MONOTONIC, ts).
    int (*monotonicClock)(struct timespec* ts);
    // Opens a cpufreq statistics file for reading, given its production path; fopen semantics
    // (nullptr with errno set on failure).
    std::FILE* (*openStatsFile)(const char* path);
    // Opens the control node, given its production path and open(2) flags; -1 with errno set.
    int (*openControlNode)(const char* path, int flags);
    // The control call, as ioctl(fd, request, argument); nonzero with errno set on failure.
    int (*controlCall)(int fd, unsigned long request, void* argument);
};

// The table in use. Read with acquire on every call, so a test's table is seen whole.
const PerfPlatform& Platform() noexcept;

// Installs `platform` (kept by pointer; it must outlive its use), or the production table when
// null. For tests; production code never calls it.
void SetPlatformForTesting(const PerfPlatform* platform) noexcept;

}  // namespace orvel::perf
