// CPU frequency residency: the time_in_state parser, reading a file, and the residency-weighted
// average between two readings.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stats_tree.h"
#include "support/LogCapture.h"
#include "utils/perf/cpu_freq_stats_parser.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

using orvel::testing::LogCapture;
using orvel::testing::StatsTree;
using Snapshot = PerfSmoothnessTracker::CpuFreqSnapshot;

// Checks CPU frequency residency in three layers: the average between two snapshots, the text
// parser, and the tracker's file reader, which returns a snapshot. The first two run from tables
// whose rows each become a named test; the file tests use paths in a StatsTree, and some also
// watch the log through a LogCapture. A snapshot is an ordered list of frequency and time pairs,
// and a bad line ends the parsing but keeps the pairs before it.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// --- calcAvgFreqKhz ------------------------------------------------------------------------

struct AverageCase {
    const char* name;
    Snapshot begin;
    Snapshot end;
    // -1 means that there is no average; 0 is a real result, as the wrapping row shows.
    std::int64_t expected;
};

// googletest finds this overload by argument-dependent lookup and prints the row's name in place
// of its raw bytes.
void PrintTo(const AverageCase& row, std::ostream* out) {
    *out << row.name;
}

class CalcAvgFreqKhzTest : public ::testing::TestWithParam<AverageCase> {};

// Two conditions lead to -1: snapshots that cannot be paired entry by entry (600 against 700 at
// the same index, unequal lengths, an empty side), and no time passed, where the divisor would be
// 0. A counter that runs backwards is no such error; its entry just loses its weight.
TEST_P(CalcAvgFreqKhzTest, ReturnsWeightedMeanOrMinusOne) {
    PerfSmoothnessTracker tracker;
    EXPECT_EQ(tracker.calcAvgFreqKhz(GetParam().begin, GetParam().end), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    PerfSmoothnessTracker, CalcAvgFreqKhzTest,
    // clang-format off
    ::testing::Values(
        // (20 x 300 + 10 x 600) / 30
        AverageCase{"Weighted", {{300, 10}, {600, 20}}, {{300, 30}, {600, 30}}, 400},
        // (20 x 300 + 11 x 600) / 31 = 406.45..., truncated
        AverageCase{"Truncated", {{300, 10}, {600, 20}}, {{300, 30}, {600, 31}}, 406},
        // 600 went backwards and counts 0: only the 20 at 300 remain
        AverageCase{"CounterBackwards", {{300, 10}, {600, 50}}, {{300, 30}, {600, 40}}, 300},
        AverageCase{"DifferentLengths", {{300, 10}, {600, 20}}, {{300, 30}}, -1},
        AverageCase{"EndEmpty", {{300, 10}}, {}, -1},
        AverageCase{"FrequencyChanged", {{300, 10}, {600, 20}}, {{300, 30}, {700, 30}}, -1},
        AverageCase{"NoTimePassed", {{300, 10}, {600, 20}}, {{300, 10}, {600, 20}}, -1},
        AverageCase{"BeginEmpty", {}, {{300, 30}}, -1},
        AverageCase{"BothEmpty", {}, {}, -1},
        // The times wrap through 2^64 only in the unsigned sums: 2 x 2^63 is 0 modulo 2^64.
        AverageCase{"WeightedSumWraps", {{1ull << 63, 0}}, {{1ull << 63, 2}}, 0}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// --- The parser ----------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    Snapshot expected;
};

void PrintTo(const ParseCase& row, std::ostream* out) {
    *out << row.name;
}

class CpuFreqStatsParserTest : public ::testing::TestWithParam<ParseCase> {};

// The parser reports no error, so an empty snapshot stands for empty text as well as for a bad
// first line. A pair counts only once its whole line has proved good: "300 10 5" yields nothing,
// although its first two fields are valid numbers.
TEST_P(CpuFreqStatsParserTest, ReadsPairsUpToFirstMalformedLine) {
    EXPECT_EQ(orvel::perf::ParseCpuFreqStats(GetParam().text), GetParam().expected);
}

// A run of digits far past 64 bits, which must be rejected and not wrapped into some smaller
// value.
const std::string kLongNumber(1000, '9');
// The explicit length is needed because the text starts with a NUL; without it the string would be
// empty and the row would repeat the "Empty" case.
const std::string kGarbage("\0\xff\x80 12\n\x01", 8);

INSTANTIATE_TEST_SUITE_P(
    CpuFreqStatsParser, CpuFreqStatsParserTest,
    // clang-format off
    ::testing::Values(
        ParseCase{"KernelFormat", "300000 120\n576000 45\n", {{300000, 120}, {576000, 45}}},
        ParseCase{"NoFinalNewline", "300 10\n600 20", {{300, 10}, {600, 20}}},
        ParseCase{"BlanksAndCrLf", "  300\t 10 \r\n600 20\r\n", {{300, 10}, {600, 20}}},
        ParseCase{"LeadingZeros", "0300 010\n", {{300, 10}}},
        ParseCase{"Empty", "", {}},
        ParseCase{"MalformedLineKeepsEarlierPairs", "300 10\nabc\n600 20\n", {{300, 10}}},
        ParseCase{"EmptyLineEndsReading", "300 10\n\n600 20\n", {{300, 10}}},
        ParseCase{"OneNumberOnly", "300 10\n600\n700 5\n", {{300, 10}}},
        ParseCase{"TruncatedAfterFrequency", "300 10\n600 ", {{300, 10}}},
        ParseCase{"ThirdField", "300 10 5\n600 20\n", {}},
        ParseCase{"NegativeTime", "300 -10\n", {}},
        ParseCase{"SignedFrequency", "+300 10\n", {}},
        ParseCase{"LargestValues", "18446744073709551615 18446744073709551615\n", {{kMax, kMax}}},
        ParseCase{"FrequencyPast64Bits", "300 10\n18446744073709551616 1\n", {{300, 10}}},
        ParseCase{"TimePast64Bits", "300 10\n600 99999999999999999999\n", {{300, 10}}},
        ParseCase{"ThousandDigits", "300 " + kLongNumber + "\n", {}},
        ParseCase{"BinaryGarbage", kGarbage, {}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST(CpuFreqStatsParser, Feed_WhenTextSplitAnywhere_ReadsTheSamePairs) {
    // Packs a leading blank, the largest 64-bit value, a tab and a CR LF into three good lines,
    // then a bad one. The final "9 9" is well formed but comes after the bad line, so no split may
    // bring it back.
    const std::string text = " 300000 18446744073709551615\n576000\t7 \r\n768000 1\n1017600 x\n9 9";
    const Snapshot whole = orvel::perf::ParseCpuFreqStats(text);
    // Keeps the comparison below meaningful: two empty snapshots would also be equal.
    ASSERT_EQ(whole.size(), 3u);
    // Both ends are included, so one of the two pieces can be empty. A split at 4 gives " 300" and
    // "000 1844...", and the parser must carry the unfinished number across the calls to get
    // 300000.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        Snapshot pieces;
        // The parser fills the caller's snapshot, which therefore has to outlive it.
        orvel::perf::CpuFreqStatsParser parser(pieces);
        parser.Feed(text.data(), split);
        parser.Feed(text.data() + split, text.size() - split);
        parser.Finish();
        EXPECT_EQ(pieces, whole) << "split at " << split;
    }
}

// --- readCpuFreqStats ----------------------------------------------------------------------

TEST(PerfSmoothnessTracker, ReadCpuFreqStats_WhenFileMissing_LogsOnceAndReturnsEmpty) {
    StatsTree tree;
    // Nothing is written to the tree, so this path names a file that does not exist.
    const std::string path = tree.Root() + StatsTree::CpuPath(3);
    LogCapture capture;
    PerfSmoothnessTracker tracker;

    EXPECT_TRUE(tracker.readCpuFreqStats(path.c_str()).empty());

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, CAM_DEBUG_LEVEL_1);
    EXPECT_EQ(lines[0].format,
              "[(null)] perf_smoothness_tracker:471 readCpuFreqStats() "
              "readCpuFreqStats: open %s failed: %s\n");
    EXPECT_EQ(lines[0].text,
              "[(null)] perf_smoothness_tracker:471 readCpuFreqStats() "
              "readCpuFreqStats: open " +
                  path + " failed: No such file or directory\n");
    // A missing file is a CPU without a measurement.
    EXPECT_EQ(tracker.calcAvgFreqKhz({}, {{300, 10}}), -1);
}

TEST(PerfSmoothnessTracker, ReadCpuFreqStats_WhenFileLongerThanOneRead_ReadsEveryLine) {
    StatsTree tree;
    std::string text;
    Snapshot expected;
    for (std::uint64_t i = 0; i < 100000; ++i) {
        // Lines run from 9 bytes ("300000 0" and its newline) to 17, over a megabyte in all, so
        // pairs do not fall at regular offsets in the file.
        text += std::to_string(300000 + i) + " " + std::to_string(i * 7919) + "\n";
        expected.emplace_back(300000 + i, i * 7919);
    }
    const std::string path = tree.Write(StatsTree::CpuPath(0), text);
    LogCapture capture;
    PerfSmoothnessTracker tracker;

    EXPECT_EQ(tracker.readCpuFreqStats(path.c_str()), expected);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(PerfSmoothnessTracker, ReadCpuFreqStats_WhenFileLongAndMalformed_KeepsPairsBeforeBadLine) {
    StatsTree tree;
    // The bad line is a mebibyte long, so the rest of it must go on being ignored without
    // disturbing the two pairs already read.
    const std::string path =
        tree.Write(StatsTree::CpuPath(0), "300 10\n600 20\n" + std::string(1 << 20, 'x') + "\n");
    PerfSmoothnessTracker tracker;

    EXPECT_EQ(tracker.readCpuFreqStats(path.c_str()), (Snapshot{{300, 10}, {600, 20}}));
}

}  // namespace
