#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ChannelLayout.h"

namespace platform {

inline constexpr uint32_t noIndex = std::numeric_limits<uint32_t>::max();

// An output of the sound server.
struct Sink {
    uint32_t index = noIndex;
    std::string name;         // the server's name for it: stays the same across restarts
    std::string description;  // what people are shown
    std::string monitor;      // the source that records what it plays
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<Loudspeaker> channelMap{};  // where each channel plays, in order; empty: not said
};

// An input of the sound server: a capture device, or the monitor of a sink.
struct Source {
    uint32_t index = noIndex;
    std::string name;
    std::string description;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t monitorOf = noIndex;  // the sink it monitors; noIndex for a capture device
    std::vector<Loudspeaker> channelMap{};  // what each channel carries, in order; empty: not said
};

// A playback stream.
struct SinkInput {
    uint32_t index = noIndex;
    std::string application;  // application.name, else the program's file name; may be empty
    std::string media;        // media.name; may be empty
    uint32_t sink = noIndex;  // where it plays
    bool corked = false;      // paused
    std::vector<Loudspeaker> channelMap{};  // its channels, in order; empty: not said
};

// The server as last heard of: listed once when the connection is made, then kept current
// from the server's change events. Reading it never asks the server.
struct ServerModel {
    enum class Connection { connecting, ready, unreachable };
    Connection connection = Connection::connecting;
    std::string defaultSink;  // a sink's name; empty while unknown
    std::vector<Sink> sinks;
    std::vector<Source> sources;
    std::vector<SinkInput> sinkInputs;

    const Sink* sink(const std::string& name) const;
    const Sink* sink(uint32_t index) const;
    const Source* source(const std::string& name) const;
};

// Why a request failed: its kind, and the server's own words where it gave some.
struct AudioError {
    enum class Kind {
        notRunning,   // no server, or it does not answer
        noTarget,     // the sink, source or stream is not there (any more)
        unsupported,  // a format or rate the server refuses
        failed,       // anything else the server refused
    };
    Kind kind = Kind::failed;
    std::string text;
};

// What a capture stream records.
struct CaptureTarget {
    enum class Kind { monitor, source, sinkInput };
    Kind kind = Kind::monitor;
    std::string name;              // the sink whose monitor, or the source, is recorded
    uint32_t sinkInput = noIndex;  // the one playback stream recorded, on the sink `name`

    static CaptureTarget monitorOf(std::string sink) { return {Kind::monitor, std::move(sink), noIndex}; }
    static CaptureTarget source(std::string name) { return {Kind::source, std::move(name), noIndex}; }
    static CaptureTarget stream(uint32_t index, std::string sink) { return {Kind::sinkInput, std::move(sink), index}; }
};

// 32-bit float interleaved samples.
struct CaptureFormat {
    uint32_t rate = 48000;
    uint32_t channels = 2;
    uint32_t fragmentFrames = 480;  // the most frames one callback receives
    // The loudspeakers the channels are recorded for, in order, `channels` of them: the server
    // mixes what it records into them. Empty: the server's usual order for that many.
    std::vector<Loudspeaker> channelMap{};
};

// The thread that runs the data callbacks of the streams recorded on it: they never overlap.
class CaptureThread {
public:
    virtual ~CaptureThread() = default;
    // Runs `work` on the calling thread while none of the thread's callbacks runs. Not from
    // one of them.
    virtual void exclusive(const std::function<void()>& work) = 0;
    // Runs `work` on the thread soon, as one of its callbacks, whether or not anything records
    // on it (the server may be gone). Dropped unrun when the thread ends first.
    virtual void post(std::function<void()> work) = 0;
};

// A record stream. Its data callback runs on its capture thread with the server's own
// memory and must not block. Ended by its destruction: once that returns, the callback no
// longer runs. The server keeps what the thread has not read yet for seconds, so a thread
// that is late loses nothing; what the server does lose is told as a gap.
class CaptureStream {
public:
    using DataCallback = std::function<void(const float* interleaved, uint32_t frames)>;
    // Told on the capture thread, between data callbacks, when the server says it lost audio of
    // the stream just before the frames that come next.
    using GapCallback = std::function<void()>;

    enum class State {
        starting,
        recording,
        ended,  // the server ended it: the stream recorded went away or moved, or the server was lost
    };

    virtual ~CaptureStream() = default;
    virtual State state() const = 0;
    // Why it ended; empty while it runs.
    virtual std::optional<AudioError> error() const = 0;
    // The source the server connected it to: what it really records.
    virtual std::string recordedSource() const = 0;
    // Whether the server suspended the source (an output with nothing to play): no data comes
    // until it resumes.
    virtual bool suspended() const = 0;
    // Asks for `frames` frames per delivery from now on (the server may round them). The
    // callback still receives at most the format's fragment at once.
    virtual void setDeliveryFrames(uint32_t frames) = 0;

    // Told on the main thread when the state or the suspension changes.
    std::function<void()> onChange;
};

// A connection to the sound server: its sinks, sources and playback streams, and record
// streams of them. Reconnects with a bounded back-off while the server is away. Calls are
// made from the main thread and return without waiting for the server; what changes is told
// on the main thread.
class SoundServer {
public:
    virtual ~SoundServer() = default;

    virtual ServerModel model() const = 0;

    enum class Change {
        connection,     // connecting, ready or unreachable
        defaultSink,    // another default output, or the same one after the server came back
        devices,        // a sink or source came, went or changed
        sinkInputs,     // a playback stream started, ended, moved, paused or resumed
    };
    using ListenerID = uint64_t;
    virtual ListenerID listen(Change change, std::function<void()> listener) = 0;
    virtual void unlisten(ListenerID id) = 0;

    // A capture thread of its own, named `name` (its priority raised when `realtime`).
    virtual std::shared_ptr<CaptureThread> captureThread(const std::string& name, bool realtime) = 0;

    struct Recording {
        std::unique_ptr<CaptureStream> stream;
        std::optional<AudioError> error;  // instead of a stream
    };
    // Starts recording `target` on `thread`. Returns at once: the stream is starting, and
    // tells when it records or ended; a request that cannot even begin is an error. `onGap` may
    // be empty.
    virtual Recording record(const CaptureTarget& target, const CaptureFormat& format,
                             CaptureStream::DataCallback onData, CaptureStream::GapCallback onGap,
                             std::shared_ptr<CaptureThread> thread) = 0;
};

// The server libpulse reaches: PulseAudio, or PipeWire's PulseAudio server. `address` empty:
// libpulse's default (PULSE_SERVER, then the session's).
std::shared_ptr<SoundServer> connectToPulseServer(std::string address = {});

// The session's sound server, through the implementation that serves it.
std::shared_ptr<SoundServer> connectToSessionServer();

}  // namespace platform
