// Costs of the CPU frequency residency and scheduler load code on the calling thread: parsing
// and reading one time_in_state file (against a plain fscanf loop), one average, and the text
// of getCpuSttInfo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "utils/perf/cpu_freq_stats_parser.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

// A little-cluster file of the recorded fixture: 7 frequencies, one second of residency apart.
const std::string kFixture = ORVEL_CPUFREQ_FIXTURE_DIR;
const std::string kStatsPath = "/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state";
const std::string kBeginFile = kFixture + "/begin" + kStatsPath;
const std::string kEndFile = kFixture + "/end" + kStatsPath;

std::string ReadAll(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "re")) {
        char chunk[512];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) {
            text.append(chunk, n);
        }
        std::fclose(file);
    }
    return text;
}

void BM_ParseCpuFreqStats(benchmark::State& state) {
    const std::string text = ReadAll(kBeginFile);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvel::perf::ParseCpuFreqStats(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCpuFreqStats);

void BM_ReadCpuFreqStats(benchmark::State& state) {
    PerfSmoothnessTracker tracker;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.readCpuFreqStats(kBeginFile.c_str()));
    }
}
BENCHMARK(BM_ReadCpuFreqStats);

// The same file read with fscanf("%llu %llu"), for comparison.
void BM_ReadWithFscanf(benchmark::State& state) {
    for (auto _ : state) {
        PerfSmoothnessTracker::CpuFreqSnapshot snapshot;
        if (std::FILE* file = std::fopen(kBeginFile.c_str(), "re")) {
            unsigned long long frequency;
            unsigned long long time;
            while (std::fscanf(file, "%llu %llu", &frequency, &time) == 2) {
                snapshot.emplace_back(frequency, time);
            }
            std::fclose(file);
        }
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ReadWithFscanf);

void BM_CalcAvgFreqKhz(benchmark::State& state) {
    PerfSmoothnessTracker tracker;
    const auto begin = tracker.readCpuFreqStats(kBeginFile.c_str());
    const auto end = tracker.readCpuFreqStats(kEndFile.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.calcAvgFreqKhz(begin, end));
    }
}
BENCHMARK(BM_CalcAvgFreqKhz);

void BM_GetCpuSttInfo(benchmark::State& state) {
    PerfSmoothnessTracker tracker;  // before any stretch: "0.000#-1"
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.getCpuSttInfo());
    }
}
BENCHMARK(BM_GetCpuSttInfo);

}  // namespace

BENCHMARK_MAIN();

// ./build/default/bench/cpu_load_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only
// x86_64 host, RelWithDebInfo, means of 3 (the fixture file is 7 lines, 94 bytes, page cached):
//   BM_ParseCpuFreqStats     525 ns   (most of it the snapshot's growth: 4 allocations)
//   BM_ReadCpuFreqStats    10.5 us   (open, read, close dominate; a stretch edge reads 8 files)
//   BM_ReadWithFscanf      10.6 us   (the same file through fscanf: no faster)
//   BM_CalcAvgFreqKhz      10.6 ns
//   BM_GetCpuSttInfo       88.4 ns   (one allocation for the text)
