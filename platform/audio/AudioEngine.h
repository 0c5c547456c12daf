#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/audio/CoreAudioTypes.h"

namespace platform {

constexpr uint32_t kAudioOutputUnitProperty_CurrentDevice = 2000;
constexpr uint32_t kAudioUnitScope_Global = 0;

struct AudioFormat {
    double sampleRate = 0.0;
    uint32_t channelCount = 0;
};

// One captured buffer. floatChannelData is null when the samples are not 32-bit float;
// channel c's frame i is floatChannelData[c][i * stride].
struct PCMBuffer {
    float* const* floatChannelData = nullptr;
    uint32_t frameLength = 0;
    AudioFormat format;
    int64_t stride = 1;
};

using AudioNodeTapBlock = std::function<void(const PCMBuffer& buffer)>;

// The audio engine's own failure; its description is what the user is shown.
class AudioEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string localizedDescription() const { return what(); }
};

// The unit behind the input node; selects the device the node records from.
class AudioUnit {
public:
    virtual ~AudioUnit() = default;
    virtual OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                                 uint32_t size) = 0;
};

class InputNode {
public:
    virtual ~InputNode() = default;
    virtual AudioUnit* audioUnit() = 0;  // null when the node has none
    // The selected device's format: its rate and channel count; zeros when unknown.
    virtual AudioFormat inputFormatForBus(int bus) = 0;
    // The block runs on the engine's audio thread with buffers of about `bufferSize` frames.
    virtual void installTap(int bus, uint32_t bufferSize, const AudioFormat& format, AudioNodeTapBlock block) = 0;
    virtual void removeTap(int bus) = 0;
};

// An audio engine with one input node. Made unstarted; started and stopped by its owner.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // A new engine of the process-wide kind (the PulseAudio one unless tests replaced it).
    static std::unique_ptr<AudioEngine> make();
    // Replaces what make() builds (tests); an empty function brings back the real one.
    static void setFactory(std::function<std::unique_ptr<AudioEngine>()> factory);

    virtual InputNode& inputNode() = 0;
    virtual void prepare() = 0;
    // Starts capture; the error says why it could not.
    virtual std::optional<AudioEngineError> start() = 0;
    virtual void stop() = 0;
};

}  // namespace platform
