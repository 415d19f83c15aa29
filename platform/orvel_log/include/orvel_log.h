/*
 * Interface of the device's camera logging library, liborvel_log.
 *
 * liborvel_utils uses exactly three names from it: the switch table g_logInfoLv, and the
 * functions get_filename_log_control and log_dbg_print. This header declares them as the
 * device library provides them; the host stand-in in this directory implements the same
 * declarations.
 *
 * Thread safety: all three may be used from any thread at once, also while the caller holds
 * a lock of its own. A switch may change at any time; a line follows the value of its one read.
 */
#ifndef ORVEL_LOG_H
#define ORVEL_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Levels of the camera log. liborvel_utils writes levels 0, 1 and 3 only. */
typedef enum {
    CAM_DEBUG_LEVEL_0 = 0, /* notices the owner must see */
    CAM_DEBUG_LEVEL_1 = 1, /* failures of platform calls */
    CAM_DEBUG_LEVEL_2 = 2,
    CAM_DEBUG_LEVEL_3 = 3, /* lifecycle traces */
    CAM_DEBUG_LEVEL_4 = 4,
} cam_debug_level_t;

/* Number of levels the switch table has entries for. */
#define CAM_DEBUG_LEVEL_COUNT 5

/*
 * Switch table: one 24-byte entry per level. Lines of level L are written only when bit 7 of
 * the byte at offset 6 + 24 * L is set. Readers read that byte afresh for every line, without
 * a lock; nothing else of an entry is part of the interface.
 */
#define CAM_LOG_ENTRY_SIZE 24
#define CAM_LOG_SWITCH_OFFSET 6
#define CAM_LOG_SWITCH_BIT 0x80u
extern unsigned char g_logInfoLv[];

/*
 * Returns the log name of a source file, given the file's path as the build spells it.
 * The result is always a valid C string; callers keep nothing of it past the line they write.
 */
const char* get_filename_log_control(const char* path);

/*
 * Writes one line under `tag` at `level`. `format` is a printf format (at most 1023
 * characters) that the following arguments fill. The result carries no meaning for callers.
 */
int log_dbg_print(const char* tag, cam_debug_level_t level, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOG_H */
