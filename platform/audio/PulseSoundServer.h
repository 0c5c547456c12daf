#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/PulseConnection.h"
#include "platform/audio/SoundServer.h"

namespace platform {

// The sound server through libpulse: PulseAudio, or PipeWire's PulseAudio server.
//
// One control connection, on a thread of its own, keeps the model: it subscribes to the
// server's events, lists everything once, then asks for one sink, source or playback stream
// again when an event names it. While the server is away it is looked for again, one attempt
// at a time, a quarter of a second after the loss and then every half second: cheap while
// it is down (an attempt on a missing socket costs microseconds), and capture resumes within
// a second of it answering again.
//
// Each capture thread is a connection of its own whose loop runs its streams' callbacks.
// A monitor is recorded without keeping its output awake: the server suspends an output with
// nothing to play as it would without the meter. A source is recorded awake. A recording
// never moves: when what it records goes, it ends.
//
// PipeWire's pulse server (0.3.65 at least) can leave a long-lived client's default output
// stale: after another client changes it, this connection is neither sent the server event
// nor answered with the new default, while a new client is. So the default output is read
// with the first listing, and afterwards only on a short-lived connection of its own, asked
// whenever the server reports what may come with a new default, one at a time.
class PulseSoundServer : public SoundServer {
public:
    explicit PulseSoundServer(std::string address);
    ~PulseSoundServer() override;
    PulseSoundServer(const PulseSoundServer&) = delete;
    PulseSoundServer& operator=(const PulseSoundServer&) = delete;

    ServerModel model() const override;
    ListenerID listen(Change change, std::function<void()> listener) override;
    void unlisten(ListenerID id) override;
    std::shared_ptr<CaptureThread> captureThread(const std::string& name, bool realtime) override;
    Recording record(const CaptureTarget& target, const CaptureFormat& format, CaptureStream::DataCallback onData,
                     CaptureStream::GapCallback onGap, std::shared_ptr<CaptureThread> thread) override;

    // How many times the control connection has tried to reach the server.
    int connectionAttempts() const { return control.attempts(); }

private:
    struct Listeners;
    struct Listing;

    // On the control thread, its loop locked.
    void connected();
    void lost(bool wasReady);
    void scheduleReconnect();
    void listEverything();
    static void listed(Listing* listing, bool ok);  // one of its answers came
    void eventArrived(pa_subscription_event_type_t event, uint32_t index);
    template <typename Item>
    void put(std::vector<Item> ServerModel::*list, Item item, Change change);
    template <typename Item>
    void remove(std::vector<Item> ServerModel::*list, uint32_t index, Change change);
    void serverInfoArrived(const pa_server_info* info);
    void checkDefaultSink();
    void tell(Change change);

    const std::string address;
    std::shared_ptr<Listeners> listeners;

    mutable std::mutex modelMutex;
    ServerModel model_;              // under modelMutex
    std::string lastDefaultSink;     // the default sink last told of; loop thread
    Listing* listing_ = nullptr;     // the listing under way; loop thread
    pa_time_event* reconnectTimer = nullptr;
    double reconnectDelay = 0.25;
    pa_context* defaultCheck = nullptr;  // the short-lived connection asking for the default; loop thread
    bool checkAgain = false;             // a change came while it asked; loop thread
    std::vector<uint32_t> checkClients;  // the server's indexes of those connections, until they are gone

    PulseConnection control;  // last: its thread goes first
};

}  // namespace platform
