// The messages of captured PV lines: the text after the line prefix "[...] CustomLog:21 PV() ".
#pragma once

#include <string>
#include <vector>

#include "LogCapture.h"

namespace orvel::testing {

inline std::vector<std::string> PvMessages(const LogCapture& log) {
    static const std::string kPrefixEnd = " PV() ";
    std::vector<std::string> messages;
    for (const std::string& text : log.Texts()) {
        const auto at = text.find(kPrefixEnd);
        messages.push_back(at == std::string::npos ? text : text.substr(at + kPrefixEnd.size()));
    }
    return messages;
}

}  // namespace orvel::testing
