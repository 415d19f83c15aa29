// The bus under load: 8 producers send all three record types through their own senders and
// through send_message, while other threads register, release, re-register, count and print, and
// the registry is cleared between rounds. Some receivers dispatch again from OnEvent, some throw.
// Receivers registered for every round get exactly the events sent to them. Run under
// ThreadSanitizer (no race report) and AddressSanitizer (no leak).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvel_log_host.h"
#include "support/LogCapture.h"
#include "support/TestReceivers.h"
#include "utils/event/EventSender.h"

namespace {

using orvel::testing::LogCapture;
using orvel::testing::RecordingReceiver;
using orvel::testing::Tally;
using orvel::testing::ThrowingReceiver;

constexpr int kProducers = 8;
constexpr int kRounds = 4;
constexpr int kPerRound = 60;  // events of each type per producer and round
constexpr int kSent = kProducers * kRounds * kPerRound;  // events of each type
constexpr std::uint64_t kFromProducer = 1;
constexpr std::uint64_t kRelayed = 2;

// Counts what it gets, by record type and, for dump records, by origin.
class CountingReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant& event) override {
        if (const auto* dump = std::get_if<DumpMSIMessageEvent>(&event)) {
            (dump->value == kFromProducer ? fromProducers : relayed).Add();
        } else {
            fromProducers.Add();
        }
    }
    std::string GetName() const override { return "counter"; }

    Tally fromProducers;
    Tally relayed;
};

// Passes every message on as a dump record, through a temporary sender, from the worker.
class RelayReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant&) override {
        const EventVariant relayed = DumpMSIMessageEvent{kRelayed};
        send_message(&relayed);
        calls.Add();
    }
    std::string GetName() const override { return "relay"; }

    Tally calls;
};

struct Steady {
    std::shared_ptr<CountingReceiver> message = std::make_shared<CountingReceiver>();
    std::shared_ptr<CountingReceiver> awb = std::make_shared<CountingReceiver>();
    std::shared_ptr<CountingReceiver> dump = std::make_shared<CountingReceiver>();
    std::shared_ptr<RelayReceiver> relay = std::make_shared<RelayReceiver>();
    std::shared_ptr<ThrowingReceiver> thrower = std::make_shared<ThrowingReceiver>();

    void RegisterAll(EventDispatcher& dispatcher) const {
        dispatcher.AddListener<MessageEvent>(message);
        dispatcher.AddListener<AWBMessageEvent>(awb);
        dispatcher.AddListener<DumpMSIMessageEvent>(dump);
        dispatcher.AddListener<MessageEvent>(relay);
        dispatcher.AddListener<AWBMessageEvent>(thrower);
    }
};

std::atomic<unsigned long> gLines{0};
void CountLine(void*, const char*, cam_debug_level_t, const char*, const char*) {
    ++gLines;
}

TEST(EventDispatcherConcurrency, ProducersAndRegistryChurn_SteadyReceiversGetExactlyTheirEvents) {
    LogCapture levels;  // level 3 on: the senders' and the status lines are written too
    orvel_log_set_sink(&CountLine, nullptr);
    EventDispatcher& dispatcher = *GetEventDispatcher();
    const Steady steady;
    steady.RegisterAll(dispatcher);

    // Between rounds, while no producer sends, the registry is cleared and the steady receivers
    // come back; the churn threads and the deliveries in flight go on meanwhile.
    std::barrier round(kProducers, [&]() noexcept {
        dispatcher.Clear();
        steady.RegisterAll(dispatcher);
    });

    std::atomic<bool> producing{true};
    std::vector<std::thread> churn;
    for (int c = 0; c < 3; ++c) {
        churn.emplace_back([&, c] {
            std::minstd_rand random(static_cast<unsigned>(c + 1));
            std::vector<std::shared_ptr<IEventReceiver>> held;
            while (producing) {
                auto transient = std::make_shared<RecordingReceiver>("transient");
                switch (random() % 6) {
                    case 0: dispatcher.AddListener<MessageEvent>(transient); break;
                    case 1: dispatcher.AddListener<AWBMessageEvent>(transient); break;
                    case 2: dispatcher.AddListener<DumpMSIMessageEvent>(transient); break;
                    case 3: (void)dispatcher.GetTotalListenerCount(); break;
                    case 4: dispatcher.PrintStatus(); break;
                    default:
                        if (!held.empty()) {
                            dispatcher.RemoveListener<MessageEvent>(held.back());
                            held.pop_back();
                        }
                }
                // Keep some alive, release the others (their entries expire in place).
                if (random() % 2 == 0) held.push_back(transient);
                if (held.size() > 16) held.erase(held.begin());
            }
        });
    }

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            EventSender own("producer" + std::to_string(p));
            for (int r = 0; r < kRounds; ++r) {
                for (int i = 0; i < kPerRound; ++i) {
                    const EventVariant events[] = {
                        MessageEvent{"from producer " + std::to_string(p)},
                        AWBMessageEvent{i, p, 5000, 1, 2, 3, 0},
                        DumpMSIMessageEvent{kFromProducer}};
                    for (const EventVariant& event : events) {
                        if (i % 2 == 0) {
                            own.SendEvent(event);
                        } else {
                            send_message(&event);
                        }
                    }
                }
                round.arrive_and_wait();
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    producing = false;
    for (std::thread& thread : churn) thread.join();

    ASSERT_TRUE(steady.message->fromProducers.WaitFor(kSent));
    ASSERT_TRUE(steady.awb->fromProducers.WaitFor(kSent));
    ASSERT_TRUE(steady.dump->fromProducers.WaitFor(kSent));
    ASSERT_TRUE(steady.relay->calls.WaitFor(kSent));
    ASSERT_TRUE(steady.thrower->calls.WaitFor(kSent));
    EXPECT_EQ(steady.message->fromProducers.Get(), kSent);
    EXPECT_EQ(steady.awb->fromProducers.Get(), kSent);
    EXPECT_EQ(steady.dump->fromProducers.Get(), kSent);
    EXPECT_EQ(steady.relay->calls.Get(), kSent);
    EXPECT_EQ(steady.thrower->calls.Get(), kSent);
    // Relayed records race with the clears between rounds, so only an upper bound holds.
    EXPECT_LE(steady.dump->relayed.Get(), kSent);
    EXPECT_GT(gLines.load(), 0u);
    orvel_log_set_sink(nullptr, nullptr);
}

}  // namespace
