// Event values and their type identifiers, and the library's log line format.
#include <cinttypes>
#include <cstdio>

#include "DemoSections.h"
#include "utils/CustomLog"
#include "utils/event/EventTypeId.h"
#include "utils/event/EventVariant.h"

namespace {

const char* IndexName(std::size_t index) {
    switch (index) {
        case kEventIndexEmpty: return "empty";
        case kEventIndexMessage: return "MessageEvent";
        case kEventIndexAWB: return "AWBMessageEvent";
        case kEventIndexDumpMSI: return "DumpMSIMessageEvent";
        default: return "?";
    }
}

void Run(const demo::Options&) {
    // The empty braces select the variant's first alternative, so the loop starts with index 0.
    const EventVariant events[] = {
        EventVariant{},
        MessageEvent{"preview started"},
        AWBMessageEvent{123456789, 0, 5200, 1900, 1024, 1650, 0},
        DumpMSIMessageEvent{0x3},
    };
    for (const EventVariant& event : events) {
        std::printf("event value at index %zu holds %s\n", event.index(), IndexName(event.index()));
    }

    std::printf("\ntype identifiers (one per record type, the same in every module):\n");
    std::printf("  MessageEvent        %" PRIu32 "\n", GetEventTypeId<MessageEvent>());
    std::printf("  AWBMessageEvent     %" PRIu32 "\n", GetEventTypeId<AWBMessageEvent>());
    std::printf("  DumpMSIMessageEvent %" PRIu32 "\n", GetEventTypeId<DumpMSIMessageEvent>());

    std::printf("\nPV writes its values separated by spaces, at level 3 (on stderr):\n");
    // PV writes to stderr, so the heading must leave stdout's buffer first.
    std::fflush(stdout);
    // Level 3 is off by default in the host log library; these lines appear because main switches
    // every level on before it runs a section.
    PV("can not find eventTypeId", GetEventTypeId<MessageEvent>());
    // Mixes text with positive and negative numbers. The log call takes a printf format, so if
    // this text were used as the format itself, its "% o" would be read as an octal conversion.
    PV("100% of", 3, "values,", -1, "included");
}

const demo::DemoSection kSection(10, "Event values and log lines", Run);

}  // namespace
