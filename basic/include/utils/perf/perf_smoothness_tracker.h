// PerfSmoothnessTracker: the process-wide preview smoothness tracker.
//
// While a statistics window is open, the stages of the camera preview pipeline mark starts of
// frame, framework and platform requests, 3A begin and end and pass-1 dequeues from their own
// threads. When the owner closes the window, the tracker counts late 3A ends (dropped frames) and
// long pass-1 gaps and keeps a short result text, read back with getPreviewSttInfo. Separately,
// the owner measures a stretch with schBigdataLoadBegin / schBigdataLoadEnd: CPU frequency
// residency from the cpufreq statistics and scheduler load from the coprocessor control node,
// read back with getCpuSttInfo and getBigdataResult.
//
// Thread safety:
// - Marks, mappings and the window operations may be called from any number of threads at
//   once; they serialise on the tracker lock (mMutex). A mark made while no window is open is
//   refused after one atomic load, without the lock.
// - findPltFrameIdBy3aId takes no lock: call it only while no other thread changes the maps
//   (a window opening, map3aAndPlatformId). findPltFrameIdByTslId takes the lock.
// - The CPU frequency and scheduler load operations take no lock and touch only their own
//   fields: the owner makes them one at a time. They may overlap with windows and marks.
// - No operation holds the tracker lock while it logs, except the one refusal line of
//   previewSttBegin, and none calls out to client code.
//
// Lifetime: the instance is created on the first getInstance call and never destroyed. The
// control node, once opened, stays open (close-on-exec) until the process ends.
//
// Times are signed 64-bit nanoseconds of CLOCK_MONOTONIC; a time of 0 means "not marked".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../Export.h"

// Type of a statistics window. Only the letter of its result text and the default result of
// type 1 depend on it; any other value is accepted and reported as "N".
enum SttType : int {
    STT_TYPE_O = 0,
    STT_TYPE_C = 1,
    STT_TYPE_V = 2,
    STT_TYPE_Z = 3,
    STT_TYPE_NONE = 4,
};

// One request seen at the camera framework layer.
struct ORVEL_EXPORT TslRequestRecord {
    std::int32_t tslId;
    std::int64_t requestTimeNs;
};

// One request seen at the platform layer, with the times of its 3A processing.
struct ORVEL_EXPORT PlatformRequestRecord {
    std::int32_t cameraId;
    std::int32_t requestTag;  // stored, not interpreted
    std::int32_t pltFrameId;
    std::int32_t id3a;        // set when 3A begins
    std::int64_t requestTimeNs;
    std::int64_t begin3aTimeNs;
    std::int64_t end3aTimeNs;
};

// One start of frame from the sensor.
struct ORVEL_EXPORT SofRecord {
    std::int64_t sofTimeNs;
    std::uint32_t deadlineMs;       // 3A of a request served by this frame must end by then
    std::uint32_t frameDurationMs;
};

// Argument record of the control node's call (request 0x400C7605 on 32-bit targets).
struct ORVEL_EXPORT kro_proc_data {
    std::uint32_t attr_cmd;  // 0 at the beginning of a stretch, 1 at its end
    std::uint32_t size;      // size of the block at data: 48
    void* data;              // the scheduler load block
};

// The 48-byte scheduler load block exchanged with the control node (little-endian).
struct ORVEL_EXPORT SchBigdataBlock {
    std::uint32_t requestWord;        // set to 1 by the tracker before each exchange
    std::uint8_t kernelHead[12];      // filled by the kernel, not interpreted
    std::uint64_t loadNumerator;      // scheduler load ratio, filled by the kernel
    std::uint64_t loadDenominator;
    std::uint8_t kernelTail[16];      // filled by the kernel, not interpreted
};

static_assert(sizeof(SchBigdataBlock) == 48, "the block the kernel side shares");
static_assert(offsetof(SchBigdataBlock, requestWord) == 0);
static_assert(offsetof(SchBigdataBlock, loadNumerator) == 16);
static_assert(offsetof(SchBigdataBlock, loadDenominator) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(kro_proc_data) == 12, "the record the kernel side reads on 32-bit targets");
#endif

class ORVEL_EXPORT PerfSmoothnessTracker {
public:
    // Residency snapshot: (frequency in kHz, time at it) per line of a time_in_state file.
    using CpuFreqSnapshot = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    static constexpr int kTslRequestCapacity = 90;
    static constexpr int kPlatformRequestCapacity = 90;
    static constexpr int kSofCapacity = 100;
    static constexpr int kP1DeqCapacity = 90;
    static constexpr int kCpuCount = 8;

    // The process's tracker, created on the first call; never null, never destroyed.
    static PerfSmoothnessTracker* getInstance();

    // CLOCK_MONOTONIC in nanoseconds; a failing clock reads as 0.
    static std::int64_t getCurrentTimestampNs();

    // A tracker with every field at its starting value. The process uses getInstance(); a
    // separate instance is independent of it.
    PerfSmoothnessTracker();
    ~PerfSmoothnessTracker();
    PerfSmoothnessTracker(const PerfSmoothnessTracker&) = delete;
    PerfSmoothnessTracker& operator=(const PerfSmoothnessTracker&) = delete;

    // True when more than 15 s have passed since the current window opened (since 0 before
    // any window); does not look at whether a window is open.
    bool isStatsTimeout();

    // Statistics windows. Each holds the tracker lock for its whole run.
    //
    // previewSttBegin opens window `id` unless one opened at most 15 s ago is still open: then it
    // writes one level-0 line ("last smoothness calc ing. skip id=...") and changes nothing. An
    // older open window is abandoned without a result. Opening empties every record array, both
    // identifier maps and the stored result.
    void previewSttBegin(SttType type, std::int64_t id, std::int32_t extra);
    // Closes the window if `id` is the current one and stores its result under `id`; any other
    // `id` is ignored. Closing again recomputes the result from the same records. The result is
    //   <O|C|V|Z|N>@<pass-1 gaps>@<dropped frames>@<extra>[@[k#tsl#plt#3a begin#3a end#deadline]]
    // with at most three detail groups (whole milliseconds after the request's start of frame);
    // no result is stored when the records cannot be anchored (for example no framework
    // request, or no start of frame around the first one).
    void previewSttEnd(SttType type, std::int64_t id);
    // The stored result of `id`; otherwise "C" when the last window opened was of type 1, and an
    // empty text for any other type.
    std::string getPreviewSttInfo(std::int64_t id);

    // Frame marks and identifier mappings: 0 when recorded, -1 when refused (window closed,
    // array full, or another camera than that of the latest platform request). A mark reads the
    // clock once, under the lock; if the clock fails the record holds time 0, "not marked", which
    // the result treats as missing. The 3A marks and map3aAndPlatformId are refused once 90
    // platform requests are recorded. Only the two mappings allocate (once per new key).
    std::int32_t markSofTimestamp(std::int32_t cameraId, std::uint32_t deadlineMs,
                                  std::uint32_t frameDurationMs);
    std::int32_t markTslRequestTimestamp(std::int32_t tslId);
    std::int32_t markPlatformRequestTimestamp(std::int32_t cameraId, std::int32_t requestTag,
                                              std::int32_t pltFrameId);
    std::int32_t mark3aBeginTimestamp(std::int32_t cameraId, std::int32_t id3a);
    std::int32_t mark3aEndTimestamp(std::int32_t cameraId, std::int32_t id3a);
    std::int32_t markP1DeqTimestamp(std::int32_t cameraId, std::int32_t unused1,
                                    std::int32_t unused2, std::int64_t timestampNs);
    std::int32_t map3aAndPlatformId(std::int32_t cameraId, std::int32_t pltFrameId,
                                    std::int32_t id3a);
    std::int32_t mapTslAndPlatformId(std::int32_t tslId, std::int32_t pltFrameId);

    // Lookups: the mapped platform frame identifier, or -1. findPltFrameIdBy3aId takes no lock
    // and must not race with changes of the maps; findPltFrameIdByTslId takes the lock.
    std::int32_t findPltFrameIdBy3aId(std::int32_t cameraId, std::int32_t id3a);
    std::int32_t findPltFrameIdByTslId(std::int32_t tslId);

    // CPU frequency residency. No lock; no tracker state; any thread.
    // readCpuFreqStats: the pairs of a time_in_state file up to its first malformed line (a
    // number past 64 bits is malformed); empty, with one log line, when it cannot be opened.
    // calcAvgFreqKhz: the residency-weighted mean frequency between two readings, or -1 when
    // begin is empty, the frequency tables differ or no time passed.
    CpuFreqSnapshot readCpuFreqStats(const char* path);
    std::int64_t calcAvgFreqKhz(const CpuFreqSnapshot& begin, const CpuFreqSnapshot& end);

    // Scheduler load over the control node. No lock; the owner calls these one at a time.
    // Begin returns -1 when the node cannot be opened, end -1 when it is not open; otherwise 1,
    // even when the control call fails (logged). getCpuSttInfo: the load ratio "%.3f" (0.000
    // for a zero denominator), then "#<average kHz>" for each CPU whose average differs from
    // the previous CPU's.
    std::int32_t schBigdataLoadBegin();
    std::int32_t schBigdataLoadEnd();
    std::int32_t writeKroBuffered(unsigned long request, const kro_proc_data& record);
    SchBigdataBlock getBigdataResult() const;
    std::string getCpuSttInfo() const;

    // The instance, published with release and read with acquire.
    static std::atomic<PerfSmoothnessTracker*> s_instance;

private:
    // Computes and stores the result of the window `id` from the records as they stand;
    // returns the dropped-frame count, or -1 when no result can be computed.
    // requires mMutex
    std::int32_t recordDropFrame(SttType type, std::int64_t id);

    // Lock and window state
    std::mutex mMutex;                           // the tracker lock
    SttType mSttType;                            // guarded by mMutex
    std::int32_t mCameraId;                      // guarded by mMutex
    std::atomic<bool> mSttRunning;               // atomic: read without the lock by the marks
    std::atomic<std::int64_t> mSttBeginTimeNs;   // atomic: read without the lock by isStatsTimeout

    // Frame records, guarded by mMutex
    TslRequestRecord mTslRequests[kTslRequestCapacity];
    PlatformRequestRecord mPlatformRequests[kPlatformRequestCapacity];
    SofRecord mSofs[kSofCapacity];
    std::int32_t mTslRequestCount;
    std::int32_t mPlatformRequestCount;
    std::int32_t mSofCount;
    std::int64_t mP1DeqTimesNs[kP1DeqCapacity];
    std::int32_t mP1DeqCount;

    // Identifier maps, guarded by mMutex (findPltFrameIdBy3aId reads without it)
    std::unordered_map<int, std::unordered_map<int, int>> m3aToPltIdMap;  // camera -> 3A -> frame
    std::unordered_map<int, int> mTslToPltIdMap;                          // request -> frame

    // Window identity and results, guarded by mMutex
    std::int64_t mSttId;
    std::int32_t mSttExtra;
    std::unordered_map<std::int64_t, std::string> mSttResults;

    // Scheduler load: touched only by the owner's calls, no lock
    std::int32_t mKroFd;
    SchBigdataBlock mBigdataResult;

    // CPU frequency residency: touched only by the owner's calls, no lock
    CpuFreqSnapshot mCpuFreqStatsBegin[kCpuCount];
    std::int64_t mAvgFreqKhz[kCpuCount];
};
