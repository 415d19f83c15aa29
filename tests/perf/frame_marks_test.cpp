// Frame marks and identifier maps: refusals, capacities, the current camera, and how 3A times
// find their platform request. Records are observed through the stored result of the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "allocation_counter.h"
#include "tracker_timeline.h"

namespace orvel::testing {
namespace {

using FrameMarksTest = TrackerTest;

// Drives the tracker's marks and identifier maps inside a window opened by previewSttBegin and
// closed by previewSttEnd. A table holds one callable per mark, so the same loops can check
// refusal outside a window, capacity and camera binding; 0 means accepted and -1 refused. The 3A
// tests instead set a fake clock before each mark, close the window and read the stored text,
// whose detail group reveals which platform request received the times. Lookups keep answering
// after the window has closed.
constexpr std::int64_t kWindow = 5;

// Every mark and mapping, as the pipeline calls it, for camera `camera`.
struct MarkKind {
    const char* name;
    int capacity;  // accepted marks per window; 0 when only the window and camera limit it
    // The callables for framework requests ignore the camera, since those marks take none.
    std::function<std::int32_t(PerfSmoothnessTracker&, std::int32_t camera)> mark;
};

const MarkKind kMarkKinds[] = {
    {"markSofTimestamp", PerfSmoothnessTracker::kSofCapacity,
     [](PerfSmoothnessTracker& t, std::int32_t c) { return t.markSofTimestamp(c, 20, 33); }},
    {"markTslRequestTimestamp", PerfSmoothnessTracker::kTslRequestCapacity,
     [](PerfSmoothnessTracker& t, std::int32_t) { return t.markTslRequestTimestamp(1); }},
    {"markPlatformRequestTimestamp", PerfSmoothnessTracker::kPlatformRequestCapacity,
     [](PerfSmoothnessTracker& t, std::int32_t c) {
         // Platform frame 1 is also the frame that the map3aAndPlatformId row ties to 3A
         // identifier 3, so the rows fit together when run in order.
         return t.markPlatformRequestTimestamp(c, 0, 1);
     }},
    {"markP1DeqTimestamp", PerfSmoothnessTracker::kP1DeqCapacity,
     [](PerfSmoothnessTracker& t, std::int32_t c) { return t.markP1DeqTimestamp(c, 0, 0, 1000); }},
    {"map3aAndPlatformId", 0,
     [](PerfSmoothnessTracker& t, std::int32_t c) { return t.map3aAndPlatformId(c, 1, 3); }},
    {"mapTslAndPlatformId", 0,
     [](PerfSmoothnessTracker& t, std::int32_t) { return t.mapTslAndPlatformId(1, 1); }},
    {"mark3aBeginTimestamp", 0,
     [](PerfSmoothnessTracker& t, std::int32_t c) { return t.mark3aBeginTimestamp(c, 3); }},
};

TEST_F(FrameMarksTest, EveryMark_WhenNoWindowOpen_IsRefusedAndLookupsStillAnswer) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    ASSERT_EQ(mTracker.mapTslAndPlatformId(4, 40), 0);
    // Accepted with no platform request marked before it in this test, so kCamera is already the
    // tracker's current camera here.
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 30, 3), 0);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);

    for (const MarkKind& kind : kMarkKinds) {
        EXPECT_EQ(kind.mark(mTracker, kCamera), -1) << kind.name;
    }
    // Kept out of the table because an end also needs an earlier begin, and would be refused for
    // that reason even in an open window.
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), -1);
    // The refused mappings changed nothing.
    EXPECT_EQ(mTracker.findPltFrameIdByTslId(4), 40);
    // The refused table rows tried to map framework request 1 to frame 1 and 3A identifier 3 to
    // frame 1. Had either been stored, this lookup would give 1, or the next one 1 instead of 30.
    EXPECT_EQ(mTracker.findPltFrameIdByTslId(1), -1);
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 3), 30);
}

TEST_F(FrameMarksTest, AppendingMarks_BeyondCapacity_AreRefused) {
    for (const MarkKind& kind : kMarkKinds) {
        if (kind.capacity == 0) continue;
        SCOPED_TRACE(kind.name);
        mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
        // An assertion, so that an early refusal stops the test and is not mistaken for the
        // refusal expected after the loop.
        for (int i = 0; i < kind.capacity; ++i) ASSERT_EQ(kind.mark(mTracker, kCamera), 0) << i;
        EXPECT_EQ(kind.mark(mTracker, kCamera), -1);
        mTracker.previewSttEnd(STT_TYPE_V, kWindow);

        // A new window has room again.
        mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
        EXPECT_EQ(kind.mark(mTracker, kCamera), 0);
        mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    }
}

// The 3A marks and mapping belong to platform requests: none is taken once they are full,
// although the map itself has room.
TEST_F(FrameMarksTest, ThreeAMarksAndMapping_WhenPlatformRequestsFull_AreRefused) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 1, 3), 0);
    // Stops one short of the capacity, because the 3A begin below is accepted only while a slot is
    // free.
    for (int i = 0; i < PerfSmoothnessTracker::kPlatformRequestCapacity - 1; ++i) {
        ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, 1), 0);
    }
    mClock.AdvanceNs(kMs);
    // Leaves a request whose 3A has begun, so the end refused below is refused because the
    // requests are full and not for want of a begin.
    ASSERT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, 1), 0);  // the 90th

    // Uses an identifier not mapped before, so the lookup that follows can tell a refused mapping
    // from a stored one.
    EXPECT_EQ(mTracker.map3aAndPlatformId(kCamera, 2, 4), -1);
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 4), -1);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), -1);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), -1);
    EXPECT_EQ(mTracker.mapTslAndPlatformId(1, 1), 0);  // not tied to platform requests
}

TEST_F(FrameMarksTest, PlatformRequestOfAnotherCamera_SwitchesTheCurrentCamera) {
    // Must differ from kCamera, or there would be no switch to observe.
    constexpr std::int32_t kOther = 1;
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kOther, 0, 1), 0);

    for (const MarkKind& kind : kMarkKinds) {
        // The std::string makes these comparisons go by content; two const char pointers would be
        // compared by address.
        const bool cameraBound = kind.name != std::string("markTslRequestTimestamp") &&
                                 kind.name != std::string("markPlatformRequestTimestamp") &&
                                 kind.name != std::string("mapTslAndPlatformId");
        // The order of these two calls matters. In the markPlatformRequestTimestamp row the first
        // call makes kCamera current and the second switches back to kOther, which the rows after
        // it rely on.
        EXPECT_EQ(kind.mark(mTracker, kCamera), cameraBound ? -1 : 0) << kind.name;
        EXPECT_EQ(kind.mark(mTracker, kOther), 0) << kind.name;
    }
}

// A fresh tracker has no camera (-1): only marks for camera -1 or not bound to a camera pass.
TEST(PerfSmoothnessTracker, FreshTracker_AcceptsCameraBoundMarksOnlyForCameraMinus1) {
    FakePerfPlatform clock;
    PerfSmoothnessTracker tracker;
    tracker.previewSttBegin(STT_TYPE_V, kWindow, 0);

    EXPECT_EQ(tracker.markSofTimestamp(0, 20, 33), -1);
    EXPECT_EQ(tracker.markP1DeqTimestamp(0, 0, 0, 1), -1);
    EXPECT_EQ(tracker.map3aAndPlatformId(0, 1, 3), -1);
    // Works because no platform request is marked in this test; one would replace the initial
    // camera -1.
    EXPECT_EQ(tracker.markSofTimestamp(-1, 20, 33), 0);
    EXPECT_EQ(tracker.markTslRequestTimestamp(1), 0);
    EXPECT_EQ(tracker.mapTslAndPlatformId(1, 1), 0);
}

// One request (framework at 110 ms, between starts of frame at 100 and 133 ms, deadline 20 ms)
// served by the platform request `served`; its 3A shows in the detail group when it ends late.
class ThreeAMarksTest : public TrackerTest {
protected:
    void SetUp() override {
        mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
        mClock.SetNowNs(100 * kMs);
        ASSERT_EQ(mTracker.markSofTimestamp(kCamera, 20, 33), 0);
    }
    // The request at 105 ms comes before the framework request at 110 and so cannot serve it; the
    // one at 112 does. Giving both the same platform frame tests which of them a 3A mark picks,
    // and giving them different frames tests the mapping. Marks take their time from the clock, so
    // each needs its At call first.
    void Request(std::int32_t pltFrameBefore, std::int32_t pltFrameServed) {
        At(105);
        ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, pltFrameBefore), 0);
        At(110);
        ASSERT_EQ(mTracker.markTslRequestTimestamp(1), 0);
        At(112);
        ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, pltFrameServed), 0);
    }
    void At(std::int64_t ms) { mClock.SetNowNs(ms * kMs); }
    std::string Close() {
        // This can turn the clock back, as callers have already reached 140 or 150 ms. The second
        // start of frame must be stamped 133: without one after the request at 110 there would be
        // no result to read.
        At(133);
        mTracker.markSofTimestamp(kCamera, 20, 33);
        mTracker.previewSttEnd(STT_TYPE_V, kWindow);
        return mTracker.getPreviewSttInfo(kWindow);
    }
};

TEST_F(ThreeAMarksTest, Mark3aBegin_ThroughMap_SetsMostRecentRequestOfThatFrame) {
    Request(7, 7);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 7, 3), 0);
    At(115);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    At(140);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);

    // No gap and one drop. The group holds request index 0, then milliseconds after the start of
    // frame at 100: framework request 110 gives 10, platform request 112 gives 12, 3A begin 115
    // gives 15 and end 140 gives 40, past the deadline of 20.
    EXPECT_EQ(Close(), "V@0@1@0@[0#10#12#15#40#20]");
}

// Only the most recent request of the frame takes a begin: a later request of the same frame
// and another 3A identifier leave the earlier one's 3A alone.
TEST_F(ThreeAMarksTest, Mark3aBegin_TakesOnlyTheMostRecentRequestOfItsFrame) {
    Request(7, 7);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 7, 3), 0);
    At(114);
    ASSERT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    At(116);
    ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, 7), 0);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 7, 4), 0);
    // Identifiers 3 and 4 now both lead to frame 7, and this begin goes to the request at 116 ms.
    ASSERT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 4), 0);

    At(140);
    // The end goes by the identifier stored with the begin, so it reaches the request at 112 ms
    // and not the newest one of frame 7. The 14 below is the begin at 114; an overwritten one
    // would show 16.
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);
    EXPECT_EQ(Close(), "V@0@1@0@[0#10#12#14#40#20]");
}

TEST_F(ThreeAMarksTest, Map3a_WhenRemapped_RedirectsTheNextBegin) {
    Request(7, 8);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 7, 3), 0);
    // The later mapping wins. Under the first, the begin would land on the request at 105 ms, the
    // serving request would have no 3A end, and the text would show no drop.
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 8, 3), 0);
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 3), 8);
    At(115);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    At(140);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);

    EXPECT_EQ(Close(), "V@0@1@0@[0#10#12#15#40#20]");
}

TEST_F(ThreeAMarksTest, Mark3aBegin_WhenNotMapped_MatchesOnlyFrameMinus1) {
    Request(5, 6);
    At(115);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);  // accepted, nothing matched
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), -1);
    // An unmapped identifier looks up as -1, and that value is then matched like any frame number,
    // so this request can take the begin.
    ASSERT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, -1), 0);
    At(116);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    At(117);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);  // the frame -1 request has it now
}

TEST_F(ThreeAMarksTest, Mark3aEnd_WhenMarkedTwice_KeepsTheLaterTime) {
    Request(5, 6);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 6, 3), 0);
    At(115);
    ASSERT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 3), 0);
    // 18 ms after the start of frame is within the deadline of 20, so this end alone would give no
    // drop; the one at 150 replaces it and gives the 50 below.
    At(118);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);
    At(150);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), 0);

    EXPECT_EQ(Close(), "V@0@1@0@[0#10#12#15#50#20]");
}

TEST_F(ThreeAMarksTest, Mark3aEnd_WithoutBegin_IsRefused) {
    Request(5, 6);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 6, 3), 0);
    // Identifier 3 is mapped but has not begun, which shows that an end does not go through the
    // map; identifier 4 is not even mapped.
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), -1);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 4), -1);
}

TEST_F(FrameMarksTest, Lookups_WhenNotMapped_GiveMinus1) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    ASSERT_EQ(mTracker.mapTslAndPlatformId(2, 20), 0);
    // Maps the same framework request again, and the lookup must give the newer frame, 21.
    ASSERT_EQ(mTracker.mapTslAndPlatformId(2, 21), 0);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 30, 3), 0);

    EXPECT_EQ(mTracker.findPltFrameIdByTslId(2), 21);
    EXPECT_EQ(mTracker.findPltFrameIdByTslId(3), -1);
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 4), -1);
    // Identifier 3 is mapped, but for kCamera.
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera + 1, 3), -1);
}

TEST_F(FrameMarksTest, Marks_OpenOrClosed_AllocateNothing) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 0);
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 1, 3), 0);  // the maps may allocate

    // This counter covers the whole process, so an allocation on another thread would also fail
    // the test.
    std::uint64_t before = AllocationCount();
    // Each call adds 0 or -1, so refusals cannot cancel out and a sum of 0 proves that every call
    // was accepted.
    std::int32_t refused = 0;
    for (int i = 0; i < 10; ++i) {
        mClock.AdvanceNs(kMs);
        refused += mTracker.markSofTimestamp(kCamera, 20, 33);
        refused += mTracker.markTslRequestTimestamp(i);
        refused += mTracker.markPlatformRequestTimestamp(kCamera, 0, 1);
        // Identifier 3 leads to frame 1, which the line above has just requested again, so begin
        // and end both find this round's request.
        refused += mTracker.mark3aBeginTimestamp(kCamera, 3);
        refused += mTracker.mark3aEndTimestamp(kCamera, 3);
        refused += mTracker.markP1DeqTimestamp(kCamera, 0, 0, i * kMs);
        refused += mTracker.findPltFrameIdBy3aId(kCamera, 3) == 1 ? 0 : -1;
    }
    EXPECT_EQ(AllocationCount() - before, 0u);
    EXPECT_EQ(refused, 0);

    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    before = AllocationCount();
    // Refused calls are measured too: a closed window must not cost an allocation either.
    EXPECT_EQ(mTracker.markSofTimestamp(kCamera, 20, 33), -1);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 3), -1);
    EXPECT_EQ(AllocationCount() - before, 0u);
}

}  // namespace
}  // namespace orvel::testing
