// EventVariant: the value that carries one event, or none, through the bus.
//
// Index 0 is the empty state (a default-constructed value); 1 to 3 are the records. The order is
// part of the interface shared with every client module. A value can also be valueless, when
// putting a new record into it failed part-way; the dispatcher rejects such a value.
//
// The bus takes event values by constant reference and copies them where an event must outlive
// a call: a receiver always gets its own copy.
#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>

#include "EventRecords.h"

using EventVariant = std::variant<std::monostate, MessageEvent, AWBMessageEvent, DumpMSIMessageEvent>;

// Index of each alternative, as senders and receivers test it.
inline constexpr std::size_t kEventIndexEmpty = 0;
inline constexpr std::size_t kEventIndexMessage = 1;
inline constexpr std::size_t kEventIndexAWB = 2;
inline constexpr std::size_t kEventIndexDumpMSI = 3;

static_assert(std::variant_size_v<EventVariant> == 4, "empty state and three records");
static_assert(std::is_same_v<std::variant_alternative_t<kEventIndexEmpty, EventVariant>, std::monostate>);
static_assert(std::is_same_v<std::variant_alternative_t<kEventIndexMessage, EventVariant>, MessageEvent>);
static_assert(std::is_same_v<std::variant_alternative_t<kEventIndexAWB, EventVariant>, AWBMessageEvent>);
static_assert(std::is_same_v<std::variant_alternative_t<kEventIndexDumpMSI, EventVariant>, DumpMSIMessageEvent>);
static_assert(alignof(EventVariant) == 8, "storage aligned for the 64-bit fields of the records");
