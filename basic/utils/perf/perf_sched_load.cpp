// Scheduler load over the coprocessor control node, and the CPU frequency averages of the same
// stretch. No lock: the owner makes these calls one at a time.
#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "cpu_freq_stats_paths.h"
#include "error_text.h"
#include "kro_request.h"
#include "perf_platform.h"
#include "tracker_log.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

constexpr std::uint32_t kCmdStretchBegin = 0;
constexpr std::uint32_t kCmdStretchEnd = 1;

// The ratio of two 64-bit counts with a nonzero denominator is at most 2^64 (20 digits), so
// "%.3f" prints at most 20 + 4 characters: the 32-byte buffer always holds it whole.
constexpr std::size_t kRatioBufferSize = 32;
static_assert(std::numeric_limits<std::uint64_t>::digits10 + 1 + 4 < kRatioBufferSize);

// "#" and a signed 64-bit value in decimal.
constexpr std::size_t kAverageTextSize = 1 + std::numeric_limits<std::int64_t>::digits10 + 2;

}  // namespace

std::int32_t PerfSmoothnessTracker::schBigdataLoadBegin() {
    if (mKroFd <= -1) {
        // Close-on-exec: the descriptor is kept for the life of the process and must not leak
        // into programs it executes.
        mKroFd =
            orvel::perf::Platform().openControlNode(orvel::perf::kKroNodePath, O_RDWR | O_CLOEXEC);
        if (mKroFd <= -1) {
            const int error = errno;
            char errorText[orvel::perf::kErrorTextSize];
            TRACKER_LOG(CAM_DEBUG_LEVEL_1, 521, "schBigdataLoadBegin",
                        "schBigdataLoadBegin: open kro fd failed: %s\n",
                        orvel::perf::ErrorText(error, errorText));
            return -1;
        }
    }

    mBigdataResult = SchBigdataBlock{};
    mBigdataResult.requestWord = 1;
    for (int cpu = 0; cpu < kCpuCount; ++cpu) {
        mCpuFreqStatsBegin[cpu] = readCpuFreqStats(orvel::perf::kCpuFreqStatsPaths[cpu]);
        mAvgFreqKhz[cpu] = -1;
    }

    const kro_proc_data record = {kCmdStretchBegin, sizeof(mBigdataResult), &mBigdataResult};
    (void)writeKroBuffered(orvel::perf::kKroProcRequest, record);
    return 1;
}

std::int32_t PerfSmoothnessTracker::schBigdataLoadEnd() {
    if (mKroFd <= -1) {
        TRACKER_LOG(CAM_DEBUG_LEVEL_1, 544, "schBigdataLoadEnd",
                    "schBigdataLoadEnd: kro fd not open\n");
        return -1;
    }

    // The other 44 bytes keep what the kernel wrote at the beginning of the stretch.
    mBigdataResult.requestWord = 1;
    for (int cpu = 0; cpu < kCpuCount; ++cpu) {
        const CpuFreqSnapshot end = readCpuFreqStats(orvel::perf::kCpuFreqStatsPaths[cpu]);
        mAvgFreqKhz[cpu] = calcAvgFreqKhz(mCpuFreqStatsBegin[cpu], end);
        mCpuFreqStatsBegin[cpu].clear();  // keeps its storage for the next stretch
    }

    const kro_proc_data record = {kCmdStretchEnd, sizeof(mBigdataResult), &mBigdataResult};
    (void)writeKroBuffered(orvel::perf::kKroProcRequest, record);
    return 1;
}

std::int32_t PerfSmoothnessTracker::writeKroBuffered(unsigned long request,
                                                     const kro_proc_data& record) {
    if (mKroFd <= -1) {
        // Reported, and no call: on a negative descriptor it could only fail.
        const int error = errno;
        char errorText[orvel::perf::kErrorTextSize];
        TRACKER_LOG(CAM_DEBUG_LEVEL_1, 506, "writeKroBuffered", "open mKroFd failed.:%s\n",
                    orvel::perf::ErrorText(error, errorText));
        return 1;
    }
    // The kernel only reads the record (a write-direction request); a copy keeps `record` const.
    kro_proc_data argument = record;
    if (orvel::perf::Platform().controlCall(mKroFd, request, &argument) != 0) {
        TRACKER_LOG(CAM_DEBUG_LEVEL_1, 511, "writeKroBuffered",
                    "failed, ioctl param: attr_cmd=%u size=%u data=%p\n", record.attr_cmd,
                    record.size, record.data);
    }
    return 1;
}

SchBigdataBlock PerfSmoothnessTracker::getBigdataResult() const {
    return mBigdataResult;
}

std::string PerfSmoothnessTracker::getCpuSttInfo() const {
    std::string text;
    text.reserve(kRatioBufferSize + kCpuCount * kAverageTextSize);
    if (mBigdataResult.loadDenominator == 0) {
        text = "0.000";
    } else {
        char ratio[kRatioBufferSize];
        const double quotient = static_cast<double>(mBigdataResult.loadNumerator) /
                                static_cast<double>(mBigdataResult.loadDenominator);
        std::snprintf(ratio, sizeof(ratio), "%.3f", quotient);
        text = ratio;
    }

    // Neighbours with the same average, such as the CPUs of one frequency domain, appear once.
    std::int64_t previous = -2;
    for (const std::int64_t average : mAvgFreqKhz) {
        if (average == previous) continue;
        char group[kAverageTextSize];
        group[0] = '#';
        const auto result = std::to_chars(group + 1, group + sizeof(group), average);
        text.append(group, result.ptr);
        previous = average;
    }
    return text;
}
