// Cost of log statements: switched off they must cost about one byte read; switched on, the
// composition of the line (the stand-in's sink discards it, so no I/O is measured).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orvel_log_host.h"
#include "utils/CustomLog"
#include "utils/log/LogStatement.h"

namespace {

void DiscardLine(void*, const char*, cam_debug_level_t, const char*, const char*) {}

// Scoped setup for one run: it sets level 1, used by the ORVEL_LOG_STATEMENT runs, together with
// level 3, so one type serves both kinds of statement. The destructor resets only the sink and the
// levels keep their last value, so a run that depends on a level must construct its own instance
// before its loop.
struct Switches {
    explicit Switches(bool on) {
        orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_1, on);
        orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, on);
        orvel_log_set_sink(&DiscardLine, nullptr);
    }
    ~Switches() { orvel_log_set_sink(nullptr, nullptr); }
};

// The floor for the two Off runs below. DoNotOptimize makes the result count as used; without it
// the compiler could drop the read and time an empty loop.
void BM_SwitchByteRead(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvel::log_detail::LevelEnabled(CAM_DEBUG_LEVEL_3));
    }
}
BENCHMARK(BM_SwitchByteRead);

void BM_PV_Off(benchmark::State& state) {
    Switches off(false);
    int object = 0;
    for (auto _ : state) PV("ctor at", static_cast<void*>(&object), ",current count =", 1);
}
BENCHMARK(BM_PV_Off);

// Same arguments as BM_PV_Off, so the difference between the two is the price of an enabled line.
void BM_PV_On(benchmark::State& state) {
    Switches on(true);
    int object = 0;
    for (auto _ : state) PV("ctor at", static_cast<void*>(&object), ",current count =", 1);
}
BENCHMARK(BM_PV_On);

void BM_LogStatement_Off(benchmark::State& state) {
    Switches off(false);
    const char* path = "/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state";
    for (auto _ : state) {
        ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_1, "basic/utils/perf/perf_smoothness_tracker", 471,
                            "readCpuFreqStats", "readCpuFreqStats: open %s failed: %s\n", path,
                            "No such file or directory");
    }
}
BENCHMARK(BM_LogStatement_Off);

// Both %s are filled on each pass, giving "readCpuFreqStats: open
// /sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state failed: No such file or directory".
void BM_LogStatement_On(benchmark::State& state) {
    Switches on(true);
    const char* path = "/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state";
    for (auto _ : state) {
        ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_1, "basic/utils/perf/perf_smoothness_tracker", 471,
                            "readCpuFreqStats", "readCpuFreqStats: open %s failed: %s\n", path,
                            "No such file or directory");
    }
}
BENCHMARK(BM_LogStatement_On);

}  // namespace

BENCHMARK_MAIN();
