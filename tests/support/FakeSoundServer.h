#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SoundServer.h"

// A scripted sound server: the model is what the test sets, listeners are told when the test
// says so, and record streams are handed data and ended by the test. Every request is
// recorded as a line ("record monitor speakers 48000x2/480 on sonvale.meter", with the channel
// map asked for after the format where one is: "48000x6/480 5.1").
class FakeSoundServer : public platform::SoundServer {
public:
    // Ready, with a default output "speakers" (48 kHz stereo) and its monitor.
    FakeSoundServer();
    ~FakeSoundServer() override;

    class Stream : public platform::CaptureStream {
    public:
        Stream(FakeSoundServer& server, platform::CaptureTarget target, platform::CaptureFormat format,
               DataCallback onData, GapCallback onGap);
        ~Stream() override;

        State state() const override { return state_; }
        std::optional<platform::AudioError> error() const override { return error_; }
        std::string recordedSource() const override { return target.name; }
        bool suspended() const override { return suspended_; }
        void setDeliveryFrames(uint32_t frames) override { deliveryFrames = frames; }

        // What the server does to it: records, suspends or resumes, ends; each told to onChange.
        void recording();
        void suspend(bool suspended);
        void end(platform::AudioError error);
        // Hands the callback `frames` frames of `value` on every channel, or of `frame` (one
        // value per channel), as the capture thread would.
        void deliver(float value, uint32_t frames);
        void deliver(const std::vector<float>& frame, uint32_t frames);
        // Hands the callback these frames, interleaved, as the capture thread would.
        void deliver(const std::vector<float>& interleaved);
        // Tells the callback that audio was lost before what comes next, as a server that lost some would.
        void gap();

        const platform::CaptureTarget target;
        const platform::CaptureFormat format;
        uint32_t deliveryFrames = 0;  // 0: none asked for

    private:
        FakeSoundServer& server;
        DataCallback onData;
        GapCallback onGap;
        State state_ = State::starting;
        std::optional<platform::AudioError> error_;
        bool suspended_ = false;
    };

    platform::ServerModel state;
    std::optional<platform::AudioError> recordError;  // record answers it instead of a stream
    std::vector<std::string> calls;
    std::vector<Stream*> streams;  // those not destroyed, oldest first

    // Tells every listener of `change`, as the server does on the main thread.
    void tell(Change change);
    size_t listening(Change change) const;
    // An input named `name`, shown as `description`.
    void addSource(const std::string& name, const std::string& description, uint32_t channels, uint32_t rate = 48000);
    // A playback stream of `application` on `sink`.
    void addSinkInput(uint32_t index, const std::string& application, const std::string& media,
                      const std::string& sink = "speakers", bool corked = false);
    // Runs what was posted to the capture threads so far, in order, as the threads would do
    // soon after; returns how many.
    size_t runPosted();
    // The newest stream recording `target`'s kind and name, or none.
    Stream* streamOf(platform::CaptureTarget::Kind kind, const std::string& name) const;

    platform::ServerModel model() const override { return state; }
    ListenerID listen(Change change, std::function<void()> listener) override;
    void unlisten(ListenerID id) override;
    std::shared_ptr<platform::CaptureThread> captureThread(const std::string& name, bool realtime) override;
    Recording record(const platform::CaptureTarget& target, const platform::CaptureFormat& format,
                     platform::CaptureStream::DataCallback onData, platform::CaptureStream::GapCallback onGap,
                     std::shared_ptr<platform::CaptureThread> thread) override;

private:
    struct Listener {
        Change change;
        std::function<void()> call;
    };
    std::map<ListenerID, Listener> listeners;
    ListenerID nextID = 1;
    // Shared with the threads, which may outlive the server.
    std::shared_ptr<std::vector<std::function<void()>>> posted = std::make_shared<std::vector<std::function<void()>>>();
};
