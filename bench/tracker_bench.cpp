// Cost of the tracker's frame marks and of closing a window, against their floors measured in
// the same run: a mark with the window open is one clock read, one mutex lock and unlock and a
// few stores; with the window closed it is one atomic load. Marks are called through the shared
// library, as clients call them. Every benchmark reports `per_op`, the time of one operation,
// and the mark benchmarks `allocs_per_op`, counted by the replaced operator new of
// allocation_counter.cpp.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "allocation_counter.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

using orvel::testing::ThreadAllocationCount;

constexpr std::int32_t kCamera = 0;
constexpr std::int64_t kWindow = 1;

std::int64_t NowNs() {
    struct timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The time of one operation, from the items each thread processed.
void ReportPerOp(benchmark::State& state, std::int64_t opsPerIteration) {
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(opsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Allocations per operation made by the calling thread (each thread of a run checks its own);
// must stay 0 for marks.
class AllocationCheck {
public:
    explicit AllocationCheck(benchmark::State& state)
        : mState(state), mBefore(ThreadAllocationCount()) {}
    void Report(std::int64_t opsPerIteration) {
        const std::uint64_t allocations = ThreadAllocationCount() - mBefore - mExcluded;
        mState.counters["allocs_per_op"] =
            benchmark::Counter(static_cast<double>(allocations) /
                               static_cast<double>(mState.iterations() * opsPerIteration));
        if (allocations != 0) mState.SkipWithError("a mark allocated");
    }
    // Leaves out allocations made by work that is not the operation measured.
    void Exclude(std::uint64_t allocations) { mExcluded += allocations; }

private:
    benchmark::State& mState;
    std::uint64_t mBefore;
    std::uint64_t mExcluded = 0;
};

// A tracker shared by the threads of one benchmark; the window is opened once per run by thread
// 0 before the threads start their loops together.
PerfSmoothnessTracker& SharedTracker() {
    static PerfSmoothnessTracker* tracker = new PerfSmoothnessTracker();
    return *tracker;
}

// Selects kCamera and opens a window with one platform request whose 3A has begun.
void OpenWindowWithOneRequest(PerfSmoothnessTracker& tracker) {
    tracker.previewSttEnd(STT_TYPE_V, kWindow);
    tracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    tracker.markPlatformRequestTimestamp(kCamera, 0, 1);
    tracker.map3aAndPlatformId(kCamera, 1, 1);
    tracker.mark3aBeginTimestamp(kCamera, 1);
}

// Floors ---------------------------------------------------------------------------------------

struct FloorRecord {
    std::mutex mutex;
    SofRecord record;
};
FloorRecord gFloor;

// One clock read, one lock and unlock, three stores: what an accepted mark must do.
void BM_Floor_ClockLockThreeStores(benchmark::State& state) {
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(gFloor.mutex);
        gFloor.record.sofTimeNs = NowNs();
        gFloor.record.deadlineMs = 20;
        gFloor.record.frameDurationMs = 33;
        benchmark::ClobberMemory();
    }
    ReportPerOp(state, 1);
}
BENCHMARK(BM_Floor_ClockLockThreeStores);
BENCHMARK(BM_Floor_ClockLockThreeStores)->Threads(4)->UseRealTime();

std::atomic<bool> gFlag{false};

void BM_Floor_SeqCstLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gFlag.load(std::memory_order_seq_cst));
    ReportPerOp(state, 1);
}
BENCHMARK(BM_Floor_SeqCstLoad);

// The same load behind an out-of-line call through a pointer, as a call into a shared library
// goes through its procedure linkage table: the least a closed-window mark can cost.
[[gnu::noinline]] bool LoadFlag(const std::atomic<bool>& flag) {
    return flag.load();
}
bool (*volatile gLoadFlag)(const std::atomic<bool>&) = &LoadFlag;

void BM_Floor_CallAndSeqCstLoad(benchmark::State& state) {
    bool (*const load)(const std::atomic<bool>&) = gLoadFlag;
    for (auto _ : state) benchmark::DoNotOptimize(load(gFlag));
    ReportPerOp(state, 1);
}
BENCHMARK(BM_Floor_CallAndSeqCstLoad);

// Marks ----------------------------------------------------------------------------------------

// Starts of frame, 100 per window: each iteration is one full window's worth of marks, timed by
// hand, and the window is reopened untimed between iterations.
void BM_MarkSof_OpenWindow(benchmark::State& state) {
    constexpr int kBatch = PerfSmoothnessTracker::kSofCapacity;
    PerfSmoothnessTracker& tracker = SharedTracker();
    AllocationCheck allocations(state);
    for (auto _ : state) {
        const std::uint64_t beforeReopen = ThreadAllocationCount();
        OpenWindowWithOneRequest(tracker);  // the map allocates; the marks below must not
        allocations.Exclude(ThreadAllocationCount() - beforeReopen);

        std::int32_t refused = 0;
        const std::int64_t start = NowNs();
        for (int i = 0; i < kBatch; ++i) refused += tracker.markSofTimestamp(kCamera, 20, 33);
        state.SetIterationTime(static_cast<double>(NowNs() - start) * 1e-9);
        if (refused != 0) state.SkipWithError("a start of frame was refused");
    }
    allocations.Report(kBatch);
    ReportPerOp(state, kBatch);
}
BENCHMARK(BM_MarkSof_OpenWindow)->UseManualTime();

// 3A ends take no capacity, so they can be marked without end: one walk step and one store.
void BM_Mark3aEnd_OpenWindow(benchmark::State& state) {
    PerfSmoothnessTracker& tracker = SharedTracker();
    if (state.thread_index() == 0) OpenWindowWithOneRequest(tracker);
    AllocationCheck allocations(state);
    std::int32_t refused = 0;
    for (auto _ : state) refused += tracker.mark3aEndTimestamp(kCamera, 1);
    if (refused != 0) state.SkipWithError("a 3A end was refused");
    allocations.Report(1);
    ReportPerOp(state, 1);
}
BENCHMARK(BM_Mark3aEnd_OpenWindow);
BENCHMARK(BM_Mark3aEnd_OpenWindow)->Threads(4)->UseRealTime();

void BM_MarkSof_ClosedWindow(benchmark::State& state) {
    PerfSmoothnessTracker& tracker = SharedTracker();
    if (state.thread_index() == 0) tracker.previewSttEnd(STT_TYPE_V, kWindow);
    AllocationCheck allocations(state);
    std::int32_t accepted = 0;
    for (auto _ : state) accepted += tracker.markSofTimestamp(kCamera, 20, 33) + 1;
    if (accepted != 0) state.SkipWithError("a mark was accepted");
    allocations.Report(1);
    ReportPerOp(state, 1);
}
BENCHMARK(BM_MarkSof_ClosedWindow);

// Closing a window ------------------------------------------------------------------------------

// Fills every array (90 framework and 90 platform requests with their 3A, 100 starts of frame,
// 90 pass-1 dequeues at 30 fps with a few long gaps). All marks happen within microseconds, so
// three starts of frame carry a deadline no 3A end can meet (2^32 - 1 ms, taken as -1 ms): the
// close formats its three detail groups, the most work it can do.
void FillWindow(PerfSmoothnessTracker& tracker) {
    tracker.previewSttEnd(STT_TYPE_V, kWindow);
    tracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    tracker.markPlatformRequestTimestamp(kCamera, 0, -1);  // selects the camera
    for (int k = 0; k < PerfSmoothnessTracker::kSofCapacity; ++k) {
        const std::uint32_t deadlineMs = k % 30 == 10 ? 0xFFFFFFFFu : 20;
        tracker.markSofTimestamp(kCamera, deadlineMs, 33);
        tracker.markTslRequestTimestamp(k);
        tracker.markPlatformRequestTimestamp(kCamera, 0, k);
        tracker.map3aAndPlatformId(kCamera, k, k);
        tracker.mark3aBeginTimestamp(kCamera, k);
        tracker.mark3aEndTimestamp(kCamera, k);
        const std::int64_t dequeueNs = std::int64_t{k} * 33333333 + (k > 45 ? 100000000 : 0);
        tracker.markP1DeqTimestamp(kCamera, 0, 0, dequeueNs);
    }
}

void BM_PreviewSttEnd_FullArrays(benchmark::State& state) {
    PerfSmoothnessTracker& tracker = SharedTracker();
    for (auto _ : state) {
        FillWindow(tracker);
        const std::int64_t start = NowNs();
        tracker.previewSttEnd(STT_TYPE_V, kWindow);
        state.SetIterationTime(static_cast<double>(NowNs() - start) * 1e-9);
    }
    const std::string text = tracker.getPreviewSttInfo(kWindow);
    state.SetLabel(text.substr(0, text.find('[')));
    ReportPerOp(state, 1);
}
BENCHMARK(BM_PreviewSttEnd_FullArrays)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();

// ./build/default/bench/tracker_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only
// Medians of two runs on a shared 15-vCPU x86_64 host at 2.4 GHz (load average 3.5 to 4.2),
// liborvel_utils built RelWithDebInfo. Contended rows: time per mark seen by each of 4 threads
// (real time). Ratios are to the floor of the same run.
//
//   benchmark                                  run 1     run 2     ratio (target)
//   Floor_ClockLockThreeStores                 35.1 ns   30.8 ns
//   MarkSof_OpenWindow                         37.9 ns   35.5 ns   1.08, 1.15  (<= 1.3)
//   Mark3aEnd_OpenWindow                       35.7 ns   34.5 ns   1.02, 1.12
//   Floor_ClockLockThreeStores, 4 threads       168 ns    155 ns
//   Mark3aEnd_OpenWindow, 4 threads             161 ns    177 ns   0.96, 1.14  (<= 1.2)
//   Floor_SeqCstLoad                           0.37 ns   0.34 ns
//   Floor_CallAndSeqCstLoad                    2.27 ns   1.91 ns
//   MarkSof_ClosedWindow                       3.17 ns   3.15 ns   8.5, 9.3 of the load (<= 2:
//                                                                  not met); 1.4, 1.6 of the
//                                                                  call and load
//   PreviewSttEnd_FullArrays (90/90/100/90)     769 ns    787 ns   0.20, 0.22 of 100 open
//                                                                  marks (<= 1)
//   allocations on every mark path                 0         0
//
// On x86_64 a sequentially consistent load is a plain move, one cycle; a closed-window mark is
// that load behind a call into the shared library (procedure linkage table, return), which the
// exported out-of-line function cannot avoid. On 32-bit ARM the load carries a barrier (dmb).
