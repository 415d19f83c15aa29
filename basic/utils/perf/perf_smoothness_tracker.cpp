// The tracker object: its single instance, starting values, clock and window timeout.
#include "utils/perf/perf_smoothness_tracker.h"

#include "perf_clock.h"
#include "perf_window_timeout.h"

std::atomic<PerfSmoothnessTracker*> PerfSmoothnessTracker::s_instance{nullptr};

PerfSmoothnessTracker* PerfSmoothnessTracker::getInstance() {
    PerfSmoothnessTracker* instance = s_instance.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;

    static std::mutex creationMutex;  // distinct from mMutex; only ever held here
    std::lock_guard<std::mutex> lock(creationMutex);
    instance = s_instance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        // Never deleted: pipeline threads may still mark while the process exits.
        instance = new PerfSmoothnessTracker();
        s_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

std::int64_t PerfSmoothnessTracker::getCurrentTimestampNs() {
    return orvel::perf::MonotonicNowNs();
}

PerfSmoothnessTracker::PerfSmoothnessTracker()
    : mSttType(STT_TYPE_NONE),
      mCameraId(-1),
      mSttRunning(false),
      mSttBeginTimeNs(0),
      mTslRequests{},
      mPlatformRequests{},
      mSofs{},
      mTslRequestCount(0),
      mPlatformRequestCount(0),
      mSofCount(0),
      mP1DeqTimesNs{},
      mP1DeqCount(0),
      mSttId(0),
      mSttExtra(-2),
      mKroFd(-1),
      mBigdataResult{} {
    m3aToPltIdMap.max_load_factor(1.0f);
    mTslToPltIdMap.max_load_factor(1.0f);
    mSttResults.max_load_factor(1.0f);
    for (std::int64_t& average : mAvgFreqKhz) average = -1;
}

// Members go in reverse order of declaration. The control node is deliberately left open.
PerfSmoothnessTracker::~PerfSmoothnessTracker() = default;

bool PerfSmoothnessTracker::isStatsTimeout() {
    const std::int64_t now = orvel::perf::MonotonicNowNs();
    return now - mSttBeginTimeNs.load() > orvel::perf::kStatsTimeoutNs;
}
