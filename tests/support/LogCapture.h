// Captures the lines written through the host logging stand-in, for tests that assert exact
// log output. While a LogCapture lives, the listed levels are switched on, all others off, and
// every line goes to it instead of stderr; the previous switches and sink come back afterwards.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvel_log_host.h"

namespace orvel::testing {

struct LogLine {
    std::string tag;
    cam_debug_level_t level;
    std::string format;  // the line format as the library built it
    std::string text;    // the line as printed
};

class LogCapture {
public:
    explicit LogCapture(std::initializer_list<cam_debug_level_t> enabled = {
                            CAM_DEBUG_LEVEL_0, CAM_DEBUG_LEVEL_1, CAM_DEBUG_LEVEL_3}) {
        for (int level = 0; level < CAM_DEBUG_LEVEL_COUNT; ++level) {
            const auto l = static_cast<cam_debug_level_t>(level);
            mSaved[level] = orvel_log_level_enabled(l);
            orvel_log_set_level_enabled(
                l, std::find(enabled.begin(), enabled.end(), l) != enabled.end());
        }
        orvel_log_set_sink(&LogCapture::Sink, this);
    }

    ~LogCapture() {
        orvel_log_set_sink(nullptr, nullptr);
        for (int level = 0; level < CAM_DEBUG_LEVEL_COUNT; ++level) {
            orvel_log_set_level_enabled(static_cast<cam_debug_level_t>(level), mSaved[level]);
        }
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const LogLine& line : Lines()) texts.push_back(line.text);
        return texts;
    }

    // Number of captured lines whose text contains `needle`.
    std::size_t Count(std::string_view needle) const {
        std::lock_guard<std::mutex> lock(mMutex);
        return static_cast<std::size_t>(std::count_if(
            mLines.begin(), mLines.end(),
            [&](const LogLine& line) { return line.text.find(needle) != std::string::npos; }));
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    static void Sink(void* context, const char* tag, cam_debug_level_t level, const char* format,
                     const char* text) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mLines.push_back({tag, level, format, text});
    }

    mutable std::mutex mMutex;
    std::vector<LogLine> mLines;  // guarded by mMutex
    int mSaved[CAM_DEBUG_LEVEL_COUNT] = {};
};

}  // namespace orvel::testing
