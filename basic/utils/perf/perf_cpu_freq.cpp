// CPU frequency residency: reading a cpufreq time_in_state file and the residency-weighted
// average frequency between two readings. No tracker state, no lock.
#include <cerrno>
#include <cstdio>

#include "cpu_freq_stats_parser.h"
#include "error_text.h"
#include "perf_platform.h"
#include "tracker_log.h"
#include "utils/perf/perf_smoothness_tracker.h"

PerfSmoothnessTracker::CpuFreqSnapshot PerfSmoothnessTracker::readCpuFreqStats(const char* path) {
    CpuFreqSnapshot snapshot;
    std::FILE* file = orvel::perf::Platform().openStatsFile(path);
    if (file == nullptr) {
        const int error = errno;
        char errorText[orvel::perf::kErrorTextSize];
        TRACKER_LOG(CAM_DEBUG_LEVEL_1, 471, "readCpuFreqStats",
                    "readCpuFreqStats: open %s failed: %s\n", path,
                    orvel::perf::ErrorText(error, errorText));
        return snapshot;
    }
    // Fed in chunks: a sysfs file is one page at most, and a malformed file stops the reading at
    // its first bad line instead of being read to its end.
    orvel::perf::CpuFreqStatsParser parser(snapshot);
    char chunk[1024];
    for (std::size_t length; (length = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) {
        if (!parser.Feed(chunk, length)) break;
    }
    // After a read error the line being read may be cut short: only complete lines count.
    if (std::ferror(file) == 0) parser.Finish();
    std::fclose(file);
    return snapshot;
}

std::int64_t PerfSmoothnessTracker::calcAvgFreqKhz(const CpuFreqSnapshot& begin,
                                                   const CpuFreqSnapshot& end) {
    if (begin.empty() || begin.size() != end.size()) return -1;
    // Unsigned sums, so that an absurd reading wraps (defined) instead of overflowing.
    std::uint64_t totalTime = 0;
    std::uint64_t weightedSum = 0;
    for (std::size_t i = 0; i < begin.size(); ++i) {
        const auto& [frequency, beginTime] = begin[i];
        if (end[i].first != frequency) return -1;  // the frequency table changed
        const std::uint64_t endTime = end[i].second;
        // A counter that went backwards (a reset in between) contributes nothing.
        const std::uint64_t delta = endTime >= beginTime ? endTime - beginTime : 0;
        totalTime += delta;
        weightedSum += delta * frequency;
    }
    if (totalTime == 0) return -1;
    return static_cast<std::int64_t>(weightedSum / totalTime);
}
