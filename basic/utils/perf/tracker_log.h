// Log statements of the tracker. Every line names the tracker's source path, the given line
// and function, whichever file of the tracker holds the statement.
#pragma once

#include "utils/log/LogStatement.h"

#define TRACKER_LOG(level, line, function, format, ...)                                     \
    ORVEL_LOG_STATEMENT(level, "basic/utils/perf/perf_smoothness_tracker", line, function, \
                        format, ##__VA_ARGS__)
