// The result of a preview statistics window, computed from its frame records alone: pass-1 gaps,
// dropped frames (3A ends later than the deadline of the request's start of frame) and the
// result text. A pure function, so that tests can drive it with small synthetic timelines.
// Internal: hidden, never exported.
//
// Thread safety: reads only what it is given; the caller keeps the records still (the tracker
// holds its lock).
#pragma once

#include <cstdint>
#include <string>

#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::perf {

// The records of one window, in the order marked. Each count is the number of entries in use.
struct PreviewRecords {
    const TslRequestRecord* tslRequests;
    std::int32_t tslRequestCount;
    const PlatformRequestRecord* platformRequests;
    std::int32_t platformRequestCount;
    const SofRecord* sofs;
    std::int32_t sofCount;
    const std::int64_t* p1DeqTimesNs;
    std::int32_t p1DeqCount;
};

// Computes the result text of a window of `type` with the owner's value `extra`:
//   <letter>@<pass-1 gaps>@<dropped frames>@<extra>[@[k#tsl#plt#3a begin#3a end#deadline]]...
// with at most three detail groups (times in whole milliseconds after the request's start of
// frame). Returns the dropped-frame count and sets *text, or returns -1 and leaves *text alone
// when the records cannot be anchored (no usable first framework request, start of frame or
// later platform request).
//
// Allocates only for *text. Arithmetic on the caller's dequeue times and on the clock's readings
// cannot overflow: differences that do not fit are taken at their limit.
std::int32_t ComputePreviewResult(const PreviewRecords& records, SttType type, std::int32_t extra,
                                  std::string* text);

}  // namespace orvel::perf
