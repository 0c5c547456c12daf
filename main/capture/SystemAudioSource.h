#pragma once

#include <memory>
#include <string>

#include "capture/MeterAudioSource.h"
#include "platform/audio/SoundServer.h"

class SilenceGaps;

// Meters everything the computer plays: a record stream of the default output's monitor, in
// the output's own channel map at its rate (stereo, 5.1, 7.1.4, ...: each loudspeaker's channel
// as it plays, never a down-mix), on the capture thread it is given, its digital silence told as
// a gap where it is one (SilenceGaps). The recording stays on the output it started on;
// following a new default output is the controller's (a new source on the new output).
class SystemAudioSource : public MeterAudioSource {
public:
    SystemAudioSource(std::shared_ptr<platform::SoundServer> server, std::shared_ptr<platform::CaptureThread> thread);
    ~SystemAudioSource() override;  // runs stop
    SystemAudioSource(const SystemAudioSource&) = delete;
    SystemAudioSource& operator=(const SystemAudioSource&) = delete;

    // Throws AudioSourceError with the step that failed (the server not there, no default
    // output, a rate the meter refuses).
    void start(std::shared_ptr<MeterEngine> meter) override;
    void stop() override;
    // The server suspended the output because nothing plays on it.
    bool idle() const override;
    void setDeliveryInterval(double seconds) override;
    bool channelsChanged(const platform::ServerModel& model) const override;

    // The sink whose monitor is recorded; empty before a start.
    const std::string& output() const { return output_; }
    // The default output is now `sink`. Another than the one recorded: what plays has moved
    // there, or will, and this output's silence from now on is a gap (see SilenceGaps); until
    // the recording follows, what still sounds here is measured. Main thread.
    void defaultOutputIs(const std::string& sink);

    // The most frames a monitor's recording delivers at once.
    static uint32_t monitorFragment(uint32_t rate);

private:
    std::shared_ptr<platform::SoundServer> server;
    const std::shared_ptr<platform::CaptureThread> thread;
    std::unique_ptr<platform::CaptureStream> stream;
    std::shared_ptr<SilenceGaps> gaps;  // shared with the audio callback
    std::string output_;
    double rate = 0.0;  // of the running recording
    Channels recorded{0, {}, ChannelLayout::usual(0)};
};
