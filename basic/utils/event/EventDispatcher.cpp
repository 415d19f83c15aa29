#include "utils/event/EventDispatcher.h"

#include <cstdio>
#include <type_traits>
#include <variant>

#include "utils/CustomLog"
#include "utils/event/MsgQueue.h"

namespace {
constexpr std::uint32_t kWorkerCount = 8;

// Lowers the dispatching flag however the typed dispatch ends, a thrown bad_alloc included.
class DispatchingFlag {
public:
    explicit DispatchingFlag(std::atomic<bool>& flag) noexcept : mFlag(flag) { mFlag = true; }
    ~DispatchingFlag() { mFlag = false; }
    DispatchingFlag(const DispatchingFlag&) = delete;
    DispatchingFlag& operator=(const DispatchingFlag&) = delete;

private:
    std::atomic<bool>& mFlag;
};
}  // namespace

EventDispatcher::ListenerEntry::ListenerEntry(const std::shared_ptr<IEventReceiver>& receiver)
    : mReceiver(receiver) {
    // An empty pointer would have no name to give; its entry is simply expired.
    if (receiver) mName = receiver->GetName();
}

bool EventDispatcher::ListenerEntry::Expired() const { return mReceiver.expired(); }

std::shared_ptr<IEventReceiver> EventDispatcher::ListenerEntry::Lock() const {
    return mReceiver.lock();
}

EventDispatcher::PoolOwner::PoolOwner(std::uint32_t threadCount)
    : mPool(new MsgQueue(threadCount)) {}

EventDispatcher::PoolOwner::~PoolOwner() { delete mPool; }

EventDispatcher::EventDispatcher() : mMsgQueue(kWorkerCount) { PV("EventDispatcher ctor", this); }

// The members then go in reverse order: the pool first, which runs every queued delivery and
// joins its workers while the registry is still intact.
EventDispatcher::~EventDispatcher() { PV("EventDispatcher dtor", this); }

void EventDispatcher::DispatchEvent(const EventVariant& event) {
    // std::visit throws std::bad_variant_access for a valueless value, before anything else.
    std::visit(
        [this](const auto& record) {
            using Record = std::decay_t<decltype(record)>;
            if constexpr (!std::is_same_v<Record, std::monostate>) DispatchToListeners(record);
        },
        event);
}

template <typename T>
void EventDispatcher::DispatchToListeners(const T& record) {
    const std::uint32_t id = GetEventTypeId<T>();
    std::shared_lock<std::shared_mutex> lock(mListenersMutex);
    const DispatchingFlag dispatching(mDispatching);
    const auto found = mListeners.find(id);
    if (found == mListeners.end()) {
        PV("can not find eventTypeId", id);
        return;
    }
    const ListenerList listeners = found->second;
    // From here on the registry is not touched: strong references, copies and queuing happen
    // without the registry lock.
    lock.unlock();
    for (const ListenerEntry& entry : listeners) {
        std::shared_ptr<IEventReceiver> receiver = entry.Lock();
        if (!receiver) continue;
        // The future is dropped at once: nobody waits for a delivery, and what OnEvent throws is
        // stored in it and lost with it. A stopping pool refuses the task and logs.
        (*mMsgQueue).EnqueMsg([receiver = std::move(receiver), record]() {
            const EventVariant event(std::in_place_type<T>, record);
            receiver->OnEvent(event);
        });
    }
}

void EventDispatcher::Clear() {
    std::unique_lock<std::shared_mutex> lock(mListenersMutex);
    mListeners.clear();
    // stdio, not <iostream>: the library adds no static initialiser of its own.
    std::fputs("All listeners cleared from EventDispatcher\n", stdout);
    std::fflush(stdout);
}

std::size_t EventDispatcher::GetTotalListenerCount() const {
    std::shared_lock<std::shared_mutex> lock(mListenersMutex);
    std::size_t total = 0;
    for (const auto& [id, list] : mListeners) total += list.size();
    return total;
}

void EventDispatcher::PrintStatus() const {
    std::shared_lock<std::shared_mutex> lock(mListenersMutex);
    std::size_t total = 0;
    for (const auto& [id, list] : mListeners) total += list.size();
    PV("Total event types : ", mListeners.size(), "Total listeners: ", total);
    for (const auto& [id, list] : mListeners) {
        PV("Event type ID: ", id, " - ", list.size(), " listeners");
    }
}

void EventDispatcher::CleanupExpiredListeners(ListenerList& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const ListenerEntry& entry) { return entry.Expired(); }),
               list.end());
}

extern "C" EventDispatcher* GetEventDispatcher() {
    return &orvel::ISingleton<EventDispatcher>::getInstance();
}
