#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// Plays a sine, or any signal, into one sink of a PulseAudio server, in stereo or in any
// channel map, in real time, on a thread of its own, for a given time or until destroyed: one
// playback stream of a client named `client` (its application name).
class TonePlayer {
public:
    // Sample n of the signal (48000 a second), the same in each channel it plays on.
    using Signal = std::function<float(int64_t n)>;

    TonePlayer(std::string server, std::string sink, double frequency, double amplitude, double seconds,
               std::string client = "Sonvale tests");
    TonePlayer(std::string server, std::string sink, Signal signal, double seconds,
               std::string client = "Sonvale tests");
    // Where a player plays: a stream in the channel map `map`, as pactl writes one
    // ("front-left,front-right,rear-left"), the signal on channel `channel` alone, or on every
    // channel (−1).
    struct Channels {
        std::string map = "front-left,front-right";
        int channel = -1;
    };
    TonePlayer(std::string server, std::string sink, Signal signal, double seconds, Channels channels,
               std::string client = "Sonvale tests");
    // A sine of `frequency` Hz at `amplitude`.
    static Signal sine(double frequency, double amplitude);

    // Something like music: a chord of partials under a beat that swells and fades four times a
    // second, with a little noise, peaking near -6 dBFS.
    static Signal musicLike();
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool failed() const { return failed_; }
    // Whether it has played all of its time, the server's buffer drained, or failed.
    bool finished() const { return finished_; }

private:
    void play(std::string server, std::string sink, Signal signal, double seconds, Channels channels,
              std::string client);

    std::atomic<bool> stopping{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    std::thread thread;
};
