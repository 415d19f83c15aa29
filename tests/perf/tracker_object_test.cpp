// The tracker object: the process's single instance, starting state, clock and window timeout.
#include <gtest/gtest.h>

#include <ctime>
#include <latch>
#include <new>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "support/FakePerfPlatform.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::testing {
namespace {

// Nanoseconds in a second. The 64-bit type matters, since products such as 115 * kSecond do not
// fit in 32 bits.
constexpr std::int64_t kSecond = 1000000000;

// One process per case: the first getInstance of the process happens here.
TEST(PerfSmoothnessTracker, GetInstance_WhenFirstCalledByManyThreads_CreatesOneTracker) {
    constexpr int kThreads = 8;
    // The test proves nothing if an instance already exists, so it stops here in that case.
    ASSERT_EQ(PerfSmoothnessTracker::s_instance.load(), nullptr);
    // Eight workers plus this thread: nobody gets past the latch until the main thread arrives
    // too.
    std::latch start(kThreads + 1);
    std::vector<PerfSmoothnessTracker*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value and each thread writes only its own slot, so the results
        // need no lock.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = PerfSmoothnessTracker::getInstance();
        });
    }
    // Read after the threads are created, because creating them allocates, and before the latch
    // opens, so that the tracker's own allocation falls inside the count.
    const std::uint64_t before = AllocationCount();
    start.arrive_and_wait();
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(AllocationCount() - before, 1u);  // the tracker is one allocation, made once
    ASSERT_NE(seen[0], nullptr);
    for (PerfSmoothnessTracker* tracker : seen) EXPECT_EQ(tracker, seen[0]);
    EXPECT_EQ(PerfSmoothnessTracker::s_instance.load(), seen[0]);
    EXPECT_EQ(PerfSmoothnessTracker::getInstance(), seen[0]);
}

TEST(PerfSmoothnessTracker, GetInstance_WhenAllocationFails_ThrowsAndLaterCallRetries) {
    ASSERT_EQ(PerfSmoothnessTracker::s_instance.load(), nullptr);
    EXPECT_THROW(
        {
            FailNextAllocation();
            PerfSmoothnessTracker::getInstance();
        },
        std::bad_alloc);
    // The failed attempt must leave the pointer null, or later callers would be handed a tracker
    // that was never built.
    EXPECT_EQ(PerfSmoothnessTracker::s_instance.load(), nullptr);

    PerfSmoothnessTracker* tracker = PerfSmoothnessTracker::getInstance();  // lock was released
    EXPECT_NE(tracker, nullptr);
    EXPECT_EQ(PerfSmoothnessTracker::s_instance.load(), tracker);
}

TEST(PerfSmoothnessTracker, NewTracker_IsIdleWithNoResultAndNoCamera) {
    FakePerfPlatform clock;
    PerfSmoothnessTracker tracker;

    // These are values an unset identifier might hold; matching one must still give no result.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) {
        EXPECT_EQ(tracker.getPreviewSttInfo(id), "");  // type NONE: not "C"
    }
    EXPECT_EQ(tracker.markTslRequestTimestamp(1), -1);  // no window open
    EXPECT_EQ(tracker.findPltFrameIdByTslId(1), -1);
    // Camera -1 could equal an unset camera, and the lookup must find nothing even so.
    EXPECT_EQ(tracker.findPltFrameIdBy3aId(-1, 1), -1);
}

TEST(PerfSmoothnessTracker, GetCurrentTimestampNs_ReadsSecondsAndNanoseconds) {
    // The function under test is static and gets no clock passed in; the fake takes effect just by
    // existing.
    FakePerfPlatform clock;
    clock.SetNowNs(5 * kSecond + 7);
    EXPECT_EQ(PerfSmoothnessTracker::getCurrentTimestampNs(), 5000000007);

    clock.SetClockFails(true);
    // A failed read gives 0, the same value that the marks treat as "not marked".
    EXPECT_EQ(PerfSmoothnessTracker::getCurrentTimestampNs(), 0);
}

// No fake here, so the real clock is read. The monotonic clock does not run backwards, so the
// value must lie between the two direct readings, ends included.
TEST(PerfSmoothnessTracker, GetCurrentTimestampNs_InProduction_IsTheMonotonicClock) {
    struct timespec before = {};
    struct timespec after = {};
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &before), 0);
    const std::int64_t now = PerfSmoothnessTracker::getCurrentTimestampNs();
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &after), 0);

    EXPECT_GE(now, std::int64_t{before.tv_sec} * kSecond + before.tv_nsec);
    EXPECT_LE(now, std::int64_t{after.tv_sec} * kSecond + after.tv_nsec);
}

// The start time is 0 until a window opens, so the age is simply the clock: 15 s is not yet a
// timeout, 15 s and 1 ns is.
TEST(PerfSmoothnessTracker, IsStatsTimeout_BeforeAnyWindow_ComparesWithZero) {
    FakePerfPlatform clock;
    PerfSmoothnessTracker tracker;
    clock.SetNowNs(15 * kSecond);
    EXPECT_FALSE(tracker.isStatsTimeout());
    clock.SetNowNs(15 * kSecond + 1);
    EXPECT_TRUE(tracker.isStatsTimeout());
}

TEST(PerfSmoothnessTracker, IsStatsTimeout_IsTrueOnlyMoreThan15sAfterOpen_OpenOrNot) {
    FakePerfPlatform clock;
    PerfSmoothnessTracker tracker;
    // Starting at 100 s shows that the age counts from the opening and not from 0: 115 s is
    // exactly 15 s old.
    clock.SetNowNs(100 * kSecond);
    tracker.previewSttBegin(STT_TYPE_V, 1, 0);

    clock.SetNowNs(115 * kSecond);
    EXPECT_FALSE(tracker.isStatsTimeout());
    clock.SetNowNs(115 * kSecond + 1);
    EXPECT_TRUE(tracker.isStatsTimeout());

    tracker.previewSttEnd(STT_TYPE_V, 1);  // closing does not reset the start time
    EXPECT_TRUE(tracker.isStatsTimeout());
    // Setting the clock back makes the answer false again, so it is worked out on each call and
    // not remembered.
    clock.SetNowNs(115 * kSecond);
    EXPECT_FALSE(tracker.isStatsTimeout());
}

}  // namespace
}  // namespace orvel::testing
