#include "perf_drop_frame_calc.h"

#include <charconv>
#include <limits>

namespace orvel::perf {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr int kMaxDetailGroups = 3;
constexpr std::uint32_t kMaxGapFrameDurationMs = 84;  // longer frames are not a preview pace
// "@[" + six numbers of at most 20 characters + five '#' + "]", with room to spare.
constexpr std::size_t kDetailGroupMax = 2 + 6 * 20 + 5 + 1;
// Index of the start of frame one frame before the first, which is never marked.
constexpr int kVirtualSof = -1;

char TypeLetter(SttType type) {
    switch (static_cast<int>(type)) {
        case STT_TYPE_O:
            return 'O';
        case STT_TYPE_C:
            return 'C';
        case STT_TYPE_V:
            return 'V';
        case STT_TYPE_Z:
            return 'Z';
        default:
            return 'N';
    }
}

// Clock readings are far from the limits of int64, but the records are plain values: take a
// result that does not fit at its limit rather than wrap.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

// Whole milliseconds from `origin` to `time`, truncated toward zero.
std::int64_t MsAfter(std::int64_t time, std::int64_t origin) {
    return SaturatingSub(time, origin) / kNsPerMs;
}

char* PutNumber(char* out, char* end, std::int64_t value) {
    return std::to_chars(out, end, value).ptr;
}

// Whether the pass-1 interval from `earlier` to `later` spans at least one and a half periods,
// that is, (later - earlier + period / 2) / period > 1. The dequeue times come from the caller,
// so the difference is taken without overflow: it is only a gap when later > earlier, and then
// the unsigned difference is exact.
bool IsPass1Gap(std::int64_t earlier, std::int64_t later, std::int64_t periodNs) {
    if (later <= earlier) return false;
    const std::uint64_t interval =
        static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
    // The period is a whole number of milliseconds, so half of it is exact.
    return interval >= static_cast<std::uint64_t>(2 * periodNs - periodNs / 2);
}

std::int32_t CountPass1Gaps(const PreviewRecords& r) {
    std::int32_t gaps = 0;
    // The period of an interval is the frame duration of the start of frame with the index of
    // its later dequeue.
    for (std::int32_t j = 1; j < r.p1DeqCount && j < r.sofCount; ++j) {
        const std::uint32_t durationMs = r.sofs[j].frameDurationMs;
        if (durationMs < 1 || durationMs > kMaxGapFrameDurationMs) continue;
        const std::int64_t earlier = r.p1DeqTimesNs[j - 1];
        const std::int64_t later = r.p1DeqTimesNs[j];
        if (earlier == 0 || later == 0) continue;
        if (IsPass1Gap(earlier, later, static_cast<std::int64_t>(durationMs) * kNsPerMs)) ++gaps;
    }
    return gaps;
}

}  // namespace

std::int32_t ComputePreviewResult(const PreviewRecords& r, SttType type, std::int32_t extra,
                                  std::string* text) {
    // Anchoring: the first framework request, the first platform request after it, and the
    // start of frame that preceded it (possibly the one before the first marked).
    if (r.tslRequestCount < 1) return -1;
    const std::int64_t t0 = r.tslRequests[0].requestTimeNs;
    if (t0 == 0) return -1;

    std::int32_t pStart = 0;
    while (pStart < r.platformRequestCount && r.platformRequests[pStart].requestTimeNs <= t0) {
        ++pStart;
    }
    if (pStart >= r.platformRequestCount) return -1;

    if (r.sofCount < 1) return -1;
    const SofRecord& first = r.sofs[0];
    if (first.sofTimeNs == 0) return -1;
    const std::int64_t virtualSofNs =
        SaturatingSub(first.sofTimeNs, static_cast<std::int64_t>(first.frameDurationMs) * kNsPerMs);

    int current;
    if (first.sofTimeNs >= t0) {
        if (virtualSofNs > t0) return -1;
        current = kVirtualSof;
    } else {
        int later = 1;
        while (later < r.sofCount && r.sofs[later].sofTimeNs <= t0) ++later;
        if (later >= r.sofCount) return -1;
        current = later - 1;
    }

    const std::int32_t gaps = CountPass1Gaps(r);

    // Dropped frames: framework request k goes with platform request pStart + k. The start of
    // frame only moves forward, so the walk passes each record once.
    std::int32_t drops = 0;
    char details[kMaxDetailGroups * kDetailGroupMax];
    char* detailsEnd = details;
    char* const detailsLimit = details + sizeof(details);
    for (std::int32_t k = 0; k < r.tslRequestCount && pStart + k < r.platformRequestCount; ++k) {
        const std::int64_t t = r.tslRequests[k].requestTimeNs;
        for (int i = current == kVirtualSof ? 0 : current;; ++i) {
            if (r.sofs[i].sofTimeNs > t) {
                current = i - 1;  // kVirtualSof when i is 0
                break;
            }
            if (i == r.sofCount - 1) {
                current = i;
                break;
            }
        }
        const std::int64_t sofNs =
            current == kVirtualSof ? virtualSofNs : r.sofs[current].sofTimeNs;
        const std::uint32_t deadlineMs =
            current == kVirtualSof ? first.deadlineMs : r.sofs[current].deadlineMs;

        const PlatformRequestRecord& request = r.platformRequests[pStart + k];
        const std::int64_t end = request.end3aTimeNs;
        // A 3A that has not ended (or an unusable start of frame) ends the walk: what follows is
        // not known yet.
        if (end == 0 || sofNs == 0 || deadlineMs == 0) break;

        const std::int32_t signedDeadlineMs = static_cast<std::int32_t>(deadlineMs);
        const std::int64_t limitNs = SaturatingAdd(sofNs, signedDeadlineMs * kNsPerMs);
        if (end <= limitNs) continue;

        if (drops < kMaxDetailGroups) {
            char* out = detailsEnd;
            *out++ = '@';
            *out++ = '[';
            out = PutNumber(out, detailsLimit, k);
            *out++ = '#';
            out = PutNumber(out, detailsLimit, MsAfter(t, sofNs));
            *out++ = '#';
            out = PutNumber(out, detailsLimit, MsAfter(request.requestTimeNs, sofNs));
            *out++ = '#';
            out = PutNumber(out, detailsLimit, MsAfter(request.begin3aTimeNs, sofNs));
            *out++ = '#';
            out = PutNumber(out, detailsLimit, MsAfter(end, sofNs));
            *out++ = '#';
            out = PutNumber(out, detailsLimit, signedDeadlineMs);
            *out++ = ']';
            detailsEnd = out;
        }
        ++drops;
    }

    char head[2 + 3 * 12];
    char* out = head;
    *out++ = TypeLetter(type);
    *out++ = '@';
    out = PutNumber(out, head + sizeof(head), gaps);
    *out++ = '@';
    out = PutNumber(out, head + sizeof(head), drops);
    *out++ = '@';
    out = PutNumber(out, head + sizeof(head), extra);

    text->reserve(static_cast<std::size_t>(out - head) +
                  static_cast<std::size_t>(detailsEnd - details));
    text->assign(head, out);
    text->append(details, detailsEnd);
    return drops;
}

}  // namespace orvel::perf
