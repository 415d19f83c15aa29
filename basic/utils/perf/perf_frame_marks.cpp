// Frame marks of the preview pipeline and the identifier maps that tie 3A and framework
// identifiers to platform frame identifiers.
//
// A mark costs one atomic load while no window is open. While one is open it takes the tracker
// lock, reads the clock once under it and stores into the fixed record arrays: nothing is
// allocated (only the identifier maps allocate, once per new key). A mark that passed the load
// just before the window closed may still land after the result was computed; it cannot change
// the stored result and is cleared when the next window opens.
#include "utils/perf/perf_smoothness_tracker.h"

namespace {
constexpr std::int32_t kRefused = -1;
constexpr std::int32_t kNotMapped = -1;
}  // namespace

std::int32_t PerfSmoothnessTracker::markSofTimestamp(std::int32_t cameraId,
                                                     std::uint32_t deadlineMs,
                                                     std::uint32_t frameDurationMs) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSofCount >= kSofCapacity || cameraId != mCameraId) return kRefused;
    mSofs[mSofCount] = SofRecord{getCurrentTimestampNs(), deadlineMs, frameDurationMs};
    ++mSofCount;
    return 0;
}

std::int32_t PerfSmoothnessTracker::markTslRequestTimestamp(std::int32_t tslId) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTslRequestCount >= kTslRequestCapacity) return kRefused;
    mTslRequests[mTslRequestCount] = TslRequestRecord{tslId, getCurrentTimestampNs()};
    ++mTslRequestCount;
    return 0;
}

std::int32_t PerfSmoothnessTracker::markPlatformRequestTimestamp(std::int32_t cameraId,
                                                                 std::int32_t requestTag,
                                                                 std::int32_t pltFrameId) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlatformRequestCount >= kPlatformRequestCapacity) return kRefused;
    // The latest platform request decides which camera the other marks must come from.
    mCameraId = cameraId;
    mPlatformRequests[mPlatformRequestCount] = PlatformRequestRecord{
        cameraId, requestTag, pltFrameId, /*id3a=*/0, getCurrentTimestampNs(), 0, 0};
    ++mPlatformRequestCount;
    return 0;
}

std::int32_t PerfSmoothnessTracker::mark3aBeginTimestamp(std::int32_t cameraId,
                                                         std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlatformRequestCount >= kPlatformRequestCapacity || cameraId != mCameraId) {
        return kRefused;
    }
    // An unmapped 3A identifier gives -1, which is compared like any frame identifier.
    const std::int32_t pltFrameId = findPltFrameIdBy3aId(cameraId, id3a);
    for (std::int32_t i = mPlatformRequestCount - 1; i >= 0; --i) {
        PlatformRequestRecord& request = mPlatformRequests[i];
        if (request.pltFrameId != pltFrameId) continue;
        request.id3a = id3a;
        request.begin3aTimeNs = getCurrentTimestampNs();
        break;
    }
    return 0;  // matched or not
}

std::int32_t PerfSmoothnessTracker::mark3aEndTimestamp(std::int32_t cameraId, std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlatformRequestCount >= kPlatformRequestCapacity || cameraId != mCameraId) {
        return kRefused;
    }
    for (std::int32_t i = mPlatformRequestCount - 1; i >= 0; --i) {
        PlatformRequestRecord& request = mPlatformRequests[i];
        if (request.id3a != id3a || request.begin3aTimeNs == 0) continue;
        request.end3aTimeNs = getCurrentTimestampNs();
        return 0;
    }
    return kRefused;
}

std::int32_t PerfSmoothnessTracker::markP1DeqTimestamp(std::int32_t cameraId, std::int32_t,
                                                       std::int32_t, std::int64_t timestampNs) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mP1DeqCount >= kP1DeqCapacity || cameraId != mCameraId) return kRefused;
    mP1DeqTimesNs[mP1DeqCount] = timestampNs;
    ++mP1DeqCount;
    return 0;
}

std::int32_t PerfSmoothnessTracker::map3aAndPlatformId(std::int32_t cameraId,
                                                       std::int32_t pltFrameId,
                                                       std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlatformRequestCount >= kPlatformRequestCapacity || cameraId != mCameraId) {
        return kRefused;
    }
    // A failed insertion throws with the lock released; every lookup answers as before.
    m3aToPltIdMap[cameraId].insert_or_assign(id3a, pltFrameId);
    return 0;
}

std::int32_t PerfSmoothnessTracker::mapTslAndPlatformId(std::int32_t tslId,
                                                        std::int32_t pltFrameId) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    mTslToPltIdMap.insert_or_assign(tslId, pltFrameId);
    return 0;
}

// Takes no lock: mark3aBeginTimestamp calls it with the lock held, and a direct caller must keep
// other threads from changing the maps meanwhile.
std::int32_t PerfSmoothnessTracker::findPltFrameIdBy3aId(std::int32_t cameraId,
                                                         std::int32_t id3a) {
    const auto camera = m3aToPltIdMap.find(cameraId);
    if (camera == m3aToPltIdMap.end()) return kNotMapped;
    const auto frame = camera->second.find(id3a);
    return frame == camera->second.end() ? kNotMapped : frame->second;
}

std::int32_t PerfSmoothnessTracker::findPltFrameIdByTslId(std::int32_t tslId) {
    std::lock_guard<std::mutex> lock(mMutex);
    const auto frame = mTslToPltIdMap.find(tslId);
    return frame == mTslToPltIdMap.end() ? kNotMapped : frame->second;
}
