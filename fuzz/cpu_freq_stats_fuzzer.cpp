// Fuzzes the time_in_state parser with arbitrary bytes. Beyond the sanitizers' checks it traps
// when the pairs depend on how the text was split into reads, or when the pairs, written back in
// the kernel's format, do not read back as themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/perf/cpu_freq_stats_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orvel::perf::CpuFreqSnapshot whole = orvel::perf::ParseCpuFreqStats(text);

    // Split at a point the input chooses, as a file read in several chunks is.
    const std::size_t split = size == 0 ? 0 : data[size - 1] % (size + 1);
    orvel::perf::CpuFreqSnapshot pieces;
    orvel::perf::CpuFreqStatsParser parser(pieces);
    parser.Feed(text.data(), split);
    parser.Feed(text.data() + split, size - split);
    parser.Finish();
    if (pieces != whole) __builtin_trap();

    std::string written;
    for (const auto& [frequency, time] : whole) {
        written += std::to_string(frequency) + ' ' + std::to_string(time) + '\n';
    }
    if (orvel::perf::ParseCpuFreqStats(written) != whole) __builtin_trap();
    return 0;
}
