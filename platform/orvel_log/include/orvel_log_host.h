/*
 * Controls of the host stand-in for liborvel_log. The device library has no such calls: only
 * programs and tests that run on a host include this header, and liborvel_utils never does.
 *
 * Thread safety: every call may run on any thread, concurrently with logging.
 */
#ifndef ORVEL_LOG_HOST_H
#define ORVEL_LOG_HOST_H

#include "orvel_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets or clears the switch of one level (bit 7 of its switch byte). */
void orvel_log_set_level_enabled(cam_debug_level_t level, int enabled);

/* Whether the switch of `level` is set. */
int orvel_log_level_enabled(cam_debug_level_t level);

/*
 * Receives every written line: the tag, the level, the line format exactly as the caller passed
 * it, and the formatted text. Called on the logging thread, under the stand-in's sink lock, so a
 * sink must not log itself.
 */
typedef void (*orvel_log_sink_fn)(void* context, const char* tag, cam_debug_level_t level,
                                  const char* format, const char* text);

/* Replaces the sink; NULL restores the default, which writes "tag level: text" to stderr. */
void orvel_log_set_sink(orvel_log_sink_fn sink, void* context);

/* Number of get_filename_log_control and log_dbg_print calls since the process started. */
unsigned long orvel_log_filename_lookups(void);
unsigned long orvel_log_print_calls(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOG_HOST_H */
