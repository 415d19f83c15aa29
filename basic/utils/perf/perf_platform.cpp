/*
 * Sends clock, file and control-node calls through one table of function pointers, found by an
 * atomic pointer that can be switched at run time.
 */
#include "perf_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace orvel::perf {
namespace {

int RealMonotonicClock(struct timespec* ts) { return clock_gettime(CLOCK_MONOTONIC, ts); }

// "re" keeps the descriptor from leaking into programs the process executes.
std::FILE* RealOpenStatsFile(const char* path) { return std::fopen(path, "re"); }

// Adds O_CLOEXEC itself, so a caller that leaves it out still gets a descriptor that closes on
// exec.
int RealOpenControlNode(const char* path, int flags) { return open(path, flags | O_CLOEXEC); }

int RealControlCall(int fd, unsigned long request, void* argument) {
    return ioctl(fd, request, argument);
}

constexpr PerfPlatform kProductionPlatform = {
    RealMonotonicClock,
    RealOpenStatsFile,
    RealOpenControlNode,
    RealControlCall,
};

// Never null: storing null selects the production table instead, so Platform() dereferences it
// without a test.
std::atomic<const PerfPlatform*> gPlatform{&kProductionPlatform};

}  // namespace

const PerfPlatform& Platform() noexcept { return *gPlatform.load(std::memory_order_acquire); }

void SetPlatformForTesting(const PerfPlatform* platform) noexcept {
    gPlatform.store(platform != nullptr ? platform : &kProductionPlatform,
                    std::memory_order_release);
}

}  // namespace orvel::perf
