// A module loaded into the test process next to liborvel_utils, as a camera module would be.
// It answers with what it sees through its own code.
#include <cstdint>

#include "utils/event/EventTypeId.h"

extern "C" __attribute__((visibility("default"))) void ProbeEventTypeIds(std::uint32_t out[3]) {
    out[0] = GetEventTypeId<MessageEvent>();
    out[1] = GetEventTypeId<AWBMessageEvent>();
    out[2] = GetEventTypeId<DumpMSIMessageEvent>();
}
