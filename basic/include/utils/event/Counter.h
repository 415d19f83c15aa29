// Counter<T>: counts the live objects of T in one process-wide count, Counter<T>::cnt, and logs
// each construction and destruction with the count.
//
// The count and the tables of virtual operations of Counter<EventSender> are exported by
// liborvel_utils with weak binding, so every module of the process counts into the same object.
//
// Thread safety: objects may be made and destroyed on any thread. The count is changed with
// relaxed atomic operations and read again separately for the log line, so a printed value may
// already include other threads' changes: a statistic, never a means of synchronisation.
#pragma once

#include <atomic>
#include <cstdint>

#include "../CustomLog"
#include "../Export.h"

template <typename T>
class ORVEL_EXPORT Counter {
public:
    Counter() {
        cnt.fetch_add(1, std::memory_order_relaxed);
        PV("ctor at", this, ",current count =", cnt.load(std::memory_order_relaxed));
    }
    // A copy is one more live object: it counts and logs like any construction.
    Counter(const Counter&) : Counter() {}
    Counter& operator=(const Counter&) = default;

    virtual ~Counter() {
        cnt.fetch_sub(1, std::memory_order_relaxed);
        PV("dctor at", this, ",current count =", cnt.load(std::memory_order_relaxed));
    }

    static std::atomic<std::int32_t> cnt;  // live objects of T; 0 at load
};

template <typename T>
std::atomic<std::int32_t> Counter<T>::cnt{0};
