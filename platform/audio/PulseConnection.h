#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <string>

namespace platform {

// Lets `context` go, if any: no callback of it runs afterwards. Loop locked.
void dropContext(pa_context*& context);

// One connection to the PulseAudio server, run by a libpulse threaded main loop on a thread
// of its own. Never spawns a server, and never waits for it: it connects in the background
// and tells what became of the attempt.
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

    // Starts connecting without waiting, unless connected or connecting; loop locked.
    // False when the attempt could not even begin.
    bool connectInBackground();

    // How many times this connection has tried to reach a server.
    int attempts() const { return attempts_.load(); }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }  // loop locked; may be null
    bool isReady() const;                               // loop locked
    const std::string& lastError() const { return lastError_; }  // the server's words; loop locked

    // Run on the loop thread, loop locked: the connection became ready; it failed or
    // ended (`wasReady`: it had been ready). Not run when this object drops it otherwise.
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
    void dropContextLocked();

    const std::string server_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    std::atomic<int> attempts_{0};
    std::string lastError_;  // the server's words for the latest failure; loop locked
};

}  // namespace platform
