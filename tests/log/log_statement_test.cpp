// Printf-style statements: the switch is tested before any work, and the statement's own format
// reaches the logging library unchanged behind the prefix.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/LogCapture.h"
#include "utils/log/LogStatement.h"

namespace {

using orvel::testing::LogCapture;

// Runs ORVEL_LOG_STATEMENT under a LogCapture, which hands back the lines that reached the log.
// One test has the statement's level switched off and compares counts taken before and after it;
// the others let the line through and compare it with an exact string. They share one path, of
// which the expected prefix shows just the last component, followed by line number and function
// name.
constexpr char kPath[] = "basic/utils/perf/perf_smoothness_tracker";

int gEvaluations = 0;
int CountedArgument() { return ++gEvaluations; }

TEST(LogStatement, WhenLevelOff_EvaluatesNothingAndCallsNoLogFunction) {
    LogCapture capture({CAM_DEBUG_LEVEL_0, CAM_DEBUG_LEVEL_3});
    // Both counters are read as a baseline, so the checks below concern this one statement and not
    // earlier logging.
    const unsigned long lookups = orvel_log_filename_lookups();
    const unsigned long prints = orvel_log_print_calls();
    gEvaluations = 0;

    // If the macro evaluated its arguments before testing the switch, this call would raise
    // gEvaluations to 1.
    ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_1, kPath, 471, "readCpuFreqStats", "value %d\n",
                        CountedArgument());

    EXPECT_EQ(gEvaluations, 0);
    EXPECT_EQ(orvel_log_filename_lookups(), lookups);
    EXPECT_EQ(orvel_log_print_calls(), prints);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(LogStatement, WhenLevelOn_WritesPrefixThenOwnFormatWithItsArguments) {
    LogCapture capture;
    ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_1, kPath, 471, "readCpuFreqStats",
                        "readCpuFreqStats: open %s failed: %s\n", "/sys/x", "No such file");

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "ORVEL");
    EXPECT_EQ(lines[0].level, CAM_DEBUG_LEVEL_1);
    // The %s conversions are still unexpanded here, because the prefix is joined to the format
    // itself; the arguments show up in text.
    EXPECT_EQ(lines[0].format,
              "[(null)] perf_smoothness_tracker:471 readCpuFreqStats() "
              "readCpuFreqStats: open %s failed: %s\n");
    EXPECT_EQ(lines[0].text,
              "[(null)] perf_smoothness_tracker:471 readCpuFreqStats() "
              "readCpuFreqStats: open /sys/x failed: No such file\n");
}

TEST(LogStatement, WhenFormatHolds64BitConversion_PassesValueUnchanged) {
    LogCapture capture;
    // Too large for 32 bits, so a value narrowed on the way would print as another number.
    const long long id = -9000000000123LL;
    ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_0, kPath, 76, "previewSttBegin",
                        "last smoothness calc ing. skip id=%lld", id);

    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text,
              "[(null)] perf_smoothness_tracker:76 previewSttBegin() "
              "last smoothness calc ing. skip id=-9000000000123");
}

TEST(LogStatement, WhenFormatHasNoArguments_WritesItAsItStands) {
    LogCapture capture;
    ORVEL_LOG_STATEMENT(CAM_DEBUG_LEVEL_1, kPath, 544, "schBigdataLoadEnd",
                        "schBigdataLoadEnd: kro fd not open\n");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text,
              "[(null)] perf_smoothness_tracker:544 schBigdataLoadEnd() "
              "schBigdataLoadEnd: kro fd not open\n");
}

}  // namespace
