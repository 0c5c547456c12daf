#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/audio/PulseConnection.h"

namespace platform {

// A PulseAudio record stream of 32-bit float interleaved samples from one source, on a
// connection and thread of its own or on one it shares with other streams. The data callback
// runs on that thread, under the connection's loop lock (so the callbacks of streams that
// share a connection never overlap), once per fragment, with the server's own memory (no
// copy), and must not block.
class PulseCaptureStream {
public:
    using DataCallback = std::function<void(const float* interleaved, uint32_t frames)>;

    struct Format {
        uint32_t rate;
        uint32_t channels;
        uint32_t fragmentFrames;  // the largest fragment the callback receives
    };

    // `threadName` names the stream's thread; `raisePriority` asks for a higher priority.
    PulseCaptureStream(std::string server, std::string threadName, bool raisePriority);
    // On `connection`, whose thread it shares.
    PulseCaptureStream(std::shared_ptr<PulseConnection> connection, bool raisePriority);
    ~PulseCaptureStream();  // stops
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Records from the source named `source`: all of it, or, given the index of a playback
    // stream (a sink input) that plays to the sink `source` monitors, that stream's audio
    // alone, after its own volume; the server ends the recording when the stream ends or
    // moves to another sink. Waits at most twice pulseTimeout. On failure the server's words
    // for it are noted for failureText (AudioFailure.h).
    OSStatus start(const std::string& source, const Format& format, DataCallback onData,
                   uint32_t monitoredStream = PA_INVALID_INDEX);
    // Ends the stream; once it returns the callback no longer runs. Never waits on the server.
    void stop();
    // Asks the server to deliver `frames` frames at a time from now on (it may round them).
    // The callback still receives at most the start format's fragment at once.
    void setDeliveryFrames(uint32_t frames);
    // Whether the server has suspended the source (an output with nothing to play, when the
    // source is its monitor): no data comes until it resumes. Any thread.
    bool suspended() const { return suspended_.load(std::memory_order_relaxed); }

private:
    static void stateChanged(pa_stream* stream, void* self);
    static void readable(pa_stream* stream, size_t bytes, void* self);
    static void suspendedChanged(pa_stream* stream, void* self);
    void dropStreamLocked();

    const std::shared_ptr<PulseConnection> shared;  // kept alive for as long as the stream
    PulseConnection& connection;
    const bool raisePriority;
    pa_stream* stream = nullptr;
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;  // under connection.mutex()
    uint32_t frameBytes = 0;
    uint32_t fragmentFrames = 1;
    DataCallback onData;
    std::atomic<bool> suspended_{false};
};

}  // namespace platform
