// A scripted preview pipeline for tracker tests: marks are listed with the clock time at which
// they happen, in any order, and played in time order against a tracker with the fake clock.
// Marks listed at the same time play in the order they were listed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/FakePerfPlatform.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::testing {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000000000;
constexpr std::int32_t kCamera = 0;

// The 3A identifier the timeline uses for the platform frame `pltFrameId`.
constexpr std::int32_t Id3aOf(std::int32_t pltFrameId) {
    return pltFrameId + 1000;
}

class Timeline {
public:
    explicit Timeline(PerfSmoothnessTracker& tracker) : mTracker(tracker) {}

    Timeline& Sof(std::int64_t atNs, std::uint32_t deadlineMs = 20,
                  std::uint32_t frameDurationMs = 33) {
        return Add(atNs, "sof", [=](PerfSmoothnessTracker& t) {
            return t.markSofTimestamp(kCamera, deadlineMs, frameDurationMs);
        });
    }
    Timeline& Tsl(std::int64_t atNs, std::int32_t tslId = 0) {
        return Add(atNs, "tsl",
                   [=](PerfSmoothnessTracker& t) { return t.markTslRequestTimestamp(tslId); });
    }
    Timeline& Plt(std::int64_t atNs, std::int32_t pltFrameId) {
        return Add(atNs, "plt", [=](PerfSmoothnessTracker& t) {
            return t.markPlatformRequestTimestamp(kCamera, /*requestTag=*/0, pltFrameId);
        });
    }
    // Maps the frame's 3A identifier at `beginNs`, then marks 3A begin, and its end at `endNs`
    // unless that is 0.
    Timeline& ThreeA(std::int32_t pltFrameId, std::int64_t beginNs, std::int64_t endNs) {
        const std::int32_t id3a = Id3aOf(pltFrameId);
        Add(beginNs, "map3a", [=](PerfSmoothnessTracker& t) {
            return t.map3aAndPlatformId(kCamera, pltFrameId, id3a);
        });
        Add(beginNs, "begin3a",
            [=](PerfSmoothnessTracker& t) { return t.mark3aBeginTimestamp(kCamera, id3a); });
        if (endNs != 0) {
            Add(endNs, "end3a",
                [=](PerfSmoothnessTracker& t) { return t.mark3aEndTimestamp(kCamera, id3a); });
        }
        return *this;
    }
    // A pass-1 dequeue reported at `atNs` with the caller's own time `timestampNs`.
    Timeline& Deq(std::int64_t atNs, std::int64_t timestampNs) {
        return Add(atNs, "deq", [=](PerfSmoothnessTracker& t) {
            return t.markP1DeqTimestamp(kCamera, 0, 0, timestampNs);
        });
    }

    // Plays every mark in time order; each must be accepted.
    void Play(FakePerfPlatform& clock) {
        std::stable_sort(mMarks.begin(), mMarks.end(),
                         [](const Mark& a, const Mark& b) { return a.atNs < b.atNs; });
        for (const Mark& mark : mMarks) {
            clock.SetNowNs(mark.atNs);
            EXPECT_EQ(mark.run(mTracker), 0) << mark.what << " at " << mark.atNs << " ns";
        }
        mMarks.clear();
    }

private:
    struct Mark {
        std::int64_t atNs;
        const char* what;
        std::function<std::int32_t(PerfSmoothnessTracker&)> run;
    };

    Timeline& Add(std::int64_t atNs, const char* what,
                  std::function<std::int32_t(PerfSmoothnessTracker&)> run) {
        mMarks.push_back({atNs, what, std::move(run)});
        return *this;
    }

    PerfSmoothnessTracker& mTracker;
    std::vector<Mark> mMarks;
};

// The records of the worked example, in milliseconds: starts of frame at 100, 133 and 166
// (deadline 20, duration 33), framework requests at 110, 140 and 170, platform requests at 105
// (no 3A), 112 (3A 115-118), 142 (145-160) and 172 (175-180), pass-1 dequeues at 120, 153 and
// 220. Platform frames are numbered 0 to 3.
inline void AddWorkedExample(Timeline& timeline) {
    timeline.Sof(100 * kMs).Sof(133 * kMs).Sof(166 * kMs);
    timeline.Tsl(110 * kMs, 1).Tsl(140 * kMs, 2).Tsl(170 * kMs, 3);
    timeline.Plt(105 * kMs, 0).Plt(112 * kMs, 1).Plt(142 * kMs, 2).Plt(172 * kMs, 3);
    timeline.ThreeA(1, 115 * kMs, 118 * kMs)
        .ThreeA(2, 145 * kMs, 160 * kMs)
        .ThreeA(3, 175 * kMs, 180 * kMs);
    timeline.Deq(120 * kMs, 120 * kMs).Deq(153 * kMs, 153 * kMs).Deq(220 * kMs, 220 * kMs);
}

// A tracker of its own and the fake clock, with kCamera selected as the current camera (the
// camera follows the latest platform request and survives windows, so one throwaway window at
// clock 0 selects it).
class TrackerTest : public ::testing::Test {
protected:
    TrackerTest() {
        mTracker.previewSttBegin(STT_TYPE_O, kSelectCameraWindow, 0);
        EXPECT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, -100), 0);
        mTracker.previewSttEnd(STT_TYPE_O, kSelectCameraWindow);
    }

    static constexpr std::int64_t kSelectCameraWindow = -100;

    FakePerfPlatform mClock;
    PerfSmoothnessTracker mTracker;
    Timeline mTimeline{mTracker};
};

}  // namespace orvel::testing
