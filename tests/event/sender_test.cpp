// Senders and send_message: the live-sender count and its log lines, delivery through the
// dispatcher, and bad input.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "support/LogCapture.h"
#include "support/PvMessages.h"
#include "support/TestReceivers.h"
#include "support/ValuelessEvent.h"
#include "utils/event/EventSender.h"

namespace {

using orvel::testing::LogCapture;
using orvel::testing::PvMessages;
using orvel::testing::RecordingReceiver;

// Senders are counted in a static counter shared by the whole process, and each construction or
// destruction logs one line with the address and the new count. The tests therefore read the count
// first and expect values relative to it, while the fixture's capture collects the lines. Delivery
// tests register a receiver on the shared dispatcher, send, and wait for the worker before they
// look at what arrived. The remaining tests give send_message empty, null and valueless events and
// check how far it gets by the lines it leaves.
std::string CountLine(const char* what, const EventSender& sender, int count) {
    std::ostringstream text;
    text << what << ' ' << static_cast<const void*>(static_cast<const Counter<EventSender>*>(&sender))
         << " ,current count = " << count << ' ';
    return text.str();
}

class EventSenderTest : public ::testing::Test {
protected:
    EventDispatcher& mDispatcher = *GetEventDispatcher();  // its ctor line stays out of mLog
    // Members are built in declaration order, so this must stay below the dispatcher, or a
    // first-time construction would log into the capture.
    LogCapture mLog;
};

TEST_F(EventSenderTest, TwoSenders_LogTheCountGoingUpThenDown_AtTheirCountingPart) {
    const int before = Counter<EventSender>::cnt.load();
    auto first = std::make_unique<EventSender>("first");
    auto second = std::make_unique<EventSender>("second");
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before + 2);
    // Both lines are composed while the senders live, because the address is taken from them.
    // Starting from 0, the counts run 1, 2 on the way up, then 1, 0 on the way down.
    const std::string firstDown = CountLine("dctor at", *first, before + 1);
    const std::string secondDown = CountLine("dctor at", *second, before);
    const std::vector<std::string> up = {CountLine("ctor at", *first, before + 1),
                                         CountLine("ctor at", *second, before + 2)};
    EXPECT_EQ(PvMessages(mLog), up);
    // The logged address belongs to the Counter base, which lies at an offset inside the sender,
    // so searching the log for the sender's own address would find nothing.
    EXPECT_NE(static_cast<const void*>(static_cast<Counter<EventSender>*>(first.get())),
              static_cast<const void*>(first.get()))
        << "the counting part is the second base";

    mLog.Clear();
    first.reset();
    second.reset();
    EXPECT_EQ(PvMessages(mLog), (std::vector<std::string>{firstDown, secondDown}));
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
}

TEST_F(EventSenderTest, CopiedSender_CountsAsOneMoreLiveSender) {
    const int before = Counter<EventSender>::cnt.load();
    {
        const EventSender original("original");
        // Copying has to raise the count as well: if it did not, two destructions would follow one
        // increment and the count would end at one below its start.
        const EventSender copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
        EXPECT_EQ(copy.GetName(), "original");
        EXPECT_EQ(Counter<EventSender>::cnt.load(), before + 2);
    }
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
}

TEST_F(EventSenderTest, GetName_ReturnsACopy) {
    const EventSender sender("temp_sender");
    std::string name = sender.GetName();
    name += "_changed";
    EXPECT_EQ(sender.GetName(), "temp_sender");
}

TEST_F(EventSenderTest, SendEvent_ReachesTheReceiverOnAWorker) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<AWBMessageEvent>(receiver);
    EventSender sender("awb");
    sender.SendEvent(AWBMessageEvent{42, 0, 5000, 1, 2, 3, 0});
    // Delivery happens on another thread, so the event list may be read only after this wait; a
    // timeout ends the test before index 0 is used.
    ASSERT_TRUE(receiver->delivered.WaitFor(1));
    EXPECT_EQ(std::get<AWBMessageEvent>(receiver->Events()[0]).timestampNs, 42);
}

TEST_F(EventSenderTest, SendMessage_DeliversTheText_AndLogsBothLinesOfItsTemporarySender) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(receiver);
    const int before = Counter<EventSender>::cnt.load();
    {
        // The event dies at the end of this block, possibly before the worker runs, so the
        // delivery has to carry its own value.
        const EventVariant event = MessageEvent{"hello from a module"};
        send_message(&event);
    }
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
    ASSERT_TRUE(receiver->delivered.WaitFor(1));
    EXPECT_EQ(std::get<MessageEvent>(receiver->Events()[0]).message, "hello from a module");

    const std::vector<std::string> lines = PvMessages(mLog);
    ASSERT_EQ(lines.size(), 2u);
    // "ctor at " is 8 characters long, so the address starts at index 8 and ends before the next
    // space: in "ctor at 0x7f10 ,current" the space is at 14, giving 6 characters. Finding the
    // same address in the second line ties both to one sender.
    const std::string address = lines[0].substr(8, lines[0].find(' ', 8) - 8);
    EXPECT_EQ(lines[0], "ctor at " + address + " ,current count = " + std::to_string(before + 1) + " ");
    EXPECT_EQ(lines[1], "dctor at " + address + " ,current count = " + std::to_string(before) + " ");
}

TEST_F(EventSenderTest, SendMessageOfEmptyValue_LogsBothLinesAndSendsNothing) {
    // A default event holds std::monostate; unlike a null pointer, it still gets a temporary
    // sender, hence two lines.
    const EventVariant empty;
    send_message(&empty);
    const std::vector<std::string> lines = PvMessages(mLog);
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("ctor at ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("dctor at ", 0), 0u);
}

TEST_F(EventSenderTest, SendMessageOfNull_MakesNoSenderAndLogsNothing) {
    const int before = Counter<EventSender>::cnt.load();
    send_message(nullptr);
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
    EXPECT_TRUE(mLog.Lines().empty());
}

// The error leaves send_message only after the temporary sender has gone, with its line.
TEST_F(EventSenderTest, SendMessageOfValuelessValue_DestroysTheSenderBeforeTheErrorArrives) {
    const int before = Counter<EventSender>::cnt.load();
    const EventVariant valueless = orvel::testing::MakeValuelessEvent();
    // Filled inside the handler, this keeps the log as it stood when the error arrived, so a
    // destructor line written later would be missing from it.
    std::vector<std::string> atCatch;
    try {
        send_message(&valueless);
        ADD_FAILURE() << "no error";
    } catch (const std::bad_variant_access&) {
        atCatch = PvMessages(mLog);
        EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
    }
    ASSERT_EQ(atCatch.size(), 2u);
    EXPECT_EQ(atCatch[1].rfind("dctor at ", 0), 0u);
}

TEST_F(EventSenderTest, LevelThreeOff_SendersWriteNothing_ButStillCount) {
    // Level 3 is left out of the list, which silences the sender lines while this object lives.
    const LogCapture quiet({CAM_DEBUG_LEVEL_0, CAM_DEBUG_LEVEL_1});
    const int before = Counter<EventSender>::cnt.load();
    const unsigned long printsBefore = orvel_log_print_calls();
    const unsigned long lookupsBefore = orvel_log_filename_lookups();
    {
        const EventSender sender("quiet");
        EXPECT_EQ(Counter<EventSender>::cnt.load(), before + 1);
    }
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before);
    EXPECT_EQ(orvel_log_print_calls(), printsBefore);
    // Unchanged lookups show that the level is tested before the file name is even prepared, so a
    // silent sender costs no logging call.
    EXPECT_EQ(orvel_log_filename_lookups(), lookupsBefore);
}

}  // namespace
