#include "capture/InputDeviceSource.h"

#include <algorithm>

#include "capture/AudioSourceError.h"
#include "capture/SilenceGaps.h"
#include "engine/MeterEngine.h"

using namespace platform;

namespace {

constexpr uint32_t fragmentFrames = 1024;

}  // namespace

InputDeviceSource::InputDeviceSource(std::shared_ptr<SoundServer> soundServer, std::shared_ptr<CaptureThread> on,
                                     std::string source)
    : server(std::move(soundServer)), thread(std::move(on)), name(std::move(source))
{
}

InputDeviceSource::~InputDeviceSource()
{
    stop();
}

void InputDeviceSource::start(std::shared_ptr<MeterEngine> meter)
{
    const ServerModel model = server->model();
    if (model.connection != ServerModel::Connection::ready)
        throw AudioSourceError::failed("Open input device", {AudioError::Kind::notRunning, {}});
    const Source* input = model.source(name);
    if (!input)
        throw AudioSourceError::failed("Open input device", {AudioError::Kind::noTarget, {}});
    const Channels channels = recordedChannels(input->channels, input->channelMap);
    if (input->rate == 0 || channels.count == 0)
        throw AudioSourceError::message("Input device has no channels");
    if (!configureFor(*meter, input->rate))
        throw AudioSourceError::message("Unsupported sample rate");

    meter->setLayout(channels.layout);
    auto gaps = std::make_shared<SilenceGaps>(input->rate, channels.count, fragmentFrames);
    SoundServer::Recording recording = server->record(
        CaptureTarget::source(name), {input->rate, channels.count, fragmentFrames, channels.map},
        [meter, layout = channels.layout, delivered = delivered, gaps](const float* samples, uint32_t frames) {
            gaps->pass(
                samples, frames, SilenceGaps::arrivalTime(),
                [&](const float* run, uint32_t n) { meter->process(run, layout, n); }, [&] { meter->fillGap(0); });
            delivered->fetch_add(frames, std::memory_order_relaxed);
        },
        [meter] { meter->noteDiscontinuity(); }, thread);
    if (!recording.stream)
        throw AudioSourceError::failed("Start recording", recording.error.value_or(AudioError{}));
    stream = std::move(recording.stream);
    recorded = channels;
    endWith(*stream, "Record " + name);
}

bool InputDeviceSource::channelsChanged(const ServerModel& model) const
{
    const Source* input = model.source(name);
    return stream && input && recordedOtherwise(recorded, input->channels, input->channelMap);
}

void InputDeviceSource::stop()
{
    stream.reset();  // once gone, its callback no longer runs
}
