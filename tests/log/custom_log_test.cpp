// PV: message composition, the line it hands to the logging library, and its switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "utils/CustomLog"

namespace {

using orvel::testing::LogCapture;

// PV joins its arguments into one message and passes it to the logging library as the argument of
// a fixed format. The position in that format is PV's own, so it is the same for every caller. The
// tests capture the lines and compare format and text separately, which shows that message text
// does not leak into the format. Others switch level 3 off and use the library's call counters, or
// a value that throws when written, to show that PV then stops before doing any work.
constexpr char kPvLineFormat[] = "[(null)] CustomLog:21 PV() %s";

TEST(CustomLog, PV_WhenLevel3On_WritesArgumentsSeparatedBySpacesThroughPercentS) {
    LogCapture capture;
    PV("error, call while MsgQueue is stopped");

    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "ORVEL");
    EXPECT_EQ(lines[0].level, CAM_DEBUG_LEVEL_3);
    EXPECT_EQ(lines[0].format, kPvLineFormat);
    // PV writes a space after each argument, the last one included, so the text ends in a space.
    EXPECT_EQ(lines[0].text, "[(null)] CustomLog:21 PV() error, call while MsgQueue is stopped ");
}

// Each row: the message PV composes for one call.
TEST(CustomLog, PV_FormatsEachArgumentAsAStreamDoes) {
    LogCapture capture;
    const std::uint32_t id = 77;
    const std::int32_t minusOne = -1;
    const unsigned zero = 0;
    int object = 0;
    const void* address = &object;

    PV("can not find eventTypeId", id);
    PV(zero);
    PV(minusOne);
    // The literals already end in a space and PV adds its own, which gives two spaces before each
    // number.
    PV("Total event types : ", 2u, "Total listeners: ", 3u);
    // Percent signs must come through as plain text; read as a format, "%s%n" would make printf
    // look for arguments that were not passed.
    PV("100% sure", "%s%n");
    PV("ctor at", address, ",current count =", 1);

    char expectedAddress[32];
    // The address changes from run to run, so its expected text is made here with %p.
    std::snprintf(expectedAddress, sizeof expectedAddress, "%p", address);
    const std::vector<std::string> expected = {
        "can not find eventTypeId 77 ",
        "0 ",
        "-1 ",
        "Total event types :  2 Total listeners:  3 ",
        "100% sure %s%n ",
        std::string("ctor at ") + expectedAddress + " ,current count = 1 ",
    };
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].format, kPvLineFormat) << "line " << i;
        EXPECT_EQ(lines[i].text, std::string("[(null)] CustomLog:21 PV() ") + expected[i])
            << "line " << i;
    }
}

TEST(CustomLog, PV_WhenMessageLongerThanLineBuffer_WritesItWhole) {
    LogCapture capture;
    // The whole line is 5028 characters: a prefix of 27, the 5000 letters and the closing space.
    const std::string longText(5000, 'x');
    PV(longText);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "[(null)] CustomLog:21 PV() " + longText + " ");
}

TEST(CustomLog, PV_WhenLevel3Off_CallsNeitherLogFunction) {
    LogCapture capture({CAM_DEBUG_LEVEL_0, CAM_DEBUG_LEVEL_1, CAM_DEBUG_LEVEL_2});
    const unsigned long lookups = orvel_log_filename_lookups();
    const unsigned long prints = orvel_log_print_calls();

    PV("dropped", 1, 2u);

    EXPECT_EQ(orvel_log_filename_lookups(), lookups);
    EXPECT_EQ(orvel_log_print_calls(), prints);
    EXPECT_TRUE(capture.Lines().empty());
}

// A switched-off PV composes nothing, so a value that cannot be written is never touched.
struct ThrowsWhenWritten {};
// It sits in the same namespace as its type, so argument-dependent lookup finds it from inside PV.
std::ostream& operator<<(std::ostream&, const ThrowsWhenWritten&) { throw std::runtime_error("written"); }

TEST(CustomLog, PV_WhenLevel3Off_DoesNotComposeItsMessage) {
    LogCapture capture({});
    // If PV composed the message before testing the level, the operator's exception would escape
    // here and fail the test.
    EXPECT_NO_THROW(PV("value", ThrowsWhenWritten{}));
}

TEST(CustomLog, PV_FromManyThreadsWhileSwitchToggles_WritesOnlyWholeLines) {
    LogCapture capture;
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i) PV("thread", t, "line", i);
        });
    }
    std::thread toggler([] {
        // Even rounds switch the level off and odd rounds switch it on, while the writers are
        // running.
        for (int i = 0; i < 100; ++i) orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, i % 2);
        orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, 1);
    });
    for (auto& writer : writers) writer.join();
    toggler.join();

    const auto lines = capture.Lines();
    // Calls made while the level is off are dropped, so the number of lines depends on timing;
    // only the upper bound of 4 x 200 = 800 is certain.
    EXPECT_LE(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    for (const auto& line : lines) {
        EXPECT_EQ(line.format, kPvLineFormat);
        // A line mixed with another thread's output at its start would fail this prefix test.
        EXPECT_EQ(line.text.rfind("[(null)] CustomLog:21 PV() thread ", 0), 0u) << line.text;
    }
}

}  // namespace
