// Preview statistics windows: opening, closing with the dropped-frame and pass-1 gap result, and
// reading the result back. Every operation holds the tracker lock from start to end.
#include <algorithm>
#include <iterator>

#include "perf_clock.h"
#include "perf_drop_frame_calc.h"
#include "perf_window_timeout.h"
#include "tracker_log.h"
#include "utils/perf/perf_smoothness_tracker.h"

void PerfSmoothnessTracker::previewSttBegin(SttType type, std::int64_t id, std::int32_t extra) {
    std::lock_guard<std::mutex> lock(mMutex);
    const std::int64_t now = orvel::perf::MonotonicNowNs();
    if (mSttRunning.load() && now - mSttBeginTimeNs.load() <= orvel::perf::kStatsTimeoutNs) {
        // The one line written under the tracker lock: the open window goes on untouched.
        TRACKER_LOG(CAM_DEBUG_LEVEL_0, 76, "previewSttBegin",
                    "last smoothness calc ing. skip id=%lld", static_cast<long long>(id));
        return;
    }

    // An open window older than the timeout is abandoned without a result. Marks test the flag
    // before they lock; one that was waiting for the lock lands in the arrays cleared below.
    mSttRunning.store(true);
    mSttBeginTimeNs.store(now);
    mSttType = type;
    mSttId = id;
    mSttExtra = extra;

    mP1DeqCount = 0;
    mTslRequestCount = 0;
    mPlatformRequestCount = 0;
    mSofCount = 0;
    std::fill(std::begin(mP1DeqTimesNs), std::end(mP1DeqTimesNs), 0);
    std::fill(std::begin(mTslRequests), std::end(mTslRequests), TslRequestRecord{});
    std::fill(std::begin(mPlatformRequests), std::end(mPlatformRequests), PlatformRequestRecord{});
    std::fill(std::begin(mSofs), std::end(mSofs), SofRecord{});

    for (auto& cameraMap : m3aToPltIdMap) cameraMap.second.clear();
    m3aToPltIdMap.clear();
    mTslToPltIdMap.clear();
    mSttResults.clear();
}

void PerfSmoothnessTracker::previewSttEnd(SttType type, std::int64_t id) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (id != mSttId) return;
    // Cleared before the result is computed; closing again recomputes from the same records.
    mSttRunning.store(false);
    (void)recordDropFrame(type, id);
}

std::int32_t PerfSmoothnessTracker::recordDropFrame(SttType type, std::int64_t id) {
    const orvel::perf::PreviewRecords records{
        mTslRequests, mTslRequestCount, mPlatformRequests, mPlatformRequestCount,
        mSofs,        mSofCount,        mP1DeqTimesNs,     mP1DeqCount,
    };
    std::string text;
    const std::int32_t drops = orvel::perf::ComputePreviewResult(records, type, mSttExtra, &text);
    if (drops >= 0) mSttResults.insert_or_assign(id, std::move(text));
    return drops;
}

std::string PerfSmoothnessTracker::getPreviewSttInfo(std::int64_t id) {
    std::lock_guard<std::mutex> lock(mMutex);
    const auto result = mSttResults.find(id);
    if (result != mSttResults.end()) return result->second;
    return mSttType == STT_TYPE_C ? std::string("C") : std::string();
}
