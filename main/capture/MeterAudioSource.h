#pragma once

#include <memory>

class MeterEngine;

// A way of getting sound into the meter. Made for one run: started once, stopped once.
class MeterAudioSource {
public:
    virtual ~MeterAudioSource() = default;

    // Configures `meter` for the stream's rate, then feeds it buffers from a thread other
    // than the main one until stopped. Throws when the stream cannot be set up; audio
    // is delivered only after a successful start.
    virtual void start(std::shared_ptr<MeterEngine> meter) = 0;

    // Ends delivery and releases what start acquired. Never fails; harmless when nothing runs.
    virtual void stop() = 0;
};
