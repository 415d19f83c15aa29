// IEventSender: what a module publishes events through. The order of the virtual operations is
// shared with every client module and must not change.
#pragma once

#include <string>

#include "../Export.h"
#include "EventVariant.h"

class ORVEL_EXPORT IEventSender {
public:
    virtual ~IEventSender() = default;
    // Hands `event` to the bus; the bus copies what it keeps.
    virtual void SendEvent(const EventVariant& event) = 0;
    virtual std::string GetName() const = 0;
};
