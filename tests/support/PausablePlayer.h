#pragma once

#include <cstdint>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// A player that can be paused: one playback stream of a client named `client` on one sink of
// a PulseAudio server, playing a stereo sine while it plays. It starts paused (corked), as a
// player that has a track loaded and waits; play and pause cork and uncork it, as players do.
// Gone when the object goes.
class PausablePlayer {
public:
    PausablePlayer(const std::string& server, const std::string& sink, const std::string& client, double frequency,
                   double amplitude);
    ~PausablePlayer();
    PausablePlayer(const PausablePlayer&) = delete;
    PausablePlayer& operator=(const PausablePlayer&) = delete;

    // Whether the server took the stream.
    bool ready() const { return ready_; }
    // Whether the server did as asked.
    bool play() { return cork(false); }
    bool pause() { return cork(true); }

private:
    bool cork(bool paused);
    static void writable(pa_stream* stream, size_t bytes, void* self);

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool ready_ = false;
    double frequency;
    double amplitude;
    int64_t next = 0;  // the next frame of the sine
};
