#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/MeterEngine.h"

// A plain record stream of one source of a server (what parecord would get), metered by an
// engine of its own on a thread of its own: what the server delivered, for a test to hold a
// capture source's readings against when the server itself may break the audio up.
class MonitorRecorder {
public:
    // Reads the server's data in blocks of `fragmentFrames` (10 ms by default) at 48 kHz.
    MonitorRecorder(const std::string& server, const std::string& source, uint32_t fragmentFrames = 480);
    ~MonitorRecorder();  // stops
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    void stop();
    bool failed() const { return failed_; }
    MeterEngine& meter() { return *engine; }

private:
    void record(std::string server, std::string source, uint32_t frames);

    std::shared_ptr<MeterEngine> engine = std::make_shared<MeterEngine>();
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed_{false};
    std::thread thread;
};
