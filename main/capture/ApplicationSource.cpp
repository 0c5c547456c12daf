#include "capture/ApplicationSource.h"

#include <algorithm>
#include <cmath>

#include "capture/AudioSourceError.h"
#include "capture/CA.h"
#include "capture/SystemTapSource.h"
#include "engine/MeterEngine.h"
#include "platform/ui/MainQueue.h"

using namespace platform;

namespace {

// The mix waits this long for a stream that delivers nothing before it counts as silent: three
// times the longest delivery interval, so a stream delivering late is not taken for a pause.
constexpr double patienceSeconds = 0.3;
// How far one stream may run ahead of another that still delivers.
constexpr double capacitySeconds = 1.0;


}  // namespace

ApplicationSource::ApplicationSource(std::string application)
    : name(std::move(application)), queue("sonvale.app.io", QualityOfService::userInteractive)
{
}

ApplicationSource::~ApplicationSource()
{
    stop();
}

void ApplicationSource::start(std::shared_ptr<MeterEngine> engine)
{
    meter = std::move(engine);
    rate = meter->snapshot().sampleRate;
    const auto frames = [&](double seconds) { return static_cast<int64_t>(std::lround(rate * seconds)); };
    mix = std::make_unique<StreamMix>(frames(capacitySeconds), frames(patienceSeconds),
                                      [meter = meter, delivered = delivered](const float* left, const float* right,
                                                                             int64_t stride, int64_t count) {
                                          meter->process(left, right, stride, count);
                                          delivered->fetch_add(count, std::memory_order_relaxed);
                                      });
    self = std::make_shared<ApplicationSource*>(this);

    AudioHardware& hardware = AudioHardware::shared();
    // Listening first: a stream that starts while the list is read is heard of.
    if (const OSStatus status = hardware.addPropertyListener(
            kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyProcessObjectList),
            [weak = std::weak_ptr<ApplicationSource*>(self)] {
                if (const auto source = weak.lock())
                    (*source)->scheduleFollow();
            },
            listener);
        status != noErr) {
        const AudioSourceError error = AudioSourceError::osStatus("Follow " + name, status);
        stop();
        throw error;
    }
    uint32_t size = 0;
    if (const OSStatus status =
            hardware.getPropertyDataSize(kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyProcessObjectList), size);
        status != noErr) {
        const AudioSourceError error = AudioSourceError::osStatus("Read what plays", status);
        stop();
        throw error;
    }

    // Streams that play but cannot be recorded are a failure to show now; later ones are
    // tried again at the next change.
    if (const std::optional<std::string> failure = followStreams()) {
        stop();
        throw AudioSourceError::message(*failure);
    }
}

void ApplicationSource::scheduleFollow()
{
    // A burst of reports (a stream that starts reports itself more than once) is one look.
    if (followPending)
        return;
    followPending = true;
    MainQueue::async([weak = std::weak_ptr<ApplicationSource*>(self)] {
        if (const auto source = weak.lock()) {
            (*source)->followPending = false;
            (*source)->follow();
        }
    });
}

void ApplicationSource::follow()
{
    followStreams();
}

std::optional<std::string> ApplicationSource::followStreams()
{
    if (!mix)
        return std::nullopt;  // stopped
    std::vector<CA::PlaybackStream> streams;
    for (CA::PlaybackStream& stream : CA::playbackStreams())
        if (stream.application == name)
            streams.push_back(std::move(stream));
    streamsSeen = streams.size();
    streamsPlaying = static_cast<size_t>(
        std::count_if(streams.begin(), streams.end(), [](const CA::PlaybackStream& s) { return s.playing; }));

    // An ended stream's recording goes; a moved one's too, to start again where it plays now
    // (the server has ended it, or records it from its old output). A paused one's stays.
    for (auto r = recordings.begin(); r != recordings.end();) {
        const auto now = std::find_if(streams.begin(), streams.end(),
                                      [&](const CA::PlaybackStream& s) { return s.id == r->stream; });
        if (now == streams.end() || now->device != r->device) {
            close(*r);
            r = recordings.erase(r);
        } else {
            ++r;
        }
    }
    // A stream is first recorded while it plays: PipeWire starts no recording of a stream that
    // has never played.
    std::optional<std::string> failure;
    for (const CA::PlaybackStream& stream : streams) {
        const bool recorded = std::any_of(recordings.begin(), recordings.end(),
                                          [&](const Recording& r) { return r.stream == stream.id; });
        if (recorded || !stream.playing || stream.device == kAudioObjectUnknown)
            continue;
        Recording r;
        r.stream = stream.id;
        r.device = stream.device;
        if (std::optional<std::string> why = open(r))
            failure = std::move(why);
        else
            recordings.push_back(r);
    }
    if (recordings.empty())
        return failure;
    return std::nullopt;
}

std::optional<std::string> ApplicationSource::open(Recording& r)
{
    AudioHardware& hardware = AudioHardware::shared();
    const auto failed = [&](const std::string& step, OSStatus status) -> std::optional<std::string> {
        const std::string why = AudioSourceError::osStatus(step, status).errorDescription();
        close(r);
        return why;
    };

    const TapDescription tap = CA::meterTap(TapDescription::stereoMixdownOfProcesses({r.stream}));
    AudioObjectID newTap = 0;
    if (const OSStatus status = hardware.createProcessTap(tap, newTap); status != noErr)
        return failed("Open the stream", status);
    r.tap = newTap;

    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    if (const OSStatus status = hardware.getPropertyData(r.tap, CA::global(kAudioTapPropertyFormat), size, &format);
        status != noErr)
        return failed("Read the stream's format", status);
    if (!(format.mFormatFlags & kAudioFormatFlagIsFloat) || format.mBitsPerChannel != 32) {
        close(r);
        return std::string("Unsupported stream format");
    }
    const std::optional<std::string> outputUID = CA::string(r.device, kAudioDevicePropertyDeviceUID);
    if (!outputUID) {
        close(r);
        return std::string("The output it plays to is gone");
    }

    const AggregateDeviceDescription aggregate = CA::tapAggregate(*outputUID, tap.uuid);
    AudioObjectID newAggregate = 0;
    if (const OSStatus status = hardware.createAggregateDevice(aggregate, newAggregate); status != noErr)
        return failed("Prepare the stream's recording", status);
    r.aggregate = newAggregate;

    // Recorded at the meter's rate, whatever the output's.
    hardware.setPropertyData(r.aggregate, CA::global(kAudioDevicePropertyNominalSampleRate), sizeof rate, &rate);
    double recorded = 0.0;
    size = sizeof recorded;
    hardware.getPropertyData(r.aggregate, CA::global(kAudioDevicePropertyNominalSampleRate), size, &recorded);
    if (recorded != rate) {
        close(r);
        return std::string("Unsupported sample rate");
    }

    queue.sync([&] { r.lane = mix->addLane(); });
    StreamMix* into = mix.get();
    StreamMix::Lane* lane = r.lane;
    const uint32_t channels = format.mChannelsPerFrame == 0 ? 1 : format.mChannelsPerFrame;
    AudioDeviceIOBlock callback = [into, lane, channels](const AudioBufferList& input) {
        SystemTapSource::walkInputBuffers(input, channels,
                                          [&](const float* left, const float* right, int64_t stride, int64_t frames) {
                                              into->add(lane, left, right, stride, frames);
                                          });
    };
    AudioDeviceIOProcID newProc = 0;
    if (const OSStatus status = hardware.createIOProcID(r.aggregate, queue, std::move(callback), newProc);
        status != noErr)
        return failed("Set up the audio callback", status);
    r.proc = newProc;
    if (const OSStatus status = hardware.deviceStart(r.aggregate, *r.proc); status != noErr)
        return failed("Start recording the stream", status);
    if (deliveryFrames != 0)
        hardware.setPropertyData(r.aggregate, CA::global(kAudioDevicePropertyBufferFrameSize), sizeof deliveryFrames,
                                 &deliveryFrames);
    return std::nullopt;
}

// The callback goes before its device, the device before its tap, the lane last: once the
// callback is gone nothing on the queue reaches it.
void ApplicationSource::close(Recording& r)
{
    AudioHardware& hardware = AudioHardware::shared();
    if (r.aggregate != 0) {
        if (r.proc) {
            hardware.deviceStop(r.aggregate, *r.proc);
            hardware.destroyIOProcID(r.aggregate, *r.proc);
        }
        hardware.destroyAggregateDevice(r.aggregate);
    }
    if (r.tap != 0)
        hardware.destroyProcessTap(r.tap);
    if (r.lane)
        queue.sync([&] { mix->removeLane(r.lane); });
    r.tap = 0;
    r.aggregate = 0;
    r.proc.reset();
    r.lane = nullptr;
}

void ApplicationSource::stop()
{
    if (listener != 0) {
        AudioHardware::shared().removePropertyListener(kAudioObjectSystemObject,
                                                       CA::global(kAudioHardwarePropertyProcessObjectList), listener);
        listener = 0;
    }
    self.reset();
    for (Recording& r : recordings)
        close(r);
    recordings.clear();
    streamsSeen = 0;
    streamsPlaying = 0;
    mix.reset();
}

void ApplicationSource::setDeliveryInterval(double seconds)
{
    if (!mix)
        return;
    deliveryFrames = static_cast<uint32_t>(std::clamp(std::lround(rate * seconds), 1L, 1L << 20));
    for (const Recording& r : recordings)
        AudioHardware::shared().setPropertyData(r.aggregate, CA::global(kAudioDevicePropertyBufferFrameSize),
                                                sizeof deliveryFrames, &deliveryFrames);
}
