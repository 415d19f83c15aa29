// The text of an error number for log lines, safe on any thread: strerror may return a buffer
// shared between threads. Internal: never installed.
#pragma once

#include <cstddef>
#include <cstring>

namespace orvel::perf {

// Room for the longest message of the C library.
inline constexpr std::size_t kErrorTextSize = 128;

namespace error_text_detail {
// strerror_r comes in two forms: the GNU one returns the text, the POSIX one fills the buffer.
inline const char* Text(const char* text, const char*) noexcept {
    return text;
}
inline const char* Text(int result, const char* buffer) noexcept {
    return result == 0 ? buffer : "Unknown error";
}
}  // namespace error_text_detail

// The text of `error`, possibly written into `buffer` (kErrorTextSize bytes).
inline const char* ErrorText(int error, char (&buffer)[kErrorTextSize]) noexcept {
    return error_text_detail::Text(strerror_r(error, buffer, sizeof(buffer)), buffer);
}

}  // namespace orvel::perf
