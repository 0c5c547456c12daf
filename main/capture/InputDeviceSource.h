#pragma once

#include <memory>
#include <string>

#include "capture/MeterAudioSource.h"
#include "platform/audio/SoundServer.h"

// Meters one input of the sound server (a microphone, an interface, a loopback device, an
// output's monitor) at its own rate and in its own channel map, every channel (up to
// MeterEngine::maxChannels) with the weight of its place, on the capture thread it is given. A
// single channel is a mono programme. The digital silence of a server catching up after a stall
// is told as a gap (SilenceGaps).
class InputDeviceSource : public MeterAudioSource {
public:
    // `source`: the server's name of the input.
    InputDeviceSource(std::shared_ptr<platform::SoundServer> server, std::shared_ptr<platform::CaptureThread> thread,
                      std::string source);
    ~InputDeviceSource() override;  // runs stop
    InputDeviceSource(const InputDeviceSource&) = delete;
    InputDeviceSource& operator=(const InputDeviceSource&) = delete;

    // Throws AudioSourceError: the input not there, without channels, at a rate the meter
    // refuses, or a recording the server would not begin.
    void start(std::shared_ptr<MeterEngine> meter) override;
    void stop() override;
    bool channelsChanged(const platform::ServerModel& model) const override;

private:
    std::shared_ptr<platform::SoundServer> server;
    const std::shared_ptr<platform::CaptureThread> thread;
    const std::string name;
    std::unique_ptr<platform::CaptureStream> stream;
    Channels recorded{0, {}, ChannelLayout::usual(0)};
};
