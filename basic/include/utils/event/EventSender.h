// EventSender: a named sender that hands every event to the process's dispatcher, and counts
// itself in Counter<EventSender>::cnt (logging "ctor at" and "dctor at" with the count).
// send_message() publishes one event through a temporary sender named "temp_sender".
//
// Clients compile the operations from this header; liborvel_utils exports the tables of virtual
// operations of EventSender, IEventSender and Counter<EventSender>, and the count, with weak
// binding, so every module binds to one of each.
//
// Thread safety: SendEvent takes no lock of its own; any number of threads may send through one
// sender at once. Senders may be made and destroyed on any thread.
// Ownership: a sender never keeps the event; receivers get copies made by the dispatcher.
#pragma once

#include <string>

#include "../Export.h"
#include "Counter.h"
#include "EventDispatcher.h"
#include "EventVariant.h"
#include "IEventSender.h"

class ORVEL_EXPORT EventSender : public IEventSender, public Counter<EventSender> {
public:
    // Counts up and logs first, then copies the name.
    explicit EventSender(const std::string& name) : mName(name) {}
    ~EventSender() override = default;

    // Dispatches `event` through the dispatcher's table of virtual operations and returns
    // without waiting for delivery. A valueless event throws std::bad_variant_access.
    void SendEvent(const EventVariant& event) override {
        GetEventDispatcher()->DispatchEvent(event);
    }
    std::string GetName() const override { return mName; }

private:
    std::string mName;
};

// Publishes *event through a temporary sender named "temp_sender", which is destroyed before
// the call returns (also when the dispatcher throws). A null `event` does nothing: no sender,
// no log line.
extern "C" ORVEL_EXPORT void send_message(const EventVariant* event);
