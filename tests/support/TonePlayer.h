#pragma once

#include <atomic>
#include <string>
#include <thread>

// Plays a stereo sine into one sink of a PulseAudio server, in real time, on a thread of
// its own, for a given time or until destroyed.
class TonePlayer {
public:
    TonePlayer(std::string server, std::string sink, double frequency, double amplitude, double seconds);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool failed() const { return failed_; }

private:
    void play(std::string server, std::string sink, double frequency, double amplitude, double seconds);

    std::atomic<bool> stopping{false};
    std::atomic<bool> failed_{false};
    std::thread thread;
};
