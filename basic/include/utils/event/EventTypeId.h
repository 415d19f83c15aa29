// Event type identifiers: an unsigned 32-bit number per event record type, the key under which
// the dispatcher keeps the receivers of that type.
//
// GetEventTypeId<T>() is the address of EventTypeTag<T>, an empty function used only for its
// address, converted to 32 bits. The identifiers meet three guarantees:
//
// - One value per process. Both templates are exported from liborvel_utils with default
//   visibility and weak binding, and liborvel_utils holds the only instances for the three
//   record types: the `extern template` declarations below keep client modules from making
//   copies of their own, so every module asks the same definition.
// - Distinct per type, also when a linker folds identical code (gold or lld with --icf=all).
//   Each tag's body names an object of its own type (EventTypeAnchor<T>), so the three bodies
//   differ in their relocations and are never merged, although none of them does anything.
// - Stable: an address never moves while the process runs. Identifiers differ from run to run,
//   so they are never stored or sent out of the process.
//
// On 32-bit targets the identifier is the tag's address itself. On 64-bit hosts it is the low
// 32 bits of the address. These are still distinct: the three tags lie in the one text segment
// of liborvel_utils, which is far smaller than 4 GiB, so two of them never differ by a multiple
// of 2^32.
//
// Thread safety: pure; no lock, no allocation, safe at any time, including static
// initialisation and exit.
#pragma once

#include <cstdint>

#include "../Export.h"
#include "EventRecords.h"

namespace orvel::event_detail {
// One writable byte per record type. Writable data is never folded, so neither are the tags
// that name it. Hidden: each module may keep its own; only the tags' addresses matter.
template <typename T>
struct ORVEL_HIDDEN EventTypeAnchor {
    static char value;
};
template <typename T>
char EventTypeAnchor<T>::value;
}  // namespace orvel::event_detail

template <typename T>
ORVEL_EXPORT void EventTypeTag() {
    // Names the per-type anchor without touching it: no effect, but a body of its own.
    __asm__ volatile("" : : "r"(&orvel::event_detail::EventTypeAnchor<T>::value));
}

template <typename T>
ORVEL_EXPORT std::uint32_t GetEventTypeId() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&EventTypeTag<T>));
}

// Instantiated in liborvel_utils only (see above).
extern template void EventTypeTag<MessageEvent>();
extern template void EventTypeTag<AWBMessageEvent>();
extern template void EventTypeTag<DumpMSIMessageEvent>();
extern template std::uint32_t GetEventTypeId<MessageEvent>();
extern template std::uint32_t GetEventTypeId<AWBMessageEvent>();
extern template std::uint32_t GetEventTypeId<DumpMSIMessageEvent>();
