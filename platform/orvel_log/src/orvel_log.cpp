// Host stand-in for the device's camera logging library.
//
// It keeps the switch layout the device library has (bit 7 of byte 6 + 24 * level), names files
// by the last component of their path, and writes each line to stderr in one write, or to the
// sink a test installed.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "orvel_log.h"
#include "orvel_log_host.h"

#define ORVEL_LOG_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t kTableSize = CAM_DEBUG_LEVEL_COUNT * CAM_LOG_ENTRY_SIZE;

unsigned char* switchByte(cam_debug_level_t level) {
    return &g_logInfoLv[CAM_LOG_SWITCH_OFFSET + CAM_LOG_ENTRY_SIZE * static_cast<unsigned>(level)];
}

bool validLevel(cam_debug_level_t level) {
    return static_cast<unsigned>(level) < CAM_DEBUG_LEVEL_COUNT;
}

std::atomic<unsigned long> gFilenameLookups{0};
std::atomic<unsigned long> gPrintCalls{0};

// Guards the sink pair. Held while a line is handed over, so a sink is never called after
// orvel_log_set_sink has replaced it.
std::mutex gSinkMutex;
orvel_log_sink_fn gSink = nullptr;  // guarded by gSinkMutex
void* gSinkContext = nullptr;       // guarded by gSinkMutex

void writeToStderr(const char* tag, cam_debug_level_t level, const char* text) {
    std::string line = std::string(tag ? tag : "") + " " + std::to_string(level) + ": " + text;
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // One fwrite per line, so lines from several threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// Levels 0 and 1 (notices and failures) are on by default, traces off, as on a user build.
// One 24-byte entry per level, its switch in byte 6. Constant-initialised, so the table is
// valid before any code of the process runs.
#define ORVEL_LOG_ENTRY(on) 0, 0, 0, 0, 0, 0, (on), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
extern "C" {
__attribute__((visibility("default"))) unsigned char g_logInfoLv[kTableSize] = {
    ORVEL_LOG_ENTRY(CAM_LOG_SWITCH_BIT),  // level 0
    ORVEL_LOG_ENTRY(CAM_LOG_SWITCH_BIT),  // level 1
    ORVEL_LOG_ENTRY(0),                   // level 2
    ORVEL_LOG_ENTRY(0),                   // level 3
    ORVEL_LOG_ENTRY(0),                   // level 4
};
}
#undef ORVEL_LOG_ENTRY
static_assert(sizeof g_logInfoLv == kTableSize, "one entry per level");

ORVEL_LOG_API const char* get_filename_log_control(const char* path) {
    gFilenameLookups.fetch_add(1, std::memory_order_relaxed);
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

ORVEL_LOG_API int log_dbg_print(const char* tag, cam_debug_level_t level, const char* format, ...) {
    gPrintCalls.fetch_add(1, std::memory_order_relaxed);
    if (format == nullptr) return -1;

    char small[1024];
    std::vector<char> large;
    const char* text = small;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    if (length < 0) return -1;

    std::lock_guard<std::mutex> lock(gSinkMutex);
    if (gSink != nullptr) {
        gSink(gSinkContext, tag, level, format, text);
    } else {
        writeToStderr(tag, level, text);
    }
    return length;
}

ORVEL_LOG_API void orvel_log_set_level_enabled(cam_debug_level_t level, int enabled) {
    if (!validLevel(level)) return;
    // Atomic read-modify-write: readers load the byte without a lock at any time.
    if (enabled) {
        __atomic_fetch_or(switchByte(level), CAM_LOG_SWITCH_BIT, __ATOMIC_RELAXED);
    } else {
        __atomic_fetch_and(switchByte(level), static_cast<unsigned char>(~CAM_LOG_SWITCH_BIT),
                           __ATOMIC_RELAXED);
    }
}

ORVEL_LOG_API int orvel_log_level_enabled(cam_debug_level_t level) {
    if (!validLevel(level)) return 0;
    return (__atomic_load_n(switchByte(level), __ATOMIC_RELAXED) & CAM_LOG_SWITCH_BIT) != 0;
}

ORVEL_LOG_API void orvel_log_set_sink(orvel_log_sink_fn sink, void* context) {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = sink;
    gSinkContext = context;
}

ORVEL_LOG_API unsigned long orvel_log_filename_lookups(void) {
    return gFilenameLookups.load(std::memory_order_relaxed);
}

ORVEL_LOG_API unsigned long orvel_log_print_calls(void) {
    return gPrintCalls.load(std::memory_order_relaxed);
}
