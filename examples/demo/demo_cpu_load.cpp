// A measured stretch of about one second: scheduler load from the coprocessor control node and
// the average frequency of each CPU from the kernel's cpufreq residency statistics.
//
//   --cpufreq-root=DIR  also averages two recorded readings, DIR/begin and DIR/end, each laid out
//                       like the device's root (DIR/begin/sys/devices/system/cpu/cpuN/...). The
//                       source tree has one in tests/perf/fixtures/cpufreq.
//
// Without the control node (any machine but the device) the stretch cannot start: the tracker
// logs the failed open and its text reports no load and no measurement, "0.000#-1".
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "DemoSections.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

std::string StatsPath(int cpu) {
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/stats/time_in_state";
}

void RunStretch(PerfSmoothnessTracker& tracker) {
    std::printf(
        "schBigdataLoadBegin: opens /proc/kro/ioctl, reads the 8 time_in_state files and\n"
        "sends command 0 (log lines on stderr)\n");
    std::fflush(stdout);
    const int begun = tracker.schBigdataLoadBegin();
    std::printf("  returned %d\n", begun);

    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::printf("schBigdataLoadEnd one second later: reads the files again, sends command 1\n");
    std::fflush(stdout);
    std::printf("  returned %d\n", tracker.schBigdataLoadEnd());

    const SchBigdataBlock block = tracker.getBigdataResult();
    std::printf("getBigdataResult: request word %u, load %llu / %llu\n", block.requestWord,
                static_cast<unsigned long long>(block.loadNumerator),
                static_cast<unsigned long long>(block.loadDenominator));
    std::printf("getCpuSttInfo:    %s\n", tracker.getCpuSttInfo().c_str());
    if (begun != 1) {
        std::printf("  (no control node here: no load ratio and no frequency measurement)\n");
    }
}

// readCpuFreqStats takes any path, so two recorded readings can be averaged as the stretch
// averages the live files.
void RunRecordedReadings(PerfSmoothnessTracker& tracker, const std::string& root) {
    std::printf("\nrecorded readings in %s:\n", root.c_str());
    std::fflush(stdout);
    for (int cpu = 0; cpu < PerfSmoothnessTracker::kCpuCount; ++cpu) {
        const auto begin = tracker.readCpuFreqStats((root + "/begin" + StatsPath(cpu)).c_str());
        const auto end = tracker.readCpuFreqStats((root + "/end" + StatsPath(cpu)).c_str());
        std::printf("  cpu%d: %zu frequencies, average %lld kHz\n", cpu, end.size(),
                    static_cast<long long>(tracker.calcAvgFreqKhz(begin, end)));
    }
}

void Run(const demo::Options& options) {
    PerfSmoothnessTracker& tracker = *PerfSmoothnessTracker::getInstance();
    RunStretch(tracker);

    const auto root = options.find("cpufreq-root");
    if (root != options.end()) {
        RunRecordedReadings(tracker, root->second);
    } else {
        std::printf("\nAdd --cpufreq-root=%s to average two recorded readings.\n",
                    ORVEL_DEMO_CPUFREQ_FIXTURE);
    }
}

const demo::DemoSection kSection(40, "CPU frequency residency and scheduler load", Run);

}  // namespace
