// The preview smoothness tracker: one statistics window over a simulated 30 fps preview
// pipeline, each stage on its own thread, then the result text and what its fields mean.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DemoSections.h"
#include "utils/perf/perf_smoothness_tracker.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::int32_t kCamera = 0;
constexpr int kFrames = 85;  // about 2.8 s at 30 fps
constexpr microseconds kFramePeriod(33333);
constexpr std::uint32_t kFrameDurationMs = 33;
constexpr std::uint32_t kDeadlineMs = 20;  // 3A must end within 20 ms of the start of frame
constexpr std::int64_t kWindowId = 1001;
constexpr std::int32_t kExtra = 30;  // the owner's own value, reported back unchanged

bool IsLate(int frame) {
    return frame == 20 || frame == 45 || frame == 60 || frame == 70;
}
bool IsDequeueLost(int frame) {
    return frame == 50 || frame == 51;
}  // one long pass-1 gap

std::int32_t PltFrameId(int frame) {
    return 1000 + frame;
}
std::int32_t Id3a(int frame) {
    return 500 + frame;
}

// Runs `stage(frame)` at `offset` after the start of each frame, on the calling thread.
template <typename Stage>
void EveryFrame(Clock::time_point base, microseconds offset, Stage stage) {
    for (int frame = 0; frame < kFrames; ++frame) {
        std::this_thread::sleep_until(base + frame * kFramePeriod + offset);
        stage(frame);
    }
}

void RunPipeline(PerfSmoothnessTracker& tracker) {
    const Clock::time_point base = Clock::now() + milliseconds(20);
    std::vector<std::thread> stages;
    // Sensor: a start of frame every 33 ms.
    stages.emplace_back([&] {
        EveryFrame(base, microseconds(0),
                   [&](int) { tracker.markSofTimestamp(kCamera, kDeadlineMs, kFrameDurationMs); });
    });
    // Camera framework: its request 10 ms into the frame, and which platform frame serves it.
    stages.emplace_back([&] {
        EveryFrame(base, milliseconds(10), [&](int frame) {
            tracker.markTslRequestTimestamp(frame);
            tracker.mapTslAndPlatformId(frame, PltFrameId(frame));
        });
    });
    // Platform: one request queued before streaming starts (it names the camera), then one
    // request 12 ms into every frame.
    stages.emplace_back([&] {
        std::this_thread::sleep_until(base - milliseconds(5));
        tracker.markPlatformRequestTimestamp(kCamera, 0, PltFrameId(-1));
        EveryFrame(base, milliseconds(12), [&](int frame) {
            tracker.markPlatformRequestTimestamp(kCamera, 0, PltFrameId(frame));
        });
    });
    // 3A: maps its identifier to the platform frame, runs from 14 ms to 18 ms into the frame,
    // and a few times overruns to 27 ms.
    stages.emplace_back([&] {
        EveryFrame(base, milliseconds(14), [&](int frame) {
            tracker.map3aAndPlatformId(kCamera, PltFrameId(frame), Id3a(frame));
            tracker.mark3aBeginTimestamp(kCamera, Id3a(frame));
            std::this_thread::sleep_for(milliseconds(IsLate(frame) ? 13 : 4));
            tracker.mark3aEndTimestamp(kCamera, Id3a(frame));
        });
    });
    // Pass 1: a dequeue 25 ms into every frame, with its own timestamp; two are lost.
    stages.emplace_back([&] {
        EveryFrame(base, milliseconds(25), [&](int frame) {
            if (IsDequeueLost(frame)) return;
            tracker.markP1DeqTimestamp(kCamera, 0, 0,
                                       PerfSmoothnessTracker::getCurrentTimestampNs());
        });
    });
    for (std::thread& stage : stages) stage.join();
}

void Explain(const std::string& text) {
    char letter = '?';
    int gaps = 0;
    int drops = 0;
    int extra = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%c@%d@%d@%d%n", &letter, &gaps, &drops, &extra, &used) != 4) {
        std::printf("  (no result: the window's records could not be anchored)\n");
        return;
    }
    std::printf("  %c       window type (V = 2)\n", letter);
    std::printf("  %-7d pass-1 gaps: dequeue intervals of 1.5 frame durations or more\n", gaps);
    std::printf("  %-7d dropped frames: requests whose 3A ended after the deadline\n", drops);
    std::printf("  %-7d the owner's value given when the window opened\n", extra);
    const char* group = text.c_str() + used;
    long long k, tsl, plt, begin, end, deadline;
    int length = 0;
    while (std::sscanf(group, "@[%lld#%lld#%lld#%lld#%lld#%lld]%n", &k, &tsl, &plt, &begin, &end,
                       &deadline, &length) == 6) {
        std::printf(
            "  @[...]  request %lld, in ms after its start of frame: framework %lld, platform %lld,"
            " 3A %lld to %lld, deadline %lld\n",
            k, tsl, plt, begin, end, deadline);
        group += length;
    }
    if (drops > 3) std::printf("  (only the first three dropped frames get a detail group)\n");
}

void Run(const demo::Options&) {
    PerfSmoothnessTracker& tracker = *PerfSmoothnessTracker::getInstance();
    std::printf(
        "Preview of %d frames at 30 fps: sensor, framework, platform, 3A and pass-1 stages\n"
        "on their own threads mark into one window. 3A runs late on 4 frames and two\n"
        "pass-1 dequeues are lost.\n\n",
        kFrames);

    tracker.previewSttBegin(STT_TYPE_V, kWindowId, kExtra);
    std::printf(
        "A second owner asking for a window while this one is open is refused; the\n"
        "tracker says so on stderr:\n");
    std::fflush(stdout);
    tracker.previewSttBegin(STT_TYPE_C, kWindowId + 1, 0);
    std::fflush(stderr);

    const Clock::time_point start = Clock::now();
    RunPipeline(tracker);
    tracker.previewSttEnd(STT_TYPE_V, kWindowId);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const std::string text = tracker.getPreviewSttInfo(kWindowId);
    std::printf("\nwindow %" PRId64 " closed after %.1f s, result: %s\n", kWindowId, seconds,
                text.c_str());
    Explain(text);
    std::printf("\nMarks made now, with the window closed, are refused: markSofTimestamp -> %d\n",
                tracker.markSofTimestamp(kCamera, kDeadlineMs, kFrameDurationMs));
}

const demo::DemoSection kSection(30, "Preview smoothness tracker", Run);

}  // namespace
