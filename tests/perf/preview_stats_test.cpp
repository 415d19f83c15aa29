// Statistics windows through the tracker: opening, the 15 s takeover, closing and the stored
// result, with the fake clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/LogCapture.h"
#include "tracker_timeline.h"

namespace orvel::testing {
namespace {

using PreviewSttTest = TrackerTest;

// The tests open window 77 and use other numbers, such as 42 or kWindow + 1, for a caller whose
// identifier must not match.
constexpr std::int64_t kWindow = 77;

// The stored text reads letter, gaps, drops, the extra number given to begin, then one bracketed
// group per reported drop. A group holds the request's index, four times in ms counted from its
// start of frame (framework request, platform request, 3A begin, 3A end) and the deadline. Here
// request 1 ends its 3A at 27, past the deadline of 20, so it is the one drop.
TEST_F(PreviewSttTest, PreviewSttEnd_OnWorkedExample_StoresItsText) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);

    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "V@1@1@30@[1#7#9#12#27#20]");
}

// Both drops must appear in request order, and the two requests between them must add nothing.
// Indexes count from 0, and the worked example supplies requests 0 to 2.
TEST_F(PreviewSttTest, PreviewSttEnd_WhenTwoFramesDropped_ReportsBothDetailGroups) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    // Three more frames, 33 ms apart: requests 3 and 4 on time, request 5 ends 3A 5 ms late.
    mTimeline.Sof(199 * kMs).Sof(232 * kMs).Sof(265 * kMs);
    // The last request's group follows from these times: its frame starts at 265, so 267, 269, 271
    // and 290 become 2, 4, 6 and 25. With a deadline of 20, 25 is a drop, while requests 3 and 4
    // end at 215 - 199 = 16 and 250 - 232 = 18.
    mTimeline.Tsl(205 * kMs).Tsl(240 * kMs).Tsl(267 * kMs);
    mTimeline.Plt(207 * kMs, 4).Plt(242 * kMs, 5).Plt(269 * kMs, 6);
    mTimeline.ThreeA(4, 209 * kMs, 215 * kMs)
        .ThreeA(5, 244 * kMs, 250 * kMs)
        .ThreeA(6, 271 * kMs, 290 * kMs);
    mTimeline.Deq(253 * kMs, 253 * kMs).Deq(286 * kMs, 286 * kMs);  // 33 ms apart: no gap
    mTimeline.Play(mClock);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);

    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "V@1@2@30@[1#7#9#12#27#20]@[5#2#4#6#25#20]");
}

// The window opens as V and closes as type 7, and the text starts with N. The letter therefore
// comes from the type given to end, while the fallback for a window without a result comes from
// the type given to begin.
TEST_F(PreviewSttTest, PreviewSttEnd_UsesItsOwnTypeForTheLetter) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    mTracker.previewSttEnd(static_cast<SttType>(7), kWindow);

    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "N@1@1@30@[1#7#9#12#27#20]");
}

// Without a result the text depends on the type the window was opened with.
TEST_F(PreviewSttTest, GetPreviewSttInfo_WhenNoResult_GivesCForType1AndEmptyOtherwise) {
    for (const SttType type : {STT_TYPE_O, STT_TYPE_C, STT_TYPE_V, STT_TYPE_Z, STT_TYPE_NONE}) {
        SCOPED_TRACE(static_cast<int>(type));
        mTracker.previewSttBegin(type, kWindow, 30);
        // The clock leaves 0 before the mark, because a timestamp of 0 counts as "not marked".
        mClock.AdvanceNs(kMs);
        mTracker.markSofTimestamp(kCamera, 20, 33);  // no framework request: no result
        // End gets type V in every round, so a "C" can only come from the type given to begin. It
        // also closes the window, without which the next round's begin would be refused.
        mTracker.previewSttEnd(STT_TYPE_V, kWindow);
        EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), type == STT_TYPE_C ? "C" : "");
    }
}

TEST_F(PreviewSttTest, PreviewSttEnd_WhenClosedTwice_StoresTheSameTextAgain) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    const std::string first = mTracker.getPreviewSttInfo(kWindow);

    // The second close comes a second later, so a result that depended on the closing time would
    // differ.
    mClock.AdvanceNs(kSecond);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);

    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), first);
    // Pins the first text too, since two empty strings would also compare equal.
    EXPECT_EQ(first, "V@1@1@30@[1#7#9#12#27#20]");
}

TEST_F(PreviewSttTest, PreviewSttEnd_WithAnotherId_LeavesTheWindowOpen) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow + 1);

    // A mark returns 0 while a window is open and -1 once none is, so this call serves as the test
    // for "still open".
    EXPECT_EQ(mTracker.markTslRequestTimestamp(1), 0);
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow + 1), "");
}

TEST_F(PreviewSttTest, PreviewSttBegin_WhenWindowOpenUpTo15s_IsRefusedWithOneLogLine) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);  // at clock 0
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    LogCapture capture;
    // 15 s exactly is the last moment at which an open window is still protected; one nanosecond
    // more and begin takes over.
    for (const std::int64_t afterOpenNs : {10 * kSecond, 15 * kSecond}) {
        mClock.SetNowNs(afterOpenNs);
        mTracker.previewSttBegin(STT_TYPE_C, 42, 99);
    }

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tag, "ORVEL");
    EXPECT_EQ(lines[0].level, CAM_DEBUG_LEVEL_0);
    EXPECT_EQ(lines[0].text,
              "[(null)] perf_smoothness_tracker:76 previewSttBegin() "
              "last smoothness calc ing. skip id=42");
    EXPECT_EQ(lines[1].text, lines[0].text);

    // The open window went on unchanged: records, type (no "C"), extra and identifier.
    EXPECT_EQ(mTracker.getPreviewSttInfo(42), "");
    // The refused identifier must not have replaced 77, so this close has to do nothing, which the
    // accepted mark below confirms.
    mTracker.previewSttEnd(STT_TYPE_V, 42);
    EXPECT_EQ(mTracker.markTslRequestTimestamp(9), 0);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "V@1@1@30@[1#7#9#12#27#20]");
}

TEST_F(PreviewSttTest, PreviewSttBegin_WhenOpenWindowOlderThan15s_TakesOver) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    LogCapture capture;

    // One nanosecond past the limit. The takeover happens inside begin, so the overdue window
    // needs no end call first.
    mClock.SetNowNs(15 * kSecond + 1);
    mTracker.previewSttBegin(STT_TYPE_V, 42, 5);

    EXPECT_TRUE(capture.Lines().empty());
    // The old identifier no longer closes anything; the new window starts empty.
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    // The worked example's records would have given a result, but the takeover dropped them before
    // any close could store it.
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "");
    EXPECT_EQ(mTracker.markTslRequestTimestamp(1), 0);  // still open
    mTracker.previewSttEnd(STT_TYPE_V, 42);
    EXPECT_EQ(mTracker.getPreviewSttInfo(42), "");  // one request, nothing else: no result
    EXPECT_EQ(mTracker.markTslRequestTimestamp(1), -1);
}

TEST_F(PreviewSttTest, PreviewSttBegin_AfterClose_ErasesThePreviousResultAndRecords) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    AddWorkedExample(mTimeline);
    mTimeline.Play(mClock);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    ASSERT_NE(mTracker.getPreviewSttInfo(kWindow), "");

    mTracker.previewSttBegin(STT_TYPE_C, kWindow + 1, 30);
    // Begin has erased the stored text, so even the old identifier now gets the fallback, chosen
    // by the type of the newest window.
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "C");
    mTracker.previewSttEnd(STT_TYPE_V, kWindow + 1);
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow + 1), "C");  // the old records are gone

    // The same lookup turns from "C" to empty as soon as a V window opens, before that window is
    // closed.
    mTracker.previewSttBegin(STT_TYPE_V, kWindow + 2, 30);
    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "");
}

TEST_F(PreviewSttTest, PreviewSttBegin_ClearsBothIdentifierMaps) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    ASSERT_EQ(mTracker.mapTslAndPlatformId(5, 50), 0);
    // Mind the argument order: here the platform identifier comes before the 3A one, so 3A frame 6
    // maps to platform frame 60. The call above takes the framework identifier first and the
    // platform one second.
    ASSERT_EQ(mTracker.map3aAndPlatformId(kCamera, 60, 6), 0);
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);
    EXPECT_EQ(mTracker.findPltFrameIdByTslId(5), 50);  // closing keeps them
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 6), 60);

    // Stale pairs must go here, or a new window could match its marks to frames of the one before.
    mTracker.previewSttBegin(STT_TYPE_V, kWindow + 1, 30);
    EXPECT_EQ(mTracker.findPltFrameIdByTslId(5), -1);
    EXPECT_EQ(mTracker.findPltFrameIdBy3aId(kCamera, 6), -1);
}

// A failing clock reads 0, so every mark records "not marked": the window has no result.
TEST_F(PreviewSttTest, PreviewSttEnd_WhenClockFailedDuringMarks_StoresNoResult) {
    mTracker.previewSttBegin(STT_TYPE_V, kWindow, 30);
    // The clock fails only after begin, so the window is open and the marks are accepted even
    // though each of them stores 0.
    mClock.SetClockFails(true);
    EXPECT_EQ(mTracker.markSofTimestamp(kCamera, 20, 33), 0);
    EXPECT_EQ(mTracker.markTslRequestTimestamp(1), 0);
    EXPECT_EQ(mTracker.markPlatformRequestTimestamp(kCamera, 0, 1), 0);
    EXPECT_EQ(mTracker.map3aAndPlatformId(kCamera, 1, 11), 0);
    EXPECT_EQ(mTracker.mark3aBeginTimestamp(kCamera, 11), 0);
    EXPECT_EQ(mTracker.mark3aEndTimestamp(kCamera, 11), -1);  // its begin reads "not marked"
    mTracker.previewSttEnd(STT_TYPE_V, kWindow);

    EXPECT_EQ(mTracker.getPreviewSttInfo(kWindow), "");
}

}  // namespace
}  // namespace orvel::testing
