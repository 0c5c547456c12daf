#pragma once

#include <memory>

#include "capture/MeterAudioSource.h"
#include "platform/audio/AudioEngine.h"

// Meters one input device (a microphone, an interface, a loopback device) through an
// audio engine of its own whose input node records the device.
class InputDeviceSource : public MeterAudioSource {
public:
    explicit InputDeviceSource(platform::AudioObjectID deviceID);
    // Releases the engine without stop; the controller stops a running source first.
    ~InputDeviceSource() override = default;

    // Throws AudioSourceError, or the audio engine's own start error unchanged.
    void start(std::shared_ptr<MeterEngine> meter) override;
    void stop() override;

    // The tap callback's reading of a buffer: channels 0 and 1 as left and right (a single
    // channel feeds both), with the buffer's stride and frame length. Nothing for a buffer
    // without float samples.
    template <typename Process>
    static void walkBuffer(const platform::PCMBuffer& buffer, Process&& process);

private:
    std::unique_ptr<platform::AudioEngine> engine;
    platform::AudioObjectID deviceID;
};

template <typename Process>
void InputDeviceSource::walkBuffer(const platform::PCMBuffer& buffer, Process&& process)
{
    float* const* channels = buffer.floatChannelData;
    if (!channels)
        return;
    const float* left = channels[0];
    const float* right = buffer.format.channelCount >= 2 ? channels[1] : left;
    process(left, right, buffer.stride, static_cast<int64_t>(buffer.frameLength));
}
