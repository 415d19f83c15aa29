// A fake platform for tracker tests: a clock that moves only when told, cpufreq statistics read
// from a fixture tree, and a control node that records every call. While a FakePerfPlatform
// lives, the tracker uses it; the production platform comes back when it is destroyed.
// One at a time per process.
#pragma once

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "utils/perf/perf_platform.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace orvel::testing {

class FakePerfPlatform {
public:
    // A call seen by the fake control node.
    struct ControlCall {
        int fd;
        unsigned long request;
        std::uint32_t attrCmd;
        std::uint32_t size;
        const void* data;                    // the record's data pointer
        std::array<std::uint8_t, 48> block;  // the bytes it was given, before the fake wrote
    };

    static constexpr int kNodeFd = 1000;  // descriptor the fake node hands out

    FakePerfPlatform() {
        Self() = this;
        orvel::perf::SetPlatformForTesting(&kTable);
    }
    ~FakePerfPlatform() {
        orvel::perf::SetPlatformForTesting(nullptr);
        Self() = nullptr;
    }
    FakePerfPlatform(const FakePerfPlatform&) = delete;
    FakePerfPlatform& operator=(const FakePerfPlatform&) = delete;

    // Clock
    void SetNowNs(std::int64_t ns) { mNowNs.store(ns); }
    void AdvanceNs(std::int64_t ns) { mNowNs.fetch_add(ns); }
    std::int64_t NowNs() const { return mNowNs.load(); }
    void SetClockFails(bool fails) { mClockFails.store(fails); }

    // Statistics files: the production path P is read from `root` + P. Empty: real paths.
    void SetStatsRoot(std::string root) {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatsRoot = std::move(root);
    }

    // Control node: the next opens fail with `error` (0: succeed); calls fail with `error`.
    void SetOpenError(int error) { mOpenError.store(error); }
    void SetCallError(int error) { mCallError.store(error); }
    // What the fake kernel writes into offsets 16 and 24 of the block on every call.
    void SetKernelLoad(std::uint64_t numerator, std::uint64_t denominator) {
        std::lock_guard<std::mutex> lock(mMutex);
        mNumerator = numerator;
        mDenominator = denominator;
        mKernelWrites = true;
        mKernelWritesBlock = false;
    }
    // What the fake kernel writes over the whole block on every call instead.
    void SetKernelBlock(const std::array<std::uint8_t, 48>& block) {
        std::lock_guard<std::mutex> lock(mMutex);
        mKernelBlock = block;
        mKernelWrites = true;
        mKernelWritesBlock = true;
    }
    void SetKernelWritesNothing() {
        std::lock_guard<std::mutex> lock(mMutex);
        mKernelWrites = false;
    }

    std::vector<ControlCall> Calls() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    std::vector<std::string> OpenedNodes() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOpenedNodes;
    }
    std::vector<int> OpenFlags() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOpenFlags;
    }

private:
    static FakePerfPlatform*& Self() {
        static FakePerfPlatform* self = nullptr;
        return self;
    }

    static int Clock(struct timespec* ts) {
        FakePerfPlatform* self = Self();
        if (self->mClockFails.load()) return -1;
        const std::int64_t now = self->mNowNs.load();
        ts->tv_sec = static_cast<time_t>(now / 1000000000);
        ts->tv_nsec = static_cast<long>(now % 1000000000);
        return 0;
    }

    static std::FILE* OpenStats(const char* path) {
        FakePerfPlatform* self = Self();
        std::string root;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            root = self->mStatsRoot;
        }
        return std::fopen((root + path).c_str(), "re");
    }

    static int OpenNode(const char* path, int flags) {
        FakePerfPlatform* self = Self();
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mOpenedNodes.emplace_back(path);
        self->mOpenFlags.push_back(flags);
        if (const int error = self->mOpenError.load(); error != 0) {
            errno = error;
            return -1;
        }
        return kNodeFd;
    }

    static int Call(int fd, unsigned long request, void* argument) {
        FakePerfPlatform* self = Self();
        std::lock_guard<std::mutex> lock(self->mMutex);
        const auto* record = static_cast<const kro_proc_data*>(argument);
        ControlCall call{fd, request, record->attr_cmd, record->size, record->data, {}};
        if (record->data != nullptr) std::memcpy(call.block.data(), record->data, call.block.size());
        self->mCalls.push_back(call);
        if (const int error = self->mCallError.load(); error != 0 || fd != kNodeFd) {
            errno = error != 0 ? error : EBADF;
            return -1;
        }
        if (self->mKernelWrites && record->data != nullptr) {
            auto* bytes = static_cast<std::uint8_t*>(record->data);
            if (self->mKernelWritesBlock) {
                std::memcpy(bytes, self->mKernelBlock.data(), self->mKernelBlock.size());
            } else {
                std::memcpy(bytes + 16, &self->mNumerator, 8);
                std::memcpy(bytes + 24, &self->mDenominator, 8);
            }
        }
        return 0;
    }

    static constexpr orvel::perf::PerfPlatform kTable = {Clock, OpenStats, OpenNode, Call};

    std::atomic<std::int64_t> mNowNs{0};
    std::atomic<bool> mClockFails{false};
    std::atomic<int> mOpenError{0};
    std::atomic<int> mCallError{0};

    mutable std::mutex mMutex;
    std::string mStatsRoot;                // guarded by mMutex
    std::uint64_t mNumerator = 0;          // guarded by mMutex
    std::uint64_t mDenominator = 0;        // guarded by mMutex
    bool mKernelWrites = true;             // guarded by mMutex
    bool mKernelWritesBlock = false;       // guarded by mMutex
    std::array<std::uint8_t, 48> mKernelBlock{};  // guarded by mMutex
    std::vector<ControlCall> mCalls;       // guarded by mMutex
    std::vector<std::string> mOpenedNodes; // guarded by mMutex
    std::vector<int> mOpenFlags;           // guarded by mMutex
};

}  // namespace orvel::testing
