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

void InputDeviceSource::deliver(MeterEngine& meter, const float* interleaved, uint32_t channels, uint32_t frames)
{
    if (channels == 1)
        meter.processMono(interleaved, 1, frames);
    else
        meter.process(interleaved, interleaved + 1, channels, frames);
}

void InputDeviceSource::start(std::shared_ptr<MeterEngine> meter)
{
    const ServerModel model = server->model();
    if (model.connection != ServerModel::Connection::ready)
        throw AudioSourceError::failed("Open input device", {AudioError::Kind::notRunning, {}});
    const Source* input = model.source(name);
    if (!input)
        throw AudioSourceError::failed("Open input device", {AudioError::Kind::noTarget, {}});
    const uint32_t channels = std::min(input->channels, maxChannels);
    if (input->rate == 0 || channels == 0)
        throw AudioSourceError::message("Input device has no channels");
    if (!configureFor(*meter, input->rate))
        throw AudioSourceError::message("Unsupported sample rate");

    auto gaps = std::make_shared<SilenceGaps>(input->rate, channels, fragmentFrames);
    SoundServer::Recording recording = server->record(
        CaptureTarget::source(name), {input->rate, channels, fragmentFrames},
        [meter, channels, delivered = delivered, gaps](const float* samples, uint32_t frames) {
            gaps->pass(
                samples, frames, SilenceGaps::arrivalTime(),
                [&](const float* run, uint32_t n) { deliver(*meter, run, channels, n); }, [&] { meter->fillGap(0); });
            delivered->fetch_add(frames, std::memory_order_relaxed);
        },
        [meter] { meter->noteDiscontinuity(); }, thread);
    if (!recording.stream)
        throw AudioSourceError::failed("Start recording", recording.error.value_or(AudioError{}));
    stream = std::move(recording.stream);
    endWith(*stream, "Record " + name);
}

void InputDeviceSource::stop()
{
    stream.reset();  // once gone, its callback no longer runs
}
