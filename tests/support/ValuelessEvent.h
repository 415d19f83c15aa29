// An EventVariant that holds no alternative at all, as left behind when putting a record into it
// fails part-way.
#pragma once

#include <stdexcept>

#include "utils/event/EventVariant.h"

namespace orvel::testing {

inline EventVariant MakeValuelessEvent() {
    struct FailingText {
        operator MessageEvent() const { throw std::runtime_error("text copy failed"); }
    };
    EventVariant event(MessageEvent{"before"});
    try {
        event.emplace<MessageEvent>(FailingText{});
    } catch (const std::runtime_error&) {
    }
    if (!event.valueless_by_exception()) throw std::logic_error("the value did not become valueless");
    return event;
}

}  // namespace orvel::testing
