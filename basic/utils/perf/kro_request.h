// The control node's request for exchanging the scheduler load block. Internal: never installed.
#pragma once

#include <sys/ioctl.h>

#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::perf {

// Path of the coprocessor control node.
inline constexpr char kKroNodePath[] = "/proc/kro/ioctl";

// A write-direction request of type 'v', number 5, whose argument size is that of the record.
// The kernel side decodes the size from the number, so the number must follow the record: on
// 32-bit targets (a 12-byte record) it is the fixed 0x400C7605; on a 64-bit host, where `data`
// is 8 bytes wide, it is 0x40107605 and only the fake node answers it.
inline constexpr unsigned long kKroProcRequest = _IOW('v', 5, kro_proc_data);

static_assert(sizeof(kro_proc_data) != 12 || kKroProcRequest == 0x400C7605ul,
              "the request number the kernel side answers");
static_assert(_IOC_SIZE(kKroProcRequest) == sizeof(kro_proc_data));

}  // namespace orvel::perf
