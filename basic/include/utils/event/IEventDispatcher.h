// IEventDispatcher: the operations a sender and a client call on the process's dispatcher, in
// the order of its table of virtual operations (shared with every client module; do not change).
// EventDispatcher is its only implementation.
#pragma once

#include <cstddef>

#include "../Export.h"
#include "EventVariant.h"

class ORVEL_EXPORT IEventDispatcher {
protected:
    // Declared first: the destructor holds the first slot. Clients never destroy the dispatcher.
    virtual ~IEventDispatcher() = default;

public:
    // Delivers `event` to every live receiver of its type, asynchronously.
    virtual void DispatchEvent(const EventVariant& event) = 0;
    // Empties the registry.
    virtual void Clear() = 0;
    // Number of registry entries, expired ones included.
    virtual std::size_t GetTotalListenerCount() const = 0;
};
