// The process's only instances of the type-identifier templates for the three event records
// (client modules see them as `extern template`).
#include "utils/event/EventTypeId.h"

template void EventTypeTag<MessageEvent>();
template void EventTypeTag<AWBMessageEvent>();
template void EventTypeTag<DumpMSIMessageEvent>();
template std::uint32_t GetEventTypeId<MessageEvent>();
template std::uint32_t GetEventTypeId<AWBMessageEvent>();
template std::uint32_t GetEventTypeId<DumpMSIMessageEvent>();
