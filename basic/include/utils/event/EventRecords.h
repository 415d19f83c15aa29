// The three event records the bus carries. The bus copies them whole and never reads a field;
// their meaning belongs to the modules that send and receive them. Their layouts are shared with
// every client module and must not change. They have default visibility so that template
// instances over them (the type identifiers) can be exported.
#pragma once

#include <cstdint>
#include <string>

#include "../Export.h"

// A text message. The only record that owns memory: a copy duplicates the text.
struct ORVEL_EXPORT MessageEvent {
    std::string message;
};

// An auto-white-balance result: plain data, copied as 24 bytes.
struct ORVEL_EXPORT AWBMessageEvent {
    std::int64_t timestampNs;     // monotonic time of the statistics the result came from
    std::int32_t cameraId;
    std::uint32_t colorTemperatureK;
    std::uint16_t gainR;          // white-balance gains, fixed point with 1.0 = 1024
    std::uint16_t gainG;
    std::uint16_t gainB;
    std::uint16_t flags;
};

// A request to dump metering statistics: one 64-bit value, copied as 8 bytes.
struct ORVEL_EXPORT DumpMSIMessageEvent {
    std::uint64_t value;
};

static_assert(sizeof(AWBMessageEvent) == 24 && alignof(AWBMessageEvent) == 8,
              "AWBMessageEvent is 24 bytes aligned to 8 in every module");
static_assert(sizeof(DumpMSIMessageEvent) == 8 && alignof(DumpMSIMessageEvent) == 8,
              "DumpMSIMessageEvent is 8 bytes aligned to 8 in every module");
