#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/PulseCaptureStream.h"

namespace platform {

// The audio engine on PulseAudio: the input node records float32 interleaved samples from
// the selected device with a record stream of its own. The device is found through the
// hardware layer: its UID is the server's name for it.
class PulseAudioEngine : public AudioEngine, private InputNode, private AudioUnit {
public:
    static constexpr uint32_t maxChannels = 32;

    PulseAudioEngine(AudioHardware& hardware, std::string server);
    ~PulseAudioEngine() override;

    InputNode& inputNode() override { return *this; }
    void prepare() override {}
    std::optional<AudioEngineError> start() override;
    void stop() override;

private:
    // InputNode
    AudioUnit* audioUnit() override { return this; }
    AudioFormat inputFormatForBus(int bus) override;
    void installTap(int bus, uint32_t bufferSize, const AudioFormat& format, AudioNodeTapBlock block) override;
    void removeTap(int bus) override;
    // AudioUnit
    OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                         uint32_t size) override;

    void deliver(const float* interleaved, uint32_t frames);

    AudioHardware& hardware;
    const std::string server;
    AudioObjectID device = kAudioObjectUnknown;
    std::string deviceName;  // the server's name of the selected device
    AudioFormat tapFormat;
    uint32_t tapBufferSize = 0;
    AudioNodeTapBlock tap;
    std::array<float*, maxChannels> channelPointers{};
    std::unique_ptr<PulseCaptureStream> stream;
};

}  // namespace platform
