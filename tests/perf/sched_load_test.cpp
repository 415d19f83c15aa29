// Scheduler load stretches against the fake control node, and the text of getCpuSttInfo.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "stats_tree.h"
#include "support/FakePerfPlatform.h"
#include "support/LogCapture.h"
#include "utils/perf/kro_request.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

using orvel::testing::FakePerfPlatform;
using orvel::testing::LogCapture;
using orvel::testing::StatsTree;
using Block = std::array<std::uint8_t, 48>;

// Realistic readings one second apart: CPUs 0-3, 4-6 and 7 are three frequency domains.
const std::string kFixtureBegin = std::string(ORVEL_CPUFREQ_FIXTURE_DIR) + "/begin";
// A stretch reads the statistics files once at begin and once at end, so tests switch the fake's
// root from the begin directory to this one between the two calls.
const std::string kFixtureEnd = std::string(ORVEL_CPUFREQ_FIXTURE_DIR) + "/end";
// One average per run of neighbouring CPUs with the same value: CPUs 0-3, then 4-6, then 7. The
// ratio goes in front of it.
constexpr char kFixtureAverages[] = "#877320#1161984#1222656";

// Log lines are compared whole, so these prefixes must match the tracker's output exactly,
// including the number and the function name.
constexpr char kPrefixBegin[] = "[(null)] perf_smoothness_tracker:521 schBigdataLoadBegin() ";
constexpr char kPrefixEnd[] = "[(null)] perf_smoothness_tracker:544 schBigdataLoadEnd() ";
constexpr char kPrefixNotOpen[] = "[(null)] perf_smoothness_tracker:506 writeKroBuffered() ";
constexpr char kPrefixCallFailed[] = "[(null)] perf_smoothness_tracker:511 writeKroBuffered() ";

// The block as begin should send it: the first word is 1 and the other 44 bytes are zero.
Block BlockWithRequestWord() {
    Block block{};
    block[0] = 1;  // little-endian 32-bit 1
    return block;
}

// Comparing raw bytes also covers the parts of the block that no named field is checked for. The
// copy takes 48 bytes, the size that ExpectRequest demands of every call.
Block BytesOf(const SchBigdataBlock& block) {
    Block bytes;
    std::memcpy(bytes.data(), &block, bytes.size());
    return bytes;
}

// The line contains the block's address, which differs between runs, so the expected text is built
// from the recorded call instead of a literal.
std::string CallFailedText(const FakePerfPlatform::ControlCall& call) {
    // Two ten-digit numbers and a 64-bit pointer bring the line to roughly 80 characters, so it is
    // not cut short.
    char text[128];
    std::snprintf(text, sizeof(text), "failed, ioctl param: attr_cmd=%u size=%u data=%p\n",
                  call.attrCmd, call.size, call.data);
    return kPrefixCallFailed + std::string(text);
}

// Checks what every control call has in common; only the command differs, 0 for begin and 1 for
// end.
void ExpectRequest(const FakePerfPlatform::ControlCall& call, std::uint32_t attrCmd) {
    EXPECT_EQ(call.fd, FakePerfPlatform::kNodeFd);
    EXPECT_EQ(call.request, orvel::perf::kKroProcRequest);
    // The request number includes the size of the record (0x0C is 12), so the literal is right
    // only where the record takes 12 bytes, with a 4-byte pointer. With 8-byte pointers the record
    // is larger and this check drops out.
    if constexpr (sizeof(kro_proc_data) == 12) {
        EXPECT_EQ(call.request, 0x400C7605ul);
    }
    EXPECT_EQ(call.attrCmd, attrCmd);
    EXPECT_EQ(call.size, 48u);
}

class SchedLoadTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the fake and the log capture
    // are in place for the tracker's whole life.
    FakePerfPlatform mFake;
    LogCapture mCapture;
    PerfSmoothnessTracker mTracker;
};

// A full stretch: begin opens the node, sends a fresh block and takes the first readings; end
// sends the block again and takes the second. The fake kernel's 1 and 4 become 0.250 and the two
// sets of readings become the averages.
TEST_F(SchedLoadTest, Stretch_AgainstFakeNode_ExchangesBlockAndReportsLoadAndAverages) {
    mFake.SetKernelLoad(1, 4);

    mFake.SetStatsRoot(kFixtureBegin);
    EXPECT_EQ(mTracker.schBigdataLoadBegin(), 1);
    mFake.SetStatsRoot(kFixtureEnd);
    EXPECT_EQ(mTracker.schBigdataLoadEnd(), 1);

    // One entry for two calls: end reuses the descriptor that begin opened.
    EXPECT_EQ(mFake.OpenedNodes(), std::vector<std::string>{"/proc/kro/ioctl"});
    EXPECT_EQ(mFake.OpenFlags(), std::vector<int>{O_RDWR | O_CLOEXEC});
    const auto calls = mFake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    ExpectRequest(calls[0], 0);
    EXPECT_EQ(calls[0].block, BlockWithRequestWord());  // zeroed, then the request word
    ExpectRequest(calls[1], 1);
    // Both calls pass the same block, which is how what the kernel wrote at begin is still there
    // at end.
    EXPECT_EQ(calls[1].data, calls[0].data);

    const SchBigdataBlock result = mTracker.getBigdataResult();
    EXPECT_EQ(result.requestWord, 1u);
    EXPECT_EQ(result.loadNumerator, 1u);
    EXPECT_EQ(result.loadDenominator, 4u);
    EXPECT_EQ(mTracker.getCpuSttInfo(), std::string("0.250") + kFixtureAverages);
    EXPECT_TRUE(mCapture.Lines().empty());
}

TEST_F(SchedLoadTest, SchBigdataLoadEnd_SendsKernelBytesBackWithRequestWordSet) {
    Block kernel;
    // The bytes run from 0xA0 to 0xCF, all different and none of them 0 or 1, so a cleared, moved
    // or overwritten byte shows up.
    for (std::size_t i = 0; i < kernel.size(); ++i) kernel[i] = static_cast<std::uint8_t>(0xA0 + i);
    mFake.SetKernelBlock(kernel);
    ASSERT_EQ(mTracker.schBigdataLoadBegin(), 1);
    // With the kernel silent at end, the final result is exactly what end sent.
    mFake.SetKernelWritesNothing();
    ASSERT_EQ(mTracker.schBigdataLoadEnd(), 1);

    Block expected = kernel;
    // Only the first word changes, from A0 A1 A2 A3 to 01 00 00 00. End does not clear the block
    // the way begin does.
    std::memcpy(expected.data(), BlockWithRequestWord().data(), 4);
    ASSERT_EQ(mFake.Calls().size(), 2u);
    EXPECT_EQ(mFake.Calls()[1].block, expected);
    EXPECT_EQ(BytesOf(mTracker.getBigdataResult()), expected);
}

// With no kernel answer the block keeps what begin prepared, so no leftover load figures can
// appear in the result.
TEST_F(SchedLoadTest, SchBigdataLoadBegin_WhenKernelWritesNothing_ResultIsRequestWordOnly) {
    mFake.SetKernelWritesNothing();
    ASSERT_EQ(mTracker.schBigdataLoadBegin(), 1);
    EXPECT_EQ(BytesOf(mTracker.getBigdataResult()), BlockWithRequestWord());
}

TEST_F(SchedLoadTest, SchBigdataLoadBegin_WhenOpenFails_ReturnsMinusOneAndLaterBeginSucceeds) {
    mFake.SetOpenError(ENOENT);
    EXPECT_EQ(mTracker.schBigdataLoadBegin(), -1);

    EXPECT_EQ(mCapture.Texts(),
              std::vector<std::string>{std::string(kPrefixBegin) +
                                       "schBigdataLoadBegin: open kro fd failed: No such file or "
                                       "directory\n"});
    EXPECT_EQ(mCapture.Lines()[0].level, CAM_DEBUG_LEVEL_1);
    EXPECT_TRUE(mFake.Calls().empty());
    // Still all zero: a failed open returns before the request word is set.
    EXPECT_EQ(BytesOf(mTracker.getBigdataResult()), Block{});
    EXPECT_EQ(mTracker.getCpuSttInfo(), "0.000#-1");
    EXPECT_EQ(mTracker.schBigdataLoadEnd(), -1);  // still not open

    // The failure must not stick. The next begin tries the open again, and the fake's list counts
    // the failed attempt too, which makes two.
    mFake.SetOpenError(0);
    mFake.SetStatsRoot(kFixtureBegin);
    EXPECT_EQ(mTracker.schBigdataLoadBegin(), 1);
    EXPECT_EQ(mFake.OpenedNodes().size(), 2u);
    ASSERT_EQ(mFake.Calls().size(), 1u);
    ExpectRequest(mFake.Calls()[0], 0);
}

// End does not open the node itself; it reports failure and leaves both the node and the control
// call alone.
TEST_F(SchedLoadTest, SchBigdataLoadEnd_BeforeAnyBegin_ReturnsMinusOneAndLogs) {
    EXPECT_EQ(mTracker.schBigdataLoadEnd(), -1);

    const auto lines = mCapture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, CAM_DEBUG_LEVEL_1);
    EXPECT_EQ(lines[0].text, std::string(kPrefixEnd) + "schBigdataLoadEnd: kro fd not open\n");
    EXPECT_TRUE(mFake.OpenedNodes().empty());
    EXPECT_TRUE(mFake.Calls().empty());
}

TEST_F(SchedLoadTest, RepeatedCalls_KeepNodeOpenAndMeasureFromLatestBegin) {
    mFake.SetKernelLoad(3, 8);
    // If this first begin were kept, the stretch would start and finish on the same readings, no
    // time would pass and the fixture's averages could not come out.
    mFake.SetStatsRoot(kFixtureEnd);  // an earlier begin, replaced by the next one
    ASSERT_EQ(mTracker.schBigdataLoadBegin(), 1);
    mFake.SetStatsRoot(kFixtureBegin);
    ASSERT_EQ(mTracker.schBigdataLoadBegin(), 1);
    mFake.SetStatsRoot(kFixtureEnd);
    ASSERT_EQ(mTracker.schBigdataLoadEnd(), 1);
    EXPECT_EQ(mTracker.getCpuSttInfo(), std::string("0.375") + kFixtureAverages);

    // An end without a new begin measures from the emptied begin snapshots.
    ASSERT_EQ(mTracker.schBigdataLoadEnd(), 1);
    // The ratio is 0.375 again because the kernel answered this end as well, while the averages
    // fall to -1: the previous end used up the begin readings.
    EXPECT_EQ(mTracker.getCpuSttInfo(), "0.375#-1");

    EXPECT_EQ(mFake.OpenedNodes().size(), 1u);
    const auto calls = mFake.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // The first two calls are the begins, command 0, and the last two are the ends, command 1.
    for (std::size_t i = 0; i < calls.size(); ++i) ExpectRequest(calls[i], i < 2 ? 0 : 1);
    EXPECT_EQ(calls[1].block, BlockWithRequestWord());  // what the kernel wrote is cleared
    EXPECT_TRUE(mCapture.Lines().empty());
}

// A failed control call costs only the kernel's load figures. Begin and end still return 1,
// because the averages come from the statistics files and not from the node.
TEST_F(SchedLoadTest, ControlCallFailure_IsLoggedWithRecordAndStretchStillCounts) {
    mFake.SetCallError(EIO);
    mFake.SetStatsRoot(kFixtureBegin);
    EXPECT_EQ(mTracker.schBigdataLoadBegin(), 1);
    mFake.SetStatsRoot(kFixtureEnd);
    EXPECT_EQ(mTracker.schBigdataLoadEnd(), 1);

    const auto calls = mFake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(mCapture.Texts(),
              (std::vector<std::string>{CallFailedText(calls[0]), CallFailedText(calls[1])}));
    // The expected lines above are built from the recorded calls and would agree with any command,
    // so the literal values are checked here.
    EXPECT_NE(mCapture.Texts()[0].find("attr_cmd=0 size=48 data="), std::string::npos);
    EXPECT_NE(mCapture.Texts()[1].find("attr_cmd=1 size=48 data="), std::string::npos);
    EXPECT_EQ(mCapture.Lines()[0].level, CAM_DEBUG_LEVEL_1);
    // Nothing came back from the kernel; the averages are the stretch's all the same.
    EXPECT_EQ(mTracker.getCpuSttInfo(), std::string("0.000") + kFixtureAverages);
}

TEST_F(SchedLoadTest, WriteKroBuffered_WhenNodeNotOpen_LogsErrorTextAndMakesNoCall) {
    SchBigdataBlock block{};
    const kro_proc_data record = {0, sizeof(block), &block};

    // The logged reason is whatever errno holds on entry, so it is set directly before the call,
    // where nothing else can change it.
    errno = EACCES;
    // The return value is 1 although no call was made, so a caller cannot tell from it whether the
    // kernel was reached.
    EXPECT_EQ(mTracker.writeKroBuffered(orvel::perf::kKroProcRequest, record), 1);

    EXPECT_EQ(mCapture.Texts(),
              std::vector<std::string>{std::string(kPrefixNotOpen) +
                                       "open mKroFd failed.:Permission denied\n"});
    EXPECT_EQ(mCapture.Lines()[0].level, CAM_DEBUG_LEVEL_1);
    EXPECT_TRUE(mFake.Calls().empty());
}

// Unreadable statistics do not fail the stretch. Each of the 8 CPUs gets -1, and equal neighbours
// collapse into a single "#-1".
TEST_F(SchedLoadTest, Stretch_WhenStatsFilesMissing_LogsEveryReadingAndReportsMinusOne) {
    StatsTree empty;
    mFake.SetStatsRoot(empty.Root());
    ASSERT_EQ(mTracker.schBigdataLoadBegin(), 1);
    ASSERT_EQ(mTracker.schBigdataLoadEnd(), 1);

    EXPECT_EQ(mCapture.Lines().size(), 16u);  // 8 files at the beginning, 8 at the end
    // The line names the path the tracker asked for, whatever root the platform read it from.
    EXPECT_EQ(mCapture.Count("readCpuFreqStats: open " + StatsTree::CpuPath(7) +
                             " failed: No such file or directory\n"),
              2u);
    EXPECT_EQ(mTracker.getCpuSttInfo(), "0.000#-1");
}

// A ratio of 0 over 0 is printed as 0.000 and not as a NaN.
TEST(PerfSmoothnessTracker, GetCpuSttInfo_BeforeAnyStretch_IsZeroRatioAndNoMeasurement) {
    PerfSmoothnessTracker tracker;
    EXPECT_EQ(tracker.getCpuSttInfo(), "0.000#-1");
    EXPECT_EQ(BytesOf(tracker.getBigdataResult()), Block{});
}

// --- getCpuSttInfo over a table of stretches -----------------------------------------------

constexpr std::int64_t kNone = -1;  // that CPU's statistics file is missing
// As a double this value rounds up to 2^64, which is why LargestRatio expects 18446744073709551616
// and not a number ending in 615.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// One row: the load counts the kernel reports, the average wanted for each CPU, and the resulting
// text.
struct InfoCase {
    const char* name;
    std::uint64_t numerator;
    std::uint64_t denominator;
    std::array<std::int64_t, 8> averages;  // made by writing "<average> 0" then "<average> 10"
    const char* expected;
};

// GoogleTest finds this through the namespace of InfoCase and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const InfoCase& row, std::ostream* out) {
    *out << row.name;
}

class CpuSttInfoTest : public ::testing::TestWithParam<InfoCase> {};

// Only neighbours are merged. Four CPUs at 800, two at 950 and two at 990 give "#800#950#990", but
// 5, -1, 5 stays three groups because the equal values do not touch.
TEST_P(CpuSttInfoTest, GetCpuSttInfo_FormatsRatioThenDistinctNeighbours) {
    const InfoCase& row = GetParam();
    StatsTree begin;
    StatsTree end;
    for (int cpu = 0; cpu < 8; ++cpu) {
        // Without a file in either tree the CPU has no reading, which the text shows as -1.
        if (row.averages[cpu] == kNone) continue;
        const std::string frequency = std::to_string(row.averages[cpu]);
        // Between the two files all 10 units of time pass at a single frequency, so the average is
        // that frequency: 800 * 10 / 10 = 800.
        begin.Write(StatsTree::CpuPath(cpu), frequency + " 0\n");
        end.Write(StatsTree::CpuPath(cpu), frequency + " 10\n");
    }
    FakePerfPlatform fake;
    fake.SetKernelLoad(row.numerator, row.denominator);
    PerfSmoothnessTracker tracker;

    fake.SetStatsRoot(begin.Root());
    ASSERT_EQ(tracker.schBigdataLoadBegin(), 1);
    fake.SetStatsRoot(end.Root());
    ASSERT_EQ(tracker.schBigdataLoadEnd(), 1);

    EXPECT_EQ(tracker.getCpuSttInfo(), row.expected);
}

// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters and digits. The ratio rows cover rounding (2 / 3 gives 0.667, not 0.666), a zero
// denominator (7 / 0 gives 0.000) and both extremes of the 64-bit counts.
INSTANTIATE_TEST_SUITE_P(
    PerfSmoothnessTracker, CpuSttInfoTest,
    // clang-format off
    ::testing::Values(
        InfoCase{"FrequencyDomains", 1, 4, {800, 800, 800, 800, 950, 950, 990, 990},
                 "0.250#800#950#990"},
        InfoCase{"ThreeEighths", 3, 8, {800, 800, 800, 800, 950, 950, 990, 990},
                 "0.375#800#950#990"},
        InfoCase{"RoundedToThreePlaces", 2, 3, {5, 5, 5, 5, 5, 5, 5, 5}, "0.667#5"},
        InfoCase{"ZeroDenominator", 7, 0, {5, 5, 5, 5, 5, 5, 5, 5}, "0.000#5"},
        InfoCase{"AllEqualIsOneGroup", 1, 1,
                 {1804800, 1804800, 1804800, 1804800, 1804800, 1804800, 1804800, 1804800},
                 "1.000#1804800"},
        InfoCase{"EqualValuesApartAreSeparateGroups", 1, 2, {5, kNone, 5, 5, 5, 5, 5, 5},
                 "0.500#5#-1#5"},
        InfoCase{"NoMeasurementAnywhere", 1, 2,
                 {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, "0.500#-1"},
        // The largest ratio two 64-bit counts can have still fits the ratio's buffer whole.
        InfoCase{"LargestRatio", kMax, 1, {5, 5, 5, 5, 5, 5, 5, 5}, "18446744073709551616.000#5"},
        InfoCase{"SmallestRatio", 1, kMax, {5, 5, 5, 5, 5, 5, 5, 5}, "0.000#5"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
