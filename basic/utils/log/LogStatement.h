// Printf-style log statements of the library's own sources (not installed).
//
// ORVEL_LOG_STATEMENT(level, path, line, function, format, args...) writes one line whose
// prefix names `path` (the source path as the log should show it), `line` and `function`, then
// `format` filled with `args`. The switch of `level` is tested first: when it is clear the
// statement costs one byte read and evaluates none of its arguments. The format is checked
// against the arguments at compile time.
//
// A statement that reports a failed system call must capture errno right after the call, before
// the statement: the logging library may change errno while the line is composed.
#pragma once

#include "orvel_log.h"
#include "utils/detail/LogLineFormat.h"

namespace orvel::log_detail {
// Never called; lets the compiler check a statement's format against its arguments.
[[gnu::format(printf, 1, 2)]] inline void CheckFormat(const char*, ...) noexcept {}
}  // namespace orvel::log_detail

#define ORVEL_LOG_STATEMENT(level, path, line, function, format, ...)                           \
    do {                                                                                         \
        if (::orvel::log_detail::LevelEnabled(level)) {                                          \
            if (false) ::orvel::log_detail::CheckFormat(format, ##__VA_ARGS__);                  \
            char orvelLineFormat_[::orvel::log_detail::kLineFormatSize];                         \
            ::orvel::log_detail::ComposeLineFormat(orvelLineFormat_, path, line, function,       \
                                                   format);                                      \
            log_dbg_print(::orvel::log_detail::kLogTag, level, orvelLineFormat_, ##__VA_ARGS__); \
        }                                                                                        \
    } while (false)
