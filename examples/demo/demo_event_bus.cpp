// The event bus from end to end: two receivers register, events go out through a named sender
// and through send_message, and the receivers get their copies on the dispatcher's workers.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "DemoSections.h"
#include "utils/event/EventSender.h"

namespace {

// Prints what it gets and lets the demo wait until the expected number arrived.
class PrintingReceiver : public IEventReceiver {
public:
    explicit PrintingReceiver(std::string name) : mName(std::move(name)) {}

    // Runs on the dispatcher's workers, so the lock covers both the line and the count. The count
    // goes up only after the line is printed and flushed, so once WaitFor has seen it the text is
    // already out.
    void OnEvent(const EventVariant& event) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // get_if yields null for any other type; such an event prints nothing here but is still
        // counted.
        if (const auto* message = std::get_if<MessageEvent>(&event)) {
            std::printf("  %s got MessageEvent \"%s\"\n", mName.c_str(), message->message.c_str());
        } else if (const auto* awb = std::get_if<AWBMessageEvent>(&event)) {
            std::printf("  %s got AWBMessageEvent: camera %d, %u K\n", mName.c_str(),
                        static_cast<int>(awb->cameraId),
                        static_cast<unsigned>(awb->colorTemperatureK));
        }
        std::fflush(stdout);
        ++mReceived;
        mChanged.notify_all();
    }
    std::string GetName() const override { return mName; }

    // The count covers the receiver's whole life, not one call. An event that came before the wait
    // began satisfies it at once, and after five seconds without enough events it returns false,
    // so a lost event cannot hang the demo.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mReceived >= count; });
    }

private:
    // Never changes after construction, so GetName reads it without the lock.
    const std::string mName;
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mReceived = 0;  // guarded by mMutex
};

void Run(const demo::Options&) {
    std::printf(
        "The first GetEventDispatcher() call creates the dispatcher and its 8 workers\n"
        "(its \"EventDispatcher ctor\" line is on stderr).\n");
    // Log lines go to stderr while stdout may be buffered; flushing before the calls that log
    // keeps each explanation ahead of the lines it announces.
    std::fflush(stdout);
    EventDispatcher& dispatcher = *GetEventDispatcher();

    auto preview = std::make_shared<PrintingReceiver>("preview");
    auto awb = std::make_shared<PrintingReceiver>("awb_tuner");
    dispatcher.AddListener<MessageEvent>(preview);
    dispatcher.AddListener<AWBMessageEvent>(awb);
    std::printf("\nregistered 2 receivers; the registry holds %zu entries:\n",
                dispatcher.GetTotalListenerCount());
    std::fflush(stdout);
    dispatcher.PrintStatus();

    std::printf("\na named sender counts itself (\"ctor at ... current count = 1\") and sends:\n");
    std::fflush(stdout);
    {
        EventSender sender("camera_hal");
        sender.SendEvent(MessageEvent{"preview started"});
        sender.SendEvent(AWBMessageEvent{123456789, 0, 5200, 1900, 1024, 1650, 0});
        // Waiting inside the block keeps the sender alive until both events are printed or the
        // waits time out, and keeps the workers' lines from mixing with the next explanation.
        preview->WaitFor(1);
        awb->WaitFor(1);
    }

    std::printf(
        "\nsend_message makes a temporary sender for one event (its ctor and dctor lines):\n");
    std::fflush(stdout);
    const EventVariant event = MessageEvent{"sent through send_message"};
    send_message(&event);
    // Waits for 2 because "preview started" was this receiver's first event and this one is its
    // second.
    preview->WaitFor(2);

    std::printf("\nan event of a type nobody registered is logged and dropped:\n");
    std::fflush(stdout);
    // No wait follows, since neither receiver was registered for this type and no count would
    // change.
    GetEventDispatcher()->DispatchEvent(DumpMSIMessageEvent{0x3});

    std::printf("\nreleasing a receiver stops its deliveries; its entry stays until cleaned up:\n");
    awb.reset();
    std::printf("  entries: %zu\n", dispatcher.GetTotalListenerCount());
    std::fflush(stdout);
    dispatcher.Clear();
    std::printf("  after Clear: %zu\n", dispatcher.GetTotalListenerCount());
}

const demo::DemoSection kSection(20, "Event bus: receivers, senders and send_message", Run);

}  // namespace
