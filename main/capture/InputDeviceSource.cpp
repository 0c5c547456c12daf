#include "capture/InputDeviceSource.h"

#include "capture/AudioSourceError.h"
#include "engine/MeterEngine.h"

using namespace platform;

InputDeviceSource::InputDeviceSource(AudioObjectID device) : engine(AudioEngine::make()), deviceID(device) {}

void InputDeviceSource::start(std::shared_ptr<MeterEngine> meter)
{
    InputNode& input = engine->inputNode();
    AudioUnit* unit = input.audioUnit();
    if (!unit)
        throw AudioSourceError::message("No audio input available");

    if (const OSStatus status = unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                                  &deviceID, sizeof deviceID);
        status != noErr)
        throw AudioSourceError::osStatus("Open input device", status);

    // Read after the selection: the format is the selected device's.
    const AudioFormat format = input.inputFormatForBus(0);
    if (!(format.sampleRate > 0.0) || format.channelCount == 0)
        throw AudioSourceError::message("Input device has no channels");
    if (!configureFor(*meter, format.sampleRate))
        throw AudioSourceError::message("Unsupported sample rate");

    input.installTap(0, 1024, format, [meter, delivered = delivered](const PCMBuffer& buffer) {
        walkBuffer(buffer, [&](const float* left, const float* right, int64_t stride, int64_t frames) {
            meter->process(left, right, stride, frames);
            delivered->fetch_add(frames, std::memory_order_relaxed);
        });
    });
    engine->prepare();
    if (std::optional<AudioEngineError> error = engine->start())
        throw *error;
}

void InputDeviceSource::stop()
{
    engine->inputNode().removeTap(0);
    engine->stop();
}
