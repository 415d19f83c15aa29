// Parser of the text of a cpufreq time_in_state file: one "<frequency> <time>" line per
// frequency, both unsigned decimal. Internal: never installed; the fuzzer and the tests drive it
// directly.
//
// A line is: optional blanks, the frequency, one or more blanks, the time, optional blanks
// (space, tab, CR, VT, FF), then a newline or the end of the text. The first line that is not of
// that shape ends the reading: an empty line, a sign, a third field, any other character, or a
// number past 2^64 - 1 (kept as a wrong value it would corrupt the average silently). The pairs
// before it stay. A last line without a newline counts.
//
// Thread safety: a parser is used by one thread at a time; distinct parsers share nothing.
// Memory: the parser holds only the line being read, so a long file costs no more than its pairs,
// and the caller can stop feeding as soon as Feed returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::perf {

using CpuFreqSnapshot = PerfSmoothnessTracker::CpuFreqSnapshot;

class CpuFreqStatsParser {
public:
    // Appends the pairs it reads to `snapshot`, which must outlive the parser.
    explicit CpuFreqStatsParser(CpuFreqSnapshot& snapshot) noexcept : mSnapshot(snapshot) {}

    // Reads the next `size` bytes of the text; the text may be split anywhere. Returns false once
    // the reading has ended, after which further bytes are ignored.
    bool Feed(const char* data, std::size_t size);

    // The end of the text: completes a last line that has no newline.
    void Finish();

private:
    enum class State { kLineStart, kFrequency, kSeparator, kTime, kTrailing, kStopped };

    // Adds one decimal digit to `value`; false when the number no longer fits in 64 bits.
    static bool AddDigit(std::uint64_t& value, char digit) noexcept;
    void EndLine();

    CpuFreqSnapshot& mSnapshot;
    State mState = State::kLineStart;
    std::uint64_t mFrequency = 0;
    std::uint64_t mTime = 0;
};

// The pairs of a whole text.
CpuFreqSnapshot ParseCpuFreqStats(std::string_view text);

}  // namespace orvel::perf
