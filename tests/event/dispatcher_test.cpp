// The dispatcher as a client sees it: registration, delivery by copy on the workers, expired and
// released receivers, the registry's count, status and Clear, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "support/LogCapture.h"
#include "support/PvMessages.h"
#include "support/TestReceivers.h"
#include "support/ValuelessEvent.h"
#include "utils/event/EventDispatcher.h"

namespace {

using orvel::testing::Gate;
using orvel::testing::LogCapture;
using orvel::testing::PvMessages;
using orvel::testing::RecordingReceiver;
using orvel::testing::ThrowingReceiver;

// Same index and same record: the text for a message, the bytes for the plain records.
bool SameEvent(const EventVariant& a, const EventVariant& b) {
    // With equal indexes, the std::get calls on b cannot throw for the alternative found in a. A
    // pair of events holding none of the three records ends in bad_variant_access at the last
    // line.
    if (a.index() != b.index()) return false;
    if (const auto* message = std::get_if<MessageEvent>(&a)) {
        return message->message == std::get<MessageEvent>(b).message;
    }
    if (const auto* awb = std::get_if<AWBMessageEvent>(&a)) {
        // Compares the whole object representation, any padding included, which is stricter than
        // comparing field by field.
        return std::memcmp(awb, &std::get<AWBMessageEvent>(b), sizeof *awb) == 0;
    }
    return std::get<DumpMSIMessageEvent>(a).value == std::get<DumpMSIMessageEvent>(b).value;
}

std::string Decimal(unsigned long value) {
    return std::to_string(value);
}

std::string Address(const void* pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
}

// The dispatcher is process-wide and every test runs in a process of its own.
class EventDispatcherTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order. With the two swapped, the constructor's log
    // line would land in the capture and break the tests that expect an exact list of lines or
    // none.
    EventDispatcher& mDispatcher = *GetEventDispatcher();  // created before the capture starts
    LogCapture mLog;
};

// Uses no fixture, because the fixture would have created the dispatcher before the log capture.
// Two calls must leave a single constructor line.
TEST(EventDispatcher, FirstCall_CreatesItOnceAndLogsItsAddress) {
    LogCapture log;
    EventDispatcher* first = GetEventDispatcher();
    EXPECT_EQ(GetEventDispatcher(), first);
    EXPECT_EQ(PvMessages(log),
              std::vector<std::string>{"EventDispatcher ctor " + Address(first) + " "});
}

TEST_F(EventDispatcherTest, DispatchEvent_DeliversItsOwnCopyOfEachRecordType_OnAWorker) {
    struct Case {
        EventVariant event;
        std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
    };
    Case cases[] = {{MessageEvent{"a text long enough to live on the heap, not inline"}},
                    {AWBMessageEvent{123456789, 1, 5200, 1900, 1024, 1650, 7}},
                    {DumpMSIMessageEvent{0x0123456789abcdefULL}}};
    ASSERT_TRUE(mDispatcher.AddListener<MessageEvent>(cases[0].receiver));
    ASSERT_TRUE(mDispatcher.AddListener<AWBMessageEvent>(cases[1].receiver));
    ASSERT_TRUE(mDispatcher.AddListener<DumpMSIMessageEvent>(cases[2].receiver));

    for (Case& c : cases) {
        // The sent value lives on the heap so that it can be destroyed right after the call. A
        // delivery that kept a reference instead of a copy would then read freed memory.
        auto event = std::make_unique<EventVariant>(c.event);
        mDispatcher.DispatchEvent(*event);
        event.reset();  // the sender's value may go as soon as the call returns
    }
    for (Case& c : cases) {
        ASSERT_TRUE(c.receiver->delivered.WaitFor(1));
        const std::vector<EventVariant> got = c.receiver->Events();
        ASSERT_EQ(got.size(), 1u) << "index " << c.event.index();
        EXPECT_TRUE(SameEvent(got[0], c.event));
        // A different thread id shows that OnEvent did not run inside DispatchEvent.
        EXPECT_NE(c.receiver->Threads()[0], std::this_thread::get_id());
    }
    EXPECT_TRUE(PvMessages(mLog).empty());
}

TEST_F(EventDispatcherTest, EmptyValue_DoesNothingAndLogsNothing) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(receiver);
    mDispatcher.DispatchEvent(EventVariant{});
    // Nothing arrives for the empty value, so there is nothing to wait for. The marker gives the
    // test an event to wait on, and the single recorded event is then the marker.
    mDispatcher.DispatchEvent(MessageEvent{"marker"});
    ASSERT_TRUE(receiver->delivered.WaitFor(1));
    EXPECT_TRUE(PvMessages(mLog).empty());
    EXPECT_EQ(receiver->Events().size(), 1u);
}

TEST_F(EventDispatcherTest, TypeNobodyRegistered_LogsItsIdentifierOncePerDispatch) {
    mDispatcher.DispatchEvent(DumpMSIMessageEvent{1});
    mDispatcher.DispatchEvent(DumpMSIMessageEvent{2});
    const std::string line =
        "can not find eventTypeId " + Decimal(GetEventTypeId<DumpMSIMessageEvent>()) + " ";
    // Two dispatches give two identical lines: an unknown identifier is reported again, not
    // remembered as already reported.
    EXPECT_EQ(PvMessages(mLog), (std::vector<std::string>{line, line}));
}

TEST_F(EventDispatcherTest, AfterClear_EveryTypeIsUnknownAgain) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(receiver);
    // Clear writes its line to standard output, not to the log, so it needs a capture separate
    // from mLog.
    testing::internal::CaptureStdout();
    mDispatcher.Clear();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "All listeners cleared from EventDispatcher\n");
    mDispatcher.DispatchEvent(MessageEvent{"lost"});
    EXPECT_EQ(mLog.Count("can not find eventTypeId " + Decimal(GetEventTypeId<MessageEvent>())),
              1u);
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 0u);
}

TEST_F(EventDispatcherTest,
       BlockedReceiver_NeverBlocksTheSender_AndGetsTheNextEventOnAnotherWorker) {
    // The hook blocks on "first" alone, so the same receiver can finish "second" while one worker
    // is still inside it.
    Gate gate;
    auto receiver = std::make_shared<RecordingReceiver>("blocker", [&](const EventVariant& event) {
        if (std::get<MessageEvent>(event).message == "first") gate.Wait();
    });
    mDispatcher.AddListener<MessageEvent>(receiver);
    mDispatcher.DispatchEvent(MessageEvent{"first"});
    // Waiting for the start makes sure "first" already occupies a worker before "second" is sent.
    ASSERT_TRUE(receiver->started.WaitFor(1));
    mDispatcher.DispatchEvent(MessageEvent{"second"});  // returns although "first" still blocks
    ASSERT_TRUE(receiver->delivered.WaitFor(1));
    // An event is recorded once the hook has returned. While the gate is shut only "second" can
    // get that far, so it comes first in the list although it was sent later.
    EXPECT_EQ(std::get<MessageEvent>(receiver->Events()[0]).message, "second");
    gate.Open();
    ASSERT_TRUE(receiver->delivered.WaitFor(2));
    const auto threads = receiver->Threads();
    EXPECT_NE(threads[0], threads[1]);
}

TEST_F(EventDispatcherTest, ReleasedBeforeDispatch_IsSkipped_ButCountsUntilCleanedUp) {
    auto gone = std::make_shared<RecordingReceiver>("gone");
    auto live = std::make_shared<RecordingReceiver>("live");
    mDispatcher.AddListener<MessageEvent>(gone);
    mDispatcher.AddListener<MessageEvent>(live);
    // Observes the receiver without owning it: if the registry held a strong reference, the check
    // after the reset would fail.
    std::weak_ptr<RecordingReceiver> watch = gone;
    gone.reset();
    ASSERT_TRUE(watch.expired());

    mDispatcher.DispatchEvent(MessageEvent{"hello"});
    ASSERT_TRUE(live->delivered.WaitFor(1));
    EXPECT_TRUE(PvMessages(mLog).empty());
    // The count is of entries, not of living receivers: the expired "gone" and "live" make 2.
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 2u);
    mDispatcher.PrintStatus();
    EXPECT_EQ(mLog.Count("Total listeners:  2 "), 1u);

    // The next registration of that type cleans the expired entry on the way.
    mDispatcher.AddListener<MessageEvent>(live);
    // The expired entry goes and a second one for "live" is added, so 2 - 1 + 1 is again 2.
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 2u);
}

// All workers are held busy, so the delivery waits in the queue while its receiver's last owner
// lets go; it still runs, and the receiver dies on the worker after it.
TEST_F(EventDispatcherTest, ReleasedAfterQueueing_StillGetsItsDelivery_AndDiesOnTheWorker) {
    Gate gate;
    auto blocker =
        std::make_shared<RecordingReceiver>("blocker", [&](const EventVariant&) { gate.Wait(); });
    mDispatcher.AddListener<DumpMSIMessageEvent>(blocker);
    // One blocked delivery per worker. The 8 has to cover the whole pool: with a spare worker, the
    // later message could be delivered at once and the queued case would not be tested.
    for (int i = 0; i < 8; ++i) mDispatcher.DispatchEvent(DumpMSIMessageEvent{1});
    ASSERT_TRUE(blocker->started.WaitFor(8));

    // The destructor reports the thread it runs on and the number of events seen. It runs before
    // the base class is destroyed, so Events() is still usable there.
    struct Mortal : RecordingReceiver {
        std::promise<std::pair<std::thread::id, std::size_t>>* died;
        ~Mortal() override { died->set_value({std::this_thread::get_id(), Events().size()}); }
    };
    std::promise<std::pair<std::thread::id, std::size_t>> died;
    auto mortal = std::make_shared<Mortal>();
    // The pointer has no initial value, so it must be set before the last owner can let go.
    mortal->died = &died;
    mDispatcher.AddListener<MessageEvent>(mortal);
    mDispatcher.DispatchEvent(MessageEvent{"last words"});
    // Drops the test's ownership while the delivery is still queued; the gate opens afterwards.
    // From here on the queued delivery keeps the receiver alive.
    mortal.reset();
    gate.Open();

    auto death = died.get_future();
    // The time limit turns a lost delivery into a failed test instead of a hang.
    ASSERT_EQ(death.wait_for(orvel::testing::kHangGuard), std::future_status::ready);
    const auto [thread, eventsSeen] = death.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(eventsSeen, 1u);
    ASSERT_TRUE(blocker->delivered.WaitFor(8));  // the gate outlives the deliveries at it
}

TEST_F(EventDispatcherTest, RegisteredTwice_GetsEachEventTwice_AndRemoveTakesBoth) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<AWBMessageEvent>(receiver);
    // Registration does not look for duplicates: the receiver now has two entries, so one dispatch
    // makes two deliveries. Removal reports how many entries it took, first 2, then 0.
    mDispatcher.AddListener<AWBMessageEvent>(receiver);
    mDispatcher.DispatchEvent(AWBMessageEvent{});
    ASSERT_TRUE(receiver->delivered.WaitFor(2));

    EXPECT_EQ(mDispatcher.RemoveListener<AWBMessageEvent>(receiver), 2u);
    EXPECT_EQ(mDispatcher.RemoveListener<AWBMessageEvent>(receiver), 0u);
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 0u);
}

TEST_F(EventDispatcherTest, ThrowingReceiver_DoesNotStopOtherDeliveries) {
    auto thrower = std::make_shared<ThrowingReceiver>();
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(thrower);
    mDispatcher.AddListener<MessageEvent>(receiver);
    // Twenty throws outnumber the eight workers, so a pool that lost a worker to each exception
    // would run dry before both receivers had their 20 calls.
    for (int i = 0; i < 20; ++i) mDispatcher.DispatchEvent(MessageEvent{"x"});
    EXPECT_TRUE(thrower->calls.WaitFor(20));
    EXPECT_TRUE(receiver->delivered.WaitFor(20));
}

TEST_F(EventDispatcherTest, DispatchFromOnEvent_GetsThatEventDelivered) {
    auto leaf = std::make_shared<RecordingReceiver>("leaf");
    // The hook runs on a worker in the middle of a delivery, so this dispatch enters the
    // dispatcher again from its own pool. The relay listens for another record type and therefore
    // does not trigger itself.
    auto relay = std::make_shared<RecordingReceiver>("relay", [&](const EventVariant&) {
        GetEventDispatcher()->DispatchEvent(DumpMSIMessageEvent{9});
    });
    mDispatcher.AddListener<MessageEvent>(relay);
    mDispatcher.AddListener<DumpMSIMessageEvent>(leaf);
    mDispatcher.DispatchEvent(MessageEvent{"relay this"});
    ASSERT_TRUE(leaf->delivered.WaitFor(1));
    EXPECT_EQ(std::get<DumpMSIMessageEvent>(leaf->Events()[0]).value, 9u);
}

TEST_F(EventDispatcherTest, EmptyReceiverPointer_IsRefused) {
    EXPECT_FALSE(mDispatcher.AddListener<MessageEvent>(nullptr));
    EXPECT_EQ(mDispatcher.RemoveListener<MessageEvent>(nullptr), 0u);
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 0u);

    // An entry built from an empty pointer has to be usable: it counts as expired, locks to null
    // and has an empty name, with no receiver to ask for one.
    const EventDispatcher::ListenerEntry entry{std::shared_ptr<IEventReceiver>()};
    EXPECT_TRUE(entry.Expired());
    EXPECT_EQ(entry.Lock(), nullptr);
    EXPECT_EQ(entry.Name(), "");
}

TEST(EventDispatcherListenerEntry, AsksTheNameOnce_AndHoldsTheReceiverWeakly) {
    // The counter is mutable because GetName is const; the comma expression counts the call and
    // then yields the name.
    struct Named : RecordingReceiver {
        mutable int asked = 0;
        std::string GetName() const override { return ++asked, "camera0"; }
    };
    auto receiver = std::make_shared<Named>();
    const EventDispatcher::ListenerEntry entry(receiver);
    const EventDispatcher::ListenerEntry copy = entry;
    // Read after the copy was made: building the entry asked once, and copying it carried the
    // stored name along without asking again.
    EXPECT_EQ(receiver->asked, 1);
    EXPECT_EQ(copy.Name(), "camera0");
    EXPECT_EQ(copy.Lock(), receiver);
    receiver.reset();
    EXPECT_TRUE(entry.Expired());
    EXPECT_EQ(copy.Lock(), nullptr);
}

// Works on a local list, with no dispatcher involved. The expired entry sits in the middle so that
// "last" has to move from index 2 to index 1 without changing places with "first".
TEST(EventDispatcherCleanup, LiveExpiredLive_KeepsTheLiveOnesInOrder) {
    auto first = std::make_shared<RecordingReceiver>("first");
    auto middle = std::make_shared<RecordingReceiver>("middle");
    auto last = std::make_shared<RecordingReceiver>("last");
    EventDispatcher::ListenerList list{EventDispatcher::ListenerEntry(first),
                                       EventDispatcher::ListenerEntry(middle),
                                       EventDispatcher::ListenerEntry(last)};
    middle.reset();
    EventDispatcher::CleanupExpiredListeners(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name(), "first");
    EXPECT_EQ(list[1].Name(), "last");
}

TEST_F(EventDispatcherTest, ClearOnEmptyRegistry_StillWritesItsLine_AndStatusShowsTwoZeros) {
    testing::internal::CaptureStdout();
    mDispatcher.Clear();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "All listeners cleared from EventDispatcher\n");
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 0u);
    // Empties the capture so that the comparison below sees nothing but the status line.
    mLog.Clear();
    mDispatcher.PrintStatus();
    EXPECT_EQ(PvMessages(mLog),
              std::vector<std::string>{"Total event types :  0 Total listeners:  0 "});
}

TEST_F(EventDispatcherTest, PrintStatus_WritesTheSummaryThenOneLinePerType) {
    auto a = std::make_shared<RecordingReceiver>();
    auto b = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(a);
    mDispatcher.AddListener<MessageEvent>(b);
    // The same receiver under a second type counts again: 2 entries for messages and 1 for dump
    // records give 2 types and 3 listeners, although there are two receivers.
    mDispatcher.AddListener<DumpMSIMessageEvent>(a);
    mDispatcher.PrintStatus();
    const std::vector<std::string> lines = PvMessages(mLog);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Total event types :  2 Total listeners:  3 ");
    // Collected in a set because the order of the per-type lines is not part of what is checked.
    // The size assertion above guarantees that a first line exists to skip.
    const std::set<std::string> perType(lines.begin() + 1, lines.end());
    EXPECT_EQ(perType, (std::set<std::string>{
                           "Event type ID:  " + Decimal(GetEventTypeId<MessageEvent>()) +
                               "  -  2  listeners ",
                           "Event type ID:  " + Decimal(GetEventTypeId<DumpMSIMessageEvent>()) +
                               "  -  1  listeners "}));
}

// Standard output replaced by a stream that runs a callback when Clear writes its line, that is
// while Clear holds the registry lock exclusively on this thread.
class HookedStdout {
public:
    // Relies on glibc, where stdout can be assigned and fopencookie builds a stream on callbacks.
    // The stream keeps this object's address as its cookie, so the object must stay in place, and
    // copying is deleted.
    explicit HookedStdout(std::function<void()> hook) : mHook(std::move(hook)) {
        cookie_io_functions_t io{};
        io.write = &HookedStdout::Write;
        mSaved = stdout;
        stdout = fopencookie(this, "w", io);
    }
    ~HookedStdout() {
        // Closing flushes what is still buffered and may call Write once more. That works here
        // because the members outlive the destructor's body.
        std::fclose(stdout);
        stdout = mSaved;
    }
    HookedStdout(const HookedStdout&) = delete;
    HookedStdout& operator=(const HookedStdout&) = delete;
    std::string text;

private:
    static ssize_t Write(void* cookie, const char* data, std::size_t size) {
        auto* self = static_cast<HookedStdout*>(cookie);
        self->text.append(data, size);
        // The hook is taken out of the member before it is called, so it runs once even if it
        // causes another write itself.
        if (self->mHook) std::exchange(self->mHook, nullptr)();
        // Returning the full size tells stdio that everything was taken; a smaller value would
        // count as a write error.
        return static_cast<ssize_t>(size);
    }
    std::function<void()> mHook;
    FILE* mSaved;
};

TEST_F(EventDispatcherTest, ValuelessValue_ThrowsBadVariantAccessWithoutTakingTheLock) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(receiver);
    const EventVariant valueless = orvel::testing::MakeValuelessEvent();

    // Were the lock taken, this thread (which holds it exclusively inside Clear) would fail
    // with a deadlock error instead.
    bool threwBadAccess = false;
    std::string written;
    {
        HookedStdout hooked([&] {
            // The exception is caught inside the hook because the hook is called from a stdio
            // write callback, and unwinding must not pass through the C library.
            try {
                mDispatcher.DispatchEvent(valueless);
            } catch (const std::bad_variant_access&) {
                threwBadAccess = true;
            }
        });
        mDispatcher.Clear();
        // Copied while the stream is still in place. The stream buffers, so this relies on the
        // line being flushed within Clear, not at the closing in the destructor.
        written = hooked.text;
    }
    EXPECT_TRUE(threwBadAccess);
    EXPECT_EQ(written, "All listeners cleared from EventDispatcher\n");

    // The Clear above dropped the registration. With a receiver in place again, the second attempt
    // shows that the exception does not depend on an empty registry.
    mDispatcher.AddListener<MessageEvent>(receiver);
    EXPECT_THROW(mDispatcher.DispatchEvent(valueless), std::bad_variant_access);
    // Arrives only if the throwing dispatch left the dispatcher usable; being the sole recorded
    // event, it also shows that the valueless one was not delivered.
    mDispatcher.DispatchEvent(MessageEvent{"marker"});
    ASSERT_TRUE(receiver->delivered.WaitFor(1));
    EXPECT_EQ(receiver->Events().size(), 1u);
    EXPECT_TRUE(PvMessages(mLog).empty());
}

// PrintStatus holds the shared lock while it logs: a registration that waits meanwhile proceeds
// once it is done.
TEST_F(EventDispatcherTest, PrintStatus_WhileARegistrationWaits_CompletesThenLetsItIn) {
    auto receiver = std::make_shared<RecordingReceiver>();
    mDispatcher.AddListener<MessageEvent>(receiver);
    struct Steps {
        std::promise<void> inStatus;
        bool signalled = false;  // written by the status thread only
        Gate finishStatus;
    } steps;
    // The sink runs on the status thread inside PrintStatus, so blocking in it keeps the shared
    // lock held for as long as the test wants.
    orvel_log_set_sink(
        [](void* context, const char*, cam_debug_level_t, const char*, const char*) {
            auto* steps = static_cast<Steps*>(context);
            // One registered type means two lines, the summary and the type's own, and so two
            // calls. A second set_value would throw, hence the flag. The second Wait returns at
            // once because the gate stays open.
            if (!std::exchange(steps->signalled, true)) steps->inStatus.set_value();
            steps->finishStatus.Wait();
        },
        &steps);
    std::thread status([&] { mDispatcher.PrintStatus(); });
    steps.inStatus.get_future().wait();
    // The launch policy forces a thread of its own. A deferred call would not start until get(),
    // after the status was done, and would never compete for the lock.
    auto registration = std::async(
        std::launch::async, [&] { return mDispatcher.AddListener<AWBMessageEvent>(receiver); });
    steps.finishStatus.Open();
    status.join();
    EXPECT_TRUE(registration.get());
    // One entry under each of two types, both for the same receiver.
    EXPECT_EQ(mDispatcher.GetTotalListenerCount(), 2u);
}

}  // namespace
