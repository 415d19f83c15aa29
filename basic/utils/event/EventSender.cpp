#include "utils/event/EventSender.h"

#include <memory>

extern "C" void send_message(const EventVariant* event) {
    if (event == nullptr) return;  // a C caller cannot be told; nothing is made or logged
    // Object and ownership count in one allocation. If SendEvent throws, the sender is still
    // destroyed here, with its log line, before the error reaches the caller.
    const std::shared_ptr<IEventSender> sender = std::make_shared<EventSender>("temp_sender");
    sender->SendEvent(*event);
}
