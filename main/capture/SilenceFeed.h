#pragma once

#include <memory>

class MeterAudioSource;
class MeterEngine;
namespace platform {
class CaptureThread;
}

// Digital silence for the time no audio arrives, so that the live readings fall as they would in
// silence. The silence is fed on the capture thread, between the recordings' callbacks: the meter
// is fed from that one thread only. Main thread, but for the feeding.
class SilenceFeed {
public:
    // The most silence fed at once: two refreshes at the slowest pace. A main thread that
    // stalled does not flood the meter when it comes back.
    static constexpr double longest = 0.5;

    SilenceFeed(std::shared_ptr<MeterEngine> meter, std::shared_ptr<platform::CaptureThread> thread);

    // Silence for the time since the last call (none at the first), `now` in seconds of the
    // refresh's clock. Whole frames only: no time is lost between calls. Fed unless `source`
    // (null: nothing runs) delivers audio before the thread gets to it, so that audio that
    // comes back is never doubled by silence. A `gap` (nothing arrives, and that is no
    // silence of the programme: an outage) is fed as one (MeterEngine::fillGap); otherwise the
    // silence is the programme's (an output asleep, an application that plays nothing).
    void feedUntil(double now, const MeterAudioSource* source, bool gap);
    // Audio arrives again: the next silence starts at its own first call.
    void stop() { fedUntil = -1.0; }

private:
    std::shared_ptr<MeterEngine> meter;
    std::shared_ptr<platform::CaptureThread> thread;
    double fedUntil = -1.0;  // clock time up to which silence was fed; < 0: not feeding
};
