// Child program of exit_drain_test: queues deliveries to receivers that wait at a gate, then
// returns from main. The gate opens when the dispatcher's destruction begins, so every delivery
// runs during the exit drain. Relay receivers then dispatch again until the stopping pool refuses
// them. Results go to the file descriptor given as the only argument:
//   one 'd' per finished gated delivery, then "relays=K refused=R dumps=D" once the dispatcher
//   (and with it the pool) is gone.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "orvel_log_host.h"
#include "utils/event/EventSender.h"

namespace {

constexpr int kGatedReceivers = 4;
constexpr int kMessages = 10;

int gOut = -1;
std::promise<void> gDrainStarted;
const std::shared_future<void> gGate = gDrainStarted.get_future().share();
std::atomic<bool> gGateOpened{false};
std::atomic<int> gRelays{0};
std::atomic<int> gRefused{0};
std::atomic<int> gDumps{0};

void WriteAll(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(gOut, text, length);
        if (written <= 0) std::abort();
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void Sink(void*, const char*, cam_debug_level_t, const char*, const char* text) {
    const std::string line = text;
    if (line.find("EventDispatcher dtor ") != std::string::npos && !gGateOpened.exchange(true)) {
        gDrainStarted.set_value();
    }
    if (line.size() >= 38 && line.compare(line.size() - 38, 38,
                                          "error, call while MsgQueue is stopped ") == 0) {
        ++gRefused;
    }
}

class GatedReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant&) override {
        gGate.wait();
        WriteAll("d", 1);
    }
    std::string GetName() const override { return "gated"; }
};

// Dispatches again until its own dispatch is refused.
class RelayReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant&) override {
        gGate.wait();
        const int refusedBefore = gRefused.load();
        do {
            ++gRelays;
            GetEventDispatcher()->DispatchEvent(DumpMSIMessageEvent{1});
        } while (gRefused.load() == refusedBefore);
    }
    std::string GetName() const override { return "relay"; }
};

class DumpCounter : public IEventReceiver {
public:
    void OnEvent(const EventVariant&) override { ++gDumps; }
    std::string GetName() const override { return "dumps"; }
};

// Made before main, so it outlives the dispatcher and receives during the whole drain.
const std::shared_ptr<IEventReceiver> gDumpCounter = std::make_shared<DumpCounter>();

// Registered before the dispatcher exists, so it runs after the dispatcher's destruction.
void Report() {
    char summary[96];
    const int length = std::snprintf(summary, sizeof summary, "relays=%d refused=%d dumps=%d\n",
                                     gRelays.load(), gRefused.load(), gDumps.load());
    WriteAll(summary, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    gOut = std::atoi(argv[1]);
    orvel_log_set_level_enabled(CAM_DEBUG_LEVEL_3, 1);
    orvel_log_set_sink(&Sink, nullptr);
    std::atexit(&Report);

    EventDispatcher& dispatcher = *GetEventDispatcher();
    // Only the queued deliveries keep these alive once main has returned.
    std::shared_ptr<IEventReceiver> gated[kGatedReceivers];
    auto relay = std::make_shared<RelayReceiver>();
    for (auto& receiver : gated) {
        receiver = std::make_shared<GatedReceiver>();
        dispatcher.AddListener<MessageEvent>(receiver);
    }
    dispatcher.AddListener<MessageEvent>(relay);
    dispatcher.AddListener<DumpMSIMessageEvent>(gDumpCounter);

    EventSender sender("exit_drain");
    for (int i = 0; i < kMessages; ++i) sender.SendEvent(MessageEvent{"queued before exit"});
    return 0;
}
