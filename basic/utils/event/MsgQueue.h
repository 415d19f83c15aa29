// MsgQueue: a fixed pool of worker threads that starts queued tasks in queuing order. Internal to
// liborvel_utils (hidden, never exported); its one instance is the dispatcher's.
//
// Thread safety: EnqueMsg may be called from any thread, also from inside a running task. The
// destructor runs once, normally on the thread that runs the process's exit handlers.
// Ownership: a queued task owns everything its callable captured; that is released on the worker
// right after the task has run, or on the caller when a stopping pool refuses the task.
// Callbacks: tasks run on the workers with no lock of the pool held. Whatever a task throws is
// stored in its future (and lost when nobody holds it); a worker never stops because of it.
// Lifetime: stopping (the destructor) refuses new tasks with a log line, runs every task queued
// before the stop, then joins the workers. Destroyed from one of its own workers (a task that
// ends the process), it joins the others and lets the calling worker's handle go; that worker
// must not return into the pool. The destructor also waits for a producer still making the
// wake-up call for a task accepted before the stop.
// Cost: per task, one block holding the packaged task with its shared ownership, plus the
// packaged task's own state; the queue entry is that shared pointer, moved in place. Only the
// queue operation runs under the mutex, and a worker is woken only when there are more queued
// tasks than workers already woken and one is waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/CustomLog"

class ORVEL_HIDDEN MsgQueue {
public:
    // How the pool asks the platform; tests replace these to reach the rare cases.
    struct Platform {
        std::uint32_t (*hardwareThreads)();
        // Runs before worker `index` is started; throws as a failed thread start would.
        void (*beforeWorkerStart)(std::uint32_t index);
    };
    static Platform DefaultPlatform() noexcept;

    // Starts `threadCount` workers; 0 means one per hardware thread (one if the platform reports
    // none). If a worker cannot be started, those already started are stopped and joined and the
    // error (std::system_error) propagates.
    explicit MsgQueue(std::uint32_t threadCount, Platform platform = DefaultPlatform());
    ~MsgQueue();

    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;

    // Queues f(args...) and returns the future of its result; never runs it on this thread and
    // never waits. A stopping pool logs "error, call while MsgQueue is stopped" and returns an
    // empty future (valid() is false); the task never runs. Memory exhaustion propagates and
    // leaves the queue unchanged.
    template <typename F, typename... Args>
    std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> EnqueMsg(
        F&& f, Args&&... args);

    std::size_t WorkerCount() const noexcept { return mWorkers.size(); }

private:
    // A packaged task and its shared ownership live in one block (make_shared); the packaged task
    // allocates its own result state, which also holds the bound call. Nothing else is allocated
    // per task.
    struct TaskBase {
        virtual ~TaskBase() = default;
        virtual void Run() = 0;
    };
    template <typename R>
    struct PackagedTask final : TaskBase {
        template <typename Call>
        explicit PackagedTask(Call&& call) : task(std::forward<Call>(call)) {}
        void Run() override { task(); }
        std::packaged_task<R()> task;
    };
    // The queue entry: one shared reference to a packaged task, which it runs. Moving it costs two
    // pointer copies and no allocation.
    class QueuedTask {
    public:
        QueuedTask() = default;
        explicit QueuedTask(std::shared_ptr<TaskBase> task) noexcept : mTask(std::move(task)) {}
        void operator()() const { mTask->Run(); }
        void Reset() noexcept { mTask.reset(); }

    private:
        std::shared_ptr<TaskBase> mTask;
    };

    void WorkerThread();
    // Appends `task`, or logs the refusal and returns false once the pool is stopping. A refused
    // task is released after the queue mutex, on the caller's thread.
    bool TryPush(std::shared_ptr<TaskBase> task);
    void StopAndJoin() noexcept;

    std::vector<std::thread> mWorkers;     // set in the constructor
    std::deque<QueuedTask> mTasks;         // guarded by mQueueMutex
    std::mutex mQueueMutex;
    std::condition_variable mCondition;    // idle workers wait here
    std::condition_variable mIdleCondition;  // notified after every finished task
    std::atomic<bool> mStop{false};        // written under mQueueMutex; read under it to decide
    std::atomic<std::int32_t> mActiveTasks{0};  // raised under mQueueMutex, lowered after the run
    std::uint32_t mWaitingWorkers = 0;     // guarded by mQueueMutex: workers in mCondition.wait
    std::uint32_t mWakesInFlight = 0;      // guarded by mQueueMutex: woken, not yet running
    std::atomic<std::uint32_t> mPendingWakes{0};  // wake-up calls decided but not yet made
};

template <typename F, typename... Args>
std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> MsgQueue::EnqueMsg(
    F&& f, Args&&... args) {
    using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
    // Bound call: the callable and its arguments are moved or copied in; nothing refers back to
    // the caller's objects.
    auto bound = [fn = std::forward<F>(f),
                  bound = std::make_tuple(std::forward<Args>(args)...)]() mutable -> Result {
        return std::apply(fn, std::move(bound));
    };
    auto task = std::make_shared<PackagedTask<Result>>(std::move(bound));
    std::future<Result> future = task->task.get_future();
    if (!TryPush(std::move(task))) return {};
    return future;
}
