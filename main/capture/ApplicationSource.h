#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/AudioSourceError.h"
#include "capture/MeterAudioSource.h"
#include "capture/StreamMix.h"
#include "platform/audio/SoundServer.h"

// Meters one application: every playback stream it plays, on whichever output each plays,
// summed, and nothing else. Each stream is recorded on its own (a record stream of that one
// playback stream from its output's monitor, after the stream's own volume and mute), all of
// them on the capture thread it is given, where a StreamMix sums them for the meter.
//
// The source follows the application: it listens to the server's playback streams (streams
// that start, end, move, pause) and records a new stream from its first report (a paused one
// from when it first plays), lets an ended one go, and records a moved one again where it
// plays now, without touching the other recordings. A recording the server ends while its
// stream plays on is tried again half a second later, or at the next change of the streams. The user's streams are
// only listened to: never moved, never rerouted. While the application has no stream the
// source runs on, records nothing and says so (absent); while every stream of it is paused,
// it is idle. The measurement is the controller's to keep.
//
// Every stream is recorded at the meter's rate (the server converts one that plays at
// another), so streams that come and go never make the meter start a new measurement; and in
// the channel map of the first stream recorded (the server mixes another one into it), taken
// anew whenever none is recorded.
//
// Main thread only, but for the audio, which reaches the meter on the capture thread.
class ApplicationSource : public MeterAudioSource {
public:
    ApplicationSource(std::shared_ptr<platform::SoundServer> server, std::shared_ptr<platform::CaptureThread> thread,
                      std::string application);
    ~ApplicationSource() override;  // runs stop
    ApplicationSource(const ApplicationSource&) = delete;
    ApplicationSource& operator=(const ApplicationSource&) = delete;

    // Records what the application plays now and follows it from then on. Throws
    // AudioSourceError when the server is not there, or when the application plays and none
    // of its streams can be recorded.
    void start(std::shared_ptr<MeterEngine> meter) override;
    void stop() override;
    // Every stream of the application is paused: nothing arrives, and nothing is missing.
    bool idle() const override { return streamsSeen > 0 && streamsPlaying == 0; }
    // The application has no stream.
    bool absent() const override { return streamsSeen == 0; }
    void setDeliveryInterval(double seconds) override;

    const std::string& application() const { return name; }
    // How many streams are recorded now.
    size_t streams() const { return recordings.size(); }

private:
    struct Recording {
        uint32_t stream = platform::noIndex;
        uint32_t sink = platform::noIndex;  // the output it played to when its recording started
        std::unique_ptr<platform::CaptureStream> capture;
        StreamMix::Lane* lane = nullptr;
    };

    // Brings the recordings in line with the application's streams now; the reason no stream
    // could be recorded, when the application plays some and none is. A stream whose
    // recording the server ended is recorded again only with `streamsChanged` (or a retry).
    std::optional<AudioSourceError> followStreams(bool streamsChanged);
    // Starts recording `r.stream` on `sinkName`; on failure releases what it made and returns
    // the reason.
    std::optional<AudioSourceError> open(Recording& r, const std::string& sinkName);
    void close(Recording& r);
    void scheduleFollow(bool streamsChanged);
    void recordInTheMapOf(const platform::SinkInput& stream);

    std::shared_ptr<platform::SoundServer> server;
    const std::shared_ptr<platform::CaptureThread> thread;
    const std::string name;
    std::shared_ptr<MeterEngine> meter;
    double rate = 0.0;
    uint32_t deliveryFrames = 0;  // 0: the server's own
    std::unique_ptr<StreamMix> mix;
    // The layout the streams are recorded and mixed in: changed on the capture thread's terms
    // (CaptureThread::exclusive), read there by the mix's output.
    std::shared_ptr<ChannelLayout> layout = std::make_shared<ChannelLayout>(ChannelLayout::usual(2));
    std::vector<Loudspeaker> recordedMap;  // asked of the server for it; empty: the usual order
    std::vector<Recording> recordings;
    size_t streamsSeen = 0;     // the application's streams, at the last look
    size_t streamsPlaying = 0;  // of those, not paused
    platform::SoundServer::ListenerID listener = 0;
    bool followPending = false;
    bool streamsChangedPending = false;
    std::vector<uint32_t> endedStreams;  // streams whose recording the server ended
    // Calls posted to the GUI thread's queue refer to the source through this and do nothing once it
    // has stopped.
    std::shared_ptr<ApplicationSource*> self;
};
