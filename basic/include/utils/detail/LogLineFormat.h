// Composition of the line format that every log statement of liborvel_utils hands to
// log_dbg_print. Header-only because PV, a template that clients may instantiate in their own
// modules, uses it; nothing here is exported.
//
// A line format is the prefix "[%s] %s:%d %s() %s", filled with a fixed first field, the file's
// log name, the source line, the function name and the statement's own format, which is copied
// unchanged so that log_dbg_print applies its conversions to the statement's arguments.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>

#include "orvel_log.h"

namespace orvel::log_detail {

// Tag of every line of the library.
inline constexpr char kLogTag[] = "ORVEL";

// Size of the buffer that holds a line format, terminating zero included.
inline constexpr std::size_t kLineFormatSize = 1024;

// Text between the brackets. The field carries no information of ours; it prints as the
// device's formatter printed a missing text, so existing log readers see unchanged lines.
inline constexpr char kFirstField[] = "(null)";

// Whether lines of `level` are switched on: bit 7 of the level's switch byte, read afresh and
// without a lock (a relaxed atomic byte load, as cheap as a plain one).
inline bool LevelEnabled(cam_debug_level_t level) noexcept {
    const unsigned char* byte =
        &g_logInfoLv[CAM_LOG_SWITCH_OFFSET + CAM_LOG_ENTRY_SIZE * static_cast<unsigned>(level)];
    return (__atomic_load_n(byte, __ATOMIC_RELAXED) & CAM_LOG_SWITCH_BIT) != 0;
}

// Appends to a fixed buffer and never writes past it. Once something does not fit whole, it and
// everything after it is dropped, so a cut line is still a well-formed printf format.
class LineFormatWriter {
public:
    LineFormatWriter(char* buffer, std::size_t size) noexcept
        : mBuffer(buffer), mCapacity(size - 1) {}

    // Text that printf must print as it stands: every '%' is doubled.
    void AppendText(const char* text) noexcept {
        for (; text != nullptr && *text != '\0'; ++text) {
            if (*text == '%') {
                Append("%%", 2);
            } else {
                Append(text, 1);
            }
        }
    }

    // A printf format, copied unchanged; a conversion that does not fit whole is left out.
    void AppendFormat(const char* format) noexcept {
        while (format != nullptr && *format != '\0') {
            const std::size_t length = *format == '%' ? ConversionLength(format) : 1;
            if (length == 0) {  // a lone '%' at the end of the format: not a conversion
                mFull = true;
                return;
            }
            Append(format, length);
            format += length;
        }
    }

    void AppendNumber(int value) noexcept {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        Append(digits, static_cast<std::size_t>(result.ptr - digits));
    }

    void Append(const char* text, std::size_t length) noexcept {
        if (mFull || length > mCapacity - mLength) {
            mFull = true;
            return;
        }
        std::memcpy(mBuffer + mLength, text, length);
        mLength += length;
    }

private:
    // Length of the conversion that starts at `format` ('%'), or 0 if the format ends inside it.
    static std::size_t ConversionLength(const char* format) noexcept {
        std::size_t i = 1;
        while (format[i] != '\0' && std::strchr("-+ #0'123456789$*.hlLqjztI", format[i])) ++i;
        return format[i] == '\0' ? 0 : i + 1;
    }

    char* mBuffer;
    std::size_t mCapacity;
    std::size_t mLength = 0;
    bool mFull = false;
};

// Zeroes `buffer` and writes into it the line format of a statement at `line` of the file
// `path` inside `function`, ending with `format`. A file or function name holding '%' is
// printed as it stands, never read as a conversion; a line format longer than the buffer is cut.
inline void ComposeLineFormat(char (&buffer)[kLineFormatSize], const char* path, int line,
                              const char* function, const char* format) noexcept {
    std::memset(buffer, 0, sizeof buffer);
    LineFormatWriter writer(buffer, sizeof buffer);
    writer.Append("[", 1);
    writer.AppendText(kFirstField);
    writer.Append("] ", 2);
    writer.AppendText(get_filename_log_control(path));
    writer.Append(":", 1);
    writer.AppendNumber(line);
    writer.Append(" ", 1);
    writer.AppendText(function);
    writer.Append("() ", 3);
    writer.AppendFormat(format);
}

}  // namespace orvel::log_detail
