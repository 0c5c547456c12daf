#pragma once

#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// A playback stream of a client named `client` on one sink of a PulseAudio server, connected
// paused (corked) and never started: an application that has paused its player. Gone when the
// object goes.
class PausedStream {
public:
    PausedStream(const std::string& server, const std::string& sink, const std::string& client);
    ~PausedStream();
    PausedStream(const PausedStream&) = delete;
    PausedStream& operator=(const PausedStream&) = delete;

    // Whether the server took it.
    bool ready() const { return ready_; }

private:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool ready_ = false;
};
