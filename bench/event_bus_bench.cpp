// Cost of the event bus, with a plain baseline measured in the same run: 8 threads on a
// std::mutex + std::condition_variable + std::deque<std::function<void()>> running the same
// payload (a copy of the event handed to the receiver's OnEvent).
//
//   BM_Enqueue/*/busy       queuing one delivery task while every worker is busy (no wake-up)
//   BM_DispatchEvent/N/...  DispatchEvent on the sender's thread, N live receivers, workers busy
//                           or idle; allocs/dispatch counts this thread's allocations
//   BM_SendMessage/log:L    send_message with 1 receiver, level 3 off (0) or on (1)
//   BM_SenderLogLinesOff    the sender's two PV lines with level 3 off
//   BM_Throughput/*         1,000,000 events from P producers to 4 receivers, end to end
//   BM_Latency/*            dispatch to the start of OnEvent with idle workers: p50 and p99
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "counting_new.h"
#include "orvel_log_host.h"
#include "utils/event/EventSender.h"
#include "utils/event/MsgQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

void DiscardLine(void*, const char*, cam_debug_level_t, const char*, const char*) {}

struct Level3 {
    explicit Level3(bool on) {
        orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, on);
        orvel_log_set_sink(&DiscardLine, nullptr);
    }
    ~Level3() {
        orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, false);
        orvel_log_set_sink(nullptr, nullptr);
    }
};

// ---- The payload and the two pools -------------------------------------------------------

class CountingReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant& event) override {
        if (mStamp != nullptr) mStamp->store(Clock::now().time_since_epoch().count());
        benchmark::DoNotOptimize(&event);
        count.fetch_add(1, std::memory_order_relaxed);
    }
    std::string GetName() const override { return "bench"; }
    void StampStartsInto(std::atomic<Clock::rep>* stamp) { mStamp = stamp; }

    std::atomic<long> count{0};

private:
    std::atomic<Clock::rep>* mStamp = nullptr;
};

void WaitUntil(const std::atomic<long>& value, long target) {
    while (value.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

class BaselinePool {
public:
    explicit BaselinePool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) mThreads.emplace_back([this] { Work(); });
    }
    ~BaselinePool() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mCondition.notify_all();
        for (std::thread& thread : mThreads) thread.join();
    }
    void Enqueue(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mCondition.notify_one();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mCondition.wait(lock, [this] { return mStop || !mTasks.empty(); });
                if (mTasks.empty()) return;
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            task();
        }
    }
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mTasks;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

// The delivery task of the bus, and the same work as a plain closure for the baseline.
auto Delivery(std::shared_ptr<IEventReceiver> receiver, DumpMSIMessageEvent record) {
    return [receiver = std::move(receiver), record] {
        const EventVariant event(std::in_place_type<DumpMSIMessageEvent>, record);
        receiver->OnEvent(event);
    };
}

// Holds every worker of a pool at a gate, so that queued tasks wait and nobody needs waking.
class Occupier {
public:
    template <typename Enqueue>
    void Occupy(Enqueue enqueue, int workers) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = false;
            mHolding = 0;
        }
        for (int i = 0; i < workers; ++i) enqueue([this] { Hold(); });
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mHolding == workers; });
    }
    // Opens the gate and waits until every held worker has left it.
    void Release() {
        std::unique_lock<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mHolding == 0; });
    }
    void Hold() {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mHolding;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
        --mHolding;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;  // guarded by mMutex
    int mHolding = 0;    // guarded by mMutex
};

// ---- Queuing one task, workers busy ------------------------------------------------------

// The argument is the backlog a batch leaves queued behind the busy workers. `enqueue` queues one
// callable on the pool under test.
template <typename Enqueue>
void MeasureEnqueue(benchmark::State& state, Enqueue enqueue) {
    const int kBatch = static_cast<int>(state.range(0));
    Occupier occupier;
    auto receiver = std::make_shared<CountingReceiver>();
    long expected = 0;
    for (auto _ : state) {
        occupier.Occupy(enqueue, 8);
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) enqueue(Delivery(receiver, {1}));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                               kBatch);
        occupier.Release();
        WaitUntil(receiver->count, expected += kBatch);
    }
}

// Backlogs of 64, 1024 and 8192 queued tasks, timed by hand per task.
void EnqueueRuns(benchmark::internal::Benchmark* b) {
    b->ArgName("backlog")->Arg(64)->Arg(1024)->Arg(8192)->UseManualTime()->Iterations(200);
}

void BM_Enqueue_Bus(benchmark::State& state) {
    MsgQueue pool(8);
    MeasureEnqueue(state, [&](auto task) { pool.EnqueMsg(std::move(task)); });
}
BENCHMARK(BM_Enqueue_Bus)
    ->Name("BM_Enqueue/bus/busy")
    ->Apply(EnqueueRuns);

void BM_Enqueue_Baseline(benchmark::State& state) {
    BaselinePool pool(8);
    MeasureEnqueue(state, [&](auto task) { pool.Enqueue(std::move(task)); });
}
BENCHMARK(BM_Enqueue_Baseline)
    ->Name("BM_Enqueue/baseline/busy")
    ->Apply(EnqueueRuns);

// ---- DispatchEvent on the sender's thread ------------------------------------------------

// Receivers of dump records, and a blocker registered for AWB records that holds the workers.
class Registry {
public:
    explicit Registry(int receivers) : mDispatcher(*GetEventDispatcher()) {
        for (int i = 0; i < receivers; ++i) {
            mReceivers.push_back(std::make_shared<CountingReceiver>());
            mDispatcher.AddListener<DumpMSIMessageEvent>(mReceivers.back());
        }
        mDispatcher.AddListener<AWBMessageEvent>(mBlocker);
    }
    ~Registry() {
        for (auto& receiver : mReceivers) mDispatcher.RemoveListener<DumpMSIMessageEvent>(receiver);
        mDispatcher.RemoveListener<AWBMessageEvent>(mBlocker);
    }
    void OccupyWorkers() {
        mBlocker->occupier.Occupy([&](auto) { mDispatcher.DispatchEvent(AWBMessageEvent{}); }, 8);
    }
    void ReleaseWorkers() { mBlocker->occupier.Release(); }
    // Waits until every receiver got `perReceiver` events.
    void WaitDelivered(long perReceiver) {
        for (auto& receiver : mReceivers) WaitUntil(receiver->count, perReceiver);
    }
    CountingReceiver& First() { return *mReceivers.front(); }
    EventDispatcher& mDispatcher;

private:
    struct Blocker : IEventReceiver {
        void OnEvent(const EventVariant&) override { occupier.Hold(); }
        std::string GetName() const override { return "blocker"; }
        Occupier occupier;
    };
    std::vector<std::shared_ptr<CountingReceiver>> mReceivers;
    std::shared_ptr<Blocker> mBlocker = std::make_shared<Blocker>();
};

void BM_DispatchEvent_Busy(benchmark::State& state) {
    const int receivers = static_cast<int>(state.range(0));
    const int batch = std::max(256, 65536 / receivers);
    Registry registry(receivers);
    const EventVariant event = DumpMSIMessageEvent{7};
    long perReceiver = 0;
    long allocations = 0;
    long dispatches = 0;
    for (auto _ : state) {
        registry.OccupyWorkers();
        const long before = orvel::bench::CountedAllocations();
        orvel::bench::CountAllocationsOnThisThread(true);
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) registry.mDispatcher.DispatchEvent(event);
        const auto elapsed = Clock::now() - start;
        orvel::bench::CountAllocationsOnThisThread(false);
        allocations += orvel::bench::CountedAllocations() - before;
        dispatches += batch;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count() / batch);
        registry.ReleaseWorkers();
        registry.WaitDelivered(perReceiver += batch);
    }
    state.counters["allocs/dispatch"] = static_cast<double>(allocations) / dispatches;
    state.counters["allowed"] = 1 + 2.0 * receivers;  // list copy + (task block + result state)
}
BENCHMARK(BM_DispatchEvent_Busy)
    ->Name("BM_DispatchEvent/busy")
    ->ArgName("receivers")
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(40);

void BM_DispatchEvent_Idle(benchmark::State& state) {
    const int receivers = static_cast<int>(state.range(0));
    Registry registry(receivers);
    const EventVariant event = DumpMSIMessageEvent{7};
    long perReceiver = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        registry.mDispatcher.DispatchEvent(event);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        registry.WaitDelivered(++perReceiver);
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the workers sleep again
    }
}
BENCHMARK(BM_DispatchEvent_Idle)
    ->Name("BM_DispatchEvent/idle")
    ->ArgName("receivers")
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(2000);

// ---- send_message and the sender's log lines ---------------------------------------------

void BM_SendMessage(benchmark::State& state) {
    const Level3 level(state.range(0) != 0);
    Registry registry(1);
    const EventVariant event = DumpMSIMessageEvent{7};
    constexpr int kSends = 16384;
    long delivered = 0;
    for (auto _ : state) {
        registry.OccupyWorkers();
        const auto start = Clock::now();
        for (int i = 0; i < kSends; ++i) send_message(&event);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                               kSends);
        registry.ReleaseWorkers();
        registry.WaitDelivered(delivered += kSends);
    }
}
BENCHMARK(BM_SendMessage)->ArgName("log")->Arg(0)->Arg(1)->UseManualTime()->Iterations(40);

void BM_SenderLogLinesOff(benchmark::State& state) {
    const Level3 level(false);
    Counter<EventSender>* part = nullptr;
    benchmark::DoNotOptimize(part);
    for (auto _ : state) {
        PV("ctor at", part, ",current count =", Counter<EventSender>::cnt.load());
        PV("dctor at", part, ",current count =", Counter<EventSender>::cnt.load());
    }
}
BENCHMARK(BM_SenderLogLinesOff);

// ---- End-to-end throughput ---------------------------------------------------------------

constexpr long kEvents = 1000000;
constexpr int kThroughputReceivers = 4;

void BM_Throughput_Bus(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    Registry registry(kThroughputReceivers);
    long perReceiver = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                const EventVariant event = DumpMSIMessageEvent{static_cast<std::uint64_t>(p)};
                for (long i = p; i < kEvents; i += producers)
                    registry.mDispatcher.DispatchEvent(event);
            });
        }
        for (std::thread& thread : threads) thread.join();
        registry.WaitDelivered(perReceiver += kEvents);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Throughput_Bus)
    ->Name("BM_Throughput/bus")
    ->ArgName("producers")
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(3);

void BM_Throughput_Baseline(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    BaselinePool pool(8);
    std::vector<std::shared_ptr<CountingReceiver>> receivers;
    for (int i = 0; i < kThroughputReceivers; ++i)
        receivers.push_back(std::make_shared<CountingReceiver>());
    long perReceiver = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                for (long i = p; i < kEvents; i += producers) {
                    for (auto& receiver : receivers) {
                        pool.Enqueue(Delivery(receiver, {static_cast<std::uint64_t>(p)}));
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        perReceiver += kEvents;
        for (auto& receiver : receivers) WaitUntil(receiver->count, perReceiver);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Throughput_Baseline)
    ->Name("BM_Throughput/baseline")
    ->ArgName("producers")
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(3);

// ---- Delivery latency with idle workers --------------------------------------------------

constexpr int kLatencySamples = 2000;

template <typename Send>
void MeasureLatency(benchmark::State& state, CountingReceiver& receiver, Send send) {
    std::atomic<Clock::rep> started{0};
    receiver.StampStartsInto(&started);
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < kLatencySamples; ++i) {
            const long before = receiver.count.load();
            const auto sent = Clock::now();
            send();
            WaitUntil(receiver.count, before + 1);
            samples.push_back(
                static_cast<double>(started.load() - sent.time_since_epoch().count()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // workers go idle
        }
        std::sort(samples.begin(), samples.end());
        state.SetIterationTime(samples[samples.size() / 2] * 1e-9);
    }
    receiver.StampStartsInto(nullptr);
    state.counters["p50_us"] = samples[samples.size() / 2] / 1000;
    state.counters["p99_us"] = samples[samples.size() * 99 / 100] / 1000;
}

void BM_Latency_Bus(benchmark::State& state) {
    Registry registry(1);
    const EventVariant event = DumpMSIMessageEvent{7};
    MeasureLatency(state, registry.First(), [&] { registry.mDispatcher.DispatchEvent(event); });
}
BENCHMARK(BM_Latency_Bus)->Name("BM_Latency/bus")->UseManualTime()->Iterations(1);

void BM_Latency_Baseline(benchmark::State& state) {
    BaselinePool pool(8);
    auto receiver = std::make_shared<CountingReceiver>();
    MeasureLatency(state, *receiver, [&] { pool.Enqueue(Delivery(receiver, {7})); });
}
BENCHMARK(BM_Latency_Baseline)->Name("BM_Latency/baseline")->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Command: ./build/default/bench/event_bus_bench   (default preset, RelWithDebInfo, GCC 12,
// glibc; x86_64 VM with 15 cores shared with other jobs, so expect some noise)
//
// | benchmark                                   | bus        | baseline   | ratio  | target     |
// |---------------------------------------------|------------|------------|--------|------------|
// | queue one delivery, busy, backlog 64        | 322 ns     | 165 ns     | 1.95x  | <= 2x: met |
// | queue one delivery, busy, backlog 1024      | 285 ns     | 157 ns     | 1.82x  | <= 2x: met |
// | queue one delivery, busy, backlog 8192      | 274 ns     | 78 ns      | 3.5x   | not met    |
// | throughput, 1M events, 1 producer, 4 recv.  | 74.9k ev/s | 47.2k ev/s | 1.59x  |            |
// | throughput, 1M events, 8 producers, 4 recv. | 161k ev/s  | 187k ev/s  | 0.86x  | >= 0.9x: no|
// | latency to OnEvent, idle workers, p50       | 6.6 us     | 8.0 us     | 0.82x  | <= 1x: met |
// | latency to OnEvent, idle workers, p99       | 39.6 us    | 57.9 us    | 0.68x  |            |
//
// | DispatchEvent, sender's thread | busy     | idle     | allocations per dispatch (allowed) |
// |--------------------------------|----------|----------|------------------------------------|
// | 1 receiver                     | 304 ns   | 6.3 us   | 4.03 (3)                           |
// | 8 receivers                    | 1.85 us  | 53 us    | 25.25 (17)                         |
// | 64 receivers                   | 16.9 us  | 252 us   | 195 (129)                          |
//
// Allocations: the list copy, then per receiver the block holding the packaged task with its
// shared ownership and the packaged task's own state, which libstdc++ allocates as two blocks
// (the shared state and, separately, its result object): 1 + 3 per receiver, plus the queue's
// own storage (one 512-byte deque block per 32 entries, 1/32 per task). With libc++ the packaged
// task's state is one block, which gives the allowed 1 + 2 per receiver.
//
// send_message, 1 receiver, busy: 425 ns with level 3 off, 1777 ns on. The sender's two PV lines
// with level 3 off: 3.6 ns, 0.85% of a send_message (target < 5%: met).
//
// The misses: a long backlog (8192 tasks waiting) and 8 producers both make glibc's allocator the
// bottleneck. Every task's three blocks are allocated on the producer and freed on a worker, so
// the frees go to the producer's arena under its lock; the baseline frees one block per task.
