// A camera module loaded next to liborvel_utils: it registers a receiver of its own, builds and
// owns senders compiled from the public headers, and reports what it sees of the bus.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "utils/event/EventSender.h"

#define MODULE_API extern "C" __attribute__((visibility("default")))

namespace {

class ModuleReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant& event) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mLast = std::get<MessageEvent>(event).message;
        ++mCount;
        mChanged.notify_all();
    }
    std::string GetName() const override { return "camera_module"; }

    // Waits (with a guard against a hang) until `target` messages came; returns the count.
    int WaitFor(int target, std::string* last) {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mCount >= target; });
        *last = mLast;
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;     // guarded by mMutex
    std::string mLast;  // guarded by mMutex
};

std::shared_ptr<ModuleReceiver> gReceiver;
std::unique_ptr<EventSender> gSender;

}  // namespace

struct ModuleView {
    EventDispatcher* dispatcher;
    const void* count;  // &Counter<EventSender>::cnt
    std::int32_t liveSenders;
    std::size_t listeners;
    std::uint32_t ids[3];
    const void* senderTable;  // the table of virtual operations of the module's sender
};

MODULE_API void CameraModuleView(ModuleView* view) {
    view->dispatcher = GetEventDispatcher();
    view->count = &Counter<EventSender>::cnt;
    view->liveSenders = Counter<EventSender>::cnt.load();
    view->listeners = GetEventDispatcher()->GetTotalListenerCount();
    view->ids[0] = GetEventTypeId<MessageEvent>();
    view->ids[1] = GetEventTypeId<AWBMessageEvent>();
    view->ids[2] = GetEventTypeId<DumpMSIMessageEvent>();
    view->senderTable = gSender ? *reinterpret_cast<const void* const*>(gSender.get()) : nullptr;
}

MODULE_API bool CameraModuleRegister() {
    gReceiver = std::make_shared<ModuleReceiver>();
    return GetEventDispatcher()->AddListener<MessageEvent>(gReceiver);
}

MODULE_API int CameraModuleWaitFor(int target, char* last, std::size_t size) {
    std::string text;
    const int count = gReceiver->WaitFor(target, &text);
    text.copy(last, size - 1);
    last[std::min(text.size(), size - 1)] = '\0';
    return count;
}

MODULE_API void CameraModuleOpenSender() {
    gSender = std::make_unique<EventSender>("camera_module");
}

MODULE_API void CameraModuleSend(const char* text) {
    gSender->SendEvent(MessageEvent{text});
}

MODULE_API void CameraModuleClose() {
    gSender.reset();
    if (gReceiver) GetEventDispatcher()->RemoveListener<MessageEvent>(gReceiver);
    gReceiver.reset();
}
