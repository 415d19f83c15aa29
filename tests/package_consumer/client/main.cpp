// A client of the installed package: event values, identifiers, a log line, and the jsoncpp and
// tinyxml2 interfaces that come with orvel::utils.
#include <json/json.h>
#include <tinyxml2.h>

#include <cstdio>

#include "utils/CustomLog"
#include "utils/event/EventTypeId.h"
#include "utils/event/EventVariant.h"

int main() {
    const EventVariant event = MessageEvent{"hello"};
    const bool distinct = GetEventTypeId<MessageEvent>() != GetEventTypeId<DumpMSIMessageEvent>();
    PV("client", GetEventTypeId<MessageEvent>());

    Json::Value json;
    json["index"] = static_cast<Json::UInt64>(event.index());
    tinyxml2::XMLDocument xml;
    xml.InsertEndChild(xml.NewElement("client"))->ToElement()->SetAttribute("index", json["index"].asInt());

    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    std::printf("%s", printer.CStr());
    return distinct && event.index() == 1 ? 0 : 1;
}
