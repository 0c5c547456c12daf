#include "platform/audio/PulseAudioEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioFailure.h"
#include "platform/audio/StringRef.h"

namespace platform {

namespace {

constexpr const char* inputThreadName = "sonvale.input";

}  // namespace

PulseAudioEngine::PulseAudioEngine(AudioHardware& h, std::string s) : hardware(h), server(std::move(s)) {}

PulseAudioEngine::~PulseAudioEngine()
{
    stop();
}

OSStatus PulseAudioEngine::setProperty(uint32_t property, uint32_t scope, uint32_t, const void* data, uint32_t size)
{
    if (property != kAudioOutputUnitProperty_CurrentDevice || scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidProperty;
    if (!data || size != sizeof(AudioObjectID))
        return kAudio_ParamError;
    AudioObjectID selected = kAudioObjectUnknown;
    std::copy_n(static_cast<const std::byte*>(data), sizeof selected, reinterpret_cast<std::byte*>(&selected));

    const AudioObjectPropertyAddress uidAddress{kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal,
                                                kAudioObjectPropertyElementMain};
    StringRef uid = nullptr;
    uint32_t uidSize = sizeof uid;
    const OSStatus status = hardware.getPropertyData(selected, uidAddress, uidSize, &uid);
    if (status != noErr)
        return status;
    const std::string name = uid ? uid->text : std::string();
    release(uid);
    if (name.empty() || inputChannelCount(hardware, selected) == 0)
        return kAudioHardwareBadDeviceError;  // not a device that records
    device = selected;
    deviceName = name;
    return noErr;
}

AudioFormat PulseAudioEngine::inputFormatForBus(int)
{
    if (device == kAudioObjectUnknown)
        return {};
    const AudioObjectPropertyAddress rateAddress{kAudioDevicePropertyNominalSampleRate,
                                                 kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    double rate = 0.0;
    uint32_t size = sizeof rate;
    if (hardware.getPropertyData(device, rateAddress, size, &rate) != noErr)
        return {};
    return {rate, inputChannelCount(hardware, device)};
}

void PulseAudioEngine::installTap(int, uint32_t bufferSize, const AudioFormat& format, AudioNodeTapBlock block)
{
    tapBufferSize = bufferSize;
    tapFormat = format;
    tapFormat.channelCount = std::min(format.channelCount, maxChannels);
    tap = std::move(block);
}

void PulseAudioEngine::removeTap(int)
{
    stream.reset();  // no tap, nothing to record for
    tap = nullptr;
}

std::optional<AudioEngineError> PulseAudioEngine::start()
{
    if (stream || !tap)
        return std::nullopt;
    if (device == kAudioObjectUnknown)
        return AudioEngineError("No input device is selected");
    const bool formatValid = std::isfinite(tapFormat.sampleRate) && tapFormat.sampleRate >= 1.0 &&
                             tapFormat.sampleRate <= 4e6 && tapFormat.channelCount > 0;
    if (!formatValid)
        return AudioEngineError("The input device's format is not supported");
    auto recording = std::make_unique<PulseCaptureStream>(server, inputThreadName, true);
    const PulseCaptureStream::Format format{static_cast<uint32_t>(std::lround(tapFormat.sampleRate)),
                                            tapFormat.channelCount, std::max<uint32_t>(1, tapBufferSize)};
    const OSStatus status = recording->start(
        deviceName, format, [this](const float* samples, uint32_t frames) { deliver(samples, frames); });
    if (status != noErr)
        return AudioEngineError("Recording could not start: " + failureText(status));
    stream = std::move(recording);
    return std::nullopt;
}

void PulseAudioEngine::stop()
{
    stream.reset();
}

void PulseAudioEngine::deliver(const float* interleaved, uint32_t frames)
{
    const uint32_t channels = tapFormat.channelCount;
    for (uint32_t c = 0; c < channels; ++c)
        channelPointers[c] = const_cast<float*>(interleaved) + c;
    PCMBuffer buffer;
    buffer.floatChannelData = channelPointers.data();
    buffer.frameLength = frames;
    buffer.format = tapFormat;
    buffer.stride = channels;
    tap(buffer);
}

}  // namespace platform
