// EventDispatcher: the process's one event hub. It keeps, per event type identifier, the list of
// receivers registered for that type, and delivers every event to each live receiver of its type
// on its pool of 8 worker threads, without making the sender wait.
//
// Thread safety: every operation may be called from any thread at any time, also from a
// receiver's OnEvent. Dispatches, counts and status prints share the registry lock and run in
// parallel; registration and Clear take it exclusively. A count is a snapshot.
// Ownership: the registry holds receivers weakly and never keeps one alive. Each delivery holds
// a strong reference and its own copy of the event until OnEvent returns; a receiver whose owners
// let go meanwhile is destroyed on the worker.
// Callbacks: OnEvent runs on a worker with no library lock held; what it throws is dropped.
// GetName runs on the registering thread, before the registry lock is taken.
// Lifetime: reached through GetEventDispatcher() (its constructor is internal to the library),
// created on the first call, destroyed by the process's exit handlers. Destruction runs every
// delivery still queued; events dispatched during that drain are refused with a log line. It must
// not be used after its destruction has finished.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../Export.h"
#include "EventTypeId.h"
#include "EventVariant.h"
#include "IEventDispatcher.h"
#include "IEventReceiver.h"
#include "ISingleton.h"

class MsgQueue;  // the worker pool, internal to liborvel_utils

class ORVEL_EXPORT EventDispatcher : public IEventDispatcher,
                                     public orvel::ISingleton<EventDispatcher> {
public:
    // One registration of one receiver: a weak reference and the name the receiver gave.
    class ORVEL_EXPORT ListenerEntry {
    public:
        // Takes a weak reference, then asks the receiver's name once. An empty pointer makes an
        // entry without a receiver (already expired) and an empty name. No lock is taken.
        explicit ListenerEntry(const std::shared_ptr<IEventReceiver>& receiver);

        // True when there is no receiver or it has no strong owner left.
        bool Expired() const;
        // A new strong reference, or an empty pointer when the receiver is gone.
        std::shared_ptr<IEventReceiver> Lock() const;

        // Whether this entry was made for `receiver` (by ownership; takes no strong reference,
        // so it never destroys a receiver).
        bool RefersTo(const std::shared_ptr<IEventReceiver>& receiver) const noexcept {
            return !mReceiver.owner_before(receiver) && !receiver.owner_before(mReceiver);
        }
        const std::string& Name() const noexcept { return mName; }

    private:
        std::weak_ptr<IEventReceiver> mReceiver;
        std::string mName;
    };
    using ListenerList = std::vector<ListenerEntry>;

    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Delivers a copy of `event` to every live receiver registered for its type and returns
    // without waiting. An empty value does nothing; a type nobody registered logs
    // "can not find eventTypeId". A valueless value throws std::bad_variant_access before any
    // lock is taken or anything is queued.
    void DispatchEvent(const EventVariant& event) override;
    // Empties the registry and writes "All listeners cleared from EventDispatcher" to standard
    // output. Deliveries already queued still run.
    void Clear() override;
    std::size_t GetTotalListenerCount() const override;
    // Logs the number of types and entries, then one line per type, under one shared lock.
    void PrintStatus() const;
    // Removes the expired entries of `list`, keeping the order of the others. Takes no lock: the
    // caller holds the registry lock exclusively when `list` belongs to the registry.
    static void CleanupExpiredListeners(ListenerList& list);

    // Registers `receiver` for events of record type T (one more delivery per event for each
    // registration). Fetches the name before taking the registry lock exclusively and cleans the
    // list's expired entries on the way. Returns false, and registers nothing, for an empty
    // pointer.
    template <typename T>
    bool AddListener(const std::shared_ptr<IEventReceiver>& receiver) {
        if (!receiver) return false;
        ListenerEntry entry(receiver);
        std::unique_lock<std::shared_mutex> lock(mListenersMutex);
        ListenerList& list = mListeners[GetEventTypeId<T>()];
        CleanupExpiredListeners(list);
        list.push_back(std::move(entry));
        return true;
    }

    // Removes every registration of `receiver` for T, and the list's expired entries. Returns
    // the number of registrations of `receiver` removed (0 for an empty pointer). Deliveries
    // already queued still run.
    template <typename T>
    std::size_t RemoveListener(const std::shared_ptr<IEventReceiver>& receiver) {
        if (!receiver) return 0;
        std::unique_lock<std::shared_mutex> lock(mListenersMutex);
        const auto found = mListeners.find(GetEventTypeId<T>());
        if (found == mListeners.end()) return 0;
        ListenerList& list = found->second;
        CleanupExpiredListeners(list);
        const std::size_t live = list.size();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const ListenerEntry& e) { return e.RefersTo(receiver); }),
                   list.end());
        return live - list.size();
    }

private:
    friend class orvel::ISingleton<EventDispatcher>;

    // Owns the pool. Unlike std::unique_ptr (which may clear itself before deleting), it keeps
    // pointing at the pool while the pool drains at destruction, so a delivery that dispatches
    // during the drain reaches the stopping pool and is refused there.
    class ORVEL_HIDDEN PoolOwner {
    public:
        explicit PoolOwner(std::uint32_t threadCount);
        ~PoolOwner();
        PoolOwner(const PoolOwner&) = delete;
        PoolOwner& operator=(const PoolOwner&) = delete;
        MsgQueue& operator*() const noexcept { return *mPool; }

    private:
        MsgQueue* const mPool;
    };

    EventDispatcher();
    ~EventDispatcher() override;

    template <typename T>
    ORVEL_HIDDEN void DispatchToListeners(const T& record);

    mutable std::shared_mutex mListenersMutex;
    std::unordered_map<std::uint32_t, ListenerList> mListeners;  // guarded by mListenersMutex
    std::atomic<bool> mDispatching{false};  // raised while a typed dispatch runs; a flag, no count
    PoolOwner mMsgQueue;                    // 8 workers; destroyed first
};

// The process's dispatcher, created on the first call.
extern "C" ORVEL_EXPORT EventDispatcher* GetEventDispatcher();
