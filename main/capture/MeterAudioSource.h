#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"

class AudioSourceError;

// A way of getting sound into the meter. Made for one run: started once, stopped once.
class MeterAudioSource {
public:
    virtual ~MeterAudioSource() = default;

    // Configures `meter` for the stream's rate, asks the server to record, then feeds the
    // meter buffers on the capture thread the source was given until stopped, telling it where
    // the server lost audio (MeterEngine::noteDiscontinuity). Throws
    // AudioSourceError when the recording cannot even be asked for; a recording the server
    // refuses or ends later is told through onEnded.
    virtual void start(std::shared_ptr<MeterEngine> meter) = 0;

    // Ends delivery and releases what start acquired. Never fails; harmless when nothing runs.
    virtual void stop() = 0;

    // How often the running source hands audio to the meter, and so about the delay it adds:
    // `startingDelivery` from the start, for readings watched closely; more to wake less often
    // when they are not. A source that cannot change it ignores it.
    static constexpr double startingDelivery = 0.01;
    virtual void setDeliveryInterval(double) {}

    // Whether the device sleeps because nothing plays (the server suspended an idle output):
    // no audio arrives then, and none is missing. Main thread.
    virtual bool idle() const { return false; }

    // Whether what the source records is not there for now (an application that plays
    // nothing): it runs on, and delivers as soon as there is something. Main thread.
    virtual bool absent() const { return false; }

    // Whether what the source records has other channels now than it records in (an output
    // set up anew under the same name, from stereo to 5.1): started again, it records them as
    // they are. Main thread.
    virtual bool channelsChanged(const platform::ServerModel&) const { return false; }

    // Told on the main thread when the server ended the recording (what it recorded went
    // away, or the server was lost) or refused it: the source delivers no more. Told from a
    // call of its own, so it may stop and destroy the source.
    std::function<void(const AudioSourceError&)> onEnded;

    // Frames handed to the meter since construction: whether audio is still arriving. Any
    // thread may read it; the audio callback adds to it after each buffer.
    int64_t framesDelivered() const { return delivered->load(std::memory_order_relaxed); }
    // The same count, shared: a call on the capture thread can tell whether audio came since it
    // was posted.
    std::shared_ptr<const std::atomic<int64_t>> deliveryCount() const { return delivered; }

protected:
    // Configures the meter for `rate` unless it is already at that rate: a source started
    // again on the same stream (after the server or the device came back) continues the
    // measurement; a new measurement is the controller's reset. False for a rate the meter
    // refuses.
    static bool configureFor(MeterEngine& meter, double rate);

    // What a source records of `channels` channels whose places the server names `map`: as
    // many of them as the meter takes, in the server's map where it names each of them, in the
    // usual order for that many where it does not.
    struct Channels {
        uint32_t count;
        std::vector<Loudspeaker> map;  // asked of the server; empty: its usual order
        ChannelLayout layout;          // what the meter measures
    };
    static Channels recordedChannels(uint32_t channels, const std::vector<Loudspeaker>& map);
    // Whether `channels` of that `map` would be recorded otherwise than `recorded` is.
    static bool recordedOtherwise(const Channels& recorded, uint32_t channels, const std::vector<Loudspeaker>& map);

    // Tells onEnded, once, from a call posted to the GUI thread's queue that does nothing once the
    // source has gone.
    void ended(const AudioSourceError& error);
    // Tells onEnded when the server ends `recording`, as "<step> failed: …".
    void endWith(platform::CaptureStream& recording, std::string step);

    // Shared with the audio callback, which may outlive the source by a moment.
    std::shared_ptr<std::atomic<int64_t>> delivered = std::make_shared<std::atomic<int64_t>>(0);

private:
    bool endTold = false;
    std::shared_ptr<MeterAudioSource*> self = std::make_shared<MeterAudioSource*>(this);
};

inline bool MeterAudioSource::configureFor(MeterEngine& meter, double rate)
{
    return meter.snapshot().sampleRate == rate || meter.configure(rate);
}
