#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/audio/CoreAudioTypes.h"

namespace platform {

// How long any call waits for the server before it gives up with kAudioHardwareNotRunningError.
inline constexpr std::chrono::milliseconds pulseTimeout{400};

// One connection to the PulseAudio server, run by a libpulse threaded main loop on a
// thread of its own. Never spawns a server. Every wait is bounded; after a server failed
// to answer in time, calls fail at once for a second instead of waiting again.
class PulseConnection {
public:
    // `server` empty: libpulse's default (PULSE_SERVER, the session's server).
    PulseConnection(std::string server, std::string threadName);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Disconnects and ends the thread; nothing of this connection runs afterwards.
    // Not on the loop thread. The connection is unusable after it.
    void shutdown();

    // Connects unless connected, waiting at most pulseTimeout. Not on the loop thread. On
    // failure the server's words for it are noted for failureText (AudioFailure.h).
    OSStatus ensureReady();
    // Starts connecting without waiting, unless connected or connecting; loop locked.
    // False when the attempt could not even begin.
    bool connectInBackground();

    // Waits for `done` to become true, at most pulseTimeout. `done` is evaluated under the
    // connection's own mutex; the callbacks that change what it reads call notify().
    bool waitFor(const std::function<bool()>& done);
    void notify();
    std::mutex& mutex() { return mutex_; }

    // How many times this connection has tried to reach a server.
    int attempts() const { return attempts_.load(); }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }  // loop locked; may be null
    bool isReady() const;                               // loop locked
    const std::string& lastError() const { return lastError_; }  // the server's words; loop locked

    // Gives up on a server that did not answer in time: drops the connection, calls fail at
    // once for a second, and runs onLost. Loop locked.
    void giveUpLocked();
    // True once the connection has failed or ended; caller holds mutex().
    bool endedLocked() const;

    // Run on the loop thread, loop locked: the connection became ready; it failed or
    // ended (`wasReady`: it had been ready), or was given up on. Not run when this object
    // drops it otherwise.
    std::function<void()> onReady;
    std::function<void(bool wasReady)> onLost;

    // Holds the loop's lock (not on the loop thread).
    class Lock {
    public:
        explicit Lock(const PulseConnection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop;
    };

private:
    static void stateChanged(pa_context* context, void* self);
    bool startConnectLocked();
    void dropContextLocked();
    OSStatus notRunning(const std::string& why);  // notes why for failureText

    const std::string server_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    std::atomic<int> attempts_{0};
    std::string lastError_;  // the server's words for the latest failure; loop locked

    std::mutex mutex_;
    std::condition_variable changed_;
    pa_context_state_t state_ = PA_CONTEXT_UNCONNECTED;  // the context's state, under mutex_
    std::chrono::steady_clock::time_point quietUntil_{};
};

}  // namespace platform
