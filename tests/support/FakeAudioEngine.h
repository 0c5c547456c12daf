#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioEngine.h"

// A scripted audio engine: the unit's presence and status, the input format and the start
// error are set by the test; the calls are recorded in `calls` (shared with the test, so
// it outlives the engine the source owns).
class FakeAudioEngine : public platform::AudioEngine, private platform::InputNode, private platform::AudioUnit {
public:
    struct Script {
        bool hasUnit = true;
        platform::OSStatus selectStatus = platform::noErr;
        platform::AudioFormat format{48000.0, 2};
        std::optional<std::string> startError;

        std::vector<std::string> calls;
        platform::AudioObjectID selectedDevice = 0;
        uint32_t tapBufferSize = 0;
        platform::AudioFormat tapFormat;
        platform::AudioNodeTapBlock tap;
    };

    explicit FakeAudioEngine(Script& script) : script(script) {}
    ~FakeAudioEngine() override { script.calls.push_back("released"); }

    platform::InputNode& inputNode() override { return *this; }
    void prepare() override { script.calls.push_back("prepare"); }
    std::optional<platform::AudioEngineError> start() override
    {
        script.calls.push_back("start");
        if (script.startError)
            return platform::AudioEngineError(*script.startError);
        return std::nullopt;
    }
    void stop() override { script.calls.push_back("stop"); }

private:
    platform::AudioUnit* audioUnit() override
    {
        script.calls.push_back("audioUnit");
        return script.hasUnit ? this : nullptr;
    }
    platform::AudioFormat inputFormatForBus(int bus) override
    {
        script.calls.push_back("inputFormatForBus " + std::to_string(bus));
        return script.format;
    }
    void installTap(int bus, uint32_t bufferSize, const platform::AudioFormat& format,
                    platform::AudioNodeTapBlock block) override
    {
        script.calls.push_back("installTap " + std::to_string(bus));
        script.tapBufferSize = bufferSize;
        script.tapFormat = format;
        script.tap = std::move(block);
    }
    void removeTap(int bus) override
    {
        script.calls.push_back("removeTap " + std::to_string(bus));
        script.tap = nullptr;
    }
    platform::OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                                   uint32_t size) override
    {
        script.calls.push_back("setProperty " + std::to_string(property) + " " + std::to_string(scope) + " " +
                               std::to_string(element) + " " + std::to_string(size));
        if (data && size == sizeof script.selectedDevice)
            script.selectedDevice = *static_cast<const platform::AudioObjectID*>(data);
        return script.selectStatus;
    }

    Script& script;
};
