// The worker pool: worker count, start order and concurrency, exceptions kept in futures, the
// drain at destruction with refusals after the stop, failed starts and destruction from a worker.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/TestReceivers.h"
#include "support/LogCapture.h"
#include "utils/event/MsgQueue.h"

namespace {

using orvel::testing::Gate;
using orvel::testing::kHangGuard;
using orvel::testing::LogCapture;

constexpr char kRefusal[] = "error, call while MsgQueue is stopped ";

bool Ready(std::future<void>& future) {
    return future.wait_for(kHangGuard) == std::future_status::ready;
}

TEST(MsgQueue, EightWorkers_StartEightBlockedTasksTogether_NinthOnlyAfterOneEnds) {
    std::latch allStarted(8);
    std::vector<Gate> gates(8);
    std::atomic<int> finished{0};
    MsgQueue pool(8);  // declared last: joined before the gates go
    EXPECT_EQ(pool.WorkerCount(), 8u);

    for (int i = 0; i < 8; ++i) {
        pool.EnqueMsg([&, i] {
            allStarted.count_down();
            gates[i].Wait();
            ++finished;
        });
    }
    allStarted.wait();  // would hang if fewer than 8 ran at once
    std::promise<int> ninthSaw;
    auto ninth = pool.EnqueMsg([&] { ninthSaw.set_value(finished.load()); });
    gates[3].Open();
    auto seen = ninthSaw.get_future();
    ASSERT_EQ(seen.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_GE(seen.get(), 1) << "the ninth task started while all eight workers were busy";
    for (int i = 0; i < 8; ++i) {
        if (i != 3) gates[i].Open();
    }
}

TEST(MsgQueue, OneWorker_StartsTasksInQueueOrder) {
    MsgQueue pool(1);
    std::vector<int> order;  // written by the one worker only
    std::vector<std::future<void>> done;
    for (int i = 0; i < 50; ++i) done.push_back(pool.EnqueMsg([&order, i] { order.push_back(i); }));
    ASSERT_TRUE(Ready(done.back()));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(order[i], i);
}

TEST(MsgQueue, ThrowingTask_KeepsItsErrorInTheFuture_AndTheWorkerGoesOn) {
    MsgQueue pool(1);
    auto failed = pool.EnqueMsg([] { throw std::runtime_error("task failed"); });
    auto next = pool.EnqueMsg([] {});
    ASSERT_TRUE(Ready(next));
    EXPECT_NO_THROW(next.get());
    ASSERT_TRUE(Ready(failed));
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(MsgQueue, EnqueMsg_BindsArgumentsByCopy_AndReturnsTheResult) {
    MsgQueue pool(2);
    int source = 20;
    auto sum = pool.EnqueMsg([](int a, int b) { return a + b; }, source, 22);
    source = 0;
    ASSERT_EQ(sum.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(sum.get(), 42);
}

TEST(MsgQueue, TaskThatQueuesATask_GetsItRun) {
    MsgQueue pool(1);  // one worker: the inner task can only run after the outer one returns
    std::promise<void> innerRan;
    pool.EnqueMsg([&] { pool.EnqueMsg([&] { innerRan.set_value(); }); });
    auto inner = innerRan.get_future();
    EXPECT_TRUE(Ready(inner));
}

// The outer task keeps queuing until the stopping pool refuses it; every task accepted before
// the stop still runs before the destructor returns, the refused one never does.
TEST(MsgQueue, Destruction_RunsEveryQueuedTask_AndRefusesLaterOnesWithOneLine) {
    LogCapture log;
    std::atomic<int> counted{0};
    std::atomic<int> accepted{0};
    std::atomic<int> ran{0};
    std::atomic<bool> refused{false};
    {
        MsgQueue pool(1);
        pool.EnqueMsg([&] {
            while (pool.EnqueMsg([&] { ++ran; }).valid()) ++accepted;
            refused = true;
        });
        for (int i = 0; i < 100; ++i) pool.EnqueMsg([&] { ++counted; });
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(counted, 100);
    EXPECT_EQ(ran.load(), accepted.load());
    EXPECT_EQ(log.Count("error, call while MsgQueue is stopped"), 1u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().text.substr(log.Lines().back().text.size() - sizeof kRefusal + 1),
              kRefusal);
}

// Producers racing with workers that keep running dry: wake-ups are skipped only when a woken
// or running worker will find the task, so none is ever left behind.
TEST(MsgQueue, ManyProducersAndIdleWorkers_EveryTaskRuns) {
    orvel::testing::Tally ran;
    MsgQueue pool(8);
    std::vector<std::thread> producers;
    for (int p = 0; p < 8; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                pool.EnqueMsg([&] { ran.Add(); });
                if (i % 64 == 0) std::this_thread::yield();  // lets the workers run dry
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    EXPECT_TRUE(ran.WaitFor(8 * 5000));
}

int ThreadsOfThisProcess() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// A joined thread can stay listed for a moment while the kernel finishes it (qemu-user shows it
// often); a thread still running never goes. So a count is read as the lowest of a few readings,
// and the check after the failure waits until the count is back: only a leaked worker reaches
// the deadline, which guards against a hang and decides nothing about timing.
int SettledThreadCount() {
    int lowest = ThreadsOfThisProcess();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lowest = std::min(lowest, ThreadsOfThisProcess());
    }
    return lowest;
}

int ThreadCountOnceAtMost(int limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int count = ThreadsOfThisProcess();
    while (count > limit && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadsOfThisProcess();
    }
    return count;
}

TEST(MsgQueue, WorkerThatCannotStart_StopsAndJoinsTheStartedOnes_ThenThrows) {
    std::thread([] {}).join();  // a sanitizer may start a thread of its own with the first one
    const int before = SettledThreadCount();
    MsgQueue::Platform platform = MsgQueue::DefaultPlatform();
    platform.beforeWorkerStart = [](std::uint32_t index) {
        if (index == 3) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread constructor failed");
        }
    };
    try {
        MsgQueue pool(8, platform);
        FAIL() << "the pool started without its fourth worker";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
    }
    EXPECT_LE(ThreadCountOnceAtMost(before), before) << "a started worker was left running";
}

struct CountCase {
    std::uint32_t requested;
    std::uint32_t hardware;
    std::size_t expected;
};

class MsgQueueCountTest : public ::testing::TestWithParam<CountCase> {};

std::uint32_t gHardwareThreads = 0;

TEST_P(MsgQueueCountTest, ThreadCount_GivesWorkers) {
    gHardwareThreads = GetParam().hardware;
    MsgQueue::Platform platform = MsgQueue::DefaultPlatform();
    platform.hardwareThreads = [] { return gHardwareThreads; };
    MsgQueue pool(GetParam().requested, platform);
    EXPECT_EQ(pool.WorkerCount(), GetParam().expected);
    auto done = pool.EnqueMsg([] {});
    EXPECT_TRUE(Ready(done));
}

INSTANTIATE_TEST_SUITE_P(MsgQueue, MsgQueueCountTest,
                         ::testing::Values(CountCase{8, 2, 8},   // as asked
                                           CountCase{0, 3, 3},   // one per hardware thread
                                           CountCase{0, 0, 1}),  // none reported: still one
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             return "Requested" + std::to_string(info.param.requested) +
                                    "_Hardware" + std::to_string(info.param.hardware);
                         });

// A task that ends the process runs the exit handlers on a worker; destroying the pool there
// must neither deadlock nor terminate, and the process exits with the task's status.
TEST(MsgQueueDeathTest, DestroyedFromItsOwnWorker_JoinsTheOthersAndExits) {
    EXPECT_EXIT(
        {
            static MsgQueue* pool = new MsgQueue(4);
            std::atexit([] { delete pool; });
            pool->EnqueMsg([] { std::exit(3); });
            std::promise<void>().get_future().wait();  // never ready: the worker ends the process
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
