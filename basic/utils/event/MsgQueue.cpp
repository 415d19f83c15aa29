#include "utils/event/MsgQueue.h"

namespace {
std::uint32_t HardwareThreads() { return std::thread::hardware_concurrency(); }
void NoHook(std::uint32_t) {}
}  // namespace

MsgQueue::Platform MsgQueue::DefaultPlatform() noexcept { return {&HardwareThreads, &NoHook}; }

MsgQueue::MsgQueue(std::uint32_t threadCount, Platform platform) {
    if (threadCount == 0) threadCount = platform.hardwareThreads();
    if (threadCount == 0) threadCount = 1;  // a pool without workers would never run a task
    mWorkers.reserve(threadCount);
    try {
        for (std::uint32_t i = 0; i < threadCount; ++i) {
            platform.beforeWorkerStart(i);
            mWorkers.emplace_back(&MsgQueue::WorkerThread, this);
        }
    } catch (...) {
        // The destructor will not run: never leave started workers running on a dead object.
        StopAndJoin();
        throw;
    }
}

MsgQueue::~MsgQueue() { StopAndJoin(); }

void MsgQueue::StopAndJoin() noexcept {
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStop = true;
    }
    mCondition.notify_all();
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread& worker : mWorkers) {
        if (!worker.joinable()) continue;
        if (worker.get_id() == self) {
            worker.detach();  // a thread cannot join itself
        } else {
            worker.join();
        }
    }
    // A producer whose task was accepted before the stop may still be about to wake a worker;
    // the condition variable must outlive that call.
    while (mPendingWakes.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

bool MsgQueue::TryPush(std::shared_ptr<TaskBase> task) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mStop) {
            PV("error, call while MsgQueue is stopped");
            return false;
        }
        mTasks.emplace_back(std::move(task));
        // A worker that is not waiting looks at the queue before it waits again, and a woken one
        // takes a task when it gets the mutex, so the (costly) wake-up call is made only while
        // there are more queued tasks than woken workers and someone is left to wake.
        wake = mWaitingWorkers > mWakesInFlight && mTasks.size() > mWakesInFlight;
        if (wake) {
            ++mWakesInFlight;
            mPendingWakes.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (wake) {
        mCondition.notify_one();
        mPendingWakes.fetch_sub(1, std::memory_order_release);
    }
    return true;
}

void MsgQueue::WorkerThread() {
    QueuedTask task;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mQueueMutex);
            while (!mStop && mTasks.empty()) {
                ++mWaitingWorkers;
                mCondition.wait(lock);
                --mWaitingWorkers;
                // Each wake-up call wakes one distinct waiter; a spurious wake-up only makes the
                // count low, which costs a needless call later, never a missed one.
                if (mWakesInFlight > 0) --mWakesInFlight;
            }
            if (mStop && mTasks.empty()) return;
            task = std::move(mTasks.front());
            mTasks.pop_front();
            mActiveTasks.fetch_add(1);
        }
        task();
        mActiveTasks.fetch_sub(1);
        mIdleCondition.notify_all();
        task.Reset();  // releases what the task captured, here and without a lock
    }
}
