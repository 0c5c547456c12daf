#include "capture/SystemAudioSource.h"

#include <algorithm>
#include <cmath>

#include "capture/AudioSourceError.h"
#include "capture/SilenceGaps.h"
#include "engine/MeterEngine.h"

using namespace platform;

namespace {

// An output that says nothing of its channels is taken to be stereo.
uint32_t stereoUnlessSaid(uint32_t channels)
{
    return channels == 0 ? 2 : channels;
}

}  // namespace

// 10 ms. PipeWire's pulse server hands a record stream its data a fragment at a time
// and runs its graph no slower than the shortest fragment asked for: 20 ms cost 16 ms of delay
// there, 10 ms cost 5, and shorter ones would make the user's whole graph wake more often for a
// meter drawn at 60 Hz. PulseAudio delivers as it goes.
uint32_t SystemAudioSource::monitorFragment(uint32_t rate)
{
    return std::max<uint32_t>(1, rate / 100);
}

SystemAudioSource::SystemAudioSource(std::shared_ptr<SoundServer> soundServer, std::shared_ptr<CaptureThread> on)
    : server(std::move(soundServer)), thread(std::move(on))
{
}

SystemAudioSource::~SystemAudioSource()
{
    stop();
}

void SystemAudioSource::start(std::shared_ptr<MeterEngine> meter)
{
    const ServerModel model = server->model();
    if (model.connection != ServerModel::Connection::ready)
        throw AudioSourceError::failed("Open system audio", {AudioError::Kind::notRunning, {}});
    const Sink* output = model.sink(model.defaultSink);
    if (!output)
        throw AudioSourceError::message("No default output device");
    if (output->rate == 0 || !configureFor(*meter, output->rate))
        throw AudioSourceError::message("Unsupported sample rate");

    const Channels channels = recordedChannels(stereoUnlessSaid(output->channels), output->channelMap);
    rate = output->rate;
    output_ = output->name;
    meter->setLayout(channels.layout);
    gaps = std::make_shared<SilenceGaps>(output->rate, channels.count, monitorFragment(output->rate));
    SoundServer::Recording recording = server->record(
        CaptureTarget::monitorOf(output->name),
        {output->rate, channels.count, monitorFragment(output->rate), channels.map},
        [meter, layout = channels.layout, delivered = delivered, gaps = gaps](const float* samples, uint32_t frames) {
            gaps->pass(
                samples, frames, SilenceGaps::arrivalTime(),
                [&](const float* run, uint32_t n) { meter->process(run, layout, n); }, [&] { meter->fillGap(0); });
            delivered->fetch_add(frames, std::memory_order_relaxed);
        },
        [meter] { meter->noteDiscontinuity(); }, thread);
    if (!recording.stream)
        throw AudioSourceError::failed("Start recording system audio", recording.error.value_or(AudioError{}));
    stream = std::move(recording.stream);
    recorded = channels;
    endWith(*stream, "Record system audio");
}

bool SystemAudioSource::channelsChanged(const ServerModel& model) const
{
    const Sink* output = model.sink(output_);
    return stream && output && recordedOtherwise(recorded, stereoUnlessSaid(output->channels), output->channelMap);
}

void SystemAudioSource::setDeliveryInterval(double seconds)
{
    if (!stream)
        return;
    const auto frames = static_cast<uint32_t>(std::clamp(std::lround(rate * seconds), 1L, 1L << 20));
    stream->setDeliveryFrames(frames);
    gaps->setDeliveryFrames(frames);
}

void SystemAudioSource::defaultOutputIs(const std::string& sink)
{
    if (gaps)
        gaps->setLeft(sink != output_);
}

bool SystemAudioSource::idle() const
{
    return stream && stream->suspended();
}

void SystemAudioSource::stop()
{
    stream.reset();  // once gone, its callback no longer runs
}
