// IEventReceiver: what a client implements to receive events.
//
// Ownership: receivers are owned by their clients through shared pointers. The dispatcher holds
// them weakly, so releasing a receiver stops its deliveries; a delivery in progress holds its own
// strong reference until OnEvent returns, and a receiver whose owners are gone by then is
// destroyed on the worker thread.
//
// Callbacks: OnEvent runs on a worker thread of the dispatcher, with no library lock held, once
// per dispatched event of a registered type and per registration. Calls are not serialised: one
// receiver may be in OnEvent on two workers at once, and deliveries may complete in any order.
// Whatever OnEvent throws is dropped. The argument is a copy made for that call (index 1 to 3,
// never 0) and is destroyed when OnEvent returns; keep a copy to use it later.
//
// GetName is called once per registration, on the registering thread; the name is kept.
//
// The order of the virtual operations is shared with every client module and must not change.
#pragma once

#include <string>

#include "EventVariant.h"

class IEventReceiver {
public:
    virtual ~IEventReceiver() = default;
    virtual void OnEvent(const EventVariant& event) = 0;
    virtual std::string GetName() const = 0;
};
