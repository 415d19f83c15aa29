// Receivers for event-bus tests: one that records what it gets and lets a test wait for a number
// of deliveries, one whose deliveries wait at a gate, one that throws. Waits use a condition
// variable with a generous timeout that only guards against a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "utils/event/IEventReceiver.h"

namespace orvel::testing {

inline constexpr std::chrono::seconds kHangGuard{60};

// Counts to a number that other threads wait for.
class Tally {
public:
    void Add(int n = 1) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCount += n;
        }
        mChanged.notify_all();
    }
    int Get() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    // True once the count reached `target`; false only if the hang guard ran out.
    bool WaitFor(int target) const {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, kHangGuard, [&] { return mCount >= target; });
    }

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    int mCount = 0;  // guarded by mMutex
};

// A one-shot gate that deliveries wait at until the test opens it.
class Gate {
public:
    Gate() : mOpened(mOpen.get_future().share()) {}
    void Open() { mOpen.set_value(); }
    bool Wait() const { return mOpened.wait_for(kHangGuard) == std::future_status::ready; }

private:
    std::promise<void> mOpen;
    std::shared_future<void> mOpened;
};

// Records every event it gets, with the thread it ran on; optional hook before recording.
class RecordingReceiver : public IEventReceiver {
public:
    explicit RecordingReceiver(std::string name = "recorder",
                               std::function<void(const EventVariant&)> hook = {})
        : mName(std::move(name)), mHook(std::move(hook)) {}

    void OnEvent(const EventVariant& event) override {
        started.Add();
        if (mHook) mHook(event);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEvents.push_back(event);
            mThreads.push_back(std::this_thread::get_id());
        }
        delivered.Add();
    }
    std::string GetName() const override { return mName; }

    std::vector<EventVariant> Events() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

    Tally started;    // OnEvent entered
    Tally delivered;  // OnEvent recorded the event

private:
    const std::string mName;
    const std::function<void(const EventVariant&)> mHook;
    mutable std::mutex mMutex;
    std::vector<EventVariant> mEvents;        // guarded by mMutex
    std::vector<std::thread::id> mThreads;    // guarded by mMutex
};

// Throws from every delivery, after counting it.
class ThrowingReceiver : public IEventReceiver {
public:
    void OnEvent(const EventVariant&) override {
        calls.Add();
        throw std::runtime_error("receiver failed");
    }
    std::string GetName() const override { return "thrower"; }

    Tally calls;
};

}  // namespace orvel::testing
