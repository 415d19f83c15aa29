// The result computation on small synthetic timelines: anchoring, pass-1 gaps, dropped frames,
// the detail groups and the text, at their exact nanosecond boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "utils/perf/perf_drop_frame_calc.h"

namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

PlatformRequestRecord P(std::int64_t requestNs, std::int64_t begin3aNs = 0,
                        std::int64_t end3aNs = 0) {
    return PlatformRequestRecord{0, 0, 0, 0, requestNs, begin3aNs, end3aNs};
}

SofRecord S(std::int64_t sofNs, std::uint32_t deadlineMs = 20, std::uint32_t frameDurationMs = 33) {
    return SofRecord{sofNs, deadlineMs, frameDurationMs};
}

struct Timeline {
    std::vector<std::int64_t> tsl;  // framework request times
    std::vector<PlatformRequestRecord> plt;
    std::vector<SofRecord> sofs;
    std::vector<std::int64_t> deq;  // pass-1 dequeue times
};

struct Case {
    const char* file;
    int line;
    const char* name;
    Timeline timeline;
    SttType type;
    std::int32_t result;  // dropped frames, or -1 for no result
    const char* text;     // expected text; unused when there is no result
};

#define ROW __FILE__, __LINE__

// Names the row instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The worked example, in milliseconds.
Timeline Worked() {
    return {{110 * kMs, 140 * kMs, 170 * kMs},
            {P(105 * kMs), P(112 * kMs, 115 * kMs, 118 * kMs), P(142 * kMs, 145 * kMs, 160 * kMs),
             P(172 * kMs, 175 * kMs, 180 * kMs)},
            {S(100 * kMs), S(133 * kMs), S(166 * kMs)},
            {120 * kMs, 153 * kMs, 220 * kMs}};
}

Timeline WorkedWith(void (*change)(Timeline&)) {
    Timeline timeline = Worked();
    change(timeline);
    return timeline;
}

// One request at 110 ms between starts of frame at 100 and 133 ms (deadline 20, duration 33),
// its platform request at 112 ms with 3A ending at `endNs`.
Timeline OneRequest(std::int64_t endNs) {
    return {{110 * kMs}, {P(112 * kMs, 115 * kMs, endNs)}, {S(100 * kMs), S(133 * kMs)}, {}};
}

// Dequeues at 0 and `intervalNs` ms (shifted by 1 s, a 0 time means "not marked") against
// starts of frame of duration `durationMs`; the anchoring is that of OneRequest.
Timeline Gap(std::int64_t intervalNs, std::uint32_t durationMs = 33) {
    Timeline timeline = OneRequest(118 * kMs);
    timeline.sofs = {S(100 * kMs, 20, durationMs), S(133 * kMs, 20, durationMs)};
    timeline.deq = {1000 * kMs, 1000 * kMs + intervalNs};
    return timeline;
}

// `drops` requests, one per frame of 33 ms, each with 3A ending 30 ms after its frame.
Timeline LateFrames(int drops) {
    Timeline timeline;
    for (int k = 0; k < drops; ++k) {
        const std::int64_t sof = (100 + 33 * k) * kMs;
        timeline.sofs.push_back(S(sof));
        timeline.tsl.push_back(sof + 1 * kMs);
        timeline.plt.push_back(P(sof + 2 * kMs, sof + 3 * kMs, sof + 30 * kMs));
    }
    return timeline;
}

const Case kCases[] = {
    {ROW, "WorkedExample", Worked(), STT_TYPE_V, 1, "V@1@1@30@[1#7#9#12#27#20]"},

    // Anchoring
    {ROW, "NoFrameworkRequest", WorkedWith([](Timeline& t) { t.tsl.clear(); }), STT_TYPE_V, -1, ""},
    {ROW, "FirstFrameworkRequestUnmarked", WorkedWith([](Timeline& t) { t.tsl[0] = 0; }),
     STT_TYPE_V, -1, ""},
    {ROW, "NoStartOfFrame", WorkedWith([](Timeline& t) { t.sofs.clear(); }), STT_TYPE_V, -1, ""},
    {ROW, "FirstStartOfFrameUnmarked", WorkedWith([](Timeline& t) { t.sofs[0].sofTimeNs = 0; }),
     STT_TYPE_V, -1, ""},
    {ROW, "NoPlatformRequest", WorkedWith([](Timeline& t) { t.plt.clear(); }), STT_TYPE_V, -1, ""},
    {ROW,
     "PlatformRequestAtFirstFrameworkRequestIsNotLater",
     {{110 * kMs}, {P(100 * kMs), P(110 * kMs, 111 * kMs, 200 * kMs)}, {S(100 * kMs)}, {}},
     STT_TYPE_V,
     -1,
     ""},
    {ROW,
     "FirstStartOfFrameBeforeRequestAndNoneAfter",
     {{110 * kMs}, {P(112 * kMs, 113 * kMs, 200 * kMs)}, {S(100 * kMs), S(110 * kMs)}, {}},
     STT_TYPE_V,
     -1,
     ""},
    // The virtual start of frame at 120 - 33 = 87 ms serves the request at 110 ms.
    {ROW,
     "FirstStartOfFrameAfterRequest_UsesVirtualOne",
     {{110 * kMs}, {P(112 * kMs, 115 * kMs, 108 * kMs)}, {S(120 * kMs)}, {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[0#23#25#28#21#20]"},
    // Anchored on the virtual one, the request then finds the first at its own time.
    {ROW,
     "FirstStartOfFrameAtRequest",
     {{110 * kMs}, {P(112 * kMs, 115 * kMs, 131 * kMs)}, {S(110 * kMs)}, {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[0#0#2#5#21#20]"},
    {ROW,
     "VirtualStartOfFrameExactlyAtRequest",
     {{110 * kMs}, {P(112 * kMs, 115 * kMs, 140 * kMs)}, {S(143 * kMs)}, {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[0#0#2#5#30#20]"},
    {ROW,
     "VirtualStartOfFrameOneNanosecondAfterRequest",
     {{110 * kMs}, {P(112 * kMs, 115 * kMs, 140 * kMs)}, {S(143 * kMs + 1)}, {}},
     STT_TYPE_V,
     -1,
     ""},
    // Request 0 ends exactly at the virtual frame's deadline (87 + 25, that of the first);
    // request 1 follows the first marked start of frame.
    {ROW,
     "VirtualThenFirstStartOfFrame",
     {{110 * kMs, 125 * kMs},
      {P(112 * kMs, 112 * kMs, 112 * kMs), P(127 * kMs, 128 * kMs, 150 * kMs)},
      {S(120 * kMs, 25)},
      {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[1#5#7#8#30#25]"},

    // Dropped frames
    {ROW, "ThreeAEndExactlyAtDeadline", OneRequest(120 * kMs), STT_TYPE_V, 0, "V@0@0@30"},
    {ROW, "ThreeAEndOneNanosecondLate", OneRequest(120 * kMs + 1), STT_TYPE_V, 1,
     "V@0@1@30@[0#10#12#15#20#20]"},
    {ROW, "FiveDropsGiveThreeDetailGroups", LateFrames(5), STT_TYPE_V, 5,
     "V@0@5@30@[0#1#2#3#30#20]@[1#1#2#3#30#20]@[2#1#2#3#30#20]"},
    {ROW, "UnfinishedThreeAEndsTheWalk", WorkedWith([](Timeline& t) {
         t.plt[2].end3aTimeNs = 0;          // request 1 has not ended
         t.plt[3].end3aTimeNs = 300 * kMs;  // request 2 would be dropped
     }),
     STT_TYPE_V, 0, "V@1@0@30"},
    {ROW, "ZeroDeadlineEndsTheWalk", WorkedWith([](Timeline& t) { t.sofs[1].deadlineMs = 0; }),
     STT_TYPE_V, 0, "V@1@0@30"},
    // A deadline of 2^32 - 1 ms is taken as -1 ms.
    {ROW,
     "DeadlineAboveInt32MaxIsNegative",
     {{110 * kMs},
      {P(112 * kMs, 115 * kMs, 100 * kMs)},
      {S(100 * kMs, 0xFFFFFFFFu), S(133 * kMs)},
      {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[0#10#12#15#0#-1]"},
    {ROW,
     "DetailMillisecondsTruncateTowardZero",
     {{110 * kMs}, {P(112 * kMs, 98 * kMs + 500000, 130 * kMs)}, {S(100 * kMs), S(133 * kMs)}, {}},
     STT_TYPE_V,
     1,
     "V@0@1@30@[0#10#12#-1#30#20]"},
    {ROW, "MorePlatformThanFrameworkRequests", WorkedWith([](Timeline& t) { t.tsl.pop_back(); }),
     STT_TYPE_V, 1, "V@1@1@30@[1#7#9#12#27#20]"},
    {ROW, "MoreFrameworkThanPlatformRequests", WorkedWith([](Timeline& t) { t.plt.pop_back(); }),
     STT_TYPE_V, 1, "V@1@1@30@[1#7#9#12#27#20]"},

    // Pass-1 gaps: one and a half periods count, however many frames the interval spans.
    {ROW, "GapExactlyOneAndAHalfPeriods", Gap(33 * kMs * 3 / 2), STT_TYPE_V, 0, "V@1@0@30"},
    {ROW, "GapOneNanosecondShort", Gap(33 * kMs * 3 / 2 - 1), STT_TYPE_V, 0, "V@0@0@30"},
    {ROW, "GapOfFivePeriodsCountsOnce", Gap(5 * 33 * kMs), STT_TYPE_V, 0, "V@1@0@30"},
    {ROW, "GapWithZeroDuration", Gap(5 * 33 * kMs, 0), STT_TYPE_V, 0, "V@0@0@30"},
    {ROW, "GapWithDuration84", Gap(5 * 84 * kMs, 84), STT_TYPE_V, 0, "V@1@0@30"},
    {ROW, "GapWithDuration85", Gap(5 * 85 * kMs, 85), STT_TYPE_V, 0, "V@0@0@30"},
    {ROW, "GapBackwards", Gap(-5 * 33 * kMs), STT_TYPE_V, 0, "V@0@0@30"},
    {ROW, "GapFromUnmarkedDequeue", WorkedWith([](Timeline& t) { t.deq[1] = 0; }), STT_TYPE_V, 1,
     "V@0@1@30@[1#7#9#12#27#20]"},
    {ROW, "GapToUnmarkedDequeue", WorkedWith([](Timeline& t) { t.deq[2] = 0; }), STT_TYPE_V, 1,
     "V@0@1@30@[1#7#9#12#27#20]"},
    // Only dequeues with a start of frame of the same index are looked at.
    {ROW, "GapBeyondLastStartOfFrame", WorkedWith([](Timeline& t) { t.deq.push_back(500 * kMs); }),
     STT_TYPE_V, 1, "V@1@1@30@[1#7#9#12#27#20]"},
    // The caller's dequeue times may be anything: the interval is taken without overflow.
    {ROW, "GapAcrossTheWholeRange", WorkedWith([](Timeline& t) {
         t.deq = {kMin + 1, kMax, kMin + 1};
     }),
     STT_TYPE_V, 1, "V@1@1@30@[1#7#9#12#27#20]"},
    // Starts of frame near the end of the clock's range: the deadline does not wrap.
    {ROW,
     "DeadlineNearClockLimit",
     {{kMax - 5 * kMs},
      {P(kMax - 4 * kMs, kMax - 3 * kMs, kMax)},
      {S(kMax - 10 * kMs), S(kMax - 1 * kMs)},
      {}},
     STT_TYPE_V,
     0,
     "V@0@0@30"},

    // Letters
    {ROW, "TypeO", OneRequest(118 * kMs), STT_TYPE_O, 0, "O@0@0@30"},
    {ROW, "TypeC", OneRequest(118 * kMs), STT_TYPE_C, 0, "C@0@0@30"},
    {ROW, "TypeZ", OneRequest(118 * kMs), STT_TYPE_Z, 0, "Z@0@0@30"},
    {ROW, "TypeNone", OneRequest(118 * kMs), STT_TYPE_NONE, 0, "N@0@0@30"},
    {ROW, "Type7", OneRequest(118 * kMs), static_cast<SttType>(7), 0, "N@0@0@30"},
    {ROW, "TypeMinus1", OneRequest(118 * kMs), static_cast<SttType>(-1), 0, "N@0@0@30"},
};

class ComputePreviewResultTest : public ::testing::TestWithParam<Case> {};

TEST_P(ComputePreviewResultTest, GivesExpectedCountAndText) {
    const Case& c = GetParam();
    SCOPED_TRACE(::testing::Message() << c.file << ":" << c.line << " " << c.name);
    const Timeline& t = c.timeline;
    std::vector<TslRequestRecord> tsl;
    for (std::size_t k = 0; k < t.tsl.size(); ++k) {
        tsl.push_back(TslRequestRecord{static_cast<std::int32_t>(k), t.tsl[k]});
    }
    const orvel::perf::PreviewRecords records{
        tsl.data(),    static_cast<std::int32_t>(tsl.size()),
        t.plt.data(),  static_cast<std::int32_t>(t.plt.size()),
        t.sofs.data(), static_cast<std::int32_t>(t.sofs.size()),
        t.deq.data(),  static_cast<std::int32_t>(t.deq.size())};

    std::string text = "untouched";
    const std::int32_t result = orvel::perf::ComputePreviewResult(records, c.type, 30, &text);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, c.result < 0 ? "untouched" : c.text);
}

INSTANTIATE_TEST_SUITE_P(Timelines, ComputePreviewResultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Extra values are copied unchanged, negative ones included; the text is replaced, not
// appended to.
TEST(ComputePreviewResult, CopiesExtraAndReplacesText) {
    const TslRequestRecord tsl[] = {{0, 110 * kMs}};
    const PlatformRequestRecord plt[] = {P(112 * kMs, 115 * kMs, 118 * kMs)};
    const SofRecord sofs[] = {S(100 * kMs), S(133 * kMs)};
    const orvel::perf::PreviewRecords records{tsl, 1, plt, 1, sofs, 2, nullptr, 0};
    std::string text = "previous text that is longer than the result";

    EXPECT_EQ(orvel::perf::ComputePreviewResult(records, STT_TYPE_V, -2147483647 - 1, &text), 0);
    EXPECT_EQ(text, "V@0@0@-2147483648");
}

}  // namespace
