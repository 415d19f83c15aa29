// Four pipeline threads mark as fast as they can while the owner opens and closes windows (run
// under ThreadSanitizer by the tsan preset). Every stored result must be one that the records of
// its window can produce. No timing: a latch starts the threads, and the owner waits for marks
// to be accepted before it closes a window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "utils/perf/perf_smoothness_tracker.h"

namespace {

constexpr std::int32_t kCamera = 2;
constexpr std::uint32_t kDeadlineMs = 20;
constexpr int kWindows = 200;

struct DetailGroup {
    long long k, tsl, plt, begin3a, end3a, deadline;
};

struct Result {
    char letter = 0;
    long long gaps = -1, drops = -1, extra = 0;
    std::vector<DetailGroup> details;
};

// Parses <letter>@<gaps>@<drops>@<extra>(@[k#a#b#c#d#e])*; false when the text is malformed.
bool Parse(const std::string& text, Result* out) {
    const char* p = text.c_str();
    char* end = nullptr;
    auto number = [&](long long* value) {
        *value = std::strtoll(p, &end, 10);
        if (end == p) return false;
        p = end;
        return true;
    };
    auto expect = [&](char c) { return *p++ == c; };
    out->letter = *p++;
    if (!expect('@') || !number(&out->gaps) || !expect('@') || !number(&out->drops) ||
        !expect('@') || !number(&out->extra)) {
        return false;
    }
    while (*p != '\0') {
        DetailGroup g{};
        if (!expect('@') || !expect('[') || !number(&g.k) || !expect('#') || !number(&g.tsl) ||
            !expect('#') || !number(&g.plt) || !expect('#') || !number(&g.begin3a) ||
            !expect('#') || !number(&g.end3a) || !expect('#') || !number(&g.deadline) ||
            !expect(']')) {
            return false;
        }
        out->details.push_back(g);
    }
    return true;
}

TEST(PerfSmoothnessTracker, Marks_FromFourThreadsWhileWindowsOpenAndClose_GivePossibleResults) {
    PerfSmoothnessTracker tracker;  // production clock
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> accepted{0};
    std::latch start(5);

    auto pipeline = [&](auto&& markOnce) {
        return std::thread([&, markOnce] {
            start.arrive_and_wait();
            for (std::int32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (markOnce(i) == 0) accepted.fetch_add(1, std::memory_order_relaxed);
            }
        });
    };
    std::vector<std::thread> threads;
    // Sensor and pass 1.
    threads.push_back(pipeline([&](std::int32_t i) {
        return tracker.markSofTimestamp(kCamera, kDeadlineMs, 33) +
               tracker.markP1DeqTimestamp(
                   kCamera, 0, 0,
                   PerfSmoothnessTracker::getCurrentTimestampNs() + (i % 7 == 0 ? 100000000 : 0));
    }));
    // Framework layer.
    threads.push_back(pipeline([&](std::int32_t i) {
        (void)tracker.findPltFrameIdByTslId(i - 1);  // a lookup under the lock, open or not
        return tracker.markTslRequestTimestamp(i) + tracker.mapTslAndPlatformId(i, i);
    }));
    // Platform layer.
    threads.push_back(pipeline(
        [&](std::int32_t i) { return tracker.markPlatformRequestTimestamp(kCamera, 0, i); }));
    // 3A, which maps its own identifier and marks begin and end.
    threads.push_back(pipeline([&](std::int32_t i) {
        const std::int32_t frame = i / 2;
        (void)tracker.map3aAndPlatformId(kCamera, frame, frame);
        (void)tracker.mark3aBeginTimestamp(kCamera, frame);
        return tracker.mark3aEndTimestamp(kCamera, frame);
    }));

    start.arrive_and_wait();
    int withResult = 0;
    for (int w = 0; w < kWindows; ++w) {
        // Counted before the window opens: the framework and platform threads alone get 180
        // marks into it (a closed window refuses them), however fast they fill it.
        const std::int64_t target = accepted.load() + 100;
        tracker.previewSttBegin(STT_TYPE_V, w, w);
        while (accepted.load() < target) std::this_thread::yield();
        tracker.previewSttEnd(STT_TYPE_V, w);

        const std::string text = tracker.getPreviewSttInfo(w);
        if (text.empty()) continue;  // the records could not be anchored: a possible outcome
        ++withResult;
        SCOPED_TRACE(text);
        Result r;
        ASSERT_TRUE(Parse(text, &r));
        EXPECT_EQ(r.letter, 'V');
        EXPECT_EQ(r.extra, w);
        EXPECT_GE(r.gaps, 0);
        EXPECT_LE(r.gaps, PerfSmoothnessTracker::kP1DeqCapacity - 1);
        EXPECT_GE(r.drops, 0);
        EXPECT_LE(r.drops, PerfSmoothnessTracker::kTslRequestCapacity);
        EXPECT_EQ(static_cast<long long>(r.details.size()), r.drops < 3 ? r.drops : 3);
        long long previousK = -1;
        for (const DetailGroup& g : r.details) {
            EXPECT_GT(g.k, previousK);  // in request order
            EXPECT_LT(g.k, PerfSmoothnessTracker::kTslRequestCapacity);
            previousK = g.k;
            EXPECT_EQ(g.deadline, kDeadlineMs);
            EXPECT_GE(g.tsl, 0);              // a request follows its start of frame
            EXPECT_GE(g.end3a, kDeadlineMs);  // dropped: its 3A ended after the deadline
        }
    }
    stop.store(true);
    for (std::thread& thread : threads) thread.join();
    RecordProperty("windowsWithResult", withResult);
}

}  // namespace
