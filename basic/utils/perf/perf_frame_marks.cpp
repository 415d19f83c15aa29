// Frame marks of the preview pipeline and the identifier maps that tie 3A and framework
// identifiers to platform frame identifiers.
//
// A mark costs one atomic load while no window is open: each exported mark is that test alone,
// and its work under the lock is an out-of-line lambda (it keeps the class's member access but
// adds no symbol), so a refused mark sets up no stack frame. While a window is open the mark
// takes the tracker lock, reads the clock once under it and stores into the fixed record
// arrays: nothing is allocated (only the identifier maps allocate, once per new key).
//
// A mark that passed the load just before the window closed may still land after the result
// was computed; it cannot change the stored result and is cleared when the next window opens.
#include "perf_clock.h"
#include "utils/perf/perf_smoothness_tracker.h"

#define ORVEL_OUT_OF_LINE __attribute__((noinline))

namespace {
constexpr std::int32_t kRefused = -1;
constexpr std::int32_t kNotMapped = -1;

// The 3A marks and the 3A mapping are accepted only while the platform request array has room
// and only for the camera of the latest platform request.
bool Accepts3aWork(std::int32_t platformRequestCount, std::int32_t cameraId,
                   std::int32_t currentCameraId) {
    return platformRequestCount < PerfSmoothnessTracker::kPlatformRequestCapacity &&
           cameraId == currentCameraId;
}
}  // namespace

std::int32_t PerfSmoothnessTracker::markSofTimestamp(std::int32_t cameraId,
                                                     std::uint32_t deadlineMs,
                                                     std::uint32_t frameDurationMs) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t cameraId,
                               std::uint32_t deadlineMs,
                               std::uint32_t frameDurationMs) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (t.mSofCount >= kSofCapacity || cameraId != t.mCameraId) return kRefused;
        t.mSofs[t.mSofCount] =
            SofRecord{orvel::perf::MonotonicNowNs(), deadlineMs, frameDurationMs};
        ++t.mSofCount;
        return 0;
    };
    return locked(*this, cameraId, deadlineMs, frameDurationMs);
}

std::int32_t PerfSmoothnessTracker::markTslRequestTimestamp(std::int32_t tslId) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t tslId) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (t.mTslRequestCount >= kTslRequestCapacity) return kRefused;
        t.mTslRequests[t.mTslRequestCount] = TslRequestRecord{tslId, orvel::perf::MonotonicNowNs()};
        ++t.mTslRequestCount;
        return 0;
    };
    return locked(*this, tslId);
}

std::int32_t PerfSmoothnessTracker::markPlatformRequestTimestamp(std::int32_t cameraId,
                                                                 std::int32_t requestTag,
                                                                 std::int32_t pltFrameId) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t cameraId,
                               std::int32_t requestTag, std::int32_t pltFrameId) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (t.mPlatformRequestCount >= kPlatformRequestCapacity) return kRefused;
        // The latest platform request decides which camera the other marks must come from.
        t.mCameraId = cameraId;
        t.mPlatformRequests[t.mPlatformRequestCount] = PlatformRequestRecord{
            cameraId, requestTag, pltFrameId, /*id3a=*/0, orvel::perf::MonotonicNowNs(), 0, 0};
        ++t.mPlatformRequestCount;
        return 0;
    };
    return locked(*this, cameraId, requestTag, pltFrameId);
}

std::int32_t PerfSmoothnessTracker::mark3aBeginTimestamp(std::int32_t cameraId, std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t cameraId,
                               std::int32_t id3a) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (!Accepts3aWork(t.mPlatformRequestCount, cameraId, t.mCameraId)) return kRefused;
        // An unmapped 3A identifier gives -1, which is compared like any frame identifier.
        const std::int32_t pltFrameId = t.findPltFrameIdBy3aId(cameraId, id3a);
        for (std::int32_t i = t.mPlatformRequestCount - 1; i >= 0; --i) {
            PlatformRequestRecord& request = t.mPlatformRequests[i];
            if (request.pltFrameId != pltFrameId) continue;
            request.id3a = id3a;
            request.begin3aTimeNs = orvel::perf::MonotonicNowNs();
            break;
        }
        return 0;  // matched or not
    };
    return locked(*this, cameraId, id3a);
}

std::int32_t PerfSmoothnessTracker::mark3aEndTimestamp(std::int32_t cameraId, std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t cameraId,
                               std::int32_t id3a) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (!Accepts3aWork(t.mPlatformRequestCount, cameraId, t.mCameraId)) return kRefused;
        for (std::int32_t i = t.mPlatformRequestCount - 1; i >= 0; --i) {
            PlatformRequestRecord& request = t.mPlatformRequests[i];
            if (request.id3a != id3a || request.begin3aTimeNs == 0) continue;
            request.end3aTimeNs = orvel::perf::MonotonicNowNs();
            return 0;
        }
        return kRefused;
    };
    return locked(*this, cameraId, id3a);
}

std::int32_t PerfSmoothnessTracker::markP1DeqTimestamp(std::int32_t cameraId, std::int32_t,
                                                       std::int32_t, std::int64_t timestampNs) {
    if (!mSttRunning.load()) return kRefused;
    constexpr auto locked = [](PerfSmoothnessTracker& t, std::int32_t cameraId,
                               std::int64_t timestampNs) ORVEL_OUT_OF_LINE {
        std::lock_guard<std::mutex> lock(t.mMutex);
        if (t.mP1DeqCount >= kP1DeqCapacity || cameraId != t.mCameraId) return kRefused;
        t.mP1DeqTimesNs[t.mP1DeqCount] = timestampNs;
        ++t.mP1DeqCount;
        return 0;
    };
    return locked(*this, cameraId, timestampNs);
}

std::int32_t PerfSmoothnessTracker::map3aAndPlatformId(std::int32_t cameraId,
                                                       std::int32_t pltFrameId, std::int32_t id3a) {
    if (!mSttRunning.load()) return kRefused;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!Accepts3aWork(mPlatformRequestCount, cameraId, mCameraId)) return kRefused;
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
std::int32_t PerfSmoothnessTracker::findPltFrameIdBy3aId(std::int32_t cameraId, std::int32_t id3a) {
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
